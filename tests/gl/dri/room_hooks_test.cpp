// The room hooks: every entry is filled, and the calls the lower rooms make
// through them reach the work of the rooms above.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gl/context/gl_context.h"
#include "gl/context/lazy_validation.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/room_hooks.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/draw/lazy_validate_entries.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"

namespace {

struct ContextDeleter {
    void operator()(GLContext* c) const { free(c); }
};
using ContextPtr = std::unique_ptr<GLContext, ContextDeleter>;
ContextPtr bareContext(int32_t api) {
    ContextPtr c(static_cast<GLContext*>(calloc(1, sizeof(GLContext))));
    c->api = api;
    return c;
}

TEST(RoomHooks, EveryEntryIsFilled) {
    const struct {
        const char* name;
        const void* entry;
    } entries[] = {
        {"flushListVertices", reinterpret_cast<const void*>(gRoomHooks.flushListVertices)},
        {"flushVcacheVertices", reinterpret_cast<const void*>(gRoomHooks.flushVcacheVertices)},
        {"installLazyDrawEntries", reinterpret_cast<const void*>(gRoomHooks.installLazyDrawEntries)},
        {"resetDrawDispatchToInstallers", reinterpret_cast<const void*>(gRoomHooks.resetDrawDispatchToInstallers)},
        {"getIntegerv", reinterpret_cast<const void*>(gRoomHooks.getIntegerv)},
        {"programCaptureUse", reinterpret_cast<const void*>(gRoomHooks.programCaptureUse)},
        {"hardwarePartOf", reinterpret_cast<const void*>(gRoomHooks.hardwarePartOf)},
        {"planeToEyeSpace", reinterpret_cast<const void*>(gRoomHooks.planeToEyeSpace)},
        {"updateProgramInputMask", reinterpret_cast<const void*>(gRoomHooks.updateProgramInputMask)},
        {"captureArrayElements", reinterpret_cast<const void*>(gRoomHooks.captureArrayElements)},
        {"validateState", reinterpret_cast<const void*>(gRoomHooks.validateState)},
        {"drawValidationMask", reinterpret_cast<const void*>(gRoomHooks.drawValidationMask)},
        {"convertStagedPixels", reinterpret_cast<const void*>(gRoomHooks.convertStagedPixels)},
        {"compatAttribEntry", reinterpret_cast<const void*>(gRoomHooks.compatAttribEntry)},
        {"uploadTexImage", reinterpret_cast<const void*>(gRoomHooks.uploadTexImage)},
        {"uploadCompressedTexSubImage", reinterpret_cast<const void*>(gRoomHooks.uploadCompressedTexSubImage)},
        {"unpackClientSpan", reinterpret_cast<const void*>(gRoomHooks.unpackClientSpan)},
        {"convertClearTexel", reinterpret_cast<const void*>(gRoomHooks.convertClearTexel)},
        {"validateDrawables", reinterpret_cast<const void*>(gRoomHooks.validateDrawables)},
        {"isDummyDrawable", reinterpret_cast<const void*>(gRoomHooks.isDummyDrawable)},
        {"postEvent", reinterpret_cast<const void*>(gRoomHooks.postEvent)},
        {"driDrawableOf", reinterpret_cast<const void*>(gRoomHooks.driDrawableOf)},
        {"waitIdleOnFlush", reinterpret_cast<const void*>(gRoomHooks.waitIdleOnFlush)},
        {"chipFeatureBit30", reinterpret_cast<const void*>(gRoomHooks.chipFeatureBit30)},
        {"pointTextureMutex", reinterpret_cast<const void*>(gRoomHooks.pointTextureMutex)},
        {"mapFormatIndex", reinterpret_cast<const void*>(gRoomHooks.mapFormatIndex)},
        {"imageFormatIndexToGl", reinterpret_cast<const void*>(gRoomHooks.imageFormatIndexToGl)},
        {"hwAllocationKind", reinterpret_cast<const void*>(gRoomHooks.hwAllocationKind)},
        {"hasDrawDrawable", reinterpret_cast<const void*>(gRoomHooks.hasDrawDrawable)},
        {"immHandOverForMaterialChange", reinterpret_cast<const void*>(gRoomHooks.immHandOverForMaterialChange)},
        {"immResetBatch", reinterpret_cast<const void*>(gRoomHooks.immResetBatch)},
        {"immValidateDrawPaths", reinterpret_cast<const void*>(gRoomHooks.immValidateDrawPaths)},
        {"vcacheNewRecord", reinterpret_cast<const void*>(gRoomHooks.vcacheNewRecord)},
        {"vcacheForgetSeenBatches", reinterpret_cast<const void*>(gRoomHooks.vcacheForgetSeenBatches)},
        {"hwDrawPacketSize", reinterpret_cast<const void*>(gRoomHooks.hwDrawPacketSize)},
        {"hwDrawSubmitWords", reinterpret_cast<const void*>(gRoomHooks.hwDrawSubmitWords)},
        {"hwResetComputeBindingsDirty", reinterpret_cast<const void*>(gRoomHooks.hwResetComputeBindingsDirty)},
        {"hwResetComputeDirty", reinterpret_cast<const void*>(gRoomHooks.hwResetComputeDirty)},
        {"hwSaveContextBufferToFile", reinterpret_cast<const void*>(gRoomHooks.hwSaveContextBufferToFile)},
        {"hwSetupComputeStage", reinterpret_cast<const void*>(gRoomHooks.hwSetupComputeStage)},
        {"hwStageResourceCount", reinterpret_cast<const void*>(gRoomHooks.hwStageResourceCount)},
        {"hwctxMakeCurrent", reinterpret_cast<const void*>(gRoomHooks.hwctxMakeCurrent)},
        {"hwctxDestroy", reinterpret_cast<const void*>(gRoomHooks.hwctxDestroy)},
        {"hwctxAllocResources", reinterpret_cast<const void*>(gRoomHooks.hwctxAllocResources)},
    };
    static_assert(sizeof entries / sizeof entries[0] * sizeof(void*) == sizeof(RoomHooks),
                  "a hook entry is missing from this list");
    for (const auto& e : entries) EXPECT_NE(e.entry, nullptr) << e.name;
}

// The display list's flush leaves the pending state; a context with nothing
// pending is not touched.
TEST(RoomHooks, PendingListVerticesAreFlushedThroughTheDisplayLists) {
    ContextPtr c = bareContext(kApiCompat);
    c->beginEnd = kBeginEndListVerticesPending;
    flushPendingVertices(c.get());
    EXPECT_EQ(c->beginEnd, kBeginEndOutside);
    c->beginEnd = kBeginEndInside;
    flushPendingVertices(c.get());
    EXPECT_EQ(c->beginEnd, kBeginEndInside);
}

// Arming once marks the paths stale and, in a compatibility context, puts
// the draw path's lazily validating entries into the compatibility copy; a
// core context keeps its entries.
TEST(RoomHooks, ArmingTheLazyValidationInstallsTheDrawEntries) {
    ContextPtr compat = bareContext(kApiCompat);
    armLazyDrawValidation(compat.get());
    EXPECT_EQ(compat->drawPathsStale, 1);
    EXPECT_EQ(compat->dispatch.dispatchCompat.slots[glslot::glDrawArrays],
              reinterpret_cast<DispatchEntry>(lazyValidateDrawArrays));
    ContextPtr core = bareContext(kApiCore);
    armLazyDrawValidation(core.get());
    EXPECT_EQ(core->drawPathsStale, 1);
    EXPECT_EQ(core->dispatch.dispatchCompat.slots[glslot::glDrawArrays], nullptr);
}

// The objects capturing with a program are counted up and down, never
// below zero; a program without link information counts nothing.
TEST(RoomHooks, CaptureUseCountsOnTheProgram) {
    ProgramLinkInfo info{};
    ProgramObject program{};
    program.linkInfo = &info;
    gRoomHooks.programCaptureUse(&program, true);
    gRoomHooks.programCaptureUse(&program, true);
    EXPECT_EQ(info.xfbActiveCount, 2u);
    gRoomHooks.programCaptureUse(&program, false);
    gRoomHooks.programCaptureUse(&program, false);
    gRoomHooks.programCaptureUse(&program, false);
    EXPECT_EQ(info.xfbActiveCount, 0u);
    ProgramObject unlinked{};
    gRoomHooks.programCaptureUse(&unlinked, true);
    gRoomHooks.programCaptureUse(nullptr, true);
}

}  // namespace
