// The driver of the pass over final code: the working tables, the blocks of
// the code (cut after branches and flushes, and at every group a branch or a
// call entry reaches), the per-block steps and the rebuild. A failure before
// the rebuild leaves the code as the encoder made it.
#include "bec/codegen/post_pass.h"

#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

template <class T>
int32_t allocArray(ScmDataStruct* ds, uint64_t count, T** out) {
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, (count ? count : 1) * sizeof(T), &p))) return SCM_E_OUTOFMEMORY;
    std::memset(p, 0, (count ? count : 1) * sizeof(T));
    *out = static_cast<T*>(p);
    return SCM_OK;
}

void setDec(void* code, uint32_t word, uint32_t dec) {
    auto* bytes = static_cast<uint8_t*>(code) + uint64_t(word) * 16;
    uint64_t lo;
    std::memcpy(&lo, bytes, 8);
    euSetField(lo, 61, 3, dec);
    std::memcpy(bytes, &lo, 8);
}

uint32_t operandRegisters(const PostOperand& o) { return o.count; }

}  // namespace

uint32_t postEstimateCapacity(ScmDataStruct*, PostState* state) {
    uint64_t dests = 0, sources = 0;
    for (uint32_t i = 0; i < state->groupCount; ++i) {
        const PostGroup& g = state->groups[i];
        for (uint32_t k = 0; k < g.instrCount; ++k) {
            dests += operandRegisters(g.instrs[k].dst);
            for (const PostOperand& s : g.instrs[k].src) sources += operandRegisters(s);
        }
    }
    const auto margin = [](uint64_t n) {
        const uint64_t m = n + n / 2;
        return uint32_t(m > UINT32_MAX / 2 ? UINT32_MAX / 2 : m);
    };
    state->destCapacity = margin(dests);
    state->useCapacity = margin(sources);
    return 1;
}

int32_t postAllocTables(ScmDataStruct* ds, PostState* state) {
    // Every group has at most one front and one back node, so the pool is
    // sized from the groups rather than from the destinations.
    state->poolCapacity = 2 * state->groupCount;
    if (scmFailed(allocArray(ds, state->destCapacity, &state->defs)) ||
        scmFailed(allocArray(ds, state->useCapacity, &state->uses)) ||
        scmFailed(allocArray(ds, state->poolCapacity, &state->waitNodePool)) ||
        scmFailed(allocArray(ds, state->groupCount, &state->blocks)))
        return SCM_E_OUTOFMEMORY;
    state->useCapacityNow = state->useCapacity;
    state->blockCapacity = state->groupCount;
    state->blockCount = 0;
    state->poolGroupCount = state->groupCount;
    state->waitNodeCount = 0;
    return SCM_OK;
}

void postFreeTables(ScmDataStruct* ds, PostState* state) {
    irFree(ds->context, state->defs);
    irFree(ds->context, state->uses);
    irFree(ds->context, state->waitNodePool);
    irFree(ds->context, state->blocks);
    state->defs = nullptr;
    state->uses = nullptr;
    state->waitNodePool = nullptr;
    state->blocks = nullptr;
}

uint32_t postGroupEndsBlock(const PostGroup* groups, uint32_t index) {
    const PostGroup& g = groups[index];
    for (uint32_t k = 0; k < g.instrCount; ++k) {
        const uint32_t op = g.instrs[k].op;
        if (postInRange(op, EU_B, EU_IFALLI) || op == EU_GM_FLUSH) return 1;
    }
    return 0;
}

int32_t postMarkBranchTargets(ScmDataStruct* ds, PostGroup* groups, uint32_t groupCount) {
    for (uint32_t i = 0; i < groupCount; ++i) {
        for (uint32_t k = 0; k < groups[i].instrCount; ++k) {
            const PostInstr& in = groups[i].instrs[k];
            const bool direct =
                in.op == EU_B || in.op == EU_BL || in.op == EU_IFANY || in.op == EU_IFALL || in.op == EU_BRL;
            if (!direct || in.branchOffset == -1) continue;
            const uint32_t t = uint32_t(in.branchOffset);
            const int64_t target =
                (t & 0x10000) ? int64_t(i) - int64_t((0u - t) & EU_BRANCH_OFFSET_MASK) : int64_t(i) + int64_t(t);
            // An offset that leaves the code marks nothing.
            if (target < 0 || target >= int64_t(groupCount)) continue;
            groups[target].isTarget = 1;
            if (in.op == EU_BL) groups[target].isCallTarget = 1;
        }
        if (!ds || !ds->callEntriesInUse || !ds->callEntries) continue;
        for (uint32_t e = 0; e < ds->callEntryCount; ++e) {
            if (ds->callEntries[e].codeWord != i || i == 0) continue;
            groups[i].isTarget = 1;
            groups[i].isCallTarget = 1;
        }
    }
    return SCM_OK;
}

