// The hardware functions of the hook table that exist today, and the hook
// writer. The draw, texture, buffer, query, program and framebuffer
// functions come with their modules; until then their entries keep the
// defaults the context set.
#include "gl/hw/hw_hooks.h"

#include <cstring>
#include <mutex>

#include "gl/hw/hw_accum.h"
#include "gl/hw/hw_arb_program.h"
#include "gl/hw/hw_bitmap.h"
#include "gl/hw/hw_compute_dispatch.h"

#include "core/chip/hwm_flush.h"
#include "core/gl/dbg_command.h"
#include "core/services/cm.h"
#include "core/services/svc_stubs.h"
#include "gl/context/drawable.h"
#include "gl/hw/drawable_ops.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_clear.h"
#include "gl/hw/hw_debug_line.h"
#include "gl/hw/hw_dirty_translation.h"
#include "gl/hw/hw_format_queries.h"
#include "gl/hw/hw_framebuffer_blit.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_image_blit.h"
#include "gl/hw/hw_image_copy.h"
#include "gl/hw/hw_lock_drawable.h"
#include "gl/hw/hw_sync.h"
#include "gl/hw/hw_target_binding.h"
#include "gl/hw/hw_upload_buffers.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_copy.h"
#include "gl/hw/hw_texture_share.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_query.h"
#include "gl/hw/hw_read_pixels.h"
#include "gl/hw/hw_renderbuffer.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/hw_uniform_storage.h"
#include "gl/hw/hw_vertex_fetch.h"
#include "gl/hw/hw_view_forgetting.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/context/room_hooks.h"

namespace {

intptr_t hwNoop(GLContext*) { return 0; }

// One entry the hardware implements as a no-op (or a constant answer).
struct NoopEntry {
    DriverHook DriverHookTable::*entry;
    DriverHook function;
};

// The hardware layer's no-op and constant hooks, by entry.
const NoopEntry kNoopHooks[] = {
    {&DriverHookTable::NotifyDrawableUpdate, hwNoop},
    {&DriverHookTable::Reserved16, hwNoop},
    {&DriverHookTable::PixelStoreChanged, hwNoop},
    {&DriverHookTable::PixelTransferChanged, hwNoop},
    {&DriverHookTable::PixelMapChanged, hwNoop},
    {&DriverHookTable::PixelZoomChanged, hwNoop},
    {&DriverHookTable::ColorMaterialChanged, hwNoop},
    {&DriverHookTable::ColorTableEnableChanged, hwNoop},
    {&DriverHookTable::Convolution2DEnableChanged, hwNoop},
    {&DriverHookTable::MinmaxEnableChanged, hwNoop},
    {&DriverHookTable::HistogramEnableChanged, hwNoop},
    {&DriverHookTable::HistogramChanged, hwNoop},
    {&DriverHookTable::ResetHistogram, hwNoop},
    {&DriverHookTable::MinmaxChanged, hwNoop},
    {&DriverHookTable::ConvolutionFilter1DChanged, hwNoop},
    {&DriverHookTable::ConvolutionFilter2DChanged, hwNoop},
    {&DriverHookTable::SeparableFilter2DChanged, hwNoop},
    {&DriverHookTable::CopyConvolutionFilter1D, hwNoop},
    {&DriverHookTable::CopyConvolutionFilter2D, hwNoop},
    {&DriverHookTable::Reserved131, hwNoop},  // hwBufferHookZero
    {&DriverHookTable::Reserved132, hwNoop},  // hwBufferHookNoop
    {&DriverHookTable::UniformStorageChanged, hwNoop},
    {&DriverHookTable::Reserved198, hwNoop},  // hwXfbHookNoop
    {&DriverHookTable::BeforeDrawValidate, hwNoop},
};

// The chip's pixel rectangles: drawn by the pixel path's own means (the
// textured quad, the software table), so these answer done and do nothing.
intptr_t hwDrawPixelsDone(GLContext*, int32_t, int32_t, uint32_t, uint32_t, const void*) { return 1; }
intptr_t hwCopyPixelsDone(GLContext*, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 1; }
void hwPixelOpBeginNoop(GLContext*, int32_t, uint32_t, int32_t, int32_t) {}
void hwPixelHookNoop(GLContext*, const float*) {}
// After a pixel operation (the GL side made the hook table the pixel-path
// table again): the table's draw and read entries are the hardware's; with
// front-buffer rendering the front buffer goes to the screen at the next
// flush, and the draws, copies and bitmaps changed a window's draw buffer.
void hwPixelOpEnd(GLContext* context, int32_t mode) {
    context->hooks.DrawPixels = hwDrawPixelsDone;
    hwFillReadPixelsHooks(&context->hooks);
    DrawableRecord* draw = context->drawDrawable;
    if (!draw) return;
    if (context->status & kCtxStatusFrontBufferRendering) draw->frontBufferDirty = 1;
    const bool wrote = mode == kPixelOpDraw || mode == kPixelOpCopy || mode == kPixelOpBitmap;
    if (wrote && draw->mode == kDrawableWindow) draw->drawBufferDirty = 1;
}

// What the last display change reported of the monitors.
uint8_t s_monitorInfo[64];

uint8_t hwReservedHookZero(GLContext*, uint32_t) { return 0; }

void hookNotifyEventNoop(GLContext*) {}
// Buffer regions: every region is accepted; the chip keeps no copies of
// them, so reading and drawing one do nothing.
int hwNewBufferRegion(GLContext*, BufferRegion*) { return 1; }
void hwDeleteBufferRegionNoop(GLContext*, BufferRegion*) {}
void hwCopyBufferRegionNoop(GLContext*, BufferRegion*, const CIL2_RECT*, const CIL2_RECT*) {}

}  // namespace

