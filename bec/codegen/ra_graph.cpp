// The interference graph: one node per web of the selected register class,
// an edge between webs live at the same time or kept apart by the hardware
// (operands a repeated or grouped instruction still reads, inputs, outputs,
// results of long-latency loads until their first reader). Built by a
// backward walk over every block from its live-out set; each instruction
// keeps the definitions live before it for the spill code.
#include <cstring>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_graph.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

bool raIsSample(uint32_t op) { return dfIsSampler(op); }

bool raIsEmit(uint32_t op) {
    const uint32_t major = op >> 24;
    return major >= 0xE4 && major <= 0xED;
}

bool raIsMemoryOrSample(uint32_t op) {
    if (dfIsSampler(op) || raIsEmit(op) || dfIsStore(op)) return true;
    return (op & 0xFF7FFFFFu) == EU_LDU || op == EU_GM_LD || op == EU_PM_RD || op == EU_SM_RD;
}

uint32_t raSourceCount(uint32_t op) { return irSourceCount(op); }

bool raFirstOfGroup(IrInstr** position) { return raGroupFirstMember(position) != 0; }
bool raLastOfGroup(IrInstr** position) { return raGroupLastMember(position) != 0; }

uint32_t raBlockDepth(const IrBlock& b) { return b.nestDepth; }

// ---- The graph record.

int32_t raGraphAlloc(ScmDataStruct* ds, RaGraph* g) {
    g->dimension = g->nodeCount;
    g->rowWords = (g->dimension + 31) / 32;
    g->nodes = nullptr;
    g->matrix = g->coloured = nullptr;
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    // Sized in 64 bits: a square matrix of many webs passes 32 bits.
    const uint64_t matrixBytes = uint64_t(g->dimension) * g->rowWords * 4 + 4;
    if (scmFailed(irAlloc(ds->context, uint64_t(g->dimension) * sizeof(RaNode) + sizeof(RaNode), &a)) ||
        scmFailed(irAlloc(ds->context, matrixBytes, &b)) ||
        scmFailed(irAlloc(ds->context, uint64_t(g->rowWords) * 4 + 4, &c))) {
        irFree(ds->context, a);
        irFree(ds->context, b);
        irFree(ds->context, c);
        return SCM_E_OUTOFMEMORY;
    }
    g->nodes = static_cast<RaNode*>(a);
    g->matrix = static_cast<uint32_t*>(b);
    g->coloured = static_cast<uint32_t*>(c);
    std::memset(g->nodes, 0, uint64_t(g->dimension) * sizeof(RaNode));
    std::memset(g->matrix, 0, matrixBytes);
    std::memset(g->coloured, 0, uint64_t(g->rowWords) * 4);
    return SCM_OK;
}

int32_t raGraphFree(ScmDataStruct* ds, RaGraph* g) {
    irFree(ds->context, g->nodes);
    irFree(ds->context, g->matrix);
    irFree(ds->context, g->coloured);
    g->nodes = nullptr;
    g->matrix = g->coloured = nullptr;
    return SCM_OK;
}

void raSetEdge(RaGraph* g, uint32_t a, uint32_t b, bool on) {
    if (a == b || a >= g->dimension || b >= g->dimension) return;
    uint32_t* ra = raRow(g, a);
    if (raBit(ra, b) == on) return;
    uint32_t* rb = raRow(g, b);
    if (on) {
        dfSetBit(ra, b);
        dfSetBit(rb, a);
        ++g->nodes[a].degree;
        ++g->nodes[b].degree;
    } else {
        dfClearBit(ra, b);
        dfClearBit(rb, a);
        --g->nodes[a].degree;
        --g->nodes[b].degree;
    }
}

bool raInterferes(const RaGraph* g, uint32_t a, uint32_t b) {
    return a < g->dimension && b < g->dimension && raBit(raRow(g, a), b);
}

void raAddEdgesToLive(RaNode* nodes, uint32_t* matrix, const uint32_t* live, uint32_t words, uint32_t n) {
    uint32_t* rn = matrix + uint64_t(n) * words;
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t fresh = live[w] & ~rn[w];
        if (w == n >> 5) fresh &= ~(1u << (n & 31));
        while (fresh) {
            const uint32_t m = w * 32 + uint32_t(__builtin_ctz(fresh));
            fresh &= fresh - 1;
            rn[w] |= 1u << (m & 31);
            matrix[uint64_t(m) * words + (n >> 5)] |= 1u << (n & 31);
            ++nodes[n].degree;
            ++nodes[m].degree;
        }
    }
}

void raRemoveNode(RaGraph* g, uint32_t n) {
    uint32_t* rn = raRow(g, n);
    for (uint32_t w = 0; w < g->rowWords; ++w) {
        for (uint32_t bits = rn[w]; bits; bits &= bits - 1) {
            const uint32_t m = w * 32 + uint32_t(__builtin_ctz(bits));
            dfClearBit(raRow(g, m), n);
            if (g->nodes[m].degree) --g->nodes[m].degree;
        }
        rn[w] = 0;
    }
    g->nodes[n].degree = 0;
    g->nodes[n].state |= RA_NODE_REMOVED;
}

