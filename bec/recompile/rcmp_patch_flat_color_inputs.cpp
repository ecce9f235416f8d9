// Colour inputs without perspective correction (flat colours): the
// hardware then delivers them unmultiplied, so the program's multiply of
// each colour component by the w input goes. The first input after the
// colours moves up to a register group of its own (the hardware starts a new
// group after them), with a move back at the front so the program still
// reads it where it was.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemColor = 10, kSemW = 32, kSemCentroidW = 37;
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint64_t kMove = 0x0000003100000000ull;  // FMOV
constexpr uint32_t kPerspective = 0x04;            // component entry flags
constexpr uint8_t kFlatColors = 0x0C;              // shader-info flag byte 3
constexpr uint32_t kS1S = 22, kNeg1 = 24, kNeg0 = 25, kMoveNeg = 12;
constexpr uint32_t kMadSrc2 = 20, kMadNeg2 = 32, kMadNeg0 = 33, kMadHalf1 = 52, kMadBank1 = 53;
constexpr uint32_t kMajorFadd = EU_FADD >> 24, kMajorFmov = EU_FMOV >> 24, kMajorMov = EU_MOV >> 24;

uint32_t key(uint32_t op) { return op >> 20; }
uint64_t bits(uint64_t w, uint32_t at, uint32_t n) { return euField(w, at, n); }

// A w input the program multiplies inputs by (through its reciprocal,
// once the program has taken it).
struct Walk {
    uint32_t w;
    bool rcpTaken = false;
};

// A multiply by W of the colour C made a move of C; the product's sign is
// the two negations together, and a negated or saturated move stays a
// float move.
uint64_t moveOfColor(uint64_t word, bool colorFirst) {
    const uint64_t neg = bits(word, kNeg0, 1) ^ bits(word, kNeg1, 1);
    uint64_t m = word;
    if (!colorFirst) {
        euSetField(m, RCMP_SRC0, RCMP_REG_BITS, bits(word, RCMP_SRC1, RCMP_REG_BITS));
        euSetField(m, 8, 2, bits(word, 20, 2));
    }
    euSetField(m, 12, 20, 0);
    euSetField(m, kMoveNeg, 1, neg);
    euSetField(m, RCMP_MAJOR, 8, (neg || bits(word, RCMP_SAT, 1)) ? kMajorFmov : kMajorMov);
    return m;
}

// W x C + X made C + X: X takes W's place, with its own negation; the
// product's negation (on source 0) goes to C.
uint64_t addOfColor(uint64_t word, bool colorFirst) {
    const uint64_t x = bits(word, kMadSrc2, 8), xDa = bits(word, 28, 1), xHalf = bits(word, 29, 1);
    const uint64_t xSel = bits(word, 30, 2), xNeg = bits(word, kMadNeg2, 1), productNeg = bits(word, kMadNeg0, 1);
    const uint64_t half1 = bits(word, kMadHalf1, 1);
    uint64_t a = word;
    euSetField(a, 12, 20, 0);
    if (colorFirst) {
        // C stays source 0; X becomes source 1.
        euSetField(a, RCMP_SRC1, RCMP_REG_BITS, x);
        euSetField(a, 20, 1, xDa);
        euSetField(a, 21, 1, xHalf);
        euSetField(a, kS1S, 2, xSel);
        euSetField(a, kNeg1, 1, xNeg);
        euSetField(a, kNeg0, 1, productNeg);
    } else {
        // C stays source 1; X takes source 0, where W was.
        euSetField(a, RCMP_SRC1, RCMP_REG_BITS, bits(word, RCMP_SRC1, RCMP_REG_BITS));
        euSetField(a, 21, 1, half1);
        euSetField(a, kNeg1, 1, productNeg);
        euSetField(a, RCMP_SRC0, RCMP_REG_BITS, x);
        euSetField(a, 8, 1, xDa);
        euSetField(a, 9, 1, xHalf);
        euSetField(a, RCMP_S0S, 2, xSel);
        euSetField(a, kNeg0, 1, xNeg);
    }
    euSetField(a, RCMP_MAJOR, 8, kMajorFadd);
    euSetField(a, kMadHalf1, 2, 0);
    return a;
}

