// The program side of validation: which program serves a stage or a kind of
// work, the draw-time program check, uniform storages and their holders,
// uniform blocks bound to their buffers, the sampler slots of a changed
// unit, and the compute program's validation.
#include <GL/glcorearb.h>

#include <cstdlib>
#include <vector>

#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_pipeline.h"
#include "gl/shader/uniform_storage.h"
#include "gl/state/state_validation.h"
#include "gl/state/state_validation.h"
#include "tests/gl/dri/validation_fixture.h"

namespace {

using validationtest::BareContext;
using validationtest::makeProgram;
using validationtest::ProgramPtr;

TEST(ProgramLookup, StagesAndWorkByApi) {
    auto graphics = makeProgram(1, true, true);
    auto fragmentOnly = makeProgram(2, false, true);
    auto compute = makeProgram(3, false, false, true);
    auto ffProgram = makeProgram(9, false, false);
    ffProgram->internal = 1;
    struct Row {
        const char* what;
        int32_t api;
        ProgramObject* current;
        ProgramObject* vertexStage;   // getStageProgram, vertex
        ProgramObject* activeVertex;  // getActiveStageProgram, vertex
        ProgramObject* forGraphics;   // getActiveProgramForWork, graphics
        ProgramObject* forCompute;    // getActiveProgramForWork, compute
        ProgramObject* anyGraphics;   // getActiveStageProgramFF, stage 6
        uint8_t drawEnds;             // validateProgramForDraw
    };
    ProgramObject* g = graphics.get();
    ProgramObject* f = fragmentOnly.get();
    ProgramObject* k = compute.get();
    ProgramObject* ff = ffProgram.get();
    const Row rows[] = {
        {"core, a graphics program", kApiCore, g, g, g, g, nullptr, g, 0},
        {"core, a fragment-only program", kApiCore, f, nullptr, nullptr, nullptr, nullptr, ff, 0},
        {"core, no program", kApiCore, nullptr, nullptr, nullptr, nullptr, nullptr, ff, 1},
        {"core, a compute program", kApiCore, k, nullptr, nullptr, nullptr, k, ff, 0},
        {"GL ES 3.2, no program", kApiGles2, nullptr, nullptr, nullptr, nullptr, nullptr, ff, 1},
        {"compatibility, no program", kApiCompat, nullptr, nullptr, ff, nullptr, nullptr, ff, 0},
        {"compatibility, a fragment-only program", kApiCompat, f, nullptr, ff, f, nullptr, f, 0},
        {"GL ES 1.1", kApiGles1, nullptr, nullptr, ff, nullptr, nullptr, ff, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BareContext c(r.api);
        c->modules.fixedFunctionProgram = ff;
        c.use(r.current);
        ProgramObject* p = reinterpret_cast<ProgramObject*>(1);
        getStageProgram(c.get(), &p, kStageVertex);
        EXPECT_EQ(p, r.vertexStage);
        getActiveStageProgram(c.get(), &p, kStageVertex);
        EXPECT_EQ(p, r.activeVertex);
        getActiveProgramForWork(c.get(), &p, kWorkGraphics);
        EXPECT_EQ(p, r.forGraphics);
        getActiveProgramForWork(c.get(), &p, kWorkCompute);
        EXPECT_EQ(p, r.forCompute);
        getActiveStageProgramFF(c.get(), &p, kWorkGraphics, kStageAny);
        EXPECT_EQ(p, r.anyGraphics);
        EXPECT_EQ(validateProgramForDraw(c.get(), 0), r.drawEnds);
        EXPECT_EQ(c->pendingError, 0u) << "a draw without a program records nothing";
        c->modules.fixedFunctionProgram = nullptr;
    }
}

TEST(ProgramLookup, APipelineServesTheStagesTheCurrentProgramLacks) {
    BareContext c(kApiCore);
    auto vertex = makeProgram(4, true, false);
    auto fragment = makeProgram(5, false, true);
    auto merged = makeProgram(6, true, true);
    for (ProgramObject* p : {vertex.get(), fragment.get()}) p->linkedSeparable = 1;
    vertex->linkedVertex = 1;
    fragment->linkedFragment = 1;
    // The pipeline names its programs; they are looked up in the context's
    // shader/program table.
    NameTable* table = nameTableCreate(nametable::kShaderPrograms, nullptr);
    ASSERT_NE(table, nullptr);
    for (ProgramObject* p : {vertex.get(), fragment.get(), merged.get()})
        ASSERT_TRUE(nameTableStore(c.get(), table, p->head.name, p) && nameTableMarkUsed(c.get(), table, p->head.name));
    c->names.shaderPrograms = table;
    ProgramPipelineObject pipeline{};
    pipeline.kind = kObjectKindPipeline;
    pipeline.vertexProgram = 4;
    pipeline.fragmentProgram = 5;
    pipeline.activeProgram = 5;
    pipeline.mergedProgram = merged.get();  // built already
    ProgramPipelineState pipelines{};
    pipelines.bound = &pipeline;
    c->modules.pipelines = &pipelines;
    ProgramObject* p = nullptr;
    getStageProgram(c.get(), &p, kStageFragment);
    EXPECT_EQ(p, fragment.get());
    getActiveProgramForWork(c.get(), &p, kWorkGraphics);
    EXPECT_EQ(p, merged.get()) << "graphics work is the merged program's";
    getUniformTargetProgram(c.get(), &p);
    EXPECT_EQ(p, fragment.get());
    EXPECT_EQ(validateProgramForDraw(c.get(), 0), 0) << "a valid, built pipeline lets the draw proceed";
    // A fragment program that is not separable fails the stage check.
    fragment->linkedSeparable = 0;
    c->validateArguments = 1;
    EXPECT_EQ(validateProgramForDraw(c.get(), 0), 1);
    EXPECT_EQ(pipeline.invalidFlags & 0x8u, 0x8u);
    c->modules.pipelines = nullptr;
    c->names.shaderPrograms = nullptr;
    nameTableRelease(c.get(), table);
}

// ---- Uniform storages ---------------------------------------------------

std::vector<uint64_t> g_allocated, g_freed;
uint64_t g_nextAllocation = 0x1000;
uint64_t allocStorage(GLContext*, uint64_t bytes) {
    g_allocated.push_back(bytes);
    return g_nextAllocation;
}
void freeStorage(GLContext*, uint64_t allocation) { g_freed.push_back(allocation); }

TEST(UniformStorage, OwnedSharedAndAttached) {
    BareContext c(kApiCore);
    c->hooks.AllocUniformStorage = allocStorage;
    c->hooks.FreeUniformStorage = freeStorage;
    g_allocated.clear();
    g_freed.clear();
    g_nextAllocation = 0x1000;

    UniformStorageHolder* owner = uniformStorageCreate(c.get(), 30, false, kStageFragment);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(g_allocated, std::vector<uint64_t>{30});
    ASSERT_NE(owner->storage, nullptr);
    EXPECT_EQ(owner->shared, 0);
    EXPECT_EQ(owner->changed, HOLDER_CONTENTS_CHANGED);
    EXPECT_EQ(owner->reserved, -1);
    // Eight words for 30 bytes, zero, every one dirty.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(owner->storage->words[i], 0u);
        EXPECT_EQ(owner->storage->dirty[i], 1);
    }

    UniformStorageHolder* sharer = uniformStorageCreate(c.get(), 0, true, kStageVertex);
    ASSERT_NE(sharer, nullptr);
    EXPECT_EQ(sharer->storage, nullptr);
    EXPECT_EQ(g_allocated.size(), 1u) << "a shared holder has no storage of its own";
    ASSERT_TRUE(uniformStorageAttach(c.get(), sharer, owner->storage));
    EXPECT_EQ(sharer->storage, owner->storage);
    EXPECT_EQ(sharer->shared, 1);
    ASSERT_TRUE(uniformStorageAttach(c.get(), sharer, owner->storage)) << "attaching twice keeps one entry";
    ASSERT_NE(owner->storage->holders, nullptr);
    EXPECT_EQ(owner->storage->holders->next, nullptr);

    // Releasing the owner frees the storage and leaves the sharer without it.
    uniformStorageRelease(c.get(), owner);
    EXPECT_EQ(g_freed, std::vector<uint64_t>{0x1000});
    EXPECT_EQ(sharer->storage, nullptr);
    EXPECT_EQ(sharer->changed & HOLDER_CONTENTS_CHANGED, HOLDER_CONTENTS_CHANGED);
    uniformStorageRelease(c.get(), sharer);

    // A hardware allocation that fails fails the creation.
    g_nextAllocation = 0;
    EXPECT_EQ(uniformStorageCreate(c.get(), 16, false, kStageVertex), nullptr);
}

// A buffer bound at uniform binding points of a bare context.
struct UniformBindings {
    explicit UniformBindings(BareContext& c, uint32_t points) : context(c) {
        state.indexedCounts[kBufferUniform] = points;
        bindings.resize(points);
        state.indexed[kBufferUniform] = bindings.data();
        c->modules.buffers = &state;
    }
    ~UniformBindings() {
        context->modules.buffers = nullptr;
        for (BufferObject* b : buffers) {
            if (b->changeWatch) {
                free(b->changeWatch->map);
                free(b->changeWatch);
            }
            free(b);
        }
    }
    BufferObject* bind(uint32_t point, int64_t bufferSize, int64_t offset, int64_t size) {
        auto* b = static_cast<BufferObject*>(calloc(1, sizeof(BufferObject)));
        b->size = bufferSize;
        buffers.push_back(b);
        bindings[point] = {1, b, offset, size};
        return b;
    }
    BareContext& context;
    BufferBindingState state{};
    std::vector<IndexedBufferBinding> bindings;
    std::vector<BufferObject*> buffers;
};

// Uniform blocks of a fixture program: their sizes and binding points, all
// used by one stage.
struct Blocks {
    Blocks(ProgramObject* p, std::vector<LinkedUniformBlock> list, uint32_t stage)
        : program(p), blocks(std::move(list)) {
        for (LinkedUniformBlock& b : blocks) b.stageUsed[stage] = 1;
        p->linkInfo->uniformBlocks = blocks.data();
        p->linkInfo->uniformBlockCount = uint32_t(blocks.size());
    }
    ~Blocks() {
        for (auto& stage : program->uniformHolders)
            for (UniformStorageHolder*& h : stage) {
                uniformStorageRelease(nullptr, h);
                h = nullptr;
            }
    }
    ProgramObject* program;
    std::vector<LinkedUniformBlock> blocks;
};

LinkedUniformBlock block(uint32_t size, int32_t binding) {
    LinkedUniformBlock b{};
    b.dataSize = size;
    b.binding = binding;
    return b;
}

TEST(UniformBlocks, AnUnboundBlockStopsTheDrawAndLeavesLaterBlocks) {
    BareContext c(kApiCore);
    auto program = makeProgram(1, true, true);
    c.use(program.get());
    UniformBindings bindings(c, 4);
    bindings.bind(1, 256, 0, kWholeBuffer);
    Blocks blocks(program.get(), {block(64, 0), block(64, 1)}, kStageFragment);
    syncProgramUniformStorage(c.get());
    EXPECT_EQ(c->status & kCtxStatusUniformStorageFailed, kCtxStatusUniformStorageFailed);
    EXPECT_EQ(program->uniformHolders[kStageFragment][2], nullptr) << "the second block's bank is not touched";
    // Once the first point has a buffer the next validation clears the status.
    bindings.bind(0, 128, 0, kWholeBuffer);
    syncProgramUniformStorage(c.get());
    EXPECT_EQ(c->status & kCtxStatusUniformStorageFailed, 0u);
    ASSERT_NE(program->uniformHolders[kStageFragment][2], nullptr);
    EXPECT_EQ(program->uniformHolders[kStageFragment][2]->buffer, bindings.buffers[0]);
    EXPECT_EQ(program->uniformSlotCount[kStageFragment], 3u);
}

TEST(UniformBlocks, OffsetAndSizeChanges) {
    struct Row {
        const char* what;
        uint32_t blockSize;
        int64_t bufferSize, offset, size;
        uint64_t recordedSize;
        uint8_t firstChange;  // change byte after the first validation
        uint8_t againChange;  // after a second one with the binding unchanged
    };
    const Row rows[] = {
        {"the whole buffer from 64", 256, 256, 64, kWholeBuffer, 192, HOLDER_OFFSET_CHANGED | HOLDER_SIZE_CHANGED, 0},
        {"a range the size of the block", 64, 256, 0, 64, 64, HOLDER_SIZE_CHANGED, 0},
        {"a range larger than the block", 64, 256, 64, 128, 64, HOLDER_OFFSET_CHANGED | HOLDER_SIZE_CHANGED,
         HOLDER_SIZE_CHANGED},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BareContext c(kApiCore);
        auto program = makeProgram(1, true, true);
        c.use(program.get());
        UniformBindings bindings(c, 2);
        bindings.bind(0, r.bufferSize, r.offset, r.size);
        Blocks blocks(program.get(), {block(r.blockSize, 0)}, kStageVertex);
        syncProgramUniformStorage(c.get());
        UniformStorageHolder* holder = program->uniformHolders[kStageVertex][1];
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->shared, 1);
        // The new holder also reads as changed contents; the bound range is
        // what the test looks at.
        EXPECT_EQ(holder->changed & (HOLDER_OFFSET_CHANGED | HOLDER_SIZE_CHANGED), r.firstChange);
        EXPECT_EQ(program->uniformHolderWords[kStageVertex][1], uint64_t(r.offset));
        EXPECT_EQ(program->uniformStorageBytes[kStageVertex][1], r.recordedSize);
        holder->changed = 0;
        syncProgramUniformStorage(c.get());
        EXPECT_EQ(holder->changed, r.againChange);
    }
}

