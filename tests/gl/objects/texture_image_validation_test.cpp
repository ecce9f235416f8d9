// The texture image checks, one table per check with the error each case
// records, in contexts made through the driver's records on a simulated
// screen.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_object.h"
#include "gl/context/pixel_store.h"
#include "tests/gl/dri/dri_fixture.h"

#ifndef GL_PALETTE4_RGB8_OES
#define GL_PALETTE4_RGB8_OES 0x8B90
#define GL_PALETTE8_RGB5_A1_OES 0x8B99
#endif

namespace {

FormatIndex formatOf(uint32_t format, uint32_t type) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(format, type, &sized);
}

class TextureValidationTest : public dritest::HarnessContexts {
protected:
    GLContext* make(int api = __DRI_API_OPENGL_CORE, unsigned major = 4, unsigned minor = 5) {
        return makeContext(api, major, minor);
    }
    // A texture of the target with level 0 of face 0 sized by hand.
    static TextureObject* texture(GLContext* gl, TextureTargetIndex index, int32_t w, int32_t h, int32_t d,
                                  int32_t layers, FormatIndex format, int32_t border = 0, bool compressed = false) {
        uint32_t name = 0;
        implCreateTextures(gl, textureIndexToTarget(index), 1, &name, index);
        TextureObject* t = implIsTexture(gl, name);
        TextureImage* image = textureImage(t, 0, 0);
        image->width = w;
        image->height = h;
        image->depth = d;
        image->border = border;
        image->layerCount = layers;
        image->formatIndex = format;
        image->compressed = compressed;
        return t;
    }
};

TEST_F(TextureValidationTest, ImageSizesLevelsAndBorders) {
    GLContext* core = make();
    GLContext* compat = make(__DRI_API_OPENGL, 4, 5);
    ASSERT_TRUE(core && compat);
    struct Case {
        const char* what;
        GLContext* gl;
        uint32_t target;
        int32_t level, w, h, d, border;
        bool ok, nonEmpty;
        uint32_t error;
    } cases[] = {
        {"2D", core, GL_TEXTURE_2D, 0, 64, 32, 1, 0, true, true, kGLNoError},
        {"width 0 defines nothing", core, GL_TEXTURE_2D, 0, 0, 32, 1, 0, true, false, kGLNoError},
        {"border 1 in core", core, GL_TEXTURE_2D, 0, 66, 34, 1, 1, false, false, kGLInvalidValue},
        {"border 1 in compatibility", compat, GL_TEXTURE_2D, 0, 66, 34, 1, 1, true, true, kGLNoError},
        {"1D with a border", compat, GL_TEXTURE_1D, 0, 10, 1, 1, 1, true, true, kGLNoError},
        {"3D with a border", compat, GL_TEXTURE_3D, 0, 10, 10, 10, 1, true, true, kGLNoError},
        {"3D depth only the border", compat, GL_TEXTURE_3D, 0, 10, 10, 2, 1, true, false, kGLNoError},
        {"border 2", compat, GL_TEXTURE_2D, 0, 68, 36, 1, 2, false, false, kGLInvalidValue},
        {"no power-of-two rule", core, GL_TEXTURE_2D, 0, 67, 33, 1, 0, true, true, kGLNoError},
        {"largest level 0", core, GL_TEXTURE_2D, 0, 16384, 1, 1, 0, true, true, kGLNoError},
        {"too wide for level 0", core, GL_TEXTURE_2D, 0, 16385, 1, 1, 0, false, false, kGLInvalidValue},
        {"too wide for level 3", core, GL_TEXTURE_2D, 3, 2049, 1, 1, 0, false, false, kGLInvalidValue},
        {"level 14", core, GL_TEXTURE_2D, 14, 1, 1, 1, 0, true, true, kGLNoError},
        {"level 15", core, GL_TEXTURE_2D, 15, 1, 1, 1, 0, false, false, kGLInvalidValue},
        {"negative level", core, GL_TEXTURE_2D, -1, 1, 1, 1, 0, false, false, kGLInvalidValue},
        {"3D level 11", core, GL_TEXTURE_3D, 11, 1, 1, 1, 0, true, true, kGLNoError},
        {"3D level 12", core, GL_TEXTURE_3D, 12, 1, 1, 1, 0, false, false, kGLInvalidValue},
        {"cube face not square", core, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, 8, 4, 1, 0, false, false, kGLInvalidValue},
        {"1D array of 2048 layers", core, GL_TEXTURE_1D_ARRAY, 0, 8, 2048, 1, 0, true, true, kGLNoError},
        {"1D array of 2049 layers", core, GL_TEXTURE_1D_ARRAY, 0, 8, 2049, 1, 0, false, false, kGLInvalidValue},
        {"2D array of 2049 layers", core, GL_PROXY_TEXTURE_2D_ARRAY, 0, 8, 8, 2049, 0, false, false, kGLInvalidValue},
        {"2D array, depth 0", core, GL_TEXTURE_2D_ARRAY, 0, 8, 8, 0, 0, true, true,
         kGLNoError},  // layers are not a size
        {"cube array, depth 12", core, GL_TEXTURE_CUBE_MAP_ARRAY, 0, 8, 8, 12, 0, true, true, kGLNoError},
        {"cube array, depth 8", core, GL_TEXTURE_CUBE_MAP_ARRAY, 0, 8, 8, 8, 0, false, false, kGLInvalidValue},
        {"cube array, not square", core, GL_TEXTURE_CUBE_MAP_ARRAY, 0, 8, 4, 6, 0, false, false, kGLInvalidValue},
        {"negative width", core, GL_TEXTURE_2D, 0, -1, 1, 1, 0, false, false, kGLInvalidValue},
    };
    for (const Case& c : cases) {
        const TexImageSizeResult r = validateTexImageSize(c.gl, c.target, c.level, c.w, c.h, c.d, c.border);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.nonEmpty, c.nonEmpty) << c.what;
        EXPECT_EQ(glTakeError(c.gl), c.error) << c.what;
    }
}

