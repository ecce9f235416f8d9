// Query objects and conditional rendering: the records, the active query of
// every kind and vertex stream, begin, end, counters, results and the
// conditional-render state. The hardware layer counts behind the query
// hooks and keeps its record in QueryObject::hw.
#pragma once

#include <cstdint>

#include "gl/context/named_object.h"

struct GLContext;
struct BufferObject;

constexpr uint32_t kQueryKinds = 18;
// Stream slots per kind. The index checks stay below the smaller of this
// and the context's vertex-stream limit, so a raised limit never reaches
// past the table.
constexpr uint32_t kQueryStreamSlots = 4;
// Kinds 0-14 count as active queries for the draw path.
constexpr uint32_t kQueryCountedKinds = 15;
// GL_QUERY_COUNTER_BITS: the chip's counters are 64 bits wide.
constexpr int32_t kQueryCounterBits = 64;

enum : uint32_t {
    kQueryNeverBegun = 0,
    kQueryActive = 1,
    kQueryEnded = 2,
};

struct QueryObject {
    NamedObject head;  // name; 0 for the context's internal timestamp query
    uint32_t target;   // GL target of the last begin
    uint64_t result;
    uint32_t state;  // kQuery*
    uint32_t resultAvailable;
    void* hw;  // the hardware layer's query record
};

// The query module of a context (GLContext::modules.queries).
struct QueryState {
    QueryObject* active[kQueryKinds][kQueryStreamSlots];
    uint32_t activeCount;  // active queries of kinds 0-14
    QueryObject* timestamp;
    uint8_t conditionalActive;
    QueryObject* conditionalQuery;
    uint32_t conditionalMode;
};

// The kind of a query target; false (kind 0) for an unknown target.
bool queryTargetToIndex(uint32_t target, uint32_t* kind);

void implGenQueries(GLContext* context, int32_t n, uint32_t* ids);
void implCreateQueries(GLContext* context, uint32_t target, int32_t n, uint32_t* ids);
void implDeleteQueries(GLContext* context, int32_t n, const uint32_t* ids);
bool implIsQuery(GLContext* context, uint32_t id);
void beginQuery(GLContext* context, uint32_t target, uint32_t index, uint32_t id, QueryObject* object, uint32_t kind);
void endQuery(GLContext* context, uint32_t target, uint32_t index);
void queryCounterCommon(GLContext* context, uint32_t id, uint32_t target, QueryObject* object, uint32_t kind,
                        bool internal);
void implQueryCounter(GLContext* context, uint32_t id, uint32_t target);
void getQueryiv(GLContext* context, uint32_t target, uint32_t index, uint32_t pname, int32_t* params);
// Result types: 3 (GL_INT) and 9 (unsigned) write 32 bits, 8 (signed) and
// 10 (unsigned) 64 bits; with a query buffer out is the offset into it.
void getQueryObject(GLContext* context, uint32_t id, uint32_t pname, BufferObject* buffer, uintptr_t out,
                    uint32_t type);
void getQueryObjectResult(GLContext* context, QueryObject* object, uint32_t pname, BufferObject* buffer, uintptr_t out,
                          uint32_t type);
void implBeginConditionalRender(GLContext* context, uint32_t id, uint32_t mode, QueryObject* object);
