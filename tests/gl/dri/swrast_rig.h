// A drawable whose buffers a software-rasterizer test owns, made the draw
// and read drawable of a context, the lock hooks replaced by ones that hand
// out its memory, and helpers that set the raster position and zoom.
#pragma once

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"
#include "gl/swrast/swrast_validate.h"

namespace swrasttest {

constexpr int kH = 4;

// A drawable whose buffers the test owns: RGBA 8-8-8-8 (red in the low
// byte) or RGB 5-6-5 colour, 24-bit depth in 32-bit words, 8-bit stencil,
// single- or double-buffered. The context renders into it while the rig
// lives.
struct Rig {
    GLContext* context;
    int w, h;
    DrawableRecord drawable{};
    DrawableBufferSet set{};
    SwrastFramebufferPrivate priv{};
    SwrastRenderbuffer front{}, back{}, depth{}, stencil{};
    std::vector<uint32_t> frontWords, backWords, depthWords;
    std::vector<uint8_t> stencilBytes;
    DrawableRecord* savedDraw;
    DrawableRecord* savedRead;
    void* savedBuffers;
    void* savedReadBuffers;

    Rig(GLContext* c, bool rgb565 = false, bool doubleBuffered = false, int width = 40, int height = kH)
        : context(c), w(width), h(height) {
        VisualConfig& v = drawable.visual;
        v.rgbaMode = 1;
        v.doubleBuffered = doubleBuffered;
        if (rgb565) {
            v.redBits = 5, v.greenBits = 6, v.blueBits = 5;
            v.redMask = 0xF800, v.greenMask = 0x07E0, v.blueMask = 0x001F;
            v.colorBits = 16;
        } else {
            v.redBits = v.greenBits = v.blueBits = v.alphaBits = 8;
            v.redMask = 0xFF, v.greenMask = 0xFF00, v.blueMask = 0xFF0000, v.alphaMask = 0xFF000000u;
            v.colorBits = 32;
        }
        v.hasDepthBuffer = v.hasStencilBuffer = 1;
        v.depthBits = 24;
        v.stencilBits = 8;
        drawable.width = w;
        drawable.height = h;
        const size_t bpp = rgb565 ? 2 : 4;
        frontWords.assign(w * h, 0);
        backWords.assign(w * h, 0);
        depthWords.assign(w * h, 0);
        stencilBytes.assign(w * h, 0);
        swrastInitColorRenderbuffer(&front, &v);
        swrastInitColorRenderbuffer(&back, &v);
        swrastInitDepthRenderbuffer(&depth, &v);
        swrastInitStencilRenderbuffer(&stencil, &v);
        place(&front, frontWords.data(), bpp, w * int32_t(bpp));
        place(&back, backWords.data(), bpp, w * int32_t(bpp));
        place(&depth, depthWords.data(), 4, w * 4);
        place(&stencil, stencilBytes.data(), 1, w);
        describe(&front, kBufFrontLeft, frontWords.data());
        describe(&back, kBufBackLeft, backWords.data());
        describe(&depth, kBufDepth, depthWords.data());
        describe(&stencil, kBufStencil, stencilBytes.data());
        priv.created = 1;
        priv.frontLeft = priv.windowFront = &front;
        priv.backLeft = doubleBuffered ? &back : nullptr;
        priv.depth = &depth;
        priv.stencil = &stencil;
        set.swrastPrivate = &priv;
        savedDraw = c->drawDrawable;
        savedBuffers = c->drawBuffers;
        savedRead = c->readDrawable;
        savedReadBuffers = c->readBuffers;
        c->drawDrawable = c->readDrawable = &drawable;
        c->drawBuffers = c->readBuffers = &set;
    }
    ~Rig() {
        context->drawDrawable = savedDraw;
        context->drawBuffers = savedBuffers;
        context->readDrawable = savedRead;
        context->readBuffers = savedReadBuffers;
        SwrastContext* s = swrastOf(context);
        s->buffers = SwrastFramebufferPrivate{};
        s->drawColor = s->readColor = nullptr;
        free(front.alphaTestTable);
        for (uint8_t* t :
             {stencil.stencilTestTable, stencil.stencilFailTable, stencil.depthFailTable, stencil.depthPassTable})
            free(t);
    }
    // The buffer descriptions the records map through; the test's lock
    // hook hands out the rig's memory for them.
    void* memory[kBufCount] = {};
    void describe(SwrastRenderbuffer* rb, int slot, void* data) {
        DrawableBuffer& d = set.buffers[slot];
        d.width = w;
        d.height = h;
        d.bytesPerPixel = int32_t(rb->bytesPerPixel);
        d.bitsPerPixel = int32_t(rb->bytesPerPixel * 8);
        rb->desc = &d;
        memory[slot] = data;
    }
    void place(SwrastRenderbuffer* rb, void* data, size_t bpp, int32_t pitch) {
        rb->width = w;
        rb->height = h;
        rb->base = rb->data = static_cast<uint8_t*>(data);
        rb->bytesPerPixel = uint32_t(bpp);
        rb->pitchBytes = pitch;
        rb->pitchPixels = pitch / int32_t(bpp);
    }
    void validate() {
        context->swDirty.groups = 0;
        swrast_validate_state(context);
    }
    SwrastContext* sw() { return swrastOf(context); }
    void fragment(int32_t x, int32_t y, uint32_t z, const float* rgba) {
        SwrastFragment f{};
        f.x = x, f.y = y, f.z = z;
        std::memcpy(f.color.rgba, rgba, 16);
        sw()->fragmentTests(context, sw()->drawColor, &f);
    }
    uint32_t& colorAt(int32_t x, int32_t y) { return frontWords[size_t(y) * w + size_t(x)]; }
    uint16_t color16At(int32_t x, int32_t y) {
        uint16_t v;
        std::memcpy(&v, reinterpret_cast<uint8_t*>(frontWords.data()) + (size_t(y) * w + size_t(x)) * 2, 2);
        return v;
    }
};

// Fixed-point fragment depth of a window depth in [0, 1], as the
// rasterizers make it for a 24-bit buffer.
inline uint32_t fixedDepth(double z) { return uint32_t(z * 4294967040.0); }
inline uint32_t stored24(double z) { return fixedDepth(z) >> 8; }

inline std::string rowOf(Rig& rig, int y) {
    std::string out;
    for (int x = 0; x < rig.w; ++x) out += rig.colorAt(x, y) ? '#' : '.';
    return out;
}

// The hardware layer's lock hooks replaced by ones that hand out the rig's
// memory, counting locks and unlocks; `refuse` makes every lock fail.
struct MappedRig {
    static inline Rig* rig = nullptr;
    static inline int locks = 0, unlocks = 0;
    static inline bool refuse = false;
    GLContext* context;
    HookLockResource savedLock;
    HookUnlockResource savedUnlock;
    explicit MappedRig(Rig& r) : context(r.context) {
        rig = &r;
        locks = unlocks = 0;
        refuse = false;
        savedLock = context->hooks.LockResource;
        savedUnlock = context->hooks.UnlockResource;
        context->hooks.LockResource = lock;
        context->hooks.UnlockResource = unlock;
    }
    ~MappedRig() {
        context->hooks.LockResource = savedLock;
        context->hooks.UnlockResource = savedUnlock;
        rig = nullptr;
    }
    static int lock(GLContext*, DrawableBuffer* buffer, uint32_t, void** address, int32_t* pitch) {
        const int slot = int(buffer - rig->set.buffers);
        if (refuse || slot < 0 || slot >= kBufCount || !rig->memory[slot]) return 0;
        ++locks;
        *address = rig->memory[slot];
        *pitch = buffer->width * buffer->bytesPerPixel;
        return 1;
    }
    static void unlock(GLContext*, DrawableBuffer*) { ++unlocks; }
};

inline void setRaster(GLContext* context, float x, float y, float z) {
    float* p = context->state.current.rasterPos;
    p[0] = x, p[1] = y, p[2] = z, p[3] = 1;
}

inline void setZoom(GLContext* context, float x, float y) {
    context->state.pixelMode.zoomX = x;
    context->state.pixelMode.zoomY = y;
}

}  // namespace swrasttest
