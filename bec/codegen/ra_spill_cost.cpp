// Spill costs of the graph's nodes: every definition and every start of a
// live range the web is live across weighs by its block's loop depth and
// the instruction's repeat count; a web whose spilling could shorten no
// live range is never a cheap candidate.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_graph.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

struct CostRecord {
    uint32_t web;
    uint32_t useCharge;
    uint32_t defWeight;
    uint8_t pending;
    uint8_t liveBelow;
    uint8_t charged;
    uint8_t noSpill;
};

uint32_t addSaturating(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

// Weight of one event at depth `depth` for an instruction of n steps.
uint32_t charge(uint32_t sum, uint32_t depth, uint32_t n) {
    if (depth >= 8) return 0xFFFFFFFFu;
    const uint64_t w = (uint64_t(256) << (3 * depth)) * n;
    return w > 0xFFFFFFFFu ? 0xFFFFFFFFu : addSaturating(sum, uint32_t(w));
}

}  // namespace

void raComputeSpillCosts(ScmDataStruct* ds, RaGraph* g) {
    IrProgram* p = ds->program;
    if (g->nodeCount == 0) return;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(g->nodeCount) * sizeof(CostRecord), &mem))) return;
    auto* rec = static_cast<CostRecord*>(mem);
    std::memset(rec, 0, uint64_t(g->nodeCount) * sizeof(CostRecord));
    for (uint32_t n = 0; n < g->nodeCount; ++n) rec[n].web = g->nodes[n].web;
    const uint32_t cls = p->regClassCurrent;
    const uint32_t kind = cls == DF_CLASS_PREDICATE ? IR_REG_PREDICATE : IR_REG_GENERAL;
    const uint32_t defCount = dfDefCount(ds);
    auto recordOf = [&](uint32_t web) -> CostRecord* {
        const uint32_t n = raNodeOfWeb(ds, web);
        return n < g->nodeCount ? &rec[n] : nullptr;
    };
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        const IrFunction& f = p->functions[fi];
        if (!f.flow || !f.blocks) continue;
        for (uint32_t e = 0; e < f.flow->entryCount; ++e) {
            const DfBlockEntry& be = f.flow->entries[e];
            const IrBlock& blk = f.blocks[be.block];
            const uint32_t depth = raBlockDepth(blk);
            for (uint32_t n = 0; n < g->nodeCount; ++n) rec[n].pending = 0;
            if (be.c)
                for (uint32_t d = 0; d < defCount; ++d)
                    if (dfBit(be.c, d))
                        if (CostRecord* r = recordOf(dfDef(ds, d)->web)) r->liveBelow = r->charged = 1;
            for (IrInstr* i = blk.lastIr; i; i = i == blk.firstIr ? nullptr : i->prev) {
                const uint32_t steps = (i->repeat > 15 ? 15 : i->repeat) + 1;
                if ((i->opcode & 4) && !dfIsStore(i->opcode) && i->dstType == kind) {
                    CostRecord* r = recordOf(dfGetWeb(ds, i->dstReg, i, 0));
                    if (r) {
                        r->noSpill = 0;
                        if (r->pending) {
                            r->pending = 0;
                            if (!r->charged) r->noSpill = 1;
                        }
                        r->defWeight = charge(r->defWeight, depth, steps);
                        if (!dfIsGuarded(i)) r->liveBelow = 0;
                    }
                }
                // The operands this instruction reads, as web records.
                CostRecord* read[5] = {};
                uint32_t count = 0;
                for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k)
                    if (i->src[k].opType == kind) read[count++] = recordOf(dfGetWeb(ds, i->src[k].reg, i, 1));
                if (cls == DF_CLASS_PREDICATE && dfIsGuarded(i))
                    read[count++] = recordOf(dfGetWeb(ds, i->pred[IR_RESOLVED_PRED].reg, i, 1));
                if (cls == DF_CLASS_GENERAL && dfIsStore(i->opcode) && i->dstType == IR_REG_GENERAL)
                    read[count++] = recordOf(dfGetWeb(ds, i->dstReg, i, 1));
                for (uint32_t k = 0; k < count; ++k) {
                    if (!read[k] || read[k]->liveBelow) continue;
                    for (uint32_t n = 0; n < g->nodeCount; ++n)
                        if (rec[n].pending) {
                            rec[n].useCharge = charge(rec[n].useCharge, depth, steps);
                            rec[n].pending = 0;
                            rec[n].charged = 1;
                        }
                }
                for (uint32_t k = 0; k < count; ++k)
                    if (read[k]) read[k]->pending = read[k]->liveBelow = 1;
            }
        }
    }
    for (uint32_t n = 0; n < g->nodeCount; ++n)
        g->nodes[n].cost = rec[n].noSpill ? RA_NEVER_SPILL : addSaturating(rec[n].useCharge, rec[n].defWeight);
    irFree(ds->context, rec);
}
