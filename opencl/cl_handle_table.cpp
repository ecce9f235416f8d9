// The general handle table: bitmaps find a free entry in two steps (the
// chunk's summary word, then the allocated word it points at).
#include "opencl/cl_handle_table.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Position {
    uint32_t chunk, word, bit;
};

bool locate(const ClHandleTable* t, uint32_t handle, Position* p) {
    if (!t || handle == 0) return false;
    const uint32_t index = handle - 1;
    p->chunk = index / CLI_TABLE_CHUNK_ENTRIES;
    p->word = (index % CLI_TABLE_CHUNK_ENTRIES) / 32;
    p->bit = index % 32;
    return p->chunk < t->chunkCount;
}

bool isSet(const uint32_t* words, const Position& p) { return (words[p.word] >> p.bit) & 1; }

template <typename T>
bool grow(T** array, uint32_t count) {
    void* grown = realloc(*array, sizeof(T) * (count + 1));
    if (!grown) return false;
    *array = static_cast<T*>(grown);
    return true;
}

// Adds one chunk; the table stays as it was when memory runs out.
bool addChunk(ClHandleTable* t) {
    auto* entries = static_cast<ClHandleTableEntry*>(calloc(CLI_TABLE_CHUNK_ENTRIES, sizeof(ClHandleTableEntry)));
    auto* allocated = static_cast<uint32_t*>(calloc(CLI_TABLE_CHUNK_WORDS, sizeof(uint32_t)));
    auto* valid = static_cast<uint32_t*>(calloc(CLI_TABLE_CHUNK_WORDS, sizeof(uint32_t)));
    // Each array grows to count + 1 slots before any is used, so a failure
    // part-way leaves only unused room behind.
    if (!entries || !allocated || !valid || !grow(&t->entries, t->chunkCount) || !grow(&t->allocated, t->chunkCount) ||
        !grow(&t->valid, t->chunkCount) || !grow(&t->summary, t->chunkCount)) {
        free(entries);
        free(allocated);
        free(valid);
        return false;
    }
    t->entries[t->chunkCount] = entries;
    t->allocated[t->chunkCount] = allocated;
    t->valid[t->chunkCount] = valid;
    t->summary[t->chunkCount] = 0;
    t->chunkCount += 1;
    return true;
}

}  // namespace

