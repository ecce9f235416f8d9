// The three submission routines and the steps they share.
#include "gl/state/draw_submit.h"

#include <cstdlib>

#include "gl/context/gl_clear.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/hook_calls.h"
#include "gl/context/immediate_buffer.h"
#include "gl/objects/vertex_array.h"
#include "gl/shader/program_lookup.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_validation.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/room_hooks.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlUnsignedShort = 0x1403;
constexpr uint32_t kGlFloat = 0x1406;
constexpr uint32_t kGlPatches = 14;
// Attributes the draw never takes from current values: the position and the
// edge flag.
constexpr uint32_t kNeverCurrentValues = (1u << 0) | (1u << 6);
constexpr uint32_t kAllButEdgeFlag = 0xFFFFFFBF;
constexpr int kColorAttrib = 3;
// A stream set-up is reused only for layouts of at most this many attributes.
constexpr uint32_t kReusableAttribs = 10;
// Generic attributes from current values keep a stream set-up from being reused.
constexpr uint32_t kGenericCurrentValues = 0x10000;
// Draw option: a draw blocked while the draws are suppressed records nothing.
constexpr uint64_t kOptionQuietSuppressedDraws = 1ull << 42;
// The board whose block draws go straight to the hardware from the block's
// own GPU buffers.
constexpr int32_t kBoardBlockStreams = 18;

// Per GL primitive: the primitive generated 16-bit indices draw, and the
// attributes a block draw consumes.
struct PrimitiveRow {
    uint32_t indexed;
    uint32_t consumed;
};
constexpr PrimitiveRow kPrimitives[15] = {
    {0, kAllButEdgeFlag},   // GL_POINTS
    {1, kAllButEdgeFlag},   // GL_LINES
    {1, kAllButEdgeFlag},   // GL_LINE_LOOP
    {1, kAllButEdgeFlag},   // GL_LINE_STRIP
    {4, 0xFFFFFFFF},        // GL_TRIANGLES
    {4, kAllButEdgeFlag},   // GL_TRIANGLE_STRIP
    {4, kAllButEdgeFlag},   // GL_TRIANGLE_FAN
    {7, 0xFFFFFFFF},        // GL_QUADS
    {4, kAllButEdgeFlag},   // GL_QUAD_STRIP
    {4, 0xFFFFFFFF},        // GL_POLYGON
    {10, kAllButEdgeFlag},  // GL_LINES_ADJACENCY
    {11, kAllButEdgeFlag},  // GL_LINE_STRIP_ADJACENCY
    {12, 0xFFFFFFFF},       // GL_TRIANGLES_ADJACENCY
    {13, kAllButEdgeFlag},  // GL_TRIANGLE_STRIP_ADJACENCY
    {0, kAllButEdgeFlag},   // GL_PATCHES
};

uint32_t consumedByPrimitive(uint32_t primitive) {
    return primitive <= kGlPatches ? kPrimitives[primitive].consumed : kAllButEdgeFlag;
}

enum class StageKind { None, FixedFunction, Assembly, Absent };

StageKind stageKind(GLContext* context, uint32_t stage) {
    ProgramObject* program = nullptr;
    getActiveStageProgram(context, &program, stage);
    if (program && program == context->modules.fixedFunctionProgram) return StageKind::FixedFunction;
    const EnableState& e = context->state.enables;
    if (stage == kStageVertex ? e.vertexProgram : e.fragmentProgram) return StageKind::Assembly;
    if (!program && stage == kStageFragment) return StageKind::Absent;
    return StageKind::None;
}

uint32_t boundEnabledMask(const GLContext* context) {
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays && arrays->currentVertexArray ? arrays->currentVertexArray->enabledMask : 0;
}

void markPrimitive(GLContext* context, uint32_t primitive, int32_t instanceCount) {
    // Every kind of draw starts here: what it lays out is not the layout of
    // the last checked array or element draw.
    context->checkedDrawSerial = 0;
    context->draw.primitive = primitive;
    context->draw.instanceCount = instanceCount;
    if (primitive != context->drawPrimitive) {
        context->drawPrimitive = primitive;
        stateMark(context, DIRTY_PRIMITIVE, &StateDirtySet::primitiveBits, uint8_t(PRIMITIVE_MODE));
    }
    if (instanceCount != context->drawInstanceCount) {
        context->drawInstanceCount = instanceCount;
        stateMark(context, DIRTY_PRIMITIVE, &StateDirtySet::primitiveBits, uint8_t(PRIMITIVE_INSTANCE_COUNT));
    }
}

