// Patches of how a shader reads its data: vertex attributes stored as
// integers or normalised integers converted to floats in a prologue, texel
// fetches of three-component formats split into one fetch per component
// (the texel index times three, plus the component), and multisample
// fetches turned into buffer loads at an address the driver's constants
// give.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint64_t kMoveImmediate = 0x0000006000000000ull;
constexpr uint64_t kToFloat = 0x0000003600F80000ull;       // FXTFP
constexpr uint64_t kMultiply = 0x0000000300000000ull;      // FMUL
constexpr uint64_t kIntMultiply = 0x0000001100000000ull;   // IMUL24
constexpr uint64_t kAddImmediate = 0x0020004300002000ull;  // IADDI
constexpr uint64_t kMoveOne = 0x00000031000004D3ull;       // FMOV r = 1.0
constexpr uint64_t kWaitSample = 0x000000FD00200000ull;    // CHECK of the fetches
constexpr uint64_t kMove = 0x00000052000000D1ull;          // MOV
constexpr uint32_t kUnsignedNormScale = 0x2F800000;        // 2^-32
constexpr uint32_t kSignedNormScale = 0x30000000;          // 2^-31
constexpr uint32_t kSignedConversion = 32, kScalarSrc1 = 20;

uint64_t moveImmediate(uint32_t reg, uint32_t value) {
    uint64_t w = rcmpWithReg(kMoveImmediate, RCMP_DST, reg);
    euSetField(w, 0, 32, value);
    return w;
}

struct Attribute {
    bool present;
    uint32_t reg;        // first register of its group
    uint32_t component;  // highest component read
};

Attribute attributeOf(const ScmComponentTable& t, uint32_t slot) {
    Attribute a{false, 0, 0};
    for (uint32_t i = 0; t.entries && i < t.count; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        if (e.slot != slot) continue;
        if (!a.present) a.reg = e.reg & ~3u;
        a.present = true;
        if (e.component > a.component) a.component = e.component;
    }
    return a;
}

uint32_t fetchMaskOf(const ScmRecompileArgs* args, int stage) {
    const void* key = stage >= 0 ? args->resolvedKeys[stage] : nullptr;
    if (!key) return 0;
    switch (stage) {
    case RCMP_STAGE_VERTEX: return static_cast<const RcmpVertexKey*>(key)->threeComponentFetchMask;
    case RCMP_STAGE_PIXEL: return static_cast<const ScmPixelState*>(key)->threeComponentFetchMask;
    case RCMP_STAGE_GEOMETRY: return static_cast<const ScmGeometryState*>(key)->threeComponentFetchMask;
    case RCMP_STAGE_DOMAIN: return static_cast<const ScmDomainState*>(key)->threeComponentFetchMask;
    case RCMP_STAGE_HULL: return static_cast<const ScmHullState*>(key)->threeComponentFetchMask;
    default: return 0;
    }
}

const uint32_t* multisampleMaskOf(const ScmRecompileArgs* args, int stage) {
    const void* key = stage >= 0 ? args->resolvedKeys[stage] : nullptr;
    if (!key) return nullptr;
    switch (stage) {
    case RCMP_STAGE_VERTEX: return static_cast<const RcmpVertexKey*>(key)->multisampleFetchMask;
    case RCMP_STAGE_PIXEL: return static_cast<const ScmPixelState*>(key)->multisampleFetchMask;
    case RCMP_STAGE_GEOMETRY: return static_cast<const ScmGeometryState*>(key)->multisampleFetchMask;
    case RCMP_STAGE_DOMAIN: return static_cast<const ScmDomainState*>(key)->multisampleFetchMask;
    case RCMP_STAGE_HULL: return static_cast<const ScmHullState*>(key)->multisampleFetchMask;
    default: return nullptr;
    }
}

// The address of a sample: registers 0-2 of the block move to F.
constexpr uint64_t kSampleAddress[] = {
    0x0000006000000000ull,  // MOVIMM r0 = the slot's base (the driver's)
    0x0000016000000000ull,  // MOVIMM r1 = its sample stride (the driver's)
    0x0000021100001000ull,  // IMUL24 r2 = sample index x r1
    0x0000011500002000ull,  // IADD r1 = x + r2
    0x0000025200000000ull,  // MOV r2 = y
};
constexpr uint64_t kLoadExtension = 0xC000000000000000ull;
constexpr uint64_t kLoad = 0x007400D080004001ull;
constexpr uint64_t kMoveFourth = 0x0000005200000000ull;
constexpr uint32_t kMultisampleKind = 16, kMultisampleSubKind = 2;

}  // namespace

