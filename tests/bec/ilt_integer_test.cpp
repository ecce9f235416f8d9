// Integer arithmetic, shifts and integer compares, integer division,
// conversions, selects and votes from token streams to IR: one golden list
// per case, with the flags the encoder reads checked where they matter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "int_double_streams.h"
#include "ir_text.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kCs50Token = 0xFFFA0500;  // compute 5.0, as the front end normalises it

struct Golden {
    const char* name;
    Words stream;
    std::vector<std::string> ir;
};

std::string quoted(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\"" + l + "\", ";
    return s;
}

void expectGolden(const Golden& g, uint32_t version = kVs40) {
    SCOPED_TRACE(g.name);
    Translated t(tokens::sm4Program(version, cat({g.stream, ret4()})));
    ASSERT_EQ(t.status, SCM_OK);
    const std::vector<std::string> got = irTexts(t.body(), t.ds.get());
    EXPECT_EQ(got, g.ir) << quoted(got);
}

TEST(IltInteger, EachOpcodeOnASmallStream) {
    const Golden rows[] = {
        {"iadd of an immediate 0 component is a move, the rest IADDI",
         op4(158, {tD(0, 3), tS(1), l4(0, 5, 0, 0)}),
         {"MOV r0.x r1.x", "IADDI r0.y r1.y #0x5"}},
        {"iadd of two zero immediates moves source 1",
         op4(158, {tD(0, 1), l4(0, 0, 0, 0), l4(0, 0, 0, 0)}),
         {"MOV r0.x #0x0"}},
        {"ineg adds the negated source to 0", op4(168, {tD(0, 1), tS(1)}), {"IADD r0.x #0x0 -r1.x"}},
        {"imad: a wide IMUL into a temporary, then IADD per component",
         op4(163, {tD(0, 3), tS(1), tS(2), tS(3)}),
         {"IMUL t0.x r1.x r2.x", "IADD r0.x t0.x r3.x", "IMUL t0.x r1.y r2.y", "IADD r0.y t0.x r3.y"}},
        {"umul of the low word by 8 shifts by 3",
         op4(209, {nullD(), tD(0, 3), tS(1), l1(8)}),
         {"SHLI r0.x r1.x #0x3", "SHLI r0.y r1.y #0x3"}},
        {"umul by 1 is a move", op4(209, {nullD(), tD(0, 1), tS(1), l1(1)}), {"MOV r0.x r1.x"}},
        {"umul by 0 moves 0", op4(209, {nullD(), tD(0, 1), l1(0), tS(1)}), {"MOVIMM r0.x #0x0"}},
        {"imul with the high word discarded still multiplies, moves the low word",
         op4(166, {nullD(), tD(0, 1), tS(1), tS(2)}),
         {"IMUL t0.x r1.x r2.x", "MOV r0.x t0.x"}},
        {"imul: high word to destination 0, low word to destination 1",
         op4(166, {tD(0, 1), tD(3, 1), tS(1), tS(2)}),
         {"IMUL t0.x r1.x r2.x", "MOV r0.x t0.y", "MOV r3.x t0.x"}},
        {"imax", op4(164, {tD(0, 1), tS(1), tS(2)}), {"IMAX r0.x r1.x r2.x"}},
        {"umin takes a short immediate", op4(212, {tD(0, 1), tS(1), l1(7)}), {"IMIN r0.x r1.x #0x7"}},
        {"iclamp", op4(669, {tD(0, 1), tS(1), tS(2)}), {"ICLAMP r0.x r1.x r2.x"}},
        {"uaddc: the carry read from the carry flag",
         op4(260, {tD(0, 1), tD(3, 1), tS(1), tS(2)}),
         {"IADD t0.x r1.x r2.x", "AND r3.x p1799.x #0x1", "MOV r0.x t0.x"}},
        {"usubb: the borrow from an unsigned compare",
         op4(261, {tD(0, 1), tD(3, 1), tS(1), tS(2)}),
         {"IADD t0.x r1.x -r2.x", "ICMP r3.x r1.x r2.x", "ANDI r3.x r3.x #0x1", "MOV r0.x t0.x"}},
    };
    for (const Golden& g : rows) expectGolden(g, kPs50);
}

TEST(IltLogic, ShiftsAndIntegerCompares) {
    const Golden rows[] = {
        {"ishl by an immediate 33 shifts by 1", op4(169, {tD(0, 1), tS(1), l1(33)}), {"SHLI r0.x r1.x #0x1"}},
        {"ishr by a register", op4(170, {tD(0, 1), tS(1), tS(2)}), {"SHR r0.x r1.x r2.x"}},
        {"ushr by an immediate", op4(213, {tD(0, 1), tS(1), l1(31)}), {"SHRI r0.x r1.x #0x1f"}},
        {"ieq", op4(160, {tD(0, 1), tS(1), tS(2)}), {"ICMP r0.x r1.x r2.x"}},
        {"ult", op4(207, {tD(0, 1), tS(1), tS(2)}), {"ICMP r0.x r1.x r2.x"}},
    };
    for (const Golden& g : rows) expectGolden(g, kPs50);
}

