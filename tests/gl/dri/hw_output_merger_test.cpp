// Output-merger words of a draw: encodings, blending, logic operation,
// depth and stencil tests with the Z-cull key facts, multisampling and the
// destination groups, each group run with the dirty bytes that select it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/chip/rm_resource.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_output_merger.h"
#include "gl/hw/hw_shader.h"
#include "tests/gl/dri/hw_emit_rig.h"

namespace {

using dritest::EmitRig;

constexpr uint32_t kGlZero = 0, kGlOne = 1;
constexpr uint32_t kGlSrcAlpha = 0x0302, kGlOneMinusSrcAlpha = 0x0303, kGlSrc1Color = 0x88F9;
constexpr uint32_t kGlFuncAdd = 0x8006, kGlFuncSubtract = 0x800A, kGlMin = 0x8007;
constexpr uint32_t kGlMultiply = 0x9294;
constexpr uint32_t kGlNever = 0x0200, kGlLess = 0x0201, kGlEqual = 0x0202, kGlLequal = 0x0203, kGlAlways = 0x0207;
constexpr uint32_t kGlKeep = 0x1E00, kGlZeroOp = 0, kGlReplace = 0x1E01, kGlIncr = 0x1E02;
constexpr uint32_t kGlXor = 0x1506;

// A rig whose framebuffer has colour views in the given slots, each with
// its own blend arrays.
struct OutputRig : EmitRig {
    RM_VIEW_V7Q views[8] = {};
    uint8_t blendEnables[8] = {};
    uint32_t srcRgb[8], dstRgb[8], srcAlpha[8], dstAlpha[8], eqRgb[8], eqAlpha[8];