// The description of an array or element draw, from the draw call's
// record: sub-draws and their firsts or index
// counts, and each element draw's index pointer or element-buffer offset
// (kept in the context's offsets array, which the layout then rebases). The
// vertex range is left for the hardware draw to work out.
bool describeDrawCall(GLContext* context) {
    DrawDescription& d = context->draw;
    const DrawCallRecord& r = context->drawCall;
    d.baseInstance = uint32_t(r.baseInstance);
    d.baseVertexPtr = r.baseVertices;
    d.subDrawCount = r.drawCount;
    d.firsts = r.firsts;
    d.first = 0;
    d.last = 0;
    d.elementOffsets = nullptr;
    if (!r.counts) {
        d.counts = r.vertexCounts;
        return true;
    }
    d.counts = r.counts;
    d.elementType = r.indexType;
    const uint32_t draws = r.drawCount > 0 ? uint32_t(r.drawCount) : 0;
    if (!drawReserveIndexOffsets(context, draws)) return false;
    for (uint32_t i = 0; i < draws; ++i)
        d.indexOffsets[i] = r.indices ? uint64_t(reinterpret_cast<uintptr_t>(r.indices[i])) : 0;
    d.elementOffsets = d.indexOffsets;
    return true;
}

// Drawables, framebuffers and state, as every routine but the board-18
// block draw runs them. The validation mask, which looks up the program of
// each stage, is worked out only when some state group is marked: a draw
// with clean state validates nothing.
void validateForDraw(GLContext* context) {
    gRoomHooks.validateDrawables(context);
    if (context->hwDirty.groups) validateState(context, drawValidationMask(context));
}

bool drawTimeChecks(GLContext* context) {
    const uint32_t primitive = context->drawPrimitive;
    return checkPatchesUsage(context, primitive) && checkPatchPrimitiveMode(context, primitive) &&
           checkTransformFeedbackMode(context) && checkDualSourceDrawBuffers(context);
}

