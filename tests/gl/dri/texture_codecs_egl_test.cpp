// The block codecs against Mesa's llvmpipe in the same run, then through
// this driver's texture entries. llvmpipe
// takes each block with glCompressedTexImage2D and gives its texels back
// with glGetTexImage; the driver's decoder of the format decodes the same
// block. The table holds blocks of every S3TC form (DXT1 with four and
// three colours, with and without transparency, DXT3, DXT5 with eight and
// six alpha levels), RGTC1/2 signed and unsigned in both level forms, and
// BC6H blocks of every mode, signed and unsigned, with pseudo-random
// fields (mode-edge endpoints included).
//
// BC6H texels must be the same halves. The S3TC and RGTC decoders follow
// their own integer rules, where llvmpipe replicates the top bits of a
// 5- or 6-bit colour (a 5-bit 7 gives 57, here 58: 7 x 255 / 31 rounded),
// takes the thirds of a colour block without the +1, and interpolates RGTC
// levels in floating point (level 3 of 240 and 17 is 177 there, 176 here
// from (5 x 240 + 2 x 17 + 3) / 7): their texels agree to within 2 steps.
//
// Through a compatibility context of this driver (libgbm and EGL): the same
// blocks given with glCompressedTexImage2D read back through the level's
// conversion as the decoders give them, and RGBA images given with
// glTexImage2D for a compressed internal format are compressed on the way
// and read back close to what was given.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/pixel/codec/bc6h_codec.h"
#include "core/services/bptc_common.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"
#include "gl/pixel/pixel_image.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"
#include "gl/dri/ctx_process_init.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct BlockCase {
    std::string what;
    GLenum internalFormat;
    std::vector<uint8_t> block;  // 8 or 16 bytes of one 4 x 4 block
    GLenum readFormat, readType;
};

bool isBc6h(const BlockCase& c) {
    return c.internalFormat == GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT ||
           c.internalFormat == GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT;
}

// How far a value may be from llvmpipe's: none for BC6H halves, two steps
// of 8 bits (or of 1/127 for signed values read as floats) otherwise.
double toleranceOf(const BlockCase& c) {
    if (isBc6h(c)) return 0;
    return c.readType == GL_FLOAT ? 2.0 / 127 + 1e-6 : 2;
}

size_t valuesOf(const BlockCase& c) {
    const size_t components = c.readFormat == GL_RGBA ? 4 : c.readFormat == GL_RGB ? 3 : c.readFormat == GL_RG ? 2 : 1;
    return 16 * components;
}

size_t bytesOf(const BlockCase& c) {
    const size_t size = c.readType == GL_FLOAT ? 4 : c.readType == GL_HALF_FLOAT ? 2 : 1;
    return valuesOf(c) * size;
}

// A fixed pseudo-random byte stream (the same every run).
struct Bytes {
    uint32_t state;
    uint8_t next() {
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    }
    std::vector<uint8_t> take(size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v) b = next();
        return v;
    }
};

