// Uniform writes: the argument validators the glUniform* and
// glProgramUniform* entries call (each records its own GL error and answers
// false), and the implementations, which copy values into every stage's
// storage, mark what changed and move sampler slots between texture units.
// Nothing here talks to the hardware.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;
struct ShaderProgramHead;
struct LinkedUniform;
struct LinkedSampler;
struct LinkedImage;

// How the entries reach the write: glUniform* (flushes pending vertices
// and, for glUniform1i, marks image units) or glProgramUniform*.
enum class UniformPath : uint8_t { Uniform, ProgramUniform, Uniform1i };

// The location check. `object` is the program the call addresses (any
// record of the shader/program table, or null); oneIntForm for the 1i and
// 1iv forms, the only ones that may address samplers and images.
bool validateUniformLocation(GLContext* context, int32_t location, const ShaderProgramHead* object, bool oneIntForm);
// The same after a lookup by name: no object is GL_INVALID_VALUE.
bool validateProgramUniformLocation(GLContext* context, int32_t location, const ShaderProgramHead* object,
                                    bool oneIntForm);

bool validateUniformFloat(GLContext* context, int32_t location, const ProgramObject* program,
                          const LinkedUniform* uniform, int32_t entryIndex, uint32_t element, int32_t count,
                          uint32_t components, bool isMatrix, uint32_t columns, uint32_t rows);
// For one component the record entryIndex names is in `uniform`, `sampler`
// or `image`; `values` are the count values to be checked.
bool validateUniformInt(GLContext* context, const ProgramObject* program, const LinkedUniform* uniform,
                        const LinkedSampler* sampler, const LinkedImage* image, int32_t entryIndex, uint32_t element,
                        int32_t location, int32_t count, uint32_t components, const int32_t* values);
bool validateUniformUint(GLContext* context, const ProgramObject* program, const LinkedUniform* uniform,
                         int32_t entryIndex, uint32_t element, int32_t location, int32_t count, uint32_t components);
bool validateUniformDouble(GLContext* context, const ProgramObject* program, const LinkedUniform* uniform,
                           int32_t entryIndex, uint32_t element, int32_t location, int32_t count, bool isMatrix,
                           uint32_t components, uint32_t columns, uint32_t rows);

// glUniform{N}i64ARB / ui64ARB and their vector and glProgramUniform forms:
// an int64 or uint64 scalar or vector of N components, no conversion.
bool validateUniformInt64(GLContext* context, const ProgramObject* program, const LinkedUniform* uniform,
                          int32_t entryIndex, uint32_t element, int32_t count, uint32_t components, bool isUnsigned);

// How values of a plain write are read.
enum class UniformSource : uint8_t {
    Words,         // 32-bit words bit for bit; a bool target tests each word against 0
    ScalarFloats,  // floats of glUniform{N}f: a bool target tests each as a float against 0.0
    Ints,          // ints of glUniform{2,3,4}iv: converted to float for a float vector target
};

// The glUniform{1,2,3,4}f / fv call of one element that names a float
// scalar or vector of the current program: every check the general path
// makes passes, so it writes at once, with the same equal-value skip, flush
// and marks. False, with nothing done or recorded, for any other case: the
// general path then checks and writes.
bool uniformWriteFloatsDirect(GLContext* context, const ShaderProgramHead* object, int32_t location,
                              uint32_t components, const uint32_t* words);

// A write of `count` elements of `components` 32-bit values at `location`
// of a plain uniform (float, int, unsigned, bool).
void implUniformValues(GLContext* context, ProgramObject* program, int32_t location, uint32_t components, int32_t count,
                       const void* values, UniformSource source, UniformPath path);
// glUniform1i / glUniform1iv and their glProgramUniform forms: a plain int
// or bool, a sampler's texture units or an image's image units, by the
// range of entryIndex.
void implUniform1iv(GLContext* context, ProgramObject* program, int32_t location, int32_t count, const int32_t* values,
                    int32_t entryIndex, uint32_t element, UniformPath path);
// glUniformMatrix{C}x{R}fv and glProgramUniformMatrix{C}x{R}fv.
void implUniformMatrix(GLContext* context, ProgramObject* program, int32_t location, int32_t count, bool transpose,
                       uint32_t columns, uint32_t rows, const float* values, UniformPath path);
// Every double form: vectors (type code 24 + N, columns 1) and matrices.
void uniformDoubleImpl(GLContext* context, ProgramObject* program, int32_t location, int32_t count, bool transpose,
                       uint32_t columns, uint32_t rows, uint32_t callType, const double* values);

// Every 64-bit integer form: `count` elements of `components` 8-byte values.
void uniformInt64Impl(GLContext* context, ProgramObject* program, int32_t location, int32_t count, uint32_t components,
                      const void* values);

// The float (or double) matrix type code of a shape; 0 for none.
uint32_t uniformMatrixTypeCode(uint32_t columns, uint32_t rows, bool isDouble);
