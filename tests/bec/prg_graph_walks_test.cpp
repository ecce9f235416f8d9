// Walk orders, blocks on cycles, dominator trees and post-dominator lists on
// flow graphs written edge by edge. Blocks 0 and 1 are the entry and exit
// records; block 0 always leads to block 2.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/ir/prg_graph_walks.h"
#include "bec/scm_status.h"
#include "bec_fixture.h"

namespace {

using namespace bectest;

// One function of `real` blocks (2 .. real + 1) with the given edges
// {from, to}; the first edge out of a block takes successor slot 0.
struct Graph : ProgramFixture {
    Graph(uint32_t real, std::vector<std::pair<uint32_t, uint32_t>> edges) {
        void* p = nullptr;
        irAlloc(&ctx, IR_FUNCTION_RECORD_BYTES, &p);
        std::memset(p, 0, IR_FUNCTION_RECORD_BYTES);
        prog().functions = static_cast<IrFunction*>(p);
        prog().funcCount = 1;
        IrFunction& f = fn();
        f.blockCapacity = real + IR_FIRST_BLOCK + 1;  // and the end marker
        irAlloc(&ctx, uint64_t(f.blockCapacity) * sizeof(IrBlock), &p);
        std::memset(p, 0, uint64_t(f.blockCapacity) * sizeof(IrBlock));
        f.blocks = static_cast<IrBlock*>(p);
        f.blockCount = real;
        for (uint32_t b = 0; b < real + IR_FIRST_BLOCK; ++b) prgInitBlock(&f.blocks[b]);
        prgAddEdge(ds.get(), 0, 2, 0, 0);
        for (auto [from, to] : edges) {
            const uint32_t slot = f.blocks[from].succ[0] == IR_NONE ? 0 : 1;
            prgAddEdge(ds.get(), from, to, slot, 0);
        }
    }
    IrFunction& fn() { return prog().functions[0]; }
    uint32_t records() { return fn().blockCount + IR_FIRST_BLOCK; }
    void clearVisited() {
        for (uint32_t b = 0; b < records(); ++b) fn().blocks[b].visited = 0;
    }
    std::vector<uint32_t> walk(bool pre) {
        clearVisited();
        std::vector<uint32_t> list(records());
        uint32_t n = 0;
        EXPECT_EQ(
            pre ? prgDfsPreorder(ds.get(), 0, 0, list.data(), &n) : prgDfsPostorder(ds.get(), 0, 0, list.data(), &n),
            SCM_OK);
        list.resize(n);
        return list;
    }
    std::vector<uint32_t> loopBlocks() {
        clearVisited();
        const uint32_t n = records();
        std::vector<uint32_t> set((n + 31) / 32), discovery(n), low(n), stack(n);
        PrgNumbering st{set.data(), discovery.data(), low.data(), stack.data(), 0, 0};
        uint32_t count = 0;
        EXPECT_EQ(prgDfsNumbering(ds.get(), 0, 0, &st, &count), SCM_OK);
        EXPECT_EQ(st.top, 0);
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < n; ++b)
            if ((set[b / 32] >> (b % 32)) & 1) out.push_back(b);
        return out;
    }
    // Immediate dominator of every block as "b:idom" (the root "0:-"),
    // blocks off the tree left out; children listed through the tree
    // links must agree with the parents.
    std::string dominators() {
        EXPECT_EQ(prgAllocBlockLists(ds.get()), SCM_OK);
        EXPECT_EQ(prgComputeDominators(ds.get(), 0), SCM_OK);
        IrBlockList* nodes = prog().blockLists[0];
        std::string out;
        for (uint32_t b = 0; b < records(); ++b) {
            EXPECT_EQ(nodes[b].block, &fn().blocks[b]) << b;
            for (IrBlockList* c = nodes[b].firstChild; c; c = c->nextSibling) EXPECT_EQ(c->parent, &nodes[b]);
            if (b != 0 && !nodes[b].parent) continue;
            out += (out.empty() ? "" : " ") + std::to_string(b) + ":" +
                   (nodes[b].parent ? std::to_string(nodes[b].parent - nodes) : "-");
        }
        return out;
    }
    IrLinkArray links{};
    std::string list(const IrLinkList& l) {
        std::string out;
        uint32_t n = 0;
        for (uint32_t r = l.head; l.count && r != IR_NONE; r = links.records[r].next, ++n)
            out += (out.empty() ? "" : ",") + std::to_string(links.records[r].value);
        EXPECT_EQ(n, l.count);
        return "{" + out + "}";
    }
    ~Graph() { irFree(&ctx, links.records); }
};

TEST(PrgGraphWalks, PreorderAndPostorderTakeSlotZeroFirst) {
    // 2 -> {3, 4} -> 5 -> exit, with 3 -> 5 and 4 -> 5.
    Graph g(4, {{2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 1}});
    EXPECT_EQ(g.walk(true), (std::vector<uint32_t>{0, 2, 3, 5, 1, 4}));
    EXPECT_EQ(g.walk(false), (std::vector<uint32_t>{1, 5, 3, 4, 2, 0}));
    // Blocks the caller left marked are not walked.
    g.clearVisited();
    g.fn().blocks[4].visited = 1;
    std::vector<uint32_t> list(g.records());
    uint32_t n = 0;
    ASSERT_EQ(prgDfsPreorderFrom(g.ds.get(), 0, 0, list.data(), &n, 7, 9), SCM_OK);
    EXPECT_EQ(n, 5u);  // 0, 2, 3, 5, 1
}

