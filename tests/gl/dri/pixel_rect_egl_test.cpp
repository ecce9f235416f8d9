// The pixel rectangles through libgbm and EGL in a compatibility context:
// glReadPixels of a framebuffer whose texels a texture upload wrote, in a
// table of formats and types, against llvmpipe; the argument checks of
// reads and draws; the pixel-buffer rule; and the frame of glDrawPixels,
// glCopyPixels, glBitmap and glAccum (what they refuse, what they leave).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/objects/format_index.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_rect.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"
#include "gl/dri/ctx_process_init.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    GL_PROC(decltype(&::glGetError), glGetError);
    GL_PROC(decltype(&::glGenTextures), glGenTextures);
    GL_PROC(decltype(&::glBindTexture), glBindTexture);
    GL_PROC(decltype(&::glTexImage2D), glTexImage2D);
    GL_PROC(decltype(&::glTexParameteri), glTexParameteri);
    GL_PROC(decltype(&::glReadPixels), glReadPixels);
    GL_PROC(decltype(&::glPixelStorei), glPixelStorei);
    GL_PROC(decltype(&::glDrawPixels), glDrawPixels);
    GL_PROC(decltype(&::glCopyPixels), glCopyPixels);
    GL_PROC(decltype(&::glBitmap), glBitmap);
    GL_PROC(decltype(&::glAccum), glAccum);
    GL_PROC(decltype(&::glRasterPos2i), glRasterPos2i);
    GL_PROC(decltype(&::glGetFloatv), glGetFloatv);
    GL_PROC(decltype(&::glDepthMask), glDepthMask);
    GL_PROC(decltype(&::glPixelTransferi), glPixelTransferi);
    GL_PROC(decltype(&::glPixelTransferf), glPixelTransferf);
    GL_PROC(decltype(&::glStencilMask), glStencilMask);
    GL_PROC(PFNGLCLAMPCOLORPROC, glClampColor);
    GL_PROC(PFNGLREADNPIXELSARBPROC, glReadnPixelsARB);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(decltype(&::glGetIntegerv), glGetIntegerv);
    GL_PROC(decltype(&::glEnable), glEnable);
    GL_PROC(decltype(&::glMatrixMode), glMatrixMode);
    GL_PROC(PFNGLACTIVETEXTUREPROC, glActiveTexture);
    GL_PROC(decltype(&::glReadBuffer), glReadBuffer);
    GL_PROC1(glClear);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearStencil);
    GL_PROC1(glDisable);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glStencilFunc);
    GL_PROC1(glColor4f);
    GL_PROC1(glRectf);
    GL_PROC1(glViewport);
    GL_PROC(PFNGLWINDOWPOS2IPROC, glWindowPos2i);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(decltype(&::glDeleteTextures), glDeleteTextures);
    GL_PROC1(glPixelMapfv);
    GL_PROC1(glPixelMapuiv);
    GL_PROC1(glIsTexture);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glVertex2f);
    GL_PROC1(glGetTexImage);
};

// A width x height texture of `internal` with the given texels, attached to
// a new framebuffer bound for reading and drawing.
void texturedFramebuffer(const Gl& g, GLenum internal, GLenum format, GLenum type, int width, int height,
                         const void* texels) {
    GLuint texture = 0, fb = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), width, height, 0, format, type, texels);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

struct ReadCase {
    GLenum format, type;
    int bytes;  // per pixel
};

// Bytes of every (format, type) read of two framebuffers: one of texel
// values exact at four bits (0, 17, 136, 255), read in byte and 4-bit
// forms, and one of 0 and 255 only, read in the other packed forms; each
// with the read clamp off and in its default state; then an integer
// framebuffer read as integers.
void readTable(PeerValues& out) {
    const Gl g;
    const uint8_t levels[4] = {0, 17, 136, 255};
    std::vector<uint8_t> exact, ends;
    for (int i = 0; i < 4 * 3; ++i)
        for (int c = 0; c < 4; ++c) {
            exact.push_back(levels[(i + c * 3) % 4]);
            ends.push_back(((i >> c) & 1) ? 255 : 0);
        }
    const ReadCase bytes[] = {
        {GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {GL_BGRA, GL_UNSIGNED_BYTE, 4},
        {GL_RGB, GL_UNSIGNED_BYTE, 3},
        {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 4},
        {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 4},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
        {GL_RGBA, GL_FLOAT, 16},
        {GL_GREEN, GL_FLOAT, 4},
        {GL_RGBA, GL_UNSIGNED_SHORT, 8},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
        {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
    };
    const ReadCase packed[] = {
        {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2},      {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},         {GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, 4},
        {GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4}, {GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4},
    };
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    auto readAll = [&](const ReadCase* cases, size_t n) {
        for (GLenum clamp : {GLenum(GL_FALSE), GLenum(GL_FIXED_ONLY)}) {
            g.glClampColor(GL_CLAMP_READ_COLOR, clamp);
            for (size_t k = 0; k < n; ++k) {
                std::vector<uint8_t> pixels(size_t(cases[k].bytes) * 12, 0xEE);
                g.glReadPixels(0, 0, 4, 3, cases[k].format, cases[k].type, pixels.data());
                out.push_back(double(g.glGetError()));
                for (uint8_t b : pixels) out.push_back(b);
            }
        }
    };
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 3, exact.data());
    out.push_back(double(g.glCheckFramebufferStatus(GL_FRAMEBUFFER)));
    readAll(bytes, sizeof bytes / sizeof bytes[0]);
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 3, ends.data());
    readAll(packed, sizeof packed / sizeof packed[0]);
    // An integer framebuffer read as integers: nothing clamps.
    const uint32_t integers[4] = {7, 70000, 0, 4294967295u};
    texturedFramebuffer(g, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 1, 1, integers);
    uint32_t back[4] = {};
    g.glReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, back);
    out.push_back(double(g.glGetError()));
    for (uint32_t v : back) out.push_back(v);
    g.glClampColor(GL_CLAMP_READ_COLOR, GL_FIXED_ONLY);
}

class PixelRectangles : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        ASSERT_NE(EglSession::current(), nullptr);
    }
};

