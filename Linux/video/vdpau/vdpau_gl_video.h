// Drawing CPU data and colour fills into output and bitmap surfaces, which
// the video-process device cannot do: indexed put-bits, native put-bits,
// colouring A8 bitmaps. The device owns one drawing object, chosen at its
// set-up by QV_VDPAU_GL_DRI: GLVideoApp draws with shaders in a private GLX
// context into the output surface bound as a GL texture (the GL driver's
// NV_vdpau_interop import); GLVideoDri hands each draw to the video layer's
// bit-data upload.
#pragma once

#include <X11/Xlib.h>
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

struct gl_video_functions;
struct __GLXcontextRec;

// Draws with OpenGL 3.3 core shaders in a private GLX 3.0 context on a
// 640 x 480 pbuffer, into the VDPAU output surface registered as a texture
// through GL_NV_vdpau_interop. The caller's current context is put back
// after every call.
class GLVideoApp final : public GLVideo {
public:
    // The programs, in the order Init builds them.
    enum Program : uint32_t { PALETTE, FILL_COLOUR, DRAW_DATA_A8, DRAW_DATA_RGBA, PROGRAMS };

    explicit GLVideoApp(Display* display) : display_(display) {}
    ~GLVideoApp() override;
    bool Init(VdpDevice device, VdpGetProcAddress* get_proc_address) override;
    bool RenderPalettePicture(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                              const void* index_data, const void* colour_table, const gl_draw_state& state) override;
    bool RenderBitmapFillColor(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                               const VdpColor& colour, const gl_draw_state& state) override;
    bool RenderBitmapDrawData(uint32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t pitch,
                              const void* data, const gl_draw_state& state, const float colour[4],
                              uint32_t data_type) override;

    // The program's name, or -1 when it is missing.
    int32_t program(Program which) const { return programs_[which]; }
    // Output surfaces registered with the GL driver so far.
    uint32_t registrations() const { return registrations_; }

private:
    // The caller's context, put back when a call ends.
    struct Current {
        __GLXcontextRec* context;
        unsigned long draw, read;
    };
    Current remember() const;
    void restore(const Current& current) const;
    bool makeCurrent() const;
    bool makePrograms();
    bool updateSurface(uint32_t surface);
    void unbindSurface();
    bool begin(Program which, uint32_t surface, const char* failure, Current* current);
    void draw(int32_t x, int32_t y, int32_t width, int32_t height);
    uint32_t colourTexture(const float bgra[4]);

    Display* display_;
    gl_video_functions* gl_ = nullptr;
    __GLXcontextRec* context_ = nullptr;
    unsigned long pbuffer_ = 0;
    uint32_t bound_ = 0xFFFFFFFF;  // the output surface bound, none
    uint32_t vertex_array_ = 0, vertex_buffer_ = 0, index_buffer_ = 0;
    int32_t programs_[PROGRAMS] = {-1, -1, -1, -1};
    uint32_t shaders_[PROGRAMS + 1] = {};  // the vertex shader, then each fragment shader
    uint32_t framebuffer_ = 0, texture_ = 0;
    intptr_t registration_ = 0;  // GLvdpauSurfaceNV of the bound surface
    uint32_t registrations_ = 0;
};
