// Client images kept for later (compact sizes, copies under the unpack
// state and the tight set of display-list execution, writes back under the
// pack state) and the software texel fetch of texture images.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texel_fetch.h"
#include "gl/pixel/pixel_pack.h"
#include "gl/pixel/pixel_unpack.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

struct SizeCase {
    int32_t width, height;
    uint32_t format, type;
    uint32_t bytes;
};

TEST(ClientImages, CompactSizes) {
    const SizeCase cases[] = {
        {5, 3, GL_RGB, GL_UNSIGNED_BYTE, 45},
        {5, 3, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 30},
        {5, 3, GL_RGBA, GL_FLOAT, 240},
        {5, 3, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 120},
        {5, 3, GL_COLOR_INDEX, GL_BITMAP, 3},
        {12, 2, GL_RGB, GL_BITMAP, 12},
        {8, 8, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_UNSIGNED_BYTE, 512},
        {5, 3, 0x1234, GL_UNSIGNED_BYTE, 0},
        {-1, 3, GL_RGB, GL_UNSIGNED_BYTE, 0},
        // 65537 x 65536 RGBA bytes is past 32 bits: no size, not the
        // wrapped 262144.
        {65537, 65536, GL_RGBA, GL_UNSIGNED_BYTE, 0},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(imageByteSize(c.width, c.height, c.format, c.type), c.bytes)
            << c.width << "x" << c.height << " " << std::hex << c.format << " " << c.type;
    EXPECT_EQ(imageByteSize3D(3, 2, 2, GL_RGB, GL_UNSIGNED_BYTE), 36u);
    EXPECT_EQ(imageByteSize3D(65536, 256, 257, GL_RGBA, GL_UNSIGNED_BYTE), 0u);
}

class ClientImageCopies : public dritest::HarnessContexts {};

TEST_F(ClientImageCopies, CopiesFollowTheUnpackStateOrTheTightSet) {
    GLContext* gl = makeContext(__DRI_API_OPENGL, 3, 0);
    ASSERT_NE(gl, nullptr);
    std::vector<uint8_t> source(64);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i);
    PixelStoreRecord& unpack = gl->pixelStore.unpack;
    unpack.alignment = 4;
    unpack.rowLength = 5;
    unpack.skipRows = 1;
    unpack.skipPixels = 1;
    uint8_t out[18] = {};
    copyClientImage2DCompact(gl, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, source.data(), out);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i], 19 + i);
        EXPECT_EQ(out[9 + i], 35 + i);
    }
    // While a display list executes the image is read tightly.
    gl->executingList = reinterpret_cast<DlistRecord*>(gl);
    copyClientImage2DCompact(gl, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, source.data(), out);
    gl->executingList = nullptr;
    for (int i = 0; i < 18; ++i) EXPECT_EQ(out[i], i);
    // A second image lies height rows on, whatever the image height says.
    unpack = PixelStoreRecord{};
    unpack.alignment = 4;
    unpack.imageHeight = 7;
    unpack.skipImages = 3;
    uint8_t twoImages[36] = {};
    copyClientImageCompact(gl, 3, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, source.data(), twoImages);
    EXPECT_EQ(twoImages[18], 24);
    // Swapped 16-bit elements come out in host order.
    unpack.swapBytes = 1;
    const uint8_t shorts[4] = {1, 2, 3, 4};
    uint8_t swapped[4] = {};
    copyClientImage2DCompact(gl, 2, 1, GL_LUMINANCE, GL_UNSIGNED_SHORT, shorts, swapped);
    EXPECT_EQ(swapped[0], 2);
    EXPECT_EQ(swapped[1], 1);
    EXPECT_EQ(swapped[3], 3);
    // Bitmaps: skip pixels 3 over 0xFF 0x0F and 0xF0 0xAA; LSB first.
    unpack = PixelStoreRecord{};
    unpack.alignment = 1;
    unpack.skipPixels = 3;
    const uint8_t bits[4] = {0xFF, 0x0F, 0xF0, 0xAA};
    uint8_t rows[4] = {};
    copyClientImage2DCompact(gl, 12, 2, GL_COLOR_INDEX, GL_BITMAP, bits, rows);
    EXPECT_EQ(rows[0], 0xF8);
    EXPECT_EQ(rows[1], 0x70);
    EXPECT_EQ(rows[2], 0x85);
    EXPECT_EQ(rows[3], 0x50);
    unpack.skipPixels = 0;
    unpack.lsbFirst = 1;
    const uint8_t lsb[2] = {0x01, 0x0F};
    copyClientImage2DCompact(gl, 16, 1, GL_COLOR_INDEX, GL_BITMAP, lsb, rows);
    EXPECT_EQ(rows[0], 0x80);
    EXPECT_EQ(rows[1], 0xF0);
    // Written back with pack skip pixels 3: the bits around are kept.
    gl->pixelStore.pack = PixelStoreRecord{};
    gl->pixelStore.pack.alignment = 1;
    gl->pixelStore.pack.skipPixels = 3;
    const uint8_t zeros[4] = {};
    uint8_t client[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    copyCompactImageToClient(gl, 32, 1, GL_COLOR_INDEX, GL_BITMAP, zeros, client);
    const uint8_t want[5] = {0xE0, 0x00, 0x00, 0x00, 0x1F};
    EXPECT_EQ(0, memcmp(client, want, 5));
    // Other types go to the pack layout row by row.
    gl->pixelStore.pack.skipPixels = 1;
    gl->pixelStore.pack.rowLength = 3;
    const uint8_t compact[4] = {1, 2, 3, 4};
    uint8_t packed[8] = {};
    copyCompactImageToClient(gl, 2, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, compact, packed);
    const uint8_t laidOut[8] = {0, 1, 2, 0, 3, 4, 0, 0};
    EXPECT_EQ(0, memcmp(packed, laidOut, 8));
}

