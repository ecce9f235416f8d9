// sRGB-encoded texels decoded in the shader, for formats the sampler cannot
// decode: after every sample of a marked slot, each colour component c of
// its result becomes c / 12.92 when c <= 0.04045, else ((c + 0.055) /
// 1.055)^2.4 (alpha is linear and stays). A client that asks for the
// approximation gets c^2.2 instead, in fewer words and registers.
#include <algorithm>

#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_context.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kCurve[5] = {
    0x3D25AEE6,  // 0.04045: the end of the linear segment
    0x3D9E8391,  // 1 / 12.92
    0x3D6147AE,  // 0.055
    0x3F72A76E,  // 1 / 1.055
    0x4019999A,  // 2.4
};
constexpr uint32_t kApproxGamma = 0x400CCCCD;  // 2.2
constexpr uint8_t kApproxGammaOption = 0x02;   // ScmContext::optionBitsA
constexpr uint64_t kMoveImmediate = 0x0000006000000000ull;
constexpr uint32_t kScratch = 8, kApproxScratch = 4, kSpillBase = 200;
constexpr uint32_t kP1 = 1, kP2 = 2;

uint64_t immediate(uint32_t reg, uint32_t value) {
    uint64_t m = rcmpWithReg(kMoveImmediate, RCMP_DST, reg);
    euSetField(m, 0, 32, value);
    return m;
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

}  // namespace

int32_t rcmpPatchSrgbDecode(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                            uint32_t) {
    const uint32_t mask = srgbMaskOf(args, rcmpStageOf(ds->versionToken));
    if (!mask) return SCM_OK;
    const bool approx = (ds->context->optionBitsA & kApproxGammaOption) != 0;
    const uint32_t scratch = approx ? kApproxScratch : kScratch;
    const uint32_t t = rcmpRoundUp4(work->tempRegs);
    const uint32_t base = t + scratch > RCMP_FIRST_SPECIAL ? kSpillBase : t;
    const uint32_t window = base == kSpillBase ? t - kSpillBase : 0;
    RcmpRewrite rw(args, ds, work, words);
    uint32_t used[RCMP_PREDICATES] = {};
    rcmpCollectUsedPredicates(rw.oldWords(), 0, rw.oldCount(), used);
    uint32_t blocks = 0;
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
        RcmpRegisterSet saved{};
        if (window) {
            rcmpCollectClobberedRegs(ds, rw.oldWords(), at, base, window, &saved, at);
            rcmpEmitRegisterSpill(rw, 1, saved);
        }
        const uint32_t d = rcmpReg(s, RCMP_DST);
        const uint32_t components = uint32_t(euField(s, 23, 2)) + 1;
        const uint32_t colour = (1u << (components < 3 ? components : 3)) - 1;  // alpha is linear
        if (approx) {
            rw.insert(immediate(base + 3, kApproxGamma));
            rcmpEmitSrgbPowBlock(rw, d, colour, base, &blocks, false, false);
        } else {
            for (uint32_t k = 0; k < 5; ++k) rw.insert(immediate(base + k, kCurve[k]));
            const uint32_t pred = uint32_t(euField(s, RCMP_PRED, 4)), negate = uint32_t(euField(s, RCMP_PRED + 4, 1));
            // Each block decides on a table of its own: a predicate the
            // program uses stays in use for the next block even after a
            // save handed it to this one.
            uint32_t table[RCMP_PREDICATES];
            std::copy(used, used + RCMP_PREDICATES, table);
            const bool lacks = rcmpLacksFreePredicates(1, 1, table);
            const uint32_t blockPred = lacks && pred == kP1 ? kP2 : kP1;
            // With no predicate free, one is kept in the register the blocks
            // leave alone (base + 5) while they use it.
            if (lacks) rcmpSavePredicatesToRegs(rw, blockPred, base + 6, table, 1);
            rcmpEmitSrgbExactBlock(rw, d, colour, table, pred, negate, base, &blocks, false, false,
                                   RCMP_FIRST_SPECIAL + blockPred, !lacks);
            if (lacks) rcmpRestorePredicatesFromRegs(rw, blockPred, base + 6, 1);
        }
        if (window) rcmpEmitRegisterSpill(rw, 0, saved);
    }
    if (blocks) work->tempRegs = t + scratch - window;
    return rw.finish();
}
