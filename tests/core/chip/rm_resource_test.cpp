// Resource creation and destruction on the simulated GPU: the allocations a
// resource gets, the records creation completes, refusals that leave nothing
// behind, and the kernel's leak check after every test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/chip/hwm.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/services/cm.h"
#include "core/services/escape_channel.h"
#include "core/services/os.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::Record;

class RmResourceTest : public hwmtest::HwmServerTest {
protected:
    CORE_STATUS create(Record& rec, RMARG_CREATERESOURCE_V7Q arg = {}) {
        arg.pResource = rec.r;
        return rmCreateResource_v7q(server, &arg);
    }
    uint32_t kernelAllocations() const { return simGpuCallsOf("qvCreateAllocation"); }
    void setAdapterFlags(uint32_t flags) {
        std::memcpy(server->pHWMInfo->adapterInfo + offsetof(QV_ADAPTER_INFO, flags), &flags, sizeof flags);
    }
};

ResourceDesc depthStencil(Hw_Surf_Format format, bool packed) {
    ResourceDesc d;
    d.width = d.height = 64;
    d.format = format;
    d.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL | (packed ? uint64_t(RM_USAGE_PACKED_DS) : 0);
    return d;
}

TEST_F(RmResourceTest, SeparateStencilGetsItsOwnAllocationInR8Uint) {
    const uint32_t live = simGpuLiveAllocations();
    const uint32_t requests = kernelAllocations();
    Record rec(depthStencil(HSF_D32_FLOAT, false));
    ASSERT_EQ(create(rec), CORE_OK);
    RM_RESOURCE_V7Q* depth = rec.r;
    ASSERT_NE(depth->ppStencilResource, nullptr);
    RM_RESOURCE_V7Q* stencil = *depth->ppStencilResource;
    ASSERT_NE(stencil, nullptr);
    EXPECT_EQ(depth->Usage & (RM_USAGE_DEPTH | RM_USAGE_STENCIL), RM_USAGE_DEPTH);
    EXPECT_EQ(stencil->Format, HSF_R8_UINT);
    EXPECT_EQ(stencil->Usage, RM_USAGE_STENCIL);
    EXPECT_EQ(stencil->pMaster, depth);
    EXPECT_EQ(stencil->BitCount, 8u);
    EXPECT_NE(depth->pAllocation[0].hAllocation, nullptr);
    EXPECT_NE(stencil->pAllocation[0].hAllocation, nullptr);
    EXPECT_NE(depth->pAllocation[0].hAllocation, stencil->pAllocation[0].hAllocation);
    EXPECT_EQ(depth->pAllocation[0].usage, 33u);
    EXPECT_EQ(simGpuLiveAllocations(), live + 2);
    EXPECT_EQ(kernelAllocations(), requests + 1);  // one request for both
    EXPECT_EQ(rmDestroyResource_v7q(server, depth), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), live);
}

TEST_F(RmResourceTest, PackedDepthStencilIsOneLinearUncompressedSurface) {
    const uint32_t live = simGpuLiveAllocations();
    Record rec(depthStencil(HSF_D24_UNORM_S8_UINT, true));
    ASSERT_EQ(create(rec), CORE_OK);
    EXPECT_EQ(rec.r->ppStencilResource, nullptr);
    EXPECT_FALSE(rmIsTiled(rec.r));
    EXPECT_EQ(rec.r->HwCompressFormat, 0u);
    EXPECT_TRUE(rec.r->Usage & RM_USAGE_UNCOMPRESSED);
    EXPECT_EQ(simGpuLiveAllocations(), live + 1);
    EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
}

