// Allocations, buffer objects and sharing on the simulated kernel.
#include <cstring>
#include <functional>

#include <algorithm>

#include "tests/platform/kinterface_fixture.h"

namespace {

using BufmgrTest = KinterfaceTest;

TEST_F(BufmgrTest, CreationWritesHandlesAndAlignedAddresses) {
    MM_ALLOCATION_DESC descs[3] = {};
    const uint32_t sizes[3] = {100, 0x20000, 4096};
    const uint32_t alignments[3] = {4, 0x10000, 0x8000};
    QV_CREATE_ALLOCATION_DESC entries[3] = {};
    for (int i = 0; i < 3; ++i) {
        descs[i].size = sizes[i];
        descs[i].alignment = alignments[i];
        entries[i].desc = &descs[i];
    }
    descs[1].width = 256;
    descs[1].format = 27;
    descs[1].flagBytes[0] = MM_DESC_CPU_VISIBLE;
    uint32_t resource = 0;
    ASSERT_EQ(bm->qvCreateAllocation(mgr, device, 3, entries, 0, 8, 1, &resource), 0);
    EXPECT_NE(resource, 0u);  // shared with no resource yet: one is made

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint64_t gpu = descs[i].gpuAddress;
        ASSERT_NE(entries[i].hAllocation, 0u);
        live.push_back(entries[i].hAllocation);
        EXPECT_NE(gpu, 0u);
        EXPECT_LT(gpu + sizes[i], 1ull << 40);
        EXPECT_EQ(gpu % alignments[i], 0u);
        for (int j = 0; j < i; ++j)  // ranges do not overlap
            EXPECT_TRUE(gpu >= descs[j].gpuAddress + sizes[j] || gpu + sizes[i] <= descs[j].gpuAddress);
        QV_BO* bo = bm->qvBoLookup(mgr, entries[i].hAllocation);
        ASSERT_NE(bo, nullptr);
        EXPECT_EQ(bo->handle, entries[i].hAllocation);
        EXPECT_EQ(bo->gpuAddress, gpu);
        EXPECT_EQ(bo->size, sizes[i]);
        EXPECT_EQ(bo->alignment, alignments[i]);
        EXPECT_EQ(bm->qvBoQueryInfo(bo), 0);
    }
    const QV_BO* bo = bm->qvBoLookup(mgr, entries[1].hAllocation);
    EXPECT_EQ(bo->width, 256u);
    EXPECT_EQ(bo->format, 27u);
    EXPECT_EQ(bo->flags & (QV_BO_CPU_VISIBLE | QV_BO_ADDRESS_VALID), QV_BO_CPU_VISIBLE | QV_BO_ADDRESS_VALID);
}

TEST_F(BufmgrTest, RefusesBadDescriptorsAndMakesNothing) {
    MM_ALLOCATION_DESC good{}, bad{};
    good.size = 4096;
    const std::pair<const char*, std::function<void(QV_CREATE_ALLOCATION_DESC&)>> cases[] = {
        {"size 0",
         [&](QV_CREATE_ALLOCATION_DESC& e) {
             bad = {};
             e.desc = &bad;
         }},
        {"alignment not a power of two",
         [&](QV_CREATE_ALLOCATION_DESC& e) {
             bad = {};
             bad.size = 64;
             bad.alignment = 48;
             e.desc = &bad;
         }},
        {"no descriptor", [](QV_CREATE_ALLOCATION_DESC& e) { e.desc = nullptr; }},
    };
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        QV_CREATE_ALLOCATION_DESC entries[2] = {};
        entries[0].desc = &good;
        spoil(entries[1]);
        uint32_t resource = 0;
        EXPECT_NE(bm->qvCreateAllocation(mgr, device, 2, entries, 0, 0, 0, &resource), 0);
        EXPECT_EQ(entries[0].hAllocation, 0u);
        EXPECT_EQ(simGpuLiveAllocations(), 0u);
    }
    QV_CREATE_ALLOCATION_DESC entry{};
    entry.desc = &good;
    uint32_t resource = 0;
    EXPECT_NE(bm->qvCreateAllocation(mgr, device + 100, 1, &entry, 0, 0, 0, &resource), 0);  // unknown device
    EXPECT_NE(bm->qvCreateAllocation(mgr, device, 1, nullptr, 0, 0, 0, &resource), 0);
}

