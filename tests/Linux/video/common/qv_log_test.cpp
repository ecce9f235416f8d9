// The video log: level thresholds, the system-log switch, timers, the MPEG-4
// switch and the executable-name test.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::ScopedEnv;

// Every test starts from the settings at load and leaves them so.
class QvLog : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        ScopedEnv level("QV_LOG_LEVEL", nullptr), sys("QV_LOG_SYS", nullptr), tag("QV_TIMER_TAG", nullptr),
            mpeg4("VYG_VA_DISABLE_MPEG4_MULTI", nullptr);
        qv_log_sys = 0;
        qv_timer_tag = 0;
        qv_mpeg4_multi_disable = 0;
        qv_set_log_level(2);
    }
    // What the three levels print, with QV_LOG_LEVEL set to level (null: unset).
    static std::string printAll(const char* level) {
        ScopedEnv env("QV_LOG_LEVEL", level);
        testing::internal::CaptureStderr();
        qv_set_log_level(2);
        qv_log_error("e%d\n", 1);
        qv_log_info("i%d\n", 2);
        qv_log_debug("d%d\n", 3);
        fflush(stderr);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(QvLog, LevelThresholds) {
    const std::string e = "[tovi video error] e1\n", i = "[tovi video info] i2\n", d = "[tovi video debug] d3\n";
    // The announcement of a new level goes out under that level: the quiet
    // levels stay quiet.
    const auto set = [](const char* level) {
        return std::string("[tovi video info] set log level to ") + level + "! @ qv_set_log_level L";
    };
    struct Case {
        const char* env;
        std::string announced;  // the start of the first line, or empty
        std::string expected;   // what the three messages print
    };
    const Case cases[] = {
        {nullptr, "", e + i},  // default 2: error and info
        {"2", set("2"), e + i},
        {"3", "", e},                // errors only
        {"4", "", ""},               // nothing
        {"-1", "", ""},              // compared unsigned: nothing
        {"0", set("0"), e + i + d},  // everything
        {"1", set("1"), e + i + d},
    };
    for (const Case& c : cases) {
        std::string out = printAll(c.env);
        if (!c.announced.empty()) {
            ASSERT_EQ(out.rfind(c.announced, 0), 0u) << c.env << ": " << out;
            out.erase(0, out.find('\n') + 1);
        }
        EXPECT_EQ(out, c.expected) << (c.env ? c.env : "unset");
    }
}

// A switch whose text is no number in its range keeps its value and says
// so once, though every display start reads the switches again.
TEST_F(QvLog, BadSwitchValuesKeepTheSwitchWithOneMessage) {
    struct Case {
        const char* name;
        const char* text;
        const char* range;
    };
    const Case cases[] = {
        {"QV_LOG_LEVEL", "abc", "-1 to 4"},  // read as 0 it would print everything
        {"QV_LOG_LEVEL", "5", "-1 to 4"},
        {"QV_LOG_LEVEL", "2x", "-1 to 4"},
        {"QV_LOG_SYS", "yes", "-2147483648 to 2147483647"},
        {"QV_TIMER_TAG", "0x5", "-2147483648 to 4294967295"},
        {"VYG_VA_DISABLE_MPEG4_MULTI", "", "-2147483648 to 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        ScopedEnv env(c.name, c.text);
        testing::internal::CaptureStderr();
        qv_set_log_level(2);
        qv_set_log_level(2);
        fflush(stderr);
        const std::string out = testing::internal::GetCapturedStderr();
        const std::string message = std::string("[tovi video error] ") + c.name + "=\"" + c.text +
                                    "\" is not a number from " + c.range + ", ignored! @ qv_set_log_level L";
        EXPECT_EQ(out.rfind(message, 0), 0u) << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
        EXPECT_EQ(qv_log_level, 2u);
        EXPECT_EQ(qv_log_sys, 0);
        EXPECT_EQ(qv_timer_tag, 0u);
        EXPECT_EQ(qv_mpeg4_multi_disable, 0);
    }
}

TEST_F(QvLog, SetLevelAnnouncesWithFunctionAndLine) {
    ScopedEnv env("QV_LOG_LEVEL", "0");
    testing::internal::CaptureStderr();
    qv_set_log_level(2);
    fflush(stderr);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.rfind("[tovi video info] set log level to 0! @ qv_set_log_level L", 0), 0u) << out;
}

TEST_F(QvLog, SystemLogTakesEveryMessage) {
    ScopedEnv sys("QV_LOG_SYS", "1");
    testing::internal::CaptureStderr();
    qv_set_log_level(2);
    qv_log_error("to the system log\n");
    fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(qv_log_sys, 1);
}

TEST_F(QvLog, TimersFollowTheirBits) {
    {
        ScopedEnv tag("QV_TIMER_TAG", "5");  // timers 0 and 2
        qv_set_log_level(2);
    }
    EXPECT_EQ(qv_timer_tag, 5u);
    usleep(2000);
    EXPECT_GE(qv_get_timer(0), 1000);
    EXPECT_GE(qv_get_timer(2), 1000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv_get_timer(1), 0);  // bit clear: silently nothing
    qv_timer_tag = 1u << 3;
    EXPECT_EQ(qv_get_timer(3), 0);  // bit set but no such timer
    fflush(stderr);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.rfind("[tovi video error] invalid timer index: 3! @ qv_get_timer L", 0), 0u) << out;
}

