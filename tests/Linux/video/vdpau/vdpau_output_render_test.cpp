// Composition into output surfaces and drawing through the video layer
// (QV_VDPAU_GL_DRI) or a private GL context: a device made by the driver's
// entry point on Xvfb, the argument edge cases, blend against plain copy as
// the video-process jobs show them, the dirty mark the mixer clears after,
// the bit-data requests of the drawing object, and the private context's
// programs and surface binding on the X server's own GL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Linux/video/vdpau/vdpau_functions.h"
#include "Linux/video/vdpau/vdpau_gl_video.h"
#include "Linux/video/vdpau/vdpau_unit_fixture.h"
#include "platform/kinterface/sim_compute.h"

// Xlib last: its macros (None, Status, Bool) would reach the headers above.
#include <GL/glx.h>
#include <X11/Xlib.h>

extern "C" VdpStatus vdp_imp_device_create_x11(Display* display, int screen, VdpDevice* device,
                                               VdpGetProcAddress** get_proc_address);

namespace {

class VdpauOutputRenderTest : public ::testing::Test {
protected:
    void open(bool dri) {
        if (dri)
            setenv("QV_VDPAU_GL_DRI", "1", 1);
        else
            unsetenv("QV_VDPAU_GL_DRI");
        setenv("QV_VDPAU_ENABLE_A8", "1", 1);
        simGpuSetRecording(1);
        vdpau_library_init();
        for (int attempt = 0; attempt < 250 && display_ == nullptr; ++attempt) {
            display_ = XOpenDisplay(nullptr);
            if (display_ == nullptr) usleep(20000);
        }
        ASSERT_NE(display_, nullptr) << "run under tools/run_vdpau_simulated.sh";
        VdpGetProcAddress* gpa = nullptr;
        ASSERT_EQ(vdp_imp_device_create_x11(display_, 0, &device_, &gpa), VDP_STATUS_OK);
        vdpau_object* object = nullptr;
        ASSERT_EQ(lookup_object(device_, &object), 0);
        state_ = static_cast<vdpau_device*>(object->device);
    }

    void TearDown() override {
        destroy_all_objects();
        if (display_) XCloseDisplay(display_);
        unsetenv("QV_VDPAU_GL_DRI");
        unsetenv("QV_VDPAU_ENABLE_A8");
        EXPECT_EQ(simgpu::resetAndReport(), "");
        simGpuSetRecording(0);
    }

    uint32_t output(VdpRGBAFormat format, uint32_t w, uint32_t h) {
        VdpOutputSurface s = VDP_INVALID_HANDLE;
        EXPECT_EQ(qv_vdp_output_surface_create(device_, format, w, h, &s), VDP_STATUS_OK);
        return s;
    }
    uint32_t bitmap(VdpRGBAFormat format, uint32_t w, uint32_t h) {
        VdpBitmapSurface s = VDP_INVALID_HANDLE;
        EXPECT_EQ(qv_vdp_bitmap_surface_create(device_, format, w, h, VDP_FALSE, &s), VDP_STATUS_OK);
        return s;
    }
    static vdpau_surface* surfaceOf(uint32_t handle) {
        vdpau_object* object = nullptr;
        return lookup_object(handle, &object) == 0 ? static_cast<vdpau_surface*>(object->payload) : nullptr;
    }
    // The command words of the video-process jobs submitted since from.
    static std::vector<std::vector<uint32_t>> vppJobs(uint32_t from) {
        std::vector<std::vector<uint32_t>> out;
        const auto all = simgpu::submissions();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].engine == 9) out.emplace_back(all[i].words, all[i].words + all[i].length / 4);
        return out;
    }

    Display* display_ = nullptr;
    VdpDevice device_ = VDP_INVALID_HANDLE;
    vdpau_device* state_ = nullptr;
};

