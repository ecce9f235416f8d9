// The fixed-function attribute stores of the immediate mode. Every form
// converts its arguments first (the normalising products round as the
// chip's own conversions do: single precision, the 32-bit forms through
// double) and then runs the one store of its attribute:
//
//  - the attribute is in the vertex layout: the value goes into the slot of
//    the vertex being assembled (the write pointer moves on to it with the
//    first value for this vertex; a second value overwrites);
//  - it is read by the vertex pipeline but not laid out: it joins the
//    layout, at the end of the vertex being built when no vertex of the
//    primitive is complete (drawing the batch's earlier primitives first
//    when there are some), else by re-laying the primitive's vertices;
//  - otherwise, and outside glBegin/glEnd, it becomes the current value; a
//    colour also drives the colour material.
#include "gl/immediate/imm_attrib_stores.h"

#include <cstring>

#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/fixedfunc/lighting_state.h"
#include "gl/immediate/generic_attrib_setters.h"
#include "gl/context/fixed_point.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/immediate/normalising_factors.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

using immnorm::bitsAs;
using immnorm::kSignedByteFactor;
using immnorm::kSignedIntFactor;
using immnorm::kSignedShortFactor;
using immnorm::kUnsignedIntFactor;
using immnorm::kUnsignedShortFactor;

float fromSigned(GLbyte c) {
    const float v = float(c) * kSignedByteFactor;
    return v <= -1.0f ? -1.0f : v;
}
float fromSigned(GLshort c) {
    const float v = float(c) * kSignedShortFactor;
    return v <= -1.0f ? -1.0f : v;
}
float fromSigned(GLint c) {
    const double v = double(float(c)) * kSignedIntFactor;
    return v <= -1.0 ? -1.0f : float(v);
}
float fromUnsigned(GLubyte c) { return conversionTables().ubyteToFloat[c]; }
float fromUnsigned(GLushort c) { return float(c) * kUnsignedShortFactor; }
float fromUnsigned(GLuint c) { return float(double(float(c)) * kUnsignedIntFactor); }
float fromSigned(GLfloat c) { return c; }
float fromSigned(GLdouble c) { return float(c); }

constexpr uint32_t kKindColor = 4;
constexpr uint32_t kKindNormal = 6;
constexpr uint32_t kKindTexCoord0 = 23;
constexpr uint32_t kKindEdgeFlag = 31;
constexpr uint32_t kKindSecondaryColor = 32;
constexpr uint32_t kKindFogCoord = 33;

uint16_t currentMarkOf(uint32_t kind) {
    switch (kind) {
    case kKindColor: return CURRENT_COLOR;
    case kKindNormal: return CURRENT_NORMAL;
    case kKindFogCoord: return CURRENT_FOG_COORD;
    default:
        return kind >= kKindTexCoord0 && kind < kKindTexCoord0 + 8 ? uint16_t(CURRENT_TEX_COORD0 << (kind - 23))
                                                                   : uint16_t(0);
    }
}

// Outside glBegin/glEnd (and for an attribute the vertex pipeline does not
// read) the value becomes current. Vertices a display list holds back are
// drawn first; a glBegin/glEnd batch held back is drawn first only when the
// value changes, since its vertices lacking the attribute take the current
// value.
void storeCurrent(GLContext* context, uint32_t kind, const uint32_t* words) {
    if (context->beginEnd == kBeginEndListVerticesPending) {
        flushPendingVertices(context);
    } else if (context->beginEnd == kBeginEndVcachePending && context->state.current.attribs) {
        const uint32_t slot = immKindInfo(kind).slot;
        const float* held = &context->state.current.attribs[slot].x;
        const uint32_t components = immKindInfo(kind).components;
        for (uint32_t i = 0; i < components; ++i) {
            if (held[i] != bitsAs<float>(words[i])) {
                vcacheFlushVertices(context);
                break;
            }
        }
    }
    setCurrentAttrib(context, words, kind);
    if (kind == kKindColor) immFollowColorMaterial(context);
}

// The layout store of a colour, normal, secondary colour, texture unit or
// fog coordinate.
void store(GLContext* context, uint32_t kind, const float* value) {
    uint32_t words[4];
    memcpy(words, value, sizeof words);
    if (kind == kKindColor) context->pendingStateFlags &= uint16_t(~kPendingColor);
    if (kind == kKindNormal) context->pendingStateFlags &= uint16_t(~kPendingNormal);
    switch (immStoreVertexAttrib(context, kind, words, true)) {
    case ImmStore::IntoVertex:
    case ImmStore::Dropped: return;
    case ImmStore::Appended: break;
    case ImmStore::Current: storeCurrent(context, kind, words); return;
    }
    // The secondary colour has no mark of its own.
    if (const uint16_t mark = currentMarkOf(kind))
        stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, mark);
}

