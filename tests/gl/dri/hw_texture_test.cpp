// Texture records and their resources on the simulated GPU, driven through
// the hook table's texture entries with levels the tests fill as the GL side
// would: the records of the default textures, the level masks, the test
// whether a resource must be made again, the usage of a new resource, its
// shape from the base level, the level-allocation hooks with their uploads,
// the carry-over of levels when the level range grows, and the format
// hooks. The tear-down's leak check sees every resource given back.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/svc_resource.h"
#include "gl/context/gl_context.h"
#include "gl/context/dri_image.h"
#include "gl/hw/hw_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_copy.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_object.h"
#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/dri/dri_image.h"
#include "gl/hw/hw_drawable_buffers.h"
#include "gl/draw/draw_shader_stages.h"

namespace {

FormatIndex formatOf(uint32_t internalFormat) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(internalFormat, 0, &sized);
}

int32_t log2Of(int32_t v) {
    int32_t n = 0;
    while (v > 1) v >>= 1, ++n;
    return n;
}

class HwTextureTest : public dritest::HarnessContext {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        options = &hw->part.server.options;
        saved = *options;
    }
    void TearDown() override {
        if (context) {
            *options = saved;
            freeSurfaces();
        }
        HarnessContext::TearDown();
    }

    // A texture bound at unit 0 (the active unit), sampled without mipmaps
    // so that its base level alone makes it complete.
    TextureObject* bound(TextureTargetIndex index) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, 0, index, name);
        TextureObject* t = boundTexture(gl, 0, index);
        if (t) {
            t->params.sampler.minFilter = GL_LINEAR;
            t->params.completenessMinFilter = GL_LINEAR;
        }
        return t;
    }
    // The GL side's record of a specified level: sizes, formats, and a CPU
    // copy (current) unless the level was given no data.
    TextureImage* level(TextureObject* t, uint32_t face, uint32_t lvl, int32_t w, int32_t h, FormatIndex f,
                        bool withData = true) {
        TextureImage* image = textureImage(t, face, lvl);
        if (!image) return nullptr;
        image->width = image->innerWidth = w;
        image->height = image->innerHeight = h;
        image->depth = image->innerDepth = 1;
        image->log2Width = log2Of(w);
        image->log2Height = log2Of(h);
        image->layerCount = 1;
        image->border = 0;
        image->formatIndex = image->storageFormatIndex = image->uploadFormatIndex = f;
        image->imageSize = w * h * 4;
        const int32_t box[6] = {0, w, 0, h, 0, 1};
        memcpy(image->dirtyBox, box, sizeof box);
        if (withData) {
            image->data = static_cast<uint8_t*>(calloc(size_t(image->imageSize), 1));
            image->hasCpuCopy = 1;
            t->levelDirtyMask[face] |= 1u << lvl;
        }
        t->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
        return image;
    }
    void range(TextureObject* t, int32_t base, int32_t max) {
        t->params.baseLevel = t->params.effectiveBaseLevel = base;
        t->params.maxLevel = t->params.effectiveMaxLevel = max;
        t->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    }
    static HwTexture* rec(TextureObject* t) { return hwTextureOf(t); }
    // The four float texels of a 2 x 2 level 0 in the texture's resource,
    // written from or read into `values`.
    bool texels(TextureObject* t, float* values, uint8_t access) {
        uint64_t address = 0;
        uint32_t pitch = 0;
        RMARG_LOCK_V7Q lock{};
        lock.pResource = resource(t);
        lock.AccessFlags = access;
        lock.pAddress = &address;
        lock.pRowPitch = &pitch;
        if (rmLock_v7q(&hw->part.server, &lock) != CORE_OK || !address) return false;
        for (uint32_t y = 0; y < 2; ++y) {
            auto* row = reinterpret_cast<float*>(address + uint64_t(y) * pitch);
            if (access == RM_LOCK_WRITE)
                memcpy(row, values + 2 * y, 2 * sizeof(float));
            else
                memcpy(values + 2 * y, row, 2 * sizeof(float));
        }
        RMARG_UNLOCK_V7Q unlock{};
        unlock.pResource = lock.pResource;
        unlock.AccessFlags = access;
        return rmUnlock_v7q(&hw->part.server, &unlock) == CORE_OK;
    }
    // The texture the unit samples, as the texture validation leaves it.
    void sampleAt(uint32_t unit, TextureObject* t) { gl->modules.textures->bindings[unit].slots[kUnitSampledSlot] = t; }
    static RM_RESOURCE_V7Q* resource(TextureObject* t) {
        return rec(t) && rec(t)->storage ? rec(t)->storage->resource : nullptr;
    }

    // A colour surface of the given size with a render-target view, as a
    // read buffer presents it; freed by the fixture.
    RM_VIEW_V7Q* readSurface(uint32_t width, uint32_t height, Hw_Surf_Format format) {
        RMARG_CALC_V7Q calc{
            0, RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_2D, uint32_t(format), 0};
        HwResourceBlock* block = hwAllocResourceBlock(&hw->part, &calc);
        if (!block) return nullptr;
        RM_RESOURCE_V7Q* r = block->resource;
        r->Pool = 2;
        r->Dimension = RESOURCE_DIMENSION_2D;
        r->Width = width;
        r->Height = height;
        r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
        r->Usage = calc.Usage;
        r->Format = format;
        if (!hwCreateBlockResource(&hw->part, block)) return nullptr;
        RM_VIEW_V7Q* view = hwCreateRenderTargetView(&hw->part, block, format, 0, 0, 0, 1);
        blocks.push_back(block);
        views.push_back(view);
        return view;
    }
    void freeSurfaces() {
        for (RM_VIEW_V7Q* v : views) hwFreeView(v);
        for (HwResourceBlock* b : blocks) hwDestroyResourceBlock(&hw->part, b);
        views.clear();
        blocks.clear();
    }

    CIL2_REGOPTIONS_V7Q* options = nullptr;
    CIL2_REGOPTIONS_V7Q saved{};
    std::vector<HwResourceBlock*> blocks;
    std::vector<RM_VIEW_V7Q*> views;
};

TEST_F(HwTextureTest, EveryDefaultTextureHasAnEmptyRecord) {
    for (TextureTargetIndex index = 0; index < kTextureTargets; ++index) {
        TextureObject* t = defaultTexture(gl, index);
        ASSERT_NE(t, nullptr);
        HwTexture* r = rec(t);
        ASSERT_NE(r, nullptr) << index;
        EXPECT_EQ(r->usage, kHwTextureUsageMade) << index;
        EXPECT_EQ(r->format, kFormatNone) << index;
        EXPECT_EQ(r->storage, nullptr) << index;
        EXPECT_EQ(r->levelCount, 0u) << index;
        EXPECT_EQ(r->allocatedFaces, t->faceCount) << index;
        const HwLevelDesc& last = r->levelDesc[r->allocatedFaces - 1][r->allocatedLevels - 1];
        EXPECT_EQ(last.width | last.height | last.depth | last.layerCount | last.border, 0) << index;
        EXPECT_EQ(last.format, int32_t(kFormatNone)) << index;
        EXPECT_EQ(hwTextureIsAllocated(gl, t), 0) << index;
    }
    // A second creation keeps the record it finds.
    TextureObject* t2d = defaultTexture(gl, kTexture2D);
    HwTexture* before = rec(t2d);
    EXPECT_EQ(gl->hooks.EnsureTextureObject(gl, t2d), 1);
    EXPECT_EQ(rec(t2d), before);
    // A named texture gets its record when it is first bound.
    EXPECT_NE(rec(bound(kTextureCubeMap)), nullptr);
}

TEST_F(HwTextureTest, LevelRangeMasks) {
    const struct {
        uint32_t base, top, mask;
    } cases[] = {
        {0, 0, 0x1},           // one level
        {2, 4, 0x1C},          // levels 2-4
        {0, 31, 0xFFFFFFFF},   // every level: no overflow at the top bit
        {31, 31, 0x80000000},  // the top level alone
        {5, 3, 0},             // an empty range
    };
    for (const auto& c : cases) EXPECT_EQ(hwLevelRangeMask(c.base, c.top), c.mask) << c.base << ".." << c.top;
}

