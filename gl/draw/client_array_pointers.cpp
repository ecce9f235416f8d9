// The fixed-function client arrays. An array set while a buffer is bound
// to GL_ARRAY_BUFFER reads that buffer: it keeps the buffer's name and
// record (a bound vertex array object counts as the buffer's user), and its
// pointer is an offset into the buffer.
#include "gl/draw/client_array_pointers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/draw/draw_fast_paths.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/state/enables.h"
#include "gl/draw/vertex_array.h"

namespace {

// The attribute records of the fixed-function arrays.
constexpr int kNormalArray = 2;
constexpr int kColorArray = 3;
constexpr int kSecondaryColorArray = 4;
constexpr int kFogCoordArray = 5;
constexpr int kIndexArray = 7;

const BufferBinding* arrayBufferBinding(const GLContext* context) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers ? &buffers->bindings[kBufferArray] : nullptr;
}

// The record the array reads from; the bound vertex array object becomes
// the new buffer's user and stops being the old one's when nothing else of
// it refers to the old buffer.
void holdArrayBuffer(GLContext* context, VertexArrayContext* arrays, VertexArrayState* state, int record,
                     BufferObject* buffer) {
    BufferObject* old = state->attribBuffers[record];
    if (old == buffer) return;
    state->attribBuffers[record] = buffer;
    VertexArrayObject* vao = arrays->boundVertexArray;
    if (!vao) return;
    if (buffer && !bufferHasUser(buffer, vao)) bufferAddUser(context, buffer, vao);
    vaoReleaseBuffer(context, vao, old);
}

// The buffer the array reads: the one bound to GL_ARRAY_BUFFER, or client
// memory. The hardware counts the arrays that read a buffer. Moving between
// client memory and a buffer object changes how the array is read (the
// glArrayElement choice among others); moving from one buffer to another
// changes only the buffer.
void takeArrayBuffer(GLContext* context, VertexArrayContext* arrays, VertexArrayState* state, int record,
                     uint32_t* changes) {
    VertexAttribArray& a = state->attribs[record];
    const BufferBinding* bound = arrayBufferBinding(context);
    const uint32_t name = bound ? bound->name : 0;
    BufferObject* buffer = name ? bound->buffer : nullptr;
    const DriverHookTable& hooks = context->hooks;
    if (name == a.cachedBufferName) {
        if (state->attribBuffers[record] == buffer) return;
        if (buffer && hooks.VertexBufferBound) hooks.VertexBufferBound(context, buffer, kBufferArray);
        holdArrayBuffer(context, arrays, state, record, buffer);
        *changes |= VA_DIRTY_BUFFER;
        return;
    }
    const uint32_t bit = 1u << record;
    if (!a.cachedBufferName || !name) *changes |= VA_DIRTY_FORMAT | VA_DIRTY_POINTER;
    const bool hadBuffer = a.cachedBufferName != 0;
    a.cachedBufferName = name;
    if (name)
        state->bufferBackedMask |= bit;
    else
        state->bufferBackedMask &= ~bit;
    BufferObject* old = state->attribBuffers[record];
    if (hadBuffer && old && hooks.VertexBufferUnbound) hooks.VertexBufferUnbound(context, old, kBufferArray);
    if (buffer && hooks.VertexBufferBound) hooks.VertexBufferBound(context, buffer, kBufferArray);
    holdArrayBuffer(context, arrays, state, record, buffer);
    *changes |= VA_DIRTY_BUFFER;
}

void storeArray(GLContext* context, int record, int32_t size, uint32_t type, int32_t stride, const void* pointer,
                uint8_t normalized) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    VertexArrayState* state = arrays ? arrays->currentVertexArray : nullptr;
    if (!state) return;
    uint32_t changes = 0;
    takeArrayBuffer(context, arrays, state, record, &changes);
    vertexAttribSetFormat(&changes, &state->attribs[record], uint32_t(size), type, uint32_t(stride), 0, pointer,
                          normalized, 0, 0);
    arrays->vertexArrayDirty |= changes;
    // A changed layout sends the draw entries back to choosing their paths;
    // a new pointer alone keeps the chosen ones.
    if (arrays->vertexArrayDirty & (VA_DIRTY_FORMAT | VA_DIRTY_COMPONENTS)) resetDrawDispatchToInstallers(context);
}

int texCoordRecord(const GLContext* context) {
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    return kAttribTexCoord0 + int(arrays ? arrays->defaultVertexArray.clientActiveTexture % 8 : 0);
}

// The layout of one interleaved format: which arrays it has and their
// sizes, the colour's type, and the bytes of one vertex.
struct Interleaved {
    uint32_t format;
    int texCoords, colors, normals, vertices;
    uint32_t colorType;
    int32_t vertexBytes;
};

