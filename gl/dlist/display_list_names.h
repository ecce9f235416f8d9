// The display-list name space: names given and taken back, the list base,
// and what the name table answers about a name.
#pragma once

#include <cstdint>

struct GLContext;
struct DlistRecord;

// True when the name is in use in the context's display-list table: from
// glGenLists or glNewList on, an empty list until one is ended under it
// (name 0 never is).
bool implIsList(GLContext* context, uint32_t list);
// glGenLists: the first of range new consecutive names (now in use as empty
// lists); 0 when no such run is free.
uint32_t implGenLists(GLContext* context, int32_t range);
// glListBase: the offset glCallLists adds to every name when it executes.
void implListBase(GLContext* context, uint32_t base);
// glDeleteLists: the names leave use and the lists stored under them are
// deleted.
void dlist_delete_lists(GLContext* context, uint32_t list, int32_t range);
// Stores the record (null to unbind) under the name in the list table;
// false without memory.
bool dlistBindRecord(GLContext* context, uint32_t name, DlistRecord* record);
// When the context loses current: the reset function of every release
// entry of every list runs.
void resetDisplayListState(GLContext* context);
// Empties the cache of joined list-call sequences (nothing fills it yet).
void freeListVertexCaches(GLContext* context);
