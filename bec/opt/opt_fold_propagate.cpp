// Sparse conditional constant propagation over the SSA view: one lattice
// cell per phi, per written component and per read without a definition,
// use edges from every cell to its readers, and two worklists (flow edges,
// changed cells) run to their fixed point across the whole program, into
// subroutines from their call blocks.
#include <cstring>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/prg_blocks.h"
#include "bec/opt/opt_const_eval.h"
#include "bec/opt/opt_fold.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint8_t kFlowChanged = 0x02;  // program structure flags
constexpr uint32_t kConvertControl = 0x47C0;
constexpr uint32_t kShiftForm = 0x08;
constexpr uint32_t kNegate = 1;
// The executable-edge matrix beyond this size is not allocated: a program
// of that shape reports a memory shortage instead of wrapping the size.
constexpr uint64_t kMatrixBytesLimit = 1ull << 30;

bool isCallKind(uint32_t k) { return k == IR_FLOW_CALL || k == IR_FLOW_CALL_COND; }
bool isCompare(uint32_t op) {
    return op == EU_FCMP || op == EU_DCMP || op == EU_ICMP || op == EU_LPCMP || op == EU_ICMPI || op == EU_LPCMPI;
}

bool integerSource(uint32_t op) {
    return irOpInRange(op, EU_IMUL, EU_AND) || irOpInRange(op, EU_OR, EU_DLDEXP) ||
           irOpInRange(op, EU_IMULI, EU_LPCMPI) || irOpInRange(op, EU_DEALI, EU_BFMSK_OWI) || op == EU_FXTFP;
}

uint32_t negateValue(uint32_t v, uint32_t op) { return integerSource(op) ? 0u - v : v ^ 0x80000000u; }
uint32_t shifted(uint32_t v, int32_t s) { return s > 0 ? v << (s & 31) : v >> ((-s) & 31); }

uint32_t sourceCount(uint32_t op) { return irSourceCount(op); }

bool neverFolded(const IrInstr* i) {
    const uint32_t op = i->opcode;
    // A double operation works on register pairs, which the evaluation of
    // one 32-bit component at a time cannot compute; its plain copies can.
    if ((i->encodeFlags & IR_ENCODE_DOUBLE) && op != EU_MOV && op != EU_MOVC) return true;
    switch (op) {
    case EU_LDU:
    case EU_LDT:
    case EU_STU:
    case EU_STT:
    case EU_SM_RD:
    case EU_SM_WR:
    case EU_PM_RD:
    case EU_PM_WR:
    case EU_GM_LD:
    case EU_GM_ST:
    case EU_BFI:
    case EU_BFE:
    case EU_IADD_INDEX:
    case EU_ENUM:
    case EU_DEALI:
    case EU_FMAC:
    case EU_FMADC:
    case EU_IMAC:
    case EU_IMAC24:
    case EU_SIN:
    case EU_COS:
    case EU_FPTFXCC: return true;
    default: break;
    }
    return euIsSampleOpcode(op);
}

FoldCell* newCell(ScmDataStruct* ds, void* definer, uint32_t comp) {
    FoldCell* c = foldPoolNew<FoldCell>(ds, &optFoldState(ds)->cells);
    if (c) {
        c->definer = definer;
        c->comp = comp;
    }
    return c;
}

int32_t addUse(ScmDataStruct* ds, FoldCell* cell, uint32_t kind, void* user) {
    FoldUseEdge* e = foldPoolNew<FoldUseEdge>(ds, &optFoldState(ds)->edges);
    if (!e) return SCM_E_OUTOFMEMORY;
    *e = FoldUseEdge{cell, kind, user, cell->uses};
    cell->uses = e;
    return SCM_OK;
}

// The link of source s read for component k (a "_noRep" source reads its
// component 0 only).
uint32_t sourceComponent(const IrOperand& o, uint32_t k) { return (o.elemFlags & IR_NO_REPEAT) ? 0 : k; }

