// The per-kind program queries older than the program-interface ones:
// active uniforms, uniform blocks and their bindings, vertex attributes and
// fragment outputs, over the same link-information tables and resource
// index spaces.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;

// glGetActiveUniform: looks the program up itself and records its own
// errors.
void implGetActiveUniform(GLContext* context, uint32_t program, uint32_t index, int32_t bufSize, int32_t* length,
                          int32_t* size, uint32_t* type, char* name);
// glGetActiveUniformsiv: one value per index; an index past the program's
// uniforms writes nothing (GL_INVALID_VALUE while checking is on), a pname
// a uniform's kind does not answer GL_INVALID_ENUM.
void implGetActiveUniformsiv(GLContext* context, int32_t count, const uint32_t* indices, uint32_t pname,
                             int32_t* params, const ProgramObject* program);
void implGetUniformIndices(GLContext* context, int32_t count, const char* const* names, uint32_t* indices,
                           const ProgramObject* program);
uint32_t implGetUniformBlockIndex(GLContext* context, const ProgramObject* program, const char* name);
void implGetActiveUniformBlockName(GLContext* context, const ProgramObject* program, uint32_t index, int32_t bufSize,
                                   int32_t* length, char* name);
// Stores the block's binding and marks the uniform buffers for the next
// draw.
void implUniformBlockBinding(GLContext* context, ProgramObject* program, uint32_t index, uint32_t binding);
void implShaderStorageBlockBinding(GLContext* context, ProgramObject* program, uint32_t index, uint32_t binding);
// glGetActiveAttrib for an index the entry has checked.
void implGetActiveAttrib(GLContext* context, const ProgramObject* program, uint32_t index, int32_t bufSize,
                         int32_t* length, int32_t* size, uint32_t* type, char* name);
int32_t implGetFragDataLocation(GLContext* context, const ProgramObject* program, const char* name);
int32_t implGetFragDataIndex(GLContext* context, const ProgramObject* program, const char* name);