int hwLoseCurrent(GLContext* context, void* buffers, int flag) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 1;
    auto* slot = static_cast<HwContextBinding**>(buffers);
    HwContextBinding* binding = slot ? *slot : nullptr;
    if (flag) {
        // The drawables may change: the draw framebuffer's state is built
        // again and the drawables' resources leave the target set.
        HwFramebuffer* record = hw->drawFramebuffer;
        RM_VIEW_V7Q* targets[kHwColorTargets] = {};
        if (record) memcpy(targets, record->targets, sizeof targets);
        hwSetDrawFramebuffer(context, hw, record ? record->yInverted : 0, record ? record->integerTargets : 0,
                             record ? record->floatTargets : 0, record ? record->packedDepthStencil : 0, targets,
                             record ? record->depthView : nullptr, record ? record->stencilView : nullptr, record, 0,
                             static_cast<FramebufferObject*>(context->drawFramebuffer));
        if (context->drawDrawable)
            hwfboCollectDrawableResources(context, context->drawDrawable,
                                          static_cast<DrawableBufferSet*>(context->readBuffers));
    }
    // Work recorded for the context goes to the GPU before another context
    // may take the thread.
    if (hw->initialised && hw->part.service) cmFlush(hw->part.service, 0);
    if (context->workaroundCode == 7 && binding && binding->uploadBuffers) {
        // Made again by the next make-current.
        hwFreeUploadBuffers(hw->part.device, static_cast<HwUploadBuffers*>(binding->uploadBuffers));
        binding->uploadBuffers = nullptr;
    }
    // The device's own GPU context serves the part until the next
    // make-current binds the context's again.
    __ServiceRec* deviceGpu = hw->part.device && hw->part.device->hw ? hw->part.device->hw->gpuContext : nullptr;
    if (hw->part.service && hw->part.service != deviceGpu) hwReleaseGpuContext(hw, hw->part.service);
    hw->part.uploadBuffers = nullptr;
    hwfboLeaveThread(hw);
    return 1;
}

void hwShareContextNoop(GLContext*, GLContext*) {}

void hwSetVersionNoop(GLContext*, GLLimits*) {}

void hwGetDriverFlags(GLContext* context, uint64_t* flags) {
    const HwContext* hw = hwctxOf(context);
    if (flags) *flags = hw && hw->part.chipCaps ? hw->part.chipCaps->featureWord : 0;
}

void hwDisplayChanged(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    GLDevice* device = hw ? hw->part.device : nullptr;
    if (!device || !svcDeviceChanged(device)) return;
    // The screens of this platform have no outputs of their own: no
    // local-video swap is ever pending.
    static std::mutex s_monitorMutex;
    std::lock_guard<std::mutex> lock(s_monitorMutex);
    svcGetMonitorInfo(device, &s_monitorInfo);
}

