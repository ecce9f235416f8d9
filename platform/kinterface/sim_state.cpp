#include "platform/kinterface/sim_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/services/chip_ids.h"
#include "platform/kinterface/sim_compute.h"

namespace simgpu {

namespace {

// Names of the memory files behind the descriptors the simulated kernel hands
// out; the leak check finds the ones still open by these names.
constexpr const char kFenceName[] = "qv-fence";
constexpr const char kDmabufName[] = "qv-dmabuf";

constexpr uint32_t kDefaultEngineCount = 40;

// The PCI ids of the first device VANTA_SIM_DRM_DEVICES lists (the drm
// shim's list, "<pci name>=<vendor hex>:<device hex>,..."), so that a
// process the variable sets up sees one device through libdrm and the
// kernel interface alike; false when it is unset or does not parse.
bool environmentIds(uint16_t* vendor, uint16_t* device) {
    const char* env = getenv("VANTA_SIM_DRM_DEVICES");
    const char* eq = env ? strchr(env, '=') : nullptr;
    unsigned v = 0, d = 0;
    if (!eq || sscanf(eq + 1, "%4x:%4x", &v, &d) != 2) return false;
    *vendor = uint16_t(v);
    *device = uint16_t(d);
    return true;
}

bool recordingFromEnvironment() {
    const char* env = getenv("VANTA_SIM_RECORD");
    return env && strcmp(env, "1") == 0;
}

// A special segment's description: its number in the low word (what the
// chip layer tests allocations against), its size in MiB in the high word.
constexpr uint64_t segmentDescription(uint32_t number, uint64_t bytes) { return (bytes >> 20) << 32 | number; }

QV_ADAPTER_INFO defaultAdapter() {
    QV_ADAPTER_INFO a{};
    a.vendorId = VANTA_PCI_VENDOR_V1;
    a.deviceId = VANTA_PCI_DEVICE_D5;
    environmentIds(&a.vendorId, &a.deviceId);
    a.gpcShift = 0;
    a.sliceMask = 0x1;
    a.videoMemorySize = 2ull << 30;
    a.pageSwizzleKnown = 1;
    // The two segments the CPU maps without the kernel moving anything: the
    // write-combined aperture first, where persistently mapped buffers
    // live, then local memory, where render targets live and which the
    // chip's range fills clear.
    a.segmentDesc[0] = segmentDescription(kSegmentSystemUncached, kSystemSegmentBytes);
    a.segmentDesc[1] = segmentDescription(kSegmentLocal, a.videoMemorySize);
    a.segmentWord = kSegmentCount;
    return a;
}

}  // namespace

uint32_t placementSegment(const MM_ALLOCATION_DESC& desc) {
    const uint32_t allowed = desc.attributeCode[0] & ((1u << kSegmentCount) - 1);
    return allowed ? uint32_t(__builtin_ctz(allowed)) + 1 : kSegmentLocal;
}

namespace {

// Made at the first call and freed when the library unloads: a process that
// loads and unloads a driver many times (a loader probing drivers, a test
// run) must not lose one state per load. A call after the free (an exit
// handler of a driver unloaded later) makes a fresh one.
std::atomic<State*> g_state{nullptr};
pthread_mutex_t g_stateLock = PTHREAD_MUTEX_INITIALIZER;

// After every other destructor of the library (a lower number runs later).
__attribute__((destructor(101))) void freeStateAtUnload() {
    State* s = g_state.exchange(nullptr);
    if (!s) return;
    reportHeldWork(*s);
    for (auto& [handle, a] : s->allocations) freeHostMemory(*a);
    delete s;
}

}  // namespace

State& state() {
    if (State* s = g_state.load(std::memory_order_acquire)) return *s;
    pthread_mutex_lock(&g_stateLock);
    State* s = g_state.load(std::memory_order_relaxed);
    if (!s) {
        s = new State;
        s->recording = recordingFromEnvironment();
        g_state.store(s, std::memory_order_release);
    }
    pthread_mutex_unlock(&g_stateLock);
    return *s;
}

void State::restoreDefaults() {
    adapter = defaultAdapter();
    engineCount = kDefaultEngineCount;
    syncSignalAddress = 0;
}

int State::refuse(int status, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lastRefusal = std::string(currentOperation) + ": " + text;
    fprintf(stderr, "simgpu: %s\n", lastRefusal.c_str());
    return status;
}

void State::complain(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "simgpu: %s: %s\n", currentOperation, text);
}

