// The emulated registry: lookups on settings files made by each test, the
// resolution of one option through the fixed settings path (mapped into a
// simulated root), and the refusal of every write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/services/reg_registry.h"
#include "platform/testsupport/test_support.h"

using vanta::test::readHostFile;
using vanta::test::ScopedEnv;
using vanta::test::SimRoot;
using vanta::test::TempDir;
using vanta::test::writeHostFile;

namespace {

// Bytes of a literal, NULs included.
template <size_t N>
std::string bytesOf(const char (&s)[N]) {
    return std::string(s, N - 1);
}

// One lookup of `key` in a settings file with the given bytes.
struct Lookup {
    uint32_t status = 0;
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t number = 0;
    std::string text;
};

Lookup lookUp(const std::string& bytes, const char* key) {
    TempDir dir;
    const std::string path = dir.file("reg_option.conf");
    writeHostFile(path, bytes);
    REG_HKEY h = nullptr;
    EXPECT_EQ(RegOpenKey(nullptr, path.c_str(), &h), REG_OK);
    char value[REG_VALUE_BUFFER + 8];
    std::memset(value, 0x5A, sizeof value);
    Lookup r;
    r.size = REG_VALUE_BUFFER;
    r.status = RegQueryValueEx(h, key, nullptr, &r.type, value, &r.size);
    RegCloseKey(h);
    if (r.status == REG_OK && r.type == REG_TYPE_DWORD) std::memcpy(&r.number, value, 4);
    if (r.status == REG_OK && r.type == REG_TYPE_SZ) {
        EXPECT_EQ(value[r.size - 1], '\0');
        r.text.assign(value, r.size - 1);
    }
    return r;
}

struct QueryCase {
    const char* what;
    std::string file;
    const char* key;
    uint32_t status;
    uint32_t type;
    uint32_t number;   // REG_DWORD
    const char* text;  // REG_SZ
};

TEST(RegQuery, LinesAreReadTheWayFieldSettingsFilesExpect) {
    const std::string longValue127(127, 'v');
    const QueryCase cases[] = {
        {"plain number", "QVDW_EnableTBR, REG_DWORD, 1\n", "QVDW_EnableTBR", REG_OK, REG_TYPE_DWORD, 1, nullptr},
        {"plain string", "QVSZ_Image_Name, REG_SZ, frame\n", "QVSZ_Image_Name", REG_OK, REG_TYPE_SZ, 0, "frame"},
        // The key is a substring match: the longer key's line comes first and wins.
        {"substring, first line wins", "QVDW_EnableTBRPerDrawMode,REG_DWORD,1\nQVDW_EnableTBR,REG_DWORD,0\n",
         "QVDW_EnableTBR", REG_OK, REG_TYPE_DWORD, 1, nullptr},
        {"key found inside the value field", "X,REG_SZ,QVDW_Foo\n", "QVDW_Foo", REG_OK, REG_TYPE_SZ, 0, "QVDW_Foo"},
        {"hexadecimal reads 0", "K,REG_DWORD,0x10\n", "K", REG_OK, REG_TYPE_DWORD, 0, nullptr},
        {"negative wraps to 32 bits", "K,REG_DWORD,-1\n", "K", REG_OK, REG_TYPE_DWORD, 0xFFFFFFFFu, nullptr},
        {"all ones", "K,REG_DWORD,4294967295\n", "K", REG_OK, REG_TYPE_DWORD, 0xFFFFFFFFu, nullptr},
        {"trailing letters dropped", "K,REG_DWORD,12abc\n", "K", REG_OK, REG_TYPE_DWORD, 12, nullptr},
        {"letters read 0", "K,REG_DWORD,abc\n", "K", REG_OK, REG_TYPE_DWORD, 0, nullptr},
        {"comment after a valid line", "K,REG_DWORD,5 # five\n", "K", REG_ERR_NOT_FOUND, 0, 0, nullptr},
        {"commented line skipped", "#K,REG_DWORD,1\nK,REG_DWORD,3\n", "K", REG_OK, REG_TYPE_DWORD, 3, nullptr},
        {"one comma: empty number", "K,REG_DWORD\n", "K", REG_OK, REG_TYPE_DWORD, 0, nullptr},
        {"one comma: empty string", "K,REG_SZ\n", "K", REG_OK, REG_TYPE_SZ, 0, ""},
        {"blanks dropped inside a string", "K, REG_SZ, ab cd\n", "K", REG_OK, REG_TYPE_SZ, 0, "abcd"},
        {"tabs and CR LF dropped", "\tK\t,\tREG_DWORD\t,\t7\t\r\n", "K", REG_OK, REG_TYPE_DWORD, 7, nullptr},
        {"string without CR LF", "K,REG_SZ,/tmp/x\r\n", "K", REG_OK, REG_TYPE_SZ, 0, "/tmp/x"},
        {"last line without newline", "A,REG_DWORD,1\nK,REG_DWORD,8", "K", REG_OK, REG_TYPE_DWORD, 8, nullptr},
        {"127-character string", "K,REG_SZ," + longValue127 + "\n", "K", REG_OK, REG_TYPE_SZ, 0, longValue127.c_str()},
        {"128-character string", "K,REG_SZ," + longValue127 + "w\n", "K", REG_ERR_BAD_LINE, 0, 0, nullptr},
        {"31-character type is no known type", "K," + std::string(31, 'T') + ",1\n", "K", REG_ERR_BAD_LINE, 0, 0,
         nullptr},
        {"third comma", "K,REG_DWORD,1,2\n", "K", REG_ERR_BAD_LINE, 0, 0, nullptr},
        {"invalid line hides a later valid one", "K,REG_DWORD,1,2\nK,REG_DWORD,3\n", "K", REG_ERR_BAD_LINE, 0, 0,
         nullptr},
        {"unknown type", "K,REG_BINARY,1\n", "K", REG_ERR_BAD_LINE, 0, 0, nullptr},
        {"key alone on its line", "K\n", "K", REG_ERR_BAD_LINE, 0, 0, nullptr},
        {"key absent", "A,REG_DWORD,1\n", "K", REG_ERR_NOT_FOUND, 0, 0, nullptr},
        {"empty file", "", "K", REG_ERR_NOT_FOUND, 0, 0, nullptr},
        // 255 characters make one line: the rest is a line of its own.
        {"tail of an overlong line is a line", std::string(255, 'z') + "K,REG_DWORD,9\n", "K", REG_OK, REG_TYPE_DWORD,
         9, nullptr},
        {"overlong value is cut and invalid", "K,REG_SZ," + std::string(300, 'v') + "\n", "K", REG_ERR_BAD_LINE, 0, 0,
         nullptr},
        // Text after a NUL byte is not seen.
        {"key behind a NUL byte", bytesOf("\x01\xff\0K,REG_DWORD,1\n"), "K", REG_ERR_NOT_FOUND, 0, 0, nullptr},
        {"binary junk in the key field", "\xff\xfe\x7fK,REG_DWORD,4\n", "K", REG_OK, REG_TYPE_DWORD, 4, nullptr},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Lookup r = lookUp(c.file, c.key);
        EXPECT_EQ(r.status, c.status);
        if (c.status != REG_OK) continue;
        EXPECT_EQ(r.type, c.type);
        if (c.type == REG_TYPE_DWORD) {
            EXPECT_EQ(r.size, 4u);
            EXPECT_EQ(r.number, c.number);
        } else {
            EXPECT_EQ(r.text, c.text);
            EXPECT_EQ(r.size, std::strlen(c.text) + 1);
        }
    }
}

TEST(RegQuery, ValueThatDoesNotFitIsReportedAndNotStored) {
    TempDir dir;
    const std::string path = dir.file("reg_option.conf");
    writeHostFile(path, "K,REG_SZ,abcdefgh\n");
    REG_HKEY h = nullptr;
    ASSERT_EQ(RegOpenKey(nullptr, path.c_str(), &h), REG_OK);

    unsigned char slot[4] = {1, 2, 3, 4};
    uint32_t type = 0;
    uint32_t size = sizeof slot;
    EXPECT_EQ(RegQueryValueEx(h, "K", nullptr, &type, slot, &size), REG_ERR_MORE_DATA);
    EXPECT_EQ(type, REG_TYPE_SZ);
    EXPECT_EQ(size, 9u);  // what it would need
    EXPECT_EQ(slot[0], 1);
    EXPECT_EQ(slot[3], 4);

    // Without a buffer the query only reports type and size.
    size = 0;
    EXPECT_EQ(RegQueryValueEx(h, "K", nullptr, &type, nullptr, &size), REG_OK);
    EXPECT_EQ(size, 9u);
    // A buffer without its size is refused rather than guessed.
    EXPECT_EQ(RegQueryValueEx(h, "K", nullptr, &type, slot, nullptr), REG_ERR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(h, nullptr, nullptr, &type, nullptr, &size), REG_ERR_INVALID_PARAMETER);
    RegCloseKey(h);
}

TEST(RegKey, OpenCloseAndRefusedWrites) {
    TempDir dir;
    const std::string path = dir.file("reg_option.conf");
    const std::string bytes = "K,REG_DWORD,1\n";
    writeHostFile(path, bytes);

    REG_HKEY h = reinterpret_cast<REG_HKEY>(&dir);
    EXPECT_EQ(RegOpenKey(nullptr, dir.file("missing.conf").c_str(), &h), REG_ERR_CANT_OPEN);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(RegOpenKeyEx(nullptr, path.c_str(), 0, 0, &h), REG_ERR_CANT_OPEN);
    EXPECT_EQ(h, nullptr);

    uint32_t size = 4;
    uint32_t value = 0;
    EXPECT_EQ(RegQueryValueEx(nullptr, "K", nullptr, nullptr, &value, &size), REG_ERR_NULL_KEY);
    EXPECT_EQ(RegCloseKey(nullptr), REG_OK);

    ASSERT_EQ(RegOpenKey(nullptr, path.c_str(), &h), REG_OK);
    ASSERT_NE(h, nullptr);
    value = 7;
    EXPECT_EQ(RegSetValueEx(h, "K", 0, REG_TYPE_DWORD, &value, 4), REG_ERR_WRITE_REFUSED);
    // The same handle answers again from the first line.
    for (int i = 0; i < 2; ++i) {
        size = 4;
        EXPECT_EQ(RegQueryValueEx(h, "K", nullptr, nullptr, &value, &size), REG_OK);
        EXPECT_EQ(value, 1u);
    }
    EXPECT_EQ(RegCloseKey(h), REG_OK);
    EXPECT_EQ(readHostFile(path), bytes);
}

// ---- Through the fixed settings path.

TEST(RegSettingsFile, FixedPathAndPropertyStubs) {
    char path[REG_DEVNODE_PATH_MIN];
    EXPECT_EQ(osiFindDevnodeKey(path, nullptr), 1);
    EXPECT_STREQ(path, "/etc/X11/reg_option.conf");

    char out[PROPERTY_VALUE_MAX];
    EXPECT_EQ(property_get("vy.enabled", out, "0"), 0);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(property_get("vy.enabled", out, std::string(200, 'x').c_str()), 0);
    EXPECT_EQ(std::strlen(out), PROPERTY_VALUE_MAX - 1);
    EXPECT_EQ(property_set("vy.enabled", "1"), 0);
    EXPECT_EQ(osRegistryQueryEx(), 1u);
}

TEST(RegSettingsFile, StringSettingIsReadStraightFromTheFile) {
    SimRoot sim;
    const std::string key(64, 'a');
    sim.writeFile("/etc/X11/reg_option.conf", "QVSZ_AppCfgKey, REG_SZ, " + key + "\n");
    ScopedEnv env("QVSZ_AppCfgKey", "0");  // the environment has no say here

    char value[REG_VALUE_BUFFER] = {};
    ASSERT_EQ(osiReadRegistry("QVSZ_AppCfgKey", value, sizeof value), 1);
    EXPECT_EQ(std::string(value), key);
    EXPECT_EQ(osiReadRegistry("QVSZ_Other", value, sizeof value), 0);
    EXPECT_EQ(osRegistryQuery(nullptr, 0, "QVSZ_AppCfgKey", value, sizeof value), 0u);
    EXPECT_EQ(osRegistryQuery(nullptr, 0, nullptr, value, sizeof value), 1u);
    EXPECT_EQ(osRegistryQuery(nullptr, 0, "QVSZ_AppCfgKey", nullptr, sizeof value), 1u);
}

// A run of queries (one server reading its options) answers as single
// queries do, with the file opened once: a file that appears during the run
// is seen only by the next run, and runs nest.
TEST(RegSettingsFile, ARunOfQueriesAnswersAsSingleQueries) {
    SimRoot sim;
    uint32_t number = 0;
    {
        const RegQueryRun run;
        sim.writeFile("/etc/X11/reg_option.conf", "QVDW_First, REG_DWORD, 7\nQVDW_Second, REG_DWORD, 9\n");
        EXPECT_EQ(osiReadRegistry("QVDW_First", &number, sizeof number), 0);  // missing when the run began
    }
    const struct {
        const char* key;
        int found;
        uint32_t number;
    } cases[] = {{"QVDW_First", 1, 7}, {"QVDW_Second", 1, 9}, {"QVDW_Third", 0, 0}, {"QVDW_First", 1, 7}};
    const RegQueryRun outer;
    const RegQueryRun inner;
    for (const auto& c : cases) {
        number = 0;
        EXPECT_EQ(osiReadRegistry(c.key, &number, sizeof number), c.found) << c.key;
        EXPECT_EQ(number, c.number) << c.key;
    }
}

TEST(RegSettingsFile, WritesNeverReachTheFile) {
    SimRoot sim;
    const std::string bytes = "QVDW_A,REG_DWORD,1\n";
    sim.writeFile("/etc/X11/reg_option.conf", bytes);
    const uint32_t value = 5;

    EXPECT_EQ(osiWriteRegistry("QVDW_B", &value, sizeof value), REG_ERR_WRITE_REFUSED);
    const OS_REGISTRY_WRITE allowed{OS_REGISTRY_WRITE_ALLOWED, "QVDW_B", nullptr, &value, sizeof value};
    EXPECT_EQ(osRegistrySet(nullptr, &allowed, nullptr), 0u);
    const OS_REGISTRY_WRITE noValue{OS_REGISTRY_WRITE_ALLOWED, "QVDW_B", nullptr, nullptr, sizeof value};
    EXPECT_EQ(osRegistrySet(nullptr, &noValue, nullptr), 1u);
    const OS_REGISTRY_WRITE noSize{OS_REGISTRY_WRITE_ALLOWED, "QVDW_B", nullptr, &value, 0};
    EXPECT_EQ(osRegistrySet(nullptr, &noSize, nullptr), 1u);
    EXPECT_EQ(osRegSet(nullptr, 1, "QVDW_B", sizeof value, &value), 0u);

    uint32_t slot = 9;
    osRegQueryAndSet(nullptr, 1, 1, "QVDW_B", &slot, sizeof slot);
    EXPECT_EQ(slot, 9u);
    EXPECT_EQ(sim.readFile("/etc/X11/reg_option.conf"), bytes);
}

TEST(RegSettingsFile, WriteBackWithoutAFileCreatesNone) {
    SimRoot sim;
    uint32_t slot = 3;
    osRegQueryAndSet(nullptr, 1, 1, "QVDW_B", &slot, sizeof slot);
    EXPECT_EQ(slot, 3u);
    EXPECT_FALSE(sim.exists("/etc/X11/reg_option.conf"));
}

// One option resolved against damaged or unusual settings files: the
// default stands unless a valid line names the key, and nothing is read or
// written outside the 32-bit slot.
struct ResolveCase {
    const char* what;
    bool fileExists;
    std::string file;
    uint32_t expected;  // default is 77
};

TEST(RegResolve, DamagedSettingsFilesLeaveTheDefault) {
    const char* key = "QVDW_TileSize";
    const ResolveCase cases[] = {
        {"missing file", false, "", 77},
        {"empty file", true, "", 77},
        {"valid line", true, "QVDW_TileSize,REG_DWORD,16\n", 16},
        {"overlong line before the key", true, std::string(1000, 'x') + "\nQVDW_TileSize,REG_DWORD,16\n", 16},
        {"overlong line holding the key", true, "QVDW_TileSize,REG_DWORD,16" + std::string(600, '6') + "\n", 77},
        {"number too large", true, "QVDW_TileSize,REG_DWORD,99999999999999999999\n", 0xFFFFFFFFu},
        {"no type or value", true, "QVDW_TileSize\n", 77},
        {"no value", true, "QVDW_TileSize,REG_DWORD\n", 0},
        {"bad number", true, "QVDW_TileSize,REG_DWORD,sixteen\n", 0},
        {"too many fields", true, "QVDW_TileSize,REG_DWORD,1,2\n", 77},
        {"unknown type", true, "QVDW_TileSize,DWORD,16\n", 77},
        {"string too long for a number slot", true, "QVDW_TileSize,REG_SZ,sixteen\n", 77},
        {"binary junk", true, bytesOf("\x00\x01\x02\xff\xfe\n\x80QVDW_TileSize\xff,,,\n"), 77},
        {"binary junk before a valid line", true,
         bytesOf("\x00\xff\xfe\x80\n\x7f\x7f\n") + "QVDW_TileSize,REG_DWORD,5\n", 5},
        {"only newlines", true, "\n\n\n\n", 77},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimRoot sim;
        if (c.fileExists) sim.writeFile("/etc/X11/reg_option.conf", c.file);
        struct {
            uint32_t before = 0xA5A5A5A5u;
            uint32_t slot = 77;
            uint32_t after = 0xA5A5A5A5u;
        } guarded;
        osRegQueryAndSet(nullptr, 0, 0, key, &guarded.slot, sizeof guarded.slot);
        EXPECT_EQ(guarded.slot, c.expected);
        EXPECT_EQ(guarded.before, 0xA5A5A5A5u);
        EXPECT_EQ(guarded.after, 0xA5A5A5A5u);
    }
}

TEST(RegResolve, EnvironmentOverridesNumbersOnly) {
    SimRoot sim;
    sim.writeFile("/etc/X11/reg_option.conf", "QVDW_TileSize,REG_DWORD,16\nQVSZ_Image_Name,REG_SZ,frame\n");

    uint32_t slot = 77;
    {
        ScopedEnv env("QVDW_TileSize", "7");
        osRegQueryAndSet(nullptr, 0, 0, "QVDW_TileSize", &slot, sizeof slot);
        EXPECT_EQ(slot, 7u);
    }
    {
        ScopedEnv env("QVDW_TileSize", " 4294967295\t");  // blanks around the largest number
        osRegQueryAndSet(nullptr, 0, 0, "QVDW_TileSize", &slot, sizeof slot);
        EXPECT_EQ(slot, 0xFFFFFFFFu);
    }
    {
        // A number written into a text buffer would leave it unterminated.
        ScopedEnv env("QVSZ_Image_Name", "12345");
        char text[64] = "default";
        osRegQueryAndSet(nullptr, 0, 0, "QVSZ_Image_Name", text, sizeof text);
        EXPECT_STREQ(text, "frame");
    }
}

// An override that is no number keeps what the default and the settings
// file gave the option, and says so once however often it is read (every
// server creation reads every option).
TEST(RegResolve, BadEnvironmentValuesKeepTheOptionWithOneMessage) {
    SimRoot sim;
    sim.writeFile("/etc/X11/reg_option.conf", "QVDW_CheckBoard,REG_DWORD,16\n");
    struct Case {
        const char* key;
        const char* text;
        uint32_t kept;
    };
    const Case cases[] = {
        {"QVDW_TileSize", "junk", 77},             // letters read as 0 before
        {"QVDW_Ps_Max_Thread", "-7", 77},          // a sign wrapped round to 0xFFFFFFF9
        {"QVDW_Bec_Thread_Num", "12abc", 77},      // trailing letters
        {"QVDW_IdleCheckTime", "4294967296", 77},  // past 32 bits
        {"QVDW_EnableTBR", "", 77},                // empty
        {"QVDW_CheckBoard", "0x10", 16},           // hexadecimal: the file's value stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ScopedEnv env(c.key, c.text);
        testing::internal::CaptureStderr();
        for (int read = 0; read < 2; ++read) {
            uint32_t slot = 77;
            osRegQueryAndSet(nullptr, 0, 0, c.key, &slot, sizeof slot);
            EXPECT_EQ(slot, c.kept);
        }
        const std::string expected = std::string("QV WARNING:") + c.key + "=\"" + c.text +
                                     "\" in the environment is not a number from 0 to 4294967295; " + c.key +
                                     " keeps " + std::to_string(c.kept) + "\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    }
}

}  // namespace
