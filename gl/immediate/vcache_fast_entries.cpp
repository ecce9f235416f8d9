// The specialised glVertex3fv entries and their reverting neighbours.
#include "gl/immediate/vcache_fast_entries.h"

#include <cstring>

#include "gl/context/room_hooks.h"
#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/immediate/vcache_record_entries.h"
#include "gl/immediate/vcache_replay_entries.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/immediate/immediate_buffer.h"

namespace {

constexpr uint64_t kNormalAndPosition = 0x44;  // attribute codes 6 and 2
constexpr uint32_t kRecordNormal = 2;

DispatchEntry asEntry(glsig::glVertex3fv* fn) { return reinterpret_cast<DispatchEntry>(fn); }

// A reverting entry of the immediate-mode copy (Replay false) or the replay
// copy: slot 137 gets the general glVertex3fv of its copy back; a normal
// entry also puts the general entry of its own command into its slot.
// Then the general entry runs with the arguments unchanged.
template <auto General, int Slot, bool Normal, bool Replay>
struct Reverting;
template <typename... Args, void (*General)(Args...), int Slot, bool Normal, bool Replay>
struct Reverting<General, Slot, Normal, Replay> {
    static void call(Args... args) {
        if (GLContext* context = glapiCurrentContext()) {
            DispatchTable& t = Replay ? context->dispatch.dispatchReplay : context->dispatch.dispatchBegin;
            t.slots[glslot::glVertex3fv] = asEntry(Replay ? glVertex3fv_vcReplay : glVertex3fv_vcRecord);
            if (Normal) t.slots[Slot] = reinterpret_cast<DispatchEntry>(General);
        }
        General(args...);
    }
};

// The seventeen commands with reverting entries: X(command, family, type,
// shape, is a normal).
#define VC_REVERTING_FORMS(X)                  \
    X(glNormal3b, Normal, GLbyte, s3, 1)       \
    X(glNormal3bv, Normal, GLbyte, v3, 1)      \
    X(glNormal3d, Normal, GLdouble, s3, 1)     \
    X(glNormal3dv, Normal, GLdouble, v3, 1)    \
    X(glNormal3f, Normal, GLfloat, s3, 1)      \
    X(glNormal3fv, Normal, GLfloat, direct, 1) \
    X(glNormal3i, Normal, GLint, s3, 1)        \
    X(glNormal3iv, Normal, GLint, v3, 1)       \
    X(glNormal3s, Normal, GLshort, s3, 1)      \
    X(glNormal3sv, Normal, GLshort, v3, 1)     \
    X(glVertex3d, Position, GLdouble, s3, 0)   \
    X(glVertex3dv, Position, GLdouble, v3, 0)  \
    X(glVertex3f, Position, GLfloat, s3, 0)    \
    X(glVertex3i, Position, GLint, s3, 0)      \
    X(glVertex3iv, Position, GLint, v3, 0)     \
    X(glVertex3s, Position, GLshort, s3, 0)    \
    X(glVertex3sv, Position, GLshort, v3, 0)

struct SpecialisedSlot {
    int slot;
    DispatchEntry recording;  // the immediate-mode copy's entry
    DispatchEntry replay;     // the replay copy's
};

#define VC_FAST_ROW(command, family, type, shape, normal)                                                  \
    {glslot::command,                                                                                      \
     vcforms::entryOf<glsig::command>(                                                                     \
         &Reverting<VC_RECORD_ENTRY(command, family, type, shape), glslot::command, normal, false>::call), \
     vcforms::entryOf<glsig::command>(                                                                     \
         &Reverting<VC_REPLAY_ENTRY(command, family, type, shape), glslot::command, normal, true>::call)},
const SpecialisedSlot kSpecialisedSlots[] = {
    VC_REVERTING_FORMS(VC_FAST_ROW){glslot::glVertex3fv, asEntry(glVertex3fv_vcFast), asEntry(vcacheReplayVertexEntry)},
};
#undef VC_FAST_ROW
static_assert(sizeof kSpecialisedSlots / sizeof kSpecialisedSlots[0] == 18);

bool assembling(const GLContext* context) {
    const ImmediateState& s = context->imm;
    return context->beginEnd == kBeginEndInside && s.layout && s.vertexBase;
}

// Lays a record out at the write position.
void layOut(ImmediateState& s, AttribSlot& r, uint32_t components) {
    r.offset = uint32_t(s.vertexWrite - s.primitiveDataStart);
    r.first = r.last = s.vertexWrite;
    r.components = components;
    s.vertexWrite += components;
}

}  // namespace

