// Buffer objects on the simulated GPU, driven through the hook table's
// buffer entries with objects the tests fill as the GL side would: storage
// by size and binding, contents through writes, rebinds, maps, flushed
// ranges and copies, the vertex-binding count, and failures of the kernel
// calls underneath.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <vector>

#include "core/chip/hwm_fence.h"
#include "core/chip/rm_lock.h"
#include "core/services/mm.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/context/name_table.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/buffer_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

constexpr uint32_t kStaticDraw = 0x88E4, kDynamicDraw = 0x88E8;
constexpr uint32_t kMapRead = 0x1, kMapWrite = 0x2;

class HwBufferTest : public dritest::HarnessContext {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        options = &hw->part.server.options;
        saved = *options;
    }
    void TearDown() override {
        if (context) {
            for (BufferObject* b : made) {
                gl->hooks.DeleteBuffer(gl, b);
                EXPECT_EQ(b->hardware, nullptr);
                free(b->flushedRanges);
                delete b;
            }
            *options = saved;
        }
        HarnessContext::TearDown();
    }

    // A buffer bound first at binding, as glBindBuffer leaves it.
    BufferObject* bound(uint32_t binding) {
        auto* b = new BufferObject{};
        made.push_back(b);
        gl->hooks.EnsureBufferObject(gl, b, binding);
        return b;
    }
    int data(BufferObject* b, int64_t size, const void* bytes, uint32_t usage = kStaticDraw, uint32_t binding = 0) {
        b->size = size;
        b->usage = usage;
        return gl->hooks.BufferData(gl, b, binding, bytes);
    }
    static HwBuffer* rec(BufferObject* b) { return static_cast<HwBuffer*>(b->hardware); }
    // Bytes of the resource, 0 without storage.
    static uint32_t width(BufferObject* b) { return rec(b)->resource ? rec(b)->resource->resource->Width : 0; }
    std::vector<uint8_t> read(BufferObject* b, int64_t offset, int64_t size) {
        std::vector<uint8_t> out(size_t(size), 0xEE);
        gl->hooks.GetBufferSubData(gl, b, offset, size, out.data());
        return out;
    }
    static std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
        return v;
    }

    CIL2_REGOPTIONS_V7Q* options = nullptr;
    CIL2_REGOPTIONS_V7Q saved{};
    std::vector<BufferObject*> made;
};

