// Copies between images on the simulated GPU: glCopyImageSubData between
// texture levels wherever their data lives (resource or CPU copy, the
// compressed CPU-to-CPU copy in blocks), the boxes and flip codes of
// framebuffer blits with the scissor box, their filter words, texture views
// and buffer textures over memory they do not own, and the export of a
// texture level's allocation.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/svc_device.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_framebuffer_blit.h"
#include "gl/hw/hw_image_copy.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

FormatIndex formatOf(uint32_t internalFormat) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(internalFormat, 0, &sized);
}

class HwCopiesTest : public dritest::HarnessContext {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        options = &hw->part.server.options;
        saved = *options;
    }
    void TearDown() override {
        if (context) *options = saved;
        HarnessContext::TearDown();
    }
    TextureObject* bound(TextureTargetIndex index, uint32_t unit = 0) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, unit, index, name);
        TextureObject* t = boundTexture(gl, unit, index);
        if (t) {
            t->params.sampler.minFilter = GL_LINEAR;
            t->params.completenessMinFilter = GL_LINEAR;
            t->params.maxLevel = t->params.effectiveMaxLevel = 0;
        }
        return t;
    }
    // Level 0 of a face (a layer of an array), bytes of the given size per
    // row, its CPU copy filled with seed + byte index.
    TextureImage* level(TextureObject* t, uint32_t face, int32_t w, int32_t h, FormatIndex f, uint32_t bytes,
                        uint8_t seed, int32_t layers = 1) {
        TextureImage* image = face ? ensureTextureFace(gl, t, face) : textureImage(t, 0, 0);
        if (face) image = textureImage(t, face, 0);
        if (!image) return nullptr;
        image->width = image->innerWidth = w;
        image->height = image->innerHeight = h;
        image->depth = image->innerDepth = 1;
        image->layerCount = layers;
        image->formatIndex = image->storageFormatIndex = image->uploadFormatIndex = f;
        image->imageSize = int32_t(bytes);
        if (layers > 1 && face > 0) {
            // Layers share the first layer's allocation.
            image->data = textureImage(t, 0, 0)->data + size_t(face) * bytes;
            image->hasCpuCopy = 1;
        } else {
            image->data = static_cast<uint8_t*>(malloc(size_t(bytes) * uint32_t(layers)));
            image->hasCpuCopy = 1;
        }
        for (uint32_t i = 0; i < bytes; ++i) image->data[i] = uint8_t(seed + i);
        const int32_t box[6] = {0, w, 0, h, 0, 1};
        memcpy(image->dirtyBox, box, sizeof box);
        t->levelDirtyMask[face] |= 1;
        t->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
        return image;
    }
    static RM_RESOURCE_V7Q* resource(TextureObject* t) {
        const HwTexture* r = hwTextureOf(t);
        return r && r->storage ? r->storage->resource : nullptr;
    }

    CIL2_REGOPTIONS_V7Q* options = nullptr;
    CIL2_REGOPTIONS_V7Q saved{};
};

