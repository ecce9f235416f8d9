// Uniform values, integer generic attributes, packed attributes and the
// attribute divisor in display lists. Nothing about the program is looked
// at while compiling: the location and the values are stored with their
// bits unchanged (a matrix in the caller's order with its transpose flag),
// and the command's live entry resolves and checks them each time the list
// runs. The integer attributes share the generic-attribute entry of the
// float forms, whose store keeps the four words as they are; the packed
// attributes keep their packed word and type for their entry to unpack.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/context/gl_context.h"

using dlfields::executing;
using dlfields::recordFields;
using dlfields::refusedInsideBeginEnd;
using dlfields::replayFields;
using dlfields::take;

// ---- Scalar uniforms: the location, then the values --------------------------------

#define UNIFORM_SCALARS(n, sfx, T, PARAMS, ...) \
    SAVE_FIELDS(glUniform##n##sfx, kDlUniform##n##sfx, (GLint location, DLIST_UNPAREN PARAMS), location, __VA_ARGS__)
UNIFORM_SCALARS(1, f, GLfloat, (GLfloat v0), v0)
UNIFORM_SCALARS(2, f, GLfloat, (GLfloat v0, GLfloat v1), v0, v1)
UNIFORM_SCALARS(3, f, GLfloat, (GLfloat v0, GLfloat v1, GLfloat v2), v0, v1, v2)
UNIFORM_SCALARS(4, f, GLfloat, (GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), v0, v1, v2, v3)
UNIFORM_SCALARS(1, i, GLint, (GLint v0), v0)
UNIFORM_SCALARS(2, i, GLint, (GLint v0, GLint v1), v0, v1)
UNIFORM_SCALARS(3, i, GLint, (GLint v0, GLint v1, GLint v2), v0, v1, v2)
UNIFORM_SCALARS(4, i, GLint, (GLint v0, GLint v1, GLint v2, GLint v3), v0, v1, v2, v3)
REPLAY_FIELDS(dlExecUniform1f, glUniform1f, true, GLint, GLfloat)
REPLAY_FIELDS(dlExecUniform2f, glUniform2f, true, GLint, GLfloat, GLfloat)
REPLAY_FIELDS(dlExecUniform3f, glUniform3f, true, GLint, GLfloat, GLfloat, GLfloat)
REPLAY_FIELDS(dlExecUniform4f, glUniform4f, true, GLint, GLfloat, GLfloat, GLfloat, GLfloat)
REPLAY_FIELDS(dlExecUniform1i, glUniform1i, true, GLint, GLint)
REPLAY_FIELDS(dlExecUniform2i, glUniform2i, true, GLint, GLint, GLint)
REPLAY_FIELDS(dlExecUniform3i, glUniform3i, true, GLint, GLint, GLint, GLint)
REPLAY_FIELDS(dlExecUniform4i, glUniform4i, true, GLint, GLint, GLint, GLint, GLint)
SAVE_FIELDS(glUniform1uiEXT, kDlUniform1ui, (GLint location, GLuint v0), location, v0)
SAVE_FIELDS(glUniform2uiEXT, kDlUniform2ui, (GLint location, GLuint v0, GLuint v1), location, v0, v1)
SAVE_FIELDS(glUniform3uiEXT, kDlUniform3ui, (GLint location, GLuint v0, GLuint v1, GLuint v2), location, v0, v1, v2)
SAVE_FIELDS(glUniform4uiEXT, kDlUniform4ui, (GLint location, GLuint v0, GLuint v1, GLuint v2, GLuint v3), location, v0,
            v1, v2, v3)
REPLAY_FIELDS(dlExecUniform1ui, glUniform1uiEXT, true, GLint, GLuint)
REPLAY_FIELDS(dlExecUniform2ui, glUniform2uiEXT, true, GLint, GLuint, GLuint)
REPLAY_FIELDS(dlExecUniform3ui, glUniform3uiEXT, true, GLint, GLuint, GLuint, GLuint)
REPLAY_FIELDS(dlExecUniform4ui, glUniform4uiEXT, true, GLint, GLuint, GLuint, GLuint, GLuint)

// ---- Double uniforms: the location, four unwritten bytes, then the doubles ----------

namespace {

template <typename Signature, uint32_t N>
const uint8_t* replayDoubles(GLContext* context, int slot, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const uint8_t* p = payload;
    const GLint location = take<GLint>(p);
    p += 4;
    GLdouble v[4] = {};
    for (uint32_t i = 0; i < N; ++i) v[i] = take<GLdouble>(p);
    if constexpr (N == 1) dlistExecEntry<Signature>(context, slot)(location, v[0]);
    if constexpr (N == 2) dlistExecEntry<Signature>(context, slot)(location, v[0], v[1]);
    if constexpr (N == 3) dlistExecEntry<Signature>(context, slot)(location, v[0], v[1], v[2]);
    if constexpr (N == 4) dlistExecEntry<Signature>(context, slot)(location, v[0], v[1], v[2], v[3]);
    return payload + 8 + 8 * N;
}

}  // namespace

#define UNIFORM_DOUBLES(n, PARAMS, ...)                                                             \
    void glUniform##n##d_save_body(GLContext* context, GLint location, DLIST_UNPAREN PARAMS) {      \
        EXEC_FIRST(glUniform##n##d, location, __VA_ARGS__);                                         \
        recordFields(context, kDlUniform##n##d, location, uint32_t(0), __VA_ARGS__);                \
    }                                                                                               \
    const uint8_t* dlExecUniform##n##d(GLContext* context, const uint8_t* payload) {                \
        return replayDoubles<glsig::glUniform##n##d, n>(context, glslot::glUniform##n##d, payload); \
    }
UNIFORM_DOUBLES(1, (GLdouble x), x)
UNIFORM_DOUBLES(2, (GLdouble x, GLdouble y), x, y)
UNIFORM_DOUBLES(3, (GLdouble x, GLdouble y, GLdouble z), x, y, z)
UNIFORM_DOUBLES(4, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), x, y, z, w)