// The hardware draw, or, while the status blocks drawing, the skipped draw.
// Either way the draw counts.
void submitOrSkip(GLContext* context) {
    if (context->status & kDrawBlockingStatus) {
        const uint64_t options = hookGetDriverFlags(context);
        const bool quiet = (options & kOptionQuietSuppressedDraws) && (context->status & kCtxStatusDrawsSuppressed);
        if (!quiet && glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
        context->status &= ~(kCtxStatusSkipNextDraw | kCtxStatusNoVertexArrays);
    } else if (context->hooks.Draw) {
        context->hooks.Draw(context);
    }
    ++context->drawCount;
}

// The per-sub-draw index offsets, kept by the context and zeroed for each
// draw; false (GL_OUT_OF_MEMORY recorded) without memory.
bool zeroIndexOffsets(GLContext* context, uint32_t count) {
    DrawDescription& d = context->draw;
    if (!drawReserveIndexOffsets(context, count)) return false;
    for (uint32_t i = 0; i < count; ++i) d.indexOffsets[i] = 0;
    return true;
}

// The index half of the description for a batch of generated indices.
bool setIndices(GLContext* context, const int32_t* indexCount, const uint16_t* indices, void* indexBuffer) {
    DrawDescription& d = context->draw;
    d.first = 0;
    d.indexCountPtr = indexCount;
    if (!indexCount) return true;
    d.indices = indices;
    d.indexBuffer = indexBuffer;
    d.indexBufferSlot = nullptr;
    d.indexType = kGlUnsignedShort;
    return zeroIndexOffsets(context, d.subDrawCount > 0 ? uint32_t(d.subDrawCount) : 1);
}

// A layout of driver-owned memory: which attributes, where in a vertex and
// how many words each.
struct WordLayout {
    uint32_t mask;
    const uint8_t* offset;
    const uint8_t* size;
    uint32_t count;
    uint32_t vertexSize;
    const uint8_t* edgeFlags;
    const void* memoryId;
};

// Binding 0 over interleaved float words, its elements in offset order.
void describeSingleBinding(GLContext* context, const WordLayout& layout, const void* vertices, void* vertexBuffer) {
    DrawDescription& d = context->draw;
    d.bindingCount = 1;
    d.vertexDataId = layout.memoryId;
    d.layoutAttribMask = layout.mask;
    d.edgeFlags = (layout.mask & (1u << kImmediateEdgeFlagAttrib)) ? layout.edgeFlags : nullptr;
    VertexBinding& b = d.bindings[0];
    b.elementCount = layout.count;
    b.base = uint64_t(reinterpret_cast<uintptr_t>(vertices));
    b.stride = layout.vertexSize * 4;
    b.divisor = 0;
    b.buffer = vertexBuffer;
    b.relativeOffsetBase = 0;
    // Driver-owned memory: no buffer object whose slot a draw could fill.
    b.bufferObject = 0;
    b.bufferSlot = nullptr;
    const uint32_t attribs = layout.mask & ~(1u << kImmediateEdgeFlagAttrib);
    uint32_t words = 0;
    for (uint32_t e = 0; e < layout.count && e < uint32_t(kDrawStreamsPerBinding); ++e) {
        int found = -1;
        for (uint32_t bits = attribs; bits; bits &= bits - 1) {
            const int a = __builtin_ctz(bits);
            if (layout.offset[a] == words) {
                found = a;
                break;
            }
        }
        DrawStream& s = b.elements[e];
        s = DrawStream{};
        if (found < 0) break;  // a layout with a hole: the elements found so far
        const uint32_t size = layout.size[found];
        s.attribIndex = uint8_t(found);
        s.offset = uint64_t(words) * 4;
        if (found == kColorAttrib && size == 1) {
            // A colour packed into one word: four normalized bytes.
            s.components = 4;
            s.type = kGlUnsignedByte;
            s.normalized = 1;
            s.size = 4;
        } else {
            s.components = int32_t(size);
            s.type = kGlFloat;
            s.size = int32_t(4 * size);
        }
        words += size;
    }
}

// Keeps the previous streams: only binding 0's buffer and the indices are new.
bool refreshReusedStreams(GLContext* context, void* vertexBuffer, int32_t vertexCount, const int32_t* indexCount,
                          const uint16_t* indices, void* indexBuffer) {
    DrawDescription& d = context->draw;
    d.bindings[0].buffer = vertexBuffer;
    d.first = 0;
    d.last = vertexCount;
    d.indexCountPtr = indexCount;
    d.indices = indices;
    d.indexBuffer = indexBuffer;
    d.indexBufferSlot = nullptr;
    d.indexType = kGlUnsignedShort;
    return zeroIndexOffsets(context, d.subDrawCount > 0 ? uint32_t(d.subDrawCount) : 1);
}

bool streamRecordValid(const uint32_t* record) { return record && record[0] != 0; }

bool vertexCacheOn(const GLContext* context) { return context->vertexCacheFlags[0] != 0; }

WordLayout layoutOf(const ImmediateBuffer& buffer) {
    return {buffer.attribMask, buffer.attribOffset, buffer.attribSize, buffer.attribCount,
            buffer.vertexSize, buffer.edgeFlags,    buffer.memoryId};
}

WordLayout layoutOf(const DlistVertexBlock& block) {
    return {block.attribMask, block.attribOffset, block.attribSize, block.attribCount,
            block.vertexSize, block.edgeFlags,    block.memoryId};
}

}  // namespace

uint32_t drawIndexTranslation(uint32_t primitive) {
    return primitive <= kGlPatches ? kPrimitives[primitive].indexed : primitive;
}

uint32_t drawValidationMask(GLContext* context) {
    // Core and GL ES: a program in use decides alone (the stage kinds are
    // looked up only without one).
    if (context->api != kApiCompat && context->api != kApiGles1) {
        ProgramObject* program = nullptr;
        getActiveProgramForWork(context, &program, kWorkGraphics);
        if (program) return 14;
    }
    const StageKind vertex = stageKind(context, kStageVertex);
    const StageKind fragment = stageKind(context, kStageFragment);
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkGraphics);
    const bool bothAssembly = vertex == StageKind::Assembly && fragment == StageKind::Assembly;
    if (context->api == kApiCompat || context->api == kApiGles1) {
        if (program) return 14 | ((vertex == StageKind::FixedFunction || fragment == StageKind::FixedFunction) ? 1 : 0);
        if (vertex == StageKind::FixedFunction && fragment == StageKind::FixedFunction) return 13;
        if (bothAssembly) return 14;
        return 15;
    }
    return program || bothAssembly ? 14 : 12;
}

