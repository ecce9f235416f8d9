// The state map of an ARB program: every parameter binding the compiler
// returned names a piece of state (a program parameter or GL state) and the
// constant registers that hold it. The map records, per state slot, the
// register; the group masks record what the uploads have to refresh.
//
// The slot numbers and the component ranges come from the compiler's
// records: a slot outside the map or outside its binding's group, and a
// mask bit outside its word, are ignored rather than written.
#include <algorithm>
#include <cstring>

#include "gl/hw/hw_arb_program.h"

namespace {

// A binding's argument word: kind (1 single, 2 range), value, low, high.
struct Argument {
    uint32_t kind, value, low, high;
};
Argument argument(const ArbParamBinding& b, uint32_t i) {
    const uint32_t w = b.arguments[i];
    return {w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, (w >> 24) & 0xFF};
}

// Keys (class x 32 + group) of the bindings.
enum : uint32_t {
    kKeyEnv = 37,
    kKeyLocal = 38,
    kKeyMaterial = 71,
    kKeyLight = 72,
    kKeyLightModel = 73,
    kKeyLightProduct = 74,
    kKeyMatrixRowBlock = 75,
    kKeyFog = 76,
    kKeyClipGroup = 77,
    kKeyMatrix = 78,
    kKeyTexGen = 79,
    kKeyClipPlane = 80,
    kKeyPoint = 81,
};

// First slot of each group and the first slot past it.
struct Range {
    uint32_t begin, end;
};
constexpr Range kEnvSlots{0, 256}, kLocalSlots{256, 512}, kMaterialSlots{512, 522}, kLightSlots{522, 746},
    kLightModelSlots{746, 749}, kLightProductSlots{749, 941}, kRowBlockSlots{941, 957}, kTexGenSlots{1456, 1520};
constexpr uint32_t kFogColorSlot = 957, kFogParamsSlot = 958, kClipGroupSlot = 959;
constexpr uint32_t kPointSizeSlot = 1526, kPointAttenuationSlot = 1527;

// Matrices by their selector (modelview, projection, mvp, texture, palette,
// program): the first slot, the first slot past them, and where their
// 4-bit row groups go (the group word, the shift rule).
struct MatrixGroup {
    uint32_t selector;
    Range slots;
    uint8_t word;       // 0 A, 1 B, 2 C
    int8_t fixedShift;  // -1: 4 x (index mod 8)
};
constexpr MatrixGroup kMatrixGroups[] = {
    {17, {960, 1024}, 0, -1},  {18, {1024, 1040}, 0, 16}, {19, {1040, 1056}, 0, 20},
    {20, {1056, 1184}, 1, -1}, {21, {1184, 1200}, 0, 24}, {22, {1200, 1456}, 2, -1},
};

// Material items by property code 3-7 and their mask bits per face.
constexpr uint32_t kMaterialFront[5] = {0x800, 0x1000, 0x200, 0x100, 0x400};
constexpr uint32_t kMaterialBack[5] = {0x20000, 0x40000, 0x8000, 0x4000, 0x10000};
// Light items by property code, and the flag bits of items 0-5.
int lightItem(uint32_t h) {
    switch (h) {
    case 3: return 0;
    case 4: return 1;
    case 5: return 2;
    case 10: return 3;
    case 11: return 4;
    case 12: return 5;
    case 13: return 6;
    default: return -1;
    }
}
constexpr uint16_t kLightFlagBits[6] = {32, 64, 2, 4, 0x780, 24};
constexpr uint32_t kHalfVectorMark = 64;
constexpr uint32_t kLightProductFront[3] = {1, 2, 4};
constexpr uint32_t kLightProductBack[3] = {8, 16, 32};

struct Builder {
    HwArbProgram* hw;
    const ArbParamBinding& b;

