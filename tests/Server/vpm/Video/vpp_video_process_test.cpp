// The video-process device on a real chip device over the simulated GPU:
// composition of a stream's samples onto the render target (background
// bands, the current picture, blended sub-streams), the chip device's VPP
// blit with its refusals, ranges and fill colours.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "chip_device_fixture.h"
#include "core/chip/hw_format_table.h"

namespace {

constexpr VPM_GUID kProgressive = {0x5A54A0C9, 0xC7EC, 0x4BD9, {0x8E, 0xDE, 0xF3, 0xC7, 0x5D, 0xC4, 0x39, 0x3B}};
constexpr VPM_GUID kThird = {0x1FF8BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
constexpr uint32_t kB8G8R8X8 = 22, kB8G8R8A8 = 21;
const uint32_t kNv12 = vpmFourCC("NV12");

std::vector<Vpp_Global_regs> images(uint32_t from) {
    std::vector<Vpp_Global_regs> out;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = from; i < all.size(); ++i) {
        const SimGpuSubmission& s = all[i];
        if (s.engine != 9) continue;
        for (uint32_t at = 0; at + VPP_PROGRAM_WORDS <= s.length / 4; ++at) {
            if (s.words[at] != 0x4800007F) continue;
            Vpp_Global_regs r{};
            for (uint32_t k = 0; k < VPP_REG_COUNT; ++k) r.reg[k] = s.words[at + 1 + k + k / 127];
            out.push_back(r);
            break;
        }
    }
    return out;
}

VideoFixed fixed(float v) {
    const int16_t integer = int16_t(v < 0 ? -int(-v + 0.9999f) : int(v));
    return {uint16_t((v - float(integer)) * 65535.0f + 0.5f), integer};
}

class VideoProcessDevice : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        vp = create(kProgressive);
        ASSERT_NE(vp, nullptr);
    }
    void TearDown() override {
        if (vp) device->DestroyVideoProcessDevice(vp);
        for (VPM_RESOURCE_V7Q* r : made_) device->DestroyResource(r);
        ChipDeviceTest::TearDown();
    }
    CIL2VideoProcess9_v7q* create(const VPM_GUID& guid) {
        VideoProcessCreateArgs args{&guid, 64, 64, 0, 0, nullptr};
        VPM_CREATEVP_ARG arg{&args, nullptr};
        EXPECT_EQ(device->CreateVideoProcessDevice(&arg), 0u);
        return arg.device;
    }
    VPM_RESOURCE_V7Q* make(uint32_t format, uint32_t w, uint32_t h) {
        VPM_RESOURCE_V7Q* r = surface(format, w, h, format == kNv12 ? uint32_t(VPM_USAGE_VIDEO_KIND_2) : 0u);
        EXPECT_NE(r, nullptr);
        if (r) made_.push_back(r);
        return r;
    }
    void setRT(VPM_RESOURCE_V7Q* rt) {
        VideoProcessSetRTArgs args{rt, 0};
        ASSERT_EQ(vp->SetRT(&args), 0u);
    }
    static VideoSample sample(VPM_RESOURCE_V7Q* r, const int32_t (&dst)[4]) {
        VideoSample s{};
        s.format = 2;  // progressive
        s.resource = r;
        s.srcRect[2] = int32_t(r->rm.Width);
        s.srcRect[3] = int32_t(r->rm.Height);
        memcpy(s.dstRect, dst, sizeof dst);
        return s;
    }
    static VideoProcessBltArgs args(const VideoSample* samples, uint32_t count, int32_t w, int32_t h) {
        VideoProcessBltArgs a{};
        a.targetRect[2] = w;
        a.targetRect[3] = h;
        a.procAmp[1] = {0, 1};     // contrast 1.0
        a.procAmp[3] = {0, 1};     // saturation 1.0
        a.background[2] = 0x1000;  // Y 16
        a.background[0] = a.background[1] = 0x8000;
        a.samples = samples;
        a.sampleCount = count;
        return a;
    }
    static uint32_t marks(VPM_RESOURCE_V7Q* r) { return r->rm.pSubResourceInfo[0].VideoMarks; }

    CIL2VideoProcess9_v7q* vp = nullptr;

