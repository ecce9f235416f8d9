// IR blocks: forming, the 500-instruction split, linking and edges, on
// instruction lists made by the test.
#include <vector>

#include <gtest/gtest.h>

#include "bec/ir/ir_instr.h"
#include "bec/ir/prg_blocks.h"
#include "bec/scm_status.h"
#include "bec_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kFadd = 0x02008006;
constexpr uint32_t kB = 0xF8008201;
constexpr uint32_t kIfAny = 0xF8208201;

// Function 0 over n plain instructions, with a fresh block array.
struct IrListFixture : ProgramFixture {
    std::vector<IrInstr*> instrs;

    explicit IrListFixture(uint32_t n) {
        void* p = nullptr;
        irAlloc(&ctx, IR_FUNCTION_RECORD_BYTES, &p);
        prog().functions = static_cast<IrFunction*>(p);
        prog().funcCount = 1;
        built = prgBuildCallGraph(ds.get());
        for (uint32_t k = 0; k < n; ++k) {
            IrInstr* i = irNewInstr(ds.get());
            irResetInstr(i);
            i->opcode = kFadd;
            if (!instrs.empty()) {
                instrs.back()->next = i;
                i->prev = instrs.back();
            }
            instrs.push_back(i);
        }
        fn().firstIr = instrs.front();
        fn().lastIr = instrs.back();
    }
    IrFunction& fn() { return prog().functions[0]; }
    int32_t built;
    IrBlock& block(uint32_t b) { return fn().blocks[b]; }
    void branch(uint32_t from, uint32_t to, uint32_t kind, uint32_t op = kB) {
        instrs[from]->opcode = op;
        instrs[from]->flowKind = kind;
        instrs[from]->target = instrs[to];
        instrs[to]->branchMark |= IR_BRANCH_TARGET;
    }
};

TEST(PrgBlocks, LongRunsSplitOnlyInMode1) {
    IrListFixture f(1200);
    for (IrInstr* i : f.instrs) i->splitFlags |= 0x02;
    ASSERT_EQ(prgFormBlocks(f.ds.get(), 0, 0), SCM_OK);
    EXPECT_EQ(f.fn().blockCount, 1u);
    EXPECT_EQ(f.prog().progFlags & 0x40, 0x40);
    ASSERT_EQ(prgFormBlocks(f.ds.get(), 0, 1), SCM_OK);
    ASSERT_EQ(f.fn().blockCount, 3u);
    EXPECT_EQ(f.block(2).lastIr, f.instrs[499]);
    EXPECT_EQ(f.block(3).firstIr, f.instrs[500]);
    EXPECT_EQ(f.block(4).lastIr, f.instrs[1199]);
    EXPECT_EQ(f.block(2).runIndex, 0u);
    EXPECT_EQ(f.block(3).runIndex, 1u);
    EXPECT_EQ(f.block(4).runIndex, 2u);
    EXPECT_EQ(f.instrs[1199]->blockIndex, 4u);
    EXPECT_EQ(f.block(5).inUse, 0u);  // the end marker
}

TEST(PrgBlocks, BranchesCloseBlocksUnlessPaired) {
    IrListFixture f(6);
    f.branch(1, 4, 1, kIfAny);  // conditional branch to instruction 4
    f.instrs[2]->opcode = kB;   // a branch issued with its next instruction
    f.instrs[2]->groupFlags |= IR_GROUP_PAIRED;
    f.instrs[2]->partner = f.instrs[3];
    ASSERT_EQ(prgFormBlocks(f.ds.get(), 0, 0), SCM_OK);
    ASSERT_EQ(f.fn().blockCount, 3u);  // [0, 1] [2, 3] [4, 5]
    EXPECT_EQ(f.block(2).lastIr, f.instrs[1]);
    EXPECT_EQ(f.block(3).lastIr, f.instrs[3]);
    EXPECT_EQ(f.instrs[1]->targetSeq, 4u);
    ASSERT_EQ(prgLinkBlocks(f.ds.get(), 0), SCM_OK);
    EXPECT_EQ(f.block(2).succ[0], 3u);             // fall-through
    EXPECT_EQ(f.block(2).succ[1], 4u);             // target
    EXPECT_EQ(f.block(4).succ[0], IR_EXIT_BLOCK);  // the first block without a successor ends the function
    EXPECT_EQ(f.block(0).succ[0], 2u);
}

