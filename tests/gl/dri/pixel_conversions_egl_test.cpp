// Texture levels given in one format and type and read back in another,
// against Mesa's llvmpipe in the same run. Here the level goes in through
// glTexImage2D of a GL ES 3.2 context made current through libgbm and EGL
// (with the unpack state set by glPixelStorei) and comes back through the
// level's read-back road: the hardware layer's copy of the level, then the
// pixel-conversion descriptor under the pack state. llvmpipe runs the same
// upload and glGetTexImage. The bytes must agree, except where a row says
// how this driver's conversion rule differs and what it gives instead.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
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
#include "gl/pixel/pixel_image.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"
#include "gl/dri/ctx_process_init.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Store {
    GLenum pname;
    GLint value;
};

struct ReadBack {
    GLenum format, type;
    std::vector<Store> pack;
    // Where this driver's rule differs from llvmpipe's: the bytes it gives
    // instead (empty: the bytes must equal llvmpipe's).
    const char* differs = nullptr;
    std::vector<uint8_t> ours = {};
};

struct Upload {
    const char* what;
    GLint internalFormat;
    GLenum format, type;
    GLsizei width, height;
    std::vector<uint8_t> data;  // the client image, laid out for `unpack`
    std::vector<Store> unpack;
    std::vector<ReadBack> reads;
};

template <typename T>
std::vector<uint8_t> raw(std::initializer_list<T> values) {
    std::vector<uint8_t> b(values.size() * sizeof(T));
    memcpy(b.data(), values.begin(), b.size());
    return b;
}

