// The command manager on the path of every draw: reserving space, writing a
// packet with its address patches, releasing it; and closing and submitting a
// full buffer on the simulated GPU, next to a plain copy of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_allocation.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace {

constexpr uint32_t kHeaderDwords = 4;

// A client like the GL driver's: a four-dword header, a two-dword closing
// sequence, no trailer and no fence.
uint32_t bufferHook(__ServiceRec*, __SvcCmdBufferHookRec* rec) {
    auto* pos = reinterpret_cast<uint32_t*>(uintptr_t(rec->writePos));
    if (rec->kind == 0) {
        for (uint32_t i = 0; i < kHeaderDwords; ++i) pos[i] = 0x1EAD0000 + i;
        rec->dwords = kHeaderDwords;
    } else {
        pos[0] = 0xC105E001;
        pos[1] = 0xC105E002;
        rec->dwords = 2;
    }
    return 1;
}

// One device and service record on the simulated GPU with a few allocations.
class Bench {
public:
    Bench() {
        simGpuReset(nullptr, 0);
        svcInitialization();
        fd_ = open(dir_.file("renderD128").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        __SvcCreateDeviceInfoRec info{};
        info.clientKind = SVC_CLIENT_GL;
        info.device = &device_;
        info.adapterInfo = &adapter_;
        info.fd = fd_;
        if (svcCreateDevice(&info) != 1) abort();
        service_.engineCount = 1;
        service_.device = &device_;
        if (svcCreateContext(&service_) != 1) abort();
        service_.bufferHook = bufferHook;
        cmReset(&service_, 0);
        for (auto& d : descs_) d = MM_ALLOCATION_DESC{};
        for (uint32_t i = 0; i < kAllocations; ++i) allocations_[i] = newAllocation(&descs_[i]);
    }

    ~Bench() {
        for (__SvcAllocation* a : allocations_) {
            const __SvcDestroyAllocationInfoRec arg{0, 1, &a->hKernel, 0};
            __svcDestroyAllocation(&service_, &arg);
            osFreeMem(a);
        }
        svcDestroyContext(&service_);
        svcDestroyDevice(&device_);
        close(fd_);
        svcDeInitialization();
        char report[1024] = {};
        if (simGpuReset(report, sizeof report) != 0) std::fprintf(stderr, "left behind:\n%s", report);
    }

    __ServiceRec* service() { return &service_; }
    __SvcAllocation* allocation(uint32_t i) { return allocations_[i % kAllocations]; }
    static constexpr uint32_t kAllocations = 8;

private:
    __SvcAllocation* newAllocation(MM_ALLOCATION_DESC* desc) {
        desc->size = 1 << 20;
        desc->alignment = 256;
        MMARG_ALLOC_ENTRY entry{};
        entry.desc = desc;
        MMARG_ALLOC alloc{};
        alloc.count = 1;
        alloc.entries = &entry;
        __SvcCreateAllocationRetInfoRec ret{};
        if (__svcCreateAllocation(&service_, &alloc, &ret) != 0) abort();
        void* p = nullptr;
        osAllocMem(sizeof(__SvcAllocation), coreTag("DVYI"), &p);
        auto* a = static_cast<__SvcAllocation*>(p);
        a->id = a->hKernel = ret.hAllocations[0];
        a->pKernelPositions = a->kernelPositions;
        for (int k = 0; k < 4; ++k) a->kernelPositions[k] = a->allocListPositions[k] = -1;
        a->dmaBufFd = -1;
        return a;
    }

    vanta::test::TempDir dir_;
    int fd_ = -1;
    __SvcDeviceInfoRec device_{};
    QV_ADAPTER_INFO adapter_{};
    __ServiceRec service_{};
    MM_ALLOCATION_DESC descs_[kAllocations];
    __SvcAllocation* allocations_[kAllocations];
};

// Reserve, write a 16-dword packet naming two allocations, release. A full
// buffer is emptied in the timing: the reset is a few stores once in about
// a thousand packets, where pausing the clocks around it (two thread-time
// reads each way) would cost more than the packets it interrupts.
void BM_Packet16TwoPatches(benchmark::State& state) {
    Bench b;
    __ServiceRec* s = b.service();
    uint32_t* pos = nullptr;
    CMARG_GETSPACE get{16, 2, 2, &pos, 0};
    CMARG_RELEASESPACE rel{0, 16};
    uint32_t n = 0;
    for (auto _ : state) {
        const __SvcEngineRec& e = s->engine[0];
        if (e.spaceLeftInDW < 16 || e.patchListFree < 2) cmReset(s, 0);
        cmGetSpace(s, &get);
        for (uint32_t i = 0; i < 16; ++i) pos[i] = 0x40000000 | i;
        CMARG_ADDALLOCATION a{b.allocation(n), 0, 3, 4, 0x100, &pos[2]};
        cmAddAllocation(s, &a);
        CMARG_ADDALLOCATION w{b.allocation(n + 1), CM_ALLOCATION_WRITE, 5, 6, 0, &pos[9]};
        cmAddAllocation(s, &w);
        cmReleaseSpace(s, &rel);
        benchmark::DoNotOptimize(pos);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Packet16TwoPatches);

constexpr uint32_t kFlushPatches = 1000;

// Fills the whole buffer, with kFlushPatches patches spread over it.
void fillBuffer(Bench& b) {
    __ServiceRec* s = b.service();
    uint32_t* pos = nullptr;
    CMARG_GETSPACE get{0, 0, kFlushPatches, &pos, 0};
    get.dwords = s->engine[0].sizeInDW - CM_CORE_RESERVE_DWORDS - kHeaderDwords;
    cmGetSpace(s, &get);
    const uint32_t n = uint32_t(get.dwords);
    for (uint32_t i = 0; i < n; ++i) pos[i] = i;
    for (uint32_t i = 0; i < kFlushPatches; ++i) {
        CMARG_ADDALLOCATION a{
            b.allocation(i), uint8_t(i & 1), i, 4, (i * 64) % (1 << 20), &pos[i * (n / kFlushPatches)]};
        cmAddAllocation(s, &a);
    }
    CMARG_RELEASESPACE rel{0, n};
    cmReleaseSpace(s, &rel);
}

// Times the flush alone: refilling the buffer is not part of it, and pausing
// the benchmark's own clocks would cost more than a flush.
void timeFlushes(benchmark::State& state, Bench& b) {
    for (auto _ : state) {
        fillBuffer(b);
        const auto start = std::chrono::steady_clock::now();
        cmFlush(b.service(), 0);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(SVC_CMD_BUFFER_DWORDS) * 4);
}

// The simulated GPU checks every patch and keeps a copy of every submission,
// so the run is bounded.
void BM_FlushFullBuffer1000Patches(benchmark::State& state) {
    Bench b;
    timeFlushes(state, b);
}
BENCHMARK(BM_FlushFullBuffer1000Patches)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same flush with a kernel that only copies the command words and reports
// profiling off at once, to show the command manager's own share apart from
// the stand-in's checking, recording and per-call bookkeeping.
std::vector<uint32_t>& kernelCopy() {
    static std::vector<uint32_t> words(SVC_CMD_BUFFER_DWORDS);
    return words;
}
int profilingOff(int, uint32_t status[2]) {
    status[0] = status[1] = 0;
    return 0;
}
int copyingRender(int, QV_SUBMIT* submit) {
    std::memcpy(kernelCopy().data(), reinterpret_cast<const void*>(uintptr_t(submit->commandBuffer->address)),
                submit->length + 4);
    return 0;
}

void BM_FlushFullBuffer1000PatchesCopyingKernel(benchmark::State& state) {
    Bench b;
    const QV_KINTERFACE_V2* real = kinterface_v2tovi;
    QV_KINTERFACE_V2 table = *real;
    table.qvRender = copyingRender;
    table.qvGetPerfStatus = profilingOff;
    kinterface_v2tovi = &table;
    timeFlushes(state, b);
    kinterface_v2tovi = real;
}
BENCHMARK(BM_FlushFullBuffer1000PatchesCopyingKernel)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The yardstick: one copy of a command buffer's bytes.
void BM_MemcpyCommandBuffer(benchmark::State& state) {
    std::vector<uint32_t> from(SVC_CMD_BUFFER_DWORDS, 0x5A5A5A5A), to(SVC_CMD_BUFFER_DWORDS);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(from.size()) * 4);
}
BENCHMARK(BM_MemcpyCommandBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace
