// 64-bit integer uniform values in display lists: every glUniform*i64ARB,
// glUniform*ui64ARB and glProgramUniform form is one node of one of two
// opcodes, its header naming the vector form that replays it (components,
// signedness, the program for the program-addressed forms, the location and
// the count), then the values' bits. The vector form's live entry resolves
// and checks them each time the list runs, as the scalar form would.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"

using dlfields::refusedInsideBeginEnd;

namespace {

// Header: program (program-addressed forms only), location, count, the
// component count and 1 for unsigned in one word, then a word of padding
// before the 8-byte values for the program-addressed forms.
constexpr uint32_t kUniformHead = 12, kProgramHead = 16;

void recordInt64(GLContext* context, const GLuint* program, GLint location, GLsizei count, uint32_t components,
                 bool isUnsigned, const void* values) {
    const uint32_t headBytes = program ? kProgramHead : kUniformHead;
    if (count < 0 || headBytes + 8ull * components * uint64_t(count) > 0x7FFFFFFF)
        return dlistSaveErrorInvalidValue(context);
    const uint32_t bytes = 8 * components * uint32_t(count);
    if (bytes && !values) return;
    DlistNode* node = dlist_alloc_node(context, headBytes + bytes);
    if (!node) return;
    node->opcode = program ? kDlProgramUniformInt64 : kDlUniformInt64;
    uint8_t* p = dlistNodePayload(node);
    std::memset(p, 0, headBytes);
    const uint32_t shape = components | (isUnsigned ? 1u << 8 : 0u);
    uint32_t at = 0;
    if (program) std::memcpy(p, program, 4), at = 4;
    std::memcpy(p + at, &location, 4);
    std::memcpy(p + at + 4, &count, 4);
    std::memcpy(p + at + 8, &shape, 4);
    if (bytes) std::memcpy(p + headBytes, values, bytes);
    dlist_append_node(context, node);
}

// The vector form of the shape; false for a shape no save function records.
template <typename T>
bool replayVector(GLContext* context, bool byName, GLuint program, GLint location, GLsizei count, uint32_t components,
                  const T* values) {
    constexpr bool kUnsigned = std::is_same<T, GLuint64>::value;
#define VECTOR_CASE(n, sfx)                                                                  \
    case n:                                                                                  \
        if (byName)                                                                          \
            DLIST_EXECUTE(glProgramUniform##n##sfx##vARB, program, location, count, values); \
        else                                                                                 \
            DLIST_EXECUTE(glUniform##n##sfx##vARB, location, count, values);                 \
        return true;
    if constexpr (kUnsigned) {
        switch (components) {
            VECTOR_CASE(1, ui64)
            VECTOR_CASE(2, ui64)
            VECTOR_CASE(3, ui64)
            VECTOR_CASE(4, ui64)
        default: return false;
        }
    } else {
        switch (components) {
            VECTOR_CASE(1, i64)
            VECTOR_CASE(2, i64)
            VECTOR_CASE(3, i64)
            VECTOR_CASE(4, i64)
        default: return false;
        }
    }
#undef VECTOR_CASE
}

const uint8_t* replayInt64(GLContext* context, const uint8_t* payload, bool byName) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    GLuint program = 0;
    uint32_t at = 0;
    if (byName) std::memcpy(&program, payload, 4), at = 4;
    GLint location;
    GLsizei count;
    uint32_t shape;
    std::memcpy(&location, payload + at, 4);
    std::memcpy(&count, payload + at + 4, 4);
    std::memcpy(&shape, payload + at + 8, 4);
    const uint32_t components = shape & 0xFF;
    const uint8_t* values = payload + (byName ? kProgramHead : kUniformHead);
    if (shape >> 8 & 1)
        replayVector(context, byName, program, location, count, components, reinterpret_cast<const GLuint64*>(values));
    else
        replayVector(context, byName, program, location, count, components, reinterpret_cast<const GLint64*>(values));
    return values + 8 * components * uint32_t(count);
}

}  // namespace

const uint8_t* dlExecUniformInt64(GLContext* context, const uint8_t* payload) {
    return replayInt64(context, payload, false);
}

const uint8_t* dlExecProgramUniformInt64(GLContext* context, const uint8_t* payload) {
    return replayInt64(context, payload, true);
}

// The scalar forms record their values as a one-element vector.
#define INT64_FORMS(sfx, T, isUnsigned)                                                                             \
    void glUniform1##sfx##ARB_save_body(GLContext* context, GLint location, T x) {                                  \
        EXEC_FIRST(glUniform1##sfx##ARB, location, x);                                                              \
        const T v[] = {x};                                                                                          \
        recordInt64(context, nullptr, location, 1, 1, isUnsigned, v);                                               \
    }                                                                                                               \
    void glUniform2##sfx##ARB_save_body(GLContext* context, GLint location, T x, T y) {                             \
        EXEC_FIRST(glUniform2##sfx##ARB, location, x, y);                                                           \
        const T v[] = {x, y};                                                                                       \
        recordInt64(context, nullptr, location, 1, 2, isUnsigned, v);                                               \
    }                                                                                                               \
    void glUniform3##sfx##ARB_save_body(GLContext* context, GLint location, T x, T y, T z) {                        \
        EXEC_FIRST(glUniform3##sfx##ARB, location, x, y, z);                                                        \
        const T v[] = {x, y, z};                                                                                    \
        recordInt64(context, nullptr, location, 1, 3, isUnsigned, v);                                               \
    }                                                                                                               \
    void glUniform4##sfx##ARB_save_body(GLContext* context, GLint location, T x, T y, T z, T w) {                   \
        EXEC_FIRST(glUniform4##sfx##ARB, location, x, y, z, w);                                                     \
        const T v[] = {x, y, z, w};                                                                                 \
        recordInt64(context, nullptr, location, 1, 4, isUnsigned, v);                                               \
    }                                                                                                               \
    void glProgramUniform1##sfx##ARB_save_body(GLContext* context, GLuint program, GLint location, T x) {           \
        EXEC_FIRST(glProgramUniform1##sfx##ARB, program, location, x);                                              \
        const T v[] = {x};                                                                                          \
        recordInt64(context, &program, location, 1, 1, isUnsigned, v);                                              \
    }                                                                                                               \
    void glProgramUniform2##sfx##ARB_save_body(GLContext* context, GLuint program, GLint location, T x, T y) {      \
        EXEC_FIRST(glProgramUniform2##sfx##ARB, program, location, x, y);                                           \
        const T v[] = {x, y};                                                                                       \
        recordInt64(context, &program, location, 1, 2, isUnsigned, v);                                              \
    }                                                                                                               \
    void glProgramUniform3##sfx##ARB_save_body(GLContext* context, GLuint program, GLint location, T x, T y, T z) { \
        EXEC_FIRST(glProgramUniform3##sfx##ARB, program, location, x, y, z);                                        \
        const T v[] = {x, y, z};                                                                                    \
        recordInt64(context, &program, location, 1, 3, isUnsigned, v);                                              \
    }                                                                                                               \
    void glProgramUniform4##sfx##ARB_save_body(GLContext* context, GLuint program, GLint location, T x, T y, T z,   \
                                               T w) {                                                               \
        EXEC_FIRST(glProgramUniform4##sfx##ARB, program, location, x, y, z, w);                                     \
        const T v[] = {x, y, z, w};                                                                                 \
        recordInt64(context, &program, location, 1, 4, isUnsigned, v);                                              \
    }
#define INT64_VECTOR(n, sfx, T, isUnsigned)                                                                          \
    void glUniform##n##sfx##vARB_save_body(GLContext* context, GLint location, GLsizei count, const T* value) {      \
        EXEC_FIRST(glUniform##n##sfx##vARB, location, count, value);                                                 \
        recordInt64(context, nullptr, location, count, n, isUnsigned, value);                                        \
    }                                                                                                                \
    void glProgramUniform##n##sfx##vARB_save_body(GLContext* context, GLuint program, GLint location, GLsizei count, \
                                                  const T* value) {                                                  \
        EXEC_FIRST(glProgramUniform##n##sfx##vARB, program, location, count, value);                                 \
        recordInt64(context, &program, location, count, n, isUnsigned, value);                                       \
    }
INT64_FORMS(i64, GLint64, false)
INT64_FORMS(ui64, GLuint64, true)
INT64_VECTOR(1, i64, GLint64, false)
INT64_VECTOR(2, i64, GLint64, false)
INT64_VECTOR(3, i64, GLint64, false)
INT64_VECTOR(4, i64, GLint64, false)
INT64_VECTOR(1, ui64, GLuint64, true)
INT64_VECTOR(2, ui64, GLuint64, true)
INT64_VECTOR(3, ui64, GLuint64, true)
INT64_VECTOR(4, ui64, GLuint64, true)