TEST(UniformBlocks, SamplerSlotsOfAChangedUnit) {
    BareContext c(kApiCore);
    auto program = makeProgram(1, true, true);
    c.use(program.get());
    UnitStageSlots& fragment = program->linkInfo->unitStageSlots[3][kStageFragment];
    fragment.slots[0] = 2;
    fragment.slots[1] = 33;  // beyond the mask: no bit
    fragment.slots[2] = 31;
    fragment.count = 3;
    program->linkInfo->unitStageSlots[3][kStageVertex] = {{5}, 1};
    c->stageHasProgram[0] = 1;  // vertex
    c->stageHasProgram[2] = 1;  // fragment
    c->stageDirtySamplerMask[kStageGeometry] = 0xFF;
    collectProgramSamplerMasks(c.get(), 3);
    EXPECT_EQ(c->stageDirtySamplerMask[kStageFragment], (1u << 2) | (1u << 31));
    EXPECT_EQ(c->stageDirtySamplerMask[kStageVertex], 1u << 5);
    EXPECT_EQ(c->stageDirtySamplerMask[kStageGeometry], 0u) << "a stage without a program is reset";
}

TEST(UniformBlocks, UnitMarkersConsumeTheirFlagWord) {
    for (int word = 0; word < 3; ++word) {
        SCOPED_TRACE(word);
        BareContext c(kApiCompat);
        c->state.enables.unitEnables[2].changeFlags[word] = 5;
        c->state.enables.unitEnables[4].changeFlags[(word + 1) % 3] = 5;
        void (*const markers[3])(GLContext*) = {markTextureUnitsDirtyA, markTextureUnitsDirtyB, markTextureUnitsDirtyC};
        markers[word](c.get());
        EXPECT_EQ(c->state.enables.unitEnables[2].changeFlags[word], 0u);
        EXPECT_EQ(c->hwDirty.textureUnitMask[0], 1ull << 2);
        EXPECT_EQ(c->hwDirty.textureUnitBits[2], TEXTURE_UNIT_BINDING);
        EXPECT_EQ(c->swDirty.textureUnitBits[2], TEXTURE_UNIT_BINDING);
        EXPECT_EQ(c->hwDirty.groups, DIRTY_TEXTURE_UNITS);
    }
}

