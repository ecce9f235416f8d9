// Register operand tokens: kind, address, scale kind, HP mode and the errors.
#include <gtest/gtest.h>

#include "oclasm_fixture.h"

using namespace oclasm;

namespace {

struct RegisterCase {
    const char* token;
    int kind;
    int64_t address;
    int scale;
    bool hp;
    uint32_t error;  // 0: none
};

const RegisterCase kRegisterCases[] = {
    {"R0", 1, 0, 0, false, 0},          {"R207", 1, 207, 0, false, 0},
    {"R208", 1, -1, 0, false, 16},      {"R0x10", 1, 16, 0, false, 0},
    {"R010", 1, 10, 0, false, 0},       {"R99999999999999999999", 1, -1, 0, false, 16},
    {"HR3", 1, 3, 0, true, 0},          {"P15", 6, 223, 0, false, 0},
    {"P16", 6, -1, 0, false, 17},       {"SR7", 3, 231, 0, false, 0},
    {"SR8", 3, -1, 0, false, 19},       {"HSR8", 3, 232, 0, true, 0},
    {"HSR16", 3, -1, 0, true, 19},      {"LPC1", 4, 225, 0, false, 0},
    {"LPC2", 4, -1, 0, false, 21},      {"LINK2", 7, 230, 0, true, 0},
    {"LINK4", 7, -1, 0, true, 20},      {"SFWD0", 10, 242, 0, false, 0},
    {"SFWD2", 12, 244, 0, false, 0},    {"SFWD3", -1, -1, 0, false, 24},
    {"SFWDD", 13, 245, 0, false, 0},    {"IFWD", 14, 246, 0, false, 0},
    {"ACC", 9, 241, 0, false, 0},       {"NULL", 8, 240, 0, false, 0},
    {"XNULLY", 8, 240, 0, false, 0},    {"HP_VOID", 8, 240, 0, true, 0},
    {"CB[1023]", 2, 1023, 2, false, 0}, {"CB[1024]", 2, -1, 2, false, 18},
    {"CB[R3]", 33, 3, 3, false, 0},     {"CB[ILPC1]", 37, 223, 3, false, 0},
    {"CB[LINK1]", 38, 229, 3, true, 0}, {"CB[SR2]", 35, 226, 3, false, 0},
    {"CB[1", -1, -1, 0, false, 15},     {"R[R5]", 17, 5, 1, false, 0},
    {"R[SR1]", 19, 225, 1, false, 0},   {"R[LPC0]", 20, 224, 1, false, 0},
    {"R[ILPC0]", 21, 222, 1, false, 0}, {"HR[HR3]", 17, 3, 1, true, 0},
    {"R[HR3]", 17, 3, 1, false, 15},  // HP of the index differs from the token's
    {"R[X1]", -1, -1, 0, false, 15},    {"R]", -1, -1, 0, false, 15},
    {"FP_HALF", 15, 215, 1, false, 0},  {"DP_ZERO", 15, 208, 1, false, 0},
    {"HP_ZERO", 15, 208, 1, true, 0},   {"FP_ONEEIGHT", 15, 217, 1, false, 0},
    {"CCR_LT0", 16, 240, 1, false, 0},  {"HP_CCR_NAN", 16, 248, 1, true, 0},
    {"CCR_XX", 16, -1, 1, false, 22},   {"QQ", -1, -1, 0, false, 15},
    {"", -1, -1, 0, false, 15},
};

TEST(RegisterOperands, EveryKindAndError) {
    for (const RegisterCase& c : kRegisterCases) {
        SCOPED_TRACE(c.token);
        oclasm_test::ParserFixture f;
        f.parser.setSource("", 1);
        std::string text = c.token;
        int scale = -9;
        int64_t address = -9;
        bool hp = false;
        int kind = f.parser.parse_register_info(text, scale, address, hp);
        EXPECT_EQ(kind, c.kind);
        if (c.kind >= 0) {
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(scale, c.scale);
            EXPECT_EQ(hp, c.hp);
        }
        if (c.error) {
            EXPECT_EQ(f.errors(), 1u);
            EXPECT_EQ(f.errorText(), "[ Line 1 err]:" + f.parser.errorText(c.error));
            EXPECT_NE(f.trace().find("##Err_Log: "), std::string::npos);
        } else {
            EXPECT_EQ(f.errors(), 0u) << f.errorText();
        }
    }
}

TEST(RegisterOperands, CbRangeMessageNamesTheOldLimit) {
    oclasm_test::ParserFixture f;
    f.parser.setSource("", 1);
    std::string text = "CB[1024]";
    int scale;
    int64_t address;
    bool hp;
    f.parser.parse_register_info(text, scale, address, hp);
    EXPECT_EQ(f.trace(), "##Err_Log: CB Range should be 0~511 when CB[IMM].");
}

struct DaCase {
    const char* token;
    uint64_t repeat;
    int result;
    const char* rest;
    bool error;
};

TEST(RegisterOperands, AbsoluteAndDisableAttribute) {
    const DaCase cases[] = {
        {"|R1|", 0, 1, "R1", false},         {"|R1|", 1, -1, "R1", true},   {"|R1", 0, -1, "R1", true},
        {"|R1.rp0|", 1, -1, "R1.rp0", true}, {"R1.rp0", 1, 1, "R1", false}, {"R1.rp0", 0, -1, "R1", true},
        {"R1", 3, 0, "R1", false},
    };
    for (const DaCase& c : cases) {
        SCOPED_TRACE(c.token);
        oclasm_test::ParserFixture f;
        f.parser.setSource("", 1);
        std::string text = c.token;
        bool da = false;
        EXPECT_EQ(f.parser.parse_src_da(text, da, c.repeat), c.result);
        EXPECT_EQ(text, c.rest);
        EXPECT_EQ(f.errors(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(f.errorText(), "[ Line 1 err]:" + f.parser.errorText(30));
        }
    }
}

}  // namespace
