// The scheduling passes over real streams and hand-built blocks: every
// dependence of a block's graph kept by the final order, scheduled code
// running as the unscheduled code does in the simulated GPU, pairing of
// independent and dependent instructions, node merges, ready-list pairing,
// the memory-operation pass with its wait points and pressure relief.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/sched/sched_passes.h"
#include "df_checks.h"
#include "gl_compile.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "sched_fixture.h"

namespace bectest {
namespace {

constexpr uint64_t kPairing = 1ull << 5 | 1ull << 12;  // SFWDD and IFWD forwarding
constexpr uint64_t kMemoryOps = 1ull << 44;

const char* const kStreams[] = {
    "ps11_arithmetic",   "ps11_tex",        "ps14_def",        "ps14_texld",     "ps20_arithmetic", "ps20_texld",
    "ps20_texture",      "ps30_arithmetic", "ps30_flow",       "ps30_functions", "ps40_arithmetic", "ps40_functions",
    "ps40_sample",       "ps50_arithmetic", "vs11_arithmetic", "vs11_relative",  "vs20_arithmetic", "vs20_functions",
    "vs20_matrix_cross", "vs20_transform",  "vs30_arithmetic", "vs30_loop",      "vs30_predicated", "vs30_pressure",
    "vs40_arithmetic",   "vs40_transform",  "vs50_transform",
};

// Every dependence of every block's graph as a pair of instructions, with
// the edge's kind, taken before scheduling.
struct Dependence {
    const IrInstr* from;
    const IrInstr* to;
    uint32_t kind;
};

std::vector<Dependence> graphDependences(ScmDataStruct* ds) {
    std::vector<Dependence> out;
    SchedState* s = schedCreateState(ds, 0);
    EXPECT_NE(s, nullptr);
    if (!s) return out;
    ds->program->sched = s;
    for (uint32_t fi = 0; fi < ds->program->funcCount; ++fi) {
        IrFunction& f = ds->program->functions[fi];
        for (uint32_t bi = IR_FIRST_BLOCK; f.blocks && bi < f.blockCapacity && f.blocks[bi].inUse; ++bi) {
            IrBlock* b = &f.blocks[bi];
            EXPECT_EQ(schedBuildBlockGraph(&f, b, s), SCM_OK);
            for (uint32_t n = 0; n < s->nodes.count; ++n)
                for (const SchedEdge* e = s->nodes.items[n].outEdges; e; e = e->nextOut)
                    for (uint32_t l = e->logHead; l != SCHED_NONE; l = s->edgeLog.items[l].previous) {
                        const SchedEdgeLog& r = s->edgeLog.items[l];
                        out.push_back({s->nodes.items[r.sourceNode].instrs[r.sourceSlot],
                                       s->nodes.items[r.targetNode].instrs[r.targetSlot], r.kind});
                    }
            schedReleaseBlock(&f, b, s, 1);
        }
    }
    schedFreeState(s);
    ds->program->sched = nullptr;
    return out;
}

// Positions of every instruction along the function chains.
std::map<const IrInstr*, uint32_t> positions(ScmDataStruct* ds) {
    std::map<const IrInstr*, uint32_t> at;
    for (uint32_t fi = 0; fi < ds->program->funcCount; ++fi) {
        uint32_t k = 0;
        for (const IrInstr* i = ds->program->functions[fi].firstIr; i; i = i->next) at[i] = k++;
    }
    return at;
}

uint32_t groupCount(ScmDataStruct* ds) {
    uint32_t n = 0;
    for (uint32_t fi = 0; fi < ds->program->funcCount; ++fi)
        for (const IrInstr* i = ds->program->functions[fi].firstIr; i; i = i->next)
            n += (i->groupFlags & IR_GROUP_PAIRED) ? 0 : 1;
    return n;
}

void expectKept(ScmDataStruct* ds, const std::vector<Dependence>& deps) {
    const auto at = positions(ds);
    for (const Dependence& d : deps) {
        ASSERT_TRUE(at.count(d.from) && at.count(d.to)) << "an instruction left the chain";
        EXPECT_LT(at.at(d.from), at.at(d.to))
            << schedKindName(d.kind) << ": " << irText(d.from, ds) << " -> " << irText(d.to, ds);
    }
}

// Each pass against the graphs of the code it was given: the memory pass
// sees the forwarding the main pass wrote, which drops the register
// dependences of a producer whose result now goes to its partner alone.
TEST(SchedPasses, EveryStreamKeepsEveryDependenceOfItsGraphs) {
    for (const uint64_t options : {kPairing, kPairing | kMemoryOps}) {
        SCOPED_TRACE(options);
        uint32_t before = 0, after = 0;
        for (const char* name : kStreams) {
            SCOPED_TRACE(name);
            Translated t(streamWords(name));
            ASSERT_EQ(t.status, SCM_OK);
            ScmDataStruct* ds = t.ds.get();
            ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
            ds->optionFlags |= options;
            std::vector<Dependence> deps = graphDependences(ds);
            before += groupCount(ds);
            ASSERT_EQ(schedScheduleProgram(ds, 1, 0), SCM_OK);
            expectKept(ds, deps);
            if (options & kMemoryOps) {
                deps = graphDependences(ds);
                for (uint32_t fi = 0; fi < ds->program->funcCount; ++fi)
                    ASSERT_EQ(schedScheduleMemoryOps(ds, fi), SCM_OK);
                expectKept(ds, deps);
            }
            after += groupCount(ds);
        }
        // Pairing joins instructions: fewer issue groups than instructions.
        EXPECT_LT(after, before);
    }
}

// Scheduled code of every stream compiles, round-trips through the
// unpacker, and takes fewer code words than the unscheduled code; each
// vertex program gives the simulated GPU the outputs the unscheduled code
// gives for the same inputs and constants.
struct VertexOutputs {
    bool ran = false;
    std::string message;
    std::vector<uint32_t> outputs = std::vector<uint32_t>(16 * 4, 0xFFFFFFFF);
};

VertexOutputs runVertex(GlCompile& c) {
    VertexOutputs out;
    std::vector<uint32_t> constants(1024);
    for (uint32_t i = 0; i < constants.size(); ++i) {
        const float v = float(i % 37) * 0.25f - 3.0f;
        std::memcpy(&constants[i], &v, 4);
    }
    simgpu::EuGroupSetup g;
    g.code = static_cast<const uint8_t*>(c.info.code);
    g.codeWords = c.codeWords();
    g.constants = constants.data();
    g.constantCount = uint32_t(constants.size());
    g.outputs = out.outputs.data();
    g.outputSlots = 16;
    simgpu::EuInvocation inv;
    const float inputs[8] = {1.5f, -2.0f, 3.0f, 1.0f, 0.25f, 0.5f, -1.0f, 2.0f};
    for (int k = 0; k < 8; ++k) std::memcpy(&inv.r[k], &inputs[k], 4);
    inv.p[simgpu::kEuEntryPredicate] = true;
    uint64_t budget = 20000;
    out.ran = simgpu::euRunInvocation(g, inv, budget, out.message) == simgpu::EuStatus::Ended;
    return out;
}

TEST(SchedPasses, ScheduledCodeRunsAsTheUnscheduledCodeDoes) {
    uint32_t plainWords = 0, scheduledWords = 0, compared = 0;
    for (const char* name : kStreams) {
        SCOPED_TRACE(name);
        const bool vertex = name[0] == 'v';
        GlCompile plain(streamWords(name), vertex, kGlDefaults);
        ASSERT_EQ(plain.result, 1u);
        const VertexOutputs want = vertex ? runVertex(plain) : VertexOutputs{};
        for (const uint64_t options : {kPairing, kPairing | kMemoryOps}) {
            SCOPED_TRACE(options);
            GlCompile c(streamWords(name), vertex, kGlDefaults, 0, options);
            ASSERT_EQ(c.result, 1u);
            EXPECT_TRUE(c.roundTrips());
            if (options == kPairing) {
                plainWords += plain.codeWords();
                scheduledWords += c.codeWords();
            }
            if (!vertex || !want.ran) continue;
            const VertexOutputs got = runVertex(c);
            ASSERT_TRUE(got.ran) << got.message;
            EXPECT_EQ(got.outputs, want.outputs);
            ++compared;
        }
    }
    EXPECT_LT(scheduledWords, plainWords);
    EXPECT_GT(compared, 10u);
}

// ---- Hand-built blocks through the main pass.

// A program of one function whose tables are built, scheduled by the main
// pass with the options and scheduling mode given.
struct PassProgram : DfProgram {
    int32_t schedule(uint64_t options, uint32_t mode = 2) {
        int32_t s = form();
        if (s == SCM_OK) s = build(DF_CLASS_PREDICATE);
        if (s == SCM_OK) s = build(DF_CLASS_GENERAL);
        if (s != SCM_OK) return s;
        ds->optionFlags = options;
        prog().scheduleMode = mode;
        return schedScheduleProgram(ds.get(), 1, mode == 0 || mode == 3 ? 1 : 0);
    }
    // The function's chain as issue groups.
    std::vector<std::vector<IrInstr*>> groups() {
        std::vector<std::vector<IrInstr*>> out;
        bool open = false;
        for (IrInstr* i = fn().firstIr; i; i = i->next) {
            if (!open) out.emplace_back();
            out.back().push_back(i);
            open = (i->groupFlags & IR_GROUP_PAIRED) != 0;
        }
        return out;
    }
};
using Groups = std::vector<std::vector<IrInstr*>>;

TEST(SchedMainPass, WithoutForwardingOptionsNothingHappens) {
    PassProgram p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(101, 0), r(100, 2)});
    ASSERT_EQ(p.schedule(1ull << 44), SCM_OK);
    EXPECT_EQ(p.groups(), (Groups{{a}, {b}}));
    EXPECT_EQ(p.prog().groupPool, nullptr);  // not even the pool is made
}

