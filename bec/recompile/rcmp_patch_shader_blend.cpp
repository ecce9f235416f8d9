// Blending in the pixel shader, for render targets whose blend state the
// chip's blend unit cannot carry out: the shader's colour exports are
// captured, the hardware delivers each target's current colour into a
// register group (`dstColorQuad`), and the blend is computed and exported at
// the end of the program. One bound target takes the single form, several
// the multi form (targets with an advanced equation keep their colour there).
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kZero = 208;
constexpr uint64_t kFmov = 0x0000003100000000ull;
constexpr uint64_t kFadd = 0x0000000200000000ull;
constexpr uint64_t kFmul = 0x0000000300000000ull;
constexpr uint64_t kFmax = 0x0000000600000000ull;
constexpr uint64_t kFmin = 0x0000000700000000ull;
constexpr uint64_t kFmad = 0x0000007000000000ull;
constexpr uint64_t kMovImm = 0x0000006000000000ull;
constexpr uint64_t kMov = 0x0000005200000000ull;
constexpr uint64_t kWaitDestination = 0x000000FD00020000ull;  // CHECK of the delivered colour
constexpr uint64_t kExportAlpha = 0x070200EC00000000ull;
constexpr uint64_t kExportColor = 0x070E00E900000000ull;
constexpr uint32_t kNegateProduct = 33, kNegateAddend = 32;
constexpr uint32_t kS1S = 22, kS1M = 24, kScalarSrc0 = 8, kScalarSrc1 = 20;
constexpr uint32_t kFirstAdvanced = 5, kLastAdvanced = 19;

enum Equation : uint32_t { kAdd = 0, kSubtract = 1, kReverseSubtract = 2, kMin = 3, kMax = 4 };

uint64_t repeat(uint64_t w, uint32_t components) {
    euSetField(w, RCMP_RPT, 2, components - 1);
    return w;
}

uint64_t constSrc0(uint64_t w, uint32_t reg) {
    w = rcmpWithReg(w, RCMP_SRC0, reg);
    euSetField(w, RCMP_S0S, 2, 1);
    return w;
}

uint64_t setBit(uint64_t w, uint32_t bit) {
    euSetField(w, bit, 1, 1);
    return w;
}

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The registers one blend reads and writes.
struct BlendRegs {
    uint32_t source, second, dest, srcFactor, dstFactor, temp;
};

// One factor of a blend into `d` (red to blue, or alpha at d + 3).
void emitFactor(RcmpRewrite& rw, uint32_t d, const BlendRegs& r, const float constant[4], uint32_t code, bool alpha) {
    const uint32_t n = alpha ? 1 : 3;
    const uint32_t at = alpha ? d + 3 : d;
    auto colorOf = [&](uint32_t c) { return c == 8 || c == 9 ? r.dest : c >= 16 ? r.second : r.source; };
    auto fmov = [&](uint32_t src, bool scalar) {
        uint64_t w = repeat(rcmpOp3(kFmov, at, src, 0), n);
        if (scalar && !alpha) w = setBit(w, kScalarSrc0);
        rw.insert(w);
    };
    // d = 1 - x: FADD with the constant one and x negated.
    auto oneMinus = [&](uint32_t x, bool scalar) {
        uint64_t w = repeat(constSrc0(rcmpOp3(kFadd, at, 0, x), RCMP_ONE), n);
        w = setBit(w, kS1M);
        if (scalar && !alpha) w = setBit(w, kScalarSrc1);
        rw.insert(w);
    };
    auto immediates = [&](bool alphaOnly) {
        for (uint32_t c = 0; c < n; ++c) {
            uint64_t w = rcmpWithReg(kMovImm, RCMP_DST, at + c);
            euSetField(w, 0, 32, floatBits(constant[alphaOnly || alpha ? 3 : c]));
            rw.insert(w);
        }
    };
    switch (code) {
    case 0:
    case 1: rw.insert(repeat(constSrc0(rcmpOp3(kFmov, at, 0, 0), code ? RCMP_ONE : kZero), n)); break;
    case 2:
    case 8:
    case 16: fmov(colorOf(code) + (alpha ? 3 : 0), false); break;
    case 3:
    case 9:
    case 17: oneMinus(colorOf(code) + (alpha ? 3 : 0), false); break;
    case 4:
    case 18: fmov(colorOf(code) + 3, true); break;
    case 6: fmov(r.dest + 3, true); break;
    case 5:
    case 19: oneMinus(colorOf(code) + 3, true); break;
    case 7: oneMinus(r.dest + 3, true); break;
    case 10:
        if (alpha) {
            rw.insert(constSrc0(rcmpOp3(kFmov, at, 0, 0), RCMP_ONE));
        } else {
            oneMinus(r.dest + 3, true);
            rw.insert(setBit(repeat(rcmpOp3(kFmin, at, at, r.source + 3), n), kScalarSrc1));
        }
        break;
    case 11:
    case 13: immediates(code == 13); break;
    case 12:
    case 14:
        immediates(code == 14);
        oneMinus(at, false);
        break;
    case 15: {
        immediates(false);
        // d = 1 - d x s: the product negated, the constant one added.
        uint64_t w = repeat(rcmpOp3(kFmad, at, at, r.source + (alpha ? 3 : 0)), n);
        w = setBit(rcmpWithReg(w, RCMP_SRC2, RCMP_ONE), kNegateProduct);
        euSetField(w, 30, 2, 1);
        rw.insert(w);
        break;
    }
    default: rw.insert(repeat(constSrc0(rcmpOp3(kFmov, at, 0, 0), kZero), n)); break;
    }
}

