// The constant evaluator. Float lanes use the host's IEEE single arithmetic
// with round-to-nearest-even (the EU's mode); the roundings, conversions and
// transcendentals go through the EU-exact routines of the IR.
#include "bec/ir/ir_opcode_classes.h"
#include "bec/opt/opt_const_eval.h"

#include <cmath>
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_const_eval.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_types.h"

namespace {

constexpr uint32_t kSaturate = 0x01;  // flags word
constexpr uint32_t kBias = 0x10;      // flags word
constexpr uint8_t kMul12 = 0x80;      // destination flags: the 12-bit integer multiply
constexpr uint32_t kConvertControl = 0x47C0;
constexpr uint32_t kNegate = 1;

float f(uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
uint32_t u(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

bool integerRanges(uint32_t op) {
    return irOpInRange(op, EU_IMUL, EU_AND) || irOpInRange(op, EU_OR, EU_DLDEXP) ||
           irOpInRange(op, EU_IMULI, EU_LPCMPI) || irOpInRange(op, EU_DEALI, EU_BFMSK_OWI);
}
// Integer for source negation.
bool integerSource(uint32_t op) { return integerRanges(op) || op == EU_FXTFP; }
// Integer for the result modifiers.
bool integerResult(uint32_t op) { return integerRanges(op) || op == EU_FPTFX; }

bool neverFolded(uint32_t op) {
    if (irOpInRange(op, EU_ILD, EU_ILD_SGV) || op == EU_CLD || op == EU_DFMA) return true;
    if (irOpInRange(op, EU_DADD, EU_DCMP) && op != EU_BFE) return true;
    return irOpInRange(op, EU_DROUND, EU_FXTDP);
}

bool flushesSources(uint32_t op) {
    switch (op) {
    case EU_FADD:
    case EU_FMUL:
    case EU_FCLAMP:
    case EU_FMAX:
    case EU_FMIN:
    case EU_FCMP:
    case EU_FRC:
    case EU_ROUND:
    case EU_RCP:
    case EU_RSQ:
    case EU_SQRT:
    case EU_LOG:
    case EU_EXP:
    case EU_FMAD: return true;
    default: return false;
    }
}

// Comparison by code; `lt` and `eq` of an ordered pair.
bool compare(int32_t code, bool lt, bool eq, bool unordered, bool* known) {
    *known = true;
    if (unordered) {
        if (code >= 1 && code <= 6) return code == 5;
        *known = false;
        return false;
    }
    const bool gt = !lt && !eq;
    switch (code) {
    case 1: return gt;
    case 2: return eq;
    case 3: return gt || eq;
    case 4: return lt;
    case 5: return !eq;
    case 6: return lt || eq;
    default: *known = false; return false;
    }
}

uint32_t reverseBits(uint32_t v) {
    uint32_t r = 0;
    for (uint32_t k = 0; k < 32; ++k) r |= ((v >> k) & 1) << (31 - k);
    return r;
}

// The shift form's source 0 (s > 0 left, else right by -s); a shift of 32
// or more has no rule.
bool shiftSource(uint32_t a, int32_t s, bool arithmetic, uint32_t* out) {
    if (s > 31 || s < -31) return false;
    if (s > 0)
        *out = a << s;
    else if (arithmetic)
        *out = uint32_t(int32_t(a) >> -s);
    else
        *out = a >> -s;
    return true;
}

// One lane; false when there is no rule.
bool evalLane(const IrInstr* i, uint32_t a, uint32_t b, uint32_t c, uint32_t selector, uint32_t* r) {
    const uint32_t op = i->opcode;
    const bool sign = i->branchMark & IR_SIGNED;
    const int32_t s = int32_t(i->subOp);
    uint32_t t = 0;
    bool known = true;
    switch (op) {
    case EU_MOV:
    case EU_MOVP:
    case EU_FMOV:
    case EU_MOVIMM: *r = a; return true;
    case EU_FADD: *r = u(f(a) + f(b)); return true;
    case EU_FMUL: *r = u(f(a) * f(b)); return true;
    case EU_FMAD: *r = u(std::fmaf(f(a), f(b), f(c))); return true;
    case EU_FMAX: *r = f(a) > f(b) ? a : b; return true;
    case EU_FMIN: *r = f(a) < f(b) ? a : b; return true;
    case EU_FCLAMP:
        t = f(a) > 0.0f ? a : 0;
        *r = f(t) < f(b) ? t : b;
        return true;
    case EU_FCMP: {
        const bool unordered = std::isnan(f(a)) || std::isnan(f(b));
        const bool v = compare(s, f(a) < f(b), f(a) == f(b), unordered, &known);
        *r = v ? 0xFFFFFFFFu : 0;
        return known;
    }
    case EU_RCP: *r = u(1.0f / f(a)); return true;
    case EU_RSQ: *r = u(1.0f / f(irSqrt(a))); return true;
    case EU_SQRT: *r = irSqrt(a); return true;
    case EU_LOG: *r = irLog2(a); return true;
    case EU_EXP: *r = irExp2(a); return true;
    case EU_FRC: *r = u(f(a) - irFloor(f(a))); return true;
    case EU_ROUND:
        switch (s) {
        case 0: *r = u(irRoundNearest(f(a))); return true;
        case 1: *r = u(irRoundZero(f(a))); return true;
        case 2: *r = u(irCeil(f(a))); return true;
        case 3: *r = u(irFloor(f(a))); return true;
        default: return false;
        }
    case EU_FNCVT:
        if (i->opFormat == 0 && i->opFormat2 == 1) {
            const uint32_t h = irFloatToHalf(a);
            *r = i->opPos >= 1 && i->opPos <= 3 ? h << (8 * i->opPos) : h;
            return true;
        }
        if (i->opFormat == 1 && i->opFormat2 == 0) {
            *r = irHalfToFloat(a);
            return true;
        }
        return false;
    case EU_FPTFX:
        if (b != kConvertControl) return false;
        *r = sign ? uint32_t(irFloatToInt(f(a))) : irFloatToUint(f(a));
        return true;
    case EU_FXTFP:
        if (b != kConvertControl) return false;
        *r = sign ? u(float(int32_t(a))) : u(float(a));
        return true;
    case EU_SEL: *r = selector ? a : b; return true;
    case EU_IMUL:
    case EU_IMUL24:
    case EU_IMULI: *r = (i->dstFlags & kMul12) ? (a & 0xFFF) * (b & 0xFFF) : a * b; return true;
    case EU_IADD:
    case EU_IADDI:
        if (!shiftSource(a, s, true, &t)) return false;
        *r = t + b;
        return true;
    case EU_AND:
    case EU_ANDI:
        if (!shiftSource(a, s, false, &t)) return false;
        *r = t & b;
        return true;
    case EU_OR:
    case EU_ORI:
        if (!shiftSource(a, s, false, &t)) return false;
        *r = t | b;
        return true;
    case EU_XOR:
    case EU_XORI:
        if (!shiftSource(a, s, false, &t)) return false;
        *r = t ^ b;
        return true;
    case EU_NOR:
    case EU_NORI:
        if (!shiftSource(a, s, false, &t)) return false;
        *r = ~(t | b);
        return true;
    case EU_SHL:
    case EU_SHLI: *r = a << (b & 31); return true;
    case EU_SHR:
    case EU_SHRI: *r = sign ? uint32_t(int32_t(a) >> (b & 31)) : a >> (b & 31); return true;
    case EU_IMAX:
    case EU_IMAXI: *r = sign ? (int32_t(a) > int32_t(b) ? a : b) : (a > b ? a : b); return true;
    case EU_IMIN:
    case EU_IMINI: *r = sign ? (int32_t(a) < int32_t(b) ? a : b) : (a < b ? a : b); return true;
    case EU_ICLAMP:
    case EU_ICLAMPI:
        if (sign) {
            t = int32_t(a) > 0 ? a : 0;
            *r = int32_t(t) < int32_t(b) ? t : b;
        } else {
            *r = a < b ? a : b;
        }
        return true;
    case EU_ICMP:
    case EU_ICMPI: {
        const bool lt = sign ? int32_t(a) < int32_t(b) : a < b;
        const bool v = compare(s, lt, a == b, false, &known);
        *r = v ? 0xFFFFFFFFu : 0;
        return known;
    }
    case EU_BFIMSK:
        // The offset is a register amount (modulo 32); so is a width past 32.
        *r = a == 32 ? 0xFFFFFFFFu << (b & 31) : ((1u << (a & 31)) - 1) << (b & 31);
        return true;
    case EU_BFREV: *r = reverseBits(a); return true;
    case EU_FFB: {
        const uint32_t v = (sign && int32_t(a) < 0) ? ~a : a;
        if (v == 0)
            *r = 32;
        else if (i->src[1].reg != 0)
            *r = uint32_t(__builtin_clz(v));
        else
            *r = uint32_t(__builtin_ctz(v));
        return true;
    }
    default: return false;
    }
}

uint32_t& lane(FoldVec4& v, uint32_t k) { return k == 0 ? v.x : k == 1 ? v.y : k == 2 ? v.z : v.w; }

bool isConstRegisterCopy(const IrInstr* i) {
    if (i->opcode != EU_MOV && i->opcode != EU_FMOV) return false;
    if (i->dstResultMod || i->pred[IR_RESOLVED_PRED].enabled || i->src[0].opType != IR_REG_BANK_CONST) return false;
    if (i->dstType == IR_REG_LINK || i->dstType == IR_REG_RELATIVE) return false;
    if (i->opcode == EU_MOV && i->dstType == IR_REG_PREDICATE) return false;
    if (i->opcode == EU_FMOV && i->dstShift) return false;
    const uint32_t m = i->src[0].mods;
    return m == 0 || (m == kNegate && i->src[0].reg != i->dstReg);
}

}  // namespace

void optFoldApplySourceModifier(FoldVec4* v, uint32_t modifier, bool integer) {
    if (modifier != kNegate) return;
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t& l = lane(*v, k);
        l = integer ? 0u - l : l ^ 0x80000000u;
    }
}

void optFoldScaleResult(FoldVec4* v, uint32_t scaleCode) {
    float factor;
    switch (scaleCode) {
    case 1: factor = 2.0f; break;
    case 2: factor = 4.0f; break;
    case 3: factor = 8.0f; break;
    case 12: factor = 0.0625f; break;
    case 13: factor = 0.125f; break;
    case 14: factor = 0.25f; break;
    case 15: factor = 0.5f; break;
    default: return;
    }
    for (uint32_t k = 0; k < 4; ++k) lane(*v, k) = u(f(lane(*v, k)) * factor);
}

void optFoldApplyResultModifiers(FoldVec4* v, uint32_t flags, bool integer) {
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t& l = lane(*v, k);
        if ((flags & kSaturate) && !integer) {
            const uint32_t t = f(l) > 0.0f ? l : 0;
            l = f(t) < 1.0f ? t : u(1.0f);
        }
        if (flags & kBias) l = u((f(l) - 0.5f) * 2.0f);
    }
}

