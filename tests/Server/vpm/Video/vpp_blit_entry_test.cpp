// The VPP blit entry, temporary surfaces, clears and raw copies on a real
// chip device over the simulated GPU: which jobs reach engine 9 and what
// their register images say, field by field.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_clear.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "chip_device_fixture.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_lock.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kProgramHead = 0x4800007F;

class VppBlit : public vpmtest::ChipDeviceTest {
protected:
    void TearDown() override {
        for (RM_RESOURCE_V7Q* r : made_) vpmi9_DestroyTempResource_v7q(server, r);
        ChipDeviceTest::TearDown();
    }

    RM_RESOURCE_V7Q* make(uint32_t format, uint32_t width, uint32_t height, bool tiled = false,
                          bool uncompressed = true) {
        RM_RESOURCE_V7Q* r = nullptr;
        VPP_TEMP_RESOURCE_ARG arg{};
        arg.format = format;
        arg.flags = RM_FLAG_VIDEO | (tiled ? uint64_t(RM_FLAG_TILED) : VPP_TEMP_LINEAR);
        arg.subResourceCount = 1;
        arg.width = width;
        arg.height = height;
        arg.out = &r;
        arg.forceUncompressed = uncompressed;
        EXPECT_EQ(vpmi9_CreateTempResource_v7q(server, &arg), 0u) << format;
        if (r) made_.push_back(r);
        return r;
    }

    static VPP_BLT_REQUEST request(RM_RESOURCE_V7Q* src, RM_RESOURCE_V7Q* dst) {
        VPP_BLT_REQUEST q{};
        q.srcResource = src;
        q.dstResource = dst;
        q.srcRect[2] = int32_t(src->Width);
        q.srcRect[3] = int32_t(src->Height);
        q.dstRect[2] = int32_t(dst->Width);
        q.dstRect[3] = int32_t(dst->Height);
        return q;
    }

    // The engine-9 submissions from `from` on: their register images, and
    // the raw words of those without one.
    struct Job {
        bool program;
        Vpp_Global_regs regs;
        std::vector<uint32_t> words;
    };
    static std::vector<Job> jobs(uint32_t from) {
        std::vector<Job> out;
        const std::vector<SimGpuSubmission> all = simgpu::submissions();
        for (size_t i = from; i < all.size(); ++i) {
            const SimGpuSubmission& s = all[i];
            if (s.engine != 9) continue;
            Job j{false, {}, std::vector<uint32_t>(s.words, s.words + s.length / 4)};
            for (uint32_t at = 0; at + VPP_PROGRAM_WORDS <= s.length / 4 && !j.program; ++at) {
                if (s.words[at] != kProgramHead) continue;
                for (uint32_t r = 0; r < VPP_REG_COUNT; ++r) j.regs.reg[r] = s.words[at + 1 + r + r / 127];
                j.program = true;
            }
            out.push_back(j);
        }
        return out;
    }

    std::vector<RM_RESOURCE_V7Q*> made_;
};

// One pass, or two through an intermediate surface of the size the two
// limits give; the intermediate surface is gone afterwards.
TEST_F(VppBlit, OneAndTwoPassBlits) {
    struct Case {
        const char* what;
        uint32_t srcFormat, sw, sh, dstFormat, dw, dh;
        int32_t rotation;
        uint32_t passes;
        uint32_t iw, ih;  // the first pass's destination (two passes)
    };
    const Case cases[] = {
        {"8:1 down", HSF_NV12, 1920, 1080, HSF_NV12, 240, 136, 0, 1, 0, 0},
        {"beyond 16:1 across", HSF_NV12, 1920, 1080, HSF_NV12, 100, 1080, 0, 2, 120, 1080},
        {"beyond 1:20 across", HSF_B8G8R8A8_UNORM, 40, 64, HSF_B8G8R8A8_UNORM, 1000, 64, 0, 2, 50, 64},
        {"rotated P010", HSF_P010, 1920, 1080, HSF_P010, 1080, 1920, 2, 2, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RM_RESOURCE_V7Q* src = make(c.srcFormat, c.sw, c.sh);
        RM_RESOURCE_V7Q* dst = make(c.dstFormat, c.dw, c.dh);
        ASSERT_TRUE(src && dst);
        const uint32_t live = simGpuLiveAllocations();
        const uint32_t before = simGpuSubmissionCount();
        VPP_BLT_REQUEST q = request(src, dst);
        q.rotation = c.rotation;
        EXPECT_EQ(vpm9_Blt_v7q(server, &q), 0u);
        EXPECT_EQ(simGpuLiveAllocations(), live) << "the intermediate surface is given back";
        const std::vector<Job> done = jobs(before);
        ASSERT_EQ(done.size(), c.passes);
        const Vpp_Global_regs& first = done[0].regs;
        const Vpp_Global_regs& last = done.back().regs;
        EXPECT_EQ(last.get(gb_scl_dst_width), c.dw);  // the requested destination
        if (c.passes == 2) {
            EXPECT_EQ(first.get(gb_scl_dst_width), c.iw);
            EXPECT_EQ(first.get(gb_scl_dst_height), c.ih);
            EXPECT_EQ(last.get(gb_cl_right), c.iw - 1) << "the second pass reads the whole intermediate";
        }
        if (c.rotation) {
            EXPECT_EQ(first.get(gb_rotation_mode), 0u) << "the first pass does not rotate";
            EXPECT_NE(last.get(gb_rotation_mode), 0u);
            EXPECT_EQ(first.get(gb_scl_dst_fmt), VPPHwFormatToCode(HSF_UYVA1010102_VIDEO, false));
        }
    }
}

// The refusals of a pass come with their messages and submit nothing.
TEST_F(VppBlit, RefusedPasses) {
    RM_RESOURCE_V7Q* src = make(HSF_NV12, 64, 64);
    RM_RESOURCE_V7Q* dst = make(HSF_B8G8R8A8_UNORM, 64, 64);
    qv_set_log_level(2);
    const uint32_t before = simGpuSubmissionCount();
    VPP_BLT_REQUEST q = request(src, dst);
    q.srcSubResource = 1;  // the count
    testing::internal::CaptureStderr();
    EXPECT_EQ(vpm9_BltPass_v7q(server, &q), VPP_ERR_FAILED);
    q.srcSubResource = 0;
    q.dstResource = nullptr;
    EXPECT_EQ(vpm9_BltPass_v7q(server, &q), VPP_ERR_FAILED);
    fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[tovi video info] :VPP:e:vpm9_Blt_v7q: Src or Dst Subresources not valid.\r\n"
              "[tovi video info] :VPP:e:vpm9_Blt_v7q: Src or Dst surfaces are NULL.\r\n");
    EXPECT_EQ(jobs(before).size(), 0u);
}

