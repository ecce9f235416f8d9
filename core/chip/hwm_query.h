// GPU queries and predicated rendering.
//
// A query owns one 128-byte result item in the query pool, or one per GPC in
// use for the per-GPC statistics. Beginning it makes the GPU copy the
// counter registers of its type into the item; ending copies them again at
// the type's end offset and then writes the query's sequence number into
// the server's shared sequence item with an external fence write, so the CPU
// knows the copies are done once that item has reached the number. An event
// query instead flushes the pipe and writes its number into its own item.
// A query's item can also drive predicated rendering.
#pragma once

#include <array>
#include <cstdint>

#include "core/chip/cmd_words.h"
#include "core/chip/mm_chip.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;

constexpr uint32_t HWM_MAX_GPCS = 3;
constexpr uint32_t HWM_QUERY_RESULTS = 8;

// The GPU clock that time stamps and elapsed-time queries copy ticks at
// 27 MHz; this gives a count of its ticks in nanoseconds (rounded down).
constexpr uint64_t HWM_GPU_CLOCK_MHZ = 27;
constexpr uint64_t hwmGpuTicksToNs(uint64_t ticks) {
    return ticks / HWM_GPU_CLOCK_MHZ * 1000 + ticks % HWM_GPU_CLOCK_MHZ * 1000 / HWM_GPU_CLOCK_MHZ;
}

// HWM_QUERYTYPE_V7Q: index into the query type table.
enum HWM_QUERYTYPE_V7Q : int32_t {
    HWM_QUERY_EVENT = 0,
    HWM_QUERY_TIMESTAMP = 1,
    HWM_QUERY_TIME_ELAPSED = 2,
    HWM_QUERY_OCCLUSION_RAW = 3,
    HWM_QUERY_GPC_87 = 4,  // never reports a result
    HWM_QUERY_OCCLUSION = 5,
    HWM_QUERY_PRIMITIVES_GENERATED = 6,
    HWM_QUERY_VERTICES_SUBMITTED = 7,
    HWM_QUERY_PRIMITIVES_SUBMITTED = 8,
    HWM_QUERY_VS_INVOCATIONS = 9,
    HWM_QUERY_GS_INVOCATIONS = 10,
    HWM_QUERY_GS_PRIMITIVES = 11,
    HWM_QUERY_CLIPPING_INPUT = 12,
    HWM_QUERY_CLIPPING_OUTPUT = 13,
    HWM_QUERY_FS_INVOCATIONS = 14,
    HWM_QUERY_TCS_PATCHES = 15,
    HWM_QUERY_TES_INVOCATIONS = 16,
    HWM_QUERY_CS_INVOCATIONS = 17,
    HWM_QUERY_XFB_OVERFLOW = 18,
    HWM_QUERY_XFB_STREAM0_OVERFLOW = 21,
    HWM_QUERY_XFB_STREAM0_WRITTEN = 25,
    HWM_QUERY_TYPE_COUNT = 33,
};

// Counter n of GPC 0's group; at(g) is the same counter of GPC g.
constexpr HwRegister hwmGpcCounter(uint32_t n) {
    return {nullptr, hwreg::Gpc_Counters.block, hwreg::Gpc_Counters.offset + n, hwreg::Gpc_Counters.stride};
}

// One row of the query type table.
struct HWM_QUERY_TYPE_INFO {
    HwRegister counter;  // first counter register; GPC 0's for the per-GPC types
    uint32_t endOffset;  // bytes from the item start to the end copy
    uint32_t count;      // 32-bit counter registers copied
};

// The per-GPC types: one item per GPC in use.
constexpr bool hwmQueryPerGpc(const HWM_QUERY_TYPE_INFO& info) {
    return info.counter.block == hwreg::Gpc_Counters.block;
}

