// Structured flow control, comparisons and logic operations: IL instructions
// built by hand through the walk's steps, the IR they leave written out, the
// targets and flow kinds of the branches, and the refusals of constructs the
// flow stacks cannot hold or that close nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/translate/ilt_handlers.h"
#include "bec_test_support.h"
#include "ir_text.h"
#include "token_streams.h"
#include "translate_fixture.h"

using namespace bectest;

namespace {

constexpr uint32_t kVs30 = 0xFFFE0300, kPs30 = 0xFFFF0300, kVs40 = 0xFFFE0400;
constexpr uint32_t kIfSm3 = 40, kIfc = 41, kElse = 42, kEndif = 43, kLoopSm3 = 27, kEndloopSm3 = 29, kRep = 38,
                   kEndrep = 39, kBreak = 44, kBreakp = 96;
constexpr uint32_t kBreakSm4 = 130, kBreakcSm4 = 131, kCase = 134, kContinue = 135, kContinuec = 136, kDefault = 138,
                   kElseSm4 = 146, kEndifSm4 = 149, kEndloopSm4 = 150, kEndswitch = 151, kIfSm4 = 159, kLoopSm4 = 176,
                   kSwitch = 204;
constexpr uint32_t kSlt = 12, kCmp = 88, kEq = 152, kNot = 187, kIsInf = 676, kIsNan = 677;

IlInstr op(const Bench& b, uint32_t opcode, uint32_t operands = 0) {
    IlInstr i = b.il(opcode);
    i.ilOperandMask = operands;
    return i;
}

std::vector<std::string> texts(const Bench& b) { return irTexts(b.ir(), b.ds.get()); }

// The index of an instruction in the bench's list, -1 when not there.
int indexOf(const Bench& b, const IrInstr* i) {
    const auto list = b.ir();
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k] == i) return int(k);
    return i == b.cursor ? int(list.size()) : -1;
}

TEST(IltFlowControl, IfsOfBothModelsCompareAndBranch) {
    {
        // if p0.x (models 1-3), with and without NOT.
        Bench b(kPs30);
        IlInstr i = op(b, kIfSm3, 0x08);
        i.ilSrc[0] = src(ILT_PREDICATE, 0, 0x00);
        ASSERT_EQ(b.run(i), 1);
        i.ilSrc[0].srcMod = ILT_MOD_NOT;
        ASSERT_EQ(b.run(i), 1);
        const std::vector<std::string> ir = {
            "MOVIMM t0.x #0x0",       // expected value: 0 without NOT
            "ICMP t0.x t0.x p0.x",    // EQ against the predicate
            "B t0.x",                 // kind 1
            "NOR p1540.y p0.x p0.x",  // the source preparation makes !p0.x a predicate of its own
            "MOVIMM t1.x #0x0",       // so the if sees no NOT
            "ICMP t1.x t1.x p1540.y",
            "B t1.x",
        };
        EXPECT_EQ(texts(b), ir);
        EXPECT_EQ(b.ir()[1]->subOp, 2u);
        EXPECT_EQ(b.ir()[2]->flowKind, 1u);
        EXPECT_EQ(b.ir()[2]->src[1].reg, b.ir()[1]->src[1].reg);  // the branch reads the if's source too
        EXPECT_EQ(b.ds->program->ifDepth, 2u);
    }
    {
        // ifc_gt r0.x, r1.x: the inverse compare, then a branch on equal to 0.
        Bench b(kPs30);
        IlInstr i = op(b, kIfc, 0x18);
        i.ilControl = 1;
        i.ilSrc[0] = src(ILT_TEMP, 0, 0x00);
        i.ilSrc[1] = src(ILT_TEMP, 1, 0x00);
        ASSERT_EQ(b.run(i), 1);
        EXPECT_EQ(texts(b), (std::vector<std::string>{"FCMP t0.x r0.x r1.x", "B t0.x #0x0"}));
        EXPECT_EQ(b.ir()[0]->subOp, 6u);  // LE
        EXPECT_EQ(b.ir()[1]->subOp, 2u);  // EQ
        EXPECT_EQ(b.ir()[1]->flowKind, 3u);
        EXPECT_TRUE(b.ds->program->progFlags & 1);
    }
    {
        // Model 4/5 if testing r0.y for zero, then the nonzero form.
        Bench b(kVs40);
        IlInstr i = op(b, kIfSm4, 0x08);
        i.ilSrc[0] = src(ILT_TEMP, 0, 0x55);
        ASSERT_EQ(b.run(i), 1);
        i.ilControl = 1u << 7;
        ASSERT_EQ(b.run(i), 1);
        const std::vector<std::string> ir = {
            "ICMP p1792.y r0.y #0x0",  // predicate 0x1900, write mask y only
            "B p1792.y #0x0",
            "ICMP p1792.y r0.y #0x0",
            "B p1792.y #0x0",
        };
        EXPECT_EQ(texts(b), ir);
        EXPECT_EQ(b.ir()[0]->subOp, 5u);  // NE for the zero test
        EXPECT_EQ(b.ir()[2]->subOp, 2u);  // EQ for the nonzero test
        EXPECT_TRUE(b.ir()[0]->branchMark & IR_SIGNED);
    }
}

