// The emit step of a draw: the packet builder it chooses and keeps, the
// draw parameters and packet size, and the index, indirect and draw-count
// buffers the draw-buffer set-up places (in place or uploaded, line loops
// rewritten, client data sized without wrapping).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/chip/hw_format_table.h"
#include "core/services/mm.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/draw/draw_emit.h"
#include "gl/draw/draw_index_buffers.h"
#include "gl/draw/draw_packets.h"
#include "gl/hw/draw_steps.h"
#include "gl/draw/draw_vertex_setup.h"
#include "gl/objects/vertex_array.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/hw_upload_buffers.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/context/gl_state_block.h"
#include "tests/gl/dri/assembly_program_draws.h"
#include "tests/gl/dri/dri_fixture.h"
#include "tests/gl/dri/hw_emit_rig.h"
#include "platform/heapfault/heapfault.h"
#include "platform/kinterface/sim_gpu.h"
#include "gl/draw/draw_steps.h"
#include "gl/draw/hw_draw_groups.h"

namespace {

constexpr uint32_t kPoints = 0, kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangles = 4, kTriangleStrip = 5,
                   kTriangleFan = 6, kQuads = 7, kPolygon = 9, kTrianglesAdjacency = 12;
constexpr uint32_t kGlFill = 0x1B02, kGlLine = 0x1B01, kGlFront = 0x404, kGlFrontAndBack = 0x408;
constexpr uint32_t kGlUnsignedShort = 0x1403, kGlUnsignedInt = 0x1405;

struct SelectRig : dritest::EmitRig {
    CurrentAttribSlot current[kCurrentAttribSlots] = {};
    int32_t counts[3] = {3, 3, 3};
    SelectRig() {
        gl->state.current.attribs = current;
        current[kCurrentAttribEdgeFlag].x = 1.0f;
        gl->state.polygon.frontMode = gl->state.polygon.backMode = kGlFill;
        gl->renderMode = 0x1C00;  // GL_RENDER
        gl->draw.subDrawCount = 1;
        hw->drawPath.drawDirty = kHwDrawDirtyInitial;
    }
    uint32_t choose(uint32_t primitive, bool indexed = false, bool indirect = false) {
        gl->draw.indexCountPtr = indexed ? counts : nullptr;
        gl->drawCall.isIndirect = indirect;
        hwSelectDrawPacket(gl.get(), hw.get(), primitive);
        return hw->drawPath.builderIndex;
    }
};

TEST(DrawEmission, BuilderChoice) {
    const uint32_t skip = kDrawPacketBuilders;
    const struct {
        const char* what;
        uint32_t front, back;
        float edgeFlag;
        bool cull;
        uint32_t cullMode;
        uint32_t primitive;
        bool indexed, indirect;
        uint32_t builder;
    } rows[] = {
        {"direct triangles", kGlFill, kGlFill, 1, false, 0, kTriangles, false, false, 4},
        {"indexed lines", kGlFill, kGlFill, 1, false, 0, kLines, true, false, 17 + 1},
        {"indirect strip", kGlFill, kGlFill, 1, false, 0, kTriangleStrip, false, true, 34 + 5},
        {"indexed indirect points", kGlFill, kGlFill, 1, false, 0, kPoints, true, true, 51},
        {"hidden edges: triangles", kGlLine, kGlLine, 0, false, 0, kTriangles, false, false, skip},
        {"hidden edges: quads", kGlLine, kGlLine, 0, false, 0, kQuads, false, false, skip},
        {"hidden edges: polygon", kGlLine, kGlLine, 0, false, 0, kPolygon, false, false, skip},
        {"hidden edges keep strips", kGlLine, kGlLine, 0, false, 0, kTriangleStrip, false, false, 5},
        {"hidden edges keep fans", kGlLine, kGlLine, 0, false, 0, kTriangleFan, false, false, 6},
        {"only the front as lines", kGlLine, kGlFill, 0, false, 0, kTriangles, false, false, 4},
        {"edge flag true", kGlLine, kGlLine, 1, false, 0, kTriangles, false, false, 4},
        {"both faces culled: strip", kGlFill, kGlFill, 1, true, kGlFrontAndBack, kTriangleStrip, false, false, skip},
        {"both faces culled: adjacency", kGlFill, kGlFill, 1, true, kGlFrontAndBack, kTrianglesAdjacency, false, false,
         skip},
        {"both faces culled: lines drawn", kGlFill, kGlFill, 1, true, kGlFrontAndBack, kLines, false, false, 1},
        {"both faces culled: points drawn", kGlFill, kGlFill, 1, true, kGlFrontAndBack, kPoints, false, false, 0},
        {"front culled only", kGlFill, kGlFill, 1, true, kGlFront, kTriangles, false, false, 4},
    };
    for (const auto& r : rows) {
        SelectRig rig;
        rig.gl->state.polygon.frontMode = r.front;
        rig.gl->state.polygon.backMode = r.back;
        rig.current[kCurrentAttribEdgeFlag].x = r.edgeFlag;
        rig.gl->state.enables.cullFace = r.cull;
        rig.gl->state.polygon.cullFaceMode = r.cullMode;
        EXPECT_EQ(rig.choose(r.primitive, r.indexed, r.indirect), r.builder) << r.what;
        EXPECT_EQ(rig.hw->drawPath.drawDirty, 0) << r.what;
        EXPECT_NE(rig.gl->hooks.RenderFallback, nullptr) << r.what;
    }
}

TEST(DrawEmission, TheBuilderIsKeptUntilAnInputChanges) {
    SelectRig rig;
    EXPECT_EQ(rig.choose(kTriangles), 4u);
    // Nothing marked: a different primitive keeps the builder (the state
    // translation marks primitive changes).
    EXPECT_EQ(rig.choose(kLines), 4u);
    // Indexed now: chosen again in the indexed group.
    EXPECT_EQ(rig.choose(kLines, true), 17u + kLines);
    EXPECT_EQ(rig.choose(kLines, true), 17u + kLines);
    EXPECT_EQ(rig.hw->drawPath.drawKindBits, 1u);
    rig.hw->drawPath.drawDirty |= kHwDrawDirtyPrimitive;
    EXPECT_EQ(rig.choose(kTriangles, true), 17u + kTriangles);
    // Going to the software rasteriser is a reason too.
    rig.gl->renderMode = 0x1C02;  // GL_SELECT
    EXPECT_EQ(rig.choose(kPoints, true), 17u);
    EXPECT_EQ(rig.hw->drawPath.drawToChip, 0);
}

// A draw that renders nothing (a render mode other than GL_RENDER with no
// transform feedback running) runs without its fragment stage and marks the
// bound feedback record for the pipeline configuration; the submit step
// puts both back.
TEST(DrawEmission, ADrawThatRendersNothingRunsWithoutItsFragmentStage) {
    HwShaderDescriptor descriptor{};
    HwShader fragment{};
    fragment.desc = &descriptor;
    HwTransformFeedback record{};
    TransformFeedbackObject running{};
    running.active = 1;
    TransformFeedbackState feedback{};
    const struct {
        const char* what;
        uint32_t renderMode;
        bool capturing;
        bool rendersNothing;
    } rows[] = {
        {"GL_RENDER", 0x1C00, false, false},
        {"GL_SELECT", 0x1C02, false, true},
        {"GL_FEEDBACK", 0x1C01, false, true},
        {"GL_SELECT while transform feedback runs", 0x1C02, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dritest::EmitRig rig;
        rig.gl->renderMode = r.renderMode;
        feedback.bound = r.capturing ? &running : nullptr;
        rig.gl->modules.transformFeedback = &feedback;
        rig.hw->draw.fragmentShader = &fragment;
        rig.hw->draw.fragmentDescriptor = &descriptor;
        rig.hw->draw.boundFeedback = &record;
        record.active = 0;
        hwDrawResetState(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.hw->draw.fragmentDescriptor, r.rendersNothing ? nullptr : &descriptor);
        EXPECT_EQ(record.active, r.rendersNothing ? 1 : 0);
        hwEmitPipelineConfig(rig.gl.get(), rig.hw.get());
        EXPECT_EQ((rig.hw->part.server.pipelineConfigShadow[0] >> 8) & 1, r.rendersNothing ? 1u : 0u)
            << "Reg_Eu_Fe_Glb bit 8";
        hwDrawRestoreSlots(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.hw->draw.fragmentDescriptor, &descriptor);
        EXPECT_EQ(record.active, 0);
        rig.gl->modules.transformFeedback = nullptr;
    }
}

TEST(DrawEmission, PacketSizes) {
    const struct {
        uint32_t kinds;
        int32_t draws;
        uint32_t instances, baseInstance;
        bool countBuffer;
        uint32_t words;
    } rows[] = {
        {0, 3, 2, 0, false, 9},                           // direct: 2 + 2 x 3 + instances
        {0, 1, 1, 0, false, 4},  {0, 1, 1, 5, false, 5},  // + base instance
        {1, 2, 1, 0, false, 14},                          // indexed: 2 + 6 x 2
        {1, 2, 4, 1, false, 16}, {2, 5, 1, 0, false, 5},  // indirect
        {2, 5, 1, 0, true, 7},   {3, 5, 1, 0, false, 9},  // indexed indirect
        {3, 5, 1, 0, true, 11},  {4, 1, 9, 9, true, 3},   // vertex count from stream output
    };
    HwBuffer countBuffer{};
    for (const auto& r : rows) {
        dritest::EmitRig rig;
        rig.hw->drawPath.drawKindBits = r.kinds;
        rig.hw->drawParams.drawCount = r.draws;
        rig.hw->drawParams.instanceCount = r.instances;
        rig.hw->drawParams.baseInstance = r.baseInstance;
        rig.hw->drawParams.drawCountBuffer = r.countBuffer ? &countBuffer : nullptr;
        EXPECT_EQ(hwDrawPacketSize(rig.gl.get(), rig.hw.get()), r.words) << r.kinds << " " << r.draws;
    }
}

TEST(DrawEmission, IndexCountsAreCutToTheIndexBuffer) {
    dritest::EmitRig rig;
    HwBuffer indices{};
    int32_t counts[3] = {12, 12, 4};
    const uint32_t offsets[3] = {0, 100, 130};  // the last one past the buffer's 120 bytes
    rig.gl->draw.indexCountPtr = counts;
    rig.gl->draw.subDrawCount = 3;
    HwDrawParams& p = rig.hw->drawParams;
    p.indexBuffer = &indices;
    p.indexBufferSize = 120;
    p.indexSize = 2;
    p.indexOffsets = offsets;
    int32_t baseVertices[3] = {0, 1, 2};
    rig.gl->draw.baseVertexPtr = baseVertices;
    rig.gl->draw.instanceCount = 3;
    rig.gl->state.patch.vertices = 4;
    hwFillDrawParams(rig.gl.get(), rig.hw.get());
    EXPECT_EQ(counts[0], 12);
    EXPECT_EQ(counts[1], 10) << "room for 10 of the 12";
    EXPECT_EQ(counts[2], 0) << "an offset past the end reads nothing";
    EXPECT_EQ(p.drawCounts, reinterpret_cast<const uint32_t*>(counts));
    EXPECT_EQ(p.drawStarts, reinterpret_cast<const uint32_t*>(baseVertices));
    EXPECT_EQ(p.instanceCount, 3u);
    EXPECT_EQ(p.patchVertices, 4u);
}

TEST(DrawEmission, LineLoopRewrite) {
    dritest::EmitRig rig;
    VertexArrayContext arrays{};
    rig.gl->modules.vertexArrays = &arrays;
    rig.gl->draw.indexType = kGlUnsignedShort;
    rig.gl->state.enables.primitiveRestartFixedIndex = 1;
    constexpr uint16_t R = 0xFFFF;
    const uint16_t in[] = {0, 1, 2, R, 3, 4, R, 5};
    uint16_t out[16] = {};
    uint32_t count = 99;
    hwConvertIndices(rig.gl.get(), &rig.gl->draw, in, out, 8, &count);
    EXPECT_EQ(count, 8u);
    const uint16_t expected[] = {0, 1, 2, 0, R, 3, 4, R};  // the lone 5 is dropped
    EXPECT_EQ(memcmp(out, expected, sizeof expected), 0);

    // A restart index of the application's own; a last run of three closes.
    rig.gl->state.enables.primitiveRestartFixedIndex = 0;
    rig.gl->state.enables.primitiveRestart = 1;
    arrays.defaultVertexArray.primitiveRestartIndex = 7;
    const uint32_t in32[] = {9, 8, 7, 1, 2, 3};
    uint32_t out32[12] = {};
    rig.gl->draw.indexType = kGlUnsignedInt;
    hwConvertIndices(rig.gl.get(), &rig.gl->draw, in32, out32, 6, &count);
    const uint32_t expected32[] = {9, 8, 7, 1, 2, 3, 1, 7};
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(memcmp(out32, expected32, sizeof expected32), 0);

    rig.gl->draw.indexType = 0x1406;  // not an index type
    hwConvertIndices(rig.gl.get(), &rig.gl->draw, in32, out32, 6, &count);
    EXPECT_EQ(count, 0u);
    rig.gl->modules.vertexArrays = nullptr;
}

TEST(DrawEmission, IndexElementSizes) {
    const uint32_t rows[][2] = {{0x1401, 1}, {0x1403, 2}, {0x1405, 4}, {0x1400, 1}, {0x140B, 2},
                                {0x1406, 4}, {0x140A, 8}, {0x1412, 1}, {0x8D61, 2}, {0x1234, 0}};
    for (const auto& r : rows) EXPECT_EQ(hwIndexElementSize(r[0]), r[1]) << std::hex << r[0];
}

// A context made current through the loader harness: its upload buffers
// take the client data.
class DrawBuffersTest : public dritest::HarnessScreen {
protected:
    void SetUp() override {
        HarnessScreen::SetUp();
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, 4, __DRI_CTX_ATTRIB_MINOR_VERSION, 5};
        unsigned error = 0;
        context = driver.imageDriver->createContextAttribs(session.screen, __DRI_API_OPENGL_CORE, session.configs[0],
                                                           nullptr, 2, attribs, &error, nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(driver.core->bindContext(context, nullptr, nullptr));
        gl = context->priv->context;
        hw = hwctxOf(gl);
        ASSERT_NE(hw, nullptr);
        set = static_cast<HwUploadBuffers*>(hw->part.uploadBuffers);
        ASSERT_NE(set, nullptr);
        savedOffsets = gl->draw.indexOffsets;
        savedCapacity = gl->draw.indexOffsetCapacity;
        gl->draw.indexOffsets = offsets;
        gl->draw.indexOffsetCapacity = 3;
    }
    void TearDown() override {
        if (gl) {
            // The context's own offsets array goes back for its release.
            DrawDescription fresh{};
            fresh.indexOffsets = savedOffsets;
            fresh.indexOffsetCapacity = savedCapacity;
            gl->draw = fresh;
            gl->drawCall = DrawCallRecord{};
        }
        if (context) {
            driver.core->unbindContext(context);
            driver.core->destroyContext(context);
        }
        HarnessScreen::TearDown();
    }
    // Client indices of three draws of 10, 20 and 30 16-bit indices.
    void threeClientDraws() {
        for (uint16_t i = 0; i < 60; ++i) indices[i] = i;
        gl->draw.indices = indices;
        gl->draw.indexBuffer = nullptr;
        gl->draw.indexType = kGlUnsignedShort;
        gl->draw.indexCountPtr = counts;
        gl->draw.subDrawCount = 3;
        gl->draw.primitive = kTriangles;
        offsets[0] = 0;
        offsets[1] = 20;
        offsets[2] = 60;
    }

    // A buffer object of the context holding bytes, with GPU storage.
    HwBuffer* gpuBuffer(const void* bytes, int64_t size) {
        // Written through a CPU lock: the simulated GPU runs no blits.
        hw->part.server.options.OGLBufferDataByLock = 1;
        uint32_t name = 0;
        implGenBuffers(gl, 1, &name);
        implBindBuffer(gl, 0, name, kBufferArray);
        BufferObject* object = boundBuffer(gl, kBufferArray);
        if (!object) return nullptr;
        implBufferData(gl, 0, size, bytes, 0x88E4, kBufferArray, object);  // GL_STATIC_DRAW
        return static_cast<HwBuffer*>(object->hardware);
    }
    // size bytes of a hardware buffer's GPU memory at offset.
    std::vector<uint8_t> gpuBytes(const HwBuffer* buffer, uint32_t offset, size_t size) {
        const MM_ALLOCATION_V7Q* a = buffer->resource->resource->pAllocation;
        uint64_t bytes = 0;
        const auto* gpu = static_cast<const uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(a->hAllocation), &bytes));
        if (!gpu || offset + size > bytes) return {};
        return std::vector<uint8_t>(gpu + offset, gpu + offset + size);
    }
    // A hardware buffer's bytes as a CPU lock shows them.
    std::vector<uint8_t> cpuBytes(HwBuffer* buffer) {
        HwBufferLockRequest lock{buffer, HW_LOCK_READ, nullptr};
        if (!hwBufferLock(hw, &lock)) return {};
        const auto* p = static_cast<const uint8_t*>(lock.pointer);
        std::vector<uint8_t> out(p, p + buffer->size);
        HwBufferLockRequest unlock{buffer, 0, nullptr};
        hwBufferUnlock(hw, &unlock);
        return out;
    }
    // A draw of vertices first to last - 1 with no streams yet.
    void emptyDraw(int32_t first, int32_t last) {
        DrawDescription fresh{};
        fresh.indexOffsets = gl->draw.indexOffsets;
        fresh.indexOffsetCapacity = gl->draw.indexOffsetCapacity;
        gl->draw = fresh;
        gl->draw.layoutKind = kDrawLayoutArrays;
        gl->draw.first = first;
        gl->draw.last = last;
        gl->draw.instanceCount = 1;
        gl->draw.subDrawCount = 1;
        gl->currentValueAttribMask = 0;
    }