TEST_F(HwBufferTest, StorageFollowsTheSizeAndTheBinding) {
    struct Step {
        int64_t size;
        int result;
        uint32_t recordSize;  // what the record keeps
        uint32_t width;       // bytes of the resource, 0: no storage
    };
    struct Case {
        const char* what;
        uint32_t binding;
        std::vector<Step> steps;
    } cases[] = {
        {"grows, keeps on smaller sizes, drops at 0, grows again",
         kBufferArray,
         {{64, 1, 64, 64}, {16, 1, 64, 64}, {0, 1, 0, 0}, {0, 1, 0, 0}, {32, 1, 32, 32}}},
        // Only the low 32 bits would fit: refused, storage as it was.
        {"a size past 32 bits", kBufferArray, {{48, 1, 48, 48}, {(int64_t(1) << 32) + 16, 0, 48, 48}}},
        {"a first size past 32 bits", kBufferArray, {{int64_t(1) << 32, 0, 0, 0}}},
        // Whole blocks of 0x1E000 plus one more.
        {"pixel buffer of one block", kBufferPixelUnpack, {{0x1E000, 1, 0x1E000, 0x3C000}}},
        {"pixel buffer of one byte", kBufferPixelPack, {{1, 1, 1, 0x1E000}}},
        // A size whose rounded width passes 32 bits.
        {"pixel buffer rounding past 32 bits", kBufferPixelUnpack, {{0xFFFFFFF0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BufferObject* b = bound(c.binding);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.size);
            EXPECT_EQ(data(b, s.size, nullptr), s.result);
            ASSERT_NE(rec(b), nullptr);
            EXPECT_EQ(rec(b)->size, s.recordSize);
            EXPECT_EQ(width(b), s.width);
        }
    }
}

TEST_F(HwBufferTest, UsageBitsPlacementAndFlagsFollowTheBindingAndHint) {
    struct Case {
        uint32_t binding;
        uint32_t usage;  // GL usage hint
        uint8_t hwUsage;
        uint8_t kind;
        uint32_t pool;
        uint64_t bindBits;  // resource bind flags of interest
    } cases[] = {
        // Static vertex data: pool 6, vertex bit, static-vertex bit 38.
        {kBufferArray, kStaticDraw, HW_BUFFER_USAGE_VERTEX, 0, 6, (1ull << 5) | (1ull << 38)},
        // Dynamic: pool 4, dynamic bit 34.
        {kBufferArray, kDynamicDraw, HW_BUFFER_USAGE_VERTEX, HW_BUFFER_DYNAMIC, 4, (1ull << 5) | (1ull << 34)},
        {kBufferElementArray, kStaticDraw, HW_BUFFER_USAGE_INDEX, 0, 6, 1ull << 6},
        {kBufferUniform, kStaticDraw, HW_BUFFER_USAGE_UNIFORM, 0, 6, 1ull << 7},
        {kBufferPixelPack, kStaticDraw, HW_BUFFER_USAGE_PIXEL, 0, 6, 1ull << 3},
        {kBufferShaderStorage, kDynamicDraw, HW_BUFFER_USAGE_VERTEX, HW_BUFFER_DYNAMIC | HW_BUFFER_SHADER_WRITABLE, 4,
         (1ull << 5) | (1ull << 34)},
        {kBufferCopyRead, kStaticDraw, HW_BUFFER_USAGE_COPY, 0, 6, 0},
        {kBufferNoTarget, kStaticDraw, 0, 0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binding);
        BufferObject* b = bound(c.binding);
        ASSERT_EQ(data(b, 256, nullptr, c.usage), 1);
        EXPECT_EQ(rec(b)->usage, c.hwUsage);
        EXPECT_EQ(rec(b)->kind, c.kind);
        EXPECT_EQ(rec(b)->changed, 1);
        EXPECT_EQ(rec(b)->remaining, 256u);
        const RM_RESOURCE_V7Q& r = *rec(b)->resource->resource;
        EXPECT_EQ(r.Pool, c.pool);
        EXPECT_EQ(r.Dimension, RESOURCE_DIMENSION_BUFFER);
        EXPECT_EQ(uint32_t(r.Format), kHwBufferFormat);
        EXPECT_NE(r.Flags & (1ull << 25), 0u);
        const uint64_t interesting = (1ull << 3) | (0x7ull << 5) | (1ull << 34) | (1ull << 38);
        EXPECT_EQ(r.Usage & interesting, c.bindBits);
    }
    // Placement codes of the four classes and of anything else.
    const uint32_t pools[] = {1, 2, 4, 2, 6, 1};
    for (uint32_t p = 0; p < 6; ++p) EXPECT_EQ(hwMemoryPoolCode(p), pools[p]) << p;
}

// The contents through the CPU write paths and the maps. The simulated GPU
// records copies without running them, so the copy paths are checked for
// what they leave in the records.
TEST_F(HwBufferTest, ContentsSurviveWritesAndMaps) {
    options->OGLBufferDataByLock = 1;
    options->OGLBufferSubDataByLock = 1;
    const std::vector<uint8_t> first = pattern(64, 1);
    BufferObject* b = bound(kBufferArray);
    ASSERT_EQ(data(b, 64, first.data()), 1);
    EXPECT_EQ(read(b, 0, 64), first);

    // Ranges at the start and inside.
    std::vector<uint8_t> expect = first;
    const std::vector<uint8_t> head = pattern(8, 100), inner = pattern(12, 200);
    EXPECT_EQ(gl->hooks.BufferSubData(gl, b, kBufferNoBinding, 0, 8, head.data()), 1);
    EXPECT_EQ(gl->hooks.BufferSubData(gl, b, kBufferNoBinding, 20, 12, inner.data()), 1);
    std::copy(head.begin(), head.end(), expect.begin());
    std::copy(inner.begin(), inner.end(), expect.begin() + 20);
    EXPECT_EQ(read(b, 0, 64), expect);
    EXPECT_EQ(read(b, 20, 12), inner);
    // A range past the storage is refused.
    EXPECT_EQ(gl->hooks.BufferSubData(gl, b, kBufferNoBinding, 60, 8, inner.data()), 0);

    // A smaller glBufferData writes only its bytes into the kept storage.
    const std::vector<uint8_t> small = pattern(16, 50);
    ASSERT_EQ(data(b, 16, small.data()), 1);
    std::copy(small.begin(), small.end(), expect.begin());
    EXPECT_EQ(width(b), 64u);
    EXPECT_EQ(read(b, 0, 64), expect);

    // glMapBuffer: written through the pointer, read back after unmap.
    auto* p = static_cast<uint8_t*>(gl->hooks.MapBuffer(gl, b));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rec(b)->mapped, 1);
    p[3] = 0xA5;
    expect[3] = 0xA5;
    EXPECT_EQ(gl->hooks.UnmapBuffer(gl, b), 1);
    EXPECT_EQ(rec(b)->mapped, 0);
    EXPECT_EQ(read(b, 0, 64), expect);

    // Read-write and read-only ranges map byte 0.
    for (uint32_t access : {kMapRead | kMapWrite, kMapRead}) {
        b->mapAccessFlags = access;
        b->mapOffset = 4;
        auto* q = static_cast<uint8_t*>(gl->hooks.MapBufferRange(gl, b));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q[3], 0xA5);
        EXPECT_EQ(gl->hooks.UnmapBuffer(gl, b), 1);
    }
    // Unmapping what is not mapped is harmless.
    EXPECT_EQ(gl->hooks.UnmapBuffer(gl, b), 1);
}