TEST(PrgGraphWalks, LongChainsWalkWithoutRecursion) {
    constexpr uint32_t kBlocks = 50000;
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t b = 2; b + 1 < kBlocks + 2; ++b) edges.push_back({b, b + 1});
    edges.push_back({kBlocks + 1, 2});  // one loop over every block
    Graph g(kBlocks, edges);
    EXPECT_EQ(g.walk(false).size(), kBlocks + 1);
    EXPECT_EQ(g.loopBlocks().size(), kBlocks);
}

TEST(PrgGraphWalks, NumberingMarksBlocksOnCycles) {
    struct Case {
        const char* name;
        uint32_t real;
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        std::vector<uint32_t> loop;
    } cases[] = {
        {"a loop 3 -> 4 -> 3", 3, {{2, 3}, {3, 4}, {4, 3}, {4, 1}}, {3, 4}},
        {"a diamond has none", 4, {{2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 1}}, {}},
        // A one-block loop is a loop: the first write in it also follows
        // the last one.
        {"a block branching to itself", 2, {{2, 3}, {3, 3}, {3, 1}}, {3}},
        {"a loop with two exits", 5, {{2, 3}, {3, 4}, {3, 6}, {4, 5}, {4, 6}, {5, 3}, {6, 1}}, {3, 4, 5}},
        {"an irreducible pair entered at both", 3, {{2, 3}, {2, 4}, {3, 4}, {4, 3}, {4, 1}}, {3, 4}},
    };
    for (const Case& c : cases) {
        Graph g(c.real, c.edges);
        EXPECT_EQ(g.loopBlocks(), c.loop) << c.name;
    }
}

TEST(PrgGraphWalks, DominatorTrees) {
    struct Case {
        const char* name;
        uint32_t real;
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        const char* tree;
    } cases[] = {
        {"diamond: 5 is dominated by 2", 4, {{2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 1}}, "0:- 1:5 2:0 3:2 4:2 5:2"},
        {"loop with two exits",
         5,
         {{2, 3}, {3, 4}, {3, 6}, {4, 5}, {4, 6}, {5, 3}, {6, 1}},
         "0:- 1:6 2:0 3:2 4:3 5:4 6:3"},
        // 3 and 4 are each entered from 2: neither dominates the other.
        {"irreducible region", 4, {{2, 3}, {2, 4}, {3, 4}, {4, 3}, {3, 5}, {5, 1}}, "0:- 1:5 2:0 3:2 4:2 5:3"},
        // The chain 2 -> 5 -> 3 -> 4: 4's dominators are not numbered in
        // the order they dominate; its immediate one is 3, not 2 and 3.
        {"dominators numbered out of order", 4, {{2, 5}, {5, 3}, {3, 4}, {4, 1}}, "0:- 1:4 2:0 3:5 4:3 5:2"},
        // 4 is dead: no node, no parent.
        {"an unreachable block stays off the tree", 3, {{2, 3}, {3, 1}, {4, 3}}, "0:- 1:3 2:0 3:2"},
    };
    for (const Case& c : cases) {
        Graph g(c.real, c.edges);
        EXPECT_EQ(g.dominators(), c.tree) << c.name;
    }
}

TEST(PrgGraphWalks, PostDominatorLists) {
    // Diamond 2 -> {3, 4} -> 5 -> 6 -> exit, and a dead block 7 -> 6.
    Graph g(6, {{2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 6}, {6, 1}, {7, 6}});
    ASSERT_EQ(prgComputeBlockSets(g.ds.get(), 0, &g.links), SCM_OK);
    IrBlock* b = g.fn().blocks;
    EXPECT_EQ(g.list(b[2].pdomList), "{1,2,5,6}");
    EXPECT_EQ(g.list(b[2].ipdomList), "{5}");
    EXPECT_EQ(g.list(b[5].pdomList), "{1,5,6}");  // 5, the block before the exit, the exit
    EXPECT_EQ(g.list(b[3].ipdomList), "{5}");
    EXPECT_EQ(g.list(b[1].pdomList), "{1}");
    EXPECT_EQ(g.list(b[1].ipdomList), "{}");
    EXPECT_EQ(g.list(b[0].ipdomList), "{2}");
    EXPECT_EQ(b[7].pdomList.count, 0u);  // not reached: no lists
    EXPECT_EQ(b[7].pdomList.head, IR_NONE);
}

TEST(PrgGraphWalks, FailedAllocationsReportOutOfMemory) {
    // Each allocation of the dominator and post-dominator steps in turn.
    for (uint64_t fail = 1; fail <= 4; ++fail) {
        Graph g(4, {{2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 1}});
        ASSERT_EQ(prgAllocBlockLists(g.ds.get()), SCM_OK);
        resetAllocLog(fail);
        const int32_t dom = prgComputeDominators(g.ds.get(), 0);
        resetAllocLog(fail);
        const int32_t post = prgComputeBlockSets(g.ds.get(), 0, &g.links);
        resetAllocLog();
        EXPECT_EQ(dom, SCM_E_OUTOFMEMORY) << fail;
        EXPECT_EQ(post, SCM_E_OUTOFMEMORY) << fail;
    }
    // The node arrays: a failure part way leaves nothing allocated.
    Graph g(2, {{2, 3}, {3, 1}});
    resetAllocLog(2);
    EXPECT_EQ(prgAllocBlockLists(g.ds.get()), SCM_E_OUTOFMEMORY);
    resetAllocLog();
    EXPECT_EQ(g.prog().blockLists, nullptr);
    EXPECT_EQ(prgComputeDominators(g.ds.get(), 0), SCM_E_INVALIDARG);
}

}  // namespace
