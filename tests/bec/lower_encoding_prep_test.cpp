// The lowering before and right after allocation that prepares encoding:
// pixel-input packing and special-input placement, finalisation and move
// pairing, on programs made by the test (physical registers where the pass
// runs after allocation).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/ir/prg_blocks.h"
#include "bec/opt/opt_services.h"
#include "df_fixture.h"
#include "df_checks.h"
#include "gl_compile.h"

namespace {

using namespace bectest;

constexpr uint32_t H = IR_REG_HW_GENERAL;
constexpr uint32_t kPlain = 5;  // an ordinary semantic code

// ---- Pixel inputs.

struct InputSlot {
    uint32_t slot;
    uint32_t mask;            // used components
    uint8_t flags = 0;        // interpolation bits of every used component
    uint32_t wCode = kPlain;  // semantic of w
    uint32_t xCode = kPlain;
};

struct PixelInputs : ProgramFixture {
    explicit PixelInputs(uint32_t version = 0xFFFF0400) : ProgramFixture(version) {}
    void set(const std::vector<InputSlot>& slots) {
        for (const InputSlot& s : slots)
            for (uint32_t c = 0; c < 4; ++c) {
                ScmSlotEntry& e = ds->inputSlots.slots[s.slot][c];
                e.semantic = c == 3 ? s.wCode : c == 0 ? s.xCode : kPlain;
                if ((s.mask >> c) & 1) e.flags = uint8_t(SCM_SLOT_USED | s.flags);
            }
    }
    std::string place(uint32_t slot, uint32_t c) const {
        const ScmSlotEntry& e = ds->inputSlots.slots[slot][c];
        return std::to_string(e.bytes[0]) + "." + std::to_string(e.bytes[1]);
    }
};

TEST(LowerPsInputs, PackingByModeAndSize) {
    struct Row {
        const char* name;
        uint32_t version;
        std::vector<InputSlot> slots;
        std::vector<std::string> places;  // slot.component -> register.component, in slot order
        uint8_t packed;
    };
    const Row rows[] = {
        {"two slots of one mode share a register",
         0xFFFF0400,
         {{1, 0x3}, {2, 0x3}},
         {"0.0", "0.1", "0.2", "0.2", "0.2", "0.3", "1.0", "1.0"},
         1},
        {"another mode starts a register",
         0xFFFF0400,
         {{1, 0x3}, {2, 0x3, 0x10}},
         {"0.0", "0.1", "0.2", "0.2", "1.0", "1.1", "1.2", "1.2"},
         0},
        {"three components after two start a register",
         0xFFFF0400,
         {{1, 0x3}, {2, 0x7}},
         {"0.0", "0.1", "0.2", "0.2", "1.0", "1.1", "1.2", "1.3"},
         0},
        {"an unused component shares the next used one's place",
         0xFFFF0400,
         {{1, 0x1}, {2, 0x5}},
         {"0.0", "0.1", "0.1", "0.1", "0.1", "0.2", "0.2", "0.3"},
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PixelInputs p(r.version);
        p.set(r.slots);
        lowerPackPsInputs(p.ds.get());
        std::vector<std::string> got;
        for (const InputSlot& s : r.slots)
            for (uint32_t c = 0; c < 4; ++c) got.push_back(p.place(s.slot, c));
        EXPECT_EQ(got, r.places);
        EXPECT_EQ(p.ds->inputsPacked, r.packed);
    }
}

TEST(LowerPsInputs, FullRegisterInputTakesAWholeRegister) {
    PixelInputs p;
    p.set({{1, 0x1}, {2, 0x1, 0, kPlain, 55}, {3, 0x1}});
    lowerPackPsInputs(p.ds.get());
    EXPECT_EQ(p.place(1, 0), "0.0");
    EXPECT_EQ(p.place(2, 0), "1.0");  // a new register, all four components
    EXPECT_EQ(p.place(2, 3), "1.3");
    EXPECT_EQ(p.place(3, 0), "2.0");
    EXPECT_EQ(p.ds->inputsPacked, 0);
}

TEST(LowerPsInputs, ShadersThatAreNotPacked) {
    struct Row {
        const char* name;
        uint32_t version;
        std::vector<InputSlot> slots;
        bool indexed;
    };
    const Row rows[] = {
        {"model 3", 0xFFFF0300, {{1, 0x3}, {2, 0x3}}, false},
        {"inputs read through an index", 0xFFFF0400, {{1, 0x3}, {2, 0x3}}, true},
        {"a single ordinary slot", 0xFFFF0400, {{1, 0x3}}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PixelInputs p(r.version);
        p.set(r.slots);
        p.ds->indexedInputs = r.indexed;
        p.ds->inputsPacked = 7;
        lowerPackPsInputs(p.ds.get());
        EXPECT_EQ(p.place(1, 0), "255.255");
        EXPECT_EQ(p.ds->inputsPacked, 7);
    }
}

TEST(LowerPsInputs, SpecialInputsGoToTheLastOrdinaryRegister) {
    struct Row {
        const char* name;
        uint8_t lastFlags;       // interpolation bits of the last ordinary input
        std::string at32, at37;  // where the w of each special input lands
        uint8_t placement;
    };
    const Row rows[] = {
        {"code 32 into a free w", 0, "3.3", "255.255", 0x02},
        {"with bit 5 the code-37 input takes it", 0x20, "255.255", "3.3", 0x04},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PixelInputs p;
        // Slot 3: the last ordinary input (x, y); slots 5 and 6: a code-32
        // and a code-37 input in w.
        p.set({{3, 0x3, r.lastFlags}, {5, 0x8, 0, 32}, {6, 0x8, 0, 37}});
        lowerPlaceSpecialPsInputs(p.ds.get());
        EXPECT_EQ(p.place(5, 3), r.at32);
        EXPECT_EQ(p.place(6, 3), r.at37);
        EXPECT_EQ(p.ds->specialInputPlacement, r.placement);
    }
}

// ---- Finalisation and move pairing on physical registers.

struct HwProgram : DfProgram {
    using DfProgram::DfProgram;
    IrInstr* hw(uint32_t op, uint32_t dst, std::vector<uint32_t> srcs = {}, std::vector<uint32_t> imms = {}) {
        IrInstr* i = add(op, dst, srcs, imms);
        if (op & 4) i->dstType = H;
        for (size_t k = 0; k < srcs.size(); ++k)
            if (i->src[k].opType == IR_REG_GENERAL) i->src[k].opType = H;
        return i;
    }
    std::vector<std::string> ops() {
        std::vector<std::string> out;
        for (IrInstr* i = fn().firstIr; i; i = i->next) {
            std::string s = euFindOpcode(i->opcode)->mnemonic;
            if (i->groupFlags & IR_GROUP_PAIRED) s += "+";
            out.push_back(s);
        }
        return out;
    }
    std::vector<std::string> finalize() {
        EXPECT_EQ(form(), 0);
        lowerFinalizeForEncoding(ds.get());
        EXPECT_EQ(prog().lowerOutOfMemory, 0);
        return ops();
    }
};

using Ops = std::vector<std::string>;

TEST(LowerFinalize, WaitsAndRemovals) {
    struct Row {
        const char* name;
        bool explicitWaits;
        Ops ops;
    };
    for (const Row& r : {Row{"waits made explicit", true, {"SAMP", "CHK_SMP", "STU", "FADD"}},
                         Row{"waits left to the post-pass", false, {"SAMP", "STU", "FADD"}}}) {
        SCOPED_TRACE(r.name);
        HwProgram p;
        p.ctx.optionValues[5] = r.explicitWaits;
        p.hw(EU_SAMP, 8, {4});
        IrInstr* st = p.hw(EU_STU, 0, {kImm, 3}, {16});  // the address is an immediate: no source wait
        st->dstType = H;
        p.hw(EU_FADD, 1, {2, 3});
        EXPECT_EQ(p.finalize(), r.ops);
    }
}

TEST(LowerFinalize, LoweredForms) {
    HwProgram p(0xFFFE0400);
    IrInstr* cld = p.hw(EU_CLD, 5, {9});
    cld->src[0].opType = IR_REG_CONST;
    p.hw(EU_RCP, 1, {2});              // (no move pairing across it)
    p.hw(EU_MOV, 6, {6});              // a copy onto itself: removed
    IrInstr* b = p.add(EU_B, 0, {0});  // a branch on the constant 0: removed
    b->src[0].opType = IR_REG_PREDEFINED;
    IrInstr* a = p.hw(EU_AND, 7, {8, 0});  // predicate AND a value: a select
    a->src[1].opType = IR_REG_PREDICATE;
    a->src[1].reg = 0x2000;
    p.hw(EU_RCP, 1, {2});
    IrInstr* copyChk = p.hw(EU_MOV, 9, {9});  // a copy with a wait that the next takes over
    copyChk->branchMark |= IR_CHECK;
    IrInstr* heir = p.hw(EU_FADD, 1, {2, 3});
    IrInstr* ret = p.add(EU_BR, 0, {0});
    ret->flowKind = IR_FLOW_RETURN;
    p.hw(EU_FADD, 1, {2, 3});  // behind the return of the main program: gone
    const Ops expect = {"MOVIMM", "RCP", "SEL", "RCP", "FADD", "JUMP"};
    EXPECT_EQ(p.finalize(), expect);
    EXPECT_EQ(cld->src[1].opType, IR_REG_CONST);  // the constant moves to source 1
    EXPECT_EQ(cld->src[0].opType, IR_REG_IMMEDIATE);
    EXPECT_EQ(a->src[2].opType, IR_REG_PREDICATE);
    EXPECT_EQ(a->src[0].reg, 8u);
    EXPECT_TRUE(heir->branchMark & IR_CHECK);
    EXPECT_EQ(ret->src[0].opType, IR_REG_IMMEDIATE);
    EXPECT_EQ(ret->src[0].reg, 0u);
}

TEST(LowerFinalize, CopyWithAWaitAtTheEndOfItsBlockStays) {
    HwProgram p(0xFFFE0300);
    p.hw(EU_RCP, 1, {2});  // no pairing in front of the copy
    IrInstr* copy = p.hw(EU_MOV, 9, {9});
    copy->branchMark |= IR_CHECK;
    IrInstr* ret = p.add(EU_BR, 0, {0});
    ret->flowKind = IR_FLOW_RETURN;
    ret->src[0].opType = IR_REG_PREDICATE;
    ret->src[0].reg = 8196;
    // The return ends the block, so the copy is no longer its last: make the
    // copy a block of its own by branching to the return.
    ret->branchMark |= IR_BRANCH_TARGET;
    const Ops expect = {"RCP", "MOV", "BR"};
    EXPECT_EQ(p.finalize(), expect);
    // Models 1-3 keep their return; it reads the always-true special source.
    EXPECT_EQ(ret->src[0].opType, IR_REG_PREDEFINED);
    EXPECT_EQ(ret->src[0].reg, 2u);
}

// A move from a physical predicate, of its complement when `complement`,
// into another; a partner writes a virtual predicate (the pairing takes a
// predicate partner of that kind), which without a web maps to P0.
void predicateMove(IrInstr* m, bool complement, bool partner = false) {
    m->dstType = partner ? IR_REG_PREDICATE : IR_REG_HW_PREDICATE;
    if (partner) m->dstReg = 2100;
    m->src[0].opType = IR_REG_HW_PREDICATE;
    m->src[0].mods = complement ? 1 : 0;
}

TEST(LowerPairMoves, PairsAndRefusals) {
    struct Row {
        const char* name;
        std::function<void(HwProgram&)> build;
        Ops ops;
    };
    const Row rows[] = {
        {"an unrelated move pairs as MOVC",
         [](HwProgram& p) {
             p.hw(EU_FADD, 1, {2, 3});
             p.hw(EU_MOV, 5, {6});
         },
         {"FADD+", "MOVC"}},
        {"four register reads do not fit",
         [](HwProgram& p) {
             p.hw(EU_FMAD, 1, {2, 3, 4});
             p.hw(EU_MOV, 5, {6});
         },
         {"FMAD", "MOV"}},
        {"two constant reads do not fit",
         [](HwProgram& p) {
             IrInstr* f = p.hw(EU_FADD, 1, {2, 3});
             f->src[1].opType = IR_REG_CONST;
             IrInstr* m = p.hw(EU_MOV, 5, {6});
             m->src[0].opType = IR_REG_CONST;
         },
         {"FADD", "MOV"}},
        {"the partner may not read what the first writes",
         [](HwProgram& p) {
             p.hw(EU_FADD, 1, {2, 3});
             p.hw(EU_MOV, 5, {1});
         },
         {"FADD", "MOV"}},
        {"the next instruction's second source, counted by bit 7 of an emit, reads the partner's result",
         [](HwProgram& p) {
             p.hw(EU_FADD, 1, {2, 3});
             p.hw(EU_MOV, 5, {6});
             p.hw(EU_EMIT, 0, {7, 5});
         },
         {"FADD", "MOV", "EMIT"}},
        {"the partner may overwrite what the first reads at the same component",
         [](HwProgram& p) {
             p.hw(EU_FADD, 1, {2, 3});
             p.hw(EU_MOV, 2, {6});
         },
         {"FADD+", "MOVC"}},
        {"a special source becomes an immediate",
         [](HwProgram& p) {
             IrInstr* m = p.hw(EU_MOV, 1, {0});
             m->src[0].opType = IR_REG_PREDEFINED;
             m->src[0].reg = 4;  // 2.0
             p.hw(EU_MOV, 5, {6});
         },
         {"MOVIMM+", "MOVC"}},
        // Two predicate moves become AND and SEL. The AND reads a
        // predicate's complement; the SEL reads its source 0 without a sign,
        // so a partner that moves a complement stays a move.
        {"two predicate moves pair as AND and SEL, the first of a complement",
         [](HwProgram& p) {
             predicateMove(p.hw(EU_MOV, 1, {2}), true);
             predicateMove(p.hw(EU_MOV, 3, {4}), false, true);
         },
         {"AND+", "SEL"}},
        {"a predicate move of a complement does not become the SEL of a pair",
         [](HwProgram& p) {
             predicateMove(p.hw(EU_MOV, 1, {2}), false);
             predicateMove(p.hw(EU_MOV, 2, {2}), true, true);
         },
         {"MOV", "MOV"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        HwProgram p;
        r.build(p);
        ASSERT_EQ(p.form(), 0);
        lowerPairMoves(p.ds.get(), p.instrs[0]);
        EXPECT_EQ(p.ops(), r.ops);
        if (r.ops[0].back() == '+') {
            EXPECT_EQ(p.instrs[0]->partner, p.instrs[1]);
            EXPECT_TRUE(p.instrs[0]->groupFlags & IR_GROUP_COMBINE_NEXT);
        }
    }
    // 2.0 as an immediate, full and half precision.
    for (const bool half : {false, true}) {
        HwProgram p;
        IrInstr* m = p.hw(EU_MOV, 1, {0});
        m->src[0].opType = IR_REG_PREDEFINED;
        m->src[0].reg = 4;
        IrInstr* n = p.hw(EU_MOV, 5, {6});
        if (half) m->dstFlags |= IR_DST_HALF, n->dstFlags |= IR_DST_HALF;
        ASSERT_EQ(p.form(), 0);
        lowerPairMoves(p.ds.get(), m);
        EXPECT_EQ(m->src[0].reg, half ? 0x4000u : 0x40000000u);
    }
}

// ---- Compare-of-compare folding.

// "ICMP r2.x r0.x r1.x c1": the program as text with each compare's condition.
std::vector<std::string> compareLines(HwProgram& p) {
    std::vector<std::string> out;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
        std::string s = irText(i, p.ds.get());
        if (i->opcode == EU_ICMP || i->opcode == EU_FCMP) s += " c" + std::to_string(i->subOp);
        out.push_back(s);
    }
    return out;
}

TEST(OptFoldCompareOfCompare, FoldsAndRefusals) {
    struct Row {
        const char* name;
        bool option;
        std::function<void(HwProgram&)> build;
        std::vector<std::string> ir;
    };
    auto first = [](HwProgram& p, uint32_t op = EU_FCMP) {
        IrInstr* a = p.add(op, r(10, 0), {r(0, 0), r(1, 0)});  // r10.x = r0.x > r1.x
        a->subOp = 1;
        return a;
    };
    auto second = [](HwProgram& p, uint32_t value, uint32_t cond) {
        IrInstr* b = p.add(EU_ICMP, r(11, 0), {r(10, 0), kImm}, {value});
        b->subOp = cond;
        return b;
    };
    const Row rows[] = {
        {"not-equal to 0 keeps the condition",
         true,
         [&](HwProgram& p) {
             first(p);
             second(p, 0, 5);
         },
         {"FCMP r11.x r0.x r1.x c1"}},
        {"not-equal to all ones inverts it",
         true,
         [&](HwProgram& p) {
             first(p);
             second(p, 0xFFFFFFFF, 5);
         },
         {"FCMP r11.x r0.x r1.x c6"}},
        {"equal to 0 inverts it",
         true,
         [&](HwProgram& p) {
             first(p, EU_ICMP);
             second(p, 0, 2);
         },
         {"ICMP r11.x r0.x r1.x c6"}},
        {"another reader keeps the first",
         true,
         [&](HwProgram& p) {
             first(p);
             second(p, 0, 5);
             p.add(EU_FADD, r(12, 0), {r(10, 0), r(2, 0)});
         },
         {"FCMP r10.x r0.x r1.x c1", "ICMP r11.x r10.x #0x0 c5", "FADD r12.x r10.x r2.x"}},
        {"a compare against another value keeps the first",
         true,
         [&](HwProgram& p) {
             first(p);
             second(p, 1, 5);
         },
         {"FCMP r10.x r0.x r1.x c1", "ICMP r11.x r10.x #0x1 c5"}},
        {"a source overwritten between: the second moves up",
         true,
         [&](HwProgram& p) {
             first(p);
             p.add(EU_FMOV, r(0, 0), {r(3, 0)});
             second(p, 0, 5);
         },
         {"FCMP r11.x r0.x r1.x c1", "FMOV r0.x r3.x"}},
        {"option bit clear: nothing changes",
         false,
         [&](HwProgram& p) {
             first(p);
             second(p, 0, 5);
         },
         {"FCMP r10.x r0.x r1.x c1", "ICMP r11.x r10.x #0x0 c5"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p;
        // Sources with definitions (reads of undefined registers become 0).
        for (uint32_t k = 0; k < 4; ++k) p.add(EU_MOVIMM, r(k, 0), {kImm}, {k + 1});
        row.build(p);
        ASSERT_EQ(p.form(), 0);
        p.ds->optionFlags = row.option ? 1ull << 46 : 0;
        EXPECT_EQ(optFoldCompareOfCompare(p.ds.get()), 1u);
        std::vector<std::string> ir = compareLines(p);
        ir.erase(ir.begin(), ir.begin() + 4);
        EXPECT_EQ(ir, row.ir);
    }
}

TEST(OptFoldCompareOfCompare, SecondCompareInAnotherBlockKeepsTheFirst) {
    HwProgram p;
    for (uint32_t k = 0; k < 2; ++k) p.add(EU_MOVIMM, r(k, 0), {kImm}, {k + 1});
    IrInstr* a = p.add(EU_FCMP, r(10, 0), {r(0, 0), r(1, 0)});
    a->subOp = 1;
    p.branch(EU_IFANY, kIfAnyKind, 4);
    IrInstr* b = p.add(EU_ICMP, r(11, 0), {r(10, 0), kImm}, {0});
    b->subOp = 5;
    ASSERT_EQ(p.form(), 0);
    p.ds->optionFlags = 1ull << 46;
    optFoldCompareOfCompare(p.ds.get());
    EXPECT_EQ(p.instrs[2], a);
    EXPECT_EQ(a->next, p.instrs[3]);
    EXPECT_EQ(b->src[0].reg, r(10, 0));
    EXPECT_EQ(b->opcode, EU_ICMP);
}

// ---- Operand forms before allocation (new temporaries from r12601 on).

TEST(LowerOperandForms, CopiesAndRewrites) {
    struct Row {
        const char* name;
        std::function<IrInstr*(HwProgram&)> build;
        std::vector<std::string> ir;
    };
    const Row rows[] = {
        {"the second relative source is copied",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_IADD, r(1, 0), {r(2, 0), r(3, 0)});
             i->src[0].opType = IR_REG_RELATIVE;
             i->src[1].opType = IR_REG_RELATIVE;
             return i;
         },
         {"MOV r12601.x x65535[0]", "IADD r1.x x65535[0] r12601.x"}},
        {"an integer move of a negated value adds to 0",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_MOV, r(1, 0), {r(2, 0)});
             i->src[0].mods = 1;
             return i;
         },
         {"IADD r1.x -r2.x PDC[0]"}},
        {"a negated source of IMUL goes through a signed add",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_IMUL, r(1, 0), {r(2, 0), r(3, 0)});
             i->src[1].mods = 1;
             return i;
         },
         {"IADD r12601.x -r3.x PDC[0]", "IMUL r1.x r2.x r12601.x"}},
        {"SIN reads its argument range-reduced",
         [](HwProgram& p) { return p.add(EU_SIN, r(1, 0), {r(2, 0)}); },
         {"FPTFXCC r12601.x r2.x #0x106da", "SIN r1.x r12601.x"}},
        {"an interpolation indexed by a special 1 and a register keeps one index",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_ILD_IVO, r(1, 0), {r(2, 0), r(3, 0)});
             i->src[0].opType = IR_REG_PREDEFINED;
             i->src[0].reg = 2;
             return i;
         },
         {"ILD_IV r1.x #0x1 r3.x"}},
        {"an interpolation indexed by two constants needs no index",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_ILD_IVO, r(1, 0), {kImm, r(3, 0)}, {0});
             i->src[1].opType = IR_REG_PREDEFINED;
             i->src[1].reg = 0;
             return i;
         },
         {"ILD r1.x #0x0 #0x0"}},
        {"an interpolation index read from the constant file goes through a register",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_ILD_IO, r(1, 0), {r(2, 0)});
             i->src[0].opType = IR_REG_CONST;
             return i;
         },
         {"MOV r12601.x C[8]", "ILD_IO r1.x r12601.x"}},
        {"a private read without address keeps an offset that fits",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_PM_RD, r(1, 0), {r(2, 0), kImm}, {0xFFFF});
             i->src[0].opType = IR_REG_VOID;
             return i;
         },
         {"PM_RD r1.x void #0xffff"}},
        {"a private read without address loads a larger offset as its address",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_PM_RD, r(1, 0), {r(2, 0), kImm}, {0x10000});
             i->src[0].opType = IR_REG_VOID;
             return i;
         },
         {"MOVIMM r12601.x #0x10000", "PM_RD r1.x r12601.x #0x0"}},
        {"a small offset is added to the address",
         [](HwProgram& p) {
             return p.add(EU_PM_RD, r(1, 0), {r(2, 0), kImm}, {0x40});
         },
         {"IADDI r12601.x r2.x #0x40", "PM_RD r1.x r12601.x #0x0"}},
        {"an offset of 0x1000 or more is loaded and added",
         [](HwProgram& p) {
             return p.add(EU_PM_RD, r(1, 0), {r(2, 0), kImm}, {0x7000});
         },
         {"MOVIMM r12601.x #0x7000", "IADD r12602.x r2.x r12601.x", "PM_RD r1.x r12602.x #0x0"}},
        {"so is one the add's immediate field cannot hold",
         [](HwProgram& p) {
             return p.add(EU_PM_RD, r(1, 0), {r(2, 0), kImm}, {0x12345});
         },
         {"MOVIMM r12601.x #0x12345", "IADD r12602.x r2.x r12601.x", "PM_RD r1.x r12602.x #0x0"}},
        {"a private write takes its address from its destination fields",
         [](HwProgram& p) {
             IrInstr* i = p.add(EU_PM_WR, r(2, 0), {r(3, 0), kImm}, {0x20});
             i->dstType = IR_REG_GENERAL;
             return i;
         },
         {"IADDI r12601.x r2.x #0x20", "PM_WR r12601.x r3.x #0x0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p;
        IrInstr* i = row.build(p);
        ASSERT_EQ(p.form(), 0);
        lowerOperandForms(p.ds.get(), i);
        EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
        EXPECT_EQ(p.irLines(), row.ir);
    }
}