Allocation* State::allocation(uint32_t handle) {
    if (handle && handle == lastLookups.handle) return lastLookups.allocation;
    auto it = allocations.find(handle);
    if (it == allocations.end()) return nullptr;
    lastLookups.handle = handle;
    lastLookups.allocation = it->second.get();
    return lastLookups.allocation;
}

Allocation* State::allocationOf(const QV_BO* bo) {
    if (bo && bo == lastLookups.object) return lastLookups.ofObject;
    auto it = objects.find(bo);
    if (it == objects.end()) return nullptr;
    lastLookups.object = bo;
    lastLookups.ofObject = it->second;
    return it->second;
}

QV_BUFMGR* State::bufmgr(QV_BUFMGR* mgr) {
    if (mgr && mgr == lastLookups.mgr) return mgr;
    if (!mgr || !bufmgrs.count(mgr)) return nullptr;
    lastLookups.mgr = mgr;
    return mgr;
}

Allocation* State::visibleAllocation(uint32_t handle, int fd) {
    Allocation* a = allocation(handle);
    return a && a->fds.count(fd) ? a : nullptr;
}

void State::recordAllocationEvent(SimGpuAllocationEventKind kind, const Allocation& a) {
    if (recording) allocationEvents.push({kind, a.bo.handle, a.bo.gpuAddress, a.size, a.maps});
}

void State::listAllocation(uint32_t handle, std::unique_ptr<Allocation> a) {
    if (a->memory && a->size) byAddress.emplace(a->bo.gpuAddress, a.get());
    allocations.emplace(handle, std::move(a));
}

void State::releaseIfUnused(uint32_t handle) {
    const Allocation* held = allocation(handle);
    if (!held || held->ownerAlive || held->imports > 0 || held->maps > 0 || held->queuedJobs > 0) return;
    auto it = allocations.find(handle);
    Allocation& a = *it->second;
    recordAllocationEvent(SIMGPU_ALLOC_RELEASED, a);
    forgetLookups();
    addressSpace.release(a.bo.gpuAddress, a.size);
    freeHostMemory(a);
    objects.erase(&a.bo);
    for (auto d = dmabufs.begin(); d != dmabufs.end();) d = d->second == handle ? dmabufs.erase(d) : std::next(d);
    for (auto [at, end] = byAddress.equal_range(a.bo.gpuAddress); at != end; ++at)
        if (at->second == &a) {
            byAddress.erase(at);
            break;
        }
    allocations.erase(it);
}

