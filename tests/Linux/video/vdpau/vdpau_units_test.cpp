// The VDPAU driver's units on their own: the handle table, the decoder base
// operations on the chip's H.264 decode device with hand-filled records,
// and CPU copies into and out of a surface the chip locks in place. The
// device here is opened on the render node (no display).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

#include "Linux/video/common/qv_window.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_mixer.h"
#include "Linux/video/vdpau/vdpau_surface.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Linux/video/vdpau/vdpau_unit_fixture.h"
#include "platform/kinterface/sim_gpu.h"

// Xlib last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>

#include "Linux/video/vdpau/vdpau_functions.h"

namespace {

// ---- The handle table.

class HeapSwap {
public:
    HeapSwap() : saved_(g_vdpau_heap) { g_vdpau_heap = vdpau_heap_create(); }
    ~HeapSwap() {
        vdpau_heap_destroy(g_vdpau_heap);
        g_vdpau_heap = saved_;
    }

private:
    vdpau_heap* saved_;
};

TEST(VdpauHeap, AllocationLookupAndIteration) {
    HeapSwap swap;
    std::vector<vdpau_object> objects(40);
    std::vector<uint32_t> handles(40);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(alloc_object_id(&objects[i], &handles[i]), 0);
    EXPECT_EQ(handles[0], 0x1000000u);
    EXPECT_EQ(handles[15], 0x100000Fu);
    EXPECT_EQ(g_vdpau_heap->capacity, 16);

    // Freeing a slot does not lower the allocation count: the 17th
    // allocation grows the table and takes index 16, not the freed 2.
    free_object_id(0x1000002);
    ASSERT_EQ(alloc_object_id(&objects[16], &handles[16]), 0);
    EXPECT_EQ(handles[16], 0x1000010u);
    EXPECT_EQ(g_vdpau_heap->capacity, 32);
    // Below the count the lowest free slot is reused.
    ASSERT_EQ(alloc_object_id(&objects[17], &handles[17]), 0);
    EXPECT_EQ(handles[17], 0x1000002u);

    struct Lookup {
        uint32_t handle;
        vdpau_object* want;  // null: not found
    };
    const Lookup lookups[] = {
        {0x1000003, &objects[3]},  {0x00000003, nullptr},  // bit 24 clear: a number never handed out
        {0x00000000, nullptr},                             // nor the first slot
        {0x1000010, &objects[16]}, {0x1000011, nullptr},   // an empty slot
        {0x1000020, nullptr},                              // at the capacity
        {0x10FFFFF, nullptr},                              // far beyond it
        {0xFFFFFFFF, nullptr},
    };
    for (const Lookup& l : lookups) {
        vdpau_object* found = reinterpret_cast<vdpau_object*>(1);
        const int32_t status = lookup_object(l.handle, &found);
        EXPECT_EQ(status == 0, l.want != nullptr) << std::hex << l.handle;
        if (l.want) {
            EXPECT_EQ(found, l.want) << std::hex << l.handle;
        }
    }

    // Iteration visits the live slots in order and ends with a null object
    // and a zero cursor.
    free_object_id(handles[5]);
    std::vector<uint32_t> seen;
    vdpau_object* object = nullptr;
    uint32_t cursor = 0;
    for (int32_t step = next_object(&object, &cursor, 1); step == 0; step = next_object(&object, &cursor, 0))
        seen.push_back(cursor);
    EXPECT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen.front(), 0x1000000u);
    EXPECT_EQ(seen.back(), 0x1000010u);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(cursor, 0u);
}

