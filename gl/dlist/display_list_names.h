// What the display-list name table answers about a name.
#pragma once

#include <cstdint>

struct GLContext;

// True when the name is in use in the context's display-list table and a
// list is stored under it (name 0 never is).
bool implIsList(GLContext* context, uint32_t list);
