// The generated fixed-function vertex program: from the vertex key, a
// shader-model-4 vertex program that transforms the position, lights the
// vertex on one or both faces, generates and transforms the texture
// coordinates and writes the fog coordinate, point size and clip distances
// the fragment side reads (registers o19-o31 and o1-o3). Every value that is
// not part of the key comes from the constant registers of the layout in
// ff_vertex_state.h, so one program serves every state with its key.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "gl/fixedfunc/ff_sm4_tokens.h"
#include "gl/fixedfunc/ff_vertex_state.h"

namespace {

constexpr uint32_t kNameOutputPosition = 1;
constexpr uint32_t kNameOutputPointSize = 256;
constexpr uint32_t kNameClipDistance = 2;
constexpr uint32_t kInputRegister = 1;
constexpr uint32_t kConstantRegister = 8;

// Needs: intermediate values the program must make.
enum : uint32_t {
    kNeedLighting = 0x11,
    kNeedPointAttenuation = 0x04,
    kNeedEyePlane = 0x08,
    kNeedNormal = 0x10,
    kNeedNormalMap = 0x20,
    kNeedReflection = 0x28,
    kNeedEyeDepth = 0x400,
    kNeedClipPlanes = 0x1000,
};
constexpr uint32_t kNeedFullEye = 0x01 | 0x02 | 0x04 | 0x08 | kNeedClipPlanes;

// Generator flags.
enum : uint8_t { kEyeComplete = 1, kReflectionMade = 2, kSphereFactorMade = 4 };

// Location slots of FFVertexState::inputLocations.
enum : uint32_t {
    kLocPosition = 0,
    kLocColor = 1,
    kLocSecondary = 2,
    kLocNormal = 3,
    kLocPointSize = 4,
    kLocFog = 5,
    kLocTexCoord0 = 6,
};

constexpr uint32_t kComponent[4] = {kSm4MaskX, kSm4MaskY, kSm4MaskZ, kSm4MaskW};

struct VertexGenerator {
    FFVertexState* st;
    FFVertexCacheEntry* entry;
    Sm4TokenStream out;
    const uint8_t* key;
    uint32_t nextInput = 0;
    uint32_t sizeToken = 0;

    VertexGenerator(FFVertexState* s, FFVertexCacheEntry* e)
        : st(s), entry(e), out(s->tokens, s->tokenWords), key(s->key) {}

    bool bit(uint32_t b) const { return ffKeyBits(key, b, 1) != 0; }
    // Colours are clamped to [0, 1] unless vertex colour clamping is off.
    uint32_t colourSat() const { return bit(kVkColourUnclamped) ? 0 : kSm4Saturate; }
    uint32_t frontMask() const { return ffKeyBits(key, kVkFrontMaterial, 4); }
    uint32_t backMask() const { return ffKeyBits(key, kVkBackMaterial, 4); }
    uint32_t fogSource() const { return ffKeyBits(key, kVkFogSource, 2); }
    bool currentValue(uint32_t attrib) const { return bit(kVkCurrentValues + attrib); }
    bool unitOutput(uint32_t u) const { return bit(kVkTexCoordOutput + u); }
    uint32_t genField(uint32_t u, uint32_t j) const { return (ffTexGenCode(key, u) >> (3 * j)) & 7; }
    uint32_t clipMask() const { return ffKeyBits(key, kVkClipPlanes, 8); }

    Sm4OperandToken c(uint32_t n) {
        st->highestConstant = std::max(st->highestConstant, n);
        return sm4C(n);
    }
    Sm4OperandToken loc(uint32_t slot) {
        const uint32_t* l = st->inputLocations[slot];
        return l[1] == kConstantRegister ? c(l[0]) : sm4V(l[0]);
    }
    Sm4OperandToken scalar(uint32_t slot) { return loc(slot).rep(0); }
    void op(uint32_t opcode, std::initializer_list<Sm4OperandToken> operands, uint32_t controls = 0) {
        out.op(opcode, controls, operands);
    }

