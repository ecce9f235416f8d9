// Program pipeline objects as state validation reads them: the program of
// each stage and the active program that uniforms target.
#pragma once

#include <cstdint>

#include "gl/objects/named_object.h"

struct ProgramObject;

struct ProgramPipelineObject {
    NamedObject head;
    uint32_t refCount;
    uint32_t kind;                    // kObjectKindPipeline
    ProgramObject* stagePrograms[6];  // per ProgramStage, null where none
    ProgramObject* activeProgram;     // glActiveShaderProgram
    uint32_t validateFlags;           // bit 2: two sampler kinds at one unit
};
