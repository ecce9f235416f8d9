// Dirty tracking: what marking everything sets per API, the marking helper's
// mirroring into the software set, the three compare-and-copy routines on
// hand-set state, and component sizes of the GL types.
#include <gtest/gtest.h>

#include "gl/dispatch/gl_types.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "gl/context/gl_context.h"
#include "gl/context/state_dirty.h"
#include "gl/dri/gl_limits.h"

namespace {

// A context record with its limits and the dirty sets' arrays, as creation
// leaves them before the state initialisers run.
class DirtyTest : public ::testing::Test {
protected:
    GLContext* make(int32_t api) {
        auto* c = static_cast<GLContext*>(calloc(1, sizeof(GLContext)));
        c->api = api;
        limitsFillDefaults(&c->limits, api);
        EXPECT_TRUE(stateDirtyAllocArrays(c));
        contexts_.push_back(c);
        return c;
    }
    void TearDown() override {
        for (GLContext* c : contexts_) {
            stateDirtyFreeArrays(c);
            EXPECT_EQ(c->hwDirty.textureUnitBits, nullptr);
            EXPECT_EQ(c->swDirty.lightBits, nullptr);
            free(c);
        }
    }
    std::vector<GLContext*> contexts_;
};

// One row per API: what stateMarkAllDirty leaves in both sets.
struct MarkAllRow {
    const char* what;
    int32_t api;
    bool software;       // swDirty marked like hwDirty
    bool fixedFunction;  // lighting, lights, evaluators, matrices, normalize, colour sum, fog
};

TEST_F(DirtyTest, MarkAllDirtyPerApi) {
    const MarkAllRow rows[] = {
        {"core", kApiCore, false, false},
        {"compatibility", kApiCompat, true, true},
        {"GL ES 1.x", kApiGles1, false, true},
        {"GL ES 2.0-3.2", kApiGles2, false, false},
    };
    for (const MarkAllRow& r : rows) {
        SCOPED_TRACE(r.what);
        GLContext* c = make(r.api);
        // Pending point events stay; marking everything adds none.
        c->hwDirty.pointBits = POINT_SPRITE_ORIGIN;
        stateMarkAllDirty(c);
        const StateDirtySet& hw = c->hwDirty;
        const StateDirtySet& sw = c->swDirty;
        // Every group but the pixel-transfer one and the marker bit.
        EXPECT_EQ(hw.groups, 0x3FFFFFFFu);
        EXPECT_EQ(sw.groups, r.software ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(hw.framebufferBits, 0xFF);
        // Both masks in both sets whatever the API; 80 units marked.
        for (const StateDirtySet* set : {&hw, &sw}) {
            EXPECT_EQ(set->textureUnitMask[0], ~0ull);
            EXPECT_EQ(set->textureUnitMask[1], 0xFFFFull);
        }
        const uint32_t units = c->limits.maxCombinedTextureImageUnits;
        EXPECT_EQ(hw.textureUnitBits[0], ~0ull);
        EXPECT_EQ(hw.textureUnitBits[units - 1], ~0ull);
        EXPECT_EQ(sw.textureUnitBits[units - 1], r.software ? ~0ull : 0u);
        EXPECT_EQ(hw.imageUnitMask, 0xFFFFull);
        EXPECT_EQ(hw.imageUnitBits[15], 0xFF);
        EXPECT_EQ(hw.blendBits, 0xFF);
        EXPECT_EQ(hw.viewportBits[c->limits.maxViewports - 1], 0xFF);
        EXPECT_EQ(hw.currentBits, 0xFFFF);
        EXPECT_EQ(hw.programParamBits, 0xFFFF);
        EXPECT_EQ(hw.resourceBits, 0xFFFF);
        EXPECT_EQ(hw.programBits, 0xFF);
        EXPECT_EQ(hw.clipPlaneBits[kDirtyClipPlanes - 1], 0xFF);
        EXPECT_EQ(hw.multisampleBits, 0xFFFF);
        EXPECT_EQ(hw.clearBits, 0xFF);
        EXPECT_EQ(hw.patchBits, 0xFF);
        EXPECT_EQ(hw.hintBits, 0xFF);
        EXPECT_EQ(hw.fragmentTestBits, 0xFFFFFFFFu);
        EXPECT_EQ(hw.lightingBits, r.fixedFunction ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(hw.lightBits[7], r.fixedFunction ? 0xFFFF : 0);
        EXPECT_EQ(hw.lightBits[8], 0) << "only the lights the implementation has";
        EXPECT_EQ(hw.evaluatorBits, r.fixedFunction ? 0x3FFFFu : 0u);
        EXPECT_EQ(hw.matrixBits, r.fixedFunction ? 0xFF : 0);
        EXPECT_EQ(hw.fogBits, r.fixedFunction ? 0xFF : 0);
        EXPECT_EQ(hw.rasterMiscBits, 0xFF);
        EXPECT_EQ(hw.primitiveBits, 0xFF);
        EXPECT_EQ(hw.polygonBits, 0xFFFF);
        EXPECT_EQ(hw.lineBits, 0xFF);
        EXPECT_EQ(hw.pointBits, 0xFF | POINT_SPRITE_ORIGIN) << "bits 8-15 are kept, none added";
        EXPECT_EQ(hw.uniformBlockBits[c->limits.maxUniformBufferBindings - 1], 0xFF);
        EXPECT_EQ(hw.storageBlockBits[c->limits.maxShaderStorageBufferBindings - 1], 0xFF);
        EXPECT_EQ(hw.pixelBits, 0);
        EXPECT_EQ(sw.pixelBits, r.software ? 0xFFFF : 0);
        // The software set mirrors the hardware set in a compatibility context
        // only; the hardware-only members stay empty there.
        EXPECT_EQ(sw.fragmentTestBits, r.software ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(sw.lightingBits, r.software ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(sw.imageUnitMask, 0u);
    }
}

TEST_F(DirtyTest, MarkingMirrorsOnlyInCompatibilityContexts) {
    for (int32_t api : {kApiCore, kApiCompat, kApiGles1, kApiGles2}) {
        SCOPED_TRACE(api);
        GLContext* c = make(api);
        const bool mirror = api == kApiCompat;
        stateMark(c, DIRTY_FOG, &StateDirtySet::fogBits, uint8_t(FOG_DENSITY));
        stateMarkTextureUnit(c, 70, TEXTURE_UNIT_MATRIX);
        stateMarkLight(c, 3, LIGHT_POSITION);
        stateMarkViewport(c, 2, VIEWPORT_DEPTH_RANGE);
        stateMarkClipPlane(c, 5, CLIP_PLANE_ENABLE);
        stateMarkGroup(c, DIRTY_SCISSORS);
        const uint32_t groups =
            DIRTY_FOG | DIRTY_TEXTURE_UNITS | DIRTY_LIGHTS | DIRTY_VIEWPORTS | DIRTY_CLIP_PLANES | DIRTY_SCISSORS;
        EXPECT_EQ(c->hwDirty.groups, groups);
        EXPECT_EQ(c->hwDirty.fogBits, FOG_DENSITY);
        EXPECT_EQ(c->hwDirty.textureUnitMask[1], 1ull << 6);
        EXPECT_EQ(c->hwDirty.textureUnitBits[70], TEXTURE_UNIT_MATRIX);
        EXPECT_EQ(c->hwDirty.lightBits[3], LIGHT_POSITION);
        EXPECT_EQ(c->hwDirty.viewportBits[2], VIEWPORT_DEPTH_RANGE);
        EXPECT_EQ(c->hwDirty.clipPlaneBits[5], CLIP_PLANE_ENABLE);
        EXPECT_EQ(c->swDirty.groups, mirror ? groups : 0u);
        EXPECT_EQ(c->swDirty.fogBits, mirror ? FOG_DENSITY : 0);
        EXPECT_EQ(c->swDirty.textureUnitBits[70], mirror ? TEXTURE_UNIT_MATRIX : 0u);
        EXPECT_EQ(c->swDirty.lightBits[3], mirror ? LIGHT_POSITION : 0);

        // Hardware-only groups never reach the software set.
        stateMarkImageUnit(c, 9);
        stateMarkUniformBlock(c, 4);
        stateMarkStorageBlock(c, 1);
        EXPECT_EQ(c->hwDirty.imageUnitMask, 1ull << 9);
        EXPECT_EQ(c->hwDirty.imageUnitBits[9], 0xFF);
        EXPECT_EQ(c->hwDirty.uniformBlockBits[4], BLOCK_BINDING_ASSIGNED);
        EXPECT_EQ(c->hwDirty.storageBlockBits[1], BLOCK_BINDING_ASSIGNED);
        EXPECT_EQ(c->hwDirty.groups & (DIRTY_IMAGE_UNITS | DIRTY_UNIFORM_BLOCKS | DIRTY_STORAGE_BLOCKS),
                  DIRTY_IMAGE_UNITS | DIRTY_UNIFORM_BLOCKS | DIRTY_STORAGE_BLOCKS);
        EXPECT_EQ(c->swDirty.groups & (DIRTY_IMAGE_UNITS | DIRTY_UNIFORM_BLOCKS | DIRTY_STORAGE_BLOCKS), 0u);

        // Pixel state: detail in the software set, group in the hardware set,
        // and only in a compatibility context.
        stateMarkPixel(c, PIXEL_STORE);
        EXPECT_EQ(c->swDirty.pixelBits, mirror ? PIXEL_STORE : 0);
        EXPECT_EQ((c->hwDirty.groups & DIRTY_PIXEL_TRANSFER) != 0, mirror);
        EXPECT_EQ(c->swDirty.groups & DIRTY_PIXEL_TRANSFER, 0u);
        EXPECT_EQ(c->hwDirty.pixelBits, 0);
        // Marking everything clears it in the hardware set again.
        stateMarkAllDirty(c);
        EXPECT_EQ(c->hwDirty.groups & DIRTY_PIXEL_TRANSFER, 0u);

        // Elements past the arrays are not marked.
        stateMarkTextureUnit(c, c->limits.maxCombinedTextureImageUnits, 1);
        stateMarkLight(c, kDirtyLightSlots, 1);
        stateMarkImageUnit(c, kDirtyImageUnits);
    }
}

// Routine A on the lighting group, per API: equal values clear their bits,
// +0 equals -0, a NaN never compares equal.
TEST_F(DirtyTest, SyncLightingComparesAsFloats) {
    for (int32_t api : {kApiCore, kApiCompat, kApiGles1, kApiGles2}) {
        SCOPED_TRACE(api);
        GLContext* c = make(api);
        GLStateBlock& s = c->state;
        GLStateBlock& copy = c->hwStateCopy;
        s.lighting.lightModelAmbient[0] = 0.0f;
        copy.lighting.lightModelAmbient[0] = -0.0f;  // equal
        s.lighting.front.emission[1] = std::numeric_limits<float>::quiet_NaN();
        copy.lighting.front.emission[1] = std::numeric_limits<float>::quiet_NaN();  // never equal
        s.lighting.shadeModel = GL_FLAT;
        copy.lighting.shadeModel = GL_SMOOTH;
        s.lighting.provokingVertex = copy.lighting.provokingVertex = GL_LAST_VERTEX_CONVENTION;
        s.lighting.colorMaterialFace = GL_FRONT;
        copy.lighting.colorMaterialFace = GL_FRONT;
        s.lighting.colorMaterialMode = GL_AMBIENT;
        copy.lighting.colorMaterialMode = GL_DIFFUSE;
        c->hwDirty.lightingBits = LIGHTING_MODEL_AMBIENT | LIGHTING_FRONT_EMISSION | LIGHTING_SHADE_MODEL |
                                  LIGHTING_PROVOKING_VERTEX | LIGHTING_COLOR_MATERIAL | LIGHTING_BACK_DIFFUSE;
        c->hwDirty.groups = DIRTY_LIGHTING;
        syncHwStateCopyA(c, &s, &copy, api);
        const bool fixedFunction = api == kApiCompat || api == kApiGles1;
        const bool provoking = api == kApiCore || api == kApiCompat;
        uint32_t left = LIGHTING_MODEL_AMBIENT | LIGHTING_FRONT_EMISSION | LIGHTING_SHADE_MODEL |
                        LIGHTING_COLOR_MATERIAL | LIGHTING_BACK_DIFFUSE;
        if (fixedFunction) {
            // Ambient equal (+0/-0), back diffuse equal (both zero): cleared.
            left = LIGHTING_FRONT_EMISSION | LIGHTING_SHADE_MODEL | LIGHTING_COLOR_MATERIAL;
            EXPECT_EQ(copy.lighting.shadeModel, uint32_t(GL_FLAT));
            EXPECT_EQ(copy.lighting.colorMaterialMode, uint32_t(GL_AMBIENT));
        } else {
            EXPECT_EQ(copy.lighting.shadeModel, uint32_t(GL_SMOOTH)) << "not compared";
        }
        if (!provoking) left |= LIGHTING_PROVOKING_VERTEX;
        EXPECT_EQ(c->hwDirty.lightingBits, left);
        EXPECT_EQ(c->hwDirty.groups, DIRTY_LIGHTING);
        EXPECT_EQ(c->swDirty.lightingBits, api == kApiCompat ? left : 0u);

        // Everything equal: the bits and the group go.
        if (fixedFunction) {
            s.lighting.front.emission[1] = copy.lighting.front.emission[1] = 1.0f;
            syncHwStateCopyA(c, &s, &copy, api);
            EXPECT_EQ(c->hwDirty.lightingBits, provoking ? 0u : uint32_t(LIGHTING_PROVOKING_VERTEX));
        }
    }
    GLContext* core = make(kApiCore);
    core->hwDirty.lightingBits = LIGHTING_PROVOKING_VERTEX;
    core->hwDirty.groups = DIRTY_LIGHTING;
    syncHwStateCopyA(core, &core->state, &core->hwStateCopy, kApiCore);
    EXPECT_EQ(core->hwDirty.groups, 0u);
}

// Routine B compares only the hints an API has, in its order.
TEST_F(DirtyTest, SyncHintsPerApi) {
    const struct {
        int32_t api;
        uint8_t left;  // of all eight bits, with every hint equal
    } rows[] = {
        {kApiCore, HINT_PERSPECTIVE_CORRECTION | HINT_POINT_SMOOTH | HINT_FOG | HINT_GENERATE_MIPMAP},
        {kApiCompat, 0},
        {kApiGles1, HINT_POLYGON_SMOOTH | HINT_TEXTURE_COMPRESSION | HINT_FRAGMENT_SHADER_DERIVATIVE},
        {kApiGles2, uint8_t(~(HINT_FRAGMENT_SHADER_DERIVATIVE | HINT_GENERATE_MIPMAP))},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.api);
        GLContext* c = make(r.api);
        c->hwDirty.hintBits = 0xFF;
        c->hwDirty.groups = DIRTY_HINTS;
        syncHwStateCopyB(c, &c->state, &c->hwStateCopy, r.api);
        EXPECT_EQ(c->hwDirty.hintBits, r.left);
        EXPECT_EQ(c->hwDirty.groups, r.left ? DIRTY_HINTS : 0u);
        EXPECT_EQ(c->swDirty.hintBits, r.api == kApiCompat ? r.left : 0);
    }
    // A changed hint keeps its bit and is copied.
    GLContext* c = make(kApiGles2);
    c->state.hints.hints[5] = GL_NICEST;
    c->hwDirty.hintBits = HINT_GENERATE_MIPMAP;
    syncHwStateCopyB(c, &c->state, &c->hwStateCopy, kApiGles2);
    EXPECT_EQ(c->hwDirty.hintBits, HINT_GENERATE_MIPMAP);
    EXPECT_EQ(c->hwStateCopy.hints.hints[5], uint32_t(GL_NICEST));
    EXPECT_EQ(c->hwDirty.groups, DIRTY_HINTS);
}

// Routine C: the stencil state is compared in its effective form, which
// follows two-sided stencil only while both tests are on.
TEST_F(DirtyTest, SyncFragmentTestsWithTwoSidedStencil) {
    for (bool twoSided : {false, true}) {
        SCOPED_TRACE(twoSided);
        GLContext* c = make(kApiCompat);
        GLStateBlock& s = c->state;
        GLStateBlock& copy = c->hwStateCopy;
        s.enables.stencilTest = 1;
        s.enables.stencilTestTwoSide = twoSided;
        s.stencil.separate[0].func = GL_LESS;
        s.stencil.twoSide[0].func = GL_GREATER;
        copy.stencil.effective[0].func = GL_GREATER;  // what the two-sided pair says
        s.depth.boundsMin = -0.0f;                    // equal to the copy's +0
        s.colorBuffer.alphaRef = std::nanf("");       // never equal
        c->hwDirty.fragmentTestBits =
            FRAGMENT_STENCIL_FRONT_FUNC | FRAGMENT_DEPTH_BOUNDS | FRAGMENT_ALPHA_FUNC | FRAGMENT_STENCIL_TEST;
        c->hwDirty.groups = DIRTY_FRAGMENT_TESTS;
        syncHwStateCopyC(c, &s, &copy);
        uint32_t left = FRAGMENT_ALPHA_FUNC | FRAGMENT_STENCIL_TEST;
        if (!twoSided) left |= FRAGMENT_STENCIL_FRONT_FUNC;
        EXPECT_EQ(c->hwDirty.fragmentTestBits, left);
        EXPECT_EQ(s.stencil.effective[0].func, uint32_t(twoSided ? GL_GREATER : GL_LESS));
        EXPECT_EQ(copy.stencil.effective[0].func, uint32_t(twoSided ? GL_GREATER : GL_LESS));
        EXPECT_EQ(copy.enables.stencilTest, 1);
        EXPECT_EQ(c->swDirty.fragmentTestBits, left);
        EXPECT_EQ(c->hwDirty.groups, DIRTY_FRAGMENT_TESTS);
    }
    GLContext* c = make(kApiCore);
    c->hwDirty.fragmentTestBits = FRAGMENT_COLOR_WRITE_MASKS | FRAGMENT_DEPTH_FUNC;
    c->hwDirty.groups = DIRTY_FRAGMENT_TESTS;
    syncHwStateCopyC(c, &c->state, &c->hwStateCopy);
    EXPECT_EQ(c->hwDirty.fragmentTestBits, 0u);
    EXPECT_EQ(c->hwDirty.groups, 0u);
    EXPECT_EQ(c->swDirty.fragmentTestBits, 0u) << "mirrored in compatibility contexts only";
}

// Routine C compares the colour write masks of the draw buffers the context
// has, all four channels of each, and copies the whole run when one differs.
TEST_F(DirtyTest, SyncColourWriteMasksOfEveryDrawBuffer) {
    const struct {
        const char* what;
        uint32_t drawBuffers;  // the context's limit
        int buffer, channel;   // the one byte that differs from the copy
        bool kept;
    } rows[] = {
        {"first buffer, red", 8, 0, 0, true},    {"last of eight, alpha", 8, 7, 3, true},
        {"last of four, blue", 4, 3, 2, true},   {"past a limit of four", 4, 4, 0, false},
        {"past a limit of one", 1, 1, 1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        GLContext* c = make(kApiCore);
        c->limits.maxDrawBuffers = r.drawBuffers;
        c->state.colorBuffer.colorWriteMask[r.buffer][r.channel] = 1;
        c->hwDirty.fragmentTestBits = FRAGMENT_COLOR_WRITE_MASKS;
        c->hwDirty.groups = DIRTY_FRAGMENT_TESTS;
        syncHwStateCopyC(c, &c->state, &c->hwStateCopy);
        EXPECT_EQ(c->hwDirty.fragmentTestBits, r.kept ? uint32_t(FRAGMENT_COLOR_WRITE_MASKS) : 0u);
        EXPECT_EQ(c->hwDirty.groups, r.kept ? uint32_t(DIRTY_FRAGMENT_TESTS) : 0u);
        EXPECT_EQ(c->hwStateCopy.colorBuffer.colorWriteMask[r.buffer][r.channel], r.kept ? 1 : 0);
    }
}

TEST(GlTypeSize, EveryType) {
    const struct {
        uint32_t type, size;
    } rows[] = {
        {GL_BYTE, 1},  {GL_UNSIGNED_BYTE, 1},  {0x1412, 1},                      // BGRA-ordered unsigned bytes
        {GL_SHORT, 2}, {GL_UNSIGNED_SHORT, 2}, {GL_HALF_FLOAT, 2}, {0x8D61, 2},  // GL_HALF_FLOAT_OES
        {GL_INT, 4},   {GL_UNSIGNED_INT, 4},   {GL_FLOAT, 4},      {0x140C, 4},        {0x1410, 4}, {0x1413, 4},
        {0x1414, 4},   {GL_DOUBLE, 8},         {0x1411, 0},        {0x140B + 0x10, 0}, {0, 0},      {0xFFFFFFFFu, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(glTypeSize(r.type), r.size) << std::hex << r.type;
}

}  // namespace
