// The passes a draw runs as: the dispatcher's choice from the context's
// state, driven through the hook table's Draw entry with recording emit
// and submit steps, and the real steps' words on the simulated GPU.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/services/cm.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/draw/draw_dispatch.h"
#include "gl/hw/draw_steps.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_transform_feedback.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/draw/draw_steps.h"

namespace {

constexpr uint32_t kGlLineStrip = 3, kGlTriangles = 4, kGlTriangleFan = 6;
constexpr uint32_t kGlLine = 0x1B01, kGlFill = 0x1B02, kGlRender = 0x1C00, kGlSelect = 0x1C02;

// Every step a pass runs, as "e<kind>", "p" (packet) or "s<kind>".
std::vector<std::string> g_steps;

template <int K>
intptr_t recordEmit(GLContext*) {
    g_steps.push_back("e" + std::to_string(K));
    return 0;
}
template <int K>
intptr_t recordSubmit(GLContext*) {
    g_steps.push_back("s" + std::to_string(K));
    return 0;
}
intptr_t recordPacket(GLContext*) {
    g_steps.push_back("p");
    return 0;
}

class DrawDispatchTest : public dritest::HarnessContext {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        savedFramebuffer = hw->drawFramebuffer;
        savedBoard = hw->part.device->hw->adapter.deviceId;
        framebuffer.width = framebuffer.height = 100;
    }
    void TearDown() override {
        if (context) {
            hw->drawFramebuffer = savedFramebuffer;
            hw->part.device->hw->adapter.deviceId = savedBoard;
            hw->draw = HwDrawState{};
            hw->part.server.options.EnableTBR = 0;
            hw->part.server.boundTargets.color[2] = nullptr;
            hwFillDrawHooks(gl);
        }
        HarnessContext::TearDown();
    }

    void recordSteps() {
        DriverHookTable& t = gl->hooks;
        t.EmitDraw = recordEmit<0>, t.EmitDrawKind1 = recordEmit<1>, t.EmitDrawKind3 = recordEmit<3>;
        t.EmitDrawKind5 = recordEmit<5>, t.EmitDrawKind6 = recordEmit<6>;
        t.DrawDone = recordSubmit<0>, t.SubmitDrawKind1 = recordSubmit<1>, t.SubmitDrawKind3 = recordSubmit<3>;
        t.SubmitDrawKind5 = recordSubmit<5>, t.SubmitDrawKind6 = recordSubmit<6>;
        t.RenderFallback = recordPacket;
    }

    // A plain triangle draw after an earlier one, into a 100-wide target.
    void plainState() {
        gl->renderMode = kGlRender;
        gl->drawKind = HW_DRAW_NORMAL;
        gl->firstDrawDispatched = 1;
        GLStateBlock& s = gl->state;
        s.enables.lineStippleActive = s.enables.rasterizerDiscard = 0;
        s.enables.scissorMask = 0;
        s.polygon.frontMode = s.polygon.backMode = kGlFill;
        s.viewport.usedViewportCount = 1;
        const float full[4] = {0, 0, 100, 100};
        for (float* vp : s.viewport.viewports) std::copy(full, full + 4, vp);
        s.scissor.boxesSpread = 0;
        const int32_t box[4] = {0, 0, 100, 100};
        for (int32_t* b : s.scissor.boxes) std::copy(box, box + 4, b);
        hw->drawFramebuffer = &framebuffer;
        hw->draw = HwDrawState{};
        hw->draw.primitiveMode = kGlTriangles;
        gl->draw.primitive = kGlTriangles;  // the primitive of the draw the passes are chosen for
        hw->drawPath.drawOutsideTarget = hw->drawPath.noPositionOutput = 0;
        hw->dirty.rasterDirty[0] = 0;
        hw->part.device->hw->adapter.deviceId = savedBoard;
        hw->part.server.options.EnableTBR = 0;
        hw->part.server.boundTargets.color[2] = nullptr;
        feedback = HwTransformFeedback{};
        feedback.buffers[0].binding = &feedbackBuffer;  // any buffer
    }
    void viewportChanged() { hw->dirty.rasterDirty[0] |= kHwViewportChanged; }
    // A colour target the tile path can take, with tile-based rendering on.
    void tileBased() {
        hw->part.server.options.EnableTBR = 1;
        tileTarget.pResource = &tileResource;
        hw->part.server.boundTargets.color[2] = &tileTarget;
    }
    void feedbackRunning() {
        feedback.glFlags = kHwFeedbackActive;
        hw->draw.boundFeedback = &feedback;
    }