    __DRIcontext* context = nullptr;
    GLContext* gl = nullptr;
    HwContext* hw = nullptr;
    HwUploadBuffers* set = nullptr;
    uint64_t* savedOffsets = nullptr;
    uint32_t savedCapacity = 0;
    uint64_t offsets[3] = {};
    int32_t counts[3] = {10, 20, 30};
    uint16_t indices[60] = {};
};

TEST_F(DrawBuffersTest, ClientIndicesOfAMultiDrawGoToTheIndexUpload) {
    threeClientDraws();
    hw->drawPath.drawBufferChanges = 0;
    hwUploadClientIndices(gl, hw);
    const HwDrawParams& p = hw->drawParams;
    ASSERT_NE(p.indexOffsets, nullptr);
    EXPECT_EQ(p.indexBuffer, set->indexUpload);
    EXPECT_EQ(p.indexSize, 2u);
    EXPECT_EQ(p.indexOffsets[1] - p.indexOffsets[0], 20u);
    EXPECT_EQ(p.indexOffsets[2] - p.indexOffsets[0], 60u);
    EXPECT_EQ(p.indexOffsets[3] - p.indexOffsets[0], 120u) << "one past the last draw";
    EXPECT_EQ(hw->drawPath.drawBufferChanges & 0x3, 0x3) << "buffer and size changed";
    EXPECT_FALSE(hw->drawPath.indexSetupFailed);

    // The same draw again keeps the size; the buffer is marked again only
    // because writing the indices marked its contents changed.
    hw->drawPath.drawBufferChanges = 0;
    set->indexUpload->changed = 0;
    hwUploadClientIndices(gl, hw);
    EXPECT_EQ(hw->drawPath.drawBufferChanges & kHwDrawBufferIndexSizeChanged, 0);
    EXPECT_EQ(hw->drawPath.drawBufferChanges & kHwDrawBufferIndexChanged, set->indexUpload->changed);

    // A non-indexed draw drops the index buffer.
    gl->draw.indexCountPtr = nullptr;
    hw->drawPath.drawBufferChanges = 0x1;
    hwUploadClientIndices(gl, hw);
    EXPECT_EQ(p.indexBuffer, nullptr);
    EXPECT_EQ(hw->drawPath.drawBufferChanges & 0x1, 0);
}

