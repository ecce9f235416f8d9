// Immediate and operand legalisation on small programs made by the test,
// and the encodable forms it leaves on real streams.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/opt/opt_services.h"
#include "df_fixture.h"

namespace {

using namespace bectest;

struct Row {
    const char* name;
    std::function<void(DfProgram&)> build;
    std::vector<std::string> ir;
};

TEST(LowerLegalizeImmediates, ConstantsTakeTheFormsTheEncoderAccepts) {
    auto a = [](DfProgram& p) {  // a = r0.x, from the constant file
        IrInstr* i = p.add(EU_MOV, r(0, 0), {r(0, 0)});
        i->src[0].opType = IR_REG_BANK_CONST;
        i->src[0].reg = 0;
    };
    const Row rows[] = {
        {"2.0 is a special source",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), kImm}, {0x40000000});
         },
         {"MOV r0.x c0", "FMUL r1.x r0.x PDC[2.0]"}},
        {"-2.0 is the special source negated",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), kImm}, {0xC0000000});
         },
         {"MOV r0.x c0", "FMUL r1.x r0.x -PDC[2.0]"}},
        {"3.0 is loaded once per block and predicate",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), kImm}, {0x40400000});
             p.add(EU_FADD, r(2, 0), {r(0, 0), kImm}, {0x40400000});
         },
         {"MOV r0.x c0", "MOVIMM t0.x #0x40400000", "FMUL r1.x r0.x t0.x", "FADD r2.x r0.x t0.x"}},
        {"a small integer takes the immediate form",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_IADD, r(1, 0), {r(0, 0), kImm}, {100});
         },
         {"MOV r0.x c0", "IADDI r1.x r0.x #0x64"}},
        {"a wide integer is loaded and the load reused",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_IADD, r(1, 0), {r(0, 0), kImm}, {5000});
             p.add(EU_IADD, r(2, 0), {r(0, 0), kImm}, {5000});
         },
         {"MOV r0.x c0", "MOVIMM t0.x #0x1388", "IADD r1.x r0.x t0.x", "IADD r2.x r0.x t0.x"}},
        {"a fixed-point conversion keeps its control word (fraction, width, rounding) in place",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_FPTFX, r(1, 0), {r(0, 0), kImm}, {0xC7C0});
             p.add(EU_FPTFXCC, r(2, 0), {r(0, 0), kImm}, {67290});
         },
         {"MOV r0.x c0", "FPTFX r1.x r0.x #0xc7c0", "FPTFXCC r2.x r0.x #0x106da"}},
        {"a constant first moves second",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_IADD, r(1, 0), {kImm, r(0, 0)}, {7});
         },
         {"MOV r0.x c0", "IADDI r1.x r0.x #0x7"}},
        {"shifts below 32 stay immediate",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_SHL, r(1, 0), {r(0, 0), kImm}, {31});
             p.add(EU_SHL, r(2, 0), {r(0, 0), kImm}, {32});
         },
         {"MOV r0.x c0", "SHLI r1.x r0.x #0x1f", "MOVIMM t0.x #0x20", "SHL r2.x r0.x t0.x"}},
        {"a move onto itself goes",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_MOV, r(0, 0), {r(0, 0)});
         },
         {"MOV r0.x c0"}},
        {"a move of the value made just before folds into its producer",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), r(0, 0)});
             p.add(EU_MOV, r(2, 0), {r(1, 0)});
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         // Both moves fold: the multiply ends up writing r3.
         {"MOV r0.x c0", "FMUL r3.x r0.x r0.x"}},
        {"|x| folds into a listed reader",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_FMAX, r(1, 0), {r(0, 0), r(0, 0)})->src[1].mods = 1;  // r1 = max(a, -a)
             p.add(EU_FMOV, r(2, 0), {r(1, 0)});
         },
         {"MOV r0.x c0", "FMOV r2.x |r0.x"}},
        {"|x| stays for another reader",
         [&](DfProgram& p) {
             a(p);
             p.add(EU_FMAX, r(1, 0), {r(0, 0), r(0, 0)})->src[1].mods = 1;
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 0)});
         },
         {"MOV r0.x c0", "FMAX r1.x r0.x -r0.x", "FADD r2.x r1.x r0.x"}},
        {"a second constant-file read is copied",
         [&](DfProgram& p) {
             IrInstr* i = p.add(EU_FADD, r(1, 0), {r(0, 0), r(0, 1)});
             i->src[0].opType = i->src[1].opType = IR_REG_BANK_CONST;
             i->src[0].reg = 4;
             i->src[1].reg = 5;
         },
         {"MOV t0.x c5", "FADD r1.x c4 t0.x"}},
        {"a later second constant read of the same register takes the copy",
         [&](DfProgram& p) {
             for (uint32_t k = 0; k < 2; ++k) {
                 IrInstr* i = p.add(EU_FADD, r(1 + k, 0), {r(0, 0), r(0, 1)});
                 i->src[0].opType = i->src[1].opType = IR_REG_CONST;
                 i->src[0].reg = 4;
                 i->src[1].reg = 8;
             }
         },
         {"MOV t0.x C[4]", "FADD r1.x t0.x C[8]", "FADD r2.x t0.x C[8]"}},
        {"a three-source instruction's constant source 1 is copied once",
         [&](DfProgram& p) {
             a(p);
             for (uint32_t k = 0; k < 2; ++k) {
                 IrInstr* i = p.add(EU_BFE, r(1 + k, 0), {r(0, 0), r(0, 0), r(0, 0)});
                 i->src[1].opType = IR_REG_CONST;  // a BFE never swaps it away
                 i->src[1].reg = 8;
             }
         },
         {"MOV r0.x c0", "MOV t0.x C[8]", "BFE r1.x r0.x t0.x r0.x", "BFE r2.x r0.x t0.x r0.x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        ASSERT_EQ(lowerLegalizeImmediates(p.ds.get(), &p.ctx), SCM_OK);
        EXPECT_EQ(p.irLines(), row.ir);
    }
}

