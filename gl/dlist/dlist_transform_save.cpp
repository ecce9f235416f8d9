// Evaluator grid and evaluation, pixel-transfer, texture-binding, matrix,
// viewport, enable, sample-coverage and point-parameter commands in display
// lists. Each save function executes its command first in
// GL_COMPILE_AND_EXECUTE mode, then records its arguments in their own
// widths (the double forms keep their doubles); arrays (matrices, pixel
// maps, texture priorities) are copied when the command is compiled. The
// handlers replay through the command's live entry, which reports bad
// arguments each time the list runs.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_param_counts.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/evaluators.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/pixel_buffer_memory.h"

using dlfields::executing;
using dlfields::recordFields;
using dlfields::recordParts;
using dlfields::refusedInsideBeginEnd;
using dlfields::replayFields;
using dlfields::take;

namespace {

// n values of T copied from the caller; a null array records nothing.
template <typename T>
void recordArray(GLContext* context, DlistOpcode opcode, const T* values, uint32_t n) {
    if (values) dlistRecord(context, opcode, values, uint32_t(sizeof(T)) * n);
}

// Replays a command that takes one array of N values of T; the values are
// copied out first, since a double may sit on a 4-byte boundary.
template <typename Signature, typename T, uint32_t N, bool ChecksBeginEnd>
const uint8_t* replayArray(GLContext* context, int slot, const uint8_t* payload) {
    if (ChecksBeginEnd && refusedInsideBeginEnd(context)) return nullptr;
    T values[N];
    memcpy(values, payload, sizeof values);
    dlistExecEntry<Signature>(context, slot)(values);
    return payload + sizeof values;
}

}  // namespace

// ---- Evaluator grids and evaluation ---------------------------------------------
// The evaluator handlers replay between glBegin and glEnd: glEvalCoord and
// glEvalPoint belong there, and the grid and mesh entries refuse on their own.

void glMapGrid1d_save_body(GLContext* context, GLint un, GLdouble u1, GLdouble u2) {
    EXEC_FIRST(glMapGrid1d, un, u1, u2);
    recordFields(context, kDlMapGrid1d, u1, u2, un, uint32_t(0));
}
const uint8_t* dlExecMapGrid1d(GLContext* context, const uint8_t* payload) {
    const uint8_t* p = payload;
    const GLdouble u1 = take<GLdouble>(p), u2 = take<GLdouble>(p);
    DLIST_EXECUTE(glMapGrid1d, take<GLint>(p), u1, u2);
    return payload + 24;
}
SAVE_FIELDS(glMapGrid1f, kDlMapGrid1f, (GLint un, GLfloat u1, GLfloat u2), un, u1, u2)
REPLAY_FIELDS(dlExecMapGrid1f, glMapGrid1f, false, GLint, GLfloat, GLfloat)

void glMapGrid2d_save_body(GLContext* context, GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
    EXEC_FIRST(glMapGrid2d, un, u1, u2, vn, v1, v2);
    recordFields(context, kDlMapGrid2d, u1, u2, v1, v2, un, vn);
}
const uint8_t* dlExecMapGrid2d(GLContext* context, const uint8_t* payload) {
    const uint8_t* p = payload;
    const GLdouble u1 = take<GLdouble>(p), u2 = take<GLdouble>(p);
    const GLdouble v1 = take<GLdouble>(p), v2 = take<GLdouble>(p);
    const GLint un = take<GLint>(p), vn = take<GLint>(p);
    DLIST_EXECUTE(glMapGrid2d, un, u1, u2, vn, v1, v2);
    return payload + 40;
}
SAVE_FIELDS(glMapGrid2f, kDlMapGrid2f, (GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2), un, u1, u2,
            vn, v1, v2)
REPLAY_FIELDS(dlExecMapGrid2f, glMapGrid2f, false, GLint, GLfloat, GLfloat, GLint, GLfloat, GLfloat)