private:
    std::vector<VPM_RESOURCE_V7Q*> made_;
};

// A sample covering the target is one blit; one inset by 4 pixels on the
// left of a 4-byte target first clears an 8-pixel band; bands covering more
// than half the target become one clear of the whole target.
TEST_F(VideoProcessDevice, CompositionClearsTheBackgroundAroundThePicture) {
    VPM_RESOURCE_V7Q* rt = make(kB8G8R8X8, 64, 64);
    VPM_RESOURCE_V7Q* src = make(kNv12, 64, 64);
    setRT(rt);
    struct Case {
        int32_t dst[4];
        uint32_t jobs;
        uint32_t clearWidth;  // of the first job, when it is a clear
        uint32_t blitWidth;   // of the picture's job
    };
    const Case cases[] = {
        {{0, 0, 64, 64}, 1, 0, 64},
        {{4, 0, 64, 64}, 2, 8, 60},
        {{0, 0, 16, 16}, 2, 64, 16},  // bands beyond half: the whole target
    };
    for (const Case& c : cases) {
        const VideoSample s = sample(src, c.dst);
        const VideoProcessBltArgs a = args(&s, 1, 64, 64);
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(vp->VideoProcessBlt(&a), 0u);
        const std::vector<Vpp_Global_regs> jobs = images(before);
        ASSERT_EQ(jobs.size(), c.jobs) << c.dst[0];
        if (c.clearWidth) {
            EXPECT_EQ(jobs[0].get(gb_fixcolor_mode), 1u);
            EXPECT_EQ(jobs[0].get(gb_scl_dst_width), c.clearWidth);
        }
        EXPECT_EQ(jobs.back().get(gb_scl_dst_width), c.blitWidth);
        EXPECT_EQ(jobs.back().get(gb_src_fmt), 7u) << "the picture from the NV12 source";
    }
    EXPECT_EQ(vp->frameCount(), 3u);
}

// ProcAmp outside its ranges, too few samples for type 3, and no samples
// are refused before anything is drawn; the defaults draw without the
// YUV adjustment.
TEST_F(VideoProcessDevice, RefusedCompositions) {
    VPM_RESOURCE_V7Q* rt = make(kB8G8R8X8, 64, 64);
    VPM_RESOURCE_V7Q* src = make(kNv12, 64, 64);
    setRT(rt);
    const int32_t whole[4] = {0, 0, 64, 64};
    const VideoSample s = sample(src, whole);
    const uint32_t before = simGpuSubmissionCount();
    VideoProcessBltArgs a = args(&s, 1, 64, 64);
    a.procAmp[0] = {1, 100};  // brightness one above 100
    EXPECT_EQ(vp->VideoProcessBlt(&a), VPP_ERR_INVALID);
    a.procAmp[0] = {0, 0};
    a.procAmp[1] = {0, 11};  // contrast 11
    EXPECT_EQ(vp->VideoProcessBlt(&a), VPP_ERR_INVALID);
    a = args(&s, 0, 64, 64);
    EXPECT_EQ(vp->VideoProcessBlt(&a), VPP_ERR_INVALID);
    EXPECT_EQ(images(before).size(), 0u);
    EXPECT_EQ(vp->frameCount(), 0u);

    a = args(&s, 1, 64, 64);
    a.procAmp[2] = fixed(90.0f);  // hue: the YUV adjustment is on
    EXPECT_EQ(vp->VideoProcessBlt(&a), 0u);
    const std::vector<Vpp_Global_regs> jobs = images(before);
    ASSERT_EQ(jobs.size(), 1u);

    CIL2VideoProcess9_v7q* third = create(kThird);
    ASSERT_NE(third, nullptr);
    VideoProcessSetRTArgs target{rt, 0};
    third->SetRT(&target);
    a = args(&s, 1, 64, 64);
    EXPECT_EQ(third->VideoProcessBlt(&a), 0u) << "one sample: as type 1";
    device->DestroyVideoProcessDevice(third);
}

// Sub-streams are blended over the picture: planar alpha 0.5 with the
// planar value 127, an ARGB sub-stream without planar alpha by its own
// alpha; an interlaced current sample is deinterlaced from a new history.
TEST_F(VideoProcessDevice, SubStreamsAndInterlacedSamples) {
    VPM_RESOURCE_V7Q* rt = make(kB8G8R8A8, 64, 64);
    VPM_RESOURCE_V7Q* src = make(kNv12, 64, 64);
    VPM_RESOURCE_V7Q* logo = make(kB8G8R8A8, 16, 16);
    setRT(rt);
    const int32_t whole[4] = {0, 0, 64, 64}, corner[4] = {8, 8, 24, 24};
    VideoSample s[3] = {sample(src, whole), sample(logo, corner), sample(logo, corner)};
    s[1].planarAlpha = {32767, 0};  // 0.5
    const uint32_t before = simGpuSubmissionCount();
    VideoProcessBltArgs a = args(s, 3, 64, 64);
    EXPECT_EQ(vp->VideoProcessBlt(&a), 0u);
    const std::vector<Vpp_Global_regs> jobs = images(before);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].get(gb_mob_blending_en), 0u);
    EXPECT_EQ(jobs[1].get(gb_mob_blending_en), 1u);
    EXPECT_EQ(jobs[1].get(gb_mob_bldalpha), 127u);
    EXPECT_EQ(jobs[1].get(gb_mob_blending_method), 0u) << "planar alpha";
    EXPECT_EQ(jobs[2].get(gb_mob_blending_en), 1u);
    EXPECT_EQ(jobs[2].get(gb_mob_blending_method), 1u) << "the sub-stream's own alpha";
    EXPECT_EQ(jobs[2].get(gb_scl_dst_width), 16u);

    s[0].format = 3;  // interleaved, upper field first
    a = args(s, 1, 64, 64);
    const uint32_t later = simGpuSubmissionCount();
    EXPECT_EQ(vp->VideoProcessBlt(&a), 0u);
    // The history starts from the picture (two copies), then the deinterlacer runs.
    const std::vector<Vpp_Global_regs> fields = images(later);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2].get(gb_di_en), 1u);
    EXPECT_EQ(fields[2].get(gb_top_field_first), 1u);
    EXPECT_EQ(fields[2].get(gb_reset_hqvpp), 1u);
    EXPECT_FALSE(marks(rt) & VPP_MARK_BLIT_NOT_PERFORMED);
}

// A sub-stream whose blit fails does not stop the ones after it, and the
// composition answers its failure rather than success.
TEST_F(VideoProcessDevice, AFailedSubStreamIsReportedAfterTheRestAreDrawn) {
    VPM_RESOURCE_V7Q* rt = make(kB8G8R8A8, 64, 64);
    VPM_RESOURCE_V7Q* src = make(kNv12, 64, 64);
    VPM_RESOURCE_V7Q* logo = make(kB8G8R8A8, 16, 16);
    setRT(rt);
    const int32_t whole[4] = {0, 0, 64, 64}, outside[4] = {70, 70, 86, 86}, corner[4] = {8, 8, 24, 24};
    const VideoSample s[3] = {sample(src, whole), sample(logo, outside), sample(logo, corner)};
    const VideoProcessBltArgs a = args(s, 3, 64, 64);
    const uint32_t before = simGpuSubmissionCount();
    EXPECT_NE(vp->VideoProcessBlt(&a), 0u);
    const std::vector<Vpp_Global_regs> jobs = images(before);
    ASSERT_EQ(jobs.size(), 2u) << "the picture and the last sub-stream";
    EXPECT_EQ(jobs[1].get(gb_scl_dst_width), 16u);
}

