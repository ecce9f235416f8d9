// Pass choice and the pass loop of a draw.
#include "gl/draw/draw_dispatch.h"

#include <algorithm>
#include <climits>

#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_fence.h"
#include "core/services/cm.h"
#include "gl/context/draw_description.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/hw/hw_draw_prologue.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/hw_view_forgetting.h"
#include "gl/draw/draw_shader_stages.h"
#include "gl/draw/draw_vertex_capture.h"

namespace {

constexpr uint32_t kGlRender = 0x1C00;
constexpr uint32_t kGlLine = 0x1B01;
// The GL primitive modes (values 0-14) the stipple pass cares about.
constexpr uint32_t kGlLines = 1, kGlLineLoop = 2, kGlLineStrip = 3;
constexpr uint32_t kGlTriangles = 4, kGlPolygon = 9;
constexpr uint32_t kGlLinesAdjacency = 10, kGlLineStripAdjacency = 11;
constexpr uint32_t kGlTrianglesAdjacency = 12, kGlTriangleStripAdjacency = 13;

// Between the two passes of a draw with a query active, the second starts
// only once the first has drained from these internal sync units.
constexpr uint32_t kPassDrainWaits[] = {0x31B30008, 0x01110007, 0x31B4000C, 0x31B10002, 0x31B20006};

bool feedbackRunning(const HwContext* hw) {
    const HwTransformFeedback* x = hw->draw.boundFeedback;
    return x && (x->glFlags & (kHwFeedbackActive | kHwFeedbackPaused)) == kHwFeedbackActive;
}

// Only the horizontal extent decides: a viewport whose area is zero or that
// lies wholly left or right of the render area draws nothing.
bool viewportOutside(const GLContext* context, const HwContext* hw, uint32_t i) {
    const float* vp = context->state.viewport.viewports[i];
    const float product = vp[2] * vp[3];
    int64_t x = int64_t(vp[0]);
    int64_t width = int64_t(vp[2]);
    bool nonEmpty = product != 0.0f;
    if (context->state.enables.scissorMask & (1u << i)) {
        const ScissorState& scissor = context->state.scissor;
        const int32_t* box = scissor.boxes[scissor.boxesSpread ? i : 0];
        x = box[0];
        width = box[2];
        nonEmpty = nonEmpty && int64_t(box[2]) * int64_t(box[3]) != 0;
    }
    const int64_t area = hw->drawFramebuffer ? int64_t(hw->drawFramebuffer->width) : 0;
    const int64_t lo = std::min(x, x + width), hi = std::max(x, x + width);
    return !nonEmpty || hi < std::min<int64_t>(area, 0) || std::max<int64_t>(area, 0) < lo;
}

void checkViewports(const GLContext* context, HwContext* hw) {
    const HwDrawState& d = hw->draw;
    const bool perViewport = hwOutputListContains(d.vertexShader, kHwOutputViewportIndex) ||
                             hwOutputListContains(d.geometryShader, kHwOutputViewportIndex);
    uint32_t count = 1;
    if (perViewport)
        count = std::clamp<uint32_t>(context->state.viewport.usedViewportCount, 1, uint32_t(kMaxViewports));
    hw->drawPath.drawOutsideTarget = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (viewportOutside(context, hw, i)) {
            hw->drawPath.drawOutsideTarget = 1;
            return;
        }
    }
}

void checkPositionOutput(HwContext* hw) {
    const HwDrawState& d = hw->draw;
    const HwShader* stages[] = {d.vertexShader, d.tessControlShader, d.tessEvalShader, d.geometryShader};
    bool changed = false;
    for (const HwShader* s : stages) changed = changed || (s && s->programChanged);
    // Unchanged stages keep the answer, and a clear one stays clear whether
    // or not they have code.
    if (!changed && !hw->drawPath.noPositionOutput) return;
    // An instance that a failed rebuild left without code tells nothing of
    // the outputs: the emit step selects the instances again and skips the
    // draw while one still has none. Skipping the pass here would keep the
    // selection from ever running again.
    if (!hwStagesHaveCode(hw)) {
        hw->drawPath.noPositionOutput = 0;
        return;
    }
    if (!changed) return;
    hw->drawPath.noPositionOutput = 1;
    for (const HwShader* s : stages)
        if (hwOutputListContains(s, kHwOutputPosition)) hw->drawPath.noPositionOutput = 0;
}

