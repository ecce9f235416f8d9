// The IL rewrites before translation on IL built by hand: immediate
// propagation and folding, loop unrolling and nested-if folding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "bec/il/ilp_passes.h"
#include "gl_compile.h"
#include "il_fixture.h"
#include "token_streams.h"

namespace {

using namespace bectest;

constexpr uint32_t kIndexable = 42, kIcb = 44;

uint32_t fbits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
IlSource lf(float x, float y, float z, float w) { return imm(fbits(x), fbits(y), fbits(z), fbits(w)); }
IlSource li(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return imm(x, y, z, w); }

// ---- Immediate propagation and folding.

struct Immediates : IlFixture {
    Immediates() : IlFixture(kVs40) {}
    std::string run() {
        flow(190);
        structure();
        EXPECT_EQ(ilpPropagateImmediates(ds()), SCM_OK);
        return text();
    }
};

TEST(IlpImmediates, KnownTemporariesBecomeImmediatesAndFold) {
    struct Row {
        const char* name;
        std::function<void(Immediates&)> build;
        const char* expected;
    };
    const Row rows[] = {
        {"a folded add of two known components",
         [](Immediates& f) {
             f.op(182, rd(0, 3), {li(1, 2, 0, 0)});
             f.op(158, rd(1), {r(0, 0x44), l(1)});  // r0.xyxy
         },
         "mov r0.xy, l(1,2); mov r1, l(2,3,2,3); ret"},
        {"a component not known is not read",
         [](Immediates& f) {
             f.op(182, rd(0, 3), {li(1, 2, 0, 0)});
             f.op(158, rd(1, 1), {r(0, kZ), l(1)});
         },
         "mov r0.xy, l(1,2); iadd r1.x, r0.z, l(1); ret"},
        {"a write from elsewhere forgets the components it writes",
         [](Immediates& f) {
             f.op(182, rd(0, 3), {li(1, 2, 0, 0)});
             f.op(182, rd(0, 1), {src(1, 0, 0x00)});
             f.op(158, rd(1, 3), {r(0), l(1)});
             f.op(158, rd(2, 2), {r(0), l(1)});
         },
         "mov r0.xy, l(1,2); mov r0.x, v0.x; iadd r1.xy, r0, l(1); mov r2.y, l(3); ret"},
        {"the block after an if knows nothing",
         [](Immediates& f) {
             f.op(182, rd(0, 1), {l(4)});
             f.flow(159, {r(0, kX)}, kIfNz);
             f.op(158, rd(1, 1), {r(0, kX), l(1)});
             f.flow(149);
         },
         "mov r0.x, l(4); if l(4); iadd r1.x, r0.x, l(1); endif; ret"},
        {"a bit-field insert of immediates is not folded and forgets",
         [](Immediates& f) {
             f.op(182, rd(0, 1), {l(4)});
             f.op(268, rd(0, 1), {l(1), l(2), l(3), l(4)});
             f.op(158, rd(1, 1), {r(0, kX), l(1)});
         },
         "mov r0.x, l(4); bfi r0.x, l(1), l(2), l(3), l(4); iadd r1.x, r0.x, l(1); ret"},
        {"a negated integer source is negated as an integer",
         [](Immediates& f) {
             f.op(182, rd(0, 1), {l(5)});
             f.op(158, rd(1, 1), {r(0, kX, 1), l(1)});
         },
         "mov r0.x, l(5); mov r1.x, l(4294967292); ret"},
        {"udiv gives both results; a second temporary gets its own move",
         [](Immediates& f) {
             IlInstr* d = f.op(206, rd(0), {li(7, 0, 7, 7), li(0, 3, 1, 2)});
             d->ilDst[1] = rd(1);
             f.op(158, rd(2), {r(1), r(0)});
         },
         "mov r0, l(4294967295,0,7,3); mov r1, l(4294967295,0,0,1); mov r2, l(4294967294,0,7,4); ret"},
        {"an unsigned source keeps its modifier and is not folded",
         [](Immediates& f) {
             f.op(182, rd(0, 1), {l(8)});
             f.op(213, rd(1, 1), {r(0, kX, 1), l(1)});
         },
         "mov r0.x, l(8); ushr r1.x, -l(8), l(1); ret"},
    };
    for (const Row& row : rows) {
        Immediates f;
        row.build(f);
        EXPECT_EQ(f.run(), row.expected) << row.name;
    }
}

TEST(IlpImmediates, RelativeIndicesThroughKnownRegistersBecomeFixed) {
    Immediates f;
    f.op(182, rd(0, 1), {l(5)});
    IlSource x = src(kIndexable, 1);
    x.flags = 0x0A;
    IlInstr* read = f.op(182, rd(1), {x});
    read->ilSrc[6] = r(0, kX);
    // An element written through an index that is not known may be any.
    IlInstr* write = f.op(182, dst(kIndexable, 0), {l(3)});
    write->ilDst[0].relative = 1;
    write->ilSrc[IL_DEST_INDEX_SLOT] = r(7, kX);
    f.op(182, rd(2), {src(kIndexable, 6)});
    f.run();
    EXPECT_EQ(read->ilSrc[0].reg, 6u);
    // Neither index bit stays: the translation would index again.
    EXPECT_EQ(read->ilSrc[0].flags & 0x0A, 0);
    EXPECT_EQ(write->ilDst[0].relative, 1u);
    EXPECT_EQ(f.tail->prev->ilSrc[0].type, kIndexable);

    // Known elements of an indexable temporary are read as immediates, but
    // not through an index that is still unknown.
    Immediates g;
    g.op(182, dst(kIndexable, 2, 1), {l(9)});
    IlSource y = src(kIndexable, 2, 0x00);
    y.flags = 0x0A;
    IlInstr* unknown = g.op(182, rd(1, 1), {y});
    unknown->ilSrc[6] = r(3, kX);
    IlInstr* known = g.op(182, rd(2, 1), {src(kIndexable, 2, 0x00)});
    g.run();
    EXPECT_EQ(unknown->ilSrc[0].type, kIndexable);
    EXPECT_EQ(known->ilSrc[0].type, ILT_IMMEDIATE);
    EXPECT_EQ(known->ilSrc[0].imm[0], 9u);

    // An immediate written through an index still unknown makes no element
    // known (not the one its fixed part names) and forgets those that were:
    // any of them may be the one written.
    Immediates h;
    h.op(182, dst(kIndexable, 6, 1), {l(9)});
    IlInstr* anywhere = h.op(182, dst(kIndexable, 0, 1), {l(3)});
    anywhere->ilDst[0].relative = 1;
    anywhere->ilSrc[IL_DEST_INDEX_SLOT] = r(7, kX);
    IlInstr* six = h.op(182, rd(1, 1), {src(kIndexable, 6, 0x00)});
    IlInstr* zero = h.op(182, rd(2, 1), {src(kIndexable, 0, 0x00)});
    h.run();
    EXPECT_EQ(six->ilSrc[0].type, kIndexable) << "element 6 read as the 9 written before";
    EXPECT_EQ(zero->ilSrc[0].type, kIndexable) << "element 0 read as the 3 written at an unknown index";
}

TEST(IlpImmediates, ImmediateConstantBufferElementsInsideTheBuffer) {
    static const uint32_t icb[8] = {10, 11, 12, 13, 20, 21, 22, 23};
    Immediates f;
    f.ds()->program->icbData = icb;
    f.ds()->program->icbEntries = 2;
    IlInstr* in = f.op(158, rd(0), {src(kIcb, 1, 0x1B), l(0)});  // icb[1].wzyx
    // Element 2 lies past the buffer: it stays a read of the buffer.
    IlInstr* past = f.op(158, rd(1), {src(kIcb, 2), l(0)});
    f.run();
    EXPECT_EQ(in->ilOpcode, 182u);
    EXPECT_EQ(in->ilSrc[0].imm[0], 23u);
    EXPECT_EQ(in->ilSrc[0].imm[3], 20u);
    EXPECT_EQ(past->ilSrc[0].type, kIcb);
}

TEST(IlpImmediates, EvaluationOfFloatAndIntegerOpcodes) {
    Bench b(kVs40);
    auto eval = [&](uint32_t opcode, IlSource s0, IlSource s1, uint32_t r0[4], uint32_t r1[4]) {
        IlInstr i = b.il(opcode);
        i.ilSrc[0] = s0;
        i.ilSrc[1] = s1;
        i.ilOperandMask = 0x19;
        return ilpEvalIlInstr(b.ds.get(), &i, r0, r1);
    };
    uint32_t r0[4], r1[4];
    ASSERT_NE(eval(142, lf(0, 0, 1, -0.0f), lf(0, 1, 0, 0), r0, r1), 0u);
    EXPECT_EQ(r0[0], 0u);
    EXPECT_EQ(r0[1], 0u);
    EXPECT_EQ(r0[2], fbits(INFINITY));
    EXPECT_TRUE((r0[3] & 0x7FFFFFFFu) > 0x7F800000u);

    ASSERT_NE(eval(166, li(0x80000000u, 3, 0xFFFFFFFFu, 2), li(2, 5, 0xFFFFFFFFu, 0x40000000), r0, r1), 0u);
    EXPECT_EQ(r0[0], 0xFFFFFFFFu);  // -2^31 * 2 = -2^32
    EXPECT_EQ(r1[0], 0u);
    EXPECT_EQ(r1[1], 15u);
    EXPECT_EQ(r0[2], 0u);
    EXPECT_EQ(r1[2], 1u);
    EXPECT_EQ(r0[3], 0u);
    EXPECT_EQ(r1[3], 0x80000000u);

    ASSERT_NE(eval(675, li(7, 0x80000000u, 9, 5), li(0, 0xFFFFFFFFu, 0xFFFFFFFEu, 2), r0, r1), 0u);
    EXPECT_EQ(r0[0], 0u);
    EXPECT_EQ(r0[1], 0x80000000u);
    EXPECT_EQ(r0[2], uint32_t(-4));
    EXPECT_EQ(r0[3], 2u);

    // dp3 is a chain of fused products; a denormal source counts as zero.
    ASSERT_NE(eval(144, lf(1, 2, 3, 100), lf(4, 5, 6, 100), r0, r1), 0u);
    EXPECT_EQ(r0[0], fbits(32));
    EXPECT_EQ(r0[3], fbits(32));
    ASSERT_NE(eval(184, li(1, 0x80000001u, 0, 0), lf(1, 1, 1, 1), r0, r1), 0u);
    EXPECT_EQ(r0[0], 0u);
    EXPECT_EQ(r0[1], 0x80000000u);
    EXPECT_EQ(eval(268, l(1), l(2), r0, r1), 0u);
}

TEST(IlpImmediates, SaturatedResultsAreClampedAndTablesGrow) {
    Immediates f;
    IlInstr* sat = f.op(184, rd(0), {lf(2, -1, 0.5f, NAN), lf(1, 1, 1, 1)});
    sat->ilDst[0].resultMod = 1;
    // More registers than the table's first 64 entries.
    for (uint32_t k = 1; k <= 70; ++k) f.op(182, rd(k, 1), {l(k)});
    f.op(158, rd(100, 1), {r(70, kX), r(1, kX)});
    f.run();
    EXPECT_EQ(sat->ilSrc[0].imm[0], fbits(1));
    EXPECT_EQ(sat->ilSrc[0].imm[1], 0u);
    EXPECT_EQ(sat->ilSrc[0].imm[2], fbits(0.5f));
    EXPECT_EQ(sat->ilSrc[0].imm[3], 0u);
    EXPECT_EQ(sat->ilDst[0].resultMod, 0u);
    EXPECT_EQ(ilInstrText(f.tail->prev), "mov r100.x, l(71)");
}

}  // namespace