TEST_F(VdpauOutputRenderTest, ArgumentsAndFormats) {
    open(false);
    const uint32_t bgra = output(VDP_RGBA_FORMAT_B8G8R8A8, 64, 64);
    const uint32_t other = output(VDP_RGBA_FORMAT_B8G8R8A8, 64, 64);
    const uint32_t rgba = output(VDP_RGBA_FORMAT_R8G8B8A8, 64, 64);
    const uint32_t bits = bitmap(VDP_RGBA_FORMAT_B8G8R8A8, 32, 32);
    struct Case {
        const char* name;
        bool bitmapCall;
        uint32_t destination, source;
        VdpStatus want;
    };
    const Case cases[] = {
        {"no output source: nothing to do", false, bgra, VDP_INVALID_HANDLE, VDP_STATUS_OK},
        {"no bitmap source: an invalid handle", true, bgra, VDP_INVALID_HANDLE, VDP_STATUS_INVALID_HANDLE},
        {"an unknown source", false, bgra, 0x1FFFFFF, VDP_STATUS_INVALID_HANDLE},
        {"a destination of another kind", false, device_, other, VDP_STATUS_INVALID_HANDLE},
        {"R8G8B8A8 as source", false, bgra, rgba, VDP_STATUS_ERROR},       // "unsupported operation!"
        {"R8G8B8A8 as destination", false, rgba, bgra, VDP_STATUS_ERROR},  // "unsupported operation!"
        {"a bitmap as output source", false, bgra, bits, VDP_STATUS_ERROR},
        {"an output surface as bitmap source", true, bgra, other, VDP_STATUS_ERROR},
        // A bitmap needs the drawing object ("no GLVideo" without one), the
        // private GL context where the X server's GL offers GL 3.0.
        {"a bitmap", true, bgra, bits, state_->gl_video ? VDP_STATUS_OK : VDP_STATUS_ERROR},
        {"output onto output", false, bgra, other, VDP_STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surfaceOf(bgra)->dirty = 0;
        const VdpStatus got = c.bitmapCall ? qv_vdp_output_surface_render_bitmap_surface(
                                                 c.destination, nullptr, c.source, nullptr, nullptr, nullptr, 0)
                                           : qv_vdp_output_surface_render_output_surface(
                                                 c.destination, nullptr, c.source, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(got, c.want);
        // Only a composition that was made marks the destination.
        EXPECT_EQ(surfaceOf(bgra)->dirty, c.want == VDP_STATUS_OK && c.source != VDP_INVALID_HANDLE ? 1 : 0);
    }
}

TEST_F(VdpauOutputRenderTest, BlendStateChoosesBlendOrCopyAndTheMixerClearsAfter) {
    open(false);
    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, 128, 128);
    const uint32_t source = output(VDP_RGBA_FORMAT_B8G8R8A8, 64, 64);
    const VdpRect to{16, 16, 80, 80};
    VdpOutputSurfaceRenderBlendState blend{};
    blend.struct_version = VDP_OUTPUT_SURFACE_RENDER_BLEND_STATE_VERSION;
    blend.blend_factor_source_color = VDP_OUTPUT_SURFACE_RENDER_BLEND_FACTOR_SRC_ALPHA;
    blend.blend_factor_destination_color = VDP_OUTPUT_SURFACE_RENDER_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    VdpOutputSurfaceRenderBlendState plain = blend;
    plain.blend_factor_destination_color = VDP_OUTPUT_SURFACE_RENDER_BLEND_FACTOR_ZERO;

    auto jobOf = [&](const VdpOutputSurfaceRenderBlendState* state) {
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(qv_vdp_output_surface_render_output_surface(destination, &to, source, nullptr, nullptr, state, 0),
                  VDP_STATUS_OK);
        const auto jobs = vppJobs(before);
        EXPECT_EQ(jobs.size(), 1u);
        return jobs.empty() ? std::vector<uint32_t>{} : jobs[0];
    };
    const auto copy = jobOf(nullptr);
    const auto blended = jobOf(&blend);
    const auto zeroFactor = jobOf(&plain);
    EXPECT_NE(blended, copy);     // a destination colour factor: a blend
    EXPECT_EQ(zeroFactor, copy);  // none: the plain scaled copy

    // The render marked the destination: the mixer's next render with a
    // video rectangle smaller than the surface clears it first (a fill and
    // the blit), and the one after does not.
    EXPECT_EQ(surfaceOf(destination)->dirty, 1);
    VdpVideoSurface video = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_video_surface_create(device_, VDP_CHROMA_TYPE_420, 64, 64, &video), VDP_STATUS_OK);
    VdpVideoMixer mixer = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_video_mixer_create(device_, 0, nullptr, 0, nullptr, nullptr, &mixer), VDP_STATUS_OK);
    const VdpRect videoRect{0, 0, 64, 64};
    for (size_t wantJobs : {2u, 1u}) {
        const uint32_t before = simGpuSubmissionCount();
        ASSERT_EQ(qv_vdp_video_mixer_render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME,
                                            0, nullptr, video, 0, nullptr, nullptr, destination, nullptr, &videoRect, 0,
                                            nullptr),
                  VDP_STATUS_OK);
        EXPECT_EQ(vppJobs(before).size(), wantJobs);
        EXPECT_EQ(surfaceOf(destination)->dirty, 0);
    }
}