bool drawsLines(const GLContext* context, uint32_t mode) {
    if (mode == kGlLines || mode == kGlLineLoop || mode == kGlLineStrip || mode == kGlLinesAdjacency ||
        mode == kGlLineStripAdjacency)
        return true;
    const PolygonState& polygon = context->state.polygon;
    const bool polygonLines = polygon.frontMode == kGlLine || polygon.backMode == kGlLine;
    const bool filled = (mode >= kGlTriangles && mode <= kGlPolygon) || mode == kGlTrianglesAdjacency ||
                        mode == kGlTriangleStripAdjacency;
    return polygonLines && filled;
}

// The lines of a draw with a geometry stage are the strips it emits (its
// output topology 2 or 3): its rebuilt instance counts their window
// distance at every vertex and starts again at every cut, by the
// viewport's size in its key, or, for a stage that picks a viewport per
// primitive, by the size of the viewport each line's provoking vertex
// names. Triangles it emits drawn as lines, and lines a tessellation stage
// makes without one, are not measured.
// The geometry stage of the program in use: the draw state takes it only
// when the draw's first pass binds its stages.
const HwShader* boundGeometryStage(const HwContext* hw) { return hw->stageStates[kHwDirtyGeometry].shader; }

bool geometryStrips(const HwContext* hw) {
    const HwShader* gs = boundGeometryStage(hw);
    const uint32_t topology = gs && gs->instance ? gs->instance->desc.typeWords[1] : 0;
    return topology == 2 || topology == 3;
}

bool geometryMakesLines(const GLContext* context, const HwContext* hw) {
    const HwShader* gs = boundGeometryStage(hw);
    const uint32_t topology = gs && gs->instance ? gs->instance->desc.typeWords[1] : 0;
    const PolygonState& polygon = context->state.polygon;
    return topology == 2 || topology == 3 ||
           ((topology == 4 || topology == 5) && (polygon.frontMode == kGlLine || polygon.backMode == kGlLine));
}

// A stippled line loop of one unindexed draw goes out as a strip whose last
// vertex repeats the first: the pattern runs on through the closing line,
// whose end takes the distance the capture measured past the last vertex.
// The draw's own primitive, counts and range come back after the pass.
class LoopAsStrip {
public:
    LoopAsStrip(GLContext* context, HwContext* hw) : context_(context), hw_(hw) {}
    ~LoopAsStrip() { restore(); }
    LoopAsStrip(const LoopAsStrip&) = delete;
    LoopAsStrip& operator=(const LoopAsStrip&) = delete;

    static bool applies(const GLContext* context) {
        const DrawDescription& d = context->draw;
        if (d.primitive != kGlLineLoop || d.indexCountPtr || d.subDrawCount != 1 || !d.counts || !d.firsts)
            return false;
        const int64_t end = int64_t(d.firsts[0]) + d.counts[0];
        // The range the pass fetches ends with the loop (or is still to be
        // found from the counts).
        const bool rangeOfLoop = (d.first == 0 && d.last == 0) || int64_t(d.last) == end;
        return d.counts[0] >= 2 && d.firsts[0] >= 0 && end < INT32_MAX && rangeOfLoop;
    }

    void begin() {
        DrawDescription& d = context_->draw;
        saved_ = {d.counts, d.first, d.last};
        active_ = true;
        stripCount_ = d.counts[0] + 1;
        d.primitive = kGlLineStrip;
        d.counts = &stripCount_;
        if (d.last != 0) ++d.last;
        hw_->draw.primitiveMode = kGlLineStrip;
        hw_->drawPath.stippledLoop = 1;
        hw_->drawPath.drawDirty |= kHwDrawDirtyPrimitive;
    }

    void restore() {
        if (!active_) return;
        active_ = false;
        DrawDescription& d = context_->draw;
        d.primitive = kGlLineLoop;
        d.counts = saved_.counts;
        d.first = saved_.first;
        d.last = saved_.last;
        hw_->draw.primitiveMode = kGlLineLoop;
        // The draw parameters never keep the strip's count, which ends with
        // this pass.
        HwDrawParams& params = hw_->drawParams;
        if (params.drawCounts == reinterpret_cast<const uint32_t*>(&stripCount_))
            params.drawCounts = reinterpret_cast<const uint32_t*>(saved_.counts);
        hw_->drawPath.stippledLoop = 0;
        hw_->drawPath.drawDirty |= kHwDrawDirtyPrimitive;
    }

private:
    struct Saved {
        const int32_t* counts;
        int32_t first, last;
    };
    GLContext* context_;
    HwContext* hw_;
    Saved saved_{};
    int32_t stripCount_ = 0;
    bool active_ = false;
};

