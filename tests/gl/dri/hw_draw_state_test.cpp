// The hardware dirty-state translation and the per-draw state emission: the
// GL dirty set's bits landing on the hardware record, and the words a draw
// of a context made current through the loader harness sends to the
// simulated GPU.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/chip/rm_blt.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view.h"
#include "core/chip/zcull.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/draw_steps.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_dirty_state.h"
#include "gl/hw/draw_path_state.h"
#include "gl/hw/hw_dirty_translation.h"
#include "gl/hw/hw_draw_fences.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_tbr.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/state/state_setters.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/draw/draw_steps.h"

namespace {

constexpr uint32_t kGlFlat = 0x1D00, kGlSmooth = 0x1D01;
constexpr uint32_t kGlPoint = 0x1B00, kGlLine = 0x1B01, kGlFill = 0x1B02;
constexpr uint32_t kGlFront = 0x0404, kGlBack = 0x0405, kGlFrontAndBack = 0x0408;
constexpr uint32_t kGlLess = 0x0201, kGlAlways = 0x0207;

// A context and hardware context with nothing but what the translation
// reads: state, dirty set, limits.
struct TranslationRig {
    dritest::ContextPtr gl = dritest::bareContext(nullptr, kApiCore, 4, 5);
    HwContext hw{};
    uint8_t viewports[16] = {};
    uint8_t clipPlanes[8] = {};

    explicit TranslationRig(int32_t api) {
        gl->api = api;
        gl->hooks.HwContext = &hw;
        gl->hwDirty.viewportBits = viewports;
        gl->hwDirty.clipPlaneBits = clipPlanes;
        hw.drawFramebuffer = &hw.windowFramebuffer;
    }
};

// Expected bytes of the hardware record: (byte array, index, value).
struct Byte {
    enum Where { Raster, Output, Misc, Aux, VertexFlags } where;
    uint32_t index;
    uint8_t value;
};

struct TranslationCase {
    const char* what;
    int32_t api;
    uint32_t pass;
    std::function<void(TranslationRig&)> set;
    std::vector<Byte> expect;  // every other byte stays zero
};

TEST(HwDirtyTranslation, GlBitsLandOnTheirHardwareBytes) {
    constexpr auto P1 = kHwPassAttributes, P2 = kHwPassOutput, P3 = kHwPassRaster;
    using B = Byte;
    const TranslationCase cases[] = {
        {"colour clamps, any pass",
         kApiCore,
         0,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_FRAMEBUFFER;
             r.gl->hwDirty.framebufferBits = 0x3;
         },
         {{B::Output, 0, 0x30}}},
        {"program point size and output layout",
         kApiCore,
         P1,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_SHADER_RESOURCES;
             r.gl->hwDirty.resourceBits = (1u << 7) | (1u << 8);
         },
         {{B::Raster, 1, 0x10}, {B::Raster, 3, 0x80}}},
        {"two-sided vertex program",
         kApiCore,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_PROGRAM_PARAMS;
             r.gl->hwDirty.programParamBits = 1u << 2;
         },
         {{B::Output, 7, 0x04}}},
        {"flat shading changes both keys",
         kApiCore,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_LIGHTING;
             r.gl->hwDirty.lightingBits = (1u << 2) | (1u << 20);
             r.gl->state.lighting.shadeModel = kGlFlat;
         },
         {{B::Raster, 1, 0x0C}, {B::Raster, 3, 0x80}}},
        {"point size, sprite and crossing",
         kApiCore,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_POINT;
             r.gl->hwDirty.pointBits = (1u << 1) | (1u << 7) | (1u << 8);
         },
         {{B::Aux, 0, 0x01}, {B::Raster, 1, 0xE0}, {B::Raster, 3, 0x10}}},
        {"line width and crossing",
         kApiCore,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_LINE;
             r.gl->hwDirty.lineBits = 0x1F;
         },
         {{B::Raster, 2, 0x0F}, {B::Raster, 4, 0x08}}},
        {"polygon group, core",
         kApiCore,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_POLYGON;
             r.gl->hwDirty.polygonBits = 0xFF;
         },
         {{B::Raster, 0, 0x07}, {B::Raster, 2, 0xF0}, {B::Raster, 3, 0x01}, {B::Output, 6, 0x08}}},
        {"polygon group, compatibility: no polygon-mode landing",
         kApiCompat,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_POLYGON;
             r.gl->hwDirty.polygonBits = 0xFF;
         },
         {{B::Raster, 0, 0x07}, {B::Raster, 2, 0xF2}, {B::Raster, 3, 0x01}}},
        {"primitive mode",
         kApiCore,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_PRIMITIVE;
             r.gl->hwDirty.primitiveBits = 0x1;
         },
         {{B::Output, 6, 0x08}, {B::Raster, 3, 0x01}}},
        {"viewport rectangle and depth range",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_VIEWPORTS | DIRTY_SCISSORS;
             r.viewports[0] = 0x1;
             r.viewports[15] = 0x2;
         },
         {{B::Raster, 0, 0xE0}, {B::VertexFlags, 0, kHwStageRoutines}}},
        {"blend equations, functions, enables and colour",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_BLEND;
             r.gl->hwDirty.blendBits = 0xF;
         },
         {{B::Output, 0, 0x0F}, {B::Output, 9, 0x01}}},
        {"fragment tests",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_FRAGMENT_TESTS;
             r.gl->hwDirty.fragmentTestBits = 0x1FFFF;
         },
         {{B::Output, 0, 0xC0},
          {B::Output, 1, 0x01},
          {B::Output, 2, 0xEF},
          {B::Output, 3, 0xBF},
          {B::Output, 9, 0x01},
          {B::Output, 10, 0x01}}},
        {"patch parameters",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_PATCH;
             r.gl->hwDirty.patchBits = 0x7;
         },
         {{B::Misc, 0, 0x07}, {B::Output, 6, 0x08}}},
        {"clip plane, output pass in core",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_CLIP_PLANES;
             r.clipPlanes[6] = 0x2;
         },
         {{B::Raster, 4, 0x02}}},
        {"clip plane, not in the raster pass in core",
         kApiCore,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_CLIP_PLANES;
             r.clipPlanes[0] = 0x1;
         },
         {}},
        {"clip plane, raster pass in compatibility",
         kApiCompat,
         P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_CLIP_PLANES;
             r.clipPlanes[0] = 0x1;
         },
         {{B::Raster, 4, 0x02}}},
        {"a changed program alone",
         kApiCore,
         P2,
         [](TranslationRig& r) { r.gl->hwDirty.programBits = 0x1; },
         {{B::Raster, 4, 0x02}}},
        {"rasterizer discard marks every render target",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_RASTER_MISC;
             r.gl->hwDirty.rasterMiscBits = 1u << 1;
         },
         {{B::Output, 8, 0xFF}, {B::Output, 9, 0xFF}, {B::Output, 10, 0xFF}, {B::Output, 11, 0xFF}}},
        {"restart, clip origin and depth mode",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_RASTER_MISC;
             r.gl->hwDirty.rasterMiscBits = 0xF8;
         },
         {{B::Raster, 0, 0x39}, {B::Raster, 1, 0x03}, {B::Raster, 3, 0x40}}},
        {"GL_MULTISAMPLE alone, core",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_MULTISAMPLE;
             r.gl->hwDirty.multisampleBits = 1u << 1;
         },
         {{B::Output, 4, 0x01}, {B::Raster, 2, 0x03}, {B::Output, 1, 0x02}}},
        {"GL_MULTISAMPLE alone, compatibility",
         kApiCompat,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_MULTISAMPLE;
             r.gl->hwDirty.multisampleBits = 1u << 1;
         },
         {{B::Output, 4, 0x01}, {B::Raster, 2, 0x01}, {B::Output, 1, 0x02}}},
        {"every multisample bit",
         kApiCore,
         P2,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_MULTISAMPLE;
             r.gl->hwDirty.multisampleBits = 0x1FF;
         },
         {{B::Output, 4, 0xF7}, {B::Raster, 2, 0x03}, {B::Output, 5, 0x03}, {B::Output, 1, 0x02}}},
        {"detail bits of a group not marked land nowhere",
         kApiCore,
         P1 | P2 | P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.blendBits = 0xF;
             r.gl->hwDirty.polygonBits = 0xFF;
             r.gl->hwDirty.fragmentTestBits = 0x1FFFF;
         },
         {}},
        {"a group outside the passes run lands nowhere",
         kApiCore,
         P1 | P3,
         [](TranslationRig& r) {
             r.gl->hwDirty.groups = DIRTY_BLEND;
             r.gl->hwDirty.blendBits = 0xF;
         },
         {}},
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.what);
        TranslationRig rig(c.api);
        c.set(rig);
        hwValidateResourceBindings(rig.gl.get(), c.pass);
        HwDirtyState expected{};
        for (const Byte& b : c.expect) {
            switch (b.where) {
            case Byte::Raster: expected.rasterDirty[b.index] = b.value; break;
            case Byte::Output: expected.outputDirty[b.index] = b.value; break;
            case Byte::Misc: expected.miscDirty = b.value; break;
            case Byte::Aux: expected.auxDirty = b.value; break;
            case Byte::VertexFlags: expected.stageDirty[kHwDirtyVertex].flags = b.value; break;
            }
        }
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(rig.hw.dirty.rasterDirty[i], expected.rasterDirty[i]) << "raster " << i;
        for (uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(rig.hw.dirty.outputDirty[i], expected.outputDirty[i]) << "output " << i;
        EXPECT_EQ(rig.hw.dirty.miscDirty, expected.miscDirty);
        EXPECT_EQ(rig.hw.dirty.auxDirty, expected.auxDirty);
        for (uint32_t s = 0; s < kHwDirtyStageCount; ++s)
            EXPECT_EQ(rig.hw.dirty.stageDirty[s].flags, expected.stageDirty[s].flags) << "stage " << s;
    }
}

