// Buffers shared between processes and APIs: import by dma-buf, lookup and
// release by handle, the description of an opened buffer, allocation info.
#include "core/services/svc_resource.h"
#include "svc_test_fixture.h"

namespace {

using svctest::kInjected;
using svctest::SimGpuTest;

class SvcSharedBuffer : public SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        service = openService(1);
        ASSERT_NE(service, nullptr);
        // What the exporting side described; the kernel keeps it in the buffer object.
        source.width = 640;
        source.height = 480;
        source.depth = 1;
        source.format = 0x1C;
        source.resource = 0x5150;
        source.word20 = 0x20;
        source.syncObject = 0x33;
        source.word176 = 0x1122334455667788ull;
        source.compressFormat = 6;
        source.word8 = 0xAB00000001ull;
        source.flagBytes[0] = MM_DESC_TILED | MM_DESC_CPU_VISIBLE;
        source.flagBytes[4] = MM_DESC_BYTE64_BIT1;
        handle = makeAllocation(&source, 8192);
        ASSERT_NE(handle, 0u);
    }

    void TearDown() override {
        EXPECT_EQ(destroyAllocation(handle), 0);
        SimGpuTest::TearDown();
    }

    __ServiceRec* service = nullptr;
    MM_ALLOCATION_DESC source{};
    uint32_t handle = 0;
};

TEST_F(SvcSharedBuffer, ImportByDescriptorTakesAReferenceThatPutDrops) {
    const int fd = exportAllocation(handle);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(svcGetHandleFromFd(service, fd), handle);
    close(fd);
    QV_BO* bo = svcGetBoFromHandle(service, handle);
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(bo->handle, handle);
    EXPECT_EQ(svcPutHandle(service, handle), 0u);
    EXPECT_EQ(simgpu::allocationEvents().back().kind, SIMGPU_ALLOC_PUT);

    EXPECT_EQ(svcGetHandleFromFd(service, -1), 0u) << "a failed import names no handle";
    EXPECT_EQ(svcGetBoFromHandle(service, handle + 1000), nullptr);
    EXPECT_EQ(svcPutHandle(service, handle + 1000), 0u);
}

TEST_F(SvcSharedBuffer, OpenDescribesTheBufferAsItsOwnerDid) {
    __SvcOpenResourceRec rec{};
    rec.hKernel = handle;
    rec.handleWord = 9;
    ASSERT_EQ(svcOpenResource(service, &rec), CORE_OK);
    EXPECT_EQ(rec.hKernel, 0u);
    EXPECT_EQ(rec.openCount, 1u);
    EXPECT_EQ(rec.handleWord, 0u);
    ASSERT_NE(rec.info, nullptr);
    EXPECT_EQ(rec.info->hKernel, handle);

    const MM_ALLOCATION_DESC& d = *rec.info->desc;
    EXPECT_EQ(d.size, 8192u);
    EXPECT_EQ(d.alignment, 256u);
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.depth, 1u);
    EXPECT_EQ(d.format, 0x1Cu);
    EXPECT_EQ(d.resource, 0x5150u);
    EXPECT_EQ(d.word20, 0x20u);
    EXPECT_EQ(d.syncObject, 0x33u);
    EXPECT_EQ(d.word176, 0x1122334455667788ull);
    EXPECT_EQ(d.compressFormat, 6u);
    EXPECT_EQ(d.flagBytes[0], MM_DESC_TILED | MM_DESC_CPU_VISIBLE);
    EXPECT_EQ(d.flagBytes[4], MM_DESC_BYTE64_BIT1);
    // Only the low words of the two addresses are carried.
    EXPECT_EQ(d.gpuAddress, uint64_t(uint32_t(source.gpuAddress)));
    EXPECT_EQ(d.word8, 1u);
    EXPECT_EQ(svcFreeOpenResourceInfo(service, rec.info), CORE_OK);
}

TEST_F(SvcSharedBuffer, OverrideTakesTheSizesFromTheRequest) {
    __SvcOpenResourceRec rec{};
    rec.hKernel = handle;
    rec.override = 1;
    rec.width = 32;
    rec.height = 16;
    rec.depth = 4;
    rec.flagsWord = 0;  // bit 0 clear: byte 60 bit 7 goes
    rec.resourceWord = 0x77;
    ASSERT_EQ(svcOpenResource(service, &rec), CORE_OK);
    const MM_ALLOCATION_DESC& d = *rec.info->desc;
    EXPECT_EQ(d.width, 32u);
    EXPECT_EQ(d.height, 16u);
    EXPECT_EQ(d.depth, 4u);
    EXPECT_EQ(d.resource, 0x77u);
    EXPECT_EQ(d.flagBytes[0], MM_DESC_CPU_VISIBLE);
    EXPECT_EQ(d.format, 0x1Cu) << "what the request does not name stays the buffer's";
    svcFreeOpenResourceInfo(service, rec.info);
}

TEST_F(SvcSharedBuffer, FailedOpenLeavesNothingAllocated) {
    __SvcOpenResourceRec rec{};
    rec.hKernel = handle + 1000;
    EXPECT_EQ(svcOpenResource(service, &rec), CORE_ERR_FAILED);
    EXPECT_EQ(rec.info, nullptr);
    EXPECT_EQ(rec.openCount, 0u);

    rec.hKernel = handle;
    simGpuFailCall("qvBoQueryInfo", 1, kInjected);
    EXPECT_EQ(svcOpenResource(service, &rec), CORE_ERR_FAILED);
    EXPECT_EQ(rec.info, nullptr);
    // The two records it took are freed again (the sanitizer build's leak check).
}

TEST_F(SvcSharedBuffer, AllocationInfoByHandle) {
    __SvcAllocationInfoRec info{};
    info.hKernel = handle;
    ASSERT_EQ(svcGetAllocationInfo(service, &info), CORE_OK);
    const QV_BO* bo = svcGetBoFromHandle(service, handle);
    EXPECT_EQ(info.gpuAddressLow, uint32_t(bo->gpuAddress));
    EXPECT_EQ(info.flagBit1, 1u);
    EXPECT_EQ(info.infoWord, bo->infoWord);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_EQ(info.kernelWord[3], 0x20u);

    info.hKernel = handle + 1000;
    EXPECT_EQ(svcGetAllocationInfo(service, &info), CORE_ERR_FAILED);
}

}  // namespace