// ---- Arrays and matrices: the location, the count, then the caller's values ---------

namespace {

// The header, then count elements of `element` bytes copied from the
// caller. A negative count, or one whose payload would not fit 31 bits, is
// recorded as GL_INVALID_VALUE; a null array with a count records nothing.
void recordUniformArray(GLContext* context, DlistOpcode opcode, const uint8_t* head, uint32_t headBytes, GLsizei count,
                        uint32_t element, const void* values) {
    if (count < 0 || headBytes + uint64_t(element) * uint64_t(count) > 0x7FFFFFFF)
        return dlistSaveErrorInvalidValue(context);
    const uint32_t bytes = element * uint32_t(count);
    if (bytes && !values) return;
    DlistNode* node = dlist_alloc_node(context, headBytes + bytes);
    if (!node) return;
    node->opcode = opcode;
    uint8_t* payload = dlistNodePayload(node);
    memcpy(payload, head, headBytes);
    if (bytes) memcpy(payload + headBytes, values, bytes);
    dlist_append_node(context, node);
}

// The array handed over in place (32-bit values, 4-byte aligned).
template <typename Signature, typename T, uint32_t Components>
const uint8_t* replayUniformArray(GLContext* context, int slot, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    GLint location;
    GLsizei count;
    memcpy(&location, payload, 4);
    memcpy(&count, payload + 4, 4);
    dlistExecEntry<Signature>(context, slot)(location, count, reinterpret_cast<const T*>(payload + 8));
    return payload + 8 + 4 * Components * uint32_t(count);
}

template <typename Signature, uint32_t Elements>
const uint8_t* replayUniformMatrix(GLContext* context, int slot, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    GLint location;
    GLsizei count;
    memcpy(&location, payload, 4);
    memcpy(&count, payload + 4, 4);
    dlistExecEntry<Signature>(context, slot)(location, count, payload[8],
                                             reinterpret_cast<const GLfloat*>(payload + 12));
    return payload + 12 + 4 * Elements * uint32_t(count);
}

}  // namespace

#define UNIFORM_ARRAY(cmd, T, n, opcode, handler)                                             \
    void cmd##_save_body(GLContext* context, GLint location, GLsizei count, const T* value) { \
        EXEC_FIRST(cmd, location, count, value);                                              \
        uint8_t head[8];                                                                      \
        memcpy(head, &location, 4);                                                           \
        memcpy(head + 4, &count, 4);                                                          \
        recordUniformArray(context, opcode, head, 8, count, 4 * n, value);                    \
    }                                                                                         \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                      \
        return replayUniformArray<glsig::cmd, T, n>(context, glslot::cmd, payload);           \
    }
