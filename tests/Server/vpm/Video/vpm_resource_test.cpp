// Video resources of the chip device on the simulated GPU: creation by
// format, refusals, CPU access, queries, wrapping and dumps.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "chip_device_fixture.h"
#include "core/chip/rm_view.h"
#include "core/chip/mm_chip.h"

namespace {

using vpmtest::ChipDeviceTest;

TEST_F(ChipDeviceTest, SurfacesByFormat) {
    const struct {
        uint32_t code;
        uint32_t usage;
        uint32_t width, height, count;
        Hw_Surf_Format format;
    } cases[] = {
        {vpmFourCC("NV12"), VPM_USAGE_VIDEO_KIND_1 | VPM_USAGE_DIRECT_MAP, 176, 144, 3, HSF_NV12},
        {vpmFourCC("YV12"), VPM_USAGE_VIDEO_KIND_1, 64, 64, 1, HSF_NV12},
        {vpmFourCC("P010"), VPM_USAGE_VIDEO_KIND_1, 64, 48, 1, HSF_P010},
        {vpmFourCC("YUY2"), 0, 64, 16, 1, HSF_YUYV},
        {21, VPM_USAGE_RENDER_TARGET, 64, 32, 2, HSF_B8G8R8A8_UNORM},
        {156, 0, 65536, 1, 1, HSF_R8_UNORM},  // bitstream buffer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const uint32_t live = simGpuLiveAllocations();
        VPM_RESOURCE_V7Q* r = surface(c.code, c.width, c.height, c.usage, c.count);
        ASSERT_EQ(lastStatus, 0u);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->rm.Format, c.format);
        EXPECT_EQ(r->format, c.code);
        EXPECT_EQ(r->count, c.count);
        EXPECT_EQ(r->rm.Width, c.width);
        EXPECT_GT(simGpuLiveAllocations(), live);
        // Decode render targets start without surface indices.
        for (uint32_t i = 0; i < c.count; ++i) {
            VPM_RESOURCE_INFO_ARG info{r, i, {}};
            EXPECT_EQ(device->GetResourceInfo(&info), c.code);
            if (c.usage & VPM_USAGE_VIDEO_KIND_1) {
                EXPECT_EQ(info.info.surfaceIndex, -1) << i;
            }
            EXPECT_NE(info.info.kernelHandle, 0u);
            EXPECT_GE(info.info.pitch, c.width);
        }
        // Render targets in driver memory get one view per surface.
        if (c.usage & VPM_USAGE_RENDER_TARGET) {
            ASSERT_NE(r->views, nullptr);
            for (uint32_t i = 0; i < c.count; ++i) {
                ASSERT_NE(r->views[i], nullptr);
                EXPECT_EQ(r->views[i]->FirstSubresource, i);
                EXPECT_EQ(r->views[i]->pResource, &r->rm);
            }
        }
        EXPECT_EQ(device->DestroyResource(r), 0u);
        EXPECT_EQ(simGpuLiveAllocations(), live);
    }
}

