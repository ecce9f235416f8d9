// Clip planes and the polygon stipple read back. The stipple is packed into
// a staging area first, so a bounded read copies no more than the packed
// image; a pack buffer is written through the hardware layer's mapping,
// after its size has been checked against the offset and the image.
#include "gl/state/misc_queries.h"

#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/fixedfunc/selection_feedback.h"
#include "gl/objects/buffer_object.h"
#include "gl/pixel/pixel_pack.h"

namespace {

constexpr uint32_t kGlClipPlane0 = 0x3000;
constexpr uint32_t kGlColorIndex = 0x1900;
constexpr uint32_t kGlBitmap = 0x1A00;
constexpr uint32_t kGlMapPersistentBit = 0x40;
constexpr int32_t kStippleSide = 32;
constexpr size_t kStagingBytes = 1024;

constexpr uint32_t kGlModelview = 0x1700;
constexpr uint32_t kGlProjection = 0x1701;
constexpr uint32_t kGlTexture = 0x1702;
constexpr uint32_t kGlColor = 0x1800;

// A float as 16.16 fixed point, truncated toward zero; saturated, NaN as
// 0: a value need not fit.
int32_t fixedFromFloat(float value) {
    const float v = value * 65536.0f;
    return !(v == v) ? 0 : v >= 2147483647.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : int32_t(v);
}

// The planes a context has: its limit, at most the stored eight.
uint32_t clipPlaneCount(const GLContext* context) { return std::min<uint32_t>(context->limits.limit5, 8); }

const float* storedPlane(const GLContext* context, uint32_t plane) {
    const uint32_t p = plane - kGlClipPlane0;
    return p < clipPlaneCount(context) ? context->state.transform.clipPlanes[p] : nullptr;
}

// Packs the stipple into the staging area; returns the bytes it spans.
uint64_t packStipple(GLContext* context, uint8_t* staging) {
    const uint64_t bytes = packedImageBytes(context, kStippleSide, kStippleSide, kGlColorIndex, kGlBitmap);
    if (bytes == 0 || bytes > kStagingBytes) return 0;
    memset(staging, 0, kStagingBytes);
    copyCompactImageToClient(context, kStippleSide, kStippleSide, kGlColorIndex, kGlBitmap,
                             context->state.polygonStipple.pattern, staging);
    return bytes;
}

// Writes bytes skip .. count - 1 of the packed stipple to the pack buffer
// at offset, or to client memory when no pack buffer is bound: the skipped
// rows are left as they are.
void writeStipple(GLContext* context, uint8_t* destination, uint64_t count, const uint8_t* staging) {
    const uint64_t skip = packedImageSkipBytes(context, kStippleSide);
    const BufferBindingState* buffers = context->modules.buffers;
    BufferObject* pack =
        buffers && buffers->bindings[kBufferPixelPack].name ? buffers->bindings[kBufferPixelPack].buffer : nullptr;
    if (!buffers || buffers->bindings[kBufferPixelPack].name == 0) {
        if (destination && count > skip) memcpy(destination + skip, staging + skip, count - skip);
        return;
    }
    if (!pack) return;
    const uint64_t offset = uint64_t(reinterpret_cast<uintptr_t>(destination));
    const bool persistent = (pack->storageFlags & kGlMapPersistentBit) && (pack->mapAccessFlags & kGlMapPersistentBit);
    if ((pack->mapped && !persistent) || pack->size < 0 || offset > uint64_t(pack->size) ||
        count > uint64_t(pack->size) - offset) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    if (!context->hooks.MapBuffer) return;
    const int64_t mapOffset = pack->mapOffset, mapLength = pack->mapLength;
    pack->mapOffset = 0;
    pack->mapLength = pack->size;
    auto* base = static_cast<uint8_t*>(context->hooks.MapBuffer(context, pack));
    if (base && count > skip) memcpy(base + offset + skip, staging + skip, count - skip);
    if (context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, pack);
    pack->mapOffset = mapOffset;
    pack->mapLength = mapLength;
}

}  // namespace

void implGetClipPlane(GLContext* context, uint32_t plane, double* equation) {
    if (const float* p = storedPlane(context, plane); p && equation)
        for (int i = 0; i < 4; ++i) equation[i] = p[i];
}