// Temporary surfaces: the VPP's formats, the refused HSF_YUY2, released by
// the caller.
TEST_F(VppBlit, TemporarySurfaces) {
    const uint32_t live = simGpuLiveAllocations();
    for (uint32_t f : {HSF_NV12, HSF_P010, HSF_YUYV, HSF_B8G8R8A8_UNORM, HSF_UYVA1010102_VIDEO}) {
        RM_RESOURCE_V7Q* r = nullptr;
        VPP_TEMP_RESOURCE_ARG arg{};
        arg.format = f;
        arg.flags = RM_FLAG_VIDEO | VPP_TEMP_LINEAR;
        arg.subResourceCount = 1;
        arg.width = 100;
        arg.height = 50;
        arg.out = &r;
        ASSERT_EQ(vpmi9_CreateTempResource_v7q(server, &arg), 0u) << f;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(uint32_t(r->Format), f);
        EXPECT_EQ(r->Width, 100u);
        EXPECT_EQ(r->Pool, 2u) << "video memory when none is asked";
        vpmi9_DestroyTempResource_v7q(server, r);
    }
    EXPECT_EQ(simGpuLiveAllocations(), live);
    RM_RESOURCE_V7Q* r = reinterpret_cast<RM_RESOURCE_V7Q*>(uintptr_t(1));
    VPP_TEMP_RESOURCE_ARG yuy2{};
    yuy2.format = HSF_YUY2;
    yuy2.subResourceCount = 1;
    yuy2.width = yuy2.height = 16;
    yuy2.out = &r;
    EXPECT_EQ(vpmi9_CreateTempResource_v7q(server, &yuy2), VPP_ERR_FAILED);
    EXPECT_EQ(r, reinterpret_cast<RM_RESOURCE_V7Q*>(uintptr_t(1))) << "nothing stored";
    // Surface classes: the caller's, else by format and height.
    RM_RESOURCE_V7Q hd{}, sd{};
    hd.Format = sd.Format = HSF_NV12;
    hd.Height = 720;
    sd.Height = 576;
    EXPECT_EQ(vpmi9_SurfaceClass(&hd, 0), 2u);
    EXPECT_EQ(vpmi9_SurfaceClass(&sd, 0), 3u);
    EXPECT_EQ(vpmi9_SurfaceClass(&sd, 7), 7u);
    hd.Format = HSF_P010;
    EXPECT_EQ(vpmi9_SurfaceClass(&hd, 0), 11u);
    hd.Format = HSF_B10G10R10A2_UNORM;
    EXPECT_EQ(vpmi9_SurfaceClass(&hd, 0), 10u);
    hd.Format = HSF_B8G8R8A8_UNORM;
    EXPECT_EQ(vpmi9_SurfaceClass(&hd, 12), 1u);
}

