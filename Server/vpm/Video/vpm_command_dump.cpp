// The command dump and the buffer dump of the video submissions.
#include "Server/vpm/Video/vpm_command_dump.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

VPM_COMMAND_DUMP_FILE BciCommandDumpFile = {-1, nullptr, "DUMP_DRIVER_BCI_CMD"};

namespace {

// The record is the process's one dump file: devices of several displays
// dump from their own threads, and the exit handler may meet a display that
// is still closing. One command's lines are written under the lock, so
// commands interleave whole.
std::mutex dumpFileLock;
std::atomic<bool> openFailureReported{false};
std::atomic<bool> bufferFailureReported{false};

constexpr uint32_t kDumpTag = coreTag("DVY9");

}  // namespace

void vpmi9_BciDumpFileClose(void) {
    const std::lock_guard<std::mutex> lock(dumpFileLock);
    if (BciCommandDumpFile.file != nullptr) fclose(BciCommandDumpFile.file);
    BciCommandDumpFile.file = nullptr;
}

void vpmi9_BciDumpFileInit(void) {
    static bool registered = false;
    const std::lock_guard<std::mutex> lock(dumpFileLock);
    BciCommandDumpFile.state = -1;
    BciCommandDumpFile.file = nullptr;
    strncpy(BciCommandDumpFile.name, "DUMP_DRIVER_BCI_CMD", sizeof BciCommandDumpFile.name - 1);
    if (!registered) registered = atexit(vpmi9_BciDumpFileClose) == 0;
}

int vpmi9_BciDumpOpen(int32_t frameIndex) {
    VPM_COMMAND_DUMP_FILE& f = BciCommandDumpFile;
    const char* path = vpmi9_DumpPath("Driver\\%s_%05d.bin", f.name, frameIndex);
    if (f.file) fclose(f.file);
    f.file = vpmi9_OpenDumpFile(path, "w");
    if (!f.file) {
        // The index stays: the next command tries again.
        vpmi9_ReportDumpFailureOnce(&openFailureReported, "Error: open probe file %s failed!", path);
        return 0;
    }
    f.state = frameIndex;
    return 1;
}

void vpmi9_BciDumpCommand(VPM_COMMAND_DUMP_FILE* file, uint32_t header, const uint32_t* payload, uint32_t count) {
    if (!file || !file->file) return;
    fprintf(file->file, "HEAD: 0x%08x\n", header);
    for (uint32_t i = 0; i < count; ++i) fprintf(file->file, "FDW%u: 0x%08x\n", i, payload ? payload[i] : 0u);
}

VPM_BCI_DUMP* vpmi9_BciDumpCreate(CIL2Server_v7q* server) {
    if (!server || !(server->video.VideoDebugFlags & VIDEO_DEBUG_BCI_CMD)) return nullptr;
    void* memory = nullptr;
    if (osAllocMem(sizeof(VPM_BCI_DUMP), kDumpTag, &memory) != 0 || !memory) return nullptr;
    auto* dump = static_cast<VPM_BCI_DUMP*>(memory);
    dump->fileIndex = -1;
    dump->server = server;
    return dump;
}

void vpmi9_BciDumpDelete(VPM_BCI_DUMP* dump) {
    if (dump) osFreeMem(dump);
}

void vpmi9_BciDumpWrite(VPM_BCI_DUMP* dump, uint32_t header, const uint32_t* payload, uint32_t count) {
    if (!dump) return;
    const std::lock_guard<std::mutex> lock(dumpFileLock);
    VPM_COMMAND_DUMP_FILE& f = BciCommandDumpFile;
    // Before the first frame the record's index is -1, that of no file.
    if (dump->fileIndex != f.state) vpmi9_BciDumpOpen(dump->fileIndex);
    if (f.state == dump->fileIndex) vpmi9_BciDumpCommand(&f, header, payload, count);
    if (f.file) fflush(f.file);
}

void vpmi9_DumpCommandBuffer(const uint32_t* cursor, const uint32_t* first, uint32_t dumpIndex) {
    if (!cursor || !first || cursor < first) return;
    const char* path = vpmi9_DumpPath("Driver\\DUMP_DRIVER_BCI_BUF_%05u.txt", dumpIndex);
    FILE* f = vpmi9_OpenDumpFile(path, "w");
    if (!f) {
        vpmi9_ReportDumpFailureOnce(&bufferFailureReported, "Error: open probe file %s failed!", path);
        return;
    }
    fputs("DMACmdBuffer:", f);
    for (const uint32_t* w = first; w < cursor; ++w) {
        if ((w - first) % 4 == 0) fputc('\n', f);
        fprintf(f, "0x%08x ", *w);
    }
    vpmi9_FinishDumpFile(f, path);
}
