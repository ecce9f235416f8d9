// The data-flow framework on small programs made by the test (definitions,
// uses, webs and live sets written out and checked by hand), its edge cases,
// and invariants of its tables on real streams after the pipeline's steps
// before scheduling.
#include "platform/testsupport/build_paths.h"
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/prg_blocks.h"
#include "bec/ir/prg_constants.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"
#include "df_fixture.h"
#include "df_checks.h"
#include "df_text.h"
#include "ir_text.h"
#include "translate_fixture.h"

extern "C" uint32_t scmDeleteShader_v7q(ScmContext*, ScmDataStruct*);

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

using namespace bectest;

// ---- Tables checked by hand.

TEST(DfFramework, DiamondTablesAndLiveSets) {
    DfProgram p;
    p.add(EU_MOV, r(0, 0), {kImm}, {1});                 // @0 r0.x = 1
    p.add(EU_MOV, r(0, 1), {kImm}, {2});                 // @1 r0.y = 2
    IrInstr* ifany = p.branch(EU_IFANY, kIfAnyKind, 5);  // @2 to @5 or on to @3
    ifany->src[0] = IrOperand{};
    ifany->src[0].opType = IR_REG_PREDICATE;
    ifany->src[0].reg = P;
    p.add(EU_FADD, r(1, 0), {r(0, 0), r(0, 1)});  // @3 r1.x = r0.x + r0.y
    p.branch(EU_B, kJumpKind, 6);                 // @4 to @6
    p.add(EU_FMUL, r(1, 0), {r(0, 0), r(0, 0)});  // @5 r1.x = r0.x * r0.x
    p.add(EU_FMOV, r(2, 0), {r(1, 0)});           // @6 r2.x = r1.x
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.fn().blockCount, 4u);  // b2 [@0-@2] b3 [@3 @4] b4 [@5] b5 [@6]
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    EXPECT_EQ(dfDefTexts(p.ds.get()), (std::vector<std::string>{
                                          // Blocks are linked in reverse postorder (b2 b4 b3 b5),
                                          // so @5 reads first; it reads r0.x once.
                                          "d0 r0.x @0 w0 -> @5.s0.0 @3.s0.0",
                                          "d1 r0.y @1 w1 -> @3.s1.0",
                                          "d2 r1.x @3 w2 -> @6.s0.0",  // both r1.x reach @6 ...
                                          "d3 r1.x @5 w2 -> @6.s0.0",  // ... so they share a web
                                          "d4 r2.x @6 w3",
                                      }));
    EXPECT_EQ(dfWebTexts(p.ds.get()), (std::vector<std::string>{
                                          "w0 d0 uses @3 @5",  // each new reader goes to the head
                                          "w1 d1 uses @3",
                                          "w2 d2 d3 uses @6",  // one use per distinct reader
                                          "w3 d4 uses",
                                      }));
    ASSERT_EQ(dfComputeLiveSets(p.ds.get()), SCM_OK);
    EXPECT_EQ(dfLiveTexts(p.ds.get()), (std::vector<std::string>{
                                           "b0 out",        // nothing is read before it is written
                                           "b1 out",        // the program's end reads nothing
                                           "b2 out d0 d1",  // both arms read r0
                                           "b3 out d2 d3",  // the read at @6 takes either r1.x
                                           "b4 out d2 d3",
                                           "b5 out",
                                       }));
}

// ---- Edge cases of the framework.