TEST_F(VdpauUnitTest, DecoderBuffersAndRenderTargets) {
    qv_vdpau_decoder_h264 decoder;
    ASSERT_EQ(decoder.initialize_decoder(device_->qvdrv, 1920, 1080, 16, VDP_DECODER_PROFILE_H264_HIGH,
                                         qv_vdp_get_surface_handle),
              0);
    // The buffer list: the bitstream first, then slice control, picture
    // parameters and matrices, each a CPU buffer of the codec's size.
    const struct { uint32_t type, cpu, size; } want[] = {{156, 0, 0}, {155, 1, 0}, {150, 1, 1040}, {154, 1, 224}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(decoder.buffers[i].type, want[i].type) << i;
        EXPECT_EQ(decoder.buffers[i].cpu, want[i].cpu) << i;
        EXPECT_EQ(decoder.buffers[i].size, want[i].size) << i;
    }
    EXPECT_EQ(decoder.buffer_count, 4);
    EXPECT_EQ(decoder.max_render_targets, 20);

    // 21 distinct render targets at 1080p: the list grows past the 20 the
    // codec device was asked for, so it is made for 21 + 5.
    std::vector<uint32_t> targets;
    std::vector<vdpau_surface*> surfaces;
    for (uint32_t i = 0; i < 21; ++i) {
        vdpau_surface* s = nullptr;
        targets.push_back(videoSurface(1920, 1080, &s));
        surfaces.push_back(s);
        EXPECT_EQ(decoder.get_surface_index(targets.back()), i);
    }
    EXPECT_EQ(decoder.get_surface_index(targets[3]), 3u);  // known: same position
    EXPECT_EQ(decoder.surface_count, 21);

    decode_resource_request request{};
    request.target_handle = targets[20];
    request.top_field_first = 1;
    request.slots[0] = {surfaces[20], VDPAU_SURFACE_KIND_TARGET, 20, 9};
    request.slots[1] = {surfaces[4], VDPAU_SURFACE_KIND_REFERENCE, 3, 9};
    request.slots[2] = {nullptr, 0, 0, 9};
    ASSERT_EQ(decoder.check_decode_resource(&request), 0);
    EXPECT_EQ(decoder.max_render_targets, 26);
    auto* codec = static_cast<CIL2DecodeDevice*>(decoder.codec_device);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->GetMaxRefFrames(), 26u);
    // Registration words: (index & 0x7FF) << 16 | kind << 27; kind 4 names
    // the render target with its index, kind 1 a reference slot.
    EXPECT_EQ(codec->renderTarget, &surfaces[20]->desc.resource->rm);
    EXPECT_EQ(codec->referenceSurfaces[3], &surfaces[4]->desc.resource->rm);
    EXPECT_EQ(request.slots[0].registered, 1u);
    EXPECT_EQ(request.slots[1].registered, 1u);
    EXPECT_EQ(request.slots[2].registered, 0u);
    EXPECT_EQ(surfaces[20]->top_field_first, 1);
    EXPECT_EQ(decoder.last_target, targets[20]);
    EXPECT_EQ(decoder.set_render_target(nullptr, 0, VDPAU_SURFACE_KIND_TARGET), -1);

    // The bitstream allocation grows and keeps what was written.
    void* cpu = nullptr;
    VPM_RESOURCE_V7Q* bits = nullptr;
    ASSERT_EQ(decoder.lock_bitstream_buffer(&cpu, &bits, 64), 0);
    ASSERT_NE(cpu, nullptr);
    memcpy(cpu, "\0\0\1\x65", 4);
    ASSERT_EQ(decoder.lock_bitstream_buffer(&cpu, &bits, 1 << 20), 0);
    EXPECT_EQ(memcmp(cpu, "\0\0\1\x65", 4), 0);
    EXPECT_EQ(decoder.unlock_bitstream_buffer(), 0);

    // A picture for a target other than the one registered last is refused
    // after the device ran it.
    EXPECT_EQ(decoder.decode_execute(targets[0]), -1);
    decoder.destroy();
}