    void computeNeeds();
    void declareInput(uint32_t attrib, uint32_t slot, uint32_t constant, uint32_t mask);
    void declarations();
    uint32_t unitMask(uint32_t u) const;
    void transform();
    void clipDistances();
    void pointSize();
    void fogCoordinate();
    void reflectionVector();
    void sphereFactor();
    void textureCoordinates();
    void spotBlock(uint32_t s);
    void lights(uint32_t face);
    void colourCombine(uint32_t face);
    void lighting();
    void outputs();
    uint32_t full();
    uint32_t passThrough();
};

void VertexGenerator::computeNeeds() {
    uint32_t n = 0;
    bool anyLight = false;
    for (uint32_t k = 0; k < 8; ++k) anyLight = anyLight || ffLightKindCount(key, k) != 0;
    if (bit(kVkLighting) && anyLight) n |= kNeedLighting;
    if (bit(kVkPointAttenuation)) n |= kNeedPointAttenuation;
    for (uint32_t u = 0; u < 8; ++u) {
        if (!unitOutput(u)) continue;
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t g = genField(u, j);
            if (g == kGenEyeLinear) n |= kNeedEyePlane;
            if (g == kGenNormalMap) n |= kNeedNormalMap;
            if (g == kGenSphereMap || g == kGenReflectionMap) n |= kNeedReflection;
        }
    }
    if (bit(kVkFogOutput) && fogSource() == 2) n |= kNeedEyeDepth;
    if (clipMask()) n |= kNeedClipPlanes;
    st->needs = n;
}

// An attribute read from an input register, or from its constant when the
// draw takes it from its current value.
void VertexGenerator::declareInput(uint32_t attrib, uint32_t slot, uint32_t constant, uint32_t mask) {
    if (currentValue(attrib)) {
        st->inputLocations[slot][0] = constant;
        st->inputLocations[slot][1] = kConstantRegister;
        st->highestConstant = std::max(st->highestConstant, constant);
        return;
    }
    const uint32_t v = nextInput++;
    out.op(kSm4DclInput, 0, {sm4V(v).mask(mask)});
    st->inputLocations[slot][0] = v;
    st->inputLocations[slot][1] = kInputRegister;
    entry->payload.inputMap[attrib] = int32_t(v);
    entry->payload.usedAttribMask |= 1u << attrib;
}

uint32_t VertexGenerator::unitMask(uint32_t u) const {
    if (ffTexMatrixInUse(key, u)) return kSm4MaskAll;
    switch (ffCoordCode(key, u)) {
    case 1: return kSm4MaskX;
    case 2: return kSm4MaskX | kSm4MaskY;
    case 3: return kSm4MaskXyz;
    default: return kSm4MaskAll;
    }
}