TEST_F(HwTextureTest, FormatHooks) {
    EXPECT_EQ(gl->hooks.GetCompressedTextureFormats(gl, nullptr), 61);
    std::vector<uint32_t> list(61, 0);
    EXPECT_EQ(gl->hooks.GetCompressedTextureFormats(gl, list.data()), 61);
    EXPECT_EQ(list[0], 0x8B90u);   // the first paletted format
    EXPECT_EQ(list[10], 0x8D64u);  // ETC1
    EXPECT_EQ(list[11], 0x83F0u);  // DXT1 RGB
    EXPECT_EQ(list[60], 0x93DDu);  // the last ASTC sRGB format
}

// The GL side asks with its source FormatIndex twice; 24-bit depth (whose
// 32-bit client ints need scaling) and LA FL32 go through the CPU copy,
// everything else uploads as it is once the pixel store is tight.
TEST_F(HwTextureTest, SourceFormatsThatMustBeConvertedOnTheCpu) {
    const struct {
        uint32_t internalFormat;
        FormatIndex index;
        bool converted;
    } cases[] = {
        {GL_DEPTH_COMPONENT24, 80, true},      {GL_LUMINANCE_ALPHA32F_ARB, 104, true},
        {GL_RGBA8, formatOf(GL_RGBA8), false}, {GL_DEPTH_COMPONENT16, formatOf(GL_DEPTH_COMPONENT16), false},
        {GL_RG32F, formatOf(GL_RG32F), false},
    };
    gl->pixelStore.unpack.alignment = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.internalFormat);
        ASSERT_EQ(formatOf(c.internalFormat), c.index);
        EXPECT_EQ(gl->hooks.CanUploadFormat(gl, c.index, c.index), c.converted ? 0 : 1);
        EXPECT_EQ(texUploadNeedsConversion(gl, c.index, c.index, 16, 16), c.converted);
    }
}

TEST_F(HwTextureTest, UsageOfANewResourceByApi) {
    const struct {
        int32_t api;
        uint32_t internalFormat;
        uint32_t usage;
    } cases[] = {
        {kApiCore, GL_RGBA8, kHwTextureUsageColor},
        {kApiCore, GL_DEPTH24_STENCIL8, kHwTextureUsageDepth | kHwTextureUsageDepthStencil},
        {kApiCore, GL_DEPTH_COMPONENT24, kHwTextureUsageDepth},
        {kApiGles2, GL_RGBA8, kHwTextureUsageColor},
        {kApiGles2, GL_RGB16F, 0},       // float RGB without alpha
        {kApiGles2, GL_RGB32I, 0},       // integer RGB without alpha
        {kApiGles2, GL_SRGB8, 0},        // never a target on ES
        {kApiGles2, GL_ALPHA8, 0},       // never a target on ES
        {kApiGles2, GL_RGBA8_SNORM, 0},  // signed normalized
        {kApiGles2, GL_LUMINANCE8, 0},   // neither red nor alpha
    };
    TextureObject* t = bound(kTexture2D);
    const int32_t api = gl->api;
    for (const auto& c : cases) {
        gl->api = c.api;
        EXPECT_EQ(hwTextureUsageBits(gl, t, formatOf(c.internalFormat)), c.usage)
            << "api " << c.api << " format 0x" << std::hex << c.internalFormat;
    }
    gl->api = api;
}

TEST_F(HwTextureTest, LevelsArriveThroughTheAllocationHooks) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    TextureObject* t = bound(kTexture2D);
    range(t, 2, 4);
    // Base level 2 of 16 x 16: the resource's level 0 is 64 x 64.
    level(t, 0, 2, 16, 16, rgba8);
    level(t, 0, 3, 8, 8, rgba8);
    level(t, 0, 4, 4, 4, rgba8, false);  // specified without data
    for (uint32_t l : {2u, 3u, 4u}) gl->hooks.AllocTexImage2D(gl, t, 0, l);

    RM_RESOURCE_V7Q* r = resource(t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Width, 64u);
    EXPECT_EQ(r->Height, 64u);
    EXPECT_EQ(r->MipLevels, 5u);
    EXPECT_EQ(r->ArraySize, 1u);
    EXPECT_EQ(r->Format, hwTextureSurfaceFormat(rgba8));
    EXPECT_EQ(rec(t)->baseLevel, 2u);
    EXPECT_EQ(rec(t)->levelCount, 5u);
    EXPECT_EQ(rec(t)->format, rgba8);
    EXPECT_NE(rec(t)->shaderView, nullptr);
    EXPECT_EQ(rec(t)->usage, kHwTextureUsageMade | kHwTextureUsageColor);
    // Every level is in the resource and no CPU copy is kept.
    EXPECT_EQ(rec(t)->levelMask[0], 0x1Cu);
    EXPECT_EQ(t->levelDirtyMask[0], 0u);
    for (uint32_t l : {2u, 3u, 4u}) {
        EXPECT_EQ(textureImage(t, 0, l)->data, nullptr) << l;
        EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, t, 0, l), 1) << l;
    }
    EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, t, 0, 1), 0);
    EXPECT_EQ(gl->hooks.IsTextureResident(gl, t), 1);

    // A sub-image with data clears the level's bit and uploads it again.
    TextureImage* three = level(t, 0, 3, 8, 8, rgba8);
    const int32_t region[6] = {2, 6, 2, 6, 0, 1};
    memcpy(three->dirtyBox, region, sizeof region);
    gl->hooks.TexSubImage2D(gl, t, 0, 3, 2, 2, 4, 4);
    EXPECT_EQ(rec(t)->levelMask[0], 0x1Cu);
    EXPECT_EQ(three->data, nullptr);
    EXPECT_EQ(three->dirtyBox[0], 8);  // reset: empty
    EXPECT_EQ(three->dirtyBox[1], 0);
}

TEST_F(HwTextureTest, WithoutImmediateUploadsLevelsWaitOnTheCpu) {
    options->OGL_IMMUPLOADTEXTURE = 0;
    TextureObject* t = bound(kTexture2D);
    range(t, 0, 0);
    level(t, 0, 0, 4, 4, formatOf(GL_RGBA8));
    gl->hooks.AllocTexImage2D(gl, t, 0, 0);
    EXPECT_EQ(resource(t), nullptr);
    EXPECT_EQ(rec(t)->levelMask[0], 0u);
    EXPECT_NE(textureImage(t, 0, 0)->data, nullptr);
    EXPECT_EQ(t->levelDirtyMask[0], 1u);
}

TEST_F(HwTextureTest, RaisingTheMaximumLevelCarriesLevelsOver) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    TextureObject* t = bound(kTexture2D);
    range(t, 0, 1);
    level(t, 0, 0, 8, 8, rgba8);
    level(t, 0, 1, 4, 4, rgba8);
    gl->hooks.AllocTexImage2D(gl, t, 0, 0);
    gl->hooks.AllocTexImage2D(gl, t, 0, 1);
    ASSERT_NE(resource(t), nullptr);
    EXPECT_EQ(resource(t)->MipLevels, 2u);
    cmFlush(hw->part.service, 0);
    const uint32_t live = simGpuLiveAllocations();

    // A third level with a new range: a new resource of three levels, the
    // first two copied from the old one, which goes.
    range(t, 0, 2);
    level(t, 0, 2, 2, 2, rgba8);
    gl->hooks.AllocTexImage2D(gl, t, 0, 2);
    ASSERT_NE(resource(t), nullptr);
    EXPECT_EQ(resource(t)->MipLevels, 3u);
    EXPECT_EQ(rec(t)->levelMask[0], 0x7u);
    EXPECT_EQ(rec(t)->oldStorage, nullptr);
    // The old storage goes once the copies that read it are submitted.
    cmFlush(hw->part.service, 0);
    EXPECT_EQ(simGpuLiveAllocations(), live);

    // A changed shape of level 1: its old content is never copied back.
    range(t, 0, 2);
    level(t, 0, 1, 4, 2, rgba8, false);
    gl->hooks.AllocTexImage2D(gl, t, 0, 1);
    ASSERT_NE(resource(t), nullptr);
    EXPECT_EQ(rec(t)->levelMask[0], 0x7u);  // 0 and 2 copied, 1 given no data
}

