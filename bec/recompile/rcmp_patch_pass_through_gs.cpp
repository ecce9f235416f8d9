// The geometry program the driver asks for when a draw needs a geometry
// stage the application did not give: every output of the previous stage is
// loaded for each vertex of the input primitive and emitted again. The
// fixed blocks order the vertices of the primitive from its position; a
// texture coordinate marked in the key's wrap word takes, between
// consecutive vertices, the shortest step on a coordinate that wraps at 1.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemTexCoord = 5;
constexpr uint64_t kLoad = 0x073200E000000000ull;           // ILD: slot, vertex
constexpr uint64_t kLoadIndexed = 0x073200E080000000ull;    // ILD: slot, vertex in a register
constexpr uint64_t kWait = 0x000000FD00000000ull;           // CHECK
constexpr uint64_t kMoveImmediate = 0x0000006000000000ull;  // MOVIMM
constexpr uint64_t kAdd = 0x0000001500000000ull;            // IADD
constexpr uint64_t kCompare = 0x0020D11940000000ull;        // ICMP P1 = a ... b
constexpr uint64_t kAddImmediate = 0x0020004300002000ull;   // IADDI
constexpr uint64_t kMultiply24 = 0x0000001100000000ull;     // IMUL24
constexpr uint64_t kFloatAdd = 0x0000000200000000ull;       // FADD
constexpr uint64_t kFloatMove = 0x0000003100000000ull;      // FMOV
constexpr uint64_t kZero = 0x00000052000004D0ull;           // MOV from the constant zero
constexpr uint64_t kEmit = 0x070E00E400000000ull;           // EMIT
constexpr uint64_t kJump = 0x000000FC00000000ull;           // JUMP: the end
constexpr uint32_t kLastOfRun = 54, kRegisterVertex = 31, kModifier = 48, kImm13 = 13;
constexpr uint32_t kNoOutputsTemps = 44;

// The primitive's first vertex indices and the order of its vertices.
constexpr uint64_t kOrderA[] = {
    0x0000006000000000ull, 0x00000160FFFFFFFFull, 0x0000043100000004ull, 0x0020D11940008004ull, 0x000002010D100001ull,
    0x0000D21950000002ull, 0x0200036000000000ull, 0x12000160FFFFFFFFull, 0x1220D11930004008ull, 0x120002010D100001ull,
    0x0000D46000000000ull, 0x1200D41950000002ull, 0x0000D36000000000ull, 0x1200D31920000002ull, 0x0420D11940009005ull,
    0x040002010D100001ull, 0x0000D26000000000ull, 0x0400D21950000002ull, 0x0000D16000000000ull, 0x0400D11920000002ull,
    0x0200036000000000ull, 0x0100036000000001ull, 0x0300036000000001ull,
};
// The same for the third vertex of a triangle.
constexpr uint64_t kOrderB[] = {
    0x0000043100000004ull, 0x0020D11940008004ull, 0x000002010D100001ull, 0x0000D21950000002ull, 0x12000160FFFFFFFFull,
    0x1220D11930004008ull, 0x120002010D100001ull, 0x0000D46000000000ull, 0x1200D41950000002ull, 0x0000D36000000000ull,
    0x1200D31920000002ull, 0x0420D11940009005ull, 0x040002010D100001ull, 0x0000D26000000000ull, 0x0400D21950000002ull,
    0x0000D16000000000ull, 0x0400D11920000002ull, 0x0100036000000002ull, 0x0300036000000002ull,
};
// Per component, d = B - A made the shortest step on a coordinate that
// wraps at 1 (d, d + 1 or d - 1), A kept: registers 0-3 A, 4-7 B, 8-11 the step.
constexpr uint64_t kWrapStep[] = {
    0x000C003100000000ull, 0x000C043100000004ull, 0x000C080202004000ull, 0x000C046000000000ull, 0x0000D10840004008ull,
    0x0000D20840004009ull, 0x0000D3084000400Aull, 0x0000D4084000400Bull, 0x000C043100000000ull, 0x000C00603F800000ull,
    0x000C0C0200008000ull, 0x000C000202008000ull, 0x00000C010D10000Cull, 0x00000D010D20100Dull, 0x00000E010D30200Eull,
    0x00000F010D40300Full, 0x000C003100000004ull, 0x0000D1084010C108ull, 0x0000D2084010D109ull, 0x0000D3084010E10Aull,
    0x0000D4084010F10Bull, 0x000008010D10C008ull, 0x000009010D20D009ull, 0x00000A010D30E00Aull, 0x00000B010D40F00Bull,
};
constexpr uint32_t kOrderRegs = 10, kWrapRegs = 20;