void color(GLContext* context, float r, float g, float b, float a) {
    const float v[4] = {r, g, b, a};
    store(context, kKindColor, v);
}
void secondary(GLContext* context, float r, float g, float b) {
    const float v[4] = {r, g, b, 1.0f};
    store(context, kKindSecondaryColor, v);
}
void normal(GLContext* context, float x, float y, float z) {
    const float v[4] = {x, y, z, 1.0f};
    store(context, kKindNormal, v);
}
void texCoord(GLContext* context, float s, float t, float r, float q) {
    const float v[4] = {s, t, r, q};
    storeImmAttrib(context, 0, v);
}
void fogCoord(GLContext* context, float f) {
    const float v[4] = {f, 0.0f, 0.0f, 1.0f};
    store(context, kKindFogCoord, v);
}

template <typename T>
void color3(GLContext* c, const T* v, float (*conv)(T)) {
    color(c, conv(v[0]), conv(v[1]), conv(v[2]), 1.0f);
}
template <typename T>
void color4(GLContext* c, const T* v, float (*conv)(T)) {
    color(c, conv(v[0]), conv(v[1]), conv(v[2]), conv(v[3]));
}
template <typename T>
void secondary3(GLContext* c, const T* v, float (*conv)(T)) {
    secondary(c, conv(v[0]), conv(v[1]), conv(v[2]));
}
template <typename T>
void normal3(GLContext* c, const T* v) {
    normal(c, fromSigned(v[0]), fromSigned(v[1]), fromSigned(v[2]));
}

}  // namespace

void immFollowColorMaterial(GLContext* context) {
    if (!context->state.enables.colorMaterialEnable || !context->state.current.attribs) return;
    const LightingState& lighting = context->state.lighting;
    materialSetParam(context, lighting.colorMaterialFace, lighting.colorMaterialMode,
                     &context->state.current.attribs[kCurrentAttribColor].x);
}

ImmStore immStoreVertexAttrib(GLContext* context, uint32_t kind, const uint32_t* words, bool checkInput) {
    ImmediateState& s = context->imm;
    const uint64_t bit = 1ull << kind;
    const ImmKindInfo info = immKindInfo(kind);
    if (s.primitiveKinds & bit) {
        // Laid out: the first value for this vertex moves the write pointer
        // on to the vertex's slot.
        if (!(s.vertexKinds & bit)) s.layout[info.slot].last += s.vertexStride;
        immWriteAttribSlot(context, words, kind);
        return ImmStore::IntoVertex;
    }
    if (context->beginEnd != kBeginEndInside || !s.layout || !s.vertexBase) return ImmStore::Current;
    if (checkInput && !(context->programInputMask >> info.slot & 1)) return ImmStore::Current;
    AttribSlot* layout = s.layout;
    if (s.primitiveStart == layout[0].count) {
        // No vertex of this primitive is complete: the attribute is appended
        // to the vertex being built, after the batch's earlier primitives
        // are drawn with their own layout.
        if (s.primitiveStart) immFlushForLayoutChange(context);
        if (s.vertexWrite + info.components > s.primitiveDataStart + kImmMaxVertexWords) return ImmStore::Dropped;
        AttribSlot& r = layout[info.slot];
        r.offset = uint32_t(s.vertexWrite - s.primitiveDataStart);
        r.first = r.last = s.vertexWrite;
        r.components = info.components;
        s.primitiveKinds |= bit;
        s.batchKinds = s.primitiveKinds;
        s.vertexWrite += info.components;
        immWriteAttribSlot(context, words, kind);
        s.layoutSignature = s.layoutSignature * 64 + kind;
        return ImmStore::Appended;
    }
    if (!s.primitiveKinds) return ImmStore::Dropped;
    immAddAttribute(context, kind);
    if (!(s.primitiveKinds & bit)) return ImmStore::Dropped;
    layout[info.slot].last += s.vertexStride;
    immWriteAttribSlot(context, words, kind);
    return ImmStore::Appended;
}

void storeImmAttrib(GLContext* context, uint32_t unit, const float* value) {
    if (unit >= uint32_t(kTexCoordUnits)) return;
    store(context, kKindTexCoord0 + unit, value);
}

