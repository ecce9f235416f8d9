// The advanced blend equations (darken to HSL luminosity) in the shader:
// both colours are unpremultiplied, the equation's function f is computed
// per component (or on the whole colour for the HSL equations), and the
// result is combined as the advanced-blend standard does with every overlap
// region enabled. Every division goes through a reciprocal whose
// zero-divisor cases are selected away afterwards.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_asm.h"

namespace {

constexpr uint64_t kFadd = RCMP_OP_FADD, kFmul = RCMP_OP_FMUL, kFmax = RCMP_OP_FMAX, kFmin = RCMP_OP_FMIN;
constexpr uint64_t kRcp = RCMP_OP_RCP, kSqrt = RCMP_OP_SQRT;
// Predefined constants (source select 1) and predicates.
constexpr uint32_t kZero = 208, kOne = 211, kHalf = 215, kQuarter = 216;
constexpr uint32_t kP1 = 209, kP2 = 210;
constexpr uint32_t kCmpGt = 1, kCmpEq = 2, kCmpGe = 3, kCmpLt = 4, kCmpLe = 6;
constexpr uint32_t kSixteen = 0x41800000, kMinusTwelve = 0xC1400000, kThree = 0x40400000;
constexpr uint32_t kLumRed = 0x3E99999A, kLumGreen = 0x3F170A3D, kLumBlue = 0x3DE147AE;

enum Advanced : uint32_t {
    kDarken = 5,
    kLighten,
    kMultiply,
    kScreen,
    kOverlay,
    kColorDodge,
    kColorBurn,
    kHardLight,
    kSoftLight,
    kDifference,
    kExclusion,
    kHslHue,
    kHslSaturation,
    kHslColor,
    kHslLuminosity,
};

using Src = RcmpSrc;
constexpr auto c = rcmpConstant;
constexpr auto held = rcmpHeld;
constexpr auto neg = rcmpNeg;

struct Asm : RcmpAsm {
    // Per component k < 3: d + k = (a + k op b + k) ? x + k : y + k.
    void selectEach(uint32_t d, Src a, Src b, uint32_t code, Src x, Src y) {
        for (uint32_t k = 0; k < 3; ++k) {
            auto at = [&](Src s) {
                if (!s.constant && !s.hold) s.reg += k;
                s.hold = false;
                return s;
            };
            cmp(kP1, at(a), at(b), code);
            sel(d + k, kP1, at(x), at(y));
        }
    }
};

// Registers (t the handler's first temporary): the weights and soft-light
// constants in t..t+2, the unpremultiplied source and destination colours
// in s and d, f the function's result, vectors v1-v3 and scalars q0-q5.
struct Regs {
    uint32_t e, s, d, f, v1, v2, v3, q[6];
};

// r = 0.3 v.r + 0.59 v.g + 0.11 v.b (weights in e).
void luminance(Asm& a, const Regs& g, uint32_t r, uint32_t v) {
    a.two(kFmul, r, Src{v}, Src{g.e});
    a.mad(r, Src{v + 1}, g.e + 1, Src{r});
    a.mad(r, Src{v + 2}, g.e + 2, Src{r});
}

void maxMin(Asm& a, uint32_t mx, uint32_t mn, uint32_t v) {
    a.two(kFmax, mx, Src{v}, Src{v + 1});
    a.two(kFmax, mx, Src{mx}, Src{v + 2});
    a.two(kFmin, mn, Src{v}, Src{v + 1});
    a.two(kFmin, mn, Src{mn}, Src{v + 2});
}

// r = max(v) - min(v); `scratch` takes the minimum.
void saturation(Asm& a, uint32_t r, uint32_t scratch, uint32_t v) {
    maxMin(a, r, scratch, v);
    a.two(kFadd, r, Src{r}, neg(Src{scratch}));
}

// out = v with its saturation set to the scalar in `sat`: (v - min) x sat
// / (max - min), zero where max = min.
void setSaturation(Asm& a, const Regs& g, uint32_t out, uint32_t v, uint32_t sat) {
    const uint32_t mx = g.q[2], mn = g.q[3];
    maxMin(a, mx, mn, v);
    a.two(kFadd, mx, Src{mx}, neg(Src{mn}));
    a.special(kRcp, g.q[4], mx);
    a.two(kFmul, g.q[4], Src{g.q[4]}, Src{sat});
    a.two(kFadd, out, Src{v}, neg(held(mn)), 3);
    a.two(kFmul, out, Src{out}, held(g.q[4]), 3);
    a.cmp(kP2, Src{mx}, c(kZero), kCmpLe);
    for (uint32_t k = 0; k < 3; ++k) a.sel(out + k, kP2, c(kZero), Src{out + k});
}

// out = v moved to the luminance in `lum`, then clipped into [0, 1]
// keeping that luminance.
void setLuminance(Asm& a, const Regs& g, uint32_t out, uint32_t v, uint32_t lum) {
    const uint32_t l = g.q[2], mn = g.q[3], mx = g.q[4], k = g.q[5];
    luminance(a, g, l, v);
    a.two(kFadd, l, Src{lum}, neg(Src{l}));
    a.two(kFadd, out, Src{v}, held(l), 3);
    luminance(a, g, l, out);
    maxMin(a, mx, mn, out);
    a.cmp(kP2, Src{mn}, c(kZero), kCmpLt);
    // Below zero: l + (out - l) x l / (l - min).
    a.two(kFadd, mn, Src{l}, neg(Src{mn}));
    a.special(kRcp, k, mn);
    a.two(kFmul, k, Src{k}, Src{l});
    a.two(kFadd, g.v3, Src{out}, neg(held(l)), 3);
    a.mad(g.v3, held(k), g.v3, held(l), 3);
    for (uint32_t i = 0; i < 3; ++i) a.sel(out + i, kP2, Src{g.v3 + i}, Src{out + i});
    // Above one: l + (out - l) x (1 - l) / (max - l).
    a.cmp(kP2, Src{mx}, c(kOne), kCmpGt);
    a.two(kFadd, mx, Src{mx}, neg(Src{l}));
    a.special(kRcp, k, mx);
    a.two(kFadd, mn, c(kOne), neg(Src{l}));
    a.two(kFmul, k, Src{k}, Src{mn});
    a.two(kFadd, g.v3, Src{out}, neg(held(l)), 3);
    a.mad(g.v3, held(k), g.v3, held(l), 3);
    for (uint32_t i = 0; i < 3; ++i) a.sel(out + i, kP2, Src{g.v3 + i}, Src{out + i});
}

// f from s and d.
void function(Asm& a, const Regs& g, uint32_t eq) {
    const uint32_t s = g.s, d = g.d, f = g.f, x = g.v1, y = g.v2;
    switch (eq) {
    case kDarken: a.two(kFmin, f, Src{s}, Src{d}, 3); break;
    case kLighten: a.two(kFmax, f, Src{s}, Src{d}, 3); break;
    case kMultiply: a.two(kFmul, f, Src{s}, Src{d}, 3); break;
    case kScreen:
        a.two(kFadd, x, Src{s}, Src{d}, 3);
        a.mad(f, neg(Src{s}), d, Src{x}, 3);
        break;
    case kOverlay:
    case kHardLight:
        // 2 s d where the deciding colour is at most 1/2, else
        // 1 - 2 (1 - s)(1 - d).
        a.two(kFmul, x, Src{s}, Src{d}, 3);
        a.two(kFadd, x, Src{x}, Src{x}, 3);
        a.two(kFadd, y, c(kOne), neg(Src{s}), 3);
        a.two(kFadd, f, c(kOne), neg(Src{d}), 3);
        a.two(kFmul, y, Src{y}, Src{f}, 3);
        a.two(kFadd, y, Src{y}, Src{y}, 3);
        a.two(kFadd, y, c(kOne), neg(Src{y}), 3);
        a.selectEach(f, Src{eq == kOverlay ? d : s}, c(kHalf), kCmpLe, Src{x}, Src{y});
        break;
    case kColorDodge:
        // 0 where d <= 0; 1 where s >= 1; else min(1, d / (1 - s)).
        a.two(kFadd, y, c(kOne), neg(Src{s}), 3);
        a.special(kRcp, y, y, 3);
        a.two(kFmul, x, Src{d}, Src{y}, 3);
        a.two(kFmin, x, Src{x}, c(kOne), 3);
        a.selectEach(x, Src{s}, c(kOne), kCmpGe, c(kOne), Src{x});
        a.selectEach(f, Src{d}, c(kZero), kCmpLe, c(kZero), Src{x});
        break;
    case kColorBurn:
        // 1 where d >= 1; 0 where s <= 0; else 1 - min(1, (1 - d) / s).
        a.special(kRcp, y, s, 3);
        a.two(kFadd, x, c(kOne), neg(Src{d}), 3);
        a.two(kFmul, x, Src{x}, Src{y}, 3);
        a.two(kFmin, x, Src{x}, c(kOne), 3);
        a.two(kFadd, x, c(kOne), neg(Src{x}), 3);
        a.selectEach(x, Src{s}, c(kZero), kCmpLe, c(kZero), Src{x});
        a.selectEach(f, Src{d}, c(kOne), kCmpGe, c(kOne), Src{x});
        break;
    case kSoftLight: {
        const uint32_t z = g.v3;
        // x = 2 s - 1; f = d + x d (1 - d) (s <= 1/2).
        a.two(kFadd, x, Src{s}, Src{s}, 3);
        a.two(kFadd, x, Src{x}, neg(c(kOne)), 3);
        a.two(kFadd, y, c(kOne), neg(Src{d}), 3);
        a.two(kFmul, y, Src{y}, Src{d}, 3);
        a.mad(f, Src{x}, y, Src{d}, 3);
        // z = d + x ((16 d - 12) d + 3) d (d <= 1/4).
        a.imm(g.e, kSixteen);
        a.imm(g.e + 1, kMinusTwelve);
        a.imm(g.e + 2, kThree);
        a.mad(z, held(g.e), d, held(g.e + 1), 3);
        a.mad(z, Src{z}, d, held(g.e + 2), 3);
        a.two(kFmul, z, Src{z}, Src{d}, 3);
        a.mad(z, Src{x}, z, Src{d}, 3);
        // y = d + x (sqrt(d) - d) (otherwise).
        a.special(kSqrt, y, d, 3);
        a.two(kFadd, y, Src{y}, neg(Src{d}), 3);
        a.mad(y, Src{x}, y, Src{d}, 3);
        a.selectEach(z, Src{d}, c(kQuarter), kCmpLe, Src{z}, Src{y});
        a.selectEach(f, Src{s}, c(kHalf), kCmpLe, Src{f}, Src{z});
        break;
    }
    case kDifference:
        a.two(kFadd, f, Src{s}, neg(Src{d}), 3);
        a.two(kFmax, f, Src{f}, neg(Src{f}), 3);
        break;
    case kExclusion:
        a.two(kFadd, x, Src{s}, Src{d}, 3);
        a.two(kFmul, y, Src{s}, Src{d}, 3);
        a.two(kFadd, y, Src{y}, Src{y}, 3);
        a.two(kFadd, f, Src{x}, neg(Src{y}), 3);
        break;
    default: {
        a.imm(g.e, kLumRed);
        a.imm(g.e + 1, kLumGreen);
        a.imm(g.e + 2, kLumBlue);
        const uint32_t lum = g.q[0], sat = g.q[1];
        if (eq == kHslHue || eq == kHslSaturation) {
            saturation(a, sat, g.q[2], eq == kHslHue ? d : s);
            setSaturation(a, g, x, eq == kHslHue ? s : d, sat);
            luminance(a, g, lum, d);
            setLuminance(a, g, f, x, lum);
        } else {
            luminance(a, g, lum, eq == kHslColor ? d : s);
            setLuminance(a, g, f, eq == kHslColor ? s : d, lum);
        }
        break;
    }
    }
}

// v = 0 where alpha is 0, else v / alpha.
void unpremultiply(Asm& a, uint32_t v, uint32_t color) {
    a.special(kRcp, v + 3, color + 3);
    a.two(kFmul, v, Src{color}, held(v + 3), 3);
    a.cmp(kP1, Src{color + 3}, c(kZero), kCmpEq);
    for (uint32_t k = 0; k < 3; ++k) a.sel(v + k, kP1, c(kZero), Src{v + k});
}

}  // namespace