TEST_F(TextureValidationTest, EsFormatsAndFormatsThatOnlyComeCompressed) {
    GLContext* es30 = make(__DRI_API_GLES3, 3, 0);
    GLContext* es32 = make(__DRI_API_GLES3, 3, 2);
    ASSERT_TRUE(es30 && es32);
    // Stencil textures in ES 3.0 come with their extension only.
    extSetEnabled(&es30->extensions, "GL_OES_texture_stencil8", false);
    struct Case {
        const char* what;
        GLContext* gl;
        uint32_t target, internal, format, type;
        bool ok;
        uint32_t error;
    } cases[] = {
        {"RGB565 from RGB bytes", es30, GL_TEXTURE_2D, GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE, true, kGLNoError},
        {"RGB565 from RGBA bytes", es30, GL_TEXTURE_2D, GL_RGB565, GL_RGBA, GL_UNSIGNED_BYTE, false,
         kGLInvalidOperation},
        {"depth on a 2D array", es30, GL_TEXTURE_2D_ARRAY, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
         true, kGLNoError},
        {"depth on a 3D texture", es30, GL_TEXTURE_3D, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
         false, kGLInvalidOperation},
        {"type 0", es30, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, 0, false, kGLInvalidEnum},
        {"internal format 0", es30, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidValue},
        {"stencil in ES 3.0", es30, GL_TEXTURE_2D, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, false,
         kGLInvalidOperation},
        {"stencil in ES 3.2", es32, GL_TEXTURE_2D, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, true,
         kGLNoError},
        {"stencil format for a stencil format only", es32, GL_TEXTURE_2D, GL_STENCIL_INDEX8, GL_RED, GL_UNSIGNED_BYTE,
         false, kGLInvalidOperation},
        // An extension row counts while its extension is off.
        {"half floats of the OES extension", es30, GL_TEXTURE_2D, GL_RGBA, GL_RGBA, 0x8D61, true, kGLNoError},
        // BPTC images the driver compresses: 8-bit RGBA for the unsigned
        // normalized formats, RGB floats for the float ones.
        {"BPTC unorm from RGBA bytes", es30, GL_TEXTURE_2D, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_RGBA, GL_UNSIGNED_BYTE,
         true, kGLNoError},
        {"BPTC sRGB from RGBA bytes", es30, GL_TEXTURE_2D, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_RGBA,
         GL_UNSIGNED_BYTE, true, kGLNoError},
        {"BPTC signed float from RGB floats", es30, GL_TEXTURE_2D, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, GL_RGB,
         GL_FLOAT, true, kGLNoError},
        {"BPTC unsigned float from RGB half floats", es30, GL_TEXTURE_2D, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_RGB,
         GL_HALF_FLOAT, true, kGLNoError},
        {"BPTC unorm from RGB bytes", es30, GL_TEXTURE_2D, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_RGB, GL_UNSIGNED_BYTE,
         false, kGLInvalidOperation},
        {"BPTC float from RGBA bytes", es30, GL_TEXTURE_2D, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, GL_RGBA,
         GL_UNSIGNED_BYTE, false, kGLInvalidOperation},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validateTexImageFormatEs(c.gl, c.target, c.internal, c.format, c.type), c.ok) << c.what;
        EXPECT_EQ(glTakeError(c.gl), c.error) << c.what;
    }
    extSetEnabled(&es30->extensions, "GL_OES_texture_stencil8", true);
    EXPECT_TRUE(validateTexImageFormatEs(es30, GL_TEXTURE_2D, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE));
    for (uint32_t f : {GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC}) {
        EXPECT_FALSE(rejectCompressedTexImageFormat(es30, f)) << std::hex << f;
        EXPECT_EQ(glTakeError(es30), kGLInvalidOperation);
    }
    for (uint32_t f :
         {GL_COMPRESSED_RED_RGTC1, GL_RGBA8, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT}) {
        EXPECT_TRUE(rejectCompressedTexImageFormat(es30, f));
        EXPECT_EQ(glTakeError(es30), kGLNoError);
    }
}