std::vector<uint8_t> dxtColour(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
            uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A BC6H block of the given mode value with every other bit drawn from
// `bytes`; `fill` 0x00 or 0xFF instead sets all endpoint and index bits.
std::vector<uint8_t> bc6hBlock(uint32_t mode, Bytes& bytes, int fill = -1) {
    std::vector<uint8_t> block = fill < 0 ? bytes.take(16) : std::vector<uint8_t>(16, uint8_t(fill));
    const int modeBits = mode < 2 ? 2 : 5;
    block[0] = uint8_t((block[0] & ~((1u << modeBits) - 1)) | mode);
    return block;
}

std::vector<BlockCase> blockCases() {
    std::vector<BlockCase> cases;
    Bytes bytes{137};
    const uint16_t red = 0xF800, blue = 0x001F, grey = 0x8410, odd = 0x3A5C;
    auto dxt1 = [&](const char* what, GLenum format, std::vector<uint8_t> block) {
        cases.push_back({what, format, std::move(block), GL_RGBA, GL_UNSIGNED_BYTE});
    };
    dxt1("DXT1 four colours", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxtColour(red, blue, 0xE4E4E4E4));
    dxt1("DXT1 four colours, odd codes", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxtColour(odd, grey, 0x1B1B4E4E));
    dxt1("DXT1 three colours and black", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxtColour(blue, red, 0xE4E4E4E4));
    dxt1("DXT1 equal colours read as three", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxtColour(odd, odd, 0xFFAA5500));
    dxt1("DXT1 RGBA with transparent texels", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, dxtColour(grey, odd, 0xE4E4E4E4));
    dxt1("DXT1 RGBA four colours", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, dxtColour(odd, grey, 0x27C6E4B1));
    dxt1("DXT1 random", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, bytes.take(8));
    dxt1("DXT3 alpha nibbles", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
         join({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}, dxtColour(blue, red, 0xE4E4E4E4)));
    dxt1("DXT3 random", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, bytes.take(16));
    dxt1("DXT5 eight alpha levels", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
         join({200, 13, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA}, dxtColour(grey, odd, 0x1B1B4E4E)));
    dxt1("DXT5 six alpha levels", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
         join({13, 200, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA}, dxtColour(odd, grey, 0xE4E4E4E4)));
    dxt1("DXT5 random", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, bytes.take(16));

    // Index field 0, 1, ..., 7 twice: every level of the block.
    const std::vector<uint8_t> ramp = {0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    auto rgtc = [&](const char* what, GLenum format, uint8_t r0, uint8_t r1, GLenum readFormat, GLenum type) {
        std::vector<uint8_t> block = join({r0, r1}, ramp);
        if (readFormat == GL_RG) block = join(block, join({r1, uint8_t(r0 ^ 0x55)}, ramp));
        cases.push_back({what, format, block, readFormat, type});
    };
    rgtc("RGTC1 eight levels", GL_COMPRESSED_RED_RGTC1, 240, 17, GL_RED, GL_UNSIGNED_BYTE);
    rgtc("RGTC1 six levels", GL_COMPRESSED_RED_RGTC1, 17, 240, GL_RED, GL_UNSIGNED_BYTE);
    rgtc("RGTC1 signed eight levels", GL_COMPRESSED_SIGNED_RED_RGTC1, 100, 0x90, GL_RED, GL_FLOAT);
    rgtc("RGTC1 signed six levels with -128", GL_COMPRESSED_SIGNED_RED_RGTC1, 0x80, 90, GL_RED, GL_FLOAT);
    rgtc("RGTC1 signed rounding toward zero", GL_COMPRESSED_SIGNED_RED_RGTC1, 1, 0xFF, GL_RED, GL_FLOAT);
    // Equal endpoints are the six-level form: its last two levels are the
    // ends of the range, not the endpoint.
    rgtc("RGTC1 equal endpoints", GL_COMPRESSED_RED_RGTC1, 100, 100, GL_RED, GL_UNSIGNED_BYTE);
    rgtc("RGTC1 signed equal endpoints", GL_COMPRESSED_SIGNED_RED_RGTC1, 0x30, 0x30, GL_RED, GL_FLOAT);
    rgtc("RGTC2 both forms", GL_COMPRESSED_RG_RGTC2, 17, 240, GL_RG, GL_UNSIGNED_BYTE);
    rgtc("RGTC2 signed both forms", GL_COMPRESSED_SIGNED_RG_RGTC2, 0x85, 0x7F, GL_RG, GL_FLOAT);
    cases.push_back({"RGTC2 random", GL_COMPRESSED_RG_RGTC2, bytes.take(16), GL_RG, GL_UNSIGNED_BYTE});
    cases.push_back({"RGTC1 signed random", GL_COMPRESSED_SIGNED_RED_RGTC1, bytes.take(8), GL_RED, GL_FLOAT});

    for (int m = 0; m < kBc6hModeCount; ++m) {
        const uint32_t mode = kBc6hModes[m].value;
        for (GLenum format : {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT}) {
            const std::string kind = format == GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT ? " signed" : " unsigned";
            for (int n = 0; n < 3; ++n)
                cases.push_back({"BC6H mode " + std::to_string(mode) + kind + " random " + std::to_string(n), format,
                                 bc6hBlock(mode, bytes), GL_RGB, GL_HALF_FLOAT});
            cases.push_back({"BC6H mode " + std::to_string(mode) + kind + " all ones", format,
                             bc6hBlock(mode, bytes, 0xFF), GL_RGB, GL_HALF_FLOAT});
            cases.push_back({"BC6H mode " + std::to_string(mode) + kind + " all zeros", format,
                             bc6hBlock(mode, bytes, 0x00), GL_RGB, GL_HALF_FLOAT});
        }
    }
    return cases;
}

struct Gl {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glCompressedTexImage2D);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glGetError);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glCopyTexImage2D);
    GL_PROC1(glCopyTexSubImage2D);
    GL_PROC(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glVertex2f);
    GL_PROC1(glEnable);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glViewport);
    GL_PROC1(glFinish);
};