void hwDebugControlCommand(GLContext* context, const char* line) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !line || !hw->part.device || !hw->part.device->hw) return;
    char rewritten[512];
    int32_t arguments[kDebugLineArguments] = {};
    const char* command = hwDebugRewriteLine(line, rewritten, sizeof rewritten, arguments);
    hwmProcessDebugCommand_v7q(&hw->part.device->hw->part.server, command, &hw->dbgFlags);
}

void hwFillHooks(DriverHookTable* t, HwContext* hw) {
    t->MakeCurrent = gRoomHooks.hwctxMakeCurrent;
    t->LoseCurrent = hwLoseCurrent;
    t->DestroyContext = gRoomHooks.hwctxDestroy;
    t->ShareContext = hwShareContextNoop;
    t->VersionChanged = hwSetVersionNoop;
    t->RenderFallback = nullptr;
    t->NotifyEvent = hookNotifyEventNoop;
    t->HwContext = hw;
    for (const NoopEntry& e : kNoopHooks) t->*e.entry = e.function;
    hwFillTextureHooks(t);
    hwFillSyncHooks(t);
    hwFillTextureCopyHooks(t);
    t->TexSubImageUpload = hwCopyImageSubData;
    hwFillTextureShareHooks(t);
    t->BlitFramebuffer = hwfboBlitFramebuffer;
    t->BeforeRender = hwfboBeforeRenderNoop;
    t->DrawBufferChanged = hwfboUpdateDrawState;
    t->ReadBufferChanged = hwfboUpdateReadState;
    t->DrawableResized = hwfboDrawableResized;
    t->NotifyFrameEnd = hwfboFrameEnd;
    t->BindDrawFramebuffer = hwfboBindDraw;
    t->BindReadFramebuffer = hwfboBindRead;
    t->CheckFramebufferStatus = hwfboCheckStatus;
    t->FramebufferRenderbuffer = hwfboAttachRenderbuffer;
    t->FramebufferTexture = hwfboAttachTexture;
    t->FreeFramebufferPrivate = hwfboFreePrivate;
    t->ContextOp46Hook = hwfboContextOp46;
    t->Clear = hwClear;
    t->ClearBuffer = hwClearBuffer;
    t->ClearBufferfi = hwClearBufferfi;
    t->ClearBufferSubData = hwClearBufferData;
    hwFillTransformFeedbackHooks(t);
    hwFillQueryHooks(t);
    hwFillComputeHooks(t);
    hwFillRenderbufferHooks(t);
    hwFillReadPixelsHooks(t);
    hwFillBitmapHooks(t);
    hwFillLockHooks(t);
    t->DrawPixels = hwDrawPixelsDone;
    t->CopyPixels = hwCopyPixelsDone;
    t->PixelOpBegin = hwPixelOpBeginNoop;
    t->PixelOpEnd = hwPixelOpEnd;
    t->RenderPrimitives = hwPixelHookNoop;
    t->NewBufferRegion = hwNewBufferRegion;
    t->DeleteBufferRegion = hwDeleteBufferRegionNoop;
    t->ReadBufferRegion = hwCopyBufferRegionNoop;
    t->DrawBufferRegion = hwCopyBufferRegionNoop;
    t->GetDriverFlags = hwGetDriverFlags;
    t->PlayerCommand = hwDebugControlCommand;
    t->ValidateResourceBindings = hwValidateResourceBindings;
    t->ProgramStringARB = hwArbProgramString;
    t->BindProgramARB = hwArbProgramCreate;
    t->DeleteProgramARB = hwArbProgramDestroy;
    t->Reserved220 = hwReservedHookZero;
    hwFillProgramHooks(t);
    hwFillBufferHooks(t);
    hwFillUniformStorageHooks(t);
    hwFillVertexFetchHooks(t);
    hwFillFormatQueryHooks(t);
    hwFillAccumHooks(t);
    hwFillImageBlitHooks(t);
    t->DisplayChanged = hwDisplayChanged;
}