// The cell of component k of source s; `o` is the operand as the
// instruction holds it (not as an evaluation substituted it).
FoldCell* sourceCell(const IrInstr* i, uint32_t s, uint32_t k, const IrOperand& o) {
    FoldInstrLinks* l = static_cast<FoldInstrLinks*>(i->passPointer);
    if (!l) return nullptr;
    const uint32_t j = sourceComponent(o, k);
    if (FoldCell* c = optFoldDefCell(l->src[s][j], optFoldAdvance(o.reg, j))) return c;
    return l->entryCell[s][j];
}

void queueUses(ScmDataStruct* ds, FoldCell* c) {
    FoldState* st = optFoldState(ds);
    for (FoldUseEdge* e = c->uses; e; e = e->next)
        if (scmFailed(irQueuePush(ds, &st->ssa, e))) st->lost = 1;
}

bool store(FoldCell* c, const uint32_t w[3]) {
    const bool changed = c->state != w[0] || c->value != w[1] ||
                         (c->state == FOLD_CONST_REG && w[0] == FOLD_CONST_REG && c->extra != w[2]);
    c->state = w[0];
    c->value = w[1];
    c->extra = w[2];
    return changed;
}

void result(uint32_t out[3], uint32_t state, uint32_t value, uint32_t extra) {
    out[0] = state;
    out[1] = value;
    out[2] = extra;
}