// llvmpipe: each block uploaded and read back; the GL error of the pair,
// then the texel values.
void runPeer(PeerValues& out) {
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const BlockCase& c : blockCases()) {
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 4, 4, 0, GLsizei(c.block.size()), c.block.data());
        std::vector<uint8_t> bytes(bytesOf(c), 0xCD);
        g.glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, c.readType, bytes.data());
        out.push_back(double(g.glGetError()));
        for (size_t i = 0; i < valuesOf(c); ++i) {
            if (c.readType == GL_FLOAT) {
                float f;
                memcpy(&f, &bytes[4 * i], 4);
                out.push_back(f);
            } else if (c.readType == GL_HALF_FLOAT) {
                out.push_back(bytes[2 * i] | bytes[2 * i + 1] << 8);
            } else {
                out.push_back(bytes[i]);
            }
        }
        g.glDeleteTextures(1, &texture);
    }
}

float signedByteValue(int8_t c) { return c == -128 ? -1.0f : float(c) / 127.0f; }

// This driver's decoder of the case, as the values llvmpipe reads back.
std::vector<double> decode(const BlockCase& c) {
    std::vector<double> out;
    const uint8_t* block = c.block.data();
    switch (c.internalFormat) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: {
        uint8_t rgb[48];
        dxt1DecodeRgbBlock(block, rgb);
        for (int i = 0; i < 16; ++i)
            out.insert(out.end(), {double(rgb[3 * i]), double(rgb[3 * i + 1]), double(rgb[3 * i + 2]), 255.0});
        return out;
    }
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: {
        uint8_t rgba[64];
        if (c.internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) dxt1DecodeRgbaBlock(block, rgba);
        if (c.internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) dxt3DecodeBlock(block, rgba);
        if (c.internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) dxt5DecodeBlock(block, rgba);
        for (uint8_t v : rgba) out.push_back(v);
        return out;
    }
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_RG_RGTC2: {
        uint8_t texels[32];
        const int n = c.internalFormat == GL_COMPRESSED_RED_RGTC1 ? 16 : 32;
        if (n == 16)
            rgtcDecodeRedBlock(block, texels);
        else
            rgtcDecodeRedGreenBlock(block, texels);
        for (int i = 0; i < n; ++i) out.push_back(texels[i]);
        return out;
    }
    case GL_COMPRESSED_SIGNED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RG_RGTC2: {
        int8_t texels[32];
        const int n = c.internalFormat == GL_COMPRESSED_SIGNED_RED_RGTC1 ? 16 : 32;
        if (n == 16)
            rgtcDecodeSignedRedBlock(block, texels);
        else
            rgtcDecodeSignedRedGreenBlock(block, texels);
        for (int i = 0; i < n; ++i) out.push_back(signedByteValue(texels[i]));
        return out;
    }
    default: {
        Texel4f texels[16] = {};
        bc6hDecodeBlock(c.internalFormat == GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, block, texels);
        for (const Texel4f& t : texels)
            out.insert(out.end(), {double(floatToHalf(t.r)), double(floatToHalf(t.g)), double(floatToHalf(t.b))});
        return out;
    }
    }
}

std::string listOf(const std::vector<double>& v, size_t from, size_t count) {
    std::string s;
    char b[24];
    for (size_t i = from; i < from + count && i < v.size(); ++i) {
        snprintf(b, sizeof b, "%g ", v[i]);
        s += b;
    }
    return s;
}

