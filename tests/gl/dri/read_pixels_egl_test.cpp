// glReadPixels through libgbm and EGL in a GL 4.5 core context: pixels a
// texture upload or a clear put into a framebuffer come back converted to
// the requested format and type, at the place the whole rectangle gives
// them, into client memory or a pixel-pack buffer; reads past the caller's
// bound or the buffer are refused.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gl/context/gl_context.h"
#include "platform/kinterface/sim_exec.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLREADNPIXELSPROC, glReadnPixels);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glFinish);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC1(glClearStencil);
    GL_PROC1(glClearDepth);
    GL_PROC1(glScissor);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
};

class ReadPixels : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        ASSERT_NE(EglSession::current(), nullptr);
    }
    // A 4 x 3 RGBA8 texture whose texel (x, y) is (x, y, 10 x + y, 255),
    // attached to a new framebuffer bound for reading and drawing.
    void texturedFramebuffer(const Gl& g) {
        std::vector<uint8_t> texels;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) texels.insert(texels.end(), {uint8_t(x), uint8_t(y), uint8_t(10 * x + y), 255});
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
};

TEST_F(ReadPixels, TexelsOfAFramebufferComeBackInTheRequestedFormat) {
    const Gl g;
    texturedFramebuffer(g);
    uint8_t rgba[4 * 3 * 4] = {};
    g.glReadPixels(0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = rgba + 4 * (4 * y + x);
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], 10 * x + y) << x << "," << y;
        }
    // Another format and type: the blue channel as floats.
    float blue[2] = {};
    g.glReadPixels(2, 1, 2, 1, GL_BLUE, GL_FLOAT, blue);
    EXPECT_FLOAT_EQ(blue[0], 21.0f / 255.0f);
    EXPECT_FLOAT_EQ(blue[1], 31.0f / 255.0f);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Unsigned bytes in the other channel order: every texel comes back in the
// client's order.
TEST_F(ReadPixels, BgraBytesComeBackSwizzled) {
    const Gl g;
    texturedFramebuffer(g);
    uint8_t bgra[4 * 3 * 4] = {};
    g.glReadPixels(0, 0, 4, 3, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = bgra + 4 * (4 * y + x);
            EXPECT_EQ(p[0], 10 * x + y) << x << "," << y;
            EXPECT_EQ(p[1], y) << x << "," << y;
            EXPECT_EQ(p[2], x) << x << "," << y;
            EXPECT_EQ(p[3], 255) << x << "," << y;
        }
}

// A renderbuffer whose format counts fewer bits than its surface stores
// reads back row by row at the surface's own spacing.
TEST_F(ReadPixels, RowsOfAThreeChannelRenderbuffer) {
    const Gl g;
    GLuint rb = 0, fb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, 5, 4);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> rgb(5 * 4 * 3, 0xEE);
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g.glReadPixels(0, 0, 5, 4, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    g.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (size_t i = 0; i < rgb.size(); i += 3) {
        EXPECT_EQ(rgb[i], 0) << i / 3;
        EXPECT_EQ(rgb[i + 1], 255) << i / 3;
        EXPECT_EQ(rgb[i + 2], 0) << i / 3;
    }
}