inline constexpr std::array<HWM_QUERY_TYPE_INFO, HWM_QUERY_TYPE_COUNT> kHwmQueryTypes = {{
    {hwreg::Csp_0x00, 16, 1},                           // 0 event
    {hwreg::Csp_Time_Stamp, 16, 2},                     // 1 time stamp
    {hwreg::Csp_Time_Stamp, 16, 2},                     // 2 time elapsed
    {hwreg::Csp_Samples_Passed, 16, 2},                 // 3
    {hwmGpcCounter(87), 64, 2},                         // 4
    {hwreg::Csp_Samples_Passed, 16, 2},                 // 5 samples passed
    {hwmGpcCounter(8), 16, 2},                          // 6 primitives generated
    {hwreg::Csp_Ia_Vertices, 16, 2},                    // 7 vertices submitted
    {hwreg::Csp_Ia_Primitives, 16, 2},                  // 8 primitives submitted
    {hwmGpcCounter(0), 16, 2},                          // 9 vertex shader invocations
    {hwmGpcCounter(6), 16, 2},                          // 10 geometry shader invocations
    {hwmGpcCounter(8), 16, 2},                          // 11 geometry shader primitives emitted
    {hwmGpcCounter(10), 16, 2},                         // 12 clipping input primitives
    {hwmGpcCounter(12), 16, 2},                         // 13 clipping output primitives
    {hwmGpcCounter(20), 16, 2},                         // 14 fragment shader invocations
    {hwmGpcCounter(2), 16, 2},                          // 15 tessellation control patches
    {hwmGpcCounter(4), 16, 2},                          // 16 tessellation evaluation invocations
    {hwmGpcCounter(18), 16, 2},                         // 17 compute shader invocations
    {hwreg::Xfb_Stream_Counters, 64, 16},               // 18 transform feedback overflow, eight counter pairs
    {hwreg::Xfb_Stream_Counters, 64, 2},                // 19
    {hwreg::Xfb_Stream_Counters.next(2), 64, 2},        // 20
    {hwreg::Xfb_Stream_Counters.at(0), 64, 4},          // 21 stream 0 overflow
    {hwreg::Xfb_Stream_Counters.at(1), 64, 4},          // 22 stream 1
    {hwreg::Xfb_Stream_Counters.at(2), 64, 4},          // 23 stream 2
    {hwreg::Xfb_Stream_Counters.at(3), 64, 4},          // 24 stream 3
    {hwreg::Xfb_Stream_Counters.at(0), 64, 2},          // 25 stream 0 primitives written
    {hwreg::Xfb_Stream_Counters.at(1), 64, 2},          // 26
    {hwreg::Xfb_Stream_Counters.at(2), 64, 2},          // 27
    {hwreg::Xfb_Stream_Counters.at(3), 64, 2},          // 28
    {hwreg::Xfb_Stream_Counters.at(0).next(2), 64, 2},  // 29
    {hwreg::Xfb_Stream_Counters.at(1).next(2), 64, 2},  // 30
    {hwreg::Xfb_Stream_Counters.at(2).next(2), 64, 2},  // 31
    {hwreg::Xfb_Stream_Counters.at(3).next(2), 64, 2},  // 32
}};

// Set in the end packet of the occlusion types.
constexpr uint32_t HWM_QUERY_HEADER_END_FLAG = 0x10;

// HWM_QUERY_FLAG_V7Q: creation flags; bits 3-4 hold the state.
enum : uint8_t {
    HWM_QUERY_FLAG_NO_PREDICATE_SYNC = 0x02,
    HWM_QUERY_STATE_MASK = 0x18,
    HWM_QUERY_STATE_CREATED = 0x00,
    HWM_QUERY_STATE_BEGUN = 0x08,
    HWM_QUERY_STATE_ENDED = 0x10,
    HWM_QUERY_STATE_AVAILABLE = 0x18,
};

// A query (owned by the caller).
struct HWM_QUERY_V7Q {
    uint32_t blockIndex[HWM_MAX_GPCS];  // per GPC, in the query pool
    uint32_t itemIndex[HWM_MAX_GPCS];
    int32_t type;                      // HWM_QUERYTYPE_V7Q
    uint64_t sequence;                 // assigned by the end
    uint8_t flags;                     // HWM_QUERY_FLAG_* and state
    uint64_t endSequence;              // the sequence copied at the end
    uint32_t packet[HWM_MAX_GPCS][3];  // header, 0, register word
    void* pResultItem;                 // CPU address of the item being read
    uint64_t results[HWM_QUERY_RESULTS];
};

// The current predicate, re-emitted by the 3D blit and the compute switch.
// A pool block's allocation record moves when the pool grows, so the
// predicate keeps its own copy and `allocation` points at that.
struct HWM_PREDICATE_V7Q {
    uint32_t pendingSync;
    uint32_t header;
    MM_ALLOCATION_V7Q* allocation;
    uint32_t offset;
    MM_ALLOCATION_V7Q target;
};

// Active queries by group: occlusion (3, 5); transform feedback (18-32);
// pipeline statistics (6-13, 15, 16).
enum : uint32_t {
    HWM_QUERY_GROUP_OCCLUSION,
    HWM_QUERY_GROUP_XFB,
    HWM_QUERY_GROUP_STATISTICS,
    HWM_QUERY_GROUPS,
};

// The server's query words besides the sequence item.
struct HWM_QUERY_STATE_V7Q {
    uint32_t active[HWM_QUERY_GROUPS];
    HWM_PREDICATE_V7Q predicate;
};

extern "C" {

CORE_STATUS hwmCreateQuery_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query, int32_t type, uint8_t flags);
CORE_STATUS hwmDestroyQuery_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query);
CORE_STATUS hwmBeginQuery_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query);
CORE_STATUS hwmEndQuery_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query);
// 0 = results valid (or already taken), 1 = not complete yet (or never).
uint32_t hwmQueryGetData_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query);
// 1, or CORE_ERR_FAILED when command space cannot be reserved.
CORE_STATUS hwmSetPredicate_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query, int value);
CORE_STATUS hwmBeginQueryCmd_v7q(CIL2Server_v7q* server, uint32_t count, MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                 const uint32_t* packets, uint32_t** pos);
CORE_STATUS hwmEndQueryCmd_v7q(CIL2Server_v7q* server, uint32_t count, int32_t type, MM_ALLOCATION_V7Q* allocation,
                               uint32_t offset, uint32_t endOffset, uint32_t* packets, uint64_t* sequence,
                               uint64_t* fenceValue, uint32_t** pos);

}  // extern "C"
