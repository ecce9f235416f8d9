// The 3D user settings: the packed form, the load data, and what the server
// keeps of a client's settings.
#include <array>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "core/services/apm_user_setting.h"
#include "core/server/server_options.h"
#include "core/server/server_v7q.h"
#include "platform/testsupport/test_support.h"

namespace {

using Words = std::array<uint32_t, 8>;

Words words(const UTIL_CFG3D_SETTING& s) {
    Words w;
    std::copy(std::begin(s.words), std::end(s.words), w.begin());
    return w;
}

constexpr uint32_t kUntouched = 0xEEEEEEEE;

TEST(Cfg3DDecodeSetting, DecodesBytesFourToSix) {
    const struct {
        const char* what;
        std::array<uint8_t, 3> bytes;  // bytes 4, 5, 6 of the packed record
        Words expected;
    } cases[] = {
        {"all codes 0", {0x00, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // codes 3, 2, 6, 3, 2, 1, 2, 5
        {"one code of every table", {0xD6, 0x33, 0x0B}, {2, 3, 7, 4, 2, 3, 2, 12}},
        // codes 1, 3 and then codes past every table (7, 7, 3, 3, 3, 7)
        {"codes without a value leave their word",
         {0xFA, 0xFF, 0x0F},
         {1, 2, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
        // word 6 takes bit 7 of byte 5 as its low bit; word 7 code 6 has no value
        {"word 6 low bit in byte 5", {0x00, 0x80, 0x0C}, {0, 0, 0, 0, 0, 0, 3, kUntouched}},
        {"word 6 high bit in byte 6", {0x00, 0x00, 0x01}, {0, 0, 0, 0, 0, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        uint8_t packed[8] = {0xFF, 0xFF, 0xFF, 0xFF, c.bytes[0], c.bytes[1], c.bytes[2], 0xFF};
        UTIL_CFG3D_SETTING out;
        std::fill(std::begin(out.words), std::end(out.words), kUntouched);
        EXPECT_EQ(Cfg3DDecodeSetting(packed, &out), 0u);
        EXPECT_EQ(words(out), c.expected) << c.what;
    }
}

TEST(Cfg3DDecodeSetting, NullRecordClearsAllWords) {
    UTIL_CFG3D_SETTING out;
    std::fill(std::begin(out.words), std::end(out.words), kUntouched);
    Cfg3DDecodeSetting(nullptr, &out);
    EXPECT_EQ(words(out), Words{});
    const uint8_t packed[8] = {};
    EXPECT_NE(Cfg3DDecodeSetting(packed, nullptr), 0u);
}

TEST(Cfg3DCheckEnabled, IsBitZeroOfByteFour) {
    const uint8_t on[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0};
    const uint8_t off[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Cfg3DCheckEnabled(on), 1u);
    EXPECT_EQ(Cfg3DCheckEnabled(off), 0u);
    EXPECT_EQ(Cfg3DCheckEnabled(nullptr), 0u);
}

TEST(Cfg3DGetConst, HandsOutNameAndLoadData) {
    const wchar_t* name = nullptr;
    ACMARG_LOADDATA ld{};
    void* marker = &ld;
    ld.reserved[0] = ld.reserved[1] = marker;
    EXPECT_EQ(Cfg3DGetConst(&name, &ld), 0u);
    EXPECT_STREQ(name, L"VYUserApp.cfg");
    ASSERT_EQ(ld.count, 8u);
    EXPECT_EQ(std::vector<uint32_t>(ld.settingIds, ld.settingIds + 8),
              (std::vector<uint32_t>{0, 1, 2, 3, 7, 10, 11, 13}));
    EXPECT_EQ(words(*ld.defaults), (Words{1, 1, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(ld.version, 0x00010100u);
    EXPECT_EQ(ld.checkEnabled, &Cfg3DCheckEnabled);
    EXPECT_EQ(ld.decodeSetting, &Cfg3DDecodeSetting);
    EXPECT_EQ(ld.reserved[0], marker);  // not set
    EXPECT_EQ(Cfg3DGetConst(nullptr, nullptr), 0u);
}

class LoadUserAppSetting : public ::testing::Test {
protected:
    vanta::test::SimRoot sim;
    std::unique_ptr<CIL2Server_v7q> server{new CIL2Server_v7q{}};
    void SetUp() override { server->vsyncWord[0] = server->vsyncWord[1] = kUntouched; }
};

TEST_F(LoadUserAppSetting, WithoutSettingsInstallsTheDefaultsOnly) {
    server->userSetting.words[3] = 99;
    LoadUserAppSetting_v7q(server.get(), nullptr);
    EXPECT_EQ(words(server->userSetting), (Words{1, 1, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(server->vsyncWord[0], kUntouched);
    EXPECT_EQ(server->vsyncWord[1], kUntouched);
}

TEST_F(LoadUserAppSetting, ModeFromClientOrSettingsFileSetsTheVsyncWords) {
    const struct {
        const char* what;
        uint32_t apiKind;
        uint32_t clientMode;
        const char* settingsFile;  // null: none
        const char* env;           // QVDW_ForceVSyncOn in the environment, or null
        uint32_t mode;
        uint32_t vsync;
    } cases[] = {
        {"on", CIL2_API_VIDEO, 2, nullptr, nullptr, 2, 1},
        {"off", CIL2_API_VIDEO, 3, nullptr, nullptr, 3, 0},
        {"left to the application", CIL2_API_VIDEO, 1, nullptr, nullptr, 1, 0x80000000},
        {"unknown mode sets no word", CIL2_API_VIDEO_ALT, 7, nullptr, nullptr, 7, kUntouched},
        {"video forced off by the file", CIL2_API_VIDEO, 2, "QVDW_ForceVSyncOn, REG_DWORD, 0\n", nullptr, 3, 0},
        {"video forced on by the file", CIL2_API_VIDEO, 3, "QVDW_ForceVSyncOn, REG_DWORD, 5\n", nullptr, 2, 1},
        {"environment has no say", CIL2_API_VIDEO, 2, nullptr, "0", 2, 1},
        {"3D reads its own key", CIL2_API_3D, 3, "QVDW_ForceVSyncOn, REG_DWORD, 1\n", nullptr, 3, 0},
        {"3D forced on", CIL2_API_3D, 1, "QVDW_OGL_VSYNC, REG_DWORD, 1\n", nullptr, 2, 1},
        {"video ignores the 3D key", CIL2_API_VIDEO, 1, "QVDW_OGL_VSYNC, REG_DWORD, 0\n", nullptr, 1, 0x80000000},
        {"the D3D-style kind reads the video key", CIL2_API_D3D_STYLE, 1, "QVDW_ForceVSyncOn, REG_DWORD, 0\n", nullptr,
         3, 0},
        {"a text value is no number", CIL2_API_VIDEO, 2, "QVDW_ForceVSyncOn, REG_SZ, off\n", nullptr, 2, 1},
    };
    for (const auto& c : cases) {
        vanta::test::SimRoot root;
        if (c.settingsFile) root.writeFile("/etc/X11/reg_option.conf", c.settingsFile);
        vanta::test::ScopedEnv env("QVDW_ForceVSyncOn", c.env);
        server->apiKind = c.apiKind;
        server->vsyncWord[0] = server->vsyncWord[1] = kUntouched;
        const UTIL_CFG3D_SETTING mine = {{c.clientMode, 11, 12, 13, 14, 15, 16, 17}};
        LoadUserAppSetting_v7q(server.get(), &mine);
        EXPECT_EQ(words(server->userSetting), (Words{c.mode, 11, 12, 13, 14, 15, 16, 17})) << c.what;
        EXPECT_EQ(server->vsyncWord[0], c.vsync) << c.what;
        EXPECT_EQ(server->vsyncWord[1], c.vsync) << c.what;
    }
}

// Death tests run in a child process; the suffix lets the Arm build under
// emulation, where forking an emulated process is unreliable, leave them out.
using LoadUserAppSettingDeathTest = LoadUserAppSetting;

TEST_F(LoadUserAppSettingDeathTest, NullServerIsIgnored) {
    // A settings file that would force a word if the call went on.
    sim.writeFile("/etc/X11/reg_option.conf", "QVDW_ForceVSyncOn, REG_DWORD, 0\n");
    const UTIL_CFG3D_SETTING mine = {{2, 0, 0, 0, 0, 0, 0, 0}};
    // Run apart, so that a crash is this test's failure with its own report.
    EXPECT_EXIT(
        {
            LoadUserAppSetting_v7q(nullptr, &mine);
            LoadUserAppSetting_v7q(nullptr, nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