// Clears: packed formats by one fill blit; 4:2:0 surfaces through a YUYV
// colour stream (its fill, then its stretch onto the rectangle).
TEST_F(VppBlit, ClearsByFormat) {
    struct Case {
        uint32_t format;
        uint32_t color;
        uint32_t jobs;
        uint32_t streamColor;  // the fill colour of the first job
    };
    const Case cases[] = {
        {HSF_B8G8R8A8_UNORM, 0xFF102030, 1, 0xFF102030},
        {HSF_YUYV, 0x80108010, 1, 0x80108010},
        {HSF_NV12, 0x00108080, 2, 0x80108010},  // Cr Y Cb Y of black
        {HSF_P010, 0x00EB8080, 2, 0x80EB80EB},  // white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        RM_RESOURCE_V7Q* r = make(c.format, 320, 300);
        ASSERT_NE(r, nullptr);
        const uint32_t live = simGpuLiveAllocations();
        const uint32_t before = simGpuSubmissionCount();
        VPP_CLEAR_ARG clear{};
        clear.resource = r;
        clear.rect[0] = 16;
        clear.rect[1] = 8;
        clear.rect[2] = 400;  // past the surface: up to its edge
        clear.rect[3] = 200;
        clear.color = c.color;
        EXPECT_EQ(vpm9_Clear_v7q(server, &clear), 0u);
        EXPECT_EQ(simGpuLiveAllocations(), live) << "the stream is given back";
        const std::vector<Job> done = jobs(before);
        ASSERT_EQ(done.size(), c.jobs);
        const Vpp_Global_regs& fill = done[0].regs;
        EXPECT_EQ(fill.get(gb_fixcolor_mode), 1u);
        EXPECT_EQ(fill.get(gb_fixcolor_value), c.streamColor);
        if (c.jobs == 2) {
            EXPECT_EQ(fill.get(gb_scl_dst_width), 256u) << "the stream is at most 256 wide";
            EXPECT_EQ(fill.get(gb_scl_dst_height), 256u);
            EXPECT_EQ(done[1].regs.get(gb_scl_dst_width), 320u - 16) << "stretched to the surface's edge";
        } else {
            EXPECT_EQ(fill.get(gb_scl_dst_width), 320u - 16);
        }
        if (c.format != HSF_P010) continue;
        // The P010 surface holds the colour's samples in its rectangle, each
        // eight bits on top of the sixteen, and nothing outside.
        const Vpp_Global_regs& stretch = done[1].regs;
        const uint32_t pitch = stretch.get(gb_scl_dst_pitch) * 32, rows = stretch.get(gb_scl_dst_sf_height);
        uint64_t address = 0;
        RMARG_LOCK_V7Q lock{};
        lock.pResource = r;
        lock.AccessFlags = RM_LOCK_WRITE;
        lock.pAddress = &address;
        ASSERT_EQ(rmLock_v7q(server, &lock), CORE_OK);
        const auto* bytes = reinterpret_cast<const uint8_t*>(uintptr_t(address));
        auto sample = [&](uint32_t x, uint32_t row) {
            return uint32_t(bytes[row * pitch + 2 * x] | bytes[row * pitch + 2 * x + 1] << 8);
        };
        uint32_t wrong = 0;
        for (uint32_t y = 8; y < 200; ++y)
            for (uint32_t x = 16; x < 320; ++x) {
                wrong += sample(x, y) != 0xEB00;
                if (y % 2 == 0) wrong += sample(x, rows + y / 2) != 0x8000;
            }
        EXPECT_EQ(wrong, 0u);
        EXPECT_NE(sample(15, 8), 0xEB00u);
        EXPECT_NE(sample(16, 200), 0xEB00u);
        RMARG_UNLOCK_V7Q unlock{};
        unlock.pResource = r;
        rmUnlock_v7q(server, &unlock);
    }
    VPP_CLEAR_ARG none{};
    EXPECT_EQ(vpm9_Clear_v7q(server, &none), VPP_ERR_FAILED);
    RM_RESOURCE_V7Q* l8 = make(HSF_R8_UNORM, 16, 16);
    none.resource = l8;
    EXPECT_EQ(vpm9_Clear_v7q(server, &none), VPP_ERR_FAILED);
    EXPECT_EQ(vpmi9_YUVColorToYUYVStream(0x00AABBCC, HSF_R8G8B8A8_UNORM), 0x00CCBBAAu);
    EXPECT_EQ(vpmi9_YUVColorToYUYVStream(0x11223344, HSF_UYVY), 0x11334433u);
    EXPECT_EQ(vpmi9_YUVColorToYUYVStream(0x11223344, HSF_R8_UNORM), 0u);
}