    explicit OutputRig(std::initializer_list<std::pair<uint32_t, uint32_t>> slots = {{0, 86}}) {
        for (uint32_t i = 0; i < 8; ++i) {
            srcRgb[i] = srcAlpha[i] = kGlOne;
            dstRgb[i] = dstAlpha[i] = kGlZero;
            eqRgb[i] = eqAlpha[i] = kGlFuncAdd;
        }
        ColorBufferState& c = gl->state.colorBuffer;
        c.blendSrcRGB = srcRgb, c.blendDstRGB = dstRgb, c.blendSrcAlpha = srcAlpha, c.blendDstAlpha = dstAlpha;
        c.blendEquationRGB = eqRgb, c.blendEquationAlpha = eqAlpha;
        gl->state.enables.blendEnables = blendEnables;
        for (const auto& [slot, format] : slots) {
            views[slot].Format = Hw_Surf_Format(format);
            fb.targets[slot] = &views[slot];
            fb.drawBufferIndex[slot] = slot;
            hw->draw.boundTargets |= uint8_t(1u << slot);
            hw->draw.targetFormats[slot] = format;
        }
    }
    void blend(uint32_t slot, uint32_t src, uint32_t dst, uint32_t eq) {
        blendEnables[slot] = 1;
        srcRgb[slot] = srcAlpha[slot] = src;
        dstRgb[slot] = dstAlpha[slot] = dst;
        eqRgb[slot] = eqAlpha[slot] = eq;
    }
    std::vector<uint32_t> emit(std::initializer_list<std::pair<uint32_t, uint8_t>> dirty) {
        for (const auto& [index, value] : dirty) hw->dirty.outputDirty[index] = value;
        hwEmitRenderTargetState(gl.get(), hw.get());
        return words();
    }
};

// The two enables written after the blend slots.
std::vector<uint32_t> euEnables(bool on) {
    return {
        0x43012202, on ? 0x200u : 0u, 0x200,  // Reg_Rast_Ctrl Eub_En
        0x43800602, on ? 1u : 0u,     0x1,    // Reg_Iu_Ctrl_Ex Eu_Blending_En
    };
}

std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(HwOutputMerger, Encodings) {
    const struct {
        uint32_t gl, code;
    } factors[] = {{0, 0},       {1, 1},       {0x300, 2},   {0x301, 3},   {0x302, 4},   {0x303, 5},   {0x304, 6},
                   {0x305, 7},   {0x306, 8},   {0x307, 9},   {0x308, 10},  {0x8001, 11}, {0x8002, 12}, {0x8003, 13},
                   {0x8004, 14}, {0x88F9, 16}, {0x88FA, 17}, {0x8589, 18}, {0x88FB, 19}, {0x1234, 0}},
      equations[] = {{0x8006, 0}, {0x800A, 1}, {0x800B, 2}, {0x8008, 3}, {0x8007, 4}, {0x9294, 0}},
      compares[] = {{0x200, 0}, {0x201, 1}, {0x202, 2}, {0x203, 3}, {0x204, 4}, {0x205, 5}, {0x206, 6}, {0x207, 7}},
      stencilOps[] = {{0x1E00, 0}, {0, 1},      {0x1E01, 2}, {0x1E02, 3},
                      {0x1E03, 4}, {0x150A, 5}, {0x8507, 6}, {0x8508, 7}},
      alphaOne[] = {{4, 399},  {5, 400},  {6, 401},   {23, 396},  {24, 394}, {25, 397}, {26, 395},
                    {27, 398}, {55, 393}, {56, 57},   {59, 61},   {86, 88},  {87, 392}, {97, 390},
                    {98, 389}, {99, 391}, {157, 388}, {162, 387}, {91, 91}};
    for (const auto& f : factors) EXPECT_EQ(hwBlendFactorCode(f.gl), f.code) << std::hex << f.gl;
    for (const auto& e : equations) EXPECT_EQ(hwBlendEquationCode(e.gl), e.code) << std::hex << e.gl;
    for (const auto& c : compares) EXPECT_EQ(hwCompareFuncCode(c.gl), c.code) << std::hex << c.gl;
    for (const auto& s : stencilOps) EXPECT_EQ(hwStencilOpCode(s.gl), s.code) << std::hex << s.gl;
    for (const auto& a : alphaOne) EXPECT_EQ(hwAlphaOneFormat(a.gl), a.code) << a.gl;
    // GL_CLEAR .. GL_SET.
    const uint32_t logicOps[16] = {30, 8, 9, 0, 10, 16, 12, 4, 20, 28, 1, 5, 2, 6, 24, 31};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(hwLogicOpCode(0x1500 + i), logicOps[i]) << i;

    // Blend colours by format family.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        uint32_t format;
        float rgba[4];
        uint32_t words[2];
    } colours[] = {
        {"8-bit", 86, {1.0f, 0.5f, -1.0f, 2.0f}, {255 << 16 | 127, 0 << 16 | 255}},
        {"10-bit", 55, {0.5f, 1.0f, 0.0f, 0.25f}, {512 << 16 | 1023, 0 << 16 | 256}},
        {"signed 8-bit", 98, {-1.0f, 0.5f, -0.5f, 3.0f}, {0xFF81u << 16 | 64, 0xFFC0u << 16 | 127}},
        {"half", 23, {1.0f, 70000.0f, inf, 0.1f}, {0x3C00u << 16 | 0x7BFF, 0x7C00u << 16 | 0x2E66}},
        {"half, negative and tiny", 87, {-2.0f, 1e-6f, 0.0f, -0.0f}, {0xC000u << 16 | 0x0010, 0 << 16 | 0x8000}},
        {"a format the blender has no colour units for", 1, {1, 1, 1, 1}, {0, 0}},
    };
    for (const auto& c : colours) {
        uint32_t words[2] = {~0u, ~0u};
        hwBlendColorWords(c.format, c.rgba, words);
        EXPECT_EQ(words[0], c.words[0]) << c.what;
        EXPECT_EQ(words[1], c.words[1]) << c.what;
    }
    EXPECT_EQ(hwHalfTowardZero(std::nanf("")) & 0x7C00, 0x7C00);
    EXPECT_NE(hwHalfTowardZero(std::nanf("")) & 0x3FF, 0);
}