TEST_F(HwCopiesTest, CpuCopiesAreCopiedByRowsWithoutAResource) {
    options->OGL_IMMUPLOADTEXTURE = 0;
    const struct {
        const char* what;
        uint32_t internalFormat;
        int32_t width, height;
        uint32_t rowBytes, levelBytes;
        // Region: source x, y, destination x, y, width, height.
        int32_t sx, sy, dx, dy, w, h;
        // Bytes expected: (destination offset, source offset, count) per row.
        std::vector<std::vector<uint32_t>> rows;
    } cases[] = {
        {"RGBA8 8 x 4, 3 x 2 texels",
         GL_RGBA8,
         8,
         4,
         32,
         128,
         1,
         1,
         4,
         2,
         3,
         2,
         {{2 * 32 + 16, 32 + 4, 12}, {3 * 32 + 16, 64 + 4, 12}}},
        // DXT1 8 x 8: two blocks of 8 bytes per block row; the 4 x 4 region at
        // (4, 4) is the last block, written at the first.
        {"DXT1 8 x 8, one block", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, 8, 16, 32, 4, 4, 0, 0, 4, 4, {{0, 16 + 8, 8}}},
    };
    for (const auto& c : cases) {
        const FormatIndex f = formatOf(c.internalFormat);
        TextureObject* src = bound(kTexture2D, 1);
        TextureObject* dst = bound(kTexture2D, 2);
        level(src, 0, c.width, c.height, f, c.levelBytes, 0x10);
        level(dst, 0, c.width, c.height, f, c.levelBytes, 0x80);
        std::vector<uint8_t> expected(textureImage(dst, 0, 0)->data, textureImage(dst, 0, 0)->data + c.levelBytes);
        for (const auto& r : c.rows)
            for (uint32_t i = 0; i < r[2]; ++i) expected[r[0] + i] = uint8_t(0x10 + r[1] + i);
        hwCopyImageSubData(gl, src, dst, 0, 0, c.sx, c.sy, 0, 0, c.dx, c.dy, 0, c.w, c.h, 1);
        EXPECT_EQ(resource(src), nullptr) << c.what;
        EXPECT_EQ(resource(dst), nullptr) << c.what;
        const uint8_t* got = textureImage(dst, 0, 0)->data;
        EXPECT_EQ(std::vector<uint8_t>(got, got + c.levelBytes), expected) << c.what;
        EXPECT_EQ(dst->levelDirtyMask[0], 1u) << c.what;  // still current on the CPU only
    }
}

TEST_F(HwCopiesTest, ResourceCopiesMarkTheDestinationLayers) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    TextureObject* src = bound(kTexture2D, 1);
    level(src, 0, 4, 4, rgba8, 64, 0);
    gl->hooks.AllocTexImage2D(gl, src, 0, 0);
    ASSERT_NE(resource(src), nullptr);

    TextureObject* dst = bound(kTexture2DArray, 2);
    for (uint32_t layer = 0; layer < 6; ++layer) level(dst, layer, 4, 4, rgba8, 64, 0x40, 6);
    gl->hooks.AllocTexImage2D(gl, dst, 0, 0);
    ASSERT_NE(resource(dst), nullptr);
    EXPECT_EQ(resource(dst)->ArraySize, 6u);
    HwTexture* record = hwTextureOf(dst);
    for (uint32_t layer = 0; layer < 6; ++layer) EXPECT_EQ(record->levelMask[layer], 1u) << layer;

    // Layers current nowhere (specified without data) take copies in the
    // resource: four layers of an array source into layers 1..4, one copy
    // per layer, and those layers then count as present there.
    for (uint32_t layer = 0; layer < 6; ++layer) {
        record->levelMask[layer] = 0;
        dst->levelDirtyMask[layer] = 0;
    }
    TextureObject* layered = bound(kTexture2DArray, 3);
    for (uint32_t layer = 0; layer < 4; ++layer) level(layered, layer, 4, 4, rgba8, 64, 0x20, 4);
    gl->hooks.AllocTexImage2D(gl, layered, 0, 0);
    ASSERT_NE(resource(layered), nullptr);
    hwCopyImageSubData(gl, layered, dst, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 4, 4);
    const uint32_t expected[6] = {0, 1, 1, 1, 1, 0};
    for (uint32_t layer = 0; layer < 6; ++layer) {
        EXPECT_EQ(record->levelMask[layer], expected[layer]) << layer;
        EXPECT_EQ(dst->levelDirtyMask[layer], 0u) << layer;
    }
}

