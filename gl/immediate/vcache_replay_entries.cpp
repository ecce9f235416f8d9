// The replay-compare set. The match path reads the cursor, one entry and
// at most four value words, compares 32-bit patterns (so +0.0 and -0.0
// differ, and a NaN matches the same NaN) and looks nothing else up; only
// a mismatch asks for the context. With the cursor on the end of the kept
// batch any command first draws the batch and is then re-issued.
#include "gl/immediate/vcache_replay_entries.h"

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/immediate/imm_attrib_stores.h"
#include "gl/immediate/imm_begin_end.h"
#include "gl/immediate/vcache_fast_entries.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kKindColor = 4, kKindNormal = 6, kKindTexCoord0 = 23, kKindSecondary = 32, kKindFog = 33,
                   kKindGeneric0 = 34;
constexpr uint32_t kRecordNormal = 2, kRecordColor = 3, kRecordSecondary = 4, kRecordFog = 5, kRecordTexCoord0 = 8,
                   kRecordGeneric0 = 16;

// The identity test: the same address, and a page word that says the
// memory behind it is unchanged (bits 0 and 2 set, bit 6 clear).
bool sameMemory(const VertexCacheEntry* e, const void* pointer) {
    return e->data == pointer && e->pageWord && ((uint32_t(*e->pageWord) ^ 5u) & 0x45u) == 0;
}

bool matches(uint32_t opcode, const float* value, const void* pointer, uint32_t words) {
    const VertexCacheEntry* e = vcReplayCursor;
    if (!e || e->opcode != opcode) return false;
    if (!sameMemory(e, pointer) && memcmp(value, vcRecordedValues + e->valueIndex, words * sizeof(uint32_t)) != 0)
        return false;
    ++vcReplayCursor;
    return true;
}

bool atEndOfBatch() { return vcReplayCursor && vcReplayCursor->opcode == kVcOpEndOfBatch; }

// The command's words, missing ones 0 and w 1.0, for the direct stores.
void wordsOf(const float* value, uint32_t count, uint32_t* words) {
    words[0] = words[1] = words[2] = 0;
    words[3] = 0x3F800000;
    memcpy(words, value, count * sizeof(uint32_t));
}

bool input(const GLContext* context, uint32_t record) { return context->programInputMask >> record & 1; }

// Ends the replay at the cursor: the end of the batch draws it, anything
// else hands the matched part to recording.
void leaveReplay(GLContext* context, uint32_t opcode) {
    if (atEndOfBatch())
        vcacheEndOfBatch(context, opcode);
    else
        vcacheMismatchFlush(context, opcode);
}

template <typename Sig>
Sig* reissued(GLContext* context, int slot) {
    return reinterpret_cast<Sig*>(vcacheReissueTable(context)->slots[slot]);
}

void edgeFlag(GLboolean flag) {
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    // An edge flag always ends the replay, even at the end of the batch.
    vcacheMismatchFlush(context, kVcOpEdgeFlag);
    reissued<glsig::glEdgeFlag>(context, glslot::glEdgeFlag)(flag);
}
void glEdgeFlag_vcReplay(GLboolean flag) { edgeFlag(flag); }
void glEdgeFlagv_vcReplay(const GLboolean* flag) {
    if (flag) edgeFlag(flag[0]);
}

using vcforms::entryOf;
using vcforms::SlotEntry;

#define VC_REPLAY_ROW(command, family, type, shape) \
    {glslot::command, entryOf<glsig::command>(VC_REPLAY_ENTRY(command, family, type, shape))},
const SlotEntry kReplayEntries[] = {VC_ATTRIB_FORMS(VC_REPLAY_ROW)};
#undef VC_REPLAY_ROW
static_assert(sizeof kReplayEntries / sizeof kReplayEntries[0] == 186);

}  // namespace

void vcacheReplayVertex(const float* value, const void* pointer) {
    if (matches(kVcOpPosition, value, pointer, 4)) return;
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    leaveReplay(context, kVcOpPosition);
    reissued<glsig::glVertex4fv>(context, glslot::glVertex4fv)(value);
}

void vcacheReplayColor(const float* value, const void* pointer) {
    if (matches(kVcOpColor, value, pointer, 4)) return;
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    if (!atEndOfBatch()) {
        uint32_t words[4];
        wordsOf(value, 4, words);
        if (!input(context, kRecordColor)) {
            setCurrentAttrib(context, words, kKindColor);
            immFollowColorMaterial(context);
            return;
        }
        if (context->beginEnd != kBeginEndInside) return setPendingColorNormal(context, words, kKindColor);
    }
    leaveReplay(context, kVcOpColor);
    reissued<glsig::glColor4fv>(context, glslot::glColor4fv)(value);
}