TEST_F(HwBufferTest, CopiesRebindsAndFlushedRangesKeepTheRecordsRight) {
    BufferObject* b = bound(kBufferArray);
    const std::vector<uint8_t> bytes = pattern(64, 9);
    ASSERT_EQ(data(b, 64, bytes.data()), 1);
    EXPECT_EQ(gl->hooks.BufferSubData(gl, b, kBufferNoBinding, 4, 8, bytes.data()), 1);

    // A copy marks its destination changed; one past either end is refused.
    BufferObject* d = bound(kBufferArray);
    ASSERT_EQ(data(d, 32, nullptr), 1);
    rec(d)->changed = 0;
    EXPECT_EQ(gl->hooks.CopyBufferSubData(gl, b, d, 8, 4, 16), 1);
    EXPECT_EQ(rec(d)->changed, 1);
    EXPECT_EQ(gl->hooks.CopyBufferSubData(gl, b, d, 60, 0, 8), 0);
    EXPECT_EQ(gl->hooks.CopyBufferSubData(gl, b, d, 0, 30, 8), 0);

    // Rebound for pixel transfer: a new record with rounded storage.
    HwBuffer* before = rec(b);
    gl->hooks.EnsureBufferObject(gl, b, kBufferPixelPack);
    EXPECT_NE(rec(b), before);
    EXPECT_EQ(rec(b)->size, 64u);
    EXPECT_EQ(width(b), 0x1E000u);
    // Back to vertex data: the storage is adjusted in place.
    before = rec(b);
    gl->hooks.EnsureBufferObject(gl, b, kBufferArray);
    EXPECT_EQ(rec(b), before);
    EXPECT_NE(rec(b)->resource->resource->Usage & (1ull << 5), 0u);

    // Flushed ranges of a mapping from offset 16 are copied and forgotten.
    std::vector<uint8_t> cpu = pattern(64, 9);
    b->mapPointer = cpu.data() + 16;
    b->mapOffset = 16;
    b->flushedRangeCount = 2;
    b->flushedRanges = static_cast<FlushedRange*>(calloc(4, sizeof(FlushedRange)));
    b->flushedRanges[0] = {16, 4};
    b->flushedRanges[1] = {40, 8};
    gl->hooks.FlushMappedBufferRange(gl, b);
    EXPECT_EQ(b->flushedRangeCount, 0);
    EXPECT_EQ(b->flushedRanges, nullptr);
    b->mapPointer = nullptr;
}

