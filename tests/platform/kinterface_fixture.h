// A device file, kernel device, buffer manager and engine-0 context on the
// simulated GPU, and a small submission builder. Tear-down gives back what
// the fixture made and expects the simulated kernel to report no leak.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "core/services/kinterface.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

class KinterfaceTest : public ::testing::Test {
protected:
    const QV_KINTERFACE_V2* ki = kinterface_v2tovi;
    const QV_BUFMGR_INTERFACE_V2* bm = bufmgr_interface_v2;
    vanta::test::TempDir dir;
    int fd = -1;
    uint32_t device = 0;
    QV_BUFMGR* mgr = nullptr;
    uint32_t context = 0;
    std::vector<uint32_t> live;  // allocations the fixture still owns

    void SetUp() override {
        simGpuReset(nullptr, 0);
        fd = openNode();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ki->qvCreateDevice(fd, &device), 0);
        mgr = bm->qvBufmgrCreate(fd);
        ASSERT_NE(mgr, nullptr);
        QV_CREATE_CONTEXT cc{device, 0, 0};
        ASSERT_EQ(ki->qvCreateContext(fd, &cc), 0);
        context = cc.context;
    }

    void TearDown() override {
        for (uint32_t h : live) bm->qvDestroyAllocation(mgr, device, 1, &h, 0);
        QV_DESTROY_CONTEXT dc{device, context};
        ki->qvDestroyContext(fd, &dc);
        bm->qvBufmgrDestroy(mgr);
        ki->qvDestroyDevice(fd, device);
        EXPECT_EQ(simgpu::resetAndReport(), "");
        close(fd);
    }

    // Another descriptor of a device file (a second open of the node).
    int openNode() const { return open(dir.file("renderD128").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600); }

    // One allocation of size bytes; the descriptor is kept by the caller.
    uint32_t allocate(MM_ALLOCATION_DESC& desc, uint32_t size, uint32_t alignment = 256) {
        desc.size = size;
        desc.alignment = alignment;
        QV_CREATE_ALLOCATION_DESC entry{};
        entry.desc = &desc;
        uint32_t resource = 0;
        EXPECT_EQ(bm->qvCreateAllocation(mgr, device, 1, &entry, 0, 0, 0, &resource), 0);
        if (entry.hAllocation) live.push_back(entry.hAllocation);
        return entry.hAllocation;
    }
    uint32_t allocate(uint32_t size) {
        MM_ALLOCATION_DESC desc{};
        return allocate(desc, size);
    }

    void destroy(uint32_t handle) {
        EXPECT_EQ(bm->qvDestroyAllocation(mgr, device, 1, &handle, 0), 0);
        for (auto it = live.begin(); it != live.end(); ++it)
            if (*it == handle) {
                live.erase(it);
                break;
            }
    }
};

// One engine buffer as the command manager hands it over: command words with
// the end marker after them, a kernel allocation list whose entry 0 is unused,
// a patch list and a sync list.
struct Batch {
    std::vector<uint32_t> words;
    std::vector<QV_ALLOCATION_LIST_ENTRY> allocations{{0, 0}};
    std::vector<QV_PATCH_ENTRY> patches;
    std::vector<QV_SYNC_ENTRY> syncs;
    QV_COMMAND_BUFFER buffer{};
    QV_SUBMIT submit{};

    explicit Batch(std::vector<uint32_t> commands) : words(std::move(commands)) {
        words.push_back(QV_COMMAND_END_MARKER);
    }

    // Kernel-list index of the handle (added once).
    uint32_t use(uint32_t handle, uint32_t flags = 0) {
        allocations.push_back({handle, flags});
        return uint32_t(allocations.size() - 1);
    }
    void patch(uint32_t kernelIndex, uint32_t location, uint32_t offset) {
        patches.push_back({kernelIndex, 0, 0, offset, location, 0});
    }

    QV_SUBMIT* record(uint32_t context) {
        const uint32_t length = uint32_t((words.size() - 1) * 4);
        buffer = {uint64_t(uintptr_t(words.data())), length, 0};
        submit = {};
        submit.context = context;
        submit.length = length;
        submit.allocationCount = uint32_t(allocations.size());
        submit.patchCount = uint32_t(patches.size());
        submit.syncCount = uint32_t(syncs.size());
        submit.bufferCount = 1;
        submit.allocationList = allocations.data();
        submit.patchList = patches.empty() ? nullptr : patches.data();
        submit.syncList = syncs.empty() ? nullptr : syncs.data();
        submit.commandBuffer = &buffer;
        return &submit;
    }
};