uint64_t withField(uint64_t w, uint32_t at, uint32_t bits, uint64_t v) {
    euSetField(w, at, bits, v);
    return w;
}
uint64_t op(uint64_t w, uint32_t dst, uint32_t src0) {
    return rcmpWithReg(rcmpWithReg(w, RCMP_DST, dst), RCMP_SRC0, src0);
}
uint64_t waitWord() { return withField(kWait, 21, 1, 1); }

// A block of fixed words with its registers 0..high moved up by `base`.
template <size_t N>
uint32_t insertShifted(RcmpRewrite& rw, const uint64_t (&block)[N], uint32_t high, uint32_t base) {
    const uint32_t at = rw.pos();
    for (uint64_t w : block) {
        rw.insert(w);
        // One word at a time: a rebuild past its room writes nowhere.
        rcmpShiftRegisters(rw.at(rw.pos() - 1), 0, 1, 0, high, base);
    }
    return at;
}

// The entries of the table's slot groups: runs of entries of one slot.
struct Groups {
    uint32_t count = 0;
    uint32_t first[64];  // table position of each group's first entry
    uint32_t size[64];
};

Groups groupsOf(const ScmComponentTable& t) {
    Groups g;
    for (uint32_t i = 0; t.entries && i < t.count; ++i) {
        if (i == 0 || t.entries[i].slot != t.entries[i - 1].slot) {
            if (g.count == 64) break;
            g.first[g.count] = i;
            g.size[g.count++] = 0;
        }
        ++g.size[g.count - 1];
    }
    return g;
}

uint32_t componentsOf(uint32_t entries) { return (entries > 4 ? 4 : entries) - 1; }

int32_t copyTable(ScmDataStruct* ds, const ScmComponentTable& from, ScmComponentTable& to) {
    void* p = nullptr;
    const uint64_t bytes = uint64_t(from.count) * sizeof(ScmComponentEntry);
    if (bytes && scmFailed(irAlloc(ds->context, bytes, &p))) return SCM_E_OUTOFMEMORY;
    if (bytes) std::memcpy(p, from.entries, bytes);
    irFree(ds->context, to.entries);
    to = from;
    to.entries = static_cast<ScmComponentEntry*>(p);
    return SCM_OK;
}

}  // namespace