// A read of more components than the cached copy holds widens the copy
// rather than making a second; another predicate makes a copy of its own.
TEST(LowerLegalizeImmediates, AReusedOperandCopyIsWidenedForAWiderRead) {
    DfProgram p;
    IrInstr* reads[3];
    for (uint32_t k = 0; k < 3; ++k) {
        IrInstr* i = reads[k] = p.add(EU_FADD, r(1 + k, 0), {r(0, 0), r(0, 1)});
        i->src[0].opType = i->src[1].opType = IR_REG_CONST;
        i->src[0].reg = 4;
        i->src[1].reg = 8;
    }
    reads[1]->repeat = 1;  // reads C[4] and C[5]
    reads[1]->dstFlags = 1 << 3;
    reads[1]->src[0].elemFlags = reads[1]->src[1].elemFlags = 1 << 2;
    DfProgram::guard(reads[2], P, 0);
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    ASSERT_EQ(lowerLegalizeImmediates(p.ds.get(), &p.ctx), SCM_OK);
    std::vector<IrInstr*> copies;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next)
        if (i->opcode == EU_MOV) copies.push_back(i);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->repeat, 1u);             // widened to two components
    EXPECT_EQ(copies[0]->dstFlags & 0x18, 0x08);  // and writes both
    EXPECT_EQ(reads[0]->src[0].reg, copies[0]->dstReg);
    EXPECT_EQ(reads[1]->src[0].reg, copies[0]->dstReg);
    EXPECT_EQ(reads[2]->src[0].reg, copies[1]->dstReg);  // under the predicate
    EXPECT_EQ(copies[1]->pred[IR_RESOLVED_PRED].reg, P);
}