TEST_F(HwCopiesTest, BlitBoxesFlipsAndTheScissorBox) {
    const struct {
        const char* what;
        int32_t rects[8];
        bool readInverted, drawInverted;
        std::vector<int32_t> scissor;  // x, y, width, height; empty when off
        bool copies;
        CIL2_BOX src, dst;
        uint8_t flip;
        bool clipped = false;
        CIL2_BOX clip{};
    } cases[] = {
        {"plain", {0, 0, 8, 8, 2, 2, 10, 10}, false, false, {}, true, {0, 0, 8, 8, 0, 1}, {2, 2, 10, 10, 0, 1}, 1},
        {"source x reversed",
         {8, 0, 0, 8, 0, 0, 8, 8},
         false,
         false,
         {},
         true,
         {0, 0, 8, 8, 0, 1},
         {0, 0, 8, 8, 0, 1},
         5},
        {"source y reversed",
         {0, 8, 8, 0, 0, 0, 8, 8},
         false,
         false,
         {},
         true,
         {0, 0, 8, 8, 0, 1},
         {0, 0, 8, 8, 0, 1},
         6},
        {"both reversed", {8, 8, 0, 0, 0, 0, 8, 8}, false, false, {}, true, {0, 0, 8, 8, 0, 1}, {0, 0, 8, 8, 0, 1}, 3},
        // Into an inverted window of height 16: the rows are stored top-down.
        {"into an inverted window",
         {0, 0, 8, 4, 0, 0, 8, 4},
         false,
         true,
         {},
         true,
         {0, 0, 8, 4, 0, 1},
         {0, 12, 8, 16, 0, 1},
         6},
        // The scissor box cuts the destination; the source is cut in
        // proportion (a 2x magnification here).
        {"cut by the scissor box",
         {0, 0, 4, 4, 0, 0, 8, 8},
         false,
         false,
         {2, 4, 10, 10},
         true,
         {1, 2, 4, 4, 0, 1},
         {2, 4, 8, 8, 0, 1},
         1},
        {"cut on a mirrored axis",
         {4, 0, 0, 4, 0, 0, 8, 8},
         false,
         false,
         {0, 0, 2, 8},
         true,
         {3, 0, 4, 4, 0, 1},
         {0, 0, 2, 8, 0, 1},
         5},
        // A 3-texel source over 8 pixels cut at pixel 4 (texel 1.5): the
        // boxes stay whole and the copy is clipped to the box's rows (an
        // inverted window stores them top-down).
        {"cut between source texels",
         {0, 0, 3, 3, 0, 0, 8, 8},
         false,
         true,
         {0, 0, 4, 16},
         true,
         {0, 0, 3, 3, 0, 1},
         {0, 8, 8, 16, 0, 1},
         6,
         true,
         {0, 8, 4, 16, 0, 1}},
        // The source is cut to the 16 x 16 read buffer and the destination
        // in proportion, to whole pixels.
        {"source past the read buffer",
         {-4, 12, 20, 20, 0, 0, 24, 8},
         false,
         false,
         {},
         true,
         {0, 12, 16, 16, 0, 1},
         {4, 0, 20, 4, 0, 1},
         1},
        {"source wholly outside the read buffer", {16, 0, 20, 4, 0, 0, 4, 4}, false, false, {}, false, {}, {}, 0},
        {"wholly left of the box", {0, 0, 4, 4, 0, 0, 4, 4}, false, false, {6, 0, 4, 4}, false, {}, {}, 0},
        {"wholly below the box", {0, 0, 4, 4, 0, 0, 4, 4}, false, false, {0, 5, 4, 4}, false, {}, {}, 0},
        {"wholly right of the box", {0, 0, 4, 4, 8, 0, 12, 4}, false, false, {0, 0, 4, 4}, false, {}, {}, 0},
        {"an empty rectangle", {0, 0, 4, 4, 3, 0, 3, 4}, false, false, {}, false, {}, {}, 0},
    };
    for (const auto& c : cases) {
        HwBlitBoxes boxes{};
        const bool copies = hwfboBlitBoxes(c.rects, c.readInverted, c.drawInverted, 16, 16, 16,
                                           c.scissor.empty() ? nullptr : c.scissor.data(), &boxes);
        ASSERT_EQ(copies, c.copies) << c.what;
        if (!copies) continue;
        EXPECT_EQ(memcmp(&boxes.src, &c.src, sizeof boxes.src), 0)
            << c.what << ": source " << boxes.src.left << "," << boxes.src.top << " " << boxes.src.right << ","
            << boxes.src.bottom;
        EXPECT_EQ(memcmp(&boxes.dst, &c.dst, sizeof boxes.dst), 0)
            << c.what << ": destination " << boxes.dst.left << "," << boxes.dst.top << " " << boxes.dst.right << ","
            << boxes.dst.bottom;
        EXPECT_EQ(boxes.flipCode, c.flip) << c.what;
        EXPECT_EQ(boxes.clipped, c.clipped) << c.what;
        if (c.clipped) {
            EXPECT_EQ(memcmp(&boxes.clip, &c.clip, sizeof boxes.clip), 0)
                << c.what << ": clip " << boxes.clip.left << "," << boxes.clip.top << " " << boxes.clip.right << ","
                << boxes.clip.bottom;
        }
    }
}

