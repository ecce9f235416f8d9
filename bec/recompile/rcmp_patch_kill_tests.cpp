// Fixed-function pixel tests added in front of a pixel shader: the kill on
// negative clip distances, the polygon stipple (sampled or fetched), the
// point-coordinate kill and the line stipple. Each folds its result into the
// live-pixel mask before the program runs. Inputs a test needs and the
// shader lacks are added as register groups above every existing input, so
// nothing the unchanged program reads moves; the test reads them before the
// program writes any register, and its own registers start right above the
// inputs for the same reason.
#include <algorithm>

#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_context.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemClipDistance = 20, kSemW = 32, kSemPointCoord = 55, kSemLineDistance = 68;
constexpr uint32_t kInputSlots = 53, kOwnWSlot = 48, kNone = UINT32_MAX;
constexpr uint8_t kAddedEntry = 0x05;
// An added input interpolated in the window, without perspective.
constexpr uint8_t kWindowLinearEntry = 0x01;
constexpr uint8_t kWPlacedByPatch = 0x02, kFogFromW = 0x20;
constexpr uint32_t kPatternSlot = 15;
constexpr uint32_t kClipDistanceEnables = 8;
constexpr uint32_t kStippleOffsetsKind = 15, kLineStippleKind = 17;

constexpr uint64_t kAndMask = 0x0000D71D000000D7ull;    // AND P7 = P7 & r
constexpr uint64_t kEmitMask = 0x004200EA000000D7ull;   // EMITMSK P7
constexpr uint64_t kIfAllDead = 0x000C00F8000010D7ull;  // IFALL !P7
constexpr uint64_t kWaitSample = 0x000000FD00002000ull;
constexpr uint64_t kWaitFunction = 0x000000FD00004000ull;

// Polygon stipple: texel (x / 32, y / 32) of slot 15, kept where >= 0.5.
constexpr uint64_t kStipple[] = {
    0x000006603D000000ull,  // MOVIMM r6 = 1/32
    0x0000000300006000ull,  // FMUL r0 = x x r6
    0x0000010300006001ull,  // FMUL r1 = y x r6
    0x074402C001800000ull,  // SAMP r2 from (r0, r1)
    kWaitSample,
    0x00000460BF000000ull,  // MOVIMM r4 = -0.5
    0x0004020200104002ull,  // FADD r2 = r2 + r4
    0x0000006000000000ull,  // MOVIMM r0 = 0
    0x0000000830000002ull,  // FCMP r0 = r2 >= r0
    kAndMask,
};
// Polygon stipple by fetch: texel (x - offX, y - offY) as integers.
constexpr uint64_t kStippleFetch[] = {
    0x0000046000000000ull,  // MOVIMM r4 = window x offset (the driver's)
    0x0000056000000000ull,  // MOVIMM r5 = window y offset
    0x0004000201004000ull,  // FADD r0, r1 = x, y - r4, r5
    0x0000026000000000ull,  // MOVIMM r2 = 0
    0x0064003502F00000ull,  // FPTFX r0, r1
    0x074802C401800000ull,  // SAMP_LD r2 from (r0, r1)
    kWaitSample,           0x00000460BF000000ull, 0x0004020200104002ull,
    0x0000006000000000ull, 0x0000000830000002ull, kAndMask,
};
// Point-coordinate kill: texel (point coordinate x w) of slot 15.
constexpr uint64_t kPointKill[] = {
    0x004002F000000000ull,  // RCP r2 = 1 / w input
    kWaitFunction,
    0x0000000300002004ull,  // FMUL r0 = x x r2
    0x0000010300002005ull,  // FMUL r1 = y x r2
    0x074404C001800000ull,  // SAMP r4 from (r0, r1)
    kWaitSample,
    0x00000160BF000000ull,  // MOVIMM r1 = -0.5
    0x0004040200101004ull,  // FADD r4 = r4 + r1
    0x0000006000000000ull,
    0x0000000830000004ull,  // FCMP r0 = r4 >= r0
    kAndMask,
};
// Line stipple: bit (floor(distance / factor) mod 16) of the pattern. The
// distance is interpolated in the window, without perspective: GL counts a
// line's pixels evenly along it however far its ends lie.
constexpr uint64_t kLineStipple[] = {
    0x0000016000000000ull,  // MOVIMM r1 = factor (the driver's)
    0x0000026000000000ull,  // MOVIMM r2 = pattern (the driver's)
    0x004001F000000001ull,  // RCP r1 = 1 / r1
    0x0000000300001000ull,  // FMUL r0 = line distance x r1
    0x0000003202000000ull,  // ROUND r0
    0x000001603D800000ull,  // MOVIMM r1 = 1/16
    0x0000030300001000ull,  // FMUL r3 = r0 x r1
    0x0000033206000003ull,  // ROUND r3
    0x00000160C1800000ull,  // MOVIMM r1 = -16
    0x0000007000003001ull,  // FMAD r0 = r1 x r3 + r0: the index modulo 16
    0x000001600000FFFFull,  // MOVIMM r1 = 0xFFFF
    0x0000021D00001002ull,  // AND r2 = r2 & r1
    0x0000016000000001ull,  // MOVIMM r1 = 1
    0x0000003502F80000ull,  // FPTFX r0
    0x0000011A00000001ull,  // SHL r1 = r1 << r0
    0x0000011D00002001ull,  // AND r1 = r1 & r2
    0x00000119504D0001ull,  // ICMP r1 = r1 != 0
    0x0000D71D000010D7ull,  // AND P7 = P7 & r1
};

