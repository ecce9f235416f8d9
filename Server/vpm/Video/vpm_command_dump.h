// The decode devices' command dumps. The command dump writes every command
// a device's submission carries (its header word, then one line per payload
// word) into one text file per frame, "Driver/DUMP_DRIVER_BCI_CMD_%05d.bin"
// under the dump root; the buffer dump writes the whole command buffer of a
// submission as hexadecimal words into "Driver/DUMP_DRIVER_BCI_BUF_%05d.txt".
//
// The command dump's file is one record per process, set up when the driver
// library is loaded and closed at process exit; it stays open from command
// to command until a command of another frame arrives. The dump folder is
// made when a dump file is first opened (its switch on), never at load.
#pragma once

#include <cstdint>
#include <cstdio>

struct CIL2Server_v7q;

struct VPM_COMMAND_DUMP_FILE {
    int state;  // openIndex: the frame whose file is open; -1 none
    FILE* file;
    char name[64];  // the base name of the files
};

extern VPM_COMMAND_DUMP_FILE BciCommandDumpFile;

// Load-time set-up: state -1, no file, the name "DUMP_DRIVER_BCI_CMD", and
// the exit handler that closes the file (registered once).
void vpmi9_BciDumpFileInit(void);
// Closes the file if one is open (the exit handler).
void vpmi9_BciDumpFileClose(void);
// Closes the open file and opens the one of the frame index ("w"): 1 when
// it is open, else 0 ("Error: open probe file %s failed!" on standard
// output, the first time). Called with the record's lock held.
int vpmi9_BciDumpOpen(int32_t frameIndex);
// "HEAD: 0x%08x\n", then "FDW%d: 0x%08x\n" per payload word, into the open
// file (nothing without one). Called with the record's lock held.
void vpmi9_BciDumpCommand(VPM_COMMAND_DUMP_FILE* file, uint32_t header, const uint32_t* payload, uint32_t count);
