// Texture level uploads on contexts made through the driver's records, with
// recording hooks in place of the hardware layer: the conversion test, the
// direct path (a pending source while the allocation hook runs, nothing
// after), the CPU path with its dirty bookkeeping, resident levels without
// a CPU copy, array levels redefined with more layers, sub-image dirty
// boxes, mipmaps built on the CPU, sRGB decoding and paletted images.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_mipmap.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "gl/pixel/texture/texture_sub_image.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/pixel/pixel_image.h"
#include "tests/gl/dri/dri_fixture.h"

#ifndef GL_PALETTE4_RGB8_OES
#define GL_PALETTE4_RGB8_OES 0x8B90
#define GL_PALETTE8_RGBA8_OES 0x8B96
#endif

namespace {

FormatIndex formatOf(uint32_t format, uint32_t type) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(format, type, &sized);
}

// What the recording hooks saw and answer.
struct Recorder {
    bool resident = false;
    bool refuseFormat = false;
    int allocCalls = 0;
    int subImageCalls = 0;
    int mipmapCalls = 0;
    uint64_t pendingAtAlloc = 0;
    int32_t pendingWidthAtAlloc = 0;
    bool copyAtAlloc = false;
    uint64_t pendingAtSubImage = 0;
    bool copyAtSubImage = false;
};
Recorder g_recorder;

void recordAlloc2D(GLContext*, TextureObject* texture, uint32_t face, uint32_t level) {
    ++g_recorder.allocCalls;
    const TextureImage* image = textureImage(texture, face, level);
    g_recorder.pendingAtAlloc = image->pendingData;
    g_recorder.pendingWidthAtAlloc = image->pendingWidth;
    g_recorder.copyAtAlloc = image->data != nullptr;
}
void recordAlloc(GLContext* context, TextureObject* texture, uint32_t level) {
    recordAlloc2D(context, texture, 0, level);
}
int answerResident(GLContext*, TextureObject*, uint32_t, uint32_t) { return g_recorder.resident; }
int answerFormat(GLContext*, uint32_t, uint32_t) { return !g_recorder.refuseFormat; }
void recordSubImage2D(GLContext*, TextureObject* texture, uint32_t face, uint32_t level, int32_t, int32_t, int32_t,
                      int32_t) {
    ++g_recorder.subImageCalls;
    const TextureImage* image = textureImage(texture, face, level);
    g_recorder.pendingAtSubImage = image->pendingData;
    g_recorder.copyAtSubImage = image->data != nullptr;
}
int refuseMipmaps(GLContext*, TextureObject*, uint32_t, int32_t) {
    ++g_recorder.mipmapCalls;
    return 0;
}

class TextureUploadTest : public dritest::HarnessContexts {
protected:
    GLContext* make(int api = __DRI_API_OPENGL_CORE, unsigned major = 4, unsigned minor = 5) {
        GLContext* gl = makeContext(api, major, minor);
        if (!gl) return nullptr;
        g_recorder = Recorder{};
        gl->hooks.AllocTexImage1D = recordAlloc;
        gl->hooks.AllocTexImage2D = recordAlloc2D;
        gl->hooks.AllocTexImage3D = recordAlloc;
        gl->hooks.IsTextureLevelResident = answerResident;
        gl->hooks.CanUploadFormat = answerFormat;
        gl->hooks.TexSubImage2D = recordSubImage2D;
        gl->hooks.GenerateMipmap = refuseMipmaps;
        return gl;
    }
    static TextureObject* bound(GLContext* gl, TextureTargetIndex index) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, 0, index, name);
        return implIsTexture(gl, name);
    }
    static uint32_t dirtyMask(const TextureObject* t, uint32_t face) { return t->levelDirtyMask[face]; }
    static std::vector<int32_t> box(const TextureImage* image) {
        return std::vector<int32_t>(image->dirtyBox, image->dirtyBox + 6);
    }
};

// A pattern of RGBA bytes, different in every texel and channel.
std::vector<uint8_t> pattern(int32_t width, int32_t height, int32_t stride = 0) {
    if (!stride) stride = width;
    std::vector<uint8_t> bytes(size_t(stride) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < stride; ++x)
            for (int32_t c = 0; c < 4; ++c) bytes[(size_t(y) * stride + x) * 4 + c] = uint8_t(x * 4 + y * 7 + c * 61);
    return bytes;
}