TEST_F(HwBufferTest, VertexBindingsCountAndTheLastUnbindFencesReads) {
    BufferObject* b = bound(kBufferArray);
    ASSERT_EQ(data(b, 64, nullptr), 1);
    HWM_SYNC_RESOURCE_V7Q* sync = rec(b)->resource->resource->pSyncInfo;
    ASSERT_NE(sync, nullptr);
    const uint32_t start = sync->drawRead;
    struct Step {
        bool bind;
        uint32_t binding;
        uint32_t count;  // above the start
    } steps[] = {
        {true, kBufferArray, 1},  {true, kBufferElementArray, 2}, {true, kBufferUniform, 2},  // not a vertex binding
        {false, kBufferArray, 1}, {false, kBufferPixelPack, 1},   {false, kBufferElementArray, 0},
    };
    for (const Step& s : steps) {
        (s.bind ? gl->hooks.VertexBufferBound : gl->hooks.VertexBufferUnbound)(gl, b, s.binding);
        EXPECT_EQ(sync->drawRead, start + s.count);
    }
    // A buffer without storage is left alone.
    BufferObject* bare = bound(kBufferArray);
    gl->hooks.VertexBufferBound(gl, bare, kBufferArray);
    gl->hooks.VertexBufferUnbound(gl, bare, kBufferArray);
    EXPECT_EQ(rec(bare)->resource, nullptr);
}

// An allocation failing once: the hook answers 0 and the record stays
// usable, or without storage where that was lost; the leak check of the
// tear-down sees nothing left.
TEST_F(HwBufferTest, FailedAllocationsLeaveUsableRecords) {
    options->OGLBufferDataByLock = 1;
    options->OGLBufferSubDataByLock = 1;
    const std::vector<uint8_t> bytes = pattern(128, 3);

    // The first storage: none made, size 0.
    BufferObject* b = bound(kBufferArray);
    simGpuFailCall("qvCreateAllocation", 1, -5);
    EXPECT_EQ(data(b, 64, bytes.data()), 0);
    EXPECT_EQ(rec(b)->resource, nullptr);
    EXPECT_EQ(rec(b)->size, 0u);
    ASSERT_EQ(data(b, 64, bytes.data()), 1);
    EXPECT_EQ(read(b, 0, 64), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64));

    // Growth in place: no storage and size 0 rather than a destroyed
    // resource, and the hooks after it refuse.
    simGpuFailCall("qvCreateAllocation", 1, -5);
    EXPECT_EQ(data(b, 128, bytes.data()), 0);
    EXPECT_EQ(rec(b)->resource, nullptr);
    EXPECT_EQ(rec(b)->size, 0u);
    EXPECT_EQ(gl->hooks.BufferSubData(gl, b, kBufferNoBinding, 0, 4, bytes.data()), 0);
    EXPECT_EQ(gl->hooks.MapBuffer(gl, b), nullptr);
    EXPECT_EQ(gl->hooks.UnmapBuffer(gl, b), 1);
    ASSERT_EQ(data(b, 128, bytes.data()), 1);
    EXPECT_EQ(read(b, 0, 64), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64));

    // A rebind that needs new storage: the old record and bytes stay.
    simGpuFailCall("qvCreateAllocation", 1, -5);
    HwBuffer* before = rec(b);
    gl->hooks.EnsureBufferObject(gl, b, kBufferPixelUnpack);
    EXPECT_EQ(rec(b), before);
    EXPECT_EQ(width(b), 128u);
    EXPECT_EQ(read(b, 0, 64), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64));
}

// A rebind that moves the buffer to new storage whose copy of the old bytes
// fails (the kernel refuses the copy's mapping): the new storage goes
// again, and the buffer keeps its old record, storage and bytes.
TEST_F(HwBufferTest, AFailedCopyIntoNewStorageKeepsTheOldOne) {
    const std::vector<uint8_t> bytes = pattern(128, 5);
    BufferObject* b = bound(kBufferUniform);
    ASSERT_EQ(data(b, 128, bytes.data()), 1);
    HwBuffer* before = rec(b);
    const uint32_t live = simGpuLiveAllocations();
    // The copy by the CPU maps the two buffers' linear substitutes, each
    // filled from its buffer through two maps first: the fifth map is the
    // copy's own.
    options->UseCPUBlt = 1;
    simGpuFailCall("qvBoMap", 5, -5);
    gl->hooks.EnsureBufferObject(gl, b, kBufferPixelUnpack);
    options->UseCPUBlt = 0;
    EXPECT_EQ(rec(b), before);
    EXPECT_EQ(width(b), 128u);
    EXPECT_EQ(simGpuLiveAllocations(), live) << "the new storage is left behind";
    EXPECT_EQ(read(b, 0, 128), bytes);
}

