// The result digests of the file types: one line per dump, numbered by the
// type's counter, in a file of the type's name under the dump root.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "Linux/video/common/qv_dump.h"
#include "platform/testsupport/test_support.h"

namespace {

TEST(ResultDumps, BufferDigestsAppendNumberedLinesUnderTheDumpRoot) {
    vanta::test::SimRoot root;
    vanta::test::TempDir cwd;
    vanta::test::ScopedCwd inside(cwd.path());
    StartDumpInfoThread(nullptr, nullptr);  // the line counters start at 0
    DumpResultRecord r{};
    r.source = "abc";
    r.width = 3;
    r.height = 1;
    r.pitch = 3;
    r.type = QV_DUMP_QUERY_SURFACE_ATTRIBUTES;
    ASSERT_EQ(DumpResultMD5(&r), 0);
    ASSERT_EQ(DumpResultMD5(&r), 0);
    EXPECT_EQ(root.readFile("/data/vydxvaDump/Result/vaQuerySurfaceAttributes-0.md5"),
              "fno:000000\tmd5:900150983cd24fb0d6963f7d28e17f72\n"
              "fno:000001\tmd5:900150983cd24fb0d6963f7d28e17f72\n");
    r.type = 7;
    EXPECT_EQ(DumpResultMD5(&r), -1) << "no such type";
    r.type = QV_DUMP_BUFFER_MD5;
    EXPECT_EQ(DumpResultMD5(&r), -1) << "a caller's type without its text";
    // Nothing in the working folder.
    DIR* d = opendir(cwd.path().c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 0);
}

}  // namespace
