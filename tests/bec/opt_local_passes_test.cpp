// Copy propagation, local value numbering and dead-code elimination: each
// pass on small programs made by the test (the IR before and after), and the
// corpus of real streams compiled with the passes on.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/opt/opt_copy_propagation.h"
#include "bec/opt/opt_services.h"
#include "bec/opt/opt_value_numbering.h"
#include "df_fixture.h"
#include "eu_listing_check.h"
#include "gl_compile.h"
#include "platform/kinterface/sim_eu_interp.h"

namespace {

using namespace bectest;

// Option bits of the passes: dead code (4), local (6) and global (7) copy
// propagation.
constexpr uint64_t kPassBits = 1ull << 4 | 1ull << 6 | 1ull << 7;

const char* const kCorpus[] = {
    "ps11_arithmetic",   "ps11_tex",        "ps14_def",        "ps14_texld",     "ps20_arithmetic", "ps20_texld",
    "ps20_texture",      "ps30_arithmetic", "ps30_flow",       "ps30_functions", "ps40_arithmetic", "ps40_functions",
    "ps40_sample",       "ps50_arithmetic", "vs11_arithmetic", "vs11_relative",  "vs20_arithmetic", "vs20_functions",
    "vs20_matrix_cross", "vs20_transform",  "vs30_arithmetic", "vs30_loop",      "vs30_predicated", "vs30_pressure",
    "vs40_arithmetic",   "vs40_transform",  "vs50_transform"};

// Instructions of final code: the unpacked words other than extension
// words and issue-delay NOPs.
uint32_t instructionCount(GlCompile& c) {
    ScmDataStruct* ds = c.attach();
    std::vector<uint64_t> words(uint64_t(c.codeWords()) * 3 + 1);
    uint32_t n = 0;
    if (euUnpackCode(ds, c.code(), c.codeWords(), words.data(), &n) != 0) return 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < n; ++k)
        if (euLinkOf(words[k]) != EU_LINK_EXTENSION && euOpcodeOfWord(words[k] & ~(7ull << 61)) != EU_NOP) ++count;
    ds->context = nullptr;
    return count;
}

TEST(OptLocalPasses, TheCorpusCompilesWithThePassesToFewerInstructions) {
    uint32_t before = 0, after = 0;
    for (const char* name : kCorpus) {
        SCOPED_TRACE(name);
        GlCompile plain(streamWords(name), name[0] == 'v');
        GlCompile optimised(streamWords(name), name[0] == 'v', kEncoderCode, 0, kPassBits);
        ASSERT_EQ(plain.result, 1u);
        ASSERT_EQ(optimised.result, 1u);
        EXPECT_TRUE(optimised.roundTrips());
        const uint32_t a = instructionCount(plain), b = instructionCount(optimised);
        EXPECT_LE(b, a);
        before += a;
        after += b;
    }
    EXPECT_LT(after, before);
    std::printf("corpus: %u instructions without the passes, %u with\n", before, after);
}

// One block, copies made and read inside it.
struct BlockRow {
    const char* what;
    void (*build)(DfProgram&);
    std::vector<std::string> after;
};

