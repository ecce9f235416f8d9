// Register allocation: the graph record, interference and colours of small
// hand-built programs, and real streams allocated within their budgets with
// no two values live at once in one component.
#include "platform/testsupport/build_paths.h"
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/ra_graph.h"
#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_operand_utils.h"
#include "df_checks.h"
#include "df_fixture.h"
#include "gl_compile.h"
#include "glsl_frontend_fixture.h"
#include "translate_fixture.h"

namespace bectest {
namespace {

std::vector<uint32_t> raStream(const char* name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

TEST(RaGraph, EdgesKeepDegreesAndSymmetry) {
    ProgramFixture f;
    const uint64_t before = outstanding();
    RaGraph g{};
    g.nodeCount = 40;  // two words per row
    ASSERT_EQ(raGraphAlloc(f.ds.get(), &g), SCM_OK);
    EXPECT_EQ(g.dimension, 40u);
    EXPECT_EQ(g.rowWords, 2u);
    struct Step {
        uint32_t a, b;
        bool on;
        uint32_t degreeA, degreeB;
    } steps[] = {
        {3, 3, true, 0, 0},   // no self edge
        {3, 35, true, 1, 1},  // across the word boundary
        {35, 3, true, 1, 1},  // the same edge again: degrees unchanged
        {3, 7, true, 2, 1},   //
        {7, 3, false, 0, 1},  // cleared from either end
        {7, 3, false, 0, 1},  // clearing twice changes nothing
    };
    for (const Step& s : steps) {
        raSetEdge(&g, s.a, s.b, s.on);
        EXPECT_EQ(g.nodes[s.a].degree, s.degreeA) << s.a << "-" << s.b;
        EXPECT_EQ(g.nodes[s.b].degree, s.degreeB) << s.a << "-" << s.b;
        EXPECT_EQ(raInterferes(&g, s.a, s.b), raInterferes(&g, s.b, s.a));
    }
    // Edges to a live set: only new edges count, never one to the node itself.
    uint32_t live[2] = {(1u << 3) | (1u << 5) | (1u << 9), 1u << (35 - 32)};
    raAddEdgesToLive(g.nodes, g.matrix, live, g.rowWords, 9);
    EXPECT_EQ(g.nodes[9].degree, 3u);  // 3, 5 and 35
    EXPECT_EQ(g.nodes[3].degree, 2u);  // 35 and 9
    EXPECT_FALSE(raInterferes(&g, 9, 9));
    raRemoveNode(&g, 3);
    EXPECT_EQ(g.nodes[3].degree, 0u);
    EXPECT_TRUE(g.nodes[3].state & RA_NODE_REMOVED);
    EXPECT_EQ(g.nodes[35].degree, 1u);  // 9
    EXPECT_EQ(g.nodes[9].degree, 2u);   // 5 and 35
    EXPECT_FALSE(raInterferes(&g, 9, 3));
    raGraphFree(f.ds.get(), &g);
    EXPECT_EQ(outstanding(), before);
}

// A refused matrix gives back the node array it had already taken.
TEST(RaGraph, AFailedAllocationFreesWhatItTook) {
    for (uint64_t n = 1; n <= 3; ++n) {
        ProgramFixture f;
        const uint64_t before = outstanding();
        RaGraph g{};
        g.nodeCount = 100;
        resetAllocLog(n);
        EXPECT_EQ(raGraphAlloc(f.ds.get(), &g), SCM_E_OUTOFMEMORY) << n;
        resetAllocLog(0);
        EXPECT_EQ(outstanding(), before) << n;
    }
}

// The colours of a small straight-line program, worked out by hand.
TEST(RaGeneral, StraightLineColoursByHand) {
    DfProgram p;
    p.prog().regBudget = 208;
    // Edges a-b and a-c; d and the output interfere with nothing. Simplify
    // pushes d (degree 0), then b, a, c (lowest degree, lowest index first);
    // the output is pre-placed and coloured before them all. Selection pops
    // c, a, b, d: each takes the lowest component its coloured neighbours
    // leave free.
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});         // a = 1          -> component 1 (c holds 0)
    p.add(EU_MOVIMM, r(11, 0), {kImm}, {2});         // b = 2          -> component 0 (a holds 1)
    p.add(EU_FADD, r(12, 0), {r(10, 0), r(11, 0)});  // c = a + b      -> component 0
    p.add(EU_FMUL, r(13, 0), {r(12, 0), r(10, 0)});  // d = c * a      -> component 0
    p.add(EU_MOV, RA_OUTPUT_FIRST, {r(13, 0)});      // o0.x = d       -> register 0, component 0
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
    auto colourOf = [&](IrInstr* i) {
        const uint32_t w = dfGetWeb(p.ds.get(), i->dstReg, i, 0);
        return w == DF_NONE ? DF_NONE : dfWebAt(p.ds.get(), w)->assigned;
    };
    EXPECT_EQ(colourOf(p.instrs[0]), 1u);
    EXPECT_EQ(colourOf(p.instrs[1]), 0u);
    EXPECT_EQ(colourOf(p.instrs[2]), 0u);
    EXPECT_EQ(colourOf(p.instrs[3]), 0u);
    // The output takes a whole register of its own (register 0: it
    // interferes with nothing and no other output holds a register), and
    // the four components of its slot name it. The highest component in use
    // is a's.
    EXPECT_EQ(colourOf(p.instrs[4]), 0u);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(p.ds->outputSlots.slots[0][c].reg, c);
    EXPECT_EQ(p.ds->gprComponentCount, 2u);
}

// An output takes the lowest whole register that no other output holds.
// The patch-constant table holds registers only in hull shaders: elsewhere
// whatever it contains never moves an output.
TEST(RaGeneral, OutputsAvoidOnlyRegistersOtherOutputsHold) {
    struct Row {
        const char* what;
        uint32_t version;
        uint32_t expected;
    };
    const Row rows[] = {
        {"vertex shader", 0xFFFE0300, 0},
        {"hull shader", 0xFFFC0500, 4},
    };
    for (const Row& row : rows) {
        DfProgram p(row.version);
        p.prog().regBudget = 208;
        for (uint32_t c = 0; c < 4; ++c) p.ds->patchSlots.slots[0][c].reg = c;
        p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
        IrInstr* out = p.add(EU_MOV, RA_OUTPUT_FIRST, {r(10, 0)});
        ASSERT_EQ(p.form(), SCM_OK) << row.what;
        ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK) << row.what;
        ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK) << row.what;
        const uint32_t w = dfGetWeb(p.ds.get(), out->dstReg, out, 0);
        ASSERT_NE(w, DF_NONE) << row.what;
        EXPECT_EQ(dfWebAt(p.ds.get(), w)->assigned, row.expected) << row.what;
        EXPECT_EQ(p.ds->outputSlots.slots[0][0].reg, row.expected) << row.what;
    }
}

// A member of an indexed array maps through the physical base the array
// was given: allocation lists every placed array for the encoder.
TEST(RaGeneral, ArrayMembersMapThroughTheBaseTheirArrayGot) {
    DfProgram p;
    p.prog().regBudget = 208;
    ASSERT_EQ(irAddDeclEntry(p.ds.get()), SCM_OK);
    IrDeclEntry* e = static_cast<IrDeclEntry*>(p.prog().declarations.entries);
    e->key = 3;
    e->size = 2;
    e->translationWords[0] = RA_ARRAY_FIRST + 512 * 3;
    const uint32_t member = RA_ARRAY_FIRST + 512 * 3 + 5;  // array 3, component 5
    p.add(EU_MOVIMM, member, {kImm}, {7});
    IrInstr* reader = p.add(EU_MOV, RA_OUTPUT_FIRST, {member});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
    ASSERT_EQ(p.prog().arrayCount, 1u);
    const IrArrayBase a = p.prog().arrayTable[0];
    IrOperand ref{};
    ref.opType = IR_REG_GENERAL;
    ref.reg = member;
    EuPhysReg out{};
    ASSERT_EQ(raPhysicalRegister(p.ds.get(), &ref, reader, 1, &out), 1u);
    EXPECT_EQ(out.number, a.arrayBase - a.arrayFirstReg + member);
    EXPECT_EQ(p.prog().encodeInconsistent, 0);
}

