// Emit and submit steps of the pass kinds, glFlush and glFinish.
#include "gl/hw/draw_steps.h"

#include <atomic>
#include <cstdlib>

#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_hwctx.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/drawable.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/draw/draw_blend_check.h"
#include "gl/draw/draw_dispatch.h"
#include "gl/draw/draw_emit.h"
#include "gl/draw/draw_vertex_capture.h"
#include "gl/context/immediate_buffer.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_bitmap.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_image_dumps.h"
#include "gl/hw/hw_stream_out.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/context/room_hooks.h"
#include "gl/draw/draw_steps.h"

namespace {

// Masked register write of two data words (value, mask).
constexpr uint32_t maskedWrite(uint32_t block, uint32_t reg) {
    return (4u << 28) | (block << 23) | (reg << 10) | (1u << 9) | 2u;
}
static_assert(maskedWrite(6, 0x32) == 0x4300CA02 && maskedWrite(7, 1) == 0x43800602);

constexpr uint32_t kColorTargets = 8;
constexpr uint32_t kTargetControlBlock = 6, kTargetControlFirst = 0x32, kTargetControlStride = 3;
constexpr uint32_t kTargetControlBit = 0x400;
constexpr uint32_t kOutputControlBlock = 6, kOutputControlReg = 0x48, kOutputControlBit = 0x200;
constexpr uint32_t kBlendControlBlock = 7, kBlendControlReg = 1, kBlendControlBit = 1;
constexpr uint32_t kStripDummyWords = 3;
// The only board whose vertex-cache records hold hardware storage.
constexpr uint32_t kVcacheBoard = 18;
// Lock of the context buffer that waits until the chip is done with it.
constexpr uint8_t kHwContextBufferLockFlags = 0x02;
// Clearing: eight target triples, two more, the strip; setting: at most as many again.
constexpr uint32_t kWorkaroundWords = (kColorTargets + 2) * 3 * 2 + kStripDummyWords;

uint32_t boardOf(const HwContext* hw) {
    return hw->part.device && hw->part.device->hw ? hw->part.device->hw->adapter.deviceId : 0;
}

bool colorWriteWorkaround(const HwContext* hw) {
    return hw->part.chipCaps && hw->part.chipCaps->postDrawColorWriteWorkaround && hw->drawPath.blendWorkaroundTargets;
}

void put3(uint32_t*& p, uint32_t header, uint32_t value, uint32_t mask) {
    *p++ = header;
    *p++ = value;
    *p++ = mask;
}

bool tbrOn(const CIL2Server_v7q* server) {
    const uint32_t mode = server->tbr.status[server->tbr.statusSelector & 1];
    return mode == 1 || mode == 2;
}

void signature(HwContext* hw) {
    CIL2Server_v7q* server = &hw->part.server;
    if (server->counters.signatureMode == 1)
        hwmIssueSignature_v7q(server, nullptr);
    else if (server->counters.signatureMode == 2)
        server->counters.signatureTrigger = 1;
}

void closePass(HwContext* hw) {
    hwCmdCommit(hw);
    if (hw->part.service) cmAddSplitPoint(hw->part.service, 0);
}

void restoreFeedbackBinding(GLContext* context, HwContext* hw) {
    hwStreamOutPassEnd(context, hw);
    // A capture object goes back even when the application had none bound.
    if (context->savedTransformFeedback || hwXfbBorrowsFeedback(hw)) {
        hw->draw.boundFeedback = static_cast<HwTransformFeedback*>(context->savedTransformFeedback);
        context->savedTransformFeedback = nullptr;
    }
}

bool drawsToWindow(const HwContext* hw) {
    return !hw->drawFramebuffer || hw->drawFramebuffer == &hw->windowFramebuffer;
}

bool frontRendering(const GLContext* context) { return context->status & kCtxStatusFrontBufferRendering; }

// The front buffer of a window that was drawn into must reach the screen at
// the next flush (or at once, with the per-draw front flush); a window's own
// draw buffer is marked for the next present whichever buffer was drawn.
void markWindowBuffers(GLContext* context) {
    DrawableRecord* draw = context->drawDrawable;
    if (!draw) return;
    if (frontRendering(context)) draw->frontBufferDirty = 1;
    if (draw->mode == kDrawableWindow) draw->drawBufferDirty = 1;
}

// A draw that replayed the one before it, with no command between them,
// draws into the levels that draw marked, and nothing has unmarked them.
void markDrawTarget(GLContext* context, HwContext* hw) {
    const bool replayed = hw->drawReplay.replayedDraw != 0;
    hw->drawReplay.replayedDraw = 0;
    if (drawsToWindow(hw))
        markWindowBuffers(context);
    else if (!replayed)
        hwfboMarkAttachmentUsage(hw, static_cast<FramebufferObject*>(context->drawFramebuffer));
}

void frontFlushAfterDraw(GLContext* context, HwContext* hw) {
    if (!gRoomHooks.chipFeatureBit30() || !frontRendering(context)) return;
    hwFlushAndWaitIdle(&hw->part);
    if (context->services.flushFrontBuffer) context->services.flushFrontBuffer(context);
    if (context->drawDrawable) context->drawDrawable->frontBufferDirty = 0;
}

// The number of render-target and texture dumps written by this process.
std::atomic<uint32_t> g_perDrawDumpCounter{0};

void perDrawDumps(GLContext* context, HwContext* hw) {
    if (!hw->part.serverUp) return;
    const CIL2_REGOPTIONS_V7Q& options = hw->part.server.options;
    if (options.DumpChipImagePerDraw) hwSaveContextBufferToFile(hw);
    if (options.OGL_PER_DRAW) {
        const uint32_t counter = g_perDrawDumpCounter.fetch_add(1);
        dumpRenderTargetBmp(context, hw, "/tmp", counter);
        dumpTextureBmp(context, hw, "/tmp", counter);
    }
}

}  // namespace