bool isOpenFd(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

bool isOpenDeviceFd(State& s, int fd) {
    for (const auto& [handle, d] : s.devices)
        if (d.fd == fd) return fd >= 0;
    return isOpenFd(fd);
}

namespace {

// From this size on an allocation gets its own anonymous mapping.
constexpr uint64_t kMappedFrom = 256u << 10;
constexpr uint64_t kHostPage = 4096;

// Mappings of freed allocations of up to kKeptMappingMost bytes, kept (up
// to kKeptMappingsBytes in all) for a later allocation of the same length:
// zeroing the pages one had touched costs far less than the faults of fresh
// pages, which a client making and freeing a texture a frame paid on every
// page (and the unmapping of each). Larger mappings go back at once, so that
// a large allocation nobody writes still costs nothing.
constexpr size_t kKeptMappingMost = 8u << 20, kKeptMappingsBytes = 32u << 20;
struct KeptMappings {
    std::mutex lock;
    std::vector<std::pair<uint8_t*, size_t>> list;  // base and length
    size_t bytes = 0;
    ~KeptMappings();
};
// Set when the list goes with the library (its unload or the process's
// end): a mapping freed after that is unmapped at once, none is taken.
std::atomic<bool> g_keptMappingsGone{false};
KeptMappings::~KeptMappings() {
    std::lock_guard<std::mutex> hold(lock);
    g_keptMappingsGone.store(true, std::memory_order_release);
    for (const auto& m : list) munmap(m.first, m.second);
    list.clear();
    bytes = 0;
}
KeptMappings& keptMappings() {
    static KeptMappings kept;
    return kept;
}

// A kept mapping of `length` bytes aligned to `alignment`, zeroed, or null.
uint8_t* takeKeptMapping(size_t length, uint64_t alignment) {
    if (length > kKeptMappingMost || g_keptMappingsGone.load(std::memory_order_acquire)) return nullptr;
    KeptMappings& kept = keptMappings();
    uint8_t* base = nullptr;
    {
        std::lock_guard<std::mutex> hold(kept.lock);
        if (g_keptMappingsGone.load(std::memory_order_relaxed)) return nullptr;
        for (auto it = kept.list.begin(); it != kept.list.end(); ++it)
            if (it->second == length && uintptr_t(it->first) % alignment == 0) {
                base = it->first;
                kept.bytes -= length;
                kept.list.erase(it);
                break;
            }
    }
    if (base) std::memset(base, 0, length);  // a kernel never hands out another client's data
    return base;
}

// Whether the mapping was kept for reuse (else the caller unmaps it).
bool keepMapping(uint8_t* base, size_t length) {
    if (length > kKeptMappingMost || g_keptMappingsGone.load(std::memory_order_acquire)) return false;
    KeptMappings& kept = keptMappings();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (g_keptMappingsGone.load(std::memory_order_relaxed) || kept.bytes + length > kKeptMappingsBytes) return false;
    kept.list.emplace_back(base, length);
    kept.bytes += length;
    return true;
}

}  // namespace

bool allocateHostMemory(Allocation& a, uint64_t size, uint64_t alignment) {
    if (size < kMappedFrom) {
        if (posix_memalign(&a.memory, alignment, size) != 0) return false;
        memset(a.memory, 0, size);  // a kernel never hands out another client's data
        return true;
    }
    // Anonymous pages arrive zeroed; over-map for alignments past a page and
    // give back the head and tail.
    const uint64_t slack = alignment > kHostPage ? alignment : 0;
    const size_t length = size_t((size + kHostPage - 1) & ~(kHostPage - 1));
    if (uint8_t* kept = takeKeptMapping(length, alignment > kHostPage ? alignment : kHostPage)) {
        a.memory = kept;
        a.mappedBytes = length;
        return true;
    }
    void* raw = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return false;
    auto* base = static_cast<uint8_t*>(raw);
    if (slack) {
        const uintptr_t at = (uintptr_t(base) + alignment - 1) & ~uintptr_t(alignment - 1);
        auto* aligned = reinterpret_cast<uint8_t*>(at);
        if (aligned > base) munmap(base, size_t(aligned - base));
        const size_t tail = size_t(base + length + slack - (aligned + length));
        if (tail) munmap(aligned + length, tail);
        base = aligned;
    }
    a.memory = base;
    a.mappedBytes = length;
    return true;
}

void freeHostMemory(Allocation& a) {
    if (a.mappedBytes) {
        if (!keepMapping(static_cast<uint8_t*>(a.memory), a.mappedBytes)) munmap(a.memory, a.mappedBytes);
    } else {
        std::free(a.memory);
    }
    a.memory = nullptr;
    a.mappedBytes = 0;
}

int newFenceFd() { return memfd_create(kFenceName, MFD_CLOEXEC); }

int newDmabufFd(State& s, uint32_t handle) {
    const int fd = memfd_create(kDmabufName, MFD_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return -1;
    }
    s.dmabufs[uint64_t(st.st_ino)] = handle;
    return fd;
}

uint32_t dmabufHandle(State& s, int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return 0;
    auto it = s.dmabufs.find(uint64_t(st.st_ino));
    return it == s.dmabufs.end() ? 0 : it->second;
}

bool takeInjection(State& s, const char* operation, int* status) {
    if (s.injections.empty()) return false;  // the common case: no test asked for a failure
    // Every pending injection of the operation counts this call, so "the
    // second call from now" stays the second whatever else is pending.
    bool fails = false;
    for (auto it = s.injections.begin(); it != s.injections.end();) {
        if (it->operation != operation || --it->remaining > 0) {
            ++it;
            continue;
        }
        if (!fails) *status = it->status;
        fails = true;
        it = s.injections.erase(it);
    }
    return fails;
}

void logCall(State& s, const char* operation, int status, bool injected) {
    if (s.recording) s.calls.push({operation, status, injected});
}

namespace {

// Descriptors of this process that name one of our memory files.
std::vector<std::pair<int, std::string>> openSimDescriptors() {
    std::vector<std::pair<int, std::string>> out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return out;
    const int self = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == self) continue;
        char link[64], target[256] = {};
        snprintf(link, sizeof link, "/proc/self/fd/%ld", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;
        for (const char* name : {kFenceName, kDmabufName}) {
            const std::string prefix = std::string("/memfd:") + name;
            if (strncmp(target, prefix.c_str(), prefix.size()) == 0 &&
                (target[prefix.size()] == ' ' || target[prefix.size()] == '\0'))
                out.emplace_back(int(fd), name);
        }
    }
    closedir(dir);
    return out;
}

class Report {
public:
    Report(char* out, size_t size) : out_(out), size_(size) {
        if (out_ && size_) out_[0] = '\0';
    }
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        ++count_;
        if (!out_ || used_ + 1 >= size_) return;
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(out_ + used_, size_ - used_, format, args);
        va_end(args);
        if (n > 0) used_ = std::min(size_ - 1, used_ + size_t(n));
    }
    uint32_t count() const { return count_; }

private:
    char* out_;
    size_t size_;
    size_t used_ = 0;
    uint32_t count_ = 0;
};

}  // namespace

}  // namespace simgpu

