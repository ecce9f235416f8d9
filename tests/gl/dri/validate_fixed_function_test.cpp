// The GL ES 1.x and compatibility state validations on live contexts with a
// recording ValidateResourceBindings hook: compare and copy per group, what
// the mask selects, colour clamping on fixture framebuffers, the program
// identity, the mirroring into the software set and the final clearing.
#include "gl/dispatch/gl_types.h"

#include <GL/glext.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/state/enables.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"
#include "gl/state/state_validation.h"
#include "tests/gl/dri/bound_window_fixture.h"
#include "tests/gl/dri/dirty_marks.h"

namespace {

struct HandedOn {
    uint32_t mask;
    uint32_t groups;
};
std::vector<HandedOn> g_handed;

void recordBindings(GLContext* c, uint32_t mask) { g_handed.push_back({mask, c->hwDirty.groups}); }

class FixedFunctionValidation : public dritest::BoundWindow {
protected:
    void TearDown() override {
        if (gl_) {
            gl_->drawFramebuffer = nullptr;
            if (gl_->modules.programs) gl_->modules.programs->current = nullptr;
        }
        BoundWindow::TearDown();
    }
    // A context whose state the hardware copy already holds: everything
    // marked once and validated.
    GLContext* make(int32_t api) {
        gl_ = api == kApiGles1 ? bind(__DRI_API_GLES, 1, 1) : bind(__DRI_API_OPENGL, 3, 0);
        if (!gl_) return nullptr;
        gl_->hooks.ValidateResourceBindings = recordBindings;
        validate(15);
        settle();
        return gl_;
    }
    void validate(uint32_t mask) {
        g_handed.clear();
        validateState(gl_, mask);
    }
    // A second pass finds everything equal; what no validation clears stays.
    void settle() {
        stateMarkAllDirty(gl_);
        validate(15);
        validate(15);
        resetSets();
        g_handed.clear();
    }
    void resetSets() { dritest::clearDirtyMarks(gl_); }
    GLContext* gl_ = nullptr;
};

// A group whose marked items equal the copy ends clear, and with nothing
// left the hardware layer is not called; a changed item reaches it.
TEST_F(FixedFunctionValidation, EqualGroupsAreNotHandedOn) {
    for (int32_t api : {kApiGles1, kApiCompat}) {
        SCOPED_TRACE(api);
        ASSERT_NE(make(api), nullptr);
        const float width = gl_->state.line.width;
        implLineWidth(gl_, width + 1);
        implLineWidth(gl_, width);  // set and set back
        implFrontFace(gl_, GL_CW);
        implFrontFace(gl_, GL_CCW);
        validate(15);
        EXPECT_TRUE(g_handed.empty());
        EXPECT_EQ(gl_->hwDirty.groups, 0u);
        EXPECT_EQ(gl_->hwDirty.lineBits, 0);

        implLineWidth(gl_, width + 1);
        validate(15);
        ASSERT_EQ(g_handed.size(), 1u);
        EXPECT_EQ(g_handed[0].mask, 15u);
        EXPECT_EQ(g_handed[0].groups, DIRTY_LINE);
        EXPECT_EQ(gl_->hwStateCopy.line.width, width + 1);
        EXPECT_EQ(gl_->hwDirty.groups, 0u);  // cleared after the hand-over
    }
}

// Floats compare as floats: a NaN reaches the hardware layer every time,
// a change between +0 and -0 never.
TEST_F(FixedFunctionValidation, FloatsCompareAsFloats) {
    ASSERT_NE(make(kApiGles1), nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    gl_->state.fog.density = nan;
    for (int pass = 0; pass < 2; ++pass) {
        stateMark(gl_, DIRTY_FOG, &StateDirtySet::fogBits, uint8_t(FOG_DENSITY));
        validate(15);
        ASSERT_EQ(g_handed.size(), 1u);
        EXPECT_EQ(g_handed[0].groups, DIRTY_FOG);
    }
    gl_->state.fog.density = 0.0f;
    gl_->hwStateCopy.fog.density = -0.0f;
    stateMark(gl_, DIRTY_FOG, &StateDirtySet::fogBits, uint8_t(FOG_DENSITY));
    validate(15);
    EXPECT_TRUE(g_handed.empty());
}

// Each mask part selects its groups; a mask without the program-resource
// and vertex parts leaves the fragment clamp alone and re-marks the clear
// colour.
TEST_F(FixedFunctionValidation, TheMaskSelectsTheParts) {
    ASSERT_NE(make(kApiGles1), nullptr);
    // Raster part only.
    implLineWidth(gl_, 7);
    implCullFace(gl_, GL_FRONT_AND_BACK);
    implEnable(gl_, GL_DITHER);
    implDisable(gl_, GL_DITHER);
    stateMark(gl_, DIRTY_FRAMEBUFFER, &StateDirtySet::framebufferBits, uint8_t(FRAMEBUFFER_FRAGMENT_CLAMP));
    validate(VALIDATE_RASTER_STATE);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(gl_->hwDirty.groups, DIRTY_LINE | DIRTY_POLYGON | DIRTY_FRAMEBUFFER);
    EXPECT_EQ(gl_->hwDirty.framebufferBits, FRAMEBUFFER_FRAGMENT_CLAMP);
    EXPECT_EQ(gl_->hwDirty.clearBits & CLEAR_COLOR, CLEAR_COLOR);
    EXPECT_EQ(gl_->hwDirty.fragmentTestBits, 0u);  // the dither compared equal
    // The vertex part takes the rest.
    validate(VALIDATE_VERTEX_STATE);
    EXPECT_EQ(gl_->hwDirty.groups, 0u);
    EXPECT_EQ(gl_->hwStateCopy.polygon.cullFaceMode, uint32_t(GL_FRONT_AND_BACK));
}

// The effective clamps from fixture framebuffers: a float attachment under
// GL_FIXED_ONLY turns the fragment clamp off and re-marks what depends on
// it (units and fog colour in both sets of a compatibility context, the
// alpha test, blend and clear colours in the hardware set only); an integer
// attachment turns both off whatever the settings.
TEST_F(FixedFunctionValidation, ColorClampsFollowTheDrawFramebuffer) {
    ASSERT_NE(make(kApiCompat), nullptr);
    gl_->state.colorBuffer.clampFragmentColor = GL_FIXED_ONLY;
    gl_->state.lighting.clampVertexColor = GL_TRUE;
    validate(15);
    EXPECT_EQ(gl_->state.enables.effectiveFragmentClamp, 1);
    FramebufferObject fb{};
    fb.head.name = 3;
    fb.floatAttachment = 1;
    gl_->drawFramebuffer = &fb;
    resetSets();
    stateMark(gl_, DIRTY_FRAMEBUFFER, &StateDirtySet::framebufferBits,
              uint8_t(FRAMEBUFFER_VERTEX_CLAMP | FRAMEBUFFER_FRAGMENT_CLAMP));
    g_handed.clear();
    // Only the compare steps: keep the hand-over from clearing the marks.
    gl_->hooks.ValidateResourceBindings = [](GLContext* c, uint32_t) {
        g_handed.push_back({c->hwDirty.fragmentTestBits, c->hwDirty.fogBits});
        EXPECT_EQ(c->hwDirty.blendBits & BLEND_COLOR, BLEND_COLOR);
        EXPECT_EQ(c->hwDirty.clearBits & CLEAR_COLOR, CLEAR_COLOR);
        const uint32_t last = c->limits.maxCombinedTextureImageUnits - 1;
        const uint64_t unitBits = (1ull << 13) | (1ull << 43);
        EXPECT_EQ(c->hwDirty.textureUnitBits[last], unitBits);
        EXPECT_EQ(c->swDirty.textureUnitBits[last], unitBits);
        EXPECT_EQ(c->swDirty.fogBits & FOG_COLOR, FOG_COLOR);
        EXPECT_EQ(c->swDirty.blendBits & BLEND_COLOR, 0);
        EXPECT_EQ(c->swDirty.fragmentTestBits & FRAGMENT_ALPHA_FUNC, 0u);
    };
    validate(VALIDATE_RASTER_STATE | VALIDATE_PROGRAM_RESOURCES);
    EXPECT_EQ(gl_->state.enables.effectiveFragmentClamp, 0);
    EXPECT_EQ(gl_->state.lighting.effectiveVertexClamp, 1);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].mask & FRAGMENT_ALPHA_FUNC, FRAGMENT_ALPHA_FUNC);
    EXPECT_EQ(gl_->swDirty.framebufferBits, FRAMEBUFFER_FRAGMENT_CLAMP);  // what changed, mirrored