// ---- Loop unrolling.

namespace unroll {

constexpr uint32_t kVs30 = 0xFFFE0300;
constexpr uint32_t kLoop = 176, kEndloop = 150, kBreakc = 131, kIge = 161, kIlt = 162, kIadd = 158;

// mov r0.x, l(init); loop; <compare>; breakc_nz r1.x; body; iadd r0.x, r0.x,
// l(step); endloop; ret.
struct Counted : IlFixture {
    explicit Counted(uint32_t init = 0) : IlFixture(kVs40) { op(182, rd(0, 1), {l(init)}); }
    IlInstr* head(uint32_t compare, IlSource a, IlSource b) {
        IlInstr* loop = flow(kLoop);
        op(compare, rd(1, 1), {a, b});
        flow(kBreakc, {r(1, kX)}, kIfNz);
        return loop;
    }
    void tail(uint32_t step = 1) {
        op(kIadd, rd(0, 1), {r(0, kX), l(step)});
        flow(kEndloop);
        flow(190);
    }
    uint32_t count(uint32_t opcode) const {
        uint32_t n = 0;
        for (const IlInstr* i = ds()->ilList; i; i = i->next) n += i->ilOpcode == opcode;
        return n;
    }
};

TEST(IlpUnroll, CountedLoopsBecomeCopiesOfTheirBody) {
    Counted f;
    f.head(kIge, r(0, kX), l(4));
    f.op(kIadd, rd(2, 1), {r(2, kX), r(0, kX)});
    f.tail();
    ASSERT_EQ(ilpUnrollLoops(f.ds()), SCM_OK);
    EXPECT_EQ(f.text(),
              "mov r0.x, l(0); mov r0.x, l(0); iadd r2.x, r2.x, l(0); mov r0.x, l(1); iadd r2.x, r2.x, l(1); "
              "mov r0.x, l(2); iadd r2.x, r2.x, l(2); mov r0.x, l(3); iadd r2.x, r2.x, l(3); mov r0.x, l(4); "
              "ige r1.x, r0.x, l(4); ret");
    // The counter moves are integer moves; the copies are marked.
    const IlInstr* move = f.ds()->ilList->next;
    EXPECT_EQ(move->ilExtFlags & 0xC0, 0xC0);
    EXPECT_EQ(move->next->ilExtFlags & 0x02, 0x02);

    // i <= 4, written 4 < i: five copies.
    Counted inclusive;
    inclusive.head(kIlt, l(4), r(0, kX));
    inclusive.op(kIadd, rd(2, 1), {r(2, kX), r(0, kX)});
    inclusive.tail();
    ASSERT_EQ(ilpUnrollLoops(inclusive.ds()), SCM_OK);
    EXPECT_EQ(inclusive.count(kIadd), 5u);
    EXPECT_EQ(inclusive.count(kLoop), 0u);

    // A float counter from 0 by 0.5 below 2: four copies.
    Counted real(0);
    real.head(157, r(0, kX), lf(2, 2, 2, 2));
    real.op(184, rd(2, 1), {r(2, kX), r(0, kX)});
    real.op(128, rd(0, 1), {r(0, kX), lf(0.5f, 0.5f, 0.5f, 0.5f)});
    real.flow(kEndloop);
    real.flow(190);
    ASSERT_EQ(ilpUnrollLoops(real.ds()), SCM_OK);
    EXPECT_EQ(real.count(184), 4u);
    EXPECT_EQ(real.count(kLoop), 0u);
}

TEST(IlpUnroll, LoopsThatCannotBeUnrolledStay) {
    struct Row {
        const char* name;
        std::function<void(Counted&)> build;
    };
    const Row rows[] = {
        {"a continue",
         [](Counted& f) {
             f.head(kIge, r(0, kX), l(4));
             f.flow(136, {r(3, kX)}, kIfNz);
             f.tail();
         }},
        {"two breaks",
         [](Counted& f) {
             f.head(kIge, r(0, kX), l(4));
             f.flow(kBreakc, {r(3, kX)}, kIfNz);
             f.tail();
         }},
        {"a trip count of 2000",
         [](Counted& f) {
             f.head(kIge, r(0, kX), l(2000));
             f.op(kIadd, rd(2, 1), {r(2, kX), r(0, kX)});
             f.tail();
         }},
        {"8 iterations of a body costing 41",
         [](Counted& f) {
             f.head(kIge, r(0, kX), l(8));
             for (int k = 0; k < 40; ++k) f.op(kIadd, rd(2, 1), {r(2, kX), r(0, kX)});
             f.tail();
         }},
        {"a body that writes the counter",
         [](Counted& f) {
             f.head(kIge, r(0, kX), l(4));
             f.op(kIadd, rd(0, 1), {r(0, kX), l(1)});
             f.tail();
         }},
        {"a counter set on one path only",
         [](Counted& f) {
             f.flow(159, {r(5, kX)}, kIfNz);
             f.op(182, rd(0, 1), {l(1)});
             f.flow(149);
             f.head(kIge, r(0, kX), l(4));
             f.tail();
         }},
    };
    for (const Row& row : rows) {
        Counted f;
        row.build(f);
        const std::string before = f.text();
        ASSERT_EQ(ilpUnrollLoops(f.ds()), SCM_OK) << row.name;
        EXPECT_EQ(f.text(), before) << row.name;
    }
}

TEST(IlpUnroll, LargeLoopsKeepSomeCopiesPerPass) {
    // 100 iterations of a body costing 20 for the GL client: 50 per pass.
    // The counter only indexes a constant buffer: the copies index further
    // and the step grows fifty-fold.
    Counted f;
    IlInstr* loop = f.head(kIge, r(0, kX), l(100));
    for (int k = 0; k < 19; ++k) {
        IlSource cb = src(ILT_CONST_BUFFER, 3, 0x00);
        cb.relOffset = 0;
        cb.flags = 0x0A;
        IlInstr* i = f.op(128, rd(2, 1), {r(2, kX), cb});
        i->ilSrc[7] = r(0, kX);
    }
    f.tail();
    ASSERT_EQ(ilpUnrollLoops(f.ds()), SCM_OK);
    EXPECT_EQ(f.count(kLoop), 1u);
    EXPECT_EQ(loop->ilExtFlags & 0x08, 0);
    EXPECT_EQ(f.count(128), 19u * 50);
    const IlInstr* update = f.ds()->ilList;
    while (update->ilOpcode != kEndloop) update = update->next;
    update = update->prev;
    EXPECT_EQ(ilInstrText(update), "iadd r0.x, r0.x, l(50)");
    EXPECT_EQ(update->prev->ilSrc[1].reg, 3u + 49);

    // Read otherwise, the body is copied with its update.
    Counted g;
    g.head(kIge, r(0, kX), l(100));
    for (int k = 0; k < 19; ++k) g.op(kIadd, rd(2, 1), {r(2, kX), r(0, kX)});
    g.tail();
    ASSERT_EQ(ilpUnrollLoops(g.ds()), SCM_OK);
    EXPECT_EQ(g.count(kLoop), 1u);
    EXPECT_EQ(g.count(kIadd), 20u * 50);
}

TEST(IlpUnroll, Model3LoopsOnTheLoopCounter) {
    IlFixture f(kVs30);
    f.op(48, dst(ILT_CONST_INT, 0), {imm(3, 0, 1, 0)});
    f.flow(27, {src(ILT_LOOP, 0), src(ILT_CONST_INT, 0)});
    IlSource c = src(ILT_CONST, 0);
    c.flags = 0x0A;
    IlInstr* add = f.op(2, rd(1), {r(1), c});
    add->ilSrc[7] = src(ILT_LOOP, 0, 0x00);
    f.flow(29);
    f.flow(28);
    ASSERT_EQ(ilpUnrollLoops(f.ds()), SCM_OK);
    std::string text = f.text();
    for (uint32_t k = 0; k < 3; ++k) text = named(text, f.ds()->program->tempCounter - 2 + k, "t" + std::to_string(k));
    EXPECT_EQ(text,
              "defi ?0, l(3,0,1,0); mov t0.x, l(0); add r1, r1, c0; mov t1.x, l(1); add r1, r1, c1; mov t2.x, l(2); "
              "add r1, r1, c2; ret");
}

TEST(IlpUnroll, IfsThatImmediatesDecideAreDropped) {
    IlFixture f(kVs40);
    f.op(kIlt, rd(0, 1), {l(5), l(3)});
    f.flow(159, {r(0, kX)}, kIfNz);
    f.op(182, rd(1), {l(1)});
    f.flow(149);
    // With an else part, the else part stays.
    f.op(kIlt, rd(0, 1), {l(5), l(3)});
    f.flow(159, {r(0, kX)}, kIfNz);
    f.op(182, rd(1), {l(1)});
    f.flow(146);
    f.op(182, rd(1), {l(2)});
    f.flow(149);
    // An if on another register is not decided by the comparison.
    f.op(kIlt, rd(0, 1), {l(5), l(3)});
    f.flow(159, {r(4, kX)}, kIfNz);
    f.flow(149);
    f.flow(190);
    ASSERT_EQ(ilpUnrollLoops(f.ds()), SCM_OK);
    EXPECT_EQ(f.text(),
              "ilt r0.x, l(5), l(3); ilt r0.x, l(5), l(3); mov r1, l(2); ilt r0.x, l(5), l(3); if r4.x; endif; ret");
}

TEST(IlpUnroll, NestingDeeperThanTheStacksIsLeftAlone) {
    IlFixture f(kVs40);
    for (int k = 0; k < 200; ++k) f.flow(kLoop);
    for (int k = 0; k < 200; ++k) f.flow(kEndloop);
    f.flow(190);
    const std::string before = f.text();
    ASSERT_EQ(ilpUnrollLoops(f.ds()), SCM_OK);
    EXPECT_EQ(f.text(), before);
}

}  // namespace unroll

