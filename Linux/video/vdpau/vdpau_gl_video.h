// Drawing CPU data and colour fills into output and bitmap surfaces, which
// the video-process device cannot do: indexed put-bits, native put-bits,
// colouring A8 bitmaps. The device owns one drawing object, chosen at its
// set-up by QV_VDPAU_GL_DRI: GLVideoDri hands each draw to the video layer's
// bit-data upload.
#pragma once

#include <vdpau/vdpau.h>

#include <cstdint>

#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/vdpau/vdpau_objects.h"

// The surface a draw goes into, as SetDrawState takes it from a
// vdpau_surface; the previous one is kept as the old state.
struct gl_draw_state {
    qvdrv_surface* surface;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t video_layout;
};

// Data types of RenderBitmapDrawData.
enum : uint32_t {
    GL_VIDEO_DATA_RGBA = 1,  // 0 and 1: four bytes a pixel
    GL_VIDEO_DATA_A8 = 4,
};

class GLVideo {
public:
    virtual ~GLVideo() = default;
    virtual bool Init(VdpDevice device, VdpGetProcAddress* get_proc_address) = 0;
    virtual bool RenderPalettePicture(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                      const void* index_data, const void* colour_table, const gl_draw_state& state) = 0;
    virtual bool RenderBitmapFillColor(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                       const VdpColor& colour, const gl_draw_state& state) = 0;
    virtual bool RenderBitmapDrawData(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                      uint32_t pitch, const void* data, const gl_draw_state& state,
                                      const float colour[4], uint32_t data_type) = 0;
    void SetDrawState(vdpau_surface* surface) {
        old_state = state;
        state = {&surface->desc, surface->desc.width, surface->desc.height, surface->desc.format,
                 surface->desc.video_layout};
    }

    gl_draw_state state = {};
    gl_draw_state old_state = {};
};

// Draws through the video layer's bit-data upload (the chip device's
// put-bits operation). The last request made is kept.
class GLVideoDri final : public GLVideo {
public:
    GLVideoDri(qvdrv_device* qvdrv, void* vpp_device) : qvdrv_(qvdrv), vpp_device_(vpp_device) {}
    bool Init(VdpDevice, VdpGetProcAddress*) override { return true; }
    bool RenderPalettePicture(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                              const void* index_data, const void* colour_table, const gl_draw_state& state) override;
    bool RenderBitmapFillColor(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                               const VdpColor& colour, const gl_draw_state& state) override;
    bool RenderBitmapDrawData(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t pitch,
                              const void* data, const gl_draw_state& state, const float colour[4],
                              uint32_t data_type) override;

    qvdrv_bits_data last_request = {};

private:
    bool put(const char* operation, qvdrv_bits_data* request);
    qvdrv_bits_data begin(uint32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                          const gl_draw_state& state) const;

    qvdrv_device* qvdrv_;
    void* vpp_device_;
};
