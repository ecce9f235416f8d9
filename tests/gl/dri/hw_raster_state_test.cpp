// Viewport, scissor, depth and rasteriser words of a draw: each emitter run
// on a context's state with the dirty bytes that select it, its words read
// back from the command space it wrote into.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_raster_groups.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_viewport_words.h"
#include "tests/gl/dri/hw_emit_rig.h"

namespace {

using dritest::bits;
using dritest::EmitRig;

constexpr uint32_t kGlFront = 0x0404;
constexpr uint32_t kGlCw = 0x0900, kGlCcw = 0x0901;
constexpr uint32_t kGlPoint = 0x1B00, kGlLine = 0x1B01, kGlFill = 0x1B02;
constexpr uint32_t kGlLowerLeft = 0x8CA1, kGlUpperLeft = 0x8CA2;
constexpr uint32_t kGlNegativeOneToOne = 0x935E, kGlZeroToOne = 0x935F;
constexpr uint32_t kGlFirstVertex = 0x8E4D, kGlLastVertex = 0x8E4E;

// The scissor words of viewport i.
std::vector<uint32_t> scissor(uint32_t i, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    return {
        0x42002C01 + (i << 10), x1 << 16 | x0,  // block 4 register 11 + i: last and first column
        0x42006C01 + (i << 10), y1 << 16 | y0,  // block 4 register 27 + i: last and first row
    };
}

TEST(HwViewportWords, ScissorRectangles) {
    struct Case {
        const char* what;
        std::function<void(EmitRig&)> set;
        std::vector<uint32_t> expect;
    } cases[] = {
        {"viewport truncated toward zero, then clamped at 0",
         [](EmitRig& r) {
             const float vp[4] = {-10.7f, 0, 100, 50};
             memcpy(r.gl->state.viewport.viewports[0], vp, sizeof vp);
         },
         scissor(0, 0, 89, 0, 49)},
        {"a box past the framebuffer is cut to it",
         [](EmitRig& r) {
             r.gl->state.enables.scissorMask = 1;
             const int32_t box[4] = {10, 20, 300, 400};
             memcpy(r.gl->state.scissor.boxes[0], box, sizeof box);
         },
         scissor(0, 10, 199, 20, 99)},
        // A draw still runs its main pass for an active query: an empty
        // box, and any box under rasterizer discard, must reach no pixel
        // (its last pixel before its first).
        {"an empty box reaches no pixel",
         [](EmitRig& r) {
             r.gl->state.enables.scissorMask = 1;
             const int32_t box[4] = {5, 6, 0, 10};
             memcpy(r.gl->state.scissor.boxes[0], box, sizeof box);
         },
         scissor(0, 1, 0, 1, 0)},
        {"a box wholly right of the framebuffer reaches no pixel",
         [](EmitRig& r) {
             r.gl->state.enables.scissorMask = 1;
             const int32_t box[4] = {250, 6, 10, 10};
             memcpy(r.gl->state.scissor.boxes[0], box, sizeof box);
         },
         scissor(0, 1, 0, 1, 0)},
        {"rasterizer discard reaches no pixel",
         [](EmitRig& r) {
             r.gl->state.enables.rasterizerDiscard = 1;
             r.gl->state.enables.scissorMask = 1;
             const int32_t box[4] = {10, 20, 30, 40};
             memcpy(r.gl->state.scissor.boxes[0], box, sizeof box);
         },
         scissor(0, 1, 0, 1, 0)},
        {"rows counted from the top of a y-inverted framebuffer",
         [](EmitRig& r) {
             r.fb.yInverted = 1;
             r.gl->state.enables.scissorMask = 1;
             const int32_t box[4] = {10, 20, 30, 40};
             memcpy(r.gl->state.scissor.boxes[0], box, sizeof box);
         },
         scissor(0, 10, 39, 40, 79)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmitRig rig;
        c.set(rig);
        hwEmitScissorState(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words(), c.expect);
    }

    // Only a stage writing the viewport index makes one rectangle per
    // viewport; each viewport takes its own box when the boxes are spread.
    EmitRig rig;
    rig.gl->state.viewport.usedViewportCount = 3;
    rig.gl->state.enables.scissorMask = 0x5;
    rig.gl->state.scissor.boxesSpread = 1;
    const int32_t boxes[3][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {7, 8, 9, 10}};
    memcpy(rig.gl->state.scissor.boxes, boxes, sizeof boxes);
    const float vp1[4] = {50, 60, 20, 10};
    memcpy(rig.gl->state.viewport.viewports[1], vp1, sizeof vp1);
    hwEmitScissorState(rig.gl.get(), rig.hw.get());
    EXPECT_EQ(rig.words(), scissor(0, 1, 3, 2, 5)) << "no stage writes the viewport index";
    const uint32_t outputs[] = {0, 23};
    HwShaderDescriptor desc{};
    desc.outputKinds = outputs;
    desc.outputCount = 2;
    HwShader geometry{};
    geometry.desc = &desc;
    rig.hw->draw.geometryShader = &geometry;
    hwEmitScissorState(rig.gl.get(), rig.hw.get());
    std::vector<uint32_t> expect = scissor(0, 1, 3, 2, 5);
    for (const auto& more : {scissor(1, 50, 69, 60, 69), scissor(2, 7, 15, 8, 17)})
        expect.insert(expect.end(), more.begin(), more.end());
    EXPECT_EQ(rig.words(), expect);
}

TEST(HwViewportWords, DepthEncodings) {
    struct Case {
        HwDepthEncoding encoding;
        double v;
        bool depth16In24;
        uint32_t expect;
    } cases[] = {
        {kHwDepthFloat, 0.5, false, 0x3F000000},
        {kHwDepthFloat, 1.5, false, 0x3F800000},  // clamped to 1
        {kHwDepthFloat, -1.0, false, 0},
        {kHwDepth24, 0.5, false, 0x800000},
        {kHwDepth24, 1.0, false, 0xFFFFFF},
        {kHwDepth24, -0.1, false, 0},
        {kHwDepth24, 2.0, false, 0xFFFFFF},
        {kHwDepth16, 0.5, false, 0x8000},
        {kHwDepth16, 0.999, false, 0xFFBD},
        {kHwDepth16, 0.5, true, 0x8000},    // bits 16-23 mixed: ((w >> 9) & 0x7FFF) + 0x4000
        {kHwDepth16, 0.25, true, 0x6000},   // mixed
        {kHwDepth16, 0.001, true, 0x1062},  // bits 16-23 clear: (w & 0xFFFF) >> 2
        {kHwDepth16, 0.999, true, 0xEF9D},  // bits 16-23 set: ((w & 0xFFFF) >> 2) + 0xC000
        {kHwDepth16, 1.0, true, 0xFFFF},
        {kHwDepthNone, 0.5, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hwEncodeDepthValue(c.encoding, c.v, c.depth16In24), c.expect)
            << c.encoding << " " << c.v << " " << c.depth16In24;
    EXPECT_EQ(hwEncodeDepthValue(kHwDepthFloat, std::nan(""), false), 0u);

    // The depth kind: the view's depth-buffer-info word, else the stencil
    // view's, else 24-bit.
    HwFramebuffer fb{};
    EXPECT_EQ(hwFramebufferDepthKind(&fb), 1u);
    EXPECT_EQ(hwFramebufferDepthKind(nullptr), 1u);
    RM_VIEW_V7Q stencil{};
    stencil.Descriptor[2] = 0x43002602;
    stencil.Descriptor[3] = 2u << 18 | 0x3FFFF;
    fb.stencilView = &stencil;
    EXPECT_EQ(hwFramebufferDepthKind(&fb), 2u);
    stencil.Descriptor[2] = 0;
    EXPECT_EQ(hwFramebufferDepthKind(&fb), 1u) << "words that open with another register";
}

TEST(HwViewportWords, DepthRangesByDepthSurface) {
    struct Case {
        const char* what;
        uint32_t format, kind;
        bool depthView, depth16In24;
        uint32_t min, max;
    } cases[] = {
        {"no depth view: 24-bit", 0, 0, false, false, 0x400000, 0xBFFFFF},
        {"16-bit", 145, 0, true, false, 0x4000, 0xBFFF},
        {"16-bit kept in the 24-bit layout", 145, 0, true, true, 0x6000, 0x9FFF},
        {"24-bit with stencil", 402, 1, true, false, 0x400000, 0xBFFFFF},
        {"float", 119, 2, true, false, 0x3E800000, 0x3F400000},
        {"a format without depth takes the view's kind", 86, 2, true, false, 0x3E800000, 0x3F400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmitRig rig;
        if (c.depthView) rig.depth(c.format, c.kind);
        rig.hw->part.server.depth16In24Layout = c.depth16In24;
        for (auto& range : rig.gl->state.viewport.depthRanges) range[0] = 0.75, range[1] = 0.25;  // reversed
        HwDirtyState dirty{};
        dirty.rasterDirty[0] = 0x40;
        hwEmitViewportState(rig.gl.get(), rig.hw.get(), &dirty);
        const std::vector<uint32_t> words = rig.words();
        ASSERT_EQ(words.size(), 16u * 7);
        const uint32_t kind = c.depthView ? c.kind : 1;
        for (uint32_t i = 0; i < 16; ++i) {
            const std::vector<uint32_t> expect = {
                0x43002602,
                kind << 18,
                0x000C0000,  // Reg_Depth_Buffer_Info: depth kind
                0x43014001 + (i << 10),
                c.min,  // block 6 register 80 + i: the smaller value
                0x43018001 + (i << 10),
                c.max,  // block 6 register 96 + i: the larger value
            };
            EXPECT_EQ(std::vector<uint32_t>(words.begin() + 7 * i, words.begin() + 7 * i + 7), expect) << i;
        }
    }
}

TEST(HwViewportWords, ViewportTransforms) {
    struct Case {
        const char* what;
        bool inverted;
        uint32_t origin, depthMode;
        double n, f;
        float sy, oy, sz, oz, constantDepth;
    } cases[] = {
        {"lower left", false, kGlLowerLeft, kGlNegativeOneToOne, 0, 1, 50, 70, 0.5f, 0.5f, 0},
        {"upper left", false, kGlUpperLeft, kGlNegativeOneToOne, 0, 1, -50, 70, 0.5f, 0.5f, 0},
        {"y-inverted, lower left", true, kGlLowerLeft, kGlNegativeOneToOne, 0, 1, -50, 30, 0.5f, 0.5f, 0},
        {"y-inverted, upper left", true, kGlUpperLeft, kGlNegativeOneToOne, 0, 1, 50, 30, 0.5f, 0.5f, 0},
        {"zero to one", false, kGlLowerLeft, kGlZeroToOne, 0.2, 0.6, 50, 70, 0.6f - 0.2f, 0.2f, 0},
        {"one depth value", false, kGlLowerLeft, kGlNegativeOneToOne, 0.25, 0.25, 50, 70, 0.5f, 0.5f, 0.25f},
        {"one depth value, zero to one", false, kGlLowerLeft, kGlZeroToOne, 0.25, 0.25, 50, 70, 1, 0, 0.25f},
        {"range clamped first", false, kGlLowerLeft, kGlZeroToOne, -1, 2, 50, 70, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmitRig rig;
        rig.fb.yInverted = c.inverted;
        rig.gl->state.clipControl.origin = c.origin;
        rig.gl->state.clipControl.depthMode = c.depthMode;
        const float vp[4] = {10, 20, 200, 100};
        memcpy(rig.gl->state.viewport.viewports[0], vp, sizeof vp);
        rig.gl->state.viewport.depthRanges[0][0] = c.n;
        rig.gl->state.viewport.depthRanges[0][1] = c.f;
        HwDirtyState dirty{};
        dirty.rasterDirty[0] = 0x20;
        hwEmitViewportState(rig.gl.get(), rig.hw.get(), &dirty);
        const std::vector<uint32_t> words = rig.words();
        ASSERT_EQ(words.size(), 17u);
        const uint32_t yExponent = uint32_t(std::ilogb((524288.0f - c.oy) / c.sy)) & 0xFF;
        const std::vector<uint32_t> expect = {
            0x4200AC01, bits(100),   // block 4 register 43: x scale w / 2
            0x4200EC01, bits(110),   // register 59: x offset x + w / 2
            0x42012C01, bits(c.sy),  // register 75: y scale
            0x42016C01, bits(c.oy),  // register 91: y offset
            0x4201AC01, bits(c.sz),  // register 107: z scale
            0x4201EC01, bits(c.oz),  // register 123: z offset
            0x42000E02, 12 | yExponent << 8,
            0xFFFF,                             // Reg_Gb_Exp0: guard-band exponents of x and y
            0x4380B001, bits(c.constantDepth),  // block 7 register 44: the depth of a one-value range
        };
        EXPECT_EQ(words, expect);
    }
}

// A draw whose stages cannot select another viewport gets the transform of
// viewport 0 alone; a vertex stage that writes the viewport index gets one
// for each viewport in use, the next at its own registers.
TEST(HwViewportWords, TransformsOfTheViewportsInUse) {
    EmitRig rig;
    rig.gl->state.viewport.usedViewportCount = 3;
    HwDirtyState dirty{};
    dirty.rasterDirty[0] = 0x20;
    hwEmitViewportState(rig.gl.get(), rig.hw.get(), &dirty);
    EXPECT_EQ(rig.words().size(), 17u) << "no stage writes the viewport index";
    const uint32_t kinds[] = {0, 23};  // position, viewport index
    HwShaderDescriptor desc{};
    desc.outputKinds = kinds;
    desc.outputCount = 2;
    HwShader vertex{};
    vertex.desc = &desc;
    rig.hw->draw.vertexShader = &vertex;
    hwEmitViewportState(rig.gl.get(), rig.hw.get(), &dirty);
    const std::vector<uint32_t> words = rig.words();
    ASSERT_EQ(words.size(), 3u * 17);
    EXPECT_EQ(words[17], 0x4200AC01u + (1u << 10));
    EXPECT_EQ(words[34], 0x4200AC01u + (2u << 10));
}

TEST(HwViewportWords, PointRuleAndDepthBounds) {
    const struct {
        uint8_t sprite;
        int32_t api;
        bool inverted;
        uint32_t rule;
    } rules[] = {
        {1, kApiCore, false, 0}, {1, kApiCore, true, 2},  {0, kApiGles2, false, 0},
        {0, kApiGles2, true, 2}, {0, kApiCore, false, 3}, {0, kApiCompat, true, 1},
    };
    for (const auto& r : rules) {
        EmitRig rig;
        rig.gl->state.enables.pointSprite = r.sprite;
        rig.gl->api = r.api;
        rig.fb.yInverted = r.inverted;
        hwEmitPointRuleState(rig.gl.get(), rig.hw.get(), &rig.hw->dirty);
        const std::vector<uint32_t> expect = {0x42000602, r.rule << 29, 0x60000000};  // Rule_For_Point
        EXPECT_EQ(rig.words(), expect) << int(r.sprite) << " " << r.api << " " << r.inverted;
    }

    const struct {
        const char* what;
        uint32_t format;
        float min, max;
        uint32_t first, second;
    } bounds[] = {
        {"24-bit, reversed range in order", 134, 0.75f, 0.25f, 0x400000, 0xBFFFFF},
        {"16-bit", 145, 0.25f, 0.75f, 0x4000, 0xBFFF},
        {"float keeps the order given", 404, 0.75f, 0.25f, 0x3F400000, 0x3E800000},
        {"float clamped", 119, -1.0f, 3.0f, 0, 0x3F800000},
        {"no depth format", 86, 0.25f, 0.75f, 0, 0},
    };
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.what);
        EmitRig rig;
        rig.depth(b.format, 1);
        rig.gl->state.depth.boundsMin = b.min;
        rig.gl->state.depth.boundsMax = b.max;
        hwEmitDepthBoundsState(rig.gl.get(), rig.hw.get());
        const std::vector<uint32_t> expect = {0x43013802, b.first, b.second};  // Reg_Depth_Bound_Start, _End
        EXPECT_EQ(rig.words(), expect);
    }
    EmitRig rig;
    hwEmitDepthBoundsState(rig.gl.get(), rig.hw.get());
    EXPECT_TRUE(rig.words().empty()) << "no depth view";
}

TEST(HwViewportWords, ChannelMasksOfSurfaceFormats) {
    const struct {
        uint32_t format, mask;
    } cases[] = {
        {40, 3},  {42, 3},  {113, 3}, {380, 3}, {57, 7},  {93, 7},  {395, 7}, {401, 7},
        {121, 1}, {149, 1}, {179, 1}, {379, 1}, {184, 8}, {86, 15}, {0, 15},  {402, 15},
    };
    for (const auto& c : cases) EXPECT_EQ(hwSurfaceFormatChannelMask(c.format), c.mask) << c.format;
}

struct RasterCase {
    const char* what;
    uint8_t raster[5];
    std::function<void(EmitRig&)> set;
    std::vector<uint32_t> expect;
};

TEST(HwRasterGroups, EachGroupWritesItsFields) {
    const RasterCase cases[] = {
        {"cull enable, front and face",
         {0x07, 0, 0, 0, 0},
         [](EmitRig& r) {
             r.gl->state.enables.cullFace = 1;
             r.gl->state.polygon.cullFaceMode = kGlFront;
             r.gl->state.polygon.frontFace = kGlCw;
         },
         {0x42000202, 0x0000001C, 0x0000001C}},  // Reg_Tasfe_Ctrl: cull on, front culled, face bit 4
        {"counter-clockwise front faces of a window: no face bit",
         {0x05, 0, 0, 0, 0},
         [](EmitRig& r) { r.gl->state.polygon.frontFace = kGlCcw; },
         {0x42000202, 0x00000000, 0x00000014}},
        {"counter-clockwise on a y-inverted framebuffer",
         {0x01, 0, 0, 0, 0},
         [](EmitRig& r) {
             r.gl->state.polygon.frontFace = kGlCcw;
             r.fb.yInverted = 1;
         },
         {0x42000202, 0x00000010, 0x00000010}},
        {"polygon offset on a 24-bit depth target",
         {0, 0, 0x20, 0, 0},
         [](EmitRig& r) {
             r.depth(134, 1);
             r.gl->state.polygon.offsetUnits = 2;
             r.gl->state.polygon.offsetFactor = 1.5f;
         },
         {
             0x4202D401, bits(2 * std::ldexp(1.0f, -23)),  // block 4 register 181: units of two depth steps
             0x4202D801, bits(1.5f),                       // register 182: factor
             0x4202DC01, 0,                                // register 183: clamp
             0x42000202, 0x00000000, 0x00008000,           // Reg_Tasfe_Ctrl: scaled units
         }},
        {"polygon offset on a float depth target",
         {0, 0, 0x20, 0, 0},
         [](EmitRig& r) {
             r.depth(404, 2);
             r.gl->state.polygon.offsetUnits = 2;
             r.gl->state.polygon.offsetClamp = 0.5f;
         },
         {0x4202D401, bits(2), 0x4202D801, 0, 0x4202DC01, bits(0.5f), 0x42000202, 0x00008000, 0x00008000}},
        {"polygon offset, 16-bit depth on board 7",
         {0, 0, 0x20, 0, 0},
         [](EmitRig& r) {
             r.board(7);
             r.depth(145, 0);
             r.gl->state.polygon.offsetUnits = 1;
         },
         {0x4202D401, bits(std::ldexp(1.0f, -15)), 0x4202D801, 0, 0x4202DC01, 0, 0x42000202, 0, 0x00008000}},
        {"polygon offset, float depth on board 7: unscaled, bit 15 clear",
         {0, 0, 0x20, 0, 0},
         [](EmitRig& r) {
             r.board(7);
             r.gl->state.polygon.offsetUnits = 3;
         },
         {0x4202D401, bits(3), 0x4202D801, 0, 0x4202DC01, 0, 0x42000202, 0, 0x00008000}},
        {"polygon offset, a colour format as depth: no units",
         {0, 0, 0x20, 0, 0},
         [](EmitRig& r) {
             r.depth(86, 1);
             r.gl->state.polygon.offsetUnits = 3;
         },
         {0x4202D401, 0, 0x4202D801, 0, 0x4202DC01, 0, 0x42000202, 0, 0x00008000}},
        {"polygon modes and offset enables",
         {0, 0, 0xD0, 0x01, 0},
         [](EmitRig& r) {
             r.gl->state.polygon.frontMode = kGlPoint;
             r.gl->state.polygon.backMode = kGlLine;
             r.gl->state.enables.polygonOffsetFill = 1;
             r.gl->state.enables.polygonOffsetLine = 1;
         },
         // Front mode 2 in bits 18-19, back 1 in 20-21; fill bit 6, point
         // bit 8 (off), line bit 7.
         {0x42000202, 0x001800C0, 0x003C01C0}},
        {"filled polygons",
         {0, 0, 0x10, 0, 0},
         [](EmitRig& r) { r.gl->state.polygon.frontMode = r.gl->state.polygon.backMode = kGlFill; },
         {0x42000202, 0, 0x003C0000}},
        {"polygon stipple: the descriptor block's word", {0, 0, 0, 0x08, 0}, [](EmitRig&) {}, {0x95000000}},
        {"smooth line width on a multisampled framebuffer",
         {0, 0, 0x01, 0, 0},
         [](EmitRig& r) {
             r.fb.sampleCode = 1;
             r.gl->state.line.width = 2.5f;
             r.gl->state.line.roundedWidth = 3;
         },
         {
             0x4202D202, 0x0000027F, 0x07FFFFFF,  // Reg_Tas_Ctrl Line_Width: 2 << 8 | 0.5 x 255
             0x42000A02, 0x02000000, 0x02000000,  // Reg_Pre_Setup_Ctrl Skip_Frustum_Rej: wider than 1
         }},
        {"aliased width otherwise",
         {0, 0, 0x01, 0, 0},
         [](EmitRig& r) {
             r.gl->state.line.width = 2.5f;
             r.gl->state.line.roundedWidth = 1;
         },
         {0x4202D202, 0x00000100, 0x07FFFFFF, 0x42000A02, 0, 0x02000000}},
        {"smooth lines on a single-sampled window",
         {0, 0, 0x02, 0, 0},
         [](EmitRig& r) {
             r.hw->drawFramebuffer = &r.hw->windowFramebuffer;
             r.gl->state.enables.lineSmooth = 1;
             r.hw->draw.primitiveMode = 1;
         },
         {
             0x42000602, 0, 0x80000000,           // Reg_Tasfe_Ctrl_Misc: lines not multisampled
             0x42000202, 0x40000000, 0x40000000,  // Reg_Tasfe_Ctrl: smooth-line mode
             0x43012202, 0x00001000, 0x00001000,  // Reg_Rast_Ctrl: smooth-line mode
         }},
        {"restart with only the fixed index, and the index",
         {0x18, 0, 0, 0, 0},
         [](EmitRig& r) {
             r.gl->state.enables.primitiveRestartFixedIndex = 1;
             r.hw->draw.primitiveRestartIndex = 0xFFFF;
         },
         {
             0x4000E602, 0x00000001, 0x00000001,  // Reg_Csp_Misc_Control: restart on
             0x4000CE02, 0x0000FFFF, 0xFFFFFFFF,  // the restart index
         }},
        {"point size clamped to the maximum",
         {0, 0x20, 0, 0, 0},
         [](EmitRig& r) {
             r.gl->state.point.size = 100;
             r.gl->state.point.sizeMin = 1;
             r.gl->state.point.sizeMax = 2.5f;
         },
         {0x4202CC01, 0x00000280}},  // Reg_Point_Size: 2.5 x 256
        {"point size NaN",
         {0, 0x20, 0, 0, 0},
         [](EmitRig& r) {
             r.gl->state.point.size = std::numeric_limits<float>::quiet_NaN();
             r.gl->state.point.sizeMax = std::numeric_limits<float>::quiet_NaN();
             r.gl->state.point.sizeMin = std::numeric_limits<float>::quiet_NaN();
         },
         {0x4202CC01, 0}},
        {"point size past the field",
         {0, 0x20, 0, 0, 0},
         [](EmitRig& r) {
             r.gl->state.point.size = 1e9f;
             r.gl->state.point.sizeMax = 1e10f;
         },
         {0x4202CC01, 0x07FFFFFF}},
        {"edge flags ride with another raster byte",
         {0x08, 0, 0, 0, 0x01},
         [](EmitRig& r) { r.hw->draw.vertexShaderKey = kHwVertexKeyEdgeFlag; },
         {
             0x4000E602, 0, 0x00000001,           // Reg_Csp_Misc_Control: restart off
             0x42000A02, 0x00000400, 0x00000400,  // Reg_Pre_Setup_Ctrl Edge_Flag_En
         }},
        {"edge flags alone write nothing", {0, 0, 0, 0, 0x01}, [](EmitRig&) {}, {}},
        {"sprite origin at the top of a bottom-up framebuffer",
         {0, 0x80, 0, 0, 0},
         [](EmitRig& r) { r.gl->state.point.spriteCoordOrigin = kGlUpperLeft; },
         {0x42000A02, 0x00400000, 0x01C00000}},
        {"sprite origin at the top of a y-inverted framebuffer",
         {0, 0x80, 0, 0, 0},
         [](EmitRig& r) {
             r.gl->state.point.spriteCoordOrigin = kGlUpperLeft;
             r.fb.yInverted = 1;
         },
         {0x42000A02, 0, 0x01C00000}},
        {"depth range mode", {0, 0x02, 0, 0, 0}, [](EmitRig&) {}, {0x42000202, 0x00400000, 0x00400000}},
        {"depth range mode, zero to one",
         {0, 0x02, 0, 0, 0},
         [](EmitRig& r) { r.gl->state.clipControl.depthMode = kGlZeroToOne; },
         {0x42000202, 0, 0x00400000}},
        {"first-vertex convention clears all three",
         {0, 0x08, 0, 0, 0},
         [](EmitRig& r) { r.gl->state.lighting.provokingVertex = kGlFirstVertex; },
         {
             0x4000E602, 0, 0x00000200,  // Reg_Csp_Misc_Control Provokemode
             0x42000202, 0, 0x00004000,  // Reg_Tasfe_Ctrl Leading_Vtx
             0x41800A02, 0, 0x00000800,  // Reg_Eu_Fe_Glb Ogl_En
         }},
        {"last-vertex convention",
         {0, 0x08, 0, 0, 0},
         [](EmitRig& r) { r.gl->state.lighting.provokingVertex = kGlLastVertex; },
         {0x4000E602, 0x200, 0x200, 0x42000202, 0x4000, 0x4000, 0x41800A02, 0x800, 0x800}},
        {"flat quads from the context's byte",
         {0, 0, 0, 0x80, 0},
         [](EmitRig& r) { r.hw->draw.glFlatQuad = 1; },
         {0x4000E602, 0x00000800, 0x00000800}},
        {"flat quads from flat shading",
         {0, 0, 0, 0x80, 0},
         [](EmitRig& r) { r.hw->draw.vertexShaderKey = kHwVertexKeyFlat; },
         {0x4000E602, 0x00000800, 0x00000800}},
        {"point rule", {0, 0, 0, 0x10, 0}, [](EmitRig&) {}, {0x42000602, 0x60000000, 0x60000000}},
        {"frustum rejection skipped for wide points, whatever the other bytes",
         {0, 0, 0, 0, 0x04},
         [](EmitRig& r) {
             r.gl->state.point.size = 4;
             r.gl->state.point.sizeMax = 64;
         },
         {0x42000A02, 0x02000000, 0x02000000}},
        {"frustum rejection kept for small points and thin lines",
         {0, 0, 0, 0, 0x08},
         [](EmitRig& r) {
             r.gl->state.point.size = 1;
             r.gl->state.point.sizeMax = 64;
             r.gl->state.line.roundedWidth = 1;
         },
         {0x42000A02, 0, 0x02000000}},
        {"frustum rejection skipped by the context",
         {0, 0, 0, 0, 0x04},
         [](EmitRig& r) { r.hw->draw.frustumSkip = 1; },
         {0x42000A02, 0x02000000, 0x02000000}},
        {"groups in the chip's order",
         {0x84, 0x08, 0x01, 0, 0},
         [](EmitRig& r) {
             r.gl->state.enables.cullFace = 1;
             r.gl->state.line.roundedWidth = 1;
             r.gl->state.lighting.provokingVertex = kGlFirstVertex;
             const float vp[4] = {0, 0, 16, 8};
             memcpy(r.gl->state.viewport.viewports[0], vp, sizeof vp);
         },
         {
             0x42000202, 0x00000004, 0x00000004,                          // culling
             0x4202D202, 0x00000100, 0x07FFFFFF,                          // line width
             0x42000A02, 0,          0x02000000, 0x42002C01, 15 << 16,    // scissor from the viewport
             0x42006C01, 7 << 16,    0x4000E602, 0,          0x00000200,  // provoking vertex
             0x42000202, 0,          0x00004000, 0x41800A02, 0,          0x00000800,
         }},
    };
    for (const RasterCase& c : cases) {
        SCOPED_TRACE(c.what);
        EmitRig rig;
        memcpy(rig.hw->dirty.rasterDirty, c.raster, sizeof c.raster);
        c.set(rig);
        hwEmitDirtyStateGroups(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words(), c.expect);
    }
}

TEST(HwRasterGroups, FragmentConventionsAndKeptFacts) {
    HwShaderDescriptor desc{};
    HwShader fragment{};
    fragment.desc = &desc;
    // Pixel centre and fragment-coordinate inversion from the fragment
    // instance: the inversion is (lower-left origin == y-inverted) differing
    // from the instance's upper-left origin.
    const struct {
        const char* what;
        bool instance;
        uint8_t centre, upperLeft;
        uint32_t origin;
        bool inverted;
        uint32_t value;
    } conventions[] = {
        {"no instance", false, 0, 0, kGlLowerLeft, false, 0},
        {"no instance, y-inverted", false, 0, 0, kGlLowerLeft, true, 0x2000},
        {"integer centres", true, 1, 0, kGlLowerLeft, false, 0x1000},
        {"upper-left fragment origin", true, 0, 1, kGlLowerLeft, false, 0x2000},
        {"upper-left on y-inverted", true, 0, 1, kGlLowerLeft, true, 0},
        {"upper-left clip origin", true, 0, 0, kGlUpperLeft, false, 0x2000},
    };
    for (const auto& c : conventions) {
        SCOPED_TRACE(c.what);
        EmitRig rig;
        rig.hw->dirty.rasterDirty[3] = 0x60;
        desc.pixelCenterInteger = c.centre;
        desc.originUpperLeft = c.upperLeft;
        rig.hw->draw.fragmentShader = c.instance ? &fragment : nullptr;
        rig.gl->state.clipControl.origin = c.origin;
        rig.fb.yInverted = c.inverted;
        hwEmitDirtyStateGroups(rig.gl.get(), rig.hw.get());
        const std::vector<uint32_t> expect = {0x43800602, c.value, 0x3000};  // Reg_Iu_Ctrl_Ex bits 12-13
        EXPECT_EQ(rig.words(), expect);
    }

    // Post-depth coverage and the fragment-coordinate conventions go with a
    // changed fragment program, whatever the raster bytes hold.
    EmitRig rig;
    desc.postDepthCoverage = 1;
    desc.pixelCenterInteger = 1;
    desc.originUpperLeft = 0;
    rig.hw->draw.fragmentShader = &fragment;
    hwEmitDirtyStateGroups(rig.gl.get(), rig.hw.get());
    EXPECT_TRUE(rig.words().empty());
    rig.hw->dirty.stageDirty[kHwDirtyFragment].flags = kHwStageProgramChanged;
    hwEmitDirtyStateGroups(rig.gl.get(), rig.hw.get());
    EXPECT_EQ(rig.words(), (std::vector<uint32_t>{0x43800602, 0x1000, 0x3000,             // Reg_Iu_Ctrl_Ex bit 12
                                                  0x43800202, 0x80000000, 0x80000000}));  // Reg_Iu_Ctrl bit 31

    // Facts kept for later groups: the point-size mode marks the fragment
    // inputs, sprites are noted, the provoking vertex follows in the shadow.
    EmitRig kept;
    kept.hw->dirty.rasterDirty[1] = 0x10 | 0x40 | 0x08;
    kept.gl->state.enables.pointSprite = 1;
    kept.gl->state.lighting.provokingVertex = kGlLastVertex;
    kept.hw->draw.pointSizeMode = 0x08;
    hwEmitDirtyStateGroups(kept.gl.get(), kept.hw.get());
    EXPECT_EQ(kept.hw->draw.pointSizeMode, 0) << "no program is active";
    EXPECT_EQ(kept.hw->dirty.outputDirty[6], 0x08);
    EXPECT_EQ(kept.hw->draw.pointSpriteFlags, 1);
    EXPECT_EQ(kept.hw->part.server.pipelineConfigShadow[0] & 0x800, 0x800u);
    kept.gl->state.lighting.provokingVertex = kGlFirstVertex;
    hwEmitDirtyStateGroups(kept.gl.get(), kept.hw.get());
    EXPECT_EQ(kept.hw->part.server.pipelineConfigShadow[0] & 0x800, 0u);
}

TEST(HwRasterGroups, SmoothLineDecision) {
    // msaaLine and smoothLine by primitive, polygon mode, sample buffers,
    // the line option, clusters, tile-based rendering and board.
    const struct {
        const char* what;
        uint8_t smooth, multisample;
        uint32_t mode, frontMode;
        int32_t sampleBuffers;
        uint32_t option, sliceMask, renderPath, board;
        bool msaaLine, smoothLine;
    } cases[] = {
        {"smooth lines, one sample", 1, 0, 1, kGlFill, 0, 0, 1, 0, 0, false, true},
        {"smooth lines, multisampled", 1, 1, 1, kGlFill, 1, 0, 1, 0, 0, true, false},
        {"multisampled, GL_MULTISAMPLE off", 1, 0, 1, kGlFill, 1, 0, 1, 0, 0, false, false},
        {"adjacency lines", 1, 0, 10, kGlFill, 0, 0, 1, 0, 0, false, true},
        {"filled triangles are not smoothed", 1, 0, 4, kGlFill, 0, 0, 1, 0, 0, false, false},
        {"triangles drawn as lines", 1, 0, 4, kGlLine, 0, 0, 1, 0, 0, false, true},
        {"patches drawn as lines", 1, 0, 14, kGlLine, 0, 0, 1, 0, 0, false, false},
        {"smoothing off", 0, 1, 1, kGlFill, 1, 0, 1, 0, 0, true, false},
        {"line option on several clusters", 1, 0, 1, kGlFill, 0, 1, 0x11, 0, 0, false, false},
        {"line option on several clusters, board 23", 1, 1, 1, kGlFill, 0, 1, 0x11, 0, 23, false, true},
        {"line option, one cluster", 1, 1, 1, kGlFill, 1, 1, 1, 0, 0, true, false},
        {"line option, tile-based", 1, 0, 1, kGlFill, 0, 1, 0x11, 1, 0, false, true},
        {"line option, board 8", 1, 0, 1, kGlFill, 0, 1, 0x11, 0, 8, false, true},
        {"line option, board 7", 1, 0, 1, kGlFill, 0, 1, 0x11, 0, 7, false, true},
        {"line option, no lines at all", 1, 0, 4, kGlFill, 0, 1, 0x11, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmitRig rig;
        rig.hw->drawFramebuffer = &rig.hw->windowFramebuffer;
        rig.gl->visual.sampleBuffers = c.sampleBuffers;
        rig.gl->state.enables.lineSmooth = c.smooth;
        rig.gl->state.enables.multisample = c.multisample;
        rig.hw->draw.primitiveMode = c.mode;
        rig.gl->state.polygon.frontMode = c.frontMode;
        rig.gl->state.polygon.backMode = kGlFill;
        rig.hw->part.server.userSetting.words[3] = c.option;
        rig.hw->part.server.sliceMask = c.sliceMask;
        rig.hw->part.server.renderPath = c.renderPath;
        rig.board(c.board);
        const HwLineMode m = hwSmoothLineMode(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(m.msaaLine, c.msaaLine);
        EXPECT_EQ(m.smoothLine, c.smoothLine);
    }
    // A user framebuffer's sample buffers come from its own sample code.
    EmitRig rig;
    EXPECT_FALSE(hwDrawFramebufferSampleBuffers(rig.gl.get(), rig.hw.get()));
    rig.fb.sampleCode = 2;
    EXPECT_TRUE(hwDrawFramebufferSampleBuffers(rig.gl.get(), rig.hw.get()));
}

}  // namespace
