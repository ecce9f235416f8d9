// The input prologue, the program end's output writes, the pixel-input
// fix-ups and constant placement with spilling, on the IR the front end and
// block forming leave.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_list.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/prg_constants.h"
#include "bec/translate/ilt_handlers.h"
#include "ir_text.h"
#include "token_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;
using namespace tokens;

constexpr uint32_t kVs11 = 0xFFFE0101, kVs30 = 0xFFFE0300, kVs40 = 0xFFFE0400, kPs40 = 0xFFFF0400;

void declareOutput(Bench& b, uint32_t slot, uint32_t mask, uint32_t semantic) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) {
            ScmSlotEntry& e = b.ds->outputSlots.slots[slot][c];
            e.flags |= SCM_SLOT_USED;
            e.semantic = semantic;
        }
}

std::vector<std::string> programEnd(Bench& b) {
    IlInstr last = b.il(28);
    EXPECT_EQ(iltEmitProgramEnd(&b.ctx, &last, &b.cursor), 1);
    return irTexts(b.ir(), b.ds.get());
}

TEST(IltProgramFrame, PrologueLoadsDeclaredComponents) {
    Bench b(kVs30);
    ScmSlotTable& in = b.ds->inputSlots;
    for (uint32_t c = 0; c < 4; ++c) in.slots[0][c].flags |= 0x08, in.slots[3][c].flags |= 0x08;
    in.slots[1][2].flags |= 0x08;  // only z
    ASSERT_EQ(iltEmitInputPrologue(&b.ctx, b.ds.get(), &b.cursor), 1);
    const std::vector<std::string> ir = irTexts(b.ir(), b.ds.get());
    ASSERT_EQ(ir.size(), 9u);
    EXPECT_EQ(ir[0], "ILD i0.x a0");
    EXPECT_EQ(ir[4], "ILD i1.z a6");
    EXPECT_EQ(ir[8], "ILD i3.w a15");
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(in.slots[1][c].reg, 0xC6000u + 4 + c);
}

TEST(IltProgramEnd, VertexWrites) {
    {
        // vs_3_0: position in slot 2 moves to slot 0; the texture
        // coordinate's write reads o0, the position's o2.
        Bench b(kVs30);
        declareOutput(b, 2, 0xF, 0);
        declareOutput(b, 0, 0x3, 5);
        EXPECT_EQ(programEnd(b), (std::vector<std::string>{"EMIT o2.x ?p2048.x", "EMIT_End o0.x ?p2048.x"}));
        EXPECT_EQ(b.ir()[0]->repeat, 3u);
        EXPECT_EQ(b.ir()[1]->repeat, 1u);
        EXPECT_EQ(b.ir()[1]->subOp, 2u);
        EXPECT_EQ(b.ds->outputSlots.slots[0][0].semantic, 0u);
    }
    {
        // vs_1_1 texture coordinate xy: z and w become 1.0 first.
        Bench b(kVs11);
        declareOutput(b, 0, 0xF, 0);
        declareOutput(b, 5, 0x3, 5);
        EXPECT_EQ(programEnd(b), (std::vector<std::string>{"EMIT o0.x ?p2048.x", "MOVIMM o5.z #0x3f800000",
                                                           "MOVIMM o5.w #0x3f800000", "EMIT_End o5.x ?p2048.x"}));
        EXPECT_EQ(b.ir()[3]->repeat, 3u);
    }
    {
        // x and z are no run: one write each.
        Bench b(kVs30);
        declareOutput(b, 0, 0xF, 0);
        declareOutput(b, 1, 0x5, 6);
        EXPECT_EQ(programEnd(b),
                  (std::vector<std::string>{"EMIT o0.x ?p2048.x", "EMIT o1.x ?p2048.x", "EMIT_End o1.z ?p2048.x"}));
    }
}