TEST(IltFlowControl, IfElseEndifTargets) {
    Bench b(kVs40);
    IlInstr i = op(b, kIfSm4, 0x08);
    i.ilSrc[0] = src(ILT_TEMP, 0, 0x00);
    IlInstr mov = op(b, 182, 0x09);
    mov.ilDst[0] = dst(ILT_TEMP, 1, 1);
    mov.ilSrc[0] = src(ILT_TEMP, 2);
    // if; mov; endif; mov
    ASSERT_EQ(b.run(i), 1);
    ASSERT_EQ(b.run(mov), 1);
    ASSERT_EQ(b.run(op(b, kEndifSm4)), 1);
    ASSERT_EQ(b.run(mov), 1);
    auto ir = b.ir();
    EXPECT_EQ(indexOf(b, ir[1]->target), 3);  // the if skips to after endif
    EXPECT_TRUE(ir[3]->branchMark & IR_BRANCH_TARGET);
    // if; mov; else; mov; endif
    const size_t base = ir.size();
    ASSERT_EQ(b.run(i), 1);
    ASSERT_EQ(b.run(mov), 1);
    ASSERT_EQ(b.run(op(b, kElseSm4)), 1);
    ASSERT_EQ(b.run(mov), 1);
    ASSERT_EQ(b.run(op(b, kEndifSm4)), 1);
    ir = b.ir();
    EXPECT_EQ(irText(ir[base + 3], b.ds.get()), "B p2049.x");  // else: always, on 0x1A01
    EXPECT_EQ(ir[base + 3]->flowKind, 5u);
    EXPECT_EQ(ir[base + 3]->subOp, 7u);
    EXPECT_EQ(indexOf(b, ir[base + 1]->target), int(base + 4));  // the if reaches the else part
    EXPECT_EQ(indexOf(b, ir[base + 3]->target), int(base + 5));  // the else reaches after endif
    EXPECT_EQ(b.ds->program->ifDepth, 0u);
}