TEST(IltIntegerDivision, ShortcutsAndTheGeneralSequence) {
    const Golden rows[] = {
        {"udiv by an immediate 0: all ones, no reciprocal",
         op4(206, {tD(0, 1), tD(3, 1), tS(1), l1(0)}),
         {"MOVIMM t0.x #0x0", "MOVIMM t0.y #0x0", "MOVIMM t0.z #0x0", "MOVIMM t0.w #0x0", "MOVIMM t1.x #0xffffffff",
          "MOVIMM t2.x #0xffffffff", "MOV r0.x t1.x", "MOV r3.x t2.x"}},
        {"udiv by an immediate 2: shift and mask",
         op4(206, {tD(0, 1), tD(3, 1), tS(1), l1(2)}),
         {"MOVIMM t0.x #0x2", "MOVIMM t0.y #0x2", "MOVIMM t0.z #0x2", "MOVIMM t0.w #0x2", "SHRI t1.x r1.x #0x1",
          "AND t2.x r1.x #0x1", "MOV r0.x t1.x", "MOV r3.x t2.x"}},
        {"udiv: estimate, two corrections, predicated step, zero-divisor select",
         op4(206, {tD(0, 1), tD(3, 1), tS(1), tS(2)}),
         {"AND t2.x r1.x #0xffffff00",
          "FXTFP t3.x t2.x #0x7c0",
          "FXTFP t4.x r2.x #0x7c0",
          "RCP t5.x t4.x",
          "IADDI t5.x t5.x #0xfffffffd",
          "FMUL t6.x t3.x t5.x",
          "FPTFX t10.x t6.x #0x47c0",
          "IMUL t13.x t10.x r2.x",
          "MOV t7.x t13.y",
          "MOV t8.x t13.x",
          "IADD t11.x r1.x -t8.x",
          "FXTFP t9.x t11.x #0x7c0",
          "FMUL t6.x t9.x t5.x",
          "FPTFX t12.x t6.x #0x47c0",
          "IADD t10.x t10.x t12.x",
          "IMUL t14.x t12.x r2.x",
          "MOV t7.x t14.y",
          "MOV t8.x t14.x",
          "IADD t11.x t11.x -t8.x",
          "ICMP p1793.x t11.x r2.x",
          "IADDI t10.x t10.x #0x1 ?p1793.x",
          "IADD t11.x t11.x -r2.x ?p1793.x",
          "ICMPI p1793.x r2.x #0x0",
          "SEL t0.x t10.x #0xffffffff p1793.x",
          "SEL t1.x t11.x #0xffffffff p1793.x",
          "MOV r0.x t0.x",
          "MOV r3.x t1.x"}},
        {"umod alone (udiv, quotient null): the quotient's sum and step left out",
         op4(206, {nullD(), tD(3, 1), tS(1), tS(2)}),
         {"AND t2.x r1.x #0xffffff00",
          "FXTFP t3.x t2.x #0x7c0",
          "FXTFP t4.x r2.x #0x7c0",
          "RCP t5.x t4.x",
          "IADDI t5.x t5.x #0xfffffffd",
          "FMUL t6.x t3.x t5.x",
          "FPTFX t10.x t6.x #0x47c0",
          "IMUL t13.x t10.x r2.x",
          "MOV t7.x t13.y",
          "MOV t8.x t13.x",
          "IADD t11.x r1.x -t8.x",
          "FXTFP t9.x t11.x #0x7c0",
          "FMUL t6.x t9.x t5.x",
          "FPTFX t12.x t6.x #0x47c0",
          "IMUL t14.x t12.x r2.x",  // no IADD t10 t10 t12: the quotient is not wanted
          "MOV t7.x t14.y",
          "MOV t8.x t14.x",
          "IADD t11.x t11.x -t8.x",
          "ICMP p1793.x t11.x r2.x",
          "IADD t11.x t11.x -r2.x ?p1793.x",  // no IADDI t10 #0x1 under the predicate
          "ICMPI p1793.x r2.x #0x0",
          "SEL t1.x t11.x #0xffffffff p1793.x",
          "MOV r3.x t1.x"}},
        {"udiv, remainder null: the remainder's last step left out",
         op4(206, {tD(0, 1), nullD(), tS(1), tS(2)}),
         {"AND t2.x r1.x #0xffffff00",
          "FXTFP t3.x t2.x #0x7c0",
          "FXTFP t4.x r2.x #0x7c0",
          "RCP t5.x t4.x",
          "IADDI t5.x t5.x #0xfffffffd",
          "FMUL t6.x t3.x t5.x",
          "FPTFX t10.x t6.x #0x47c0",
          "IMUL t13.x t10.x r2.x",
          "MOV t7.x t13.y",
          "MOV t8.x t13.x",
          "IADD t11.x r1.x -t8.x",
          "FXTFP t9.x t11.x #0x7c0",
          "FMUL t6.x t9.x t5.x",
          "FPTFX t12.x t6.x #0x47c0",
          "IADD t10.x t10.x t12.x",
          "IMUL t14.x t12.x r2.x",
          "MOV t7.x t14.y",
          "MOV t8.x t14.x",
          "IADD t11.x t11.x -t8.x",
          "ICMP p1793.x t11.x r2.x",
          "IADDI t10.x t10.x #0x1 ?p1793.x",  // no IADD t11 -r2 under the predicate
          "ICMPI p1793.x r2.x #0x0",
          "SEL t0.x t10.x #0xffffffff p1793.x",
          "MOV r0.x t0.x"}},
        {"idiv: magnitudes, unsigned division, signs",
         op4(675, {tD(0, 1), tD(3, 1), tS(1), tS(2)}),
         {"AND t0.x r1.x #0x7fffffff",
          "AND t1.x r1.x #0x80000000",
          "NOR t2.x r1.x r1.x",
          "IADDI t2.x t2.x #0x1",
          "ICMPI p1792.x t1.x #0x0",
          "SEL t0.x t2.x t0.x p1792.x",
          "AND t3.x r2.x #0x7fffffff",
          "AND t4.x r2.x #0x80000000",
          "NOR t5.x r2.x r2.x",
          "IADDI t5.x t5.x #0x1",
          "ICMPI p1792.x t4.x #0x0",
          "SEL t3.x t5.x t3.x p1792.x",
          "AND t10.x t0.x #0xffffff00",
          "FXTFP t11.x t10.x #0x7c0",
          "FXTFP t12.x t3.x #0x7c0",
          "RCP t13.x t12.x",
          "IADDI t13.x t13.x #0xfffffffd",
          "FMUL t14.x t11.x t13.x",
          "FPTFX t18.x t14.x #0x47c0",
          "IMUL t21.x t18.x t3.x",
          "MOV t15.x t21.y",
          "MOV t16.x t21.x",
          "IADD t19.x t0.x -t16.x",
          "FXTFP t17.x t19.x #0x7c0",
          "FMUL t14.x t17.x t13.x",
          "FPTFX t20.x t14.x #0x47c0",
          "IADD t18.x t18.x t20.x",
          "IMUL t22.x t20.x t3.x",
          "MOV t15.x t22.y",
          "MOV t16.x t22.x",
          "IADD t19.x t19.x -t16.x",
          "ICMP p1793.x t19.x t3.x",
          "IADDI t18.x t18.x #0x1 ?p1793.x",
          "IADD t19.x t19.x -t3.x ?p1793.x",
          "ICMPI p1793.x t3.x #0x0",
          "SEL t8.x t18.x #0xffffffff p1793.x",
          "SEL t9.x t19.x #0xffffffff p1793.x",
          "MOV t6.x t8.x",
          "MOV t7.x t9.x",
          "XOR t1.x t1.x t4.x",
          "NOR t2.x t6.x t6.x",
          "IADDI t2.x t2.x #0x1",
          "NOR t5.x t7.x t7.x",
          "IADDI t5.x t5.x #0x1",
          "ICMPI p1792.x t3.x #0x0",
          "SEL t2.x t2.x t6.x p1792.x",
          "ICMPI p1792.x t1.x #0x0",
          "SEL t6.x t2.x t6.x p1792.x",
          "SEL t7.x t5.x t7.x p1792.x",
          "OR t2.x t1.x t6.x",
          "ICMPI p1792.x t6.x #0x0",
          "SEL r0.x t2.x t6.x p1792.x",
          "OR t5.x t1.x t7.x",
          "ICMPI p1792.x t7.x #0x0",
          "SEL r3.x t5.x t7.x p1792.x"}},
    };
    for (const Golden& g : rows) expectGolden(g, kPs50);
}

