// Generic attribute values as the commands give them, turned into the four
// words the current value keeps. Integer words are stored as they come and
// never read as floats here: a shader reading an ivec4 gets them back bit
// for bit. The normalising products round as the chip's own conversions do
// (single precision, the 32-bit forms through double), so a value written
// by glVertexAttrib4N* equals the one a normalised array of the same data
// delivers.
#include "gl/immediate/generic_attrib_setters.h"

#include <cstring>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/imm_attrib_stores.h"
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

uint32_t wordOf(float value) { return bitsAs<uint32_t>(value); }

// Missing components of a float vector: 0, 0, 1.
void storeFloats(GLContext* context, GLuint index, int count, const float* given) {
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < count; ++i) v[i] = given[i];
    const uint32_t words[4] = {wordOf(v[0]), wordOf(v[1]), wordOf(v[2]), wordOf(v[3])};
    immSetGenericAttrib(context, index, words);
}

template <typename T>
void storeConverted(GLContext* context, GLuint index, int count, const T* given) {
    float v[4];
    for (int i = 0; i < count; ++i) v[i] = float(given[i]);
    storeFloats(context, index, count, v);
}

// Missing components of an integer vector: 0, 0 and the integer 1.
void storeWords(GLContext* context, GLuint index, int count, const uint32_t* given) {
    uint32_t words[4] = {0, 0, 0, 1};
    for (int i = 0; i < count; ++i) words[i] = given[i];
    immSetGenericAttrib(context, index, words);
}

template <typename T>
void storeExtended(GLContext* context, GLuint index, const T* given) {
    // Signed elements sign-extend, unsigned ones zero-extend.
    const uint32_t words[4] = {uint32_t(int32_t(given[0])), uint32_t(int32_t(given[1])), uint32_t(int32_t(given[2])),
                               uint32_t(int32_t(given[3]))};
    storeWords(context, index, 4, words);
}

float clampSigned(float value) { return value <= -1.0f ? -1.0f : value; }

template <typename T>
void storeSignedNormalized(GLContext* context, GLuint index, const T* given, float factor) {
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = clampSigned(float(given[i]) * factor);
    storeFloats(context, index, 4, v);
}

bool compatibilityContext(const GLContext* context) {
    return context->api == kApiCompat && !context->coreProfile && !context->forwardCompatible;
}

// The double forms: missing components 0, 0, 1.
void storeDoubles(GLContext* context, GLuint index, int count, const double* given) {
    if (context->beginEnd == kBeginEndInside) return glRecordErrorIn(context, kGLInvalidOperation);
    double v[4] = {0.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < count; ++i) v[i] = given[i];
    if (index == 0 && compatibilityContext(context)) {
        // Attribute 0 of a compatibility context is the vertex position.
        DispatchTable* table = context->execDispatch;
        auto vertex4f = table ? reinterpret_cast<glsig::glVertex4f*>(table->slots[glslot::glVertex4f]) : nullptr;
        if (vertex4f) vertex4f(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
        return;
    }
    CurrentState& current = context->state.current;
    if (index >= uint32_t(kGenericAttribs) || !current.genericDoubles || !current.genericAttribKinds) return;
    current.genericDoubles[index] = CurrentAttribDoubles{v[0], v[1], v[2], v[3]};
    current.genericAttribKinds[index] = kGenericValueDoubles;
}

}  // namespace

void immSetGenericAttrib(GLContext* context, GLuint index, const uint32_t* value) {
    if (index >= uint32_t(kGenericAttribs)) return;
    // Inside glBegin/glEnd the value belongs to the vertex being assembled,
    // whether or not the program reads the attribute.
    switch (immStoreVertexAttrib(context, kAttribIdGeneric0 + index, value, false)) {
    case ImmStore::IntoVertex:
    case ImmStore::Appended:
    case ImmStore::Dropped: return;
    case ImmStore::Current: break;
    }
    // Held-back vertices are drawn with the value they were given with.
    flushPendingVertices(context);
    setCurrentAttrib(context, value, kAttribIdGeneric0 + index);
}