void immSetColorSigned(GLContext* context, const float* value) { store(context, kKindColor, value); }

void implColor3b(GLContext* c, GLbyte r, GLbyte g, GLbyte b) {
    const float v[4] = {fromSigned(r), fromSigned(g), fromSigned(b), 1.0f};
    immSetColorSigned(c, v);
}
void implColor3bv(GLContext* c, const GLbyte* v) { color3<GLbyte>(c, v, fromSigned); }
void implColor3d(GLContext* c, GLdouble r, GLdouble g, GLdouble b) { color(c, float(r), float(g), float(b), 1.0f); }
void implColor3dv(GLContext* c, const GLdouble* v) { color3<GLdouble>(c, v, fromSigned); }
void implColor3f(GLContext* c, GLfloat r, GLfloat g, GLfloat b) { color(c, r, g, b, 1.0f); }
void implColor3fv(GLContext* c, const GLfloat* v) { color3<GLfloat>(c, v, fromSigned); }
void implColor3i(GLContext* c, GLint r, GLint g, GLint b) {
    color(c, fromSigned(r), fromSigned(g), fromSigned(b), 1.0f);
}
void implColor3iv(GLContext* c, const GLint* v) { color3<GLint>(c, v, fromSigned); }
void implColor3s(GLContext* c, GLshort r, GLshort g, GLshort b) {
    color(c, fromSigned(r), fromSigned(g), fromSigned(b), 1.0f);
}
void implColor3sv(GLContext* c, const GLshort* v) { color3<GLshort>(c, v, fromSigned); }
void implColor3ub(GLContext* c, GLubyte r, GLubyte g, GLubyte b) {
    color(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b), 1.0f);
}
void implColor3ubv(GLContext* c, const GLubyte* v) { color3<GLubyte>(c, v, fromUnsigned); }
void implColor3ui(GLContext* c, GLuint r, GLuint g, GLuint b) {
    color(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b), 1.0f);
}
void implColor3uiv(GLContext* c, const GLuint* v) { color3<GLuint>(c, v, fromUnsigned); }
void implColor3us(GLContext* c, GLushort r, GLushort g, GLushort b) {
    color(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b), 1.0f);
}
void implColor3usv(GLContext* c, const GLushort* v) { color3<GLushort>(c, v, fromUnsigned); }
void implColor4b(GLContext* c, GLbyte r, GLbyte g, GLbyte b, GLbyte a) {
    color(c, fromSigned(r), fromSigned(g), fromSigned(b), fromSigned(a));
}
void implColor4bv(GLContext* c, const GLbyte* v) { color4<GLbyte>(c, v, fromSigned); }
void implColor4d(GLContext* c, GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
    color(c, float(r), float(g), float(b), float(a));
}
void implColor4dv(GLContext* c, const GLdouble* v) { color4<GLdouble>(c, v, fromSigned); }
void implColor4f(GLContext* c, GLfloat r, GLfloat g, GLfloat b, GLfloat a) { color(c, r, g, b, a); }
void implColor4fv(GLContext* c, const GLfloat* v) { color4<GLfloat>(c, v, fromSigned); }
void implColor4i(GLContext* c, GLint r, GLint g, GLint b, GLint a) {
    color(c, fromSigned(r), fromSigned(g), fromSigned(b), fromSigned(a));
}
void implColor4iv(GLContext* c, const GLint* v) { color4<GLint>(c, v, fromSigned); }
void implColor4s(GLContext* c, GLshort r, GLshort g, GLshort b, GLshort a) {
    color(c, fromSigned(r), fromSigned(g), fromSigned(b), fromSigned(a));
}
void implColor4sv(GLContext* c, const GLshort* v) { color4<GLshort>(c, v, fromSigned); }
void implColor4ub(GLContext* c, GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    color(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b), fromUnsigned(a));
}
void implColor4ubv(GLContext* c, const GLubyte* v) { color4<GLubyte>(c, v, fromUnsigned); }
void implColor4ui(GLContext* c, GLuint r, GLuint g, GLuint b, GLuint a) {
    color(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b), fromUnsigned(a));
}
void implColor4uiv(GLContext* c, const GLuint* v) { color4<GLuint>(c, v, fromUnsigned); }
void implColor4us(GLContext* c, GLushort r, GLushort g, GLushort b, GLushort a) {
    color(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b), fromUnsigned(a));
}
void implColor4usv(GLContext* c, const GLushort* v) { color4<GLushort>(c, v, fromUnsigned); }