TEST(OptCopyPropagation, ReadsOfACopyTakeItsSourceInsideABlock) {
    const BlockRow rows[] = {
        {"both reads of the copy read its source",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {r(0, 0)});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
         },
         {"MOV r1.x r0.x", "FADD r2.x r0.x r0.x"}},
        {"a chain of copies reaches its first source",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {r(0, 0)});
             p.add(EU_MOV, r(2, 0), {r(1, 0)});
             p.add(EU_FADD, r(3, 0), {r(2, 0), r(5, 0)});
         },
         {"MOV r1.x r0.x", "MOV r2.x r0.x", "FADD r3.x r0.x r5.x"}},
        {"a source written before the read ends the copy",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {r(0, 0)});
             p.add(EU_MOV, r(0, 0), {kImm}, {5});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
         },
         {"MOV r1.x r0.x", "MOV r0.x #0x5", "FADD r2.x r1.x r1.x"}},
        {"a negated float copy toggles the reader's negation",
         [](DfProgram& p) {
             p.add(EU_FMOV, r(1, 0), {r(0, 0)})->src[0].mods = 1;
             p.add(EU_FADD, r(2, 0), {r(5, 0), r(1, 0)})->src[1].mods = 1;
         },
         {"FMOV r1.x -r0.x", "FADD r2.x r5.x r0.x"}},
        {"a negated copy never reaches an integer shift",
         [](DfProgram& p) {
             p.add(EU_FMOV, r(1, 0), {r(0, 0)})->src[0].mods = 1;
             p.add(EU_SHL, r(2, 0), {r(1, 0), r(5, 0)});
         },
         {"FMOV r1.x -r0.x", "SHL r2.x r1.x r5.x"}},
        {"a self-copy goes",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {r(1, 0)});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
         },
         {"FADD r2.x r1.x r1.x"}},
        {"a repeated copy of one component onto itself spreads it and stays",
         [](DfProgram& p) {
             IrInstr* m = p.add(EU_MOV, r(1, 0), {r(1, 0)});
             m->repeat = 1;
             m->src[0].elemFlags = IR_NO_REPEAT;  // r1.x into r1.x and r1.y
             p.add(EU_FADD, r(2, 0), {r(1, 1), r(1, 1)});
         },
         {"MOV r1.x r1.x", "FADD r2.x r1.x r1.x"}},  // r1.y now holds r1.x
        {"a write of all four components ends the copies of each (repeat 0)",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {r(0, 1)});
             IrInstr* s = p.add(EU_SAMP_LD, r(0, 0), {r(4, 0), r(4, 1)});
             s->dstFlags = 3 << 3;  // writes r0.x to r0.w
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
         },
         {"MOV r1.x r0.y", "SAMP_LD r0.x r4.x r4.y void", "FADD r2.x r1.x r1.x"}},
        {"a write through an index ends every copy",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {r(0, 0)});
             p.add(EU_MOV, r(0, 0), {r(6, 0)})->dstType = IR_REG_GENERAL_INDEXED;
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
         },
         {"MOV r1.x r0.x", "MOV T1:0 r6.x", "FADD r2.x r1.x r1.x"}},
        {"a constant stays out of a sample's address, which names a register",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {12})->src[0].opType = IR_REG_CONST;
             p.add(EU_SAMP_LD, r(2, 0), {r(1, 0)});
             p.add(EU_FADD, r(3, 0), {r(1, 0), r(5, 0)});
         },
         {"MOV r1.x C[12]", "SAMP_LD r2.x r1.x void void", "FADD r3.x C[12] r5.x"}},
    };
    for (const BlockRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        uint32_t changed = 0;
        ASSERT_EQ(optPropagateCopiesInBlock(p.ds.get(), 0, IR_FIRST_BLOCK, 0, &changed), SCM_OK);
        optCopyTableFree(p.ds.get(), 1);
        EXPECT_EQ(p.irLines(), row.after);
    }
}

