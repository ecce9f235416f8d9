// Pixel rectangles and bitmaps drawn with a framebuffer object bound, through
// libgbm and EGL on the simulated GPU, against Mesa's llvmpipe in the same
// run: the software path must write the object's attachments (a texture for
// colour, a depth-stencil renderbuffer), not the window, with the object's
// rows counted from the bottom and its depth and stencil tests applied.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 24;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex3f);
    GL_PROC1(glColor3f);
    GL_PROC1(glColor4f);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClearStencil);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glDrawPixels);
    GL_PROC1(glCopyPixels);
    GL_PROC1(glBitmap);
    GL_PROC1(glRasterPos2i);
    GL_PROC1(glRasterPos3f);
    GL_PROC1(glPixelZoom);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glStencilFunc);
    GL_PROC1(glStencilOp);
    GL_PROC1(glStencilMask);
    GL_PROC1(glScissor);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glDrawBuffer);
    GL_PROC1(glLogicOp);
    GL_PROC1(glPixelMapfv);
    GL_PROC(PFNGLWINDOWPOS2IPROC, glWindowPos2i);
    GL_PROC1(glReadBuffer);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLDRAWBUFFERSPROC, glDrawBuffers);
    GL_PROC(PFNGLCOLORMASKIPROC, glColorMaski);
};

// A quad over the whole target at depth z (window depth (z + 1) / 2).
void quad(const Gl& g, float z) {
    g.glBegin(GL_QUADS);
    g.glVertex3f(-1, -1, z);
    g.glVertex3f(1, -1, z);
    g.glVertex3f(1, 1, z);
    g.glVertex3f(-1, 1, z);
    g.glEnd();
}

// w x h RGBA floats, each pixel different.
std::vector<float> ramp(int w, int h) {
    std::vector<float> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v.push_back(float(x) / float(w));
            v.push_back(float(y) / float(h));
            v.push_back(0.25f + float((x + y) % 3) * 0.25f);
            v.push_back(1.0f);
        }
    return v;
}

struct RectCase {
    const char* what;
    std::function<void(const Gl&)> draw;
};

