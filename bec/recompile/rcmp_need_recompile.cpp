// The recompile check: which patch handlers the current render state needs
// on this shader, how large the patched code may grow, how many code-patch
// entries it may carry, and the key with every bit that cannot matter to
// this shader cleared (so that states differing only there share an
// instance). The estimate is deliberately generous: fixed costs per sample
// instruction and per output, costs per write of an output where a patch
// works on each write, the costlier variant when few registers are free, so
// that the recompiler sizes its buffers once.
#include <cstring>

#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kRegisterFile = 208;
constexpr uint8_t kHasCodePatches = 0x02, kFromEuAssembly = 0x10;
constexpr uint8_t kPatch0Allowed = 0x01, kPatch5Allowed = 0x02, kPatch14Allowed = 0x04;
constexpr uint32_t kNoRecompileEuAsmOption = 8;
constexpr uint32_t kSemPosition = 0, kSemClipDistance = 20, kSemCullDistance = 21, kSemGlPosition = 33,
                   kSemPackedDistances = 63;
constexpr uint32_t kPlaneFloats = 5;
// The key's bit (the driver's bit 16) that has a vertex shader take its
// vertex id from an added input, and the id's input semantic.
constexpr uint32_t kVertexIdInputBit = 1u << 15, kSemVertexId = 25;

struct Check {
    ScmRecompileArgs* args;
    ScmDataStruct* ds;
    const ScmShaderInfo* base;
    bool gl;
    int32_t free;  // registers free in the base code (F)
    uint32_t samples;
    uint64_t mask = 0;
    uint32_t estimate = 0;
    uint32_t entries = 0;

    uint32_t samplerMasked(uint32_t m) const { return m & ds->samplerMask; }
    uint32_t spillCost() const { return free > 7 ? 20 : 28; }
    void set(uint32_t bit) { mask |= uint64_t(1) << bit; }
};

bool planeSet(const float* table, uint32_t plane) {
    if (!table) return false;
    for (uint32_t c = 1; c <= 4; ++c)
        if (table[plane * kPlaneFloats + c] != 0.0f) return true;
    return false;
}

uint32_t bitCount(uint64_t v) {
    uint32_t n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

uint32_t outputEntriesOf(const ScmShaderInfo* info, uint32_t a, uint32_t b) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < info->outputTable.count; ++i) {
        const uint32_t s = info->outputTable.entries[i].semantic;
        if (s == a || s == b) ++n;
    }
    return n;
}

// Clamping saturates every write of a clamped output. A write and the word
// it shared a code word with may part into three code words (the partner,
// the saturating move, the write), and a geometry program writes its
// outputs at every vertex it emits, so the vector count alone, which counts
// each output once, left a copy of three vertices no room.
uint32_t clampCost(const Check& c) {
    const uint32_t byVectors = c.base->outputRegCount * 12, byWrites = c.ds->outputWriteCount * 3;
    return byVectors > byWrites ? byVectors : byWrites;
}

// The output slot of the first entry of a semantic, or none.
constexpr uint32_t kNoSlot = UINT32_MAX;
uint32_t slotOf(const ScmShaderInfo* info, uint32_t semantic) {
    for (uint32_t i = 0; info->outputTable.entries && i < info->outputTable.count; ++i)
        if (info->outputTable.entries[i].semantic == semantic) return info->outputTable.entries[i].slot;
    return kNoSlot;
}

// The user clip planes are computed in front of every export of the
// position they are measured from (the GL clip vertex where there is one),
// and a program that ends in several places exports it at each. A program
// without such an export is given the cost of one.
uint32_t planePositionWrites(const Check& c) {
    uint32_t slot = c.gl ? slotOf(c.base, kSemGlPosition) : kNoSlot;
    if (slot == kNoSlot) slot = slotOf(c.base, kSemPosition);
    const uint32_t n = slot == kNoSlot ? 0 : scmOutputSlotWrites(c.ds, slot);
    return n ? n : 1;
}

