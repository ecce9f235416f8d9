// Integer, conversion and double-precision programs compiled through the
// exported entry into EU code: every code word unpacks into instruction words
// that pack back into it, the listing names the expected opcodes and its
// register operands are the words' fields, and double instructions name
// register pairs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eu_listing_check.h"
#include "gl_compile.h"
#include "int_double_streams.h"

namespace {

using namespace bectest;
using tokens::sm4Op;
using tokens::sm4Operand;

std::vector<std::string> listing(GlCompile& c) {
    ListingSink sink;
    disListEuCode(c.attach(), c.info.code, c.codeWords(), &sink.out);
    c.ds->context = nullptr;
    return sink.lines;
}

// The mnemonic a listing line names (after the predicate column).
std::string mnemonicAt(const std::string& line) {
    if (line.size() <= 13) return {};
    const size_t end = line.find_first_of(". _", 13);
    return line.substr(13, end == std::string::npos ? std::string::npos : end - 13);
}

// A pixel program writing o0 from r0; a compute program (without its
// thread-group declaration, which the translation does not take yet).
Words pixelProgram(uint32_t temps, const Words& body) {
    const Words decls = {sm4Op(101, 3), sm4Operand(2, 0, 0xF, 2, 1), 0, sm4Op(104, 2), temps};
    return tokens::sm4Program(kPs50, cat({decls, body, op4(182, {oD(0, 0xF), tS(0)}), ret4()}));
}
Words computeProgram(uint32_t temps, const Words& body) {
    const Words decls = {sm4Op(104, 2), temps};
    return tokens::sm4Program(kCs50, cat({decls, body, ret4()}));
}

const Words kValues = op4(182, {tD(0, 0xF), l4(7, 0xFFFFFFF9, 0x80000000, 9)});
const Words kDivisors = op4(182, {tD(1, 0xF), l4(2, 0xFFFFFFFE, 0xFFFFFFFF, 0)});
const Words kDoubles = op4(182, {tD(2, 0xF), l4(0, 0x3FF00000, 0, 0x40000000)});  // 1.0, 2.0

struct Program {
    const char* name;
    Words stream;
    bool vertex;
    std::vector<std::string> mnemonics;  // each named by some line of the listing
};

TEST(EuIntegerDouble, FamiliesReachEuCode) {
    const Program programs[] = {
        {"integer arithmetic, vertex 4.0",
         vertexProgram(kVs40, 3,
                       cat({kValues, kDivisors, op4(158, {tD(2, 0xF), tS(0), tS(1)}),
                            op4(166, {tD(1, 0xF), tD(2, 3), tS(0), tS(2)}), op4(168, {tD(0, 1), tS(2)}),
                            op4(212, {tD(0, 2), tS(1), tS(2)}), op4(669, {tD(0, 4), tS(1), tS(2)}),
                            op4(163, {tD(0, 8), tS(0), tS(1), tS(2)})})),
         true,
         {"IADD", "IMUL", "IMIN", "ICLAMP"}},
        {"shifts and compares, vertex 4.0",
         vertexProgram(kVs40, 3,
                       cat({kValues, kDivisors, op4(169, {tD(2, 1), tS(0), l1(33)}), op4(170, {tD(2, 2), tS(0), tS(1)}),
                            op4(213, {tD(2, 4), tS(0), l1(31)}), op4(160, {tD(2, 8), tS(0), tS(1)}),
                            op4(207, {tD(1, 1), tS(0), tS(1)}), op4(158, {tD(0, 0xF), tS(2), tS(1)})})),
         true,
         {"SHR", "SHL", "ICMP"}},
        {"integer division, vertex 4.0",
         vertexProgram(kVs40, 4,
                       cat({kValues, kDivisors, op4(206, {tD(2, 0xF), tD(3, 0xF), tS(0), tS(1)}),
                            op4(675, {tD(0, 0xF), tD(1, 0xF), tS(0), tS(1)}), op4(158, {tD(0, 0xF), tS(0), tS(2)}),
                            op4(158, {tD(1, 0xF), tS(1), tS(3)})})),
         true,
         {"FXTFP", "RCP", "FPTFX", "IMUL", "SEL", "XOR"}},
        {"conversions, selects and votes, pixel 5.0",
         pixelProgram(3,
                      cat({kValues, op4(171, {tD(1, 0xF), tS(0)}), op4(155, {tD(2, 0xF), tS(1)}),
                           op4(183, {tD(0, 3), tS(2), tS(0), tS(1)}), op4(654, {tD(0, 4), tS(2)}),
                           op4(713, {tD(0, 8), tS(1)}), op4(258, {tD(1, 3), tS(2)}), op4(259, {tD(1, 0xC), tS(0)})})),
         false,
         {"FXTFP", "FPTFX", "SEL", "IFALL", "B", "UNPACK", "FNCVT"}},
        {"doubles, vertex 5.0",
         vertexProgram(
             kVs50, 3,
             cat({kDoubles, op4(319, {tD(1, 3), tS(2, 0x44), tS(2, 0xEE)}),
                  op4(322, {tD(1, 0xC), tS(2, 0x44), tS(2, 0xEE)}), op4(323, {tD(0, 1), tS(2, 0x44), tS(2, 0xEE)}),
                  op4(329, {tD(0, 2), tS(1, 0x44)}), op4(330, {tD(0, 0xC), tS(0, 0x55)})})),
         true,
         {"DADD", "DMUL", "DCMP", "DPTFP", "FPTDP"}},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        GlCompile c(p.stream, p.vertex);
        ASSERT_EQ(c.result, 1u);
        ASSERT_GT(c.codeWords(), 0u);
        EXPECT_TRUE(c.roundTrips());
        expectListingMatchesCode(c.attach(), c.info.code, c.codeWords());
        c.ds->context = nullptr;
        const std::vector<std::string> lines = listing(c);
        for (const std::string& m : p.mnemonics) {
            bool found = false;
            for (const std::string& l : lines) found = found || mnemonicAt(l) == m;
            EXPECT_TRUE(found) << m;
        }
        // A double instruction names register pairs: its destination and
        // sources start on an even register.
        for (uint32_t k = 0; k < c.codeWords(); ++k) {
            const uint64_t w = c.code()[2 * k];
            const uint32_t major = uint32_t(w >> 32) & 0xFF;
            if (major != (EU_DADD >> 24) && major != (EU_DMUL >> 24)) continue;
            EXPECT_EQ((w >> 40) & 1, 0u) << "destination of word " << k;
            EXPECT_EQ(w & 1, 0u) << "source 0 of word " << k;
            EXPECT_EQ((w >> 12) & 1, 0u) << "source 1 of word " << k;
        }
    }
}

TEST(EuIntegerDouble, ComputeMixingIntegersAndDoublesCompiles) {
    GlCompile c(computeProgram(
                    6, cat({kValues, kDivisors, kDoubles, op4(260, {tD(3, 3), tD(4, 3), tS(0), tS(1)}),
                            op4(261, {tD(3, 0xC), tD(4, 0xC), tS(0), tS(1)}), op4(341, {tD(5, 1), tS(0), tS(1), tS(3)}),
                            op4(339, {tD(5, 0xC), tS(2, 0x44), tS(2, 0xEE), tS(2, 0x44)}),
                            op4(338, {tD(4, 3), tS(2, 0xEE), tS(2, 0x44)}), op4(680, {tD(3, 3), tS(2, 0xEE)}),
                            op4(687, {tD(3, 0xC), tS(2), tS(2, 0xEE)}), op4(344, {tD(4, 0xC), tS(5, 0x00)})})),
                false);
    ASSERT_EQ(c.result, 1u);
    EXPECT_TRUE(c.roundTrips());
    expectListingMatchesCode(c.attach(), c.info.code, c.codeWords());
    c.ds->context = nullptr;
}

// What a family still refuses is refused with the walk's status, whole.
TEST(EuIntegerDouble, RefusedOpcodesFailTheCompile) {
    for (const Words& refused : {op4(662, {tD(0, 1), tS(1), tS(2), tS(3)}),  // pack
                                 op4(663, {tD(0, 1), tS(1), tS(2)})}) {      // unpack
        GlCompile c(vertexProgram(kVs40, 2, refused), true);
        EXPECT_EQ(c.result, 0u);
    }
}

}  // namespace
