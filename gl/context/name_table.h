// GL object names: the map from the unsigned names an application uses to
// the driver's object records, one table per object kind, and the block pool
// display-list compilation allocates its nodes from.
//
// A table keeps the names in use as a sorted list of ranges and maps names to
// objects through a direct array while they stay small, through hash buckets
// once a name passes the kind's maximum. Contexts of one share group use one
// table (reference-counted); they may be current on different threads, so
// every operation that reads or changes a table holds its mutex.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

struct GLContext;

// Called for every object still in the table when the last reference goes;
// true when the object may be unlinked.
using NameFreeCallback = bool (*)(GLContext* context, void* object);

struct NameRange {
    NameRange* next;
    uint32_t first;
    uint32_t count;
};

struct NameHashNode {
    NameHashNode* next;
    uint32_t name;
    void* object;
};

struct NameTable {
    void** direct;           // indexed by name; null once the table hashes
    NameHashNode** buckets;  // allocated by the first hashed insert
    NameRange* ranges;       // sorted, never touching after a merge
    int32_t refCount;
    // Texture table only: the highest share index a context of the share
    // group holds, and the indices below it that left contexts gave back,
    // which the next contexts to adopt the table take first.
    int32_t sharingContexts;
    int32_t* freeShareIndices;
    int32_t freeShareIndexCount;
    uint32_t directLength;
    uint32_t directMax;
    int32_t bucketCount;
    uint32_t bucketMask;
    NameFreeCallback freeObject;
    pthread_mutex_t lock;  // recursive: free callbacks may come back to their table
};

// Sizes of a kind's table.
struct NameTableShape {
    uint32_t initialLength;
    uint32_t maxLength;
    int32_t buckets;
};

// The kinds of a context, with their shapes.
namespace nametable {
constexpr NameTableShape kBuffers{1024, 16000, 8192};
constexpr NameTableShape kQueries{256, 1024, 512};
constexpr NameTableShape kTextures{1024, 8192, 8192};
constexpr NameTableShape kSamplers{1024, 8192, 8192};
constexpr NameTableShape kVertexArrays{256, 1024, 512};
constexpr NameTableShape kFramebuffers{512, 4096, 4096};
constexpr NameTableShape kRenderbuffers{1024, 4096, 4096};
constexpr NameTableShape kTransformFeedbacks{512, 1024, 1024};
constexpr NameTableShape kSyncs{1024, 16000, 8192};
constexpr NameTableShape kVdpauSurfaces{512, 1024, 1024};
constexpr NameTableShape kArbPrograms{256, 1024, 512};
constexpr NameTableShape kShaderPrograms{256, 1024, 512};
constexpr NameTableShape kPipelines{256, 1024, 512};
constexpr NameTableShape kDisplayLists{1024, 120000, 16384};
}  // namespace nametable

// A new table with reference count 1 (and sharing count 1); null without
// memory.
NameTable* nameTableCreate(const NameTableShape& shape, NameFreeCallback freeObject);

// The first of n consecutive unused names, now marked used; 0 when no such
// run fits below 2^32.
uint32_t nameTableGen(GLContext* context, NameTable* table, int32_t n);
// Marks one name used: a range ending just below it or starting just above
// it grows, two ranges that then meet merge, else a range of one is
// inserted in order. False without memory.
bool nameTableMarkUsed(GLContext* context, NameTable* table, uint32_t name);
// Marks first .. first + n - 1 unused; nothing for n <= 0.
void nameTableDeleteRange(GLContext* context, NameTable* table, uint32_t first, int32_t n);
// The object of a name in use; false for name 0, unused names and names
// without an object.
bool nameTableLookup(GLContext* context, NameTable* table, uint32_t name, void** object);
// True while the name is in use, with or without an object (a generated
// name not yet bound has none).
bool nameTableNameUsed(GLContext* context, NameTable* table, uint32_t name);
// As nameTableLookup, but an object whose pending-delete flag of the given
// kind is set does not count.
bool nameTableIsName(GLContext* context, NameTable* table, uint32_t name, int kind, void** object);
// The link holding the name's hash node (a bucket slot or the previous
// node's next field), or null.
NameHashNode** nameTableLookupHashed(GLContext* context, NameTable* table, uint32_t name);
// The name's hash node, made with a null object when missing; null without
// memory.
NameHashNode* nameTableInsertHashed(GLContext* context, NameTable* table, uint32_t name);
// Makes the table able to hold names below limit: grows the direct array, or
// moves every object into the hash buckets once limit reaches the maximum.
// False when memory ran out (the table is unchanged).
bool nameTableReserve(GLContext* context, NameTable* table, uint32_t limit);
// Reserve, then store the object in the direct array or a hash node, under
// one hold of the table's lock; false without memory.
bool nameTableStore(GLContext* context, NameTable* table, uint32_t name, void* object);
// The object stored for a name whether or not the name is marked used (the
// direct array or the hash node only); null when none.
void* nameTableObject(GLContext* context, NameTable* table, uint32_t name);
// Holds a table's lock for a scope. A delete that frees a name's record
// runs under one hold from its lookup to the emptying of the name's slot:
// the name may be marked unused on the way, and a context of the share
// group on another thread that generates it again must not find the record
// that is going (the lock is recursive, so the table's calls inside nest).
class NameTableHold {
public:
    explicit NameTableHold(NameTable* table) : table_(table) {
        if (table_) pthread_mutex_lock(&table_->lock);
    }
    ~NameTableHold() {
        if (table_) pthread_mutex_unlock(&table_->lock);
    }
    NameTableHold(const NameTableHold&) = delete;
    NameTableHold& operator=(const NameTableHold&) = delete;

private:
    NameTable* table_;
};

// Takes one more reference (a context joining the share group).
void nameTableAddRef(NameTable* table);
// Drops one reference; the last one frees every object and the table.
void nameTableRelease(GLContext* context, NameTable* table);

// Pending-delete flags tested by nameTableIsName, by kind: where in the
// object the flag lives and which bits of it.
struct PendingDeleteFlag {
    size_t offset;
    uint8_t bytes;  // 1 or 4
    uint32_t mask;
};
constexpr int kPendingDeleteKinds = 6;
extern const PendingDeleteFlag kPendingDeleteFlags[kPendingDeleteKinds];

// ---- Block pool -----------------------------------------------------------

struct BlockChunk {
    uint32_t size;
    uint32_t used;
    uint8_t* data;
    BlockChunk* next;
};

struct BlockPool {
    GLContext* context;
    BlockChunk* first;
    BlockChunk* last;
};

constexpr uint32_t kBlockChunkSize = 0x40000;

// A pool with one chunk of kBlockChunkSize bytes; null without memory.
BlockPool* blockPoolCreate(GLContext* context);
// Room for size bytes (8-byte aligned, zero in a new chunk); null without
// memory.
void* blockPoolAlloc(BlockPool* pool, uint32_t size);
// Frees every chunk but the first and empties it.
void blockPoolReset(BlockPool* pool);
// Frees the pool and its chunks.
void blockPoolDestroy(BlockPool* pool);
