// Pixel buffers whose rows start inside a pixel, through libgbm and EGL on
// the simulated GPU in a compatibility context. GL takes any offset that is
// a whole number of the type's elements (an RGBA8 image from byte 1, a
// float image from byte 4), and unpack row lengths that put the rows on odd
// bytes. Each upload is drawn with (so it reaches the texture's resource),
// read back, and compared with the same texels given from client memory;
// glDrawPixels from such a buffer, and glReadPixels and glGetTexImage into a
// pack buffer at such an offset, give what the client-memory forms give.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/fbo_target.h"
#include "tests/gl/dri/textured_rect.h"

namespace {

constexpr int kWidth = 8, kHeight = 6, kDepth = 3;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexSubImage1D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glDrawPixels);
    GL_PROC1(glRasterPos2i);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE1DPROC, glFramebufferTexture1D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer);
    GL_PROC(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
    GL_PROC(PFNGLTEXSTORAGE3DPROC, glTexStorage3D);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
};

// The texel formats: each a format the texture keeps as given, so the
// upload from a buffer is not converted on the way.
struct Texels {
    const char* name;
    GLenum internal, format, type;
    int bytes;  // of one texel
};
constexpr Texels kRgba8{"RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
constexpr Texels kRgba16{"RGBA16", GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8};
constexpr Texels kRgba32f{"RGBA32F", GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};

// The level given anew on a drawn texture, a new texture's first level, a
// sub-image of a drawn texture, one of a drawn texture of immutable
// storage, or one of a drawn texture whose level was read back (so that its
// CPU copy is current beside the resource).
enum class Call { Image, FirstImage, SubImage, StorageSubImage, SubImageAfterReadBack };

struct Case {
    const char* what;
    GLenum target;
    Call call;
    Texels texels;
    GLintptr offset;  // of the texels in the buffer
    GLint rowLength;  // unpack row length in texels (0: the width)
    GLint alignment;  // unpack alignment
};

// Bytes different in every position, none zero, and for float texels
// floats between 0 and 1 that survive the round trip.
std::vector<uint8_t> pattern(size_t bytes, const Texels& t, uint8_t seed) {
    std::vector<uint8_t> out(bytes);
    if (t.type == GL_FLOAT) {
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            const float f = float((i / 4 + seed) % 97 + 1) / 128.0f;
            memcpy(&out[i], &f, 4);
        }
    } else {
        for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t((i * 7 + seed) % 251 + 1);
    }
    return out;
}

class PixelBufferOffsetsEgl : public dritest::EglSessionTest {
protected:
    int dims(GLenum target) const { return target == GL_TEXTURE_1D ? 1 : target == GL_TEXTURE_2D ? 2 : 3; }
    GLuint target_ = 0;  // the framebuffer the draws go to
    static bool isSub(const Case& c) {
        return c.call == Call::SubImage || c.call == Call::StorageSubImage || c.call == Call::SubImageAfterReadBack;
    }

    // A texture of the case's target and format, the whole level given from
    // `base`, drawn with once so that its level lives in the resource.
    GLuint residentTexture(const Case& c, const std::vector<uint8_t>& base) {
        GLuint texture = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(c.target, texture);
        gl.glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (c.call == Call::StorageSubImage) storage(c);
        image(c, base.data(), c.call == Call::StorageSubImage);
        if (c.target == GL_TEXTURE_2D_ARRAY)
            attachedLayers(c, texture);
        else
            draw(c.target);
        return texture;
    }

    // Immutable storage of the case's shape.
    void storage(const Case& c) {
        if (dims(c.target) == 2)
            gl.glTexStorage2D(c.target, 1, c.texels.internal, kWidth, kHeight);
        else
            gl.glTexStorage3D(c.target, 1, c.texels.internal, kWidth, kHeight, kDepth);
    }

    // The whole level from `pixels`; into immutable storage as a sub-image.
    void image(const Case& c, const void* pixels, bool intoStorage = false) {
        const Texels& t = c.texels;
        if (intoStorage && dims(c.target) == 2)
            gl.glTexSubImage2D(c.target, 0, 0, 0, kWidth, kHeight, t.format, t.type, pixels);
        else if (intoStorage)
            gl.glTexSubImage3D(c.target, 0, 0, 0, 0, kWidth, kHeight, kDepth, t.format, t.type, pixels);
        else if (c.target == GL_TEXTURE_1D)
            gl.glTexImage1D(c.target, 0, GLint(t.internal), kWidth, 0, t.format, t.type, pixels);
        else if (c.target == GL_TEXTURE_2D)
            gl.glTexImage2D(c.target, 0, GLint(t.internal), kWidth, kHeight, 0, t.format, t.type, pixels);
        else
            gl.glTexImage3D(c.target, 0, GLint(t.internal), kWidth, kHeight, kDepth, 0, t.format, t.type, pixels);
    }

