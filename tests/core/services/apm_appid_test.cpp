// Application detection, judged on real processes: a helper program is
// started under the command line each case chooses and prints what the
// driver found.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/services/apm_appid.h"
#include "core/services/apm_patch.h"
#include "platform/testsupport/test_support.h"
#include "tools/appcfg_tool/appcfg_writer.h"

extern char** environ;

namespace {

// A host file with its folders.
void putFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    vanta::test::writeHostFile(path, bytes);
}

// Starts the helper with exactly these arguments (argv[0] included) and
// returns its "key=value" lines.
std::map<std::string, std::string> runHelper(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, APM_HELPER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    if (spawned != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::map<std::string, std::string> found;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) found[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    return found;
}

struct NameCase {
    std::vector<std::string> args;
    std::string name;
    unsigned id;
};

TEST(SvcGetAppName, NameAndNumberFromTheCommandLine) {
    const std::string deqp = svcDeqpTesterName();
    const std::string khr = svcKhrEsTesterName();
    const NameCase cases[] = {
        {{"/usr/bin/glxgears", "-fullscreen", "-info"}, "glxgears", 107},
        {{"glxgears"}, "glxgears", 107},
        {{"/opt/x/not_in_table"}, "not_in_table", 0},
        {{"/opt/x/GLXGEARS"}, "GLXGEARS", 0},  // case-sensitive
        {{"/usr/local/bin/luxmark.exe"}, "luxmark.exe", 91},
        {{"./luxmark"}, "luxmark", 91},
        {{"/opt/clpeak"}, "clpeak", 100},
        {{"/a/b/run_test_allocations_64"}, "test_allocations", 93},
        {{"./test_printf_x"}, "test_printf", 94},
        {{"/x/test_printf", "--deqp-case=dEQP-GLES3.a"}, "test_printf", 94},  // the base name rules come first
        {{"/bin/Player_NoGUI", "-scene", "heaven"}, "Player_NoGUI", 0},       // only the second argument counts
        {{"/bin/Player_NoGUI", "heaven_hd"}, "heaven", 101},
        {{"/bin/Player_NoGUI", "valley heaven"}, "heaven", 101},  // heaven is tried first
        {{"/bin/Player_NoGUI", "the_valley"}, "valley", 102},
        {{"/bin/Player_NoGUI", "superposition"}, "superposition", 103},
        {{"/bin/Player_NoGUI", "OGLES3ImageConvolution"}, "OGLES3ImageConvolution", 73},
        {{"/bin/Player_NoGUI", "other"}, "Player_NoGUI", 0},
        {{"/x/deqp-gles3", "--deqp-case=dEQP-GLES3.functional.*"}, deqp, 63},
        {{"/x/deqp-egl", "--deqp-case=dEQP-EGL.api.*"}, deqp, 63},
        {{"/x/glcts", "--deqp-case=KHR-GLES31.core.*"}, khr, 67},
        {{"/x/glcts", "--deqp-case=KHR-GLES2.x"}, khr, 67},
        {{"/x/glcts", "--deqp-case=KHR-GL45.x"}, "glcts45", 95},
        {{"/x/glcts", "--deqp-case=GTF-GL45.x"}, "glcts45", 95},
        {{"/x/glcts", "--deqp-case=KHR-GL46.x"}, "glcts", 0},
        {{"/x/glcts", "--deqp-case=KHR-GLES3.x,dEQP-EGL.y"}, deqp, 63},     // a dEQP prefix wins
        {{"/x/glcts", "KHR-GLES3.x"}, "glcts", 0},                          // without --deqp-case=
        {{"/x/glcts", "--other", "--deqp-case=dEQP-GLES3.x"}, "glcts", 0},  // third argument
    };
    for (const NameCase& c : cases) {
        auto found = runHelper(c.args);
        EXPECT_EQ(found["name"], c.name) << c.args[0];
        EXPECT_EQ(found["id"], std::to_string(c.id)) << c.args[0];
    }
}

TEST(SvcGetAppName, LongCommandLinesAreCutNotOverrun) {
    const std::string longName(300, 'n');
    auto found = runHelper({"/x/" + longName});
    EXPECT_EQ(found["name"], std::string(253, 'n'));  // what fits in the 256 bytes read after "/x/"
    EXPECT_EQ(found["id"], "0");

    // argv[0] of 255 bytes: the second argument lies past the bytes read.
    const std::string player = "/bin/" + std::string(238, 'p') + "Player_NoGUI";
    found = runHelper({player, "heaven"});
    EXPECT_EQ(found["name"], player.substr(5));
    found = runHelper({"/bin/" + std::string(200, 'p') + "Player_NoGUI", "heaven"});
    EXPECT_EQ(found["name"], "heaven");
}

TEST(SvcNeedFakeDXType, OnlyTheSixProjectedMipmapCases) {
    const std::string prefix = "--deqp-case=dEQP-GLES3.functional.texture.mipmap.2d.projected.";
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"/x/deqp", prefix + "nearest_nearest_clamp"}, "1"},
        {{"/x/deqp", prefix + "nearest_nearest_repeat"}, "1"},
        {{"/x/deqp", prefix + "nearest_nearest_mirror"}, "1"},
        {{"/x/deqp", prefix + "linear_nearest_clamp"}, "1"},
        {{"/x/deqp", prefix + "linear_nearest_repeat"}, "1"},
        {{"/x/deqp", prefix + "linear_nearest_mirror"}, "1"},
        {{"/x/deqp", prefix + "linear_linear_repeat"}, "0"},
        {{"/x/deqp", prefix.substr(12) + "linear_nearest_mirror"}, "0"},  // without --deqp-case=
        {{"/x/deqp", "-v", prefix + "linear_nearest_mirror"}, "0"},       // third argument
        {{"/x/deqp"}, "0"},
        // The case ends past the 512 bytes read.
        {{"/x/" + std::string(440, 'd'), prefix + "linear_nearest_mirror"}, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(runHelper(c.args)["fakedx"], c.expected) << c.args.back();
}

