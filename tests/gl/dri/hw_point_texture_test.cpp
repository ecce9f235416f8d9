// The device's round-point texture: made with the device, filled once by the
// first make-current of any of its contexts through EGL on gbm (level 0
// read back from the simulated GPU's memory, every level written by a copy
// of its own), and fills that fail on the way (heap, driver records, kernel
// allocations, the copies) leave nothing behind and are tried again by the
// next make-current.
#include <cmath>
#include <set>
#include <vector>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_view.h"
#include "core/services/mm.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_sampler_words.h"
#include "platform/heapfault/calloc_fault.h"
#include "platform/heapfault/heapfault.h"
#include "tests/gl/dri/dri_fixture.h"
#include "tests/gl/dri/egl_session.h"

namespace {

constexpr uint32_t kSize = 64;
constexpr uint32_t kLevels = 7;

// The mask as the chip must see it: texel centres strictly inside radius
// 31.5 about the centre, worked out here in double precision.
uint8_t expectedTexel(uint32_t x, uint32_t y) {
    const double dx = x + 0.5 - 32.0, dy = y + 0.5 - 32.0;
    return dx * dx + dy * dy < 31.5 * 31.5 ? 0xFF : 0x00;
}

GLDeviceHw* deviceOf(HwContext* hw) { return hw && hw->part.device ? hw->part.device->hw : nullptr; }

RM_RESOURCE_V7Q* pointResource(GLDeviceHw* device) { return static_cast<RM_RESOURCE_V7Q*>(device->pointTexture); }

uint32_t pointHandle(GLDeviceHw* device) {
    const RM_RESOURCE_V7Q* r = pointResource(device);
    return r && r->pAllocation && r->pAllocation[0].hAllocation ? mmGetKMHandle(r->pAllocation[0].hAllocation) : 0;
}

// Byte offsets inside the allocation that submissions from the first-th on
// patch into their commands.
std::set<uint32_t> patchedOffsets(uint32_t first, uint32_t handle) {
    std::set<uint32_t> offsets;
    for (uint32_t n = first; n < simGpuSubmissionCount(); ++n) {
        SimGpuSubmission s{};
        if (simGpuSubmissionAt(n, &s) != 0) break;
        for (uint32_t i = 0; i < s.patchCount; ++i) {
            const QV_PATCH_ENTRY& p = s.patches[i];
            if (p.kernelIndex == 0 || p.kernelIndex >= s.allocationCount) continue;
            if (s.allocations[p.kernelIndex].hAllocation != handle) continue;
            if (p.addressOffset != QV_PATCH_NO_OFFSET && p.addressOffset != QV_PATCH_LIST_ONLY)
                offsets.insert(p.addressOffset);
        }
    }
    return offsets;
}

class PointTextureEglTest : public dritest::EglSessionTest {};

TEST_F(PointTextureEglTest, TheFirstMakeCurrentFillsEveryLevelAndLaterContextsNothing) {
    const uint32_t before = simGpuSubmissionCount();
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    HwContext* hw = hwctxOf(dritest::EglSession::current());
    GLDeviceHw* device = deviceOf(hw);
    ASSERT_NE(device, nullptr);
    RM_RESOURCE_V7Q* r = pointResource(device);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(device->pointTextureFilled, 1);

    // The resource, its view over all seven levels and its sampler words.
    EXPECT_EQ(r->Dimension, uint32_t(RESOURCE_DIMENSION_2D));
    EXPECT_EQ(r->Width, kSize);
    EXPECT_EQ(r->Height, kSize);
    EXPECT_EQ(r->MipLevels, kLevels);
    EXPECT_EQ(r->ArraySize, 1u);
    EXPECT_EQ(uint32_t(r->Format), 178u);
    const RM_VIEW_V7Q* view = device->pointView;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pResource, r);
    EXPECT_EQ(uint32_t(view->Format), 178u);
    EXPECT_EQ(view->ViewDimension, uint32_t(RESOURCE_DIMENSION_2D));
    EXPECT_EQ(view->FirstSubresource, 0u);
    EXPECT_EQ(view->MipCount, kLevels);
    EXPECT_EQ(view->ArrayCount, 1u);
    uint32_t sampler[kHwSamplerWords] = {};
    hwRoundPointSamplerWords(sampler);
    for (uint32_t i = 0; i < kHwSamplerWords; ++i) EXPECT_EQ(device->pointSampler[i], sampler[i]) << i;
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerCompareFunc), 0u);
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerWrapS), 2u);
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerWrapT), 2u);
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerWrapR), 2u);
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerMinFilter), 1u);
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerMipFilter), 2u);
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerMagFilter), 0u);
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerMinLod), 0u);
    EXPECT_EQ(hwSamplerGet(sampler, kHwSamplerMaxLod), 0x180u);

    // Level 0 in the simulated GPU's memory, where the core addresses its
    // texels: the disc, with the corners and the outermost rows and
    // columns clear.
    const uint32_t handle = pointHandle(device);
    uint64_t size = 0;
    const auto* memory = static_cast<const uint8_t*>(simGpuAllocationMemory(handle, &size));
    ASSERT_NE(memory, nullptr);
    const RM_SUBRESOURCEINFO_V7Q& level0 = r->pSubResourceInfo[0];
    uint32_t wrong = 0, set = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint64_t at =
                level0.pSliceInfo[0].SliceOffset +
                rmiCalcAddrOffset_v7q(&hw->part.server, r, &level0, level0.pSliceInfo, r->BitCount, x, y, 0);
            ASSERT_LT(at, size);
            if (memory[at] != expectedTexel(x, y)) ++wrong;
            if (memory[at] == 0xFF) ++set;
            if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) {
                EXPECT_EQ(memory[at], 0) << x << "," << y;
            }
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(set, 3000u);

    // Every level was written by a copy of its own.
    const std::set<uint32_t> written = patchedOffsets(before, handle);
    for (uint32_t level = 0; level < kLevels; ++level)
        EXPECT_EQ(written.count(r->pSubResourceInfo[level].pSliceInfo[0].SliceOffset), 1u) << "level " << level;

    // A second context of the device finds the mask filled and copies
    // nothing into it (the first kept alive, so that the second is not made
    // in its place).
    const uint32_t second = simGpuSubmissionCount();
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32, true));
    EXPECT_NE(hwctxOf(dritest::EglSession::current()), hw);
    EXPECT_EQ(device->pointTextureFilled, 1);
    EXPECT_TRUE(patchedOffsets(second, handle).empty());
}