uint32_t immWriteAttribSlot(GLContext* context, const uint32_t* value, uint32_t kind) {
    ImmediateState& s = context->imm;
    if (kind >= kImmKindCount || !s.layout) return 0;
    const ImmKindInfo info = immKindInfo(kind);
    AttribSlot& r = s.layout[info.slot];
    const uint32_t vertex = s.layout[0].count;
    switch (kind) {
    case 2: memcpy(r.last, value, 4 * sizeof(uint32_t)); return ++r.count;
    case 4:
    case 6:
    case 32:
    case 33: break;
    default:
        if (kind < 23 || (kind > 30 && kind < 34) || kind > 49) return vertex;
        break;
    }
    memcpy(r.last, value, info.components * sizeof(uint32_t));
    // The count of a laid-out attribute: the vertices that hold it, the one
    // being assembled included.
    r.count = vertex + 1;
    s.vertexKinds |= 1ull << kind;
    return vertex;
}

void implVertexAttrib1s(GLContext* c, GLuint i, GLshort x) { storeConverted(c, i, 1, &x); }
void implVertexAttrib1f(GLContext* c, GLuint i, GLfloat x) { storeFloats(c, i, 1, &x); }
void implVertexAttrib1d(GLContext* c, GLuint i, GLdouble x) { storeConverted(c, i, 1, &x); }
void implVertexAttrib2s(GLContext* c, GLuint i, GLshort x, GLshort y) {
    const GLshort v[] = {x, y};
    storeConverted(c, i, 2, v);
}
void implVertexAttrib2f(GLContext* c, GLuint i, GLfloat x, GLfloat y) {
    const GLfloat v[] = {x, y};
    storeFloats(c, i, 2, v);
}
void implVertexAttrib2d(GLContext* c, GLuint i, GLdouble x, GLdouble y) {
    const GLdouble v[] = {x, y};
    storeConverted(c, i, 2, v);
}
void implVertexAttrib3s(GLContext* c, GLuint i, GLshort x, GLshort y, GLshort z) {
    const GLshort v[] = {x, y, z};
    storeConverted(c, i, 3, v);
}
void implVertexAttrib3f(GLContext* c, GLuint i, GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat v[] = {x, y, z};
    storeFloats(c, i, 3, v);
}
void implVertexAttrib3d(GLContext* c, GLuint i, GLdouble x, GLdouble y, GLdouble z) {
    const GLdouble v[] = {x, y, z};
    storeConverted(c, i, 3, v);
}
void implVertexAttrib4s(GLContext* c, GLuint i, GLshort x, GLshort y, GLshort z, GLshort w) {
    const GLshort v[] = {x, y, z, w};
    storeConverted(c, i, 4, v);
}
void implVertexAttrib4f(GLContext* c, GLuint i, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const GLfloat v[] = {x, y, z, w};
    storeFloats(c, i, 4, v);
}
void implVertexAttrib4d(GLContext* c, GLuint i, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    const GLdouble v[] = {x, y, z, w};
    storeConverted(c, i, 4, v);
}
void implVertexAttrib4Nub(GLContext* c, GLuint i, GLubyte x, GLubyte y, GLubyte z, GLubyte w) {
    const GLubyte v[] = {x, y, z, w};
    implVertexAttrib4Nubv(c, i, v);
}
void implVertexAttrib1sv(GLContext* c, GLuint i, const GLshort* v) { storeConverted(c, i, 1, v); }
// The words of the float forms are copied, never converted: a NaN payload
// or a negative zero arrives as given.
void implVertexAttrib1fv(GLContext* c, GLuint i, const GLfloat* v) { storeFloats(c, i, 1, v); }
void implVertexAttrib1dv(GLContext* c, GLuint i, const GLdouble* v) { storeConverted(c, i, 1, v); }
void implVertexAttrib2sv(GLContext* c, GLuint i, const GLshort* v) { storeConverted(c, i, 2, v); }
void implVertexAttrib2fv(GLContext* c, GLuint i, const GLfloat* v) { storeFloats(c, i, 2, v); }
void implVertexAttrib2dv(GLContext* c, GLuint i, const GLdouble* v) { storeConverted(c, i, 2, v); }
void implVertexAttrib3sv(GLContext* c, GLuint i, const GLshort* v) { storeConverted(c, i, 3, v); }
void implVertexAttrib3fv(GLContext* c, GLuint i, const GLfloat* v) { storeFloats(c, i, 3, v); }
void implVertexAttrib3dv(GLContext* c, GLuint i, const GLdouble* v) { storeConverted(c, i, 3, v); }
void implVertexAttrib4bv(GLContext* c, GLuint i, const GLbyte* v) { storeConverted(c, i, 4, v); }
void implVertexAttrib4sv(GLContext* c, GLuint i, const GLshort* v) { storeConverted(c, i, 4, v); }
void implVertexAttrib4iv(GLContext* c, GLuint i, const GLint* v) { storeConverted(c, i, 4, v); }
void implVertexAttrib4ubv(GLContext* c, GLuint i, const GLubyte* v) { storeConverted(c, i, 4, v); }
void implVertexAttrib4usv(GLContext* c, GLuint i, const GLushort* v) { storeConverted(c, i, 4, v); }
void implVertexAttrib4uiv(GLContext* c, GLuint i, const GLuint* v) { storeConverted(c, i, 4, v); }
void implVertexAttrib4fv(GLContext* c, GLuint i, const GLfloat* v) { storeFloats(c, i, 4, v); }
void implVertexAttrib4dv(GLContext* c, GLuint i, const GLdouble* v) { storeConverted(c, i, 4, v); }