TEST_F(HwTextureTest, WhenTheResourceMustBeMadeAgain) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8), rgba16f = formatOf(GL_RGBA16F);
    TextureObject* t = bound(kTexture2D);
    range(t, 1, 2);
    level(t, 0, 1, 4, 4, rgba8);
    level(t, 0, 2, 2, 2, rgba8);
    gl->hooks.AllocTexImage2D(gl, t, 0, 1);
    gl->hooks.AllocTexImage2D(gl, t, 0, 2);
    ASSERT_NE(resource(t), nullptr);
    const struct {
        const char* what;
        uint32_t format, top;
        int32_t base;
        int32_t baseSize;
        bool remake;
    } cases[] = {
        {"as made", rgba8, 2, 1, 4, false},
        {"a level past the resource", rgba8, 3, 1, 4, true},
        {"another format", rgba16f, 2, 1, 4, true},
        {"base moved down, base image 8 x 8", rgba8, 2, 0, 8, true},
        {"base moved down, base image 1 x 1", rgba8, 2, 0, 1, false},
    };
    for (const auto& c : cases) {
        range(t, c.base, 2);
        TextureImage* base = textureImage(t, 0, uint32_t(c.base));
        const int32_t w = base->width, h = base->height, d = base->depth;
        const FormatIndex f = base->storageFormatIndex;
        base->width = base->height = base->innerWidth = base->innerHeight = c.baseSize;
        base->depth = 1;
        base->storageFormatIndex = rgba8;
        EXPECT_EQ(hwTextureCheckStorage(gl, t, c.format, c.top), c.remake) << c.what;
        base->width = base->innerWidth = w;
        base->height = base->innerHeight = h;
        base->depth = d;
        base->storageFormatIndex = f;
    }
    // A base image without a format, and buffer textures, never ask.
    range(t, 5, 5);
    EXPECT_FALSE(hwTextureCheckStorage(gl, t, rgba8, 9));
    TextureObject* buffer = bound(kTextureBuffer);
    EXPECT_FALSE(hwTextureCheckStorage(gl, buffer, rgba8, 0));
}

TEST_F(HwTextureTest, CopyBoxesAreCutToTheReadSurface) {
    RM_VIEW_V7Q* view = readSurface(16, 8, HSF_R8G8B8A8_UNORM);
    ASSERT_NE(view, nullptr);
    const struct {
        const char* what;
        bool bottomUp;
        int32_t dstX, dstY, x, y, w, h;
        bool copies;
        CIL2_BOX src, dst;
    } cases[] = {
        {"inside", false, 1, 2, 3, 4, 5, 2, true, {3, 4, 8, 6, 0, 1}, {1, 2, 6, 4, 0, 1}},
        // Cut on the left and top: the destination moves by the cut.
        {"past the left and top edges", false, 0, 0, -2, -3, 6, 6, true, {0, 0, 4, 3, 0, 1}, {2, 3, 6, 6, 0, 1}},
        {"past the right and bottom edges", false, 0, 0, 12, 6, 8, 8, true, {12, 6, 16, 8, 0, 1}, {0, 0, 4, 2, 0, 1}},
        // Rows stored bottom-up: the source box is flipped.
        {"bottom-up", true, 0, 0, 3, 1, 5, 2, true, {3, 5, 8, 7, 0, 1}, {0, 0, 5, 2, 0, 1}},
        {"wholly outside", false, 0, 0, 16, 0, 4, 4, false, {}, {}},
        {"empty", false, 0, 0, 0, 0, 0, 4, false, {}, {}},
    };
    for (const auto& c : cases) {
        CIL2_BOX src{}, dst{};
        const bool copies =
            hwClipCopyToReadBuffer(view, c.bottomUp, c.dstX, c.dstY, 0, c.x, c.y, c.w, c.h, 0, &src, &dst);
        ASSERT_EQ(copies, c.copies) << c.what;
        if (!copies) continue;
        EXPECT_EQ(memcmp(&src, &c.src, sizeof src), 0)
            << c.what << ": source " << src.left << "," << src.top << " " << src.right << "," << src.bottom;
        EXPECT_EQ(memcmp(&dst, &c.dst, sizeof dst), 0)
            << c.what << ": destination " << dst.left << "," << dst.top << " " << dst.right << "," << dst.bottom;
    }
}

TEST_F(HwTextureTest, CopiesFromTheReadBuffer) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    HwFramebuffer read{};
    read.readView = readSurface(16, 16, HSF_R8G8B8A8_UNORM);
    ASSERT_NE(read.readView, nullptr);
    HwFramebuffer* saved = hw->readFramebuffer;
    hw->readFramebuffer = &read;

    // glCopyTexImage2D: the level is made, filled on the GPU and its CPU
    // copy dropped.
    TextureObject* t = bound(kTexture2D);
    range(t, 0, 1);
    level(t, 0, 0, 8, 8, rgba8);
    EXPECT_EQ(gl->hooks.CopyTexImage2D(gl, t, 0, 0, 2, 2), 1);
    ASSERT_NE(resource(t), nullptr);
    EXPECT_EQ(rec(t)->levelMask[0] & 1u, 1u);
    EXPECT_EQ(textureImage(t, 0, 0)->data, nullptr);
    EXPECT_EQ(t->levelDirtyMask[0] & 1u, 0u);

    // A sub-image copy into a level above the effective maximum that the
    // resource does not hold succeeds without copying.
    range(t, 0, 0);
    EXPECT_EQ(gl->hooks.CopyTexSubImage2D(gl, t, 0, 5, 0, 0, 2, 2, 0, 0), 1);

    // RGB9_E5 and 1D arrays are copied on the CPU.
    TextureObject* shared = bound(kTexture2D);
    range(shared, 0, 0);
    level(shared, 0, 0, 4, 4, 135);
    EXPECT_EQ(gl->hooks.CopyTexImage2D(gl, shared, 0, 0, 0, 0), 0);
    TextureObject* rows = bound(kTexture1DArray);
    range(rows, 0, 0);
    level(rows, 0, 0, 4, 1, rgba8);
    EXPECT_EQ(gl->hooks.CopyTexImage2D(gl, rows, 0, 0, 0, 0), 0);
    EXPECT_EQ(gl->hooks.CopyTexSubImage2D(gl, rows, 0, 0, 0, 0, 4, 2, 0, 0), 0);

    hw->readFramebuffer = saved;
}

TEST_F(HwTextureTest, MipmapsAreBuiltInTheResource) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    const struct {
        TextureTargetIndex target;
        uint32_t faces;
    } cases[] = {{kTexture2D, 1}, {kTextureCubeMap, 6}};
    for (const auto& c : cases) {
        TextureObject* t = bound(c.target);
        range(t, 0, 3);
        for (uint32_t f = 0; f < c.faces; ++f) {
            level(t, f, 0, 8, 8, rgba8);
            for (uint32_t l = 1; l <= 3; ++l) level(t, f, l, 8 >> l, 8 >> l, rgba8, false);
        }
        EXPECT_EQ(gl->hooks.GenerateMipmap(gl, t, 0, 3), 1) << c.target;
        ASSERT_NE(resource(t), nullptr) << c.target;
        EXPECT_EQ(resource(t)->MipLevels, 4u);
        for (uint32_t f = 0; f < c.faces; ++f) {
            EXPECT_EQ(rec(t)->levelMask[f], 0xFu) << c.target << " face " << f;
            EXPECT_EQ(textureImage(t, f, 0)->data, nullptr) << c.target << " face " << f;
        }
        // The shader view keeps its own level range.
        EXPECT_EQ(rec(t)->shaderView->MipCount, 4u);
    }
}