// Level sizes are kept in 64 bits: the largest levels pass 4 GiB, and
// nothing is allocated to define them.
TEST_F(TextureUploadTest, LevelSizesPast4GiBAreKeptWhole) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const FormatIndex rgba32f = formatOf(GL_RGBA, GL_FLOAT);
    const FormatIndex rgba8 = formatOf(GL_RGBA, GL_UNSIGNED_BYTE);
    const struct {
        const char* what;
        TextureTargetIndex index;
        FormatIndex format;
        int32_t width, height, depth;
        int keepSize;
        int64_t bytes;
    } cases[] = {
        {"16384 x 16384 RGBA32F", kTexture2D, rgba32f, 16384, 16384, 1, 0, int64_t(1) << 32},
        {"16384 x 16384 x 3 RGBA8", kTexture3D, rgba8, 16384, 16384, 3, 0, int64_t(3) << 30},
        {"two layers of 16384 x 16384 RGBA32F, whole", kTexture2DArray, rgba32f, 16384, 16384, 2, 1, int64_t(1) << 33},
    };
    for (const auto& c : cases) {
        uint32_t name = 0;
        implCreateTextures(gl, textureIndexToTarget(c.index), 1, &name, c.index);
        TextureObject* t = implIsTexture(gl, name);
        ASSERT_NE(t, nullptr) << c.what;
        defineTextureImageLevel(gl, t, 0, 0, GL_RGBA, c.format, c.format, c.width, c.height, c.depth, 0, c.keepSize);
        EXPECT_EQ(textureImage(t, 0, 0)->imageSize, c.bytes) << c.what;
        EXPECT_EQ(textureImage(t, 0, 0)->data, nullptr) << c.what;
        implDeleteTextures(gl, 1, &name);
    }
}

TEST_F(TextureUploadTest, TheConversionTestInItsOrder) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const FormatIndex rgba8 = formatOf(GL_RGBA, GL_UNSIGNED_BYTE);
    const FormatIndex rgb8 = formatOf(GL_RGB, GL_UNSIGNED_BYTE);
    struct Case {
        const char* what;
        FormatIndex source, storage;
        int32_t alignment, skipRows, rowLength, imageHeight;
        bool refuse;
        bool converts;
    } cases[] = {
        {"plain", rgba8, rgba8, 4, 0, 0, 0, false, false},
        {"another storage format", rgba8, rgb8, 4, 0, 0, 0, false, true},
        {"3-byte texels under alignment 4", rgb8, rgb8, 4, 0, 0, 0, false, true},
        {"3-byte texels under alignment 1", rgb8, rgb8, 1, 0, 0, 0, false, false},
        {"4-byte texels under alignment 8", rgba8, rgba8, 8, 0, 0, 0, false, true},
        {"a skipped row", rgba8, rgba8, 4, 1, 0, 0, false, true},
        {"row length equal to the width", rgba8, rgba8, 4, 0, 16, 0, false, false},
        {"longer rows", rgba8, rgba8, 4, 0, 20, 0, false, true},
        {"image height of another height", rgba8, rgba8, 4, 0, 0, 9, false, true},
        {"format the hardware refuses", rgba8, rgba8, 4, 0, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        PixelStoreRecord& unpack = gl->pixelStore.unpack;
        unpack.alignment = c.alignment;
        unpack.skipRows = c.skipRows;
        unpack.rowLength = c.rowLength;
        unpack.imageHeight = c.imageHeight;
        g_recorder.refuseFormat = c.refuse;
        EXPECT_EQ(texUploadNeedsConversion(gl, c.source, c.storage, 16, 8), c.converts) << c.what;
    }
}

