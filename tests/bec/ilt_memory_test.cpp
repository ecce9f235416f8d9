// Memory loads and stores, atomics and the memory declarations from model 5
// token streams to IR (one golden list per case, the unit fields the encoder
// reads checked where they matter), and whole compiles of them to EU code
// through the exported entry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "eu_listing_check.h"
#include "gl_compile.h"
#include "ir_text.h"
#include "memory_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

// Values in r1 and r2 a program may address with: the thread's ids.
const Words kIds = cat({op4(182, {tD(1, 0xF), l4(0, 4, 8, 12)}), op4(182, {tD(2, 0xF), l4(5, 6, 7, 8)})});

std::string quoted(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\"" + l + "\", ";
    return s;
}

void otherClient(ScmClientInfo& c) { c.clientKind = SCM_CLIENT_DEFAULTS; }

// The unit instructions of a translated body.
std::vector<IrInstr*> unitInstrs(const Translated& t) {
    std::vector<IrInstr*> out;
    for (IrInstr* i : t.body()) {
        const uint32_t major = i->opcode >> 24;
        if (major == (EU_LDU >> 24) || major == (EU_STU >> 24) || major == (EU_REDUU >> 24) || i->opcode == EU_SM_RD ||
            i->opcode == EU_SM_WR || i->opcode == EU_SM_REDU)
            out.push_back(i);
    }
    return out;
}
uint32_t maskCode(const IrInstr* i) { return (i->dstFlags >> 3) & 3; }
uint32_t elementOf(const IrOperand& o) { return (o.elemFlags >> 2) & 0xF; }

struct Golden {
    const char* name;
    Words decls;
    Words body;
    std::vector<std::string> ir;
    uint32_t repeat;  // of the (first) unit instruction
    uint32_t dwords;  // its written or stored dwords
    uint32_t element;
    const char* data = nullptr;  // a store's data register (its destination field)
};