void emitEquation(RcmpRewrite& rw, const BlendRegs& r, uint32_t eq, bool alpha) {
    const uint32_t n = alpha ? 1 : 3, o = alpha ? 3 : 0;
    const uint32_t c = r.source + o, d = r.dest + o;
    if (eq == kMin || eq == kMax) {
        rw.insert(repeat(rcmpOp3(eq == kMin ? kFmin : kFmax, c, c, d), n));
        return;
    }
    rw.insert(repeat(rcmpOp3(kFmul, r.temp + o, c, r.srcFactor + o), n));
    uint64_t w = repeat(rcmpWithReg(rcmpOp3(kFmad, c, d, r.dstFactor + o), RCMP_SRC2, r.temp + o), n);
    if (eq == kSubtract) w = setBit(w, kNegateProduct);
    if (eq == kReverseSubtract) w = setBit(w, kNegateAddend);
    rw.insert(w);
}

// Clamps a colour group in place: to [0, 1] or [-1, 1].
void emitClamp(RcmpRewrite& rw, uint32_t reg, bool unit, bool sign) {
    if (unit) {
        uint64_t w = rcmpOp3(kFmov, reg, reg, 0);
        euSetField(w, RCMP_MODIFIER, 8, 0x4C);
        rw.insert(w);
    } else if (sign) {
        uint64_t mx = rcmpOp3(kFmax, reg, reg, RCMP_ONE), mn = rcmpOp3(kFmin, reg, reg, RCMP_ONE);
        euSetField(mx, RCMP_MODIFIER, 8, 0x0C);
        euSetField(mn, RCMP_MODIFIER, 8, 0x0C);
        euSetField(mx, kS1S, 2, 1);
        euSetField(mn, kS1S, 2, 1);
        rw.insert(setBit(mx, kS1M));
        rw.insert(mn);
    }
}

float clampTo(float v, bool unit, bool sign) {
    const float lo = unit ? 0.0f : sign ? -1.0f : v, hi = unit || sign ? 1.0f : v;
    return v < lo ? lo : v > hi ? hi : v;
}

struct Blend {
    RcmpRewrite& rw;
    const ScmPixelState& key;
    float constant[4];

