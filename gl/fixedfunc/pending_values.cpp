// The pending write-mask words, the parked colour and normal, and the steps
// every setter shares.
#include "gl/context/pending_values.h"

#include <cstring>
#include <initializer_list>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/lighting_state.h"
#include "gl/context/state_dirty.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

float asFloat(uint32_t word) {
    float f;
    memcpy(&f, &word, 4);
    return f;
}

// Compares the first `compared` components as floats (+0 equals -0, a NaN
// never equals), then stores `stored` components, with w = 1 when only
// three are kept. Whether the value changed.
bool storeAttrib(CurrentAttribSlot& slot, const uint32_t* values, int compared, int stored) {
    // The slot's four components as an array: indexing from x alone would
    // reach past that one member.
    static_assert(sizeof slot == 4 * sizeof(float), "four components");
    float current[4];
    memcpy(current, &slot, sizeof current);
    bool same = true;
    for (int i = 0; i < compared; ++i) same = same && current[i] == asFloat(values[i]);
    if (same) return false;
    memcpy(&slot, values, size_t(stored) * 4);
    if (stored == 3) slot.w = 1.0f;
    return true;
}

struct AttribRow {
    int slot;
    int compared;
    int stored;
    uint16_t bit;
};

bool attribRow(uint32_t id, AttribRow* row) {
    if (id == kAttribIdColor)
        *row = {kCurrentAttribColor, 4, 4, CURRENT_COLOR};
    else if (id == kAttribIdNormal)
        *row = {kCurrentAttribNormal, 3, 3, CURRENT_NORMAL};
    else if (id >= kAttribIdTexCoord0 && id < kAttribIdTexCoord0 + kTexCoordUnits)
        *row = {int(kCurrentAttribTexCoord0 + id - kAttribIdTexCoord0), 4, 4,
                uint16_t(CURRENT_TEX_COORD0 << (id - kAttribIdTexCoord0))};
    else if (id == kAttribIdSecondaryColor)
        *row = {kCurrentAttribSecondaryColor, 3, 3, CURRENT_SECONDARY_COLOR};
    else if (id == kAttribIdFogCoord)
        *row = {kCurrentAttribFogCoord, 1, 1, CURRENT_FOG_COORD};
    else
        return false;
    return true;
}

}  // namespace

void setCurrentAttrib(GLContext* context, const uint32_t* values, uint32_t id) {
    CurrentState& current = context->state.current;
    if (!current.attribs) return;
    if (id >= kAttribIdGeneric0 && id < kAttribIdGeneric0 + kGenericAttribs) {
        const uint32_t generic = id - kAttribIdGeneric0;
        memcpy(&current.attribs[kCurrentAttribGeneric0 + generic], values, 16);
        if (current.genericAttribKinds) current.genericAttribKinds[generic] = kGenericValueWords;
        return;
    }
    AttribRow row{};
    if (!attribRow(id, &row)) return;
    if (storeAttrib(current.attribs[row.slot], values, row.compared, row.stored))
        stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, row.bit);
}

void setPendingColorNormal(GLContext* context, const uint32_t* values, uint32_t id) {
    if (id == kAttribIdColor) {
        memcpy(&context->pendingCurrentAttribs[kCurrentAttribColor], values, 16);
        context->pendingStateFlags |= kPendingColor;
    } else if (id == kAttribIdNormal) {
        CurrentAttribSlot& slot = context->pendingCurrentAttribs[kCurrentAttribNormal];
        memcpy(&slot, values, 12);
        slot.w = 1.0f;
        context->pendingStateFlags |= kPendingNormal;
    }
}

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
