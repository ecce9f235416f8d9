// Immediate mode's operations on the records of gl/context/dispatch_setup.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/dispatch_setup.h"

// The entry a set puts into an immediate-mode slot.
DispatchEntry immediateSetEntry(ImmediateSet set, int slot);
// Writes a set into the 190 immediate-mode slots of a copy.
void dispatchInstallImmediateSet(DispatchTable* copy, ImmediateSet set);
// The live copy's glBegin: the vertex-cache one or the plain one.
void dispatchInstallLiveBegin(DispatchTable* live, bool vertexCache);
// Context creation's installs into the compatibility copies.
void dispatchInstallContextSets(GLContext* context, bool vertexCache);
// Turning the vertex cache off: the plain set into the immediate-mode copy
// and the plain glBegin into the live copy.
void dispatchVertexCacheOff(GLContext* context);
// Points the compile template's execute-at-once slots at the compatibility
// entries; run once per process, before any context copies the template.
void dispatchPatchCompileTemplate();

// The byte distance from a context to slot 0 of one of its copies.
uint32_t dispatchOffsetOf(const GLContext* context, const DispatchTable* copy);