// The mask of the packed distances goes in front of every write of their
// slot: a move of the enables and an AND, and the partner the write was
// paired with in a code word of its own, three code words a write where
// the fixed four held one.
constexpr uint32_t kDistanceMaskCost = 4, kDistanceMaskPerWrite = 3;
uint32_t distanceMaskCost(const Check& c) {
    const uint32_t slot = slotOf(c.base, kSemPackedDistances);
    const uint32_t byWrites = slot == kNoSlot ? 0 : scmOutputSlotWrites(c.ds, slot) * kDistanceMaskPerWrite;
    return byWrites > kDistanceMaskCost ? byWrites : kDistanceMaskCost;
}

// The conversion prologue of integer inputs: a move of the scale for each
// normalized kind, a conversion and a multiply per normalized attribute and
// a conversion per integer one, each word a code word of its own. The fixed
// 32 hold fifteen normalized attributes; a program may read sixteen.
constexpr uint32_t kIntegerInputCost = 32;
uint32_t integerInputCost(const RcmpVertexKey& k) {
    const uint16_t* m = k.inputMasks;  // signed and unsigned normalized, signed and unsigned integer
    const uint32_t words =
        (m[0] ? 1 : 0) + (m[1] ? 1 : 0) + 2 * (bitCount(m[0]) + bitCount(m[1])) + bitCount(m[2]) + bitCount(m[3]);
    return words > kIntegerInputCost ? words : kIntegerInputCost;
}

// The fetch patches every type but compute shares: sRGB decode and heap
// selection always, cube LOD samples, three-component fetch, multisample
// fetch and fetch-sampler release for the GL client. Bits < 0 are absent.
struct FetchBits {
    int srgb, heap, cube, three, clamp, multisample, release;
};
template <typename K>
void fetchRules(Check& c, K& key, const FetchBits& b, bool heap, bool cube, bool multisample, bool release,
                uint64_t clampMask) {
    key.srgbDecodeMask = c.samplerMasked(key.srgbDecodeMask);
    if (key.srgbDecodeMask) {
        c.set(b.srgb);
        c.estimate += c.samples * 2 * c.spillCost();
    }
    if (heap) {
        c.set(b.heap);
        c.estimate += c.samples * 2;
    }
    if (!c.gl) return;
    if (cube) {
        c.set(b.cube);
        c.estimate += c.samples * 45;
    }
    if (key.threeComponentFetchMask) {
        c.set(b.three);
        c.estimate += c.samples * 10;
    }
    if (b.clamp >= 0 && clampMask) {
        c.set(b.clamp);
        c.estimate += clampCost(c);
    }
    if (multisample) {
        c.set(b.multisample);
        c.estimate += c.samples * 16;
        c.entries += c.samples * 2;
    }
    if (release) c.set(b.release);
}

