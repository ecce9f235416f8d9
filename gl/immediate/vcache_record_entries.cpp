// The recording set. A value goes where the plain set puts it: into the
// slot of the vertex being assembled when its attribute is laid out, into
// a new slot of the layout when the vertex pipeline reads it (appended
// while the primitive has no vertex yet, else by re-laying the
// primitive), otherwise into the current value. Every value that lands in
// the vertex in the layout the stream describes appends one entry; a
// re-laid primitive appends none and keeps its batch from being cached.
#include "gl/immediate/vcache_record_entries.h"

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/context/room_hooks.h"
#include "gl/immediate/generic_attrib_setters.h"
#include "gl/immediate/imm_attrib_stores.h"
#include "gl/immediate/imm_begin_end.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kKindPosition = 2;
constexpr uint64_t kPositionBit = 1ull << kKindPosition;
constexpr uint32_t kKindColor = 4, kKindNormal = 6, kKindTexCoord0 = 23, kKindSecondary = 32, kKindFog = 33,
                   kKindGeneric0 = 34;

bool assembling(const GLContext* context) {
    const ImmediateState& s = context->imm;
    return context->beginEnd == kBeginEndInside && s.layout && s.vertexBase;
}

// The batch wraps past the vertex count, the vertex area, or the words a
// 16-bit value index reaches: every vertex counts, recorded or not, so no
// later entry's index can wrap.
void wrapWhenFull(GLContext* context) {
    ImmediateState& s = context->imm;
    const AttribSlot& p = s.layout[0];
    const bool pastIndex = vcacheRecording(context) && p.last - s.vertexBase > int64_t(kVcMaxValueIndex);
    if (p.count > kImmMaxVertices || p.last > s.vertexAreaLimit || pastIndex) immWrapPrimitive(context);
}

void storePosition(AttribSlot& p, const float* value) {
    memcpy(p.last, value, 4 * sizeof(uint32_t));
    ++p.count;
}

void recordEntry(GLContext* context, uint32_t record, const void* data) {
    if (vcacheRecording(context)) vcacheRecordEntry(context, record, data);
}

// The attribute recorder shared by every attribute but the position.
void recordAttribute(GLContext* context, uint32_t code, const float* value, const void* data) {
    if (!assembling(context)) return;
    ImmediateState& s = context->imm;
    uint32_t words[4] = {0, 0, 0, 0x3F800000};
    const uint32_t record = immKindInfo(code).slot;
    const uint32_t components = code == kKindNormal || code == kKindSecondary ? 3 : code == kKindFog ? 1 : 4;
    memcpy(words, value, components * sizeof(uint32_t));
    if (code == kKindColor) context->pendingStateFlags &= uint16_t(~kPendingColor);
    if (code == kKindNormal) context->pendingStateFlags &= uint16_t(~kPendingNormal);
    const uint64_t bit = 1ull << code;
    if (s.primitiveKinds & bit) {
        if (!(s.vertexKinds & bit)) s.layout[record].last += s.vertexStride;
        immWriteAttribSlot(context, words, code);
        recordEntry(context, record, data);
        return;
    }
    if (context->programInputMask >> record & 1) {
        // A new attribute: appended at the primitive's first vertex, which
        // the stream can describe; re-laying a primitive cannot be.
        const bool atFirstVertex = s.primitiveStart == s.layout[0].count;
        if (immStoreVertexAttrib(context, code, words, true) == ImmStore::Appended && atFirstVertex)
            recordEntry(context, record, data);
        return;
    }
    setCurrentAttrib(context, words, code);
    if (code == kKindColor) immFollowColorMaterial(context);
}

using vcforms::entryOf;
using vcforms::SlotEntry;

#define VC_RECORD_ROW(command, family, type, shape) \
    {glslot::command, entryOf<glsig::command>(VC_RECORD_ENTRY(command, family, type, shape))},
const SlotEntry kRecordingEntries[] = {VC_ATTRIB_FORMS(VC_RECORD_ROW)};
#undef VC_RECORD_ROW
static_assert(sizeof kRecordingEntries / sizeof kRecordingEntries[0] == 186);

}  // namespace

