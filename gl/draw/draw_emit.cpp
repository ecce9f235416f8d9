// The emit steps of the pass kinds: stage programs, vertex, index and
// indirect data, then the choice of the draw-packet builder and the draw
// parameters it reads, and the state emission. In GL_SELECT and
// GL_FEEDBACK (without active transform feedback) the draw's vertices are
// captured on the chip and handed to the software rasteriser instead.
#include "gl/draw/draw_emit.h"

#include <algorithm>
#include <array>

#include "core/chip/compute_context.h"
#include "core/services/cm.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_call_record.h"
#include "gl/context/draw_description.h"
#include "gl/draw/draw_packets.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/draw/draw_dispatch.h"
#include "gl/hw/draw_steps.h"
#include "gl/draw/draw_vertex_capture.h"
#include "gl/draw/draw_vertex_setup.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_compute_dispatch.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_draw_prologue.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/swrast_slots.h"
#include "gl/draw/draw_shader_stages.h"
#include "gl/draw/draw_steps.h"
#include "gl/draw/hw_draw_groups.h"

namespace {

constexpr uint32_t kGlRender = 0x1C00;
constexpr uint32_t kGlLine = 0x1B01;
constexpr uint32_t kGlFrontAndBack = 0x0408;
constexpr uint32_t kGlTriangles = 4, kGlQuads = 7, kGlPolygon = 9;
constexpr uint32_t kGlPoints = 0;

// Draw-kind bits.
constexpr uint32_t kKindIndexed = 0x1, kKindIndirect = 0x2, kKindFromXfb = 0x4;

// An edge of a filled primitive drawn as lines is hidden when its flag is
// false: with no flags given and the current one false, nothing shows.
bool everyEdgeHidden(const GLContext* context, uint32_t primitive) {
    const PolygonState& p = context->state.polygon;
    if (p.frontMode != kGlLine || p.backMode != kGlLine || context->draw.edgeFlags) return false;
    const CurrentAttribSlot* flag =
        context->state.current.attribs ? &context->state.current.attribs[kCurrentAttribEdgeFlag] : nullptr;
    if (!flag || flag->x != 0.0f) return false;
    return primitive == kGlTriangles || primitive == kGlQuads || primitive == kGlPolygon;
}

bool culledAway(const GLContext* context, uint32_t primitive) {
    if (!context->state.enables.cullFace || context->state.polygon.cullFaceMode != kGlFrontAndBack) return false;
    return (primitive >= 4 && primitive <= 9) || primitive == 12 || primitive == 13;
}

bool feedbackActive(const GLContext* context) {
    const TransformFeedbackState* x = context->modules.transformFeedback;
    return x && x->bound && x->bound->active;
}

// The builder chosen last, called through the hook table's packet entry.
intptr_t drawChosenPacket(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    const uint32_t index = hw->drawPath.builderIndex;
    if (index < kDrawPacketBuilders)
        DrawPacketBuilderTable[index](context);
    else
        drawPacketSkip(context);
    return 0;
}

// Selection and feedback: the vertices are drawn as points with stream
// output into the capture buffers, read back once the chip is done, and
// handed to the software rasteriser. The point packet carries the counts
// the application gave, so the draw parameters are filled before the state
// emission sizes the packet; indirect draws and draws from stream output
// keep their counts in GPU memory and send no point packet.
// Ends a capture pass: the fence, the commit and a split point; the
// capture of this pass replaces any earlier one.
void endCapturePass(GLContext* context, HwContext* hw) {
    hwEmitPostDrawFence(hw, 1);
    hwCmdCommit(hw);
    if (hw->part.service) cmAddSplitPoint(hw->part.service, 0);
    context->capture = CapturedVertexStream{};
    hwXfbAfterDraw(context, hw);
}

void selectionPath(GLContext* context, HwContext* hw) {
    hwXfbSetupOutputs(context, hw);
    hwStreamOutPassBegin(context, hw);
    hwFillDrawParams(context, hw);
    hwXfbPointCounts(hw);
    hwEmitDrawState(context, hw);
    // Without a capture buffer the points would only reach the colour
    // buffer: nothing is drawn.
    const bool countsKnown = !(hw->drawPath.drawKindBits & (kKindIndirect | kKindFromXfb));
    if (countsKnown && hw->drawParams.drawCounts && hwXfbCaptureArmed(hw))
        DrawPacketBuilderTable[drawPacketIndex(kGlPoints, false, false, false)](context);
    endCapturePass(context, hw);
    context->activeOpTable = context->swrastTable;
    using ChooseRender = intptr_t (*)(GLContext*, uint32_t);
    if (auto choose = reinterpret_cast<ChooseRender>(context->swrastTable[kSwrastEmitDraw]))
        choose(context, context->draw.primitive);
}

// The index data of the pass could not be placed: nothing of the draw
// reaches the chip, and the next draw chooses its builder afresh.
void skipThisPass(GLContext* context, HwContext* hw) {
    hw->drawPath.builderIndex = kDrawPacketBuilders;
    hw->drawPath.drawDirty |= kHwDrawDirtyIndexed;
    context->hooks.RenderFallback = drawChosenPacket;
}

// A stage whose instance has no code (its rebuild failed) cannot run: the
// shaders are neither uploaded nor bound and no packet is written. The state
// stays dirty, so the first draw that can run sends all of it.
bool stagesCanRun(GLContext* context, HwContext* hw) {
    if (hwStagesHaveCode(hw)) return true;
    skipThisPass(context, hw);
    return false;
}

// Refused index data (an upload or an offsets array that could not grow)
// leaves the draw parameters describing another draw: the pass sends
// nothing, on every road, and nothing reads those parameters.
bool indicesPlaced(GLContext* context, HwContext* hw) {
    if (!hw->drawPath.indexSetupFailed) return true;
    skipThisPass(context, hw);
    return false;
}

// Primitive restart turned or its index moved: the range of the indices is
// found again (an element buffer keeps its ranges with restart on and
// off), and the set-up of the draw before stands only when that range is
// the one it found.
bool vertexRangeStands(GLContext* context, HwContext* hw) {
    constexpr uint8_t kRestartDirty = 0x18;  // rasterDirty[0]: the enable and the index
    DrawDescription& d = context->draw;
    if (!(hw->dirty.rasterDirty[0] & kRestartDirty) || !d.indexCountPtr) return true;
    const int32_t first = d.first, last = d.last;
    d.first = d.last = 0;
    hwComputeVertexRange(context, hw);
    return d.first == first && d.last == last;
}

// A draw after fixed-function calls alone whose set-up stands: only the
// groups those calls marked go out before it.
bool replayFixedGroups(GLContext* context, HwContext* hw) {
    return vertexRangeStands(context, hw) && hwStageSetUpStands(context, hw) && hwReplayFixedGroups(context, hw);
}

// GL computes a raster position with the vertex stage alone: the point is
// no patch the tessellation stages could take, nor of the primitive type a
// geometry stage declares, and their outputs would not be the vertex's. The
// later stages sit out the point's pass; the next draw binds them again, as
// the serials its stage binding compares no longer match.
class VertexStageOnly {
public:
    explicit VertexStageOnly(HwContext* hw) : hw_(hw) {
        for (size_t i = 0; i < kLater.size(); ++i) {
            saved_[i] = hw->stageStates[kLater[i]].shader;
            hw->stageStates[kLater[i]].shader = nullptr;
        }
    }
    ~VertexStageOnly() {
        for (size_t i = 0; i < kLater.size(); ++i) hw_->stageStates[kLater[i]].shader = saved_[i];
    }
    VertexStageOnly(const VertexStageOnly&) = delete;
    VertexStageOnly& operator=(const VertexStageOnly&) = delete;

private:
    static constexpr std::array<uint32_t, 3> kLater = {kHwStageTessControl, kHwStageTessEval, kHwStageGeometry};
    HwContext* hw_;
    std::array<HwShader*, 3> saved_{};
};

}  // namespace

