// State validation of core and GL ES 3.2 contexts: which marked items
// compare equal and lose their bits, what reaches the hardware layer's
// translation (a recording hook) and what each clearing step clears and
// keeps, by validation mask.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gl/state/state_validation.h"
#include "gl/state/state_validation.h"
#include "tests/gl/dri/validation_fixture.h"

namespace {

using validationtest::BareContext;
using validationtest::makeProgram;

// What the translation hook saw at each call.
struct Seen {
    uint32_t mask;
    uint32_t groups;
    uint8_t clearBits;
    uint16_t polygonBits;
    uint16_t pointBits;
    uint8_t lineBits;
    uint8_t rasterMiscBits;
    uint16_t programParamBits;
    uint8_t framebufferBits;
};
std::vector<Seen> g_seen;
void recordBindings(GLContext* c, uint32_t mask) {
    const StateDirtySet& d = c->hwDirty;
    g_seen.push_back({mask, d.groups, d.clearBits, d.polygonBits, d.pointBits, d.lineBits, d.rasterMiscBits,
                      d.programParamBits, d.framebufferBits});
}

void setClearColor(GLStateBlock& s, float r, float g, float b, float a) {
    const float v[4] = {r, g, b, a};
    memcpy(s.colorBuffer.clearColor, v, 16);
}

// The marked state every row starts from: equal and different items in
// several groups, with hwStateCopy as the hardware last took it.
void markScenario(BareContext& c) {
    GLStateBlock& s = c->state;
    GLStateBlock& h = c->hwStateCopy;
    StateDirtySet& d = c->hwDirty;
    c.clearDirty();
    d.groups = DIRTY_FRAMEBUFFER | DIRTY_CLEAR_VALUES | DIRTY_LINE | DIRTY_POLYGON | DIRTY_POINT | DIRTY_RASTER_MISC |
               DIRTY_SHADER_RESOURCES | DIRTY_PROGRAM_PARAMS;
    d.framebufferBits = FRAMEBUFFER_FRAGMENT_CLAMP;  // 1 against a copy of 1: equal
    s.colorBuffer.clampFragmentColor = GL_TRUE;
    h.enables.effectiveFragmentClamp = 1;
    d.clearBits = CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL;
    setClearColor(s, 0.25f, 0.5f, 0.75f, 1);  // equal
    setClearColor(h, 0.25f, 0.5f, 0.75f, 1);
    s.depth.clearValue = 0.0f;  // +0 against -0: equal
    h.depth.clearValue = -0.0f;
    s.stencil.clearValue = 3;  // different
    d.lineBits = LINE_WIDTH;   // a NaN width never compares equal
    s.line.width = h.line.width = NAN;
    d.polygonBits = POLYGON_MODES | POLYGON_FRONT_FACE;  // modes equal (core compares), front face differs
    s.polygon.frontMode = h.polygon.frontMode = GL_FILL;
    s.polygon.frontFace = GL_CW;
    d.pointBits = POINT_FADE_THRESHOLD;  // equal (core compares)
    s.point.fadeThresholdSize = h.point.fadeThresholdSize = 1.0f;
    d.rasterMiscBits = RASTER_DISCARD | RASTER_PRIMITIVE_RESTART_INDEX;  // discard equal; the index never compared
    d.resourceBits = kResourceUniformValues;
    d.programParamBits = PROGRAM_PARAM_VERTEX_PROGRAM;  // equal
}

TEST(ValidateCore, MasksAndApis) {
    struct Row {
        const char* what;
        int32_t api;
        uint32_t mask;
        // At the hook.
        uint32_t groupsSeen;
        uint16_t polygonSeen;
        uint16_t pointSeen;
        uint8_t framebufferSeen;
        uint16_t programParamSeen;
        // After the validation.
        uint32_t groupsAfter;
    };
    constexpr uint32_t kVertexMarked = DIRTY_LINE | DIRTY_POLYGON | DIRTY_POINT;
    constexpr uint32_t kResources = DIRTY_SHADER_RESOURCES | DIRTY_PROGRAM_PARAMS;
    const Row rows[] = {
        // Raster state only: the vertex groups and the resource groups wait.
        {"core, mask 4", kApiCore, 4,
         DIRTY_FRAMEBUFFER | DIRTY_CLEAR_VALUES | kVertexMarked | DIRTY_RASTER_MISC | kResources,
         POLYGON_MODES | POLYGON_FRONT_FACE, POINT_FADE_THRESHOLD, FRAMEBUFFER_FRAGMENT_CLAMP,
         PROGRAM_PARAM_VERTEX_PROGRAM, DIRTY_FRAMEBUFFER | kVertexMarked | kResources},
        // Vertex state: the core context compares the modes and the fade
        // threshold, GL ES keeps their bits for the hardware layer.
        {"core, mask 12", kApiCore, 12,
         DIRTY_FRAMEBUFFER | DIRTY_CLEAR_VALUES | DIRTY_LINE | DIRTY_POLYGON | DIRTY_RASTER_MISC | kResources,
         POLYGON_FRONT_FACE, 0, 0, PROGRAM_PARAM_VERTEX_PROGRAM, DIRTY_FRAMEBUFFER | kResources},
        {"GL ES 3.2, mask 12", kApiGles2, 12,
         DIRTY_FRAMEBUFFER | DIRTY_CLEAR_VALUES | kVertexMarked | DIRTY_RASTER_MISC | kResources,
         POLYGON_MODES | POLYGON_FRONT_FACE, POINT_FADE_THRESHOLD, 0, PROGRAM_PARAM_VERTEX_PROGRAM,
         DIRTY_FRAMEBUFFER | kResources},
        // Program resources: the clamp and the program enables compare
        // equal, everything is cleared afterwards.
        {"core, mask 14", kApiCore, 14,
         DIRTY_FRAMEBUFFER | DIRTY_CLEAR_VALUES | DIRTY_LINE | DIRTY_POLYGON | DIRTY_RASTER_MISC |
             DIRTY_SHADER_RESOURCES,
         POLYGON_FRONT_FACE, 0, 0, 0, 0},
        {"GL ES 3.2, mask 14", kApiGles2, 14,
         DIRTY_FRAMEBUFFER | DIRTY_CLEAR_VALUES | kVertexMarked | DIRTY_RASTER_MISC | DIRTY_SHADER_RESOURCES,
         POLYGON_MODES | POLYGON_FRONT_FACE, POINT_FADE_THRESHOLD, 0, 0, 0},
        {"core, mask 15 (the fixed-function bit is not acted on)", kApiCore, 15,
         DIRTY_FRAMEBUFFER | DIRTY_CLEAR_VALUES | DIRTY_LINE | DIRTY_POLYGON | DIRTY_RASTER_MISC |
             DIRTY_SHADER_RESOURCES,
         POLYGON_FRONT_FACE, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BareContext c(r.api);
        c->hooks.ValidateResourceBindings = recordBindings;
        g_seen.clear();
        markScenario(c);
        validateStateCore(c.get(), r.mask);
        ASSERT_EQ(g_seen.size(), 1u);
        const Seen& s = g_seen[0];
        EXPECT_EQ(s.mask, r.mask);
        EXPECT_EQ(s.groups, r.groupsSeen);
        EXPECT_EQ(s.clearBits, CLEAR_STENCIL) << "colour and +0/-0 depth equal, stencil differs";
        EXPECT_EQ(s.lineBits, LINE_WIDTH) << "NaN never equal";
        EXPECT_EQ(s.rasterMiscBits, RASTER_PRIMITIVE_RESTART_INDEX);
        EXPECT_EQ(s.polygonBits, r.polygonSeen);
        EXPECT_EQ(s.pointBits, r.pointSeen);
        EXPECT_EQ(s.framebufferBits, r.framebufferSeen);
        EXPECT_EQ(s.programParamBits, r.programParamSeen);
        // Different values went to the copy.
        EXPECT_EQ(c->hwStateCopy.stencil.clearValue, 3);
        if (r.mask & VALIDATE_VERTEX_STATE) {
            EXPECT_EQ(c->hwStateCopy.polygon.frontFace, uint32_t(GL_CW));
        }
        const StateDirtySet& d = c->hwDirty;
        EXPECT_EQ(d.groups, r.groupsAfter);
        EXPECT_EQ(d.clearBits, 0);
        EXPECT_EQ(d.rasterMiscBits, 0);
        // What the clearing keeps: the detail fields of groups the mask
        // did not cover, and programParamBits always.
        EXPECT_EQ(d.framebufferBits, (r.mask & VALIDATE_PROGRAM_RESOURCES) ? 0 : r.framebufferSeen);
        EXPECT_EQ(d.resourceBits, (r.mask & VALIDATE_PROGRAM_RESOURCES) ? 0 : kResourceUniformValues);
        EXPECT_EQ(d.lineBits, (r.mask & VALIDATE_VERTEX_STATE) ? 0 : LINE_WIDTH);
        EXPECT_EQ(d.programParamBits, r.programParamSeen);
    }
}

TEST(ValidateCore, TheHookIsCalledOnlyWhenAGroupIsLeft) {
    struct Row {
        const char* what;
        uint8_t clearBits;
        bool called;
    };
    const Row rows[] = {
        {"an equal colour leaves nothing", CLEAR_COLOR, false},
        {"the accumulation value is never compared", CLEAR_COLOR | CLEAR_ACCUM, true},
    };
    for (const int32_t api : {kApiCore, kApiGles2}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            BareContext c(api);
            c->hooks.ValidateResourceBindings = recordBindings;
            g_seen.clear();
            c.clearDirty();
            c->drawSetupReusable = 1;
            c->hwDirty.groups = DIRTY_CLEAR_VALUES;
            c->hwDirty.clearBits = r.clearBits;
            validateStateCore(c.get(), 14);
            EXPECT_EQ(g_seen.size(), r.called ? 1u : 0u);
            if (r.called) {
                EXPECT_EQ(g_seen[0].clearBits, CLEAR_ACCUM);
            }
            EXPECT_EQ(c->hwDirty.groups, 0u);
            EXPECT_EQ(c->drawSetupReusable, r.called ? 0 : 1) << "nothing reached the hardware";
        }
    }
}

TEST(ValidateCore, OnlyTheFramebufferGroupKeepsTheDrawSetup) {
    BareContext c(kApiCore);
    c->hooks.ValidateResourceBindings = recordBindings;
    uint32_t marker = 0;
    for (const bool onlyFramebuffer : {true, false}) {
        c.clearDirty();
        c->drawSetupReusable = 1;
        c->cachedStreamRecord = &marker;
        c->hwDirty.groups = DIRTY_FRAMEBUFFER | (onlyFramebuffer ? 0u : uint32_t(DIRTY_PATCH));
        c->hwDirty.patchBits = PATCH_VERTICES;
        c->state.patch.vertices = 4;
        validateStateCore(c.get(), 4);
        EXPECT_EQ(c->drawSetupReusable, onlyFramebuffer ? 1 : 0);
        EXPECT_EQ(c->cachedStreamRecord, onlyFramebuffer ? &marker : nullptr);
    }
}

TEST(ValidateCore, AnEs32PointGroupReachesTheHardwareAndIsCleared) {
    BareContext c(kApiGles2);
    c->hooks.ValidateResourceBindings = recordBindings;
    g_seen.clear();
    c.clearDirty();
    c->hwDirty.groups = DIRTY_POINT;
    c->hwDirty.pointBits = POINT_SPRITE_ORIGIN | POINT_FADE_THRESHOLD;
    validateStateCore(c.get(), 12);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].pointBits, POINT_SPRITE_ORIGIN | POINT_FADE_THRESHOLD);
    EXPECT_EQ(c->hwDirty.groups, 0u);
    EXPECT_EQ(c->hwDirty.pointBits, 0);
}

