// Texture uploads on contexts made current through libgbm and EGL, with the
// hardware layer's hooks behind the GL side (the texture entry functions
// come later, so their implementations are called directly): a level given
// as it is lands in the texture's resource with no CPU copy kept, one whose
// unpack state needs the CPU copy is converted in place and then moves to
// the resource too, and a sub-image region of a resident level goes
// straight to the resource. The texels are read where the core's CPU
// tiled copies address them in the simulated GPU's memory, and read back
// through the level's read-back into client memory.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/services/mm.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_mipmap.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "gl/pixel/texture/texture_sub_image.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/pixel/pixel_image.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

// RGBA bytes of rows `stride` texels long, different in every texel and
// channel.
std::vector<uint8_t> pattern(int32_t height, int32_t stride, uint8_t seed) {
    std::vector<uint8_t> bytes(size_t(stride) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < stride; ++x)
            for (int32_t c = 0; c < 4; ++c)
                bytes[(size_t(y) * stride + x) * 4 + c] = uint8_t(seed + x * 3 + y * 11 + c * 67);
    return bytes;
}

// The RGBA bytes of a width x height window at (x, y) of an image whose
// rows are `stride` texels long.
std::vector<uint8_t> window(const std::vector<uint8_t>& image, int32_t stride, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (int32_t row = 0; row < height; ++row)
        memcpy(&out[size_t(row) * width * 4], &image[(size_t(y + row) * stride + x) * 4], size_t(width) * 4);
    return out;
}

// Writes a width x height region at (x, y) into an image of `stride`-texel
// rows.
void place(std::vector<uint8_t>& image, int32_t stride, int32_t x, int32_t y, int32_t width, int32_t height,
           const std::vector<uint8_t>& region) {
    for (int32_t row = 0; row < height; ++row)
        memcpy(&image[(size_t(y + row) * stride + x) * 4], &region[size_t(row) * width * 4], size_t(width) * 4);
}

// Level 0 of a face (cube face or array layer) as the simulated GPU holds
// it: every texel fetched from where the core's CPU copies address it in the
// texture's allocation. Empty when the texture has no resource.
std::vector<uint8_t> residentTexels(GLContext* gl, TextureObject* texture, uint32_t face = 0) {
    const HwTexture* record = hwTextureOf(texture);
    if (!record || !record->storage || !record->storage->resource) return {};
    RM_RESOURCE_V7Q* r = record->storage->resource;
    if (face >= r->ArraySize) return {};
    const RM_SUBRESOURCEINFO_V7Q& sub = r->pSubResourceInfo[face * r->MipLevels];
    uint64_t size = 0;
    const uint32_t slot = (sub.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    if (slot >= r->AllocationCount) return {};
    const auto* gpu =
        static_cast<const uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(r->pAllocation[slot].hAllocation), &size));
    if (!gpu) return {};
    const TextureImage* level = textureImage(texture, face, 0);
    std::vector<uint8_t> texels(size_t(level->width) * level->height * 4);
    for (int32_t y = 0; y < level->height; ++y)
        for (int32_t x = 0; x < level->width; ++x) {
            const uint64_t at = sub.pSliceInfo[0].SliceOffset + rmiCalcAddrOffset_v7q(&hwctxOf(gl)->part.server, r,
                                                                                      &sub, sub.pSliceInfo, r->BitCount,
                                                                                      uint32_t(x), uint32_t(y), 0);
            if (at + 4 <= size) memcpy(&texels[(size_t(y) * level->width + x) * 4], gpu + at, 4);
        }
    return texels;
}

// Level 0 read back from the resource (the CPU copy it makes) and copied
// out under the pack state into tight rows.
std::vector<uint8_t> readBack(GLContext* gl, TextureObject* texture) {
    if (gl->hooks.GetTexImage(gl, texture, 0) != 1) return {};
    const TextureImage* level = textureImage(texture, 0, 0);
    if (!level->data) return {};
    std::vector<uint8_t> out(size_t(level->width) * level->height * 4, 0xEE);
    PixelImage* d = contextPixelImage(gl);
    initTextureImageSourceDesc(gl, d, texture, level, nullptr);
    initReadbackDestDesc(gl, d, level->width, level->height, 1, level->storageFormatIndex,
                         uint64_t(uintptr_t(out.data())));
    pixelImageClientLayout(gl, d);
    pixelImageTextureLayout(gl, d);
    pixelImageConvertSimple(gl, d, 1);
    return out;
}