void vertexRules(Check& c, const RcmpVertexKey& cur, RcmpVertexKey& res) {
    const uint32_t planes = cur.state & 0x3F, active = (cur.state >> 6) & 1;
    const uint32_t flags = (cur.state >> 16) & 0xFF;
    if (active && planes && !c.ds->noUserClipPlanes) {
        uint32_t kept = 0, cost = 0;
        for (uint32_t i = 0; i < 6; ++i) {
            if (!(planes & (1u << i))) continue;
            if (planeSet(c.args->clipPlaneTable, i)) {
                ++kept;
                cost += c.free < 4 ? 32 : 16;
                c.free = c.free > 4 ? c.free - 4 : 0;
            } else {
                res.state &= ~(1u << i);
            }
        }
        if (kept) {
            c.set(0);
            cost += kept > 3 ? 2 : 1;
            const uint32_t writes = planePositionWrites(c);
            c.estimate += cost * writes;
            c.entries += 4 * kept * writes;  // one code-patch entry per coefficient move
        }
    } else {
        // Only the first clip-distance enable of the first byte stays.
        res.state &= ~0xFFu;
        res.state |= cur.state & 0x80;
    }
    const uint16_t legacy = uint16_t(c.samplerMasked(cur.inputMasks[5]));
    res.inputMasks[5] = legacy;
    if (legacy && c.ds->versionToken <= 0xFFFE02FF) {
        c.set(1);
        c.estimate += (c.free < 4 ? 15 : 7) * c.samples;
        c.free = c.free > 4 ? c.free - 4 : 0;
    }
    if (flags & 0x02) {
        c.set(2);
        c.estimate += integerInputCost(cur);
    }
    if (flags & 0x04) {
        c.set(3);
        c.estimate += 2;
    }
    // sRGB costs by the registers left after the rules above.
    res.srgbDecodeMask = c.samplerMasked(cur.srgbDecodeMask);
    if (res.srgbDecodeMask) {
        c.set(10);
        c.estimate += c.samples * 2 * (c.free < 8 ? 28 : 20);
    }
    if (flags & 0x80) {
        c.set(11);
        c.estimate += c.samples * 2;
    }
    if (!c.gl) return;
    if (flags & 0x08) {
        c.set(4);
        c.estimate += c.samples * 45;
    }
    if (cur.threeComponentFetchMask) {
        c.set(5);
        c.estimate += c.samples * 10;
    }
    if (cur.clampOutputMask) {
        c.set(6);
        c.estimate += clampCost(c);
    }
    if (flags & 0x20) {
        c.set(7);
        c.estimate += c.samples * 16;
        c.entries += c.samples * 2;
    }
    if (flags & 0x10) c.set(8);
    if (flags & 0x40) {
        c.set(9);
        c.estimate += 2;
    }
    // The vertex id of a copied vertex, for a shader that reads the id.
    if (cur.state & kVertexIdInputBit) {
        if (rcmpFindInput(c.base->inputTable, kSemVertexId, 0) >= 0) {
            c.set(13);
            c.estimate += 2;
        } else {
            res.state &= ~kVertexIdInputBit;
        }
    }
    const uint32_t n = outputEntriesOf(c.base, kSemClipDistance, kSemCullDistance);
    const uint32_t distances = (cur.state >> 7) & 0xFF;
    const uint32_t wanted = n >= 8 ? 0xFFu : (1u << n) - 1;
    if (n && (distances & wanted) != wanted) {
        c.set(12);
        c.estimate += distanceMaskCost(c);
    }
}

// The line distance of emitted strips: the measure in front of every write
// of the position (some thirty words, each given a code word), a move after
// every output write that may end a strip, and the prologue's four moves.
// Measured by viewport: the choice of the line's viewport (four words for
// each of fifteen) and a longer measure at every position write, and the
// prologue's moves of the driver's table of half sizes.
constexpr uint16_t kGeometryLineDistanceBit = 1u << 10, kGeometryByViewportBits = 3u << 11;
constexpr uint32_t kLineDistancePerPosition = 30, kLineDistanceFixed = 4;
constexpr uint32_t kByViewportPerPosition = 70, kByViewportFixed = 34;

void geometryRules(Check& c, ScmGeometryState& k) {
    if (k.passThroughProgram) {
        c.set(0);
        c.estimate += 2048;
    }
    if (k.state & kGeometryLineDistanceBit) {
        c.set(1);
        c.estimate += kLineDistancePerPosition * planePositionWrites(c) + c.ds->outputWriteCount + kLineDistanceFixed;
        if (k.state & kGeometryByViewportBits)
            c.estimate += kByViewportPerPosition * planePositionWrites(c) + kByViewportFixed;
    } else {
        k.state &= uint16_t(~kGeometryByViewportBits);
        k.lineHalfWidth = k.lineHalfHeight = 0;
    }
    fetchRules(c, k, FetchBits{7, 8, 2, 3, 4, 5, 6}, k.state & 0x08, k.state & 0x01, k.state & 0x04, k.state & 0x02,
               k.clampOutputMask);
}

void hullRules(Check& c, ScmHullState& k) {
    fetchRules(c, k, FetchBits{4, 5, 0, 1, -1, 2, 3}, k.state & 0x08, k.state & 0x01, k.state & 0x04, k.state & 0x02,
               0);
}

