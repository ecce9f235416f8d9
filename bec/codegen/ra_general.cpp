// General register allocation: one colouring of the class-0 webs into
// register components below the budget less four staging components. The
// inputs come first at the places the input layout chose, then outputs,
// indexed arrays, wide values and vector groups, and last the ordinary
// webs in simplify order; what does not fit goes to private memory.
#include <cstring>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_graph.h"
#include "bec/codegen/ra_internal.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kStaging = 4;
constexpr uint32_t kNoBudget = 0xFFFFFFFFu;
constexpr uint32_t kArrayLate = 0xFFFD;  // placed after the outputs
constexpr uint32_t kArrayEarly = 0xFFFE;

uint32_t usedSlots4(const ScmSlotTable& t, uint32_t slots) {
    uint32_t n = 0;
    for (uint32_t s = 0; s < slots && s < SCM_SLOTS; ++s)
        for (const ScmSlotEntry& e : t.slots[s])
            if (e.flags & SCM_SLOT_USED) {
                ++n;
                break;
            }
    return 4 * n;
}

bool isOutputReg(uint32_t r) { return r >= RA_OUTPUT_FIRST && r < RA_ARRAY_FIRST; }
bool isInputReg(uint32_t r) { return r >= RA_INPUT_FIRST && r < RA_OUTPUT_FIRST; }
uint32_t arrayId(uint32_t r) { return (r - RA_ARRAY_FIRST) >> 9; }

// Drops the result of an instruction nobody reads.
void discardUnused(ScmDataStruct* ds, uint32_t web) {
    const DfWeb* w = dfWebAt(ds, web);
    if (w->firstDef == DF_NONE || w->firstUse != DF_NONE) return;
    const DfDefinition* d = dfDef(ds, w->firstDef);
    if (d->nextInWeb != DF_NONE || d->firstUse != DF_NONE || d->instr == DF_NO_INSTR) return;
    // Interface registers are read by the hardware after the program.
    if ((d->kind & DF_KIND_INPUT) || d->reg >= RA_INPUT_FIRST) return;
    IrInstr* i = d->instr;
    if (i->dstType == IR_REG_GENERAL_INDEXED || i->dstType != IR_REG_GENERAL) return;
    const bool keep = i->opcode == EU_SM_REDU && i->subOp == 6;
    if ((i->repeat == 0 && !keep) || (i->repeat > 0 && i->opcode == EU_GM_REDU)) {
        i->dstType = IR_REG_VOID;
        i->dstReg = 0;
    }
}

}  // namespace

uint32_t raWebOfOperand(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode) {
    return raNodeOfWeb(ds, dfGetWeb(ds, reg, instr, mode));
}

int32_t raPropagateGroupPositions(ScmDataStruct* ds, RaGraph* g) {
    IrProgram* p = ds->program;
    for (IrInstr* i = p->funcCount ? p->functions[0].firstIr : nullptr; i; i = i->next) {
        if (!raIsSample(i->opcode) || i->src[1].opType == IR_REG_VOID) continue;
        const uint32_t c = raWebOfOperand(ds, i->src[0].reg, i, 1);
        if (c == DF_NONE) continue;
        RaNode& coord = g->nodes[c];
        for (uint32_t k = 1; k < 3; ++k) {
            const IrOperand& o = i->src[k];
            if (o.opType == IR_REG_VOID || o.opType != IR_REG_GENERAL) continue;
            const uint32_t ext = (o.elemFlags & IR_NO_REPEAT) ? 0 : irOperandCount(o) - 1;
            for (uint32_t j = 0; j <= ext; ++j) {
                const uint32_t m = raWebOfOperand(ds, raStep(o.reg, j), i, 1);
                if (m == DF_NONE || m == c) continue;
                const uint32_t pos = (raGroupPosition(coord) + j + 4 * k) & 0x1FF;
                // Positions past the member table cannot be placed as one group.
                if (pos >= RA_GROUP_SLOTS) return SCM_E_INVALIDARG;
                RaNode& n = g->nodes[m];
                n.group = coord.group;
                n.defFlags = dfKindWith(n.defFlags | (coord.defFlags & DF_KIND_GROUPED), pos, raWidth(n));
                coord.defFlags = dfKindWith(coord.defFlags, raGroupPosition(coord), raWidth(coord) + 1);
            }
        }
    }
    return SCM_OK;
}