TEST_F(VdpauUnitTest, YuvUploadAndReadBackStayInsideTheSurface) {
    constexpr uint32_t W = 64, H = 32;
    vdpau_surface* nv12 = lockableSurface(QVDRV_FORMAT_NV12, W, H);
    // YV12 planes with guard bytes beyond each row.
    constexpr uint32_t kPitch = W + 16, kChromaPitch = W / 2 + 8;
    std::vector<uint8_t> y(kPitch * H), v(kChromaPitch * H / 2), u(kChromaPitch * H / 2);
    for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7);
    for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(100 + i), v[i] = uint8_t(200 - i);
    void* planes[] = {y.data(), v.data(), u.data()};
    const uint32_t pitches[] = {kPitch, kChromaPitch, kChromaPitch};
    bits_request put{};
    put.surface = nv12;
    put.data = planes;
    put.pitches = pitches;
    put.mode = VDPAU_BITS_VIDEO_YCBCR;
    put.ycbcr_format = VDP_YCBCR_FORMAT_YV12;
    ASSERT_EQ(put_bits_data(device_, &put), 0);

    std::vector<uint8_t> y2(kPitch * H, 0xEE), v2(kChromaPitch * H / 2, 0xEE), u2(kChromaPitch * H / 2, 0xEE);
    void* out[] = {y2.data(), v2.data(), u2.data()};
    bits_request get{};
    get.surface = nv12;
    get.data = out;
    get.pitches = pitches;
    get.mode = VDPAU_BITS_READ_VIDEO_YCBCR;
    get.ycbcr_format = VDP_YCBCR_FORMAT_YV12;
    ASSERT_EQ(get_bits_data(device_, &get), 0);
    for (uint32_t r = 0; r < H; ++r) {
        EXPECT_EQ(memcmp(&y2[r * kPitch], &y[r * kPitch], W), 0) << r;
        EXPECT_EQ(y2[r * kPitch + W], 0xEE) << "wrote past the row " << r;
    }
    for (uint32_t r = 0; r < H / 2; ++r) {
        EXPECT_EQ(memcmp(&u2[r * kChromaPitch], &u[r * kChromaPitch], W / 2), 0) << r;
        EXPECT_EQ(memcmp(&v2[r * kChromaPitch], &v[r * kChromaPitch], W / 2), 0) << r;
        EXPECT_EQ(u2[r * kChromaPitch + W / 2], 0xEE) << r;
    }

    // A rectangle reaching beyond the surface writes its clipped part only,
    // from its own top row.
    std::vector<uint8_t> ones(kPitch * H, 0x11), half(kChromaPitch * H / 2, 0x22);
    void* onesPlanes[] = {ones.data(), half.data(), half.data()};
    const VdpRect corner{W - 4, H - 2, W + 100, H + 100};
    put.data = onesPlanes;
    put.rect = &corner;
    ASSERT_EQ(put_bits_data(device_, &put), 0);
    ASSERT_EQ(get_bits_data(device_, &get), 0);
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t c = 0; c < W; ++c) {
            const bool inside = r >= H - 2 && c >= W - 4;
            ASSERT_EQ(y2[r * kPitch + c], inside ? 0x11 : y[r * kPitch + c]) << r << "," << c;
        }

    // Refused without a write: bad rectangles and data.
    const VdpRect bad[] = {{10, 0, 5, 4}, {0, 10, 4, 5}, {W + 1, 0, W + 2, 1}, {0, H + 1, 1, H + 2}};
    for (const VdpRect& r : bad) {
        put.rect = &r;
        EXPECT_EQ(put_bits_data(device_, &put), -1) << r.x0 << "," << r.y0;
    }
    const VdpRect empty{0, 0, 0, 0};
    put.rect = &empty;
    EXPECT_EQ(put_bits_data(device_, &put), 0);  // nothing to do
    const uint32_t zeroPitch[] = {0, kChromaPitch, kChromaPitch};
    put.rect = nullptr;
    put.pitches = zeroPitch;
    EXPECT_EQ(put_bits_data(device_, &put), -1);
    get.pitches = zeroPitch;
    EXPECT_EQ(get_bits_data(device_, &get), -1);
    get.pitches = pitches;
    get.ycbcr_format = VDP_YCBCR_FORMAT_V8U8Y8A8;
    EXPECT_EQ(get_bits_data(device_, &get), -1);

    // NV12 into and out of a 4:2:0 surface, as the capability query offers:
    // the interleaved chroma round-trips, and reads back through YV12 split.
    std::vector<uint8_t> uv(kPitch * H / 2);
    for (size_t i = 0; i < uv.size(); ++i) uv[i] = uint8_t(3 * i + 1);
    void* nv12Planes[] = {y.data(), uv.data()};
    const uint32_t nv12Pitches[] = {kPitch, kPitch};
    put.data = nv12Planes;
    put.pitches = nv12Pitches;
    put.ycbcr_format = VDP_YCBCR_FORMAT_NV12;
    ASSERT_EQ(put_bits_data(device_, &put), 0);
    get.ycbcr_format = VDP_YCBCR_FORMAT_YV12;
    ASSERT_EQ(get_bits_data(device_, &get), 0);
    for (uint32_t r = 0; r < H / 2; ++r)
        for (uint32_t k = 0; k < W / 2; ++k) {
            ASSERT_EQ(u2[r * kChromaPitch + k], uv[r * kPitch + 2 * k]) << r << "," << k;
            ASSERT_EQ(v2[r * kChromaPitch + k], uv[r * kPitch + 2 * k + 1]) << r << "," << k;
        }
    // Formats the surface has no layout for are refused, not ignored.
    put.ycbcr_format = VDP_YCBCR_FORMAT_YUYV;
    EXPECT_EQ(put_bits_data(device_, &put), -1);

    // P010 (16-bit samples) into and out of a 10-bit 4:2:0 surface.
    vdpau_surface* p010 = lockableSurface(QVDRV_FORMAT_P010, W, H);
    constexpr uint32_t kWidePitch = 2 * W + 16;
    std::vector<uint8_t> wideY(kWidePitch * H), wideUV(kWidePitch * H / 2);
    for (size_t i = 0; i < wideY.size(); ++i) wideY[i] = uint8_t(i * 5 + 3);
    for (size_t i = 0; i < wideUV.size(); ++i) wideUV[i] = uint8_t(i * 11 + 7);
    void* widePlanes[] = {wideY.data(), wideUV.data()};
    const uint32_t widePitches[] = {kWidePitch, kWidePitch};
    bits_request p10{};
    p10.surface = p010;
    p10.data = widePlanes;
    p10.pitches = widePitches;
    p10.mode = VDPAU_BITS_VIDEO_YCBCR;
    p10.ycbcr_format = VDP_YCBCR_FORMAT_P010;
    ASSERT_EQ(put_bits_data(device_, &p10), 0);
    std::vector<uint8_t> backY(kWidePitch * H, 0xEE), backUV(kWidePitch * H / 2, 0xEE);
    void* backWide[] = {backY.data(), backUV.data()};
    p10.data = backWide;
    p10.mode = VDPAU_BITS_READ_VIDEO_YCBCR;
    ASSERT_EQ(get_bits_data(device_, &p10), 0);
    for (uint32_t r = 0; r < H; ++r) {
        EXPECT_EQ(memcmp(&backY[r * kWidePitch], &wideY[r * kWidePitch], 2 * W), 0) << r;
        EXPECT_EQ(backY[r * kWidePitch + 2 * W], 0xEE) << "wrote past the row " << r;
    }
    for (uint32_t r = 0; r < H / 2; ++r)
        EXPECT_EQ(memcmp(&backUV[r * kWidePitch], &wideUV[r * kWidePitch], 2 * W), 0) << r;
    p10.ycbcr_format = VDP_YCBCR_FORMAT_NV12;
    EXPECT_EQ(get_bits_data(device_, &p10), -1) << "8-bit data from a 10-bit surface";
    put.pitches = pitches;

    // YUYV into and out of a 4:2:2 surface.
    vdpau_surface* yuy2 = lockableSurface(QVDRV_FORMAT_YUY2, W, H);
    std::vector<uint8_t> packed(2 * W * H), back(2 * W * H + 8, 0xEE);
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t(i * 13);
    void* packedPlanes[] = {packed.data()};
    const uint32_t packedPitch[] = {2 * W};
    bits_request p2{};
    p2.surface = yuy2;
    p2.data = packedPlanes;
    p2.pitches = packedPitch;
    p2.mode = VDPAU_BITS_VIDEO_YCBCR;
    p2.ycbcr_format = VDP_YCBCR_FORMAT_YUYV;
    ASSERT_EQ(put_bits_data(device_, &p2), 0);
    void* backPlanes[] = {back.data()};
    p2.data = backPlanes;
    p2.mode = VDPAU_BITS_READ_VIDEO_YCBCR;
    ASSERT_EQ(get_bits_data(device_, &p2), 0);
    EXPECT_EQ(memcmp(back.data(), packed.data(), packed.size()), 0);
    EXPECT_EQ(back[packed.size()], 0xEE);
}