constexpr int32_t kF = sizeof(float);
constexpr Interleaved kInterleaved[] = {
    {GL_V2F, 0, 0, 0, 2, 0, 2 * kF},
    {GL_V3F, 0, 0, 0, 3, 0, 3 * kF},
    {GL_C4UB_V2F, 0, 4, 0, 2, GL_UNSIGNED_BYTE, 4 + 2 * kF},
    {GL_C4UB_V3F, 0, 4, 0, 3, GL_UNSIGNED_BYTE, 4 + 3 * kF},
    {GL_C3F_V3F, 0, 3, 0, 3, GL_FLOAT, 6 * kF},
    {GL_N3F_V3F, 0, 0, 3, 3, 0, 6 * kF},
    {GL_C4F_N3F_V3F, 0, 4, 3, 3, GL_FLOAT, 10 * kF},
    {GL_T2F_V3F, 2, 0, 0, 3, 0, 5 * kF},
    {GL_T4F_V4F, 4, 0, 0, 4, 0, 8 * kF},
    {GL_T2F_C4UB_V3F, 2, 4, 0, 3, GL_UNSIGNED_BYTE, 4 + 5 * kF},
    {GL_T2F_C3F_V3F, 2, 3, 0, 3, GL_FLOAT, 8 * kF},
    {GL_T2F_N3F_V3F, 2, 0, 3, 3, 0, 8 * kF},
    {GL_T2F_C4F_N3F_V3F, 2, 4, 3, 3, GL_FLOAT, 12 * kF},
    {GL_T4F_C4F_N3F_V4F, 4, 4, 3, 4, GL_FLOAT, 15 * kF},
};

void enableArray(GLContext* context, uint32_t array, bool on) {
    if (on)
        implEnableClientState(context, array);
    else
        implDisableClientState(context, array);
}

}  // namespace

void vertexPointer(GLContext* context, int32_t size, uint32_t type, int32_t stride, const void* pointer) {
    storeArray(context, kAttribPosition, size, type, stride, pointer, 0);
}

void texCoordPointer(GLContext* context, int32_t size, uint32_t type, int32_t stride, const void* pointer) {
    storeArray(context, texCoordRecord(context), size, type, stride, pointer, 0);
}

void normalPointer(GLContext* context, uint32_t type, int32_t stride, const void* pointer) {
    storeArray(context, kNormalArray, 3, type, stride, pointer, 1);
}

void colorPointer(GLContext* context, int32_t size, uint32_t type, int32_t stride, const void* pointer) {
    storeArray(context, kColorArray, size, type, stride, pointer, 1);
}

void secondaryColorPointer(GLContext* context, int32_t size, uint32_t type, int32_t stride, const void* pointer) {
    storeArray(context, kSecondaryColorArray, size, type, stride, pointer, 1);
}

void indexPointer(GLContext* context, uint32_t type, int32_t stride, const void* pointer) {
    storeArray(context, kIndexArray, 1, type, stride, pointer, 0);
}

void fogCoordPointer(GLContext* context, uint32_t type, int32_t stride, const void* pointer) {
    storeArray(context, kFogCoordArray, 1, type, stride, pointer, 0);
}

void edgeFlagPointer(GLContext* context, int32_t stride, const void* pointer) {
    storeArray(context, kAttribEdgeFlag, 1, GL_UNSIGNED_BYTE, stride, pointer, 0);
}

void pointSizePointer(GLContext* context, uint32_t type, int32_t stride, const void* pointer) {
    if (stride < 0) return glRecordErrorIn(context, kGLInvalidValue);
    if (type != GL_FLOAT && type != GL_FIXED) return glRecordErrorIn(context, kGLInvalidEnum);
    storeArray(context, kIndexArray, 1, type, stride, pointer, 0);
}

void interleavedArrays(GLContext* context, uint32_t format, int32_t stride, const void* pointer) {
    const Interleaved* layout = nullptr;
    for (const Interleaved& row : kInterleaved)
        if (row.format == format) layout = &row;
    if (!layout) return glChecksArguments(context) ? glRecordErrorIn(context, kGLInvalidEnum) : void();
    const int32_t step = stride ? stride : layout->vertexBytes;
    // The pointer may be an offset into a buffer: counted as a number.
    const auto at = [pointer](int32_t offset) {
        return reinterpret_cast<const void*>(uintptr_t(pointer) + uintptr_t(offset));
    };
    const int32_t colorBytes = layout->colorType == GL_UNSIGNED_BYTE ? 4 : layout->colors * kF;
    const int32_t texBytes = layout->texCoords * kF, normalOffset = texBytes + (layout->colors ? colorBytes : 0);
    const int32_t vertexOffset = normalOffset + layout->normals * kF;
    enableArray(context, GL_EDGE_FLAG_ARRAY, false);
    enableArray(context, GL_INDEX_ARRAY, false);
    enableArray(context, GL_FOG_COORD_ARRAY, false);
    enableArray(context, GL_SECONDARY_COLOR_ARRAY, false);
    enableArray(context, GL_TEXTURE_COORD_ARRAY, layout->texCoords != 0);
    if (layout->texCoords) texCoordPointer(context, layout->texCoords, GL_FLOAT, step, at(0));
    enableArray(context, GL_COLOR_ARRAY, layout->colors != 0);
    if (layout->colors) colorPointer(context, layout->colors, layout->colorType, step, at(texBytes));
    enableArray(context, GL_NORMAL_ARRAY, layout->normals != 0);
    if (layout->normals) normalPointer(context, GL_FLOAT, step, at(normalOffset));
    enableArray(context, GL_VERTEX_ARRAY, true);
    vertexPointer(context, layout->vertices, GL_FLOAT, step, at(vertexOffset));
}