// An output surface rendered onto another with a blend state is blended
// by the destination's alpha (the blend the video processor offers for
// this road): each colour (a D' S + (255 - a D') D + 127) / 255 of the
// source S and the destination D of alpha a D', whatever the source's
// alpha, which the result takes; outside the rectangle the destination is
// as it was.
TEST_F(VdpauOutputRenderTest, ABlendedRenderWeighsByTheDestinationsAlpha) {
    open(true);
    constexpr uint32_t kSize = 64;
    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, kSize, kSize);
    const uint32_t source = output(VDP_RGBA_FORMAT_B8G8R8A8, kSize, kSize);
    std::vector<uint8_t> below(kSize * kSize * 4), over(kSize * kSize * 4), got(kSize * kSize * 4, 0);
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
        below[4 * i] = uint8_t(i * 3), below[4 * i + 1] = uint8_t(200 - i), below[4 * i + 2] = uint8_t(i * 11);
        below[4 * i + 3] = uint8_t(i * 7 + 5);
        over[4 * i] = uint8_t(255 - i * 5), over[4 * i + 1] = uint8_t(i), over[4 * i + 2] = uint8_t(90 + i * 2);
        over[4 * i + 3] = uint8_t(i * 13 + 1);
    }
    const uint32_t pitch[] = {kSize * 4};
    const void* belowPlanes[] = {below.data()};
    const void* overPlanes[] = {over.data()};
    ASSERT_EQ(qv_vdp_output_surface_put_bits_native(destination, belowPlanes, pitch, nullptr), VDP_STATUS_OK);
    ASSERT_EQ(qv_vdp_output_surface_put_bits_native(source, overPlanes, pitch, nullptr), VDP_STATUS_OK);
    VdpOutputSurfaceRenderBlendState blend{};
    blend.struct_version = VDP_OUTPUT_SURFACE_RENDER_BLEND_STATE_VERSION;
    blend.blend_factor_source_color = VDP_OUTPUT_SURFACE_RENDER_BLEND_FACTOR_DST_ALPHA;
    blend.blend_factor_destination_color = VDP_OUTPUT_SURFACE_RENDER_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    const VdpRect from{0, 0, 32, 24}, into{16, 8, 48, 32};
    ASSERT_EQ(qv_vdp_output_surface_render_output_surface(destination, &into, source, &from, nullptr, &blend, 0),
              VDP_STATUS_OK);
    void* gotPlanes[] = {got.data()};
    ASSERT_EQ(qv_vdp_output_surface_get_bits_native(destination, nullptr, gotPlanes, pitch), VDP_STATUS_OK);
    int wrong = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                const size_t at = (y * kSize + x) * 4 + c;
                int want = below[at];
                if (x >= 16 && x < 48 && y >= 8 && y < 32) {
                    const size_t s = ((y - 8) * kSize + (x - 16)) * 4;
                    const int a = below[(y * kSize + x) * 4 + 3];
                    want = c == 3 ? over[s + 3] : (a * over[s + c] + (255 - a) * below[at] + 127) / 255;
                }
                wrong += got[at] != want;
            }
    EXPECT_EQ(wrong, 0);
}

// Rectangles reaching past their surfaces are clipped to them: one that
// keeps nothing of the surface draws nothing, whatever its numbers (its
// width was computed past a signed 32-bit number).
TEST_F(VdpauOutputRenderTest, RectanglesPastTheSurfaceAreClipped) {
    open(false);
    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, 64, 64);
    const uint32_t source = output(VDP_RGBA_FORMAT_B8G8R8A8, 64, 64);
    struct Case {
        const char* name;
        VdpRect to;
        size_t jobs;
    };
    const Case cases[] = {
        {"past the right and bottom edges", {48, 48, 1000, 1000}, 1},
        {"wholly past the surface", {0x80000000u, 0, 0x1000003u, 64}, 0},
        {"past the largest signed number", {0, 0, 0xFFFFFFF0u, 0xFFFFFFF0u}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(qv_vdp_output_surface_render_output_surface(destination, &c.to, source, &c.to, nullptr, nullptr, 0),
                  VDP_STATUS_OK);
        EXPECT_EQ(vppJobs(before).size(), c.jobs);
    }
}

TEST_F(VdpauOutputRenderTest, PrivateGlContextProgramsAndSurfaceBinding) {
    open(false);
    auto* app = dynamic_cast<GLVideoApp*>(state_->gl_video);
    if (app == nullptr)
        GTEST_SKIP() << "the X server's GL offers no 3.0 context with GLSL 3.30: the device has no drawing object";
    for (uint32_t p = 0; p < GLVideoApp::PROGRAMS; ++p)
        EXPECT_GE(app->program(GLVideoApp::Program(p)), 0) << "program " << p;
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "the set-up leaves the caller's (no) context";

    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, 64, 64);
    app->SetDrawState(surfaceOf(destination));
    const uint8_t a8[4 * 8] = {0, 255, 0, 255};
    const float colour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Nothing to draw, or data of no known type: no GL work.
    EXPECT_TRUE(app->RenderBitmapDrawData(destination, 0, 0, 0, 4, 8, a8, app->state, colour, GL_VIDEO_DATA_A8));
    EXPECT_FALSE(app->RenderBitmapDrawData(destination, 0, 0, 4, 4, 8, a8, app->state, colour, 2));
    EXPECT_EQ(app->registrations(), 0u);
    // The X server's GL cannot import the driver's surfaces (the import
    // belongs to this system's GL driver): each draw registers the surface,
    // the binding fails and so does the draw, and the caller's context is
    // put back.
    EXPECT_FALSE(app->RenderBitmapDrawData(destination, 0, 0, 4, 4, 8, a8, app->state, colour, GL_VIDEO_DATA_A8));
    EXPECT_EQ(app->registrations(), 1u);
    EXPECT_FALSE(app->RenderBitmapFillColor(destination, 0, 0, 4, 4, VdpColor{1.0f, 0.0f, 0.0f, 1.0f}, app->state));
    EXPECT_EQ(app->registrations(), 2u) << "a failed binding is tried again";
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
}