void domainRules(Check& c, ScmDomainState& k) {
    if (k.state & 0x01) {
        c.set(0);
        c.estimate += 4;
    }
    fetchRules(c, k, FetchBits{6, 7, 1, 2, 3, 4, 5}, k.state & 0x10, k.state & 0x02, k.state & 0x08, k.state & 0x04,
               k.clampOutputMask);
}

void pixelRules(Check& c, const ScmPixelState& cur, ScmPixelState& res) {
    const bool alpha = cur.alphaFog & 1;
    const uint32_t fog = (cur.alphaFog >> 5) & 7;
    const uint32_t flags = (cur.stateBits >> 16) & 0xFE;  // bits 1-7
    int32_t j = c.free;
    if (alpha) {
        j = j > 4 ? j - 4 : 0;
        c.estimate += c.free > 3 ? 12 : 20;
    }
    const uint32_t p = j < 20 ? 28 : 8;
    const int32_t j2 = j < 20 ? 0 : j - 20;
    res.yuvSamplerMask = uint16_t(c.samplerMasked(cur.yuvSamplerMask));
    if (res.yuvSamplerMask) {
        c.set(2);
        if (alpha) c.set(1);
        c.estimate += (p * c.samples + 6) * 2;
        j = j2;
    } else if (alpha) {
        c.set(1);
    }
    if ((cur.clipState & 0x2) && (c.ds->pixelPatchBits & kPatch0Allowed)) {
        c.set(0);
        c.estimate += c.base->inputTable.count;
    } else {
        res.clipState &= uint16_t(~0x2);
    }
    const uint32_t planes = (cur.clipState >> 4) & 0x3F, active = (cur.clipState >> 10) & 1;
    const ScmDataStruct* prev = c.args->previousStage;
    if (active && planes && !(prev && prev->noUserClipPlanes)) {
        bool first = false;
        for (uint32_t i = 0; i < 6; ++i) {
            const bool retained = (planes & (1u << i)) && planeSet(c.args->clipPlaneTable, i);
            if (retained) {
                c.set(4);
                c.estimate += j < 4 ? 72 : 64;
                j = j > 4 ? j - 4 : 0;
                first = true;
            } else {
                res.clipState &= uint16_t(~(1u << (4 + i)));
            }
            if (first) c.estimate += 4;
        }
    }
    // A shader that reads clip distances itself is killed by them as well:
    // the patch tests the inputs it has.
    if ((cur.stateBits >> 8) & 1) {
        c.set(4);
        c.estimate += 68;
    }
    if (alpha) c.entries = 1;
    if (fog) {
        c.set(3);
        c.entries += fog == 1 ? 3 : (fog == 2 || fog == 5) ? 4 : 5;
        if (j > 11) {
            c.estimate += 32;
            j -= 12;
        } else {
            c.estimate += 56;
            j = 0;
        }
    }
    if ((flags & 0x02) && (c.ds->pixelPatchBits & kPatch5Allowed)) {
        c.set(5);
        c.estimate += 1;
    }
    res.legacySamplerMask = uint16_t(c.samplerMasked(cur.legacySamplerMask));
    if (res.legacySamplerMask && c.ds->versionToken <= 0xFFFF01FF) {
        c.set(6);
        c.estimate += (j < 4 ? 15 : 7) * c.samples;
        j = j > 4 ? j - 4 : 0;
    }
    const uint32_t blend = (cur.stateBits >> 9) & 0xFF;
    if (blend) {
        c.set(22);
        c.estimate += c.gl ? 80 : 20 * bitCount(blend);
    }
    res.srgbDecodeMask = c.samplerMasked(cur.srgbDecodeMask);
    if (res.srgbDecodeMask) {
        c.set(19);
        c.estimate += c.samples * 2 * (j < 8 ? 28 : 20);
    }
    if (c.samplerMasked(cur.planeSamplerMask)) {
        c.set(21);
        c.entries += c.samples;
        c.estimate += c.samples * 8;
    }
    if (cur.flagsC & 0x02) {
        c.set(20);
        c.estimate += c.samples * 2;
    }
    if (cur.alphaInRedTargets | cur.alphaInGreenTargets | cur.clampTargets) {
        c.set(23);
        c.estimate += 4 * bitCount(cur.alphaInRedTargets | cur.alphaInGreenTargets | cur.clampTargets) + 4;
    }
    if (!c.gl) return;
    if (flags & 0x20) {
        c.set(7);
        c.estimate += 20;
    }
    if (flags & 0x40) {
        c.set(8);
        c.estimate += 13;
    }
    if (flags & 0x80) {
        c.set(9);
        c.entries += 2;
        c.estimate += 14;
    }
    if (cur.flagsB & 0x01) {
        c.set(10);
        c.estimate += 16;
    }
    if (cur.flagsB & 0x02) {
        c.set(11);
        c.estimate += c.samples * 45;
    }
    if (cur.threeComponentFetchMask) {
        c.set(12);
        c.estimate += c.samples * 10;
    }
    if (cur.pointCoordReplaceSlots) {
        c.set(13);
        c.estimate += c.base->inputRegCount + bitCount(cur.pointCoordReplaceSlots);
    }
    if (cur.flipY && (c.ds->pixelPatchBits & kPatch14Allowed)) c.set(14);
    if ((flags & 0x04) && (cur.colorTargetMask & ~c.base->outputMask)) {
        c.set(15);
        c.estimate += 32;
    }
    if (flags & 0x10) {
        c.set(16);
        c.estimate += c.samples * 16;
        c.entries += c.samples * 2;
    }
    if (flags & 0x08) c.set(17);
    if (cur.flagsC & 0x01) {
        c.set(18);
        c.entries += 2;
        c.estimate += 32;
    }
}

}  // namespace