TEST(IltMemory, LoadsAndStoresOnSmallStreams) {
    const Golden rows[] = {
        {"ld_raw of one dword at a register offset: address move, LDU guarded on the lane mask, result move",
         dclUavRaw(2),
         op4(293, {tD(0, 1), tS(1, 0x55), uS(2, 0x00)}),
         {"MOV t0.x r1.y", "LDU t0.x t0.x #0x2 ?p2048.x", "MOV r0.x t0.x"},
         0,
         1,
         0},
        {"ld_raw of two dwords",
         dclUavRaw(2),
         op4(293, {tD(0, 3), tS(1, 0x00), uS(2)}),
         {"MOV t0.x r1.x", "LDU t0.x t0.x #0x2 ?p2048.x", "MOV r0.x t0.x", "MOV r0.y t0.y"},
         1,
         2,
         0},
        {"ld_raw into xy through the swizzle y z x x loads three dwords and moves y and z",
         dclUavRaw(2),
         op4(293, {tD(0, 3), tS(1, 0x00), uS(2, 0x09)}),
         {"MOV t0.x r1.x", "LDU t0.x t0.x #0x2 ?p2048.x", "MOV r0.x t0.y", "MOV r0.y t0.z"},
         2,
         3,
         0},
        {"ld_raw of four dwords at an immediate offset: the offset goes into a temporary first",
         dclUavRaw(0),
         op4(293, {tD(0, 0xF), l1(16), uS(0)}),
         {"MOVIMM t0.x #0x10", "MOVIMM t0.y #0x10", "MOVIMM t0.z #0x10", "MOVIMM t0.w #0x10", "MOV t1.x t0.x",
          "LDU t1.x t1.x #0x0 ?p2048.x", "MOV r0.x t1.x", "MOV r0.y t1.y", "MOV r0.z t1.z", "MOV r0.w t1.w"},
         3,
         4,
         0},
        {"store_raw of the GL client stores the components its value names",
         dclUavRaw(1),
         op4(294, {uD(1, 1), tS(1, 0x00), tS(2, 0x44)}),
         {"MOV t0.x r2.x", "MOV t0.y r2.y", "STU r1.x #0x1 ?p2048.x"},
         1,
         2,
         0,
         "t0.x"},
        {"ld_raw of shared memory: the dword address is offset / 4 + the block's base dword",
         cat({dclTgsmRaw(0, 8), dclTgsmRaw(1, 64)}),
         op4(293, {tD(0, 1), tS(1, 0x00), gS(1, 0x00)}),
         {"SHRI t0.x r1.x #0x2", "IADDI t0.x t0.x #0x2", "SM_RD t0.x t0.x #0x0 ?p2048.x", "MOV r0.x t0.x"},
         0,
         1,
         0},
        {"ld_structured of shared memory: stride 12 and offset 8 are index x 3 + 2, no shift",
         cat({dclTgsmRaw(0, 8), dclTgsmStructured(1, 12, 10)}),
         op4(295, {tD(0, 1), tS(1, 0x00), l1(8), gS(1, 0x00)}),
         {"MOVIMM t1.x #0x3", "IMUL t2.x t1.x r1.x", "IADDI t0.x t2.x #0x2", "IADDI t0.x t0.x #0x2",
          "SM_RD t0.x t0.x #0x0 ?p2048.x", "MOV r0.x t0.x"},
         1,
         1,
         0},
        {"ld_structured of a view without a binding table: the (index, offset) pair, element number 1",
         dclUavStructured(0, 16),
         op4(295, {tD(0, 3), tS(1, 0x00), tS(1, 0x55), uS(0)}),
         {"MOV t0.x r1.x", "MOV t0.y r1.y", "LDU t1.x t0.x #0x0 ?p2048.x", "MOV r0.x t1.x", "MOV r0.y t1.y"},
         1,
         2,
         1},
        {"store_structured to a view: the pair and one STU of the value's dwords",
         dclUavStructured(3, 16),
         op4(296, {uD(3, 3), tS(1, 0x00), tS(1, 0x55), tS(2)}),
         {"MOV t0.x r2.x", "MOV t0.y r2.y", "MOV t1.x r1.x", "MOV t1.y r1.y", "STU t1.x #0x3 ?p2048.x"},
         1,
         2,
         1,
         "t0.x"},
        {"store_structured to shared memory: index x stride / 4 + offset / 4 + base",
         dclTgsmStructured(0, 16, 4),
         op4(296, {gD(0, 1), tS(1, 0x00), tS(1, 0x55), tS(2, 0xAA)}),
         {"MOV t0.x r2.z", "MOVIMM t2.x #0x4", "SHRI t3.x r1.y #0x2", "IMUL t4.x t2.x r1.x", "IADD t1.x t4.x t3.x",
          "IADDI t1.x t1.x #0x0", "SM_WR t1.x #0x0 ?p2048.x"},
         1,
         1,
         0,
         "t0.x"},
        {"store_uav_typed to a 2D array view: three coordinates, element number 2",
         dclUavTyped(0, 8),
         op4(292, {uD(0, 0xF), tS(1), tS(2)}),
         {"MOV t1.x r1.x", "MOV t1.y r1.y", "MOV t1.z r1.z", "MOV t0.x r2.x", "MOV t0.y r2.y", "MOV t0.z r2.z",
          "MOV t0.w r2.w", "STT t1.x #0x0 ?p2048.x"},
         3,
         4,
         2,
         "t0.x"},
        {"store_uav_typed to a buffer view: one coordinate",
         dclUavTyped(1, 1),
         op4(292, {uD(1, 0x3), tS(1, 0x00), tS(2)}),
         {"MOV t1.x r1.x", "MOV t0.x r2.x", "MOV t0.y r2.y", "STT t1.x #0x1 ?p2048.x"},
         1,
         2,
         0,
         "t0.x"},
        {"ld_uav_typed of a view the program also writes: LDT of four components",
         cat({dclUavTyped(0, 5)}),
         cat({op4(291, {tD(0, 0xF), tS(1), uS(0, 0x1B)}), op4(292, {uD(0, 0xF), tS(1), tS(0)})}),
         {"MOV t0.x r1.x", "MOV t0.y r1.y", "MOV t0.z r1.z", "LDT t1.x t0.x #0x0 ?p2048.x", "MOV r0.x t1.w",
          "MOV r0.y t1.z", "MOV r0.z t1.y", "MOV r0.w t1.x", "MOV t3.x r1.x", "MOV t3.y r1.y", "MOV t3.z r1.z",
          "MOV t2.x r0.x", "MOV t2.y r0.y", "MOV t2.z r0.z", "MOV t2.w r0.w", "STT t3.x #0x0 ?p2048.x"},
         3,
         4,
         2},
    };
    for (const Golden& g : rows) {
        SCOPED_TRACE(g.name);
        Translated t(computeStream(4, g.decls, cat({kIds, g.body})));
        ASSERT_EQ(t.status, SCM_OK);
        std::vector<IrInstr*> body = t.body();
        body.erase(body.begin(), body.begin() + 8);  // the ids
        const std::vector<std::string> got = irTexts(body, t.ds.get());
        EXPECT_EQ(got, g.ir) << quoted(got);
        const std::vector<IrInstr*> units = unitInstrs(t);
        ASSERT_FALSE(units.empty());
        EXPECT_EQ(units[0]->repeat, g.repeat);
        EXPECT_EQ(maskCode(units[0]) + 1, g.dwords);
        EXPECT_EQ(elementOf(units[0]->src[0]), g.element);
        if (g.data) {
            EXPECT_EQ(irRegister(units[0]->dstType, units[0]->dstReg, 11096), g.data);
        }
    }
}

