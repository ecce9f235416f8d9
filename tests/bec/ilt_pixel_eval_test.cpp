// Pixel inputs evaluated at a snapped offset, at a sample or at the
// centroid: the extra input slots, their loads at the program's start, and
// the evaluation the instruction leaves, on IL instructions built by hand.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_raw_emit.h"
#include "ir_text.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kPs50 = 0xFFFF0500;
constexpr uint32_t kEvalSnapped = 331, kEvalSampleIndex = 332, kEvalCentroid = 333;

// A pixel program whose main function starts at the bench's first
// instruction, with input slot 1 declared in the components of `declared`.
struct EvalBench : Bench {
    explicit EvalBench(uint32_t declared = 0xF, uint32_t kind = SCM_CLIENT_GL)
        : Bench(kPs50, [kind](ScmClientInfo& c) { c.clientKind = kind; }) {
        void* p = nullptr;
        irAlloc(&ctx, IR_FUNCTION_RECORD_BYTES, &p);
        std::memset(p, 0, IR_FUNCTION_RECORD_BYTES);
        ds->program->functions = static_cast<IrFunction*>(p);
        ds->program->funcCount = 1;
        ds->program->functions[0].firstIr = first;
        ScmSlotTable& in = ds->inputSlots;
        for (uint32_t c = 0; c < 4; ++c) {
            in.slots[1][c].flags = (declared >> c) & 1 ? 0x98 : 0;
            in.slots[1][c].semantic = 40;
            in.slots[1][c].reg = iltInputReg(1, c);
        }
        in.slotCount = 2;
    }
    IlInstr eval(uint32_t opcode, IlSource offset, uint32_t mask = 0xF) {
        IlInstr i = il(opcode);
        i.ilOperandMask = opcode == kEvalCentroid ? 0x9 : 0x19;
        i.ilDst[0] = dst(ILT_TEMP, 0, mask);
        i.ilSrc[0] = src(ILT_INPUT, 1);
        i.ilSrc[1] = offset;
        return i;
    }
    // The loads at the program's start (sorted), and what follows them.
    std::vector<std::string> loads() {
        std::vector<std::string> out;
        for (IrInstr* i = main().firstIr; i && i->opcode == EU_ILD; i = i->next) out.push_back(irText(i, ds.get()));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> body(IrInstr* from = nullptr) {
        if (!from)
            for (from = main().firstIr; from && from->opcode == EU_ILD;) from = from->next;
        std::vector<IrInstr*> list;
        for (IrInstr* i = from; i && i != cursor; i = i->next) list.push_back(i);
        return irTexts(list, ds.get());
    }
    IrFunction& main() { return ds->program->functions[0]; }
};

TEST(IltPixelEval, SnappedOffsetsShareOneGradientPair) {
    EvalBench b;
    IlInstr i = b.eval(kEvalSnapped, imm(0xFFFFFFF8, 7, 0, 0));  // offset (-8, 7) sixteenths
    ASSERT_EQ(b.run(i), 1);
    const ScmSlotTable& in = b.ds->inputSlots;
    EXPECT_EQ(in.slotCount, 4u);  // slots 2 and 3: the gradient pair of slot 1
    EXPECT_EQ(in.secondCount, 1u);
    EXPECT_EQ(in.slots[2][0].marks, 0x1 | 0x4 | 1 << 3);  // first gradient, mode 1 (GL), of slot 1
    EXPECT_EQ(in.slots[3][1].marks, 0x2 | 0x4 | 2 << 3);  // second gradient, of slot 2
    EXPECT_EQ(in.slots[3][2].flags & 0x09, 0);            // z and w of the second slot are unused
    EXPECT_EQ(in.slots[3][0].reg, iltInputReg(3, 0));
    EXPECT_EQ(in.slots[3][0].semanticIndex, 3u);
    // Loads of every declared component of both slots, the last inserted
    // first (each goes right after the program's first instruction).
    // Loads of every declared component of both slots, in front of the
    // program (the bench's program starts with the evaluation).
    EXPECT_EQ(b.loads(), (std::vector<std::string>{"ILD i2.w a11", "ILD i2.x a8", "ILD i2.y a9", "ILD i2.z a10",
                                                   "ILD i3.x a12", "ILD i3.y a13"}));
    const std::vector<std::string> ir = b.body();
    // The DEALI extractions, then the fixed-point offset: << 28, >> 28
    // (signed), to float, times 1/16: -8 gives -0.5, 7 gives 0.4375.
    ASSERT_GE(ir.size(), 12u);
    EXPECT_EQ(ir[0], "DEALI t0.x i3.x #0xe400");  // x gradient of component x
    EXPECT_EQ(ir[5], "DEALI t1.y i3.y #0xe455");  // y gradient of component y
    std::string all;
    for (const std::string& l : ir) all += l + "\n";
    for (const char* want : {"SHLI t4.x #0xfffffff8 #0x1c", "SHRI t4.y t4.y #0x1c", "FMUL t4.x t4.x #0x3d800000",
                             "FMUL t2.y t0.y t4.x", "FMUL t3.w t1.w t4.y", "FADD r0.x i2.x t3.x"})
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;

    // The second evaluation of the same input adds no slot and no load.
    IrInstr* before = b.cursor;
    ASSERT_EQ(b.run(b.eval(kEvalSnapped, imm(1, 1, 0, 0))), 1);
    EXPECT_EQ(in.slotCount, 4u);
    EXPECT_EQ(b.loads().size(), 6u);
    EXPECT_EQ(b.body(before).front(), "DEALI t5.x i3.x #0xe400");
}

TEST(IltPixelEval, CentroidCopiesOnlyDeclaredComponents) {
    EvalBench b(0x5);  // x and z declared
    ASSERT_EQ(b.run(b.eval(kEvalCentroid, {})), 1);
    const ScmSlotTable& in = b.ds->inputSlots;
    EXPECT_EQ(in.slotCount, 3u);
    EXPECT_EQ(in.slots[2][0].flags2 & 0x80, 0x80);
    EXPECT_EQ((in.slots[2][0].marks >> 3) & 0x3F, 1);
    EXPECT_EQ(in.slots[2][2].flags2 & 0x80, 0x80);
    EXPECT_EQ(in.slots[2][1].flags, 0);  // y and w stay unused
    EXPECT_EQ(in.slots[2][3].flags, 0);
    EXPECT_EQ(b.loads(), (std::vector<std::string>{"ILD i2.x a8", "ILD i2.z a10"}));
    // The copy names a register for every component; only x and z are loaded.
    EXPECT_EQ(b.body(),
              (std::vector<std::string>{"FMOV r0.x i2.x", "FMOV r0.y i2.y", "FMOV r0.z i2.z", "FMOV r0.w i2.w"}));
    // A second centroid read finds the copy.
    ASSERT_EQ(b.run(b.eval(kEvalCentroid, {})), 1);
    EXPECT_EQ(in.slotCount, 3u);
}

// Every centroid read of one input reads the one copy in its own swizzle:
// the copy holds each component where the input does.
TEST(IltPixelEval, CentroidReadsOfOneInputKeepTheirSwizzles) {
    EvalBench b;
    IlInstr first = b.eval(kEvalCentroid, {});
    const uint32_t yx[4] = {1, 0, 3, 2};
    for (uint32_t c = 0; c < 4; ++c) first.ilSrc[0].swizzle[c] = yx[c];
    ASSERT_EQ(b.run(first), 1);
    IrInstr* before = b.cursor;
    IlInstr second = b.eval(kEvalCentroid, {}, 0x1);
    for (uint32_t c = 0; c < 4; ++c) second.ilSrc[0].swizzle[c] = 2;
    ASSERT_EQ(b.run(second), 1);
    const ScmSlotTable& in = b.ds->inputSlots;
    EXPECT_EQ(in.slotCount, 3u);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(in.slots[2][c].semantic, in.slots[1][c].semantic);
    const std::vector<std::string> all = b.body();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
              (std::vector<std::string>{"FMOV r0.x i2.y", "FMOV r0.y i2.x", "FMOV r0.z i2.w", "FMOV r0.w i2.z"}));
    EXPECT_EQ(b.body(before), (std::vector<std::string>{"FMOV r0.x i2.z"}));
}