// An indexed draw, then a multi-draw of more sub-draws whose index upload
// is refused (the upload buffer cannot grow): the offsets array grew for
// the new draw and the old one went, so the draw parameters must not keep
// pointing at it, and the pass writes nothing that would read them. The
// next draw is placed as usual.
TEST_F(DrawBuffersTest, ARefusedIndexUploadSendsNothingOfTheDraw) {
    threeClientDraws();
    gl->draw.instanceCount = 1;
    hw->drawPath.drawDirty = kHwDrawDirtyInitial;
    hwUploadClientIndices(gl, hw);
    ASSERT_FALSE(hw->drawPath.indexSetupFailed);
    const uint32_t* before = hw->drawParams.indexOffsets;
    ASSERT_EQ(before, hw->drawPath.indexOffsets);

    // Eight draws of 600,000 indices each: more than the index upload
    // buffer holds, and its growth fails.
    constexpr int32_t kDraws = 8, kIndices = 600000;
    std::vector<uint16_t> many(kIndices, 1);
    int32_t manyCounts[kDraws];
    uint64_t manyOffsets[kDraws] = {};
    for (int32_t& c : manyCounts) c = kIndices;
    gl->draw.indices = many.data();
    gl->draw.indexCountPtr = manyCounts;
    gl->draw.indexOffsets = manyOffsets;
    gl->draw.indexOffsetCapacity = kDraws;
    gl->draw.subDrawCount = kDraws;
    gl->draw.first = 1;  // the vertex range is known: no scan
    gl->draw.last = 2;
    simGpuFailCall("qvCreateAllocation", 1, -12);
    ASSERT_EQ(hwDrawEmit(gl), 0);
    EXPECT_TRUE(hw->drawPath.indexSetupFailed);
    EXPECT_NE(hw->drawParams.indexOffsets, before) << "the parameters keep the array that was freed";
    EXPECT_EQ(hw->drawParams.indexOffsets, hw->drawPath.indexOffsets);
    EXPECT_EQ(hw->cmdBegin, nullptr) << "the refused pass wrote state";
    EXPECT_EQ(hw->drawPath.builderIndex, kDrawPacketBuilders) << "the packet is skipped";

    // The next draw places its indices and chooses its builder afresh.
    threeClientDraws();
    gl->draw.indexOffsets = offsets;
    gl->draw.indexOffsetCapacity = 3;
    gl->draw.first = gl->draw.last = 0;
    hwSetupDrawBuffers(gl, hw);
    EXPECT_FALSE(hw->drawPath.indexSetupFailed);
    hwSelectDrawPacket(gl, hw, kTriangles);
    EXPECT_LT(hw->drawPath.builderIndex, kDrawPacketBuilders);
}

// A multi-draw of more sub-draws than a command reservation can hold (six
// words each past 2^32 words): the reservation must not wrap to a small
// one the packet writes past. The draw is refused with GL_OUT_OF_MEMORY.
TEST_F(DrawBuffersTest, ADrawTooLargeForAReservationIsRefused) {
    hw->drawPath.drawKindBits = 0x1;  // indexed, direct
    hw->drawParams.drawCount = INT32_MAX;
    hw->drawParams.instanceCount = 1;
    ASSERT_GT(hwDrawPacketSize(gl, hw), uint64_t(UINT32_MAX));
    glTakeError(gl);
    EXPECT_FALSE(hwEmitDrawState(gl, hw));
    EXPECT_EQ(glTakeError(gl), uint32_t(kGLOutOfMemory));
    EXPECT_EQ(hw->cmdCur, nullptr) << "nothing is left to write the packet into";
    hw->drawParams.drawCount = 0;
}

// The emit step's share of an indexed draw of client indices: the indices
// go to the index upload buffer (read back from the GPU's memory), and the
// builder it chose writes the packet over them.
TEST_F(DrawBuffersTest, AClientIndexedDrawIsWrittenOverItsUploadedIndices) {
    const uint16_t data[9] = {0, 1, 2, 2, 1, 3, 3, 1, 4};
    int32_t drawCounts[2] = {3, 6};
    gl->draw.indices = data;
    gl->draw.indexBuffer = nullptr;
    gl->draw.indexType = kGlUnsignedShort;
    gl->draw.indexCountPtr = drawCounts;
    gl->draw.subDrawCount = 2;
    gl->draw.instanceCount = 1;
    gl->draw.primitive = kTriangles;
    offsets[0] = 0;
    offsets[1] = 6;
    hw->drawPath.drawDirty = kHwDrawDirtyInitial;
    hwSetupDrawBuffers(gl, hw);
    hwSelectDrawPacket(gl, hw, kTriangles);
    hwFillDrawParams(gl, hw);
    EXPECT_EQ(gl->draw.first, 0);
    EXPECT_EQ(gl->draw.last, 5) << "largest index 4, plus one";
    EXPECT_EQ(hwDrawPacketSize(gl, hw), 14u) << "2 + 6 per draw";

    const HwDrawParams& p = hw->drawParams;
    ASSERT_EQ(p.indexBuffer, set->indexUpload);
    const MM_ALLOCATION_V7Q* a = set->indexUpload->resource->resource->pAllocation;
    uint64_t size = 0;
    const auto* gpu = static_cast<const uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(a->hAllocation), &size));
    ASSERT_NE(gpu, nullptr);
    ASSERT_LE(uint64_t(p.indexOffsets[0]) + sizeof data, size);
    EXPECT_EQ(memcmp(gpu + p.indexOffsets[0], data, sizeof data), 0);

    uint32_t area[32] = {};
    uint32_t* saved = hw->cmdCur;
    hw->cmdCur = area;
    ASSERT_NE(gl->hooks.RenderFallback, nullptr);
    gl->hooks.RenderFallback(gl);
    const std::vector<uint32_t> words(area, hw->cmdCur);
    hw->cmdCur = saved;
    const uint32_t low = uint32_t(a->desc.gpuAddress), high = uint32_t(a->desc.gpuAddress >> 32) & 0xFF;
    const uint32_t base = p.indexOffsets[0], bytes = set->indexUpload->size;
    const std::vector<uint32_t> expected = {
        0x70000608,        // opcode 7, triangles (3 << 9), 16-bit indices (2 << 2)
        2,                 // two draws
        3,                 // first draw: three indices
        low,        high,  // the index upload buffer's address pair
        base,              // where its indices start
        bytes,             // the buffer's size
        6,                 // second draw: six indices
        low,        high,  // the same buffer
        base + 6,          // three indices further on
        bytes,             // the buffer's size
    };
    EXPECT_EQ(words, expected);
}