TEST(HwOutputMerger, BlendSlots) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<uint32_t, uint32_t>> slots;
        std::function<void(OutputRig&)> set;
        uint8_t out0;
        std::vector<uint32_t> expect;
        uint32_t euMask, dualMask;
    } cases[] = {
        {"factors and equations of one slot",
         {{0, 86}},
         [](OutputRig& r) { r.blend(0, kGlSrcAlpha, kGlOneMinusSrcAlpha, kGlFuncAdd); },
         0x03,
         join({{0x4302C202, 4 | 5 << 5 | 4 << 16 | 5 << 21, 0x03FFFFFF}, euEnables(false)}),  // Reg_Bs_Blend_Ctl
         0,
         0},
        {"an advanced equation blends in the shader",
         {{0, 86}},
         [](OutputRig& r) { r.blend(0, kGlOne, kGlZero, kGlMultiply); },
         0x02,
         join({{0x4302C202, 0, 0xFC00},
               {0x4300CA02, rmGetEuBlendFormat_v7q(HSF_R8G8B8A8_UNORM, HSF_R8G8B8A8_UNORM) << 12 | 0x400,
                0x1F600},                    // Reg_Rt_Misc: EU blend format and enable
               {0x43006602, 0, 0x3F800000},  // Reg_Rt_Depth: slot 0's colour register
               euEnables(true)}),
         1,
         0},
        {"mixed slots: the enables follow the whole mask, not the last slot",
         {{0, 86}, {1, 86}},
         [](OutputRig& r) {
             r.blend(0, kGlOne, kGlZero, kGlMultiply);
             r.blend(1, kGlSrcAlpha, kGlOneMinusSrcAlpha, kGlFuncAdd);
         },
         0x04,
         join({{0x4300CA02, rmGetEuBlendFormat_v7q(HSF_R8G8B8A8_UNORM, HSF_R8G8B8A8_UNORM) << 12 | 0x400, 0x1F600},
               {0x43006602, 0, 0x3F800000},
               {0x4300D602, 0x200, 0x600},   // slot 1 Reg_Rt_Misc: fixed blending
               {0x43007202, 0, 0x3F800000},  // slot 1 Reg_Rt_Depth
               euEnables(true)}),
         1,
         0},
        {"a replace blend with GL_FUNC_SUBTRACT has fixed blending off",
         {{0, 86}},
         [](OutputRig& r) { r.blend(0, kGlOne, kGlZero, kGlFuncSubtract); },
         0x04,
         // Becoming a replace blend sends the destination reads again.
         join({{0x4300CA02, 0, 0x600}, {0x43006602, 0, 0x3F800000}, euEnables(false), {0x4300CA02, 0, 0x80}}),
         0,
         0},
        {"second-source factors of an enabled slot",
         {{0, 86}},
         [](OutputRig& r) { r.blend(0, kGlSrc1Color, kGlZero, kGlFuncAdd); },
         0x01,
         join({{0x4302C202, 16 | 16 << 16, 0x03FF03FF}, euEnables(false)}),
         0,
         1},
        {"second-source factors with blending off",
         {{0, 86}},
         [](OutputRig& r) {
             r.blend(0, kGlSrc1Color, kGlZero, kGlMin);
             r.blendEnables[0] = 0;
         },
         0x01,
         join({{0x4302C202, 16 | 16 << 16, 0x03FF03FF}, euEnables(false)}),
         0,
         0},
        {"blend colours: a slot of an unknown format gets zero words",
         {{0, 86}, {1, 1}},
         [](OutputRig& r) {
             const float c[4] = {1, 0, 0, 1};
             memcpy(r.gl->state.colorBuffer.blendColor, c, sizeof c);
             r.hw->draw.replaceBlend = 0x3;
         },
         0x08,
         join({{0x4302C402, 255 << 16, 255},  // block 6 registers 177-178: slot 0's colour
               {0x4302D002, 0, 0},            // registers 180-181: slot 1
               euEnables(false)}),
         0,
         0},
        {"slots without a view are skipped",
         {{1, 86}},
         [](OutputRig& r) { r.blend(1, kGlSrcAlpha, kGlOneMinusSrcAlpha, kGlFuncAdd); },
         0x01,
         join({{0x4302CE02, 4 | 5 << 5 | 4 << 16 | 5 << 21, 0x03FF03FF}, euEnables(false)}),
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputRig rig(c.slots);
        c.set(rig);
        EXPECT_EQ(rig.emit({{0, c.out0}}), c.expect);
        EXPECT_EQ(rig.hw->draw.euBlendMask, c.euMask);
        EXPECT_EQ(rig.hw->draw.dualSourceMask, c.dualMask);
        EXPECT_EQ(bool(rig.hw->draw.outputFlags & kHwOutputEuBlending), c.euMask != 0);
        EXPECT_EQ(bool(rig.hw->draw.outputFlags & kHwOutputDualSource), c.dualMask != 0);
    }

    // A slot that becomes a replace blend marks the destination reads.
    OutputRig rig;
    rig.hw->draw.replaceBlend = 0;
    rig.blend(0, kGlOne, kGlZero, kGlFuncAdd);
    rig.emit({{0, 0x01}});
    EXPECT_EQ(rig.hw->draw.replaceBlend, 1);
    EXPECT_EQ(rig.hw->dirty.outputDirty[9], 1);
    EXPECT_EQ(rig.hw->dirty.outputDirty[0] & 0x04, 0x04);
}