TEST_F(VdpauOutputRenderTest, DrawingThroughTheVideoLayer) {
    open(true);
    auto* gl = dynamic_cast<GLVideoDri*>(state_->gl_video);
    ASSERT_NE(gl, nullptr) << "QV_VDPAU_GL_DRI=1 makes the device draw through the video layer";
    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, 128, 128);
    const uint32_t a8 = bitmap(VDP_RGBA_FORMAT_A8, 32, 16);
    vdpau_surface* bits = surfaceOf(a8);
    for (float& c : bits->blend_color) c = 1.0f;

    // An A8 bitmap drawn in another colour is first filled with it (fill
    // colour request, colour as blue, green, red, alpha); its own blend
    // colour stays.
    const VdpColor red{1.0f, 0.0f, 0.0f, 0.5f};
    const VdpRect from{4, 2, 20, 10};
    ASSERT_EQ(qv_vdp_output_surface_render_bitmap_surface(destination, nullptr, a8, &from, &red, nullptr, 0),
              VDP_STATUS_OK);
    qvdrv_bits_data r = gl->last_request;
    EXPECT_EQ(r.kind, uint32_t(QVDRV_BITS_FILL_COLOUR));
    EXPECT_EQ(r.vpp_device, state_->vpp_device);
    EXPECT_EQ(r.surface, &bits->desc);
    EXPECT_EQ(r.width, 32u);
    EXPECT_EQ(r.height, 16u);
    EXPECT_EQ(r.format, bits->desc.format);
    const int32_t rect[4] = {4, 2, 20, 10};  // x, y, x + width, y + height
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.rect[i], rect[i]) << i;
    const float bgra[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(r.colour[i], bgra[i]) << i;
    EXPECT_FLOAT_EQ(bits->blend_color[0], 1.0f);
    EXPECT_EQ(surfaceOf(destination)->dirty, 1);

    // The bitmap's own colour: no fill.
    gl->last_request = {};
    const VdpColor white{1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(qv_vdp_output_surface_render_bitmap_surface(destination, nullptr, a8, nullptr, &white, nullptr, 0),
              VDP_STATUS_OK);
    EXPECT_EQ(gl->last_request.kind, 0u);

    // Native data into the A8 bitmap and into the output surface, indexed
    // data into the output surface: the kinds, rectangles, pitches and data.
    const std::vector<uint8_t> data(64 * 64 * 4, 0x7F);
    const void* planes[] = {data.data()};
    const uint32_t pitches[] = {256};
    const VdpRect into{8, 8, 40, 24};
    ASSERT_EQ(qv_vdp_bitmap_surface_put_bits_native(a8, planes, pitches, &into), VDP_STATUS_OK);
    r = gl->last_request;
    EXPECT_EQ(r.kind, uint32_t(QVDRV_BITS_A8));
    EXPECT_EQ(r.rect[2], 32);  // clipped to the 32-wide bitmap
    EXPECT_EQ(r.rect[3], 16);
    EXPECT_EQ(r.pitch, 256u);
    EXPECT_EQ(r.data, data.data());
    // The bitmap's blend colour (all ones) where the data is not zero.
    std::vector<uint8_t> back(32 * 16 * 4, 0xEE);
    void* backPlanes[] = {back.data()};
    const uint32_t backPitch[] = {32 * 4};
    ASSERT_EQ(qv_vdp_output_surface_get_bits_native(a8, nullptr, backPlanes, backPitch), VDP_STATUS_OK);
    EXPECT_EQ(back[(10 * 32 + 12) * 4 + 0], 0xFF) << "the A8 data was not drawn";
    EXPECT_EQ(back[(10 * 32 + 12) * 4 + 3], 0xFF);
    // A pattern of native pixels lands in the output surface as it is, the
    // pixels around it unchanged.
    std::vector<uint8_t> pattern(64 * 64 * 4);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 13 + 5);
    const void* patternPlanes[] = {pattern.data()};
    std::vector<uint8_t> before(128 * 128 * 4, 0xEE), whole(128 * 128 * 4, 0xEE);
    void* beforePlanes[] = {before.data()};
    void* wholePlanes[] = {whole.data()};
    const uint32_t wholePitch[] = {128 * 4};
    ASSERT_EQ(qv_vdp_output_surface_get_bits_native(destination, nullptr, beforePlanes, wholePitch), VDP_STATUS_OK);
    ASSERT_EQ(qv_vdp_output_surface_put_bits_native(destination, patternPlanes, pitches, &into), VDP_STATUS_OK);
    r = gl->last_request;
    EXPECT_EQ(r.kind, uint32_t(QVDRV_BITS_RGBA));
    EXPECT_EQ(r.surface, &surfaceOf(destination)->desc);
    const int32_t outRect[4] = {8, 8, 40, 24};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.rect[i], outRect[i]) << i;
    ASSERT_EQ(qv_vdp_output_surface_get_bits_native(destination, nullptr, wholePlanes, wholePitch), VDP_STATUS_OK);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 128; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                const bool inside = x >= 8 && x < 40 && y >= 8 && y < 24;
                const uint8_t want = inside ? pattern[(y - 8) * 256 + (x - 8) * 4 + c] : before[(y * 128 + x) * 4 + c];
                ASSERT_EQ(whole[(y * 128 + x) * 4 + c], want) << x << "," << y << " byte " << c;
            }
    // A palette picture comes without its rows' pitch: refused, not
    // answered as drawn.
    const uint32_t table[256] = {0xFF0000};
    EXPECT_NE(qv_vdp_output_surface_put_bits_indexed(destination, VDP_INDEXED_FORMAT_I8A8, planes, pitches, &into,
                                                     VDP_COLOR_TABLE_FORMAT_B8G8R8X8, table),
              VDP_STATUS_OK);
    r = gl->last_request;
    EXPECT_EQ(r.kind, uint32_t(QVDRV_BITS_PALETTE));
    EXPECT_EQ(r.data, data.data());
    EXPECT_EQ(r.colour_table, static_cast<const void*>(table));

    // A draw of no width succeeds without a request.
    gl->last_request = {};
    const float colour[4] = {1, 1, 1, 1};
    EXPECT_TRUE(gl->RenderBitmapDrawData(a8, 0, 0, 0, 8, 32, data.data(), gl->state, colour, GL_VIDEO_DATA_A8));
    EXPECT_EQ(gl->last_request.kind, 0u);
    EXPECT_FALSE(gl->RenderBitmapDrawData(a8, 0, 0, 8, 8, 32, data.data(), gl->state, colour, 2));  // unknown type
}