void drawValidateAndSubmit(GLContext* context, uint32_t primitive, int32_t instanceCount) {
    // Only this draw was called since the last checked one ended: with no
    // state validated now either, that draw's checks and vertex layout hold
    // for this one (the primitive and instance count are state that a
    // change validates). Or every call in between set only fixed-function
    // state (core and GL ES contexts, where no built-in state program reads
    // it): the checks and layout hold, and only that state is validated.
    // Or every call in between set an array's format or source: with no
    // state validated now, the checks hold (none reads the arrays) and only
    // the layout is made again.
    const DrawCallsSince since = drawCallsSinceCheckedDraw(context);
    const bool again = since == kDrawCallsNone;
    const bool againFixed = since == kDrawCallsFixedOnly;
    const bool againLayout = since == kDrawCallsLayoutOnly;
    const uint64_t validations = context->stateValidations;
    markPrimitive(context, primitive, instanceCount);
    context->currentValueAttribMask = context->consumedAttribMask & ~boundEnabledMask(context) & ~kNeverCurrentValues;
    gRoomHooks.validateDrawables(context);
    const bool fixedOnly = againFixed && (context->hwDirty.groups & ~kFixedStateGroups) == 0;
    if (context->hwDirty.groups) validateState(context, drawValidationMask(context));
    bool layoutOnly = false;
    const bool layoutKept = (again && validations == context->stateValidations) || fixedOnly;
    if (layoutKept) {
        // The layout stands; the call's own counts and index offsets are
        // described afresh.
        DrawDescription& d = context->draw;
        if (!describeDrawCall(context) || !collectDrawVertexInputs(context, &d)) return;
        d.first = 0;
        d.last = 0;
        context->drawSetupReusable = 0;
    } else {
        layoutOnly = againLayout && validations == context->stateValidations;
        if (!layoutOnly && context->hooks.ValidateDrawPrograms && !context->hooks.ValidateDrawPrograms(context))
            return glRecordErrorIn(context, kGLInvalidOperation);
        if (!layoutOnly && context->hooks.BeforeDrawValidate) context->hooks.BeforeDrawValidate(context);
        if (!describeDrawCall(context)) return;
        bool laidOut;
        switch (context->api) {
        case kApiCore: laidOut = validateDrawProgramsCore(context); break;
        case kApiGles2: laidOut = validateDrawProgramsEs(context); break;
        default: laidOut = validateDrawProgramsCompat(context); break;
        }
        // An indexed draw whose offsets array could not be made is not sent.
        if (!laidOut) return;
        context->drawSetupReusable = 0;
        if (!layoutOnly && !drawTimeChecks(context)) return;
    }
    context->drawFixedOnly = fixedOnly ? 1 : 0;
    context->drawLayoutOnly = layoutOnly ? 1 : 0;
    context->drawLayoutKept = layoutKept ? 1 : 0;
    submitOrSkip(context);
    context->drawFixedOnly = 0;
    context->drawLayoutOnly = 0;
    context->drawLayoutKept = 0;
    context->checkedDrawSerial = context->callSerial;
    context->checkedFixedStateCalls = context->fixedStateCalls;
    context->checkedArrayLayoutCalls = context->arrayLayoutCalls;
}

