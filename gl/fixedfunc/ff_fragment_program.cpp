// The generated fixed-function pixel program: from the fragment key, a
// shader-model-4 pixel program that picks the primary and secondary colour
// (per face for two-sided lighting, or from the current-value constants),
// discards what the user clip planes cut, samples every enabled unit, runs
// each unit's environment or combine stage, adds the secondary colour, fogs
// and writes every colour output. The short mode makes the accumulation
// buffer's five programs.
#include <algorithm>
#include <cstring>

#include "gl/fixedfunc/ff_fragment_state.h"
#include "gl/fixedfunc/ff_sm4_tokens.h"

namespace {

constexpr uint32_t kNameFrontFacing = 9;
constexpr uint32_t kNamePointCoord = 0x106;
constexpr uint32_t kComponent[4] = {kSm4MaskX, kSm4MaskY, kSm4MaskZ, kSm4MaskW};

// Constant registers.
enum : uint32_t {
    kFcLiterals = 0,  // (0.5, 1, 1/32, 4)
    kFcZeroOne = 1,   // (0, 1, 0, 0)
    kFcEnvColor = 2,
    kFcFogColor = 10,
    kFcFog = 11,
    kFcCurrentColor = 14,
    kFcCurrentSecondary = 15,
    kFcAccumValue = 16,
};

// Inputs-needed bits.
enum : uint32_t { kNeedPrimary = 1, kNeedSecondary = 2, kNeedFog = 4 };

uint32_t resourceDimension(uint32_t target) {
    switch (target) {
    case 3: return 5;   // 3D
    case 4: return 6;   // cube
    case 5: return 11;  // rectangle
    default: return 3;  // 1D and 2D
    }
}

uint32_t sizeMask(uint32_t size) {
    switch (size) {
    case 1: return kSm4MaskX;
    case 3: return kSm4MaskXyz;
    case 4: return kSm4MaskAll;
    default: return kSm4MaskX | kSm4MaskY;
    }
}

// Number of arguments a combine function reads.
uint32_t argumentCount(uint32_t fn) {
    switch (fn) {
    case kFnNone: return 0;
    case kFnReplace: return 1;
    case kFnInterpolate:
    case kFnModulateAdd:
    case kFnModulateSignedAdd:
    case kFnModulateSubtract: return 3;
    case kFnCombine4Add:
    case kFnCombine4AddSigned: return 4;
    default: return 2;
    }
}

// A resource as its declaration names it: no components.
Sm4OperandToken resourceDecl(uint32_t u) {
    Sm4OperandToken t = sm4T(u);
    t.components = 0;
    t.mode = 0;
    return t;
}

struct FragmentGenerator {
    FFFragmentState* st;
    FFFragmentCacheEntry* entry;
    Sm4TokenStream out;
    const FFFragmentKey& key;

    FragmentGenerator(FFFragmentState* s, FFFragmentCacheEntry* e)
        : st(s), entry(e), out(s->tokens, s->tokenWords), key(s->key) {}

    uint32_t target(uint32_t u) const { return (key.targetsAndFlags >> (3 * u)) & 7; }
    uint32_t coordSize(uint32_t u) const {
        const uint32_t n = (key.coordSizes >> (3 * u)) & 7;
        return n ? n : 2;
    }
    bool clamp() const { return key.targetsAndFlags & kFkClamp; }
    bool lighting() const { return key.misc & kFkLighting; }
    bool twoSided() const { return key.misc & kFkTwoSided; }
    uint32_t fogMode() const { return (key.targetsAndFlags >> kFkFogShift) & 3; }
    uint32_t clipMask() const { return key.misc & 0xFF; }
    uint32_t arg(uint32_t u, uint32_t i, bool alpha) const;

    void op(uint32_t opcode, std::initializer_list<Sm4OperandToken> operands, uint32_t controls = 0) {
        out.op(opcode, controls, operands);
    }