void raMarkHalfNodes(ScmDataStruct* ds, RaGraph* g) {
    for (uint32_t x = 0; x < g->nodeCount; ++x) {
        DfWeb* w = dfWebAt(ds, g->nodes[x].web);
        const DfDefinition* d = w->firstDef != DF_NONE ? dfDef(ds, w->firstDef) : nullptr;
        w->precision = d && d->instr != DF_NO_INSTR && (d->instr->dstFlags & IR_DST_HALF) ? 1 : 0;
        if (w->precision)
            g->nodes[x].state |= RA_NODE_HALF;
        else
            g->nodes[x].state &= uint8_t(~RA_NODE_HALF);
    }
}

namespace {

bool webHasLoadResult(ScmDataStruct* ds, uint32_t web, IrInstr** load) {
    IrInstr* last = nullptr;
    for (uint32_t d = dfWebAt(ds, web)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
        IrInstr* i = dfDef(ds, d)->instr;
        if (i == DF_NO_INSTR) continue;
        last = i;
        if (dfIsLoad(i->opcode)) {
            *load = i;
            return true;
        }
    }
    *load = last;
    return false;
}

}  // namespace

int32_t raColourGeneral(ScmDataStruct* ds, RaGraph* g, uint32_t limit) {
    IrProgram* p = ds->program;
    const uint32_t n = g->nodeCount;
    const uint64_t matrixBytes = uint64_t(g->dimension) * g->rowWords * 4 + 4;
    void* orderMem = nullptr;
    void* work = nullptr;
    void* seenMem = nullptr;
    void* candMem = nullptr;
    const uint32_t groups = p->nextGroup;
    if (scmFailed(irAlloc(ds->context, uint64_t(n) * 4 + 4, &orderMem)) ||
        scmFailed(irAlloc(ds->context, matrixBytes, &work)) ||
        scmFailed(irAlloc(ds->context, uint64_t(groups) + 1, &seenMem)) ||
        scmFailed(irAlloc(ds->context, uint64_t(n) + 1, &candMem))) {
        irFree(ds->context, orderMem);
        irFree(ds->context, work);
        irFree(ds->context, seenMem);
        irFree(ds->context, candMem);
        return SCM_E_OUTOFMEMORY;
    }
    auto* order = static_cast<uint32_t*>(orderMem);
    auto* seen = static_cast<uint8_t*>(seenMem);
    auto* cand = static_cast<uint8_t*>(candMem);
    std::memset(seen, 0, uint64_t(groups) + 1);
    std::memset(cand, 0, uint64_t(n) + 1);
    for (uint32_t x = 0; x < n; ++x) {
        g->nodes[x].colour = RA_NO_COLOUR;
        g->nodes[x].state &= uint8_t(~RA_NODE_REMOVED);
    }
    uint32_t* full = g->matrix;
    std::memcpy(work, full, matrixBytes);
    g->matrix = static_cast<uint32_t*>(work);
    const uint32_t special = g->groupWebs + g->interfaceWebs + g->arrayWebs;
    const uint32_t ordinary = n > special ? n - special : 0;
    uint32_t placed = ordinary;  // pre-placed nodes from here on
    uint32_t outputs = 0;
    auto place = [&](uint32_t x) {
        if (placed < n) order[placed++] = x;
    };
    for (uint32_t x = n; x-- > 0;) {
        RaNode& node = g->nodes[x];
        if (node.defFlags & DF_KIND_INPUT) {
            if (!isInputReg(node.reg)) ++outputs;
            continue;
        }
        if ((node.defFlags & DF_KIND_GROUPED) && !(node.defFlags & DF_KIND_ARRAY) && raWidth(node) <= 4 &&
            node.group < groups && !seen[node.group] && !(node.state & RA_NODE_REMOVED)) {
            seen[node.group] = 1;
            place(x);
            node.state |= RA_NODE_REMOVED;
            IrInstr* load = nullptr;
            if (webHasLoadResult(ds, node.web, &load) && load && load->src[0].opType == IR_REG_GENERAL) {
                const uint32_t c = raWebOfOperand(ds, load->src[0].reg, load, 1);
                if (c != DF_NONE && !(g->nodes[c].state & RA_NODE_REMOVED)) {
                    place(c);
                    if ((g->nodes[c].defFlags & DF_KIND_GROUPED) && g->nodes[c].group < groups)
                        seen[g->nodes[c].group] = 1;
                    g->nodes[c].state |= RA_NODE_REMOVED;
                    cand[c] = 0;
                }
            }
        }
        if (!(node.defFlags & 7) && !(node.state & RA_NODE_REMOVED)) cand[x] = 1;
    }
    for (uint32_t x = 0; x < n; ++x) {
        const RaNode& node = g->nodes[x];
        if (!(node.defFlags & DF_KIND_ARRAY) && !(node.defFlags & DF_KIND_INPUT) && raWidth(node) > 4 &&
            !(node.state & RA_NODE_REMOVED)) {
            place(x);
            g->nodes[x].state |= RA_NODE_REMOVED;
            cand[x] = 0;
        }
    }
    // Simplify: the ordinary nodes go on the stack, lowest degree first.
    uint32_t top = 0;
    for (uint32_t round = 0; round < ordinary && top < ordinary; ++round) {
        uint32_t best = DF_NONE;
        for (uint32_t x = 0; x < n; ++x)
            if (cand[x] && (best == DF_NONE || g->nodes[x].degree < g->nodes[best].degree)) best = x;
        if (best == DF_NONE) break;
        if (g->nodes[best].degree >= limit) {
            uint32_t pick = DF_NONE, key = 0;
            for (uint32_t x = 0; x < n; ++x) {
                if (!cand[x] || !g->nodes[x].degree) continue;
                const uint32_t k = g->nodes[x].cost / g->nodes[x].degree;
                if (pick == DF_NONE || k < key) {
                    pick = x;
                    key = k;
                }
            }
            if (pick != DF_NONE) best = pick;
        }
        order[top++] = best;
        cand[best] = 0;
        raRemoveNode(g, best);
    }
    // Whatever the simplification left (other group members) follows.
    for (uint32_t x = 0; x < n && top < ordinary; ++x)
        if (cand[x]) {
            order[top++] = x;
            cand[x] = 0;
        }
    if (g->arrayWebs) {
        uint32_t late = DF_NONE, early = DF_NONE;
        for (uint32_t x = 0; x < n; ++x) {
            const RaNode& node = g->nodes[x];
            if (!(node.defFlags & DF_KIND_ARRAY)) continue;
            const uint32_t id = arrayId(node.reg);
            if (id == kArrayLate)
                late = x;
            else if (id == kArrayEarly)
                early = x;
            else
                place(x);
        }
        if (early != DF_NONE) place(early);
        const uint32_t outputStart = placed;
        placed += outputs;
        if (placed > n) placed = n;
        if (late != DF_NONE) place(late);
        uint32_t o = outputStart;
        for (uint32_t x = 0; x < n; ++x)
            if ((g->nodes[x].defFlags & DF_KIND_INPUT) && !isInputReg(g->nodes[x].reg) && o < n) order[o++] = x;
    } else {
        for (uint32_t x = 0; x < n; ++x)
            if ((g->nodes[x].defFlags & DF_KIND_INPUT) && !isInputReg(g->nodes[x].reg)) place(x);
    }
    for (uint32_t x = 0; x < n; ++x)
        if ((g->nodes[x].defFlags & DF_KIND_INPUT) && isInputReg(g->nodes[x].reg)) place(x);
    // Selection over the full graph, from the highest position down.
    g->matrix = full;
    irFree(ds->context, work);
    g->spillCount = 0;
    for (uint32_t x = 0; x < n; ++x) g->nodes[x].state &= uint8_t(~RA_NODE_REMOVED);
    auto visit = [&](uint32_t x) {
        RaNode& node = g->nodes[x];
        if (node.state & RA_NODE_SPILLED) return;
        const bool packed = ds->context && ds->context->packedLayout;
        if (packed ? raPickGeneralRegisterPacked(ds, g, x, limit) : raPickGeneralRegister(ds, g, x, limit)) return;
        node.state |= RA_NODE_SPILLED;
        ++g->spillCount;
        if (!(node.defFlags & DF_KIND_GROUPED)) return;
        for (uint32_t y = 0; y < n; ++y) {
            RaNode& m = g->nodes[y];
            if (y != x && (m.defFlags & DF_KIND_GROUPED) && !(m.defFlags & DF_KIND_ARRAY) && m.group == node.group &&
                !(m.state & RA_NODE_SPILLED)) {
                m.state |= RA_NODE_SPILLED;
                m.colour = RA_NO_COLOUR;
                ++g->spillCount;
            }
        }
    };
    for (uint32_t pos = placed; pos-- > ordinary;) visit(order[pos]);
    for (uint32_t pos = top; pos-- > 0;) visit(order[pos]);
    irFree(ds->context, orderMem);
    irFree(ds->context, seenMem);
    irFree(ds->context, candMem);
    return g->spillCount ? RA_E_UNCOLOURED : SCM_OK;
}

