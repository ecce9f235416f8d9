// The draw entries the shared setter step installs into the compatibility
// copies when the fixed-function vertex inputs may have changed: each runs
// the draw prologue once, puts the direct entry back into its slot and
// forwards the call. The direct entries are the compatibility template's
// until the draw path chooses faster ones.
#pragma once

#include "gl/dispatch/entry_function.h"

struct GLContext;

// Puts the entries below into the compatibility copies
// (armLazyDrawValidation, gl/context/lazy_validation.h).
void installLazyDrawEntries(GLContext* context);

GL_ENTRY_FUNCTION(glArrayElement, lazyValidateArrayElement);
GL_ENTRY_FUNCTION(glDrawArrays, lazyValidateDrawArrays);
GL_ENTRY_FUNCTION(glDrawElements, lazyValidateDrawElements);
GL_ENTRY_FUNCTION(glDrawRangeElements, lazyValidateDrawRangeElements);
GL_ENTRY_FUNCTION(glDrawArraysInstancedARB, lazyValidateDrawArraysInstanced);
GL_ENTRY_FUNCTION(glDrawElementsInstancedARB, lazyValidateDrawElementsInstanced);
GL_ENTRY_FUNCTION(glDrawElementsBaseVertex, lazyValidateDrawElementsBaseVertex);
GL_ENTRY_FUNCTION(glDrawRangeElementsBaseVertex, lazyValidateDrawRangeElementsBaseVertex);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseVertex, lazyValidateDrawElementsInstancedBaseVertex);