void vcacheReplayNormal(const float* value, const void* pointer) {
    if (matches(kVcOpNormal, value, pointer, 3)) return;
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    if (!atEndOfBatch()) {
        uint32_t words[4];
        wordsOf(value, 3, words);
        if (!input(context, kRecordNormal)) return setCurrentAttrib(context, words, kKindNormal);
        if (context->beginEnd != kBeginEndInside) {
            setPendingColorNormal(context, words, kKindNormal);
            specializeNormalVertexReplayEntries(context);
            return;
        }
    }
    leaveReplay(context, kVcOpNormal);
    reissued<glsig::glNormal3fv>(context, glslot::glNormal3fv)(value);
}

void vcacheCompareAttrib(uint32_t unit, const float* value, const void* pointer) {
    if (unit > 7) return;
    if (matches(kVcOpTexCoord0 + unit, value, pointer, 4)) return;
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    if (!atEndOfBatch() && !input(context, kRecordTexCoord0 + unit)) {
        uint32_t words[4];
        wordsOf(value, 4, words);
        return setCurrentAttrib(context, words, kKindTexCoord0 + unit);
    }
    leaveReplay(context, kVcOpTexCoord0 + unit);
    reissued<glsig::glMultiTexCoord4fv>(context, glslot::glMultiTexCoord4fv)(GL_TEXTURE0 + unit, value);
}

void vcacheReplayMultiTexCoord(GLenum target, const float* value, const void* pointer) {
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    const uint32_t unit = uint32_t(target) - uint32_t(GL_TEXTURE0);
    if (unit > 7) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    vcacheCompareAttrib(unit, value, pointer);
}

void vcacheReplaySecondaryColor(const float* value, const void* pointer) {
    if (matches(kVcOpSecondaryColor, value, pointer, 3)) return;
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    if (!atEndOfBatch() && !input(context, kRecordSecondary)) {
        uint32_t words[4];
        wordsOf(value, 3, words);
        return setCurrentAttrib(context, words, kKindSecondary);
    }
    leaveReplay(context, kVcOpSecondaryColor);
    reissued<glsig::glSecondaryColor3fv>(context, glslot::glSecondaryColor3fv)(value);
}

void vcacheReplayFogCoord(const float* value, const void* pointer) {
    if (matches(kVcOpFogCoord, value, pointer, 1)) return;
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    if (!atEndOfBatch() && !input(context, kRecordFog)) {
        uint32_t words[4];
        wordsOf(value, 1, words);
        return setCurrentAttrib(context, words, kKindFog);
    }
    leaveReplay(context, kVcOpFogCoord);
    reissued<glsig::glFogCoordfv>(context, glslot::glFogCoordfv)(value);
}

void vcacheReplayGenericAttrib(GLuint index, const float* value, const void* pointer) {
    // Only the sixteen generic attributes have opcodes: a larger index
    // would alias the opcodes past them (1075 is the normal-and-position
    // entry) and must never match.
    if (index < uint32_t(kGenericAttribs) && matches(kVcOpGeneric0 + index, value, pointer, 4)) return;
    GLContext* context = glapiCurrentContext();
    if (!context) return;
    const uint32_t opcode = kVcOpGeneric0 + (index < uint32_t(kGenericAttribs) ? index : 0);
    if (!atEndOfBatch()) {
        if (index >= context->limits.maxVertexAttribs || index >= uint32_t(kGenericAttribs))
            return glRecordErrorIn(context, kGLInvalidValue);
        if (!input(context, kRecordGeneric0 + index)) {
            uint32_t words[4];
            wordsOf(value, 4, words);
            return setCurrentAttrib(context, words, kKindGeneric0 + index);
        }
    }
    leaveReplay(context, opcode);
    reissued<glsig::glVertexAttrib4fv>(context, glslot::glVertexAttrib4fv)(index, value);
}

DispatchEntry vcacheReplayingEntry(int slot) {
    switch (slot) {
    case glslot::glBegin: return entryOf<glsig::glBegin>(vcacheBeginCompare);
    case glslot::glEnd: return entryOf<glsig::glEnd>(vcacheEndCompare);
    case glslot::glEdgeFlag: return entryOf<glsig::glEdgeFlag>(glEdgeFlag_vcReplay);
    case glslot::glEdgeFlagv: return entryOf<glsig::glEdgeFlagv>(glEdgeFlagv_vcReplay);
    default: break;
    }
    for (const SlotEntry& e : kReplayEntries)
        if (e.slot == slot) return e.entry;
    return nullptr;
}
