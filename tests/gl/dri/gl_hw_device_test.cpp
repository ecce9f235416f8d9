// The GL hardware device over the simulated GPU, and a bare hardware
// context on it: what the simulated kernel sees at open, make-current and
// destruction, what the hook table holds, and failures on the way.
#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/services/apm_appid.h"
#include "core/services/svc_device.h"
#include "core/chip/hwm.h"
#include "core/chip/rm_lock.h"
#include "core/chip/stm_init.h"
#include "core/chip/rm_resource.h"
#include "gl/dri/context_caps.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"
#include "gl/hw/hw_context.h"
#include "gl/draw/draw_dispatch.h"
#include "gl/hw/draw_steps.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_hooks.h"
#include "gl/hw/hw_texture.h"
#include "gl/shader/compiler_libraries.h"
#include "platform/heapfault/heapfault.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/dri/gl_device.h"
#include "gl/dri/hw_part.h"
#include "gl/draw/draw_steps.h"
#include "gl/dri/hw_context.h"
#include "tools/gl_harness/dri_harness.h"

extern "C" const __DRIextension** __driDriverGetExtensions_tovi(void);

namespace {

using vanta::harness::DriDriver;
using vanta::harness::DriScreenSession;
using vanta::harness::LoaderKind;

class HwDeviceTest : public dritest::SimMachine {
protected:
    void SetUp() override {
        SimMachine::SetUp();
        ASSERT_TRUE(driver.fromList(__driDriverGetExtensions_tovi()));
    }
    GLDevice* open(DriScreenSession& s) {
        if (!s.create(driver, fd, LoaderKind::Image)) return nullptr;
        return s.screen->priv->binding.device;
    }
    DriDriver driver;
};

std::multiset<std::string> callNames() {
    std::multiset<std::string> names;
    for (uint32_t i = 0; i < simGpuCallCount(); ++i) {
        SimGpuCall call{};
        simGpuCallAt(i, &call);
        names.insert(call.operation);
    }
    return names;
}

TEST_F(HwDeviceTest, OpenBuildsTheDeviceOverTheSimulatedGpu) {
    DriScreenSession s;
    GLDevice* d = open(s);
    ASSERT_NE(d, nullptr);
    // Device, adapter query, the device's GPU context with its kernel
    // context, and the device part's save memory.
    const auto calls = callNames();
    for (const char* op : {"qvCreateDevice", "qvQueryInfo", "qvCreateContext", "qvCreateAllocation"})
        EXPECT_GE(calls.count(op), 1u) << op;
    ASSERT_NE(d->hw->gpuContext, nullptr);
    EXPECT_EQ(d->hw->part.service, d->hw->gpuContext);
    EXPECT_EQ(d->hw->part.serverUp, 1);
    ASSERT_NE(d->hw->part.chipCaps, nullptr);
    EXPECT_EQ(d->hw->part.chipCaps->featureWord, kChipFeatureDefault);
    EXPECT_NE(d->hw->part.allocations[0].allocation.hAllocation, nullptr);
    EXPECT_GE(d->hw->part.allocations[0].id, 0);
    EXPECT_NE(d->hw->pointTexture, nullptr);
    EXPECT_EQ(d->hw->defaultFormat, 27);
    // The device's GPU context sent the initial state behind the buffer
    // header that names the device's save memory.
    const auto subs = simgpu::submissions();
    const auto fromDevice = std::find_if(subs.begin(), subs.end(), [&](const SimGpuSubmission& sub) {
        return sub.context == d->hw->gpuContext->engine[0].hContext;
    });
    ASSERT_NE(fromDevice, subs.end());
    ASSERT_GE(fromDevice->length / 4, 4u + STM_INIT_HW_DWORDS);
    EXPECT_EQ(fromDevice->words[0], 0xFFFFFFFFu);
    EXPECT_EQ(fromDevice->words[1], uint32_t(d->hw->part.allocations[0].id));
    EXPECT_EQ(fromDevice->words[2], 0x10032009u);
    QV_ADAPTER_INFO adapter{};
    simGpuGetAdapterInfo(&adapter);
    unsigned value = 0;
    EXPECT_EQ(s.renderer->queryInteger(s.screen, __DRI2_RENDERER_VIDEO_MEMORY, &value), 0);
    EXPECT_EQ(value, unsigned(adapter.videoMemorySize >> 20));
    const char* text = nullptr;
    EXPECT_EQ(s.renderer->queryString(s.screen, __DRI2_RENDERER_DEVICE_ID, &text), 0);
    EXPECT_STREQ(text, d->renderer);
    EXPECT_EQ(s.renderer->queryString(s.screen, __DRI2_RENDERER_VENDOR_ID, &text), 0);
    EXPECT_STREQ(text, d->vendor);
    EXPECT_NE(g_compilerEntryPoints.glslLibraryHandle, nullptr);
    EXPECT_NE(g_compilerEntryPoints.arbLibraryHandle, nullptr);
    s.destroy();
    // Screen destruction ends the device; the leak check of the fixture
    // sees that everything went back.
    EXPECT_EQ(g_compilerEntryPoints.glslLibraryHandle, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
}

// Failing each kernel call screen creation makes, in turn: whatever the
// outcome, nothing is left behind, and a screen made leaves a device.
TEST_F(HwDeviceTest, KernelFailuresAtEachCallOfTheRoadLeaveNothing) {
    std::vector<std::string> ops;
    {
        DriScreenSession s;
        ASSERT_NE(open(s), nullptr);
        // The calls of creation only: failed releases are not the road's.
        for (uint32_t i = 0; i < simGpuCallCount(); ++i) {
            SimGpuCall call{};
            simGpuCallAt(i, &call);
            ops.push_back(call.operation);
        }
    }
    ASSERT_EQ(simgpu::resetAndReport(), "");
    ASSERT_GT(ops.size(), 5u);
    std::map<std::string, uint32_t> seen;
    for (const std::string& op : ops) {
        const uint32_t nth = ++seen[op];
        SCOPED_TRACE(op + " #" + std::to_string(nth));
        simGpuFailCall(op.c_str(), nth, -5);
        {
            DriScreenSession s;
            if (s.create(driver, fd, LoaderKind::Image)) {
                EXPECT_NE(s.screen->priv->binding.device, nullptr);
            }
        }
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }
}

using dritest::bareContext;

TEST_F(HwDeviceTest, BareHardwareContextLivesMakesCurrentAndGoes) {
    DriScreenSession s;
    GLDevice* d = open(s);
    ASSERT_NE(d, nullptr);
    auto ctx = bareContext(d, kApiCompat, 4, 5);
    ASSERT_EQ(d->callbacks.createHwContext(d, ctx.get()), 1);
    DriverHookTable& t = ctx->hooks;
    HwContext* hw = t.HwContext;
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(d->hw->contextCount, 1u);
    // Filled now: the context's own operations and the no-op hooks.
    EXPECT_EQ(t.MakeCurrent, &hwctxMakeCurrent);
    EXPECT_EQ(t.LoseCurrent, &hwLoseCurrent);
    EXPECT_EQ(t.DestroyContext, &hwctxDestroy);
    EXPECT_EQ(t.ShareContext, &hwShareContextNoop);
    EXPECT_EQ(t.VersionChanged, &hwSetVersionNoop);
    EXPECT_EQ(t.GetDriverFlags, &hwGetDriverFlags);
    EXPECT_EQ(t.DisplayChanged, &hwDisplayChanged);
    EXPECT_EQ(t.EnsureTextureObject, &hwTextureCreate);
    EXPECT_EQ(t.PlayerCommand, &hwDebugControlCommand);
    EXPECT_EQ(t.RenderFallback, nullptr);
    EXPECT_EQ(t.Draw, &hwDrawDispatch);
    EXPECT_EQ(t.DrawDone, &hwDrawSubmit);
    EXPECT_EQ(t.Flush, &hwFlush);
    EXPECT_EQ(ctx->activeOpTable, &t);
    EXPECT_NE(t.Reserved156, nullptr);
    EXPECT_EQ(t.Reserved156(ctx.get()), 1);
    // Kept at their defaults until the hardware layer writes them.
    EXPECT_EQ(t.IsTextureResident(ctx.get(), nullptr), 0);
    // Capabilities of the context.
    const uint32_t chip = hw->part.server.pHWMInfo->chipId;
    EXPECT_EQ(ctx->workaroundCode, workaroundCodeFor(chip, svcGetAppId()));
    uint64_t flags = 0;
    t.GetDriverFlags(ctx.get(), &flags);
    EXPECT_EQ(flags, kChipFeatureDefault);
    EXPECT_EQ(ctx->driverOptions, kChipFeatureDefault);
    ASSERT_NE(ctx->limits.extensions, nullptr);
    EXPECT_NE(std::string(ctx->limits.extensions).find("GL_ARB_compatibility "), std::string::npos);
    EXPECT_GT(ctx->limits.extensionCount, 100);
    // The C library has no "mesa_memcpy": the copy routine stays empty.
    EXPECT_EQ(ctx->copyRoutine, nullptr);
    // No save memory until the first make-current.
    EXPECT_EQ(hw->part.allocations[0].allocation.hAllocation, nullptr);

    const uint32_t before = simGpuSubmissionCount();
    void* binding = nullptr;
    ASSERT_EQ(t.MakeCurrent(ctx.get(), &binding), 1);
    ASSERT_NE(binding, nullptr);
    auto* b = static_cast<HwContextBinding*>(binding);
    EXPECT_NE(b->gpuContext, nullptr);
    EXPECT_NE(b->gpuContext, d->hw->gpuContext);
    EXPECT_NE(b->uploadBuffers, nullptr);
    EXPECT_EQ(hw->part.service, b->gpuContext);
    EXPECT_EQ(hw->part.uploadBuffers, b->uploadBuffers);
    EXPECT_EQ(hw->initialised, 1);
    EXPECT_NE(hw->part.allocations[0].allocation.hAllocation, nullptr);
    EXPECT_NE(hw->part.server.computeContext.hAllocation, nullptr);  // the compute context's images
    // The hardware initialisation went to the GPU from the binding's kernel
    // context, behind the buffer header that names the save memory.
    const auto subs = simgpu::submissions();
    ASSERT_GT(subs.size(), before);
    const SimGpuSubmission& first = subs[before];
    ASSERT_GE(first.length / 4, 4u);
    EXPECT_EQ(first.words[0], 0xFFFFFFFFu);                           // header marker
    EXPECT_EQ(first.words[1], uint32_t(hw->part.allocations[0].id));  // save memory identifier
    EXPECT_EQ(first.words[2], 0x10032009u);                           // header command
    EXPECT_EQ(first.context, b->gpuContext->engine[0].hContext);

    // The device's point texture holds the disc: set at the centre, clear
    // in the corners.
    ASSERT_EQ(d->hw->pointTextureFilled, 1);
    {
        auto* texture = static_cast<RM_RESOURCE_V7Q*>(d->hw->pointTexture);
        uint64_t address = 0;
        uint32_t pitch = 0;
        RMARG_LOCK_V7Q lock{};
        lock.pResource = texture;
        lock.AccessFlags = RM_LOCK_READ_ONLY;
        lock.pAddress = &address;
        lock.pRowPitch = &pitch;
        ASSERT_EQ(rmLock_v7q(&d->hw->part.server, &lock), CORE_OK);
        const auto* texels = reinterpret_cast<const uint8_t*>(uintptr_t(address));
        const uint32_t row = pitch ? pitch : 64;
        EXPECT_EQ(texels[32 * row + 32], 0xFF);
        EXPECT_EQ(texels[0], 0x00);
        EXPECT_EQ(texels[63 * row + 63], 0x00);
        // Radius 31.5: the outermost column and row stay clear even at
        // their midpoints, the next ones in are set there.
        EXPECT_EQ(texels[32 * row + 0], 0x00);
        EXPECT_EQ(texels[32 * row + 1], 0xFF);
        EXPECT_EQ(texels[0 * row + 32], 0x00);
        EXPECT_EQ(texels[62 * row + 32], 0xFF);
        EXPECT_EQ(texels[63 * row + 32], 0x00);
        RMARG_UNLOCK_V7Q unlock{};
        unlock.pResource = texture;
        unlock.AccessFlags = RM_LOCK_READ_ONLY;
        rmUnlock_v7q(&d->hw->part.server, &unlock);
    }

    // A second make-current only rebinds.
    const uint32_t afterFirst = simGpuSubmissionCount();
    ASSERT_EQ(t.MakeCurrent(ctx.get(), &binding), 1);
    EXPECT_EQ(binding, static_cast<void*>(b));
    EXPECT_EQ(simGpuSubmissionCount(), afterFirst);

    // Losing the current state releases the context's upload buffers; the
    // binding keeps its own but on the board that makes them at every
    // make-current, whose next make-current makes them again.
    const int32_t board = ctx->workaroundCode;
    for (const int32_t kind : {board == 7 ? 8 : board, 7}) {
        ctx->workaroundCode = kind;
        void* const kept = b->uploadBuffers;
        EXPECT_EQ(t.LoseCurrent(ctx.get(), &binding, 0), 1);
        EXPECT_EQ(hw->part.uploadBuffers, nullptr);
        EXPECT_EQ(b->uploadBuffers, kind == 7 ? nullptr : kept) << kind;
        ASSERT_EQ(t.MakeCurrent(ctx.get(), &binding), 1);
        EXPECT_NE(b->uploadBuffers, nullptr) << kind;
        EXPECT_EQ(hw->part.uploadBuffers, b->uploadBuffers) << kind;
    }
    ctx->workaroundCode = board;
    // A display change reads the monitors again; it touches no GPU state.
    const uint32_t beforeDisplay = simGpuSubmissionCount();
    t.DisplayChanged(ctx.get());
    EXPECT_EQ(simGpuSubmissionCount(), beforeDisplay);
    // With the flag, the draw state is built again first (here: no
    // drawables, nothing bound).
    EXPECT_EQ(t.LoseCurrent(ctx.get(), &binding, 1), 1);
    EXPECT_EQ(hw->part.uploadBuffers, nullptr);
    ASSERT_EQ(t.MakeCurrent(ctx.get(), &binding), 1);
    EXPECT_EQ(t.LoseCurrent(ctx.get(), nullptr, 0), 1);
    EXPECT_EQ(t.DestroyContext(ctx.get()), 1);
    EXPECT_EQ(t.HwContext, nullptr);
    EXPECT_EQ(d->hw->contextCount, 0u);
    EXPECT_EQ(d->callbacks.freeObject(d, 0, binding), 1);
}

TEST_F(HwDeviceTest, HardwareContextsOfEveryApiSwitchTheirOwnExtensions) {
    DriScreenSession s;
    GLDevice* d = open(s);
    ASSERT_NE(d, nullptr);
    struct Case {
        int32_t api, major, minor;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {kApiCompat, 4, 5, "GL_ARB_compatibility ", "GL_OES_vertex_half_float "},
        {kApiCore, 4, 5, "GL_ARB_direct_state_access ", "GL_ATI_fragment_shader "},
        // The device reports GL 4.5: the extensions its core made part of it
        // are named too.
        {kApiCore, 3, 2, "GL_ARB_clear_texture ", "GL_ARB_fragment_program_shadow "},
        // Direct state access of the selector-based state: compatibility
        // contexts only.
        {kApiCompat, 3, 0, "GL_EXT_direct_state_access ", "GL_ATI_fragment_shader "},
        {kApiCore, 4, 5, "GL_ARB_clear_texture ", "GL_EXT_direct_state_access "},
        {kApiGles2, 3, 2, "GL_EXT_tessellation_shader ", "GL_EXT_direct_state_access "},
        {kApiGles1, 1, 1, "GL_OES_vertex_half_float ", "GL_ARB_"},
        {kApiGles2, 3, 2, "GL_EXT_tessellation_shader ", "GL_ARB_"},
    };
    for (const Case& c : cases) {
        auto ctx = bareContext(d, c.api, c.major, c.minor);
        ASSERT_EQ(d->callbacks.createHwContext(d, ctx.get()), 1);
        const std::string text = ctx->limits.extensions;
        EXPECT_NE(text.find(c.present), std::string::npos) << c.api << ": " << c.present;
        EXPECT_EQ(text.find(c.absent), std::string::npos) << c.api << ": " << c.absent;
        EXPECT_EQ(ctx->hooks.DestroyContext(ctx.get()), 1);
    }
}

TEST_F(HwDeviceTest, AdapterAskingForDefaultHooksKeepsThemAll) {
    QV_ADAPTER_INFO adapter{};
    simGpuGetAdapterInfo(&adapter);
    adapter.keepDefaultHooks = 1;
    simGpuSetAdapterInfo(&adapter);
    DriScreenSession s;
    GLDevice* d = open(s);
    ASSERT_NE(d, nullptr);
    auto ctx = bareContext(d, kApiCompat, 4, 5);
    ctx->copyRoutine = reinterpret_cast<void*>(0x1);
    ASSERT_EQ(d->callbacks.createHwContext(d, ctx.get()), 1);
    HwContext* hw = ctx->hooks.HwContext;
    ASSERT_NE(hw, nullptr);
    EXPECT_NE(ctx->hooks.MakeCurrent, &hwctxMakeCurrent);
    EXPECT_EQ(ctx->hooks.Reserved156(ctx.get()), 0);  // the default, not the hardware's 1
    EXPECT_EQ(ctx->copyRoutine, reinterpret_cast<void*>(0x1));
    // Only destruction is the hardware context's own, so that what the
    // context built goes back.
    EXPECT_EQ(ctx->hooks.DestroyContext, &hwctxDestroy);
    EXPECT_EQ(ctx->hooks.DestroyContext(ctx.get()), 1);
}

TEST_F(HwDeviceTest, HeapFailuresInHardwareContextCreationLeaveNothing) {
    DriScreenSession s;
    GLDevice* d = open(s);
    ASSERT_NE(d, nullptr);
    vantaHeapReset();
    {
        auto ctx = bareContext(d, kApiCompat, 4, 5);
        ASSERT_EQ(d->callbacks.createHwContext(d, ctx.get()), 1);
        hwctxDestroy(ctx.get());
    }
    const uint32_t n = vantaHeapAllocCount();
    ASSERT_GT(n, 0u);
    for (uint32_t nth = 1; nth <= n; ++nth) {
        SCOPED_TRACE(nth);
        vantaHeapReset();
        vantaHeapFailAlloc(nth);
        auto ctx = bareContext(d, kApiCompat, 4, 5);
        if (d->callbacks.createHwContext(d, ctx.get())) {
            hwctxDestroy(ctx.get());
        } else {
            EXPECT_EQ(ctx->hooks.HwContext, nullptr);
        }
        EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
        EXPECT_EQ(d->hw->contextCount, 0u);
    }
    vantaHeapReset();
}

TEST_F(HwDeviceTest, SecondOpenKeepsTheDeviceAndCloseWithoutDeviceStillEndsTheServices) {
    DriScreenSession s;
    GLDevice* d = open(s);
    ASSERT_NE(d, nullptr);
    GLDeviceBinding& binding = s.screen->priv->binding;
    const uint32_t devices = simGpuCallsOf("qvCreateDevice");
    EXPECT_EQ(devOpen(&binding), 1);
    EXPECT_EQ(binding.device, d);
    EXPECT_EQ(simGpuCallsOf("qvCreateDevice"), devices);
    s.destroy();
    // No device: the services end and the compilers are unloaded all the same.
    GLDeviceBinding empty{};
    EXPECT_EQ(loadShaderCompilers(), 1);
    EXPECT_EQ(devCloseScreenDevice(&empty), 1);
    EXPECT_EQ(g_compilerEntryPoints.glslLibraryHandle, nullptr);
    EXPECT_EQ(g_compilerEntryPoints.arbLibraryHandle, nullptr);
}

TEST_F(HwDeviceTest, ChipFeatureWordByChipCode) {
    struct Case {
        uint32_t chip;
        uint64_t word;
    };
    const Case cases[] = {{49, 0x100100000000ull}, {48, 0x100000000ull}, {27, 0x100000000ull}};
    for (const Case& c : cases) {
        auto part = std::make_unique<HwPart>();
        CIL2_HWM_INFO_V7Q info{};
        info.chipId = c.chip;
        HwChipCaps caps{};
        part->server.pHWMInfo = &info;
        part->chipCaps = &caps;
        hwctxInitDefaults(part.get());
        EXPECT_EQ(caps.featureWord, c.word) << c.chip;
    }
}

TEST_F(HwDeviceTest, AllocationKindsSelectTheRecord) {
    struct Case {
        uint32_t kind;
        int record;
    };
    const Case cases[] = {{0, 0}, {12546, 0}, {12547, 0}, {12545, 1}, {7, 1}};
    HwPart part{};
    for (const Case& c : cases) {
        osAllocHelperA(&part, c.kind);
        EXPECT_EQ(part.currentAllocation, &part.allocations[c.record]) << c.kind;
        EXPECT_EQ(part.currentAllocation->kind, c.kind);
    }
}

TEST_F(HwDeviceTest, NotifierClosesWithoutWordsUnlessTwoArePending) {
    DriScreenSession s;
    GLDevice* d = open(s);
    ASSERT_NE(d, nullptr);
    uint32_t words[4] = {0xAAAAAAAAu, 0xAAAAAAAAu, 0xAAAAAAAAu, 0xAAAAAAAAu};
    __SvcCmdBufferHookRec close{1, 4, uint64_t(uintptr_t(words))};
    EXPECT_EQ(hwctxAllocResources(d->hw->gpuContext, &close), 1u);
    EXPECT_EQ(close.dwords, 0u);
    d->hw->part.notifyState = kHwNotifyTwoWordsPending;
    d->hw->part.notifyCode = 0x12345;
    close = __SvcCmdBufferHookRec{1, 4, uint64_t(uintptr_t(words))};
    EXPECT_EQ(hwctxAllocResources(d->hw->gpuContext, &close), 1u);
    EXPECT_EQ(close.dwords, 2u);
    EXPECT_EQ(words[0], 0x20C82345u);
    EXPECT_EQ(words[1], 0x20C02345u);
    EXPECT_EQ(d->hw->part.notifyState, kHwNotifyNone);
    // In the VMI mode a close writes nothing, pending or not.
    d->hw->part.notifyState = kHwNotifyTwoWordsPending;
    g_VmiMode = 1;
    close = __SvcCmdBufferHookRec{1, 4, uint64_t(uintptr_t(words))};
    EXPECT_EQ(hwctxAllocResources(d->hw->gpuContext, &close), 1u);
    g_VmiMode = 0;
    EXPECT_EQ(close.dwords, 0u);
    EXPECT_EQ(d->hw->part.notifyState, kHwNotifyTwoWordsPending);
    d->hw->part.notifyState = kHwNotifyNone;
    __SvcCmdBufferHookRec count{2, 0, 0};
    EXPECT_EQ(hwctxAllocResources(nullptr, &count), 1u);
    EXPECT_GT(count.dwords, 0u);
}

}  // namespace
