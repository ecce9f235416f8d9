// Draw packets: the words each builder of the table writes for a draw, and
// the relocations of the buffers a packet names as the simulated GPU
// receives them after glFlush.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/hw/hw_context.h"
#include "gl/draw/draw_packets.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/objects/buffer_object.h"
#include "gl/state/error_status.h"
#include "gl/draw/draw_commands.h"
#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/bound_window_fixture.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

constexpr uint32_t kGlPoints = 0, kGlTriangles = 4, kGlTriangleFan = 6, kGlPatches = 14;
constexpr uint32_t kGlFirstVertex = 0x8E4D, kGlLastVertex = 0x8E4E;
constexpr uint32_t kGlStaticDraw = 0x88E4;
enum Group : uint32_t { kDirect, kIndexed, kIndirect, kIndexedIndirect, kStreamOut };

class DrawPacketTest : public dritest::HarnessContext {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp()); }
    void TearDown() override {
        if (context) {
            hw->drawParams = HwDrawParams{};
        }
        HarnessContext::TearDown();
    }

    // The words the builder at index writes into a scratch area.
    std::vector<uint32_t> build(uint32_t index) {
        uint32_t area[64] = {};
        uint32_t* saved = hw->cmdCur;
        hw->cmdCur = area;
        DrawPacketBuilderTable[index](gl);
        std::vector<uint32_t> words(area, hw->cmdCur);
        hw->cmdCur = saved;
        return words;
    }

    // A buffer object of the context with GPU storage of size bytes.
    HwBuffer* gpuBuffer(uint32_t kind, int64_t size) {
        uint32_t name = 0;
        implGenBuffers(gl, 1, &name);
        implBindBuffer(gl, 0, name, kind);
        BufferObject* object = boundBuffer(gl, kind);
        if (!object) return nullptr;
        implBufferData(gl, 0, size, nullptr, kGlStaticDraw, kind, object);
        return static_cast<HwBuffer*>(object->hardware);
    }
};

struct PacketCase {
    const char* what;
    uint32_t mode;
    uint32_t group;
    int32_t drawCount;
    std::vector<uint32_t> counts, starts, offsets;
    uint32_t baseInstance, instances, patchVertices, indexSize;
    uint8_t predicated;
    bool countBuffer;
    uint32_t stride;
    std::vector<uint32_t> words;  // with every buffer address 0
};

TEST_F(DrawPacketTest, EveryGroupWritesItsWordsWithinItsReservation) {
    const PacketCase cases[] = {
        {"direct triangles with a start array",
         kGlTriangles,
         kDirect,
         1,
         {3},
         {0},
         {},
         0,
         1,
         0,
         0,
         0,
         false,
         0,
         {0x70000640,  // opcode 7, triangles (3 << 9), starts
          1,           // one draw
          3, 0}},      // count, start
        {"direct points without starts, two instances",
         kGlPoints,
         kDirect,
         1,
         {5},
         {},
         {},
         0,
         2,
         0,
         0,
         0,
         false,
         0,
         {0x70000020,  // instance-count bit
          1, 2,        // draws, instances
          5}},
        {"one instance writes no instance word",
         kGlPoints,
         kDirect,
         1,
         {5},
         {},
         {},
         0,
         1,
         0,
         0,
         0,
         false,
         0,
         {0x70000000, 1, 5}},
        {"base instance and instances, predicated",
         kGlPoints,
         kDirect,
         2,
         {5, 6},
         {1, 9},
         {},
         7,
         3,
         0,
         0,
         1,
         false,
         0,
         {0x70000161,  // base instance, starts, instances, predicate
          2, 7, 3,     // draws, base instance, instances
          5, 1, 6, 9}},
        {"patches of 70 vertices",
         kGlPatches,
         kDirect,
         1,
         {140},
         {},
         {},
         0,
         1,
         70,
         0,
         0,
         false,
         0,
         {0x70061800,  // patch size 70 & 0x3F = 6 in bits 16-21, primitive 12
          1, 140}},
        {"indexed, 32-bit indices with base vertices",
         kGlTriangles,
         kIndexed,
         2,
         {3, 6},
         {5, 7},
         {0, 12},
         0,
         1,
         0,
         4,
         0,
         false,
         0,
         {0x7000068C,         // triangles, base vertices, 32-bit indices (3 << 2)
          2,                  // draws
          3, 0, 0, 0, 64, 5,  // count, address pair, index offset, buffer size, base vertex
          6, 0, 0, 12, 64, 7}},
        {"indexed bytes without base vertices",
         kGlPoints,
         kIndexed,
         1,
         {4},
         {},
         {8},
         0,
         2,
         0,
         1,
         0,
         false,
         0,
         {0x70000024,  // instances, 8-bit indices
          1, 2,        // draws, instances
          4, 0, 0, 8, 64}},
        {"indirect, one draw",
         kGlTriangles,
         kIndirect,
         1,
         {},
         {},
         {},
         0,
         1,
         0,
         0,
         0,
         false,
         32,
         {0x70000742,  // triangles, base instance, starts, indirect
          1,           // draws
          16, 0,       // indirect address pair, offset 16 added
          0}},         // stride 0 for one draw
        {"indirect, three draws counted by a buffer",
         kGlTriangles,
         kIndirect,
         3,
         {},
         {},
         {},
         0,
         1,
         0,
         0,
         0,
         true,
         32,
         {0x70004742,  // draw-count buffer bit
          3,           // the most draws
          8, 0,        // draw-count pair + offset 8
          16, 0,       // indirect pair + offset 16
          32}},        // stride
        {"indexed indirect, 16-bit",
         kGlTriangles,
         kIndexedIndirect,
         2,
         {},
         {},
         {24},
         0,
         1,
         0,
         2,
         0,
         true,
         20,
         {0x7000470A,  // count buffer, triangles, base instance, 16-bit indices, indirect
          2,           // draws
          8, 0,        // draw-count pair
          0, 0,        // index pair
          24, 64,      // first index offset, buffer size
          16, 0,       // indirect pair
          20}},        // stride
        {"from stream output, two instances",
         kGlTriangles,
         kStreamOut,
         1,
         {},
         {},
         {},
         0,
         2,
         0,
         0,
         0,
         false,
         0,
         {0x70000630,  // instances, vertex source 4 (stream output)
          1, 2}},
    };
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.what);
        HwDrawParams& p = hw->drawParams;
        p = HwDrawParams{};
        p.drawCount = c.drawCount;
        p.drawCounts = c.counts.empty() ? nullptr : c.counts.data();
        p.drawStarts = c.starts.empty() ? nullptr : c.starts.data();
        p.indexOffsets = c.offsets.empty() ? nullptr : c.offsets.data();
        p.baseInstance = c.baseInstance;
        p.instanceCount = c.instances;
        p.patchVertices = c.patchVertices;
        p.indexSize = c.indexSize;
        p.indexBufferSize = 64;
        p.predicated = c.predicated;
        p.indirectStride = c.stride;
        p.indirectOffset = 16;
        p.drawCountOffset = 8;
        static HwBuffer countBuffer{};
        p.drawCountBuffer = c.countBuffer ? &countBuffer : nullptr;
        const std::vector<uint32_t> words =
            build(drawPacketIndex(c.mode, c.group == kIndexed || c.group == kIndexedIndirect,
                                  c.group == kIndirect || c.group == kIndexedIndirect, c.group == kStreamOut));
        EXPECT_EQ(words, c.words);
        EXPECT_LE(words.size(), drawPacketMaxWords(c.group, c.drawCount));
    }
}