TEST_F(HwTextureTest, ReadBackFillsTheCpuCopy) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8), dxt1 = formatOf(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    const struct {
        const char* what;
        FormatIndex format;
        int32_t size;
        size_t bytes;  // of the level's data
    } cases[] = {
        {"RGBA8", rgba8, 4, 64},
        {"DXT1, one whole block", dxt1, 4, 8},
        // A partial block is a whole block: the one block comes back.
        {"DXT1, a level smaller than a block", dxt1, 2, 8},
    };
    for (const auto& c : cases) {
        TextureObject* t = bound(kTexture2D);
        range(t, 0, 0);
        TextureImage* image = level(t, 0, 0, c.size, c.size, c.format);
        image->compressed = c.format == dxt1;
        std::vector<uint8_t> given(c.bytes);
        for (size_t i = 0; i < given.size(); ++i) given[i] = uint8_t(0x30 + i * 7);
        memcpy(image->data, given.data(), given.size());
        gl->hooks.AllocTexImage2D(gl, t, 0, 0);
        ASSERT_NE(resource(t), nullptr) << c.what;
        ASSERT_EQ(image->data, nullptr) << c.what;
        EXPECT_EQ(gl->hooks.EnsureTextureStorage(gl, t, 0), 1) << c.what;
        ASSERT_NE(image->data, nullptr) << c.what;
        EXPECT_EQ(memcmp(image->data, given.data(), given.size()), 0) << c.what << ": the bytes the resource holds";
        EXPECT_EQ(t->levelDirtyMask[0], 1u) << c.what;
        EXPECT_EQ(rec(t)->levelMask[0], 1u) << c.what;  // still in the resource
        // Current on both sides: nothing more is read.
        EXPECT_EQ(gl->hooks.GetTexImage(gl, t, 0), 1) << c.what;
    }
}

TEST_F(HwTextureTest, AFailedResourceLeavesTheLevelOnTheCpu) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    TextureObject* t = bound(kTexture2D);
    range(t, 0, 0);
    level(t, 0, 0, 8, 8, rgba8);
    const uint32_t live = simGpuLiveAllocations();
    simGpuFailCall("qvCreateAllocation", 1, -12);
    gl->hooks.AllocTexImage2D(gl, t, 0, 0);
    EXPECT_EQ(resource(t), nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), live);
    EXPECT_NE(textureImage(t, 0, 0)->data, nullptr);
    EXPECT_EQ(t->levelDirtyMask[0], 1u);
    EXPECT_EQ(gl->hooks.IsTextureLevelResident(gl, t, 0, 0), 0);

    // The next use tries again.
    gl->hooks.AllocTexImage2D(gl, t, 0, 0);
    ASSERT_NE(resource(t), nullptr);
    EXPECT_EQ(rec(t)->levelMask[0], 1u);
    EXPECT_EQ(textureImage(t, 0, 0)->data, nullptr);
}

// The band row test reads the first and last n pixels where the mode says
// and the centre pixel always; n never reaches past a narrow row.
TEST_F(HwTextureTest, BandRowTestLooksAtTheEdgesAndTheCentre) {
    const struct {
        uint32_t mode;
        uint32_t width, edge, visible;
        bool shows;
    } cases[] = {
        {0, 16, 4, 0, false},     // centre only: a left-edge pixel is missed
        {0, 16, 4, 8, true},      // the centre pixel (width / 2)
        {3, 16, 4, 3, true},      // top rows: left edge
        {3, 16, 4, 12, true},     // and right edge
        {3, 16, 4, 4, false},     // just inside the left edge
        {8, 16, 4, 3, false},     // bottom rows: right edge only
        {8, 16, 4, 13, true},     //
        {11, 16, 100, 15, true},  // an edge wider than the row tests the row
        {11, 16, 100, 0, true},   //
        {11, 16, 0, 1, false},    // no edge: the centre alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pixel " << c.visible);
        std::vector<uint8_t> row(c.width * 4, 0x55);
        for (uint32_t x = 0; x < c.width; ++x) row[x * 4 + 3] = 0;
        row[c.visible * 4 + 3] = 0x80;
        EXPECT_EQ(hwTextureBandRowTest(c.mode, row.data(), c.width, c.edge), c.shows);
    }
}

// An RGBA image of invisible 0x22 texels but for rows that show one pixel.
std::vector<uint8_t> overlay(int32_t width, int32_t height, uint32_t firstRow, uint32_t rows, uint32_t column) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4, 0x22);
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0;
    for (uint32_t r = firstRow; r < firstRow + rows; ++r) bytes[(size_t(r) * width + column) * 4 + 3] = 0xFF;
    return bytes;
}

