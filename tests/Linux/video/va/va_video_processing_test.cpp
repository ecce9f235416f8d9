// Video processing through the real libva: a VAEntrypointVideoProc context
// turns each picture's pipeline parameters into VPP jobs on the simulated
// GPU, whose register programs are read back here.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <utility>
#include <va/va.h>
#include <va/va_vpp.h>
#include <vector>

#include "Server/vpm/vpp/vpp_regs.h"
#include "core/chip/hw_format_table.h"
#include "tests/Linux/video/va/va_libva_fixture.h"

namespace {

using vatest::LibvaDisplay;

// A field of a register image, read through the one field description.
uint32_t field(const Vpp_Global_regs& r, RegFieldId id) {
    const VPP_REG_FIELD_DESC& f = g_VppRegFields[id];
    uint64_t v = (r.reg[f.reg] >> f.lo) & ((1ull << f.width) - 1);
    if (f.width2) v |= uint64_t((r.reg[f.reg2] >> f.lo2) & ((1ull << f.width2) - 1)) << f.width;
    return uint32_t(v);
}

// Entry n of a table column: the same bits n registers on.
uint32_t entry(const Vpp_Global_regs& r, RegFieldId id, uint32_t n) {
    const VPP_REG_FIELD_DESC& f = g_VppRegFields[id];
    return uint32_t((r.reg[f.reg + n] >> f.lo) & ((1ull << f.width) - 1));
}

// The register images of the VPP jobs submitted since `from`.
std::vector<Vpp_Global_regs> vppImages(uint32_t from) {
    std::vector<Vpp_Global_regs> out;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = from; i < all.size(); ++i) {
        const SimGpuSubmission& s = all[i];
        if (s.engine != 9) continue;
        for (uint32_t at = 0; at + VPP_REG_COUNT + 4 <= s.length / 4; ++at) {
            if (s.words[at] != 0x4800007F) continue;  // the first register block
            Vpp_Global_regs regs{};
            for (uint32_t r = 0; r < VPP_REG_COUNT; ++r) regs.reg[r] = s.words[at + 1 + r + r / 127];
            out.push_back(regs);
            break;
        }
    }
    return out;
}

class VideoProcessing : public LibvaDisplay {
protected:
    void SetUp() override {
        LibvaDisplay::SetUp();
        simGpuSetRecording(1);
        ASSERT_EQ(vaCreateConfig(dpy, VAProfileNone, VAEntrypointVideoProc, nullptr, 0, &config), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 48, &nv12, 1, nullptr, 0), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_RGB32, 128, 96, &rgb, 1, nullptr, 0), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateContext(dpy, config, 128, 96, 0, &rgb, 1, &context), VA_STATUS_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroySurfaces(dpy, &rgb, 1), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroySurfaces(dpy, &nv12, 1), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroyConfig(dpy, config), VA_STATUS_SUCCESS);
        simGpuSetRecording(0);
        LibvaDisplay::TearDown();
    }

    VABufferID filter(const void* parameters, unsigned size) {
        VABufferID id = VA_INVALID_ID;
        EXPECT_EQ(
            vaCreateBuffer(dpy, context, VAProcFilterParameterBufferType, size, 1, const_cast<void*>(parameters), &id),
            VA_STATUS_SUCCESS);
        return id;
    }

    // One picture from the NV12 surface into the RGB one.
    VAStatus picture(VAProcPipelineParameterBuffer p) {
        p.surface = nv12;
        VABufferID id;
        EXPECT_EQ(vaCreateBuffer(dpy, context, VAProcPipelineParameterBufferType, sizeof p, 1, &p, &id),
                  VA_STATUS_SUCCESS);
        EXPECT_EQ(vaBeginPicture(dpy, context, rgb), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_SUCCESS);
        const VAStatus status = vaEndPicture(dpy, context);
        EXPECT_EQ(vaDestroyBuffer(dpy, id), VA_STATUS_SUCCESS);
        return status;
    }

    VAConfigID config = VA_INVALID_ID;
    VAContextID context = VA_INVALID_ID;
    VASurfaceID nv12 = VA_INVALID_ID, rgb = VA_INVALID_ID;
};