    // The next validation covers the texture units too, which reduce the
    // unit marks the hook above expects whole.
    gl_->hooks.ValidateResourceBindings = [](GLContext*, uint32_t) {};
    fb.integerAttachment = 1;
    gl_->state.colorBuffer.clampFragmentColor = GL_TRUE;
    stateMark(gl_, DIRTY_FRAMEBUFFER, &StateDirtySet::framebufferBits, uint8_t(FRAMEBUFFER_VERTEX_CLAMP));
    validate(15);
    EXPECT_EQ(gl_->state.enables.effectiveFragmentClamp, 0);
    EXPECT_EQ(gl_->state.lighting.effectiveVertexClamp, 0);
}

// Per-element groups: only marked light slots are compared; unspread
// scissors compare box 0 alone, spread ones every box; evaluator bits
// compare exactly their maps.
TEST_F(FixedFunctionValidation, PerElementGroups) {
    ASSERT_NE(make(kApiCompat), nullptr);
    gl_->state.lighting.lights[2].spotExponent = 9;  // changed, but not marked
    stateMarkLight(gl_, 5, LIGHT_AMBIENT | LIGHT_ENABLE);
    validate(15);
    EXPECT_TRUE(g_handed.empty());
    EXPECT_EQ(gl_->hwStateCopy.lighting.lights[2].spotExponent, 0.0f);

    gl_->state.scissor.boxes[3][2] = 77;  // box 3 differs, boxes not spread
    stateMarkGroup(gl_, DIRTY_SCISSORS);
    validate(15);
    EXPECT_TRUE(g_handed.empty());
    gl_->state.scissor.boxesSpread = 1;
    gl_->state.scissor.boxes[4][2] = 78;
    stateMarkGroup(gl_, DIRTY_SCISSORS);
    validate(15);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(gl_->hwStateCopy.scissor.boxes[3][2], 77);
    EXPECT_EQ(gl_->hwStateCopy.scissor.boxes[4][2], 78);

    gl_->state.enables.map2[8] = 1;  // GL_MAP2_VERTEX_4 changed, GL_MAP1_COLOR_4 not
    stateMark(gl_, DIRTY_EVALUATORS, &StateDirtySet::evaluatorBits, EVALUATOR_MAP1_FIRST | (EVALUATOR_MAP2_FIRST << 8));
    g_handed.clear();
    gl_->hooks.ValidateResourceBindings = [](GLContext* c, uint32_t) {
        g_handed.push_back({c->hwDirty.evaluatorBits, c->swDirty.evaluatorBits});
    };
    validate(15);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].mask, EVALUATOR_MAP2_FIRST << 8);
    EXPECT_EQ(g_handed[0].groups, EVALUATOR_MAP2_FIRST << 8);  // the software set follows
}

