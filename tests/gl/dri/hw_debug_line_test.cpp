// The player hook's debug lines: "LH_CONTROL_CMD" lines hand the
// interpreter the address of their one-digit arguments; other lines pass
// unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gl/hw/hw_debug_line.h"

namespace {

TEST(DebugLine, ControlCommandsCarryTheAddressOfTheirDigits) {
    char out[128];
    int32_t args[kDebugLineArguments] = {};
    const char* line = hwDebugRewriteLine("LH_CONTROL_CMD DIP 1 3 1 12 7", out, sizeof out, args);
    ASSERT_EQ(line, out);
    char expected[128];
    snprintf(expected, sizeof expected, "LH_CONTROL_CMD DIP %lu",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(args)));
    EXPECT_STREQ(out, expected);
    // Only the first character of each argument counts.
    const int32_t digits[kDebugLineArguments] = {1, 3, 1, 1, 7, 0, 0, 0, 0, 0};
    for (int i = 0; i < kDebugLineArguments; ++i) EXPECT_EQ(args[i], digits[i]) << i;
}

TEST(DebugLine, OtherLinesPassUnchanged) {
    char out[128] = "untouched";
    int32_t args[kDebugLineArguments] = {};
    for (const char* text : {"EU_SHADER_CODE_ADDR 4096", "LH_CONTROL_CMD", "", "lh_control_cmd DIP 1"}) {
        EXPECT_EQ(hwDebugRewriteLine(text, out, sizeof out, args), text) << text;
    }
    EXPECT_STREQ(out, "untouched");
    // More than twelve words: the extra ones are not read.
    const char* many = "LH_CONTROL_CMD X 1 2 3 4 5 6 7 8 9 1 2 3 4";
    ASSERT_EQ(hwDebugRewriteLine(many, out, sizeof out, args), out);
    EXPECT_EQ(args[9], 1);
}

}  // namespace