TEST_F(ChipDeviceTest, RefusedRequestsAllocateNothing) {
    qv_set_log_level(2);
    const struct {
        const char* what;
        uint32_t code, width, height, count;
    } cases[] = {
        {"INTZ has no hardware format", vpmFourCC("INTZ"), 64, 64, 1},
        {"format 0", 0, 64, 64, 1},
        {"no surfaces", 21, 64, 64, 0},
        {"width 0", 21, 0, 64, 1},
        {"height 0", vpmFourCC("NV12"), 64, 0, 1},
        {"more bytes than 32 bits count", 21, 65536, 32768, 2},
    };
    for (const auto& c : cases) {
        const uint32_t live = simGpuLiveAllocations();
        const uint32_t calls = simGpuCallCount();
        VPM_SURFACE_SIZE size{c.width, c.height, 0, 0, nullptr};
        int callerWord = 0;
        VPM_SURFACE_DESC desc{c.code, 2, &size, c.count, 0, &callerWord, 0};
        VPM_CREATERESOURCE_ARG arg{&desc, 0};
        testing::internal::CaptureStderr();
        EXPECT_EQ(device->CreateResource(&arg), CORE_ERR_REFUSED) << c.what;
        fflush(stderr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[tovi video info] CIL2Device9_v7q::CreateResource invalid parameter!!!\r\n")
            << c.what;
        EXPECT_EQ(desc.resource, &callerWord) << "the caller's word stays";
        EXPECT_EQ(simGpuLiveAllocations(), live);
        EXPECT_EQ(simGpuCallCount(), calls) << "nothing reached the kernel";
    }
    VPM_CREATERESOURCE_ARG none{nullptr, 0};
    EXPECT_EQ(device->CreateResource(&none), CORE_ERR_REFUSED);
}

TEST_F(ChipDeviceTest, DirectMappedLocksNest) {
    VPM_RESOURCE_V7Q* r = surface(vpmFourCC("NV12"), 64, 64, VPM_USAGE_DIRECT_MAP | VPM_USAGE_VIDEO_KIND_1, 2);
    ASSERT_NE(r, nullptr);
    auto unmaps = [] {
        uint32_t n = 0;
        for (const SimGpuAllocationEvent& e : simgpu::allocationEvents()) n += e.kind == SIMGPU_ALLOC_UNMAPPED;
        return n;
    };
    VPM_LOCK_ARG first{r, 1, 0, nullptr, 0, 0, 0};
    ASSERT_EQ(device->Lock(&first), 0u);
    ASSERT_NE(first.cpu, nullptr);
    EXPECT_EQ(first.pitch, r->rm.pSubResourceInfo[1].RowPitch);
    VPM_LOCK_ARG second{r, 1, 0, nullptr, 0, 0, 0};
    ASSERT_EQ(device->Lock(&second), 0u);
    MM_ALLOCATION_V7Q& a = r->rm.pAllocation[1];
    EXPECT_EQ(a.LockCount, 2u);
    // What the CPU writes lands in the surface's own allocation.
    memset(second.cpu, 0x5A, 16);
    uint64_t size = 0;
    const auto* gpu = static_cast<const uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(a.hAllocation), &size));
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu[15], 0x5A);

    const uint32_t before = unmaps();
    VPM_UNLOCK_ARG unlock{r, 1};
    EXPECT_EQ(device->Unlock(&unlock), 0u);
    EXPECT_EQ(unmaps(), before) << "only the last Unlock unmaps";
    EXPECT_EQ(a.LockCount, 1u);
    EXPECT_EQ(device->Unlock(&unlock), 0u);
    EXPECT_EQ(unmaps(), before + 1);
    EXPECT_EQ(a.LockCount, 0u);
    EXPECT_EQ(device->Unlock(&unlock), 0u) << "an extra Unlock does nothing";
    EXPECT_EQ(unmaps(), before + 1);

    VPM_LOCK_ARG outside{r, 2, 0, nullptr, 0, 0, 0};
    EXPECT_EQ(device->Lock(&outside), CORE_ERR_REFUSED);
    EXPECT_EQ(device->DestroyResource(r), 0u);
}

TEST_F(ChipDeviceTest, ResourceManagerLocksForOtherSurfaces) {
    VPM_RESOURCE_V7Q* r = surface(21, 32, 8);
    ASSERT_NE(r, nullptr);
    VPM_LOCK_ARG lock{r, 0, 0, nullptr, 0, 0, 0};
    ASSERT_EQ(device->Lock(&lock), 0u);
    ASSERT_NE(lock.cpu, nullptr);
    EXPECT_GE(lock.pitch, 32u * 4);
    VPM_UNLOCK_ARG unlock{r, 0};
    EXPECT_EQ(device->Unlock(&unlock), 0u);
    VPM_RESOURCE_PITCH_ARG pitch{r, 0, 0};
    EXPECT_EQ(device->GetResourcePitch(&pitch), 0u);
    EXPECT_EQ(pitch.pitch, r->rm.pSubResourceInfo[0].RowPitch);
    EXPECT_EQ(device->DestroyResource(r), 0u);
}

