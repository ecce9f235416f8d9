// User clip planes in the vertex shader: at every position export the
// distance to each enabled plane is computed as a dot product with
// coefficients the driver fills in at bind time, and exported as clip
// distances in one or two output slots of their own. Each coefficient move
// has a code-patch entry of its own (its kind byte: 4 x the plane's place
// among the enabled ones + the coefficient), so that the driver finds every
// move wherever the repacking puts it.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_context.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemGlPosition = 33, kSemClipDistance = 20;
constexpr uint32_t kClipPlaneKind = 5;
constexpr uint32_t kOutputSlots = 48, kNoSlot = 255, kSlotBits = 6;
constexpr uint8_t kAddedEntry = 0x05;
constexpr uint64_t kMoveImmediate = 0x0000006000000000ull;
constexpr uint64_t kMultiply = 0x0000000300000000ull;  // FMUL
constexpr uint64_t kMulAdd = 0x0000007000000000ull;    // FMAD
constexpr uint64_t kEmit = 0x070E00E400000000ull;
// Coefficient placeholders: the driver writes plane j's a, b, c, d there.
constexpr uint32_t kCoefficients[4] = {0xA, 0xB, 0xC, 0xD};

uint32_t freeSlot(uint64_t used, uint32_t from) {
    for (uint32_t s = from; s < kOutputSlots; ++s)
        if (!((used >> s) & 1)) return s;
    return kNoSlot;
}

uint64_t move(uint32_t dst, uint32_t imm) {
    uint64_t w = rcmpWithReg(kMoveImmediate, RCMP_DST, dst);
    euSetField(w, 0, 32, imm);
    return w;
}

uint64_t arith(uint64_t op, uint32_t dst, uint32_t a, uint32_t b) {
    return rcmpWithReg(rcmpWithReg(rcmpWithReg(op, RCMP_DST, dst), RCMP_SRC0, a), RCMP_SRC1, b);
}

uint64_t exportOf(uint32_t reg, uint32_t slot, uint32_t components) {
    uint64_t w = rcmpWithReg(rcmpWithReg(kEmit, RCMP_SRC0, reg), RCMP_DST, slot);
    euSetField(w, RCMP_MODIFIER, 8, ((components - 1) << 2) + 2);
    return w;
}

struct Planes {
    uint32_t count;          // B
    uint32_t first, second;  // distance slots (second: kNoSlot for four or fewer)
    uint32_t base;           // R: distance j in R + j
    uint32_t window;         // registers saved below the first temporary
};

// The eight words of plane j: d = a x P.x + b x P.y + c x P.z + d' x P.w.
int32_t emitPlane(RcmpRewrite& rw, ScmDataStruct* ds, ScmRecompileWork* work, const Planes& p, uint32_t j, uint32_t pos,
                  bool gl) {
    const uint32_t acc = p.base + p.count, coef = acc + 1;
    const auto coefficient = [&](uint32_t dst, uint32_t c) {
        if (scmFailed(rcmpAddCodePatch(ds, work, kClipPlaneKind, rw.pos(), uint8_t(p.count), uint8_t(4 * j + c), gl)))
            return false;
        rw.insert(move(dst, kCoefficients[c]));
        return true;
    };
    if (!coefficient(acc, 0)) return SCM_E_OUTOFMEMORY;
    rw.insert(arith(kMultiply, acc, rcmpComponent(pos, 0), acc));
    for (uint32_t c = 1; c < 4; ++c) {
        if (!coefficient(coef, c)) return SCM_E_OUTOFMEMORY;
        uint64_t w = arith(kMulAdd, c == 3 ? p.base + j : acc, rcmpComponent(pos, c), coef);
        rw.insert(rcmpWithReg(w, RCMP_SRC2, acc));
    }
    return SCM_OK;
}

int32_t addDistanceEntries(ScmDataStruct* ds, const Planes& p) {
    ScmComponentTable& t = ds->shaderInfo->outputTable;
    for (uint32_t i = 0; i < p.count; ++i) {
        ScmComponentEntry e{};
        e.flags = kAddedEntry;
        e.semantic = kSemClipDistance;
        e.semanticIndex = uint8_t(i);
        e.reg = uint8_t(p.base + i);
        e.slot = uint8_t(i < 4 ? p.first : p.second);
        e.component = uint8_t(i < 4 ? i : i - 4);
        if (scmFailed(rcmpAppendComponentEntry(ds, &t, e))) return SCM_E_OUTOFMEMORY;
    }
    return SCM_OK;
}

}  // namespace