TEST(ValidateCore, ScissorBoxesAreComparedOneByOne) {
    BareContext c(kApiCore);
    c->hooks.ValidateResourceBindings = recordBindings;
    ScissorState& s = c->state.scissor;
    s.boxesSpread = 1;
    const int32_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    memcpy(s.boxes[0], a, 16);
    memcpy(s.boxes[2], b, 16);
    c.clearDirty();
    c->hwDirty.groups = DIRTY_SCISSORS;
    validateStateCore(c.get(), 4);
    EXPECT_EQ(memcmp(c->hwStateCopy.scissor.boxes[0], a, 16), 0);
    EXPECT_EQ(memcmp(c->hwStateCopy.scissor.boxes[2], b, 16), 0);
    // Setting one back is a change again; an unchanged set clears the group.
    memset(s.boxes[2], 0, 16);
    c.clearDirty();
    c->hwDirty.groups = DIRTY_SCISSORS;
    g_seen.clear();
    validateStateCore(c.get(), 4);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].groups, DIRTY_SCISSORS);
    c.clearDirty();
    c->hwDirty.groups = DIRTY_SCISSORS;
    g_seen.clear();
    validateStateCore(c.get(), 4);
    EXPECT_TRUE(g_seen.empty());
    // Without spreading only box 0 is looked at.
    s.boxesSpread = 0;
    s.boxes[3][0] = 9;
    c.clearDirty();
    c->hwDirty.groups = DIRTY_SCISSORS;
    validateStateCore(c.get(), 4);
    EXPECT_EQ(c->hwStateCopy.scissor.boxes[3][0], 0);
}