// The lines of a draw whose vertices the stipple capture gathered go out
// as an unindexed GL_LINES draw of the gathered copies, every end with its
// own distance, and polygon edges as an unindexed GL_TRIANGLES draw of
// their triangle copies. The draw's own description comes back after the
// pass.
class GatheredDraw {
public:
    GatheredDraw(GLContext* context, HwContext* hw) : context_(context), hw_(hw) {}
    ~GatheredDraw() { restore(); }
    GatheredDraw(const GatheredDraw&) = delete;
    GatheredDraw& operator=(const GatheredDraw&) = delete;

    static bool applies(const HwContext* hw) {
        const HwVertexCapture* c = hw->vertexCapture;
        return hwXfbLineDistancesReady(hw) && (c->gatherCount != 0 || c->gatherPolygons);
    }

    void begin() {
        DrawDescription& d = context_->draw;
        saved_ = d;
        active_ = true;
        count_ = int32_t(hw_->vertexCapture->gatherCount);
        const uint32_t primitive = hw_->vertexCapture->gatherPolygons ? kGlTriangles : kGlLines;
        d.primitive = primitive;
        d.indexCountPtr = nullptr;
        d.baseVertexPtr = nullptr;
        d.firsts = &zero_;
        d.counts = &count_;
        d.subDrawCount = 1;
        d.first = 0;
        d.last = count_;
        hw_->draw.primitiveMode = primitive;
        hw_->drawPath.stippleGathered = 1;
        hw_->drawPath.drawDirty |= kHwDrawDirtyPrimitive;
    }

    void restore() {
        if (!active_) return;
        active_ = false;
        DrawDescription& d = context_->draw;
        d.primitive = saved_.primitive;
        d.indexCountPtr = saved_.indexCountPtr;
        d.baseVertexPtr = saved_.baseVertexPtr;
        d.firsts = saved_.firsts;
        d.counts = saved_.counts;
        d.subDrawCount = saved_.subDrawCount;
        d.first = saved_.first;
        d.last = saved_.last;
        hw_->draw.primitiveMode = saved_.primitive;
        // The draw parameters never keep this pass's counts.
        HwDrawParams& params = hw_->drawParams;
        if (params.drawCounts == reinterpret_cast<const uint32_t*>(&count_))
            params.drawCounts = reinterpret_cast<const uint32_t*>(saved_.counts);
        if (params.drawStarts == reinterpret_cast<const uint32_t*>(&zero_))
            params.drawStarts = reinterpret_cast<const uint32_t*>(saved_.firsts);
        hw_->drawPath.stippleGathered = 0;
        hw_->drawPath.drawDirty |= kHwDrawDirtyPrimitive;
    }

private:
    struct Saved {
        uint32_t primitive;
        const int32_t* indexCountPtr;
        const int32_t* baseVertexPtr;
        const int32_t* firsts;
        const int32_t* counts;
        int32_t subDrawCount, first, last;
        Saved& operator=(const DrawDescription& d) {
            primitive = d.primitive;
            indexCountPtr = d.indexCountPtr;
            baseVertexPtr = d.baseVertexPtr;
            firsts = d.firsts;
            counts = d.counts;
            subDrawCount = d.subDrawCount;
            first = d.first;
            last = d.last;
            return *this;
        }
    };
    GLContext* context_;
    HwContext* hw_;
    Saved saved_{};
    int32_t count_ = 0;
    const int32_t zero_ = 0;
    bool active_ = false;
};

// The draw words the time-stamp list records with a draw: its first count
// and the vertex stage's shader id, as both shader ids.
void noteStampedDraw(HwContext* hw) {
    HWM_COUNTER_STATE_V7Q& c = hw->part.server.counters;
    const HwDrawParams& params = hw->drawParams;
    c.drawInfo = params.drawCounts && params.drawCount > 0 ? params.drawCounts[0] : 0;
    const HwShader* vertex = hw->draw.vertexShader;
    c.vsId = c.psId = vertex ? vertex->shaderId : 0;
}

}  // namespace