TEST(IltFlowControl, LoopsOfBothModels) {
    {
        // rep i0 with the count already an immediate; endrep.
        Bench b(kVs30);
        IlInstr rep = op(b, kRep, 0x08);
        rep.ilSrc[0] = src(ILT_CONST_INT, 0, 0x00);
        // The check wants the integer constant; the source preparation would
        // make it an immediate, as here.
        ASSERT_EQ(iltCheckRep(&b.ctx, &rep), 1);
        rep.ilSrc[0] = imm(3, 0, 1, 0);
        ASSERT_EQ(iltTranslateRep(&b.ctx, &rep, &b.cursor), 1);
        ASSERT_EQ(iltTranslateEndrep(&b.ctx, &rep, &b.cursor), 1);
        const std::vector<std::string> ir = {
            "MOVIMM r12152.x #0x0",         // aL.x = 0 at the rep's depth
            "ICMP t0.x r12152.x #0x3",      // GE: count reached
            "B t0.x #0x3",                  // head, kind 8, leaves the loop
            "IADD r12152.x r12152.x #0x1",  // signed
            "B PDC[-1]",                    // back to the compare, kind 9
        };
        EXPECT_EQ(texts(b), ir);
        const auto l = b.ir();
        EXPECT_EQ(l[2]->flowKind, 8u);
        EXPECT_EQ(indexOf(b, l[2]->target), 5);  // after the loop
        EXPECT_EQ(l[4]->flowKind, 9u);
        EXPECT_EQ(l[4]->target, l[1]);  // the compare, not the head
        EXPECT_TRUE(l[1]->branchMark & IR_BRANCH_TARGET);
        EXPECT_TRUE(l[3]->branchMark & IR_SIGNED);
        EXPECT_EQ(b.ds->program->loopDepth, 0u);
    }
    {
        // Model 4/5: loop; loop; break; endloop; endloop; loop; endloop.
        Bench b(kVs40);
        ASSERT_EQ(b.run(op(b, kLoopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kLoopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kBreakSm4)), 1);
        ASSERT_EQ(b.run(op(b, kEndloopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kEndloopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kLoopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kLoopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kEndloopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kEndloopSm4)), 1);
        const auto l = b.ir();
        const std::vector<std::string> ir = {
            "B PDC[0]",   // outer head: never branches
            "B PDC[0]",   // inner head
            "B PDC[-1]",  // break, kind 10
            "B PDC[-1]",  // inner back branch
            "B PDC[-1]",  // outer back branch
            "B PDC[0]",   // second outer loop
            "B PDC[0]",  "B PDC[-1]", "B PDC[-1]",
        };
        EXPECT_EQ(texts(b), ir);
        EXPECT_EQ(l[0]->flowKind, 6u);
        EXPECT_TRUE(l[0]->branchMark & 0x02);
        EXPECT_EQ(l[3]->target, l[1]);  // back to the head
        EXPECT_EQ(l[1]->target, l[4]);  // the head's target: after the loop
        EXPECT_EQ(l[1]->loopEnd, l[3]);
        EXPECT_EQ(l[2]->flowKind, 10u);
        EXPECT_EQ(l[2]->pendingTarget, l[3]);  // first the loop end,
        EXPECT_EQ(l[2]->target, l[4]);         // then the instruction after it
        EXPECT_EQ(l[1]->loopParent, l[0]);     // nested loops point to the enclosing head
        EXPECT_EQ(l[0]->loopParent, nullptr);
        EXPECT_EQ(l[5]->loopParent, nullptr);  // siblings share their parent
        EXPECT_EQ(l[6]->loopParent, l[5]);
    }
}