void implVertexAttrib4Nbv(GLContext* c, GLuint i, const GLbyte* v) {
    storeSignedNormalized(c, i, v, kSignedByteFactor);
}
void implVertexAttrib4Nsv(GLContext* c, GLuint i, const GLshort* v) {
    storeSignedNormalized(c, i, v, kSignedShortFactor);
}
void implVertexAttrib4Niv(GLContext* c, GLuint i, const GLint* v) {
    float out[4];
    for (int k = 0; k < 4; ++k) {
        const double product = double(float(v[k])) * kSignedIntFactor;
        out[k] = product <= -1.0 ? -1.0f : float(product);
    }
    storeFloats(c, i, 4, out);
}
void implVertexAttrib4Nubv(GLContext* c, GLuint i, const GLubyte* v) {
    const float* table = conversionTables().ubyteToFloat;
    const float out[4] = {table[v[0]], table[v[1]], table[v[2]], table[v[3]]};
    storeFloats(c, i, 4, out);
}
void implVertexAttrib4Nusv(GLContext* c, GLuint i, const GLushort* v) {
    float out[4];
    for (int k = 0; k < 4; ++k) out[k] = float(v[k]) * kUnsignedShortFactor;
    storeFloats(c, i, 4, out);
}
void implVertexAttrib4Nuiv(GLContext* c, GLuint i, const GLuint* v) {
    float out[4];
    for (int k = 0; k < 4; ++k) out[k] = float(double(float(v[k])) * kUnsignedIntFactor);
    storeFloats(c, i, 4, out);
}