TEST_F(TextureValidationTest, SubImageRegions) {
    GLContext* gl = make(__DRI_API_OPENGL, 4, 5);
    ASSERT_NE(gl, nullptr);
    const FormatIndex rgba8 = formatOf(GL_RGBA, GL_UNSIGNED_BYTE);
    const FormatIndex rgba8ui = formatOf(GL_RGBA_INTEGER, GL_UNSIGNED_BYTE);
    TextureObject* plain = texture(gl, kTexture2D, 16, 8, 1, 1, rgba8);
    TextureObject* bordered = texture(gl, kTexture2D, 18, 10, 1, 1, rgba8, 1);
    TextureObject* compressed = texture(gl, kTexture2D, 16, 16, 1, 1, rgba8, 0, true);
    TextureObject* integer = texture(gl, kTexture2D, 16, 8, 1, 1, rgba8ui);
    TextureObject* array = texture(gl, kTexture2DArray, 16, 16, 1, 4, rgba8);  // four layers
    TextureObject* rows = texture(gl, kTexture1DArray, 16, 1, 1, 3, rgba8);    // three rows
    TextureObject* depth = texture(gl, kTexture2D, 8, 8, 1, 1, formatOf(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT));
    TextureObject* depthStencil = texture(gl, kTexture2D, 8, 8, 1, 1, formatOf(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8));
    struct Case {
        const char* what;
        TextureObject* t;
        int32_t level, x, y, z, w, h, d;
        uint32_t format, type;
        bool result;
        uint32_t error;
    } cases[] = {
        {"inside", plain, 0, 4, 2, 0, 8, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, true, kGLNoError},
        {"empty region", plain, 0, 0, 0, 0, 0, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLNoError},
        {"past the right edge", plain, 0, 9, 0, 0, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidValue},
        {"negative x", plain, 0, -1, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidValue},
        {"level 15", plain, 15, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidValue},
        // A level inside the limit that was never defined has no region.
        {"level 1, not defined", plain, 1, 0, 0, 0, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidOperation},
        {"colour index", plain, 0, 0, 0, 0, 1, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, false, kGLInvalidOperation},
        {"unknown type", plain, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_RGBA, false, kGLInvalidEnum},
        {"packed type, other count", plain, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, false,
         kGLInvalidOperation},
        {"integer data into a normalised level", plain, 0, 0, 0, 0, 1, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, false,
         kGLInvalidOperation},
        {"integer level", integer, 0, 0, 0, 0, 1, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, true, kGLNoError},
        {"depth data into a colour level", plain, 0, 0, 0, 0, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, false,
         kGLInvalidOperation},
        // A depth level takes depth data, a depth-stencil level either.
        {"depth data into a depth level", depth, 0, 0, 0, 0, 4, 4, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, true,
         kGLNoError},
        {"colour data into a depth level", depth, 0, 0, 0, 0, 4, 4, 1, GL_RED, GL_FLOAT, false, kGLInvalidOperation},
        {"depth-stencil data into a depth-stencil level", depthStencil, 0, 0, 0, 0, 4, 4, 1, GL_DEPTH_STENCIL,
         GL_UNSIGNED_INT_24_8, true, kGLNoError},
        {"depth data into a depth-stencil level", depthStencil, 0, 0, 0, 0, 4, 4, 1, GL_DEPTH_COMPONENT, GL_FLOAT, true,
         kGLNoError},
        {"stencil data into a depth level", depth, 0, 0, 0, 0, 4, 4, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, false,
         kGLInvalidOperation},
        {"border texel", bordered, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, true, kGLNoError},
        {"past the border", bordered, 0, 10, 0, 0, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidValue},
        {"compressed at x 2", compressed, 0, 2, 0, 0, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidOperation},
        {"compressed width 6", compressed, 0, 0, 0, 0, 6, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidOperation},
        {"compressed whole width", compressed, 0, 0, 4, 0, 16, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, true, kGLNoError},
        {"array layers 2-3", array, 0, 0, 0, 2, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, true, kGLNoError},
        // Bounded by the layers the level holds, not the 2048 layer slots.
        {"array layer 4", array, 0, 0, 0, 3, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidValue},
        {"1D array rows 1-2", rows, 0, 0, 1, 0, 4, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, true, kGLNoError},
        {"1D array row 3", rows, 0, 0, 2, 0, 4, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, kGLInvalidValue},
    };
    for (const Case& c : cases) {
        const bool result =
            validateTexSubImageRegion(gl, c.t, 0, c.level, c.x, c.y, c.z, c.w, c.h, c.d, c.format, c.type, 0);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
    }
}