// The NV12 picture scaled into the RGB surface: one pass with the scaler
// and the colour converter, the whole source into the output region.
TEST_F(VideoProcessing, ScalesAnNv12SurfaceIntoAnRgbOne) {
    const uint32_t before = simGpuSubmissionCount();
    VARectangle out{16, 8, 96, 72};
    VAProcPipelineParameterBuffer p{};
    p.output_region = &out;
    ASSERT_EQ(picture(p), VA_STATUS_SUCCESS);
    const std::vector<Vpp_Global_regs> jobs = vppImages(before);
    ASSERT_EQ(jobs.size(), 1u);
    const Vpp_Global_regs& r = jobs[0];
    EXPECT_EQ(field(r, gb_src_fmt), 7u);   // NV12
    EXPECT_EQ(field(r, gb_blt_mode), 0u);  // not a plain copy
    EXPECT_EQ(field(r, gb_cl_left), 0u);   // the whole source
    EXPECT_EQ(field(r, gb_cl_right), 63u);
    EXPECT_EQ(field(r, gb_cl_bottom), 47u);
    EXPECT_EQ(field(r, gb_scl_dst_width), 96u);  // the output region
    EXPECT_EQ(field(r, gb_scl_dst_height), 72u);
    EXPECT_EQ(field(r, gb_en_hscl), 2u);  // scaled up in both directions
    EXPECT_EQ(field(r, gb_en_vscl), 2u);
    EXPECT_NE(field(r, gb_scl_dst_fmt), 7u);  // into RGB
}

// A picture run with no diagnostic setting leaves no file in the client's
// working folder (the register dumps went there once).
TEST_F(VideoProcessing, APictureLeavesNothingInTheWorkingFolder) {
    vanta::test::TempDir folder;
    {
        vanta::test::ScopedCwd cwd(folder.path());
        ASSERT_EQ(picture(VAProcPipelineParameterBuffer{}), VA_STATUS_SUCCESS);
    }
    DIR* d = opendir(folder.path().c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{});
}

// A background colour is filled over the whole output first; colour balance
// goes into the YUV adjustment of the blit, the filters without a stage
// change nothing of it; a balance value outside its range refuses the
// picture.
TEST_F(VideoProcessing, BackgroundFillAndFiltersWithoutAStage) {
    VAProcFilterParameterBuffer sharpen{};
    sharpen.type = VAProcFilterSharpening;
    sharpen.value = 0.5f;
    VAProcFilterParameterBufferColorBalance balance{};
    balance.type = VAProcFilterColorBalance;
    balance.attrib = VAProcColorBalanceHue;
    balance.value = 30.0f;
    VABufferID filters[2] = {filter(&sharpen, sizeof sharpen), filter(&balance, sizeof balance)};

    const uint32_t before = simGpuSubmissionCount();
    VAProcPipelineParameterBuffer p{};
    p.filters = filters;
    p.num_filters = 2;
    ASSERT_EQ(picture(p), VA_STATUS_SUCCESS);
    const std::vector<Vpp_Global_regs> balanced = vppImages(before);
    ASSERT_EQ(balanced.size(), 1u) << "one blit";
    // Hue 30 degrees, contrast and saturation 1: sin 30 = 0.5 in the
    // second coefficient (10 fraction bits, the float rounding up to a
    // half), the luma gain 1.
    EXPECT_EQ(field(balanced[0], gb_hslc_uv_a1), 512u);
    EXPECT_EQ(field(balanced[0], gb_hslc_uv_a0), 886u);  // cos 30
    EXPECT_EQ(field(balanced[0], gb_hslc_y_a0), 0x100u);
    VAProcFilterParameterBufferColorBalance bright{};
    bright.type = VAProcFilterColorBalance;
    bright.attrib = VAProcColorBalanceBrightness;
    bright.value = 500.0f;
    VABufferID outOfRange = filter(&bright, sizeof bright);
    VAProcPipelineParameterBuffer r{};
    r.surface = nv12;
    r.filters = &outOfRange;
    r.num_filters = 1;
    VABufferID pipeline = VA_INVALID_ID;
    ASSERT_EQ(vaCreateBuffer(dpy, context, VAProcPipelineParameterBufferType, sizeof r, 1, &r, &pipeline),
              VA_STATUS_SUCCESS);
    ASSERT_EQ(vaBeginPicture(dpy, context, rgb), VA_STATUS_SUCCESS);
    EXPECT_NE(vaRenderPicture(dpy, context, &pipeline, 1), VA_STATUS_SUCCESS) << "brightness 500";
    EXPECT_EQ(vaEndPicture(dpy, context), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroyBuffer(dpy, pipeline), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroyBuffer(dpy, outOfRange), VA_STATUS_SUCCESS);

    const uint32_t beforeFill = simGpuSubmissionCount();
    VAProcPipelineParameterBuffer q{};
    q.output_background_color = 0xFF102030;
    ASSERT_EQ(picture(q), VA_STATUS_SUCCESS);
    const std::vector<Vpp_Global_regs> jobs = vppImages(beforeFill);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(field(jobs[0], gb_fixcolor_mode), 1u);  // the fill of the whole output
    EXPECT_EQ(field(jobs[0], gb_scl_dst_width), 128u);
    EXPECT_EQ(field(jobs[1], gb_src_fmt), 7u);  // then the picture
    for (VABufferID id : filters) EXPECT_EQ(vaDestroyBuffer(dpy, id), VA_STATUS_SUCCESS);
}

