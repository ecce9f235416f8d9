// The allocation manager over a kernel of the test's own: pool choice and
// sizing, pieces held back until their fences pass, locks that wait, refuse
// or replace, replacement chains, resources, packing and teardown.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/services/am_manager.h"

namespace {

// A kernel in host memory: allocations by handle, mapping counts, and the
// fence value each engine has reached. It is the context of every call.
struct FakeKernel {
    std::map<uint32_t, std::vector<uint8_t>> memory;
    std::map<uint32_t, uint32_t> maps;
    std::vector<uint32_t> createdSizes;
    uint32_t nextHandle = 100;
    uint32_t destroys = 0;
    int createFailures = 0;  // the next n creations fail
    int lockFailures = 0;
    uint64_t completed[64] = {};
    uint32_t fenceQueries = 0;
    uint32_t passAfterQueries = 0;  // non-zero: engine 0 catches up after that many queries

    static FakeKernel& of(void* context) { return *static_cast<FakeKernel*>(context); }

    static CORE_STATUS createDesc(void*, uint32_t, uint32_t size, const MM_ALLOCATION_DESC* request,
                                  MM_ALLOCATION_DESC* out) {
        *out = *request;
        out->size = size;
        out->alignment = 0x10000;
        return CORE_OK;
    }
    static CORE_STATUS create(void* context, MM_ALLOCATION_DESC* desc, uint32_t* handle) {
        FakeKernel& k = of(context);
        if (k.createFailures > 0) {
            --k.createFailures;
            return CORE_ERR_FAILED;
        }
        *handle = k.nextHandle++;
        k.memory[*handle].resize(desc->size);
        k.createdSizes.push_back(desc->size);
        desc->gpuAddress = uint64_t(*handle) << 32;
        return CORE_OK;
    }
    static CORE_STATUS destroy(void* context, uint32_t handle) {
        FakeKernel& k = of(context);
        k.memory.erase(handle);
        ++k.destroys;
        return CORE_OK;
    }
    static CORE_STATUS lock(void* context, AM_KM_LOCK* lock) {
        FakeKernel& k = of(context);
        if (k.lockFailures > 0) {
            --k.lockFailures;
            return CORE_ERR_FAILED;
        }
        ++k.maps[lock->hAllocation];
        lock->cpuAddress = uint64_t(uintptr_t(k.memory.at(lock->hAllocation).data()));
        return CORE_OK;
    }
    static CORE_STATUS unlock(void* context, uint32_t handle) {
        --of(context).maps[handle];
        return CORE_OK;
    }
    static uint64_t fenceValue(void* context, uint32_t engine) {
        FakeKernel& k = of(context);
        if (k.passAfterQueries && ++k.fenceQueries >= k.passAfterQueries) k.completed[0] = ~0ull >> 1;
        return k.completed[engine % 64];
    }
    static void* activeDevice(void* device, uint32_t) { return device; }

    uint32_t openMaps() const {
        uint32_t n = 0;
        for (const auto& [h, count] : maps) n += count;
        return n;
    }
};

class AmTest : public ::testing::Test {
protected:
    void SetUp() override {
        AM_CREATE_ARG arg{};
        arg.operations = {FakeKernel::createDesc,
                          FakeKernel::create,
                          FakeKernel::destroy,
                          FakeKernel::lock,
                          FakeKernel::unlock,
                          nullptr,
                          nullptr,
                          nullptr};
        arg.fenceValue = FakeKernel::fenceValue;
        arg.activeDevice = FakeKernel::activeDevice;
        ASSERT_EQ(amCreateAllocationManager(&kernel, &arg, &manager), CORE_OK);
    }
    void TearDown() override {
        amDestroyAllocationManager(&kernel, manager);
        // Every kernel allocation and mapping went with the manager.
        EXPECT_TRUE(kernel.memory.empty());
        EXPECT_EQ(kernel.openMaps(), 0u);
    }

    // A descriptor of attribute code 1 (local memory, low priority: kind 1).
    static MM_ALLOCATION_DESC desc(uint32_t size, uint32_t alignment = 256, uint32_t code = 1,
                                   uint32_t priority = 0x28000000) {
        MM_ALLOCATION_DESC d{};
        d.size = size;
        d.alignment = alignment;
        d.memoryAttributes[4] = uint8_t(code);
        d.priority = priority;
        d.replaceLimit = 64;
        return d;
    }

