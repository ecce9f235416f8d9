// ARB program parameters into the program's constant storage: the
// environment and local parameters the context marked changed (only those
// the program reads are written; the context's marks are consumed either
// way), or, when the program is bound, everything its state map names.
// A register is written as 16 bytes of the storage's CPU copy with the four
// dirty bytes set; the stage's constant range 0 is then marked for upload.
#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_arb_program.h"
#include "gl/shader/arb_program.h"

namespace {

constexpr uint32_t kStorageRegisters = kArbStorageBytes / 16;

const ArbStorageBinding& storageOf(const HwArbProgram* p) {
    return p->target == kArbVertexTarget ? p->vertexStorage : p->fragmentStorage;
}

}  // namespace

// Writes one register; registers outside the storage are not written.
void hwArbWriteRegister(HwArbProgram* p, int32_t reg, const float* value) {
    const ArbStorageBinding& s = storageOf(p);
    if (reg < 0 || uint32_t(reg) >= kStorageRegisters || !s.shadow || !s.dirty) return;
    memcpy(s.shadow + 4 * reg, value, 16);
    memset(s.dirty + 4 * reg, 1, 4);
    p->uploaded = 1;
}

// The stage's first constant range is to be sent, and the storage changed.
void hwArbFinishUpload(HwContext* hw, HwArbProgram* p) {
    if (!p->uploaded) return;
    const uint32_t stage = p->target == kArbVertexTarget ? kHwDirtyVertex : kHwDirtyFragment;
    if (hw) hw->dirty.stageDirty[stage].constantMask |= 1;
    if (const uint8_t* changed = storageOf(p).changed) *const_cast<uint8_t*>(changed) = 1;
}

namespace {

// One parameter array: values, the context's change marks and the program's mask.
struct ParameterSet {
    const float (*values)[4];
    uint64_t* changed;  // four words of 64 marks
    const uint32_t* mask;
    uint32_t limit;
    uint32_t slotBase;
};

ParameterSet envSet(GLContext* context, HwArbProgram* p) {
    ArbProgramState* s = context->modules.arbPrograms;
    const uint32_t t = p->target;
    return {s->envParameters[t], s->envChanged[t], p->envMask, arbTargetLimits(context, t).envParameters, 0};
}
ParameterSet localSet(GLContext* context, HwArbProgram* p) {
    ArbProgramState* s = context->modules.arbPrograms;
    const uint32_t t = p->target;
    return {s->localParameterCopy[t], s->localChanged[t], p->localMask, arbTargetLimits(context, t).localParameters,
            kArbLocalSlotBase};
}

// Writes the parameters of every group of 32 below the limit whose program
// bit is set and, unless all are asked for, whose change mark is set; the
// group's marks are cleared whether or not the program reads them.
void upload(HwArbProgram* p, const ParameterSet& set, bool all) {
    const uint32_t limit = set.limit < kArbParameterSlots ? set.limit : kArbParameterSlots;
    for (uint32_t j = 0; j * 32 < limit; ++j) {
        uint64_t& word = set.changed[j / 2];
        const uint32_t shift = 32 * (j % 2);
        uint32_t bits = set.mask[j];
        if (!all) bits &= uint32_t(word >> shift);
        while (bits) {
            const uint32_t k = uint32_t(__builtin_ctz(bits));
            bits &= bits - 1;
            const uint32_t e = 32 * j + k;
            hwArbWriteRegister(p, p->stateMap[set.slotBase + e], set.values[e]);
        }
        word &= ~(0xFFFFFFFFull << shift);
    }
}

bool ready(GLContext* context, HwArbProgram* p) {
    return context && p && context->modules.arbPrograms && p->target <= kArbFragmentTarget;
}

// State slots the full upload writes itself.
constexpr int32_t kFogColorSlot = 957, kFogParamsSlot = 958, kPointSizeSlot = 1526, kPointAttenuationSlot = 1527;

void uploadFixedState(GLContext* context, HwArbProgram* p) {
    const GLStateBlock& st = context->state;
    if (p->fogFlags & 1) {
        float c[4];
        for (int i = 0; i < 4; ++i) {
            c[i] = st.fog.color[i];
            if (st.enables.effectiveFragmentClamp) c[i] = c[i] < 0 ? 0 : c[i] > 1 ? 1 : c[i];
        }
        hwArbWriteRegister(p, p->stateMap[kFogColorSlot], c);
    }
    if (p->pointWord & 0x0C) {
        const float v[4] = {st.point.size, st.point.sizeMin, st.point.sizeMax, st.point.fadeThresholdSize};
        hwArbWriteRegister(p, p->stateMap[kPointSizeSlot], v);
    }
    if (p->pointWord & 0x40) {
        const float v[4] = {st.point.distanceAttenuation[0], st.point.distanceAttenuation[1],
                            st.point.distanceAttenuation[2], 1.0f};
        hwArbWriteRegister(p, p->stateMap[kPointAttenuationSlot], v);
    }
    if (p->derivedWord & kArbDerivedFogParameters) {
        // Single precision: end equal to start gives an infinite scale, as
        // the fixed pipeline's fog does.
        const float range = st.fog.end - st.fog.start;
        const float v[4] = {st.fog.density, st.fog.start, st.fog.end, 1.0f / range};
        hwArbWriteRegister(p, p->stateMap[kFogParamsSlot], v);
    }
}

}  // namespace

void hwUploadArbEnvParameters(GLContext* context, HwContext* hw, HwArbProgram* p) {
    if (!ready(context, p)) return;
    p->uploaded = 0;
    upload(p, envSet(context, p), false);
    hwArbFinishUpload(hw, p);
}

void hwUploadArbLocalParameters(GLContext* context, HwContext* hw, HwArbProgram* p) {
    if (!ready(context, p)) return;
    p->uploaded = 0;
    upload(p, localSet(context, p), false);
    hwArbFinishUpload(hw, p);
}

void hwUploadArbFixedState(GLContext* context, HwContext* hw, HwArbProgram* p) {
    if (!ready(context, p) || !p->usesStateFixed || !(context->hwDirty.groups & (DIRTY_FOG | DIRTY_POINT))) return;
    p->uploaded = 0;
    uploadFixedState(context, p);
    hwArbFinishUpload(hw, p);
}

void hwUploadArbProgramParameters(GLContext* context, HwContext* hw, HwArbProgram* p) {
    if (!ready(context, p)) return;
    p->uploaded = 0;
    upload(p, envSet(context, p), true);
    upload(p, localSet(context, p), true);
    if (p->usesState) hwUploadBuiltinStateAll(context, p);
    if (p->usesStateFixed) uploadFixedState(context, p);
    hwArbFinishUpload(hw, p);
}
