// The hooks through which the lower rooms reach the work of the higher ones.
// The loader face sees every room, so it fills them; constant data, set
// before any context exists.
#include "gl/context/room_hooks.h"

#include "gl/context/array_capture.h"
#include "gl/context/dri_image.h"
#include "gl/context/drawable.h"
#include "gl/context/format_remap.h"
#include "gl/context/gl_clear.h"
#include "gl/context/gl_device.h"
#include "gl/context/hw_part.h"
#include "gl/dri/hw_context.h"
#include "gl/dri/hw_part.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/make_current.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/hw/draw_steps.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/api/clear_entries.h"
#include "gl/api/compat/immediate_entries_compat.h"
#include "gl/api/state_query_entries.h"
#include "gl/context/in_place_entries.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dlist/dlist_flush.h"
#include "gl/draw/draw_fast_paths.h"
#include "gl/draw/lazy_validate_entries.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/hw/hw_context.h"
#include "gl/immediate/imm_program_inputs.h"
#include "gl/shader/program_xfb_varyings.h"
#include "gl/state/draw_submit.h"
#include "gl/state/state_queries.h"
#include "gl/state/state_validation.h"
#include "gl/pixel/texture/texture_clear.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/swrast/swrast_pixel_rect.h"
#include "gl/dlist/array_capture.h"
#include "gl/dri/drawable.h"
#include "gl/dri/dri_image.h"
#include "gl/dri/format_remap.h"
#include "gl/dri/gl_clear.h"
#include "gl/dri/gl_device.h"
#include "gl/dri/hw_part.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/dri/make_current.h"
#include "gl/draw/draw_shader_stages.h"
#include "gl/draw/draw_steps.h"
#include "gl/draw/hw_draw_groups.h"

namespace {

HwPart* hardwarePartOf(const GLContext* context) {
    HwContext* hw = hwctxOf(context);
    return hw ? &hw->part : nullptr;
}

DispatchEntry compatAttribEntry(int slot) {
    switch (slot) {
    case glslot::glVertex3fv: return reinterpret_cast<DispatchEntry>(glVertex3fv_compat);
    case glslot::glEdgeFlag: return reinterpret_cast<DispatchEntry>(glEdgeFlag_compat);
    case glslot::glEdgeFlagv: return reinterpret_cast<DispatchEntry>(glEdgeFlagv_compat);
    default: return nullptr;
    }
}

// Filled by name, and at compile time: the table is constant-initialised, so
// it is whole before any code of the driver runs.
constexpr RoomHooks roomHooks() {
    RoomHooks hooks{};
    hooks.flushListVertices = dlist_flush_vertices;
    hooks.flushVcacheVertices = vcacheFlushVertices;
    hooks.installLazyDrawEntries = installLazyDrawEntries;
    hooks.resetDrawDispatchToInstallers = resetDrawDispatchToInstallers;
    hooks.getIntegerv = implGetIntegerv;
    hooks.programCaptureUse = programCaptureUse;
    hooks.hardwarePartOf = hardwarePartOf;
    hooks.planeToEyeSpace = matrixPlaneToEyeSpace;
    hooks.updateProgramInputMask = immUpdateProgramInputMask;
    hooks.captureArrayElements = captureArrayElements;
    hooks.validateState = validateState;
    hooks.drawValidationMask = drawValidationMask;
    hooks.convertStagedPixels = pixelRectConvertStaged;
    hooks.compatAttribEntry = compatAttribEntry;
    hooks.uploadTexImage = uploadTexImageData;
    hooks.uploadCompressedTexSubImage = uploadCompressedTexSubImageData;
    hooks.unpackClientSpan = unpackClientSpan;
    hooks.convertClearTexel = convertClearTexel;
    hooks.validateDrawables = ctxValidateDrawables;
    hooks.isDummyDrawable = driIsDummyDrawable;
    hooks.postEvent = ctxPostEvent;
    hooks.driDrawableOf = drawableOf;
    hooks.waitIdleOnFlush = devWaitIdleOnFlush;
    hooks.chipFeatureBit30 = devChipFeatureBit30;
    hooks.pointTextureMutex = devPointTextureMutex;
    hooks.mapFormatIndex = devMapFormatIndex;
    hooks.imageFormatIndexToGl = imageFormatIndexToGl;
    hooks.hwAllocationKind = hwAllocationKind;
    hooks.hasDrawDrawable = ctxHasDrawDrawable;
    hooks.immHandOverForMaterialChange = immHandOverForMaterialChange;
    hooks.immResetBatch = immResetBatch;
    hooks.immValidateDrawPaths = immValidateDrawPaths;
    hooks.vcacheNewRecord = vcacheNewRecord;
    hooks.vcacheForgetSeenBatches = vcacheForgetSeenBatches;
    hooks.hwDrawPacketSize = hwDrawPacketSize;
    hooks.hwDrawSubmitWords = hwDrawSubmitWords;
    hooks.hwResetComputeBindingsDirty = hwResetComputeBindingsDirty;
    hooks.hwResetComputeDirty = hwResetComputeDirty;
    hooks.hwSaveContextBufferToFile = hwSaveContextBufferToFile;
    hooks.hwSetupComputeStage = hwSetupComputeStage;
    hooks.hwStageResourceCount = hwStageResourceCount;
    hooks.hwctxMakeCurrent = hwctxMakeCurrent;
    hooks.hwctxDestroy = hwctxDestroy;
    hooks.hwctxAllocResources = hwctxAllocResources;
    return hooks;
}

}  // namespace

constexpr RoomHooks gRoomHooks = roomHooks();

const InPlaceEntries gInPlaceEntries = {
    reinterpret_cast<DispatchEntry>(glClearColor_core),
    reinterpret_cast<DispatchEntry>(glGetError_core),
};