// The bits a pixel of the 32-bit float depth formats with a stencil part
// takes: the depth's 32 wherever the stencil is not kept in the same
// surface (a stencil part of its own, or a texture of the depth alone,
// whose cube faces then lie one 32-bit face apart as the texture unit
// reads them), the format's own where it is.
TEST_F(RmResourceTest, FloatDepthStencilFormatsHoldTheDepthAloneUnlessPackedWithTheStencil) {
    constexpr uint64_t kTexture = RM_USAGE_SHADER_RESOURCE | RM_USAGE_RENDER_TARGET;
    const struct {
        Hw_Surf_Format format;
        uint64_t usage;
        uint32_t bits;
    } cases[] = {
        {HSF_S8_UINT_D32_FLOAT, kTexture, 32},
        {HSF_S8_UINT_D32_FLOAT, RM_USAGE_SHADER_RESOURCE, 32},
        {HSF_S8_UINT_D32_FLOAT, RM_USAGE_DEPTH | RM_USAGE_STENCIL, 32},
        {HSF_S8_UINT_D32_FLOAT, RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_PACKED_DS, 64},
        {HSF_D32_FLOAT_S8X24_UINT, RM_USAGE_DEPTH | RM_USAGE_STENCIL, 32},
        {HSF_R32G8X24_TYPELESS, kTexture, 64},
        {HSF_R32G8X24_TYPELESS, RM_USAGE_DEPTH, 32},
    };
    for (const auto& c : cases) {
        ResourceDesc d;
        d.dimension = RESOURCE_DIMENSION_CUBE;
        d.width = d.height = 16;
        d.array = 6;
        d.format = c.format;
        d.usage = c.usage;
        Record rec(d);
        ASSERT_EQ(create(rec), CORE_OK) << c.format;
        EXPECT_EQ(rec.r->BitCount, c.bits) << c.format << " usage " << std::hex << c.usage;
        const RM_SUBRESOURCEINFO_V7Q& face0 = rec.r->pSubResourceInfo[0];
        EXPECT_EQ(face0.SlicePitch, face0.PitchInPixels * face0.AlignedHeight * c.bits / 8) << c.format;
        EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
    }
}

TEST_F(RmResourceTest, OwnedResourcesAreFreedThroughTheirOwner) {
    __SvcResource owner{};
    const uint32_t live = simGpuLiveAllocations();
    Record rec(depthStencil(HSF_D32_FLOAT, false));
    rec.r->pOwner = &owner;
    ASSERT_EQ(create(rec), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), live + 2);
    EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), live);
    EXPECT_EQ(rec.r->pAllocation[0].hAllocation, nullptr);
}

TEST_F(RmResourceTest, Nv12IsLaidOutWithItsChromaAndReportsItsPixelHeight) {
    ResourceDesc d;
    d.format = HSF_NV12;
    d.width = 100;
    d.height = 75;
    d.flags = RM_FLAG_TILED;
    Record rec(d);
    ASSERT_EQ(create(rec), CORE_OK);
    EXPECT_EQ(rec.r->Width, 112u);
    EXPECT_EQ(rec.r->pAllocation[0].desc.height, 120u);  // 80 x 3 / 2 while laid out
    EXPECT_EQ(rec.r->Height, 76u);
    EXPECT_EQ(rec.r->PixelHeight, 76u);
    EXPECT_EQ(rec.sub(0).Height, 76u);
    EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
}

TEST_F(RmResourceTest, SmallBuffersAreEnlargedAndHostCopiedWhereTheAdapterAsks) {
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_BUFFER;
    d.width = 100;
    d.format = HSF_R8_UNORM;
    d.usage = RM_USAGE_SMALL_BUFFER;
    setAdapterFlags(QV_ADAPTER_FLAG_ENLARGE_SMALL_BUFFERS | QV_ADAPTER_FLAG_HOST_COPY_SMALL_BUFFERS);
    Record rec(d);
    ASSERT_EQ(create(rec), CORE_OK);
    EXPECT_EQ(rec.r->Width, 262144u);
    EXPECT_EQ(rec.r->RequestedWidth, 100u);
    EXPECT_TRUE(rec.r->Usage & RM_USAGE_ENLARGED);
    EXPECT_FALSE(rec.r->Usage & RM_USAGE_ENLARGED_MARK);
    ASSERT_NE(rec.r->pHostCopy, nullptr);
    const auto* copy = static_cast<const uint8_t*>(rec.r->pHostCopy);
    EXPECT_EQ(copy[0], 0);
    EXPECT_EQ(copy[262143], 0);
    EXPECT_GE(rec.r->pAllocation[0].desc.size, 262144u);
    EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
    EXPECT_EQ(rec.r->pHostCopy, nullptr);

    setAdapterFlags(QV_ADAPTER_FLAG_ENLARGED_MARK);
    Record marked(d);
    ASSERT_EQ(create(marked), CORE_OK);
    EXPECT_TRUE(marked.r->Usage & RM_USAGE_ENLARGED_MARK);
    EXPECT_EQ(marked.r->pHostCopy, nullptr);
    EXPECT_EQ(rmDestroyResource_v7q(server, marked.r), CORE_OK);

    setAdapterFlags(QV_ADAPTER_FLAG_ENLARGE_SMALL_BUFFERS);
    d.width = 5000;  // above the limit: kept as asked
    Record large(d);
    ASSERT_EQ(create(large), CORE_OK);
    EXPECT_EQ(large.r->Width, 5000u);
    EXPECT_EQ(rmDestroyResource_v7q(server, large.r), CORE_OK);
    setAdapterFlags(0);
}