const std::vector<RectCase>& cases() {
    static const std::vector<RectCase> table = {
        {"colour rows at a raster position",
         [](const Gl& g) {
             const std::vector<float> p = ramp(7, 5);
             g.glRasterPos2i(3, 2);
             g.glDrawPixels(7, 5, GL_RGBA, GL_FLOAT, p.data());
         }},
        {"colour rows under each logic op",
         [](const Gl& g) {
             const std::vector<float> p = ramp(4, 2);
             const GLenum ops[] = {GL_CLEAR, GL_AND, GL_XOR, GL_OR_INVERTED, GL_INVERT, GL_NAND};
             g.glEnable(GL_COLOR_LOGIC_OP);
             for (int i = 0; i < 6; ++i) {
                 g.glLogicOp(ops[i]);
                 g.glWindowPos2i(1 + 5 * (i % 4), 1 + 3 * (i / 4));
                 g.glDrawPixels(4, 2, GL_RGBA, GL_FLOAT, p.data());
             }
             // Bytes, as most applications hand them over.
             std::vector<GLubyte> bytes(4 * 2 * 4);
             for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = GLubyte(37 * i + 11);
             g.glLogicOp(GL_XOR);
             g.glWindowPos2i(11, 4);
             g.glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
             g.glLogicOp(GL_COPY);
             g.glDisable(GL_COLOR_LOGIC_OP);
         }},
        {"colour rows magnified",
         [](const Gl& g) {
             const std::vector<float> p = ramp(4, 3);
             g.glRasterPos2i(5, 6);
             g.glPixelZoom(2.0f, 3.0f);
             g.glDrawPixels(4, 3, GL_RGBA, GL_FLOAT, p.data());
             g.glPixelZoom(1.0f, 1.0f);
         }},
        {"depth rows, then a quad tested against them",
         [](const Gl& g) {
             std::vector<float> depth(10 * 6);
             for (size_t i = 0; i < depth.size(); ++i) depth[i] = (i % 10) < 5 ? 0.1f : 0.9f;
             g.glRasterPos2i(4, 4);
             g.glDrawPixels(10, 6, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
             g.glEnable(GL_DEPTH_TEST);
             g.glColor3f(1, 0, 1);
             quad(g, 0.0f);
             g.glDisable(GL_DEPTH_TEST);
         }},
        {"a colour-index bitmap through the index-to-RGBA maps",
         [](const Gl& g) {
             const GLfloat red[2] = {0, 1}, green[2] = {1, 0}, blue[2] = {0, 0}, alpha[2] = {1, 1};
             g.glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, red);
             g.glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 2, green);
             g.glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 2, blue);
             g.glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 2, alpha);
             const GLubyte bits[8] = {0xF0, 0x0F, 0xAA, 0x55, 0xFF, 0x00, 0x81, 0x18};
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             g.glWindowPos2i(12, 10);
             g.glDrawPixels(8, 8, GL_COLOR_INDEX, GL_BITMAP, bits);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
             const GLfloat identity[2] = {0, 1};
             for (GLenum map : {GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A})
                 g.glPixelMapfv(map, 1, identity);
         }},
        {"stencil rows (drawn without an error, the colour kept)",
         [](const Gl& g) {
             std::vector<GLubyte> stencil(8 * 8, 3);
             g.glRasterPos2i(2, 9);
             g.glDrawPixels(8, 8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
         }},
        {"depth rows tested against a cleared depth",
         [](const Gl& g) {
             // Fragments of depth rows take the raster colour where they pass.
             std::vector<float> depth(10 * 6);
             for (size_t i = 0; i < depth.size(); ++i) depth[i] = (i % 10) < 5 ? 0.1f : 0.9f;
             g.glClearDepth(0.25);
             g.glClear(GL_DEPTH_BUFFER_BIT);
             g.glEnable(GL_DEPTH_TEST);
             g.glColor3f(1, 0, 1);
             g.glRasterPos2i(6, 8);
             g.glDrawPixels(10, 6, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
             g.glDisable(GL_DEPTH_TEST);
         }},
        {"stencil rows, then a quad tested against them",
         [](const Gl& g) {
             std::vector<GLubyte> stencil(8 * 6, 5);
             g.glRasterPos2i(3, 4);
             g.glDrawPixels(8, 6, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
             g.glEnable(GL_STENCIL_TEST);
             g.glStencilFunc(GL_EQUAL, 5, 0xFF);
             g.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
             g.glColor3f(0, 1, 0);
             quad(g, 0.0f);
             g.glDisable(GL_STENCIL_TEST);
         }},
        {"a scissored stencil clear under a write mask, then a quad tested against it",
         [](const Gl& g) {
             g.glEnable(GL_SCISSOR_TEST);
             g.glScissor(5, 3, 9, 7);
             g.glStencilMask(0x0F);
             g.glClearStencil(0xFF);
             g.glClear(GL_STENCIL_BUFFER_BIT);
             g.glStencilMask(0xFF);
             g.glClearStencil(0);
             g.glDisable(GL_SCISSOR_TEST);
             g.glEnable(GL_STENCIL_TEST);
             g.glStencilFunc(GL_EQUAL, 0x0F, 0xFF);
             g.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
             g.glColor3f(1, 1, 0);
             quad(g, 0.0f);
             g.glDisable(GL_STENCIL_TEST);
         }},
        {"colour rows textured by float and byte levels the chip holds",
         [](const Gl& g) {
             const float floats[2 * 2 * 4] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0.6f, 0.4f, 0.2f, 1};
             const GLubyte bytes[2 * 2 * 4] = {255, 255, 0, 255, 51, 102, 153, 204, 0, 255, 255, 255, 255, 0, 255, 0};
             const std::vector<float> p = ramp(6, 4);
             GLuint t[2] = {};
             g.glGenTextures(2, t);
             g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
             g.glEnable(GL_TEXTURE_2D);
             for (int i = 0; i < 2; ++i) {
                 g.glBindTexture(GL_TEXTURE_2D, t[i]);
                 g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                 g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                 if (i == 0)
                     g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_FLOAT, floats);
                 else
                     g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
                 // The raster position's coordinates pick one texel.
                 g.glTexCoord2f(i ? 0.25f : 0.75f, 0.75f);
                 g.glWindowPos2i(2 + 10 * i, 3 + 8 * i);
                 g.glDrawPixels(6, 4, GL_RGBA, GL_FLOAT, p.data());
             }
             g.glTexCoord2f(0, 0);
             g.glDisable(GL_TEXTURE_2D);
             g.glDeleteTextures(2, t);
         }},
        {"a copy of drawn pixels inside the object",
         [](const Gl& g) {
             const std::vector<float> p = ramp(6, 4);
             g.glRasterPos2i(1, 1);
             g.glDrawPixels(6, 4, GL_RGBA, GL_FLOAT, p.data());
             g.glRasterPos2i(12, 15);
             g.glCopyPixels(1, 1, 6, 4, GL_COLOR);
         }},
        {"a bitmap",
         [](const Gl& g) {
             static const GLubyte bits[] = {0xF0, 0x0F, 0x81, 0x3C, 0xAA, 0x55, 0xFF, 0x00};
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             g.glColor3f(0, 0, 1);
             g.glRasterPos2i(7, 3);
             g.glBitmap(8, 8, 0, 0, 0, 0, bits);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
         }},
    };
    return table;
}