TEST(IltMemory, UnitNumbersGuardsAndUseMarks) {
    // A raw load of u5: unit 5, the address's dword not repeated, u5 used.
    Translated raw(computeStream(2, dclUavRaw(5), cat({kIds, op4(293, {tD(0, 1), tS(1, 0x00), uS(5, 0x00)})})));
    ASSERT_EQ(raw.status, SCM_OK);
    IrInstr* ldu = unitInstrs(raw).at(0);
    EXPECT_EQ(ldu->unitGroup & 63, 5);
    EXPECT_TRUE(ldu->src[0].elemFlags & IR_NO_REPEAT);
    EXPECT_EQ(raw.ds->uavMask, 1u << 5);
    EXPECT_EQ(raw.ds->uavs[5].dimension, 12);

    // The same load in a pixel shader is not guarded.
    const Words pixelDecls = {tokens::sm4Op(101, 3), tokens::sm4Operand(2, 0, 0xF, 2, 1), 0, tokens::sm4Op(104, 2), 4};
    const auto pixel = [&](const Words& decls, const Words& body) {
        return tokens::sm4Program(kPs50, cat({pixelDecls, decls, kIds, body, op4(182, {oD(0, 0xF), tS(0)}), ret4()}));
    };
    Translated ps(pixel(dclUavRaw(5), op4(293, {tD(0, 1), tS(1, 0x00), uS(5, 0x00)})));
    ASSERT_EQ(ps.status, SCM_OK);
    EXPECT_FALSE(unitInstrs(ps).at(0)->pred[0].enabled);

    // A typed store: its view's unit, the store data's dwords, and the view
    // no longer read-only.
    Translated typed(computeStream(3, dclUavTyped(7, 3), cat({kIds, op4(292, {uD(7, 0xF), tS(1), tS(2)})})));
    ASSERT_EQ(typed.status, SCM_OK);
    IrInstr* stt = unitInstrs(typed).at(0);
    EXPECT_EQ(stt->opcode, EU_STT);
    EXPECT_EQ(stt->unitGroup & 63, 7);
    EXPECT_EQ(stt->pred[0].reg, ILT_LANE_MASK_PRED);
    EXPECT_EQ(typed.ds->uavReadOnlyMask & (1u << 7), 0u);
    EXPECT_EQ(typed.ds->uavMask, 1u << 7);
}