TEST_F(HwCopiesTest, BlitFilterWords) {
    RM_RESOURCE_V7Q single{}, multi{};
    multi.Flags = RM_FLAG_MULTISAMPLE;
    const struct {
        uint32_t filter;
        RM_RESOURCE_V7Q* src;
        RM_RESOURCE_V7Q* dst;
        uint32_t word;
    } cases[] = {
        {GL_NEAREST, &single, &single, 1},
        {GL_LINEAR, &single, &single, 2},
        {GL_LINEAR_MIPMAP_LINEAR, &single, &single, 0},  // no other value
        {GL_LINEAR, &multi, &single, 0},                 // a resolve takes no filter
        {GL_LINEAR, &multi, &multi, 2},
    };
    for (const auto& c : cases) {
        RMARG_BLT_V7Q blt{};
        blt.pSrc = c.src;
        blt.pDst = c.dst;
        hwfboBlitSetup(&blt, c.filter);
        EXPECT_EQ(blt.filter, c.word) << std::hex << c.filter;
    }
}

TEST_F(HwCopiesTest, ViewsBufferTexturesAndExport) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);

    // Exporting a texture that was never drawn with makes its resource; the
    // handle names the allocation of the level.
    TextureObject* t = bound(kTexture2D, 1);
    level(t, 0, 8, 8, rgba8, 256, 0);
    const uint32_t handle = gl->hooks.GetTextureImageResource(gl, t, GL_TEXTURE, 0, 0);
    ASSERT_NE(resource(t), nullptr);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(handle, mmGetKMHandle(resource(t)->pAllocation[0].hAllocation));
    EXPECT_EQ(gl->hooks.GetTextureImageResource(gl, t, 0x1234, 0, 0), 0u);  // not an object type

    // GL's default top level (1000) on a texture complete without mipmaps:
    // the export makes a resource of the chain below the base image rather
    // than asking for levels no resource holds.
    TextureObject* unsettled = bound(kTexture2D, 2);
    unsettled->params.maxLevel = unsettled->params.effectiveMaxLevel = 1000;
    level(unsettled, 0, 8, 8, rgba8, 256, 0);
    EXPECT_NE(gl->hooks.GetTextureImageResource(gl, unsettled, GL_TEXTURE, 0, 0), 0u);
    ASSERT_NE(resource(unsettled), nullptr);
    EXPECT_EQ(resource(unsettled)->MipLevels, 4u);

    // A view of a cube map reads it as a 2D array of six layers.
    TextureObject* cube = bound(kTextureCubeMap, 2);
    for (uint32_t f = 0; f < 6; ++f) level(cube, f, 4, 4, rgba8, 64, uint8_t(f));
    gl->hooks.AllocTexImage2D(gl, cube, 0, 0);
    ASSERT_NE(resource(cube), nullptr);
    uint32_t viewName = 0;
    implGenTextures(gl, 1, &viewName);
    bindTextureToUnit(gl, 3, kTexture2DArray, viewName);
    TextureObject* view = boundTexture(gl, 3, kTexture2DArray);
    ASSERT_NE(view, nullptr);
    view->isView = 1;
    view->viewParentName = cube->head.name;
    view->viewParent = cube;
    ++cube->refCount;
    view->params.viewNumLevels = 1;
    view->params.viewNumLayers = 6;
    gl->hooks.TextureView(gl, view, cube);
    HwTexture* record = hwTextureOf(view);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->shaderView, nullptr);
    EXPECT_EQ(record->shaderView->ViewDimension, uint32_t(RESOURCE_DIMENSION_2D_ARRAY));
    EXPECT_EQ(record->shaderView->pResource, resource(cube));
    EXPECT_EQ(record->targetViewCount, 6u);
    // The view's own resource is made over the root's memory (so that it
    // can be a render target): same allocation, nothing new allocated, and
    // the root still owns it.
    ASSERT_NE(record->storage, nullptr);
    const RM_RESOURCE_V7Q* own = record->storage->resource;
    ASSERT_NE(own, resource(cube));
    EXPECT_NE(own->Flags & RM_FLAG_IMPORTED, 0u);
    EXPECT_EQ(own->Width, resource(cube)->Width);
    EXPECT_EQ(own->ArraySize, 6u);
    EXPECT_EQ(own->pAllocation[0].desc.gpuAddress, resource(cube)->pAllocation[0].desc.gpuAddress);
    EXPECT_EQ(mmGetKMHandle(own->pAllocation[0].hAllocation),
              mmGetKMHandle(resource(cube)->pAllocation[0].hAllocation));
    EXPECT_EQ(resource(cube)->pAllocation[0].hAllocation->extraReferences, 1u) << "held while the view's resource is";
    // Made again, the view lets go of the first resource and its hold.
    gl->hooks.TextureView(gl, view, cube);
    ASSERT_NE(record->storage, nullptr);
    EXPECT_NE(record->shaderView, nullptr);
    EXPECT_EQ(resource(cube)->pAllocation[0].hAllocation->extraReferences, 1u);
    // The root may go first: the view's resource keeps the memory until it
    // goes itself.
    const uint32_t memory = mmGetKMHandle(resource(cube)->pAllocation[0].hAllocation);
    const uint32_t cubeName = cube->head.name;
    implDeleteTextures(gl, 1, &cubeName);
    EXPECT_NE(simGpuAllocationMemory(memory, nullptr), nullptr);
    implDeleteTextures(gl, 1, &viewName);
    cmFlush(hw->part.service, 0);
    EXPECT_EQ(simGpuAllocationMemory(memory, nullptr), nullptr);

    // A buffer texture over a buffer's resource; unbinding leaves it
    // without anything.
    TextureObject* texels = bound(kTextureBuffer, 4);
    level(texels, 0, 16, 1, rgba8, 64, 0);
    BufferObject buffer{};
    buffer.size = 64;
    gl->hooks.EnsureBufferObject(gl, &buffer, 0);
    ASSERT_EQ(gl->hooks.BufferData(gl, &buffer, 0, nullptr), 1);
    texels->buffer = &buffer;
    texels->bufferOffset = 16;
    gl->hooks.TexBuffer(gl, texels, 0);
    HwTexture* texelRecord = hwTextureOf(texels);
    ASSERT_NE(texelRecord->shaderView, nullptr);
    EXPECT_EQ(texelRecord->shaderView->ViewDimension, uint32_t(RESOURCE_DIMENSION_BUFFER));
    EXPECT_EQ(texelRecord->shaderView->FirstElementOffset, 16u);
    EXPECT_EQ(texelRecord->shaderView->ElementCount, 16u);
    EXPECT_EQ(texelRecord->levelCount, 1u);
    // Its own buffer resource in the texture's format over the buffer's
    // memory.
    const RM_RESOURCE_V7Q* bufferResource = static_cast<const HwBuffer*>(buffer.hardware)->resource->resource;
    ASSERT_NE(texelRecord->storage, nullptr);
    const RM_RESOURCE_V7Q* texelResource = texelRecord->storage->resource;
    EXPECT_EQ(texelResource->Dimension, uint32_t(RESOURCE_DIMENSION_BUFFER));
    EXPECT_EQ(texelResource->Format, uint32_t(HSF_R8G8B8A8_UNORM));
    EXPECT_NE(texelResource->Flags & RM_FLAG_IMPORTED, 0u);
    EXPECT_EQ(texelResource->pAllocation[0].desc.gpuAddress, bufferResource->pAllocation[0].desc.gpuAddress);
    // A new buffer binding replaces the storage; unbinding leaves none.
    gl->hooks.TexBuffer(gl, texels, 0);
    ASSERT_NE(texelRecord->storage, nullptr);
    gl->hooks.TexBuffer(gl, texels, 1);
    EXPECT_EQ(texelRecord->shaderView, nullptr);
    EXPECT_EQ(texelRecord->storage, nullptr);
    // Bound again, the buffer may go first: the texture keeps the memory
    // until it lets go of it.
    gl->hooks.TexBuffer(gl, texels, 0);
    const uint32_t bufferMemory = mmGetKMHandle(bufferResource->pAllocation[0].hAllocation);
    texels->buffer = nullptr;
    gl->hooks.DeleteBuffer(gl, &buffer);
    EXPECT_NE(simGpuAllocationMemory(bufferMemory, nullptr), nullptr);
    gl->hooks.TexBuffer(gl, texels, 1);
    EXPECT_EQ(simGpuAllocationMemory(bufferMemory, nullptr), nullptr);
}

