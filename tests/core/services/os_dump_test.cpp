// Dump files: create, empty, append; and no write through a planted link.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core/services/os.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::readHostFile;
using vanta::test::TempDir;
using vanta::test::writeHostFile;

using DumpFn = uint32_t (*)(const char*, const void*, uint32_t, int);

class OsDump : public ::testing::TestWithParam<DumpFn> {
protected:
    std::string path(const char* name) const { return dir_.file(name); }
    TempDir dir_;
};

TEST_P(OsDump, CreatesAndEmpties) {
    const DumpFn dump = GetParam();
    EXPECT_EQ(dump(path("d").c_str(), "first text", 0, 0), 1u);
    EXPECT_EQ(readHostFile(path("d")), "first text");
    EXPECT_EQ(dump(path("d").c_str(), "ABCDEF", 3, 0), 1u);  // append off empties first
    EXPECT_EQ(readHostFile(path("d")), "ABC");
}

TEST_P(OsDump, AppendsOnlyToAnExistingFile) {
    const DumpFn dump = GetParam();
    EXPECT_EQ(dump(path("none").c_str(), "x", 0, 1), 0u);
    EXPECT_EQ(access(path("none").c_str(), F_OK), -1);

    writeHostFile(path("d"), "head;");
    EXPECT_EQ(dump(path("d").c_str(), "one;", 0, 1), 1u);
    EXPECT_EQ(dump(path("d").c_str(), "two;three", 4, 1), 1u);
    EXPECT_EQ(readHostFile(path("d")), "head;one;two;");
}

TEST_P(OsDump, RefusesBadArguments) {
    const DumpFn dump = GetParam();
    EXPECT_EQ(dump(nullptr, "x", 0, 0), 0u);
    EXPECT_EQ(dump(path("d").c_str(), nullptr, 0, 0), 0u);
    EXPECT_EQ(dump(path("no/such/folder").c_str(), "x", 0, 0), 0u);
}

TEST_P(OsDump, PlantedLinkIsNotFollowed) {
    const DumpFn dump = GetParam();
    TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeHostFile(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), path("existing").c_str()), 0);
    EXPECT_EQ(dump(path("existing").c_str(), "evil", 0, 0), 0u);
    EXPECT_EQ(dump(path("existing").c_str(), "evil", 0, 1), 0u);
    EXPECT_EQ(readHostFile(victim), "keep");

    // A dangling link must not create its target either.
    const std::string target = elsewhere.file("created");
    ASSERT_EQ(symlink(target.c_str(), path("dangling").c_str()), 0);
    EXPECT_EQ(dump(path("dangling").c_str(), "evil", 0, 0), 0u);
    EXPECT_EQ(access(target.c_str(), F_OK), -1);
}

TEST_P(OsDump, CreatesWithTheLayersMode) {
    const mode_t old = umask(0);
    EXPECT_EQ(GetParam()(path("m").c_str(), "x", 0, 0), 1u);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(path("m").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0764u);
}

INSTANTIATE_TEST_SUITE_P(Writers, OsDump, ::testing::Values(&osDumpDataFile, &osDumpDataFileForTimeStamp),
                         [](const auto& info) { return info.index == 0 ? "Stream" : "TimeStamp"; });

}  // namespace
