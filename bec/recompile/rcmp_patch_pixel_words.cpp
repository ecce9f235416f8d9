// Pixel patches that rewrite words in place or insert a few beside them:
// the sample-mask output set before its selects, sample coordinates divided
// by their largest magnitude (also for vertex shaders of models 1-2), the
// sign of vertical derivatives, and colour exports following the bound
// render targets.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemSampleMask = 34, kSemTargetColor = 27, kSemCoverageIn = 67;
constexpr uint32_t kIntegerOne = 209;
constexpr uint64_t kMoveOne = 0x00000052000004D0ull;  // MOV r = constant (select 1)
constexpr uint64_t kExportColor = 0x074E00E900000000ull;
constexpr uint64_t kWaitFunction = 0x000000FD00004000ull;
constexpr uint32_t kTemps = 4;
constexpr uint32_t kSpillBase = RCMP_FIRST_SPECIAL - kTemps;

bool isWord(uint64_t w, uint32_t op) { return euLinkOf(w) != EU_LINK_EXTENSION && rcmpKey(w) == (op >> 20); }

// Divides the coordinate at `v` by its largest magnitude, with T..T+3 free.
void emitMajorAxisDivide(RcmpRewrite& rw, uint32_t t, uint32_t v, bool scalarForm) {
    if (scalarForm) {
        rw.insert(rcmpOp3(0x0000000601000000ull, t, v, v));  // FMAX T = max(V, -V)
        rw.insert(rcmpOp3(0x004000F000000000ull, t, t, 0));  // RCP T = 1 / T
        rw.insert(kWaitFunction);
        rw.insert(rcmpOp3(0x0000000300000000ull, v, v, t));  // FMUL V = V x T
        return;
    }
    rw.insert(rcmpOp3(0x0008000601000000ull, t, v, v));      // FMAX T..T+2 = |V..V+2|
    rw.insert(rcmpOp3(0x0000000600000000ull, t, t + 1, t));  // FMAX T = max(T+1, T)
    rw.insert(rcmpOp3(0x0000000600000000ull, t, t + 2, t));  // FMAX T = max(T+2, T)
    rw.insert(rcmpOp3(0x004000F000000000ull, t, t, 0));      // RCP T = 1 / T
    rw.insert(kWaitFunction);
    rw.insert(rcmpOp3(0x0008000300100000ull, v, v, t));  // FMUL V..V+2 = V..V+2 x T (T held)
}

}  // namespace

// The mask the code writes is left out: 1 goes into the output before it
// joins the pixel's coverage, at the select with the live-pixel predicate
// or, where the compile folded that select into the predicated test after
// it, in place of the AND with the coverage input.
int32_t rcmpPatchSampleMaskSelect(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                  uint32_t) {
    const ScmComponentTable& out = ds->shaderInfo->outputTable;
    uint32_t r = UINT32_MAX;
    for (uint32_t i = 0; out.entries && i < out.count; ++i)
        if (out.entries[i].semantic == kSemSampleMask && out.entries[i].component == 0) r = out.entries[i].reg;
    if (r == UINT32_MAX) return SCM_OK;
    const ScmComponentTable& in = ds->shaderInfo->inputTable;
    uint32_t coverage = UINT32_MAX;
    for (uint32_t i = 0; in.entries && i < in.count; ++i)
        if (in.entries[i].semantic == kSemCoverageIn && in.entries[i].component == 0) coverage = in.entries[i].reg;
    RcmpRewrite rw(args, ds, work, words);
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        const bool select = euLinkOf(w) != EU_LINK_EXTENSION && euField(w, RCMP_MAJOR, 8) == (EU_SEL >> 24) &&
                            rcmpReg(w, RCMP_SRC2) == RCMP_P7 && !euField(w, 30, 1) && rcmpReg(w, RCMP_SRC1) == r;
        const bool join = coverage != UINT32_MAX && isWord(w, EU_AND) && rcmpReg(w, RCMP_DST) == r &&
                          (rcmpReg(w, RCMP_SRC0) == coverage || rcmpReg(w, RCMP_SRC1) == coverage);
        const uint64_t one = rcmpWithReg(rcmpWithReg(kMoveOne, RCMP_DST, r), RCMP_SRC0, kIntegerOne);
        if (join) {
            // The AND becomes the move in its place, paired as it was: the
            // mask's emit may take the result forwarded from it.
            rw.copyAs(i, rcmpWithMark(one, euLinkOf(w)));
            continue;
        }
        if (select) rw.insert(one);
        rw.copy(i);
    }
    return rw.finish();
}

