// Functions, IL blocks and the call graph of parsed programs.
#include <gtest/gtest.h>

#include "bec/il/il_opcode_table.h"
#include "bec/ir/prg_blocks.h"
#include "parse_fixture.h"
#include "token_streams.h"

namespace {

using namespace bectest;
using namespace tokens;

std::vector<uint32_t> ins(uint32_t published, std::vector<uint32_t> rest) {
    std::vector<uint32_t> out{sm4Op(published, uint32_t(rest.size() + 1))};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

constexpr uint32_t kLabelOp = 44, kCallOp = 4, kRetOp = 62, kRetcOp = 63, kIfOp = 31, kEndifOp = 21, kLoopOp = 48,
                   kEndloopOp = 22, kMovOp = 54;
const uint32_t kLabelOperand = sm4Operand(0, 0, 0, 10, 1);
const uint32_t kR0x = sm4Operand(2, 2, 0, 0, 1);

std::vector<uint32_t> label(uint32_t n) { return ins(kLabelOp, {kLabelOperand, n}); }
std::vector<uint32_t> call(uint32_t n) { return ins(kCallOp, {kLabelOperand, n}); }
std::vector<uint32_t> ret() { return ins(kRetOp, {}); }
std::vector<uint32_t> mov() { return ins(kMovOp, {sm4TempDst(1), 0, sm4Imm1(), 0}); }

std::vector<uint32_t> program(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> body;
    for (const auto& p : parts) body.insert(body.end(), p.begin(), p.end());
    return sm4Program(sm4Version(kSm4Pixel, 4, 0), body);
}

// Parses and builds functions, the call graph and the IL blocks as the front end does.
struct Structured : Parsed {
    int32_t built = SCM_E_INVALIDARG;
    // `options`: the data struct's option flags (bit 20 lets subroutines be
    // inlined); `bitsC`: the client's third option byte.
    explicit Structured(const std::vector<uint32_t>& stream, uint64_t options = 0, uint8_t bitsC = 0) : Parsed(stream) {
        if (scmFailed(status)) return;
        ds->optionFlags = options;
        ctx.optionBitsC = bitsC;
        uint32_t labels = 0;
        for (IlInstr* i : il()) labels += i->ilOpcode == IL_SM4_LABEL;
        built = prgCreateFunctions(&ctx, ds.get(), labels + 1);
        if (!scmFailed(built)) built = prgBuildCallGraph(ds.get());
        for (uint32_t f = 0; !scmFailed(built) && f < prog().funcCount; ++f) built = prgBuildIlBlocks(ds.get(), f);
    }
    IrProgram& prog() { return *ds->program; }
    IrFunction& fn(uint32_t i) { return prog().functions[i]; }
};

TEST(PrgFunctions, OneFunctionWithoutSubroutines) {
    Structured s(program({mov(), mov(), ret()}));
    ASSERT_EQ(s.built, SCM_OK);
    EXPECT_EQ(s.prog().funcCount, 1u);
    EXPECT_EQ(s.fn(0).id, IR_NONE);
    EXPECT_EQ(s.fn(0).lastIl, s.il().back());
    EXPECT_EQ(s.prog().callLinkCount, 0u);
    EXPECT_EQ(s.fn(0).blockCount, 1u);  // the final ret does not start a block
    EXPECT_EQ(s.fn(0).blocks[3].inUse, 0u);
}

TEST(PrgFunctions, LabelNumbersAndReturns) {
    Structured s(program({call(4095), call(4096), call(4100), call(5000), ret(), label(4095), ret(),
                          ins(kRetcOp, {kR0x, 0}), label(4096), ret(), label(4100), label(5000), ret()}));
    ASSERT_EQ(s.built, SCM_OK);
    ASSERT_EQ(s.prog().funcCount, 5u);
    EXPECT_EQ(s.fn(1).flags2 & 0x0E, 0);     // 4095: no phase
    EXPECT_EQ(s.fn(2).flags2 & 0x0E, 0x08);  // 4096: control-point phase
    EXPECT_EQ(s.fn(3).flags2 & 0x0E, 0x04);  // 4100: fork phase
    EXPECT_EQ(s.fn(4).flags2 & 0x0E, 0x02);  // 5000: join phase
    EXPECT_EQ(s.fn(1).flags & 0xA0, 0x80);   // ret and retc: more than one return
    EXPECT_EQ(s.fn(2).flags & 0xA0, 0x20);   // exactly one
    EXPECT_EQ(s.fn(3).flags & 0xA0, 0);      // none
    EXPECT_EQ(s.fn(1).id, 4095u);
    EXPECT_EQ(s.fn(0).flags & 0x04, 0);  // main calls: not a leaf
    EXPECT_EQ(s.fn(1).flags & 0x04, 0x04);
}

TEST(PrgFunctions, IlBlocksEndAtFlow) {
    Structured s(program(
        {mov(), ins(kIfOp, {kR0x, 0}), mov(), ins(kEndifOp, {}), ins(kLoopOp, {}), mov(), ins(kEndloopOp, {}), ret()}));
    ASSERT_EQ(s.built, SCM_OK);
    const IrFunction& f = s.fn(0);
    EXPECT_EQ(f.blocks[2].flowKind, 3u);  // ended by the if
    EXPECT_EQ(f.blocks[3].flowKind, 0u);  // ends before endif with its own last instruction
    EXPECT_EQ(f.blocks[4].flowKind, 6u);  // endif, loop: ended by the loop
    EXPECT_EQ(f.blocks[5].flowKind, 0u);
    EXPECT_EQ(f.blockCount, 5u);
    EXPECT_EQ(s.il()[2]->ilBlockIndex, 3u);
}

TEST(PrgFunctions, ACallToAMissingLabelIsRefused) {
    Structured s(program({call(7), ret(), label(1), ret()}));
    EXPECT_EQ(s.built, SCM_E_INVALIDARG);
}

TEST(PrgFunctions, CallDepthsAndRecursion) {
    Structured depths(program({call(1), call(1), ret(), label(1), call(2), ret(), label(2), ret()}));
    ASSERT_EQ(depths.built, SCM_OK);
    EXPECT_EQ(depths.fn(1).minDepth, 1u);
    EXPECT_EQ(depths.fn(1).maxDepth, 1u);
    EXPECT_EQ(depths.fn(2).minDepth, 2u);
    EXPECT_EQ(depths.fn(2).flags & 0x12, 0);
    Structured recursive(program({call(1), ret(), label(1), call(1), ret()}));
    ASSERT_EQ(recursive.built, SCM_OK);
    EXPECT_EQ(recursive.fn(1).flags & 0x02, 0x02);
    EXPECT_EQ(recursive.fn(1).maxDepth, IR_NONE);
    EXPECT_EQ(recursive.fn(0).flags & 0x10, 0x10);  // its caller lies on an unbounded chain
    EXPECT_EQ(recursive.ds->recursionWord, 32u);
    EXPECT_EQ(recursive.prog().leastRecursiveDepth, 1u);
}

TEST(PrgFunctions, UncalledSubroutinesAreDropped) {
    Structured s(program({call(2), ret(), label(1), mov(), ret(), label(2), ret()}));
    ASSERT_EQ(s.built, SCM_OK);
    const size_t before = s.il().size();
    EXPECT_EQ(prgDropUnreachableFunctions(s.ds.get()), 0);
    EXPECT_EQ(s.prog().funcCount, 2u);
    EXPECT_EQ(s.fn(1).id, 2u);  // label 2 moved down to index 1
    EXPECT_EQ(s.il().size(), before - 3);
    for (IlInstr* i = s.fn(1).firstIl; i; i = i == s.fn(1).lastIl ? nullptr : i->next) EXPECT_EQ(i->ilFuncIndex, 1u);
    EXPECT_EQ(prgDropUnreachableFunctions(s.ds.get()), 1);
}

TEST(PrgFunctions, ACallGraphOfTooManyPathsIsRefused) {
    // Each of 24 functions calls the next twice: 2^24 call paths.
    std::vector<uint32_t> body;
    auto add = [&](const std::vector<uint32_t>& v) { body.insert(body.end(), v.begin(), v.end()); };
    add(call(1));
    add(call(1));
    add(ret());
    for (uint32_t k = 1; k <= 24; ++k) {
        add(label(k));
        if (k < 24) {
            add(call(k + 1));
            add(call(k + 1));
        }
        add(ret());
    }
    Structured s(sm4Program(sm4Version(kSm4Pixel, 4, 0), body));
    EXPECT_EQ(s.built, SCM_E_INVALIDARG);
}

TEST(PrgFunctions, CallersComeBeforeTheirCallees) {
    // main calls B then A (so A heads main's callee list); B calls A.
    Structured s(program({call(2), call(1), ret(), label(1), ret(), label(2), call(1), ret()}));
    ASSERT_EQ(s.built, SCM_OK);
    for (uint32_t i = 0; i < s.prog().funcCount; ++i) s.fn(i).visitMark = 0;
    uint32_t list[3], n = 0;
    prgCallOrder(s.ds.get(), 0, list, &n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(list[0], 0u);
    EXPECT_EQ(list[1], 2u);  // B
    EXPECT_EQ(list[2], 1u);  // A
}

// ---- Inlining of label subroutines before blocks are formed.

constexpr uint64_t kInlining = 1ull << 20;
constexpr uint32_t kCallcOp = 5, kAddOp = 0;
std::vector<uint32_t> add() { return ins(kAddOp, {sm4TempDst(1), 0, kR0x, 0, kR0x, 0}); }
// callc on r0.x, nonzero test (control bit 18).
std::vector<uint32_t> callc(uint32_t n) { return {sm4Op(kCallcOp, 5) | 1u << 18, kR0x, 0, kLabelOperand, n}; }
std::vector<uint32_t> repeat(uint32_t times, const std::vector<uint32_t>& what) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < times; ++k) out.insert(out.end(), what.begin(), what.end());
    return out;
}
std::vector<uint32_t> joined(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> body;
    for (const auto& p : parts) body.insert(body.end(), p.begin(), p.end());
    return body;
}

TEST(PrgInlining, ASubroutineCalledOnceStandsInPlaceOfItsCall) {
    const auto stream = program({add(), call(1), add(), ret(), label(1), mov(), add(), ret()});
    Structured off(stream);
    ASSERT_EQ(off.built, SCM_OK);
    EXPECT_EQ(off.prog().funcCount, 2u);  // without the option nothing moves
    Structured s(stream, kInlining);
    ASSERT_EQ(s.built, SCM_OK);
    ASSERT_EQ(s.prog().funcCount, 1u);
    EXPECT_EQ(s.opcodes(), (std::vector<uint32_t>{kAddOp + 128, IL_SM4_MOV, kAddOp + 128, kAddOp + 128, IL_SM4_RET}));
    EXPECT_EQ(s.fn(0).lastIl, s.il().back());
    EXPECT_EQ(s.fn(1).blocks, nullptr);  // the dropped record's blocks are freed
    EXPECT_EQ(s.fn(0).blockCount, 1u);
}

TEST(PrgInlining, AConditionalCallBecomesAnIfAroundTheBody) {
    Structured s(program({callc(1), ret(), label(1), add(), ret()}), kInlining);
    ASSERT_EQ(s.built, SCM_OK);
    ASSERT_EQ(s.prog().funcCount, 1u);
    const std::vector<IlInstr*> il = s.il();
    ASSERT_EQ(s.opcodes(), (std::vector<uint32_t>{IL_SM4_IF, kAddOp + 128, IL_SM4_ENDIF, IL_SM4_RET}));
    EXPECT_EQ(il[0]->ilOperandMask, 8u);
    EXPECT_EQ(il[0]->ilSrc[0].type, 0u);  // r0, the callc's condition
    Structured call(program({callc(1), ret(), label(1), add(), ret()}));
    ASSERT_EQ(call.built, SCM_OK);
    EXPECT_EQ(il[0]->ilControl, call.il()[0]->ilControl);  // the test kind is the call's
}

TEST(PrgInlining, SizeTimesCallSitesDecides) {
    // 30 counted instructions called twice (60) fit; 40 twice (80) do not,
    // unless the client's option asks for every one.
    const auto twice = [](uint32_t size) {
        return program({call(1), call(1), ret(), label(1), repeat(size, add()), ret()});
    };
    Structured small(twice(30), kInlining);
    ASSERT_EQ(small.built, SCM_OK);
    EXPECT_EQ(small.prog().funcCount, 1u);
    EXPECT_EQ(small.il().size(), 61u);
    Structured large(twice(40), kInlining);
    ASSERT_EQ(large.built, SCM_OK);
    EXPECT_EQ(large.prog().funcCount, 2u);
    EXPECT_EQ(large.fn(1).flags2 & 1, 1);  // called more than once
    Structured forced(twice(40), kInlining, 0x02);
    ASSERT_EQ(forced.built, SCM_OK);
    EXPECT_EQ(forced.prog().funcCount, 1u);
}

TEST(PrgInlining, OnlySubroutinesWithOneFinalReturnAreInlined) {
    Structured two(program({call(1), ret(), label(1), ins(kRetcOp, {kR0x, 0}), add(), ret()}), kInlining);
    ASSERT_EQ(two.built, SCM_OK);
    EXPECT_EQ(two.prog().funcCount, 2u);
    // One return inside an if, none at the end: what follows the if would
    // be lost in the caller.
    Structured inner(program({call(1), ret(), label(1), ins(kIfOp, {kR0x, 0}), ret(), ins(kEndifOp, {}), add()}),
                     kInlining);
    ASSERT_EQ(inner.built, SCM_OK);
    EXPECT_EQ(inner.prog().funcCount, 2u);
}

TEST(PrgInlining, NestedSubroutinesKeepTheirOrderAndKeptOnesStay) {
    // 1 calls 2 (both inlined); 3 is large and called twice, so it stays.
    const auto stream = program({call(1), call(3), call(3), ret(), label(1), add(), call(2), ret(), label(2), mov(),
                                 ret(), label(3), repeat(40, add()), ret()});
    Structured s(stream, kInlining);
    ASSERT_EQ(s.built, SCM_OK);
    ASSERT_EQ(s.prog().funcCount, 2u);
    EXPECT_EQ(s.fn(1).id, 3u);
    std::vector<uint32_t> main;
    for (IlInstr* i = s.fn(0).firstIl; i; i = i == s.fn(0).lastIl ? nullptr : i->next) main.push_back(i->ilOpcode);
    EXPECT_EQ(main, (std::vector<uint32_t>{kAddOp + 128, IL_SM4_MOV, IL_SM4_CALL, IL_SM4_CALL, IL_SM4_RET}));
    EXPECT_EQ(s.fn(1).firstIl->ilOpcode, IL_SM4_LABEL);
    EXPECT_EQ(s.fn(1).lastIl, s.il().back());
    EXPECT_EQ(s.prog().callLinkCount, 4u);  // two call sites after inlining, each linked both ways
}

TEST(PrgInlining, LoopBudgetKeepsTheSubroutineThatCrossesIt) {
    // Three subroutines of 22 loops each: the third takes the run past 64;
    // a fourth without loops starts a new run.
    const auto loops = repeat(22, joined({ins(kLoopOp, {}), ins(kEndloopOp, {})}));
    Structured s(program({call(1), call(2), call(3), call(4), ret(), label(1), loops, ret(), label(2), loops, ret(),
                          label(3), loops, ret(), label(4), add(), ret()}),
                 kInlining);
    ASSERT_EQ(s.built, SCM_OK);
    ASSERT_EQ(s.prog().funcCount, 2u);
    EXPECT_EQ(s.fn(1).id, 3u);
    EXPECT_EQ(s.fn(0).loopCount, 44u);
}

TEST(PrgInlining, CallsNestedPastThirtyStayCalls) {
    // main -> 1 -> 2 ... -> 32: every one inlined up to a nesting of 31;
    // the call of 32 stays, and 32 stays a function.
    std::vector<uint32_t> body = joined({call(1), ret()});
    for (uint32_t k = 1; k <= 32; ++k) {
        body = joined({body, label(k), add()});
        if (k < 32) body = joined({body, call(k + 1)});
        body = joined({body, ret()});
    }
    Structured s(sm4Program(sm4Version(kSm4Pixel, 4, 0), body), kInlining);
    ASSERT_EQ(s.built, SCM_OK);
    ASSERT_EQ(s.prog().funcCount, 2u);
    EXPECT_EQ(s.fn(1).id, 32u);
    uint32_t adds = 0, calls = 0;
    for (IlInstr* i = s.fn(0).firstIl; i; i = i == s.fn(0).lastIl ? nullptr : i->next) {
        adds += i->ilOpcode == kAddOp + 128;
        calls += i->ilOpcode == IL_SM4_CALL;
    }
    EXPECT_EQ(adds, 31u);
    EXPECT_EQ(calls, 1u);
}

TEST(PrgInlining, RecursionOrADeepChainInlinesNothing) {
    Structured recursive(program({call(1), ret(), label(1), call(1), ret()}), kInlining);
    ASSERT_EQ(recursive.built, SCM_OK);
    EXPECT_EQ(recursive.prog().funcCount, 2u);
    std::vector<uint32_t> body = joined({call(1), ret()});
    for (uint32_t k = 1; k <= 34; ++k) body = joined({body, label(k), k < 34 ? call(k + 1) : add(), ret()});
    Structured deep(sm4Program(sm4Version(kSm4Pixel, 4, 0), body), kInlining);
    ASSERT_EQ(deep.built, SCM_OK);
    EXPECT_EQ(deep.prog().funcCount, 35u);
}

}  // namespace