TEST_F(TextureValidationTest, MultisampleBufferFormatsAndPalettes) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    struct MsCase {
        uint32_t target, format;
        int32_t w, h, d, samples;
        bool result;
        uint32_t error;
    } ms[] = {
        {GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, 64, 64, 1, 1, true, kGLNoError},
        {GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, 64, 64, 1, 2, true, kGLNoError},         // within the format's counts
        {GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, 64, 64, 1, 64, false, kGLInvalidValue},  // past them
        {GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, 64, 64, 1, 0, false, kGLInvalidValue},   // no samples
        {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_RGBA8, 64, 64, 2, -1, false, kGLInvalidValue},
        {GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, 16385, 64, 1, 1, false, kGLInvalidValue},
        {GL_TEXTURE_2D_MULTISAMPLE, GL_DEPTH24_STENCIL8, 64, 64, 1, 1, true, kGLNoError},
        {GL_TEXTURE_2D_MULTISAMPLE, GL_LUMINANCE8, 64, 64, 1, 1, false, kGLInvalidEnum},
        {GL_TEXTURE_2D_MULTISAMPLE, GL_ALPHA8, 64, 64, 1, 1, false, kGLInvalidEnum},
        // A format the target cannot hold has no sample counts: its refusal
        // is the format's, not the count's.
        {GL_TEXTURE_2D_MULTISAMPLE, GL_ALPHA8_SNORM, 64, 64, 1, 4, false, kGLInvalidEnum},
        {GL_TEXTURE_2D_MULTISAMPLE, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64, 64, 1, 4, false, kGLInvalidEnum},
        {GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, 0, 64, 1, 1, false, kGLNoError},
        {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_RGBA8, 64, 64, 2049, 1, false, kGLInvalidValue},
        {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_RGB10_A2UI, 64, 64, 4, 1, true, kGLNoError},
    };
    for (const MsCase& c : ms) {
        EXPECT_EQ(validateTexImageMultisample(gl, c.target, c.format, c.w, c.h, c.d, c.samples), c.result)
            << std::hex << c.format;
        EXPECT_EQ(glTakeError(gl), c.error) << std::hex << c.format;
    }
    // A compatibility context draws into the alpha, luminance and intensity
    // formats, so they take the samples of their size there.
    GLContext* compat = make(__DRI_API_OPENGL, 4, 5);
    ASSERT_NE(compat, nullptr);
    for (uint32_t f : {GL_ALPHA8, GL_LUMINANCE8, GL_LUMINANCE16_ALPHA16, GL_INTENSITY, GL_LUMINANCE_ALPHA}) {
        EXPECT_TRUE(validateTexImageMultisample(compat, GL_TEXTURE_2D_MULTISAMPLE, f, 64, 64, 1, 4)) << std::hex << f;
        EXPECT_EQ(glTakeError(compat), kGLNoError) << std::hex << f;
    }

    // The 33 buffer-texture formats, and near misses.
    std::vector<uint32_t> accepted;
    for (uint32_t f = GL_R8; f <= GL_RG32UI; ++f) accepted.push_back(f);
    for (uint32_t f : {GL_RGBA8, GL_RGBA16, GL_RGBA16F, GL_RGBA32F, GL_RGB32F, GL_RGBA8I, GL_RGBA8UI, GL_RGBA16I,
                       GL_RGBA16UI, GL_RGBA32I, GL_RGBA32UI, GL_RGB32I, GL_RGB32UI})
        accepted.push_back(f);
    ASSERT_EQ(accepted.size(), 33u);
    for (uint32_t f : accepted) {
        EXPECT_TRUE(validateTexBufferFormat(gl, GL_TEXTURE_BUFFER, f)) << std::hex << f;
        EXPECT_EQ(glTakeError(gl), kGLNoError);
    }
    for (uint32_t f : {uint32_t(GL_RGB8), uint32_t(GL_RGB16F), uint32_t(GL_SRGB8_ALPHA8), uint32_t(GL_RGBA)}) {
        EXPECT_FALSE(validateTexBufferFormat(gl, GL_TEXTURE_BUFFER, f)) << std::hex << f;
        EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
    }
    EXPECT_FALSE(validateTexBufferFormat(gl, GL_TEXTURE_2D, GL_R8));
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);

    uint32_t bits = 0, bytes = 0;
    EXPECT_TRUE(paletteFormatInfo(GL_PALETTE4_RGB8_OES, &bits, &bytes));
    EXPECT_EQ(bits, 4u);
    EXPECT_EQ(bytes, 3u);
    EXPECT_TRUE(paletteFormatInfo(GL_PALETTE8_RGB5_A1_OES, &bits, &bytes));
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(bytes, 2u);
    EXPECT_FALSE(paletteFormatInfo(GL_PALETTE8_RGB5_A1_OES + 1, &bits, &bytes));
    struct PaletteCase {
        int32_t level, w, h, border;
        bool ok;
    } palettes[] = {
        {0, 8, 8, 0, true}, {-3, 8, 8, 0, true}, {1, 8, 8, 0, false}, {0, 8, 8, 1, false}, {0, -1, 8, 0, false}};
    for (const PaletteCase& c : palettes) {
        EXPECT_EQ(validatePaletteTexImage(gl, c.level, c.w, c.h, c.border), c.ok) << c.level << " " << c.border;
        EXPECT_EQ(glTakeError(gl), c.ok ? kGLNoError : kGLInvalidValue);
    }
}