SCM_EXPORT uint32_t scmNeedRecompile_v7q(ScmRecompileArgs* args, ScmDataStruct* ds) {
    if (!args || !ds || !ds->context || !ds->shaderInfo) return 0;
    const int stage = rcmpStageOf(ds->versionToken);
    if (stage < 0 || !args->currentKeys[stage] || !args->resolvedKeys[stage]) return 0;
    if ((ds->recompileFlags & kFromEuAssembly) && ds->context->optionValues[kNoRecompileEuAsmOption]) return 0;
    const ScmShaderInfo* base = ds->shaderInfo;
    Check c{args,
            ds,
            base,
            ds->context->clientKind == SCM_CLIENT_GL,
            int32_t(kRegisterFile) - int32_t(base->gprCount),
            ds->samplerInstrCount};
    c.estimate = base->codeSize / 16;
    void* cur = args->currentKeys[stage];
    void* res = args->resolvedKeys[stage];
    std::memcpy(res, cur, rcmpKeySize(stage));
    switch (stage) {
    case RCMP_STAGE_VERTEX:
        vertexRules(c, *static_cast<const RcmpVertexKey*>(cur), *static_cast<RcmpVertexKey*>(res));
        break;
    case RCMP_STAGE_GEOMETRY: geometryRules(c, *static_cast<ScmGeometryState*>(res)); break;
    case RCMP_STAGE_HULL: hullRules(c, *static_cast<ScmHullState*>(res)); break;
    case RCMP_STAGE_DOMAIN: domainRules(c, *static_cast<ScmDomainState*>(res)); break;
    case RCMP_STAGE_PIXEL:
        pixelRules(c, *static_cast<const ScmPixelState*>(cur), *static_cast<ScmPixelState*>(res));
        break;
    case RCMP_STAGE_COMPUTE:
        if (static_cast<const ScmComputeState*>(cur)->state & 0x01) {
            c.set(0);
            c.estimate += c.samples * 2;
        }
        break;
    default: return 0;
    }
    if (ds->recompileFlags & kHasCodePatches) c.entries += base->extraTable ? base->extraCount : 0;
    if (!c.mask) return 0;
    ds->recompile.patchMask = c.mask;
    ds->recompile.sizeEstimate = c.estimate;
    ds->recompile.extraPatchEntries = c.entries;
    return 1;
}