// Half registers are numbered up to 207: a half value whose register would
// lie past them keeps its full register and goes full precision.
TEST(RaGeneral, HalfValuesPastTheLastHalfRegisterGoFull) {
    DfProgram p;
    IrInstr* a = p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    IrInstr* b = p.add(EU_MOVIMM, r(11, 0), {kImm}, {2});
    p.add(EU_FADD, r(12, 0), {r(10, 0), r(11, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    RaGraph g{};
    g.nodeCount = 2;
    ASSERT_EQ(raGraphAlloc(p.ds.get(), &g), SCM_OK);
    const IrInstr* writers[2] = {a, b};
    const uint32_t colours[2] = {103, 104};  // half registers 206 and 208
    for (uint32_t x = 0; x < 2; ++x) {
        RaNode& n = g.nodes[x];
        n.web = dfGetWeb(p.ds.get(), writers[x]->dstReg, writers[x], 0);
        ASSERT_NE(n.web, DF_NONE);
        n.reg = writers[x]->dstReg;
        n.state |= RA_NODE_HALF;
        n.colour = colours[x];
        dfWebAt(p.ds.get(), n.web)->precision = 1;
    }
    ASSERT_EQ(raFinalizeHalfRegisters(p.ds.get(), &g), SCM_OK);
    const DfWeb* kept = dfWebAt(p.ds.get(), g.nodes[0].web);
    EXPECT_EQ(kept->assigned, 206u);
    EXPECT_EQ(kept->precision, 1u);
    const DfWeb* full = dfWebAt(p.ds.get(), g.nodes[1].web);
    EXPECT_EQ(full->precision, 0u);
    EXPECT_EQ(g.nodes[1].colour, 104u);
    EXPECT_FALSE(g.nodes[1].state & RA_NODE_HALF);
    raGraphFree(p.ds.get(), &g);
}

// An unread result is dropped; an output write never is.
TEST(RaGeneral, UnreadResultsAreDiscarded) {
    DfProgram p;
    p.prog().regBudget = 208;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});  // never read: destination dropped
    p.add(EU_MOVIMM, r(11, 0), {kImm}, {2});  // read by the output write
    p.add(EU_MOV, RA_OUTPUT_FIRST + 4, {r(11, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
    EXPECT_EQ(p.instrs[0]->dstType, uint32_t(IR_REG_VOID));
    EXPECT_EQ(p.instrs[1]->dstType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(p.instrs[2]->dstType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(p.instrs[2]->dstReg, RA_OUTPUT_FIRST + 4);
}

TEST(RaGeneral, ProgramWithoutValuesKeepsTheInputCount) {
    DfProgram p;
    p.prog().regBudget = 208;
    p.add(EU_NOP, 0);
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
    EXPECT_EQ(p.ds->gprComponentCount, p.ds->inputSlots.count);
}

// The graph of one class of a hand-built program, nodes set up as the
// allocators set them up.
struct Graph {
    DfProgram& p;
    RaGraph g{};
    Graph(DfProgram& program, uint32_t cls) : p(program) {
        EXPECT_EQ(p.build(cls), SCM_OK);
        EXPECT_EQ(dfComputeLiveSets(p.ds.get()), SCM_OK);
        g.nodeCount = dfWebCount(p.ds.get());
        EXPECT_EQ(raGraphAlloc(p.ds.get(), &g), SCM_OK);
        for (uint32_t w = 0; w < g.nodeCount; ++w) {
            DfWeb* web = dfWebAt(p.ds.get(), w);
            web->node = w;
            g.nodes[w].web = w;
            g.nodes[w].colour = RA_NO_COLOUR;
            if (web->firstDef == DF_NONE) continue;
            g.nodes[w].reg = dfDef(p.ds.get(), web->firstDef)->reg;
            g.nodes[w].defFlags = dfDef(p.ds.get(), web->firstDef)->kind;
        }
        EXPECT_EQ(raBuildInterference(p.ds.get(), &g), SCM_OK);
    }
    ~Graph() {
        dfFreeLiveSets(p.ds.get());
        raGraphFree(p.ds.get(), &g);
    }
    uint32_t def(IrInstr* i) { return raNodeOfDef(p.ds.get(), dfFindDef(p.ds.get(), i->dstReg, i)); }
    uint32_t nodeOfReg(uint32_t reg) {
        for (uint32_t x = 0; x < g.nodeCount; ++x)
            if (g.nodes[x].reg == reg) return x;
        return DF_NONE;
    }
};

TEST(RaGraph, InterferenceEdgeCases) {
    struct Case {
        const char* what;
        bool readsOwnComponent;
        bool interferes;
    } cases[] = {
        // FADD r12.x = r12.x + r11.x: the reader of its own component keeps
        // the value it reads live across its definition, so the two values
        // of r12.x never share a component.
        {"accumulate", true, true},
        // FADD r13.x = r12.x + r11.x: the read value dies where the new one
        // starts; they may share.
        {"fresh result", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DfProgram p;
        IrInstr* early = p.add(EU_MOVIMM, r(20, 0), {kImm}, {3});
        IrInstr* a = p.add(EU_MOVIMM, r(12, 0), {kImm}, {1});
        p.add(EU_FADD, r(11, 0), {r(20, 0), r(20, 0)});  // the last reader of r20.x
        IrInstr* sum = p.add(EU_FADD, c.readsOwnComponent ? r(12, 0) : r(13, 0), {r(12, 0), r(11, 0)});
        p.add(EU_MOV, RA_OUTPUT_FIRST, {sum->dstReg});
        ASSERT_EQ(p.form(), SCM_OK);
        Graph g(p, DF_CLASS_GENERAL);
        EXPECT_EQ(raInterferes(&g.g, g.def(a), g.def(sum)), c.interferes);
        // Live across its own definition and no further: a value that died
        // before the sum starts never meets it.
        EXPECT_FALSE(raInterferes(&g.g, g.def(early), g.def(sum)));
    }
}

TEST(RaGraph, InputsAlwaysInterfere) {
    DfProgram p;
    IrInstr* x = p.add(EU_MOVIMM, RA_INPUT_FIRST, {kImm}, {1});      // read below
    IrInstr* y = p.add(EU_MOVIMM, RA_INPUT_FIRST + 5, {kImm}, {2});  // never read
    p.add(EU_MOV, RA_OUTPUT_FIRST, {RA_INPUT_FIRST});
    ASSERT_EQ(p.form(), SCM_OK);
    Graph g(p, DF_CLASS_GENERAL);
    ASSERT_NE(g.def(x), DF_NONE);
    ASSERT_NE(g.def(y), DF_NONE);
    EXPECT_TRUE(raInterferes(&g.g, g.def(x), g.def(y)));
}

// A sample's result stays live until its first reader: a value made in
// between never takes one of its components.
TEST(RaGraph, SampleResultLiveUntilItsFirstReader) {
    DfProgram p;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    IrInstr* smp = p.add(EU_SAMP, r(30, 0), {r(10, 0), r(10, 0)});
    smp->repeat = 3;
    smp->dstFlags |= 0x18;  // four components
    IrInstr* mid = p.add(EU_MOVIMM, r(40, 0), {kImm}, {2});
    p.add(EU_FADD, r(41, 0), {r(30, 0), r(40, 0)});  // reads only .x of the result
    p.add(EU_MOV, RA_OUTPUT_FIRST, {r(41, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    Graph g(p, DF_CLASS_GENERAL);
    for (uint32_t c = 1; c < 4; ++c) {
        const uint32_t n = raNodeOfDef(p.ds.get(), dfFindDef(p.ds.get(), r(30, c), smp));
        ASSERT_NE(n, DF_NONE) << c;
        EXPECT_TRUE(raInterferes(&g.g, n, g.def(mid))) << "component " << c;
    }
}

// A hull shader's patch constants: a write through a patch-constant table
// defines every slot the table reaches; the values meet what its phase
// writes after it (from the block's first ENUM on when the phases run that
// way), and a later read through the table keeps them live until then.
TEST(RaGraph, HullPatchConstantsMeetTheirPhase) {
    struct Case {
        const char* what;
        uint8_t hullFlags;
        bool tableRead;
        bool loop;   // the block closes with a branch back to the write
        bool meets;  // the patch constants interfere with a value written after them
    } cases[] = {
        {"written, never read, no phase option", 0x00, false, false, false},
        {"phase from the first ENUM", 0x10, false, false, true},
        {"phase from the branch target", 0x00, false, true, true},
        {"read through the table after the value", 0x00, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DfProgram p(0xFFFC0500);
        p.ds->hullFlags = c.hullFlags;
        p.prog().hullInputs[0].slotMask = 0b11;  // slots 0 and 1, component x
        p.prog().hullInputs[0].compBits[0] = 1u | 1u << 4;
        p.prog().lastHullInputSlot = 1;
        p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
        IrInstr* write = p.add(EU_MOV, 0, {r(10, 0)});
        write->dstType = IR_REG_GENERAL_INDEXED;
        write->dstFlags = 0x20;  // through table 0, component x
        p.add(EU_ENUM, r(20, 0));
        IrInstr* later = p.add(EU_MOVIMM, r(21, 0), {kImm}, {2});
        p.add(EU_FADD, r(22, 0), {r(21, 0), r(21, 0)});
        if (c.loop) {
            IrInstr* back = p.branch(EU_IFANY, kIfAnyKind, 1);  // to the write
            back->src[0] = IrOperand{};
            back->src[0].opType = IR_REG_PREDICATE;
            back->src[0].reg = P;
        }
        if (c.tableRead) {
            IrInstr* read = p.add(EU_FMOV, r(23, 0), {0});
            IrOperand& o = read->src[0];
            o.opType = IR_REG_GENERAL_INDEXED;
            o.indexType = IR_REG_LOOP_COUNTER;
            o.elemFlags |= IR_INPUT_TABLE_READ;  // table 0
            o.chanSel = 0;
            p.add(EU_FADD, r(22, 0), {r(22, 0), r(23, 0)});
        }
        p.add(EU_MOV, RA_OUTPUT_FIRST, {r(22, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        Graph g(p, DF_CLASS_GENERAL);
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const uint32_t n = g.nodeOfReg(DF_HULL_INPUT_FIRST + 4 * slot);
            ASSERT_NE(n, DF_NONE) << slot;
            EXPECT_EQ(raInterferes(&g.g, n, g.def(later)), c.meets) << "slot " << slot;
        }
    }
}

// The result of an instruction grouped after an ENUM is kept apart from the
// ENUM's result, unless the scheduler marked the pair separate or the
// second member is a sample or a memory operation.
TEST(RaGraph, EnumPartnerKeepsItsResultApart) {
    struct Case {
        const char* what;
        uint32_t second;
        bool separate;
        bool apart;
    } cases[] = {
        {"arithmetic partner", EU_FADD, false, true},
        {"separate pair", EU_FADD, true, false},
        {"memory partner", EU_GM_LD, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DfProgram p;
        p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
        IrInstr* e = p.add(EU_ENUM, r(20, 0));
        IrInstr* second = p.add(c.second, r(21, 0), {r(10, 0), r(10, 0)});
        e->groupFlags |= IR_GROUP_PAIRED;
        e->partner = second;
        if (c.separate) e->groupFlags2 |= IR_GROUP2_SEPARATE_PAIR;
        p.add(EU_MOV, RA_OUTPUT_FIRST, {r(21, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        Graph g(p, DF_CLASS_GENERAL);
        ASSERT_NE(g.def(e), DF_NONE);
        EXPECT_EQ(raInterferes(&g.g, g.def(e), g.def(second)), c.apart);
    }
}

TEST(RaGraph, EntryPredicateHasNoEdges) {
    DfProgram p;
    reinterpret_cast<uint8_t*>(p.ds->shaderProps)[0] |= 0x0C;  // the program reads the entry predicate
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    IrInstr* c0 = p.add(EU_FCMP, P, {r(10, 0), r(10, 0)});
    c0->dstType = IR_REG_PREDICATE;
    IrInstr* c1 = p.add(EU_FCMP, P + 1, {r(10, 0), r(10, 0)});
    c1->dstType = IR_REG_PREDICATE;
    DfProgram::guard(p.add(EU_MOVIMM, r(20, 0), {kImm}, {1}), P, 0);
    DfProgram::guard(p.add(EU_MOVIMM, r(20, 0), {kImm}, {2}), P + 1, 0);
    DfProgram::guard(p.add(EU_MOV, RA_OUTPUT_FIRST, {r(20, 0)}), IR_ENTRY_PREDICATE, 0);
    ASSERT_EQ(p.form(), SCM_OK);
    Graph g(p, DF_CLASS_PREDICATE);
    const uint32_t entry = g.nodeOfReg(IR_ENTRY_PREDICATE);
    ASSERT_NE(entry, DF_NONE);
    EXPECT_EQ(g.g.nodes[entry].degree, 0u);
    EXPECT_TRUE(raInterferes(&g.g, g.def(c0), g.def(c1)));
}

// ---- Spill costs.

TEST(RaSpillCosts, WeightsByLoopDepth) {
    // a = 1; b = 2; c = b + b; d = a + c; o0 = d. Only a is live across the
    // start of another range (c's): it costs one definition and one charge,
    // 2 x (256 << 3 x depth). The others cannot be shortened by spilling.
    struct Case {
        uint32_t depth;
        uint32_t costOfA;
    } cases[] = {
        {0, 512},
        {2, 32768},        // 256 << 6 twice
        {8, 0xFFFFFFFFu},  // eight loops deep: never a cheap candidate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        DfProgram p;
        IrInstr* a = p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
        IrInstr* b = p.add(EU_MOVIMM, r(11, 0), {kImm}, {2});
        IrInstr* cc = p.add(EU_FADD, r(12, 0), {r(11, 0), r(11, 0)});
        IrInstr* d = p.add(EU_FADD, r(13, 0), {r(10, 0), r(12, 0)});
        p.add(EU_MOV, RA_OUTPUT_FIRST, {r(13, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        for (uint32_t k = IR_FIRST_BLOCK; k < p.fn().blockCapacity; ++k) p.fn().blocks[k].nestDepth = c.depth;
        Graph g(p, DF_CLASS_GENERAL);
        raComputeSpillCosts(p.ds.get(), &g.g);
        EXPECT_EQ(g.g.nodes[g.def(a)].cost, c.costOfA);
        for (IrInstr* i : {b, cc, d}) EXPECT_EQ(g.g.nodes[g.def(i)].cost, RA_NEVER_SPILL);
    }
}

TEST(RaSpillCosts, WithoutRecordsEveryCostStaysZero) {
    DfProgram p;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    p.add(EU_MOV, RA_OUTPUT_FIRST, {r(10, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    Graph g(p, DF_CLASS_GENERAL);
    resetAllocLog(1);
    raComputeSpillCosts(p.ds.get(), &g.g);
    resetAllocLog(0);
    for (uint32_t x = 0; x < g.g.nodeCount; ++x) EXPECT_EQ(g.g.nodes[x].cost, 0u);
}

// ---- Input layout.

TEST(RaInputs, LayoutsByShaderType) {
    struct Input {
        uint32_t slot, component, semantic;
        uint32_t reg;  // expected component
    };
    struct Case {
        const char* what;
        uint32_t version;
        uint32_t layoutFlags;
        std::vector<Input> inputs;
        uint32_t count;
        bool code65Recorded;
    } cases[] = {
        {"vertex: draw_id and base_instance_id first, ordinary inputs from 4",
         0xFFFE0400,
         0,
         {{0, 0, 78, 4}, {0, 1, 78, 5}, {1, 0, 25, 0}, {2, 0, 24, 1}, {3, 2, 78, 10}},
         12,
         false},
        {"vertex: a code-65 input recorded by an earlier compile keeps two registers",
         0xFFFE0400,
         0,
         {{0, 0, 78, 8}, {1, 0, 25, 0}, {2, 0, 65, 4}},
         12,
         true},
        {"compute: thread ids never move",
         0xFFFA0500,
         0,
         {{0, 0, 52, 0}, {0, 1, 52, 1}, {1, 0, 53, 4}, {2, 2, 51, 10}, {3, 0, 54, 11}},
         0,
         false},
        {"pixel: ordinary slots in order", 0xFFFF0400, 0, {{0, 0, 5, 0}, {4, 3, 7, 7}}, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f(c.version);
        ScmDataStruct* ds = f.ds.get();
        ds->layoutFlags = c.layoutFlags;
        ds->inputSemanticMap[65].present = c.code65Recorded;
        for (const Input& in : c.inputs) {
            ScmSlotEntry& e = ds->inputSlots.slots[in.slot][in.component];
            e.flags |= SCM_SLOT_USED;
            e.semantic = in.semantic;
        }
        raLayoutInputs(ds);
        for (const Input& in : c.inputs)
            EXPECT_EQ(ds->inputSlots.slots[in.slot][in.component].reg, in.reg) << in.slot << "." << in.component;
        EXPECT_EQ(ds->inputSlots.count, c.count);
        EXPECT_EQ(ds->inputSlots.componentCount, (c.count + 3) & ~3u);
    }
}

// A relatively addressed range keeps all its slots, used or not, in
// consecutive registers (model 3 and above with the option set).
TEST(RaInputs, RelativeRangeKeepsItsSlots) {
    ProgramFixture f(0xFFFE0300);
    ScmDataStruct* ds = f.ds.get();
    ds->layoutFlags = 0x04;
    for (uint32_t s : {1u, 4u}) {
        ds->inputSlots.slots[s][0].flags |= SCM_SLOT_USED | 0x08;
        ds->inputSlots.slots[s][0].semantic = 78;
    }
    raLayoutInputs(ds);
    for (uint32_t s = 1; s <= 4; ++s) EXPECT_EQ(ds->inputSlots.slots[s][0].reg, 4 * (s - 1)) << s;
    EXPECT_EQ(ds->inputSlots.count, 16u);
}

TEST(RaInputs, TwoRegisterAttributeFollowedByAnUnusedSlotTakesEight) {
    ProgramFixture f(0xFFFE0400);
    ScmDataStruct* ds = f.ds.get();
    ds->inputSlots.slots[0][0].flags |= SCM_SLOT_USED;
    ds->inputSlots.slots[0][0].flags2 |= 0x40;
    ds->inputSlots.slots[0][0].semantic = 78;
    ds->inputSlots.slots[2][0].flags |= SCM_SLOT_USED;
    ds->inputSlots.slots[2][0].semantic = 78;
    raLayoutInputs(ds);
    EXPECT_EQ(ds->inputSlots.slots[0][0].reg, 0u);
    EXPECT_EQ(ds->inputSlots.slots[2][0].reg, 8u);
}

// Pixel specials close the table: slots without a semantic from the last
// down, then front colour 2 and the sample position in one register; a
// slot hosted elsewhere takes its linked slot's register.
TEST(RaInputs, PixelSpecialsComeLast) {
    for (bool hosted : {false, true}) {
        SCOPED_TRACE(hosted);
        ProgramFixture f(0xFFFF0400);
        ScmDataStruct* ds = f.ds.get();
        ds->pixelInputFlags = hosted ? 1 : 0;
        auto use = [&](uint32_t slot, uint32_t c, uint32_t semantic) {
            ds->inputSlots.slots[slot][c].flags |= SCM_SLOT_USED;
            ds->inputSlots.slots[slot][c].semantic = semantic;
        };
        use(0, 0, 5);  // ordinary: components 0-3
        use(0, 2, 5);
        use(51, 0, 78);  // no semantic: left for the end
        use(51, 2, 78);
        use(3, 0, 29);  // front colour 2: component 0 of the last register
        use(4, 0, 35);  // sample position: component 3 of it
        for (ScmSlotEntry& e : ds->inputSlots.slots[51]) e.marks = 0 << 3;  // linked to slot 0
        raLayoutInputs(ds);
        EXPECT_EQ(ds->inputSlots.slots[0][2].reg, 2u);
        if (hosted) {
            EXPECT_EQ(ds->inputSlots.slots[51][2].reg, 2u);  // slot 0's component 2
            EXPECT_EQ(ds->inputSlots.slots[3][0].reg, 4u);
            EXPECT_EQ(ds->inputSlots.slots[4][0].reg, 7u);
            EXPECT_EQ(ds->inputSlots.count, 8u);
        } else {
            EXPECT_EQ(ds->inputSlots.slots[51][0].reg, 4u);
            EXPECT_EQ(ds->inputSlots.slots[51][2].reg, 6u);
            EXPECT_EQ(ds->inputSlots.slots[3][0].reg, 8u);
            EXPECT_EQ(ds->inputSlots.slots[4][0].reg, 11u);
            EXPECT_EQ(ds->inputSlots.count, 12u);
        }
    }
}

// The two pickers on one neighbour: the default picker packs a scalar next
// to a value of the other precision; the packed picker keeps precisions in
// separate registers and places arrays at any component.
TEST(RaChoose, DefaultAndPackedPickers) {
    struct Case {
        const char* what;
        bool packed;
        bool half;        // the node being placed is half precision
        uint32_t width;   // > 0: the node is an indexed array of that width
        uint32_t colour;  // expected
    } cases[] = {
        {"default: next component", false, true, 0, 1},
        {"packed: other precision, next register", true, true, 0, 4},
        {"packed: same precision, next component", true, false, 0, 1},
        {"default: array at a register start", false, false, 3, 4},
        {"packed: array at any free component", true, false, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f;
        f.ctx.packedLayout = c.packed ? 1 : 0;
        RaGraph g{};
        g.nodeCount = 2;
        ASSERT_EQ(raGraphAlloc(f.ds.get(), &g), SCM_OK);
        g.nodes[0].colour = 0;  // a full value in component 0 of register 0
        raMarkColoured(&g, 0);
        g.nodes[1].colour = RA_NO_COLOUR;
        if (c.half) g.nodes[1].state |= RA_NODE_HALF;
        if (c.width) {
            g.nodes[1].reg = RA_ARRAY_FIRST + 512 * 3;  // array 3, without a declaration entry
            g.nodes[1].defFlags = dfKindWith(DF_KIND_ARRAY, 0, c.width);
        }
        raSetEdge(&g, 0, 1, true);
        const bool ok = c.packed ? raPickGeneralRegisterPacked(f.ds.get(), &g, 1, 124)
                                 : raPickGeneralRegister(f.ds.get(), &g, 1, 124);
        EXPECT_TRUE(ok);
        EXPECT_EQ(g.nodes[1].colour, c.colour);
        raGraphFree(f.ds.get(), &g);
    }
}

// With the packed layout two inputs of different interpolation modes never
// share a register; inputs of one mode are packed component by component.
TEST(RaInputs, PackedLayoutSeparatesInterpolationModes) {
    ProgramFixture f(0xFFFF0400);
    ScmDataStruct* ds = f.ds.get();
    auto input = [&](uint32_t slot, uint32_t components, uint8_t modeFlags) {
        for (uint32_t k = 0; k < 4; ++k) {
            ScmSlotEntry& e = ds->inputSlots.slots[slot][k];
            e.semantic = 10;  // an ordinary semantic on every component
            e.flags = uint8_t(modeFlags | (k < components ? SCM_SLOT_USED : 0));
        }
    };
    input(0, 2, 0x10);  // two components, interpolation attribute bit 0
    input(1, 1, 0x00);  // one component, no attributes
    input(2, 1, 0x00);  // one more of the same mode
    raLayoutPixelInputsPacked(ds);
    // The no-attribute pass runs first and packs slots 1 and 2 together.
    EXPECT_EQ(ds->inputSlots.slots[1][0].reg, 0u);
    EXPECT_EQ(ds->inputSlots.slots[2][0].reg, 1u);
    // The other mode starts a register of its own.
    EXPECT_EQ(ds->inputSlots.slots[0][0].reg, 4u);
    EXPECT_EQ(ds->inputSlots.slots[0][1].reg, 5u);
    // The driver values that follow start at a register boundary.
    EXPECT_EQ(ds->inputSlots.count, 8u);
    EXPECT_EQ(ds->inputSlots.componentCount, 8u);
}

// The pass-through layout puts the output (or patch-constant) slots right
// after the inputs, four components each, every slot between the first and
// the last recorded one included; with the option set, the pass-through
// range's declaration entry takes the register of the slot the program names.
TEST(RaInputs, PassThroughSlotsFollowTheInputs) {
    struct Case {
        const char* what;
        uint32_t layoutFlags;
        uint32_t base;  // expected base register of the declaration entry
    } cases[] = {
        {"outputs, range named", 0x08, 16},
        {"patch constants, range named", 0x18, 16},
        {"outputs, no range option", 0x00, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f(0xFFFC0500);
        ScmDataStruct* ds = f.ds.get();
        ds->layoutFlags = c.layoutFlags;
        ds->inputSlots.componentCount = 8;
        ScmSlotTable& t = (c.layoutFlags & 0x10) ? ds->patchSlots : ds->outputSlots;
        t.slots[1][0].flags |= SCM_SLOT_USED;
        t.slots[3][2].flags |= SCM_SLOT_USED;
        f.prog().passThroughSlot = 3;
        ASSERT_EQ(irAddDeclEntry(ds), SCM_OK);
        IrDeclEntry& e = static_cast<IrDeclEntry*>(f.prog().declarations.entries)[0];
        e.key = 0xFFFE;
        e.translationWords[2] = 999;
        raLayoutPassThrough(ds);
        for (uint32_t s = 1; s <= 3; ++s)
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_TRUE(t.slots[s][k].flags & SCM_SLOT_USED) << s << "." << k;
                EXPECT_EQ(t.slots[s][k].reg, 8 + 4 * (s - 1) + k) << s << "." << k;
            }
        EXPECT_EQ(e.translationWords[2], c.base);
    }
}

// With unused components kept, the relatively addressed input range starts
// after the vertex system values (plain layout) or at 0 (packed layout).
TEST(RaInputs, RelativeRangeEntryTakesItsBase) {
    struct Case {
        const char* what;
        uint32_t version;
        bool packed;
        uint32_t layoutFlags;
        uint32_t base;
    } cases[] = {
        {"vertex, two system values", 0xFFFE0400, false, 0x04, 4},
        {"vertex, option clear", 0xFFFE0400, false, 0x00, 999},
        {"pixel, packed", 0xFFFF0400, true, 0x04, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f(c.version);
        ScmDataStruct* ds = f.ds.get();
        ds->layoutFlags = c.layoutFlags;
        const uint32_t semantics[2] = {25, 24};  // draw_id, base_instance_id
        for (uint32_t s = 0; s < 2; ++s) {
            ds->inputSlots.slots[s][0].flags |= SCM_SLOT_USED;
            ds->inputSlots.slots[s][0].semantic = semantics[s];
        }
        ASSERT_EQ(irAddDeclEntry(ds), SCM_OK);
        IrDeclEntry& e = static_cast<IrDeclEntry*>(f.prog().declarations.entries)[0];
        e.key = 0xFFFD;
        e.translationWords[2] = 999;
        if (c.packed)
            raLayoutPixelInputsPacked(ds);
        else
            raLayoutInputs(ds);
        EXPECT_EQ(e.translationWords[2], c.base);
    }
}

// The packed layout records whether the point-size slot carries other
// inputs as well.
TEST(RaInputs, PackedLayoutRecordsInputsSharingThePointSizeSlot) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        ProgramFixture f(0xFFFF0400);
        ScmDataStruct* ds = f.ds.get();
        ScmSlotEntry* slot = ds->inputSlots.slots[6];
        slot[0].flags = SCM_SLOT_USED;
        slot[0].semantic = 26;  // pointsize
        for (uint32_t k = 1; k < 4; ++k) slot[k].semantic = 10;
        if (shared) slot[1].flags = SCM_SLOT_USED;
        raLayoutPixelInputsPacked(ds);
        EXPECT_EQ(ds->pointSizeSlotShared & 1, shared ? 1u : 0u);
    }
}

// The packed picker starts a double value on an even component.
TEST(RaChoose, PackedDoubleOutputsStartOnAnEvenComponent) {
    for (bool isDouble : {false, true}) {
        SCOPED_TRACE(isDouble);
        DfProgram p;
        p.ctx.packedLayout = 1;
        p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
        IrInstr* out = p.add(EU_MOV, RA_OUTPUT_FIRST, {r(10, 0)});
        if (isDouble) out->encodeFlags |= IR_ENCODE_DOUBLE;
        ASSERT_EQ(p.form(), SCM_OK);
        Graph g(p, DF_CLASS_GENERAL);
        // Another output already holds component 0.
        p.ds->outputSlots.slots[1][0].reg = 0;
        const uint32_t n = g.def(out);
        ASSERT_NE(n, DF_NONE);
        g.g.nodes[n].colour = RA_NO_COLOUR;
        EXPECT_TRUE(raPickGeneralRegisterPacked(p.ds.get(), &g.g, n, 124));
        EXPECT_EQ(g.g.nodes[n].colour, isDouble ? 2u : 1u);
        EXPECT_EQ(p.ds->outputSlots.slots[0][0].reg, isDouble ? 2u : 1u);
    }
}

// ---- Refusals.

// n predicates live at once: n compares, then n guarded moves.
void manyLivePredicates(DfProgram& p, uint32_t n) {
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    for (uint32_t k = 0; k < n; ++k) {
        IrInstr* c = p.add(EU_FCMP, P + k, {r(10, 0), r(10, 0)});
        c->dstType = IR_REG_PREDICATE;
    }
    for (uint32_t k = 0; k < n; ++k) DfProgram::guard(p.add(EU_MOVIMM, r(20 + k, 0), {kImm}, {k}), P + k, 0);
    for (uint32_t k = 0; k < n; ++k) p.add(EU_MOV, RA_OUTPUT_FIRST + 4 * k, {r(20 + k, 0)});
}

// A sample's extra parameters are laid out after its coordinate in the
// coordinate's vector group; a parameter past the twelve member slots ends
// the compile.
int32_t groupPositionPastTheTable() {
    DfProgram p;
    p.prog().regBudget = 208;
    IrInstr* coord = p.add(EU_MOVIMM, r(20, 0), {kImm}, {1});
    coord->repeat = 3;
    coord->dstFlags |= 0x18;                  // a four-component coordinate group
    p.add(EU_MOVIMM, r(22, 0), {kImm}, {2});  // b
    p.add(EU_MOVIMM, r(23, 0), {kImm}, {3});  // c
    // The first sample lays c and b out after the coordinate: positions 4
    // and 8 of its group.
    IrInstr* first = p.add(EU_SAMP, r(30, 0), {r(20, 0), r(23, 0)});
    first->src[2].opType = IR_REG_GENERAL;
    first->src[2].reg = r(22, 0);
    // The second samples at b, whose parameter c would go to position
    // 8 + 4 = 12, past the twelve member slots.
    p.add(EU_SAMP, r(31, 0), {r(22, 0), r(23, 0)});
    p.add(EU_FADD, r(32, 0), {r(30, 0), r(31, 0)});
    p.add(EU_MOV, RA_OUTPUT_FIRST, {r(32, 0)});
    if (p.form() != SCM_OK) return SCM_E_UNEXPECTED;
    return raAllocateGeneral(p.ds.get());
}

// Three times as many predicates live at once as there are colours: every
// round spills some of them into general registers and rewrites their
// definitions, so the rounds end well inside their bound (a round that
// rewrote nothing, or more rounds than the first had predicates, would end
// the compile with an invalid-argument refusal; no program reaches either,
// since every spilled predicate has a definition to rewrite).
int32_t predicatesFarPastTheRange() {
    DfProgram p;
    p.prog().regBudget = 208;
    manyLivePredicates(p, 42);
    if (p.form() != SCM_OK) return SCM_E_UNEXPECTED;
    const int32_t s = raAllocatePredicates(p.ds.get());
    // What no predicate colour held now lives in general registers.
    uint32_t moved = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) moved += i->opcode == EU_FCMP && i->dstType == IR_REG_GENERAL;
    EXPECT_GT(moved, 0u);
    return s;
}

// Budget 8: one vector fits below the limit of 4. A multiply-add of three
// vectors with a vector result keeps all four apart; the coloured one holds
// the only quad below the staging quad, the first spilled read takes the
// staging quad, and the second finds no register left to stage through.
int32_t noStagingRegisterLeft() {
    DfProgram p;
    p.prog().regBudget = 8;
    for (uint32_t k = 0; k < 3; ++k) {
        IrInstr* v = p.add(EU_MOVIMM, r(10 + k, 0), {kImm}, {k + 1});
        v->repeat = 3;
        v->dstFlags |= 0x18;
    }
    IrInstr* m = p.add(EU_FMAD, r(13, 0), {r(10, 0), r(11, 0), r(12, 0)});
    m->repeat = 3;
    m->dstFlags |= 0x18;
    for (IrOperand& o : m->src) o.elemFlags = 3 << 2;
    IrInstr* out = p.add(EU_MOV, RA_OUTPUT_FIRST, {r(13, 0)});
    out->repeat = 3;
    out->dstFlags |= 0x18;
    out->src[0].elemFlags = 3 << 2;
    if (p.form() != SCM_OK) return SCM_E_UNEXPECTED;
    int32_t s = raAllocatePredicates(p.ds.get());
    return s == SCM_OK ? raAllocateGeneral(p.ds.get()) : s;
}

// The graph of 200000 webs: its matrix takes 200000 rows of 6250 words, five
// billion bytes, which a 32-bit size would cut to a short matrix. The client
// is asked for the whole size and its refusal ends the allocation.
uint64_t largestRequest = 0;
uint32_t cappedAllocate(uint64_t size, uint32_t tag, void** out) {
    if (size > largestRequest) largestRequest = size;
    if (size > (uint64_t(1) << 28)) return 1;
    return countingAllocate(size, tag, out);
}
int32_t matrixPastThirtyTwoBits() {
    ProgramFixture f;
    f.ctx.allocate = cappedAllocate;
    largestRequest = 0;
    RaGraph g{};
    g.nodeCount = 200000;
    const int32_t s = raGraphAlloc(f.ds.get(), &g);
    if (s == SCM_OK) raGraphFree(f.ds.get(), &g);
    f.ctx.allocate = countingAllocate;
    EXPECT_EQ(largestRequest, 200000ull * 6250 * 4 + 4);
    return s;
}

// Each refusal ends allocation with its status and leaves nothing taken.
TEST(RaRefusals, EachEndsWithItsStatusAndGivesBackItsMemory) {
    struct Row {
        const char* what;
        int32_t (*run)();
        int32_t status;
    };
    const Row rows[] = {
        {"sample parameter at group position 12", groupPositionPastTheTable, SCM_E_INVALIDARG},
        {"predicates far past the colours: the retry rounds end", predicatesFarPastTheRange, SCM_OK},
        {"no staging register", noStagingRegisterLeft, SCM_E_INVALIDARG},
        {"graph matrix past 32 bits", matrixPastThirtyTwoBits, SCM_E_OUTOFMEMORY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.run(), row.status);
        EXPECT_EQ(outstanding(), 0u);
    }
}

// ---- Spilling.

// n values live at once: each is made, then all are summed in order.
void manyLiveValues(DfProgram& p, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) p.add(EU_MOVIMM, r(100 + k, 0), {kImm}, {k + 1});
    uint32_t sum = r(100, 0);
    for (uint32_t k = 1; k < n; ++k) {
        p.add(EU_FADD, r(300 + k, 0), {sum, r(100 + k, 0)});
        sum = r(300 + k, 0);
    }
    p.add(EU_MOV, RA_OUTPUT_FIRST, {sum});
}

TEST(RaSpill, MoreLiveValuesThanTheBudgetGoToPrivateMemory) {
    DfProgram p;
    p.prog().regBudget = 128;
    p.ds->privateArraySize = 2;  // two vec4 slots already taken by arrays
    manyLiveValues(p, 140);
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
    // After spilling the shader takes the whole budget.
    EXPECT_EQ(p.ds->gprComponentCount, 128u);
    std::set<uint32_t> slots;
    uint32_t stores = 0, reloads = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
        // Registers the colouring handed out stay below the limit of 124;
        // only staging components 124-127 appear above it.
        if (i->dstType == IR_REG_GENERAL && i->dstReg < RA_INPUT_FIRST) {
            const uint32_t w = dfGetWeb(p.ds.get(), i->dstReg, i, 0);
            if (w != DF_NONE && dfWebAt(p.ds.get(), w)->assigned != RA_NO_COLOUR) {
                EXPECT_LT(dfWebAt(p.ds.get(), w)->assigned, 124u) << irText(i, p.ds.get());
            }
        }
        if (i->opcode == EU_PM_WR) {
            // PM_WR void, staging register, slot
            EXPECT_EQ(i->dstType, uint32_t(IR_REG_VOID));
            EXPECT_EQ(i->src[0].opType, uint32_t(IR_REG_HW_GENERAL));
            EXPECT_GE(i->src[0].reg, 124u);
            EXPECT_LT(i->src[0].reg, 128u);
            // The store follows the definition, which now writes the staging register.
            ASSERT_TRUE(i->prev);
            EXPECT_EQ(i->prev->dstType, uint32_t(IR_REG_HW_GENERAL));
            EXPECT_EQ(i->prev->dstReg, i->src[0].reg);
            EXPECT_EQ(i->prev->dstSavedType, int32_t(IR_REG_GENERAL));
            slots.insert(i->src[1].reg);
            ++stores;
        }
        if (i->opcode == EU_PM_RD) {
            // PM_RD staging register, void, slot; its reader comes next and
            // reads the staging register with its old register kept.
            EXPECT_EQ(i->dstType, uint32_t(IR_REG_HW_GENERAL));
            EXPECT_GE(i->dstReg, 124u);
            EXPECT_LT(i->dstReg, 128u);
            EXPECT_EQ(i->src[0].opType, uint32_t(IR_REG_VOID));
            ASSERT_TRUE(i->next);
            bool readsIt = false;
            for (const IrOperand& o : i->next->src)
                readsIt = readsIt || (o.opType == IR_REG_HW_GENERAL && o.reg == i->dstReg && o.savedType == 0);
            EXPECT_TRUE(readsIt) << irText(i->next, p.ds.get());
            EXPECT_TRUE(slots.count(i->src[1].reg)) << "reload of a slot never stored";
            ++reloads;
        }
    }
    EXPECT_GE(stores, 16u);  // 140 values, 124 components
    EXPECT_EQ(stores, reloads);
    // The first spilled web takes slot 4 x 2 + 32, the others follow.
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(*slots.begin(), 40u);
    EXPECT_EQ(*slots.rbegin(), 40u + stores - 1);
}

// Spilled predicates whose reads follow one another: each predicate is
// copied twice in a row by unguarded moves (one negated), the copies guard
// later writes. Every predicate an instruction reads after allocation is
// written before it, and each guarded write still sees its copy's value (a
// move of the spill register or its reload ahead of every read).
TEST(RaSpill, PredicatesReadByAdjacentMovesAreReloadedForEveryRead) {
    DfProgram p;
    p.prog().regBudget = 208;
    const uint32_t n = 24;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    for (uint32_t k = 0; k < n; ++k) p.add(EU_FCMP, P + k, {r(10, 0), r(10, 0)})->dstType = IR_REG_PREDICATE;
    auto copy = [&](uint32_t to, uint32_t from, bool negate) {
        IrInstr* m = p.add(EU_MOV, to, {});
        m->dstType = IR_REG_PREDICATE;
        m->src[0].opType = IR_REG_PREDICATE;
        m->src[0].reg = from;
        m->src[0].mods = negate ? 1 : 0;
    };
    for (uint32_t k = 0; k < n; ++k) {
        copy(P + 100 + k, P + k, true);
        copy(P + 200 + k, P + k, false);
    }
    for (uint32_t k = 0; k < n; ++k) {
        DfProgram::guard(p.add(EU_MOVIMM, r(20 + k, 0), {kImm}, {k}), P + 100 + k, 0);
        DfProgram::guard(p.add(EU_MOVIMM, r(60 + k, 0), {kImm}, {k}), P + 200 + k, 0);
    }
    for (uint32_t k = 0; k < n; ++k) {
        p.add(EU_MOV, RA_OUTPUT_FIRST + 4 * k, {r(20 + k, 0)});
        p.add(EU_MOV, RA_OUTPUT_FIRST + 4 * k + 1, {r(60 + k, 0)});
    }
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    std::set<uint32_t> written;
    uint32_t spilled = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
        SCOPED_TRACE(irText(i, p.ds.get()));
        for (uint32_t k = 0; k < 3; ++k) {
            if (i->src[k].opType == IR_REG_PREDICATE) {
                EXPECT_TRUE(written.count(i->src[k].reg)) << "source " << k;
            }
        }
        for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k) {
            if (i->pred[k].enabled) {
                EXPECT_TRUE(written.count(i->pred[k].reg)) << "guard " << k;
            }
        }
        if (i->dstType == IR_REG_PREDICATE) written.insert(i->dstReg);
        spilled += i->opcode == EU_FCMP && i->dstType == IR_REG_GENERAL;
    }
    EXPECT_GT(spilled, 0u);
}

// Vector values over the limit spill as whole groups: every reader of a
// spilled vector reads the staging quad, component for component.
TEST(RaSpill, VectorGroupsSpillTogether) {
    DfProgram p;
    p.prog().regBudget = 64;  // limit 60: fifteen vectors fit
    constexpr uint32_t kVectors = 20;
    for (uint32_t k = 0; k < kVectors; ++k) {
        IrInstr* v = p.add(EU_MOVIMM, r(100 + k, 0), {kImm}, {k + 1});
        v->repeat = 3;
        v->dstFlags |= 0x18;
    }
    uint32_t sum = r(100, 0);
    for (uint32_t k = 1; k < kVectors; ++k) {
        IrInstr* a = p.add(EU_FADD, r(200 + k, 0), {sum, r(100 + k, 0)});
        a->repeat = 3;
        a->dstFlags |= 0x18;
        a->src[0].elemFlags = a->src[1].elemFlags = 3 << 2;  // four components each
        sum = r(200 + k, 0);
    }
    IrInstr* out = p.add(EU_MOV, RA_OUTPUT_FIRST, {sum});
    out->repeat = 3;
    out->dstFlags |= 0x18;
    out->src[0].elemFlags = 3 << 2;
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
    EXPECT_EQ(p.ds->gprComponentCount, 64u);
    uint32_t reloads = 0, borrowed = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
        if (i->opcode != EU_PM_RD || i->src[1].reg < 32) continue;  // restores of save slots 0-31 aside
        ++reloads;
        if (i->dstReg >= 60) continue;
        // Both staging quads taken by the other operand: a low quad is
        // borrowed and saved to a save slot just before the reload.
        ++borrowed;
        ASSERT_TRUE(i->prev);
        EXPECT_EQ(i->prev->opcode, EU_PM_WR);
        EXPECT_EQ(i->prev->src[0].reg, i->dstReg);
        EXPECT_LT(i->prev->src[1].reg, 32u);
    }
    EXPECT_GT(reloads, borrowed);
    // A reader of a spilled vector names a whole staging quad, keeping the
    // component it read.
    for (IrInstr* i = p.fn().firstIr; i; i = i->next)
        for (const IrOperand& o : i->src)
            if (o.opType == IR_REG_HW_GENERAL && o.savedType == IR_REG_GENERAL && irOperandCount(o) == 4) {
                EXPECT_EQ(o.reg & 3, o.savedReg & 3) << irText(i, p.ds.get());
                EXPECT_GE(o.reg, 60u);
            }
}

// Every allocation inside allocation may fail: the refusal is clean.
TEST(RaSpill, EveryFailedAllocationIsRefusedCleanly) {
    uint64_t total = 0;
    {
        DfProgram p;
        p.prog().regBudget = 128;
        manyLiveValues(p, 130);
        ASSERT_EQ(p.form(), SCM_OK);
        resetAllocLog(0);
        ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
        ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
        total = allocLog().calls;
    }
    ASSERT_GT(total, 5u);
    // The one allocation whose failure is no refusal: without spill-cost
    // records every cost stays 0 and the colouring goes by order alone.
    uint32_t withoutCosts = 0;
    for (uint64_t n = 1; n <= total; ++n) {
        {
            DfProgram p;
            p.prog().regBudget = 128;
            manyLiveValues(p, 130);
            ASSERT_EQ(p.form(), SCM_OK);
            resetAllocLog(n);
            int32_t s = raAllocatePredicates(p.ds.get());
            if (s == SCM_OK) s = raAllocateGeneral(p.ds.get());
            resetAllocLog(0);
            if (s == SCM_OK)
                ++withoutCosts;
            else
                EXPECT_EQ(s, SCM_E_OUTOFMEMORY) << n;
        }
        EXPECT_EQ(outstanding(), 0u) << n;
    }
    EXPECT_EQ(withoutCosts, 1u);
}

// Where the plain input layout puts the inputs of real streams, worked out
// by hand: vertex inputs take four components per used slot in slot order;
// a pixel shader's colours do the same, and the slot whose fourth component
// is the position's w (code 32) is placed after them as a whole register.
TEST(RaInputs, RealStreamsTakeTheirLayoutPlaces) {
    struct Place {
        uint32_t slot, component, reg;
    };
    struct Row {
        const char* stream;
        std::vector<Place> places;
        uint32_t count;
    };
    const Row rows[] = {
        {"vs20_transform", {{0, 0, 0}, {0, 3, 3}, {1, 0, 4}, {1, 3, 7}}, 8},
        {"vs11_relative", {{0, 0, 0}, {0, 3, 3}, {1, 0, 4}, {1, 3, 7}}, 8},
        {"ps11_arithmetic", {{0, 0, 0}, {0, 3, 3}, {1, 0, 4}, {1, 3, 7}, {48, 3, 11}}, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stream);
        Translated t(raStream(row.stream));
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        expectAllocated(ds);
        for (const Place& at : row.places)
            EXPECT_EQ(ds->inputSlots.slots[at.slot][at.component].reg, at.reg) << at.slot << "." << at.component;
        EXPECT_EQ(ds->inputSlots.count, row.count);
        // Every input web reads its value where the layout put it.
        for (uint32_t w = 0; w < dfWebCount(ds); ++w) {
            const DfWeb* web = dfWebAt(ds, w);
            if (web->firstDef == DF_NONE) continue;
            const uint32_t reg = dfDef(ds, web->firstDef)->reg;
            if (reg < RA_INPUT_FIRST || reg >= RA_OUTPUT_FIRST) continue;
            EXPECT_EQ(web->assigned, ds->inputSlots.slots[(reg - RA_INPUT_FIRST) / 4][reg & 3].reg) << std::hex << reg;
        }
    }
    EXPECT_EQ(outstanding(), 0u);
}

// A value made under a guard and spilled: its store repeats the guard, and
// the encoder finds the store's hardware predicate through a read of that
// guard recorded for the store (without it the store would run under
// predicate 0). Private-memory moves of values no reader takes as a float
// are marked (constFlags bit 2).
TEST(RaSpill, AStoreAfterAGuardedDefinitionReadsItsGuard) {
    DfProgram p;
    p.prog().regBudget = 128;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    p.add(EU_FCMP, P, {r(10, 0), r(10, 0)})->dstType = IR_REG_PREDICATE;
    for (uint32_t k = 0; k < 140; ++k) DfProgram::guard(p.add(EU_MOVIMM, r(100 + k, 0), {kImm}, {k + 1}), P, 0);
    uint32_t sum = r(100, 0);
    for (uint32_t k = 1; k < 140; ++k) {
        p.add(EU_IADD, r(300 + k, 0), {sum, r(100 + k, 0)});
        sum = r(300 + k, 0);
    }
    p.add(EU_MOV, RA_OUTPUT_FIRST, {sum});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
    uint32_t guarded = 0, marked = 0, moves = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
        // Saves of borrowed registers (slots below the spill slots) stay unmarked.
        if ((i->opcode == EU_PM_WR || i->opcode == EU_PM_RD) && i->src[1].reg >= 4 * p.ds->privateArraySize + 32) {
            ++moves;
            marked += (i->constFlags & 0x04) != 0;
        }
        if (i->opcode != EU_PM_WR || !i->prev || !i->prev->pred[IR_RESOLVED_PRED].enabled) continue;
        ++guarded;
        const IrInstr* def = i->prev;
        EXPECT_EQ(i->pred[IR_RESOLVED_PRED].reg, def->pred[IR_RESOLVED_PRED].reg);
        EXPECT_EQ(i->pred[IR_RESOLVED_PRED].negated, def->pred[IR_RESOLVED_PRED].negated);
        const uint32_t reg = def->pred[IR_RESOLVED_PRED].reg;
        const uint32_t read = dfLookupRegClass1(p.ds.get(), reg, def, 1);
        ASSERT_NE(read, DF_NONE);
        EXPECT_EQ(dfLookupRegClass1(p.ds.get(), reg, i, 1), read) << irText(i, p.ds.get());
        IrOperand guard{};
        guard.opType = IR_REG_PREDICATE;
        guard.reg = reg;
        EuPhysReg atDef{}, atStore{};
        raPhysicalRegister(p.ds.get(), &guard, def, 1, &atDef);
        raPhysicalRegister(p.ds.get(), &guard, i, 1, &atStore);
        EXPECT_EQ(atStore.number, atDef.number);
    }
    dfSelectRegClass(p.ds.get(), DF_CLASS_GENERAL);
    EXPECT_GT(guarded, 0u);
    // Integer sums: no spilled value is read as a float.
    EXPECT_GT(moves, 0u);
    EXPECT_EQ(marked, moves);
}

// A real stream that keeps more components busy at once than wide execution
// mode leaves registers for: thirty-two products of the position, all live
// until their running sum reads them. The request's wide-mode flag lowers
// the budget to 128, so values spill; at the default budget of 208 they fit
// (each step of the sum reads the component it writes, which keeps its
// result apart from what is live where that step starts, and no further).
constexpr const char* kPressureStream = "vs30_pressure";

// The private-memory instructions of a program, and whether every value
// that kept a register keeps it to itself.
struct SpillCensus {
    uint32_t stores = 0, reloads = 0, saves = 0;
    std::set<uint32_t> slots;
};
SpillCensus spillCensus(ScmDataStruct* ds) {
    SpillCensus c;
    const uint32_t limit = ds->program->regBudget - 4;
    for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
        if (i->opcode != EU_PM_WR && i->opcode != EU_PM_RD) continue;
        const uint32_t staging = i->opcode == EU_PM_WR ? i->src[0].reg : i->dstReg;
        const uint32_t slot = i->src[1].reg;
        if (slot < 4 * ds->privateArraySize + 32) {
            // Save and restore of a borrowed low register.
            EXPECT_LT(staging, 32u) << irText(i, ds);
            ++c.saves;
            continue;
        }
        EXPECT_GE(staging, limit) << irText(i, ds);
        EXPECT_LT(staging, limit + 4) << irText(i, ds);
        if (i->opcode == EU_PM_WR) {
            ++c.stores;
            c.slots.insert(slot);
        } else {
            ++c.reloads;
            EXPECT_TRUE(c.slots.count(slot)) << "reload of a slot never stored: " << irText(i, ds);
        }
    }
    return c;
}

void expectNoSharedColouredComponents(ScmDataStruct* ds, uint32_t limit) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t defs = dfDefCount(ds);
    for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
        if (!i->liveDefs) continue;
        std::map<uint32_t, uint32_t> owner;
        for (uint32_t d = 0; d < defs; ++d) {
            if (!dfBit(i->liveDefs, d)) continue;
            const DfDefinition* def = dfDef(ds, d);
            const DfWeb* w = dfWebAt(ds, def->web);
            if ((def->kind & DF_KIND_ARRAY) || w->assigned >= limit) continue;  // spilled: in private memory
            auto [it, fresh] = owner.emplace(w->assigned, def->web);
            EXPECT_TRUE(fresh || it->second == def->web) << "component " << w->assigned << " at " << irText(i, ds);
        }
    }
}

TEST(RaSpill, ARealStreamSpillsInWideMode) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "default");
        Translated t(raStream(kPressureStream), {}, 0, wide ? SCM_JOB_WIDE : 0);
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        lowerMarkLongLatencyOps(ds);
        ASSERT_EQ(raAllocatePredicates(ds), SCM_OK);
        ASSERT_EQ(raAllocateGeneral(ds), SCM_OK);
        const SpillCensus c = spillCensus(ds);
        if (!wide) {
            EXPECT_EQ(ds->program->regBudget, 208u);
            EXPECT_EQ(c.stores + c.reloads + c.saves, 0u);
            EXPECT_GT(ds->gprComponentCount, 124u);  // more than wide mode could hold
            expectNoSharedComponents(ds);
            continue;
        }
        EXPECT_EQ(ds->program->regBudget, 128u);
        EXPECT_EQ(ds->gprComponentCount, 128u);
        EXPECT_GT(c.stores, 0u);
        EXPECT_GE(c.reloads, c.stores);
        // Slots from 4 x (private array size) + 32, one per spilled value.
        ASSERT_FALSE(c.slots.empty());
        EXPECT_EQ(*c.slots.begin(), 4 * ds->privateArraySize + 32);
        EXPECT_EQ(*c.slots.rbegin() - *c.slots.begin() + 1, uint32_t(c.slots.size()));
        expectNoSharedColouredComponents(ds, 124);
    }
    EXPECT_EQ(outstanding(), 0u);
}

// The same stream through the exported entry, as the GL driver compiles it
// with wide mode requested: the final code carries the private-memory
// traffic and unpacks into the words it was packed from.
TEST(RaSpill, ARealStreamSpillsThroughTheExport) {
    GlCompile c(raStream(kPressureStream), true, kEncoderCode, SCM_JOB_WIDE);
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.ds->gprComponentCount, 128u);
    std::vector<uint64_t> words(uint64_t(c.codeWords()) * 3 + 1);
    uint32_t n = 0;
    ASSERT_EQ(euUnpackCode(c.attach(), c.info.code, c.codeWords(), words.data(), &n), 0);
    uint32_t stores = 0, reloads = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint64_t w = words[k] & ~(7ull << 61);
        if (euLinkOf(words[k]) == EU_LINK_EXTENSION) continue;
        stores += euOpcodeOfWord(w) == EU_PM_WR;
        reloads += euOpcodeOfWord(w) == EU_PM_RD;
    }
    EXPECT_GT(stores, 0u);
    EXPECT_GE(reloads, stores);
    EXPECT_TRUE(c.roundTrips());
}

// Every allocation made inside allocation of the spilling real stream may
// fail: the compile is refused with out-of-memory, or goes on where a
// failure only costs a refinement, and nothing is left outstanding.
TEST(RaSpill, ARealStreamRefusesEveryFailedAllocationCleanly) {
    uint64_t total = 0;
    {
        Translated t(raStream(kPressureStream), {}, 0, SCM_JOB_WIDE);
        ASSERT_EQ(t.status, SCM_OK);
        ASSERT_EQ(stepsBeforeScheduling(t.ds.get()), SCM_OK);
        lowerMarkLongLatencyOps(t.ds.get());
        resetAllocLog(0);
        ASSERT_EQ(raAllocatePredicates(t.ds.get()), SCM_OK);
        ASSERT_EQ(raAllocateGeneral(t.ds.get()), SCM_OK);
        total = allocLog().calls;
    }
    ASSERT_GT(total, 5u);
    uint32_t refused = 0;
    for (uint64_t n = 1; n <= total; ++n) {
        {
            Translated t(raStream(kPressureStream), {}, 0, SCM_JOB_WIDE);
            ASSERT_EQ(t.status, SCM_OK);
            ASSERT_EQ(stepsBeforeScheduling(t.ds.get()), SCM_OK);
            lowerMarkLongLatencyOps(t.ds.get());
            resetAllocLog(n);
            int32_t s = raAllocatePredicates(t.ds.get());
            if (s == SCM_OK) s = raAllocateGeneral(t.ds.get());
            resetAllocLog(0);
            if (s != SCM_OK) {
                EXPECT_EQ(s, SCM_E_OUTOFMEMORY) << n;
                ++refused;
            }
        }
        EXPECT_EQ(outstanding(), 0u) << n;
    }
    EXPECT_GT(refused, total / 2);
}

// ---- Predicates.

TEST(RaPredicates, HardwareNumbersSkipZeroAndSeven) {
    DfProgram p;
    manyLivePredicates(p, 14);
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    std::set<uint32_t> numbers;
    dfSelectRegClass(p.ds.get(), DF_CLASS_PREDICATE);
    for (uint32_t w = 0; w < dfWebCount(p.ds.get()); ++w) numbers.insert(dfWebAt(p.ds.get(), w)->assigned);
    // Fourteen predicates live at once take every ordinary number.
    EXPECT_EQ(numbers, (std::set<uint32_t>{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(p.ds->highestPredicate, 15u);
}

TEST(RaPredicates, MorePredicatesThanTheRangeAreKeptInGeneralRegisters) {
    DfProgram p;
    manyLivePredicates(p, 17);
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    // Spilled compares write general registers 49632 + n; each guarded
    // reader reloads its flag into a fresh predicate just before it.
    uint32_t spilled = 0, reloads = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
        if (i->opcode == EU_FCMP && i->dstType == IR_REG_GENERAL) {
            EXPECT_EQ(i->dstReg, 49632u + spilled);
            ++spilled;
        }
        if (i->opcode == EU_MOV && i->dstType == IR_REG_PREDICATE) {
            EXPECT_EQ(i->src[0].opType, uint32_t(IR_REG_GENERAL));
            EXPECT_GE(i->src[0].reg, 49632u);
            ASSERT_TRUE(i->next);
            EXPECT_EQ(i->next->pred[IR_RESOLVED_PRED].reg, i->dstReg);
            ++reloads;
        }
    }
    EXPECT_EQ(spilled, 3u);
    EXPECT_EQ(reloads, 3u);
    EXPECT_EQ(p.ds->spillCounter, 0u);
    EXPECT_LE(p.ds->highestPredicate, 15u);
    // And the general registers that keep them are allocated like any other.
    ASSERT_EQ(raAllocateGeneral(p.ds.get()), SCM_OK);
}

// Spilling one chosen predicate web: reads with no other predicate
// activity between them share one reload; a negated move of the flag reads
// the general register directly as NOR with 0.
TEST(RaPredicates, SpilledPredicateReloadsAndDirectReads) {
    DfProgram p;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    IrInstr* cmp = p.add(EU_FCMP, P, {r(10, 0), r(10, 0)});
    cmp->dstType = IR_REG_PREDICATE;
    IrInstr* g1 = p.add(EU_MOVIMM, r(20, 0), {kImm}, {1});
    DfProgram::guard(g1, P, 0);
    IrInstr* g2 = p.add(EU_MOVIMM, r(21, 0), {kImm}, {2});
    DfProgram::guard(g2, P, 0);
    IrInstr* other = p.add(EU_FCMP, P + 1, {r(10, 0), r(10, 0)});
    other->dstType = IR_REG_PREDICATE;
    IrInstr* neg = p.add(EU_MOV, r(22, 0), {P});
    neg->src[0].opType = IR_REG_PREDICATE;
    neg->src[0].mods = 1;
    DfProgram::guard(p.add(EU_MOVIMM, r(23, 0), {kImm}, {3}), P + 1, 0);
    for (uint32_t k = 0; k < 4; ++k) p.add(EU_MOV, RA_OUTPUT_FIRST + 4 * k, {r(20 + k, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    p.prog().nextPredicateReg = 0x4000;
    p.ds->firstReloadPredicate = 0x4000;
    {
        Graph g(p, DF_CLASS_PREDICATE);
        g.g.nodes[g.def(cmp)].state |= RA_NODE_SPILLED;
        uint32_t changed = 0;
        ASSERT_EQ(raSpillPredicates(p.ds.get(), &g.g, &changed), SCM_OK);
        EXPECT_EQ(changed, 1u);
    }
    EXPECT_EQ(p.irLines(), (std::vector<std::string>{
                               "MOVIMM r10.x #0x1",           //
                               "FCMP r12408.x r10.x r10.x",   // the compare keeps its flag in a general register
                               "MOV p4096.y r12408.x",        // one reload (predicate 16385) for both reads
                               "MOVIMM r20.x #0x1 ?p4096.y",  //
                               "MOVIMM r21.x #0x2 ?p4096.y",  //
                               "FCMP p512.y r10.x r10.x",     // another predicate: not touched
                               "NOR r22.x r12408.x PDC[0]",   // the negated move reads it directly, NOR 0
                               "MOVIMM r23.x #0x3 ?p512.y",   //
                               "MOV o0.x r20.x",              //
                               "MOV o1.x r21.x",              //
                               "MOV o2.x r22.x",              //
                               "MOV o3.x r23.x",              //
                           }));
}

TEST(RaPredicates, ProgramWithoutPredicatesAssignsNothing) {
    DfProgram p;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    p.add(EU_MOV, RA_OUTPUT_FIRST, {r(10, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(raAllocatePredicates(p.ds.get()), SCM_OK);
    EXPECT_EQ(p.ds->highestPredicate, 0u);
}

// ---- Precision.

TEST(RaPrecision, InstructionKinds) {
    struct Case {
        uint32_t opcode;
        bool dst, s0, s1, s2;
        uint32_t kind;  // 0 all half, 1 none half, 2 mixed
    } cases[] = {
        {EU_FADD, false, false, false, false, 1},
        {EU_FADD, true, true, true, false, 0},
        {EU_FADD, true, false, true, false, 2},
        {EU_FMAD, true, true, false, true, 2},  // source 1 full, source 2 half: mixed whatever else
        {EU_FMAD, true, true, true, true, 0},   //
        {EU_FMAD, false, false, true, false, 2},
        {EU_B, false, false, false, false, 1},       // branches count no destination
        {EU_SAMP, false, false, true, false, 1},     // only a sample's coordinate counts
        {EU_MOV, true, false, false, false, 2},      // a move between precisions
        {EU_ILD_IVO, false, true, false, false, 1},  // its offset does not count
        {EU_ILD_IVO, false, false, true, false, 2},  // its value does
        {EU_MOVIMM, true, false, true, false, 0},    // an immediate move counts its result only
    };
    for (const Case& c : cases) {
        IrInstr i{};
        i.opcode = c.opcode;
        i.dstFlags = c.dst ? IR_DST_HALF : 0;
        const bool marks[3] = {c.s0, c.s1, c.s2};
        for (uint32_t k = 0; k < 3; ++k) {
            i.src[k].opType = IR_REG_GENERAL;
            i.src[k].opFlags2 = marks[k] ? IR_SRC_HALF : 0;
        }
        EXPECT_EQ(raInstrKind(&i), c.kind) << euFindOpcode(c.opcode)->mnemonic << " " << c.dst << c.s0 << c.s1 << c.s2;
    }
}

// Operands the hardware takes at full precision only.
TEST(RaPrecision, OperandsForcedFull) {
    struct Case {
        const char* what;
        uint32_t opcode;
        uint8_t encodeFlags;
        uint32_t modifier;
        bool dst, s0, s1, s2;
    } cases[] = {
        {"buffer load: the address", EU_LDU, 0, 0, false, true, false, false},
        {"buffer load: a resource slot in a register", EU_LDU, IR_ENCODE_DYNAMIC_SLOT, 0, false, true, true, false},
        {"reduction: a resource slot in a register", EU_REDUU, IR_ENCODE_DYNAMIC_SLOT, 0, true, true, true, true},
        {"addition with a shift", EU_IADD, 0, 2, true, false, false, false},
        {"addition without a shift", EU_IADD, 0, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IrInstr i{};
        i.opcode = c.opcode;
        i.encodeFlags = c.encodeFlags;
        i.subOp = c.modifier;
        bool dst = false, src[3] = {};
        raForcedFullOperands(nullptr, &i, &dst, src);
        EXPECT_EQ(dst, c.dst);
        EXPECT_EQ(src[0], c.s0);
        EXPECT_EQ(src[1], c.s1);
        EXPECT_EQ(src[2], c.s2);
    }
    // A conditional move paired after an instruction that is not all half
    // moves a full value.
    IrInstr p{}, movc{};
    p.opcode = EU_FADD;
    p.groupFlags = IR_GROUP_PAIRED;
    p.partner = &movc;
    movc.opcode = EU_MOVC;
    movc.prev = &p;
    bool dst = false, src[3] = {};
    raForcedFullOperands(nullptr, &movc, &dst, src);
    EXPECT_TRUE(dst);
    p.dstFlags = IR_DST_HALF;  // an all-half partner: the move may stay half
    for (IrOperand& o : p.src) o.opType = IR_REG_VOID;
    dst = false;
    raForcedFullOperands(nullptr, &movc, &dst, src);
    EXPECT_FALSE(dst);
}

TEST(RaPrecision, HalfOperandsSwitchTheShaderToHalfMode) {
    for (bool half : {false, true}) {
        SCOPED_TRACE(half);
        DfProgram p;
        p.prog().regBudget = 208;
        p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
        IrInstr* s = p.add(EU_SIN, r(11, 0), {r(10, 0)});
        IrInstr* a = p.add(EU_FADD, r(12, 0), {r(11, 0), r(11, 0)});
        p.add(EU_MOV, RA_OUTPUT_FIRST, {r(12, 0)});
        if (half) {
            // A half sine: the hardware computes sines at full precision only.
            s->dstFlags |= IR_DST_HALF;
            s->src[0].opFlags2 |= IR_SRC_HALF;
            a->dstFlags |= IR_DST_HALF;
        }
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        raLegalisePrecision(p.ds.get());
        EXPECT_EQ(p.ds->halfMode, half ? 64u : 0u);
        EXPECT_EQ(p.prog().regBudget, half ? 128u : 208u);
        EXPECT_FALSE(s->dstFlags & IR_DST_HALF);
        EXPECT_FALSE(s->src[0].opFlags2 & IR_SRC_HALF);
    }
}

// A value forwarded inside a group takes the precision its reader reads it
// at; a group whose members still differ is broken up, the second member
// then reading the first one's result from a register.
TEST(RaPrecision, ForwardedValuesAndMixedPairs) {
    struct Case {
        const char* what;
        bool forwardedOnly;  // the first member writes only the forwarding path
        bool separate;       // the scheduler marked the pair as separate
        bool broken;
        bool firstHalf;  // the first member's result afterwards
    } cases[] = {
        // Its full reader makes the first member's register value full: the
        // two members agree and stay together.
        {"register result read full", false, false, false, false},
        // A forwarded half result read by a mixed instruction: the group
        // ends and the value goes through a new temporary.
        {"forwarded half result", true, false, true, true},
        {"separate pair stays", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DfProgram p;
        p.prog().regBudget = 208;
        p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
        IrInstr* first = p.add(EU_FADD, r(11, 0), {r(10, 0), r(10, 0)});
        first->dstFlags |= IR_DST_HALF;
        first->src[0].opFlags2 |= IR_SRC_HALF;
        first->src[1].opFlags2 |= IR_SRC_HALF;
        if (c.forwardedOnly) first->dstType = IR_REG_FORWARD;
        IrInstr* second = p.add(EU_FMUL, r(12, 0), {r(10, 0), r(10, 0)});
        second->src[0].opType = IR_REG_FORWARD;  // first's result through the forwarding path
        first->groupFlags |= IR_GROUP_PAIRED;
        if (c.separate) first->groupFlags2 |= IR_GROUP2_SEPARATE_PAIR;
        first->partner = second;
        p.add(EU_MOV, RA_OUTPUT_FIRST, {r(12, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        raLegalisePrecision(p.ds.get());
        EXPECT_EQ((first->groupFlags & IR_GROUP_PAIRED) == 0, c.broken);
        EXPECT_EQ((first->dstFlags & IR_DST_HALF) != 0, c.firstHalf);
        if (c.broken) {
            // The forwarded read now names a temporary the first member writes.
            EXPECT_FALSE(first->groupFlags2 & IR_GROUP2_SEPARATE_PAIR);
            EXPECT_EQ(first->dstType, uint32_t(IR_REG_GENERAL));
            EXPECT_EQ(second->src[0].opType, uint32_t(IR_REG_GENERAL));
            EXPECT_EQ(second->src[0].reg, first->dstReg);
            EXPECT_GE(first->dstReg, r(13, 0));
        } else {
            EXPECT_EQ(second->src[0].opType, uint32_t(IR_REG_FORWARD));
        }
    }
}

// The coordinates of a sample with four or more of them take one precision
// (half when any is half), and the value feeding a coordinate follows; a
// coordinate made at the other precision is converted component by
// component into one temporary.
TEST(RaPrecision, SampleCoordinatesTakeOnePrecision) {
    DfProgram p;
    p.prog().regBudget = 208;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {0x3F800000});
    p.add(EU_MOVIMM, r(10, 1), {kImm}, {0x40000000});
    p.add(EU_FMUL, r(14, 0), {r(10, 0), r(10, 1)});  // a full reader keeps r10 full
    IrInstr* feed = p.add(EU_FADD, r(11, 0), {r(14, 0), r(14, 0)});
    IrInstr* smp = p.add(EU_SAMP, r(30, 0), {r(10, 0), r(11, 0)});
    smp->sampleFlags = 4 << 4;  // four coordinates
    smp->src[0].opFlags2 |= IR_SRC_HALF;
    smp->src[0].elemFlags = 1 << 2;  // x and y
    smp->src[0].mods = 1;            // negated: once, by the sample
    p.add(EU_MOV, RA_OUTPUT_FIRST, {r(30, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    raLegalisePrecision(p.ds.get());
    EXPECT_TRUE(smp->src[1].opFlags2 & IR_SRC_HALF);  // follows the half coordinate
    EXPECT_TRUE(feed->dstFlags & IR_DST_HALF);        // and so does its value
    // r10 was made full: one unrepeated conversion per component.
    IrInstr* y = smp->prev;
    IrInstr* x = y->prev;
    for (IrInstr* conv : {x, y}) {
        SCOPED_TRACE(conv == x ? "x" : "y");
        EXPECT_TRUE(conv->opcode == EU_FNCVT || conv->opcode == EU_MOV) << std::hex << conv->opcode;
        EXPECT_EQ(conv->repeat, 0u);
        EXPECT_TRUE(conv->dstFlags & IR_DST_HALF);
        EXPECT_FALSE(conv->src[0].opFlags2 & IR_SRC_HALF);
        EXPECT_EQ(conv->src[0].mods, 0u);
    }
    EXPECT_EQ(smp->src[0].mods, 1u);
    EXPECT_EQ(x->src[0].reg, r(10, 0));
    EXPECT_EQ(y->src[0].reg, r(10, 1));
    EXPECT_EQ(y->dstReg, x->dstReg + 1);
    EXPECT_EQ(smp->src[0].reg, x->dstReg);
}

// An EMIT reads its register at full precision and keeps reading it: the
// half value is made in a temporary instead, its other readers follow it,
// and one conversion writes the register just before the EMIT.
TEST(RaPrecision, EmitReadsKeepTheirRegister) {
    DfProgram p;
    p.prog().regBudget = 208;
    IrInstr* imm = p.add(EU_MOVIMM, r(11, 0), {kImm}, {0x3F800000});
    imm->dstFlags |= IR_DST_HALF;
    IrInstr* made = p.add(EU_FADD, r(10, 0), {r(11, 0), r(11, 0)});
    made->dstFlags |= IR_DST_HALF;
    IrInstr* other = p.add(EU_FMUL, r(12, 0), {r(10, 0), r(10, 0)});
    other->dstFlags |= IR_DST_HALF;
    other->src[0].opFlags2 |= IR_SRC_HALF;
    other->src[1].opFlags2 |= IR_SRC_HALF;
    IrInstr* fullReader = p.add(EU_SIN, r(13, 0), {r(10, 0)});  // sines read full values only
    IrInstr* emit = p.add(EU_EMIT, 0, {r(10, 0)});
    emit->subOp = 0;  // output slot 0, component 0
    IrInstr* emit2 = p.add(EU_EMIT, 0, {r(10, 0)});
    emit2->subOp = 1;  // another output register
    p.add(EU_FADD, r(14, 0), {r(12, 0), r(13, 0)});
    p.add(EU_MOV, RA_OUTPUT_FIRST, {r(14, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    raLegalisePrecision(p.ds.get());
    EXPECT_EQ(emit->src[0].reg, r(10, 0));
    EXPECT_FALSE(emit->src[0].opFlags2 & IR_SRC_HALF);
    EXPECT_NE(made->dstReg >> 2, 10u);
    EXPECT_EQ(other->src[0].reg, made->dstReg);
    IrInstr* x = emit->prev;
    EXPECT_EQ(x->opcode, EU_FNCVT);
    EXPECT_EQ(x->src[0].reg, made->dstReg);
    EXPECT_TRUE(x->src[0].opFlags2 & IR_SRC_HALF);
    EXPECT_EQ(x->dstReg, r(10, 0));
    EXPECT_FALSE(x->dstFlags & IR_DST_HALF);
    EXPECT_EQ(x->opFormat, 1u);  // to full
    EXPECT_EQ(x->opFormat2, 0u);
    // A full reader before the EMIT converts from where the value now is.
    IrInstr* y = fullReader->prev;
    EXPECT_EQ(y->opcode, EU_FNCVT);
    EXPECT_EQ(y->src[0].reg, made->dstReg);
    EXPECT_EQ(fullReader->src[0].reg, y->dstReg);
    // So does the second EMIT's conversion.
    EXPECT_EQ(emit2->src[0].reg, r(10, 0));
    EXPECT_EQ(emit2->prev->dstReg, r(10, 0));
    EXPECT_EQ(emit2->prev->src[0].reg, made->dstReg);
}

// The register STT stores is converted like a source: a float unless the
// resource's format says otherwise, then by what produced the address, and
// an integer widened to full is sign-extended.
TEST(RaPrecision, StoredDataIsConvertedByTheResourceFormat) {
    struct Case {
        uint32_t format;
        uint32_t opcode;
    } cases[] = {{0, EU_FNCVT}, {3, EU_SGX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        DfProgram p;
        p.prog().regBudget = 208;
        p.ds->resourceTable[2].kind = c.format;
        p.add(EU_MOVIMM, r(20, 0), {kImm}, {16});
        IrInstr* made = p.add(EU_IADD, r(10, 0), {r(20, 0), r(20, 0)});
        made->dstFlags |= IR_DST_HALF;
        made->src[0].opFlags2 |= IR_SRC_HALF;
        made->src[1].opFlags2 |= IR_SRC_HALF;
        IrInstr* stt = p.add(EU_STT, r(10, 0), {r(20, 0), r(20, 0)});
        stt->dstType = IR_REG_GENERAL;
        stt->unitGroup = 2;  // resource slot 2
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        raLegalisePrecision(p.ds.get());
        IrInstr* x = stt->prev;
        ASSERT_NE(x, made);
        EXPECT_EQ(x->opcode, c.opcode) << std::hex << x->opcode;
        EXPECT_EQ(x->src[0].reg, r(10, 0));
        EXPECT_EQ(stt->dstReg, x->dstReg);
        if (c.opcode == EU_SGX) {
            EXPECT_EQ(x->opFormat, 1u);
            EXPECT_TRUE(x->branchMark & IR_SIGNED);
        }
    }
}

// A move between precisions converts by what its result is used for: a
// float reader, or the place the value takes among a sample's parameters.
TEST(RaPrecision, MovesConvertByTheirFirstReader) {
    struct Case {
        const char* what;
        uint32_t reader;  // 0: a float addition, else the sample opcode
        uint32_t format;  // the sampled texture's return format
        uint32_t opcode;  // what the move becomes
    } cases[] = {
        {"float reader", 0, 0, EU_FNCVT},
        {"coordinate of a float texture", EU_SAMP, 0, EU_FNCVT},
        {"past the coordinates of an integer texture", EU_SAMP, 8, EU_MOV},
        {"texel position of a load", EU_SAMP_LD, 0, EU_MOV},
        {"load from a texture of another format", EU_SAMP_LD, 5, EU_FNCVT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DfProgram p;
        p.prog().regBudget = 208;
        p.ds->textureFormats[3] = c.format;
        p.add(EU_MOVIMM, r(10, 0), {kImm}, {7});
        p.add(EU_MOVIMM, r(11, 0), {kImm}, {0})->dstFlags |= IR_DST_HALF;
        p.add(EU_MOVIMM, r(11, 1), {kImm}, {0})->dstFlags |= IR_DST_HALF;
        IrInstr* mov = p.add(EU_MOV, r(11, 2), {r(10, 0)});
        mov->dstFlags |= IR_DST_HALF;
        if (c.reader == 0) {
            p.add(EU_FADD, r(12, 0), {r(11, 2), r(11, 2)});
        } else {
            IrInstr* s = p.add(c.reader, r(30, 0), {r(11, 0)});
            s->src[0].elemFlags = 2 << 2;  // x, y and z: z is parameter 2
            s->sampleFlags = 2 << 4;       // two coordinates
            s->samplerSlotWord = 3 << 4;   // texture slot 3
            p.add(EU_MOV, RA_OUTPUT_FIRST, {r(30, 0)});
        }
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        raLegalisePrecision(p.ds.get());
        EXPECT_EQ(mov->opcode, c.opcode) << std::hex << mov->opcode;
        if (c.opcode == EU_FNCVT) {
            EXPECT_EQ(mov->opFormat, 0u);  // to half
            EXPECT_EQ(mov->opFormat2, 1u);
        }
    }
}

// A value with several definitions has one precision (half when they
// disagree), and every read takes it.
TEST(RaPrecision, DefinitionsOfOneValueAgree) {
    struct Case {
        const char* what;
        bool firstHalf, secondHalf, readHalf;
        bool expected;  // the definitions' and the read's precision afterwards
    } cases[] = {
        {"both full, read half", false, false, true, false},
        {"disagreeing definitions", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DfProgram p;
        p.prog().regBudget = 208;
        IrInstr* a = p.add(EU_MOVIMM, r(11, 0), {kImm}, {1});
        IrInstr* b = p.add(EU_MOVIMM, r(11, 0), {kImm}, {2});
        DfProgram::guard(b, P, 0);  // a guarded redefinition: both reach the reader
        IrInstr* reader = p.add(EU_FADD, r(12, 0), {r(11, 0), r(11, 0)});
        if (c.firstHalf) a->dstFlags |= IR_DST_HALF;
        if (c.secondHalf) b->dstFlags |= IR_DST_HALF;
        if (c.readHalf) reader->src[0].opFlags2 |= IR_SRC_HALF;
        p.add(EU_MOV, RA_OUTPUT_FIRST, {r(12, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        ASSERT_EQ(dfWebAt(p.ds.get(), dfDef(p.ds.get(), dfFindDef(p.ds.get(), r(11, 0), a))->web)->firstDef,
                  dfFindDef(p.ds.get(), r(11, 0), a));
        raLegalisePrecision(p.ds.get());
        EXPECT_EQ((a->dstFlags & IR_DST_HALF) != 0, c.expected);
        EXPECT_EQ((b->dstFlags & IR_DST_HALF) != 0, c.expected);
        EXPECT_EQ((reader->src[0].opFlags2 & IR_SRC_HALF) != 0, c.expected);
        EXPECT_EQ((reader->src[1].opFlags2 & IR_SRC_HALF) != 0, c.expected);  // the same register read again
        EXPECT_EQ(reader->prev, b);                                           // no conversion
    }
}

// A value made at full precision and read at half precision in one place
// gets a conversion before that reader only.
TEST(RaPrecision, ReadsAtTheOtherPrecisionAreConverted) {
    DfProgram p;
    p.prog().regBudget = 208;
    p.add(EU_MOVIMM, r(10, 0), {kImm}, {1});
    IrInstr* halfRead = p.add(EU_FADD, r(11, 0), {r(10, 0), r(20, 0)});
    halfRead->dstFlags |= IR_DST_HALF;
    halfRead->src[0].opFlags2 |= IR_SRC_HALF;
    halfRead->src[1].opFlags2 |= IR_SRC_HALF;
    IrInstr* fullRead = p.add(EU_FMUL, r(12, 0), {r(10, 0), r(10, 0)});
    p.add(EU_FADD, r(13, 0), {r(11, 0), r(12, 0)})->dstFlags |= IR_DST_HALF;
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    raLegalisePrecision(p.ds.get());
    IrInstr* x = halfRead->prev;
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->opcode, EU_FNCVT);                  // a float value: converted, not moved
    EXPECT_TRUE(x->dstFlags & IR_DST_HALF);          // to half
    EXPECT_FALSE(x->src[0].opFlags2 & IR_SRC_HALF);  // from the full value
    EXPECT_EQ(x->src[0].reg, r(10, 0));
    EXPECT_EQ(halfRead->src[0].reg, x->dstReg);  // the reader takes the converted copy
    EXPECT_EQ(fullRead->prev->opcode, EU_FADD);  // the full reader needs none
    EXPECT_EQ(fullRead->src[0].reg, r(10, 0));
}

// ---- Real streams.

// The register choice rules, checked on a finished allocation: the graph
// is built again over the webs the allocation coloured. An ordinary value
// holds a component none of its neighbours blocks, and every lower component
// is blocked by one of them (it took the lowest free one); a vector group
// sits in consecutive components of one register; an output register's four
// slot components name one whole register that no other output names.
void expectColoursFollowTheChoiceRules(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    ASSERT_EQ(dfComputeLiveSets(ds), SCM_OK);
    RaGraph g{};
    g.nodeCount = dfWebCount(ds);
    ASSERT_EQ(raGraphAlloc(ds, &g), SCM_OK);
    for (uint32_t w = 0; w < g.nodeCount; ++w) {
        DfWeb* web = dfWebAt(ds, w);
        web->node = w;
        g.nodes[w].web = w;
        g.nodes[w].colour = web->assigned;
        if (web->firstDef == DF_NONE) continue;
        g.nodes[w].reg = dfDef(ds, web->firstDef)->reg;
        g.nodes[w].defFlags = dfDef(ds, web->firstDef)->kind;
        g.nodes[w].group = dfDef(ds, web->firstDef)->group;
    }
    ASSERT_EQ(raBuildInterference(ds, &g), SCM_OK);
    uint32_t ordinary = 0;
    for (uint32_t x = 0; x < g.nodeCount; ++x) {
        const RaNode& n = g.nodes[x];
        if (n.colour == RA_NO_COLOUR || (n.defFlags & 0xF)) continue;
        std::set<uint32_t> blocked;
        for (uint32_t y = 0; y < g.nodeCount; ++y) {
            const RaNode& m = g.nodes[y];
            if (y == x || !raInterferes(&g, x, y) || m.colour == RA_NO_COLOUR) continue;
            if (m.defFlags & DF_KIND_ARRAY) {
                for (uint32_t k = 0; k < 4 * raWidth(m); ++k) blocked.insert(m.colour + k);
            } else if (m.defFlags & DF_KIND_LOAD) {
                const uint32_t span = raWidth(m) ? raWidth(m) : 1;
                for (uint32_t k = 0; k < span && k < 4; ++k) blocked.insert((m.colour & ~3u) | ((m.colour + k) & 3u));
            } else {
                blocked.insert(m.colour);
            }
        }
        EXPECT_FALSE(blocked.count(n.colour)) << "node " << x << " colour " << n.colour;
        for (uint32_t c = 0; c < n.colour; ++c)
            EXPECT_TRUE(blocked.count(c)) << "node " << x << " colour " << n.colour << ": " << c << " was free";
        ++ordinary;
    }
    EXPECT_GT(ordinary, 0u);
    // Vector groups: one register, members in position order.
    std::map<uint32_t, std::map<uint32_t, uint32_t>> groups;  // group -> position -> colour
    for (uint32_t x = 0; x < g.nodeCount; ++x) {
        const RaNode& n = g.nodes[x];
        if ((n.defFlags & 7) == DF_KIND_GROUPED && n.colour != RA_NO_COLOUR && raWidth(n) <= 4)
            groups[n.group][raGroupPosition(n)] = n.colour;
    }
    for (const auto& [group, members] : groups) {
        const uint32_t base = members.begin()->second - members.begin()->first;
        for (const auto& [position, colour] : members) {
            EXPECT_EQ(colour >> 2, members.begin()->second >> 2) << "group " << group;
            EXPECT_EQ(colour & 3, (base + position) & 3) << "group " << group << " position " << position;
        }
    }
    // Output registers: whole, and never shared.
    std::set<uint32_t> outputRegisters;
    for (uint32_t slot = 0; slot < 48; ++slot) {
        const ScmSlotEntry* e = ds->outputSlots.slots[slot];
        if (e[0].reg == IR_NONE) continue;
        EXPECT_EQ(e[0].reg % 4, 0u) << "slot " << slot;
        for (uint32_t c = 1; c < 4; ++c) EXPECT_EQ(e[c].reg, e[0].reg + c) << "slot " << slot;
        EXPECT_TRUE(outputRegisters.insert(e[0].reg / 4).second) << "slot " << slot;
    }
    dfFreeLiveSets(ds);
    raGraphFree(ds, &g);
}

// The input loads go before the code is encoded: the inputs are in their
// registers when the program starts. So no value written before an input's
// load (in program order; the streams checked are straight-line) may hold
// that input's component.
uint32_t expectInputsKeptUntilTheirLoads(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    std::map<uint32_t, std::string> written;  // component -> the instruction that wrote it
    uint32_t loads = 0;
    for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
        if (!(i->opcode & 4) || i->dstType != IR_REG_GENERAL) continue;
        const bool load = i->opcode == EU_ILD && i->dstReg >= RA_INPUT_FIRST && i->dstReg < RA_OUTPUT_FIRST;
        for (uint32_t s = 0; s <= i->repeat && s < 16; ++s) {
            const uint32_t d = dfFindDef(ds, dfDestComponent(i->dstReg, s), i);
            if (d == DF_NONE) continue;
            const uint32_t c = dfWebAt(ds, dfDef(ds, d)->web)->assigned;
            if (c >= 256) continue;
            if (!load) {
                written.emplace(c, irText(i, ds));
                continue;
            }
            ++loads;
            auto it = written.find(c);
            EXPECT_TRUE(it == written.end()) << irText(i, ds) << " at component " << c << ", written before by "
                                             << (it == written.end() ? "" : it->second);
        }
    }
    return loads;
}

// The colours of two small real shaders, worked out by hand from the
// choice rules. The output register is placed first, at the lowest whole
// register (nothing is coloured yet); every other value then takes the
// lowest component that its neighbours leave free, inputs their layout
// places.
//
// ps14_def: a..e are r0.x, r0.y, t0.x, r0.z, r0.w as written. a meets b,
// c, d, e; b meets c, d, e; d meets e; c dies where d is written, and each
// value dies where the output component it feeds is written, so o0 takes
// r0 and the values fall on the same components: four components in all,
// the moves into o0 become moves onto themselves.
//
// ps11_arithmetic: v0 in components 0-3, v1 in 4-7, the 1/w input at 11
// (its register's other components unused). t0 = 1/w meets every input
// whose load comes after it (the inputs are there from the start): 8. The
// four products r0 meet v0 and v1 (still to be read) and each other: 8-11,
// the last made taking the lowest. Each sum r1.c takes the component of
// v1.c, which dies there; each r0.c of the MAD that of v0.c; o0 is r0.
TEST(RaGeneral, ColoursOfTwoRealShadersByHand) {
    struct Row {
        const char* stream;
        std::vector<std::pair<std::string, uint32_t>> colours;  // instruction, colour of its first result
        uint32_t components;
    };
    const Row rows[] = {
        {"ps14_def",
         {{"FADD r0.x PDC[1.0] PDC[?]", 0},
          {"FADD r0.y -PDC[1.0] PDC[0.5]", 1},
          {"MOVIMM t0.x #0x3f400000", 2},
          {"FADD r0.z PDC[0.5] t0.x", 2},
          {"FADD r0.w PDC[1.0] -PDC[0.5]", 3},
          {"MOV o0.x r0.x", 0},
          {"MOV o0.y r0.y", 1},
          {"MOV o0.z r0.z", 2},
          {"MOV o0.w r0.w", 3}},
         4},
        {"ps11_arithmetic",
         {{"ILD i48.w a195", 11},
          {"RCP t0.x i48.w", 8},
          {"ILD i0.x a0", 0},
          {"FMUL i0.x i0.x t0.x", 0},
          {"ILD i0.y a1", 1},
          {"FMUL i0.y i0.y t0.x", 1},
          {"ILD i0.z a2", 2},
          {"FMUL i0.z i0.z t0.x", 2},
          {"ILD i0.w a3", 3},
          {"FMUL i0.w i0.w t0.x", 3},
          {"ILD i1.x a4", 4},
          {"FMUL i1.x i1.x t0.x", 4},
          {"ILD i1.y a5", 5},
          {"FMUL i1.y i1.y t0.x", 5},
          {"ILD i1.z a6", 6},
          {"FMUL i1.z i1.z t0.x", 6},
          {"ILD i1.w a7", 7},
          {"FMUL i1.w i1.w t0.x", 7},
          {"FMUL r0.x i0.x PDC[0.5]", 11},
          {"FMUL r0.y i0.y PDC[?]", 10},
          {"FMUL r0.z i0.z PDC[1.0]", 9},
          {"FMUL r0.w i0.w PDC[0]", 8},
          {"FADD r1.x r0.x i1.x", 4},
          {"FADD r1.y r0.y i1.y", 5},
          {"FADD r1.z r0.z i1.z", 6},
          {"FADD r1.w r0.w i1.w", 7},
          {"FMAD r0.x C[4] r1.x i0.x", 0},
          {"FMAD r0.y C[5] r1.y i0.y", 1},
          {"FMAD r0.z C[6] r1.z i0.z", 2},
          {"FMAD r0.w C[7] r1.w i0.w", 3},
          {"MOV o0.x r0.x", 0},
          {"MOV o0.y r0.y", 1},
          {"MOV o0.z r0.z", 2},
          {"MOV o0.w r0.w", 3}},
         12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stream);
        Translated t(raStream(row.stream));
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        expectAllocated(ds);
        dfSelectRegClass(ds, DF_CLASS_GENERAL);
        std::vector<std::pair<std::string, uint32_t>> got;
        for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
            const uint32_t d = dfFindDef(ds, dfDestComponent(i->dstReg, 0), i);
            if (d != DF_NONE) got.emplace_back(irText(i, ds), dfWebAt(ds, dfDef(ds, d)->web)->assigned);
        }
        EXPECT_EQ(got, row.colours);
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(ds->outputSlots.slots[0][c].reg, c);
        EXPECT_EQ(ds->gprComponentCount, row.components);
    }
    EXPECT_EQ(outstanding(), 0u);
}

TEST(RaGeneral, RealStreamsAllocateWithinTheirBudgets) {
    const char* names[] = {"vs20_transform", "vs20_matrix_cross", "vs11_relative",   "ps20_arithmetic", "ps14_def",
                           "vs40_transform", "ps40_arithmetic",   "ps11_arithmetic", "ps20_texld"};
    uint32_t loads = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Translated t(raStream(name));
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        expectAllocated(ds);
        expectColoursFollowTheChoiceRules(ds);
        loads += expectInputsKeptUntilTheirLoads(ds);
        // Inputs sit where the input layout put them.
        for (uint32_t w = 0; w < dfWebCount(ds); ++w) {
            const DfWeb* web = dfWebAt(ds, w);
            if (web->firstDef == DF_NONE) continue;
            const uint32_t reg = dfDef(ds, web->firstDef)->reg;
            if (reg < RA_INPUT_FIRST || reg >= RA_OUTPUT_FIRST) continue;
            const ScmSlotEntry& e = ds->inputSlots.slots[(reg - RA_INPUT_FIRST) / 4][reg & 3];
            if (e.reg != IR_NONE) {
                EXPECT_EQ(web->assigned, e.reg) << std::hex << reg;
            }
        }
    }
    EXPECT_GT(loads, 0u);
    EXPECT_EQ(outstanding(), 0u);
}

// A uniform array read by a loop index past the constant file is loaded
// through the sampler, four components a load, while the loop's counter and
// sum stay live across every load: the run of four the load writes must be
// its own, never a register of those values. Arrays inside the constant
// file read the constant file instead and have no such load.
TEST(RaGeneral, LoadsOfFourComponentsWriteOnlyTheirOwnRun) {
    const char* vertex =
        "#version 450 core\n"
        "layout(location = 0) in vec2 position;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    struct Row {
        int length;
        const char* bound;
        bool loads;  // the array is past the constant file
    } rows[] = {{256, "16", false}, {300, "16", true}, {300, "count", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " elements, bound " + row.bound);
        const std::string fragment = "#version 450 core\nuniform vec4 v[" + std::to_string(row.length) +
                                     "];\nuniform int count;\nout vec4 colour;\nvoid main() {\n"
                                     "    vec4 s = vec4(0.0);\n    for (int i = 0; i < " +
                                     row.bound + "; ++i) s += v[i];\n    colour = s;\n}\n";
        glsltest::Program p(vertex, fragment, true);
        ASSERT_EQ(p.linkStatus, 1u) << p.fsLog << p.linkLog;
        Translated t(p.fragment);
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        expectAllocated(ds);
        uint32_t loads = 0;
        for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next)
            loads += raIsSample(i->opcode) && i->repeat == 3;
        EXPECT_EQ(loads > 0, row.loads);
    }
}

// The same for every writer of several components the test streams and a
// few GLSL programs make (samples whose unread components are dead, doubles'
// word pairs, loads of vectors): no such write lands on a value live
// across it.
TEST(RaGeneral, NoWriteOfSeveralComponentsLandsOnALiveValue) {
    std::vector<std::pair<std::string, std::vector<uint32_t>>> programs;
    for (const char* name :
         {"ps11_tex", "ps14_texld", "ps20_texld", "ps20_texture", "ps30_flow", "ps30_functions", "ps40_sample",
          "ps40_functions", "ps50_arithmetic", "vs20_functions", "vs30_loop", "vs30_pressure", "vs50_transform"})
        programs.emplace_back(name, raStream(name));
    const char* vertex =
        "#version 450 core\n"
        "layout(location = 0) in vec2 position;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* fragments[] = {
        // One component of each sample read, the sum and the counter live
        // across every sample.
        "#version 450 core\nuniform sampler2D t;\nuniform int n;\nout vec4 c;\nvoid main() {\n"
        "    float s = 0.0;\n    for (int i = 0; i < n; ++i) s += texture(t, vec2(float(i) * 0.1)).y;\n"
        "    c = vec4(s);\n}\n",
        // Doubles: pairs of words written together.
        "#version 450 core\nuniform double d[4];\nuniform int n;\nout vec4 c;\nvoid main() {\n"
        "    double s = 0.0LF;\n    for (int i = 0; i < n; ++i) s += d[i & 3] * d[(i + 1) & 3];\n"
        "    c = vec4(float(s));\n}\n",
    };
    for (const char* f : fragments) {
        glsltest::Program p(vertex, f, true);
        ASSERT_EQ(p.linkStatus, 1u) << p.fsLog << p.linkLog;
        programs.emplace_back(f, p.fragment);
    }
    for (const auto& [name, stream] : programs) {
        SCOPED_TRACE(name);
        Translated t(stream);
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        expectAllocated(ds);
    }
}

}  // namespace
}  // namespace bectest
