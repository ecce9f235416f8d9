// The submit steps, glFlush and glFinish on the simulated GPU: a draw's
// passes run through the hook table's Draw entry with emit steps that only
// reserve space and write a marker word, and the real submit steps; what
// glFlush hands the kernel is read back word by word.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_fence.h"
#include "core/services/cm_engine.h"
#include "core/services/mm.h"
#include "core/services/utl_array_list.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/draw/draw_dispatch.h"
#include "gl/hw/draw_steps.h"
#include "gl/context/immediate_buffer.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/objects/buffer_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"
#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/bound_window_fixture.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/draw/draw_commands.h"
#include "gl/draw/draw_steps.h"

namespace {

using Words = std::vector<uint32_t>;

// The emit steps write this word with the pass kind in the low bits.
constexpr uint32_t kMarker = 0x0DEC0000;
constexpr uint32_t kGlTriangles = 4;

constexpr uint32_t maskedWrite(uint32_t block, uint32_t reg) {
    return (4u << 28) | (block << 23) | (reg << 10) | (1u << 9) | 2u;
}

// What each pass left, noted by the emit and submit wrappers.
struct PassNote {
    uint32_t kind;
    uint32_t markerOffset;  // dwords from the buffer start
    uint32_t splitPoint;    // bytes, after the submit step
    uint32_t written;       // dwords in the buffer after the submit step
    HWM_FENCE_STATE_V7Q fenceAfter;
};
std::vector<PassNote> g_passes;

__SvcEngineRec* engineOf(HwContext* hw) { return cm::current(hw->part.service); }

template <int K>
intptr_t markerEmit(GLContext* c) {
    HwContext* hw = hwctxOf(c);
    if (!hwCmdGetSpace(hw, 256)) return 0;
    __SvcEngineRec* e = engineOf(hw);
    g_passes.push_back(PassNote{K, uint32_t(hw->cmdBegin - e->cmdBuffer), 0, 0, {}});
    *hw->cmdCur++ = kMarker | K;
    return 0;
}

template <int K>
intptr_t notingSubmit(GLContext* c) {
    static constexpr DriverHook kReal[] = {hwDrawSubmit, hwImmDrawSubmit,   nullptr,          hwDrawSubmitKind3,
                                           nullptr,      hwDrawSubmitKind5, hwDrawSubmitKind6};
    kReal[K](c);
    HwContext* hw = hwctxOf(c);
    __SvcEngineRec* e = engineOf(hw);
    PassNote& n = g_passes.back();
    n.splitPoint = e->splitPoint;
    n.written = cm::dwordsWritten(*e);
    n.fenceAfter = hw->part.server.hwmFence;
    return 0;
}

int g_frontFlushes = 0;
void countFrontFlush(GLContext*) { ++g_frontFlushes; }

// The context draws once on a window before the hooks are replaced: the
// chip holds that draw's stages, targets and vertex state, which a packet
// the passes write (the workaround's strip) runs with, as after any draw.
class DrawStepsTest : public dritest::BoundWindow {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BoundWindow::SetUp());
        gl = bind(__DRI_API_OPENGL, 3, 0);
        ASSERT_NE(gl, nullptr);
        hw = hwctxOf(gl);
        ASSERT_NE(hw, nullptr);
        context = context_;
        // The passes below write no draw packet of their own.
        const DriverHook packet = gl->hooks.RenderFallback;
        drawArrays(gl, kGlTriangles, 0, 3);
        gl->hooks.RenderFallback = packet;
        hw->drawParams = HwDrawParams{};
        stops = simGpuExecutionMessageCount();
        simGpuSetRecording(1);
        server = &hw->part.server;
        savedOptions = server->options;
        savedFramebuffer = hw->drawFramebuffer;
        savedBoard = hw->part.device->hw->adapter.deviceId;
        savedFlushFront = gl->services.flushFrontBuffer;
        framebuffer.width = framebuffer.height = 100;
        DriverHookTable& t = gl->hooks;
        t.EmitDraw = markerEmit<0>, t.EmitDrawKind1 = markerEmit<1>, t.EmitDrawKind3 = markerEmit<3>;
        t.EmitDrawKind5 = markerEmit<5>, t.EmitDrawKind6 = markerEmit<6>;
        t.DrawDone = notingSubmit<0>, t.SubmitDrawKind1 = notingSubmit<1>, t.SubmitDrawKind3 = notingSubmit<3>;
        t.SubmitDrawKind5 = notingSubmit<5>, t.SubmitDrawKind6 = notingSubmit<6>;
        plainState();
        hwFlush(gl);  // start from an empty buffer
        g_passes.clear();
        g_frontFlushes = 0;
    }
    void TearDown() override {
        if (context) {
            server->options = savedOptions;
            server->counters.signatureMode = 0;
            server->counters.signatureTrigger = 0;
            hw->drawFramebuffer = savedFramebuffer;
            hw->part.device->hw->adapter.deviceId = savedBoard;
            hw->part.chipCaps->postDrawColorWriteWorkaround = 0;
            hw->draw = HwDrawState{};
            gl->drawDrawable = nullptr;
            gl->status &= ~kCtxStatusFrontBufferRendering;
            gl->services.flushFrontBuffer = savedFlushFront;
            hwFillDrawHooks(gl);
            hwFlush(gl);
            EXPECT_EQ(simGpuExecutionMessageCount(), stops) << "the simulated GPU stopped";
        }
        BoundWindow::TearDown();
    }

    // A plain triangle draw after an earlier one, into a 100-wide target.
    void plainState() {
        gl->renderMode = 0x1C00;  // GL_RENDER
        gl->drawKind = HW_DRAW_NORMAL;
        gl->firstDrawDispatched = 1;
        GLStateBlock& s = gl->state;
        s.enables.lineStippleActive = s.enables.rasterizerDiscard = 0;
        s.enables.scissorMask = 0;
        s.viewport.usedViewportCount = 1;
        const float full[4] = {0, 0, 100, 100};
        for (float* vp : s.viewport.viewports) std::copy(full, full + 4, vp);
        hw->drawFramebuffer = &framebuffer;
        hw->draw = HwDrawState{};
        hw->draw.primitiveMode = kGlTriangles;
        hw->drawPath.drawOutsideTarget = hw->drawPath.noPositionOutput = 0;
        hw->drawPath.drawToChip = 1;
        hw->drawPath.blendWorkaroundTargets = 0;
        hw->dirty.rasterDirty[0] = 0;
    }
    void feedbackRunning() {
        feedback = HwTransformFeedback{};
        feedback.glFlags = kHwFeedbackActive;
        hw->draw.boundFeedback = &feedback;
    }

    // Draws, flushes, and answers the words of the one submission that holds
    // the passes' markers, with the index of the first marker.
    Words drawAndFlush(int64_t* firstMarker) {
        const uint32_t before = simGpuSubmissionCount();
        gl->hooks.Draw(gl);
        hwFlush(gl);
        EXPECT_EQ(simgpu::lastRefusal(), "");
        for (uint32_t n = before; n < simGpuSubmissionCount(); ++n) {
            SimGpuSubmission s{};
            simGpuSubmissionAt(n, &s);
            const Words w(s.words, s.words + s.length / 4);
            for (size_t i = 0; i < w.size(); ++i)
                if (!g_passes.empty() && w[i] == (kMarker | g_passes[0].kind)) {
                    *firstMarker = int64_t(i);
                    return w;
                }
        }
        *firstMarker = -1;
        return {};
    }
    // Index in the submission of a buffer offset, measured from the first
    // pass's marker.
    size_t at(int64_t firstMarker, uint32_t bufferOffset) const {
        return size_t(firstMarker + int64_t(bufferOffset) - int64_t(g_passes[0].markerOffset));
    }
    uint32_t signatures() const { return server->pSignatureList ? utlArrayListGetCount(server->pSignatureList) : 0; }

    CIL2Server_v7q* server = nullptr;
    CIL2_REGOPTIONS_V7Q savedOptions{};
    HwFramebuffer* savedFramebuffer = nullptr;
    uint32_t savedBoard = 0;
    void (*savedFlushFront)(GLContext*) = nullptr;
    HwFramebuffer framebuffer{};
    HwTransformFeedback feedback{};
    __DRIcontext* context = nullptr;
    GLContext* gl = nullptr;
    HwContext* hw = nullptr;
    uint32_t stops = 0;
};