// Which rows a scan uploads: the edges near the top and the bottom, the
// centre everywhere, with the widths the texture's scale gives.
TEST_F(HwTextureTest, BandScansFindTheVisibleRows) {
    using Bands = std::vector<std::pair<uint32_t, uint32_t>>;
    const struct {
        const char* what;
        int32_t height;
        float scale;
        uint32_t firstRow, rows, column;
        Bands bands;
    } cases[] = {
        {"rows 100 to 119 near the left edge", 256, 0.0f, 100, 20, 5, {{100, 20}}},
        {"a short image tests both edges on every row", 256, 0.0f, 200, 3, 120, {{200, 3}}},
        {"middle rows look only at the centre", 1080, 0.0f, 500, 10, 5, {}},
        {"middle rows, the centre pixel", 1080, 0.0f, 500, 10, 64, {{500, 10}}},
        {"bottom rows look at the right edge", 1080, 0.0f, 900, 10, 120, {{900, 10}}},
        {"bottom rows, not the left edge", 1080, 0.0f, 900, 10, 5, {}},
        {"a first scan's top band", 1080, 0.0f, 200, 5, 5, {{200, 5}}},
        {"a learnt scale narrows the top band", 1080, 2.2f, 200, 5, 5, {}},
        {"and raises the bottom band", 1080, 2.2f, 500, 10, 5, {{500, 10}}},
        {"a band that runs to the last row", 256, 0.0f, 250, 6, 64, {{250, 6}}},
        {"nothing visible", 256, 0.0f, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> image = overlay(128, c.height, c.firstRow, c.rows, c.column);
        Bands found;
        const uint32_t n = hwTextureFindBands(
            image.data(), 128, c.height, c.scale,
            [](void* user, uint32_t first, uint32_t count) { static_cast<Bands*>(user)->emplace_back(first, count); },
            &found);
        EXPECT_EQ(found, c.bands);
        EXPECT_EQ(n, c.bands.size());
    }
}

// For the overlay application a re-specified image goes the band way: the
// level counts as present with no CPU copy, and a first scan whose last
// band sits in the lower half learns the scale.
TEST_F(HwTextureTest, BandUploadOfOverlays) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    gl->workaroundCode = 19;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    const struct {
        const char* what;
        int32_t height;
        uint32_t firstRow, rows, column;
        float scale;
    } cases[] = {
        {"rows 100 to 119 near the left edge", 256, 100, 20, 5, 0.0f},
        {"a band low in a 1080-row image", 1080, 900, 10, 64, 180.0f / 82.0f},
        {"nothing visible", 256, 0, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextureObject* t = bound(kTexture2D);
        range(t, 0, 0);
        TextureImage* image = level(t, 0, 0, 128, c.height, rgba8);
        gl->hooks.AllocTexImage2D(gl, t, 0, 0);
        ASSERT_NE(resource(t), nullptr);
        ASSERT_EQ(rec(t)->levelMask[0], 1u);

        const std::vector<uint8_t> client = overlay(128, c.height, c.firstRow, c.rows, c.column);
        image->pendingData = uint64_t(uintptr_t(client.data()));
        image->pendingWidth = 128;
        image->pendingHeight = c.height;
        image->pendingDepth = 1;
        gl->hooks.AllocTexImage2D(gl, t, 0, 0);
        image->pendingData = 0;
        EXPECT_EQ(rec(t)->levelMask[0], 1u);
        EXPECT_EQ(image->data, nullptr);
        EXPECT_EQ(t->levelDirtyMask[0], 0u);
        EXPECT_FLOAT_EQ(t->bandScale, c.scale);
    }
    // Another application takes the ordinary path.
    gl->workaroundCode = 0;
    TextureObject* t = bound(kTexture2D);
    range(t, 0, 0);
    TextureImage* image = level(t, 0, 0, 128, 1080, rgba8);
    gl->hooks.AllocTexImage2D(gl, t, 0, 0);
    const std::vector<uint8_t> client = overlay(128, 1080, 900, 10, 64);
    image->pendingData = uint64_t(uintptr_t(client.data()));
    image->pendingWidth = 128;
    image->pendingHeight = 1080;
    image->pendingDepth = 1;
    EXPECT_FALSE(hwBandUploadApplies(gl, t, 0, 0));
    gl->hooks.AllocTexImage2D(gl, t, 0, 0);
    image->pendingData = 0;
    EXPECT_FLOAT_EQ(t->bandScale, 0.0f);
}

// Float depth sampled on a chip that does not clamp it: every texel of the
// levels in use is clamped to [0, 1] in the texture's resource, for depth
// alone and for depth with stencil sampled as depth.
TEST_F(HwTextureTest, FloatDepthContentsAreClampedWhereTheChipDoesNot) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    uint16_t& board = hw->part.device->hw->adapter.deviceId;
    const uint16_t savedBoard = board;
    const float depths[4] = {-0.5f, 0.25f, 1.5f, 1.0f};
    const struct {
        const char* what;
        uint32_t internalFormat;
        uint16_t board;
        bool clamped;
    } rows[] = {
        {"32-bit float depth on board 5", GL_DEPTH_COMPONENT32F, 5, true},
        {"32-bit float depth on board 7", GL_DEPTH_COMPONENT32F, 7, true},
        {"32-bit float depth elsewhere", GL_DEPTH_COMPONENT32F, 1, false},
        {"16-bit depth", GL_DEPTH_COMPONENT16, 5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        board = row.board;
        TextureObject* t = bound(kTexture2D);
        range(t, 0, 0);
        const FormatIndex format = formatOf(row.internalFormat);
        TextureImage* image = level(t, 0, 0, 2, 2, format);
        image->internalFormat = row.internalFormat;
        gl->hooks.AllocTexImage2D(gl, t, 0, 0);
        ASSERT_NE(resource(t), nullptr);
        const bool floats = row.internalFormat == GL_DEPTH_COMPONENT32F;
        if (floats) {
            ASSERT_TRUE(texels(t, const_cast<float*>(depths), RM_LOCK_WRITE));
        }

        // The fragment stage samples it through slot 0.
        sampleAt(0, t);
        HwShader shader{};
        STM_SHADER_INSTANCE_V7Q instance{};
        shader.instance = &instance;
        hw->draw.fragmentShader = &shader;
        hw->textureUnits.stages[kHwStageFragment].slotCount = 1;
        hw->textureUnits.stages[kHwStageFragment].slotUnits[0] = 0;
        hwDeriveStageSamplers(gl, hw, kHwStageFragment);
        hw->draw.fragmentShader = nullptr;

        if (!floats) continue;
        float seen[4] = {};
        ASSERT_TRUE(texels(t, seen, RM_LOCK_READ_ONLY));
        const float clamped[4] = {0.0f, 0.25f, 1.0f, 1.0f};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[i], row.clamped ? clamped[i] : depths[i]) << i;
    }
    board = savedBoard;
}

// The slot masks of a stage's samplers: formats the shader completes, and
// depth comparison on a unit for a shader that compares itself. A slot
// without a unit, or whose unit has no texture, sets nothing.
TEST_F(HwTextureTest, StageSamplerMasksFollowTheSampledFormats) {
    HwShader shader{};
    STM_SHADER_INSTANCE_V7Q instance{};
    shader.instance = &instance;
    instance.desc.inputTable.flags = 0x80;  // the shader compares depth itself
    hw->draw.fragmentShader = &shader;
    HwStageTextures& slots = hw->textureUnits.stages[kHwStageFragment];
    const struct {
        uint32_t unit;
        FormatIndex format;  // kFormatNone: nothing bound
    } units[] = {
        {0, 392},  // sRGB luminance
        {1, 393},  // sRGB luminance with alpha
        {2, 334},  // an external image
        {3, formatOf(GL_RGBA8)},
        {4, kFormatNone},
    };
    for (const auto& u : units) {
        if (u.format == kFormatNone) continue;
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, u.unit, kTexture2D, name);
        TextureObject* t = boundTexture(gl, u.unit, kTexture2D);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(rec(t), nullptr);
        rec(t)->format = u.format;
        sampleAt(u.unit, t);
    }
    hw->textureUnits.samplers[3].compare = 1;
    // Slots: units 0-4 in order, then a slot without a unit and unit 1 again.
    const uint32_t list[] = {0, 1, 2, 3, 4, kHwNoUnit, 1};
    slots.slotCount = 7;
    std::copy(std::begin(list), std::end(list), slots.slotUnits);

    hw->dirty.stageDirty[kHwStageFragment].flags = 0;
    hwDeriveStageSamplers(gl, hw, kHwStageFragment);
    const HwStageSamplers& st = hw->shaderStages.samplers[kHwStagesFragment];
    EXPECT_EQ(st.srgbLuminanceSlots[0], 0x43u);  // slots 0, 1 and 6
    EXPECT_EQ(st.externalSlots[0], 0x04u);
    EXPECT_EQ(st.compareSlots[0], 0x08u);
    EXPECT_NE(hw->dirty.stageDirty[kHwStageFragment].flags & kHwStageRegisters, 0);

    // Nothing changed: no mark. The stage's constants slot is the last
    // one, which is then not a sampler.
    hw->dirty.stageDirty[kHwStageFragment].flags = 0;
    hwDeriveStageSamplers(gl, hw, kHwStageFragment);
    EXPECT_EQ(hw->dirty.stageDirty[kHwStageFragment].flags, 0);
    HwShaderDescriptor desc{};
    desc.hasSamplerConstants = 1;
    shader.desc = &desc;
    hwDeriveStageSamplers(gl, hw, kHwStageFragment);
    EXPECT_EQ(st.srgbLuminanceSlots[0], 0x03u);
    // A shader that does not compare depth leaves comparison to the chip.
    instance.desc.inputTable.flags = 0;
    hwDeriveStageSamplers(gl, hw, kHwStageFragment);
    EXPECT_EQ(st.compareSlots[0], 0u);
    hw->draw.fragmentShader = nullptr;
}

