// The lowering passes around the optimiser on small programs made by the
// test: predicate combining and committing, indexed-operand resolution, the
// index additions after allocation, and the long-latency marks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/ir/prg_constants.h"
#include "bec/opt/opt_services.h"
#include "df_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t Q = 2052;  // a second predicate
constexpr uint32_t S = 2056;  // a third

// Guard slots and the resolved predicate of one instruction as text:
// "s0 p2048 s1 !p2052 -> p2060 pending".
std::string guards(const IrInstr* i) {
    std::string s;
    for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k)
        if (i->pred[k].enabled)
            s += "s" + std::to_string(k) + (i->pred[k].negated ? " !p" : " p") + std::to_string(i->pred[k].reg) + " ";
    const IrPredSlot& r = i->pred[IR_RESOLVED_PRED];
    if (r.enabled) s += std::string("-> ") + (r.negated ? "!p" : "p") + std::to_string(r.reg);
    return s;
}

void setGuard(IrInstr* i, uint32_t slot, uint32_t reg, uint32_t cond) { i->pred[slot] = IrPredSlot{reg, 1, cond, 0}; }

TEST(LowerPredicates, GuardsCombineIntoOnePredicate) {
    struct Guards {
        uint32_t slot, reg, cond;
    };
    struct Row {
        const char* name;
        std::vector<Guards> guards;
        std::vector<std::string> ir;  // the program after combining
        std::string resolved;
    };
    // New predicates are handed out from 2048 (p512.x) up; the test's own are above.
    const Row rows[] = {
        {"one guard keeps its slot", {{1, Q, 1}}, {"FMOV r1.x r0.x ?!p513.x"}, "s1 !p2052 -> !p2052"},
        {"two true guards: AND",
         {{0, Q, 0}, {1, S, 0}},
         {"AND p512.x p513.x p514.x", "FMOV r1.x r0.x"},  // p2048 = p2052 & p2056
         "-> p2048"},
        {"two false guards: OR, false",
         {{0, Q, 1}, {1, S, 1}},
         {"OR p512.x p513.x p514.x", "FMOV r1.x r0.x"},
         "-> !p2048"},
        {"mixed: the false one is inverted first",
         {{0, Q, 0}, {2, S, 1}},
         {"NOR p512.x p514.x p514.x", "AND p512.y p513.x p512.x", "FMOV r1.x r0.x"},  // p2048 = ~p2056
         "-> p2049"},
        {"three guards: two combinations",
         {{0, Q, 0}, {1, S, 0}, {2, Q, 0}},
         {"AND p512.x p513.x p514.x", "AND p512.y p512.x p513.x", "FMOV r1.x r0.x"},
         "-> p2049"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        p.add(EU_MOV, r(0, 0), {kImm}, {1});
        IrInstr* i = p.add(EU_FMOV, r(1, 0), {r(0, 0)});
        for (const Guards& g : row.guards) setGuard(i, g.slot, g.reg, g.cond);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(lowerCombinePredicates(p.ds.get(), 0), SCM_OK);
        std::vector<std::string> ir = p.irLines();
        ir.erase(ir.begin());
        EXPECT_EQ(ir, row.ir);
        EXPECT_EQ(guards(i), row.resolved);
        // Committing writes the resolved predicate into the first active
        // slot, else into slot 2, and ends the pending state.
        lowerCommitPredicates(p.ds.get());
        const uint32_t slot = i->pred[0].enabled ? 0 : i->pred[1].enabled ? 1 : 2;
        EXPECT_TRUE(i->pred[slot].enabled);
        EXPECT_FALSE(i->pred[IR_RESOLVED_PRED].enabled);
    }
}

TEST(LowerPredicates, CombinationsAreReusedUntilAGuardIsWritten) {
    DfProgram p;
    IrInstr* a = p.add(EU_FMOV, r(1, 0), {r(0, 0)});
    IrInstr* b = p.add(EU_FMOV, r(1, 1), {r(0, 0)});
    IrInstr* w = p.add(EU_AND, Q, {r(9, 0), r(9, 0)});  // writes one of the guards
    w->dstType = IR_REG_PREDICATE;
    IrInstr* c = p.add(EU_FMOV, r(1, 2), {r(0, 0)});
    for (IrInstr* i : {a, b, c}) {
        setGuard(i, 0, Q, 0);
        setGuard(i, 1, S, 0);
    }
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(lowerCombinePredicates(p.ds.get(), 0), SCM_OK);
    EXPECT_EQ(p.irLines(), (std::vector<std::string>{
                               "AND p512.x p513.x p514.x",  // for a
                               "FMOV r1.x r0.x",
                               "FMOV r1.y r0.x",  // b reuses it
                               "AND p513.x r9.x r9.x",
                               "AND p512.y p513.x p514.x",  // c: the guard changed
                               "FMOV r1.z r0.x",
                           }));
    EXPECT_EQ(guards(b), "-> p2048");
    EXPECT_EQ(guards(c), "-> p2049");
}

TEST(LowerPredicates, ABranchToTheGuardedInstructionReachesTheNewLogic) {
    DfProgram p;
    IrInstr* head = p.add(EU_FMOV, r(1, 0), {r(0, 0)});  // @0 loop head
    setGuard(head, 0, Q, 0);
    setGuard(head, 1, S, 1);
    IrInstr* back = p.branch(EU_B, kJumpKind, 0);  // @1 back to @0
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(lowerCombinePredicates(p.ds.get(), 0), SCM_OK);
    IrInstr* nor = p.fn().firstIr;
    EXPECT_EQ(irText(nor, p.ds.get()), "NOR p512.x p514.x p514.x");
    EXPECT_EQ(back->target, nor);
    EXPECT_TRUE(nor->branchMark & IR_BRANCH_TARGET);
    EXPECT_FALSE(head->branchMark & IR_BRANCH_TARGET);
    EXPECT_EQ(p.fn().blocks[2].firstIr, nor);
}

TEST(LowerIndexedOperands, EachIndexedOperandGetsItsAddress) {
    DfProgram p;
    IrInstr* i = p.add(EU_FADD, 100, {r(3, 0), r(4, 0)});
    i->dstType = IR_REG_RELATIVE;  // x7[5 + r2.x] = ...
    i->dstIndexReg = 7;
    i->dstIndexSel = 5;
    i->src[1].opType = IR_REG_RELATIVE;  // ... + x2[9 + r4.x]
    i->src[1].indexReg = 2;
    i->src[1].indexSel = 9;
    IrInstr* stale = p.add(EU_FMOV, r(5, 0), {r(6, 0)});  // untouched
    // Links an earlier stage left on the operands: the address registers
    // replace them, so the encoder must not rebase through them.
    i->dstIndexInstr = stale;
    i->srcIndexInstr[1] = stale;
    ASSERT_EQ(p.form(), SCM_OK);
    lowerResolveIndexedOperands(p.ds.get());
    EXPECT_EQ(i->dstIndexInstr, nullptr);
    EXPECT_EQ(i->srcIndexInstr[1], nullptr);
    EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
    std::vector<std::string> ir = p.irLines();
    EXPECT_EQ(ir, (std::vector<std::string>{
                      "IADD_INDEX r12601.x r25.x #0x5",  // the destination's first: (50401 - 37800) x 4
                      "IADD_INDEX r12602.x r4.x #0x9",   // then source 1
                      "FADD T20:50404 r3.x x2[0]",       // the printer names indexed operands by array
                      "FMOV r5.x r6.x",
                  }));
    EXPECT_EQ(i->dstIndexSel, 0u);
    EXPECT_EQ(p.fn().firstIr->servedInstr, i);
    EXPECT_EQ(p.fn().firstIr->dstIndexReg, 7u);
    EXPECT_EQ(p.fn().blocks[2].firstIr, p.fn().firstIr);
}

// Indexed inputs count from the input base slot: the addition takes the
// base off the offset and is signed.
TEST(LowerIndexedOperands, IndexedInputsCountFromTheInputBaseSlot) {
    struct Row {
        const char* name;
        uint16_t indexReg;
        uint8_t indexedInputs;
        uint32_t baseSlot;
        uint32_t immediate;
        bool isSigned;
    };
    const Row rows[] = {
        {"an indexed input from slot 2", 0xFFFD, 1, 2, 20 - 8, true},
        {"the base slot 0 changes nothing", 0xFFFD, 1, 0, 20, false},
        {"without indexed inputs nothing changes", 0xFFFD, 0, 2, 20, false},
        {"another index register is not an input", 7, 1, 2, 20, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        p.ds->indexedInputs = row.indexedInputs;
        p.prog().inputBaseSlot = row.baseSlot;
        IrInstr* i = p.add(EU_FMOV, r(5, 0), {r(3, 0)});
        i->src[0].opType = IR_REG_GENERAL_INDEXED;
        i->src[0].indexReg = row.indexReg;
        i->src[0].indexSel = 20;
        ASSERT_EQ(p.form(), SCM_OK);
        lowerResolveIndexedOperands(p.ds.get());
        const IrInstr* add = p.fn().firstIr;
        ASSERT_EQ(add->opcode, EU_IADD_INDEX);
        EXPECT_EQ(add->src[1].reg, row.immediate);
        EXPECT_EQ((add->branchMark & IR_SIGNED) != 0, row.isSigned);
    }
}

// A packed hull shader's table write to a later patch instance moves the
// lane mask that guards it by that instance's lanes.
TEST(LowerIndexedOperands, PackedHullWritesShiftTheirLaneMask) {
    struct Row {
        const char* name;
        uint32_t version;
        uint8_t packing;  // bits 4-5 of the tenth property byte
        uint32_t lanes;
        uint16_t offset;
        bool maskFirst;  // the mask is the function's first instruction
        uint32_t mask;
    };
    const Row rows[] = {
        {"instance 1 of four lanes", 0xFFFC0500, 0x10, 4, 4 * 1, false, 0x3 << 1},
        {"instance 3 of sixteen lanes", 0xFFFC0500, 0x20, 16, 4 * 3 + 2, false, 0x3 << 3},
        {"a multiple of the lanes stays", 0xFFFC0500, 0x10, 4, 4 * 4, false, 0x3},
        {"unpacked hull shaders keep the mask", 0xFFFC0500, 0, 4, 4, false, 0x3},
        {"other shaders keep the mask", 0xFFFB0500, 0x10, 4, 4, false, 0x3},
        {"the function's first instruction is not looked at", 0xFFFC0500, 0x10, 4, 4, true, 0x3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p(row.version);
        reinterpret_cast<uint8_t*>(p.ds->shaderProps)[10] = row.packing;
        p.prog().phaseLanes = row.lanes;
        if (!row.maskFirst) p.add(EU_MOV, r(1, 0), {kImm}, {0});
        IrInstr* mask = p.add(EU_MOVIMM, 8216, {kImm}, {0x3});
        mask->dstType = IR_REG_PREDICATE;
        p.add(EU_MOV, r(2, 0), {kImm}, {0});
        IrInstr* w = p.add(EU_MOV, r(0, 0), {r(2, 0)});
        w->dstType = IR_REG_GENERAL_INDEXED;
        w->dstFlags = 0x20;
        w->dstIndexSel = row.offset;
        ASSERT_EQ(p.form(), SCM_OK);
        lowerResolveIndexedOperands(p.ds.get());
        EXPECT_EQ(mask->src[0].reg, row.mask);
    }
}

TEST(LowerIndexAdds, IndexAdditionsAreRebasedByTheirFirstReader) {
    struct Row {
        const char* name;
        uint32_t readerIndexType;
        uint8_t flags;
        uint32_t immediate;
    };
    const Row rows[] = {
        {"an array declared at element 12 adds 12", 0, 0, 3 + 12},
        {"a read through the loop counter adds nothing", IR_REG_LOOP_COUNTER, 0, 3},
        {"a sum marked final is left as it is", 0, IR_INDEX_ADD_FINAL, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        ASSERT_EQ(irAddDeclEntry(p.ds.get()), SCM_OK);
        IrDeclEntry* e = static_cast<IrDeclEntry*>(p.prog().declarations.entries);
        e->key = 4;
        e->size = 8;
        e->translationWords[0] = 12;  // the array's first element
        p.add(EU_MOV, r(2, 0), {kImm}, {1});
        IrInstr* add = p.add(EU_IADD_INDEX, r(20, 0), {r(2, 0), kImm}, {3});
        add->flagsA[0] = row.flags;
        IrInstr* reader = p.add(EU_FMOV, r(5, 0), {r(20, 0)});
        reader->src[0].opType = IR_REG_RELATIVE;
        reader->src[0].indexReg = 4;
        reader->src[0].indexType = row.readerIndexType;
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        lowerResolveIndexAdds(p.ds.get());
        EXPECT_EQ(add->opcode, EU_IADDI);
        EXPECT_EQ(add->src[1].reg, row.immediate);
    }
    // Without a reader the addition only changes its opcode.
    DfProgram p;
    IrInstr* add = p.add(EU_IADD_INDEX, r(20, 0), {kImm, kImm}, {0, 3});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    lowerResolveIndexAdds(p.ds.get());
    EXPECT_EQ(add->opcode, EU_IADDI);
    EXPECT_EQ(add->src[1].reg, 3u);
}

// A spilled sum is first read by its store: the range it indexes is found
// at the reader of the reload the store is linked to.
TEST(LowerIndexAdds, ASpilledSumIsRebasedByTheReaderOfItsReload) {
    DfProgram p;
    ASSERT_EQ(irAddDeclEntry(p.ds.get()), SCM_OK);
    IrDeclEntry* e = static_cast<IrDeclEntry*>(p.prog().declarations.entries);
    e->key = 4;
    e->size = 8;
    e->translationWords[0] = 12;
    p.add(EU_MOV, r(2, 0), {kImm}, {1});
    IrInstr* add = p.add(EU_IADD_INDEX, 40, {r(2, 0), kImm}, {3});  // staged in physical register 40
    add->dstType = IR_REG_HW_GENERAL;
    IrInstr* store = p.add(EU_PM_WR, 0, {40, kImm}, {5});  // to private slot 5
    store->dstType = IR_REG_VOID;
    store->src[0].opType = IR_REG_HW_GENERAL;
    p.add(EU_FMOV, r(6, 0), {kImm}, {0});                         // something in between
    IrInstr* reload = p.add(EU_PM_RD, 44, {kImm, kImm}, {0, 5});  // back into register 44
    reload->dstType = IR_REG_HW_GENERAL;
    store->spillLink = reload;
    IrInstr* reader = p.add(EU_FMOV, r(5, 0), {44});
    reader->src[0].opType = 35;  // read through the index register
    reader->src[0].savedType = IR_REG_RELATIVE;
    reader->src[0].indexReg = 4;
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    ASSERT_EQ(lowerRecordAllocatedDefs(p.ds.get()), SCM_OK);
    lowerResolveIndexAdds(p.ds.get());
    EXPECT_EQ(add->opcode, EU_IADDI);
    EXPECT_EQ(add->src[1].reg, 3u + 12);
}

TEST(LowerLongLatency, ResultsAreMarkedAndCheckedWhereTheyAreNeeded) {
    struct Row {
        const char* name;
        uint32_t option;                // the client's long-latency option
        std::vector<uint32_t> program;  // opcodes
        std::vector<bool> longLatency;  // marks expected
        std::vector<bool> check;        // check marks expected
    };
    const Row rows[] = {
        {"the check skips input loads",
         0,
         {EU_SAMP, EU_ILD, EU_ILD, EU_FADD},
         {true, false, false, false},
         {false, false, false, true}},
        {"with the option, a second SFU takes the first one's check",
         1,
         {EU_RCP, EU_RSQ, EU_FADD, EU_FMUL},
         {true, true, false, false},
         {false, true, true, false}},
        {"the last instruction gets its mark and no check anywhere",
         0,
         {EU_FADD, EU_LDU},
         {false, true},
         {false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        p.ctx.optionValues[10] = row.option;
        for (uint32_t op : row.program) p.add(op, r(1, 0), {r(0, 0)});
        EXPECT_EQ(lowerMarkLongLatencyOps(p.ds.get()), SCM_OK);
        for (size_t k = 0; k < row.program.size(); ++k) {
            EXPECT_EQ((p.instrs[k]->suffixFlags[0] & IR_LONG_LATENCY) != 0, row.longLatency[k]) << k;
            EXPECT_EQ((p.instrs[k]->branchMark & IR_CHECK) != 0, row.check[k]) << k;
        }
    }
    EXPECT_TRUE(lowerIsSampleOrLoadOpcode(EU_LDT));  // the pair differs in bit 23
    EXPECT_FALSE(lowerIsSampleOrLoadOpcode(EU_RCP));
}

}  // namespace

namespace {

using namespace bectest;

// A sample of an array resource whose address run is r0 (and r1).
struct Sample {
    uint32_t dimension;
    bool fromInstr;
    uint32_t components;
};

std::vector<std::string> packed(const Sample& s) {
    DfProgram p;
    p.add(EU_MOV, r(5, 0), {kImm}, {1});
    IrInstr* i = p.add(EU_SAMP, r(2, 0), {r(0, 0), r(1, 0)});
    i->samplerSlotWord = 3 << 4;  // resource slot 3
    i->samplerOperandCount = uint8_t((s.components - 1) << 4 | (s.fromInstr ? 0x04 : 0));
    if (s.fromInstr)
        i->samplerDimension = uint8_t(s.dimension);
    else
        p.ds->resources[3].dimension = s.dimension;
    lowerPackSampleCoords(p.ds.get());
    EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
    std::vector<std::string> ir = p.irLines();
    ir.erase(ir.begin());
    return ir;
}

TEST(LowerSampleCoords, TheSliceMovesBehindTheOtherComponents) {
    struct Row {
        const char* name;
        Sample sample;
        std::vector<std::string> ir;  // temporaries are (50401 - 37800) x 4 = r12601 up; SAMP's third source is unused
    };
    const Row rows[] = {
        {"2D array (u, v, slice, x) becomes (u, v, x, slice)",
         {8, false, 4},
         {"MOV r12601.x r0.x", "MOV r12601.y r0.y", "MOV r12601.z r0.w", "MOV r12601.w r0.z",
          "SAMP r2.x r12601.x r1.x void"}},
        {"a cube array of five components spills into a second temporary",
         {10, false, 5},
         {"MOV r12601.x r0.x", "MOV r12601.y r0.y", "MOV r12601.z r0.z", "MOV r12601.w r1.x", "MOV r12602.x r0.w",
          "SAMP r2.x r12601.x r12602.x void"}},
        {"instruction case, three components behind the slice: the slice before the last two",
         {8, true, 6},
         {"MOV r12601.x r0.x", "MOV r12601.y r0.y", "MOV r12601.z r0.w", "MOV r12601.w r0.z", "MOV r12602.x r1.x",
          "MOV r12602.y r1.y", "SAMP r2.x r12601.x r12602.x void"}},
        {"instruction case, two components behind the slice: left alone", {8, true, 5}, {"SAMP r2.x r0.x r1.x void"}},
        {"a run that ends with the slice: left alone", {8, false, 3}, {"SAMP r2.x r0.x r1.x void"}},
        {"not an array", {3, false, 4}, {"SAMP r2.x r0.x r1.x void"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(packed(row.sample), row.ir);
    }
}

}  // namespace