// A new primitive or culling asks the draw for a new packet builder in any
// pass, the raster pass or not (rasterizer discard draws run without it);
// other polygon bits do not.
TEST(HwDirtyTranslation, APrimitiveOrCullChangeChoosesTheBuilderAgain) {
    const struct {
        uint32_t groups, primitiveBits, polygonBits;
        uint8_t drawDirty;
    } cases[] = {
        {DIRTY_PRIMITIVE, 0x1, 0, kHwDrawDirtyPrimitive},
        {DIRTY_PRIMITIVE, 0x2, 0, 0},
        {DIRTY_POLYGON, 0, 1u << 1, kHwDrawDirtyCulling},
        {DIRTY_POLYGON, 0, 1u << 2, kHwDrawDirtyCulling},
        {DIRTY_POLYGON, 0, 1u << 3, 0},
    };
    for (const auto& c : cases)
        for (const uint32_t pass : {uint32_t(kHwPassRaster), uint32_t(kHwPassAttributes)}) {
            TranslationRig rig(kApiCore);
            rig.gl->hwDirty.groups = c.groups;
            rig.gl->hwDirty.primitiveBits = uint8_t(c.primitiveBits);
            rig.gl->hwDirty.polygonBits = c.polygonBits;
            hwValidateResourceBindings(rig.gl.get(), pass);
            EXPECT_EQ(rig.hw.drawPath.drawDirty, c.drawDirty) << c.groups << " " << c.polygonBits << " " << pass;
        }
}

TEST(HwDirtyTranslation, DerivedKeysFollowTheGlState) {
    // Polygon modes: front code in bits 2-4, back in bits 5-7.
    const struct {
        uint32_t front, back;
        uint8_t codes;
    } modes[] = {
        {kGlPoint, kGlFill, 1 << 2 | 3 << 5},
        {kGlLine, kGlPoint, 2 << 2 | 1 << 5},
        {kGlFill, kGlFill, 3 << 2 | 3 << 5},
    };
    for (const auto& m : modes) {
        TranslationRig rig(kApiCore);
        rig.gl->hwDirty.groups = DIRTY_POLYGON;
        rig.gl->hwDirty.polygonBits = 1u << 3;
        rig.gl->state.polygon.frontMode = m.front;
        rig.gl->state.polygon.backMode = m.back;
        rig.hw.draw.polygonModeCodes = 0x03;  // bits 0-1 are not the modes'
        hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
        EXPECT_EQ(rig.hw.draw.polygonModeCodes, m.codes | 0x03) << std::hex << m.front << " " << m.back;
    }

    // Cull faces in the Z-cull key: culling off clears both, whatever the
    // mode.
    const struct {
        uint8_t enabled;
        uint32_t mode;
        uint8_t bits;
    } culls[] = {
        {1, kGlFront, kHwZcullFrontCulled},
        {1, kGlBack, kHwZcullBackCulled},
        {1, kGlFrontAndBack, kHwZcullFrontCulled | kHwZcullBackCulled},
        {0, kGlFrontAndBack, 0},
    };
    for (const auto& c : culls) {
        TranslationRig rig(kApiCore);
        rig.gl->hwDirty.groups = DIRTY_POLYGON;
        rig.gl->hwDirty.polygonBits = 1u << 1;
        rig.gl->state.enables.cullFace = c.enabled;
        rig.gl->state.polygon.cullFaceMode = c.mode;
        rig.hw.draw.zcullKey[5] = kHwZcullFrontCulled | kHwZcullBackCulled | 0x01;
        hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
        EXPECT_EQ(rig.hw.draw.zcullKey[5], c.bits | 0x01);
        EXPECT_EQ(rig.hw.draw.stateChangeWord, uint32_t(kHwCullChanged));
    }

    // The chip's primitive codes by GL primitive mode.
    const uint32_t codes[] = {0, 1, 9, 2, 3, 4, 10, 13, 14, 15, 5, 6, 7, 8, 12};
    for (uint32_t mode = 0; mode < 15; ++mode) {
        TranslationRig rig(kApiCore);
        rig.gl->hwDirty.groups = DIRTY_PRIMITIVE;
        rig.gl->hwDirty.primitiveBits = 1;
        rig.gl->draw.primitive = mode;           // the draw's primitive, as the draw path noted it
        rig.hw.draw.primitiveCodeWord = 0x8003;  // bits outside 2-9 stay
        hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
        EXPECT_EQ(rig.hw.draw.primitiveCodeWord, 0x8003 | codes[mode] << 2) << "mode " << mode;
        EXPECT_EQ(rig.hw.draw.stateChangeWord, uint32_t(kHwPrimitiveCodeChanged));
    }
    uint32_t code = 0;
    EXPECT_FALSE(hwPrimitiveCode(15, &code)) << "no chip code past GL_PATCHES";

    // Flat shading: both keys, and the raster group only when a key moves.
    TranslationRig rig(kApiCore);
    rig.gl->hwDirty.groups = DIRTY_LIGHTING;
    rig.gl->hwDirty.lightingBits = 1u << 2;
    rig.gl->state.lighting.shadeModel = kGlFlat;
    hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
    EXPECT_EQ(rig.hw.draw.vertexShaderKey & kHwVertexKeyFlat, kHwVertexKeyFlat);
    EXPECT_EQ(rig.hw.draw.fragmentShaderKey & kHwFragmentKeyFlat, kHwFragmentKeyFlat);
    EXPECT_EQ(rig.hw.draw.shaderKeyChanged, kHwVertexKeyChanged | kHwFragmentKeyChanged);
    rig.hw.dirty = HwDirtyState{};
    hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
    EXPECT_EQ(rig.hw.dirty.rasterDirty[3], 0) << "the keys did not move";
    rig.gl->state.lighting.shadeModel = kGlSmooth;
    hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
    EXPECT_EQ(rig.hw.draw.vertexShaderKey & kHwVertexKeyFlat, 0);
    EXPECT_EQ(rig.hw.dirty.rasterDirty[3], 0x80);
}

