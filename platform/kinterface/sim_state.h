// The simulated kernel driver's state: what a real kernel would keep per
// device file (devices, contexts, sync objects, allocations and their handle
// visibility) plus what the test interface records. One process-wide
// instance, guarded by one mutex: every table operation takes it for its
// whole call, so the simulated kernel is as serialised as an ioctl.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/services/kinterface.h"
#include "platform/kinterface/gpu_address_space.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/kinterface/sim_video.h"

// The buffer manager the library hands out: one per qvBufmgrCreate.
struct QV_BUFMGR {
    int fd;
};

namespace simgpu {

// The memory segments the adapter reports, numbered as allocation
// descriptors name them (bit number - 1 of a descriptor's segment words).
// Host memory stands behind all three, so each is CPU-visible as a board
// with its whole local memory behind the PCI aperture would make it.
enum : uint32_t {
    kSegmentLocal = 1,           // local memory
    kSegmentSystemUncached = 2,  // system memory the GPU reaches through its aperture, write-combined
    kSegmentSystemCached = 3,    // system memory the GPU snoops, cached for the CPU
    kSegmentCount = 3,
};
// Bytes of system memory each aperture segment offers.
constexpr uint64_t kSystemSegmentBytes = 1ull << 30;

// The segment the kernel places an allocation in: the first its
// descriptor allows, local memory when it names none this adapter has.
uint32_t placementSegment(const MM_ALLOCATION_DESC& desc);

struct Device {
    int fd;
};

struct Context {
    uint32_t device;
    uint32_t engine;
    std::set<uint64_t> hwContextBuffers;
    uint64_t faults = 0;  // submissions whose work stopped on a fault
};

struct SyncObject {
    uint32_t device;
    uint64_t type;
    uint64_t value;
};

struct DiContext {
    uint32_t device;
    uint32_t index;
};

struct Allocation {
    QV_BO bo{};  // what the core reads; its address is the object handed out
    uint32_t device = 0;
    uint64_t size = 0;                 // bytes of host memory and GPU range
    void* memory = nullptr;            // zero-filled host memory
    size_t mappedBytes = 0;            // non-zero: `memory` is an anonymous mapping of this length
    bool ownerAlive = true;            // not yet destroyed by its creator
    uint32_t imports = 0;              // references taken by opening it by descriptor or name
    uint32_t maps = 0;                 // CPU mappings; they keep the memory too
    uint32_t segment = kSegmentLocal;  // where its descriptor placed it
    // Submissions held behind a GPU-side wait that list it: a kernel keeps
    // what a queued job names until the job has run, so a client may free
    // its staging as soon as the submission is made.
    uint32_t queuedJobs = 0;
    std::set<int> fds;       // device descriptors its handle resolves on
    bool readFence = false;  // a fence descriptor was attached as reader / writer
    bool writeFence = false;
};

struct Submission {
    SimGpuSubmission view{};
    std::vector<uint32_t> words;
    std::vector<QV_ALLOCATION_LIST_ENTRY> allocations;
    std::vector<QV_PATCH_ENTRY> patches;
    std::vector<QV_SYNC_ENTRY> syncs;
};

// What a context's ring holds behind a GPU-side wait: the wait itself (a
// sync object and the value it must reach) or a submission made after it,
// which runs once every wait before it is reached.
struct HeldWork {
    uint32_t syncObject = 0;  // 0: a submission
    uint64_t value = 0;
    int fd = -1;
    Submission submission;
    std::vector<uint32_t> kept;  // handles whose queuedJobs this submission raised
};

// An accepted performance event and the descriptor it came through.
struct SimPerfEventRecord {
    int fd;
    QV_PERF_EVENT event;
};

struct Injection {
    std::string operation;
    uint32_t remaining;  // calls of the operation until the one that fails
    int status;
};

// The most records kept of each kind; older ones are dropped and counted.
constexpr size_t kKeptSubmissions = 4096;
constexpr size_t kKeptCalls = 65536;
constexpr size_t kKeptAllocationEvents = 65536;

// A bounded record: the newest `Bound` entries and a count of the dropped.
template <class T, size_t Bound>
struct Ring {
    std::deque<T> kept;
    uint64_t dropped = 0;

    T& push(T&& entry) {
        if (kept.size() == Bound) {
            kept.pop_front();
            ++dropped;
        }
        kept.push_back(std::move(entry));
        return kept.back();
    }
    void clear() {
        kept.clear();
        dropped = 0;
    }
};

struct State {
    std::mutex mutex;

    // Settings.
    QV_ADAPTER_INFO adapter{};
    uint32_t engineCount = 0;
    uint64_t syncSignalAddress = 0;

    // Kernel objects.
    uint32_t nextHandle = 1;  // one counter for every kind, so handles never alias
    std::map<uint32_t, Device> devices;
    std::map<uint32_t, Context> contexts;
    std::map<uint32_t, SyncObject> syncObjects;
    std::map<uint32_t, DiContext> diContexts;
    std::unordered_map<QV_BUFMGR*, std::unique_ptr<QV_BUFMGR>> bufmgrs;
    std::map<uint32_t, std::unique_ptr<Allocation>> allocations;  // by kernel handle
    // The allocations with memory by GPU address, kept with the list (no
    // allocation's address, size or memory changes while it is listed), so
    // that a submission's walk finds the memory a state word names without
    // sorting every allocation again.
    std::multimap<uint64_t, Allocation*> byAddress;
    // Lists a new allocation under its handle.
    void listAllocation(uint32_t handle, std::unique_ptr<Allocation> a);
    std::unordered_map<const QV_BO*, Allocation*> objects;
    std::unordered_map<uint64_t, uint32_t> dmabufs;  // inode of an exported descriptor -> handle
    std::map<uint32_t, uint32_t> registers;
    GpuAddressSpace addressSpace;
    VideoState video;

