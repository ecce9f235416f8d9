// Merge-block duplication: a small merge block whose phi brings a constant
// from one predecessor and something else from the other is copied into the
// predecessor that jumps to it, and its instructions join the predecessor
// that falls into it. The SSA links and use edges are repaired so that each
// copy reads the value of its own path, and new phis at the emptied block
// merge the two copies for the readers after it; the next propagation round
// then folds the copy on the constant path.
#include <cstring>
#include <vector>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/opt_fold.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint8_t kFlowChanged = 0x02;  // program structure flags
constexpr uint32_t kJumpKind = 5;

FoldInstrLinks* linksOf(const IrInstr* i) { return static_cast<FoldInstrLinks*>(i->passPointer); }

template <typename Visit>
void eachInstr(IrBlock& b, Visit visit) {
    for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next) visit(i);
}

bool userInside(const FoldUseEdge* e, uint32_t func, uint32_t block) {
    if (e->kind == FOLD_USER_PHI) {
        const FoldPhi* p = static_cast<const FoldPhi*>(e->user);
        return p->func == func && p->block == block;
    }
    const IrInstr* i = static_cast<const IrInstr*>(e->user);
    return i->funcIndex == func && i->blockIndex == block;
}

bool hasUseInside(const FoldCell* c, uint32_t func, uint32_t block) {
    for (const FoldUseEdge* e = c ? c->uses : nullptr; e; e = e->next)
        if (userInside(e, func, block)) return true;
    return false;
}

FoldPhiOperand* operandFrom(FoldPhi* phi, uint32_t source) {
    for (FoldPhiOperand* o = phi->operands; o; o = o->next)
        if (o->source == source) return o;
    return nullptr;
}

int32_t addUse(ScmDataStruct* ds, FoldCell* cell, uint32_t kind, void* user) {
    if (!cell) return SCM_OK;
    FoldUseEdge* e = foldPoolNew<FoldUseEdge>(ds, &optFoldState(ds)->edges);
    if (!e) return SCM_E_OUTOFMEMORY;
    *e = FoldUseEdge{cell, kind, user, cell->uses};
    cell->uses = e;
    return SCM_OK;
}

uint32_t predecessorCount(const IrBlock& b) {
    uint32_t n = 0;
    for (uint32_t p : b.preds) n += p != IR_NONE;
    return n;
}
uint32_t successorCount(const IrBlock& b) { return (b.succ[0] != IR_NONE) + (b.succ[1] != IR_NONE); }

// A predecessor of J whose phi operands bring a constant (step 2).
bool bringsConstant(ScmDataStruct* ds, uint32_t func, uint32_t j, uint32_t c) {
    FoldBlockInfo& info = optFoldState(ds)->funcs[func].blocks[j];
    bool qualified = false;
    for (FoldPhi* phi = info.phis; phi; phi = phi->next) {
        FoldPhiOperand* o = operandFrom(phi, func << 16 | c);
        if (!o || !hasUseInside(phi->cell, func, j)) continue;
        if (!o->link.hasDef) return qualified;
        if (phi->cell && (phi->cell->state == FOLD_CONSTANT || phi->cell->state == FOLD_CONST_REG)) continue;
        if (o->link.byPhi) return false;
        const FoldInstrLinks* l = linksOf(static_cast<IrInstr*>(o->link.def));
        if (!l || !l->cell[0] || l->cell[0]->state != FOLD_CONSTANT) return false;
        qualified = true;
    }
    return qualified;
}

bool blocksCopying(const IrInstr* i) {
    return euIsSampleOpcode(i->opcode) || i->opcode == EU_PM_RD || i->opcode == EU_PM_WR ||
           irIsCallOrReturnKind(i->flowKind) || i->flowKind == IR_FLOW_PROGRAM_END || (i->groupFlags & IR_GROUP_PAIRED);
}

struct Thread {
    ScmDataStruct* ds;
    uint32_t func, j, t, f;
    std::vector<IrInstr*> originals, copies;
    std::vector<FoldPhi*> oldPhis;
};

IrBlock& blockAt(ScmDataStruct* ds, uint32_t func, uint32_t b) { return ds->program->functions[func].blocks[b]; }

void dropUses(ScmDataStruct* ds, uint32_t func, uint32_t p, uint32_t j) {
    eachInstr(blockAt(ds, func, p), [&](IrInstr* x) {
        FoldInstrLinks* l = linksOf(x);
        for (uint32_t k = 0; l && k < 4; ++k) {
            FoldCell* c = l->cell[k];
            if (!c) continue;
            for (FoldUseEdge** e = &c->uses; *e;) {
                if ((*e)->kind == FOLD_USER_PHI && userInside(*e, func, j))
                    *e = (*e)->next;
                else
                    e = &(*e)->next;
            }
        }
    });
}