// The mixer's CSC matrix reaches the video processor: the standard and
// procamp it was made of go into the YUV adjustment, and the output
// surface's pixels are the matrix applied to the video surface's samples,
// within 3 of 255 (the processor's fixed point and its own conversion
// matrix), away from the edges of the chroma blocks. A matrix of no
// procamp form is refused, and one of another standard than the one the
// processor converts this surface with draws nothing (VDP_STATUS_ERROR).
TEST_F(VdpauOutputRenderTest, TheMixersCscMatrixReachesTheYuvAdjustment) {
    open(false);
    constexpr uint32_t kSize = 64;
    VdpVideoSurface video = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_video_surface_create(device_, VDP_CHROMA_TYPE_420, kSize, kSize, &video), VDP_STATUS_OK);
    // Luma a gradient; chroma one pair a quadrant. The processor adjusts
    // in YUV and holds the adjusted samples to their range before it
    // converts: the samples here stay inside it under every case's
    // procamp (the matrix clips only its RGB).
    const uint8_t pairs[4][2] = {{90, 170}, {170, 100}, {128, 128}, {200, 60}};
    auto quadrant = [&](uint32_t x, uint32_t y) { return (x >= kSize / 2 ? 1 : 0) + (y >= kSize / 2 ? 2 : 0); };
    std::vector<uint8_t> luma(kSize * kSize), chroma(kSize * kSize / 2);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) luma[y * kSize + x] = uint8_t(40 + x + y);
    for (uint32_t y = 0; y < kSize / 2; ++y)
        for (uint32_t x = 0; x < kSize / 2; ++x) {
            chroma[y * kSize + 2 * x] = pairs[quadrant(2 * x, 2 * y)][0];
            chroma[y * kSize + 2 * x + 1] = pairs[quadrant(2 * x, 2 * y)][1];
        }
    const void* planes[] = {luma.data(), chroma.data()};
    const uint32_t pitches[] = {kSize, kSize};
    ASSERT_EQ(qv_vdpau_video_surface_put_bits_ycbcr(video, VDP_YCBCR_FORMAT_NV12, planes, pitches), VDP_STATUS_OK);
    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, kSize, kSize);
    VdpVideoMixer mixer = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_video_mixer_create(device_, 0, nullptr, 0, nullptr, nullptr, &mixer), VDP_STATUS_OK);
    const VdpVideoMixerAttribute csc = VDP_VIDEO_MIXER_ATTRIBUTE_CSC_MATRIX;
    auto render = [&](VdpStatus want = VDP_STATUS_OK) {
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(
            qv_vdp_video_mixer_render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME, 0,
                                      nullptr, video, 0, nullptr, nullptr, destination, nullptr, nullptr, 0, nullptr),
            want);
        return vppJobs(before).size();
    };
    const struct {
        const char* what;
        VdpProcamp procamp;
    } cases[] = {
        {"neutral", {VDP_PROCAMP_VERSION, 0.0f, 1.0f, 1.0f, 0.0f}},
        {"brightness", {VDP_PROCAMP_VERSION, 0.1f, 1.0f, 1.0f, 0.0f}},
        {"contrast", {VDP_PROCAMP_VERSION, 0.0f, 1.3f, 1.0f, 0.0f}},
        {"saturation", {VDP_PROCAMP_VERSION, 0.0f, 1.0f, 0.4f, 0.0f}},
        {"hue", {VDP_PROCAMP_VERSION, 0.0f, 1.0f, 1.0f, 0.6f}},
        {"all four", {VDP_PROCAMP_VERSION, -0.05f, 0.8f, 1.5f, -0.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VdpProcamp procamp = c.procamp;
        VdpCSCMatrix m;
        ASSERT_EQ(qv_vdp_generate_csc_matrix(&procamp, VDP_COLOR_STANDARD_ITUR_BT_601, &m), VDP_STATUS_OK);
        const void* values[] = {&m};
        ASSERT_EQ(qv_vdp_video_mixer_set_attribute_values(mixer, 1, &csc, values), VDP_STATUS_OK);
        ASSERT_EQ(render(), 1u);
        std::vector<uint8_t> out(kSize * kSize * 4, 0);
        void* outPlanes[] = {out.data()};
        const uint32_t outPitch[] = {kSize * 4};
        ASSERT_EQ(qv_vdp_output_surface_get_bits_native(destination, nullptr, outPlanes, outPitch), VDP_STATUS_OK);
        int worst = 0;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                // Away from the quadrants' edges, where the chroma is
                // filtered up.
                if ((x + 3) % (kSize / 2) < 6 || (y + 3) % (kSize / 2) < 6) continue;
                const uint8_t* pair = pairs[quadrant(x, y)];
                const float in[4] = {luma[y * kSize + x] / 255.0f, pair[0] / 255.0f, pair[1] / 255.0f, 1.0f};
                for (int row = 0; row < 3; ++row) {
                    float v = 0;
                    for (int k = 0; k < 4; ++k) v += m[row][k] * in[k];
                    const int want = int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
                    const int got = out[(y * kSize + x) * 4 + 2 - row];  // B, G, R, A
                    worst = std::max(worst, std::abs(got - want));
                }
            }
        EXPECT_LE(worst, 3);
    }
    // A matrix of no procamp form is refused, the one set before kept.
    VdpCSCMatrix odd = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    const void* oddValues[] = {&odd};
    EXPECT_EQ(qv_vdp_video_mixer_set_attribute_values(mixer, 1, &csc, oddValues), VDP_STATUS_INVALID_VALUE);
    EXPECT_EQ(render(), 1u);
    // A render with a layer list missing is refused and draws nothing.
    const uint32_t beforeLayers = simGpuSubmissionCount();
    EXPECT_EQ(qv_vdp_video_mixer_render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME, 0,
                                        nullptr, video, 0, nullptr, nullptr, destination, nullptr, nullptr, 1, nullptr),
              VDP_STATUS_INVALID_POINTER);
    EXPECT_EQ(vppJobs(beforeLayers).size(), 0u);
    // A BT.709 matrix for this SD surface: nothing is drawn, and the render
    // says so.
    VdpCSCMatrix hd;
    ASSERT_EQ(qv_vdp_generate_csc_matrix(nullptr, VDP_COLOR_STANDARD_ITUR_BT_709, &hd), VDP_STATUS_OK);
    const void* hdValues[] = {&hd};
    ASSERT_EQ(qv_vdp_video_mixer_set_attribute_values(mixer, 1, &csc, hdValues), VDP_STATUS_OK);
    EXPECT_EQ(render(VDP_STATUS_ERROR), 0u);
}

