// Memory of one compile: the wrappers over the client's callbacks, the block
// heap sized in advance from the token stream, growable arrays, element pools
// and FIFO queues, and the release of all IR at the end of a compile.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct ScmContext;
struct ScmDataStruct;
struct ScmSizeCounters;

int32_t irAlloc(ScmContext* ctx, uint64_t size, void** out);
// Grows the counted array whose first member is its buffer pointer by
// `increment` elements; the capacity is a 32-bit word beside it.
int32_t irGrowArray(ScmContext* ctx, void* record, uint32_t* capacity, uint32_t increment, uint32_t elementSize);
void irFree(ScmContext* ctx, void* p);

int32_t irCreateHeap(ScmDataStruct* ds);
void irFreeHeap(ScmContext* ctx);
int32_t irHeapAlloc(ScmContext* ctx, uint64_t size, void** out);
void irHeapFree(ScmContext* ctx, void* p);

// The sizing walk: counts what the stream will need and creates the heap;
// 0x80070057 for a stream whose estimate no compile could be given.
int32_t irReserveTables(ScmDataStruct* ds, const uint32_t* tokens);
// The heap's estimate for the counts of the sizing walk, in bytes.
uint64_t irHeapEstimate(const ScmSizeCounters& counters);
// The program record, the IL and IR pools and the dataflow arrays.
int32_t irInitTables(ScmDataStruct* ds);

int32_t irArrayInit(IrArray* array, uint32_t elementSize, uint32_t capacity, ScmDataStruct* ds, uint32_t mode);
// Null when the array could not grow.
void* irArrayAppend(IrArray* array, ScmDataStruct* ds, uint32_t* outIndex);
// An element of a chunked array, found along its chunks.
void* irChunkedArrayAt(const IrArray* array, uint32_t index);
// Inline: the data-flow tables' lookups of every pass come through here.
inline void* irArrayAt(const IrArray* array, uint32_t index) {
    if (array->mode == IR_ARRAY_CHUNKED) return irChunkedArrayAt(array, index);
    if (index >= array->capacity) return nullptr;
    return array->storage + uint64_t(index) * array->elementSize;
}
uint32_t irArrayCapacity(const IrArray* array);
void irArrayClear(IrArray* array);
void irArrayRelease(IrArray* array, ScmDataStruct* ds);

void irPoolInit(IrPool* pool, uint32_t elementSize, uint32_t perChunk);
void* irPoolAlloc(ScmDataStruct* ds, IrPool* pool);
void irPoolFree(IrPool* pool, void* element);
void irPoolReset(IrPool* pool);
void irPoolRelease(ScmDataStruct* ds, IrPool* pool);

void irQueueInit(ScmDataStruct* ds, uint32_t itemSize, IrQueue* queue);
int32_t irQueuePush(ScmDataStruct* ds, IrQueue* queue, const void* item);
uint32_t irQueuePop(IrQueue* queue, void* item);
void irQueueRelease(ScmDataStruct* ds, IrQueue* queue);

void scmFreeIr(ScmContext* ctx, ScmDataStruct* ds);
void dfFreeChains(ScmDataStruct* ds);

// Elements a pool of the sizing walk's count is made with: count x factor + 20.
uint64_t irReserveCount(uint64_t count, uint32_t factorTimesTwo);
