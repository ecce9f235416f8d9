// Pixel patches that give the shader inputs it did not read: the back
// colours of two-sided lighting with a select by facing, and the point
// coordinate copied into the texture coordinates it replaces. New inputs are
// read at the front, before the program writes any register: the back
// colours go in register groups above every existing input, so nothing the
// program reads moves; the point coordinate goes right after the varyings,
// and the inputs after them are moved back to where the program reads them.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemColor = 10, kSemVarying = 27, kSemFacing = 29, kSemPointCoord = 55;
constexpr uint32_t kInputSlots = 53, kHighestSlot = 47, kNone = UINT32_MAX;
constexpr uint8_t kAddedEntry = 0x05;
constexpr uint32_t kP1 = 209;
constexpr uint64_t kFacingCompare = 0x0020D11950000000ull;  // ICMP P1 = facing != 0
constexpr uint64_t kSelectColor = 0x000C00011D100000ull;    // SEL, four components, on P1
constexpr uint64_t kMove = 0x0000003100000000ull;           // FMOV
constexpr uint32_t kS1S = 22;

uint32_t findReg(const ScmComponentTable& t, uint32_t semantic, int32_t index, uint32_t component) {
    for (uint32_t i = 0; t.entries && i < t.count; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        if (e.semantic == semantic && (index < 0 || e.semanticIndex == uint32_t(index)) && e.component == component)
            return e.reg;
    }
    return kNone;
}

uint32_t takeSlot(uint64_t* mask) {
    for (uint32_t s = 0; s < kInputSlots; ++s) {
        if ((*mask >> s) & 1) continue;
        *mask |= 1ull << s;
        return s;
    }
    return kInputSlots;
}

int32_t addInput(ScmDataStruct* ds, uint32_t semantic, uint32_t index, uint32_t reg, uint32_t slot,
                 uint32_t component) {
    ScmComponentEntry e{};
    e.flags = kAddedEntry;
    e.semantic = semantic;
    e.semanticIndex = uint8_t(index);
    e.reg = uint8_t(reg);
    e.slot = uint8_t(slot);
    e.component = uint8_t(component);
    return rcmpAppendComponentEntry(ds, &ds->shaderInfo->inputTable, e) < 0 ? SCM_E_OUTOFMEMORY : SCM_OK;
}

void coverInputs(ScmRecompileWork* work) {
    if (work->tempRegs < 4 * work->inputCount) work->tempRegs = 4 * work->inputCount;
}

}  // namespace

int32_t rcmpPatchTwoSidedColor(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                               uint32_t) {
    ScmComponentTable& in = ds->shaderInfo->inputTable;
    const uint32_t front[2] = {findReg(in, kSemColor, 0, 0), findReg(in, kSemColor, 1, 0)};
    if (front[0] == kNone && front[1] == kNone) return SCM_OK;
    uint64_t slots = in.slotMask;
    uint32_t back[2] = {kNone, kNone};
    for (uint32_t c = 0; c < 2; ++c) {
        if (front[c] == kNone) continue;
        const uint32_t slot = takeSlot(&slots);
        back[c] = 4 * work->inputCount++;
        for (uint32_t k = 0; k < 4; ++k)
            if (scmFailed(addInput(ds, kSemColor, 2 + c, back[c] + k, slot, k))) return SCM_E_OUTOFMEMORY;
    }
    uint32_t facing = findReg(in, kSemFacing, -1, 0);
    if (facing == kNone) {
        facing = 4 * work->inputCount++;
        if (scmFailed(addInput(ds, kSemFacing, 0, facing, takeSlot(&slots), 0))) return SCM_E_OUTOFMEMORY;
    }
    RcmpRewrite rw(args, ds, work, words);
    uint64_t cmp = rcmpWithReg(kFacingCompare, RCMP_SRC0, facing);
    cmp = rcmpWithReg(cmp, RCMP_SRC1, RCMP_FIRST_SPECIAL);
    euSetField(cmp, kS1S, 2, 1);
    rw.insert(cmp);
    for (uint32_t c = 0; c < 2; ++c) {
        if (front[c] == kNone) continue;
        uint64_t sel = rcmpWithReg(rcmpWithReg(kSelectColor, RCMP_DST, front[c]), RCMP_SRC0, front[c]);
        sel = rcmpWithReg(rcmpWithReg(sel, RCMP_SRC1, back[c]), RCMP_SRC2, kP1);
        rw.insert(sel);
    }
    for (uint32_t i = 0; i < rw.oldCount(); ++i) rw.copy(i);
    coverInputs(work);
    return rw.finish();
}

int32_t rcmpPatchPointCoordReplace(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                   uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    if (!key || !key->pointCoordReplaceSlots) return SCM_OK;
    ScmComponentTable& in = ds->shaderInfo->inputTable;
    // The point coordinate takes the register group after the last group
    // of the varyings: the rasteriser gives it the first group the link
    // leaves empty, so every input after it (the w input among them) moves
    // up a group and is moved back at the front.
    uint32_t last = 0, highest = 0;
    bool varyings = false;
    for (uint32_t i = 0; in.entries && i < in.count; ++i) {
        const ScmComponentEntry& c = in.entries[i];
        if (c.semantic == kSemVarying) {
            last = varyings ? (c.reg > last ? c.reg : last) : c.reg;
            varyings = true;
        }
        if (c.slot <= kHighestSlot && c.slot > highest) highest = c.slot;
    }
    // Without varyings there is no texture coordinate to replace.
    if (!varyings) return SCM_OK;
    const uint32_t e = (last & ~3u) + 4;
    const uint32_t existing = in.entries ? in.count : 0;
    if (scmFailed(addInput(ds, kSemPointCoord, 0, e, highest + 1, 0)) ||
        scmFailed(addInput(ds, kSemPointCoord, 0, e + 1, highest + 1, 1)))
        return SCM_E_OUTOFMEMORY;
    RcmpRewrite rw(args, ds, work, words);
    for (uint32_t m = 0; m < 32; ++m) {
        if (!((key->pointCoordReplaceSlots >> m) & 1)) continue;
        for (uint32_t i = 0; i < existing; ++i) {
            const ScmComponentEntry& c = in.entries[i];
            if (c.slot != m || c.component != 0) continue;
            uint64_t w = rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, c.reg), RCMP_SRC0, e);
            euSetField(w, RCMP_RPT, 2, 1);
            rw.insert(w);
            break;
        }
    }
    // After the copies of the point coordinate, which the first moved group
    // may overwrite where it held one.
    for (uint32_t i = 0; i < existing; ++i) {
        ScmComponentEntry& c = in.entries[i];
        if (c.reg <= last) continue;
        const uint32_t old = c.reg;
        c.reg = uint8_t(old + 4);
        rw.insert(rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, old), RCMP_SRC0, c.reg));
    }
    for (uint32_t i = 0; i < rw.oldCount(); ++i) rw.copy(i);
    ++work->inputCount;
    coverInputs(work);
    return rw.finish();
}