// A layer is blended over the mixed picture by its own alpha (VDPAU's
// composition of layers, source over).
TEST_F(VdpauOutputRenderTest, LayersAreBlendedOverTheMixedPicture) {
    open(true);
    constexpr uint32_t kSize = 64;
    VdpVideoSurface video = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_video_surface_create(device_, VDP_CHROMA_TYPE_420, kSize, kSize, &video), VDP_STATUS_OK);
    std::vector<uint8_t> luma(kSize * kSize), chroma(kSize * kSize / 2);
    for (uint32_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t(30 + i % 97);
    for (uint32_t i = 0; i < chroma.size(); ++i) chroma[i] = uint8_t(100 + i % 41);
    const void* planes[] = {luma.data(), chroma.data()};
    const uint32_t pitches[] = {kSize, kSize};
    ASSERT_EQ(qv_vdpau_video_surface_put_bits_ycbcr(video, VDP_YCBCR_FORMAT_NV12, planes, pitches), VDP_STATUS_OK);
    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, kSize, kSize);
    VdpVideoMixer mixer = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_video_mixer_create(device_, 0, nullptr, 0, nullptr, nullptr, &mixer), VDP_STATUS_OK);
    // A layer is composited over the mixed picture by its own alpha,
    // source over: each colour (a L + (255 - a) V + 127) / 255 of the layer
    // L and the picture V, the picture's alpha kept; outside the layer's
    // rectangle the picture is as it was.
    ASSERT_EQ(qv_vdp_video_mixer_render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME, 0,
                                        nullptr, video, 0, nullptr, nullptr, destination, nullptr, nullptr, 0, nullptr),
              VDP_STATUS_OK);
    std::vector<uint8_t> mixed(kSize * kSize * 4, 0), layered(kSize * kSize * 4, 0);
    void* mixedPlanes[] = {mixed.data()};
    void* layeredPlanes[] = {layered.data()};
    const uint32_t outPitch[] = {kSize * 4};
    ASSERT_EQ(qv_vdp_output_surface_get_bits_native(destination, nullptr, mixedPlanes, outPitch), VDP_STATUS_OK);
    const uint32_t overlay = output(VDP_RGBA_FORMAT_B8G8R8A8, kSize, kSize);
    std::vector<uint8_t> pattern(kSize * kSize * 4);
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
        pattern[4 * i] = uint8_t(i * 7), pattern[4 * i + 1] = uint8_t(255 - i), pattern[4 * i + 2] = uint8_t(i * 3);
        pattern[4 * i + 3] = uint8_t(i * 5 + 11);
    }
    const void* patternPlanes[] = {pattern.data()};
    ASSERT_EQ(qv_vdp_output_surface_put_bits_native(overlay, patternPlanes, outPitch, nullptr), VDP_STATUS_OK);
    const VdpRect from{0, 0, 32, 32}, into{16, 8, 48, 40};
    VdpLayer layer{VDP_LAYER_VERSION, overlay, &from, &into};
    const uint32_t beforeLayers = simGpuSubmissionCount();
    ASSERT_EQ(qv_vdp_video_mixer_render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME, 0,
                                        nullptr, video, 0, nullptr, nullptr, destination, nullptr, nullptr, 1, &layer),
              VDP_STATUS_OK);
    EXPECT_EQ(vppJobs(beforeLayers).size(), 2u);
    ASSERT_EQ(qv_vdp_output_surface_get_bits_native(destination, nullptr, layeredPlanes, outPitch), VDP_STATUS_OK);
    int wrong = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                const size_t at = (y * kSize + x) * 4 + c;
                int want = mixed[at];
                if (c < 3 && x >= 16 && x < 48 && y >= 8 && y < 40) {
                    const size_t l = ((y - 8) * kSize + (x - 16)) * 4;
                    const int a = pattern[l + 3];
                    want = (a * pattern[l + c] + (255 - a) * mixed[at] + 127) / 255;
                }
                wrong += layered[at] != want;
            }
    EXPECT_EQ(wrong, 0);
    // A layer the blender cannot weigh at its own size (scaled) or of
    // another format is refused and nothing is drawn.
    const VdpRect larger{0, 0, 64, 64};
    const uint32_t rgba = output(VDP_RGBA_FORMAT_R8G8B8A8, kSize, kSize);
    const VdpLayer refusedLayers[] = {{VDP_LAYER_VERSION, overlay, &from, &larger},
                                      {VDP_LAYER_VERSION, rgba, &from, &into}};
    const uint32_t beforeRefused = simGpuSubmissionCount();
    for (const VdpLayer& refused : refusedLayers)
        EXPECT_EQ(
            qv_vdp_video_mixer_render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME, 0,
                                      nullptr, video, 0, nullptr, nullptr, destination, nullptr, nullptr, 1, &refused),
            VDP_STATUS_INVALID_VALUE);
    EXPECT_EQ(vppJobs(beforeRefused).size(), 0u);
}

