// The pairing rules: the matcher that maps an ordered combination of two or
// three instructions (their pairing classes and the forwarding in use) to a
// rule id, the rule classes, and the per-rule operand-kind checks made on
// the trial group after its operands were rewritten.
#include <initializer_list>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/scm_data_struct.h"
#include "bec/sched/sched_groups.h"
#include "bec/sched/sched_opcode_groups.h"

using namespace schedop;

namespace {

using Kinds = uint64_t;
constexpr Kinds kinds(std::initializer_list<uint32_t> list) {
    Kinds k = 0;
    for (uint32_t v : list) k |= Kinds(1) << v;
    return k;
}
constexpr Kinds kSpecialRange = kinds({36, 37, 38, 39, 40});
constexpr Kinds G = kinds({0, 16});
constexpr Kinds P = kinds({0, 3, 9, 10, 14, 16, 19, 21, 33});
constexpr Kinds Pn = kinds({0, 3, 9, 14, 16, 19, 21});
constexpr Kinds P2 = P | kinds({2});
constexpr Kinds P2s = P2 | kinds({34});
constexpr Kinds P2x = P2 | kSpecialRange;
constexpr Kinds P2r = kinds({0, 2, 9, 10, 14, 16, 19, 21, 33});
constexpr Kinds Q = kinds({2, 3, 9, 10, 19, 33});
constexpr Kinds Qx = Q | kSpecialRange;
constexpr Kinds K5 = kinds({2, 3, 5, 9, 10, 14, 19, 21, 33});
constexpr Kinds D = kinds({0, 2, 3, 9, 10, 16, 33});
constexpr Kinds D18 = D | kinds({18});
constexpr Kinds GBank = G | kinds({14, 21});
constexpr Kinds k(uint32_t v) { return Kinds(1) << v; }

bool in(Kinds set, uint32_t kind) { return kind < 64 && ((set >> kind) & 1); }
bool reads(const IrInstr* x, uint32_t s) {
    if (s == 0) return irIsRegOperandOpcode(x->opcode) != 0;
    if (s == 1) return irIsAluOpcode(x->opcode) != 0;
    return threeSources(x->opcode);
}
uint32_t kindOf(const IrInstr* x, uint32_t s) { return x->src[s].opType; }
// A single-source test: only a source the opcode reads is tested.
bool src(const IrInstr* x, uint32_t s, Kinds set) { return !reads(x, s) || in(set, kindOf(x, s)); }
bool readsIn(const IrInstr* x, Kinds set) {
    for (uint32_t s = 0; s < 3; ++s)
        if (!src(x, s, set)) return false;
    return true;
}
// Source 0 and, unless it is a general register, source 1.
bool src01UnlessG(const IrInstr* x, Kinds set) {
    return src(x, 0, set) && (!reads(x, 1) || in(G, kindOf(x, 1)) || in(set, kindOf(x, 1)));
}
bool dst(const IrInstr* x, Kinds set) { return in(set, x->dstType); }

uint32_t fwdKind(const IrInstr* a) { return a->dstType == IR_REG_FORWARD ? uint32_t(a->dstSavedType) : a->dstType; }
bool sfwdd(const IrOperand& s, const IrInstr* a) {
    return s.opType == IR_REG_FORWARD && s.savedType == fwdKind(a) && s.reg == a->dstReg;
}
bool sfwddKind(const IrOperand& s, const IrInstr* a) { return s.opType == IR_REG_FORWARD && s.savedType == fwdKind(a); }
bool ifwd(const IrOperand& s, const IrInstr* a) {
    const uint32_t want = a->dstType == IR_REG_INT_FORWARD ? uint32_t(a->dstSavedType) : a->dstType;
    return s.opType == IR_REG_INT_FORWARD && s.savedType == want;
}
bool sfwdN(const IrOperand& s, const IrInstr* a, uint32_t n) {
    return s.opType == IR_REG_FORWARD_SRC0 + n && s.savedType == a->src[n].opType && s.reg == a->src[n].reg;
}
// Source s of B is SFWDD of A when B reads it.
bool srcSfwdd(const IrInstr* b, uint32_t s, const IrInstr* a) { return !reads(b, s) || sfwdd(b->src[s], a); }
bool srcSfwddKind(const IrInstr* b, uint32_t s, const IrInstr* a) { return !reads(b, s) || sfwddKind(b->src[s], a); }
// A read source of the given kind, when there is one, must be the relation.
template <typename F>
bool ifKind(const IrInstr* b, uint32_t s, uint32_t kind, F rel) {
    return !reads(b, s) || kindOf(b, s) != kind || rel(b->src[s]);
}
bool emitOrG(const IrInstr* b) { return emit(b->opcode) || dst(b, G); }
bool cOk(const IrInstr* c) { return c && src(c, 0, P2r) && dst(c, G); }
bool mulLike(uint32_t op) {
    return op == EU_FMUL || op == EU_IMUL24 || op == EU_FMAD || op == EU_FMA || op == EU_IMUL24I;
}
bool list39(uint32_t op) { return bitf(op) || logic(op) || op == EU_SEL; }

struct Members {
    const IrInstr* a;
    const IrInstr* b;
    const IrInstr* c;
};
Members members(const SchedGroup* g) {
    auto at = [&](uint32_t s) -> const IrInstr* {
        return s < g->slotCount && g->slots[s].first < g->instrCount ? g->instrs[g->slots[s].first] : nullptr;
    };
    return {at(0), at(1), at(2)};
}

// IFWD sources of B: 4 (all read sources), 6 and 7 (sources 0 and 1).
bool ifwdSources(const IrInstr* a, const IrInstr* b, uint32_t count) {
    bool any = false;
    for (uint32_t s = 0; s < count; ++s) {
        if (!reads(b, s) || kindOf(b, s) != IR_REG_INT_FORWARD) continue;
        any = true;
        if (!ifwd(b->src[s], a)) return false;
    }
    return any;
}
bool ifwdProducer(const IrInstr* a) { return readsIn(a, P2) && (a->dstType == IR_REG_INT_FORWARD || dst(a, G)); }

// Source 1 or 2 of B under rules 14 and 15: the shared-operand kinds need a
// producer that is not wide and the matching source of A.
bool sharedSource(const IrInstr* a, const IrInstr* b, uint32_t s) {
    const uint32_t t = kindOf(b, s);
    if (t < IR_REG_FORWARD_SRC0 || t > IR_REG_FORWARD_SRC2) return in(P2x, t);
    if (wide(a->opcode)) return false;
    const uint32_t n = t - IR_REG_FORWARD_SRC0;
    if (n == 1 && !reads(a, 1)) return false;
    if (n == 2 && !threeSources(a->opcode)) return false;
    return sfwdN(b->src[s], a, n);
}
bool rule14Head(const IrInstr* a, const IrInstr* b) {
    if (!readsIn(a, P) || !dst(a, D18)) return false;
    if (!src(b, 0, Q | k(18) | kSpecialRange)) return false;
    if (reads(b, 0) && kindOf(b, 0) == IR_REG_FORWARD && (wide(a->opcode) || !sfwdd(b->src[0], a))) return false;
    return true;
}
bool rule20B(const IrInstr* a, const IrInstr* b) {
    if (!src(b, 0, Q | k(18)) || !ifKind(b, 0, 18, [&](const IrOperand& o) { return sfwdd(o, a); })) return false;
    if (ibr(b->opcode)) {
        if (!src(b, 1, P2)) return false;
        if (in(GBank, kindOf(b, 1)) && in(GBank, kindOf(a, 0))) return false;
    }
    return true;
}
bool threeFormA(const IrInstr* a, Kinds s0) { return src(a, 0, s0) && src(a, 1, P2) && src(a, 2, k(2)); }
bool rule48(const IrInstr* a, const IrInstr* b, const IrInstr* c) {
    if (a->dstType != IR_REG_FORWARD) return false;
    if (irIsAluOpcode(b->opcode)) {
        if (!src(a, 0, Q) || !src(b, 1, P2)) return false;
    } else if (!src(a, 0, P2)) {
        return false;
    }
    return src(a, 1, Q) && srcSfwdd(b, 0, a) && cOk(c);
}

#define RULE(n) uint32_t rule##n(ScmDataStruct* ds, const SchedGroup* g, const SchedPairCandidate*)
#define AB                        \
    (void)ds;                     \
    const Members m = members(g); \
    const IrInstr* a = m.a;       \
    const IrInstr* b = m.b;       \
    const IrInstr* c = m.c;       \
    (void)c;                      \
    if (!a || !b) return 0;

RULE(1) { AB return readsIn(a, P2s) && readsIn(b, P2s) && dst(a, D) && dst(b, D); }
RULE(2) { AB return readsIn(a, P2s) && readsIn(b, P2s) && dst(a, D) && (b->dstType == 10 || b->dstType == 33); }
RULE(3) { AB return ifwdProducer(a) && (!reads(b, 0) || ifwd(b->src[0], a)) && dst(b, D); }
RULE(4) {
    AB if (!ifwdProducer(a) || !readsIn(b, P2 | k(5)) || !ifwdSources(a, b, 3) || !dst(b, D)) return 0;
    return ds->halfMode != 64 || (a->repeat == 0 && b->repeat == 0);
}
RULE(5) { return rule3(ds, g, nullptr); }
RULE(6) { AB return ifwdProducer(a) && src(b, 0, K5) && src(b, 1, P2 | k(5)) && ifwdSources(a, b, 2) && dst(b, D); }
RULE(7) { AB return rule6(ds, g, nullptr) && (!threeSources(b->opcode) || kindOf(b, 2) == IR_REG_PREDICATE); }
RULE(8) {
    AB if (!src(a, 0, P) || a->dstType != IR_REG_FORWARD || !src(b, 0, P | k(41)) || !dst(b, D)) return 0;
    if (mulLike(b->opcode)) {
        if (!src(b, 1, P | k(41))) return 0;
        if ((b->opcode == EU_FMAD || b->opcode == EU_FMA) && !sfwdd(b->src[2], a)) return 0;
    } else {
        if (!srcSfwdd(b, 1, a)) return 0;
        if (!ifKind(b, 2, IR_REG_FORWARD, [&](const IrOperand& o) { return sfwdd(o, a); })) return 0;
    }
    for (uint32_t s = 0; s < 3; ++s)
        if (!ifKind(b, s, IR_REG_FORWARD_SRC0, [&](const IrOperand& o) { return sfwdN(o, a, 0); })) return 0;
    return 1;
}
RULE(9) {
    AB const uint32_t op = b->opcode;
    return (op == EU_FPTFX || op == EU_FPTFXCC || op == EU_FXTFP) && src(a, 0, P) && a->dstType == IR_REG_FORWARD &&
           srcSfwdd(b, 0, a) && dst(b, D);
}
RULE(10) {
    AB if (!src(a, 0, P) || !dst(a, D18)) return 0;
    if (reads(a, 0) && kindOf(a, 0) == IR_REG_GENERAL && g->slots[1].genReads > 1) return 0;
    if (!src(b, 0, kinds({2, 3, 9, 10, 18, 19, 33})) || !src(b, 1, Q)) return 0;
    for (uint32_t s = 0; s < 3; ++s)
        if (!ifKind(b, s, IR_REG_FORWARD, [&](const IrOperand& o) { return sfwdd(o, a); })) return 0;
    return dst(b, D);
}
RULE(11) {
    AB return src(a, 0, P) && dst(a, D18) && src(b, 0, Q | k(18)) &&
        ifKind(b, 0, 18, [&](const IrOperand& o) { return sfwdd(o, a); }) && src(b, 1, P2 | k(41)) &&
        ifKind(b, 1, 41, [&](const IrOperand& o) { return sfwdN(o, a, 0); }) && src(b, 2, k(2)) && dst(b, D);
}
RULE(12) { AB return src(a, 0, P) && dst(a, D18) && src(b, 0, P2) && (!ibr(b->opcode) || srcSfwdd(b, 1, a)); }
RULE(13) {
    AB const uint32_t op = b->opcode;
    if (anyCmp(a->opcode) || !readsIn(a, P) || !dst(b, D)) return 0;
    if (!wide(a->opcode)) {
        if (a->dstType != IR_REG_FORWARD || !srcSfwdd(b, 0, a)) return 0;
    } else if (!ifKind(b, 0, 18, [&](const IrOperand& o) { return sfwdd(o, a); })) {
        return 0;
    }
    return op != EU_DPTFP && op != EU_FXTDP && op != EU_FRC && op != EU_FPTDP && op != EU_DPTFX && op != EU_ROUND &&
           op != EU_DROUND;
}
RULE(14) {
    AB if (!rule14Head(a, b)) return 0;
    if (reads(b, 1) && !sharedSource(a, b, 1)) return 0;
    if (a->dstType == IR_REG_FORWARD && predicated(a) && !sameGuard(a, b)) return 0;
    return dst(b, D);
}
RULE(15) {
    AB if (!rule14Head(a, b)) return 0;
    if (reads(b, 1) && !sharedSource(a, b, 1)) return 0;
    if (!src(b, 2, kinds({2, 9, 18}) | kSpecialRange)) return 0;
    if (!ifKind(b, 2, 18, [&](const IrOperand& o) { return cmp(a->opcode) && sfwdd(o, a); })) return 0;
    return dst(b, D);
}
RULE(16) {
    AB const bool accWide = acc(a->opcode) || wide(a->opcode);
    if (!readsIn(a, P) || !dst(a, D18) || (a->dstType == IR_REG_FORWARD && accWide)) return 0;
    if (!src(b, 0, G | kinds({14, 21, 33, 9, 10, 2, 3, 18, 19}) | kSpecialRange)) return 0;
    if (!ifKind(b, 0, 18, [&](const IrOperand& o) { return cmp(a->opcode) && sfwdd(o, a); })) return 0;
    if (ibr(b->opcode) && (accWide || anyCmp(a->opcode) || !srcSfwdd(b, 1, a))) return 0;
    return 1;
}
RULE(17) {
    AB if (!src(a, 0, P) || !dst(a, D) || !src(b, 0, Q) || !dst(b, D)) return 0;
    if (irIsAluOpcode(b->opcode) && (!in(P2 | k(41), kindOf(b, 1)) || (kindOf(b, 1) == 41 && !sfwdN(b->src[1], a, 0))))
        return 0;
    return !threeSources(b->opcode) || kindOf(b, 2) == IR_REG_PREDICATE;
}
RULE(18) { AB return !ibr(b->opcode) && src(a, 0, P) && dst(a, D) && src(b, 0, P2x); }
RULE(19) {
    AB if (!src01UnlessG(a, P2) || !dst(a, D18)) return 0;
    if (!src(b, 0, P2 | k(41)) || !ifKind(b, 0, 41, [&](const IrOperand& o) { return sfwdN(o, a, 0); })) return 0;
    if (reads(a, 0) && reads(b, 0) && in(GBank, kindOf(a, 0)) && in(GBank, kindOf(b, 0))) return 0;
    if (!src(b, 1, P2 | k(42)) || !ifKind(b, 1, 42, [&](const IrOperand& o) { return sfwdN(o, a, 1); })) return 0;
    if (reads(a, 1) && reads(b, 1) && in(GBank, kindOf(a, 1)) && in(GBank, kindOf(b, 1))) return 0;
    if (reads(b, 2) && kindOf(b, 2) != IR_REG_PREDICATE && !sfwdd(b->src[2], a)) return 0;
    return dst(b, D);
}
RULE(20) { AB return src01UnlessG(a, P2) && dst(a, D18) && rule20B(a, b); }
RULE(21) { AB return threeFormA(a, P2) && dst(a, D18) && rule20B(a, b); }
RULE(22) { AB return src(a, 0, Pn) && dst(a, D18) && srcSfwddKind(b, 0, a) && emitOrG(b); }
RULE(23) { AB return readsIn(a, P) && dst(a, D18) && srcSfwddKind(b, 0, a) && emitOrG(b); }
RULE(24) {
    AB return src(a, 0, P2) && src(a, 1, P2) && src(a, 2, k(2)) && dst(a, D18) && srcSfwddKind(b, 0, a) && emitOrG(b);
}
RULE(25) { AB return src(a, 0, P) && dst(a, D18) && srcSfwddKind(b, 0, a) && emitOrG(b); }
RULE(26) { AB return src01UnlessG(a, P2) && dst(a, D18) && srcSfwddKind(b, 0, a) && emitOrG(b); }
RULE(27) { AB return src(a, 0, Pn) && dst(a, D) && src(b, 0, P2x) && emitOrG(b); }
RULE(28) {
    AB return readsIn(a, P) && dst(a, D) && (!anyCmp(a->opcode) || a->dstType == IR_REG_PREDICATE) && src(b, 0, P2x) &&
        emitOrG(b);
}
RULE(29) { AB return src(a, 0, P) && dst(a, D) && src(b, 0, P2x) && emitOrG(b); }
RULE(30) { AB return src(a, 0, Q) && src(a, 1, P2) && dst(a, D) && src(b, 0, P2x) && emitOrG(b); }
RULE(31) { AB return threeFormA(a, Q) && dst(a, D) && src(b, 0, P2x) && emitOrG(b); }
RULE(32) { AB return src(a, 0, Q) && src(a, 1, P2) && dst(a, D) && src01UnlessG(b, P) && dst(b, G); }
RULE(33) { AB return threeFormA(a, Q) && dst(a, D) && src01UnlessG(b, P) && !dst(b, G); }
bool memoryB(const IrInstr* b) { return src(b, 0, G | k(18)) && (!writes(b) || dst(b, G)); }
RULE(34) { AB return src(a, 0, Pn) && dst(a, D18) && memoryB(b); }
RULE(35) { AB return readsIn(a, P) && dst(a, D18) && memoryB(b); }
RULE(36) { AB return src(a, 0, P) && dst(a, D18) && memoryB(b); }
RULE(37) { AB return src01UnlessG(a, P2) && dst(a, D18) && memoryB(b); }
RULE(38) { AB return threeFormA(a, P2) && dst(a, D18) && memoryB(b); }
RULE(39) {
    AB if (!readsIn(a, P2x) || !dst(a, D) || !src(b, 0, P2) || !dst(b, G)) return 0;
    return !list39(a->opcode) || src(a, 1, Qx);
}
RULE(40) {
    AB if (b->opcode != EU_CHECK || !readsIn(a, P2x) || !dst(a, D) || !cOk(c)) return 0;
    return !list39(a->opcode) || !reads(a, 1) || !in(Qx, kindOf(a, 1));
}
bool rule41Head(const IrInstr* a, const IrInstr* b, const IrInstr* c) {
    return a->dstType == IR_REG_FORWARD && src(a, 0, Pn) && srcSfwdd(b, 0, a) && dst(b, D) && cOk(c);
}
RULE(41) { AB return rule41Head(a, b, c); }
RULE(42) { AB return rule41Head(a, b, c) && src(b, 1, Q); }
RULE(43) {
    AB return rule41Head(a, b, c) && src(b, 1, Q | k(41)) &&
        ifKind(b, 1, 41, [&](const IrOperand& o) { return sfwdN(o, a, 0); }) && src(b, 2, k(2));
}
bool rule44Head(const IrInstr* a, const IrInstr* b, const IrInstr* c) {
    return a->dstType == IR_REG_FORWARD && readsIn(a, P) && srcSfwdd(b, 0, a) && dst(b, D) && cOk(c);
}
RULE(44) { AB return rule44Head(a, b, c); }
RULE(45) { AB return rule44Head(a, b, c) && src(b, 1, Qx); }
RULE(46) {
    AB return rule44Head(a, b, c) && src(b, 1, Qx) && src(b, 2, kinds({2, 9, 18}) | kSpecialRange) &&
        ifKind(b, 2, 18, [&](const IrOperand& o) { return cmp(a->opcode) && sfwdd(o, a); });
}
RULE(47) {
    AB return anyCmp(a->opcode) && !ibr(b->opcode) && a->dstType == IR_REG_FORWARD && readsIn(a, P) &&
        srcSfwdd(b, 0, a) && cOk(c);
}
RULE(48) { AB return rule48(a, b, c); }
RULE(49) { AB return rule48(a, b, c) && src(a, 2, k(2)); }
bool threeEmit(const IrInstr* a, const IrInstr* b, const IrInstr* c) {
    return a->dstType == IR_REG_FORWARD && srcSfwdd(b, 0, a) && emitOrG(b) && cOk(c);
}
RULE(50) { AB return threeEmit(a, b, c) && src(a, 0, Pn); }
RULE(51) { AB return threeEmit(a, b, c) && readsIn(a, P); }
RULE(52) { AB return threeEmit(a, b, c) && src(a, 0, P2) && src(a, 1, Q) && src(a, 2, k(2)); }
RULE(53) { AB return threeEmit(a, b, c) && src(a, 0, P); }
RULE(54) { AB return threeEmit(a, b, c) && (!reads(a, 0) || !in(P2, kindOf(a, 0))) && src(a, 1, Q); }
uint32_t acceptAlways(ScmDataStruct*, const SchedGroup*, const SchedPairCandidate*) { return 1; }

#undef RULE
#undef AB

}  // namespace

