// A block built instruction by instruction, its data-flow tables, and the
// scheduler's graph over it, printed as short text: "0->1 true/0 lat 7 d 7"
// is an edge from node 0 to node 1 of kind true and class 0 with its
// latency and distance.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/scm_status.h"
#include "bec/sched/sched_graph.h"
#include "bec/sched/sched_groups.h"
#include "df_fixture.h"

namespace bectest {

inline const char* schedKindName(uint32_t k) {
    static const char* const kNames[] = {"anti", "output", "true", "resource", "order"};
    return k < 5 ? kNames[k] : "?";
}

struct SchedBlock : DfProgram {
    SchedState* state = nullptr;

    explicit SchedBlock(uint32_t versionToken = 0xFFFE0300) : DfProgram(versionToken) {}
    ~SchedBlock() {
        if (state) {
            schedReleaseBlock(&fn(), block(), state, 1);
            schedFreeState(state);
            prog().sched = nullptr;
        }
    }
    IrBlock* block() {
        IrFunction& f = fn();
        for (uint32_t b = IR_FIRST_BLOCK; b < f.blockCount + IR_FIRST_BLOCK; ++b)
            if (f.blocks[b].firstIr == instrs.front()) return &f.blocks[b];
        return nullptr;
    }
    static void pair(IrInstr* a, IrInstr* b) {
        a->groupFlags |= IR_GROUP_PAIRED;
        a->partner = b;
    }
    // Forms the blocks, builds the class-0 (and, when asked, class-1)
    // tables and the graph of the block that starts with the first
    // instruction.
    int32_t prepare(uint32_t mode = 0, bool predicates = false) {
        int32_t s = form();
        if (s != SCM_OK) return s;
        if (predicates && (s = build(1)) != SCM_OK) return s;
        if ((s = build(0)) != SCM_OK) return s;
        state = schedCreateState(ds.get(), mode);
        if (!state) return SCM_E_OUTOFMEMORY;
        prog().sched = state;
        return SCM_OK;
    }
    int32_t graph(uint32_t mode = 0, bool predicates = false) {
        const int32_t s = prepare(mode, predicates);
        return s == SCM_OK ? schedBuildBlockGraph(&fn(), block(), state) : s;
    }
    // Order list, reachability, priorities and paths, as a pass prepares them.
    int32_t analyse() {
        schedTopoOrder(state);
        int32_t s = schedComputeReachability(&fn(), block(), state);
        if (s != SCM_OK) return s;
        schedComputePriorities(&fn(), block(), state);
        return schedComputePaths(&fn(), block(), state);
    }
    SchedNode& node(uint32_t n) { return state->nodes.items[n]; }
    std::vector<std::string> edges() {
        std::vector<std::string> out;
        for (uint32_t n = 0; n < state->nodes.count; ++n)
            for (const SchedEdge* e = node(n).outEdges; e; e = e->nextOut)
                out.push_back(std::to_string(e->sourceNode) + "->" + std::to_string(e->targetNode) + " " +
                              schedKindName(e->kind) + "/" + std::to_string(e->edgeClass) + " lat " +
                              std::to_string(e->latency) + " d " + std::to_string(e->distance));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<uint32_t> order() {
        std::vector<uint32_t> out;
        for (uint32_t p = 0; p < state->orderCount; ++p) out.push_back(node(p).orderEntry);
        return out;
    }
    std::vector<uint32_t> priorities() {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < state->nodes.count; ++n) out.push_back(node(n).priority);
        return out;
    }
    std::vector<uint32_t> levels() {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < state->nodes.count; ++n) out.push_back(node(n).level);
        return out;
    }
};

}  // namespace bectest
