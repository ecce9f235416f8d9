// Register allocation: the graph record, interference and colours of small
// hand-built programs, and real streams allocated within their budgets with
// no two values live at once in one component.
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/ra_graph.h"
#include "bec/codegen/ra_internal.h"
#include "df_checks.h"
#include "df_fixture.h"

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
    // The output takes a whole register of its own, and the four components
    // of its slot name it.
    const uint32_t out = colourOf(p.instrs[4]);
    EXPECT_EQ(out % 4, 0u);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(p.ds->outputSlots.slots[0][c].reg, out - out % 4 + c);
    EXPECT_EQ(p.ds->gprComponentCount, out + 1);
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

// ---- Real streams.

// No two definitions live before one instruction share a component unless
// they belong to one web.
void expectNoSharedComponents(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t defs = dfDefCount(ds);
    for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
        if (!i->liveDefs) continue;
        std::map<uint32_t, uint32_t> owner;  // component -> web
        for (uint32_t d = 0; d < defs; ++d) {
            if (!dfBit(i->liveDefs, d)) continue;
            const DfDefinition* def = dfDef(ds, d);
            const DfWeb* w = dfWebAt(ds, def->web);
            if (def->kind & DF_KIND_ARRAY) continue;
            auto [it, fresh] = owner.emplace(w->assigned, def->web);
            EXPECT_TRUE(fresh || it->second == def->web)
                << "component " << w->assigned << " held by webs " << it->second << " and " << def->web << " at "
                << irText(i, ds);
        }
    }
}

TEST(RaGeneral, RealStreamsAllocateWithinTheirBudgets) {
    const char* names[] = {"vs20_transform", "vs20_matrix_cross", "vs11_relative",  "ps20_arithmetic",
                           "ps14_def",       "vs40_transform",    "ps40_arithmetic"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Translated t(raStream(name));
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        lowerMarkLongLatencyOps(ds);
        ASSERT_EQ(raAllocatePredicates(ds), SCM_OK);
        ASSERT_EQ(raAllocateGeneral(ds), SCM_OK);
        EXPECT_LE(ds->gprComponentCount, ds->program->regBudget);
        expectNoSharedComponents(ds);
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
    EXPECT_EQ(outstanding(), 0u);
}

}  // namespace
}  // namespace bectest
