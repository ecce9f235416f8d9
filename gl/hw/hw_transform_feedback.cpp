// Transform-feedback objects on the chip: the hardware record made at the
// first bind, the stream-output declarations and buffer slots that begin
// and resume derive from the capturing program and the bound ranges, the
// counter copy at the end, and the counters cleared by a pause that no
// capture pass preceded.
#include "gl/hw/hw_transform_feedback.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/gl/clear_view.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"

namespace {

constexpr uint32_t kCounterBytes = 256;
constexpr uint32_t kCounterFormat = 178;  // bytes
constexpr uint32_t kVideoPool = 6;
constexpr uint8_t kStreamOutStateDirty = 0x01;
constexpr uint8_t slotDirty(uint32_t d) { return uint8_t(2u << d); }

// Varying types whose registers alternate between two packed masks: the
// double-precision vectors and matrices that take two registers a column.
bool twoRegisterStep(uint32_t typeCode) {
    switch (typeCode) {
    case 27:
    case 28:
    case 30:
    case 31:
    case 32:
    case 33:
    case 35:
    case 37: return true;
    default: return false;
    }
}

HwPart* partOf(HwContext* hw) { return &hw->part; }

// A 256-byte buffer resource of the byte format; null when it cannot be made.
RM_RESOURCE_V7Q* makeCounterResource(HwContext* hw) {
    RMARG_CALC_V7Q calc{0, 0, 0, 1, 1, RESOURCE_DIMENSION_BUFFER, kCounterFormat, 0};
    HwResourceBlock* block = hwAllocResourceBlock(partOf(hw), &calc);
    if (!block) return nullptr;
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = kVideoPool;
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = kCounterBytes;
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Format = Hw_Surf_Format(kCounterFormat);
    if (!hwCreateBlockResource(partOf(hw), block)) return nullptr;
    return r;
}

void destroyCounterResource(HwContext* hw, RM_RESOURCE_V7Q*& r) {
    if (r) hwDestroyResourceBlock(partOf(hw), hwResourceBlockOf(r));
    r = nullptr;
}

TransformFeedbackObject* boundObject(GLContext* context) {
    TransformFeedbackState* state = context->modules.transformFeedback;
    return state ? state->bound : nullptr;
}

// The counter buffer, made again for a record whose first one could not be
// (only where a capture starts: counters made later would not hold the
// offsets a resume continues from). Without it the chip keeps no write
// offsets, so a resume has nothing to continue from and the end no counts
// to copy: GL_OUT_OF_MEMORY.
bool haveCounters(GLContext* context, HwContext* hw, HwTransformFeedback* x, bool make) {
    if (!x->counterBuffer && make) x->counterBuffer = makeCounterResource(hw);
    if (x->counterBuffer) return true;
    glRecordErrorIn(context, kGLOutOfMemory);
    return false;
}

HwTransformFeedback* recordOf(GLContext* context, TransformFeedbackObject* object) {
    if (!object) return nullptr;
    if (!object->hardware) hwXfbCreateRecord(context, object);
    return static_cast<HwTransformFeedback*>(object->hardware);
}

// Both declaration arrays hold at least `needed` entries; false (and the
// old arrays kept) when memory runs out.
bool growDecls(HwTransformFeedback* x, uint32_t needed, uint32_t varyings) {
    if (needed <= x->declCapacity) return true;
    const uint32_t capacity = 4 * std::max(needed, varyings);
    auto* decls = static_cast<StreamOutDeclEntry*>(calloc(capacity, sizeof(StreamOutDeclEntry)));
    auto* components = static_cast<uint32_t(*)[4]>(calloc(capacity, sizeof(uint32_t[4])));
    if (!decls || !components) {
        free(decls);
        free(components);
        return false;
    }
    if (x->decls) memcpy(decls, x->decls, x->declCapacity * sizeof(StreamOutDeclEntry));
    if (x->components) memcpy(components, x->components, x->declCapacity * sizeof(uint32_t[4]));
    free(x->decls);
    free(x->components);
    x->decls = decls;
    x->components = components;
    x->declCapacity = capacity;
    return true;
}

// The declarations of the program's captured varyings, one per register,
// each on the vertex stream the geometry shader emits it on (stream 0 for
// the other stages).
void declareVaryings(HwTransformFeedback* x, const ProgramLinkInfo* info, bool geometryLast) {
    const bool declared = info->xfbFromShader != 0;
    const uint32_t varyings = declared ? info->xfbShaderVaryingCount : info->xfbLinkedVaryingCount;
    uint32_t n = 0, highest = 0;
    for (uint32_t v = 0; info->xfbEntries && v < varyings; ++v) {
        const LinkedXfbEntry& e = info->xfbEntries[v];
        // Both indexes come from the compiler library: a record that names
        // an output or a buffer that is not there declares nothing.
        if (e.outputIndex >= info->xfbOutputCount || e.bufferIndex >= kHwFeedbackBuffers || !info->xfbOutputs) continue;
        const LinkedXfbOutput& output = info->xfbOutputs[e.outputIndex];
        const LinkedXfbRegisters regs =
            info->xfbOutputRegisters ? info->xfbOutputRegisters[e.outputIndex] : LinkedXfbRegisters{};
        const uint32_t step = twoRegisterStep(output.typeCode) ? 2 : 1;
        // The library reports the stream: one past the chip's streams
        // declares nothing.
        const uint32_t stream = geometryLast ? output.stream : 0;
        if (stream >= kHwVertexStreams) continue;
        highest = std::max(highest, stream);
        uint32_t word = e.offset / 4;
        for (uint32_t i = 0; i < regs.registerCount; ++i) {
            if (!growDecls(x, n + 1, varyings)) break;
            // Four bits a register; a register of one whose own nibble is
            // empty (past the eighth, or of an array whose registers are
            // all captured alike) takes the first.
            const uint32_t own = step == 1 && i < 8 ? (regs.componentMasks >> (4 * i)) & 0xF : 0;
            const uint32_t mask = own ? own : (regs.componentMasks >> (4 * (i % step))) & 0xF;
            x->decls[n] = {stream, e.bufferIndex, regs.firstRegister + i, mask};
            uint32_t clearBelow = 0;
            for (uint32_t j = 0; j < 4; ++j) {
                if (mask >> j & 1)
                    x->components[n][j] = word + j - clearBelow;
                else
                    ++clearBelow;
            }
            word += uint32_t(__builtin_popcount(mask));
            ++n;
        }
        if (info->xfbBufferStrides)
            x->streamOut.strides[e.bufferIndex] = uint32_t(info->xfbBufferStrides[e.bufferIndex]);
    }
    x->streamOut.entries = x->decls;
    x->streamOut.positions = x->components;
    x->streamOut.count = n;
    x->streamOut.highestStream = highest;
    x->streamOut.reserved = 0;
}

// The four slots from the object's bindings, each limited to the vertex
// count the fullest buffer of its vertex stream allows (the streams write
// their buffers apart, so one stream's full buffer does not stop another).
void placeBuffers(GLContext* context, HwContext* hw, TransformFeedbackObject* object, HwTransformFeedback* x,
                  const ProgramLinkInfo* info) {
    const bool declared = info->xfbFromShader != 0;
    const uint32_t varyings = declared ? info->xfbShaderVaryingCount : info->xfbLinkedVaryingCount;
    uint32_t streamOf[kHwFeedbackBuffers] = {};
    for (uint32_t k = 0; k < x->streamOut.count; ++k) {
        const StreamOutDeclEntry& d = x->decls[k];
        if (d.buffer < kHwFeedbackBuffers) streamOf[d.buffer] = d.stream;
    }
    int32_t smallest[kHwVertexStreams] = {-1, -1, -1, -1};
    uint32_t smallestCapacity[kHwVertexStreams] = {};
    for (uint32_t v = 0; info->xfbEntries && v < varyings; ++v) {
        const uint32_t b = info->xfbEntries[v].bufferIndex;
        if (b >= kHwFeedbackBuffers) continue;
        x->bufferUsed[b] = b;
        const IndexedBufferBinding& binding = object->bindings[b];
        const int64_t start = binding.offset, wanted = binding.size;
        const int64_t whole = binding.buffer ? binding.buffer->size : 0;
        HwFeedbackBuffer& slot = x->buffers[b];
        HwFeedbackBufferWords& words = x->words[b];
        words.stride = x->streamOut.strides[b];
        if (start > whole || start < 0) {
            slot.binding = nullptr;
            words.offset = 0;
            slot.rangeSize = 0;
        } else {
            slot.binding = binding.buffer ? static_cast<HwBuffer*>(binding.buffer->hardware) : nullptr;
            const int64_t size =
                (wanted == kWholeBuffer || start + wanted > whole) ? ((whole - start) & ~int64_t(3)) : wanted;
            slot.rangeSize = uint32_t(std::min<int64_t>(size, UINT32_MAX));
            words.offset = uint32_t(start);
        }
        slot.offset = words.offset;
        hw->dirty.streamOutDirty |= slotDirty(b);
        const uint32_t capacity = words.stride ? slot.rangeSize / words.stride : 0;
        const uint32_t stream = streamOf[b] < kHwVertexStreams ? streamOf[b] : 0;
        // A buffer nothing is captured into (gl_NextBuffer passed over it)
        // limits no other.
        if (words.stride && (smallest[stream] < 0 || capacity < smallestCapacity[stream])) {
            smallest[stream] = int32_t(b);
            smallestCapacity[stream] = capacity;
        }
    }
    const uint32_t points = std::min<uint32_t>(context->limits.maxTransformFeedbackBuffers, kHwFeedbackBuffers);
    // Without counters a resume starts again at the range's start (the
    // missing counters were reported): an offset loaded from them would be
    // read from no memory.
    const bool resuming =
        (object->head.state & (kXfbActive | kXfbPaused)) == (kXfbActive | kXfbPaused) && x->counterBuffer;
    for (uint32_t i = 0; i < points; ++i) {
        HwFeedbackBuffer& slot = x->buffers[i];
        const uint32_t stream = i < kHwFeedbackBuffers && streamOf[i] < kHwVertexStreams ? streamOf[i] : 0;
        const uint64_t usable =
            int32_t(i) == smallest[stream] ? slot.rangeSize : uint64_t(smallestCapacity[stream]) * x->words[i].stride;
        const auto limit = uint32_t(std::min<uint64_t>(uint64_t(x->words[i].offset) + usable, UINT32_MAX));
        if (slot.size != limit) {
            slot.size = limit;
            hw->dirty.streamOutDirty |= slotDirty(i);
        }
        if (resuming) {
            slot.offset = kHwFeedbackOffsetFromCounter;
            hw->dirty.streamOutDirty |= slotDirty(i);
        }
    }
}

// Begin and resume: the declarations, the block, the slots, capture on.
void startCapture(GLContext* context, bool begin) {
    HwContext* hw = hwctxOf(context);
    TransformFeedbackObject* object = boundObject(context);
    HwTransformFeedback* x = hw ? recordOf(context, object) : nullptr;
    if (!x) return;
    haveCounters(context, hw, x, begin);
    hw->draw.boundFeedback = x;
    if (begin) x->beginPending = 1;
    for (HwFeedbackBuffer& slot : x->buffers) slot = HwFeedbackBuffer{};
    for (HwFeedbackBufferWords& words : x->words) words = HwFeedbackBufferWords{};
    for (uint32_t& used : x->bufferUsed) used = 0;
    if (x->decls) memset(x->decls, 0, x->declCapacity * sizeof(StreamOutDeclEntry));
    if (x->components) memset(x->components, 0, x->declCapacity * sizeof(uint32_t[4]));
    memset(&x->streamOut, 0, sizeof x->streamOut);
    const ProgramObject* program = object->program;
    static const ProgramLinkInfo kNothingCaptured{};
    const ProgramLinkInfo* info = program && program->linkInfo ? program->linkInfo : &kNothingCaptured;
    declareVaryings(x, info, program && program->linkedGeometry);
    stmBuildStreamOutState_v7q(&hw->part.server, &x->streamOut);
    x->commandCount = x->streamOut.blockLength;
    memcpy(x->commands, x->streamOut.block, sizeof x->commands);
    x->commandsUsed = 0;
    placeBuffers(context, hw, object, x, info);
    for (uint32_t& b : x->streamBuffer) b = 0;
    x->knownFilledSize = kHwFeedbackSizeUnknown;
    x->glFlags = kHwFeedbackActive;
    hw->dirty.streamOutDirty |= kStreamOutStateDirty;
    x->capture = 1;
}

}  // namespace

