// glDrawArrays and glDrawElements while a list is compiled: the enabled
// arrays are read now, element by element, into compiled vertex blocks, so
// that later changes of the arrays or of their contents do not reach the
// list.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "gl/dlist/dlist_array_capture.h"
#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_vertex_block.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/draw/vertex_array.h"
#include "gl/objects/buffer_object.h"

namespace {

constexpr uint32_t kLastMode = 13;
constexpr uint32_t kTriangleChunk = 65529;
constexpr uint32_t kEdgeFlagSlot = 6;

// The attribute an element code stands for.
struct CodeAttr {
    uint32_t bit, code, slot, size;
};

bool attrOfCode(uint32_t code, bool last, CodeAttr* a) {
    if (code >= kCaptureVertex2 && code <= kCaptureVertex2 + 2) {
        const uint32_t k = code - kCaptureVertex2;
        *a = {k, k, 0, 2 + k};
    } else if (code == kCaptureGeneric4 && last) {
        *a = {2, 2, 16, 4};  // the position from generic attribute 0
    } else if (code == kCaptureColor3) {
        *a = {3, 3, 3, 3};
    } else if (code == kCaptureColor4) {
        *a = {4, 4, 3, 4};
    } else if (code == kCaptureColor4ub) {
        *a = {5, 5, 3, 1};
    } else if (code == kCaptureNormal3) {
        *a = {6, 6, 2, 3};
    } else if (code >= kCaptureTexCoord2 && code < kCaptureTexCoord2 + 24) {
        const uint32_t k = code - kCaptureTexCoord2;  // 0-7 two, 8-15 three, 16-23 four components
        *a = {7 + k, 7 + k, 8 + k % 8, 2 + k / 8};
    } else if (code == kCaptureEdgeFlag) {
        *a = {31, 31, kEdgeFlagSlot, 0};
    } else if (code == kCaptureSecondaryColor3) {
        *a = {32, 32, 4, 3};
    } else if (code == kCaptureFogCoord) {
        *a = {33, 33, 5, 1};
    } else if (code > kCaptureGeneric4 && code <= kCaptureLastCode) {
        const uint32_t k = code - kCaptureGeneric4;
        *a = {34 + k, 34 + k, 16 + k, 4};
    } else {
        return false;
    }
    return true;
}

bool keepsEdgeFlags(uint32_t mode) {
    return mode == GL_TRIANGLES || mode == GL_QUADS || mode == GL_POLYGON || mode == GL_TRIANGLES_ADJACENCY;
}
bool lineMode(uint32_t mode) { return mode == GL_LINES || mode == GL_LINE_LOOP || mode == GL_LINE_STRIP; }

void widen(float* b, const float* p, uint32_t size) {
    float x = p[0], y = p[1], z = size >= 3 ? p[2] : 0.0f;
    if (size == 4) {
        const float r = 1.0f / p[3];
        x *= r, y *= r, z *= r;
    }
    b[0] = x < b[0] ? x : b[0];
    b[1] = x > b[1] ? x : b[1];
    b[2] = y < b[2] ? y : b[2];
    b[3] = y > b[3] ? y : b[3];
    if (size == 2) {
        b[4] = b[5] = 0.0f;
    } else {
        b[4] = z < b[4] ? z : b[4];
        b[5] = z > b[5] ? z : b[5];
    }
}

// The layout the first element's codes give.
struct ArrayLayout {
    uint32_t codes[kCaptureMaxCommands];
    uint32_t codeCount = 0;
    uint64_t layoutCode = 0, attribMask = 0;
    uint32_t slotMask = 0, attribCount = 0, stride = 0;
    int32_t offsets[32] = {};
    uint32_t sizes[32] = {};
    uint32_t positionOffset = 0, positionSize = 0;
    bool edgeFlags = false;
};

// Reads the elements of one draw; element(i) gives the array index of the
// draw's element i.
template <typename Element>
void captureDraw(GLContext* context, uint32_t mode, uint32_t count, Element element) {
    if (count == 0) return;
    ArrayLayout L;
    uint8_t values[kCaptureMaxDataBytes];
    uint8_t* cursor = values;
    uint8_t flag = 1;
    if (captureArrayElements(context, int32_t(element(0)), nullptr, &cursor, &flag, L.codes) == GL_INVALID_OPERATION)
        return dlistSaveErrorInvalidOperation(context);
    while (L.codeCount < kCaptureMaxCommands && L.codes[L.codeCount]) ++L.codeCount;
    // Neither the vertex array nor generic attribute 0: nothing to draw.
    CodeAttr a;
    if (!L.codeCount || !attrOfCode(L.codes[L.codeCount - 1], true, &a) || a.bit > 2) return;
    for (uint32_t i = 0; i < L.codeCount; ++i) {
        if (!attrOfCode(L.codes[i], i + 1 == L.codeCount, &a)) return;
        if (a.slot == kEdgeFlagSlot) {
            if (!keepsEdgeFlags(mode)) continue;
            L.edgeFlags = true;
        } else {
            ++L.attribCount;
        }
        if (a.bit <= 2) L.positionOffset = L.stride, L.positionSize = a.size;
        L.layoutCode = L.layoutCode * 64 + a.code;
        L.attribMask |= uint64_t(1) << a.bit;
        L.slotMask |= 1u << a.slot;
        L.offsets[a.slot] = int32_t(L.stride);
        L.sizes[a.slot] = a.size;
        L.stride += a.size;
    }

    DlistCompileState* state = dlistCompileState(context);
    for (uint32_t done = 0; done < count;) {
        const uint32_t chunk = mode == GL_TRIANGLES && count - done > kTriangleChunk ? kTriangleChunk : count - done;
        const uint64_t bytes = uint64_t(L.stride) * 4 * chunk;
        VertexBatch* block = nullptr;
        if (state && state->lastVertexBlock)
            block = reinterpret_cast<VertexBatch*>(dlistNodePayload(state->lastVertexBlock));
        const bool join = block && block->vertexCount + chunk <= kVertexBlockMaxJoined &&
                          block->attribMask == L.attribMask && block->slotMask == L.slotMask && !block->edgeFlags &&
                          !L.edgeFlags && block->stride == L.stride &&
                          memcmp(block->slotOffsets, L.offsets, sizeof L.offsets) == 0 &&
                          (block->mode == mode || (lineMode(block->mode) && lineMode(mode)));
        DlistNode* node;
        uint8_t* data;
        uint8_t* edges = nullptr;
        VertexBatch* header;
        if (join) {
            node = dlist_alloc_node(context, bytes);
            if (!node) return;
            node->opcode = kDlVertexBlockContinuation;
            node->mode = mode;
            if (block->mode != mode) block->mode = GL_LINE_STRIP;
            header = block;
            data = dlistNodePayload(node);
        } else {
            const VertexBlockShape shape{L.layoutCode, L.attribMask, L.slotMask, L.attribCount,
                                         L.stride,     L.offsets,    L.sizes};
            node = dlistNewVertexBlock(context, mode, shape, bytes, L.edgeFlags ? chunk : 0);
            if (!node) return;
            header = reinterpret_cast<VertexBatch*>(dlistNodePayload(node));
            header->arrayCapture = 1;
            edges = header->edgeFlags;
            data = dlistNodePayload(node) + kVertexBatchHeaderBytes;
        }
        for (uint32_t i = 0; i < chunk; ++i) {
            uint32_t codes[kCaptureMaxCommands];
            cursor = values;
            flag = 1;
            captureArrayElements(context, int32_t(element(done + i)), nullptr, &cursor, &flag, codes);
            float* vertex = reinterpret_cast<float*>(data) + size_t(i) * L.stride;
            // An element an array cannot give (one past the end of its
            // buffer) leaves the vertex zero rather than shifting the rest.
            if (memcmp(codes, L.codes, 4 * size_t(L.codeCount) + 4) != 0) {
                memset(vertex, 0, 4 * size_t(L.stride));
            } else {
                memcpy(vertex, values, 4 * size_t(L.stride));
                widen(header->bounds, vertex + L.positionOffset, L.positionSize);
            }
            if (edges) edges[i] = flag;
        }
        header->vertexCount += chunk;
        header->subBlockCount += 1;
        dlist_append_node(context, node);
        done += chunk;
    }
}

uint32_t indexBytes(uint32_t type) {
    switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_UNSIGNED_INT: return 4;
    default: return 0;
    }
}

}  // namespace