int hwChooseDrawPasses(GLContext* context, HwContext* hw, uint32_t passes[4]) {
    const HwDrawPathState& path = hw->drawPath;
    if (context->drawKind == HW_DRAW_IMMEDIATE) {
        const bool full = (hw->dirty.rasterDirty[0] & kHwViewportChanged) || !context->firstDrawDispatched;
        passes[0] = full ? HW_DRAW_NORMAL : HW_DRAW_IMMEDIATE;
        return 1;
    }
    if (hw->dirty.rasterDirty[0] & kHwViewportInputs) checkViewports(context, hw);
    checkPositionOutput(hw);

    const HwDrawState& d = hw->draw;
    const bool xfbRunning = feedbackRunning(hw);
    const bool queryActive = hwQueryActive(hw);
    const bool tessWithoutEval = d.tessControlShader && d.fragmentShader && !d.tessEvalShader;
    // Selection and feedback come before the scissor test and take their
    // window positions from the viewport whatever its area: a draw outside
    // the render target still gives its hits and records.
    const bool rendering = context->renderMode == kGlRender;
    const bool nothingRasterised = tessWithoutEval || context->state.enables.rasterizerDiscard ||
                                   (rendering && path.drawOutsideTarget) || path.noPositionOutput;
    // A draw that rasterises nothing still runs its main pass while a query
    // is active: the chip counts the primitives generated there, never in
    // a capture pass, on every board. Nor is it left out when a stage before
    // the rasterizer writes memory (images, storage buffers, atomic
    // counters): those writes happen whether or not anything is rasterised.
    bool skipMain = false;
    if (nothingRasterised)
        skipMain = !(queryActive || hw->preRasterUav != 0 || (!xfbRunning && hwHasMultisampleTarget(hw)));

    if (hwTbrShouldEnable(context, hw)) {
        if (!rendering && xfbRunning) return 0;
        if (skipMain) return 0;
        passes[0] = HW_DRAW_TBR;
        return 1;
    }
    // Selection and feedback never run the main pass of a capturing draw.
    if (!rendering && xfbRunning) skipMain = true;

    int count = 0;
    // The primitive of the draw being submitted (the hardware draw state's
    // copy is not written on this road).
    if (context->state.enables.lineStippleActive && !boundGeometryStage(hw) &&
        drawsLines(context, context->draw.primitive))
        passes[count++] = HW_DRAW_LINE_STIPPLE;
    if (!skipMain) {
        if (d.boundFeedback && d.boundFeedback->capture) hwStreamOutPassEnd(context, hw);
        passes[count++] = context->drawKind;
    }
    if (xfbRunning) {
        for (HwFeedbackBuffer& buffer : d.boundFeedback->buffers)
            if (buffer.binding) buffer.written = 1;
        passes[count++] = HW_DRAW_STREAM_OUT;
    }
    return count;
}

