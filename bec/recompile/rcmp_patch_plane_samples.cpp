// Samples of marked texture slots served by one shared sample per slot, at
// the coordinate with its second component scaled by a factor the driver
// fills in; slots that alias a marked slot read components 0 and 2 of that
// shared result.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSlots = 16, kNone = UINT32_MAX;
constexpr uint32_t kCoordinateFactorKind = 18;
constexpr uint64_t kSharedSample[] = {
    0x0000036000000000ull,  // MOVIMM r3 = the slot's coordinate factor (the driver's)
    0x0000003100000000ull,  // FMOV r0 = x
    0x0000010300003000ull,  // FMUL r1 = y x r3
    0x000400C001000000ull,  // SAMP r0-r2 from (r0, r1)
};
constexpr uint64_t kMove = 0x0000005200000000ull;

}  // namespace

uint32_t rcmpFindSamplerAlias(uint32_t mask, uint64_t nibbles, uint32_t slot, uint32_t* index) {
    for (uint32_t i = 0; i < kSlots; ++i) {
        if (!((mask >> i) & 1) || ((nibbles >> (4 * i)) & 0xF) != slot) continue;
        *index = i;
        return 1;
    }
    return 0;
}

int32_t rcmpPatchPlaneSamples(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                              uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    if (!key || !key->planeSamplerMask) return SCM_OK;
    uint32_t shared[kSlots];
    for (uint32_t& s : shared) s = kNone;
    uint32_t t = rcmpRoundUp4(work->tempRegs);
    RcmpRewrite rw(args, ds, work, words);
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const bool ext = euLinkOf(rw.old(i)) == EU_LINK_EXTENSION && i + 1 < rw.oldCount();
        const uint32_t at = ext ? i + 1 : i;
        const uint64_t s = rw.old(at);
        if (euLinkOf(s) == EU_LINK_EXTENSION || !rcmpIsSample(rcmpKey(s))) {
            rw.copy(i);
            continue;
        }
        const uint32_t slot = uint32_t(euField(s, 16, 7));
        uint32_t q = slot;
        const bool own = slot < kSlots && ((key->planeSamplerMask >> slot) & 1);
        if (!own && !rcmpFindSamplerAlias(key->planeSamplerMask, key->planeAliasNibbles, slot, &q)) {
            rw.copy(i);
            continue;
        }
        // The replaced sample's extension word goes with it.
        if (ext) rw.dropOld(i);
        const uint32_t first = rw.pos();
        if (shared[q] == kNone) {
            for (uint64_t w : kSharedSample) rw.insert(w);
            if (rw.failed()) return rw.finish();
            rcmpShiftRegisters(rw.at(0), first, rw.pos(), 0, 4, t);
            const uint32_t c = rcmpReg(s, RCMP_SRC0);
            *rw.at(first + 1) = rcmpWithReg(*rw.at(first + 1), RCMP_SRC0, c);
            *rw.at(first + 2) = rcmpWithReg(*rw.at(first + 2), RCMP_SRC0, c + 1);
            uint64_t& sample = *rw.at(first + 3);
            euSetField(sample, 16, 7, q);
            euSetField(sample, 12, 4, euField(s, 12, 4));
            if (scmFailed(rcmpAddCodePatch(ds, work, kCoordinateFactorKind, first, 1, uint8_t(q))))
                return SCM_E_OUTOFMEMORY;
            shared[q] = t;
            t += 4;
        }
        const uint32_t dst = rcmpReg(s, RCMP_DST), temp = shared[q];
        if (own) {
            rw.copyAs(at, rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, dst), RCMP_SRC0, temp + 1), first);
        } else {
            rw.copyAs(at, rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, dst), RCMP_SRC0, temp), first);
            rw.insert(rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, dst + 1), RCMP_SRC0, temp + 2));
        }
        i = at;
    }
    work->tempRegs = t;
    return rw.finish();
}