    // The sub-image of the cases: columns 2-6, rows 1-4, slices 1-2.
    static constexpr int kX = 2, kY = 1, kZ = 1, kSubWidth = 5, kSubHeight = 4, kSubDepth = 2;
    int subHeight(const Case& c) const { return dims(c.target) >= 2 ? kSubHeight : 1; }
    int subDepth(const Case& c) const { return dims(c.target) == 3 ? kSubDepth : 1; }
    int levelHeight(const Case& c) const { return dims(c.target) >= 2 ? kHeight : 1; }
    int levelDepth(const Case& c) const { return dims(c.target) == 3 ? kDepth : 1; }

    void subImage(const Case& c, const void* pixels) {
        const Texels& t = c.texels;
        if (c.target == GL_TEXTURE_1D)
            gl.glTexSubImage1D(c.target, 0, kX, kSubWidth, t.format, t.type, pixels);
        else if (c.target == GL_TEXTURE_2D)
            gl.glTexSubImage2D(c.target, 0, kX, kY, kSubWidth, kSubHeight, t.format, t.type, pixels);
        else
            gl.glTexSubImage3D(c.target, 0, kX, kY, kZ, kSubWidth, kSubHeight, kSubDepth, t.format, t.type, pixels);
    }

    // One textured quad: the draw takes the texture's pending levels into
    // its resource.
    void draw(GLenum target) {
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glEnable(target);
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        dritest::texturedRect(gl, -1, -1, 1, 1);
        gl.glDisable(target);
    }

    // Each slice or layer of the level read through a framebuffer it is
    // attached to, one after the other: what the texture's resource holds.
    std::vector<uint8_t> attachedLayers(const Case& c, GLuint texture) {
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> out;
        for (int z = 0; z < levelDepth(c); ++z) {
            if (c.target == GL_TEXTURE_1D)
                gl.glFramebufferTexture1D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, c.target, texture, 0);
            else if (c.target == GL_TEXTURE_2D)
                gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, c.target, texture, 0);
            else
                gl.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, z);
            EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            std::vector<uint8_t> pixels(size_t(kWidth) * levelHeight(c) * c.texels.bytes);
            gl.glReadPixels(0, 0, kWidth, levelHeight(c), c.texels.format, c.texels.type, pixels.data());
            out.insert(out.end(), pixels.begin(), pixels.end());
        }
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target_);
        gl.glDeleteFramebuffers(1, &framebuffer);
        return out;
    }

    // The whole level as tightly packed texels.
    std::vector<uint8_t> level(const Case& c) {
        std::vector<uint8_t> out(size_t(kWidth) * levelHeight(c) * levelDepth(c) * c.texels.bytes, 0);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.glGetTexImage(c.target, 0, c.texels.format, c.texels.type, out.data());
        return out;
    }

    // The level as made from `base`.
    std::vector<uint8_t> baseLevel(const Case& c, const std::vector<uint8_t>& base) const {
        return std::vector<uint8_t>(base.begin(), base.begin() + ptrdiff_t(size_t(kWidth) * levelHeight(c) *
                                                                           levelDepth(c) * size_t(c.texels.bytes)));
    }

    // What the level holds after the case's upload: the base level with
    // the texels' rows (rowLength apart) in the image or the sub-image.
    std::vector<uint8_t> expected(const Case& c, const std::vector<uint8_t>& base, const std::vector<uint8_t>& texels) {
        const size_t e = size_t(c.texels.bytes);
        const int h = levelHeight(c), d = levelDepth(c);
        std::vector<uint8_t> out(base.begin(), base.begin() + ptrdiff_t(size_t(kWidth) * h * d * e));
        const bool sub = isSub(c);
        const int x0 = sub ? kX : 0, y0 = sub && h > 1 ? kY : 0, z0 = sub && d > 1 ? kZ : 0;
        const int width = sub ? kSubWidth : kWidth, height = sub ? subHeight(c) : h, depth = sub ? subDepth(c) : d;
        const size_t row = size_t(c.rowLength ? c.rowLength : width) * e;
        for (int z = 0; z < depth; ++z)
            for (int y = 0; y < height; ++y)
                memcpy(&out[((size_t(z0 + z) * h + size_t(y0 + y)) * kWidth + size_t(x0)) * e],
                       &texels[(size_t(z) * height + size_t(y)) * row], size_t(width) * e);
        return out;
    }

    struct Result {
        std::vector<uint8_t> drawn, level;
    };

    // The case's upload from `pixels` (client memory, or an offset into
    // `buffer` when one is named) into a resident texture made from `base`:
    // what the texture draws, and the level read back.
    Result upload(const Case& c, const std::vector<uint8_t>& base, GLuint buffer, const void* pixels) {
        GLuint texture = 0;
        if (c.call == Call::FirstImage) {
            gl.glGenTextures(1, &texture);
            gl.glBindTexture(c.target, texture);
            gl.glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        } else {
            texture = residentTexture(c, base);
            if (c.call == Call::SubImageAfterReadBack) {
                EXPECT_TRUE(level(c) == baseLevel(c, base));
            }
        }
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, c.rowLength);
        if (c.call == Call::Image || c.call == Call::FirstImage)
            image(c, pixels);
        else
            subImage(c, pixels);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        Result out{attachedLayers(c, texture), level(c)};
        gl.glDeleteTextures(1, &texture);
        return out;
    }

    Gl gl;
};

