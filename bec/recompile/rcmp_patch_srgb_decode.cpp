// sRGB-encoded texels decoded in the shader, for formats the sampler cannot
// decode: after every sample of a marked slot, each colour component c of
// its result becomes c / 12.92 when c <= 0.04045, else ((c + 0.055) /
// 1.055)^2.4 (alpha is linear and stays).
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kCurve[5] = {
    0x3D25AEE6,  // 0.04045: the end of the linear segment
    0x3D9E8391,  // 1 / 12.92
    0x3D6147AE,  // 0.055
    0x3F72A76E,  // 1 / 1.055
    0x4019999A,  // 2.4
};
constexpr uint64_t kMoveImmediate = 0x0000006000000000ull;
constexpr uint64_t kCompareLe = 0x0000D10860000000ull;  // FCMP P1 = c <= threshold
constexpr uint64_t kMultiply = 0x0000000300000000ull;
constexpr uint64_t kAdd = 0x0000000200000000ull;
constexpr uint64_t kLog = 0x000000F300000000ull;
constexpr uint64_t kExp = 0x000000F400000000ull;
constexpr uint64_t kSelect = 0x000000010D100000ull;  // SEL c = P1 ? linear : curve
constexpr uint64_t kSavePredicate = 0x00000052000000D1ull;
constexpr uint64_t kRestorePredicate = 0x0000D15200000000ull;
constexpr uint32_t kScratch = 8, kSpillBase = 200;
constexpr uint32_t kP1 = 209, kP2 = 210;

uint64_t op3(uint64_t op, uint32_t d, uint32_t a, uint32_t b) {
    return rcmpWithReg(rcmpWithReg(rcmpWithReg(op, RCMP_DST, d), RCMP_SRC0, a), RCMP_SRC1, b);
}

uint32_t srgbMaskOf(const ScmRecompileArgs* args, int stage) {
    const void* key = stage >= 0 ? args->resolvedKeys[stage] : nullptr;
    if (!key) return 0;
    switch (stage) {
    case RCMP_STAGE_VERTEX: return static_cast<const RcmpVertexKey*>(key)->srgbDecodeMask;
    case RCMP_STAGE_PIXEL: return static_cast<const ScmPixelState*>(key)->srgbDecodeMask;
    case RCMP_STAGE_GEOMETRY: return static_cast<const ScmGeometryState*>(key)->srgbDecodeMask;
    case RCMP_STAGE_DOMAIN: return static_cast<const ScmDomainState*>(key)->srgbDecodeMask;
    case RCMP_STAGE_HULL: return static_cast<const ScmHullState*>(key)->srgbDecodeMask;
    default: return 0;
    }
}

// Gathers of one component only (bits 28-29 both set) return no colour.
bool decodes(uint64_t s, uint32_t mask) {
    if (euLinkOf(s) == EU_LINK_EXTENSION || !rcmpIsSample(rcmpKey(s))) return false;
    const uint32_t key = rcmpKey(s);
    if ((key == (EU_SAMP_GTH >> 20) || key == (EU_SAMP_GTH_SPO >> 20)) && euField(s, 28, 2) == 3) return false;
    return (mask >> euField(s, 16, 5)) & 1;
}

// The exact curve on component register x, the constants at c.
void emitExactBlock(RcmpRewrite& rw, uint32_t x, uint32_t c, uint32_t pred, uint32_t negate, uint32_t blockPred,
                    bool renumber, const uint32_t* table) {
    const uint32_t first = rw.pos();
    rw.insert(op3(kCompareLe, blockPred, x, c));
    rw.insert(op3(kMultiply, c + 6, x, c + 1));
    rw.insert(op3(kAdd, c + 7, x, c + 2));
    rw.insert(op3(kMultiply, c + 7, c + 7, c + 3));
    rw.insert(op3(kLog, c + 7, c + 7, 0));
    rw.insert(op3(kMultiply, c + 7, c + 7, c + 4));
    rw.insert(op3(kExp, c + 7, c + 7, 0));
    rw.insert(rcmpWithReg(op3(kSelect, x, c + 6, c + 7), RCMP_SRC2, blockPred));
    if (rw.failed()) return;
    if (renumber) rcmpRenumberBlockPredicates(rw.at(0), first, rw.pos(), 1, 1, table);
    // The sample's own predicate goes on the select after the renumbering,
    // which must not move it.
    uint64_t& sel = *rw.at(rw.pos() - 1);
    euSetField(sel, RCMP_PRED, 4, pred);
    euSetField(sel, RCMP_PRED + 4, 1, negate);
}

}  // namespace

int32_t rcmpPatchSrgbDecode(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                            uint32_t) {
    const uint32_t mask = srgbMaskOf(args, rcmpStageOf(ds->versionToken));
    if (!mask) return SCM_OK;
    const uint32_t t = rcmpRoundUp4(work->tempRegs);
    const uint32_t base = t + kScratch > RCMP_FIRST_SPECIAL ? kSpillBase : t;
    const uint32_t window = base == kSpillBase ? t - kSpillBase : 0;
    RcmpRewrite rw(args, ds, work, words);
    uint32_t table[RCMP_PREDICATES] = {};
    rcmpCollectUsedPredicates(rw.oldWords(), 0, rw.oldCount(), table);
    bool any = false;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const bool ext = euLinkOf(rw.old(i)) == EU_LINK_EXTENSION && i + 1 < rw.oldCount();
        const uint32_t at = ext ? i + 1 : i;
        const uint64_t s = rw.old(at);
        if (!decodes(s, mask)) {
            rw.copy(i);
            continue;
        }
        if (ext) rw.copy(i);
        rw.copy(at);
        i = at;
        any = true;
        RcmpRegisterSet saved{};
        if (window) {
            rcmpCollectClobberedRegs(ds, rw.oldWords(), at, base, window, &saved, at);
            rcmpEmitRegisterSpill(rw, 1, saved);
        }
        for (uint32_t k = 0; k < 5; ++k) {
            uint64_t m = rcmpWithReg(kMoveImmediate, RCMP_DST, base + k);
            euSetField(m, 0, 32, kCurve[k]);
            rw.insert(m);
        }
        const uint32_t pred = uint32_t(euField(s, RCMP_PRED, 4)), negate = uint32_t(euField(s, RCMP_PRED + 4, 1));
        const bool lacks = rcmpLacksFreePredicates(1, 1, table);
        const uint32_t blockPred = lacks && pred == 1 ? kP2 : kP1;
        // With no predicate free, one is kept in the register the blocks
        // leave alone (base + 5) while they use it.
        if (lacks) rw.insert(rcmpWithReg(rcmpWithReg(kSavePredicate, RCMP_DST, base + 5), RCMP_SRC0, blockPred));
        const uint32_t d = rcmpReg(s, RCMP_DST);
        const uint32_t components = uint32_t(euField(s, 23, 2)) + 1;
        for (uint32_t j = 0; j < components && j < 3; ++j)
            emitExactBlock(rw, (d & ~3u) | ((d + j) & 3u), base, pred, negate, blockPred, !lacks, table);
        if (lacks) rw.insert(rcmpWithReg(rcmpWithReg(kRestorePredicate, RCMP_DST, blockPred), RCMP_SRC0, base + 5));
        if (window) rcmpEmitRegisterSpill(rw, 0, saved);
    }
    if (any) work->tempRegs = t + kScratch - window;
    return rw.finish();
}