TEST(DfFramework, GuardedRedefinitionsReachOnlyReadsUnderTheSameGuard) {
    struct Row {
        const char* name;
        bool predicateWrite;  // a write of the guard between the two
        std::vector<std::string> defs;
    };
    const Row rows[] = {
        {"same guard sees only the guarded value",
         false,
         {
             "d0 r0.x @0 w0 -> @3.s0.0 @4.s0.0",          // not reaching @2 (same guard)
             "d1 r0.x @1 w0 -> @2.s0.0 @3.s0.0 @4.s0.0",  // guarded redefinition
             "d2 r1.x @2 w1",
             "d3 r1.y @3 w2",
             "d4 r1.z @4 w3",
         }},
        {"a write of the guard ends the effect",
         true,
         {
             "d0 r0.x @0 w0 -> @3.s0.0 @4.s0.0 @5.s0.0",
             "d1 r0.x @1 w0 -> @3.s0.0 @4.s0.0 @5.s0.0",
             "d2 r1.x @3 w1",
             "d3 r1.y @4 w2",
             "d4 r1.z @5 w3",
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        p.add(EU_MOV, r(0, 0), {kImm}, {1});                          // @0
        DfProgram::guard(p.add(EU_MOV, r(0, 0), {kImm}, {2}), P, 0);  // @1 under p
        if (row.predicateWrite) {
            IrInstr* w = p.add(EU_AND, P, {r(9, 0), r(9, 0)});  // @2 p = ...
            w->dstType = IR_REG_PREDICATE;
            w->src[0].opType = w->src[1].opType = IR_REG_PREDICATE;
        }
        DfProgram::guard(p.add(EU_FMOV, r(1, 0), {r(0, 0)}), P, 0);  // under p
        DfProgram::guard(p.add(EU_FMOV, r(1, 1), {r(0, 0)}), P, 1);  // under not-p
        p.add(EU_FMOV, r(1, 2), {r(0, 0)});                          // unguarded
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        EXPECT_EQ(dfDefTexts(p.ds.get()), row.defs);
    }
}

TEST(DfFramework, ReadsWithoutADefinitionReadZero) {
    DfProgram p;
    p.add(EU_FADD, r(1, 0), {r(0, 0), r(0, 1)});  // nothing defines r0
    p.add(EU_MOV, r(2, 0), {kImm}, {7});
    IrInstr* wide = p.add(EU_FMOV, r(3, 0), {r(2, 0)});
    wide->src[0].elemFlags = 3 << 2;  // reads r2.xyzw; only r2.x is defined
    IrInstr* one = p.add(EU_FMOV, r(4, 0), {r(2, 0)});
    one->src[0].elemFlags = 3 << 2 | IR_NO_REPEAT;  // the no-repeat bit reads r2.x only
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    EXPECT_EQ(p.irLines(), (std::vector<std::string>{
                               "FADD r1.x #0x0 #0x0",  // both operands became the constant
                               "MOV r2.x #0x7",
                               "MOV r2.y #0x0",  // the missing components are set before the reader
                               "MOV r2.z #0x0", "MOV r2.w #0x0", "FMOV r3.x r2.x",
                               "FMOV r4.x r2.x",  // left alone
                           }));
}

// A sample whose last coordinate has no definition reads one coordinate
// fewer: the operand and the instruction's count, which the encoder reads.
TEST(DfFramework, ASampleWithoutItsLastCoordinateReadsOneFewer) {
    DfProgram p;
    p.add(EU_MOV, r(0, 0), {kImm}, {1});
    p.add(EU_MOV, r(0, 1), {kImm}, {2});
    IrInstr* s = p.add(EU_SAMP, r(1, 0), {r(0, 0)});
    s->src[0].elemFlags = 2 << 2;   // reads r0.xyz; r0.z is never written
    s->sampleFlags = 3 << 4 | 0x4;  // three coordinates, texture index in a register
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    EXPECT_EQ(irOperandCount(s->src[0]), 2u);
    EXPECT_EQ(irSampleCoordCount(s), 2u);
    EXPECT_EQ(s->sampleFlags & 0x0F, 0x4);  // the other options stay
    EXPECT_EQ(p.irLines().size(), 3u);      // nothing inserted
}

// A repeated write is one grouped value, except an FCMP of pairs repeated
// once (and the multiply-accumulates, which never are).
TEST(DfFramework, FcmpOfPairsGroupsOnlyAboveOneRepeat) {
    const struct {
        const char* name;
        uint8_t mode;
        uint32_t repeat;
        bool grouped;
    } rows[] = {
        {"a compare repeated once", 0, 1, true},
        {"a compare of pairs repeated once", IR_COMPARE_PAIRS, 1, false},
        {"a compare of pairs repeated twice", IR_COMPARE_PAIRS, 2, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        IrInstr* c = p.add(EU_FCMP, r(0, 0), {kImm, kImm}, {1, 2});
        c->repeat = row.repeat;
        c->compareMode = row.mode;
        c->dstFlags = uint8_t(row.repeat << 3);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        ASSERT_GT(dfDefCount(p.ds.get()), 0u);
        EXPECT_EQ((dfDef(p.ds.get(), 0)->kind & DF_KIND_GROUPED) != 0, row.grouped);
    }
}

TEST(DfFramework, EmitClearReadsFourComponents) {
    DfProgram p;
    for (uint32_t c = 0; c < 4; ++c) p.add(EU_MOV, r(0, c), {kImm}, {c});
    p.add(EU_EMITCLR, 0, {r(0, 0)});  // its modifier byte says one component
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    EXPECT_EQ(dfDefTexts(p.ds.get()), (std::vector<std::string>{
                                          "d0 r0.x @0 w0 g0:0/4 -> @4.s0.0",  // one value of four ...
                                          "d1 r0.y @1 w1 g0:1/4 -> @4.s0.1",  // ... in a web per register
                                          "d2 r0.z @2 w2 g0:2/4 -> @4.s0.2",
                                          "d3 r0.w @3 w3 g0:3/4 -> @4.s0.3",
                                      }));
}

TEST(DfFramework, EntryPredicateIsReadAtTheProgramsEnd) {
    DfProgram p;
    reinterpret_cast<uint8_t*>(p.ds->shaderProps)[0] |= 0x04;
    p.add(EU_MOV, r(0, 0), {kImm}, {1});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_PREDICATE), SCM_OK);
    EXPECT_EQ(dfDefTexts(p.ds.get()), (std::vector<std::string>{"d0 p8192 entry w0 -> end.s5.0"}));
}

TEST(DfFramework, ClassesWithoutDefinitionsHaveEmptyTables) {
    DfProgram p;
    p.add(EU_MOV, r(0, 0), {kImm}, {1});
    ASSERT_EQ(p.form(), SCM_OK);
    for (uint32_t cls : {DF_CLASS_PREDICATE, DF_CLASS_LINK}) {
        ASSERT_EQ(p.build(cls), SCM_OK);
        EXPECT_EQ(dfDefCount(p.ds.get()), 0u);
        EXPECT_EQ(dfUseCount(p.ds.get()), 0u);
        EXPECT_EQ(dfWebCount(p.ds.get()), 0u);
        EXPECT_EQ(dfFindDef(p.ds.get(), 0, p.instrs[0]), DF_NONE);
    }
    ASSERT_EQ(dfAnalyzeAllClasses(p.ds.get()), SCM_OK);
    dfSelectRegClass(p.ds.get(), DF_CLASS_PREDICATE);
    EXPECT_EQ(p.fn().flow->entries, nullptr);  // no live sets for an empty class
}

// The accessor pairs reach the two user words of a built web and no other
// word of it.
// The register chains the lookups take must give what a walk of the
// buckets gives, through definitions moved to other registers in the same
// bucket and in others, and through a table that grows.
TEST(DfFramework, RegisterLookupsGiveWhatTheBucketsGive) {
    DfProgram p;
    // r0, r64 and r128 share a bucket (256 register numbers apart); r1 has
    // its own. Three hundred registers make the chain table grow.
    const uint32_t regs[] = {r(0, 0), r(64, 0), r(128, 0), r(1, 0)};
    for (uint32_t n = 0; n < 24; ++n) p.add(EU_MOV, regs[n % 4], {kImm}, {n});
    for (uint32_t n = 0; n < 300; ++n) p.add(EU_MOV, r(200 + n, 0), {kImm}, {n});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    ScmDataStruct* ds = p.ds.get();
    DfClassTables* t = p.prog().current;
    auto walked = [&](uint32_t reg) {
        std::vector<uint32_t> out;
        for (uint32_t d = t->buckets[reg & 0xFF]; d != DF_NONE; d = dfDef(ds, d)->nextInBucket)
            if (dfDef(ds, d)->reg == reg) out.push_back(d);
        return out;
    };
    auto lookedUp = [&](uint32_t reg) {
        std::vector<uint32_t> out;
        uint32_t cursor = DF_NONE;
        for (uint32_t d = dfNextDefOfReg(ds, reg, &cursor); d != DF_NONE; d = dfNextDefOfReg(ds, reg, &cursor))
            out.push_back(d);
        return out;
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        for (uint32_t reg : regs) {
            const std::vector<uint32_t> expected = walked(reg);
            EXPECT_EQ(lookedUp(reg), expected) << reg;
            for (IrInstr* i : p.instrs) {
                uint32_t first = DF_NONE;
                for (uint32_t d : expected)
                    if (dfDef(ds, d)->instr == i && first == DF_NONE) first = d;
                EXPECT_EQ(dfFindDef(ds, reg, i), first) << reg;
                EXPECT_EQ(dfLookupReg(ds, reg, i, 0), first) << reg;
            }
        }
    };
    check("as built");
    ASSERT_TRUE(dfRegChainsKept(ds));
    EXPECT_GT(t->regChainCapacity, 256u);
    // Definitions 0 (r0) and 5 (r64) to r64 and r0 within their bucket:
    // each keeps its place there, ahead of later definitions of its new
    // register; definition 3 (r1) to r128, at the end of another bucket;
    // definition 22 (r128) to r1 and back to r128.
    const std::pair<uint32_t, uint32_t> moves[] = {{0, r(64, 0)}, {5, r(0, 0)},    {3, r(128, 0)},
                                                   {22, r(1, 0)}, {22, r(128, 0)}, {8, r(64, 0)}};
    for (const auto& [def, reg] : moves) {
        dfMoveDefToReg(ds, def, reg);
        check("after a move");
    }
    // Definitions handed to other writers: 1 (r64) to the writer of 9
    // (r64, later in the chain), 2 (r128) to the writer of 4 (r0).
    dfSetDefInstr(ds, 1, dfDef(ds, 9)->instr);
    check("after a change of writer");
    dfSetDefInstr(ds, 2, dfDef(ds, 4)->instr);
    check("after a change of writer");
    EXPECT_EQ(walked(r(64, 0)).front(), 0u);
    EXPECT_EQ(walked(r(128, 0)).back(), 22u);
}

// A register defined in many places forms each web from the definitions
// that share its readers: definitions of r0.x, two to a diamond whose
// merge reads them, give webs of two; diamond 12's merge does not read, and
// diamond 13 defines r0.x on one arm only, so 13's read joins three.
TEST(DfFramework, ARegisterOfManyWebsFormsEachFromItsReaders) {
    DfProgram p;
    std::vector<std::pair<IrInstr*, IrInstr*>> arms;
    for (uint32_t k = 0; k < 20; ++k) {
        const uint32_t at = uint32_t(p.instrs.size());
        IrInstr* ifany = p.branch(EU_IFANY, kIfAnyKind, at + 3);  // to the else arm
        ifany->src[0] = IrOperand{};
        ifany->src[0].opType = IR_REG_PREDICATE;
        ifany->src[0].reg = P;
        IrInstr* first = p.add(EU_MOV, r(0, 0), {kImm}, {2 * k});
        p.branch(EU_B, kJumpKind, at + 4);  // to the merge
        IrInstr* second = p.add(EU_MOV, k == 13 ? r(2, 0) : r(0, 0), {kImm}, {2 * k + 1});
        if (k != 12)
            p.add(EU_FMOV, r(10 + k, 0), {r(0, 0)});
        else
            p.add(EU_MOV, r(1, 0), {kImm}, {0});
        arms.push_back({first, second});
    }
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    ScmDataStruct* ds = p.ds.get();
    std::set<uint32_t> webs;
    for (uint32_t k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        if (k == 13) continue;
        const uint32_t a = dfFindDef(ds, r(0, 0), arms[k].first), b = dfFindDef(ds, r(0, 0), arms[k].second);
        ASSERT_NE(a, DF_NONE);
        ASSERT_NE(b, DF_NONE);
        const uint32_t w = dfDef(ds, a)->web;
        EXPECT_EQ(dfDef(ds, b)->web, w);
        std::vector<uint32_t> members;
        for (uint32_t d = dfWebAt(ds, w)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) members.push_back(d);
        std::vector<uint32_t> expected{a, b};
        if (k == 12) expected.push_back(dfFindDef(ds, r(0, 0), arms[13].first));
        EXPECT_EQ(members, expected);
        EXPECT_TRUE(webs.insert(w).second);
    }
}

TEST(DfFramework, WebWordAccessorsReachTheirOwnWord) {
    DfProgram p;
    p.add(EU_MOV, r(0, 0), {kImm}, {1});
    p.add(EU_MOV, r(1, 0), {r(0, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    ASSERT_GT(dfWebCount(p.ds.get()), 0u);
    DfWeb* w = dfWebAt(p.ds.get(), 0);
    const DfWeb before = *w;
    kDfWebWordA.set(w, 0xA11CE);
    kDfWebWordB.set(w, 0xB0B);
    EXPECT_EQ(kDfWebWordA.get(w), 0xA11CEu);
    EXPECT_EQ(kDfWebWordB.get(w), 0xB0Bu);
    EXPECT_EQ(w->userWords[0], 0xA11CEu);
    EXPECT_EQ(w->userWords[1], 0xB0Bu);
    EXPECT_EQ(w->firstDef, before.firstDef);
    EXPECT_EQ(w->firstUse, before.firstUse);
    EXPECT_EQ(w->node, before.node);
    EXPECT_EQ(w->markWord, before.markWord);
}

TEST(DfFramework, BitRunsTouchOnlyTheirBits) {
    // The reaching-definition vectors kill and visit a register's run of
    // bits a word at a time: runs inside a word, of a whole word, across a
    // word's end, over several words, of one bit, empty, and to a word's end.
    const std::pair<uint32_t, uint32_t> runs[] = {{3, 9}, {0, 32}, {31, 33}, {5, 100}, {64, 65}, {40, 40}, {96, 128}};
    for (const auto& [from, to] : runs) {
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
        uint32_t set[5] = {}, cleared[5], pattern[5] = {};
        std::memset(cleared, 0xFF, sizeof cleared);
        dfSetRange(set, from, to);
        dfClearRange(cleared, from, to);
        std::vector<uint32_t> expected;
        for (uint32_t n = 0; n < 160; ++n) {
            const bool inside = n >= from && n < to;
            EXPECT_EQ(dfBit(set, n), inside) << n;
            EXPECT_EQ(dfBit(cleared, n), !inside) << n;
            if (n % 3 == 0) dfSetBit(pattern, n);
            if (inside && n % 3 == 0) expected.push_back(n);
        }
        std::vector<uint32_t> seen;
        dfEachBitIn(pattern, from, to, [&](uint32_t n) {
            seen.push_back(n);
            return true;
        });
        EXPECT_EQ(seen, expected);  // the set bits inside the run, rising
    }
    // A visit that answers false ends the walk.
    uint32_t all[2] = {~0u, ~0u};
    std::vector<uint32_t> seen;
    dfEachBitIn(all, 30, 40, [&](uint32_t n) {
        seen.push_back(n);
        return n < 32;
    });
    EXPECT_EQ(seen, (std::vector<uint32_t>{30, 31, 32}));
}

TEST(DfFramework, GroupNumbersPastSixteenBitsAreRefused) {
    DfProgram p;
    IrInstr* a = p.add(EU_FMUL, r(0, 0), {kImm, kImm}, {1, 2});
    a->repeat = 1;
    a->dstFlags = 1 << 3;
    IrInstr* b = p.add(EU_FMUL, r(1, 0), {kImm, kImm}, {1, 2});
    b->repeat = 1;
    b->dstFlags = 1 << 3;
    ASSERT_EQ(p.form(), SCM_OK);
    p.prog().nextGroup = 0xFFFE;  // the last two numbers the field can hold
    EXPECT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    p.prog().nextGroup = 0xFFFF;  // the second write would need group 65536
    EXPECT_EQ(p.build(DF_CLASS_GENERAL), SCM_E_INVALIDARG);
}

TEST(DfFramework, LongLatencyResultsMarkTheirReaders) {
    DfProgram p;
    p.add(EU_MOV, r(1, 0), {kImm}, {1});
    p.add(EU_SAMP, r(0, 0), {r(1, 0)});
    IrInstr* reader = p.add(EU_FMOV, r(2, 0), {r(0, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    EXPECT_TRUE(reader->branchMark & IR_CHECK);         // wait before reading
    EXPECT_FALSE(reader->splitFlags & IR_WAIT_COUNTS);  // in the producer's block
    EXPECT_TRUE(reader->src[0].elemFlags & IR_READS_LONG_LATENCY);
    EXPECT_EQ(dfDefTexts(p.ds.get())[1], "d1 r0.x @1 w1 ll -> @2.s0.0");
}

// A hull shader writes and reads its inputs through two tables: a write
// defines the slots its table enables and carries the written component for,
// a table read reaches each of them, and the values are live in between.
TEST(DfFramework, HullInputTablesDefineAndReadTheirSlots) {
    DfProgram p(0xFFFC0500);
    IrHullInputTable& t = p.prog().hullInputs[1];
    t.slotMask = 0b101;                                       // slots 0 and 2
    t.compBits[0] = 1u << 1 | 1u << (4 + 1) | 1u << (8 + 1);  // y of slots 0, 1 and 2; slot 1 is not enabled
    p.prog().hullInputs[0].slotMask = 0b10;                   // the other table: slot 1 x
    p.prog().hullInputs[0].compBits[0] = 1u << 4;
    p.prog().lastHullInputSlot = 2;
    IrInstr* w = p.add(EU_MOV, 0, {kImm}, {5});  // @0 writes y of table 1's slots
    w->dstType = IR_REG_GENERAL_INDEXED;
    w->dstFlags = 0x20 | 0x40 | 1 << 1;
    auto tableRead = [&](uint32_t dst) {
        IrInstr* i = p.add(EU_FMOV, dst, {0});
        IrOperand& o = i->src[0];
        o.opType = IR_REG_GENERAL_INDEXED;
        o.indexType = IR_REG_LOOP_COUNTER;  // the index names no register
        o.elemFlags |= IR_INPUT_TABLE_READ | 0x80;
        o.chanSel = 1;
        return i;
    };
    tableRead(r(1, 0));                                  // @1 reads y of table 1 in this block
    tableRead(r(2, 0))->branchMark |= IR_BRANCH_TARGET;  // @2 and in the next
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    const std::vector<std::string> defs = dfDefTexts(p.ds.get());
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[0], "d0 " + dfRegName(p.ds.get(), DF_HULL_INPUT_FIRST + 1) + " @0 w0 input -> @1.s0.0 @2.s0.0");
    EXPECT_EQ(defs[1], "d1 " + dfRegName(p.ds.get(), DF_HULL_INPUT_FIRST + 9) + " @0 w1 input -> @1.s0.0 @2.s0.0");
    ASSERT_EQ(dfComputeLiveSets(p.ds.get()), SCM_OK);
    EXPECT_EQ(dfLiveTexts(p.ds.get())[2], "b2 out d0 d1");

    // Outside a hull shader the same write defines the declared input slots.
    DfProgram v;
    v.ds->inputSlots.firstSlot = v.ds->inputSlots.lastSlot = 3;
    IrInstr* vw = v.add(EU_MOV, 0, {kImm}, {5});
    vw->dstType = IR_REG_GENERAL_INDEXED;
    vw->dstFlags = 0x20;
    ASSERT_EQ(v.form(), SCM_OK);
    ASSERT_EQ(v.build(DF_CLASS_GENERAL), SCM_OK);
    ASSERT_EQ(dfDefCount(v.ds.get()), 4u);
    EXPECT_EQ(dfDef(v.ds.get(), 0)->reg, DF_INPUT_FIRST + 12);
}

// A held block's writes of hull input registers define nothing for
// liveness: the value written before the block stays live through it.
TEST(DfFramework, HeldBlocksKeepHullInputsAlive) {
    for (uint32_t hold : {0u, 1u}) {
        SCOPED_TRACE(hold);
        DfProgram p(0xFFFC0500);
        p.add(EU_MOV, DF_HULL_INPUT_FIRST + 1, {kImm}, {5});  // @0 d0, a hull input register
        ASSERT_EQ(p.form(), SCM_OK);
        p.fn().blocks[2].hold = hold;
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        ASSERT_EQ(dfDefCount(p.ds.get()), 1u);
        ASSERT_EQ(dfComputeLiveSets(p.ds.get()), SCM_OK);
        const DfFlowRecord& fr = *p.fn().flow;
        EXPECT_EQ(dfBit(fr.entries[fr.entryOfBlock[2]].b, 0), hold == 0);
    }
}

TEST(DfFramework, LiveSetsEndAtUnguardedRedefinitions) {
    struct Row {
        const char* name;
        bool guarded;
        bool split;  // the read starts a block of its own
        std::string b2out;
    };
    const Row rows[] = {
        {"an unguarded write hides the first value", false, true, "b2 out d1"},
        {"a guarded write leaves both live", true, true, "b2 out d0 d1"},
        {"a value read in its own block is not live at its end", false, false, "b2 out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        p.add(EU_MOV, r(0, 0), {kImm}, {1});                   // @0 d0
        IrInstr* again = p.add(EU_MOV, r(0, 0), {kImm}, {2});  // @1 d1
        if (row.guarded) DfProgram::guard(again, P, 0);
        p.add(EU_FMOV, r(1, 0), {r(0, 0)});  // @2
        if (row.split) p.instrs[2]->branchMark |= IR_BRANCH_TARGET;
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        ASSERT_EQ(dfComputeLiveSets(p.ds.get()), SCM_OK);
        EXPECT_EQ(dfLiveTexts(p.ds.get())[2], row.b2out);
        EXPECT_EQ(dfLiveTexts(p.ds.get())[0], "b0 out");
    }
}

// ---- Real streams through the steps before scheduling.

std::vector<uint32_t> stream(const char* name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

TEST(DfFramework, RealStreamTablesKeepTheirInvariants) {
    const char* names[] = {"vs11_arithmetic",   "vs11_relative",   "vs20_arithmetic", "vs20_transform",
                           "vs20_matrix_cross", "ps14_def",        "ps20_arithmetic", "vs40_transform",
                           "vs40_arithmetic",   "ps40_arithmetic", "ps11_arithmetic", "ps30_arithmetic",
                           "vs30_arithmetic",   "ps50_arithmetic", "vs50_transform"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Translated t(stream(name));
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        expectTableInvariants(ds);
    }
    EXPECT_EQ(outstanding(), 0u);
}

// An output write reads its value and nothing else: no register is kept
// alive to the end of the program by an emit's unused sources.
TEST(DfFramework, OutputWritesReadOnlyTheirValue) {
    for (const char* name : {"vs11_relative", "ps20_arithmetic", "vs40_transform", "ps40_arithmetic"}) {
        SCOPED_TRACE(name);
        Translated t(stream(name));
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        dfSelectRegClass(ds, DF_CLASS_GENERAL);
        uint32_t emitReads = 0;
        for (uint32_t u = 0; u < dfUseCount(ds); ++u) {
            const DfUse* use = dfUseAt(ds, u);
            if (!use->instr || use->instr == DF_END_OF_PROGRAM) continue;
            const uint32_t op = use->instr->opcode;
            if (!euInRange(op, EU_EMIT, EU_EMITSTL) && op != EU_EMITMSK) continue;
            ++emitReads;
            EXPECT_EQ(use->slot, 0u) << irText(use->instr, ds);
        }
        EXPECT_GT(emitReads, 0u);
        for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
            if (euInRange(i->opcode, EU_EMIT, EU_EMITSTL) && i->opcode != EU_EMIT_IO && i->opcode != EU_EMITCUT_IO) {
                EXPECT_EQ(i->src[1].opType, uint32_t(IR_REG_VOID)) << irText(i, ds);
            }
        }
    }
}

// The class-0 tables of real streams after the steps before scheduling, as
// golden files (vs11_relative and ps20_arithmetic checked by hand).
TEST(DfFramework, RealStreamTablesMatchTheirGoldenFiles) {
    for (const char* name :
         {"vs11_relative", "ps20_arithmetic", "vs20_transform", "vs40_transform", "ps40_arithmetic"}) {
        SCOPED_TRACE(name);
        Translated t(stream(name));
        ASSERT_EQ(t.status, SCM_OK);
        ASSERT_EQ(stepsBeforeScheduling(t.ds.get()), SCM_OK);
        expectGoldenFile(std::string("df_") + name, dfGoldenText(t.ds.get()));
    }
}

// Every failed allocation of a real compile ends it with a clean refusal:
// nothing stays allocated, the list of immediates in constant slots included,
// and the description is not touched.
TEST(DfFramework, EveryFailedAllocationOfARealCompileGivesBackTheRest) {
    for (const char* name : {"vs20_transform", "vs40_arithmetic"}) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> words = stream(name);
        auto compile = [&](uint64_t failAt) {
            ScmClientInfo client = countingClient(SCM_CLIENT_GL);
            generousLimits(client);
            auto ds = std::make_unique<ScmDataStruct>();
            ScmShaderInfo info{};
            ScmShaderDesc desc{};
            std::vector<uint32_t> copy = words;
            ScmShaderIo io{copy.data(), uint32_t(copy.size()), &info, ds.get(), 0};
            ScmCreateRequest request{&client, 0, &io, 0, &desc};
            std::memset(&desc, 0xA5, sizeof desc);
            resetAllocLog(failAt);
            const uint32_t result = scmCreateShaderObject(&request);
            const uint64_t calls = allocLog().calls;
            if (result) {
                // The whole compile: give everything back through the releases.
                ScmReleaseRequest release{&client, &desc, ds.get(), &info};
                scmDeleteShaderInfo(&release);
                scmDeleteInstanceInfo(&release);
            } else {
                ScmShaderDesc sentinel;
                std::memset(&sentinel, 0xA5, sizeof sentinel);
                EXPECT_EQ(std::memcmp(&desc, &sentinel, sizeof desc), 0);
                EXPECT_EQ(ds->immConstants, nullptr);
            }
            return std::make_pair(result, calls);
        };
        const auto whole = compile(0);
        EXPECT_EQ(whole.first, 1u);
        EXPECT_EQ(outstanding(), 0u);
        const uint64_t total = whole.second;
        ASSERT_GT(total, 10u);
        // A step that may go without its memory (the spill costs of the
        // allocator) lets the compile succeed; the release then gives back
        // everything as it does after any compile.
        for (uint64_t n = 1; n <= total; ++n) {
            compile(n);
            EXPECT_EQ(outstanding(), 0u) << n;
        }
    }
}

// Through the pipeline itself: a compile whose allocation fails either says
// out of memory or hands out the very code of a compile that never failed.
// A step that went on without its memory (constants left unloaded when the
// legalisation's refusal is dropped) would hand out other code.
TEST(DfFramework, AFailedAllocationRefusesTheCompileOrChangesNothing) {
    for (const char* name : {"vs20_arithmetic", "ps20_arithmetic", "vs11_relative"}) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> words = stream(name);
        auto compile = [&](uint64_t failAt, std::vector<uint8_t>* code) {
            ScmClientInfo client = countingClient(SCM_CLIENT_GL);
            generousLimits(client);
            ScmContext ctx{};
            scmInitContext(&client, &ctx);
            auto ds = std::make_unique<ScmDataStruct>();
            std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
            ScmShaderInfo info{};
            std::vector<uint32_t> copy = words;
            ScmCompileJob job{&ctx, nullptr, copy.data(), uint32_t(copy.size()), 0, 0, &info, nullptr};
            resetAllocLog(failAt);
            const int32_t s = scmCreateShaderPipeline(&job, ds.get());
            const uint64_t calls = allocLog().calls;
            resetAllocLog();
            if (s == SCM_OK) {
                const uint8_t* c = static_cast<const uint8_t*>(info.code);
                code->assign(c, c + info.codeSize);
                scmDeleteShaderInstance_v7q(&ctx, &info);
                scmDeleteShader_v7q(&ctx, ds.get());
            }
            return std::make_pair(s, calls);
        };
        std::vector<uint8_t> whole;
        const auto first = compile(0, &whole);
        ASSERT_EQ(first.first, SCM_OK);
        ASSERT_GT(whole.size(), 0u);
        for (uint64_t n = 1; n <= first.second; ++n) {
            std::vector<uint8_t> code;
            const int32_t s = compile(n, &code).first;
            if (s == SCM_OK)
                EXPECT_EQ(code, whole) << n;
            else
                EXPECT_EQ(s, SCM_E_OUTOFMEMORY) << n;
            EXPECT_EQ(outstanding(), 0u) << n;
        }
    }
}

}  // namespace