void rcmpEmitAdvancedBlend(RcmpRewrite& rw, uint32_t equation, uint32_t t, uint32_t color, uint32_t dest) {
    Asm a{rw};
    const Regs g{t, t + 12, t + 16, t + 20, t + 24, t + 8, color, {t + 3, t + 15, t + 19, t + 23, t + 27, t + 11}};
    unpremultiply(a, g.s, color);
    unpremultiply(a, g.d, dest);
    function(a, g, equation);
    // RGB = f As Ad + s As (1 - Ad) + d Ad (1 - As);
    // alpha = As Ad + As (1 - Ad) + Ad (1 - As).
    const uint32_t as = color + 3, ad = dest + 3, both = t + 28, srcOnly = t + 29, dstOnly = t + 30;
    a.two(kFmul, both, Src{as}, Src{ad});
    a.two(kFadd, srcOnly, c(kOne), neg(Src{ad}));
    a.two(kFmul, srcOnly, Src{srcOnly}, Src{as});
    a.two(kFadd, dstOnly, c(kOne), neg(Src{as}));
    a.two(kFmul, dstOnly, Src{dstOnly}, Src{ad});
    a.two(kFmul, color, Src{g.f}, held(both), 3);
    a.mad(color, held(srcOnly), g.s, Src{color}, 3);
    a.mad(color, held(dstOnly), g.d, Src{color}, 3);
    a.two(kFadd, as, Src{both}, Src{srcOnly});
    a.two(kFadd, as, Src{as}, Src{dstOnly});
}
