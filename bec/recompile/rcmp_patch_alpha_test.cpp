// The alpha test in the shader: before every alpha export the alpha value is
// compared with a reference the driver fills in at bind time, the result is
// folded into the live-pixel mask, and the mask is exported. The shader's
// own mask exports before the end are dropped (the new one covers them).
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_context.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kFuncNever = 1, kFuncAlways = 8;
constexpr uint32_t kAlphaReferenceKind = 4;
constexpr uint32_t kTemps = 4;
constexpr uint32_t kSpillBase = RCMP_FIRST_SPECIAL - kTemps;

// The program of a test that never passes: every pixel dies.
constexpr uint64_t kNeverProgram[] = {
    0x0000D752000004D0ull,  // MOV P7 = 0
    0x004200EA000000D7ull,  // EMITMSK P7
    0x074E00E900000000ull,  // EMITCLR
    0x000200FC00000000ull,  // end JUMP
};

constexpr uint64_t kSaturate = 0x0040003100000000ull;   // FMOV.sat T = alpha
constexpr uint64_t kReference = 0x0000016000000000ull;  // MOVIMM T+1 = reference
constexpr uint64_t kScale255 = 0x00000160437F0000ull;   // MOVIMM T+1 = 255.0
constexpr uint64_t kMultiply = 0x0000000300001000ull;   // FMUL T = T x (T+1)
constexpr uint64_t kRound = 0x0000003202000000ull;      // ROUND T
constexpr uint64_t kCompare = 0x0000000840001000ull;    // FCMP T = T op (T+1)
constexpr uint64_t kAndMask = 0x0000D71D000000D7ull;    // AND P7 = P7 & T
constexpr uint64_t kEmitMask = 0x004200EA000000D7ull;   // EMITMSK P7
constexpr uint64_t kIfAnyLive = 0x000800F8000040D7ull;  // IFANY P7
constexpr uint32_t kCmpOp = 28;

// GL's function (2 less ... 7 greater-or-equal) as the compare code.
uint32_t compareOf(uint32_t func) {
    static constexpr uint32_t kOps[] = {4, 2, 6, 1, 5, 3};
    return func >= 2 && func <= 7 ? kOps[func - 2] : 0;
}

uint64_t relative(uint64_t w, uint32_t base) {
    w = rcmpWithReg(w, RCMP_DST, rcmpReg(w, RCMP_DST) + base);
    w = rcmpWithReg(w, RCMP_SRC0, rcmpReg(w, RCMP_SRC0) + base);
    return w;
}

struct AlphaTest {
    RcmpRewrite& rw;
    bool gl;
    uint32_t op;
    uint32_t temp;    // first temporary
    uint32_t window;  // registers saved below the temporaries
    bool movcToMov = false;
    bool endSeen = false;
    bool savedEarly = false;
    RcmpRegisterSet early{};

    // The compare and mask export in front of an alpha export.
    int32_t emitTest(uint32_t alpha, uint32_t select) {
        uint64_t w = rcmpWithReg(rcmpWithReg(kSaturate, RCMP_DST, temp), RCMP_SRC0, alpha);
        euSetField(w, RCMP_S0S, 2, select);
        rw.insert(w);
        if (!gl) {
            // Other clients compare alpha as a byte.
            rw.insert(rcmpWithReg(kScale255, RCMP_DST, temp + 1));
            uint64_t m = relative(kMultiply, temp);
            rw.insert(rcmpWithReg(m, RCMP_SRC1, temp + 1));
            rw.insert(relative(kRound, temp));
        }
        rw.insert(rcmpWithReg(kReference, RCMP_DST, temp + 1));
        if (scmFailed(rcmpAddCodePatch(rw.ds, rw.work, kAlphaReferenceKind, rw.pos() - 1, 1, 0)))
            return SCM_E_OUTOFMEMORY;
        uint64_t c = rcmpWithReg(relative(kCompare, temp), RCMP_SRC1, temp + 1);
        euSetField(c, kCmpOp, 3, op);
        rw.insert(c);
        rw.insert(rcmpWithReg(kAndMask, RCMP_SRC1, temp));
        rw.insert(kEmitMask);
        return SCM_OK;
    }

    int32_t alphaExport(uint32_t i) {
        const uint64_t emit = rw.old(i);
        uint32_t alpha = rcmpReg(emit, RCMP_SRC0);
        uint32_t select = uint32_t(euField(emit, RCMP_S0S, 2));
        // The pair is split before anything goes between its words.
        const uint32_t prevLink = euLinkOf(rw.last());
        if (rw.pos() &&
            (euLinkOf(emit) != EU_LINK_LAST || prevLink == EU_LINK_MORE || prevLink == EU_LINK_PAIR_SEPARATE)) {
            uint32_t next = temp + 2, source = 0, split = 0;
            if (rcmpUnpairEmitSource(rw, rw.pos() - 1, &next, emit, &source, &split)) {
                alpha = source;
                select = 0;
            }
            if (split) movcToMov = true;
        }
        const uint32_t blockStart = rw.pos();
        RcmpRegisterSet saved = savedEarly ? early : RcmpRegisterSet{};
        if (window && !savedEarly) {
            rcmpCollectClobberedRegs(rw.ds, rw.oldWords(), i, kSpillBase, window, &saved, i);
            rcmpEmitRegisterSpill(rw, 1, saved);
        }
        savedEarly = false;
        if (scmFailed(emitTest(alpha, select))) return SCM_E_OUTOFMEMORY;
        uint64_t copy = emit;
        if (euLinkOf(emit) == EU_LINK_PAIR_SEPARATE) copy = rcmpWithMark(copy, EU_LINK_LAST);
        if (alpha != rcmpReg(emit, RCMP_SRC0)) {
            copy = rcmpWithReg(copy, RCMP_SRC0, alpha);
            euSetField(copy, RCMP_S0S, 2, 0);
        }
        // Branches to the export now enter the test in front of it.
        rw.copyAs(i, copy, blockStart);
        if (window) rcmpEmitRegisterSpill(rw, 0, saved);
        return SCM_OK;
    }