TEST_F(RmResourceTest, SampleCountsGiveTheirMsaaMode) {
    const uint32_t cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {6, 2}, {8, 3}, {15, 3}, {16, 4}, {32, 4}};
    for (const auto& c : cases) {
        ResourceDesc d;
        d.width = d.height = 16;
        d.usage = RM_USAGE_RENDER_TARGET;
        Record rec(d);
        rec.r->Flags |= RM_FLAG_MULTISAMPLE;
        rec.r->SampleCount = c[0];
        ASSERT_EQ(rmiSetupResourceStructure_v7q(server, rec.r), CORE_OK);
        ASSERT_EQ(rmiUpdateResourceInfo_v7q(server, rec.r), CORE_OK);
        EXPECT_EQ(uint32_t(rec.r->MsaaMode), c[1]) << c[0] << " samples";
    }
}

TEST_F(RmResourceTest, WhatTheChipCannotHoldIsRefusedBeforeAnyAllocation) {
    struct Case {
        const char* what;
        ResourceDesc d;
        CORE_STATUS status;
    };
    auto with = [](auto change) {
        ResourceDesc d;
        d.width = d.height = 64;
        change(d);
        return d;
    };
    const Case cases[] = {
        {"4 GB level", with([](ResourceDesc& d) { d.width = d.height = 65536; }), CORE_ERR_OUT_OF_MEMORY},
        {"slices past 4 GB", with([](ResourceDesc& d) {
             d.width = d.height = 16384;
             d.array = 5;
             d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
         }),
         CORE_ERR_OUT_OF_MEMORY},
        {"128-bit pixels with 8 samples", with([](ResourceDesc& d) {
             d.format = HSF_R32G32B32A32_FLOAT;
             d.samples = 8;
             d.usage = RM_USAGE_RENDER_TARGET;
         }),
         CORE_ERR_FAILED},
        {"4-bit pixels", with([](ResourceDesc& d) { d.format = HSF_A4_UNORM; }), CORE_ERR_OUT_OF_MEMORY},
        {"zero width", with([](ResourceDesc& d) { d.width = 0; }), CORE_ERR_FAILED},
        {"no levels", with([](ResourceDesc& d) { d.mips = 0; }), CORE_ERR_FAILED},
        {"33 levels", with([](ResourceDesc& d) { d.mips = 33; }), CORE_ERR_FAILED},
        {"17 subresources of their own", with([](ResourceDesc& d) {
             d.array = 17;
             d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
             d.usage |= RM_USAGE_VIDEO;
         }),
         CORE_ERR_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t live = simGpuLiveAllocations();
        const uint32_t before = kernelAllocations();
        Record rec(c.d);
        EXPECT_EQ(create(rec), c.status);
        EXPECT_EQ(kernelAllocations(), before);
        rmDestroyResource_v7q(server, rec.r);
        EXPECT_EQ(simGpuLiveAllocations(), live);
    }
    // Descriptions that do not add up.
    ResourceDesc d;
    Record wrongCount(d);
    wrongCount.r->SubResourceCount = 2;
    EXPECT_EQ(create(wrongCount), CORE_ERR_FAILED);
    Record wrongFormat(d);
    wrongFormat.r->Format = Hw_Surf_Format(HSF_FORMAT_COUNT);
    EXPECT_EQ(create(wrongFormat), CORE_ERR_FAILED);
    Record wrongDimension(d);
    wrongDimension.r->Dimension = _RESOURCE_DIMENSION(9);
    EXPECT_EQ(create(wrongDimension), CORE_ERR_FAILED);
    RMARG_CREATERESOURCE_V7Q empty{};
    EXPECT_EQ(rmCreateResource_v7q(server, &empty), CORE_ERR_FAILED);
    EXPECT_EQ(rmCreateResource_v7q(server, nullptr), CORE_ERR_FAILED);
    EXPECT_EQ(rmDestroyResource_v7q(server, nullptr), CORE_ERR_FAILED);
}

TEST_F(RmResourceTest, AKernelRefusalIsReturnedAndDestructionLeavesNothing) {
    const uint32_t live = simGpuLiveAllocations();
    simGpuFailCall("qvCreateAllocation", 1, svctest::kInjected);
    Record rec(depthStencil(HSF_D32_FLOAT, false));
    const CORE_STATUS status = create(rec);
    EXPECT_TRUE(coreFailed(status));
    EXPECT_EQ(rec.r->pAllocation[0].hAllocation, nullptr);
    rmDestroyResource_v7q(server, rec.r);
    EXPECT_EQ(simGpuLiveAllocations(), live);
}

TEST_F(RmResourceTest, CompressedAllocationsAskTheKernelForTheirSlot) {
    svctest::KernelTap tap;
    uint32_t handle = 0;
    svctest::KernelTap::state().escape = [&handle](QV_ESCAPE* rec) {
        std::memcpy(&handle, reinterpret_cast<const void*>(uintptr_t(rec->input)), sizeof handle);
        return 0;  // accepted; the slot stays as the core preset it
    };
    ResourceDesc d;
    d.width = d.height = 256;
    d.usage = RM_USAGE_RENDER_TARGET;
    Record rec(d);
    ASSERT_EQ(create(rec), CORE_OK);
    ASSERT_EQ(rec.r->HwCompressFormat, 1u);
    EXPECT_FALSE(rec.r->Usage & RM_USAGE_UNCOMPRESSED);
    EXPECT_EQ(rec.r->pAllocation[0].desc.compressFormat, 1u);
    const auto& escapes = svctest::KernelTap::state().escapes;
    ASSERT_EQ(escapes.size(), 1u);
    EXPECT_EQ(escapes[0].code, 16u);
    EXPECT_EQ(handle, mmGetKMHandle(rec.r->pAllocation[0].hAllocation));
    EXPECT_EQ(rec.r->pAllocation[0].BLSlotIndex, 0u);
    EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
}

TEST_F(RmResourceTest, NoSlotFromTheKernelLeavesTheResourceUncompressed) {
    svctest::KernelTap tap;
    ResourceDesc d;
    d.width = d.height = 256;
    d.usage = RM_USAGE_RENDER_TARGET;
    for (int answer : {0, -1}) {
        // The kernel either answers "no slot" or cannot be asked at all.
        svctest::KernelTap::state().escape = [answer](QV_ESCAPE* rec) {
            if (answer == 0) *reinterpret_cast<uint32_t*>(uintptr_t(rec->output)) = 0xFFFFFFFFu;
            return answer;
        };
        Record rec(d);
        ASSERT_EQ(create(rec), CORE_OK);
        EXPECT_EQ(rec.r->HwCompressFormat, 0u);
        EXPECT_TRUE(rec.r->Usage & RM_USAGE_UNCOMPRESSED);
        EXPECT_EQ(rec.r->pAllocation[0].BLSlotIndex, 0xFFFFFFFFu);
        EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
    }
}

TEST_F(RmResourceTest, CounterResourcesTakeAPoolEntryAndGiveItBack) {
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_BUFFER;
    d.width = 4;
    d.format = HSF_R8_UNORM;
    d.usage = RM_USAGE_COUNTER;
    d.flags = RM_FLAG_UAV;
    Record rec(d);
    ASSERT_EQ(create(rec), CORE_OK);
    auto* entry = static_cast<RM_COUNTER_ENTRY_V7Q*>(rec.r->pCounterEntry);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->pAllocation, nullptr);
    EXPECT_EQ(entry->pCommandWords, entry->CommandWords);
    EXPECT_EQ(entry->CommandWords[0], 0u);
    EXPECT_EQ(entry->CommandWords[2], 0x31B00007u);
    EXPECT_EQ(entry->Offset, entry->ItemIndex * 64);
    const uint32_t item = entry->ItemIndex;
    EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
    Record again(d);
    ASSERT_EQ(create(again), CORE_OK);
    EXPECT_EQ(static_cast<RM_COUNTER_ENTRY_V7Q*>(again.r->pCounterEntry)->ItemIndex, item);
    EXPECT_EQ(rmDestroyResource_v7q(server, again.r), CORE_OK);
}