TEST_F(TextureUploadTest, DirectAndCpuPathsOfA2DLevel) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2D);
    ASSERT_NE(t, nullptr);
    const std::vector<uint8_t> pixels = pattern(64, 64);

    // Direct: the allocation hook sees the pending source; a resident level
    // keeps no CPU copy and nothing dirty.
    g_recorder.resident = true;
    const uint32_t serial = t->changeSerial;
    gl->hwDirty.textureUnitBits[0] = 0;
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), t, 0, 0, 0);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    const TextureImage* level0 = textureImage(t, 0, 0);
    const bool direct = level0->storageFormatIndex == formatOf(GL_RGBA, GL_UNSIGNED_BYTE);
    ASSERT_TRUE(direct);  // RGBA bytes are stored as they are
    EXPECT_EQ(g_recorder.allocCalls, 1);
    EXPECT_EQ(g_recorder.pendingAtAlloc, uint64_t(uintptr_t(pixels.data())));
    EXPECT_EQ(g_recorder.pendingWidthAtAlloc, 64);
    EXPECT_FALSE(g_recorder.copyAtAlloc);
    EXPECT_EQ(level0->pendingData, 0u);
    EXPECT_EQ(level0->data, nullptr);
    EXPECT_EQ(dirtyMask(t, 0) & 1u, 0u);
    EXPECT_EQ(box(level0), (std::vector<int32_t>{64, 0, 64, 0, 1, 0}));
    EXPECT_EQ(t->changeSerial, serial + 1);
    EXPECT_EQ(gl->hwDirty.textureUnitBits[0] & 0x02, 0x02u);
    EXPECT_EQ(level0->width, 64);
    EXPECT_EQ(level0->imageSize, 64 * 64 * 4);

    // Not resident: the data lands in the CPU copy, the level dirty.
    g_recorder.resident = false;
    implTexImage2D(gl, GL_TEXTURE_2D, 1, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), t, 0, 0, 0);
    const TextureImage* level1 = textureImage(t, 0, 1);
    ASSERT_NE(level1->data, nullptr);
    EXPECT_EQ(level1->pendingData, 0u);
    EXPECT_EQ(dirtyMask(t, 0) & 2u, 2u);
    EXPECT_EQ(box(level1), (std::vector<int32_t>{0, 32, 0, 32, 0, 1}));
    EXPECT_EQ(memcmp(level1->data, pixels.data(), 32 * 32 * 4), 0);

    // Row length and skipped rows force the CPU path in the same format;
    // the rows land in place.
    gl->pixelStore.unpack.rowLength = 64;
    gl->pixelStore.unpack.skipRows = 2;
    implTexImage2D(gl, GL_TEXTURE_2D, 2, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), t, 0, 0, 0);
    gl->pixelStore.unpack.rowLength = 0;
    gl->pixelStore.unpack.skipRows = 0;
    const TextureImage* level2 = textureImage(t, 0, 2);
    ASSERT_NE(level2->data, nullptr);
    EXPECT_EQ(g_recorder.pendingAtAlloc, 0u);  // converted before the hook ran
    for (int32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(memcmp(level2->data + y * 16 * 4, pixels.data() + (size_t(y + 2) * 64) * 4, 16 * 4), 0) << y;
    }

    // No data: the level is defined, nothing dirty.
    implTexImage2D(gl, GL_TEXTURE_2D, 3, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, t, 0, 0, 0);
    EXPECT_EQ(dirtyMask(t, 0) & 8u, 0u);
    EXPECT_EQ(textureImage(t, 0, 3)->width, 8);

    // A proxy level is defined without any hook.
    const int allocs = g_recorder.allocCalls;
    TextureObject* proxy = proxyTexture(gl, kTexture2D);
    implTexImage2D(gl, GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 128, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, proxy, 1, 0,
                   0);
    EXPECT_EQ(g_recorder.allocCalls, allocs);
    int32_t width = 0;
    implGetTexLevelParameteriv(gl, GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 128);
}