TEST(LowerSamplerOffsets, OffsetsPackIntoOneComponent) {
    struct Row {
        const char* name;
        uint32_t opcode, dimension, last;
        std::vector<std::string> ir;
    };
    const Row rows[] = {
        // (u, v, du, dv) of a 2D sample ends as (u, v, du | dv << 4)
        {"2D sample",
         EU_SAMP,
         3,
         3,
         {"MOV r12601.x r5.x", "ANDI r12601.z r12601.z #0xf", "ANDI r12601.w r12601.w #0xf",
          "OR r12601.z r12601.w r12601.z", "SAMP r9.x r12601.x void void"}},
        // (u, v, du, dv, slice), the slice already at the end of the run, ends
        // as (u, v, du | dv << 4, slice)
        {"2D array sample",
         EU_SAMP,
         8,
         4,
         {"MOV r12601.x r5.x", "MOV r12602.x r6.x", "ANDI r12601.z r12601.z #0xf", "ANDI r12601.w r12601.w #0xf",
          "OR r12601.z r12601.w r12601.z", "MOV r12601.w r12602.x", "SAMP r9.x r12601.x void void"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p(0xFFFF0400);
        IrInstr* s = p.add(row.opcode, r(9, 0), {r(5, 0), r(6, 0)});
        s->src[0].elemFlags = 3 << 2;
        s->src[1].elemFlags = uint8_t((row.last > 3 ? row.last - 4 : 0) << 2);
        s->samplerOperandCount = uint8_t(row.last << 4);
        p.ds->resources[0].dimension = row.dimension;
        ASSERT_EQ(p.form(), 0);
        EXPECT_EQ(lowerPackTexelOffsets(p.ds.get(), s), 1u);
        EXPECT_EQ(p.irLines(), row.ir);
        EXPECT_EQ(s->samplerOperandCount >> 4, row.last - 1u);  // one component shorter
    }
}

// Compares read their compare value ahead of the packed offsets.
TEST(LowerSamplerOffsets, CompareValuesGoAheadOfTheOffsets) {
    struct Row {
        const char* name;
        uint32_t dimension, last;
        std::vector<std::string> ir;
    };
    const Row rows[] = {
        {"2D",
         3,
         4,
         {"MOV r12601.x r5.x", "MOV r12602.x r6.x", "ANDI r12601.z r12601.z #0xf", "ANDI r12601.w r12601.w #0xf",
          "OR r12601.w r12601.w r12601.z", "MOV r12601.z r12602.x", "SAMPLE_C r9.x r12601.x void void"}},
        // The compare value sits where the offset is read: the offset goes
        // through a temporary.
        {"1D",
         1,
         2,
         {"MOV r12601.x r5.x", "ANDI r12602.x r12601.y #0xf", "MOV r12601.y r12601.z", "MOV r12601.z r12602.x",
          "SAMPLE_C r9.x r12601.x void void"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p(0xFFFF0400);
        IrInstr* s = p.add(EU_SAMPLE_C, r(9, 0), {r(5, 0), r(6, 0)});
        s->src[0].elemFlags = uint8_t((row.last > 3 ? 3 : row.last) << 2);
        s->src[1].elemFlags = uint8_t((row.last > 3 ? row.last - 4 : 0) << 2);
        if (row.last < 4) s->src[1].opType = IR_REG_VOID;
        s->samplerOperandCount = uint8_t(row.last << 4);
        p.ds->resources[0].dimension = row.dimension;
        ASSERT_EQ(p.form(), 0);
        EXPECT_EQ(lowerPackTexelOffsets(p.ds.get(), s), 1u);
        EXPECT_EQ(p.irLines(), row.ir);
    }
}

// Biased and clamped samples become explicit-level ones.
TEST(LowerSampleLevel, BiasAndClampBecomeAnExplicitLevel) {
    struct Row {
        const char* name;
        uint32_t opcode, dimension, last;
        bool clamp;
        uint32_t opcodeAfter, lastAfter;
        std::vector<std::string> ir;
    };
    const Row rows[] = {
        // (u, v, bias, compare, slice): the level of (u, v, slice) queried,
        // the bias added, the level back in the bias component.
        {"2D array compare with bias",
         EU_SAMPLE_C_B,
         8,
         4,
         false,
         EU_SAMPLE_C_L,
         4,
         {"MOV t0.x r5.x", "MOV t0.z r6.x", "SAMP_LOD t0.x t0.x", "SHLI t1.x t0.z #0x10", "OR t1.x t0.y t1.x",
          "ANDI t1.y t0.z #0x2", "ICMPI p512.x t1.y #0x0", "MOVIMM t1.w #0xfffc0000", "OR t1.x t1.x t1.w",
          "FXTFP t1.x t1.x #0x448", "FXTFP r5.z r5.z #0x348", "FADD t1.x t1.x r5.z", "FPTFX r5.z t1.x #0x348",
          "SAMPLE_C_L r9.x r5.x r6.x void"}},
        // (u, v, level, clamp): the larger of level and clamp.
        {"2D level with clamp",
         EU_SAMP_L,
         3,
         3,
         true,
         EU_SAMP_L,
         2,
         {"FXTFP t1.x r5.z #0x348", "FXTFP r5.w r5.w #0x348", "FMAX t1.x r5.w t1.x", "FPTFX r5.z t1.x #0x348",
          "SAMP_L r9.x r5.x void void"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p(0xFFFF0400);
        IrInstr* s = p.add(row.opcode, r(9, 0), {r(5, 0), r(6, 0)});
        s->src[0].elemFlags = uint8_t((row.last > 3 ? 3 : row.last) << 2);
        s->src[1].elemFlags = uint8_t((row.last > 3 ? row.last - 4 : 0) << 2);
        if (row.last < 4) s->src[1].opType = IR_REG_VOID;
        s->samplerOperandCount = uint8_t(row.last << 4);
        if (row.clamp) s->flagsA[2] |= 0x40;
        p.ds->resources[0].dimension = row.dimension;
        ASSERT_EQ(p.form(), 0);
        EXPECT_EQ(lowerComputeSampleLevel(p.ds.get(), s), 1u);
        EXPECT_EQ(p.irLines(), row.ir);
        EXPECT_EQ(s->opcode, row.opcodeAfter);
        EXPECT_EQ(s->samplerOperandCount >> 4, row.lastAfter);
        EXPECT_EQ(s->flagsA[2] & 0x40, 0);
    }
}

// Which samples the operand-form walk sends to the level computation.
TEST(LowerSampleLevel, TheOperandFormWalkPicksTheSamplesThatNeedIt) {
    struct Row {
        const char* name;
        uint32_t opcode, dimension;
        uint8_t expansion;  // bit 5 offsets, bit 6 clamp
        uint32_t opcodeAfter;
    };
    const Row rows[] = {
        {"a 2D-array compare with bias and offsets", EU_SAMPLE_C_B, 8, 0x20, EU_SAMPLE_C_L},
        {"a 2D compare with bias and offsets", EU_SAMPLE_C_B, 3, 0x20, EU_SAMPLE_C_B},
        {"a level with a clamp", EU_SAMP_L, 3, 0x40, EU_SAMP_L},
        {"a bias with a clamp and offsets", EU_SAMP_B, 3, 0x60, EU_SAMP_L},
        {"a bias with a clamp alone", EU_SAMP_B, 3, 0x40, EU_SAMP_B},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p(0xFFFF0400);
        IrInstr* s = p.add(row.opcode, r(9, 0), {r(5, 0), r(6, 0)});
        s->src[0].elemFlags = 3 << 2;
        s->src[1].elemFlags = 3 << 2;
        s->samplerOperandCount = 7 << 4;
        s->flagsA[2] = row.expansion;
        p.ds->resources[0].dimension = row.dimension;
        ASSERT_EQ(p.form(), 0);
        lowerOperandForms(p.ds.get(), s);
        EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
        EXPECT_EQ(s->opcode, row.opcodeAfter);
    }
}

// Offsets loaded for private memory are loaded once per block and
// predicate.
TEST(LowerOperandForms, PrivateOffsetsLoadOncePerBlockAndPredicate) {
    HwProgram p;
    p.add(EU_PM_RD, r(1, 0), {r(2, 0), kImm}, {0x12345});
    p.add(EU_PM_RD, r(1, 1), {r(2, 1), kImm}, {0x12345});
    IrInstr* guarded = p.add(EU_PM_RD, r(1, 2), {r(2, 2), kImm}, {0x12345});
    HwProgram::guard(guarded, P, 0);
    ASSERT_EQ(p.form(), 0);
    lowerBindResourceSlots(p.ds.get());
    uint32_t loads = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) loads += i->opcode == EU_MOVIMM;
    EXPECT_EQ(loads, 2u);  // one shared by the unguarded reads, one for the guarded
    EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
}

// ---- Rules of finalisation on predicates.

// Predicates of the test take physical numbers from their webs: the web of
// virtual predicate P + 4k gets physical predicate k + 1.
void assignPredicates(HwProgram& p) {
    ASSERT_EQ(p.build(DF_CLASS_PREDICATE), SCM_OK);
    for (uint32_t w = 0; w < dfWebCount(p.ds.get()); ++w) {
        DfWeb* web = dfWebAt(p.ds.get(), w);
        web->assigned = (dfDef(p.ds.get(), web->firstDef)->reg - P) / 4 + 1;
    }
}

TEST(LowerFinalize, CompareWritesThePredicateItsOnlyReaderCopiesInto) {
    struct Row {
        const char* name;
        std::function<void(HwProgram&)> between, after;
        bool folds;
    };
    auto nothing = [](HwProgram&) {};
    const Row rows[] = {
        {"folds", nothing, nothing, true},
        {"the compare is read again",
         [](HwProgram& p) {
             IrInstr* s = p.hw(EU_SEL, 9, {1, 2});
             s->src[2].opType = IR_REG_PREDICATE;
             s->src[2].reg = P;
         },
         nothing, false},
        {"the copy's predicate is read in between",
         [](HwProgram& p) {
             IrInstr* s = p.hw(EU_SEL, 9, {1, 2});
             s->src[2].opType = IR_REG_PREDICATE;
             s->src[2].reg = P + 4;
         },
         nothing, false},
        {"the copy's predicate guards an instruction in between",
         [](HwProgram& p) {
             HwProgram::guard(p.hw(EU_FADD, 9, {1, 2}), P + 4, 0);
         },
         nothing, false},
        {"the next instruction reads a forwarded result", nothing,
         [](HwProgram& p) {
             IrInstr* a = p.hw(EU_FADD, 9, {1, 2});
             a->src[1].opType = IR_REG_INT_FORWARD;
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p(0xFFFE0400);
        IrInstr* early = p.add(EU_MOV, P + 4, {0});  // the copy's predicate has a value before
        early->dstType = IR_REG_PREDICATE;
        early->src[0].opType = IR_REG_PREDEFINED;
        early->src[0].reg = 1;
        IrInstr* cmp = p.hw(EU_ICMP, P, {1, 2});
        cmp->dstType = IR_REG_PREDICATE;
        cmp->subOp = 1;
        p.hw(EU_FADD, 8, {1, 2});
        row.between(p);
        IrInstr* copy = p.add(EU_MOV, P + 4, {P});
        copy->dstType = copy->src[0].opType = IR_REG_PREDICATE;
        row.after(p);
        IrInstr* user = p.hw(EU_SEL, 10, {1, 2});
        user->src[2].opType = IR_REG_PREDICATE;
        user->src[2].reg = P + 4;
        ASSERT_EQ(p.form(), 0);
        assignPredicates(p);
        lowerFinalizeForEncoding(p.ds.get());
        EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
        bool copyLeft = false;
        for (IrInstr* i = p.fn().firstIr; i; i = i->next) copyLeft |= i == copy;
        EXPECT_EQ(copyLeft, !row.folds);
        EXPECT_EQ(cmp->dstReg, row.folds ? P + 4 : P);
    }
}

TEST(LowerFinalize, PhysicalConflicts) {
    struct Row {
        const char* name;
        std::function<IrInstr*(HwProgram&)> between;
        uint32_t conflict;
    };
    const Row rows[] = {
        {"unrelated registers",
         [](HwProgram& p) {
             return p.hw(EU_FADD, 9, {1, 2});
         },
         0},
        {"reads the register",
         [](HwProgram& p) {
             return p.hw(EU_FADD, 9, {5, 2});
         },
         1},
        {"reads it through a repeat",
         [](HwProgram& p) {
             IrInstr* i = p.hw(EU_FADD, 12, {3, 2});
             i->repeat = 2;  // reads 3, 4 and 5
             return i;
         },
         1},
        {"writes it",
         [](HwProgram& p) {
             return p.hw(EU_FADD, 6, {1, 2});
         },
         1},
        {"a sample whose mask leaves it out",
         [](HwProgram& p) {
             IrInstr* i = p.hw(EU_SAMP, 4, {1});
             i->samplerSlotWord = 0x1;  // writes 4 only, not 5 or 6
             return i;
         },
         0},
        {"a sample whose mask writes it",
         [](HwProgram& p) {
             IrInstr* i = p.hw(EU_SAMP, 4, {1});
             i->samplerSlotWord = 0x2;
             return i;
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p;
        IrInstr* w = p.hw(EU_FADD, 5, {1, 2});
        w->repeat = 1;  // writes 5 and 6
        IrInstr* from = row.between(p);
        IrInstr* to = p.hw(EU_FADD, 10, {1, 2});
        EXPECT_EQ(lowerPhysConflict(p.ds.get(), from, to, w), row.conflict);
    }
}

TEST(LowerFinalize, FirstPredicateClearsBeforeACallOutsideLoopsGo) {
    const uint32_t HP = IR_REG_HW_PREDICATE;
    auto clear = [&](HwProgram& p, uint32_t pred) {
        IrInstr* i = p.add(EU_MOV, pred, {0});
        i->dstType = HP;
        i->src[0].opType = IR_REG_PREDEFINED;
        return i;
    };
    HwProgram p(0xFFFE0400);
    IrInstr* first = clear(p, 1);            // the first write of predicate 209: gone
    IrInstr* second = clear(p, 1);           // its second: kept
    IrInstr* reserved = clear(p, 7);         // 215 never counts as unwritten
    IrInstr* other = p.add(EU_MOV, 3, {0});  // not a clear
    other->dstType = HP;
    other->src[0].opType = IR_REG_PREDEFINED;
    other->src[0].reg = 1;
    IrInstr* loopHead = clear(p, 2);  // inside the loop below: kept
    p.hw(EU_FADD, 9, {1, 2});
    p.branch(EU_IFANY, kIfAnyKind, 4);  // back to the loop head
    IrInstr* call = p.add(EU_BL, 0);
    call->flowKind = IR_FLOW_CALL;
    IrInstr* afterCall = clear(p, 4);  // after a call: kept
    p.add(EU_NOP, 0);
    ASSERT_EQ(p.form(), 0);
    lowerFinalizeForEncoding(p.ds.get());
    EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
    std::vector<IrInstr*> left;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) left.push_back(i);
    auto kept = [&](IrInstr* i) { return std::find(left.begin(), left.end(), i) != left.end(); };
    EXPECT_FALSE(kept(first));
    EXPECT_TRUE(kept(second));
    EXPECT_TRUE(kept(reserved));
    EXPECT_TRUE(kept(other));
    EXPECT_TRUE(kept(loopHead));
    EXPECT_TRUE(kept(afterCall));
}

TEST(LowerFinalize, UnitSlotRequestsAndTheLastInterpolation) {
    {
        // Interpolations kept: the last outside a loop is marked.
        HwProgram p(0xFFFF0400);
        p.ds->keepInterpolationInstrs = 1;
        IrInstr* a = p.hw(EU_ILD, 1, {kImm}, {0});
        IrInstr* b = p.hw(EU_ILD, 2, {kImm}, {0});
        IrInstr* unit = p.hw(EU_FADD, 3, {1, 2});
        unit->slotRequest = IR_UNIT_SLOT_REQUEST;
        ASSERT_EQ(p.form(), 0);
        lowerFinalizeForEncoding(p.ds.get());
        EXPECT_FALSE(a->slotRequest & IR_LAST_INTERPOLATION);
        EXPECT_TRUE(b->slotRequest & IR_LAST_INTERPOLATION);
        EXPECT_EQ(unit->unitGroup & 0x3F, 32);  // no extra output slot: the unit slot is 32
    }
    {
        // The last interpolation inside a loop is not.
        HwProgram p(0xFFFF0400);
        p.ds->keepInterpolationInstrs = 1;
        p.hw(EU_FADD, 3, {1, 2});
        IrInstr* a = p.hw(EU_ILD, 1, {kImm}, {0});
        p.branch(EU_IFANY, kIfAnyKind, 1);
        p.hw(EU_FADD, 3, {1, 2});
        ASSERT_EQ(p.form(), 0);
        lowerFinalizeForEncoding(p.ds.get());
        EXPECT_FALSE(a->slotRequest & IR_LAST_INTERPOLATION);
    }
}

TEST(PrgCycleBlocks, BlocksThatReachThemselves) {
    HwProgram p;
    p.hw(EU_FADD, 1, {2, 3});           // 0: block before the loop
    p.hw(EU_FADD, 1, {2, 3});           // 1: loop head
    p.branch(EU_IFANY, kIfAnyKind, 4);  // 2: to the latch, or on
    p.hw(EU_FADD, 1, {2, 3});           // 3: one arm
    p.hw(EU_FADD, 1, {2, 3});           // 4: the latch
    p.branch(EU_IFANY, kIfAnyKind, 1);  // 5: back to the head
    p.hw(EU_FADD, 1, {2, 3});           // 6: after the loop
    ASSERT_EQ(p.form(), 0);
    const uint32_t blocks = p.fn().blockCount + IR_FIRST_BLOCK;
    std::vector<uint32_t> scratch(3 * blocks), set((blocks + 31) / 32);
    for (uint32_t b = 0; b < blocks; ++b) p.fn().blocks[b].visited = 0;
    PrgNumbering state{set.data(), scratch.data(), scratch.data() + blocks, scratch.data() + 2 * blocks, 0, 0};
    uint32_t numbered = 0;
    ASSERT_EQ(prgDfsNumbering(p.ds.get(), 0, IR_ENTRY_BLOCK, &state, &numbered), 0);
    auto onCycle = [&](IrInstr* i) { return (set[i->blockIndex / 32] >> (i->blockIndex % 32)) & 1; };
    const bool want[] = {false, true, true, true, true, true, false};
    for (size_t k = 0; k < 7; ++k) EXPECT_EQ(onCycle(p.instrs[k]) != 0, want[k]) << k;
}

// Outputs and inputs the declarations mark for conversion.
TEST(LowerOperandForms, ConversionsOfMarkedOutputsAndInputs) {
    struct Row {
        const char* name;
        uint32_t type;  // shader type word
        std::function<IrInstr*(HwProgram&)> build;
        std::vector<std::string> ir;
        std::function<void(HwProgram&)> check = [](HwProgram&) {};
    };
    auto mark = [](ScmSlotEntry* slot, uint32_t c, uint8_t bits) { slot[c].flags2 |= bits; };
    const Row rows[] = {
        {"a float output converts in front of its emit",
         0xFFFE0400,
         [&](HwProgram& p) {
             mark(p.ds->outputSlots.slots[1], 0, 0x20);
             IrInstr* e = p.add(EU_EMIT, 0, {r(2, 0)});
             e->subOp = 1;
             return e;
         },
         {"FNCVT r12601.x r2.x", "EMIT r12601.x"}},
        {"a signed integer output extends its sign",
         0xFFFE0400,
         [&](HwProgram& p) {
             mark(p.ds->outputSlots.slots[1], 0, 0x24);
             IrInstr* e = p.add(EU_EMIT, 0, {r(2, 0)});
             e->subOp = 1;
             return e;
         },
         {"SGX r12601.x r2.x", "EMIT r12601.x"},
         [](HwProgram& p) { EXPECT_TRUE(p.fn().firstIr->branchMark & IR_SIGNED); }},
        {"an alpha emit reads the w record",
         0xFFFF0400,
         [&](HwProgram& p) {
             mark(p.ds->outputSlots.slots[0], 3, 0x20);
             return p.add(EU_EMITALPHA, 0, {r(2, 3)});
         },
         {"FNCVT r12601.x r2.w", "EMITALPHA r12601.x"}},
        {"an unmarked output is left alone",
         0xFFFE0400,
         [&](HwProgram& p) { return p.add(EU_EMIT, 0, {r(2, 0)}); },
         {"EMIT r2.x"}},
        {"a float input converts right after its load",
         0xFFFE0400,
         [&](HwProgram& p) {
             mark(p.ds->inputSlots.slots[2], 1, 0x20);
             IrInstr* l = p.add(EU_ILD, r(5, 1), {9});
             l->src[0].opType = IR_REG_INPUT;
             l->src[0].reg = 9;  // slot 2, y
             return l;
         },
         {"ILD r5.y a9", "FNCVT r5.y r5.y"}},
        {"an integer input goes through fixed point",
         0xFFFE0400,
         [&](HwProgram& p) {
             mark(p.ds->inputSlots.slots[2], 1, 0x28);
             IrInstr* l = p.add(EU_ILD, r(5, 1), {9});
             l->src[0].opType = IR_REG_INPUT;
             l->src[0].reg = 9;
             return l;
         },
         {"ILD r5.y a9", "FXTFP r5.y r5.y #0x7c0", "FPTFX r5.y r5.y #0x3c0"},
         [](HwProgram& p) {
             const IrInstr* fixed = p.fn().lastIr;
             EXPECT_EQ(fixed->dstResultMod & 1, 1u);             // saturating
             EXPECT_FALSE(fixed->prev->branchMark & IR_SIGNED);  // kind bit 3: unsigned
         }},
        {"a pixel input converts after the multiply that scales it",
         0xFFFF0400,
         [&](HwProgram& p) {
             mark(p.ds->inputSlots.slots[2], 1, 0x20);
             IrInstr* l = p.add(EU_ILD, r(5, 1), {9});
             l->src[0].opType = IR_REG_INPUT;
             l->src[0].reg = 9;
             IrInstr* m = p.add(EU_FMUL, r(5, 1), {r(5, 1), r(6, 0)});
             m->subOp = 9;
             return l;
         },
         {"ILD r5.y a9", "FMUL r5.y r5.y r6.x", "FNCVT r5.y r5.y"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p(row.type);
        IrInstr* i = row.build(p);
        ASSERT_EQ(p.form(), 0);
        lowerOperandForms(p.ds.get(), i);
        EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
        EXPECT_EQ(p.irLines(), row.ir);
        row.check(p);
        // Converted components lose their mark: a second walk adds nothing.
        const size_t n = p.irLines().size();
        lowerOperandForms(p.ds.get(), i);
        EXPECT_EQ(p.irLines().size(), n);
    }
}

TEST(LowerFinalize, DealiTakesTheInterpolationItsInputAsks) {
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        HwProgram p(0xFFFF0400);
        ScmSlotEntry& e = p.ds->inputSlots.slots[3][2];
        e.marks = uint16_t(2u << 9 | (marked ? 0x2 : 0));
        IrInstr* d = p.hw(EU_DEALI, 1, {0, kImm}, {0x100});
        d->src[0].opType = IR_REG_GENERAL;
        d->src[0].reg = 0xC6000 + 3 * 4 + 2;
        ASSERT_EQ(p.form(), 0);
        lowerFinalizeForEncoding(p.ds.get());
        EXPECT_EQ(d->src[1].reg, marked ? 0x100u | 0xAA : 0x100u);
    }
}

TEST(LowerFinalize, EmitWithAnIndexReadsItThroughTheOutputIndexRegister) {
    HwProgram p(0xFFFD0400);
    p.add(EU_MOVIMM, r(3, 0), {kImm}, {2});
    IrInstr* e = p.add(EU_EMIT_IO, 0, {r(2, 0), r(3, 0)});
    p.add(EU_MOVIMM, r(2, 0), {kImm}, {1});
    ASSERT_EQ(p.form(), 0);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    lowerFinalizeForEncoding(p.ds.get());
    ASSERT_EQ(p.prog().lowerOutOfMemory, 0);
    IrInstr* mov = e->prev->prev->prev;  // then two NOPs
    ASSERT_EQ(mov->opcode, EU_MOV);
    EXPECT_EQ(mov->dstType, uint32_t(IR_REG_SPECIAL_A));
    EXPECT_EQ(e->src[1].opType, uint32_t(IR_REG_SPECIAL_A));
    // The index's definition now has its reader in the move.
    dfSelectRegClass(p.ds.get(), DF_CLASS_GENERAL);
    bool movReads = false, emitReads = false;
    for (uint32_t u = 0; u < dfUseCount(p.ds.get()); ++u) {
        const DfUse* use = dfUseAt(p.ds.get(), u);
        movReads |= use->instr == mov && use->slot == 0;
        emitReads |= use->instr == e && use->slot == 1;
    }
    EXPECT_TRUE(movReads);
    EXPECT_FALSE(emitReads);
}

// ---- Resource-slot binding.

void useSlot(ScmDataStruct* ds, uint32_t s, uint32_t dimension) {
    ds->resourceMask[s / 32] |= 1u << (s % 32);
    ds->resources[s].dimension = dimension;
}
bool slotSet(const ScmDataStruct* ds, uint32_t s) { return (ds->resourceMask[s / 32] >> (s % 32)) & 1; }
uint8_t& bindingRequests(ScmDataStruct* ds) {
    return reinterpret_cast<uint8_t*>(ds->shaderProps)[SCM_BINDING_PROP_BYTE];
}
uint32_t samplerSlot(const IrInstr* i) { return (i->samplerSlotWord >> 4) & 0xFF; }

// A constant read through the sampler as the translation makes it: four
// components from slot 128 at a two-component address, naming its buffer.
IrInstr* bufferLoad(HwProgram& p, uint32_t op, uint32_t buffer) {
    IrInstr* i = p.add(op, r(1, 0), {r(2, 0)});
    i->samplerSlotWord = 0x080F;
    i->imm = 0x080F;
    i->repeat = 3;
    i->src[0].elemFlags = 1 << 2;
    i->samplerOperandCount = 1 << 4;
    i->sampExt = buffer << 8;
    return i;
}

TEST(LowerBindResourceSlots, SlotsWithoutRequestsStay) {
    HwProgram p;
    useSlot(p.ds.get(), 3, 2);
    useSlot(p.ds.get(), 130, 4);
    p.ds->resourceTable[1].kind = 1;  // declared, but nobody asked for the binding
    p.ds->resourceCount = 3;
    IrInstr* s = p.add(EU_SAMP, r(1, 0), {r(2, 0)});
    s->samplerSlotWord = 3 << 4 | 0xF;
    IrInstr* ld = bufferLoad(p, EU_SAMP_LD, 0);
    ld->samplerSlotWord = 5 << 4 | 0xF;  // an ordinary buffer load
    uint32_t mask[SCM_RESOURCE_MASK_WORDS];
    std::memcpy(mask, p.ds->resourceMask, sizeof mask);
    ASSERT_EQ(p.form(), 0);
    lowerBindResourceSlots(p.ds.get());
    EXPECT_EQ(std::memcmp(mask, p.ds->resourceMask, sizeof mask), 0);
    EXPECT_EQ(p.ds->resourceCount, 3u);
    EXPECT_EQ(p.ds->tableFlags, 0u);
    EXPECT_EQ(bindingRequests(p.ds.get()), 0u);
    EXPECT_EQ(samplerSlot(s), 3u);
    EXPECT_EQ(samplerSlot(ld), 5u);
    EXPECT_EQ(ld->constFlags, 0u);
}

TEST(LowerBindResourceSlots, DeclaredHighSlotsTakeTheFreeLowSlots) {
    HwProgram p;
    ScmDataStruct* ds = p.ds.get();
    useSlot(ds, 0, 2);
    useSlot(ds, 2, 3);
    useSlot(ds, 129, 4);
    useSlot(ds, 130, 9);  // used, but not declared: stays where it is
    useSlot(ds, 131, 7);
    ds->resourceTable[0].kind = 1;
    ds->resourceTable[2].kind = 1;
    bindingRequests(ds) = SCM_BIND_HIGH_SLOTS;
    IrInstr* s = p.add(EU_SAMP, r(1, 0), {r(2, 0)});
    s->samplerSlotWord = 131 << 4 | 0xF;
    ASSERT_EQ(p.form(), 0);
    lowerBindResourceSlots(ds);
    EXPECT_EQ(ds->resourceTable[0].hwSlot, 3u);
    EXPECT_EQ(ds->resourceTable[2].hwSlot, 4u);
    for (uint32_t slot : {0u, 2u, 3u, 4u, 130u}) EXPECT_TRUE(slotSet(ds, slot)) << slot;
    for (uint32_t slot : {1u, 129u, 131u}) EXPECT_FALSE(slotSet(ds, slot)) << slot;
    EXPECT_EQ(ds->resources[3].dimension, 4u);
    EXPECT_EQ(ds->resources[4].dimension, 7u);
    EXPECT_EQ(ds->resourceCount, 4u);  // the last bound slot
    // The instruction keeps the high slot; the encoder maps it.
    EXPECT_EQ(samplerSlot(s), 131u);
    EXPECT_TRUE(ds->tableFlags & SCM_TABLE_HIGH_SLOTS_BOUND);
    EXPECT_EQ(bindingRequests(ds), SCM_BIND_HIGH_SLOTS);
}

TEST(LowerBindResourceSlots, BufferLoadsTakeTheSlotBoundForSlot128) {
    struct Row {
        const char* name;
        bool perUser;
        uint32_t op;
        uint32_t buffer;
        uint32_t slot;  // what the load reads
        std::vector<uint32_t> bound;
    };
    const Row rows[] = {
        {"one slot for every buffer", false, EU_SAMP_LD_LZ, 4, 2, {2}},
        {"a slot per buffer read through the sampler", true, EU_SAMP_LD, 4, 3, {2, 3}},
        {"the first such buffer takes the first free slot", true, EU_SAMP_LD, 1, 2, {2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p;
        ScmDataStruct* ds = p.ds.get();
        if (row.perUser) p.ctx.optionBitsC |= 0x01;
        useSlot(ds, 0, 2);
        useSlot(ds, 1, 2);
        useSlot(ds, 128, 1);
        ds->constBuffers[1].flags2 |= 0x08;
        ds->constBuffers[4].flags2 |= 0x08;
        bindingRequests(ds) = SCM_BIND_SLOT_128;
        IrInstr* ld = bufferLoad(p, row.op, row.buffer);
        ASSERT_EQ(p.form(), 0);
        lowerBindResourceSlots(ds);
        EXPECT_EQ(samplerSlot(ld), row.slot);
        EXPECT_EQ((ld->imm >> 4) & 0xFF, row.slot);
        EXPECT_TRUE(ld->constFlags & 0x04);  // the rebound-slot mark
        EXPECT_EQ(p.ops(), Ops{euFindOpcode(row.op)->mnemonic});
        EXPECT_FALSE(slotSet(ds, 128));
        for (uint32_t slot : row.bound) {
            EXPECT_TRUE(slotSet(ds, slot)) << slot;
            EXPECT_EQ(ds->resources[slot].dimension, 1u) << slot;
        }
        EXPECT_FALSE(slotSet(ds, row.bound.back() + 1));
        EXPECT_EQ(ds->resourceCount, row.bound.back());
        // The load asks for the binding again, for a compile that follows.
        EXPECT_EQ(bindingRequests(ds), SCM_BIND_SLOT_128);
    }
}

TEST(LowerBindResourceSlots, ABoundSlotTheSamplerCannotTakeGoesInTheAddress) {
    HwProgram p;
    ScmDataStruct* ds = p.ds.get();
    for (uint32_t s = 0; s < 128; ++s) useSlot(ds, s, 2);
    bindingRequests(ds) = SCM_BIND_SLOT_128;
    IrInstr* ld = bufferLoad(p, EU_SAMP_LD_LZ, 0);
    ASSERT_EQ(p.form(), 0);
    lowerBindResourceSlots(ds);
    EXPECT_EQ(samplerSlot(ld), 128u);
    const Ops expect = {"MOV", "MOVIMM", "MOVIMM", "SAMP_LD_LZ"};
    ASSERT_EQ(p.ops(), expect);
    IrInstr* copy = p.fn().firstIr;
    IrInstr* slot = copy->next;
    IrInstr* zero = slot->next;
    const uint32_t t = copy->dstReg;
    EXPECT_EQ(copy->src[0].reg, r(2, 0));
    EXPECT_EQ(copy->repeat, 1u);  // the copied pair
    EXPECT_EQ(slot->dstReg, t + 2);
    EXPECT_EQ(slot->src[0].opType, IR_REG_IMMEDIATE);
    EXPECT_EQ(slot->src[0].reg, 128u);
    EXPECT_EQ(zero->dstReg, t + 3);
    EXPECT_EQ(zero->src[0].reg, 0u);
    EXPECT_EQ(ld->src[0].reg, t);
    EXPECT_EQ(irOperandCount(ld->src[0]), 4u);
    EXPECT_EQ(ld->samplerOperandCount >> 4, 3u);
    EXPECT_TRUE(ld->samplerOperandCount & 0x04);  // the instruction gives the dimension
    EXPECT_EQ(ld->repeat, 5u);
    EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
}

// ---- Flushes of compute shaders.

TEST(LowerFinalize, FlushesBecomeLoadsWhereTheDeviceHasNone) {
    struct Row {
        const char* name;
        uint32_t version;
        uint32_t emulation;
        uint32_t noGrowth;
        Ops ops;
        uint32_t base;   // the address register of the loads
        uint32_t count;  // register components afterwards
    };
    const Ops loads = {"MOVIMM", "MOVIMM", "GM_LD",  "MOVIMM", "GM_LD",  "MOVIMM", "GM_LD",
                       "MOVIMM", "GM_LD",  "MOVIMM", "GM_LD",  "MOVIMM", "GM_LD"};
    Ops twice = {"FADD"};
    twice.insert(twice.end(), loads.begin(), loads.end());
    twice.push_back("FADD");
    twice.insert(twice.end(), loads.begin(), loads.end());
    const Row rows[] = {
        {"a compute flush stays", 0xFFFA0500, 0, 0, {"FADD", "GM_FLUSH", "FADD", "GM_FLUSH"}, 0, 20},
        {"flushes outside compute shaders go", 0xFFFF0500, 1, 0, {"FADD", "FADD"}, 0, 20},
        {"emulated above the allocated registers", 0xFFFA0500, 1, 0, twice, 20, 23},
        {"emulated in the top register when the count is fixed", 0xFFFA0500, 1, 1, twice, 16, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p(row.version);
        p.ctx.clientParamB = row.emulation;
        p.ds->gprComponentCount = 20;
        p.ds->gprNoGrowth = row.noGrowth;
        p.hw(EU_FADD, 1, {2, 3});
        IrInstr* f = p.add(EU_GM_FLUSH, 0);
        HwProgram::guard(f, P, 1);
        p.hw(EU_FADD, 1, {2, 3});
        p.add(EU_GM_FLUSH, 0);
        EXPECT_EQ(p.finalize(), row.ops);
        EXPECT_EQ(p.ds->gprComponentCount, row.count);
        if (row.ops != twice) continue;
        // Both flushes use the registers the first chose; the first's loads
        // keep its predicate.
        uint32_t offset = 0, k = 0;
        for (IrInstr* i = p.fn().firstIr; i; i = i->next, ++k) {
            const bool first = k < 14;
            if (i->opcode == EU_FADD) continue;
            EXPECT_EQ(i->pred[IR_RESOLVED_PRED].enabled, first ? 1u : 0u) << k;
            if (i->opcode == EU_GM_LD) {
                EXPECT_EQ(i->dstType, H);
                EXPECT_EQ(i->dstReg, row.base + 2);
                EXPECT_EQ(i->src[0].opType, H);
                EXPECT_EQ(i->src[0].reg, row.base);
                EXPECT_EQ(i->encodeFlags & 0xC0, 0x80);
                continue;
            }
            ASSERT_EQ(i->opcode, EU_MOVIMM);
            EXPECT_EQ(i->dstType, H);
            EXPECT_EQ(i->src[0].opType, IR_REG_IMMEDIATE);
            if (i->dstReg == row.base + 1) {
                EXPECT_EQ(i->src[0].reg, 0u);
                offset = 0;
            } else {
                EXPECT_EQ(i->dstReg, row.base);
                EXPECT_EQ(i->src[0].reg, offset) << k;
                offset += 256;
            }
        }
    }
}

TEST(LowerFinalize, EmulatedFlushesLeaveTheLastInterpolationUnmarked) {
    HwProgram p(0xFFFA0500);
    p.ctx.clientParamB = 1;
    p.ds->keepInterpolationInstrs = 1;
    IrInstr* ild = p.hw(EU_ILD, 1, {kImm}, {0});
    p.hw(EU_FADD, 3, {1, 2});
    p.finalize();
    EXPECT_FALSE(ild->slotRequest & IR_LAST_INTERPOLATION);
}

TEST(LowerFinalize, TheChipVariantThatIssuesALongVertexEmitTwice) {
    for (uint32_t variant : {0u, 19u}) {
        SCOPED_TRACE(variant);
        HwProgram p(0xFFFE0400);
        p.ctx.clientParamA = variant;
        p.ctx.chipCode = 19;  // the chip generation does not decide it
        IrInstr* e = p.add(EU_EMIT, 0, {r(1, 0)});
        e->suffixFlags[0] |= IR_LONG_LATENCY;
        const Ops ops = p.finalize();
        EXPECT_EQ(ops.size(), variant == 19 ? 2u : 1u);
        if (variant != 19) continue;
        IrInstr* copy = e->next;
        EXPECT_FALSE(e->suffixFlags[0] & IR_LONG_LATENCY);
        EXPECT_TRUE(copy->suffixFlags[0] & IR_LONG_LATENCY);
        EXPECT_EQ(copy->repeat, 1u);
        EXPECT_EQ(copy->pred[IR_RESOLVED_PRED].reg, 8196u);
    }
}

// vs_1_1 reading constants at a relative address, with no room for them in
// the constant file: the loads through the sampler leave slot 128 for the
// first free slot (0, the shader samples no texture), one for every buffer or
// one per buffer, and the description shows the driver that slot.
TEST(LowerBindResourceSlots, ARealStreamReadsItsRelativeConstantsThroughTheBoundSlot) {
    for (bool perUser : {false, true}) {
        SCOPED_TRACE(perUser);
        Translated t(streamWords("vs11_relative"), [&](ScmClientInfo& c) { c.optionBitsC = perUser ? 1 : 0; });
        ASSERT_EQ(t.status, SCM_OK);
        ScmDataStruct* ds = t.ds.get();
        ASSERT_EQ(stepsBeforeScheduling(ds), SCM_OK);
        uint32_t loads = 0;
        for (IrInstr* i = t.main().firstIr; i; i = i->next) {
            if (i->opcode != (perUser ? EU_SAMP_LD : EU_SAMP_LD_LZ)) continue;
            ++loads;
            EXPECT_EQ(samplerSlot(i), 0u);
            EXPECT_EQ(i->samplerSlotWord & 0xF, 0xFu);
            EXPECT_TRUE(i->constFlags & 0x04);
        }
        EXPECT_EQ(loads, 4u);
        EXPECT_TRUE(slotSet(ds, 0));
        EXPECT_FALSE(slotSet(ds, 1));
        EXPECT_FALSE(slotSet(ds, 128));
        EXPECT_EQ(ds->resourceCount, 0u);
    }
    GlCompile c(streamWords("vs11_relative"), false);  // no constant allotment
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.desc.resourceMask[0], 1u);
    EXPECT_EQ(c.desc.resourceMask[4], 0u);
    uint32_t loads = 0;
    for (uint32_t k = 1; k < c.codeWords() * 2; k += 2) {
        const uint64_t w = c.code()[k];
        const uint32_t major = uint32_t(w >> 32) & 0xFF;
        if (major != (EU_SAMP_LD >> 24) && major != (EU_SAMP_LD_LZ >> 24)) continue;
        ++loads;
        EXPECT_EQ((w >> 16) & 0x7F, 0u);  // texture slot
        EXPECT_EQ((w >> 23) & 3, 3u);     // four result components
    }
    EXPECT_EQ(loads, 4u);
}

TEST(LowerFinalize, AnExtraOutputSlotIsTheSlotUnitRequestsName) {
    struct Row {
        const char* name;
        uint8_t request;
        uint32_t mask;
        uint32_t unit;  // the slot the request gets
        uint32_t maskAfter;
    };
    const Row rows[] = {
        {"no request: slot 32", 0, 0x5, 32, 0x5},
        {"above the highest slot in use", 1, 0x5, 3, 0xD},
        {"no slot in use: slot 0", 1, 0, 0, 0x1},
        {"no slot left above the last", 1, 0x80000001u, 32, 0x80000001u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HwProgram p(0xFFFF0400);
        p.ds->extraOutputSlotRequest = row.request;
        p.ds->outputMask = row.mask;
        IrInstr* unit = p.hw(EU_FADD, 3, {1, 2});
        unit->slotRequest = IR_UNIT_SLOT_REQUEST;
        IrInstr* plain = p.hw(EU_FADD, 4, {1, 2});
        const uint8_t plainUnit = plain->unitGroup;
        p.finalize();
        EXPECT_EQ(unit->unitGroup & 0x3F, row.unit & 0x3F);
        EXPECT_EQ(plain->unitGroup, plainUnit);
        EXPECT_EQ(p.ds->outputMask, row.maskAfter);
        if (!row.request) continue;
        EXPECT_EQ(p.ds->extraOutputSlot, row.unit);
        EXPECT_EQ(p.ds->outputSlots.slotMask, row.unit < 32 ? uint64_t(1) << row.unit : 0u);
    }
}

// ---- Definitions of registers allocation wrote directly.

// Definitions and the live-definition vector of one instruction, where the
// tables already hold `prior` definitions of registers nobody writes here.
struct AllocatedDefs {
    HwProgram p;
    IrInstr* unread;
    IrInstr* storedOnly;
    IrInstr* readLater;
    IrInstr* reader;
    IrInstr* known;
    IrInstr* store;
    explicit AllocatedDefs(uint32_t prior) {
        unread = p.hw(EU_FADD, 8, {1, 2});
        storedOnly = p.hw(EU_FADD, 12, {1, 2});
        readLater = p.hw(EU_FADD, 16, {1, 2});
        known = p.hw(EU_FADD, 20, {1, 2});
        // Writes the data in r12 to memory at address 16: the immediate is no
        // read of r16.
        store = p.hw(EU_STU, 12, {kImm, 3}, {16});
        store->dstType = H;
        reader = p.hw(EU_FMUL, 24, {5, 16});
        EXPECT_EQ(p.form(), 0);
        EXPECT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        for (uint32_t k = 0; k < prior; ++k) addDef(1000 + k, reader);
        addDef(20, known);
    }
    void addDef(uint32_t reg, IrInstr* by) {
        DfDefinition* d = dfSpareDef(p.ds.get());
        ASSERT_NE(d, nullptr);
        d->reg = reg;
        d->instr = by;
        d->web = d->nextInBucket = d->nextInWeb = d->firstUse = DF_NONE;
        dfAddDef(p.ds.get());
    }
    const DfUse* useOf(IrInstr* writer) {
        ScmDataStruct* ds = p.ds.get();
        const uint32_t d = dfFindDef(ds, writer->dstReg, writer);
        if (d == DF_NONE) return nullptr;
        const uint32_t u = dfDef(ds, d)->firstUse;
        return u == DF_NONE ? nullptr : dfUseAt(ds, u);
    }
};

TEST(LowerRecordAllocatedDefs, WritersGetADefinitionAndTheirFirstReader) {
    AllocatedDefs a(0);
    ScmDataStruct* ds = a.p.ds.get();
    const uint32_t before = dfDefCount(ds);
    ASSERT_EQ(lowerRecordAllocatedDefs(ds), SCM_OK);
    // unread, storedOnly, readLater, the store (its destination fields name
    // an allocated register) and reader; known had one.
    EXPECT_EQ(dfDefCount(ds), before + 5);
    EXPECT_NE(dfFindDef(ds, 8, a.unread), DF_NONE);
    EXPECT_EQ(a.useOf(a.unread), nullptr);  // no later reader: no use
    const DfUse* stored = a.useOf(a.storedOnly);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->instr, a.store);
    EXPECT_EQ(stored->slot, 3u);  // the store's data register
    const DfUse* read = a.useOf(a.readLater);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->instr, a.reader);
    EXPECT_EQ(read->slot, 1u);
    EXPECT_EQ(read->component, 0u);
    EXPECT_EQ(dfDef(ds, dfFindDef(ds, 20, a.known))->firstUse, DF_NONE);  // left alone
}

// The search for a write's first reader maps every operand on the way; a
// predicate's mapping looks it up among the predicates. The definitions
// made after it are still general ones, counted with the general class (an
// array read at run-time indices, spilled, selects by a predicate between
// the writes of allocated registers and their readers).
TEST(LowerRecordAllocatedDefs, APredicateReadOnTheWayLeavesTheDefinitionsGeneral) {
    HwProgram p;
    IrInstr* first = p.hw(EU_FADD, 8, {1, 2});
    IrInstr* select = p.hw(EU_SEL, 12, {1, 2, 3});
    select->src[2].opType = IR_REG_PREDICATE;
    select->src[2].reg = 2052;
    IrInstr* second = p.hw(EU_FADD, 16, {1, 2});
    IrInstr* reader = p.hw(EU_FMUL, 24, {8, 16});
    ASSERT_EQ(p.form(), 0);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    ScmDataStruct* ds = p.ds.get();
    const uint32_t before = dfDefCount(ds);
    ASSERT_EQ(lowerRecordAllocatedDefs(ds), SCM_OK);
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    EXPECT_EQ(dfDefCount(ds), before + 4);
    for (IrInstr* writer : {first, select, second, reader}) EXPECT_NE(dfFindDef(ds, writer->dstReg, writer), DF_NONE);
    const uint32_t d = dfFindDef(ds, 16, second);
    ASSERT_NE(d, DF_NONE);
    ASSERT_NE(dfDef(ds, d)->firstUse, DF_NONE);
    EXPECT_EQ(dfUseAt(ds, dfDef(ds, d)->firstUse)->instr, reader);
}

TEST(LowerRecordAllocatedDefs, LiveVectorsWidenOnlyPastAMultipleOf32) {
    struct Row {
        const char* name;
        uint32_t prior;
        bool widened;
    };
    for (const Row& row : {Row{"the count stays within one word", 0, false}, Row{"the count passes 32", 30, true}}) {
        SCOPED_TRACE(row.name);
        AllocatedDefs a(row.prior);
        ScmDataStruct* ds = a.p.ds.get();
        void* mem = nullptr;
        ASSERT_EQ(irAlloc(ds->context, 4, &mem), SCM_OK);
        uint32_t* vector = static_cast<uint32_t*>(mem);
        vector[0] = 0xDEADBEEF;
        a.readLater->liveDefs = vector;
        ASSERT_EQ(lowerRecordAllocatedDefs(ds), SCM_OK);
        EXPECT_EQ(a.readLater->liveDefs == vector, !row.widened);
        EXPECT_EQ(a.readLater->liveDefs[0], 0xDEADBEEFu);
        if (row.widened) {
            EXPECT_EQ(a.readLater->liveDefs[1], 0u);
        }
        EXPECT_EQ(a.unread->liveDefs, nullptr);  // none before, none after
        irFree(ds->context, a.readLater->liveDefs);
        a.readLater->liveDefs = nullptr;
    }
}

TEST(LowerRecordAllocatedDefs, AFailedGrowthStopsWithOutOfMemory) {
    bool refused = false;
    for (uint64_t n = 1; n < 64; ++n) {
        SCOPED_TRACE(n);
        AllocatedDefs a(30);
        ScmDataStruct* ds = a.p.ds.get();
        void* mem = nullptr;
        ASSERT_EQ(irAlloc(ds->context, 4, &mem), SCM_OK);
        a.readLater->liveDefs = static_cast<uint32_t*>(mem);
        resetAllocLog(n);
        const int32_t s = lowerRecordAllocatedDefs(ds);
        const bool failed = allocLog().calls >= n;
        resetAllocLog();
        irFree(ds->context, a.readLater->liveDefs);
        a.readLater->liveDefs = nullptr;
        EXPECT_EQ(s, failed ? SCM_E_OUTOFMEMORY : SCM_OK);
        refused |= failed;
        if (!failed) break;
    }
    EXPECT_TRUE(refused);
}

}  // namespace
