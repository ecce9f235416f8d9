// What the capability enables store, mark and tell, on a live compatibility
// context with recording hooks: marks per capability, the no-change test,
// the lazy draw re-selection, hooks of the imaging capabilities and colour
// material, texture-unit targets, logic ops and the pending depth test.
#include "gl/dispatch/gl_types.h"

#include <GL/glext.h>

#include <algorithm>
#include <vector>

#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif

#include "gl/context/gl_context.h"
#include "gl/state/enables.h"
#include "gl/context/state_dirty.h"
#include "tests/gl/dri/bound_window_fixture.h"
#include "tests/gl/dri/dirty_marks.h"

namespace {

std::vector<const char*> g_hooks;

class CapabilityTest : public dritest::BoundWindow {
protected:
    GLContext* make(int api = __DRI_API_OPENGL, unsigned major = 3, unsigned minor = 0) {
        gl_ = bind(api, major, minor);
        if (!gl_) return nullptr;
        g_hooks.clear();
        gl_->hooks.MinmaxEnableChanged = [](GLContext*) -> intptr_t { return g_hooks.push_back("minmax"), 0; };
        gl_->hooks.HistogramEnableChanged = [](GLContext*) -> intptr_t { return g_hooks.push_back("histogram"), 0; };
        gl_->hooks.ColorMaterialChanged = [](GLContext*) -> intptr_t { return g_hooks.push_back("color material"), 0; };
        clearMarks();
        return gl_;
    }
    // Every mark of both sets cleared, the per-element arrays included.
    void clearMarks() { dritest::clearDirtyMarks(gl_); }
    GLContext* gl_ = nullptr;
};

// One row per kind of mark: the capability set to 1 marks exactly its bit and
// group, in both sets of a compatibility context.
TEST_F(CapabilityTest, EachCapabilityMarksItsBits) {
    ASSERT_NE(make(), nullptr);
    struct Row {
        GLenum cap;
        uint32_t group;
        uint32_t StateDirtySet::*member32;
        uint16_t StateDirtySet::*member16;
        uint8_t StateDirtySet::*member8;
        uint32_t bits;
    } rows[] = {
        {GL_LIGHTING, DIRTY_LIGHTING, &StateDirtySet::lightingBits, nullptr, nullptr, LIGHTING_ENABLE},
        {GL_FOG, DIRTY_FOG, nullptr, nullptr, &StateDirtySet::fogBits, FOG_ENABLE},
        {GL_MAP2_VERTEX_4, DIRTY_EVALUATORS, &StateDirtySet::evaluatorBits, nullptr, nullptr, 1u << 17},
        {GL_STENCIL_TEST, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, nullptr, nullptr, 0xFE00},
        {GL_CULL_FACE, DIRTY_POLYGON, nullptr, &StateDirtySet::polygonBits, nullptr, POLYGON_CULL_FACE},
        {GL_POINT_SPRITE, DIRTY_POINT, nullptr, &StateDirtySet::pointBits, nullptr, POINT_SPRITE},
        {GL_MULTISAMPLE, DIRTY_MULTISAMPLE, nullptr, &StateDirtySet::multisampleBits, nullptr, 0x1E},
        {GL_DEPTH_CLAMP, DIRTY_RASTER_MISC, nullptr, nullptr, &StateDirtySet::rasterMiscBits, RASTER_DEPTH_CLAMP},
        {GL_VERTEX_PROGRAM_TWO_SIDE, DIRTY_PROGRAM_PARAMS, nullptr, &StateDirtySet::programParamBits, nullptr,
         PROGRAM_PARAM_VERTEX_TWO_SIDE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cap);
        implDisable(gl_, r.cap);
        clearMarks();
        implEnable(gl_, r.cap);
        for (StateDirtySet* set : {&gl_->hwDirty, &gl_->swDirty}) {
            EXPECT_EQ(set->groups, r.group);
            const uint32_t got = r.member32 ? set->*r.member32 : r.member16 ? set->*r.member16 : set->*r.member8;
            EXPECT_EQ(got, r.bits);
        }
        // The same value again: no mark.
        clearMarks();
        implEnable(gl_, r.cap);
        EXPECT_EQ(gl_->hwDirty.groups, 0u);
    }
}

// Capabilities that change the fixed-function vertex inputs mark the draw
// paths stale once; the rest leave them.
TEST_F(CapabilityTest, VertexInputCapabilitiesArmTheDrawPaths) {
    ASSERT_NE(make(), nullptr);
    struct Row {
        GLenum cap;
        bool arms;
    } rows[] = {{GL_LIGHTING, true},       {GL_FOG, true},        {GL_COLOR_SUM, true},  {GL_TEXTURE_GEN_S, true},
                {GL_TEXTURE_GEN_Q, false}, {GL_TEXTURE_2D, true}, {GL_CULL_FACE, false}, {GL_NORMALIZE, false},
                {GL_COLOR_MATERIAL, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cap);
        gl_->drawPathsStale = 0;
        implEnable(gl_, r.cap);
        EXPECT_EQ(gl_->drawPathsStale, r.arms ? 1 : 0);
    }
}

// The imaging capabilities tell their hook in every API and mark only the
// software set's pixel bits of a compatibility context.
TEST_F(CapabilityTest, ImagingCapabilitiesTellTheirHooks) {
    ASSERT_NE(make(), nullptr);
    implEnable(gl_, GL_HISTOGRAM);
    implEnable(gl_, GL_MINMAX);  // while the histogram is on
    EXPECT_EQ(g_hooks, (std::vector<const char*>{"histogram", "minmax"}));
    EXPECT_EQ(gl_->swDirty.pixelBits, PIXEL_HISTOGRAM | PIXEL_MINMAX);
    EXPECT_EQ(gl_->hwDirty.groups & DIRTY_PIXEL_TRANSFER, DIRTY_PIXEL_TRANSFER);
    EXPECT_EQ(implIsEnabled(gl_, GL_MINMAX), GL_TRUE);
    ASSERT_NE(make(__DRI_API_OPENGL_CORE, 4, 5), nullptr);
    implEnable(gl_, GL_MINMAX);
    EXPECT_EQ(g_hooks, std::vector<const char*>{"minmax"});
    EXPECT_EQ(gl_->hwDirty.groups, 0u);
}

// Enabling colour material applies the current colour to the tracked
// material at once and tells the hook; disabling applies nothing.
TEST_F(CapabilityTest, ColorMaterialTakesTheCurrentColour) {
    ASSERT_NE(make(), nullptr);
    gl_->state.current.attribs[3] = {0.25f, 0.5f, 0.75f, 1.0f};
    gl_->state.lighting.colorMaterialFace = GL_FRONT;
    gl_->state.lighting.colorMaterialMode = GL_DIFFUSE;
    implEnable(gl_, GL_COLOR_MATERIAL);
    EXPECT_EQ(gl_->state.lighting.front.diffuse[2], 0.75f);
    EXPECT_EQ(gl_->hwDirty.lightingBits, LIGHTING_COLOR_MATERIAL_ENABLE | LIGHTING_FRONT_DIFFUSE);
    EXPECT_EQ(g_hooks, std::vector<const char*>{"color material"});
    gl_->state.current.attribs[3] = {1, 1, 1, 1};
    implDisable(gl_, GL_COLOR_MATERIAL);
    EXPECT_EQ(gl_->state.lighting.front.diffuse[2], 0.75f);
}

// Texture targets of the active unit: the sampled target by priority, the
// external target through the rectangle one, the unit above 7 refusing
// texture generation, nothing at all in a colour-index visual.
TEST_F(CapabilityTest, TextureUnitTargets) {
    ASSERT_NE(make(), nullptr);
    TextureUnitEnables& unit0 = gl_->state.enables.unitEnables[0];
    implEnable(gl_, GL_TEXTURE_2D);
    implEnable(gl_, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(unit0.enabledTarget, 4u);
    clearMarks();
    implDisable(gl_, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(unit0.enabledTarget, 2u);
    EXPECT_EQ(gl_->hwDirty.textureUnitBits[0], TEXTURE_UNIT_BINDING);
    EXPECT_EQ(gl_->hwDirty.textureUnitMask[0], 1u);
    implDisable(gl_, GL_TEXTURE_2D);
    EXPECT_EQ(gl_->state.texture.enabledTextureUnitMask, 0u);
    implEnable(gl_, GL_TEXTURE_EXTERNAL_OES);
    EXPECT_EQ(unit0.enabledTarget, 5u);
    EXPECT_EQ(implIsEnabled(gl_, GL_TEXTURE_RECTANGLE), GL_TRUE);
    EXPECT_EQ(gl_->state.texture.enabledTextureUnitMask, 1u);

    gl_->state.texture.activeUnit = 8;
    clearMarks();
    implEnable(gl_, GL_TEXTURE_GEN_S);
    EXPECT_EQ(gl_->pendingError, GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl_->hwDirty.groups, 0u);
    gl_->pendingError = 0;
    gl_->state.texture.activeUnit = 0;

    gl_->visual.rgbaMode = 0;
    implEnable(gl_, GL_TEXTURE_2D);
    EXPECT_EQ(unit0.target2D, 0);
    EXPECT_EQ(gl_->pendingError, 0u);
    gl_->visual.rgbaMode = 1;
}

// The logic-op capabilities compare with the effective logic op, which only
// the one matching the visual sets.
TEST_F(CapabilityTest, LogicOpsFollowTheVisual) {
    ASSERT_NE(make(), nullptr);
    EnableState& e = gl_->state.enables;
    implEnable(gl_, GL_COLOR_LOGIC_OP);
    EXPECT_EQ(e.logicOp, 1);
    implEnable(gl_, GL_INDEX_LOGIC_OP);  // the effective op is already on
    EXPECT_EQ(e.indexLogicOp, 0);
    implDisable(gl_, GL_COLOR_LOGIC_OP);
    clearMarks();
    implEnable(gl_, GL_INDEX_LOGIC_OP);  // not the visual's: no effective change
    EXPECT_EQ(e.indexLogicOp, 1);
    EXPECT_EQ(e.logicOp, 0);
    EXPECT_EQ(gl_->hwDirty.groups, 0u);
}

// The depth test goes through the pending mask word: glIsEnabled commits it
// first, marking the fragment tests once.
TEST_F(CapabilityTest, TheDepthTestIsCommittedByTheQuery) {
    ASSERT_NE(make(), nullptr);
    implEnable(gl_, GL_DEPTH_TEST);
    EXPECT_EQ(gl_->state.enables.depthTest, 0);
    EXPECT_EQ(gl_->hwDirty.groups, 0u);
    EXPECT_EQ(implIsEnabled(gl_, GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(gl_->hwDirty.fragmentTestBits, FRAGMENT_DEPTH_TEST);
    EXPECT_EQ(gl_->pendingStateFlags, 0);
    // Enabled and disabled again before a commit: nothing pending.
    implEnable(gl_, GL_POLYGON_OFFSET_FILL);
    implDisable(gl_, GL_POLYGON_OFFSET_FILL);
    EXPECT_EQ(gl_->pendingStateFlags, 0);
}

// Evaluator marks accumulate; the seamless cube-map switch marks every unit;
// an assembly-program switch marks the program and the first eight units
// and has the vertex inputs worked out again (behind the fixed-function
// vertex stage a fragment program decides which attributes pass through).
TEST_F(CapabilityTest, MarksThatSpanSeveralItems) {
    ASSERT_NE(make(), nullptr);
    implEnable(gl_, GL_MAP1_VERTEX_3);
    implEnable(gl_, GL_MAP1_NORMAL);
    EXPECT_EQ(gl_->hwDirty.evaluatorBits, (1u << 7) | (1u << 2));
    implEnable(gl_, GL_TEXTURE_CUBE_MAP_SEAMLESS);
    const uint32_t units = gl_->limits.maxCombinedTextureImageUnits;
    EXPECT_EQ(gl_->hwDirty.textureUnitBits[units - 1], TEXTURE_UNIT_CUBE_MAP_SEAMLESS);
    EXPECT_EQ(gl_->hwDirty.textureUnitMask[1], 0xFFFFu);
    clearMarks();
    implEnable(gl_, GL_FRAGMENT_PROGRAM_ARB);
    EXPECT_EQ(gl_->hwDirty.programBits, PROGRAM_DRAW | PROGRAM_FRAGMENT);
    EXPECT_EQ(gl_->hwDirty.programParamBits, PROGRAM_PARAM_FRAGMENT_PROGRAM);
    EXPECT_EQ(gl_->hwDirty.textureUnitMask[0], 0xFFu);
    EXPECT_EQ(gl_->drawPathsStale, 1);
    implDisable(gl_, GL_FRAGMENT_PROGRAM_ARB);
    EXPECT_EQ(gl_->hwDirty.programParamBits, PROGRAM_PARAM_FRAGMENT_PROGRAM | PROGRAM_PARAM_FRAGMENT_PROGRAM_OFF);
}

// GL_BLEND sets the enable of every draw buffer, in whole words and in the
// bytes after the last whole word alike: it marks when any one changed,
// nothing when none did, and writes nothing past the last buffer.
TEST_F(CapabilityTest, BlendCoversEveryDrawBuffer) {
    ASSERT_NE(make(), nullptr);
    uint8_t* const ownEnables = gl_->state.enables.blendEnables;
    const uint32_t ownCount = gl_->limits.maxDrawBuffers;
    for (uint32_t n : {1u, 7u, 8u, 9u, 17u}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> bytes(n + 1, 0);
        bytes[n] = 0xA5;  // the byte after the last buffer
        gl_->state.enables.blendEnables = bytes.data();
        gl_->limits.maxDrawBuffers = n;
        auto allAre = [&](uint8_t v) { return uint32_t(std::count(bytes.begin(), bytes.begin() + n, v)) == n; };
        for (uint32_t off : {0u, n - 1}) {  // all off, then only the last buffer off
            std::fill(bytes.begin(), bytes.begin() + n, off == 0 ? 0 : 1);
            bytes[off] = 0;
            clearMarks();
            implEnable(gl_, GL_BLEND);
            EXPECT_TRUE(allAre(1));
            EXPECT_EQ(gl_->hwDirty.groups, DIRTY_BLEND);
            EXPECT_EQ(gl_->hwDirty.blendBits, BLEND_ENABLES);
        }
        clearMarks();
        implEnable(gl_, GL_BLEND);
        EXPECT_EQ(gl_->hwDirty.groups, 0u);
        implDisable(gl_, GL_BLEND);
        EXPECT_TRUE(allAre(0));
        EXPECT_EQ(gl_->hwDirty.groups, DIRTY_BLEND);
        EXPECT_EQ(bytes[n], 0xA5);
    }
    gl_->state.enables.blendEnables = ownEnables;
    gl_->limits.maxDrawBuffers = ownCount;
}

}  // namespace