TEST_F(RmResourceTest, PreAllocatedResourcesDescribeClientMemoryAndFreeNothing) {
    std::vector<uint8_t> memory(64 * 1024);
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_3D;
    d.width = d.height = 16;
    d.depth = 4;
    d.pool = RM_POOL_SYSTEM;
    Record rec(d);
    RM_PREALLOC_PACKED_INFO_V7Q info{16, 16, 4, uint64_t(uintptr_t(memory.data())), 0, 0};
    RMARG_CREATERESOURCE_V7Q arg{};
    arg.pPackedInfo = &info;
    const uint32_t before = kernelAllocations();
    ASSERT_EQ(create(rec, arg), CORE_OK);
    EXPECT_EQ(kernelAllocations(), before);
    EXPECT_TRUE(rec.r->Flags & RM_FLAG_PREALLOCATED);
    EXPECT_TRUE(rec.r->MiscFlags & RM_MISC_CPU_VISIBLE);
    const RM_SUBRESOURCEINFO_V7Q& s = rec.sub(0);
    EXPECT_EQ(s.RowPitch, 64u);
    EXPECT_EQ(s.SlicePitch, 1024u);
    EXPECT_EQ(s.RowBytes, 64u);
    EXPECT_EQ(s.SliceCount, 4u);
    EXPECT_EQ(s.pSliceInfo[3].SliceCpuAddress, info.CpuAddress + 3 * 1024);
    EXPECT_EQ(s.pSliceInfo[3].SliceIndex, 3u);
    EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
}