void vcacheRecordVertex(GLContext* context, const float* value, const void* data) {
    if (!assembling(context)) return;
    ImmediateState& s = context->imm;
    AttribSlot& p = s.layout[0];
    const uint64_t given = s.vertexKinds | kPositionBit;
    const uint64_t present = s.primitiveKinds;
    s.vertexKinds = given;
    const bool pending = context->pendingStateFlags & (kPendingNormal | kPendingColor);
    bool recorded = true;
    if (given == present) {
        p.last += s.vertexStride;
        storePosition(p, value);
    } else if ((given & ~present) || pending) {
        if (s.primitiveStart == p.count) {
            // The primitive's first vertex closes a layout of its own.
            if (s.primitiveStart) immFlushForLayoutChange(context);
            p.offset = uint32_t(s.vertexWrite - s.primitiveDataStart);
            p.first = p.last = s.vertexWrite;
            p.components = 4;
            s.primitiveKinds |= kPositionBit;
            s.batchKinds = s.primitiveKinds;
            s.vertexWrite += 4;
            storePosition(p, value);
            s.layoutSignature = s.layoutSignature * 64 + kKindPosition;
            s.vertexStride = p.offset + 4;
        } else {
            if (given != s.batchKinds) immFillMissingAttribs(context);
            p.last = p.first + int64_t(p.count) * s.vertexStride;
            storePosition(p, value);
            recorded = false;
        }
    } else {
        vcacheCarryMissing(context, present & ~given);
        p.last += s.vertexStride;
        storePosition(p, value);
    }
    if (recorded) recordEntry(context, 0, data);
    s.vertexKinds = 0;
    wrapWhenFull(context);
}

void vcacheRecordColor(GLContext* context, const float* value, const void* data) {
    recordAttribute(context, kKindColor, value, data);
}

void vcacheRecordNormal(GLContext* context, const float* value, const void* data) {
    // With lighting on the normal is also the current normal at once.
    if (context->state.enables.lighting && context->state.current.attribs) {
        CurrentAttribSlot& normal = context->state.current.attribs[kCurrentAttribNormal];
        normal = CurrentAttribSlot{value[0], value[1], value[2], 1.0f};
    }
    recordAttribute(context, kKindNormal, value, data);
}

void vcacheRecordSecondaryColor(GLContext* context, const float* value, const void* data) {
    recordAttribute(context, kKindSecondary, value, data);
}

void vcacheRecordFogCoord(GLContext* context, const float* value, const void* data) {
    recordAttribute(context, kKindFog, value, data);
}

void vcacheRecordAttrib(GLContext* context, uint32_t unit, const float* value, const void* data) {
    if (unit >= uint32_t(kTexCoordUnits)) return;
    recordAttribute(context, kKindTexCoord0 + unit, value, data);
}

void vcacheRecordMultiTexCoord(GLContext* context, GLenum target, const float* value, const void* data) {
    const uint32_t unit = uint32_t(target) - uint32_t(GL_TEXTURE0);
    if (unit > 7) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    vcacheRecordAttrib(context, unit, value, data);
}

void vcacheRecordGenericAttrib(GLContext* context, GLuint index, const float* value, const void* data) {
    // Attribute 0 of a compatibility context is the vertex position.
    if (index == 0 && !context->forwardCompatible && !context->coreProfile && context->api == kApiCompat) {
        if (const DispatchTable* table = vcacheReissueTable(context))
            reinterpret_cast<glsig::glVertex4fv*>(table->slots[glslot::glVertex4fv])(value);
        return;
    }
    if (index >= context->limits.maxVertexAttribs || index >= uint32_t(kGenericAttribs))
        return glRecordErrorIn(context, kGLInvalidValue);
    recordAttribute(context, kKindGeneric0 + index, value, data);
}

void vcacheRecordAttribCode(GLContext* context, uint32_t code, const float* value, const void* data) {
    if (code == kKindNormal) return vcacheRecordNormal(context, value, data);
    recordAttribute(context, code, value, data);
}

DispatchEntry vcacheRecordingEntry(int slot) {
    switch (slot) {
    case glslot::glBegin: return vcforms::entryOf<glsig::glBegin>(vcacheBegin);
    case glslot::glEnd: return vcforms::entryOf<glsig::glEnd>(vcacheEnd);
    case glslot::glEdgeFlag: return gRoomHooks.compatAttribEntry(slot);
    case glslot::glEdgeFlagv: return gRoomHooks.compatAttribEntry(slot);
    default: break;
    }
    for (const SlotEntry& e : kRecordingEntries)
        if (e.slot == slot) return e.entry;
    return nullptr;
}