    // The partner of a paired alpha export whose split writes a temporary
    // of the saved window: the window is saved in front of the partner,
    // before the split overwrites one of its registers, and branches to the
    // partner enter the saves. 0, or a negative result when the partner
    // does not start its group (no room in front of it).
    int32_t saveBeforePartner(uint32_t i) {
        const uint64_t* old = rw.oldWords();
        savedEarly = true;
        if (i > 0 && rcmpJoinedToPrevious(old, i - 1)) return RCMP_E_HANDLER;
        const uint32_t start = rw.pos();
        early = RcmpRegisterSet{};
        rcmpCollectClobberedRegs(rw.ds, old, i, kSpillBase, window, &early, i + 1);
        rcmpEmitRegisterSpill(rw, 1, early);
        rw.copyEnteredAt(i, old[i], start);
        return SCM_OK;
    }

    void maskExport(uint32_t i) {
        const uint64_t w = rw.old(i);
        if (endSeen) {
            rw.insert(kIfAnyLive);
            rw.copy(i);
            return;
        }
        rw.dropOld(i);
        if (euLinkOf(w) != EU_LINK_LAST) {
            rw.dropLast();
            movcToMov = true;
            return;
        }
        const uint64_t prev = rw.last();
        if (rw.pos() && euLinkOf(prev) == EU_LINK_MORE) {
            const bool readsForwarded = (w & 0x0CFF) == EU_REG_SFWDD;
            const bool writesForwarded = ((prev >> 32) & 0x2FF00) == (uint64_t(EU_REG_SFWDD) << 8);
            if (readsForwarded && writesForwarded)
                rw.dropLast();
            else
                rw.endGroup();
        }
    }
};

}  // namespace

int32_t rcmpPatchAlphaTest(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                           uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    if (!key) return SCM_OK;
    const uint32_t func = (key->alphaFog >> 1) & 0xF;
    if (func == kFuncAlways) return SCM_OK;
    RcmpRewrite rw(args, ds, work, words);
    if (func == kFuncNever) {
        for (uint64_t w : kNeverProgram) rw.insert(w);
        // Nothing of the old program is left for a branch or an immediate to name.
        work->fixupCount = 0;
        ds->shaderInfo->extraCount = 0;
        if (work->tempRegs < kTemps) work->tempRegs = kTemps;
        return rw.finish();
    }
    ScmShaderInfo* info = ds->shaderInfo;
    info->props[0] |= 0x04;  // the shader emits the live-pixel mask
    info->props[1] |= 0x01;
    const uint32_t t = rcmpRoundUp4(work->tempRegs);
    AlphaTest at{rw, ds->context->clientKind == SCM_CLIENT_GL, compareOf(func), t, 0};
    if (t + kTemps > RCMP_FIRST_SPECIAL) {
        at.temp = kSpillBase;
        at.window = t - kSpillBase;
    }
    const uint32_t emitAlpha = EU_EMITALPHA >> 20, emitMask = EU_EMITMSK >> 20;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        const uint32_t k = rcmpKey(w);
        const bool ordinary = euLinkOf(w) != EU_LINK_EXTENSION && k != emitAlpha && k != emitMask &&
                              !rcmpIsEndJump(w) && !(at.movcToMov && k == (EU_MOVC >> 20));
        if (at.window && ordinary && i + 1 < rw.oldCount() && rcmpKey(rw.old(i + 1)) == emitAlpha &&
            euLinkOf(rw.old(i + 1)) != EU_LINK_EXTENSION && rcmpJoinedToPrevious(rw.oldWords(), i) &&
            rcmpSplitWritesTemp(w, rw.old(i + 1))) {
            const int32_t st = at.saveBeforePartner(i);
            if (scmFailed(st)) return st;
            continue;
        }
        if (euLinkOf(w) != EU_LINK_EXTENSION && k == emitAlpha) {
            if (scmFailed(at.alphaExport(i))) return SCM_E_OUTOFMEMORY;
        } else if (euLinkOf(w) != EU_LINK_EXTENSION && k == emitMask) {
            at.maskExport(i);
        } else if (at.movcToMov && euLinkOf(w) != EU_LINK_EXTENSION && k == (EU_MOVC >> 20)) {
            uint64_t m = w;
            euSetField(m, RCMP_MAJOR, 8, EU_MOV >> 24);
            rw.copyAs(i, m);
            at.movcToMov = false;
        } else {
            if (euLinkOf(w) != EU_LINK_EXTENSION && rcmpIsEndJump(w)) at.endSeen = true;
            rw.copy(i);
        }
    }
    work->tempRegs = t + kTemps - at.window;
    return rw.finish();
}