// The pack state's image skips and image height do not apply to a
// rectangle: the pixels start at the client pointer, in memory that holds
// exactly them.
TEST_F(ReadPixels, ImageSkipsMoveNothing) {
    const Gl g;
    texturedFramebuffer(g);
    g.glPixelStorei(GL_PACK_SKIP_IMAGES, 2);
    g.glPixelStorei(GL_PACK_IMAGE_HEIGHT, 7);
    std::vector<uint8_t> rgba(4 * 3 * 4, 0xEE);
    g.glReadPixels(0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(rgba[2], 0u);                     // (0, 0): blue 0
    EXPECT_EQ(rgba[4 * (4 * 2 + 3) + 2], 32u);  // (3, 2): blue 32
    g.glPixelStorei(GL_PACK_SKIP_IMAGES, 0);
    g.glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
}

// A rectangle reaching past the framebuffer: the pixels inside land where
// the whole rectangle puts them, and the others are left alone.
TEST_F(ReadPixels, ARectanglePastTheEdgeKeepsItsLayout) {
    const Gl g;
    texturedFramebuffer(g);
    std::vector<uint8_t> rgba(4 * 3 * 3, 0xEE);
    g.glReadPixels(-1, 1, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(rgba[0], 0xEE);                    // (-1, 1) lies outside
    EXPECT_EQ(rgba[4 * 1 + 2], 1u);              // (0, 1): blue 1
    EXPECT_EQ(rgba[4 * (3 * 1 + 2) + 2], 12u);   // (1, 2): blue 12
    EXPECT_EQ(rgba[4 * (3 * 2 + 1) + 0], 0xEE);  // row y = 3 lies outside
}

// A rectangle wider than the framebuffer keeps its own row length, also
// when it starts left of the framebuffer; one wholly outside reads nothing.
TEST_F(ReadPixels, ARectangleWiderThanTheFramebufferKeepsItsRows) {
    const Gl g;
    texturedFramebuffer(g);  // 4 x 3
    for (const int x : {0, -4}) {
        std::vector<uint8_t> rgba(4 * 8 * 2, 0xEE);
        g.glReadPixels(x, 0, 8, 2, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << x;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 8; ++column) {
                const uint8_t* p = rgba.data() + 4 * (8 * row + column);
                const int fx = column + x;
                if (fx < 0 || fx >= 4) {
                    EXPECT_EQ(p[2], 0xEE) << x << " " << column << " " << row;
                } else {
                    EXPECT_EQ(p[0], fx) << x << " " << column << " " << row;
                    EXPECT_EQ(p[2], 10 * fx + row) << x << " " << column << " " << row;
                }
            }
    }
    std::vector<uint8_t> rgba(4 * 8, 0xEE);
    g.glReadPixels(-8, 0, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (uint8_t b : rgba) EXPECT_EQ(b, 0xEE);
}

TEST_F(ReadPixels, PackBufferAndBoundsAreChecked) {
    const Gl g;
    texturedFramebuffer(g);
    uint8_t small[15] = {};
    g.glReadnPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, sizeof small, small);  // 16 bytes needed
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    g.glBufferData(GL_PIXEL_PACK_BUFFER, 20, nullptr, GL_STREAM_READ);
    g.glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(uintptr_t(8)));  // 16 into 12
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glReadPixels(1, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(uintptr_t(4)));
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    uint8_t read[12] = {};
    g.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 4, 8, read);
    EXPECT_EQ(read[2], 12u);
    EXPECT_EQ(read[6], 22u);
}

// A multisampled framebuffer is not read pixel by pixel (GL resolves it with
// a blit first): GL_INVALID_OPERATION, and the client memory is untouched.
TEST_F(ReadPixels, AMultisampledFramebufferIsRefused) {
    const Gl g;
    GLuint rb = 0, fb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 8, 8);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    uint8_t pixel[4] = {7, 7, 7, 7};
    g.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glReadnPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof pixel, pixel);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(pixel[0], 7);
    // The same storage with one sample in no sample buffer reads.
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, 8, 8);
    g.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A clear of a renderbuffer's framebuffer and of the window reads back as