void drawPacketSingleStripDummy(uint32_t** pos) {
    uint32_t*& p = *pos;
    *p++ = 0x70000800;  // draw: one-vertex strip
    *p++ = 1;           // vertex count
    *p++ = 1;           // instance count
}

uint32_t hwDrawSubmitWords(const HwContext* hw) { return colorWriteWorkaround(hw) ? kWorkaroundWords : 0; }

intptr_t hwDrawSubmit(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    CIL2Server_v7q* server = &hw->part.server;
    signature(hw);
    if (!hw->drawPath.drawToChip) {
        // The emit step fenced and committed its capture draw already.
        restoreFeedbackBinding(context, hw);
        hwDrawRestoreSlots(context, hw);
        context->activeOpTable = &context->hooks;
    } else {
        if (hw->cmdBegin && tbrOn(server)) rmInsertTBRForceKickoffCmd_v7q(server, &hw->cmdCur);
        const bool workaround = colorWriteWorkaround(hw) && hw->cmdBegin && hwCmdRoom(hw, kWorkaroundWords);
        if (workaround) {
            uint32_t* p = hw->cmdCur;
            for (uint32_t k = 0; k < kColorTargets; ++k)
                put3(p, maskedWrite(kTargetControlBlock, kTargetControlFirst + kTargetControlStride * k), 0,
                     kTargetControlBit);
            put3(p, maskedWrite(kOutputControlBlock, kOutputControlReg), 0, kOutputControlBit);
            put3(p, maskedWrite(kBlendControlBlock, kBlendControlReg), 0, kBlendControlBit);
            drawPacketSingleStripDummy(&p);
            hw->cmdCur = p;
        }
        hwEmitPostDrawFence(hw, 0);
        if (workaround) {
            uint32_t* p = hw->cmdCur;
            for (uint32_t k = 0; k < kColorTargets; ++k)
                if (hw->drawPath.blendWorkaroundTargets & (1u << k))
                    put3(p, maskedWrite(kTargetControlBlock, kTargetControlFirst + kTargetControlStride * k),
                         kTargetControlBit, kTargetControlBit);
            put3(p, maskedWrite(kOutputControlBlock, kOutputControlReg), kOutputControlBit, kOutputControlBit);
            put3(p, maskedWrite(kBlendControlBlock, kBlendControlReg), kBlendControlBit, kBlendControlBit);
            hw->cmdCur = p;
        }
        closePass(hw);
        if (hw->part.serverUp) hwmNotify_v7q(server, 1);
    }
    hw->draw.drawFlaggedAfterDraw = hwDrawStagesFlagged(hw);
    hw->draw.queryActiveAfterDraw = hwQueryActive(hw);
    if (!drawsToWindow(hw) && boardOf(hw) == 8) hwFlushPipeForQuery(context, hw);
    markDrawTarget(context, hw);
    frontFlushAfterDraw(context, hw);
    perDrawDumps(context, hw);
    return 0;
}