void VertexGenerator::declarations() {
    std::fill(std::begin(entry->payload.inputMap), std::end(entry->payload.inputMap), -1);
    entry->payload.usedAttribMask = 0;
    declareInput(kFFAttribPosition, kLocPosition, kVcCurrentPosition, kSm4MaskAll);
    const bool anyFaceBit = ffKeyBits(key, kVkFrontColor, 4) != 0;
    if (frontMask() || (backMask() && anyFaceBit) || !bit(kVkLighting))
        declareInput(kFFAttribColor, kLocColor, kVcCurrentColor, kSm4MaskAll);
    if (bit(kVkSecondaryColor)) declareInput(kFFAttribSecondaryColor, kLocSecondary, kVcCurrentSecondary, kSm4MaskAll);
    if (st->needs & (kNeedNormal | kNeedNormalMap))
        declareInput(kFFAttribNormal, kLocNormal, kVcCurrentNormal, kSm4MaskAll);
    if (bit(kVkPointSize)) {
        if (bit(kVkPointSizeArray)) {
            declareInput(kFFAttribPointSize, kLocPointSize, kVcPoint, kSm4MaskX);
        } else {
            st->inputLocations[kLocPointSize][0] = kVcPoint;
            st->inputLocations[kLocPointSize][1] = kConstantRegister;
            st->highestConstant = std::max(st->highestConstant, uint32_t(kVcPoint));
        }
    }
    if (bit(kVkFogOutput) && fogSource() == 1) declareInput(kFFAttribFogCoord, kLocFog, kVcCurrentFog, kSm4MaskX);
    for (uint32_t u = 0; u < 8; ++u) {
        if (!unitOutput(u)) continue;
        const uint32_t s = genField(u, 0), t = genField(u, 1), r = genField(u, 2), q = genField(u, 3);
        // Every coordinate generated: the unit reads no coordinate of its own.
        const bool allGenerated = s && t && r && q && r != kGenSphereMap && q != kGenSphereMap &&
                                  q != kGenReflectionMap && q != kGenNormalMap;
        if (!allGenerated)
            declareInput(kFFAttribTexCoord0 + u, kLocTexCoord0 + u, kVcCurrentTexCoord0 + u, kSm4MaskAll);
    }

    out.temps(30);
    sizeToken = out.count() + 3;  // opcode, operand, buffer index, then the size
    out.op(kSm4DclConstantBuffer, 0, {sm4C(0)});
    out.decl(kSm4DclOutputSiv, 0, sm4O(0).mask(kSm4MaskAll), {kNameOutputPosition});

    const bool lit = bit(kVkLighting);
    if (!currentValue(kFFAttribColor) || lit) {
        out.op(kSm4DclOutput, 0, {sm4O(19).mask(kSm4MaskAll)});
        if (bit(kVkBackColor)) out.op(kSm4DclOutput, 0, {sm4O(20).mask(kSm4MaskAll)});
    } else if (bit(kVkProgramReadsColor)) {
        out.op(kSm4DclOutput, 0, {sm4O(19).mask(kSm4MaskAll)});
    }
    if (bit(kVkSecondaryColor) && (!currentValue(kFFAttribSecondaryColor) || lit)) {
        out.op(kSm4DclOutput, 0, {sm4O(21).mask(kSm4MaskAll)});
        if (bit(kVkBackColor)) out.op(kSm4DclOutput, 0, {sm4O(22).mask(kSm4MaskAll)});
    } else if (bit(kVkProgramReadsSecondary)) {
        out.op(kSm4DclOutput, 0, {sm4O(21).mask(kSm4MaskAll)});
    }
    if (bit(kVkPointSize)) out.decl(kSm4DclOutputSiv, 0, sm4O(1).mask(kSm4MaskX), {kNameOutputPointSize});
    if (bit(kVkFogOutput) || bit(kVkProgramReadsFog)) out.op(kSm4DclOutput, 0, {sm4O(31).mask(kSm4MaskX)});
    for (uint32_t u = 0; u < 8; ++u)
        if (unitOutput(u)) out.op(kSm4DclOutput, 0, {sm4O(23 + u).mask(unitMask(u))});
    const uint32_t planes = uint32_t(__builtin_popcount(clipMask()));
    // Before an application fragment program the distances are declared as
    // clip distances, which the back end kills its fragments by; the
    // generated fragment programs read them as inputs of their own.
    const Sm4OperandToken first = sm4O(2).mask((1u << std::min(planes, 4u)) - 1);
    const Sm4OperandToken second = sm4O(3).mask((1u << (planes > 4 ? planes - 4 : 0)) - 1);
    if (bit(kVkApplicationFragment)) {
        if (planes) out.decl(kSm4DclOutputSiv, 0, first, {kNameClipDistance});
        if (planes > 4) out.decl(kSm4DclOutputSiv, 0, second, {kNameClipDistance});
    } else {
        if (planes) out.op(kSm4DclOutput, 0, {first});
        if (planes > 4) out.op(kSm4DclOutput, 0, {second});
    }
}

void VertexGenerator::transform() {
    const Sm4OperandToken pos = loc(kLocPosition);
    if (st->needs & kNeedFullEye) {
        for (uint32_t i = 0; i < 4; ++i) op(kSm4Dp4, {sm4R(2).mask(kComponent[i]), c(kVcModelview + i), pos});
        st->generatorFlags |= kEyeComplete;
    } else if (st->needs & kNeedEyeDepth) {
        op(kSm4Dp4, {sm4R(2).mask(kSm4MaskZ), c(kVcModelview + 2), pos});
        op(kSm4Dp4, {sm4R(2).mask(kSm4MaskW), c(kVcModelview + 3), pos});
        op(kSm4Div, {sm4R(2).mask(kSm4MaskZ), sm4R(2).rep(2), sm4R(2).rep(3)});
    }
    for (uint32_t i = 0; i < 4; ++i) op(kSm4Dp4, {sm4R(1).mask(kComponent[i]), c(kVcMvp + i), pos});
    if (st->needs & (kNeedNormal | kNeedNormalMap)) {
        const Sm4OperandToken nrm = loc(kLocNormal);
        for (uint32_t i = 0; i < 3; ++i) op(kSm4Dp3, {sm4R(3).mask(kComponent[i]), c(kVcNormalMatrix + i), nrm});
        if (bit(kVkNormalize)) op(kSm4Nrm3, {sm4R(3).mask(kSm4MaskXyz), sm4R(3)});
    }
    if (bit(kVkPointSize) && bit(kVkPointAttenuation)) {
        // (1, d, d^2) with d the eye depth |z|, not the length of the eye
        // vector: the attenuation a point gets does not change as it moves
        // across the view, as llvmpipe's does not and the point tests expect.
        op(kSm4Mov, {sm4R(4).mask(kSm4MaskAll), sm4ZeroOne().rep(3)});
        op(kSm4Mov, {sm4R(4).mask(kSm4MaskY), sm4R(2).rep(2).abs()});
        op(kSm4Mul, {sm4R(4).mask(kSm4MaskZ), sm4R(2).rep(2), sm4R(2).rep(2)});
    }
}