void implGetClipPlanef(GLContext* context, uint32_t plane, float* equation) {
    const float* p = storedPlane(context, plane);
    if (!p) return glRecordErrorIn(context, kGLInvalidEnum);
    if (equation) memcpy(equation, p, 4 * sizeof(float));
}

void implGetClipPlanex(GLContext* context, uint32_t plane, int32_t* equation) {
    const float* p = storedPlane(context, plane);
    if (!p) return glRecordErrorIn(context, kGLInvalidEnum);
    if (equation)
        for (int i = 0; i < 4; ++i) equation[i] = fixedFromFloat(p[i]);
}

uint32_t implQueryMatrixx(GLContext* context, int32_t* mantissa, int32_t* exponent) {
    int mode = -1;
    switch (context->state.transform.matrixMode) {
    case kGlModelview: mode = kMatrixModelview; break;
    case kGlProjection: mode = kMatrixProjection; break;
    case kGlTexture:
        if (context->state.texture.activeUnit < uint32_t(kMatrixColor - kMatrixTexture0))
            mode = kMatrixTexture0 + int(context->state.texture.activeUnit);
        break;
    case kGlColor: mode = kMatrixColor; break;
    default: break;
    }
    const MatrixStackEntry* entry = mode >= 0 ? matrixCurrentEntry(context, mode) : nullptr;
    if (!entry || !mantissa || !exponent) return 0;
    for (int i = 0; i < 16; ++i) {
        mantissa[i] = fixedFromFloat(entry->matrix[i]);
        exponent[i] = -16;
    }
    return 0;
}

void implGetPolygonStipple(GLContext* context, uint8_t* pattern) {
    uint8_t staging[kStagingBytes];
    const uint64_t bytes = packStipple(context, staging);
    if (bytes) writeStipple(context, pattern, bytes, staging);
}

void implGetnPolygonStipple(GLContext* context, int32_t bufSize, uint8_t* pattern) {
    uint8_t staging[kStagingBytes];
    const uint64_t bytes = packStipple(context, staging);
    if (bytes && bufSize > 0) writeStipple(context, pattern, std::min<uint64_t>(bytes, uint64_t(bufSize)), staging);
}

void implGetPointerv(GLContext* context, uint32_t pname, void** params) {
    if (!params) return;
    // The array record each pointer pname reads; the texture coordinates
    // follow the client active unit.
    int record = -1;
    switch (pname) {
    case 0x0DF0: *params = context->feedbackBuffer.start; return;                     // GL_FEEDBACK_BUFFER_POINTER
    case 0x0DF3: *params = selectionBufferPointer(context); return;                   // GL_SELECTION_BUFFER_POINTER
    case 0x8244: *params = reinterpret_cast<void*>(context->debug.callback); return;  // GL_DEBUG_CALLBACK_FUNCTION
    case 0x8245: *params = const_cast<void*>(context->debug.userParam); return;       // GL_DEBUG_CALLBACK_USER_PARAM
    case 0x808E: record = 0; break;                                                   // GL_VERTEX_ARRAY_POINTER
    case 0x808F: record = 2; break;                                                   // GL_NORMAL_ARRAY_POINTER
    case 0x8090: record = 3; break;                                                   // GL_COLOR_ARRAY_POINTER
    case 0x8091: record = 7; break;                                                   // GL_INDEX_ARRAY_POINTER
    case 0x8093: record = 6; break;                                                   // GL_EDGE_FLAG_ARRAY_POINTER
    case 0x8456: record = 5; break;                                                   // GL_FOG_COORD_ARRAY_POINTER
    case 0x845D: record = 4; break;  // GL_SECONDARY_COLOR_ARRAY_POINTER
    case 0x898C: record = 7; break;  // GL_POINT_SIZE_ARRAY_POINTER_OES
    case 0x8092: {                   // GL_TEXTURE_COORD_ARRAY_POINTER
        const VertexArrayContext* arrays = context->modules.vertexArrays;
        record = 8 + int(arrays ? arrays->defaultVertexArray.clientActiveTexture % 8 : 0);
        break;
    }
    default: return;
    }
    const VertexArrayState* state = currentVertexArray(context);
    if (!state) return;
    *params = const_cast<void*>(state->attribs[record].pointer);
}