// ---- Compute ------------------------------------------------------------

TEST(ComputeValidation, ProgramIdentity) {
    BareContext c(kApiCore);
    auto compute = makeProgram(6, false, false, true);
    struct Step {
        const char* what;
        ProgramObject* current;
        uint32_t serial;
        uint8_t programBits;
        uint16_t resourceBits;
        uint32_t lastName;
    };
    const Step steps[] = {
        {"first dispatch", compute.get(), 1, PROGRAM_DRAW, 0xFFFF, 6},
        {"the same program bound again", compute.get(), 1, 0, 0, 6},
        {"relinked", compute.get(), 2, PROGRAM_DRAW, 0xFFFF, 6},
        {"no program", nullptr, 2, PROGRAM_DRAW, 0, 0xFFFFFFFFu},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        c.use(s.current);
        compute->stateSerial = s.serial;
        c.clearDirty();
        c->hwDirty.programBits = PROGRAM_DRAW;
        validateComputeProgram(c.get());
        EXPECT_EQ(c->hwDirty.programBits, s.programBits);
        EXPECT_EQ(c->hwDirty.resourceBits, s.resourceBits);
        EXPECT_EQ(c->lastProgramName, s.lastName);
        EXPECT_EQ(c->hwDirty.groups, s.resourceBits ? DIRTY_SHADER_RESOURCES : 0u);
    }
}

