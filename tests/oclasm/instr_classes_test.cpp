// Instruction classes read back from encoded words.
#include <gtest/gtest.h>

#include "oclasm_fixture.h"

using namespace oclasm;

namespace {

UINT128 wordWith(std::initializer_list<std::pair<const char*, uint64_t>> fields) {
    UINT128 w;
    for (auto& [name, v] : fields) setField(w, euField(name), v);
    return w;
}

TEST(InstrClasses, MajorCodesOfBothHalves) {
    uint64_t cat;
    // Category 7 decodes 6 bits: bits 34-39 = 28 is FMAD whatever bits 32-33 hold.
    UINT128 fmad = wordWith({{"L_MAJORCODE_6B", 28}});
    SET_VALUE_V7Q(3, fmad, 32, 2);
    EXPECT_EQ(CASMParser::parse_major_l(fmad, cat), 28u);
    EXPECT_EQ(cat, 7u);
    UINT128 sm = wordWith({{"H_MAJORCODE", 176}});
    EXPECT_EQ(CASMParser::parse_major_h(sm, cat), 352u);
    SET_VALUE_V7Q(1, sm, 95, 1);
    EXPECT_EQ(CASMParser::parse_major_h(sm, cat), 353u);
    EXPECT_EQ(CASMParser::parse_major_h(wordWith({{"H_MAJORCODE", 178}}), cat), 178u);
    UINT128 ild = wordWith({{"H_MAJORCODE", 224}});
    EXPECT_EQ(CASMParser::parse_major_h(ild, cat), 896u);
    SET_VALUE_V7Q(3, ild, 94, 2);
    EXPECT_EQ(CASMParser::parse_major_h(ild, cat), 899u);
    EXPECT_EQ(CASMParser::parse_major_h(wordWith({{"H_MAJORCODE", 228}}), cat), 228u);
    EXPECT_EQ(CASMParser::parse_major_h(wordWith({{"H_MAJORCODE_9B", 433}}), cat), 433u);
}

TEST(InstrClasses, ClassTestsOnCodes) {
    UINT128 empty;
    EXPECT_FALSE(CASMParser::be_mul_ALU_V7Q(empty));
    UINT128 fmadc = wordWith({{"L_MAJORCODE_6B", 29}});
    UINT128 andw = wordWith({{"L_MAJORCODE", 29}});
    EXPECT_TRUE(CASMParser::be_mul_ALU_V7Q(fmadc));
    EXPECT_FALSE(CASMParser::be_logical_ALU_V7Q(fmadc));
    EXPECT_TRUE(CASMParser::be_ACC_ALU_V7Q(fmadc));
    EXPECT_TRUE(CASMParser::be_logical_ALU_V7Q(andw));
    EXPECT_FALSE(CASMParser::be_mul_ALU_V7Q(andw));
    UINT128 fmov = wordWith({{"L_MAJORCODE", 49}});
    EXPECT_TRUE(CASMParser::be_mul_ALU_V7Q(fmov));
    UINT128 frexp = wordWith({{"L_MAJORCODE", 52}});
    EXPECT_TRUE(CASMParser::be_2DST_ALU_V7Q(frexp));
    EXPECT_FALSE(CASMParser::be_double_ALU_V7Q(frexp));
    UINT128 dfma = wordWith({{"L_MAJORCODE_6B", 31}});
    EXPECT_TRUE(CASMParser::be_double_ALU_V7Q(dfma));
    EXPECT_TRUE(CASMParser::be_2DST_ALU_V7Q(dfma));
    EXPECT_FALSE(CASMParser::be_post_smp_V7Q(wordWith({{"H_MAJORCODE", 204}})));
    EXPECT_TRUE(CASMParser::be_post_smp_V7Q(wordWith({{"H_MAJORCODE", 203}})));
    EXPECT_TRUE(CASMParser::be_sm_rd_V7Q(wordWith({{"H_MAJORCODE", 176}})));
    EXPECT_TRUE(CASMParser::be_uav_V7Q(wordWith({{"H_MAJORCODE_9B", 440}})));
    EXPECT_EQ(CASMParser::be_special_mov_V7Q(wordWith({{"L_MAJORCODE", 86}})), 2);
    EXPECT_EQ(CASMParser::NeedLINKOperatInstr(wordWith({{"BR_OPCODE", 5}})), 2);
    EXPECT_EQ(CASMParser::NeedLINKOperatInstr(wordWith({{"BR_OPCODE", 9}})), -1);
    EXPECT_TRUE(CASMParser::be_post_instr_V7Q(wordWith({{"H_MAJORCODE", 240}}).high));
}

TEST(InstrClasses, ConstantBufferBanksAndKinds) {
    int64_t v = 255;
    EXPECT_EQ(CASMParser::getCBHvalue(2, v), 0u);
    EXPECT_EQ(v, 255);
    v = 256;
    EXPECT_EQ(CASMParser::getCBHvalue(2, v), 1u);
    EXPECT_EQ(v, 0);
    v = 1023;
    EXPECT_EQ(CASMParser::getCBHvalue(2, v), 3u);
    EXPECT_EQ(v, 255);
    v = 1024;
    EXPECT_EQ(CASMParser::getCBHvalue(2, v), 0u);
    EXPECT_EQ(v, 1024);
    EXPECT_FALSE(CASMParser::cover_cb_crf(16));
    EXPECT_TRUE(CASMParser::cover_cb_crf(38));
    EXPECT_TRUE(CASMParser::cover_prf_ccr(16));
    EXPECT_EQ(CASMParser::get_cfmt_size(14), 0u);
    EXPECT_EQ(CASMParser::get_cfmt_size(8), 2u);
}

}  // namespace