TEST_F(DrawPacketTest, FansFollowTheProvokingVertexInEveryGroup) {
    HwDrawParams& p = hw->drawParams;
    const uint32_t counts[1] = {4}, offsets[1] = {0};
    p = HwDrawParams{};
    p.drawCount = 1;
    p.drawCounts = counts;
    p.indexOffsets = offsets;
    p.instanceCount = 1;
    p.indexSize = 2;
    for (const auto& [convention, code] : {std::pair{kGlLastVertex, 10u}, std::pair{kGlFirstVertex, 11u}}) {
        gl->state.lighting.provokingVertex = convention;
        for (uint32_t group = 0; group < 5; ++group) {
            const std::vector<uint32_t> words = build(group * kDrawPacketGroupSize + kGlTriangleFan);
            ASSERT_FALSE(words.empty()) << group;
            EXPECT_EQ((words[0] >> 9) & 0x1F, code) << "group " << group << ", convention " << convention;
            EXPECT_EQ(words[0] >> 28, 7u);
        }
    }
}

TEST_F(DrawPacketTest, EntriesPastThePatchesWriteNothing) {
    HwDrawParams& p = hw->drawParams;
    const uint32_t counts[1] = {3};
    p.drawCount = 1;
    p.drawCounts = counts;
    for (uint32_t group = 0; group < 5; ++group)
        for (uint32_t mode : {15u, 16u}) {
            const uint32_t index = group * kDrawPacketGroupSize + mode;
            EXPECT_EQ(DrawPacketBuilderTable[index], drawPacketUnsupported) << index;
            EXPECT_TRUE(build(index).empty()) << index;
        }
    EXPECT_TRUE(build(drawPacketIndex(kGlTriangles, false, false, false)).size() == 3);
}

// The submission's patch entries of a slot kind, with their locations in
// dwords from start.
struct Patch {
    uint32_t dword, offset, kernelIndex;
};
std::vector<Patch> patchesOfKind(const SimGpuSubmission& s, uint32_t kind, uint32_t start) {
    std::vector<Patch> out;
    for (uint32_t i = 0; i < s.patchCount; ++i)
        if (s.patches[i].kind == kind && s.patches[i].slot == SlotBase[kind])
            out.push_back({s.patches[i].location / 4 - start, s.patches[i].addressOffset, s.patches[i].kernelIndex});
    return out;
}