// Texel fetch over images made by hand: the stored layouts, the four
// addressings, the border colour and the layouts that yield nothing.
struct FetchRig {
    std::vector<uint8_t> texels;
    TextureImage image{};
    std::unique_ptr<TextureObject> texture = std::make_unique<TextureObject>();
    FetchRig(FormatIndex format, int32_t width, int32_t height, int32_t depth, int32_t border, int bytes) {
        image.width = width + 2 * border;
        image.height = height + 2 * border;
        image.depth = depth;
        image.border = border;
        image.innerWidth = width;
        image.innerHeight = height;
        image.innerDepth = depth;
        image.log2Width = width > 0 ? 31 - __builtin_clz(uint32_t(width)) : 0;
        image.sliceTexels = image.width * image.height;
        image.storageFormatIndex = format;
        texels.resize(size_t(image.sliceTexels) * size_t(depth + 2 * border) * size_t(bytes));
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 7 + 1);
        image.data = texels.data();
        image.imageSize = int64_t(texels.size());
        *texture = TextureObject{};
        texture->targetIndex = kTexture2D;
    }
    void border(float r, float g, float b, float a) {
        const float c[4] = {r, g, b, a};
        memcpy(texture->params.sampler.borderColor, c, sizeof c);
    }
};

TEST(TexelFetch, LayoutsAddressingsAndTheBorder) {
    uint8_t texel[4] = {9, 9, 9, 9};
    // 8-bit luminance: the byte in red, green and blue; alpha untouched.
    FetchRig l8(54, 4, 4, 1, 0, 1);
    fetchTexel2D(&l8.image, l8.texture.get(), 0, 1, 2, texel);
    EXPECT_EQ(texel[0], l8.texels[6]);
    EXPECT_EQ(texel[2], l8.texels[6]);
    EXPECT_EQ(texel[3], 9);
    // Outside the image: the border red x 255, truncated (0.5 gives 127).
    l8.border(0.5f, 0, 0, 0);
    fetchTexel2D(&l8.image, l8.texture.get(), 0, -1, 0, texel);
    EXPECT_EQ(texel[0], 127);
    l8.border(1.0f, 0, 0, 0);
    fetchTexel2D(&l8.image, l8.texture.get(), 0, 0, 4, texel);
    EXPECT_EQ(texel[1], 255);
    // 16-bit luminance: 65535, 65534, 257, 256 give 255, 254, 1, 0.
    FetchRig l16(57, 4, 1, 1, 0, 2);
    const uint16_t values[4] = {65535, 65534, 257, 256};
    memcpy(l16.texels.data(), values, sizeof values);
    const uint8_t expected[4] = {255, 254, 1, 0};
    for (int i = 0; i < 4; ++i) {
        fetchTexel2D(&l16.image, l16.texture.get(), 0, 0, i, texel);
        EXPECT_EQ(texel[0], expected[i]) << values[i];
    }
    // Four bytes, 3D: the slice's texel in stored order.
    FetchRig rgba(146, 2, 2, 2, 0, 4);
    fetchTexel3D(&rgba.image, rgba.texture.get(), 1, 1, 0, texel);
    EXPECT_EQ(0, memcmp(texel, rgba.texels.data() + 4 * (4 + 2), 4));
    rgba.border(0, 0.25f, 1, -1);
    fetchTexel3D(&rgba.image, rgba.texture.get(), 2, 0, 0, texel);
    EXPECT_EQ(texel[1], 63);
    EXPECT_EQ(texel[2], 255);
    EXPECT_EQ(texel[3], 0);
    // Bordered 2D skips the border row; a 1D image has none.
    FetchRig bordered(146, 2, 2, 1, 1, 4);
    fetchTexel2DBordered(&bordered.image, bordered.texture.get(), 0, -1, -1, texel);
    EXPECT_EQ(0, memcmp(texel, bordered.texels.data(), 4));
    fetchTexel2DBordered(&bordered.image, bordered.texture.get(), 0, 0, 0, texel);
    EXPECT_EQ(0, memcmp(texel, bordered.texels.data() + 4 * (4 + 1), 4));
    bordered.texture->targetIndex = kTexture1D;
    fetchTexel2DBordered(&bordered.image, bordered.texture.get(), 0, 0, 0, texel);
    EXPECT_EQ(0, memcmp(texel, bordered.texels.data() + 4, 4));
    // Bordered 3D.
    FetchRig cube(146, 2, 2, 2, 1, 4);
    fetchTexel3DBordered(&cube.image, cube.texture.get(), 0, 0, 0, texel);
    EXPECT_EQ(0, memcmp(texel, cube.texels.data() + 4 * (16 + 4 + 1), 4));
    // Four floats: each clamped to [0, 1] and rounded to a byte; a read
    // past the copy gives the border.
    FetchRig floats(165, 2, 1, 1, 0, 16);
    const float f[8] = {0.2f, -0.5f, 1.5f, 0.5f, 1.0f, 0.0f, 0.6f, 0.003f};
    memcpy(floats.texels.data(), f, sizeof f);
    fetchTexel2D(&floats.image, floats.texture.get(), 0, 0, 0, texel);
    EXPECT_EQ(texel[0], 51);
    EXPECT_EQ(texel[1], 0);
    EXPECT_EQ(texel[2], 255);
    EXPECT_EQ(texel[3], 128);
    fetchTexel2D(&floats.image, floats.texture.get(), 0, 0, 1, texel);
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[2], 153);
    EXPECT_EQ(texel[3], 1);
    floats.image.imageSize = 16;
    floats.border(0, 0.25f, 1, 1);
    fetchTexel2D(&floats.image, floats.texture.get(), 0, 0, 1, texel);
    EXPECT_EQ(texel[1], 63);
    // Layouts without a fetcher leave the texel alone and read nothing:
    // luminance-alpha, intensity, alpha, RGB, none, and a packed 16-bit
    // RGBA image (the four-byte read would leave it).
    for (FormatIndex format : {FormatIndex(95), FormatIndex(64), FormatIndex(44), FormatIndex(0), kFormatNone,
                               kFormatEmpty, FormatIndex(136)}) {
        FetchRig other(format, 2, 1, 1, 0, 1);
        uint8_t untouched[4] = {9, 9, 9, 9};
        fetchTexel2D(&other.image, other.texture.get(), 0, 0, 1, untouched);
        EXPECT_EQ(untouched[0], 9) << format;
        EXPECT_EQ(untouched[3], 9) << format;
    }
}

}  // namespace