TEST(PrgBlocks, AReturnLinksToTheProgramEnd) {
    for (const bool endJump : {true, false}) {
        SCOPED_TRACE(endJump);
        IrListFixture f(4);
        f.instrs[1]->opcode = kB;  // the return branch ends its block
        f.instrs[1]->flowKind = IR_FLOW_RETURN;
        f.instrs[3]->flowKind = endJump ? IR_FLOW_PROGRAM_END : 0;
        f.instrs[3]->branchMark |= IR_BRANCH_TARGET;  // the closing jump starts its own block
        ASSERT_EQ(prgFormBlocks(f.ds.get(), 0, 0), SCM_OK);
        ASSERT_EQ(prgLinkBlocks(f.ds.get(), 0), SCM_OK);
        const uint32_t last = f.fn().blockCount + 1;
        EXPECT_EQ(f.block(f.instrs[1]->blockIndex).succ[0], endJump ? last : IR_EXIT_BLOCK);
    }
}

TEST(PrgBlocks, UnreachableBlocksLoseTheirInstructions) {
    IrListFixture f(4);
    f.branch(0, 2, 5);  // jump over instruction 1
    ASSERT_EQ(prgFormBlocks(f.ds.get(), 0, 0), SCM_OK);
    ASSERT_EQ(prgLinkBlocks(f.ds.get(), 0), SCM_OK);
    EXPECT_EQ(f.block(3).dead, 1u);
    EXPECT_EQ(f.block(3).firstIr, nullptr);
    EXPECT_EQ(f.instrs[0]->next, f.instrs[2]);
}

// A subroutine of one return branch: the instructions after it in the list
// are the next function's and stay out of its blocks (they were once formed
// into blocks after the return and removed as unreachable).
TEST(PrgBlocks, AOneInstructionFunctionEndsAtItsFirst) {
    IrListFixture f(4);
    f.instrs[0]->opcode = kB;
    f.instrs[0]->flowKind = IR_FLOW_RETURN;
    f.fn().lastIr = f.instrs[0];
    for (uint32_t k = 1; k < 4; ++k) f.instrs[k]->funcIndex = 7;
    ASSERT_EQ(prgFormBlocks(f.ds.get(), 0, 0), SCM_OK);
    ASSERT_EQ(prgLinkBlocks(f.ds.get(), 0), SCM_OK);
    EXPECT_EQ(f.fn().blockCount, 1u);
    EXPECT_EQ(f.block(2).lastIr, f.instrs[0]);
    EXPECT_EQ(f.instrs[0]->next, f.instrs[1]);
    for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(f.instrs[k]->funcIndex, 7u);
    EXPECT_EQ(f.instrs[3]->prev, f.instrs[2]);
}

TEST(PrgBlocks, EdgesAndPredecessorSlots) {
    IrListFixture f(1);
    // A function without IL gets a small block array: room for six blocks.
    ASSERT_EQ(prgGrowBlocks(f.ds.get(), f.fn(), 8), SCM_OK);
    for (uint32_t b = 2; b < 8; ++b) prgInitBlock(&f.block(b));
    for (uint32_t k = 0; k < IR_MAX_PREDS; ++k) prgAddEdge(f.ds.get(), 2, 3, 0, 0);
    prgAddEdge(f.ds.get(), 4, 3, 0, 0);  // the 129th predecessor
    EXPECT_EQ(f.block(3).preds[0], 4u);
    EXPECT_EQ(f.block(3).preds[1], 2u);
    EXPECT_EQ(f.block(3).preds[127], 2u);
    prgRemoveEdge(f.ds.get(), 2, 3, 0, 0);  // only the first matching entry goes
    EXPECT_EQ(f.block(3).preds[1], IR_NONE);
    EXPECT_EQ(f.block(3).preds[2], 2u);
    f.block(6).inUse = 0;
    prgAddEdge(f.ds.get(), 5, 6, 0, 0);  // a block not in use takes no edge
    EXPECT_EQ(f.block(5).succ[0], IR_NONE);
}

TEST(PrgBlocks, AFullArrayStillEndsInAMarker) {
    // 62 blocks of one instruction each fill records 2-63 exactly.
    IrListFixture f(62);
    for (uint32_t k = 1; k < 62; ++k) f.instrs[k]->branchMark |= IR_BRANCH_TARGET;
    ASSERT_EQ(prgFormBlocks(f.ds.get(), 0, 0), SCM_OK);
    EXPECT_EQ(f.fn().blockCount, 62u);
    ASSERT_GT(f.fn().blockCapacity, 64u);
    EXPECT_EQ(f.block(64).inUse, 0u);
}

TEST(PrgBlocks, AFailedGrowthIsReported) {
    IrListFixture f(70);
    for (uint32_t k = 1; k < 70; ++k) f.instrs[k]->branchMark |= IR_BRANCH_TARGET;
    const uint32_t before = f.fn().blockCapacity;
    allocLog().failAt = allocLog().calls + 1;
    EXPECT_EQ(prgFormBlocks(f.ds.get(), 0, 0), SCM_E_OUTOFMEMORY);
    allocLog().failAt = 0;
    EXPECT_EQ(f.fn().blockCapacity, before);
}

}  // namespace