// The first word of [from, to) that multiplies the colour in register c by
// one of the w inputs, rewritten; an earlier reciprocal of a w input moves
// that input on, once.
void dropPerspective(RcmpRewrite& rw, uint32_t from, uint32_t to, uint32_t c, Walk* walks, uint32_t walkCount) {
    for (uint32_t p = from; p < to; ++p) {
        uint64_t& word = *rw.at(p);
        const uint32_t k = rcmpKey(word);
        const uint32_t s0 = rcmpReg(word, RCMP_SRC0), s1 = rcmpReg(word, RCMP_SRC1);
        const bool plain0 = bits(word, RCMP_S0S, 2) == 0;
        bool moved = false;
        for (uint32_t n = 0; n < walkCount; ++n) {
            Walk& walk = walks[n];
            if (k == key(EU_RCP) && !walk.rcpTaken && plain0 && s0 == walk.w && !bits(word, 49, 1)) {
                walk.w = rcmpReg(word, RCMP_DST);
                walk.rcpTaken = moved = true;
                break;
            }
        }
        if (moved) continue;
        for (uint32_t n = 0; n < walkCount; ++n) {
            const uint32_t w = walks[n].w;
            const bool pair = (s0 == w && s1 == c) || (s0 == c && s1 == w);
            if (k == key(EU_FMOV) && plain0 && s0 == w) {
                uint64_t m = word;
                euSetField(m, RCMP_S0S, 2, 1);
                euSetField(m, RCMP_SRC0, RCMP_REG_BITS, RCMP_ONE);
                const bool floatMove = bits(word, kMoveNeg, 1) || bits(word, RCMP_SAT, 1);
                euSetField(m, RCMP_MAJOR, 8, floatMove ? kMajorFmov : kMajorMov);
                word = m;
                return;
            }
            if (k == key(EU_FMUL) && plain0 && bits(word, kS1S, 2) == 0 && pair) {
                word = moveOfColor(word, s0 == c);
                return;
            }
            if ((k == key(EU_FMAD) || k == key(EU_FMADC)) && !bits(word, kMadBank1, 1) && plain0 && pair) {
                word = addOfColor(word, s0 == c);
                return;
            }
        }
    }
}

}  // namespace

int32_t rcmpPatchFlatColorInputs(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                                 uint32_t) {
    ScmComponentTable& in = ds->shaderInfo->inputTable;
    const uint32_t n = in.entries ? in.count : 0;
    uint32_t wEntry = kNone;
    for (uint32_t i = 0; i < n; ++i) {
        const ScmComponentEntry& e = in.entries[i];
        if (e.semantic == kSemW || (e.semantic == kSemPosition && e.component == 3)) wEntry = i;
    }
    const uint32_t w = wEntry == kNone ? kNone : in.entries[wEntry].reg;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (i != wEntry && in.entries[i].reg > highest) highest = in.entries[i].reg;

    RcmpRewrite rw(args, ds, work, words);
    // The first input after the colours that does not start a register
    // group, and every input after it, move up to the next group.
    for (uint32_t i = 1; i < n; ++i) {
        const ScmComponentEntry& e = in.entries[i];
        if (in.entries[i - 1].semantic != kSemColor || e.semantic == kSemColor || (e.reg & 3) == 0) continue;
        const uint32_t pad = 4 - (e.reg & 3);
        for (uint32_t k = i; k < n; ++k) {
            ScmComponentEntry& m = in.entries[k];
            const uint32_t old = m.reg;
            if (k == wEntry) {
                if (highest + pad < old) continue;
                m.reg = uint8_t(old + 4);
                ++work->inputCount;
                if (work->tempRegs < 4 * work->inputCount) work->tempRegs += 4;
            } else {
                m.reg = uint8_t(old + pad);
            }
            rw.insert(rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, old), RCMP_SRC0, m.reg));
        }
        break;
    }
    const uint32_t front = rw.pos();
    for (uint32_t i = 0; i < rw.oldCount(); ++i) rw.copy(i);
    // Centroid-sampled inputs are corrected by the w sampled at the centroid,
    // an input of its own.
    Walk walks[2];
    uint32_t walkCount = 0;
    if (w != kNone) walks[walkCount++] = Walk{w};
    for (uint32_t i = 0; i < n; ++i)
        if (in.entries[i].semantic == kSemCentroidW) {
            walks[walkCount++] = Walk{in.entries[i].reg};
            break;
        }
    for (uint32_t i = 0; i < n; ++i) {
        ScmComponentEntry& e = in.entries[i];
        if (e.semantic != kSemColor) continue;
        ds->shaderInfo->props[3] |= kFlatColors;
        e.flags &= ~kPerspective;
        dropPerspective(rw, front, rw.pos(), e.reg, walks, walkCount);
    }
    return rw.finish();
}