void hwSelectDrawPacket(GLContext* context, HwContext* hw, uint32_t primitive) {
    HwDrawPathState& s = hw->drawPath;
    const bool toChip = context->renderMode == kGlRender || feedbackActive(context);
    if (uint8_t(toChip) != s.drawToChip) s.drawDirty |= kHwDrawDirtyTarget;
    s.drawToChip = toChip;
    s.drawEmitted = 1;

    const bool indexed = context->draw.indexCountPtr != nullptr;
    const bool indirect = context->drawCall.isIndirect != 0;
    hwNoteFeedbackSource(context, hw);
    const bool fromXfb = hw->draw.drawSourceFeedback != nullptr;
    const uint32_t kinds = (indexed ? kKindIndexed : 0) | (indirect ? kKindIndirect : 0) | (fromXfb ? kKindFromXfb : 0);
    const uint32_t moved = kinds ^ s.drawKindBits;
    if (moved & kKindIndexed) s.drawDirty |= kHwDrawDirtyIndexed;
    if (moved & kKindIndirect) s.drawDirty |= kHwDrawDirtyIndirect;
    if (moved & kKindFromXfb) s.drawDirty |= kHwDrawDirtyFromXfb;
    s.drawKindBits = kinds;
    s.indexedDraw = indexed;
    if (!s.drawDirty) return;

    if (everyEdgeHidden(context, primitive) || culledAway(context, primitive) || primitive >= kDrawPacketGroupSize)
        s.builderIndex = kDrawPacketBuilders;
    else
        s.builderIndex = drawPacketIndex(primitive, indexed, indirect, fromXfb);
    context->hooks.RenderFallback = drawChosenPacket;
    s.drawDirty = 0;
}