void VertexGenerator::clipDistances() {
    uint32_t k = 0;
    for (uint32_t p = 0; p < 8; ++p) {
        if (!(clipMask() & (1u << p))) continue;
        op(kSm4Dp4, {sm4R(27 + k / 4).mask(kComponent[k % 4]), sm4R(2), c(kVcClipPlanes + p)});
        ++k;
    }
}

void VertexGenerator::pointSize() {
    const Sm4OperandToken s = scalar(kLocPointSize);
    if (bit(kVkPointAttenuation)) {
        op(kSm4Dp3, {sm4R(9).mask(kSm4MaskX), sm4R(4), c(kVcPointAttenuation)});
        op(kSm4Rsq, {sm4R(9).mask(kSm4MaskX), sm4R(9).rep(0)});
        op(kSm4Mul, {sm4R(15).mask(kSm4MaskX), s, sm4R(9).rep(0)});
    } else {
        op(kSm4Mov, {sm4R(15).mask(kSm4MaskX), s});
    }
    op(kSm4Max, {sm4R(15).mask(kSm4MaskX), sm4R(15).rep(0), c(kVcPoint).rep(1)});
    op(kSm4Min, {sm4R(15).mask(kSm4MaskX), sm4R(15).rep(0), c(kVcPoint).rep(2)});
}

void VertexGenerator::fogCoordinate() {
    if (bit(kVkFogOutput)) {
        if (fogSource() == 1)
            op(kSm4Mov, {sm4R(15).mask(kSm4MaskY), scalar(kLocFog)});
        else
            op(kSm4Mov, {sm4R(15).mask(kSm4MaskY), sm4R(2).rep(2).abs()});
    } else if (bit(kVkProgramReadsFog)) {
        // The application's fragment program reads a fog coordinate that
        // fog itself does not ask for: the current one.
        op(kSm4Mov, {sm4R(15).mask(kSm4MaskY), c(kVcCurrentFog).rep(0)});
    }
}

void VertexGenerator::reflectionVector() {
    if (st->generatorFlags & kReflectionMade) return;
    st->generatorFlags |= kReflectionMade;
    op(kSm4Nrm3, {sm4R(10).mask(kSm4MaskXyz), sm4R(2)});
    op(kSm4Dp3, {sm4R(9).mask(kSm4MaskW), sm4R(10), sm4R(3)});
    op(kSm4Add, {sm4R(9).mask(kSm4MaskW), sm4R(9).rep(3), sm4R(9).rep(3)});
    op(kSm4Mad, {sm4R(16).mask(kSm4MaskXyz), sm4R(9).rep(3).neg(), sm4R(3), sm4R(10)});
}

void VertexGenerator::sphereFactor() {
    if (st->generatorFlags & kSphereFactorMade) return;
    st->generatorFlags |= kSphereFactorMade;
    op(kSm4Mov, {sm4R(17).mask(kSm4MaskXyz), sm4R(16)});
    op(kSm4Add, {sm4R(17).mask(kSm4MaskZ), c(kVcLiterals).rep(2), sm4R(17).rep(2)});
    op(kSm4Add, {sm4R(17).mask(kSm4MaskXyz), sm4R(17), sm4R(17)});
    op(kSm4Dp3, {sm4R(17).mask(kSm4MaskW), sm4R(17), sm4R(17)});
    op(kSm4Rsq, {sm4R(17).mask(kSm4MaskW), sm4R(17).rep(3)});
}