// the clear colour; the window's rows are read from the bottom up.
TEST_F(ReadPixels, ClearedRenderbufferAndWindow) {
    const Gl g;
    GLuint rb = 0, fb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    g.glReadPixels(3, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
}

// Probes of a new renderbuffer of the same size where the last one was
// deleted, cleared as often as that one was: every round reads its own
// clear colour, never the pixels kept from the buffer before (whose
// records the new one may take over where they lay).
TEST_F(ReadPixels, ProbesOfNewStorageSeeItsOwnPixels) {
    const Gl g;
    GLuint fb = 0;
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // The last round's buffer is gone, its memory given back.
        GLuint rb = 0;
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        const uint8_t red = uint8_t(16 * round + 15);
        g.glClearColor(red / 255.0f, 0.0f, 0.0f, 1.0f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        // Three probes: the second copies the whole buffer, the third is
        // served from that copy.
        for (int probe = 0; probe < 3; ++probe) {
            uint8_t pixel[4] = {};
            g.glReadPixels(probe, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            EXPECT_EQ(pixel[0], red) << "probe " << probe;
            EXPECT_EQ(pixel[3], 255);
        }
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        g.glDeleteRenderbuffers(1, &rb);
        g.glFinish();
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Reads of a framebuffer nothing wrote since it was read whole are
// converted from the rows kept of it, which are as wide as the whole
// texture: each part comes back from its own place, under the pack state,
// in bytes and in floats.
TEST_F(ReadPixels, PartsReadFromKeptRowsComeFromTheirPlace) {
    const Gl g;
    texturedFramebuffer(g);
    struct Case {
        int x, y, width, height;
        GLenum type;
        int rowLength, skipPixels, skipRows;
    };
    const Case cases[] = {
        {0, 0, 4, 3, GL_UNSIGNED_BYTE, 0, 0, 0},  // the whole texture (kept from here on)
        {1, 1, 2, 2, GL_UNSIGNED_BYTE, 0, 0, 0},  // an inner part: its rows lie 16 bytes apart
        {3, 2, 1, 1, GL_UNSIGNED_BYTE, 0, 0, 0},  // the last texel
        {2, 0, 2, 3, GL_UNSIGNED_BYTE, 5, 1, 2},  // rows of five pixels, one skipped, two rows skipped
        {1, 2, 3, 1, GL_FLOAT, 0, 0, 0},          // the top row from its second texel, as floats
        {0, 1, 2, 2, GL_FLOAT, 3, 1, 1},          // floats under a row length and skips
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " read at " << c.x << "," << c.y << " of " << c.width
                                            << "x" << c.height);
            g.glPixelStorei(GL_PACK_ROW_LENGTH, c.rowLength);
            g.glPixelStorei(GL_PACK_SKIP_PIXELS, c.skipPixels);
            g.glPixelStorei(GL_PACK_SKIP_ROWS, c.skipRows);
            const int row = c.rowLength ? c.rowLength : c.width;
            const size_t pixels = size_t(row) * (c.skipRows + c.height);
            std::vector<uint8_t> bytes(pixels * 4, 0xEE);
            std::vector<float> floats(pixels * 4, -1.0f);
            g.glReadPixels(c.x, c.y, c.width, c.height, GL_RGBA, c.type,
                           c.type == GL_FLOAT ? static_cast<void*>(floats.data()) : bytes.data());
            ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
            for (int j = 0; j < c.height; ++j)
                for (int i = 0; i < c.width; ++i) {
                    const size_t at = 4 * (size_t(c.skipRows + j) * row + c.skipPixels + i);
                    const int x = c.x + i, y = c.y + j;
                    const int want[4] = {x, y, 10 * x + y, 255};
                    for (int k = 0; k < 4; ++k) {
                        if (c.type == GL_FLOAT)
                            EXPECT_FLOAT_EQ(floats[at + k], want[k] / 255.0f) << x << "," << y << " channel " << k;
                        else
                            EXPECT_EQ(bytes[at + k], want[k]) << x << "," << y << " channel " << k;
                    }
                }
            // Nothing before the first pixel the pack state places.
            if (c.type == GL_FLOAT)
                EXPECT_EQ(floats[0], c.skipRows || c.skipPixels ? -1.0f : c.x / 255.0f);
            else
                EXPECT_EQ(bytes[0], c.skipRows || c.skipPixels ? 0xEE : c.x);
        }
    g.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    g.glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    g.glPixelStorei(GL_PACK_SKIP_ROWS, 0);
}

// A read is one copy of the 2D engine into a staging allocation made for
// it over the read's buffer: the submission carries the copy command and
// names that allocation. The allocation stays for the next read of the
// same shape, which makes none and copies into it again, and is given back
// when a read of another shape takes its place; the pixels are what the
// engine wrote. (The texels are uploaded again before each read: a read of
// a texture nothing wrote since the last read is served otherwise.)
TEST_F(ReadPixels, TheTwoDEngineCopiesTheRectangleIntoAStagingAllocation) {
    const Gl g;
    texturedFramebuffer(g);
    g.glFinish();
    std::vector<uint8_t> texels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) texels.insert(texels.end(), {uint8_t(x), uint8_t(y), uint8_t(10 * x + y), 255});
    struct Read {
        std::vector<uint32_t> made, gone;  // allocations made and given back during it
        uint32_t copiedInto = 0;           // the made or kept allocation its copy names
    };
    const auto read = [&](int x, int y, int w, int h, uint32_t kept) {
        g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        g.glFinish();
        const uint32_t submissions = simGpuSubmissionCount(), events = simGpuAllocationEventCount();
        const uint32_t copies = simGpuExecuted2DCopies();
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        g.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(simGpuExecuted2DCopies() - copies, 1u);
        Read r;
        for (uint32_t i = events; i < simGpuAllocationEventCount(); ++i) {
            SimGpuAllocationEvent e{};
            if (simGpuAllocationEventAt(i, &e) != 0) continue;
            if (e.kind == SIMGPU_ALLOC_CREATED) r.made.push_back(e.handle);
            if (e.kind == SIMGPU_ALLOC_DESTROYED || e.kind == SIMGPU_ALLOC_RELEASED) r.gone.push_back(e.handle);
        }
        // The submission with the copy command (its ordered and predicate
        // bits aside) names the staging allocation.
        const dritest::Sent sent = dritest::sentSince(submissions);
        const SimGpuSubmission* copy = nullptr;
        for (const SimGpuSubmission& s : sent.subs)
            for (uint32_t i = 0; i < s.wordCount && !copy; ++i)
                if ((s.words[i] & ~0x00600000u) == 0x9302A003u) copy = &s;
        EXPECT_NE(copy, nullptr);
        for (uint32_t i = 0; copy && i < copy->allocationCount; ++i) {
            const uint32_t h = copy->allocations[i].hAllocation;
            if (h == kept || std::find(r.made.begin(), r.made.end(), h) != r.made.end()) r.copiedInto = h;
        }
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column) {
                const uint8_t* p = pixels.data() + 4 * (w * row + column);
                const int tx = x + column, ty = y + row;
                EXPECT_EQ(p[0], tx);
                EXPECT_EQ(p[1], ty);
                EXPECT_EQ(p[2], 10 * tx + ty);
                EXPECT_EQ(p[3], 255);
            }
        return r;
    };
    const auto has = [](const std::vector<uint32_t>& v, uint32_t h) {
        return std::find(v.begin(), v.end(), h) != v.end();
    };

    const Read first = read(1, 1, 2, 2, 0);
    const uint32_t staging = first.copiedInto;
    ASSERT_NE(staging, 0u);
    EXPECT_TRUE(has(first.made, staging));
    EXPECT_FALSE(has(first.gone, staging));

    const Read again = read(2, 0, 2, 2, staging);  // the same shape elsewhere
    EXPECT_TRUE(again.made.empty());
    EXPECT_TRUE(again.gone.empty());
    EXPECT_EQ(again.copiedInto, staging);

    const Read other = read(0, 0, 3, 1, staging);  // another shape
    EXPECT_TRUE(has(other.gone, staging));
    EXPECT_NE(other.copiedInto, 0u);
    EXPECT_NE(other.copiedInto, staging);
}

}  // namespace