// The forwarding sweeps: a sole consumer reads its producer through IFWD in
// one group, issued where the producer was; an instruction between them
// follows the pair, and the function's chain ends at the block's new last
// instruction.
TEST(SchedMainPass, AProducerAndItsSoleConsumerShareAGroupThroughIfwd) {
    PassProgram p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    IrInstr* m = p.add(EU_FMUL, r(103, 0), {r(100, 2), r(100, 3)});
    IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(101, 0), r(100, 2)});
    ASSERT_EQ(p.schedule(kPairing), SCM_OK);
    EXPECT_EQ(p.groups(), (Groups{{a, b}, {m}}));
    EXPECT_EQ(a->dstType, uint32_t(IR_REG_INT_FORWARD));  // its only reader takes it from the group
    EXPECT_EQ(b->src[0].opType, uint32_t(IR_REG_INT_FORWARD));
    EXPECT_EQ(p.fn().lastIr, m);
    EXPECT_EQ(p.fn().blocks[IR_FIRST_BLOCK].lastIr, m);
}

// A value read twice pairs with the nearest reader whose group the checks
// accept and keeps its register for the other; a reader reached through
// another instruction is never joined to the producer.
TEST(SchedMainPass, AValueReadTwiceKeepsItsRegister) {
    PassProgram p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(101, 0), r(100, 2)});
    IrInstr* c = p.add(EU_FADD, r(103, 0), {r(101, 0), r(102, 0)});
    ASSERT_EQ(p.schedule(kPairing), SCM_OK);
    EXPECT_EQ(p.groups(), (Groups{{a, b}, {c}}));
    EXPECT_EQ(a->dstType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(b->src[0].opType, uint32_t(IR_REG_INT_FORWARD));
    EXPECT_EQ(c->src[0].opType, uint32_t(IR_REG_GENERAL));
}

