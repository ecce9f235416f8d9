// Pixel 1.x texture-register instructions from token streams to IR: the
// arithmetic each is lowered into, its sample request, the pads of the
// matrix groups, the depth forms, and the programs the checks refuse.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "gl_compile.h"
#include "ir_text.h"
#include "token_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;
using namespace tokens;

constexpr uint32_t kT = 3, kR = 0, kC = 2;  // texture, temporary and constant registers
using Words = std::vector<uint32_t>;

Words program(uint32_t minor, std::initializer_list<Words> instrs) {
    Words w = {ps(1, minor)};
    for (const Words& i : instrs) w.insert(w.end(), i.begin(), i.end());
    w.push_back(kSm3End);
    return w;
}
Words tex(uint32_t n) { return {sm3Op(66), sm3Dst(kT, n)}; }
Words op1(uint32_t op, uint32_t dst, uint32_t src) { return {sm3Op(op), sm3Dst(kT, dst), sm3Src(kT, src)}; }
Words movR0(uint32_t t) { return {sm3Op(1), sm3Dst(kR, 0), sm3Src(kT, t)}; }

// The instructions between the sample of `tex t0` (or the program's start)
// and the closing moves of r0 into the colour output.
std::vector<std::string> between(const Translated& t, bool afterFirstSample = true) {
    std::vector<std::string> out;
    bool on = !afterFirstSample;
    for (IrInstr* i : t.body()) {
        const std::string text = irText(i, t.ds.get());
        if (text.rfind("MOV r0.", 0) == 0) break;
        // The perspective divide of the pixel inputs before the program.
        if (text.rfind("RCP t", 0) == 0 && text.find(" i48.w") != std::string::npos) continue;
        if (text.rfind("FMUL i", 0) == 0) continue;
        if (on) out.push_back(text);
        if (text.rfind("SAMP r12136.x", 0) == 0) on = true;
    }
    return out;
}

std::string quoted(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\"" + l + "\", ";
    return s;
}