int hwXfbCreateRecord(GLContext* context, TransformFeedbackObject* object) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !object) return 0;
    auto* x = static_cast<HwTransformFeedback*>(calloc(1, sizeof(HwTransformFeedback)));
    if (!x) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    x->knownFilledSize = kHwFeedbackSizeUnknown;
    object->hardware = x;
    haveCounters(context, hw, x, true);
    return 1;
}

bool hwXfbClearCounters(GLContext* context, HwTransformFeedback* x) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !x || !x->counterBuffer) return true;
    HwResourceBlock* block = hwResourceBlockOf(x->counterBuffer);
    RM_VIEW_V7Q* view = hwCreateRenderTargetView(partOf(hw), block, Hw_Surf_Format(kCounterFormat), 0, 0, 0, 1);
    if (!view) return false;
    RM_CLEAR_ARG_V7Q clear{};
    clear.pView = view;
    clear.Rect = CIL2_RECT{0, 0, int32_t(x->counterBuffer->Width & 0x7FFF), 1};
    clear.Flags = 0x11;
    clear.ColorWriteMask = 0xF;
    const CORE_STATUS status = rmClearRenderTargetView_v7q(&hw->part.server, &clear, nullptr);
    hwFreeView(view);
    return status == CORE_OK;
}

void hwBindTransformFeedback(GLContext* context, TransformFeedbackObject* object) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !object) return;
    if (!object->hardware) hwXfbCreateRecord(context, object);
    hw->draw.boundFeedback = static_cast<HwTransformFeedback*>(object->hardware);
}