TEST(HwDirtyTranslation, CompatibilityStipplesAndCoverage) {
    // Line stipple in effect: the stipple path is asked for and the keys'
    // line-stipple bits are cleared.
    {
        TranslationRig rig(kApiCompat);
        rig.gl->state.enables.lineStippleActive = 1;
        rig.hw.draw.vertexShaderKey = kHwVertexKeyLineStipple;
        rig.hw.draw.fragmentShaderKey = kHwFragmentKeyLineStipple;
        hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
        EXPECT_EQ(rig.hw.dirty.rasterDirty[2], 0x04);
        EXPECT_EQ(rig.hw.draw.vertexShaderKey, 0);
        EXPECT_EQ(rig.hw.draw.fragmentShaderKey, 0);
    }
    // Polygon stipple: active for filled polygons of polygon primitives.
    const struct {
        const char* what;
        uint8_t enabled, off;
        uint32_t front, mode;
        bool active;
    } stipples[] = {
        {"triangles, filled", 1, 0, kGlFill, 4, true},
        {"patches are no polygon primitive", 1, 0, kGlFill, 14, false},
        {"adjacency triangles", 1, 0, kGlFill, 12, true},
        {"lines", 1, 0, kGlFill, 1, false},
        {"outlined polygons", 1, 0, kGlLine, 9, false},
        {"switched off by the context", 1, 1, kGlFill, 4, false},
        {"disabled", 0, 0, kGlFill, 4, false},
    };
    for (const auto& s : stipples) {
        SCOPED_TRACE(s.what);
        TranslationRig rig(kApiCompat);
        rig.gl->hwDirty.groups = DIRTY_PRIMITIVE;
        rig.gl->hwDirty.primitiveBits = 1;
        rig.gl->state.enables.polygonStipple = s.enabled;
        rig.gl->state.polygon.frontMode = s.front;
        rig.gl->state.polygon.backMode = kGlFill;
        rig.gl->draw.primitive = s.mode;
        rig.hw.draw.stippleOff = s.off;
        hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
        EXPECT_EQ(bool(rig.hw.draw.stippleActive), s.active);
        EXPECT_EQ(bool(rig.hw.draw.fragmentShaderKey & kHwFragmentKeyPolygonStipple), s.active);
        EXPECT_EQ(rig.hw.dirty.rasterDirty[3] & 0x08, s.active ? 0x08 : 0);
    }
    // The stipple texture counts the fragment stage as a reader while
    // stippling is on; switched off, the last reader gone leaves this pass's
    // fragment reads as the texture's last read.
    {
        TranslationRig rig(kApiCompat);
        HWM_SYNC_RESOURCE_V7Q sync{};
        RM_RESOURCE_V7Q resource{};
        resource.pSyncInfo = &sync;
        RM_VIEW_V7Q view{};
        view.pResource = &resource;
        HwContextTextures textures{};
        textures.stippleView = &view;
        rig.hw.textures = &textures;
        rig.gl->draw.primitive = 4;
        rig.gl->state.polygon.frontMode = rig.gl->state.polygon.backMode = kGlFill;
        const struct {
            uint8_t enabled;
            uint32_t readers, readerMask;
        } steps[] = {{1, 1, 0}, {0, 0, 0x38}};
        for (const auto& step : steps) {
            rig.gl->hwDirty.groups = DIRTY_POLYGON;
            rig.gl->hwDirty.polygonBits = 1u << 9;  // the stipple enable changed
            rig.gl->state.enables.polygonStipple = step.enabled;
            hwValidateResourceBindings(rig.gl.get(), kHwPassRaster);
            EXPECT_EQ(sync.computeRead, step.readers) << int(step.enabled);
            EXPECT_EQ(sync.readerMask, step.readerMask) << int(step.enabled);
        }
    }
    // Alpha-to-coverage on a multisampled window framebuffer, and a user
    // framebuffer whose first draw buffer holds nothing (colour output 0's
    // alpha still gives the coverage) or an integer target (it does not).
    TranslationRig rig(kApiCore);
    rig.gl->state.enables.sampleAlphaToCoverage = 1;
    EXPECT_TRUE(hwAlphaToCoverageActive(rig.gl.get(), &rig.hw, true));
    EXPECT_FALSE(hwAlphaToCoverageActive(rig.gl.get(), &rig.hw, false));
    HwFramebuffer user{};
    rig.hw.drawFramebuffer = &user;
    EXPECT_TRUE(hwAlphaToCoverageActive(rig.gl.get(), &rig.hw, true));
    user.targets[0] = reinterpret_cast<RM_VIEW_V7Q*>(&user);
    EXPECT_TRUE(hwAlphaToCoverageActive(rig.gl.get(), &rig.hw, true));
    user.integerTargets = 1;
    EXPECT_FALSE(hwAlphaToCoverageActive(rig.gl.get(), &rig.hw, true));
}

TEST(HwDirtyState, TheResetKeepsWhatOutlivesADraw) {
    HwDirtyState d;
    memset(&d, 0xFF, sizeof d);
    hwResetDirtyStateRecord(&d);
    EXPECT_EQ(d.vertexElementsDirty, 0u);
    EXPECT_EQ(d.vertexBuffersDirty | d.vertexBufferWordsADirty | d.vertexBufferWordsBDirty, 0);
    EXPECT_EQ(d.indexBufferDirty | d.vertexCountDirty | d.streamOutDirty, 0);
    for (uint32_t s : {kHwDirtyVertex, kHwDirtyFragment, kHwDirtyGeometry, kHwDirtyTessControl, kHwDirtyTessEval}) {
        EXPECT_EQ(d.stageDirty[s].flags, 0) << s;
        EXPECT_EQ(d.stageDirty[s].constantMask, 0u) << s;
    }
    for (uint8_t b : d.rasterDirty) EXPECT_EQ(b, 0);
    for (uint8_t b : d.outputDirty) EXPECT_EQ(b, 0);
    for (uint64_t m : d.resourceMasks) EXPECT_EQ(m, 0u);
    EXPECT_EQ(d.resourceMaskExtra, 0u);
    // Kept.
    EXPECT_EQ(d.auxDirty, 0xFF);
    EXPECT_EQ(d.miscDirty, 0xFE);
    EXPECT_EQ(d.stageDirty[kHwDirtyCompute].flags, 0xFF);
    EXPECT_EQ(d.stageDirty[kHwDirtyCompute].constantMask, ~0u);
    EXPECT_EQ(d.stageResourceDirty[kHwDirtyVertex].imageMask, ~0u);
    EXPECT_EQ(d.esUnitMask[0] & d.esUnitMask[1], ~uint64_t(0));
}

// A context made current through the loader harness: the draw's words as the
// simulated GPU receives them.
class DrawStateTest : public dritest::HarnessContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        // The first make-current marks every group dirty (nothing of the
        // API state has reached the chip yet) and binding the window's
        // framebuffer record marks its target groups; these tests start
        // from a clean record.
        hw->dirty = HwDirtyState{};
        device = hw->part.device->hw;
        // The first draw drains the pipeline for its configuration; the
        // tests start past it.
        ASSERT_FALSE(draw().empty());
    }
    void TearDown() override { HarnessContext::TearDown(); }

    // The words of one draw's state: emitted, committed, flushed, and read
    // back from the last submission.
    std::vector<uint32_t> draw(SimGpuSubmission* submission = nullptr) {
        __SvcEngineRec& engine = hw->part.service->engine[0];
        // The buffer is open (its header written) before the draw.
        if (!hwCmdGetSpace(hw, 0)) return {};
        hwCmdCommit(hw);
        const uint32_t start = uint32_t(engine.writePos - engine.cmdBuffer);
        lastStart = start;
        if (!hwEmitDrawState(gl, hw)) return {};
        // The state sits in the buffer now; the submit step writes after it.
        const uint32_t split = uint32_t(hw->cmdCur - engine.cmdBuffer);
        hwDrawSubmit(gl);
        const uint32_t end = uint32_t(engine.writePos - engine.cmdBuffer);
        cmFlush(hw->part.service, 0);
        SimGpuSubmission s{};
        if (simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s) != 0) return {};
        if (submission) *submission = s;
        // The submit step closes the draw with its post-draw fences; they
        // are kept apart from the state words.
        const uint32_t cut = split >= start && split <= end ? split : end;
        lastFence.assign(s.words + cut, s.words + end);
        return std::vector<uint32_t>(s.words + start, s.words + cut);
    }

    GLDeviceHw* device = nullptr;
    uint32_t lastStart = 0;           // where the last draw's words began in its buffer
    std::vector<uint32_t> lastFence;  // the last draw's post-draw fences
};