void drawImmediateBuffer(GLContext* context) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (!arrays) return;
    const ImmediateBuffer& buffer = arrays->immediate;
    const uint32_t rememberedCurrent = context->currentValueAttribMask;
    int32_t count = 0;  // the draw's one count, for the hardware's multi-draw form
    const uint32_t primitive = buffer.indexCount ? drawIndexTranslation(buffer.mode) : buffer.mode;
    context->cachedStreamRecord = nullptr;
    context->currentValueAttribMask = context->consumedAttribMask & ~buffer.attribMask & ~kNeverCurrentValues;
    void* vertexBuffer = nullptr;
    void* indexBuffer = nullptr;
    if (vertexCacheOn(context)) {
        if (VcacheRecord* record = gRoomHooks.vcacheNewRecord(context)) {
            vertexBuffer = record->vertexBuffer;
            indexBuffer = record->indexBuffer;
            if (context->currentValueAttribMask < kGenericCurrentValues && vertexBuffer &&
                (!context->draw.indexCountPtr || indexBuffer))
                context->cachedStreamRecord = record->streamSetup;
        }
    }
    markPrimitive(context, primitive, 1);
    if (validateProgramForDraw(context, 0)) return;
    validateForDraw(context);
    DrawDescription& d = context->draw;
    const int32_t* indexCount = buffer.indexCount ? &buffer.indexCount : nullptr;
    bool ready;
    if (context->drawSetupReusable != 1) {
        context->cachedStreamRecord = nullptr;
        ready = immSetupDrawData(context, primitive, vertexBuffer, indexBuffer);
    } else if (context->currentValueAttribMask != rememberedCurrent || d.vertexDataId != buffer.memoryId ||
               buffer.attribCount > kReusableAttribs) {
        context->drawSetupReusable = 0;
        context->cachedStreamRecord = nullptr;
        ready = immSetupDrawData(context, primitive, vertexBuffer, indexBuffer);
    } else if (!streamRecordValid(context->cachedStreamRecord)) {
        ready = immSetupDrawData(context, primitive, vertexBuffer, indexBuffer);
    } else {
        ready = refreshReusedStreams(context, vertexBuffer, int32_t(buffer.vertexCount), indexCount, buffer.indices,
                                     indexBuffer);
    }
    if (!ready) return;
    count = d.last - d.first;
    d.firsts = &d.first;
    d.counts = &count;
    if (drawTimeChecks(context)) submitOrSkip(context);
    d.counts = nullptr;  // the count lived for this call only
}

bool immSetupDrawData(GLContext* context, uint32_t, void* vertexBuffer, void* indexBuffer) {
    const ImmediateBuffer& buffer = context->modules.vertexArrays->immediate;
    DrawDescription& d = context->draw;
    d.last = int32_t(buffer.vertexCount);
    d.subDrawCount = 1;
    if (!setIndices(context, buffer.indexCount ? &buffer.indexCount : nullptr, buffer.indices, indexBuffer))
        return false;
    describeSingleBinding(context, layoutOf(buffer), buffer.vertices, vertexBuffer);
    d.formatsDirect = 0;
    d.layoutKind = kDrawLayoutImmediate;
    return true;
}

bool drawSetupRasterPosition(GLContext* context, const float* position, int32_t* count) {
    constexpr uint32_t kGlPoints = 0;
    context->consumedAttribMask = context->programInputMask & consumedByPrimitive(kGlPoints);
    markPrimitive(context, kGlPoints, 1);
    context->currentValueAttribMask = context->consumedAttribMask & ~kNeverCurrentValues;
    // The point's stream set-up is its own: the next batch builds its own.
    context->drawSetupReusable = 0;
    context->cachedStreamRecord = nullptr;
    if (validateProgramForDraw(context, 0)) return false;
    validateForDraw(context);
    DrawDescription& d = context->draw;
    d.last = 1;
    d.subDrawCount = 1;
    d.baseInstance = 0;
    d.baseVertexPtr = nullptr;
    d.pointSizes = nullptr;
    if (!setIndices(context, nullptr, nullptr, nullptr)) return false;
    static const uint8_t kOffsets[32] = {0}, kSizes[32] = {4};
    const WordLayout layout{1u, kOffsets, kSizes, 1, 4, nullptr, nullptr};
    describeSingleBinding(context, layout, position, nullptr);
    d.formatsDirect = 0;
    d.layoutKind = kDrawLayoutImmediate;
    *count = 1;
    d.firsts = &d.first;
    d.counts = count;
    return true;
}

bool setupPendingVerticesDraw(GLContext* context, const DlistVertexBlock* block, const void* vertices,
                              int32_t vertexCount, const int32_t* indexCount, const uint16_t* indices,
                              void* gpuVertexBuffer, void* gpuIndexBuffer) {
    DrawDescription& d = context->draw;
    d.last = vertexCount;
    d.subDrawCount = 1;
    if (indexCount && *indexCount == 0) indexCount = nullptr;
    if (!setIndices(context, indexCount, indices, gpuIndexBuffer)) return false;
    describeSingleBinding(context, layoutOf(*block), vertices, gpuVertexBuffer);
    d.formatsDirect = 0;
    d.layoutKind = kDrawLayoutBlock;
    return true;
}