intptr_t hwDrawDispatch(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 0;
    hwfboDropForgottenViews(hw);
    // The primitive the passes emit, also when the state needed no
    // validation since the draw before.
    hw->draw.primitiveMode = context->draw.primitive;
    CIL2Server_v7q* server = &hw->part.server;
    const bool xfbRunning = feedbackRunning(hw);
    uint32_t passes[kHwMaxDrawPasses] = {};
    const int count = hwChooseDrawPasses(context, hw, passes);
    const bool counterDump = hw->part.serverUp && server->options.CModelCounterDump;
    const bool perDrawStamps = hw->part.serverUp && server->options.BridgeTimeStamp;
    const bool markerStamp = hw->part.serverUp && (server->options.BridgeTimeStampFlag & 1);

    for (int p = 0; p < count; ++p) {
        const uint32_t kind = passes[p];
        hw->drawPath.notFirstPass = p != 0;
        // The capture gives the distances only where each drawn vertex has
        // one (a loop only as a single unindexed one, drawn as a strip).
        const uint32_t primitive = context->draw.primitive;
        const bool afterCapture = p > 0 && passes[p - 1] == HW_DRAW_LINE_STIPPLE && kind == HW_DRAW_NORMAL;
        LoopAsStrip loop(context, hw);
        GatheredDraw gathered(context, hw);
        const bool gatherApplies = afterCapture && GatheredDraw::applies(hw);
        const bool loopApplies = afterCapture && !gatherApplies && LoopAsStrip::applies(context);
        const bool measured =
            afterCapture && hwXfbLineDistancesReady(hw) && (primitive != kGlLineLoop || loopApplies || gatherApplies);
        const HwVertexCapture* capture = hw->vertexCapture;
        const bool polygonEdges = gatherApplies && capture->gatherPolygons;
        // Polygon edges that all stay hidden leave nothing to draw, and
        // faces drawn filled or as points alone need no stipple.
        if (polygonEdges && capture->gatherCount == 0) continue;
        const bool geometryLines =
            kind == HW_DRAW_NORMAL && context->state.enables.lineStippleActive && boundGeometryStage(hw);
        const bool geometryMeasures = geometryLines && geometryStrips(hw);
        hw->drawPath.stippledLines = geometryMeasures || (measured && (!polygonEdges || capture->gatherStippled));
        hw->drawPath.stippleInGeometry = geometryMeasures;
        if ((afterCapture && !measured) || (geometryLines && !geometryMeasures && geometryMakesLines(context, hw)))
            hwNoteUnstippledLines(context);
        if (loopApplies) loop.begin();
        if (gatherApplies) gathered.begin();
        if (counterDump && hw->part.service) {
            cmFlush(hw->part.service, 0);
            hwmBeginDumpCModelCounter(server);
        }
        (context->hooks.*kEmitDrawHooks[kind])(context);
        if (markerStamp && !server->frameMarkerWritten) {
            hwmBeginTimeStamp_v7q(server, 0x31, &hw->cmdCur);
            hwmEndTimeStamp_v7q(server, &hw->cmdCur);
        }
        // The packet builder the emit step picked, from whichever table the
        // draw runs through now.
        const auto* active = static_cast<const DriverHookTable*>(context->activeOpTable);
        const DriverHook packet = active ? active->RenderFallback : context->hooks.RenderFallback;
        if (perDrawStamps) {
            hwmBeginTimeStamp_v7q(server, hw->drawPath.indexedDraw ? 0 : 7, &hw->cmdCur);
            if (packet) packet(context);
            noteStampedDraw(hw);
            hwmEndTimeStamp_v7q(server, &hw->cmdCur);
        } else if (packet) {
            packet(context);
        }
        (context->hooks.*kSubmitDrawHooks[kind])(context);
        loop.restore();
        gathered.restore();
        if (p == 0 && count == 2 && hwQueryActive(hw) && hw->part.serverUp)
            for (uint32_t word : kPassDrainWaits) hwmSendInternalFenceWaitPair_v7q(server, word, nullptr);
        if (counterDump && hw->part.service) {
            cmFlush(hw->part.service, 0);
            hwmEndDumpCModelCounter(server, 0);
        }
    }
    hw->drawPath.stippledLines = 0;
    hw->drawPath.stippleInGeometry = 0;
    if (xfbRunning) {
        hwStreamOutPassEnd(context, hw);
        context->drawKind = HW_DRAW_NORMAL;
    }
    context->firstDrawDispatched = 1;
    hwNoteDrawEnd(hw, count == 1 && passes[0] == HW_DRAW_NORMAL);
    return 0;
}

void hwStreamOutPassBegin(GLContext*, HwContext* hw) {
    hw->dirty.streamOutDirty |= 0x01;
    hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageRoutines;
    HwTransformFeedback* x = hw->draw.boundFeedback;
    if (x) x->capture = 1;
    hw->drawPath.streamOutRecord = x;
    hw->draw.fragmentDescriptor = nullptr;
    hw->drawPath.rasterControl |= kHwRasterStreamOutPass;
}

void hwStreamOutPassEnd(GLContext*, HwContext* hw) {
    hw->dirty.streamOutDirty |= 0x01;
    hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageRoutines;
    if (HwTransformFeedback* x = hw->draw.boundFeedback) x->capture = 0;
    hw->drawPath.streamOutRecord = nullptr;
    hw->drawPath.rasterControl &= uint8_t(~kHwRasterStreamOutPass);
    if (hw->draw.fragmentShader) hw->draw.fragmentDescriptor = hw->draw.fragmentShader->desc;
}