// New phis at J for the values of J read after it (step 7).
int32_t splitPhis(Thread& th) {
    ScmDataStruct* ds = th.ds;
    FoldState* st = optFoldState(ds);
    FoldBlockInfo& info = st->funcs[th.func].blocks[th.j];
    for (FoldPhi* p = info.phis; p; p = p->next) th.oldPhis.push_back(p);
    info.phis = nullptr;
    IrBlock& jb = blockAt(ds, th.func, th.j);
    if (jb.succ[0] == IR_EXIT_BLOCK && jb.succ[1] == IR_NONE) return SCM_OK;
    for (uint32_t n = 0; n < th.originals.size(); ++n) {
        IrInstr* x = th.originals[n];
        FoldInstrLinks* l = linksOf(x);
        for (uint32_t k = 0; k < 4; ++k) {
            FoldCell* c = l->cell[k];
            if (!c) continue;
            bool outside = false;
            for (FoldUseEdge* e = c->uses; e && !outside; e = e->next)
                outside = e->kind == FOLD_USER_PHI || !userInside(e, th.func, th.j);
            if (!outside) continue;
            const uint32_t reg = optFoldAdvance(x->dstReg, k);
            FoldRegEntry* entry = optSsaFindReg(ds, x->dstType, reg);
            FoldPhi* phi = foldPoolNew<FoldPhi>(ds, &st->phis);
            FoldCell* cell = foldPoolNew<FoldCell>(ds, &st->cells);
            if (!phi || !cell) return SCM_E_OUTOFMEMORY;
            *phi = FoldPhi{th.func, th.j,      reg,  entry ? entry->counter++ : 0, x->dstType, 1, nullptr,
                           cell,    info.phis, entry};
            info.phis = phi;
            cell->definer = phi;
            for (uint32_t pr : jb.preds) {
                if (pr == IR_NONE) continue;
                FoldPhiOperand* o = foldPoolNew<FoldPhiOperand>(ds, &st->phiOperands);
                if (!o) return SCM_E_OUTOFMEMORY;
                *o = FoldPhiOperand{FoldLink{n, 0, 1, x}, reg, x->dstType, th.func << 16 | pr, phi->operands};
                phi->operands = o;
            }
            for (FoldUseEdge* e = c->uses; e; e = e->next) {
                if (e->kind != FOLD_USER_PHI && userInside(e, th.func, th.j)) continue;
                if (scmFailed(addUse(ds, cell, e->kind, e->user))) return SCM_E_OUTOFMEMORY;
                const FoldLink to{phi->version, 1, 1, phi};
                if (e->kind == FOLD_USER_PHI) {
                    for (FoldPhiOperand* o = static_cast<FoldPhi*>(e->user)->operands; o; o = o->next)
                        if (o->link.hasDef && !o->link.byPhi && o->link.def == x && o->reg == reg) o->link = to;
                } else {
                    IrInstr* u = static_cast<IrInstr*>(e->user);
                    FoldInstrLinks* ul = linksOf(u);
                    for (uint32_t s = 0; ul && s < 3; ++s)
                        for (uint32_t q = 0; q < 4; ++q) {
                            FoldLink& link = ul->src[s][q];
                            if (link.hasDef && !link.byPhi && link.def == x && optFoldAdvance(u->src[s].reg, q) == reg)
                                link = to;
                        }
                }
                e->kind = FOLD_USER_PHI;
                e->user = phi;
            }
        }
    }
    return SCM_OK;
}

// The link a source of J's instruction takes in block `from`: an operand of
// J's phi from that block, or the copy of an instruction of J.
bool isOldPhi(const Thread& th, const void* def) {
    for (const FoldPhi* p : th.oldPhis)
        if (p == def) return true;
    return false;
}

