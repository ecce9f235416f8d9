// The two producers of EU code agree with the simulated GPU on what an
// instruction computes: each non-commutative operation encoded once by the
// back end's slot-word encoder and once by the kernel assembler runs in the
// simulated GPU's interpreter on the same registers, and both give the
// expected result. Two-source instructions compute source 0 op source 1,
// multiply-adds source 0 x source 1 + source 2, and SEL gives source 0 where
// its selector (source 2) is set; the assembly text names the sources from
// the last (source 2 or 1) to source 0.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/opt/opt_const_eval.h"
#include "df_fixture.h"
#include "gl_compile.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "tests/platform/eu_assemble.h"

namespace {

using namespace bectest;

uint32_t bitsOf(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// R1, R2 and R3 hold the operands, P3 is set when R3 is not zero; the
// result goes to R0.
uint32_t runWord(uint64_t lo, uint64_t hi, uint32_t r1, uint32_t r2, uint32_t r3, std::string& message) {
    uint8_t code[16];
    std::memcpy(code, &lo, 8);
    std::memcpy(code + 8, &hi, 8);
    simgpu::EuGroupSetup g;
    g.code = code;
    g.codeWords = 1;
    simgpu::EuInvocation inv;
    inv.r[1] = r1;
    inv.r[2] = r2;
    inv.r[3] = r3;
    inv.p[3] = r3 != 0;
    uint64_t budget = 10;
    if (simgpu::euRunInvocation(g, inv, budget, message) != simgpu::EuStatus::Ended) return 0xDEADBEEF;
    return inv.r[0];
}

struct OrderCase {
    const char* name;
    uint32_t op;
    std::vector<uint32_t> srcs;  // physical registers of sources 0, 1, 2
    uint32_t negate;             // bit k: source k negated
    int32_t subOp;               // compare code or shift of source 0
    bool isSigned;
    const char* text;  // the same instruction for the kernel assembler
    uint32_t r1, r2, r3, expected;
};

TEST(EuSimOperandOrder, BackEndAndAssemblerWordsComputeTheSame) {
    const float two = 2.0f, three = 3.0f, five = 5.0f;
    const OrderCase cases[] = {
        {"float subtract",
         EU_FADD,
         {1, 2},
         2,
         0,
         false,
         "FADD R0, -R2, R1",
         bitsOf(five),
         bitsOf(two),
         0,
         bitsOf(3.0f)},
        {"float subtract from",
         EU_FADD,
         {1, 2},
         1,
         0,
         false,
         "FADD R0, R2, -R1",
         bitsOf(five),
         bitsOf(two),
         0,
         bitsOf(-3.0f)},
        {"float less than",
         EU_FCMP,
         {1, 2},
         0,
         4,
         false,
         "FCMP_LT R0, R2, R1",
         bitsOf(two),
         bitsOf(three),
         0,
         0xFFFFFFFFu},
        {"float greater than", EU_FCMP, {1, 2}, 0, 1, false, "FCMP_GT R0, R2, R1", bitsOf(two), bitsOf(three), 0, 0},
        {"float less or equal", EU_FCMP, {1, 2}, 0, 6, false, "FCMP_LE R0, R2, R1", bitsOf(three), bitsOf(two), 0, 0},
        {"integer subtract", EU_IADD, {1, 2}, 2, 0, false, "IADD R0, -R2, R1", 7, 5, 0, 2},
        {"integer subtract from", EU_IADD, {1, 2}, 1, 0, false, "IADD R0, R2, -R1", 7, 5, 0, uint32_t(-2)},
        {"add of a left-shifted source 0", EU_IADD, {1, 2}, 0, 2, false, "IADD R0, R2, R1<<2", 3, 100, 0, 112},
        {"add of a right-shifted source 0",
         EU_IADD,
         {1, 2},
         0,
         -1,
         false,
         "IADD R0, R2, R1>>1",
         0x80000000u,
         1,
         0,
         0x40000001u},
        {"unsigned greater than", EU_ICMP, {1, 2}, 0, 1, false, "ICMP_GT R0, R2, R1", 0xFFFFFFFFu, 5, 0, 0xFFFFFFFFu},
        {"signed greater than", EU_ICMP, {1, 2}, 0, 1, true, "ICMP_GT.s R0, R2, R1", 0xFFFFFFFFu, 5, 0, 0},
        {"signed less than", EU_ICMP, {1, 2}, 0, 4, true, "ICMP_LT.s R0, R2, R1", 0xFFFFFFFFu, 5, 0, 0xFFFFFFFFu},
        {"shift left", EU_SHL, {1, 2}, 0, 0, false, "SHL R0, R2, R1", 3, 4, 0, 48},
        {"logical shift right", EU_SHR, {1, 2}, 0, 0, false, "SHR R0, R2, R1", 0x80000000u, 4, 0, 0x08000000u},
        {"arithmetic shift right", EU_SHR, {1, 2}, 0, 0, true, "SHR.s R0, R2, R1", 0x80000000u, 4, 0, 0xF8000000u},
        {"multiply-add",
         EU_FMAD,
         {1, 2, 3},
         0,
         0,
         false,
         "FMAD R0, R3, R2, R1",
         bitsOf(two),
         bitsOf(three),
         bitsOf(five),
         bitsOf(11.0f)},
        {"multiply-subtract",
         EU_FMAD,
         {1, 2, 3},
         4,
         0,
         false,
         "FMAD R0, -R3, R2, R1",
         bitsOf(two),
         bitsOf(three),
         bitsOf(five),
         bitsOf(1.0f)},
        {"select where set", EU_SEL, {1, 2, 3}, 0, 0, false, "SEL R0, P3, R2, R1", 10, 20, 1, 10},
        {"select where clear", EU_SEL, {1, 2, 3}, 0, 0, false, "SEL R0, P3, R2, R1", 10, 20, 0, 20},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        DfProgram p;
        IrInstr* i = p.add(c.op, 0, c.srcs);
        i->dstType = IR_REG_HW_GENERAL;
        for (size_t k = 0; k < c.srcs.size(); ++k) {
            i->src[k].opType = IR_REG_HW_GENERAL;
            i->src[k].mods = (c.negate >> k) & 1;
        }
        i->subOp = c.subOp;
        if (c.isSigned) i->branchMark |= IR_SIGNED;
        EuGroup g{};
        g.instrs[0] = i;
        uint32_t patches = 0;
        // A lone instruction takes the low half; the slot word's group bits stay clear.
        const uint64_t slot = euEncodeInstr(p.ds.get(), &g, 0, &patches) & ~(7ull << 61) & ~(1ull << 55);
        std::string message;
        EXPECT_EQ(runWord(slot, 0, c.r1, c.r2, c.r3, message), c.expected)
            << "back end word 0x" << std::hex << slot << ": " << message;

        const std::vector<uint8_t> code = simgpu_test::assemble(c.text);
        ASSERT_EQ(code.size(), 16u) << c.text;
        uint64_t lo, hi;
        std::memcpy(&lo, &code[0], 8);
        std::memcpy(&hi, &code[8], 8);
        EXPECT_EQ(runWord(lo, hi, c.r1, c.r2, c.r3, message), c.expected) << c.text << ": " << message;
        EXPECT_EQ(lo & 0xFFFFF, slot & 0xFFFFF) << "both put the same registers into sources 0 and 1";
    }
}

// FFB counts zero bits up to the first set one, from bit 0 (mode 0) or from
// bit 31 (mode 1), after inverting a negative word in the signed form; 32
// when no bit is set. The simulated GPU running the back end's word and the
// constant folder must both give that count: a program whose FFB is folded
// and one whose FFB runs would otherwise differ.
uint32_t zerosBeforeFirstSet(uint32_t word, bool fromTop, bool isSigned) {
    const uint32_t v = isSigned && (word & 0x80000000u) ? ~word : word;
    uint32_t n = 0;
    while (n < 32 && !(v & (fromTop ? 0x80000000u >> n : 1u << n))) ++n;
    return n;
}

TEST(EuSimOperandOrder, FindFirstBitRunsAsItFolds) {
    std::vector<uint32_t> words = {0, 1, 8, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x00010000u};
    uint32_t seed = 0x2545F491u;
    for (int k = 0; k < 24; ++k) {
        seed = seed * 1664525u + 1013904223u;
        // Random words with a random number of low and high bits cleared, so
        // both counts range over more than their first few values.
        const uint32_t low = (seed >> 3) & 31, high = (seed >> 8) & 31;
        words.push_back(((seed * 2654435761u) >> low << low) << high >> high);
    }
    for (const bool fromTop : {false, true})
        for (const bool isSigned : {false, true})
            for (const uint32_t word : words) {
                SCOPED_TRACE(testing::Message() << "FFB" << (isSigned ? ".s" : "") << (fromTop ? ".h" : "") << " of 0x"
                                                << std::hex << word);
                const uint32_t expected = zerosBeforeFirstSet(word, fromTop, isSigned);
                DfProgram p;
                IrInstr* i = p.add(EU_FFB, 0, {1, kImm}, {fromTop ? 1u : 0u});
                i->dstType = IR_REG_HW_GENERAL;
                i->src[0].opType = IR_REG_HW_GENERAL;
                if (isSigned) i->branchMark |= IR_SIGNED;

                EuGroup g{};
                g.instrs[0] = i;
                uint32_t patches = 0;
                const uint64_t slot = euEncodeInstr(p.ds.get(), &g, 0, &patches) & ~(7ull << 61) & ~(1ull << 55);
                std::string message;
                EXPECT_EQ(runWord(slot, 0, word, 0, 0, message), expected)
                    << "back end word 0x" << std::hex << slot << ": " << message;

                IrInstr folded = *i;
                folded.src[0].opType = IR_REG_IMMEDIATE;
                folded.src[0].reg = word;
                IrOperand out{};
                ASSERT_EQ(optFoldEvaluateInstr(p.ds.get(), &folded, &out), 0u);
                for (uint32_t lane = 0; lane < 4; ++lane) EXPECT_EQ(out.compWords[lane], expected) << "lane " << lane;
            }
}

// Groups of the back end's encoder packed into one code word run in issue
// order: a separate pair, a plain pair with a transcendental, a combined pair
// whose second instruction reads the first's result through SFWDD, and a
// spread triple whose MOVC writes the first instruction's destination fields.
TEST(EuSimOperandOrder, PairsAndTriplesOfTheBackEndRunInIssueOrder) {
    struct Member {
        uint32_t op;
        uint32_t dst;
        std::vector<uint32_t> srcs;  // physical registers; 245 reads SFWDD
    };
    struct GroupCase {
        const char* name;
        std::vector<Member> members;
        uint32_t shape;
        bool triple;
        std::vector<std::pair<uint32_t, float>> expected;  // register, value
    };
    const GroupCase cases[] = {
        {"separate pair", {{EU_FADD, 10, {1, 2}}, {EU_RCP, 11, {3}}}, 1, false, {{10, 5.0f}, {11, 0.25f}}},
        {"plain pair", {{EU_FADD, 10, {1, 2}}, {EU_RCP, 11, {3}}}, 3, false, {{10, 5.0f}, {11, 0.25f}}},
        {"combined pair through SFWDD", {{EU_FADD, 245, {1, 2}}, {EU_FMUL, 10, {245, 3}}}, 2, false, {{10, 20.0f}}},
        // FMAD into SFWDD, FMUL of it by r3 into r10, MOVC r11 <- r5.
        {"spread triple",
         {{EU_FMAD, 12, {1, 2, 3}}, {EU_FMUL, 10, {245, 3}}, {EU_MOVC, 11, {5}}},
         2,
         true,
         {{10, 40.0f}, {11, 7.0f}, {12, 0.0f}}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        DfProgram p;
        EuGroup g{};
        for (size_t m = 0; m < c.members.size(); ++m) {
            const Member& mb = c.members[m];
            IrInstr* i = p.add(mb.op, mb.dst, mb.srcs);
            i->dstType = mb.dst == 245 ? IR_REG_FORWARD : IR_REG_HW_GENERAL;
            for (size_t k = 0; k < mb.srcs.size(); ++k)
                i->src[k].opType = mb.srcs[k] == 245 ? IR_REG_FORWARD : IR_REG_HW_GENERAL;
            g.instrs[0] = i;
            uint32_t patches = 0;
            uint64_t w = euEncodeInstr(p.ds.get(), &g, 0, &patches);
            if (m + 1 < c.members.size()) w |= c.shape == 1 ? EU_MARK_SEPARATE : EU_MARK_COMBINED;
            g.words[m] = w;
            g.instrs[m] = i;
        }
        g.flags = uint16_t(c.shape << EU_GROUP_SHAPE_SHIFT | (c.triple ? EU_GROUP_TRIPLE : 0));
        euPackBundle(p.ds.get(), &g, 0);
        uint8_t code[16];
        std::memcpy(code, &g.bundleLo, 8);
        std::memcpy(code + 8, &g.bundleHi, 8);
        simgpu::EuGroupSetup setup;
        setup.code = code;
        setup.codeWords = 1;
        simgpu::EuInvocation inv;
        inv.r[1] = bitsOf(2.0f);
        inv.r[2] = bitsOf(3.0f);
        inv.r[3] = bitsOf(4.0f);
        inv.r[5] = bitsOf(7.0f);
        uint64_t budget = 10;
        std::string message;
        ASSERT_EQ(simgpu::euRunInvocation(setup, inv, budget, message), simgpu::EuStatus::Ended)
            << std::hex << g.bundleHi << " " << g.bundleLo << ": " << message;
        for (const auto& [reg, value] : c.expected)
            EXPECT_EQ(inv.r[reg], bitsOf(value)) << "R" << reg << std::hex << " in " << g.bundleHi << g.bundleLo;
    }
}

}  // namespace

namespace {

// A vertex program the back end compiles for the GL driver runs per vertex in
// the simulated GPU's interpreter: dp4 of v0 (r0-r3) with the rows c0-c3 of
// the constants into the position (output slot 0) and the colour v1 (r4-r7)
// into output slot 3 as it is, with the code as the encoder leaves it and as
// the GL driver's final-code pass makes it.
TEST(EuSimVertexStage, ACompiledTransformGivesTheTransformedPosition) {
    const float matrix[16] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0.5f, 0, 0, 1};
    const float position[4] = {1, 2, 3, 1}, colour[4] = {0.25f, 1.5f, -1, 0.5f};
    for (const PostPassSwitches post : {kEncoderCode, kGlDefaults}) {
        GlCompile c(streamWords("vs20_transform"), true, post);
        ASSERT_EQ(c.result, 1u);
        std::vector<uint32_t> constants(64);
        for (int i = 0; i < 16; ++i) constants[i] = bitsOf(matrix[i]);
        std::vector<uint32_t> outputs(16 * 4, 0xFFFFFFFF);
        simgpu::EuGroupSetup g;
        g.code = static_cast<const uint8_t*>(c.info.code);
        g.codeWords = c.codeWords();
        g.constants = constants.data();
        g.constantCount = uint32_t(constants.size());
        g.outputs = outputs.data();
        g.outputSlots = 16;
        simgpu::EuInvocation inv;
        for (int k = 0; k < 4; ++k) inv.r[k] = bitsOf(position[k]), inv.r[4 + k] = bitsOf(colour[k]);
        inv.p[simgpu::kEuEntryPredicate] = true;
        uint64_t budget = 1000;
        std::string message;
        ASSERT_EQ(simgpu::euRunInvocation(g, inv, budget, message), simgpu::EuStatus::Ended) << message;
        for (int row = 0; row < 4; ++row) {
            float want = 0;
            for (int k = 0; k < 4; ++k) want += matrix[4 * row + k] * position[k];
            EXPECT_EQ(outputs[row], bitsOf(want)) << "position component " << row;
        }
        // The colour as it is: the driver's clamp-output key saturates it
        // while vertex colours are clamped.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(outputs[12 + k], bitsOf(colour[k])) << "colour component " << k;
    }
}

// Further compiled vertex programs against what their source computes: a
// loop reading constants through the loop counter (CB[R n] sources), a
// predicated branch on both sides, a 4x4 transform with a cross product.
// Position v0 lands in r0-r3 and v1 in r4-r7; constant word i (component
// i % 4 of c[i / 4]) is i / 4 + 1 + (i % 4) / 4.
struct VertexRun {
    std::vector<uint32_t> constants = std::vector<uint32_t>(256);
    std::vector<uint32_t> outputs = std::vector<uint32_t>(16 * 4, 0xFFFFFFFF);
    std::string message;
    bool run(const char* stream, PostPassSwitches post, const float v0[4], const float v1[4]) {
        GlCompile c(streamWords(stream), true, post);
        if (c.result != 1) return false;
        simgpu::EuGroupSetup g;
        g.code = static_cast<const uint8_t*>(c.info.code);
        g.codeWords = c.codeWords();
        g.constants = constants.data();
        g.constantCount = uint32_t(constants.size());
        g.outputs = outputs.data();
        g.outputSlots = 16;
        simgpu::EuInvocation inv;
        for (int k = 0; k < 4; ++k) inv.r[k] = bitsOf(v0[k]), inv.r[4 + k] = bitsOf(v1[k]);
        inv.p[simgpu::kEuEntryPredicate] = true;
        uint64_t budget = 10000;
        return simgpu::euRunInvocation(g, inv, budget, message) == simgpu::EuStatus::Ended;
    }
    float out(uint32_t slot, uint32_t k) const {
        float f;
        std::memcpy(&f, &outputs[slot * 4 + k], 4);
        return f;
    }
    float c(uint32_t word) const {
        float f;
        std::memcpy(&f, &constants[word], 4);
        return f;
    }
};

TEST(EuSimVertexStage, LoopsBranchesAndIndexedConstantsGiveWhatTheSourceComputes) {
    const float v0[4] = {1.5f, -2, 3, 1}, v1[4] = {0, 1, 0, 0};
    for (const PostPassSwitches post : {kEncoderCode, kGlDefaults}) {
        SCOPED_TRACE(post.issueDelays);
        VertexRun r;
        for (uint32_t i = 0; i < r.constants.size(); ++i) r.constants[i] = bitsOf(float(i / 4 + 1) + 0.25f * (i % 4));
        // loop aL, i0 (4 iterations from 0): o0 = v0 + c0 + c1 + c2 + c3
        ASSERT_TRUE(r.run("vs30_loop", post, v0, v1)) << r.message;
        for (uint32_t k = 0; k < 4; ++k) {
            float want = v0[k];
            for (uint32_t row = 0; row < 4; ++row) want += r.c(4 * row + k);
            EXPECT_FLOAT_EQ(r.out(0, k), want) << "vs30_loop component " << k;
        }
        // setp_gt p0.x, v0.x, c0.x: o0 = v0 when v0.x > c0.x, else v0 + c1
        for (const float x : {0.5f, 2.0f}) {
            VertexRun p;
            p.constants = r.constants;
            const float in[4] = {x, 2, 3, 4};
            ASSERT_TRUE(p.run("vs30_predicated", post, in, v1)) << p.message;
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(p.out(0, k), x > p.c(0) ? in[k] : in[k] + p.c(4 + k))
                    << "x " << x << " component " << k;
        }
        // m4x4 oPos, v0, c0: the rows c0-c3
        VertexRun m;
        m.constants = r.constants;
        ASSERT_TRUE(m.run("vs20_matrix_cross", post, v0, v1)) << m.message;
        for (uint32_t row = 0; row < 4; ++row) {
            float want = 0;
            for (uint32_t k = 0; k < 4; ++k) want += m.c(4 * row + k) * v0[k];
            EXPECT_NEAR(m.out(0, row), want, 1e-5f) << "vs20_matrix_cross row " << row;
        }
    }
}

}  // namespace