void rcmpEmitGsInputBlock(RcmpRewrite& rw, const ScmComponentTable& in, uint32_t vertices, uint32_t wrapWord,
                          uint32_t slot, uint32_t firstComponent, uint32_t stride, uint32_t inputReg) {
    const uint32_t v = vertices < 1 ? 1 : vertices > 3 ? 3 : vertices;
    const uint32_t t = ((v * stride) % 64) * 4;
    if (!in.entries || firstComponent >= in.count) return;
    const ScmComponentEntry& head = in.entries[firstComponent];
    uint32_t more = 0, e = 1;
    for (uint32_t k = firstComponent + 1; k < in.count && k <= firstComponent + 3; ++k) {
        if (in.entries[k].slot != slot) break;
        ++more;
        e |= 1u << (in.entries[k].component & 3);
    }
    const uint32_t n = head.semanticIndex > 11 ? head.semanticIndex - 12u : head.semanticIndex;
    e &= (wrapWord >> ((4 * n) % 32)) & 0xF;
    if (!e) return;
    const uint64_t modifier = 16 * more + 2;
    auto load = [&](uint32_t dst, uint32_t vertexReg) {
        uint64_t w = op(kLoadIndexed, dst, slot);
        w = rcmpWithReg(w, RCMP_SRC1, vertexReg);
        w = withField(w, kRegisterVertex, 1, 1);
        return withField(w, kModifier, 8, modifier);
    };
    auto zero = [&](uint32_t dst) { return withField(rcmpWithReg(kZero, RCMP_DST, dst), RCMP_RPT, 2, 2 - more); };
    const uint32_t second = rw.pos() + 1;
    rw.insert(load(t + 12, t + 3));
    rw.insert(load(t + 16, t));
    if (v <= 2) {
        euSetField(*rw.at(second), kLastOfRun, 1, 1);
        rw.insert(withField(kWait, 16, 8, 0x20));
    }
    if (more <= 2) {
        rw.insert(zero(t + more + 13));
        rw.insert(zero(t + more + 17));
    }
    if (v == 3) {
        rw.insert(withField(load(t + 20, t + 1), kLastOfRun, 1, 1));
        rw.insert(withField(kWait, 16, 8, 0x20));
        if (more <= 2) rw.insert(zero(t + more + 21));
    }
    // The step from vertex 0 to each later vertex, added to vertex 0.
    const uint32_t b = (v * stride + 6) * 4;
    for (uint32_t later = 1; later < v; ++later) {
        const uint32_t at = insertShifted(rw, kWrapStep, kWrapRegs, b);
        *rw.at(at) = rcmpWithReg(*rw.at(at), RCMP_SRC0, t + 12);
        *rw.at(at + 1) = rcmpWithReg(*rw.at(at + 1), RCMP_SRC0, t + 12 + 4 * later);
        for (uint32_t l = 0; l < 4; ++l) {
            if (!((e >> l) & 1)) continue;
            uint64_t add = op(kFloatAdd, t + 12 + 4 * later + l, b + l);
            rw.insert(rcmpWithReg(add, RCMP_SRC1, b + 8 + l));
        }
    }
    // The adjusted coordinates stored over the loaded ones, through the
    // vertex's index.
    for (uint32_t g = 0; g + 1 < v; ++g) {
        rw.insert(withField(rcmpWithReg(kMoveImmediate, RCMP_DST, t + 7), 0, 32, 4 * stride));
        rw.insert(rcmpWithReg(op(kMultiply24, t + 6, t + g), RCMP_SRC1, t + 7));
        for (uint32_t k = 0; k < 4; ++k) {
            if (!((e >> k) & 1)) continue;
            rw.insert(withField(op(kAddImmediate, t + 7, t + 6), kImm13, 13, inputReg + k));
            rw.insert(withField(op(kFloatMove, t + 7, t + 16 + 4 * g + k), 49, 1, 1));
        }
    }
}

