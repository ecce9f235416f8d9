// Texture units on the chip: the sampler words each dirty bit rebuilds, the
// LOD encoding, the views a unit presents (rebinding, unbinding, the depth or
// stencil plane, level ranges, swizzles), the legacy expansions, border
// colours shared through the context's cache (also after the cache was
// emptied), and the stages' texture slots with their read counts and the
// fence of the last read.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/chip/hwm_fence.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/utl_instance_cache.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

uint64_t bit(uint32_t n) { return 1ull << n; }

TEST(HwTextureUnits, LodEncoding) {
    const struct {
        float lod;
        uint32_t code;
    } cases[] = {
        {-1.0f, 0x000},   // negative: 0
        {0.0f, 0x000},    //
        {0.5f, 0x080},    // half a level
        {1.0f, 0x100},    //
        {1.5f, 0x180},    //
        {1.999f, 0x100},  // the fraction rounds to 256, ORed into the odd integer part
        {2.999f, 0x300},  // ... and into an even one
        {15.25f, 0xF40},  //
        {16.0f, 0xF00},   // 16 and above: the integer part saturates
    };
    for (const auto& c : cases) EXPECT_EQ(hwEncodeSamplerLod(c.lod), c.code) << c.lod;
}

TEST(HwTextureUnits, BorderColourClasses) {
    const struct {
        uint32_t format, cls;
    } cases[] = {{0, 3},    {44, 3},   {45, 2},  {46, 1},  {47, 5},  {50, 10}, {53, 11}, {60, 3},  {98, 5},
                 {101, 10}, {104, 11}, {120, 3}, {146, 0}, {147, 3}, {148, 0}, {158, 0}, {292, 0}, {300, 3}};
    for (const auto& c : cases) EXPECT_EQ(hwBorderColourClass(c.format), c.cls) << c.format;
}

class TextureUnitTest : public dritest::HarnessContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SetUpContext(__DRI_API_OPENGL));
        // The first make-current marked every group dirty; the tests look
        // at what a unit's change marks alone.
        hw->dirty = HwDirtyState{};
    }
    void TearDown() override {
        for (TextureObject* t : textures) t->hwTexture = nullptr;
        HarnessContext::TearDown();
    }

    // A texture of the target bound to the unit and sampled there, its base
    // image in the given format, its hardware record the test's.
    TextureObject* texture(uint32_t unit, TextureTargetIndex index, FormatIndex format, HwTexture* record) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, unit, index, name);
        TextureObject* t = boundTexture(gl, unit, index);
        if (!t) return nullptr;
        for (uint32_t face = 0; face < t->faceCount; ++face)
            if (TextureImage* image = textureImage(t, face, 0)) image->formatIndex = image->storageFormatIndex = format;
        // The texture's own record gives way to the test's, which presents
        // a resource already made for every level so that binding makes none.
        hwTextureDestroy(gl, t);
        if (!record->levelCount) {
            record->levelCount = UINT32_MAX;
            record->format = format;
        }
        t->hwTexture = record;
        textures.push_back(t);
        sample(unit, t);
        return t;
    }
    void sample(uint32_t unit, TextureObject* t) { gl->modules.textures->bindings[unit].slots[kUnitSampledSlot] = t; }
    // Only this unit's bits are dirty; the hardware record starts clean.
    void bindWith(uint32_t unit, uint64_t bits, uint32_t kind = 0) {
        StateDirtySet& d = gl->hwDirty;
        d.textureUnitMask[0] = d.textureUnitMask[1] = 0;
        for (uint32_t u = 0; u < gl->modules.textures->unitCount; ++u) d.textureUnitBits[u] = 0;
        d.textureUnitMask[unit / 64] = 1ull << (unit % 64);
        d.textureUnitBits[unit] = bits;
        hw->dirty = HwDirtyState{};
        hwBindTextureUnits(gl, kind);
    }
    HwSamplerSlot& slot(uint32_t unit) { return hw->textureUnits.samplers[unit]; }
    uint32_t field(uint32_t unit, HwSamplerField f) { return hwSamplerGet(slot(unit).words, f); }
    HwPart* part() { return &hw->part; }

    std::vector<TextureObject*> textures;
};