// A repeated FMAD whose source B reads one component in every step (the
// form has no bit for that there) reads a copy that holds the component in
// each of its four, in steps: a read of one component would leave the
// other three free for the allocator to give away.
TEST(LowerLegalizeImmediates, ARepeatedSourceBOfOneComponentForAllIsReadFromACopyInSteps) {
    DfProgram p;
    IrInstr* def = p.add(EU_MOV, r(0, 0), {r(0, 0)});
    def->src[0].opType = IR_REG_BANK_CONST;
    def->src[0].reg = 0;
    IrInstr* i = p.add(EU_FMAD, r(1, 0), {r(0, 0), r(0, 0), r(0, 0)});
    i->repeat = 3;
    i->dstFlags = 3 << 3;
    i->src[0].opType = IR_REG_CONST;  // a constant: not swapped into place B
    i->src[0].reg = 4;
    i->src[0].elemFlags = 3 << 2;
    i->src[1].elemFlags = IR_NO_REPEAT;
    i->src[2].elemFlags = IR_NO_REPEAT;
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    ASSERT_EQ(lowerLegalizeImmediates(p.ds.get(), &p.ctx), SCM_OK);
    const IrInstr* copy = i->prev;
    ASSERT_NE(copy, def);
    EXPECT_EQ(copy->repeat, 3u);
    EXPECT_EQ(copy->dstFlags & 0x18, 0x18);
    EXPECT_EQ(copy->src[0].reg, r(0, 0));
    EXPECT_TRUE(copy->src[0].elemFlags & IR_NO_REPEAT);
    EXPECT_EQ(i->src[1].reg, copy->dstReg);
    EXPECT_FALSE(i->src[1].elemFlags & IR_NO_REPEAT);
    EXPECT_EQ(irOperandCount(i->src[1]), 4u);
    EXPECT_TRUE(i->src[2].elemFlags & IR_NO_REPEAT);  // place C has the bit
}

TEST(LowerLegalizeImmediates, ComparesWithTheConstantFirstMirrorTheirCondition) {
    DfProgram p;
    IrInstr* i = p.add(EU_ICMP, r(1, 0), {kImm, r(0, 0)}, {9});
    i->subOp = 1;
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(lowerLegalizeImmediates(p.ds.get(), &p.ctx), SCM_OK);
    EXPECT_EQ(irText(i, p.ds.get()), "ICMPI r1.x r0.x #0x9");
    EXPECT_EQ(i->subOp, 4u);
}

TEST(LowerLegalizeImmediates, ImmediateWidths) {
    struct Width {
        uint32_t op;
        uint32_t value;
        bool isSigned;
        bool tooWide;
    };
    const Width rows[] = {
        {EU_IMULI, 0xFFFF, false, false}, {EU_IMULI, 0x8000, true, true},    {EU_IADDI, 0xFFF, false, false},
        {EU_IADDI, 0x800, true, true},    {EU_ICMPI, 0x7FFF, false, false},  {EU_ICMPI, 0x4000, true, true},
        {EU_SHRI, 31, false, false},      {EU_SHRI, 32, false, true},        {EU_XORI, 0x1000, false, true},
        {EU_B, 0x3FFFF, false, false},    {EU_B, 0x40000, false, true},      {EU_FADD, 0, false, false},
        {EU_FADD, 1, false, true},        {EU_DEALI, 0xE4F5, false, false},  {EU_DEALI, 0x10000, false, true},
        {EU_MOVLN, 3, false, false},      {EU_MOVQLN, 0xFFFF, false, false},
    };
    for (const Width& w : rows)
        EXPECT_EQ(lowerImmediateTooWide(w.op, w.value, w.isSigned) != 0, w.tooWide)
            << std::hex << w.op << " " << w.value;
}

}  // namespace

namespace {

using namespace bectest;

// A model 4 vertex shader of the client kind that gets constant slots.
struct SlotProgram : DfProgram {
    SlotProgram() : DfProgram(0xFFFE0400) {
        ds->constBudget = 128;
        ds->constTotal = 0;
    }
    IrInstr* addWithImmediate(uint32_t dst, uint32_t value) { return add(EU_FADD, dst, {r(0, 0), kImm}, {value}); }
};

// The IR-only family whose member names its immediate sources takes the
// member that matches them.
TEST(LowerLegalizeImmediates, TheImmediateFamilyFollowsItsImmediateSources) {
    struct Row {
        uint32_t opcode;
        bool imm0, imm1;
        uint32_t expected;
    };
    const Row rows[] = {
        {0x91008406, true, true, 0x90008485},   {0x8E008485, true, false, 0x8F008485},
        {0x90008485, false, true, 0x8E008485},  {0x8F008485, false, false, 0x8F008485},
        {0x91008406, false, false, 0x91008406},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.opcode);
        DfProgram p;
        p.add(EU_FMUL, r(0, 0), {r(2, 0), r(2, 1)});
        p.add(EU_FMUL, r(0, 1), {r(2, 0), r(2, 1)});
        IrInstr* i = p.add(row.opcode, r(1, 0), {row.imm0 ? kImm : r(0, 0), row.imm1 ? kImm : r(0, 1)}, {5000, 7000});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        ASSERT_EQ(lowerLegalizeImmediates(p.ds.get(), &p.ctx), SCM_OK);
        EXPECT_EQ(i->opcode, row.expected);
        EXPECT_EQ(p.irLines().size(), 3u);  // the immediates stay in place
        EXPECT_EQ(i->src[0].opType == IR_REG_IMMEDIATE, row.imm0);
        EXPECT_EQ(i->src[1].opType == IR_REG_IMMEDIATE, row.imm1);
    }
}