intptr_t hwImmDrawSubmit(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    closePass(hw);
    markWindowBuffers(context);
    return 0;
}

intptr_t hwDrawSubmitKind3(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    HwTransformFeedback* x = hw->draw.boundFeedback;
    if (x) x->beginPending = 0;
    // The written sizes go to memory after every capture pass: a resumed
    // capture and glDrawTransformFeedback read them there.
    if (x && (x->glFlags & (kHwFeedbackActive | kHwFeedbackPaused)) == kHwFeedbackActive) hwXfbEmitFence(context, hw);
    signature(hw);
    hwEmitPostDrawFence(hw, 1);
    closePass(hw);
    if (hw->part.serverUp) {
        hwmNotify_v7q(&hw->part.server, 1);
        if (hw->part.server.options.DumpChipImagePerDraw) hwSaveContextBufferToFile(hw);
    }
    return 0;
}

intptr_t hwDrawSubmitKind5(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    hwEmitPostDrawFence(hw, 1);
    closePass(hw);
    // The line distances come from the captured positions: the chip must
    // be done with them.
    hwFlushAndWaitIdle(&hw->part);
    hwWaitIdleForPass(context, hw);
    restoreFeedbackBinding(context, hw);
    hw->dirty.stageDirty[kHwDirtyVertex].flags |= kHwStageProgramChanged;
    hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageProgramChanged;
    return 0;
}

intptr_t hwDrawSubmitKind6(GLContext* context) { return hwDrawSubmit(context); }

namespace {

void timeStampsAtFlush(HwContext* hw) {
    CIL2Server_v7q* server = &hw->part.server;
    const bool marker = server->options.BridgeTimeStampFlag & 1;
    if (marker) {
        hwmBeginTimeStamp_v7q(server, 0x31, nullptr);
        hwmEndTimeStamp_v7q(server, nullptr);
    }
    if (marker || server->options.BridgeTimeStamp) hwmDumpTimeStampList_v7q(server);
}

HwContext* flushableContext(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    return hw && hw->initialised && hw->part.service && hw->part.serverUp ? hw : nullptr;
}

// What the draws wrote may still sit in the chip's caches, while the loader,
// the compositor and other contexts read the buffers from memory once the
// commands are submitted: every flush the application asks for ends with
// the pipeline drained and the caches written back, and so always reaches
// the kernel with a submission.
void submitWrittenBack(HwContext* hw) {
    hwmFlushPipe_v7q(&hw->part.server, nullptr);
    hwFlushAndWaitIdle(&hw->part);
}

// What the front buffer received since the loader last took it goes to
// the screen.
void frontFlushAtFlush(GLContext* context) {
    DrawableRecord* draw = context->drawDrawable;
    if (!frontRendering(context) || !draw || !draw->frontBufferDirty) return;
    if (context->services.flushFrontBuffer) context->services.flushFrontBuffer(context);
    draw->frontBufferDirty = 0;
}

}  // namespace

void hwSaveContextBufferToFile(HwContext* hw) {
    HwAllocationRecord* record = hw->part.currentAllocation;
    if (!record || !record->allocation.hAllocation) return;
    stmSaveContextBufferToFile_v7q(&hw->part.server, &record->allocation, 0);
}

