// The core's boundary to the operating system: heap memory, files, time,
// locks and diagnostics. Every module of the core (and the core copies inside
// the GL, video and OpenCL drivers) calls these plain functions.
//
// Status words of this layer (unless an operation says otherwise):
//   0 success, 1 invalid argument or already exists, 3 out of memory,
//   CORE_ERR_NOT_AVAILABLE (0x80000001) not on this platform,
//   CORE_ERR_FAILED (0x80000008) a file that cannot be opened, read or sized.
#pragma once

#include <pthread.h>

#include <cstdarg>
#include <cstdint>
#include <cwchar>

#include "core/services/core_types.h"

// Status words particular to this layer.
constexpr uint32_t OS_OK = 0;
constexpr uint32_t OS_ERR_INVALID = 1;  // a size of 0, or the object already exists
constexpr uint32_t OS_ERR_NO_MEMORY = 3;

// Memory tags of the core (any four characters are accepted; the tag is dropped).
constexpr uint32_t OS_TAG_GENERAL = coreTag("DVY ");  // general records
constexpr uint32_t OS_TAG_FILE = coreTag("DVY6");     // file records and file buffers

// Access types of osOpenFile.
enum : uint32_t {
    OS_FILE_READ = 1,  // an existing file
    OS_FILE_WRITE = 2,
    OS_FILE_READWRITE = 3,
    OS_FILE_APPEND = 4,  // every unmapped write goes to the end
    OS_FILE_DUMP = 5,    // write, for dump files
};

// Permission bits of every file this layer creates.
constexpr unsigned OS_FILE_MODE = 0764;

// An open file. Owned by the caller from osOpenFile until osCloseFile.
struct OsFileRecord {
    int64_t descriptor;   // sign-extended descriptor; 0 means nothing to close
    void* view;           // shared mapping, or null when not mapped
    uint32_t viewLength;  // bytes mapped; 0 when not mapped
    uint32_t accessType;  // as passed to osOpenFile
};

// Optional argument of osHeapMemInit: {kind, size, 0, flag}; the flag, when
// given, is set to 1 once the heap is up.
struct OsHeapMemRecord {
    uint32_t kind;
    uint32_t size;
    uint32_t reserved;
    uint32_t* initialised;
};

// The per-application patch record (laid out by the application-settings
// module); osInitPatch fills its executable texts.
struct APM_PATCH_HEADER;