TEST(IltProgramEnd, PixelWrites) {
    {
        // No kill and no alpha: alpha from PDC[1.0], one colour write.
        Bench b(kPs40);
        declareOutput(b, 0, 0x7, 10);
        EXPECT_EQ(programEnd(b),
                  (std::vector<std::string>{"EMITALPHA PDC[1.0] ?p2048.x", "EMITCLR_End o0.x ?p2048.x"}));
        EXPECT_EQ(b.ir()[1]->repeat, 2u);
    }
    {
        // Alpha written, a depth output, and two colour runs in slot 1.
        Bench b(kPs40);
        declareOutput(b, 0, 0xF, 10);
        declareOutput(b, 1, 0xB, 10);
        declareOutput(b, 8, 0x1, 12);
        reinterpret_cast<uint8_t*>(b.ds->shaderProps)[0] |= 1;
        EXPECT_EQ(programEnd(b), (std::vector<std::string>{"EMITALPHA o0.w ?p2048.x", "EMITZ o8.x ?p2048.x",
                                                           "EMITCLR_End o0.x ?p2048.x", "EMITCLR o1.x ?p2048.x",
                                                           "EMITCLR_End o1.w ?p2048.x"}));
    }
}

TEST(IltProgramEnd, PixelFixupsWithoutAnInputLoadLeaveTheProgram) {
    Translated t(sm4Program(sm4Version(kSm4Pixel, 4, 0), {sm4Op(190 - 128, 1)}));
    ASSERT_EQ(t.status, SCM_OK);
    ScmSlotEntry& e = t.ds->inputSlots.slots[1][0];
    e.flags = SCM_SLOT_USED | 0x08 | 0x10 | 0x80;  // a used perspective input, never loaded
    e.semantic = 6;
    const size_t before = t.ir().size();
    EXPECT_EQ(iltPatchPsInputs(&t.ctx, t.ds.get()), 1);
    EXPECT_EQ(t.ir().size(), before);
}

TEST(IltProgramFrame, PixelClipTestAppendsClipInputs) {
    Bench b(kPs40);
    b.ds->jobFlags = 2u << 25;
    for (uint32_t c = 0; c < 4; ++c) b.ds->inputSlots.slots[0][c].flags |= 0x08;
    ASSERT_EQ(iltEmitPsClipTest(&b.ctx, b.ds.get(), &b.cursor), 1);
    for (uint32_t k = 0; k < 2; ++k) {
        const ScmSlotEntry& e = b.ds->inputSlots.slots[1 + k][0];
        EXPECT_EQ(e.semantic, 20u);
        EXPECT_EQ(e.semanticIndex, k);
        EXPECT_EQ(e.flags & 0x98, 0x98);
    }
    const std::vector<std::string> ir = irTexts(b.ir(), b.ds.get());
    ASSERT_EQ(ir.size(), 7u);
    EXPECT_EQ(ir[0], "ILD i1.x a4");
    EXPECT_EQ(ir[1], "ILD i2.x a8");
    EXPECT_EQ(b.ir()[2]->opcode, EU_FCMP);
    EXPECT_EQ(b.ir()[6]->opcode, EU_EMITMSK);
    EXPECT_EQ(b.ds->killMaskCount, 1u);
}

TEST(IltProgramFrame, InputArrayOfIndexedInputs) {
    Bench b(kVs30);
    reinterpret_cast<uint8_t*>(b.ds->shaderProps)[1] |= 4;
    for (uint32_t s : {1u, 3u}) b.ds->inputSlots.slots[s][0].flags |= 0x08;
    ASSERT_EQ(iltScanInputSlots(b.ds.get(), -1), SCM_OK);
    const IrDeclEntry* a = irFindDeclEntry(b.ds.get(), 0xFFFD);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size, 3u);
    EXPECT_EQ(a->translationWords[0], 0x20C8A00u);
    // One move per declared slot at the head of the list, into its element.
    uint32_t elements[2] = {0, 0}, n = 0;
    for (const IlInstr* i = b.ds->ilList; i && n < 2; i = i->next, ++n) {
        EXPECT_EQ(i->ilOpcode, 1u);
        EXPECT_EQ(i->ilSrc[0].type, uint32_t(ILT_INPUT));
        elements[n] = i->ilDst[0].reg;
    }
    EXPECT_EQ(elements[0], 0u);
    EXPECT_EQ(elements[1], 2u);
}

TEST(IltProgramFrame, VertexViewsRepeatTheBody) {
    Translated t({vs(3, 0), sm3Op(1, 2), sm3Dst(0, 0, 1), sm3Src(2, 0), kSm3End}, {}, 0, 2u << 9);
    ASSERT_EQ(t.status, SCM_OK);
    EXPECT_EQ(t.ds->viewCount, 2u);
    EXPECT_EQ(irTexts(t.body(), t.ds.get()),
              (std::vector<std::string>{"MOVIMM r12132.x #0x0", "MOV r0.x c0", "MOVIMM r12132.x #0x1", "MOV r0.x c0"}));
}

