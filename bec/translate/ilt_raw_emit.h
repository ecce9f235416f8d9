// Instructions that no IL instruction asks for (input loads, output writes,
// fix-ups around the walk), filled field by field on the open instruction.
#pragma once

#include <cstdint>

#include "bec/il/il_instr.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_operands.h"

// The flag byte after `unitGroup`: bit 5 ends the program's output writes.
constexpr uint8_t ILT_END_FLAG = 0x20;
inline void iltSetEndFlag(IrInstr* i, bool on) {
    i->suffixFlags[0] = uint8_t(on ? i->suffixFlags[0] | ILT_END_FLAG : i->suffixFlags[0] & ~ILT_END_FLAG);
}
inline bool iltHasEndFlag(const IrInstr* i) { return (i->suffixFlags[0] & ILT_END_FLAG) != 0; }

inline IrInstr* iltOpenRaw(IrInstr** cursor, uint32_t opcode) {
    IrInstr* o = *cursor;
    o->opcode = opcode;
    return o;
}
// An output write reads its value from source 0 only; the other sources are
// void so that no register looks read at the end of the program.
inline IrInstr* iltOpenEmit(IrInstr** cursor, uint32_t opcode) {
    IrInstr* o = iltOpenRaw(cursor, opcode);
    for (uint32_t k = 1; k < 3; ++k) {
        o->src[k] = IrOperand{};
        o->src[k].opType = IR_REG_VOID;
        o->src[k].indexReg = IR_NO_INDEX;
    }
    return o;
}
inline void iltRawDst(IrInstr* o, uint32_t type, uint32_t reg) {
    o->dstType = type;
    o->dstReg = reg;
    o->dstIndexReg = IR_NO_INDEX;
}
inline void iltRawSrc(IrInstr* o, uint32_t n, uint32_t type, uint32_t reg, uint32_t mods = 0) {
    IrOperand& s = o->src[n];
    s.opType = type;
    s.reg = reg;
    s.chanSel = type == IR_REG_IMMEDIATE ? 0 : reg & 3;
    s.mods = mods;
    s.indexReg = IR_NO_INDEX;
}
// Guarded by the lane execution mask.
inline void iltRawGuard(IrInstr* o) { o->pred[0] = IrPredSlot{ILT_LANE_MASK_PRED, 1, 0, 0}; }

// The IR register of component x of an IL predicate register.
inline uint32_t iltPredicateReg(uint32_t ilReg) {
    uint32_t n = ilReg * 4;
    if (ilReg >= 6144)
        n -= 0x4800;
    else if (ilReg >= 3072)
        n -= 9216;
    return n;
}

// A scratch IL instruction of the program for the composite steps.
inline IlInstr iltScratchOf(ScmDataStruct* ds, uint32_t opcode) {
    IlInstr i{};
    i.ilOpcode = opcode;
    i.ilOwner = ds;
    i.ilVersion = ds->versionToken;
    i.ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
    return i;
}

// Registers of input and output slot components.
inline uint32_t iltInputReg(uint32_t slot, uint32_t c) { return ILT_INPUT_BASE + slot * 4 + c; }
inline uint32_t iltOutputReg(uint32_t slot, uint32_t c) { return ILT_OUTPUT_BASE + slot * 4 + c; }
