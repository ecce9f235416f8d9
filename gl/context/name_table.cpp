// GL object names and the block pool.
#include "gl/context/name_table.h"

#include <cstdlib>

#include "gl/context/named_object.h"

namespace {

// RAII hold of a table's (recursive) mutex.
class TableLock {
public:
    explicit TableLock(NameTable* table) : table_(table) { pthread_mutex_lock(&table_->lock); }
    ~TableLock() { pthread_mutex_unlock(&table_->lock); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    NameTable* table_;
};

NameRange* newRange(NameRange* next, uint32_t first, uint32_t count) {
    auto* range = static_cast<NameRange*>(calloc(1, sizeof(NameRange)));
    if (range) *range = NameRange{next, first, count};
    return range;
}

uint32_t genLocked(NameTable* table, uint32_t n) {
    NameRange* head = table->ranges;
    if (!head) {
        table->ranges = newRange(nullptr, 1, n);
        return table->ranges ? 1 : 0;
    }
    if (head->first == uint64_t(n) + 1) {
        head->first = 1;
        head->count += n;
        return 1;
    }
    if (head->first > uint64_t(n) + 1) {
        NameRange* range = newRange(head, 1, n);
        if (!range) return 0;
        table->ranges = range;
        return 1;
    }
    for (NameRange* range = head; range; range = range->next) {
        const uint64_t candidate = uint64_t(range->first) + range->count;
        if (candidate + n > 0xFFFFFFFFull) return 0;
        NameRange* next = range->next;
        if (!next || candidate + n < next->first) {
            range->count += n;
            return uint32_t(candidate);
        }
        if (candidate + n == next->first) {
            range->count += n + next->count;
            range->next = next->next;
            free(next);
            return uint32_t(candidate);
        }
    }
    return 0;
}

void* directOrHashed(NameTable* table, uint32_t name) {
    if (table->direct) return name < table->directLength ? table->direct[name] : nullptr;
    if (!table->buckets) return nullptr;
    for (NameHashNode* node = table->buckets[name & table->bucketMask]; node; node = node->next)
        if (node->name == name) return node->object;
    return nullptr;
}

bool lookupLocked(NameTable* table, uint32_t name, void** object) {
    if (name == 0) return false;
    for (NameRange* range = table->ranges; range; range = range->next) {
        if (range->first > name) return false;
        if (uint64_t(range->first) + range->count <= name) continue;
        void* found = directOrHashed(table, name);
        if (found) {
            if (object) *object = found;
            return true;
        }
    }
    return false;
}

NameHashNode* insertHashedLocked(NameTable* table, uint32_t name) {
    if (!table->buckets) {
        table->buckets = static_cast<NameHashNode**>(calloc(size_t(table->bucketCount), sizeof(NameHashNode*)));
        if (!table->buckets) return nullptr;
    }
    NameHashNode** bucket = &table->buckets[name & table->bucketMask];
    for (NameHashNode* node = *bucket; node; node = node->next)
        if (node->name == name) return node;
    auto* node = static_cast<NameHashNode*>(calloc(1, sizeof(NameHashNode)));
    if (!node) return nullptr;
    node->name = name;
    node->next = *bucket;
    *bucket = node;
    return node;
}

bool reserveLocked(NameTable* table, uint32_t limit) {
    if (!table->direct || table->directLength >= limit) return true;
    if (limit < table->directMax) {
        const uint32_t length = limit + 500 < table->directMax ? limit + 500 : table->directMax;
        auto* grown = static_cast<void**>(calloc(length, sizeof(void*)));
        if (!grown) return false;
        for (uint32_t i = 0; i < table->directLength; ++i) grown[i] = table->direct[i];
        free(table->direct);
        table->direct = grown;
        table->directLength = length;
        return true;
    }
    // Past the maximum the table hashes for the rest of its life. Every node
    // is made before the array goes, so running out of memory leaves the
    // table as it was.
    if (!table->buckets) {
        table->buckets = static_cast<NameHashNode**>(calloc(size_t(table->bucketCount), sizeof(NameHashNode*)));
        if (!table->buckets) return false;
    }
    for (uint32_t name = 0; name < table->directLength; ++name) {
        if (!table->direct[name]) continue;
        NameHashNode* node = insertHashedLocked(table, name);
        if (!node) return false;
        node->object = table->direct[name];
    }
    free(table->direct);
    table->direct = nullptr;
    table->directLength = 0;
    return true;
}

bool pendingDelete(const void* object, int kind) {
    if (kind < 0 || kind >= kPendingDeleteKinds) return false;
    const PendingDeleteFlag& flag = kPendingDeleteFlags[kind];
    const auto* at = static_cast<const uint8_t*>(object) + flag.offset;
    uint32_t value = 0;
    if (flag.bytes == 1)
        value = *at;
    else
        value = *reinterpret_cast<const uint32_t*>(at);
    return (value & flag.mask) != 0;
}

}  // namespace

const PendingDeleteFlag kPendingDeleteFlags[kPendingDeleteKinds] = {
    {offsetof(NamedObject, state), 1, 0x8},  // transform-feedback objects
    {offsetof(NamedObject, flags), 4, 0x1}, {offsetof(NamedObject, flags), 4, 0x1},
    {offsetof(NamedObject, flags), 4, 0x1}, {offsetof(NamedObject, flags), 4, 0x1},
    {offsetof(NamedObject, flags), 4, 0x1},
};

NameTable* nameTableCreate(const NameTableShape& shape, NameFreeCallback freeObject) {
    auto* table = static_cast<NameTable*>(calloc(1, sizeof(NameTable)));
    if (!table) return nullptr;
    table->direct = static_cast<void**>(calloc(shape.initialLength, sizeof(void*)));
    if (!table->direct) {
        free(table);
        return nullptr;
    }
    table->refCount = 1;
    table->sharingContexts = 1;
    table->directLength = shape.initialLength;
    table->directMax = shape.maxLength;
    table->bucketCount = shape.buckets;
    table->bucketMask = uint32_t(shape.buckets - 1);
    table->freeObject = freeObject;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&table->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    return table;
}

uint32_t nameTableGen(GLContext*, NameTable* table, int32_t n) {
    if (n <= 0) return 0;
    TableLock hold(table);
    return genLocked(table, uint32_t(n));
}

bool nameTableMarkUsed(GLContext*, NameTable* table, uint32_t name) {
    if (name == 0) return false;
    TableLock hold(table);
    NameRange** link = &table->ranges;
    NameRange* before = nullptr;
    while (*link && (*link)->first <= name) {
        NameRange* range = *link;
        if (uint64_t(range->first) + range->count > name) return true;  // already used
        before = range;
        link = &range->next;
    }
    NameRange* after = *link;
    const bool joinsBefore = before && uint64_t(before->first) + before->count == name;
    const bool joinsAfter = after && uint64_t(name) + 1 == after->first;
    if (joinsBefore && joinsAfter) {
        before->count += 1 + after->count;
        before->next = after->next;
        free(after);
    } else if (joinsBefore) {
        ++before->count;
    } else if (joinsAfter) {
        after->first = name;
        ++after->count;
    } else {
        NameRange* range = newRange(after, name, 1);
        if (!range) return false;
        *link = range;
    }
    return true;
}

void nameTableDeleteRange(GLContext*, NameTable* table, uint32_t first, int32_t n) {
    if (n <= 0) return;
    TableLock hold(table);
    const uint64_t end = uint64_t(first) + uint32_t(n);
    NameRange** link = &table->ranges;
    while (NameRange* range = *link) {
        if (range->first >= end) break;
        const uint64_t rangeEnd = uint64_t(range->first) + range->count;
        if (rangeEnd <= first) {  // entirely before the span
            link = &range->next;
            continue;
        }
        if (range->first >= first && rangeEnd <= end) {  // entirely inside
            *link = range->next;
            free(range);
            continue;
        }
        if (range->first < first) {
            range->count = first - range->first;
            if (rangeEnd > end) {
                NameRange* tail = newRange(range->next, uint32_t(end), uint32_t(rangeEnd - end));
                // Without memory the names after the span stay marked unused,
                // which loses no object: lookups then miss them until reuse.
                if (tail) range->next = tail;
                break;
            }
            link = &range->next;
            continue;
        }
        // Starts inside the span and ends after it.
        range->count = uint32_t(rangeEnd - end);
        range->first = uint32_t(end);
        break;
    }
}

bool nameTableLookup(GLContext*, NameTable* table, uint32_t name, void** object) {
    TableLock hold(table);
    return lookupLocked(table, name, object);
}

bool nameTableNameUsed(GLContext*, NameTable* table, uint32_t name) {
    if (name == 0) return false;
    TableLock hold(table);
    for (NameRange* range = table->ranges; range && range->first <= name; range = range->next)
        if (uint64_t(range->first) + range->count > name) return true;
    return false;
}

bool nameTableIsName(GLContext*, NameTable* table, uint32_t name, int kind, void** object) {
    TableLock hold(table);
    void* found = nullptr;
    if (!lookupLocked(table, name, &found) || pendingDelete(found, kind)) return false;
    if (object) *object = found;
    return true;
}

NameHashNode** nameTableLookupHashed(GLContext*, NameTable* table, uint32_t name) {
    TableLock hold(table);
    if (!table->buckets) return nullptr;
    NameHashNode** link = &table->buckets[name & table->bucketMask];
    for (; *link; link = &(*link)->next)
        if ((*link)->name == name) return link;
    return nullptr;
}

NameHashNode* nameTableInsertHashed(GLContext*, NameTable* table, uint32_t name) {
    TableLock hold(table);
    return insertHashedLocked(table, name);
}

bool nameTableReserve(GLContext*, NameTable* table, uint32_t limit) {
    TableLock hold(table);
    return reserveLocked(table, limit);
}

bool nameTableStore(GLContext*, NameTable* table, uint32_t name, void* object) {
    TableLock hold(table);
    if (uint64_t(name) + 1 > 0xFFFFFFFFull || !reserveLocked(table, name + 1)) return false;
    if (table->direct) {
        table->direct[name] = object;
        return true;
    }
    NameHashNode* node = insertHashedLocked(table, name);
    if (!node) return false;
    node->object = object;
    return true;
}

void* nameTableObject(GLContext*, NameTable* table, uint32_t name) {
    TableLock hold(table);
    return directOrHashed(table, name);
}

void nameTableAddRef(NameTable* table) {
    TableLock hold(table);
    ++table->refCount;
}

void nameTableRelease(GLContext* context, NameTable* table) {
    if (!table) return;
    {
        TableLock hold(table);
        if (table->refCount >= 2) {
            --table->refCount;
            return;
        }
        for (NameRange* range = table->ranges; range;) {
            NameRange* next = range->next;
            free(range);
            range = next;
        }
        table->ranges = nullptr;
        if (table->direct) {
            for (uint32_t name = 0; name < table->directLength; ++name)
                if (table->direct[name] && table->freeObject) table->freeObject(context, table->direct[name]);
            free(table->direct);
            table->direct = nullptr;
        }
        if (table->buckets) {
            // A callback answering false keeps its object (the kind frees it
            // later); the node is the table's and goes with the buckets. A
            // node leaves its chain before its callback runs: a callback
            // that frees a related object comes back to the table and must
            // find live chains only.
            for (int32_t b = 0; b < table->bucketCount; ++b) {
                while (NameHashNode* node = table->buckets[b]) {
                    table->buckets[b] = node->next;
                    if (table->freeObject && node->object) table->freeObject(context, node->object);
                    free(node);
                }
            }
            free(table->buckets);
        }
    }
    pthread_mutex_destroy(&table->lock);
    free(table->freeShareIndices);
    free(table);
}

// ---- Block pool -------------------------------------------------------------

namespace {

BlockChunk* newChunk(uint32_t size) {
    auto* chunk = static_cast<BlockChunk*>(calloc(1, sizeof(BlockChunk)));
    if (!chunk) return nullptr;
    chunk->data = static_cast<uint8_t*>(calloc(1, size));
    if (!chunk->data) {
        free(chunk);
        return nullptr;
    }
    chunk->size = size;
    return chunk;
}

void freeChunks(BlockChunk* chunk) {
    while (chunk) {
        BlockChunk* next = chunk->next;
        free(chunk->data);
        free(chunk);
        chunk = next;
    }
}

}  // namespace

BlockPool* blockPoolCreate(GLContext* context) {
    auto* pool = static_cast<BlockPool*>(calloc(1, sizeof(BlockPool)));
    if (!pool) return nullptr;
    pool->first = newChunk(kBlockChunkSize);
    if (!pool->first) {
        free(pool);
        return nullptr;
    }
    pool->context = context;
    pool->last = pool->first;
    return pool;
}

void* blockPoolAlloc(BlockPool* pool, uint32_t size) {
    const uint64_t take = (uint64_t(size) & ~uint64_t(7)) + 8;
    if (take > 0xFFFFFFFFull) return nullptr;
    BlockChunk* last = pool->last;
    if (uint64_t(last->size) - last->used < take) {
        BlockChunk* chunk = newChunk(take > kBlockChunkSize ? uint32_t(take) : kBlockChunkSize);
        if (!chunk) return nullptr;
        last->next = chunk;
        pool->last = chunk;
        last = chunk;
    }
    void* at = last->data + last->used;
    last->used += uint32_t(take);
    return at;
}

void blockPoolReset(BlockPool* pool) {
    freeChunks(pool->first->next);
    pool->first->next = nullptr;
    pool->first->used = 0;
    pool->last = pool->first;
}

void blockPoolDestroy(BlockPool* pool) {
    if (!pool) return;
    freeChunks(pool->first);
    free(pool);
}