TEST_F(TextureUploadTest, ArrayLevelsShareOneBlockAndRedefineSafely) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2DArray);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> small(16 * 16 * 4 * 4, 0x11);
    implTexImage3D(gl, 0, GL_RGBA8, 16, 16, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, small.data(), t, 0, 0);
    const TextureImage* first = textureImage(t, 0, 0);
    ASSERT_EQ(first->layerCount, 4);
    ASSERT_NE(first->data, nullptr);
    for (uint32_t layer = 1; layer < 4; ++layer)
        EXPECT_EQ(textureImage(t, layer, 0)->data, first->data + layer * first->imageSize) << layer;

    // More and larger layers: the old block goes, every layer points into
    // the new one, and filling it stays inside (the sanitizers watch).
    std::vector<uint8_t> large = pattern(32, 32 * 8);
    implTexImage3D(gl, 0, GL_RGBA8, 32, 32, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, large.data(), t, 0, 0);
    first = textureImage(t, 0, 0);
    ASSERT_EQ(first->layerCount, 8);
    EXPECT_EQ(first->imageSize, 32 * 32 * 4);
    ASSERT_NE(first->data, nullptr);
    for (uint32_t layer = 1; layer < 8; ++layer) {
        const TextureImage* record = textureImage(t, layer, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->data, first->data + layer * first->imageSize) << layer;
        EXPECT_EQ(record->width, 32);
        EXPECT_EQ(record->layerCount, 8);
    }
    EXPECT_EQ(memcmp(textureImage(t, 7, 0)->data, large.data() + 7 * 32 * 32 * 4, 32 * 32 * 4), 0);

    // Through layer 0 the block stays for the others; through the last
    // layer too, while the layers between still hold their copies (their
    // texels may be the only ones they have); the last holder takes it.
    freeTextureImageData(t, 0, 0);
    EXPECT_NE(textureImage(t, 0, 0)->data, nullptr);
    EXPECT_EQ(textureImage(t, 0, 0)->hasCpuCopy, 0);
    EXPECT_NE(textureImage(t, 3, 0)->data, nullptr);
    freeTextureImageData(t, 7, 0);
    EXPECT_EQ(textureImage(t, 7, 0)->data, nullptr);
    ASSERT_NE(textureImage(t, 3, 0)->data, nullptr);
    EXPECT_EQ(memcmp(textureImage(t, 3, 0)->data, large.data() + 3 * 32 * 32 * 4, 32 * 32 * 4), 0);
    for (uint32_t layer = 1; layer < 6; ++layer) freeTextureImageData(t, layer, 0);
    EXPECT_NE(textureImage(t, 6, 0)->data, nullptr);
    freeTextureImageData(t, 6, 0);
    for (uint32_t layer = 0; layer < 8; ++layer) EXPECT_EQ(textureImage(t, layer, 0)->data, nullptr) << layer;
    // And made again for all eight layers.
    ASSERT_TRUE(allocTextureImageData(gl, t, 2, 0));
    EXPECT_EQ(textureImage(t, 2, 0)->data, textureImage(t, 0, 0)->data + 2 * first->imageSize);
}

