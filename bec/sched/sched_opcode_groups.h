// Opcode groups and operand-kind sets the pairing rules and the group-class
// checks test, over the EU opcode words.
#pragma once

#include <cstdint>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/sched/sched_graph.h"

namespace schedop {

inline bool within(uint32_t w, uint32_t first, uint32_t last) { return w >= first && w <= last; }
inline bool majorWithin(uint32_t w, uint32_t lo, uint32_t hi) { return (w >> 24) >= lo && (w >> 24) <= hi; }
// DADD to DCMP: the double operations, without BFE that sits among their codes.
inline bool doubleOp(uint32_t w) { return within(w, EU_DADD, EU_DCMP) && w != EU_BFE; }
inline bool cmp(uint32_t w) {
    return within(w, EU_FCLAMP, EU_FCMP) || within(w, EU_ICLAMP, EU_ICMP) || within(w, EU_ICLAMPI, EU_ICMPI);
}
inline bool dcmp(uint32_t w) { return within(w, EU_DCLAMP, EU_DCMP); }
inline bool anyCmp(uint32_t w) { return cmp(w) || dcmp(w); }
inline bool acc(uint32_t w) { return w == EU_FMAC || w == EU_FMADC || w == EU_IMAC || w == EU_IMAC24; }
inline bool ibr(uint32_t w) { return within(w, EU_BI, EU_IFALLI); }
inline bool emit(uint32_t w) { return within(w, EU_EMIT, EU_EMITSTL); }  // EMIT_IDX included
inline bool store(uint32_t w) { return schedIsStore(w); }
inline bool logic(uint32_t w) {
    return w == EU_NOR || w == EU_AND || w == EU_OR || w == EU_XOR || within(w, EU_NORI, EU_XORI);
}
inline bool moves(uint32_t w) { return within(w, EU_MOV, EU_MOVQLN) || w == EU_MOVCIMM; }
inline bool bitf(uint32_t w) {
    return within(w, EU_CBSR, EU_BFIMSK) || w == EU_BFREV || w == EU_CBS || w == EU_FFB ||
           within(w, EU_BFMSK_OI, EU_BFMSK_OWI);
}
inline bool conv(uint32_t w) {
    return w == EU_ROUND || w == EU_FNCVT || w == EU_FREXP || w == EU_FPTFX || w == EU_FXTFP || w == EU_FPTFXCC ||
           w == EU_SGX || w == EU_UNPACK || within(w, EU_DROUND, EU_FXTDP);
}
inline bool sfu(uint32_t w) { return within(w, EU_RCP, EU_COS); }
inline bool sm(uint32_t w) { return w == EU_SM_RD || w == EU_SM_WR || w == EU_SM_REDU; }
inline bool ild(uint32_t w) { return (w >> 24) == 0xE0 || w == EU_ILD_SGV; }
inline bool sample(uint32_t w) { return schedIsSampler(w); }
inline bool wide(uint32_t w) {
    return w == EU_DFMA || w == EU_DADD || w == EU_DMUL || dcmp(w) || w == EU_IMUL || w == EU_IMAC || w == EU_DROUND ||
           w == EU_FPTDP || w == EU_DFREXP || w == EU_FXTDP || w == EU_IMULI;
}
inline bool nopair(const IrInstr* i) {
    return wide(i->opcode) || i->opcode == EU_FREXP || i->opcode == EU_UNPACK || (i->encodeFlags & IR_ENCODE_DOUBLE);
}
inline bool branch(uint32_t w) { return schedIsBranch(w); }
inline bool threeSources(uint32_t w) {
    return w == EU_FMAD || w == EU_FMADC || w == EU_FMA || w == EU_DFMA || w == EU_SEL || w == EU_BFE;
}
inline bool writes(const IrInstr* i) { return (i->opcode & 4) || store(i->opcode); }
inline bool predicated(const IrInstr* i) { return i->pred[IR_RESOLVED_PRED].enabled != 0; }
inline uint32_t predReg(const IrInstr* i) { return i->pred[IR_RESOLVED_PRED].reg; }
inline uint32_t predNegate(const IrInstr* i) { return i->pred[IR_RESOLVED_PRED].negated; }
inline bool sameGuard(const IrInstr* a, const IrInstr* b) {
    return predicated(b) && predReg(a) == predReg(b) && predNegate(a) == predNegate(b);
}

}  // namespace schedop