const SchedRuleRecord schedRuleTable[SCHED_RULE_RECORDS + SCHED_CLASS_RECORDS] = {
    {1, rule1},
    {2, rule2},
    {3, rule3},
    {4, rule4},
    {5, rule5},
    {6, rule6},
    {7, rule7},
    {8, rule8},
    {9, rule9},
    {10, rule10},
    {11, rule11},
    {12, rule12},
    {13, rule13},
    {14, rule14},
    {15, rule15},
    {16, rule16},
    {17, rule17},
    {18, rule18},
    {19, rule19},
    {20, rule20},
    {21, rule21},
    {22, rule22},
    {23, rule23},
    {24, rule24},
    {25, rule25},
    {26, rule26},
    {27, rule27},
    {28, rule28},
    {29, rule29},
    {30, rule30},
    {31, rule31},
    {32, rule32},
    {33, rule33},
    {34, rule34},
    {35, rule35},
    {36, rule36},
    {37, rule37},
    {38, rule38},
    {39, rule39},
    {40, rule40},
    {41, rule41},
    {42, rule42},
    {43, rule43},
    {44, rule44},
    {45, rule45},
    {46, rule46},
    {47, rule47},
    {48, rule48},
    {49, rule49},
    {50, rule50},
    {51, rule51},
    {52, rule52},
    {53, rule53},
    {54, rule54},
    // Rule 55 always passes; rule 56 reads the end record, whose missing
    // check counts as passed.
    {56, acceptAlways},
    {0, nullptr},
    {1, schedCheckClassPlain},
    {2, schedCheckClassIfwd},
    {3, schedCheckClassSfwddAlu},
    {4, schedCheckClassSfwddSpecial},
    {5, schedCheckClassSpecial},
    {6, schedCheckClassMemory},
    {7, schedCheckClassCondMove},
};

