// Allocation wrappers, the compile's block heap, arrays, pools and queues.
#include "bec/ir/ir_memory.h"

#include <cstring>

#include "bec/block_heap.h"
#include "bec/codegen/codegen_services.h"
#include "bec/il/il_instr.h"
#include "bec/ir/prg_graph_walks.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_groups.h"

namespace {

// Room the heap gets beyond the estimate.
constexpr uint64_t kHeapSlack = 4096;
// Fixed dataflow tables of the third register class.
constexpr uint32_t kThirdClassDefs = 512;
constexpr uint32_t kThirdClassUses = 1024;
constexpr uint32_t kThirdClassWebs = 512;
constexpr uint32_t kQueueNodesPerChunk = 32;
constexpr uint32_t kLink = 8;

uint64_t arrayBytes(uint64_t capacity, uint64_t elementSize) { return capacity * elementSize + IR_ARRAY_SPARE; }

void** linkOf(void* element) { return static_cast<void**>(element); }

}  // namespace

uint64_t irReserveCount(uint64_t count, uint32_t factorTimesTwo) { return count * factorTimesTwo / 2 + 20; }

// ---- Client callbacks.

int32_t irAlloc(ScmContext* ctx, uint64_t size, void** out) {
    void* p = nullptr;
    if (!ctx->allocate || ctx->allocate(size, SCM_TAG_CONTEXT, &p) != 0 || !p) return SCM_E_OUTOFMEMORY;
    *out = p;
    return SCM_OK;
}

int32_t irGrowArray(ScmContext* ctx, void* record, uint32_t* capacity, uint32_t increment, uint32_t elementSize) {
    // The callback counts in 64 bits; the array keeps 32. Grow through a
    // 64-bit temporary and take the result back only when it fits.
    uint64_t count = *capacity;
    if (!ctx->grow || uint64_t(*capacity) + increment > UINT32_MAX) return SCM_E_OUTOFMEMORY;
    if (ctx->grow(record, &count, increment, elementSize) != 0) return SCM_E_OUTOFMEMORY;
    if (count > UINT32_MAX) return SCM_E_OUTOFMEMORY;
    *capacity = uint32_t(count);
    return SCM_OK;
}

void irFree(ScmContext* ctx, void* p) {
    if (p && ctx->release) ctx->release(p);
}

// ---- The heap.

int32_t irCreateHeap(ScmDataStruct* ds) {
    ScmContext* ctx = ds->context;
    const uint64_t estimate = ds->sizeCounters.heapEstimate;
    if (estimate > UINT64_MAX - kHeapSlack) return SCM_E_OUTOFMEMORY;
    ctx->heap = bhCreate(estimate + kHeapSlack);
    return ctx->heap ? SCM_OK : SCM_E_OUTOFMEMORY;
}

void irFreeHeap(ScmContext* ctx) {
    bhDestroy(ctx->heap);
    ctx->heap = nullptr;
}

int32_t irHeapAlloc(ScmContext* ctx, uint64_t size, void** out) {
    if (!ctx->heap) return SCM_E_OUTOFMEMORY;
    return bhAlloc(ctx->heap, size, out) == 0 ? SCM_OK : SCM_E_OUTOFMEMORY;
}

void irHeapFree(ScmContext* ctx, void* p) {
    if (p && ctx->heap) bhFree(ctx->heap, p);
}

// ---- Set-up.