    void declarations();
    void clipDiscard(const Sm4OperandToken& distance);
    void pickColour(uint32_t into, uint32_t front, uint32_t constant, bool shortcut);
    void sampleUnit(uint32_t u);
    Sm4OperandToken source(uint32_t u, uint32_t code, uint32_t index, uint32_t mask, bool alphaPass);
    void combinePass(uint32_t u, bool alphaPass, uint32_t mask);
    void combine(uint32_t u);
    void fog();
    uint32_t full();
    uint32_t accumulation();
};

uint32_t FragmentGenerator::arg(uint32_t u, uint32_t i, bool alpha) const {
    const FFUnitKey& k = key.units[u];
    if (i == 3) return alpha ? (key.combine4[u] >> 7) & 0x7F : key.combine4[u] & 0x7F;
    return ffUnitField(k, (alpha ? kUfAlphaArg0 : kUfRgbArg0) + i);
}

void FragmentGenerator::declarations() {
    for (int32_t& s : entry->payload.samplerMap) s = int32_t(st->unitLimit);
    const uint32_t colourInterp = (key.misc & kFkFlat) ? kSm4InterpConstant : kSm4InterpLinear;
    bool facing = false;
    auto colourInputs = [&](uint32_t front, bool shortcut) {
        if (shortcut) return;
        out.op(kSm4DclInputPs, colourInterp << 11, {sm4V(front).mask(kSm4MaskAll)});
        if (!twoSided()) return;
        out.op(kSm4DclInputPs, colourInterp << 11, {sm4V(front + 1).mask(kSm4MaskAll)});
        if (!facing)
            out.decl(kSm4DclInputPsSgv, kSm4InterpConstant << 11, sm4V(33).mask(kSm4MaskX), {kNameFrontFacing});
        facing = true;
    };
    if (st->inputsNeeded & kNeedPrimary) colourInputs(19, st->primaryShortcut);
    if (st->inputsNeeded & kNeedSecondary) colourInputs(21, st->secondaryShortcut);
    if (st->inputsNeeded & kNeedFog) out.op(kSm4DclInputPs, kSm4InterpLinear << 11, {sm4V(31).mask(kSm4MaskX)});
    bool replaces = false;
    for (uint32_t u = 0; u < 8; ++u) {
        if (!target(u)) continue;
        out.op(kSm4DclInputPs, kSm4InterpLinear << 11, {sm4V(23 + u).mask(sizeMask(coordSize(u)))});
        out.decl(kSm4DclResource, resourceDimension(target(u)) << 11, resourceDecl(u), {0});
        out.op(kSm4DclSampler, 0, {sm4S(u)});
        entry->payload.samplerMap[u] = int32_t(u);
        replaces = replaces || ffUnitField(key.units[u], kUfCoordReplace);
    }
    if ((key.misc & kFkPointSprite) && replaces)
        out.decl(kSm4DclInputPsSgv, kSm4InterpLinearNoPerspective << 11, sm4V(1).mask(kSm4MaskX | kSm4MaskY),
                 {kNamePointCoord});
    const uint32_t planes = uint32_t(__builtin_popcount(clipMask()));
    if (planes) out.op(kSm4DclInputPs, kSm4InterpLinear << 11, {sm4V(2).mask((1u << std::min(planes, 4u)) - 1)});
    if (planes > 4) out.op(kSm4DclInputPs, kSm4InterpLinear << 11, {sm4V(3).mask((1u << (planes - 4)) - 1)});
    out.temps(21);
    Sm4OperandToken cb = sm4C(0);
    cb.indices[1] = kFFFragmentConstants;
    out.op(kSm4DclConstantBuffer, 0, {cb});
    for (uint32_t j = 0; j < std::max<uint32_t>(key.colorOutputs, 1); ++j)
        out.op(kSm4DclOutput, 0, {sm4O(j).mask(kSm4MaskAll)});
}

// A pixel whose distance to a user clip plane is negative is discarded. One
// whose centre lies on the plane (within half of the rasterizer's 1/256
// pixel step, the rounding of the interpolated distance aside) is kept only
// where the plane would be a top or left edge of the kept side, as the
// rasterizer decides for the edges of a triangle: the distance grows to the
// right, or, for a level plane, against the order of the target's rows
// (upwards in a framebuffer object, downwards in the window). So a
// polygon drawn along the planes covers exactly the pixels they keep.
void FragmentGenerator::clipDiscard(const Sm4OperandToken& distance) {
    const Sm4OperandToken zero = sm4C(kFcZeroOne).rep(0);
    const Sm4OperandToken r2 = sm4R(2), r3 = sm4R(3);
    // r2.z, r2.w: the distance's steps to the next pixel and to the next row.
    op(kSm4DerivRtx, {r2.mask(kSm4MaskZ), distance});
    op(kSm4DerivRty, {r2.mask(kSm4MaskW), distance});
    // r3.y: on the plane, |d| x 512 <= |dx| + |dy|.
    op(kSm4Add, {r3.mask(kSm4MaskX), r2.rep(2).abs(), r2.rep(3).abs()});
    op(kSm4Mul, {r3.mask(kSm4MaskY), distance.abs(), sm4Literal(512, 512, 512, 512)});
    op(kSm4Ge, {r3.mask(kSm4MaskY), r3.rep(0), r3.rep(1)});
    // r3.z: a level plane, |dx| x 4096 <= |dy|.
    op(kSm4Mul, {r3.mask(kSm4MaskZ), r2.rep(2).abs(), sm4Literal(4096, 4096, 4096, 4096)});
    op(kSm4Ge, {r3.mask(kSm4MaskZ), r2.rep(3).abs(), r3.rep(2)});
    // r2.y: the side kept on the plane.
    if (key.misc & kFkRowsDown)
        op(kSm4Lt, {r3.mask(kSm4MaskW), r2.rep(3), zero});
    else
        op(kSm4Lt, {r3.mask(kSm4MaskW), zero, r2.rep(3)});
    op(kSm4Lt, {r2.mask(kSm4MaskZ), zero, r2.rep(2)});
    op(kSm4Movc, {r2.mask(kSm4MaskY), r3.rep(2), r3.rep(3), r2.rep(2)});
    // r2.x: kept, off the plane d > 0.
    op(kSm4Lt, {r2.mask(kSm4MaskX), zero, distance});
    op(kSm4Movc, {r2.mask(kSm4MaskX), r3.rep(1), r2.rep(1), r2.rep(0)});
    op(kSm4Discard, {r2.rep(0)});
}

void FragmentGenerator::pickColour(uint32_t into, uint32_t front, uint32_t constant, bool shortcut) {
    const Sm4OperandToken d = sm4R(into).mask(kSm4MaskAll);
    if (shortcut)
        op(kSm4Mov, {d, sm4C(constant)}, (key.targetsAndFlags & kFkVertexClamp) ? kSm4Saturate : 0);
    else if (twoSided()) {
        // The face flag's bits as 1.0 or 0.0, then back + (front - back) x flag.
        op(kSm4And, {sm4R(17).mask(kSm4MaskX), sm4V(33).rep(0), sm4Literal(1, 1, 1, 1)});
        op(kSm4Add, {sm4R(18).mask(kSm4MaskAll), sm4V(front), sm4V(front + 1).neg()});
        op(kSm4Mad, {d, sm4R(18), sm4R(17).rep(0), sm4V(front + 1)});
    } else
        op(kSm4Mov, {d, sm4V(front)});
}

void FragmentGenerator::sampleUnit(uint32_t u) {
    const Sm4OperandToken v = sm4V(23 + u);
    Sm4OperandToken coord = v;
    if (ffUnitField(key.units[u], kUfCoordReplace) && (key.misc & kFkPointSprite)) {
        op(kSm4Mov, {sm4R(5).mask(kSm4MaskX | kSm4MaskY), sm4V(1)});
        op(kSm4Mov, {sm4R(5).mask(kSm4MaskZ | kSm4MaskW), sm4C(kFcZeroOne)});
        coord = sm4R(5);
    } else if (coordSize(u) == 4) {
        // A projective coordinate; q = 0 is used undivided: the divisor is
        // q, or 1 where q is 0.
        op(kSm4Sign, {sm4R(5).mask(kSm4MaskW), v.rep(3).abs()});
        op(kSm4Add, {sm4R(5).mask(kSm4MaskW), sm4Literal(1, 1, 1, 1), sm4R(5).rep(3).neg()});
        op(kSm4Add, {sm4R(5).mask(kSm4MaskW), sm4R(5).rep(3), v.rep(3)});
        op(kSm4Div, {sm4R(5).mask(kSm4MaskXyz), v, sm4R(5).rep(3)});
        coord = sm4R(5);
    }
    const Sm4OperandToken d = sm4R(6 + u).mask(kSm4MaskAll);
    if (ffUnitField(key.units[u], kUfShadow))
        op(kSm4SampleC, {d, coord, sm4T(u), sm4S(u), coord.rep(2)});
    else
        op(kSm4Sample, {d, coord, sm4T(u), sm4S(u)});
}

// The register an argument reads, through its one-minus copy when it has
// one.
Sm4OperandToken FragmentGenerator::source(uint32_t u, uint32_t code, uint32_t index, uint32_t mask, bool alphaPass) {
    const uint32_t src = code & 0x1F;
    Sm4OperandToken r;
    if (src == kSrcPrevious)
        r = sm4R(0);
    else if (src == kSrcTexture)
        r = sm4R(6 + u);
    else if (src == kSrcConstant)
        r = sm4C(kFcEnvColor + u);
    else if (src >= kSrcTexture0 && src < kSrcTexture0 + 8)
        r = sm4R(6 + src - kSrcTexture0);
    else if (src == kSrcZero)
        r = sm4C(kFcZeroOne);
    else
        r = sm4R(19);
    if (src == kSrcZero)
        r = r.rep(0);
    else if ((code & kArgAlpha) || alphaPass)
        r = r.rep(3);
    if (!(code & kArgOneMinus)) return r;
    constexpr uint32_t kOneMinusRegister[4] = {15, 16, 14, 20};
    const Sm4OperandToken t = sm4R(kOneMinusRegister[index]);
    op(kSm4Add, {t.mask(mask), sm4C(kFcLiterals).rep(1), r.neg()});
    return alphaPass ? t.rep(3) : t;
}

void FragmentGenerator::combinePass(uint32_t u, bool alphaPass, uint32_t mask) {
    const FFUnitKey& k = key.units[u];
    const uint32_t fn = ffUnitField(k, alphaPass ? kUfAlphaFunction : kUfRgbFunction);
    const uint32_t scale = ffUnitField(k, alphaPass ? kUfAlphaScale : kUfRgbScale);
    Sm4OperandToken a[4];
    for (uint32_t i = 0; i < argumentCount(fn); ++i) a[i] = source(u, arg(u, i, alphaPass), i, mask, alphaPass);
    const Sm4OperandToken half = sm4C(kFcLiterals).rep(0), four = sm4C(kFcLiterals).rep(3);
    const Sm4OperandToken r0 = sm4R(0), d = sm4R(0).mask(mask);
    const Sm4OperandToken r17 = sm4R(17), r18 = sm4R(18);
    // Written through `last` so the pass's final instruction can be saturated.
    struct Instr {
        uint32_t opcode;
        Sm4OperandToken o[4];
        uint32_t n;
    } list[6];
    uint32_t count = 0;
    auto add = [&](uint32_t opcode, std::initializer_list<Sm4OperandToken> ops) {
        Instr& i = list[count++];
        i.opcode = opcode;
        i.n = 0;
        for (const Sm4OperandToken& o : ops) i.o[i.n++] = o;
    };
    switch (fn) {
    case kFnReplace: add(kSm4Mov, {d, a[0]}); break;
    case kFnModulate: add(kSm4Mul, {d, a[0], a[1]}); break;
    case kFnAdd: add(kSm4Add, {d, a[0], a[1]}); break;
    case kFnAddSigned:
        add(kSm4Add, {d, a[0], a[1]});
        add(kSm4Add, {d, r0, half.neg()});
        break;
    case kFnSubtract: add(kSm4Add, {d, a[0], a[1].neg()}); break;
    case kFnDecalBlend:
        add(kSm4Add, {r17.mask(mask), a[0], a[1].neg()});
        add(kSm4Mad, {d, r17, sm4R(6 + u).rep(3), a[1]});
        break;
    case kFnDot3Rgb:
    case kFnDot3RgbExt:
    case kFnDot3Rgba:
    case kFnDot3RgbaExt: {
        const uint32_t m = (fn == kFnDot3Rgba || fn == kFnDot3RgbaExt) ? kSm4MaskAll : kSm4MaskXyz;
        add(kSm4Add, {r17.mask(kSm4MaskXyz), a[0], half.neg()});
        add(kSm4Add, {r18.mask(kSm4MaskXyz), a[1], half.neg()});
        add(kSm4Dp3, {r17.mask(m), r17, r18});
        add(kSm4Mul, {r0.mask(m), r17, four});
        break;
    }
    case kFnInterpolate:
        add(kSm4Add, {r17.mask(mask), a[0], a[1].neg()});
        add(kSm4Mul, {r17.mask(mask), r17, a[2]});
        add(kSm4Add, {d, r17, a[1]});
        break;
    // The ATI modulate forms: a0 x a2 plus a1, less one half, or less a1.
    case kFnModulateAdd: add(kSm4Mad, {d, a[0], a[2], a[1]}); break;
    case kFnModulateSignedAdd:
        add(kSm4Mad, {d, a[0], a[2], a[1]});
        add(kSm4Add, {d, r0, half.neg()});
        break;
    case kFnModulateSubtract: add(kSm4Mad, {d, a[0], a[2], a[1].neg()}); break;
    case kFnCombine4Add:
    case kFnCombine4AddSigned:
        add(kSm4Mul, {r17.mask(mask), a[0], a[1]});
        add(kSm4Mul, {r18.mask(mask), a[2], a[3]});
        add(kSm4Add, {d, r17, r18});
        if (fn == kFnCombine4AddSigned) add(kSm4Add, {d, r0, half.neg()});
        break;
    default: break;
    }
    if (scale == 2) add(kSm4Add, {d, r0, r0});
    if (scale == 4) add(kSm4Mul, {d, r0, four});
    for (uint32_t i = 0; i < count; ++i) {
        const Instr& in = list[i];
        const uint32_t controls = (clamp() && i + 1 == count) ? kSm4Saturate : 0;
        switch (in.n) {
        case 2: op(in.opcode, {in.o[0], in.o[1]}, controls); break;
        case 3: op(in.opcode, {in.o[0], in.o[1], in.o[2]}, controls); break;
        default: op(in.opcode, {in.o[0], in.o[1], in.o[2], in.o[3]}, controls); break;
        }
    }
}

void FragmentGenerator::combine(uint32_t u) {
    const FFUnitKey& k = key.units[u];
    const uint32_t rgbFn = ffUnitField(k, kUfRgbFunction);
    bool merged =
        rgbFn == ffUnitField(k, kUfAlphaFunction) && ffUnitField(k, kUfRgbScale) == ffUnitField(k, kUfAlphaScale);
    for (uint32_t i = 0; i < 4 && merged; ++i) merged = arg(u, i, false) == arg(u, i, true);
    if (rgbFn == kFnDot3Rgba || rgbFn == kFnDot3RgbaExt) {
        combinePass(u, false, kSm4MaskAll);
        return;
    }
    if (merged) {
        combinePass(u, false, kSm4MaskAll);
        return;
    }
    combinePass(u, false, kSm4MaskXyz);
    combinePass(u, true, kSm4MaskW);
}

void FragmentGenerator::fog() {
    const uint32_t mode = fogMode();
    if (!mode) return;
    const Sm4OperandToken c11 = sm4C(kFcFog), z = sm4V(31).rep(0);
    if (mode == 1) {
        op(kSm4Mad, {sm4R(2).mask(kSm4MaskZ), c11.rep(3).neg(), z, c11.rep(1)}, kSm4Saturate);
    } else if (mode == 2) {
        op(kSm4Mul, {sm4R(2).mask(kSm4MaskW), z, c11.rep(2)});
        op(kSm4Exp, {sm4R(2).mask(kSm4MaskZ), sm4R(2).rep(3)}, kSm4Saturate);
    } else {
        op(kSm4Mul, {sm4R(2).mask(kSm4MaskW), z, z});
        op(kSm4Mul, {sm4R(2).mask(kSm4MaskW), sm4R(2).rep(3), c11.rep(0)});
        op(kSm4Exp, {sm4R(2).mask(kSm4MaskZ), sm4R(2).rep(3)}, kSm4Saturate);
    }
    op(kSm4Add, {sm4R(3).mask(kSm4MaskW), sm4C(kFcLiterals).rep(1), sm4R(2).rep(2).neg()});
    op(kSm4Mul, {sm4R(3).mask(kSm4MaskXyz), sm4R(3).rep(3), sm4C(kFcFogColor)});
    // The fogged colour is clamped only where the fragment colour is: a
    // floating-point target with clamping off keeps values outside [0, 1].
    op(kSm4Mad, {sm4R(4).mask(kSm4MaskXyz), sm4R(2).rep(2), sm4R(4), sm4R(3)}, clamp() ? kSm4Saturate : 0);
}

uint32_t FragmentGenerator::full() {
    out.put(kSm4PixelVersion);
    out.put(0);
    declarations();
    if (st->inputsNeeded & kNeedPrimary) pickColour(0, 19, kFcCurrentColor, st->primaryShortcut);
    if (st->inputsNeeded & kNeedSecondary) pickColour(1, 21, kFcCurrentSecondary, st->secondaryShortcut);
    uint32_t k = 0;
    for (uint32_t p = 0; p < 8; ++p) {
        if (!(clipMask() & (1u << p))) continue;
        clipDiscard(sm4V(2 + k / 4).rep(k % 4));
        ++k;
    }
    const bool anyUnit = (key.targetsAndFlags & 0xFFFFFF) != 0;
    if (anyUnit) op(kSm4Mov, {sm4R(19).mask(kSm4MaskAll), sm4R(0)});
    for (uint32_t u = 0; u < 8; ++u)
        if (target(u)) sampleUnit(u);
    for (uint32_t u = 0; u < 8; ++u)
        if (target(u)) combine(u);
    const uint32_t sat = clamp() ? kSm4Saturate : 0;
    if (key.targetsAndFlags & kFkColorSum)
        op(kSm4Add, {sm4R(4).mask(kSm4MaskXyz), sm4R(0), sm4R(1)}, sat);
    else
        op(kSm4Mov, {sm4R(4).mask(kSm4MaskXyz), sm4R(0)}, sat);
    op(kSm4Mov, {sm4R(4).mask(kSm4MaskW), sm4R(0).rep(3)}, sat);
    fog();
    for (uint32_t j = 0; j < std::max<uint32_t>(key.colorOutputs, 1); ++j)
        op(kSm4Mov, {sm4O(j).mask(kSm4MaskAll), sm4R(4)});
    return out.count();
}

uint32_t FragmentGenerator::accumulation() {
    out.put(kSm4PixelVersion);
    out.put(0);
    for (int32_t& s : entry->payload.samplerMap) s = int32_t(st->unitLimit);
    const uint32_t combination = st->shortKey & 7;
    if (combination == 0 || combination > 5) return out.count();
    // Unit 0 holds the accumulation contents, unit 1 the colour buffer:
    // GL_ACCUM reads both, GL_LOAD the colour buffer alone, the others the
    // contents alone. A unit the operation does not read may have nothing
    // bound and is not sampled.
    const uint32_t units = combination == 1 ? 3u : combination == 2 ? 2u : 1u;
    for (uint32_t u = 0; u < 2; ++u) out.op(kSm4DclInputPs, kSm4InterpLinear << 11, {sm4V(23 + u).mask(kSm4MaskAll)});
    out.temps(21);
    Sm4OperandToken cb = sm4C(0);
    cb.indices[1] = kFFFragmentConstants;
    out.op(kSm4DclConstantBuffer, 0, {cb});
    for (uint32_t u = 0; u < 2; ++u) {
        if (!(units & (1u << u))) continue;
        out.decl(kSm4DclResource, 3u << 11, resourceDecl(u), {0});
        out.op(kSm4DclSampler, 0, {sm4S(u)});
        entry->payload.samplerMap[u] = int32_t(u);
    }
    for (uint32_t u = 0; u < 2; ++u) {
        if (!(units & (1u << u))) continue;
        op(kSm4Div, {sm4R(5).mask(kSm4MaskXyz), sm4V(23 + u), sm4V(23 + u).rep(3)});
        op(kSm4Sample, {sm4R(6 + u).mask(kSm4MaskAll), sm4R(5), sm4T(u), sm4S(u)});
    }
    const Sm4OperandToken o0 = sm4O(0).mask(kSm4MaskAll), value = sm4C(kFcAccumValue).rep(0);
    switch (combination) {
    case 1: op(kSm4Mad, {o0, sm4R(7), value, sm4R(6)}); break;
    case 2: op(kSm4Mul, {o0, sm4R(7), value}); break;
    case 3: op(kSm4Mul, {o0, sm4R(6), value}); break;
    case 4: op(kSm4Add, {o0, sm4R(6), value}); break;
    default: op(kSm4Mul, {o0, sm4R(6), value}, kSm4Saturate); break;
    }
    return out.count();
}

}  // namespace