// Reads keep their staging memory: a read that needs more grows it, a
// smaller one takes it as it is, and none leaves its staged copy behind.
// The rows are wider than a 2 KB copy piece and the client's memory sits
// off a cache line, so the pieced copies carry the pixels too.
TEST_F(PixelRectangles, ReadsReuseTheirStagingMemory) {
    const Gl g;
    constexpr int kW = 640, kH = 8;
    std::vector<uint8_t> texels(size_t(kW) * kH * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 7 + (i >> 10));
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kW, kH, texels.data());
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLContext* c = EglSession::current();
    const PixelImage* image = contextPixelImage(c);
    ASSERT_NE(image, nullptr);
    struct Read {
        int x, y, w, h;
        bool grows;  // the store must grow for it
    };
    const Read reads[] = {
        {3, 2, 1, 1, true},      // the first read makes the store
        {0, 0, kW, kH, true},    // the whole target: more than it holds
        {10, 1, 600, 7, false},  // smaller: the same store
        {0, 0, kW, kH, false},   // as large again: the same store
    };
    const uint8_t* store = nullptr;
    for (const Read& r : reads) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                     std::to_string(r.h));
        std::vector<uint8_t> client(size_t(r.w) * r.h * 4 + 4, 0xEE);
        uint8_t* pixels = client.data() + 4;
        g.glReadPixels(r.x, r.y, r.w, r.h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        for (int row = 0; row < r.h; ++row)
            ASSERT_EQ(std::memcmp(pixels + size_t(row) * r.w * 4,
                                  texels.data() + (size_t(r.y + row) * kW + size_t(r.x)) * 4, size_t(r.w) * 4),
                      0)
                << "row " << row;
        EXPECT_EQ(image->readData, nullptr);
        ASSERT_NE(image->readStore, nullptr);
        EXPECT_EQ(uintptr_t(image->readStore) % 64, 0u);
        EXPECT_GE(image->readStoreBytes, size_t(r.w) * r.h * 4);
        if (!r.grows) {
            EXPECT_EQ(image->readStore, store);
        }
        store = image->readStore;
    }
}

// A probe loop (one-pixel reads, each of the pixel it names) makes and
// frees no GPU memory after its first read: the staging resource and its
// shadow stay. A read of another shape takes a pair of its own, and the
// pixels stay right through every change.
TEST_F(PixelRectangles, ProbeLoopsKeepTheirStagingResources) {
    const Gl g;
    constexpr int kW = 32, kH = 16;
    std::vector<uint8_t> texels(size_t(kW) * kH * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 11 + (i >> 7));
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kW, kH, texels.data());
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const auto created = [] {
        uint32_t n = 0;
        for (const SimGpuAllocationEvent& e : simgpu::allocationEvents()) n += e.kind == SIMGPU_ALLOC_CREATED;
        return n;
    };
    const auto probe = [&](int x, int y) {
        uint8_t pixel[4] = {};
        g.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(std::memcmp(pixel, &texels[(size_t(y) * kW + size_t(x)) * 4], 4), 0) << x << "," << y;
    };
    struct Loop {
        int width;               // of each read
        uint32_t createdAtMost;  // GPU allocations its reads make, the first included
    };
    const Loop loops[] = {
        {1, 2},  // the first one-pixel read makes the pair's shadow (and no more)
        {1, 0},  // the same shape again: nothing
        {4, 2},  // four pixels a read: a pair of its own
        {1, 2},  // back to one: made again
    };
    for (const Loop& loop : loops) {
        SCOPED_TRACE("reads " + std::to_string(loop.width) + " wide");
        const uint32_t before = created();
        const uint32_t live = simGpuLiveAllocations();
        for (int i = 0; i < 40; ++i) {
            const int x = (i * 7) % (kW - loop.width + 1), y = i % kH;
            if (loop.width == 1) {
                probe(x, y);
                continue;
            }
            std::vector<uint8_t> row(size_t(loop.width) * 4);
            g.glReadPixels(x, y, loop.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
            EXPECT_EQ(std::memcmp(row.data(), &texels[(size_t(y) * kW + size_t(x)) * 4], row.size()), 0);
        }
        EXPECT_LE(created() - before, loop.createdAtMost);
        EXPECT_LE(simGpuLiveAllocations(), live + loop.createdAtMost);
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PixelRectangles, ReadsOfUploadedTexelsMatchLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(readTable, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    readTable(got);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got[0], double(GL_FRAMEBUFFER_COMPLETE));
    size_t differing = 0;
    for (size_t at = 0; at < got.size(); ++at)
        if (got[at] != expected[at] && differing++ < 16)
            ADD_FAILURE() << "value " << at << ": " << got[at] << " vs " << expected[at];
    EXPECT_EQ(differing, 0u);
    // The table left the pixel-path table at the hook table.
    GLContext* c = EglSession::current();
    EXPECT_EQ(c->pixelPathTable, static_cast<void*>(&c->hooks));
}

// Texels given in another channel order or packing than the level's
// format, sampled by a textured quad into a framebuffer of their size and
// read back from the level: each lands in its own channel.
struct SampledUpload {
    GLenum internal, format, type;
    int width, height, bytes;  // bytes per texel
};
const SampledUpload kSampledUploads[] = {
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 1, 1, 4},
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 5, 3, 4},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 5, 3, 4},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 5, 3, 4},
    {GL_RGB, GL_BGR, GL_UNSIGNED_BYTE, 5, 3, 3},
};

void sampledUploads(PeerValues& out) {
    const Gl g;
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const SampledUpload& u : kSampledUploads) {
        const std::vector<uint8_t> blank(size_t(u.width * u.height * 4), 0);
        texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, u.width, u.height, blank.data());
        std::vector<uint8_t> texels;
        for (int i = 0; i < u.width * u.height * u.bytes; ++i) texels.push_back(uint8_t(100 + 4 * i));
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(u.internal), u.width, u.height, 0, u.format, u.type, texels.data());
        g.glViewport(0, 0, u.width, u.height);
        g.glEnable(GL_TEXTURE_2D);
        g.glColor4f(1, 1, 1, 1);
        g.glBegin(GL_QUADS);
        g.glTexCoord2f(0, 0);
        g.glVertex2f(-1, -1);
        g.glTexCoord2f(1, 0);
        g.glVertex2f(1, -1);
        g.glTexCoord2f(1, 1);
        g.glVertex2f(1, 1);
        g.glTexCoord2f(0, 1);
        g.glVertex2f(-1, 1);
        g.glEnd();
        g.glDisable(GL_TEXTURE_2D);
        std::vector<uint8_t> drawn(blank.size(), 0xEE), level(blank.size(), 0xEE);
        g.glReadPixels(0, 0, u.width, u.height, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        out.push_back(double(g.glGetError()));
        for (uint8_t b : drawn) out.push_back(b);
        for (uint8_t b : level) out.push_back(b);
    }
}

