// List names: the list table keeps the used names as ranges and maps a name
// to its DlistRecord through a direct array while names stay below 120,000,
// through hash buckets beyond.
#include "gl/dlist/display_list_names.h"

#include <cstdlib>

#include "gl/context/debug_output.h"
#include "gl/dlist/dlist_execute.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/name_table.h"
#include "gl/dlist/context_modules.h"

namespace {

// Up to this many names a deletion looks each one up; beyond, it walks the
// hash buckets.
constexpr uint32_t kNamesVisitedOneByOne = 1u << 16;

// Deletes the record stored under a name (used or not) and unbinds it.
void unbindRecord(GLContext* context, NameTable* table, uint32_t name) {
    void* record = nameTableObject(context, table, name);
    if (!record || !deleteDisplayList(context, record)) return;
    dlistBindRecord(context, name, nullptr);
}

void resetRecord(GLContext* context, void* object) {
    const auto* record = static_cast<const DlistRecord*>(object);
    if (!record || !record->releases) return;
    for (uint32_t i = 0; i < record->releases->count; ++i) {
        const DlistReleaseEntry& e = record->releases->entries[i];
        if (e.reset) e.reset(context, e.payload);
    }
}

}  // namespace

bool implIsList(GLContext* context, uint32_t list) {
    // glGenLists makes empty lists: a name in use is a list, whether or
    // not anything was compiled under it.
    return context->names.displayLists && nameTableNameUsed(context, context->names.displayLists, list);
}

uint32_t implGenLists(GLContext* context, int32_t range) {
    NameTable* table = context->names.displayLists;
    if (!table || range <= 0) return 0;
    const uint32_t first = nameTableGen(context, table, range);
    if (!first) return 0;
    // Room for the new names while the direct array lasts; past its maximum
    // the table goes over to its hash buckets.
    const uint64_t end = uint64_t(first) + uint64_t(range);
    if (table->direct) nameTableReserve(context, table, end > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(end));
    return first;
}

void implListBase(GLContext* context, uint32_t base) { context->state.list.base = base; }

void dlist_delete_lists(GLContext* context, uint32_t list, int32_t range) {
    NameTable* table = context->names.displayLists;
    if (!table || range <= 0) return;
    nameTableDeleteRange(context, table, list, range);
    debugForgetListLabels(context, list, range);
    // A range running past the last name stops there, as the used ranges
    // do: the names it would wrap to were not named by the application.
    const uint64_t end = uint64_t(list) + uint32_t(range);
    if (table->direct) {
        // Names past the direct array hold no list.
        const uint64_t last = end < table->directLength ? end : table->directLength;
        for (uint64_t name = list; name < last; ++name) unbindRecord(context, table, uint32_t(name));
        return;
    }
    if (uint32_t(range) <= kNamesVisitedOneByOne) {
        for (uint64_t name = list; name < end && name <= 0xFFFFFFFFu; ++name)
            unbindRecord(context, table, uint32_t(name));
        return;
    }
    // A wide range of a hashed table: only the names that hold lists.
    // Unbinding clears a node's object and never unlinks it, so the walk
    // stays on its chain.
    for (int32_t b = 0; table->buckets && b < table->bucketCount; ++b)
        for (const NameHashNode* node = table->buckets[b]; node; node = node->next)
            if (node->object && node->name >= list && node->name < end) unbindRecord(context, table, node->name);
}

void resetDisplayListState(GLContext* context) {
    NameTable* table = context->names.displayLists;
    if (!table) return;
    if (table->direct) {
        for (uint32_t name = 0; name < table->directLength; ++name) resetRecord(context, table->direct[name]);
    }
    if (table->buckets) {
        for (int32_t b = 0; b < table->bucketCount; ++b)
            for (NameHashNode* node = table->buckets[b]; node; node = node->next) resetRecord(context, node->object);
    }
}

bool dlistBindRecord(GLContext* context, uint32_t name, DlistRecord* record) {
    NameTable* table = context->names.displayLists;
    if (!table) return false;
    if (name != 0xFFFFFFFFu) return nameTableStore(context, table, name, record);
    // The last name lies past every direct array: it lives in the hash.
    if (!nameTableReserve(context, table, 0xFFFFFFFFu)) return false;
    NameHashNode* node = nameTableInsertHashed(context, table, name);
    if (!node) return false;
    node->object = record;
    return true;
}

void freeListVertexCaches(GLContext*) {}
