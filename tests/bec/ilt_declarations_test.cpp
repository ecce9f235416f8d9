// Declarations into the slot tables, semantic maps, constant definitions and
// array records; and every declaration, prologue, program-end and constant
// placement refusal in one table, each leaving nothing allocated.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/prg_constants.h"
#include "bec/translate/ilt_handlers.h"
#include "token_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;
using namespace tokens;

constexpr uint32_t kPs14 = 0xFFFF0104, kPs20 = 0xFFFF0200, kPs30 = 0xFFFF0300, kVs30 = 0xFFFE0300, kVs40 = 0xFFFE0400,
                   kPs40 = 0xFFFF0400;
constexpr uint32_t kDcl = 31, kDef = 81, kDclIndexRange = 219, kDclInput = 223, kDclInputSiv = 225, kDclInputPs = 226,
                   kDclInputPsSiv = 228, kDclOutput = 229, kDclOutputSiv = 231, kDclIndexableTemp = 233,
                   kDclResource = 216;

uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

IlInstr declaration(Bench& b, uint32_t op, IlDest d, uint32_t word0 = 0, uint32_t word1 = 0) {
    IlInstr i = b.il(op);
    i.ilOperandMask = 1;
    i.ilDst[0] = d;
    i.ilSrc[0].imm[0] = word0;
    i.ilSrc[0].imm[1] = word1;
    return i;
}

const ScmSlotEntry& in(const Bench& b, uint32_t slot, uint32_t c) { return b.ds->inputSlots.slots[slot][c]; }
const ScmSlotEntry& out(const Bench& b, uint32_t slot, uint32_t c) { return b.ds->outputSlots.slots[slot][c]; }

TEST(IltDeclarations, Ps14DefinitionsClampButKeepNan) {
    const uint32_t values[4] = {bits(2.0f), bits(-3.0f), bits(0.5f), 0x7FC00001};
    for (const uint32_t version : {kPs14, kPs20}) {
        Bench b(version);
        IlInstr d = declaration(b, kDef, dst(ILT_CONST, 0));
        std::memcpy(d.ilSrc[0].imm, values, sizeof values);
        ASSERT_EQ(b.run(d), 1);
        const uint32_t* stored = b.ds->floatConstGroups[0].regs[0];
        if (version == kPs14) {
            EXPECT_EQ(stored[0], bits(1.0f));
            EXPECT_EQ(stored[1], bits(-1.0f));
        } else {
            EXPECT_EQ(stored[0], values[0]);
            EXPECT_EQ(stored[1], values[1]);
        }
        EXPECT_EQ(stored[2], values[2]);
        EXPECT_EQ(stored[3], 0x7FC00001u);
        EXPECT_TRUE(b.ir().empty());
    }
    // The configured limit: c3 is the last a limit of 4 allows.
    Bench limited(kPs20, [](ScmClientInfo& c) { c.configWords[0] = 4; });
    EXPECT_EQ(limited.run(declaration(limited, kDef, dst(ILT_CONST, 3))), 1);
    EXPECT_EQ(limited.run(declaration(limited, kDef, dst(ILT_CONST, 4))), 0);
}

TEST(IltDeclarations, ModelOneToThreeRegisters) {
    {
        Bench b(kPs20);  // any usage of a pixel 2.0 input is colour, centroid
        ASSERT_EQ(b.run(declaration(b, kDcl, dst(ILT_INPUT, 0), 5)), 1);
        EXPECT_EQ(in(b, 0, 2).semantic, 10u);
        EXPECT_EQ(in(b, 0, 2).flags & 0xB8, 0xB8);
    }
    {
        Bench b(kPs30);  // usage 5 index 0 stays; centroid only from the modifier
        ASSERT_EQ(b.run(declaration(b, kDcl, dst(ILT_INPUT, 0), 5)), 1);
        EXPECT_EQ(in(b, 0, 0).semantic, 5u);
        EXPECT_EQ(in(b, 0, 0).semanticIndex, 0u);
        EXPECT_EQ(in(b, 0, 0).flags & 0x20, 0);
        ASSERT_EQ(b.run(declaration(b, kDcl, dst(ILT_INPUT, 1, 0xF, 4), 5 | 1 << 16)), 1);
        EXPECT_EQ(in(b, 1, 0).flags & 0x20, 0x20);
        EXPECT_EQ(in(b, 1, 0).semanticIndex, 1u);
    }
    {
        Bench b(kVs30);  // texture coordinate 3 in o5.xy
        ASSERT_EQ(b.run(declaration(b, kDcl, dst(ILT_TEXCRD_OUT, 5, 0x3), 5 | 3 << 16)), 1);
        const ScmSemanticRecord& r = b.ds->outputSemanticMap[78 + 3];
        EXPECT_EQ(r.present, 1u);
        EXPECT_EQ(r.slot, 5u);
        EXPECT_EQ(r.componentMask, 0x3u);
        EXPECT_EQ(r.component, 2u);  // the component count
        EXPECT_EQ(out(b, 5, 1).flags & 0x98, 0x98);
        EXPECT_EQ(out(b, 5, 2).flags & 0x08, 0);
    }
}