// The lattice value of component k of an instruction.
void evaluateComponent(ScmDataStruct* ds, IrInstr* i, uint32_t k, uint32_t out[3]) {
    const uint32_t op = i->opcode;
    if ((irIsBranchWord(op) || isCompare(op)) && i->subOp == 7) return result(out, FOLD_CONSTANT, 1, 0);
    if (isCompare(op) && i->subOp == 0) return result(out, FOLD_VARYING, 0, 0);
    if (op == EU_MOVIMM) return result(out, FOLD_CONSTANT, i->src[0].reg, 0);
    if (neverFolded(i)) return result(out, FOLD_VARYING, 0, 0);
    const uint32_t n = sourceCount(op);
    if ((op == EU_FPTFX || op == EU_FXTFP)) {
        FoldCell* c = n > 1 ? sourceCell(i, 1, k, i->src[1]) : nullptr;
        if (!c || c->state != FOLD_CONSTANT || c->value != kConvertControl) return result(out, FOLD_VARYING, 0, 0);
    }
    IrOperand result0{};
    if (n == 0) {
        if (optFoldEvaluateInstr(ds, i, &result0)) return result(out, FOLD_VARYING, 0, 0);
        return result(out, FOLD_CONSTANT, result0.compWords[k & 3], 0);
    }
    IrOperand saved[3];
    std::memcpy(saved, i->src, sizeof saved);
    const uint32_t savedSub = i->subOp;
    auto restore = [&]() {
        std::memcpy(i->src, saved, sizeof saved);
        i->subOp = savedSub;
    };
    bool undefined = false, constReg = false, varying = false, substituted0 = false;
    for (uint32_t s = 0; s < n; ++s) {
        const IrOperand& o = saved[s];
        if (((o.elemFlags >> 2) & 0xF) < k && !(o.elemFlags & IR_NO_REPEAT)) continue;
        if (o.opType == IR_REG_GENERAL_INDEXED || o.opType == IR_REG_RELATIVE) {
            restore();
            return result(out, FOLD_VARYING, 0, 0);
        }
        FoldCell* c = sourceCell(i, s, k, o);
        const uint32_t state = c ? c->state : FOLD_VARYING;
        // Only negation is a modifier the evaluator applies; an absolute
        // value on a known source would be dropped.
        if ((state == FOLD_CONSTANT || state == FOLD_CONST_REG) && (o.mods & ~kNegate)) {
            varying = true;
            continue;
        }
        if (state == FOLD_CONSTANT) {
            i->src[s].opType = IR_REG_IMMEDIATE;
            i->src[s].reg = c->value;
            if (op == EU_FMUL && s == 0 && n > 1) {
                FoldInstrLinks* l = static_cast<FoldInstrLinks*>(i->passPointer);
                const FoldLink& other = l->src[1][sourceComponent(saved[1], k)];
                if (other.hasDef && !other.byPhi && static_cast<IrInstr*>(other.def)->dstType == IR_REG_RELATIVE) {
                    restore();
                    return result(out, FOLD_VARYING, 0, 0);
                }
                FoldCell* c1 = sourceCell(i, 1, k, saved[1]);
                if (c1 && c1->state == FOLD_CONSTANT) continue;
            }
            // A scaled result is no longer one of the sources: the full
            // evaluation applies the scale.
            const int32_t same = i->dstShift ? -1 : optIdentityOperand(ds, i, c->value, s);
            if (same < 0) continue;
            const uint32_t t = uint32_t(same);
            const bool shiftSrc0 = (op & kShiftForm) && t == 0 && savedSub != 0;
            if (t == s) {
                uint32_t v = c->value;
                if (shiftSrc0) v = shifted(v, int32_t(savedSub));
                restore();
                return result(out, FOLD_CONSTANT, v, 0);
            }
            const IrOperand& other = saved[t];
            FoldCell* oc = t < n ? sourceCell(i, t, k, saved[t]) : nullptr;
            if (!oc || other.opType == IR_REG_GENERAL_INDEXED || other.opType == IR_REG_RELATIVE ||
                (other.mods & ~kNegate)) {
                restore();
                return result(out, FOLD_VARYING, 0, 0);
            }
            uint32_t w[3] = {oc->state, oc->value, oc->extra};
            if (w[0] == FOLD_CONSTANT) {
                if (other.mods == kNegate) w[1] = negateValue(w[1], op);
                if (shiftSrc0) w[1] = shifted(w[1], int32_t(savedSub));
            } else if (w[0] == FOLD_CONST_REG) {
                // A shifted constant register is no constant register.
                if (shiftSrc0) w[0] = FOLD_VARYING, w[1] = w[2] = 0;
                w[2] = optFoldComposeModifiers(w[2], other.mods);
            }
            restore();
            return result(out, w[0], w[1], w[2]);
        }
        if (state == FOLD_CONST_REG) {
            i->src[s].opType = IR_REG_BANK_CONST;
            i->src[s].reg = c->value;
            substituted0 = substituted0 || s == 0;
            FoldInstrLinks* l = static_cast<FoldInstrLinks*>(i->passPointer);
            if (l && l->src[s][sourceComponent(o, k)].hasDef && c->extra)
                i->src[s].mods = optFoldComposeModifiers(o.mods, c->extra);
            constReg = true;
        } else if (state == FOLD_VARYING) {
            varying = true;
        } else {
            undefined = true;
        }
    }
    if (varying) {
        restore();
        return result(out, FOLD_VARYING, 0, 0);
    }
    IrOperand r{};
    const uint32_t refused = optFoldEvaluateInstr(ds, i, &r);
    restore();
    if (refused) return result(out, undefined ? FOLD_UNDEFINED : FOLD_VARYING, 0, 0);
    // A copy of a constant register: the substituted operand names this
    // component's register; one left as it was names its component 0.
    if (r.opType == IR_REG_BANK_CONST)
        return result(out, FOLD_CONST_REG, substituted0 ? r.reg : optFoldAdvance(r.reg, k), r.mods);
    if (constReg) return result(out, FOLD_VARYING, 0, 0);
    return result(out, FOLD_CONSTANT, r.compWords[k & 3], 0);
}

void queueEdge(ScmDataStruct* ds, uint32_t ff, uint32_t fb, uint32_t tf, uint32_t tb) {
    const FoldFlowEdge e{ff, fb, tf, tb};
    FoldState* st = optFoldState(ds);
    if (scmFailed(irQueuePush(ds, &st->flow, &e))) st->lost = 1;
}

void queueCallees(ScmDataStruct* ds, uint32_t func, const IrBlock& blk) {
    uint32_t cursor = IR_NONE, g = 0;
    while (blk.lastIr && blk.firstIr &&
           prgResolveInterfaceCall(ds, blk.lastIr->ifaceIndex, &cursor, blk.firstIr->callSite, &g))
        queueEdge(ds, func, blk.lastIr->blockIndex, g, IR_FIRST_BLOCK);
}