TEST_F(PixelRectangles, UploadsInOtherChannelOrdersSampleAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(sampledUploads, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    sampledUploads(got);
    ASSERT_EQ(got.size(), expected.size());
    size_t at = 0;
    for (const SampledUpload& u : kSampledUploads) {
        SCOPED_TRACE(testing::Message() << "format " << u.format << " type " << u.type << " " << u.width << "x"
                                        << u.height);
        const size_t n = 1 + size_t(u.width * u.height * 8);
        size_t differing = 0;
        for (size_t i = 0; i < n; ++i)
            if (got[at + i] != expected[at + i] && differing++ < 8)
                ADD_FAILURE() << (i == 0       ? "error"
                                  : i <= n / 2 ? "drawn byte "
                                               : "level byte ")
                              << (i == 0 ? 0 : (i - 1) % (n / 2)) << ": " << got[at + i] << " vs " << expected[at + i];
        at += n;
    }
}

// Rectangles of a 4 x 3 framebuffer: whole, inside, reaching past the
// bottom-left corner and past the top-right one; each read as RGBA and BGRA
// bytes and RGBA floats.
struct FramebufferRect {
    int x, y, w, h;
};
const FramebufferRect kFramebufferRects[] = {{0, 0, 4, 3}, {1, 1, 2, 2}, {-1, -2, 3, 4}, {2, 1, 4, 4}};
const ReadCase kFramebufferReads[] = {
    {GL_RGBA, GL_UNSIGNED_BYTE, 4}, {GL_BGRA, GL_UNSIGNED_BYTE, 4}, {GL_RGBA, GL_FLOAT, 16}};

std::vector<uint8_t> framebufferTexels() {
    std::vector<uint8_t> texels;
    for (int i = 0; i < 4 * 3 * 4; ++i) texels.push_back(uint8_t(i * 37 + 5));
    return texels;
}

// The bytes glReadPixels leaves in zeroed memory for each rectangle and
// read: pixels outside the framebuffer stay zero.
void readRectangles(PeerValues& out) {
    const Gl g;
    const std::vector<uint8_t> texels = framebufferTexels();
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 3, texels.data());
    for (const FramebufferRect& r : kFramebufferRects)
        for (const ReadCase& c : kFramebufferReads) {
            std::vector<uint8_t> pixels(size_t(r.w * r.h * c.bytes), 0);
            g.glReadPixels(r.x, r.y, r.w, r.h, c.format, c.type, pixels.data());
            for (uint8_t b : pixels) out.push_back(b);
        }
}

// The same bytes through the read framebuffer as a conversion's source.
bool convertFramebufferRect(GLContext* c, const FramebufferRect& r, const ReadCase& read, uint8_t* out) {
    // The conversion tables of this program's copy of the driver's code
    // (the test calls the conversion directly).
    ctxProcessInitOnce();
    PixelImage* d = contextPixelImage(c);
    if (!d) return false;
    pixelImageReset(d);
    pixelOpBegin(c, kPixelOpRead, GL_RGBA, r.w, r.h);
    const bool ok = pixelImageReadFramebuffer(c, d, r.x, r.y, r.w, r.h, GL_RGBA);
    pixelImageSourceLayout(c, d);
    uint8_t sized = 0;
    pixelImageSetDestClient(c, d, formatIndexFromFormatType(read.format, read.type, &sized), out);
    pixelImageConvertRead(c, d);
    pixelOpEnd(c, kPixelOpRead);
    return ok;
}