    int32_t make(uint32_t size, uint32_t alignment = 256) {
        descs_.push_back(std::make_unique<MM_ALLOCATION_DESC>(desc(size, alignment)));
        AM_ALLOC_ARG arg{};
        arg.desc = descs_.back().get();
        EXPECT_EQ(amCreateAllocation(&kernel, manager, &arg), CORE_OK);
        return arg.id;
    }

    uint32_t offsetOf(int32_t id) {
        AM_ALLOCATION_INFO info{};
        EXPECT_EQ(amGetAllocationInfo(manager, id, &info), CORE_OK);
        return info.offset;
    }

    CORE_STATUS lock(int32_t* id, uint8_t flags, uint8_t flags2 = 0, uint64_t* cpu = nullptr) {
        AM_LOCK_ARG arg{};
        arg.id = *id;
        arg.flags = flags;
        arg.flags2 = flags2;
        const CORE_STATUS status = amLockAllocation(&kernel, manager, &arg);
        *id = arg.id;
        if (cpu) *cpu = arg.cpuAddress;
        return status;
    }

    FakeKernel kernel;
    AM_MANAGER* manager = nullptr;
    std::vector<std::unique_ptr<MM_ALLOCATION_DESC>> descs_;
};

// ---- Pool kind.

TEST(PoolIndex, ByAttributeCodePriorityAndFlags) {
    struct Case {
        const char* what;
        uint32_t code, priority;
        uint8_t byte60, byte62, byte69, flags;
        uint32_t kind;
    };
    const Case cases[] = {
        {"code 2", 2, 0, 0, 0, 0, 0, 0},
        {"code 2 mapped", 2, 0, 0, 0, 0x04, 0, 6},
        {"code 2 byte 62", 2, 0, 0, 0x02, 0, 0, 7},
        {"code 3 low", 3, 0x9FFFFFFF, 0, 0, 0, 0, 3},
        {"code 3 high", 3, 0xA0000000, 0, 0, 0, 0, 4},
        {"code 1 low", 1, 0x78000000, 0, 0, 0, 0, 1},
        {"code 1 high", 1, 0xC8000000, 0, 0, 0, 0, 2},
        {"code 1 mapped", 1, 0, 0, 0, 0x04, 0, 5},
        {"other code", 7, 0, 0, 0, 0, 0, 9},
        {"unmanaged request", 2, 0, 0, 0, 0, AM_ALLOC_UNMANAGED, 9},
        {"CPU-visible local", 1, 0, 0x01, 0, 0, 0, 9},
        {"CPU-visible non-local stays pooled", 2, 0, 0x01, 0, 0, 0, 0},
        {"access bit keeps kind 7", 2, 0, 0x04, 0x02, 0, 0, 7},
        {"access bit with reserved: 7 becomes 8", 2, 0, 0x04, 0x02, 0, AM_ALLOC_RESERVED, 8},
        {"access bit sends others to the kernel", 3, 0, 0x04, 0, 0, AM_ALLOC_RESERVED, 9},
        {"reserved memory wanted", 1, 0, 0, 0, 0, AM_ALLOC_RESERVED, 8},
        {"reserved memory never for unmanaged", 1, 0, 0, 0, 0, AM_ALLOC_RESERVED | AM_ALLOC_UNMANAGED, 9},
    };
    for (const Case& c : cases) {
        MM_ALLOCATION_DESC d{};
        d.memoryAttributes[4] = uint8_t(c.code);
        d.priority = c.priority;
        d.flagBytes[0] = c.byte60;
        d.flagBytes[2] = c.byte62;
        d.requestFlags = c.byte69;
        EXPECT_EQ(amiGetAllocationPoolIndex(nullptr, &d, c.flags), c.kind) << c.what;
    }
}

// ---- Pools.

TEST_F(AmTest, PoolsAreSizedFromTheLargestRequest) {
    const int32_t a = make(100);
    ASSERT_EQ(kernel.createdSizes.size(), 1u);
    EXPECT_EQ(kernel.createdSizes[0], 0x4000u);  // 8 x 100, raised to the smallest pool
    const int32_t b = make(0x100000);
    ASSERT_EQ(kernel.createdSizes.size(), 2u);
    EXPECT_EQ(kernel.createdSizes[1], 0x400000u);  // 8 x 1 MB, cut to the largest pool
    // Pieces of the same pool share its kernel allocation and positions.
    const int32_t c = make(100);
    AM_ALLOCATION_INFO ia{}, ic{};
    amGetAllocationInfo(manager, a, &ia);
    amGetAllocationInfo(manager, c, &ic);
    EXPECT_EQ(ia.hAllocation, ic.hAllocation);
    EXPECT_EQ(ia.positions, ic.positions);
    EXPECT_NE(ia.offset, ic.offset);
    EXPECT_EQ(ia.positions[0], -1);
    EXPECT_EQ(kernel.createdSizes.size(), 2u);
    EXPECT_EQ(amIsAllocationUnManaged(manager, b), 0u);
}

TEST_F(AmTest, PiecesKeepTheirAlignmentAndGetAGpuAddress) {
    make(100);
    MM_ALLOCATION_DESC d = desc(300, 0x10000);
    AM_ALLOC_ARG arg{};
    arg.desc = &d;
    ASSERT_EQ(amCreateAllocation(&kernel, manager, &arg), CORE_OK);
    EXPECT_EQ(arg.offset % 0x10000, 0u);
    EXPECT_EQ(d.gpuAddress, (uint64_t(arg.hAllocation) << 32) + arg.offset);
    EXPECT_EQ(amGetAllocationSize(manager, arg.id), 300u);
}

TEST_F(AmTest, UnmanagedRequestsGetAKernelAllocationOfTheirOwn) {
    MM_ALLOCATION_DESC d = desc(0x500000);
    AM_ALLOC_ARG arg{};
    arg.desc = &d;
    arg.flags = AM_ALLOC_UNMANAGED;
    ASSERT_EQ(amCreateAllocation(&kernel, manager, &arg), CORE_OK);
    EXPECT_EQ(amIsAllocationUnManaged(manager, arg.id), 1u);
    EXPECT_EQ(arg.offset, 0u);
    EXPECT_EQ(arg.positions, nullptr);
    ASSERT_EQ(kernel.createdSizes.size(), 1u);
    EXPECT_EQ(kernel.createdSizes[0], 0x500000u);
    EXPECT_EQ(amDestroyAllocation(&kernel, manager, arg.id), CORE_OK);
    EXPECT_TRUE(kernel.memory.empty());
}

TEST_F(AmTest, KindsWithoutTheirPoolFallBackToTheKernel) {
    // Kinds 5 and 6 need the map operation, kind 8 a reserved range: this
    // manager has neither.
    for (uint8_t byte69 : {uint8_t(0x04)}) {
        MM_ALLOCATION_DESC d = desc(100);
        d.requestFlags = byte69;
        AM_ALLOC_ARG arg{};
        arg.desc = &d;
        ASSERT_EQ(amCreateAllocation(&kernel, manager, &arg), CORE_OK);
        EXPECT_EQ(amIsAllocationUnManaged(manager, arg.id), 1u);
    }
    MM_ALLOCATION_DESC d = desc(100);
    AM_ALLOC_ARG arg{};
    arg.desc = &d;
    arg.flags = AM_ALLOC_RESERVED;
    ASSERT_EQ(amCreateAllocation(&kernel, manager, &arg), CORE_OK);
    EXPECT_EQ(amIsAllocationUnManaged(manager, arg.id), 1u);
    EXPECT_EQ(arg.reserved, 0u);
}

TEST_F(AmTest, KindZeroPoolsStayMapped) {
    MM_ALLOCATION_DESC d = desc(100, 256, 2);
    AM_ALLOC_ARG arg{};
    arg.desc = &d;
    ASSERT_EQ(amCreateAllocation(&kernel, manager, &arg), CORE_OK);
    EXPECT_EQ(kernel.maps[arg.hAllocation], 1u);
    int32_t id = arg.id;
    uint64_t cpu = 0;
    ASSERT_EQ(lock(&id, 0, 0, &cpu), CORE_OK);
    EXPECT_EQ(cpu, uint64_t(uintptr_t(kernel.memory[arg.hAllocation].data())) + arg.offset);
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
    EXPECT_EQ(kernel.maps[arg.hAllocation], 1u);  // still mapped for good
}

TEST_F(AmTest, FailuresLeaveNothingBehind) {
    kernel.createFailures = 1;
    MM_ALLOCATION_DESC d = desc(100);
    AM_ALLOC_ARG arg{};
    arg.desc = &d;
    EXPECT_EQ(amCreateAllocation(&kernel, manager, &arg), CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(utlArrayListGetCount(manager->nodes), 1u);  // only the reserved id 0
    kernel.createFailures = 1;
    arg.flags = AM_ALLOC_UNMANAGED;
    EXPECT_EQ(amCreateAllocation(&kernel, manager, &arg), CORE_ERR_FAILED);
    EXPECT_EQ(utlArrayListGetCount(manager->nodes), 1u);
    EXPECT_TRUE(kernel.memory.empty());
    // Bad ids are refused, not followed.
    int32_t id = 12345;
    EXPECT_EQ(lock(&id, 0), CORE_ERR_REFUSED);
    EXPECT_EQ(amDestroyAllocation(&kernel, manager, 0), CORE_ERR_REFUSED);
    EXPECT_EQ(amUnlockAllocation(&kernel, manager, -1), CORE_ERR_REFUSED);
}

TEST_F(AmTest, PoolLockFailureIsReported) {
    const int32_t a = make(100);
    kernel.lockFailures = 1;
    int32_t id = a;
    EXPECT_EQ(lock(&id, 0), CORE_ERR_FAILED);
    uint64_t cpu = 0;
    ASSERT_EQ(lock(&id, 0, 0, &cpu), CORE_OK);
    EXPECT_NE(cpu, 0u);
    EXPECT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
}

// ---- Fences.

TEST_F(AmTest, FreedPieceIsReusedOnlyAfterItsFencePassed) {
    const int32_t a = make(0x1000);
    const uint32_t offset = offsetOf(a);
    amSaveFenceID(&kernel, manager, a, 5, 0);
    ASSERT_EQ(amDestroyAllocation(&kernel, manager, a), CORE_OK);
    const int32_t b = make(0x1000);
    EXPECT_NE(offsetOf(b), offset);  // engine 0 is still before 5
    kernel.completed[0] = 5;
    amiPackAllocationPool(&kernel, manager, 1);
    const int32_t c = make(0x1000);
    EXPECT_EQ(offsetOf(c), offset);
}

TEST_F(AmTest, EngineBeyondTheSlotsIsTrackedToo) {
    const int32_t a = make(0x1000);
    const uint32_t offset = offsetOf(a);
    amSaveFenceID(&kernel, manager, a, 3, 49);  // engine 9 of list slot 1
    ASSERT_EQ(amDestroyAllocation(&kernel, manager, a), CORE_OK);
    amiPackAllocationPool(&kernel, manager, 1);
    EXPECT_NE(offsetOf(make(0x1000)), offset);
    kernel.completed[49] = 3;
    amiPackAllocationPool(&kernel, manager, 1);
    EXPECT_EQ(offsetOf(make(0x1000)), offset);
}

TEST_F(AmTest, LocksWaitRefuseOrAcceptBusyPieces) {
    int32_t id = make(0x1000);
    amSaveFenceID(&kernel, manager, id, 7, 0);
    EXPECT_EQ(lock(&id, AM_LOCK_NO_WAIT), CORE_ERR_STILL_BUSY);
    EXPECT_EQ(kernel.openMaps(), 0u);  // nothing mapped
    uint64_t cpu = 0;
    ASSERT_EQ(lock(&id, AM_LOCK_NO_WAIT | AM_LOCK_ACCEPT_BUSY, 0, &cpu), CORE_OK);
    EXPECT_NE(cpu, 0u);
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
    // A waiting lock returns once the GPU catches up.
    kernel.passAfterQueries = 4;
    ASSERT_EQ(lock(&id, 0, 0, &cpu), CORE_OK);
    EXPECT_GE(kernel.fenceQueries, 4u);
    EXPECT_EQ(amSyncAllocation(&kernel, manager, id), CORE_OK);
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
}

TEST_F(AmTest, NestedLocksMapThePoolOnce) {
    int32_t a = make(0x1000);
    int32_t b = make(0x1000);
    uint64_t ca = 0, cb = 0;
    ASSERT_EQ(lock(&a, 0, 0, &ca), CORE_OK);
    ASSERT_EQ(lock(&b, 0, 0, &cb), CORE_OK);
    EXPECT_EQ(kernel.openMaps(), 1u);
    EXPECT_EQ(cb - ca, uint64_t(offsetOf(b)) - offsetOf(a));
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, a), CORE_OK);
    EXPECT_EQ(kernel.openMaps(), 1u);
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, b), CORE_OK);
    EXPECT_EQ(kernel.openMaps(), 0u);
    // An unlock too many changes nothing.
    EXPECT_EQ(amUnlockAllocation(&kernel, manager, b), CORE_OK);
    EXPECT_EQ(kernel.openMaps(), 0u);
}