// The only reader of a value in the next block is not in this block's
// graph: the producer stays alone and the reader keeps its register.
TEST(SchedMainPass, AReaderInAnotherBlockIsNeverJoined) {
    PassProgram p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    p.branch(EU_B, kJumpKind, 2);
    IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(101, 0), r(100, 2)});
    ASSERT_EQ(p.schedule(kPairing), SCM_OK);
    EXPECT_FALSE(a->groupFlags & IR_GROUP_PAIRED);
    EXPECT_EQ(a->dstType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(b->src[0].opType, uint32_t(IR_REG_GENERAL));
}

// A lone FMAD of two components in a block of its own becomes an FMUL into
// IFWD paired with an FADD of the addend.
// Its sources are written in the block before.
IrInstr* loneBlock(PassProgram& p, uint32_t op, uint32_t repeat) {
    for (uint32_t k = 0; k < 3; ++k) p.add(EU_MOV, r(100, k), {kImm}, {k + 1});
    p.branch(EU_B, kJumpKind, 4);
    IrInstr* x = p.add(op, r(101, 0), {r(100, 0), r(100, 1), r(100, 2)});
    x->repeat = repeat;
    return x;
}

TEST(SchedMainPass, ALoneFmadIsSplit) {
    PassProgram p;
    IrInstr* f = loneBlock(p, EU_FMAD, 1);
    ASSERT_EQ(p.schedule(kPairing), SCM_OK);
    const Groups g = p.groups();
    ASSERT_EQ(g.back().size(), 2u);
    const IrInstr* mul = g.back()[0];
    EXPECT_EQ(mul->opcode, EU_FMUL);
    EXPECT_EQ(mul->dstType, uint32_t(IR_REG_INT_FORWARD));
    EXPECT_EQ(mul->src[0].reg, r(100, 0));
    EXPECT_EQ(mul->src[1].reg, r(100, 1));
    EXPECT_EQ(mul->repeat, 1u);
    EXPECT_EQ(g.back()[1], f);
    EXPECT_EQ(f->opcode, EU_FADD);
    EXPECT_EQ(f->src[0].opType, uint32_t(IR_REG_INT_FORWARD));
    EXPECT_EQ(f->src[1].reg, r(100, 2));
    EXPECT_EQ(p.fn().blocks[IR_FIRST_BLOCK + 1].firstIr, mul);
    EXPECT_EQ(p.fn().blocks[IR_FIRST_BLOCK].lastIr->target, mul);  // the branch now lands on the FMUL
    // FMA and a one-component FMAD stay as they are.
    for (const auto& [op, repeat] : {std::pair{EU_FMA, 1u}, std::pair{EU_FMAD, 0u}}) {
        PassProgram q;
        IrInstr* x = loneBlock(q, op, repeat);
        ASSERT_EQ(q.schedule(kPairing), SCM_OK);
        EXPECT_EQ(q.groups().back(), std::vector<IrInstr*>{x}) << repeat;
        EXPECT_EQ(x->opcode, op);
    }
}