    uint64_t blendWord(uint32_t k) const {
        uint64_t w;
        std::memcpy(&w, key.blendTargets + 16 * k, 8);
        return w;
    }
    // The blend of one target; with `equations` clear only its colours are
    // prepared (an advanced equation the multi form leaves out).
    void emitTarget(uint32_t k, const BlendRegs& r, bool equations = true) {
        const bool unit = (key.blendClampUnit >> k) & 1, sign = (key.blendClampSigned >> k) & 1;
        emitClamp(rw, r.source, unit, sign);
        uint64_t d = rcmpOp3(kFmov, r.dest, r.dest, 0);
        euSetField(d, RCMP_MODIFIER, 8, 0x0C);
        rw.insert(d);
        // A target that keeps GL's alpha in its red or green channel
        // delivers it there: the blend reads it as alpha.
        if ((key.alphaInRedTargets >> k) & 1) rw.insert(rcmpOp3(kFmov, r.dest + 3, r.dest, 0));
        if ((key.alphaInGreenTargets >> k) & 1) rw.insert(rcmpOp3(kFmov, r.dest + 3, r.dest + 1, 0));
        if (!equations) return;
        const uint64_t bw = blendWord(k);
        float c[4];
        const bool kept = (key.blendConstantKept >> k) & 1;
        for (uint32_t i = 0; i < 4; ++i) c[i] = kept ? constant[i] : clampTo(constant[i], unit, sign);
        emitFactor(rw, r.srcFactor, r, c, uint32_t(bw & 0x3F), false);
        emitFactor(rw, r.srcFactor, r, c, uint32_t(bw >> 6) & 0x3F, true);
        emitFactor(rw, r.dstFactor, r, c, uint32_t(bw >> 12) & 0x3F, false);
        emitFactor(rw, r.dstFactor, r, c, uint32_t(bw >> 18) & 0x3F, true);
        const uint32_t alphaEq = uint32_t(bw >> 32) & 0x1F;
        emitEquation(rw, r, uint32_t(bw >> 24) & 0x1F, false);
        emitEquation(rw, r, alphaEq < kFirstAdvanced ? alphaEq : uint32_t(kAdd), true);
    }
    uint32_t equationOf(uint32_t k) const { return uint32_t(blendWord(k) >> 24) & 0x1F; }
};

// A colour export becomes a move into the capture group.
void capture(RcmpRewrite& rw, uint32_t i, uint32_t group) {
    const uint64_t w = rw.old(i);
    const uint32_t target = group + uint32_t(euField(w, RCMP_OFFSET, 2));
    uint64_t m = w;
    euSetField(m, RCMP_MAJOR, 8, EU_MOV >> 24);
    m = rcmpWithReg(m, RCMP_DST, target);
    euSetField(m, RCMP_OFFSET, 3, 0);
    euSetField(m, RCMP_PRED, 5, 0);
    const uint32_t prevLink = euLinkOf(rw.last());
    if (rw.pos() && (euLinkOf(w) != EU_LINK_LAST || prevLink == EU_LINK_MORE || prevLink == EU_LINK_PAIR_SEPARATE)) {
        rw.endGroup();
        uint64_t* prev = rw.at(rw.pos() - 1);
        if (rcmpReg(*prev, RCMP_DST) == EU_REG_SFWDD && rcmpReg(w, RCMP_SRC0) == EU_REG_SFWDD) {
            *prev = rcmpWithReg(*prev, RCMP_DST, target);
            m = rcmpWithReg(m, RCMP_SRC0, target);
            euSetField(m, RCMP_S0S, 2, 0);
        }
        m = rcmpWithMark(m, EU_LINK_LAST);
    }
    rw.copyAs(i, m);
}

// The word before a dropped alpha export no longer continues a group.
void dropAlphaExport(RcmpRewrite& rw, uint32_t i) {
    rw.dropOld(i);
    if (rw.pos()) {
        uint64_t* prev = rw.at(rw.pos() - 1);
        if (euLinkOf(*prev) != EU_LINK_EXTENSION) euSetField(*prev, 63, 1, 0);
    }
}

// The mask export waits for the delivered colour; a partner it is paired
// with goes behind the wait too.
void maskExport(RcmpRewrite& rw, uint32_t i) {
    const uint32_t prevLink = euLinkOf(rw.last());
    if (rw.pos() && (prevLink == EU_LINK_MORE || prevLink == EU_LINK_PAIR_SEPARATE)) {
        uint64_t* prev = rw.at(rw.pos() - 1);
        const uint64_t partner = *prev;
        *prev = kWaitDestination;
        rw.insertPaired(partner);
    } else {
        rw.insert(kWaitDestination);
    }
    rw.copy(i);
}

// The register group (divided by 4) the chip delivers draw buffer 0's colour
// into when the program reads back its draw buffers' colours (framebuffer
// fetch; the later draw buffers' groups follow it), else -1. The chip
// delivers a target's colour once, there: the blend copies its destination
// colours out of those groups first of all, before the code reuses the
// registers.
int32_t readBackQuad(const ScmShaderInfo* info) {
    const ScmComponentTable& t = info->inputTable;
    for (uint32_t i = 0; t.entries && i < t.count; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        if (e.semantic == SCM_SEMANTIC_TARGET_COLOUR) return int32_t(e.reg / 4) - int32_t(e.semanticIndex & 7);
    }
    return -1;
}