extern "C" {

// ---- Process-wide switches (dynamic exports of every driver; a debugging
// host sets them, nothing in the drivers writes them).
CORE_EXPORT extern int bPrintToFile;   // debug print on; also copies lines to "VYDriver.out"
CORE_EXPORT extern int osm_filter;     // level mask of the debug print (level 1 always passes)
CORE_EXPORT extern int bFirstLog;      // the next logged line starts a new log file
CORE_EXPORT extern uint64_t hMemHeap;  // 1 while the core heap is initialised

// ---- Memory. Every block is zero-filled; the tag is accepted and dropped.
// Size 0 gives 1 (out untouched), exhaustion 3 with *out null, else 0.
uint32_t osAllocMem(uint32_t size, uint32_t tag, void** out);
uint32_t osFreeMem(void* p);  // null is ignored; returns 0
uint32_t osAllocUserMem(uint32_t size, uint32_t tag, void** out);
uint32_t osFreeUserMem(void* p);
void* osiAllocMem(uint32_t size, uint32_t tag);  // the platform allocator underneath
void osiFreeMem(void* p);
void* osiAllocUserMem(uint32_t size, uint32_t tag);
void osiFreeUserMem(void* p);
uint32_t osGlobalAlloc(uint32_t ignored, uint32_t size, uint32_t tag, void** out);
uint32_t osGlobalFree(uint32_t ignored, void* p);
// Grows *array (of *count elements) by add elements of elemSize bytes; on
// failure array and count are left as they were and the status is returned.
uint32_t osMemReallocSmart(void** array, uint32_t* count, uint32_t add, uint32_t elemSize);
uint32_t osHeapMemInit(OsHeapMemRecord* record);  // record may be null
uint32_t osHeapMemFini(void);
void osDetectMemLeak(void);

// ---- Locks and time. Critical sections allocate a handle but exclude
// nothing: a server is used from one thread at a time.
typedef void* OS_CRITICAL_SECTION;
uint32_t osInitCriticalSection(OS_CRITICAL_SECTION* handle);  // 1 when already set
uint32_t osDeleteCriticalSection(OS_CRITICAL_SECTION handle);
void osEnterCriticalSection(OS_CRITICAL_SECTION handle);
void osLeaveCriticalSection(OS_CRITICAL_SECTION handle);
int osAcquireMutex(pthread_mutex_t* mutex);  // the platform's result
int osReleaseMutex(pthread_mutex_t* mutex);
uint32_t osUSleep(uint32_t microseconds);
// Not provided on this platform: each gives 0 and leaves its outputs alone.
uint32_t osQueryPerformanceCounter(int64_t* counter);
uint32_t osQueryPerformanceFrequency(int64_t* frequency);
uint32_t osQuerySystemTicks(uint64_t* ticks);
uint32_t osQuerySystemTicksFrequency(uint64_t* frequency);
uint32_t osGetSystemTimes(uint64_t* idle, uint64_t* kernel, uint64_t* user);
uint32_t osiGetOSVer(void);
void* osLoadDLL(const char* name);                       // null
void* osGetProcAddress(void* module, const char* name);  // null
void osDebugBreak(void);

// ---- Diagnostics.
// Formats into 1,024 bytes (longer text is cut), writes to standard error and,
// with bPrintToFile set, to "VYDriver.out" in the current directory.
void osDebugPrintV(const char* format, va_list args);
void osDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints at level 1 when cond is 0; never stops the process.
void osAssert(int cond, const char* expression, const char* file, int line);

// ---- Text conversion (32-bit wide characters, RFC 2279 ranges).
// The output must hold one wide character per input byte / six bytes per
// wide character; neither writes a terminator.
int utf8_to_wchar(wchar_t* out, const char* in, int lengthBytes);
int wchar_to_utf8(char* out, const wchar_t* in, int count);

// ---- Files.
OsFileRecord* osOpenFile(const char* path, uint32_t accessType, uint32_t mapLength);
uint32_t osCloseFile(OsFileRecord* file);
int64_t osReadFile(OsFileRecord* file, uint32_t offset, uint32_t size, void* dest);
// length 0 writes the text at source up to its terminator; 1 or 0.
uint32_t osWriteFile(OsFileRecord* file, uint32_t offset, uint32_t length, const void* source);
uint32_t osGetFileSize(OsFileRecord* file);   // 0xFFFFFFFF on failure
uint32_t osiGetFileSizeEx(const char* path);  // 0 when it cannot be opened or sized
int64_t osiGetFdFileSize(int fd);             // -1 on failure
int osDeleteFile(const char* path);
uint32_t osCheckFileExistence(const wchar_t* path, uint32_t* exists);
uint32_t osInitFileIo(void* ignored);                   // 1
int osiMapOpenAccess(uint32_t accessType, int mapped);  // -1 outside 1-5
int osiMapCreateMode(uint32_t accessType);
int osiMapFileMapAccess(uint32_t accessType);
int osiMapViewAccess(uint32_t ignored);  // -1

// ---- Dump files. length 0 means the text's length; 1 on success, 0 otherwise.
// append 0 creates or empties the file; append 1 writes at the end of an
// existing file and never creates one.
uint32_t osDumpDataFile(const char* path, const void* data, uint32_t length, int append);
uint32_t osDumpDataFileForTimeStamp(const char* path, const void* data, uint32_t length, int append);

// ---- Configuration and other files.
// Reads the first of the driver folders' copies of name whole into a new
// block (free with osFreeMem): 0, or CORE_ERR_FAILED with null and 0.
uint32_t osReadConfigFile(const wchar_t* name, void** buffer, uint32_t* size);
uint32_t osReadConfigFileCModel(const wchar_t* name, void** buffer, uint32_t* size);
uint32_t osWriteConfigFile(const wchar_t* name, const void* data, uint32_t size);
// Adds to *size the room for the executable's folder and base name (wide
// texts) and, with a record, lays them out at the old *size and points the
// record's base-name and folder fields at them.
uint32_t osInitPatch(APM_PATCH_HEADER* record, void* ignored, uint32_t* size);
uint32_t osLoadVideoGPShaderFile(void** buffer, uint32_t* size);
uint32_t osReadVideoGPShaderFile(void* dest, uint32_t offset, uint32_t size);

}  // extern "C"

// Debug print: only when printing is on and the level shares a bit with
// osm_filter or 1. The test sits here so that a quiet print costs one load.
#define OS_PRINT(level, ...)                                                                                   \
    do {                                                                                                       \
        if (bPrintToFile && ((unsigned(level) & (unsigned(osm_filter) | 1u)) != 0)) osDebugPrint(__VA_ARGS__); \
    } while (0)

// Typed form of osMemReallocSmart.
template <typename T>
inline uint32_t osMemReallocSmart(T** array, uint32_t* count, uint32_t add, uint32_t elemSize = sizeof(T)) {
    void* p = *array;
    uint32_t status = osMemReallocSmart(&p, count, add, elemSize);
    *array = static_cast<T*>(p);
    return status;
}