int32_t irInitTables(ScmDataStruct* ds) {
    ScmContext* ctx = ds->context;
    void* p = nullptr;
    int32_t s = irHeapAlloc(ctx, sizeof(IrProgram), &p);
    if (scmFailed(s)) return s;
    auto* prog = static_cast<IrProgram*>(p);
    ds->program = prog;
    const ScmSizeCounters& c = ds->sizeCounters;
    const uint64_t il = irReserveCount(c.ilRecords, 3), ir = irReserveCount(c.irInstrs, 4);
    if (il > UINT32_MAX || ir > UINT32_MAX) return SCM_E_OUTOFMEMORY;
    if (scmFailed(s = irArrayInit(&prog->ilPool, sizeof(IlInstr), uint32_t(il), ds, IR_ARRAY_CHUNKED))) return s;
    if (scmFailed(s = irArrayInit(&prog->irPool, sizeof(IrInstr), uint32_t(ir), ds, IR_ARRAY_CHUNKED))) return s;
    const uint64_t defs = irReserveCount(c.defs, 3), uses = irReserveCount(c.uses, 3);
    if (defs > UINT32_MAX || uses > UINT32_MAX) return SCM_E_OUTOFMEMORY;
    for (uint32_t k = 0; k < IR_REG_CLASSES; ++k) {
        DfClassTables& t = prog->classes[k];
        t.regChains = nullptr;
        t.regChainCapacity = t.regChainCount = 0;
        t.regChainsLost = false;
        t.instrDefs = nullptr;
        t.instrDefCapacity = t.instrDefCount = 0;
        const bool third = k == 2;
        if (scmFailed(s = irArrayInit(&t.defs, sizeof(DfDefinition), third ? kThirdClassDefs : uint32_t(defs), ds,
                                      IR_ARRAY_DOUBLING)) ||
            scmFailed(s = irArrayInit(&t.uses, sizeof(DfUse), third ? kThirdClassUses : uint32_t(uses), ds,
                                      IR_ARRAY_DOUBLING)) ||
            scmFailed(s = irArrayInit(&t.webs, sizeof(DfWeb), third ? kThirdClassWebs : uint32_t(defs), ds,
                                      IR_ARRAY_DOUBLING)))
            return s;
    }
    prog->current = &prog->classes[0];
    return SCM_OK;
}

// ---- Arrays.

int32_t irArrayInit(IrArray* array, uint32_t elementSize, uint32_t capacity, ScmDataStruct* ds, uint32_t mode) {
    *array = IrArray{};
    array->elementSize = elementSize;
    array->capacity = capacity;
    array->mode = mode;
    void* p = nullptr;
    int32_t s = SCM_E_OUTOFMEMORY;
    if (mode == IR_ARRAY_CHUNKED) {
        // The pools' chunks are not cleared: every element is cleared when
        // it is appended (irNewInstr, ilpNewIlInstr), nothing reads past the
        // count, and a chunk's reserve is large (one IR instruction is near
        // a kilobyte): clearing it all touched pages the compile never used.
        if (ds->context->heap && bhAllocUncleared(ds->context->heap, arrayBytes(capacity, elementSize), &p) == 0)
            s = SCM_OK;
    } else {
        s = irHeapAlloc(ds->context, arrayBytes(capacity, elementSize), &p);
    }
    array->storage = static_cast<uint8_t*>(p);
    return s;
}

void* irArrayAppend(IrArray* array, ScmDataStruct* ds, uint32_t* outIndex) {
    if (!array->storage || array->capacity == 0) return nullptr;
    if (array->mode == IR_ARRAY_CHUNKED) {
        uint64_t before = 0;
        IrArray* chunk = array;
        while (chunk->count == chunk->capacity) {
            if (!chunk->nextChunk) {
                // Every chunk is full: the next one's header lives in the
                // spare bytes behind the last chunk's elements.
                auto* next =
                    reinterpret_cast<IrArray*>(chunk->storage + uint64_t(chunk->capacity) * chunk->elementSize);
                if (scmFailed(irArrayInit(next, chunk->elementSize, chunk->capacity, ds, IR_ARRAY_CHUNKED)))
                    return nullptr;
                chunk->nextChunk = next;
            }
            before += chunk->count;
            chunk = chunk->nextChunk;
        }
        if (before + chunk->count > UINT32_MAX) return nullptr;
        void* element = chunk->storage + uint64_t(chunk->count) * chunk->elementSize;
        if (outIndex) *outIndex = uint32_t(before + chunk->count);
        ++chunk->count;
        return element;
    }
    if (array->count + 1 >= array->capacity) {
        if (array->capacity > UINT32_MAX / 2) return nullptr;
        const uint32_t doubled = array->capacity * 2;
        void* p = nullptr;
        if (scmFailed(irHeapAlloc(ds->context, arrayBytes(doubled, array->elementSize), &p))) return nullptr;
        std::memcpy(p, array->storage, uint64_t(array->count) * array->elementSize);
        irHeapFree(ds->context, array->storage);
        array->storage = static_cast<uint8_t*>(p);
        array->capacity = doubled;
    }
    void* element = array->storage + uint64_t(array->count) * array->elementSize;
    if (outIndex) *outIndex = 0;
    ++array->count;
    return element;
}