void hwFillDrawParams(GLContext* context, HwContext* hw) {
    HwDrawParams& p = hw->drawParams;
    DrawDescription& d = context->draw;
    if (d.indexCountPtr) {
        // An offset at or past the end of the index buffer leaves no index
        // to read; the count never exceeds what is left.
        auto* counts = const_cast<int32_t*>(d.indexCountPtr);
        const uint64_t size = p.indexBuffer ? p.indexBufferSize : 0;
        for (int32_t i = 0; p.indexBuffer && p.indexSize && p.indexOffsets && i < d.subDrawCount; ++i) {
            const uint64_t offset = p.indexOffsets[i];
            const uint64_t left = offset < size ? (size - offset) / p.indexSize : 0;
            if (counts[i] > 0 && uint64_t(counts[i]) > left) counts[i] = int32_t(left);
        }
        p.drawCounts = reinterpret_cast<const uint32_t*>(d.indexCountPtr);
        p.drawStarts = reinterpret_cast<const uint32_t*>(d.baseVertexPtr);
    } else {
        p.drawCounts = reinterpret_cast<const uint32_t*>(d.counts);
        p.drawStarts = reinterpret_cast<const uint32_t*>(d.firsts);
    }
    p.predicated = hw->part.server.predicationEnabled == 1 ? 1 : 0;
    p.baseInstance = d.baseInstance;
    p.instanceCount = uint32_t(d.instanceCount > 0 ? d.instanceCount : 0);
    p.patchVertices = context->state.patch.vertices;
}

uint64_t hwDrawPacketSize(GLContext*, HwContext* hw) {
    const uint32_t kinds = hw->drawPath.drawKindBits;
    const HwDrawParams& p = hw->drawParams;
    if (kinds & kKindFromXfb) return 3;
    const bool countBuffer = p.drawCountBuffer != nullptr;
    if ((kinds & kKindIndirect) && (kinds & kKindIndexed)) return countBuffer ? 11 : 9;
    if (kinds & kKindIndirect) return countBuffer ? 7 : 5;
    const uint64_t n = p.drawCount > 0 ? uint64_t(p.drawCount) : 0;
    uint64_t words = 2 + ((kinds & kKindIndexed) ? 6 : 2) * n;
    if (p.instanceCount > 1) ++words;
    if (p.baseInstance != 0) ++words;
    return words;
}