void glVertex3fv_vcFast(const GLfloat* v) {
    GLContext* context = glapiCurrentContext();
    if (!context || !v || !assembling(context)) return;
    ImmediateState& s = context->imm;
    float block[4] = {0, 0, 0, 1.0f};
    memcpy(block, v, 3 * sizeof(float));
    const uint64_t given = s.vertexKinds;
    const uint64_t present = s.primitiveKinds;
    AttribSlot& p = s.layout[0];
    AttribSlot& normal = s.layout[kRecordNormal];
    const uint32_t n = p.count;
    const float* pendingNormal = &context->pendingCurrentAttribs[kCurrentAttribNormal].x;
    const bool pendingColor = context->pendingStateFlags & kPendingColor;
    const bool newCodes = given & ~present;
    const bool complete = (given | kNormalAndPosition) == present;
    const bool newLayout = n == s.primitiveStart && (n == 0 || newCodes || pendingColor);
    // Carrying forward needs the normal and the position in the layout.
    const bool carry = n > 0 && !newCodes && !pendingColor && (present & kNormalAndPosition) == kNormalAndPosition;
    if (!complete && !newLayout && !carry) {
        // A layout change in the middle of a primitive, or a layout without
        // the normal: the general recorder stores the vertex, the normal
        // still pending.
        return vcacheRecordVertex(context, block, block);
    }
    context->pendingStateFlags &= uint16_t(~kPendingNormal);
    if (complete) {
        normal.last += s.vertexStride;
        memcpy(normal.last, pendingNormal, 3 * sizeof(float));
        p.last += s.vertexStride;
        memcpy(p.last, block, sizeof block);
        ++p.count;
    } else if (newLayout) {
        // The primitive's first vertex: normal and position close a layout
        // of their own, the normal directly before the position.
        if (n > 0) immFlushForLayoutChange(context);
        layOut(s, normal, 3);
        memcpy(normal.last, pendingNormal, 3 * sizeof(float));
        normal.count = p.count + 1;
        layOut(s, p, 4);
        s.primitiveKinds = s.vertexKinds | kNormalAndPosition;
        s.batchKinds = s.primitiveKinds;
        s.vertexStride = p.offset + 4;
        memcpy(p.last, block, sizeof block);
        ++p.count;
        s.layoutSignature = (s.layoutSignature << 12) | (6u << 6) | 2u;
        immUpdateAttribMask(context);
    } else {
        vcacheCarryMissing(context, present & ~given & ~kNormalAndPosition);
        normal.last += s.vertexStride;
        memcpy(normal.last, pendingNormal, 3 * sizeof(float));
        ++normal.count;
        p.last += s.vertexStride;
        memcpy(p.last, block, sizeof block);
        ++p.count;
    }
    if (vcacheRecording(context)) {
        VertexCacheEntry* e = vcacheAppendEntry(context, kRecordNormal, block);
        e->opcode = kVcOpNormalPosition;
        e->pageWord = vcacheFindPageWord(context, block);
        vcacheRegisterPageWord(context, 0, e->pageWord);
    }
    s.vertexKinds = 0;
    const bool pastIndex = vcacheRecording(context) && p.last - s.vertexBase > int64_t(kVcMaxValueIndex);
    if (p.count > kImmMaxVertices || p.last > s.vertexAreaLimit || pastIndex) immWrapPrimitive(context);
}

void vcacheReplayVertexEntry(const GLfloat* v) {
    GLContext* context = glapiCurrentContext();
    if (!context || !v) return;
    float block[4] = {0, 0, 0, 1.0f};
    memcpy(block, v, 3 * sizeof(float));
    const VertexCacheEntry* e = vcReplayCursor;
    if (e && e->opcode == kVcOpNormalPosition) {
        const uint32_t* recorded = vcRecordedValues + e->valueIndex;
        bool normalMatches = true;
        if (context->pendingStateFlags & kPendingNormal) {
            normalMatches = memcmp(&context->pendingCurrentAttribs[kCurrentAttribNormal], recorded, 12) == 0;
            if (normalMatches) context->pendingStateFlags &= uint16_t(~kPendingNormal);
        }
        if (normalMatches) {
            const bool same = e->data == block && e->pageWord && ((uint32_t(*e->pageWord) ^ 5u) & 0x45u) == 0;
            if (same || memcmp(block, recorded + 3, sizeof block) == 0) {
                ++vcReplayCursor;
                return;
            }
        }
    }
    if (e && e->opcode == kVcOpEndOfBatch)
        vcacheEndOfBatch(context, kVcOpNormalPosition);
    else
        vcacheMismatchFlush(context, kVcOpNormalPosition);
    reinterpret_cast<glsig::glVertex4fv*>(vcacheReissueTable(context)->slots[glslot::glVertex4fv])(block);
}

void specializeNormalVertexEntries(GLContext* context) {
    DispatchTable& t = context->dispatch.dispatchBegin;
    if (t.slots[glslot::glVertex3fv] != asEntry(glVertex3fv_vcRecord)) return;
    for (const SpecialisedSlot& row : kSpecialisedSlots) t.slots[row.slot] = row.recording;
}

void specializeNormalVertexReplayEntries(GLContext* context) {
    DispatchTable& t = context->dispatch.dispatchReplay;
    if (t.slots[glslot::glVertex3fv] != asEntry(glVertex3fv_vcReplay)) return;
    for (const SpecialisedSlot& row : kSpecialisedSlots) t.slots[row.slot] = row.replay;
}

void vcacheUndoNormalSpecialisation(GLContext* context) {
    ContextDispatch& d = context->dispatch;
    d.dispatchBegin.slots[glslot::glVertex3fv] =
        context->imm.vcacheMode ? asEntry(glVertex3fv_vcRecord) : gRoomHooks.compatAttribEntry(glslot::glVertex3fv);
    d.dispatchReplay.slots[glslot::glVertex3fv] = asEntry(glVertex3fv_vcReplay);
}

void vcacheFollowReplaySpecialisation(GLContext* context) {
    ContextDispatch& d = context->dispatch;
    const DispatchEntry replay = d.dispatchReplay.slots[glslot::glVertex3fv];
    if (replay == asEntry(glVertex3fv_vcReplay))
        d.dispatchBegin.slots[glslot::glVertex3fv] = asEntry(glVertex3fv_vcRecord);
    else if (replay == asEntry(vcacheReplayVertexEntry))
        specializeNormalVertexEntries(context);
}