int32_t rcmpPatchCubeCoordNormalize(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                    uint32_t) {
    const int stage = rcmpStageOf(ds->versionToken);
    uint32_t mask = 0;
    if (stage == RCMP_STAGE_PIXEL && args->resolvedKeys[stage])
        mask = static_cast<const ScmPixelState*>(args->resolvedKeys[stage])->legacySamplerMask;
    else if (stage == RCMP_STAGE_VERTEX && args->resolvedKeys[stage])
        mask = static_cast<const RcmpVertexKey*>(args->resolvedKeys[stage])->inputMasks[5];
    const uint32_t b = rcmpRoundUp4(work->tempRegs);
    const uint32_t window = b + kTemps < RCMP_FIRST_SPECIAL + 1 ? 0 : b - kSpillBase;
    const uint32_t base = window ? kSpillBase : b;
    RcmpRewrite rw(args, ds, work, words);
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        // A sample's extension word stays right in front of it.
        const bool ext = euLinkOf(w) == EU_LINK_EXTENSION && i + 1 < rw.oldCount();
        const uint32_t at = ext ? i + 1 : i;
        const uint64_t s = rw.old(at);
        const uint32_t slot = uint32_t(euField(s, 16, 7));
        if (euLinkOf(s) == EU_LINK_EXTENSION || !rcmpIsSample(rcmpKey(s)) || slot >= 32 || !((mask >> slot) & 1)) {
            rw.copy(i);
            continue;
        }
        RcmpRegisterSet saved{};
        if (window) {
            rcmpCollectClobberedRegs(ds, rw.oldWords(), at, base, window, &saved, at);
            rcmpEmitRegisterSpill(rw, 1, saved);
        }
        emitMajorAxisDivide(rw, base, rcmpReg(s, RCMP_SRC0), euField(s, 8, 1));
        if (ext) rw.copy(i);
        rw.copy(at);
        if (window) rcmpEmitRegisterSpill(rw, 0, saved);
        i = at;
    }
    work->tempRegs = b + kTemps - window;
    return rw.finish();
}

int32_t rcmpPatchDerivativeYFlip(ScmRecompileArgs*, ScmDataStruct*, ScmRecompileWork* work, uint64_t* words, uint32_t) {
    constexpr uint32_t kUpperRow = 0xE444, kLowerRow = 0xE4EE;
    auto isDeal = [](uint64_t w) { return euLinkOf(w) != EU_LINK_EXTENSION && rcmpKey(w) == 0x500; };
    auto findDeal = [&](uint32_t from, uint32_t reg, bool negated) -> int64_t {
        for (uint32_t k = from; k-- > 0;) {
            const uint64_t d = words[k];
            if (isDeal(d) && rcmpReg(d, RCMP_DST) == reg && euField(d, 13, 16) == (negated ? kLowerRow : kUpperRow))
                return k;
        }
        return -1;
    };
    for (uint32_t i = work->instrCount; i-- > 0;) {
        uint64_t& w = words[i];
        if (euLinkOf(w) == EU_LINK_EXTENSION || rcmpKey(w) != 0x020) continue;
        const bool neg1 = euField(w, 24, 1), neg0 = euField(w, 25, 1);
        if (neg0 == neg1) continue;
        // A row of the quad minus the other: the vertical difference.
        for (int64_t a = findDeal(i, rcmpReg(w, RCMP_SRC0), neg0); a >= 0;
             a = findDeal(uint32_t(a), rcmpReg(w, RCMP_SRC0), neg0)) {
            if (findDeal(i, rcmpReg(w, RCMP_SRC1), neg1) < 0) continue;
            euSetField(w, 24, 1, !neg1);
            euSetField(w, 25, 1, !neg0);
            break;
        }
    }
    return SCM_OK;
}