uint32_t optFoldEvaluateOp(const IrInstr* instr, FoldVec4* result, const FoldVec4 sources[3]) {
    FoldVec4 in[3] = {sources[0], sources[1], sources[2]};
    if (flushesSources(instr->opcode))
        for (FoldVec4& v : in)
            for (uint32_t k = 0; k < 4; ++k) lane(v, k) = irFlushDenorm(lane(v, k));
    FoldVec4 out{};
    for (uint32_t k = 0; k < 4; ++k)
        if (!evalLane(instr, lane(in[0], k), lane(in[1], k), lane(in[2], k), in[2].x, &lane(out, k))) return 1;
    *result = out;
    return 0;
}

uint32_t optFoldEvaluateInstr(ScmDataStruct*, const IrInstr* instr, IrOperand* result) {
    if (isConstRegisterCopy(instr)) {
        *result = instr->src[0];
        return 0;
    }
    const uint32_t op = instr->opcode;
    const uint32_t n = irSourceCount(op);
    for (uint32_t k = 0; k < n; ++k)
        if (instr->src[k].opType != IR_REG_IMMEDIATE) return 1;
    if (neverFolded(op)) return 1;
    // Every immediate source is loaded, also the value of MOVIMM, whose
    // opcode word counts no sources.
    FoldVec4 src[3] = {};
    for (uint32_t k = 0; k < 3; ++k) {
        const IrOperand& o = instr->src[k];
        if (o.opType != IR_REG_IMMEDIATE) continue;
        src[k] = FoldVec4{o.reg, o.reg, o.reg, o.reg};
        optFoldApplySourceModifier(&src[k], o.mods, integerSource(op));
    }
    FoldVec4 r;
    if (optFoldEvaluateOp(instr, &r, src)) return 1;
    optFoldScaleResult(&r, instr->dstShift);
    optFoldApplyResultModifiers(&r, instr->dstResultMod, integerResult(op));
    result->compWords[0] = r.x;
    result->compWords[1] = r.y;
    result->compWords[2] = r.z;
    result->compWords[3] = r.w;
    return 0;
}
