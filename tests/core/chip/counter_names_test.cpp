// The counter, draw-type and signature name tables.
#include "core/chip/counter_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TableCase {
    uint32_t mode;
    uint32_t cmuRows, gpcRows;
    const char* firstGpc;
    const char* lastGpc;
};

class CounterTables : public testing::TestWithParam<TableCase> {};

TEST_P(CounterTables, HaveTheirRowsInOrderAndEnd) {
    const TableCase& c = GetParam();
    EXPECT_EQ(hwmCounterInfoRows(CMU_COUNTER_INFO_V7Q[c.mode]), c.cmuRows);
    const HWM_COUNTER_INFO_V7Q* gpc = GPC_COUNTER_INFO_V7Q[c.mode];
    ASSERT_EQ(hwmCounterInfoRows(gpc), c.gpcRows);
    EXPECT_STREQ(gpc[0].name, c.firstGpc);
    EXPECT_STREQ(gpc[c.gpcRows - 1].name, c.lastGpc);
    // Mode 0's GPC values are 64-bit, two words each; the others one word.
    for (uint32_t r = 0; r < c.gpcRows; ++r) {
        EXPECT_EQ(gpc[r].mode, c.mode == 0 ? 2u : 1u) << r;
        EXPECT_EQ(gpc[r].index, c.mode == 0 ? 2 * r : r) << r;
    }
    const HWM_COUNTER_INFO_V7Q* cmu = CMU_COUNTER_INFO_V7Q[c.mode];
    for (uint32_t r = 0; r < c.cmuRows; ++r) EXPECT_EQ(cmu[r].index, r);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CounterTables,
    testing::Values(TableCase{0, 37, 11, "EU_VS_INVOCATIONS", "EU_PS_INVOCATIONS"},
                    TableCase{1, 40, 39, "EU_FALU_WORKLOAD_S0", "TFU0_WORKLOAD_S3"},
                    TableCase{2, 40, 40, "SP_VS_INDEX_NUM_S0", "EU_ILD_WORKLOAD_PE1_S0"},
                    TableCase{3, 0, 39, "EU_ACT_THD_NUM_SET0_PE0_S0", "EU_TESS_RD_VC_WORKLOAD_S0"},
                    TableCase{4, 0, 40, "EU_TS_RDY_NO_IISS_TC_DC_PE0_S0", "EU_DS_LATENCY_FIFO_GHALF_S0"},
                    TableCase{5, 0, 37, "EU_TASASM_ATR_VID_NUM_S0", "WLS_OUT_OF_RANGE_WORKLOAD_S0"},
                    TableCase{6, 36, 35, "TU0_INPUT_4P_COUNT_S0", "TFU1_WORKLOAD_S0"},
                    TableCase{7, 40, 37, "SP_FE_STALL_BY_EU_S0", "EU_CRF_WR_BC_NUM_PE0_S0"},
                    TableCase{8, 23, 36, "TGZ_SPAN_FIFO_FULL_S0", "TBR_PLB_TILE_FULL_KICKOFF"},
                    TableCase{9, 39, 39, "FFC_CMP_RGBAX8888_TOTAL_2K", "FFC_CMP_VIDEO_FAIL_SLOT256_LIMIT_2K"}));

TEST(Names, ExpandedNameGroupsFollowTheirDigits) {
    const HWM_COUNTER_INFO_V7Q* gpc = GPC_COUNTER_INFO_V7Q[1];
    // After HUB_FFC_WORKLOAD_S0 (row 26) come the S1..S3 groups.
    EXPECT_STREQ(gpc[26].name, "HUB_FFC_WORKLOAD_S0");
    EXPECT_STREQ(gpc[27].name, "EU_FALU_WORKLOAD_S1");
    EXPECT_STREQ(gpc[29].name, "EU_FALU_WORKLOAD_S3");
    EXPECT_STREQ(gpc[30].name, "WBU_ALU_WORKLOAD_S1");
}

TEST(Names, BridgeValuesAre64Bit) {
    const HWM_COUNTER_INFO_V7Q* b = hwmBridgeCounterInfo();
    ASSERT_EQ(hwmCounterInfoRows(b), 5u);
    EXPECT_STREQ(b[0].name, "CSP_MS_TOTAL_GPU_TIMESTAMP");
    EXPECT_STREQ(b[4].name, "IA_PRIMITIVES_Cnt");
    EXPECT_EQ(b[4].mode, 2u);
    EXPECT_EQ(b[4].index, 8u);
}

TEST(Names, MiuLatencyCountersShareWordsByHalf) {
    const HWM_COUNTER_INFO_V7Q* m = hwmMiuCounterInfo();
    ASSERT_EQ(hwmCounterInfoRows(m), HWM_MIU_COUNTER_ROWS);
    EXPECT_STREQ(m[15].name, "TCCDL_BUBBLE");
    // lat_counter0 and 1: low and high half of word 16.
    EXPECT_EQ((std::to_string(m[16].mode) + "/" + std::to_string(m[16].index)), "3/16");
    EXPECT_EQ((std::to_string(m[17].mode) + "/" + std::to_string(m[17].index)), "4/16");
    EXPECT_STREQ(m[31].name, "rest_unreturn_rdat");
    EXPECT_STREQ(m[38].name, "Check_code_deadbeef");
    EXPECT_EQ(m[38].index, 30u);
    EXPECT_EQ(m[39].index, 31u);
}

TEST(Names, DrawTypesRepeatTheirNamesAndStopAtTheTable) {
    EXPECT_STREQ(hwmDrawTypeName(36), "Present");
    EXPECT_STREQ(hwmDrawTypeName(44), "Present");
    EXPECT_STREQ(hwmDrawTypeName(0), "DrawIndexed");
    EXPECT_STREQ(hwmDrawTypeName(37), "DrawIndexed");
    EXPECT_STREQ(hwmDrawTypeName(47), "3DBlt");
    EXPECT_STREQ(hwmDrawTypeName(49), "Frame");
    EXPECT_STREQ(hwmDrawTypeName(50), "Unknown");
    EXPECT_STREQ(BridgeTimeStamp_type[28], "Clear");
}

TEST(Names, SignatureRegistersPerGpcThenStoBuffers) {
    const char* const* s = hwmSignatureNames();
    EXPECT_STREQ(s[0], "GPC0_SG_SLICE0");
    EXPECT_STREQ(s[1], "GPC0_D_SLICE0");
    EXPECT_STREQ(s[16], "GPC0_EU_SLICE3");
    EXPECT_STREQ(s[17], "GPC1_SG_SLICE0");
    EXPECT_STREQ(s[50], "GPC2_EU_SLICE3");
    EXPECT_STREQ(s[54], "STO_BUFFER3");
    const char* const* d = hwmPerDrawSignatureNames();
    EXPECT_STREQ(d[0], "GPC0_D_SLICE0");
    EXPECT_STREQ(d[4], "GPC1_D_SLICE0");
    EXPECT_STREQ(d[11], "GPC2_D_SLICE3");
}

}  // namespace
