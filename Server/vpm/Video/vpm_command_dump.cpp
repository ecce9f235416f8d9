// The process-wide command-dump file record and its exit handler.
#include "Server/vpm/Video/vpm_command_dump.h"

#include <cstdlib>
#include <cstring>

VPM_COMMAND_DUMP_FILE BciCommandDumpFile = {-1, nullptr, "DUMP_DRIVER_BCI_CMD"};

void vpmi9_BciDumpFileClose(void) {
    if (BciCommandDumpFile.file != nullptr) fclose(BciCommandDumpFile.file);
    BciCommandDumpFile.file = nullptr;
}

void vpmi9_BciDumpFileInit(void) {
    static bool registered = false;
    BciCommandDumpFile.state = -1;
    BciCommandDumpFile.file = nullptr;
    strncpy(BciCommandDumpFile.name, "DUMP_DRIVER_BCI_CMD", sizeof BciCommandDumpFile.name - 1);
    if (!registered) registered = atexit(vpmi9_BciDumpFileClose) == 0;
}
