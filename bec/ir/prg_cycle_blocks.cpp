// The blocks of a function that lie on a cycle of its flow graph: a block is
// on one when it can reach itself through successor edges. Passes that drop
// a first write or mark a last read need this, because in a loop the "first"
// write is also the one after the last.
#include <cstring>

#include "bec/ir/prg_blocks.h"
#include "bec/scm_data_struct.h"

void prgDfsNumbering(ScmDataStruct* ds, uint32_t func, uint32_t* scratch, uint32_t* cycleSet) {
    IrFunction& f = ds->program->functions[func];
    const uint32_t n = f.blockCount + IR_FIRST_BLOCK;
    if (!f.blocks || n > f.blockCapacity) return;
    for (uint32_t b = 0; b < n; ++b) f.blocks[b].visited = 0;
    std::memset(cycleSet, 0, ((n + 31) / 32) * sizeof(uint32_t));
    // scratch: a stamp per block, then a work list.
    uint32_t* stamp = scratch;
    uint32_t* work = scratch + n;
    std::memset(stamp, 0xFF, n * sizeof(uint32_t));
    for (uint32_t start = IR_FIRST_BLOCK; start < n; ++start) {
        const IrBlock& sb = f.blocks[start];
        if (!sb.inUse || sb.dead) continue;
        uint32_t top = 0;
        bool onCycle = false;
        auto push = [&](uint32_t s) {
            if (s == IR_NONE || s >= n || !f.blocks[s].inUse || stamp[s] == start) return;
            stamp[s] = start;
            work[top++] = s;
        };
        push(sb.succ[0]);
        push(sb.succ[1]);
        while (top && !onCycle) {
            const uint32_t b = work[--top];
            if (b == start) onCycle = true;
            push(f.blocks[b].succ[0]);
            push(f.blocks[b].succ[1]);
        }
        if (onCycle) cycleSet[start >> 5] |= 1u << (start & 31);
        f.blocks[start].visited = 1;
    }
}
