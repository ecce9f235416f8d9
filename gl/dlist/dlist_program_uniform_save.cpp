// Uniforms of separate program objects, double uniform arrays and matrices,
// subroutine indices, 64-bit generic attributes and the vector forms of the
// packed attributes in display lists. Values keep their bits (doubles stay
// doubles, packed words stay packed); arrays are copied when the command is
// compiled, and the live entry resolves the program and location each time
// the list runs. A negative count, or one whose payload would not fit, is
// GL_INVALID_VALUE when the list runs; a null array records nothing.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/context/gl_context.h"

using dlfields::aligned;
using dlfields::at;
using dlfields::recordFields;
using dlfields::recordParts;
using dlfields::refusedInsideBeginEnd;

// ---- Separate-program uniforms ----------------------------------------------------

SAVE_FIELDS(glActiveShaderProgram, kDlActiveShaderProgram, (GLuint pipeline, GLuint program), pipeline, program)
REPLAY_FIELDS(dlExecActiveShaderProgram, glActiveShaderProgram, true, GLuint, GLuint)

// The program, the location, then the values.
#define PROGRAM_SCALARS(n, sfx, PARAMS, ...)                         \
    SAVE_FIELDS(glProgramUniform##n##sfx, kDlProgramUniform##n##sfx, \
                (GLuint program, GLint location, DLIST_UNPAREN PARAMS), program, location, __VA_ARGS__)
#define PROGRAM_SCALAR_REPLAY(n, sfx, ...) \
    REPLAY_FIELDS(dlExecProgramUniform##n##sfx, glProgramUniform##n##sfx, true, GLuint, GLint, __VA_ARGS__)
#define PROGRAM_SCALAR_TYPE(sfx, T)                                   \
    PROGRAM_SCALARS(1, sfx, (T v0), v0)                               \
    PROGRAM_SCALARS(2, sfx, (T v0, T v1), v0, v1)                     \
    PROGRAM_SCALARS(3, sfx, (T v0, T v1, T v2), v0, v1, v2)           \
    PROGRAM_SCALARS(4, sfx, (T v0, T v1, T v2, T v3), v0, v1, v2, v3) \
    PROGRAM_SCALAR_REPLAY(1, sfx, T)                                  \
    PROGRAM_SCALAR_REPLAY(2, sfx, T, T)                               \
    PROGRAM_SCALAR_REPLAY(3, sfx, T, T, T)                            \
    PROGRAM_SCALAR_REPLAY(4, sfx, T, T, T, T)
PROGRAM_SCALAR_TYPE(i, GLint)
PROGRAM_SCALAR_TYPE(f, GLfloat)
PROGRAM_SCALAR_TYPE(d, GLdouble)
PROGRAM_SCALAR_TYPE(ui, GLuint)

// The program, the location, the count, then count vectors of n values.
#define PROGRAM_VECTOR(n, sfx, T)                                                                                 \
    void glProgramUniform##n##sfx##v_save_body(GLContext* context, GLuint program, GLint location, GLsizei count, \
                                               const T* value) {                                                  \
        EXEC_FIRST(glProgramUniform##n##sfx##v, program, location, count, value);                                 \
        if (count > 0 && !value) return;                                                                          \
        recordParts(context, kDlProgramUniform##n##sfx##v,                                                        \
                    {{&program, 4}, {&location, 4}, {&count, 4}, {value, int64_t(sizeof(T)) * n * count}});       \
    }                                                                                                             \
    const uint8_t* dlExecProgramUniform##n##sfx##v(GLContext* context, const uint8_t* payload) {                  \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                       \
        const GLsizei count = at<GLsizei>(payload, 8);                                                            \
        DLIST_EXECUTE(glProgramUniform##n##sfx##v, at<GLuint>(payload, 0), at<GLint>(payload, 4), count,          \
                      aligned<T>(payload + 12, size_t(n) * size_t(count)).data());                                \
        return payload + 12 + uint32_t(sizeof(T)) * n * uint32_t(count);                                          \
    }
#define PROGRAM_VECTOR_TYPE(sfx, T) \
    PROGRAM_VECTOR(1, sfx, T)       \
    PROGRAM_VECTOR(2, sfx, T)       \
    PROGRAM_VECTOR(3, sfx, T)       \
    PROGRAM_VECTOR(4, sfx, T)
