// Subroutines of model 2 streams made by hand: label, call, callnz and ret
// through the translation walk, and the whole compile through the export.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/dis_ir_dump.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "gl_compile.h"
#include "ir_text.h"
#include "token_streams.h"
#include "translate_fixture.h"

extern "C" {
uint32_t scmCreateShaderObject(ScmCreateRequest*);
void scmDeleteShaderInfo(ScmReleaseRequest*);
void scmDeleteInstanceInfo(ScmReleaseRequest*);
}

namespace {

using namespace bectest;
using namespace tokens;

constexpr uint32_t kMov = 1, kAdd = 2, kMul = 5, kCall = 25, kCallnz = 26, kRet = 28, kLabel = 30, kDcl = 31;
constexpr uint32_t kInput = 1, kRastOut = 4, kLabelReg = 18, kBoolConst = 14;

std::vector<uint32_t> program(std::vector<uint32_t> body) {
    std::vector<uint32_t> s{vs(2, 0),       sm3Op(kDcl, 2), 0x80000000u,      sm3Dst(kInput, 0),
                            sm3Op(kMov, 2), sm3Dst(0, 0),   sm3Src(kInput, 0)};
    s.insert(s.end(), body.begin(), body.end());
    s.push_back(kSm3End);
    return s;
}

std::string text(const Translated& t) {
    std::string all;
    for (const std::string& l : irTexts(t.ir(), t.ds.get())) all += l + "\n";
    for (uint32_t f = 1; f < t.ds->program->funcCount; ++f) {
        all += "--\n";
        const IrFunction& fn = t.ds->program->functions[f];
        for (const IrInstr* i = fn.firstIr; i; i = i->next) {
            all += irText(i, t.ds.get()) + "\n";
            if (i == fn.lastIr) break;
        }
    }
    return all;
}

// main -> l0 -> l1: main (depth 0) only branches; l0 (depth 1) keeps its
// return address in the register of its depth around its own call.
std::vector<uint32_t> nested() {
    return program({sm3Op(kCall, 1),  sm3Src(kLabelReg, 0), sm3Op(kMov, 2),       sm3Dst(kRastOut, 0),  sm3Src(0, 0),
                    sm3Op(kRet),      sm3Op(kLabel, 1),     sm3Src(kLabelReg, 0), sm3Op(kAdd, 3),       sm3Dst(0, 0),
                    sm3Src(0, 0),     sm3Src(0, 0),         sm3Op(kCall, 1),      sm3Src(kLabelReg, 1), sm3Op(kRet),
                    sm3Op(kLabel, 1), sm3Src(kLabelReg, 1), sm3Op(kMul, 3),       sm3Dst(0, 0),         sm3Src(0, 0),
                    sm3Src(0, 0),     sm3Op(kRet)});
}

TEST(IltCalls, NestedCallsSaveTheReturnAddressByDepth) {
    Translated t(nested());
    ASSERT_EQ(t.status, SCM_OK);
    EXPECT_EQ(text(t),
              "ILD i0.x a0\nILD i0.y a1\nILD i0.z a2\nILD i0.w a3\n"
              "MOV r0.x i0.x\nMOV r0.y i0.y\nMOV r0.z i0.z\nMOV r0.w i0.w\n"
              "BL PDC[-1]\n"  // from main: no save, an unconditional branch
              "MOV o0.x r0.x\nMOV o0.y r0.y\nMOV o0.z r0.z\nMOV o0.w r0.w\nEMIT_End o0.x ?p2048.x\n"
              "--\n"
              "FADD r0.x r0.x r0.x\nFADD r0.y r0.y r0.y\nFADD r0.z r0.z r0.z\nFADD r0.w r0.w r0.w\n"
              "MOV r12473.x T10:0\n"  // the link register into the depth-1 save register
              "BL PDC[-1]\n"
              "MOV T10:0 r12473.x\n"  // and back
              "BR p0.x\n"
              "--\n"
              "FMUL r0.x r0.x r0.x\nFMUL r0.y r0.y r0.y\nFMUL r0.z r0.z r0.z\nFMUL r0.w r0.w r0.w\n"
              "BR p0.x\n");
    const IrFunction& l0 = t.ds->program->functions[1];
    EXPECT_EQ(l0.lastIr->opcode, EU_BR);  // a top-level ret ends the function
    EXPECT_EQ(l0.lastIr->flowKind, IR_FLOW_RETURN);
    for (const IrInstr* i = l0.firstIr; i != l0.lastIr; i = i->next)
        if (i->opcode == EU_BL) {
            EXPECT_EQ(i->flowKind, IR_FLOW_CALL);
            EXPECT_EQ(i->subOp, 7u);  // always
            EXPECT_EQ(i->branchMark & 1, 1);
        }
}

// callnz on !b0 calls when b0 is false: source preparation applies the
// NOT (NOR of the boolean into a predicate), the call copies the result and
// branches when it is not 0.
TEST(IltCalls, CallnzWithNotComparesEqual) {
    Translated t(
        program({sm3Op(kCallnz, 2), sm3Src(kLabelReg, 0), sm3Src(kBoolConst, 0, kSwizzleXyzw, 13), sm3Op(kMov, 2),
                 sm3Dst(kRastOut, 0), sm3Src(0, 0), sm3Op(kRet), sm3Op(kLabel, 1), sm3Src(kLabelReg, 0), sm3Op(kRet)}));
    ASSERT_EQ(t.status, SCM_OK);
    const IrInstr* bl = nullptr;
    for (const IrInstr* i : t.ir())
        if (i->opcode == EU_BL) bl = i;
    ASSERT_NE(bl, nullptr) << text(t);
    EXPECT_EQ(bl->subOp, 5u) << text(t);  // not equal
    EXPECT_EQ(bl->flowKind, IR_FLOW_CALL_COND);
    EXPECT_EQ(irText(bl, t.ds.get()), "BL t0.x #0x0");
    EXPECT_EQ(irText(bl->prev, t.ds.get()), "FMOV t0.x p1541.y");
    EXPECT_EQ(bl->prev->prev->opcode, EU_NOR) << text(t);
}

// A label out of range and a call to a label that names no function are
// refused with the walk's status.
// A subroutine that calls itself keeps its return addresses on a stack in
// private memory: the slot address, the write, the stack register up by 4
// around the branch and down again, the read back.
TEST(IltCalls, RecursionGoesThroughThePrivateStack) {
    Translated t(
        program({sm3Op(kCall, 1), sm3Src(kLabelReg, 0), sm3Op(kMov, 2), sm3Dst(kRastOut, 0), sm3Src(0, 0), sm3Op(kRet),
                 sm3Op(kLabel, 1), sm3Src(kLabelReg, 0), sm3Op(kCall, 1), sm3Src(kLabelReg, 0), sm3Op(kRet)}));
    ASSERT_EQ(t.status, SCM_OK);
    const std::string all = text(t);
    const std::string subroutine = all.substr(all.find("--\n") + 3);
    // Recursion puts the functions on a deep chain: calls are guarded by
    // the depth the stack register counts (32 from main, 128 inside).
    EXPECT_EQ(subroutine,
              "IADDI t1.x t0.x #0x0\n"  // slot address: stack + 4 - 4 x least recursive depth (1)
              "MOV t2.x T10:0\n"
              "PM_WR t1.x t2.x #0x0\n"
              "IADDI t0.x t0.x #0x4\n"
              "FCMP p1792.x t0.x #0x80\n"
              "BL p1792.x #0x0\n"
              "IADDI t0.x t0.x #0xfffffffc\n"
              "IADDI t1.x t0.x #0x0\n"
              "PM_RD t3.x t1.x #0x0\n"
              "MOV T10:0 t3.x\n"
              "BR p0.x\n");
    EXPECT_EQ(t.main().firstIr->opcode, EU_MOVIMM);  // the stack register starts at 0
    EXPECT_EQ(t.ds->stackMemorySize, 32u);
    EXPECT_EQ(t.ds->shaderProps[1] & 0x20, 0x20u);
}

// The whole compile through the export reaches EU code for both programs.
TEST(IltCalls, CallsCompileThroughTheExport) {
    const std::vector<uint32_t> recursive =
        program({sm3Op(kCall, 1), sm3Src(kLabelReg, 0), sm3Op(kMov, 2), sm3Dst(kRastOut, 0), sm3Src(0, 0), sm3Op(kRet),
                 sm3Op(kLabel, 1), sm3Src(kLabelReg, 0), sm3Op(kCall, 1), sm3Src(kLabelReg, 0), sm3Op(kRet)});
    for (const std::vector<uint32_t>& stream : {nested(), recursive}) {
        ScmClientInfo client = countingClient(SCM_CLIENT_GL);
        auto ds = std::make_unique<ScmDataStruct>();
        std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
        ScmShaderInfo info{};
        ScmShaderDesc desc{};
        std::vector<uint32_t> words = stream;
        ScmShaderIo io{words.data(), uint32_t(words.size()), &info, ds.get(), 0};
        ScmCreateRequest request{&client, 0, &io, 0, &desc};
        const uint32_t status = scmCreateShaderObject(&request);
        EXPECT_EQ(status, 1u);
        ScmReleaseRequest r{&client, status == 1 ? &desc : nullptr, ds.get(), &info};
        scmDeleteShaderInfo(&r);
        scmDeleteInstanceInfo(&r);
    }
}

// Save registers: one per call depth from 12472, one per function from
// 12536 when the depth is unknown. A depth of 64 or more would land on the
// registers handed out one by one, so such a function takes one of those.
TEST(IltCalls, SaveRegistersNeverShareTheSpareRange) {
    Translated t(nested());
    ASSERT_EQ(t.status, SCM_OK);
    IrFunction* f = t.ds->program->functions;
    const uint32_t before = t.ds->program->saveRegCount;
    uint32_t type = 9, reg = 0;
    iltCallSaveReg(t.ds.get(), 1, &type, &reg);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(reg, 12473u);  // depth 1
    f[1].maxDepth = IR_NONE;
    iltCallSaveReg(t.ds.get(), 1, &type, &reg);
    EXPECT_EQ(reg, 12536u + before);
    iltCallSaveReg(t.ds.get(), 1, &type, &reg);
    EXPECT_EQ(reg, 12536u + before);  // kept
    f[2].maxDepth = 70;
    iltCallSaveReg(t.ds.get(), 2, &type, &reg);
    EXPECT_EQ(reg, 12537u + before);
}

// The IR dump of a call names the function it reaches; the walk of the
// call lists ends even on a list that loops back on itself.
TEST(IltCalls, DumpsNameTheRoutinesAndWalkTheCallLists) {
    Translated t(nested());
    ASSERT_EQ(t.status, SCM_OK);
    ASSERT_EQ(formAndLinkBlocks(t.ds.get()), SCM_OK);
    const IrInstr* bl = nullptr;
    for (const IrInstr* i : t.ir())
        if (i->opcode == EU_BL) bl = i;
    ASSERT_NE(bl, nullptr);
    char text[DIS_LINE_BYTES];
    disFormatIrInstr(t.ds.get(), bl, text, 0, 0);
    const std::string line = text;
    const std::string routine = "Routine=1, Delayed Slot=0";
    ASSERT_GE(line.size(), routine.size());
    EXPECT_EQ(line.substr(line.size() - routine.size()), routine) << line;
    IrProgram* p = t.ds->program;
    ASSERT_GT(p->callLinkCount, 0u);
    const uint32_t head = p->functions[0].calleeHead;
    ASSERT_LT(head, p->callLinkCount);
    p->callLinks[head].next = head;
    disDumpCallTables(t.ds.get());
}

TEST(IltCalls, BadTargetsAreRefused) {
    Translated far(program({sm3Op(kCall, 1), sm3Src(kLabelReg, 300), sm3Op(kRet)}));
    EXPECT_EQ(far.status, SCM_E_INVALIDARG);
}

// A call inside a loop of models 1-3: the caller's aL.x goes into
// component w of the callee's loop-register slot (main took slot 0 with its
// own loop, the callee gets slot 1: register 12151 + 64 + 1), where the
// callee's relative constant read finds it.
TEST(IltCalls, CallsInsideLoopsHandTheirLoopCounterOn) {
    constexpr uint32_t kDefi = 48, kLoop = 27, kEndloop = 29, kIntConst = 7, kLoopReg = 15, kFloatConst = 2,
                       kCallee = 12216;
    const std::vector<uint32_t> stream = program({sm3Op(kDefi, 5),
                                                  sm3Dst(kIntConst, 0),
                                                  3,
                                                  0,
                                                  1,
                                                  0,  // i0 = 3 passes from 0 by 1
                                                  sm3Op(kLoop, 2),
                                                  sm3Src(kLoopReg, 0),
                                                  sm3Src(kIntConst, 0),  // loop aL, i0
                                                  sm3Op(kCall, 1),
                                                  sm3Src(kLabelReg, 0),
                                                  sm3Op(kEndloop),  // call l0; endloop
                                                  sm3Op(kMov, 2),
                                                  sm3Dst(kRastOut, 0),
                                                  sm3Src(0, 0),
                                                  sm3Op(kRet),  // oPos = r0
                                                  sm3Op(kLabel, 1),
                                                  sm3Src(kLabelReg, 0),  // l0:
                                                  sm3Op(kAdd, 3),
                                                  sm3Dst(0, 0),
                                                  sm3Src(0, 0),
                                                  sm3Src(kFloatConst, 0) | kRelative,
                                                  sm3Src(kLoopReg, 0, 0x00),  // r0 += c[aL]
                                                  sm3Op(kRet)});
    Translated t(stream);
    ASSERT_EQ(t.status, SCM_OK);
    const std::string all = text(t);
    // Before the branch: aL.x of main's depth 1 into the callee's slot.
    EXPECT_NE(all.find("MOV r" + std::to_string(kCallee) + ".w r12152.x\nBL PDC[-1]\n"), std::string::npos) << all;
    // The callee reads it (through the constant index), and nothing else
    // of the loop registers.
    const std::string callee = all.substr(all.find("--\n"));
    EXPECT_NE(callee.find("r" + std::to_string(kCallee) + ".w"), std::string::npos) << all;
    EXPECT_EQ(callee.find("r12152"), std::string::npos) << all;
    GlCompile c(stream, true);
    EXPECT_EQ(c.result, 1u);
    EXPECT_TRUE(c.roundTrips());
}

// Interface calls of model 5: the function's address from the driver's
// buffer 21 (slot = the interface's base + the call site), then BLI to it;
// block forming links the call to each body the interface's tables name.
std::vector<uint32_t> interfaceProgram(uint32_t element) {
    constexpr uint32_t kFunctionBody = 144, kFunctionTable = 145, kInterface = 146, kFcall = 120, kLabel4 = 44,
                       kRet4 = 62, kBodyOperand = 17, kInterfaceOperand = 19;
    const uint32_t body = sm4Operand(0, 0, 0, kBodyOperand, 1);
    return sm4Program(sm4Version(kSm4Vertex, 5, 0), {sm4Op(kFunctionBody, 2),
                                                     0,
                                                     sm4Op(kFunctionBody, 2),
                                                     1,  // fb0, fb1
                                                     sm4Op(kFunctionTable, 4),
                                                     0,
                                                     1,
                                                     0,  // ft0 = {fb0}
                                                     sm4Op(kFunctionTable, 4),
                                                     1,
                                                     1,
                                                     1,  // ft1 = {fb1}
                                                     sm4Op(kInterface, 6),
                                                     0,
                                                     1,
                                                     2 | 1u << 16,
                                                     0,
                                                     1,  // fp0[1][1] = {ft0, ft1}
                                                     sm4Op(kFcall, 5),
                                                     0,
                                                     sm4Operand(0, 0, 0, kInterfaceOperand, 2),
                                                     0,
                                                     element,
                                                     sm4Op(kRet4, 1),  // main ends
                                                     sm4Op(kLabel4, 3),
                                                     body,
                                                     0,
                                                     sm4Op(kRet4, 1),  // fb0
                                                     sm4Op(kLabel4, 3),
                                                     body,
                                                     1,
                                                     sm4Op(kRet4, 1)});  // fb1
}

TEST(IltCalls, InterfaceCallsBranchThroughTheFunctionTable) {
    Translated t(interfaceProgram(0));
    ASSERT_EQ(t.status, SCM_OK);
    const std::string all = text(t);
    const std::vector<IrInstr*> main = t.ir();
    const IrInstr* bli = nullptr;
    for (const IrInstr* i : main)
        if (i->opcode == EU_BLI) bli = i;
    ASSERT_NE(bli, nullptr) << all;
    EXPECT_EQ(bli->flowKind, IR_FLOW_CALL);
    EXPECT_EQ(bli->ifaceIndex, 0u);
    EXPECT_EQ(bli->callSite, 0u);
    EXPECT_EQ(irText(bli, t.ds.get()), "BLI p2049.x t0.x") << all;   // the running lanes (0x1A01), the address
    EXPECT_EQ(irText(bli->prev, t.ds.get()), "MOV t0.x c0") << all;  // slot 0 of buffer 21
    EXPECT_EQ(bli->prev->src[0].indexReg, 21u);
    EXPECT_EQ(t.ds->functionPointerFlags & 7, 7);
    EXPECT_EQ(t.ds->functionPointerTableSize, 4u);  // one interface, GL client
    ASSERT_EQ(formAndLinkBlocks(t.ds.get()), SCM_OK);
    EXPECT_EQ(t.ds->program->callLinkCount, 4u) << all;  // two bodies, a record each way
    GlCompile c(interfaceProgram(0), true);
    EXPECT_EQ(c.result, 1u);
    EXPECT_TRUE(c.roundTrips());

    // The IR dump names the routines the call reaches, and a branch and
    // link its one routine.
    char text[DIS_LINE_BYTES];
    disFormatIrInstr(t.ds.get(), bli, text, 0, 0);
    const std::string line = text;
    const std::string routines = "Delayed Slot=0 Routine=1 Routine=2 ";
    ASSERT_GE(line.size(), routines.size());
    EXPECT_EQ(line.substr(line.size() - routines.size()), routines) << line;

    // An array element past the program's interfaces names no slot.
    Translated past(interfaceProgram(1));
    EXPECT_EQ(past.status, SCM_E_INVALIDARG);
}

// ---- Subroutines inlined before blocks are formed (option bit 20).

constexpr uint32_t kSetp = 94, kPredicate = 19, kConst = 2, kModNot = 13;

// main calls l1 (which calls l0) and, on !p0.x, l0: a predicated call
// after the reader's callnz on a predicate.
std::vector<uint32_t> predicatedAndNested() {
    return program({sm3Op(kSetp, 3, 1),
                    sm3Dst(kPredicate, 0),
                    sm3Src(0, 0),
                    sm3Src(kConst, 0),
                    sm3Op(kCallnz, 2),
                    sm3Src(kLabelReg, 0),
                    sm3Src(kPredicate, 0, 0x00, kModNot),
                    sm3Op(kCall, 1),
                    sm3Src(kLabelReg, 1),
                    sm3Op(kMov, 2),
                    sm3Dst(kRastOut, 0),
                    sm3Src(0, 0),
                    sm3Op(kRet),
                    sm3Op(kLabel, 1),
                    sm3Src(kLabelReg, 0),
                    sm3Op(kAdd, 3),
                    sm3Dst(0, 0),
                    sm3Src(0, 0),
                    sm3Src(kConst, 1),
                    sm3Op(kRet),
                    sm3Op(kLabel, 1),
                    sm3Src(kLabelReg, 1),
                    sm3Op(kMul, 3),
                    sm3Dst(0, 0),
                    sm3Src(0, 0),
                    sm3Src(kConst, 2),
                    sm3Op(kCall, 1),
                    sm3Src(kLabelReg, 0),
                    sm3Op(kRet)});
}

void inlining(ScmClientInfo& c) { c.optionWord = 1ull << 20; }

// The callnz on !p0 becomes an if on !p0 around l0's body, the call of l1
// its body with l0's inside: no branch and link is left.
TEST(IltCallsInlined, BodiesStandInPlaceOfTheirCalls) {
    Translated t(predicatedAndNested(), inlining);
    ASSERT_EQ(t.status, SCM_OK);
    EXPECT_EQ(t.ds->program->funcCount, 1u);
    const std::string all = text(t);
    EXPECT_EQ(all.find("BL "), std::string::npos) << all;
    EXPECT_EQ(all.find("BR "), std::string::npos) << all;
    Translated called(predicatedAndNested());
    ASSERT_EQ(called.status, SCM_OK);
    EXPECT_EQ(called.ds->program->funcCount, 3u);
}

// The same program written without subroutines.
std::vector<uint32_t> handInlined() {
    constexpr uint32_t kIf = 40, kEndif = 43;
    return program({sm3Op(kSetp, 3, 1),  sm3Dst(kPredicate, 0),
                    sm3Src(0, 0),        sm3Src(kConst, 0),
                    sm3Op(kIf, 1),       sm3Src(kPredicate, 0, 0x00, kModNot),
                    sm3Op(kAdd, 3),      sm3Dst(0, 0),
                    sm3Src(0, 0),        sm3Src(kConst, 1),
                    sm3Op(kEndif),       sm3Op(kMul, 3),
                    sm3Dst(0, 0),        sm3Src(0, 0),
                    sm3Src(kConst, 2),   sm3Op(kAdd, 3),
                    sm3Dst(0, 0),        sm3Src(0, 0),
                    sm3Src(kConst, 1),   sm3Op(kMov, 2),
                    sm3Dst(kRastOut, 0), sm3Src(0, 0),
                    sm3Op(kRet)});
}

// Run in the simulated GPU's interpreter (which does not branch and
// link), the inlined program writes what the same program written without
// subroutines writes, for a call on a predicate and one on its negation.
TEST(IltCallsInlined, InlinedProgramsComputeWhatTheWrittenOutProgramDoes) {
    std::vector<uint32_t> seen[2];
    for (uint32_t plainTest : {0u, 1u}) {  // on !p0.x, then on p0.x
        SCOPED_TRACE(plainTest);
        std::vector<uint32_t> stream = predicatedAndNested(), written = handInlined();
        if (plainTest) stream[13] = written[12] = sm3Src(kPredicate, 0, 0x00);
        GlCompile inlined(stream, true, kEncoderCode, 0, 1ull << 20);
        GlCompile plain(written, true);
        ASSERT_EQ(inlined.result, 1u);
        ASSERT_EQ(plain.result, 1u);
        EXPECT_TRUE(inlined.roundTrips());
        const std::vector<uint32_t> a = vertexOutputs(plain), b = vertexOutputs(inlined);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(b, a);
        seen[plainTest] = b;
    }
    EXPECT_NE(seen[0], seen[1]);  // one calls l0, the other does not
}

}  // namespace
