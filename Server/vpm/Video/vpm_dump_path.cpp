// Dump paths under the dump root, dump folders, and the names that go into
// dump file names.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "Server/vpm/Video/vpm_debug.h"

namespace {

constexpr size_t kTimeStampBytes = 256;
constexpr mode_t kDumpFolderMode = 0770;
// The formatted text gets what the root leaves of a path, so that the path
// is cut at the same place as before and no write into it can be cut.
constexpr size_t kDumpTextBytes = VPM_DUMP_PATH_BYTES - std::char_traits<char>::length(VPM_DUMP_ROOT);

// A script name becomes part of a file name under the dump root: anything
// that could name another folder is refused.
bool isPlainFileName(const char* name) { return !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, ".."); }

// A level of a dump path that is there already, or a link to one.
bool isFolder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const char* vpmi9_DumpPath(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* path = vpmi9_DumpPathV(format, args);
    va_end(args);
    return path;
}

const char* vpmi9_DumpPathV(const char* format, va_list args) {
    thread_local char pattern[VPM_DUMP_PATH_BYTES];
    thread_local char text[kDumpTextBytes];
    thread_local char path[VPM_DUMP_PATH_BYTES];
    snprintf(pattern, sizeof pattern, "%s", format);
    for (char* c = pattern; *c; ++c)
        if (*c == '\\') *c = '/';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(text, sizeof text, pattern, args);
#pragma GCC diagnostic pop
    // Longer paths are cut; the open that follows fails or names a shorter file.
    snprintf(path, sizeof path, "%s%s", VPM_DUMP_ROOT, text);
    return path;
}

void vpmi9_CreateDirectoryTree(const char* path) {
    char copy[VPM_DUMP_PATH_BYTES];
    snprintf(copy, sizeof copy, "%s", path ? path : "");
    if (!copy[0]) return;
    for (char* c = copy + 1; *c; ++c) {
        if (*c != '/') continue;
        const char keep = c[1];
        c[1] = '\0';
        // Create first and take an existing folder as success: a test for
        // existence before the creation loses the walk to any thread or
        // process that creates the same level in between.
        if (mkdir(copy, kDumpFolderMode) != 0) {
            const int error = errno;
            if (error != EEXIST || !isFolder(copy)) {
                vpmi9_DebugPrintf("can't mkdir %s, %s \n", copy, strerror(error));
                return;
            }
        }
        c[1] = keep;
    }
}

char* vpmi9_VatScriptName(const CIL2DecodeDevice* /*device*/, char* out, size_t size) {
    static std::atomic<bool> refusalLogged{false};
    if (!out || size == 0) return out;
    out[0] = '\0';
    const char* name = getenv("VIDEO_VATSCRIPTNAME");
    if (!name) return out;
    if (!isPlainFileName(name)) {
        if (!refusalLogged.exchange(true))
            vpmi9_DebugPrintf("VIDEO_VATSCRIPTNAME %s is not a plain file name; ignored\n", name);
        return out;
    }
    snprintf(out, size, "%s", name);
    return out;
}

const char* vpmi9_TimeStampSuffix(void) {
    thread_local char text[kTimeStampBytes];
    timeval now;
    gettimeofday(&now, nullptr);
    const time_t seconds = now.tv_sec;
    tm local;
    localtime_r(&seconds, &local);
    snprintf(text, sizeof text, "_%d_%d_%d_%d_%06lu", local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             (unsigned long)now.tv_usec);
    return text;
}

const char* vpmi9_BaseName(const char* path) {
    if (const char* back = strrchr(path, '\\')) return back + 1;
    if (const char* slash = strrchr(path, '/')) return slash + 1;
    return path;
}

FILE* vpmi9_OpenDumpFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    FILE* f = fopen(path, mode);
    if (f) return f;
    vpmi9_CreateDirectoryTree(path);
    return fopen(path, mode);
}

uint32_t vpmi9_FinishDumpFile(FILE* file, const char* path) {
    if (!file) return 1;
    const bool failed = ferror(file) != 0;
    if (fclose(file) != 0 || failed) {
        unlink(path);
        return 1;
    }
    return 0;
}

uint32_t vpmi9_WriteWholeFile(const char* path, const void* data, size_t length) {
    FILE* f = vpmi9_OpenDumpFile(path, "wb+");
    if (!f) return 1;
    if (length && (!data || fwrite(data, 1, length, f) != length)) {
        fclose(f);
        unlink(path);
        return 1;
    }
    return vpmi9_FinishDumpFile(f, path);
}

void vpmi9_ReportDumpFailureOnce(std::atomic<bool>* reported, const char* format, const char* path) {
    if (reported && reported->exchange(true)) return;
    // Standard error, one whole line: standard output may be the client's
    // video stream.
    char line[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = snprintf(line, sizeof line, format, path);
#pragma GCC diagnostic pop
    if (n < 0) return;
    const size_t length = std::min(size_t(n), sizeof line - 1);
    fputs(line, stderr);
    if (length == 0 || line[length - 1] != '\n') fputc('\n', stderr);
}