using FirstMakeCurrentTest = dritest::HarnessContext;

// The initialisation stream leaves the chip in a state the emitters' shadows
// do not describe: the first make-current marks every group and forgets
// every last-written marker, so the first draw writes all of its state.
// Later make-currents keep what the emitters know.
TEST_F(FirstMakeCurrentTest, MarksEveryGroupOnceAndLaterOnesKeepTheRecord) {
    const HwDirtyState& d = hw->dirty;
    for (uint8_t b : d.rasterDirty) EXPECT_EQ(b, 0xFF);
    for (uint8_t b : d.outputDirty) EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(d.miscDirty, 0xFF);
    EXPECT_EQ(d.streamOutDirty, 0xFF);
    EXPECT_EQ(d.vertexElementsDirty, 0xFFFFFFFFu);
    EXPECT_EQ(hw->draw.lastDepthFunc, 0xFFFFFFFFu);
    for (uint8_t b : hw->draw.zcullKeyEmitted) EXPECT_EQ(b, 0xFF);

    hw->dirty = HwDirtyState{};
    hw->draw.lastDepthFunc = kGlLess;
    ASSERT_TRUE(driver.core->unbindContext(context));
    ASSERT_TRUE(driver.core->bindContext(context, nullptr, nullptr));
    EXPECT_EQ(d.miscDirty, 0);
    EXPECT_EQ(d.streamOutDirty, 0);
    EXPECT_EQ(d.vertexElementsDirty, 0u);
    EXPECT_EQ(hw->draw.lastDepthFunc, kGlLess) << "a later make-current forgets nothing";
}

// Whether the submission patches the dword at index under the slot.
bool patchedAt(const SimGpuSubmission& s, uint32_t slot, uint32_t index) {
    for (uint32_t i = 0; i < s.patchCount; ++i)
        if (s.patches[i].slot == slot && s.patches[i].location == index * 4) return true;
    return false;
}

// The words every draw writes: the placeholder the prologue may fill, the
// thread limits, the pipeline configuration, the multiview word, the
// geometry stage's switch and the draw-flags bit.
std::vector<uint32_t> fixedWords(uint32_t config, uint32_t multiview, uint32_t drawFlag, bool geometry = false) {
    return {
        0x00000000,              // placeholder
        0x41802401, 0x10201040,  // Reg_Max_Threads_Cfg: vertex 0x40, hull 0x10, domain 0x20, geometry 0x10
        0x41800A02, config,
        0x000001FF,  // Reg_Eu_Fe_Glb bits 0-8
        0x41800E02, multiview,
        0x000007FF,  // Reg_Mv_Cfg bits 0-10
        0x41800A02, geometry ? 0x8u : 0u,
        0x00000008,  // Reg_Eu_Fe_Glb bit 3: a geometry stage runs
        0x4000E602, geometry ? 0x2u : 0u,
        0x00000002,  // Reg_Csp_Misc_Control Gs_On
        0x4000E602, drawFlag,
        0x00000040,  // Reg_Csp_Misc_Control bit 6
    };
}
// Words of fixedWords before the groups that follow the shader stages.
constexpr size_t kStageWordsEnd = 15;

TEST_F(DrawStateTest, NothingDirtyWritesOnlyTheFixedWords) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    EXPECT_EQ(draw(), fixedWords(0x2, 0x2, 0));
    EXPECT_EQ(hw->cmdReservedIndex, 0u);
    hw->draw.drawFlagsByte = 1;
    EXPECT_EQ(draw(), fixedWords(0x2, 0x2, 0x40));
    EXPECT_EQ(hw->part.server.pipelineConfigShadow[0] & 0x1FF, 0x2u);
    EXPECT_EQ(hw->part.server.pipelineConfigShadow[1] & 0x7FF, 0x2u);
}

// The Z-cull key the state translation and the output-merger groups build
// reaches the chip layer with every draw: its current key takes the GL
// side's bytes, and the key counts as handed over.
TEST_F(DrawStateTest, TheZcullKeyReachesTheChipLayer) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    const uint8_t word[4] = {0x41, 0x02, 0x30, 0x04};
    memcpy(hw->draw.zcullKey, word, sizeof word);
    ASSERT_FALSE(draw().empty());
    const STM_ZLX_STATEKEY_V7Q* key = stmGetCurZlxStateKey_v7q(&hw->part.server);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(memcmp(key->w, word, sizeof word), 0);
    EXPECT_EQ(memcmp(hw->draw.zcullKeyEmitted, hw->draw.zcullKey, kHwZcullKeyBytes), 0);
}

// After the packet the submit step fences the units the draw used: the
// closing units always, the draw unit when a stage before the fragment
// stage writes images, and the compute unit when the fragment stage does.
TEST_F(DrawStateTest, PostDrawFencesFollowTheImagesTheStagesWrite) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    const struct {
        const char* what;
        uint32_t stageUavs;
        uint8_t fragmentUav;
        std::vector<uint32_t> fences;  // the fence headers, in order
    } cases[] = {
        {"no images", 0, 0, {0x81000101, 0x82400201}},
        {"a geometry stage writes images", 0x8, 0, {0x83000001, 0x81000101, 0x82400201}},
        {"the fragment stage writes images", 0, 1, {0x84400181, 0x81000101, 0x82400201}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hw->textureUnits.stageUavFlags = c.stageUavs;
        hw->textureUnits.fragmentUav = c.fragmentUav;
        const HWM_FENCE_STATE_V7Q before = hw->part.server.hwmFence;
        ASSERT_FALSE(draw().empty());
        // Each fence is its header and the unit's next counter value; the
        // fragment stage's fence waits for the draw unit first.
        std::vector<uint32_t> headers;
        for (uint32_t word : lastFence)
            if ((word & 0xF0000000u) == 0x80000000u) headers.push_back(word);
        EXPECT_EQ(headers, c.fences);
        EXPECT_EQ(hw->part.server.hwmFence.counter[2], before.counter[2] + 1) << "unit 12's channel";
        EXPECT_EQ(hw->part.server.hwmFence.counter[4], before.counter[4] + 1) << "unit 8's channel";
    }
    hw->textureUnits.stageUavFlags = 0;
    hw->textureUnits.fragmentUav = 0;
}

TEST_F(DrawStateTest, TheUnitSixPairGoesOutOncePerDevice) {
    device->pipeFenceFlags[0] = 0x3;
    device->pipeFenceFlags[1] = 0x1;
    const std::vector<uint32_t> first = draw();
    const std::vector<uint32_t> fixed = fixedWords(0x2, 0x2, 0);
    ASSERT_GT(first.size(), fixed.size());
    EXPECT_EQ(first[0], 0u);
    EXPECT_EQ(std::vector<uint32_t>(first.end() - (fixed.size() - 1), first.end()),
              std::vector<uint32_t>(fixed.begin() + 1, fixed.end()));
    EXPECT_EQ(device->pipeFenceFlags[0] & 3, 3);
    EXPECT_EQ(device->pipeFenceFlags[1] & 3, 3);
    EXPECT_EQ(draw(), fixed);
}