// GL ES 1.x has no accumulation buffer, line stipple or desktop polygon
// modes: their marks are not compared and are cleared only with the rest.
TEST_F(FixedFunctionValidation, DesktopMarksPassThroughGlEs1) {
    ASSERT_NE(make(kApiGles1), nullptr);
    stateMark(gl_, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_ACCUM));
    stateMark(gl_, DIRTY_LINE, &StateDirtySet::lineBits, uint8_t(LINE_STIPPLE_PATTERN));
    stateMark(gl_, DIRTY_POLYGON, &StateDirtySet::polygonBits, uint16_t(POLYGON_MODES | POLYGON_SMOOTH));
    gl_->hooks.ValidateResourceBindings = [](GLContext* c, uint32_t) {
        g_handed.push_back({c->hwDirty.polygonBits, c->hwDirty.clearBits | (uint32_t(c->hwDirty.lineBits) << 8)});
    };
    validate(15);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].mask, uint32_t(POLYGON_MODES | POLYGON_SMOOTH));
    EXPECT_EQ(g_handed[0].groups, CLEAR_ACCUM | (uint32_t(LINE_STIPPLE_PATTERN) << 8));
    EXPECT_EQ(gl_->hwDirty.groups, 0u);
    EXPECT_EQ(gl_->hwDirty.polygonBits, 0);
}