TEST_F(VdpauUnitTest, UnloadReleasesEveryObjectOnce) {
    // A mixer, surfaces and the current decoder left on the device: the
    // unload (TearDown) destroys each once through the device, frees every
    // record, and the leak check finds nothing left.
    uint32_t handle = VDP_INVALID_HANDLE;
    ASSERT_EQ(vdpau_register_object(VDPAU_OBJECT_MIXER, object_, nullptr, 0, &handle, "test", __LINE__), VDP_STATUS_OK);
    videoSurface(64, 64);
    auto* decoder = new qv_vdpau_decoder_h264();
    ASSERT_EQ(decoder->initialize_decoder(device_->qvdrv, 64, 64, 2, VDP_DECODER_PROFILE_H264_MAIN,
                                          qv_vdp_get_surface_handle),
              0);
    device_->decoder = decoder;
    ASSERT_EQ(vdpau_register_object(VDPAU_OBJECT_DECODER, object_, decoder, 0, &handle, "test", __LINE__),
              VDP_STATUS_OK);
    videoSurface(32, 32);
}

TEST_F(VdpauUnitTest, MixerOperationsCheckIdsFirst) {
    const uint32_t ids[] = {0, 19, 20};
    const VdpBool on[] = {VDP_TRUE, VDP_TRUE, VDP_TRUE};
    mixer_request set{VDPAU_MIXER_SET_FEATURE_ENABLES, 0, 3, ids, on, 0, 0};
    EXPECT_EQ(operate_mixer(device_, &set), VDP_STATUS_INVALID_VIDEO_MIXER_FEATURE);
    EXPECT_EQ(device_->mixer_features[0].enabled, 0u);  // nothing was set
    set.count = 2;
    EXPECT_EQ(operate_mixer(device_, &set), VDP_STATUS_OK);
    EXPECT_EQ(device_->mixer_features[19].enabled, 1u);
    mixer_request range{VDPAU_MIXER_PARAMETER_RANGE, 4, 0, nullptr, nullptr, 0, 0};
    EXPECT_EQ(operate_mixer(device_, &range), VDP_STATUS_INVALID_VIDEO_MIXER_PARAMETER);
    range.id = 1;
    EXPECT_EQ(operate_mixer(device_, &range), VDP_STATUS_OK);
    EXPECT_EQ(range.second, 2304u);
    mixer_request attr{VDPAU_MIXER_ATTRIBUTE_RANGE, 7, 0, nullptr, nullptr, 0, 0};
    EXPECT_EQ(operate_mixer(device_, &attr), VDP_STATUS_INVALID_VIDEO_MIXER_ATTRIBUTE);
    mixer_request noList{VDPAU_MIXER_GET_PARAMETERS, 0, 1, nullptr, nullptr, 0, 0};
    EXPECT_EQ(operate_mixer(device_, &noList), VDP_STATUS_INVALID_POINTER);
}