TEST_F(TextureValidationTest, UnpackBufferRanges) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    BufferObject buffer{};
    buffer.size = 100;
    const FormatIndex rgba8 = formatOf(GL_RGBA, GL_UNSIGNED_BYTE);
    struct Case {
        const char* what;
        int32_t w, h;
        uint32_t type;
        uint64_t offset;
        uint8_t mappedFlags;  // 0 not mapped
        bool ok;
        uint32_t error;
    } cases[] = {
        {"64 bytes at 36", 4, 4, GL_UNSIGNED_BYTE, 36, 0, true, kGLNoError},
        {"64 bytes at 60 of 100", 4, 4, GL_UNSIGNED_BYTE, 60, 0, false, kGLInvalidOperation},
        {"offset past the end", 1, 1, GL_UNSIGNED_BYTE, 101, 0, false, kGLInvalidOperation},
        // An offset near 2^64 would wrap back into the buffer in 64 bits.
        {"wrapping offset", 4, 4, GL_UNSIGNED_BYTE, ~uint64_t(0) - 10, 0, false, kGLInvalidOperation},
        {"rest not a multiple of the type", 1, 1, GL_UNSIGNED_INT, 2, 0, false, kGLInvalidOperation},
        {"mapped", 1, 1, GL_UNSIGNED_BYTE, 0, GL_MAP_READ_BIT, false, kGLInvalidOperation},
        {"mapped persistent", 1, 1, GL_UNSIGNED_BYTE, 0, GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT, true, kGLNoError},
    };
    for (const Case& c : cases) {
        buffer.mapped = c.mappedFlags != 0;
        buffer.mapAccessFlags = c.mappedFlags;
        EXPECT_EQ(validateUnpackBufferRange(gl, nullptr, c.w, c.h, 1, rgba8, c.type, &buffer, c.offset), c.ok)
            << c.what;
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
    }
    // No buffer: nothing to check, no error.
    EXPECT_FALSE(validateUnpackBufferRange(gl, nullptr, 4, 4, 1, rgba8, GL_UNSIGNED_BYTE, nullptr, 0));
    EXPECT_EQ(glTakeError(gl), kGLNoError);

    // The unpack state moves and spreads what the upload reads: the whole
    // span must lie in the buffer. A 16x8 RGBA8 region is 512 bytes.
    buffer.mapped = 0;
    buffer.size = 512;
    const FormatIndex rgb8 = formatOf(GL_RGB, GL_UNSIGNED_BYTE);
    struct StoreCase {
        const char* what;
        int32_t skipPixels, skipRows, skipImages, rowLength, imageHeight, alignment;
        int32_t w, h, d;
        FormatIndex format;
        bool ok;
    } stores[] = {
        {"exactly the buffer", 0, 0, 0, 0, 0, 4, 16, 8, 1, rgba8, true},
        {"skip rows 8: the whole region lies past the end", 0, 8, 0, 0, 0, 4, 16, 8, 1, rgba8, false},
        {"skip rows 1 with 7 rows: ends at the last byte", 0, 1, 0, 0, 0, 4, 16, 7, 1, rgba8, true},
        {"skip pixels 1", 1, 0, 0, 0, 0, 4, 16, 8, 1, rgba8, false},
        {"skip pixels 16 over 32-pixel rows: 16 per row after the last", 16, 0, 0, 32, 0, 4, 16, 4, 1, rgba8, true},
        {"row length 17", 0, 0, 0, 17, 0, 4, 16, 8, 1, rgba8, false},
        // RGB8 rows of 42 bytes start every 44 at alignment 4: 11 rows and
        // a 42-byte last row take 526 bytes; packed (alignment 1), 504.
        {"aligned RGB rows", 0, 0, 0, 0, 0, 4, 14, 12, 1, rgb8, false},
        {"packed RGB rows", 0, 0, 0, 0, 0, 1, 14, 12, 1, rgb8, true},
        {"skip images 1 of 4-row images", 0, 0, 1, 0, 4, 4, 16, 4, 1, rgba8, true},
        {"skip images 2 of 4-row images", 0, 0, 2, 0, 4, 4, 16, 4, 1, rgba8, false},
        {"image height 5 for two 4-row slices", 0, 0, 0, 0, 5, 4, 16, 4, 2, rgba8, false},
        // Products of store values that leave 64 bits never wrap into range.
        {"huge skips", 0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 4, 16, 8, 1, rgba8, false},
    };
    PixelStoreRecord& unpack = gl->pixelStore.unpack;
    const PixelStoreRecord saved = unpack;
    for (const StoreCase& c : stores) {
        unpack.skipPixels = c.skipPixels;
        unpack.skipRows = c.skipRows;
        unpack.skipImages = c.skipImages;
        unpack.rowLength = c.rowLength;
        unpack.imageHeight = c.imageHeight;
        unpack.alignment = c.alignment;
        EXPECT_EQ(validateUnpackBufferRange(gl, nullptr, c.w, c.h, c.d, c.format, GL_UNSIGNED_BYTE, &buffer, 0), c.ok)
            << c.what;
        EXPECT_EQ(glTakeError(gl), c.ok ? kGLNoError : kGLInvalidOperation) << c.what;
    }
    unpack = saved;
}

