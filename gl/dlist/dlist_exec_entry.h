// The entries a save function executes in GL_COMPILE_AND_EXECUTE mode and a
// handler replays through: those an application's own call would reach at
// that moment. Outside compile mode that is the active copy of the dispatch
// table (the compatibility copy, or the copy glBegin selected); while a list
// is compiled, the copy glBegin selected when a primitive is open, else the
// execute copy.
#pragma once

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"

struct GLContext;

const DispatchTable* dlistLiveTable(GLContext* context);
// After a command executed in GL_COMPILE_AND_EXECUTE mode: when it moved the
// active copy (glBegin, glEnd, a list holding them), the compile copy is
// made active again and the copy chosen inside a primitive is kept.
void dlistKeepCompileCopy(GLContext* context);

template <typename Signature>
Signature* dlistExecEntry(GLContext* context, int slot) {
    return reinterpret_cast<Signature*>(dlistLiveTable(context)->slots[slot]);
}

// Calls the command's live entry with the given arguments.
#define DLIST_EXECUTE(command, ...) dlistExecEntry<glsig::command>(context, glslot::command)(__VA_ARGS__)
