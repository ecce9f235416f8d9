#include "arbcompiler/arb_hash.h"

#include <cstring>

#include "arbcompiler/arb_memory.h"

namespace {

bool isKey(const char* key) { return reinterpret_cast<uintptr_t>(key) > 1; }

ArbHashSlot* allocSlots(uint32_t count) {
    // One spare slot beyond the slot count.
    return static_cast<ArbHashSlot*>(arbScanAlloc((size_t(count) + 1) * sizeof(ArbHashSlot)));
}

}  // namespace

ArbHashTable* arbHashCreate() {
    auto* table = static_cast<ArbHashTable*>(arbScanAlloc(sizeof(ArbHashTable)));
    if (!table) return nullptr;
    table->slotCount = 2048;
    table->slots = allocSlots(table->slotCount);
    if (!table->slots) {
        arbScanFree(table);
        return nullptr;
    }
    table->exponent = 11;
    table->mask = 2047;
    table->threshold = 1024;
    table->slotsEnd = table->slots + table->slotCount;
    return table;
}

ArbHashSlot* arbHashProbe(ArbHashTable* table, const char* name, bool* found) {
    // A signed 64-bit accumulator with an arithmetic shift; sums wrap.
    uint64_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
        h += *c;
        h = uint64_t(int64_t(h) >> (table->exponent - 3)) + h * 8 + *c;
    }
    ArbHashSlot* slot = table->slots + (uint32_t(h) & table->mask);
    *found = false;
    for (uint32_t n = 0; n < table->slotCount && isKey(slot->key); ++n) {
        if (std::strcmp(slot->key, name) == 0) {
            *found = true;
            return slot;
        }
        if (++slot == table->slotsEnd) slot = table->slots;
    }
    return slot;
}

void* arbHashFind(ArbHashTable* table, const char* name) {
    bool found = false;
    ArbHashSlot* slot = arbHashProbe(table, name, &found);
    return found ? slot->value : nullptr;
}

const char* arbHashGrow(ArbHashTable* table) {
    ArbHashSlot* slots = allocSlots(table->slotCount * 2);
    if (!slots) return "no room";
    ArbHashSlot* old = table->slots;
    ArbHashSlot* oldEnd = table->slotsEnd;
    table->slots = slots;
    table->slotCount *= 2;
    table->slotsEnd = slots + table->slotCount;
    table->exponent += 1;
    table->mask = table->mask * 2 + 1;
    table->threshold *= 2;
    for (ArbHashSlot* s = old; s < oldEnd; ++s) {
        if (!isKey(s->key)) continue;
        bool found = false;
        ArbHashSlot* to = arbHashProbe(table, s->key, &found);
        *to = *s;
    }
    arbScanFree(old);
    return "";
}

const char* arbHashSet(ArbHashTable* table, const char* name, void* value) {
    if (table->entries > table->threshold && *arbHashGrow(table)) return "no room";
    bool found = false;
    ArbHashSlot* slot = arbHashProbe(table, name, &found);
    if (!found) {
        slot->key = name;
        table->entries += 1;
    }
    slot->value = value;
    return "";
}

void arbHashDestroy(ArbHashTable* table) {
    if (!table) return;
    arbScanFree(table->slots);
    arbScanFree(table);
}
