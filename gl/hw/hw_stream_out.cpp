// Stream output: the transform-feedback buffers' addresses, write offsets
// and sizes, the words that switch stream output off, and the cache usage
// of the buffers a draw reads beside its vertex streams.
#include "gl/hw/hw_stream_out.h"

#include "core/chip/hwm_fence.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_fences.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_transform_feedback.h"

namespace {

// Block 21 holds the stream-output registers: per buffer d the address at
// 8 + 12d, the size at 10 + 12d and the write offset at 12 + 12d.
constexpr uint32_t kBlock = 21;
constexpr uint32_t soRegister(uint32_t reg, uint32_t count, bool load = false) {
    return 0x40000000u | kBlock << 23 | reg << 10 | (load ? 0x100u : 0u) | count;
}
static_assert(soRegister(0, 1) == 0x4A800001 && soRegister(8, 2) == 0x4A802002 &&
              soRegister(12, 2, true) == 0x4A803102);
constexpr uint32_t addressReg(uint32_t d) { return 8 + 12 * d; }
constexpr uint32_t sizeReg(uint32_t d) { return 10 + 12 * d; }
constexpr uint32_t offsetReg(uint32_t d) { return 12 + 12 * d; }

// Stream output off: block 21 register 0, block 22 register 0 bit 1, block
// 4 register 1 bit 7.
constexpr uint32_t kOffWords[] = {0x4A800001, 0, 0x4B000202, 0, 2, 0x42000602, 0, 0x80};

constexpr uint32_t kSlotFeedback = 5;
constexpr uint32_t kSlotCounter = 61;
constexpr uint32_t kUsageStreamOut = 80;
constexpr uint32_t kUsageDrawBuffer = 64;
constexpr uint32_t kCounterWaitCode = 0x1110007;
// Room of one buffer's words with the flushes and the counter wait.
constexpr uint32_t kBufferWords = 64;
// The store of buffer d's write counter into its word of the counter buffer.
constexpr uint32_t kCounterStore = 0x3A800082;
constexpr uint32_t counterStoreRegister(uint32_t d) { return (12 + 12 * d) << 19; }
// The four stores and the fence request after them (up to 32 words); the
// draw's reservation holds them with a capturing object bound.
constexpr uint32_t kCounterStoreWords = 3 * kHwFeedbackBuffers + 32;

RM_RESOURCE_V7Q* resourceOf(const HwBuffer* b) { return b && b->resource ? b->resource->resource : nullptr; }

void addAllocation(HwContext* hw, const MM_ALLOCATION_V7Q* a, uint32_t kind, uint64_t offset, uint32_t* location) {
    if (!a || !a->hAllocation || !hw->part.service) return;
    CMARG_ADDALLOCATION arg{a->hAllocation, CM_ALLOCATION_WRITE, SlotBase[kind], kind, offset, location};
    cmAddAllocation(hw->part.service, &arg);
}

// The address of buffer d's resource.
void putAddress(HwContext* hw, uint32_t d, RM_RESOURCE_V7Q* r) {
    const MM_ALLOCATION_V7Q* a = r->pAllocation;
    const uint64_t address = a ? a->desc.gpuAddress : 0;
    hwPut(hw, soRegister(addressReg(d), 2));
    addAllocation(hw, a, kSlotFeedback, 0, hw->cmdCur);
    hwPut(hw, uint32_t(address));
    hwPut(hw, uint32_t(address >> 32) & 0xFF);
}

// Buffer d's write offset loaded from its word of the counter buffer.
void putCounterLoad(HwContext* hw, uint32_t d, RM_RESOURCE_V7Q* counter) {
    const MM_ALLOCATION_V7Q* a = counter ? counter->pAllocation : nullptr;
    const uint64_t address = (a ? a->desc.gpuAddress : 0) + kHwFeedbackCounterStride * d;
    hwPut(hw, soRegister(offsetReg(d), 2, true));
    addAllocation(hw, a, kSlotCounter, kHwFeedbackCounterStride * d, hw->cmdCur);
    hwPut(hw, uint32_t(address) & ~3u);
    hwPut(hw, 1u << 19 | (uint32_t(address >> 32) & 0xFF));
}

}  // namespace

