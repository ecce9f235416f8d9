// A compute dispatch after its entry: what reaches the DispatchCompute hook,
// the buffers a compute program may not write while they are mapped, and
// the compute change marks the dispatch leaves cleared.
#include <gtest/gtest.h>

#include <vector>

#include "gl/context/gl_error.h"
#include "gl/draw/draw_commands.h"
#include "gl/objects/buffer_object.h"
#include "tests/gl/dri/validation_fixture.h"

namespace {

using validationtest::BareContext;
using validationtest::makeProgram;

constexpr uint32_t kMapPersistent = 0x40;
constexpr uint32_t kMapWrite = 0x02;

struct Dispatch {
    uint32_t x, y, z;
    uint32_t isIndirect;
    const BufferObject* buffer;
    int64_t offset;
};
std::vector<Dispatch> g_dispatches;
uint16_t g_resourcesAtHook = 0;

void recordDispatch(GLContext* context, uint32_t x, uint32_t y, uint32_t z) {
    const ComputeDispatchRecord& r = context->computeDispatch;
    g_dispatches.push_back({x, y, z, r.isIndirect, r.indirectBuffer, r.indirectOffset});
}

// A core context running a compute program whose storage block reads
// binding 1 and whose atomic counter buffer reads binding 2.
struct ComputeRig {
    BareContext c{kApiCore};
    validationtest::ProgramPtr program = makeProgram(5, false, false, true);
    LinkedStorageBlock block{};
    LinkedAtomicCounterBuffer counters{};
    BufferBindingState buffers{};
    IndexedBufferBinding storage[4]{}, atomics[4]{};
    BufferObject storageBuffer{}, counterBuffer{};