TEST_F(TextureUploadTest, SubImagesGrowTheDirtyBoxOrGoStraightToAResidentLevel) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2D);
    ASSERT_NE(t, nullptr);
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, t, 0, 0, 0);
    const TextureImage* level = textureImage(t, 0, 0);
    const std::vector<uint8_t> region = pattern(16, 8);

    // Not resident: two regions, one box around both.
    implTexSubImage2D(gl, t, 0, 0, 4, 2, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    implTexSubImage2D(gl, t, 0, 0, 30, 40, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_EQ(g_recorder.subImageCalls, 2);
    EXPECT_EQ(box(level), (std::vector<int32_t>{4, 46, 2, 48, 0, 1}));
    EXPECT_EQ(dirtyMask(t, 0) & 1u, 1u);
    ASSERT_NE(level->data, nullptr);
    for (int32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(memcmp(level->data + (size_t(y + 2) * 64 + 4) * 4, region.data() + y * 16 * 4, 16 * 4), 0);
    }

    // Resident: the region goes to the hardware as it is, the level's copy
    // goes and nothing stays dirty.
    g_recorder.resident = true;
    implTexSubImage2D(gl, t, 0, 0, 0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    EXPECT_EQ(g_recorder.pendingAtSubImage, uint64_t(uintptr_t(region.data())));
    EXPECT_EQ(level->data, nullptr);
    EXPECT_EQ(dirtyMask(t, 0) & 1u, 0u);
    EXPECT_EQ(box(level), (std::vector<int32_t>{64, 0, 64, 0, 1, 0}));
    EXPECT_EQ(level->pendingData, 0u);

    // A skipped row takes the CPU path even for a resident level: the hook
    // finds converted data and no pending source.
    gl->pixelStore.unpack.skipRows = 1;
    implTexSubImage2D(gl, t, 0, 0, 0, 0, 16, 4, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    gl->pixelStore.unpack.skipRows = 0;
    EXPECT_TRUE(g_recorder.copyAtSubImage);
    EXPECT_EQ(g_recorder.pendingAtSubImage, 0u);
    EXPECT_EQ(level->data, nullptr);  // resident afterwards
    g_recorder.resident = false;

    // An empty region and a region past the level do nothing.
    const int calls = g_recorder.subImageCalls;
    implTexSubImage2D(gl, t, 0, 0, 0, 0, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    implTexSubImage2D(gl, t, 0, 0, 60, 0, 16, 4, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    EXPECT_EQ(glTakeError(gl), kGLInvalidValue);
    EXPECT_EQ(g_recorder.subImageCalls, calls);
}

TEST_F(TextureUploadTest, MipmapsOnTheCpu) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2D);
    ASSERT_NE(t, nullptr);
    // A 4x4 base whose 2x2 blocks hold 0, 40, 80 and 120 in every channel
    // but one texel per block.
    std::vector<uint8_t> base(4 * 4 * 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            for (int32_t c = 0; c < 4; ++c)
                base[(y * 4 + x) * 4 + c] = uint8_t((y / 2 * 2 + x / 2) * 40 + ((x % 2 == 1 && y % 2 == 1) ? 4 : 0));
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data(), t, 0, 0, 0);
    const TextureImage* level0 = textureImage(t, 0, 0);
    ASSERT_NE(level0->data, nullptr);

    struct Case {
        uint32_t hint;
        uint8_t firstTexel;  // red of level 1's texel (0, 0)
    } cases[] = {
        {GL_FASTEST, 4},  // point-sampled at (1, 1) of the first block
        {GL_NICEST, 1},   // the block's average: (0 + 0 + 0 + 4) / 4
    };
    for (const Case& c : cases) {
        gl->state.hints.hints[5] = c.hint;
        generateMipmap(gl, t, 0, 0);
        EXPECT_GE(g_recorder.mipmapCalls, 1);
        const TextureImage* level1 = textureImage(t, 0, 1);
        const TextureImage* level2 = textureImage(t, 0, 2);
        EXPECT_EQ(level1->width, 2);
        EXPECT_EQ(level2->width, 1);
        EXPECT_EQ(dirtyMask(t, 0) & 6u, 6u);
        ASSERT_NE(level1->data, nullptr);
        EXPECT_EQ(level1->data[0], c.firstTexel) << c.hint;
        EXPECT_EQ(level1->data[(1 * 2 + 1) * 4], c.hint == GL_FASTEST ? 124 : 121) << c.hint;
    }
    int32_t width = 0;
    implGetTexLevelParameteriv(gl, GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);

    // 5x3 gives 2x1 and 1x1, and no third level.
    TextureObject* odd = bound(gl, kTexture2D);
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, odd, 0, 0, 0);
    generateMipmap(gl, odd, 0, 0);
    EXPECT_EQ(textureImage(odd, 0, 1)->width, 2);
    EXPECT_EQ(textureImage(odd, 0, 1)->height, 1);
    EXPECT_EQ(textureImage(odd, 0, 2)->width, 1);
    EXPECT_EQ(textureImage(odd, 0, 3)->width, 0);
    EXPECT_EQ(odd->params.effectiveMaxLevel, 2);

    // A 16,384-wide base at level 10 stops at the last level record.
    TextureObject* wide = bound(gl, kTexture2D);
    implTexImage2D(gl, GL_TEXTURE_2D, 10, GL_RGBA8, 16384, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, wide, 0, 0, 0);
    generateMipmap(gl, wide, 0, 10);
    EXPECT_EQ(textureImage(wide, 0, 14)->width, 1024);
    EXPECT_EQ(wide->params.effectiveMaxLevel, 14);

    // A 1x1 base defines nothing.
    TextureObject* dot = bound(gl, kTexture2D);
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, dot, 0, 0, 0);
    generateMipmap(gl, dot, 0, 0);
    EXPECT_EQ(textureImage(dot, 0, 1)->width, 0);
}

TEST_F(TextureUploadTest, SrgbDecodeAndPalettes) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2D);
    ASSERT_NE(t, nullptr);
    // Converted on the CPU although the bytes need no conversion: the
    // allocation hook finds decoded data and no pending source.
    const uint8_t bytes[4] = {255, 10, 0, 128};
    gl->pixelStore.unpack.alignment = 1;
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_SR8_EXT, 4, 1, 0, GL_RED, GL_UNSIGNED_BYTE, bytes, t, 0, 0, 0);
    gl->pixelStore.unpack.alignment = 4;
    EXPECT_EQ(g_recorder.pendingAtAlloc, 0u);
    EXPECT_TRUE(g_recorder.copyAtAlloc);
    const TextureImage* image = textureImage(t, 0, 0);
    ASSERT_NE(image->data, nullptr);
    EXPECT_EQ(image->data[0], 255);
    EXPECT_EQ(image->data[1], 1);
    EXPECT_EQ(image->data[2], 0);
    EXPECT_EQ(image->data[3], 55);  // 128 -> 0.2158 of 255

    // Paletted images: 4-bit indices high nibble first, 8-bit indices.
    const uint8_t palette3[3 * 16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint8_t nibbles[2] = {0x21, 0x02};  // indices 2, 1, 0, 2
    uint8_t out[4 * 4] = {};
    uint32_t internal = 0, format = 0, type = 0;
    ASSERT_TRUE(expandPaletteImage(GL_PALETTE4_RGB8_OES, 4, 1, nibbles, palette3, out, &internal, &format, &type));
    EXPECT_EQ(format, uint32_t(GL_RGB));
    EXPECT_EQ(type, uint32_t(GL_UNSIGNED_BYTE));
    const uint8_t expected3[12] = {7, 8, 9, 4, 5, 6, 1, 2, 3, 7, 8, 9};
    EXPECT_EQ(memcmp(out, expected3, sizeof expected3), 0);
    const uint8_t palette4[4 * 256] = {0, 0, 0, 0, 10, 20, 30, 40};
    const uint8_t indices[2] = {1, 0};
    ASSERT_TRUE(expandPaletteImage(GL_PALETTE8_RGBA8_OES, 2, 1, indices, palette4, out, &internal, &format, &type));
    const uint8_t expected4[8] = {10, 20, 30, 40, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(out, expected4, sizeof expected4), 0);
    EXPECT_EQ(format, uint32_t(GL_RGBA));
    // Without a palette only the format is told.
    memset(out, 0xEE, sizeof out);
    EXPECT_TRUE(expandPaletteImage(GL_PALETTE8_RGBA8_OES, 2, 1, indices, nullptr, out, &internal, &format, &type));
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_FALSE(expandPaletteImage(GL_RGBA8, 2, 1, indices, palette4, out, &internal, &format, &type));
}