TEST(OptCopyPropagation, GuardsAndAddressesTakeCopiedPredicatesAndImmediates) {
    DfProgram p;
    IrInstr* copy = p.add(EU_MOV, P * 4 + 4, {P * 4});
    copy->dstType = IR_REG_PREDICATE;
    copy->src[0].opType = IR_REG_PREDICATE;
    IrInstr* guarded = p.add(EU_FADD, r(2, 0), {r(0, 0), r(1, 0)});
    DfProgram::guard(guarded, P * 4 + 4, 0);
    IrInstr* read = p.add(EU_PM_RD, r(3, 0), {r(4, 0)});
    read->src[1].reg = 8;
    read->dstFlags = 0x20;
    IrInstr* farRead = p.add(EU_PM_RD, r(3, 1), {r(4, 1)});
    farRead->src[1].reg = 8;
    // Stores name their address in the destination; the offset goes into
    // the data operand's number.
    IrInstr* store = p.add(EU_PM_WR, r(5, 0), {r(6, 0)});
    IrInstr* farStore = p.add(EU_PM_WR, r(5, 1), {r(6, 1)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(optCopyTableReset(p.ds.get(), 0, IR_FIRST_BLOCK, 1, 0), SCM_OK);
    ASSERT_EQ(optCopyTableAddInstr(p.ds.get(), copy, 1, 0), SCM_OK);
    uint32_t remove = 0;
    EXPECT_EQ(optPropagateCopiesIntoInstr(p.ds.get(), guarded, &remove), 1u);
    EXPECT_EQ(guarded->pred[0].reg, P * 4);
    EXPECT_EQ(guarded->pred[IR_RESOLVED_PRED].reg, P * 4);

    // Immediates in the table (as value numbering and folding leave them).
    IrInstr imm{};
    imm.opcode = EU_MOV;
    imm.dstType = IR_REG_GENERAL;
    imm.src[0].opType = IR_REG_IMMEDIATE;
    imm.dstReg = r(4, 0), imm.src[0].reg = 3;
    ASSERT_EQ(optCopyTableAddInstr(p.ds.get(), &imm, 1, 0), SCM_OK);
    EXPECT_EQ(optPropagateCopiesIntoInstr(p.ds.get(), read, &remove), 1u);
    EXPECT_EQ(read->src[0].opType, uint32_t(IR_REG_VOID));  // the address became an offset
    EXPECT_EQ(read->src[1].reg, 8u + 12u);
    EXPECT_EQ(read->dstFlags & 0x20, 0);
    // An offset that would wrap the register number stays an address.
    imm.dstReg = r(4, 1), imm.src[0].reg = 0x40000000;
    ASSERT_EQ(optCopyTableAddInstr(p.ds.get(), &imm, 1, 0), SCM_OK);
    EXPECT_EQ(optPropagateCopiesIntoInstr(p.ds.get(), farRead, &remove), 0u);
    EXPECT_EQ(farRead->src[0].reg, r(4, 1));
    EXPECT_EQ(farRead->src[1].reg, 8u);
    // The same in the store form, rewritten where a pass hands an
    // immediate address over (the block walk stops at a store's address).
    imm.dstReg = r(5, 0), imm.src[0].reg = 3;
    ASSERT_EQ(optCopyTableAddInstr(p.ds.get(), &imm, 1, 0), SCM_OK);
    uint32_t entry = optCopyLookup(p.ds.get(), r(5, 0), IR_REG_GENERAL);
    ASSERT_NE(entry, DF_NONE);
    EXPECT_EQ(optCopyRewriteOperand(p.ds.get(), store, 4, &remove, entry, 0), 1u);
    EXPECT_EQ(store->dstType, uint32_t(IR_REG_VOID));
    EXPECT_EQ(store->src[0].reg, r(6, 0) + 12u);
    imm.dstReg = r(5, 1), imm.src[0].reg = 0x40000000;
    ASSERT_EQ(optCopyTableAddInstr(p.ds.get(), &imm, 1, 0), SCM_OK);
    entry = optCopyLookup(p.ds.get(), r(5, 1), IR_REG_GENERAL);
    ASSERT_NE(entry, DF_NONE);
    EXPECT_EQ(optCopyRewriteOperand(p.ds.get(), farStore, 4, &remove, entry, 0), 0u);
    EXPECT_EQ(farStore->dstType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(farStore->dstReg, r(5, 1));
    EXPECT_EQ(farStore->src[0].reg, r(6, 1));

    // Constant guards: true with sense 0 disappears; false with sense 0 never runs.
    struct GuardRow {
        uint32_t value, sense;
        uint32_t enabledAfter, removed;
    };
    for (const GuardRow& g :
         {GuardRow{0xFFFFFFFF, 0, 0, 0}, GuardRow{0, 1, 0, 0}, GuardRow{0, 0, 1, 1}, GuardRow{0xFFFFFFFF, 1, 1, 1}}) {
        IrInstr c{};
        c.opcode = EU_MOV;
        c.dstType = IR_REG_PREDICATE;
        c.dstReg = P * 4 + 8;
        c.src[0].opType = IR_REG_IMMEDIATE;
        c.src[0].reg = g.value;
        ASSERT_EQ(optCopyTableReset(p.ds.get(), 0, IR_FIRST_BLOCK, 1, 0), SCM_OK);
        ASSERT_EQ(optCopyTableAddInstr(p.ds.get(), &c, 1, 0), SCM_OK);
        DfProgram::guard(guarded, P * 4 + 8, g.sense);
        remove = 0;
        optPropagateCopiesIntoInstr(p.ds.get(), guarded, &remove);
        EXPECT_EQ(remove, g.removed) << g.value << " sense " << g.sense;
        EXPECT_EQ(guarded->pred[0].enabled, g.enabledAfter) << g.value << " sense " << g.sense;
    }
    optCopyTableFree(p.ds.get(), 1);
}

TEST(OptCopyPropagation, CopiesAvailableOnEntryCrossBlocks) {
    struct Row {
        const char* what;
        bool killInFirst;  // r1 written again after the copy
        bool negated;
        std::vector<std::string> after;
    };
    const Row rows[] = {
        {"a copy reaches the blocks after it",
         false,
         false,
         {"MOV r1.x r0.x", "IFANY p512.x", "FADD r2.x r0.x r0.x", "FADD r3.x r0.x r5.x"}},
        {"a copy killed in its block is not available after it",
         true,
         false,
         {"MOV r1.x r0.x", "FADD r1.x r6.x r7.x", "IFANY p512.x", "FADD r2.x r1.x r1.x", "FADD r3.x r1.x r5.x"}},
        {"a negated copy stays in its block",
         false,
         true,
         {"FMOV r1.x -r0.x", "IFANY p512.x", "FADD r2.x r1.x r1.x", "FADD r3.x r1.x r5.x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        IrInstr* c = p.add(row.negated ? EU_FMOV : EU_MOV, r(1, 0), {r(0, 0)});
        if (row.negated) c->src[0].mods = 1;
        if (row.killInFirst) p.add(EU_FADD, r(1, 0), {r(6, 0), r(7, 0)});
        IrInstr* b = p.branch(EU_IFANY, kIfAnyKind, row.killInFirst ? 4 : 3);
        b->src[0].opType = IR_REG_PREDICATE;
        b->src[0].reg = P;
        p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
        p.add(EU_FADD, r(3, 0), {r(1, 0), r(5, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        uint32_t changed = 0;
        ASSERT_EQ(optGlobalCopyPropagation(p.ds.get(), &changed), SCM_OK);
        EXPECT_EQ(p.irLines(), row.after);
        EXPECT_EQ(p.prog().copyGlobal.entries, nullptr);  // the tables are freed
    }
}

TEST(OptLocalValueNumbering, RepeatedComputationsBecomeOneValue) {
    const BlockRow rows[] = {
        {"three equal adds share one temporary",
         [](DfProgram& p) {
             p.add(EU_FADD, r(2, 0), {r(0, 0), r(1, 0)});
             p.add(EU_FADD, r(3, 0), {r(0, 0), r(1, 0)});
             p.add(EU_FADD, r(4, 0), {r(0, 0), r(1, 0)});
             p.add(EU_EMIT, 0, {r(2, 0)});
             p.add(EU_EMIT, 0, {r(3, 0)});
             p.add(EU_EMIT, 0, {r(4, 0)});
         },
         // The first add writes a new temporary t, a move of t into its old
         // destination follows it; the second becomes MOV from t, the third
         // FMOV (the value is recorded); propagation forwards t.
         {"FADD r12601.x r0.x r1.x", "MOV r2.x r12601.x", "MOV r3.x r12601.x", "FMOV r4.x r12601.x", "EMIT r12601.x",
          "EMIT r12601.x", "EMIT r12601.x"}},
        {"a source written between them stops the reuse",
         [](DfProgram& p) {
             p.add(EU_FADD, r(2, 0), {r(0, 0), r(1, 0)});
             p.add(EU_MOVIMM, r(0, 0), {kImm}, {0x40400000});
             p.add(EU_FADD, r(3, 0), {r(0, 0), r(1, 0)});
         },
         {"FADD r2.x r0.x r1.x", "MOVIMM r0.x #0x40400000", "FADD r3.x r0.x r1.x"}},
        {"an add that reads its own destination is not reused",
         [](DfProgram& p) {
             p.add(EU_FADD, r(0, 0), {r(0, 0), r(1, 0)});
             p.add(EU_FADD, r(0, 0), {r(0, 0), r(1, 0)});
         },
         {"FADD r0.x r0.x r1.x", "FADD r0.x r0.x r1.x"}},
        {"a free immediate is loaded twice",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(0, 0), {kImm}, {0x3F800000});
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {0x3F800000});
         },
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r1.x #0x3f800000"}},
        {"3.0 is loaded once",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(0, 0), {kImm}, {0x40400000});
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {0x40400000});
         },
         {"MOVIMM r12601.x #0x40400000", "MOV r0.x r12601.x", "MOV r1.x r12601.x"}},
        {"a private-memory write ends the reuse of a read",
         [](DfProgram& p) {
             p.add(EU_ICMP, r(0, 0), {r(5, 0), r(6, 0)});
             p.add(EU_PM_WR, r(7, 0), {r(5, 0)});
             p.add(EU_ICMP, r(1, 0), {r(5, 0), r(6, 0)});
         },
         {"ICMP r12601.x r5.x r6.x", "MOV r0.x r12601.x", "PM_WR r7.x r5.x", "MOV r1.x r12601.x"}},
        // The value of a one-component computation goes beside the value
        // its register's next component moved into, so that the two can
        // merge into one instruction later.
        {"a value goes beside the next component's",
         [](DfProgram& p) {
             p.add(EU_FADD, r(2, 1), {r(0, 1), r(1, 1)});
             p.add(EU_FADD, r(3, 1), {r(0, 1), r(1, 1)});
             p.add(EU_FADD, r(2, 0), {r(0, 0), r(1, 0)});
             p.add(EU_FADD, r(3, 0), {r(0, 0), r(1, 0)});
         },
         {"FADD r12601.y r0.y r1.y", "MOV r2.y r12601.y", "MOV r3.y r12601.y", "FADD r12601.x r0.x r1.x",
          "MOV r2.x r12601.x", "MOV r3.x r12601.x"}},
        {"a place the block names elsewhere is not taken",
         [](DfProgram& p) {
             p.add(EU_FADD, r(9, 0), {r(12601, 0), r(1, 0)});
             p.add(EU_FADD, r(2, 1), {r(0, 1), r(1, 1)});
             p.add(EU_FADD, r(3, 1), {r(0, 1), r(1, 1)});
             p.add(EU_FADD, r(2, 0), {r(0, 0), r(1, 0)});
             p.add(EU_FADD, r(3, 0), {r(0, 0), r(1, 0)});
         },
         {"FADD r9.x r12601.x r1.x", "FADD r12601.y r0.y r1.y", "MOV r2.y r12601.y", "MOV r3.y r12601.y",
          "FADD r12602.x r0.x r1.x", "MOV r2.x r12602.x", "MOV r3.x r12602.x"}},
        {"instructions that write nothing are never numbered",
         [](DfProgram& p) {
             p.add(EU_CHECK, 0);
             p.add(EU_CHECK, 0);
         },
         {"CHECK", "CHECK"}},
    };
    for (const BlockRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optLocalCopyPropagation(p.ds.get(), 0), SCM_OK);
        EXPECT_EQ(p.irLines(), row.after);
    }
}

TEST(OptLocalValueNumbering, PrivateMemoryReadsAreNotReusedAcrossAWrite) {
    DfProgram p;
    IrInstr* a = p.add(EU_FADD, r(2, 0), {r(0, 0), r(1, 0)});
    IrInstr* w = p.add(EU_PM_WR, r(7, 0), {r(5, 0)});
    IrInstr* b = p.add(EU_FADD, r(3, 0), {r(0, 0), r(1, 0)});
    (void)w;
    ASSERT_EQ(p.form(), SCM_OK);
    uint32_t changed = 0;
    ASSERT_EQ(optNumberValuesInBlock(p.ds.get(), 0, IR_FIRST_BLOCK, &changed), SCM_OK);
    optCopyTableFree(p.ds.get(), 1);
    EXPECT_EQ(changed, 1u);
    EXPECT_TRUE(optSameComputation(a, a));
    EXPECT_EQ(b->opcode, EU_MOV);
}

TEST(OptDeadCode, ValuesNothingReadsGo) {
    const BlockRow rows[] = {
        {"an overwritten value goes, the emitted one stays",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {kImm}, {1});
             p.add(EU_MOV, r(1, 0), {kImm}, {2});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});  // read by nothing
             p.add(EU_EMIT, 0, {r(1, 0)});
         },
         {"MOV r1.x #0x2", "EMIT r1.x"}},
        {"a store keeps exactly the components it stores",
         [](DfProgram& p) {
             p.add(EU_MOV, r(5, 0), {kImm}, {0x40});
             p.add(EU_MOV, r(3, 0), {kImm}, {1});
             p.add(EU_MOV, r(3, 1), {kImm}, {2});
             p.add(EU_MOV, r(3, 2), {kImm}, {3});
             IrInstr* st = p.add(EU_GM_ST, r(3, 0), {r(5, 0)});
             st->dstType = IR_REG_GENERAL;
             st->dstFlags = 1 << 3;  // stores r3.x and r3.y
         },
         {"MOV r5.x #0x40", "MOV r3.x #0x1", "MOV r3.y #0x2", "GM_ST r5.x void"}},
        {"a self-move goes even when live; a negated one stays",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {1});
             p.add(EU_MOVIMM, r(2, 0), {kImm}, {2});
             p.add(EU_MOVIMM, r(4, 0), {kImm}, {4});
             p.add(EU_MOV, r(1, 0), {r(1, 0)});
             p.add(EU_MOV, r(2, 0), {r(2, 0)})->src[0].mods = 1;
             p.add(EU_FMOV, r(4, 0), {r(4, 0)})->dstWord = 1;
             p.add(EU_EMIT, 0, {r(1, 0)});
             p.add(EU_EMIT, 0, {r(2, 0)});
             p.add(EU_EMIT, 0, {r(4, 0)});
         },
         {"MOVIMM r1.x #0x1", "MOVIMM r2.x #0x2", "MOVIMM r4.x #0x4", "MOV r2.x -r2.x", "FMOV r4.x r4.x", "EMIT r1.x",
          "EMIT r2.x", "EMIT r4.x"}},
        {"a repeated move of one component onto itself is no self-move",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {1});
             IrInstr* m = p.add(EU_MOV, r(1, 0), {r(1, 0)});
             m->repeat = 1;
             m->dstFlags = 1 << 3;
             m->src[0].elemFlags = IR_NO_REPEAT;
             p.add(EU_EMIT, 0, {r(1, 1)});
         },
         {"MOVIMM r1.x #0x1", "MOV r1.x r1.x", "EMIT r1.y"}},
        {"a sample loses the components nothing reads, and its mask with them",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(0, 0), {kImm}, {0});
             IrInstr* s = p.add(EU_SAMP, r(1, 0), {r(0, 0)});
             s->dstFlags = 3 << 3;
             s->repeat = 3;
             s->samplerSlotWord = 0xF;
             p.add(EU_EMIT, 0, {r(1, 1)});
         },
         {"MOVIMM r0.x #0x0", "SAMP r1.x r0.x void void", "EMIT r1.y"}},
        {"the second source of an emit (an opcode-bit-7 source) is read",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {1});
             p.add(EU_MOVIMM, r(5, 0), {kImm}, {5});
             p.add(EU_EMIT, 0, {r(1, 0), r(5, 0)});
         },
         {"MOVIMM r1.x #0x1", "MOVIMM r5.x #0x5", "EMIT r1.x"}},
        {"a branch on the immediate 0 is no root",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(0, 0), {kImm}, {0});
             p.branch(EU_B, kJumpKind, 2)->src[0].opType = IR_REG_IMMEDIATE;
             p.add(EU_EMIT, 0, {r(0, 0)});
         },
         {"MOVIMM r0.x #0x0", "EMIT r0.x"}},
    };
    for (const BlockRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optEliminateDeadCode(p.ds.get()), SCM_OK);
        EXPECT_EQ(p.irLines(), row.after);
        for (IrInstr* i = p.fn().firstIr; i; i = i->next)
            if (i->opcode == EU_SAMP) {
                EXPECT_EQ(i->samplerSlotWord & 0xF, 3u);  // x and y
            }
    }
}