// A read-only resource is read through the sampler, one dword a load.
TEST(IltMemory, RawResourceLoadsGoThroughTheSampler) {
    const struct {
        const char* name;
        Words body;
        std::vector<std::string> ir;
    } rows[] = {
        {"one component, identity swizzle: one IADDI of 0, one SAMP_LD, one move",
         op4(293, {tD(0, 1), tS(1, 0x00), resS(0, 0x00)}),
         {"MOV t0.x r1.x", "IADDI t1.x t0.x #0x0", "MOV t2.x t1.x", "SAMP_LD t1.x t2.x void void ?p2048.x",
          "MOV r0.x t1.x"}},
        {"two components through the swizzle z, x: dwords 2 and 0",
         op4(293, {tD(0, 3), tS(1, 0x00), resS(0, 0x02)}),
         {"MOV t0.x r1.x", "IADDI t1.x t0.x #0x8", "MOV t2.x t1.x", "SAMP_LD t1.x t2.x void void ?p2048.x",
          "MOV r0.x t1.x", "IADDI t1.x t0.x #0x0", "MOV t2.x t1.x", "SAMP_LD t1.x t2.x void void ?p2048.x",
          "MOV r0.y t1.x"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Translated t(computeStream(4, dclResourceRaw(0), cat({kIds, r.body})));
        ASSERT_EQ(t.status, SCM_OK);
        std::vector<IrInstr*> body = t.body();
        body.erase(body.begin(), body.begin() + 8);
        const std::vector<std::string> got = irTexts(body, t.ds.get());
        EXPECT_EQ(got, r.ir) << quoted(got);
    }
}

// A view chosen at run time: its index operand is the view operand, the
// unit is named at run time, and every declared view counts as used.
TEST(IltMemory, ViewsChosenAtRunTime) {
    Translated t(computeStream(4, cat({dclUavRaw(0), dclUavRaw(2)}),
                               cat({kIds, op4(294, {uRelD(0, 1, 2), tS(1, 0x00), tS(1, 0x55)})})));
    ASSERT_EQ(t.status, SCM_OK);
    const IrInstr* stu = unitInstrs(t).at(0);
    EXPECT_TRUE(stu->encodeFlags & IR_ENCODE_DYNAMIC_SLOT);
    EXPECT_EQ(irRegister(stu->src[1].opType, stu->src[1].reg, 11096), "r2.x");
    EXPECT_EQ(t.ds->uavMask, 0x5u);
    // With a constant part the index is added first.
    Translated plus(computeStream(4, cat({dclUavRaw(1), dclUavRaw(3)}),
                                  cat({kIds, op4(294, {uRelD(1, 1, 2), tS(1, 0x00), tS(1, 0x55)})})));
    ASSERT_EQ(plus.status, SCM_OK);
    const IrInstr* stu1 = unitInstrs(plus).at(0);
    EXPECT_EQ(irRegister(stu1->src[1].opType, stu1->src[1].reg, 11096), "t1.x");
    bool added = false;
    for (IrInstr* i : plus.body()) added = added || irText(i, plus.ds.get()) == "IADDI t1.x r2.x #0x1";
    EXPECT_TRUE(added);
    EXPECT_EQ(stu1->unitGroup & 63, 1);  // the GL client names the constant part
}

TEST(IltMemory, SharedMemoryReadsArePredicatedOutsidePixelShaders) {
    const Words pixelDecls = {tokens::sm4Op(101, 3), tokens::sm4Operand(2, 0, 0xF, 2, 1), 0, tokens::sm4Op(104, 2), 4};
    struct Row {
        const char* name;
        bool pixel;
        Words body;
        bool guarded;
        uint64_t used;  // shared-memory registers marked
    } rows[] = {
        {"raw, pixel", true, op4(293, {tD(0, 1), tS(1, 0x00), gS(0, 0x00)}), false, 1},
        {"raw, compute", false, op4(293, {tD(0, 1), tS(1, 0x00), gS(0, 0x00)}), true, 1},
        {"structured, pixel", true, op4(295, {tD(0, 1), tS(1, 0x00), l1(0), gS(1, 0x00)}), true, 2},
        {"structured, compute", false, op4(295, {tD(0, 1), tS(1, 0x00), l1(0), gS(1, 0x00)}), true, 2},
    };
    const Words decls = cat({dclTgsmRaw(0, 16), dclTgsmStructured(1, 8, 4)});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Words stream =
            r.pixel ? tokens::sm4Program(kPs50,
                                         cat({pixelDecls, decls, kIds, r.body, op4(182, {oD(0, 0xF), tS(0)}), ret4()}))
                    : computeStream(4, decls, cat({kIds, r.body}));
        Translated t(stream);
        ASSERT_EQ(t.status, SCM_OK);
        const IrInstr* rd = unitInstrs(t).at(0);
        ASSERT_EQ(rd->opcode, EU_SM_RD);
        bool guarded = false;
        for (const IrPredSlot& p : rd->pred) guarded = guarded || (p.enabled && p.reg == ILT_LANE_MASK_PRED);
        EXPECT_EQ(guarded, r.guarded);
        EXPECT_EQ(rd->counterOp, 2u);
        EXPECT_TRUE(rd->branchMark & IR_SIGNED);
        EXPECT_EQ(t.ds->tgsmUsedMask, r.used);
    }
}

TEST(IltMemory, StoreRawOfOtherClientsWidensTheMaskFromX) {
    // u1.xz becomes x, y, z: one STU of three dwords.
    Translated t(computeStream(3, dclUavRaw(1), cat({kIds, op4(294, {uD(1, 5), tS(1, 0x00), tS(2)})})), otherClient);
    ASSERT_EQ(t.status, SCM_OK);
    const std::vector<IrInstr*> units = unitInstrs(t);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]->opcode, EU_STU);
    EXPECT_EQ(maskCode(units[0]), 2u);
    EXPECT_EQ(units[0]->repeat, 2u);
}

