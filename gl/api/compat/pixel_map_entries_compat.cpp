// Pixel zoom, transfer and maps in the compatibility set. glPixelTransfer
// works between glBegin and glEnd; the others do not. Maps given through a
// pixel-unpack buffer, and queries into a pixel-pack buffer, map the buffer
// for the call and unmap it on every way out; the values must lie inside it.
#include "gl/api/compat/pixel_map_entries_compat.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/pixel/pixel_maps.h"

namespace {

constexpr uint32_t kFirstMap = GL_PIXEL_MAP_I_TO_I;

bool integerMap(GLenum map) { return map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S; }
bool knownMap(GLenum map) { return map - kFirstMap < kPixelMapCount; }

int32_t roundHalfAway(float v) {
    const double r = v > 0 ? double(v) + 0.5 : double(v) - 0.5;
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return int32_t(r);
}

template <typename T, typename Store, typename Tell>
void setPixelMap(GLContext* context, GLenum map, GLsizei mapsize, const T* values, Store store, Tell tell) {
    if (insideBeginEnd(context)) return;
    PixelBufferMemory memory(context, values, kBufferPixelUnpack);
    if (memory.bufferNamed() && !memory.buffer()) return;
    const bool checks = entryChecks(context);
    const bool known = knownMap(map);
    if (!known && checks) return refuse(context, kGLInvalidEnum);
    // A size past GL_MAX_PIXEL_MAP_TABLE is refused before any value is
    // read: the caller's array is only known to hold that many.
    if (known && int64_t(mapsize) > int64_t(context->limits.limit3)) {
        if (checks) refuse(context, kGLInvalidValue);
        return;
    }
    if (known && checks) {
        const bool powerOfTwo = mapsize > 0 && (mapsize & (mapsize - 1)) == 0;
        const bool indexMap = map <= GL_PIXEL_MAP_I_TO_A;
        if (indexMap ? !powerOfTwo : mapsize < 0) return refuse(context, kGLInvalidValue);
    }
    if (known && mapsize >= 0) {
        // Values read from a pixel buffer stay inside it.
        if (!memory.holds(uint64_t(mapsize) * sizeof(T))) {
            if (checks) refuse(context, kGLInvalidOperation);
            return;
        }
        const T* source = reinterpret_cast<const T*>(memory.start());
        // A map whose storage could not be made is left empty, the error
        // recorded, and the hardware layer not told.
        if ((source || mapsize == 0) && !store(context, map, mapsize, source)) return;
    }
    compatFlushPendingVertices(context);
    tell(context, map, mapsize, values);
}

enum class QueryType { kFloat, kUint, kUshort };

void getPixelMap(GLContext* context, GLenum map, int64_t bufSize, void* values, QueryType type) {
    if (insideBeginEnd(context)) return;
    PixelBufferMemory memory(context, values, kBufferPixelPack);
    const bool checks = entryChecks(context);
    if (memory.bufferNamed()) {
        BufferObject* buffer = memory.buffer();
        if (!buffer) return;
        if (checks && buffer->mapped &&
            !((buffer->storageFlags & GL_MAP_PERSISTENT_BIT) && (buffer->mapAccessFlags & GL_MAP_PERSISTENT_BIT)))
            return refuse(context, kGLInvalidOperation);
        buffer->mapOffset = 0;
        buffer->mapLength = buffer->size;
    }
    if (!knownMap(map)) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    const PixelMap* m = pixelMap(context, map - kFirstMap);
    const int32_t size = m && m->values ? m->size : 0;
    const uint64_t unit = type == QueryType::kUshort ? 2 : 4;
    const uint64_t bytes = uint64_t(size > 0 ? size : 0) * unit;
    if (bufSize >= 0 && checks && uint64_t(bufSize) < bytes) return refuse(context, kGLInvalidOperation);
    if (!memory.holds(bytes)) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    uint8_t* out = size > 0 ? memory.start() : nullptr;
    if (!out) return;
    const bool integers = integerMap(map);
    for (int32_t i = 0; i < size; ++i) {
        uint32_t word;
        std::memcpy(&word, static_cast<const uint8_t*>(m->values) + 4 * size_t(i), 4);
        float f;
        std::memcpy(&f, &word, 4);
        const float c = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;  // NaN stays NaN: compared false twice
        switch (type) {
        case QueryType::kFloat: {
            const float v = integers ? float(int32_t(word)) : f;
            std::memcpy(out + 4 * size_t(i), &v, 4);
            break;
        }
        case QueryType::kUint: {
            const uint32_t v = integers ? word : uint32_t(double(c == c ? c : 0.0f) * 4294967295.0 + 0.5);
            std::memcpy(out + 4 * size_t(i), &v, 4);
            break;
        }
        case QueryType::kUshort: {
            const uint16_t v = integers ? uint16_t(word) : uint16_t(double(c == c ? c : 0.0f) * 65535.0 + 0.5);
            std::memcpy(out + 2 * size_t(i), &v, 2);
            break;
        }
        }
    }
}

// The field a pixel-transfer pname writes, or none.
struct TransferField {
    float* f;
    int32_t* i;
    uint8_t* flag;
};

TransferField transferField(GLContext* context, GLenum pname) {
    PixelModeState& p = context->state.pixelMode;
    switch (pname) {
    case GL_MAP_COLOR: return {nullptr, nullptr, &p.mapColor};
    case GL_MAP_STENCIL: return {nullptr, nullptr, &p.mapStencil};
    case GL_INDEX_SHIFT: return {nullptr, &p.indexShift, nullptr};
    case GL_INDEX_OFFSET: return {nullptr, &p.indexOffset, nullptr};
    case GL_RED_SCALE: return {&p.redScale, nullptr, nullptr};
    case GL_GREEN_SCALE: return {&p.greenScale, nullptr, nullptr};
    case GL_BLUE_SCALE: return {&p.blueScale, nullptr, nullptr};
    case GL_ALPHA_SCALE: return {&p.alphaScale, nullptr, nullptr};
    case GL_DEPTH_SCALE: return {&p.depthScale, nullptr, nullptr};
    case GL_RED_BIAS: return {&p.redBias, nullptr, nullptr};
    case GL_GREEN_BIAS: return {&p.greenBias, nullptr, nullptr};
    case GL_BLUE_BIAS: return {&p.blueBias, nullptr, nullptr};
    case GL_ALPHA_BIAS: return {&p.alphaBias, nullptr, nullptr};
    case GL_DEPTH_BIAS: return {&p.depthBias, nullptr, nullptr};
    default: break;
    }
    if (pname >= GL_POST_CONVOLUTION_RED_SCALE && pname <= GL_POST_CONVOLUTION_ALPHA_SCALE)
        return {&p.postConvolutionScale[pname - GL_POST_CONVOLUTION_RED_SCALE], nullptr, nullptr};
    if (pname >= GL_POST_CONVOLUTION_RED_BIAS && pname <= GL_POST_CONVOLUTION_ALPHA_BIAS)
        return {&p.postConvolutionBias[pname - GL_POST_CONVOLUTION_RED_BIAS], nullptr, nullptr};
    if (pname >= GL_POST_COLOR_MATRIX_RED_SCALE && pname <= GL_POST_COLOR_MATRIX_ALPHA_SCALE)
        return {&p.postColorMatrixScale[pname - GL_POST_COLOR_MATRIX_RED_SCALE], nullptr, nullptr};
    if (pname >= GL_POST_COLOR_MATRIX_RED_BIAS && pname <= GL_POST_COLOR_MATRIX_ALPHA_BIAS)
        return {&p.postColorMatrixBias[pname - GL_POST_COLOR_MATRIX_RED_BIAS], nullptr, nullptr};
    return {nullptr, nullptr, nullptr};
}

}  // namespace

