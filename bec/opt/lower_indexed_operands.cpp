// Relatively addressed operands get their address computed ahead: an index
// addition into a new temporary right before the instruction, which the
// operand then names with a zero offset.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kLowerTempBase = 37800;
constexpr uint32_t kIndexAddSubOp = 2;
constexpr uint32_t kHullShader = 0xFFFC;
constexpr uint32_t kLaneMaskPredicate = 8216;
constexpr uint16_t kInputIndex = 0xFFFD;  // the index register of an indexed input
constexpr uint8_t kTableInput = 0x20;     // destination flags: writes through a hull input table

bool indexed(uint32_t type) { return type == IR_REG_RELATIVE || type == IR_REG_GENERAL_INDEXED; }

// A packed hull shader runs several patch instances in the lanes of one
// thread: a table write to a later instance moves the lane mask that
// guards it along by that many lanes.
void shiftLaneMask(ScmDataStruct* ds, const IrFunction& f, IrInstr* i) {
    const uint8_t packing = reinterpret_cast<const uint8_t*>(ds->shaderProps)[10] & 0x30;
    if (scmShaderType(ds->versionToken) != kHullShader || !packing || !(i->dstFlags & kTableInput)) return;
    const uint32_t lanes = ds->program->phaseLanes;
    const uint32_t shift = lanes ? (uint32_t(i->dstIndexSel) >> 2) & (lanes - 1) : 0;
    if (!shift) return;
    for (IrInstr* m = i; m && m != f.firstIr; m = m->prev) {
        if (m->opcode == EU_MOVIMM && m->dstType == IR_REG_PREDICATE && m->dstReg == kLaneMaskPredicate) {
            m->src[0].reg <<= shift;
            return;
        }
    }
}

}  // namespace

uint32_t lowerNewTemp(ScmDataStruct* ds) { return (++ds->program->lowerTemp - kLowerTempBase) * 4; }

uint32_t lowerEmitIndexAdd(ScmDataStruct* ds, IrInstr* instr, uint32_t base, uint32_t offset, IrInstr** link,
                           uint32_t indexReg) {
    const uint32_t t = lowerNewTemp(ds);
    IrInstr* add = instr;
    if (scmFailed(irInsertInstrInBlock(&add, ds, nullptr, 1))) {
        ds->program->lowerOutOfMemory = 1;
        return IR_NONE;
    }
    add->opcode = EU_IADD_INDEX;
    add->subOp = kIndexAddSubOp;
    add->dstType = IR_REG_GENERAL;
    add->dstReg = t;
    add->dstFlags &= uint8_t(~0x18);
    add->dstWord = 0;
    add->dstResultMod = 0;
    add->dstIndexReg = uint16_t(indexReg);
    add->src[0].opType = IR_REG_GENERAL;
    add->src[0].reg = base;
    add->src[1].opType = IR_REG_IMMEDIATE;
    add->src[1].reg = offset;
    add->servedInstr = instr;
    add->repeat = 0;
    const uint32_t firstSlot = ds->program->inputBaseSlot;
    if (indexReg == kInputIndex && ds->indexedInputs && firstSlot) {
        // Indexed inputs are numbered from the first slot the index may reach.
        add->src[1].reg = offset - 4 * firstSlot;
        add->branchMark |= IR_SIGNED;
    }
    if (link) *link = nullptr;
    return t;
}

void lowerResolveIndexedOperands(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b) {
            IrBlock& blk = f.blocks[b];
            if (blk.dead || !blk.firstIr) continue;
            IrInstr* last = blk.lastIr;
            for (IrInstr* i = blk.firstIr; i; i = i == last ? nullptr : i->next) {
                if ((i->opcode & 4) && indexed(i->dstType)) {
                    shiftLaneMask(ds, f, i);
                    const uint32_t t =
                        lowerEmitIndexAdd(ds, i, i->dstReg, i->dstIndexSel, &i->dstIndexInstr, i->dstIndexReg);
                    if (t == IR_NONE) return;
                    i->dstReg = t;
                    i->dstIndexSel = 0;
                }
                for (uint32_t s = 0; s < irSourceCount(i->opcode) && s < 3; ++s) {
                    IrOperand& o = i->src[s];
                    if (!indexed(o.opType)) continue;
                    const uint32_t t = lowerEmitIndexAdd(ds, i, o.reg, o.indexSel, &i->srcIndexInstr[s], o.indexReg);
                    if (t == IR_NONE) return;
                    o.reg = t;
                    o.indexSel = 0;
                }
            }
        }
    }
}
