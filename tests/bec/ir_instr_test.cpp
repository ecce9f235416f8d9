// IR instruction lists: inserts around issue groups and block bounds,
// removals with branch and group repair, copies.
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/codegen_services.h"
#include "bec/ir/ir_instr.h"
#include "bec/scm_status.h"
#include "bec_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kFadd = 0x02008006;
constexpr uint32_t kBranch = 0xF8008201;

// Function 0 with blocks 2 and 3 over instructions made by the test.
struct ListFixture : ProgramFixture {
    std::vector<IrInstr*> instrs;

    // blockOf[i]: the block of instruction i (2 or 3).
    explicit ListFixture(std::vector<uint32_t> blockOf) {
        void* p = nullptr;
        irAlloc(&ctx, IR_FUNCTION_RECORD_BYTES, &p);
        prog().functions = static_cast<IrFunction*>(p);
        prog().funcCount = 1;
        irAlloc(&ctx, 8 * sizeof(IrBlock), &p);
        fn().blocks = static_cast<IrBlock*>(p);
        fn().blockCapacity = 8;
        for (uint32_t b = 0; b < 4; ++b) fn().blocks[b].inUse = 1;
        for (uint32_t i = 0; i < blockOf.size(); ++i) {
            IrInstr* n = irNewInstr(ds.get());
            irResetInstr(n);
            n->opcode = kFadd;
            n->blockIndex = blockOf[i];
            if (!instrs.empty()) {
                instrs.back()->next = n;
                n->prev = instrs.back();
            }
            instrs.push_back(n);
            IrBlock& b = fn().blocks[blockOf[i]];
            if (!b.firstIr) b.firstIr = n;
            b.lastIr = n;
        }
        fn().firstIr = instrs.front();
        fn().lastIr = instrs.back();
    }
    IrFunction& fn() { return prog().functions[0]; }
    IrBlock& block(uint32_t b) { return fn().blocks[b]; }
    // Pairs instruction i with i + 1, i forwarding its result.
    void pair(uint32_t i) {
        instrs[i]->groupFlags |= IR_GROUP_PAIRED;
        instrs[i]->partner = instrs[i + 1];
        instrs[i]->dstSavedType = IR_REG_GENERAL;
        instrs[i]->dstType = IR_REG_FORWARD;
        instrs[i + 1]->src[0].savedType = IR_REG_GENERAL;
        instrs[i + 1]->src[0].opType = IR_REG_FORWARD;
    }
    std::vector<IrInstr*> order() {
        std::vector<IrInstr*> out;
        for (IrInstr* i = fn().firstIr; i; i = i->next) out.push_back(i);
        return out;
    }
};

TEST(IrInstr, GroupWalksFindTheEnds) {
    ListFixture f({2, 2, 2, 2});
    f.pair(1);
    f.pair(2);  // 1, 2, 3 issue together
    IrInstr* p = f.instrs[3];
    EXPECT_EQ(raGroupFirstMember(&p), 1u);
    EXPECT_EQ(p, f.instrs[1]);
    EXPECT_EQ(raGroupLastMember(&p), 1u);
    EXPECT_EQ(p, f.instrs[3]);
    EXPECT_EQ(raGroupLastMember(&p), 1u);  // the last member: answered without moving
    EXPECT_EQ(p, f.instrs[3]);
    p = f.instrs[0];
    EXPECT_EQ(raGroupFirstMember(&p), 0u);
    EXPECT_EQ(raGroupLastMember(&p), 0u);
    EXPECT_EQ(p, f.instrs[0]);
}

