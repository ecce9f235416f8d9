// A small assembler of the unpacked words the patch handlers insert: the
// ALU forms with their source selects, holds and negations, the compare,
// the select and the immediate move, over a rewrite in progress.
#pragma once

#include <cstdint>

#include "bec/recompile/rcmp_word_rewrite.h"

constexpr uint64_t RCMP_OP_FMOV = 0x0000003100000000ull;
constexpr uint64_t RCMP_OP_FADD = 0x0000000200000000ull;
constexpr uint64_t RCMP_OP_FMUL = 0x0000000300000000ull;
constexpr uint64_t RCMP_OP_FMAX = 0x0000000600000000ull;
constexpr uint64_t RCMP_OP_FMIN = 0x0000000700000000ull;
constexpr uint64_t RCMP_OP_FCMP = 0x0000000800000000ull;
constexpr uint64_t RCMP_OP_SEL = 0x0000000100000000ull;
constexpr uint64_t RCMP_OP_XOR = 0x0000002100000000ull;
constexpr uint64_t RCMP_OP_FMAD = 0x0000007000000000ull;
constexpr uint64_t RCMP_OP_MOVIMM = 0x0000006000000000ull;
constexpr uint64_t RCMP_OP_RCP = 0x000000F000000000ull;
constexpr uint64_t RCMP_OP_SQRT = 0x000000F200000000ull;
constexpr uint64_t RCMP_OP_ROUND = 0x0000003200000000ull;
constexpr uint64_t RCMP_WAIT_SPECIAL = 0x000000FD00004000ull;  // CHECK of the special-function unit
// ROUND's modes (its RM field, bits 25-26).
constexpr uint32_t RCMP_ROUND_NEAREST_EVEN = 0, RCMP_ROUND_TOWARD_ZERO = 1;

// An operand: a register, a predefined constant (source select 1), or a
// register read as the same value for every component of a repeated word.
struct RcmpSrc {
    uint32_t reg;
    bool constant = false, hold = false, negate = false;
};
inline RcmpSrc rcmpConstant(uint32_t reg) { return RcmpSrc{reg, true}; }
inline RcmpSrc rcmpHeld(uint32_t reg) { return RcmpSrc{reg, false, true}; }
inline RcmpSrc rcmpNeg(RcmpSrc s) {
    s.negate = true;
    return s;
}

struct RcmpAsm {
    RcmpRewrite& rw;

    static uint64_t base(uint64_t op, uint32_t d, uint32_t n) {
        uint64_t w = rcmpWithReg(op, RCMP_DST, d);
        euSetField(w, RCMP_RPT, 2, n - 1);
        return w;
    }
    static void source0(uint64_t& w, const RcmpSrc& a) {
        w = rcmpWithReg(w, RCMP_SRC0, a.reg);
        if (a.constant) euSetField(w, RCMP_S0S, 2, 1);
        if (a.hold) euSetField(w, 8, 1, 1);
    }
    void two(uint64_t op, uint32_t d, RcmpSrc a, RcmpSrc b, uint32_t n = 1) {
        uint64_t w = base(op, d, n);
        source0(w, a);
        w = rcmpWithReg(w, RCMP_SRC1, b.reg);
        if (b.constant) euSetField(w, 22, 2, 1);
        if (b.hold) euSetField(w, 20, 1, 1);
        euSetField(w, 24, 1, b.negate);
        euSetField(w, 25, 1, a.negate);
        rw.insert(w);
    }
    static uint64_t oneWord(uint64_t op, uint32_t d, const RcmpSrc& a, uint32_t n) {
        uint64_t w = base(op, d, n);
        source0(w, a);
        euSetField(w, 12, 1, a.negate);
        return w;
    }
    void one(uint64_t op, uint32_t d, RcmpSrc a, uint32_t n = 1) { rw.insert(oneWord(op, d, a, n)); }
    // d = a rounded in `mode` (RCMP_ROUND_*).
    void round(uint32_t d, RcmpSrc a, uint32_t mode) {
        uint64_t w = oneWord(RCMP_OP_ROUND, d, a, 1);
        euSetField(w, 25, 2, mode);
        rw.insert(w);
    }
    // d = a x b + e; a negated negates the product.
    void mad(uint32_t d, RcmpSrc a, uint32_t b, RcmpSrc e, uint32_t n = 1) {
        uint64_t w = base(RCMP_OP_FMAD, d, n);
        source0(w, a);
        w = rcmpWithReg(w, RCMP_SRC1, b);
        w = rcmpWithReg(w, RCMP_SRC2, e.reg);
        if (e.constant) euSetField(w, 30, 2, 1);
        if (e.hold) euSetField(w, 28, 1, 1);
        euSetField(w, 32, 1, e.negate);
        euSetField(w, 33, 1, a.negate);
        rw.insert(w);
    }
    // d = p ? a : b, where p is a predicate or any register (nonzero bits).
    void sel(uint32_t d, uint32_t p, RcmpSrc a, RcmpSrc b) {
        uint64_t w = base(RCMP_OP_SEL, d, 1);
        source0(w, a);
        w = rcmpWithReg(w, RCMP_SRC1, b.reg);
        if (b.constant) euSetField(w, 53, 1, 1);
        w = rcmpWithReg(w, RCMP_SRC2, p);
        rw.insert(w);
    }
    void cmp(uint32_t p, RcmpSrc a, RcmpSrc b, uint32_t code) {
        uint64_t w = rcmpWithReg(RCMP_OP_FCMP, RCMP_DST, p);
        source0(w, a);
        w = rcmpWithReg(w, RCMP_SRC1, b.reg);
        if (b.constant) euSetField(w, 22, 2, 1);
        euSetField(w, 28, 3, code);
        rw.insert(w);
    }
    void imm(uint32_t d, uint32_t bits) {
        uint64_t w = rcmpWithReg(RCMP_OP_MOVIMM, RCMP_DST, d);
        euSetField(w, 0, 32, bits);
        rw.insert(w);
    }
    // Reciprocals or square roots of n components, then the wait for them.
    void special(uint64_t op, uint32_t d, uint32_t a, uint32_t n = 1) {
        for (uint32_t k = 0; k < n; ++k) one(op, d + k, RcmpSrc{a + k});
        rw.insert(RCMP_WAIT_SPECIAL);
    }
};