TEST(IltProgramFrame, PerspectiveInputsAreScaledAfterTheirLoads) {
    // dcl_input_ps v1.xy linear; mov o0.xy, v1; ret
    Translated t(
        sm4Program(sm4Version(kSm4Pixel, 4, 0),
                   {sm4Op(226 - 128, 3, 2), sm4Operand(2, 0, 0x3, 1, 1), 1, sm4Op(182 - 128, 5),
                    sm4Operand(2, 0, 0x3, 2, 1), 0, sm4Operand(2, 1, kSwizzleXyzw, 1, 1), 1, sm4Op(190 - 128, 1)}));
    ASSERT_EQ(t.status, SCM_OK);
    // The loads the prologue gives a declared input.
    IrFunction& main = t.main();
    for (uint32_t c = 2; c-- > 0;) {
        IrInstr* ld = main.firstIr;
        ASSERT_EQ(irInsertInstr(&ld, t.ds.get(), nullptr, 1), SCM_OK);
        ld->opcode = EU_ILD;
        ld->dstType = IR_REG_GENERAL;
        ld->dstReg = 0xC6000 + 4 + c;
        ld->src[0].opType = IR_REG_INPUT;
        ld->src[0].reg = 4 + c;
        main.firstIr = ld;
    }
    ASSERT_EQ(iltPatchPsInputs(&t.ctx, t.ds.get()), 1);
    std::vector<uint32_t> ops;
    for (const IrInstr* i : t.ir()) ops.push_back(i->opcode);
    ASSERT_GE(ops.size(), 6u);
    // The factor source (w of slot 48), its reciprocal, then each load scaled.
    EXPECT_EQ((std::vector<uint32_t>(ops.begin(), ops.begin() + 6)),
              (std::vector<uint32_t>{EU_ILD, EU_RCP, EU_ILD, EU_FMUL, EU_ILD, EU_FMUL}));
    EXPECT_EQ(t.ir()[0]->dstReg, 0xC6000u + 48 * 4 + 3);
    EXPECT_EQ(t.ir()[3]->src[1].reg, t.ir()[1]->dstReg);
    EXPECT_EQ(t.ds->inputSlots.slots[48][3].semantic, 32u);
}

TEST(IltProgramFrame, CullResultsArePackedIntoOneSlot) {
    Bench b(kVs40);
    declareOutput(b, 0, 0xF, 0);
    declareOutput(b, 1, 0x3, 21);
    b.ds->outputSlots.slotCount = 2;
    IlInstr last = b.il(190);
    ASSERT_EQ(iltEmitClipCullOutputs(&b.ctx, &last, &b.cursor), 1);
    EXPECT_EQ(b.ds->outputSlots.slots[2][0].semantic, 63u);
    EXPECT_EQ(b.ds->stageFlags & 0x20, 0x20);
    const std::vector<std::string> ir = irTexts(b.ir(), b.ds.get());
    ASSERT_EQ(ir.size(), 7u);
    EXPECT_EQ(ir[0], "MOVIMM o2.x #0x0");
    EXPECT_EQ(b.ir()[1]->opcode, EU_FCMP);
    EXPECT_EQ(b.ir()[2]->opcode, EU_SEL);
    EXPECT_NE(ir[2].find("#0x1"), std::string::npos);
    EXPECT_EQ(ir[3].rfind("OR o2.x o2.x", 0), 0u);
    EXPECT_NE(ir[5].find("#0x2"), std::string::npos);
}

