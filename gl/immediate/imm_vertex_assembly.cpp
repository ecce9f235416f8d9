// Completing a vertex of the glBegin/glEnd batch. The common case, a vertex
// given the same attributes as the one before, is one compare, a pointer
// step and four stores; a vertex given fewer repeats the previous values
// of the missing ones; a vertex that brings the first position of a
// layout fixes the vertex size.
#include "gl/immediate/imm_vertex_assembly.h"

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/immediate/immediate_buffer.h"

namespace {

constexpr uint32_t kKindPosition = 2;
constexpr uint64_t kPositionBit = 1ull << kKindPosition;
constexpr uint32_t kKindEdgeFlag = 31;

// The layout attributes missing from this vertex take the previous
// vertex's values, or the current value before the batch has one.
void repeatPrevious(GLContext* context, uint64_t missing) {
    ImmediateState& s = context->imm;
    const uint32_t vertex = s.layout[0].count;
    const CurrentAttribSlot* current = context->state.current.attribs;
    for (uint32_t kind = 0; missing >> kind; ++kind) {
        if (!(missing >> kind & 1)) continue;
        const ImmKindInfo info = immKindInfo(kind);
        AttribSlot& r = s.layout[info.slot];
        if (kind == kKindEdgeFlag) {
            const uint8_t* held =
                current ? reinterpret_cast<const uint8_t*>(&current[kCurrentAttribEdgeFlag]) : nullptr;
            s.edgeFlags[vertex] = vertex ? s.edgeFlags[vertex - 1] : (held ? held[0] : uint8_t(1));
            r.count = vertex + 1;
            continue;
        }
        const uint32_t* from = r.last;
        if (r.last < s.ownVertexArea) {
            static const CurrentAttribSlot kNone{0, 0, 0, 1};
            from = reinterpret_cast<const uint32_t*>(current ? &current[info.slot] : &kNone);
        }
        r.last += s.vertexStride;
        if (r.components <= 4) memmove(r.last, from, r.components * sizeof(uint32_t));
        r.count = vertex + 1;
    }
}

}  // namespace

void immCompleteVertex(GLContext* context, const uint32_t* position) {
    if (context->beginEnd != kBeginEndInside) return;
    ImmediateState& s = context->imm;
    if (!s.layout || !s.vertexBase) return;
    AttribSlot& p = s.layout[0];
    const uint64_t set = s.vertexKinds | kPositionBit;
    s.vertexKinds = set;
    if (set == s.primitiveKinds) {
        p.last += s.vertexStride;
    } else if (!(set & ~s.primitiveKinds) && !(context->pendingStateFlags & (kPendingNormal | kPendingColor))) {
        repeatPrevious(context, s.primitiveKinds & ~set);
        p.last += s.vertexStride;
    } else if (s.primitiveStart == p.count) {
        // The first vertex of the primitive with a layout of its own: the
        // position closes it.
        if (s.primitiveStart) immFlushForLayoutChange(context);
        p.offset = uint32_t(s.vertexWrite - s.primitiveDataStart);
        p.first = p.last = s.vertexWrite;
        p.components = 4;
        s.primitiveKinds |= kPositionBit;
        s.batchKinds = s.primitiveKinds;
        s.vertexWrite += 4;
        memcpy(p.last, position, 4 * sizeof(uint32_t));
        ++p.count;
        s.layoutSignature = s.layoutSignature * 64 + kKindPosition;
        s.vertexStride = p.offset + 4;
        s.vertexKinds = 0;
        if (p.count > kImmMaxVertices || p.last > s.vertexAreaLimit) immWrapPrimitive(context);
        return;
    } else {
        // Inside a primitive while a colour or normal waits: the fill
        // service completes the vertex.
        if (set != s.batchKinds) immFillMissingAttribs(context);
        p.last = p.first + int64_t(p.count) * s.vertexStride;
    }
    memcpy(p.last, position, 4 * sizeof(uint32_t));
    ++p.count;
    s.vertexKinds = 0;
    if (p.count > kImmMaxVertices || p.last > s.vertexAreaLimit) immWrapPrimitive(context);
}