TEST_F(TextureValidationTest, DesktopImageFormats) {
    GLContext* core = make();
    GLContext* compat = make(__DRI_API_OPENGL, 4, 5);
    ASSERT_TRUE(core && compat);
    struct Case {
        const char* what;
        GLContext* gl;
        uint32_t target, internal, format, type;
        int32_t border;
        bool ok;
        uint32_t error;
    } cases[] = {
        {"RGBA8 from RGBA bytes", core, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, true, kGLNoError},
        {"bad pair", core, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 0, false, kGLInvalidOperation},
        {"unknown type", core, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_RGBA, 0, false, kGLInvalidEnum},
        {"not an internal format", core, GL_TEXTURE_2D, 0x1234, GL_RGBA, GL_UNSIGNED_BYTE, 0, false, kGLInvalidValue},
        {"ASTC from RGB", core, GL_TEXTURE_2D, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_RGB, GL_UNSIGNED_BYTE, 0, false,
         kGLInvalidEnum},
        {"ASTC from RGBA", core, GL_TEXTURE_2D, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_RGBA, GL_UNSIGNED_BYTE, 0, true,
         kGLNoError},
        {"colour level from depth data", core, GL_TEXTURE_2D, GL_RGBA8, GL_DEPTH_COMPONENT, GL_FLOAT, 0, false,
         kGLInvalidOperation},
        {"integer level from integer data", core, GL_TEXTURE_2D, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 0, true,
         kGLNoError},
        {"integer level from normalised data", core, GL_TEXTURE_2D, GL_RGBA8UI, GL_RGBA, GL_UNSIGNED_BYTE, 0, false,
         kGLInvalidOperation},
        {"normalised level from integer data", core, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 0,
         false, kGLInvalidOperation},
        {"integer level from integer floats", core, GL_TEXTURE_2D, GL_RGBA16I, GL_RGBA_INTEGER, GL_FLOAT, 0, false,
         kGLInvalidEnum},
        {"integer level from integer halves", core, GL_TEXTURE_2D, GL_RG8UI, GL_RG_INTEGER, GL_HALF_FLOAT, 0, false,
         kGLInvalidEnum},
        {"depth-stencil level", core, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0,
         true, kGLNoError},
        {"depth-stencil on a 3D texture", core, GL_TEXTURE_3D, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
         GL_UNSIGNED_INT_24_8, 0, false, kGLInvalidOperation},
        {"depth on a cube face", core, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_DEPTH_COMPONENT32F_NV, GL_DEPTH_COMPONENT,
         GL_FLOAT, 0, true, kGLNoError},
        {"stencil level", core, GL_TEXTURE_2D, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0, true,
         kGLNoError},
        {"stencil level from depth data", core, GL_TEXTURE_2D, GL_STENCIL_INDEX8, GL_DEPTH_COMPONENT, GL_FLOAT, 0,
         false, kGLInvalidOperation},
        {"unsized stencil from red", compat, GL_TEXTURE_2D, GL_STENCIL_INDEX, GL_RED, GL_UNSIGNED_BYTE, 0, false,
         kGLInvalidOperation},
        {"RGTC on 2D", core, GL_TEXTURE_2D, GL_COMPRESSED_RED_RGTC1, GL_RED, GL_UNSIGNED_BYTE, 0, true, kGLNoError},
        {"RGTC on 3D", core, GL_TEXTURE_3D, GL_COMPRESSED_RED_RGTC1, GL_RED, GL_UNSIGNED_BYTE, 0, false,
         kGLInvalidOperation},
        {"ETC2 with a border", compat, GL_TEXTURE_2D, GL_COMPRESSED_RGB8_ETC2, GL_RGB, GL_UNSIGNED_BYTE, 1, false,
         kGLInvalidOperation},
        {"luminance in core", core, GL_TEXTURE_2D, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0, false,
         kGLInvalidOperation},
        {"luminance in compatibility", compat, GL_TEXTURE_2D, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0, true,
         kGLNoError},
        {"alpha integer data in core", core, GL_TEXTURE_2D, GL_ALPHA8UI_EXT, GL_ALPHA_INTEGER, GL_UNSIGNED_BYTE, 0,
         false, kGLInvalidOperation},
        {"red integer data in core", core, GL_TEXTURE_2D, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 0, true,
         kGLNoError},
    };
    // A depth buffer in the visual (the depth cases below take it away).
    const int32_t depthBits = core->visual.depthBits;
    core->visual.depthBits = 24;
    for (const Case& c : cases) {
        EXPECT_EQ(validateTexImageFormatDesktop(c.gl, c.target, c.internal, c.format, c.type, c.border), c.ok)
            << c.what;
        EXPECT_EQ(glTakeError(c.gl), c.error) << c.what;
    }

    // A depth image is defined whether or not the framebuffer drawn to has a
    // depth buffer (a shadow map made before any depth buffer exists).
    core->visual.depthBits = 0;
    for (const uint32_t internal :
         {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32F}) {
        EXPECT_TRUE(
            validateTexImageFormatDesktop(core, GL_TEXTURE_2D, internal, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0))
            << std::hex << internal;
        EXPECT_EQ(glTakeError(core), kGLNoError);
    }
    core->visual.depthBits = 24;
    EXPECT_TRUE(validateTexImageFormatDesktop(core, GL_TEXTURE_2D, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                              GL_UNSIGNED_INT, 0));
    EXPECT_FALSE(validateTexImageFormatDesktop(core, GL_TEXTURE_3D, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                               GL_UNSIGNED_INT, 0));
    EXPECT_EQ(glTakeError(core), kGLInvalidOperation);
    core->visual.depthBits = depthBits;
    // Without a visual nothing can be defined.
    const int32_t rgba = core->visual.rgbaMode;
    core->visual.rgbaMode = 0;
    EXPECT_FALSE(validateTexImageFormatDesktop(core, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0));
    EXPECT_EQ(glTakeError(core), kGLInvalidOperation);
    core->visual.rgbaMode = rgba;
}

TEST_F(TextureValidationTest, WholeImageCheckByApi) {
    GLContext* core = make();
    GLContext* es30 = make(__DRI_API_GLES3, 3, 0);
    ASSERT_TRUE(core && es30);
    struct Case {
        const char* what;
        GLContext* gl;
        uint32_t target;
        int32_t w, border;
        uint32_t internal, format, type;
        int uncompressed;
        bool ok;
        uint32_t error;
    } cases[] = {
        {"core RGBA8", core, GL_TEXTURE_2D, 8, 0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, true, kGLNoError},
        {"width 0 defines nothing", core, GL_TEXTURE_2D, 0, 0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, true,
         kGLNoError},
        {"border in core", core, GL_TEXTURE_2D, 10, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, false, kGLInvalidValue},
        {"BPTC from uncompressed data", core, GL_TEXTURE_2D, 8, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_RGBA,
         GL_UNSIGNED_BYTE, 1, true, kGLNoError},
        {"ETC2 from uncompressed data", core, GL_TEXTURE_2D, 8, 0, GL_COMPRESSED_RGB8_ETC2, GL_RGBA, GL_UNSIGNED_BYTE,
         1, false, kGLInvalidOperation},
        {"BPTC through the compressed path", core, GL_TEXTURE_2D, 8, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_RGBA,
         GL_UNSIGNED_BYTE, 0, true, kGLNoError},
        // GL ES takes its own table.
        {"ES RGB565 from RGB", es30, GL_TEXTURE_2D, 8, 0, GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE, 1, true, kGLNoError},
        {"ES RGB565 from RGBA", es30, GL_TEXTURE_2D, 8, 0, GL_RGB565, GL_RGBA, GL_UNSIGNED_BYTE, 1, false,
         kGLInvalidOperation},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            validateTexImage(c.gl, c.target, 0, c.internal, c.w, 8, 1, c.border, c.format, c.type, c.uncompressed),
            c.ok)
            << c.what;
        EXPECT_EQ(glTakeError(c.gl), c.error) << c.what;
    }
}