void hwDeleteTransformFeedback(GLContext* context, TransformFeedbackObject* object) {
    HwContext* hw = hwctxOf(context);
    auto* x = object ? static_cast<HwTransformFeedback*>(object->hardware) : nullptr;
    if (!x) return;
    if (hw) {
        destroyCounterResource(hw, x->counterBuffer);
        destroyCounterResource(hw, x->results);
        if (hw->draw.boundFeedback == x) hw->draw.boundFeedback = nullptr;
        if (hw->draw.drawSourceFeedback == x) hw->draw.drawSourceFeedback = nullptr;
        if (context->savedTransformFeedback == x) context->savedTransformFeedback = nullptr;
    }
    free(x->decls);
    free(x->components);
    free(x);
    object->hardware = nullptr;
}

intptr_t hwBeginTransformFeedback(GLContext* context) {
    startCapture(context, true);
    return 1;
}

intptr_t hwResumeTransformFeedback(GLContext* context) {
    startCapture(context, false);
    return 1;
}

intptr_t hwEndTransformFeedback(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    HwTransformFeedback* x = hw ? recordOf(context, boundObject(context)) : nullptr;
    if (!x) return 0;
    x->beginPending = 0;
    hw->dirty.streamOutDirty |= kStreamOutStateDirty;
    x->endMarker = -1;
    x->capture = 0;
    x->glFlags = 0;
    // A draw from this capture takes its vertex count from the copy; until
    // one lands, what `results` holds is an earlier capture's.
    x->resultsCurrent = 0;
    if (!x->results) x->results = makeCounterResource(hw);
    if (!x->results || !x->counterBuffer) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return 1;
    }
    RMARG_BUFFERBLT_V7Q copy{};
    copy.pSrc = x->counterBuffer;
    copy.pDst = x->results;
    copy.size = kCounterBytes;
    if (coreFailed(rmBufferBlt_v7q(&hw->part.server, &copy, nullptr)))
        glRecordErrorIn(context, kGLOutOfMemory);
    else
        x->resultsCurrent = 1;
    return 1;
}

