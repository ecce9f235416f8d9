// Rewriting from the lattice: instructions whose written components are all
// known become immediate moves (one per component when the values differ)
// or moves of a constant register, known sources become immediates or
// constant-register operands, and branches on a known condition lose the
// side that can never run.
#include <cstring>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/opt_fold.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint8_t kFlowChanged = 0x02;  // program structure flags
constexpr uint8_t kIrChanged = 0x80;
constexpr uint8_t kKeepMark = 0x80;  // the "_End" flag byte's bit 7
constexpr uint32_t kShiftForm = 0x08;
constexpr uint32_t kNegate = 1;
constexpr uint32_t kArrayFirst = 0xC9000;
constexpr uint32_t kJumpKind = 5;

bool integerSource(uint32_t op) {
    return irOpInRange(op, EU_IMUL, EU_AND) || irOpInRange(op, EU_OR, EU_DLDEXP) ||
           irOpInRange(op, EU_IMULI, EU_LPCMPI) || irOpInRange(op, EU_DEALI, EU_BFMSK_OWI) || op == EU_FXTFP;
}

FoldInstrLinks* linksOf(const IrInstr* i) { return static_cast<FoldInstrLinks*>(i->passPointer); }

// `to` follows `from` in the function's list (a forward branch); the walk is
// bounded by the function's end.
bool follows(const IrInstr* from, const IrInstr* to) {
    if (!to) return false;
    for (const IrInstr* x = from->next; x; x = x->next)
        if (x == to) return true;
    return false;
}

// Removes `from` up to, not including, `end`.
void removeRange(ScmDataStruct* ds, IrInstr* from, const IrInstr* end) {
    for (IrInstr* x = from; x && x != end;) {
        IrInstr* next = x->next;
        irRemoveInstrInPlace(ds, x);
        x = next;
    }
}

void becomeImmediateMove(IrInstr* i, uint32_t value) {
    i->opcode = EU_MOVIMM;
    i->src[0].opType = IR_REG_IMMEDIATE;
    i->src[0].reg = value;
    i->src[0].mods = 0;
    i->src[0].elemFlags &= uint8_t(~IR_NO_REPEAT);
    for (uint32_t s = 1; s < 3; ++s) i->src[s].opType = IR_REG_VOID;
    i->dstShift = 0;
    i->dstResultMod = 0;
    i->subOp = 0;
    i->compareMode = 0;
    i->branchMark &= uint8_t(~IR_SIGNED);
    if (FoldInstrLinks* l = linksOf(i)) l->src[0][0].hasDef = 0;
}

// 1 when the instruction was rewritten as a whole; *resume is the last
// instruction it became.
bool rewriteWhole(ScmDataStruct* ds, IrInstr* i, IrInstr** resume) {
    FoldInstrLinks* l = linksOf(i);
    const uint32_t mask = optFoldWrittenMask(i);
    FoldCell* cells[4] = {};
    uint32_t count = 0, consts = 0, regs = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        if (!((mask >> k) & 1)) continue;
        FoldCell* c = l->cell[k];
        if (!c || !c->visited) return false;
        if (c->state == FOLD_CONSTANT)
            ++consts;
        else if (c->state == FOLD_CONST_REG)
            ++regs;
        else
            return false;
        cells[count++] = c;
    }
    if (!count || (consts && regs)) return false;
    // Components must be 0 to the repeat count for a one-instruction form.
    if (mask != (2u << (count - 1)) - 1) return false;
    if (regs) {
        for (uint32_t k = 1; k < count; ++k)
            if (cells[k]->value != optFoldAdvance(cells[0]->value, k) || cells[k]->extra != cells[0]->extra)
                return false;
        i->opcode = EU_FMOV;
        i->src[0].opType = IR_REG_BANK_CONST;
        i->src[0].reg = cells[0]->value;
        i->src[0].mods = cells[0]->extra == 1 ? 1 : 0;
        i->src[0].elemFlags &= uint8_t(~IR_NO_REPEAT);
        for (uint32_t s = 1; s < 3; ++s) i->src[s].opType = IR_REG_VOID;
        // What the cells hold is the register's value as it is.
        i->dstShift = 0;
        i->dstResultMod = 0;
        i->subOp = 0;
        i->branchMark &= uint8_t(~IR_SIGNED);
        *resume = i;
        return true;
    }
    bool equal = true;
    for (uint32_t k = 1; k < count; ++k) equal = equal && cells[k]->value == cells[0]->value;
    if (equal) {
        becomeImmediateMove(i, cells[0]->value);
        *resume = i;
        return true;
    }
    const uint32_t values[4] = {cells[0]->value, count > 1 ? cells[1]->value : 0, count > 2 ? cells[2]->value : 0,
                                count > 3 ? cells[3]->value : 0};
    const uint32_t dst = i->dstReg, type = i->dstType;
    becomeImmediateMove(i, values[0]);
    i->repeat = 0;
    IrInstr* at = i;
    for (uint32_t k = 1; k < count; ++k) {
        IrInstr* pos = at;
        if (scmFailed(irInsertInstrInBlock(&pos, ds, nullptr, 0))) break;
        pos->opcode = EU_MOVIMM;
        // The new move writes the same register file as the one it splits.
        pos->dstType = type;
        pos->dstReg = optFoldAdvance(dst, k);
        pos->src[0].opType = IR_REG_IMMEDIATE;
        pos->src[0].reg = values[k];
        for (uint32_t s = 1; s < 3; ++s) pos->src[s].opType = IR_REG_VOID;
        if (!optFoldLinks(ds, pos)) break;
        optFoldMoveCell(ds, i, k, pos, 0);
        at = pos;
    }
    *resume = at;
    return true;
}