PROGRAM_VECTOR_TYPE(i, GLint)
PROGRAM_VECTOR_TYPE(f, GLfloat)
PROGRAM_VECTOR_TYPE(d, GLdouble)
PROGRAM_VECTOR_TYPE(ui, GLuint)

// The program, the location, the count, the transpose flag as its low byte,
// then count matrices in the caller's order.
#define PROGRAM_MATRIX(shape, sfx, T, elements)                                                                        \
    void glProgramUniformMatrix##shape##sfx##v_save_body(GLContext* context, GLuint program, GLint location,           \
                                                         GLsizei count, GLboolean transpose, const T* value) {         \
        EXEC_FIRST(glProgramUniformMatrix##shape##sfx##v, program, location, count, transpose, value);                 \
        if (count > 0 && !value) return;                                                                               \
        const uint32_t flag = transpose;                                                                               \
        recordParts(                                                                                                   \
            context, kDlProgramUniformMatrix##shape##sfx##v,                                                           \
            {{&program, 4}, {&location, 4}, {&count, 4}, {&flag, 4}, {value, int64_t(sizeof(T)) * elements * count}}); \
    }                                                                                                                  \
    const uint8_t* dlExecProgramUniformMatrix##shape##sfx##v(GLContext* context, const uint8_t* payload) {             \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                            \
        const GLsizei count = at<GLsizei>(payload, 8);                                                                 \
        DLIST_EXECUTE(glProgramUniformMatrix##shape##sfx##v, at<GLuint>(payload, 0), at<GLint>(payload, 4), count,     \
                      payload[12], aligned<T>(payload + 16, size_t(elements) * size_t(count)).data());                 \
        return payload + 16 + uint32_t(sizeof(T)) * elements * uint32_t(count);                                        \
    }
#define PROGRAM_MATRIX_TYPE(sfx, T) \
    PROGRAM_MATRIX(2, sfx, T, 4)    \
    PROGRAM_MATRIX(3, sfx, T, 9)    \
    PROGRAM_MATRIX(4, sfx, T, 16)   \
    PROGRAM_MATRIX(2x3, sfx, T, 6)  \
    PROGRAM_MATRIX(3x2, sfx, T, 6)  \
    PROGRAM_MATRIX(2x4, sfx, T, 8)  \
    PROGRAM_MATRIX(4x2, sfx, T, 8)  \
    PROGRAM_MATRIX(3x4, sfx, T, 12) \
    PROGRAM_MATRIX(4x3, sfx, T, 12)
PROGRAM_MATRIX_TYPE(f, GLfloat)
PROGRAM_MATRIX_TYPE(d, GLdouble)

// ---- Double uniforms of the current program and subroutine indices ---------------

#define UNIFORM_DOUBLE_VECTOR(n)                                                                                 \
    void glUniform##n##dv_save_body(GLContext* context, GLint location, GLsizei count, const GLdouble* value) {  \
        EXEC_FIRST(glUniform##n##dv, location, count, value);                                                    \
        if (count > 0 && !value) return;                                                                         \
        recordParts(context, kDlUniform##n##dv, {{&location, 4}, {&count, 4}, {value, 8 * n * int64_t(count)}}); \
    }                                                                                                            \
    const uint8_t* dlExecUniform##n##dv(GLContext* context, const uint8_t* payload) {                            \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                      \
        const GLsizei count = at<GLsizei>(payload, 4);                                                           \
        DLIST_EXECUTE(glUniform##n##dv, at<GLint>(payload, 0), count,                                            \
                      aligned<GLdouble>(payload + 8, size_t(n) * size_t(count)).data());                         \
        return payload + 8 + 8 * n * uint32_t(count);                                                            \
    }
UNIFORM_DOUBLE_VECTOR(1)
UNIFORM_DOUBLE_VECTOR(2)
UNIFORM_DOUBLE_VECTOR(3)
UNIFORM_DOUBLE_VECTOR(4)