TEST(IltConversions, ConversionsSelectsAndVotes) {
    const Golden rows[] = {
        {"ftoi saturates", op4(155, {tD(0, 1), tS(1)}), {"FPTFX r0.x r1.x #0x47c0"}},
        {"movc of an immediate condition moves",
         op4(183, {tD(0, 0xF), l4(1, 0, 1, 0), tS(1), tS(2)}),
         {"MOV r0.x r1.x", "MOV r0.y r2.y", "MOV r0.z r1.z", "MOV r0.w r2.w"}},
        {"movc of one value both ways is one FMOV", op4(183, {tD(0, 1), tS(3), l1(7), l1(7)}), {"FMOV r0.x #0x7"}},
        {"movc compares into the scratch predicate and selects",
         op4(183, {tD(0, 1), tS(3), tS(1), tS(2)}),
         {"ICMP p769.x r3.x #0x0", "SEL r0.x r1.x r2.x p769.x"}},
        {"swapc writes destination 0 last, from its temporary",
         op4(270, {tD(1, 1), tD(2, 1), tS(3), tS(1), tS(2)}),
         {"ICMP p769.x r3.x #0x0", "SEL t0.x r2.x r1.x p769.x", "ICMP p769.x r3.x #0x0", "SEL r2.x r1.x r2.x p769.x",
          "MOV r1.x t0.x"}},
        {"any ORs the all-ones compares",
         op4(654, {tD(0, 1), tS(1)}),
         {"MOVIMM t1.x #0xffffffff", "MOVIMM t1.y #0xffffffff", "MOVIMM t1.z #0xffffffff", "MOVIMM t1.w #0xffffffff",
          "ICMP t0.x r1.x t1.x", "ICMP t0.y r1.y t1.y", "ICMP t0.z r1.z t1.z", "ICMP t0.w r1.w t1.w",
          "OR t1.x t0.x t0.y", "OR t1.x t1.x t0.z", "OR r0.x t1.x t0.w"}},
        {"all ANDs them",
         op4(655, {tD(0, 1), tS(1)}),
         {"MOVIMM t1.x #0xffffffff", "MOVIMM t1.y #0xffffffff", "MOVIMM t1.z #0xffffffff", "MOVIMM t1.w #0xffffffff",
          "ICMP t0.x r1.x t1.x", "ICMP t0.y r1.y t1.y", "ICMP t0.z r1.z t1.z", "ICMP t0.w r1.w t1.w",
          "AND t1.x t0.x t0.y", "AND t1.x t1.x t0.z", "AND r0.x t1.x t0.w"}},
        {"allInvocations: an IFALL diamond",
         op4(713, {tD(0, 1), tS(1)}),
         {"MOV t0.x r1.x", "IFALL t0.x", "MOVIMM t1.x #0x0", "B PDC[-1]", "MOVIMM t1.x #0xffffffff", "MOV r0.x t1.x"}},
        {"allInvocationsEqual tests the value and its complement",
         op4(715, {tD(0, 1), tS(1)}),
         {"MOV t0.x r1.x", "IFALL t0.x", "NOR t0.x t0.x t0.x", "IFALL t0.x", "MOVIMM t1.x #0x0", "B PDC[-1]",
          "MOVIMM t1.x #0xffffffff", "MOV r0.x t1.x"}},
        {"f32tof16 of the GL client: one UNPACK, two FNCVT",
         op4(258, {tD(0, 0xF), tS(1)}),
         {"UNPACK t0.x r1.x", "FNCVT r0.x t0.x", "FNCVT r0.y t0.y"}},
        {"f16tof32 of the GL client: two FNCVT and an OR",
         op4(259, {tD(0, 3), tS(1)}),
         {"FNCVT t0.x r1.x", "FNCVT t0.y r1.y", "OR r0.x t0.x t0.y", "OR r0.y t0.x t0.y"}},
    };
    for (const Golden& g : rows) expectGolden(g, kPs50);
}