// The wait for the delivered colours, then target k's copied to its
// destination group.
void copyReadBack(RcmpRewrite& rw, uint32_t quad, const uint32_t* targets, const uint32_t* to, uint32_t n) {
    rw.insert(kWaitDestination);
    for (uint32_t k = 0; k < n; ++k) rw.insert(repeat(rcmpOp3(kFmov, to[k], 4 * (quad + targets[k]), 0), 4));
}

int32_t blendMulti(RcmpRewrite& rw, Blend& b, uint32_t t, uint32_t n) {
    const ScmPixelState& key = b.key;
    ScmRecompileWork* work = rw.work;
    work->tempRegs = t + 12 + 8 * n;
    auto colorOf = [&](uint32_t k) { return t + 12 + 4 * k; };
    auto destOf = [&](uint32_t k) { return t + 12 + 4 * n + 4 * k; };
    const int32_t readBack = readBackQuad(rw.ds->shaderInfo);
    bool maskSeen = false;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        if (i == 0 && readBack >= 0) {
            uint32_t targets[8], to[8], count = 0;
            for (uint32_t tk = 0; tk < n; ++tk)
                if (((key.colorTargetMask >> tk) & 1) && ((key.stateBits >> (9 + tk)) & 1))
                    targets[count] = tk, to[count++] = destOf(tk);
            copyReadBack(rw, uint32_t(readBack), targets, to, count);
        }
        const uint32_t k = euLinkOf(w) == EU_LINK_EXTENSION ? 0 : rcmpKey(w);
        const uint32_t target = rcmpReg(w, RCMP_DST);
        if (k == (EU_EMITCLR >> 20) && target < 8 && ((key.colorTargetMask >> target) & 1)) {
            capture(rw, i, colorOf(target));
        } else if (k == (EU_EMITMSK >> 20)) {
            maskExport(rw, i);
            maskSeen = true;
        } else if (k == (EU_EMITALPHA >> 20)) {
            dropAlphaExport(rw, i);
        } else if (k == (EU_JUMP >> 20) && rcmpIsEndJump(w)) {
            if (!maskSeen) rw.insert(kWaitDestination);
            for (uint32_t tk = 0; tk < n; ++tk) {
                if (!((key.colorTargetMask >> tk) & 1) || !((key.stateBits >> (9 + tk)) & 1)) continue;
                const BlendRegs r{colorOf(tk), colorOf(1), destOf(tk), t + 4, t + 8, t};
                b.emitTarget(tk, r, b.equationOf(tk) < kFirstAdvanced);
            }
            rw.insert(rcmpWithReg(kExportAlpha, RCMP_SRC0, colorOf(0) + 3));
            for (uint32_t tk = 0; tk < n; ++tk) {
                if (!((key.colorTargetMask >> tk) & 1)) continue;
                rw.insert(rcmpWithReg(rcmpWithReg(kExportColor, RCMP_SRC0, colorOf(tk)), RCMP_DST, tk));
            }
            rw.copy(i);
        } else {
            rw.copy(i);
        }
    }
    ScmShaderInfo* info = rw.ds->shaderInfo;
    info->dstColorQuad = readBack >= 0 ? uint32_t(readBack) : destOf(0) / 4;
    info->outputMask = key.colorTargetMask;
    return rw.finish();
}

}  // namespace

