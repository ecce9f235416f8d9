// The pipeline's steps before scheduling run on a translated program, and
// the invariants its data-flow tables and instructions must then keep.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/ra_graph.h"
#include "bec/ir/prg_constants.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "ir_text.h"
#include "translate_fixture.h"

namespace bectest {

// The pipeline's steps from block forming to the analysis before
// scheduling, with option word 0.
inline int32_t stepsBeforeScheduling(ScmDataStruct* ds) {
    int32_t s = formAndLinkBlocks(ds);
    if (s == SCM_OK) s = prgRemapConstantOperands(ds);
    if (s != SCM_OK) return s;
    lowerResolveIndexedOperands(ds);
    for (uint32_t f = 0; f < ds->program->funcCount && s == SCM_OK; ++f) s = lowerCombinePredicates(ds, f);
    if (s != SCM_OK) return s;
    optCombineReciprocals(ds);
    lowerCommitPredicates(ds);
    for (uint32_t f = 0; f < ds->program->funcCount && s == SCM_OK; ++f) s = lowerCombinePredicates(ds, f);
    if (s == SCM_OK) s = lowerLegalizeImmediates(ds, ds->context);
    lowerBindResourceSlots(ds);
    if (s == SCM_OK) s = prgSpillConstantOperands(ds);
    return s == SCM_OK ? dfAnalyzeAllClasses(ds) : s;
}

// Blocks of function f from which a block holding one of `readers` can be
// reached in one or more steps.
inline bool readLater(const IrFunction& f, uint32_t from, const std::set<const IrInstr*>& readers) {
    std::vector<uint32_t> work;
    std::set<uint32_t> seen;
    for (uint32_t s : f.blocks[from].succ)
        if (s != IR_NONE) work.push_back(s);
    while (!work.empty()) {
        const uint32_t b = work.back();
        work.pop_back();
        if (!seen.insert(b).second) continue;
        for (const IrInstr* i = f.blocks[b].firstIr; i; i = i == f.blocks[b].lastIr ? nullptr : i->next)
            if (readers.count(i)) return true;
        for (uint32_t s : f.blocks[b].succ)
            if (s != IR_NONE) work.push_back(s);
    }
    return false;
}

// Webs dense from 0, every value live at a block's end read later, every
// instruction encodable, every use reached by a definition in its block's
// reaching vector.
inline void expectTableInvariants(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t defs = dfDefCount(ds), webs = dfWebCount(ds);
    ASSERT_GT(defs, 0u);
    // Webs are numbered densely from 0 and every definition has one.
    std::vector<uint32_t> members(webs, 0);
    for (uint32_t d = 0; d < defs; ++d) {
        ASSERT_LT(dfDef(ds, d)->web, webs);
        ++members[dfDef(ds, d)->web];
    }
    for (uint32_t w = 0; w < webs; ++w) EXPECT_GT(members[w], 0u) << "web " << w;
    // A value live at a block's end is read later on some path.
    const IrFunction& f = ds->program->functions[0];
    const DfFlowRecord& live = *f.flow;
    for (uint32_t e = 0; e < live.entryCount; ++e)
        for (uint32_t d = 0; d < defs; ++d) {
            if (!dfBit(live.entries[e].c, d)) continue;
            std::set<const IrInstr*> readers;
            for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
                readers.insert(dfUseAt(ds, u)->instr);
            EXPECT_TRUE(readLater(f, live.entries[e].block, readers)) << "d" << d;
        }
    // Every instruction is encodable: immediates within their widths, at
    // most one constant-file read and one relative operand.
    for (IrInstr* i = f.firstIr; i; i = i->next) {
        const uint32_t n = std::min((i->opcode & 3) + ((i->opcode >> 7) & 1), 3u);
        uint32_t constReads = 0, relative = i->dstType == IR_REG_RELATIVE;
        for (uint32_t s = 0; s < n; ++s) {
            const IrOperand& o = i->src[s];
            constReads +=
                o.opType == IR_REG_BANK_CONST || o.opType == IR_REG_CONST || o.opType == IR_REG_CONST_RELATIVE;
            relative += o.opType == IR_REG_CONST_RELATIVE;
            if (o.opType == IR_REG_IMMEDIATE && i->opcode != EU_MOVIMM && !lowerImmediateKeptInPlace(i, s, o.reg)) {
                EXPECT_FALSE(lowerImmediateTooWide(i->opcode, o.reg, (i->branchMark & IR_SIGNED) != 0))
                    << irText(i, ds);
            }
        }
        EXPECT_LE(constReads, 1u) << irText(i, ds);
        EXPECT_LE(relative, 1u) << irText(i, ds);
    }
    // Every use is reached by a definition set in its block's reaching
    // vector, or made earlier in the same block.
    dfResetChains(ds);
    ASSERT_EQ(dfBuildChains(ds), SCM_OK);
    const DfFlowRecord& reach = *f.flow;
    for (uint32_t d = 0; d < dfDefCount(ds); ++d)
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
            const IrInstr* reader = dfUseAt(ds, u)->instr;
            const DfBlockEntry& be = reach.entries[reach.entryOfBlock[reader->blockIndex]];
            bool before = false;
            const IrInstr* producer = dfDef(ds, d)->instr;
            if (producer != DF_NO_INSTR && producer->blockIndex == reader->blockIndex)
                for (const IrInstr* i = producer; i && !before; i = i->next) before = i == reader;
            EXPECT_TRUE(dfBit(be.c, d) || before) << "d" << d;
        }
}

