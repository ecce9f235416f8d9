// Input-load hoisting: equal ILD loads that every path out of a block meets
// become moves from one copy of the load placed in that block (after its
// last write of what the load reads), when the block strictly dominates
// more than one of them. A backward
// must-problem over the program finds where each class of equal loads is
// anticipated; the dominator trees pick the blocks.
#include <cstring>

#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_graph_walks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_instr_list.h"
#include "bec/opt/opt_services.h"
#include "bec/opt/opt_value_numbering.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kClassGrowth = 64;
constexpr uint32_t kMemberGrowth = 16;
constexpr uint8_t kIrChanged = 0x80;

struct LoadClass {
    OptInstrList members;  // the first member is the representative
    uint32_t temp;         // all ones until a member is hoisted
};

struct Hoist {
    ScmDataStruct* ds;
    LoadClass* classes = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t words = 0;

    void release() {
        for (uint32_t k = 0; k < count; ++k) optListFree(ds, &classes[k].members);
        irFree(ds->context, classes);
        classes = nullptr;
        count = capacity = 0;
    }
    int32_t add(IrInstr* load) {
        for (uint32_t k = 0; k < count; ++k)
            if (optSameComputation(classes[k].members.items[0], load))
                return optListAppend(ds, &classes[k].members, load, kMemberGrowth);
        if (count == capacity) {
            if (!classes) {
                void* mem = nullptr;
                if (scmFailed(irAlloc(ds->context, uint64_t(kClassGrowth) * sizeof(LoadClass), &mem)))
                    return SCM_E_OUTOFMEMORY;
                classes = static_cast<LoadClass*>(mem);
                capacity = kClassGrowth;
            } else if (scmFailed(irGrowArray(ds->context, &classes, &capacity, kClassGrowth, sizeof(LoadClass)))) {
                return SCM_E_OUTOFMEMORY;
            }
        }
        LoadClass& c = classes[count++];
        c.members = OptInstrList{};
        c.temp = IR_NONE;
        return optListAppend(ds, &c.members, load, kMemberGrowth);
    }
};

// A write that changes what the representative of a class reads: any
// component of its run that a source of the representative names.
bool killsClass(const IrInstr* i, const IrInstr* rep) {
    if (!(i->opcode & 4)) return false;
    const uint32_t w = i->repeat < irWriteMaskCode(i) ? i->repeat : irWriteMaskCode(i);
    for (uint32_t s = 0; s < 3; ++s) {
        const IrOperand& o = rep->src[s];
        if (o.opType != i->dstType) continue;
        const uint32_t n = (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o);
        for (uint32_t k = 0; k <= w; ++k)
            for (uint32_t j = 0; j < n && j < 4; ++j)
                if (dfDestComponent(i->dstReg, k) == dfSourceComponent(o.reg, j)) return true;
    }
    return false;
}

bool isMember(const IrInstr* i) { return i->opcode == EU_ILD && !dfIsGuarded(i); }

int32_t buildSets(Hoist& h) {
    IrProgram* p = h.ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        int32_t s = dfPrepareFlowRecord(h.ds, f, DF_WALK_PREORDER, h.words);
        if (scmFailed(s)) return s;
        DfFlowRecord& fr = *fn.flow;
        for (uint32_t e = 0; e < fr.entryCount; ++e) {
            DfBlockEntry& be = fr.entries[e];
            std::memset(be.c, 0xFF, uint64_t(h.words) * 4);
            if (be.block < IR_FIRST_BLOCK || be.block >= fn.blockCapacity) continue;
            const IrBlock& b = fn.blocks[be.block];
            if (b.dead) continue;
            for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next)
                for (uint32_t k = 0; k < h.count; ++k) {
                    const IrInstr* rep = h.classes[k].members.items[0];
                    // Only a load that no write before it in the block
                    // changes is anticipated at the block's start.
                    if (isMember(i) && !dfBit(be.b, k) && optSameComputation(rep, i)) dfSetBit(be.a, k);
                    if (killsClass(i, rep)) dfSetBit(be.b, k);
                }
        }
        std::memset(fr.storage, 0xFF, uint64_t(h.words) * 4);
    }
    return SCM_OK;
}

// The block's chain of immediate dominators (from its own immediate
// dominator up to the root) passes block j.
bool strictlyDominated(const IrProgram* p, uint32_t func, uint32_t block, uint32_t j) {
    const IrBlockList* nodes = p->blockLists ? p->blockLists[func] : nullptr;
    if (!nodes) return false;
    for (const IrBlockList* n = nodes[block].parent; n; n = n->parent)
        if (n->block == &p->functions[func].blocks[j]) return true;
    return false;
}

