// BMP image dumps in a compatibility context made through libgbm and EGL:
// after a draw, the colour targets and bound textures are written as BMPs
// under "/tmp" (the simulated root's), and a resource dump goes to
// "/var/OGLDump/<process>/". The files are read back: headers, size and the
// pixels converted to blue, green, red, alpha, bottom row first.
#include <GL/gl.h>
#include <GL/glext.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/chip/rm_resource.h"
#include "gl/context/gl_context.h"
#include "gl/context/name_table.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_image_dumps.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glFinish);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
};

// Files of a folder whose names hold the part.
std::vector<std::string> filesWith(const std::string& folder, const std::string& part) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name).find(part) != std::string::npos) out.push_back(folder + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, 4);
    return v;
}

class ImageDumps : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        // The simulated machine's "/tmp" and "/var", which the dumps go to.
        mkdir((sim.root() + "/tmp").c_str(), 0700);
        mkdir((sim.root() + "/var").c_str(), 0700);
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
    }
    // A w x h texture of the format, attached to a new framebuffer.
    GLuint targetTexture(const Gl& g, GLenum format, GLenum type, int w, int h) {
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, type, nullptr);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        return texture;
    }
    // One array draw (the dumps follow array and element draws).
    void drawPoint(const Gl& g) {
        static const float kPoint[2] = {0, 0};
        g.glVertexPointer(2, GL_FLOAT, 0, kPoint);
        g.glEnableClientState(GL_VERTEX_ARRAY);
        g.glDrawArrays(GL_POINTS, 0, 1);
        g.glFinish();
    }
    GLContext* context = nullptr;
};

// A 3 x 2 RGBA8 target cleared to (1, 0.5, 0, 1) gives a 78-byte file: the
// 54 header bytes and six pixels of (0, 0x7F, 0xFF, 0xFF) in blue, green,
// red, alpha order.
TEST_F(ImageDumps, ColourTargetsAfterADraw) {
    const Gl g;
    targetTexture(g, GL_RGBA8, GL_UNSIGNED_BYTE, 3, 2);
    g.glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    drawPoint(g);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    HwContext* hw = hwctxOf(context);
    ASSERT_NE(hw, nullptr);
    dumpRenderTargetBmp(context, hw, "/tmp", 7);

    const std::string tmp = sim.root() + "/tmp";
    const std::vector<std::string> targets = filesWith(tmp, "_rt_0_000007");
    ASSERT_EQ(targets.size(), 1u);
    const std::string rt = vanta::test::readHostFile(targets[0]);
    ASSERT_EQ(rt.size(), 78u);
    EXPECT_EQ(rt.substr(0, 2), "BM");
    EXPECT_EQ(le32(rt, 2), 78u);   // file size
    EXPECT_EQ(le32(rt, 10), 54u);  // pixel offset
    EXPECT_EQ(le32(rt, 18), 3u);   // width
    EXPECT_EQ(le32(rt, 22), 2u);   // height, rows bottom-up
    EXPECT_EQ(le32(rt, 34), 24u);  // image bytes
    for (size_t p = 54; p < rt.size(); p += 4)
        EXPECT_EQ(le32(rt, p), 0xFFFF7F00u) << "pixel at byte " << p;  // (1, 0.5, 0, 1); 127.5 packs as 0x7F
}

// A format without a conversion is dumped at its size with zero pixels.
TEST_F(ImageDumps, FloatTargetsWriteZeroPixels) {
    const Gl g;
    targetTexture(g, GL_RGBA16F, GL_FLOAT, 4, 2);
    g.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    drawPoint(g);
    dumpRenderTargetBmp(context, hwctxOf(context), "/tmp", 8);
    const std::vector<std::string> targets = filesWith(sim.root() + "/tmp", "_rt_0_000008");
    ASSERT_EQ(targets.size(), 1u);
    const std::string rt = vanta::test::readHostFile(targets[0]);
    ASSERT_EQ(rt.size(), 54u + 32u);
    EXPECT_EQ(rt.substr(54), std::string(32, '\0'));
}

// A resource dump makes "/var/OGLDump/<process>/" and names the file by
// the process and a counter.
TEST_F(ImageDumps, ResourceDumpsGoToTheProcessFolder) {
    const Gl g;
    const GLuint texture = targetTexture(g, GL_RGBA8, GL_UNSIGNED_BYTE, 2, 2);
    g.glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    void* found = nullptr;
    ASSERT_TRUE(nameTableLookup(context, context->names.textures, texture, &found));
    HwTexture* record = hwTextureOf(static_cast<TextureObject*>(found));
    ASSERT_TRUE(record && record->storage && record->storage->resource);
    dumpResourceBmp(context, record->storage->resource, 0);
    std::vector<std::string> folders = filesWith(sim.root() + "/var/OGLDump", "");
    std::string process;
    for (const std::string& f : folders)
        if (f.find("/.") == std::string::npos) process = f.substr(f.rfind('/') + 1);
    ASSERT_FALSE(process.empty());
    const std::vector<std::string> dumps = filesWith(sim.root() + "/var/OGLDump/" + process, process + "_Res");
    ASSERT_EQ(dumps.size(), 1u);
    const std::string bmp = vanta::test::readHostFile(dumps[0]);
    ASSERT_EQ(bmp.size(), 54u + 16u);
    EXPECT_EQ(le32(bmp, 54), 0x000000FFu);  // (0, 0, 1, 0): blue first
}

// The YUV conversion of the video formats, with its clamping.
TEST(ImageDumpConversions, YuvToBgra) {
    struct Case {
        uint8_t y, u, v;
        uint8_t bgra[4];
    };
    const Case cases[] = {
        {0, 128, 128, {0, 0, 0, 255}},          // black
        {255, 128, 128, {255, 255, 255, 255}},  // white
        {76, 85, 255, {0, 0, 255, 255}},        // saturated red, clamped
    };
    for (const Case& c : cases) {
        uint8_t out[4] = {};
        dumpYuvToBgra(c.y, c.u, c.v, out);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.bgra[k], 2) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    }
}

}  // namespace
