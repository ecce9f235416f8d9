// The pending write-mask words, the parked colour and normal, and the steps
// every setter shares.
#include "gl/state/pending_values.h"

#include "gl/dri/gl_context.h"
#include "gl/fixedfunc/ff_programs.h"
#include "gl/state/state_dirty.h"
#include "gl/state/vertex_flush.h"

void flushPendingVertices(GLContext* context) {
    if (context->beginEnd == kBeginEndListVerticesPending)
        dlist_flush_vertices(context);
    else if (context->beginEnd == kBeginEndVcachePending)
        vcacheFlushVertices(context);
}

void armLazyDrawValidation(GLContext* context) {
    if (context->drawPathsStale) return;
    context->drawPathsStale = 1;
    if (context->api == kApiCompat || context->api == kApiGles1) installLazyDrawEntries(context);
}

// The compatibility draw entries that validate on their first call come with
// those entries; until then the draw prologue re-selects the paths from
// drawPathsStale alone.
void installLazyDrawEntries(GLContext*) {}

void setPendingWriteMaskBits(GLContext* context, uint8_t on, uint32_t bits) {
    uint32_t& word = context->state.writeMasks.pendingMaskWord;
    word = on ? (word | bits) : (word & ~bits);
}

void setPendingColorMaskBits(GLContext* context, uint8_t on, uint32_t bits) {
    uint32_t& word = context->state.writeMasks.pendingColorMaskWord;
    word = on ? (word | bits) : (word & ~bits);
}

void updatePendingMaskFlags(GLContext* context, uint32_t which) {
    const WriteMaskState& w = context->state.writeMasks;
    auto set = [&](uint16_t flag, bool differs) {
        context->pendingStateFlags =
            differs ? uint16_t(context->pendingStateFlags | flag) : uint16_t(context->pendingStateFlags & ~flag);
    };
    if (which == kPendingMaskWord) set(kPendingMaskWord, w.pendingMaskWord != w.committedMaskWord);
    if (which == kPendingColorMaskWord) set(kPendingColorMaskWord, w.pendingColorMaskWord != w.committedColorMaskWord);
}

void commitPendingColorNormal(GLContext* context, uint32_t which) {
    CurrentAttribSlot* attribs = context->state.current.attribs;
    if (!attribs) return;
    if (which == kPendingNormal) {
        const CurrentAttribSlot& p = context->pendingCurrentAttribs[kCurrentAttribNormal];
        CurrentAttribSlot& n = attribs[kCurrentAttribNormal];
        if (p.x == n.x && p.y == n.y && p.z == n.z) return;
        n = {p.x, p.y, p.z, 1.0f};
        stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, uint16_t(CURRENT_NORMAL));
    } else if (which == kPendingColor) {
        const CurrentAttribSlot& p = context->pendingCurrentAttribs[kCurrentAttribColor];
        CurrentAttribSlot& c = attribs[kCurrentAttribColor];
        if (p.x == c.x && p.y == c.y && p.z == c.z && p.w == c.w) return;
        c = p;
        stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, uint16_t(CURRENT_COLOR));
    }
}

void commitPendingWriteMasks(GLContext* context) {
    GLStateBlock& s = context->state;
    const uint32_t pending = s.writeMasks.pendingMaskWord;
    auto commitBit = [&](uint32_t bit, uint8_t& target, auto mark) {
        const uint8_t value = (pending & bit) ? 1 : 0;
        if (target == value) return;
        target = value;
        mark();
    };
    commitBit(kPendingPolygonOffsetFill, s.enables.polygonOffsetFill,
              [&] { stateMark(context, DIRTY_POLYGON, &StateDirtySet::polygonBits, uint16_t(POLYGON_OFFSET_FILL)); });
    commitBit(kPendingDepthTest, s.enables.depthTest, [&] {
        stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, uint32_t(FRAGMENT_DEPTH_TEST));
    });
    commitBit(kPendingLineStipple, s.enables.lineStippleActive,
              [&] { stateMark(context, DIRTY_LINE, &StateDirtySet::lineBits, uint8_t(LINE_STIPPLE_ACTIVE)); });
    commitBit(kPendingDepthWrite, s.depth.writeMask, [&] {
        stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, uint32_t(FRAGMENT_DEPTH_WRITE_MASK));
    });
    const uint32_t colorWord = s.writeMasks.pendingColorMaskWord;
    const uint32_t buffers = context->limits.maxDrawBuffers < 8 ? context->limits.maxDrawBuffers : 8;
    bool changed = false;
    for (uint32_t b = 0; b < buffers; ++b)
        for (uint32_t ch = 0; ch < 4; ++ch) {
            const uint8_t value = (colorWord >> (4 * b + ch)) & 1;
            if (s.colorBuffer.colorWriteMask[b][ch] != value) {
                s.colorBuffer.colorWriteMask[b][ch] = value;
                changed = true;
            }
        }
    if (changed)
        stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits,
                  uint32_t(FRAGMENT_COLOR_WRITE_MASKS));
    s.writeMasks.committedMaskWord = pending;
    s.writeMasks.committedColorMaskWord = colorWord;
    context->pendingStateFlags &= uint16_t(~(kPendingMaskWord | kPendingColorMaskWord));
}

void commitPendingCurrentState(GLContext* context) {
    if (context->pendingStateFlags & kPendingNormal) {
        commitPendingColorNormal(context, kPendingNormal);
        context->pendingStateFlags &= uint16_t(~kPendingNormal);
    }
    if (context->pendingStateFlags & kPendingColor) {
        commitPendingColorNormal(context, kPendingColor);
        context->pendingStateFlags &= uint16_t(~kPendingColor);
        const LightingState& l = context->state.lighting;
        if (context->state.enables.colorMaterialEnable && context->state.current.attribs)
            materialSetParam(context, l.colorMaterialFace, l.colorMaterialMode,
                             &context->state.current.attribs[kCurrentAttribColor].x);
    }
    if (context->pendingStateFlags & (kPendingMaskWord | kPendingColorMaskWord)) commitPendingWriteMasks(context);
}