TEST(IltDouble, EachOpcodeOnASmallStream) {
    const Golden rows[] = {
        {"dadd of one double: one FADD marked double", op4(319, {tD(0, 3), tS(1), tS(2)}), {"FADD r0.x r1.x r2.x"}},
        {"dadd of two doubles", op4(319, {tD(0, 0xF), tS(1), tS(2)}), {"FADD r0.x r1.x r2.x", "FADD r0.z r1.z r2.z"}},
        {"deq: one compare of a double, one result in x",
         op4(323, {tD(0, 1), tS(1, 0x44), tS(2, 0x44)}),
         {"FCMP t0.x r1.x r2.x", "MOV r0.x t0.x"}},
        {"dtof of the zw double into y writes y only", op4(329, {tD(0, 2), tS(1, 0xEE)}), {"DPTFP r0.y r1.z"}},
        {"ftod of .y into zw", op4(330, {tD(0, 0xC), tS(1, 0x55)}), {"FPTDP r0.z r1.y"}},
        {"a double source in a constant buffer is moved first",
         cat({cbDecl(), op4(319, {tD(0, 3), cbS(0, 1, 0x44), tS(2, 0x44)})}),
         {"MOV t0.x c1", "FADD r0.x t0.x r2.x"}},
        {"dmov reads a constant buffer in place",
         cat({cbDecl(), op4(327, {tD(0, 3), cbS(0, 1, 0x44)})}),
         {"FMOV r0.x c1"}},
        {"dmul", op4(322, {tD(0, 3), tS(1, 0x44), tS(2, 0x44)}), {"FMUL r0.x r1.x r2.x"}},
        {"dfma", op4(339, {tD(0, 3), tS(1, 0x44), tS(2, 0x44), tS(3, 0x44)}), {"FMA r0.x r1.x r2.x r3.x"}},
        {"dtoi", op4(342, {tD(0, 1), tS(1, 0x44)}), {"DPTFX r0.x r1.x #0x47c0"}},
        {"itod", op4(344, {tD(0, 3), tS(1, 0x00)}), {"FXTDP r0.x r1.x #0x7c0"}},
        // the swizzle's order, not the register order, picks the components
        {"itod of .zx: z into xy, x into zw",
         op4(344, {tD(0, 0xF), tS(1, 0x02)}),
         {"FXTDP r0.x r1.z #0x7c0", "FXTDP r0.z r1.x #0x7c0"}},
        {"ftod of .wy: w into xy, y into zw",
         op4(330, {tD(0, 0xF), tS(1, 0x07)}),
         {"FPTDP r0.x r1.w", "FPTDP r0.z r1.y"}},
        {"ddiv: reciprocal through single precision, then the product",
         op4(338, {tD(0, 3), tS(1, 0x44), tS(2, 0x44)}),
         {"DPTFP t1.x r2.x", "RCP t2.x t1.x", "FPTDP t0.x t2.x", "FMUL r0.x r1.x t0.x"}},
        {"drsq through single precision",
         op4(681, {tD(0, 3), tS(1, 0x44)}),
         {"DPTFP t0.x r1.x", "RSQ t1.x t0.x", "FPTDP r0.x t1.x"}},
        {"dround_ni", op4(683, {tD(0, 3), tS(1, 0x44)}), {"ROUND r0.x r1.x"}},
        {"isDNan tests the double converted to float",
         op4(691, {tD(0, 1), tS(1, 0x44)}),
         {"DPTFP t0.x r1.x", "ANDI t1.x t0.x #0x7fffffff", "ICMPI p1792.x t1.x #0x7f800000",
          "ICMPI p1792.y t1.x #0x7fffffff", "AND p1792.x p1792.x p1792.y", "SEL r0.x #0xffffffff #0x0 p1792.x"}},
        {"ddp4: two products, their sum",
         op4(699, {tD(0, 3), tS(1), tS(2)}),
         {"FMUL t0.x r1.x r2.x", "FMUL t0.z r1.z r2.z", "FADD r0.x t0.x t0.z"}},
        {"dmovc reads its three sources",
         op4(328, {tD(0, 3), tS(3, 0x00), tS(1, 0x44), tS(2, 0x44)}),
         {"ICMP p769.x r3.x #0x0", "SEL r0.x r1.x r2.x p769.x", "ICMP p769.y r3.x #0x0", "SEL r0.y r1.y r2.y p769.y"}},
        // the source compared with +inf (t4) and with 0 (t8) before the
        // steps; after the product the destination takes +inf (t6) or NaN
        // (t10) where those compares hold
        {"dsqrt: integer estimate, three Newton steps, the product, +inf and negatives",
         op4(680, {tD(0, 3), tS(1, 0x44)}),
         {"MOVIMM t0.z #0xc7b537a9",   "MOVIMM t0.w #0x5fe6eb50",
          "MOVIMM t1.z #0x0",          "MOVIMM t1.w #0x3fe00000",
          "MOVIMM t2.z #0x0",          "MOVIMM t2.w #0x3ff80000",
          "MOVIMM t3.z #0x1",          "MOVIMM t3.w #0x0",
          "MOVIMM t4.x #0x0",          "MOVIMM t4.y #0x7ff00000",
          "MOVIMM t4.z #0x0",          "MOVIMM t4.w #0x7ff00000",
          "MOVIMM t6.x #0x0",          "MOVIMM t6.y #0x7ff00000",
          "MOVIMM t6.z #0x0",          "MOVIMM t6.w #0x7ff00000",
          "FCMP t7.x r1.x t4.x",       "MOV t5.x t7.x",
          "FCMP t7.z r1.x t4.z",       "MOV t5.y t7.z",
          "MOVIMM t8.x #0x0",          "MOVIMM t8.y #0x0",
          "MOVIMM t8.z #0x0",          "MOVIMM t8.w #0x0",
          "MOVIMM t10.x #0x0",         "MOVIMM t10.y #0x7ff80000",
          "MOVIMM t10.z #0x0",         "MOVIMM t10.w #0x7ff80000",
          "FCMP t11.x r1.x t8.x",      "MOV t9.x t11.x",
          "FCMP t11.z r1.x t8.z",      "MOV t9.y t11.z",
          "SHRI t0.x r1.x #0x1",       "SHRI t0.y r1.y #0x1",
          "AND t1.x r1.y #0x1",        "SHLI t1.x t1.x #0x1f",
          "OR t0.x t0.x t1.x",         "NOR t0.x t0.x t0.x",
          "NOR t0.y t0.y t0.y",        "IADDC t0.x t0.x t3.z",
          "IADDC t0.x t0.z t0.x",      "FMUL t1.x t1.z r1.x",
          "FMUL t2.x t1.x t0.x",       "DFMA t3.x -t2.x t0.x t2.z",
          "FMUL t0.x t0.x t3.x",       "FMUL t2.x t1.x t0.x",
          "DFMA t3.x -t2.x t0.x t2.z", "FMUL t0.x t0.x t3.x",
          "FMUL t2.x t1.x t0.x",       "DFMA t3.x -t2.x t0.x t2.z",
          "FMUL t0.x t0.x t3.x",       "FMUL r0.x r1.x t0.x",
          "ICMP p769.x t5.x #0x0",     "SEL r0.x t6.x r0.x p769.x",
          "ICMP p769.y t5.x #0x0",     "SEL r0.y t6.y r0.y p769.y",
          "ICMP p769.x t9.x #0x0",     "SEL r0.x t10.x r0.x p769.x",
          "ICMP p769.y t9.x #0x0",     "SEL r0.y t10.y r0.y p769.y"}},
        {"dmod",
         op4(687, {tD(0, 3), tS(1, 0x44), tS(2, 0x44)}),
         {"DPTFP t7.x r2.x", "RCP t8.x t7.x", "FPTDP t6.x t8.x", "FMUL t0.x r1.x t6.x", "ROUND t1.x t0.x",
          "FMUL t2.x t1.x r2.x", "FADD r0.x r1.x -t2.x", "FCMP t9.x r0.x r2.x", "MOV t3.x t9.x", "MOVIMM t5.x #0x0",
          "FPTDP t4.x t5.x", "ICMP p769.x t3.x #0x0", "SEL r0.x r0.x t4.x p769.x", "ICMP p769.y t3.x #0x0",
          "SEL r0.y r0.y t4.y p769.y"}},
    };
    for (const Golden& g : rows) expectGolden(g, kCs50);
}

