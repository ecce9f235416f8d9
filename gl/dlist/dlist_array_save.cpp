// glDrawArrays and glDrawElements while a list is compiled: the enabled
// arrays are read now, element by element, into compiled vertex blocks, so
// that later changes of the arrays or of their contents do not reach the
// list.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gl/context/array_capture.h"
#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_vertex_block.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/dlist/array_capture.h"

namespace {

constexpr uint32_t kLastMode = GL_PATCHES;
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

// The layout an element's codes give.
struct ArrayLayout {
    uint32_t codes[kCaptureMaxCommands] = {};
    uint32_t codeCount = 0;
    uint64_t layoutCode = 0, attribMask = 0;
    uint32_t slotMask = 0, attribCount = 0, stride = 0;
    int32_t offsets[32] = {};
    uint32_t sizes[32] = {};
    uint32_t positionOffset = 0, positionSize = 0;
    bool edgeFlags = false;
};

// The header fields of the codes for a draw of this mode; false when the
// codes hold no position (neither the vertex array nor generic attribute 0)
// or one the layout has no attribute for.
bool layoutOfCodes(ArrayLayout* L, uint32_t mode) {
    CodeAttr a;
    if (!L->codeCount || !attrOfCode(L->codes[L->codeCount - 1], true, &a) || a.bit > 2) return false;
    for (uint32_t i = 0; i < L->codeCount; ++i) {
        if (!attrOfCode(L->codes[i], i + 1 == L->codeCount, &a)) return false;
        if (a.slot == kEdgeFlagSlot) {
            if (!keepsEdgeFlags(mode)) continue;
            L->edgeFlags = true;
        } else {
            ++L->attribCount;
        }
        if (a.bit <= 2) L->positionOffset = L->stride, L->positionSize = a.size;
        L->layoutCode = L->layoutCode * 64 + a.code;
        L->attribMask |= uint64_t(1) << a.bit;
        L->slotMask |= 1u << a.slot;
        L->offsets[a.slot] = int32_t(L->stride);
        L->sizes[a.slot] = a.size;
        L->stride += a.size;
    }
    return true;
}

// Direct copies: layouts of float arrays (and a colour of four unsigned
// bytes) whose elements are copied as they are, without converting them
// one component at a time. Codes: position x, y; x, y, z; packed colour with
// x, y and with x, y, z; colour r, g, b with x, y, z; normal with x, y, z;
// unit 0 s, t with x, y, z; unit 0 s, t, r, q with x, y, z, w.
constexpr uint64_t kDirectCopyLayouts[] = {0, 1, 320, 321, 193, 385, 449, 1474};

// The direct copy the arrays allow for this layout (its layout code + 1), or
// 0: every enabled array in client memory at a pointer, the position from
// the vertex array, every array of the layout GL_FLOAT with the size the
// copy reads (the packed colour GL_UNSIGNED_BYTE of size 4).
uint32_t selectDirectCopy(GLContext* context, const ArrayLayout& L) {
    bool listed = false;
    for (uint64_t code : kDirectCopyLayouts) listed |= L.layoutCode == code;
    const VertexArrayState* arrays = currentVertexArray(context);
    if (!listed || !arrays || (arrays->enabledMask & arrays->bufferBackedMask)) return 0;
    for (uint32_t i = 0; i < L.codeCount; ++i) {
        CodeAttr a;
        if (!attrOfCode(L.codes[i], i + 1 == L.codeCount, &a) || a.slot == kEdgeFlagSlot ||
            a.slot >= uint32_t(kAttribGeneric0))
            return 0;
        const VertexAttribArray& array = arrays->attribs[a.slot];
        if (!array.pointer) return 0;
        const bool packed = a.code == 5;
        if (packed ? array.type != GL_UNSIGNED_BYTE || array.size != 4 : array.type != GL_FLOAT || array.size != a.size)
            return 0;
    }
    return uint32_t(L.layoutCode) + 1;
}

// One array a direct copy reads: its element 0, the bytes between elements
// and the words it takes at its offset in the vertex.
struct CopySource {
    const uint8_t* base;
    uint32_t stride, words, offset;
};

uint32_t copySources(GLContext* context, const ArrayLayout& L, CopySource* out) {
    const VertexArrayState* arrays = currentVertexArray(context);
    uint32_t n = 0;
    for (uint32_t i = 0; i < L.codeCount; ++i) {
        // The direct copy is chosen only where every code names an array.
        CodeAttr a{};
        attrOfCode(L.codes[i], i + 1 == L.codeCount, &a);
        const VertexAttribArray& array = arrays->attribs[a.slot];
        out[n++] = {static_cast<const uint8_t*>(array.pointer), array.effectiveStride, a.size,
                    uint32_t(L.offsets[a.slot])};
    }
    return n;
}

// Reads the elements of one draw; element(i) gives the array index of the
// draw's element i.
template <typename Element>
void captureDraw(GLContext* context, uint32_t mode, uint32_t count, Element element) {
    // A draw of nothing still holds its place: between the caller's glBegin
    // and glEnd it is refused as the draw itself would be.
    if (count == 0) return void(dlistRecord(context, kDlEmptyArrayDraw, nullptr, 0));
    DlistCompileState* state = dlistCompileState(context);
    VertexArrayContext* arrays = context->modules.vertexArrays;
    ArrayLayout L;
    uint8_t values[kCaptureMaxDataBytes];
    uint8_t* cursor = values;
    uint8_t flag = 1;
    VertexBatch* last = state && state->lastVertexBlock
                            ? reinterpret_cast<VertexBatch*>(dlistNodePayload(state->lastVertexBlock))
                            : nullptr;
    const bool reuse = last && last->arrayCapture && state->arrayCodeCount && arrays && !arrays->arrayLayoutChanged;
    if (reuse) {
        // The arrays have the layout of the block before: its codes and copy.
        if (captureArraysMapped(context)) return dlistSaveErrorInvalidOperation(context);
        memcpy(L.codes, state->arrayCodes, sizeof L.codes);
        L.codeCount = state->arrayCodeCount;
    } else {
        // An index past the arrays' numbering (a base-vertex sum that
        // wrapped) names no element: the layout comes from element 0, its
        // vertex stays zero.
        const uint32_t first = element(0) > uint32_t(INT32_MAX) ? 0 : element(0);
        if (captureArrayElements(context, int32_t(first), nullptr, &cursor, &flag, L.codes) == GL_INVALID_OPERATION)
            return dlistSaveErrorInvalidOperation(context);
        while (L.codeCount < kCaptureMaxCommands && L.codes[L.codeCount]) ++L.codeCount;
    }
    // Neither the vertex array nor generic attribute 0: nothing to draw.
    if (!layoutOfCodes(&L, mode)) return void(dlistRecord(context, kDlEmptyArrayDraw, nullptr, 0));
    if (!reuse && state) {
        memcpy(state->arrayCodes, L.codes, sizeof L.codes);
        state->arrayCodeCount = L.codeCount;
        state->arrayDirectCopy = selectDirectCopy(context, L);
        if (arrays) arrays->arrayLayoutChanged = 0;
    }
    const uint32_t directCopy = state && !L.edgeFlags ? state->arrayDirectCopy : 0;
    CopySource sources[kCaptureMaxCommands];
    const uint32_t sourceCount = directCopy ? copySources(context, L, sources) : 0;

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
            const uint32_t index = element(done + i);
            float* vertex = reinterpret_cast<float*>(data) + size_t(i) * L.stride;
            if (directCopy && index <= uint32_t(INT32_MAX)) {
                for (uint32_t k = 0; k < sourceCount; ++k) {
                    const CopySource& c = sources[k];
                    memcpy(vertex + c.offset, c.base + uint64_t(index) * c.stride, 4 * size_t(c.words));
                }
                widen(header->bounds, vertex + L.positionOffset, L.positionSize);
                continue;
            }
            uint32_t codes[kCaptureMaxCommands] = {};
            cursor = values;
            flag = 1;
            if (index <= uint32_t(INT32_MAX))
                captureArrayElements(context, int32_t(index), nullptr, &cursor, &flag, codes);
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
    // A draw between a compiled glBegin and glEnd is the error it gives.
    if (dlistCompilePrimitiveOpen(context)) return dlistSaveErrorInvalidOperation(context);
    if (mode > kLastMode) return dlistSaveErrorInvalidEnum(context);
    // A negative first would read before the arrays: refused as the
    // command itself refuses it.
    if (count < 0 || first < 0) return dlistSaveErrorInvalidValue(context);
    captureDraw(context, mode, uint32_t(count), [first](uint32_t i) { return uint32_t(first) + i; });
}

namespace {

// The count indices of a draw as 32-bit values: from client memory, or from
// the element array buffer's contents at the offset indices, where they
// must lie wholly inside a buffer the application has not mapped (else
// GL_INVALID_OPERATION is kept in the draw's place and false returned).
// Null client indices give none.
bool readIndices(GLContext* context, uint32_t count, uint32_t type, const void* indices, std::vector<uint32_t>* out) {
    const uint32_t size = indexBytes(type);
    const uint8_t* list = static_cast<const uint8_t*>(indices);
    const VertexArrayState* arrays = currentVertexArray(context);
    BufferObject* buffer = arrays ? arrays->elementBuffer : nullptr;
    if (buffer) {
        const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
        if (buffer->size < 0 || buffer->mapped || offset + uint64_t(size) * count > uint64_t(buffer->size) ||
            !context->hooks.MapBuffer) {
            dlistSaveErrorInvalidOperation(context);
            return false;
        }
        buffer->mapOffset = 0;
        buffer->mapLength = buffer->size;
        const auto* base = static_cast<const uint8_t*>(context->hooks.MapBuffer(context, buffer));
        list = base ? base + offset : nullptr;
    }
    if (list) {
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (size == 1) {
                (*out)[i] = list[i];
            } else if (size == 2) {
                uint16_t v;
                memcpy(&v, list + 2 * size_t(i), 2);
                (*out)[i] = v;
            } else {
                memcpy(&(*out)[i], list + 4 * size_t(i), 4);
            }
        }
    }
    if (buffer && context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, buffer);
    return true;
}

}  // namespace