UNIFORM_ARRAY(glUniform1fv, GLfloat, 1, kDlUniform1fv, dlExecUniform1fv)
UNIFORM_ARRAY(glUniform2fv, GLfloat, 2, kDlUniform2fv, dlExecUniform2fv)
UNIFORM_ARRAY(glUniform3fv, GLfloat, 3, kDlUniform3fv, dlExecUniform3fv)
UNIFORM_ARRAY(glUniform4fv, GLfloat, 4, kDlUniform4fv, dlExecUniform4fv)
UNIFORM_ARRAY(glUniform1iv, GLint, 1, kDlUniform1iv, dlExecUniform1iv)
UNIFORM_ARRAY(glUniform2iv, GLint, 2, kDlUniform2iv, dlExecUniform2iv)
UNIFORM_ARRAY(glUniform3iv, GLint, 3, kDlUniform3iv, dlExecUniform3iv)
UNIFORM_ARRAY(glUniform4iv, GLint, 4, kDlUniform4iv, dlExecUniform4iv)
UNIFORM_ARRAY(glUniform1uivEXT, GLuint, 1, kDlUniform1uiv, dlExecUniform1uiv)
UNIFORM_ARRAY(glUniform2uivEXT, GLuint, 2, kDlUniform2uiv, dlExecUniform2uiv)
UNIFORM_ARRAY(glUniform3uivEXT, GLuint, 3, kDlUniform3uiv, dlExecUniform3uiv)
UNIFORM_ARRAY(glUniform4uivEXT, GLuint, 4, kDlUniform4uiv, dlExecUniform4uiv)