FormatIndex formatOf(uint32_t internalFormat) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(internalFormat, 0, &sized);
}

TEST_F(TextureUnitTest, SamplerWordsFollowTheirDirtyBits) {
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    struct Case {
        const char* what;
        TextureTargetIndex target;
        uint64_t bits;
        std::function<void(GLContext*, TextureObject*, HwSamplerSlot&)> set;
        std::vector<std::pair<HwSamplerField, uint32_t>> expect;
        uint8_t compareFlag;
    } cases[] = {
        {"seamless linear cube: wrap 6 on every axis, no cube bit",
         kTextureCubeMap,
         bit(0),
         [](GLContext* c, TextureObject* t, HwSamplerSlot&) {
             c->state.enables.textureCubeMapSeamless = 1;
             t->params.sampler.minFilter = GL_LINEAR_MIPMAP_LINEAR;
             t->params.sampler.magFilter = GL_NEAREST;
         },
         {{kHwSamplerWrapS, 6}, {kHwSamplerWrapT, 6}, {kHwSamplerWrapR, 6}, {kHwSamplerCube, 0}},
         0},
        {"seamless nearest cube: wrap 2",
         kTextureCubeMap,
         bit(0),
         [](GLContext* c, TextureObject* t, HwSamplerSlot&) {
             c->state.enables.textureCubeMapSeamless = 1;
             t->params.sampler.minFilter = GL_NEAREST;
             t->params.sampler.magFilter = GL_NEAREST;
         },
         {{kHwSamplerWrapS, 2}, {kHwSamplerWrapT, 2}, {kHwSamplerWrapR, 2}, {kHwSamplerCube, 0}},
         0},
        {"cube without seamless filtering: the GL wraps and the cube bit",
         kTextureCubeMap,
         bit(0),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.wrapS = GL_CLAMP_TO_EDGE;
             t->params.sampler.wrapT = GL_MIRRORED_REPEAT;
             t->params.sampler.wrapR = GL_CLAMP_TO_BORDER;
         },
         {{kHwSamplerWrapS, 2}, {kHwSamplerWrapT, 1}, {kHwSamplerWrapR, 3}, {kHwSamplerCube, 1}},
         0},
        {"only the S wrap is dirty",
         kTexture2D,
         bit(38),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.wrapS = GL_CLAMP_TO_EDGE;
             t->params.sampler.wrapT = GL_CLAMP_TO_EDGE;
         },
         {{kHwSamplerWrapS, 2}, {kHwSamplerWrapT, 0}},
         0},
        {"LOD range 1.999 to 2.999",
         kTexture2D,
         bit(46),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.minLod = 1.999f;
             t->params.sampler.maxLod = 2.999f;
         },
         {{kHwSamplerMinLod, 0x100}, {kHwSamplerMaxLod, 0x300}},
         0},
        {"a negative maximum LOD clears both",
         kTexture2D,
         bit(47),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.minLod = 3.0f;
             t->params.sampler.maxLod = -1.0f;
         },
         {{kHwSamplerMinLod, 0}, {kHwSamplerMaxLod, 0}},
         0},
        {"a minimum above the maximum takes the maximum",
         kTexture2D,
         bit(47),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.minLod = 5.0f;
             t->params.sampler.maxLod = 2.5f;
         },
         {{kHwSamplerMinLod, 0x280}, {kHwSamplerMaxLod, 0x280}},
         0},
        {"bias of the texture and the environment",
         kTexture2D,
         bit(45),
         [](GLContext* c, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.lodBias = 1.5f;
             c->state.texture.units[0].env.lodBias = 1.0f;
         },
         {{kHwSamplerLodBias, 0x280}},
         0},
        {"bias clamped to the negative limit",
         kTexture2D,
         bit(45),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) { t->params.sampler.lodBias = -100.0f; },
         {{kHwSamplerLodBias, 0x1C00}},
         0},  // -4.0 in 5.8, two's complement in 13 bits
        {"anisotropic filters",
         kTexture2D,
         bit(48),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.minFilter = GL_LINEAR_MIPMAP_LINEAR;
             t->params.sampler.magFilter = GL_LINEAR;
             t->params.sampler.maxAnisotropy = 4.0f;
         },
         {{kHwSamplerMinFilter, 3}, {kHwSamplerMagFilter, 3}, {kHwSamplerMipFilter, 2}, {kHwSamplerAnisotropy, 3}},
         0},
        {"no mip filter above base level 0 becomes nearest",
         kTexture2D,
         bit(41),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.minFilter = GL_LINEAR;
             t->params.baseLevel = 1;
         },
         {{kHwSamplerMinFilter, 1}, {kHwSamplerMipFilter, 1}},
         0},
        {"no mip filter above base level 0 keeps the LOD range at the base level",
         kTexture2D,
         bit(41),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.minFilter = GL_NEAREST;
             t->params.sampler.minLod = 2.0f;
             t->params.sampler.maxLod = 4.0f;
             t->params.baseLevel = 1;
         },
         {{kHwSamplerMipFilter, 1}, {kHwSamplerMinLod, 0x80}, {kHwSamplerMaxLod, 0x80}},
         0},
        {"depth comparison on",
         kTexture2D,
         bit(52) | bit(53),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) {
             t->params.sampler.compareMode = GL_COMPARE_REF_TO_TEXTURE;
             t->params.sampler.compareFunc = GL_LEQUAL;
         },
         {{kHwSamplerCompareMode, 1}, {kHwSamplerCompareFunc, 3}},
         1},
        {"depth comparison off clears the flag",
         kTexture2D,
         bit(60),
         [](GLContext*, TextureObject* t, HwSamplerSlot& s) {
             t->params.sampler.compareMode = GL_NONE;
             s.compare = 1;
             hwSamplerPut(s.words, kHwSamplerCompareMode, 1);
         },
         {{kHwSamplerCompareMode, 0}},
         0},
        {"the texture's compare-fail value in byte 0",
         kTexture2D,
         bit(54),
         [](GLContext*, TextureObject* t, HwSamplerSlot&) { t->params.compareFailValue = 0.5f; },
         {{kHwSamplerFloatByte, 127}},
         0},
    };
    gl->limits.maxTextureLodBias = 4;
    uint32_t unit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HwTexture record{};
        TextureObject* t = texture(unit, c.target, rgba8, &record);
        ASSERT_NE(t, nullptr);
        hw->textureUnits.samplers[unit] = HwSamplerSlot{};
        c.set(gl, t, slot(unit));
        bindWith(unit, c.bits);
        for (const auto& e : c.expect) EXPECT_EQ(field(unit, e.first), e.second) << "field at bit " << e.first.bit;
        EXPECT_EQ(field(unit, kHwSamplerFixedBit), 1u);
        EXPECT_EQ(slot(unit).compare, c.compareFlag);
        EXPECT_EQ(hw->dirty.resourceMasks[2], 1ull << unit);  // sampler changed
        EXPECT_EQ(hw->dirty.stageDirty[kHwDirtyFragment].flags & 0x08, 0x08);
        gl->state.enables.textureCubeMapSeamless = 0;
        gl->state.texture.units[0].env.lodBias = 0.0f;
        t->hwTexture = nullptr;
        sample(unit, nullptr);
    }
}

