// The video devices' diagnostics: the switch pass, the debug print, dump
// paths and folders, script names and the test path's ini files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "core/server/server_v7q.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::readHostFile;
using vanta::test::ScopedCwd;
using vanta::test::ScopedEnv;
using vanta::test::SimRoot;
using vanta::test::TempDir;
using vanta::test::writeHostFile;

std::unique_ptr<CIL2Server_v7q> newServer() { return std::unique_ptr<CIL2Server_v7q>(new CIL2Server_v7q{}); }

std::string captured(void (*body)()) {
    testing::internal::CaptureStderr();
    body();
    fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

TEST(VideoSwitches, BooleanTextForms) {
    struct Case {
        const char* value;  // null: not set
        bool bitSet;
    };
    const Case cases[] = {{"TRUE", true}, {"true", true}, {"TrUeish", true}, {"yes", false},
                          {"10", true},   {"0", false},   {"", false},       {nullptr, true}};
    for (const Case& c : cases) {
        auto server = newServer();
        server->options.VideoSigMode = 0x80 | VIDEO_SIG_MODE_SIGNATURE_DUMP;  // absent keeps it
        ScopedEnv env("QV_Video_Signature_Dump", c.value);
        QvVideoReadSwitches(server.get());
        EXPECT_EQ((server->options.VideoSigMode & VIDEO_SIG_MODE_SIGNATURE_DUMP) != 0, c.bitSet)
            << (c.value ? c.value : "unset");
        EXPECT_EQ(server->options.VideoSigMode & 0x80, 0x80u) << "the other bits stay";
    }
}

TEST(VideoSwitches, WordsLandInTheSettingsBlock) {
    auto server = newServer();
    server->options.VideoCompression = 1;
    ScopedEnv a("QV_Video_SramOn", "1"), b("QV_Video_Video_Compression", "0"), c("QV_Video_Surf_Type", "true"),
        d("QV_Video_Vector_Start_Frame", "12"), e("QV_Video_Vector_End_Frame", "x"), f("QV_Video_Alloc_Info", "1"),
        g("QV_Video_BCI_BUF", "1"), h("QV_Video_Mb_Perf_To_File", "1"), i("QV_Video_Error_Dectect", "0");
    EXPECT_EQ(QvVideoReadSwitches(server.get()), 1);
    EXPECT_EQ(server->options.Video48KBSram, 1u);
    EXPECT_EQ(server->options.VideoCompression, 0u);
    EXPECT_EQ(server->options.VIDEO_EnableMbPerfToFile, 1u);
    EXPECT_EQ(server->video.VideoSurfType, 1u);
    EXPECT_EQ(server->video.VectorDumpStartFrame, 12u);
    EXPECT_EQ(server->video.VectorDumpEndFrame, 0u);  // malformed number
    EXPECT_EQ(server->video.VideoDebugFlags, VIDEO_DEBUG_ALLOC_INFO | VIDEO_DEBUG_BCI_BUF);
    // Forced by every pass, whatever the switches said.
    EXPECT_EQ(server->video.ErrorDetect, 1u);
    EXPECT_EQ(server->video.VideoSigsQueried, 3u);
    EXPECT_EQ(server->options.VideoMEMRANGECHECK, 2u);
    EXPECT_EQ(server->video.VideoCmdFlag, 1u);
    EXPECT_EQ(server->video.VideoKickFlag, 1u);
    EXPECT_EQ(server->video.VideoErrorMask, 0xffffffu);
}

TEST(VideoSwitches, VectorDumpOnlyAdds) {
    auto server = newServer();
    const struct {
        const char* value;
        uint32_t flags;
    } steps[] = {{"3", 0}, {"1", 0x10}, {"2", 0x11}, {"1", 0x11}, {"0", 0x11}};
    for (const auto& step : steps) {
        ScopedEnv env("QV_Video_Vector_Dump", step.value);
        QvVideoReadSwitches(server.get());
        EXPECT_EQ(server->options.VIDEO_DXVADump, step.flags) << step.value;
    }
}

TEST(VideoSwitches, SigTypeIsAnnounced) {
    qv_set_log_level(2);
    static auto server = newServer();
    ScopedEnv env("QV_Video_Sig_Type", "26");
    const std::string out = captured([] { QvVideoReadSwitches(server.get()); });
    EXPECT_EQ(server->video.VideoSigsQueried, 26u);
    EXPECT_EQ(out, "[tovi video info] set VideoSigsQueried as 1a\r\n");
}

TEST(VideoSwitches, HelpLines) {
    qv_set_log_level(2);
    static auto server = newServer();
    ScopedEnv env("QV_Video_Show_Property", "1");
    const std::string out = captured([] { QvVideoReadSwitches(server.get()); });
    const std::string p = "[tovi video info] ";
    EXPECT_EQ(out.rfind(p + "QV_Video_Show_Property:         Show Property \n" + p +
                            "QV_Video_Vector_Dump:           Vector dump 1: decoder 2: encoder\n",
                        0),
              0u)
        << out;
    // One line has no line end; the next prefix follows it directly.
    EXPECT_NE(out.find("QV_Video_Alloc_Info:            Dump VCP Alloc/Resource creating info" + p +
                       "QV_Video_Signature_Mode:        Set signature mode\n"),
              std::string::npos);
    EXPECT_NE(out.find(p + "QV_Video_Surf_Type:             Set video surface type\n"), std::string::npos);
    EXPECT_EQ(out.find("VCP_Bandwidth"), std::string::npos);
}

TEST(VideoDebugPrint, CutAt254) {
    qv_set_log_level(2);
    const std::string out = captured([] { vpmi9_DebugPrintf("%s%%d", std::string(300, 'x').c_str()); });
    EXPECT_EQ(out, "[tovi video info] " + std::string(254, 'x'));
}

// A dump that cannot be written is reported once, as one line on standard
// error: standard output may carry the client's video.
TEST(VideoDumpPath, FailureReportsGoToStandardErrorAsWholeLines) {
    std::atomic<bool> reported{false};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vpmi9_ReportDumpFailureOnce(&reported, "Error: open probe file %s failed!", "/x/probe.bin");
    vpmi9_ReportDumpFailureOnce(&reported, "Error: open probe file %s failed!", "/x/again.bin");
    fflush(stdout);
    fflush(stderr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err, "Error: open probe file /x/probe.bin failed!\n");
}

TEST(VideoDumpPath, UnderTheRoot) {
    EXPECT_STREQ(vpmi9_DumpPath("Driver\\Allocs.txt"), "/data/vydxvaDump/Driver/Allocs.txt");
    // Backslashes of the arguments stay.
    EXPECT_STREQ(vpmi9_DumpPath("%s\\%d.bin", "a\\b", 7), "/data/vydxvaDump/a\\b/7.bin");
    EXPECT_STREQ(vpmi9_DumpPath("/x"), "/data/vydxvaDump//x");
    // Too long: cut, never past the buffer.
    const std::string path = vpmi9_DumpPath("%s", std::string(1000, 'n').c_str());
    EXPECT_EQ(path.size(), VPM_DUMP_PATH_BYTES - 1);
    EXPECT_EQ(path.rfind(VPM_DUMP_ROOT, 0), 0u);
}

TEST(VideoDumpPath, FoldersUpToTheLastSlash) {
    TempDir dir;
    vpmi9_CreateDirectoryTree((dir.path() + "/a/b/file.bin").c_str());
    struct stat st;
    ASSERT_EQ(stat(dir.file("a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0007, 0u) << "no access for others";
    EXPECT_NE(stat(dir.file("a/b/file.bin").c_str(), &st), 0);
    vpmi9_CreateDirectoryTree("");  // nothing

    // Under a file: the first folder that cannot be made stops the walk (the
    // file's name with a '/' does not exist as a folder, and cannot be made).
    writeHostFile(dir.file("plain"), "x");
    qv_set_log_level(2);
    static std::string target;
    target = dir.path() + "/plain/c/d/";
    const std::string out = captured([] { vpmi9_CreateDirectoryTree(target.c_str()); });
    EXPECT_EQ(out, "[tovi video info] can't mkdir " + dir.path() + "/plain/, File exists \n");
    EXPECT_NE(stat(dir.file("plain/c").c_str(), &st), 0);
}

// Levels that are there already, or that another thread makes while the walk
// runs, are folders the walk goes on through: no message, nothing lost.
TEST(VideoDumpPath, LevelsMadeByOthersDuringTheWalkAreTaken) {
    TempDir dir;
    static std::string deep;
    deep = dir.path() + "/x/y/z/w/v/u/t/file.bin";
    qv_set_log_level(2);
    const std::string out = captured([] {
        vpmi9_CreateDirectoryTree(deep.c_str());
        vpmi9_CreateDirectoryTree(deep.c_str());  // every level exists
        for (int round = 0; round < 20; ++round) {
            std::vector<std::thread> walkers;
            for (int t = 0; t < 4; ++t)
                walkers.emplace_back([round, t] {
                    const std::string path =
                        deep.substr(0, deep.rfind('/')) + "/r" + std::to_string(round) + "/s/" + std::to_string(t);
                    vpmi9_CreateDirectoryTree(path.c_str());
                });
            for (std::thread& w : walkers) w.join();
        }
    });
    EXPECT_EQ(out, "");
    struct stat st;
    ASSERT_EQ(stat(dir.file("x/y/z/w/v/u/t").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(stat(dir.file("x/y/z/w/v/u/t/r" + std::to_string(round) + "/s").c_str(), &st), 0) << round;
}

TEST(VideoDumpPath, DumpRootLiesInTheSimulatedRoot) {
    SimRoot sim;
    vpmi9_CreateDirectoryTree("/data/vydxvaDump/Driver/");
    EXPECT_TRUE(sim.exists("/data/vydxvaDump/Driver"));
    FILE* f = fopen(vpmi9_DumpPath("Driver\\Allocs.txt"), "w");
    ASSERT_NE(f, nullptr);
    fputs("log", f);
    fclose(f);
    EXPECT_EQ(sim.readFile("/data/vydxvaDump/Driver/Allocs.txt"), "log");
}

TEST(VideoScriptName, BoundedAndConfinedToTheDumpRoot) {
    char out[16] = "junk";
    {
        ScopedEnv env("VIDEO_VATSCRIPTNAME", nullptr);
        EXPECT_EQ(vpmi9_VatScriptName(nullptr, out, sizeof out), out);
        EXPECT_STREQ(out, "");
    }
    {
        ScopedEnv env("VIDEO_VATSCRIPTNAME", "clip01");
        EXPECT_STREQ(vpmi9_VatScriptName(nullptr, out, sizeof out), "clip01");
        EXPECT_STREQ(vpmi9_VatScriptName(nullptr, out, 4), "cli");  // the caller's buffer bounds the copy
    }
    qv_set_log_level(2);
    testing::internal::CaptureStderr();
    for (const char* bad : {"../etc/x", "a/b", "a\\b", "..", "x..y"}) {
        ScopedEnv env("VIDEO_VATSCRIPTNAME", bad);
        strcpy(out, "junk");
        EXPECT_STREQ(vpmi9_VatScriptName(nullptr, out, sizeof out), "") << bad;
    }
    fflush(stderr);
    const std::string log = testing::internal::GetCapturedStderr();
    // One message for the process, however often it is asked.
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST(VideoDumpNames, TimeStampAndBaseName) {
    EXPECT_TRUE(std::regex_match(vpmi9_TimeStampSuffix(), std::regex("_[0-9]+_[0-9]+_[0-9]+_[0-9]+_[0-9]{6}")))
        << vpmi9_TimeStampSuffix();
    const char* cases[][2] = {{"c:\\dir\\name.txt", "name.txt"},
                              {"/a/b/c.bin", "c.bin"},
                              {"dir\\sub/x", "sub/x"},
                              {"plain", "plain"},
                              {"end/", ""}};
    for (const auto& c : cases) EXPECT_STREQ(vpmi9_BaseName(c[0]), c[1]) << c[0];
}

class VideoTestPathIni : public testing::Test {
protected:
    TempDir cwdDir_;
    ScopedCwd cwd_{cwdDir_.path()};
    VPM_TEST_PATH_SETTINGS device_{};
    void TearDown() override {
        if (device_.KickOffDelayFile) fclose(device_.KickOffDelayFile);
    }
};

TEST_F(VideoTestPathIni, VectorCutFromTheWorkingDirectory) {
    EXPECT_EQ(ReadVideoVectorCutIni(&device_, "scripts"), 1);  // no file: off
    writeHostFile(cwdDir_.file("c:\\VideoVectorCut.ini"), "Mode 1\nFrame 30\n");
    EXPECT_EQ(ReadVideoVectorCutIni(&device_, "scripts"), 0);
    EXPECT_EQ(device_.VectorCutMode, 1u);
    EXPECT_EQ(device_.VectorCutFrame, 30u);
    EXPECT_STREQ(device_.VectorCutFolder, "c:\\vydxvadump");
    // A single pair: off, and all three cleared.
    writeHostFile(cwdDir_.file("c:\\VideoVectorCut.ini"), "Mode 2\n");
    EXPECT_EQ(ReadVideoVectorCutIni(&device_, "scripts"), 1);
    EXPECT_EQ(device_.VectorCutMode, 0u);
    EXPECT_EQ(device_.VectorCutFrame, 0u);
    EXPECT_STREQ(device_.VectorCutFolder, "");
}

TEST_F(VideoTestPathIni, VectorCutFromTheDumpRootTakesTheScriptFolder) {
    SimRoot sim;
    sim.writeFile("/data/vydxvaDump/VideoVectorCut.ini", "a 2 b 7");
    EXPECT_EQ(ReadVideoVectorCutIni(&device_, "scripts/h264"), 0);
    EXPECT_EQ(device_.VectorCutMode, 2u);
    EXPECT_EQ(device_.VectorCutFrame, 7u);
    EXPECT_STREQ(device_.VectorCutFolder, "scripts/h264");
}

TEST_F(VideoTestPathIni, TimeModeOpensTheDelayFile) {
    device_.TimeMode = 5;
    EXPECT_EQ(ReadTimeModeDelayIni(&device_, "s"), 1);
    EXPECT_EQ(device_.TimeMode, 0u);

    writeHostFile(cwdDir_.file("c:\\TimeModeDelay.ini"), "Mode 1\n");
    EXPECT_EQ(ReadTimeModeDelayIni(&device_, "s"), 0);
    EXPECT_EQ(device_.TimeMode, 1u);
    ASSERT_NE(device_.KickOffDelayFile, nullptr);
    fputs("1200\n", device_.KickOffDelayFile);
    fflush(device_.KickOffDelayFile);
    EXPECT_EQ(readHostFile(cwdDir_.file("s\\KickOffDelayTime.txt")), "1200\n");

    // Replay reads the same file; the earlier stream is closed, not leaked.
    writeHostFile(cwdDir_.file("c:\\TimeModeDelay.ini"), "Mode 2\n");
    EXPECT_EQ(ReadTimeModeDelayIni(&device_, "s"), 0);
    ASSERT_NE(device_.KickOffDelayFile, nullptr);
    int delay = 0;
    EXPECT_EQ(fscanf(device_.KickOffDelayFile, "%d", &delay), 1);
    EXPECT_EQ(delay, 1200);

    writeHostFile(cwdDir_.file("c:\\TimeModeDelay.ini"), "Mode 3\n");
    EXPECT_EQ(ReadTimeModeDelayIni(&device_, "s"), 0);
    EXPECT_EQ(device_.TimeMode, 3u);
    EXPECT_EQ(device_.KickOffDelayFile, nullptr);

    writeHostFile(cwdDir_.file("c:\\TimeModeDelay.ini"), "Mode\n");
    EXPECT_EQ(ReadTimeModeDelayIni(&device_, "s"), 1);
    EXPECT_EQ(device_.TimeMode, 0u);
}

}  // namespace