// Depth-stencil textures sampled in mode 5 or 6 leave a 2-bit code at their
// unit and move the stage's counter; integer buffer textures set their slot
// in the integer mask.
TEST_F(HwTextureTest, DepthStencilCodesAndIntegerBufferSlots) {
    HwShader shader{};
    STM_SHADER_INSTANCE_V7Q instance{};
    shader.instance = &instance;
    hw->draw.vertexShader = &shader;
    HwStageTextures& slots = hw->textureUnits.stages[kHwStageVertex];
    const struct {
        uint32_t unit;
        TextureTargetIndex target;
        uint32_t formatClass, samplingMode;
    } units[] = {
        {1, kTexture2D, 7, 6},       // code 1
        {2, kTexture2D, 7, 5},       // code 2
        {3, kTexture2D, 7, 4},       // another mode: no code
        {4, kTexture2D, 8, 5},       // another class: no code
        {17, kTexture2D, 7, 5},      // code 2 in the second word
        {5, kTextureBuffer, 96, 0},  // an integer buffer texture
        {6, kTexture2D, 96, 0},      // integer, but not a buffer
    };
    std::vector<HwTexture*> records;
    for (const auto& u : units) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, u.unit, u.target, name);
        TextureObject* t = boundTexture(gl, u.unit, u.target);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(rec(t), nullptr);
        rec(t)->formatClass = u.formatClass;
        rec(t)->samplingMode = u.samplingMode;
        records.push_back(rec(t));
        sampleAt(u.unit, t);
    }
    const uint32_t list[] = {1, 2, 3, 4, 17, 5, 6};  // slot i: unit list[i]
    slots.slotCount = 7;
    std::copy(std::begin(list), std::end(list), slots.slotUnits);

    HwStageSamplers& st = hw->shaderStages.samplers[kHwStagesVertex];
    st.depthStencilSerial = INT32_MAX - 1;
    hw->dirty.stageDirty[kHwStageVertex].flags = 0;
    hwDeriveStageSamplers(gl, hw, kHwStageVertex);
    EXPECT_EQ(st.depthStencilCodes[0], 1u << 2 | 2u << 4);  // units 1 and 2
    EXPECT_EQ(st.depthStencilCodes[1], 2u << 2);            // unit 17
    EXPECT_EQ(st.depthStencilSerial, INT32_MAX);
    EXPECT_EQ(st.integerSlots[0], 1u << 5);
    EXPECT_NE(hw->dirty.stageDirty[kHwStageVertex].flags & kHwStageRegisters, 0);
    // Found again: the counter wraps to 0.
    hwDeriveStageSamplers(gl, hw, kHwStageVertex);
    EXPECT_EQ(st.depthStencilSerial, 0);

    // Without them the codes are reset, unless the stage keeps them.
    for (HwTexture* r : records) r->formatClass = r->samplingMode = 0;
    st.keepDepthStencilCodes = 1;
    hwDeriveStageSamplers(gl, hw, kHwStageVertex);
    EXPECT_EQ(st.depthStencilCodes[0], 1u << 2 | 2u << 4);
    EXPECT_EQ(st.integerSlots[0], 0u);
    EXPECT_EQ(st.depthStencilSerial, 0);
    st.keepDepthStencilCodes = 0;
    hw->dirty.stageDirty[kHwStageVertex].flags = 0;
    hwDeriveStageSamplers(gl, hw, kHwStageVertex);
    EXPECT_EQ(st.depthStencilCodes[0], 0u);
    EXPECT_EQ(st.depthStencilCodes[1], 0u);
    EXPECT_NE(hw->dirty.stageDirty[kHwStageVertex].flags & kHwStageRegisters, 0);
    hw->draw.vertexShader = nullptr;
}