void glPixelZoom_compat_body(GLContext* context, GLfloat xfactor, GLfloat yfactor) {
    if (insideBeginEnd(context)) return;
    compatFlushPendingVertices(context);
    implPixelZoom(context, xfactor, yfactor);
}

void glPixelTransferf_compat_body(GLContext* context, GLenum pname, GLfloat param) {
    if (insideBeginEnd(context)) return;
    const TransferField field = transferField(context, pname);
    if (field.f)
        *field.f = param;
    else if (field.i)
        *field.i = roundHalfAway(param);
    else if (field.flag)
        *field.flag = param != 0.0f ? 1 : 0;
    else
        return entryChecks(context) ? refuse(context, kGLInvalidEnum) : void();
    compatFlushPendingVertices(context);
    implPixelTransferf(context, pname, param);
}

void glPixelTransferi_compat_body(GLContext* context, GLenum pname, GLint param) {
    glPixelTransferf_compat_body(context, pname, float(param));
}

void glPixelMapfv_compat_body(GLContext* context, GLenum map, GLsizei mapsize, const GLfloat* values) {
    setPixelMap(context, map, mapsize, values, storePixelMapFloat, implPixelMapfv);
}
void glPixelMapuiv_compat_body(GLContext* context, GLenum map, GLsizei mapsize, const GLuint* values) {
    setPixelMap(context, map, mapsize, values, storePixelMapUint, implPixelMapuiv);
}
void glPixelMapusv_compat_body(GLContext* context, GLenum map, GLsizei mapsize, const GLushort* values) {
    setPixelMap(context, map, mapsize, values, storePixelMapUshort, implPixelMapusv);
}

void glGetPixelMapfv_compat_body(GLContext* context, GLenum map, GLfloat* values) {
    getPixelMap(context, map, -1, values, QueryType::kFloat);
}
void glGetPixelMapuiv_compat_body(GLContext* context, GLenum map, GLuint* values) {
    getPixelMap(context, map, -1, values, QueryType::kUint);
}
void glGetPixelMapusv_compat_body(GLContext* context, GLenum map, GLushort* values) {
    getPixelMap(context, map, -1, values, QueryType::kUshort);
}
void glGetnPixelMapfvARB_compat_body(GLContext* context, GLenum map, GLsizei bufSize, GLfloat* values) {
    getPixelMap(context, map, bufSize < 0 ? 0 : bufSize, values, QueryType::kFloat);
}
void glGetnPixelMapuivARB_compat_body(GLContext* context, GLenum map, GLsizei bufSize, GLuint* values) {
    getPixelMap(context, map, bufSize < 0 ? 0 : bufSize, values, QueryType::kUint);
}
void glGetnPixelMapusvARB_compat_body(GLContext* context, GLenum map, GLsizei bufSize, GLushort* values) {
    getPixelMap(context, map, bufSize < 0 ? 0 : bufSize, values, QueryType::kUshort);
}
