// A memory-manager client over the simulated GPU: a service record with two
// engines, fence hooks that model how far the GPU got, and helpers that
// allocate through mmAlloc and name allocations in the command buffer.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/services/am_manager.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "svc_test_fixture.h"

namespace mmtest {

constexpr uint32_t kFenceWord = 0xFE0CE000;

class MmTest : public svctest::SimGpuTest {
protected:
    // An engine's fence: the last value the flush sent, the last the GPU passed.
    struct Fence {
        uint64_t sent = 0;
        uint64_t completed = 0;
    };

    void SetUp() override {
        SimGpuTest::SetUp();
        s = openService(2);
        ASSERT_NE(s, nullptr);
        s->currentFenceHook = currentFence;
        s->sendFenceHook = sendFence;
        for (uint32_t i = 0; i < 2; ++i) {
            s->fenceRecord[i] = &fences[i];
            cmReset(s, i);
        }
    }

    void TearDown() override {
        if (s) mmDestroyAllocationManager(s);
        SimGpuTest::TearDown();
    }

    static uint64_t currentFence(__ServiceRec*, void* record, uint32_t) {
        return static_cast<Fence*>(record)->completed;
    }
    static uint32_t sendFence(__ServiceRec*, void* record, uint64_t value, uint32_t, uint32_t, uint32_t** pos) {
        static_cast<Fence*>(record)->sent = value;
        *(*pos)++ = kFenceWord;
        return 0;
    }

    // The GPU has run everything submitted so far.
    void gpuCatchesUp() {
        for (Fence& f : fences) f.completed = f.sent;
    }

    // A descriptor of attribute code 1 (local memory, low priority).
    MM_ALLOCATION_DESC* desc(uint32_t size, uint32_t alignment = 256) {
        descs.emplace_back();
        MM_ALLOCATION_DESC& d = descs.back();
        d.size = size;
        d.alignment = alignment;
        d.memoryAttributes[4] = 1;
        d.priority = 0x28000000;
        d.replaceLimit = 64;
        return &d;
    }

    // One allocation through mmAlloc; null on failure (status in *status).
    __SvcAllocation* alloc(uint32_t size, __SvcResource* resource = nullptr, CORE_STATUS* status = nullptr) {
        MMARG_ALLOC_ENTRY entry{};
        entry.desc = desc(size);
        entry.word24 = sizeof(MM_ALLOCATION_DESC);
        MMARG_ALLOC arg{};
        arg.resource = resource;
        arg.count = 1;
        arg.entries = &entry;
        const CORE_STATUS st = mmAlloc(s, &arg);
        if (status) *status = st;
        return st == CORE_OK ? entry.existing : nullptr;
    }

    CORE_STATUS freeOne(__SvcAllocation* a) {
        MMARG_FREE arg{nullptr, 1, &a};
        return mmFree(s, &arg);
    }

    CORE_STATUS lock(__SvcAllocation* a, uint8_t flagsL, uint64_t* cpu = nullptr, uint32_t* replaced = nullptr) {
        MMARG_LOCK arg{};
        arg.allocation = a;
        arg.flagsL = flagsL;
        arg.cpuAddress = 0xBAD;
        arg.replaced = 0xBAD;
        const CORE_STATUS status = mmLock(s, &arg);
        if (cpu) *cpu = arg.cpuAddress;
        if (replaced) *replaced = arg.replaced;
        return status;
    }

    CORE_STATUS unlock(__SvcAllocation* a) {
        MMARG_UNLOCK arg{1, &a};
        return mmUnlock(s, &arg);
    }

    // Writes one dword naming the allocation into the current engine's buffer.
    void use(__SvcAllocation* a, uint8_t flags = 0) {
        uint32_t* pos = nullptr;
        CMARG_GETSPACE space{1, 1, 1, &pos, 0};
        ASSERT_EQ(cmGetSpace(s, &space), CORE_OK);
        *pos = 0;
        CMARG_ADDALLOCATION add{a, flags, 1, 2, 0, pos};
        ASSERT_EQ(cmAddAllocation(s, &add), CORE_OK);
        CMARG_RELEASESPACE release{0, 1};
        ASSERT_EQ(cmReleaseSpace(s, &release), CORE_OK);
    }

    // Index of the first call of an operation at or after from, or -1.
    static int callIndex(const char* operation, uint32_t from = 0) {
        for (uint32_t i = from; i < simGpuCallCount(); ++i) {
            SimGpuCall call{};
            simGpuCallAt(i, &call);
            if (std::string(call.operation) == operation) return int(i);
        }
        return -1;
    }

    // Settings come from a settings file of the test's own, without
    // environment overrides.
    vanta::test::SimRoot sim;
    vanta::test::ScopedEnv noOverride{"QVDW_D3D_UseReservedVidMM", nullptr};
    __ServiceRec* s = nullptr;
    Fence fences[2];
    std::deque<MM_ALLOCATION_DESC> descs;
};

}  // namespace mmtest