// An NV12 picture whose peer keeps a valid plain copy of it is read from
// the copy; a copy that is not up to date is not read.
TEST_F(VideoProcessDevice, APicturesValidShadowIsTheSource) {
    VPM_RESOURCE_V7Q* rt = make(kB8G8R8X8, 64, 64);
    VPM_RESOURCE_V7Q* src = make(kNv12, 64, 64);
    VPM_RESOURCE_V7Q* copy = make(kNv12, 64, 64);
    setRT(rt);
    VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(&src->rm, 0);
    ASSERT_NE(info, nullptr);
    info->shadow = &copy->rm;
    info->shadowValid = 1;
    const int32_t whole[4] = {0, 0, 64, 64};
    auto sourceOf = [&](VPM_RESOURCE_V7Q* r) {
        const VideoSample s = sample(r, whole);
        const VideoProcessBltArgs a = args(&s, 1, 64, 64);
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(vp->VideoProcessBlt(&a), 0u);
        const std::vector<Vpp_Global_regs> jobs = images(before);
        return jobs.empty() ? 0u : jobs.back().get(gb_src_sf_base);
    };
    EXPECT_EQ(sourceOf(src), VPPAllocAddr256(&copy->rm.pAllocation[0]));
    info->shadowValid = 0;
    EXPECT_EQ(sourceOf(src), VPPAllocAddr256(&src->rm.pAllocation[0])) << "a stale copy is not read";
}

// A 4:2:0 target keeps the picture on even rows and columns.
TEST_F(VideoProcessDevice, EvenAlignmentOnNv12Targets) {
    VPM_RESOURCE_V7Q* rt = make(kNv12, 64, 64);
    VPM_RESOURCE_V7Q* src = make(kNv12, 64, 64);
    setRT(rt);
    const int32_t odd[4] = {3, 3, 61, 61};
    const VideoSample s = sample(src, odd);
    const VideoProcessBltArgs a = args(&s, 1, 64, 64);
    const uint32_t before = simGpuSubmissionCount();
    EXPECT_EQ(vp->VideoProcessBlt(&a), 0u);
    const std::vector<Vpp_Global_regs> jobs = images(before);
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.back().get(gb_scl_dst_width), 56u) << "4 to 60";
    EXPECT_EQ(jobs.back().get(gb_scl_dst_height), 56u);
}

// Deinterlaced VC-1 pictures whose ranges are mapped: the history surfaces
// the deinterlacer reads as the source and as the past field carry each
// picture's range-map word with its copy, at the restart and after every
// picture, so a later picture reads the word of the picture it came from.
TEST_F(VideoProcessDevice, TheRangeMapTravelsIntoTheFieldHistory) {
    VPM_RESOURCE_V7Q* rt = make(kNv12, 64, 64);
    VPM_RESOURCE_V7Q* src = make(kNv12, 64, 64);
    VPM_SURFACE_INFO* info = vpmSurfaceInfo(src, 0);
    ASSERT_NE(info, nullptr);
    VPM_VPPBLT_REQUEST q{};
    q.device = vp;
    q.src = src;
    q.dst = rt;
    q.srcRect[2] = q.dstRect[2] = 64;
    q.srcRect[3] = q.dstRect[3] = 64;
    q.blitEnable = 1;
    q.diMode = 1;
    q.field = 1;
    q.topFirst = 1;
    struct Picture {
        uint32_t word;     // the picture's range map: bit 7 and 6-4 luma, bit 3 and 2-0 chroma
        uint32_t sourceY;  // the luma map of the history picture read as the source
    };
    // The restart fills the history with the first picture; each picture
    // then goes into the history, which the next but one reads.
    const Picture pictures[] = {{0x9B, 1}, {0xAB, 1}, {0xCB, 2}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.word);
        info->vc1RangeMap = p.word;
        const uint32_t before = simGpuSubmissionCount();
        ASSERT_EQ(device->QVVPPBlt(&q), 0u);
        const Vpp_Global_regs* di = nullptr;
        const std::vector<Vpp_Global_regs> jobs = images(before);
        for (const Vpp_Global_regs& r : jobs)
            if (r.get(gb_di_en) == 1) di = &r;
        ASSERT_NE(di, nullptr);
        EXPECT_EQ(di->get(gb_src_range_map_y_en), 1u) << "the history picture read as the source";
        EXPECT_EQ(di->get(gb_src_range_map_y), p.sourceY);
        EXPECT_EQ(di->get(gb_src_range_map_uv), 3u);
        EXPECT_EQ(di->get(gb_oth_range_map_y_en), 1u) << "the past field";
        EXPECT_EQ(di->get(gb_ref_range_map_y), (p.word >> 4) & 7) << "the new picture";
    }
}

