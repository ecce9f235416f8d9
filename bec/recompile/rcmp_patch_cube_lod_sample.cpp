// Explicit-LOD samples of cube textures the sampler takes only as 2D arrays:
// the coordinate is projected onto its major axis in the shader, giving the
// face (as the array layer; times six plus the layer for cube arrays) and
// the face coordinates, before the sample.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

// The face selection and projection: registers 0-12 are the block's, P1
// and P2 its predicates; the coordinate operands are set per sample.
constexpr uint64_t kCubeFace[36] = {
    0x2000D108104D0000ull, 0x2000043100000000ull, 0x2100043100001000ull, 0x2000053100001000ull, 0x20000352000004D0ull,
    0x20200A4300002003ull, 0x20000A010D10A003ull, 0x2000D108104D0000ull, 0x2000063100000000ull, 0x2000073100001000ull,
    0x2100073100000000ull, 0x2020034300004003ull, 0x20200B4300002003ull, 0x20000B010D10B003ull, 0x2000D108104D0000ull,
    0x2000083100001000ull, 0x2100083100000000ull, 0x2000093100001000ull, 0x2020034300004003ull, 0x20200C4300002003ull,
    0x20000C010D10C003ull, 0x2008000601000000ull, 0x2000D10810001000ull, 0x200404010D106004ull, 0x200003010D10B00Aull,
    0x20000A010D101000ull, 0x2100D20810002000ull, 0x3100D20810002001ull, 0x200404010D208004ull, 0x200003010D20C003ull,
    0x20000A010D20200Aull, 0x00400AF00000000Aull, 0x000000FD00004000ull, 0x200400030000410Aull, 0x0000005200000000ull,
    0x0000005200000003ull,
};
constexpr uint32_t kSrc0X[] = {0, 8, 15, 16, 21}, kSrc0Y[] = {3, 7, 17}, kSrc0Z[] = {1, 2, 9, 10, 14};
constexpr uint64_t kLayerTimesSix = 0x0020004000002000ull;  // IMULI
constexpr uint64_t kAddLayer = 0x0000001500000000ull;       // IADD
constexpr uint32_t kBlockRegs = 15;

uint32_t cubeCodeOf(const ScmRecompileArgs* args, int stage, uint32_t slot) {
    const void* key = stage >= 0 ? args->resolvedKeys[stage] : nullptr;
    const uint32_t* codes = nullptr;
    switch (key ? stage : -1) {
    case RCMP_STAGE_VERTEX: codes = static_cast<const RcmpVertexKey*>(key)->cubeCodes; break;
    case RCMP_STAGE_PIXEL: codes = static_cast<const ScmPixelState*>(key)->cubeCodes; break;
    case RCMP_STAGE_GEOMETRY: codes = static_cast<const ScmGeometryState*>(key)->cubeCodes; break;
    case RCMP_STAGE_DOMAIN: codes = static_cast<const ScmDomainState*>(key)->cubeCodes; break;
    case RCMP_STAGE_HULL: codes = static_cast<const ScmHullState*>(key)->cubeCodes; break;
    default: return 0;
    }
    return slot < 128 ? (codes[slot / 16] >> (2 * (slot % 16))) & 3 : 0;
}

void setReg(RcmpRewrite& rw, uint32_t at, uint32_t field, uint32_t reg) {
    *rw.at(at) = rcmpWithReg(*rw.at(at), field, reg);
}

}  // namespace

int32_t rcmpPatchCubeLodSample(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                               uint32_t) {
    const int stage = rcmpStageOf(ds->versionToken);
    const uint32_t t = rcmpRoundUp4(work->tempRegs);
    RcmpRewrite rw(args, ds, work, words);
    uint32_t table[RCMP_PREDICATES] = {};
    rcmpCollectUsedPredicates(rw.oldWords(), 0, rw.oldCount(), table);
    const bool lacks = rcmpLacksFreePredicates(1, 2, table);
    bool patched = false;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const bool ext = euLinkOf(rw.old(i)) == EU_LINK_EXTENSION && i + 1 < rw.oldCount();
        const uint32_t at = ext ? i + 1 : i;
        const uint64_t s = rw.old(at);
        const uint32_t code = euLinkOf(s) == EU_LINK_EXTENSION || rcmpKey(s) != (EU_SAMP_L >> 20)
                                  ? 0
                                  : cubeCodeOf(args, stage, uint32_t(euField(s, 16, 7)));
        if (!code) {
            rw.copy(i);
            continue;
        }
        patched = true;
        const bool array = code & 1;
        // A cube array's sample is rewritten with its own extension word.
        if (ext && array) rw.dropOld(i);
        const uint32_t x = rcmpReg(s, RCMP_SRC0);
        const uint32_t first = rw.pos();
        if (lacks) {
            // P1 and P2 wait in the block's last two registers.
            rcmpSavePredicatesToRegs(rw, 1, t + kBlockRegs, nullptr, 0);
        }
        const uint32_t block = rw.pos();
        for (uint64_t w : kCubeFace) rw.insert(w);
        if (rw.failed()) return rw.finish();
        rcmpShiftRegisters(rw.at(0), block, rw.pos(), 0, 12, t);
        if (!lacks) rcmpRenumberBlockPredicates(rw.at(0), block, rw.pos(), 1, 2, table);
        for (uint32_t k : kSrc0X) setReg(rw, block + k, RCMP_SRC0, x);
        for (uint32_t k : kSrc0Y) setReg(rw, block + k, RCMP_SRC0, x + 1);
        for (uint32_t k : kSrc0Z) setReg(rw, block + k, RCMP_SRC0, x + 2);
        setReg(rw, block + 21, RCMP_SRC1, x);
        setReg(rw, block + 33, RCMP_DST, x);
        setReg(rw, block + 34, RCMP_DST, x + 2);
        setReg(rw, block + 34, RCMP_SRC0, x + 3);
        setReg(rw, block + 35, RCMP_DST, x + 3);
        if (array) {
            uint64_t mul = rcmpWithReg(rcmpWithReg(kLayerTimesSix, RCMP_DST, t), RCMP_SRC0, x + 4);
            euSetField(mul, 13, 13, 6);
            rw.insert(mul);
            uint64_t add = rcmpWithReg(rcmpWithReg(kAddLayer, RCMP_DST, x + 3), RCMP_SRC0, t);
            rw.insert(rcmpWithReg(add, RCMP_SRC1, x + 3));
        }
        uint64_t sample = s;
        if (array) euSetField(sample, 50, 4, 3);
        if (ext && !array) rw.copy(i);
        rw.copyAs(at, sample, first);
        if (lacks) {
            rcmpRestorePredicatesFromRegs(rw, 1, t + kBlockRegs, 0);
        }
        i = at;
    }
    if (patched) work->tempRegs = t + kBlockRegs;
    return rw.finish();
}