intptr_t hwDrawEmit(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    const uint32_t primitive = context->draw.primitive;
    hwSwitchComputeContext(context, hw, nullptr, STM_CONTEXT_3D);
    hwReloadConstantsOfMappedBuffers(hw);
    if (hwDrawMayWriteMemory(hw)) hwBufferContentsMayChange();
    // The same draw again with nothing called in between: the set-up of the
    // draw before it stands.
    const int32_t rangeFirst = context->draw.first, rangeLast = context->draw.last;
    const bool layoutOnly = hwLayoutCallsAloneSinceSetUp(context, hw);
    if (hwCleanDrawMayReplay(context, hw)) {
        hwSelectDrawPacket(context, hw, primitive);
        if (hw->drawPath.drawToChip) {
            hwFillDrawParams(context, hw);
            const bool replayed =
                hw->drawReplay.fixedDraw ? replayFixedGroups(context, hw) : hwReplayKeptState(context, hw);
            if (replayed) return 0;
        }
        // The set-up finds the range itself.
        context->draw.first = rangeFirst;
        context->draw.last = rangeLast;
    }
    // Array formats and sources alone leave the programs bound as the last
    // set-up bound them (every binding follows a validation), and the
    // indices, so the vertex range and index placement of the same draw
    // again.
    if (!layoutOnly) hwBindStagePrograms(context, hw);
    hw->draw.shaderKeyChanged &= uint8_t(~kHwVertexKeyChanged);
    if (!layoutOnly || !hwDrawArgsAsLastSetUp(context, hw) || !hwSetupDrawInputsKeepingIndices(context, hw))
        hwSetupDrawBuffers(context, hw);
    // After array formats and sources alone the stages' set-up stands, as
    // long as the inputs the vertex stage converts stay the same.
    const bool stagesStand = layoutOnly && !(hw->draw.shaderKeyChanged & kHwVertexKeyChanged) &&
                             !hw->shaderStages.changedStages && hwStageSetUpStands(context, hw);
    if (!stagesStand) hwSetupShaderStages(context, hw);
    hwSelectDrawPacket(context, hw, primitive);
    if (!stagesCanRun(context, hw) || !indicesPlaced(context, hw)) return 0;
    if (!hw->drawPath.drawToChip) {
        hwDrawResetState(context, hw);
        selectionPath(context, hw);
        return 0;
    }
    hwFillDrawParams(context, hw);
    hwNoteDrawSetUp(context, hw);
    if (stagesStand && hwReplayVertexInputGroups(context, hw)) return 0;
    if (hwReplayDrawState(context, hw)) return 0;
    hwEmitDrawState(context, hw);
    hw->drawReplay.recording = 0;
    return 0;
}

intptr_t hwImmDrawEmit(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    hwSelectDrawPacket(context, hw, context->draw.primitive);
    hwBindStagePrograms(context, hw);
    hwSetupDrawBuffers(context, hw);
    if (!stagesCanRun(context, hw) || !indicesPlaced(context, hw)) return 0;
    hwFillDrawParams(context, hw);
    hwEmitImmediateDrawState(context, hw);
    return 0;
}

intptr_t hwDrawEmitKind3(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    hwStreamOutPassBegin(context, hw);
    return hwDrawEmit(context);
}