TEST_F(DrawStateTest, StageLayoutsAndMultiviewWords) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    HwShaderDescriptor vsDesc{}, lastDesc{}, fragmentDesc{}, secondDesc{};
    HwShader vs{}, tcs{}, tes{}, gs{};
    vs.desc = &vsDesc;
    tes.desc = gs.desc = &lastDesc;
    HwTransformFeedback feedback{};
    struct Case {
        const char* what;
        bool tcs, tes, gs;
        uint8_t streamOut, viewCount, viewIndex, secondMode, feedbackActive;
        bool fragment;
        uint32_t config, multiview;
    } cases[] = {
        {"vertex only", false, false, false, 0, 0, 0, 0, 0, true, 0x002, 0x002},
        {"tessellation", true, true, false, 0, 0, 0, 0, 0, true, 0x026, 0x002},
        {"control stage alone is no tessellation", true, false, false, 0, 0, 0, 0, 0, true, 0x002, 0x002},
        {"geometry", false, false, true, 0, 0, 0, 0, 0, true, 0x03A, 0x002},
        {"tessellation and geometry", true, true, true, 0, 0, 0, 0, 0, true, 0x03E, 0x002},
        {"evaluation alone is the last stage", false, true, false, 0, 0, 0, 0, 0, true, 0x022, 0x002},
        {"stream output with a fragment shader", false, false, true, 1, 0, 0, 0, 0, true, 0x0BA, 0x002},
        {"stream output without one", false, false, true, 1, 0, 0, 0, 0, false, 0x03A, 0x002},
        {"the second descriptor's mode", false, false, false, 0, 0, 0, 0x8, 0, false, 0x082, 0x002},
        {"transform feedback active", false, false, false, 0, 0, 0, 0, 1, true, 0x102, 0x002},
        {"two views", false, false, false, 0, 2, 5, 0, 0, true, 0x002, 1 | 2 << 1 | 5 << 5},
        {"no views, an index register", false, false, false, 0, 0, 0x45, 0, 0, true, 0x002, 2 | 5 << 5},
    };
    uint32_t lastConfig = 0x2, lastMultiview = 0x2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hw->draw.vertexShader = &vs;
        hw->draw.tessControlShader = c.tcs ? &tcs : nullptr;
        hw->draw.tessEvalShader = c.tes ? &tes : nullptr;
        hw->draw.geometryShader = c.gs ? &gs : nullptr;
        lastDesc.streamOutput = c.streamOut;
        vsDesc.viewCount = c.viewCount;
        vsDesc.viewIndexRegister = c.viewIndex;
        secondDesc.mode = c.secondMode;
        hw->draw.secondDescriptor = c.secondMode ? &secondDesc : nullptr;
        hw->draw.fragmentDescriptor = c.fragment ? &fragmentDesc : nullptr;
        feedback.active = c.feedbackActive;
        hw->draw.boundFeedback = &feedback;
        std::vector<uint32_t> expect = fixedWords(c.config, c.multiview, 0, c.gs);
        // A configuration that moved since the last drain drains again.
        if (c.config != lastConfig || c.multiview != lastMultiview) expect[0] = 0x91801000;
        lastConfig = c.config;
        lastMultiview = c.multiview;
        // The full re-emission the command manager asks for writes each
        // bound stage's descriptor word; no unit has a view to follow it.
        for (bool bound : {true, c.tcs, c.tes, c.gs})
            if (bound) expect.push_back(0x95000000);
        EXPECT_EQ(draw(), expect);
    }
    hw->draw = HwDrawState{};
    std::vector<uint32_t> single = fixedWords(0x2, 0x2, 0);
    single[0] = lastConfig != 0x2 || lastMultiview != 0x2 ? 0x91801000 : 0;
    EXPECT_EQ(draw(), single) << "no vertex shader: one view";
}

TEST_F(DrawStateTest, VertexCountOfADrawFromTransformFeedback) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    // The device's point texture stands in for the counter buffer: a real
    // resource with its own allocation.
    auto* counters = static_cast<RM_RESOURCE_V7Q*>(device->pointTexture);
    ASSERT_NE(counters, nullptr);
    ASSERT_NE(counters->pAllocation, nullptr);
    HwTransformFeedback source{};
    source.words[2] = {0x40, 16};
    source.streamBuffer[1] = 2;
    source.counterBuffer = counters;
    hw->draw.drawSourceFeedback = &source;
    hw->draw.drawSourceStream = 1;

    // A size the driver knows.
    source.knownFilledSize = 96;
    std::vector<uint32_t> expected = fixedWords(0x2, 0x2, 0);
    const std::vector<uint32_t> known = {
        0x4000D001, 0x40,  // Reg_Ia_Vb0_Offset
        0x4000D401, 16,    // Reg_Ia_Vb0_Stride
        0x4000D801, 96,    // Reg_Ia_Bufferfilledsize
    };
    expected.insert(expected.begin() + kStageWordsEnd, known.begin(), known.end());
    EXPECT_EQ(draw(), expected);

    // A size only the chip knows: loaded from the buffer's counter, behind
    // a wait for the writes to it.
    source.knownFilledSize = kHwFeedbackSizeUnknown;
    SimGpuSubmission s{};
    const std::vector<uint32_t> words = draw(&s);
    const uint64_t address = counters->pAllocation->desc.gpuAddress + 2 * 64;
    const std::vector<uint32_t> load = {
        0x4000D902,                                 // Reg_Ia_Bufferfilledsize, loaded from memory
        uint32_t(address) & ~3u,                    // counter of buffer 2
        uint32_t(address >> 32 & 0xFF) | 1u << 19,  // one dword to load
        0x4000E602,
        0,
        0x40,  // Reg_Csp_Misc_Control
    };
    ASSERT_GE(words.size(), load.size());
    EXPECT_EQ(std::vector<uint32_t>(words.end() - load.size(), words.end()), load);
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + kStageWordsEnd, words.begin() + kStageWordsEnd + 4),
              std::vector<uint32_t>(known.begin(), known.begin() + 4));
    // The address word is patched under the counter slot.
    EXPECT_TRUE(patchedAt(s, SlotBase[61], lastStart + uint32_t(words.size() - load.size()) + 1));

    // A size nobody knows (the counter buffer could not be made, which the
    // capture answered with GL_OUT_OF_MEMORY): the draw draws nothing, not
    // the unknown marker's four billion vertices.
    source.counterBuffer = nullptr;
    std::vector<uint32_t> none = known;
    none.back() = 0;
    expected = fixedWords(0x2, 0x2, 0);
    expected.insert(expected.begin() + kStageWordsEnd, none.begin(), none.end());
    EXPECT_EQ(draw(), expected);
}

// Every draw here starts a fresh command buffer, so the full re-emission
// runs: a bound vertex buffer's address goes again to the register the
// vertex-input words write (block 10, 16 + 4b), patched under its slot.
TEST_F(DrawStateTest, TheFullReEmissionWritesTheVertexBufferAddressAgain) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    // The device's point texture stands in for a buffer with its memory.
    auto* memory = static_cast<RM_RESOURCE_V7Q*>(device->pointTexture);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(memory->pAllocation, nullptr);
    HwBuffer buffer{};
    buffer.resource = hwResourceBlockOf(memory);
    ASSERT_NE(buffer.resource, nullptr);
    hw->draw.vertexBufferBindings[2].buffer = &buffer;
    SimGpuSubmission s{};
    const std::vector<uint32_t> words = draw(&s);
    hw->draw.vertexBufferBindings[2] = HwVertexBufferBinding{};
    const auto at = std::find(words.begin(), words.end(), 0x45006001u);  // block 10 register 16 + 4 x 2
    ASSERT_NE(at, words.end());
    ASSERT_NE(at + 1, words.end());
    EXPECT_EQ(at[1], uint32_t(memory->pAllocation->desc.gpuAddress >> 8));
    EXPECT_EQ(std::find(words.begin(), words.end(), 0x45000001u | 40u << 10), words.end())
        << "nothing at register 32 + 4 x 2";
    EXPECT_TRUE(patchedAt(s, SlotBase[3] + 2, lastStart + uint32_t(at - words.begin()) + 1));
}