TEST(IrInstr, InsertionNeverSplitsAnIssueGroup) {
    ListFixture f({2, 2, 2});
    f.pair(1);
    IrInstr* at = f.instrs[2];  // in front of the group's second member
    ASSERT_EQ(irInsertInstrInBlock(&at, f.ds.get(), nullptr, 1), SCM_OK);
    EXPECT_EQ(f.order(), (std::vector<IrInstr*>{f.instrs[0], at, f.instrs[1], f.instrs[2]}));
    IrInstr* behind = f.instrs[1];  // behind the group's first member
    ASSERT_EQ(irInsertInstrInBlock(&behind, f.ds.get(), nullptr, 0), SCM_OK);
    EXPECT_EQ(f.order().back(), behind);
    EXPECT_EQ(f.block(2).lastIr, behind);
    EXPECT_EQ(f.fn().lastIr, behind);
    EXPECT_EQ(behind->blockIndex, 2u);
    EXPECT_EQ(behind->targetSeq, IR_NONE);  // a new instruction is reset
    EXPECT_EQ(behind->unitGroup & 0x3F, 15);
}

TEST(IrInstr, InsertingBeforeABranchTargetTakesItsMarkAndItsBranches) {
    ListFixture f({2, 2, 3, 3});
    f.instrs[2]->branchMark |= IR_BRANCH_TARGET;
    f.instrs[1]->opcode = kBranch;
    f.instrs[1]->target = f.instrs[2];  // block 2 ends in a branch to block 3
    IrInstr* at = f.instrs[2];
    ASSERT_EQ(irInsertInstrInBlock(&at, f.ds.get(), nullptr, 1), SCM_OK);
    EXPECT_EQ(f.block(3).firstIr, at);
    EXPECT_EQ(f.block(2).lastIr, f.instrs[1]);
    EXPECT_TRUE(at->branchMark & IR_BRANCH_TARGET);
    EXPECT_FALSE(f.instrs[2]->branchMark & IR_BRANCH_TARGET);
    EXPECT_EQ(f.instrs[1]->target, at);
    IrInstr* head = f.instrs[0];  // in front of the function's first
    ASSERT_EQ(irInsertInstrInBlock(&head, f.ds.get(), nullptr, 1), SCM_OK);
    EXPECT_EQ(f.fn().firstIr, head);
    EXPECT_EQ(f.block(2).firstIr, head);
}

TEST(IrInstr, InsertingAnExistingInstructionMovesIt) {
    ListFixture f({2, 2, 2});
    IrInstr* at = f.instrs[0];
    ASSERT_EQ(irInsertInstr(&at, f.ds.get(), f.instrs[2], 1), SCM_OK);
    EXPECT_EQ(at, f.instrs[2]);
    f.fn().firstIr = f.instrs[2];
    EXPECT_EQ(f.order(), (std::vector<IrInstr*>{f.instrs[2], f.instrs[0], f.instrs[1]}));
}

TEST(IrInstr, RemovingTheOnlyInstructionEmptiesTheBlock) {
    ListFixture f({2, 3, 2});
    f.block(2).lastIr = f.instrs[0];  // block 3 is the middle instruction alone
    f.block(3).firstIr = f.block(3).lastIr = f.instrs[1];
    f.prog().structFlags = 0;
    irRemoveInstr(f.ds.get(), 0, &f.block(3), f.instrs[1]);
    EXPECT_EQ(f.block(3).firstIr, nullptr);
    EXPECT_EQ(f.block(3).lastIr, nullptr);
    EXPECT_EQ(f.prog().structFlags & 0x02, 0x02);
    EXPECT_EQ(f.order(), (std::vector<IrInstr*>{f.instrs[0], f.instrs[2]}));
}

TEST(IrInstr, RemovingAGroupsLastMemberFreesThePreviousOne) {
    ListFixture f({2, 2, 2});
    f.pair(0);
    irRemoveInstr(f.ds.get(), 0, &f.block(2), f.instrs[1]);
    EXPECT_EQ(f.instrs[0]->groupFlags & IR_GROUP_PAIRED, 0);
    EXPECT_EQ(f.instrs[0]->partner, nullptr);
    // It forwarded its result to the removed member alone and wrote no
    // register of its own: the result is dropped, not written to a register
    // the allocator never placed.
    EXPECT_EQ(f.instrs[0]->dstType, IR_REG_VOID);
    EXPECT_EQ(f.instrs[0]->dstReg, 0u);
}