constexpr uint64_t kClipReciprocal = 0x004001F000000003ull;  // RCP W = 1 / w input
constexpr uint64_t kClipZero = 0x0000026000000000ull;        // MOVIMM W + 1 = 0
constexpr uint64_t kClipScale = 0x0000000300001000ull;       // FMUL D = D x W
constexpr uint64_t kClipCompare = 0x0000000830002000ull;     // FCMP D = D >= 0

uint32_t freeSlot(uint64_t mask, uint32_t from = 0) {
    for (uint32_t s = from; s < kInputSlots; ++s)
        if (!((mask >> s) & 1)) return s;
    return kInputSlots;
}

bool isFirstExport(uint64_t w) {
    if (euLinkOf(w) == EU_LINK_EXTENSION || rcmpReg(w, RCMP_DST) != 0) return false;
    const uint32_t k = rcmpKey(w);
    return k == (EU_EMITCLR >> 20) || k == (EU_EMITMSK >> 20) || k == (EU_EMITALPHA >> 20);
}

struct KillTest {
    ScmRecompileArgs* args;
    ScmDataStruct* ds;
    ScmRecompileWork* work;
    uint64_t* words;

    ScmShaderInfo* info() { return ds->shaderInfo; }
    ScmComponentTable& inputs() { return info()->inputTable; }
    uint32_t newGroup() { return 4 * work->inputCount++; }
    int32_t add(uint32_t semantic, uint32_t reg, uint32_t slot, uint32_t component, uint32_t index = 0,
                uint8_t flags = kAddedEntry) {
        ScmComponentEntry e{};
        e.flags = flags;
        e.semantic = semantic;
        e.semanticIndex = uint8_t(index);
        e.reg = uint8_t(reg);
        e.slot = uint8_t(slot);
        e.component = uint8_t(component);
        return rcmpAppendComponentEntry(ds, &inputs(), e) < 0 ? SCM_E_OUTOFMEMORY : SCM_OK;
    }
    uint32_t regOf(int32_t i) { return i >= 0 ? inputs().entries[i].reg : kNone; }
    // The w input (its value is 1 / w).
    int32_t wInput() {
        int32_t i = rcmpFindInput(inputs(), kSemW, 3);
        if (i < 0) i = rcmpFindInput(inputs(), kSemW, 0);
        if (i < 0) i = rcmpFindInput(inputs(), kSemPosition, 3);
        return i;
    }
    uint32_t firstFree() {
        // Test registers start above the inputs: at the program's start no
        // other register holds anything.
        return 4 * work->inputCount;
    }
    bool emitsMask(uint16_t mask) const {
        const uint8_t* p = ds->shaderInfo->props;
        return (uint16_t(p[0] | p[1] << 8) & mask) != 0;
    }

