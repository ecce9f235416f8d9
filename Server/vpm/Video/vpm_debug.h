// Diagnostics shared by the video devices: the QV_Video_* switch pass that
// fills the server's video settings block, the common debug print, dump
// paths under the dump root and the small files the register-script test
// path supplies.
//
// The path, time-stamp and print buffers are per thread: each result stays
// valid until the same thread's next call, so two displays that decode at
// the same time never share one.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct CIL2Server_v7q;
class CIL2DecodeDevice;

// Every diagnostic file of the video devices lies under this folder.
constexpr const char* VPM_DUMP_ROOT = "/data/vydxvaDump/";
constexpr size_t VPM_DUMP_PATH_BYTES = 512;
constexpr size_t VPM_DEBUG_PRINT_BYTES = 255;

// Kinds of QvVideoGetEnvSwitch.
enum : uint32_t {
    VPM_SWITCH_BOOL = 0,  // 1 for text beginning with "true" (any case) or "1", else 0
    VPM_SWITCH_INT = 1,   // the leading decimal number, 0 when none
};

// The per-device settings of the register-script test path; a decode device
// embeds one, zeroed at its creation, and closes KickOffDelayFile when it
// goes.
struct VPM_TEST_PATH_SETTINGS {
    uint32_t VectorCutMode;  // 0 none, 1 write, 2 read
    uint32_t VectorCutFrame;
    char VectorCutFolder[VPM_DUMP_PATH_BYTES];
    uint32_t TimeMode;  // 0 none, 1 record, 2 replay
    FILE* KickOffDelayFile;
    // Encoders' frame signatures: bit 0 write golden files into the golden
    // folder, bit 1 compare with them.
    uint32_t MidSignatureMode;
    char GoldenFolder[VPM_DUMP_PATH_BYTES];
};

// 1 when the variable is not set (value untouched), else 0.
int QvVideoGetEnvSwitch(const char* name, uint32_t* value, uint32_t kind);
// The switch pass over the server shared by a chip device's decode devices;
// run at every decode-device creation. Returns 1.
int QvVideoReadSwitches(CIL2Server_v7q* server);
void QvVideoShowSwitchHelp(void);

// Formats at most 254 characters and hands them to the information log.
int vpmi9_DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// VPM_DUMP_ROOT followed by the formatted text, backslashes of the format
// turned into '/'; cut at VPM_DUMP_PATH_BYTES - 1 characters.
const char* vpmi9_DumpPath(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* vpmi9_DumpPathV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// Creates, with mode 0770, every missing folder of the path up to its last
// '/'; stops at the first folder it cannot create.
void vpmi9_CreateDirectoryTree(const char* path);
// Diagnostic files. A file that does not open gets the folders of its
// path made and is opened once more; null when it still does not open.
FILE* vpmi9_OpenDumpFile(const char* path, const char* mode);
// Closes a diagnostic file written from its start: 0, or 1 when a write or
// the close failed, and then the file is removed rather than left cut short.
uint32_t vpmi9_FinishDumpFile(FILE* file, const char* path);
// Writes length bytes as the whole file (folders made as needed): 0, or 1
// when the file cannot be opened or written (nothing is left behind).
uint32_t vpmi9_WriteWholeFile(const char* path, const void* data, size_t length);
// Prints a diagnostic file's failure (a format with one %s, the path) on
// standard output the first time that flag sees one: a folder that cannot
// be written would otherwise repeat it for every frame.
void vpmi9_ReportDumpFailureOnce(std::atomic<bool>* reported, const char* format, const char* path);

// VIDEO_VATSCRIPTNAME (at most size - 1 characters), or "" when it is not
// set or names anything but a plain file name ('/', '\\' or ".."): the name
// ends up in dump file names under the dump root. Returns out.
char* vpmi9_VatScriptName(const CIL2DecodeDevice* device, char* out, size_t size);
// "_%d_%d_%d_%d_%06lu": local day of month, hour, minute, second, microseconds.
const char* vpmi9_TimeStampSuffix(void);
// The part after the last '\\', else after the last '/', else the whole text.
const char* vpmi9_BaseName(const char* path);

// The test path's ini files; 0 when the feature is on, 1 when it stays off.
int ReadVideoVectorCutIni(VPM_TEST_PATH_SETTINGS* device, const char* folder);
int ReadTimeModeDelayIni(VPM_TEST_PATH_SETTINGS* device, const char* folder);
// Their contents: a word and a number, twice (mode, frame) or once (mode);
// 0 with the numbers stored, 1 (nothing stored) when they are not there.
int vpmParseVectorCutIni(const char* text, uint32_t* mode, uint32_t* frame);
int vpmParseTimeModeIni(const char* text, uint32_t* mode);