TEST_F(DrawBuffersTest, ElementBuffersInPlaceWhenEveryOffsetIsWhole) {
    HwBuffer elements{};
    elements.size = 4096;
    gl->draw.indices = nullptr;
    gl->draw.indexBuffer = &elements;
    gl->draw.indexType = kGlUnsignedInt;
    gl->draw.indexCountPtr = counts;
    gl->draw.subDrawCount = 2;
    gl->draw.primitive = kTriangles;
    offsets[0] = 8;
    offsets[1] = 400;
    hwUploadClientIndices(gl, hw);
    const HwDrawParams& p = hw->drawParams;
    EXPECT_EQ(p.indexBuffer, &elements);
    EXPECT_EQ(p.indexBufferSize, 4096u);
    EXPECT_EQ(p.indexOffsets[0], 8u);
    EXPECT_EQ(p.indexOffsets[1], 400u);

    offsets[1] = 402;  // half an index: the indices are copied
    hwUploadClientIndices(gl, hw);
    EXPECT_EQ(p.indexBuffer, set->indexUpload);

    // The board that reads element buffers in place gives the chip every
    // draw's offset: when the offsets array cannot grow for more draws the
    // draw is not sent, rather than read past the shorter array.
    hw->drawPath.indexSetupFailed = 0;
    hwSetupIndexBufferObject(gl, hw);
    EXPECT_FALSE(hw->drawPath.indexSetupFailed);
    EXPECT_EQ(p.indexBuffer, &elements);
    EXPECT_EQ(p.indexOffsets[1], 402u);
    const uint32_t* before = p.indexOffsets;
    uint64_t moreOffsets[40] = {};
    int32_t moreCounts[40] = {};
    gl->draw.indexOffsets = moreOffsets;
    gl->draw.indexOffsetCapacity = 40;
    gl->draw.indexCountPtr = moreCounts;
    gl->draw.subDrawCount = 40;
    vantaHeapFailAlloc(1);
    hwSetupIndexBufferObject(gl, hw);
    vantaHeapFailAlloc(0);
    EXPECT_TRUE(hw->drawPath.indexSetupFailed);
    EXPECT_EQ(p.indexOffsets, before);
    gl->draw.indexOffsets = offsets;
    gl->draw.indexOffsetCapacity = 3;
    hw->draw.indexBufferBinding.buffer = nullptr;
    hw->drawParams.indexBuffer = nullptr;
}

TEST_F(DrawBuffersTest, LineLoopsWithRestartAreRewrittenOnChipsThatNeedIt) {
    hw->part.device->hw->drawCaps |= kHwDrawCapLoopRestartRewrite;
    gl->state.enables.primitiveRestartFixedIndex = 1;
    for (int32_t n : {9, 8}) {
        threeClientDraws();
        gl->draw.primitive = kLineLoop;
        counts[0] = n;
        counts[1] = counts[2] = 8;
        hw->drawPath.drawDirty = 0;
        hwUploadClientIndices(gl, hw);
        if (n == 9) {
            EXPECT_EQ(gl->draw.primitive, kLineStrip);
            EXPECT_EQ(hw->drawPath.drawDirty & kHwDrawDirtyPrimitive, kHwDrawDirtyPrimitive);
            EXPECT_EQ(counts[0], 11) << "nine indices, the first again, a restart";
        } else {
            EXPECT_EQ(gl->draw.primitive, kLineLoop) << "no draw of more than 8 indices";
            EXPECT_EQ(hw->drawPath.drawDirty, 0);
        }
    }
    hw->part.device->hw->drawCaps &= ~kHwDrawCapLoopRestartRewrite;
    gl->state.enables.primitiveRestartFixedIndex = 0;
}

TEST_F(DrawBuffersTest, IndirectRecordsFromClientMemory) {
    threeClientDraws();
    // Three element records at stride 40 (the last words unused).
    uint32_t records[30] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        records[10 * i + 0] = 5 + i;  // count
        records[10 * i + 1] = 2;      // instances
        records[10 * i + 2] = 4 * i;  // first index
        records[10 * i + 3] = 100;    // base vertex
        records[10 * i + 4] = 7;      // base instance
    }
    int32_t baseVertices[3] = {};
    gl->drawCall.isIndirect = 1;
    gl->drawCall.indirect = records;
    gl->drawCall.indirectStride = 40;
    gl->draw.baseVertexPtr = baseVertices;
    hwReadIndirectRecords(gl, hw);
    EXPECT_EQ(counts[1], 6);
    EXPECT_EQ(offsets[2], 16u) << "first index 8 of 2-byte indices";
    EXPECT_EQ(baseVertices[2], 100);
    EXPECT_EQ(gl->drawCall.baseInstance, 7);
    EXPECT_EQ(gl->draw.instanceCount, 2);

    hw->drawPath.drawBufferChanges = 0;
    hwSetupIndirectBuffer(gl, hw);
    const HwDrawParams& p = hw->drawParams;
    EXPECT_EQ(p.indirectBuffer, set->auxiliary);
    EXPECT_EQ(p.indirectStride, 40u);
    EXPECT_EQ(hw->drawPath.drawBufferChanges & 0x14, 0x14);

    // A client size past 32 bits is refused: the fields stay.
    HwBuffer* before = p.indirectBuffer;
    const uint32_t offsetBefore = p.indirectOffset;
    gl->drawCall.indirectStride = 0x40000000;
    gl->draw.subDrawCount = 8;
    hwSetupIndirectBuffer(gl, hw);
    EXPECT_EQ(p.indirectBuffer, before);
    EXPECT_EQ(p.indirectOffset, offsetBefore);
    EXPECT_EQ(p.indirectStride, 40u);

    // A direct draw after it drops the buffer and marks the offset.
    gl->drawCall.isIndirect = 0;
    gl->drawCall.indirect = nullptr;
    hw->drawPath.drawBufferChanges = 0x1C;
    hwSetupIndirectBuffer(gl, hw);
    EXPECT_EQ(p.indirectBuffer, nullptr);
    EXPECT_EQ(hw->drawPath.drawBufferChanges, kHwDrawBufferIndirectOffsetChanged);
    gl->drawCall = DrawCallRecord{};
}

// Records in a bound GL_DRAW_INDIRECT_BUFFER are read only where they lie
// whole inside the buffer, from the draw's offset on: the sub-draws past
// the buffer's end keep what they had.
TEST_F(DrawBuffersTest, IndirectRecordsAreReadOnlyInsideTheirBuffer) {
    // Two element records at stride 40; the buffer ends with the second.
    uint32_t records[15] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        records[10 * i + 0] = 5 + i;  // count
        records[10 * i + 1] = 1;      // instances
        records[10 * i + 2] = i;      // first index
    }
    HwBuffer* held = gpuBuffer(records, 60);
    ASSERT_NE(held, nullptr);
    const GLuint name = boundBuffer(gl, kBufferArray)->head.name;
    implBindBuffer(gl, 0, name, kBufferDrawIndirect);
    const struct {
        uintptr_t offset;
        int32_t counts[3];  // after the read; 10, 20 and 30 before
    } rows[] = {
        {0, {5, 6, 30}},     // the third record would start at 80
        {40, {6, 20, 30}},   // from the second record on: only it
        {44, {10, 20, 30}},  // a record cut by the end is not read
        {60, {10, 20, 30}},  // an offset at the end reads nothing
        {4096, {10, 20, 30}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.offset);
        threeClientDraws();
        counts[0] = 10, counts[1] = 20, counts[2] = 30;
        gl->drawCall.isIndirect = 1;
        gl->drawCall.indirect = reinterpret_cast<const void*>(r.offset);
        gl->drawCall.indirectStride = 40;
        hwReadIndirectRecords(gl, hw);
        EXPECT_EQ(std::vector<int32_t>(counts, counts + 3), std::vector<int32_t>(r.counts, r.counts + 3));
    }
    gl->drawCall = DrawCallRecord{};
}