// ---- Replacement.

TEST_F(AmTest, DiscardingLockOfABusyPieceReplacesItAtOnce) {
    const int32_t first = make(0x1000);
    const uint32_t oldOffset = offsetOf(first);
    amSaveFenceID(&kernel, manager, first, 1, 0);
    int32_t id = first;
    uint64_t cpu = 0;
    ASSERT_EQ(lock(&id, AM_LOCK_DISCARD, 0, &cpu), CORE_OK);
    EXPECT_NE(id, first);
    EXPECT_NE(offsetOf(id), oldOffset);
    EXPECT_EQ(amGetAllocationSize(manager, id), 0x1000u);
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
    // The replaced piece waits in the chain until the new one's fence is saved.
    EXPECT_EQ(amGetAllocationSize(manager, first), 0x1000u);
    amSaveFenceID(&kernel, manager, id, 2, 0);
    EXPECT_EQ(amGetAllocationSize(manager, first), 0u);
    // Then its own fence still holds it back.
    kernel.completed[0] = 0;
    amiPackAllocationPool(&kernel, manager, 1);
    EXPECT_NE(offsetOf(make(0x1000)), oldOffset);
    kernel.completed[0] = 1;
    amiPackAllocationPool(&kernel, manager, 1);
    EXPECT_EQ(offsetOf(make(0x1000)), oldOffset);
}