TEST(ValidateCore, BlendArraysCopyEveryDifferingDrawBuffer) {
    BareContext c(kApiCore);
    c->hooks.ValidateResourceBindings = recordBindings;
    ColorBufferState& s = c->state.colorBuffer;
    s.blendSrcRGB[1] = GL_ONE;
    s.blendDstAlpha[2] = GL_ZERO + 1;
    c->state.enables.blendEnables[0] = 1;
    c.clearDirty();
    c->hwDirty.groups = DIRTY_BLEND;
    c->hwDirty.blendBits = BLEND_FUNCTIONS | BLEND_ENABLES | BLEND_EQUATIONS | BLEND_COLOR;
    g_seen.clear();
    validateStateCore(c.get(), 4);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(c->hwStateCopy.colorBuffer.blendSrcRGB[1], uint32_t(GL_ONE));
    EXPECT_EQ(c->hwStateCopy.colorBuffer.blendDstAlpha[2], uint32_t(GL_ZERO + 1));
    EXPECT_EQ(c->hwStateCopy.enables.blendEnables[0], 1);
}

TEST(ValidateCore, ProgramIdentityMarksEveryResourceOnChange) {
    BareContext c(kApiCore);
    auto program = makeProgram(7, true, true);
    struct Step {
        const char* what;
        ProgramObject* current;
        uint32_t serial;
        uint8_t programBitsAtHook;
        uint16_t resourceBits;
        uint32_t lastName;
    };
    uint8_t seenProgramBits = 0;
    uint16_t seenResources = 0;
    static uint8_t* s_programBits;
    static uint16_t* s_resources;
    s_programBits = &seenProgramBits;
    s_resources = &seenResources;
    c->hooks.ValidateResourceBindings = [](GLContext* ctx, uint32_t) {
        *s_programBits = ctx->hwDirty.programBits;
        *s_resources = ctx->hwDirty.resourceBits;
    };
    const Step steps[] = {
        {"first program", program.get(), 1, PROGRAM_DRAW, 0xFFFF, 7},
        {"the same program again", program.get(), 1, 0, 0, 7},
        {"relinked", program.get(), 2, PROGRAM_DRAW, 0xFFFF, 7},
        {"no program", nullptr, 2, PROGRAM_DRAW, 0, 0xFFFFFFFFu},
    };
    // The core context's own fixed-function program does not exist here.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        c.use(s.current);
        program->stateSerial = s.serial;
        c.clearDirty();
        c->hwDirty.groups = DIRTY_PROGRAMS;
        c->hwDirty.programBits = PROGRAM_DRAW;
        seenProgramBits = 0xFF;
        seenResources = 0xABC;
        validateStateCore(c.get(), 8);
        EXPECT_EQ(seenProgramBits, s.programBitsAtHook);
        EXPECT_EQ(seenResources, s.resourceBits);
        EXPECT_EQ(c->lastProgramName, s.lastName);
    }
}

}  // namespace