int32_t relinkSources(Thread& th, IrInstr* y, uint32_t from, bool copy) {
    ScmDataStruct* ds = th.ds;
    FoldInstrLinks* l = linksOf(y);
    for (uint32_t s = 0; s < 3; ++s)
        for (uint32_t q = 0; q < 4; ++q) {
            FoldLink& link = l->src[s][q];
            if (!link.hasDef) continue;
            if (link.byPhi && isOldPhi(th, link.def)) {
                FoldPhiOperand* o = operandFrom(static_cast<FoldPhi*>(link.def), th.func << 16 | from);
                if (!o) continue;
                link = o->link;
            } else if (copy && !link.byPhi) {
                for (size_t k = 0; k < th.copies.size(); ++k)
                    if (th.originals[k] == link.def) link.def = th.copies[k];
            } else if (!copy) {
                continue;
            }
            if (scmFailed(addUse(ds, optFoldDefCell(link, optFoldAdvance(y->src[s].reg, q)), FOLD_USER_INSTR, y)))
                return SCM_E_OUTOFMEMORY;
        }
    return SCM_OK;
}

int32_t copyBlock(Thread& th) {
    ScmDataStruct* ds = th.ds;
    FoldState* st = optFoldState(ds);
    IrBlock& tb = blockAt(ds, th.func, th.t);
    IrInstr* jumpToJ = tb.lastIr;
    IrInstr* pos = jumpToJ;
    for (IrInstr* x : th.originals) {
        if (scmFailed(irInsertInstrInBlock(&pos, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
        IrInstr* y = pos;
        irCopyInstr(x, y);
        y->passPointer = nullptr;
        y->branchMark &= uint8_t(~IR_BRANCH_TARGET);
        y->funcIndex = th.func;
        y->blockIndex = th.t;
        FoldInstrLinks* l = optFoldLinks(ds, y);
        if (!l) return SCM_E_OUTOFMEMORY;
        const FoldInstrLinks* xl = linksOf(x);
        std::memcpy(l->src, xl->src, sizeof l->src);
        std::memcpy(l->entryCell, xl->entryCell, sizeof l->entryCell);
        th.copies.push_back(y);
        for (uint32_t k = 0; k < 4; ++k) {
            FoldCell* c = xl->cell[k];
            if (!c) continue;
            FoldCell* n = foldPoolNew<FoldCell>(ds, &st->cells);
            if (!n) return SCM_E_OUTOFMEMORY;
            n->definer = y;
            n->comp = k;
            l->cell[k] = n;
            if (FoldRegEntry* e = optSsaFindReg(ds, y->dstType, optFoldAdvance(y->dstReg, k)))
                l->version[k] = e->counter++;
            for (FoldUseEdge* e = c->uses; e; e = e->next)
                if (e->kind == FOLD_USER_PHI || !userInside(e, th.func, th.j))
                    if (scmFailed(addUse(ds, n, e->kind, e->user))) return SCM_E_OUTOFMEMORY;
        }
        if (scmFailed(relinkSources(th, y, th.t, true))) return SCM_E_OUTOFMEMORY;
    }
    irRemoveInstr(ds, th.func, &tb, jumpToJ);
    return SCM_OK;
}

int32_t relinkBlock(Thread& th) {
    IrBlock& fb = blockAt(th.ds, th.func, th.f);
    IrBlock& jb = blockAt(th.ds, th.func, th.j);
    jb.firstIr->branchMark &= uint8_t(~IR_BRANCH_TARGET);
    fb.lastIr = jb.lastIr;
    for (IrInstr* x : th.originals) {
        x->blockIndex = th.f;
        if (scmFailed(relinkSources(th, x, th.f, false))) return SCM_E_OUTOFMEMORY;
    }
    return SCM_OK;
}

// An always-taken jump behind `after` in its block, to block `to`.
int32_t appendJump(ScmDataStruct* ds, IrInstr* after, uint32_t func, uint32_t to) {
    IrInstr* target = blockAt(ds, func, to).firstIr;
    IrInstr* pos = after;
    if (!target || scmFailed(irInsertInstrInBlock(&pos, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
    pos->opcode = EU_B;
    pos->dstType = IR_REG_VOID;
    for (IrOperand& o : pos->src) o.opType = IR_REG_VOID;
    pos->subOp = 7;
    pos->flowKind = kJumpKind;
    pos->target = target;
    pos->targetSeq = to;
    target->branchMark |= IR_BRANCH_TARGET;
    return optFoldLinks(ds, pos) ? SCM_OK : SCM_E_OUTOFMEMORY;
}

// Shape checks (step 3 and 4) and the choice of the copy target; 1 to go on.
bool shapeFits(ScmDataStruct* ds, uint32_t func, uint32_t j, uint32_t c, uint32_t* t, uint32_t* f) {
    IrFunction& fn = ds->program->functions[func];
    const uint32_t n = optFoldState(ds)->funcs[func].records;
    IrBlock& jb = fn.blocks[j];
    IrBlock& cb = fn.blocks[c];
    if (c < IR_FIRST_BLOCK || cb.succ[0] != j || cb.succ[1] != IR_NONE) return false;
    uint32_t k = IR_NONE;
    if (predecessorCount(cb) > 1) return false;
    for (uint32_t p : cb.preds)
        if (p != IR_NONE) k = p;
    if (predecessorCount(jb) != 2) return false;
    uint32_t d = IR_NONE;
    for (uint32_t p : jb.preds)
        if (p != IR_NONE && p != c) d = p;
    if (d == IR_NONE || d < IR_FIRST_BLOCK || d >= n) return false;
    IrBlock& db = fn.blocks[d];
    if (successorCount(db) > 1) return false;
    for (uint32_t p : db.preds)
        if (p != IR_NONE && p != k) return false;
    bool copyable = jb.firstIr != nullptr;
    eachInstr(jb, [&](IrInstr* i) { copyable = copyable && !blocksCopying(i); });
    if (!copyable) return false;
    const IrInstr* lc = cb.lastIr;
    const IrInstr* ld = db.lastIr;
    const bool cJumps = lc && irIsBranchWord(lc->opcode) && lc->target == jb.firstIr;
    const bool dJumps = ld && irIsBranchWord(ld->opcode) && ld->target == jb.firstIr;
    *t = cJumps ? c : d;
    *f = cJumps ? d : c;
    // The copy target ends in an unconditional jump to J; the other block
    // falls into J right before it and ends in no branch.
    const IrInstr* lt = fn.blocks[*t].lastIr;
    const IrInstr* lf = fn.blocks[*f].lastIr;
    if (!(cJumps || dJumps) || !lt || lt->flowKind != kJumpKind || lt->subOp != 7 || lt->pred[IR_RESOLVED_PRED].enabled)
        return false;
    if (!lf || irIsBranchWord(lf->opcode) || lf->next != jb.firstIr) return false;
    return true;
}

}  // namespace

int32_t optThreadMergeBlocks(ScmDataStruct* ds) {
    IrProgram& p = *ds->program;
    FoldState* st = optFoldState(ds);
    bool changed = false;
    for (uint32_t func = 0; func < p.funcCount; ++func) {
        IrFunction& fn = p.functions[func];
        const uint32_t n = st->funcs[func].records;
        for (uint32_t j = 0; j < n; ++j) {
            FoldBlockInfo& info = st->funcs[func].blocks[j];
            IrBlock& jb = fn.blocks[j];
            if (info.mark || jb.flowKind == 7 || jb.flowKind == 9 || !info.phis || jb.dead) continue;
            uint32_t c = IR_NONE;
            for (uint32_t pr : jb.preds) {
                if (pr == IR_NONE) break;
                if (pr < n && bringsConstant(ds, func, j, pr)) {
                    c = pr;
                    break;
                }
            }
            if (c == IR_NONE) continue;
            uint32_t t = 0, f = 0;
            if (!shapeFits(ds, func, j, c, &t, &f)) continue;
            info.mark = 1;
            if (successorCount(jb) != 1 || jb.succ[1] != IR_NONE || jb.succ[0] == IR_EXIT_BLOCK) continue;
            // The function's last instruction stays where it is: a copy of
            // it would run twice on the copied path.
            if (jb.lastIr == fn.lastIr) continue;
            Thread th{ds, func, j, t, f, {}, {}, {}};
            eachInstr(jb, [&](IrInstr* i) { th.originals.push_back(i); });
            dropUses(ds, func, t, j);
            dropUses(ds, func, f, j);
            int32_t s = splitPhis(th);
            if (!scmFailed(s)) s = copyBlock(th);
            if (!scmFailed(s)) s = relinkBlock(th);
            if (scmFailed(s)) return s;
            for (FoldPhi* phi = info.phis; phi; phi = phi->next)
                for (FoldPhiOperand* o = phi->operands; o; o = o->next)
                    if (o->source == (func << 16 | t))
                        for (size_t k = 0; k < th.originals.size(); ++k)
                            if (th.originals[k] == o->link.def) o->link.def = th.copies[k];
            IrBlock& tb = fn.blocks[t];
            if (!tb.lastIr || !irIsBranchWord(tb.lastIr->opcode)) {
                if (scmFailed(s = appendJump(ds, tb.lastIr, func, jb.succ[0]))) return s;
            }
            jb.firstIr = jb.lastIr = nullptr;
            changed = true;
        }
    }
    if (!changed) return FOLD_SKIP;
    p.structFlags |= kFlowChanged;
    return SCM_OK;
}
