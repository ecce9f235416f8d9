// The video drivers' logging facility and the switches read with it.
//
// Three levels, each with its prefix and bound: a message prints while the
// threshold qv_log_level is not above the level's bound (error 3, info 2,
// debug 1; compared unsigned, so a negative threshold prints nothing). The
// text goes to standard error, or to the system log when qv_log_sys is
// non-zero. Messages that report a failure or a decision end in the suffix
// QV_AT (" @ %s L%d\n") with the reporting function and the source line.
//
// The settings are plain process-wide words written at initialisation
// (libva and the VDPAU loader run it before other threads use the driver)
// and read everywhere; a message holds only the stream lock of standard
// error while it is written.
#pragma once

#include <cstdint>

// The suffix of every failure or decision message, and its two arguments.
#define QV_AT " @ %s L%d\n"
#define QV_WHERE __func__, __LINE__

// The driver's short name in the prefixes.
constexpr const char* QV_DRIVER_NAME = "tovi";

// Level bounds: a message prints while qv_log_level <= its bound.
enum : uint32_t {
    QV_LOG_BOUND_ERROR = 3,
    QV_LOG_BOUND_INFO = 2,
    QV_LOG_BOUND_DEBUG = 1,
};

// The drivers' level when QV_LOG_LEVEL does not say: errors only, so that a
// client's standard error gets no informational lines it did not ask for
// (QV_LOG_LEVEL=2 asks for them, 1 for debug lines too).
constexpr int32_t QV_LOG_DEFAULT_LEVEL = int32_t(QV_LOG_BOUND_ERROR);

extern uint32_t qv_log_level;           // QV_LOG_DEFAULT_LEVEL at load
extern int32_t qv_log_sys;              // 0 standard error, else the system log
extern uint32_t qv_timer_tag;           // bit n enables timer n (n = 0, 1, 2)
extern int32_t qv_mpeg4_multi_disable;  // VYG_VA_DISABLE_MPEG4_MULTI as last parsed

void qv_log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qv_log_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qv_log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stores level, then lets QV_LOG_LEVEL, QV_LOG_SYS, QV_TIMER_TAG and
// VYG_VA_DISABLE_MPEG4_MULTI override it; starts the enabled timers. A
// variable whose text is not a whole base-10 number in its range (QV_LOG_LEVEL:
// -1 to 4) leaves its switch as it was, with one error message per text.
void qv_set_log_level(int32_t level);

// Stop-watch timers 0..2, each active only while its qv_timer_tag bit is set.
void qv_set_timer(int32_t index);
int64_t qv_get_timer(int32_t index);  // microseconds since qv_set_timer; 0 when off or invalid

void qv_va_mpeg4_config(void);
int32_t qv_va_mpeg4_multi_disabled(void);  // 1 exactly when the switch holds 1

// The kernel thread id of the calling thread.
int64_t qv_gettid(void);
// 1 when the running executable is called name (a link target ending in
// " (deleted)" still counts), else 0.
int32_t find_pid_work_by_name(const char* name);

// The test of find_pid_work_by_name on one link target: its text after the
// last '/' begins with name, followed by the end or a space.
int32_t qv_exe_link_matches(const char* linkTarget, const char* name);