TEST_F(ChipDeviceTest, SurfaceIndices) {
    VPM_RESOURCE_V7Q* video = surface(vpmFourCC("NV12"), 64, 64, VPM_USAGE_VIDEO_KIND_1, 2);
    VPM_RESOURCE_V7Q* plain = surface(21, 16, 16);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(plain, nullptr);
    VPM_SURFACE_INDEX_ARG set{video, 1, 7};
    EXPECT_EQ(device->SetSurfaceIndex(&set), 0u);
    VPM_RESOURCE_INFO_ARG info{video, 1, {}};
    device->GetResourceInfo(&info);
    EXPECT_EQ(info.info.surfaceIndex, 7);
    info = {video, 0, {}};
    device->GetResourceInfo(&info);
    EXPECT_EQ(info.info.surfaceIndex, -1);
    // Outside the surfaces, or a surface that keeps no index.
    set = {video, 2, 1};
    EXPECT_EQ(device->SetSurfaceIndex(&set), CORE_ERR_REFUSED);
    set = {video, -1, 1};
    EXPECT_EQ(device->SetSurfaceIndex(&set), CORE_ERR_REFUSED);
    set = {plain, 0, 1};
    EXPECT_EQ(device->SetSurfaceIndex(&set), CORE_ERR_REFUSED);
    EXPECT_EQ(device->DestroyResource(video), 0u);
    EXPECT_EQ(device->DestroyResource(plain), 0u);
}

TEST_F(ChipDeviceTest, WrapResourceRoundTrip) {
    VPM_RESOURCE_V7Q* original = surface(21, 64, 32, VPM_USAGE_RENDER_TARGET);
    ASSERT_NE(original, nullptr);
    VPM_RESOURCE_INFO_ARG mine{original, 0, {}};
    ASSERT_EQ(device->GetResourceInfo(&mine), 21u);
    ASSERT_NE(mine.info.kernelHandle, 0u);
    const uint32_t live = simGpuLiveAllocations();

    VPM_WRAPRESOURCE_ARG wrap{mine.info.kernelHandle, 64, 32, HSF_B8G8R8A8_UNORM, nullptr};
    ASSERT_EQ(device->WrapResource(&wrap), 0u);
    ASSERT_NE(wrap.resource, nullptr);
    EXPECT_EQ(wrap.resource->callerHandle, wrap.resource);
    EXPECT_TRUE(wrap.resource->usage & VPM_USAGE_SHARED);
    VPM_RESOURCE_INFO_ARG theirs{wrap.resource, 0, {}};
    EXPECT_EQ(device->GetResourceInfo(&theirs), 21u) << "the format code the inverse table gives";
    EXPECT_EQ(theirs.info.kernelHandle, mine.info.kernelHandle);
    EXPECT_EQ(theirs.info.width, 64u);
    EXPECT_EQ(theirs.info.height, 32u);
    EXPECT_EQ(simGpuLiveAllocations(), live) << "wrapping allocates no GPU memory";

    // The same GPU memory behind both.
    EXPECT_EQ(wrap.resource->rm.pAllocation[0].desc.gpuAddress, original->rm.pAllocation[0].desc.gpuAddress);

    EXPECT_EQ(device->DestroyResource(wrap.resource), 0u);
    EXPECT_EQ(simGpuLiveAllocations(), live) << "the wrapped buffer stays with its owner";
    EXPECT_EQ(device->DestroyResource(original), 0u);

    qv_set_log_level(2);
    testing::internal::CaptureStderr();
    VPM_WRAPRESOURCE_ARG unknown{0x7FFFFFF0, 64, 32, HSF_B8G8R8A8_UNORM, nullptr};
    EXPECT_EQ(device->WrapResource(&unknown), 1u);
    fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[tovi video info] CIL2Device9_v7q::WrapResource svcOpenResource error!\r\n");
    EXPECT_EQ(unknown.resource, nullptr);
}