void glDrawElements_save_body(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        DLIST_EXECUTE(glDrawElements, mode, count, type, indices);
        dlistKeepCompileCopy(context);
    }
    // A draw between a compiled glBegin and glEnd is the error it gives.
    if (dlistCompilePrimitiveOpen(context)) return dlistSaveErrorInvalidOperation(context);
    if (mode > kLastMode || !indexBytes(type)) return dlistSaveErrorInvalidEnum(context);
    if (count < 0) return dlistSaveErrorInvalidValue(context);
    if (count == 0) return void(dlistRecord(context, kDlEmptyArrayDraw, nullptr, 0));
    std::vector<uint32_t> list;
    if (!readIndices(context, uint32_t(count), type, indices, &list) || list.empty()) return;
    captureDraw(context, mode, uint32_t(count), [&list](uint32_t i) { return list[i]; });
}

// ---- Draws recorded as the plain draws they amount to --------------------------------
// None executes first on its own: in GL_COMPILE_AND_EXECUTE mode the plain
// draw it becomes executes.

void glDrawRangeElements_save_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                   GLenum type, const void* indices) {
    if (end < start) return dlistSaveErrorInvalidValue(context);
    glDrawElements_save_body(context, mode, count, type, indices);
}

// The indices with the base vertex added, drawn as client memory of 32-bit
// indices; a sum past 32 bits names no element.
void glDrawElementsBaseVertex_save_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                        const void* indices, GLint basevertex) {
    if (!indexBytes(type)) return dlistSaveErrorInvalidEnum(context);
    if (count <= 0) return glDrawElements_save_body(context, mode, count, GL_UNSIGNED_INT, indices);
    std::vector<uint32_t> list;
    if (!readIndices(context, uint32_t(count), type, indices, &list) || list.empty()) return;
    const uint32_t base = uint32_t(basevertex);
    for (uint32_t& e : list) e = e >= ~base ? 0xFFFFFFFFu : base + e;
    VertexArrayState* arrays = currentVertexArray(context);
    BufferObject* bound = arrays ? arrays->elementBuffer : nullptr;
    if (arrays) arrays->elementBuffer = nullptr;
    glDrawElements_save_body(context, mode, count, GL_UNSIGNED_INT, list.data());
    if (arrays) arrays->elementBuffer = bound;
}