void raMarkColoured(RaGraph* g, uint32_t n) { dfSetBit(g->coloured, n); }

// ---- Construction.

namespace {

constexpr uint8_t kFuncNoKill = 0x02;
constexpr uint32_t kMaxStep = 15;  // repeat counts past this come only from broken input

uint32_t classKind(uint32_t cls) { return cls == DF_CLASS_PREDICATE ? IR_REG_PREDICATE : IR_REG_GENERAL; }
bool writesClass(const IrInstr* i, uint32_t kind) {
    return (i->opcode & 4) && !dfIsStore(i->opcode) && i->dstType == kind;
}
uint32_t lastStep(const IrInstr* i) {
    const uint32_t r = i->opcode == EU_EMITCLR ? 3 : i->repeat;
    return r > kMaxStep ? kMaxStep : r;
}
uint32_t arrayReg(uint32_t id) { return DF_ARRAY_FIRST + DF_ARRAY_STRIDE * id; }

constexpr uint8_t kPatchTableWrite = 0x20;  // destination flags: writes through a patch-constant table
constexpr uint8_t kPhasesPairWithEnum = 0x30;

bool patchTableWrite(const ScmDataStruct* ds, const IrInstr* i) {
    return scmShaderType(ds->versionToken) == SCM_TYPE_HULL && (i->dstFlags & kPatchTableWrite);
}

// The patch-constant registers a table access reaches: every slot its table
// enables with the accessed component declared.
template <typename Visit>
void eachPatchConstant(const ScmDataStruct* ds, uint32_t table, uint32_t component, Visit visit) {
    const IrProgram* p = ds->program;
    const IrHullInputTable& t = p->hullInputs[table & 1];
    for (uint32_t s = 0; s <= p->lastHullInputSlot && s < IR_HULL_INPUT_SLOTS; ++s)
        if (dfHullInputCarried(t, s, component & 3)) visit(DF_HULL_INPUT_FIRST + 4 * s + (component & 3));
}

struct Walk {
    ScmDataStruct* ds;
    RaGraph* g;
    uint32_t cls;
    uint32_t kind;
    uint32_t defWords;
    uint32_t* liveDefs;
    uint32_t* liveNodes;
    uint32_t* endNodes;
    const IrFunction* f;
    const IrBlock* blk;
    // Nodes a hull patch-constant write of this block meets; built on the
    // block's first such write.
    uint32_t* partners;
    bool partnersBuilt;
    // Results of the current instruction that one of its own sources reads
    // at the written component: live across that instruction only.
    uint32_t across[kMaxStep + 1];
    uint32_t acrossCount;

    void edge(uint32_t a, uint32_t b) const {
        if (a != DF_NONE && b != DF_NONE) raSetEdge(g, a, b, true);
    }
    void addToLive(uint32_t n) const {
        if (n != DF_NONE) raAddEdgesToLive(g->nodes, g->matrix, liveNodes, g->rowWords, n);
    }
    void liveDef(uint32_t d) const {
        dfSetBit(liveDefs, d);
        const uint32_t n = raNodeOfDef(ds, d);
        if (n != DF_NONE) dfSetBit(liveNodes, n);
    }
    // Every definition that reaches the read of `reg` at `i` becomes live.
    void markLive(uint32_t reg, const IrInstr* i) const {
        uint32_t d = DF_NONE, u = DF_NONE;
        for (uint32_t found = dfFindUse(ds, reg, i, &d, &u); found; found = dfNextUse(ds, reg, i, &d, &u)) liveDef(d);
    }
    uint32_t useNode(uint32_t reg, const IrInstr* i) const { return raNodeOfWeb(ds, dfGetWeb(ds, reg, i, 1)); }
    bool inClassSource(const IrOperand& o) const {
        if (cls == DF_CLASS_PREDICATE) return o.opType == IR_REG_PREDICATE;
        return o.opType == IR_REG_GENERAL || o.opType == IR_REG_GENERAL_INDEXED || o.opType == IR_REG_CONST_RELATIVE;
    }
};

// Sources of i still read at step t keep the destination node n apart.
void edgesForSourceRegs(const Walk& w, const IrInstr* i, uint32_t n, uint32_t t) {
    for (uint32_t s = 0; s < raSourceCount(i->opcode); ++s) {
        const IrOperand& o = i->src[s];
        if (!w.inClassSource(o)) continue;
        const uint32_t reg = (o.elemFlags & IR_NO_REPEAT) ? o.reg : raStep(o.reg, t);
        w.edge(n, w.useNode(reg, i));
    }
}

void edgesForSourceRegsSel(const Walk& w, const IrInstr* i, uint32_t n, uint32_t s) {
    const bool halfDst = (i->dstFlags & IR_DST_HALF) != 0;
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
        const IrOperand& o = i->src[k];
        if (!w.inClassSource(o) || !(halfDst || (o.opFlags2 & IR_SRC_HALF))) continue;
        w.edge(n, w.useNode((o.elemFlags & IR_NO_REPEAT) ? o.reg : raStep(o.reg, s), i));
    }
}

