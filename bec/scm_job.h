// The compile job: what one compile request hands the pipeline.
#pragma once

#include <cstdint>

#include "core/services/scm_records.h"

struct ScmContext;

struct ScmCompileJob {
    ScmContext* context;
    const void* bindingTable;  // always null from scmCreateShaderObject
    const void* inputWords;
    uint32_t inputLength;
    uint32_t gsParam;
    uint32_t jobFlags;
    ScmShaderInfo* shaderInfo;
    const void* clientConstants;  // always null from scmCreateShaderObject
};

// Job flag word from the request's flag word.
uint32_t scmJobFlagsFromRequest(uint32_t requestFlags);

int32_t scmCreateShaderPipeline(ScmCompileJob* job, ScmDataStruct* ds);
// An instance from pre-assembled EU code with its directive header: 0,
// 0x8007000E when memory runs out, 0x80070057 for input that cannot be read
// (not whole 64-bit words, code that is not whole code words, a declaration
// of a slot, buffer or record the tables do not have).
int32_t scmCreateShaderEuAsm(ScmCompileJob* job, ScmDataStruct* ds);
int32_t ilpRunFrontEnd(ScmCompileJob* job, ScmDataStruct* ds);
void ilpNormalizeVersionToken(ScmCompileJob* job, ScmDataStruct* ds);