// Kernel allocations made since the event-th allocation event and still
// there, other than a copy path's shadow the texture keeps as its own (it
// goes with the texture; the fixture's leak check sees to that).
::testing::AssertionResult nothingLeftSince(uint32_t event, GLDeviceHw* device) {
    std::set<uint32_t> left;
    for (uint32_t e = event; e < simGpuAllocationEventCount(); ++e) {
        SimGpuAllocationEvent ev{};
        simGpuAllocationEventAt(e, &ev);
        if (ev.kind == SIMGPU_ALLOC_CREATED) left.insert(ev.handle);
        if (ev.kind == SIMGPU_ALLOC_DESTROYED) left.erase(ev.handle);
    }
    const RM_RESOURCE_V7Q* r = pointResource(device);
    for (const RM_RESOURCE_V7Q* child : {r->pShadow, r->pShadowEx})
        if (child && child->pAllocation && child->pAllocation[0].hAllocation)
            left.erase(mmGetKMHandle(child->pAllocation[0].hAllocation));
    if (left.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << left.size() << " allocations left, the first " << *left.begin();
}

class PointTextureFillTest : public dritest::HarnessContext {
protected:
    // The fill as a make-current runs it, on a device whose mask is to be
    // made again.
    int refill() {
        deviceOf(hw)->pointTextureFilled = 0;
        return hwFillRoundPointTexture(gl, hw);
    }
    void rebind() {
        driver.core->unbindContext(context);
        ASSERT_TRUE(driver.core->bindContext(context, nullptr, nullptr));
    }
};

// Each failure the fill can meet, in turn: the fill answers 0 with the flag
// clear and every staging allocation gone; the next make-current fills.
TEST_F(PointTextureFillTest, AFailedFillLeavesNothingAndTheNextMakeCurrentFillsAgain) {
    GLDeviceHw* device = deviceOf(hw);
    ASSERT_EQ(device->pointTextureFilled, 1);
    const uint32_t events = simGpuAllocationEventCount();
    vantaHeapReset();
    const uint32_t kernelBefore = simGpuCallsOf("qvCreateAllocation");
    ASSERT_EQ(refill(), 1);
    const uint32_t heapAllocs = vantaHeapAllocCount();
    const uint32_t kernelAllocs = simGpuCallsOf("qvCreateAllocation") - kernelBefore;
    EXPECT_TRUE(nothingLeftSince(events, device));
    ASSERT_GT(heapAllocs, 0u);
    ASSERT_GT(kernelAllocs, 0u);

    struct Failure {
        const char* what;
        uint32_t count;
        void (*arm)(uint32_t nth);
    };
    const Failure failures[] = {
        {"heap", heapAllocs, [](uint32_t nth) { vantaHeapFailAlloc(nth); }},
        {"record", 4, [](uint32_t nth) { vantaCallocFailAt(nth); }},
        {"kernel allocation", kernelAllocs, [](uint32_t nth) { simGpuFailCall("qvCreateAllocation", nth, -12); }},
        {"submission", 2, [](uint32_t nth) { simGpuFailCall("qvRender", nth, -5); }},
    };
    for (const Failure& f : failures) {
        for (uint32_t nth = 1; nth <= f.count; ++nth) {
            SCOPED_TRACE(std::string(f.what) + " " + std::to_string(nth));
            vantaHeapReset();
            const uint32_t events = simGpuAllocationEventCount();
            f.arm(nth);
            const int filled = refill();
            vantaCallocFailAt(0);
            EXPECT_EQ(device->pointTextureFilled, filled);
            EXPECT_TRUE(nothingLeftSince(events, device));
            if (!pointResource(device)->pShadow) {
                EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
            }
            if (filled) continue;
            rebind();
            EXPECT_EQ(device->pointTextureFilled, 1);
            EXPECT_TRUE(nothingLeftSince(events, device));
        }
    }
    vantaHeapReset();
}

}  // namespace