void glDrawRangeElementsBaseVertex_save_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                             GLenum type, const void* indices, GLint basevertex) {
    if (end < start) return dlistSaveErrorInvalidValue(context);
    glDrawElementsBaseVertex_save_body(context, mode, count, type, indices, basevertex);
}

void glMultiDrawArrays_save_body(GLContext* context, GLenum mode, const GLint* first, const GLsizei* count,
                                 GLsizei drawcount) {
    if (!first || !count) return;
    for (GLsizei i = 0; i < drawcount; ++i)
        if (count[i] >= 1) glDrawArrays_save_body(context, mode, first[i], count[i]);
}

void glMultiDrawElements_save_body(GLContext* context, GLenum mode, const GLsizei* count, GLenum type,
                                   const void* const* indices, GLsizei drawcount) {
    if (!count || !indices) return;
    for (GLsizei i = 0; i < drawcount; ++i)
        if (count[i] >= 1) glDrawElements_save_body(context, mode, count[i], type, indices[i]);
}

void glMultiDrawElementsBaseVertex_save_body(GLContext* context, GLenum mode, const GLsizei* count, GLenum type,
                                             const void* const* indices, GLsizei drawcount, const GLint* basevertex) {
    if (!count || !indices || !basevertex) return;
    for (GLsizei i = 0; i < drawcount; ++i)
        if (count[i] >= 1) glDrawElementsBaseVertex_save_body(context, mode, count[i], type, indices[i], basevertex[i]);
}

