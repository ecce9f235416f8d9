// Vertex input words: element words and divisors, buffer addresses and
// words, the element count, and the cache maintenance of the first buffer.
#include <algorithm>
#include <vector>

#include "core/chip/hwm_fence.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_fences.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/hw_vertex_input.h"
#include "tests/gl/dri/hw_emit_rig.h"

namespace {

using dritest::EmitRig;

TEST(HwVertexInput, ElementsBuffersAndCounts) {
    {
        EmitRig rig;
        HwDrawState& d = rig.hw->draw;
        d.vertexElements[0] = {2, 0x8023, 12, 0};
        d.vertexElements[3] = {0x21, 0x1FF, 0xFFF, 5};  // buffer and offset cut to their fields
        rig.hw->dirty.vertexElementsDirty = 0x9;
        hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
        const std::vector<uint32_t> expect = {
            0x45000000 | 160 << 10 | 1,
            0x23 | 1 << 9 | 12 << 10 | 2 << 21,  // Reg_Tu_Ve of element 0: format, flag, offset, buffer
            0x45000000 | 192 << 10 | 1,
            0,  // its divisor
            0x40800001,
            0,  // the front end's copy
            0x45000000 | 163 << 10 | 1,
            0x1FF | 0x7FF << 10 | 1 << 21 | 1 << 26,  // element 3, instanced
            0x45000000 | 195 << 10 | 1,
            5,
            0x40800001 | 3 << 10,
            5,
            0x40808202,
            0x8,
            0x8,  // block 1 register 32: element 3 is instanced
        };
        EXPECT_EQ(rig.words(), expect);
    }
    {
        // Without an instanced element no mask write follows.
        EmitRig rig;
        rig.hw->draw.vertexElements[1] = {0, 0x10, 0, 0};
        rig.hw->dirty.vertexElementsDirty = 0x2;
        hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words().size(), 6u);
    }
    {
        // A buffer slot without a buffer, the two word masks and the count.
        EmitRig rig;
        HwDrawState& d = rig.hw->draw;
        d.vertexBufferBase[1] = 0x1FFFFFFF;
        d.vertexBufferBindings[5].binding = 0x12345;
        d.vertexElementCount = 0x85;
        rig.hw->dirty.vertexBuffersDirty = 0x4;
        rig.hw->dirty.vertexBufferWordsADirty = 0x2;
        rig.hw->dirty.vertexBufferWordsBDirty = 0x20;
        rig.hw->dirty.vertexCountDirty = 1;
        hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
        const std::vector<uint32_t> expect = {
            0x45006001,
            0,  // block 10 register 16 + 4 x 2: no buffer, address 0
            0x45000000 | 38 << 10 | 1,
            0xFFFFFFF,  // register 34 + 4: the base word of buffer 1
            0x45000000 | 55 << 10 | 1,
            0x345,  // register 35 + 20: the binding word of buffer 5
            0x45004602,
            0x05,
            0x7F,  // Reg_Tu_Si_Ctl: seven bits of element count
        };
        EXPECT_EQ(rig.words(), expect);
    }
    EmitRig rig;
    hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
    EXPECT_TRUE(rig.words().empty()) << "nothing dirty";
}

}  // namespace