void applyBatchDrawParams(GLContext* context, const DlistVertexBlock* block, const int32_t* count) {
    context->drawInstanceCount = block->instanceCount;
    context->drawBaseInstance = block->baseInstance;
    DrawDescription& d = context->draw;
    if (d.indexCountPtr) {
        d.baseVertexPtr = &block->baseVertex;
    } else {
        d.firsts = &block->firstVertex;
        d.counts = count;
    }
}

void drawPendingVertices(GLContext* context, const DlistVertexBlock* block) {
    flushVcacheVertices(context);
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    if (context->drawPathsStale) {
        gRoomHooks.immValidateDrawPaths(context);
        context->drawPathsStale = 0;
    }
    context->consumedAttribMask = context->programInputMask & consumedByPrimitive(block->primitive);
    const bool indexed = block->indexCount >= 1 && (block->primitive <= 3 || context->state.polygon.bothFill);
    const uint32_t primitive = indexed ? drawIndexTranslation(block->primitive) : block->primitive;
    markPrimitive(context, primitive, 1);
    context->currentValueAttribMask = context->consumedAttribMask & ~block->attribMask & ~kNeverCurrentValues;

    const bool board18 = context->workaroundCode == kBoardBlockStreams;
    if (board18) {
        if (context->hwDirty.groups) {
            ++context->stateValidations;
            validateStateCompat(context, VALIDATE_VERTEX_STATE | VALIDATE_RASTER_STATE | VALIDATE_FF_PROGRAMS);
        }
    } else {
        if (validateProgramForDraw(context, 0)) return;
        validateForDraw(context);
    }

    DrawDescription& d = context->draw;
    context->cachedStreamRecord = nullptr;
    if (context->drawSetupReusable == 1 && context->currentValueAttribMask < kGenericCurrentValues &&
        block->gpuVertexBuffer && (!d.indexCountPtr || block->gpuIndexBuffer))
        context->cachedStreamRecord = block->streamSetup;
    if (block->memoryId != d.vertexDataId || block->attribCount > kReusableAttribs) {
        context->drawSetupReusable = 0;
        context->cachedStreamRecord = nullptr;
    }
    if (board18) {
        context->cachedStreamRecord = block->streamSetup;
        d.indexBuffer = block->gpuIndexBuffer;
        d.indexBufferSlot = nullptr;
        context->drawSetupReusable = 1;
    }

    if (!indexed && block->subDrawCount != 1) {
        for (int32_t i = 0; i < block->subDrawCount; ++i) {
            const DlistSubDraw& piece = block->subDraws[i];
            if (!setupPendingVerticesDraw(context, block, piece.vertices, piece.vertexCount, nullptr, nullptr, nullptr,
                                          nullptr))
                return;
            int32_t count = piece.vertexCount;
            applyBatchDrawParams(context, block, &count);
            context->drawSetupReusable = 0;
            if (drawTimeChecks(context)) submitOrSkip(context);
            d.counts = nullptr;
        }
        return;
    }

    const int32_t* indexCount = indexed ? &block->indexCount : nullptr;
    const uint16_t* indices = indexed ? block->indices : nullptr;
    bool ready;
    if (streamRecordValid(context->cachedStreamRecord)) {
        ready = refreshReusedStreams(context, block->gpuVertexBuffer, block->vertexCount, indexCount, indices,
                                     block->gpuIndexBuffer);
    } else {
        const bool gpu = vertexCacheOn(context);
        const int32_t zero = 0;
        ready = setupPendingVerticesDraw(context, block, block->vertices, block->vertexCount,
                                         indexCount ? indexCount : &zero, indices,
                                         gpu ? block->gpuVertexBuffer : nullptr, gpu ? block->gpuIndexBuffer : nullptr);
    }
    if (!ready) return;
    int32_t count = block->vertexCount;
    applyBatchDrawParams(context, block, &count);
    if (board18) {
        if (context->hooks.Draw) context->hooks.Draw(context);
    } else if (drawTimeChecks(context)) {
        submitOrSkip(context);
    }
    d.counts = nullptr;
}