// ---- Indirect draws: the commands read while compiling --------------------------------

namespace {

// drawcount commands of words words each, stride bytes apart, from client
// memory or from the bound draw-indirect buffer at the offset indirect. A
// range past the buffer keeps GL_INVALID_OPERATION; null client memory, or a
// buffer that cannot be mapped, gives no commands.
bool readIndirect(GLContext* context, const void* indirect, uint32_t words, uint32_t drawcount, uint32_t stride,
                  std::vector<uint32_t>* out) {
    if (drawcount == 0) return true;
    const uint64_t span = uint64_t(stride) * (drawcount - 1) + 4 * words;
    PixelBufferMemory memory(context, indirect, kBufferDrawIndirect);
    if (memory.bufferNamed() && (!memory.bufferBound() || !memory.holds(span) || memory.buffer()->mapped)) {
        dlistSaveErrorInvalidOperation(context);
        return false;
    }
    const uint8_t* base = memory.start();
    if (!base) return true;
    out->resize(size_t(drawcount) * words);
    for (uint32_t i = 0; i < drawcount; ++i) memcpy(&(*out)[size_t(i) * words], base + uint64_t(stride) * i, 4 * words);
    return true;
}

}  // namespace

// {count, instance count, first, base instance}; the instances are ignored.
void glDrawArraysIndirect_save_body(GLContext* context, GLenum mode, const void* indirect) {
    std::vector<uint32_t> c;
    if (!readIndirect(context, indirect, 4, 1, 16, &c) || c.empty()) return;
    glDrawArrays_save_body(context, mode, GLint(c[2]), GLsizei(c[0]));
}

void glMultiDrawArraysIndirect_save_body(GLContext* context, GLenum mode, const void* indirect, GLsizei drawcount,
                                         GLsizei stride) {
    if (drawcount < 0 || stride < 0 || stride % 4) return dlistSaveErrorInvalidValue(context);
    std::vector<uint32_t> c;
    if (!readIndirect(context, indirect, 4, uint32_t(drawcount), stride ? uint32_t(stride) : 16, &c)) return;
    for (size_t i = 0; i + 4 <= c.size(); i += 4) glDrawArrays_save_body(context, mode, GLint(c[i + 2]), GLsizei(c[i]));
}

// {count, instance count, first index, base vertex, base instance}: the
// first index becomes a byte offset into the element array buffer.
void glDrawElementsIndirect_save_body(GLContext* context, GLenum mode, GLenum type, const void* indirect) {
    const VertexArrayState* arrays = currentVertexArray(context);
    if (!arrays || !arrays->elementBuffer) return dlistSaveErrorInvalidOperation(context);
    if (reinterpret_cast<uintptr_t>(indirect) % 4) return dlistSaveErrorInvalidValue(context);
    std::vector<uint32_t> c;
    if (!readIndirect(context, indirect, 5, 1, 20, &c) || c.empty()) return;
    const uintptr_t offset = uintptr_t(c[2]) * indexBytes(type);
    glDrawElementsBaseVertex_save_body(context, mode, GLsizei(c[0]), type, reinterpret_cast<const void*>(offset),
                                       GLint(c[3]));
}

void glMultiDrawElementsIndirect_save_body(GLContext* context, GLenum mode, GLenum type, const void* indirect,
                                           GLsizei drawcount, GLsizei stride) {
    if (drawcount < 0 || stride < 0 || stride % 4) return dlistSaveErrorInvalidValue(context);
    std::vector<uint32_t> c;
    if (!readIndirect(context, indirect, 5, uint32_t(drawcount), stride ? uint32_t(stride) : 20, &c)) return;
    for (size_t i = 0; i + 5 <= c.size(); i += 5) {
        const uintptr_t offset = uintptr_t(c[i + 2]) * indexBytes(type);
        glDrawElementsBaseVertex_save_body(context, mode, GLsizei(c[i]), type, reinterpret_cast<const void*>(offset),
                                           GLint(c[i + 3]));
    }
}

// ---- Transform-feedback draws: the vertex count the capture left ----------------------

