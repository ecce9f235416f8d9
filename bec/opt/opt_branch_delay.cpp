// Branch delay slots: the branch that ends a block moves up past as many as
// four instructions before it that neither write what it reads nor read
// what it writes, so that they execute in its delay slots.
#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kTableEntries = 32;
constexpr uint32_t kMaxSlots = 4;
constexpr uint32_t kLoopCounterRegs[2] = {222, 223};
constexpr uint32_t kIndirectFlowKind = 21;

struct DelayEntry {
    uint32_t bank;
    uint32_t reg;
    uint32_t valid;
    uint32_t written;
};

bool mappedType(uint32_t t) { return t == IR_REG_GENERAL || t == IR_REG_PREDICATE || t == IR_REG_HW_GENERAL; }

// Component k of a physical register, wrapping inside its four components.
uint32_t component(uint32_t reg, uint32_t k) { return (reg & ~3u) | ((reg + k) & 3u); }

bool mapOperand(ScmDataStruct* ds, uint32_t type, uint32_t reg, const IrInstr* i, uint32_t asUse, EuPhysReg* out) {
    IrOperand o{};
    o.opType = type;
    o.reg = reg;
    return raPhysicalRegister(ds, &o, i, asUse, out) != 0;
}

// May the branch move above `i`? A write of what the branch reads, or a
// read of what it writes, keeps it below.
bool independent(ScmDataStruct* ds, const DelayEntry* table, const IrInstr* i) {
    EuPhysReg p{};
    if ((i->opcode & 4) && mappedType(i->dstType) && mapOperand(ds, i->dstType, i->dstReg, i, 0, &p)) {
        for (uint32_t k = 0; k <= i->repeat && k < 4; ++k) {
            if (irIsSampleMajor(i->opcode) && !(i->samplerSlotWord & (1u << k))) continue;
            if (optDelayTableHas(table, p.bank, component(p.number, k), 1)) return false;
        }
    }
    if (irIsStoreWord(i->opcode) && (i->dstType == IR_REG_GENERAL || i->dstType == IR_REG_HW_GENERAL) &&
        mapOperand(ds, i->dstType, i->dstReg, i, 1, &p) && optDelayTableHas(table, p.bank, p.number, 0))
        return false;
    for (uint32_t s = 0; s < irSourceCount(i->opcode) && s < 3; ++s) {
        const IrOperand& o = i->src[s];
        if (!mappedType(o.opType) || !raPhysicalRegister(ds, &o, i, 1, &p)) continue;
        const uint32_t last = (o.elemFlags & IR_NO_REPEAT) ? 0 : i->repeat;
        for (uint32_t k = 0; k <= last && k < 4; ++k)
            if (optDelayTableHas(table, p.bank, component(p.number, k), 0)) return false;
    }
    return i->opcode != EU_SYNC && i->opcode != EU_GM_FLUSH;
}

bool pairedMember(const IrInstr* i) { return i && (i->groupFlags & IR_GROUP_PAIRED); }

void fillBlock(ScmDataStruct* ds, uint32_t func, IrBlock& b, DelayEntry* table) {
    IrInstr* br = b.lastIr;
    if (b.dead || b.flowKind == kIndirectFlowKind || !br || !irIsBranchMajor(br->opcode)) return;
    for (uint32_t k = 0; k < kTableEntries; ++k) table[k] = DelayEntry{};
    EuPhysReg p{};
    if (raPhysicalRegister(ds, &br->src[0], br, 1, &p)) table[0] = DelayEntry{p.bank, p.number, 1, 0};
    if (br->lpcSel != 0) {
        table[1] = DelayEntry{0, kLoopCounterRegs[0], 1, 1};
        table[2] = DelayEntry{0, kLoopCounterRegs[1], 1, 1};
    }
    uint32_t n = 0;
    IrInstr* at = nullptr;
    for (IrInstr* i = br == b.firstIr ? nullptr : br->prev; i; i = i == b.firstIr ? nullptr : i->prev) {
        if (!independent(ds, table, i) || n >= kMaxSlots) break;
        if (i->opcode != EU_VOID && !pairedMember(i->prev)) ++n;
        at = i;
    }
    if (n == 0 || !at) return;
    irRemoveInstr(ds, func, &b, br);
    IrInstr* pos = at;
    if (scmFailed(irInsertInstrInBlock(&pos, ds, br, 1))) return;
    br->delaySlot = n;
}

}  // namespace

uint32_t optDelayTableHas(const void* table, uint32_t bank, uint32_t reg, uint32_t anyEntry) {
    const DelayEntry* t = static_cast<const DelayEntry*>(table);
    for (uint32_t k = 0; k < kTableEntries; ++k)
        if (t[k].valid && t[k].bank == bank && t[k].reg == reg && (anyEntry || t[k].written)) return 1;
    return 0;
}

int32_t optFillBranchDelaySlots(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return SCM_OK;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, sizeof(DelayEntry) * kTableEntries, &mem)) || !mem) return SCM_E_OUTOFMEMORY;
    DelayEntry* table = static_cast<DelayEntry*>(mem);
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCapacity && fn.blocks[b].inUse; ++b) {
            if (!fn.blocks[b].firstIr) break;
            fillBlock(ds, f, fn.blocks[b], table);
        }
    }
    irFree(ds->context, mem);
    return SCM_OK;
}