int32_t rcmpPatchMultisampleFetch(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                  uint32_t) {
    const uint32_t* mask = multisampleMaskOf(args, rcmpStageOf(ds->versionToken));
    if (!mask) return SCM_OK;
    const uint32_t f = rcmpRoundUp4(work->tempRegs);
    RcmpRewrite rw(args, ds, work, words);
    bool patched = false;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        const bool ext = euLinkOf(w) == EU_LINK_EXTENSION && i + 1 < rw.oldCount();
        const uint32_t at = ext ? i + 1 : i;
        const uint64_t s = rw.old(at);
        const uint32_t slot = uint32_t(euField(s, 16, 7));
        if (euLinkOf(s) == EU_LINK_EXTENSION || rcmpKey(s) != (EU_SAMP_LD2DMS >> 20) ||
            !((mask[slot / 32] >> (slot % 32)) & 1)) {
            rw.copy(i);
            continue;
        }
        patched = true;
        const uint32_t x = rcmpReg(s, RCMP_SRC0);
        // The load takes the place of the fetch and of its extension word.
        if (ext) rw.dropOld(i);
        const uint32_t first = rw.pos();
        for (uint64_t a : kSampleAddress) rw.insert(a);
        if (rw.failed()) return rw.finish();
        rcmpShiftRegisters(rw.at(0), first, rw.pos(), 0, 2, f);
        euSetField(*rw.at(first), 0, 32, slot);
        *rw.at(first + 2) = rcmpWithReg(*rw.at(first + 2), RCMP_SRC0, x + 2);
        *rw.at(first + 3) = rcmpWithReg(*rw.at(first + 3), RCMP_SRC0, x);
        *rw.at(first + 4) = rcmpWithReg(*rw.at(first + 4), RCMP_SRC0, x + 1);
        for (uint32_t k = 0; k < 2; ++k)
            if (scmFailed(rcmpAddCodePatch(ds, work, kMultisampleKind, first + k, kMultisampleSubKind, uint8_t(slot))))
                return SCM_E_OUTOFMEMORY;
        const bool fourth = euField(s, 50, 4) == 3;
        if (fourth) rw.insert(rcmpWithReg(rcmpWithReg(kMoveFourth, RCMP_DST, f + 3), RCMP_SRC0, x + 3));
        rw.insert(rcmpWithReg(kLoadExtension, RCMP_DST, f));
        uint64_t load = kLoad;
        rcmpShiftRegisters(&load, 0, 1, 0, 2, f);
        load = rcmpWithReg(load, RCMP_DST, rcmpReg(s, RCMP_DST));
        if (fourth) euSetField(load, RCMP_RPT, 2, 2);
        // Branches to the fetch now enter its address computation.
        rw.copyAs(at, load, first);
        i = at;
    }
    if (patched) work->tempRegs = f + 4;
    return rw.finish();
}

