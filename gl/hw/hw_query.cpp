// Queries and conditional rendering on the chip. A query's counters are
// copied by the chip at its begin and end (the core's query machinery);
// reading a result first submits everything recorded, then asks the core
// whether the copies have landed. Conditional rendering loads the query's
// result item as the predicate the draws obey.
#include "gl/hw/hw_query.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "core/server/server_v7q.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/query_object.h"
#include "gl/context/query_convert.h"

#ifndef GL_QUERY_TARGET
#define GL_QUERY_TARGET 0x82EA
#endif

namespace {

constexpr uint8_t kPredicateInUse = 0x01;
constexpr uint8_t kPredicateNoWait = 0x02;
constexpr uint32_t kResultPolls = 1u << 16;
// The core's types of the primitives each vertex stream's output needed,
// stream 0's first.
constexpr int32_t kStreamNeeded = 29;

CIL2Server_v7q* serverOf(HwContext* hw) { return hw ? &hw->part.server : nullptr; }

bool resultReady(const HwQuery* q) { return (q->core.flags & HWM_QUERY_STATE_MASK) == HWM_QUERY_STATE_AVAILABLE; }

// A begin clears the query's item on the host: the conditional draws
// recorded before it must have read their predicate first.
void finishPredicateReads(HwContext* hw, HwQuery* q) {
    if (!q->predicatePending) return;
    if (hw) hwFlushAndWaitIdle(&hw->part);
    q->predicatePending = 0;
}

void destroyRecord(HwContext* hw, QueryObject* query) {
    auto* q = static_cast<HwQuery*>(query->hw);
    if (!q) return;
    finishPredicateReads(hw, q);
    if (CIL2Server_v7q* server = serverOf(hw)) hwmDestroyQuery_v7q(server, &q->core);
    std::free(q);
    query->hw = nullptr;
}

// The value of a result read from whatever the counters hold.
uint64_t resultValue(const HwQuery* q) {
    const uint64_t* r = q->core.results;
    switch (q->target) {
    case GL_TRANSFORM_FEEDBACK_OVERFLOW_ARB:
        for (int s = 0; s < 4; ++s)
            if (r[2 * s + 1] > r[2 * s]) return 1;
        return 0;
    // One stream's pair: GL_TRUE when it needed more primitives than it
    // wrote, not their difference.
    case GL_TRANSFORM_FEEDBACK_STREAM_OVERFLOW_ARB: return r[1] > r[0] ? 1 : 0;
    // Both any-samples targets answer GL_TRUE or GL_FALSE: the conservative
    // one may count more samples than passed, never report their number.
    case GL_ANY_SAMPLES_PASSED:
    case GL_ANY_SAMPLES_PASSED_CONSERVATIVE: return r[0] != r[1] ? 1 : 0;
    // GL counts time in nanoseconds, the chip's clock in its own ticks.
    case GL_TIME_ELAPSED:
    case GL_TIMESTAMP: return hwmGpuTicksToNs(r[1] - r[0]);
    default: return r[1] - r[0];
    }
}

// Writes one value, converted to the caller's type, into the client's
// memory or at the offset into the query buffer.
void writeResult(GLContext* context, HwContext* hw, BufferObject* buffer, uintptr_t out, uint32_t sourceType,
                 const void* value, uint32_t type) {
    if (!buffer) {
        if (out) queryConvertValues(context, sourceType, value, type, reinterpret_cast<void*>(out), 1);
        return;
    }
    auto* record = static_cast<HwBuffer*>(buffer->hardware);
    if (!record) return;
    HwBufferLockRequest request{record, HW_LOCK_WRITE, nullptr};
    if (!hwBufferLock(hw, &request) || !request.pointer) return;
    queryConvertValues(context, sourceType, value, type, static_cast<uint8_t*>(request.pointer) + out, 1);
    hwBufferUnlock(hw, &request);
}

// The draw path asks the hardware layer whether a query counts: a draw that
// rasterises nothing still runs for it, and two passes of one draw drain
// between them. The query objects have changed their count before they
// call in here.
void noteActiveQueries(GLContext* context, HwContext* hw) {
    if (const QueryState* state = context->modules.queries) hw->draw.activeQueryCount = state->activeCount;
}

// A begin starts the counting of the counting types. A time stamp
// (glQueryCounter) has no begin: its end is the copy of the clock, taken
// here, or the query would report whatever its item held before.
void startCounting(CIL2Server_v7q* server, HwQuery* q) {
    if (q->core.type > HWM_QUERY_TIMESTAMP)
        hwmBeginQuery_v7q(server, &q->core);
    else if (q->core.type == HWM_QUERY_TIMESTAMP)
        hwmEndQuery_v7q(server, &q->core);
    q->beginWord = -1;
}

}  // namespace