TEST_F(DrawBuffersTest, IndexRangeScan) {
    gl->state.enables.primitiveRestartFixedIndex = 1;
    const uint16_t data[] = {5, 0xFFFF, 9, 3, 7, 2};
    const uint64_t offs[] = {0, 6};
    const int32_t cnt[] = {3, 3};
    const int32_t bases[] = {10, 0};
    uint32_t start = 0, end = 0;
    ASSERT_TRUE(hwScanIndexRange(gl, 2, reinterpret_cast<const uint8_t*>(data), offs, cnt, kGlUnsignedShort, &start,
                                 &end, bases));
    EXPECT_EQ(start, 2u);  // 2 of the second draw
    EXPECT_EQ(end, 20u);   // 9 + 10 of the first, plus one
    // A range that does not fit 32 bits draws nothing.
    const uint32_t big[] = {0xFFFFFFFE};
    const int32_t one[] = {1};
    const int32_t bias[] = {5};
    gl->state.enables.primitiveRestartFixedIndex = 0;
    EXPECT_FALSE(hwScanIndexRange(gl, 1, reinterpret_cast<const uint8_t*>(big), nullptr, one, kGlUnsignedInt, &start,
                                  &end, bias));
}

// One attribute, in a buffer or in client memory, and what the vertex
// input makes of it: fetched in place or copied, its format, the inputs
// the vertex shader converts, and the bytes the chip then reads.
// A buffer-object stream whose slot holds no hardware buffer yet: the
// draw makes one from the stream's client data, puts it in the slot and
// binds it from its start. When that fails the stream is uploaded as
// client memory; without client data nothing is read. On board 18 an
// element buffer without storage gets one made from the client indices the
// same way and is read in place.
TEST_F(DrawBuffersTest, EmptyBufferSlotsAreFilledFromClientData) {
    constexpr uint32_t kFloat = 0x1406, kSlot = 3;
    std::vector<float> client(4 * 4);
    for (size_t i = 0; i < client.size(); ++i) client[i] = float(i);
    const struct {
        const char* what;
        bool clientData, creationFails;
        bool made;  // the slot got a buffer, bound at offset 0
    } rows[] = {
        {"made from the client data", true, false, true},
        {"made, creation refused: uploaded", true, true, false},
        {"no client data: nothing read", false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        void* slot = nullptr;
        emptyDraw(0, 4);
        DrawDescription& d = gl->draw;
        d.bindingCount = 1;
        VertexBinding& b = d.bindings[0];
        b.elementCount = 1;
        b.stride = 16;
        b.bufferObject = 1;
        b.bufferSlot = &slot;
        b.base = r.clientData ? uint64_t(uintptr_t(client.data())) : 0;
        DrawStream& a = b.elements[0];
        a.attribIndex = kSlot;
        a.offset = 0;  // from the stream's base
        a.components = 4;
        a.type = kFloat;
        a.size = 16;
        HwVertexInputState& v = hw->drawPath.vertexInput;
        v = HwVertexInputState{};
        if (r.creationFails) simGpuFailCall("qvCreateAllocation", 1, -12);
        hwSetupVertexInputs(gl, hw);
        ASSERT_EQ(v.bindingCount, 1u);
        auto* made = static_cast<HwBuffer*>(slot);
        if (r.made) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(v.bindings[0].buffer, made);
            EXPECT_EQ(v.bindingOffsets[0], 0u);
            EXPECT_EQ(v.bindings[0].stride, 16u);
            EXPECT_EQ(cpuBytes(made), std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(client.data()),
                                                           reinterpret_cast<const uint8_t*>(client.data()) + 64));
            hwBufferDestroyResource(hw, &made);
        } else {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(v.bindings[0].buffer, set->current) << "uploaded as client memory";
        }
        d.bindings[0] = VertexBinding{};
    }

    // Board 18: the element buffer's empty slot.
    GLDeviceHw* device = hw->part.device->hw;
    const uint32_t savedBoard = device->adapter.deviceId;
    device->adapter.deviceId = 18;
    threeClientDraws();
    void* elementSlot = nullptr;
    gl->draw.indexBufferSlot = &elementSlot;
    gl->draw.first = 0, gl->draw.last = 3;
    hwSetupDrawBuffers(gl, hw);
    device->adapter.deviceId = savedBoard;
    auto* elements = static_cast<HwBuffer*>(elementSlot);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(hw->drawParams.indexBuffer, elements) << "read in place";
    EXPECT_EQ(elements->size, 20u) << "the first draw's ten indices";
    EXPECT_EQ(cpuBytes(elements), std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(indices),
                                                       reinterpret_cast<const uint8_t*>(indices) + 20));
    gl->draw.indexBuffer = nullptr;
    gl->draw.indexBufferSlot = nullptr;
    hw->drawParams.indexBuffer = nullptr;
    hw->draw.indexBufferBinding.buffer = nullptr;
    hwBufferDestroyResource(hw, &elements);
}

TEST_F(DrawBuffersTest, VertexAttributesInPlaceOrCopied) {
    constexpr uint32_t kFloat = 0x1406, kUnsignedByte = 0x1401, kInt = 0x1404, kUnsignedInt = 0x1405, kDouble = 0x140A;
    constexpr uint32_t kSlot = 3;  // the colour attribute, read by slot 3
    struct Row {
        const char* what;
        bool inBuffer;
        uint32_t stride, offset;
        int32_t components;
        uint32_t type;
        uint8_t normalized, integer, isLong;
        bool inPlace;
        uint32_t format;
        uint16_t snorm32, uscaled32, shortNorm;
    };
    const Row rows[] = {
        {"float at 4 in place", true, 16, 4, 3, kFloat, 0, 0, 0, true, HSF_R32G32B32_FLOAT, 0, 0, 0},
        {"float at 2 repacked", true, 16, 2, 3, kFloat, 0, 0, 0, false, HSF_R32G32B32_FLOAT, 0, 0, 0},
        {"bytes with stride 4095 in place", true, 4095, 0, 4, kUnsignedByte, 1, 0, 0, true, HSF_R8G8B8A8_UNORM, 0, 0,
         0},
        {"bytes with stride 4096 repacked", true, 4096, 0, 4, kUnsignedByte, 1, 0, 0, false, HSF_R8G8B8A8_UNORM, 0, 0,
         0},
        {"doubles of a float pointer repacked", true, 16, 0, 2, kDouble, 0, 0, 0, false, HSF_R32G32_FLOAT, 0, 0, 0},
        {"doubles of a 64-bit pointer in place", true, 16, 0, 2, kDouble, 0, 0, 1, true, HSF_R64G64_FLOAT, 0, 0, 0},
        // a stride the chip cannot fetch doubles at: packed, still doubles
        {"doubles of a 64-bit pointer at stride 28 repacked", true, 28, 0, 2, kDouble, 0, 0, 1, false, HSF_R64G64_FLOAT,
         0, 0, 0},
        {"normalized ints fetched raw", true, 8, 0, 2, kInt, 1, 0, 0, true, HSF_R32G32_SINT, 1 << kSlot, 0, 1 << kSlot},
        {"scaled unsigned ints fetched raw", true, 16, 0, 4, kUnsignedInt, 0, 0, 0, true, HSF_R32G32B32A32_UINT, 0,
         1 << kSlot, 0},
        {"client floats copied", false, 12, 0, 3, kFloat, 0, 0, 0, false, HSF_R32G32B32_FLOAT, 0, 0, 0},
    };
    // Four vertices of 16 bytes (4096 for the widest stride): every byte its
    // own value; doubles 1.5, -2.25 per vertex where the row reads doubles.
    std::vector<uint8_t> data(4 * 4096 + 16);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
    for (const Row& r : rows) {
        std::vector<uint8_t> bytes = data;
        if (r.type == kDouble)
            for (uint32_t v = 0; v < 4; ++v) {
                const double pair[2] = {1.5 + v, -2.25};
                memcpy(bytes.data() + v * r.stride + r.offset, pair, sizeof pair);
            }
        HwBuffer* buffer = r.inBuffer ? gpuBuffer(bytes.data(), int64_t(bytes.size())) : nullptr;
        ASSERT_TRUE(!r.inBuffer || (buffer && buffer->resource)) << r.what;
        emptyDraw(0, 4);
        DrawDescription& d = gl->draw;
        d.bindingCount = 1;
        VertexBinding& b = d.bindings[0];
        b.elementCount = 1;
        b.stride = r.stride;
        b.buffer = buffer;
        b.bufferObject = r.inBuffer;
        b.base = r.inBuffer ? 0 : uint64_t(uintptr_t(bytes.data()));
        DrawStream& a = b.elements[0];
        a.attribIndex = kSlot;
        a.offset = r.offset;
        a.components = r.components;
        a.type = r.type;
        a.size = r.components * (r.type == kDouble ? 8 : r.type == kUnsignedByte ? 1 : 4);
        a.normalized = r.normalized;
        a.integer = r.integer;
        a.isLong = r.isLong;
        HwVertexInputState& v = hw->drawPath.vertexInput;
        v = HwVertexInputState{};
        hw->draw.shaderKeyChanged = 0;
        hwSetupVertexInputs(gl, hw);

        const uint32_t packed = uint32_t(a.size);
        EXPECT_EQ(v.elements[kSlot].descriptor, hwElementDescriptor(0, r.format, 0, 0)) << r.what;
        EXPECT_EQ(v.elementDirty, 1u << kSlot) << r.what;
        EXPECT_EQ(v.bindingCount, 1u) << r.what;
        EXPECT_EQ(v.bindingBufferDirty & 1, 1) << r.what;
        EXPECT_EQ(v.snorm32Inputs, r.snorm32) << r.what;
        EXPECT_EQ(v.uscaled32Inputs, r.uscaled32) << r.what;
        EXPECT_EQ(v.shortNormInputs, r.shortNorm) << r.what;
        const bool converted = r.snorm32 || r.uscaled32;
        EXPECT_EQ((v.vertexInputFlags & 0x04) != 0, converted) << r.what;
        EXPECT_EQ((hw->draw.shaderKeyChanged & kHwVertexKeyChanged) != 0, converted) << r.what;
        if (r.inPlace) {
            EXPECT_EQ(v.bindings[0].buffer, buffer) << r.what;
            EXPECT_EQ(v.bindingOffsets[0], r.offset) << r.what;
            EXPECT_EQ(v.bindings[0].stride, r.stride) << r.what;
            continue;
        }
        // Copied: the upload buffer at the entry's place, the bytes there.
        ASSERT_EQ(v.bindings[0].buffer, set->current) << r.what;
        std::vector<uint8_t> expected;
        if (!r.inBuffer) {
            // The stream up to the end of its last vertex's attribute.
            EXPECT_EQ(v.bindings[0].stride, r.stride) << r.what;
            expected.assign(bytes.begin(), bytes.begin() + 3 * r.stride + packed);
        } else {
            EXPECT_EQ(v.bindings[0].stride, packed) << r.what;
            for (uint32_t vertex = 0; vertex < 4; ++vertex) {
                const uint8_t* from = bytes.data() + vertex * r.stride + r.offset;
                if (r.type == kDouble && !r.isLong) {
                    // Doubles as floats, at the element's start.
                    const float pair[2] = {1.5f + float(vertex), -2.25f};
                    const auto* raw = reinterpret_cast<const uint8_t*>(pair);
                    EXPECT_EQ(gpuBytes(set->current, v.bindingOffsets[0] + vertex * packed, sizeof pair),
                              std::vector<uint8_t>(raw, raw + sizeof pair))
                        << r.what << ", vertex " << vertex;
                    continue;
                }
                expected.insert(expected.end(), from, from + packed);
            }
        }
        if (!expected.empty()) {
            EXPECT_EQ(gpuBytes(set->current, v.bindingOffsets[0], expected.size()), expected) << r.what;
        }
    }
}