// The chip device's blit: a fill only (source and destination the same
// surface) clears and blits nothing more; the refusals of the chip.
TEST_F(VideoProcessDevice, ChipBlitFillsAndRefusals) {
    VPM_RESOURCE_V7Q* rt = make(kB8G8R8A8, 64, 32);
    VPM_RESOURCE_V7Q* src = make(kNv12, 64, 32);
    VPM_VPPBLT_REQUEST q{};
    q.device = vp;
    q.src = q.dst = rt;
    q.dstRect[2] = q.srcRect[2] = 64;
    q.dstRect[3] = q.srcRect[3] = 32;
    q.fillEnable = 1;
    q.fillColour[0] = 255;  // R
    q.fillColour[3] = 255;  // A
    memcpy(q.fillRect, q.dstRect, sizeof q.fillRect);
    uint32_t before = simGpuSubmissionCount();
    EXPECT_EQ(device->QVVPPBlt(&q), 0u);
    std::vector<Vpp_Global_regs> jobs = images(before);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].get(gb_fixcolor_value), 0xFFFF0000u);  // A R G B

    q.src = src;
    q.fillEnable = 0;
    before = simGpuSubmissionCount();
    EXPECT_EQ(device->QVVPPBlt(&q), 0u);
    EXPECT_EQ(images(before).size(), 1u) << "the blit";

    struct Refusal {
        uint32_t blendMode, alphaSource;
        uint8_t diMode, twoFrame;
        bool withDevice;
    };
    const Refusal refusals[] = {
        {1, 0, 0, 0, true},   // sub-picture blending of mode 1
        {3, 0, 0, 0, true},   // mode 3 takes no alpha source 0
        {0, 0, 1, 1, true},   // two frames without a second destination
        {0, 0, 1, 0, false},  // deinterlacing without a device
    };
    before = simGpuSubmissionCount();
    for (const Refusal& r : refusals) {
        VPM_VPPBLT_REQUEST bad = q;
        bad.blendMode = r.blendMode;
        bad.blendAlphaSource = r.alphaSource;
        bad.diMode = r.diMode;
        bad.twoFrame = r.twoFrame;
        if (!r.withDevice) bad.device = nullptr;
        EXPECT_EQ(device->QVVPPBlt(&bad), VPP_ERR_FAILED) << r.blendMode << "/" << int(r.diMode);
    }
    EXPECT_EQ(images(before).size(), 0u);
}