// The transpose flag as its low byte; it acts only when the list runs.
#define UNIFORM_MATRIX(shape, elements)                                                                               \
    void glUniformMatrix##shape##fv_save_body(GLContext* context, GLint location, GLsizei count, GLboolean transpose, \
                                              const GLfloat* value) {                                                 \
        EXEC_FIRST(glUniformMatrix##shape##fv, location, count, transpose, value);                                    \
        uint8_t head[12] = {};                                                                                        \
        memcpy(head, &location, 4);                                                                                   \
        memcpy(head + 4, &count, 4);                                                                                  \
        head[8] = uint8_t(transpose);                                                                                 \
        recordUniformArray(context, kDlUniformMatrix##shape##fv, head, 12, count, 4 * elements, value);               \
    }                                                                                                                 \
    const uint8_t* dlExecUniformMatrix##shape##fv(GLContext* context, const uint8_t* payload) {                       \
        return replayUniformMatrix<glsig::glUniformMatrix##shape##fv, elements>(                                      \
            context, glslot::glUniformMatrix##shape##fv, payload);                                                    \
    }
UNIFORM_MATRIX(2, 4)
UNIFORM_MATRIX(3, 9)
UNIFORM_MATRIX(4, 16)
UNIFORM_MATRIX(2x3, 6)
UNIFORM_MATRIX(2x4, 8)
UNIFORM_MATRIX(3x2, 6)
UNIFORM_MATRIX(3x4, 12)
UNIFORM_MATRIX(4x2, 8)
UNIFORM_MATRIX(4x3, 12)

// ---- Integer generic attributes: the four words of the float forms' opcode ------------
// Executed at once through the command's own entry; replayed through the
// float generic-attribute entry, which keeps the words' bits.

namespace {

void recordIntegerAttrib(GLContext* context, GLuint index, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    recordFields(context, kDlVertexAttrib4fv, index, x, y, z, w);
}

}  // namespace

#define ATTRIB_I(sfx, T)                                                                              \
    void glVertexAttribI1##sfx##EXT_save_body(GLContext* context, GLuint index, T x) {                \
        EXEC_FIRST(glVertexAttribI1##sfx##EXT, index, x);                                             \
        recordIntegerAttrib(context, index, uint32_t(x), 0, 0, 1);                                    \
    }                                                                                                 \
    void glVertexAttribI2##sfx##EXT_save_body(GLContext* context, GLuint index, T x, T y) {           \
        EXEC_FIRST(glVertexAttribI2##sfx##EXT, index, x, y);                                          \
        recordIntegerAttrib(context, index, uint32_t(x), uint32_t(y), 0, 1);                          \
    }                                                                                                 \
    void glVertexAttribI3##sfx##EXT_save_body(GLContext* context, GLuint index, T x, T y, T z) {      \
        EXEC_FIRST(glVertexAttribI3##sfx##EXT, index, x, y, z);                                       \
        recordIntegerAttrib(context, index, uint32_t(x), uint32_t(y), uint32_t(z), 1);                \
    }                                                                                                 \
    void glVertexAttribI4##sfx##EXT_save_body(GLContext* context, GLuint index, T x, T y, T z, T w) { \
        EXEC_FIRST(glVertexAttribI4##sfx##EXT, index, x, y, z, w);                                    \
        recordIntegerAttrib(context, index, uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(w));      \
    }
ATTRIB_I(i, GLint)
ATTRIB_I(ui, GLuint)

// The vector forms: n components, the rest 0, 0 and 1; narrow signed
// components sign-extended, unsigned ones zero-extended. A null array
// records nothing.
#define ATTRIB_IV(n, sfx, T)                                                                    \
    void glVertexAttribI##n##sfx##EXT_save_body(GLContext* context, GLuint index, const T* v) { \
        EXEC_FIRST(glVertexAttribI##n##sfx##EXT, index, v);                                     \
        if (!v) return;                                                                         \
        uint32_t w[4] = {0, 0, 0, 1};                                                           \
        for (int i = 0; i < n; ++i) w[i] = uint32_t(int64_t(v[i]));                             \
        recordIntegerAttrib(context, index, w[0], w[1], w[2], w[3]);                            \
    }
ATTRIB_IV(1, iv, GLint)
ATTRIB_IV(2, iv, GLint)
ATTRIB_IV(3, iv, GLint)
ATTRIB_IV(4, iv, GLint)
ATTRIB_IV(1, uiv, GLuint)
ATTRIB_IV(2, uiv, GLuint)
ATTRIB_IV(3, uiv, GLuint)
ATTRIB_IV(4, uiv, GLuint)
ATTRIB_IV(4, bv, GLbyte)
ATTRIB_IV(4, sv, GLshort)
ATTRIB_IV(4, ubv, GLubyte)
ATTRIB_IV(4, usv, GLushort)

// ---- The divisor and the packed attributes ----------------------------------------------

SAVE_FIELDS(glVertexAttribDivisorARB, kDlVertexAttribDivisor, (GLuint index, GLuint divisor), index, divisor)
REPLAY_FIELDS(dlExecVertexAttribDivisor, glVertexAttribDivisorARB, true, GLuint, GLuint)

// The index, the type, the normalized flag as its low byte, the packed word.
#define PACKED_GENERIC(n)                                                                                         \
    void glVertexAttribP##n##ui_save_body(GLContext* context, GLuint index, GLenum type, GLboolean normalized,    \
                                          GLuint value) {                                                         \
        EXEC_FIRST(glVertexAttribP##n##ui, index, type, normalized, value);                                       \
        recordFields(context, kDlVertexAttribP##n##ui, index, type, uint8_t(normalized), uint8_t(0), uint16_t(0), \
                     value);                                                                                      \
    }                                                                                                             \
    const uint8_t* dlExecVertexAttribP##n##ui(GLContext* context, const uint8_t* payload) {                       \
        const uint8_t* p = payload;                                                                               \
        const GLuint index = take<GLuint>(p);                                                                     \
        const GLenum type = take<GLenum>(p);                                                                      \
        const GLboolean normalized = p[0];                                                                        \
        p += 4;                                                                                                   \
        DLIST_EXECUTE(glVertexAttribP##n##ui, index, type, normalized, take<GLuint>(p));                          \
        return payload + 16;                                                                                      \
    }
PACKED_GENERIC(1)
PACKED_GENERIC(2)
PACKED_GENERIC(3)
PACKED_GENERIC(4)

// The type and the packed word; the texture-unit forms the unit first.
#define PACKED_PLAIN(cmd, handler)                                           \
    SAVE_FIELDS(cmd, kDl##handler, (GLenum type, GLuint value), type, value) \
    REPLAY_FIELDS(dlExec##handler, cmd, false, GLenum, GLuint)
#define PACKED_UNIT(n)                                                                                           \
    SAVE_FIELDS(glMultiTexCoordP##n##ui, kDlMultiTexCoordP##n##ui, (GLenum texture, GLenum type, GLuint coords), \
                texture, type, coords)                                                                           \
    REPLAY_FIELDS(dlExecMultiTexCoordP##n##ui, glMultiTexCoordP##n##ui, false, GLenum, GLenum, GLuint)
PACKED_PLAIN(glVertexP2ui, VertexP2ui)
PACKED_PLAIN(glVertexP3ui, VertexP3ui)
PACKED_PLAIN(glVertexP4ui, VertexP4ui)
PACKED_PLAIN(glTexCoordP1ui, TexCoordP1ui)
PACKED_PLAIN(glTexCoordP2ui, TexCoordP2ui)
PACKED_PLAIN(glTexCoordP3ui, TexCoordP3ui)
PACKED_PLAIN(glTexCoordP4ui, TexCoordP4ui)
PACKED_UNIT(1)
PACKED_UNIT(2)
PACKED_UNIT(3)
PACKED_UNIT(4)
PACKED_PLAIN(glNormalP3ui, NormalP3ui)
PACKED_PLAIN(glColorP3ui, ColorP3ui)
PACKED_PLAIN(glColorP4ui, ColorP4ui)
PACKED_PLAIN(glSecondaryColorP3ui, SecondaryColorP3ui)