// In virtual-machine mode shared memory is named by the allocation's own
// handle word, not by its kernel handle: the export answers it, and a view's
// resource over its root's memory keeps it in its block. (Both words are
// equal for the kernel allocations made here; the export is asked once with
// them apart, as they are for pieces of the allocation manager's pools.)
TEST_F(HwCopiesTest, VirtualMachineModeNamesSharedMemoryByTheAllocationsOwnHandle) {
    options->OGL_IMMUPLOADTEXTURE = 1;
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    struct Mode {
        int32_t saved = g_VmiMode;
        ~Mode() { g_VmiMode = saved; }
    } mode;
    TextureObject* root = bound(kTexture2D, 1);
    level(root, 0, 8, 8, rgba8, 256, 0);
    gl->hooks.AllocTexImage2D(gl, root, 0, 0);
    ASSERT_NE(resource(root), nullptr);
    __SvcAllocation* memory = resource(root)->pAllocation[0].hAllocation;
    const uint32_t id = memory->id;
    for (const int32_t vmi : {0, 1}) {
        SCOPED_TRACE(vmi ? "virtual-machine mode" : "kernel handles");
        g_VmiMode = vmi;
        memory->id = id + 0x1000;
        const uint32_t exported = gl->hooks.GetTextureImageResource(gl, root, GL_TEXTURE, 0, 0);
        memory->id = id;
        EXPECT_EQ(exported, vmi ? id + 0x1000 : mmGetKMHandle(memory));

        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, 3, kTexture2D, name);
        TextureObject* view = boundTexture(gl, 3, kTexture2D);
        ASSERT_NE(view, nullptr);
        view->isView = 1;
        view->viewParentName = root->head.name;
        view->viewParent = root;
        ++root->refCount;
        view->params.viewNumLevels = 1;
        view->params.viewNumLayers = 1;
        gl->hooks.TextureView(gl, view, root);
        const HwTexture* record = hwTextureOf(view);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->storage, nullptr);
        EXPECT_EQ(record->storage->handle, vmi ? id : 0u);
        implDeleteTextures(gl, 1, &name);
    }
}

}  // namespace