void VertexGenerator::textureCoordinates() {
    for (uint32_t u = 0; u < 8; ++u) {
        if (!unitOutput(u)) continue;
        const uint32_t mask = unitMask(u);
        const bool matrix = ffTexMatrixInUse(key, u) != 0;
        const uint32_t code = ffTexGenCode(key, u);
        const uint32_t dest = 19 + u;
        if (code) {
            for (uint32_t j = 0; j < 4; ++j) {
                const Sm4OperandToken d = sm4R(18).mask(kComponent[j]);
                switch (genField(u, j)) {
                case kGenObjectLinear: op(kSm4Dp4, {d, c(kVcObjectPlanes + 4 * u + j), loc(kLocPosition)}); break;
                case kGenEyeLinear: op(kSm4Dp4, {d, c(kVcEyePlanes + 4 * u + j), sm4R(2)}); break;
                case kGenSphereMap:
                    reflectionVector();
                    sphereFactor();
                    op(kSm4Mad, {d, sm4R(16), sm4R(17).rep(3), c(kVcLiterals).rep(1)});
                    break;
                case kGenReflectionMap:
                    reflectionVector();
                    op(kSm4Mov, {d, sm4R(16)});
                    break;
                case kGenNormalMap: op(kSm4Mov, {d, sm4R(3)}); break;
                default: op(kSm4Mov, {d, loc(kLocTexCoord0 + u)}); break;
                }
            }
            if (!matrix) op(kSm4Mov, {sm4R(dest).mask(mask), sm4R(18)});
        } else if (matrix) {
            op(kSm4Mov, {sm4R(18).mask(kSm4MaskAll), loc(kLocTexCoord0 + u)});
        }
        if (matrix) {
            for (uint32_t r = 0; r < 4; ++r)
                op(kSm4Dp4, {sm4R(dest).mask(kComponent[r]), c(kVcTextureMatrices + 4 * u + r), sm4R(18)});
        } else if (!code) {
            op(kSm4Mov, {sm4R(dest).mask(mask), loc(kLocTexCoord0 + u)});
        }
        const uint32_t size = matrix ? 4 : uint32_t(__builtin_popcount(mask));
        st->coordSizes |= size << (3 * u);
    }
}

// The spot factor into r10.y: pow(cos, exponent) inside the cone, 0
// outside. The choice is made with a step rather than a branch: outside the
// cone the power is taken of 1 and multiplied by 0.
void VertexGenerator::spotBlock(uint32_t s) {
    op(kSm4Nrm3, {sm4R(10).mask(kSm4MaskXyz), c(kVcLightSpot + s)});
    op(kSm4Dp3, {sm4R(10).mask(kSm4MaskW), sm4R(29).neg(), sm4R(10)});
    op(kSm4Step, {sm4R(10).mask(kSm4MaskX), c(kVcLightSpot + s).rep(3), sm4R(10).rep(3)});
    op(kSm4Add, {sm4R(10).mask(kSm4MaskZ), sm4R(10).rep(3), sm4Literal(-1, -1, -1, -1)});
    op(kSm4Mad, {sm4R(10).mask(kSm4MaskZ), sm4R(10).rep(2), sm4R(10).rep(0), sm4Literal(1, 1, 1, 1)});
    op(kSm4Pow, {sm4R(10).mask(kSm4MaskY), sm4R(10).rep(2), c(kVcLightAttenuation + s).rep(3)});
    op(kSm4Mul, {sm4R(10).mask(kSm4MaskY), sm4R(10).rep(1), sm4R(10).rep(0)});
}

