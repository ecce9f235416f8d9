// A general thread-safe table of 1-based handles to zeroed data blocks,
// grown by chunks of 1,024 entries. Its operations do not lock: callers
// bracket them with cliHandleTableLock/Unlock and guard each entry's data
// with the entry's own mutex.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

constexpr uint32_t CLI_TABLE_CHUNK_ENTRIES = 1024;
constexpr uint32_t CLI_TABLE_CHUNK_WORDS = CLI_TABLE_CHUNK_ENTRIES / 32;

enum ClHandleTableError : uint32_t {
    CLI_TABLE_OK = 0,
    CLI_TABLE_NO_MEMORY = 2,
    CLI_TABLE_BAD_HANDLE = 3,
};

struct ClHandleTableEntry {
    void* data;
    void (*destructor)(void* data);
    uint32_t useCount;       // times the entry was handed out; stays across releases
    pthread_mutex_t* mutex;  // made with the entry's first use, kept for the next holder
};

struct ClHandleTable {
    pthread_mutex_t mutex;
    uint32_t chunkCount;
    uint32_t lastError;
    ClHandleTableEntry** entries;  // per chunk: 1,024 entries
    uint32_t** allocated;          // per chunk: 32 words, bit set = handed out
    uint32_t** valid;              // per chunk: 32 words, bit set = published
    uint32_t* summary;             // per chunk: bit w set = allocated word w is full
};

extern "C" {

ClHandleTable* cliHandleTableCreate(void);
void cliHandleTableDestroy(ClHandleTable* table);
void cliHandleTableLock(ClHandleTable* table);
void cliHandleTableUnlock(ClHandleTable* table);
// A new handle to size zeroed bytes, or 0 (last error 2).
uint32_t cliHandleTableAlloc(ClHandleTable* table, size_t size, void** dataOut, uint32_t* useCountOut,
                             void (*destructor)(void*));
void cliHandleTablePublish(ClHandleTable* table, uint32_t handle);
// The data of an allocated and published handle, else null (last error 3).
void* cliHandleTableLookup(ClHandleTable* table, uint32_t handle);
pthread_mutex_t* cliHandleTableGetMutex(ClHandleTable* table, uint32_t handle);
void cliHandleTableRelease(ClHandleTable* table, uint32_t handle, int freeData);
void cliHandleTableFreeData(void* ignored, void* data);
uint32_t cliHandleTableLastError(const ClHandleTable* table);

}  // extern "C"