// Packets written after a draw of the context on a window: the chip runs
// them with the stages, targets and vertex state that draw set up, as it
// runs any packet of a real draw.
class DrawPacketSubmitTest : public dritest::BoundWindow {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BoundWindow::SetUp());
        gl = bind(__DRI_API_OPENGL, 3, 0);
        ASSERT_NE(gl, nullptr);
        hw = hwctxOf(gl);
        ASSERT_NE(hw, nullptr);
        stops = simGpuExecutionMessageCount();
        drawArrays(gl, kGlTriangles, 0, 3);
        ASSERT_EQ(implGetError(gl), 0u);
    }
    void TearDown() override {
        if (hw) hw->drawParams = HwDrawParams{};
        BoundWindow::TearDown();
    }
    HwBuffer* gpuBuffer(uint32_t kind, int64_t size) {
        uint32_t name = 0;
        implGenBuffers(gl, 1, &name);
        implBindBuffer(gl, 0, name, kind);
        BufferObject* object = boundBuffer(gl, kind);
        if (!object) return nullptr;
        implBufferData(gl, 0, size, nullptr, kGlStaticDraw, kind, object);
        return static_cast<HwBuffer*>(object->hardware);
    }

    GLContext* gl = nullptr;
    HwContext* hw = nullptr;
    uint32_t stops = 0;
};

TEST_F(DrawPacketSubmitTest, BufferAddressesAreRelocatedWhenTheCommandsAreSubmitted) {
    HwBuffer* index = gpuBuffer(kBufferElementArray, 256);
    HwBuffer* indirect = gpuBuffer(kBufferDrawIndirect, 256);
    HwBuffer* count = gpuBuffer(kBufferParameter, 64);
    ASSERT_TRUE(index && index->resource && indirect && indirect->resource && count && count->resource);
    __SvcEngineRec& engine = hw->part.service->engine[0];
    ASSERT_TRUE(hwCmdGetSpace(hw, 0));  // the buffer is open before the draws
    hwCmdCommit(hw);

    // Three indexed draws, then one indexed indirect draw counted by a buffer.
    const uint32_t counts[3] = {3, 3, 6}, offsets[3] = {0, 6, 12};
    HwDrawParams& p = hw->drawParams;
    p = HwDrawParams{};
    p.drawCount = 3;
    p.drawCounts = counts;
    p.indexOffsets = offsets;
    p.instanceCount = 1;
    p.indexSize = 2;
    p.indexBuffer = index;
    p.indexBufferSize = 256;
    p.indirectBuffer = indirect;
    p.indirectOffset = 40;
    p.indirectStride = 20;
    p.drawCountBuffer = count;
    p.drawCountOffset = 12;
    const uint32_t words = drawPacketMaxWords(kIndexed, 3) + drawPacketMaxWords(kIndexedIndirect, 1);
    ASSERT_TRUE(hwCmdGetSpace(hw, words));
    const uint32_t start = uint32_t(hw->cmdBegin - engine.cmdBuffer);
    DrawPacketBuilderTable[drawPacketIndex(kGlTriangles, true, false, false)](gl);
    const uint32_t second = uint32_t(hw->cmdCur - hw->cmdBegin);
    p.drawCount = 1;
    DrawPacketBuilderTable[drawPacketIndex(kGlTriangles, true, true, false)](gl);
    hwCmdCommit(hw);
    gl->hooks.Flush(gl);

    SimGpuSubmission s{};
    ASSERT_EQ(simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s), 0);
    // Header, draw count, then per draw: count, address pair, offset, size.
    const std::vector<Patch> indices = patchesOfKind(s, kDrawSlotIndexBuffer, start);
    ASSERT_EQ(indices.size(), 4u);
    EXPECT_EQ(indices[0].dword, 3u);
    EXPECT_EQ(indices[1].dword, 8u);
    EXPECT_EQ(indices[2].dword, 13u);
    // The indirect packet: header, count, count pair, index pair.
    EXPECT_EQ(indices[3].dword, second + 4);
    for (const Patch& patch : indices) {
        EXPECT_EQ(patch.offset, 0u);
        EXPECT_EQ(patch.kernelIndex, indices[0].kernelIndex);  // one allocation-list entry
    }
    const std::vector<Patch> counted = patchesOfKind(s, kDrawSlotCountBuffer, start);
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].dword, second + 2);
    EXPECT_EQ(counted[0].offset, 12u);
    const std::vector<Patch> commands = patchesOfKind(s, kDrawSlotIndirectBuffer, start);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].dword, second + 8);
    EXPECT_EQ(commands[0].offset, 40u);
    EXPECT_NE(commands[0].kernelIndex, indices[0].kernelIndex);
    // The low words carry the offsets the packet adds.
    const uint64_t indirectAddress = indirect->resource->resource->pAllocation->desc.gpuAddress;
    EXPECT_EQ(s.words[start + second + 8], uint32_t(indirectAddress) + 40);
    EXPECT_EQ(s.words[start + second + 9], uint32_t(indirectAddress >> 32) & 0xFF);
    uint32_t listed = 0;
    for (uint32_t i = 0; i < s.allocationCount; ++i)
        if (s.allocations[i].hAllocation == s.allocations[indices[0].kernelIndex].hAllocation) ++listed;
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(simGpuExecutionMessageCount(), stops) << "the simulated GPU stopped";
}

}  // namespace