TEST(TextureCodecsEgl, DecodersGiveTheTexelsOfLlvmpipe) {
    PeerValues peer;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runPeer, &peer, &why)) << why;
    size_t at = 0;
    for (const BlockCase& c : blockCases()) {
        SCOPED_TRACE(c.what);
        const size_t n = valuesOf(c);
        ASSERT_LE(at + 1 + n, peer.size());
        EXPECT_EQ(peer[at], 0.0) << "llvmpipe refused the block";
        const std::vector<double> expected(peer.begin() + long(at) + 1, peer.begin() + long(at + 1 + n));
        at += 1 + n;
        std::vector<double> got = decode(c);
        ASSERT_EQ(got.size(), n);
        // A negative value that scales to a zero magnitude is +0 here, -0
        // (0x8000) for llvmpipe.
        std::vector<double> want = expected;
        if (isBc6h(c))
            for (double& v : want)
                if (v == 0x8000) v = 0;
        bool close = true;
        for (size_t i = 0; i < n; ++i) close = close && std::fabs(got[i] - want[i]) <= toleranceOf(c);
        EXPECT_TRUE(close) << "ours     " << listOf(got, 0, 24) << "\nllvmpipe " << listOf(expected, 0, 24);
    }
    EXPECT_EQ(at, peer.size());
}

// This driver: a level read back through its copy and the conversion
// descriptor into tight client memory of the given format and type.
std::vector<uint8_t> readLevel(GLContext* gl, GLenum format, GLenum type, size_t bytes) {
    std::vector<uint8_t> out(bytes, 0xCD);
    TextureObject* texture = boundTexture(gl, 0, kTexture2D);
    if (!texture || gl->hooks.GetTexImage(gl, texture, 0) != 1) return {};
    const TextureImage* level = textureImage(texture, 0, 0);
    if (!level || !level->data) return {};
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(format, type, &sized);
    PixelImage* d = contextPixelImage(gl);
    initTextureImageSourceDesc(gl, d, texture, level, nullptr);
    initReadbackDestDesc(gl, d, level->width, level->height, 1, client, uint64_t(uintptr_t(out.data())));
    pixelImageClientLayout(gl, d);
    pixelImageTextureLayout(gl, d);
    pixelImageConvertSimple(gl, d, 1);
    return out;
}

class TextureCodecsDriverEgl : public dritest::EglSessionTest {};

// Blocks given with glCompressedTexImage2D read back as the decoders give
// them (the table above, decoded by llvmpipe, pins the decoders).
TEST_F(TextureCodecsDriverEgl, CompressedLevelsReadBackDecoded) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    ctxProcessInitOnce();
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const BlockCase& c : blockCases()) {
        if (c.readType != GL_UNSIGNED_BYTE && !isBc6h(c)) continue;
        SCOPED_TRACE(c.what);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 4, 4, 0, GLsizei(c.block.size()), c.block.data());
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const GLenum type = isBc6h(c) ? GL_FLOAT : GL_UNSIGNED_BYTE;
        const size_t components = c.readFormat == GL_RGBA  ? 4
                                  : c.readFormat == GL_RGB ? 3
                                  : c.readFormat == GL_RG  ? 2
                                                           : 1;
        const std::vector<uint8_t> got = readLevel(gl, c.readFormat, type, 16 * components * (isBc6h(c) ? 4 : 1));
        ASSERT_FALSE(got.empty());
        const std::vector<double> decoded = decode(c);
        for (size_t i = 0; i < decoded.size(); ++i) {
            double value = got[i];
            if (isBc6h(c)) {
                float f;
                memcpy(&f, &got[4 * i], 4);
                value = floatToHalf(f);
            }
            ASSERT_EQ(value, decoded[i]) << "value " << i;
        }
        g.glDeleteTextures(1, &texture);
    }
}