// The cell that defines component j of source s.
FoldCell* sourceDefCell(const IrInstr* i, uint32_t s, uint32_t j) {
    const FoldInstrLinks* l = linksOf(i);
    return optFoldDefCell(l->src[s][j], optFoldAdvance(i->src[s].reg, j));
}

// Samples, memory operations and input loads read their sources from
// register fields (what takes an immediate there is decided when
// immediates are legalised, never here): the vertex of a load at a run-time
// vertex stays the register that holds it.
bool registerSources(uint32_t op) {
    const uint32_t plain = op & 0xFF7FFFFFu;
    return euIsMemoryOpcode(plain) || euIsSampleOpcode(op) || irOpInRange(op, EU_ILD, EU_ILD_SGV);
}

bool rewriteSources(IrInstr* i) {
    FoldInstrLinks* l = linksOf(i);
    if (registerSources(i->opcode)) return false;
    bool changed = false;
    const uint32_t last = i->repeat < 3 ? i->repeat : 3;
    for (uint32_t s = 0; s < (i->opcode & 3); ++s) {
        IrOperand& o = i->src[s];
        if (o.opType == IR_REG_GENERAL_INDEXED || o.opType == IR_REG_RELATIVE || !l->src[s][0].hasDef) continue;
        if (o.opType == IR_REG_GENERAL && o.reg >= kArrayFirst) continue;
        // An absolute value on the operand cannot be folded into a value.
        if (o.mods & ~kNegate) continue;
        FoldCell* c0 = sourceDefCell(i, s, 0);
        if (!c0 || (c0->state != FOLD_CONSTANT && c0->state != FOLD_CONST_REG)) continue;
        bool ok = true;
        for (uint32_t j = 1; j <= last && ok; ++j) {
            if (o.elemFlags & IR_NO_REPEAT) {
                ok = false;
                break;
            }
            FoldCell* c = l->src[s][j].hasDef ? sourceDefCell(i, s, j) : nullptr;
            if (!c || c->state != c0->state) {
                ok = false;
            } else if (c->state == FOLD_CONST_REG) {
                ok = c->value == optFoldAdvance(c0->value, j) && c->extra == c0->extra;
            }
        }
        if (!ok) continue;
        if (c0->state == FOLD_CONST_REG) {
            o.opType = IR_REG_BANK_CONST;
            o.reg = c0->value;
            if (c0->extra == 1) o.mods = optFoldComposeModifiers(o.mods, 1);
            changed = true;
            continue;
        }
        if (last != 0) continue;
        uint32_t v = c0->value;
        if (o.mods == kNegate) v = integerSource(i->opcode) ? 0u - v : v ^ 0x80000000u;
        o.mods = 0;
        if (s == 0 && (i->opcode & kShiftForm) && i->subOp != 0) {
            const int32_t sh = int32_t(i->subOp);
            v = sh > 0 ? v << (sh & 31) : v >> ((-sh) & 31);
            i->subOp = 0;
        }
        o.opType = IR_REG_IMMEDIATE;
        o.reg = v;
        changed = true;
    }
    return changed;
}