TEST(IltFlowControl, BreaksLeaveTheInnermostConstruct) {
    {
        // switch r0.x (case 1, default); in the case: loop; break; endloop;
        // break; default: break; endswitch.
        Bench b(kVs40);
        IlInstr c1 = op(b, kCase, 0x08);
        c1.ilSrc[0] = imm(1, 0, 0, 0);
        IlInstr sw = op(b, kSwitch, 0x08);
        sw.ilSrc[0] = src(ILT_TEMP, 0, 0x00);
        sw.ilFirstCase = &c1;
        ASSERT_EQ(b.run(sw), 1);
        ASSERT_EQ(b.run(c1), 1);
        ASSERT_EQ(b.run(op(b, kLoopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kBreakSm4)), 1);
        ASSERT_EQ(b.run(op(b, kEndloopSm4)), 1);
        ASSERT_EQ(b.run(op(b, kBreakSm4)), 1);
        ASSERT_EQ(b.run(op(b, kDefault)), 1);
        ASSERT_EQ(b.run(op(b, kBreakSm4)), 1);
        ASSERT_EQ(b.run(op(b, kEndswitch)), 1);
        const std::vector<std::string> ir = {
            "MOVIMM t0.x #0x1",     // case 1
            "ICMP t1.x r0.x t0.x",  // EQ, kind 12
            "B t1.x",               // to the case body, kind 12
            "B t0.x",               // to default, kind 13
            "B PDC[0]",             // loop head
            "B PDC[-1]",            // break: leaves the loop
            "B PDC[-1]",            // back branch
            "ICMP t2.x t0.x t0.x",  // break: leaves the switch (always)
            "B PDC[-1]",
            "ICMP t3.x t0.x t0.x",  // default's break
            "B PDC[-1]",
        };
        EXPECT_EQ(texts(b), ir);
        const auto l = b.ir();
        EXPECT_EQ(l[5]->flowKind, 10u);
        EXPECT_EQ(l[8]->flowKind, 14u);
        EXPECT_EQ(l[7]->subOp, 7u);
        EXPECT_EQ(l[2]->target, l[4]);  // case 1 body
        EXPECT_EQ(l[3]->target, l[9]);  // default body
        EXPECT_EQ(l[8]->target, b.cursor);
        EXPECT_EQ(l[10]->target, b.cursor);
        EXPECT_EQ(l[1]->flowKind, 12u);
        EXPECT_EQ(b.ds->program->switchDepth, 0u);
    }
    {
        // A switch with only default inside a loop: the break leaves the switch.
        Bench b(kVs40);
        IlInstr s = op(b, kSwitch, 0x08);
        s.ilSrc[0] = src(ILT_TEMP, 0, 0x00);
        ASSERT_EQ(b.run(op(b, kLoopSm4)), 1);
        ASSERT_EQ(b.run(s), 1);
        ASSERT_EQ(b.run(op(b, kDefault)), 1);
        ASSERT_EQ(b.run(op(b, kBreakSm4)), 1);
        EXPECT_EQ(b.cursor->prev->flowKind, 14u);
        ASSERT_EQ(b.run(op(b, kEndswitch)), 1);
        ASSERT_EQ(b.run(op(b, kEndloopSm4)), 1);
    }
    {
        // A case reading the immediate constant buffer past its end compares against 0.
        Bench b(kVs40);
        static const uint32_t icb[4] = {7, 7, 7, 7};
        b.ds->program->icbData = icb;
        b.ds->program->icbEntries = 1;
        IlInstr in = op(b, kCase, 0x08), past = op(b, kCase, 0x08);
        in.ilSrc[0] = src(ILT_ICB, 0, 0x00);
        past.ilSrc[0] = src(ILT_ICB, 5, 0x00);
        in.ilNextCase = &past;
        IlInstr s = op(b, kSwitch, 0x08);
        s.ilSrc[0] = src(ILT_TEMP, 0, 0x00);
        s.ilFirstCase = &in;
        ASSERT_EQ(iltTranslateSwitch(&b.ctx, &s, &b.cursor), 1);
        EXPECT_EQ(texts(b)[0], "MOVIMM t0.x #0x7");
        EXPECT_EQ(texts(b)[3], "MOVIMM t0.x #0x0");
    }
    {
        // breakp !p0.x inside rep: a predicate if around the break.
        Bench b(kPs30);
        IlInstr rep = op(b, kRep, 0x08);
        rep.ilSrc[0] = imm(2, 0, 0, 0);
        ASSERT_EQ(iltTranslateRep(&b.ctx, &rep, &b.cursor), 1);
        IlInstr bp = op(b, kBreakp, 0x08);
        bp.ilSrc[0] = src(ILT_PREDICATE, 0, 0x00, ILT_MOD_NOT);
        const size_t base = b.ir().size();
        ASSERT_EQ(b.run(bp), 1);
        const auto l = b.ir();
        // !p0.x made a predicate of its own; the predicate if skips the
        // break unless it holds.
        EXPECT_EQ(irText(l[base], b.ds.get()), "NOR p1540.y p0.x p0.x");
        EXPECT_EQ(irText(l[base + 1], b.ds.get()), "B -p1540.y");  // the NOT toggled: skips when it fails
        EXPECT_EQ(l[base + 1]->flowKind, 4u);
        EXPECT_EQ(l[base + 2]->flowKind, 10u);
        EXPECT_EQ(l[base + 1]->target, b.cursor);
        EXPECT_EQ(b.ds->program->ifDepth, 0u);
    }
}

