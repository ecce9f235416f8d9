// Which program serves a stage or a kind of work, as the draw and the state
// validation ask it: the current program, the bound pipeline, an enabled
// assembly program or the context's fixed-function program, in the order
// each lookup names.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;
struct ProgramPipelineObject;

// ProgramStage numbering; every per-stage table of a program uses it.
enum : uint32_t {
    kStageVertex = 0,
    kStageFragment = 1,
    kStageCompute = 2,
    kStageGeometry = 3,
    kStageTessControl = 4,
    kStageTessEval = 5,
    kStageAny = 6,  // names no stage: the program bound for graphics work
};
constexpr uint32_t kProgramStages = 6;

enum : uint32_t {
    kWorkGraphics = 0,
    kWorkCompute = 1,
};

// Validation flags of a program or pipeline: the library refused the
// program, no hardware code could be made, two sampler kinds at one unit.
constexpr uint32_t kValidateLibraryRefused = 0x1;
constexpr uint32_t kValidateNoHardwareCode = 0x2;
constexpr uint32_t kValidateSamplerKinds = 0x4;

// The stage of a GL shader type (anything unknown counts as the vertex
// stage).
uint32_t programStageOfShaderType(uint32_t type);
// Whether the program has the stage.
bool programHasStage(const ProgramObject* program, uint32_t stage);
// A GLSL program, as opposed to the program objects that stand for
// assembly or fixed-function programs.
bool programIsGlsl(const ProgramObject* program);
// The bound program pipeline, or null.
ProgramPipelineObject* boundPipeline(const GLContext* context);

// The current program when it suits the work (graphics in core and GL ES
// 2.0-3.2 needs a vertex shader; compute a compute shader); without a
// current program the bound pipeline's; may be null.
void getActiveProgramForWork(GLContext* context, ProgramObject** program, uint32_t work);
// The current program when it has the stage, else the pipeline's for it.
void getStageProgram(GLContext* context, ProgramObject** program, uint32_t stage);
// As getStageProgram; then the enabled assembly program of the vertex or
// fragment stage (core and compatibility), and in GL ES 1.x and
// compatibility contexts the context's fixed-function program.
void getActiveStageProgram(GLContext* context, ProgramObject** program, uint32_t stage);
// Graphics work: the bound program (for stage 0 or 1 only if it has the
// stage), else in a compatibility context the assembly program of stage 0
// or 1, else the fixed-function program. Compute work as
// getActiveProgramForWork.
void getActiveStageProgramFF(GLContext* context, ProgramObject** program, uint32_t work, uint32_t stage);
void getFixedFunctionProgram(GLContext* context, ProgramObject** program);
// The current program, else the active program of the bound pipeline.
void getUniformTargetProgram(GLContext* context, ProgramObject** program);
// The program whose last vertex-processing stage feeds transform feedback:
// the first of the geometry, tessellation evaluation, tessellation control
// and vertex stages that has a program (as getStageProgram finds it); null
// when none has.
void getXfbSourceProgram(GLContext* context, ProgramObject** program);
// The hidden program object of the bound assembly program of the vertex
// (which 0) or fragment (1) target when the target is enabled and the
// program compiled; else null.
void getArbStageProgram(GLContext* context, ProgramObject** program, uint32_t which);
ProgramObject* assemblyStageProgram(GLContext* context, uint32_t stage);
// Once per context: compatibility and GL ES 1.x contexts put the draw
// entries that validate lazily into their dispatch copies.
void installProgramDrawCallbacks(GLContext* context);
// 0 lets a draw proceed. Without a program or pipeline: compute work is
// refused; an enabled assembly target needs a compiled program (and the
// vertex program hardware code), else GL_INVALID_OPERATION whatever the
// gate; with neither target enabled core and GL ES 2.0-3.2 contexts end the
// draw without an error.
uint8_t validateProgramForDraw(GLContext* context, uint32_t flags);
// The program check of a draw or dispatch: the current program serves the
// work, else the bound pipeline's stages pass their check; false without
// either.
bool validateProgramForWork(GLContext* context, uint32_t work);
// A program change of a stage (pipeline binding, stage assignment, builds):
// the texture units either program uses are marked dirty, and the program
// state. The stage type is not used.
void programBindUpdateUnits(GLContext* context, ProgramObject* newProgram, ProgramObject* oldProgram,
                            uint32_t stageType);
// The interface flag of the program serving graphics work: set when an
// interface variable of the table feeding the rasteriser carries the
// library's flag; a change marks the output layout.
void selectLastStageOutputs(GLContext* context);

// ---- Program-change marks (program_change_marks.cpp) ----------------------
// Subroutine selections back to their defaults; with markDirty the
// context's subroutine mark.
void programRestoreSubroutineIndices(GLContext* context, ProgramObject* program, bool markDirty);
// Marks the texture units whose bits are set in the 128-bit mask (two
// words, units 0-63 first) and clears the mask.
void markTextureUnitsDirty(GLContext* context, uint64_t* unitMask);
// The same for units 0-63; the mask is left as it is.
void markSamplerUnitsDirty(GLContext* context, uint64_t mask);
// Image units 0-31 of the mask.
void markImageUnitsDirty(GLContext* context, uint32_t mask);
// Marks, per stage, the sampler slots whose unit differs between the two
// programs (every used slot when only one is given).
void diffProgramSamplerUnits(GLContext* context, const ProgramObject* newProgram, const ProgramObject* oldProgram);
// Whether a fragment input of the program has input kind 14.
bool programHasType14Input(const ProgramObject* program);