// The room the prologue asks for behind the state, for the rest of the
// draw: the packet and submit step, 105 with blending in the shader or 42,
// twice the time-stamp allowance (98, with 89 more for the memory dump),
// 3 for the per-draw image dump, 54 for a capturing transform feedback and
// the force kick-off of tile-based rendering.
TEST_F(DrawStateTest, ThePrologueSizesTheRestOfTheDraw) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    CIL2Server_v7q& server = hw->part.server;
    const CIL2_REGOPTIONS_V7Q saved = server.options;
    const auto rest = [&]() -> uint32_t {
        if (!hwCmdGetSpace(hw, 0)) return 0;
        hwCmdCommit(hw);
        if (!hwEmitDrawState(gl, hw)) return 0;
        const uint32_t room = uint32_t(hw->cmdEnd - hw->cmdCur);
        hwDrawSubmit(gl);
        cmFlush(hw->part.service, 0);
        return room;
    };
    const uint32_t base = rest();
    ASSERT_GT(base, 42u);
    const uint32_t kickoff = rmInsertTBRForceKickoffCmd_v7q(&server, nullptr);
    HwTransformFeedback feedback{};
    const struct {
        const char* what;
        std::function<void()> set;
        uint32_t more;
    } rows[] = {
        {"blending in the shader",
         [&] {
             gl->state.enables.blendEnables[0] = 1;
             hw->draw.euBlendMask = 1;
         },
         105 - 42},
        {"bridge time stamps", [&] { server.options.BridgeTimeStamp = 1; }, 2 * 98},
        {"bridge time stamp flag", [&] { server.options.BridgeTimeStampFlag = 1; }, 2 * 98},
        {"time stamps with the memory dump",
         [&] {
             server.options.BridgeTimeStamp = 1;
             server.options.EnableMiuDump = 1;
         },
         2 * (98 + 89)},
        {"the memory dump alone", [&] { server.options.EnableMiuDump = 1; }, 0},
        {"per-draw image dump", [&] { server.options.DumpChipImagePerDraw = 1; }, 3},
        {"capturing transform feedback",
         [&] {
             feedback.active = 1;
             hw->draw.boundFeedback = &feedback;
         },
         54},
        {"tile-based rendering, kept immediate",
         [&] {
             server.options.EnableTBR = server.options.EnableTBRPerDrawMode = 1;
             server.tbrDecision = kHwTbrIneligible;
         },
         kickoff},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.set();
        const uint32_t room = rest();
        server.options = saved;
        server.tbrDecision = 0;
        gl->state.enables.blendEnables[0] = 0;
        hw->draw.euBlendMask = 0;
        hw->draw.boundFeedback = nullptr;
        EXPECT_EQ(room, base + row.more);
    }
}

// Each stage's register words carry its code address: the low word at the
// stage's address word, bits 32-39 in the next word's low byte, patched
// under the stage's code slot kind.
TEST_F(DrawStateTest, EachStagesCodeAddressIsPatchedUnderItsKind) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    // The device's point texture stands in for a code buffer.
    auto* code = static_cast<RM_RESOURCE_V7Q*>(device->pointTexture);
    ASSERT_NE(code, nullptr);
    ASSERT_NE(code->pAllocation, nullptr);
    const uint64_t address = code->pAllocation->desc.gpuAddress;
    HwShaderDescriptor vsDesc{};
    HwShader vs{};
    vs.desc = &vsDesc;
    const struct {
        const char* what;
        HwShader* HwDrawState::*stage;
        HwDirtyStage dirty;
        uint32_t words, kind, addressWord;
    } rows[] = {
        {"vertex", &HwDrawState::vertexShader, kHwDirtyVertex, 11, 7, 1},
        {"tessellation control", &HwDrawState::tessControlShader, kHwDirtyTessControl, 7, 12, 4},
        {"tessellation evaluation", &HwDrawState::tessEvalShader, kHwDirtyTessEval, 7, 17, 4},
        {"geometry", &HwDrawState::geometryShader, kHwDirtyGeometry, 7, 22, 4},
        {"fragment", &HwDrawState::fragmentShader, kHwDirtyFragment, 78, 27, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint32_t> registers(row.words);
        for (uint32_t i = 0; i < row.words; ++i) registers[i] = 0xA5000000u | row.kind << 8 | i;
        HwShaderDescriptor desc{};
        desc.stageRegisters = registers.data();
        desc.stageRegisterCount = row.words;
        desc.codeResource = code;
        HwShader shader{};
        shader.desc = &desc;
        hw->draw.vertexShader = &vs;
        hw->draw.*row.stage = &shader;
        hw->dirty.stageDirty[row.dirty].flags = kHwStageRegisters;
        SimGpuSubmission s{};
        const std::vector<uint32_t> words = draw(&s);
        hw->draw.*row.stage = nullptr;
        hw->draw.vertexShader = nullptr;
        const auto at = std::find(words.begin(), words.end(), registers[0]);
        ASSERT_LE(at + row.words, words.end());
        std::vector<uint32_t> expect = registers;
        expect[row.addressWord] = uint32_t(address);
        expect[row.addressWord + 1] = (expect[row.addressWord + 1] & ~0xFFu) | uint32_t(address >> 32 & 0xFF);
        EXPECT_EQ(std::vector<uint32_t>(at, at + row.words), expect);
        const uint32_t location = 4 * (lastStart + uint32_t(at - words.begin()) + row.addressWord);
        bool patched = false;
        for (uint32_t i = 0; i < s.patchCount; ++i)
            patched |= s.patches[i].location == location && s.patches[i].kind == row.kind &&
                       (s.patches[i].slot & 0xFFFFFF) == SlotBase[row.kind];
        EXPECT_TRUE(patched);
    }
}

// A vertex-buffer slot without a buffer gets a zero address and gives its
// patch slot back (slot kind 3, sub-index 2): a patch entry that names no
// allocation.
TEST_F(DrawStateTest, AnEmptyVertexBufferSlotFreesItsPatchSlot) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    hw->dirty.vertexBuffersDirty = 0x4;
    SimGpuSubmission s{};
    const std::vector<uint32_t> words = draw(&s);
    const auto at = std::find(words.begin(), words.end(), 0x45006001u);
    ASSERT_NE(at, words.end());
    ASSERT_NE(at + 1, words.end());
    EXPECT_EQ(at[1], 0u);
    // The free names the write position after the two words.
    const uint32_t location = 4 * (lastStart + uint32_t(at - words.begin()) + 2);
    bool freed = false;
    for (uint32_t i = 0; i < s.patchCount; ++i)
        freed |= s.patches[i].location == location && s.patches[i].kernelIndex == 0 && s.patches[i].kind == 3 &&
                 (s.patches[i].slot & 0xFFFFFF) == SlotBase[3] + 2;
    EXPECT_TRUE(freed);
}

TEST_F(DrawStateTest, DepthFunctionChangeDrainsTheDepthReaders) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    gl->state.enables.depthTest = 1;
    CIL2Server_v7q* server = &hw->part.server;
    struct Case {
        const char* what;
        uint32_t subKind;
        uint32_t pairs;  // fence and wait pairs besides the cache words
    } cases[] = {
        {"GL", server->subKind, 5},
        {"OpenCL", CIL2_SUBKIND_OPENCL, 2},
    };
    uint32_t func = kGlLess;
    const uint32_t keep = server->subKind;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->subKind = c.subKind;
        gl->state.depth.func = func;
        const std::vector<uint32_t> words = draw();
        EXPECT_EQ(hw->draw.lastDepthFunc, func);
        // The depth cache's flush and invalidate presets, in that order,
        // with one pair after them.
        const std::vector<uint32_t> fixed = fixedWords(0x2, 0x2, 0);
        ASSERT_GT(words.size(), fixed.size() + 2);
        bool found = false;
        for (size_t i = fixed.size(); i + 1 < words.size(); ++i)
            if (words[i] == server->hwCommandHeader[HWM_HDR_F6B] &&
                words[i + 1] == server->hwCommandHeader[HWM_HDR_I6B])
                found = true;
        EXPECT_TRUE(found);
        EXPECT_EQ(server->hwCommandHeader[HWM_HDR_F6B], 0x93004000u);
        EXPECT_EQ(server->hwCommandHeader[HWM_HDR_I6B], 0x93005000u);
        // The same function again writes nothing more.
        EXPECT_EQ(draw(), fixed);
        func = kGlAlways;
    }
    server->subKind = keep;
    // Fewer pairs for OpenCL: its sequence is shorter.
    gl->state.depth.func = kGlLess;
    const size_t glWords = draw().size();
    server->subKind = CIL2_SUBKIND_OPENCL;
    gl->state.depth.func = kGlAlways;
    const size_t clWords = draw().size();
    server->subKind = keep;
    EXPECT_GT(glWords, clWords);
}

