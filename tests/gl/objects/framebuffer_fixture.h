// The fixture of the framebuffer tests: contexts made through the driver's
// records on a simulated screen, with recording hooks in place of the
// hardware layer's framebuffer, renderbuffer and texture-attachment entries.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/dri_fixture.h"

namespace fbtest {

struct FbCall {
    std::string hook;
    void* a;  // old framebuffer, framebuffer or renderbuffer
    void* b;  // new framebuffer or attached renderbuffer
    uint32_t index;
};

inline std::vector<FbCall>* g_calls = nullptr;

inline void record(const char* hook, void* a, void* b = nullptr, uint32_t index = 0) {
    if (g_calls) g_calls->push_back({hook, a, b, index});
}
inline void recBindDraw(GLContext*, void* old, FramebufferObject* fb) { record("BindDraw", old, fb); }
inline void recBindRead(GLContext*, void* old, FramebufferObject* fb) { record("BindRead", old, fb); }
inline void recFreeFb(GLContext*, FramebufferObject* fb) { record("FreeFramebuffer", fb); }
inline void recCreateRb(GLContext*, void* rb) { record("CreateRenderbuffer", rb); }
inline void recFreeRb(GLContext*, void* rb) { record("FreeRenderbuffer", rb); }
inline void recReleaseTargets(GLContext*, void* rb) { record("ReleaseTargets", rb); }
inline void recAttachRb(GLContext*, FramebufferObject* fb, uint32_t index, RenderbufferObject* rb) {
    record("FramebufferRenderbuffer", fb, rb, index);
}

inline void recAttachTex(GLContext*, FramebufferObject* fb, uint32_t index, TextureObject* texture, uint32_t level,
                         uint32_t face) {
    record("FramebufferTexture", fb, texture, index);
    (void)level;
    (void)face;
}
inline void recTextureReleaseTargets(GLContext*, void* texture) { record("TextureReleaseTargets", texture); }
// What the renderbuffer storage hook answers (0: the chip has no memory).
inline int g_storageResult = 1;
inline int recStorage(GLContext*, RenderbufferObject* rb) {
    record("RenderbufferStorage", rb);
    return g_storageResult;
}
inline int recCheckStatus(GLContext*, FramebufferObject* fb) {
    record("CheckFramebufferStatus", fb);
    return 1;
}
// The chip's sample counts: 16, 8, 4, 2, 1 below 48 bits per pixel, 8, 4, 2, 1
// below 96, else 4, 2, 1.
inline void recInternalformat(GLContext*, uint32_t, uint32_t format, uint32_t pname, int32_t count, int64_t* results) {
    record("GetInternalformat", nullptr, nullptr, pname);
    if (pname != GL_SAMPLES || format > kFormatEmpty) return;
    const uint32_t bits = formatDesc(format).bitsPerPixel;
    const int64_t top = bits < 48 ? 16 : bits < 96 ? 8 : 4;
    for (int32_t i = 0; i < count && (top >> i) > 0; ++i) results[i] = top >> i;
}

class FramebufferObjectTest : public dritest::HarnessContexts {
protected:
    void SetUp() override {
        HarnessContexts::SetUp();
        g_calls = &calls;
        g_storageResult = 1;
    }
    void TearDown() override {
        HarnessContexts::TearDown();
        g_calls = nullptr;
    }

    GLContext* make(int api = __DRI_API_OPENGL_CORE, unsigned major = 4, unsigned minor = 5,
                    GLContext* share = nullptr) {
        GLContext* gl = makeContext(api, major, minor, share);
        if (!gl) return nullptr;
        gl->hooks.BindDrawFramebuffer = recBindDraw;
        gl->hooks.BindReadFramebuffer = recBindRead;
        gl->hooks.FreeFramebufferPrivate = recFreeFb;
        gl->hooks.CreateRenderbufferPrivate = recCreateRb;
        gl->hooks.FreeRenderbufferPrivate = recFreeRb;
        gl->hooks.RenderbufferReleaseTargets = recReleaseTargets;
        gl->hooks.FramebufferRenderbuffer = recAttachRb;
        gl->hooks.FramebufferTexture = recAttachTex;
        gl->hooks.TextureReleaseTargets = recTextureReleaseTargets;
        gl->hooks.RenderbufferStorage = recStorage;
        gl->hooks.CheckFramebufferStatus = recCheckStatus;
        gl->hooks.GetInternalformat = recInternalformat;
        return gl;
    }
    int count(const std::string& hook) const {
        int n = 0;
        for (const FbCall& c : calls) n += c.hook == hook;
        return n;
    }
    static FramebufferObject* window(GLContext* gl) { return &gl->modules.framebuffers->windowFramebuffer; }
    static FramebufferObject* draw(GLContext* gl) { return static_cast<FramebufferObject*>(gl->drawFramebuffer); }
    static FramebufferObject* read(GLContext* gl) { return static_cast<FramebufferObject*>(gl->readFramebuffer); }
    static uint32_t genFramebuffer(GLContext* gl) {
        uint32_t name = 0;
        implGenFramebuffers(gl, 1, &name);
        return name;
    }
    static RenderbufferObject* createRenderbuffer(GLContext* gl, int32_t width, int32_t height) {
        uint32_t name = 0;
        implCreateRenderbuffers(gl, 1, &name);
        RenderbufferObject* rb = implIsRenderbuffer(gl, name);
        if (rb) {
            rb->width = width;
            rb->height = height;
            rb->requestedFormat = rb->formatIndex = 1;
        }
        return rb;
    }

    // A texture of the target with the given levels defined (every face of
    // a cube map), each half the size of the one before.
    static TextureObject* makeTexture(GLContext* gl, uint32_t target, TextureTargetIndex index, uint32_t internalFormat,
                                      FormatIndex format, int32_t width, int32_t height, int32_t depth = 1,
                                      int32_t levels = 1) {
        uint32_t name = 0;
        implCreateTextures(gl, target, 1, &name, index);
        TextureObject* t = implIsTexture(gl, name);
        if (!t) return nullptr;
        const uint32_t faces = index == kTextureCubeMap ? 6 : 1;
        for (int32_t level = 0; level < levels; ++level)
            for (uint32_t face = 0; face < faces; ++face)
                defineTextureImageLevel(gl, t, face, uint32_t(level), internalFormat, format, format,
                                        std::max(1, width >> level), std::max(1, height >> level),
                                        index == kTexture3D ? std::max(1, depth >> level) : depth, 0, 0);
        return t;
    }

    std::vector<FbCall> calls;
};

}  // namespace fbtest