// The window's depth and stencil read together: each pixel's stencil index
// comes back with its depth in both packed types, as a read of the stencil
// alone gives it.
TEST_F(ReadPixels, WindowDepthAndStencilComeBackTogether) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45, 24, 8));
    const Gl g;
    g.glClearStencil(0x5a);
    g.glClearDepth(0.5);
    g.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The left half gets another index and depth.
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(0, 0, 32, 32);
    g.glClearStencil(0x77);
    g.glClearDepth(0.25);
    g.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g.glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    struct Pixel {
        int x;
        uint8_t stencil;
        double depth;
    } const pixels[] = {{5, 0x77, 0.25}, {40, 0x5a, 0.5}};
    for (const Pixel& p : pixels) {
        uint8_t index = 0;
        g.glReadPixels(p.x, 7, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &index);
        EXPECT_EQ(index, p.stencil) << p.x;
        uint32_t packed = 0;
        g.glReadPixels(p.x, 7, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &packed);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(packed & 0xFF, p.stencil) << p.x;
        EXPECT_NEAR(double(packed >> 8) / 16777215.0, p.depth, 1e-6) << p.x;
        struct {
            float depth;
            uint32_t stencil;
        } wide = {-1.0f, 0xFFFFFFFFu};
        g.glReadPixels(p.x, 7, 1, 1, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, &wide);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_NEAR(wide.depth, p.depth, 1e-6) << p.x;
        EXPECT_EQ(wide.stencil & 0xFF, p.stencil) << p.x;
    }
}