    // The kinds of the passes the Draw entry ran, each checked to run as
    // emit, packet, submit in that order.
    std::vector<uint32_t> passes() {
        g_steps.clear();
        gl->hooks.Draw(gl);
        std::vector<uint32_t> kinds;
        EXPECT_EQ(g_steps.size() % 3, 0u);
        for (size_t i = 0; i + 2 < g_steps.size(); i += 3) {
            EXPECT_EQ(g_steps[i][0], 'e');
            EXPECT_EQ(g_steps[i + 1], "p");
            EXPECT_EQ(g_steps[i + 2], "s" + g_steps[i].substr(1));
            kinds.push_back(uint32_t(std::stoi(g_steps[i].substr(1))));
        }
        return kinds;
    }

    HwFramebuffer* savedFramebuffer = nullptr;
    uint32_t savedBoard = 0;
    HwFramebuffer framebuffer{};
    HwTransformFeedback feedback{};
    HwBuffer feedbackBuffer{};
    RM_RESOURCE_V7Q tileResource{};
    RM_VIEW_V7Q tileTarget{};
};

TEST_F(DrawDispatchTest, PassListsFollowTheState) {
    static const uint32_t positionOutputs[] = {kHwOutputPosition};
    static HwShaderDescriptor writesPosition{};
    writesPosition.outputKinds = positionOutputs;
    writesPosition.outputCount = 1;
    static HwShader tessControl{}, fragment{};
    tessControl.desc = &writesPosition;
    fragment.desc = &writesPosition;

    struct Case {
        const char* name;
        std::function<void(DrawDispatchTest*)> setUp;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"plain draw", [](DrawDispatchTest*) {}, {0}},
        {"list batch after the first draw", [](DrawDispatchTest* t) { t->gl->drawKind = HW_DRAW_IMMEDIATE; }, {1}},
        {"list batch as the first draw",
         [](DrawDispatchTest* t) {
             t->gl->drawKind = HW_DRAW_IMMEDIATE;
             t->gl->firstDrawDispatched = 0;
         },
         {0}},
        {"list batch after a viewport change",
         [](DrawDispatchTest* t) {
             t->gl->drawKind = HW_DRAW_IMMEDIATE;
             t->viewportChanged();
         },
         {0}},
        {"viewport wholly left of zero",
         [](DrawDispatchTest* t) {
             const float vp[4] = {-100, 0, 50, 50};
             std::copy(vp, vp + 4, t->gl->state.viewport.viewports[0]);
             t->viewportChanged();
         },
         {}},
        {"viewport left of zero with a query active",
         [](DrawDispatchTest* t) {
             const float vp[4] = {-100, 0, 50, 50};
             std::copy(vp, vp + 4, t->gl->state.viewport.viewports[0]);
             t->viewportChanged();
             t->hw->draw.activeQueryCount = 1;
         },
         {0}},
        {"viewport ending exactly at zero",
         [](DrawDispatchTest* t) {
             const float vp[4] = {-50, 0, 50, 50};
             std::copy(vp, vp + 4, t->gl->state.viewport.viewports[0]);
             t->viewportChanged();
         },
         {0}},
        {"viewport of width zero",
         [](DrawDispatchTest* t) {
             t->gl->state.viewport.viewports[0][2] = 0;
             t->viewportChanged();
         },
         {}},
        {"viewport right of the render area",
         [](DrawDispatchTest* t) {
             t->gl->state.viewport.viewports[0][0] = 101;
             t->viewportChanged();
         },
         {}},
        {"outside viewport not rechecked without a change",
         [](DrawDispatchTest* t) { t->gl->state.viewport.viewports[0][2] = 0; },
         {0}},
        {"scissor of height zero",
         [](DrawDispatchTest* t) {
             t->gl->state.enables.scissorMask = 1;
             t->gl->state.scissor.boxes[0][3] = 0;
             t->viewportChanged();
         },
         {}},
        {"scissor wholly left of zero",
         [](DrawDispatchTest* t) {
             t->gl->state.enables.scissorMask = 1;
             t->gl->state.scissor.boxes[0][0] = -30;
             t->gl->state.scissor.boxes[0][2] = 20;
             t->viewportChanged();
         },
         {}},
        {"stipple with a line strip",
         [](DrawDispatchTest* t) {
             t->gl->state.enables.lineStippleActive = 1;
             t->gl->draw.primitive = kGlLineStrip;
         },
         {5, 0}},
        {"stipple with a filled fan",
         [](DrawDispatchTest* t) {
             t->gl->state.enables.lineStippleActive = 1;
             t->gl->draw.primitive = kGlTriangleFan;
         },
         {0}},
        {"stipple with a fan drawn as lines",
         [](DrawDispatchTest* t) {
             t->gl->state.enables.lineStippleActive = 1;
             t->gl->state.polygon.backMode = kGlLine;
             t->gl->draw.primitive = kGlTriangleFan;
         },
         {5, 0}},
        {"stipple lines with rasterising off",
         [](DrawDispatchTest* t) {
             t->gl->state.enables.lineStippleActive = 1;
             t->gl->state.enables.rasterizerDiscard = 1;
             t->gl->draw.primitive = kGlLineStrip;
         },
         {5}},
        {"rasterising off", [](DrawDispatchTest* t) { t->gl->state.enables.rasterizerDiscard = 1; }, {}},
        {"tile-based draw", [](DrawDispatchTest* t) { t->tileBased(); }, {6}},
        {"tile-based stippled lines run as the one pass",
         [](DrawDispatchTest* t) {
             t->tileBased();
             t->gl->state.enables.lineStippleActive = 1;
             t->gl->draw.primitive = kGlLineStrip;
         },
         {6}},
        {"tile-based draw with rasterising off",
         [](DrawDispatchTest* t) {
             t->tileBased();
             t->gl->state.enables.rasterizerDiscard = 1;
         },
         {}},
        {"feedback capture", [](DrawDispatchTest* t) { t->feedbackRunning(); }, {0, 3}},
        {"feedback paused",
         [](DrawDispatchTest* t) {
             t->feedbackRunning();
             t->feedback.glFlags |= kHwFeedbackPaused;
         },
         {0}},
        {"feedback capture of stippled lines",
         [](DrawDispatchTest* t) {
             t->feedbackRunning();
             t->gl->state.enables.lineStippleActive = 1;
             t->gl->draw.primitive = kGlLineStrip;
         },
         {5, 0, 3}},
        {"feedback capture with rasterising off",
         [](DrawDispatchTest* t) {
             t->feedbackRunning();
             t->gl->state.enables.rasterizerDiscard = 1;
         },
         {3}},
        {"feedback capture, rasterising off, board 5 with a query",
         [](DrawDispatchTest* t) {
             t->feedbackRunning();
             t->gl->state.enables.rasterizerDiscard = 1;
             t->hw->draw.activeQueryCount = 1;
             t->hw->part.device->hw->adapter.deviceId = 5;
         },
         {0, 3}},
        {"feedback capture in selection mode",
         [](DrawDispatchTest* t) {
             t->feedbackRunning();
             t->gl->renderMode = kGlSelect;
         },
         {3}},
        {"stippled feedback capture in selection mode",
         [](DrawDispatchTest* t) {
             t->feedbackRunning();
             t->gl->renderMode = kGlSelect;
             t->gl->state.enables.lineStippleActive = 1;
             t->gl->draw.primitive = kGlLineStrip;
         },
         {5, 3}},
        {"tessellation control without evaluation",
         [](DrawDispatchTest* t) {
             t->hw->draw.tessControlShader = &tessControl;
             t->hw->draw.fragmentShader = &fragment;
         },
         {}},
        {"tessellation control without evaluation, query active",
         [](DrawDispatchTest* t) {
             t->hw->draw.tessControlShader = &tessControl;
             t->hw->draw.fragmentShader = &fragment;
             t->hw->draw.activeQueryCount = 1;
         },
         {0}},
    };
    recordSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plainState();
        c.setUp(this);
        EXPECT_EQ(passes(), c.expected);
        EXPECT_EQ(gl->firstDrawDispatched, 1);
    }
}