TEST_F(TextureUploadTest, CubeFacesViewsAnd1DLevels) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    // A cube face other than +X over a compressed +X base, with automatic
    // mipmaps on: the texture keeps its base level only.
    TextureObject* cube = bound(gl, kTextureCubeMap);
    ASSERT_NE(cube, nullptr);
    cube->params.autoGenerateMipmap = 1;
    implTexImage2D(gl, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, cube,
                   0, 0, 0);
    ASSERT_EQ(cube->params.autoGenerateMipmap, 1);
    EXPECT_EQ(textureImage(cube, 0, 1)->width, 4);  // the base level's mipmaps
    textureImage(cube, 0, 0)->compressed = 1;
    implTexImage2D(gl, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, cube,
                   0, 2, 0);
    EXPECT_EQ(cube->params.autoGenerateMipmap, 0);
    EXPECT_EQ(cube->clampToBaseLevel, 1);
    EXPECT_EQ(textureImage(cube, 2, 0)->width, 8);

    // A resident cube level keeps its faces' copies; only their dirty
    // state goes.
    const std::vector<uint8_t> pixels = pattern(8, 8);
    implTexImage2D(gl, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(),
                   cube, 0, 5, 0);
    ASSERT_NE(textureImage(cube, 5, 0)->data, nullptr);
    EXPECT_EQ(dirtyMask(cube, 5) & 1u, 1u);
    g_recorder.resident = true;
    implTexImage2D(gl, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(),
                   cube, 0, 5, 0);
    EXPECT_NE(textureImage(cube, 5, 0)->data, nullptr);
    EXPECT_EQ(dirtyMask(cube, 5) & 1u, 0u);
    g_recorder.resident = false;

    // A view of levels 2 and up writes level 2 + its level of the owner.
    TextureObject* owner = bound(gl, kTexture2D);
    implTexImage2D(gl, GL_TEXTURE_2D, 3, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, owner, 0, 0, 0);
    uint32_t viewName = 0;
    implCreateTextures(gl, GL_TEXTURE_2D, 1, &viewName, kTexture2D);
    TextureObject* view = implIsTexture(gl, viewName);
    view->isView = 1;
    view->viewParentName = owner->head.name;
    view->viewParent = owner;
    ++owner->refCount;
    view->params.viewMinLevel = 2;
    const std::vector<uint8_t> region = pattern(4, 4);
    implTexSubImage2D(gl, view, 0, 1, 8, 8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    const TextureImage* written = textureImage(owner, 0, 3);
    ASSERT_NE(written->data, nullptr);
    EXPECT_EQ(memcmp(written->data + (8 * 16 + 8) * 4, region.data(), 4 * 4), 0);
    EXPECT_EQ(box(written), (std::vector<int32_t>{8, 12, 8, 12, 0, 1}));
    // A view that reaches no owner writes nothing.
    view->viewParent = nullptr;
    --owner->refCount;
    implTexSubImage2D(gl, view, 0, 1, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    EXPECT_EQ(glTakeError(gl), kGLNoError);

    // 1D levels: defined with height 1 and filled through the 1D hook slot.
    TextureObject* line = bound(gl, kTexture1D);
    implTexImage1D(gl, GL_TEXTURE_1D, 0, GL_RGBA8, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), line, 0, 0);
    const TextureImage* row = textureImage(line, 0, 0);
    EXPECT_EQ(row->height, 1);
    EXPECT_EQ(row->imageSize, 16 * 4);
    ASSERT_NE(row->data, nullptr);
    EXPECT_EQ(memcmp(row->data, pixels.data(), 16 * 4), 0);
    implTexSubImage1D(gl, line, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    EXPECT_EQ(memcmp(row->data + 4 * 4, region.data(), 4 * 4), 0);
}

}  // namespace