    bool put(uint32_t slot, Range group, uint32_t reg) const {
        if (slot < group.begin || slot >= group.end || slot >= kArbStateSlots) return false;
        hw->stateMap[slot] = int32_t(reg);
        return true;
    }
    // Every component the binding names: fn(offset, register).
    template <typename Fn>
    void components(const Argument& a, Fn fn) const {
        if (a.kind == 2) {
            for (uint32_t c = a.low; c <= a.high; ++c) fn(c, b.firstRegister + (c - a.low));
        } else {
            fn(a.value, b.firstRegister);
        }
    }
    void parameters(Range group, uint32_t* mask) const {
        components(argument(b, 0), [&](uint32_t c, uint32_t reg) {
            if (put(group.begin + c, group, reg)) mask[c / 32] |= 1u << (c % 32);
        });
    }
};

uint32_t raise(uint32_t count, uint32_t index) { return std::max(count, index + 1); }

void material(HwArbProgram* hw, const Builder& s, uint32_t h, uint32_t t) {
    const bool faced = h == 8 || h == 9;
    const uint32_t code = faced ? t : h;
    if (code < 3 || code > 7) return;
    const uint32_t face = h == 9 ? 1 : 0, item = code - 3;
    if (!s.put(kMaterialSlots.begin + 5 * face + item, kMaterialSlots, s.b.firstRegister)) return;
    hw->materialMask |= face ? kMaterialBack[item] : kMaterialFront[item];
}

void light(HwArbProgram* hw, const Builder& s, uint32_t h) {
    const int item = lightItem(h);
    const uint32_t n = argument(s.b, 0).value;
    if (item < 0 || !s.put(kLightSlots.begin + 7 * n + uint32_t(item), kLightSlots, s.b.firstRegister)) return;
    // The half vector is marked in the light's front entry of the
    // light-product array, which the upload walks.
    if (item < 6)
        hw->lightFlags[n] |= kLightFlagBits[item];
    else
        hw->lightProducts[2 * n] |= kHalfVectorMark;
    hw->lightCount = raise(hw->lightCount, n);
    hw->flagWord |= kArbLightPropertiesBound;
}

void lightModel(HwArbProgram* hw, const Builder& s, uint32_t h, uint32_t t) {
    if (h == 3 && s.put(746, kLightModelSlots, s.b.firstRegister)) hw->materialMask |= 8;
    if (h == 8 && t == 9 && s.put(747, kLightModelSlots, s.b.firstRegister))
        hw->derivedWord |= kArbDerivedFrontSceneColor;
    if (h == 9 && t == 9 && s.put(748, kLightModelSlots, s.b.firstRegister))
        hw->derivedWord |= kArbDerivedBackSceneColor;
}

void lightProduct(HwArbProgram* hw, const Builder& s, uint32_t h, uint32_t t) {
    const uint32_t code = (h == 8 || h == 9) ? t : h;
    const uint32_t item = code == 4 ? 1 : code == 5 ? 2 : 0;
    const uint32_t n = argument(s.b, 0).value, face = h == 9 ? 1 : 0;
    if (!s.put(kLightProductSlots.begin + item + 6 * n + 3 * face, kLightProductSlots, s.b.firstRegister)) return;
    if (item != 0 || code == 3)
        hw->lightProducts[2 * n + face] |= face ? kLightProductBack[item] : kLightProductFront[item];
    hw->lightCount = raise(hw->lightCount, n);
}

void markMatrix(HwArbProgram* hw, uint32_t m, uint64_t bits) {
    if (m >= kArbMaxUnits) return;
    hw->matrixMasks[m] |= bits;
    hw->matrixBits |= 1ull << m;
    hw->matrixCount = raise(hw->matrixCount, m);
}

void rowBlock(HwArbProgram* hw, const Builder& s, uint32_t h) {
    if (h != 14) return;
    const uint32_t m = argument(s.b, 0).value;
    bool any = false;
    s.components(argument(s.b, 3), [&](uint32_t c, uint32_t reg) {
        any |= s.put(kRowBlockSlots.begin + 8 * m + c, kRowBlockSlots, reg);
    });
    if (any) markMatrix(hw, m, 1ull << 13);
}

void matrix(HwArbProgram* hw, const Builder& s, uint32_t h, uint32_t t) {
    const MatrixGroup* g = nullptr;
    for (const MatrixGroup& row : kMatrixGroups)
        if (row.selector == h) g = &row;
    if (!g || t < 10 || t > 13) return;
    const uint32_t index = argument(s.b, 1).value;
    Argument rows = argument(s.b, 3);
    if (rows.kind == 0) rows = {2, 0, 0, 3};
    bool any = false;
    s.components(rows, [&](uint32_t c, uint32_t reg) {
        if (c < 4) any |= s.put(g->slots.begin + 16 * index + 4 * (t - 10) + c, g->slots, reg);
    });
    if (!any) return;
    const uint32_t bit = t - 10;
    const uint32_t shift = g->fixedShift >= 0 ? uint32_t(g->fixedShift) : 4 * (index % 8);
    uint32_t* word = g->word == 0 ? &hw->matrixGroupA : g->word == 1 ? &hw->matrixGroupB : &hw->matrixGroupC[index / 8];
    *word |= 1u << (shift + bit);
}

void texGen(HwArbProgram* hw, const Builder& s, uint32_t h, uint32_t t) {
    if (t < 14 || t > 17 || (h != 23 && h != 24)) return;
    const uint32_t unit = argument(s.b, 0).value;
    if (!s.put(kTexGenSlots.begin + 8 * unit + (t - 14) + 4 * (h == 24), kTexGenSlots, s.b.firstRegister)) return;
    markMatrix(hw, unit, 1ull << (8 + (t - 14)));
}

// False ends the scan.
bool one(HwArbProgram* hw, const ArbParamBinding& b) {
    const uint32_t cls = b.selector & 0xF, group = (b.selector >> 4) & 0xFF;
    const uint32_t h = (b.selector >> 12) & 0xFF, t = (b.selector >> 20) & 0xFF;
    const uint32_t key = cls * 32 + group;
    const Builder s{hw, b};
    if (key >= kKeyMaterial && key <= kKeyPoint) {
        const bool fixed = key == kKeyFog || key == kKeyClipGroup || key == kKeyPoint;
        (fixed ? hw->usesStateFixed : hw->usesState) = 1;
    }
    switch (key) {
    case kKeyEnv: s.parameters(kEnvSlots, hw->envMask); break;
    case kKeyLocal: s.parameters(kLocalSlots, hw->localMask); break;
    case kKeyMaterial: material(hw, s, h, t); break;
    case kKeyLight: light(hw, s, h); break;
    case kKeyLightModel: lightModel(hw, s, h, t); break;
    case kKeyLightProduct: lightProduct(hw, s, h, t); break;
    case kKeyMatrixRowBlock: rowBlock(hw, s, h); break;
    case kKeyFog:
        if (h == 14 && s.put(kFogColorSlot, {kFogColorSlot, kFogColorSlot + 1}, b.firstRegister)) hw->fogFlags |= 1;
        if (h == 15 && s.put(kFogParamsSlot, {kFogParamsSlot, kFogParamsSlot + 1}, b.firstRegister))
            hw->derivedWord |= kArbDerivedFogParameters;
        break;
    case kKeyClipGroup:
        if (h == 16 && s.put(kClipGroupSlot, {kClipGroupSlot, kClipGroupSlot + 1}, b.firstRegister))
            hw->clipPlaneBytes[0] = 2;
        break;
    case kKeyMatrix: matrix(hw, s, h, t); break;
    case kKeyTexGen: texGen(hw, s, h, t); break;
    case kKeyClipPlane: {
        if (h != 25) return false;
        const uint32_t n = argument(b, 0).value;
        if (n >= kArbClipPlaneSlotCount) break;
        const uint32_t slot = arbClipPlaneSlot(n);
        if (s.put(slot, {slot, slot + 1}, b.firstRegister)) hw->unitFlags[n] = 1;
        break;
    }
    case kKeyPoint:
        if (h == 26 && s.put(kPointSizeSlot, {kPointSizeSlot, kPointSizeSlot + 1}, b.firstRegister))
            hw->pointWord |= 30;
        if (h == 11 &&
            s.put(kPointAttenuationSlot, {kPointAttenuationSlot, kPointAttenuationSlot + 1}, b.firstRegister))
            hw->pointWord |= 64;
        break;
    default:
        // Bindings of no known group land in slot 0.
        hw->stateMap[0] = int32_t(b.firstRegister);
        break;
    }
    return true;
}

}  // namespace

void arbProgramBuildStateMap(HwArbProgram* hw) {
    const ArbCompileOutput& out = hw->compileOutput;
    if (!out.bindings) return;
    const uint32_t count = std::min<uint32_t>(out.bindingCount, kArbBindingBufferBytes / sizeof(ArbParamBinding));
    for (uint32_t i = 0; i < count; ++i)
        if (!one(hw, out.bindings[i])) break;
}
