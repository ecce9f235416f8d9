// Opcode classes as ranges and masks over the opcode words: a range covers
// every word between two kinds of the table, a mask test ignores the one bit
// that tells two kinds apart.
#include "bec/ir/ir_opcode_classes.h"

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"

namespace {

bool within(uint32_t w, uint32_t first, uint32_t last) { return w >= first && w <= last; }
bool sameBut(uint32_t w, uint32_t word, uint32_t bit) { return (w & ~bit) == (word & ~bit); }

constexpr uint32_t kBit22 = 1u << 22, kBit23 = 1u << 23, kBit24 = 1u << 24;

uint32_t effectiveType(uint32_t type, int32_t saved) {
    return type == IR_REG_HW_GENERAL || type == 35 ? uint32_t(saved) : type;
}
uint32_t effectiveSrcType(const IrOperand& o) {
    return o.opType == IR_REG_HW_GENERAL || o.opType == 35 ? o.savedType : o.opType;
}

// The register of the first component entry of a slot table.
uint32_t firstEntryRegister(const ScmSlotTable& t) { return t.slots[0][0].reg; }

bool readsSource2(uint32_t w) { return w == EU_SEL || w == EU_BFE || within(w, EU_FMAD, EU_DFMA); }

}  // namespace

uint32_t irIsMemoryOpcode(uint32_t w) {
    // LDU, LDT, STU, STT, GM_LD, GM_ST, PM_RD, PM_WR; REDUU, REDUT, GM_REDU; GM_FLUSH.
    return within(w, EU_LDU, EU_PM_WR) || within(w, EU_REDUU, EU_GM_REDU) || w == EU_GM_FLUSH;
}

uint32_t irIsAluOpcode(uint32_t w) {
    return within(w, EU_FMAD, EU_DFMA) || w == EU_SEL || w == EU_BFE || within(w, EU_FADD, EU_FCMP) ||
           within(w, EU_DADD, EU_DCMP) || within(w, EU_IMUL, EU_AND) || within(w, EU_OR, EU_DLDEXP) ||
           within(w, EU_BI, EU_IFALLI) || sameBut(w, EU_REDUU, kBit23) || w == EU_GM_REDU || w == EU_SM_REDU ||
           sameBut(w, EU_ILD_IV, kBit22);
}

uint32_t irIsRegOperandOpcode(uint32_t w) {
    const bool none = w == EU_VOID || within(w, EU_MOVIMM, EU_ENUM) || within(w, EU_SYNC, EU_NOP) || w == EU_GM_FLUSH ||
                      w == EU_ILD || w == EU_ILD_IV || w == EU_ILD_SGV || within(w, EU_CLD, EU_INTP_LINEAR) ||
                      within(w, EU_FFTP, EU_FPTF) || within(w, EU_CHK_SMP, EU_CHK_LSSRC) || w == EU_DUMMY;
    return none ? 0 : 1;
}

bool irSourceReadsRegister(uint32_t w, uint32_t i) {
    switch (i) {
    case 0: return irIsRegOperandOpcode(w) != 0;
    case 1: return irIsAluOpcode(w) != 0;
    case 2: return readsSource2(w);
    default: return false;
    }
}

void lowerAddIndexBase(ScmDataStruct* ds, IrInstr* add, const IrInstr* user, uint32_t reg) {
    uint32_t& imm = add->src[1].reg;
    const uint32_t t = effectiveType(user->dstType, user->dstSavedType);
    if ((user->opcode & 4) && (t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE) && user->dstReg == reg) {
        if (user->dstIndexType == IR_REG_LOOP_COUNTER) return;
        if (t == IR_REG_RELATIVE) {
            if (const IrDeclEntry* e = irFindDeclEntry(ds, user->dstIndexReg)) imm += e->translationWords[0];
            return;
        }
        const bool patch = (user->dstFlags & 0x20) != 0;
        imm += firstEntryRegister(patch ? ds->patchSlots : ds->outputSlots);
        return;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (!irSourceReadsRegister(user->opcode, i)) continue;
        const IrOperand& o = user->src[i];
        const uint32_t st = effectiveSrcType(o);
        if ((st != IR_REG_GENERAL_INDEXED && st != IR_REG_RELATIVE) || o.reg != reg) continue;
        if (o.indexType == IR_REG_LOOP_COUNTER) return;
        if (st == IR_REG_GENERAL_INDEXED && (o.elemFlags & 0x40)) {
            imm += firstEntryRegister(ds->patchSlots);
            return;
        }
        if (const IrDeclEntry* e = irFindDeclEntry(ds, o.indexReg)) imm += e->translationWords[0];
        return;
    }
}

bool irIsPerUseInputLoad(const IrInstr* i) {
    constexpr uint32_t kPerUseImmediate = 0x1000;
    return i->opcode == EU_ILD && i->src[1].opType == IR_REG_IMMEDIATE && (i->src[1].reg & kPerUseImmediate) != 0;
}