// Uncompressed images given for a compressed internal format are compressed
// on the way and read back close to what was given; the RGB formats read
// alpha 1.
TEST_F(TextureCodecsDriverEgl, ImagesCompressedOnUploadReadBackClose) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    ctxProcessInitOnce();
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const int w = 8, h = 8;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int t = x + y;
            rgba.insert(rgba.end(), {uint8_t(12 * t), uint8_t(16 * t), uint8_t(200 - 8 * t), uint8_t(255 - 32 * y)});
        }
    const struct {
        GLenum internalFormat;
        int channels, tolerance;
    } cases[] = {{GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 16},
                 {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 16},
                 {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 16},
                 {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 3, 16},
                 {GL_COMPRESSED_SRGB, 3, 0},
                 {GL_COMPRESSED_RED_RGTC1, 1, 8},
                 {GL_COMPRESSED_RG_RGTC2, 2, 8}};
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.internalFormat);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const std::vector<uint8_t> got = readLevel(gl, GL_RGBA, GL_UNSIGNED_BYTE, size_t(w * h * 4));
        ASSERT_EQ(got.size(), size_t(w * h * 4));
        for (int p = 0; p < w * h; ++p)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_NEAR(got[size_t(4 * p + ch)], rgba[size_t(4 * p + ch)], c.tolerance)
                    << "pixel " << p << " channel " << ch;
        // A format without alpha reads alpha 1, whatever alpha was given
        // (below one half, where a DXT1 block would turn transparent).
        if (c.channels == 3) {
            for (int p = 0; p < w * h; ++p) ASSERT_EQ(got[size_t(4 * p + 3)], 255) << "pixel " << p;
        }
        g.glDeleteTextures(1, &texture);
    }
}

}  // namespace

// Levels wider than 2,048 texels: a block row holds more texels than one
// conversion span, both when blocks are decoded for glGetTexImage and when
// an RGBA image is compressed on upload. Every block of the row comes back
// (they read back as zeros when the step did not run).
TEST_F(TextureCodecsDriverEgl, LevelsWiderThanASpanReadBackWhole) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const int w : {2052, 8200}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        const int blocks = (w + 3) / 4;
        // Opaque DXT1 blocks of one colour each: block i is grey level i % 32.
        std::vector<uint8_t> data;
        for (int i = 0; i < blocks; ++i) {
            const uint16_t c = uint16_t((i % 32) * 0x0841);
            data = join(data, dxtColour(c, c, 0));
        }
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, w, 4, 0, GLsizei(data.size()),
                                 data.data());
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> rgba(size_t(w) * 4 * 4, 0xCD);
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < w; x += 7) {
                const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                const int level = (x / 4) % 32, want = (level * 255 + 15) / 31;
                ASSERT_NEAR(p[0], want, 1) << "texel " << x << ", " << y;
                ASSERT_EQ(p[3], 255) << "texel " << x << ", " << y;
            }

        // The same width given as RGBA and compressed on the way.
        std::vector<uint8_t> image(size_t(w) * 4 * 4);
        for (size_t i = 0; i < image.size(); i += 4) {
            const uint8_t v = uint8_t((i / 4 % size_t(w)) / 16 % 256);
            image[i] = image[i + 1] = image[i + 2] = v;
            image[i + 3] = 255;
        }
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, w, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       image.data());
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        std::fill(rgba.begin(), rgba.end(), 0xCD);
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 0; i < image.size(); i += 4 * 13) ASSERT_NEAR(rgba[i], image[i], 8) << "texel " << i / 4;
        g.glDeleteTextures(1, &texture);
    }
}

// Copies from the framebuffer into a compressed level go through the
// format's encoder: the level decodes to the colour the buffer was cleared
// to, for every compressed family, by glCopyTexImage2D and by a sub-image
// copy into part of a level.
TEST_F(TextureCodecsDriverEgl, CopiesIntoCompressedLevelsAreEncoded) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const struct {
        GLenum internalFormat;
        int channels;
        float tolerance;
    } cases[] = {{GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 0.02f},
                 {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 0.02f},
                 {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3, 0.02f},
                 {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 0.02f},
                 {GL_COMPRESSED_RED_RGTC1, 1, 0.01f},
                 {GL_COMPRESSED_RG_RGTC2, 2, 0.01f},
                 {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 3, 0.01f},
                 {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 3, 0.01f}};
    // (DXT1 with alpha keeps one bit of it: 0.75 is opaque.)
    const float colour[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    GLuint fbo = 0, rb = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.internalFormat);
        for (const bool sub : {false, true}) {
            SCOPED_TRACE(sub ? "glCopyTexSubImage2D" : "glCopyTexImage2D");
            g.glClearColor(colour[0], colour[1], colour[2], colour[3]);
            g.glClear(GL_COLOR_BUFFER_BIT);
            GLuint texture = 0;
            g.glGenTextures(1, &texture);
            g.glBindTexture(GL_TEXTURE_2D, texture);
            if (sub) {
                g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 8, 8, 0, GL_RGBA, GL_FLOAT, nullptr);
                g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 0, 0, 4, 8);
            } else {
                g.glCopyTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 0, 0, 8, 8, 0);
            }
            ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
            std::vector<float> got(8 * 8 * 4, -9.0f);
            g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, got.data());
            ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
            for (int p = 0; p < 64; ++p) {
                if (sub && p % 8 < 4) continue;
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_NEAR(got[size_t(4 * p + ch)], colour[ch], c.tolerance) << "texel " << p << " channel " << ch;
            }
            g.glDeleteTextures(1, &texture);
        }
    }
}