TEST_F(PixelBufferOffsetsEgl, UploadsFromInsideAPixelMatchTheClientMemoryUpload) {
    const Case cases[] = {
        {"2D image, RGBA8 from byte 1", GL_TEXTURE_2D, Call::Image, kRgba8, 1, 0, 1},
        {"2D first image, RGBA8 from byte 1", GL_TEXTURE_2D, Call::FirstImage, kRgba8, 1, 0, 1},
        {"2D first image, RGBA32F from byte 4", GL_TEXTURE_2D, Call::FirstImage, kRgba32f, 4, 0, 4},
        {"1D first image, RGBA16 from byte 2", GL_TEXTURE_1D, Call::FirstImage, kRgba16, 2, 0, 2},
        {"3D first image, RGBA8 from byte 3", GL_TEXTURE_3D, Call::FirstImage, kRgba8, 3, 0, 1},
        {"2D image, RGBA8 from byte 258", GL_TEXTURE_2D, Call::Image, kRgba8, 258, 0, 1},
        {"2D image, RGBA16 from byte 2", GL_TEXTURE_2D, Call::Image, kRgba16, 2, 0, 2},
        {"2D image, RGBA32F from byte 4", GL_TEXTURE_2D, Call::Image, kRgba32f, 4, 0, 4},
        {"2D sub-image, RGBA8 from byte 3", GL_TEXTURE_2D, Call::SubImage, kRgba8, 3, 0, 1},
        {"2D sub-image, RGBA32F from byte 12", GL_TEXTURE_2D, Call::SubImage, kRgba32f, 12, 0, 4},
        {"2D sub-image, rows of 7 texels from byte 1", GL_TEXTURE_2D, Call::SubImage, kRgba8, 1, 7, 1},
        {"1D image, RGBA8 from byte 2", GL_TEXTURE_1D, Call::Image, kRgba8, 2, 0, 1},
        {"1D sub-image, RGBA16 from byte 6", GL_TEXTURE_1D, Call::SubImage, kRgba16, 6, 0, 2},
        {"3D image, RGBA8 from byte 1", GL_TEXTURE_3D, Call::Image, kRgba8, 1, 0, 1},
        {"3D sub-image, RGBA8 from byte 5", GL_TEXTURE_3D, Call::SubImage, kRgba8, 5, 0, 1},
        {"3D sub-image, RGBA32F from byte 8", GL_TEXTURE_3D, Call::SubImage, kRgba32f, 8, 0, 4},
        {"2D array sub-image, RGBA8 from byte 1", GL_TEXTURE_2D_ARRAY, Call::SubImage, kRgba8, 1, 0, 1},
        {"2D array first image, RGBA16 from byte 2", GL_TEXTURE_2D_ARRAY, Call::FirstImage, kRgba16, 2, 0, 2},
        {"2D storage sub-image, RGBA8 from byte 1", GL_TEXTURE_2D, Call::StorageSubImage, kRgba8, 1, 0, 1},
        {"3D storage sub-image, RGBA32F from byte 4", GL_TEXTURE_3D, Call::StorageSubImage, kRgba32f, 4, 0, 4},
        {"2D sub-image after a read-back, RGBA8 from byte 1", GL_TEXTURE_2D, Call::SubImageAfterReadBack, kRgba8, 1, 0,
         1},
        {"2D array sub-image after a read-back, RGBA8 from byte 1", GL_TEXTURE_2D_ARRAY, Call::SubImageAfterReadBack,
         kRgba8, 1, 0, 1},
        {"2D array sub-image after a read-back, RGBA32F from byte 4", GL_TEXTURE_2D_ARRAY, Call::SubImageAfterReadBack,
         kRgba32f, 4, 0, 4},
        {"2D storage sub-image, RGBA32F from byte 4", GL_TEXTURE_2D, Call::StorageSubImage, kRgba32f, 4, 0, 4},
        {"3D storage sub-image, RGBA8 from byte 3", GL_TEXTURE_3D, Call::StorageSubImage, kRgba8, 3, 0, 1},
        {"2D array storage sub-image, RGBA8 from byte 1", GL_TEXTURE_2D_ARRAY, Call::StorageSubImage, kRgba8, 1, 0, 1},
        {"2D array storage sub-image, RGBA32F from byte 4", GL_TEXTURE_2D_ARRAY, Call::StorageSubImage, kRgba32f, 4, 0,
         4},
        {"2D array storage sub-image, RGBA16 from byte 2", GL_TEXTURE_2D_ARRAY, Call::StorageSubImage, kRgba16, 2, 0,
         2},
        {"2D array sub-image, RGBA32F from byte 4", GL_TEXTURE_2D_ARRAY, Call::SubImage, kRgba32f, 4, 0, 4},
        {"2D image, RGBA8 from byte 4 (whole pixels)", GL_TEXTURE_2D, Call::Image, kRgba8, 4, 0, 1},
    };
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    dritest::FboTarget<Gl> target(gl, kWidth, kHeight);
    ASSERT_TRUE(target.complete());
    target_ = target.name();
    gl.glViewport(0, 0, kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int width = !isSub(c) ? kWidth : kSubWidth;
        const int height = !isSub(c) ? levelHeight(c) : subHeight(c);
        const int depth = !isSub(c) ? levelDepth(c) : subDepth(c);
        const int rowTexels = c.rowLength ? c.rowLength : width;
        const size_t bytes = size_t(rowTexels) * c.texels.bytes * height * depth;
        const std::vector<uint8_t> base = pattern(size_t(kWidth) * kHeight * kDepth * c.texels.bytes, c.texels, 3);
        const std::vector<uint8_t> texels = pattern(bytes, c.texels, 101);

        const Result fromClient = upload(c, base, 0, texels.data());
        ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_TRUE(fromClient.level == expected(c, base, texels));

        GLuint buffer = 0;
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        std::vector<uint8_t> stored(size_t(c.offset), 0xEE);
        stored.insert(stored.end(), texels.begin(), texels.end());
        gl.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(stored.size()), stored.data(), GL_STREAM_DRAW);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        const Result fromBuffer = upload(c, base, buffer, reinterpret_cast<const void*>(c.offset));
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(fromBuffer.drawn == fromClient.drawn);
        EXPECT_TRUE(fromBuffer.level == fromClient.level);
        gl.glDeleteBuffers(1, &buffer);
    }
}