int32_t raFinalizeHalfRegisters(ScmDataStruct* ds, RaGraph* g) {
    for (uint32_t x = 0; x < g->nodeCount; ++x) {
        RaNode& node = g->nodes[x];
        if (!(node.state & RA_NODE_HALF) || node.colour == RA_NO_COLOUR || (node.state & RA_NODE_SPILLED)) continue;
        uint32_t half = 2 * node.colour;
        if ((node.defFlags & DF_KIND_GROUPED) && !(node.defFlags & DF_KIND_INPUT)) {
            uint32_t members[RA_GROUP_SLOTS];
            raCollectGroupMembers(g, node.group, members);
            uint32_t ordinal = 0;
            for (uint32_t k = 0; k < RA_GROUP_SLOTS && members[k] != x; ++k)
                if (members[k] != DF_NONE) ++ordinal;
            half = 2 * node.colour - ordinal;
        } else if (isOutputReg(node.reg) && node.reg < RA_PATCH_FIRST) {
            half = 2 * node.colour - raGroupPosition(node);
        } else if (isInputReg(node.reg)) {
            // Inputs pack after the unused components before them in their slot.
            const uint32_t slot = (node.reg - RA_INPUT_FIRST) / 4, c = node.reg & 3;
            uint32_t unused = 0;
            for (uint32_t k = 0; k < c && slot < SCM_SLOTS; ++k)
                if (!(ds->inputSlots.slots[slot][k].flags & SCM_SLOT_USED)) ++unused;
            half = 2 * node.colour - c + unused;
        }
        DfWeb* w = dfWebAt(ds, node.web);
        if (half > 207) {
            // Not addressable as a half register: the value goes full.
            node.state &= uint8_t(~RA_NODE_HALF);
            w->precision = 0;
            continue;
        }
        w->assigned = node.colour = half;
        if (isInputReg(node.reg)) {
            const uint32_t slot = (node.reg - RA_INPUT_FIRST) / 4;
            const DfDefinition* d = w->firstDef != DF_NONE ? dfDef(ds, w->firstDef) : nullptr;
            const bool loaded =
                d && d->instr != DF_NO_INSTR && ((d->instr->opcode >> 24) == 0xE0 || (d->instr->opcode >> 24) == 0xE1);
            if (loaded && slot < SCM_SLOTS) {
                ScmSlotEntry& e = ds->inputSlots.slots[slot][node.reg & 3];
                e.reg = half;
                e.flags2 |= 0x20;
            }
        }
        if ((node.defFlags & DF_KIND_ARRAY) && node.reg >= RA_ARRAY_FIRST) {
            if (IrDeclEntry* e = irFindDeclEntry(ds, (node.reg - RA_ARRAY_FIRST) >> 9)) e->translationWords[2] = half;
        }
        if (isOutputReg(node.reg) && node.reg < RA_PATCH_FIRST) {
            const uint32_t slot = (node.reg - RA_OUTPUT_FIRST) / 4;
            if (slot < SCM_SLOTS) {
                ScmSlotEntry& e = ds->outputSlots.slots[slot][node.reg & 3];
                e.reg = half;
                e.flags2 |= 0x20;
            }
        }
    }
    return SCM_OK;
}