// BC7: a 32 x 32 RGBA image of gradients, hard edges and varying alpha
// given with glTexImage2D for GL_COMPRESSED_RGBA_BPTC_UNORM, here and on
// llvmpipe. Our blocks decode here as llvmpipe decodes them (they are
// given to it with glCompressedTexImage2D), and the image read back is at
// least as close to the source as llvmpipe's own compression (PSNR).
std::vector<uint8_t> bc7Source() {
    constexpr int n = 32;
    std::vector<uint8_t> rgba(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &rgba[size_t(4 * (y * n + x))];
            const bool edge = (x / 8 + y / 8) % 2 == 0;
            p[0] = uint8_t(x * 8);
            p[1] = uint8_t(edge ? 200 - y * 3 : y * 5);
            p[2] = uint8_t((x * y) % 256);
            p[3] = uint8_t(y < 16 ? 255 : 128 + x * 4);
        }
    return rgba;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(TextureCodecsDriverEgl, Bc7ImagesRoundTripAsWellAsLlvmpipeAndItDecodesOurBlocks) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const std::vector<uint8_t> source = bc7Source();
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   source.data());
    std::vector<uint8_t> blocks(8 * 8 * 16), ours(source.size(), 0xCD);
    g.glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocks.data());
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, ours.data());
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glDeleteTextures(1, &texture);

    // llvmpipe: its own compression of the source, then our blocks.
    PeerValues peer;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(
        [&](PeerValues& out) {
            const Gl p;
            p.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            GLuint t = 0;
            p.glGenTextures(1, &t);
            p.glBindTexture(GL_TEXTURE_2D, t);
            std::vector<uint8_t> back(source.size());
            p.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                           source.data());
            p.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            for (uint8_t b : back) out.push_back(b);
            p.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 32, 32, 0, GLsizei(blocks.size()),
                                     blocks.data());
            p.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            for (uint8_t b : back) out.push_back(b);
            out.push_back(double(p.glGetError()));
        },
        &peer, &why))
        << why;
    ASSERT_EQ(peer.size(), 2 * source.size() + 1);
    EXPECT_EQ(peer.back(), double(GL_NO_ERROR));
    const std::vector<uint8_t> theirs(peer.begin(), peer.begin() + long(source.size()));
    const std::vector<uint8_t> ourBlocksThere(peer.begin() + long(source.size()), peer.end() - 1);
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); ++i) differ += ours[i] != ourBlocksThere[i];
    EXPECT_EQ(differ, 0u) << "values where llvmpipe decodes our blocks otherwise";
    const double mine = psnr(source, ours), llvmpipe = psnr(source, theirs);
    EXPECT_GE(mine, llvmpipe) << "PSNR " << mine << " dB, llvmpipe's " << llvmpipe << " dB";
    EXPECT_GT(mine, 35.0);
}

// BC6H images compressed on upload, here and on llvmpipe: signed negatives
// stay negative, and the image is at least as close to its source as
// llvmpipe's (root mean square error, relative to each value and a
// quarter), and within the range of the source. Blocks spanning 0.5 to
// 12.54, -3 to 2 and -12.54 to -0.25.
std::vector<float> bc6hSource(float low, float high) {
    std::vector<float> rgb(8 * 8 * 3);
    for (int i = 0; i < 64; ++i) {
        const float t = float((i * 37) % 64) / 63.0f;
        rgb[size_t(3 * i)] = low + (high - low) * t;
        rgb[size_t(3 * i + 1)] = low + (high - low) * (1 - t);
        rgb[size_t(3 * i + 2)] = low + (high - low) * float(i % 8) / 7.0f;
    }
    return rgb;
}