// An input whose colour the application describes (the PQ curve, BT.2020
// matrix) goes through colour management with the PQ curve's table into
// the SDR output; the surface keeps the description for later pictures.
TEST_F(VideoProcessing, TheInputsColourDescriptionReachesColourManagement) {
    // The simulated video processor carries out no colour-management pass:
    // it stops the two described pictures after the words are read.
    stops.expect({"a pass whose surfaces or sizes this engine does not carry out"});
    const uint32_t plain = simGpuSubmissionCount();
    ASSERT_EQ(picture(VAProcPipelineParameterBuffer{}), VA_STATUS_SUCCESS);
    std::vector<Vpp_Global_regs> jobs = vppImages(plain);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(field(jobs[0], gb_ccm_en), 0u) << "undescribed: no colour management";

    VAProcPipelineParameterBuffer p{};
    p.input_color_properties.transfer_characteristics = 16;  // SMPTE ST 2084
    p.input_color_properties.matrix_coefficients = 9;        // BT.2020
    for (int picture_ = 0; picture_ < 2; ++picture_) {
        const uint32_t before = simGpuSubmissionCount();
        ASSERT_EQ(picture(picture_ == 0 ? p : VAProcPipelineParameterBuffer{}), VA_STATUS_SUCCESS);
        jobs = vppImages(before);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(field(jobs[0], gb_ccm_en), 1u) << picture_;
        // Degamma entry 1 of a PQ source shown on an SDR curve: 1.65736
        // with 10 fraction bits.
        EXPECT_EQ(entry(jobs[0], gb_dg_tbl_0, 1), 1697u) << picture_;
    }
}