int32_t rcmpPatchColorTargetMask(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                 uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    if (!key) return SCM_OK;
    ScmShaderInfo* info = ds->shaderInfo;
    const uint32_t bound = key->colorTargetMask;
    uint32_t written = info->outputMask;
    RcmpRewrite rw(args, ds, work, words);
    bool kept = false;
    uint32_t source = 0, select = 0;
    int64_t feeder = -1;  // output position of a partner feeding the export through r245
    uint32_t keptIndex = 0;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        uint64_t w = rw.old(i);
        if (isWord(w, EU_EMITCLR)) {
            const uint32_t target = rcmpReg(w, RCMP_DST) & 0x1F;
            // The first export of a target the draw leaves unbound (a first
            // draw buffer of GL_NONE) still feeds the bound targets the
            // code does not write: it moves to the first of them.
            const uint32_t spare = bound & ~written;
            if (!((bound >> target) & 1) && !kept && spare) {
                const uint32_t moved = uint32_t(__builtin_ctz(spare));
                w = rcmpWithReg(w, RCMP_DST, moved);
                written |= 1u << moved;
                info->outputMask = (info->outputMask & ~(1u << target)) | 1u << moved;
                info->outputTable.slotMask |= 1ull << moved;
                for (uint32_t e = 0; info->outputTable.entries && e < info->outputTable.count; ++e) {
                    ScmComponentEntry& entry = info->outputTable.entries[e];
                    if (entry.semantic == kSemTargetColor && entry.slot == target) entry.slot = uint8_t(moved);
                }
            } else if (!((bound >> target) & 1)) {
                rw.dropOld(i);
                if (euLinkOf(rw.last()) == EU_LINK_MORE || euLinkOf(rw.last()) == EU_LINK_PAIR_SEPARATE) rw.endGroup();
                info->outputMask &= ~(1u << target);
                continue;
            }
            if (!kept) {
                kept = true;
                source = rcmpReg(w, RCMP_SRC0);
                select = uint32_t(euField(w, RCMP_S0S, 2));
                keptIndex = i;
                const uint32_t prevLink = euLinkOf(rw.last());
                if (source == EU_REG_SFWDD && rw.pos() &&
                    (prevLink == EU_LINK_MORE || prevLink == EU_LINK_PAIR_SEPARATE))
                    feeder = rw.pos() - 1;
            }
            rw.copyAs(i, w);
            continue;
        }
        if (rcmpIsEndJump(w) && kept) {
            for (uint32_t k = 0; k < 8; ++k) {
                if (!((bound >> k) & 1) || ((written >> k) & 1)) continue;
                if (feeder >= 0) {
                    rw.insert(*rw.at(uint32_t(feeder)));
                    rw.insertPaired(rcmpWithMark(rcmpWithReg(rw.old(keptIndex), RCMP_DST, k), EU_LINK_LAST));
                } else {
                    uint64_t e = rcmpWithReg(rcmpWithReg(kExportColor, RCMP_DST, k), RCMP_SRC0, source);
                    euSetField(e, RCMP_S0S, 2, select);
                    rw.insert(e);
                }
                info->outputMask |= 1u << k;
                info->outputTable.slotMask |= 1ull << k;
                for (uint32_t c = 0; c < 4; ++c) {
                    ScmComponentEntry entry{};
                    entry.flags = 1;
                    entry.semantic = kSemTargetColor;
                    entry.reg = uint8_t(source + c);
                    entry.slot = uint8_t(k);
                    entry.component = uint8_t(c);
                    if (scmFailed(rcmpAppendComponentEntry(ds, &info->outputTable, entry))) return SCM_E_OUTOFMEMORY;
                }
                work->outputCount += 1;
            }
        }
        rw.copy(i);
    }
    return rw.finish();
}