void edgesForInstrOperands(const Walk& w, IrInstr* i, uint32_t n, uint32_t s) {
    if (!raIsMemoryOrSample(i->opcode)) {
        for (uint32_t t = s + 1; t <= lastStep(i); ++t) edgesForSourceRegs(w, i, n, t);
        IrInstr* first = i;
        raFirstOfGroup(&first);
        for (IrInstr* j = first; j && j != i; j = j->next)
            for (uint32_t t = s + 1; t <= lastStep(j); ++t) edgesForSourceRegs(w, j, n, t);
        if (first != i && first->opcode == EU_ENUM && first->partner == i && first->dstType == IR_REG_GENERAL &&
            !raPaired(i) && !(first->groupFlags2 & IR_GROUP2_SEPARATE_PAIR) && !raIsSample(i->opcode) &&
            !irIsMemoryOpcode(i->opcode) && w.cls == DF_CLASS_GENERAL)
            for (uint32_t t = 0; t <= lastStep(first); ++t)
                w.edge(n, raNodeOfDef(w.ds, dfFindDef(w.ds, dfDestComponent(first->dstReg, t), first)));
        edgesForSourceRegsSel(w, i, n, s);
        if (i->prev && i->prev->dstType == IR_REG_FORWARD) edgesForSourceRegsSel(w, i->prev, n, s);
        return;
    }
    if (raPaired(i->prev))
        for (uint32_t t = s + 1; t <= lastStep(i->prev); ++t) edgesForSourceRegs(w, i->prev, n, t);
}

void edgesForDeclaredReg(const Walk& w, IrInstr* i, uint32_t n) {
    if (raIsMemoryOrSample(i->opcode)) return;
    edgesForInstrOperands(w, i, n, 0);
    w.edge(n, w.useNode(i->dstReg, i));
}

bool sourceOverlapsDest(const Walk& w, const IrInstr* i, uint32_t s) {
    const uint32_t comp = dfDestComponent(i->dstReg, s);
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
        const IrOperand& o = i->src[k];
        if (o.opType != w.kind) continue;
        const uint32_t ext = irOperandCount(o) - 1;
        for (uint32_t t = 0; t <= ext && t <= lastStep(i); ++t)
            if (((o.elemFlags & IR_NO_REPEAT) ? o.reg : raStep(o.reg, t)) == comp) return true;
    }
    return false;
}

bool webLive(const Walk& w, uint32_t web) {
    for (uint32_t d = dfWebAt(w.ds, web)->firstDef; d != DF_NONE; d = dfDef(w.ds, d)->nextInWeb)
        if (dfBit(w.liveDefs, d)) return true;
    return false;
}

void removeNodeIfOwn(const Walk& w, uint32_t reg, const IrInstr* i) {
    const uint32_t d = dfFindDef(w.ds, reg, i);
    if (d == DF_NONE) return;
    const DfDefinition* def = dfDef(w.ds, d);
    if ((def->kind & DF_KIND_INPUT) && (def->groupFlags & DF_GROUP_COMPLETE)) {
        const uint32_t n = raNodeOfDef(w.ds, d);
        if (n != DF_NONE) dfClearBit(w.liveNodes, n);
    }
}

void definitionPart(Walk& w, IrInstr* i, uint32_t s, bool* toUses) {
    if (w.cls != DF_CLASS_PREDICATE && (w.f->flags & kFuncNoKill)) return;
    if (writesClass(i, w.kind) && s <= irWriteMaskCode(i)) {
        const uint32_t reg = dfDestComponent(i->dstReg, s);
        const uint32_t d = dfFindDef(w.ds, reg, i);
        if (d == DF_NONE) return;
        dfClearBit(w.liveDefs, d);
        if (!dfIsGuarded(i) && i->dstReg < RA_OUTPUT_FIRST) {
            uint32_t cursor = DF_NONE;
            for (uint32_t e = dfNextDefOfReg(w.ds, reg, &cursor); e != DF_NONE; e = dfNextDefOfReg(w.ds, reg, &cursor))
                dfClearBit(w.liveDefs, e);
        }
        const uint32_t web = dfDef(w.ds, d)->web;
        const uint32_t n = raNodeOfWeb(w.ds, web);
        if (n == DF_NONE || webLive(w, web)) return;
        if (sourceOverlapsDest(w, i, s) && w.acrossCount <= kMaxStep)
            w.across[w.acrossCount++] = n;
        else
            dfClearBit(w.liveNodes, n);
        return;
    }
    if (w.cls != DF_CLASS_GENERAL) return;
    if (i->dstType == IR_REG_RELATIVE) {
        const uint32_t d = dfFindDef(w.ds, arrayReg(i->dstIndexReg), i);
        if (d != DF_NONE) {
            const DfDefinition* def = dfDef(w.ds, d);
            const uint32_t n = raNodeOfDef(w.ds, d);
            if ((def->kind & DF_KIND_ARRAY) && (def->groupFlags & DF_GROUP_COMPLETE) && raBlockDepth(*w.blk) == 0 &&
                n != DF_NONE)
                dfClearBit(w.liveNodes, n);
        }
        if (i->dstIndexType != IR_REG_LOOP_COUNTER) w.markLive(i->dstReg, i);
        *toUses = true;
    } else if (i->dstType == IR_REG_GENERAL_INDEXED) {
        const bool endsInIfAny = w.blk->lastIr && w.blk->lastIr->opcode == EU_IFANY;
        if (raBlockDepth(*w.blk) == 0 && !endsInIfAny) {
            if (patchTableWrite(w.ds, i)) {
                eachPatchConstant(w.ds, i->dstFlags >> 6, i->dstFlags >> 1,
                                  [&](uint32_t reg) { removeNodeIfOwn(w, reg, i); });
            } else {
                const ScmSlotTable& t = w.ds->inputSlots;
                for (uint32_t slot = t.firstSlot; slot <= t.lastSlot && slot < SCM_SLOTS; ++slot)
                    for (uint32_t c = 0; c < 4; ++c) removeNodeIfOwn(w, DF_INPUT_FIRST + 4 * slot + c, i);
            }
        }
        *toUses = true;
    }
}

