// Debug print, its level filter and the log file in the current directory.
#include <string>

#include <gtest/gtest.h>

#include "core/services/os.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::readHostFile;
using vanta::test::ScopedCwd;
using vanta::test::TempDir;
using vanta::test::writeHostFile;

class OsPrint : public ::testing::Test {
protected:
    OsPrint() : cwd_(dir_.path()) { reset(); }
    ~OsPrint() override { reset(); }
    static void reset() {
        bPrintToFile = 0;
        osm_filter = 1;
        bFirstLog = 1;
    }
    std::string log() const { return readHostFile(dir_.file("VYDriver.out")); }

    TempDir dir_;
    ScopedCwd cwd_;
};

TEST_F(OsPrint, NothingWhenPrintingIsOff) {
    OS_PRINT(1, "quiet %d\n", 1);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(bFirstLog, 1);
}

TEST_F(OsPrint, LevelFilter) {
    struct Case {
        int filter;
        int level;
        bool printed;
    };
    // Level 1 passes whatever the filter says; other levels need a shared bit.
    const Case cases[] = {
        {1, 1, true}, {0, 1, true}, {1, 2, false}, {2, 2, true}, {6, 4, true}, {6, 8, false}, {0, 0, false},
    };
    bPrintToFile = 1;
    std::string expected;
    for (const auto& c : cases) {
        osm_filter = c.filter;
        OS_PRINT(c.level, "filter %d level %d\n", c.filter, c.level);
        if (c.printed) expected += "filter " + std::to_string(c.filter) + " level " + std::to_string(c.level) + "\n";
    }
    EXPECT_EQ(log(), expected);
}

TEST_F(OsPrint, FirstLineStartsANewLogLaterLinesAppend) {
    writeHostFile(dir_.file("VYDriver.out"), "left over from an earlier run\n");
    bPrintToFile = 1;
    OS_PRINT(1, "one\n");
    EXPECT_EQ(bFirstLog, 0);
    OS_PRINT(1, "two %s\n", "2");
    EXPECT_EQ(log(), "one\ntwo 2\n");
}

TEST_F(OsPrint, LongLinesAreCut) {
    bPrintToFile = 1;
    const std::string longText(3000, 'x');
    ::testing::internal::CaptureStderr();
    OS_PRINT(1, "%s", longText.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(1023, 'x'));  // the console gets the same line
    EXPECT_EQ(log(), std::string(1023, 'x'));
}

TEST_F(OsPrint, AssertPrintsAndCarriesOn) {
    bPrintToFile = 1;
    osAssert(1, "a == b", "file.cpp", 12);
    EXPECT_EQ(log(), "");
    osAssert(0, "a == b", "file.cpp", 12);
    EXPECT_EQ(log(), "Assert Failed!\r\nfile.cpp(12)\r\nExpression: a == b\r\n");
}

TEST_F(OsPrint, PlantedLogLinkIsNotFollowed) {
    TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeHostFile(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), dir_.file("VYDriver.out").c_str()), 0);
    bPrintToFile = 1;
    OS_PRINT(1, "first\n");
    OS_PRINT(1, "second\n");
    EXPECT_EQ(readHostFile(victim), "keep");
}

}  // namespace
