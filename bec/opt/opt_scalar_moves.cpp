// Scalar-move propagation: a one-component move of a special register
// (type 22) into a temporary is forwarded into every reader, which then
// reads the special register itself, and the move goes. The class-0 chains
// are used as they stand; they are not updated.
#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kSpecialType = 22;
constexpr uint8_t kCopiedFlag = 0x20;  // "_int" byte (constFlags) bit 5, taken over by the readers
constexpr uint8_t kIrChanged = 0x80;
constexpr uint32_t kAbsolute = 0x02;  // operand modifier word

// Components a writer covers: up to its last written component (for a
// sampler, also up to its address's last component read), within its
// repeat count.
uint32_t writtenComponents(const IrInstr* i) {
    uint32_t n = irWriteMaskCode(i) + 1;
    if (irIsSampleMajor(i->opcode) && irOperandCount(i->src[0]) > n) n = irOperandCount(i->src[0]);
    return n > i->repeat + 1 ? i->repeat + 1 : n;
}

bool refusedReader(uint32_t op) {
    return op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_PM_WR || op == EU_SM_WR || op == EU_SM_REDU ||
           op == EU_SM_RD || op == EU_BLI;
}

// May use `u` read the move's source instead of its destination?
bool useForwards(ScmDataStruct* ds, const IrInstr* m, uint32_t u) {
    const DfUse* use = dfUseAt(ds, u);
    IrInstr* reader = use->instr;
    if (!reader || reader == DF_END_OF_PROGRAM || use->slot > 2 || refusedReader(reader->opcode)) return false;
    const IrOperand& o = reader->src[use->slot];
    if (o.opType != m->dstType || o.reg != m->dstReg || irOperandCount(o) != 1) return false;
    uint32_t naming = 0;
    for (uint32_t s = 0; s < irSourceCount(reader->opcode) && s < 3; ++s) {
        const IrOperand& x = reader->src[s];
        if (x.opType == 14 || x.opType == 21 || x.opType == kSpecialType) return false;
        naming += x.opType == m->dstType && x.reg == m->dstReg;
    }
    return naming <= 1 && !optWritesComponentBetween(m->next, reader, m->src[0].reg, IR_REG_GENERAL);
}

}  // namespace

uint32_t optWritesComponentBetween(IrInstr* from, IrInstr* to, uint32_t reg, uint32_t type) {
    IrInstr* i = from;
    for (; i && i != to; i = i->next) {
        if (!(i->opcode & 4) || i->dstType != type || reg < i->dstReg) continue;
        if (reg - i->dstReg < writtenComponents(i)) return 1;
    }
    // A reader that is not ahead in the list is reached around a loop, past
    // every writer of the function: as good as written.
    return i == to ? 0 : 1;
}

void optForwardScalarMoves(ScmDataStruct* ds, uint32_t func, uint32_t block) {
    IrBlock& b = ds->program->functions[func].blocks[block];
    for (IrInstr* m = b.firstIr; m && m->blockIndex == block;) {
        IrInstr* next = m == b.lastIr ? nullptr : m->next;
        const IrOperand& src = m->src[0];
        if ((m->opcode != EU_FMOV && m->opcode != EU_MOV) || src.opType != kSpecialType || m->repeat != 0 ||
            m->dstWord != 0) {
            m = next;
            continue;
        }
        const uint32_t d = dfLookupReg(ds, m->dstReg, m, 0);
        if (d == DF_NONE || dfDef(ds, d)->instr != m) {
            m = next;
            continue;
        }
        bool redefined = false;
        for (uint32_t x = dfDef(ds, d)->nextInWeb; x != DF_NONE && !redefined; x = dfDef(ds, x)->nextInBucket)
            redefined = dfDef(ds, x)->reg == m->dstReg;
        if (redefined) {
            m = next;
            continue;
        }
        bool forwards = true;
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE && forwards; u = dfUseAt(ds, u)->nextUse)
            forwards = useForwards(ds, m, u);
        if (forwards) {
            for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
                const DfUse* use = dfUseAt(ds, u);
                IrInstr* reader = use->instr;
                IrOperand& o = reader->src[use->slot];
                const uint8_t noRepeat = o.elemFlags & IR_NO_REPEAT;
                // The signs combine; a reader's absolute value drops the
                // move's modifiers whatever they were.
                const uint32_t mods = (o.mods & kAbsolute) ? o.mods : o.mods ^ src.mods;
                o = src;
                o.mods = mods;
                o.elemFlags = uint8_t((src.elemFlags & ~IR_NO_REPEAT) | noRepeat);
                reader->constFlags = uint8_t((reader->constFlags & ~kCopiedFlag) | (m->constFlags & kCopiedFlag));
                if (reader->opcode == EU_MOV && m->opcode == EU_FMOV) reader->opcode = EU_FMOV;
            }
            irRemoveInstr(ds, func, &b, m);
            ds->program->progFlags |= kIrChanged;
        }
        m = next;
    }
}

void optPropagateScalarMoves(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCapacity && fn.blocks[b].inUse; ++b)
            if (!fn.blocks[b].dead) optForwardScalarMoves(ds, f, b);
    }
}
