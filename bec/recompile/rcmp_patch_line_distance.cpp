// The line distance of the strips a geometry program emits, for the line
// stipple's kill in the fragment stage: at every vertex of stream 0 the
// window distance from the strip's previous vertex is added to a running
// count, and the count goes out as one more output (semantic 68), which the
// kill reads as the vertex stage's copy of it. The count starts again at
// every cut and at every invocation, as a strip does.
//
// Each step is the longer axis of the step in the window, truncated, with
// both ends first put on the rasterizer's grid of 1/256 of a pixel: the
// measure the vertex stage's strips get from the driver, so that the two
// roads stipple alike. The window's offset cancels out of every step, so
// the key carries only the viewport's half width and half height. A program
// that picks a viewport per primitive measures each line by the viewport of
// its provoking vertex: the key then names the driver's table of the
// viewports' half sizes, which the driver writes into moves the prologue
// leaves for it. A vertex at or behind the eye has no window place and
// gives a meaningless step.
#include <cstring>
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_asm.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/scm_context.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemGlPosition = 33, kSemViewportIndex = 23, kSemLineDistance = 68;
// Key bits: the half sizes by viewport; the line's first vertex provokes.
constexpr uint16_t kByViewport = 1u << 11, kFirstVertexProvokes = 1u << 12;
constexpr uint32_t kViewports = 16;
// A move the driver fills with a viewport's half size in grid steps; the
// entry's kind byte is 2 x the viewport + the axis.
constexpr uint32_t kViewportHalfKind = 19;
constexpr uint8_t kAddedEntry = 0x05;  // added by a patch, interpolated
constexpr uint64_t kEmit = 0x070E00E400000000ull;
constexpr uint8_t kEmitOneComponent = 0x02;
constexpr uint32_t kOutputSlots = 48, kNoSlot = 255, kSlotBits = 6;
constexpr uint32_t kStreamField = 26, kVertexEndField = 54;
constexpr uint32_t kZero = 208, kPredefinedLast = 217;  // the predefined constants (source select 1)
constexpr uint32_t kGridSteps = 256;
constexpr uint32_t kOne = 1;
constexpr uint32_t kRegs = 12;  // eight, then a group of four for the position
// By viewport: a group of four for the viewport index's output slot, the
// previous vertex's index, the line's half sizes, then the table.
constexpr uint32_t kViewportRegs = 8 + 2 * kViewports;

