#include "core/gl/dbg_name_table.h"

#include <cstdlib>
#include <cstring>

extern "C" {

void utlNameTableInit(UTL_NAME_TABLE* table) {
    if (!table) return;
    table->entries = nullptr;
    table->count = 0;
    table->capacity = 0;
}

void utlNameTableFree(UTL_NAME_TABLE* table) {
    if (!table) return;
    std::free(table->entries);
    utlNameTableInit(table);
}

uint32_t utlNameTableAppend(UTL_NAME_TABLE* table, const char* name, void* object) {
    if (!table || !name) return 0;
    if (table->count == table->capacity) {
        const uint32_t capacity = table->capacity + UTL_NAME_TABLE_STEP;
        auto* grown = static_cast<UTL_NAME_ENTRY*>(std::realloc(table->entries, capacity * sizeof(UTL_NAME_ENTRY)));
        if (!grown) return 0;
        table->entries = grown;
        table->capacity = capacity;
    }
    UTL_NAME_ENTRY& e = table->entries[table->count];
    std::strncpy(e.name, name, UTL_NAME_BYTES - 1);
    e.name[UTL_NAME_BYTES - 1] = '\0';
    e.object = object;
    return ++table->count;
}

uint32_t utlNameTableAdd(UTL_NAME_TABLE* table, const char* name, void* object) {
    return utlNameTableAppend(table, name, object);
}

void* utlNameTableLookup(const UTL_NAME_TABLE* table, const char* name) {
    if (!table || !name) return nullptr;
    for (uint32_t i = 0; i < table->count; ++i)
        if (std::strcmp(table->entries[i].name, name) == 0) return table->entries[i].object;
    return nullptr;
}

}  // extern "C"