TEST(IrInstr, RemovingAGroupsFirstMemberRestoresThePartnersSources) {
    ListFixture f({2, 2});
    f.pair(0);
    f.instrs[0]->opcode = kFadd;  // two sources
    irRemoveInstr(f.ds.get(), 0, &f.block(2), f.instrs[0]);
    EXPECT_EQ(f.instrs[1]->src[0].opType, IR_REG_GENERAL);
    EXPECT_EQ(f.fn().firstIr, f.instrs[1]);
    EXPECT_EQ(f.block(2).firstIr, f.instrs[1]);
}

TEST(IrInstr, RemovingTheProgramEndHandsItsMarkBackward) {
    ListFixture f({2, 2, 2});
    f.instrs[2]->flowKind = IR_FLOW_PROGRAM_END;
    f.instrs[2]->branchMark |= IR_BRANCH_TARGET;
    f.instrs[0]->target = f.instrs[2];
    f.instrs[0]->flowKind = 5;
    irRemoveInstr(f.ds.get(), 0, &f.block(2), f.instrs[2]);
    EXPECT_TRUE(f.instrs[1]->branchMark & IR_BRANCH_TARGET);
    EXPECT_EQ(f.instrs[0]->target, f.instrs[1]);
    EXPECT_EQ(f.block(2).lastIr, f.instrs[1]);
    EXPECT_EQ(f.fn().lastIr, f.instrs[1]);
}

// Removals in a batch leave every branch, kept or removed, with the target
// and mark that removals one at a time give: along chains of removed
// targets, backward from the program's end, past targets removed in
// reverse order, and not for a target without its mark.
TEST(IrInstr, BatchedRemovalsRedirectBranchesAsSingleRemovalsDo) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> branches;  // from, to
        std::vector<uint32_t> marked;
        int programEnd;  // the instruction ending the program, or -1
        std::vector<uint32_t> removed;
    };
    const std::vector<uint32_t> blockOf = {2, 2, 2, 3, 3, 3};
    const Case cases[] = {
        {"a block taken out from its head", {{0, 3}, {4, 3}, {1, 4}}, {3}, -1, {3, 4}},
        {"back from the program's end", {{0, 5}, {1, 4}, {2, 5}}, {4, 5}, 5, {4, 5}},
        {"targets in reverse order", {{0, 3}, {1, 4}, {5, 3}}, {3, 4}, -1, {4, 3}},
        {"a target without its mark", {{0, 2}, {1, 3}}, {3}, -1, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture one(blockOf), batched(blockOf);
        for (ListFixture* f : {&one, &batched}) {
            for (auto [from, to] : c.branches) {
                f->instrs[from]->opcode = kBranch;
                f->instrs[from]->flowKind = 5;
                f->instrs[from]->target = f->instrs[to];
                f->instrs[from]->targetSeq = f->instrs[to]->blockIndex;
            }
            for (uint32_t m : c.marked) f->instrs[m]->branchMark |= IR_BRANCH_TARGET;
            if (c.programEnd >= 0) f->instrs[c.programEnd]->flowKind = IR_FLOW_PROGRAM_END;
        }
        for (uint32_t r : c.removed)
            irRemoveInstr(one.ds.get(), 0, &one.block(one.instrs[r]->blockIndex), one.instrs[r]);
        IrRemovalBatch batch;
        ASSERT_EQ(irBeginRemovals(batched.ds.get(), &batch), SCM_OK);
        for (uint32_t r : c.removed)
            irRemoveInstrBatched(batched.ds.get(), 0, &batched.block(batched.instrs[r]->blockIndex), batched.instrs[r],
                                 &batch);
        irEndRemovals(batched.ds.get(), 0, &batch);
        auto indexOf = [](const ListFixture& f, const IrInstr* i) {
            for (size_t k = 0; k < f.instrs.size(); ++k)
                if (f.instrs[k] == i) return int(k);
            return -1;
        };
        for (size_t k = 0; k < blockOf.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(indexOf(batched, batched.instrs[k]->target), indexOf(one, one.instrs[k]->target));
            EXPECT_EQ(batched.instrs[k]->targetSeq, one.instrs[k]->targetSeq);
            EXPECT_EQ(batched.instrs[k]->branchMark, one.instrs[k]->branchMark);
        }
        std::vector<int> orderOne, orderBatched;
        for (IrInstr* i : one.order()) orderOne.push_back(indexOf(one, i));
        for (IrInstr* i : batched.order()) orderBatched.push_back(indexOf(batched, i));
        EXPECT_EQ(orderBatched, orderOne);
    }
}