TEST(IltProgramFrame, OutputMovesFromRegisterArraysAreForwarded) {
    for (const uint8_t flags : {uint8_t(0x06), uint8_t(0x05)}) {
        Translated t(sm4Program(sm4Version(kSm4Pixel, 4, 0), {sm4Op(190 - 128, 1)}));
        ASSERT_EQ(t.status, SCM_OK);
        ASSERT_EQ(irAddDeclEntry(t.ds.get()), SCM_OK);
        IrTable& decls = t.ds->program->declarations;
        IrDeclEntry& a = static_cast<IrDeclEntry*>(decls.entries)[decls.count - 1];
        a.key = 7;
        a.flags = flags;
        // mov o0.xy, x7[2]
        IlInstr* at = nullptr;
        ASSERT_EQ(ilpInsertIlInstr(&at, t.ds.get(), nullptr, 1), SCM_OK);
        at->ilOpcode = 182;
        at->ilDst[0] = dst(ILT_OUTPUT, 0, 0x3);
        at->ilSrc[0] = src(ILT_INDEXABLE, 2);
        at->ilSrc[0].relOffset = 7;
        const size_t before = t.ir().size();
        ASSERT_EQ(iltForwardOutputMoves(&t.ctx, t.ds.get()), 1);
        if (flags == 0x05) {
            EXPECT_EQ(t.ir().size(), before) << "an array in memory is left alone";
            continue;
        }
        ASSERT_EQ(t.ir().size(), before + 2);
        EXPECT_EQ(t.ir()[0]->opcode, EU_MOV);
        EXPECT_EQ(t.ir()[0]->src[0].opType, uint32_t(IR_REG_PREDEFINED));
        EXPECT_EQ(t.ir()[1]->dstReg, 0xC9000u + 7 * 512 + 2 * 4);
    }
}

// ---- Constant placement.

using Words = std::vector<uint32_t>;

Words cbDcl(uint32_t buffer, uint32_t registers) {
    return {sm4Op(217 - 128, 4), sm4Operand(2, 1, kSwizzleXyzw, 8, 2), buffer, registers};
}
Words movCb(uint32_t dstReg, uint32_t buffer, uint32_t reg) {
    return {sm4Op(182 - 128, 6), sm4TempDst(0x1), dstReg, sm4Operand(2, 1, kSwizzleXyzw, 8, 2), buffer, reg};
}
Words addCb(uint32_t dstReg, uint32_t buffer, uint32_t reg) {
    return {sm4Op(128 - 128, 8),
            sm4TempDst(0x1),
            dstReg,
            sm4Operand(2, 1, kSwizzleXyzw, 8, 2),
            buffer,
            reg,
            sm4TempSrc(),
            0};
}

// The front end, then block forming and linking as the pipeline does them.
struct Placed : Translated {
    explicit Placed(const Words& body, uint32_t kind)
        : Translated(sm4Program(sm4Version(kSm4Vertex, 4, 0), body),
                     [kind](ScmClientInfo& c) { c.clientKind = kind; }) {
        if (status != SCM_OK) return;
        EXPECT_EQ(formAndLinkBlocks(ds.get()), SCM_OK);
        ds->constBudget = 1024;
    }
};

std::vector<uint32_t> constReads(const Translated& t, uint32_t type) {
    std::vector<uint32_t> out;
    for (const IrInstr* i : t.ir())
        for (uint32_t j = 0; j < irSourceCount(i->opcode); ++j)
            if (i->src[j].opType == type) out.push_back(i->src[j].reg);
    return out;
}