TEST(VppChipBlit, RangeModesAndFillPacking) {
    struct Range {
        uint32_t format, w, h, word;
        int32_t mode;
    };
    const Range ranges[] = {
        {HSF_NV12, 1280, 720, 0, 2}, {HSF_NV12, 1280, 719, 0, 3}, {HSF_NV12, 1920, 1080, 1, 0},
        {HSF_P010, 64, 64, 0, 2},    {HSF_P010, 64, 64, 2, 0},    {HSF_B8G8R8A8_UNORM, 1920, 1080, 0, 0},
    };
    for (const Range& r : ranges) {
        RM_RESOURCE_V7Q res{};
        res.Format = Hw_Surf_Format(r.format);
        res.Width = r.w;
        res.Height = r.h;
        EXPECT_EQ(vpmi9_ColorRangeMode(res, r.word), r.mode) << r.format << " " << r.w << "x" << r.h;
    }
    struct Pack {
        uint32_t format;
        uint32_t word;
    };
    // (a, r, g, b) = (255, 255, 0, 0) and (0x80, 0x10, 0x20, 0x30).
    const Pack red[] = {
        {HSF_B8G8R8A8_UNORM, 0xFFFF0000},    {HSF_R8G8B8A8_UNORM, 0xFF0000FF}, {HSF_R10G10B10A2_UNORM, 0xC00003FC},
        {HSF_B10G10R10A2_UNORM, 0xFFC00000}, {HSF_B5G6R5_UNORM, 0xF800F800},   {HSF_R8_UNORM, 0},
    };
    for (const Pack& p : red) EXPECT_EQ(vpmi9_PackFillColor(p.format, 255, 255, 0, 0), p.word) << p.format;
    EXPECT_EQ(vpmi9_PackFillColor(HSF_YUYV, 0x80, 0x10, 0x20, 0x30), 0x30102010u);  // V Y U Y
    EXPECT_EQ(vpmi9_PackFillColor(HSF_UYVY, 0x80, 0x10, 0x20, 0x30), 0x10301020u);  // Y V Y U
    EXPECT_EQ(vpmi9_PackFillColor(HSF_NV12, 0x80, 0x10, 0x20, 0x30), 0x80102030u);
}

// The device's work buffers: a motion buffer is made once per slot; a
// Y-sum buffer without history is made anew on every call; uploads never
// write past the allocation.
TEST_F(VideoProcessDevice, WorkBuffersAndUploads) {
    EXPECT_EQ(vp->CreateDIMTDResource(1), 0);
    const MM_ALLOCATION_V7Q* motion = vp->workBuffer(1);
    ASSERT_NE(motion->hAllocation, nullptr);
    EXPECT_GE(motion->desc.size, 0x60000u);
    const __SvcAllocation* first = motion->hAllocation;
    EXPECT_EQ(vp->CreateDIMTDResource(1), 0);
    EXPECT_EQ(motion->hAllocation, first) << "one buffer per slot";
    EXPECT_LT(vp->CreateDIMTDResource(8), 0);

    EXPECT_EQ(vp->PrepareYSumBuffer(2), 0u);
    const MM_ALLOCATION_V7Q* ysum = vp->workBuffer(6);
    ASSERT_NE(ysum->hAllocation, nullptr);
    EXPECT_EQ(vp->PrepareYSumBuffer(2), 0u);
    ASSERT_NE(ysum->hAllocation, nullptr);
    EXPECT_EQ(vp->PrepareYSumBuffer(4), VPP_ERR_INVALID);
    EXPECT_EQ(vp->PrepareYSumBuffer(-1), VPP_ERR_INVALID);

    MM_ALLOCATION_V7Q* target = const_cast<MM_ALLOCATION_V7Q*>(ysum);
    std::vector<uint8_t> bytes(1024, 0x5A);
    EXPECT_EQ(vp->UploadToAllocation(target, bytes.data(), 1024), 0u);
    EXPECT_EQ(vp->UploadToAllocation(target, nullptr, 0), 0u) << "locks and unlocks";
    bytes.resize(size_t(target->desc.size) + 1);
    EXPECT_EQ(vp->UploadToAllocation(target, bytes.data(), uint32_t(bytes.size())), VPP_ERR_INVALID);
    MM_ALLOCATION_V7Q empty{};
    EXPECT_EQ(vp->UploadToAllocation(&empty, bytes.data(), 4), VPP_ERR_INVALID);
}

}  // namespace