// A render scaled beyond one pass goes through an intermediate surface made
// for it, which it releases: the device's teardown finds no allocation left
// (the fixture's report).
TEST_F(VdpauOutputRenderTest, AScaleBeyondOnePassLeavesNoIntermediateBehind) {
    open(false);
    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, 128, 128);
    const uint32_t source = output(VDP_RGBA_FORMAT_B8G8R8A8, 64, 64);
    const VdpRect from{0, 0, 4, 4}, into{0, 0, 100, 100};  // 25 times: two passes
    for (int i = 0; i < 2; ++i) {
        const uint32_t before = simGpuSubmissionCount();
        qv_vdp_output_surface_render_output_surface(destination, &into, source, &from, nullptr, nullptr, 0);
        EXPECT_GE(vppJobs(before).size(), 1u);
    }
}

// What the video processor refuses leaves the render undrawn, and the
// mixer says so (VDP_STATUS_ERROR) rather than answer VDP_STATUS_OK with the
// picture or a layer missing: the engine blends no ten-bit pixels (its
// blender weighs bytes) and converts no video picture into them.
TEST_F(VdpauOutputRenderTest, WhatTheEngineRefusesIsAFailedRender) {
    auto lastMessage = [] {
        const uint32_t count = simGpuExecutionMessageCount();
        char text[512] = {};
        if (count) simGpuExecutionMessageAt(count - 1, text, sizeof text);
        return std::string(text);
    };
    open(true);
    constexpr uint32_t kSize = 64;
    VdpVideoSurface video = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_video_surface_create(device_, VDP_CHROMA_TYPE_420, kSize, kSize, &video), VDP_STATUS_OK);
    VdpVideoMixer mixer = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_video_mixer_create(device_, 0, nullptr, 0, nullptr, nullptr, &mixer), VDP_STATUS_OK);
    const VdpRect from{0, 0, 32, 32}, into{16, 8, 48, 40};
    struct Case {
        const char* what;
        VdpRGBAFormat format;
        bool layer;
        VdpStatus want;
        const char* stopped;  // what the engine's last message names, if anything
    };
    const Case cases[] = {
        {"a picture into eight-bit BGRA", VDP_RGBA_FORMAT_B8G8R8A8, false, VDP_STATUS_OK, nullptr},
        {"and an eight-bit layer over it", VDP_RGBA_FORMAT_B8G8R8A8, true, VDP_STATUS_OK, nullptr},
        {"a picture into ten-bit BGRA", VDP_RGBA_FORMAT_B10G10R10A2, false, VDP_STATUS_ERROR, "a conversion"},
        {"and a ten-bit layer over it", VDP_RGBA_FORMAT_B10G10R10A2, true, VDP_STATUS_ERROR, "ten-bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t destination = output(c.format, kSize, kSize);
        const uint32_t overlay = output(c.format, kSize, kSize);
        const VdpLayer layer{VDP_LAYER_VERSION, overlay, &from, &into};
        const uint32_t messages = simGpuExecutionMessageCount();
        const std::string lastBefore = lastMessage();
        EXPECT_EQ(qv_vdp_video_mixer_render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME,
                                            0, nullptr, video, 0, nullptr, nullptr, destination, nullptr, nullptr,
                                            c.layer ? 1 : 0, &layer),
                  c.want);
        const std::string last = lastMessage();
        if (c.stopped)
            EXPECT_NE(last.find(c.stopped), std::string::npos) << last;
        else
            EXPECT_TRUE(simGpuExecutionMessageCount() == messages && last == lastBefore) << last;
    }
    // An output surface blended onto another at another size, and at its
    // own: both are drawn, without a message.
    const uint32_t destination = output(VDP_RGBA_FORMAT_B8G8R8A8, kSize, kSize);
    const uint32_t source = output(VDP_RGBA_FORMAT_B8G8R8A8, kSize, kSize);
    VdpOutputSurfaceRenderBlendState blend{};
    blend.struct_version = VDP_OUTPUT_SURFACE_RENDER_BLEND_STATE_VERSION;
    blend.blend_factor_source_color = VDP_OUTPUT_SURFACE_RENDER_BLEND_FACTOR_DST_ALPHA;
    blend.blend_factor_destination_color = VDP_OUTPUT_SURFACE_RENDER_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    const VdpRect larger{0, 0, 64, 64};
    const uint32_t messages = simGpuExecutionMessageCount();
    EXPECT_EQ(qv_vdp_output_surface_render_output_surface(destination, &larger, source, &from, nullptr, &blend, 0),
              VDP_STATUS_OK);
    EXPECT_EQ(simGpuExecutionMessageCount(), messages) << lastMessage();
    EXPECT_EQ(qv_vdp_output_surface_render_output_surface(destination, &into, source, &from, nullptr, &blend, 0),
              VDP_STATUS_OK);
}

}  // namespace