TEST_F(BufmgrTest, MapGivesTheAllocationsHostMemory) {
    const uint32_t handle = allocate(256);
    QV_BO* bo = bm->qvBoLookup(mgr, handle);
    QV_BO_MAP map{};
    ASSERT_EQ(bm->qvBoMap(bo, &map), 0);
    ASSERT_NE(map.address, 0u);
    EXPECT_EQ(bo->virt, reinterpret_cast<void*>(uintptr_t(map.address)));
    auto* cpu = reinterpret_cast<uint32_t*>(uintptr_t(map.address));
    EXPECT_EQ(cpu[0], 0u);  // new memory is zero
    cpu[3] = 0x12345678;
    uint64_t size = 0;
    const auto* memory = static_cast<const uint32_t*>(simGpuAllocationMemory(handle, &size));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(memory[3], 0x12345678u);
    EXPECT_EQ(bm->qvBoUnmap(bo), 0);
    EXPECT_EQ(bo->virt, nullptr);
    EXPECT_NE(bm->qvBoUnmap(bo), 0);  // not mapped any more
}

// Small allocations come from the heap, large ones from anonymous pages
// (those of a freed allocation of the same length again, up to 8 MiB);
// either way the memory is zero, aligned as asked (at least 64 bytes) and
// writable to its last byte, also where an allocation of the same size was
// filled and freed just before, and tear-down finds nothing left.
TEST_F(BufmgrTest, HostMemoryIsZeroAlignedAndWholeAtEverySize) {
    const struct {
        uint32_t size, alignment;
    } cases[] = {
        {256, 4},                   // the heap, the least host alignment
        {(256u << 10) - 4, 4096},   // the largest heap allocation
        {256u << 10, 256},          // the smallest mapping
        {(1u << 20) + 100, 65536},  // a mapping past a page boundary, aligned beyond a page
        {3u << 20, 2u << 20},       // alignment of most of the size
    };
    for (const auto& c : cases)
        for (int round = 0; round < 2; ++round) {
            MM_ALLOCATION_DESC desc{};
            const uint32_t handle = allocate(desc, c.size, c.alignment);
            ASSERT_NE(handle, 0u) << c.size;
            uint64_t size = 0;
            auto* memory = static_cast<uint8_t*>(simGpuAllocationMemory(handle, &size));
            ASSERT_NE(memory, nullptr);
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(uintptr_t(memory) % std::max<uint32_t>(c.alignment, 64), 0u) << c.size << " round " << round;
            EXPECT_EQ(std::count(memory, memory + size, 0), ptrdiff_t(size)) << c.size << " round " << round;
            std::memset(memory, 0xA5, size);
            destroy(handle);
        }
}

TEST_F(BufmgrTest, HandlesResolveOnTheirDeviceFileOnly) {
    const uint32_t handle = allocate(4096);
    QV_BUFMGR* sameFile = bm->qvBufmgrCreate(fd);
    EXPECT_EQ(bm->qvBoLookup(sameFile, handle), bm->qvBoLookup(mgr, handle));

    const int otherFd = openNode();
    QV_BUFMGR* otherFile = bm->qvBufmgrCreate(otherFd);
    EXPECT_EQ(bm->qvBoLookup(otherFile, handle), nullptr);

    // Shared through a dma-buf descriptor, the handle becomes valid there too.
    int dmabuf = -1;
    ASSERT_EQ(bm->qvHandleToFd(bm->qvBoLookup(mgr, handle), &dmabuf), 0);
    QV_BO* imported = bm->qv_bo_create_from_fd(otherFile, dmabuf, 64, 16, 256, 32, 5);
    close(dmabuf);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->handle, handle);
    EXPECT_EQ(imported->pitch, 256u);
    EXPECT_EQ(bm->qvBoLookup(otherFile, handle), imported);
    QV_BO* byName = bm->qv_bo_create_from_name(otherFile, imported->globalName, 0, 0, 0, 0, 0);
    EXPECT_EQ(byName, imported);
    EXPECT_EQ(bm->qv_bo_create_from_fd(otherFile, fd, 0, 0, 0, 0, 0), nullptr);  // not a buffer
    EXPECT_EQ(bm->qv_bo_create_from_name(otherFile, 0xFFFFFF, 0, 0, 0, 0, 0), nullptr);

    // The owner's destroy leaves the memory to the two references.
    destroy(handle);
    EXPECT_NE(simGpuAllocationMemory(handle, nullptr), nullptr);
    EXPECT_EQ(bm->qvBoPut(imported), 0);
    EXPECT_EQ(bm->qvBoPut(byName), 0);
    EXPECT_EQ(simGpuAllocationMemory(handle, nullptr), nullptr);
    const auto events = simgpu::allocationEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, SIMGPU_ALLOC_RELEASED);

    EXPECT_EQ(bm->qvBufmgrDestroy(otherFile), 0);
    EXPECT_EQ(bm->qvBufmgrDestroy(sameFile), 0);
    EXPECT_NE(bm->qvBufmgrDestroy(sameFile), 0);  // already gone
    close(otherFd);
}