// Where the copy of a load goes in block b: after the block's last write
// that changes what the load reads, or before the block's first instruction
// when none does (before reports which). Nothing after that point changes
// the value, so the copy reads what a load at the block's end would; and it
// does not come between the block's branch and the compare that decides it,
// which predicated flattening takes from the instruction before the branch.
IrInstr* copyPosition(const IrBlock& b, const IrInstr* load, bool* before) {
    IrInstr* lastKill = nullptr;
    for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next)
        if (killsClass(i, load)) lastKill = i;
    *before = lastKill == nullptr;
    return lastKill ? lastKill : b.firstIr;
}

int32_t hoistClass(Hoist& h, uint32_t f, uint32_t j, LoadClass& c) {
    ScmDataStruct* ds = h.ds;
    IrProgram* p = ds->program;
    IrBlock& b = p->functions[f].blocks[j];
    // Each block hoisted into holds its own copy: the copy of another block
    // need not lie on the paths to this block's loads.
    c.temp = IR_NONE;
    for (uint32_t m = 0; m < c.members.count; ++m) {
        IrInstr* load = c.members.items[m];
        if (!isMember(load) || load->funcIndex != f || !strictlyDominated(p, f, load->blockIndex, j)) continue;
        if (c.temp == IR_NONE) {
            bool before = false;
            IrInstr* at = copyPosition(b, load, &before);
            if (!at) return SCM_OK;
            if (scmFailed(irInsertInstrInBlock(&at, ds, nullptr, before ? 1 : 0))) return SCM_E_OUTOFMEMORY;
            const uint32_t t = lowerNewTemp(ds);
            irCopyInstr(load, at);
            at->dstReg = t;
            at->dstType = IR_REG_GENERAL;
            c.temp = t;
        }
        const uint32_t repeat = load->repeat;
        load->opcode = EU_MOV;
        load->src[0] = IrOperand{};
        load->src[0].reg = c.temp;
        load->src[0].opType = IR_REG_GENERAL;
        load->src[0].elemFlags = uint8_t((repeat & 0xF) << 2);
        load->src[1].opType = load->src[2].opType = IR_REG_VOID;
        p->progFlags |= kIrChanged;
    }
    return SCM_OK;
}

uint32_t classDominated(Hoist& h, uint32_t j, uint32_t f, uint32_t k) {
    const LoadClass& c = h.classes[k];
    uint32_t n = 0;
    for (uint32_t m = 0; m < c.members.count; ++m) {
        const IrInstr* load = c.members.items[m];
        if (isMember(load) && load->funcIndex == f && strictlyDominated(h.ds->program, f, load->blockIndex, j)) ++n;
    }
    return n > 1;
}

}  // namespace

void optTransferAvailLoads(uint32_t* out, const DfBlockEntry& succ, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) out[i] &= succ.a[i] | (succ.c[i] & ~succ.b[i]);
}

int32_t optHoistInputLoads(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p || scmShaderType(ds->versionToken) == SCM_TYPE_HULL || p->funcCount == 0) return SCM_OK;
    Hoist h{ds};
    int32_t status = SCM_OK;
    for (IrInstr* i = p->functions[0].firstIr; i && !scmFailed(status); i = i->next)
        if (isMember(i)) status = h.add(i);
    if (!scmFailed(status) && h.count) {
        h.words = (h.count + 31) / 32 + 1;
        dfSelectRegClass(ds, DF_CLASS_GENERAL);
        status = dfOrderFunctions(ds, false);
        if (!scmFailed(status)) status = buildSets(h);
        void* exit = nullptr;
        if (!scmFailed(status) && scmFailed(irAlloc(ds->context, uint64_t(h.words) * 4, &exit)))
            status = SCM_E_OUTOFMEMORY;
        if (!scmFailed(status)) {
            std::memset(exit, 0, uint64_t(h.words) * 4);
            status = dfSolveBackward(ds, p->funcOrder, p->funcCount, h.count, static_cast<uint32_t*>(exit),
                                     DF_PROBLEM_ANTICIPATED_LOADS);
        }
        irFree(ds->context, exit);
        if (!scmFailed(status) && !scmFailed(prgAllocBlockLists(ds))) {
            for (uint32_t f = 0; f < p->funcCount && !scmFailed(status); ++f) {
                // A function whose tree could not be made is left alone.
                if (scmFailed(prgComputeDominators(ds, f))) continue;
                IrFunction& fn = p->functions[f];
                const DfFlowRecord& fr = *fn.flow;
                for (uint32_t j = IR_FIRST_BLOCK; j < fn.blockCapacity && fn.blocks[j].inUse; ++j) {
                    if (fn.blocks[j].dead || !fr.entryOfBlock || fr.entryOfBlock[j] == DF_NONE) continue;
                    const uint32_t* ant = fr.entries[fr.entryOfBlock[j]].c;
                    for (uint32_t k = 0; k < h.count && !scmFailed(status); ++k)
                        if (dfBit(ant, k) && classDominated(h, j, f, k)) status = hoistClass(h, f, j, h.classes[k]);
                }
            }
        }
    }
    dfFreeLiveSets(ds);
    prgFreeBlockLists(ds);
    h.release();
    return status;
}