namespace {

// Uploads and reads that copy their bytes as they are: rows without a gap
// on both sides go as one block an image, rows with one as rows. Each case
// is compared texel by texel with the client image, and what lies outside
// the region or the client's rows is left as it was.
TEST_F(TextureUploadTest, SameByteCopiesTakeWholeImagesOrRowsAsTheirStridesAllow) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    struct Case {
        const char* what;
        int32_t y, height, depth;        // the region: full-width rows y..y+height of each layer
        int32_t rowLength, imageHeight;  // the unpack state
    };
    const Case cases[] = {
        {"a whole level, tight", 0, 8, 1, 0, 0},
        {"full-width rows inside the level", 2, 4, 1, 0, 0},
        {"client rows 20 texels apart", 0, 8, 1, 20, 0},
        {"three layers, tight", 0, 8, 3, 0, 0},
        {"three layers, client images 10 rows apart", 1, 6, 3, 0, 10},
    };
    for (const Case& c : cases) {
        TextureObject* t = bound(gl, kTexture3D);
        ASSERT_NE(t, nullptr);
        const std::vector<uint8_t> old(16 * 8 * 3 * 4, 0x5A);
        implTexImage3D(gl, 0, GL_RGBA8, 16, 8, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, old.data(), t, 0, 0);
        const int32_t stride = c.rowLength ? c.rowLength : 16;
        const int32_t imageRows = c.imageHeight ? c.imageHeight : c.height;
        const std::vector<uint8_t> client = pattern(16, imageRows * c.depth, stride);
        gl->pixelStore.unpack.rowLength = c.rowLength;
        gl->pixelStore.unpack.imageHeight = c.imageHeight;
        implTexSubImage3D(gl, t, 0, 0, 0, c.y, 0, 16, c.height, c.depth, GL_RGBA, GL_UNSIGNED_BYTE, client.data());
        gl->pixelStore.unpack.rowLength = gl->pixelStore.unpack.imageHeight = 0;
        EXPECT_EQ(glTakeError(gl), kGLNoError) << c.what;
        const TextureImage* level = textureImage(t, 0, 0);
        ASSERT_NE(level, nullptr);
        ASSERT_NE(level->data, nullptr) << c.what;
        for (int32_t z = 0; z < 3; ++z)
            for (int32_t y = 0; y < 8; ++y) {
                const uint8_t* row = level->data + (size_t(z) * 8 + y) * 16 * 4;
                if (z < c.depth && y >= c.y && y < c.y + c.height) {
                    const uint8_t* from = client.data() + (size_t(z) * imageRows + (y - c.y)) * stride * 4;
                    EXPECT_EQ(memcmp(row, from, 16 * 4), 0) << c.what << ": layer " << z << ", row " << y;
                } else {
                    EXPECT_EQ(memcmp(row, old.data(), 16 * 4), 0)
                        << c.what << ": untouched layer " << z << ", row " << y;
                }
            }

        // The level read back whole into tight memory gives the same bytes.
        PixelImage* d = contextPixelImage(gl);
        ASSERT_NE(d, nullptr);
        std::vector<uint8_t> out(16 * 8 * 3 * 4 + 4, 0xEE);
        initTextureImageSourceDesc(gl, d, t, level, nullptr);
        initReadbackDestDesc(gl, d, 16, 8, 3, formatOf(GL_RGBA, GL_UNSIGNED_BYTE), uint64_t(uintptr_t(out.data())));
        pixelImageClientLayout(gl, d);
        pixelImageTextureLayout(gl, d);
        pixelImageConvertSimple(gl, d, 1);
        EXPECT_EQ(memcmp(out.data(), level->data, 16 * 8 * 3 * 4), 0) << c.what;
        EXPECT_EQ(out[16 * 8 * 3 * 4], 0xEE) << c.what << ": nothing written past the image";
    }
}