void implVertexAttribI1i(GLContext* c, GLuint i, GLint x) { implVertexAttribI1ui(c, i, GLuint(x)); }
void implVertexAttribI2i(GLContext* c, GLuint i, GLint x, GLint y) { implVertexAttribI2ui(c, i, GLuint(x), GLuint(y)); }
void implVertexAttribI3i(GLContext* c, GLuint i, GLint x, GLint y, GLint z) {
    implVertexAttribI3ui(c, i, GLuint(x), GLuint(y), GLuint(z));
}
void implVertexAttribI4i(GLContext* c, GLuint i, GLint x, GLint y, GLint z, GLint w) {
    implVertexAttribI4ui(c, i, GLuint(x), GLuint(y), GLuint(z), GLuint(w));
}
void implVertexAttribI1ui(GLContext* c, GLuint i, GLuint x) { storeWords(c, i, 1, &x); }
void implVertexAttribI2ui(GLContext* c, GLuint i, GLuint x, GLuint y) {
    const uint32_t v[] = {x, y};
    storeWords(c, i, 2, v);
}
void implVertexAttribI3ui(GLContext* c, GLuint i, GLuint x, GLuint y, GLuint z) {
    const uint32_t v[] = {x, y, z};
    storeWords(c, i, 3, v);
}
void implVertexAttribI4ui(GLContext* c, GLuint i, GLuint x, GLuint y, GLuint z, GLuint w) {
    const uint32_t v[] = {x, y, z, w};
    storeWords(c, i, 4, v);
}
void implVertexAttribI1iv(GLContext* c, GLuint i, const GLint* v) {
    storeWords(c, i, 1, reinterpret_cast<const uint32_t*>(v));
}
void implVertexAttribI2iv(GLContext* c, GLuint i, const GLint* v) {
    storeWords(c, i, 2, reinterpret_cast<const uint32_t*>(v));
}
void implVertexAttribI3iv(GLContext* c, GLuint i, const GLint* v) {
    storeWords(c, i, 3, reinterpret_cast<const uint32_t*>(v));
}
void implVertexAttribI4iv(GLContext* c, GLuint i, const GLint* v) {
    storeWords(c, i, 4, reinterpret_cast<const uint32_t*>(v));
}
void implVertexAttribI1uiv(GLContext* c, GLuint i, const GLuint* v) { storeWords(c, i, 1, v); }
void implVertexAttribI2uiv(GLContext* c, GLuint i, const GLuint* v) { storeWords(c, i, 2, v); }
void implVertexAttribI3uiv(GLContext* c, GLuint i, const GLuint* v) { storeWords(c, i, 3, v); }
void implVertexAttribI4uiv(GLContext* c, GLuint i, const GLuint* v) { storeWords(c, i, 4, v); }
void implVertexAttribI4bv(GLContext* c, GLuint i, const GLbyte* v) { storeExtended(c, i, v); }
void implVertexAttribI4sv(GLContext* c, GLuint i, const GLshort* v) { storeExtended(c, i, v); }
void implVertexAttribI4ubv(GLContext* c, GLuint i, const GLubyte* v) { storeExtended(c, i, v); }
void implVertexAttribI4usv(GLContext* c, GLuint i, const GLushort* v) { storeExtended(c, i, v); }

void implVertexAttribL1d(GLContext* c, GLuint i, GLdouble x) { storeDoubles(c, i, 1, &x); }
void implVertexAttribL2d(GLContext* c, GLuint i, GLdouble x, GLdouble y) {
    const GLdouble v[] = {x, y};
    storeDoubles(c, i, 2, v);
}
void implVertexAttribL3d(GLContext* c, GLuint i, GLdouble x, GLdouble y, GLdouble z) {
    const GLdouble v[] = {x, y, z};
    storeDoubles(c, i, 3, v);
}
void implVertexAttribL4d(GLContext* c, GLuint i, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    const GLdouble v[] = {x, y, z, w};
    storeDoubles(c, i, 4, v);
}
void implVertexAttribL1dv(GLContext* c, GLuint i, const GLdouble* v) { storeDoubles(c, i, 1, v); }
void implVertexAttribL2dv(GLContext* c, GLuint i, const GLdouble* v) { storeDoubles(c, i, 2, v); }
void implVertexAttribL3dv(GLContext* c, GLuint i, const GLdouble* v) { storeDoubles(c, i, 3, v); }
void implVertexAttribL4dv(GLContext* c, GLuint i, const GLdouble* v) { storeDoubles(c, i, 4, v); }