// The commands the cube tests draw into a face and read it back with.
struct CubeProcs {
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glTexImage2D);
};

class TextureUploadsEgl : public dritest::EglSessionTest {
protected:
    // A new 2D texture bound at unit 0 whose one level is its whole chain,
    // as an application sets it up: a plain filter and a maximum level of 0,
    // so that its resource is made as soon as the level is given.
    TextureObject* texture2D(GLContext* gl) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, 0, kTexture2D, name);
        implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return boundTexture(gl, 0, kTexture2D);
    }
    // A new cube map bound at unit 0, filtered nearest, of levels 0 to
    // maxLevel.
    TextureObject* cubeMap(GLContext* gl, uint32_t maxLevel) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, 0, kTextureCubeMap, name);
        implTexParameteri(gl, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER,
                          maxLevel ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        implTexParameteri(gl, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, int32_t(maxLevel));
        return boundTexture(gl, 0, kTextureCubeMap);
    }
};

TEST_F(TextureUploadsEgl, LevelsLandInTheResourceInPlace) {
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglEs32}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        GLContext* gl = EglSession::current();
        ASSERT_NE(gl, nullptr);
        // Direct: the data goes from the client straight into the resource.
        TextureObject* direct = texture2D(gl);
        ASSERT_NE(direct, nullptr);
        const std::vector<uint8_t> pixels = pattern(64, 64, 1);
        implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), direct, 0,
                       0, 0);
        EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, direct, 0, 0), 1);
        EXPECT_EQ(textureImage(direct, 0, 0)->data, nullptr) << "a resident level keeps no CPU copy";
        EXPECT_EQ(textureImage(direct, 0, 0)->pendingData, 0u) << "the client pointer is not kept";
        gl->hooks.Finish(gl);
        EXPECT_TRUE(residentTexels(gl, direct) == pixels) << "the pattern sits in the chip's tiled layout";

        // Row length and skipped rows: converted into the CPU copy first,
        // which the resource then takes.
        TextureObject* converted = texture2D(gl);
        ASSERT_NE(converted, nullptr);
        const std::vector<uint8_t> wide = pattern(67, 80, 9);
        gl->pixelStore.unpack.rowLength = 80;
        gl->pixelStore.unpack.skipRows = 3;
        implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, wide.data(), converted, 0,
                       0, 0);
        gl->pixelStore.unpack.rowLength = 0;
        gl->pixelStore.unpack.skipRows = 0;
        EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, converted, 0, 0), 1);
        EXPECT_EQ(textureImage(converted, 0, 0)->data, nullptr) << "the converted copy moved to the resource";
        EXPECT_EQ(converted->levelDirtyMask[0], 0u);
        gl->hooks.Finish(gl);
        const std::vector<uint8_t> shown = window(wide, 80, 0, 3, 64, 64);
        EXPECT_TRUE(residentTexels(gl, converted) == shown) << "the rows the unpack state picks, in place";

        // A 16 x 8 region at (8, 4) of the first texture.
        const std::vector<uint8_t> region = pattern(8, 16, 200);
        implTexSubImage2D(gl, direct, 0, 0, 8, 4, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
        EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, direct, 0, 0), 1);
        EXPECT_EQ(textureImage(direct, 0, 0)->data, nullptr);
        EXPECT_EQ(direct->levelDirtyMask[0], 0u);
        gl->hooks.Finish(gl);
        std::vector<uint8_t> updated = pixels;
        place(updated, 64, 8, 4, 16, 8, region);
        EXPECT_TRUE(residentTexels(gl, direct) == updated) << "the region lands in place, the rest is kept";

        // Read back through the tiled-to-linear copy: both levels come back
        // as they were given.
        EXPECT_TRUE(readBack(gl, direct) == updated);
        EXPECT_TRUE(readBack(gl, converted) == shown);

        const uint32_t names[2] = {direct->head.name, converted->head.name};
        implDeleteTextures(gl, 2, names);
        session->release();
    }
}