uint32_t ffUnitField(const FFUnitKey& k, uint32_t field) {
    switch (field) {
    case kUfRgbScale: return k.w[0] & 7;
    case kUfAlphaScale: return (k.w[0] >> 3) & 7;
    case kUfRgbFunction: return (k.w[0] >> 6) & 0x3F;
    case kUfRgbArg0: return (k.w[0] >> 12) & 0x7F;
    case kUfRgbArg1: return (k.w[0] >> 19) & 0x7F;
    case kUfRgbArg2: return k.w[1] & 0x7F;
    case kUfAlphaFunction: return (k.w[1] >> 7) & 0x3F;
    case kUfAlphaArg0: return (k.w[1] >> 13) & 0x7F;
    case kUfAlphaArg1: return (k.w[1] >> 20) & 0x7F;
    case kUfAlphaArg2: return k.w[2] & 0x7F;
    case kUfShadow: return (k.w[2] >> 7) & 1;
    case kUfCoordReplace: return (k.w[2] >> 8) & 1;
    default: return 0;
    }
}

void ffSetUnitField(FFUnitKey& k, uint32_t field, uint32_t value) {
    struct Place {
        uint32_t word, shift, width;
    };
    static constexpr Place kPlaces[] = {{0, 0, 3}, {0, 3, 3},  {0, 6, 6},  {0, 12, 7}, {0, 19, 7}, {1, 0, 7},
                                        {1, 7, 6}, {1, 13, 7}, {1, 20, 7}, {2, 0, 7},  {2, 7, 1},  {2, 8, 1}};
    if (field >= sizeof kPlaces / sizeof kPlaces[0]) return;
    const Place& p = kPlaces[field];
    const uint32_t mask = ((1u << p.width) - 1) << p.shift;
    k.w[p.word] = (k.w[p.word] & ~mask) | ((value << p.shift) & mask);
}

uint32_t ffGenerateFragmentProgram(FFFragmentState* state, FFFragmentCacheEntry* entry) {
    std::memset(state->tokens, 0, state->tokenWords * sizeof(uint32_t));
    FragmentGenerator g(state, entry);
    const uint32_t words = state->mode == 1 ? g.accumulation() : g.full();
    if (g.out.overflow()) return 0;
    g.out.patch(1, words);
    std::memcpy(entry->key, &state->key, sizeof entry->key);
    entry->shortKey = state->mode == 1 ? state->shortKey : 0;
    return words;
}