void implSecondaryColor3b(GLContext* c, GLbyte r, GLbyte g, GLbyte b) {
    secondary(c, fromSigned(r), fromSigned(g), fromSigned(b));
}
void implSecondaryColor3bv(GLContext* c, const GLbyte* v) { secondary3<GLbyte>(c, v, fromSigned); }
void implSecondaryColor3d(GLContext* c, GLdouble r, GLdouble g, GLdouble b) {
    secondary(c, float(r), float(g), float(b));
}
void implSecondaryColor3dv(GLContext* c, const GLdouble* v) { secondary3<GLdouble>(c, v, fromSigned); }
void implSecondaryColor3f(GLContext* c, GLfloat r, GLfloat g, GLfloat b) { secondary(c, r, g, b); }
void implSecondaryColor3fv(GLContext* c, const GLfloat* v) { secondary3<GLfloat>(c, v, fromSigned); }
void implSecondaryColor3i(GLContext* c, GLint r, GLint g, GLint b) {
    secondary(c, fromSigned(r), fromSigned(g), fromSigned(b));
}
void implSecondaryColor3iv(GLContext* c, const GLint* v) { secondary3<GLint>(c, v, fromSigned); }
void implSecondaryColor3s(GLContext* c, GLshort r, GLshort g, GLshort b) {
    secondary(c, fromSigned(r), fromSigned(g), fromSigned(b));
}
void implSecondaryColor3sv(GLContext* c, const GLshort* v) { secondary3<GLshort>(c, v, fromSigned); }
void implSecondaryColor3ub(GLContext* c, GLubyte r, GLubyte g, GLubyte b) {
    secondary(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b));
}
void implSecondaryColor3ubv(GLContext* c, const GLubyte* v) { secondary3<GLubyte>(c, v, fromUnsigned); }
void implSecondaryColor3ui(GLContext* c, GLuint r, GLuint g, GLuint b) {
    secondary(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b));
}
void implSecondaryColor3uiv(GLContext* c, const GLuint* v) { secondary3<GLuint>(c, v, fromUnsigned); }
void implSecondaryColor3us(GLContext* c, GLushort r, GLushort g, GLushort b) {
    secondary(c, fromUnsigned(r), fromUnsigned(g), fromUnsigned(b));
}
void implSecondaryColor3usv(GLContext* c, const GLushort* v) { secondary3<GLushort>(c, v, fromUnsigned); }

void implNormal3b(GLContext* c, GLbyte x, GLbyte y, GLbyte z) {
    normal(c, fromSigned(x), fromSigned(y), fromSigned(z));
}
void implNormal3bv(GLContext* c, const GLbyte* v) { normal3(c, v); }
void implNormal3d(GLContext* c, GLdouble x, GLdouble y, GLdouble z) { normal(c, float(x), float(y), float(z)); }
void implNormal3dv(GLContext* c, const GLdouble* v) { normal3(c, v); }
void implNormal3f(GLContext* c, GLfloat x, GLfloat y, GLfloat z) { normal(c, x, y, z); }
void implNormal3fv(GLContext* c, const GLfloat* v) { normal3(c, v); }
void implNormal3i(GLContext* c, GLint x, GLint y, GLint z) { normal(c, fromSigned(x), fromSigned(y), fromSigned(z)); }
void implNormal3iv(GLContext* c, const GLint* v) { normal3(c, v); }
void implNormal3s(GLContext* c, GLshort x, GLshort y, GLshort z) {
    normal(c, fromSigned(x), fromSigned(y), fromSigned(z));
}
void implNormal3sv(GLContext* c, const GLshort* v) { normal3(c, v); }