TEST_F(RmResourceTest, LinearShadowsFollowTheirMasterAndGoWithIt) {
    const uint32_t live = simGpuLiveAllocations();
    ResourceDesc d;
    d.width = 300;
    d.height = 200;
    d.mips = 2;
    Record master(d);
    ASSERT_EQ(create(master), CORE_OK);
    ASSERT_TRUE(rmIsTiled(master.r));

    // A shadow record as its creator makes it: the master's head, its own pool and kind.
    RMARG_CALC_V7Q calc{RM_FLAG_SHADOW_KIND_MASK & (1ull << RM_FLAG_SHADOW_KIND_SHIFT),
                        0,
                        0,
                        master.r->SubResourceCount,
                        1,
                        RESOURCE_DIMENSION_2D,
                        HSF_R8G8B8A8_UNORM,
                        1};
    void* p = nullptr;
    ASSERT_EQ(osAllocMem(rmCalcPrivateResourceSize_v7q(server, &calc), coreTag("DVY0"), &p), 0u);
    auto* shadow = static_cast<RM_RESOURCE_V7Q*>(p);
    std::memcpy(shadow, master.r, RM_DESCRIPTION_HEAD_SIZE);
    shadow->Flags = 1ull << RM_FLAG_SHADOW_KIND_SHIFT;
    shadow->Usage = RM_USAGE_SHADER_RESOURCE;
    shadow->Pool = RM_POOL_INTERNAL;
    shadow->pOwner = nullptr;
    RMARG_CREATERESOURCE_V7Q arg{};
    arg.pResource = shadow;
    arg.pMasterResource = master.r;
    ASSERT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
    master.r->pShadow = shadow;
    EXPECT_FALSE(rmIsTiled(shadow));
    EXPECT_TRUE(shadow->Flags & RM_FLAG_HW_LINEAR_PITCH);
    EXPECT_EQ(shadow->pMaster, master.r);
    const RM_SUBRESOURCEINFO_V7Q* s = shadow->pSubResourceInfo;
    EXPECT_EQ(s[0].RowPitch, 512u * 4);  // the hardware linear pitch of a two-level chain
    EXPECT_EQ(s[0].Width, 300u);
    EXPECT_EQ(s[1].RowPitch, 256u * 4);
    EXPECT_EQ(s[1].pSliceInfo[0].SliceOffset, s[0].SlicePitch);
    EXPECT_GE(shadow->pAllocation[0].desc.size, s[0].SlicePitch + s[1].SlicePitch);
    EXPECT_NE(shadow->pAllocation[0].hAllocation, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), live + 2);

    EXPECT_EQ(rmDestroyResource_v7q(server, master.r), CORE_OK);
    EXPECT_EQ(master.r->pShadow, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), live);
}