// Current values, edge flags and point sizes: each one binding of the
// pass's one upload, after the current-value block of 1024 bytes.
TEST_F(DrawBuffersTest, CurrentValuesEdgeFlagsAndPointSizesAreUploaded) {
    emptyDraw(10, 20);
    CurrentAttribSlot* current = gl->state.current.attribs;
    ASSERT_NE(current, nullptr);
    for (uint32_t i : {1u, 3u, 5u}) current[i] = {float(i), 0.5f, -1.0f, 2.0f};
    gl->currentValueAttribMask = (1u << 1) | (1u << 3) | (1u << 5);
    // The flags from vertex 0 (the draw's pointer), of which 10-19 are read.
    uint8_t flags[20];
    float sizes[10];
    for (uint32_t i = 0; i < 20; ++i) flags[i] = uint8_t(i % 3 == 0);
    for (uint32_t i = 0; i < 10; ++i) sizes[i] = 1.0f + float(i);
    gl->draw.layoutKind = kDrawLayoutImmediate;
    gl->draw.edgeFlags = flags;
    gl->draw.pointSizes = sizes;
    HwVertexInputState& v = hw->drawPath.vertexInput;
    v = HwVertexInputState{};
    v.vertexInputFlags = 0x80;  // the vertex shader reads point sizes
    hwSetupVertexInputs(gl, hw);

    const struct {
        uint32_t slot;
        uint64_t descriptor;
    } elements[] = {
        {1, hwElementDescriptor(0, HSF_R32G32B32A32_FLOAT, 0, 32)},   // current value 1, binding 0
        {3, hwElementDescriptor(0, HSF_R32G32B32A32_FLOAT, 0, 96)},   // current value 3
        {5, hwElementDescriptor(0, HSF_R32G32B32A32_FLOAT, 0, 160)},  // current value 5
        {17, hwElementDescriptor(1, HSF_R8_UINT, 0, 0)},              // edge flags, binding 1
        {31, hwElementDescriptor(2, HSF_R32G32B32A32_FLOAT, 0, 0)},   // point sizes, binding 2
    };
    for (const auto& e : elements) EXPECT_EQ(v.elements[e.slot].descriptor, e.descriptor) << e.slot;
    EXPECT_EQ(v.elementDirty, (1u << 1) | (1u << 3) | (1u << 5) | (1u << 17) | (1u << 31));
    ASSERT_EQ(v.bindingCount, 3u);
    for (uint32_t b = 0; b < 3; ++b) EXPECT_EQ(v.bindings[b].buffer, set->current) << b;
    EXPECT_EQ(v.bindings[0].stride, 0u) << "every vertex reads the same values";
    EXPECT_EQ(v.bindings[1].stride, 1u);
    EXPECT_EQ(v.bindings[2].stride, 4u);
    const uint32_t base = v.bindingOffsets[0];
    EXPECT_EQ(v.bindingOffsets[1], base + 1024);
    EXPECT_EQ(v.bindingOffsets[2], base + 1024 + 20) << "a flag byte for each of vertices 0-19";

    const std::vector<uint8_t> block = gpuBytes(set->current, base, 1024);
    ASSERT_EQ(block.size(), 1024u);
    for (uint32_t i : {1u, 3u, 5u}) EXPECT_EQ(memcmp(block.data() + 32 * i, &current[i], 16), 0) << i;
    EXPECT_EQ(gpuBytes(set->current, base + 1024 + 10, 10), std::vector<uint8_t>(flags + 10, flags + 20));
    const auto* raw = reinterpret_cast<const uint8_t*>(sizes);
    EXPECT_EQ(gpuBytes(set->current, base + 1044, 40), std::vector<uint8_t>(raw, raw + 40));
    gl->currentValueAttribMask = 0;
}

// A generic attribute the double commands set last is read as four 64-bit
// values over its whole slot; its neighbour keeps four floats.
TEST_F(DrawBuffersTest, DoubleCurrentValuesFillTheirSlot) {
    emptyDraw(0, 3);
    CurrentState& current = gl->state.current;
    ASSERT_NE(current.genericDoubles, nullptr);
    current.genericAttribs[2] = {1.0f, 2.0f, 3.0f, 4.0f};
    current.genericAttribKinds[2] = kGenericValueWords;
    const CurrentAttribDoubles doubles{1.0 + 1e-12, -2.0, 0.0, 1.0};
    current.genericDoubles[3] = doubles;
    current.genericAttribKinds[3] = kGenericValueDoubles;
    const uint32_t slot2 = kCurrentAttribGeneric0 + 2, slot3 = kCurrentAttribGeneric0 + 3;
    gl->currentValueAttribMask = (1u << slot2) | (1u << slot3);
    HwVertexInputState& v = hw->drawPath.vertexInput;
    v = HwVertexInputState{};
    hwSetupVertexInputs(gl, hw);

    EXPECT_EQ(v.elements[slot2].descriptor, hwElementDescriptor(0, HSF_R32G32B32A32_FLOAT, 0, 32 * slot2));
    EXPECT_EQ(v.elements[slot3].descriptor, hwElementDescriptor(0, HSF_R64G64B64A64_FLOAT, 0, 32 * slot3));
    const std::vector<uint8_t> block = gpuBytes(set->current, v.bindingOffsets[0], 1024);
    ASSERT_EQ(block.size(), 1024u);
    EXPECT_EQ(memcmp(block.data() + 32 * slot2, &current.genericAttribs[2], 16), 0);
    EXPECT_EQ(memcmp(block.data() + 32 * slot3, &doubles, 32), 0);
    current.genericAttribKinds[3] = kGenericValueWords;
    gl->currentValueAttribMask = 0;
}

