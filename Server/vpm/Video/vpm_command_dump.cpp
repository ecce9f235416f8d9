// The process-wide command-dump file record and its exit handler.
#include "Server/vpm/Video/vpm_command_dump.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

VPM_COMMAND_DUMP_FILE BciCommandDumpFile = {-1, nullptr, "DUMP_DRIVER_BCI_CMD"};

namespace {
// The record is the process's one dump file; the library's start and the
// exit handler may meet a display that is still closing on another thread.
std::mutex dumpFileLock;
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