TEST(SvcAppTable, RowsAndNumbers) {
    const SvcAppRow* rows = svcAppTable();
    std::map<uint32_t, int> perNumber;
    std::set<std::string> names;
    for (uint32_t i = 0; i < SVC_APP_TABLE_ROWS; ++i) {
        ++perNumber[rows[i].id];
        EXPECT_TRUE(names.insert(rows[i].name).second) << rows[i].name;
    }
    for (uint32_t id = 1; id <= 108; ++id) {
        const bool unused = id == 27 || (id >= 51 && id <= 59) || id == 71;
        const int expected = unused ? 0 : (id == 10 || id == 91 || id == 100) ? 2 : 1;
        EXPECT_EQ(perNumber[id], expected) << "number " << id;
    }
    const std::map<std::string, uint32_t> plain = {
        {"coremark", 21},
        {"compiz", 32},
        {"surfaceflinger", 34},
        {"system_server", 62},
        {"OGLES3ImageConvolution", 73},
        {"Enable_TBR", 88},
        {"FORCE_MSAA_MAX_16X", 89},
        {"OGLES3OcclusionQueries.exe", 90},
        {"luxmark.exe", 91},
        {"luxmark", 91},
        {"compubench", 92},
        {"test_allocations", 93},
        {"test_printf", 94},
        {"glcts45", 95},
        {"viewperf", 96},
        {"sisoftware", 97},
        {"test_bruteforce", 98},
        {"pcmark8", 99},
        {"clpeak.exe", 100},
        {"clpeak", 100},
        {"heaven", 101},
        {"valley", 102},
        {"superposition", 103},
        {"Lightsmark2007.exe", 104},
        {"testfw_app.exe", 105},
        {"florida.exe", 106},
        {"glxgears", 107},
        {"iGlobalEarth", 108},
        {svcDeqpTesterName(), 63},
        {svcKhrEsTesterName(), 67},
    };
    int packageRows = 0;
    for (uint32_t i = 0; i < SVC_APP_TABLE_ROWS; ++i) {
        const auto it = plain.find(rows[i].name);
        if (it == plain.end()) {
            if (std::strchr(rows[i].name, '.')) ++packageRows;
        } else {
            EXPECT_EQ(rows[i].id, it->second) << rows[i].name;
        }
    }
    EXPECT_EQ(packageRows, 70);  // with the two testers: the 72 package identifiers
}

TEST(SvcGetAppName, ThisProgram) {
    char name[SVC_APP_NAME_BUFFER];
    std::memset(name, 'x', sizeof name);
    svcGetAppName(name);
    EXPECT_STREQ(name, "test_core_services");
    EXPECT_EQ(svcGetAppId(), 0u);
}

// ---- Application-library probe.

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SvcGetAppId2 : public ::testing::Test {
protected:
    vanta::test::TempDir tmp;
    std::string place(const char* from, const std::string& relative, size_t padTo = 0) {
        std::vector<uint8_t> bytes = readFile(from);
        if (bytes.size() < padTo) bytes.resize(padTo, 0);
        const std::string to = tmp.file(relative);
        putFile(to, std::string(bytes.begin(), bytes.end()));
        return to;
    }
    std::string id2With(const char* variable, const std::string& path) {
        vanta::test::ScopedEnv env(variable, path.c_str());
        return runHelper({"/x/app"})["id2"];
    }
};