TEST_F(DrawDispatchTest, PositionOutputIsCheckedWhenAProgramChanges) {
    static const uint32_t noPosition[] = {kHwOutputViewportIndex};
    static const uint32_t position[] = {kHwOutputPosition};
    HwShaderDescriptor without{}, with{};
    without.outputKinds = noPosition;
    without.outputCount = 1;
    with.outputKinds = position;
    with.outputCount = 1;
    HwShader vertex{};
    recordSteps();
    plainState();
    vertex.desc = &without;
    vertex.programChanged = 1;
    hw->draw.vertexShader = &vertex;
    EXPECT_EQ(passes(), std::vector<uint32_t>{});
    EXPECT_EQ(hw->drawPath.noPositionOutput, 1);
    // Unchanged programs keep the cached answer.
    vertex.programChanged = 0;
    vertex.desc = &with;
    EXPECT_EQ(passes(), std::vector<uint32_t>{});
    vertex.programChanged = 1;
    EXPECT_EQ(passes(), std::vector<uint32_t>{0});
    EXPECT_EQ(hw->drawPath.noPositionOutput, 0);
}

TEST_F(DrawDispatchTest, CaptureMarksItsBuffersAndEndsSwitchedOff) {
    recordSteps();
    plainState();
    feedbackRunning();
    feedback.capture = 1;  // left on by an earlier capture pass
    gl->drawKind = HW_DRAW_NORMAL;
    EXPECT_EQ(passes(), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(feedback.buffers[0].written, 1);
    EXPECT_EQ(feedback.buffers[1].written, 0);
    EXPECT_EQ(feedback.capture, 0);
    EXPECT_EQ(hw->drawPath.streamOutRecord, nullptr);
    EXPECT_EQ(gl->drawKind, uint32_t(HW_DRAW_NORMAL));
}

}  // namespace
