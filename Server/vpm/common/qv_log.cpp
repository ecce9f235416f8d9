// The video log, its start-up switches, the stop-watch timers and the two
// process routines.
#include "Server/vpm/common/qv_log.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

uint32_t qv_log_level = QV_LOG_DEFAULT_LEVEL;
int32_t qv_log_sys = 0;
uint32_t qv_timer_tag = 0;
int32_t qv_mpeg4_multi_disable = 0;

namespace {

// Every display of the process sets the switches at its start, on its own
// thread, while others log: they are loaded and stored atomically.
template <class T>
T loadSwitch(const T& word) {
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
template <class T>
void storeSwitch(T& word, T value) {
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

constexpr int kTimerCount = 3;
// Each timer's start in microseconds since the epoch. Every display start
// restarts them while other displays' threads read them, so a start is one
// word stored at once, never a seconds/microseconds pair read half old.
std::atomic<int64_t> qv_timers[kTimerCount];

int64_t nowMicroseconds() {
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + int64_t(now.tv_usec);
}

void writeMessage(uint32_t bound, const char* prefixFormat, const char* format, va_list args) {
    if (loadSwitch(qv_log_level) > bound) return;
    char prefix[128];
    snprintf(prefix, sizeof prefix, prefixFormat, QV_DRIVER_NAME);
    if (loadSwitch(qv_log_sys)) {
        // The prefix is the identity; every level goes out as information.
        openlog(prefix, LOG_PID | LOG_CONS, LOG_USER);
        vsyslog(LOG_INFO, format, args);
        closelog();
        return;
    }
    // Standard error, never standard output: an application that writes
    // its data there (a raw decode into a pipe) must not find driver text
    // inside it. The lock keeps prefix and text of one message together.
    flockfile(stderr);
    fputs(prefix, stderr);
    vfprintf(stderr, format, args);
    funlockfile(stderr);
}

// One start-up switch read from the environment: its name, the values it
// takes, and the last text it could not take. Every display start reads
// the switches again; a bad text is reported once, not at each start.
struct EnvSwitch {
    const char* name;
    int64_t low;
    int64_t high;
    bool anyRefused;  // guarded by g_refusedLock, as is refused
    char refused[33];
};
EnvSwitch g_levelSwitch{"QV_LOG_LEVEL", -1, 4, false, {}};
EnvSwitch g_sysSwitch{"QV_LOG_SYS", INT32_MIN, INT32_MAX, false, {}};
EnvSwitch g_timerSwitch{"QV_TIMER_TAG", INT32_MIN, UINT32_MAX, false, {}};
EnvSwitch g_mpeg4Switch{"VYG_VA_DISABLE_MPEG4_MULTI", INT32_MIN, INT32_MAX, false, {}};
std::mutex g_refusedLock;

// A whole base-10 number within the switch's range, blanks around it
// allowed; anything else leaves the switch as it is (false), with one error
// message. Reading junk as 0 would turn a mistyped level into the most
// verbose one.
bool readSwitch(EnvSwitch& sw, const char* text, int32_t* out) {
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    const char* rest = end;
    while (*rest == ' ' || *rest == '\t') ++rest;
    if (end != text && *rest == '\0' && errno == 0 && value >= sw.low && value <= sw.high) {
        *out = int32_t(value);
        return true;
    }
    {
        const std::lock_guard<std::mutex> lock(g_refusedLock);
        if (sw.anyRefused && strncmp(sw.refused, text, sizeof sw.refused - 1) == 0) return false;
        sw.anyRefused = true;
        snprintf(sw.refused, sizeof sw.refused, "%s", text);
    }
    qv_log_error("%s=\"%.32s\" is not a number from %lld to %lld, ignored!" QV_AT, sw.name, text,
                 static_cast<long long>(sw.low), static_cast<long long>(sw.high), "qv_set_log_level", __LINE__);
    return false;
}

bool timerEnabled(int32_t index) { return (loadSwitch(qv_timer_tag) >> (uint32_t(index) % 32)) & 1; }

}  // namespace

void qv_log_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeMessage(QV_LOG_BOUND_ERROR, "[%s video error] ", format, args);
    va_end(args);
}

void qv_log_info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeMessage(QV_LOG_BOUND_INFO, "[%s video info] ", format, args);
    va_end(args);
}