// ---- Through the compile: the vertex programs of the corpus compute the
// same with the IL rewrites as without, in the simulated GPU.

namespace compiled {

constexpr uint64_t kLocalPasses = 1ull << 4 | 1ull << 6 | 1ull << 7;
constexpr uint64_t kRewrites = 1ull << 37 | 1ull << 38;

TEST(IlpRewritesCompiled, VertexProgramsComputeTheSame) {
    uint32_t compared = 0;
    for (const char* name : {"vs20_arithmetic", "vs20_functions", "vs20_transform", "vs30_arithmetic", "vs30_loop",
                             "vs30_predicated", "vs40_arithmetic", "vs40_transform", "vs50_transform"}) {
        SCOPED_TRACE(name);
        GlCompile plain(streamWords(name), true, kEncoderCode, 0, kLocalPasses);
        GlCompile rewritten(streamWords(name), true, kEncoderCode, 0, kLocalPasses | kRewrites);
        ASSERT_EQ(plain.result, 1u);
        ASSERT_EQ(rewritten.result, 1u);
        const std::vector<uint32_t> a = vertexOutputs(plain), b = vertexOutputs(rewritten);
        if (a.empty()) continue;
        EXPECT_EQ(b, a);
        ++compared;
    }
    EXPECT_GE(compared, 5u);
}

}  // namespace compiled

