// Open-addressing hash table from identifier to symbol.
#pragma once

#include <cstdint>

struct ArbHashSlot {
    const char* key;  // 0 empty, 1 deleted
    void* value;
};

struct ArbHashTable {
    ArbHashSlot* slots;
    uint32_t exponent;
    uint32_t mask;
    uint32_t threshold;
    ArbHashSlot* slotsEnd;
    uint32_t slotCount;
    uint32_t entries;
    void* user;
};

ArbHashTable* arbHashCreate();
void* arbHashFind(ArbHashTable* table, const char* name);
// Returns "" on success, "no room" when the table cannot grow.
const char* arbHashSet(ArbHashTable* table, const char* name, void* value);
const char* arbHashGrow(ArbHashTable* table);
void arbHashDestroy(ArbHashTable* table);
ArbHashSlot* arbHashProbe(ArbHashTable* table, const char* name, bool* found);