TEST_F(SvcGetAppId2, MarkerSymbolOfAMappedApplicationLibrary) {
    EXPECT_EQ(runHelper({"/x/app"})["id2"], "0");
    EXPECT_EQ(id2With("APPHELPER_LOAD", place(APM_PROBE_FIRST, "data/app/com.x/libgame.so")), "61");
    // This one also refers to the first marker without defining it.
    EXPECT_EQ(id2With("APPHELPER_LOAD", place(APM_PROBE_SECOND, "data/app/com.y/libother.so")), "12");
    // Only application libraries are probed.
    EXPECT_EQ(id2With("APPHELPER_LOAD", place(APM_PROBE_FIRST, "opt/lib/libgame.so")), "0");
}

TEST_F(SvcGetAppId2, LibrariesPastTheSizeLimitAreNotProbed) {
    EXPECT_EQ(id2With("APPHELPER_LOAD", place(APM_PROBE_FIRST, "data/app/big/libbig.so", SVC_PROBE_MAX_FILE)), "61");
    EXPECT_EQ(id2With("APPHELPER_LOAD", place(APM_PROBE_FIRST, "data/app/big/libbig2.so", SVC_PROBE_MAX_FILE + 1)),
              "0");
}

TEST_F(SvcGetAppId2, MappedFileThatIsNoLibraryIsSkipped) {
    std::vector<uint8_t> elf = readFile(APM_PROBE_FIRST);
    elf.resize(100);  // an ELF header whose section table is gone
    putFile(tmp.file("data/app/j/libjunk.so"), std::string(elf.begin(), elf.end()));
    EXPECT_EQ(id2With("APPHELPER_MAP", tmp.file("data/app/j/libjunk.so")), "0");
    putFile(tmp.file("data/app/j/libtext.so"), std::string(4096, 'z'));
    EXPECT_EQ(id2With("APPHELPER_MAP", tmp.file("data/app/j/libtext.so")), "0");
}

TEST(SvciElfDefinesSymbol, DefinedSymbolsOnly) {
    const std::vector<uint8_t> first = readFile(APM_PROBE_FIRST);
    const std::vector<uint8_t> second = readFile(APM_PROBE_SECOND);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(svciElfDefinesSymbol(first.data(), first.size(), "vanta_app_marker_first"), 1);
    EXPECT_EQ(svciElfDefinesSymbol(first.data(), first.size(), "vanta_app_marker_second"), 0);
    EXPECT_EQ(svciElfDefinesSymbol(first.data(), first.size(), "vanta_app_marker_firs"), 0);
    EXPECT_EQ(svciElfDefinesSymbol(second.data(), second.size(), "vanta_app_marker_first"), 0);  // undefined there
    EXPECT_EQ(svciElfDefinesSymbol(second.data(), second.size(), "vanta_app_marker_second"), 1);
    EXPECT_EQ(svciElfDefinesSymbol(nullptr, 100, "vanta_app_marker_first"), 0);
}

TEST(SvciElfDefinesSymbol, DamagedImagesAreReadInsideTheirBounds) {
    const std::vector<uint8_t> good = readFile(APM_PROBE_FIRST);
    ASSERT_GT(good.size(), 64u);
    const char* marker = "vanta_app_marker_first";
    // Every cut: exactly sized copies let the sanitizer build catch a read past the end.
    for (size_t cut = 0; cut < good.size(); cut += cut < 128 ? 1 : 61) {
        std::vector<uint8_t> part(good.begin(), good.begin() + long(cut));
        part.shrink_to_fit();
        svciElfDefinesSymbol(part.data(), part.size(), marker);
    }
    // Fields that point elsewhere.
    uint64_t shoff;
    std::memcpy(&shoff, good.data() + 0x28, 8);
    uint16_t shnum;
    std::memcpy(&shnum, good.data() + 0x3C, 2);
    const struct {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    } damage[] = {
        {"32-bit class", 4, {1}},
        {"big-endian", 5, {2}},
        {"section table past the end", 0x28, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"section entry size", 0x3A, {0x20, 0x00}},
        {"section count", 0x3C, {0xFF, 0xFF}},
    };
    for (const auto& d : damage) {
        std::vector<uint8_t> bad = good;
        std::copy(d.bytes.begin(), d.bytes.end(), bad.begin() + long(d.offset));
        EXPECT_EQ(svciElfDefinesSymbol(bad.data(), bad.size(), marker), 0) << d.what;
    }
    // Every section header's offset, size, link and entry size pointed out of the file.
    for (uint16_t s = 0; s < shnum; ++s) {
        const size_t sh = size_t(shoff) + size_t(s) * 64;
        const struct {
            size_t field;
            size_t width;
        } fields[] = {{0x18, 8}, {0x20, 8}, {0x28, 4}, {0x38, 8}};
        for (const auto& f : fields) {
            std::vector<uint8_t> bad = good;
            std::memset(bad.data() + sh + f.field, 0x7F, f.width);
            svciElfDefinesSymbol(bad.data(), bad.size(), marker);
        }
    }
}