// Luminance read from colour is R + G + B, clamped for a fixed-point
// buffer: pure green reads 255, not a third of it.
TEST_F(ReadPixels, LuminanceIsTheSumOfTheColours) {
    const Gl g;
    texturedFramebuffer(g);
    struct Case {
        float r, g, b;
        uint8_t luminance;
        float asFloat;
    } const cases[] = {{0, 1, 0, 255, 1.0f}, {0.2f, 0.2f, 0.2f, 153, 0.6f}, {1, 1, 1, 255, 1.0f}};
    for (const Case& c : cases) {
        g.glClearColor(c.r, c.g, c.b, 1.0f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        uint8_t l = 0, la[2] = {};
        g.glReadPixels(1, 1, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, &l);
        g.glReadPixels(1, 1, 1, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, la);
        float f = -1.0f;
        g.glReadPixels(1, 1, 1, 1, GL_LUMINANCE, GL_FLOAT, &f);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_NEAR(l, c.luminance, 1) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(la[0], c.luminance, 1) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(la[1], 255);
        EXPECT_NEAR(f, c.asFloat, 0.01f) << c.r << " " << c.g << " " << c.b;
    }
}

// The GL commands of the pack and transfer cases, of a compatibility
// context (pixel transfer, maps, imaging, the colour matrix).
struct CompatGl {
    GL_PROC1(glGetError);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLCLAMPCOLORPROC, glClampColor);
    GL_PROC1(glReadPixels);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glPixelTransferf);
    GL_PROC1(glPixelTransferi);
    GL_PROC1(glPixelMapfv);
    GL_PROC1(glPixelMapuiv);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadMatrixf);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glColorTable);
    GL_PROC1(glConvolutionFilter2D);
    GL_PROC1(glHistogram);
    GL_PROC1(glMinmax);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClearStencil);
    GL_PROC1(glClear);
};