struct AtomicRow {
    uint32_t opcode;
    uint32_t subOp;
    bool isSigned;
};
// Every atomic: its reduction sub-operation and sign.
constexpr AtomicRow kAtomics[] = {
    {297, 3, false}, {298, 4, false}, {299, 5, false}, {300, 9, false}, {301, 0, true},
    {302, 2, true},  {303, 1, true},  {304, 8, false}, {305, 7, false}, {308, 0, true},
    {309, 3, false}, {310, 4, false}, {311, 5, false}, {312, 6, false}, {313, 9, false},
    {314, 2, true},  {315, 1, true},  {316, 8, false}, {317, 7, false},
};

TEST(IltMemory, EveryAtomicOnRawTypedAndSharedMemory) {
    struct Target {
        const char* name;
        Words decls;
        bool shared;
        uint32_t opcode;
        uint32_t coords;
    } targets[] = {
        {"raw view", dclUavRaw(0), false, EU_REDUU, 1},
        {"typed 2D array view", dclUavTyped(0, 8), false, EU_REDUT, 3},
        {"raw shared memory", dclTgsmRaw(0, 64), true, EU_SM_REDU, 0},
    };
    for (const Target& target : targets) {
        for (const AtomicRow& a : kAtomics) {
            SCOPED_TRACE(std::string(target.name) + " opcode " + std::to_string(a.opcode));
            const bool withResult = a.opcode >= 308;
            const bool compare = a.opcode == 300 || a.opcode == 313;
            const Words mem = target.shared ? gD(0, 1) : uD(0, 1);
            Words operands = withResult ? cat({tD(3, 1), mem}) : mem;
            operands = cat({operands, tS(1), tS(2, 0x00)});
            if (compare) operands = cat({operands, tS(2, 0x55)});
            Words inst = op4(a.opcode, {operands});
            Translated t(computeStream(4, target.decls, cat({kIds, inst})));
            ASSERT_EQ(t.status, SCM_OK);
            const std::vector<IrInstr*> units = unitInstrs(t);
            ASSERT_EQ(units.size(), 1u);
            const IrInstr* r = units[0];
            EXPECT_EQ(r->opcode, target.opcode);
            EXPECT_EQ(r->subOp, a.subOp);
            EXPECT_EQ((r->branchMark & IR_SIGNED) != 0, a.isSigned);
            EXPECT_TRUE(r->pred[0].enabled);
            EXPECT_EQ(r->pred[0].reg, ILT_LANE_MASK_PRED);
            // With a result the destination is r3.x, without one the void register.
            if (withResult) {
                EXPECT_EQ(r->dstType, uint32_t(IR_REG_GENERAL));
                EXPECT_EQ(r->dstReg, 3u * 4);
            } else {
                EXPECT_EQ(r->dstType, uint32_t(IR_REG_VOID));
            }
            if (target.shared) {
                EXPECT_EQ(r->counterOp, 2u);
                EXPECT_EQ(r->repeat, compare ? 1u : 0u);
            } else {
                // Coordinates: the repeat, element number and coordinate mask.
                EXPECT_EQ(r->repeat, target.coords - 1 + (compare && target.coords == 1 ? 1 : 0));
                EXPECT_EQ(elementOf(r->src[0]), target.coords - 1);
                const uint32_t coordMask = (r->branchMark >> 6 & 3) | (r->flagsA[0] & 3) << 2;
                EXPECT_EQ(coordMask, (1u << target.coords) - 1);
                EXPECT_EQ(t.ds->uavAtomicMask, 1u);
                EXPECT_EQ(t.ds->uavReadOnlyMask & 1u, withResult ? 0u : 1u);
            }
            if (compare) {
                EXPECT_EQ(elementOf(r->src[1]), 1u);  // compare and new value in a pair
            }
        }
    }
}