void queueSuccessors(ScmDataStruct* ds, IrInstr* last, const uint32_t* lastValue) {
    IrProgram& p = *ds->program;
    const uint32_t func = last->funcIndex, b = last->blockIndex;
    if (func >= p.funcCount) return;
    IrFunction& f = p.functions[func];
    if (b >= f.blockCapacity) return;
    const IrBlock& blk = f.blocks[b];
    if (lastValue) {
        if (isCallKind(blk.flowKind)) {
            if (*lastValue) queueCallees(ds, func, blk);
            if (blk.succ[0] != IR_NONE) queueEdge(ds, func, b, func, blk.succ[0]);
        } else if (blk.succ[0] != IR_NONE && blk.succ[1] != IR_NONE) {
            const uint32_t target = last->targetSeq;
            const uint32_t other = blk.succ[0] != target ? blk.succ[0] : blk.succ[1];
            queueEdge(ds, func, b, func, *lastValue ? target : other);
        } else if (blk.succ[0] != IR_NONE || blk.succ[1] != IR_NONE) {
            queueEdge(ds, func, b, func, blk.succ[0] != IR_NONE ? blk.succ[0] : blk.succ[1]);
        }
        return;
    }
    if (isCallKind(blk.flowKind)) {
        queueCallees(ds, func, blk);
        if (blk.succ[0] != IR_NONE) queueEdge(ds, func, b, func, blk.succ[0]);
        return;
    }
    for (uint32_t s : blk.succ)
        if (s != IR_NONE) queueEdge(ds, func, b, func, s);
}

void visitBlockEdge(ScmDataStruct* ds, const FoldFlowEdge& e) {
    FoldState* st = optFoldState(ds);
    if (optFoldEdgeIsExecutable(ds, e)) return;
    optFoldMarkEdgeExecutable(ds, e);
    if (e.toFunc >= st->funcCount || e.toBlock >= st->funcs[e.toFunc].records) return;
    FoldBlockInfo& info = st->funcs[e.toFunc].blocks[e.toBlock];
    ++info.executed;
    for (FoldPhi* phi = info.phis; phi; phi = phi->next) optFoldVisitPhi(ds, phi);
    if (info.executed != 1) return;
    IrBlock& blk = ds->program->functions[e.toFunc].blocks[e.toBlock];
    if (!blk.firstIr) {
        // The entry and exit records hold no instructions: flow goes on.
        for (uint32_t s : blk.succ)
            if (s != IR_NONE) queueEdge(ds, e.toFunc, e.toBlock, e.toFunc, s);
        return;
    }
    for (IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next) optFoldVisitInstr(ds, i);
}

void visitSsaItem(ScmDataStruct* ds) {
    FoldState* st = optFoldState(ds);
    FoldUseEdge item;
    if (!irQueuePop(&st->ssa, &item)) return;
    if (item.kind == FOLD_USER_PHI) {
        optFoldVisitPhi(ds, static_cast<FoldPhi*>(item.user));
        return;
    }
    IrInstr* i = static_cast<IrInstr*>(item.user);
    if (i->funcIndex < st->funcCount && i->blockIndex < st->funcs[i->funcIndex].records &&
        st->funcs[i->funcIndex].blocks[i->blockIndex].executed)
        optFoldVisitInstr(ds, i);
}

uint64_t edgeBit(const FoldState* st, const FoldFlowEdge& e, uint32_t* word) {
    const uint64_t from = uint64_t(e.fromFunc) * st->stride + e.fromBlock;
    const uint64_t to = uint64_t(e.toFunc) * st->stride + e.toBlock;
    *word = uint32_t(to % 32);
    return from * st->rowWords + to / 32;
}