// A whole compressed tiled 1920 x 1080 NV12 surface cleared to black: no
// blit, only auto-clear commands: the luma bands to 0, the band where luma
// ends masked for each of the eight column groups, the chroma rows to 14.
TEST_F(VppBlit, AutoClearOfACompressedNv12Surface) {
    RM_RESOURCE_V7Q* r = make(HSF_NV12, 1920, 1080, true, false);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->HwCompressFormat, 0u) << "the simulated adapter compresses tiled video surfaces";
    const uint32_t base = r->pAllocation[0].BLSlotIndex * 128 / 512;
    const uint32_t before = simGpuSubmissionCount();
    VPP_CLEAR_ARG clear{};
    clear.resource = r;
    clear.rect[2] = 1920;
    clear.rect[3] = 1080;
    clear.color = 0x00108080;
    EXPECT_EQ(vpm9_Clear_v7q(server, &clear), 0u);
    const std::vector<Job> done = jobs(before);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].program) << "no blit";
    std::vector<uint32_t> want = {
        0xC2000000 | 64u << 14 | 2,  // 64 blocks of 32 KB (2048 x 1024 bytes of luma), no data
        base, 0,                     // from the slot base, value 0
    };
    for (uint32_t g = 0; g < 8; ++g) {
        const uint32_t at = base + (2048 * 1024 + 65536 * g) / 512;
        // Row 4 of the NV12 masks: the luma ends a quarter into the band.
        for (uint32_t half = 0; half < 2; ++half) {
            want.push_back(0xC2000000 | 1u << 14 | 1u << 13 | 4);  // one block with masks
            want.push_back(at + 64 * half);
            want.push_back(0xE0);
            want.push_back(half ? 0xFFFFFFFF : 0xFFFF0000);
            want.push_back(half ? 0xFFFFFFFF : 0xFFFF0000);
        }
    }
    want.insert(want.end(), {0xC2000000 | 32u << 14 | 2, base + (2048 * 1280) / 512, 14});  // chroma
    want.push_back(0xC4000000);                                                             // compression flush
    const std::vector<uint32_t>& w = done[0].words;
    const auto at = std::search(w.begin(), w.end(), want.begin(), want.begin() + 1);
    ASSERT_NE(at, w.end());
    EXPECT_EQ(std::vector<uint32_t>(at, at + std::min<ptrdiff_t>(w.end() - at, ptrdiff_t(want.size()))), want);
    EXPECT_EQ(vpmi9_VPPAutoClearResource(server, nullptr, r, 0, 5, 0, 0), VPP_ERR_FAILED);
    RM_RESOURCE_V7Q* plain = make(HSF_NV12, 64, 64);
    EXPECT_EQ(vpmi9_VPPAutoClearResource(server, nullptr, plain, 0, 0, 0, 0), VPP_ERR_FAILED) << "not compressed";
}

// Raw fills view the allocation as RGBA rows; the pitch and row count of
// each size, and the refusals.
TEST_F(VppBlit, RawFillsAndCopies) {
    VPM9_MemMan_v7q memMan;
    ASSERT_EQ(memMan.Init(server, 6, 64, 64, 2), 0u);
    struct Case {
        uint32_t size, pitch, rows;
    };
    for (const Case& c : {Case{4u << 20, 1024, 4096}, Case{12 << 10, 1024, 12}, Case{40u << 20, 32768, 1280}}) {
        MM_ALLOCATION_V7Q a{};
        ASSERT_EQ(memMan.CreateAllocation(&a, c.size, 2, 0, 0, 0), CORE_OK);
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(VPPVideoClear(server, &memMan, &a, 0x12345678), 0u) << c.size;
        const std::vector<Job> done = jobs(before);
        ASSERT_EQ(done.size(), 1u);
        const Vpp_Global_regs& r = done[0].regs;
        EXPECT_EQ(r.get(gb_scl_dst_pitch), c.pitch / 32) << c.size;
        EXPECT_EQ(r.get(gb_scl_dst_width), c.pitch / 4);
        EXPECT_EQ(r.get(gb_scl_dst_height), c.rows);
        EXPECT_EQ(r.get(gb_cl_bottom), c.rows - 1);
        EXPECT_EQ(r.get(gb_fixcolor_mode), 1u);
        EXPECT_EQ(r.get(gb_fixcolor_value), 0x12345678u);
        EXPECT_EQ(r.get(gb_src_fmt), 2u);  // R8G8B8A8
        EXPECT_GT(r.get(gb_slice_width), 0u);
        EXPECT_LE(r.get(gb_slice_width), c.pitch / 4);
        memMan.DestroyAllocation(&a);
    }
    MM_ALLOCATION_V7Q odd{};
    ASSERT_EQ(memMan.CreateAllocation(&odd, 1536, 2, 0, 0, 0), CORE_OK);
    if (odd.desc.size % 1024) {
        EXPECT_EQ(VPPVideoClear(server, &memMan, &odd, 0), VPP_ERR_FAILED);
    }
    RM_RESOURCE_V7Q* surface = make(HSF_B8G8R8A8_UNORM, 256, 16);
    EXPECT_EQ(VPPVideoClear(server, &memMan, &surface->pAllocation[0], 0), VPP_ERR_FAILED) << "not raw";

    // A copy from a surface into a raw allocation: the surface's shape.
    const uint32_t before = simGpuSubmissionCount();
    EXPECT_EQ(VPPVideoCopy(server, &memMan, nullptr, &surface->pAllocation[0], &odd), 0u);
    const std::vector<Job> done = jobs(before);
    ASSERT_EQ(done.size(), 1u);
    const Vpp_Global_regs& r = done[0].regs;
    EXPECT_EQ(r.get(gb_src_fmt), r.get(gb_scl_dst_fmt)) << "the raw side takes the surface's format";
    EXPECT_EQ(r.get(gb_src_width), 256u);
    EXPECT_EQ(r.get(gb_scl_dst_height), 16u);
    EXPECT_EQ(r.get(gb_mob_fixalpha), 255u);
    EXPECT_EQ(r.get(gb_mob_dst_alphamode), 1u);
    EXPECT_EQ(VPPVideoCopy(server, &memMan, nullptr, &odd, &odd), VPP_ERR_FAILED) << "neither side a surface";
    memMan.DestroyAllocation(&odd);
    memMan.Destroy();

    // The CPU clear of a subresource's allocation: every byte 0.
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = surface;
    lock.AccessFlags = RM_LOCK_WRITE;
    lock.pAddress = &address;
    ASSERT_EQ(rmLock_v7q(server, &lock), CORE_OK);
    auto* bytes = reinterpret_cast<uint8_t*>(uintptr_t(address));
    const uint32_t size = surface->pAllocation[0].desc.size;
    memset(bytes, 0xAB, size);
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = surface;
    rmUnlock_v7q(server, &unlock);
    vpmi9_VPPClearAllocation(server, surface, 0);
    ASSERT_EQ(rmLock_v7q(server, &lock), CORE_OK);
    bytes = reinterpret_cast<uint8_t*>(uintptr_t(address));
    EXPECT_EQ(std::count(bytes, bytes + size, 0), ptrdiff_t(size));
    rmUnlock_v7q(server, &unlock);
}