uint32_t schedKindPlainSource(uint32_t kind) { return in(P, kind); }
uint32_t schedKindPlainOrForward(uint32_t kind) { return in(P2 | k(5), kind); }
uint32_t schedKindSpecialSource(uint32_t kind) { return in(Qx, kind); }
uint32_t schedKindSpecialOrConst(uint32_t kind) { return in(K5, kind); }
bool schedIsDoubleOrWide(uint32_t opcode) { return wide(opcode); }

bool schedHasRegSources(uint32_t op) {
    const uint32_t major = op >> 24;
    if (op == EU_VOID || op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_ENUM) return false;
    if (major >= 0xF9 && major <= 0xFE) return false;  // control opcodes
    if (sample(op) || irIsMemoryOpcode(op) || sm(op) || ild(op) || emit(op)) return false;
    if (op == EU_CLD || op == EU_IADD_INDEX || within(op, EU_INTP_CENTROID, EU_INTP_LINEAR) || op == EU_FFTP ||
        op == EU_FPTF || within(op, EU_CHK_SMP, EU_CHK_LSSRC))
        return false;
    return true;
}

uint32_t schedRuleClass(uint32_t id) {
    if (id >= 1 && id <= 2) return 1;
    if (id >= 3 && id <= 7) return 2;
    if (id >= 8 && id <= 21) return 3;
    if (id >= 22 && id <= 26) return 4;
    if (id >= 27 && id <= 33) return 5;
    if (id >= 34 && id <= 38) return 6;
    if (id >= 39 && id <= 54) return 7;
    return 0;
}