// A model 1-3 constant register whose value the shader defines: its bits.
bool definedConstant(const ScmDataStruct* ds, const IrOperand& o, uint32_t j, uint32_t* value) {
    if (scmMajorVersion(ds->versionToken) > 3) return false;
    IrOperand advanced = o;
    advanced.reg = optFoldAdvance(o.reg, j);
    const uint32_t key = ilpSm3RegisterKey(ds, &advanced);
    const uint32_t group = key / 64, slot = key % 64;
    if (key == IR_NONE || group >= SCM_FLOAT_CONST_GROUPS) return false;
    const ScmFloatConstGroup& g = ds->floatConstGroups[group];
    // Any component of the register defined by the shader.
    const uint32_t first = slot & ~3u;
    if (((g.header[2 + first / 32] >> (first % 32)) & 0xF) == 0) return false;
    *value = g.regs[slot / 4][slot % 4];
    return true;
}

bool edgeInRange(const FoldState* st, const FoldFlowEdge& e) {
    return st->matrix && e.fromFunc < st->funcCount && e.toFunc < st->funcCount && e.fromBlock < st->stride &&
           e.toBlock < st->stride;
}

}  // namespace

FoldCell* optFoldDefCell(const FoldLink& link, uint32_t reg) {
    if (!link.hasDef || !link.def) return nullptr;
    if (link.byPhi) return static_cast<FoldPhi*>(link.def)->cell;
    const IrInstr* d = static_cast<const IrInstr*>(link.def);
    const FoldInstrLinks* l = static_cast<const FoldInstrLinks*>(d->passPointer);
    if (!l) return nullptr;
    if (d->dstType == IR_REG_RELATIVE) return l->cell[0];
    const uint32_t mask = optFoldWrittenMask(d);
    for (uint32_t k = 0; k < 4; ++k)
        if (((mask >> k) & 1) && optFoldAdvance(d->dstReg, k) == reg) return l->cell[k];
    return nullptr;
}

uint32_t optFoldComposeModifiers(uint32_t a, uint32_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    if (a == 1 && b == 1) return 0;
    return a;
}

uint32_t optFoldEdgeIsExecutable(ScmDataStruct* ds, const FoldFlowEdge& e) {
    const FoldState* st = optFoldState(ds);
    if (!edgeInRange(st, e)) return 1;
    uint32_t b = 0;
    const uint64_t w = edgeBit(st, e, &b);
    return (st->matrix[w] >> b) & 1;
}

void optFoldMarkEdgeExecutable(ScmDataStruct* ds, const FoldFlowEdge& e) {
    FoldState* st = optFoldState(ds);
    if (!edgeInRange(st, e)) return;
    uint32_t b = 0;
    const uint64_t w = edgeBit(st, e, &b);
    st->matrix[w] |= 1u << b;
}

