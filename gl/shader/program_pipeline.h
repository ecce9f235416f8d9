// Program pipeline objects: for each shader stage the separable program that
// supplies it, the active program glUniform* addresses, and the program that
// serves draws and dispatches built from them (the vertex-stage program
// itself, or a hidden merged program linked from the stage binaries).
#pragma once

#include <cstdint>

#include "gl/context/named_object.h"

struct GLContext;
struct ProgramObject;

// Bits of `invalidFlags`; GL_VALIDATE_STATUS is true when the word is 0.
enum : uint32_t {
    kPipelineNoHardwareCode = 0x2,
    kPipelineSamplerKinds = 0x4,  // two sampler kinds at one unit (state validation)
    kPipelineGraphicsCheckFailed = 0x8,
    kPipelineStageSetCheckFailed = 0x10,
    kPipelineBuildFailed = 0x20,
    kPipelineNewInvalidFlags = 0x38,
};

// The record starts as every record of the shader/program tables does (named
// head, use count, kind), so the one delete callback serves all three kinds.
struct ProgramPipelineObject {
    NamedObject head;  // head.name is the GL name
    uint32_t refCount;
    uint32_t kind;  // kObjectKindPipeline
    uint32_t activeProgram;
    // Program names per stage; 0 none.
    uint32_t vertexProgram, fragmentProgram, computeProgram, geometryProgram, tessControlProgram, tessEvalProgram;
    uint32_t invalidFlags;
    uint32_t infoLogLength;  // always 0
    // Per ProgramStage: the stage program's link count when the serving
    // program was last built, and whether glUseProgramStages changed the
    // stage since.
    uint32_t seenLinkCount[6];
    uint8_t stageChanged[6];
    uint32_t mergedProgramName;
    ProgramObject* mergedProgram;
    uint8_t usesSingleProgram;
    uint32_t singleProgramName;
    ProgramObject* singleProgram;
    uint32_t computeProgramName;
    ProgramObject* computeProgramRecord;
};

// The program name of a ProgramStage (kStageVertex ...).
uint32_t& pipelineStageProgram(ProgramPipelineObject* pipeline, uint32_t stage);
uint32_t pipelineStageProgram(const ProgramPipelineObject* pipeline, uint32_t stage);

// Context set-up and teardown: gl/shader/context_modules.h.
void implGenProgramPipelines(GLContext* context, int32_t n, uint32_t* names);
void implCreateProgramPipelines(GLContext* context, int32_t n, uint32_t* names);
void implDeleteProgramPipelines(GLContext* context, int32_t n, const uint32_t* names);
void implBindProgramPipeline(GLContext* context, uint32_t name);
void bindProgramPipelineByName(GLContext* context, uint32_t name);
bool implIsProgramPipeline(GLContext* context, uint32_t name);
// `program` is the record of programName, null for 0.
void implUseProgramStages(GLContext* context, uint32_t pipeline, uint32_t stages, uint32_t programName,
                          ProgramObject* program);
void implActiveShaderProgram(GLContext* context, uint32_t pipeline, uint32_t programName);
void setPipelineActiveProgram(GLContext* context, uint32_t pipeline, uint32_t programName);
void implGetProgramPipelineiv(GLContext* context, uint32_t pipeline, uint32_t pname, int32_t* params);
void implGetProgramPipelineInfoLog(GLContext* context, uint32_t pipeline, int32_t bufSize, int32_t* length,
                                   char* infoLog);
// `record` is the pipeline of the name, or null when it has none yet.
void implValidateProgramPipeline(GLContext* context, uint32_t name, ProgramPipelineObject* record);

// The pipeline of a name, made on first use; null (GL_OUT_OF_MEMORY
// recorded) when it cannot be made.
ProgramPipelineObject* ensurePipeline(GLContext* context, uint32_t name);
// The pipeline of a name, or null; never makes one.
ProgramPipelineObject* pipelineLookup(GLContext* context, uint32_t name);
// Whether a name was given out, or entered by a command that made its object.
bool pipelineNameGenerated(GLContext* context, uint32_t name);

// Work 0 graphics, 1 compute. Records GL_INVALID_OPERATION where the stage
// set is wrong, answers false silently where a stage is merely missing.
bool validatePipelineStages(GLContext* context, ProgramPipelineObject* pipeline, uint32_t work);
bool buildPipelineProgram(GLContext* context, ProgramPipelineObject* pipeline, uint32_t work);
// Before a draw or dispatch without a current program: builds the bound
// pipeline's serving program; false without a pipeline.
bool prepareDrawPipeline(GLContext* context, uint32_t work);
// The pipeline branch of the shader/program tables' delete callback: always
// frees at once.
bool deleteProgramPipelineObject(GLContext* context, ProgramPipelineObject* pipeline);