// Every display restarts the timers at its start, on its own thread, while
// the others read theirs: a reading is never of a half-written start.
TEST_F(QvLog, TimersRestartedOnThreadsWhileOthersRead) {
    ScopedEnv tag("QV_TIMER_TAG", "7"), level("QV_LOG_LEVEL", "4");  // all three timers, no text
    qv_set_log_level(2);
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    qv_set_log_level(2);
                } else {
                    const int64_t elapsed = qv_get_timer(i % 3);
                    if (elapsed < 0 || elapsed > 60 * 1000000) bad = true;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(bad.load());
}

TEST_F(QvLog, Mpeg4MultiSwitch) {
    struct Case {
        const char* value;
        const char* word;
        int32_t disabled;
    };
    for (const Case& c : {Case{"1", "disable", 1}, Case{"2", "enable", 0}, Case{"0", "enable", 0}}) {
        ScopedEnv env("VYG_VA_DISABLE_MPEG4_MULTI", c.value);
        testing::internal::CaptureStderr();
        qv_set_log_level(2);
        fflush(stderr);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find(std::string("va:") + c.word + " mpeg4 multi! @ qv_va_mpeg4_config L"), std::string::npos)
            << out;
        EXPECT_EQ(qv_va_mpeg4_multi_disabled(), c.disabled) << c.value;
    }
    // The last value stays when the variable goes away.
    {
        ScopedEnv env("VYG_VA_DISABLE_MPEG4_MULTI", "1");
        qv_va_mpeg4_config();
    }
    qv_va_mpeg4_config();
    EXPECT_EQ(qv_va_mpeg4_multi_disabled(), 1);
}

TEST_F(QvLog, ExecutableName) {
    struct Case {
        const char* link;
        const char* name;
        int32_t matches;
    };
    const Case cases[] = {
        {"/usr/bin/player", "player", 1},
        {"/usr/bin/player (deleted)", "player", 1},  // replaced on disk while running
        {"/usr/bin/player2", "player", 0},
        {"/usr/bin/play", "player", 0},
        {"/opt/player/bin/other", "player", 0},  // only the last element counts
        {"player", "player", 0},                 // no '/' at all
    };
    for (const Case& c : cases) EXPECT_EQ(qv_exe_link_matches(c.link, c.name), c.matches) << c.link;

    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string self = std::string(exe).substr(std::string(exe).rfind('/') + 1);
    EXPECT_EQ(find_pid_work_by_name(self.c_str()), 1);
    EXPECT_EQ(find_pid_work_by_name((self + "x").c_str()), 0);
    EXPECT_EQ(find_pid_work_by_name(self.substr(0, self.size() - 1).c_str()), 0);
}

TEST_F(QvLog, ThreadIdIsTheKernelOne) { EXPECT_EQ(qv_gettid(), int64_t(syscall(SYS_gettid))); }

}  // namespace