// A value stored as a store's data is read from its register, not from a
// source the group could forward: producer and store stay apart and the
// producer keeps writing the register.
TEST(SchedMainPass, StoreDataIsNeverForwarded) {
    PassProgram p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    IrInstr* st = p.add(EU_STU, r(101, 0), {r(100, 2)});
    st->dstType = IR_REG_GENERAL;
    st->unitGroup = 1;
    ASSERT_EQ(p.schedule(kPairing), SCM_OK);
    EXPECT_EQ(a->dstType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(st->dstType, uint32_t(IR_REG_GENERAL));
    EXPECT_FALSE(a->groupFlags & IR_GROUP_PAIRED);
}

// ---- Ready-list pairing over a graph.

struct ReadyCase {
    const char* name;
    uint32_t secondSource;  // what the FMUL reads first
    uint32_t secondDest;
    bool joined;
};

TEST(SchedMainPass, ReadyPairingJoinsIndependentInstructionsOnly) {
    const ReadyCase cases[] = {
        {"independent", r(100, 2), r(102, 0), true},
        {"reads the FADD's result", r(101, 0), r(102, 0), false},
        {"overwrites what the FADD reads (anti only)", r(100, 2), r(100, 0), true},
    };
    for (const ReadyCase& k : cases) {
        SCOPED_TRACE(k.name);
        SchedBlock p;
        IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
        IrInstr* b = p.add(EU_FMUL, k.secondDest, {k.secondSource, r(100, 3)});
        ASSERT_EQ(p.graph(), SCM_OK);
        ASSERT_EQ(p.analyse(), SCM_OK);
        p.ds->optionFlags = kPairing;
        p.prog().scheduleMode = 0;
        schedAssignPairClasses(p.ds.get(), 0, IR_FIRST_BLOCK);
        const uint32_t kindBefore = b->src[0].opType;
        ASSERT_EQ(schedListScheduleBlock(&p.fn(), p.block(), p.state, 1, 2, 0), SCM_OK);
        EXPECT_EQ(p.block()->firstIr, a);
        EXPECT_EQ(a->next, b);
        EXPECT_EQ((a->groupFlags & IR_GROUP_PAIRED) != 0, k.joined);
        // Without forwarding the FMUL reads its sources as before.
        EXPECT_EQ(b->src[0].opType, kindBefore);
    }
}

// ---- The memory-operation pass.

struct MemoryProgram : PassProgram {
    int32_t scheduleMemory() {
        int32_t s = form();
        if (s == SCM_OK) s = build(DF_CLASS_PREDICATE);
        if (s == SCM_OK) s = build(DF_CLASS_GENERAL);
        if (s != SCM_OK) return s;
        ds->optionFlags = kMemoryOps;
        prog().scheduleMode = 2;
        return schedScheduleMemoryOps(ds.get(), 0);
    }
    std::vector<IrInstr*> order() {
        std::vector<IrInstr*> out;
        for (IrInstr* i = fn().firstIr; i; i = i->next) out.push_back(i);
        return out;
    }
};

IrInstr* unitOp(MemoryProgram& p, uint32_t op, uint32_t dst, uint32_t address, uint32_t slot) {
    IrInstr* i = p.add(op, dst, {address});
    if (op == EU_STU) i->dstType = IR_REG_GENERAL;  // the stored data
    i->unitGroup = uint8_t(slot);
    return i;
}

// A load from the view a store just wrote stays after it; a load from
// another view starts first, its latency the longer, except in GL
// programs, where two views may be one image.
TEST(SchedMemoryPass, LoadsMoveAheadOfStoresTheyCannotAlias) {
    for (const uint32_t client : {SCM_CLIENT_DEFAULTS, SCM_CLIENT_GL})
        for (const uint32_t loadSlot : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "client " << client << " slot " << loadSlot);
            MemoryProgram p;
            p.ctx.clientKind = client;
            IrInstr* st = unitOp(p, EU_STU, r(100, 0), r(100, 1), 1);
            IrInstr* ld = unitOp(p, EU_LDU, r(101, 0), r(100, 2), loadSlot);
            ASSERT_EQ(p.scheduleMemory(), SCM_OK);
            const bool after = loadSlot == 1 || client == SCM_CLIENT_GL;
            EXPECT_EQ(p.order(), after ? (std::vector<IrInstr*>{st, ld}) : (std::vector<IrInstr*>{ld, st}));
            EXPECT_EQ(p.prog().memOpsScheduled, 1u);
        }
}