namespace {

// A buffer with storage whose resource has a sync record.
struct TrackedBuffer {
    HWM_SYNC_RESOURCE_V7Q sync{};
    RM_RESOURCE_V7Q resource{};
    HwResourceBlock block{};
    HwBuffer buffer{};
    RM_VIEW_V7Q view{};
    TrackedBuffer() {
        resource.pSyncInfo = &sync;
        block.resource = &resource;
        buffer.resource = &block;
        view.pResource = &resource;
    }
};

// The reader units a fence of each code leaves on a record.
uint32_t readersOf(std::initializer_list<uint32_t> codes) {
    uint32_t mask = 0;
    for (uint32_t c : codes) mask |= 1u << hwmSyncUnit(c);
    return mask;
}

TEST(HwDrawFences, EveryBoundResourceWithItsUsageCode) {
    struct Case {
        const char* what;
        bool stageUavs, fragmentBuffers, feedbackActive;
    } cases[] = {
        {"no stage images", false, false, false},
        {"an image in the vertex stage", true, false, false},
        {"a fragment shader with buffers, feedback capturing", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmitRig rig;
        HwContext& hw = *rig.hw;
        TrackedBuffer index, vb[2], further, feedbackBuffer, vsTexture, fsTexture, unlisted, uav;
        hw.dirty.indexBufferDirty = 1;
        hw.dirty.vertexBuffersDirty = 1;
        hw.draw.indexBufferBinding.buffer = &index.buffer;
        hw.draw.vertexBufferBindings[0].buffer = &vb[0].buffer;
        hw.draw.vertexBufferBindings[1].buffer = &vb[1].buffer;
        hw.draw.vertexBufferCount = 2;
        hw.draw.furtherBindings[0].buffer = &further.buffer;
        HwTransformFeedback feedback{};
        feedback.buffers[0].binding = &feedbackBuffer.buffer;
        hw.draw.boundFeedback = &feedback;
        HwShaderDescriptor vsDesc{}, fsDesc{};
        HwShader vs{}, fs{};
        vs.desc = &vsDesc;
        fs.desc = &fsDesc;
        hw.draw.vertexShader = &vs;
        hw.draw.fragmentShader = &fs;
        fsDesc.usesBuffers = c.fragmentBuffers;
        // Vertex slots: unit 3, then an empty entry; fragment slot: unit 4;
        // unit 5 has a view but no stage lists it.
        HwTextureUnits& units = hw.textureUnits;
        units.stages[kHwDirtyVertex].slotCount = 2;
        units.stages[kHwDirtyVertex].slotUnits[0] = 3;
        units.stages[kHwDirtyVertex].slotUnits[1] = kHwNoUnit;
        units.stages[kHwDirtyFragment].slotCount = 1;
        units.stages[kHwDirtyFragment].slotUnits[0] = 4;
        units.views[3] = &vsTexture.view;
        units.views[4] = &fsTexture.view;
        units.views[5] = &unlisted.view;
        hw.dirty.resourceMasks[0] = 1u << 3 | 1u << 4 | 1u << 5;
        if (c.stageUavs) {
            units.stageUavFlags = 1;
            vsDesc.uavSlotMask = 1u << 2;
            units.uavSlots[kHwDirtyVertex][2] = &uav.resource;
        }
        hwTrackDrawResourceFences(rig.gl.get(), &hw, c.feedbackActive);

        const bool u = c.stageUavs;
        EXPECT_EQ(index.sync.readerMask, readersOf({u ? 0x40001u : 0u}));
        for (const TrackedBuffer& b : vb) EXPECT_EQ(b.sync.readerMask, readersOf({u ? 0x50001u : 0x10000u}));
        EXPECT_EQ(further.sync.readerMask, readersOf({u ? 0x50001u : 0x10000u}));
        EXPECT_EQ(vsTexture.sync.readerMask, readersOf({u ? 0x70001u : 0x30000u}));
        EXPECT_EQ(fsTexture.sync.readerMask, c.fragmentBuffers ? readersOf({0xD0005}) : readersOf({0xA0003, 0xB0004}));
        EXPECT_EQ(unlisted.sync.hasFences, 0u);
        // Writers: the stage image and the capture buffer.
        EXPECT_EQ(uav.sync.writerValid, u ? 1u : 0u);
        EXPECT_EQ(uav.sync.writerUnit, u ? hwmSyncUnit(0x1100002) : 0u);
        EXPECT_EQ(feedbackBuffer.sync.writerValid, c.feedbackActive ? 1u : 0u);
    }
}

// The cache step of the vertex buffers: each dirty bound buffer's EU cache
// is flushed, and the first one alone invalidates L2 for its memory (below
// board 2) and writes the vertex-cache word, once per draw.
TEST(HwVertexInput, OnlyTheFirstDirtyBufferInvalidatesL2) {
    for (const uint32_t board : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(board);
        EmitRig rig;
        rig.board(board);
        TrackedBuffer a, b;
        MM_ALLOCATION_V7Q memoryA{}, memoryB{};
        memoryA.desc.gpuAddress = 0x10'0000'0000;
        memoryB.desc.gpuAddress = 0x20'0000'0000;
        a.resource.pAllocation = &memoryA;
        b.resource.pAllocation = &memoryB;
        HwDrawState& d = rig.hw->draw;
        d.vertexBufferBindings[1] = {&a.buffer, 0, 1};
        d.vertexBufferBindings[3] = {&b.buffer, 0, 1};
        rig.hw->dirty.vertexBuffersDirty = 0xA;
        hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
        const std::vector<uint32_t> w = rig.words();
        const auto word = std::find(w.begin(), w.end(), 0x95000000u);
        ASSERT_NE(word, w.end());
        EXPECT_EQ(std::count(w.begin(), w.end(), 0x95000000u), 1);
        // Before the word: the L2 invalidation of buffer 1's memory, or
        // nothing.
        EXPECT_EQ(word != w.begin(), board < 2);
        // After it the two buffers' address words.
        const auto first = std::find(word, w.end(), 0x45004001u | 1u << 12);
        ASSERT_NE(first, w.end());
        EXPECT_EQ(first[1], uint32_t(memoryA.desc.gpuAddress >> 8));
        const auto second = std::find(word, w.end(), 0x45004001u | 3u << 12);
        ASSERT_NE(second, w.end());
        EXPECT_EQ(second[1], uint32_t(memoryB.desc.gpuAddress >> 8));
        EXPECT_EQ(d.vertexBufferBindings[1].needsCacheMaintenance | d.vertexBufferBindings[3].needsCacheMaintenance, 0);
    }
}

}  // namespace