uint32_t schedCheckRule(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* c) {
    // Rule ids come from the candidate; one the table does not hold has no
    // rule and is refused rather than read past the table.
    if (c->ruleId < 1 || c->ruleId > SCHED_RULE_RECORDS) return 0;
    const SchedCheckFn check = schedRuleTable[c->ruleId - 1].check;
    return !check || check(ds, trial, c) ? 1 : 0;
}

uint32_t schedClassCheck(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* c) {
    if (c->ruleClass < 1 || c->ruleClass > SCHED_CLASS_RECORDS) return 0;
    const SchedCheckFn check = schedClassCheckTable()[c->ruleClass - 1].check;
    return check && check(ds, trial, c) ? 1 : 0;
}

// ---- The matcher.

namespace {

uint32_t sfwddSpecial(uint32_t c0, uint32_t base) {
    // c0 2 -> base, 3 -> base + 1, 4 -> base + 2, 5-6 -> base + 3, 7 -> base + 4
    switch (c0) {
    case 2: return base;
    case 3: return base + 1;
    case 4: return base + 2;
    case 5:
    case 6: return base + 3;
    case 7: return base + 4;
    default: return 0;
    }
}

uint32_t matchSfwdd(const IrInstr* b, uint32_t c0, uint32_t c1) {
    if (c1 == 9 || c1 == 11 || c1 == 12) {
        switch (c0) {
        case 2: return 22;
        case 3: return 23;
        case 4: return 25;
        case 5:
        case 6: return 26;
        case 7: return 24;
        default: return 0;
        }
    }
    if (c1 == 13 || c1 == 14) return sfwddSpecial(c0, 34);
    if (c1 < 2 || c1 > 8) return 0;
    const bool c1_56 = c1 == 5 || c1 == 6;
    switch (c0) {
    case 2:
        if (c1 == 3) return 8;
        if (c1 == 4) return 9;
        if (c1_56) return 10;
        if (c1 == 7) return 11;
        if (c1 == 8) return 12;
        return 0;
    case 3: {
        const uint32_t op = b->opcode;
        const bool intOp = within(op, EU_SHL, EU_XOR) || within(op, EU_IMUL, EU_IADD) ||
                           within(op, EU_IMULI, EU_IADDI) || within(op, EU_SHLI, EU_XORI);
        if (c1 == 4) return intOp ? 13 : 0;
        if (c1_56) return 14;
        if (c1 == 7) return 15;
        if (c1 == 8) return 16;
        return 0;
    }
    case 4:
        if (c1_56 || c1 == 7) return 17;
        if (c1 == 8) return 18;
        return 0;
    case 5:
    case 6:
        if (c1 == 7) return 19;
        if (c1 == 8) return 20;
        return 0;
    case 7: return c1 == 8 ? 21 : 0;
    default: return 0;
    }
}

uint32_t matchIfwd(const IrInstr* a, const IrInstr* b, uint32_t c0, uint32_t c1) {
    if (c0 < 2 || c0 > 7 || moves(a->opcode)) return 0;
    if (c1 == 2) return 3;
    const uint32_t op = b->opcode;
    const bool arith = op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA || op == EU_FADD ||
                       op == EU_FMUL || op == EU_FMAC || within(op, EU_FCLAMP, EU_FCMP) || op == EU_DADD ||
                       op == EU_DMUL || majorWithin(op, 0x0B, 0x5D);
    if (arith) return 4;
    if (c1 == 5 || c1 == 6) return 6;
    if (c1 == 7) return 7;
    return 0;
}

uint32_t matchPlain(IrInstr* const* in, const uint8_t* cls, uint32_t n) {
    const uint32_t c0 = cls[0], c1 = cls[1];
    const bool c1_56 = c1 == 5 || c1 == 6;
    if (n == 2) {
        if (c1 == 9 || c1 == 11 || c1 == 12) return sfwddSpecial(c0, 27);
        if (c1 == 10) return c0 == 5 || c0 == 6 ? 32 : c0 == 7 ? 33 : 0;
        if (c1 == 13 || c1 == 14) return sfwddSpecial(c0, 34);
        return c0 >= 2 && c0 <= 8 && c1 >= 2 && c1 <= 8 ? 1 : 0;
    }
    if (n != 3) return 0;
    const IrInstr* a = in[0];
    const IrInstr* b = in[1];
    const IrInstr* c = in[2];
    if (!a || !b || !c) return 0;
    const uint32_t c2 = cls[2];
    if ((c2 >= 9 && c2 <= 14) || (c->opcode != EU_MOV && c->opcode != EU_FMOV) || (c->dstResultMod & 1) ||
        (c->groupFlags2 & IR_SETS_CC))
        return 0;
    if (a->dstType != IR_REG_FORWARD) return c0 >= 2 && c0 <= 8 && b->opcode == EU_CHECK ? 40 : 0;
    if (c1 >= 2 && c1 <= 8) {
        if (c0 == 2) return c1 == 4 ? 41 : c1_56 ? 42 : c1 == 7 ? 43 : 0;
        if (c0 == 3) return c1 == 4 ? 44 : c1_56 ? 45 : c1 == 7 ? 46 : c1 == 8 ? 47 : 0;
        if (c0 == 5 || c0 == 6) return c1 == 8 ? 48 : 0;
        if (c0 == 7) return c1 == 8 ? 49 : 0;
        return 0;
    }
    if (c1 == 9 || c1 == 11 || c1 == 12) {
        switch (c0) {
        case 2: return 50;
        case 3: return 51;
        case 4: return 53;
        case 5:
        case 6: return 54;
        case 7: return 52;
        default: return 0;
        }
    }
    return 0;
}

}  // namespace

uint32_t schedRuleMatch(IrInstr* const* in, const uint8_t* cls, uint32_t n, uint32_t forwarding, uint32_t sfwdd) {
    if (n < 2 || n > 3) return 0;
    if (sfwdd) return n == 2 ? matchSfwdd(in[1], cls[0], cls[1]) : 0;
    if (forwarding) return n == 2 ? matchIfwd(in[0], in[1], cls[0], cls[1]) : 0;
    return matchPlain(in, cls, n);
}