int32_t hwQueryCoreType(uint32_t target, uint32_t index) {
    switch (target) {
    case GL_TIMESTAMP: return HWM_QUERY_TIMESTAMP;
    case GL_TIME_ELAPSED: return HWM_QUERY_TIME_ELAPSED;
    case GL_SAMPLES_PASSED:
    case GL_ANY_SAMPLES_PASSED:
    case GL_ANY_SAMPLES_PASSED_CONSERVATIVE: return HWM_QUERY_OCCLUSION;
    // Stream 0's primitives are counted whether or not they are captured;
    // another stream's are the primitives its stream output needed.
    case GL_PRIMITIVES_GENERATED:
        return index == 0 ? HWM_QUERY_PRIMITIVES_GENERATED : index < 4 ? kStreamNeeded + int32_t(index) : 0;
    case GL_VERTICES_SUBMITTED_ARB: return HWM_QUERY_VERTICES_SUBMITTED;
    case GL_PRIMITIVES_SUBMITTED_ARB: return HWM_QUERY_PRIMITIVES_SUBMITTED;
    case GL_VERTEX_SHADER_INVOCATIONS_ARB: return HWM_QUERY_VS_INVOCATIONS;
    case GL_GEOMETRY_SHADER_INVOCATIONS: return HWM_QUERY_GS_INVOCATIONS;
    case GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED_ARB: return HWM_QUERY_GS_PRIMITIVES;
    case GL_CLIPPING_INPUT_PRIMITIVES_ARB: return HWM_QUERY_CLIPPING_INPUT;
    case GL_CLIPPING_OUTPUT_PRIMITIVES_ARB: return HWM_QUERY_CLIPPING_OUTPUT;
    case GL_FRAGMENT_SHADER_INVOCATIONS_ARB: return HWM_QUERY_FS_INVOCATIONS;
    case GL_TESS_CONTROL_SHADER_PATCHES_ARB: return HWM_QUERY_TCS_PATCHES;
    case GL_TESS_EVALUATION_SHADER_INVOCATIONS_ARB: return HWM_QUERY_TES_INVOCATIONS;
    case GL_COMPUTE_SHADER_INVOCATIONS_ARB: return HWM_QUERY_CS_INVOCATIONS;
    case GL_TRANSFORM_FEEDBACK_OVERFLOW_ARB: return HWM_QUERY_XFB_OVERFLOW;
    // Four vertex streams: an index past them would name another type's row.
    case GL_TRANSFORM_FEEDBACK_STREAM_OVERFLOW_ARB:
        return index < 4 ? HWM_QUERY_XFB_STREAM0_OVERFLOW + int32_t(index) : 0;
    case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN:
        return index < 4 ? HWM_QUERY_XFB_STREAM0_WRITTEN + int32_t(index) : 0;
    default: return HWM_QUERY_EVENT;
    }
}

uint32_t hwBeginQuery(GLContext* context, QueryObject* query, uint32_t index) {
    HwContext* hw = hwctxOf(context);
    if (hw) noteActiveQueries(context, hw);
    CIL2Server_v7q* server = serverOf(hw);
    if (!server || !query) return 0;
    auto* q = static_cast<HwQuery*>(query->hw);
    if (q) finishPredicateReads(hw, q);
    // A query begun again on another vertex stream counts another type.
    const int32_t type = hwQueryCoreType(query->target, index);
    if (q && q->target == query->target && q->core.type == type) {
        startCounting(server, q);
        return 0xFFFFFFFFu;
    }
    if (q) destroyRecord(hw, query);
    q = static_cast<HwQuery*>(std::calloc(1, sizeof(HwQuery)));
    if (!q) return 0;
    q->target = query->target;
    q->beginWord = -1;
    q->createdWord = 1;
    hwmCreateQuery_v7q(server, &q->core, type, 0);
    query->hw = q;
    startCounting(server, q);
    return 0xFFFFFFFFu;
}

void hwEndQuery(GLContext* context, QueryObject* query, uint32_t) {
    HwContext* hw = hwctxOf(context);
    if (hw) noteActiveQueries(context, hw);
    auto* q = query ? static_cast<HwQuery*>(query->hw) : nullptr;
    if (!q || !serverOf(hw)) return;
    if ((q->core.flags & HWM_QUERY_STATE_MASK) == HWM_QUERY_STATE_BEGUN) hwmEndQuery_v7q(serverOf(hw), &q->core);
}