    // Records for tests, kept only while recording is on (simGpuSetRecording,
    // or VANTA_SIM_RECORD=1 when the library loads).
    bool recording = false;
    std::vector<Injection> injections;
    Ring<SimGpuCall, kKeptCalls> calls;
    Ring<Submission, kKeptSubmissions> submissions;
    Ring<SimGpuAllocationEvent, kKeptAllocationEvents> allocationEvents;
    Ring<SimPerfEventRecord, kKeptCalls> perfEvents;  // accepted performance events and their descriptors
    std::string lastRefusal;
    const char* currentOperation = "";
    // Every accepted submission since the last reset, recorded or not.
    uint64_t acceptedSubmissions = 0;
    // The copy of a submission while recording is off: its vectors keep
    // their room from one submission to the next, so that a long command
    // buffer is not copied into fresh pages each time.
    Submission unrecorded;
    // The GPU-side waits not reached yet and the submissions behind them,
    // in order, by the context's ring (heldKey): a wait holds the work its
    // context gives the engine after it, as the chip's ring of that context
    // stops at it, while the other contexts on the engine run on.
    std::map<uint64_t, std::deque<HeldWork>> held;

    State() { restoreDefaults(); }
    void restoreDefaults();

    uint32_t newHandle() { return nextHandle++; }

    // Refuses the current call: remembers and prints why, returns status.
    int refuse(int status, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Prints a complaint about a call that is not refused.
    void complain(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Allocation* allocation(uint32_t handle);
    Allocation* allocationOf(const QV_BO* bo);
    QV_BUFMGR* bufmgr(QV_BUFMGR* mgr);
    // The last answers of the three lookups above: every lock and unlock
    // asks them of the same buffer twice or more. Whatever erases a buffer
    // manager or an allocation forgets them.
    struct Lookups {
        uint32_t handle = 0;
        Allocation* allocation = nullptr;
        const QV_BO* object = nullptr;
        Allocation* ofObject = nullptr;
        QV_BUFMGR* mgr = nullptr;
    } lastLookups;
    void forgetLookups() { lastLookups = Lookups{}; }
    Allocation* visibleAllocation(uint32_t handle, int fd);
    void recordAllocationEvent(SimGpuAllocationEventKind kind, const Allocation& a);
    // Drops the allocation when neither its owner, an import nor a CPU mapping
    // holds it (as a kernel keeps a mapped buffer until the mapping goes).
    void releaseIfUnused(uint32_t handle);
};

State& state();

// The ring of a context: its device, engine and handle.
inline uint64_t heldKey(uint32_t handle, const Context& c) {
    return uint64_t(c.device) << 40 | uint64_t(c.engine & 0xFF) << 32 | handle;
}

// Runs what the contexts held behind GPU-side waits the sync objects have
// now reached, in order on each context's ring (and what that reaches in
// turn).
void releaseHeldWork(State& s);
// Names, on standard error, the waits never reached and what they held, and
// forgets them.
void reportHeldWork(State& s);

// True when fd is an open descriptor of this process.
bool isOpenFd(int fd);
// isOpenFd without a system call for a descriptor a live device was created
// on (it stays open while the device lives, or the device is stale anyway).
bool isOpenDeviceFd(State& s, int fd);
// Zero-filled host memory for an allocation: fresh anonymous pages for large
// ones, so that memory nobody writes costs nothing. Null when there is none.
bool allocateHostMemory(Allocation& a, uint64_t size, uint64_t alignment);
void freeHostMemory(Allocation& a);
// A new already-signalled fence descriptor (the caller owns it), or -1.
int newFenceFd();
// A new dma-buf descriptor standing for the allocation (the caller owns it), or -1.
int newDmabufFd(State& s, uint32_t handle);
// Kernel handle behind a dma-buf descriptor made by newDmabufFd, or 0.
uint32_t dmabufHandle(State& s, int fd);

// Runs one table operation under the state lock: counts the call against
// pending injections, catches everything, and logs the outcome.
template <class Body>
int call(const char* operation, Body&& body);
template <class T, class Body>
T* callPtr(const char* operation, Body&& body);

// Injection check shared by both forms; returns true (and the status) when
// this call is the one to fail.
bool takeInjection(State& s, const char* operation, int* status);
void logCall(State& s, const char* operation, int status, bool injected);

template <class Body>
int call(const char* operation, Body&& body) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.currentOperation = operation;
    int status = 0;
    if (takeInjection(s, operation, &status)) {
        logCall(s, operation, status, true);
        return status;
    }
    try {
        status = body(s);
    } catch (...) {
        status = s.refuse(-12, "out of host memory");
    }
    logCall(s, operation, status, false);
    return status;
}

template <class T, class Body>
T* callPtr(const char* operation, Body&& body) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.currentOperation = operation;
    int status = 0;
    if (takeInjection(s, operation, &status)) {
        logCall(s, operation, -1, true);
        return nullptr;
    }
    T* result = nullptr;
    try {
        result = body(s);
    } catch (...) {
        s.refuse(-12, "out of host memory");
        result = nullptr;
    }
    logCall(s, operation, result ? 0 : -1, false);
    return result;
}

}  // namespace simgpu