TEST_F(AmTest, FreeAtOnceDropsTheOldPieceOrKeepsAnIdleOne) {
    int32_t id = make(0x1000);
    const int32_t first = id;
    // Idle: no replacement needed.
    ASSERT_EQ(lock(&id, AM_LOCK_DISCARD, AM_LOCK2_FREE_AT_ONCE), CORE_OK);
    EXPECT_EQ(id, first);
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
    // Busy: a new piece, and the old one leaves at once (no chain).
    amSaveFenceID(&kernel, manager, id, 1, 0);
    ASSERT_EQ(lock(&id, AM_LOCK_DISCARD, AM_LOCK2_FREE_AT_ONCE), CORE_OK);
    EXPECT_NE(id, first);
    EXPECT_EQ(amGetAllocationSize(manager, first), 0u);
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
}

TEST_F(AmTest, ReplacementsStopAtTheLimit) {
    int32_t id = make(0x100);
    amSaveFenceID(&kernel, manager, id, 1, 0);
    uint32_t replaced = 0;
    CORE_STATUS status = CORE_OK;
    while ((status = lock(&id, AM_LOCK_DISCARD)) == CORE_OK) {
        ++replaced;
        ASSERT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
        ASSERT_LT(replaced, 100u);
    }
    EXPECT_EQ(status, CORE_ERR_STILL_BUSY);
    EXPECT_EQ(replaced, 65u);  // the count may pass the limit of 64 once
    // Saving the newest fence drops the chain and lets replacements go on.
    amSaveFenceID(&kernel, manager, id, 2, 0);
    EXPECT_EQ(lock(&id, AM_LOCK_DISCARD), CORE_OK);
    EXPECT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
}