int32_t rcmpPatchBuildPassThroughGs(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                    uint32_t) {
    const auto* key = static_cast<const ScmGeometryState*>(args->resolvedKeys[RCMP_STAGE_GEOMETRY]);
    ScmShaderInfo* info = ds->shaderInfo;
    const ScmDataStruct* prev = args->previousStage;
    const ScmComponentTable none{};
    const ScmComponentTable& from = prev && prev->shaderInfo ? prev->shaderInfo->outputTable : none;
    if (scmFailed(copyTable(ds, from, info->inputTable)) || scmFailed(copyTable(ds, from, info->outputTable)))
        return SCM_E_OUTOFMEMORY;
    const uint32_t primitive = (ds->shaderProps[2] >> 20) & 0x3F;
    const uint32_t v = primitive == 1 ? 1 : primitive == 2 ? 2 : 3;
    ScmComponentTable& in = info->inputTable;
    const Groups g = groupsOf(in);
    const uint32_t n = g.count;
    // Each slot's components in the four registers of its group.
    for (uint32_t k = 0; k < g.count; ++k)
        for (uint32_t i = 0; i < g.size[k]; ++i)
            in.entries[g.first[k] + i].reg = uint8_t(4 * k + (in.entries[g.first[k] + i].component & 3));
    if (in.count) std::memcpy(info->outputTable.entries, in.entries, uint64_t(in.count) * sizeof(ScmComponentEntry));
    const uint32_t last = in.count ? in.entries[in.count - 1].slot : 0;

    RcmpRewrite rw(args, ds, work, words);
    for (uint32_t k = 0; k < g.count; ++k) {
        const uint32_t slot = in.entries[g.first[k]].slot;
        for (uint32_t vertex = 0; vertex < v; ++vertex) {
            uint64_t w = rcmpWithReg(op(kLoad, 4 * k + 4 * n * vertex, slot), RCMP_SRC1, vertex);
            rw.insert(withField(w, kModifier, 8, 16 * componentsOf(g.size[k]) + 2));
        }
    }
    uint32_t position = UINT32_MAX;
    for (uint32_t i = 0; i < in.count; ++i)
        if (in.entries[i].semantic == kSemPosition) {
            position = in.entries[i].slot;
            break;
        }
    const uint32_t base = 4 * v * n;
    // Without a position there is nothing to order the vertices by.
    if (position != UINT32_MAX) {
        rw.insert(rcmpWithReg(op(kLoad, base + 4, position), RCMP_SRC1, 0));
        rw.insert(withField(rcmpWithReg(op(kLoad, base + 8, position), RCMP_SRC1, 1), kLastOfRun, 1, 1));
        rw.insert(waitWord());
        insertShifted(rw, kOrderA, kOrderRegs, base);
        const uint32_t m = base;
        if (v == 3) {
            rw.insert(rcmpWithReg(op(kLoadIndexed, base + 4, position), RCMP_SRC1, m + 3));
            rw.insert(withField(rcmpWithReg(op(kLoad, base + 8, position), RCMP_SRC1, 2), kLastOfRun, 1, 1));
            rw.insert(waitWord());
            insertShifted(rw, kOrderB, kOrderRegs, base);
            rw.insert(withField(rcmpWithReg(kMoveImmediate, RCMP_DST, base + 4), 0, 32, 1));
            rw.insert(withField(rcmpWithReg(kMoveImmediate, RCMP_DST, m + 5), 0, 32, 3));
            rw.insert(rcmpWithReg(op(kAdd, m, m + 3), RCMP_SRC1, base + 4));
            const uint64_t wrap = withField(kCompare, 30, 1, 1);
            rw.insert(rcmpWithReg(rcmpWithReg(wrap, RCMP_SRC0, m), RCMP_SRC1, m + 5));
            rw.insert(withField(rcmpWithReg(kMoveImmediate, RCMP_DST, m), 56, 8, 0x11));
            rw.insert(rcmpWithReg(op(kAdd, m + 1, m), RCMP_SRC1, base + 4));
            rw.insert(rcmpWithReg(rcmpWithReg(wrap, RCMP_SRC0, m + 1), RCMP_SRC1, m + 5));
            rw.insert(withField(rcmpWithReg(kMoveImmediate, RCMP_DST, m + 1), 56, 8, 0x11));
        } else {
            rw.insert(withField(op(kAddImmediate, base, base + 3), 8, 8, 0x30));
        }
    }
    const uint32_t wrapWord = key ? key->passThroughProgram : 0;
    for (uint32_t k = 0; k < g.count; ++k) {
        const ScmComponentEntry& e = in.entries[g.first[k]];
        if (e.semantic == kSemTexCoord) rcmpEmitGsInputBlock(rw, in, v, wrapWord, e.slot, g.first[k], n, 4 * k);
    }
    for (uint32_t vertex = 0; vertex < v; ++vertex) {
        for (uint32_t k = 0; k < g.count; ++k) {
            uint64_t w = op(kEmit, in.entries[g.first[k]].slot, 4 * k + 4 * n * vertex);
            w = withField(w, kModifier, 8, 4 * componentsOf(g.size[k]) + 2);
            if (k + 1 == g.count) w = withField(w, kLastOfRun, 1, 1);
            rw.insert(w);
        }
    }
    rw.insert(kJump);
    // Nothing of the old program is left for a branch or an immediate to name.
    work->fixupCount = 0;
    info->extraCount = 0;
    work->inputCount = work->outputCount = last + 1;
    work->tempRegs = in.count ? (v * last + 11) * 4 : kNoOutputsTemps;
    return rw.finish();
}
