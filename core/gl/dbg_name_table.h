// Names a replay script gives its buffers, each with the object it names.
#pragma once

#include <cstdint>

constexpr uint32_t UTL_NAME_BYTES = 192;       // 191 characters and the terminator
constexpr uint32_t UTL_NAME_TABLE_STEP = 256;  // entries added at a time

struct UTL_NAME_ENTRY {
    char name[UTL_NAME_BYTES];
    void* object;
};

struct UTL_NAME_TABLE {
    UTL_NAME_ENTRY* entries;
    uint32_t count;
    uint32_t capacity;
};

extern "C" {

void utlNameTableInit(UTL_NAME_TABLE* table);
void utlNameTableFree(UTL_NAME_TABLE* table);
// The new count; 0 when memory is exhausted. A longer name is cut.
uint32_t utlNameTableAppend(UTL_NAME_TABLE* table, const char* name, void* object);
uint32_t utlNameTableAdd(UTL_NAME_TABLE* table, const char* name, void* object);
// The object of the first entry named exactly so, or null.
void* utlNameTableLookup(const UTL_NAME_TABLE* table, const char* name);

}  // extern "C"