void glDrawTransformFeedbackStream_save_body(GLContext* context, GLenum mode, GLuint id, GLuint stream) {
    if (stream >= context->limits.maxVertexStreams) return dlistSaveErrorInvalidValue(context);
    TransformFeedbackState* state = context->modules.transformFeedback;
    if (!state) return;
    TransformFeedbackObject* object = state->defaultObject;
    if (id) {
        if (!implIsTransformFeedback(context, id)) return dlistSaveErrorInvalidValue(context);
        void* found = nullptr;
        nameTableLookup(context, context->names.transformFeedbacks, id, &found);
        object = static_cast<TransformFeedbackObject*>(found);
    }
    if (!object || !(object->head.state & kXfbEnded)) return dlistSaveErrorInvalidOperation(context);
    // The hardware layer tells the count of the object's stream while it is
    // the draw source.
    state->drawSource = object;
    state->drawSourceStream = stream;
    const intptr_t count = context->hooks.DrawTransformFeedback ? context->hooks.DrawTransformFeedback(context) : 0;
    state->drawSource = nullptr;
    state->drawSourceStream = 0;
    if (count > 0 && count <= INT32_MAX) glDrawArrays_save_body(context, mode, 0, GLsizei(count));
}

// ---- One element: the attribute and vertex commands it amounts to ---------------------

namespace {

void recordFloats(GLContext* context, DlistOpcode opcode, const uint8_t* values, uint32_t n,
                  const uint32_t* head = nullptr) {
    uint8_t payload[20];
    uint32_t at = 0;
    if (head) memcpy(payload, head, 4), at = 4;
    memcpy(payload + at, values, 4 * n);
    dlistRecord(context, opcode, payload, at + 4 * n);
}

}  // namespace

// In GL_COMPILE_AND_EXECUTE mode the element executes once, as
// glArrayElement; the nodes recorded for it do not execute again. A
// negative element names none: GL_INVALID_VALUE is kept.
void glArrayElement_save_body(GLContext* context, GLint i) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        DLIST_EXECUTE(glArrayElement, i);
        dlistKeepCompileCopy(context);
    }
    if (i < 0) return dlistSaveErrorInvalidValue(context);
    uint8_t values[kCaptureMaxDataBytes];
    uint8_t* cursor = values;
    uint8_t flag = 1;
    uint32_t codes[kCaptureMaxCommands] = {};
    const uint32_t error = captureArrayElements(context, i, nullptr, &cursor, &flag, codes);
    if (error) return dlistSaveError(context, error);
    const uint8_t* v = values;
    for (uint32_t k = 0; k < kCaptureMaxCommands && codes[k]; ++k) {
        const uint32_t code = codes[k];
        const bool last = k + 1 == kCaptureMaxCommands || codes[k + 1] == 0;
        if (code >= kCaptureVertex2 && code <= kCaptureVertex2 + 2) {
            const uint32_t n = 2 + code - kCaptureVertex2;
            recordFloats(context, DlistOpcode(kDlVertex2fv + int(n) - 2), v, n);
            return;
        }
        if (code >= kCaptureTexCoord2 && code < kCaptureTexCoord2 + 24) {
            const uint32_t n = 2 + (code - kCaptureTexCoord2) / 8, unit = (code - kCaptureTexCoord2) % 8;
            const uint32_t target = GL_TEXTURE0 + unit;
            if (unit == 0)
                recordFloats(context, DlistOpcode(kDlTexCoord2fv + int(n) - 2), v, n);
            else
                recordFloats(context, DlistOpcode(kDlMultiTexCoord2fv + int(n) - 2), v, n, &target);
            v += 4 * n;
            continue;
        }
        if (code >= kCaptureGeneric4 && code <= kCaptureLastCode) {
            const uint32_t index = code - kCaptureGeneric4;
            recordFloats(context, kDlVertexAttrib4fv, v, 4, &index);
            if (index == 0 && last) return;
            v += 16;
            continue;
        }
        switch (code) {
        case kCaptureColor3: recordFloats(context, kDlColor3fv, v, 3), v += 12; break;
        case kCaptureColor4: recordFloats(context, kDlColor4fv, v, 4), v += 16; break;
        case kCaptureColor4ub: dlistRecord(context, kDlColor4ubv, v, 4), v += 4; break;
        case kCaptureNormal3: recordFloats(context, kDlNormal3fv, v, 3), v += 12; break;
        case kCaptureSecondaryColor3: recordFloats(context, kDlSecondaryColor3fv, v, 3), v += 12; break;
        case kCaptureFogCoord: recordFloats(context, kDlFogCoordf, v, 1), v += 4; break;
        case kCaptureEdgeFlag: {
            const uint32_t stored = flag;
            dlistRecord(context, kDlEdgeFlag, &stored, sizeof stored);
            break;
        }
        default: return;
        }
    }
}