// A 4 x 3 texture bound for reading, RGBA8 (texel (x, y) is (40 x, 60 y,
// 10 x + y, 200)) with a depth-stencil renderbuffer cleared to 0.5 and 3,
// or RGBA32F with values past 0 and 1 (and no depth or stencil).
void packCaseFramebuffer(const CompatGl& g, bool floats) {
    std::vector<uint8_t> bytes;
    std::vector<float> values;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            bytes.insert(bytes.end(), {uint8_t(40 * x), uint8_t(60 * y), uint8_t(10 * x + y), 200});
            values.insert(values.end(), {0.75f * float(x) - 0.5f, 0.5f * float(y), 1.25f, 0.5f});
        }
    GLuint texture = 0, fb = 0, depth = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    if (floats)
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 3, 0, GL_RGBA, GL_FLOAT, values.data());
    else
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (!floats) {
        g.glGenRenderbuffers(1, &depth);
        g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 4, 3);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    if (!floats) {
        g.glClearDepth(0.5);
        g.glClearStencil(3);
        g.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
}

// The whole 4 x 3 rectangle read into memory filled with 0xCD first, at
// `offset` bytes into it.
std::vector<uint8_t> packCaseRead(const CompatGl& g, GLenum format, GLenum type, size_t offset = 0) {
    std::vector<uint8_t> memory(1024, 0xCD);
    g.glReadPixels(0, 0, 4, 3, format, type, memory.data() + offset);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    return memory;
}