// Two identical draws from buffers: the second raises no dirty bit, whether
// the arrays are known unchanged (the streams are only rebound) or not.
TEST_F(DrawBuffersTest, AnIdenticalBufferDrawRaisesNoDirtyBit) {
    const std::vector<uint8_t> bytes(256, 1);
    HwBuffer* positions = gpuBuffer(bytes.data(), 256);
    HwBuffer* colours = gpuBuffer(bytes.data(), 256);
    ASSERT_TRUE(positions && colours);
    VertexArrayContext* arrays = vertexArraysOf(gl);
    ASSERT_NE(arrays, nullptr);
    for (const bool stable : {false, true}) {
        emptyDraw(0, 3);
        DrawDescription& d = gl->draw;
        d.formatsDirect = 1;
        d.bindingCount = 2;
        HwBuffer* buffers[2] = {positions, colours};
        for (uint32_t s = 0; s < 2; ++s) {
            VertexBinding& b = d.bindings[s];
            b.elementCount = 1;
            b.stride = 16;
            b.buffer = buffers[s];
            b.bufferObject = 1;
            b.elements[0].attribIndex = uint8_t(s == 0 ? 0 : 3);
            b.elements[0].offset = 16 * s;
            b.elements[0].components = 4;
            b.elements[0].type = 0x1406;
            b.elements[0].size = 16;
        }
        HwVertexInputState& v = hw->drawPath.vertexInput;
        v = HwVertexInputState{};
        arrays->arraysStable = 0;
        hwSetupVertexInputs(gl, hw);
        EXPECT_EQ(v.elements[3].descriptor, hwElementDescriptor(1, HSF_R32G32B32A32_FLOAT, 0, 0));
        EXPECT_EQ(v.bindingOffsets[1], 16u);
        EXPECT_EQ(v.bindingBufferDirty, 0x3);
        EXPECT_EQ(v.inputsValid, 1);
        v.elementDirty = 0;
        v.bindingBufferDirty = v.bindingOffsetDirty = v.bindingStrideDirty = 0;
        v.flaggedCountDirty = 0;
        positions->changed = colours->changed = 0;
        arrays->arraysStable = stable;
        hwSetupVertexInputs(gl, hw);
        EXPECT_EQ(v.elementDirty | v.bindingBufferDirty | v.bindingOffsetDirty | v.bindingStrideDirty, 0u)
            << (stable ? "rebound" : "set up again");
        // A buffer whose contents changed is bound again.
        positions->changed = 1;
        hwSetupVertexInputs(gl, hw);
        EXPECT_EQ(v.bindingBufferDirty, 0x1);
    }
    arrays->arraysStable = 0;
}