TEST(HwOutputMerger, WriteMasksLogicOpAndDepth) {
    {
        OutputRig rig({{0, 86}, {2, 121}});  // RGBA, and a red-only format
        rig.gl->state.colorBuffer.colorWriteMask[0][0] = 1;
        rig.gl->state.colorBuffer.colorWriteMask[0][3] = 1;
        rig.gl->state.colorBuffer.colorWriteMask[2][1] = 1;  // green of a red-only target
        const std::vector<uint32_t> expect = {
            0x4300CA02, 0x24, 0x3C,  // slot 0 Reg_Rt_Misc Rt_Write_Mask: R and A
            0x4300E202, 0x08, 0x3C,  // slot 2: G
        };
        EXPECT_EQ(rig.emit({{2, 0x01}}), expect);
        EXPECT_EQ(rig.hw->draw.writtenChannels, 0x01);
        EXPECT_EQ(rig.hw->dirty.outputDirty[6], 0x08);
    }
    {
        OutputRig rig({{0, 86}, {1, 86}});
        rig.gl->state.enables.colorLogicOp = 1;
        rig.gl->state.colorBuffer.logicOpMode = kGlXor;
        const std::vector<uint32_t> expect = {
            0x4300CA02, 12u << 24, 0x1F000000,  // slot 0 Reg_Rt_Misc Rop: GL_XOR
            0x4300D602, 12u << 24, 0x1F000000,  // slot 1
            0x4300CA02, 0x80,      0x80,        // D_Read_En: the logic operation reads the target
            0x4300D602, 0x80,      0x80,
        };
        EXPECT_EQ(rig.emit({{0, 0x40}}), expect);
        EXPECT_EQ(rig.hw->dirty.outputDirty[9], 1);
    }
    // Depth compare and the depth bits of the Z-cull key. Without a depth
    // buffer the test is off: every fragment passes and nothing is written.
    const struct {
        uint8_t test, writes;
        uint32_t func;
        bool depthBuffer;
        uint8_t key;
    } depths[] = {
        {1, 1, kGlLequal, true, 0x21},  {1, 0, kGlLequal, true, 0x01}, {1, 1, kGlEqual, true, 0x09},
        {1, 1, kGlNever, true, 0x05},   {0, 1, kGlAlways, true, 0x02}, {1, 1, 0x0205, true, 0x31},
        {1, 1, kGlLequal, false, 0x00}, {1, 1, kGlNever, false, 0x04}, {1, 1, kGlAlways, false, 0x02},
    };
    for (const auto& d : depths) {
        OutputRig rig;
        if (d.depthBuffer) rig.fb.depthView = &rig.depthView;
        rig.gl->state.enables.depthTest = d.test;
        rig.gl->state.depth.writeMask = d.writes;
        rig.gl->state.depth.func = d.func;
        rig.hw->draw.zcullKey[0] = 0xC0;
        const std::vector<uint32_t> expect = {0x43012E02, hwCompareFuncCode(d.func), 0x7};  // Reg_Zs_Ctl
        EXPECT_EQ(rig.emit({{2, 0x02}}), expect) << std::hex << d.func;
        EXPECT_EQ(rig.hw->draw.zcullKey[0], 0xC0 | d.key) << std::hex << d.func;
    }
    // Framebuffer size and orientation.
    OutputRig rig;
    rig.fb.yInverted = 1;
    const std::vector<uint32_t> expect = {
        0x43800801, 100 | 200 << 15,  // block 7 register 2: height, width
        0x43800602, 0x2,
        0x2,  // Reg_Iu_Ctrl_Ex Y_Invert_En
    };
    EXPECT_EQ(rig.emit({{11, 0x03}}), expect);
}