// Two loads, each read by a consumer marked to wait: the consumer placed
// first waits for both, the other no longer waits.
TEST(SchedMemoryPass, TheFirstWaitingConsumerCoversEveryOutstandingLoad) {
    MemoryProgram p;
    unitOp(p, EU_LDU, r(101, 0), r(100, 0), 1);
    unitOp(p, EU_LDU, r(102, 0), r(100, 1), 2);
    IrInstr* a = p.add(EU_FADD, r(103, 0), {r(101, 0), r(100, 2)});
    IrInstr* b = p.add(EU_FADD, r(104, 0), {r(102, 0), r(100, 3)});
    a->branchMark |= IR_CHECK;
    b->branchMark |= IR_CHECK;
    ASSERT_EQ(p.scheduleMemory(), SCM_OK);
    const std::vector<IrInstr*> o = p.order();
    ASSERT_EQ(o.size(), 4u);
    EXPECT_TRUE(schedIsLoad(o[0]->opcode) && schedIsLoad(o[1]->opcode));
    const IrInstr* first = o[2];
    const IrInstr* second = o[3];
    EXPECT_TRUE(first->branchMark & IR_CHECK);
    EXPECT_FALSE(second->branchMark & IR_CHECK);
}

// ---- Pressure relief.

// The limit of live fixed registers follows the pressure profile at the
// block's last level: (72 - entry) / 4 for entries up to 36, else 9. With no
// more live registers than that and the pressure within its base, the
// check does nothing.
TEST(SchedPressureRelief, TheLimitFollowsTheProfileAndALowPressureChangesNothing) {
    struct Case {
        uint32_t entry;
        uint32_t live;
        uint32_t limit;
        uint32_t over;
    };
    const Case cases[] = {{36, 9, 9, 0}, {20, 9, 13, 0}, {40, 9, 9, 0}, {36, 10, 9, 1}, {20, 13, 13, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry * 100 + k.live);
        SchedBlock p;
        IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
        p.add(EU_FMUL, r(102, 0), {r(100, 2), r(100, 3)});
        ASSERT_EQ(p.graph(1), SCM_OK);
        SchedState* s = p.state;
        uint32_t profile[2] = {0, k.entry};
        uint32_t* savedProfile = s->profile;
        s->profile = profile;
        s->profileLength = 2;
        a->sched.schedLevel = 2;
        IrBlock block{};
        block.firstIr = block.lastIr = a;
        uint8_t live[16] = {};
        SchedNodeSlot owners[16];
        for (SchedNodeSlot& o : owners) o = SchedNodeSlot{SCHED_NONE, 0};
        for (uint32_t r = 0; r < k.live; ++r) live[r] = 1;
        s->liveRegs = live;
        s->regOwner = owners;
        s->fixedRegLimit = 16;
        s->phase = 1;
        s->pressure = 20;
        s->limitBase = 0;
        s->limitHigh = 40;
        uint32_t undone = 7, over = 7;
        EXPECT_EQ(schedRelievePressure(&p.fn(), &block, s, &undone, &over), SCM_OK);
        EXPECT_EQ(s->limitCount, k.limit);
        EXPECT_EQ(s->limitBase, 32u);  // never below 32
        EXPECT_EQ(undone, 0u);
        EXPECT_EQ(over, k.over);
        s->liveRegs = nullptr;
        s->regOwner = nullptr;
        s->profile = savedProfile;
    }
}

