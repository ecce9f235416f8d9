// Which program serves a stage or a kind of work, as the draw and the state
// validation ask it.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;

// ProgramStage numbering.
enum : uint32_t {
    kStageVertex = 0,
    kStageFragment = 1,
    kStageCompute = 2,
    kStageGeometry = 3,
    kStageTessControl = 4,
    kStageTessEval = 5,
    kStageAny = 6,  // names no stage: the program bound for graphics work
};

enum : uint32_t {
    kWorkGraphics = 0,
    kWorkCompute = 1,
};

// The current program when it suits the work (graphics in core and GL ES
// 2.0-3.2 needs a vertex shader), else the bound pipeline's; may be null.
void getActiveProgramForWork(GLContext* context, ProgramObject** program, uint32_t work);
// The current program when it has the stage, else the pipeline's for it.
void getStageProgram(GLContext* context, ProgramObject** program, uint32_t stage);
// As getStageProgram; then the enabled assembly program of the vertex or
// fragment stage, and in GL ES 1.x and compatibility contexts the context's
// fixed-function program.
void getActiveStageProgram(GLContext* context, ProgramObject** program, uint32_t stage);
// Graphics work in GL ES 1.x and compatibility contexts: the bound program,
// else the assembly program of stage 0 or 1, else the fixed-function one.
void getActiveStageProgramFF(GLContext* context, ProgramObject** program, uint32_t work, uint32_t stage);
void getFixedFunctionProgram(GLContext* context, ProgramObject** program);
// 0 lets a draw proceed. Core and GL ES 2.0-3.2 contexts without a program,
// pipeline or enabled assembly program end the draw without an error.
uint8_t validateProgramForDraw(GLContext* context, uint32_t flags);
// Marks the texture units whose bits are set in the 128-bit mask (two
// words, units 0-63 first) and clears the mask.
void markTextureUnitsDirty(GLContext* context, uint64_t* unitMask);
// Whether the program has the stage.
bool programHasStage(const ProgramObject* program, uint32_t stage);