void runCase(const Gl& g, const RectCase& c, PeerValues& out) {
    GLuint fbo = 0, colour = 0, depthStencil = 0;
    g.glGenTextures(1, &colour);
    g.glBindTexture(GL_TEXTURE_2D, colour);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    g.glGenRenderbuffers(1, &depthStencil);
    g.glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    g.glViewport(0, 0, kSize, kSize);
    g.glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    g.glClearDepth(1.0);
    g.glClearStencil(0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g.glColor4f(1, 1, 1, 1);
    c.draw(g);
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (uint8_t p : pixels) out.push_back(p);
    out.push_back(g.glGetError());
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteRenderbuffers(1, &depthStencil);
    g.glDeleteTextures(1, &colour);
    g.glDeleteFramebuffers(1, &fbo);
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const RectCase& c : cases()) runCase(g, c, out);
}

// A framebuffer object with only a depth (or a depth-stencil) attachment and
// no colour buffer: depth rows drawn, then copied, land in it (the depth
// test on, so that the GL writes them), and stencil rows drawn, then copied,
// land in the stencil plane of a packed depth-stencil renderbuffer; the
// copies check the object's own attachments, not the window's visual, and
// map the same image to read and to write. Each step is read back at once:
// what the CPU wrote, and what the chip draws after it, must be seen by the
// next read. A float depth image takes the same rows.
void runDepthOnly(PeerValues& out) {
    const Gl g;
    const auto readDepth = [&] {
        std::vector<float> read(kSize * kSize);
        g.glReadPixels(0, 0, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, read.data());
        for (float d : read) out.push_back(std::round(d * 1e5) / 1e5);
    };
    const auto readStencil = [&] {
        std::vector<GLubyte> read(kSize * kSize);
        g.glReadPixels(0, 0, kSize, kSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, read.data());
        for (GLubyte v : read) out.push_back(v);
    };
    for (GLenum format : {GL_DEPTH_COMPONENT24, GL_DEPTH24_STENCIL8, GL_DEPTH32F_STENCIL8}) {
        GLuint fbo = 0, rb = 0;
        g.glGenFramebuffers(1, &fbo);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, format, kSize, kSize);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
        const bool stencil = format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8;
        if (stencil) g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
        g.glDrawBuffer(GL_NONE);
        g.glReadBuffer(GL_NONE);
        out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        g.glViewport(0, 0, kSize, kSize);
        g.glClearDepth(1.0);
        g.glClearStencil(0);
        g.glClear(GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
        // Depth rows with the depth test off write nothing; on, they do.
        std::vector<float> depth(9 * 7);
        for (size_t i = 0; i < depth.size(); ++i) depth[i] = 0.125f * float(i % 7);
        g.glWindowPos2i(2, 3);
        g.glDrawPixels(9, 7, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        g.glEnable(GL_DEPTH_TEST);
        g.glDepthFunc(GL_ALWAYS);
        g.glWindowPos2i(1, 2);
        g.glDrawPixels(9, 7, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        readDepth();
        g.glWindowPos2i(12, 12);
        g.glCopyPixels(1, 2, 9, 7, GL_DEPTH);
        // The chip draws after the copy, then the read.
        g.glEnable(GL_SCISSOR_TEST);
        g.glScissor(14, 0, 10, 8);
        quad(g, 0.5f);
        g.glDisable(GL_SCISSOR_TEST);
        g.glDisable(GL_DEPTH_TEST);
        g.glDepthFunc(GL_LESS);
        out.push_back(g.glGetError());
        readDepth();
        if (stencil) {
            std::vector<GLubyte> indices(8 * 5);
            for (size_t i = 0; i < indices.size(); ++i) indices[i] = GLubyte(1 + 29 * i);
            g.glWindowPos2i(3, 14);
            g.glDrawPixels(8, 5, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, indices.data());
            readStencil();
            g.glWindowPos2i(13, 1);
            g.glCopyPixels(3, 14, 8, 5, GL_STENCIL);
            readStencil();
            g.glEnable(GL_STENCIL_TEST);
            g.glStencilFunc(GL_ALWAYS, 0x5A, 0xFF);
            g.glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
            g.glEnable(GL_SCISSOR_TEST);
            g.glScissor(0, 0, 6, 20);
            quad(g, 0.0f);
            g.glDisable(GL_SCISSOR_TEST);
            g.glDisable(GL_STENCIL_TEST);
            g.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            readStencil();
            out.push_back(g.glGetError());
        }
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteRenderbuffers(1, &rb);
        g.glDeleteFramebuffers(1, &fbo);
    }
}

class SwrastFramebufferObject : public dritest::EglSessionTest {};

TEST_F(SwrastFramebufferObject, PixelRectanglesAndBitmapsWriteTheAttachmentsAsLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runTable, cases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

}  // namespace

namespace {

TEST_F(SwrastFramebufferObject, DepthOnlyTargetsTakeDepthAndStencilRowsAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runDepthOnly, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runDepthOnly(got);
    ASSERT_EQ(got.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i] && wrong++ < 12)
            ADD_FAILURE() << "value " << i << ": " << got[i] << " want " << expected[i];
    EXPECT_EQ(wrong, 0u);
}

}  // namespace

namespace {

// A framebuffer object of 10-bit colour (GL_RGB10_A2): colour rows drawn,
// then copied inside it, and byte rows, land in its own layout.
void runTenBitTarget(PeerValues& out) {
    const Gl g;
    GLuint fbo = 0, colour = 0;
    g.glGenTextures(1, &colour);
    g.glBindTexture(GL_TEXTURE_2D, colour);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB10_A2, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    g.glViewport(0, 0, kSize, kSize);
    g.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<float> p = ramp(7, 5);
    g.glWindowPos2i(2, 3);
    g.glDrawPixels(7, 5, GL_RGBA, GL_FLOAT, p.data());
    g.glWindowPos2i(12, 14);
    g.glCopyPixels(2, 3, 7, 5, GL_COLOR);
    // Bytes through the software path (fog on keeps the textured quad
    // away): scaled to the target's 10-bit channels, not the window's.
    std::vector<GLubyte> bytes(5 * 3 * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = GLubyte(255 - 13 * i);
    g.glEnable(GL_FOG);
    g.glWindowPos2i(14, 2);
    g.glDrawPixels(5, 3, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    g.glDisable(GL_FOG);
    out.push_back(g.glGetError());
    std::vector<float> read(kSize * kSize * 4);
    g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, read.data());
    for (size_t i = 0; i < read.size(); ++i) out.push_back(std::round(read[i] * (i % 4 == 3 ? 3.0f : 1023.0f)));
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteTextures(1, &colour);
    g.glDeleteFramebuffers(1, &fbo);
}

TEST_F(SwrastFramebufferObject, TenBitColourTargetsTakeRowsAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runTenBitTarget, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runTenBitTarget(got);
    ASSERT_EQ(got.size(), expected.size());
    size_t wrong = 0;
    // Within one unit of the 10-bit channels.
    for (size_t i = 0; i < got.size(); ++i)
        if (std::fabs(got[i] - expected[i]) > 1 && wrong++ < 12)
            ADD_FAILURE() << "value " << i << ": " << got[i] << " want " << expected[i];
    EXPECT_EQ(wrong, 0u);
}

// Colour-index rows other than bitmaps are drawn into an RGBA target through
// the index maps (the initial maps hold one entry of 0: the rectangle turns
// transparent black); before, the draw left the target as it was.
TEST_F(SwrastFramebufferObject, ColourIndexRowsAreDrawnThroughTheMaps) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    PeerValues before, after;
    runCase(g, {"nothing", [](const Gl&) {}}, before);
    runCase(g,
            {"colour-index bytes",
             [](const Gl& g) {
                 const std::vector<GLubyte> indices(8 * 6, 1);
                 g.glWindowPos2i(2, 3);
                 g.glDrawPixels(8, 6, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices.data());
             }},
            after);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front(), before.front());
    // Inside the rectangle (from window position 2, 3), black; outside, the
    // clear colour; no error.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(after[size_t(1 + 4 * (3 * kSize + 2) + c)], 0) << "channel " << c;
        EXPECT_EQ(after[size_t(1 + c)], before[size_t(1 + c)]) << "channel " << c;
    }
    EXPECT_EQ(after.back(), double(GL_NO_ERROR));
}

}  // namespace

