// Vertex-array draws through the vertex cache. The draw is recorded as a
// batch of its own: the pending batch is drawn first, the draw start entry
// (256 + mode) holds the first vertex and the vertex count, one entry per
// enabled array (267 + its place in kArrayOrder) names the array's client
// address with its page word and the array's size, type and normalisation,
// and the draw end (266) the words the vertices took. The vertices are
// assembled through the recording set's own attribute entries, element by
// element as glArrayElement issues them; their per-attribute entries are
// not kept, since the array entries stand for them.
//
// A replayed array draw is assembled again into the context's own area and
// compared word by word with the kept copy: the default page word, the one
// in use while nothing fills the client page table, never lets a value go
// uncompared. Equal, the kept copy is drawn; else the fresh batch is drawn
// and may be kept in its place.
//
// GL leaves the current values of the attributes whose arrays are enabled
// undefined after an array draw; the draw keeps them as they were, as the
// array draw path does.
#include "gl/immediate/vcache_array_draws.h"

#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "gl/context/gl_context.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/pending_values.h"
#include "gl/draw/draw_commands.h"
#include "gl/fixedfunc/pending_values.h"
#include "gl/immediate/imm_begin_end.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/objects/vertex_array.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"

namespace {

// The fixed-function arrays a recorded draw may read, in the order of their
// entries (opcode kVcOpDrawArray0 + place): vertex, normal, colour,
// secondary colour, fog coordinate, texture coordinates of units 0-7.
constexpr int kArrayOrder[] = {0, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr uint32_t kRecordableArrays = 0xFF3Du;
static_assert(kVcOpDrawArray0 + std::size(kArrayOrder) - 1 == kVcOpDrawArrayLast);
// Each attribute takes at most four words of a vertex; a draw whose words
// could pass the value index's range stays with the draw path.
constexpr uint32_t kWordsPerArray = 4;
constexpr GLsizei kMaxRecordedVertices = 4096;
constexpr GLenum kLastRecordedMode = GL_POLYGON;

// What a draw's entries keep of an array besides its address.
uint16_t arrayDescriptor(const VertexAttribArray& a) {
    return uint16_t((a.size & 0x7) | (a.type & 0x1FF) << 3 | (a.normalized ? 1u : 0u) << 12);
}

bool transformFeedbackActive(const GLContext* context) {
    const TransformFeedbackState* x = context->modules.transformFeedback;
    return x && x->bound && x->bound->active;
}

// The arrays of the draw, or null when the draw is not one the cache
// records: a context recording or replaying its batches, outside a list
// being compiled, rendering (not selecting or in feedback), no capture
// running, the vertex array and at most the other fixed-function arrays
// enabled, all in client memory, none mapped, and a vertex count between
// what a kept batch needs and what the value index can name.
const VertexArrayState* recordableArrays(GLContext* context, GLenum mode, GLsizei count) {
    const ImmediateState& s = context->imm;
    if (!s.vcacheMode || !s.vcStreamBase || !s.layout || !s.vertexBase || !context->vertexCacheFlags[0]) return nullptr;
    if (context->beginEnd == kBeginEndInside || context->listMode != 0 || context->renderMode != GL_RENDER)
        return nullptr;
    if (mode > kLastRecordedMode || count < GLsizei(kVcMinBatchVertices) || count > kMaxRecordedVertices)
        return nullptr;
    if (transformFeedbackActive(context)) return nullptr;
    // A draw glBegin would refuse is refused by the draw path, which leaves
    // the pending batch pending.
    auto* framebuffer = static_cast<FramebufferObject*>(context->drawFramebuffer);
    if (framebuffer && framebuffer->head.name && !checkFramebufferCompleteness(context, framebuffer)) return nullptr;
    if (const ProgramObject* program = currentProgram(context); program && programSamplersConflict(program))
        return nullptr;
    const VertexArrayState* state = currentVertexArray(context);
    if (!state || !(state->enabledMask & 1u) || (state->enabledMask & ~kRecordableArrays)) return nullptr;
    if (state->enabledMask & state->bufferBackedMask) return nullptr;
    const uint32_t arrays = uint32_t(__builtin_popcount(state->enabledMask));
    if (uint64_t(count) * arrays * kWordsPerArray >= kVcMaxValueIndex) return nullptr;
    return state;
}

// The element of draw vertex i.
struct Elements {
    GLint first = 0;
    GLenum type = 0;  // 0: consecutive from `first`
    const void* indices = nullptr;
    GLint operator()(GLsizei i) const {
        switch (type) {
        case GL_UNSIGNED_BYTE: return GLint(static_cast<const GLubyte*>(indices)[i]);
        case GL_UNSIGNED_SHORT: return GLint(static_cast<const GLushort*>(indices)[i]);
        case GL_UNSIGNED_INT: {
            const GLuint index = static_cast<const GLuint*>(indices)[i];
            return index > 0x7FFFFFFFu ? -1 : GLint(index);
        }
        default: return first + GLint(i);
        }
    }
};

// The draw start and the array entries a recording of this draw writes
// match those of the kept batch under the replay cursor.
bool cursorExpects(const VertexCacheEntry* e, GLenum mode, GLsizei count, const VertexArrayState& state) {
    if (!e || e->opcode != kVcOpDrawStart + mode) return false;
    int32_t recordedCount;
    const uint64_t* countWord = e->pageWord;
    memcpy(&recordedCount, &countWord, sizeof recordedCount);
    if (recordedCount != count) return false;
    ++e;
    for (uint32_t place = 0; place < std::size(kArrayOrder); ++place) {
        const int array = kArrayOrder[place];
        if (!(state.enabledMask >> array & 1)) continue;
        if (e->opcode != kVcOpDrawArray0 + place || e->valueIndex != arrayDescriptor(state.attribs[array]))
            return false;
        ++e;
    }
    return e->opcode == kVcOpDrawEnd;
}

// Records the draw into the context's own areas; the batch is left pending
// (or drawn already, when its glEnd had to draw it).
void recordDraw(GLContext* context, GLenum mode, GLsizei count, const Elements& element,
                const VertexArrayState& state) {
    ImmediateState& s = context->imm;
    vcacheBegin_body(context, mode);
    if (context->beginEnd != kBeginEndInside) return;
    if (vcacheRecording(context) && s.vcStreamCursor > s.vcBatchStart &&
        s.vcStreamCursor[-1].opcode == kVcOpBegin + mode) {
        VertexCacheEntry* start = s.vcStreamCursor - 1;
        start->opcode = uint16_t(kVcOpDrawStart + mode);
        start->data = nullptr;
        start->pageWord = nullptr;
        const int32_t firstVertex = element.type ? 0 : element.first, vertices = count;
        memcpy(&start->data, &firstVertex, sizeof firstVertex);
        memcpy(&start->pageWord, &vertices, sizeof vertices);
        for (uint32_t place = 0; place < std::size(kArrayOrder); ++place) {
            const int array = kArrayOrder[place];
            if (!(state.enabledMask >> array & 1)) continue;
            const VertexAttribArray& a = state.attribs[array];
            vcacheAppendMarker(context, uint16_t(kVcOpDrawArray0 + place), arrayDescriptor(a));
            VertexCacheEntry* e = s.vcStreamCursor - 1;
            e->data = a.pointer;
            e->pageWord = vcacheFindPageWord(context, a.pointer);
            vcacheRegisterPageWord(context, uint32_t(array), e->pageWord);
        }
    }
    VertexCacheEntry* const mark = s.vcStreamCursor;
    DispatchTable* inside = s.insideTable ? s.insideTable : &context->dispatch.dispatchBegin;
    for (GLsizei i = 0; i < count && context->beginEnd == kBeginEndInside; ++i) {
        arrayElementThrough(context, inside, element(i));
        // The arrays' entries stand for the vertices' own.
        if (vcacheRecording(context) && s.vcStreamCursor > mark) s.vcStreamCursor = mark;
    }
    if (context->beginEnd != kBeginEndInside) return;
    vcacheAppendMarker(context, kVcOpDrawEnd, s.layout[0].count * s.vertexStride);
    immEnd_body(context);
}

bool drawThroughCache(GLContext* context, GLenum mode, GLsizei count, const Elements& element) {
    const VertexArrayState* state = recordableArrays(context, mode, count);
    if (!state) return false;
    ImmediateState& s = context->imm;
    if (context->beginEnd == kBeginEndVcachePending || context->beginEnd == kBeginEndListVerticesPending)
        flushPendingVertices(context);
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    CurrentAttribSlot saved[kImmediateAttribs];
    const bool haveCurrent = context->state.current.attribs != nullptr;
    if (haveCurrent) memcpy(saved, context->state.current.attribs, sizeof saved);

    // A replay selected at this batch start is left for recording; the kept
    // batch stays the candidate when its entries expect this draw.
    VcacheCachedBatch* candidate = nullptr;
    if (s.vcacheReplaying) {
        if (cursorExpects(vcReplayCursor, mode, count, *state)) candidate = s.vcSelected;
        vcacheMismatchFlush(context, kVcOpDrawStart + mode);
    }
    recordDraw(context, mode, count, element, *state);
    if (context->beginEnd == kBeginEndVcachePending) {
        if (!candidate || !vcacheDrawKeptIfSame(context, candidate)) vcacheFlushVertices(context);
    }
    if (haveCurrent) immRestoreCurrentAttribs(context, saved);
    return true;
}

}  // namespace

bool vcacheDrawArrays(GLContext* context, GLenum mode, GLint first, GLsizei count) {
    if (first < 0 || count < 0 || first > INT32_MAX - count) return false;
    Elements element;
    element.first = first;
    return drawThroughCache(context, mode, count, element);
}

bool vcacheDrawElements(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) return false;
    const VertexArrayState* state = currentVertexArray(context);
    // Indices in a buffer object, or a restart index to honour, stay with
    // the draw path.
    if (!indices || !state || state->elementBuffer || state->elementBufferName) return false;
    if (context->state.enables.primitiveRestart || context->state.enables.primitiveRestartFixedIndex) return false;
    Elements element;
    element.type = type;
    element.indices = indices;
    return drawThroughCache(context, mode, count, element);
}