// Through the DRI image extension a texture level becomes an image over the
// texture's own allocation (the export makes the resource), tiled as the
// texture is; names without
// a texture, or levels of formats images cannot carry, are refused.
TEST_F(HwTextureTest, ATextureLevelBecomesADriImage) {
    ASSERT_NE(session.image, nullptr);
    options->OGL_IMMUPLOADTEXTURE = 0;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    ASSERT_NE(imageIndexOfGlFormat(rgba8), 0u);
    TextureObject* t = bound(kTexture2D);
    range(t, 0, 0);
    level(t, 0, 0, 64, 32, rgba8);
    ASSERT_EQ(resource(t), nullptr);
    unsigned error = 99;
    __DRIimage* image =
        session.image->createImageFromTexture(context, GL_TEXTURE_2D, t->head.name, 0, 0, &error, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(error, unsigned(__DRI_IMAGE_ERROR_SUCCESS));
    ASSERT_NE(resource(t), nullptr);
    const uint32_t allocation = mmGetKMHandle(resource(t)->pAllocation[0].hAllocation);
    int value = 0;
    EXPECT_TRUE(session.image->queryImage(image, __DRI_IMAGE_ATTRIB_HANDLE, &value));
    EXPECT_EQ(uint32_t(value), allocation);
    EXPECT_TRUE(session.image->queryImage(image, __DRI_IMAGE_ATTRIB_WIDTH, &value));
    EXPECT_EQ(value, 64);
    EXPECT_TRUE(session.image->queryImage(image, __DRI_IMAGE_ATTRIB_HEIGHT, &value));
    EXPECT_EQ(value, 32);
    EXPECT_EQ(image->tiled, rmIsTiled(resource(t)) ? 1u : 0u) << "the kernel knows the texture's layout";
    EXPECT_EQ(image->tiled, 1u);
    session.image->destroyImage(image);

    const struct {
        const char* what;
        uint32_t name;
        int face, level;
    } refused[] = {
        {"no such texture", 4242, 0, 0},
        {"a level that was never specified", t->head.name, 0, 40},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        error = 99;
        EXPECT_EQ(
            session.image->createImageFromTexture(context, GL_TEXTURE_2D, r.name, r.face, r.level, &error, nullptr),
            nullptr);
        EXPECT_EQ(error, unsigned(__DRI_IMAGE_ERROR_BAD_PARAMETER));
    }
    TextureObject* depth = bound(kTexture2D);
    range(depth, 0, 0);
    level(depth, 0, 0, 8, 8, formatOf(GL_DEPTH_COMPONENT24));
    error = 99;
    EXPECT_EQ(session.image->createImageFromTexture(context, GL_TEXTURE_2D, depth->head.name, 0, 0, &error, nullptr),
              nullptr);
    EXPECT_EQ(error, unsigned(__DRI_IMAGE_ERROR_BAD_PARAMETER));
}

// A drawable's colour buffer bound as a texture: the texture's own storage
// goes, it samples and renders through the drawable's resource and views,
// its levels count as present and keep no CPU copy. Every way out (release,
// a new level shape, a second bind, deletion) lets go of the drawable's
// pieces without freeing them: the drawable takes its buffers down last and
// the sanitizers and the kernel's leak check see each freed once.
TEST_F(HwTextureTest, DrawableColourBuffersAreBorrowedNeverFreed) {
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    DrawableBuffer buffer{};
    buffer.width = 32;
    buffer.height = 16;
    buffer.formatIndex = 175;  // BGRA8
    HwDrawableBufferRequest request{};
    request.buffer = &buffer;
    request.kind = kHwBufferColor;
    request.device = hw->part.device;
    int32_t owner = 1;
    ASSERT_EQ(hwCreateDrawableBuffers(nullptr, &request, &owner), 1);
    ASSERT_NE(buffer.resources, nullptr);
    const HwDrawableResources* colour = buffer.resources;

    TextureObject* t = bound(kTexture2D);
    range(t, 0, 0);
    TextureImage* image = level(t, 0, 0, 32, 16, rgba8);
    ASSERT_TRUE(hwTextureCreateResource(gl, hw, t, rgba8, 0));
    ASSERT_NE(resource(t), nullptr);
    ASSERT_NE(resource(t), colour->resource);
    ASSERT_EQ(t->drawableBuffer, -1);

    auto bind = [&] { return gl->hooks.BindDrawableTexture(gl, nullptr, &buffer, t); };
    auto expectBorrowed = [&](const char* when) {
        SCOPED_TRACE(when);
        HwTexture* r = rec(t);
        ASSERT_NE(r->storage, nullptr);
        EXPECT_EQ(r->storage->resource, colour->resource);
        EXPECT_EQ(r->shaderView, colour->shaderResource);
        ASSERT_EQ(r->targetViewCount, 1u);
        EXPECT_EQ(r->targetViews[0], colour->renderTarget);
        EXPECT_EQ(r->levelCount, 1u);
        EXPECT_EQ(r->format, uint32_t(rgba8));
        EXPECT_NE(r->usage & kHwTextureUsageColor, 0u);
        EXPECT_EQ(hwTextureLevelIsAllocated(gl, t, 0, 0), 1);
        EXPECT_EQ(image->data, nullptr) << "the CPU copy is dropped";
        EXPECT_EQ(t->levelDirtyMask[0] & 1u, 0u);
        EXPECT_EQ(r->levelDesc[0][0].width, 32);
        EXPECT_EQ(r->levelDesc[0][0].height, 16);
    };
    ASSERT_EQ(bind(), 1);
    expectBorrowed("first bind: the texture's own resource was destroyed");
    ASSERT_EQ(bind(), 1);
    expectBorrowed("bound again");

    // A view the texture makes over the borrowed storage (here in its depth
    // slot) is its own and goes with the binding.
    rec(t)->depthView = hwCreateRenderTargetView(&hw->part, rec(t)->storage, HSF_B8G8R8A8_UNORM, 0, 0, 0, 1);
    ASSERT_NE(rec(t)->depthView, nullptr);

    EXPECT_EQ(gl->hooks.ReleaseDrawableTexture(gl, t), 1);
    const HwTexture* r = rec(t);
    EXPECT_EQ(r->storage, nullptr);
    EXPECT_EQ(r->shaderView, nullptr);
    EXPECT_EQ(r->targetViews, nullptr);
    EXPECT_EQ(r->depthView, nullptr);
    EXPECT_EQ(r->levelCount, 0u);
    EXPECT_EQ(r->format, uint32_t(kFormatNone));
    const HwLevelDesc& gone = r->levelDesc[0][0];
    EXPECT_TRUE(gone.width == 0 && gone.height == 0 && gone.depth == 0 && gone.layerCount == 1 && gone.border == 0 &&
                gone.format == int32_t(kFormatNone));
    EXPECT_EQ(r->levelMask[0] & 1u, 1u);
    EXPECT_EQ(gl->hooks.ReleaseDrawableTexture(gl, t), 1) << "nothing bound: nothing to do";

    // A new shape of the level lets go of the drawable as well.
    ASSERT_EQ(bind(), 1);
    level(t, 0, 0, 64, 64, rgba8);
    hwTextureSyncLevelDesc(gl, hw, t, 0, 0, false);
    EXPECT_EQ(rec(t)->storage, nullptr);
    EXPECT_EQ(rec(t)->borrowedFrom, nullptr);

    // No colour buffer: nothing bound.
    DrawableBuffer empty{};
    EXPECT_EQ(gl->hooks.BindDrawableTexture(gl, nullptr, &empty, t), 0);
    EXPECT_EQ(rec(t)->storage, nullptr);

    // Deleted while bound.
    hwTextureDropCpuCopy(t, 0, 0);
    level(t, 0, 0, 32, 16, rgba8);
    ASSERT_EQ(bind(), 1);
    const uint32_t name = t->head.name;
    implDeleteTextures(gl, 1, &name);

    // The drawable's resource and views were never freed by the texture.
    EXPECT_EQ(buffer.resources, colour);
    const HwDrawableBufferRelease release{&buffer, kHwBufferColor, request.device};
    hwDestroyDrawableBuffers(nullptr, &release);
    EXPECT_EQ(buffer.resources, nullptr);
}

// A texture showing an EGL image is made over the image's memory: the
// resource imports the buffer the image's handle names, with the layout the
// kernel keeps for it (the owner's: tiled for a 2D texture, linear for a 1D
// one), every level in range counts as present, and reading the level back
// gives the texels the image's owner put there. A handle that names nothing
// leaves the texture with memory of its own. The record naming the imported
// buffer goes with the resource (the kernel's leak check ends the test).
TEST_F(HwTextureTest, EglImageStorageIsTheImagesMemory) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    struct Owner {
        TextureTargetIndex index;
        int32_t width, height;
        bool tiled;
    };
    const Owner owners[] = {{kTexture2D, 32, 16, true}, {kTexture1D, 64, 1, false}};
    std::vector<uint32_t> names;
    TextureObject* shown = nullptr;
    uint32_t handle = 0;  // the tiled owner's, for the video plane below
    for (const Owner& o : owners) {
        SCOPED_TRACE(o.tiled ? "tiled owner" : "linear owner");
        TextureObject* owner = bound(o.index);
        range(owner, 0, 0);
        TextureImage* given = level(owner, 0, 0, o.width, o.height, rgba8);
        std::vector<uint32_t> texels(size_t(o.width * o.height));
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0x5A000000u | uint32_t(i);
        memcpy(given->data, texels.data(), texels.size() * 4);
        gl->hooks.AllocTexImage2D(gl, owner, 0, 0);
        ASSERT_NE(resource(owner), nullptr);
        ASSERT_EQ(owner->levelDirtyMask[0] & 1u, 0u);
        ASSERT_EQ(rmIsTiled(resource(owner)), o.tiled);
        const uint32_t h = mmGetKMHandle(resource(owner)->pAllocation[0].hAllocation);
        if (o.tiled) handle = h;
        // What the kernel keeps of the owner's layout is what an importer
        // learns of it.
        const QV_BO* bo = svcGetBoFromHandle(hw->part.service, h);
        ASSERT_NE(bo, nullptr);
        EXPECT_EQ((bo->flags & QV_BO_TILED) != 0, o.tiled);

        auto* image = static_cast<TextureImportRecord*>(calloc(1, sizeof(TextureImportRecord)));
        ASSERT_NE(image, nullptr);
        *image = TextureImportRecord{h, uint32_t(o.width), uint32_t(o.height), {}, 0};
        shown = bound(kTexture2D);
        range(shown, 0, 0);
        level(shown, 0, 0, o.width, o.height, rgba8, false);
        shown->eglImageBacked = 1;
        shown->eglImageDesc = image;  // the texture's to free
        ASSERT_TRUE(hwTextureCreateResource(gl, hw, shown, rgba8, 0));
        const RM_RESOURCE_V7Q* r = resource(shown);
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r->Flags & RM_FLAG_IMPORTED, 0u);
        EXPECT_EQ(rmIsTiled(r), o.tiled) << "laid out as the owner's memory is";
        EXPECT_EQ(mmGetKMHandle(r->pAllocation[0].hAllocation), h);
        EXPECT_EQ(r->pAllocation[0].desc.gpuAddress, resource(owner)->pAllocation[0].desc.gpuAddress);
        EXPECT_NE(rec(shown)->usage & kHwTextureUsageColor, 0u);
        EXPECT_NE(rec(shown)->importedAllocation, nullptr);
        EXPECT_EQ(rec(shown)->sharedOpen.info, nullptr) << "the open information is given back at once";
        EXPECT_EQ(rec(shown)->levelMask[0] & 1u, 1u);
        EXPECT_EQ(shown->levelDirtyMask[0] & 1u, 0u);
        ASSERT_EQ(gl->hooks.EnsureTextureStorage(gl, shown, 0), 1);
        const TextureImage* back = textureImage(shown, 0, 0);
        ASSERT_NE(back->data, nullptr);
        EXPECT_EQ(memcmp(back->data, texels.data(), texels.size() * 4), 0);
        // The image's users go before its owner.
        names.push_back(shown->head.name);
        names.push_back(owner->head.name);
    }

    // Made again, the texture lets go of the old import before the new one.
    ASSERT_TRUE(hwTextureCreateResource(gl, hw, shown, rgba8, 0));
    EXPECT_NE(rec(shown)->importedAllocation, nullptr);

    // A handle that names no buffer: memory of the texture's own.
    auto* missing = static_cast<TextureImportRecord*>(calloc(1, sizeof(TextureImportRecord)));
    ASSERT_NE(missing, nullptr);
    *missing = TextureImportRecord{0xFFFFF, 32, 16, {}, 0};
    TextureObject* orphan = bound(kTexture2D);
    range(orphan, 0, 0);
    level(orphan, 0, 0, 32, 16, rgba8, false);
    orphan->eglImageBacked = 1;
    orphan->eglImageDesc = missing;
    ASSERT_TRUE(hwTextureCreateResource(gl, hw, orphan, rgba8, 0));
    EXPECT_EQ(resource(orphan)->Flags & RM_FLAG_IMPORTED, 0u);
    EXPECT_EQ(rec(orphan)->importedAllocation, nullptr);

    // A mapped video surface: the same import, and once shown the surface
    // asks for no new resource until it moves again.
    TextureImportRecord plane{handle, 32, 16, {}, 1};
    TextureObject* video = bound(kTexture2D);
    range(video, 0, 0);
    level(video, 0, 0, 32, 16, rgba8, false);
    video->vdpauMapped = 1;
    video->vdpauPlane = &plane;
    ASSERT_TRUE(hwTextureCreateResource(gl, hw, video, rgba8, 0));
    EXPECT_NE(resource(video)->Flags & RM_FLAG_IMPORTED, 0u);
    EXPECT_EQ(plane.reopen, 0u);
    EXPECT_FALSE(hwTextureCheckStorage(gl, video, rgba8, 0));
    plane.reopen = 1;
    EXPECT_TRUE(hwTextureCheckStorage(gl, video, rgba8, 0));
    video->vdpauPlane = nullptr;  // the video side's record

    // The image's users go before its owner.
    names.insert(names.begin(), {orphan->head.name, video->head.name});
    implDeleteTextures(gl, int32_t(names.size()), names.data());
}