extern "C" {

ClHandleTable* cliHandleTableCreate(void) {
    auto* t = static_cast<ClHandleTable*>(calloc(1, sizeof(ClHandleTable)));
    if (!t) return nullptr;
    if (pthread_mutex_init(&t->mutex, nullptr) != 0) {
        free(t);
        return nullptr;
    }
    return t;
}

void cliHandleTableDestroy(ClHandleTable* t) {
    if (!t) return;
    for (uint32_t c = 0; c < t->chunkCount; ++c) {
        for (uint32_t i = 0; i < CLI_TABLE_CHUNK_ENTRIES; ++i) {
            ClHandleTableEntry& e = t->entries[c][i];
            if (e.data && e.destructor) e.destructor(e.data);
            if (e.mutex) {
                pthread_mutex_destroy(e.mutex);
                free(e.mutex);
            }
        }
        free(t->entries[c]);
        free(t->allocated[c]);
        free(t->valid[c]);
    }
    free(t->entries);
    free(t->allocated);
    free(t->valid);
    free(t->summary);
    pthread_mutex_destroy(&t->mutex);
    free(t);
}

void cliHandleTableLock(ClHandleTable* t) { pthread_mutex_lock(&t->mutex); }

void cliHandleTableUnlock(ClHandleTable* t) { pthread_mutex_unlock(&t->mutex); }

uint32_t cliHandleTableAlloc(ClHandleTable* t, size_t size, void** dataOut, uint32_t* useCountOut,
                             void (*destructor)(void*)) {
    void* data = calloc(1, size ? size : 1);
    if (!data) {
        t->lastError = CLI_TABLE_NO_MEMORY;
        return 0;
    }
    Position p{};
    bool found = false;
    for (uint32_t c = 0; c < t->chunkCount && !found; ++c) {
        if (t->summary[c] == 0xFFFFFFFF) continue;
        p = {c, uint32_t(__builtin_ctz(~t->summary[c])), 0};
        p.bit = uint32_t(__builtin_ctz(~t->allocated[c][p.word]));
        found = true;
    }
    if (!found) {
        if (!addChunk(t)) {
            free(data);
            t->lastError = CLI_TABLE_NO_MEMORY;
            return 0;
        }
        p = {t->chunkCount - 1, 0, 0};
    }
    ClHandleTableEntry& e = t->entries[p.chunk][p.word * 32 + p.bit];
    if (!e.mutex) {
        e.mutex = static_cast<pthread_mutex_t*>(malloc(sizeof(pthread_mutex_t)));
        if (!e.mutex || pthread_mutex_init(e.mutex, nullptr) != 0) {
            free(e.mutex);
            e.mutex = nullptr;
            free(data);
            t->lastError = CLI_TABLE_NO_MEMORY;
            return 0;
        }
    }
    uint32_t& word = t->allocated[p.chunk][p.word];
    word |= 1u << p.bit;
    if (word == 0xFFFFFFFF) t->summary[p.chunk] |= 1u << p.word;
    e.data = data;
    e.destructor = destructor;
    e.useCount += 1;
    if (dataOut) *dataOut = data;
    if (useCountOut) *useCountOut = e.useCount;
    return p.chunk * CLI_TABLE_CHUNK_ENTRIES + p.word * 32 + p.bit + 1;
}

void cliHandleTablePublish(ClHandleTable* t, uint32_t handle) {
    Position p;
    if (!locate(t, handle, &p) || !isSet(t->allocated[p.chunk], p)) {
        if (t) t->lastError = CLI_TABLE_BAD_HANDLE;
        return;
    }
    t->valid[p.chunk][p.word] |= 1u << p.bit;
}

void* cliHandleTableLookup(ClHandleTable* t, uint32_t handle) {
    Position p;
    if (!t || handle == 0) return nullptr;
    if (!locate(t, handle, &p) || !isSet(t->allocated[p.chunk], p) || !isSet(t->valid[p.chunk], p)) {
        t->lastError = CLI_TABLE_BAD_HANDLE;
        return nullptr;
    }
    return t->entries[p.chunk][p.word * 32 + p.bit].data;
}

pthread_mutex_t* cliHandleTableGetMutex(ClHandleTable* t, uint32_t handle) {
    Position p;
    if (!t || handle == 0) return nullptr;
    if (!locate(t, handle, &p) || !isSet(t->allocated[p.chunk], p) || !isSet(t->valid[p.chunk], p)) {
        t->lastError = CLI_TABLE_BAD_HANDLE;
        return nullptr;
    }
    return t->entries[p.chunk][p.word * 32 + p.bit].mutex;
}

void cliHandleTableRelease(ClHandleTable* t, uint32_t handle, int freeData) {
    Position p;
    if (!locate(t, handle, &p) || !isSet(t->allocated[p.chunk], p)) {
        if (t) t->lastError = CLI_TABLE_BAD_HANDLE;
        return;
    }
    const uint32_t mask = ~(1u << p.bit);
    t->valid[p.chunk][p.word] &= mask;
    t->allocated[p.chunk][p.word] &= mask;
    t->summary[p.chunk] &= ~(1u << p.word);
    ClHandleTableEntry& e = t->entries[p.chunk][p.word * 32 + p.bit];
    if (freeData) free(e.data);
    e.data = nullptr;
    e.destructor = nullptr;
}

void cliHandleTableFreeData(void*, void* data) { free(data); }

uint32_t cliHandleTableLastError(const ClHandleTable* t) { return t ? t->lastError : CLI_TABLE_BAD_HANDLE; }

}  // extern "C"
