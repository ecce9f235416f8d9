// Opening memory for a resource made over another one: an allocation of a
// resource of this process, described in place and held until the open
// information is freed (before or after its owner lets it go), and a
// buffer known only by its kernel handle. The simulated kernel's leak check
// ends every test.
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/services/mm.h"
#include "core/services/svc_resource.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shared_resource.h"
#include "gl/hw/hw_texture.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

class HwSharedResourceTest : public dritest::HarnessContext {
protected:
    // A 64 x 64 RGBA8 texture resource on the context's part.
    HwResourceBlock* make() {
        RMARG_CALC_V7Q calc{0, RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 0};
        HwResourceBlock* block = hwAllocResourceBlock(&hw->part, &calc);
        if (!block) return nullptr;
        RM_RESOURCE_V7Q* r = block->resource;
        r->Pool = RM_POOL_INTERNAL;
        r->Dimension = RESOURCE_DIMENSION_2D;
        r->Width = r->Height = 64;
        r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
        r->Usage = RM_USAGE_SHADER_RESOURCE;
        r->Format = HSF_R8G8B8A8_UNORM;
        return hwCreateBlockResource(&hw->part, block) ? block : nullptr;
    }
    static bool alive(uint32_t handle) { return simGpuAllocationMemory(handle, nullptr) != nullptr; }
};

TEST_F(HwSharedResourceTest, AnAllocationOfThisProcessIsHeldUntilTheOpenInformationGoes) {
    for (const bool ownerFirst : {false, true}) {
        SCOPED_TRACE(ownerFirst ? "owner gone first" : "information freed first");
        HwResourceBlock* block = make();
        ASSERT_NE(block, nullptr);
        const MM_ALLOCATION_V7Q& source = block->resource->pAllocation[0];
        __SvcAllocation* allocation = source.hAllocation;
        const uint32_t handle = mmGetKMHandle(allocation);
        HwSharedOpen open{};
        open.source = &source;
        ASSERT_EQ(hwOpenSharedResource(hw, &open), 1);
        EXPECT_EQ(open.openFlag, 1u);
        EXPECT_EQ(open.handle, handle);
        EXPECT_EQ(open.allocation, allocation);
        ASSERT_NE(open.info, nullptr);
        EXPECT_EQ(open.info->hKernel, handle);
        EXPECT_EQ(open.info->held, allocation);
        EXPECT_EQ(allocation->extraReferences, 1u);
        const MM_ALLOCATION_DESC& d = *open.info->desc;
        EXPECT_EQ(d.gpuAddress, source.desc.gpuAddress);
        EXPECT_EQ(d.alignment, source.desc.alignment);
        EXPECT_EQ(d.size, source.desc.size);
        EXPECT_EQ(d.format, source.desc.format);
        EXPECT_EQ(d.flagBytes[0], source.desc.flagBytes[0] & 0x81);
        EXPECT_EQ(d.width, 0u) << "nothing else of the source is described";

        if (ownerFirst) {
            hwDestroyResourceBlock(&hw->part, block);
            EXPECT_TRUE(alive(handle));
            EXPECT_EQ(svcFreeOpenResourceInfo(hw->part.service, open.info), CORE_OK);
        } else {
            EXPECT_EQ(svcFreeOpenResourceInfo(hw->part.service, open.info), CORE_OK);
            EXPECT_EQ(allocation->extraReferences, 0u);
            EXPECT_TRUE(alive(handle));
            hwDestroyResourceBlock(&hw->part, block);
        }
        EXPECT_FALSE(alive(handle));
    }
}

TEST_F(HwSharedResourceTest, AKernelHandleOpensThroughTheService) {
    HwResourceBlock* block = make();
    ASSERT_NE(block, nullptr);
    const MM_ALLOCATION_V7Q& source = block->resource->pAllocation[0];
    const uint32_t handle = mmGetKMHandle(source.hAllocation);
    HwSharedOpen open{};
    open.handle = handle;
    ASSERT_EQ(hwOpenSharedResource(hw, &open), 1);
    EXPECT_EQ(open.openFlag, 1u);
    EXPECT_EQ(open.handle, handle);
    EXPECT_EQ(open.allocation, nullptr);
    ASSERT_NE(open.info, nullptr);
    EXPECT_EQ(open.info->held, nullptr);
    EXPECT_EQ(open.info->desc->size, source.desc.size);
    EXPECT_EQ(source.hAllocation->extraReferences, 0u);
    EXPECT_EQ(svcFreeOpenResourceInfo(hw->part.service, open.info), CORE_OK);

    // A handle no buffer has, and no request at all: nothing opened, nothing
    // to free.
    HwSharedOpen unknown{};
    unknown.handle = 0xFFFFF;
    EXPECT_EQ(hwOpenSharedResource(hw, &unknown), 0);
    EXPECT_EQ(unknown.info, nullptr);
    EXPECT_EQ(hwOpenSharedResource(hw, nullptr), 0);
    EXPECT_EQ(hwOpenSharedResource(nullptr, &open), 0);
    hwDestroyResourceBlock(&hw->part, block);
}

}  // namespace