// Every kernel call that making a texture's resource and uploading its
// levels reaches is made to fail once, in turn: the level is never lost (it
// is in the resource or still in its CPU copy), nothing the failed attempt
// made stays allocated, and the next use succeeds.
TEST_F(HwTextureTest, KernelFailuresDuringCreationAndUploadLoseNothing) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    // Each level is specified and handed to the hardware in turn, as the
    // GL side does: the second one makes the resource again with room for
    // it and carries the first over.
    auto upload = [&](TextureObject* t) {
        range(t, 0, 1);
        level(t, 0, 0, 32, 32, rgba8);
        gl->hooks.AllocTexImage2D(gl, t, 0, 0);
        level(t, 0, 1, 16, 16, rgba8);
        gl->hooks.AllocTexImage2D(gl, t, 0, 1);
    };
    // The calls a successful creation and upload makes, by operation with
    // their count.
    std::vector<std::pair<std::string, uint32_t>> calls;
    {
        TextureObject* t = bound(kTexture2D);
        const uint32_t first = simGpuCallCount();
        upload(t);
        ASSERT_EQ(rec(t)->levelMask[0], 0x3u);
        for (uint32_t i = first; i < simGpuCallCount(); ++i) {
            SimGpuCall call{};
            ASSERT_EQ(simGpuCallAt(i, &call), 0);
            // A kernel that refuses to give memory back keeps it: those
            // calls are not the driver's to mend.
            if (std::string(call.operation).find("Destroy") != std::string::npos) continue;
            auto it =
                std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == call.operation; });
            if (it == calls.end())
                calls.emplace_back(call.operation, 1);
            else
                ++it->second;
        }
    }
    ASSERT_FALSE(calls.empty());
    for (const auto& [operation, count] : calls)
        for (uint32_t nth = 1; nth <= count; ++nth) {
            SCOPED_TRACE(testing::Message() << operation << " call " << nth);
            TextureObject* t = bound(kTexture2D);
            // Storage freed while commands named it goes with their flush.
            cmFlush(hw->part.service, 0);
            const uint32_t live = simGpuLiveAllocations();
            const uint32_t first = simGpuCallCount();
            simGpuFailCall(operation.c_str(), nth, -12);
            upload(t);
            bool injected = false;
            for (uint32_t i = first; i < simGpuCallCount(); ++i) {
                SimGpuCall call{};
                injected = injected || (simGpuCallAt(i, &call) == 0 && call.injected);
            }
            ASSERT_TRUE(injected) << "the same road reaches the call again";
            for (uint32_t l = 0; l < 2; ++l) {
                const bool inResource = resource(t) && (rec(t)->levelMask[0] & (1u << l));
                // A resource made again keeps the old one until it can
                // carry the levels over.
                const bool parked = rec(t)->oldStorage && (rec(t)->oldLevelMask[0] & (1u << l));
                const bool onCpu = textureImage(t, 0, l)->data && (t->levelDirtyMask[0] & (1u << l));
                EXPECT_TRUE(inResource || parked || onCpu) << "level " << l;
            }
            if (!resource(t) && !rec(t)->oldStorage) {
                cmFlush(hw->part.service, 0);
                EXPECT_EQ(simGpuLiveAllocations(), live);
            }
            // Whatever failed, the next use brings both levels in.
            gl->hooks.AllocTexImage2D(gl, t, 0, 0);
            gl->hooks.AllocTexImage2D(gl, t, 0, 1);
            ASSERT_NE(resource(t), nullptr);
            EXPECT_EQ(rec(t)->levelMask[0], 0x3u);
            // Deleting the texture gives back all it had, once the commands
            // that name it are submitted.
            const uint32_t name = t->head.name;
            implDeleteTextures(gl, 1, &name);
            cmFlush(hw->part.service, 0);
            EXPECT_EQ(simGpuLiveAllocations(), live);
        }
}

}  // namespace

// A level uploaded through the allocation hook reaches the tiled resource
// through the 2D engine and comes back through it whole; each texel sits
// where the core's CPU copies address it in the tiles. The sizes cover a
// compressed level of whole tiles (two across, copied from a linear
// allocation) and levels smaller than a tile, square, tall and wide (the
// small-level layouts, copied from the command buffer).
TEST_F(HwTextureTest, UploadedLevelsReadBackTheirTexels) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    const struct { int32_t width, height; } cases[] = {{256, 128}, {16, 16}, {8, 32}, {32, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TextureObject* t = bound(kTexture2D);
        range(t, 0, 0);
        TextureImage* image = level(t, 0, 0, c.width, c.height, rgba8);
        std::vector<uint32_t> pattern(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = uint32_t(i % size_t(c.width)) | uint32_t(i / size_t(c.width)) << 12 | 0xA5000000u;
        memcpy(image->data, pattern.data(), pattern.size() * 4);
        const uint32_t copies = simGpuExecuted2DCopies();
        gl->hooks.AllocTexImage2D(gl, t, 0, 0);
        ASSERT_NE(resource(t), nullptr);
        ASSERT_EQ(image->data, nullptr);
        EXPECT_TRUE(rmIsTiled(resource(t)));

        ASSERT_EQ(gl->hooks.EnsureTextureStorage(gl, t, 0), 1);
        ASSERT_NE(image->data, nullptr);
        std::vector<uint32_t> back(pattern.size());
        memcpy(back.data(), image->data, back.size() * 4);
        size_t wrong = 0, first = back.size();
        for (size_t i = 0; i < back.size(); ++i)
            if (back[i] != pattern[i]) {
                if (!wrong) first = i;
                ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << "first at " << first << ": " << std::hex << (first < back.size() ? back[first] : 0);
        // One engine copy in (from the command buffer or a staging
        // allocation), one out into the read-back's linear shadow.
        EXPECT_EQ(simGpuExecuted2DCopies() - copies, 2u);
        // The texels sit where the core's CPU copies address the tiles.
        RM_RESOURCE_V7Q* r = resource(t);
        const RM_SUBRESOURCEINFO_V7Q& sub = r->pSubResourceInfo[0];
        uint64_t size = 0;
        const auto* gpu =
            static_cast<const uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(r->pAllocation[0].hAllocation), &size));
        ASSERT_NE(gpu, nullptr);
        wrong = 0;
        for (uint32_t y = 0; y < uint32_t(c.height); ++y)
            for (uint32_t x = 0; x < uint32_t(c.width); ++x) {
                const uint64_t at =
                    sub.pSliceInfo[0].SliceOffset +
                    rmiCalcAddrOffset_v7q(&hw->part.server, r, &sub, sub.pSliceInfo, r->BitCount, x, y, 0);
                uint32_t texel = 0;
                if (at + 4 <= size) memcpy(&texel, gpu + at, 4);
                if (texel != pattern[y * uint32_t(c.width) + x]) ++wrong;
            }
        EXPECT_EQ(wrong, 0u);
    }
}