int32_t rcmpPatchShaderBlend(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                             uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    if (!key) return SCM_OK;
    RcmpRewrite rw(args, ds, work, words);
    Blend b{rw, *key, {}};
    std::memcpy(b.constant, key->blendExtra, sizeof b.constant);
    const uint32_t t = rcmpRoundUp4(work->tempRegs);
    uint32_t n = 0;
    for (uint32_t k = 0; k < 8; ++k)
        if ((key->colorTargetMask >> k) & 1) n = k + 1;
    if (key->colorTargetMask & ~1u) return blendMulti(rw, b, t, n);

    // The single form, which also takes the advanced equations; an
    // equation code past them names nothing.
    const uint32_t equation = b.equationOf(0);
    if (equation > kLastAdvanced) return RCMP_E_HANDLER;
    const uint32_t c0 = t + 4, c1 = t + 8, dest = t + 28;
    work->tempRegs = t + 32;
    const int32_t readBack = readBackQuad(ds->shaderInfo);
    bool maskSeen = false;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        if (i == 0 && readBack >= 0) {
            const uint32_t first = 0;
            copyReadBack(rw, uint32_t(readBack), &first, &dest, 1);
        }
        const uint32_t k = euLinkOf(w) == EU_LINK_EXTENSION ? 0 : rcmpKey(w);
        const uint32_t target = rcmpReg(w, RCMP_DST);
        if (k == (EU_EMITCLR >> 20) && target <= 1) {
            capture(rw, i, target ? c1 : c0);
        } else if (k == (EU_EMITCLR >> 20)) {
            rw.dropOld(i);
            if (euLinkOf(rw.last()) == EU_LINK_MORE || euLinkOf(rw.last()) == EU_LINK_PAIR_SEPARATE) rw.endGroup();
        } else if (k == (EU_EMITALPHA >> 20)) {
            dropAlphaExport(rw, i);
            if (euField(w, RCMP_S0S, 2)) {
                // A constant alpha goes where the blend reads alpha.
                uint64_t m = rcmpWithReg(kMov, RCMP_SRC0, rcmpReg(w, RCMP_SRC0));
                euSetField(m, RCMP_S0S, 2, euField(w, RCMP_S0S, 2));
                rw.insert(rcmpWithReg(m, RCMP_DST, c0 + 3));
            }
        } else if (k == (EU_EMITMSK >> 20)) {
            maskExport(rw, i);
            maskSeen = true;
        } else if (k == (EU_JUMP >> 20) && rcmpIsEndJump(w)) {
            if (!maskSeen) rw.insert(kWaitDestination);
            emitClamp(rw, c1, key->blendClampUnit & 1, key->blendClampSigned & 1);
            const bool advanced = equation >= kFirstAdvanced && equation <= kLastAdvanced;
            b.emitTarget(0, BlendRegs{c0, c1, dest, t + 12, t + 16, t + 20}, !advanced);
            if (advanced) rcmpEmitAdvancedBlend(rw, equation, t, c0, dest);
            rw.insert(rcmpWithReg(kExportAlpha, RCMP_SRC0, c0 + 3));
            uint64_t e = rcmpWithReg(kExportColor, RCMP_SRC0, c0);
            euSetField(e, RCMP_MODIFIER, 8, 0x4E);
            rw.insert(e);
            rw.copy(i);
        } else {
            rw.copy(i);
        }
    }
    ds->shaderInfo->dstColorQuad = readBack >= 0 ? uint32_t(readBack) : dest / 4;
    ds->shaderInfo->outputMask = 1;
    return rw.finish();
}

int32_t rcmpPatchTargetExports(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                               uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    if (!key) return SCM_OK;
    const uint32_t red = key->alphaInRedTargets, green = key->alphaInGreenTargets, clamp = key->clampTargets;
    const uint32_t marked = red | green | clamp;
    if (!marked) return SCM_OK;
    RcmpRewrite rw(args, ds, work, words);
    // Each such target's exports are captured into a group of its own and
    // exported once at the end: clamped where the key asks, the alpha moved
    // into its channel. (On an export, the bit an arithmetic instruction
    // saturates with is the mark that ends the output writes, set on the
    // last export of a slot: no clamp, as the other targets' exports get
    // none either.)
    const uint32_t t = rcmpRoundUp4(work->tempRegs);
    work->tempRegs = t + 4 * (32 - uint32_t(__builtin_clz(marked)));
    uint32_t captured = 0;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        const uint32_t k = euLinkOf(w) == EU_LINK_EXTENSION ? 0 : rcmpKey(w);
        const uint32_t target = rcmpReg(w, RCMP_DST);
        if (k == (EU_EMITCLR >> 20) && target < 8 && ((marked >> target) & 1)) {
            captured |= 1u << target;
            capture(rw, i, t + 4 * target);
        } else if (k == (EU_JUMP >> 20) && rcmpIsEndJump(w)) {
            for (uint32_t tk = 0; tk < 8; ++tk) {
                if (!((captured >> tk) & 1)) continue;
                const uint32_t group = t + 4 * tk;
                if ((clamp >> tk) & 1) emitClamp(rw, group, true, false);
                if (((red | green) >> tk) & 1)
                    rw.insert(rcmpOp3(kFmov, (red >> tk) & 1 ? group : group + 1, group + 3, 0));
                rw.insert(rcmpWithReg(rcmpWithReg(kExportColor, RCMP_SRC0, group), RCMP_DST, tk));
            }
            rw.copy(i);
        } else {
            rw.copy(i);
        }
    }
    return rw.finish();
}