// ---- Nested-if folding.

namespace nested {

constexpr uint32_t kIf = 159, kElse = 146, kEndif = 149, kLoop = 176, kEndloop = 150, kBreak = 130, kBreakc = 131;
constexpr uint32_t kSwitch = 204, kCase = 134, kEndswitch = 151, kCall = 132, kMov = 182;

std::string folded(const std::function<void(IlFixture&)>& build) {
    IlFixture f(kPs40);
    build(f);
    f.flow(190);
    EXPECT_EQ(ilpFoldNestedIfs(f.ds()), SCM_OK);
    return f.text();
}

TEST(IlpNestedIfs, TestsDecidedByAnEnclosingConstruct) {
    struct Row {
        const char* name;
        std::function<void(IlFixture&)> build;
        const char* expected;
    };
    const Row rows[] = {
        {"the same test inside: always taken",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.op(kMov, rd(1), {l(1)});
             f.flow(kEndif);
             f.flow(kEndif);
         },
         "if r0.x; mov r1, l(1); endif; ret"},
        {"the opposite test inside: never taken",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kIf, {r(0, kX)}, kIfZ);
             f.op(kMov, rd(1), {l(1)});
             f.flow(kEndif);
             f.flow(kEndif);
         },
         "if r0.x; endif; ret"},
        {"a never-taken if keeps its else part",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kIf, {r(0, kX)}, kIfZ);
             f.op(kMov, rd(1), {l(1)});
             f.flow(kElse);
             f.op(kMov, rd(1), {l(2)});
             f.flow(kEndif);
             f.flow(kEndif);
         },
         "if r0.x; mov r1, l(2); endif; ret"},
        {"a write makes the outer condition inactive",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.op(kMov, rd(0, 1), {r(1, kX)});
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kEndif);
             f.flow(kEndif);
         },
         "if r0.x; mov r0.x, r1.x; if r0.x; endif; endif; ret"},
        {"in the else part the same test is never taken",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kElse);
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.op(kMov, rd(1), {l(1)});
             f.flow(kEndif);
             f.flow(kEndif);
         },
         "if r0.x; else; endif; ret"},
        {"r0.xy is not the condition r0.x",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kIf, {r(0, 0x04)}, kIfNz);
             f.flow(kEndif);
             f.flow(kEndif);
         },
         "if r0.x; if r0.xyxx; endif; endif; ret"},
        {"inside a case the switch value is known",
         [](IlFixture& f) {
             f.flow(kSwitch, {r(0, kX)});
             f.flow(kCase, {l(5)});
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.op(kMov, rd(1), {l(1)});
             f.flow(kEndif);
             f.flow(kIf, {r(0, kX)}, kIfZ);
             f.op(kMov, rd(1), {l(2)});
             f.flow(kEndif);
             f.flow(kBreak);
             f.flow(kEndswitch);
         },
         "switch r0.x; case l(5); mov r1, l(1); break; endswitch; ret"},
        // What the folding must not take for known.
        {"labels in a row share a body whose value is not one of them",
         [](IlFixture& f) {
             f.flow(kSwitch, {r(0, kX)});
             f.flow(kCase, {l(0)});
             f.flow(kCase, {l(5)});
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kEndif);
             f.flow(kBreak);
             f.flow(kEndswitch);
         },
         "switch r0.x; case l(0); case l(5); if r0.x; endif; break; endswitch; ret"},
        {"a loop's body writes before the next iteration's test",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kLoop);
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kEndif);
             f.op(kMov, rd(0, 1), {l(0)});
             f.flow(kBreakc, {r(2, kX)}, kIfNz);
             f.flow(kEndloop);
             f.flow(kEndif);
         },
         "if r0.x; loop; if r0.x; endif; mov r0.x, l(0); breakc r2.x; endloop; endif; ret"},
        {"a subroutine may write the condition",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kCall, {label(1)});
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kEndif);
             f.flow(kEndif);
         },
         "if r0.x; call l1; if r0.x; endif; endif; ret"},
        {"a switch where nothing runs goes whole",
         [](IlFixture& f) {
             f.flow(kIf, {r(0, kX)}, kIfNz);
             f.flow(kIf, {r(0, kX)}, kIfZ);
             f.flow(kSwitch, {r(3, kX)});
             f.flow(kCase, {l(1)});
             f.op(kMov, rd(1), {l(1)});
             f.flow(kBreak);
             f.flow(kEndswitch);
             f.flow(kEndif);
             f.flow(kEndif);
         },
         "if r0.x; endif; ret"},
    };
    for (const Row& row : rows) EXPECT_EQ(folded(row.build), row.expected) << row.name;
}

