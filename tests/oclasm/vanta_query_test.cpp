// The log sink, the error table and report, the operand order and register
// number conversion.
#include <gtest/gtest.h>

#include "oclasm/info_sink.h"
#include "oclasm/isa_desc.h"
#include "oclasm/vanta_query.h"

using namespace oclasm;

namespace {

TEST(InfoSink, FormatsNumbersTheWayEveryLogLineDoes) {
    CInfoSink s;
    s << uint32_t(7) << " " << uint64_t(0x100000002ull) << " " << int32_t(-3);
    s.append(3, '*').append(std::string("!"));
    EXPECT_EQ(s.str(), "0x00000007 00000001-00000002 -3***!");
}

TEST(InfoSink, StaysEmptyWithoutTheAppendFlag) {
    CInfoSink s(0);
    s << "text" << uint32_t(1) << uint64_t(2) << int32_t(3);
    s.append(4, 'x');
    EXPECT_TRUE(s.str().empty());
}

TEST(VantaQuery, ErrorTableHasItsMessagesAndGaps) {
    CVantaQuery q;
    EXPECT_EQ(q.errorText(0), "No error\n");
    EXPECT_EQ(q.errorText(136), "Need insert 'NOP' before the instruction.\n");
    EXPECT_EQ(q.errorText(7), q.errorText(119));
    for (uint32_t code : {12u, 33u, 80u, 88u, 105u, 107u, 111u, 137u, 200u, 255u}) EXPECT_EQ(q.errorText(code), "");
}

TEST(VantaQuery, ClosingReportCopiesBothLogsAndCounts) {
    CVantaQuery q;
    for (int i = 0; i < 3; ++i) {
        q.errorLog << "[ Line " << int32_t(i + 1) << " err]:" << q.errorText(9);
        ++q.errorLog.count;
    }
    q.errorLog << "unterminated";
    testing::internal::CaptureStdout();
    q.PrintErrorInfo();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              " Error[ Line 1 err]:Invalid Opcode token\n Error[ Line 2 err]:Invalid Opcode token\n"
              " Error[ Line 3 err]:Invalid Opcode token\n\n - 3 error(s), 0 warning(s)\n");
    EXPECT_EQ(q.traceLog.str().find("\n********** Print Warn Info **********\n\n**********  Warn Info End  **********\n"
                                    "\n********** Print Error Info **********\n[ Line 1"),
              0u);
    EXPECT_NE(q.traceLog.str().find("unterminated\n**********  Error Info End  **********\n"), std::string::npos);
}

TEST(VantaQuery, OperandOrderHas55Fields) {
    CVantaISA_Desc d;
    CVantaQuery q;
    q.SetAsmDesc(&d);
    EXPECT_EQ(q.operandMasks().size(), 55u);
    EXPECT_EQ(q.operandOrdinal("H_IMM17"), 0u);
    EXPECT_EQ(q.operandOrdinal("L_DST"), 16u);
    EXPECT_EQ(q.operandOrdinal("LS_UHEAP"), 54u);
    q.insert_reg_info();  // a rebuild starts from empty
    EXPECT_EQ(q.operandMasks().size(), 55u);
    // FADD: destination, source 1, source 0.
    EXPECT_TRUE(q.op_has_more_reg_index("FADD", 2));
    EXPECT_FALSE(q.op_has_more_reg_index("FADD", 3));
    EXPECT_FALSE(q.op_has_more_reg_index("VOID", 0));
    EXPECT_FALSE(q.op_has_more_reg_index("NOSUCH", 0));
}

TEST(VantaQuery, RegisterNumbersRefuseStrayCharactersAndOverflow) {
    EXPECT_EQ(CVantaQuery::get_reg_index("010"), 10);
    EXPECT_EQ(CVantaQuery::get_reg_index("0x10"), 16);
    EXPECT_EQ(CVantaQuery::get_reg_index("0XfF"), 255);
    EXPECT_EQ(CVantaQuery::get_reg_index(""), -1);
    EXPECT_EQ(CVantaQuery::get_reg_index("0x"), -1);
    EXPECT_EQ(CVantaQuery::get_reg_index("12a"), -1);
    EXPECT_EQ(CVantaQuery::get_reg_index("99999999999999999999"), -1);
    EXPECT_EQ(CVantaQuery::get_reg_index("0x10000000000000000"), -1);
}

}  // namespace