// t#n is register 12136 + n; coordinate set n input i(n + 2); float
// constant 226 + n (the bump matrix of stage n) is register n + 2 of the
// constant group 14 (c229384 + 4 x (n + 2) + component), 234 + n register
// n + 10 of it.
TEST(IltTextureRegisters, EachInstructionOnASmallProgram) {
    const struct {
        const char* name;
        Words stream;
        std::vector<std::string> ir;
    } rows[] = {
        {"texbem t1, t0: d = t0.x M.xy + t0.y M.zw + T1.xy, sample of stage 1 at d",
         program(1, {tex(0), op1(67, 1, 0), movR0(1)}),
         {"FMUL t0.x r12136.x c229388", "FMUL t0.y r12136.x c229389", "FMAD t0.x r12136.y c229390 t0.x",
          "FMAD t0.y r12136.y c229391 t0.y", "FADD t0.x t0.x i3.x", "FADD t0.y t0.y i3.y", "MOV t1.x t0.x",
          "MOV t1.y t0.y", "SAMP r12137.x t1.x void void"}},
        {"texbeml t1, t0: then the sample scaled by t0.z L.x + L.y",
         program(1, {tex(0), op1(68, 1, 0), movR0(1)}),
         {"FMUL t0.x r12136.x c229388", "FMUL t0.y r12136.x c229389", "FMAD t0.x r12136.y c229390 t0.x",
          "FMAD t0.y r12136.y c229391 t0.y", "FADD t0.x t0.x i3.x", "FADD t0.y t0.y i3.y", "MOV t1.x t0.x",
          "MOV t1.y t0.y", "SAMP r12137.x t1.x void void", "FMUL t0.z r12136.z c229420", "FADD t0.z t0.z c229421",
          "FMUL r12137.x r12137.x t0.z", "FMUL r12137.y r12137.y t0.z", "FMUL r12137.z r12137.z t0.z",
          "FMUL r12137.w r12137.w t0.z"}},
        {"texreg2ar t1, t0 samples stage 1 at (t0.a, t0.r)",
         program(1, {tex(0), op1(69, 1, 0), movR0(1)}),
         {"MOV t0.x r12136.w", "MOV t0.y r12136.x", "SAMP r12137.x t0.x void void"}},
        {"texreg2gb t1, t0 samples stage 1 at (t0.g, t0.b)",
         program(1, {tex(0), op1(70, 1, 0), movR0(1)}),
         {"MOV t0.x r12136.y", "MOV t0.y r12136.z", "SAMP r12137.x t0.x void void"}},
        {"texm3x2pad t1, t0 and texm3x2tex t2, t0: u = T1.t0, v = T2.t0, stage 2 sampled",
         program(1, {tex(0), op1(71, 1, 0), op1(72, 2, 0), movR0(2)}),
         {"FMUL t0.x i3.x r12136.x", "FMAD t0.x i3.y r12136.y t0.x", "FMAD t0.x i3.z r12136.z t0.x",
          "FMUL t1.x i4.x r12136.x", "FMAD t1.x i4.y r12136.y t1.x", "FMAD t1.x i4.z r12136.z t1.x", "MOV t0.y t1.x",
          "MOV t2.x t0.x", "MOV t2.y t0.y", "SAMP r12138.x t2.x void void"}},
        {"texm3x2depth: depth = u / v, 1.0 where v is 0",
         program(3, {tex(0), op1(71, 1, 0), op1(84, 2, 0), movR0(0)}),
         {"FMUL t0.x i3.x r12136.x", "FMAD t0.x i3.y r12136.y t0.x", "FMAD t0.x i3.z r12136.z t0.x",
          "FMUL t1.x i4.x r12136.x", "FMAD t1.x i4.y r12136.y t1.x", "FMAD t1.x i4.z r12136.z t1.x", "MOV t0.y t1.x",
          "FCMP t2.x t0.y #0x0", "B t2.x #0x0", "MOVIMM o8.x #0x3f800000", "B p2049.x", "RCP t3.z t0.y",
          "FMUL o8.x t0.x t3.z"}},
        {"texdp3tex t1, t0: sample at (T1.t0, 0, 0)",
         program(2, {tex(0), op1(83, 1, 0), movR0(1)}),
         {"FMUL r12137.x i3.x r12136.x", "FMAD r12137.x i3.y r12136.y r12137.x", "FMAD r12137.x i3.z r12136.z r12137.x",
          "MOVIMM r12137.y #0x0", "MOVIMM r12137.z #0x0", "MOV t0.x r12137.x", "MOV t0.y r12137.y", "MOV t0.z r12137.z",
          "SAMP r12137.x t0.x void void"}},
        {"texdp3 t1, t0: the dot product in every component",
         program(2, {tex(0), op1(85, 1, 0), movR0(1)}),
         {"FMUL r12137.x i3.x r12136.x", "FMAD r12137.x i3.y r12136.y r12137.x", "FMAD r12137.x i3.z r12136.z r12137.x",
          "MOV r12137.y r12137.x", "MOV r12137.z r12137.x", "MOV r12137.w r12137.x"}},
        {"texm3x3 t3, t0 after two pads: three rows, w = 1.0",
         program(2, {tex(0), op1(73, 1, 0), op1(73, 2, 0), op1(86, 3, 0), movR0(3)}),
         {"FMUL r12139.x i3.x r12136.x", "FMAD r12139.x i3.y r12136.y r12139.x", "FMAD r12139.x i3.z r12136.z r12139.x",
          "FMUL t0.x i4.x r12136.x", "FMAD t0.x i4.y r12136.y t0.x", "FMAD t0.x i4.z r12136.z t0.x",
          "MOV r12139.y t0.x", "FMUL t1.x i5.x r12136.x", "FMAD t1.x i5.y r12136.y t1.x",
          "FMAD t1.x i5.z r12136.z t1.x", "MOV r12139.z t1.x", "MOVIMM r12139.w #0x3f800000"}},
        {"texm3x3vspec: the eye from the w of the three coordinate sets, R = 2 N (N.E) / (N.N) - E",
         program(1, {tex(0), op1(73, 1, 0), op1(73, 2, 0), op1(77, 3, 0), movR0(3)}),
         {"MOV t0.x i3.w",
          "MOV t0.y i4.w",
          "MOV t0.z i5.w",
          "FMUL t1.x i3.x r12136.x",
          "FMAD t1.x i3.y r12136.y t1.x",
          "FMAD t1.x i3.z r12136.z t1.x",
          "FMUL t5.x i4.x r12136.x",
          "FMAD t5.x i4.y r12136.y t5.x",
          "FMAD t5.x i4.z r12136.z t5.x",
          "MOV t1.y t5.x",
          "FMUL t6.x i5.x r12136.x",
          "FMAD t6.x i5.y r12136.y t6.x",
          "FMAD t6.x i5.z r12136.z t6.x",
          "MOV t1.z t6.x",
          "FMUL t7.x t1.x t0.x",
          "FMAD t7.x t1.y t0.y t7.x",
          "FMAD t7.x t1.z t0.z t7.x",
          "MOV t2.w t7.x",
          "FMUL t8.x t1.x t1.x",
          "FMAD t8.x t1.y t1.y t8.x",
          "FMAD t8.x t1.z t1.z t8.x",
          "MOV t3.w t8.x",
          "RCP t3.w t3.w",
          "FMUL t2.w t2.w t3.w",
          "FADD t2.w t2.w t2.w",
          "FMAD t4.x t2.w t1.x -t0.x",
          "FMAD t4.y t2.w t1.y -t0.y",
          "FMAD t4.z t2.w t1.z -t0.z",
          "MOV t9.x t4.x",
          "MOV t9.y t4.y",
          "MOV t9.z t4.z",
          "SAMP r12139.x t9.x void void"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Translated t(r.stream);
        ASSERT_EQ(t.status, SCM_OK);
        const std::vector<std::string> got = between(t);
        EXPECT_EQ(got, r.ir) << quoted(got);
        EXPECT_EQ(t.ds->program->texPadCount, 0u);  // every group's last instruction empties the pads
    }
}

TEST(IltTextureRegisters, TexdepthDividesR5AndMarksTheDepthOutput) {
    Translated t(program(4, {{sm3Op(87), sm3Dst(kR, 5)}, {sm3Op(1), sm3Dst(kR, 0), sm3Src(kR, 5)}}));
    ASSERT_EQ(t.status, SCM_OK);
    const std::vector<std::string> ir = {"FCMP t0.x r5.y #0x0", "B t0.x #0x0",   "MOVIMM o8.x #0x3f800000",
                                         "B p2049.x",           "RCP t1.z r5.y", "FMUL o8.x r5.x t1.z"};
    const std::vector<std::string> got = between(t, false);
    EXPECT_EQ(got, ir) << quoted(got);
    EXPECT_TRUE(t.ds->shaderProps[0] & 1);
}

TEST(IltTextureRegisters, BumpConstantsAreMarkedRead) {
    Translated t(program(1, {tex(0), op1(68, 2, 0), movR0(2)}));
    ASSERT_EQ(t.status, SCM_OK);
    // Constants 228 (the matrix of stage 2) and 236 (its luminance), all four components.
    const ScmFloatConstGroup& g = t.ds->floatConstGroups[14];
    EXPECT_EQ((g.header[4] >> (4 * 4)) & 0xF, 0xFu);
    EXPECT_EQ((g.header[5] >> (4 * 4)) & 0xF, 0xFu);
}

// Programs the checks refuse, and matrix groups without the pads their last
// instruction reads (or with more pads than a group has): the compile fails
// with the walk's status instead of reading past the pads.
TEST(IltTextureRegisters, RefusedPrograms) {
    const struct {
        const char* name;
        Words stream;
    } rows[] = {
        {"source register not below the destination", program(1, {tex(1), op1(67, 0, 1), movR0(0)})},
        {"texbem in pixel 1.0", program(0, {tex(0), op1(67, 1, 0), movR0(1)})},
        {"texreg2rgb before pixel 1.2", program(1, {tex(0), op1(82, 1, 0), movR0(1)})},
        {"texm3x2depth before pixel 1.3", program(2, {tex(0), op1(71, 1, 0), op1(84, 2, 0), movR0(0)})},
        {"texdepth in pixel 1.3", program(3, {{sm3Op(87), sm3Dst(kR, 5)}, movR0(0)})},
        {"texm3x3spec whose eye is no constant", program(1, {tex(0),
                                                             op1(73, 1, 0),
                                                             op1(73, 2, 0),
                                                             {sm3Op(76), sm3Dst(kT, 3), sm3Src(kT, 0), sm3Src(kT, 0)},
                                                             movR0(3)})},
        {"texm3x2tex without its pad", program(1, {tex(0), op1(72, 2, 0), movR0(2)})},
        {"texm3x3tex after one pad", program(1, {tex(0), op1(73, 1, 0), op1(74, 3, 0), movR0(3)})},
        {"three pads before texm3x3tex",
         program(1, {tex(0), op1(73, 1, 0), op1(73, 2, 0), op1(73, 3, 0), op1(74, 4, 0), movR0(3)})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Translated t(r.stream);
        EXPECT_EQ(t.status, SCM_E_INVALIDARG);
    }
}

// The instructions compile through the exported entry to EU code that
// samples and lists.
TEST(IltTextureRegisters, ProgramsReachEuCode) {
    const Words programs[] = {
        program(1, {tex(0), op1(67, 1, 0), movR0(1)}),
        program(
            1,
            {tex(0), op1(73, 1, 0), op1(73, 2, 0), {sm3Op(76), sm3Dst(kT, 3), sm3Src(kT, 0), sm3Src(kC, 0)}, movR0(3)}),
        program(3, {tex(0), op1(71, 1, 0), op1(84, 2, 0), movR0(0)}),
        program(2, {tex(0), op1(83, 1, 0), op1(82, 2, 1), movR0(2)}),
    };
    for (const Words& s : programs) {
        GlCompile c(s, false);
        ASSERT_EQ(c.result, 1u);
        ASSERT_GT(c.codeWords(), 0u);
        EXPECT_TRUE(c.roundTrips());
    }
}

}  // namespace