TEST_F(DrawStateTest, RoundPointDescriptorsAndTheImmediateForm) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    auto* point = static_cast<RM_RESOURCE_V7Q*>(device->pointTexture);
    ASSERT_NE(point, nullptr);
    for (uint32_t i = 0; i < 4; ++i) device->pointSampler[i] = 0xA0 + i;
    hw->draw.driverTextureFlags = kHwDriverTextureRoundPoint;
    hw->draw.driverTextureSlot = 1;
    hw->draw.driverSamplerSlot = 2;
    hw->dirty.outputDirty[7] = 0x02;
    SimGpuSubmission s{};
    const std::vector<uint32_t> words = draw(&s);
    const uint32_t address = uint32_t(point->pAllocation->desc.gpuAddress >> 8);
    std::vector<uint32_t> expected = fixedWords(0x2, 0x2, 0);
    const std::vector<uint32_t> descriptors = {
        0x95000000,                        // the driver-texture block
        0x45000006 | (6 * 1 + 346) << 10,  // six descriptor words of slot 1
        address,
        0,
        0,
        0,
        0,
        0,                                 // address bits 8-39 first
        0x45000004 | (6 * 2 + 346) << 10,  // four sampler words of slot 2
        0xA0,
        0xA1,
        0xA2,
        0xA3,
    };
    expected.insert(expected.end(), descriptors.begin(), descriptors.end());
    EXPECT_EQ(words, expected);
    // The address word is patched under the driver textures' slot 15.
    EXPECT_TRUE(patchedAt(s, SlotBase[28] + 15, lastStart + uint32_t(fixedWords(0, 0, 0).size()) + 2));
    // The prologue cleared the record.
    EXPECT_EQ(hw->dirty.outputDirty[7], 0);
    EXPECT_EQ(draw(), fixedWords(0x2, 0x2, 0));

    // An immediate-mode batch writes no pipeline words of its own.
    __SvcEngineRec& engine = hw->part.service->engine[0];
    ASSERT_TRUE(hwCmdGetSpace(hw, 0));
    hwCmdCommit(hw);
    const uint32_t* before = engine.writePos;
    ASSERT_TRUE(hwEmitImmediateDrawState(gl, hw));
    hwCmdCommit(hw);
    EXPECT_EQ(engine.writePos, before);
}

// Where `part` starts in `words` at or after `from`; words.size() when it
// is not there.
size_t findWords(const std::vector<uint32_t>& words, const std::vector<uint32_t>& part, size_t from) {
    if (part.empty() || words.size() < part.size()) return words.size();
    for (size_t i = from; i + part.size() <= words.size(); ++i)
        if (std::equal(part.begin(), part.end(), words.begin() + i)) return i;
    return words.size();
}

// A draw into a colour and a depth target of the context's own, with the
// viewport and scissor the GL entries set: the rasteriser and output-merger
// words in the chip's order, accepted by the simulated GPU with the targets'
// address words patched under their slots.
TEST_F(DrawStateTest, RasterAndOutputWordsOfADrawIntoItsTargets) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    HwPart* part = &hw->part;
    auto make = [part](Hw_Surf_Format format, uint64_t usage) -> HwResourceBlock* {
        RMARG_CALC_V7Q calc{0, usage, 0, 1, 1, RESOURCE_DIMENSION_2D, format, 0};
        HwResourceBlock* block = hwAllocResourceBlock(part, &calc);
        if (!block) return nullptr;
        RM_RESOURCE_V7Q* r = block->resource;
        r->Pool = RM_POOL_INTERNAL;
        r->Dimension = RESOURCE_DIMENSION_2D;
        r->Width = 64;
        r->Height = 32;
        r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
        r->Usage = usage;
        r->Format = format;
        return hwCreateBlockResource(part, block) ? block : nullptr;
    };
    HwResourceBlock* colour = make(HSF_R8G8B8A8_UNORM, RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE);
    HwResourceBlock* depth = make(HSF_D24_UNORM, RM_USAGE_DEPTH);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depth, nullptr);
    RM_VIEW_V7Q* rtv = hwCreateRenderTargetView(part, colour, HSF_R8G8B8A8_UNORM, 0, 0, 0, 1);
    RM_VIEW_V7Q* dsv = hwCreateDepthStencilViewDefault(part, depth, HSF_D24_UNORM, 0, 0, 0, 1);
    ASSERT_NE(rtv, nullptr);
    ASSERT_NE(dsv, nullptr);
    HwFramebuffer fb{};
    fb.targets[0] = rtv;
    fb.depthView = dsv;
    fb.width = 64;
    fb.height = 32;
    HwFramebuffer* const window = hw->drawFramebuffer;
    hw->drawFramebuffer = &fb;

    implViewport(gl, 0, 0, 64, 32);
    implScissor(gl, 8, 4, 16, 8);
    gl->state.enables.scissorMask = 1;
    gl->state.enables.cullFace = 1;
    gl->state.enables.blendEnables[0] = 1;
    gl->state.colorBuffer.blendSrcRGB[0] = gl->state.colorBuffer.blendSrcAlpha[0] = 0x0302;  // GL_SRC_ALPHA
    gl->state.colorBuffer.blendDstRGB[0] = gl->state.colorBuffer.blendDstAlpha[0] = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
    gl->state.colorBuffer.blendEquationRGB[0] = gl->state.colorBuffer.blendEquationAlpha[0] = 0x8006;  // GL_FUNC_ADD
    gl->state.enables.depthTest = 1;
    gl->state.depth.func = 0x0201;  // GL_LESS
    hw->draw.lastDepthFunc = 0x0201;
    hw->draw.boundTargets = 1;
    hw->dirty.rasterDirty[0] = 0x84;  // cull enable, scissor
    hw->dirty.outputDirty[0] = 0x01;  // blend factors
    hw->dirty.outputDirty[2] = 0x13;  // write masks, depth function, depth surface
    hw->dirty.outputDirty[8] = 0x01;  // colour slot 0 changed

    SimGpuSubmission s{};
    const std::vector<uint32_t> words = draw(&s);
    const uint32_t* rt = rtv->Descriptor;
    const uint64_t rtAddress = colour->resource->pAllocation->desc.gpuAddress;
    const std::vector<std::vector<uint32_t>> groups = {
        {0x42000202, 0x00000004, 0x00000004},                      // Reg_Tasfe_Ctrl: culling on
        {0x42002C01, 23 << 16 | 8, 0x42006C01, 11 << 16 | 4},      // scissor box 8,4 16x8
        {0x4300CA02, 0x3C, 0x3C},                                  // slot 0 Rt_Write_Mask: RGBA
        {0x4302C202, 4 | 5 << 5 | 4 << 16 | 5 << 21, 0x03FF03FF},  // Reg_Bs_Blend_Ctl: factors
        {0x43012202, 0, 0x200, 0x43800602, 0, 1},                  // no blending in the shader
        {0x43012E02, 1, 7},                                        // Reg_Zs_Ctl: GL_LESS
        {
            0x43006001, uint32_t(rtAddress >> 8),  // Reg_Rt_Addr of slot 0
            0x43006602, rt[4], rt[5],              // Reg_Rt_Depth
            0x43006801, rt[7],                     // register 26
            0x4300C001, rt[9],                     // Reg_Rt_Fmt
            0x4300C401, rt[11],                    // register 49
            0x4300CA02, rt[13], rt[14],            // Reg_Rt_Misc
        },
        std::vector<uint32_t>(dsv->Descriptor + 2, dsv->Descriptor + 2 + dsv->Descriptor[1]),  // the depth view's words
        {0x43800202, 0x200000, 0x200000},                                                      // Reg_Iu_Ctrl bit 21
    };
    const std::vector<uint32_t> fixed = fixedWords(0x2, 0x2, 0);
    ASSERT_GT(words.size(), fixed.size());
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 9),
              std::vector<uint32_t>(fixed.begin(), fixed.begin() + 9));
    size_t at = 9;
    std::vector<size_t> starts;
    for (const auto& g : groups) {
        at = findWords(words, g, at);
        ASSERT_LT(at, words.size()) << "group " << starts.size() << " missing or out of order";
        starts.push_back(at);
        at += g.size();
    }
    // The address words are patched under the colour slot 0 and depth slots.
    EXPECT_TRUE(patchedAt(s, SlotBase[32], lastStart + uint32_t(starts[6]) + 1));
    EXPECT_TRUE(patchedAt(s, SlotBase[33], lastStart + uint32_t(starts[7]) + 12));
    EXPECT_EQ(dsv->Descriptor[2 + 12], uint32_t(depth->resource->pAllocation->desc.gpuAddress >> 8));
    EXPECT_EQ(hw->draw.targetFormats[0], uint32_t(HSF_R8G8B8A8_UNORM));
    EXPECT_EQ(hw->draw.zcullKey[0] & 0x3F, 0x21);  // depth test on, writes

    // Nothing dirty: the next draw writes the fixed words again and, as it
    // opens a fresh buffer, the targets' addresses the chip still holds, so
    // that the buffer lists their allocations.
    std::vector<uint32_t> again = fixed;
    again.insert(again.end(), {0x43002801, 0,    // depth address
                               0x43006001, 0});  // colour target 0 address
    EXPECT_EQ(draw(&s), again);
    EXPECT_TRUE(patchedAt(s, SlotBase[33], lastStart + uint32_t(fixed.size()) + 1));
    EXPECT_TRUE(patchedAt(s, SlotBase[32], lastStart + uint32_t(fixed.size()) + 3));
    hw->drawFramebuffer = window;
    hwFreeView(rtv);
    hwFreeView(dsv);
    hwDestroyResourceBlock(part, colour);
    hwDestroyResourceBlock(part, depth);
}