int32_t postFormBlocks(ScmDataStruct* ds, PostState* state) {
    postMarkBranchTargets(ds, state->groups, state->groupCount);
    state->blockCount = 0;
    if (state->groupCount == 0) return SCM_OK;
    uint32_t first = 0;
    for (uint32_t i = 1; i < state->groupCount; ++i) {
        if (!postGroupEndsBlock(state->groups, i - 1) && !state->groups[i].isTarget) continue;
        state->blocks[state->blockCount++] = PostBlock{first, i - 1};
        first = i;
    }
    state->blocks[state->blockCount++] = PostBlock{first, state->groupCount - 1};
    return SCM_OK;
}

namespace {

// A pixel shader that reads back its draw buffers' colours waits for their
// delivery (the blend unit's, behind the earlier pixels' writes) before its
// first word; code that already opens with that wait (a recompiled copy)
// keeps the one it has.
void waitForDeliveredColours(ScmDataStruct* ds, PostState* state) {
    if (scmShaderType(ds->versionToken) != SCM_TYPE_PIXEL || state->groupCount == 0) return;
    bool reads = false;
    for (uint32_t s = 0; s < SCM_SLOTS && !reads; ++s)
        for (const ScmSlotEntry& e : ds->inputSlots.slots[s])
            reads = reads || ((e.flags & SCM_SLOT_USED) && e.semantic == SCM_SEMANTIC_TARGET_COLOUR);
    if (!reads) return;
    const PostGroup& first = state->groups[0];
    for (uint32_t k = 0; k < first.instrCount; ++k)
        if (first.instrs[k].op == EU_CHECK && !first.instrs[k].checkAll) return;
    postAddWaitNode(state, 0, POST_BLD, 1);
}

}  // namespace

int32_t postRunBlocks(ScmDataStruct* ds, PostState* state) {
    postFormBlocks(ds, state);
    waitForDeliveredColours(ds, state);
    for (uint32_t b = 0; b < state->blockCount; ++b) {
        const PostBlock block = state->blocks[b];
        // Code with a wait or a reader left out would run before its
        // results are there: a step that ran out of memory ends the pass,
        // and the code stays as it came.
        int32_t s = postBuildDefUse(ds, state, block);
        if (!scmFailed(s)) s = postPlaceChecksInBlock(ds, state, block);
        if (!scmFailed(s)) s = postComputeDelaysInBlock(ds, state, block);
        if (scmFailed(s)) return s;
    }
    return SCM_OK;
}

int32_t postInsertWaits(ScmDataStruct* ds, void* code, uint32_t wordCount, uint32_t fromCompile) {
    if (!ds || !ds->context || !code || wordCount == 0) return SCM_OK;
    // The rebuild replaces the instance's code array: it must be that one.
    if (!ds->shaderInfo || ds->shaderInfo->code != code) return SCM_E_INVALIDARG;
    uint64_t* words = nullptr;
    PostGroup* groups = nullptr;
    PostState* state = nullptr;
    const auto release = [&] {
        if (state) postFreeTables(ds, state);
        irFree(ds->context, state);
        irFree(ds->context, groups);
        irFree(ds->context, words);
    };
    if (scmFailed(allocArray(ds, uint64_t(wordCount) * 3, &words)) || scmFailed(allocArray(ds, wordCount, &groups)) ||
        scmFailed(allocArray(ds, 1, &state))) {
        release();
        return SCM_E_OUTOFMEMORY;
    }
    state->groups = groups;
    state->groupCount = wordCount;
    uint32_t n = 0;
    if (scmFailed(euUnpackCode(ds, code, wordCount, words, &n))) {
        release();
        return SCM_E_OUTOFMEMORY;
    }
    postDecodeGroups(ds, words, n, groups, wordCount);
    postEstimateCapacity(ds, state);
    int32_t s = SCM_OK;
    if (state->destCapacity == 0 || state->useCapacity == 0) {
        // Code that touches no register: nothing to wait for or delay.
        for (uint32_t i = 0; i < wordCount; ++i) setDec(code, i, 1);
    } else if (scmFailed(s = postAllocTables(ds, state))) {
        s = SCM_E_OUTOFMEMORY;
    } else {
        s = postRunBlocks(ds, state);
        if (!scmFailed(s)) s = postRebuildCode(ds, code, state, wordCount, fromCompile);
    }
    release();
    return s;
}