intptr_t hwPauseTransformFeedback(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    HwTransformFeedback* x = hw ? recordOf(context, boundObject(context)) : nullptr;
    if (!x) return 0;
    // No capture pass since the begin: the counters still hold what an
    // earlier capture left, and a resume would continue from there.
    // Counters the chip could not clear still hold the old counts: the
    // begin stays pending, so a later pause clears them again.
    if (x->beginPending) {
        if (hwXfbClearCounters(context, x))
            x->beginPending = 0;
        else
            glRecordErrorIn(context, kGLOutOfMemory);
    }
    hw->dirty.streamOutDirty |= kStreamOutStateDirty;
    x->capture = 0;
    x->glFlags = kHwFeedbackActive | kHwFeedbackPaused;
    return 1;
}

intptr_t hwDrawTransformFeedbackStreamZero(GLContext*) { return 0; }

void hwFillTransformFeedbackHooks(DriverHookTable* t) {
    t->BindTransformFeedback = hwBindTransformFeedback;
    t->DeleteTransformFeedback = hwDeleteTransformFeedback;
    t->BeginTransformFeedback = hwBeginTransformFeedback;
    t->EndTransformFeedback = hwEndTransformFeedback;
    t->PauseTransformFeedback = hwPauseTransformFeedback;
    t->ResumeTransformFeedback = hwResumeTransformFeedback;
    t->DrawTransformFeedback = hwDrawTransformFeedbackStreamZero;
}