TEST(IltDeclarations, ModelFourInputsAndOutputs) {
    Bench ps(kPs40);
    ASSERT_EQ(ps.run(declaration(ps, kDclInputPs, dst(ILT_INPUT, 2, 0x3), 3)), 1);
    for (uint32_t c = 0; c < 2; ++c) EXPECT_EQ(in(ps, 2, c).flags & 0xB8, 0xB8) << c;
    EXPECT_EQ(in(ps, 2, 2).flags, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ps.ds->shaderProps)[0] & 0x20, 0);
    ASSERT_EQ(ps.run(declaration(ps, kDclInputPs, dst(ILT_INPUT, 3, 0x1), 7)), 1);
    EXPECT_EQ(in(ps, 3, 0).flags & 0xB0, 0x10);
    EXPECT_EQ(in(ps, 3, 0).flags2 & 1, 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ps.ds->shaderProps)[0] & 0x20, 0x20);
    // Instance id: code 24 in a vertex shader, 28 in a pixel shader.
    Bench vs(kVs40);
    ASSERT_EQ(vs.run(declaration(vs, kDclInputSiv, dst(ILT_INPUT, 1, 0x1), 0, 8)), 1);
    EXPECT_EQ(in(vs, 1, 0).semantic, 24u);
    const ScmSemanticRecord& r = vs.ds->inputSemanticMap[24];
    EXPECT_EQ(r.present, 1u);
    EXPECT_EQ(r.slot, 1u);
    EXPECT_EQ(r.component, 0u);
    EXPECT_EQ(r.componentMask, 1u);
    ASSERT_EQ(ps.run(declaration(ps, kDclInputPsSiv, dst(ILT_INPUT, 4, 0x1), 1, 8)), 1);
    EXPECT_EQ(in(ps, 4, 0).semantic, 28u);
    // oMask and the depth outputs have fixed slots.
    ASSERT_EQ(ps.run(declaration(ps, kDclOutput, dst(47, 0, 0x1))), 1);
    EXPECT_EQ(out(ps, 9, 0).semantic, 34u);
    ASSERT_EQ(ps.run(declaration(ps, kDclOutput, dst(ILT_DEPTH_OUT, 0, 0x1))), 1);
    EXPECT_EQ(out(ps, 8, 0).semantic, 12u);
    // A clip output declared twice (the declaration pass and the walk).
    ASSERT_EQ(vs.run(declaration(vs, kDclOutputSiv, dst(ILT_OUTPUT, 2, 0x1), 0, 2)), 1);
    ASSERT_EQ(vs.run(declaration(vs, kDclOutputSiv, dst(ILT_OUTPUT, 2, 0x1), 0, 2)), 1);
    EXPECT_EQ(vs.ds->outputSemanticMap[20].componentMask, 0x11u);
}

TEST(IltDeclarations, IndexRangeCopiesTheFirstSlot) {
    Bench b(kVs40);
    ASSERT_EQ(b.run(declaration(b, kDclOutput, dst(ILT_OUTPUT, 2, 0xF))), 1);
    ASSERT_EQ(b.run(declaration(b, kDclOutput, dst(ILT_OUTPUT, 5, 0x3))), 1);
    ASSERT_EQ(b.run(declaration(b, kDclIndexRange, dst(ILT_OUTPUT, 2), 4)), 1);
    for (uint32_t s = 3; s <= 4; ++s)
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(out(b, s, c).semanticIndex, s);
            EXPECT_EQ(out(b, s, c).flags & 0x09, 0x09);
        }
    EXPECT_EQ(out(b, 5, 2).flags & SCM_SLOT_USED, SCM_SLOT_USED);  // declared in the first slot
    EXPECT_EQ(b.ds->outputSlots.firstSlot, 2u);
    EXPECT_EQ(b.ds->outputSlots.lastSlot, 5u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b.ds->shaderProps)[1] & 0x08, 0x08);
}

TEST(IltDeclarations, IndexableTemporaries) {
    Bench b(kVs40);
    b.addArray(3, 0, 8);  // not indexed: placed in temporaries after dcl_temps
    b.ds->program->tempCount = 6;
    IlDest d{};
    d.altIndex = 3;
    ASSERT_EQ(b.run(declaration(b, kDclIndexableTemp, d)), 1);
    const IrDeclEntry* e = irFindDeclEntry(b.ds.get(), 3);
    EXPECT_EQ(e->flags & 0x06, 0x02);
    EXPECT_EQ(e->translationWords[0], 6u);
    EXPECT_EQ(b.ds->program->tempCount, 14u);
    // Indexed, with the option and the budget: register-resident.
    b.addArray(4, 4, 10);
    b.ds->optionFlags |= 1ull << 41;
    b.ds->program->regGroupBudget = 16;
    d.altIndex = 4;
    ASSERT_EQ(b.run(declaration(b, kDclIndexableTemp, d)), 1);
    e = irFindDeclEntry(b.ds.get(), 4);
    EXPECT_EQ(e->flags & 0x06, 0x06);
    EXPECT_EQ(e->translationWords[0], (4u + 1608u) * 512u);
    EXPECT_EQ(b.ds->program->regGroupBudget, 6u);
}