TEST_F(TextureUnitTest, UnitViewsFollowTheBinding) {
    RM_RESOURCE_V7Q resource{};
    resource.MipLevels = 8;
    RM_VIEW_V7Q view{};
    view.pResource = &resource;
    view.ViewDimension = RESOURCE_DIMENSION_2D;
    hwTextureViewWords(&view)[3] = 0xFFFFFFFF;
    HwTexture record{};
    record.shaderView = &view;
    TextureObject* t = texture(3, kTexture2D, formatOf(GL_RGBA8), &record);
    ASSERT_NE(t, nullptr);
    t->params.baseLevel = 2;
    t->params.maxLevel = 5;
    t->params.effectiveMaxLevel = 4;
    TextureImage* base = textureImage(t, 0, 2);
    ASSERT_NE(base, nullptr);
    base->innerWidth = base->innerHeight = 8;  // its chain reaches level 5

    // Rebinding with a new level range: the view, its range in word 3, every
    // graphics stage told to write its resources and texture constants.
    bindWith(3, bit(1) | bit(50));
    EXPECT_EQ(hw->textureUnits.views[3], &view);
    EXPECT_EQ(hw->dirty.resourceMasks[0], bit(3));
    for (uint32_t s : {kHwDirtyVertex, kHwDirtyFragment, kHwDirtyGeometry, kHwDirtyTessControl, kHwDirtyTessEval}) {
        EXPECT_EQ(hw->dirty.stageDirty[s].flags, 0x08) << s;
        EXPECT_EQ(hw->dirty.stageDirty[s].constantMask, 0x80000u) << s;
    }
    EXPECT_EQ(hw->dirty.stageDirty[kHwDirtyCompute].flags, 0);
    EXPECT_EQ(view.FirstSubresource, 2u);
    EXPECT_EQ(view.MipCount, 3u);
    EXPECT_EQ(hwTextureViewWords(&view)[3], 0xFFFFFC03u | 2u << 2 | 4u << 6);  // first 2, last 2 + 2

    // GL's default maximum level (1000): the range ends with the base
    // image's chain, levels 2 to 5.
    t->params.maxLevel = t->params.effectiveMaxLevel = 1000;
    bindWith(3, bit(1) | bit(50));
    EXPECT_EQ(view.MipCount, 4u);
    EXPECT_EQ(hwTextureViewWords(&view)[3], 0xFFFFFC03u | 2u << 2 | 5u << 6);

    // A dispatch's rebinding marks the compute entry alone.
    bindWith(3, bit(1), 1);
    EXPECT_EQ(hw->dirty.stageDirty[kHwDirtyCompute].flags, 0x08);
    EXPECT_EQ(hw->dirty.stageDirty[kHwDirtyCompute].constantMask, 0x80000u);
    EXPECT_EQ(hw->dirty.stageDirty[kHwDirtyVertex].flags, 0);

    // Unbound: a null view, the vertex and fragment stages told.
    sample(3, nullptr);
    bindWith(3, bit(1));
    EXPECT_EQ(hw->textureUnits.views[3], nullptr);
    EXPECT_EQ(hw->dirty.resourceMasks[0], bit(3));
    EXPECT_EQ(hw->dirty.stageDirty[kHwDirtyFragment].flags, 0x08);
    EXPECT_EQ(hw->dirty.stageDirty[kHwDirtyGeometry].flags, 0);

    // Units of a GL ES context, or marked by bit 35, are remembered.
    hw->textureUnits.esUnits = 0;
    bindWith(3, bit(35));
    EXPECT_EQ(hw->textureUnits.esUnits, bit(3));
}