// The client image of every row, then the bytes each read-back gives.
const std::vector<Upload>& uploads() {
    static const std::vector<Upload> table = {
        {"RGBA8 from bytes, skips and a longer row",
         GL_RGBA8,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         2,
         2,
         // Row length 3, one row and one pixel skipped, alignment 1.
         {0, 0, 0, 0, 0,   0,   0,   0,   0,  0,  0,  0,  //
          0, 0, 0, 0, 255, 128, 7,   200, 1,  2,  3,  4,  //
          0, 0, 0, 0, 90,  0,   255, 17,  66, 77, 88, 99},
         {{GL_UNPACK_ROW_LENGTH, 3}, {GL_UNPACK_SKIP_ROWS, 1}, {GL_UNPACK_SKIP_PIXELS, 1}, {GL_UNPACK_ALIGNMENT, 1}},
         {{GL_RGBA, GL_FLOAT, {}},
          {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {}},
          {GL_RGB,
           GL_UNSIGNED_SHORT_5_6_5,
           {{GL_PACK_ALIGNMENT, 8}},
           "packed fields are truncated, llvmpipe rounds them: 128 / 255 x 63 gives 31, not 32",
           {0xe0, 0xfb, 0x00, 0x00, 0xee, 0xee, 0xee, 0xee, 0x1f, 0x50, 0x6a, 0x42}},
          {GL_RGBA,
           GL_UNSIGNED_INT_10_10_10_2,
           {},
           "packed fields are truncated, llvmpipe rounds them",
           {0x72, 0x10, 0xe0, 0xff, 0x30, 0x80, 0x00, 0x01, 0xfc, 0x0f, 0x40, 0x5a, 0x85, 0x45, 0x13, 0x42}},
          {GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, {{GL_PACK_SWAP_BYTES, 1}}},
          {GL_RG, GL_BYTE, {{GL_PACK_ROW_LENGTH, 3}, {GL_PACK_SKIP_PIXELS, 1}, {GL_PACK_SKIP_ROWS, 1}}},
          {GL_BGR,
           GL_HALF_FLOAT,
           {},
           "halves are truncated, llvmpipe rounds them to nearest",
           {0x07, 0x27, 0x04, 0x38, 0x00, 0x3c, 0x06, 0x22, 0x04, 0x20, 0x04, 0x1c,
            0x00, 0x3c, 0x00, 0x00, 0xa5, 0x35, 0x85, 0x35, 0xd4, 0x34, 0x24, 0x34}}}},
        {"RGB565 from 5_6_5",
         GL_RGB565,
         GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5,
         2,
         1,
         raw<uint16_t>({0xF81F, 0x07E0}),
         {},
         {{GL_RGBA, GL_UNSIGNED_BYTE, {}}, {GL_RGBA, GL_FLOAT, {}}, {GL_RGB, GL_UNSIGNED_BYTE_3_3_2, {}}}},
        {"RGBA4 from 4_4_4_4",
         GL_RGBA4,
         GL_RGBA,
         GL_UNSIGNED_SHORT_4_4_4_4,
         2,
         1,
         raw<uint16_t>({0x1234, 0xFEDC}),
         {},
         {{GL_RGBA, GL_UNSIGNED_BYTE, {}}, {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {}}}},
        {"RGB5_A1 from 5_5_5_1",
         GL_RGB5_A1,
         GL_RGBA,
         GL_UNSIGNED_SHORT_5_5_5_1,
         2,
         1,
         raw<uint16_t>({0xF801, 0x07C0}),
         {},
         {{GL_RGBA, GL_UNSIGNED_BYTE, {}}, {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {}}}},
        {"RGB10_A2 from 2_10_10_10_REV",
         GL_RGB10_A2,
         GL_RGBA,
         GL_UNSIGNED_INT_2_10_10_10_REV,
         2,
         1,
         raw<uint32_t>({0xC00FFC01, 0x7FF003FF}),
         {},
         {{GL_RGBA, GL_UNSIGNED_SHORT, {}}, {GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, {}}}},
        {"RGBA16F from halves: zero signs, infinities, NaN",
         GL_RGBA16F,
         GL_RGBA,
         GL_HALF_FLOAT,
         2,
         1,
         raw<uint16_t>({0x8000, 0x7C00, 0xFC00, 0x3C00, 0x0001, 0x7BFF, 0x3555, 0xC000}),
         {},
         {{GL_RGBA, GL_FLOAT, {}}, {GL_RGBA, GL_HALF_FLOAT, {}}}},
        {"R11F_G11F_B10F from floats",
         GL_R11F_G11F_B10F,
         GL_RGB,
         GL_UNSIGNED_INT_10F_11F_11F_REV,
         2,
         1,
         raw<uint32_t>({0x3C0u | 0x3C0u << 11 | 0x1E0u << 22, 0x7C0u | 0x001u << 11 | 0x3DFu << 22}),
         {},
         {{GL_RGB, GL_FLOAT, {}}, {GL_RGB, GL_HALF_FLOAT, {}}}},
        {"RGB9_E5 from the shared-exponent word",
         GL_RGB9_E5,
         GL_RGB,
         GL_UNSIGNED_INT_5_9_9_9_REV,
         2,
         1,
         raw<uint32_t>({256u | 16u << 27, 511u | 300u << 9 | 1u << 18 | 31u << 27}),
         {},
         {{GL_RGB, GL_FLOAT, {}}, {GL_RGBA, GL_UNSIGNED_BYTE, {}}}},
        {"R8_SNORM from bytes",
         GL_R8_SNORM,
         GL_RED,
         GL_BYTE,
         4,
         1,
         {0x80, 0x81, 0x00, 0x7F},
         {{GL_UNPACK_ALIGNMENT, 1}},
         {{GL_RED, GL_FLOAT, {}},
          {GL_RGBA,
           GL_SHORT,
           {},
           "-1.0 packs to -32767 (never -32768); llvmpipe gives -32768 for the byte -127",
           {0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0xff, 0x7f, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0xff, 0x7f}}}},
        {"RGBA8UI from bytes",
         GL_RGBA8UI,
         GL_RGBA_INTEGER,
         GL_UNSIGNED_BYTE,
         2,
         1,
         {0, 1, 200, 255, 9, 8, 7, 6},
         {},
         {{GL_RGBA_INTEGER, GL_INT, {}},
          {GL_RGB_INTEGER, GL_UNSIGNED_SHORT, {}},
          {GL_BGRA_INTEGER, GL_BYTE, {}},
          {GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4, {}}}},
        {"RGBA16I from shorts",
         GL_RGBA16I,
         GL_RGBA_INTEGER,
         GL_SHORT,
         1,
         1,
         raw<int16_t>({-300, 300, -1, 32767}),
         {},
         {{GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, {}}, {GL_RGBA_INTEGER, GL_BYTE, {}}, {GL_RGBA_INTEGER, GL_INT, {}}}},
        {"DEPTH_COMPONENT16 from shorts",
         GL_DEPTH_COMPONENT16,
         GL_DEPTH_COMPONENT,
         GL_UNSIGNED_SHORT,
         2,
         1,
         raw<uint16_t>({0, 0xFFFF}),
         {},
         {{GL_DEPTH_COMPONENT, GL_FLOAT, {}}, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {}}}},
        {"DEPTH24_STENCIL8 from 24_8",
         GL_DEPTH24_STENCIL8,
         GL_DEPTH_STENCIL,
         GL_UNSIGNED_INT_24_8,
         2,
         1,
         raw<uint32_t>({0xFFFFFF80, 0x80000003}),
         {},
         {{GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {}}, {GL_DEPTH_COMPONENT, GL_FLOAT, {}}}},
        {"DEPTH32F_STENCIL8 from its pairs",
         GL_DEPTH32F_STENCIL8,
         GL_DEPTH_STENCIL,
         GL_FLOAT_32_UNSIGNED_INT_24_8_REV,
         1,
         1,
         raw<uint32_t>({0x3E800000, 0x000000C8}),
         {},
         {{GL_DEPTH_COMPONENT, GL_FLOAT, {}}}},
        {"LUMINANCE_ALPHA from bytes",
         GL_LUMINANCE_ALPHA,
         GL_LUMINANCE_ALPHA,
         GL_UNSIGNED_BYTE,
         2,
         1,
         {10, 200, 255, 0},
         {},
         {{GL_RGBA, GL_UNSIGNED_BYTE, {}}, {GL_LUMINANCE, GL_FLOAT, {}}}},
        {"RGBA16F from swapped halves",
         GL_RGBA16F,
         GL_RGBA,
         GL_HALF_FLOAT,
         1,
         1,
         {0x3C, 0x00, 0x00, 0x38, 0x00, 0xC0, 0x00, 0x7C},
         {{GL_UNPACK_SWAP_BYTES, 1}},
         {{GL_RGBA, GL_FLOAT, {}},
          {GL_RGBA,
           GL_UNSIGNED_INT,
           {{GL_PACK_SWAP_BYTES, 1}},
           "1.0 packs to 4294967295 in double precision; llvmpipe's single-precision product wraps to 0",
           {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x7c, 0x00}}}},
        {"RGBA16F from floats past the half range, NaN and zero signs",
         GL_RGBA16F,
         GL_RGBA,
         GL_FLOAT,
         2,
         1,
         raw<float>({70000.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), -70000.0f, 1.0f, 0.5f,
                     std::numeric_limits<float>::infinity(), 1.000732421875f}),
         {},
         {{GL_RGBA, GL_HALF_FLOAT, {}}, {GL_RGBA, GL_UNSIGNED_BYTE, {}}, {GL_RGBA, GL_BYTE, {}}}},
        {"R11F_G11F_B10F from floats: negatives, infinity, NaN",
         GL_R11F_G11F_B10F,
         GL_RGB,
         GL_FLOAT,
         2,
         1,
         raw<float>({-1.0f, std::numeric_limits<float>::infinity(), 1.0f, 0.25f, 70000.0f,
                     std::numeric_limits<float>::quiet_NaN()}),
         {},
         {{GL_RGB, GL_FLOAT, {}}, {GL_RGBA, GL_UNSIGNED_SHORT, {}}}},
        {"STENCIL_INDEX8 from bytes",
         GL_STENCIL_INDEX8,
         GL_STENCIL_INDEX,
         GL_UNSIGNED_BYTE,
         4,
         1,
         {0, 1, 128, 255},
         {},
         {{GL_STENCIL_INDEX,
           GL_UNSIGNED_SHORT,
           {},
           "llvmpipe writes the stencil bytes whatever the type; ours packs each into the type asked for",
           {0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0xff, 0x00}},
          {GL_STENCIL_INDEX,
           GL_UNSIGNED_INT,
           {{GL_PACK_SWAP_BYTES, 1}},
           "llvmpipe writes the stencil bytes whatever the type; ours packs and swaps words",
           {0, 0, 0, 0x00, 0, 0, 0, 0x01, 0, 0, 0, 0x80, 0, 0, 0, 0xff}},
          {GL_STENCIL_INDEX,
           GL_BYTE,
           {},
           "an unsigned stencil saturates at 127 in a GL_BYTE; llvmpipe copies the bytes",
           {0x00, 0x01, 0x7f, 0x7f}}}},
        {"DEPTH_COMPONENT32F from floats past the range, NaN and zero signs",
         GL_DEPTH_COMPONENT32F,
         GL_DEPTH_COMPONENT,
         GL_FLOAT,
         4,
         1,
         raw<float>({-0.5f, 1.5f, -0.0f, 0.25f}),
         {},
         {{GL_DEPTH_COMPONENT,
           GL_FLOAT,
           {},
           "depth floats are kept as stored (-0.5, 1.5, -0.0); llvmpipe clamps them to [0, 1]",
           {0x00, 0x00, 0x00, 0xbf, 0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0x3e}},
          {GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {}},
          {GL_DEPTH_COMPONENT,
           GL_UNSIGNED_INT,
           {},
           "0.25 x 4294967295 + 0.5 in double precision gives 0x40000000; llvmpipe truncates to 0x3fffffff",
           {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40}},
          {GL_DEPTH_COMPONENT,
           GL_SHORT,
           {},
           "the signed rule: -0.5 gives -16384 (away from zero), 0.25 gives 8192; llvmpipe clamps to [0, 1] and "
           "truncates",
           {0x00, 0xc0, 0xff, 0x7f, 0x00, 0x00, 0x00, 0x20}}}},
        {"RGBA32F past every range, infinities, NaN and zero signs",
         GL_RGBA32F,
         GL_RGBA,
         GL_FLOAT,
         3,
         1,
         raw<float>({-2.0f, 2.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.5f, 1.0e-9f, 70000.0f, -70000.0f, 65504.0f,
                     1.0f}),
         {},
         {{GL_RGBA, GL_UNSIGNED_BYTE, {}},
          {GL_RGBA, GL_BYTE, {}},
          {GL_RGBA, GL_UNSIGNED_SHORT, {}},
          {GL_RGBA, GL_SHORT, {}},
          {GL_RGBA,
           GL_INT,
           {},
           "1.0 gives 2147483647 in double precision; llvmpipe's single-precision product wraps to -2147483648",
           {0x01, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f, 0x01, 0x00, 0x00, 0x80,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x02, 0x00, 0x00, 0x00,
            0xff, 0xff, 0xff, 0x7f, 0x01, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f}},
          {GL_RGBA,
           GL_HALF_FLOAT,
           {},
           "finite floats past the half range give the largest half (0x7bff), never infinity as llvmpipe's do",
           {0x00, 0xc0, 0x00, 0x40, 0x00, 0x7c, 0x00, 0xfc, 0x00, 0x7e, 0x00, 0x80,
            0x00, 0x38, 0x00, 0x00, 0xff, 0x7b, 0xff, 0xfb, 0xff, 0x7b, 0x00, 0x3c}},
          {GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, {}},
          {GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, {}},
          {GL_RGBA,
           GL_UNSIGNED_SHORT_4_4_4_4,
           {},
           "packed fields are truncated: 0.5 x 15 gives 7 where llvmpipe rounds to 8",
           {0xf0, 0x0f, 0x70, 0x00, 0xff, 0xf0}},
          {GL_BGRA,
           GL_UNSIGNED_INT_2_10_10_10_REV,
           {},
           "packed fields are truncated: 0.5 x 1023 gives 511 where llvmpipe rounds to 512",
           {0xff, 0xff, 0x0f, 0x00, 0xff, 0x01, 0x00, 0x00, 0xff, 0x03, 0xf0, 0xff}}}},
        {"RGBA32I past the narrower ranges",
         GL_RGBA32I,
         GL_RGBA_INTEGER,
         GL_INT,
         2,
         1,
         raw<int32_t>({-2147483647 - 1, 2147483647, -129, 128, 70000, -70000, 255, 0}),
         {},
         {{GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, {}},
          {GL_RGBA_INTEGER, GL_BYTE, {}},
          {GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, {}},
          {GL_RGBA_INTEGER, GL_SHORT, {}},
          {GL_RGBA_INTEGER, GL_UNSIGNED_INT, {}},
          {GL_BGRA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, {}}}},
        {"RGBA16UI past the signed ranges",
         GL_RGBA16UI,
         GL_RGBA_INTEGER,
         GL_UNSIGNED_SHORT,
         1,
         1,
         raw<uint16_t>({65535, 32768, 128, 127}),
         {},
         {{GL_RGBA_INTEGER, GL_BYTE, {}}, {GL_RGBA_INTEGER, GL_SHORT, {}}, {GL_RGBA_INTEGER, GL_INT, {}}}},
        {"RGBA8 with image skips and an image height the 2D upload ignores",
         GL_RGBA8,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         2,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},  // exactly the image: skipped images would lie past it
         {{GL_UNPACK_SKIP_IMAGES, 1}, {GL_UNPACK_IMAGE_HEIGHT, 3}},
         {{GL_RGBA, GL_UNSIGNED_BYTE, {}}}},
        {"RGB8 under alignment 8, a row length and skips, read with swaps",
         GL_RGB8,
         GL_RGB,
         GL_UNSIGNED_BYTE,
         3,
         2,
         // Row length 4 (12 bytes, 16 at alignment 8), two pixels skipped.
         {0, 0, 0, 0, 0, 0, 10,  20,  30,  40,  50,  60,  0, 0, 0, 0,  //
          0, 0, 0, 0, 0, 0, 70,  80,  90,  100, 110, 120, 0, 0, 0, 0,  //
          0, 0, 0, 0, 0, 0, 130, 140, 150, 160, 170, 180, 0, 0, 0, 0},
         {{GL_UNPACK_ROW_LENGTH, 4}, {GL_UNPACK_SKIP_PIXELS, 2}, {GL_UNPACK_ALIGNMENT, 8}},
         {{GL_RGB,
           GL_UNSIGNED_BYTE_2_3_3_REV,
           {{GL_PACK_ALIGNMENT, 2}},
           "packed fields are truncated: 20 / 255 x 7 gives 0 where llvmpipe rounds to 1",
           {0x00, 0x09, 0x00, 0xee, 0x51, 0x5a, 0x00, 0xee}},
          {GL_RGBA,
           GL_UNSIGNED_SHORT_5_5_5_1,
           {{GL_PACK_SWAP_BYTES, 1}, {GL_PACK_ROW_LENGTH, 5}},
           "packed fields are truncated: 30 / 255 x 31 gives 3 where llvmpipe rounds to 4",
           {0x08, 0x87, 0x21, 0x8f, 0x00, 0x01, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0x42, 0x55, 0x63, 0x5d, 0x00,
            0x01}},
          {GL_ALPHA, GL_FLOAT, {{GL_PACK_SKIP_ROWS, 1}}},
          {GL_LUMINANCE, GL_UNSIGNED_SHORT, {{GL_PACK_SWAP_BYTES, 1}, {GL_PACK_ALIGNMENT, 8}}}}},
    };
    return table;
}