// Field pictures of one stream through the deinterlacing filter: every
// picture runs the deinterlacer over the kept past and next fields and the
// new picture; the history starts with a reset and two warm-up frames.
TEST_F(VideoProcessing, FieldPicturesRunTheDeinterlacerWithItsHistory) {
    VAProcFilterParameterBufferDeinterlacing di{};
    di.type = VAProcFilterDeinterlacing;
    di.algorithm = VAProcDeinterlacingMotionAdaptive;
    di.flags = VA_DEINTERLACING_ONE_FIELD;
    VABufferID id = filter(&di, sizeof di);
    struct Expect {
        uint32_t reset, warmUp;
    };
    const Expect expected[] = {{1, 1}, {0, 1}, {0, 0}, {0, 0}};
    for (size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const uint32_t before = simGpuSubmissionCount();
        VAProcPipelineParameterBuffer p{};
        p.filters = &id;
        p.num_filters = 1;
        ASSERT_EQ(picture(p), VA_STATUS_SUCCESS);
        const std::vector<Vpp_Global_regs> jobs = vppImages(before);
        // The deinterlacing job among the copies that keep the history.
        std::vector<Vpp_Global_regs> deinterlaced;
        for (const Vpp_Global_regs& r : jobs)
            if (field(r, gb_di_en) == 1) deinterlaced.push_back(r);
        ASSERT_EQ(deinterlaced.size(), 1u);
        const Vpp_Global_regs& r = deinterlaced[0];
        EXPECT_EQ(field(r, gb_mtd_en), 1u);
        EXPECT_EQ(field(r, gb_top_field_first), 1u);
        EXPECT_EQ(field(r, gb_reset_hqvpp), expected[n].reset);
        EXPECT_EQ(field(r, gb_di_force_lcid), expected[n].warmUp);
        EXPECT_NE(field(r, gb_oth_sf_base), 0u);  // the past field
        EXPECT_NE(field(r, gb_ref_sf_base), 0u);  // the new picture
        EXPECT_NE(field(r, gb_mtd_col_hist_base), 0u);
    }
    EXPECT_EQ(vaDestroyBuffer(dpy, id), VA_STATUS_SUCCESS);
}

// A turned picture: the scaler writes it turned a quarter clockwise into
// the output region, the whole output surface when there is none (VA's
// rule; the 64x48 source scaled to the 128x96 output, not left at its own
// size); a blend by a global alpha programs the blender; a mirrored one, a
// turn VA does not name or a luma key is refused, not drawn unturned or
// unblended.
TEST_F(VideoProcessing, QuarterTurnsAndTheRefusedMirrors) {
    struct Case {
        uint32_t rotation;
        uint32_t mode;  // gb_rotation_mode
        uint32_t width, height;
    };
    for (const Case& c :
         {Case{VA_ROTATION_90, 1, 128, 96}, Case{VA_ROTATION_180, 2, 128, 96}, Case{VA_ROTATION_270, 3, 128, 96}}) {
        SCOPED_TRACE(c.rotation);
        const uint32_t before = simGpuSubmissionCount();
        VAProcPipelineParameterBuffer p{};
        p.rotation_state = c.rotation;
        ASSERT_EQ(picture(p), VA_STATUS_SUCCESS);
        const std::vector<Vpp_Global_regs> jobs = vppImages(before);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(field(jobs[0], gb_rotation_mode), c.mode);
        EXPECT_EQ(field(jobs[0], gb_scl_dst_width), c.width);
        EXPECT_EQ(field(jobs[0], gb_scl_dst_height), c.height);
    }
    // A global alpha blends the picture by the planar alpha (0.5: 128),
    // weighed by the source stream's alpha, rounded, straight.
    {
        VABlendState blend{};
        blend.flags = VA_BLEND_GLOBAL_ALPHA;
        blend.global_alpha = 0.5f;
        const uint32_t before = simGpuSubmissionCount();
        VARectangle out{0, 0, 64, 48};
        VAProcPipelineParameterBuffer p{};
        p.output_region = &out;
        p.blend_state = &blend;
        ASSERT_EQ(picture(p), VA_STATUS_SUCCESS);
        const std::vector<Vpp_Global_regs> jobs = vppImages(before);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(field(jobs[0], gb_mob_blending_en), 1u);
        EXPECT_EQ(field(jobs[0], gb_mob_blending_mode), 2u);
        EXPECT_EQ(field(jobs[0], gb_mob_blending_stream_mode), 1u);
        EXPECT_EQ(field(jobs[0], gb_mob_blending_method), 0u);
        EXPECT_EQ(field(jobs[0], gb_mob_blending_rounding), 1u);
        EXPECT_EQ(field(jobs[0], gb_mob_bldalpha), 128u);
    }
    // Refused where the picture's parameters are rendered; nothing is drawn.
    // So are a luma key (the chip has no stage for it) and a global alpha
    // outside 0..1.
    VABlendState key{}, beyond{};
    key.flags = VA_BLEND_LUMA_KEY;
    key.max_luma = 0.5f;
    beyond.flags = VA_BLEND_GLOBAL_ALPHA;
    beyond.global_alpha = 1.5f;
    struct Refused {
        uint32_t rotation, mirror;
        const VABlendState* blend;
    };
    for (const Refused& r : {Refused{0, VA_MIRROR_HORIZONTAL, nullptr}, Refused{4, 0, nullptr}, Refused{0, 0, &key},
                             Refused{0, 0, &beyond}}) {
        SCOPED_TRACE(testing::Message() << r.rotation << "/" << r.mirror << "/" << (r.blend ? "blend" : "-"));
        VAProcPipelineParameterBuffer p{};
        p.surface = nv12;
        p.rotation_state = r.rotation;
        p.mirror_state = r.mirror;
        p.blend_state = r.blend;
        VABufferID id;
        ASSERT_EQ(vaCreateBuffer(dpy, context, VAProcPipelineParameterBufferType, sizeof p, 1, &p, &id),
                  VA_STATUS_SUCCESS);
        const uint32_t before = simGpuSubmissionCount();
        ASSERT_EQ(vaBeginPicture(dpy, context, rgb), VA_STATUS_SUCCESS);
        EXPECT_NE(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaEndPicture(dpy, context), VA_STATUS_SUCCESS);
        EXPECT_TRUE(vppImages(before).empty());
        EXPECT_EQ(vaDestroyBuffer(dpy, id), VA_STATUS_SUCCESS);
    }
}