    // The block at the front, its registers 0..high moved to `base`.
    void block(RcmpRewrite& rw, const uint64_t* code, uint32_t n, uint32_t high, uint32_t base) {
        const uint32_t first = rw.pos();
        for (uint32_t i = 0; i < n; ++i) rw.insert(code[i]);
        if (rw.failed()) return;
        rcmpShiftRegisters(rw.at(0), first, rw.pos(), 0, high, base);
    }
    void setSource(RcmpRewrite& rw, uint32_t at, uint32_t field, uint32_t reg) {
        *rw.at(at) = rcmpWithReg(*rw.at(at), field, reg);
    }
    void patternSlots(RcmpRewrite& rw, uint32_t at) {
        uint64_t& w = *rw.at(at);
        euSetField(w, 12, 4, kPatternSlot);
        euSetField(w, 16, 7, kPatternSlot);
    }
    // The mask export the shader lacks, and a branch over the program for
    // groups whose pixels all died (to the first export).
    int32_t tail(RcmpRewrite& rw, uint16_t emitsMaskBits, bool earlyOut, uint32_t* branch) {
        if (!emitsMask(emitsMaskBits)) {
            rw.insert(kEmitMask);
            info()->props[0] |= 0x04;
            info()->props[1] |= 0x01;
        }
        *branch = kNone;
        if (!earlyOut) return SCM_OK;
        bool hasExport = false;
        for (uint32_t i = 0; i < rw.oldCount() && !hasExport; ++i) hasExport = isFirstExport(rw.old(i));
        if (!hasExport) return SCM_OK;
        ScmFixupRecord* f = euAppendFixup(ds, &work->fixups, &work->fixupCount, &work->fixupCapacity);
        if (!f) return SCM_E_OUTOFMEMORY;
        f->instrIndex = rw.pos();
        f->instrIndexMoved = 1;
        f->targetIndex = kNone;
        *branch = work->fixupCount - 1;
        rw.insert(kIfAllDead);
        return SCM_OK;
    }
    // The old program; the branch lands on its first export.
    void program(RcmpRewrite& rw, uint32_t branch) {
        bool targetSet = branch == kNone;
        for (uint32_t i = 0; i < rw.oldCount(); ++i) {
            if (!targetSet && isFirstExport(rw.old(i))) {
                // The fixup list may have moved while it grew.
                ScmFixupRecord& f = work->fixups[branch];
                f.targetIndex = rw.pos();
                f.targetIndexMoved = 1;
                targetSet = true;
            }
            rw.copy(i);
        }
    }
    void coverRegisters(uint32_t top) {
        if (work->tempRegs < top) work->tempRegs = top;
        if (work->tempRegs < 4 * work->inputCount) work->tempRegs = 4 * work->inputCount;
    }
    // The end every kill test shares: the mask export and the branch, the
    // old program, and registers up to `top` kept.
    int32_t end(RcmpRewrite& rw, uint16_t emitsMaskBits, bool earlyOut, uint32_t top) {
        uint32_t branch = kNone;
        if (scmFailed(tail(rw, emitsMaskBits, earlyOut, &branch))) return SCM_E_OUTOFMEMORY;
        program(rw, branch);
        coverRegisters(top);
        return rw.finish();
    }

    // x and y of the window position: the position input, else the w
    // input's group, else a group of their own (with a w input when none).
    int32_t positionXY(uint32_t* x) {
        const int32_t px = rcmpFindInput(inputs(), kSemPosition, 0), py = rcmpFindInput(inputs(), kSemPosition, 1);
        if (px >= 0 && py >= 0 && regOf(py) == regOf(px) + 1) {
            *x = regOf(px);
            return SCM_OK;
        }
        const int32_t w = wInput();
        if (w >= 0 && !(info()->props[2] & kWPlacedByPatch) && inputs().entries[w].component == 3) {
            const ScmComponentEntry e = inputs().entries[w];
            *x = e.reg - 3;
            if (scmFailed(add(kSemPosition, e.reg - 3, e.slot, 0)) ||
                scmFailed(add(kSemPosition, e.reg - 2, e.slot, 1)))
                return SCM_E_OUTOFMEMORY;
            return SCM_OK;
        }
        const uint32_t g = newGroup(), slot = freeSlot(inputs().slotMask);
        *x = g;
        if (scmFailed(add(kSemPosition, g, slot, 0)) || scmFailed(add(kSemPosition, g + 1, slot, 1)))
            return SCM_E_OUTOFMEMORY;
        if (w < 0 && scmFailed(add(kSemW, g + 3, slot, 3))) return SCM_E_OUTOFMEMORY;
        return SCM_OK;
    }
};

constexpr uint16_t kEmitsOrKills = 0x010C;
constexpr uint16_t kEmitsMaskOnly = 0x0100;

}  // namespace

int32_t rcmpPatchPolygonStipple(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                uint32_t) {
    KillTest k{args, ds, work, words};
    uint32_t x = 0;
    if (scmFailed(k.positionXY(&x))) return SCM_E_OUTOFMEMORY;
    const uint32_t t = k.firstFree();
    RcmpRewrite rw(args, ds, work, words);
    const uint32_t at = rw.pos();
    k.block(rw, kStipple, sizeof kStipple / 8, 6, t);
    k.setSource(rw, at + 1, RCMP_SRC0, x);
    k.setSource(rw, at + 2, RCMP_SRC0, x + 1);
    k.patternSlots(rw, at + 3);
    return k.end(rw, kEmitsOrKills, false, t + 8);
}