TEST_F(AmTest, ReplacedAllocationKeepsItsPlaceInTheResource) {
    int32_t resource = 0;
    ASSERT_EQ(amCreateResource(&kernel, manager, &resource), CORE_OK);
    int32_t id = make(0x100);
    ASSERT_EQ(amAddAllocationToResource(&kernel, manager, resource, id), CORE_OK);
    amSaveFenceID(&kernel, manager, id, 1, 0);
    ASSERT_EQ(lock(&id, AM_LOCK_DISCARD), CORE_OK);
    ASSERT_EQ(amUnlockAllocation(&kernel, manager, id), CORE_OK);
    EXPECT_EQ(amGetResourceForAllocation(manager, id), resource);
    int32_t ids[4] = {};
    uint32_t count = 4;
    ASSERT_EQ(amGetAllocationListInResource(&kernel, manager, resource, &count, ids), CORE_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], id);
}

// ---- Resources.

TEST_F(AmTest, ResourcesListTheirAllocations) {
    int32_t resource = 0;
    ASSERT_EQ(amCreateResource(&kernel, manager, &resource), CORE_OK);
    EXPECT_GT(resource, 0);
    const int32_t ids[3] = {make(100), make(200), make(300)};
    for (int32_t id : ids) ASSERT_EQ(amAddAllocationToResource(&kernel, manager, resource, id), CORE_OK);
    EXPECT_EQ(amAddAllocationToResource(&kernel, manager, resource, ids[0]), CORE_ERR_REFUSED);  // already in one

    int32_t out[3] = {};
    uint32_t count = 2;
    EXPECT_EQ(amGetAllocationListInResource(&kernel, manager, resource, &count, out), CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(amGetAllocationListInResource(&kernel, manager, resource, &count, out), CORE_OK);
    EXPECT_EQ(std::set<int32_t>(out, out + 3), std::set<int32_t>(ids, ids + 3));

    EXPECT_EQ(amDestroyResource(&kernel, manager, resource), CORE_ERR_FAILED);
    for (int32_t id : ids) {
        EXPECT_EQ(amGetResourceForAllocation(manager, id), resource);
        ASSERT_EQ(amRemoveAllocationFromResource(&kernel, manager, resource, id), CORE_OK);
        EXPECT_EQ(amGetResourceForAllocation(manager, id), 0);
    }
    EXPECT_EQ(amDestroyResource(&kernel, manager, resource), CORE_OK);
    EXPECT_EQ(amDestroyResource(&kernel, manager, resource), CORE_ERR_REFUSED);
}

// ---- Packing and teardown.

TEST_F(AmTest, PackingReturnsEmptyPoolsToTheKernel) {
    const int32_t a = make(100);
    amSaveFenceID(&kernel, manager, a, 1, 0);
    ASSERT_EQ(amDestroyAllocation(&kernel, manager, a), CORE_OK);
    amiPackAllocationPool(&kernel, manager, 1);
    EXPECT_EQ(kernel.memory.size(), 1u);  // the piece is still pending
    kernel.completed[0] = 1;
    amiPackAllocationPool(&kernel, manager, 1);
    EXPECT_TRUE(kernel.memory.empty());
    EXPECT_EQ(kernel.destroys, 1u);
}

TEST_F(AmTest, EverySixteenthDestroyPacksAndEverySixtyFourthCallPacksAll) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 16; ++i) ids.push_back(make(100));
    const size_t pools = kernel.memory.size();
    for (int i = 0; i < 15; ++i) ASSERT_EQ(amDestroyAllocation(&kernel, manager, ids[i]), CORE_OK);
    // Freed pieces with no fence go back at once; the pools are not yet packed.
    EXPECT_EQ(kernel.memory.size(), pools);
    ASSERT_EQ(amDestroyAllocation(&kernel, manager, ids[15]), CORE_OK);
    EXPECT_TRUE(kernel.memory.empty());

    const int32_t b = make(100);
    amSaveFenceID(&kernel, manager, b, 1, 0);
    ASSERT_EQ(amDestroyAllocation(&kernel, manager, b), CORE_OK);
    kernel.completed[0] = 1;
    for (int i = 0; i < 63; ++i) amPackAllocation(&kernel, manager);
    EXPECT_EQ(kernel.memory.size(), 1u);
    amPackAllocation(&kernel, manager);
    EXPECT_TRUE(kernel.memory.empty());
}

TEST_F(AmTest, TeardownReleasesLockedPiecesAndChains) {
    int32_t id = make(0x100);
    amSaveFenceID(&kernel, manager, id, 1, 0);
    ASSERT_EQ(lock(&id, AM_LOCK_DISCARD), CORE_OK);  // locked, with a chain behind it
    int32_t resource = 0;
    ASSERT_EQ(amCreateResource(&kernel, manager, &resource), CORE_OK);
    MM_ALLOCATION_DESC d = desc(0x500000);
    AM_ALLOC_ARG own{};
    own.desc = &d;
    own.flags = AM_ALLOC_UNMANAGED;  // a kernel allocation of its own
    ASSERT_EQ(amCreateAllocation(&kernel, manager, &own), CORE_OK);
    EXPECT_EQ(kernel.openMaps(), 1u);
    // TearDown destroys the manager and checks the kernel is empty.
}

}  // namespace