// Each pass ends at a split point covering all it wrote; between the two
// passes of a draw the five internal fence-wait pairs go out only while a
// query is active.
TEST_F(DrawStepsTest, PassesEndAtSplitPointsAndWaitForEachOtherOnlyUnderAQuery) {
    static const uint32_t kDrainCodes[] = {0x31B30008, 0x01110007, 0x31B4000C, 0x31B10002, 0x31B20006};
    for (const bool query : {false, true}) {
        SCOPED_TRACE(query ? "query active" : "no query");
        plainState();
        feedbackRunning();
        hw->draw.activeQueryCount = query ? 1 : 0;
        g_passes.clear();
        int64_t first = -1;
        const Words w = drawAndFlush(&first);
        ASSERT_GE(first, 0);
        ASSERT_EQ(g_passes.size(), 2u);
        EXPECT_EQ(g_passes[0].kind, 0u);
        EXPECT_EQ(g_passes[1].kind, 3u);
        for (const PassNote& p : g_passes) {
            EXPECT_EQ(p.splitPoint, p.written * 4) << "kind " << p.kind;
            EXPECT_GT(p.written, p.markerOffset) << "the pass's words are committed";
        }
        // Nothing of the first pass's words lies past its split point, and
        // the second pass's marker follows whatever came between.
        const size_t endOfFirst = at(first, g_passes[0].written);
        const size_t second = at(first, g_passes[1].markerOffset);
        ASSERT_LE(endOfFirst, second);
        ASSERT_LT(second, w.size());
        EXPECT_EQ(w[second], kMarker | 3);
        const Words between(w.begin() + long(endOfFirst), w.begin() + long(second));
        if (!query) {
            EXPECT_EQ(between, Words{});
            continue;
        }
        // The same five pairs written from the fence state the first pass
        // left.
        const HWM_FENCE_STATE_V7Q after = server->hwmFence;
        server->hwmFence = g_passes[0].fenceAfter;
        Words expected(256);
        uint32_t* pos = expected.data();
        for (uint32_t code : kDrainCodes) ASSERT_EQ(hwmSendInternalFenceWaitPair_v7q(server, code, &pos), CORE_OK);
        expected.resize(size_t(pos - expected.data()));
        server->hwmFence = after;
        EXPECT_EQ(between, expected);
        EXPECT_GE(expected.size(), 5u * 4u);
    }
}