TEST_F(ChipDeviceTest, OpenResourceChecksTheSharedData) {
    VPM_SHARED_RESOURCE_DATA shared{};
    VPM_OPEN_INFO info{0, &shared, sizeof shared};
    VPM_OPEN_DESC desc{1, &info, 0, 0, nullptr, 0, 0};
    VPM_OPENRESOURCE_ARG arg{&desc, 0};
    desc.mustBeZero = 1;
    EXPECT_EQ(device->OpenResource(&arg), CORE_ERR_REFUSED);
    desc.mustBeZero = 0;
    info.sharedSize = 303;
    EXPECT_EQ(device->OpenResource(&arg), CORE_ERR_REFUSED);
    info = {0, nullptr, sizeof shared};
    EXPECT_EQ(device->OpenResource(&arg), CORE_ERR_REFUSED);
    EXPECT_EQ(desc.resource, nullptr);
}

TEST_F(ChipDeviceTest, OpenResourceFromTheCreatorsDescription) {
    VPM_RESOURCE_V7Q* original = surface(21, 32, 16, VPM_USAGE_RENDER_TARGET);
    ASSERT_NE(original, nullptr);
    VPM_RESOURCE_INFO_ARG mine{original, 0, {}};
    device->GetResourceInfo(&mine);
    VPM_SHARED_RESOURCE_DATA shared{};
    memcpy(shared.allocation, &original->rm.pAllocation[0].desc, sizeof shared.allocation);
    shared.format = HSF_B8G8R8A8_UNORM;
    shared.width = 32;
    shared.height = 16;
    shared.pool = 1;
    VPM_OPEN_INFO info{0, &shared, sizeof shared};
    int callerWord = 0;
    VPM_OPEN_DESC desc{1, &info, mine.info.kernelHandle, 0, &callerWord, 2, 1};  // rotated: sides exchanged
    VPM_OPENRESOURCE_ARG arg{&desc, 0};
    ASSERT_EQ(device->OpenResource(&arg), 0u);
    auto* opened = static_cast<VPM_RESOURCE_V7Q*>(desc.resource);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->callerHandle, &callerWord);
    EXPECT_EQ(opened->format, 21u);
    EXPECT_EQ(opened->rm.Width, 16u);
    EXPECT_EQ(opened->rm.Height, 32u);
    EXPECT_TRUE(opened->usage & VPM_USAGE_SHARED);
    EXPECT_TRUE(opened->usage & VPM_USAGE_RENDER_TARGET);
    EXPECT_EQ(device->DestroyResource(opened), 0u);
    EXPECT_EQ(device->DestroyResource(original), 0u);
}

// The simulated root has the home folder the default dump folder is made in.
class ChipDeviceDumpTest : public ChipDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir((root_.root() + "/root").c_str(), 0700), 0);
        ChipDeviceTest::SetUp();
    }
    std::string dumpFolder() const { return root_.hostPath("/root/vydxvaDump"); }
};