void* irChunkedArrayAt(const IrArray* array, uint32_t index) {
    const IrArray* chunk = array;
    while (chunk && index >= chunk->capacity) {
        index -= chunk->capacity;
        chunk = chunk->nextChunk;
    }
    return chunk ? chunk->storage + uint64_t(index) * chunk->elementSize : nullptr;
}

uint32_t irArrayCapacity(const IrArray* array) {
    uint64_t total = 0;
    for (const IrArray* c = array; c; c = c->mode == IR_ARRAY_CHUNKED ? c->nextChunk : nullptr) total += c->capacity;
    return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

void irArrayClear(IrArray* array) {
    for (IrArray* c = array; c; c = c->mode == IR_ARRAY_CHUNKED ? c->nextChunk : nullptr) {
        // A chunk's spare bytes hold the next chunk's header: keep them.
        if (c->storage) std::memset(c->storage, 0, uint64_t(c->capacity) * c->elementSize);
        c->count = 0;
    }
}

void irArrayRelease(IrArray* array, ScmDataStruct* ds) {
    // Last chunk first: each chunk's header sits in the storage before it.
    if (array->mode == IR_ARRAY_CHUNKED && array->nextChunk) irArrayRelease(array->nextChunk, ds);
    irHeapFree(ds->context, array->storage);
    array->storage = nullptr;
    array->nextChunk = nullptr;
    array->count = array->capacity = 0;
}

// ---- Pools.

void irPoolInit(IrPool* pool, uint32_t elementSize, uint32_t perChunk) {
    *pool = IrPool{};
    // Elements hold the free-list link, so they are at least a link long
    // and keep its alignment.
    pool->elementSize = elementSize < kLink ? kLink : (elementSize + kLink - 1) / kLink * kLink;
    pool->perChunk = perChunk;
}

void* irPoolAlloc(ScmDataStruct* ds, IrPool* pool) {
    if (pool->freeList) {
        void* e = pool->freeList;
        pool->freeList = *linkOf(e);
        return e;
    }
    if (pool->left == 0) {
        void* chunk = nullptr;
        if (scmFailed(irAlloc(ds->context, uint64_t(pool->elementSize) * pool->perChunk + kLink, &chunk)))
            return nullptr;
        *linkOf(chunk) = pool->chunks;
        pool->chunks = chunk;
        pool->nextUnused = static_cast<uint8_t*>(chunk) + kLink;
        pool->left = pool->perChunk;
    }
    void* e = pool->nextUnused;
    pool->nextUnused += pool->elementSize;
    --pool->left;
    return e;
}

void irPoolFree(IrPool* pool, void* element) {
    *linkOf(element) = pool->freeList;
    pool->freeList = element;
}

void irPoolReset(IrPool* pool) {
    pool->freeList = nullptr;
    pool->left = 0;
    for (void* chunk = pool->chunks; chunk; chunk = *linkOf(chunk)) {
        uint8_t* first = static_cast<uint8_t*>(chunk) + kLink;
        for (uint32_t i = 0; i < pool->perChunk; ++i) irPoolFree(pool, first + uint64_t(i) * pool->elementSize);
    }
}

void irPoolRelease(ScmDataStruct* ds, IrPool* pool) {
    for (void* chunk = pool->chunks; chunk;) {
        void* next = *linkOf(chunk);
        irFree(ds->context, chunk);
        chunk = next;
    }
    pool->chunks = pool->freeList = nullptr;
    pool->nextUnused = nullptr;
    pool->left = 0;
}

// ---- Queues.

void irQueueInit(ScmDataStruct*, uint32_t itemSize, IrQueue* queue) {
    *queue = IrQueue{};
    irPoolInit(&queue->pool, itemSize + kLink, kQueueNodesPerChunk);
    queue->itemSize = itemSize;
}

int32_t irQueuePush(ScmDataStruct* ds, IrQueue* queue, const void* item) {
    void* node = irPoolAlloc(ds, &queue->pool);
    if (!node) return SCM_E_OUTOFMEMORY;
    *linkOf(node) = nullptr;
    std::memcpy(static_cast<uint8_t*>(node) + kLink, item, queue->itemSize);
    if (queue->last)
        *linkOf(queue->last) = node;
    else
        queue->first = node;
    queue->last = node;
    return SCM_OK;
}

uint32_t irQueuePop(IrQueue* queue, void* item) {
    void* node = queue->first;
    if (!node) return 0;
    std::memcpy(item, static_cast<uint8_t*>(node) + kLink, queue->itemSize);
    queue->first = *linkOf(node);
    if (!queue->first) queue->last = nullptr;
    irPoolFree(&queue->pool, node);
    return 1;
}

void irQueueRelease(ScmDataStruct* ds, IrQueue* queue) {
    irPoolRelease(ds, &queue->pool);
    queue->first = queue->last = nullptr;
}

// ---- Release.

void dfFreeChains(ScmDataStruct* ds) {
    DfClassTables* t = ds->program->current;
    if (!t) return;
    irArrayClear(&t->defs);
    irArrayClear(&t->uses);
    irArrayClear(&t->webs);
}

void scmFreeIr(ScmContext* ctx, ScmDataStruct* ds) {
    IrProgram* prog = ds->program;
    if (!prog) return;
    for (void*& block : prog->scratchBlocks) {
        irFree(ctx, block);
        block = nullptr;
    }
    // Class 0 has its own flow records; classes 1 and 2 share theirs.
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeLiveSets(ds);
    dfSelectRegClass(ds, DF_CLASS_PREDICATE);
    dfFreeLiveSets(ds);
    irPoolRelease(ds, &prog->pendingPool);
    schedReleaseGroupPool(ds);
    for (uint32_t k = 0; k < IR_REG_CLASSES; ++k) {
        dfSelectRegClass(ds, k);
        dfFreeChains(ds);
        DfClassTables& t = prog->classes[k];
        irArrayRelease(&t.defs, ds);
        irArrayRelease(&t.uses, ds);
        irArrayRelease(&t.webs, ds);
        irFree(ctx, t.regChains);
        t.regChains = nullptr;
        t.regChainCapacity = t.regChainCount = 0;
        irFree(ctx, t.instrDefs);
        t.instrDefs = nullptr;
        t.instrDefCapacity = t.instrDefCount = 0;
    }
    prog->current = nullptr;
    // Live-definition snapshots that register allocation left on instructions.
    for (IrArray* c = &prog->irPool; c && c->storage; c = c->nextChunk)
        for (uint32_t k = 0; k < c->count; ++k) {
            auto* i = reinterpret_cast<IrInstr*>(c->storage + uint64_t(k) * c->elementSize);
            irFree(ctx, i->liveDefs);
            i->liveDefs = nullptr;
        }
    irPoolRelease(ds, &prog->smallPool);
    prgFreeBlockLists(ds);
    if (prog->functions) {
        for (uint32_t i = 0; i < prog->funcCount; ++i) {
            irFree(ctx, prog->functions[i].blocks);
            prog->functions[i].blocks = nullptr;
        }
        irFree(ctx, prog->functions);
        prog->functions = nullptr;
    }
    irFree(ctx, prog->callTable);
    prog->callTable = nullptr;
    prog->callTableCount = 0;
    irFree(ctx, prog->arrayTable);
    prog->arrayTable = nullptr;
    prog->arrayCount = 0;
    irFree(ctx, prog->reachability);
    irFree(ctx, prog->orderScratch);
    prog->reachability = nullptr;
    prog->orderScratch = nullptr;
    irFree(ctx, prog->bodies);
    irFree(ctx, prog->functionTables);
    irFree(ctx, prog->interfaces);
    prog->bodies = nullptr;
    prog->functionTables = nullptr;
    prog->interfaces = nullptr;
    prog->bodyCapacity = prog->functionTableCapacity = prog->interfaceCapacity = 0;
    irFree(ctx, prog->callLinks);
    irFree(ctx, prog->declarations.entries);
    irFree(ctx, prog->ranges.entries);
    irFree(ctx, prog->extraTable);
    irArrayRelease(&prog->ilPool, ds);
    irArrayRelease(&prog->irPool, ds);
    irHeapFree(ctx, prog);
    ds->program = nullptr;
}