// The coordinates keep their precision: the double forms record doubles.
#define EVAL_COORD(n, sfx, T, opcode)                                                                           \
    void glEvalCoord##n##sfx##v_save_body(GLContext* context, const T* u) {                                     \
        EXEC_FIRST(glEvalCoord##n##sfx##v, u);                                                                  \
        recordArray(context, opcode, u, n);                                                                     \
    }                                                                                                           \
    const uint8_t* dlExecEvalCoord##n##sfx##v(GLContext* context, const uint8_t* payload) {                     \
        return replayArray<glsig::glEvalCoord##n##sfx##v, T, n, false>(context, glslot::glEvalCoord##n##sfx##v, \
                                                                       payload);                                \
    }
EVAL_COORD(1, d, GLdouble, kDlEvalCoord1dv)
EVAL_COORD(1, f, GLfloat, kDlEvalCoord1fv)
EVAL_COORD(2, d, GLdouble, kDlEvalCoord2dv)
EVAL_COORD(2, f, GLfloat, kDlEvalCoord2fv)

void glEvalCoord1d_save_body(GLContext* context, GLdouble u) {
    EXEC_FIRST(glEvalCoord1d, u);
    recordFields(context, kDlEvalCoord1dv, u);
}
void glEvalCoord1f_save_body(GLContext* context, GLfloat u) {
    EXEC_FIRST(glEvalCoord1f, u);
    recordFields(context, kDlEvalCoord1fv, u);
}
void glEvalCoord2d_save_body(GLContext* context, GLdouble u, GLdouble v) {
    EXEC_FIRST(glEvalCoord2d, u, v);
    recordFields(context, kDlEvalCoord2dv, u, v);
}
void glEvalCoord2f_save_body(GLContext* context, GLfloat u, GLfloat v) {
    EXEC_FIRST(glEvalCoord2f, u, v);
    recordFields(context, kDlEvalCoord2fv, u, v);
}

SAVE_FIELDS(glEvalMesh1, kDlEvalMesh1, (GLenum mode, GLint i1, GLint i2), mode, i1, i2)
REPLAY_FIELDS(dlExecEvalMesh1, glEvalMesh1, false, GLenum, GLint, GLint)
SAVE_FIELDS(glEvalPoint1, kDlEvalPoint1, (GLint i), i)
REPLAY_FIELDS(dlExecEvalPoint1, glEvalPoint1, false, GLint)
SAVE_FIELDS(glEvalMesh2, kDlEvalMesh2, (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2), mode, i1, i2, j1, j2)
REPLAY_FIELDS(dlExecEvalMesh2, glEvalMesh2, false, GLenum, GLint, GLint, GLint, GLint)
SAVE_FIELDS(glEvalPoint2, kDlEvalPoint2, (GLint i, GLint j), i, j)
REPLAY_FIELDS(dlExecEvalPoint2, glEvalPoint2, false, GLint, GLint)

// ---- Evaluator maps: the control points packed as floats ------------------------------
// The double forms are converted once; both replay through the float entry
// with strides that describe the packed points.