TEST_F(TextureUnitTest, DepthStencilTexturePresentsThePlaneItsModeNames) {
    RMARG_CALC_V7Q calc{
        0, RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_2D, HSF_D32_FLOAT,
        0};
    HwResourceBlock* block = hwAllocResourceBlock(part(), &calc);
    ASSERT_NE(block, nullptr);
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = RM_POOL_INTERNAL;
    r->Dimension = RESOURCE_DIMENSION_2D;
    r->Width = 16;
    r->Height = 16;
    r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Usage = calc.Usage;
    r->Format = HSF_D32_FLOAT;
    ASSERT_TRUE(hwCreateBlockResource(part(), block));
    RM_VIEW_V7Q* view = hwCreateResourceViewFor(part(), block, HSF_D32_FLOAT, RESOURCE_DIMENSION_2D, 0, 1, 0, 1);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(hwViewCompanion(view), nullptr);
    HwTexture record{};
    record.storage = block;
    record.shaderView = view;
    TextureObject* t = texture(1, kTexture2D, formatOf(GL_DEPTH32F_STENCIL8), &record);
    ASSERT_NE(t, nullptr);

    const struct {
        uint32_t mode;
        RM_VIEW_V7Q* expect;
    } cases[] = {
        {GL_STENCIL_INDEX, hwViewCompanion(view)},
        {GL_DEPTH_COMPONENT, view},
    };
    for (const auto& c : cases) {
        t->params.depthStencilTextureMode = c.mode;
        bindWith(1, bit(1));
        EXPECT_EQ(hw->textureUnits.views[1], c.expect) << c.mode;
    }
    // Sampled as stencil, comparison is off whatever the sampler says.
    t->params.depthStencilTextureMode = GL_STENCIL_INDEX;
    t->params.sampler.compareMode = GL_COMPARE_REF_TO_TEXTURE;
    bindWith(1, bit(52));
    EXPECT_EQ(slot(1).compare, 0);
    EXPECT_EQ(field(1, kHwSamplerCompareMode), 0u);

    t->hwTexture = nullptr;
    hwFreeView(view);
    hwDestroyResourceBlock(part(), block);
}