TEST(IltPixelEval, SampleIndexReadsThePositionBuffer) {
    EvalBench b(0xF, 0x40008);  // not the GL front end
    ASSERT_EQ(b.run(b.eval(kEvalSampleIndex, src(ILT_TEMP, 7, 0x00))), 1);
    EXPECT_EQ(b.ds->samplePositionWord, 32u);
    EXPECT_EQ(b.ds->shaderProps[0] & 0x20, 0x20u);  // per-sample
    // n + 16 names the y offset; both offsets are component x of buffer 20
    // at a run-time element.
    std::vector<std::string> ir;
    for (const std::string& line : b.body(b.first))
        if (line.compare(0, 4, "ILD ") != 0) ir.push_back(line);
    ASSERT_GE(ir.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(ir.begin(), ir.begin() + 6),
              (std::vector<std::string>{"IADDI t0.x r7.x #0x10", "MOV t1.x t0.x", "MOV t0.y cr[t1.x]", "MOV t0.x r7.x",
                                        "MOV t2.x t0.x", "MOV t0.x cr[t2.x]"}));
    EXPECT_EQ(b.ds->constBuffers[20].flags & 1, 1);
}

// The GL front end's positions are one row of five registers in the
// constant file, and an evaluation at a sample leaves the shading rate to
// the program (interpolateAtSample does not make the stage run per
// sample).
TEST(IltPixelEval, GlSampleIndexKeepsThePixelRate) {
    EvalBench b;
    ASSERT_EQ(b.run(b.eval(kEvalSampleIndex, src(ILT_TEMP, 7, 0x00))), 1);
    EXPECT_EQ(b.ds->samplePositionWord, 20u);
    EXPECT_EQ(b.ds->shaderProps[0] & 0x20, 0u);
    EXPECT_EQ(b.ds->constBuffers[20].flags & 1, 1);
    EXPECT_EQ(b.ds->constBuffers[20].size, 20u);
}

// The input table has room for 53 slots: an evaluation that would need
// slots past the last one is refused instead of writing past the table.
TEST(IltPixelEval, NoRoomForExtraSlotsRefuses) {
    for (uint32_t opcode : {kEvalSnapped, kEvalCentroid}) {
        EvalBench b;
        b.ds->inputSlots.slotCount = opcode == kEvalSnapped ? SCM_SLOTS - 1 : SCM_SLOTS;
        const uint16_t lastSlot = b.ds->inputSlots.lastSlot;
        EXPECT_EQ(b.run(b.eval(opcode, imm(0, 0, 0, 0))), 0) << opcode;
        EXPECT_EQ(b.ds->inputSlots.lastSlot, lastSlot);
    }
}

// Source 0 that reads no declared input slot is refused.
TEST(IltPixelEval, SourceWithoutAnInputRefuses) {
    EvalBench b;
    IlInstr i = b.eval(kEvalSnapped, imm(0, 0, 0, 0));
    i.ilSrc[0] = src(ILT_TEMP, 9);
    EXPECT_EQ(b.run(i), 0);
    IlInstr j = b.eval(kEvalCentroid, {});
    j.ilSrc[0] = src(ILT_INPUT, 60);
    EXPECT_EQ(b.run(j), 0);
}

}  // namespace