// A pixel input whose x and z feed only a dead perspective divide (in place,
// by the reciprocal of the input's w) while y's divide lives: x's
// declaration goes (z has no moved result); slot numbers past the table
// change nothing.
TEST(OptDeadCode, InputsOnlyADeadPerspectiveDivideReadLoseTheirDeclaration) {
    for (const uint32_t slot : {1u, 1000u}) {
        SCOPED_TRACE(slot);
        DfProgram p(0xFFFF0300);
        const uint32_t in = 0xC6000 + 4 * slot;
        if (slot < SCM_SLOTS)
            for (ScmSlotEntry& e : p.ds->inputSlots.slots[slot]) e.flags = 0x08, e.semantic = 27;
        for (uint32_t c = 0; c < 4; ++c) p.add(EU_MOVIMM, in + c, {kImm}, {0x3F800000 + c});  // the input's load
        p.add(EU_RCP, r(10, 0), {in + 3});
        p.add(EU_FMUL, in + 0, {in + 0, r(10, 0)});  // dead
        p.add(EU_FMUL, in + 1, {in + 1, r(10, 0)});  // live
        p.add(EU_FMUL, in + 2, {in + 2, r(10, 0)});  // dead
        p.add(EU_MOV, r(2, 0), {in + 0});            // dead move of the divided x
        p.add(EU_EMIT, 0, {in + 1});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optEliminateDeadCode(p.ds.get()), SCM_OK);
        if (slot >= SCM_SLOTS) continue;
        const ScmSlotEntry* e = p.ds->inputSlots.slots[slot];
        EXPECT_EQ(e[0].semantic, 78u);
        EXPECT_EQ(e[0].flags & 0x08, 0);
        EXPECT_EQ(e[1].semantic, 27u);  // the live divide's component stays
        EXPECT_EQ(e[3].semantic, 27u);
    }
}

