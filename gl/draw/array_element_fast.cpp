// The specialised glArrayElement functions. Each element of an array is at
// its pointer plus index x stride, the product taken in 32 bits; the calls
// go through the table the driver's own attribute calls use.
#include "gl/draw/array_element_fast.h"

#include <GL/gl.h>

#include <cstdint>
#include <initializer_list>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/draw/draw_commands.h"
#include "gl/objects/vertex_array.h"

namespace {

// The attribute calls a layout is made of.
enum class Call : uint8_t { V2, V3, V4, C3, C4, C4ub, N3, T2, T4 };

constexpr int kPositionArray = 0, kNormalArray = 2, kColorArray = 3, kTexCoord0Array = 8;

constexpr int arrayOf(Call call) {
    switch (call) {
    case Call::V2:
    case Call::V3:
    case Call::V4: return kPositionArray;
    case Call::C3:
    case Call::C4:
    case Call::C4ub: return kColorArray;
    case Call::N3: return kNormalArray;
    default: return kTexCoord0Array;
    }
}

template <typename Signature>
Signature* slot(const DispatchTable* table, int s) {
    return reinterpret_cast<Signature*>(table->slots[s]);
}

void issue(const DispatchTable* table, Call call, const void* data) {
    const auto* f = static_cast<const GLfloat*>(data);
    switch (call) {
    case Call::V2: slot<glsig::glVertex2fv>(table, glslot::glVertex2fv)(f); break;
    case Call::V3: slot<glsig::glVertex3fv>(table, glslot::glVertex3fv)(f); break;
    case Call::V4: slot<glsig::glVertex4fv>(table, glslot::glVertex4fv)(f); break;
    case Call::C3: slot<glsig::glColor3fv>(table, glslot::glColor3fv)(f); break;
    case Call::C4: slot<glsig::glColor4fv>(table, glslot::glColor4fv)(f); break;
    case Call::C4ub: slot<glsig::glColor4ubv>(table, glslot::glColor4ubv)(static_cast<const GLubyte*>(data)); break;
    case Call::N3: slot<glsig::glNormal3fv>(table, glslot::glNormal3fv)(f); break;
    case Call::T2: slot<glsig::glTexCoord2fv>(table, glslot::glTexCoord2fv)(f); break;
    case Call::T4: slot<glsig::glTexCoord4fv>(table, glslot::glTexCoord4fv)(f); break;
    }
}

// The element's calls in their order (texture coordinate, colour, normal,
// position). An element before the arrays' start is never read.
template <Call... calls>
void element(GLContext* context, GLint i) {
    const VertexArrayState* state = currentVertexArray(context);
    const DispatchTable* table = context->execDispatch;
    if (!state || !table || i < 0) return;
    // Arrays that moved into a buffer object since the choice are read by
    // the generic function, which knows their storage.
    constexpr uint32_t arrays = ((1u << arrayOf(calls)) | ...);
    if (state->bufferBackedMask & arrays) return arrayElement(context, i);
    for (const Call call : {calls...}) {
        const VertexAttribArray& a = state->attribs[arrayOf(call)];
        const uint32_t offset = uint32_t(i) * a.effectiveStride;
        issue(table, call, static_cast<const uint8_t*>(a.pointer) + offset);
    }
}

}  // namespace

void arrayElementFastV2f_body(GLContext* c, GLint i) { element<Call::V2>(c, i); }
void arrayElementFastV3f_body(GLContext* c, GLint i) { element<Call::V3>(c, i); }
void arrayElementFastC4ubV2f_body(GLContext* c, GLint i) { element<Call::C4ub, Call::V2>(c, i); }
void arrayElementFastC4ubV3f_body(GLContext* c, GLint i) { element<Call::C4ub, Call::V3>(c, i); }
void arrayElementFastC3fV3f_body(GLContext* c, GLint i) { element<Call::C3, Call::V3>(c, i); }
void arrayElementFastN3fV3f_body(GLContext* c, GLint i) { element<Call::N3, Call::V3>(c, i); }
void arrayElementFastC4fN3fV3f_body(GLContext* c, GLint i) { element<Call::C4, Call::N3, Call::V3>(c, i); }
void arrayElementFastT2fV3f_body(GLContext* c, GLint i) { element<Call::T2, Call::V3>(c, i); }
void arrayElementFastT4fV4f_body(GLContext* c, GLint i) { element<Call::T4, Call::V4>(c, i); }
void arrayElementFastC4ubT2fV3f_body(GLContext* c, GLint i) { element<Call::T2, Call::C4ub, Call::V3>(c, i); }
void arrayElementFastC3fT2fV3f_body(GLContext* c, GLint i) { element<Call::T2, Call::C3, Call::V3>(c, i); }
void arrayElementFastN3fT2fV3f_body(GLContext* c, GLint i) { element<Call::T2, Call::N3, Call::V3>(c, i); }
void arrayElementFastC4fN3fT2fV3f_body(GLContext* c, GLint i) { element<Call::T2, Call::C4, Call::N3, Call::V3>(c, i); }
void arrayElementFastC4fN3fT4fV4f_body(GLContext* c, GLint i) { element<Call::T4, Call::C4, Call::N3, Call::V4>(c, i); }