int32_t rcmpPatchVertexIntegerInputs(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                     uint32_t) {
    const auto* key = static_cast<const RcmpVertexKey*>(args->resolvedKeys[RCMP_STAGE_VERTEX]);
    if (!key) return SCM_OK;
    const ScmComponentTable& in = ds->shaderInfo->inputTable;
    const uint32_t scale = 4 * work->inputCount;  // the register after the inputs
    const uint16_t signedNorm = key->inputMasks[0], unsignedNorm = key->inputMasks[1];
    const uint16_t signedInt = key->inputMasks[2], unsignedInt = key->inputMasks[3];
    const uint16_t unscaledW = key->inputMasks[4];
    RcmpRewrite rw(args, ds, work, words);
    auto convert = [&](uint16_t mask, bool isSigned, bool normalised) {
        if (normalised && mask) rw.insert(moveImmediate(scale, isSigned ? kSignedNormScale : kUnsignedNormScale));
        for (uint32_t a = 0; a < 16; ++a) {
            if (!((mask >> a) & 1)) continue;
            const Attribute attr = attributeOf(in, a);
            if (!attr.present) continue;
            // The conversion's control bits lie where a second source would.
            uint64_t f = rcmpWithReg(rcmpWithReg(kToFloat, RCMP_DST, attr.reg), RCMP_SRC0, attr.reg);
            euSetField(f, RCMP_MODIFIER, 8, (attr.component << 2) + (isSigned ? kSignedConversion : 0));
            rw.insert(f);
            if (!normalised) continue;
            // A w stored unscaled keeps its integer value.
            const uint32_t k = ((unscaledW >> a) & 1) && attr.component == 3 ? 2 : attr.component;
            uint64_t m = rcmpOp3(kMultiply, attr.reg, attr.reg, scale);
            euSetField(m, RCMP_MODIFIER, 8, k << 2);
            if (k) euSetField(m, kScalarSrc1, 1, 1);
            rw.insert(m);
        }
    };
    convert(unsignedNorm, false, true);
    convert(signedNorm, true, true);
    convert(unsignedInt, false, false);
    convert(signedInt, true, false);
    for (uint32_t i = 0; i < rw.oldCount(); ++i) rw.copy(i);
    if (scale >= work->tempRegs) work->tempRegs = scale + 4;
    return rw.finish();
}

int32_t rcmpPatchThreeComponentFetch(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                     uint32_t) {
    const uint32_t mask = fetchMaskOf(args, rcmpStageOf(ds->versionToken));
    const uint32_t l = rcmpRoundUp4(work->tempRegs);
    RcmpRewrite rw(args, ds, work, words);
    bool patched = false;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        const bool ext = euLinkOf(w) == EU_LINK_EXTENSION && i + 1 < rw.oldCount();
        const uint32_t at = ext ? i + 1 : i;
        const uint64_t s = rw.old(at);
        const uint32_t slot = uint32_t(euField(s, 16, 5));
        if (euLinkOf(s) == EU_LINK_EXTENSION || !rcmpIsSample(rcmpKey(s)) || !((mask >> slot) & 1)) {
            rw.copy(i);
            continue;
        }
        patched = true;
        const uint32_t x = rcmpReg(s, RCMP_SRC0);
        uint32_t components = uint32_t(euField(s, 23, 2)) + 1;
        const uint32_t halfFlag = uint32_t(euField(s, 48, 1));
        rw.insert(moveImmediate(l, 3));             // the texel's first element
        rw.insert(rcmpOp3(kIntMultiply, l, x, l));  // index x 3
        uint64_t first = rcmpWithReg(rcmpWithReg(s, RCMP_SRC0, l), RCMP_DST, l + 4);
        euSetField(first, 23, 2, 0);
        euSetField(first, RCMP_SAT, 1, 0);
        first = rcmpWithMark(first, EU_LINK_LAST);
        if (ext) rw.copy(i);
        rw.copyAs(at, first);
        uint32_t lastFetch = rw.pos() - 1;
        if (components == 4) {
            uint64_t one = rcmpWithReg(kMoveOne, RCMP_DST, l + 7);
            euSetField(one, 48, 1, halfFlag);
            rw.insert(one);
            components = 3;
        }
        for (uint32_t k = 1; k < components; ++k) {
            uint64_t add = rcmpWithReg(rcmpWithReg(kAddImmediate, RCMP_DST, l + 4 + k), RCMP_SRC0, l);
            euSetField(add, 13, 13, k);
            rw.insert(add);
            if (ext) rw.insert(w);
            rw.insert(rcmpWithReg(rcmpWithReg(first, RCMP_SRC0, l + 4 + k), RCMP_DST, l + 4 + k));
            lastFetch = rw.pos() - 1;
        }
        euSetField(*rw.at(lastFetch), RCMP_SAT, 1, 1);
        rw.insert(kWaitSample);
        uint64_t mov = rcmpWithReg(rcmpWithReg(kMove, RCMP_SRC0, l + 4), RCMP_DST, rcmpReg(s, RCMP_DST));
        euSetField(mov, 9, 1, halfFlag);
        euSetField(mov, 48, 1, halfFlag);
        euSetField(mov, RCMP_RPT, 2, uint32_t(euField(s, 23, 2)));
        rw.insert(mov);
        i = at;
    }
    if (patched) work->tempRegs = l + 8;
    return rw.finish();
}