// ---- Matching the per-application file against the executable, as the
// server does it: the file is read from the driver folders of a simulated root.

class ApmServerRoad : public ::testing::Test {
protected:
    vanta::test::SimRoot sim;
    vanta::test::TempDir tmp;

    void SetUp() override {
        appcfg::File f;
        f.format = 2;
        f.settingsSize = 4;
        auto cond = [](uint32_t type, const wchar_t* t) { return appcfg::Condition{type, {}, {t}}; };
        appcfg::Entry both;
        both.record = 11;
        both.settings = std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44};
        both.groups = {
            appcfg::Group{{cond(APM_COND_EXECUTABLE_PATH, L"bin/app"), cond(APM_COND_RELATIVE_FILE, L"../lib/x.so")}}};
        appcfg::Entry sbin;
        sbin.record = 12;
        sbin.groups = {appcfg::Group{{cond(APM_COND_EXECUTABLE_PATH, L"sbin/app")}}};
        appcfg::Entry any;
        any.record = 13;
        any.groups = {appcfg::Group{{cond(APM_COND_EXECUTABLE_PATH, L"app")}}};
        f.entries = {both, sbin, any};
        appcfg::Key key;
        std::copy(APM_DEFAULT_KEY.begin(), APM_DEFAULT_KEY.end(), key.begin());
        const std::vector<uint8_t> bytes = appcfg::write(f, key);
        sim.writeFile("/usr/lib/aarch64-linux-gnu/dri/QVVNApp.cfg", std::string(bytes.begin(), bytes.end()));
        putFile(tmp.file("opt/p/lib/x.so"), "x");
    }
};

TEST_F(ApmServerRoad, FirstEntryWhoseConditionsHoldForTheExecutable) {
    vanta::test::ScopedEnv patch("APPHELPER_PATCH", "1");
    const struct {
        std::string argv0;
        const char* record;
        const char* settings;
    } cases[] = {
        {tmp.file("opt/p/bin/app"), "11", "11223344"},                             // bin/app, and ../lib/x.so exists
        {tmp.file("opt/q/bin/app"), "13", "00000000"},                             // no ../lib/x.so there
        {tmp.file("usr/sbin/app"), "12", "00000000"},                              // bin/app is no match for sbin
        {"/usr/bin/other", "0", "00000000"},           {"app", "13", "00000000"},  // started without a folder
    };
    for (const auto& c : cases) {
        auto found = runHelper({c.argv0, "--ignored"});
        EXPECT_EQ(found["process"], "0") << c.argv0;
        EXPECT_EQ(found["load"], "0") << c.argv0;
        EXPECT_EQ(found["patch"], "0") << c.argv0;
        EXPECT_EQ(found["sizeok"], "1") << c.argv0;
        EXPECT_EQ(found["record"], c.record) << c.argv0;
        EXPECT_EQ(found["settings"], c.settings) << c.argv0;
        const size_t slash = c.argv0.rfind('/');
        EXPECT_EQ(found["base"], c.argv0.substr(slash == std::string::npos ? 0 : slash + 1));
        EXPECT_EQ(found["folder"], slash == std::string::npos ? "" : c.argv0.substr(0, slash + 1));
    }
}

TEST_F(ApmServerRoad, DamagedFileIsRefusedAtProcessing) {
    vanta::test::ScopedEnv patch("APPHELPER_PATCH", "1");
    std::string bytes = sim.readFile("/usr/lib/aarch64-linux-gnu/dri/QVVNApp.cfg");
    bytes[20] ^= 1;
    sim.writeFile("/usr/lib/aarch64-linux-gnu/dri/QVVNApp.cfg", bytes);
    auto found = runHelper({"/usr/bin/app"});
    EXPECT_EQ(found["process"], "0x80000008");
    EXPECT_EQ(found.count("record"), 0u);
}

}  // namespace