// A blend rides along with a one-field deinterlace (the deinterlacing job
// blends); a two-field deinterlace, whose second field goes apart, is
// refused with a blend rather than drawn unblended.
TEST_F(VideoProcessing, ABlendWithADeinterlace) {
    VABlendState blend{};
    blend.flags = VA_BLEND_GLOBAL_ALPHA;
    blend.global_alpha = 0.25f;
    for (const uint32_t flags : {uint32_t(VA_DEINTERLACING_ONE_FIELD), 0u}) {
        SCOPED_TRACE(flags);
        VAProcFilterParameterBufferDeinterlacing di{};
        di.type = VAProcFilterDeinterlacing;
        di.algorithm = VAProcDeinterlacingBob;
        di.flags = flags;
        VABufferID id = filter(&di, sizeof di);
        VAProcPipelineParameterBuffer p{};
        p.surface = nv12;
        p.filters = &id;
        p.num_filters = 1;
        p.blend_state = &blend;
        VABufferID pipeline;
        ASSERT_EQ(vaCreateBuffer(dpy, context, VAProcPipelineParameterBufferType, sizeof p, 1, &p, &pipeline),
                  VA_STATUS_SUCCESS);
        const uint32_t before = simGpuSubmissionCount();
        ASSERT_EQ(vaBeginPicture(dpy, context, rgb), VA_STATUS_SUCCESS);
        const VAStatus rendered = vaRenderPicture(dpy, context, &pipeline, 1);
        vaEndPicture(dpy, context);
        if (flags) {
            EXPECT_EQ(rendered, VA_STATUS_SUCCESS);
            size_t blended = 0;
            for (const Vpp_Global_regs& r : vppImages(before))
                if (field(r, gb_di_en) == 1 && field(r, gb_mob_blending_en) == 1 && field(r, gb_mob_bldalpha) == 64)
                    ++blended;
            EXPECT_EQ(blended, 1u);
        } else {
            EXPECT_NE(rendered, VA_STATUS_SUCCESS);
        }
        EXPECT_EQ(vaDestroyBuffer(dpy, pipeline), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroyBuffer(dpy, id), VA_STATUS_SUCCESS);
    }
}