int32_t optFoldBuildValueGraph(ScmDataStruct* ds) {
    IrProgram& p = *ds->program;
    FoldState* st = optFoldState(ds);
    p.structFlags &= uint8_t(~kFlowChanged);
    irQueueInit(ds, sizeof(FoldFlowEdge), &st->flow);
    irQueueInit(ds, sizeof(FoldUseEdge), &st->ssa);
    st->valueGraph = 1;
    uint32_t largest = 0;
    for (uint32_t f = 0; f < p.funcCount; ++f)
        if (p.functions[f].blockCount > largest) largest = p.functions[f].blockCount;
    st->stride = largest + 2;
    const uint64_t nodes = uint64_t(p.funcCount) * st->stride;
    const uint64_t rowWords = (nodes + 31) / 32;
    const uint64_t bytes = nodes * rowWords * 4;
    void* m = nullptr;
    if (rowWords > UINT32_MAX || bytes > kMatrixBytesLimit || scmFailed(irAlloc(ds->context, bytes ? bytes : 4, &m))) {
        optFoldReleaseValueGraph(ds);
        return SCM_E_OUTOFMEMORY;
    }
    st->matrix = static_cast<uint32_t*>(m);
    st->rowWords = uint32_t(rowWords);
    std::memset(st->matrix, 0, bytes);
    int32_t s = SCM_OK;
    auto fail = [&]() {
        optFoldReleaseValueGraph(ds);
        return SCM_E_OUTOFMEMORY;
    };
    // Cells of phis and of written components.
    for (uint32_t f = 0; f < p.funcCount; ++f) {
        FoldFunctionInfo& fi = st->funcs[f];
        for (uint32_t b = 0; b < fi.records; ++b) {
            IrBlock& blk = p.functions[f].blocks[b];
            blk.visited = 0;
            fi.blocks[b].mark = 0;
            for (FoldPhi* phi = fi.blocks[b].phis; phi; phi = phi->next)
                if (!(phi->cell = newCell(ds, phi, 0))) return fail();
            for (IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next) {
                FoldInstrLinks* l = optFoldLinks(ds, i);
                if (!l) return fail();
                if (!((i->opcode & 4) || i->dstType == IR_REG_RELATIVE)) continue;
                const uint32_t mask = optFoldWrittenMask(i);
                for (uint32_t k = 0; k < 4; ++k)
                    if (((mask >> k) & 1) && !(l->cell[k] = newCell(ds, i, k))) return fail();
            }
        }
    }
    // Use edges.
    for (uint32_t f = 0; f < p.funcCount && !scmFailed(s); ++f) {
        FoldFunctionInfo& fi = st->funcs[f];
        for (uint32_t b = 0; b < fi.records; ++b) {
            for (FoldPhi* phi = fi.blocks[b].phis; phi; phi = phi->next)
                for (FoldPhiOperand* o = phi->operands; o; o = o->next)
                    if (FoldCell* c = optFoldDefCell(o->link, phi->reg))
                        if (scmFailed(addUse(ds, c, FOLD_USER_PHI, phi))) return fail();
            IrBlock& blk = p.functions[f].blocks[b];
            for (IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next) {
                if (optFoldReadsNothing(i)) continue;
                FoldInstrLinks* l = static_cast<FoldInstrLinks*>(i->passPointer);
                const uint32_t n = sourceCount(i->opcode);
                const uint32_t last = i->repeat < 3 ? i->repeat : 3;
                for (uint32_t src = 0; src < n; ++src) {
                    const IrOperand& o = i->src[src];
                    for (uint32_t j = 0; j <= last; ++j) {
                        if (j > 0 && (o.elemFlags & IR_NO_REPEAT)) break;
                        if (FoldCell* c = optFoldDefCell(l->src[src][j], optFoldAdvance(o.reg, j))) {
                            if (scmFailed(addUse(ds, c, FOLD_USER_INSTR, i))) return fail();
                            continue;
                        }
                        l->src[src][j].hasDef = 0;
                        FoldCell* c = newCell(ds, nullptr, j);
                        if (!c) return fail();
                        if (o.opType == IR_REG_IMMEDIATE) {
                            c->state = FOLD_CONSTANT;
                            c->value = o.reg;
                        } else if (o.opType == IR_REG_BANK_CONST) {
                            uint32_t v = 0;
                            const bool defined = definedConstant(ds, o, j, &v);
                            c->state = defined ? FOLD_CONSTANT : FOLD_CONST_REG;
                            c->value = defined ? v : optFoldAdvance(o.reg, j);
                        } else {
                            c->state = FOLD_VARYING;
                        }
                        l->entryCell[src][j] = c;
                    }
                }
            }
        }
    }
    return s;
}

void optFoldReleaseValueGraph(ScmDataStruct* ds) {
    FoldState* st = optFoldState(ds);
    if (!st || !st->valueGraph) return;
    irPoolRelease(ds, &st->cells);
    irPoolRelease(ds, &st->edges);
    irQueueRelease(ds, &st->flow);
    irQueueRelease(ds, &st->ssa);
    irFree(ds->context, st->matrix);
    st->matrix = nullptr;
    st->valueGraph = 0;
}