using namespace simgpu;

extern "C" {

CORE_EXPORT void simGpuGetAdapterInfo(QV_ADAPTER_INFO* out) {
    if (!out) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    *out = s.adapter;
}

CORE_EXPORT void simGpuSetAdapterInfo(const QV_ADAPTER_INFO* info) {
    if (!info) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.adapter = *info;
}

CORE_EXPORT void simGpuSetEngineCount(uint32_t count) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.engineCount = count;
}

CORE_EXPORT void simGpuSetSyncSignalAddress(uint64_t address) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.syncSignalAddress = address;
}

CORE_EXPORT void simGpuFailCall(const char* operation, uint32_t nth, int status) {
    if (!operation || nth == 0) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    try {
        s.injections.push_back({operation, nth, status});
    } catch (...) {}
}

CORE_EXPORT void simGpuSetRecording(int on) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.recording = on != 0;
}

CORE_EXPORT void simGpuGetDroppedRecords(SimGpuDroppedRecords* out) {
    if (!out) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    *out = {s.calls.dropped, s.submissions.dropped, s.allocationEvents.dropped};
}

CORE_EXPORT uint32_t simGpuCallCount(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return uint32_t(s.calls.kept.size());
}

CORE_EXPORT int simGpuCallAt(uint32_t index, SimGpuCall* out) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!out || index >= s.calls.kept.size()) return -1;
    *out = s.calls.kept[index];
    return 0;
}

CORE_EXPORT uint32_t simGpuCallsOf(const char* operation) {
    if (!operation) return 0;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    uint32_t n = 0;
    for (const SimGpuCall& c : s.calls.kept) n += strcmp(c.operation, operation) == 0;
    return n;
}

CORE_EXPORT uint32_t simGpuSubmissionCount(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return uint32_t(s.submissions.kept.size());
}

CORE_EXPORT uint64_t simGpuAcceptedSubmissions(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.acceptedSubmissions;
}

CORE_EXPORT int simGpuSubmissionAt(uint32_t index, SimGpuSubmission* out) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!out || index >= s.submissions.kept.size()) return -1;
    *out = s.submissions.kept[index].view;
    return 0;
}

CORE_EXPORT size_t simGpuLastRefusal(char* out, size_t size) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (out && size) snprintf(out, size, "%s", s.lastRefusal.c_str());
    return s.lastRefusal.size();
}

CORE_EXPORT uint32_t simGpuAllocationEventCount(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return uint32_t(s.allocationEvents.kept.size());
}

CORE_EXPORT int simGpuAllocationEventAt(uint32_t index, SimGpuAllocationEvent* out) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!out || index >= s.allocationEvents.kept.size()) return -1;
    *out = s.allocationEvents.kept[index];
    return 0;
}

CORE_EXPORT uint32_t simGpuPerfEventCount(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return uint32_t(s.perfEvents.kept.size());
}