TEST_F(PixelRectangles, FramebufferRectanglesAsSourcesReadAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(readRectangles, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    const std::vector<uint8_t> texels = framebufferTexels();
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 3, texels.data());
    GLContext* c = EglSession::current();
    size_t at = 0;
    for (const FramebufferRect& r : kFramebufferRects)
        for (const ReadCase& read : kFramebufferReads) {
            SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                         std::to_string(r.h) + " format " + std::to_string(read.format));
            std::vector<uint8_t> pixels(size_t(r.w * r.h * read.bytes), 0), viaRead(pixels.size(), 0);
            EXPECT_TRUE(convertFramebufferRect(c, r, read, pixels.data()));
            g.glReadPixels(r.x, r.y, r.w, r.h, read.format, read.type, viaRead.data());
            // glReadPixels reads no more rows or columns than the
            // framebuffer has: compared where the rectangle is no larger.
            const bool readWhole = r.w <= 4 && r.h <= 3;
            for (size_t i = 0; readWhole && i < pixels.size(); ++i)
                if (pixels[i] != viaRead[i]) {
                    ADD_FAILURE() << "first difference from glReadPixels at byte " << i << ": " << int(pixels[i])
                                  << " vs " << int(viaRead[i]);
                    break;
                }
            ASSERT_LE(at + pixels.size(), expected.size());
            size_t differing = 0;
            for (size_t i = 0; i < pixels.size(); ++i)
                if (double(pixels[i]) != expected[at + i] && differing++ < 8)
                    ADD_FAILURE() << "byte " << i << ": " << int(pixels[i]) << " vs " << expected[at + i];
            at += pixels.size();
        }
    EXPECT_EQ(at, expected.size());
    EXPECT_EQ(c->pixelPathTable, static_cast<void*>(&c->hooks));
    // Without a read buffer nothing is read and the conversion writes
    // nothing.
    g.glReadBuffer(GL_NONE);
    std::vector<uint8_t> untouched(4 * 4 * 3, 0xEE);
    EXPECT_FALSE(convertFramebufferRect(c, kFramebufferRects[0], kFramebufferReads[0], untouched.data()));
    for (uint8_t b : untouched) ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(contextPixelImage(c)->readData, nullptr);
    g.glReadBuffer(GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Depth and stencil rectangles into a framebuffer object whose depth and
// stencil are one packed depth-stencil texture: stencil indices given as
// floats and as bytes, depth pixels (fragments of the raster colour), then
// a draw under the stencil test; the colour, stencil and depth read back.
void depthStencilRectangles(PeerValues& out) {
    const Gl g;
    constexpr int kW = 16, kH = 8;
    const std::vector<uint8_t> black(kW * kH * 4, 0);
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kW, kH, black.data());
    GLuint depthStencil = 0;
    g.glGenTextures(1, &depthStencil);
    g.glBindTexture(GL_TEXTURE_2D, depthStencil);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kW, kH, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthStencil, 0);
    out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    g.glViewport(0, 0, kW, kH);
    g.glClearColor(0, 0, 0, 1);
    g.glClearStencil(0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const float two[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    const uint8_t one[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The stencil test does not apply to stencil rectangles.
    g.glEnable(GL_STENCIL_TEST);
    g.glStencilFunc(GL_NEVER, 0, 0xFF);
    g.glWindowPos2i(1, 1);
    g.glDrawPixels(4, 4, GL_STENCIL_INDEX, GL_FLOAT, two);
    g.glWindowPos2i(6, 1);
    g.glDrawPixels(4, 4, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, one);
    g.glDisable(GL_STENCIL_TEST);
    // Depth pixels in front of the cleared depth, with a yellow raster
    // colour.
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    g.glColor4f(1, 1, 0, 1);
    g.glWindowPos2i(11, 2);
    const float depth[16] = {0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f,
                             0.75f, 0.75f, 0.75f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f};
    g.glDrawPixels(4, 4, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    g.glDisable(GL_DEPTH_TEST);
    g.glEnable(GL_STENCIL_TEST);
    g.glStencilFunc(GL_EQUAL, 2, 0xFF);
    g.glColor4f(0, 1, 0, 1);
    g.glRectf(-1, -1, 1, 1);
    g.glDisable(GL_STENCIL_TEST);
    std::vector<uint8_t> colour(kW * kH * 4), stencil(kW * kH);
    std::vector<float> depths(kW * kH);
    g.glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
    g.glReadPixels(0, 0, kW, kH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    g.glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    // Both at once: the stencil byte comes from the texture's stencil plane.
    std::vector<uint32_t> pairs(kW * kH);
    g.glReadPixels(0, 0, kW, kH, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, pairs.data());
    for (uint8_t b : colour) out.push_back(b);
    for (uint8_t b : stencil) out.push_back(b);
    for (float d : depths) out.push_back(double(int(d * 1000.0f + 0.5f)));
    for (uint32_t p : pairs) out.push_back(double(p & 0xFF)), out.push_back(double(int((p >> 8) / 16777.215 + 0.5)));
    // Pairs read under the index transfer (shift, then offset, the result's
    // low byte), alone and with the depth scale.
    const struct {
        GLint shift, offset;
        GLfloat depthScale;
    } transfers[] = {{1, 3, 1.0f}, {-1, 250, 0.5f}, {0, 0, 0.5f}};
    for (const auto& t : transfers) {
        g.glPixelTransferi(GL_INDEX_SHIFT, t.shift);
        g.glPixelTransferi(GL_INDEX_OFFSET, t.offset);
        g.glPixelTransferf(GL_DEPTH_SCALE, t.depthScale);
        g.glReadPixels(0, 0, kW, kH, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, pairs.data());
        for (uint32_t p : pairs)
            out.push_back(double(p & 0xFF)), out.push_back(double(int((p >> 8) / 16777.215 + 0.5)));
    }
    g.glPixelTransferi(GL_INDEX_SHIFT, 0);
    g.glPixelTransferi(GL_INDEX_OFFSET, 0);
    g.glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
    out.push_back(g.glGetError());
}

// Depth-stencil pairs drawn under the index transfer: each stencil index is
// shifted, offset and kept to its low byte as the GL's arithmetic says (the
// peer's pair draw leaves the index transfer out); the depth passes as given.
void pairsUnderIndexTransfer(const Gl& g) {
    const uint32_t drawn[4] = {0x40000001u, 0x80000002u, 0xC00000FEu, 0xFFFFFF7Fu};
    g.glPixelTransferi(GL_INDEX_SHIFT, 1);
    g.glPixelTransferi(GL_INDEX_OFFSET, 5);
    g.glWindowPos2i(2, 6);
    g.glDrawPixels(4, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, drawn);
    g.glPixelTransferi(GL_INDEX_SHIFT, 0);
    g.glPixelTransferi(GL_INDEX_OFFSET, 0);
    uint32_t read[4] = {};
    g.glReadPixels(2, 6, 4, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, read);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(read[i] & 0xFF, ((drawn[i] & 0xFF) * 2 + 5) & 0xFF) << "stencil " << i;
        EXPECT_EQ(read[i] >> 8, drawn[i] >> 8) << "depth " << i;
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    // Through the stencil map: the index after the offset picks the entry
    // (modulo the map's size).
    const GLuint map[4] = {10, 20, 30, 40};
    g.glPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 4, map);
    g.glPixelTransferi(GL_MAP_STENCIL, GL_TRUE);
    g.glPixelTransferi(GL_INDEX_OFFSET, 1);
    g.glWindowPos2i(2, 7);
    g.glDrawPixels(4, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, drawn);
    g.glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
    g.glPixelTransferi(GL_INDEX_OFFSET, 0);
    uint8_t mapped[4] = {};
    g.glReadPixels(2, 7, 4, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, mapped);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mapped[i], map[((drawn[i] & 0xFF) + 1) & 3]) << "mapped pair " << i;
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    // A shift past the stencil's eight bits is taken modulo 32 when that is
    // within them (36 shifts by 4), else it is the eight bits (20 shifts by
    // 8); index 5, offset 3.
    const struct {
        GLint shift;
        uint8_t stored;
    } shifts[] = {{36, (5 << 4) + 3}, {20, 3}, {8, 3}, {3, (5 << 3) + 3}, {-1, 2 + 3}};
    const uint8_t five = 5;
    g.glPixelTransferi(GL_INDEX_OFFSET, 3);
    for (const auto& t : shifts) {
        g.glPixelTransferi(GL_INDEX_SHIFT, t.shift);
        g.glWindowPos2i(8, 6);
        g.glDrawPixels(1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &five);
        g.glPixelTransferi(GL_INDEX_SHIFT, 0);
        g.glPixelTransferi(GL_INDEX_OFFSET, 0);
        uint8_t stored = 0;
        g.glReadPixels(8, 6, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stored);
        EXPECT_EQ(stored, t.stored) << "shift " << t.shift;
        g.glPixelTransferi(GL_INDEX_OFFSET, 3);
    }
    g.glPixelTransferi(GL_INDEX_OFFSET, 0);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PixelRectangles, DepthAndStencilRectanglesDrawAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(depthStencilRectangles, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    depthStencilRectangles(got);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got[0], double(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(got.back(), double(GL_NO_ERROR));
    size_t differing = 0;
    for (size_t at = 0; at < got.size(); ++at)
        if (got[at] != expected[at] && differing++ < 100)
            ADD_FAILURE() << "value " << at << ": " << got[at] << " vs " << expected[at];
    EXPECT_EQ(differing, 0u);
    pairsUnderIndexTransfer(Gl());
}

// glDrawPixels into colour targets wider than bytes (16-bit normalized,
// 10- and 12-bit, half and full floats) over a cleared background: every
// pixel read back as floats.
void drawPixelsIntoWideTargets(PeerValues& out) {
    const Gl g;
    constexpr int kW = 8, kH = 4;
    const GLenum formats[] = {GL_RGBA16, GL_RGB16, GL_RG16, GL_RGB10, GL_RGBA12, GL_RGBA16F, GL_RG32F};
    std::vector<float> image(4 * 3 * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = float((i * 37) % 17) / 16.0f;
    for (GLenum format : formats) {
        texturedFramebuffer(g, format, GL_RGBA, GL_FLOAT, kW, kH, nullptr);
        out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        g.glViewport(0, 0, kW, kH);
        g.glClearColor(1, 0, 0, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glWindowPos2i(2, 1);
        g.glDrawPixels(4, 3, GL_RGBA, GL_FLOAT, image.data());
        std::vector<float> back(kW * kH * 4);
        g.glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, back.data());
        for (float v : back) out.push_back(double(int(v * 1000.0f + 0.5f)));
        out.push_back(g.glGetError());
    }
}

TEST_F(PixelRectangles, DrawPixelsIntoWideTargetsAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(drawPixelsIntoWideTargets, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    drawPixelsIntoWideTargets(got);
    ASSERT_EQ(got.size(), expected.size());
    // Each target's values: its status, 128 channel values, its error.
    constexpr size_t kPerTarget = 8 * 4 * 4 + 2;
    for (size_t target = 0; target * kPerTarget < got.size(); ++target) {
        size_t differing = 0, first = 0;
        for (size_t at = target * kPerTarget; at < (target + 1) * kPerTarget; ++at)
            if (std::fabs(got[at] - expected[at]) > 2.0 && differing++ == 0) first = at;
        EXPECT_EQ(differing, 0u) << "target " << target << ", first at " << first << ": " << got[first] << " vs "
                                 << expected[first];
    }
}

// Texture levels given as colour-index bitmaps: each bit is an index, offset
// by the pixel transfer and turned into RGBA by the index maps (the index
// taken modulo the map size), under the unpack state (most significant bit
// first or last, skipped pixels, row length), from client memory and from a
// pixel-unpack buffer; read back through a framebuffer. llvmpipe cannot be
// asked here: its upload of such levels reads past its own rows under the
// address sanitizer, so the GL's arithmetic is computed.
TEST_F(PixelRectangles, ColourIndexBitmapLevelsTakeTheIndexMaps) {
    const Gl g;
    const float maps[4][4] = {
        {0.0f, 1.0f, 0.2f, 0.6f}, {0.0f, 0.0f, 1.0f, 0.4f}, {1.0f, 0.0f, 0.0f, 0.8f}, {1.0f, 1.0f, 0.5f, 0.0f}};
    const GLenum names[4] = {GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A};
    for (int c = 0; c < 4; ++c) g.glPixelMapfv(names[c], 4, maps[c]);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::vector<uint8_t> bits = {0x8F, 0x35, 0xC1, 0x7E, 0x02, 0xA5, 0xFF, 0x00, 0x5A};
    struct Case {
        GLint lsbFirst, skipPixels, rowLength, offset;
        bool buffer;
    };
    const Case cases[] = {{0, 0, 0, 0, false}, {1, 0, 0, 0, false}, {0, 3, 24, 2, false}, {1, 5, 24, 1, true}};
    constexpr int kWidth = 11, kHeight = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE("lsb first " + std::to_string(c.lsbFirst) + ", skip " + std::to_string(c.skipPixels) +
                     ", offset " + std::to_string(c.offset) + (c.buffer ? ", unpack buffer" : ""));
        g.glPixelStorei(GL_UNPACK_LSB_FIRST, c.lsbFirst);
        g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, c.skipPixels);
        g.glPixelStorei(GL_UNPACK_ROW_LENGTH, c.rowLength);
        g.glPixelTransferi(GL_INDEX_OFFSET, c.offset);
        GLuint unpack = 0;
        if (c.buffer) {
            g.glGenBuffers(1, &unpack);
            g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
            g.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bits.size()), bits.data(), GL_STATIC_DRAW);
        }
        texturedFramebuffer(g, GL_RGBA8, GL_COLOR_INDEX, GL_BITMAP, kWidth, kHeight, c.buffer ? nullptr : bits.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        if (c.buffer) g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        std::vector<uint8_t> texels(kWidth * kHeight * 4, 0);
        g.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const int rowBytes = ((c.rowLength ? c.rowLength : kWidth) + 7) / 8;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int at = c.skipPixels + x;
                const uint8_t byte = bits[size_t(y * rowBytes + at / 8)];
                const int bit = (byte >> (c.lsbFirst ? at % 8 : 7 - at % 8)) & 1;
                const int index = (bit + c.offset) & 3;
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(int(texels[size_t((y * kWidth + x) * 4 + k)]), int(std::lround(maps[k][index] * 255.0f)))
                        << "texel " << x << "," << y << " channel " << k;
            }
    }
    g.glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
    g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g.glPixelTransferi(GL_INDEX_OFFSET, 0);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

struct Refusal {
    const char* what;
    std::function<void(const Gl&)> call;
    GLenum error;
};

TEST_F(PixelRectangles, ReadAndDrawChecksRecordTheirErrors) {
    const Gl g;
    const uint8_t texel[4 * 8 * 8] = {};
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 8, 8, texel);
    std::vector<uint8_t> sink(4096, 0xEE), read(4096);
    void* p = sink.data();
    void* q = read.data();
    const Refusal cases[] = {
        {"negative width", [p](const Gl& g) { g.glReadPixels(0, 0, -1, 5, GL_RGBA, GL_UNSIGNED_BYTE, p); },
         GL_INVALID_VALUE},
        {"negative width before an unknown format",
         [p](const Gl& g) { g.glReadPixels(0, 0, -1, 5, 0x1234, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
        {"zero width", [q](const Gl& g) { g.glReadPixels(0, 0, 0, 5, 0x1234, GL_UNSIGNED_BYTE, q); }, GL_NO_ERROR},
        {"origin at the width", [q](const Gl& g) { g.glReadPixels(8, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, q); },
         GL_NO_ERROR},
        {"negative origin", [q](const Gl& g) { g.glReadPixels(-5, 0, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, q); },
         GL_NO_ERROR},
        {"alpha floats (desktop GL reads alpha of any type)",
         [q](const Gl& g) { g.glReadPixels(0, 0, 1, 1, GL_ALPHA, GL_FLOAT, q); }, GL_NO_ERROR},
        {"alpha of a packed type",
         [p](const Gl& g) { g.glReadPixels(0, 0, 1, 1, GL_ALPHA, GL_UNSIGNED_SHORT_5_6_5, p); }, GL_INVALID_OPERATION},
        {"integer format, float type", [p](const Gl& g) { g.glReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_FLOAT, p); },
         GL_INVALID_ENUM},
        {"packed type of another format",
         [p](const Gl& g) { g.glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, p); }, GL_INVALID_OPERATION},
        {"bitmap colour", [p](const Gl& g) { g.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_BITMAP, p); }, GL_INVALID_ENUM},
        {"integers of a normalized buffer",
         [p](const Gl& g) { g.glReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, p); }, GL_INVALID_OPERATION},
        {"depth without a depth attachment",
         [p](const Gl& g) { g.glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, p); }, GL_INVALID_OPERATION},
        {"draw stencil as ints", [p](const Gl& g) { g.glDrawPixels(1, 1, GL_STENCIL_INDEX, GL_INT, p); },
         GL_INVALID_OPERATION},
        {"draw a negative size", [p](const Gl& g) { g.glDrawPixels(-1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); },
         GL_INVALID_VALUE},
        {"draw integer colour", [p](const Gl& g) { g.glDrawPixels(1, 1, GL_RGBA_INTEGER, GL_INT, p); },
         GL_INVALID_OPERATION},
        {"draw a packed type of another format",
         [p](const Gl& g) { g.glDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, p); }, GL_INVALID_OPERATION},
        {"draw bitmap colour", [p](const Gl& g) { g.glDrawPixels(1, 1, GL_RGB, GL_BITMAP, p); }, GL_INVALID_ENUM},
        {"draw alpha floats", [q](const Gl& g) { g.glDrawPixels(1, 1, GL_ALPHA, GL_FLOAT, q); }, GL_NO_ERROR},
        {"copy an unknown type", [](const Gl& g) { g.glCopyPixels(0, 0, 1, 1, 0x1234); }, GL_INVALID_ENUM},
        {"copy a negative size", [](const Gl& g) { g.glCopyPixels(0, 0, -1, 1, GL_COLOR); }, GL_INVALID_VALUE},
        {"bitmap of a negative size", [](const Gl& g) { g.glBitmap(-1, 1, 0, 0, 0, 0, nullptr); }, GL_INVALID_VALUE},
        {"accumulate an unknown operation", [](const Gl& g) { g.glAccum(0x1234, 1.0f); }, GL_INVALID_OPERATION},
    };
    GLContext* c = EglSession::current();
    for (const Refusal& r : cases) {
        g.glGetError();
        r.call(g);
        // Without an accumulation buffer glAccum is refused before its
        // operation is looked at.
        const GLenum want = std::string(r.what).rfind("accumulate", 0) == 0 && c->visual.hasAccumBuffer
                                ? GLenum(GL_INVALID_ENUM)
                                : r.error;
        EXPECT_EQ(g.glGetError(), want) << r.what;
        EXPECT_EQ(c->pixelPathTable, static_cast<void*>(&c->hooks)) << r.what;
    }
    // Refused reads write nothing.
    for (uint8_t b : sink) ASSERT_EQ(b, 0xEE);
    // Depth draws with depth writes off are silent no-ops.
    g.glDepthMask(GL_FALSE);
    g.glDrawPixels(1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, p);
    const GLenum depthDraw = g.glGetError();
    EXPECT_TRUE(depthDraw == GL_NO_ERROR || (depthDraw == GL_INVALID_OPERATION && c->visual.depthBits == 0));
    g.glDepthMask(GL_TRUE);
}