void optFoldPropagate(ScmDataStruct* ds) {
    FoldState* st = optFoldState(ds);
    IrProgram& p = *ds->program;
    queueEdge(ds, 0, IR_ENTRY_BLOCK, 0, IR_FIRST_BLOCK);
    for (uint32_t f = 0; f < st->funcCount; ++f)
        for (uint32_t b = 0; b < st->funcs[f].records; ++b) st->funcs[f].blocks[b].executed = 0;
    if (st->matrix) std::memset(st->matrix, 0, uint64_t(p.funcCount) * st->stride * st->rowWords * 4);
    for (;;) {
        FoldFlowEdge e;
        if (!irQueuePop(&st->flow, &e)) {
            if (!st->ssa.first) return;
            visitSsaItem(ds);
            continue;
        }
        visitBlockEdge(ds, e);
        if (st->ssa.first) visitSsaItem(ds);
    }
}

void optFoldVisitPhi(ScmDataStruct* ds, FoldPhi* phi) {
    FoldCell* c = phi->cell;
    if (!c || c->state == FOLD_VARYING) return;
    uint32_t w[3] = {c->state, c->value, c->extra};
    if (phi->type == IR_REG_PREDICATE && phi->reg == IR_ENTRY_PREDICATE) {
        w[0] = FOLD_VARYING;
        w[1] = w[2] = 0;
    } else {
        for (FoldPhiOperand* o = phi->operands; o; o = o->next) {
            const FoldCell* in = optFoldDefCell(o->link, phi->reg);
            if (!in) continue;
            if (in->state == FOLD_VARYING) {
                w[0] = FOLD_VARYING;
                w[1] = in->value;
                w[2] = in->extra;
            } else if (in->state == FOLD_UNDEFINED) {
                continue;
            } else if (w[0] == FOLD_UNDEFINED) {
                w[0] = in->state;
                w[1] = in->value;
                w[2] = in->extra;
            } else if (w[0] == in->state && w[1] == in->value && (w[0] != FOLD_CONST_REG || w[2] == in->extra)) {
                continue;
            } else {
                w[0] = FOLD_VARYING;
                w[1] = w[2] = 0;
            }
        }
    }
    if (w[0] == c->state && w[1] == c->value) return;
    c->state = w[0];
    c->value = w[1];
    c->extra = w[2];
    queueUses(ds, c);
}

void optFoldEvaluateInto(ScmDataStruct* ds, IrInstr* i, uint32_t k, uint32_t out[3]) {
    // Guarded instructions and indexed destinations keep the older value on
    // some lanes or components: varying.
    for (uint32_t g = 0; g < IR_GUARD_SLOTS; ++g)
        if (i->pred[g].enabled) return result(out, FOLD_VARYING, 0, 0);
    if (i->dstType == IR_REG_RELATIVE) return result(out, FOLD_VARYING, 0, 0);
    evaluateComponent(ds, i, k, out);
}

void optFoldVisitInstr(ScmDataStruct* ds, IrInstr* i) {
    FoldInstrLinks* l = static_cast<FoldInstrLinks*>(i->passPointer);
    if (!l) return;
    bool haveLast = false;
    uint32_t last[3] = {FOLD_VARYING, 0, 0};
    if ((i->opcode & 4) || i->opcode == EU_ENUM) {
        const uint32_t mask = optFoldWrittenMask(i);
        for (uint32_t k = 0; k < 4; ++k) {
            FoldCell* c = ((mask >> k) & 1) ? l->cell[k] : nullptr;
            if (!c) continue;
            c->visited = 1;
            uint32_t w[3];
            optFoldEvaluateInto(ds, i, k, w);
            std::memcpy(last, w, sizeof last);
            haveLast = true;
            if (store(c, w)) queueUses(ds, c);
        }
    }
    IrProgram& p = *ds->program;
    if (i->funcIndex >= p.funcCount) return;
    IrFunction& f = p.functions[i->funcIndex];
    if (i->blockIndex >= f.blockCapacity || f.blocks[i->blockIndex].lastIr != i) return;
    const bool known = haveLast && last[0] == FOLD_CONSTANT;
    queueSuccessors(ds, i, known ? &last[1] : nullptr);
}