// The stream set-up of immediate and block draws survives a validation only
// when it handed on nothing but the framebuffer group with that lighting
// mark.
TEST_F(FixedFunctionValidation, StreamReuseSurvivesOneCombination) {
    ASSERT_NE(make(kApiCompat), nullptr);
    uint32_t streams[1] = {1};
    struct Row {
        const char* what;
        uint32_t lightingBits;
        bool line;
        bool kept;
    } rows[] = {
        {"framebuffer with the lighting mark", 0x7FF80, false, true},
        {"framebuffer with another lighting mark", 0x1, false, false},
        {"framebuffer and a line change", 0x7FF80, true, false},
    };
    gl_->hooks.ValidateResourceBindings = [](GLContext*, uint32_t) {};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        gl_->drawSetupReusable = 1;
        gl_->cachedStreamRecord = streams;
        gl_->state.lighting.effectiveVertexClamp ^= 1;  // so that the clamp compares unequal
        gl_->hwStateCopy.lighting.effectiveVertexClamp = !gl_->state.lighting.clampVertexColor;
        stateMark(gl_, DIRTY_FRAMEBUFFER, &StateDirtySet::framebufferBits, uint8_t(FRAMEBUFFER_VERTEX_CLAMP));
        gl_->hwDirty.lightingBits = r.lightingBits;
        if (r.line) {
            gl_->state.line.width += 1;
            stateMark(gl_, DIRTY_LINE, &StateDirtySet::lineBits, uint8_t(LINE_WIDTH));
        }
        validate(VALIDATE_RASTER_STATE);  // keeps the lighting mark as it is
        EXPECT_EQ(gl_->drawSetupReusable, r.kept ? 1 : 0);
        EXPECT_EQ(gl_->cachedStreamRecord, r.kept ? streams : nullptr);
        resetSets();
    }
}

// The program identity of a compatibility context: a GLSL program serving
// only the vertex stage refreshes every uniform at each validation; one
// serving both stages only when it or its link changes.
TEST_F(FixedFunctionValidation, ProgramIdentity) {
    ASSERT_NE(make(kApiCompat), nullptr);
    ProgramObject program{};
    program.head.name = 7;
    program.hasVertex = 1;
    gl_->modules.programs->current = &program;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        resetSets();
        stateMark(gl_, DIRTY_PROGRAMS, &StateDirtySet::programBits, uint8_t(PROGRAM_DRAW));
        gl_->hooks.ValidateResourceBindings = [](GLContext* c, uint32_t) {
            g_handed.push_back({c->hwDirty.resourceBits, c->swDirty.resourceBits});
        };
        validate(15);
        ASSERT_EQ(g_handed.size(), 1u);
        EXPECT_EQ(g_handed[0].mask, 0xFFFFu);
        EXPECT_EQ(g_handed[0].groups, 0xFFFFu);
        EXPECT_EQ(gl_->lastProgramName, 0xFFFFFFFFu);
    }
    program.hasFragment = 1;
    for (uint32_t serial : {0u, 0u, 1u}) {
        SCOPED_TRACE(serial);
        program.stateSerial = serial;
        resetSets();
        stateMark(gl_, DIRTY_PROGRAMS, &StateDirtySet::programBits, uint8_t(PROGRAM_DRAW));
        const uint32_t before = gl_->lastProgramName;
        validate(15);
        EXPECT_EQ(gl_->lastProgramName, 7u);
        // The program group itself stays for the hardware layer to bind.
        const bool refreshed = before != 7 || serial == 1;
        ASSERT_EQ(g_handed.size(), 1u);
        EXPECT_EQ(g_handed[0].mask, refreshed ? 0xFFFFu : 0u);
    }
}

// A line stipple of pattern 0xFFFF draws solid lines: enabling the stipple
// with it commits nothing that reaches the hardware layer.
TEST_F(FixedFunctionValidation, ASolidStippleIsNotPassedOn) {
    ASSERT_NE(make(kApiCompat), nullptr);
    implLineStipple(gl_, 1, 0xFFFF);
    validate(15);
    g_handed.clear();
    implEnable(gl_, GL_LINE_STIPPLE);
    EXPECT_EQ(implIsEnabled(gl_, GL_LINE_STIPPLE), GL_TRUE);  // commits the pending word
    EXPECT_EQ(gl_->state.enables.lineStippleActive, 0);
    validate(15);
    EXPECT_TRUE(g_handed.empty());
}

}  // namespace