TEST(PrgConstants, PlacementAndSpilling) {
    Words body = cbDcl(0, 16);
    const Words big = cbDcl(3, 1024);
    body.insert(body.end(), big.begin(), big.end());
    for (const Words& w : {movCb(0, 0, 1), movCb(1, 3, 300), addCb(2, 3, 300)})
        body.insert(body.end(), w.begin(), w.end());
    body.push_back(sm4Op(190 - 128, 1));
    {
        // A client without the sampler path: operands past the budget stay
        // constant-file operands until they are spilled.
        Placed t(body, SCM_CLIENT_DEFAULTS);
        ASSERT_EQ(t.status, SCM_OK);
        ASSERT_EQ(prgRemapConstantOperands(t.ds.get()), SCM_OK);
        EXPECT_EQ(t.ds->constBuffers[0].start, 0u);
        EXPECT_EQ(t.ds->constBuffers[3].start, 64u);
        EXPECT_EQ(t.ds->constTotal, 1024u);
        EXPECT_EQ(constReads(t, IR_REG_CONST), (std::vector<uint32_t>{4, 64 + 1200, 64 + 1200}));
        ASSERT_EQ(prgSpillConstantOperands(t.ds.get()), SCM_OK);
        // One load shared by both reads of the same block.
        EXPECT_EQ(t.ds->program->spillLoads, 1u);
        EXPECT_EQ(constReads(t, IR_REG_CONST), (std::vector<uint32_t>{4}));
        uint32_t loads = 0;
        for (const IrInstr* i : t.ir())
            if (i->opcode == EU_MOVIMM && i->src[1].opType == IR_REG_BANK_CONST) {
                ++loads;
                EXPECT_EQ(i->src[1].reg, 300u);
                EXPECT_EQ(i->src[1].indexReg, 3u);
            }
        EXPECT_EQ(loads, 1u);
    }
    {
        // The GL client marks buffers above 2 for the sampler path.
        Placed t(body, SCM_CLIENT_GL);
        ASSERT_EQ(t.status, SCM_OK);
        ASSERT_EQ(prgRemapConstantOperands(t.ds.get()), SCM_OK);
        EXPECT_EQ(constReads(t, IR_REG_CONST), (std::vector<uint32_t>{4}));
        uint32_t sampled = 0;
        for (const IrInstr* i : t.ir()) sampled += i->opcode == EU_SAMP_LD || i->opcode == EU_SAMP_LD_LZ;
        EXPECT_GE(sampled, 1u);
    }
}

TEST(PrgConstants, AnIndexedReadOfAPlacedSlotAddsItsStart) {
    Words body = cbDcl(0, 4);
    const Words cb2 = cbDcl(2, 8);
    body.insert(body.end(), cb2.begin(), cb2.end());
    const Words first = movCb(3, 0, 0);
    body.insert(body.end(), first.begin(), first.end());
    // mov r0.x, cb2[r1.x + 2]
    const Words mov = {sm4Op(182 - 128, 8),
                       sm4TempDst(0x1),
                       0,
                       sm4Operand(2, 1, kSwizzleXyzw, 8, 2, 0, 3),
                       2,
                       2,
                       sm4Operand(2, 2, 0, 0, 1),
                       1};
    body.insert(body.end(), mov.begin(), mov.end());
    body.push_back(sm4Op(190 - 128, 1));
    Placed t(body, SCM_CLIENT_DEFAULTS);
    ASSERT_EQ(t.status, SCM_OK);
    ASSERT_EQ(prgRemapConstantOperands(t.ds.get()), SCM_OK);
    const std::vector<IrInstr*> ir = t.ir();
    const IrInstr* read = nullptr;
    for (const IrInstr* i : ir)
        if (i->src[0].opType == IR_REG_CONST_RELATIVE) read = i;
    ASSERT_NE(read, nullptr);
    const IrInstr* add = read->prev;
    EXPECT_EQ(add->opcode, EU_IADDI);
    EXPECT_EQ(add->dstReg, read->src[0].reg);
    EXPECT_EQ(add->src[1].reg, 16u);  // component 0 plus the slot's start after cb0
    EXPECT_EQ(add->subOp, 2u);
}

TEST(PrgConstants, SlotRules) {
    {
        // Models 1-3: every slot takes 64 components in turn.
        Bench b(kVs30);
        b.ds->constBudget = 2048;
        EXPECT_EQ(prgPlaceConstantBuffers(b.ds.get()), 18u * 64u);
        EXPECT_EQ(b.ds->constBuffers[2].start, 128u);
    }
    {
        // Slot 18 with register mask 0b101 takes 8 components.
        Bench b(kVs40);
        b.ds->constBudget = 1024;
        b.ds->constBuffers[18].flags |= 1;
        b.ds->constBuffers[18].regMask = 0x5;
        EXPECT_EQ(prgPlaceConstantBuffers(b.ds.get()), 8u);
        EXPECT_EQ(b.ds->constBuffers[18].size, 8u);
        EXPECT_EQ(b.ds->constComponentMap[0], 0xFFu);
    }
    {
        // No declared slot: nothing happens.
        Bench b(kVs40);
        b.ds->constTotal = 5;
        EXPECT_EQ(prgRemapConstantOperands(b.ds.get()), SCM_OK);
        EXPECT_EQ(prgSpillConstantOperands(b.ds.get()), SCM_OK);
        EXPECT_EQ(b.ds->constTotal, 0u);
    }
}

}  // namespace