bool skipped(const IrInstr* i) {
    return i->opcode == EU_DEALI || i->opcode == EU_BLI || (i->suffixFlags[0] & kKeepMark) ||
           (i->groupFlags2 & IR_SETS_CC);
}

}  // namespace

void optFoldMoveCell(ScmDataStruct* ds, IrInstr* from, uint32_t k, IrInstr* to, uint32_t m) {
    FoldInstrLinks* src = linksOf(from);
    FoldInstrLinks* dst = optFoldLinks(ds, to);
    if (!src || !dst || k > 3 || m > 3) return;
    FoldCell* cell = src->cell[k];
    if (!cell) return;
    const uint32_t reg = optFoldAdvance(from->dstReg, k);
    for (FoldUseEdge* e = cell->uses; e; e = e->next) {
        if (e->kind != FOLD_USER_INSTR) continue;
        IrInstr* u = static_cast<IrInstr*>(e->user);
        FoldInstrLinks* ul = linksOf(u);
        if (!ul) continue;
        for (uint32_t s = 0; s < (u->opcode & 3); ++s) {
            const IrOperand& o = u->src[s];
            if (o.opType == IR_REG_GENERAL_INDEXED || o.opType == IR_REG_RELATIVE) continue;
            FoldLink& link = ul->src[s][0];
            if (link.def == from && !link.byPhi && o.reg == reg) link.def = to;
        }
    }
    dst->cell[m] = cell;
    src->cell[k] = nullptr;
    cell->definer = to;
    cell->comp = m;
}

void optFoldBranch(ScmDataStruct* ds, IrInstr* b, uint32_t v) {
    const uint32_t kind = b->flowKind;
    if (kind >= 1 && kind <= 4 && b->src[0].mods == kNegate) v = v == 0;
    IrInstr* t = b->target;
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 12: {
        // Only a forward branch skips a then-part.
        if (!follows(b, t)) return;
        if (v != 0) {
            removeRange(ds, b->next, t);
        } else {
            IrInstr* j = t->prev;
            if (j && j != b && j->flowKind == kJumpKind && j->target != j && follows(j, j->target))
                removeRange(ds, j, j->target);
        }
        irRemoveInstrInPlace(ds, b);
        return;
    }
    case 6:
    case 8:
        if (v != 0) {
            if (t == b) return;
            if (!follows(b, t)) return;
            removeRange(ds, b, t);
        } else {
            b->subOp = 0;
        }
        return;
    case IR_FLOW_CALL:
    case IR_FLOW_CALL_COND:
        if (v != 0) {
            b->subOp = 7;
            b->flowKind = IR_FLOW_CALL;
        } else {
            irRemoveInstrInPlace(ds, b);
        }
        return;
    default: return;
    }
}

void optFoldRewrite(ScmDataStruct* ds) {
    IrProgram& p = *ds->program;
    FoldState* st = optFoldState(ds);
    bool changed = false;
    for (uint32_t f = 0; f < p.funcCount; ++f) {
        const uint32_t n = st->funcs[f].records;
        for (uint32_t b = IR_FIRST_BLOCK; b < n; ++b) {
            IrBlock& blk = p.functions[f].blocks[b];
            for (IrInstr* i = blk.firstIr; i;) {
                const bool wasLast = i == blk.lastIr;
                IrInstr* next = wasLast ? nullptr : i->next;
                FoldInstrLinks* l = linksOf(i);
                if (!l || skipped(i)) {
                    i = next;
                    continue;
                }
                if (i->opcode == EU_B) {
                    const IrOperand& c = i->src[0];
                    FoldCell* cell =
                        c.opType != IR_REG_IMMEDIATE && l->src[0][0].hasDef ? sourceDefCell(i, 0, 0) : nullptr;
                    if (cell && cell->state == FOLD_CONSTANT) {
                        p.structFlags |= kFlowChanged;
                        changed = true;
                        optFoldBranch(ds, i, cell->value);
                        // A branch ends its block; what followed it now
                        // belongs to the blocks that are formed again.
                        break;
                    }
                }
                IrInstr* resume = i;
                if ((i->opcode & 4) && rewriteWhole(ds, i, &resume)) {
                    changed = true;
                    if (resume != i) {
                        i = resume == blk.lastIr ? nullptr : resume->next;
                        continue;
                    }
                } else if (rewriteSources(i)) {
                    changed = true;
                }
                i = next;
            }
        }
    }
    if (changed) p.structFlags |= kIrChanged;
}