// The simulated kernel remembers the last buffer manager, handle and object
// it resolved: whatever goes must not be found again through that memory,
// right after a lookup of it, and what stays is still found.
TEST_F(BufmgrTest, WhatIsGoneIsNotFoundRightAfterItsLookup) {
    const struct {
        const char* name;
        bool mapped;  // mapped when its owner destroys it: freed at the unmap
    } cases[] = {
        {"destroyed unmapped", false},
        {"destroyed while mapped", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t kept = allocate(64), handle = allocate(64);
        QV_BO* bo = bm->qvBoLookup(mgr, handle);
        ASSERT_NE(bo, nullptr);
        QV_BO_MAP map{};
        if (c.mapped) {
            ASSERT_EQ(bm->qvBoMap(bo, &map), 0);
        }
        destroy(handle);
        if (c.mapped) {
            // The mapping holds the memory, the handle no longer names it
            // for anyone but the unmap.
            EXPECT_EQ(bm->qvBoUnmap(bo), 0);
        }
        EXPECT_EQ(bm->qvBoLookup(mgr, handle), nullptr);
        EXPECT_NE(bm->qvBoMap(bo, &map), 0);
        EXPECT_NE(bm->qvBoUnmap(bo), 0);
        EXPECT_EQ(simGpuAllocationMemory(handle, nullptr), nullptr);
        EXPECT_NE(bm->qvBoLookup(mgr, kept), nullptr);
        destroy(kept);
    }
    // A buffer manager looked up a moment ago and then destroyed.
    QV_BUFMGR* other = bm->qvBufmgrCreate(fd);
    const uint32_t handle = allocate(64);
    ASSERT_NE(bm->qvBoLookup(other, handle), nullptr);
    ASSERT_EQ(bm->qvBufmgrDestroy(other), 0);
    EXPECT_NE(bm->qvBufmgrDestroy(other), 0);  // already gone
    EXPECT_EQ(bm->qvBoLookup(other, handle), nullptr);
    EXPECT_NE(bm->qvBoLookup(mgr, handle), nullptr);
}

TEST_F(BufmgrTest, DestroyRefusesUnknownOrRepeatedHandlesWhole) {
    const uint32_t a = allocate(64), b = allocate(64);
    const uint32_t twice[] = {a, a};
    EXPECT_NE(bm->qvDestroyAllocation(mgr, device, 2, twice, 0), 0);
    const uint32_t withUnknown[] = {b, 0xABCDEF};
    EXPECT_NE(bm->qvDestroyAllocation(mgr, device, 2, withUnknown, 0), 0);
    EXPECT_EQ(simGpuLiveAllocations(), 2u);  // nothing of a refused list is destroyed
    const uint32_t both[] = {a, b};
    EXPECT_EQ(bm->qvDestroyAllocation(mgr, device, 2, both, 0), 0);
    live.clear();
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
}

TEST_F(BufmgrTest, BufferFencesAreBornSignalled) {
    const uint32_t handle = allocate(4096);
    int dmabuf = -1;
    ASSERT_EQ(bm->qvHandleToFd(bm->qvBoLookup(mgr, handle), &dmabuf), 0);
    int fence = 0;
    ASSERT_EQ(ki->qvGetBufferWriteFenceFd(dmabuf, &fence), 0);
    EXPECT_EQ(fence, -1);  // nothing attached yet

    QV_CREATE_FENCE_FD created{device, context, 30, 0, -1, 0};
    ASSERT_EQ(ki->qvCreateFenceFd(fd, &created), 0);
    ASSERT_GE(created.fenceFd, 0);
    QV_BUFFER_FENCE attach{created.fenceFd};
    ASSERT_EQ(ki->qvSetBufferWriteFence(dmabuf, &attach), 0);
    close(created.fenceFd);

    ASSERT_EQ(ki->qvGetBufferWriteFenceFd(dmabuf, &fence), 0);
    ASSERT_GE(fence, 0);
    QV_WAIT_FENCE_FD wait{context, 0, -1, 99, 0};
    EXPECT_EQ(ki->qvWaitFenceFd(fence, &wait, context, 0), 0);
    EXPECT_EQ(wait.result, 0u);
    close(fence);
    ASSERT_EQ(ki->qvGetBufferReadFenceFd(dmabuf, &fence), 0);
    EXPECT_EQ(fence, -1);
    EXPECT_NE(ki->qvGetBufferReadFenceFd(fd, &fence), 0);  // the device file is no buffer
    close(dmabuf);
}

TEST_F(BufmgrTest, SyncObjectsKeepValuesAndSignalWithoutDestroying) {
    QV_SYNC_OBJECT so{device, 0, 2, 99};
    ASSERT_EQ(ki->qvCreateSyncObject(fd, &so), 0);
    EXPECT_EQ(so.value, 0u);
    QV_SYNC_OBJECT_FENCE_VALUE set{device, QV_FENCE_VALUE_SET, so.handle, {}, 0, 41};
    ASSERT_EQ(ki->qvSyncObjectFenceValue(fd, &set), 0);
    ASSERT_EQ(ki->qvSignalSyncObject(fd, &so), 0);
    QV_SYNC_OBJECT_FENCE_VALUE get{device, QV_FENCE_VALUE_GET, so.handle, {}, 0, 0};
    ASSERT_EQ(ki->qvSyncObjectFenceValue(fd, &get), 0);
    EXPECT_EQ(get.value, 42u);

    QV_WAIT_SYNC_OBJECT reached{context, so.handle, 1000, 42, 0, 99};
    ASSERT_EQ(ki->qvWaitSyncObject(fd, &reached, context, 0, nullptr), 0);
    EXPECT_EQ(reached.status, QV_WAIT_STATUS_SIGNALED);
    QV_WAIT_SYNC_OBJECT ahead{context, so.handle, 1000, 43, 0, 99};
    ASSERT_EQ(ki->qvWaitSyncObject(fd, &ahead, context, 0, nullptr), 0);
    EXPECT_EQ(ahead.status, QV_WAIT_STATUS_TIMEOUT);

    QV_SYNC_OBJECT_FENCE_VALUE bad{device, 3, so.handle, {}, 0, 0};
    EXPECT_NE(ki->qvSyncObjectFenceValue(fd, &bad), 0);
    ASSERT_EQ(ki->qvDestroySyncObject(fd, &so), 0);
    EXPECT_NE(ki->qvSignalSyncObject(fd, &so), 0);
}

TEST_F(BufmgrTest, AdapterQueryAndEngineCountFollowTheSettings) {
    QV_ADAPTER_INFO wanted{};
    simGpuGetAdapterInfo(&wanted);
    wanted.sliceMask = 0x11;
    wanted.flags = QV_ADAPTER_FLAG_ENLARGE_SMALL_BUFFERS;
    simGpuSetAdapterInfo(&wanted);
    QV_ADAPTER_INFO got{};
    QV_QUERY_INFO q{};
    q.type = QV_QUERY_ADAPTER_INFO;
    q.value = uint64_t(uintptr_t(&got));
    ASSERT_EQ(ki->qvQueryInfo(fd, &q), 0);
    EXPECT_EQ(memcmp(&got, &wanted, sizeof got), 0);

    QV_QUERY_INFO bogus{};
    bogus.type = 12345;
    EXPECT_NE(ki->qvQueryInfo(fd, &bogus), 0);
    // Free sizes are read as signed 32-bit words: a large video memory must
    // not turn into "no such segment".
    wanted.videoMemorySize = 8ull << 30;
    simGpuSetAdapterInfo(&wanted);
    for (const auto& [index, valid] :
         {std::pair<uint32_t, bool>{1, true}, {2, true}, {3, true}, {4, false}, {99, false}}) {
        SCOPED_TRACE(index);
        QV_QUERY_INFO segment{};
        segment.type = QV_QUERY_SEGMENT_FREE_SIZE;
        segment.argument = index;
        ASSERT_EQ(ki->qvQueryInfo(fd, &segment), 0);
        EXPECT_EQ(int32_t(segment.value) > 0, valid);
        EXPECT_EQ(int32_t(segment.value) < 0, !valid);
    }

    simGpuSetEngineCount(2);
    QV_CREATE_CONTEXT second{device, 1, 0}, third{device, 2, 0};
    ASSERT_EQ(ki->qvCreateContext(fd, &second), 0);
    EXPECT_NE(ki->qvCreateContext(fd, &third), 0);
    QV_DESTROY_CONTEXT dc{device, second.context};
    EXPECT_EQ(ki->qvDestroyContext(fd, &dc), 0);
}

// The adapter reports the two segments the CPU maps in place: first the
// write-combined system segment 2, then local memory, segment 1, each a
// description of its number (low word) and size in MiB (high word); then
// the number of segments. An allocation lies in the first segment its
// descriptor's segment word allows, and its information says which.
TEST_F(BufmgrTest, TheAdapterReportsItsSegmentsAndAllocationsLieInThem) {
    QV_ADAPTER_INFO adapter{};
    QV_QUERY_INFO q{};
    q.type = QV_QUERY_ADAPTER_INFO;
    q.value = uint64_t(uintptr_t(&adapter));
    ASSERT_EQ(ki->qvQueryInfo(fd, &q), 0);
    EXPECT_EQ(adapter.segmentDesc[0], 1024ull << 32 | 2);  // 1 GiB of write-combined system memory
    EXPECT_EQ(adapter.segmentDesc[1], (adapter.videoMemorySize >> 20) << 32 | 1);  // all of local memory
    EXPECT_EQ(adapter.segmentWord, 3u);

    const struct {
        uint32_t segmentWord;  // the descriptor's bits, segment n at bit n - 1
        uint32_t segment;
        uint8_t flags;
    } cases[] = {
        {0, 1, QV_ALLOCATION_LOCAL},  // no segment named: local memory
        {1, 1, QV_ALLOCATION_LOCAL},
        {6, 2, 0},  // either system segment: the write-combined one first
        {4, 3, 0},
        {7, 1, QV_ALLOCATION_LOCAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segmentWord);
        MM_ALLOCATION_DESC desc{};
        desc.size = 4096;
        desc.attributeCode[0] = desc.attributeCode[1] = c.segmentWord;
        QV_CREATE_ALLOCATION_DESC entry{};
        entry.desc = &desc;
        uint32_t resource = 0;
        ASSERT_EQ(bm->qvCreateAllocation(mgr, device, 1, &entry, 0, 0, 0, &resource), 0);
        live.push_back(entry.hAllocation);
        QV_ALLOCATION_INFO info{};
        QV_QUERY_INFO query{};
        query.type = QV_QUERY_ALLOCATION_INFO;
        query.argument = entry.hAllocation;
        query.value = uint64_t(uintptr_t(&info));
        ASSERT_EQ(ki->qvQueryInfo(fd, &query), 0);
        EXPECT_EQ(info.segment, c.segment);
        EXPECT_EQ(info.flags & (QV_ALLOCATION_LOCAL | QV_ALLOCATION_CPU_VISIBLE), c.flags | QV_ALLOCATION_CPU_VISIBLE);
    }
}

TEST_F(BufmgrTest, DeviceContextsStopAtFour) {
    QV_DI_CONTEXT di[5];
    for (int i = 0; i < 4; ++i) {
        di[i] = {device, device, 9, 0};
        ASSERT_EQ(ki->qvCreateDiContext(fd, &di[i], 0), 0);
        EXPECT_EQ(di[i].index, uint32_t(i));
        EXPECT_NE(di[i].handle, 0u);
    }
    di[4] = {device, device, 9, 0};
    EXPECT_NE(ki->qvCreateDiContext(fd, &di[4], 0), 0);
    for (int i = 0; i < 4; ++i) {
        QV_DI_CONTEXT d{device, di[i].handle, 0, 0};
        EXPECT_EQ(ki->qvDestroyDiContext(fd, &d), 0);
    }
}

}  // namespace