// A pixel-pack buffer of 404 bytes takes a 5 x 5 float read at offsets 0
// and 4; at 2 the rest is no whole number of floats, at 8 it is too short.
// glReadnPixels one byte short writes nothing.
TEST_F(PixelRectangles, PixelBuffersAndBoundsAreChecked) {
    const Gl g;
    std::vector<uint8_t> texels(4 * 8 * 8, 200);
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 8, 8, texels.data());
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    g.glBufferData(GL_PIXEL_PACK_BUFFER, 404, nullptr, GL_STREAM_READ);
    for (const std::pair<uintptr_t, GLenum>& offset : {std::pair<uintptr_t, GLenum>{0, GL_NO_ERROR},
                                                       {4, GL_NO_ERROR},
                                                       {2, GL_INVALID_OPERATION},
                                                       {8, GL_INVALID_OPERATION}}) {
        g.glGetError();
        g.glReadPixels(0, 0, 5, 5, GL_RGBA, GL_FLOAT, reinterpret_cast<void*>(offset.first));
        EXPECT_EQ(g.glGetError(), offset.second) << "offset " << offset.first;
    }
    g.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    std::vector<uint8_t> out(4 * 4, 0xEE);
    g.glReadnPixelsARB(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 15, out.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
    // A bound of 0 bytes holds nothing: refused too.
    g.glReadnPixelsARB(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 0, out.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
    g.glReadnPixelsARB(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16, out.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(out[0], 200);
}

// Pixel-unpack buffers and map sizes a caller's array cannot back: a
// bitmap reaching past the end of the buffer, or a map longer than
// GL_MAX_PIXEL_MAP_TABLE, is refused before any byte is read; the raster
// position stays put and the map keeps its old entries.
TEST_F(PixelRectangles, BitmapBuffersAndMapSizesAreBounded) {
    const Gl g;
    const uint8_t texel[4 * 16 * 16] = {};
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 16, 16, texel);
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // 16 x 4 bits at the default alignment take 2 bytes a row, padded to 4:
    // 3 * 4 + 2 = 14 bytes.
    g.glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    struct Case {
        uintptr_t offset;
        GLint skipRows;
        GLenum error;
    } cases[] = {{0, 0, GL_NO_ERROR},
                 {2, 0, GL_NO_ERROR},
                 {3, 0, GL_INVALID_OPERATION},
                 {0, 1, GL_INVALID_OPERATION},
                 {64, 0, GL_INVALID_OPERATION}};
    for (const Case& c : cases) {
        g.glGetError();
        g.glRasterPos2i(0, 0);
        g.glPixelStorei(GL_UNPACK_SKIP_ROWS, c.skipRows);
        GLfloat before[4] = {}, after[4] = {};
        g.glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
        g.glBitmap(16, 4, 0, 0, 5, 0, reinterpret_cast<const GLubyte*>(c.offset));
        EXPECT_EQ(g.glGetError(), c.error) << "offset " << c.offset << " skip " << c.skipRows;
        g.glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        EXPECT_FLOAT_EQ(after[0] - before[0], c.error == GL_NO_ERROR ? 5.0f : 0.0f) << "offset " << c.offset;
    }
    g.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    GLint maxTable = 0;
    g.glGetIntegerv(GL_MAX_PIXEL_MAP_TABLE, &maxTable);
    ASSERT_GT(maxTable, 0);
    // A caller's array of exactly the advertised size: a longer map would
    // read past it (AddressSanitizer reports it).
    std::vector<GLfloat> values(size_t(maxTable), 0.5f);
    g.glPixelMapfv(GL_PIXEL_MAP_R_TO_R, maxTable, values.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLint size = 0;
    g.glGetIntegerv(GL_PIXEL_MAP_R_TO_R_SIZE, &size);
    EXPECT_EQ(size, maxTable);
    for (GLsizei n : {maxTable + 1, 1 << 20}) {
        g.glPixelMapfv(GL_PIXEL_MAP_R_TO_R, n, values.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE)) << n;
        g.glPixelMapfv(GL_PIXEL_MAP_I_TO_R, n * 2, values.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE)) << n;
    }
    g.glGetIntegerv(GL_PIXEL_MAP_R_TO_R_SIZE, &size);
    EXPECT_EQ(size, maxTable);
}

