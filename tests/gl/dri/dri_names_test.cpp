// The operating-system and process names a screen records.
#include <cstdlib>
#include <string>

#include "gl/dri/dri_screen.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

TEST(ScreenNames, OperatingSystemFromTheFirstBytesOfIssue) {
    struct Case {
        const char* issue;  // null: no file
        const char* name;
        int notUbuntu;
    };
    const Case cases[] = {
        {"NeoKylin Linux Desktop\n", "NeoKylin", 1},
        {"Ubuntu 22.04 LTS \\n \\l\n", "Ubuntu", 0},
        {"iSoft Desktop\n", "iSoft", 1},
        {"Deepin 20\n", "Deepin", 1},
        {"Kylinos V10\n", "Kylin", 1},
        {"uos 20\n", "uos", 1},
        {"Poky (Yocto Project Reference Distro)\n", "Toviworks", 1},
        {"Debian GNU/Linux 12\n", "Unknown", 1},
        {"", "Unknown", 1},
        {"Ubunt", "Unknown", 1},
        {nullptr, "Unknown", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.issue ? c.issue : "(no file)");
        vanta::test::SimRoot sim;
        if (c.issue) sim.writeFile("/etc/issue", c.issue);
        char name[10];
        int32_t notUbuntu = -1;
        driNameOperatingSystem(name, &notUbuntu);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(notUbuntu, c.notUbuntu);
    }
}

TEST(ScreenNames, ProcessNameIsTheFirstArgumentWithoutFolders) {
    struct Case {
        std::string cmdline;
        const char* name;
    };
    const Case cases[] = {
        {std::string("/usr/bin/glean\0-r\0results\0", 26), "glean"},
        {std::string("glxgears\0", 9), "glxgears"},
        {std::string("/opt/my app/run\0", 16), "my"},  // cut at the first blank
        {std::string("./a/b/c\0", 8), "c"},
        {std::string("first line\nsecond", 17), "first"},
        {std::string("/usr/bin/a-very-long-process-name-of-forty-characters\0", 54),
         "a-very-long-process-name-of-forty-characters"},
        {"", "Unknown"},
    };
    for (const Case& c : cases) {
        char* name = driProcessNameFromCmdline(c.cmdline.data(), c.cmdline.size());
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name);
        free(name);
    }
}

TEST(ScreenNames, ThisProcessIsNamedFromItsCommandLine) {
    char* name = driNameProcess();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "test_gl_dri");
    free(name);
}

}  // namespace