int32_t rcmpPatchPolygonStippleFetch(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                     uint32_t) {
    KillTest k{args, ds, work, words};
    uint32_t x = 0;
    if (scmFailed(k.positionXY(&x))) return SCM_E_OUTOFMEMORY;
    const uint32_t t = k.firstFree();
    RcmpRewrite rw(args, ds, work, words);
    const uint32_t at = rw.pos();
    k.block(rw, kStippleFetch, sizeof kStippleFetch / 8, 6, t);
    k.setSource(rw, at + 2, RCMP_SRC0, x);
    k.patternSlots(rw, at + 5);
    if (scmFailed(rcmpAddCodePatch(ds, work, kStippleOffsetsKind, at, 2, 0)) ||
        scmFailed(rcmpAddCodePatch(ds, work, kStippleOffsetsKind, at + 1, 2, 0)))
        return SCM_E_OUTOFMEMORY;
    return k.end(rw, kEmitsOrKills, false, t + 8);
}

int32_t rcmpPatchPointCoordKill(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                uint32_t) {
    KillTest k{args, ds, work, words};
    ScmComponentTable& in = k.inputs();
    const int32_t px = rcmpFindInput(in, kSemPointCoord, 0), py = rcmpFindInput(in, kSemPointCoord, 1);
    uint32_t x = 0;
    if (px >= 0 && py >= 0 && k.regOf(py) == k.regOf(px) + 1) {
        x = k.regOf(px);
    } else {
        const uint32_t g = k.newGroup(), slot = freeSlot(in.slotMask);
        x = g;
        if (scmFailed(k.add(kSemPointCoord, g, slot, 0)) || scmFailed(k.add(kSemPointCoord, g + 1, slot, 1)))
            return SCM_E_OUTOFMEMORY;
    }
    int32_t wi = k.wInput();
    uint32_t w = k.regOf(wi);
    if (wi < 0) {
        w = k.newGroup() + 3;
        if (scmFailed(k.add(kSemW, w, kOwnWSlot, 3))) return SCM_E_OUTOFMEMORY;
    }
    const uint32_t t = k.firstFree();
    RcmpRewrite rw(args, ds, work, words);
    const uint32_t at = rw.pos();
    k.block(rw, kPointKill, sizeof kPointKill / 8, 7, t);
    k.setSource(rw, at, RCMP_SRC0, w);
    k.setSource(rw, at + 2, RCMP_SRC0, x);
    k.setSource(rw, at + 3, RCMP_SRC0, x + 1);
    k.patternSlots(rw, at + 4);
    return k.end(rw, kEmitsOrKills, false, t + 8);
}

int32_t rcmpPatchLineStipple(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                             uint32_t) {
    KillTest k{args, ds, work, words};
    ScmComponentTable& in = k.inputs();
    const uint32_t g = k.newGroup();
    uint32_t slot = freeSlot(in.slotMask);
    if (slot >= kInputSlots) slot = kInputSlots;
    if (scmFailed(k.add(kSemLineDistance, g, slot, 0, 0, kWindowLinearEntry))) return SCM_E_OUTOFMEMORY;
    const uint32_t t = k.firstFree();
    const bool gl = ds->context->clientKind == SCM_CLIENT_GL;
    RcmpRewrite rw(args, ds, work, words);
    const uint32_t at = rw.pos();
    k.block(rw, kLineStipple, sizeof kLineStipple / 8, 4, t);
    k.setSource(rw, at + 3, RCMP_SRC0, g);
    if (scmFailed(rcmpAddCodePatch(ds, work, kLineStippleKind, at, 2, 0, gl)) ||
        scmFailed(rcmpAddCodePatch(ds, work, kLineStippleKind, at + 1, 2, 0, gl)))
        return SCM_E_OUTOFMEMORY;
    return k.end(rw, kEmitsOrKills, true, t + 8);
}