void qv_log_debug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeMessage(QV_LOG_BOUND_DEBUG, "[%s video debug] ", format, args);
    va_end(args);
}

void qv_set_log_level(int32_t level) {
    storeSwitch(qv_log_level, uint32_t(level));
    int32_t value = 0;
    if (const char* text = getenv("QV_LOG_LEVEL"); text && readSwitch(g_levelSwitch, text, &value)) {
        // Announced under the new level, so that the levels that print
        // nothing (4, -1) or only errors (3) keep it quiet too.
        storeSwitch(qv_log_level, uint32_t(value));
        qv_log_info("set log level to %d!" QV_AT, value, "qv_set_log_level", __LINE__);
    }
    if (const char* text = getenv("QV_LOG_SYS"); text && readSwitch(g_sysSwitch, text, &value)) {
        storeSwitch(qv_log_sys, value);
        qv_log_info("%s log sys!" QV_AT, value ? "enable" : "disable", "qv_set_log_level", __LINE__);
    }
    if (const char* text = getenv("QV_TIMER_TAG"); text && readSwitch(g_timerSwitch, text, &value)) {
        storeSwitch(qv_timer_tag, uint32_t(value));
        qv_log_info("timer_tag set to %d!" QV_AT, value, "qv_set_log_level", __LINE__);
    }
    for (int32_t i = 0; i < kTimerCount; ++i) qv_set_timer(i);
    qv_va_mpeg4_config();
}

void qv_set_timer(int32_t index) {
    if (!timerEnabled(index)) return;
    if (index < 0 || index >= kTimerCount) {
        qv_log_error("invalid timer index: %d!" QV_AT, index, QV_WHERE);
        return;
    }
    qv_timers[index].store(nowMicroseconds(), std::memory_order_release);
}

int64_t qv_get_timer(int32_t index) {
    if (!timerEnabled(index)) return 0;
    if (index < 0 || index >= kTimerCount) {
        qv_log_error("invalid timer index: %d!" QV_AT, index, QV_WHERE);
        return 0;
    }
    // The start first, the clock after: a start another display stores
    // meanwhile is never later than the reading, so no time is negative.
    const int64_t start = qv_timers[index].load(std::memory_order_acquire);
    return nowMicroseconds() - start;
}

void qv_va_mpeg4_config(void) {
    const char* text = getenv("VYG_VA_DISABLE_MPEG4_MULTI");
    int32_t disable = 0;
    if (!text || !readSwitch(g_mpeg4Switch, text, &disable)) return;
    storeSwitch(qv_mpeg4_multi_disable, disable);
    qv_log_info("va:%s mpeg4 multi!" QV_AT, disable == 1 ? "disable" : "enable", QV_WHERE);
}

int32_t qv_va_mpeg4_multi_disabled(void) { return loadSwitch(qv_mpeg4_multi_disable) == 1 ? 1 : 0; }

int64_t qv_gettid(void) { return int64_t(syscall(SYS_gettid)); }

int32_t qv_exe_link_matches(const char* linkTarget, const char* name) {
    const char* slash = strrchr(linkTarget, '/');
    if (!slash) return 0;
    const char* base = slash + 1;
    const size_t n = strlen(name);
    if (strlen(base) < n || strncmp(base, name, n) != 0) return 0;
    return base[n] == '\0' || base[n] == ' ';
}

int32_t find_pid_work_by_name(const char* name) {
    const long self = long(getpid());
    DIR* dir = opendir("/proc");
    if (!dir) {
        qv_log_error("cannot open /proc" QV_AT, QV_WHERE);
        return 0;
    }
    int32_t found = 0;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        // Only the running process can match, so other entries' links (often
        // unreadable anyway) are not read.
        if (pid == 0 || *end != '\0' || pid != self) continue;
        char linkPath[64];
        snprintf(linkPath, sizeof linkPath, "/proc/%ld/exe", pid);
        char target[PATH_MAX + 1];
        const ssize_t len = readlink(linkPath, target, PATH_MAX);
        if (len < 0) continue;
        target[len] = '\0';
        if (qv_exe_link_matches(target, name)) {
            found = 1;
            break;
        }
    }
    closedir(dir);
    return found;
}
