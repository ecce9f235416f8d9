// The shader description a driver binds a shader from, and the copy of a
// compiled shader into a second data struct and instance.
#pragma once

#include <cstdint>

#include "core/services/scm_records.h"

struct ScmContext;

// 0, or 0x8007000E with the description untouched when a copy could not be
// allocated.
int32_t scmFillShaderDesc(ScmShaderIo* io, ScmShaderDesc* desc);
// The five property bytes of a description from the shader's property bytes.
void scmPackPropBytes(const uint8_t* props, uint8_t* out);

struct ScmDataStruct;
// Copies the compiled shader of the request's shader-io record into target
// and targetInfo, each table into a buffer of its own.
void scmCopyCompiledShader(ScmContext* ctx, ScmCreateRequest* request, ScmDataStruct* target,
                           ScmShaderInfo* targetInfo);