// A 2D array takes its layers from one upload, a cube map its faces one by
// one; every layer and face ends in the resource. Mipmaps are built by the
// chip and the level queries answer their sizes.
TEST_F(TextureUploadsEgl, ArraysCubeFacesAndMipmaps) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    auto make = [&](TextureTargetIndex index, uint32_t target, int32_t maxLevel) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, 0, index, name);
        implTexParameteri(gl, target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        implTexParameteri(gl, target, GL_TEXTURE_MAX_LEVEL, maxLevel);
        return boundTexture(gl, 0, index);
    };

    TextureObject* array = make(kTexture2DArray, GL_TEXTURE_2D_ARRAY, 0);
    ASSERT_NE(array, nullptr);
    const std::vector<uint8_t> layers = pattern(16 * 4, 16, 3);  // four 16 x 16 layers
    implTexImage3D(gl, 0, GL_RGBA8, 16, 16, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, layers.data(), array, 0, 0);
    gl->hooks.Finish(gl);
    for (uint32_t layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, array, layer, 0), 1) << "layer " << layer;
        EXPECT_EQ(textureImage(array, layer, 0)->data, nullptr) << "layer " << layer;
        EXPECT_TRUE(residentTexels(gl, array, layer) == window(layers, 16, 0, int32_t(16 * layer), 16, 16))
            << "layer " << layer;
    }

    TextureObject* cube = make(kTextureCubeMap, GL_TEXTURE_CUBE_MAP, 0);
    ASSERT_NE(cube, nullptr);
    std::vector<std::vector<uint8_t>> faces;
    for (uint32_t face = 0; face < 6; ++face) {
        faces.push_back(pattern(8, 8, uint8_t(40 * face)));
        implTexImage2D(gl, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       faces.back().data(), cube, 0, face, 0);
    }
    gl->hooks.Finish(gl);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, cube, face, 0), 1) << "face " << face;
        EXPECT_TRUE(residentTexels(gl, cube, face) == faces[face]) << "face " << face;
    }

    TextureObject* chain = make(kTexture2D, GL_TEXTURE_2D, 1000);
    ASSERT_NE(chain, nullptr);
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    const std::vector<uint8_t> base = pattern(32, 32, 7);
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data(), chain, 0, 0, 0);
    generateMipmap(gl, chain, 0, 0);
    for (int32_t level = 0; level <= 5; ++level) {
        SCOPED_TRACE(level);
        int32_t width = 0, height = 0;
        implGetTexLevelParameteriv(gl, GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        implGetTexLevelParameteriv(gl, GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, 32 >> level);
        EXPECT_EQ(height, 32 >> level);
        EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, chain, 0, uint32_t(level)), 1);
    }

    const uint32_t names[3] = {array->head.name, cube->head.name, chain->head.name};
    implDeleteTextures(gl, 3, names);
    session->release();
}

// An upload from a pixel unpack buffer reads exactly what the unpack state
// spans: a region whose skipped rows put it past the end of the buffer is
// refused before anything is read, and one that ends at the last byte lands.
TEST_F(TextureUploadsEgl, UnpackBufferRegionsStayInTheBuffer) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    TextureObject* texture = texture2D(gl);
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t> pixels = pattern(16, 16, 1);
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), texture, 0, 0,
                   0);
    // 512 bytes: one 16 x 8 RGBA8 region.
    const std::vector<uint8_t> region = pattern(8, 16, 77);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(region.size()), region.data(), GL_STATIC_DRAW);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    gl->pixelStore.unpack.skipRows = 8;
    implTexSubImage2D(gl, texture, 0, 0, 0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION)) << "rows 8 to 15 of a buffer that holds 8";
    gl->pixelStore.unpack.skipRows = 1;
    implTexSubImage2D(gl, texture, 0, 0, 0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION)) << "one row past the end";
    gl->hooks.Finish(gl);
    EXPECT_TRUE(residentTexels(gl, texture) == pixels) << "a refused region leaves the level as it was";

    // Skip one row and take the 7 that follow: ends at the last byte.
    implTexSubImage2D(gl, texture, 0, 0, 0, 2, 16, 7, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    gl->pixelStore.unpack.skipRows = 0;
    gl->hooks.Finish(gl);
    std::vector<uint8_t> updated = pixels;
    place(updated, 16, 0, 2, 16, 7, window(region, 16, 0, 1, 16, 7));
    EXPECT_TRUE(residentTexels(gl, texture) == updated);

    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    const uint32_t name = texture->head.name;
    implDeleteTextures(gl, 1, &name);
    session->release();
}