TEST(ComputeValidation, AGlslVertexStageWithFixedFunctionFragmentsMarksEverything) {
    BareContext c(kApiCompat);
    auto vertexOnly = makeProgram(8, true, false);
    c.use(vertexOnly.get());
    c->lastProgramName = 8;
    for (int round = 0; round < 2; ++round) {
        c.clearDirty();
        c->hwDirty.programBits = PROGRAM_DRAW;
        validateComputeProgram(c.get());
        EXPECT_EQ(c->hwDirty.resourceBits, 0xFFFF);
        EXPECT_EQ(c->swDirty.resourceBits, 0xFFFF);
        EXPECT_EQ(c->lastProgramName, 0xFFFFFFFFu);
    }
}

TEST(ComputeValidation, ComputeBlocksMustFitTheirBuffers) {
    struct Row {
        const char* what;
        bool program;
        int64_t bufferSize, offset, size;
        bool fails;
    };
    const Row rows[] = {
        {"a 64-byte block at 32 of a 64-byte buffer", true, 64, 32, kWholeBuffer, true},
        {"a range smaller than the block", true, 256, 0, 32, true},
        {"the whole buffer", true, 256, 0, kWholeBuffer, false},
        {"no compute program", false, 256, 0, kWholeBuffer, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BareContext c(kApiCore);
        auto compute = makeProgram(6, false, false, true);
        if (r.program) c.use(compute.get());
        UniformBindings bindings(c, 1);
        bindings.bind(0, r.bufferSize, r.offset, r.size);
        Blocks blocks(compute.get(), {block(64, 0)}, kStageCompute);
        syncComputeUniformStorage(c.get(), kStageCompute);
        EXPECT_EQ((c->status & kCtxStatusUniformStorageFailed) != 0, r.fails);
        if (!r.fails) {
            ASSERT_NE(compute->uniformHolders[kStageCompute][1], nullptr);
            EXPECT_EQ(compute->uniformStorageBytes[kStageCompute][1], 256u);
            EXPECT_EQ(compute->uniformHolders[kStageCompute][1]->changed & HOLDER_SIZE_CHANGED, 0) << "no state bits";
        }
    }
}

}  // namespace