// A sample's or load's result stays live until its first reader.
void keepLoadResult(const Walk& w, const IrInstr* i, uint32_t reg) {
    uint32_t d = DF_NONE, u = DF_NONE;
    for (uint32_t found = dfFindUse(w.ds, reg, i, &d, &u); found; found = dfNextUse(w.ds, reg, i, &d, &u)) {
        const IrInstr* x = dfDef(w.ds, d)->instr;
        if (x == DF_NO_INSTR || x == i || !raIsMemoryOrSample(x->opcode)) continue;
        if (x->funcIndex != i->funcIndex || x->blockIndex != i->blockIndex) continue;
        if (!dfBit(w.liveDefs, d) || dfFirstUseInstr(w.ds, x) != i) continue;
        for (uint32_t t = 0; t <= lastStep(x) && t <= irWriteMaskCode(x); ++t) {
            const uint32_t e = dfFindDef(w.ds, dfDestComponent(x->dstReg, t), x);
            if (e != DF_NONE) w.liveDef(e);
        }
    }
}

void usePart(const Walk& w, IrInstr* i, uint32_t s) {
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
        const IrOperand& o = i->src[k];
        if (!w.inClassSource(o) && !(w.cls == DF_CLASS_GENERAL && o.opType == IR_REG_RELATIVE)) continue;
        if (irOperandCount(o) - 1 < s || (s > 0 && (o.elemFlags & IR_NO_REPEAT))) continue;
        if (o.opType == w.kind) {
            const uint32_t reg = raStep(o.reg, s);
            w.markLive(reg, i);
            if (w.cls == DF_CLASS_GENERAL) keepLoadResult(w, i, reg);
        } else if (o.opType == IR_REG_RELATIVE) {
            if (o.indexType != IR_REG_LOOP_COUNTER) w.markLive(o.reg, i);
            w.markLive(arrayReg(o.indexReg), i);
        } else {
            if (o.opType == IR_REG_CONST_RELATIVE || o.indexType != IR_REG_LOOP_COUNTER) w.markLive(o.reg, i);
            // A read through a hull patch-constant table reads every slot the
            // table reaches.
            if (o.opType == IR_REG_GENERAL_INDEXED && (o.elemFlags & IR_INPUT_TABLE_READ))
                eachPatchConstant(w.ds, o.elemFlags >> 7, o.chanSel, [&](uint32_t reg) { w.markLive(reg, i); });
        }
    }
    if (w.cls == DF_CLASS_PREDICATE) {
        if (dfIsGuarded(i)) w.markLive(i->pred[IR_RESOLVED_PRED].reg, i);
        return;
    }
    if (dfIsStore(i->opcode) && i->dstType != IR_REG_VOID) w.markLive(raStep(i->dstReg, s), i);
    if (raSourceCount(i->opcode) > 0 && i->src[0].opType == IR_REG_GENERAL_INDEXED) {
        uint32_t slot = 0;
        while (irNextFlaggedInputSlot(&w.ds->inputSlots, &slot)) {
            uint32_t cursor = DF_NONE;
            const uint32_t reg = DF_SPECIAL_FIRST + 4 * slot + s;
            for (uint32_t e = dfNextDefOfReg(w.ds, reg, &cursor); e != DF_NONE;
                 e = dfNextDefOfReg(w.ds, reg, &cursor)) {
                const uint32_t n = raNodeOfDef(w.ds, e);
                if (n != DF_NONE) dfSetBit(w.liveNodes, n);
            }
            ++slot;
        }
    }
}

void liveUpdate(Walk& w, IrInstr* i) {
    w.acrossCount = 0;
    for (uint32_t s = 0; s <= lastStep(i); ++s) {
        bool toUses = false;
        definitionPart(w, i, s, &toUses);
        usePart(w, i, s);
    }
    // A result written over a component the instruction reads is live
    // where the instruction starts: it meets everything live there, and
    // ends there unless another definition of its web is live above.
    for (uint32_t k = 0; k < w.acrossCount; ++k) {
        const uint32_t n = w.across[k];
        w.addToLive(n);
        if (!webLive(w, w.g->nodes[n].web)) dfClearBit(w.liveNodes, n);
    }
}