// A cube whose last face was given another size than the others (the cube
// is incomplete) keeps that face out of its storage, which the others size
// when the cube is drawn into: reading the level back copies the faces the
// storage holds and no copy reaches past a face of the storage for the odd
// one.
TEST_F(TextureUploadsEgl, ACubeFaceOfAnotherSizeIsNotReadFromTheStorage) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const CubeProcs g;
    TextureObject* cube = cubeMap(gl, 0);
    ASSERT_NE(cube, nullptr);
    const uint32_t name = cube->head.name;
    std::vector<std::vector<uint8_t>> faces;
    for (uint32_t face = 0; face < 5; ++face) {
        faces.push_back(pattern(8, 8, uint8_t(30 * face + 1)));
        implTexImage2D(gl, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       faces.back().data(), cube, 0, face, 0);
    }
    implTexImage2D(gl, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, cube,
                   0, 5, 0);
    // Face 0 cleared to red through a framebuffer, which makes the storage.
    GLuint fb = 0;
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, name, 0);
    g.glViewport(0, 0, 8, 8);
    g.glClearColor(1, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < faces[0].size(); i += 4)
        faces[0][i] = 255, faces[0][i + 1] = faces[0][i + 2] = 0, faces[0][i + 3] = 255;
    gl->hooks.Finish(gl);
    const uint32_t stopsBefore = simGpuExecutionMessageCount();
    EXPECT_EQ(gl->hooks.GetTexImage(gl, cube, 0), 1);
    gl->hooks.Finish(gl);
    EXPECT_EQ(simGpuExecutionMessageCount(), stopsBefore) << "a copy the simulated GPU refused";
    for (uint32_t face = 0; face < 5; ++face) {
        const TextureImage* level = textureImage(cube, face, 0);
        ASSERT_NE(level->data, nullptr) << face;
        EXPECT_EQ(std::memcmp(level->data, faces[face].data(), faces[face].size()), 0) << "face " << face;
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    implDeleteTextures(gl, 1, &name);
    session->release();
}

