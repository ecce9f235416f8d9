// Counter, time-stamp and signature dump files.
//
// The captures leave records in the server's draw, MIU snapshot and
// signature lists with their values in pool items. These writers submit the
// command buffers so the GPU fills the items, read each item, write one CSV
// row per captured draw, give the items back and destroy the list. The GL
// hardware layer calls them at the end of a frame, and server teardown
// (hwmDestroy_v7q) calls the time-stamp and MIU counter writers.
//
// Every name is the dump folder (QVSZ_ChipImage_Command_Dump_Path, ending in
// "/") followed by a relative name. The script name is the server's
// script-name string, or the server's address ("%p") when it is empty.
//
// A simulator host may also hand the server a C-model counter set; the
// C-model dumps write it as CSV rows or into the XML counter log, and do
// nothing without a set.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct BufferStr;

// Longest file name a writer forms.
constexpr uint32_t HWM_DUMP_PATH_BYTES = 4096;
// Room of a writer's text buffer.
constexpr uint32_t HWM_DUMP_BUFFER_BYTES = 20480;

// One descriptor of a C-model counter set: a counter, possibly per instance
// and per sub-value, whose values start at firstValue in the value array.
struct HWM_CMODEL_COUNTER_DESC_V7Q {
    const char* name;
    uint32_t perInstance;  // names carry "[i]"
    uint32_t instanceCount;
    uint32_t perSub;  // names carry "[sub-name]"
    uint32_t valuesPerInstance;
    uint32_t firstValue;
    uint32_t valueMode;  // HWM_CMODEL_VALUE_ABSOLUTE, else the change since the snapshot
};
constexpr uint32_t HWM_CMODEL_VALUE_ABSOLUTE = 1;

// The counter set a simulator host supplies.
struct HWM_CMODEL_COUNTER_SET_V7Q {
    uint32_t descCount;
    uint32_t maxInstances;
    uint32_t valueCount;
    const HWM_CMODEL_COUNTER_DESC_V7Q* desc;
    const char* const* subNames;  // indexed by sub-value
    const uint32_t* values;       // valueCount values
};

// The server's C-model dump state.
struct HWM_CMODEL_DUMP_STATE_V7Q {
    const HWM_CMODEL_COUNTER_SET_V7Q* pSet;  // set by the simulator host; null: no C-model dumps
    uint32_t* pSnapshot;                     // values at the last begin
    uint32_t snapshotValues;                 // values the snapshot holds
    uint32_t snapshotValid;
    uint32_t frame;  // C-model frame number of the file name
    uint32_t rowIndex;
    uint32_t dumped;     // a file was started
    uint32_t lastFrame;  // frame of the file last started
};

extern "C" {

// List writers: each returns at once without its list.
void hwmDumpTimeStampList_v7q(CIL2Server_v7q* server);
void hwmDumpTimeStampList_v7q_video(CIL2Server_v7q* server);
void hwmDumpSILAList_v7q(CIL2Server_v7q* server);
void hwmDumpMIUList_v7q(CIL2Server_v7q* server);
void hwmDumpMiuCounterList_v7q(CIL2Server_v7q* server);
void hwmDumpSignature_v7q(CIL2Server_v7q* server);
void hwmDumpPerDrawSignature_v7q(CIL2Server_v7q* server);

void hwmBeginDumpCModelCounter(CIL2Server_v7q* server);
void hwmEndDumpCModelCounter(CIL2Server_v7q* server, uint32_t all);
void hwmDumpCModelCounter(CIL2Server_v7q* server);
void hwmGRDPDumpCModelCounter(CIL2Server_v7q* server);
// Frees the snapshot of the C-model dumps.
void hwmReleaseCModelCounter(CIL2Server_v7q* server);

// Writes text (length 0: up to its terminator). Unbuffered, the file is
// created or emptied and gets the text. Buffered, the text is collected,
// writing out (appended) what the buffer holds when it does not fit; with
// flush the buffer is appended to the file and emptied. The status of the
// last file write (1 or 0) or of the buffer append (bytes taken).
uint32_t hwmDumpDataFile(BufferStr* buffer, const char* path, const char* text, uint32_t length, int buffered,
                         int flush);
// Writes through the OS layer's time-stamp file writer: append 0 creates or
// empties the file, 1 appends to an existing one. 1 or 0.
uint32_t osDumpDataFileForCounter(const char* path, const char* text, uint32_t length, int append);
// The video script name (setting VYGSZ_VIDEO_VATScriptName without its last
// character) in name (HWM_DUMP_PATH_BYTES bytes); the end of the name, or
// null when it is empty.
char* GetScriptName(CIL2Server_v7q* server, char* name);

}  // extern "C"