// The first instruction of `op` in a translated body.
const IrInstr* firstOf(const std::vector<IrInstr*>& body, uint32_t op) {
    for (const IrInstr* i : body)
        if (i->opcode == op) return i;
    return nullptr;
}

TEST(IltInteger, FlagsTheEncoderReads) {
    const auto body = [](Words w) {
        auto t = std::make_unique<Translated>(tokens::sm4Program(kPs50, cat({w, ret4()})));
        EXPECT_EQ(t->status, SCM_OK);
        return t;
    };
    // The wide multiply: two written components, repeat 1, no kept repeat;
    // signed for imul, unsigned for umul.
    for (const uint32_t op : {166u, 209u}) {
        SCOPED_TRACE(op);
        auto t = body(op4(op, {tD(0, 1), tD(3, 1), tS(1), tS(2)}));
        const IrInstr* mul = firstOf(t->body(), EU_IMUL);
        ASSERT_NE(mul, nullptr);
        EXPECT_EQ(irWriteMaskCode(mul), 1u);
        EXPECT_EQ(mul->repeat, 1u);
        EXPECT_EQ(mul->groupFlags2 & IR_GROUP2_KEEP_REPEAT, 0);
        EXPECT_EQ((mul->branchMark & IR_SIGNED) != 0, op == 166);
    }
    // uaddc's IADD sets the condition codes.
    auto carry = body(op4(260, {tD(0, 1), tD(3, 1), tS(1), tS(2)}));
    ASSERT_NE(firstOf(carry->body(), EU_IADD), nullptr);
    EXPECT_TRUE(firstOf(carry->body(), EU_IADD)->groupFlags2 & IR_SETS_CC);
    // Arithmetic shift and the signed compares carry the signed flag; the
    // logical shift and the unsigned compares do not. Codes of the compares.
    const struct {
        uint32_t op, eu, code;
        bool isSigned;
    } rows[] = {{170, EU_SHR, 0, true},  {213, EU_SHR, 0, false}, {160, EU_ICMP, 2, true},  {161, EU_ICMP, 3, true},
                {162, EU_ICMP, 4, true}, {167, EU_ICMP, 5, true}, {207, EU_ICMP, 4, false}, {208, EU_ICMP, 3, false},
                {164, EU_IMAX, 0, true}, {211, EU_IMAX, 0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.op);
        auto t = body(op4(r.op, {tD(0, 1), tS(1), tS(2)}));
        const IrInstr* i = firstOf(t->body(), r.eu);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ((i->branchMark & IR_SIGNED) != 0, r.isSigned);
        if (r.eu == EU_ICMP) {
            EXPECT_EQ(i->subOp, r.code);
        }
    }
    // msad: four bytes of four components, then the move of the sum.
    auto msad = body(op4(341, {tD(0, 1), tS(1), tS(2), tS(3)}));
    const std::vector<std::string> lines = irTexts(msad->body(), msad->ds.get());
    ASSERT_EQ(lines.size(), 4u + 4u * 40u + 1u);
    EXPECT_EQ(lines[4], "SHRI t1.x r1.x #0x0");
    EXPECT_EQ(lines[36], "SEL t3.x t3.x #0x0 p1792.x");  // a reference byte of 0 adds nothing
    EXPECT_EQ(lines.back(), "MOV r0.x t0.x");
}

TEST(IltIntegerDivision, TheCorrectionStepIsGuardedAndTheConversionsSaturate) {
    Translated t(tokens::sm4Program(kPs50, cat({op4(206, {tD(0, 1), tD(3, 1), tS(1), tS(2)}), ret4()})));
    ASSERT_EQ(t.status, SCM_OK);
    uint32_t guarded = 0, saturating = 0;
    for (const IrInstr* i : t.body()) {
        if (i->pred[1].enabled) ++guarded;
        if (i->opcode == EU_FPTFX) saturating += i->dstResultMod & 1;
        if (i->opcode == EU_ICMP) {
            EXPECT_EQ(i->subOp, 3u) << "r >= divisor";
        }
        if (i->opcode == EU_ICMPI) {
            EXPECT_EQ(i->subOp, 5u) << "divisor != 0";
        }
    }
    EXPECT_EQ(guarded, 2u);
    EXPECT_EQ(saturating, 2u);
}