// The bound vertex program's input map places each attribute: a mapped one
// at its slot (bit 31 from the program's input mask, which may be empty), an
// unread one nowhere; generic attribute 0 and the position alias, so either
// without a slot takes the other's. Without a vertex program every
// attribute is read at its own slot.
TEST_F(DrawBuffersTest, TheProgramsInputMapPlacesAttributes) {
    const std::vector<uint8_t> bytes(256, 1);
    HwBuffer* buffer = gpuBuffer(bytes.data(), 256);
    ASSERT_NE(buffer, nullptr);
    int32_t map[32];
    for (int32_t& m : map) m = -1;
    map[0] = 5;
    map[3] = 1;
    int32_t genericOnly[32];
    for (int32_t& m : genericOnly) m = -1;
    genericOnly[16] = 2;
    constexpr uint64_t kAbsent = ~uint64_t(0);
    const struct {
        const char* what;
        int32_t* map;
        uint32_t inputMask;
        uint8_t attributes[3];
    } cases[] = {
        {"mapped", map, 1u << 3, {3, 7, 16}},
        {"mapped, no input bits", map, 0, {3, 7, 16}},
        {"no vertex program", nullptr, 0, {3, 7, 16}},
        {"the position read as generic attribute 0", genericOnly, 0, {0, 7, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t want[32];  // the descriptor of each slot (kAbsent: none)
        for (uint64_t& w : want) w = kAbsent;
        const auto desc = [](uint32_t flag, uint32_t offset) {
            return hwElementDescriptor(0, HSF_R32G32B32A32_FLOAT, flag, offset);
        };
        if (c.map == map) {
            want[1] = desc(c.inputMask ? 1 : 0, 0);
            want[5] = desc(0, 32);
        } else if (!c.map) {
            for (uint32_t i = 0; i < 3; ++i) want[c.attributes[i]] = desc(0, 16 * i);
        } else {
            want[2] = desc(0, 0);
        }
        emptyDraw(0, 3);
        DrawDescription& d = gl->draw;
        d.formatsDirect = 1;
        d.bindingCount = 1;
        VertexBinding& b = d.bindings[0];
        b.elementCount = 3;
        b.stride = 48;
        b.buffer = buffer;
        b.bufferObject = 1;
        for (uint32_t i = 0; i < 3; ++i) {
            DrawStream& a = b.elements[i];
            a.attribIndex = c.attributes[i];
            a.offset = 16 * i;
            a.components = 4;
            a.type = 0x1406;
            a.size = 16;
        }
        hw->vertexInputs = c.map;
        hw->vertexInputMask = c.inputMask;
        HwVertexInputState& v = hw->drawPath.vertexInput;
        v = HwVertexInputState{};
        hwSetupVertexInputs(gl, hw);
        uint32_t dirty = 0;
        for (uint32_t slot = 0; slot < 32; ++slot) {
            if (want[slot] == kAbsent) {
                EXPECT_EQ(v.elements[slot].descriptor, 0u) << "slot " << slot;
                continue;
            }
            EXPECT_EQ(v.elements[slot].descriptor, want[slot]) << "slot " << slot;
            dirty |= 1u << slot;
        }
        EXPECT_EQ(v.elementDirty, dirty);
        EXPECT_EQ(v.flaggedElementCount, c.inputMask ? 1u : 0u);
        EXPECT_EQ(v.bindingCount, 1u);
    }
    hw->vertexInputs = nullptr;
    hw->vertexInputMask = 0;
}

// Generic attribute 0 without a slot of its own shares the position's: its
// current value must not replace the position array fetched there, while
// the other current values still fill their slots.
TEST_F(DrawBuffersTest, ACurrentValueLeavesAFetchedArrayInItsSlot) {
    const std::vector<uint8_t> bytes(256, 1);
    HwBuffer* buffer = gpuBuffer(bytes.data(), 256);
    ASSERT_NE(buffer, nullptr);
    int32_t map[32];
    for (int32_t& m : map) m = -1;
    map[0] = 0;
    map[3] = 1;
    emptyDraw(0, 3);
    DrawDescription& d = gl->draw;
    d.formatsDirect = 1;
    d.bindingCount = 1;
    VertexBinding& b = d.bindings[0];
    b.elementCount = 1;
    b.stride = 16;
    b.buffer = buffer;
    b.bufferObject = 1;
    DrawStream& a = b.elements[0];
    a.attribIndex = 0;
    a.components = 4;
    a.type = 0x1406;
    a.size = 16;
    hw->vertexInputs = map;
    hw->vertexInputMask = 1u << 0 | 1u << 3;
    gl->currentValueAttribMask = 1u << 3 | 1u << 16;
    HwVertexInputState& v = hw->drawPath.vertexInput;
    v = HwVertexInputState{};
    hwSetupVertexInputs(gl, hw);
    EXPECT_EQ(v.elements[0].descriptor, hwElementDescriptor(0, HSF_R32G32B32A32_FLOAT, 1, 0)) << "the position array";
    EXPECT_EQ(v.elements[1].descriptor, hwElementDescriptor(1, HSF_R32G32B32A32_FLOAT, 1, 96)) << "current colour";
    EXPECT_EQ(v.bindingCount, 2u);
    gl->currentValueAttribMask = 0;
    hw->vertexInputs = nullptr;
    hw->vertexInputMask = 0;
}

// A draw that takes its vertex count from a transform-feedback object reads
// the bytes its stream's buffer took from the counters' copy: whole
// vertices past the bound offset. Without a copy, with one the last end
// could not make (it holds an earlier capture's counts), or with nothing
// written past the offset, the count stays.
TEST_F(DrawBuffersTest, FeedbackDrawsCountTheCapturedVertices) {
    TransformFeedbackState* x = gl->modules.transformFeedback;
    ASSERT_NE(x, nullptr);
    struct Row {
        const char* what;
        bool copy;
        bool current;  // the last end's copy landed
        uint32_t written;
        int32_t count;
        int64_t known;
    };
    const Row rows[] = {
        {"five whole vertices", true, true, 8 + 12 * 5 + 4, 5, 8 + 12 * 5 + 4},
        {"nothing past the offset", true, true, 8, 4, 8},
        {"no copy of the counters", false, false, 0, 4, kHwFeedbackSizeUnknown},
        {"a copy the last end did not make", true, false, 8 + 12 * 5 + 4, 4, kHwFeedbackSizeUnknown},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Buffer 2 takes stream 1, bound at offset 8 with 12-byte vertices.
        uint8_t counters[4 * kHwFeedbackCounterStride] = {};
        memcpy(counters + 2 * kHwFeedbackCounterStride, &r.written, sizeof r.written);
        HwBuffer* copy = r.copy ? gpuBuffer(counters, sizeof counters) : nullptr;
        ASSERT_TRUE(!r.copy || copy);
        HwTransformFeedback record{};
        record.knownFilledSize = kHwFeedbackSizeUnknown;
        record.streamBuffer[1] = 2;
        record.buffers[2].offset = 8;
        record.words[2].stride = 12;
        record.results = copy ? copy->resource->resource : nullptr;
        record.resultsCurrent = r.current ? 1 : 0;
        TransformFeedbackObject object{};
        object.hardware = &record;
        x->drawSource = &object;
        x->drawSourceStream = 1;

        emptyDraw(0, 0);
        int32_t first = 0, count = 4;
        gl->draw.firsts = &first;
        gl->draw.counts = &count;
        hwSetupDrawBuffers(gl, hw);
        EXPECT_EQ(hw->draw.drawSourceFeedback, &record);
        EXPECT_EQ(hw->draw.drawSourceStream, 1u);
        EXPECT_EQ(count, r.count);
        EXPECT_EQ(gl->draw.last, r.count);
        EXPECT_EQ(record.knownFilledSize, r.known);
        hwSelectDrawPacket(gl, hw, kTriangles);
        EXPECT_EQ(hw->drawPath.drawKindBits & 0x4, 0x4);

        x->drawSource = nullptr;
        x->drawSourceStream = 0;
        gl->draw.counts = nullptr;
        gl->draw.firsts = nullptr;
        hwNoteFeedbackSource(gl, hw);
        EXPECT_EQ(hw->draw.drawSourceFeedback, nullptr);
    }
}

// Board 18 keeps the first general set-up of a block in the block's record
// (streams' elements and bindings, offsets included) and replays it on the
// block's later draws, undoing what other draws left. Other boards leave
// the record alone.
TEST_F(DrawBuffersTest, TheKeptVertexInputOfABlockIsReplayed) {
    const std::vector<uint8_t> bytes(256, 3);
    HwBuffer* buffer = gpuBuffer(bytes.data(), 256);
    ASSERT_NE(buffer, nullptr);
    std::vector<float> client(3 * 4, 0.5f);
    GLDeviceHw* device = hw->part.device->hw;
    const uint32_t savedBoard = device->adapter.deviceId;
    for (const uint32_t board : {18u, 0u}) {
        SCOPED_TRACE(board);
        device->adapter.deviceId = board;
        HwVertexInputCache cache{};
        gl->cachedStreamRecord = reinterpret_cast<uint32_t*>(&cache);
        emptyDraw(0, 3);
        DrawDescription& d = gl->draw;
        d.bindingCount = 2;
        VertexBinding& inBuffer = d.bindings[0];
        inBuffer.elementCount = 1;
        inBuffer.stride = 16;
        inBuffer.buffer = buffer;
        inBuffer.bufferObject = 1;
        inBuffer.elements[0] = DrawStream{0, 0, 0, 4, 16, 0x1406, 0, 0, 0, 0};
        VertexBinding& fromClient = d.bindings[1];
        fromClient.elementCount = 1;
        fromClient.stride = 16;
        fromClient.base = uint64_t(uintptr_t(client.data()));
        fromClient.elements[0] = DrawStream{1, 3, fromClient.base, 4, 16, 0x1406, 0, 0, 0, 0};
        HwVertexInputState& v = hw->drawPath.vertexInput;
        v = HwVertexInputState{};
        hwSetupVertexInputs(gl, hw);
        ASSERT_EQ(v.bindingCount, 2u);
        ASSERT_EQ(v.bindings[1].buffer, set->current);
        if (board != 18) {
            EXPECT_EQ(cache.filled, 0u);
            continue;
        }
        EXPECT_EQ(cache.filled, 1u);
        EXPECT_EQ(cache.elementCount, 4u);
        EXPECT_EQ(cache.bindingCount, 2u);
        for (uint32_t slot : {0u, 3u}) EXPECT_EQ(cache.elements[slot].descriptor, v.elements[slot].descriptor);
        EXPECT_EQ(cache.bindings[0].buffer, buffer);
        EXPECT_EQ(cache.bindings[1].buffer, set->current);
        EXPECT_EQ(cache.bindings[1].offset, v.bindingOffsets[1]);
        EXPECT_EQ(cache.bindings[1].stride, 16u);
        const HwVertexInputState kept = v;

        // Another draw's state: a binding moved, an element and a binding
        // more. The replay restores the block's and marks what it changes.
        v.bindingOffsets[0] = 64;
        hwStoreVertexElement(v, 9, hwElementDescriptor(2, HSF_R32G32B32A32_FLOAT, 0, 0), 0);
        v.bindings[2] = {buffer, 16};
        v.bindingCount = 3;
        v.elementDirty = v.bindingBufferDirty = v.bindingOffsetDirty = v.bindingStrideDirty = 0;
        buffer->changed = 0;
        set->current->changed = 0;
        hwSetupVertexInputs(gl, hw);
        EXPECT_EQ(v.bindingCount, 2u);
        EXPECT_EQ(v.bindingOffsets[0], 0u);
        EXPECT_EQ(v.bindingOffsets[1], kept.bindingOffsets[1]);
        EXPECT_EQ(v.bindings[2].buffer, nullptr);
        EXPECT_EQ(v.elements[9].descriptor, 0u);
        for (uint32_t slot : {0u, 3u}) EXPECT_EQ(v.elements[slot].descriptor, kept.elements[slot].descriptor);
        EXPECT_EQ(v.elementDirty, 1u << 9);
        EXPECT_EQ(v.bindingOffsetDirty, 0x1);
        EXPECT_EQ(v.bindingBufferDirty, 0x4);
    }
    device->adapter.deviceId = savedBoard;
    gl->cachedStreamRecord = nullptr;
}

// A vertex program that reads the current values through constants of its
// own gets no current-value binding, in either set-up, and a buffer-only
// set-up with current values is not reused as it stands.
TEST_F(DrawBuffersTest, AProgramReadingCurrentValuesItselfGetsNoConstantBinding) {
    dritest::useAssemblyVertexProgram(gl);
    ProgramObject* program = nullptr;
    getActiveStageProgram(gl, &program, kStageVertex);
    ASSERT_NE(program, nullptr);
    const std::vector<uint8_t> bytes(64, 1);
    HwBuffer* buffer = gpuBuffer(bytes.data(), 64);
    ASSERT_NE(buffer, nullptr);
    for (const bool ownConstants : {false, true}) {
        for (const bool bufferOnly : {false, true}) {
            SCOPED_TRACE(std::string(ownConstants ? "own constants" : "block") + (bufferOnly ? ", in place" : ""));
            program->currentValuesInConstants = ownConstants;
            emptyDraw(0, 3);
            DrawDescription& d = gl->draw;
            d.formatsDirect = bufferOnly;
            d.bindingCount = 1;
            VertexBinding& b = d.bindings[0];
            b.elementCount = 1;
            b.stride = 16;
            b.buffer = buffer;
            b.bufferObject = 1;
            b.elements[0] = DrawStream{0, 0, 0, 4, 16, 0x1406, 0, 0, 0, 0};
            gl->currentValueAttribMask = 1u << 3;
            HwVertexInputState& v = hw->drawPath.vertexInput;
            v = HwVertexInputState{};
            hwSetupVertexInputs(gl, hw);
            EXPECT_EQ(v.bindingCount, ownConstants ? 1u : 2u);
            EXPECT_EQ(v.elements[3].descriptor,
                      ownConstants ? 0u : hwElementDescriptor(1, HSF_R32G32B32A32_FLOAT, 0, 3 * 32));
            if (bufferOnly) {
                EXPECT_EQ(v.inputsValid, ownConstants ? 0 : 1);
            }
        }
    }
    program->currentValuesInConstants = 0;
    gl->currentValueAttribMask = 0;
}

}  // namespace