TEST_F(VdpauUnitTest, SurfaceExportMapAndUnmap) {
    // The interop record by the surface's layout.
    vdpau_surface* nv12 = lockableSurface(QVDRV_FORMAT_NV12, 64, 32);
    vdpau_surface* yuy2 = lockableSurface(QVDRV_FORMAT_YUY2, 64, 32);
    vdpau_surface* rgb = lockableSurface(QVDRV_FORMAT_A8R8G8B8, 64, 32);
    rgb->mode = VDPAU_SURFACE_BITMAP;
    rgb->rgba_format = VDP_RGBA_FORMAT_A8;  // reported as B8G8R8A8
    struct Case {
        vdpau_surface* surface;
        uint32_t field_layout;
        uint32_t heights[4];
        uint32_t offsets_in_rows[4];  // times the pitch, in halves
        uint32_t field;
        uint32_t format;
    };
    const Case cases[] = {
        // luma, then the chroma plane
        {nv12, 0, {32, 32, 16, 16}, {0, 0, 64, 64}, 0, VDP_CHROMA_TYPE_420},
        // two fields, each with its chroma
        {nv12, 1, {16, 16, 8, 8}, {0, 32, 64, 80}, 1, VDP_CHROMA_TYPE_420},
        {yuy2, 0, {32, 0, 0, 0}, {0, 0, 0, 0}, 0, VDP_CHROMA_TYPE_422},
        {rgb, 0, {32, 0, 0, 0}, {0, 0, 0, 0}, 0, VDP_RGBA_FORMAT_B8G8R8A8},
    };
    for (const Case& c : cases) {
        c.surface->field_layout = c.field_layout;
        // Export through a surface handle found by its record.
        uint32_t handle = VDP_INVALID_HANDLE;
        vdpau_object* o = nullptr;
        uint32_t cursor = 0;
        for (int32_t step = next_object(&o, &cursor, 1); step == 0; step = next_object(&o, &cursor, 0))
            if (o->payload == c.surface) handle = o->handle;
        surface_ext_info info{};
        info.surface = handle;
        // Map before the export is refused.
        if (c.surface->export_fd < 0) {
            EXPECT_EQ(qv_vdp_surface_ext(handle_, VDPAU_SURFACE_MAP, &info), VDP_STATUS_ERROR);
        }
        ASSERT_EQ(qv_vdp_surface_ext(handle_, VDPAU_SURFACE_EXPORT_FD, &info), VDP_STATUS_OK);
        const uint32_t pitch = info.plane_pitch[0];
        EXPECT_GE(pitch, c.surface->desc.format == QVDRV_FORMAT_NV12 ? 64u : 128u);
        EXPECT_GE(info.fd, 0);
        EXPECT_EQ(info.alloc_width, 64u);
        EXPECT_EQ(info.alloc_height, 32u);
        EXPECT_EQ(info.field, c.field);
        EXPECT_EQ(info.vdpau_format, c.format);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(info.plane_height[i], c.heights[i]) << i;
            // Every plane lies inside the exported memory: the chroma planes
            // (two-byte samples) are half as wide as the luma.
            const uint32_t width = c.format == VDP_CHROMA_TYPE_420 && i >= 2 ? 32u : c.heights[i] ? 64u : 0u;
            if (c.heights[i]) {
                EXPECT_EQ(info.plane_width[i], width) << i;
            }
            if (c.surface->desc.format == QVDRV_FORMAT_NV12) {
                EXPECT_LE(uint64_t(info.plane_offset[i]) + uint64_t(info.plane_height[i]) * pitch, uint64_t(pitch) * 48)
                    << i;
            }
            EXPECT_EQ(info.plane_offset[i], c.offsets_in_rows[i] * pitch / 2) << i;
        }
        surface_ext_info mapped{};
        mapped.surface = handle;
        // A video surface is exported through a linear copy that the map
        // brings up to date.
        EXPECT_EQ(qv_vdp_surface_ext(handle_, VDPAU_SURFACE_MAP, &mapped), VDP_STATUS_OK);
        EXPECT_EQ(mapped.fd, info.fd);
        EXPECT_EQ(mapped.plane_offset[2], info.plane_offset[2]);
        EXPECT_EQ(qv_vdp_surface_ext(handle_, VDPAU_SURFACE_UNMAP, &mapped), VDP_STATUS_OK);
        EXPECT_EQ(qv_vdp_surface_ext(handle_, 3, &mapped), VDP_STATUS_ERROR);
    }
    surface_ext_info none{};
    none.surface = handle_;  // a device is no surface
    EXPECT_EQ(qv_vdp_surface_ext(handle_, VDPAU_SURFACE_EXPORT_FD, &none), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(qv_vdp_surface_ext(handle_, VDPAU_SURFACE_EXPORT_FD, nullptr), VDP_STATUS_INVALID_POINTER);
}

