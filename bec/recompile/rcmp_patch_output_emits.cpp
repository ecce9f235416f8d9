// Patches of the outputs a shader exports: saturating selected outputs, and
// masking the clip-distance output by the distances the state enables.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemClipDistanceMask = 63;
constexpr uint64_t kSaturateMove = 0x0000003100000000ull;   // FMOV
constexpr uint64_t kMoveImmediate = 0x0000006000000000ull;  // MOVIMM
constexpr uint64_t kAnd = 0x0000001D00000000ull;            // AND
constexpr uint32_t kSlotBits = 6;

bool isEmit(uint64_t w) { return euLinkOf(w) != EU_LINK_EXTENSION && rcmpKey(w) == (EU_EMIT >> 20); }

bool joined(const RcmpRewrite& rw, uint64_t emit) {
    const uint32_t prev = euLinkOf(rw.last());
    return rw.pos() &&
           (euLinkOf(emit) == EU_LINK_PAIR_SEPARATE || prev == EU_LINK_MORE || prev == EU_LINK_PAIR_SEPARATE);
}

uint64_t clampMaskOf(const ScmRecompileArgs* args, int stage) {
    const void* key = stage >= 0 ? args->resolvedKeys[stage] : nullptr;
    if (!key) return 0;
    switch (stage) {
    case RCMP_STAGE_VERTEX: return static_cast<const RcmpVertexKey*>(key)->clampOutputMask;
    case RCMP_STAGE_GEOMETRY: return static_cast<const ScmGeometryState*>(key)->clampOutputMask;
    case RCMP_STAGE_DOMAIN: return static_cast<const ScmDomainState*>(key)->clampOutputMask;
    default: return 0;
    }
}

// The bits of the packed distance word that belong to cull distances: the
// translation packs the clip and cull distances of the output slots in
// slot and component order, bit k for the k-th, at most eight.
constexpr uint32_t kSemClip = 20, kSemCull = 21, kPackedDistances = 8;
uint32_t packedCullBits(const ScmSlotTable& out) {
    uint32_t bits = 0, k = 0;
    for (uint32_t s = 0; s < SCM_SLOTS && k < kPackedDistances; ++s)
        for (uint32_t c = 0; c < 4 && k < kPackedDistances; ++c) {
            const ScmSlotEntry& e = out.slots[s][c];
            if (!(e.flags & SCM_SLOT_USED) || (e.semantic != kSemClip && e.semantic != kSemCull)) continue;
            if (e.semantic == kSemCull) bits |= 1u << k;
            ++k;
        }
    return bits;
}

// After a split the paired conditional move stands alone.
uint64_t unpairedMove(uint64_t w) {
    euSetField(w, RCMP_MAJOR, 8, EU_MOV >> 24);
    return w;
}

}  // namespace

int32_t rcmpPatchClampOutputs(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                              uint32_t) {
    const uint64_t mask = clampMaskOf(args, rcmpStageOf(ds->versionToken));
    RcmpRewrite rw(args, ds, work, words);
    uint32_t next = rcmpRoundUp4(work->tempRegs);
    bool movcToMov = false;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t emit = rw.old(i);
        if (movcToMov && euLinkOf(emit) != EU_LINK_EXTENSION && rcmpKey(emit) == (EU_MOVC >> 20)) {
            rw.copyAs(i, unpairedMove(emit));
            movcToMov = false;
            continue;
        }
        const uint32_t slot = rcmpReg(emit, RCMP_DST) & ((1u << kSlotBits) - 1);
        if (!isEmit(emit) || !((mask >> slot) & 1)) {
            rw.copy(i);
            continue;
        }
        uint32_t source = rcmpReg(emit, RCMP_SRC0), target = source, split = 0;
        uint32_t select = uint32_t(euField(emit, RCMP_S0S, 2));
        if (joined(rw, emit) && rcmpUnpairEmitSource(rw, rw.pos() - 1, &next, emit, &source, &split)) {
            select = 0;
            target = source;
            next = rcmpRoundUp4(next);
        } else if (select) {
            // A swizzled source is not saturated in place: others read it.
            target = next;
            next += 4;
        }
        if (split) movcToMov = true;
        uint64_t sat = rcmpWithReg(rcmpWithReg(kSaturateMove, RCMP_DST, target), RCMP_SRC0, source);
        euSetField(sat, RCMP_MODIFIER, 8, euField(emit, RCMP_RPT, 2) << 2 | 0x40);
        euSetField(sat, RCMP_S0S, 2, select);
        rw.insert(sat);
        uint64_t e = rcmpWithReg(emit, RCMP_SRC0, target);
        euSetField(e, RCMP_S0S, 2, 0);
        if (euLinkOf(emit) == EU_LINK_PAIR_SEPARATE) e = rcmpWithMark(e, EU_LINK_LAST);
        rw.copyAs(i, e);
    }
    if (next > work->tempRegs) work->tempRegs = next;
    work->tempRegs = rcmpRoundUp4(work->tempRegs);
    return rw.finish();
}

int32_t rcmpPatchClipDistanceMask(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                  uint32_t) {
    const auto* key = static_cast<const RcmpVertexKey*>(args->resolvedKeys[RCMP_STAGE_VERTEX]);
    const ScmComponentTable& outputs = ds->shaderInfo->outputTable;
    uint32_t slot = 255, at = 0;
    if (!key || !rcmpFindComponentEntry(&outputs, &slot, &at, kSemClipDistanceMask, 255)) return SCM_OK;
    // The enables are those of clip distances: a cull distance culls
    // whatever they say, so its bit is kept (the second byte, the clip
    // distances' not-a-number results, has no cull bits).
    const uint32_t enables = (key->state >> 7) & 0xFF;
    const uint32_t kept = (enables | packedCullBits(ds->outputSlots)) | enables << 8;
    RcmpRewrite rw(args, ds, work, words);
    const uint32_t g = rcmpRoundUp4(work->tempRegs);
    uint32_t next = g + 1;
    bool movcToMov = false;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t emit = rw.old(i);
        if (movcToMov && euLinkOf(emit) != EU_LINK_EXTENSION && rcmpKey(emit) == (EU_MOVC >> 20)) {
            rw.copyAs(i, unpairedMove(emit));
            movcToMov = false;
            continue;
        }
        if (!isEmit(emit) || (rcmpReg(emit, RCMP_DST) & ((1u << kSlotBits) - 1)) != slot) {
            rw.copy(i);
            continue;
        }
        uint32_t source = rcmpReg(emit, RCMP_SRC0), split = 0;
        uint32_t select = uint32_t(euField(emit, RCMP_S0S, 2));
        if (joined(rw, emit) && rcmpUnpairEmitSource(rw, rw.pos() - 1, &next, emit, &source, &split)) select = 0;
        if (split) movcToMov = true;
        uint64_t imm = rcmpWithReg(kMoveImmediate, RCMP_DST, g);
        euSetField(imm, 0, 32, kept);
        rw.insert(imm);
        uint64_t a = rcmpWithReg(rcmpWithReg(rcmpWithReg(kAnd, RCMP_DST, g), RCMP_SRC0, source), RCMP_SRC1, g);
        euSetField(a, RCMP_S0S, 2, select);
        rw.insert(a);
        uint64_t e = rcmpWithReg(emit, RCMP_SRC0, g);
        euSetField(e, RCMP_S0S, 2, 0);
        if (euLinkOf(emit) == EU_LINK_PAIR_SEPARATE) e = rcmpWithMark(e, EU_LINK_LAST);
        rw.copyAs(i, e);
    }
    work->tempRegs = g + 4;
    return rw.finish();
}