TEST(IltConversions, HalfWordsVoteBranchesAndOtherClients) {
    // FNCVT's conversion words: subOp, counterOp, counterInc, lpcSel.
    const auto words = [](const IrInstr* i) {
        return std::vector<uint32_t>{i->subOp, i->counterOp, i->counterInc, i->lpcSel};
    };
    Translated gl(tokens::sm4Program(kPs50, cat({op4(258, {tD(0, 0xF), tS(1)}), ret4()})));
    ASSERT_EQ(gl.status, SCM_OK);
    const IrInstr* unpack = firstOf(gl.body(), EU_UNPACK);
    ASSERT_NE(unpack, nullptr);
    EXPECT_EQ(irWriteMaskCode(unpack), 1u);
    EXPECT_TRUE(unpack->src[0].elemFlags & IR_NO_REPEAT);
    EXPECT_EQ(unpack->groupFlags2 & 0x60, 0x40);
    EXPECT_EQ(words(firstOf(gl.body(), EU_FNCVT)), (std::vector<uint32_t>{0, 1, 0, 0}));
    // Another client: one FNCVT per written component.
    Translated other(tokens::sm4Program(kPs50, cat({op4(258, {tD(0, 0xF), tS(1)}), ret4()})),
                     [](ScmClientInfo& c) { c.clientKind = SCM_CLIENT_DEFAULTS; });
    ASSERT_EQ(other.status, SCM_OK);
    EXPECT_EQ(irTexts(other.body(), other.ds.get()),
              (std::vector<std::string>{"FNCVT r0.x r1.x", "FNCVT r0.y r1.y", "FNCVT r0.z r1.z", "FNCVT r0.w r1.w"}));
    for (const IrInstr* i : other.body()) EXPECT_EQ(words(i), (std::vector<uint32_t>{1, 0, 1, 0}));
    // The vote: both tests branch to the all-ones move, the skip to the
    // final move; their kinds.
    Translated vote(tokens::sm4Program(kPs50, cat({op4(715, {tD(0, 1), tS(1)}), ret4()})));
    ASSERT_EQ(vote.status, SCM_OK);
    const std::vector<IrInstr*> b = vote.body();
    ASSERT_EQ(b.size(), 8u);
    for (const uint32_t k : {1u, 3u}) {
        EXPECT_EQ(b[k]->opcode, EU_IFALL);
        EXPECT_EQ(b[k]->flowKind, 18u);
        EXPECT_EQ(b[k]->target, b[6]);
    }
    EXPECT_EQ(b[5]->opcode, EU_B);
    EXPECT_EQ(b[5]->flowKind, 1u);
    EXPECT_EQ(b[5]->target, b[7]);
    EXPECT_TRUE(b[6]->branchMark & IR_BRANCH_TARGET);
    EXPECT_TRUE(b[7]->branchMark & IR_BRANCH_TARGET);
}

TEST(IltDouble, MergedPairsCarryTheDoubleMark) {
    const auto translate = [](Words w) {
        auto t = std::make_unique<Translated>(tokens::sm4Program(kCs50, cat({w, ret4()})));
        EXPECT_EQ(t->status, SCM_OK);
        return t;
    };
    const auto elements = [](const IrOperand& o) { return (o.elemFlags >> 2) & 0xFu; };
    // dadd of two doubles: two instructions, each two elements, repeat 1.
    auto add = translate(op4(319, {tD(0, 0xF), tS(1), tS(2)}));
    ASSERT_EQ(add->body().size(), 2u);
    for (const IrInstr* i : add->body()) {
        EXPECT_TRUE(i->encodeFlags & IR_ENCODE_DOUBLE);
        EXPECT_EQ(i->repeat, 1u);
        EXPECT_EQ(irWriteMaskCode(i), 1u);
        EXPECT_EQ(elements(i->src[0]), 1u);
        EXPECT_EQ(elements(i->src[1]), 1u);
    }
    // One 32-bit result of a compare; one 32-bit source of a conversion.
    auto eq = translate(op4(323, {tD(0, 1), tS(1, 0x44), tS(2, 0x44)}));
    ASSERT_NE(firstOf(eq->body(), EU_FCMP), nullptr);
    EXPECT_EQ(irWriteMaskCode(firstOf(eq->body(), EU_FCMP)), 0u);
    auto toDouble = translate(op4(330, {tD(0, 0xC), tS(1, 0x55)}));
    const IrInstr* fptdp = firstOf(toDouble->body(), EU_FPTDP);
    ASSERT_NE(fptdp, nullptr);
    EXPECT_EQ(fptdp->subOp, 1u);
    EXPECT_EQ(elements(fptdp->src[0]), 0u);
    EXPECT_EQ(irWriteMaskCode(fptdp), 1u);
    // dfma's third source is a pair too.
    auto fma = translate(op4(339, {tD(0, 3), tS(1), tS(2), tS(3)}));
    ASSERT_NE(firstOf(fma->body(), EU_FMA), nullptr);
    EXPECT_EQ(elements(firstOf(fma->body(), EU_FMA)->src[2]), 1u);
    // A swizzle that reads no aligned pair (x and z) emits no compare.
    auto odd = translate(op4(323, {tD(0, 1), tS(1, 0x88), tS(2, 0x88)}));
    EXPECT_TRUE(odd->body().empty());
}

// The expansions of many instructions pass a failed step up: a compile never
// goes on with part of a division or a byte sum.
TEST(IltInteger, AFailedStepFailsTheExpansion) {
    const struct {
        const char* name;
        uint32_t opcode, operands, destinations, sources;
    } rows[] = {
        {"msad", 341, 0x39, 1, 3},
        {"udiv", 206, 0x19, 2, 2},
        {"idiv", 675, 0x19, 2, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto instr = [&](Bench& b) {
            IlInstr i = b.il(r.opcode);
            i.ilOperandMask = r.operands;
            // Four components: enough instructions that the IR memory grows.
            i.ilDst[0] = dst(ILT_TEMP, 0);
            i.ilDst[1] = r.destinations == 2 ? dst(ILT_TEMP, 9) : dst(ILT_NULL, 0, 0);
            for (uint32_t s = 0; s < r.sources; ++s) i.ilSrc[s] = src(ILT_TEMP, s + 1);
            return i;
        };
        uint64_t calls = 0;
        {
            Bench b(kCs50Token);
            resetAllocLog();
            ASSERT_EQ(b.run(instr(b)), 1);
            calls = allocLog().calls;
        }
        ASSERT_GT(calls, 0u);
        for (uint64_t k = 1; k <= calls; ++k) {
            Bench b(kCs50Token);
            resetAllocLog(k);
            EXPECT_EQ(b.run(instr(b)), 0) << "allocation " << k;
            EXPECT_EQ(b.ds->program->walkOutOfMemory, 1u);
        }
    }
}

}  // namespace

namespace {

// The translated division run instruction by instruction on the values of
// its registers: what the EU computes for the IR the expansion emits.
struct IrRun {
    std::map<uint64_t, uint32_t> regs;  // (type << 32 | number) -> value

