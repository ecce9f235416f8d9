// Element capture for glArrayElement. Arrays are read from client memory or,
// for arrays sourced from a buffer object, through the hardware layer's
// mapping of the buffer; an element that does not lie wholly inside its
// buffer sends no command rather than reading past the storage.
#include "gl/context/array_capture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/draw/vertex_array.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "core/services/bptc_common.h"
#include "gl/dlist/array_capture.h"

namespace {

constexpr int kAttribNormal = 2;
constexpr int kAttribColor = 3;
constexpr int kAttribSecondaryColor = 4;
constexpr int kAttribFogCoord = 5;

template <typename T>
T load(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// One component as a float; normalized integers map to [0, 1] or [-1, 1].
bool component(uint32_t type, bool normalized, const uint8_t* p, float* out) {
    switch (type) {
    case GL_BYTE: *out = normalized ? std::fmax(load<int8_t>(p) / 127.0f, -1.0f) : load<int8_t>(p); return true;
    case GL_UNSIGNED_BYTE: *out = normalized ? load<uint8_t>(p) / 255.0f : load<uint8_t>(p); return true;
    case GL_SHORT: *out = normalized ? std::fmax(load<int16_t>(p) / 32767.0f, -1.0f) : load<int16_t>(p); return true;
    case GL_UNSIGNED_SHORT: *out = normalized ? load<uint16_t>(p) / 65535.0f : load<uint16_t>(p); return true;
    case GL_INT:
        *out = normalized ? float(std::fmax(load<int32_t>(p) / 2147483647.0, -1.0)) : float(load<int32_t>(p));
        return true;
    case GL_UNSIGNED_INT:
        *out = normalized ? float(load<uint32_t>(p) / 4294967295.0) : float(load<uint32_t>(p));
        return true;
    case GL_FLOAT: *out = load<float>(p); return true;
    case GL_DOUBLE: *out = float(load<double>(p)); return true;
    case GL_HALF_FLOAT: *out = halfToFloat(load<uint16_t>(p)); return true;
    case GL_FIXED: *out = float(load<int32_t>(p)) / 65536.0f; return true;
    default: return false;  // packed layouts have no per-component reading here
    }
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

struct Capture {
    GLContext* context;
    const VertexArrayState* state;
    int32_t index;
    uint8_t* data;
    uint32_t* commands;
    uint32_t count = 0;

    // The bytes of the element of array a, or null when there are none to
    // read. *mapped is set to a buffer this call mapped.
    const uint8_t* element(int a, BufferObject** mapped) {
        const VertexAttribArray& array = state->attribs[a];
        const uint64_t at = uint64_t(uint32_t(index)) * array.effectiveStride;
        BufferObject* buffer = (state->bufferBackedMask & (1u << a)) ? state->attribBuffers[a] : nullptr;
        if (!buffer) return array.pointer ? static_cast<const uint8_t*>(array.pointer) + at : nullptr;
        const uint64_t offset = reinterpret_cast<uintptr_t>(array.pointer) + at;
        if (buffer->size < 0 || offset + array.elementSize > uint64_t(buffer->size)) return nullptr;
        if (!context->hooks.MapBuffer) return nullptr;
        buffer->mapOffset = 0;
        buffer->mapLength = buffer->size;
        auto* base = static_cast<const uint8_t*>(context->hooks.MapBuffer(context, buffer));
        if (!base) return nullptr;
        *mapped = buffer;
        return base + offset;
    }

    // Reads `want` floats of array a (missing components 0, w 1) and sends
    // them under the code.
    void floats(int a, uint32_t code, uint32_t want) {
        const VertexAttribArray& array = state->attribs[a];
        BufferObject* mapped = nullptr;
        const uint8_t* p = element(a, &mapped);
        float v[4] = {0, 0, 0, 1};
        bool ok = p != nullptr;
        const uint32_t step = componentBytes(array.type);
        for (uint32_t i = 0; ok && i < array.size && i < 4; ++i)
            ok = component(array.type, array.normalized, p + i * step, &v[i]);
        if (mapped && context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, mapped);
        if (!ok) return;
        memcpy(data, v, want * sizeof(float));
        data += want * sizeof(float);
        commands[count++] = code;
    }

    void colorBytes(int a) {
        BufferObject* mapped = nullptr;
        const uint8_t* p = element(a, &mapped);
        if (p) {
            memcpy(data, p, 4);
            data += 4;
            commands[count++] = kCaptureColor4ub;
        }
        if (mapped && context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, mapped);
    }

    bool enabled(int a) const { return (state->enabledMask & (1u << a)) != 0; }
};

bool sourceMapped(const VertexArrayState* state) {
    for (int a = 0; a < kVertexAttribArrays; ++a) {
        if (!(state->enabledMask & state->bufferBackedMask & (1u << a))) continue;
        const BufferObject* buffer = state->attribBuffers[a];
        if (buffer && buffer->mapped) return true;
    }
    return false;
}

}  // namespace

bool captureArraysMapped(GLContext* context) {
    const VertexArrayState* state = currentVertexArray(context);
    return state && sourceMapped(state);
}

uint32_t captureArrayElements(GLContext* context, int32_t index, void*, uint8_t** data, uint8_t* edgeFlag,
                              uint32_t* commands) {
    const VertexArrayState* state = currentVertexArray(context);
    commands[0] = 0;
    if (!state) return 0;
    // A generic array reads the buffer, offset and stride of its binding
    // point, which its records mirror only once they are synced (a draw
    // does it before reading them; a list compiling the draw draws nothing).
    vertexArraySyncBindings(context);
    if (sourceMapped(state)) return GL_INVALID_OPERATION;
    Capture c{context, state, index, *data, commands};
    for (int g = 1; g < kAttribGenerics; ++g)
        if (c.enabled(kAttribGeneric0 + g)) c.floats(kAttribGeneric0 + g, kCaptureGeneric4 + g, 4);
    for (int unit = 0; unit < 8; ++unit) {
        const int a = kAttribTexCoord0 + unit;
        if (!c.enabled(a)) continue;
        const uint32_t size = state->attribs[a].size;
        if (size <= 2)
            c.floats(a, kCaptureTexCoord2 + unit, 2);
        else if (size == 3)
            c.floats(a, kCaptureTexCoord3 + unit, 3);
        else
            c.floats(a, kCaptureTexCoord4 + unit, 4);
    }
    if (c.enabled(kAttribColor)) {
        const VertexAttribArray& color = state->attribs[kAttribColor];
        if (color.type == GL_UNSIGNED_BYTE && color.size == 4)
            c.colorBytes(kAttribColor);
        else if (color.size == 3)
            c.floats(kAttribColor, kCaptureColor3, 3);
        else
            c.floats(kAttribColor, kCaptureColor4, 4);
    }
    if (c.enabled(kAttribSecondaryColor)) c.floats(kAttribSecondaryColor, kCaptureSecondaryColor3, 3);
    if (c.enabled(kAttribNormal)) c.floats(kAttribNormal, kCaptureNormal3, 3);
    if (c.enabled(kAttribFogCoord)) c.floats(kAttribFogCoord, kCaptureFogCoord, 1);
    if (c.enabled(kAttribEdgeFlag)) {
        BufferObject* mapped = nullptr;
        if (const uint8_t* p = c.element(kAttribEdgeFlag, &mapped)) {
            *edgeFlag = *p ? 1 : 0;
            commands[c.count++] = kCaptureEdgeFlag;
        }
        if (mapped && context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, mapped);
    }
    // The vertex comes last: it completes the element. Generic attribute 0
    // stands for the position when the position array is off.
    if (c.enabled(kAttribPosition)) {
        const uint32_t size = state->attribs[kAttribPosition].size;
        const uint32_t n = size < 2 ? 2 : size > 4 ? 4 : size;
        c.floats(kAttribPosition, kCaptureVertex2 + (n - 2), n);
    } else if (c.enabled(kAttribGeneric0)) {
        c.floats(kAttribGeneric0, kCaptureGeneric4, 4);
    }
    commands[c.count] = 0;
    *data = c.data;
    return 0;
}