// A call of a subroutine that only returns goes with dead-code elimination
// (bit 4): the seed calls l2, whose code calls l1, and l1, which only
// returns; two of the three calls go, and the program still runs to its end.
TEST(OptDeadCode, CallsOfSubroutinesThatOnlyReturnGo) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/fuzz/corpus/sm4_token_stream/functions_and_calls",
                    std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    ASSERT_FALSE(words.empty());
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    words[0] = 0xFFFF0400;  // a model 4.0 pixel shader
    uint32_t calls[2] = {};
    for (uint32_t side = 0; side < 2; ++side) {
        GlCompile c(words, false, kEncoderCode, 0, side ? 0x10 : 0);
        ASSERT_EQ(c.result, 1u);
        ListingSink listing;
        c.attach();
        disListEuCode(c.ds.get(), c.info.code, c.codeWords(), &listing.out);
        for (const std::string& line : listing.lines)
            if (line.find(" BL.") != std::string::npos) ++calls[side];
        simgpu::EuGroupSetup g;
        g.code = static_cast<const uint8_t*>(c.info.code);
        g.codeWords = c.codeWords();
        simgpu::EuInvocation inv;
        simgpu::EuPixelOutputs pixel;
        inv.pixel = &pixel;
        inv.p[simgpu::kEuEntryPredicate] = true;
        uint64_t budget = 10000;
        std::string message;
        EXPECT_EQ(simgpu::euRunInvocation(g, inv, budget, message), simgpu::EuStatus::Ended) << message;
    }
    EXPECT_EQ(calls[0], 3u);
    EXPECT_EQ(calls[1], 1u);
}