// A hull patch-constant write meets what is live at its block's end and the
// values the rest of its phase writes: from the block's first ENUM on when
// the phases run that way, else from the block's branch target up to its
// closing branch.
void buildPartners(Walk& w) {
    std::memcpy(w.partners, w.endNodes, uint64_t(w.g->rowWords) * 4);
    w.partnersBuilt = true;
    const IrInstr* last = w.blk->lastIr;
    if (!last) return;
    const IrInstr* from = nullptr;
    const IrInstr* stop = nullptr;
    if (!last->target && (w.ds->hullFlags & kPhasesPairWithEnum)) {
        for (const IrInstr* i = w.blk->firstIr; i && !from; i = i == last ? nullptr : i->next)
            if (i->opcode == EU_ENUM) from = i;
        stop = last->next;
    } else if (last->target && last->target != last) {
        from = last->target;
        stop = last;
    }
    for (const IrInstr* i = from; i && i != stop; i = i->next) {
        if (!writesClass(i, IR_REG_GENERAL)) continue;
        for (uint32_t s = 0; s <= lastStep(i) && s <= irWriteMaskCode(i); ++s) {
            const uint32_t n = raNodeOfDef(w.ds, dfFindDef(w.ds, dfDestComponent(i->dstReg, s), i));
            if (n != DF_NONE) dfSetBit(w.partners, n);
        }
    }
}

void destinationEdges(Walk& w, IrInstr* i) {
    if (writesClass(i, w.kind)) {
        for (uint32_t s = 0; s <= lastStep(i) && s <= irWriteMaskCode(i); ++s) {
            const uint32_t n = raNodeOfDef(w.ds, dfFindDef(w.ds, dfDestComponent(i->dstReg, s), i));
            if (n == DF_NONE) continue;
            edgesForInstrOperands(w, i, n, s);
            if (w.cls == DF_CLASS_GENERAL) {
                w.addToLive(n);
            } else if (i->dstReg != IR_ENTRY_PREDICATE) {
                for (uint32_t x = 0; x < w.g->rowWords; ++x)
                    for (uint32_t bits = w.liveNodes[x]; bits; bits &= bits - 1) {
                        const uint32_t m = x * 32 + uint32_t(__builtin_ctz(bits));
                        if (w.g->nodes[m].reg != IR_ENTRY_PREDICATE) w.edge(n, m);
                    }
            }
        }
        return;
    }
    if (w.cls != DF_CLASS_GENERAL) return;
    if (i->dstType == IR_REG_RELATIVE) {
        const uint32_t n = raNodeOfDef(w.ds, dfFindDef(w.ds, arrayReg(i->dstIndexReg), i));
        if (n == DF_NONE) return;
        if (i->dstIndexType != IR_REG_LOOP_COUNTER) edgesForDeclaredReg(w, i, n);
        w.addToLive(n);
    } else if (i->dstType == IR_REG_GENERAL_INDEXED && patchTableWrite(w.ds, i)) {
        if (!w.partnersBuilt) buildPartners(w);
        eachPatchConstant(w.ds, i->dstFlags >> 6, i->dstFlags >> 1, [&](uint32_t reg) {
            const uint32_t n = raNodeOfDef(w.ds, dfFindDef(w.ds, reg, i));
            if (n != DF_NONE) raAddEdgesToLive(w.g->nodes, w.g->matrix, w.partners, w.g->rowWords, n);
        });
    } else if (i->dstType == IR_REG_GENERAL_INDEXED) {
        const ScmSlotTable& t = w.ds->inputSlots;
        for (uint32_t slot = t.firstSlot; slot <= t.lastSlot && slot < SCM_SLOTS; ++slot)
            for (uint32_t c = 0; c < 4; ++c) {
                const uint32_t n = raNodeOfDef(w.ds, dfFindDef(w.ds, DF_INPUT_FIRST + 4 * slot + c, i));
                if (n == DF_NONE) continue;
                edgesForDeclaredReg(w, i, n);
                w.addToLive(n);
            }
    }
}

int32_t snapshot(const Walk& w, IrInstr* i) {
    irFree(w.ds->context, i->liveDefs);
    i->liveDefs = nullptr;
    void* mem = nullptr;
    if (scmFailed(irAlloc(w.ds->context, uint64_t(w.defWords) * 4 + 4, &mem))) return SCM_E_OUTOFMEMORY;
    std::memcpy(mem, w.liveDefs, uint64_t(w.defWords) * 4);
    i->liveDefs = static_cast<uint32_t*>(mem);
    return SCM_OK;
}

// ---- Long-latency results along paths.

IrBlock* blockOf(ScmDataStruct* ds, const IrInstr* i) {
    IrProgram* p = ds->program;
    if (i->funcIndex >= p->funcCount) return nullptr;
    IrFunction& f = p->functions[i->funcIndex];
    return i->blockIndex < f.blockCapacity ? &f.blocks[i->blockIndex] : nullptr;
}