#define UNIFORM_DOUBLE_MATRIX(shape, elements)                                                                        \
    void glUniformMatrix##shape##dv_save_body(GLContext* context, GLint location, GLsizei count, GLboolean transpose, \
                                              const GLdouble* value) {                                                \
        EXEC_FIRST(glUniformMatrix##shape##dv, location, count, transpose, value);                                    \
        if (count > 0 && !value) return;                                                                              \
        const uint32_t flag = transpose;                                                                              \
        recordParts(context, kDlUniformMatrix##shape##dv,                                                             \
                    {{&location, 4}, {&count, 4}, {&flag, 4}, {value, 8 * elements * int64_t(count)}});               \
    }                                                                                                                 \
    const uint8_t* dlExecUniformMatrix##shape##dv(GLContext* context, const uint8_t* payload) {                       \
        if (refusedInsideBeginEnd(context)) return nullptr;                                                           \
        const GLsizei count = at<GLsizei>(payload, 4);                                                                \
        DLIST_EXECUTE(glUniformMatrix##shape##dv, at<GLint>(payload, 0), count, payload[8],                           \
                      aligned<GLdouble>(payload + 12, size_t(elements) * size_t(count)).data());                      \
        return payload + 12 + 8 * elements * uint32_t(count);                                                         \
    }
UNIFORM_DOUBLE_MATRIX(2, 4)
UNIFORM_DOUBLE_MATRIX(3, 9)
UNIFORM_DOUBLE_MATRIX(4, 16)
UNIFORM_DOUBLE_MATRIX(2x3, 6)
UNIFORM_DOUBLE_MATRIX(2x4, 8)
UNIFORM_DOUBLE_MATRIX(3x2, 6)
UNIFORM_DOUBLE_MATRIX(3x4, 12)
UNIFORM_DOUBLE_MATRIX(4x2, 8)
UNIFORM_DOUBLE_MATRIX(4x3, 12)

void glUniformSubroutinesuiv_save_body(GLContext* context, GLenum shadertype, GLsizei count, const GLuint* indices) {
    EXEC_FIRST(glUniformSubroutinesuiv, shadertype, count, indices);
    if (count > 0 && !indices) return;
    recordParts(context, kDlUniformSubroutinesuiv, {{&shadertype, 4}, {&count, 4}, {indices, 4 * int64_t(count)}});
}
const uint8_t* dlExecUniformSubroutinesuiv(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLsizei count = at<GLsizei>(payload, 4);
    DLIST_EXECUTE(glUniformSubroutinesuiv, at<GLenum>(payload, 0), count, reinterpret_cast<const GLuint*>(payload + 8));
    return payload + 8 + 4 * uint32_t(count);
}

// ---- 64-bit generic attributes ------------------------------------------------------
// The scalar forms keep four unwritten bytes after the index, the vector
// forms put their doubles right after it.

void glVertexAttribL1d_save_body(GLContext* context, GLuint index, GLdouble x) {
    EXEC_FIRST(glVertexAttribL1d, index, x);
    recordFields(context, kDlVertexAttribL1d, index, uint32_t(0), x);
}
void glVertexAttribL2d_save_body(GLContext* context, GLuint index, GLdouble x, GLdouble y) {
    EXEC_FIRST(glVertexAttribL2d, index, x, y);
    recordFields(context, kDlVertexAttribL2d, index, uint32_t(0), x, y);
}
void glVertexAttribL3d_save_body(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z) {
    EXEC_FIRST(glVertexAttribL3d, index, x, y, z);
    recordFields(context, kDlVertexAttribL3d, index, uint32_t(0), x, y, z);
}
void glVertexAttribL4d_save_body(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    EXEC_FIRST(glVertexAttribL4d, index, x, y, z, w);
    recordFields(context, kDlVertexAttribL4d, index, uint32_t(0), x, y, z, w);
}
REPLAY_AT(dlExecVertexAttribL1d, true, 16, glVertexAttribL1d, at<GLuint>(payload, 0), at<GLdouble>(payload, 8))
REPLAY_AT(dlExecVertexAttribL2d, true, 24, glVertexAttribL2d, at<GLuint>(payload, 0), at<GLdouble>(payload, 8),
          at<GLdouble>(payload, 16))
REPLAY_AT(dlExecVertexAttribL3d, true, 32, glVertexAttribL3d, at<GLuint>(payload, 0), at<GLdouble>(payload, 8),
          at<GLdouble>(payload, 16), at<GLdouble>(payload, 24))
REPLAY_AT(dlExecVertexAttribL4d, true, 40, glVertexAttribL4d, at<GLuint>(payload, 0), at<GLdouble>(payload, 8),
          at<GLdouble>(payload, 16), at<GLdouble>(payload, 24), at<GLdouble>(payload, 32))

