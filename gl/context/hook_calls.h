// The calls GL-level code of the front end makes through a context's
// driver hook table, in one place: the entries that may stay empty are
// tested here.
#pragma once

#include <cstdint>

struct GLContext;

// Fills the table with its defaults (before the device writes its own).
void hookInitDefaults(GLContext* context);
// DestroyContext: 1, or 0 when the hardware side refuses.
int hookDestroyContext(GLContext* context);
// ShareContext, called on the share context with the joining one.
void hookShareContext(GLContext* share, GLContext* context);
void hookVersionChanged(GLContext* context);
// The driver option word; 0 when the device writes none.
uint64_t hookGetDriverFlags(GLContext* context);
void hookFreeRenderbufferPrivate(GLContext* context, void* renderbuffer);
void hookDeleteQuery(GLContext* context, void* query);
// BeforeRender becomes the driver's own no-op.
void hookSetBeforeRenderNoop(GLContext* context);