namespace {

float asFloat(GLfloat v) { return v; }
float asFloat(GLdouble v) { return float(v); }

template <typename T>
void recordMap1(GLContext* context, DlistOpcode opcode, GLenum target, T u1, T u2, GLint stride, GLint order,
                const T* points) {
    const int32_t k = evalMapTargetComponents(target);
    if (k < 0) return dlistSaveErrorInvalidEnum(context);
    if (order > int32_t(context->limits.limit141) || stride < k || order <= 0 || u1 == u2)
        return dlistSaveErrorInvalidValue(context);
    // No points, nothing to keep.
    if (!points) return;
    const uint32_t values = uint32_t(k) * uint32_t(order);
    DlistNode* node = dlist_alloc_node(context, 16 + 4 * uint64_t(values));
    if (!node) return;
    node->opcode = opcode;
    uint8_t* payload = dlistNodePayload(node);
    const float head[2] = {asFloat(u1), asFloat(u2)};
    memcpy(payload, &target, 4);
    memcpy(payload + 4, head, 8);
    memcpy(payload + 12, &order, 4);
    float* out = reinterpret_cast<float*>(payload + 16);
    for (int32_t i = 0; i < order; ++i)
        for (int32_t c = 0; c < k; ++c) *out++ = asFloat(points[size_t(i) * size_t(stride) + size_t(c)]);
    dlist_append_node(context, node);
}

template <typename T>
void recordMap2(GLContext* context, DlistOpcode opcode, GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1,
                T v2, GLint vstride, GLint vorder, const T* points) {
    const int32_t k = evalMapTargetComponents(target);
    if (k < 0) return dlistSaveErrorInvalidEnum(context);
    const int32_t most = int32_t(context->limits.limit141);
    if (vorder > most || vstride < k || vorder <= 0 || u1 == u2 || ustride < k || uorder > most || uorder <= 0 ||
        v1 == v2)
        return dlistSaveErrorInvalidValue(context);
    if (!points) return;
    const uint32_t values = uint32_t(k) * uint32_t(uorder) * uint32_t(vorder);
    DlistNode* node = dlist_alloc_node(context, 28 + 4 * uint64_t(values));
    if (!node) return;
    node->opcode = opcode;
    uint8_t* payload = dlistNodePayload(node);
    const float u[2] = {asFloat(u1), asFloat(u2)}, v[2] = {asFloat(v1), asFloat(v2)};
    memcpy(payload, &target, 4);
    memcpy(payload + 4, u, 8);
    memcpy(payload + 12, &uorder, 4);
    memcpy(payload + 16, v, 8);
    memcpy(payload + 24, &vorder, 4);
    float* out = reinterpret_cast<float*>(payload + 28);
    for (int32_t i = 0; i < uorder; ++i)
        for (int32_t j = 0; j < vorder; ++j)
            for (int32_t c = 0; c < k; ++c)
                *out++ = asFloat(points[size_t(i) * size_t(ustride) + size_t(j) * size_t(vstride) + size_t(c)]);
    dlist_append_node(context, node);
}

}  // namespace