// A target bound by this draw (it was not in the bound set when the write
// masks went out) gets its write mask after its words: the view's words
// leave the mask bits alone, so without it the target would take no colour.
TEST(HwOutputMerger, ATargetBoundByTheDrawGetsItsWriteMask) {
    OutputRig rig({});
    RM_RESOURCE_V7Q resource{};
    rig.views[0].Format = Hw_Surf_Format(86);
    rig.views[0].pResource = &resource;
    rig.fb.targets[0] = &rig.views[0];
    for (uint32_t c = 0; c < 4; ++c) rig.gl->state.colorBuffer.colorWriteMask[0][c] = 1;
    const std::vector<uint32_t> w = rig.emit({{2, 0x01}, {8, 0x01}});
    EXPECT_EQ(rig.hw->draw.boundTargets, 1u);
    const std::vector<uint32_t> mask = {0x4300CA02, 0x3C, 0x3C};  // slot 0 Reg_Rt_Misc Rt_Write_Mask: all
    EXPECT_NE(std::search(w.begin(), w.end(), mask.begin(), mask.end()), w.end());
}

TEST(HwOutputMerger, StencilWordsAndKeyFacts) {
    auto face = [](StencilFaceState& s, uint32_t func, int32_t ref, uint32_t valueMask, uint32_t fail,
                   uint32_t depthFail, uint32_t depthPass,
                   uint32_t writeMask) { s = {func, ref, valueMask, fail, depthFail, depthPass, writeMask}; };
    // Registers: references clamped to the stencil's range, masks cut to it;
    // with the test off each face passes always and keeps its values.
    const struct {
        const char* what;
        bool packed, on;
        int32_t frontRef, backRef;
        std::vector<uint32_t> expect;
    } registers[] = {
        {"packed depth-stencil: 8 bits",
         true,
         true,
         300,
         -5,
         {
             0x43012E02, 255 << 5 | 0 << 13, 0x1FFFE0,                       // Reg_Zs_Ctl: references
             0x43013202, 3 | 0xFF << 16 | 0x2100 | 0xFFu << 24, 0xFFFF7777,  // front: compare, ops, masks
             0x43013602, 3 | 0xFF << 16 | 0x2100 | 0xFFu << 24, 0xFFFF7777,  // back
         }},
        {"packed depth-stencil, the test off",
         true,
         false,
         300,
         -5,
         {
             0x43012E02, 255 << 5 | 0 << 13, 0x1FFFE0,              // Reg_Zs_Ctl: references
             0x43013202, 7 | 0xFF << 16 | 0xFFu << 24, 0xFFFF7777,  // front: always, keep
             0x43013602, 7 | 0xFF << 16 | 0xFFu << 24, 0xFFFF7777,  // back
         }},
        {"no stencil target: every value 0",
         false,
         true,
         7,
         7,
         {0x43012E02, 0, 0x1FFFE0, 0x43013202, 0, 0xFFFF7777, 0x43013602, 0, 0xFFFF7777}},
    };
    for (const auto& r : registers) {
        SCOPED_TRACE(r.what);
        OutputRig rig;
        if (r.packed) {
            rig.depth(402, 1);
            rig.fb.packedDepthStencil = 1;
        }
        rig.gl->state.enables.stencilTest = r.on;
        StencilFaceState* f = rig.gl->state.stencil.effective;
        face(f[0], kGlLequal, r.frontRef, 0x1FF, kGlKeep, kGlZeroOp, kGlReplace, 0x3FF);
        face(f[1], kGlLequal, r.backRef, 0x1FF, kGlKeep, kGlZeroOp, kGlReplace, 0x3FF);
        EXPECT_EQ(rig.emit({{2, 0xE0}, {3, 0x07}}), r.expect);
    }

    // Key facts per face (bytes 1-3) and the stencil-on bit of byte 0. Both
    // faces get the same state, so each fact shows in both places.
    const struct {
        const char* what;
        uint8_t stencil;
        uint32_t func, valueMask, fail, depthFail, depthPass, writeMask;
        uint32_t depthFunc;
        uint8_t key[4];
    } keys[] = {
        {"stencil off passes", 0, kGlNever, 0xFF, kGlIncr, kGlIncr, kGlIncr, 0xFF, kGlLess, {0x00, 0x01, 0x08, 0x00}},
        {"always passes, replaces on depth pass",
         1,
         kGlAlways,
         0xFF,
         kGlIncr,
         kGlKeep,
         kGlReplace,
         0xFF,
         kGlLess,
         {0x80, 0x21, 0x0A, 0x11}},
        {"GL_NEVER depth clears the depth-pass codes",
         1,
         kGlAlways,
         0xFF,
         kGlIncr,
         kGlKeep,
         kGlReplace,
         0xFF,
         kGlNever,
         {0x80, 0x01, 0x08, 0x00}},
        {"never passes: the fail operation writes",
         1,
         kGlNever,
         0xFF,
         kGlIncr,
         kGlReplace,
         kGlReplace,
         0xFF,
         kGlLess,
         {0x80, 0x12, 0x90, 0x00}},
        {"a zero value mask with GL_LEQUAL",
         1,
         kGlLequal,
         0,
         kGlKeep,
         kGlKeep,
         kGlKeep,
         0xFF,
         kGlLess,
         {0x80, 0x05, 0x28, 0x00}},
        {"depth-fail and depth-pass write the same code",
         1,
         kGlLess,
         0xFF,
         kGlKeep,
         kGlZeroOp,
         kGlZeroOp,
         0xFF,
         kGlLess,
         {0x80, 0xE0, 0x06, 0x37}},
        {"a zero write mask gathers no operation",
         1,
         kGlLess,
         0xFF,
         kGlIncr,
         kGlZeroOp,
         kGlZeroOp,
         0,
         kGlLess,
         {0x80, 0x00, 0x00, 0x00}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        OutputRig rig;
        rig.depth(402, 1);
        rig.fb.packedDepthStencil = 1;
        rig.gl->state.enables.stencilTest = k.stencil;
        rig.gl->state.enables.depthTest = 1;
        rig.gl->state.depth.func = k.depthFunc;
        for (StencilFaceState& f : rig.gl->state.stencil.effective)
            face(f, k.func, 1, k.valueMask, k.fail, k.depthFail, k.depthPass, k.writeMask);
        // Facts of the last state do not outlive it; bits of other owners stay.
        rig.hw->draw.zcullKey[0] = 0x01;
        rig.hw->draw.zcullKey[1] = 0x0F;
        rig.hw->draw.zcullKey[3] = 0xC0;
        hwUpdateStencilZcullKey(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.hw->draw.zcullKey[0], 0x01 | k.key[0]);
        EXPECT_EQ(rig.hw->draw.zcullKey[1], k.key[1]);
        EXPECT_EQ(rig.hw->draw.zcullKey[2], k.key[2]);
        EXPECT_EQ(rig.hw->draw.zcullKey[3], 0xC0 | k.key[3]);
    }
}

// Alpha-to-one turned on over slot 0 (format 86): Reg_Bs_Blend_Ctl's
// factors of the slot written again, the two enables after the blend
// slots, Reg_Rt_Fmt of slot 0 in its alpha-one variant (88), then the
// slot's dither bit.
const std::vector<uint32_t> kAlphaOneWords =
    join({{0x4302C202, 0x10001, 0x03FF03FF}, euEnables(false), {0x4300C202, 88, 0x1FF}, {0x4300CA02, 0, 0x80}});

TEST(HwOutputMerger, MultisampleWords) {
    struct Case {
        const char* what;
        std::function<void(OutputRig&)> set;
        uint8_t out4;
        std::vector<uint32_t> expect;
        uint8_t out5 = 0;
    } cases[] = {
        {"four samples, multisampling on",
         [](OutputRig& r) {
             r.fb.sampleCode = 2;
             r.gl->state.enables.multisample = 1;
         },
         0x01,
         {
             0x42000202, 2u << 27,
             0x38000000,  // Reg_Tasfe_Ctrl: sample code
             0x43033202, 2u << 6,
             0x1C0,  // block 6 register 204: sample code
             0x43001202, 18,
             0xBF,  // Reg_Resolution_Ctrl: code x 9, no per-sample shading
             0x43012A02, 0,
             0x8400000,  // Reg_Zs_Req_Ctrl: no alpha to coverage
             0x44800A02, 0,
             0x4,  // Reg_Ps_Out_Cfg
             0x43012202, 0xF << 13 | 0x400,
             0x1FFFEC00,  // Reg_Rast_Ctrl: all four samples, MSAA
             0x43800602, 2u << 6,
             0x1C0,  // Reg_Iu_Ctrl_Ex: sample code
         }},
        {"multisampling off: every sample, whatever the coverage, rasterised as one",
         [](OutputRig& r) {
             r.fb.sampleCode = 2;
             r.gl->state.enables.sampleCoverage = 1;
             r.gl->state.multisample.coverageValue = 0.25f;
         },
         0x02,
         {0x43012202, 0xFFFF << 13, 0x1FFFEC00, 0x43800602, 2u << 6, 0x1C0}},
        {"inverted coverage of half the samples, then the sample mask",
         [](OutputRig& r) {
             r.fb.sampleCode = 2;
             r.gl->state.enables.multisample = 1;
             r.gl->state.enables.sampleCoverage = 1;
             r.gl->state.multisample.coverageValue = 0.5f;
             r.gl->state.multisample.coverageInvert = 1;
             r.gl->state.enables.sampleMask = 1;
             r.gl->state.sampleMaskWord = 0x7;
         },
         0x02,
         {0x43012202, 0x4 << 13 | 0x400, 0x1FFFEC00, 0x43800602, 2u << 6, 0x1C0}},
        // Alpha-to-one coming writes the blend factors again (they read the
        // fragment's alpha as 1), then Reg_Rt_Fmt of slot 0: 86 with alpha
        // one.
        {"alpha to one on slot 0",
         [](OutputRig& r) {
             r.fb.sampleCode = 1;
             r.gl->state.enables.multisample = 1;
             r.gl->state.enables.sampleAlphaToOne = 1;
         },
         0x80, kAlphaOneWords},
        {"alpha to one without a first draw buffer: the targets still take it",
         [](OutputRig& r) {
             r.fb.sampleCode = 1;
             r.gl->state.enables.multisample = 1;
             r.gl->state.enables.sampleAlphaToOne = 1;
             static const uint32_t none[1] = {0};
             r.gl->state.colorBuffer.drawBuffers = const_cast<uint32_t*>(none);
         },
         0x80, kAlphaOneWords},
        // Draw buffer 0 holding integers: no alpha is replaced.
        {"alpha to one over an integer draw buffer 0",
         [](OutputRig& r) {
             r.fb.sampleCode = 1;
             r.fb.integerTargets = 0x01;
             r.gl->state.enables.multisample = 1;
             r.gl->state.enables.sampleAlphaToOne = 1;
         },
         0x80,
         {}},
        {"per-sample shading from the fragment shader",
         [](OutputRig& r) {
             static HwShaderDescriptor desc{};
             static HwShader fs{};
             desc.perSample = 1;
             fs.desc = &desc;
             r.hw->draw.fragmentShader = &fs;
             r.fb.sampleCode = 3;
             r.gl->state.enables.multisample = 1;
         },
         0x01,
         {0x42000202, 3u << 27,   0x38000000,         0x43033202, 3u << 6,    0x1C0,      0x43001202,
          27 | 0x80,  0xBF,       0x43012A02,         0,          0x8400000,  0x44800A02, 0,
          0x4,        0x43012202, 0xFF << 13 | 0x400, 0x1FFFEC00, 0x43800602, 3u << 6,    0x1C0}},
        {"sample shading turned on alone: the per-sample frequency follows",
         [](OutputRig& r) {
             r.fb.sampleCode = 2;
             r.gl->state.enables.multisample = 1;
             r.gl->state.enables.sampleShading = 1;
             r.gl->state.multisample.minSampleShading = 1.0f;
         },
         0x00,
         {0x42000202, 2u << 27, 0x38000000, 0x43033202, 2u << 6, 0x1C0, 0x43001202, 18 | 0x80, 0xBF, 0x43012202,
          0xF << 13 | 0x400, 0x1FFFEC00, 0x43800602, 2u << 6, 0x1C0},
         0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputRig rig;
        c.set(rig);
        EXPECT_EQ(rig.emit({{4, c.out4}, {5, c.out5}}), c.expect);
        EXPECT_EQ(rig.hw->dirty.outputDirty[6] & 0xE0, 0xE0);
    }
}

TEST(HwOutputMerger, DestinationGroupsDitherAndDepthClass) {
    {
        // Slot 0 blends, slot 1 writes every channel, slot 2 writes some of
        // them through a view that needs the destination, slot 3 has none.
        OutputRig rig({{0, 86}, {1, 86}, {2, 86}});
        rig.blend(0, kGlSrcAlpha, kGlOneMinusSrcAlpha, kGlFuncAdd);
        for (uint32_t c = 0; c < 4; ++c) rig.gl->state.colorBuffer.colorWriteMask[1][c] = 1;
        rig.gl->state.colorBuffer.colorWriteMask[2][0] = 1;
        rig.views[2].ViewFlags = RM_VIEW_FLAG_MASKED_WRITE;
        const std::vector<uint32_t> expect = {
            0x4300CA02, 0x80, 0x80,  // slot 0 D_Read_En
            0x4300D602, 0x00, 0x80,  // slot 1
            0x4300E202, 0x80, 0x80,  // slot 2
        };
        EXPECT_EQ(rig.emit({{9, 1}}), expect);
        EXPECT_EQ(rig.hw->draw.destinationRead, 0x50);
    }
    {
        OutputRig rig({{0, 86}, {1, 86}});
        rig.hw->draw.fragmentOutputMask = 1;
        rig.hw->draw.writtenChannels = 0x02;
        EXPECT_EQ(rig.emit({{10, 1}}), (std::vector<uint32_t>{0x43012A02, 0x10000000, 0x10000000}));  // D_Alloc_En
        EXPECT_EQ(rig.hw->draw.zcullKey[6], 0x04);
        EXPECT_EQ(rig.hw->dirty.outputDirty[6], 0x60);
        rig.hw->draw.fragmentOutputMask = 0;
        EXPECT_EQ(rig.emit({{10, 1}}), (std::vector<uint32_t>{0x43012A02, 0, 0x10000000}));
        EXPECT_EQ(rig.hw->draw.zcullKey[6], 0x00);
    }
    {
        // Dither on the changed slots with a view; float targets never.
        OutputRig rig({{0, 86}, {1, 86}});
        rig.gl->state.enables.dither = 1;
        rig.fb.floatTargets = 0x02;
        rig.hw->dirty.outputDirty[1] = 1;
        rig.hw->dirty.outputDirty[8] = 0x07;
        hwEmitDither(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words(), (std::vector<uint32_t>{0x4300CA02, 0x40, 0x40, 0x4300D602, 0, 0x40}));
    }
    // The depth format class.
    const struct {
        bool view;
        uint32_t format;
        uint32_t flags;
    } classes[] = {{false, 0, kHwOutputDepth16},
                   {true, 145, kHwOutputDepth16},
                   {true, 402, kHwOutputDepth24},
                   {true, 119, 0},
                   {true, 86, kHwOutputDepth24}};
    for (const auto& c : classes) {
        OutputRig rig;
        rig.hw->draw.outputFlags = kHwOutputDepth24;
        if (c.view) rig.depth(c.format, 1);
        rig.emit({{6, 0x10}});
        EXPECT_EQ(rig.hw->draw.outputFlags & (kHwOutputDepth16 | kHwOutputDepth24), c.flags) << c.format;
    }
}

}  // namespace