// A map the kernel refuses: each hook answers its failure, the mapping
// state stays unmapped, and the buffer works again afterwards.
TEST_F(HwBufferTest, RefusedMapsFailTheirHooksOnly) {
    options->OGLBufferDataByLock = 1;
    options->OGLBufferSubDataByLock = 1;
    const std::vector<uint8_t> bytes = pattern(64, 21);
    BufferObject* b = bound(kBufferArray);
    ASSERT_EQ(data(b, 64, bytes.data()), 1);
    struct Case {
        const char* what;
        std::function<bool(HwBufferTest*)> failed;  // true when the hook reported the failure
    } cases[] = {
        {"glBufferData", [&](HwBufferTest* t) { return t->data(b, 64, bytes.data()) == 0; }},
        {"glBufferSubData",
         [&](HwBufferTest* t) {
             return t->gl->hooks.BufferSubData(t->gl, b, kBufferNoBinding, 8, 8, bytes.data()) == 0;
         }},
        {"glMapBuffer", [&](HwBufferTest* t) { return t->gl->hooks.MapBuffer(t->gl, b) == nullptr; }},
        {"glMapBufferRange",
         [&](HwBufferTest* t) {
             b->mapAccessFlags = kMapWrite;
             return t->gl->hooks.MapBufferRange(t->gl, b) == nullptr;
         }},
        {"glGetBufferSubData", [&](HwBufferTest* t) { return t->read(b, 0, 4) == std::vector<uint8_t>(4, 0xEE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl->hooks.Flush(gl);  // nothing pending: the lock is the next map
        simGpuFailCall("qvBoMap", 1, -5);
        EXPECT_TRUE(c.failed(this));
        EXPECT_EQ(rec(b)->mapped, 0);
        EXPECT_NE(rec(b)->resource, nullptr);
        EXPECT_EQ(read(b, 0, 64), bytes);
    }
    EXPECT_NE(gl->hooks.MapBuffer(gl, b), nullptr);
    EXPECT_EQ(gl->hooks.UnmapBuffer(gl, b), 1);
}

// Range maps lock read-only only for GL_MAP_READ_BIT alone; read and write
// together lock with neither bit.
TEST_F(HwBufferTest, RangeMapsLockReadOnlyOnlyForReading) {
    BufferObject* b = bound(kBufferArray);
    ASSERT_EQ(data(b, 64, nullptr), 1);
    struct Case {
        uint32_t access;
        bool readOnly;
    } cases[] = {{kMapRead, true}, {kMapRead | kMapWrite, false}, {kMapWrite, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        b->mapAccessFlags = c.access;
        b->mapOffset = 0;
        ASSERT_NE(gl->hooks.MapBufferRange(gl, b), nullptr);
        // The allocation the lock holds: the buffer's own, or its shadow's.
        const RM_RESOURCE_V7Q* r = rec(b)->resource->resource;
        const MM_ALLOCATION_V7Q* a = nullptr;
        for (const RM_RESOURCE_V7Q* candidate :
             {r, static_cast<const RM_RESOURCE_V7Q*>(r->pShadow), static_cast<const RM_RESOURCE_V7Q*>(r->pShadowEx)})
            if (!a && candidate && candidate->pAllocation && candidate->pAllocation->LockCount)
                a = candidate->pAllocation;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ((a->stateBits & RM_ALLOC_STATE_READ_ONLY) != 0, c.readOnly);
        EXPECT_EQ(gl->hooks.UnmapBuffer(gl, b), 1);
    }
}

// On board 25 a range map that invalidates the whole buffer asks the core
// to keep the mapping from one lock to the next; other maps and other
// boards leave the resource's lock behaviour alone.
TEST_F(HwBufferTest, InvalidatingMapsKeepTheMappingOnBoard25) {
    GLDeviceHw* device = hw->part.device->hw;
    const uint32_t savedBoard = device->adapter.deviceId;
    const struct {
        uint32_t board, access;
        uint8_t kept;
    } rows[] = {
        {25, kMapWrite | 0x8, kHwLockKeepMapped},  // GL_MAP_INVALIDATE_BUFFER_BIT
        {25, kMapWrite | 0x4, 0},                  // GL_MAP_INVALIDATE_RANGE_BIT
        {25, kMapWrite, 0},
        {24, kMapWrite | 0x8, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.board);
        SCOPED_TRACE(row.access);
        BufferObject* b = bound(kBufferArray);
        ASSERT_EQ(data(b, 64, nullptr), 1);
        device->adapter.deviceId = row.board;
        b->mapAccessFlags = row.access;
        b->mapOffset = 0;
        EXPECT_NE(gl->hooks.MapBufferRange(gl, b), nullptr);
        EXPECT_EQ(rec(b)->resource->lockBehaviour & kHwLockKeepMapped, row.kept);
        EXPECT_EQ(gl->hooks.UnmapBuffer(gl, b), 1);
        device->adapter.deviceId = savedBoard;
    }
}

// Writes by copy reach the kernel as blits: the submission lists the
// destination's allocation as written and a copy's source as read.
TEST_F(HwBufferTest, CopiesReachTheKernelWithTheirAllocations) {
    BufferObject* source = bound(kBufferArray);
    BufferObject* target = bound(kBufferArray);
    const std::vector<uint8_t> bytes = pattern(64, 5);
    ASSERT_EQ(data(source, 64, bytes.data()), 1);
    ASSERT_EQ(data(target, 64, nullptr), 1);
    auto handle = [](BufferObject* b) { return rec(b)->resource->resource->pAllocation->hAllocation->hKernel; };
    // Flags of the handle in the submissions from the first-th on, -1 when
    // none lists it.
    auto listed = [](uint32_t first, uint32_t h) {
        int64_t flags = -1;
        for (uint32_t n = first; n < simGpuSubmissionCount(); ++n) {
            SimGpuSubmission s{};
            simGpuSubmissionAt(n, &s);
            for (uint32_t i = 1; i < s.allocationCount; ++i)
                if (s.allocations[i].hAllocation == h) flags = std::max<int64_t>(flags, s.allocations[i].flags);
        }
        return flags;
    };
    gl->hooks.Flush(gl);
    uint32_t first = simGpuSubmissionCount();
    ASSERT_EQ(gl->hooks.BufferSubData(gl, target, kBufferNoBinding, 4, 16, bytes.data()), 1);
    gl->hooks.Flush(gl);
    EXPECT_EQ(listed(first, handle(target)), int64_t(QV_ALLOCATION_WRITTEN));

    first = simGpuSubmissionCount();
    ASSERT_EQ(gl->hooks.CopyBufferSubData(gl, source, target, 0, 32, 16), 1);
    gl->hooks.Flush(gl);
    EXPECT_EQ(listed(first, handle(target)), int64_t(QV_ALLOCATION_WRITTEN));
    EXPECT_EQ(listed(first, handle(source)), 0);

    // A rebind for pixel transfer copies the old storage into the new.
    first = simGpuSubmissionCount();
    gl->hooks.EnsureBufferObject(gl, source, kBufferPixelPack);
    gl->hooks.Flush(gl);
    EXPECT_EQ(listed(first, handle(source)), int64_t(QV_ALLOCATION_WRITTEN));
    EXPECT_EQ(simgpu::lastRefusal(), "");
}

// Deleting a buffer that vertex streams still name leaves them naming
// nothing; the other streams keep theirs.
TEST_F(HwBufferTest, DeleteClearsTheStreamsThatNameTheBuffer) {
    BufferObject* gone = bound(kBufferArray);
    BufferObject* kept = bound(kBufferArray);
    ASSERT_EQ(data(gone, 16, nullptr), 1);
    ASSERT_EQ(data(kept, 16, nullptr), 1);
    HwDrawState& d = hw->draw;
    HwVertexInputState& input = hw->drawPath.vertexInput;
    d.vertexBufferBindings[0].buffer = d.vertexBufferBindings[5].buffer = rec(gone);
    d.vertexBufferBindings[1].buffer = rec(kept);
    input.bindings[2].buffer = rec(gone);
    input.bindings[3].buffer = rec(kept);
    input.inputsValid = 1;
    input.bindingBufferDirty = 0;
    gl->hooks.DeleteBuffer(gl, gone);
    EXPECT_EQ(gone->hardware, nullptr);
    EXPECT_EQ(d.vertexBufferBindings[0].buffer, nullptr);
    EXPECT_EQ(d.vertexBufferBindings[5].buffer, nullptr);
    EXPECT_EQ(d.vertexBufferBindings[1].buffer, rec(kept));
    EXPECT_EQ(input.bindings[2].buffer, nullptr);
    EXPECT_EQ(input.bindings[3].buffer, rec(kept));
    EXPECT_EQ(input.inputsValid, 0);
    EXPECT_EQ(input.bindingBufferDirty, 1u << 2);
    d.vertexBufferBindings[1].buffer = nullptr;
    input.bindings[3].buffer = nullptr;
}

// Writes through the texture-buffer binding mark the bound user
// framebuffer's target slots that use the buffer's resource; other bindings
// do not.
TEST_F(HwBufferTest, TextureBufferWritesMarkTheTargetsOverIt) {
    BufferObject* b = bound(kBufferTexture);
    const std::vector<uint8_t> bytes = pattern(32, 1);
    ASSERT_EQ(data(b, 32, nullptr), 1);
    auto* framebuffer = static_cast<FramebufferObject*>(calloc(1, sizeof(FramebufferObject)));
    framebuffer->head.name = 3;
    framebuffer->drawBufferCount = 4;
    void* held = gl->drawFramebuffer;
    gl->drawFramebuffer = framebuffer;
    rec(b)->resource->resource->TargetBindingMask = 0x4;  // colour target 2
    struct Case {
        const char* what;
        std::function<int()> write;
        uint32_t binding;
    } cases[] = {
        {"glBufferData", [&] { return data(b, 32, bytes.data(), kStaticDraw, kBufferTexture); }, kBufferTexture},
        {"glBufferSubData", [&] { return gl->hooks.BufferSubData(gl, b, kBufferTexture, 0, 8, bytes.data()); },
         kBufferTexture},
        {"glBufferData, array binding", [&] { return data(b, 32, bytes.data(), kStaticDraw, kBufferArray); },
         kBufferArray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hw->dirty.outputDirty[8] = 0;
        EXPECT_EQ(c.write(), 1);
        EXPECT_EQ(hw->dirty.outputDirty[8], c.binding == kBufferTexture ? 0x4 : 0);
    }
    rec(b)->resource->resource->TargetBindingMask = 0;
    gl->drawFramebuffer = held;
    free(framebuffer);
}

TextureObject* g_rebound = nullptr;
int g_rebinds = 0;
void recordTexBuffer(GLContext*, TextureObject* texture, int releaseOnly) {
    g_rebound = texture;
    g_rebinds += releaseOnly == 0;
}

// A rebind that makes the storage again hands the new resource to the
// buffer texture the buffer still backs, and to no other.
TEST_F(HwBufferTest, NewStorageReachesTheBufferTextureOverIt) {
    BufferObject* b = bound(kBufferTexture);
    ASSERT_EQ(data(b, 64, nullptr), 1);
    constexpr uint32_t kName = 4321;
    auto* texture = static_cast<TextureObject*>(calloc(1, sizeof(TextureObject)));
    ASSERT_TRUE(nameTableMarkUsed(gl, gl->names.textures, kName));
    ASSERT_TRUE(nameTableStore(gl, gl->names.textures, kName, texture));
    auto* held = gl->hooks.TexBuffer;
    gl->hooks.TexBuffer = recordTexBuffer;
    b->bindingMask |= 1u << kBufferTexture;
    b->textureBufferName = kName;
    struct Case {
        const char* what;
        BufferObject* textureBuffer;  // what the texture uses
        uint32_t rebind;
        int rebinds;
    } cases[] = {
        {"the texture uses it, made again", b, kBufferPixelPack, 1},
        {"adjusted in place", b, kBufferArray, 0},
        {"the texture moved on", nullptr, kBufferPixelUnpack, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_rebinds = 0;
        g_rebound = nullptr;
        texture->buffer = c.textureBuffer;
        gl->hooks.EnsureBufferObject(gl, b, c.rebind);
        EXPECT_EQ(g_rebinds, c.rebinds);
        EXPECT_EQ(g_rebound, c.rebinds ? texture : nullptr);
    }
    gl->hooks.TexBuffer = held;
    nameTableStore(gl, gl->names.textures, kName, nullptr);
    nameTableDeleteRange(gl, gl->names.textures, kName, 1);
    free(texture);
}

}  // namespace