// glDrawPixels from an unpack buffer at offsets inside a pixel draws what
// the client-memory form draws; glReadPixels and glGetTexImage into a pack
// buffer at such offsets write what the client-memory forms write, and
// leave the bytes before the offset alone.
TEST_F(PixelBufferOffsetsEgl, DrawPixelsAndPacksAtOffsetsInsideAPixel) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    dritest::FboTarget<Gl> target(gl, kWidth, kHeight);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, kWidth, kHeight);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    const std::vector<uint8_t> texels = pattern(bytes, kRgba8, 17);
    auto readBack = [&] {
        std::vector<uint8_t> out(bytes);
        gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glRasterPos2i(-1, -1);
    gl.glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const std::vector<uint8_t> drawnFromClient = readBack();
    ASSERT_EQ(drawnFromClient, texels);

    for (GLintptr offset : {1, 2, 3, 257}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        GLuint buffer = 0;
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        std::vector<uint8_t> stored(size_t(offset), 0xEE);
        stored.insert(stored.end(), texels.begin(), texels.end());
        gl.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(stored.size()), stored.data(), GL_STREAM_DRAW);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(offset));
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(readBack() == drawnFromClient);

        // The same pixels packed into a buffer at the offset, from the
        // framebuffer and from a texture.
        GLuint texture = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.glEnable(GL_TEXTURE_2D);
        dritest::texturedRect(gl, -1, -1, 1, 1);
        gl.glDisable(GL_TEXTURE_2D);
        for (const bool fromTexture : {false, true}) {
            SCOPED_TRACE(fromTexture ? "glGetTexImage" : "glReadPixels");
            gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            const std::vector<uint8_t> fill(stored.size(), 0x5A);
            gl.glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(fill.size()), fill.data(), GL_STREAM_READ);
            if (fromTexture)
                gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(offset));
            else
                gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(offset));
            std::vector<uint8_t> packed(fill.size());
            gl.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(packed.size()), packed.data());
            gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_TRUE(std::vector<uint8_t>(packed.begin(), packed.begin() + offset) ==
                        std::vector<uint8_t>(size_t(offset), 0x5A));
            EXPECT_TRUE(std::vector<uint8_t>(packed.begin() + offset, packed.end()) == texels);
        }
        gl.glDeleteTextures(1, &texture);
        gl.glDeleteBuffers(1, &buffer);
    }
}

}  // namespace