// Bytes a read-back writes: rows of the pack state's layout, the skipped
// parts included.
size_t readBytes(const Upload& u, const ReadBack&) { return size_t(u.width + 1) * (u.height + 1) * 16 + 64; }

constexpr uint8_t kFill = 0xEE;

void setStores(const std::vector<Store>& stores, const std::function<void(GLenum, GLint)>& store) {
    for (const Store& s : stores) store(s.pname, s.value);
}

void resetStores(const std::function<void(GLenum, GLint)>& store) {
    for (GLenum p : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES,
                     GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES,
                     GL_UNPACK_SKIP_IMAGES, GL_UNPACK_IMAGE_HEIGHT})
        store(p, 0);
    store(GL_PACK_ALIGNMENT, 4);
    store(GL_UNPACK_ALIGNMENT, 4);
}

struct Gl {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glGetError);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glGetTexImage);  // llvmpipe only
};

// llvmpipe: each upload then each read-back with glGetTexImage; the bytes
// go back as numbers, one per byte, after the GL error of the case.
void runPeer(PeerValues& out) {
    const Gl g;
    auto store = [&g](GLenum p, GLint v) { g.glPixelStorei(p, v); };
    for (const Upload& u : uploads()) {
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        resetStores(store);
        setStores(u.unpack, store);
        g.glTexImage2D(GL_TEXTURE_2D, 0, u.internalFormat, u.width, u.height, 0, u.format, u.type, u.data.data());
        for (const ReadBack& r : u.reads) {
            resetStores(store);
            setStores(r.pack, store);
            std::vector<uint8_t> bytes(readBytes(u, r), kFill);
            g.glGetTexImage(GL_TEXTURE_2D, 0, r.format, r.type, bytes.data());
            out.push_back(double(g.glGetError()));
            for (uint8_t b : bytes) out.push_back(b);
        }
        g.glDeleteTextures(1, &texture);
    }
}