namespace {

template <typename T>
void vertex(GLContext* c, T x, T y, T z, T w) {
    const float v[4] = {float(x), float(y), float(z), float(w)};
    uint32_t words[4];
    memcpy(words, v, sizeof words);
    immCompleteVertex(c, words);
}

}  // namespace

void implVertex2d(GLContext* c, GLdouble x, GLdouble y) { vertex<GLdouble>(c, x, y, 0, 1); }
void implVertex2dv(GLContext* c, const GLdouble* v) { vertex<GLdouble>(c, v[0], v[1], 0, 1); }
void implVertex2f(GLContext* c, GLfloat x, GLfloat y) { vertex<GLfloat>(c, x, y, 0, 1); }
void implVertex2fv(GLContext* c, const GLfloat* v) { vertex<GLfloat>(c, v[0], v[1], 0, 1); }
void implVertex2i(GLContext* c, GLint x, GLint y) { vertex<GLint>(c, x, y, 0, 1); }
void implVertex2iv(GLContext* c, const GLint* v) { vertex<GLint>(c, v[0], v[1], 0, 1); }
void implVertex2s(GLContext* c, GLshort x, GLshort y) { vertex<GLshort>(c, x, y, 0, 1); }
void implVertex2sv(GLContext* c, const GLshort* v) { vertex<GLshort>(c, v[0], v[1], 0, 1); }
void implVertex3d(GLContext* c, GLdouble x, GLdouble y, GLdouble z) { vertex<GLdouble>(c, x, y, z, 1); }
void implVertex3dv(GLContext* c, const GLdouble* v) { vertex<GLdouble>(c, v[0], v[1], v[2], 1); }
void implVertex3f(GLContext* c, GLfloat x, GLfloat y, GLfloat z) { vertex<GLfloat>(c, x, y, z, 1); }
void implVertex3fv(GLContext* c, const GLfloat* v) { vertex<GLfloat>(c, v[0], v[1], v[2], 1); }
void implVertex3i(GLContext* c, GLint x, GLint y, GLint z) { vertex<GLint>(c, x, y, z, 1); }
void implVertex3iv(GLContext* c, const GLint* v) { vertex<GLint>(c, v[0], v[1], v[2], 1); }
void implVertex3s(GLContext* c, GLshort x, GLshort y, GLshort z) { vertex<GLshort>(c, x, y, z, 1); }
void implVertex3sv(GLContext* c, const GLshort* v) { vertex<GLshort>(c, v[0], v[1], v[2], 1); }
void implVertex4d(GLContext* c, GLdouble x, GLdouble y, GLdouble z, GLdouble w) { vertex<GLdouble>(c, x, y, z, w); }
void implVertex4dv(GLContext* c, const GLdouble* v) { vertex<GLdouble>(c, v[0], v[1], v[2], v[3]); }
void implVertex4f(GLContext* c, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { vertex<GLfloat>(c, x, y, z, w); }
// The four words are copied as they are.
void implVertex4fv(GLContext* c, const GLfloat* v) {
    uint32_t words[4];
    memcpy(words, v, sizeof words);
    immCompleteVertex(c, words);
}
void implVertex4i(GLContext* c, GLint x, GLint y, GLint z, GLint w) { vertex<GLint>(c, x, y, z, w); }
void implVertex4iv(GLContext* c, const GLint* v) { vertex<GLint>(c, v[0], v[1], v[2], v[3]); }
void implVertex4s(GLContext* c, GLshort x, GLshort y, GLshort z, GLshort w) { vertex<GLshort>(c, x, y, z, w); }
void implVertex4sv(GLContext* c, const GLshort* v) { vertex<GLshort>(c, v[0], v[1], v[2], v[3]); }