TEST(IrInstr, RemovalFreesTheAttachmentThroughTheClient) {
    ListFixture f({2, 2});
    irAlloc(&f.ctx, 40, &f.instrs[1]->attachment);
    const size_t before = outstanding();
    irRemoveInstr(f.ds.get(), 0, &f.block(2), f.instrs[1]);
    EXPECT_EQ(outstanding(), before - 1);
}

TEST(IrInstr, FixPairsTurnsAConditionalMoveIntoAPlainOne) {
    ListFixture f({2, 2});
    f.instrs[0]->groupFlags |= IR_GROUP_PAIRED;
    f.instrs[0]->partner = f.instrs[1];
    f.instrs[1]->opcode = EU_MOVCIMM;
    irRemoveInstrFixPairs(f.ds.get(), 0, &f.block(2), f.instrs[0]);
    EXPECT_EQ(f.instrs[1]->opcode, EU_MOVIMM);
    EXPECT_EQ(f.order(), (std::vector<IrInstr*>{f.instrs[1]}));
}

TEST(IrInstr, CopyKeepsOperandsAndGuardsButNotPlace) {
    ListFixture f({2, 2});
    IrInstr* a = f.instrs[0];
    a->opcode = kBranch;
    a->src[1].reg = 42;
    a->pred[3] = IrPredSlot{7, 1, 1, 0};
    a->flowKind = 10;
    a->target = f.instrs[1];
    a->branchMark = 0x1F;
    a->groupFlags2 = 0xFF;
    a->unitGroup = 0xC5;
    IrInstr* b = f.instrs[1];
    const uint32_t seq = b->seq;
    irCopyInstr(a, b);
    EXPECT_EQ(b->opcode, kBranch);
    EXPECT_EQ(b->src[1].reg, 42u);
    EXPECT_EQ(b->pred[3].reg, 7u);
    EXPECT_EQ(b->pred[3].negated, 1u);
    EXPECT_EQ(b->flowKind, 10u);
    EXPECT_EQ(b->target, f.instrs[1]);
    EXPECT_EQ(b->branchMark, 0x19);  // bits 0, 3 and 4 only
    EXPECT_EQ(b->groupFlags2 & 0x24, 0x24);
    EXPECT_EQ(b->unitGroup, 0xC0 | 15);
    EXPECT_EQ(b->seq, seq);
    EXPECT_EQ(b->prev, a);
}

TEST(IrInstr, DistanceWithinABlock) {
    ListFixture f({2, 2, 2, 3});
    EXPECT_EQ(irInstrDistance(f.ds.get(), f.instrs[2], f.instrs[0]), 2);
    EXPECT_EQ(irInstrDistance(f.ds.get(), f.instrs[0], f.instrs[2]), -2);
    EXPECT_EQ(irInstrDistance(f.ds.get(), f.instrs[1], f.instrs[3]), 1);  // not in the block: position 0
}

}  // namespace
