// The shader and program modules' part of a context that other files of
// this folder read.
#pragma once

#include <cstdint>

#include "gl/context/named_object.h"
#include "gl/shader/program_pipeline.h"

struct GLContext;
struct ProgramObject;

// The current-program state of a context (glUseProgram fills it).
struct ProgramState {
    ProgramObject* current;
    uint8_t drawCallbacksInstalled;  // never goes back to 0
    uint32_t currentName;            // the last nonzero program made current
    // Per stage, the sampler slots whose texture unit changed.
    uint32_t stageSamplerSlotsDirty[6];
    uint64_t samplerUnitSerial;   // the current program's, when last seen
    uint8_t fragmentInputKind;    // the program made current reads input kind 14
    uint8_t interfaceFlag;        // selectLastStageOutputs' last answer
    uint32_t maxCompilerThreads;  // glMaxShaderCompilerThreadsKHR's bound
};

// The compiler-thread bound of a new context: as many as the driver likes.
constexpr uint32_t kAnyCompilerThreads = 0xFFFFFFFFu;

// The pipeline part of a context: the template new pipelines start from and
// the binding (null while no pipeline is bound).
struct ProgramPipelineState {
    ProgramPipelineObject templatePipeline;
    ProgramPipelineObject* bound;
};

// The context's current program, or null.
ProgramObject* currentProgram(const GLContext* context);
