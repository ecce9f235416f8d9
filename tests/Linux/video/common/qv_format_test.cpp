// The library-free text formatter.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Linux/video/common/qv_format.h"

namespace {

std::string intText(int32_t v) {
    char b[32];
    return std::string(b, qv_format_int(v, b));
}
std::string floatText(float v) {
    char b[32];
    return std::string(b, qv_format_float(v, b));
}

TEST(QvFormat, Numbers) {
    EXPECT_EQ(intText(0), "0");
    EXPECT_EQ(intText(-42), "-42");
    EXPECT_EQ(intText(INT32_MIN), "-2147483648");

    EXPECT_EQ(floatText(1.0625f), "1.0625");
    EXPECT_EQ(floatText(2.0f), "2.0");  // one fraction digit stays
    EXPECT_EQ(floatText(-0.5f), "-0.5");
    EXPECT_EQ(floatText(2e9f), "LARGE");
    EXPECT_EQ(floatText(-3e9f), "LARGE");
    EXPECT_EQ(floatText(NAN), "LARGE");

    char b[16] = {};
    EXPECT_EQ(qv_format_hex32(255, b), b + 8);
    EXPECT_EQ(std::string(b, 8), "000000FF");
}

TEST(QvFormat, FormatString) {
    char b[128];
    qv_format(b, "a%db%fc%sd%xe%%f%q", -7, 0.25, "str", 0xABCDu);
    EXPECT_STREQ(b, "a-7b0.25cstrd0000ABCDe%fq");
    qv_format(b, "end%");  // a final '%' ends the text
    EXPECT_STREQ(b, "end");
}

TEST(QvFormat, FloatToText) {
    char b[32];
    qv_float_to_text(b, 1.5f);
    EXPECT_STREQ(b, "1.50000");
    qv_float_to_text(b, -2.25f);
    EXPECT_STREQ(b, "-2.25000");
}

}  // namespace