TEST(HwDrawFences, UsageCodes) {
    using U = HwDrawUse;
    const struct {
        U use;
        bool stageUavs, writes;
        uint32_t code;
    } cases[] = {
        {U::IndexBuffer, false, false, 0},
        {U::IndexBuffer, true, false, 0x40001},
        {U::VertexBuffer, false, false, 0x10000},
        {U::VertexBuffer, true, false, 0x50001},
        {U::GeometryStageUav, true, false, 0x1100002},
        {U::FragmentUav, false, false, 0x1120006},
        {U::FeedbackBuffer, false, false, 0x1110007},
        {U::StageResource, false, false, 0x30000},
        {U::StageResource, true, false, 0x70001},
        {U::FragmentResource, true, false, 0xD0005},
        {U::FragmentResourceFirst, false, false, 0xA0003},
        {U::FragmentResourceSecond, false, false, 0xB0004},
        {U::ColorTarget, false, true, 0x1130008},
        {U::DepthTarget, false, false, 0xE000B},
        {U::DepthTarget, false, true, 0x114000C},
        {U::StencilTarget, false, false, 0xF000B},
        {U::StencilTarget, false, true, 0x115000C},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hwDrawUsageCode(c.use, c.stageUavs, c.writes), c.code)
            << uint32_t(c.use) << " " << c.stageUavs << " " << c.writes;
}

// The prologue begins a tile-based run for a draw the decision restarts,
// or that would continue a run something ended meanwhile; never with one of
// the two settings off or for a draw kept immediate.
TEST_F(DrawStateTest, ThePrologueBeginsATileRun) {
    CIL2Server_v7q& server = hw->part.server;
    const CIL2_REGOPTIONS_V7Q saved = server.options;
    const struct {
        const char* what;
        uint32_t perDrawMode, decision, pathBefore;
        size_t begins;
    } cases[] = {
        {"restart", 1, kHwTbrRestart, RM_RENDER_PATH_DIRECT, 1},
        // The core keeps a run already on the path it chooses (at most its
        // tile mode is written again).
        {"restart of a running run", 1, kHwTbrRestart, RM_RENDER_PATH_TBR_PER_DRAW, 0},
        {"continue while running", 1, kHwTbrContinue, RM_RENDER_PATH_TBR_PER_DRAW, 0},
        {"continue after the run ended", 1, kHwTbrContinue, RM_RENDER_PATH_DIRECT, 1},
        {"kept immediate", 1, kHwTbrIneligible, RM_RENDER_PATH_DIRECT, 0},
        {"per-draw mode off", 0, kHwTbrRestart, RM_RENDER_PATH_DIRECT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.options.EnableTBR = 1;
        server.options.EnableTBRPerDrawMode = c.perDrawMode;
        server.tbrDecision = c.decision;
        server.renderPath = c.pathBefore;
        const std::vector<uint32_t> words = draw();
        ASSERT_FALSE(words.empty());
        size_t begins = 0;
        for (uint32_t w : words) begins += w == RM_TBR_BEGIN_WORD;
        EXPECT_EQ(begins, c.begins);
        // The buffer's close ended whatever run the draw left open.
        server.renderPath = RM_RENDER_PATH_DIRECT;
        server.tbrBufferState = 0;
    }
    server.tbrDecision = 0;
    server.options = saved;
}

TEST_F(DrawStateTest, ThePrologueDrainsAMovedConfiguration) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    std::vector<uint32_t> drained = fixedWords(0x2, 0x2, 0);
    drained[0] = 0x91801000;  // the placeholder becomes a drain of the pixel stage
    // A shadow word that moved since the last drain (the provoking vertex's
    // Ogl_En) drains once.
    hw->part.server.pipelineConfigShadow[0] |= 0x800;
    EXPECT_EQ(draw(), drained);
    EXPECT_EQ(draw(), fixedWords(0x2, 0x2, 0));
    // The per-draw drain setting drains every draw.
    hw->part.server.options.PerDrawFSdrain = 1;
    EXPECT_EQ(draw(), drained);
    EXPECT_EQ(draw(), drained);
    hw->part.server.options.PerDrawFSdrain = 0;
    // An immediate batch writes no placeholder, so nothing of it is turned
    // into a drain.
    hw->part.server.pipelineConfigShadow[1] ^= 0x1;
    __SvcEngineRec& engine = hw->part.service->engine[0];
    ASSERT_TRUE(hwCmdGetSpace(hw, 0));
    hwCmdCommit(hw);
    const uint32_t* before = engine.writePos;
    ASSERT_TRUE(hwEmitImmediateDrawState(gl, hw));
    hwCmdCommit(hw);
    EXPECT_EQ(engine.writePos, before);
}

// On a chip with more than one GPC the first draw after a copy or a blit
// synchronises them; the output cache's UAV enable is taken by every draw.
TEST_F(DrawStateTest, TheFirstDrawAfterACopySynchronisesTheGpcs) {
    device->pipeFenceFlags[0] = device->pipeFenceFlags[1] = 0x3;
    CIL2Server_v7q& server = hw->part.server;
    server.sliceMask = 0x11;  // GPCs 0 and 1
    server.gpcDrawSynced = 0;
    server.stmDirty.stateDirty = 0x4;
    server.stmDirty.secondDirty = 0x8;
    const std::vector<uint32_t> fixed = fixedWords(0x2, 0x2, 0);
    const std::vector<uint32_t> synced = draw();
    ASSERT_GT(synced.size(), fixed.size());
    EXPECT_EQ(std::vector<uint32_t>(synced.begin(), synced.begin() + fixed.size()), fixed);
    EXPECT_EQ(server.stmDirty.stateDirty, 0u);
    EXPECT_EQ(server.stmDirty.secondDirty, 0u);
    EXPECT_EQ(draw(), fixed);
    // A buffer copy leaves the GPCs out of step again.
    RMARG_BUFFERBLT_V7Q copy{};
    RM_RESOURCE_V7Q a{}, b{};
    copy.pSrc = &a;
    copy.pDst = &b;
    server.gpcDrawSynced = 1;
    rmBufferBlt_v7q(&server, &copy, nullptr);
    EXPECT_EQ(server.gpcDrawSynced, 0u);
    // The same words again (with later fence values).
    EXPECT_EQ(draw().size(), synced.size());
    // One GPC never synchronises.
    server.sliceMask = 0x1;
    server.gpcDrawSynced = 0;
    EXPECT_EQ(draw(), fixed);
}

}  // namespace