// The lights of one face, by slot: the lights of each kind take
// consecutive slots in kind order, so the code follows the key's counts.
void VertexGenerator::lights(uint32_t face) {
    uint32_t s = 0;
    for (uint32_t kind = 0; kind < 8; ++kind) {
        const uint32_t count = ffLightKindCount(key, kind);
        for (uint32_t i = 0; i < count && s < 8; ++i, ++s) {
            if (kind & 1) {
                op(kSm4Add, {sm4R(29).mask(kSm4MaskXyz), c(kVcLightPosition + s), sm4R(2).neg()});
                op(kSm4Dp3, {sm4R(9).mask(kSm4MaskW), sm4R(29), sm4R(29)});
                op(kSm4Nrm3, {sm4R(29).mask(kSm4MaskXyz), sm4R(29)});
                op(kSm4Mad, {sm4R(11).mask(kSm4MaskW), c(kVcLightAttenuation + s).rep(2), sm4R(9).rep(3),
                             c(kVcLightAttenuation + s).rep(0)});
                op(kSm4Sqrt, {sm4R(9).mask(kSm4MaskW), sm4R(9).rep(3)});
                op(kSm4Mad,
                   {sm4R(11).mask(kSm4MaskW), c(kVcLightAttenuation + s).rep(1), sm4R(9).rep(3), sm4R(11).rep(3)});
                op(kSm4Mul, {sm4R(11).mask(kSm4MaskW), sm4R(11).rep(3), sm4R(11).rep(3)});
                op(kSm4Rsq, {sm4R(11).mask(kSm4MaskW), sm4R(11).rep(3)});
                if (kind & 2) {
                    spotBlock(s);
                    op(kSm4Mul, {sm4R(11).mask(kSm4MaskW), sm4R(11).rep(3), sm4R(10).rep(1)});
                }
            } else {
                op(kSm4Nrm3, {sm4R(29).mask(kSm4MaskXyz), c(kVcLightPosition + s)});
                if (kind & 2) {
                    spotBlock(s);
                    op(kSm4Mov, {sm4R(11).mask(kSm4MaskW), sm4R(10).rep(1)});
                } else {
                    op(kSm4Mov, {sm4R(11).mask(kSm4MaskW), c(kVcLiterals).rep(2)});
                }
            }
            op(kSm4Dp3, {sm4R(11).mask(kSm4MaskX), sm4R(3), sm4R(29)});
            op(kSm4Max, {sm4R(11).mask(kSm4MaskX), sm4R(11).rep(0), sm4ZeroOne().rep(1)});
            op(kSm4Mad, {sm4R(12).mask(kSm4MaskAll), c(kVcLightAmbient + s), sm4R(11).rep(3), sm4R(12)});
            op(kSm4Mul, {sm4R(9).mask(kSm4MaskAll), c(kVcLightDiffuse + s), sm4R(11).rep(0)});
            op(kSm4Mad, {sm4R(13).mask(kSm4MaskAll), sm4R(9), sm4R(11).rep(3), sm4R(13)});
            if (bit(kVkLocalViewer)) {
                op(kSm4Add, {sm4R(10).mask(kSm4MaskXyz), sm4ZeroOne(), sm4R(2).neg()});
                op(kSm4Nrm3, {sm4R(10).mask(kSm4MaskXyz), sm4R(10)});
                op(kSm4Add, {sm4R(29).mask(kSm4MaskXyz), sm4R(29), sm4R(10)});
            } else {
                op(kSm4Add, {sm4R(29).mask(kSm4MaskZ), sm4R(29).rep(2), sm4ZeroOne().rep(3)});
            }
            op(kSm4Nrm3, {sm4R(29).mask(kSm4MaskXyz), sm4R(29)});
            op(kSm4Dp3, {sm4R(11).mask(kSm4MaskY), sm4R(3), sm4R(29)});
            op(kSm4Max, {sm4R(11).mask(kSm4MaskY), sm4R(11).rep(1), sm4ZeroOne().rep(1)});
            op(kSm4Pow, {sm4R(11).mask(kSm4MaskZ), sm4R(11).rep(1), c(kVcShininess + face).rep(0)});
            // No specular light where n.L is not positive.
            op(kSm4Sign, {sm4R(9).mask(kSm4MaskX), sm4R(11).rep(0)});
            op(kSm4Mul, {sm4R(11).mask(kSm4MaskZ), sm4R(11).rep(2), sm4R(9).rep(0)});
            op(kSm4Mul, {sm4R(9).mask(kSm4MaskAll), c(kVcLightSpecular + s), sm4R(11).rep(2)});
            op(kSm4Mad, {sm4R(14).mask(kSm4MaskAll), sm4R(9), sm4R(11).rep(3), sm4R(14)});
        }
    }
}