TEST_F(ChipDeviceDumpTest, RawAndBmpDumpsInTheDefaultFolder) {
    VPM_RESOURCE_V7Q* r = surface(21, 4, 2);
    ASSERT_NE(r, nullptr);
    VPM_LOCK_ARG lock{r, 0, 0, nullptr, 0, 0, 0};
    ASSERT_EQ(device->Lock(&lock), 0u);
    const uint32_t pitch = lock.pitch;
    for (uint32_t y = 0; y < 2; ++y) memset(static_cast<uint8_t*>(lock.cpu) + y * pitch, 0x10 + y, 16);
    VPM_UNLOCK_ARG unlock{r, 0};
    device->Unlock(&unlock);

    VPM_DUMP_ARG dump{0, r, 0, nullptr, 1, 1};
    EXPECT_EQ(device->DumpVideoResource(&dump), 0u);
    const uint32_t rows = r->rm.pSubResourceInfo[0].AlignedHeight;
    const std::string bin =
        root_.readFile("/root/vydxvaDump/dumpResource_" + std::to_string(pitch) + "x" + std::to_string(rows) + ".bin");
    ASSERT_EQ(bin.size(), size_t(pitch) * rows);
    EXPECT_EQ(uint8_t(bin[0]), 0x10);
    EXPECT_EQ(uint8_t(bin[pitch]), 0x11);

    const std::string bmp = root_.readFile("/root/vydxvaDump/dumpResource.bmp");
    ASSERT_EQ(bmp.size(), 54u + 4 * 2 * 4);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    uint32_t fileSize = 0, offset = 0, width = 0, height = 0;
    uint16_t bits = 0;
    memcpy(&fileSize, bmp.data() + 2, 4);
    memcpy(&offset, bmp.data() + 10, 4);
    memcpy(&width, bmp.data() + 18, 4);
    memcpy(&height, bmp.data() + 22, 4);
    memcpy(&bits, bmp.data() + 28, 2);
    EXPECT_EQ(fileSize, 54u + 32);
    EXPECT_EQ(offset, 54u);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(bits, 32u);
    // Bottom-up: the last row first.
    EXPECT_EQ(uint8_t(bmp[54]), 0x11);
    EXPECT_EQ(uint8_t(bmp[54 + 16]), 0x10);
    EXPECT_EQ(device->DestroyResource(r), 0u);

    VPM_DUMP_ARG none{0, nullptr, 0, nullptr, 1, 1};
    EXPECT_EQ(device->DumpVideoResource(&none), CORE_ERR_FAILED);
}

TEST_F(ChipDeviceDumpTest, DumpsNeverFollowALink) {
    VPM_RESOURCE_V7Q* r = surface(21, 4, 2);
    ASSERT_NE(r, nullptr);
    root_.makeDir("/root/vydxvaDump");
    const vanta::test::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    vanta::test::writeHostFile(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), (dumpFolder() + "/dumpResource.bmp").c_str()), 0);
    qv_set_log_level(2);
    testing::internal::CaptureStderr();
    VPM_DUMP_ARG dump{0, r, 0, nullptr, 0, 1};
    EXPECT_EQ(device->DumpVideoResource(&dump), CORE_ERR_FAILED);
    fflush(stderr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot open the specified dump file"), std::string::npos);
    EXPECT_EQ(vanta::test::readHostFile(victim), "keep");
    EXPECT_EQ(device->DestroyResource(r), 0u);
}

// Other formats are first blitted into a B8G8R8A8 copy of the same size,
// whose subresource gives the rows; the copy is gone afterwards.
TEST_F(ChipDeviceDumpTest, OtherFormatsGoThroughABgraCopy) {
    VPM_RESOURCE_V7Q* r = surface(vpmFourCC("NV12"), 24, 16, VPM_USAGE_VIDEO_KIND_1);
    ASSERT_NE(r, nullptr);
    const uint32_t liveBefore = simGpuLiveAllocations();
    const uint32_t before = simGpuSubmissionCount();
    VPM_DUMP_ARG dump{0, r, 0, nullptr, 0, 1};
    EXPECT_EQ(device->DumpVideoResource(&dump), 0u);
    EXPECT_EQ(simGpuLiveAllocations(), liveBefore) << "the copy is given back";
    uint32_t vppJobs = 0;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = before; i < all.size(); ++i) vppJobs += all[i].engine == 9;
    EXPECT_EQ(vppJobs, 1u) << "one blit into the copy";

    const std::string bmp = root_.readFile("/root/vydxvaDump/dumpResource.bmp");
    ASSERT_EQ(bmp.size(), 54u + 24 * 16 * 4);
    uint32_t fileSize = 0, width = 0, height = 0;
    memcpy(&fileSize, bmp.data() + 2, 4);
    memcpy(&width, bmp.data() + 18, 4);
    memcpy(&height, bmp.data() + 22, 4);
    EXPECT_EQ(fileSize, 54u + 24 * 16 * 4);
    EXPECT_EQ(width, 24u);
    EXPECT_EQ(height, 16u);
    EXPECT_EQ(device->DestroyResource(r), 0u);
}

}  // namespace
