// The state groups the per-draw emission calls that the later shares of
// the hardware layer fill: the sampled-target copy, program state, the
// immediate stages and program validation. Each writes at the hardware context's command write pointer,
// checking its room first. Today they write nothing, apart from the draw
// prologue, which clears the dirty record and moves the state into real
// command space; the draw path's slots answer as a draw without packet
// words.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct GLContext;
struct HwContext;
struct HwShader;

void hwCopySampledRenderTargets(GLContext* context, HwContext* hw);
void hwEmitShaderProgramState(GLContext* context, HwContext* hw);
void hwEmitImmediateStages(GLContext* context, HwContext* hw);

// What program binding the changes since the last validation ask for: a
// full bind when a program or its binding changed, and the kinds of
// resources to bind again.
void hwProgramBindFlags(const GLContext* context, uint8_t* validation, uint8_t* bind);
// Program and texture validation before the state translation.
void hwValidateProgramsBoard18(GLContext* context, HwContext* hw);
void hwValidatePrograms(GLContext* context, HwContext* hw);

// The draw path's slot for the state-only kind 4.
void hwDrawEmitKind4(GLContext* context, HwContext* hw);
void hwDrawResetState(GLContext* context, HwContext* hw);
void hwDrawRestoreSlots(GLContext* context, HwContext* hw);