    static uint64_t key(uint32_t type, uint32_t reg) { return uint64_t(type) << 32 | reg; }
    uint32_t read(const IrOperand& o) {
        uint32_t v = o.opType == IR_REG_IMMEDIATE ? o.reg : regs[key(o.opType, o.reg)];
        if (o.mods & 1) v = 0u - v;
        return v;
    }
    float readF(const IrOperand& o) {
        uint32_t v = o.opType == IR_REG_IMMEDIATE ? o.reg : regs[key(o.opType, o.reg)];
        if (o.mods & 1) v ^= 0x80000000u;
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    static uint32_t bits(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    }
    bool compare(uint32_t code, uint32_t a, uint32_t b, bool isSigned) {
        const int64_t x = isSigned ? int64_t(int32_t(a)) : int64_t(a), y = isSigned ? int64_t(int32_t(b)) : int64_t(b);
        switch (code) {
        case 2: return x == y;
        case 3: return x >= y;
        case 4: return x < y;
        case 5: return x != y;
        default: ADD_FAILURE() << "compare code " << code; return false;
        }
    }
    void run(const std::vector<IrInstr*>& body) {
        for (const IrInstr* i : body) {
            bool guarded = true;
            for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k)
                if (i->pred[k].enabled)
                    guarded =
                        guarded && ((regs[key(IR_REG_PREDICATE, i->pred[k].reg)] != 0) != (i->pred[k].negated != 0));
            if (!guarded) continue;
            const bool isSigned = i->branchMark & IR_SIGNED;
            const uint32_t a = read(i->src[0]), b = read(i->src[1]);
            uint32_t r = 0;
            switch (i->opcode) {
            case EU_MOV:
            case EU_MOVIMM: r = a; break;
            case EU_IADD:
            case EU_IADDI: r = a + b; break;
            case EU_AND:
            case EU_ANDI: r = a & b; break;
            case EU_OR: r = a | b; break;
            case EU_XOR: r = a ^ b; break;
            case EU_NOR: r = ~(a | b); break;
            case EU_SHRI:
            case EU_SHR: r = isSigned ? uint32_t(int32_t(a) >> (b & 31)) : a >> (b & 31); break;
            case EU_IMAX: r = isSigned ? uint32_t(std::max(int32_t(a), int32_t(b))) : std::max(a, b); break;
            case EU_IMIN: r = isSigned ? uint32_t(std::min(int32_t(a), int32_t(b))) : std::min(a, b); break;
            case EU_ICMP:
            case EU_ICMPI: r = compare(i->subOp, a, b, isSigned); break;
            case EU_SEL: r = read(i->src[2]) ? a : b; break;
            case EU_IMUL: {
                const uint64_t p = isSigned ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) : uint64_t(a) * b;
                r = uint32_t(p);
                if (irWriteMaskCode(i) == 1) regs[key(i->dstType, i->dstReg + 1)] = uint32_t(p >> 32);
                break;
            }
            case EU_FXTFP: r = bits(isSigned ? float(int32_t(a)) : float(a)); break;
            case EU_FPTFX: {
                // Toward zero, saturating to the unsigned range.
                const double v = std::trunc(double(readF(i->src[0])));
                r = std::isnan(v) || v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
                break;
            }
            case EU_RCP: r = bits(1.0f / readF(i->src[0])); break;
            case EU_FMUL: r = bits(readF(i->src[0]) * readF(i->src[1])); break;
            default: ADD_FAILURE() << "no evaluation of " << euFindOpcode(i->opcode)->mnemonic; return;
            }
            regs[key(i->dstType, i->dstReg)] = r;
        }
    }
};

// Quotient and remainder of the division `opcode` of x by y (a register, or
// the immediate when `immediate`), as the translated IR computes them; only
// the results of `wanted` (bit 0 the quotient, bit 1 the remainder) have a
// destination.
std::pair<uint32_t, uint32_t> divide(uint32_t opcode, uint32_t x, uint32_t y, bool immediate, uint32_t wanted = 3) {
    Translated t(
        tokens::sm4Program(kPs50, cat({op4(opcode, {wanted & 1 ? tD(0, 1) : nullD(), wanted & 2 ? tD(3, 1) : nullD(),
                                                    tS(1), immediate ? l1(y) : tS(2)}),
                                       ret4()})));
    EXPECT_EQ(t.status, SCM_OK);
    IrRun run;
    run.regs[IrRun::key(IR_REG_GENERAL, 1 * 4)] = x;
    run.regs[IrRun::key(IR_REG_GENERAL, 2 * 4)] = y;
    run.run(t.body());
    return {run.regs[IrRun::key(IR_REG_GENERAL, 0)], run.regs[IrRun::key(IR_REG_GENERAL, 3 * 4)]};
}

TEST(IltIntegerDivision, ResultsOfTheExpansion) {
    const struct {
        const char* name;
        uint32_t opcode, x, y;
        bool immediate;
        uint32_t quotient, remainder;
    } rows[] = {
        {"by a register 0", 206, 12345, 0, false, 0xFFFFFFFF, 0xFFFFFFFF},
        {"by an immediate 0", 206, 12345, 0, true, 0xFFFFFFFF, 0xFFFFFFFF},
        {"by an immediate 2, logical", 206, 0xFFFFFFFF, 2, true, 0x7FFFFFFF, 1},
        {"by an immediate 1", 206, 77, 1, true, 77, 0},
        {"by an immediate 3", 206, 100, 3, true, 33, 1},
        {"all ones by all ones", 206, 0xFFFFFFFF, 0xFFFFFFFF, false, 1, 0},
        {"7 by the sign bit", 206, 7, 0x80000000, false, 0, 7},
        {"large by small", 206, 0xFFFFFFFF, 7, false, 0x24924924, 3},
        {"large by large", 206, 0xFFFFFFF0, 0x10001, false, 0xFFFE, 0xFFF2},
        {"a multiple, the last step taken", 206, 4294967291u - 4294967291u % 65521u, 65521, false, 4294967291u / 65521u,
         0},
        {"a prime by a small odd number", 206, 4294967291u, 9, false, 4294967291u / 9u, 4294967291u % 9u},
        {"-7 by 2", 675, uint32_t(-7), 2, false, uint32_t(-3), uint32_t(-1)},
        {"7 by -2", 675, 7, uint32_t(-2), false, uint32_t(-3), uint32_t(-1)},
        {"-7 by -2", 675, uint32_t(-7), uint32_t(-2), false, 3, 1},
        {"INT_MIN by -1", 675, 0x80000000, 0xFFFFFFFF, false, 0x80000000, 0},
        {"a positive value by 0", 675, 5, 0, false, 0xFFFFFFFF, 0xFFFFFFFF},
        {"a negative value by 0", 675, uint32_t(-5), 0, false, 0xFFFFFFFF, 0x80000001},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto [q, rem] = divide(r.opcode, r.x, r.y, r.immediate);
        EXPECT_EQ(q, r.quotient);
        EXPECT_EQ(rem, r.remainder);
        // Each result alone, its steps only.
        EXPECT_EQ(divide(r.opcode, r.x, r.y, r.immediate, 1).first, r.quotient) << "the quotient alone";
        EXPECT_EQ(divide(r.opcode, r.x, r.y, r.immediate, 2).second, r.remainder) << "the remainder alone";
    }
}

