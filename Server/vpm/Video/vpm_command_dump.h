// The decode devices' command-dump file: one record per process, set up
// when the driver library is loaded and closed at process exit. The dump
// folder is made only when a dump is opened (its switch on), never at load.
#pragma once

#include <cstdio>

struct VPM_COMMAND_DUMP_FILE {
    int state;  // -1: not opened
    FILE* file;
    char name[64];
};

extern VPM_COMMAND_DUMP_FILE BciCommandDumpFile;

// Load-time set-up: state -1, no file, the name "DUMP_DRIVER_BCI_CMD", and
// the exit handler that closes the file (registered once).
void vpmi9_BciDumpFileInit(void);
// Closes the file if one is open (the exit handler).
void vpmi9_BciDumpFileClose(void);