// ---- The DRI2 road, through the X server stand-in.

TEST(VdpauDri2, ProbeConnectPresentAndDeinit) {
    ASSERT_EQ(__videoHelperInitialization(), 0);
    // Xvfb here now and then refuses a connection for a moment (EAGAIN).
    Display* display = nullptr;
    for (int attempt = 0; attempt < 250 && display == nullptr; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) usleep(20000);
    }
    ASSERT_NE(display, nullptr);
    auto* liveDrawables = shimFunction<uint32_t()>("vantaX11ShimLiveDrawables");
    ASSERT_NE(liveDrawables, nullptr) << "the X server stand-in is not preloaded";

    // A server without DRI2 gives the display no window back end.
    setenv("VANTA_X11SHIM_NO_DRI2", "1", 1);
    qvdrv_device_param param{};
    param.display = display;
    param.fd = -1;
    EXPECT_EQ(create_qvdrv_device(&param), -1);
    EXPECT_EQ(param.device, nullptr);
    unsetenv("VANTA_X11SHIM_NO_DRI2");
    EXPECT_EQ(simgpu::resetAndReport(), "");

    // Probe, connect ("/dev/dri/card0") and authenticate through DRI2.
    ASSERT_EQ(create_qvdrv_device(&param), 0);
    qvdrv_device* device = param.device;
    ASSERT_NE(dynamic_cast<qv_window_x11_dri2*>(device->window), nullptr);
    EXPECT_GE(device->fd, 0);
    EXPECT_NE(device->connection, nullptr);
    EXPECT_EQ(int32_t(device->display_number), get_display_number(display));
    EXPECT_EQ(get_display_number(display), atoi(strchr(DisplayString(display), ':') + 1) + 1);

    // A present makes the drawable, wraps its back buffer, copies the
    // picture into it and swaps.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    XSync(display, False);
    qvdrv_surface_param source{};
    source.surface.width = 64;
    source.surface.height = 64;
    source.surface.format = QVDRV_FORMAT_NV12;
    source.surface.video_layout = 1;
    source.surface.local = 1;
    ASSERT_EQ(create_qvdrv_surface(device, &source), 0);
    qvdrv_present_param present{};
    present.device = device;
    present.drawable = window;
    present.state.present_surface = source.surface;
    present.state.src_rect = {0, 64, 0, 64};
    present.state.dst_rect = {0, 320, 0, 240};
    auto* swaps = shimFunction<uint32_t(uint32_t)>("vantaX11ShimSwapCount");
    ASSERT_NE(swaps, nullptr);
    EXPECT_EQ(present_qvdrv_device(&present), 0);
    EXPECT_EQ(liveDrawables(), 1u);
    EXPECT_EQ(swaps(uint32_t(window)), 1u);
    auto* state = static_cast<dri2_state*>(device->window->state);
    EXPECT_EQ(state->bypass, 1u);  // a frame: the source itself is copied
    EXPECT_EQ(state->width, 320u);
    EXPECT_EQ(state->height, 240u);
    ASSERT_NE(state->buffers[0].surface.resource, nullptr);
    EXPECT_EQ(state->buffers[0].backend_words[0], device->present.backend_words[0]);  // the buffer's name
    EXPECT_EQ(device->present.backend_words[2], 4u);                                  // bytes per pixel

    EXPECT_EQ(state->pending, 1u);  // the swap's replies are collected later
    // The same drawable again reuses the wrapped buffer.
    VPM_RESOURCE_V7Q* wrapped = state->buffers[0].surface.resource;
    EXPECT_EQ(present_qvdrv_device(&present), 0);
    EXPECT_EQ(swaps(uint32_t(window)), 2u);
    EXPECT_EQ(state->buffers[0].surface.resource, wrapped);
    EXPECT_EQ(state->buffers[1].surface.resource, nullptr);

    // deinit releases the drawable and the buffers.
    destroy_qvdrv_surface(device, source.surface.resource);
    EXPECT_EQ(destroy_qvdrv_device(device), 0);
    EXPECT_EQ(liveDrawables(), 0u);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    __videoHelperDeInitialization();
    EXPECT_EQ(simgpu::resetAndReport(), "");
}

}  // namespace