template <typename Visit>
void eachResultUse(ScmDataStruct* ds, const IrInstr* load, Visit visit) {
    for (uint32_t t = 0; t <= lastStep(load) && t <= irWriteMaskCode(load); ++t) {
        const uint32_t d = dfFindDef(ds, dfDestComponent(load->dstReg, t), load);
        if (d == DF_NONE) continue;
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) visit(u);
    }
}

bool usedEarlierIn(ScmDataStruct* ds, const IrInstr* load, uint32_t block) {
    bool yes = false;
    eachResultUse(ds, load, [&](uint32_t u) {
        const IrInstr* x = dfUseAt(ds, u)->instr;
        if (x == DF_END_OF_PROGRAM || x == DF_NO_INSTR || x->funcIndex != load->funcIndex || x->blockIndex != block)
            return;
        if (block != load->blockIndex || irInstrDistance(ds, load, x) < 0) yes = true;
    });
    return yes;
}

const IrInstr* firstUseInBlock(ScmDataStruct* ds, const IrInstr* load, uint32_t block) {
    const IrInstr* best = nullptr;
    uint32_t bestUse = DF_NONE;
    eachResultUse(ds, load, [&](uint32_t u) {
        const IrInstr* x = dfUseAt(ds, u)->instr;
        if (x == DF_END_OF_PROGRAM || x == DF_NO_INSTR || x->funcIndex != load->funcIndex || x->blockIndex != block)
            return;
        if (bestUse == DF_NONE || u < bestUse) {
            bestUse = u;
            best = x;
        }
    });
    return best;
}

void edgesAfterLoad(const Walk& w, const IrInstr* start, const IrInstr* stop, const IrInstr* load, uint32_t n) {
    for (const IrInstr* i = start; i && i != stop; i = i->next) {
        if ((i->opcode & 4) && !dfIsStore(i->opcode) && i->dstType == load->dstType)
            for (uint32_t s = 0; s <= lastStep(i) && s <= irWriteMaskCode(i); ++s)
                w.edge(n, raNodeOfDef(w.ds, dfFindDef(w.ds, dfDestComponent(i->dstReg, s), i)));
    }
}

// Walks the successors of the load's block depth first with an explicit
// stack: long chains of blocks must not exhaust the C stack.
int32_t edgesAlongPaths(const Walk& w, IrInstr* load, uint32_t n) {
    IrFunction& f = w.ds->program->functions[load->funcIndex];
    for (uint32_t b = 0; b < f.blockCapacity; ++b) f.blocks[b].visited = 0;
    void* mem = nullptr;
    if (scmFailed(irAlloc(w.ds->context, (uint64_t(f.blockCapacity) + 1) * 4, &mem))) return SCM_E_OUTOFMEMORY;
    auto* stack = static_cast<uint32_t*>(mem);
    uint32_t depth = 0;
    stack[depth++] = load->blockIndex;
    f.blocks[load->blockIndex].visited = 1;
    while (depth) {
        const IrBlock& b = f.blocks[stack[--depth]];
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t sb = b.succ[k];
            if (sb < IR_FIRST_BLOCK || sb >= f.blockCapacity || f.blocks[sb].visited) continue;
            IrBlock& succ = f.blocks[sb];
            succ.visited = 1;
            if (!succ.firstIr) continue;
            const IrInstr* end = succ.lastIr ? succ.lastIr->next : nullptr;
            if (usedEarlierIn(w.ds, load, sb)) {
                edgesAfterLoad(w, succ.firstIr, firstUseInBlock(w.ds, load, sb), load, n);
            } else {
                edgesAfterLoad(w, succ.firstIr, end, load, n);
                if (depth < f.blockCapacity) stack[depth++] = sb;
            }
        }
    }
    irFree(w.ds->context, stack);
    return SCM_OK;
}

int32_t loadEdges(const Walk& w) {
    const uint32_t defs = dfDefCount(w.ds);
    for (uint32_t d = 0; d < defs; ++d) {
        IrInstr* load = dfDef(w.ds, d)->instr;
        if (load == DF_NO_INSTR || !dfIsLoad(load->opcode)) continue;
        const uint32_t n = raNodeOfDef(w.ds, d);
        if (n == DF_NONE || usedEarlierIn(w.ds, load, load->blockIndex)) continue;
        const IrBlock* b = blockOf(w.ds, load);
        if (!b) continue;
        edgesAfterLoad(w, load->next, b->lastIr ? b->lastIr->next : nullptr, load, n);
        if (scmFailed(edgesAlongPaths(w, load, n))) return SCM_E_OUTOFMEMORY;
    }
    return SCM_OK;
}

