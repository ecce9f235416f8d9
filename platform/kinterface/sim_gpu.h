// Test interface of the simulated GPU behind our libtovikinterface_v2.so.
//
// The library answers the two kernel-interface tables (core/services/
// kinterface.h) from host memory: allocations get GPU addresses from a 40-bit
// space and host memory behind them, submissions are checked and copied, sync
// objects keep their values, fence descriptors are born signalled. Only
// external fence writes, counter copies and the 2D engine's copies are
// carried out (sim_exec.h).
// These extra exports let a test look at what the core handed over,
// make a chosen call fail, change what the adapter reports, and check at the
// end that the core gave everything back.
//
// State is process-wide. A test fixture calls simGpuReset() in its tear-down
// and expects 0 (nothing leaked); reset also restores the default settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/services/kinterface.h"

extern "C" {

// ---- Settings -------------------------------------------------------------

// What the adapter-information query answers. The default describes vendor
// V1, device D5 (or the ids of the first device VANTA_SIM_DRM_DEVICES lists,
// as the drm shim reports it), one GPC with one slice, 2 GB of video memory.
CORE_EXPORT void simGpuGetAdapterInfo(QV_ADAPTER_INFO* out);
CORE_EXPORT void simGpuSetAdapterInfo(const QV_ADAPTER_INFO* info);
// Number of engines a device offers (default 40, the most the core uses);
// qvCreateContext refuses engine indices at or above it.
CORE_EXPORT void simGpuSetEngineCount(uint32_t count);
// The signal address each new sync object reports (default 0: none, so the
// driver signals its fences from the CPU). With an address the driver puts
// the sync-signal command into its command stream instead.
CORE_EXPORT void simGpuSetSyncSignalAddress(uint64_t address);

// ---- Failure injection ----------------------------------------------------

// The nth call (1 = the next one) of the named operation, counted from now,
// fails with status (operations returning a pointer return null instead).
// Names are the operations' own: "qvRender", "qvBoMap", "qvCreateAllocation"…
// Several injections may be pending at once.
CORE_EXPORT void simGpuFailCall(const char* operation, uint32_t nth, int status);

// ---- Records --------------------------------------------------------------

// The call log, the submissions and the allocation events below are kept only
// while recording is on: off by default, on from the start when the
// environment has VANTA_SIM_RECORD=1 as the library loads (for programs that
// cannot call in before the driver runs). Each kind is a ring of the newest
// records (4,096 submissions, 65,536 calls, allocation and performance
// events); index 0 is
// the oldest kept. simGpuReset clears the records but leaves the switch.
CORE_EXPORT void simGpuSetRecording(int on);
struct SimGpuDroppedRecords {
    uint64_t calls;
    uint64_t submissions;
    uint64_t allocationEvents;
};
// Records pushed out of the rings since the last reset.
CORE_EXPORT void simGpuGetDroppedRecords(SimGpuDroppedRecords* out);

// ---- Call log -------------------------------------------------------------

struct SimGpuCall {
    const char* operation;  // static text, the operation's name
    int status;             // what the call returned (pointer results: 0 or -1)
    bool injected;          // the failure came from simGpuFailCall
};
CORE_EXPORT uint32_t simGpuCallCount(void);
CORE_EXPORT int simGpuCallAt(uint32_t index, SimGpuCall* out);  // 0, or -1 past the end
// Calls of one operation since the last reset.
CORE_EXPORT uint32_t simGpuCallsOf(const char* operation);

// ---- Submissions ----------------------------------------------------------

// A copy of one accepted qvRender, taken before it returned. Pointers stay
// valid until the next reset or until the record leaves the ring.
struct SimGpuSubmission {
    int fd;
    uint32_t device;
    uint32_t context;
    uint32_t engine;
    uint8_t flags;
    uint32_t length;        // command bytes, end marker excluded
    const uint32_t* words;  // length / 4 command words, then the end marker
    uint32_t wordCount;     // length / 4 + 1
    const QV_ALLOCATION_LIST_ENTRY* allocations;
    uint32_t allocationCount;  // entry 0 included
    const QV_PATCH_ENTRY* patches;
    uint32_t patchCount;
    const QV_SYNC_ENTRY* syncs;
    uint32_t syncCount;
    uint32_t executedDispatches;  // compute dispatches the simulated GPU ran (sim_compute.h)
    uint8_t executionPartial;     // 1: one of them stopped (its message is in the execution record)
};
CORE_EXPORT uint32_t simGpuSubmissionCount(void);  // recorded ones kept in the ring
// Every submission accepted since the last reset, recorded or not.
CORE_EXPORT uint64_t simGpuAcceptedSubmissions(void);
CORE_EXPORT int simGpuSubmissionAt(uint32_t index, SimGpuSubmission* out);  // 0, or -1 past the end
// Why the last refused call was refused (empty when none was), copied into
// out (truncated to size). Returns the full length of the text.
CORE_EXPORT size_t simGpuLastRefusal(char* out, size_t size);

// ---- Allocations ----------------------------------------------------------

enum SimGpuAllocationEventKind : uint32_t {
    SIMGPU_ALLOC_CREATED = 1,
    SIMGPU_ALLOC_DESTROYED,  // the owner destroyed it (memory stays while imports hold it)
    SIMGPU_ALLOC_RELEASED,   // memory and GPU range given back
    SIMGPU_ALLOC_MAPPED,
    SIMGPU_ALLOC_UNMAPPED,
    SIMGPU_ALLOC_EXPORTED,  // a dma-buf descriptor was made
    SIMGPU_ALLOC_IMPORTED,  // opened by descriptor or global name (a reference)
    SIMGPU_ALLOC_PUT,       // a reference dropped
};
struct SimGpuAllocationEvent {
    SimGpuAllocationEventKind kind;
    uint32_t handle;
    uint64_t gpuAddress;
    uint64_t size;
    uint32_t mapCount;  // mappings left after the event
};
CORE_EXPORT uint32_t simGpuAllocationEventCount(void);
CORE_EXPORT int simGpuAllocationEventAt(uint32_t index, SimGpuAllocationEvent* out);

// The host memory behind a live allocation, and its size; null when the
// handle names none.
CORE_EXPORT void* simGpuAllocationMemory(uint32_t handle, uint64_t* size);
// Live allocations now.
CORE_EXPORT uint32_t simGpuLiveAllocations(void);

// ---- Performance events ---------------------------------------------------

// The events qvSendPerfEvent accepted since the last reset while recording,
// in order (a ring of the newest 65,536, as the call log).
CORE_EXPORT uint32_t simGpuPerfEventCount(void);
CORE_EXPORT int simGpuPerfEventAt(uint32_t index, QV_PERF_EVENT* out);  // 0, or -1 past the end
// The descriptor the index-th event came through, or -1 past the end.
CORE_EXPORT int simGpuPerfEventDescriptor(uint32_t index);

// ---- Sync objects ---------------------------------------------------------

// 0 and the value, or -1 when the handle names no sync object.
CORE_EXPORT int simGpuSyncObjectValue(uint32_t handle, uint64_t* value);

// ---- Reset and leak check -------------------------------------------------

// A program that cannot call in (a client run under a real loader) gets
// the check at unload: with VANTA_SIM_LEAK_REPORT naming a file, the report
// of what is still open is written there (empty when nothing leaked).
//
// Counts what is still open (devices, contexts, DI contexts, buffer managers,
// allocations, mappings, sync objects, fence and dma-buf descriptors), writes
// one line per leak into report (when given), then forgets everything and
// restores the default settings. Returns the number of leaks.
CORE_EXPORT uint32_t simGpuReset(char* report, size_t reportSize);

// ---- Simulated device files -----------------------------------------------

// Creates, under root (a folder the path shim maps to "/"), the render node
// "dev/dri/renderD<minor>" (a character device with the null device's
// numbers where the process may make one, else a plain file) and the sysfs folder
// "sys/bus/pci/devices/<pciName>/drm/" holding "card<minor - 128>" and
// "renderD<minor>". Returns 0, or -1 with errno set.
CORE_EXPORT int simGpuCreateDeviceFiles(const char* root, const char* pciName, uint32_t renderMinor);

}  // extern "C"