// libva allows a pipeline query without filters (a plain scale or colour
// conversion, as ffmpeg's scale_vaapi asks): it answers the pipeline's
// capabilities; a list naming a buffer that is no filter is refused.
TEST_F(VideoProcessing, PipelineCapabilitiesWithAndWithoutFilters) {
    VAProcPipelineCaps caps;
    memset(&caps, 0xA5, sizeof caps);
    ASSERT_EQ(vaQueryVideoProcPipelineCaps(dpy, context, nullptr, 0, &caps), VA_STATUS_SUCCESS);
    EXPECT_EQ(caps.num_forward_references, 0u);
    EXPECT_EQ(caps.num_backward_references, 0u);
    ASSERT_EQ(caps.num_input_color_standards, 3u);
    ASSERT_NE(caps.input_color_standards, nullptr);
    EXPECT_EQ(caps.input_color_standards[1], VAProcColorStandardBT709);
    ASSERT_EQ(caps.num_output_color_standards, 2u);
    ASSERT_NE(caps.output_color_standards, nullptr);
    EXPECT_EQ(caps.output_color_standards[0], VAProcColorStandardBT601);
    // Every quarter turn, blending by a global alpha and a premultiplied
    // alpha, no mirroring: transpose_vaapi and overlay_vaapi read these.
    EXPECT_EQ(caps.rotation_flags,
              1u << VA_ROTATION_NONE | 1u << VA_ROTATION_90 | 1u << VA_ROTATION_180 | 1u << VA_ROTATION_270);
    EXPECT_EQ(caps.blend_flags, uint32_t(VA_BLEND_GLOBAL_ALPHA | VA_BLEND_PREMULTIPLIED_ALPHA));
    EXPECT_EQ(caps.mirror_flags, 0u);

    VAProcFilterParameterBufferDeinterlacing di{};
    di.type = VAProcFilterDeinterlacing;
    VABufferID id = filter(&di, sizeof di);
    EXPECT_EQ(vaQueryVideoProcPipelineCaps(dpy, context, &id, 1, &caps), VA_STATUS_SUCCESS);
    VAProcFilterParameterBuffer unknown{};
    unknown.type = VAProcFilterSkinToneEnhancement;
    VABufferID other = filter(&unknown, sizeof unknown);
    EXPECT_EQ(vaQueryVideoProcPipelineCaps(dpy, context, &other, 1, &caps), VA_STATUS_ERROR_UNSUPPORTED_FILTER);
    VABufferID notAFilter = 0x7777777;
    EXPECT_EQ(vaQueryVideoProcPipelineCaps(dpy, context, &notAFilter, 1, &caps), VA_STATUS_ERROR_INVALID_BUFFER);
    EXPECT_EQ(vaQueryVideoProcPipelineCaps(dpy, context, nullptr, 1, &caps), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaDestroyBuffer(dpy, id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroyBuffer(dpy, other), VA_STATUS_SUCCESS);
}

// A capability list too short for the filter's answer gives the count it
// needs, as gstreamer's vaapipostproc reads it to size its second call.
TEST_F(VideoProcessing, ShortCapabilityListsGiveTheCountNeeded) {
    struct Case {
        VAProcFilterType type;
        unsigned needed;
    };
    for (const Case& c : {Case{VAProcFilterColorBalance, 4}, Case{VAProcFilterDeinterlacing, 5}}) {
        SCOPED_TRACE(c.type);
        VAProcFilterCapColorBalance caps[8];
        unsigned count = 1;
        EXPECT_EQ(vaQueryVideoProcFilterCaps(dpy, context, c.type, caps, &count), VA_STATUS_ERROR_MAX_NUM_EXCEEDED);
        EXPECT_EQ(count, c.needed);
        count = 8;
        EXPECT_EQ(vaQueryVideoProcFilterCaps(dpy, context, c.type, caps, &count), VA_STATUS_SUCCESS);
    }
}

}  // namespace