void glDrawArrays_save_body(GLContext* context, GLenum mode, GLint first, GLsizei count) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        DLIST_EXECUTE(glDrawArrays, mode, first, count);
        dlistKeepCompileCopy(context);
    }
    if (mode > kLastMode) return dlistSaveErrorInvalidEnum(context);
    // A negative first would read before the arrays: refused as the
    // command itself refuses it.
    if (count < 0 || first < 0) return dlistSaveErrorInvalidValue(context);
    captureDraw(context, mode, uint32_t(count), [first](uint32_t i) { return uint32_t(first) + i; });
}

void glDrawElements_save_body(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        DLIST_EXECUTE(glDrawElements, mode, count, type, indices);
        dlistKeepCompileCopy(context);
    }
    const uint32_t size = indexBytes(type);
    if (mode > kLastMode || !size) return dlistSaveErrorInvalidEnum(context);
    if (count < 0) return dlistSaveErrorInvalidValue(context);
    if (count == 0) return;
    const uint8_t* list = static_cast<const uint8_t*>(indices);
    const VertexArrayState* arrays = currentVertexArray(context);
    BufferObject* buffer = arrays ? arrays->elementBuffer : nullptr;
    if (buffer) {
        // The indices lie in the element array buffer at the offset given:
        // they must lie wholly inside it.
        const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
        if (buffer->size < 0 || offset + uint64_t(size) * uint32_t(count) > uint64_t(buffer->size) ||
            !context->hooks.MapBuffer)
            return dlistSaveErrorInvalidOperation(context);
        buffer->mapOffset = 0;
        buffer->mapLength = buffer->size;
        const auto* base = static_cast<const uint8_t*>(context->hooks.MapBuffer(context, buffer));
        if (!base) return;
        list = base + offset;
    }
    if (list) {
        captureDraw(context, mode, uint32_t(count), [list, type](uint32_t i) -> uint32_t {
            switch (type) {
            case GL_UNSIGNED_BYTE: return list[i];
            case GL_UNSIGNED_SHORT: {
                uint16_t v;
                memcpy(&v, list + 2 * size_t(i), 2);
                return v;
            }
            default: {
                uint32_t v;
                memcpy(&v, list + 4 * size_t(i), 4);
                return v;
            }
            }
        });
    }
    if (buffer && context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, buffer);
}