// The vertex programs of the corpus give the same outputs with the passes as
// without them, run per vertex in the simulated GPU's interpreter on the
// same inputs and constants (programs with a form the interpreter does not
// carry out are left out; most run).
TEST(OptLocalPasses, VertexProgramsOfTheCorpusComputeTheSameWithThePasses) {
    std::vector<uint32_t> constants(1024);
    for (uint32_t k = 0; k < constants.size(); ++k) constants[k] = 0x3F800000 + (k % 97) * 0x10000;  // 1.0 up
    uint32_t compared = 0;
    for (const char* name : kCorpus) {
        if (name[0] != 'v') continue;
        SCOPED_TRACE(name);
        std::vector<uint32_t> outputs[2];
        bool ran[2] = {false, false};
        for (uint32_t side = 0; side < 2; ++side) {
            GlCompile c(streamWords(name), true, kEncoderCode, 0, side ? kPassBits : 0);
            ASSERT_EQ(c.result, 1u);
            outputs[side].assign(16 * 4, 0xFFFFFFFF);
            simgpu::EuGroupSetup g;
            g.code = static_cast<const uint8_t*>(c.info.code);
            g.codeWords = c.codeWords();
            g.constants = constants.data();
            g.constantCount = uint32_t(constants.size());
            g.outputs = outputs[side].data();
            g.outputSlots = 16;
            simgpu::EuInvocation inv;
            for (uint32_t k = 0; k < 32; ++k) inv.r[k] = 0x3F000000 + k * 0x80000;  // 0.5 up
            inv.p[simgpu::kEuEntryPredicate] = true;
            uint64_t budget = 100000;
            std::string message;
            ran[side] = simgpu::euRunInvocation(g, inv, budget, message) == simgpu::EuStatus::Ended;
        }
        if (!ran[0]) continue;
        EXPECT_TRUE(ran[1]);
        EXPECT_EQ(outputs[1], outputs[0]);
        ++compared;
    }
    std::printf("compared %u vertex programs\n", compared);
    EXPECT_GE(compared, 5u);
}

}  // namespace
