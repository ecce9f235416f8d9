// The current-value set. Two schemes: the compare scheme (secondary colour,
// fog coordinate, edge flag, texture coordinates, generic attributes)
// draws a batch kept open only when it must, and the pending scheme
// (colour, normal) never draws it.
#include "gl/immediate/vcache_current_entries.h"

#include <cstring>

#include "gl/context/pending_vertices.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/immediate/imm_attrib_stores.h"
#include "gl/immediate/vcache_fast_entries.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kKindColor = 4, kKindNormal = 6, kKindTexCoord0 = 23, kKindSecondary = 32, kKindFog = 33,
                   kKindGeneric0 = 34;
constexpr uint32_t kRecordNormal = 2, kRecordColor = 3, kRecordSecondary = 4, kRecordFog = 5, kRecordEdgeFlag = 6,
                   kRecordTexCoord0 = 8, kRecordGeneric0 = 16;

bool reads(const GLContext* context, uint32_t record) { return context->programInputMask >> record & 1; }

// The layout of the batch kept open: the records its vertices carry.
bool inBatchLayout(const GLContext* context, uint32_t record) {
    const uint64_t kinds = context->imm.batchKinds;
    for (uint32_t code = 0; code < kImmKindCount; ++code)
        if ((kinds >> code & 1) && immKindInfo(code).slot == record) return true;
    return false;
}

// Steps 2 and 3 of the compare scheme; false when the value changes
// nothing (an equal value of an attribute outside the open batch's layout).
bool prepare(GLContext* context, uint32_t record, const float* value, uint32_t compared) {
    flushListVertices(context);
    if (context->beginEnd != kBeginEndVcachePending || !reads(context, record)) return true;
    const CurrentAttribSlot* attribs = context->state.current.attribs;
    if (!inBatchLayout(context, record) && attribs) {
        const float* current = &attribs[record].x;
        bool equal = true;
        for (uint32_t i = 0; i < compared; ++i) equal = equal && current[i] == value[i];
        if (equal) return false;
    }
    vcacheFlushVertices(context);
    return true;
}

void compareScheme(GLContext* context, uint32_t record, uint32_t code, const float* value, uint32_t compared) {
    if (!prepare(context, record, value, compared)) return;
    uint32_t words[4] = {0, 0, 0, 0x3F800000};
    memcpy(words, value, compared * sizeof(uint32_t));
    setCurrentAttrib(context, words, code);
}

void pendingScheme(GLContext* context, uint32_t record, uint32_t code, const float* value) {
    flushListVertices(context);
    uint32_t words[4] = {0, 0, 0, 0x3F800000};
    memcpy(words, value, (code == kKindNormal ? 3 : 4) * sizeof(uint32_t));
    const uint16_t flag = code == kKindNormal ? kPendingNormal : kPendingColor;
    if (reads(context, record)) {
        setPendingColorNormal(context, words, code);
        if (code == kKindNormal) {
            specializeNormalVertexEntries(context);
            specializeNormalVertexReplayEntries(context);
        }
    } else {
        setCurrentAttrib(context, words, code);
        if (context->state.current.attribs)
            context->pendingCurrentAttribs[record] = context->state.current.attribs[record];
        context->pendingStateFlags &= uint16_t(~flag);
    }
    if (code == kKindColor && !(context->pendingStateFlags & kPendingColor)) immFollowColorMaterial(context);
}

void edgeFlag(GLContext* context, GLboolean flag) {
    flushListVertices(context);
    CurrentAttribSlot* attribs = context->state.current.attribs;
    if (!attribs) return;
    auto held = [&] { return reinterpret_cast<uint8_t*>(&attribs[kRecordEdgeFlag]); };
    if (context->beginEnd == kBeginEndVcachePending && reads(context, kRecordEdgeFlag)) {
        if (!inBatchLayout(context, kRecordEdgeFlag) && held()[0] == flag) return;
        vcacheFlushVertices(context);
    }
    if (held()[0] == flag) return;
    held()[0] = flag;
    stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, uint16_t(CURRENT_EDGE_FLAG));
}

void glEdgeFlag_vcCurrent(GLboolean flag) {
    if (GLContext* context = glapiCurrentContext()) edgeFlag(context, flag);
}
void glEdgeFlagv_vcCurrent(const GLboolean* flag) {
    GLContext* context = glapiCurrentContext();
    if (context && flag) edgeFlag(context, flag[0]);
}

using vcforms::entryOf;
using vcforms::SlotEntry;

#define VC_CURRENT_ROW(command, family, type, shape) \
    {glslot::command, entryOf<glsig::command>(VC_CURRENT_ENTRY(command, family, type, shape))},
const SlotEntry kCurrentEntries[] = {VC_ATTRIB_FORMS(VC_CURRENT_ROW)};
#undef VC_CURRENT_ROW
static_assert(sizeof kCurrentEntries / sizeof kCurrentEntries[0] == 186);

}  // namespace

void currentNothing(GLContext*, const float*) {}

void currentColor(GLContext* context, const float* value) { pendingScheme(context, kRecordColor, kKindColor, value); }

void currentNormal(GLContext* context, const float* value) {
    pendingScheme(context, kRecordNormal, kKindNormal, value);
}

void currentSecondaryColor(GLContext* context, const float* value) {
    compareScheme(context, kRecordSecondary, kKindSecondary, value, 3);
}

void currentFogCoord(GLContext* context, const float* value) { compareScheme(context, kRecordFog, kKindFog, value, 1); }

void compareCurrentAttrib(GLContext* context, uint32_t unit, const float* value) {
    if (unit > 7) return;
    compareScheme(context, kRecordTexCoord0 + unit, kKindTexCoord0 + unit, value, 4);
}

void currentTexCoord0(GLContext* context, const float* value) { compareCurrentAttrib(context, 0, value); }

void currentMultiTexCoord(GLContext* context, GLenum target, const float* value) {
    const uint32_t unit = uint32_t(target) - uint32_t(GL_TEXTURE0);
    if (unit > 7) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    compareCurrentAttrib(context, unit, value);
}

void setGenericAttribCurrent(GLContext* context, GLuint index, const float* value) {
    // Attribute 0 of a compatibility context is the position: outside
    // glBegin/glEnd the live copy's glVertex4fv does nothing.
    if (index == 0 && !context->forwardCompatible && !context->coreProfile && context->api == kApiCompat) {
        reinterpret_cast<glsig::glVertex4fv*>(vcacheReissueTable(context)->slots[glslot::glVertex4fv])(value);
        return;
    }
    if (index >= context->limits.maxVertexAttribs || index >= uint32_t(kGenericAttribs))
        return glRecordErrorIn(context, kGLInvalidValue);
    compareScheme(context, kRecordGeneric0 + index, kKindGeneric0 + index, value, 4);
}

DispatchEntry vcacheCurrentEntry(int slot) {
    switch (slot) {
    case glslot::glEdgeFlag: return entryOf<glsig::glEdgeFlag>(glEdgeFlag_vcCurrent);
    case glslot::glEdgeFlagv: return entryOf<glsig::glEdgeFlagv>(glEdgeFlagv_vcCurrent);
    default: break;
    }
    for (const SlotEntry& e : kCurrentEntries)
        if (e.slot == slot) return e.entry;
    return nullptr;
}