TEST_F(TextureValidationTest, ReadingLevelsBack) {
    GLContext* gl = make(__DRI_API_OPENGL, 4, 5);
    ASSERT_NE(gl, nullptr);
    TextureObject* rgba8 = texture(gl, kTexture2D, 16, 8, 1, 1, formatOf(GL_RGBA, GL_UNSIGNED_BYTE));
    TextureObject* rgba8ui = texture(gl, kTexture2D, 16, 8, 1, 1, formatOf(GL_RGBA_INTEGER, GL_UNSIGNED_BYTE));
    TextureObject* depthStencil =
        texture(gl, kTexture2D, 16, 8, 1, 1, formatOf(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8));
    TextureObject* luminance = texture(gl, kTexture2D, 16, 8, 1, 1, formatOf(GL_LUMINANCE, GL_UNSIGNED_BYTE));
    struct Case {
        const char* what;
        TextureObject* t;
        int32_t level;
        uint32_t format, type;
        uint32_t error;  // kGLNoError: accepted
    } cases[] = {
        {"RGBA bytes", rgba8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kGLNoError},
        {"RGBA floats", rgba8, 0, GL_RGBA, GL_FLOAT, kGLNoError},
        {"no texture", nullptr, 0, GL_RGBA, GL_UNSIGNED_BYTE, kGLInvalidOperation},
        {"level 15", rgba8, 15, GL_RGBA, GL_UNSIGNED_BYTE, kGLInvalidValue},
        {"integer data of a normalised level", rgba8, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, kGLInvalidOperation},
        {"integer level as integers", rgba8ui, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, kGLNoError},
        {"integer level as normalised", rgba8ui, 0, GL_RGBA, GL_UNSIGNED_BYTE, kGLInvalidOperation},
        {"integers as floats", rgba8ui, 0, GL_RGBA_INTEGER, GL_FLOAT, kGLInvalidEnum},
        {"RGB packed 5-6-5", rgba8, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kGLNoError},
        {"RGBA packed 5-6-5", rgba8, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, kGLInvalidOperation},
        {"RGB packed 4-4-4-4", rgba8, 0, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, kGLInvalidOperation},
        {"BGRA packed 8-8-8-8", rgba8, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, kGLNoError},
        {"shared exponent as RGBA", rgba8, 0, GL_RGBA, GL_UNSIGNED_INT_5_9_9_9_REV, kGLInvalidOperation},
        {"colour as 24-8", rgba8, 0, GL_RGBA, GL_UNSIGNED_INT_24_8, kGLInvalidOperation},
        {"unknown type", rgba8, 0, GL_RGBA, GL_RGBA, kGLInvalidEnum},
        {"unknown format", rgba8, 0, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, kGLInvalidEnum},
        {"depth-stencil as 24-8", depthStencil, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kGLNoError},
        {"depth-stencil as bytes", depthStencil, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_BYTE, kGLInvalidOperation},
        {"depth-stencil of a colour level", rgba8, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kGLInvalidOperation},
        {"colour of a depth-stencil level", depthStencil, 0, GL_RGBA, GL_UNSIGNED_BYTE, kGLInvalidOperation},
        // Luminance levels read back as colour.
        {"luminance as RGBA", luminance, 0, GL_RGBA, GL_UNSIGNED_BYTE, kGLNoError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validateGetTexImage(gl, c.t, c.level, 0, c.format, c.type), c.error == kGLNoError) << c.what;
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
    }

    struct Pair {
        uint32_t format, internal;
        bool ok;
    } pairs[] = {
        {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, true},
        {GL_STENCIL_INDEX, GL_DEPTH_COMPONENT, false},
        {GL_STENCIL_INDEX, GL_DEPTH_STENCIL, true},
        {GL_RGBA, GL_DEPTH_STENCIL, false},
        {GL_STENCIL_INDEX, GL_STENCIL_INDEX, true},
        {GL_RGBA, GL_STENCIL_INDEX, false},
        {GL_RGBA, GL_LUMINANCE8, true},
        {GL_DEPTH_COMPONENT, GL_LUMINANCE8, false},
        {GL_RGBA, GL_LUMINANCE_SNORM, true},
        {GL_RGBA, GL_INTENSITY16_SNORM, true},
        {GL_DEPTH_COMPONENT, GL_ALPHA8_SNORM, false},
        {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT24, true},
        {GL_RGBA, GL_DEPTH_COMPONENT24, false},
        {GL_DEPTH_STENCIL, GL_DEPTH_COMPONENT24, false},
        {GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, true},
        {GL_RGBA, GL_RGBA8, true},
        {GL_RED_INTEGER, GL_RGBA8, false},
        {GL_DEPTH_COMPONENT, GL_RGBA8, false},
        {GL_RGBA_INTEGER, GL_RGBA8UI, true},
        {GL_RGBA, GL_RGBA8UI, false},
        {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT32F, true},
        {GL_DEPTH_STENCIL, GL_DEPTH_COMPONENT32F, false},
        {GL_DEPTH_STENCIL, GL_DEPTH32F_STENCIL8, true},
        {GL_RGB, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, true},
        {GL_RGBA, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, true},
        {GL_RED_INTEGER, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, false},
        {GL_RGB_INTEGER, GL_RGB10_A2UI, true},
        {GL_ALPHA_INTEGER, GL_RGB10_A2UI, false},
        {GL_RGBA, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, false},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(validateGetTexImageFormat(gl, p.format, p.internal), p.ok)
            << std::hex << p.format << " " << p.internal;
        EXPECT_EQ(glTakeError(gl), p.ok ? kGLNoError : kGLInvalidOperation)
            << std::hex << p.format << " " << p.internal;
    }
}