// A turned P010 picture goes through the engine's ten-bit 4:4:4 pixels and
// back: after a half turn each luma sample and each chroma pair stands at
// its turned place with all ten bits.
TEST_F(VppBlit, ATurnedP010PictureKeepsItsTenBitSamples) {
    constexpr uint32_t W = 64, H = 16;
    RM_RESOURCE_V7Q* src = make(HSF_P010, W, H);
    RM_RESOURCE_V7Q* dst = make(HSF_P010, W, H);
    ASSERT_TRUE(src && dst);
    VPP_BLT_REQUEST q = request(src, dst);
    q.rotation = 3;  // the half turn
    // The surfaces' rows as the passes read and write them.
    uint32_t before = simGpuSubmissionCount();
    ASSERT_EQ(vpm9_Blt_v7q(server, &q), 0u);
    std::vector<Job> done = jobs(before);
    ASSERT_EQ(done.size(), 2u) << "through the 4:4:4 intermediate";
    const uint32_t srcPitch = done[0].regs.get(gb_src_pitch) * 32, srcRows = done[0].regs.get(gb_src_height);
    const uint32_t dstPitch = done[1].regs.get(gb_scl_dst_pitch) * 32;
    const uint32_t dstRows = done[1].regs.get(gb_scl_dst_sf_height);
    ASSERT_GE(srcRows, H);
    ASSERT_GE(dstRows, H);
    auto luma = [](uint32_t x, uint32_t y) { return (37 * x + 101 * y + 5) % 1024; };
    auto chroma = [](uint32_t k, uint32_t row) { return (13 * k + 211 * row + 7) % 1024; };  // k: U 2n, V 2n + 1
    auto locked = [&](RM_RESOURCE_V7Q* r, RMARG_UNLOCK_V7Q* unlock) {
        uint64_t address = 0;
        RMARG_LOCK_V7Q lock{};
        lock.pResource = r;
        lock.AccessFlags = RM_LOCK_WRITE;
        lock.pAddress = &address;
        EXPECT_EQ(rmLock_v7q(server, &lock), CORE_OK);
        unlock->pResource = r;
        return reinterpret_cast<uint8_t*>(uintptr_t(address));
    };
    auto put = [](uint8_t* at, uint32_t v) { at[0] = uint8_t(v << 6), at[1] = uint8_t(v >> 2); };
    auto get = [](const uint8_t* at) { return uint32_t(at[0] | at[1] << 8) >> 6; };
    RMARG_UNLOCK_V7Q unlock{};
    uint8_t* in = locked(src, &unlock);
    ASSERT_NE(in, nullptr);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            put(in + y * srcPitch + 2 * x, luma(x, y));
            if (y < H / 2) put(in + (srcRows + y) * srcPitch + 2 * x, chroma(x, y));
        }
    rmUnlock_v7q(server, &unlock);
    before = simGpuSubmissionCount();
    ASSERT_EQ(vpm9_Blt_v7q(server, &q), 0u);
    ASSERT_EQ(jobs(before).size(), 2u);
    const uint8_t* out = locked(dst, &unlock);
    ASSERT_NE(out, nullptr);
    uint32_t wrongLuma = 0, wrongChroma = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            wrongLuma += get(out + y * dstPitch + 2 * x) != luma(W - 1 - x, H - 1 - y);
            // Pair n of a row holds U then V: the turned pair keeps that order.
            const uint32_t pair = W / 2 - 1 - x / 2;
            if (y < H / 2)
                wrongChroma += get(out + (dstRows + y) * dstPitch + 2 * x) != chroma(2 * pair + x % 2, H / 2 - 1 - y);
        }
    rmUnlock_v7q(server, &unlock);
    EXPECT_EQ(wrongLuma, 0u);
    EXPECT_EQ(wrongChroma, 0u);
}