void VertexGenerator::colourCombine(uint32_t f) {
    const uint32_t m = f ? backMask() : frontMask();
    const Sm4OperandToken primary = sm4R(5 + f), secondary = sm4R(7 + f);
    auto colour = [&] { return loc(kLocColor); };
    op(kSm4Mov, {sm4R(9).mask(kSm4MaskAll), (m & kMatAmbient) ? colour() : c(kVcAmbient + f)});
    if ((m & kMatAmbient) && !(m & (kMatEmission | kMatSpecular)))
        op(kSm4Mad, {sm4R(10).mask(kSm4MaskAll), colour(), c(kVcModelAmbient), c(kVcEmission + f)});
    else if (m == kMatEmission)
        op(kSm4Mad, {sm4R(10).mask(kSm4MaskAll), c(kVcModelAmbient), c(kVcAmbient + f), colour()});
    else
        op(kSm4Mov, {sm4R(10).mask(kSm4MaskAll), c(kVcSceneColor + f)});
    op(kSm4Mad, {primary.mask(kSm4MaskAll), sm4R(12), sm4R(9), sm4R(10)});
    op(kSm4Mov, {sm4R(10).mask(kSm4MaskAll), (m & kMatDiffuse) ? colour() : c(kVcDiffuse + f)});
    op(kSm4Mad, {primary.mask(kSm4MaskAll), sm4R(13), sm4R(10), primary});
    op(kSm4Mov, {primary.mask(kSm4MaskW), sm4R(10).rep(3)}, colourSat());
    op(kSm4Mov, {sm4R(10).mask(kSm4MaskAll), (m & kMatSpecular) ? colour() : c(kVcSpecular + f)});
    if (bit(kVkSingleColor)) {
        op(kSm4Mad, {primary.mask(kSm4MaskXyz), sm4R(14), sm4R(10), primary}, colourSat());
        op(kSm4Mov, {secondary.mask(kSm4MaskAll), c(kVcLiterals).rep(0)});
        op(kSm4Mov, {secondary.mask(kSm4MaskW), c(kVcLiterals).rep(2)});
    } else {
        op(kSm4Mul, {secondary.mask(kSm4MaskXyz), sm4R(14), sm4R(10)}, colourSat());
    }
    op(kSm4Mov, {secondary.mask(kSm4MaskW), c(kVcLiterals).rep(2)}, colourSat());
}

void VertexGenerator::lighting() {
    auto clearSums = [&] {
        for (uint32_t r = 12; r <= 14; ++r) op(kSm4Mov, {sm4R(r).mask(kSm4MaskAll), sm4ZeroOne().rep(1)});
    };
    if (bit(kVkLighting)) {
        clearSums();
        if (bit(kVkFrontColor)) {
            lights(0);
            colourCombine(0);
        }
        if (bit(kVkBackColor)) {
            // The back face sums its own lights: the front pass's sums would
            // otherwise be added to the back colour.
            if (bit(kVkFrontColor)) clearSums();
            op(kSm4Add, {sm4R(3).mask(kSm4MaskXyz), sm4ZeroOne().rep(1), sm4R(3).neg()});
            lights(1);
            colourCombine(1);
        }
        return;
    }
    op(kSm4Mov, {sm4R(5).mask(kSm4MaskAll), loc(kLocColor)});
    if (bit(kVkSecondaryColor)) op(kSm4Mov, {sm4R(7).mask(kSm4MaskAll), loc(kLocSecondary)});
}