// Commands not yet submitted that name a resource's storage: a buffer's
// storage outlives the resource until they are submitted, and its
// destruction submits nothing itself; any other resource's are submitted
// before its storage goes.
TEST_F(RmResourceTest, ResourcesStillNamedByCommandsAreFlushedOrKeptUntilTheFlush) {
    struct Case {
        const char* name;
        bool buffer;
    };
    for (const Case& c : {Case{"render target", false}, Case{"buffer", true}}) {
        SCOPED_TRACE(c.name);
        ResourceDesc d;
        if (c.buffer) {
            d.dimension = RESOURCE_DIMENSION_BUFFER;
            d.width = 4096;
            d.format = HSF_R8_UNORM;
            d.usage = RM_USAGE_SHADER_RESOURCE;
        } else {
            d.width = d.height = 64;
            d.usage = RM_USAGE_RENDER_TARGET;
        }
        Record rec(d);
        const uint32_t live = simGpuLiveAllocations();
        ASSERT_EQ(create(rec), CORE_OK);
        inSpace(4, 1, [&](uint32_t** pos) {
            CMARG_ADDALLOCATION add{};
            add.allocation = rec.r->pAllocation[0].hAllocation;
            add.flags = CM_ALLOCATION_WRITE;
            add.slot = 0;
            add.offset = 0;
            add.location = *pos;
            ASSERT_EQ(cmAddAllocation(service, &add), CORE_OK);
            *(*pos)++ = 0;
        });
        const uint32_t submitted = simGpuSubmissionCount();
        EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
        if (c.buffer) {
            EXPECT_EQ(simGpuSubmissionCount(), submitted);
            EXPECT_EQ(simGpuLiveAllocations(), live + 1) << "gone before the commands naming it were submitted";
            EXPECT_EQ(cmFlush(service, 0), CORE_OK);
        }
        EXPECT_EQ(simGpuSubmissionCount(), submitted + 1);
        EXPECT_EQ(simGpuLiveAllocations(), live);
    }
}

TEST_F(RmResourceTest, ImportedAllocationsStayWithTheirExporter) {
    ResourceDesc d;
    d.width = d.height = 64;
    d.usage = RM_USAGE_RENDER_TARGET;
    Record exporter(d);
    ASSERT_EQ(create(exporter), CORE_OK);
    const uint32_t live = simGpuLiveAllocations();

    Record importer(d);
    importer.r->Flags |= RM_FLAG_IMPORTED;
    RM_IMPORTED_ALLOCATION_V7Q import{exporter.r->pAllocation[0].hAllocation, &exporter.r->pAllocation[0]};
    RMARG_CREATERESOURCE_V7Q arg{};
    arg.ImportCount = 1;
    arg.pImports = &import;
    ASSERT_EQ(create(importer, arg), CORE_OK);
    EXPECT_EQ(importer.r->pAllocation[0].hAllocation, exporter.r->pAllocation[0].hAllocation);
    EXPECT_EQ(importer.r->pAllocation[0].desc.gpuAddress, exporter.r->pAllocation[0].desc.gpuAddress);
    EXPECT_EQ(importer.r->HwCompressFormat, exporter.r->HwCompressFormat);
    EXPECT_EQ(simGpuLiveAllocations(), live);
    EXPECT_EQ(rmDestroyResource_v7q(server, importer.r), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), live);
    EXPECT_EQ(rmDestroyResource_v7q(server, exporter.r), CORE_OK);

    Record tooMany(d);
    tooMany.r->Flags |= RM_FLAG_IMPORTED;
    arg.ImportCount = 2;
    EXPECT_EQ(create(tooMany, arg), CORE_ERR_FAILED);
}