uint32_t floatBits(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

uint32_t lowestFree(uint64_t mask) {
    for (uint32_t s = 0; s < kOutputSlots; ++s)
        if (!((mask >> s) & 1)) return s;
    return kNoSlot;
}

// The handler's registers past the program's own: the previous vertex's
// window place (in grid steps), the count, the flag that the next vertex
// starts a strip (nonzero bits), four of scratch, and the vertex's
// position as its components are written.
struct Regs {
    uint32_t prevX, prevY, count, restart, s0, s1, s2, s3, pos;
    // By viewport (prevX and prevY then hold the previous vertex's place
    // before the viewport's scale).
    uint32_t viewportSlot, viewportComponent, prevViewport, halfW, halfH, table;
};

bool isStreamZero(uint64_t w) { return euField(w, kStreamField, 2) == 0; }
bool isEmitWord(uint64_t w, uint32_t op) { return euLinkOf(w) != EU_LINK_EXTENSION && rcmpKey(w) == (op >> 20); }

// An EMITCUT that ends its strip: the one that ends a vertex, or one that
// writes nothing, its source neither a register of the file, a forwarded
// value nor a predefined constant other than the zero a bare cut names.
bool endsStrip(uint64_t w) {
    if (!isEmitWord(w, EU_EMITCUT) || !isStreamZero(w)) return false;
    if (euField(w, kVertexEndField, 1)) return true;
    const uint32_t src = rcmpReg(w, RCMP_SRC0);
    const bool constant = euField(w, RCMP_S0S, 2) == 1;
    if (src < RCMP_FIRST_SPECIAL || src == EU_REG_SFWDD || src == EU_REG_IFWD) return false;
    return !(constant && src > kZero && src <= kPredefinedLast);
}

// Adds the step on the grid in s0 (x) and s1 (y), in whole pixels
// truncated, to the count by its longer axis; a strip's first vertex has 0.
void addStep(RcmpAsm& a, const Regs& r) {
    a.imm(r.s2, floatBits(1.0f / float(kGridSteps)));
    a.two(RCMP_OP_FMUL, r.s0, RcmpSrc{r.s0}, RcmpSrc{r.s2});
    a.two(RCMP_OP_FMUL, r.s1, RcmpSrc{r.s1}, RcmpSrc{r.s2});
    a.round(r.s0, RcmpSrc{r.s0}, RCMP_ROUND_TOWARD_ZERO);
    a.round(r.s1, RcmpSrc{r.s1}, RCMP_ROUND_TOWARD_ZERO);
    a.two(RCMP_OP_FMAX, r.s0, RcmpSrc{r.s0}, rcmpNeg(RcmpSrc{r.s0}));
    a.two(RCMP_OP_FMAX, r.s1, RcmpSrc{r.s1}, rcmpNeg(RcmpSrc{r.s1}));
    a.two(RCMP_OP_FMAX, r.s0, RcmpSrc{r.s0}, RcmpSrc{r.s1});
    a.two(RCMP_OP_FADD, r.s0, RcmpSrc{r.count}, RcmpSrc{r.s0});
    a.sel(r.count, r.restart, rcmpConstant(kZero), RcmpSrc{r.s0});
    a.imm(r.restart, 0);
}

// The count at the vertex whose position is in `pos` (its w in component 3).
void measure(RcmpAsm& a, const Regs& r, uint32_t pos, float halfWidth, float halfHeight) {
    a.special(RCMP_OP_RCP, r.s0, rcmpComponent(pos, 3));
    // The window place on the grid, less the viewport's offset.
    a.imm(r.s1, floatBits(halfWidth * float(kGridSteps)));
    a.two(RCMP_OP_FMUL, r.s2, RcmpSrc{rcmpComponent(pos, 0)}, RcmpSrc{r.s0});
    a.two(RCMP_OP_FMUL, r.s2, RcmpSrc{r.s2}, RcmpSrc{r.s1});
    a.round(r.s2, RcmpSrc{r.s2}, RCMP_ROUND_NEAREST_EVEN);
    a.imm(r.s1, floatBits(halfHeight * float(kGridSteps)));
    a.two(RCMP_OP_FMUL, r.s3, RcmpSrc{rcmpComponent(pos, 1)}, RcmpSrc{r.s0});
    a.two(RCMP_OP_FMUL, r.s3, RcmpSrc{r.s3}, RcmpSrc{r.s1});
    a.round(r.s3, RcmpSrc{r.s3}, RCMP_ROUND_NEAREST_EVEN);
    // The step from the previous vertex in whole pixels, truncated.
    a.two(RCMP_OP_FADD, r.s0, RcmpSrc{r.s2}, rcmpNeg(RcmpSrc{r.prevX}));
    a.two(RCMP_OP_FADD, r.s1, RcmpSrc{r.s3}, rcmpNeg(RcmpSrc{r.prevY}));
    a.one(RCMP_OP_FMOV, r.prevX, RcmpSrc{r.s2});
    a.one(RCMP_OP_FMOV, r.prevY, RcmpSrc{r.s3});
    addStep(a, r);
}

// The count at the vertex whose position is in `pos`, each line measured by
// the half sizes of its provoking vertex's viewport: both ends are put on
// the grid by the same viewport, as the rasterizer places them. An index
// past the table takes the first viewport, as the rasterizer does.
void measureByViewport(RcmpAsm& a, const Regs& r, uint32_t pos, bool firstProvokes) {
    a.special(RCMP_OP_RCP, r.s0, rcmpComponent(pos, 3));
    a.two(RCMP_OP_FMUL, r.s2, RcmpSrc{rcmpComponent(pos, 0)}, RcmpSrc{r.s0});
    a.two(RCMP_OP_FMUL, r.s3, RcmpSrc{rcmpComponent(pos, 1)}, RcmpSrc{r.s0});
    const uint32_t index = firstProvokes ? r.prevViewport : r.viewportSlot + r.viewportComponent;
    a.one(RCMP_OP_FMOV, r.halfW, RcmpSrc{r.table});
    a.one(RCMP_OP_FMOV, r.halfH, RcmpSrc{r.table + 1});
    for (uint32_t v = 1; v < kViewports; ++v) {
        a.imm(r.s1, v);
        a.two(RCMP_OP_XOR, r.s1, RcmpSrc{index}, RcmpSrc{r.s1});
        a.sel(r.halfW, r.s1, RcmpSrc{r.halfW}, RcmpSrc{r.table + 2 * v});
        a.sel(r.halfH, r.s1, RcmpSrc{r.halfH}, RcmpSrc{r.table + 2 * v + 1});
    }
    if (firstProvokes) a.one(RCMP_OP_FMOV, r.prevViewport, RcmpSrc{r.viewportSlot + r.viewportComponent});
    // The step on the grid, both ends by the line's viewport.
    a.two(RCMP_OP_FMUL, r.s0, RcmpSrc{r.s2}, RcmpSrc{r.halfW});
    a.round(r.s0, RcmpSrc{r.s0}, RCMP_ROUND_NEAREST_EVEN);
    a.two(RCMP_OP_FMUL, r.s1, RcmpSrc{r.prevX}, RcmpSrc{r.halfW});
    a.round(r.s1, RcmpSrc{r.s1}, RCMP_ROUND_NEAREST_EVEN);
    a.two(RCMP_OP_FADD, r.s0, RcmpSrc{r.s0}, rcmpNeg(RcmpSrc{r.s1}));
    a.one(RCMP_OP_FMOV, r.prevX, RcmpSrc{r.s2});
    a.two(RCMP_OP_FMUL, r.s2, RcmpSrc{r.s3}, RcmpSrc{r.halfH});
    a.round(r.s2, RcmpSrc{r.s2}, RCMP_ROUND_NEAREST_EVEN);
    a.two(RCMP_OP_FMUL, r.s1, RcmpSrc{r.prevY}, RcmpSrc{r.halfH});
    a.round(r.s1, RcmpSrc{r.s1}, RCMP_ROUND_NEAREST_EVEN);
    a.two(RCMP_OP_FADD, r.s1, RcmpSrc{r.s2}, rcmpNeg(RcmpSrc{r.s1}));
    a.one(RCMP_OP_FMOV, r.prevY, RcmpSrc{r.s3});
    addStep(a, r);
}

// A word that reads a forwarded value in one of its source fields.
bool readsForwarded(uint64_t w) {
    for (uint32_t field : {RCMP_SRC0, RCMP_SRC1, RCMP_SRC2}) {
        const uint32_t reg = rcmpReg(w, field);
        if (reg == EU_REG_SFWDD || reg == EU_REG_IFWD) return true;
    }
    return false;
}

// The words inserted since `from` run where the emit they serve runs: under
// its predicate (the waits stay unconditional).
void predicate(RcmpRewrite& rw, uint32_t from, uint32_t pred) {
    for (uint32_t p = from; p < rw.pos(); ++p) {
        uint64_t* w = rw.at(p);
        if (rcmpKey(*w) != (EU_CHECK >> 20)) euSetField(*w, RCMP_PRED, 5, pred);
    }
}

// The components the output write at old word j (of the group that starts
// at old word `group`) writes, copied into the handler's group of four
// registers at `base` in front of the group under the write's predicate: a
// value the group forwards is made again by its partner, which opens the
// group and reads no forwarded value itself. False for a write read from
// elsewhere.
bool captureWrite(RcmpRewrite& rw, RcmpAsm& a, uint32_t base, uint32_t group, uint32_t j) {
    const uint64_t w = rw.old(j);
    const uint32_t from = rw.pos();
    const uint32_t first = base + uint32_t(euField(w, RCMP_OFFSET, 2));
    const uint32_t n = uint32_t(euField(w, RCMP_RPT, 2)) + 1;
    const uint32_t src = rcmpReg(w, RCMP_SRC0);
    const bool constant = euField(w, RCMP_S0S, 2) == 1;
    if (src == EU_REG_SFWDD && !constant) {
        if (j != group + 1 || euLinkOf(w) == EU_LINK_PAIR_SEPARATE) return false;
        const uint64_t partner = rw.old(group);
        if (rcmpReg(partner, RCMP_DST) != EU_REG_SFWDD || readsForwarded(partner)) return false;
        rw.insert(rcmpWithMark(rcmpWithReg(partner, RCMP_DST, first), EU_LINK_LAST));
    } else if (constant || src < RCMP_FIRST_SPECIAL) {
        // A register the group writes before the position has, in front of
        // the group, its value of before.
        for (uint32_t k = group; !constant && k < j; ++k)
            if (rcmpReg(rw.old(k), RCMP_DST) >= (src & ~3u) && rcmpReg(rw.old(k), RCMP_DST) < (src & ~3u) + 8)
                return false;
        a.one(RCMP_OP_FMOV, first, constant ? rcmpConstant(src) : RcmpSrc{src}, n);
    } else {
        return false;
    }
    predicate(rw, from, uint32_t(euField(w, RCMP_PRED, 5)));
    return true;
}

uint64_t exportOf(uint32_t reg, uint32_t slot) {
    uint64_t w = rcmpWithReg(rcmpWithReg(kEmit, RCMP_SRC0, reg), RCMP_DST, slot);
    euSetField(w, RCMP_MODIFIER, 8, kEmitOneComponent);
    return w;
}

}  // namespace