TEST(IlpNestedIfs, LoopsThatRunOnceLoseTheirLoop) {
    EXPECT_EQ(folded([](IlFixture& f) {
                  f.flow(kLoop);
                  f.op(kMov, rd(1), {l(1)});
                  f.flow(kBreak);
                  f.flow(kEndloop);
              }),
              "mov r1, l(1); ret");
    // The outer loop's conditional break counts for it alone: it stays.
    EXPECT_EQ(folded([](IlFixture& f) {
                  f.flow(kLoop);
                  f.flow(kBreakc, {r(2, kX)}, kIfNz);
                  f.flow(kLoop);
                  f.flow(kBreakc, {r(3, kX)}, kIfNz);
                  f.flow(kEndloop);
                  f.flow(kBreak);
                  f.flow(kEndloop);
              }),
              "loop; breakc r2.x; loop; breakc r3.x; endloop; break; endloop; ret");
}

TEST(IlpNestedIfs, TheGlClientAndOldModelsAreNotFolded) {
    IlFixture old(kVs20);
    old.flow(IL_SM3_LOOP);
    old.flow(IL_SM3_BREAK);
    old.flow(IL_SM3_ENDLOOP);
    const std::string before = old.text();
    EXPECT_EQ(ilpFoldNestedIfs(old.ds()), SCM_OK);
    EXPECT_EQ(old.text(), before);

    using namespace tokens;
    // ps_4_0: loop; break; endloop; ret. Only other clients lose the loop.
    const std::vector<uint32_t> stream =
        sm4Program(sm4Version(kSm4Pixel, 4, 0),
                   {sm4Op(kLoop - 128, 1), sm4Op(kBreak - 128, 1), sm4Op(kEndloop - 128, 1), sm4Op(190 - 128, 1)});
    Translated gl(stream);
    Translated other(stream, [](ScmClientInfo& c) { c.clientKind = 0x10000; });
    ASSERT_EQ(gl.status, SCM_OK);
    ASSERT_EQ(other.status, SCM_OK);
    EXPECT_EQ(ilText(gl.ds.get()), "loop; break; endloop; ret");
    EXPECT_EQ(ilText(other.ds.get()), "ret");
}

}  // namespace nested