void interfaceEdges(const Walk& w) {
    const uint32_t defs = dfDefCount(w.ds);
    for (uint32_t a = 0; a < defs; ++a) {
        const DfDefinition* da = dfDef(w.ds, a);
        const bool inA = da->reg >= RA_INPUT_FIRST && da->reg < RA_OUTPUT_FIRST;
        const bool outA = (da->kind & DF_KIND_INPUT) && da->reg >= RA_OUTPUT_FIRST;
        if (!inA && !outA) continue;
        const uint32_t na = raNodeOfDef(w.ds, a);
        for (uint32_t b = a + 1; b < defs; ++b) {
            const DfDefinition* db = dfDef(w.ds, b);
            const bool inB = db->reg >= RA_INPUT_FIRST && db->reg < RA_OUTPUT_FIRST;
            const bool outB = (db->kind & DF_KIND_INPUT) && db->reg >= RA_OUTPUT_FIRST;
            if ((inA && inB) || (outA && outB)) w.edge(na, raNodeOfDef(w.ds, b));
        }
    }
}

// ---- Inputs held from the program's entry.

// Input loads that the last lowering removes: the hardware has already put
// those inputs in their registers when the program starts.
bool droppedInputLoad(const ScmDataStruct* ds, const IrInstr* i) {
    return !ds->keepInterpolationInstrs && !irIsPerUseInputLoad(i) &&
           (i->opcode == EU_ILD || euInRange(i->opcode, EU_INTP_CENTROID, EU_INTP_LINEAR));
}

bool inputReg(uint32_t reg) { return reg >= RA_INPUT_FIRST && reg < RA_OUTPUT_FIRST; }

template <typename Visit>
void eachDefNode(const Walk& w, const IrInstr* i, Visit visit) {
    if (writesClass(i, w.kind)) {
        for (uint32_t s = 0; s <= lastStep(i) && s <= irWriteMaskCode(i); ++s) {
            const uint32_t n = raNodeOfDef(w.ds, dfFindDef(w.ds, dfDestComponent(i->dstReg, s), i));
            if (n != DF_NONE) visit(n);
        }
    } else if (i->dstType == IR_REG_RELATIVE) {
        const uint32_t n = raNodeOfDef(w.ds, dfFindDef(w.ds, arrayReg(i->dstIndexReg), i));
        if (n != DF_NONE) visit(n);
    }
}

struct HeldInputs {
    const uint32_t* nodes;
    uint32_t count;
};

void heldInputEdges(const Walk& w, const IrInstr* first, const IrInstr* stop, const HeldInputs& held) {
    for (const IrInstr* i = first; i && i != stop; i = i->next)
        eachDefNode(w, i, [&](uint32_t m) {
            for (uint32_t k = 0; k < held.count; ++k) w.edge(held.nodes[k], m);
        });
}

// Every block from which `target` can be reached gets mark 1 (the target
// itself only when it lies on a cycle). `firstPred`/`preds` list each
// block's predecessors; `stack` has room for every block.
void markBlocksBefore(const IrFunction& f, uint32_t target, const uint32_t* firstPred, const uint32_t* preds,
                      uint32_t* mark, uint32_t* stack) {
    for (uint32_t b = 0; b < f.blockCapacity; ++b) mark[b] = 0;
    uint32_t depth = 0;
    stack[depth++] = target;
    while (depth) {
        const uint32_t b = stack[--depth];
        for (uint32_t k = firstPred[b]; k < firstPred[b + 1]; ++k) {
            const uint32_t p = preds[k];
            if (mark[p]) continue;
            mark[p] = 1;
            stack[depth++] = p;
        }
    }
}

// An input whose load is removed is in its register from the program's
// entry until that load, so it interferes with every value written before
// the load can run: earlier in the load's block, in every block that can
// reach it, and in every other function (a call may come first).
int32_t heldInputs(const Walk& w, uint32_t fi) {
    const IrProgram* p = w.ds->program;
    const IrFunction& f = p->functions[fi];
    const uint32_t blocks = f.blockCapacity;
    uint32_t heldMax = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
        uint32_t here = 0;
        for (const IrInstr* i = f.blocks[b].firstIr; i; i = i == f.blocks[b].lastIr ? nullptr : i->next)
            if (droppedInputLoad(w.ds, i) && inputReg(i->dstReg)) here += lastStep(i) + 1;
        if (here > heldMax) heldMax = here;
    }
    if (heldMax == 0) return SCM_OK;
    void* mem = nullptr;
    const uint64_t words = 4ull * blocks + 1 + 2ull * blocks + heldMax;
    if (scmFailed(irAlloc(w.ds->context, words * 4, &mem))) return SCM_E_OUTOFMEMORY;
    auto* firstPred = static_cast<uint32_t*>(mem);  // blocks + 1
    uint32_t* preds = firstPred + blocks + 1;       // 2 x blocks
    uint32_t* mark = preds + 2 * blocks;            // blocks
    uint32_t* stack = mark + blocks;                // blocks
    uint32_t* nodes = stack + blocks;               // heldMax
    // Predecessor lists from the successor slots.
    auto validSucc = [&](uint32_t b, uint32_t k) {
        const uint32_t t = f.blocks[b].succ[k];
        return f.blocks[b].inUse && t < blocks && f.blocks[t].inUse ? t : blocks;
    };
    for (uint32_t b = 0; b <= blocks; ++b) firstPred[b] = 0;
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t k = 0; k < 2; ++k)
            if (validSucc(b, k) < blocks) ++firstPred[validSucc(b, k) + 1];
    for (uint32_t b = 0; b < blocks; ++b) firstPred[b + 1] += firstPred[b];
    for (uint32_t b = 0; b < blocks; ++b) mark[b] = firstPred[b];
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t k = 0; k < 2; ++k)
            if (validSucc(b, k) < blocks) preds[mark[validSucc(b, k)]++] = b;

    for (uint32_t b = 0; b < blocks; ++b) {
        const IrBlock& blk = f.blocks[b];
        // Backwards through the block: a value written here meets the
        // inputs whose removed loads come after it.
        HeldInputs held{nodes, 0};
        for (const IrInstr* i = blk.lastIr; i; i = i == blk.firstIr ? nullptr : i->prev) {
            if (droppedInputLoad(w.ds, i) && inputReg(i->dstReg)) {
                eachDefNode(w, i, [&](uint32_t n) {
                    if (held.count < heldMax) nodes[held.count++] = n;
                });
            } else if (held.count) {
                heldInputEdges(w, i, i->next, held);
            }
        }
        if (!held.count) continue;
        markBlocksBefore(f, b, firstPred, preds, mark, stack);
        for (uint32_t x = 0; x < blocks; ++x)
            if (mark[x] && f.blocks[x].firstIr)
                heldInputEdges(w, f.blocks[x].firstIr, f.blocks[x].lastIr ? f.blocks[x].lastIr->next : nullptr, held);
        for (uint32_t fj = 0; fj < p->funcCount; ++fj) {
            const IrFunction& g = p->functions[fj];
            if (fj != fi && g.firstIr) heldInputEdges(w, g.firstIr, g.lastIr ? g.lastIr->next : nullptr, held);
        }
    }
    irFree(w.ds->context, mem);
    return SCM_OK;
}

}  // namespace