CORE_EXPORT int simGpuPerfEventAt(uint32_t index, QV_PERF_EVENT* out) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!out || index >= s.perfEvents.kept.size()) return -1;
    *out = s.perfEvents.kept[index].event;
    return 0;
}

CORE_EXPORT int simGpuPerfEventDescriptor(uint32_t index) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return index < s.perfEvents.kept.size() ? s.perfEvents.kept[index].fd : -1;
}

CORE_EXPORT void* simGpuAllocationMemory(uint32_t handle, uint64_t* size) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Allocation* a = s.allocation(handle);
    if (size) *size = a ? a->size : 0;
    return a ? a->memory : nullptr;
}

CORE_EXPORT uint32_t simGpuLiveAllocations(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return uint32_t(s.allocations.size());
}

CORE_EXPORT int simGpuSyncObjectValue(uint32_t handle, uint64_t* value) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.syncObjects.find(handle);
    if (it == s.syncObjects.end()) return -1;
    if (value) *value = it->second.value;
    return 0;
}

CORE_EXPORT uint32_t simGpuReset(char* report, size_t reportSize) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Report r(report, reportSize);
    for (const auto& [handle, d] : s.devices) r.add("device %u on fd %d still open\n", handle, d.fd);
    for (const auto& [handle, c] : s.contexts)
        r.add("context %u (device %u, engine %u) still open\n", handle, c.device, c.engine);
    for (const auto& [handle, d] : s.diContexts) r.add("DI context %u (device %u) still open\n", handle, d.device);
    for (const auto& [mgr, m] : s.bufmgrs) r.add("buffer manager on fd %d still open\n", m->fd);
    for (const auto& [handle, o] : s.syncObjects) r.add("sync object %u still open\n", handle);
    reportHeldWork(s);
    for (const auto& [handle, a] : s.allocations) {
        if (a->ownerAlive) r.add("allocation %u (%llu bytes) not destroyed\n", handle, (unsigned long long)a->size);
        if (a->imports) r.add("allocation %u still opened %u time(s)\n", handle, a->imports);
        if (a->maps) r.add("allocation %u still mapped %u time(s)\n", handle, a->maps);
    }
    for (const auto& [fd, name] : openSimDescriptors()) r.add("%s descriptor %d still open\n", name.c_str(), fd);
    for (uint32_t core = 0; core < kVideoCores; ++core)
        if (s.video.coreUsers[core]) r.add("video core %u still held %u time(s)\n", core, s.video.coreUsers[core]);
    for (uint32_t index : s.video.sequenceIndices) r.add("video sequence index %u still held\n", index);
    for (const auto& [handle, st] : s.video.statistics) r.add("video statistics record %u not destroyed\n", handle);

    for (auto& [handle, a] : s.allocations) freeHostMemory(*a);
    s.forgetLookups();
    s.allocations.clear();
    s.byAddress.clear();
    s.objects.clear();
    s.dmabufs.clear();
    s.devices.clear();
    s.contexts.clear();
    s.syncObjects.clear();
    s.diContexts.clear();
    s.bufmgrs.clear();
    s.registers.clear();
    s.video = VideoState{};
    s.addressSpace.reset();
    s.nextHandle = 1;
    s.injections.clear();
    s.calls.clear();
    s.submissions.clear();
    s.acceptedSubmissions = 0;
    s.allocationEvents.clear();
    s.perfEvents.clear();
    s.lastRefusal.clear();
    s.restoreDefaults();
    resetCompute();
    return r.count();
}

}  // extern "C"

namespace {

// A whole program run over the simulated GPU (a client under a real loader)
// cannot call the leak check itself: with VANTA_SIM_LEAK_REPORT naming a
// file, the check runs when the library unloads, after the drivers that
// depend on it, and writes one line per leak (an empty file: none).
__attribute__((destructor)) void simGpuLeakReportAtExit() {
    const char* path = getenv("VANTA_SIM_LEAK_REPORT");
    if (path == nullptr || *path == '\0') return;
    char report[16384] = {};
    simGpuReset(report, sizeof report);
    if (FILE* f = fopen(path, "w")) {
        fputs(report, f);
        fclose(f);
    }
}

}  // namespace
