// The tile-based-rendering decision on a live hardware context: the
// eligibility checks that keep a draw out of a run, the continuation checks
// that restart it (new targets, an immediate render path, a fragment stage
// sampling its own target), the end command written when a run ends, and
// the close of a run still open when a command buffer is submitted.
#include <cstring>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view.h"
#include "core/services/cm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_tbr.h"
#include "gl/objects/transform_feedback_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

class HwTbrTest : public dritest::HarnessContext {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        server = &hw->part.server;
        saved = server->options;
        server->options.EnableTBR = 1;
        server->options.EnableTBRPerDrawMode = 1;
        for (uint32_t i = 0; i < 2; ++i) {
            resources[i] = RM_RESOURCE_V7Q{};
            views[i] = RM_VIEW_V7Q{};
            views[i].pResource = &resources[i];
        }
    }
    void TearDown() override {
        if (context) {
            // The views are the test's: nothing may point at them after it.
            server->boundTargets = RM_BOUND_TARGETS_V7Q{};
            server->tbr.views = RM_BOUND_VIEWS_V7Q{};
            server->renderPath = RM_RENDER_PATH_DIRECT;
            server->tbrBufferState = 0;
            hw->textureUnits.stages[kHwDirtyFragment].slotCount = 0;
            hw->textureUnits.views[3] = nullptr;
            gl->modules.transformFeedback->bound->head.state = 0;
            server->options = saved;
        }
        HarnessContext::TearDown();
    }
    // Words of every submission from the first-th on.
    static std::vector<uint32_t> submittedWords(uint32_t first) {
        std::vector<uint32_t> words;
        for (uint32_t n = first; n < simGpuSubmissionCount(); ++n) {
            SimGpuSubmission s{};
            if (simGpuSubmissionAt(n, &s) != 0) break;
            words.insert(words.end(), s.words, s.words + s.wordCount);
        }
        return words;
    }
    static size_t count(const std::vector<uint32_t>& words, uint32_t word) {
        size_t n = 0;
        for (uint32_t w : words) n += w == word;
        return n;
    }

    CIL2Server_v7q* server = nullptr;
    CIL2_REGOPTIONS_V7Q saved{};
    RM_RESOURCE_V7Q resources[2];
    RM_VIEW_V7Q views[2];
};