// glBitmap moves the raster position by its move, drawn or not; the
// pixel-path table is the hook table again after every pixel operation.
TEST_F(PixelRectangles, BitmapsMoveTheRasterPosition) {
    const Gl g;
    const uint8_t texel[4 * 16 * 16] = {};
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 16, 16, texel);
    g.glRasterPos2i(0, 0);
    // Two rows of one byte, each starting on the default unpack alignment.
    const uint8_t bits[8] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
    GLfloat before[4] = {}, after[4] = {};
    g.glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    g.glBitmap(8, 2, 0, 0, 3, 2, bits);
    g.glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FLOAT_EQ(after[0] - before[0], 3.0f);
    EXPECT_FLOAT_EQ(after[1] - before[1], 2.0f);
    GLContext* c = EglSession::current();
    EXPECT_EQ(c->pixelPathTable, static_cast<void*>(&c->hooks));
    const uint8_t rgba[4 * 4] = {};
    g.glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g.glCopyPixels(0, 0, 2, 2, GL_COLOR);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(c->pixelPathTable, static_cast<void*>(&c->hooks));
}

// The textured-quad meta path, which the hardware layer allows in desktop
// contexts (its limits say so): the
// pixels go into the context's own texture (re-specified for a new size,
// updated for the same one), the user's units, matrix mode and pending
// error survive, and an enabled ARB program sends DrawPixels elsewhere.
TEST_F(PixelRectangles, MetaPathKeepsTheUsersStateAndItsTexture) {
    const Gl g;
    const uint8_t texel[4 * 16 * 16] = {};
    texturedFramebuffer(g, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 16, 16, texel);
    GLContext* c = EglSession::current();
    EXPECT_EQ(c->limits.metaDrawPixels, 1);
    EXPECT_EQ(c->limits.metaCopyPixels, 1);
    g.glActiveTexture(GL_TEXTURE2);
    g.glMatrixMode(GL_PROJECTION);
    g.glRasterPos2i(0, 0);
    g.glGetError();
    g.glEnable(0x1234);  // a pending GL_INVALID_ENUM
    const uint8_t rgba[4 * 4 * 4] = {};
    g.glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const PixelMetaTexture* meta = pixelMetaTextureOf(c);
    ASSERT_NE(meta, nullptr);
    EXPECT_NE(meta->name, 0u);
    EXPECT_EQ(meta->width, 4);
    EXPECT_EQ(meta->internalFormat, GLenum(GL_RGBA));
    const GLuint name = meta->name;
    g.glDrawPixels(2, 3, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(meta->name, name) << "the texture is kept";
    EXPECT_EQ(meta->height, 3);
    // The quad's texture takes none of the application's names (the
    // framebuffer's texture has name 1): a texture the application binds
    // by a name it never generated is its own, and keeps its texels
    // through the next rectangle.
    for (GLuint n = 2; n < 8; ++n) EXPECT_FALSE(g.glIsTexture(n)) << n;
    g.glBindTexture(GL_TEXTURE_2D, 2);
    const uint8_t mine[4] = {10, 20, 30, 40};
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, mine);
    g.glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    uint8_t back[4 * 16] = {};
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(0, memcmp(back, mine, sizeof mine));
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM)) << "the user's pending error";
    GLint unit = 0, mode = 0;
    g.glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    g.glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(unit, GL_TEXTURE2);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(c->pixelPathTable, static_cast<void*>(&c->hooks));
}