void hwWriteStreamOutState(GLContext*, HwContext* hw, HwDirtyState* dirty) {
    HwTransformFeedback* feedback = hw->draw.boundFeedback;
    CIL2Server_v7q* server = &hw->part.server;
    const uint8_t bits = dirty->streamOutDirty;
    if (bits & 1) {
        if (feedback && (feedback->active || feedback->capture)) {
            const uint32_t n =
                feedback->commandCount < kStreamOutBlockWords ? feedback->commandCount : kStreamOutBlockWords;
            if (!hwCmdRoom(hw, n)) return;
            for (uint32_t i = 0; i < n; ++i) hwPut(hw, feedback->commands[i]);
            feedback->commandsUsed = 1;
            // The block replaced the stage link's output slots: the next
            // draw writes its link block again, cached or not.
            hw->stageSet.lastEmitted = -1;
        } else {
            if (!hwCmdRoom(hw, sizeof kOffWords / 4)) return;
            for (uint32_t w : kOffWords) hwPut(hw, w);
        }
    }
    for (uint32_t d = 0; d < kHwFeedbackBuffers; ++d) {
        if (!(bits >> (d + 1) & 1)) continue;
        if (!hwCmdRoom(hw, kBufferWords)) return;
        const HwFeedbackBuffer* entry = feedback ? &feedback->buffers[d] : nullptr;
        RM_RESOURCE_V7Q* r = entry ? resourceOf(entry->binding) : nullptr;
        if (!r) {
            if (hw->part.service) {
                CMARG_ADDALLOCATION arg{nullptr,      0,         SlotBase[kSlotFeedback] + d, kSlotFeedback,
                                        CM_NO_OFFSET, hw->cmdCur};
                cmFreeSlot(hw->part.service, &arg);
            }
            continue;
        }
        rmFlushEUCache_v7q(server, &hw->cmdCur);
        rmInvalidateEUCache_v7q(server, &hw->cmdCur);
        rmSetEUCacheNeedFlush_v7q(server, r, 0);
        rmSetEUCacheNeedInvalidate_v7q(server, r, 0);
        rmResourceCacheUsageSwitch_New(server, r, kUsageStreamOut, 0, 0, &hw->cmdCur);
        putAddress(hw, d, r);
        if (entry->offset == kHwFeedbackOffsetFromCounter) {
            if (HWM_SYNC_RESOURCE_V7Q* sync = feedback->counterBuffer ? feedback->counterBuffer->pSyncInfo : nullptr) {
                HWM_SYNC_FENCE_V7Q wait{};
                wait.resource = sync;
                wait.code = kCounterWaitCode;
                hwmUpdateInternalWait_v7q(server, &wait);
                hwmSendInternalWaitReq_v7q(server, &hw->cmdCur);
            }
            putCounterLoad(hw, d, feedback->counterBuffer);
        } else {
            hwPut(hw, soRegister(offsetReg(d), 1));
            hwPut(hw, entry->offset);
        }
        hwPut(hw, soRegister(sizeReg(d), 1));
        hwPut(hw, entry->size);
    }
}

void hwXfbEmitFence(GLContext*, HwContext* hw) {
    const HwTransformFeedback* feedback = hw ? hw->draw.boundFeedback : nullptr;
    // The pass wrote the capture buffers: a uniform block over one of them
    // is loaded again by the next draw that reads it.
    for (uint32_t d = 0; feedback && d < kHwFeedbackBuffers; ++d)
        hwReloadConstantsFrom(hw, resourceOf(feedback->buffers[d].binding));
    RM_RESOURCE_V7Q* counters = feedback ? feedback->counterBuffer : nullptr;
    if (!feedback || !feedback->capture || !counters || !hwCmdRoom(hw, kCounterStoreWords)) return;
    const MM_ALLOCATION_V7Q* a = counters->pAllocation;
    const uint64_t address = a ? a->desc.gpuAddress : 0;
    for (uint32_t d = 0; d < kHwFeedbackBuffers; ++d) {
        hwPut(hw, kCounterStore);
        addAllocation(hw, a, kSlotCounter, kHwFeedbackCounterStride * d, hw->cmdCur);
        hwPut(hw, uint32_t(address + kHwFeedbackCounterStride * d));
        hwPut(hw, counterStoreRegister(d));
    }
    // Whoever reads the counters next (a resumed capture, the copy at the
    // end) waits for these stores.
    hwTrackFence(hw, counters, kCounterWaitCode, &hw->cmdCur);
}

void hwEmitStreamOutState(GLContext* context, HwContext* hw) {
    if (hw->dirty.streamOutDirty & 0x1F) hwWriteStreamOutState(context, hw, &hw->dirty);
}

void hwReemitStreamOutAddresses(HwContext* hw) {
    const HwTransformFeedback* feedback = hw->draw.boundFeedback;
    if (!feedback || (feedback->glFlags & 3) != kHwFeedbackActive) return;
    for (uint32_t d = 0; d < kHwFeedbackBuffers; ++d) {
        const HwFeedbackBuffer& entry = feedback->buffers[d];
        RM_RESOURCE_V7Q* r = resourceOf(entry.binding);
        if (!r) continue;
        if (!hwCmdRoom(hw, 6)) return;
        putAddress(hw, d, r);
        if (entry.offset == kHwFeedbackOffsetFromCounter) putCounterLoad(hw, d, feedback->counterBuffer);
    }
}

void hwSwitchDrawBufferCacheUsage(GLContext*, HwContext* hw) {
    HwDrawState& d = hw->draw;
    auto sw = [hw](RM_RESOURCE_V7Q* r) {
        // Byte 13 bit 2 of the creation record: usage bit 42.
        if (r)
            rmResourceCacheUsageSwitch_New(&hw->part.server, r, kUsageDrawBuffer, 0, uint32_t(r->Usage >> 42 & 1),
                                           &hw->cmdCur);
    };
    if (d.drawBufferFlags & kHwDrawReadsIndexBuffer) sw(resourceOf(d.indexBufferBinding.buffer));
    if (d.drawBufferFlags & kHwDrawReadsFurtherBuffers) {
        sw(resourceOf(d.furtherBindings[0].buffer));
        if (d.furtherBindings[1].buffer) sw(resourceOf(d.furtherBindings[1].buffer));
    }
}