// A draw the tile path cannot take answers false with decision 3 whatever
// the later checks would say; a paused capture writes nothing and is no
// obstacle.
TEST_F(HwTbrTest, IneligibleDrawsStayImmediate) {
    const struct {
        const char* what;
        bool enabled;
        bool target;
        uint8_t feedbackState;
        uint8_t resourceFlags;
        bool eligible;
    } cases[] = {
        {"setting off", false, true, 0, 0, false},
        {"no colour target", true, false, 0, 0, false},
        {"capturing", true, true, 1, 0, false},
        {"capture paused", true, true, 3, 0, true},
        {"target the tile path cannot take", true, true, 0, 0x80, false},
        {"border flag alone", true, true, 0, 0x01, true},
        {"plain target", true, true, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->options.EnableTBR = c.enabled ? 1 : 0;
        server->boundTargets.color[2] = c.target ? &views[0] : nullptr;
        resources[0].bBorder = c.resourceFlags;
        gl->modules.transformFeedback->bound->head.state = c.feedbackState;
        const uint32_t draws = server->tbrDrawCount;
        EXPECT_EQ(hwTbrShouldEnable(gl, hw), c.eligible);
        EXPECT_EQ(server->tbrDecision, c.eligible ? uint32_t(kHwTbrRestart) : uint32_t(kHwTbrIneligible));
        EXPECT_EQ(server->tbrDrawCount, draws + (c.eligible ? 1 : 0));
    }
}

// The first draw after a target change restarts the run and remembers the
// targets for the begin; the next one continues it once the path is
// tile-based; sampling a target restarts it and ends the open run.
TEST_F(HwTbrTest, RunsContinueUntilSomethingChanges) {
    server->boundTargets.color[0] = &views[0];
    EXPECT_TRUE(hwTbrShouldEnable(gl, hw));
    EXPECT_EQ(server->tbrDecision, uint32_t(kHwTbrRestart));
    EXPECT_EQ(server->tbr.views.renderTarget[0], &views[0]);

    // Same targets, but no run has begun: the path is still immediate.
    EXPECT_TRUE(hwTbrShouldEnable(gl, hw));
    EXPECT_EQ(server->tbrDecision, uint32_t(kHwTbrRestart));

    server->renderPath = RM_RENDER_PATH_TBR;
    EXPECT_TRUE(hwTbrShouldEnable(gl, hw));
    EXPECT_EQ(server->tbrDecision, uint32_t(kHwTbrContinue));
    EXPECT_EQ(server->renderPath, uint32_t(RM_RENDER_PATH_TBR)) << "a continued run is left open";

    // The fragment stage samples the target through unit 3.
    HwStageTextures& fragment = hw->textureUnits.stages[kHwDirtyFragment];
    fragment.slotCount = 2;
    fragment.slotUnits[0] = kHwNoUnit;
    fragment.slotUnits[1] = 3;
    RM_VIEW_V7Q sampled{};
    sampled.pResource = &resources[0];
    hw->textureUnits.views[3] = &sampled;
    const uint32_t first = simGpuSubmissionCount();
    EXPECT_TRUE(hwTbrShouldEnable(gl, hw));
    EXPECT_EQ(server->tbrDecision, uint32_t(kHwTbrRestart));
    EXPECT_EQ(server->renderPath, uint32_t(RM_RENDER_PATH_DIRECT)) << "the run was ended";
    ASSERT_EQ(cmFlush(hw->part.service, 0), CORE_OK);
    EXPECT_EQ(count(submittedWords(first), RM_TBR_END_WORD), 1u);

    // Another resource in the slot does not matter.
    sampled.pResource = &resources[1];
    server->renderPath = RM_RENDER_PATH_TBR;
    EXPECT_TRUE(hwTbrShouldEnable(gl, hw));
    EXPECT_EQ(server->tbrDecision, uint32_t(kHwTbrContinue));

    // A new depth target restarts the run with the new set.
    server->boundTargets.depth = &views[1];
    EXPECT_TRUE(hwTbrShouldEnable(gl, hw));
    EXPECT_EQ(server->tbrDecision, uint32_t(kHwTbrRestart));
    EXPECT_EQ(server->tbr.views.depth, &views[1]);
}

// Changed constants end a run only where the stage's keep mask does not
// cover them.
TEST_F(HwTbrTest, ConstantsOutsideTheKeepMaskRestartTheRun) {
    HwShaderDescriptor desc{};
    desc.hasSamplerConstants = 1;
    HwShader vertex{};
    vertex.desc = &desc;
    vertex.constantRangeMask = 0x6;  // ranges 1 and 2
    HwShader* const savedVertex = hw->draw.vertexShader;
    hw->draw.vertexShader = &vertex;
    server->boundTargets.color[0] = &views[0];
    server->tbr.views.renderTarget[0] = &views[0];
    server->renderPath = RM_RENDER_PATH_TBR;
    const struct {
        const char* what;
        uint32_t keep;
        uint8_t flags;
        uint32_t dirty;
        uint32_t decision;
    } cases[] = {
        {"no keep mask", 0, 0, 0x4, kHwTbrContinue},
        {"changed range kept", 0x4, 0, 0x4, kHwTbrContinue},
        {"changed range the shader does not read", 0x2, 0, 0x8, kHwTbrContinue},
        {"changed range not kept", 0x2, 0, 0x4, kHwTbrRestart},
        {"whole stage written again", 0x2, kHwStageProgramChanged, 0, kHwTbrRestart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hw->tbrConstantMask[kHwDirtyVertex] = c.keep;
        hw->dirty.stageDirty[kHwDirtyVertex].flags = c.flags;
        hw->dirty.stageDirty[kHwDirtyVertex].constantMask = c.dirty;
        server->renderPath = RM_RENDER_PATH_TBR;
        EXPECT_TRUE(hwTbrShouldEnable(gl, hw));
        EXPECT_EQ(server->tbrDecision, c.decision);
    }
    hw->draw.vertexShader = savedVertex;
    hw->tbrConstantMask[kHwDirtyVertex] = 0;
    hw->dirty.stageDirty[kHwDirtyVertex] = HwStageDirty{};
}

// Ending a run writes the end word only while the path is tile-based; the
// close of a buffer with an open run writes it once and marks the run
// closed.
TEST_F(HwTbrTest, EndsAndTheBufferClose) {
    uint32_t buffer[8] = {};
    uint32_t* at = buffer;
    EXPECT_EQ(hwTbrEnd(&hw->part, &at), uint32_t(RM_TBR_END_DWORDS));
    EXPECT_EQ(at, buffer) << "no run, no end";
    server->renderPath = RM_RENDER_PATH_TBR_PER_DRAW;
    EXPECT_EQ(hwTbrEnd(&hw->part, &at), uint32_t(RM_TBR_END_DWORDS));
    EXPECT_EQ(buffer[0], RM_TBR_END_WORD);
    EXPECT_EQ(server->renderPath, uint32_t(RM_RENDER_PATH_DIRECT));

    const struct {
        uint32_t state;
        size_t ends;
        uint32_t after;
    } closes[] = {{kHwTbrBufferOpen, 1, kHwTbrBufferClosed}, {kHwTbrBufferClosed, 0, kHwTbrBufferClosed}};
    for (const auto& c : closes) {
        SCOPED_TRACE(c.state);
        server->tbrBufferState = c.state;
        const uint32_t first = simGpuSubmissionCount();
        // Something in the buffer, so that the flush submits it.
        hwTbrBegin(&hw->part, nullptr);
        server->tbrBufferState = c.state;
        ASSERT_EQ(cmFlush(hw->part.service, 0), CORE_OK);
        EXPECT_EQ(count(submittedWords(first), RM_TBR_END_WORD), c.ends);
        EXPECT_EQ(server->tbrBufferState, c.after);
    }
}

}  // namespace