// Float colour buffers keep values outside [0, 1]: a read clamps them only
// when GL_CLAMP_READ_COLOR is GL_TRUE (the same-format read too), and
// DrawPixels clamps its fragments only when GL_CLAMP_FRAGMENT_COLOR is
// GL_TRUE (GL_FIXED_ONLY leaves a float buffer's values alone).
TEST_F(PixelRectangles, FloatBuffersClampOnlyWhereTheClampStateSays) {
    const Gl g;
    const float wide[4] = {7.0f, -2.75f, 0.5f, 390.0f};
    const float unit[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    for (GLenum internal : {GLenum(GL_RGBA32F), GLenum(GL_RGBA16F)}) {
        SCOPED_TRACE(internal == GL_RGBA32F ? "RGBA32F" : "RGBA16F");
        texturedFramebuffer(g, internal, GL_RGBA, GL_FLOAT, 1, 1, wide);
        struct {
            GLenum readClamp;
            const float* expect;
        } reads[] = {{GL_TRUE, unit}, {GL_FALSE, wide}, {GL_FIXED_ONLY, wide}};
        for (const auto& r : reads) {
            g.glClampColor(GL_CLAMP_READ_COLOR, r.readClamp);
            float got[4] = {};
            g.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, got);
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(got[c], r.expect[c]) << "read clamp " << r.readClamp << " " << c;
        }
        g.glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
        struct {
            GLenum fragmentClamp;
            const float* expect;
        } draws[] = {{GL_TRUE, unit}, {GL_FIXED_ONLY, wide}, {GL_FALSE, wide}};
        for (const auto& d : draws) {
            g.glClampColor(GL_CLAMP_FRAGMENT_COLOR, d.fragmentClamp);
            g.glWindowPos2i(0, 0);
            g.glDrawPixels(1, 1, GL_RGBA, GL_FLOAT, wide);
            float got[4] = {};
            g.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, got);
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(got[c], d.expect[c]) << "fragment clamp " << d.fragmentClamp << " " << c;
        }
        g.glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FIXED_ONLY);
        g.glClampColor(GL_CLAMP_READ_COLOR, GL_FIXED_ONLY);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A signed normalized target keeps the negative values of a rectangle drawn