intptr_t hwDrawEmitKind5(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    hwSwitchComputeContext(context, hw, nullptr, STM_CONTEXT_3D);
    hwBindStagePrograms(context, hw);
    hwSetupDrawBuffers(context, hw);
    hwSetupShaderStages(context, hw);
    // The capture declares the outputs of the vertex stage just bound.
    hwXfbSetupOutputsLinePass(context, hw);
    hwStreamOutPassBegin(context, hw);
    hwSelectDrawPacket(context, hw, context->draw.primitive);
    if (!stagesCanRun(context, hw) || !indicesPlaced(context, hw)) return 0;
    hwFillDrawParams(context, hw);
    // The positions are captured one per vertex, in the draw's order, by a
    // point draw (stream output would take a strip apart into its lines);
    // the pass after it chooses its own packet again.
    HwDrawPathState& path = hw->drawPath;
    if (hwXfbCaptureArmed(hw)) {
        hwXfbPointCounts(hw);
        path.builderIndex = drawPacketIndex(kGlPoints, false, false, false);
    } else {
        path.builderIndex = kDrawPacketBuilders;
    }
    path.drawDirty |= kHwDrawDirtyIndexed;
    hwEmitDrawState(context, hw);
    return 0;
}

intptr_t hwDrawEmitKind6(GLContext* context) { return hwDrawEmit(context); }

void hwRasterPos(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return;
    HwDrawPathState& path = hw->drawPath;
    path.drawSlotsInstalled = 0;
    // The point is drawn from its own vertex, never from a capture.
    hw->draw.drawSourceFeedback = nullptr;
    hwSwitchComputeContext(context, hw, nullptr, STM_CONTEXT_3D);
    const VertexStageOnly vertexOnly(hw);
    hwBindStagePrograms(context, hw);
    hwSetupDrawBuffers(context, hw);
    hwSetupShaderStages(context, hw);
    // The draw-kind bits follow the point, a direct draw of one vertex: the
    // next draw that differs chooses its builder again. Reasons already
    // pending stay.
    const uint32_t kinds = context->draw.indexCountPtr ? kKindIndexed : 0;
    const uint32_t moved = kinds ^ path.drawKindBits;
    if (moved & kKindIndexed) path.drawDirty |= kHwDrawDirtyIndexed;
    if (moved & kKindIndirect) path.drawDirty |= kHwDrawDirtyIndirect;
    if (moved & kKindFromXfb) path.drawDirty |= kHwDrawDirtyFromXfb;
    path.drawKindBits = kinds;
    path.indexedDraw = kinds & kKindIndexed ? 1 : 0;
    if (!hwStagesHaveCode(hw)) {
        // No stage code to run the point: nothing is captured and the raster
        // position keeps its values; the software table still serves the
        // render entry, as the hooks are paired.
        context->pixelPathTable = context->swrastTable;
        return;
    }
    hwXfbSetupOutputs(context, hw);
    // The raster position is one vertex of one instance, whatever the draw
    // before left.
    if (hw->vertexCapture) hw->vertexCapture->capturedInstances = std::min(hw->vertexCapture->capturedInstances, 1u);
    hwStreamOutPassBegin(context, hw);
    hwFillDrawParams(context, hw);
    hwXfbPointCounts(hw);
    hwEmitDrawState(context, hw);
    if (hwXfbCaptureArmed(hw) && hw->drawParams.drawCounts) drawPacketDirectPoints(context);
    endCapturePass(context, hw);
    context->pixelPathTable = context->swrastTable;
}

void hwRasterPosEnd(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    context->pixelPathTable = &context->hooks;
    if (!hw) return;
    hw->drawPath.drawSlotsInstalled = 1;
    hwStreamOutPassEnd(context, hw);
    if (context->savedTransformFeedback || hwXfbBorrowsFeedback(hw)) {
        hw->draw.boundFeedback = static_cast<HwTransformFeedback*>(context->savedTransformFeedback);
        context->savedTransformFeedback = nullptr;
    }
    // The next draw sends its stages' words again, without stream output.
    hw->dirty.stageDirty[kHwDirtyVertex].flags |= kHwStageProgramChanged;
    hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageProgramChanged;
}