// Redefining one face of a cube whose faces' texels only its storage holds
// (each face and level cleared to its own colour through a framebuffer), at
// a new size or in a new format, leaves the other faces' texels as they
// were, at that level and at the others: read back while the cube is
// incomplete and its storage put aside, and again once the face is given
// its old shape and the storage is made anew. The redefined face takes its
// new image.
TEST_F(TextureUploadsEgl, RedefiningOneCubeFaceKeepsTheOthers) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const struct {
        const char* what;
        uint32_t level;
        GLenum internalFormat;
        int32_t size;
    } cases[] = {
        {"the base level at a new size", 0, GL_RGBA8, 16},         {"the base level in a new format", 0, GL_RGBA16, 8},
        {"the base level at a new size and format", 0, GL_RG8, 4}, {"the second level at a new size", 1, GL_RGBA8, 2},
        {"the second level in a new format", 1, GL_RGBA16, 4},
    };
    const CubeProcs g;
    constexpr uint32_t kRedefined = 2;
    auto readsBack = [&](uint32_t level, const std::vector<uint8_t>& want, uint32_t face) {
        std::vector<uint8_t> got(want.size(), 0xEE);
        g.glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, int32_t(level), GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        return got == want;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextureObject* cube = cubeMap(gl, 1);
        ASSERT_NE(cube, nullptr);
        const uint32_t name = cube->head.name;
        std::vector<uint8_t> texels[2][6];
        for (uint32_t level = 0; level < 2; ++level)
            for (uint32_t face = 0; face < 6; ++face) {
                const int32_t size = 8 >> level;
                g.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, int32_t(level), GL_RGBA8, size, size, 0, GL_RGBA,
                               GL_UNSIGNED_BYTE, pattern(size, size, 1).data());
            }
        GLuint fb = 0;
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        for (uint32_t level = 0; level < 2; ++level)
            for (uint32_t face = 0; face < 6; ++face) {
                const int32_t size = 8 >> level;
                const uint8_t colour[4] = {uint8_t(40 * face + 10), uint8_t(200 - 60 * level), uint8_t(17 * face), 255};
                texels[level][face].clear();
                for (int32_t i = 0; i < size * size; ++i)
                    texels[level][face].insert(texels[level][face].end(), colour, colour + 4);
                g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                                         name, int32_t(level));
                g.glViewport(0, 0, size, size);
                g.glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1);
                g.glClear(GL_COLOR_BUFFER_BIT);
            }
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        gl->hooks.Finish(gl);

        const std::vector<uint8_t> odd = pattern(c.size, c.size, 201);
        g.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + kRedefined, int32_t(c.level), c.internalFormat, c.size, c.size,
                       0, GL_RGBA, GL_UNSIGNED_BYTE, odd.data());
        for (uint32_t level = 0; level < 2; ++level) {
            for (uint32_t face = 0; face < 6; ++face) {
                if (face == kRedefined && level == c.level) continue;
                EXPECT_TRUE(readsBack(level, texels[level][face], face)) << "level " << level << " face " << face;
            }
        }
        EXPECT_EQ(textureImage(cube, kRedefined, c.level)->width, c.size);
        // A two-channel face reads back without its blue and alpha.
        std::vector<uint8_t> kept = odd;
        if (c.internalFormat == GL_RG8)
            for (size_t i = 0; i < kept.size(); i += 4) kept[i + 2] = 0, kept[i + 3] = 255;
        EXPECT_TRUE(readsBack(c.level, kept, kRedefined)) << "the new image";

        // The face's old shape back: the cube is complete and its storage
        // is made again over every face.
        const int32_t size = 8 >> c.level;
        texels[c.level][kRedefined] = pattern(size, size, 99);
        g.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + kRedefined, int32_t(c.level), GL_RGBA8, size, size, 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, texels[c.level][kRedefined].data());
        gl->hooks.Finish(gl);
        for (uint32_t face = 0; face < 6; ++face) {
            EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, cube, face, 0), 1) << "face " << face;
            EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, cube, face, 1), 1) << "face " << face;
            EXPECT_TRUE(residentTexels(gl, cube, face) == texels[0][face]) << "face " << face;
        }
        for (uint32_t face = 0; face < 6; ++face)
            EXPECT_TRUE(readsBack(1, texels[1][face], face)) << "level 1 face " << face;
        implDeleteTextures(gl, 1, &name);
    }
    session->release();
}

// A cube face given another format than the others, at their size, is no
// part of the storage the others' format makes when the cube is drawn into:
// its texels are neither uploaded into it nor read out of it at the other
// format's size, and read back as they were given.
TEST_F(TextureUploadsEgl, ACubeFaceOfAnotherFormatKeepsItsTexels) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const CubeProcs g;
    TextureObject* cube = cubeMap(gl, 0);
    ASSERT_NE(cube, nullptr);
    const uint32_t name = cube->head.name;
    constexpr uint32_t kOdd = 3;
    std::vector<uint8_t> given[6];
    for (uint32_t face = 0; face < 6; ++face) {
        given[face] = pattern(8, 8, uint8_t(29 * face + 3));
        g.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, face == kOdd ? GL_RGBA16 : GL_RGBA8, 8, 8, 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, given[face].data());
    }
    GLuint fb = 0;
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, name, 0);
    g.glViewport(0, 0, 8, 8);
    g.glClearColor(0, 1, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < given[0].size(); i += 4)
        given[0][i] = given[0][i + 2] = 0, given[0][i + 1] = given[0][i + 3] = 255;
    gl->hooks.Finish(gl);
    ASSERT_TRUE(hwTextureOf(cube) && hwTextureOf(cube)->storage) << "the clear makes the storage";
    for (uint32_t face = 0; face < 6; ++face) {
        std::vector<uint8_t> got(given[face].size(), 0xEE);
        g.glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        EXPECT_TRUE(got == given[face]) << "face " << face;
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    implDeleteTextures(gl, 1, &name);
    session->release();
}

}  // namespace