    ComputeRig() {
        program->linkedCompute = 1;
        block.binding = 1;
        counters.binding = 2;
        program->linkInfo->storageBlockCount = 1;
        program->linkInfo->storageBlocks = &block;
        program->linkInfo->atomicBufferCount = 1;
        program->linkInfo->atomicBuffers = &counters;
        buffers.indexedCounts[kBufferShaderStorage] = 4;
        buffers.indexed[kBufferShaderStorage] = storage;
        buffers.indexedCounts[kBufferAtomicCounter] = 4;
        buffers.indexed[kBufferAtomicCounter] = atomics;
        storage[1].buffer = &storageBuffer;
        atomics[2].buffer = &counterBuffer;
        c->modules.buffers = &buffers;
        c->validateArguments = 1;
        c->hooks.DispatchCompute = recordDispatch;
        c.use(program.get());
        g_dispatches.clear();
    }
    ~ComputeRig() {
        program->linkInfo->storageBlocks = nullptr;
        program->linkInfo->atomicBuffers = nullptr;
    }
    uint32_t takeError() {
        const uint32_t e = c->pendingError;
        c->pendingError = 0;
        return e;
    }
};

TEST(ComputeDispatch, ReachesTheHookWithTheGroupCountsAndTheIndirectRecord) {
    ComputeRig r;
    dispatchCompute(r.c.get(), 0, 4, 4);  // no groups: nothing at all
    EXPECT_TRUE(g_dispatches.empty());
    dispatchCompute(r.c.get(), 2, 3, 4);
    BufferObject indirect{};
    dispatchComputeIndirect(r.c.get(), 8, &indirect, 8);
    EXPECT_EQ(r.takeError(), 0u);
    ASSERT_EQ(g_dispatches.size(), 2u);
    EXPECT_EQ(g_dispatches[0].x, 2u);
    EXPECT_EQ(g_dispatches[0].y, 3u);
    EXPECT_EQ(g_dispatches[0].z, 4u);
    EXPECT_EQ(g_dispatches[0].isIndirect, 0u);
    // The chip reads the real counts from the buffer.
    EXPECT_EQ(g_dispatches[1].x, 1u);
    EXPECT_EQ(g_dispatches[1].y, 1u);
    EXPECT_EQ(g_dispatches[1].z, 1u);
    EXPECT_EQ(g_dispatches[1].isIndirect, 1u);
    EXPECT_EQ(g_dispatches[1].buffer, &indirect);
    EXPECT_EQ(g_dispatches[1].offset, 8);
}

TEST(ComputeDispatch, MappedBuffersTheProgramWritesStopIt) {
    struct Row {
        const char* what;
        uint8_t storageMapped, storageImmutable;
        uint32_t storageAccess;
        uint8_t countersMapped, countersImmutable;
        uint32_t countersAccess;
        bool checking;
        uint32_t error;
    } rows[] = {
        {"nothing mapped", 0, 0, 0, 0, 0, 0, true, 0},
        {"storage of immutable storage mapped persistently", 1, 1, kMapWrite | kMapPersistent, 0, 0, 0, true, 0},
        {"storage mapped without the persistent bit", 1, 1, kMapWrite, 0, 0, 0, true, kGLInvalidOperation},
        {"persistent mapping of mutable storage", 1, 0, kMapWrite | kMapPersistent, 0, 0, 0, true, kGLInvalidOperation},
        {"counters mapped persistently", 0, 0, 0, 1, 1, kMapWrite | kMapPersistent, true, kGLInvalidOperation},
        {"storage mapped, checks off", 1, 0, kMapWrite, 0, 0, 0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ComputeRig r;
        r.c->validateArguments = row.checking;
        r.storageBuffer.mapped = row.storageMapped;
        r.storageBuffer.immutable = row.storageImmutable;
        r.storageBuffer.mapAccessFlags = row.storageAccess;
        r.counterBuffer.mapped = row.countersMapped;
        r.counterBuffer.immutable = row.countersImmutable;
        r.counterBuffer.mapAccessFlags = row.countersAccess;
        dispatchCompute(r.c.get(), 1, 1, 1);
        EXPECT_EQ(r.takeError(), row.error);
        EXPECT_EQ(g_dispatches.size(), row.error ? 0u : 1u);
    }
}

TEST(ComputeDispatch, WithoutAComputeProgramNothingRunsAndTheMarksStay) {
    ComputeRig r;
    r.c.use(nullptr);
    r.c->hwDirty.programBits = PROGRAM_DRAW;
    dispatchCompute(r.c.get(), 1, 1, 1);
    EXPECT_EQ(r.takeError(), kGLInvalidOperation);
    EXPECT_TRUE(g_dispatches.empty());
    EXPECT_EQ(r.c->hwDirty.programBits, PROGRAM_DRAW);
}

TEST(ComputeDispatch, ClearsTheComputeChangeMarksAfterTheHook) {
    ComputeRig r;
    StateDirtySet& d = r.c->hwDirty;
    d.programBits = PROGRAM_DRAW;
    d.resourceBits = 0x3;
    d.textureUnitMask[0] = 1u << 3;
    d.textureUnitBits[3] = 0x100;
    d.imageUnitMask = 1u << 2;
    d.imageUnitBits[2] = 0xFF;
    g_resourcesAtHook = 0;
    r.c->hooks.DispatchCompute = [](GLContext* context, uint32_t, uint32_t, uint32_t) {
        g_resourcesAtHook = context->hwDirty.resourceBits;
    };
    dispatchCompute(r.c.get(), 1, 1, 1);
    EXPECT_NE(g_resourcesAtHook, 0) << "the hook sees what changed";
    EXPECT_EQ(d.programBits, 0);
    EXPECT_EQ(d.resourceBits, 0);
    EXPECT_EQ(d.textureUnitMask[0], 0u);
    EXPECT_EQ(d.textureUnitBits[3], 0u);
    EXPECT_EQ(d.imageUnitMask, 0u);
    EXPECT_EQ(d.imageUnitBits[2], 0);
}

}  // namespace
