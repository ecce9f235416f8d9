// The back end's text formatter and its number forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bec/ir/ir_format_string.h"

namespace {

std::string shortForm(float x) {
    char buf[32];
    return std::string(buf, irFormatFloatShort(buf, x));
}

TEST(IrFormatString, NumberForms) {
    const struct {
        float x;
        const char* text;
    } floats[] = {{1.5f, "1.5"},     {1.0625f, "1.0625"}, {2.0f, "2.0"},       {-0.25f, "-0.25"},
                  {3e9f, "LARGE"},   {-3e9f, "LARGE"},    {NAN, "LARGE"},      {1.05f, "1.049999"},
                  {-12.5f, "-12.5"}, {0.0f, "0.0"},       {0.0000001f, "0.0"}, {123456.789f, "123456.789062"}};
    for (const auto& row : floats) EXPECT_EQ(shortForm(row.x), row.text) << row.x;

    char buf[48];
    for (const auto& [v, text] : {std::pair<int32_t, const char*>{0, "0"}, {-12, "-12"}, {INT32_MIN, "-2147483648"}})
        EXPECT_EQ(std::string(buf, irFormatInt(v, buf)), text);
    EXPECT_EQ(std::string(buf, irFormatHex32(0xBEEF, buf)), "0000BEEF");

    irFormatFloat(buf, -2.5f);
    EXPECT_STREQ(buf, "-2.50000");
    irFormatFloat(buf, 0.125f);
    EXPECT_STREQ(buf, "0.12500");
    // Past an int's range the integer part is written whole.
    irFormatFloat(buf, -1e10f);
    EXPECT_STREQ(buf, "-10000000000.00000");
}

TEST(IrFormatString, FormatsAndBounds) {
    char buf[64];
    EXPECT_EQ(irFormatString(buf, sizeof buf, "a%db%xc", 7, 255), 12u);
    EXPECT_STREQ(buf, "a7b000000FFc");
    irFormatString(buf, sizeof buf, "%f|%s|%q|100%%", 1.5, "x");
    EXPECT_STREQ(buf, "1.5|x|q|100%");
    irFormatString(buf, sizeof buf, "end%");
    EXPECT_STREQ(buf, "end");
    // A small buffer takes what fits, terminated.
    char small[5];
    EXPECT_EQ(irFormatString(small, sizeof small, "%x", 0x12345678u), 4u);
    EXPECT_STREQ(small, "1234");
    EXPECT_EQ(irSprintf(small, sizeof small, "%d", 123456), 6);
    EXPECT_STREQ(small, "1234");
}

}  // namespace