int32_t rcmpPatchGeometryLineDistance(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work,
                                      uint64_t* words, uint32_t) {
    const auto* key = static_cast<const ScmGeometryState*>(args->resolvedKeys[RCMP_STAGE_GEOMETRY]);
    if (!key) return SCM_E_UNEXPECTED;
    ScmShaderInfo* info = ds->shaderInfo;
    const bool gl = ds->context->clientKind == SCM_CLIENT_GL;
    uint32_t posSlot = kNoSlot, at = 0;
    if (!(gl && rcmpFindComponentEntry(&info->outputTable, &posSlot, &at, kSemGlPosition, 255))) {
        posSlot = kNoSlot;
        at = 0;
        rcmpFindComponentEntry(&info->outputTable, &posSlot, &at, kSemPosition, 255);
    }
    // Without a position there is no line to measure; without a free slot
    // no count to hand on. Either is refused, so that the draw says so
    // rather than stippling by a count that is not there.
    const uint32_t out = lowestFree(info->outputTable.slotMask);
    if (posSlot == kNoSlot || out == kNoSlot) return SCM_E_INVALIDARG;
    // By viewport: the slot and component of the viewport index, which a
    // program that picks none leaves at viewport 0.
    const bool byViewport = key->state & kByViewport;
    uint32_t viewportSlot = kNoSlot, viewportAt = 0, viewportComponent = 0;
    if (byViewport && rcmpFindComponentEntry(&info->outputTable, &viewportSlot, &viewportAt, kSemViewportIndex, 255))
        viewportComponent = info->outputTable.entries[viewportAt].component & 3;
    else
        viewportSlot = kNoSlot;
    const uint32_t t = rcmpRoundUp4(work->tempRegs);
    const uint32_t regCount = kRegs + (byViewport ? kViewportRegs : 0);
    if (t + regCount > RCMP_FIRST_SPECIAL) return SCM_E_INVALIDARG;
    const uint32_t v = t + kRegs;
    const Regs r{t,     t + 1, t + 2, t + 3, t + 4, t + 5, t + 6, t + 7, t + 8, v, viewportComponent,
                 v + 4, v + 5, v + 6, v + 8};

    RcmpRewrite rw(args, ds, work, words);
    RcmpAsm a{rw};
    a.imm(r.restart, kOne);
    a.imm(r.count, 0);
    a.imm(r.prevX, 0);
    a.imm(r.prevY, 0);
    if (byViewport) {
        a.imm(r.viewportSlot + r.viewportComponent, 0);
        a.imm(r.prevViewport, 0);
        for (uint32_t k = 0; k < 2 * kViewports; ++k) {
            if (scmFailed(rcmpAddCodePatch(ds, work, kViewportHalfKind, rw.pos(), 1, uint8_t(k), gl)))
                return SCM_E_OUTOFMEMORY;
            a.imm(r.table + k, 0);
        }
    }
    const auto writesSlot = [&](uint64_t w, uint32_t slot) {
        return (isEmitWord(w, EU_EMIT) || (isEmitWord(w, EU_EMITCUT) && !endsStrip(w))) && isStreamZero(w) &&
               (rcmpReg(w, RCMP_DST) & ((1u << kSlotBits) - 1)) == slot;
    };
    const auto endsVertex = [&](uint64_t w) {
        return (isEmitWord(w, EU_EMIT) || isEmitWord(w, EU_EMITCUT)) && isStreamZero(w) &&
               euField(w, kVertexEndField, 1);
    };
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        // In front of each group of words: a copy of the position
        // components it writes, and where it ends a vertex the count, from
        // the position the vertex has by then.
        if (i == 0 || !rcmpJoinedToPrevious(rw.oldWords(), i - 1)) {
            bool vertexEnd = false;
            uint32_t vertexPredicate = 0;
            for (uint32_t j = i; j < rw.oldCount(); ++j) {
                const uint64_t g = rw.old(j);
                if (writesSlot(g, posSlot) && !captureWrite(rw, a, r.pos, i, j)) return SCM_E_INVALIDARG;
                if (viewportSlot != kNoSlot && writesSlot(g, viewportSlot) &&
                    !captureWrite(rw, a, r.viewportSlot, i, j))
                    return SCM_E_INVALIDARG;
                if (endsVertex(g)) {
                    vertexEnd = true;
                    vertexPredicate = uint32_t(euField(g, RCMP_PRED, 5));
                }
                if (j + 1 >= rw.oldCount() || !rcmpJoinedToPrevious(rw.oldWords(), j)) break;
            }
            if (vertexEnd) {
                const uint32_t from = rw.pos();
                if (byViewport)
                    measureByViewport(a, r, r.pos, key->state & kFirstVertexProvokes);
                else
                    measure(a, r, r.pos, key->lineHalfWidth, key->lineHalfHeight);
                rw.insert(exportOf(r.count, out));
                predicate(rw, from, vertexPredicate);
            }
        }
        rw.copy(i);
        if (endsStrip(w)) {
            const uint32_t from = rw.pos();
            a.imm(r.restart, kOne);
            predicate(rw, from, uint32_t(euField(w, RCMP_PRED, 5)));
        }
    }
    ScmComponentEntry e{};
    e.flags = kAddedEntry;
    e.semantic = kSemLineDistance;
    e.reg = uint8_t(r.count);
    e.slot = uint8_t(out);
    if (scmFailed(rcmpAppendComponentEntry(ds, &info->outputTable, e))) return SCM_E_OUTOFMEMORY;
    work->outputCount += 1;
    uint32_t regs = t + regCount;
    if (regs > RCMP_FIRST_SPECIAL) regs = RCMP_FIRST_SPECIAL;
    if (regs > work->tempRegs) work->tempRegs = regs;
    if (out > work->thirdCount) work->thirdCount = out;
    return rw.finish();
}