void hwGetQueryResult(GLContext* context, uint32_t pname, QueryObject* query, BufferObject* buffer, uintptr_t out,
                      uint32_t type) {
    HwContext* hw = hwctxOf(context);
    CIL2Server_v7q* server = serverOf(hw);
    if (!server || !query) return;
    auto* q = static_cast<HwQuery*>(query->hw);
    if (pname == GL_QUERY_TARGET) {
        const uint32_t target = query->target;
        return writeResult(context, hw, buffer, out, QUERY_TYPE_UINT, &target, type);
    }
    if (pname == GL_QUERY_RESULT_AVAILABLE) {
        uint8_t available = 1;
        if (q) {
            hwFlushAndWaitIdle(&hw->part);
            // A result not complete yet reads 0: the application polls on it.
            available = hwmQueryGetData_v7q(server, &q->core) == 0 && resultReady(q) ? 1 : 0;
        }
        return writeResult(context, hw, buffer, out, QUERY_TYPE_BOOLEAN, &available, type);
    }
    uint64_t value = 0;
    if (q) {
        hwFlushAndWaitIdle(&hw->part);
        uint32_t status = hwmQueryGetData_v7q(server, &q->core);
        // Everything recorded was submitted above, so the copies land and
        // the wait is this polling loop alone. It is bounded: a query the
        // chip never completes (a type it does not count) would otherwise
        // hold the application forever.
        for (uint32_t poll = 0; pname == GL_QUERY_RESULT && !resultReady(q) && poll < kResultPolls; ++poll)
            status = hwmQueryGetData_v7q(server, &q->core);
        if (status != 0) return;
        value = resultValue(q);
    }
    writeResult(context, hw, buffer, out, QUERY_TYPE_UINT64, &value, type);
}

void hwDeleteQuery(GLContext* context, QueryObject* query) {
    if (query) destroyRecord(hwctxOf(context), query);
}

void hwBeginConditionalRender(GLContext* context, QueryObject* query) {
    HwContext* hw = hwctxOf(context);
    CIL2Server_v7q* server = serverOf(hw);
    const QueryState* state = context->modules.queries;
    auto* q = query ? static_cast<HwQuery*>(query->hw) : nullptr;
    if (!server || !state || !q) return;
    const uint32_t mode = state->conditionalMode;
    if (mode < GL_QUERY_WAIT || mode > GL_QUERY_BY_REGION_NO_WAIT_INVERTED) return;
    const int inverted = mode >= GL_QUERY_WAIT_INVERTED ? 1 : 0;
    const bool noWait = mode == GL_QUERY_NO_WAIT || mode == GL_QUERY_BY_REGION_NO_WAIT ||
                        mode == GL_QUERY_NO_WAIT_INVERTED || mode == GL_QUERY_BY_REGION_NO_WAIT_INVERTED;
    if (noWait)
        q->core.flags |= kPredicateNoWait;
    else
        q->core.flags &= uint8_t(~kPredicateNoWait);
    hwFlushAndWaitIdle(&hw->part);
    q->core.flags |= kPredicateInUse;
    q->predicatePending = 1;
    hwmSetPredicate_v7q(server, &q->core, inverted);
    server->predicationEnabled = 1;
}

void hwEndConditionalRender(GLContext* context, QueryObject* query) {
    CIL2Server_v7q* server = serverOf(hwctxOf(context));
    if (server) server->predicationEnabled = 0;
    if (auto* q = query ? static_cast<HwQuery*>(query->hw) : nullptr)
        q->core.flags &= uint8_t(~(kPredicateInUse | kPredicateNoWait));
}

bool hwConditionalRenderDiscards(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    CIL2Server_v7q* server = serverOf(hw);
    const QueryState* state = context->modules.queries;
    if (!server || !server->predicationEnabled || !state || !state->conditionalActive || !state->conditionalQuery)
        return false;
    auto* q = static_cast<HwQuery*>(state->conditionalQuery->hw);
    if (!q) return false;
    // The begin waited for the chip, so the copies have landed; a query the
    // chip never completes leaves the commands unconditional.
    uint32_t status = hwmQueryGetData_v7q(server, &q->core);
    for (uint32_t poll = 0; !resultReady(q) && !(q->core.flags & kPredicateNoWait) && poll < kResultPolls; ++poll)
        status = hwmQueryGetData_v7q(server, &q->core);
    if (status != 0 || !resultReady(q)) return false;
    const bool inverted = state->conditionalMode >= GL_QUERY_WAIT_INVERTED;
    return (resultValue(q) != 0) == inverted;
}

HwUnpredicated::HwUnpredicated(HwContext* hw) : hw_(hw), saved_(hw ? hw->part.server.predicationEnabled : 0) {
    if (hw_) hw_->part.server.predicationEnabled = 0;
}

HwUnpredicated::~HwUnpredicated() {
    if (hw_) hw_->part.server.predicationEnabled = saved_;
}

void hwFillQueryHooks(DriverHookTable* t) {
    t->BeginQuery = [](GLContext* context, QueryObject* query, uint32_t index) { hwBeginQuery(context, query, index); };
    t->EndQuery = hwEndQuery;
    t->GetQueryResult = hwGetQueryResult;
    t->DeleteQuery = hwDeleteQuery;
    t->BeginConditionalRender = hwBeginConditionalRender;
    t->EndConditionalRender = hwEndConditionalRender;
}