namespace {

// Colour rows drawn by the software path (luminance rows, which the
// textured quad does not take) into a framebuffer object of three colour
// textures and a depth buffer, draw buffers (GL_NONE, attachment 2,
// attachment 0), attachment 0 under a colour mask without green: each
// enabled buffer gets the rows under its own mask, attachment 1 nothing,
// and the depth test passes the rows once (drawn again at the same depth,
// under GL_LESS, they are refused in every buffer).
void runEachDrawBuffer(PeerValues& out) {
    const Gl g;
    GLuint fbo = 0, colour[3] = {}, depth = 0;
    g.glGenTextures(3, colour);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (int i = 0; i < 3; ++i) {
        g.glBindTexture(GL_TEXTURE_2D, colour[i]);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, colour[i], 0);
    }
    g.glGenRenderbuffers(1, &depth);
    g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    const GLenum all[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
    g.glDrawBuffers(3, all);
    g.glViewport(0, 0, kSize, kSize);
    g.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    g.glClearDepth(1.0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLenum some[3] = {GL_NONE, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT0};
    g.glDrawBuffers(3, some);
    g.glColorMaski(2, GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    std::vector<GLubyte> rows(8 * 4), other(8 * 4, 17);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = GLubyte(200 - 7 * i);
    g.glRasterPos3f(-0.5f, -0.5f, 0.0f);
    g.glDrawPixels(8, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, rows.data());
    g.glDrawPixels(8, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, other.data());
    g.glDisable(GL_DEPTH_TEST);
    g.glColorMaski(2, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    out.push_back(g.glGetError());
    std::vector<GLubyte> read(kSize * kSize * 4);
    for (int i = 0; i < 3; ++i) {
        g.glReadBuffer(GL_COLOR_ATTACHMENT0 + i);
        g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        for (GLubyte v : read) out.push_back(v);
    }
    std::vector<float> z(kSize * kSize);
    g.glReadPixels(0, 0, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, z.data());
    for (float v : z) out.push_back(std::round(v * 4096.0f));
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteTextures(3, colour);
    g.glDeleteRenderbuffers(1, &depth);
    g.glDeleteFramebuffers(1, &fbo);
}

TEST_F(SwrastFramebufferObject, ColourRowsReachEveryEnabledDrawBufferAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runEachDrawBuffer, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runEachDrawBuffer(got);
    ASSERT_EQ(got.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (std::fabs(got[i] - expected[i]) > 1 && wrong++ < 12)
            ADD_FAILURE() << "value " << i << ": " << got[i] << " want " << expected[i];
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