// No two definitions live before one instruction share a component unless
// they belong to one web.
inline void expectNoSharedComponents(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t defs = dfDefCount(ds);
    for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
        if (!i->liveDefs) continue;
        std::map<uint32_t, uint32_t> owner;  // component -> web
        for (uint32_t d = 0; d < defs; ++d) {
            if (!dfBit(i->liveDefs, d)) continue;
            const DfDefinition* def = dfDef(ds, d);
            const DfWeb* w = dfWebAt(ds, def->web);
            if (def->kind & DF_KIND_ARRAY) continue;
            auto [it, fresh] = owner.emplace(w->assigned, def->web);
            EXPECT_TRUE(fresh || it->second == def->web)
                << "component " << w->assigned << " held by webs " << it->second << " and " << def->web << " at "
                << irText(i, ds);
        }
    }
}

// An instruction that writes several components writes them as one run from
// its first component's register: every component of the run must be the
// one its own definition was given, and none may hold a value that is live
// across the instruction (live before it and not one it reads).
inline void expectGroupWritesSpareLiveValues(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t defs = dfDefCount(ds);
    for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
        if (!(i->opcode & 4) || i->dstType != IR_REG_GENERAL || i->repeat == 0 || (i->dstFlags & IR_DST_HALF)) continue;
        const uint32_t steps = std::min<uint32_t>(i->repeat, irWriteMaskCode(i));
        const uint32_t first = dfFindDef(ds, dfDestComponent(i->dstReg, 0), i);
        if (first == DF_NONE) continue;
        const uint32_t base = dfWebAt(ds, dfDef(ds, first)->web)->assigned;
        std::map<uint32_t, uint32_t> written;  // component -> web of its definition
        for (uint32_t s = 0; s <= steps; ++s) {
            const uint32_t d = dfFindDef(ds, dfDestComponent(i->dstReg, s), i);
            ASSERT_NE(d, DF_NONE) << "component " << s << " of " << irText(i, ds) << " has no definition";
            const uint32_t web = dfDef(ds, d)->web;
            EXPECT_EQ(dfWebAt(ds, web)->assigned, raStep(base, s))
                << "component " << s << " of " << irText(i, ds) << " left its group";
            written[raStep(base, s)] = web;
        }
        if (!i->liveDefs) continue;
        std::set<uint32_t> read;  // webs the instruction reads, index registers included
        for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
            const IrOperand& o = i->src[k];
            if (o.opType == IR_REG_CONST_RELATIVE || o.opType == IR_REG_GENERAL_INDEXED) {
                const uint32_t web = dfGetWeb(ds, o.reg, i, 1);
                if (web != DF_NONE) read.insert(web);
            }
            if (o.opType != IR_REG_GENERAL) continue;
            for (uint32_t t = 0; t < irOperandCount(o); ++t) {
                const uint32_t web = dfGetWeb(ds, (o.elemFlags & IR_NO_REPEAT) ? o.reg : raStep(o.reg, t), i, 1);
                if (web != DF_NONE) read.insert(web);
            }
        }
        for (uint32_t d = 0; d < defs; ++d) {
            if (!dfBit(i->liveDefs, d)) continue;
            const DfDefinition* def = dfDef(ds, d);
            const DfWeb* w = dfWebAt(ds, def->web);
            if ((def->kind & DF_KIND_ARRAY) || w->precision || read.count(def->web)) continue;
            auto it = written.find(w->assigned);
            EXPECT_TRUE(it == written.end() || it->second == def->web)
                << "component " << w->assigned << " of web " << def->web << " is live across " << irText(i, ds)
                << ", which writes over it";
        }
    }
}

// Both allocators after the steps before scheduling: within the budget, no
// component shared by two values live at once, and no write of several
// components over a value live across it.
inline void expectAllocated(ScmDataStruct* ds) {
    lowerMarkLongLatencyOps(ds);
    ASSERT_EQ(raAllocatePredicates(ds), SCM_OK);
    ASSERT_EQ(raAllocateGeneral(ds), SCM_OK);
    EXPECT_LE(ds->gprComponentCount, ds->program->regBudget);
    expectNoSharedComponents(ds);
    expectGroupWritesSpareLiveValues(ds);
}

}  // namespace bectest