// With the workaround bit and targets 0 and 2 marked: eight clearing triples
// and the two others, the one-vertex strip, the post-draw fence, then only
// the setting triples of targets 0 and 2 and the two others.
TEST_F(DrawStepsTest, ColorWriteWorkaroundWordsAroundTheStrip) {
    const Words clearing = [] {
        Words w;
        for (uint32_t k = 0; k < 8; ++k) w.insert(w.end(), {maskedWrite(6, 0x32 + 3 * k), 0, 0x400});
        w.insert(w.end(), {maskedWrite(6, 0x48), 0, 0x200, maskedWrite(7, 1), 0, 1});
        w.insert(w.end(), {0x70000800, 1, 1});
        return w;
    }();
    const Words setting = {maskedWrite(6, 0x32), 0x400, 0x400, maskedWrite(6, 0x38), 0x400, 0x400,
                           maskedWrite(6, 0x48), 0x200, 0x200, maskedWrite(7, 1),    1,     1};
    struct Case {
        const char* what;
        uint8_t chipBit;
        uint8_t targets;
        bool written;
    } cases[] = {
        {"bit and targets", 1, 0x05, true},
        {"no chip bit", 0, 0x05, false},
        {"no marked target", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plainState();
        hw->part.chipCaps->postDrawColorWriteWorkaround = c.chipBit;
        hw->drawPath.blendWorkaroundTargets = c.targets;
        g_passes.clear();
        int64_t first = -1;
        const Words w = drawAndFlush(&first);
        ASSERT_GE(first, 0);
        ASSERT_EQ(g_passes.size(), 1u);
        const Words pass(w.begin() + first + 1, w.begin() + long(at(first, g_passes[0].written)));
        if (!c.written) {
            for (uint32_t word : pass) EXPECT_NE(word, maskedWrite(6, 0x48));
            continue;
        }
        ASSERT_GE(pass.size(), clearing.size() + setting.size());
        EXPECT_EQ(Words(pass.begin(), pass.begin() + long(clearing.size())), clearing);
        EXPECT_EQ(Words(pass.end() - long(setting.size()), pass.end()), setting);
    }
}

// The display-list batch pass only commits: no fence, no signature, no
// workaround.
TEST_F(DrawStepsTest, BatchPassCommitsItsWordsOnly) {
    server->counters.signatureMode = 1;
    hw->part.chipCaps->postDrawColorWriteWorkaround = 1;
    hw->drawPath.blendWorkaroundTargets = 1;
    gl->drawKind = HW_DRAW_IMMEDIATE;
    const uint32_t before = signatures();
    int64_t first = -1;
    const Words w = drawAndFlush(&first);
    ASSERT_EQ(g_passes.size(), 1u);
    EXPECT_EQ(g_passes[0].kind, 1u);
    EXPECT_EQ(g_passes[0].written, g_passes[0].markerOffset + 1);
    EXPECT_EQ(g_passes[0].splitPoint, g_passes[0].written * 4);
    EXPECT_EQ(signatures(), before);
}

// Mode 1 issues a signature at each draw's submit; mode 2 only asks for one
// there, and glFlush issues it.
TEST_F(DrawStepsTest, SignatureModes) {
    server->counters.signatureMode = 1;
    uint32_t count = signatures();
    int64_t first = -1;
    drawAndFlush(&first);
    EXPECT_EQ(signatures(), count + 1);
    hwFlush(gl);
    EXPECT_EQ(signatures(), count + 1) << "glFlush issues none in mode 1";

    server->counters.signatureMode = 2;
    count = signatures();
    g_passes.clear();
    gl->hooks.Draw(gl);
    EXPECT_EQ(server->counters.signatureTrigger, 1u);
    EXPECT_EQ(signatures(), count);
    hwFlush(gl);
    EXPECT_EQ(signatures(), count + 1);
    EXPECT_EQ(server->counters.signatureTrigger, 0u);
    hwFinish(gl);
    EXPECT_EQ(signatures(), count + 1) << "nothing was asked for since";
}

// glFinish on boards 5, 7 and 8 maps and unmaps the context buffer's
// allocation once the chip is done with it; board 6 does not touch it, and
// a map the kernel refuses is not unmapped.
TEST_F(DrawStepsTest, FinishSyncsTheContextBufferOnBoards578) {
    ASSERT_NE(hw->part.currentAllocation, nullptr);
    ASSERT_NE(hw->part.currentAllocation->allocation.hAllocation, nullptr);
    const uint32_t handle = hw->part.currentAllocation->allocation.hAllocation->hKernel;
    struct Case {
        uint32_t board;
        bool failMap;
        uint32_t maps, unmaps;
    } cases[] = {{5, false, 1, 1}, {6, false, 0, 0}, {7, false, 1, 1}, {8, false, 1, 1}, {7, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board * 10 + c.failMap);
        hw->part.device->hw->adapter.deviceId = c.board;
        const uint32_t from = simGpuAllocationEventCount();
        const uint32_t frames = server->frameCount;
        server->frameMarkerWritten = 1;
        if (c.failMap) {
            hwFlush(gl);  // the finish's own flush then maps nothing before the lock
            simGpuFailCall("qvBoMap", 1, -5);
        }
        hwFinish(gl);
        uint32_t maps = 0, unmaps = 0;
        for (uint32_t i = from; i < simGpuAllocationEventCount(); ++i) {
            SimGpuAllocationEvent e{};
            simGpuAllocationEventAt(i, &e);
            if (e.handle != handle) continue;
            if (e.kind == SIMGPU_ALLOC_MAPPED) ++maps;
            if (e.kind == SIMGPU_ALLOC_UNMAPPED) ++unmaps;
            EXPECT_LE(unmaps, maps) << "unmapped before it was mapped";
        }
        EXPECT_EQ(maps, c.maps);
        EXPECT_EQ(unmaps, c.unmaps);
        EXPECT_EQ(server->frameCount, frames + 1);
        EXPECT_EQ(server->frameMarkerWritten, 0u);
    }
}

// glFlush and glFinish with nothing recorded hand the kernel at most their
// cache flush each, nothing it refuses and none of an earlier draw's words.
TEST_F(DrawStepsTest, FlushAndFinishWithNothingRecorded) {
    int64_t first = -1;
    drawAndFlush(&first);
    ASSERT_GE(first, 0);
    const uint32_t before = simGpuSubmissionCount();
    hwFlush(gl);
    hwFinish(gl);
    EXPECT_EQ(simgpu::lastRefusal(), "");
    EXPECT_LE(simGpuSubmissionCount(), before + 2);
    for (uint32_t n = before; n < simGpuSubmissionCount(); ++n) {
        SimGpuSubmission s{};
        simGpuSubmissionAt(n, &s);
        for (uint32_t i = 0; i < s.length / 4; ++i) EXPECT_NE(s.words[i], kMarker | 0) << "submission " << n;
    }
}

// A draw into the front buffer of the window marks it; the next glFlush
// hands it to the loader once and clears the mark. A display-list batch
// marks it too; a draw into the back buffer does not. Every draw into the
// window marks its own draw buffer.
TEST_F(DrawStepsTest, FrontBufferDrawsReachTheLoaderAtFlush) {
    DrawableRecord drawable{};
    gl->drawDrawable = &drawable;
    gl->services.flushFrontBuffer = countFrontFlush;
    hw->drawFramebuffer = &hw->windowFramebuffer;
    struct Case {
        const char* what;
        bool front;
        uint32_t kind;
        uint8_t marked;
    } cases[] = {
        {"front", true, HW_DRAW_NORMAL, 1},
        {"back", false, HW_DRAW_NORMAL, 0},
        {"front, display-list batch", true, HW_DRAW_IMMEDIATE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_frontFlushes = 0;
        gl->status = c.front ? (gl->status | kCtxStatusFrontBufferRendering)
                             : (gl->status & ~uint32_t(kCtxStatusFrontBufferRendering));
        gl->drawKind = c.kind;
        drawable.drawBufferDirty = 0;
        gl->hooks.Draw(gl);
        EXPECT_EQ(drawable.frontBufferDirty, c.marked);
        EXPECT_EQ(drawable.drawBufferDirty, 1) << "the window's own draw buffer is marked whichever was drawn";
        hwFlush(gl);
        EXPECT_EQ(g_frontFlushes, c.marked);
        EXPECT_EQ(drawable.frontBufferDirty, 0);
        hwFinish(gl);
        EXPECT_EQ(g_frontFlushes, c.marked) << "nothing new to show";
    }
}

// With the per-draw image dump on, each rasterising draw and each capture
// pass writes the context buffer to the next dump file.
TEST_F(DrawStepsTest, PerDrawImageDumps) {
    vanta::test::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("tmp").c_str(), 0755), 0);
    const std::string path = dir.path() + "/";
    ASSERT_LT(path.size(), sizeof server->options.ChipImage_Command_Dump_Path);
    std::strcpy(server->options.ChipImage_Command_Dump_Path, path.c_str());
    auto files = [&] {
        int n = 0;
        for (uint32_t i = 0; i < 10000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "tmp/DRAW%04u.IMG", i);
            struct stat st {};
            if (stat(dir.file(name).c_str(), &st) == 0) ++n;
        }
        return n;
    };
    gl->hooks.Draw(gl);
    EXPECT_EQ(files(), 0) << "off by default";
    server->options.DumpChipImagePerDraw = 1;
    gl->hooks.Draw(gl);
    EXPECT_EQ(files(), 1);
    feedbackRunning();
    gl->hooks.Draw(gl);
    EXPECT_EQ(files(), 3) << "the main pass and the capture pass";
}