TEST_F(RmResourceTest, VideoSurfacesCarryOneVideoRecordPerSubresource) {
    ResourceDesc d;
    d.format = HSF_NV12;
    d.width = d.height = 64;
    d.flags = RM_FLAG_VIDEO;
    Record rec(d);
    ASSERT_EQ(create(rec), CORE_OK);
    ASSERT_NE(rec.r->pVideoInfo, nullptr);
    const auto* video = static_cast<const uint8_t*>(rec.r->pVideoInfo);
    EXPECT_EQ(video[RM_VIDEO_INFO_SIZE - 1], 0);
    EXPECT_EQ(rmDestroyResource_v7q(server, rec.r), CORE_OK);
    EXPECT_EQ(rec.r->pVideoInfo, nullptr);
}

TEST_F(RmResourceTest, FakeRecordsDescribeABufferWithoutMemoryOfTheirOwn) {
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_BUFFER;
    d.width = 4096;
    d.format = HSF_R8_UNORM;
    Record buffer(d);
    ASSERT_EQ(create(buffer), CORE_OK);
    const uint32_t before = kernelAllocations();
    RM_RESOURCE_V7Q* fake = rmCreateFakeResourceFromBuffer_v7q(server, buffer.r);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(kernelAllocations(), before);
    EXPECT_EQ(fake->Width, 4096u);
    EXPECT_EQ(fake->BitCount, buffer.r->BitCount);
    EXPECT_EQ(fake->pSubResourceInfo[0].RowPitch, buffer.sub(0).RowPitch);
    EXPECT_NE(fake->pSubResourceInfo, buffer.r->pSubResourceInfo);
    EXPECT_EQ(fake->pAllocation, buffer.r->pAllocation);

    RM_PREALLOC_PACKED_INFO_V7Q info{16, 16, 1, 0, 64, 0};
    ResourceDesc view;
    view.format = HSF_R8G8B8A8_UNORM;
    Record viewRec(view);
    ASSERT_EQ(rmUpdateBufferPointerByResource(server, fake, viewRec.r, &info, 512), CORE_OK);
    EXPECT_EQ(fake->Format, HSF_R8G8B8A8_UNORM);
    EXPECT_EQ(fake->pSubResourceInfo[0].RowPitch, 64u);
    EXPECT_EQ(fake->pSubResourceInfo[0].PitchInPixels, 16u);
    EXPECT_EQ(fake->pSubResourceInfo[0].pSliceInfo[0].SliceOffset, 512u);
    ASSERT_EQ(rmRestoreBufferPointerByResource(server, fake, buffer.r), CORE_OK);
    EXPECT_EQ(fake->Format, HSF_R8_UNORM);
    EXPECT_EQ(fake->pSubResourceInfo[0].RowPitch, buffer.sub(0).RowPitch);
    EXPECT_EQ(fake->pSubResourceInfo[0].pSliceInfo[0].SliceOffset, 0u);

    EXPECT_EQ(rmDestroyFakeResource_v7q(server, fake), CORE_OK);
    EXPECT_EQ(rmDestroyFakeResource_v7q(server, nullptr), CORE_ERR_FAILED);
    EXPECT_EQ(rmDestroyResource_v7q(server, buffer.r), CORE_OK);
}

}  // namespace