void glMap1f_save_body(GLContext* context, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                       const GLfloat* points) {
    EXEC_FIRST(glMap1f, target, u1, u2, stride, order, points);
    recordMap1(context, kDlMap1f, target, u1, u2, stride, order, points);
}
void glMap1d_save_body(GLContext* context, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                       const GLdouble* points) {
    EXEC_FIRST(glMap1d, target, u1, u2, stride, order, points);
    recordMap1(context, kDlMap1d, target, u1, u2, stride, order, points);
}
void glMap2f_save_body(GLContext* context, GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder,
                       GLfloat v1, GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points) {
    EXEC_FIRST(glMap2f, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
    recordMap2(context, kDlMap2f, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void glMap2d_save_body(GLContext* context, GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder,
                       GLdouble v1, GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points) {
    EXEC_FIRST(glMap2d, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
    recordMap2(context, kDlMap2d, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

const uint8_t* dlExecMap1f(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const uint8_t* p = payload;
    const GLenum target = take<GLenum>(p);
    const GLfloat u1 = take<GLfloat>(p), u2 = take<GLfloat>(p);
    const GLint order = take<GLint>(p);
    const int32_t k = evalMapTargetComponents(target);
    DLIST_EXECUTE(glMap1f, target, u1, u2, k, order, reinterpret_cast<const GLfloat*>(p));
    return p + 4 * size_t(k) * size_t(order);
}
const uint8_t* dlExecMap1fOp79(GLContext* context, const uint8_t* payload) { return dlExecMap1f(context, payload); }
const uint8_t* dlExecMap2f(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const uint8_t* p = payload;
    const GLenum target = take<GLenum>(p);
    const GLfloat u1 = take<GLfloat>(p), u2 = take<GLfloat>(p);
    const GLint uorder = take<GLint>(p);
    const GLfloat v1 = take<GLfloat>(p), v2 = take<GLfloat>(p);
    const GLint vorder = take<GLint>(p);
    const int32_t k = evalMapTargetComponents(target);
    DLIST_EXECUTE(glMap2f, target, u1, u2, k * vorder, uorder, v1, v2, k, vorder, reinterpret_cast<const GLfloat*>(p));
    return p + 4 * size_t(k) * size_t(uorder) * size_t(vorder);
}
const uint8_t* dlExecMap2fOp81(GLContext* context, const uint8_t* payload) { return dlExecMap2f(context, payload); }

// ---- Pixel transfer ---------------------------------------------------------------

SAVE_FIELDS(glPixelZoom, kDlPixelZoom, (GLfloat xfactor, GLfloat yfactor), xfactor, yfactor)
REPLAY_FIELDS(dlExecPixelZoom, glPixelZoom, true, GLfloat, GLfloat)
SAVE_FIELDS(glPixelTransferf, kDlPixelTransferf, (GLenum pname, GLfloat param), pname, param)
REPLAY_FIELDS(dlExecPixelTransferf, glPixelTransferf, true, GLenum, GLfloat)
SAVE_FIELDS(glPixelTransferi, kDlPixelTransferi, (GLenum pname, GLint param), pname, param)
REPLAY_FIELDS(dlExecPixelTransferi, glPixelTransferi, true, GLenum, GLint)

namespace {

// Bytes of the value area of a pixel map: whole 4-byte words.
template <typename T>
uint64_t pixelMapArea(int32_t mapsize) {
    return (uint64_t(sizeof(T)) * uint64_t(mapsize) + 3) / 4 * 4;
}

// The map and its size, then the values copied from the caller: client
// memory, or an offset into the pixel-unpack buffer bound now. A size whose
// payload would not fit, or values outside the bound buffer, are refused as
// the command itself refuses them; a null client array records nothing.
template <typename T>
void recordPixelMap(GLContext* context, DlistOpcode opcode, GLenum map, GLsizei mapsize, const T* values) {
    if (mapsize < 0) return dlistSaveErrorInvalidValue(context);
    const uint64_t area = pixelMapArea<T>(mapsize);
    if (8 + area > dlfields::kMostPayloadBytes) return dlistSaveErrorInvalidValue(context);
    const uint32_t bytes = uint32_t(sizeof(T)) * uint32_t(mapsize);
    PixelBufferMemory memory(context, values, kBufferPixelUnpack);
    if (memory.bufferNamed() && (!memory.bufferBound() || !memory.holds(bytes)))
        return dlistSaveErrorInvalidOperation(context);
    const uint8_t* source = bytes ? memory.start() : nullptr;
    if (bytes && !source) {
        if (memory.bufferBound()) dlistSaveErrorInvalidOperation(context);
        return;
    }
    recordParts(context, opcode, {{&map, 4}, {&mapsize, 4}, {source, bytes}});
}

// The values are handed over in place: client memory inside the list, which
// the entry reads as such while the list executes.
template <typename Signature, typename T>
const uint8_t* replayPixelMap(GLContext* context, int slot, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    GLenum map;
    GLsizei mapsize;
    memcpy(&map, payload, 4);
    memcpy(&mapsize, payload + 4, 4);
    dlistExecEntry<Signature>(context, slot)(map, mapsize, reinterpret_cast<const T*>(payload + 8));
    return payload + 8 + pixelMapArea<T>(mapsize);
}

}  // namespace

#define PIXEL_MAP(sfx, T, opcode)                                                                    \
    void glPixelMap##sfx##_save_body(GLContext* context, GLenum map, GLsizei mapsize, const T* v) {  \
        EXEC_FIRST(glPixelMap##sfx, map, mapsize, v);                                                \
        recordPixelMap(context, opcode, map, mapsize, v);                                            \
    }                                                                                                \
    const uint8_t* dlExecPixelMap##sfx(GLContext* context, const uint8_t* payload) {                 \
        return replayPixelMap<glsig::glPixelMap##sfx, T>(context, glslot::glPixelMap##sfx, payload); \
    }
PIXEL_MAP(fv, GLfloat, kDlPixelMapfv)
PIXEL_MAP(uiv, GLuint, kDlPixelMapuiv)
PIXEL_MAP(usv, GLushort, kDlPixelMapusv)

SAVE_FIELDS(glReadBuffer, kDlReadBuffer, (GLenum mode), mode)
REPLAY_FIELDS(dlExecReadBuffer, glReadBuffer, true, GLenum)
SAVE_FIELDS(glCopyPixels, kDlCopyPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type), x, y, width,
            height, type)
REPLAY_FIELDS(dlExecCopyPixels, glCopyPixels, true, GLint, GLint, GLsizei, GLsizei, GLenum)

// ---- Texture binding ------------------------------------------------------------

SAVE_FIELDS(glBindTexture, kDlBindTexture, (GLenum target, GLuint texture), target, texture)
REPLAY_FIELDS(dlExecBindTexture, glBindTexture, true, GLenum, GLuint)
SAVE_FIELDS(glActiveTexture, kDlActiveTexture, (GLenum texture), texture)
REPLAY_FIELDS(dlExecActiveTexture, glActiveTexture, true, GLenum)

// The names, then the priorities. A count whose payload would not fit is
// refused as a negative one; null arrays record nothing.
void glPrioritizeTextures_save_body(GLContext* context, GLsizei n, const GLuint* textures, const GLclampf* priorities) {
    EXEC_FIRST(glPrioritizeTextures, n, textures, priorities);
    if (n > 0 && (!textures || !priorities)) return;
    const int64_t bytes = 4 * int64_t(n);
    recordParts(context, kDlPrioritizeTextures, {{&n, 4}, {textures, bytes}, {priorities, bytes}});
}
const uint8_t* dlExecPrioritizeTextures(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    GLsizei n;
    memcpy(&n, payload, 4);
    const uint8_t* names = payload + 4;
    const uint8_t* priorities = names + 4 * size_t(n);
    DLIST_EXECUTE(glPrioritizeTextures, n, reinterpret_cast<const GLuint*>(names),
                  reinterpret_cast<const GLclampf*>(priorities));
    return priorities + 4 * size_t(n);
}

// ---- Matrices, viewport and depth range --------------------------------------------

SAVE_FIELDS(glDepthRange, kDlDepthRange, (GLdouble nearValue, GLdouble farValue), nearValue, farValue)
REPLAY_FIELDS(dlExecDepthRange, glDepthRange, true, GLdouble, GLdouble)
SAVE_FIELDS(glFrustum, kDlFrustum,
            (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar), left, right,
            bottom, top, zNear, zFar)
REPLAY_FIELDS(dlExecFrustum, glFrustum, true, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)
SAVE_FIELDS(glOrtho, kDlOrtho,
            (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar), left, right,
            bottom, top, zNear, zFar)
REPLAY_FIELDS(dlExecOrtho, glOrtho, true, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)
SAVE_NO_ARGS(glLoadIdentity, kDlLoadIdentity, dlExecLoadIdentity)
SAVE_NO_ARGS(glPopMatrix, kDlPopMatrix, dlExecPopMatrix)
SAVE_NO_ARGS(glPushMatrix, kDlPushMatrix, dlExecPushMatrix)
SAVE_FIELDS(glMatrixMode, kDlMatrixMode, (GLenum mode), mode)
REPLAY_FIELDS(dlExecMatrixMode, glMatrixMode, true, GLenum)
SAVE_FIELDS(glRotated, kDlRotated, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z), angle, x, y, z)
REPLAY_FIELDS(dlExecRotated, glRotated, true, GLdouble, GLdouble, GLdouble, GLdouble)
SAVE_FIELDS(glRotatef, kDlRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), angle, x, y, z)
REPLAY_FIELDS(dlExecRotatef, glRotatef, true, GLfloat, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glScaled, kDlScaled, (GLdouble x, GLdouble y, GLdouble z), x, y, z)
REPLAY_FIELDS(dlExecScaled, glScaled, true, GLdouble, GLdouble, GLdouble)
SAVE_FIELDS(glScalef, kDlScalef, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
REPLAY_FIELDS(dlExecScalef, glScalef, true, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glTranslated, kDlTranslated, (GLdouble x, GLdouble y, GLdouble z), x, y, z)
REPLAY_FIELDS(dlExecTranslated, glTranslated, true, GLdouble, GLdouble, GLdouble)
SAVE_FIELDS(glTranslatef, kDlTranslatef, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
REPLAY_FIELDS(dlExecTranslatef, glTranslatef, true, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glViewport, kDlViewport, (GLint x, GLint y, GLsizei width, GLsizei height), x, y, width, height)
REPLAY_FIELDS(dlExecViewport, glViewport, true, GLint, GLint, GLsizei, GLsizei)

// The sixteen values in the caller's order; the transpose forms leave the
// transposition to their entry at every execution.
#define MATRIX_SAVE(name, T, opcode)                                                          \
    void gl##name##_save_body(GLContext* context, const T* m) {                               \
        EXEC_FIRST(gl##name, m);                                                              \
        recordArray(context, opcode, m, 16);                                                  \
    }                                                                                         \
    const uint8_t* dlExec##name(GLContext* context, const uint8_t* payload) {                 \
        return replayArray<glsig::gl##name, T, 16, true>(context, glslot::gl##name, payload); \
    }
MATRIX_SAVE(LoadMatrixf, GLfloat, kDlLoadMatrixf)
MATRIX_SAVE(LoadMatrixd, GLdouble, kDlLoadMatrixd)
MATRIX_SAVE(MultMatrixf, GLfloat, kDlMultMatrixf)
MATRIX_SAVE(MultMatrixd, GLdouble, kDlMultMatrixd)
MATRIX_SAVE(LoadTransposeMatrixf, GLfloat, kDlLoadTransposeMatrixf)
MATRIX_SAVE(LoadTransposeMatrixd, GLdouble, kDlLoadTransposeMatrixd)
MATRIX_SAVE(MultTransposeMatrixf, GLfloat, kDlMultTransposeMatrixf)
MATRIX_SAVE(MultTransposeMatrixd, GLdouble, kDlMultTransposeMatrixd)

// ---- Enables, sample coverage and point parameters ------------------------------------

// Enables replay between glBegin and glEnd: their entries decide.
SAVE_FIELDS(glDisable, kDlDisable, (GLenum cap), cap)
REPLAY_FIELDS(dlExecDisable, glDisable, false, GLenum)
SAVE_FIELDS(glEnable, kDlEnable, (GLenum cap), cap)
REPLAY_FIELDS(dlExecEnable, glEnable, false, GLenum)

void glSampleCoverage_save_body(GLContext* context, GLfloat value, GLboolean invert) {
    EXEC_FIRST(glSampleCoverage, value, invert);
    recordFields(context, kDlSampleCoverage, value, invert, uint8_t(0), uint16_t(0));
}
const uint8_t* dlExecSampleCoverage(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const uint8_t* p = payload;
    const GLfloat value = take<GLfloat>(p);
    DLIST_EXECUTE(glSampleCoverage, value, *p);
    return payload + 8;
}

namespace {

// The name, the byte count of its values, then the values; a name without
// a count is recorded as GL_INVALID_ENUM. A null array records nothing.
template <typename T>
void recordPointParameter(GLContext* context, DlistOpcode opcode, GLenum pname, const T* params) {
    const int32_t count = pointParameterParamCount(pname);
    if (count < 0) return dlistSaveErrorInvalidEnum(context);
    if (!params) return;
    const int32_t bytes = 4 * count;
    recordParts(context, opcode, {{&pname, 4}, {&bytes, 4}, {params, bytes}});
}

// The stored count is bounded by the name's own: a payload never reads past
// what its name takes.
template <typename Signature, typename T>
const uint8_t* replayPointParameter(GLContext* context, int slot, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    GLenum pname;
    uint32_t bytes;
    memcpy(&pname, payload, 4);
    memcpy(&bytes, payload + 4, 4);
    T values[4] = {};
    memcpy(values, payload + 8, bytes < sizeof values ? bytes : sizeof values);
    dlistExecEntry<Signature>(context, slot)(pname, values);
    return payload + 8 + bytes;
}

}  // namespace

#define POINT_PARAMETER(sfx, T, opcode)                                                                            \
    void glPointParameter##sfx##v_save_body(GLContext* context, GLenum pname, const T* params) {                   \
        EXEC_FIRST(glPointParameter##sfx##v, pname, params);                                                       \
        recordPointParameter(context, opcode, pname, params);                                                      \
    }                                                                                                              \
    void glPointParameter##sfx##_save_body(GLContext* context, GLenum pname, T param) {                            \
        if (pointParameterParamCount(pname) != 1) return dlistSaveErrorInvalidEnum(context);                       \
        glPointParameter##sfx##v_save_body(context, pname, &param);                                                \
    }                                                                                                              \
    const uint8_t* dlExecPointParameter##sfx##v(GLContext* context, const uint8_t* payload) {                      \
        return replayPointParameter<glsig::glPointParameter##sfx##v, T>(context, glslot::glPointParameter##sfx##v, \
                                                                        payload);                                  \
    }
POINT_PARAMETER(f, GLfloat, kDlPointParameterfv)
POINT_PARAMETER(i, GLint, kDlPointParameteriv)
