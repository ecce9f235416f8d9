// Branch offsets, once every instruction has its position and code word: each
// branch's offset goes into its slot word and into its group's code word, and
// every patched place is kept as a fixup record for the passes that move code
// later. Functions entered through a table learn the code word they start at.
#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

int32_t euInitFixupList(ScmDataStruct* ds) {
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(EU_FIXUP_GROWTH) * sizeof(ScmFixupRecord), &p)))
        return SCM_E_OUTOFMEMORY;
    // A list of an earlier encoding of this data struct is replaced.
    irFree(ds->context, ds->fixups);
    ds->fixups = static_cast<ScmFixupRecord*>(p);
    ds->fixupCount = 0;
    ds->fixupCapacity = EU_FIXUP_GROWTH;
    return SCM_OK;
}

ScmFixupRecord* euAppendFixup(ScmDataStruct* ds, ScmFixupRecord** records, uint32_t* count, uint32_t* capacity) {
    if (!*records) return nullptr;
    ++*count;
    if (*count >= *capacity) {
        const uint32_t old = *capacity;
        if (scmFailed(irGrowArray(ds->context, records, capacity, EU_FIXUP_GROWTH, sizeof(ScmFixupRecord)))) {
            --*count;
            return nullptr;
        }
        // The remapping later expects every moved flag to start clear, and
        // not every client's grow callback zeroes what it adds.
        std::memset(*records + old, 0, uint64_t(*capacity - old) * sizeof(ScmFixupRecord));
    }
    ScmFixupRecord* r = *records + (*count - 1);
    std::memset(r, 0, sizeof *r);
    return r;
}

namespace {

IrInstr* groupFirst(IrInstr* i) {
    while (i->prev && (i->prev->groupFlags & IR_GROUP_PAIRED)) i = i->prev;
    return i;
}

// The instruction a branch goes to, or null.
IrInstr* branchTarget(ScmDataStruct* ds, const IrInstr* s) {
    if (s->target) return s->target;
    if ((s->flowKind == IR_FLOW_CALL || s->flowKind == IR_FLOW_CALL_COND) && s->opcode != EU_BLI) {
        uint32_t cursor = IR_NONE, callee = IR_NONE;
        if (prgResolveInterfaceCall(ds, s->ifaceIndex, &cursor, s->callSite, &callee) &&
            callee < ds->program->funcCount)
            return ds->program->functions[callee].firstIr;
    }
    return nullptr;
}

// Forms whose offset field holds operands: the record is kept, nothing is written.
bool offsetFieldHoldsOperands(uint32_t op) {
    return euIsThreeSourceFma(op) || op == EU_SEL || op == EU_BFE || euIsTwoSourceAlu(op) ||
           euInRange(op, EU_BI, EU_IFALLI) || op == EU_REDUU || op == EU_REDUT || op == EU_GM_REDU ||
           op == EU_SM_REDU || op == EU_ILD_IV || op == EU_ILD_IVO;
}

void patchBranch(IrInstr* s, const IrInstr* t, ScmFixupRecord* r) {
    r->bundleIndex = s->bundleIndex;
    r->targetBundle = t->bundleIndex;
    r->instrIndex = s->finalIndex;
    r->targetIndex = t->finalIndex;
    r->bundleIndexCopy = s->bundleIndex;
    IrInstr* g = groupFirst(s);
    if (s->opcode == EU_JUMP && !euField(s->slotWord, 31, 1)) {
        r->absolute = 1;
        s->listMarks |= IR_LOCATION_MARK;
        euSetField(s->slotWord, 13, 17, t->finalIndex);
        euSetField(g->code[1], 13, 17, t->bundleIndex);
        return;
    }
    if (s->opcode != EU_JUMP && offsetFieldHoldsOperands(s->opcode)) return;
    r->absolute = 0;
    euSetField(s->slotWord, 13, 17, (t->finalIndex - s->finalIndex) & EU_BRANCH_OFFSET_MASK);
    euSetField(g->code[1], 13, 17, (t->bundleIndex - s->bundleIndex) & EU_BRANCH_OFFSET_MASK);
}

// The IADDI in front of a call without a target builds its return address.
void patchReturnAddress(IrInstr* s, ScmFixupRecord* r) {
    IrInstr* add = s->prev;
    if (add) {
        euSetField(add->slotWord, 13, 13, (0u - s->finalIndex) & EU_RETURN_IMM_MASK);
        euSetField(groupFirst(add)->code[0], 13, 13, (0u - s->bundleIndex) & EU_RETURN_IMM_MASK);
    }
    r->bundleIndex = s->bundleIndex;
    r->returnAddress = 1;
}

}  // namespace

int32_t euPatchBranches(ScmDataStruct* ds) {
    if (scmFailed(euInitFixupList(ds))) return SCM_E_OUTOFMEMORY;
    IrProgram* prog = ds->program;
    for (uint32_t f = 0; f < prog->funcCount; ++f) {
        IrFunction& fn = prog->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCount + IR_FIRST_BLOCK; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (!blk.inUse || !blk.firstIr) continue;
            for (IrInstr* s = blk.firstIr; s; s = s->next) {
                IrInstr* t = branchTarget(ds, s);
                const bool returnAddress = !t && s->opcode == EU_BLI;
                if (t || returnAddress) {
                    ScmFixupRecord* r = euAppendFixup(ds, &ds->fixups, &ds->fixupCount, &ds->fixupCapacity);
                    if (!r) return SCM_E_OUTOFMEMORY;
                    if (t)
                        patchBranch(s, t, r);
                    else
                        patchReturnAddress(s, r);
                }
                if (s == blk.lastIr) break;
            }
        }
    }
    if (ds->callTableMode & 1)
        for (uint32_t e = 0; prog->callTable && e < prog->callTableCount; ++e) {
            ScmCallEntry& entry = prog->callTable[e];
            entry.flags &= uint8_t(~SCM_CALL_ENTRY_MOVED);
            if (entry.function < prog->funcCount && prog->functions[entry.function].firstIr)
                entry.codeWord = prog->functions[entry.function].firstIr->bundleIndex;
        }
    return SCM_OK;
}