TEST(IltMemory, AppendAndConsumeCounters) {
    struct Row {
        const char* name;
        uint32_t opcode;
        bool gl;
        std::vector<std::string> ir;
    } rows[] = {
        {"alloc, other clients: counter unit 15 at byte 4 x view",
         306,
         false,
         {"MOVIMM t0.x #0xc", "MOVIMM t1.x #0x1", "REDUU r3.x t0.x t1.x #0xf ?p2048.x"}},
        {"consume, other clients: the previous count minus 1",
         307,
         false,
         {"MOVIMM t0.x #0xc", "MOVIMM t1.x #0xffffffff", "REDUU t0.x t0.x t1.x #0xf ?p2048.x",
          "IADD r3.x t0.x #0xffffffff ?p2048.x"}},
        {"alloc of the GL client: address 0 of the view itself",
         306,
         true,
         {"MOVIMM t0.x #0x0", "MOVIMM t1.x #0x1", "REDUU r3.x t0.x t1.x #0x3 ?p2048.x"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Translated t(computeStream(4, dclUavRaw(3), op4(r.opcode, {tD(3, 1), uD(3, 1)})),
                     r.gl ? std::function<void(ScmClientInfo&)>{} : otherClient);
        ASSERT_EQ(t.status, SCM_OK);
        const std::vector<std::string> got = irTexts(t.body(), t.ds.get());
        EXPECT_EQ(got, r.ir) << quoted(got);
        const IrInstr* red = unitInstrs(t).at(0);
        EXPECT_EQ(red->unitGroup & 63, r.gl ? 3 : 15);
        EXPECT_EQ((red->flagsA[2] & IR_COUNTER_ACCESS) != 0, !r.gl);
        EXPECT_EQ((t.ds->counterFlags & 0x20) != 0, !r.gl);
    }
}

TEST(IltMemory, SharedMemoryLayoutAndZeroFill) {
    // Two raw blocks of 8 and 12 bytes: bases 0 and 8, 20 bytes in all,
    // which the description reports.
    Translated two(computeStream(1, cat({dclTgsmRaw(0, 8), dclTgsmRaw(1, 12)}), {}));
    ASSERT_EQ(two.status, SCM_OK);
    EXPECT_EQ(two.ds->tgsm[0].base, 0u);
    EXPECT_EQ(two.ds->tgsm[1].base, 8u);
    EXPECT_EQ(scmSharedMemoryWord(two.ds.get()), 20u);

    // A block whose size is not a multiple of 4 still fits inside the total.
    Translated odd(computeStream(1, cat({dclTgsmRaw(0, 6), dclTgsmRaw(1, 4)}), {}));
    ASSERT_EQ(odd.status, SCM_OK);
    EXPECT_EQ(odd.ds->tgsm[1].base, 8u);
    EXPECT_EQ(scmSharedMemoryWord(odd.ds.get()), 12u);

    // The zero fill of compute shaders with the client's option: four dwords
    // a store, the rest in one more, then the barrier.
    struct Fill {
        Words decl;
        std::vector<uint32_t> dwords;  // per SM_WR
    } fills[] = {
        {dclTgsmStructured(0, 12, 10), {4, 4, 4, 4, 4, 4, 4, 2}},
        {dclTgsmRaw(0, 4), {1}},
    };
    for (const Fill& f : fills) {
        Translated t(computeStream(1, f.decl, {}), [](ScmClientInfo& c) { c.optionBitsB |= 1; });
        ASSERT_EQ(t.status, SCM_OK);
        std::vector<uint32_t> dwords;
        uint32_t address = 0;
        for (const IrInstr* i : unitInstrs(t)) {
            ASSERT_EQ(i->opcode, EU_SM_WR);
            EXPECT_EQ(i->src[0].opType, uint32_t(IR_REG_IMMEDIATE));
            EXPECT_EQ(i->src[0].reg, address);
            address += 4;
            dwords.push_back(maskCode(i) + 1);
        }
        EXPECT_EQ(dwords, f.dwords);
        EXPECT_EQ(t.body().back()->opcode, EU_SYNC);
    }
    // Without the option nothing is emitted.
    Translated plain(computeStream(1, dclTgsmRaw(0, 64), {}));
    EXPECT_TRUE(unitInstrs(plain).empty());
}

TEST(IltMemory, DeclarationsFillTheViewAndResourceTables) {
    Translated t(computeStream(1,
                               cat({dclUavRaw(3), dclUavStructured(4, 16), dclUavTyped(5, 8, 0x4444), dclResourceRaw(2),
                                    dclResourceStructured(6, 32)}),
                               {}));
    ASSERT_EQ(t.status, SCM_OK);
    EXPECT_EQ(t.ds->uavs[3].dimension, 12);
    EXPECT_EQ(t.ds->uavs[4].dimension, 13);
    EXPECT_EQ(t.ds->uavs[5].dimension, 8);
    EXPECT_EQ(t.ds->uavs[5].returnType, 0x4444u);
    EXPECT_EQ(t.ds->resources[2].dimension, 12u);
    EXPECT_EQ(t.ds->resources[6].dimension, 13u);
    EXPECT_EQ(t.ds->program->ranges.count, 0u);
}

// Operands the program's declarations do not back are refused with the
// walk's status, never addressed.
TEST(IltMemory, UndeclaredOrUnaddressableMemoryIsRefused) {
    const struct {
        const char* name;
        Words decls;
        Words body;
    } rows[] = {
        {"load of a shared-memory register never declared", dclTgsmRaw(0, 16),
         op4(293, {tD(0, 1), tS(1, 0x00), gS(1, 0x00)})},
        {"store to a shared-memory register past the table", {}, op4(294, {gD(40, 1), tS(1, 0x00), tS(2)})},
        {"atomic on a view never declared", dclUavRaw(0), op4(301, {uD(1, 1), tS(1, 0x00), tS(2, 0x00)})},
        {"atomic on a temporary", {}, op4(301, {tD(3, 1), tS(1, 0x00), tS(2, 0x00)})},
        {"view past the 32 the tables hold", dclUavRaw(40), {}},
        {"shared memory past 4 GB", cat({dclTgsmRaw(0, 16), dclTgsmStructured(1, 0x10000, 0x10000)}), {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Translated t(computeStream(4, r.decls, cat({kIds, r.body})));
        EXPECT_EQ(t.status, SCM_E_INVALIDARG);
    }
}

// ---- Whole compiles through the exported entry.

std::vector<std::string> listing(GlCompile& c) {
    ListingSink sink;
    disListEuCode(c.attach(), c.info.code, c.codeWords(), &sink.out);
    c.ds->context = nullptr;
    return sink.lines;
}

bool names(const std::vector<std::string>& lines, const std::string& mnemonic) {
    for (const std::string& l : lines)
        if (l.size() > 13 && mnemonicOf(l.substr(13)) == mnemonic) return true;
    return false;
}

TEST(EuMemory, FamiliesReachEuCode) {
    const Words pixelDecls = {tokens::sm4Op(101, 3), tokens::sm4Operand(2, 0, 0xF, 2, 1), 0, tokens::sm4Op(104, 2), 4};
    const auto pixel = [&](const Words& decls, const Words& body) {
        return tokens::sm4Program(kPs50, cat({pixelDecls, decls, kIds, body, op4(182, {oD(0, 0xF), tS(0)}), ret4()}));
    };
    // Each program stores what it loads, so that nothing is dead.
    const struct {
        const char* name;
        Words stream;
        std::vector<std::string> mnemonics;
    } programs[] = {
        {"raw loads and stores of a view, compute",
         computeStream(
             4, dclUavRaw(1),
             cat({kIds, op4(293, {tD(0, 0xF), tS(1, 0x55), uS(1)}), op4(294, {uD(1, 0xF), tS(1, 0xAA), tS(0)})})),
         {"LDU", "STU"}},
        {"shared memory, raw and structured, compute",
         computeStream(
             4, cat({dclTgsmRaw(0, 256), dclTgsmStructured(1, 16, 8)}),
             cat({kIds, op4(294, {gD(0, 3), tS(1, 0x00), tS(2)}), op4(293, {tD(0, 3), tS(1, 0x00), gS(0)}),
                  op4(296, {gD(1, 0xF), tS(2, 0x00), l1(0), tS(0)}), op4(295, {tD(3, 0xF), tS(2, 0x00), l1(0), gS(1)}),
                  op4(294, {gD(0, 0xF), tS(1, 0x55), tS(3)})})),
         {"SM_RD", "SM_WR"}},
        {"typed views, compute",
         computeStream(4, cat({dclUavTyped(0, 3), dclUavTyped(1, 8)}),
                       cat({kIds, op4(291, {tD(0, 0xF), tS(1), uS(0)}), op4(292, {uD(1, 0xF), tS(1), tS(0)}),
                            op4(292, {uD(0, 0xF), tS(2), tS(0)})})),
         {"LDT", "STT"}},
        {"atomics with and without result, compute",
         computeStream(4, cat({dclUavRaw(0), dclTgsmRaw(0, 64)}),
                       cat({kIds, op4(308, {tD(3, 1), uD(0, 1), tS(1, 0x00), tS(2, 0x00)}),
                            op4(313, {tD(3, 2), gD(0, 1), tS(1, 0x00), tS(3, 0x00), tS(2, 0x55)}),
                            op4(305, {uD(0, 1), tS(1, 0x55), tS(3, 0x55)}), op4(294, {uD(0, 3), tS(1, 0xAA), tS(3)})})),
         {"REDUU", "SM_REDU"}},
        {"raw view and a read-only resource, pixel",
         pixel(cat({dclUavRaw(1), dclResourceRaw(0)}),
               cat({op4(293, {tD(0, 1), tS(1, 0x00), resS(0, 0x00)}), op4(294, {uD(1, 1), tS(1, 0x55), tS(0, 0x00)}),
                    op4(293, {tD(0, 0xE), tS(1, 0x00), uS(1)})})),
         {"SAMP_LD", "STU", "LDU"}},
        {"typed atomic, pixel",
         pixel(dclUavTyped(2, 3), op4(314, {tD(0, 1), uD(2, 1), tS(1), tS(2, 0x00)})),
         {"REDUT"}},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        GlCompile c(p.stream, false);
        ASSERT_EQ(c.result, 1u);
        ASSERT_GT(c.codeWords(), 0u);
        EXPECT_TRUE(c.roundTrips());
        expectListingMatchesCode(c.attach(), c.info.code, c.codeWords());
        c.ds->context = nullptr;
        const std::vector<std::string> lines = listing(c);
        for (const std::string& m : p.mnemonics) EXPECT_TRUE(names(lines, m)) << m;
    }
}

// A compute shader's declared shared memory reaches its description.
TEST(EuMemory, DescriptionReportsSharedMemoryAndGroupSize) {
    GlCompile c(computeStream(4, cat({dclTgsmRaw(0, 24), dclTgsmStructured(1, 16, 8)}),
                              cat({kIds, op4(294, {gD(1, 0xF), tS(1, 0x00), tS(2)})})),
                false);
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.desc.typeWords[0], 64u);
    EXPECT_EQ(c.desc.typeWords[3], 24u + 128u);
}

}  // namespace
