// GL query objects and conditional rendering on the chip. A query object
// carries an HwQuery: the core's query record, which the core's query
// machinery fills and reads, followed by the GL target it was begun with.
#pragma once

#include <cstdint>

#include "core/chip/hwm_query.h"

struct BufferObject;
struct DriverHookTable;
struct GLContext;
struct QueryObject;

struct HwQuery {
    HWM_QUERY_V7Q core;
    uint32_t target;       // the GL target of the last begin
    int32_t beginWord;     // -1 at creation and at every begin
    uint32_t createdWord;  // 1 at creation
};

// The core query type of a GL target (0 for a target the chip does not
// count); index picks the stream of the per-stream targets.
int32_t hwQueryCoreType(uint32_t target, uint32_t index);

// Hooks. The begin answers 0xFFFFFFFF, or 0 when the record cannot be made.
uint32_t hwBeginQuery(GLContext* context, QueryObject* query, uint32_t index);
void hwEndQuery(GLContext* context, QueryObject* query, uint32_t index);
void hwGetQueryResult(GLContext* context, uint32_t pname, QueryObject* query, BufferObject* buffer, uintptr_t out,
                      uint32_t type);
void hwDeleteQuery(GLContext* context, QueryObject* query);
void hwBeginConditionalRender(GLContext* context, QueryObject* query);
void hwEndConditionalRender(GLContext* context, QueryObject* query);

void hwFillQueryHooks(DriverHookTable* table);