#define ATTRIB_L_VECTOR(n)                                                                       \
    void glVertexAttribL##n##dv_save_body(GLContext* context, GLuint index, const GLdouble* v) { \
        EXEC_FIRST(glVertexAttribL##n##dv, index, v);                                            \
        if (v) recordParts(context, kDlVertexAttribL##n##dv, {{&index, 4}, {v, 8 * n}});         \
    }                                                                                            \
    const uint8_t* dlExecVertexAttribL##n##dv(GLContext* context, const uint8_t* payload) {      \
        if (refusedInsideBeginEnd(context)) return nullptr;                                      \
        GLdouble v[n];                                                                           \
        memcpy(v, payload + 4, sizeof v);                                                        \
        DLIST_EXECUTE(glVertexAttribL##n##dv, at<GLuint>(payload, 0), v);                        \
        return payload + 4 + 8 * n;                                                              \
    }
ATTRIB_L_VECTOR(1)
ATTRIB_L_VECTOR(2)
ATTRIB_L_VECTOR(3)
ATTRIB_L_VECTOR(4)

// ---- Packed attributes in vector form: the caller's word copied ------------------------
// Replayed like immediate calls: no Begin/End check of their own.

#define PACKED_GENERIC_VECTOR(n)                                                                                       \
    void glVertexAttribP##n##uiv_save_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized,        \
                                           const GLuint* value) {                                                      \
        EXEC_FIRST(glVertexAttribP##n##uiv, index, type, normalized, value);                                           \
        if (value)                                                                                                     \
            recordFields(context, kDlVertexAttribP##n##uiv, index, type, uint8_t(normalized), uint8_t(0), uint16_t(0), \
                         *value);                                                                                      \
    }                                                                                                                  \
    REPLAY_AT(dlExecVertexAttribP##n##uiv, false, 16, glVertexAttribP##n##uiv, at<GLuint>(payload, 0),                 \
              at<GLenum>(payload, 4), payload[8], reinterpret_cast<const GLuint*>(payload + 12))
PACKED_GENERIC_VECTOR(1)
PACKED_GENERIC_VECTOR(2)
PACKED_GENERIC_VECTOR(3)
PACKED_GENERIC_VECTOR(4)

#define PACKED_PLAIN_VECTOR(cmd, handler)                                        \
    void cmd##_save_body(GLContext* context, GLenum type, const GLuint* value) { \
        EXEC_FIRST(cmd, type, value);                                            \
        if (value) recordFields(context, kDl##handler, type, *value);            \
    }                                                                            \
    REPLAY_AT(dlExec##handler, false, 8, cmd, at<GLenum>(payload, 0), reinterpret_cast<const GLuint*>(payload + 4))
PACKED_PLAIN_VECTOR(glVertexP2uiv, VertexP2uiv)
PACKED_PLAIN_VECTOR(glVertexP3uiv, VertexP3uiv)
PACKED_PLAIN_VECTOR(glVertexP4uiv, VertexP4uiv)
PACKED_PLAIN_VECTOR(glTexCoordP1uiv, TexCoordP1uiv)
PACKED_PLAIN_VECTOR(glTexCoordP2uiv, TexCoordP2uiv)
PACKED_PLAIN_VECTOR(glTexCoordP3uiv, TexCoordP3uiv)
PACKED_PLAIN_VECTOR(glTexCoordP4uiv, TexCoordP4uiv)
PACKED_PLAIN_VECTOR(glNormalP3uiv, NormalP3uiv)
PACKED_PLAIN_VECTOR(glColorP3uiv, ColorP3uiv)
PACKED_PLAIN_VECTOR(glColorP4uiv, ColorP4uiv)
PACKED_PLAIN_VECTOR(glSecondaryColorP3uiv, SecondaryColorP3uiv)

#define PACKED_UNIT_VECTOR(n)                                                                                       \
    void glMultiTexCoordP##n##uiv_save_body(GLContext* context, GLenum texture, GLenum type, const GLuint* value) { \
        EXEC_FIRST(glMultiTexCoordP##n##uiv, texture, type, value);                                                 \
        if (value) recordFields(context, kDlMultiTexCoordP##n##uiv, texture, type, *value);                         \
    }                                                                                                               \
    REPLAY_AT(dlExecMultiTexCoordP##n##uiv, false, 12, glMultiTexCoordP##n##uiv, at<GLenum>(payload, 0),            \
              at<GLenum>(payload, 4), reinterpret_cast<const GLuint*>(payload + 8))
PACKED_UNIT_VECTOR(1)
PACKED_UNIT_VECTOR(2)
PACKED_UNIT_VECTOR(3)
PACKED_UNIT_VECTOR(4)