// while fragment colours go unclamped; clamped ones (GL_FIXED_ONLY clamps
// for a fixed-point target) reach it at zero and above.
TEST_F(PixelRectangles, SignedNormalizedTargetsKeepTheNegativesOfUnclampedRectangles) {
    const Gl g;
    const float zeros[4] = {};
    const float values[4] = {0.5f, -0.5f, -1.0f, 0.25f};
    const float clamped[4] = {0.5f, 0.0f, 0.0f, 0.25f};
    texturedFramebuffer(g, GL_RGBA8_SNORM, GL_RGBA, GL_FLOAT, 1, 1, zeros);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
    struct {
        GLenum fragmentClamp;
        const float* expect;
    } draws[] = {{GL_TRUE, clamped}, {GL_FIXED_ONLY, clamped}, {GL_FALSE, values}};
    for (const auto& d : draws) {
        g.glClampColor(GL_CLAMP_FRAGMENT_COLOR, d.fragmentClamp);
        g.glWindowPos2i(0, 0);
        g.glDrawPixels(1, 1, GL_RGBA, GL_FLOAT, values);
        float got[4] = {};
        g.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, got);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], d.expect[c], 1.0 / 127) << "fragment clamp " << d.fragmentClamp << " " << c;
    }
    g.glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FIXED_ONLY);
    g.glClampColor(GL_CLAMP_READ_COLOR, GL_FIXED_ONLY);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A rectangle drawn into one layer and level of an array lands there and
// nowhere else: the layers of a level lie one after the other, every layer
// of a level before the next level.
TEST_F(PixelRectangles, ARectangleReachesTheAttachedLayerAndLevel) {
    const Gl g;
    constexpr int kSize = 32, kLayers = 3;
    GLuint texture = 0, fb = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    for (int level = 0; level < 2; ++level)
        g.glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, kSize >> level, kSize >> level, kLayers, 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, nullptr);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    const struct {
        int level, layer;
        float red;
    } draws[] = {{0, 0, 0.2f}, {0, 1, 0.4f}, {0, 2, 0.6f}, {1, 0, 0.8f}, {1, 2, 1.0f}};
    for (const auto& d : draws) {
        g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, d.level, d.layer);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g.glViewport(0, 0, kSize >> d.level, kSize >> d.level);
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glColor4f(d.red, 0, 0, 1);
        g.glRectf(-1, -1, 1, 1);
    }
    for (const auto& d : draws) {
        SCOPED_TRACE(testing::Message() << "level " << d.level << ", layer " << d.layer);
        g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, d.level, d.layer);
        const int last = (kSize >> d.level) - 1;
        for (const int at : {0, last}) {
            uint8_t pixel[4] = {};
            g.glReadPixels(at, at, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            EXPECT_NEAR(pixel[0], d.red * 255, 1) << at;
            EXPECT_EQ(pixel[3], 255) << at;
        }
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteTextures(1, &texture);
}

}  // namespace
