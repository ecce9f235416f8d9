// GL query objects and conditional rendering on the chip. A query object
// carries an HwQuery: the core's query record, which the core's query
// machinery fills and reads, followed by the GL target it was begun with.
#pragma once

#include <cstdint>

#include "core/chip/hwm_query.h"

struct BufferObject;
struct DriverHookTable;
struct GLContext;
struct HwContext;
struct QueryObject;

struct HwQuery {
    HWM_QUERY_V7Q core;
    uint32_t target;       // the GL target of the last begin
    int32_t beginWord;     // -1 at creation and at every begin
    uint32_t createdWord;  // 1 at creation
    // Read as the predicate by commands that may not have run yet: its
    // item must not be cleared on the host (a new begin, a delete) before
    // they have.
    uint8_t predicatePending;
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

// Whether an active conditional render leaves out the commands that are not
// draws (clears): the predicate the draws carry, read on the host.
bool hwConditionalRenderDiscards(GLContext* context);

// Held while the chip does work of a command that conditional rendering
// does not govern (texture copies, mipmap chains, transfers): the copies and
// draws the core records for it carry no predicate.
class HwUnpredicated {
public:
    explicit HwUnpredicated(HwContext* hw);
    ~HwUnpredicated();
    HwUnpredicated(const HwUnpredicated&) = delete;
    HwUnpredicated& operator=(const HwUnpredicated&) = delete;

private:
    HwContext* hw_;
    uint32_t saved_;
};

void hwFillQueryHooks(DriverHookTable* table);