// Conveniences for C++ tests.
namespace simgpu {

inline std::vector<SimGpuSubmission> submissions() {
    std::vector<SimGpuSubmission> out(simGpuSubmissionCount());
    for (uint32_t i = 0; i < out.size(); ++i) simGpuSubmissionAt(i, &out[i]);
    return out;
}

inline std::vector<QV_PERF_EVENT> perfEvents() {
    std::vector<QV_PERF_EVENT> out(simGpuPerfEventCount());
    for (uint32_t i = 0; i < out.size(); ++i) simGpuPerfEventAt(i, &out[i]);
    return out;
}

inline std::vector<SimGpuAllocationEvent> allocationEvents() {
    std::vector<SimGpuAllocationEvent> out(simGpuAllocationEventCount());
    for (uint32_t i = 0; i < out.size(); ++i) simGpuAllocationEventAt(i, &out[i]);
    return out;
}

inline std::string lastRefusal() {
    char text[1024] = {};
    simGpuLastRefusal(text, sizeof text);
    return text;
}

// simGpuReset with the report as a string (empty = nothing leaked).
inline std::string resetAndReport() {
    char text[4096] = {};
    simGpuReset(text, sizeof text);
    return text;
}

}  // namespace simgpu

extern "C" {

// ---- Buffers of the X server stand-in -------------------------------------

// A buffer the simulated X server owns (a DRI2 back buffer): no device holds
// it; clients open it by its global name, which is the returned handle (0 on
// failure). Rows are 256-byte aligned; the pitch is written to pitch.
CORE_EXPORT uint32_t simGpuCreateServerBuffer(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t* pitch);
// The server lets go of it; its memory stays while imports hold it. 0, or -1
// when the handle names no live server buffer.
CORE_EXPORT int simGpuDestroyServerBuffer(uint32_t handle);
// Copies up to `bytes` of a live server buffer into `out` (what the server
// shows of it); the bytes copied, or -1 when the handle names none.
CORE_EXPORT int64_t simGpuReadServerBuffer(uint32_t handle, void* out, uint64_t bytes);

}  // extern "C"