// An FMAX keeps its SFU check only where its source serves it alone, except
// on chips 20 and 25.
TEST(LowerLegalizeImmediates, AnFmaxKeepsItsCheckOnlyForAValueOfItsOwn) {
    struct Row {
        const char* name;
        uint32_t chip;
        bool sharedSource;
        bool keeps;
    };
    const Row rows[] = {
        {"a shared source drops the check", 0, true, false},
        {"a source of its own keeps it", 0, false, true},
        {"chip 20 keeps it", 20, true, true},
        {"chip 25 keeps it", 25, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        p.ctx.chipCode = row.chip;
        p.add(EU_FMUL, r(0, 0), {r(3, 0), r(3, 1)});
        IrInstr* fmax = p.add(EU_FMAX, r(1, 0), {r(0, 0), r(3, 2)});
        fmax->dstResultMod = 0x8;
        if (row.sharedSource) p.add(EU_FADD, r(2, 0), {r(0, 0), r(3, 2)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        ASSERT_EQ(lowerLegalizeImmediates(p.ds.get(), &p.ctx), SCM_OK);
        EXPECT_EQ((fmax->dstResultMod & 0x8) != 0, row.keeps);
    }
}

// With the relative-copy option, a relative source read once for all
// components is read from a copy.
TEST(LowerLegalizeImmediates, TheRelativeCopyOptionCopiesRelativeSources) {
    for (uint32_t option : {0u, 1u}) {
        SCOPED_TRACE(option);
        DfProgram p;
        p.ctx.optionValues[11] = option;
        IrInstr* i = p.add(EU_FADD, r(1, 0), {r(0, 0), r(2, 0)});
        i->repeat = 1;
        i->src[0].opType = IR_REG_RELATIVE;
        i->src[0].indexReg = 3;
        i->src[0].elemFlags |= IR_NO_REPEAT;
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        ASSERT_EQ(lowerLegalizeImmediates(p.ds.get(), &p.ctx), SCM_OK);
        const std::vector<std::string> ir = p.irLines();
        ASSERT_EQ(ir.size(), option ? 2u : 1u);
        if (option) {
            EXPECT_EQ(p.fn().firstIr->opcode, EU_FMOV);  // a float reader: a float copy
            EXPECT_EQ(i->src[0].opType, IR_REG_GENERAL);
            EXPECT_EQ(i->src[0].reg, p.fn().firstIr->dstReg);
        }
    }
}

TEST(LowerConstantSlots, WideImmediatesGoToConstantSlots) {
    SlotProgram p;
    p.addWithImmediate(r(1, 0), 0x40400000);  // 3.0
    p.addWithImmediate(r(2, 0), 0x40400000);  // the same value
    p.addWithImmediate(r(3, 0), 0x40A00000);  // 5.0
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(lowerLegalizeImmediates(p.ds.get(), &p.ctx), SCM_OK);
    EXPECT_EQ(p.irLines(), (std::vector<std::string>{
                               "FADD r1.x r0.x C[0]",  // slot 0 in a new range
                               "FADD r2.x r0.x C[0]",  // one slot per value
                               "FADD r3.x r0.x C[1]",
                           }));
    const ScmDataStruct& ds = *p.ds;
    EXPECT_EQ(ds.immConstantCount, 2u);
    EXPECT_EQ(ds.immSlotMap[0], 0x3u);
    ASSERT_NE(ds.immRange, SCM_NO_RANGE);
    const ScmConstBuffer& range = ds.constBuffers[ds.immRange];
    EXPECT_EQ(range.flags & 0x09, 0x09);
    EXPECT_EQ(range.start, 0u);
    EXPECT_EQ(range.size, 4u);
    EXPECT_EQ(ds.constTotal, 4u);
}

TEST(LowerConstantSlots, TheNextSlotFollowsTheHighestInUse) {
    SlotProgram p;
    p.ds->immSlotMap[0] = 0x3F;  // slots 0-5
    p.ds->immRange = 0;
    p.ds->constBuffers[0].flags = 0x09;
    p.ds->constBuffers[0].size = 8;
    p.ds->constTotal = 8;
    IrInstr* i = p.addWithImmediate(r(1, 0), 0x40400000);
    EXPECT_EQ(lowerPlaceImmediateInConstant(p.ds.get(), i, 1), 1u);
    EXPECT_EQ(irText(i, p.ds.get()), "FADD r1.x r0.x C[6]");
}

// Constant buffers placed in slots 0-7 keep them: the immediate takes the
// next range, in the first free record.
TEST(LowerConstantSlots, PlacedConstantBuffersKeepTheirSlots) {
    SlotProgram p;
    p.ds->constBuffers[0].flags = 0x09;  // declared and placed
    p.ds->constBuffers[0].size = 8;
    p.ds->constTotal = 8;
    IrInstr* i = p.addWithImmediate(r(1, 0), 0x40400000);
    EXPECT_EQ(lowerPlaceImmediateInConstant(p.ds.get(), i, 1), 1u);
    EXPECT_EQ(irText(i, p.ds.get()), "FADD r1.x r0.x C[8]");
    ASSERT_EQ(p.ds->immRange, 1u);
    EXPECT_EQ(p.ds->constBuffers[1].start, 8u);
    EXPECT_EQ(p.ds->constBuffers[1].size, 4u);
    EXPECT_EQ(p.ds->constTotal, 12u);
    EXPECT_EQ(p.ds->immConstants->slot, 8u);
}

// A list node that cannot be allocated leaves the immediate where it was,
// the slots and the list untouched.
TEST(LowerConstantSlots, AFailedListNodeLeavesTheImmediateInPlace) {
    SlotProgram p;
    IrInstr* i = p.addWithImmediate(r(1, 0), 0x40400000);
    refusedMallocSize = sizeof(ScmImmConstant);
    const uint32_t placed = lowerPlaceImmediateInConstant(p.ds.get(), i, 1);
    refusedMallocSize = 0;
    EXPECT_EQ(placed, 0u);
    EXPECT_EQ(i->src[1].opType, IR_REG_IMMEDIATE);
    EXPECT_EQ(i->src[1].reg, 0x40400000u);
    EXPECT_EQ(p.ds->immConstants, nullptr);
    EXPECT_EQ(p.ds->immConstantCount, 0u);
    EXPECT_EQ(p.ds->immSlotMap[0], 0u);
    EXPECT_EQ(p.ds->immRange, SCM_NO_RANGE);
}

TEST(LowerConstantSlots, RefusedWhereTheShaderCannotHaveThem) {
    struct Row {
        const char* name;
        uint32_t version;
        uint32_t kind;
        bool otherConstant;
    };
    const Row rows[] = {
        {"a compute shader", 0xFFFA0500, SCM_CLIENT_GL, false},
        {"a model 3 shader", 0xFFFE0300, SCM_CLIENT_GL, false},
        {"another client", 0xFFFE0400, SCM_CLIENT_DEFAULTS, false},
        {"an add that reads a constant register already", 0xFFFE0400, SCM_CLIENT_GL, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SlotProgram p;
        p.ds->versionToken = row.version;
        p.ctx.clientKind = row.kind;
        IrInstr* i = p.addWithImmediate(r(1, 0), 0x40400000);
        if (row.otherConstant) i->src[0].opType = IR_REG_CONST;
        EXPECT_EQ(lowerPlaceImmediateInConstant(p.ds.get(), i, 1), 0u);
        EXPECT_EQ(i->src[1].opType, IR_REG_IMMEDIATE);
        EXPECT_EQ(p.ds->immConstants, nullptr);
    }
}

}  // namespace