// With per-draw time stamps on, a draw leaves its first count and its
// vertex shader's id in the words the time-stamp list records.
TEST_F(DrawStepsTest, StampedDrawsNoteTheirCountAndVertexShader) {
    static const uint32_t counts[] = {7, 9};
    HwShader vertex{};
    vertex.shaderId = 42;
    HWM_COUNTER_STATE_V7Q& c = server->counters;
    c.drawInfo = c.vsId = c.psId = 0;
    for (const bool stamped : {false, true}) {
        SCOPED_TRACE(stamped);
        server->options.BridgeTimeStamp = stamped ? 1 : 0;
        hw->draw.vertexShader = &vertex;
        hw->drawParams.drawCounts = counts;
        hw->drawParams.drawCount = 2;
        gl->hooks.Draw(gl);
        server->options.BridgeTimeStamp = 0;
        EXPECT_EQ(c.drawInfo, stamped ? 7u : 0u);
        EXPECT_EQ(c.vsId, stamped ? 42u : 0u);
        EXPECT_EQ(c.psId, stamped ? 42u : 0u);
    }
    hw->drawParams.drawCounts = nullptr;
    hw->drawParams.drawCount = 0;
    hw->draw.vertexShader = nullptr;
}

// The vertex cache's free hooks act on board 18 only and ignore null.
TEST_F(DrawStepsTest, VertexCacheRecordsAreFreedOnBoard18Only) {
    EXPECT_EQ(gl->hooks.CanCacheVertices(gl), 1);
    EXPECT_EQ(gl->hooks.NeedsProgramRevalidation(gl, 3), 0);
    for (const uint32_t board : {18u, 6u}) {
        SCOPED_TRACE(board);
        hw->part.device->hw->adapter.deviceId = board;
        BufferObject object{};
        gl->hooks.EnsureBufferObject(gl, &object, kBufferArray);
        object.size = 64;
        object.usage = 0x88E4;
        ASSERT_EQ(gl->hooks.BufferData(gl, &object, kBufferArray, nullptr), 1);
        const uint32_t live = simGpuLiveAllocations();
        gl->hooks.FreeVcacheRecord(gl, nullptr);
        gl->hooks.FreeVcacheRecord(gl, object.hardware);
        if (board == 18) {
            EXPECT_EQ(simGpuLiveAllocations(), live - 1);
            object.hardware = nullptr;
        } else {
            EXPECT_EQ(simGpuLiveAllocations(), live);
            gl->hooks.DeleteBuffer(gl, &object);
        }
        // A batch record and its two blocks: the leak check at exit sees
        // them if they stay.
        auto* batch = static_cast<VcacheRecord*>(calloc(1, sizeof(VcacheRecord)));
        batch->vertexBuffer = malloc(16);
        batch->streamSetup = static_cast<uint32_t*>(malloc(16));
        gl->hooks.FreeVcacheBatch(gl, nullptr);
        gl->hooks.FreeVcacheBatch(gl, batch);
        if (board != 18) {
            free(batch->vertexBuffer);
            free(batch->streamSetup);
            free(batch);
        }
    }
}

}  // namespace