TEST_F(TextureUnitTest, SwizzlesOfTheView) {
    const uint32_t identityA = 0 | 1 << 3 | 2 << 6 | 3 << 9;  // 0x688
    struct Case {
        const char* what;
        FormatIndex requested, stored;
        uint32_t swizzle[4];
        uint64_t bits;
        uint32_t expect;  // word 5 from 0xF000 | identity
    } cases[] = {
        {"luminance-alpha: red 0, green 0, blue 0, alpha 1",
         101,
         101,
         {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
         bit(2),
         0xF000 | 1u << 9},
        {"a stored pair takes all four, alpha as one",
         92,
         92,
         {GL_BLUE, GL_ZERO, GL_ONE, GL_ALPHA},
         bit(2),
         0xF000 | 2 | 4 << 3 | 5 << 6 | 5 << 9},
        // Bit 55 is the one glTexParameter sets for GL_TEXTURE_SWIZZLE_R
        // (not the wrap and border bits 39 and 43).
        {"red alone when its bit is dirty",
         1,
         1,
         {GL_GREEN, GL_ZERO, GL_ZERO, GL_ZERO},
         bit(55),
         0xF000 | (identityA & ~7u) | 1},
        // A texture defined again may stand behind a view made anew.
        {"a new definition takes all four",
         1,
         1,
         {GL_GREEN, GL_ZERO, GL_ZERO, GL_ZERO},
         bit(2),
         0xF000 | 1 | 4 << 3 | 4 << 6 | 4 << 9},
        {"green and alpha by byte 7",
         1,
         1,
         {GL_RED, GL_ONE, GL_BLUE, GL_ZERO},
         bit(56) | bit(58),
         0xF000 | 0 | 5 << 3 | 2 << 6 | 4 << 9},
        {"bit 59 moves every channel",
         1,
         1,
         {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_RED},
         bit(59),
         0xF000 | 3 | 3 << 3 | 3 << 6 | 0 << 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RM_VIEW_V7Q view{};
        hwTextureViewWords(&view)[5] = 0xF000 | identityA;
        HwTexture record{};
        record.shaderView = &view;
        TextureObject* t = texture(2, kTexture2D, c.requested, &record);
        ASSERT_NE(t, nullptr);
        textureImage(t, 0, 0)->storageFormatIndex = c.stored;
        memcpy(t->params.swizzle, c.swizzle, sizeof c.swizzle);
        hw->textureUnits.views[2] = &view;
        bindWith(2, c.bits);
        EXPECT_EQ(hwTextureViewWords(&view)[5], c.expect);
        EXPECT_EQ(hw->dirty.resourceMasks[0] & bit(2), bit(2));
        t->hwTexture = nullptr;
        hw->textureUnits.views[2] = nullptr;
    }
}

TEST_F(TextureUnitTest, LegacyExpansions) {
    const FormatIndex depth24 = formatOf(GL_DEPTH_COMPONENT24);
    struct Case {
        int32_t api, major;
        FormatIndex format;
        uint32_t depthMode;
        uint32_t code;
    } cases[] = {
        {kApiGles2, 3, 45, 0, 1},
        {kApiGles2, 3, 416, 0, 1},
        {kApiGles2, 3, 58, 0, 3},
        {kApiGles2, 3, 70, 0, 2},
        {kApiGles2, 2, 82, 0, 3},
        {kApiGles2, 3, 82, 0, 0},
        {kApiGles2, 3, 100, 0, 4},
        {kApiGles2, 3, 120, 0, 0},
        {kApiCompat, 4, 47, 0, 1},
        // The integer alpha, luminance and intensity images spread as
        // their float kin do (the desktop list lacked them).
        {kApiCompat, 4, 45, 0, 1},
        {kApiCompat, 4, 62, 0, 3},
        {kApiCompat, 4, 70, 0, 2},
        {kApiCompat, 4, 97, 0, 0},
        {kApiCompat, 4, 395, 0, 3},
        {kApiCompat, 4, 72, 0, 2},
        {kApiCompat, 4, depth24, GL_LUMINANCE, 3},
        {kApiCompat, 4, depth24, GL_INTENSITY, 2},
        {kApiCompat, 4, depth24, GL_ALPHA, 1},
        {kApiCompat, 4, depth24, GL_RED, 0},
    };
    const int32_t api = gl->api, major = gl->major;
    for (const Case& c : cases) {
        HwTexture record{};
        TextureObject* t = texture(4, kTexture2D, c.format, &record);
        ASSERT_NE(t, nullptr);
        t->params.depthTextureMode = c.depthMode;
        gl->api = c.api;
        gl->major = c.major;
        bindWith(4, bit(51));
        EXPECT_EQ(field(4, kHwSamplerExpansion), c.code) << c.api << " " << c.major << " format " << c.format;
        t->hwTexture = nullptr;
    }
    gl->api = api;
    gl->major = major;
}

TEST_F(TextureUnitTest, BorderColoursAreSharedAndSurviveAnEmptiedCache) {
    // A cache that holds four colours, so that the fifth empties it.
    UTL_INSTANCE_CACHE* original = hw->allocationCache;
    hw->allocationCache = utlCreateInstanceCache(288, 20, 64, 4, UTL_INSTANCE_NO_EVICT | UTL_INSTANCE_LIMIT_4);
    ASSERT_NE(hw->allocationCache, nullptr);
    utlDestroyInstanceCache(original);

    auto colour = [](TextureObject* t, float r, float g, float b, float a) {
        const float c[4] = {r, g, b, a};
        memcpy(t->params.sampler.borderColor, c, sizeof c);
        t->params.sampler.wrapS = GL_CLAMP_TO_BORDER;
    };
    const FormatIndex rgba8 = formatOf(GL_RGBA8);
    std::vector<TextureObject*> ts;
    for (uint32_t u = 0; u < 6; ++u) {
        HwTexture* record = new HwTexture{};
        ts.push_back(texture(u, kTexture2D, rgba8, record));
        ASSERT_NE(ts.back(), nullptr);
    }
    // Units 0 and 1 share one colour; 2, 3 and 4 have their own.
    colour(ts[0], 1, 0, 0, 1);
    colour(ts[1], 1, 0, 0, 1);
    colour(ts[2], 0, 1, 0, 1);
    colour(ts[3], 0, 0, 1, 1);
    colour(ts[4], 0.25f, 0.5f, 0.75f, 1);
    for (uint32_t u = 0; u < 5; ++u) {
        bindWith(u, bit(38));
        EXPECT_EQ(slot(u).borderColour, 1) << u;
        EXPECT_EQ(slot(u).hasBorderColour, 1) << u;
    }
    EXPECT_EQ(hwSamplerBorderColour(hw, &slot(0)), hwSamplerBorderColour(hw, &slot(1)));
    EXPECT_EQ(utlGetInstanceCnt(hw->allocationCache), 4u);

    // A fifth colour finds the cache full: it is emptied but for its first
    // instance, and every unit still finds a live descriptor of its colour.
    colour(ts[5], 0.5f, 0.5f, 0.5f, 0.5f);
    bindWith(5, bit(38));
    EXPECT_EQ(utlGetInstanceCnt(hw->allocationCache), 2u);
    for (uint32_t u = 0; u < 6; ++u) {
        MM_ALLOCATION_V7Q* a = hwSamplerBorderColour(hw, &slot(u));
        ASSERT_NE(a, nullptr) << u;
        EXPECT_NE(a->hAllocation, nullptr) << u;
        float expect[4];
        memcpy(expect, ts[u]->params.sampler.borderColor, sizeof expect);
        EXPECT_EQ(0, memcmp(slot(u).borderKey.colour, expect, sizeof expect)) << u;
    }

    // The descriptor writer puts the colour's address into sampler word 2.
    std::vector<uint32_t> space(64);
    uint32_t* const saved[3] = {hw->cmdBegin, hw->cmdCur, hw->cmdEnd};
    hw->cmdBegin = hw->cmdCur = space.data();
    hw->cmdEnd = space.data() + space.size();
    RM_VIEW_V7Q view{};
    hw->textureUnits.views[1] = &view;
    HwStageTextures& vs = hw->textureUnits.stages[kHwDirtyVertex];
    vs.slotCount = 1;
    vs.slotUnits[0] = 1;
    hwEmitStageResources(gl, hw, &hw->dirty, 1, 0xFFFE, 1);
    const uint64_t address = hwSamplerBorderColour(hw, &slot(1))->desc.gpuAddress;
    ASSERT_EQ(hw->cmdCur - hw->cmdBegin, 1 + 7 + 5);
    // The sampler header, in the vertex stage's sampler window.
    const uint32_t samplers = hw->textureUnits.descriptors[kHwDirtyVertex].samplerBase;
    EXPECT_EQ(samplers, hw->part.server.partition[CIL2_PART_VERTEX][1].start);
    EXPECT_EQ(space[8], 0x45000000u | (samplers * 6 + 256) << 10 | 4);
    EXPECT_EQ(space[11], uint32_t(address >> 8));
    EXPECT_EQ(slot(1).words[2], uint32_t(address >> 8));
    hw->cmdBegin = saved[0];
    hw->cmdCur = saved[1];
    hw->cmdEnd = saved[2];
    hw->textureUnits.views[1] = nullptr;

    // Without a clamping wrap the unit drops its colour.
    ts[2]->params.sampler.wrapS = GL_REPEAT;
    bindWith(2, bit(38));
    EXPECT_EQ(slot(2).borderColour, 0);
    EXPECT_EQ(slot(2).hasBorderColour, 0);
    EXPECT_EQ(hwSamplerBorderColour(hw, &slot(2)), nullptr);

    for (TextureObject* t : ts) {
        delete hwTextureOf(t);
        t->hwTexture = nullptr;
    }
}

TEST_F(TextureUnitTest, BorderColourKeysOfIntegerAndSwappedFormats) {
    auto f = [](float v) {
        uint32_t w;
        memcpy(&w, &v, sizeof w);
        return w;
    };
    struct Case {
        const char* what;
        FormatIndex format;
        uint32_t border[4];
        float expect[4];
        uint32_t cls;
    } cases[] = {
        {"signed integers", formatOf(GL_RGBA32I), {uint32_t(-2), 3, 0, 1}, {-2, 3, 0, 1}, 3},
        {"unsigned integers", formatOf(GL_RGBA32UI), {0x80000000u, 7, 0, 1}, {2147483648.0f, 7, 0, 1}, 3},
        {"floats",
         formatOf(GL_RGBA8),
         {f(0.125f), f(0.5f), f(0.25f), f(0.75f)},
         {0.125f, 0.5f, 0.25f, 0.75f},
         0},  // RGBA8 keeps class 0
        {"format 53 reads alpha for red",
         53,
         {f(0.125f), f(0.5f), f(0.25f), f(0.75f)},
         {0.75f, 0.5f, 0.25f, 0.75f},
         11},
        {"format 104 reads alpha for green",
         104,
         {f(0.125f), f(0.5f), f(0.25f), f(0.75f)},
         {0.125f, 0.75f, 0.25f, 0.75f},
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HwTexture record{};
        TextureObject* t = texture(6, kTexture2D, c.format, &record);
        ASSERT_NE(t, nullptr);
        memcpy(t->params.sampler.borderColor, c.border, sizeof c.border);
        t->params.sampler.wrapT = GL_CLAMP;
        bindWith(6, bit(39));
        float key[4];
        memcpy(key, slot(6).borderKey.colour, sizeof key);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(key[i], c.expect[i]) << i;
        EXPECT_EQ(slot(6).borderKey.formatClass, c.cls);
        t->hwTexture = nullptr;
    }
}

TEST_F(TextureUnitTest, StageSlotsCountReadsAndFenceTheLastOne) {
    RM_RESOURCE_V7Q resource{};
    HWM_SYNC_RESOURCE_V7Q sync{};
    resource.pSyncInfo = &sync;
    HwResourceBlock block{};
    block.resource = &resource;
    HwTexture record{};
    record.storage = &block;
    TextureObject* t = texture(2, kTexture2D, formatOf(GL_RGBA8), &record);
    ASSERT_NE(t, nullptr);

    HwStageTextures& fs = hw->textureUnits.stages[kHwDirtyFragment];
    HwStageTextures& vs = hw->textureUnits.stages[kHwDirtyVertex];
    HwStageTextures& gs = hw->textureUnits.stages[kHwDirtyGeometry];
    fs.slotCount = vs.slotCount = gs.slotCount = 1;
    fs.slotUnits[0] = vs.slotUnits[0] = gs.slotUnits[0] = 2;
    fs.changedSlots[0] = vs.changedSlots[1] = gs.changedSlots[0] = 1;
    hwUpdateStageTextureSlots(gl, hw, kHwDirtyFragment);
    hwUpdateStageTextureSlots(gl, hw, kHwDirtyVertex);
    hwUpdateStageTextureSlots(gl, hw, kHwDirtyGeometry);  // its program samples nothing
    EXPECT_EQ(fs.slots[0], &record);
    EXPECT_EQ(vs.slots[0], &record);
    EXPECT_EQ(gs.slots[0], nullptr);
    EXPECT_EQ(sync.computeRead, 1u);  // the fragment stage's count
    EXPECT_EQ(sync.drawRead, 1u);     // the other stages'
    EXPECT_EQ(fs.changedSlots[0] | vs.changedSlots[1] | gs.changedSlots[0], 0u);

    // The unit loses its texture: the last fragment read records the
    // fragment group's fence (units 3-5), the vertex one the others' (0-1).
    sample(2, nullptr);
    fs.changedSlots[1] = 1;
    hwUpdateStageTextureSlots(gl, hw, kHwDirtyFragment);
    EXPECT_EQ(fs.slots[0], nullptr);
    EXPECT_EQ(sync.computeRead, 0u);
    EXPECT_EQ(sync.readerMask, 0x38u);
    vs.changedSlots[0] = 1;
    hwUpdateStageTextureSlots(gl, hw, kHwDirtyVertex);
    EXPECT_EQ(sync.drawRead, 0u);
    EXPECT_EQ(sync.readerMask, 0x3Bu);

    // A slot whose list names no unit stays empty.
    fs.slotUnits[0] = kHwNoUnit;
    fs.changedSlots[0] = 1;
    sample(2, t);
    hwUpdateStageTextureSlots(gl, hw, kHwDirtyFragment);
    EXPECT_EQ(fs.slots[0], nullptr);
    EXPECT_EQ(sync.computeRead, 0u);
}

}  // namespace

namespace {

TEST_F(TextureUnitTest, SamplingAnAttachedTargetFlushesThePipe) {
    RM_RESOURCE_V7Q colour{}, depth{}, other{};
    RM_VIEW_V7Q target{}, depthView{}, sampled{};
    target.pResource = &colour;
    depthView.pResource = &depth;
    HwFramebuffer fb{};
    fb.targets[0] = &target;
    fb.depthView = &depthView;
    HwFramebuffer* const saved = hw->drawFramebuffer;
    hw->drawFramebuffer = &fb;
    HwShaderDescriptor desc{};
    HwShader fs{};
    fs.desc = &desc;
    hw->draw.fragmentShader = &fs;
    HwStageTextures& list = hw->textureUnits.stages[kHwDirtyFragment];
    list.slotCount = 2;
    list.slotUnits[0] = kHwNoUnit;
    list.slotUnits[1] = 9;
    hw->textureUnits.views[9] = &sampled;

    const struct {
        const char* what;
        RM_RESOURCE_V7Q* sampledResource;
        bool flushed;
    } cases[] = {
        {"the colour target", &colour, true},
        {"the depth target", &depth, true},
        {"a texture of its own", &other, false},
    };
    __SvcEngineRec& engine = hw->part.service->engine[0];
    for (const auto& c : cases) {
        sampled.pResource = c.sampledResource;
        const auto before = engine.writePos;
        hwFlushPipeForQuery(gl, hw);
        EXPECT_EQ(engine.writePos != before, c.flushed) << c.what;
    }
    hw->draw.fragmentShader = nullptr;
    hw->textureUnits.views[9] = nullptr;
    hw->drawFramebuffer = saved;
}

}  // namespace