namespace {

// The indexed arrays that got registers, by their first register and the
// physical base: the encoder maps every array member through this table.
int32_t recordArrayBases(ScmDataStruct* ds, const RaGraph& g) {
    IrProgram* p = ds->program;
    irFree(ds->context, p->arrayTable);
    p->arrayTable = nullptr;
    p->arrayCount = 0;
    const auto placed = [](const RaNode& n) {
        return (n.defFlags & DF_KIND_ARRAY) && !(n.state & RA_NODE_SPILLED) && n.colour != RA_NO_COLOUR;
    };
    uint32_t count = 0;
    for (uint32_t x = 0; x < g.nodeCount; ++x) count += placed(g.nodes[x]);
    if (!count) return SCM_OK;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(count) * sizeof(IrArrayBase), &mem))) return SCM_E_OUTOFMEMORY;
    p->arrayTable = static_cast<IrArrayBase*>(mem);
    for (uint32_t x = 0; x < g.nodeCount; ++x)
        if (placed(g.nodes[x])) p->arrayTable[p->arrayCount++] = IrArrayBase{g.nodes[x].reg, g.nodes[x].colour};
    return SCM_OK;
}

}  // namespace

int32_t raAllocateGeneral(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return SCM_OK;
    ds->spillCounter = 4 * ds->privateArraySize;
    ds->outputSlots.count = ds->outputSlots.componentCount = usedSlots4(ds->outputSlots, 48);
    const uint32_t type = scmShaderType(ds->versionToken);
    if (type == SCM_TYPE_HULL || type == SCM_TYPE_DOMAIN)
        ds->patchSlots.count = ds->patchSlots.componentCount = usedSlots4(ds->patchSlots, 48);
    raLegalisePrecision(ds);
    // A conversion that could not be inserted leaves a read at the wrong
    // precision behind.
    if (p->lowerOutOfMemory) return SCM_E_OUTOFMEMORY;
    if (p->regBudget == kNoBudget || p->regBudget == 0) ilpComputeRegisterBudget(ds);
    const uint32_t budget = p->regBudget;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    dfFreeLiveSets(ds);
    int32_t s = dfAnalyzeClass0(ds);
    if (scmFailed(s)) return s;
    if (type == SCM_TYPE_PIXEL && ds->context && ds->context->packedLayout) {
        // The packed layout gives a draw buffer's delivered colour no
        // register group of its own: such a shader is refused, not placed
        // where the chip does not deliver it.
        for (uint32_t slot = 0; slot < SCM_SLOTS; ++slot)
            for (const ScmSlotEntry& e : ds->inputSlots.slots[slot])
                if ((e.flags & SCM_SLOT_USED) && e.semantic == SCM_SEMANTIC_TARGET_COLOUR) {
                    dfFreeLiveSets(ds);
                    return SCM_E_INVALIDARG;
                }
        raLayoutPixelInputsPacked(ds);
    } else if (!(ds->inputFlags & 0x04))
        raLayoutInputs(ds);
    if (ds->layoutFlags & 0x18) raLayoutPassThrough(ds);
    ds->gprComponentCount = ds->inputSlots.count;
    if (dfDefCount(ds) == 0 || dfWebCount(ds) == 0) {
        dfFreeLiveSets(ds);
        return SCM_OK;
    }
    const DfClassTables* t = p->current;
    RaGraph g{};
    g.nodeCount = dfWebCount(ds);
    g.groupWebs = t->groupedWebs;
    g.interfaceWebs = t->inputWebs;
    g.arrayWebs = t->arrayWebs;
    if (scmFailed(raGraphAlloc(ds, &g))) {
        dfFreeLiveSets(ds);
        return SCM_E_OUTOFMEMORY;
    }
    for (uint32_t w = 0; w < g.nodeCount; ++w) {
        DfWeb* web = dfWebAt(ds, w);
        web->node = w;
        RaNode& node = g.nodes[w];
        node.web = w;
        node.colour = RA_NO_COLOUR;
        if (web->firstDef == DF_NONE) continue;
        node.reg = dfDef(ds, web->firstDef)->reg;
        discardUnused(ds, w);
        uint32_t rep = web->firstDef;
        for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
            if (dfKindCount(dfDef(ds, d)->kind) > dfKindCount(dfDef(ds, rep)->kind)) rep = d;
        node.defFlags = dfDef(ds, rep)->kind;
        node.group = dfDef(ds, rep)->group;
        node.defAux = dfDef(ds, rep)->groupFlags;
    }
    const uint32_t limit = (budget & 0xFFFF) > kStaging ? (budget & 0xFFFF) - kStaging : 0;
    s = raPropagateGroupPositions(ds, &g);
    if (s == SCM_OK) s = raBuildInterference(ds, &g);
    if (s == SCM_OK) {
        raComputeSpillCosts(ds, &g);
        raMarkHalfNodes(ds, &g);
        s = raColourGeneral(ds, &g, limit);
    }
    if (s == SCM_OK || s == RA_E_UNCOLOURED) {
        const bool uncoloured = s == RA_E_UNCOLOURED;
        s = SCM_OK;
        for (uint32_t x = 0; x < g.nodeCount; ++x) {
            const RaNode& node = g.nodes[x];
            if ((node.state & RA_NODE_SPILLED) || node.colour == RA_NO_COLOUR) continue;
            dfWebAt(ds, node.web)->assigned = node.colour;
            const uint32_t last = (node.defFlags & DF_KIND_ARRAY) ? node.colour + 4 * raWidth(node) - 1 : node.colour;
            if (last + 1 > ds->gprComponentCount) ds->gprComponentCount = last + 1;
        }
        if (ds->gprComponentCount > budget || uncoloured) {
            s = raSpillGeneral(ds, &g, limit);
            ds->gprComponentCount = budget;
        }
        if (s == SCM_OK) raFinalizeHalfRegisters(ds, &g);
        if (s == SCM_OK) s = recordArrayBases(ds, g);
    }
    dfFreeLiveSets(ds);
    raGraphFree(ds, &g);
    return s;
}