// ---- Refusals.

using Words = std::vector<uint32_t>;

Words sm4Body(uint32_t type, const Words& body) { return sm4Program(sm4Version(type, 4, 0), body); }
Words withRet(Words w) {
    w.push_back(sm4Op(190 - 128, 1));
    return w;
}
// A model 4 declaration of one register operand (type, one index).
Words dcl4(uint32_t op, uint32_t operandType, uint32_t reg, uint32_t mask, std::initializer_list<uint32_t> extra = {}) {
    Words w = {sm4Op(op - 128, uint32_t(3 + extra.size())), sm4Operand(2, 0, mask, operandType, 1), reg};
    w.insert(w.end(), extra.begin(), extra.end());
    return w;
}

struct Refusal {
    const char* name;
    std::function<int32_t()> run;
    int32_t expected;
};

int32_t frontEnd(const Words& stream) { return Translated(stream).status; }

TEST(IltRefusals, EachIsCleanAndLeavesNothingAllocated) {
    const Refusal rows[] = {
        {"system-value name between the two tables",
         [] { return frontEnd(sm4Body(kSm4Vertex, withRet(dcl4(kDclInputSiv, 1, 0, 1, {40})))); }, SCM_E_INVALIDARG},
        {"system-value name past the second table",
         [] { return frontEnd(sm4Body(kSm4Vertex, withRet(dcl4(kDclOutputSiv, 2, 1, 1, {300})))); }, SCM_E_INVALIDARG},
        {"input register past the slot table",
         [] { return frontEnd(sm4Body(kSm4Vertex, withRet(dcl4(kDclInput, 1, 60, 0xF)))); }, SCM_E_INVALIDARG},
        {"index range past the slot table",
         [] { return frontEnd(sm4Body(kSm4Vertex, withRet(dcl4(kDclIndexRange, 2, 50, 0xF, {10})))); },
         SCM_E_INVALIDARG},
        {"model 3 output register past the slot table",
         [] {
             return frontEnd({vs(3, 0), sm3Op(kDcl, 2), 0x80000005u, sm3Dst(6, 60), kSm3End});
         },
         SCM_E_INVALIDARG},
        {"indexable temporary without its array record",
         [] {
             Bench b(kVs40);
             IlDest d{};
             d.altIndex = 9;
             return b.run(declaration(b, kDclIndexableTemp, d)) ? SCM_OK : SCM_E_INVALIDARG;
         },
         SCM_E_INVALIDARG},
        {"range table that cannot grow",
         [] {
             Bench b(kVs40);
             static const uint32_t table = 0;
             b.ds->bindingTable = &table;
             for (uint32_t r = 0;; ++r) {
                 IrTable& t = b.ds->program->ranges;
                 if (t.count + 1 >= t.capacity) resetAllocLog(1);
                 const int ok = b.run(declaration(b, kDclResource, dst(ILT_INPUT, r), 2));
                 resetAllocLog();
                 if (!ok) {
                     EXPECT_LT(t.count, t.capacity);
                     return b.ds->program->walkOutOfMemory ? SCM_E_OUTOFMEMORY : SCM_E_INVALIDARG;
                 }
                 if (r > 64) return SCM_OK;
             }
         },
         SCM_E_OUTOFMEMORY},
        {"coverage output without a free input slot",
         [] {
             Bench b(kPs40);
             for (uint32_t s = 0; s < SCM_SLOTS; ++s) b.ds->inputSlots.slots[s][1].flags |= SCM_SLOT_USED;
             reinterpret_cast<uint8_t*>(b.ds->shaderProps)[0] |= 0x10;
             IlInstr last = b.il(190);
             return iltEmitPsOutputs(&b.ctx, &last, &b.cursor) ? SCM_OK : SCM_E_INVALIDARG;
         },
         SCM_E_INVALIDARG},
        {"constant spill list that cannot be had",
         [] {
             Bench b(kVs40);
             b.ds->constBuffers[0].flags |= 1;
             resetAllocLog(1);
             const int32_t s = prgSpillConstantOperands(b.ds.get());
             resetAllocLog();
             return s;
         },
         SCM_E_OUTOFMEMORY},
    };
    for (const Refusal& r : rows) {
        SCOPED_TRACE(r.name);
        resetAllocLog();
        EXPECT_EQ(r.run(), r.expected);
        EXPECT_EQ(outstanding(), 0u);
    }
}

}  // namespace