// A read-back through the descriptors: the level (or a region of it) as the
// source, client memory under the pack state as the destination, the rows
// copied back the other way.
TEST_F(TextureUploadTest, ReadBackDescriptorsCopyLevelsOutUnderThePackState) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2D);
    ASSERT_NE(t, nullptr);
    const std::vector<uint8_t> pixels = pattern(16, 8);
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), t, 0, 0, 0);
    const TextureImage* level = textureImage(t, 0, 0);
    ASSERT_NE(level->data, nullptr);
    const FormatIndex rgba8 = formatOf(GL_RGBA, GL_UNSIGNED_BYTE);
    PixelImage* d = contextPixelImage(gl);
    ASSERT_NE(d, nullptr);

    // The whole level into memory whose rows are 20 texels apart, one row
    // skipped.
    gl->pixelStore.pack.rowLength = 20;
    gl->pixelStore.pack.skipRows = 1;
    std::vector<uint8_t> out(20 * 9 * 4, 0xEE);
    initTextureImageSourceDesc(gl, d, t, level, nullptr);
    initReadbackDestDesc(gl, d, 16, 8, 1, rgba8, uint64_t(uintptr_t(out.data())));
    EXPECT_EQ(d->destFormat, level->storageFormatIndex);
    EXPECT_EQ(d->destRowLength, 16);
    EXPECT_EQ(d->destImageHeight, 8);
    EXPECT_EQ(d->destElementBytes, formatDesc(level->storageFormatIndex).elementBytes);
    EXPECT_EQ(d->rowLength, 20);
    EXPECT_EQ(d->skipRows, 1);
    EXPECT_EQ(d->scale, 1.0f);
    pixelImageClientLayout(gl, d);
    pixelImageTextureLayout(gl, d);
    pixelImageConvertSimple(gl, d, 1);
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(memcmp(out.data() + (size_t(y + 1) * 20) * 4, pixels.data() + size_t(y) * 16 * 4, 16 * 4), 0) << y;
    EXPECT_EQ(out[0], 0xEE) << "the skipped row is left alone";
    EXPECT_EQ(out[(20 + 16) * 4], 0xEE) << "so is the rest of a longer row";
    gl->pixelStore.pack.rowLength = 0;
    gl->pixelStore.pack.skipRows = 0;

    // A 4 x 3 region from (5, 2), packed tight.
    std::vector<uint8_t> region(4 * 3 * 4, 0);
    initTextureSubImageSourceDesc(gl, d, t, level, 5, 2, 0);
    initReadbackDestDesc(gl, d, 4, 3, 1, rgba8, uint64_t(uintptr_t(region.data())));
    pixelImageClientLayout(gl, d);
    pixelImageTextureLayout(gl, d);
    pixelImageConvertSimple(gl, d, 1);
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(memcmp(region.data() + size_t(y) * 4 * 4, pixels.data() + (size_t(y + 2) * 16 + 5) * 4, 4 * 4), 0)
            << y;

    // A companion record names the format read; a bordered 1D level starts
    // past its border, and a 1D array's rows are its layers.
    TextureImage companion{};
    companion.storageFormatIndex = formatOf(GL_RED, GL_UNSIGNED_BYTE);
    initTextureImageSourceDesc(gl, d, t, level, &companion);
    EXPECT_EQ(d->destFormat, companion.storageFormatIndex);
    TextureObject* line = bound(gl, kTexture1D);
    ASSERT_NE(line, nullptr);
    implTexImage1D(gl, GL_TEXTURE_1D, 0, GL_RGBA8, 18, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, line, 0, 0);
    const TextureImage* bordered = textureImage(line, 0, 0);
    ASSERT_EQ(bordered->border, 1);
    initTextureImageSourceDesc(gl, d, line, bordered, nullptr);
    EXPECT_EQ(d->destX, 0);
    EXPECT_EQ(d->destY, 1);
    initTextureSubImageSourceDesc(gl, d, line, bordered, 3, 0, 0);
    EXPECT_EQ(d->destX, 4);
    EXPECT_EQ(d->destY, 0);
    TextureObject* layers = bound(gl, kTexture1DArray);
    ASSERT_NE(layers, nullptr);
    implTexImage2D(gl, GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 8, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, layers, 0, 0, 0);
    initTextureImageSourceDesc(gl, d, layers, textureImage(layers, 0, 0), nullptr);
    EXPECT_EQ(d->destImageHeight, 5);
    EXPECT_EQ(d->dimensionality, 2u);
}

}  // namespace