// ---- Video ----------------------------------------------------------------

extern "C" {

// What the simulated kernel holds for the video devices.
struct SimGpuVideoState {
    uint32_t coreUsers[2];            // devices that hold video core 0, 1
    uint32_t sequenceIndices;         // sequence indices handed out and not released
    uint32_t statisticsHandles;       // statistics records created and not destroyed
    uint32_t lastStatisticsArgument;  // argument word of the last statistics query
    uint32_t lastStatistics[15];      // its payload: process id, 1, statistics words 0..12
    uint32_t slotSelector;            // the last selector of escape 53
};
CORE_EXPORT void simGpuGetVideoState(SimGpuVideoState* out);
// The core query 44 hands out: 0 or 1, or -1 (the default) for the core
// with fewer devices.
CORE_EXPORT void simGpuSetVideoCore(int core);
// The value the last semaphore signal of a video engine left in a sync slot.
CORE_EXPORT uint32_t simGpuSyncSlotValue(uint32_t slot);
// The shared work buffer query 53 answers for a core (8 MiB each).
CORE_EXPORT uint64_t simGpuSharedWorkBuffer(uint32_t core);
// Byte offset of sample x of row y of an NV12 picture of width x height
// samples as the decode engine writes it into a surface in the video tiles
// (chroma: of the interleaved chroma rows, element 2k the U and 2k + 1 the
// V of pair k), for the tests that read the pictures back.
CORE_EXPORT uint64_t simGpuVideoNv12TiledOffset(uint32_t x, uint32_t y, int chroma, uint32_t width, uint32_t height);

}  // extern "C"