int32_t rcmpPatchUserClipPlanes(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                uint32_t) {
    const auto* key = static_cast<const RcmpVertexKey*>(args->resolvedKeys[RCMP_STAGE_VERTEX]);
    if (!key) return SCM_OK;
    ScmShaderInfo* info = ds->shaderInfo;
    const bool gl = ds->context->clientKind == SCM_CLIENT_GL;
    Planes p{};
    for (uint32_t i = 0; i < 6; ++i) p.count += (key->state >> i) & 1;
    // The position the planes are measured from.
    uint32_t posSlot = kNoSlot, at = 0;
    if (!(gl && rcmpFindComponentEntry(&info->outputTable, &posSlot, &at, kSemGlPosition, 255))) {
        posSlot = kNoSlot;
        at = 0;
        rcmpFindComponentEntry(&info->outputTable, &posSlot, &at, kSemPosition, 255);
    }
    // A shader without planes or without a position has nothing to clip.
    if (!p.count || posSlot == kNoSlot) return SCM_OK;

    uint64_t used = info->outputTable.slotMask;
    if ((key->state >> 16) & 1) used |= 1ull << 1;  // slot 1 is the driver's
    p.first = freeSlot(used, 0);
    p.second = p.count > 4 && p.first != kNoSlot ? freeSlot(used | 1ull << p.first, p.first + 1) : kNoSlot;
    if (p.first == kNoSlot) return SCM_OK;
    const uint32_t t = rcmpRoundUp4(work->tempRegs);
    const uint32_t need = (t + p.count + 4) & ~3u;
    p.window = need > RCMP_FIRST_SPECIAL ? need - RCMP_FIRST_SPECIAL : 0;
    if (p.window > t) p.window = t;
    p.base = t - p.window;

    RcmpRewrite rw(args, ds, work, words);
    uint32_t next = p.base + p.count + 2;
    bool movcToMov = false;
    const auto isPositionEmit = [&](uint64_t w) {
        return euLinkOf(w) != EU_LINK_EXTENSION && rcmpKey(w) == (EU_EMIT >> 20) &&
               (rcmpReg(w, RCMP_DST) & ((1u << kSlotBits) - 1)) == posSlot;
    };
    // A position export paired with the word before it, whose split makes
    // that word write a temporary of the saved window: the window is saved
    // in front of that word, before it overwrites the register.
    bool savedEarly = false;
    RcmpRegisterSet early{};
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t emit = rw.old(i);
        const bool isExt = euLinkOf(emit) == EU_LINK_EXTENSION;
        if (p.window && !isExt && !isPositionEmit(emit) && !(movcToMov && rcmpKey(emit) == (EU_MOVC >> 20)) &&
            i + 1 < rw.oldCount() && isPositionEmit(rw.old(i + 1)) && rcmpJoinedToPrevious(rw.oldWords(), i) &&
            rcmpSplitWritesTemp(emit, rw.old(i + 1))) {
            if (i > 0 && rcmpJoinedToPrevious(rw.oldWords(), i - 1)) return RCMP_E_HANDLER;
            const uint32_t start = rw.pos();
            early = RcmpRegisterSet{};
            rcmpCollectClobberedRegs(ds, rw.oldWords(), i, p.base, p.window, &early, i + 1);
            rcmpEmitRegisterSpill(rw, 1, early);
            rw.copyEnteredAt(i, emit, start);
            savedEarly = true;
            continue;
        }
        if (movcToMov && !isExt && rcmpKey(emit) == (EU_MOVC >> 20)) {
            uint64_t m = emit;
            euSetField(m, RCMP_MAJOR, 8, EU_MOV >> 24);
            rw.copyAs(i, m);
            movcToMov = false;
            continue;
        }
        if (!isPositionEmit(emit)) {
            rw.copy(i);
            continue;
        }
        uint32_t pos = rcmpReg(emit, RCMP_SRC0), split = 0;
        uint64_t positionEmit = emit;
        const uint32_t prevLink = euLinkOf(rw.last());
        if (rw.pos() && (euLinkOf(emit) == EU_LINK_PAIR_SEPARATE || prevLink == EU_LINK_MORE ||
                         prevLink == EU_LINK_PAIR_SEPARATE)) {
            if (rcmpUnpairEmitSource(rw, rw.pos() - 1, &next, emit, &pos, &split)) {
                positionEmit = rcmpWithReg(positionEmit, RCMP_SRC0, pos);
                euSetField(positionEmit, RCMP_S0S, 2, 0);
            }
            if (split) movcToMov = true;
            if (euLinkOf(emit) == EU_LINK_PAIR_SEPARATE) positionEmit = rcmpWithMark(positionEmit, EU_LINK_LAST);
        }
        RcmpRegisterSet saved = savedEarly ? early : RcmpRegisterSet{};
        if (p.window && !savedEarly) {
            rcmpCollectClobberedRegs(ds, rw.oldWords(), i, p.base, p.window, &saved, i);
            rcmpEmitRegisterSpill(rw, 1, saved);
        }
        savedEarly = false;
        for (uint32_t j = 0; j < p.count; ++j)
            if (scmFailed(emitPlane(rw, ds, work, p, j, pos, gl))) return SCM_E_OUTOFMEMORY;
        rw.insert(exportOf(p.base, p.first, p.count < 4 ? p.count : 4));
        if (p.second != kNoSlot) rw.insert(exportOf(p.base + 4, p.second, p.count - 4));
        rw.copyAs(i, positionEmit);
        if (p.window) rcmpEmitRegisterSpill(rw, 0, saved);
    }
    if (scmFailed(addDistanceEntries(ds, p))) return SCM_E_OUTOFMEMORY;
    work->outputCount += (p.count + 3) / 4;
    uint32_t regs = p.base + p.count + 3 + (p.second != kNoSlot ? 1 : 0);
    if (next > regs) regs = next;
    if (regs > RCMP_FIRST_SPECIAL) regs = RCMP_FIRST_SPECIAL;
    if (regs > work->tempRegs) work->tempRegs = regs;
    const uint32_t last = p.second != kNoSlot ? p.second : p.first;
    if (last > work->thirdCount) work->thirdCount = last;
    return rw.finish();
}