TEST_F(TextureValidationTest, ReadingRegionsBack) {
    GLContext* gl = make(__DRI_API_OPENGL, 4, 5);
    ASSERT_NE(gl, nullptr);
    const FormatIndex rgba8 = formatOf(GL_RGBA, GL_UNSIGNED_BYTE);
    TextureObject* flat = texture(gl, kTexture2D, 16, 8, 1, 1, rgba8);
    TextureObject* line = texture(gl, kTexture1D, 16, 1, 1, 1, rgba8);
    TextureObject* volume = texture(gl, kTexture3D, 8, 8, 4, 1, rgba8);
    TextureObject* rect = texture(gl, kTextureRectangle, 16, 8, 1, 1, rgba8);
    TextureObject* rows = texture(gl, kTexture1DArray, 16, 1, 1, 3, rgba8);
    TextureObject* layers = texture(gl, kTexture2DArray, 8, 8, 1, 4, rgba8);
    TextureObject* ms = texture(gl, kTexture2DMultisample, 8, 8, 1, 1, rgba8);
    TextureObject* cube = texture(gl, kTextureCubeMap, 8, 8, 1, 1, rgba8);
    TextureObject* brokenCube = texture(gl, kTextureCubeMap, 8, 8, 1, 1, rgba8);
    for (uint32_t face = 1; face < 6; ++face) {
        for (TextureObject* t : {cube, brokenCube}) {
            TextureImage* image = textureImage(t, face, 0);
            image->width = image->height = 8;
            image->depth = image->layerCount = 1;
            image->formatIndex = rgba8;
        }
    }
    textureImage(brokenCube, 3, 0)->width = 4;
    uint32_t bufferName = 0;
    implCreateTextures(gl, GL_TEXTURE_BUFFER, 1, &bufferName, kTextureBuffer);
    TextureObject* buffer = implIsTexture(gl, bufferName);
    struct Case {
        const char* what;
        TextureObject* t;
        int32_t level, x, y, z, w, h, d;
        uint32_t format;
        uint32_t error;
        int32_t first;
    } cases[] = {
        {"2D inside", flat, 0, 4, 2, 0, 8, 6, 1, GL_RGBA, kGLNoError, 0},
        {"2D second slice", flat, 0, 0, 0, 1, 1, 1, 1, GL_RGBA, kGLInvalidValue, 0},
        {"2D past the top", flat, 0, 0, 4, 0, 1, 5, 1, GL_RGBA, kGLInvalidValue, 0},
        {"negative x", flat, 0, -1, 0, 0, 1, 1, 1, GL_RGBA, kGLInvalidValue, 0},
        {"integer data of a normalised level", flat, 0, 0, 0, 0, 1, 1, 1, GL_RGBA_INTEGER, kGLInvalidOperation, 0},
        {"1D row", line, 0, 2, 0, 0, 14, 1, 1, GL_RGBA, kGLNoError, 0},
        {"1D two rows", line, 0, 0, 0, 0, 1, 2, 1, GL_RGBA, kGLInvalidValue, 0},
        {"3D inside", volume, 0, 0, 0, 1, 8, 8, 3, GL_RGBA, kGLNoError, 0},
        {"3D past the back", volume, 0, 0, 0, 2, 8, 8, 3, GL_RGBA, kGLInvalidValue, 0},
        {"rectangle level 1", rect, 1, 0, 0, 0, 1, 1, 1, GL_RGBA, kGLInvalidValue, 0},
        {"cube faces 2-4", cube, 0, 0, 0, 2, 8, 8, 3, GL_RGBA, kGLNoError, 2},
        {"cube faces 4-6", cube, 0, 0, 0, 4, 8, 8, 3, GL_RGBA, kGLInvalidValue, 0},
        {"cube not complete", brokenCube, 0, 0, 0, 0, 4, 4, 1, GL_RGBA, kGLInvalidOperation, 0},
        {"1D array rows 1-2", rows, 0, 0, 1, 0, 16, 2, 1, GL_RGBA, kGLNoError, 1},
        {"1D array row 3", rows, 0, 0, 2, 0, 16, 2, 1, GL_RGBA, kGLInvalidValue, 0},
        {"2D array layer 3", layers, 0, 0, 0, 3, 8, 8, 1, GL_RGBA, kGLNoError, 3},
        {"2D array layers 3-4", layers, 0, 0, 0, 3, 8, 8, 2, GL_RGBA, kGLInvalidValue, 0},
        {"multisample", ms, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, kGLInvalidOperation, 0},
        {"buffer texture", buffer, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, kGLInvalidEnum, 0},
    };
    for (const Case& c : cases) {
        int32_t first = -1;
        const bool ok = validateGetTextureSubImage(gl, c.t, c.level, c.x, c.y, c.z, c.w, c.h, c.d, c.format,
                                                   GL_UNSIGNED_BYTE, &first);
        EXPECT_EQ(ok, c.error == kGLNoError) << c.what;
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
        if (ok) {
            EXPECT_EQ(first, c.first) << c.what;
        }
    }
}

}  // namespace