// Surface dumps: a surface converted into a 32-bit BMP picture, and the raw
// bytes of an allocation.
class VppSurfaceDump : public VppBlit {
protected:
    void SetUp() override {
        VppBlit::SetUp();
        char pattern[] = "/tmp/vppbmpXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        EXPECT_EQ(system(("rm -rf " + dir_).c_str()), 0);
        VppBlit::TearDown();
    }
    // A surface the CPU sees (system memory) or one it does not.
    RM_RESOURCE_V7Q* surface(uint32_t format, uint32_t w, uint32_t h, bool tiled = false, bool system = true) {
        RM_RESOURCE_V7Q* r = nullptr;
        VPP_TEMP_RESOURCE_ARG arg{};
        arg.format = format;
        arg.flags = RM_FLAG_VIDEO | (tiled ? uint64_t(RM_FLAG_TILED) : VPP_TEMP_LINEAR);
        arg.subResourceCount = 1;
        arg.width = w;
        arg.height = h;
        arg.memoryKind = system ? 1 : 0;
        arg.out = &r;
        arg.forceUncompressed = 1;
        EXPECT_EQ(vpmi9_CreateTempResource_v7q(server, &arg), 0u) << format;
        if (r) made_.push_back(r);
        return r;
    }
    // Byte `offset` of allocation 0 becomes byte(offset, pitch).
    void fill(RM_RESOURCE_V7Q* r, const std::function<uint8_t(uint32_t, uint32_t)>& byte) {
        MMARG_LOCK lock{};
        lock.allocation = r->pAllocation[0].hAllocation;
        ASSERT_EQ(mmLock(server->pService, &lock), CORE_OK);
        auto* bytes = reinterpret_cast<uint8_t*>(uintptr_t(lock.cpuAddress));
        const uint32_t pitch = r->pSubResourceInfo[0].RowPitch;
        for (uint32_t i = 0; i < r->pAllocation[0].desc.size; ++i) bytes[i] = byte(i, pitch);
        __SvcAllocation* handle = r->pAllocation[0].hAllocation;
        MMARG_UNLOCK unlock{1, &handle};
        mmUnlock(server->pService, &unlock);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static uint32_t word(const std::string& b, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
        return v;
    }
    // The picture's pixel (x, y) in a w x h dump: rows are stored bottom-up.
    static uint32_t pixel(const std::string& b, uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
        return word(b, 54 + 4 * (size_t(h - 1 - y) * w + x));
    }
    std::string dir_;
};

TEST_F(VppSurfaceDump, EveryReaderConvertsToBgrxRowsBottomUp) {
    using Byte = std::function<uint8_t(uint32_t, uint32_t)>;
    struct Case {
        const char* what;
        uint32_t format, w, h;
        bool tiled;
        uint64_t extraFlags;
        Byte byte;
        std::function<uint32_t(uint32_t, uint32_t)> expected;
    };
    // Packed and RGB surfaces: pixel (x, y) from its row and column.
    const Case cases[] = {
        {"BGRA: B from the column, G from the row", HSF_B8G8R8A8_UNORM, 3, 2, false, 0,
         [](uint32_t i, uint32_t p) {
             const uint32_t x = (i % p) / 4, y = i / p;
             return uint8_t((i % 4) == 0 ? x * 10 : (i % 4) == 1 ? y * 20 + 1 : (i % 4) == 2 ? 0x80 : 0xFF);
         },
         [](uint32_t x, uint32_t y) { return 0x800000u | (y * 20 + 1) << 8 | x * 10; }},
        {"RGBX: bytes R, G, B", HSF_R8G8B8X8_UNORM, 3, 2, false, 0,
         [](uint32_t i, uint32_t p) {
             return uint8_t((i % 4) == 0 ? 0x11 : (i % 4) == 1 ? i / p + 2 : 0x33);
         },
         [](uint32_t, uint32_t y) { return 0x110033u | (y + 2) << 8; }},
        {"R10G10B10A2: top 8 bits, 2-bit alpha on top", HSF_R10G10B10A2_UNORM, 2, 2, false, 0,
         [](uint32_t i, uint32_t) {
             return uint8_t((0x3FCu | 0x200u << 10 | 0x004u << 20 | 2u << 30) >> (8 * (i % 4)));
         },
         [](uint32_t, uint32_t) { return 0x02FF8001u; }},
        {"B10G10R10A2", HSF_B10G10R10A2_UNORM, 2, 2, false, 0,
         [](uint32_t i, uint32_t) {
             return uint8_t((0x3FCu | 0x200u << 10 | 0x004u << 20 | 2u << 30) >> (8 * (i % 4)));
         },
         [](uint32_t, uint32_t) { return 0x020180FFu; }},
        {"AYUV: alpha on top", HSF_AYUV_VIDEO, 2, 2, false, 0,
         [](uint32_t i, uint32_t) {
             return uint8_t((i % 4) == 2 ? 100 : (i % 4) == 3 ? 0x7F : 128);
         },
         [](uint32_t, uint32_t) { return 0x7F646464u; }},
        {"UYVA: 8 of each 10 bits", HSF_UYVA1010102_VIDEO, 2, 2, false, 0,
         [](uint32_t i, uint32_t) { return uint8_t((128u << 2 | 100u << 12 | 128u << 22) >> (8 * (i % 4))); },
         [](uint32_t, uint32_t) { return 0x646464u; }},
        // Odd width: the last pixel comes from the first half of its pair.
        {"YUYV, odd width", HSF_YUYV, 3, 2, false, 0,
         [](uint32_t i, uint32_t p) { return uint8_t((i % 2) ? 128 : 10 * ((i % p) / 2 + 1)); },
         [](uint32_t x, uint32_t) { return 0x010101u * (10 * (x + 1)); }},
        {"UYVY, odd width", HSF_UYVY, 3, 2, false, 0,
         [](uint32_t i, uint32_t p) { return uint8_t((i % 2) ? 10 * ((i % p) / 2 + 1) : 128); },
         [](uint32_t x, uint32_t) { return 0x010101u * (10 * (x + 1)); }},
        // Chroma U 128, V 228 (full range): R clamps, G falls.
        {"linear NV12: U then V", HSF_NV12, 4, 2, false, 0,
         [](uint32_t i, uint32_t p) {
             return uint8_t(i < 2 * p ? 128 : (i % 2) ? 228 : 128);
         },
         [](uint32_t, uint32_t) { return 0xFF3880u; }},
        {"linear NV12, V first", HSF_NV12, 4, 2, false, RM_FLAG_NV12_VU,
         [](uint32_t i, uint32_t p) {
             return uint8_t(i < 2 * p ? 128 : (i % 2) ? 228 : 128);
         },
         [](uint32_t, uint32_t) { return 0x805DFFu; }},
        {"linear P010: high bytes", HSF_P010, 4, 2, false, 0,
         [](uint32_t i, uint32_t) { return uint8_t(i % 2 ? 0x80 : 0x3F); },
         [](uint32_t, uint32_t) { return 0x808080u; }},
        // Limited range: Y 128 is brighter than 128.
        {"tiled NV12", HSF_NV12, 16, 4, true, 0, [](uint32_t, uint32_t) { return uint8_t(128); },
         [](uint32_t, uint32_t) { return 0x828282u; }},
        {"tiled NV12, V first: black", HSF_NV12, 16, 4, true, RM_FLAG_NV12_VU,
         [](uint32_t, uint32_t) { return uint8_t(128); }, [](uint32_t, uint32_t) { return 0u; }},
        {"tiled P010", HSF_P010, 16, 4, true, 0, [](uint32_t i, uint32_t) { return uint8_t(i % 2 ? 0x80 : 0x3F); },
         [](uint32_t, uint32_t) { return 0x808080u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RM_RESOURCE_V7Q* r = surface(c.format, c.w, c.h, c.tiled);
        ASSERT_NE(r, nullptr);
        r->Flags |= c.extraFlags;
        fill(r, c.byte);
        const std::string file = path("dump.bmp");
        unlink(file.c_str());
        // Creation keeps packed 4:2:2 surfaces even; the record may say odd.
        const uint32_t madeWidth = r->Width;
        r->Width = c.w;
        ASSERT_EQ(vpmi9_DumpResourceLinearToFile(server, r, 0, file.c_str()), 0u);
        r->Width = madeWidth;
        const std::string b = contents(file);
        ASSERT_EQ(b.size(), 54 + 4 * c.w * c.h);
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(word(b, 2), b.size());
        EXPECT_EQ(word(b, 10), 54u);
        EXPECT_EQ(word(b, 14), 40u);
        EXPECT_EQ(word(b, 18), c.w);
        EXPECT_EQ(word(b, 22), c.h);
        EXPECT_EQ(word(b, 26), 1u | 32u << 16) << "one plane, 32 bits";
        for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(word(b, at), 0u);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) EXPECT_EQ(pixel(b, c.w, c.h, x, y), c.expected(x, y)) << x << "," << y;
    }
}

TEST_F(VppSurfaceDump, FilesFormatsAndAllocations) {
    // A format without a reader leaves a new file empty.
    RM_RESOURCE_V7Q* rgb565 = surface(HSF_B5G6R5_UNORM, 4, 4);
    ASSERT_NE(rgb565, nullptr);
    EXPECT_EQ(vpmi9_DumpResourceLinearToFile(server, rgb565, 0, path("565.bmp").c_str()), 0u);
    EXPECT_EQ(contents(path("565.bmp")), "");
    // Over a longer file the old bytes after the new end stay.
    RM_RESOURCE_V7Q* bgra = surface(HSF_B8G8R8A8_UNORM, 3, 2);
    ASSERT_NE(bgra, nullptr);
    fill(bgra, [](uint32_t, uint32_t) { return uint8_t(0x40); });
    {
        std::ofstream old(path("old.bmp"), std::ios::binary);
        old << std::string(100, 'z');
    }
    EXPECT_EQ(vpmi9_DumpResourceLinearToFile(server, bgra, 0, path("old.bmp").c_str()), 0u);
    const std::string b = contents(path("old.bmp"));
    ASSERT_EQ(b.size(), 100u);
    EXPECT_EQ(b.substr(78), std::string(22, 'z'));
    EXPECT_EQ(pixel(b, 3, 2, 2, 1), 0x404040u);
    // A file that cannot be opened.
    EXPECT_EQ(vpmi9_DumpResourceLinearToFile(server, bgra, 0, path("no/such/dir.bmp").c_str()), 1u);
    EXPECT_EQ(vpmi9_DumpAllocationToFile(server, bgra, 0, path("no/such/dir.raw").c_str(), 0), 1u);

    // Raw bytes: length 0 writes the allocation's whole size.
    const uint32_t size = bgra->pAllocation[0].desc.size;
    EXPECT_EQ(vpmi9_DumpAllocationToFile(server, bgra, 0, path("all.raw").c_str(), 0), 0u);
    EXPECT_EQ(contents(path("all.raw")), std::string(size, char(0x40)));
    EXPECT_EQ(vpmi9_DumpAllocationToFile(server, bgra, 0, path("ten.raw").c_str(), 10), 0u);
    EXPECT_EQ(contents(path("ten.raw")), std::string(10, char(0x40)));

    // A surface the CPU cannot see goes through a VPP copy whose memory is
    // given back.
    RM_RESOURCE_V7Q* video = surface(HSF_NV12, 64, 16, false, false);
    ASSERT_NE(video, nullptr);
    const uint32_t live = simGpuLiveAllocations();
    EXPECT_EQ(vpmi9_DumpResourceLinearToFile(server, video, 0, path("video.bmp").c_str()), 0u);
    EXPECT_EQ(contents(path("video.bmp")).size(), 54 + 4 * 64 * 16u);
    EXPECT_EQ(simGpuLiveAllocations(), live);
}

// Counts and sizes from the surface record are checked before use.
TEST_F(VppSurfaceDump, RecordsThatClaimMoreThanTheSurfaceHolds) {
    RM_RESOURCE_V7Q* bgra = surface(HSF_B8G8R8A8_UNORM, 4, 4);
    ASSERT_NE(bgra, nullptr);
    fill(bgra, [](uint32_t, uint32_t) { return uint8_t(0x40); });
    const uint32_t size = bgra->pAllocation[0].desc.size;
    // No allocation of that index: nothing is written.
    EXPECT_EQ(vpmi9_DumpResourceLinearToFile(server, bgra, bgra->AllocationCount, path("i.bmp").c_str()), 1u);
    EXPECT_EQ(vpmi9_DumpAllocationToFile(server, bgra, bgra->AllocationCount, path("i.raw").c_str(), 0), 1u);
    EXPECT_NE(access(path("i.bmp").c_str(), F_OK), 0);
    // A length past the allocation writes what it holds.
    EXPECT_EQ(vpmi9_DumpAllocationToFile(server, bgra, 0, path("long.raw").c_str(), size + 4096), 0u);
    EXPECT_EQ(contents(path("long.raw")).size(), size);
    // A picture whose pixel bytes pass 32 bits is refused, not wrapped.
    const uint32_t w = bgra->Width, h = bgra->Height;
    bgra->Width = bgra->Height = 0x8000;
    EXPECT_EQ(vpmi9_DumpResourceLinearToFile(server, bgra, 0, path("huge.bmp").c_str()), 1u);
    bgra->Width = w;
    bgra->Height = h;
    // A pitch past the allocation reads black beyond its end.
    const uint32_t pitch = bgra->pSubResourceInfo[0].RowPitch;
    bgra->pSubResourceInfo[0].RowPitch = size;
    EXPECT_EQ(vpmi9_DumpResourceLinearToFile(server, bgra, 0, path("pitch.bmp").c_str()), 0u);
    bgra->pSubResourceInfo[0].RowPitch = pitch;
    const std::string b = contents(path("pitch.bmp"));
    ASSERT_EQ(b.size(), 54 + 64u);
    EXPECT_EQ(pixel(b, 4, 4, 3, 0), 0x404040u);
    for (uint32_t y = 1; y < 4; ++y) EXPECT_EQ(pixel(b, 4, 4, 0, y), 0u) << y;
}

}  // namespace