// This driver: the upload through the entry, the read-back through the
// level's copy and the descriptor.
std::vector<uint8_t> readBack(GLContext* gl, const Upload& u, const ReadBack& r) {
    std::vector<uint8_t> bytes(readBytes(u, r), kFill);
    TextureObject* texture = boundTexture(gl, 0, kTexture2D);
    if (!texture || gl->hooks.GetTexImage(gl, texture, 0) != 1) return {};
    const TextureImage* level = textureImage(texture, 0, 0);
    if (!level || !level->data) return {};
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(r.format, r.type, &sized);
    PixelImage* d = contextPixelImage(gl);
    initTextureImageSourceDesc(gl, d, texture, level, nullptr);
    initReadbackDestDesc(gl, d, level->width, level->height, 1, client, uint64_t(uintptr_t(bytes.data())));
    pixelImageClientLayout(gl, d);
    pixelImageTextureLayout(gl, d);
    pixelImageConvertSimple(gl, d, formatIsIntegerForUpload(client) ? 0 : 1);
    return bytes;
}

std::string hex(const std::vector<uint8_t>& bytes, size_t count) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        snprintf(b, sizeof b, "%02x ", bytes[i]);
        s += b;
    }
    return s;
}

class PixelConversionsEgl : public dritest::EglSessionTest {};