int32_t raBuildInterference(ScmDataStruct* ds, RaGraph* g) {
    IrProgram* p = ds->program;
    std::memset(g->matrix, 0, uint64_t(g->dimension) * g->rowWords * 4);
    for (uint32_t n = 0; n < g->nodeCount; ++n) g->nodes[n].degree = 0;
    const uint32_t defWords = (dfDefCount(ds) + 31) / 32;
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    void* e = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(defWords) * 4 + 4, &a)) ||
        scmFailed(irAlloc(ds->context, uint64_t(g->rowWords) * 4 + 4, &b)) ||
        scmFailed(irAlloc(ds->context, uint64_t(g->rowWords) * 4 + 4, &c)) ||
        scmFailed(irAlloc(ds->context, uint64_t(g->rowWords) * 4 + 4, &e))) {
        irFree(ds->context, a);
        irFree(ds->context, b);
        irFree(ds->context, c);
        irFree(ds->context, e);
        return SCM_E_OUTOFMEMORY;
    }
    const uint32_t cls = p->regClassCurrent;
    Walk w{ds,
           g,
           cls,
           classKind(cls),
           defWords,
           static_cast<uint32_t*>(a),
           static_cast<uint32_t*>(b),
           static_cast<uint32_t*>(c),
           nullptr,
           nullptr,
           static_cast<uint32_t*>(e),
           false,
           {},
           0};
    int32_t s = SCM_OK;
    for (uint32_t fi = 0; fi < p->funcCount && s == SCM_OK; ++fi) {
        const IrFunction& f = p->functions[fi];
        if (!f.flow || !f.blocks) continue;
        const DfFlowRecord& fr = *f.flow;
        w.f = &f;
        for (uint32_t e = 0; e < fr.entryCount && s == SCM_OK; ++e) {
            const DfBlockEntry& be = fr.entries[e];
            const IrBlock& blk = f.blocks[be.block];
            w.blk = &blk;
            std::memset(w.liveNodes, 0, uint64_t(g->rowWords) * 4);
            std::memset(w.liveDefs, 0, uint64_t(defWords) * 4);
            if (be.c) std::memcpy(w.liveDefs, be.c, uint64_t(defWords) * 4);
            for (uint32_t d = 0; d < dfDefCount(ds); ++d)
                if (dfBit(w.liveDefs, d)) {
                    const uint32_t n = raNodeOfDef(ds, d);
                    if (n != DF_NONE) dfSetBit(w.liveNodes, n);
                }
            std::memcpy(w.endNodes, w.liveNodes, uint64_t(g->rowWords) * 4);
            w.partnersBuilt = false;
            for (IrInstr* i = blk.lastIr; i && s == SCM_OK; i = i == blk.firstIr ? nullptr : i->prev) {
                destinationEdges(w, i);
                liveUpdate(w, i);
                s = snapshot(w, i);
            }
        }
    }
    if (s == SCM_OK && cls == DF_CLASS_GENERAL) {
        interfaceEdges(w);
        for (uint32_t fi = 0; fi < p->funcCount && s == SCM_OK; ++fi)
            if (p->functions[fi].blocks) s = heldInputs(w, fi);
        if (p->nextGroup != 0) s = loadEdges(w);
    }
    irFree(ds->context, a);
    irFree(ds->context, b);
    irFree(ds->context, c);
    irFree(ds->context, e);
    return s;
}