// Taking the schedule back to the block's first instruction empties the
// block and gives back the counts live into it; every node is unplaced and
// the graph's roots are ready again.
TEST(SchedPressureRelief, TakingBackToTheFirstInstructionEmptiesTheBlock) {
    SchedBlock p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    p.add(EU_FMUL, r(102, 0), {r(101, 0), r(100, 3)});
    p.add(EU_FMUL, r(103, 0), {r(100, 2), r(100, 3)});
    ASSERT_EQ(p.graph(1), SCM_OK);
    SchedState* s = p.state;
    IrBlock* b = p.block();
    ASSERT_EQ(schedPrepareBlock(&p.fn(), b, s), SCM_OK);
    ASSERT_EQ(schedListScheduleBlockByPressure(&p.fn(), b, s), SCM_OK);
    ASSERT_EQ(s->placedCount, 3u);
    s->liveInValues = 5;
    const uint32_t first = uint32_t(b->firstIr->sched.schedNode);
    ASSERT_EQ(schedUnplaceTail(&p.fn(), b, s, first), SCM_OK);
    EXPECT_EQ(b->firstIr, nullptr);
    EXPECT_EQ(b->lastIr, nullptr);
    EXPECT_EQ(s->pressure, 5);
    EXPECT_EQ(s->touchedPeak, 5);
    EXPECT_EQ(s->cycle, 0u);
    EXPECT_EQ(s->placedCount, 0u);
    for (uint32_t n = 0; n < s->nodes.count; ++n) EXPECT_FALSE(s->nodes.items[n].state & SCHED_NODE_PLACED) << n;
    // The two nodes without predecessors are ready; the reader of a's value waits.
    EXPECT_EQ(s->ready.count, 2u);
    EXPECT_EQ(s->nodes.items[a->sched.schedNode].predCount, 0);
    // The block is left empty: its storage is released here.
    schedReleaseBlock(&p.fn(), b, s, 1);
    schedFreeState(s);
    p.state = nullptr;
    p.prog().sched = nullptr;
}

}  // namespace
}  // namespace bectest
