// glArrayElement: the vertex of one element of the enabled arrays, issued
// as the attribute commands of immediate mode through the table the
// driver's own attribute calls go through, the position last (it ends the
// vertex). Arrays in buffer objects and the packed layouts are read by the
// immediate mode's own array paths, not here: they are passed over.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dri/gl_context.h"
#include "gl/draw/draw_commands.h"
#include "gl/draw/vertex_array.h"
#include "gl/pixel/codec/bptc_common.h"

namespace {

constexpr int kNormalArray = 2, kColorArray = 3, kSecondaryColorArray = 4, kFogCoordArray = 5;

template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One component as a float; normalised integers map their range onto
// [0, 1] or [-1, 1]. False for a layout this path does not read.
bool component(uint32_t type, bool normalized, const uint8_t* p, float* out) {
    switch (type) {
    case GL_BYTE: *out = normalized ? float(load<int8_t>(p)) / 127.0f : float(load<int8_t>(p)); break;
    case GL_UNSIGNED_BYTE: *out = normalized ? float(load<uint8_t>(p)) / 255.0f : float(load<uint8_t>(p)); break;
    case GL_SHORT: *out = normalized ? float(load<int16_t>(p)) / 32767.0f : float(load<int16_t>(p)); break;
    case GL_UNSIGNED_SHORT: *out = normalized ? float(load<uint16_t>(p)) / 65535.0f : float(load<uint16_t>(p)); break;
    case GL_INT: *out = normalized ? float(double(load<int32_t>(p)) / 2147483647.0) : float(load<int32_t>(p)); break;
    case GL_UNSIGNED_INT:
        *out = normalized ? float(double(load<uint32_t>(p)) / 4294967295.0) : float(load<uint32_t>(p));
        break;
    case GL_FLOAT: *out = load<float>(p); break;
    case GL_DOUBLE: *out = float(load<double>(p)); break;
    case GL_HALF_FLOAT: *out = halfToFloat(load<uint16_t>(p)); break;
    default: return false;
    }
    if (normalized && *out < -1.0f) *out = -1.0f;
    return true;
}

uint32_t componentBytes(uint32_t type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: return 2;
    case GL_DOUBLE: return 8;
    default: return 4;
    }
}

// Element `index` of array `record` into v (missing components 0, 0, 1);
// false when the array is not one this path reads.
bool element(const VertexArrayState& state, int record, uint32_t index, float v[4]) {
    if (!(state.enabledMask & (1u << record)) || (state.bufferBackedMask & (1u << record))) return false;
    const VertexAttribArray& a = state.attribs[record];
    if (!a.pointer || a.size < 1 || a.size > 4) return false;
    const uint64_t stride = a.effectiveStride ? a.effectiveStride : uint64_t(a.size) * componentBytes(a.type);
    const auto* base = static_cast<const uint8_t*>(a.pointer) + stride * index;
    v[0] = v[1] = v[2] = 0.0f;
    v[3] = 1.0f;
    for (uint32_t c = 0; c < a.size; ++c)
        if (!component(a.type, a.normalized != 0, base + c * componentBytes(a.type), &v[c])) return false;
    return true;
}

template <typename Signature>
Signature* slot(const DispatchTable* table, int s) {
    return reinterpret_cast<Signature*>(table->slots[s]);
}

}  // namespace

void arrayElement(GLContext* context, GLint i) {
    const VertexArrayState* state = currentVertexArray(context);
    const DispatchTable* table = context->execDispatch;
    // An element before the arrays' start is never read.
    if (!state || !table || i < 0) return;
    const uint32_t index = uint32_t(i);
    float v[4];
    if (element(*state, kNormalArray, index, v)) slot<glsig::glNormal3fv>(table, glslot::glNormal3fv)(v);
    if (element(*state, kColorArray, index, v)) slot<glsig::glColor4fv>(table, glslot::glColor4fv)(v);
    if (element(*state, kSecondaryColorArray, index, v))
        slot<glsig::glSecondaryColor3fv>(table, glslot::glSecondaryColor3fv)(v);
    if (element(*state, kFogCoordArray, index, v)) slot<glsig::glFogCoordfv>(table, glslot::glFogCoordfv)(v);
    if (element(*state, kAttribEdgeFlag, index, v)) {
        const GLboolean flag = v[0] != 0.0f;
        slot<glsig::glEdgeFlagv>(table, glslot::glEdgeFlagv)(&flag);
    }
    for (uint32_t u = 0; u < 8; ++u)
        if (element(*state, kAttribTexCoord0 + int(u), index, v))
            slot<glsig::glMultiTexCoord4fv>(table, glslot::glMultiTexCoord4fv)(GL_TEXTURE0 + u, v);
    for (uint32_t g = 1; g < 16; ++g)
        if (element(*state, kAttribGeneric0 + int(g), index, v))
            slot<glsig::glVertexAttrib4fv>(table, glslot::glVertexAttrib4fv)(g, v);
    // The position ends the vertex: generic attribute 0 first, as it aliases it.
    if (element(*state, kAttribGeneric0, index, v))
        slot<glsig::glVertexAttrib4fv>(table, glslot::glVertexAttrib4fv)(0, v);
    else if (element(*state, kAttribPosition, index, v))
        slot<glsig::glVertex4fv>(table, glslot::glVertex4fv)(v);
}
