// Reading a uniform's value back (glGetUniform*v and the robust
// glGetnUniform*v): the first stage copy that exists, converted value by
// value into the command's type. A matrix comes back column-major, its
// columns packed without the rows' padding.
#pragma once

#include <cstdint>

struct GLContext;

// What a read command asks for: the value kind of its type (float 1,
// double 2, int 3, unsigned 9, the query-conversion kinds), whether
// sampler and image locations answer their units (glGetUniformiv only),
// and for the robust forms the caller's buffer size in bytes (negative for
// the plain forms).
struct UniformReadKind {
    uint32_t valueKind;
    bool unitsAnswer;
    int32_t bufSize;
};

// The whole command: the checks in their order (each failure records its
// error while checking is on), then the read into params.
void getUniformValues(GLContext* context, uint32_t program, int32_t location, const UniformReadKind& kind,
                      void* params);

// Converts count values of fromKind at the first non-null of the six stage
// addresses into toKind at dst; nothing when all are null.
void getUniformValueScalar(GLContext* context, void* const stageAddrs[6], void* dst, uint32_t count, uint32_t fromKind,
                           uint32_t toKind);
// The same for a matrix: each of `columns` columns of `rows` values starts
// on its own 16-byte aligned row; the output packs them.
void getUniformValueArray(GLContext* context, void* const stageAddrs[6], void* dst, uint32_t rows, uint32_t columns,
                          uint32_t componentBytes, uint32_t fromKind, uint32_t toKind);
