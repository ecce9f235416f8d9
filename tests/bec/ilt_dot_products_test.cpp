// Dot products (chain and FMAC forms), matrices, the cross product, the bump
// transform and the derivatives, as IR lists.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "ir_text.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kVs30 = 0xFFFE0300, kVs40 = 0xFFFE0400, kPs20 = 0xFFFF0200, kPs14 = 0xFFFF0104, kPs50 = 0xFFFF0500;
constexpr uint32_t kZyx = 2 | 1 << 2 | 0 << 4 | 3 << 6;

IlInstr op(Bench& b, uint32_t opcode, IlDest d, std::initializer_list<IlSource> sources) {
    IlInstr i = b.il(opcode);
    i.ilOperandMask = 1;
    i.ilDst[0] = d;
    uint32_t n = 0;
    for (const IlSource& s : sources) {
        i.ilSrc[n] = s;
        i.ilOperandMask |= 1u << (3 + n++);
    }
    return i;
}

struct Row {
    const char* name;
    uint32_t version;
    std::function<IlInstr(Bench&)> build;
    std::vector<std::string> ir;
    bool fmac = false;
};

TEST(IltDotProducts, GoldenLists) {
    const Row rows[] = {
        {"dp3 into r0.x: a multiply and two multiply-adds",
         kVs30,
         [](Bench& b) {
             return op(b, 8, dst(ILT_TEMP, 0, 1), {src(ILT_TEMP, 1), src(ILT_TEMP, 2)});
         },
         {"FMUL r0.x r1.x r2.x", "FMAD r0.x r1.y r2.y r0.x", "FMAD r0.x r1.z r2.z r0.x"}},
        {"dp4 of r1 with itself into r0: no copies, then the other components",
         kVs30,
         [](Bench& b) {
             return op(b, 9, dst(ILT_TEMP, 0), {src(ILT_TEMP, 1), src(ILT_TEMP, 1)});
         },
         {"FMUL r0.x r1.x r1.x", "FMAD r0.x r1.y r1.y r0.x", "FMAD r0.x r1.z r1.z r0.x", "FMAD r0.x r1.w r1.w r0.x",
          "MOV r0.y r0.x", "MOV r0.z r0.x", "MOV r0.w r0.x"}},
        {"dp3 into its own source goes through a temporary",
         kVs30,
         [](Bench& b) {
             return op(b, 8, dst(ILT_TEMP, 1, 7), {src(ILT_TEMP, 1), src(ILT_TEMP, 3)});
         },
         {"FMUL t0.x r1.x r3.x", "FMAD t0.x r1.y r3.y t0.x", "FMAD t0.x r1.z r3.z t0.x", "MOV r1.x t0.x",
          "MOV r1.y t0.x", "MOV r1.z t0.x"}},
        {"dp3 into r0.y: no x, so a temporary",
         kVs30,
         [](Bench& b) {
             return op(b, 8, dst(ILT_TEMP, 0, 2), {src(ILT_TEMP, 1), src(ILT_TEMP, 2)});
         },
         {"FMUL t0.x r1.x r2.x", "FMAD t0.x r1.y r2.y t0.x", "FMAD t0.x r1.z r2.z t0.x", "MOV r0.y t0.x"}},
        {"dp3 of r1.zyx copies the source first",
         kVs30,
         [](Bench& b) {
             return op(b, 8, dst(ILT_TEMP, 0, 1), {src(ILT_TEMP, 1, kZyx), src(ILT_TEMP, 2)});
         },
         {"MOV t0.x r1.z", "MOV t0.y r1.y", "MOV t0.z r1.x", "FMUL r0.x t0.x r2.x", "FMAD r0.x t0.y r2.y r0.x",
          "FMAD r0.x t0.z r2.z r0.x"}},
        {"dp4 with FMAC in model 4: one instruction",
         kVs40,
         [](Bench& b) {
             return op(b, 145, dst(ILT_TEMP, 0, 1), {src(ILT_TEMP, 1), src(ILT_TEMP, 2)});
         },
         {"FMAC r0.x r1.x r2.x"},
         true},
        {"dph: dp3 into a temporary, then the add of w",
         kVs30,
         [](Bench& b) {
             return op(b, 102, dst(ILT_TEMP, 0, 1), {src(ILT_TEMP, 1), src(ILT_TEMP, 2)});
         },
         {"FMUL t0.x r1.x r2.x", "FMAD t0.x r1.y r2.y t0.x", "FMAD t0.x r1.z r2.z t0.x", "MOV t0.y t0.x",
          "MOV t0.z t0.x", "MOV t0.w t0.x", "FADD r0.x t0.x r2.w"}},
        {"m3x2 reads c4 and c5 (the y row through a temporary)",
         kVs30,
         [](Bench& b) {
             return op(b, 24, dst(ILT_TEMP, 0, 3), {src(ILT_TEMP, 1), src(ILT_CONST, 4)});
         },
         {"FMUL r0.x r1.x c16", "FMAD r0.x r1.y c17 r0.x", "FMAD r0.x r1.z c18 r0.x", "FMUL t0.x r1.x c20",
          "FMAD t0.x r1.y c21 t0.x", "FMAD t0.x r1.z c22 t0.x", "MOV r0.y t0.x"}},
        {"crs into its own source works through a temporary",
         kVs30,
         [](Bench& b) {
             return op(b, 33, dst(ILT_TEMP, 0, 7), {src(ILT_TEMP, 0), src(ILT_TEMP, 1)});
         },
         {"FMUL t0.x r0.y r1.z", "FMUL t0.y r0.z r1.x", "FMUL t0.z r0.x r1.y", "FMUL t0.w r0.w r1.w",
          "FMAD t0.x r0.z -r1.y t0.x", "FMAD t0.y r0.x -r1.z t0.y", "FMAD t0.z r0.y -r1.x t0.z",
          "FMAD t0.w r0.w -r1.w t0.w", "MOV r0.x t0.x", "MOV r0.y t0.y", "MOV r0.z t0.z"}},
        {"dsx: lane 1 minus lane 0",
         kPs50,
         [](Bench& b) { return op(b, 250, dst(ILT_TEMP, 0, 1), {src(ILT_TEMP, 1)}); },
         {"DEALI t0.x r1.x #0xe455", "DEALI t1.x r1.x #0xe400", "FADD r0.x t0.x -t1.x"}},
        {"deriv_rty_fine of the GL client: the exchanges subtracted the other way",
         kPs50,
         [](Bench& b) { return op(b, 253, dst(ILT_TEMP, 0, 1), {src(ILT_TEMP, 1)}); },
         {"DEALI t0.x r1.x #0xe4ee", "DEALI t1.x r1.x #0xe444", "FADD r0.x t1.x -t0.x"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bench b(r.version);
        if (r.fmac) b.ds->optionFlags |= 1ull << 33;
        ASSERT_EQ(b.run(r.build(b)), 1);
        EXPECT_EQ(irTexts(b.ir(), b.ds.get()), r.ir);
        if (r.fmac) {
            EXPECT_EQ(b.ir()[0]->repeat, 3u);
            EXPECT_EQ((b.ir()[0]->src[0].elemFlags >> 2) & 0xF, 3u);
        }
    }
}

TEST(IltDotProducts, ResultModifiersAndMarks) {
    // A saturated dp2add: the add carries the saturate.
    Bench b(kPs20);
    IlInstr i = op(b, 90, dst(ILT_TEMP, 0, 1, 1), {src(ILT_TEMP, 1), src(ILT_TEMP, 2), src(ILT_TEMP, 3)});
    ASSERT_EQ(b.run(i), 1);
    const std::vector<IrInstr*> ir = b.ir();
    ASSERT_EQ(irTexts(ir, b.ds.get()),
              (std::vector<std::string>{"FMUL r0.x r1.x r2.x", "FMAD r0.x r1.y r2.y r0.x", "FADD r0.x r0.x r3.x"}));
    EXPECT_EQ(ir[1]->dstResultMod, 0u);
    EXPECT_EQ(ir[2]->dstResultMod, 1u);
    // bem into r1.xy reads the bump matrix of stage 1, constant 227.
    Bench bump(kPs14);
    ASSERT_EQ(bump.run(op(bump, 89, dst(ILT_TEMP, 1, 3), {src(ILT_TEMP, 2), src(ILT_TEMP, 3)})), 1);
    bool readsMatrix = false;
    for (const IrInstr* x : bump.ir())
        for (const IrOperand& o : x->src)
            if (o.opType == IR_REG_BANK_CONST && o.reg >> 14 == 227 / 16 && ((o.reg >> 2) & 0xF) == 227 % 16)
                readsMatrix = true;
    EXPECT_TRUE(readsMatrix);
    EXPECT_EQ(bump.ir().back()->opcode, EU_FADD);
    // The first lane exchange of a derivative is marked, the second not.
    Bench d(kPs50);
    ASSERT_EQ(d.run(op(d, 250, dst(ILT_TEMP, 0, 1), {src(ILT_TEMP, 1)})), 1);
    EXPECT_EQ(d.ir()[0]->branchMark & 1, 1);
    EXPECT_EQ(d.ir()[1]->branchMark & 1, 0);
}

TEST(IltDotProducts, FailingRowsArePassedUp) {
    // The fourth row of m4x4 reads c288, past the constant groups.
    Bench b(kVs30);
    EXPECT_EQ(b.run(op(b, 20, dst(ILT_TEMP, 0), {src(ILT_TEMP, 1), src(ILT_CONST, 285)})), 0);
    Bench c(kVs30);
    EXPECT_EQ(c.run(op(c, 33, dst(ILT_TEMP, 0, 7), {src(ILT_TEMP, 1), src(ILT_CONST, 300)})), 0);
}

}  // namespace