TEST_F(PixelConversionsEgl, LevelsReadBackInOtherFormatsAsLlvmpipe) {
    PeerValues peer;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runPeer, &peer, &why)) << why;

    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    // The read-back road runs from this program's copy of the driver's
    // objects, whose number tables the loaded driver did not build.
    ctxProcessInitOnce();
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    auto store = [&g](GLenum p, GLint v) { g.glPixelStorei(p, v); };
    size_t at = 0;
    for (const Upload& u : uploads()) {
        SCOPED_TRACE(u.what);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        resetStores(store);
        setStores(u.unpack, store);
        g.glTexImage2D(GL_TEXTURE_2D, 0, u.internalFormat, u.width, u.height, 0, u.format, u.type, u.data.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        for (const ReadBack& r : u.reads) {
            SCOPED_TRACE(testing::Message() << "read back as 0x" << std::hex << r.format << " / 0x" << r.type);
            resetStores(store);
            setStores(r.pack, store);
            const std::vector<uint8_t> got = readBack(gl, u, r);
            const size_t n = readBytes(u, r);
            ASSERT_LE(at + 1 + n, peer.size());
            EXPECT_EQ(peer[at], 0.0) << "llvmpipe refused the read-back";
            std::vector<uint8_t> expected(n);
            for (size_t i = 0; i < n; ++i) expected[i] = uint8_t(peer[at + 1 + i]);
            at += 1 + n;
            ASSERT_EQ(got.size(), n);
            if (r.differs) {
                EXPECT_NE(got, expected) << "llvmpipe now agrees: " << r.differs;
                EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + r.ours.size()), r.ours) << r.differs;
                continue;
            }
            EXPECT_EQ(got, expected) << "ours     " << hex(got, 48) << "\nllvmpipe " << hex(expected, 48);
        }
        resetStores(store);
        g.glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(at, peer.size());
}

// The pack state's image skips and image height count only for images
// with a third dimension: a 2D level read back with glGetTexImage goes to
// the start of client memory that holds exactly its pixels.
TEST_F(PixelConversionsEgl, TwoDimensionalReadBacksIgnoreImageSkips) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glPixelStorei(GL_PACK_SKIP_IMAGES, 2);
    g.glPixelStorei(GL_PACK_IMAGE_HEIGHT, 5);
    // Heap memory of exactly the pixels, so a write past it is reported.
    std::vector<uint8_t> out(8, kFill);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(out, std::vector<uint8_t>(texels, texels + 8));
    g.glPixelStorei(GL_PACK_SKIP_IMAGES, 0);
    g.glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    g.glDeleteTextures(1, &texture);
}

}  // namespace
