// The printf thread of the one application whose kernels' printf output goes
// to a file: it waits, taking and releasing the API mutex, until the launch's
// end fence has passed, then writes the launch's records to the file and
// frees what it was given. Its work is done holding the API mutex, so it
// never runs alongside an API call.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

// A poll that finds the fence short of its target waits this long.
constexpr long kPollNanoseconds = 200 * 1000;

void freeStrings(ClPrintfInfo* info) {
    if (info->formats)
        for (uint32_t i = 0; i < info->prfFmtNum; ++i) std::free(info->formats[i]);
    std::free(info->formats);
    std::free(info->sizes);
    info->formats = nullptr;
    info->sizes = nullptr;
}

void freeRecord(ClrtPrintfThreadStart* record) {
    if (record->buffer && record->queue) clrtDestroyDeviceMem(record->queue->server, record->buffer);
    freeStrings(&record->info);
    std::free(record);
}

// Whether the launch has run: its end fence has passed.
bool launchRan(const ClrtPrintfThreadStart* record) {
    ClDeviceEvent* side = record->deviceEvent;
    return clrtFenceReached(record->queue->server, &side->endFence, side->endTarget) != 0;
}

// The records as the inline printer formats them (never with the kernel's
// text as a format); empty when the buffer cannot be read.
std::string readRecords(const ClrtPrintfThreadStart* record) {
    ClrtLockRequest lock{record->buffer, CLRT_LOCK_READ, nullptr};
    if (!clrtLockResource(record->queue->server, &lock)) return std::string();
    std::string text = clrtFormatPrintfRecords(lock.cpu + record->buffer->offset, record->buffer->size, &record->info);
    clrtUnlockResource(record->queue->server, &lock);
    return text;
}

}  // namespace

extern "C" {

FILE* clrtOpenPrintfFile(void) {
    DIR* dir = opendir("/tmp/");
    if (!dir) return nullptr;
    char path[64] = {};
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "tmpfile", 7) != 0) continue;
        // A name too long for the path is passed over rather than cut into
        // the name of some other file.
        const int n = std::snprintf(path, sizeof path, "/tmp/%s", entry->d_name);
        if (n > 0 && size_t(n) < sizeof path) break;
        path[0] = '\0';
    }
    closedir(dir);
    if (!path[0]) return nullptr;
    // "/tmp/" is everybody's: the entry is written only when it is a plain
    // file of this user with no other name, never through a link someone
    // else planted, and it is cut only after those checks.
    const int fd = open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st = {};
    FILE* file = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
        ftruncate(fd, 0) == 0)
        file = fdopen(fd, "w");
    if (!file) close(fd);
    return file;
}

void* clrtPrintfThread(void* argument) {
    auto* record = static_cast<ClrtPrintfThreadStart*>(argument);
    bool ran = false;
    for (;;) {
        cliApiMutexLock();
        // The fence first: a launch that ran before its queue failed has
        // records to show; one held up by the failure never will.
        ran = launchRan(record);
        if (ran || record->queue->health == CLRT_QUEUE_FAILED) break;
        cliApiMutexUnlock();
        const timespec pause{0, kPollNanoseconds};
        nanosleep(&pause, nullptr);
    }
    if (ran) {
        const std::string text = readRecords(record);
        // Without the file the output still reaches the user.
        FILE* file = clrtOpenPrintfFile();
        FILE* out = file ? file : stdout;
        if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out);
        if (file)
            std::fclose(file);
        else
            std::fflush(stdout);
    }
    freeRecord(record);
    cliApiMutexUnlock();
    return nullptr;
}

int clrtStartPrintfThread(ClrtPrintfThreadStart* record) {
    ClEvent* event = record->event;
    if (!event || event->callbackThreadCount >= CLI_EVENT_CALLBACK_THREADS) return 0;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, clrtPrintfThread, record) != 0) return 0;
    event->callbackThreads[event->callbackThreadCount++] = thread;
    event->callbacksStarted = 1;
    return 1;
}

}  // extern "C"