int32_t rcmpPatchClipDistances(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                               uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    if (!key) return SCM_OK;
    KillTest k{args, ds, work, words};
    // Each distance with the output of the stage before that holds it.
    struct Distance {
        uint32_t index, component, output;
    } d[8];
    uint32_t n = 0;
    if (!((key->stateBits >> 8) & 1)) {
        const uint32_t planes = (key->clipState >> 4) & 0x3F;
        for (uint32_t p = 0; p < 6; ++p)
            if ((planes >> p) & 1) {
                d[n] = {n, n % 4, n / 4};
                ++n;
            }
    } else if (const ScmDataStruct* before = args->geometryStage ? args->geometryStage
                                             : args->domainStage ? args->domainStage
                                                                 : args->previousStage;
               before && before->shaderInfo) {
        const ScmComponentTable& out = before->shaderInfo->outputTable;
        const bool gl = ds->context->clientKind == SCM_CLIENT_GL;
        // Distance k is the k-th clip-distance output in table order; the
        // enables cover eight of them, the bits above them in the word are
        // other state.
        uint32_t bit = 0;
        for (uint32_t i = 0; out.entries && i < out.count && n < 8; ++i) {
            const ScmComponentEntry& e = out.entries[i];
            if (e.semantic != kSemClipDistance) continue;
            const bool enabled = bit < kClipDistanceEnables && ((key->stateBits >> bit) & 1);
            ++bit;
            if (gl && !enabled) continue;
            d[n++] = {e.slot, e.component, e.slot};
        }
    }
    if (!n) return SCM_OK;

    // A distance the shader reads itself is tested in its own register.
    // The others get groups of their own, in the first free slots: one
    // group for the distances of one output of the stage before, each in
    // the component it has there, since the link hands an output's
    // components on at their distances from its lowest.
    ScmComponentTable& in = k.inputs();
    uint32_t reg[8];
    bool own[8] = {};
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; in.entries && j < in.count && !own[i]; ++j) {
            const ScmComponentEntry& e = in.entries[j];
            if (e.semantic != kSemClipDistance || e.semanticIndex != d[i].index || e.component != d[i].component)
                continue;
            own[i] = true;
            reg[i] = e.reg;
        }
    uint32_t groupOutput[8], groupReg[8], groupSlot[8], groups = 0;
    uint64_t slotsTaken = in.slotMask;
    for (uint32_t i = 0; i < n; ++i) {
        if (own[i]) continue;
        uint32_t g = 0;
        while (g < groups && groupOutput[g] != d[i].output) ++g;
        if (g == groups) {
            groupOutput[g] = d[i].output;
            groupReg[g] = k.newGroup();
            groupSlot[g] = freeSlot(slotsTaken);
            if (groupSlot[g] < kInputSlots) slotsTaken |= 1ull << groupSlot[g];
            ++groups;
        }
        reg[i] = groupReg[g] + d[i].component;
        if (scmFailed(k.add(kSemClipDistance, reg[i], groupSlot[g], d[i].component, d[i].index)))
            return SCM_E_OUTOFMEMORY;
    }
    const bool anyOwn = std::any_of(own, own + n, [](bool b) { return b; });
    int32_t wi = k.wInput();
    uint32_t w = k.regOf(wi);
    if (wi < 0) {
        const int32_t pos = rcmpFindInput(in, kSemPosition, 0);
        const uint32_t g = k.newGroup();
        w = g + 3;
        if (scmFailed(k.add(kSemW, w, pos >= 0 ? in.entries[pos].slot : kOwnWSlot, 3))) return SCM_E_OUTOFMEMORY;
    }
    const uint32_t t = k.firstFree();
    RcmpRewrite rw(args, ds, work, words);
    rw.insert(rcmpWithReg(rcmpWithReg(kClipReciprocal, RCMP_DST, t), RCMP_SRC0, w));
    rw.insert(rcmpWithReg(kClipZero, RCMP_DST, t + 1));
    rw.insert(kWaitFunction);
    for (uint32_t i = 0; i < n; ++i) {
        // An input the program reads keeps its value: its test works in
        // the register after the two temporaries.
        const uint32_t r = own[i] ? t + 2 : reg[i];
        uint64_t m = rcmpWithReg(rcmpWithReg(rcmpWithReg(kClipScale, RCMP_DST, r), RCMP_SRC0, reg[i]), RCMP_SRC1, t);
        uint64_t c = rcmpWithReg(rcmpWithReg(rcmpWithReg(kClipCompare, RCMP_DST, r), RCMP_SRC0, r), RCMP_SRC1, t + 1);
        rw.insert(m);
        rw.insert(c);
        rw.insert(rcmpWithReg(kAndMask, RCMP_SRC1, r));
    }
    return k.end(rw, kEmitsMaskOnly, true, anyOwn ? t + 3 : t + 2);
}