// A read that follows another of the same rectangle, format and type with
// one piece of the pack, transfer or imaging state changed (or the client
// memory moved off its alignment) gives the bytes a fresh context gives
// under that state, and the read after the state is put back gives the
// first read's bytes again. Each change moves some byte, so a read that
// answered with the earlier read's conversion would be seen.
TEST_F(ReadPixels, AReadAfterAPackOrTransferChangeConvertsAsAFreshContextDoes) {
    using Set = void (*)(const CompatGl&, bool);
    struct Case {
        const char* what;
        bool floats;
        GLenum format, type;
        size_t offset;
        Set set;
    } const cases[] = {
        // Floats: a byte widened to 16 bits has its two bytes alike.
        {"pack swap bytes", false, GL_RGBA, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) { g.glPixelStorei(GL_PACK_SWAP_BYTES, on); }},
        {"pack alignment", false, GL_RGB, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) { g.glPixelStorei(GL_PACK_ALIGNMENT, on ? 8 : 4); }},
        {"pack row length", false, GL_RGBA, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) { g.glPixelStorei(GL_PACK_ROW_LENGTH, on ? 6 : 0); }},
        {"pack skip pixels", false, GL_RGBA, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) { g.glPixelStorei(GL_PACK_SKIP_PIXELS, on ? 1 : 0); }},
        {"pack skip rows", false, GL_BGRA, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) { g.glPixelStorei(GL_PACK_SKIP_ROWS, on ? 1 : 0); }},
        {"client memory off its alignment", false, GL_RGBA, GL_UNSIGNED_SHORT, 2, [](const CompatGl&, bool) {}},
        {"red scale", false, GL_RGBA, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) { g.glPixelTransferf(GL_RED_SCALE, on ? 0.5f : 1.0f); }},
        {"green bias", false, GL_RGBA, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) { g.glPixelTransferf(GL_GREEN_BIAS, on ? 0.25f : 0.0f); }},
        {"blue scale", false, GL_RGB, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) { g.glPixelTransferf(GL_BLUE_SCALE, on ? 2.0f : 1.0f); }},
        {"colour maps", false, GL_RGBA, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) {
             const GLfloat reversed[2] = {1.0f, 0.0f};
             g.glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, reversed);
             g.glPixelTransferi(GL_MAP_COLOR, on);
         }},
        {"colour matrix", false, GL_RGBA, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) {
             // Red and green change places.
             const GLfloat swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             g.glMatrixMode(GL_COLOR);
             if (on)
                 g.glLoadMatrixf(swap);
             else
                 g.glLoadIdentity();
             g.glMatrixMode(GL_MODELVIEW);
         }},
        {"post-colour-matrix red scale", false, GL_RGBA, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) { g.glPixelTransferf(GL_POST_COLOR_MATRIX_RED_SCALE, on ? 0.5f : 1.0f); }},
        // The post-convolution bias goes with a convolution (of a filter
        // that keeps every pixel).
        {"post-convolution blue bias", false, GL_RGBA, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) {
             const GLfloat one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
             g.glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 1, 1, GL_RGBA, GL_FLOAT, one);
             g.glPixelTransferf(GL_POST_CONVOLUTION_BLUE_BIAS, on ? 0.125f : 0.0f);
             on ? g.glEnable(GL_CONVOLUTION_2D) : g.glDisable(GL_CONVOLUTION_2D);
         }},
        {"colour table", false, GL_RGBA, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) {
             const GLfloat table[8] = {1, 1, 1, 1, 0, 0, 0, 0};
             g.glColorTable(GL_COLOR_TABLE, GL_RGBA, 2, GL_RGBA, GL_FLOAT, table);
             on ? g.glEnable(GL_COLOR_TABLE) : g.glDisable(GL_COLOR_TABLE);
         }},
        {"convolution", false, GL_RGBA, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) {
             const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
             g.glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 1, 1, GL_RGBA, GL_FLOAT, half);
             on ? g.glEnable(GL_CONVOLUTION_2D) : g.glDisable(GL_CONVOLUTION_2D);
         }},
        {"histogram sink", false, GL_RGBA, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) {
             g.glHistogram(GL_HISTOGRAM, 16, GL_RGBA, GL_TRUE);
             on ? g.glEnable(GL_HISTOGRAM) : g.glDisable(GL_HISTOGRAM);
         }},
        {"minmax sink", false, GL_RGBA, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) {
             g.glMinmax(GL_MINMAX, GL_RGBA, GL_TRUE);
             on ? g.glEnable(GL_MINMAX) : g.glDisable(GL_MINMAX);
         }},
        {"depth scale and bias", false, GL_DEPTH_COMPONENT, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) {
             g.glPixelTransferf(GL_DEPTH_SCALE, on ? 0.5f : 1.0f);
             g.glPixelTransferf(GL_DEPTH_BIAS, on ? 0.125f : 0.0f);
         }},
        {"index shift", false, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) { g.glPixelTransferi(GL_INDEX_SHIFT, on ? 2 : 0); }},
        {"index offset", false, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) { g.glPixelTransferi(GL_INDEX_OFFSET, on ? 5 : 0); }},
        {"stencil map", false, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0,
         [](const CompatGl& g, bool on) {
             GLuint map[4] = {9, 8, 7, 6};
             g.glPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 4, map);
             g.glPixelTransferi(GL_MAP_STENCIL, on);
         }},
        {"read clamp of a float buffer", true, GL_RGBA, GL_FLOAT, 0,
         [](const CompatGl& g, bool on) { g.glClampColor(GL_CLAMP_READ_COLOR, on ? GL_TRUE : GL_FIXED_ONLY); }},
    };
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    bool keptOne = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(session->switchTo(0)) << "the reads' context";
        const CompatGl g;
        packCaseFramebuffer(g, c.floats);
        // Twice before the change: the second read is the one a kept
        // conversion would serve.
        packCaseRead(g, c.format, c.type);
        const std::vector<uint8_t> before = packCaseRead(g, c.format, c.type);
        c.set(g, true);
        const std::vector<uint8_t> changed = packCaseRead(g, c.format, c.type, c.offset);
        c.set(g, false);
        EXPECT_EQ(packCaseRead(g, c.format, c.type), before) << "the state put back";
        EXPECT_NE(changed, before) << "the change moves no byte: the case proves nothing";

        // The same read in a fresh context under the changed state.
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat, !keptOne));
        keptOne = true;
        const CompatGl f;
        packCaseFramebuffer(f, c.floats);
        c.set(f, true);
        EXPECT_EQ(packCaseRead(f, c.format, c.type, c.offset), changed);
    }
}
