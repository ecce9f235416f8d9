// Which vertex attributes the programs of a context read, as the draw
// prologue asks it when the context marked it stale (the compatibility and
// GL ES 1 form, with the fixed-function inputs worked out first, is
// immValidateDrawPaths, gl/context/immediate_buffer.h).
#pragma once

#include <cstdint>

struct GLContext;

// The vertex stage's inputs, with the fragment side's when the vertex
// stage is the fixed-function one.
uint32_t immProgramInputs(GLContext* context);
// Stores a computed mask in programInputMask unless the context's forced
// mode says otherwise (1: the forced mask, other values: keep it).
void immStoreProgramInputMask(GLContext* context, uint32_t mask);
void immUpdateProgramInputMask(GLContext* context);