// Texture coordinates are converted by value, never normalised.
void implTexCoord1s(GLContext* c, GLshort s) { texCoord(c, s, 0, 0, 1); }
void implTexCoord1sv(GLContext* c, const GLshort* v) { texCoord(c, v[0], 0, 0, 1); }
void implTexCoord2d(GLContext* c, GLdouble s, GLdouble t) { texCoord(c, float(s), float(t), 0, 1); }
void implTexCoord2dv(GLContext* c, const GLdouble* v) { texCoord(c, float(v[0]), float(v[1]), 0, 1); }
void implTexCoord2f(GLContext* c, GLfloat s, GLfloat t) { texCoord(c, s, t, 0, 1); }
void implTexCoord2fv(GLContext* c, const GLfloat* v) { texCoord(c, v[0], v[1], 0, 1); }
void implTexCoord2i(GLContext* c, GLint s, GLint t) { texCoord(c, float(s), float(t), 0, 1); }
void implTexCoord2iv(GLContext* c, const GLint* v) { texCoord(c, float(v[0]), float(v[1]), 0, 1); }
void implTexCoord2s(GLContext* c, GLshort s, GLshort t) { texCoord(c, s, t, 0, 1); }
void implTexCoord2sv(GLContext* c, const GLshort* v) { texCoord(c, v[0], v[1], 0, 1); }
void implTexCoord3d(GLContext* c, GLdouble s, GLdouble t, GLdouble r) { texCoord(c, float(s), float(t), float(r), 1); }
void implTexCoord3dv(GLContext* c, const GLdouble* v) { texCoord(c, float(v[0]), float(v[1]), float(v[2]), 1); }
void implTexCoord3f(GLContext* c, GLfloat s, GLfloat t, GLfloat r) { texCoord(c, s, t, r, 1); }
void implTexCoord3fv(GLContext* c, const GLfloat* v) { texCoord(c, v[0], v[1], v[2], 1); }
void implTexCoord3i(GLContext* c, GLint s, GLint t, GLint r) { texCoord(c, float(s), float(t), float(r), 1); }
void implTexCoord3iv(GLContext* c, const GLint* v) { texCoord(c, float(v[0]), float(v[1]), float(v[2]), 1); }
void implTexCoord3s(GLContext* c, GLshort s, GLshort t, GLshort r) { texCoord(c, s, t, r, 1); }
void implTexCoord3sv(GLContext* c, const GLshort* v) { texCoord(c, v[0], v[1], v[2], 1); }
void implTexCoord4d(GLContext* c, GLdouble s, GLdouble t, GLdouble r, GLdouble q) {
    texCoord(c, float(s), float(t), float(r), float(q));
}
void implTexCoord4dv(GLContext* c, const GLdouble* v) {
    texCoord(c, float(v[0]), float(v[1]), float(v[2]), float(v[3]));
}
void implTexCoord4f(GLContext* c, GLfloat s, GLfloat t, GLfloat r, GLfloat q) { texCoord(c, s, t, r, q); }
void implTexCoord4fv(GLContext* c, const GLfloat* v) { storeImmAttrib(c, 0, v); }
void implTexCoord4i(GLContext* c, GLint s, GLint t, GLint r, GLint q) {
    texCoord(c, float(s), float(t), float(r), float(q));
}
void implTexCoord4iv(GLContext* c, const GLint* v) { texCoord(c, float(v[0]), float(v[1]), float(v[2]), float(v[3])); }
void implTexCoord4s(GLContext* c, GLshort s, GLshort t, GLshort r, GLshort q) { texCoord(c, s, t, r, q); }

void implFogCoordd(GLContext* c, GLdouble coord) { fogCoord(c, float(coord)); }
void implFogCoorddv(GLContext* c, const GLdouble* coord) { fogCoord(c, float(coord[0])); }
void implFogCoordf(GLContext* c, GLfloat coord) { fogCoord(c, coord); }
void implFogCoordfv(GLContext* c, const GLfloat* coord) { fogCoord(c, coord[0]); }

// The edge flag takes no room in the vertex: it is kept in the edge-flag
// area, one byte per vertex, as given.
void implEdgeFlag(GLContext* context, GLboolean flag) {
    ImmediateState& s = context->imm;
    constexpr uint64_t bit = 1ull << kKindEdgeFlag;
    const bool inside = context->beginEnd == kBeginEndInside && s.layout && s.edgeFlags;
    if (inside && (s.primitiveKinds & bit)) {
        const uint32_t vertex = s.layout[0].count;
        s.edgeFlags[vertex] = flag;
        s.layout[kImmediateEdgeFlagAttrib].count = vertex + 1;
        s.vertexKinds |= bit;
        return;
    }
    if (inside && (s.enabledAttribMask >> kImmediateEdgeFlagAttrib & 1)) {
        AttribSlot& e = s.layout[kImmediateEdgeFlagAttrib];
        if (s.primitiveStart == s.layout[0].count) {
            if (s.primitiveStart) immFlushForLayoutChange(context);
            s.layoutSignature = s.layoutSignature * 64 + kKindEdgeFlag;
        } else {
            if (!s.primitiveKinds) return;
            // The batch's complete vertices had no flag: they take the
            // current one.
            const uint8_t held =
                context->state.current.attribs
                    ? reinterpret_cast<const uint8_t*>(&context->state.current.attribs[kCurrentAttribEdgeFlag])[0]
                    : uint8_t(1);
            memset(s.edgeFlags, held, s.layout[0].count);
            s.layoutSignature = s.layoutSignature * 64 + kKindEdgeFlag;
        }
        const uint32_t vertex = s.layout[0].count;
        s.edgeFlags[vertex] = flag;
        e.count = vertex + 1;
        s.primitiveKinds |= bit;
        s.batchKinds = s.primitiveKinds;
        s.vertexKinds |= bit;
        immUpdateAttribMask(context);
        return;
    }
    if (!context->state.current.attribs) return;
    uint8_t& held = reinterpret_cast<uint8_t*>(&context->state.current.attribs[kCurrentAttribEdgeFlag])[0];
    if (held == flag) return;
    if (context->beginEnd != kBeginEndInside) flushPendingVertices(context);
    held = flag;
    stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, uint16_t(CURRENT_EDGE_FLAG));
}
void implEdgeFlagv(GLContext* context, const GLboolean* flag) { implEdgeFlag(context, flag[0]); }