void VertexGenerator::outputs() {
    op(kSm4Mov, {sm4O(0).mask(kSm4MaskAll), sm4R(1)});
    const bool lit = bit(kVkLighting);
    if (!currentValue(kFFAttribColor) || lit) {
        op(kSm4Mov, {sm4O(19).mask(kSm4MaskAll), sm4R(5)}, colourSat());
        if (bit(kVkBackColor)) op(kSm4Mov, {sm4O(20).mask(kSm4MaskAll), sm4R(6)}, colourSat());
    } else if (bit(kVkProgramReadsColor)) {
        op(kSm4Mov, {sm4O(19).mask(kSm4MaskAll), sm4R(5)}, colourSat());
    }
    if (bit(kVkSecondaryColor) && (!currentValue(kFFAttribSecondaryColor) || lit)) {
        op(kSm4Mov, {sm4O(21).mask(kSm4MaskAll), sm4R(7)}, colourSat());
        if (bit(kVkBackColor)) op(kSm4Mov, {sm4O(22).mask(kSm4MaskAll), sm4R(8)}, colourSat());
    } else if (bit(kVkProgramReadsSecondary)) {
        // Read by the application's program without colour sum: the current
        // secondary colour.
        op(kSm4Mov, {sm4O(21).mask(kSm4MaskAll), c(kVcCurrentSecondary)}, colourSat());
    }
    if (bit(kVkFogOutput) || bit(kVkProgramReadsFog)) op(kSm4Mov, {sm4O(31).mask(kSm4MaskX), sm4R(15).rep(1)});
    if (bit(kVkPointSize)) op(kSm4Mov, {sm4O(1).mask(kSm4MaskX), sm4R(15).rep(0)});
    for (uint32_t u = 0; u < 8; ++u)
        if (unitOutput(u)) op(kSm4Mov, {sm4O(23 + u).mask(unitMask(u)), sm4R(19 + u)});
    uint32_t k = 0;
    for (uint32_t p = 0; p < 8; ++p) {
        if (!(clipMask() & (1u << p))) continue;
        op(kSm4Mov, {sm4O(2 + k / 4).mask(kComponent[k % 4]), sm4R(27 + k / 4).rep(k % 4)});
        ++k;
    }
}

uint32_t VertexGenerator::full() {
    st->highestConstant = 0;
    st->coordSizes = 0;
    std::memset(st->inputLocations, 0, sizeof st->inputLocations);
    computeNeeds();
    st->generatorFlags = 0;
    out.put(kSm4VertexVersion);
    out.put(0);
    declarations();
    transform();
    clipDistances();
    if (st->generatorFlags & kEyeComplete) op(kSm4Div, {sm4R(2).mask(kSm4MaskXyz), sm4R(2), sm4R(2).rep(3)});
    if (bit(kVkPointSize)) pointSize();
    fogCoordinate();
    textureCoordinates();
    lighting();
    outputs();
    out.patch(sizeToken, st->highestConstant + 1);
    return out.count();
}

uint32_t VertexGenerator::passThrough() {
    out.put(kSm4VertexVersion);
    out.put(0);
    for (uint32_t v = 0; v < 3; ++v) out.op(kSm4DclInput, 0, {sm4V(v).mask(kSm4MaskAll)});
    out.decl(kSm4DclOutputSiv, 0, sm4O(0).mask(kSm4MaskAll), {kNameOutputPosition});
    out.op(kSm4DclOutput, 0, {sm4O(23).mask(kSm4MaskAll)});
    out.op(kSm4DclOutput, 0, {sm4O(24).mask(kSm4MaskAll)});
    op(kSm4Mov, {sm4O(0).mask(kSm4MaskAll), sm4V(0)});
    op(kSm4Mov, {sm4O(23).mask(kSm4MaskAll), sm4V(1)});
    op(kSm4Mov, {sm4O(24).mask(kSm4MaskAll), sm4V(2)});
    std::fill(std::begin(entry->payload.inputMap), std::end(entry->payload.inputMap), -1);
    entry->payload.inputMap[kFFAttribPosition] = 0;
    entry->payload.inputMap[kFFAttribTexCoord0] = 1;
    entry->payload.inputMap[kFFAttribTexCoord0 + 1] = 2;
    entry->payload.usedAttribMask = 0x301;
    st->coordSizes = 0x12;
    return out.count();
}

}  // namespace

uint32_t ffGenerateVertexProgram(FFVertexState* state, FFVertexCacheEntry* entry) {
    std::memset(state->tokens, 0, state->tokenWords * sizeof(uint32_t));
    VertexGenerator g(state, entry);
    const uint32_t words = state->keyMode == 1 ? g.passThrough() : g.full();
    if (g.out.overflow()) return 0;
    g.out.patch(1, words);
    if (state->keyMode == 1) {
        std::memset(entry->key, 0xFF, sizeof entry->key);
        entry->shortKey = state->shortKey;
    } else {
        std::memcpy(entry->key, state->key, sizeof entry->key);
        entry->shortKey = 0;
    }
    entry->payload.coordSizes = state->coordSizes;
    return words;
}