void hwFinishSyncContextBuffer(HwContext* hw) {
    HwAllocationRecord* record = hw->part.currentAllocation;
    if (!record || !record->allocation.hAllocation) return;
    __SvcAllocation* allocation = record->allocation.hAllocation;
    MMARG_LOCK lock{};
    lock.allocation = allocation;
    lock.flagsL = kHwContextBufferLockFlags;
    // A lock that failed mapped nothing: there is nothing to unmap.
    if (coreFailed(mmLock_v7q(&hw->part.server, &lock))) return;
    MMARG_UNLOCK unlock{1, &allocation};
    mmUnlock_v7q(&hw->part.server, &unlock);
}

void hwFlush(GLContext* context) {
    HwContext* hw = flushableContext(context);
    if (!hw) return;
    hwDrawBitmapOverlay(context);
    CIL2Server_v7q* server = &hw->part.server;
    timeStampsAtFlush(hw);
    if (server->counters.signatureMode == 2) hwmIssueSignature_v7q(server, nullptr);
    submitWrittenBack(hw);
    frontFlushAtFlush(context);
}

void hwFinish(GLContext* context) {
    HwContext* hw = flushableContext(context);
    if (!hw) return;
    CIL2Server_v7q* server = &hw->part.server;
    timeStampsAtFlush(hw);
    ++server->frameCount;
    server->frameMarkerWritten = 0;
    if (server->counters.signatureMode == 2) hwmIssueSignature_v7q(server, nullptr);
    submitWrittenBack(hw);
    frontFlushAtFlush(context);
    const uint32_t board = boardOf(hw);
    if (board == 5 || board == 7 || board == 8) hwFinishSyncContextBuffer(hw);
}

void hwVcacheRecordFree(GLContext* context, void* buffer) {
    HwContext* hw = hwctxOf(context);
    if (!hw || boardOf(hw) != kVcacheBoard || !buffer) return;
    HwBuffer* record = static_cast<HwBuffer*>(buffer);
    hwBufferDestroyResource(hw, &record);
}

void hwVcacheBatchFree(GLContext* context, void* batch) {
    HwContext* hw = hwctxOf(context);
    if (!hw || boardOf(hw) != kVcacheBoard || !batch) return;
    auto* record = static_cast<VcacheRecord*>(batch);
    free(record->vertexBuffer);
    free(record->streamSetup);
    free(record);
}

intptr_t hwCanCacheVertices(GLContext*) { return 1; }

uint8_t hwNeedsProgramRevalidation(GLContext*, uint32_t) { return 0; }

void hwFillDrawHooks(GLContext* context) {
    DriverHookTable& t = context->hooks;
    t.Draw = hwDrawDispatch;
    t.ValidateDrawPrograms = hwCheckAdvancedBlendSupport;
    t.EmitDraw = hwDrawEmit;
    t.EmitDrawKind1 = hwImmDrawEmit;
    t.EmitDrawKind3 = hwDrawEmitKind3;
    t.EmitDrawKind5 = hwDrawEmitKind5;
    t.EmitDrawKind6 = hwDrawEmitKind6;
    t.DrawDone = hwDrawSubmit;
    t.SubmitDrawKind1 = hwImmDrawSubmit;
    t.SubmitDrawKind3 = hwDrawSubmitKind3;
    t.SubmitDrawKind5 = hwDrawSubmitKind5;
    t.SubmitDrawKind6 = hwDrawSubmitKind6;
    t.RenderFallback = nullptr;
    t.Flush = hwFlush;
    t.Finish = hwFinish;
    t.FreeVcacheRecord = hwVcacheRecordFree;
    t.FreeVcacheBatch = hwVcacheBatchFree;
    t.CanCacheVertices = hwCanCacheVertices;
    t.NeedsProgramRevalidation = hwNeedsProgramRevalidation;
    t.RasterPosBegin = hwRasterPos;
    t.RasterPosEnd = hwRasterPosEnd;
    context->drawKind = HW_DRAW_NORMAL;
    context->activeOpTable = &t;
    if (HwContext* hw = hwctxOf(context)) {
        hw->drawPath.drawDirty = kHwDrawDirtyInitial;
        hw->drawPath.drawToChip = 1;
        hw->drawPath.drawSlotsInstalled = 1;
    }
}