namespace {

// The current colour index: kept as given (GL_CURRENT_INDEX answers it), a
// colour-index visual's vertices take it; an RGBA visual draws with colours
// alone.
void storeIndex(GLContext* context, float index) {
    if (context->state.current.colorIndex == index) return;
    if (context->beginEnd != kBeginEndInside) flushPendingVertices(context);
    context->state.current.colorIndex = index;
}

}  // namespace

void implIndexd(GLContext* c, GLdouble index) { storeIndex(c, float(index)); }
void implIndexi(GLContext* c, GLint index) { storeIndex(c, float(index)); }
void implIndexf(GLContext* c, GLfloat index) { storeIndex(c, index); }
void implIndexs(GLContext* c, GLshort index) { storeIndex(c, float(index)); }
void implIndexub(GLContext* c, GLubyte index) { storeIndex(c, float(index)); }
void implIndexdv(GLContext* c, const GLdouble* index) {
    if (index) storeIndex(c, float(index[0]));
}
void implIndexfv(GLContext* c, const GLfloat* index) {
    if (index) storeIndex(c, index[0]);
}
void implIndexiv(GLContext* c, const GLint* index) {
    if (index) storeIndex(c, float(index[0]));
}
void implIndexsv(GLContext* c, const GLshort* index) {
    if (index) storeIndex(c, float(index[0]));
}
void implIndexubv(GLContext* c, const GLubyte* index) {
    if (index) storeIndex(c, float(index[0]));
}

void implColor4x(GLContext* context, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    const float v[4] = {fixedToFloat(red), fixedToFloat(green), fixedToFloat(blue), fixedToFloat(alpha)};
    uint32_t words[4];
    memcpy(words, v, sizeof words);
    if (context->beginEnd == kBeginEndListVerticesPending) flushPendingVertices(context);
    if (context->programInputMask >> kCurrentAttribColor & 1) {
        setPendingColorNormal(context, words, kKindColor);
        return;
    }
    setCurrentAttrib(context, words, kKindColor);
    if (context->state.current.attribs)
        context->pendingCurrentAttribs[kCurrentAttribColor] = context->state.current.attribs[kCurrentAttribColor];
    context->pendingStateFlags &= uint16_t(~kPendingColor);
    immFollowColorMaterial(context);
}

void implNormal3x(GLContext* context, int32_t nx, int32_t ny, int32_t nz) {
    const float v[4] = {fixedToFloat(nx), fixedToFloat(ny), fixedToFloat(nz), 1.0f};
    uint32_t words[4];
    memcpy(words, v, sizeof words);
    if (context->beginEnd == kBeginEndListVerticesPending) flushPendingVertices(context);
    if (context->programInputMask >> kCurrentAttribNormal & 1) {
        setPendingColorNormal(context, words, kKindNormal);
        return;
    }
    setCurrentAttrib(context, words, kKindNormal);
    if (context->state.current.attribs)
        context->pendingCurrentAttribs[kCurrentAttribNormal] = context->state.current.attribs[kCurrentAttribNormal];
    context->pendingStateFlags &= uint16_t(~kPendingNormal);
}

void implMultiTexCoord4x(GLContext* context, uint32_t target, int32_t s, int32_t t, int32_t r, int32_t q) {
    const float v[4] = {fixedToFloat(s), fixedToFloat(t), fixedToFloat(r), fixedToFloat(q)};
    const uint32_t unit = target - GL_TEXTURE0;
    if (unit >= uint32_t(kTexCoordUnits)) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    storeImmAttrib(context, unit, v);
}