// The first-bit searches as the translated IR computes them, against the
// host's: every single bit, every run of ones from bit 0 (the values whose
// conversion to a float would round up into the next power of two), those
// values and one past them, the sign bit's neighbours and pseudo-random
// words.
TEST(IltBitSearches, FirstBitsOfEdgeAndRandomWords) {
    constexpr uint32_t kHi = 263, kLo = 264, kShi = 265;
    std::vector<uint32_t> words = {0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x80000001, 0xFFFFFF00, 0xFFFFFF80};
    for (uint32_t k = 0; k < 32; ++k) {
        const uint32_t bit = 1u << k, ones = bit | (bit - 1);
        for (uint32_t w : {bit, ones, ones + 1, ~bit, ~ones, bit + 1, bit - 1}) words.push_back(w);
    }
    uint32_t x = 0x2545F491;
    for (int k = 0; k < 64; ++k) words.push_back(x = x * 1664525u + 1013904223u);
    auto search = [](uint32_t opcode, uint32_t w) {
        Translated t(tokens::sm4Program(kPs50, cat({op4(opcode, {tD(0, 1), tS(1)}), ret4()})));
        EXPECT_EQ(t.status, SCM_OK);
        IrRun run;
        run.regs[IrRun::key(IR_REG_GENERAL, 1 * 4)] = w;
        run.run(t.body());
        return run.regs[IrRun::key(IR_REG_GENERAL, 0)];
    };
    for (const uint32_t w : words) {
        SCOPED_TRACE(std::to_string(w));
        const uint32_t inverted = int32_t(w) < 0 ? ~w : w;
        EXPECT_EQ(search(kHi, w), w ? uint32_t(__builtin_clz(w)) : 0xFFFFFFFFu) << "firstbit_hi";
        EXPECT_EQ(search(kLo, w), w ? uint32_t(__builtin_ctz(w)) : 0xFFFFFFFFu) << "firstbit_lo";
        EXPECT_EQ(search(kShi, w), inverted ? uint32_t(__builtin_clz(inverted)) : 0xFFFFFFFFu) << "firstbit_shi";
    }
}

// A constant divisor's reciprocal road against the register road and the
// exact results: divisors of both of its forms (the 32-bit multiplier and
// the one that would need a 33rd bit), odd and even, small and near the top,
// each over dividends at the edges where a multiplier that errs shows first.
TEST(IltIntegerDivision, AConstantDivisorMatchesTheRegisterRoad) {
    const uint32_t divisors[] = {3,     5,          6,          7,          9,          10,         11,
                                 12,    13,         25,         100,        641,        1000,       65521,
                                 65537, 1000000007, 0x7FFFFFFF, 0x80000001, 0xAAAAAAAB, 0xFFFFFFFE, 0xFFFFFFFF};
    for (const uint32_t v : divisors) {
        std::vector<uint32_t> dividends = {0, 1, v - 1, v, v + 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
        for (uint64_t mult : {2ull, 3ull, 1000ull, 0xFFFFFFFFull / v, 0xFFFFFFFFull / v - 1}) {
            const uint64_t at = mult * v;
            if (at > 0 && at <= 0xFFFFFFFFull) {
                dividends.push_back(uint32_t(at));
                dividends.push_back(uint32_t(at - 1));
            }
        }
        uint32_t x = 0x9E3779B9u ^ v;
        for (int k = 0; k < 8; ++k) dividends.push_back(x = x * 1664525u + 1013904223u);
        for (const uint32_t n : dividends) {
            SCOPED_TRACE(std::to_string(n) + " / " + std::to_string(v));
            const auto byImmediate = divide(206, n, v, true);
            EXPECT_EQ(byImmediate.first, n / v);
            EXPECT_EQ(byImmediate.second, n % v);
            EXPECT_EQ(byImmediate, divide(206, n, v, false)) << "the register road";
            EXPECT_EQ(divide(206, n, v, true, 1).first, n / v) << "the quotient alone";
            EXPECT_EQ(divide(206, n, v, true, 2).second, n % v) << "the remainder alone";
        }
    }
}

}  // namespace

namespace {

using namespace bectest;

// A double instruction whose immediate or constant source must be copied
// into a temporary before it is read as pairs fails when the copy does: it
// never goes on reading the source in place. The IR memory grows at a place
// that moves with the instructions before; each place is failed in turn.
TEST(IltDouble, AFailedSourceCopyFailsTheInstruction) {
    constexpr uint32_t kDadd = 319;
    const struct {
        const char* name;
        IlSource second;
    } rows[] = {
        {"immediate", imm(0, 0x3FF00000, 0, 0x40000000)},
        {"constant buffer", src(ILT_CONST_BUFFER, 3)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto add = [&](Bench& b, uint32_t n) {
            IlInstr i = b.il(kDadd);
            i.ilOperandMask = 0x19;
            i.ilDst[0] = dst(ILT_TEMP, n % 8);
            i.ilSrc[0] = src(ILT_TEMP, 10 + n % 8);
            i.ilSrc[1] = r.second;
            return b.run(i);
        };
        // Instructions up to the first growth of the IR memory.
        uint32_t before = 0;
        {
            Bench b(kCs50Token);
            resetAllocLog();
            while (allocLog().calls == 0 && before < 4096) ASSERT_EQ(add(b, before++), 1);
        }
        ASSERT_LT(before, 4096u);
        for (uint32_t k = 1; k <= 3; ++k) {
            Bench b(kCs50Token);
            resetAllocLog(k);
            int ok = 1;
            for (uint32_t n = 0; ok && n < before * (k + 1); ++n) ok = add(b, n);
            EXPECT_EQ(ok, 0) << "growth " << k;
        }
    }
}

}  // namespace