// Streams of constructs that close or leave nothing, or nest too deep: each
// refused with 0x80070057 and nothing left outstanding.
std::vector<uint32_t> sm4Body(const std::vector<uint32_t>& body) {
    return tokens::sm4Program(tokens::sm4Version(tokens::kSm4Vertex, 4, 0), body);
}
std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(IltFlowControl, ConstructsOutsideTheirStacksAreRefused) {
    using namespace tokens;
    const uint32_t ifZ = sm4Op(kIfSm4 - 128, 3), cond = sm4TempSrc(0), r0 = 0;
    const uint32_t endif = sm4Op(kEndifSm4 - 128, 1), loop = sm4Op(kLoopSm4 - 128, 1),
                   endloop = sm4Op(kEndloopSm4 - 128, 1), brk = sm4Op(kBreakSm4 - 128, 1), sw = sm4Op(kSwitch - 128, 3),
                   endsw = sm4Op(kEndswitch - 128, 1), dflt = sm4Op(kDefault - 128, 1);
    std::vector<uint32_t> ifs, endifs, loops, endloops;
    for (uint32_t k = 0; k < 64; ++k) {
        ifs = ifs + std::vector<uint32_t>{ifZ, cond, r0};
        endifs.push_back(endif);
        loops.push_back(loop);
        endloops.push_back(endloop);
    }
    struct Row {
        const char* name;
        std::vector<uint32_t> body;
        int32_t status;
    };
    const Row rows[] = {
        {"endif without if", {endif}, SCM_E_INVALIDARG},
        {"else without if", {sm4Op(kElseSm4 - 128, 1)}, SCM_E_INVALIDARG},
        {"break outside loops and switches", {brk}, SCM_E_INVALIDARG},
        {"breakc outside loops", {sm4Op(kBreakcSm4 - 128, 3), cond, r0}, SCM_E_INVALIDARG},
        {"continue outside loops", {sm4Op(kContinue - 128, 1)}, SCM_E_INVALIDARG},
        {"continuec outside loops", {sm4Op(kContinuec - 128, 3), cond, r0}, SCM_E_INVALIDARG},
        {"endloop without loop", {endloop}, SCM_E_INVALIDARG},
        {"default without switch", {dflt}, SCM_E_INVALIDARG},
        {"endswitch without switch", {endsw}, SCM_E_INVALIDARG},
        {"64 nested ifs", ifs + endifs, SCM_OK},
        {"65 nested ifs", ifs + std::vector<uint32_t>{ifZ, cond, r0, endif} + endifs, SCM_E_INVALIDARG},
        {"64 nested loops", loops + endloops, SCM_OK},
        {"65 nested loops", loops + std::vector<uint32_t>{loop, endloop} + endloops, SCM_E_INVALIDARG},
        {"breakc at if depth 64",
         std::vector<uint32_t>{loop} + ifs + std::vector<uint32_t>{sm4Op(kBreakcSm4 - 128, 3), cond, r0} + endifs +
             std::vector<uint32_t>{endloop},
         SCM_E_INVALIDARG},
        {"switch with default only", {sw, cond, r0, dflt, brk, endsw}, SCM_OK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            Translated t(sm4Body(r.body + std::vector<uint32_t>{sm4Op(190 - 128, 1)}));
            EXPECT_EQ(t.status, r.status);
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

TEST(IltCompare, CompareAndSelectOrders) {
    {
        // slt r0.xz, r1, r2
        Bench b(kVs30);
        IlInstr i = op(b, kSlt, 0x19);
        i.ilDst[0] = dst(ILT_TEMP, 0, 0x5);
        i.ilSrc[0] = src(ILT_TEMP, 1);
        i.ilSrc[1] = src(ILT_TEMP, 2);
        ASSERT_EQ(b.run(i), 1);
        const std::vector<std::string> ir = {
            "MOVIMM t0.x #0x3f800000",    // 1.0
            "FCMP p769.x r1.x r2.x",      // x: less, into predicate 3073
            "SEL r0.x t0.x #0x0 p769.x",  // 1.0 or 0.0
            "FCMP p769.z r1.z r2.z",      // z
            "SEL r0.z t0.x #0x0 p769.z",
        };
        EXPECT_EQ(texts(b), ir);
        EXPECT_EQ(b.ir()[1]->subOp, 4u);
    }
    {
        // cmp r0.xy, r0, r1, r2: both tests before either select.
        Bench b(kPs30);
        IlInstr i = op(b, kCmp, 0x39);
        i.ilDst[0] = dst(ILT_TEMP, 0, 0x3);
        i.ilSrc[0] = src(ILT_TEMP, 0);
        i.ilSrc[1] = src(ILT_TEMP, 1);
        i.ilSrc[2] = src(ILT_TEMP, 2);
        ASSERT_EQ(b.run(i), 1);
        const std::vector<std::string> ir = {
            "FCMP p769.x r0.x #0x0",  // r0.x >= 0
            "FCMP p769.y r0.y #0x0",
            "SEL r0.x r1.x r2.x p769.x",
            "SEL r0.y r1.y r2.y p769.y",
        };
        EXPECT_EQ(texts(b), ir);
        EXPECT_EQ(b.ir()[0]->subOp, 3u);
    }
    {
        // Model 4 eq r0.xy: one compare per component into the destination.
        Bench b(kVs40);
        IlInstr i = op(b, kEq, 0x19);
        i.ilDst[0] = dst(ILT_TEMP, 0, 0x3);
        i.ilSrc[0] = src(ILT_TEMP, 1, 0x1B);
        i.ilSrc[1] = src(ILT_TEMP, 2);
        ASSERT_EQ(b.run(i), 1);
        EXPECT_EQ(texts(b), (std::vector<std::string>{"FCMP r0.x r1.w r2.x", "FCMP r0.y r1.z r2.y"}));
    }
    {
        // isInf and isNan of r1.x.
        Bench b(kVs40);
        IlInstr i = op(b, kIsInf, 0x09);
        i.ilDst[0] = dst(ILT_TEMP, 0, 0x1);
        i.ilSrc[0] = src(ILT_TEMP, 1);
        ASSERT_EQ(b.run(i), 1);
        i.ilOpcode = kIsNan;
        ASSERT_EQ(b.run(i), 1);
        const std::vector<std::string> ir = {
            "ANDI t0.x r1.x #0x7fffffff",      // |bits|
            "ICMPI p1792.x t0.x #0x7f800000",  // EQ: infinite
            "SEL r0.x #0x1 #0x0 p1792.x",        "ANDI t1.x r1.x #0x7fffffff",
            "ICMPI p1792.x t1.x #0x7f800000",  // GT the exponent mask
            "ICMPI p1792.y t1.x #0x7fffffff",  // LE the largest NaN
            "AND p1792.x p1792.x p1792.y",
            "SEL r0.x #0xffffffff #0x0 p1792.x",  // all bits set for NaN
        };
        EXPECT_EQ(texts(b), ir);
    }
    {
        // not r0.xy, r1.yxwz: NOR of the source with itself.
        Bench b(kVs40);
        IlInstr i = op(b, kNot, 0x09);
        i.ilDst[0] = dst(ILT_TEMP, 0, 0x3);
        i.ilSrc[0] = src(ILT_TEMP, 1, 0xB1);
        ASSERT_EQ(b.run(i), 1);
        EXPECT_EQ(texts(b), (std::vector<std::string>{"NOR r0.x r1.y r1.y", "NOR r0.y r1.x r1.x"}));
    }
}

TEST(IltTranscendental, ExpLogAndNormalisations) {
    struct Row {
        const char* name;
        uint32_t version, opcode, mask;
        std::vector<std::string> ir;
    };
    const Row rows[] = {
        {"model 4 exp", kVs40, 153, 0x3, {"EXP r0.x r1.x", "EXP r0.y r1.y"}},
        {"model 3 log of |x| (the source preparation makes |x| a maximum)",
         kVs30,
         15,
         0x1,
         {"FMAX t0.x r1.x -r1.x", "FMAX t0.y r1.y -r1.y", "FMAX t0.z r1.z -r1.z", "FMAX t0.w r1.w -r1.w",
          "LOG r0.x t0.x"}},
        {"nrm writes every enabled component",
         kVs30,
         36,
         0xF,
         {"FMUL t0.x r1.x r1.x", "FMAD t0.x r1.y r1.y t0.x", "FMAD t0.x r1.z r1.z t0.x",  // dp3
          "FMAX t2.x t0.x -t0.x", "RSQ t1.x t2.x", "MOV t0.x t1.x",                       // rsq of |dp3|
          "FMUL r0.x r1.x t0.x", "FMUL r0.y r1.y t0.x", "FMUL r0.z r1.z t0.x", "FMUL r0.w r1.w t0.x"}},
        {"nrm3 with xyzw writes x, y, z",
         kVs40,
         652,
         0xF,
         {"FMUL t0.x r1.x r1.x", "FMAD t0.x r1.y r1.y t0.x", "FMAD t0.x r1.z r1.z t0.x", "RSQ t0.x t0.x",
          "FMUL r0.x r1.x t0.x", "FMUL r0.y r1.y t0.x", "FMUL r0.z r1.z t0.x"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bench b(r.version);
        IlInstr i = op(b, r.opcode, 0x09);
        i.ilDst[0] = dst(ILT_TEMP, 0, r.mask);
        i.ilSrc[0] = src(ILT_TEMP, 1);
        ASSERT_EQ(b.run(i), 1);
        EXPECT_EQ(texts(b), r.ir);
    }
}

}  // namespace
