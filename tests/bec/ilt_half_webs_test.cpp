// Half-precision webs promoted to full precision after the data-flow tables
// are built.
#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/opt/df_framework.h"
#include "bec/translate/ilt_translate.h"
#include "df_fixture.h"

namespace {

using namespace bectest;

uint32_t webOf(DfProgram& p, uint32_t reg, const IrInstr* def) {
    const uint32_t d = dfFindDef(p.ds.get(), reg, def);
    return d < dfDefCount(p.ds.get()) ? dfDef(p.ds.get(), d)->web : ~0u;
}

TEST(IltHalfWebs, PromotedWebsConvertTheirDefinitionsAndUses) {
    DfProgram p;
    IrInstr* imm = p.add(EU_MOVIMM, r(0, 0), {kImm}, {0x3C00});  // r0.x = half 1.0
    IrInstr* use = p.add(EU_FNCVT, r(1, 0), {r(0, 0)});          // r1.x = r0.x widened
    p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
    IrInstr* halfMove = p.add(EU_FMOV, r(3, 0), {r(2, 0)});  // from a half-precision source
    halfMove->src[0].opFlags2 |= 0x04;
    p.add(EU_FADD, r(4, 0), {r(3, 0), r(3, 0)});
    IrInstr* fullMove = p.add(EU_MOV, r(5, 0), {r(2, 0)});  // from a full-precision one
    p.add(EU_FADD, r(6, 0), {r(5, 0), r(5, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);

    iltPromoteHalfWeb(p.ds.get(), webOf(p, r(0, 0), imm), 0);
    EXPECT_EQ(use->opcode, EU_MOV);
    EXPECT_EQ(imm->opcode, EU_MOVIMM);
    EXPECT_EQ(imm->src[0].reg, 0x3F800000u);

    halfMove->counterOp = 5, halfMove->counterInc = 1, halfMove->lpcSel = 2;
    iltPromoteHalfWeb(p.ds.get(), webOf(p, r(3, 0), halfMove), 0);
    EXPECT_EQ(halfMove->opcode, EU_FNCVT);
    EXPECT_EQ(halfMove->counterOp, 1u);
    EXPECT_EQ(halfMove->counterInc, 0u);
    EXPECT_EQ(halfMove->lpcSel, 0u);

    iltPromoteHalfWeb(p.ds.get(), webOf(p, r(5, 0), fullMove), 0);
    EXPECT_EQ(fullMove->opcode, EU_MOV);
    // A web number past the table changes nothing.
    iltPromoteHalfWeb(p.ds.get(), dfWebCount(p.ds.get()) + 5, 0);
}

}  // namespace