struct Bc6hCase {
    GLenum format;
    float low, high;
};
const Bc6hCase kBc6hCases[] = {{GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0.5f, 12.54f},
                               {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, -3.0f, 2.0f},
                               {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, -12.54f, -0.25f}};

void runBc6hCases(PeerValues& out) {
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const Bc6hCase& c : kBc6hCases) {
        const std::vector<float> rgb = bc6hSource(c.low, c.high);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.format), 8, 8, 0, GL_RGB, GL_FLOAT, rgb.data());
        std::vector<float> back(rgb.size(), -99.0f);
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, back.data());
        out.push_back(double(g.glGetError()));
        for (float v : back) out.push_back(v);
        g.glDeleteTextures(1, &texture);
    }
}

TEST_F(TextureCodecsDriverEgl, Bc6hImagesKeepTheirRangeAsLlvmpipe) {
    PeerValues peer;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runBc6hCases, &peer, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runBc6hCases(got);
    ASSERT_EQ(got.size(), peer.size());
    size_t at = 0;
    for (const Bc6hCase& c : kBc6hCases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format << std::dec << " " << c.low << " .. "
                                        << c.high);
        const std::vector<float> rgb = bc6hSource(c.low, c.high);
        EXPECT_EQ(got[at], double(GL_NO_ERROR));
        ++at;
        double ours = 0, theirs = 0;
        for (size_t i = 0; i < rgb.size(); ++i, ++at) {
            const double scale = std::fabs(rgb[i]) + 0.25;
            ours += std::pow((got[at] - rgb[i]) / scale, 2);
            theirs += std::pow((peer[at] - rgb[i]) / scale, 2);
            if (c.high < 0) {
                ASSERT_LT(got[at], 0.0) << "value " << i;
            }
            // No texel comes back past the values of the image (the
            // endpoints' quantisation aside): 12.54 once came back 32.34.
            EXPECT_LE(got[at], c.high + 0.1 * std::fabs(c.high)) << "value " << i;
            EXPECT_GE(got[at], c.low - 0.1 * std::fabs(c.low)) << "value " << i;
        }
        ours = std::sqrt(ours / double(rgb.size()));
        theirs = std::sqrt(theirs / double(rgb.size()));
        EXPECT_LE(ours, theirs * 1.05) << "relative error " << ours << ", llvmpipe's " << theirs;
        EXPECT_LT(ours, 0.6) << "relative error";
    }
}
// A compressed level of several blocks reads back the same after a draw
// has sampled it: the draw leaves the blocks only in GPU memory, and the
// read-back copies them out block for block (a copy through the texel
// format the blocks map to placed them wrongly, since the copy engine lays
// that format out by texels).
TEST_F(TextureCodecsDriverEgl, CompressedLevelsReadBackTheSameAfterADraw) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLuint rb = 0, fb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 32, 32);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glViewport(0, 0, 32, 32);
    g.glEnable(GL_TEXTURE_2D);
    std::vector<uint8_t> blocks(16 * 16 * 16);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t((i * 2654435761u) >> 13);
    const struct {
        GLenum format;
        int blockBytes;
    } formats[] = {{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8},
                   {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
                   {GL_COMPRESSED_RED_RGTC1, 8},
                   {GL_COMPRESSED_RGBA_BPTC_UNORM, 16}};
    for (const auto& f : formats) {
        const int w = 16, h = 8;
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, f.format, w, h, 0, w * h / 16 * f.blockBytes, blocks.data());
        std::vector<uint8_t> before(size_t(w * h * 4), 0xCD), after(before.size(), 0xAB);
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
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
        g.glFinish();
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, after.data());
        std::vector<uint8_t> compressed(size_t(w * h / 16 * f.blockBytes), 0xCD);
        g.glGetCompressedTexImage(GL_TEXTURE_2D, 0, compressed.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        size_t differ = 0;
        for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
        EXPECT_EQ(differ, 0u) << "format 0x" << std::hex << f.format;
        EXPECT_EQ(0, memcmp(compressed.data(), blocks.data(), compressed.size()))
            << "format 0x" << std::hex << f.format;
        g.glDeleteTextures(1, &texture);
    }
}
