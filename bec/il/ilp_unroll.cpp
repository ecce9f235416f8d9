// Loop unrolling on the IL list right after parsing: counted loops whose trip
// count is known at compile time become copies of their body, each after a
// move of the counter's value for that iteration; loops too large for that
// keep a few copies per pass when the count allows. Model 1-3 loops on the
// loop counter are unrolled from their integer constant. The walk also drops
// an if that a comparison of two immediates decides as never taken.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kLevels = 192;
constexpr uint32_t kMaxCount = 1024;
constexpr uint32_t kBudget = 4096;
constexpr uint32_t kAdd = 128, kGe = 157, kIadd = 158, kIge = 161, kIlt = 162, kItof = 171, kLt = 177, kUlt = 207,
                   kUge = 208;
constexpr uint32_t kSm3Defi = 48;

bool among(uint32_t op, std::initializer_list<uint32_t> list) {
    for (uint32_t v : list)
        if (v == op) return true;
    return false;
}
float asFloat(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
uint32_t asBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// One component of one temporary.
struct Slot {
    uint32_t reg;
    uint32_t comp;
};

uint32_t singleComponent(uint32_t mask) { return mask == 1 ? 0 : mask == 2 ? 1 : mask == 4 ? 2 : mask == 8 ? 3 : 4; }

// The destination component of a scalar instruction (4: not scalar).
uint32_t dstComponent(const IlInstr* i) {
    if (!(i->ilOperandMask & 1) || i->ilDst[0].relative) return 4;
    return singleComponent(i->ilDst[0].writeMask);
}

// Whether a plain temporary source reads one slot in component c of the
// instruction.
bool readsSlot(const IlInstr* i, uint32_t s, Slot slot, uint32_t c) {
    const IlSource& src = i->ilSrc[s];
    return ilpSrcPresent(i, s) && src.type == ILT_TEMP && src.reg == slot.reg && src.relOffset == 0 &&
           !(src.flags & 0x0E) && src.srcMod == 0 && (src.swizzle[c] & 3) == slot.comp;
}

bool writesSlot(const IlInstr* i, Slot slot) {
    for (uint32_t d = 0; d < (ilpIsTwoDestination(i->ilOpcode) ? 2u : 1u); ++d) {
        if (!(i->ilOperandMask & 1)) break;
        const IlDest& dst = i->ilDst[d];
        if (dst.type == ILT_TEMP && dst.reg == slot.reg && (dst.writeMask & (1u << slot.comp))) return true;
    }
    return false;
}

// Whether an instruction reads a slot anywhere: sources, index operands.
bool readsSlotAnywhere(const IlInstr* i, Slot slot, bool allowBufferIndex) {
    for (uint32_t s = 0; s < IL_SOURCES; ++s) {
        if (!ilpSrcPresent(i, s)) continue;
        const IlSource& src = i->ilSrc[s];
        if (src.type == ILT_TEMP && src.reg == slot.reg && (irSrcReadMask(i, s) & (1u << slot.comp))) return true;
        for (uint32_t k : {s + 6, s + 10}) {
            const IlSource& index = i->ilSrc[k];
            const bool used = k == s + 6 ? (src.flags & 0x0A) == 0x0A : (src.flags & 0x04) != 0;
            if (!used || index.type != ILT_TEMP || index.reg != slot.reg || (index.swizzle[0] & 3) != slot.comp)
                continue;
            if (allowBufferIndex && k == s + 6 && src.type == ILT_CONST_BUFFER) continue;
            return true;
        }
    }
    const IlSource& di = i->ilSrc[IL_DEST_INDEX_SLOT];
    return (i->ilOperandMask & 1) && i->ilDst[0].relative && di.type == ILT_TEMP && di.reg == slot.reg &&
           (di.swizzle[0] & 3) == slot.comp;
}

// The value an immediate or a fixed immediate-constant-buffer element gives
// component c.
bool constantOf(const ScmDataStruct* ds, const IlSource& s, uint32_t c, uint32_t* out) {
    if (s.srcMod != 0 || (s.flags & 0x0E)) return false;
    if (s.type == ILT_IMMEDIATE) {
        *out = s.imm[s.swizzle[c] & 3];
        return true;
    }
    const IrProgram* p = ds->program;
    if (s.type == ILT_ICB && p->icbData && s.reg < p->icbEntries) {
        *out = p->icbData[size_t(s.reg) * 4 + (s.swizzle[c] & 3)];
        return true;
    }
    return false;
}

bool isFlowBoundary(uint32_t op) {
    return ilpIsSm4FlowOp(op) || among(op, {IL_SM4_ENDIF, IL_SM4_ENDLOOP, IL_SM4_ENDSWITCH, IL_SM4_RET});
}

// The instruction that last writes a slot before `at`, in straight-line code
// only: a value set on some paths is not the one the loop starts from.
const IlInstr* lastWriterBefore(const IlInstr* at, Slot slot) {
    for (const IlInstr* i = at->prev; i; i = i->prev) {
        if (writesSlot(i, slot)) return i;
        if (isFlowBoundary(i->ilOpcode)) return nullptr;
    }
    return nullptr;
}

// Whether an instruction of [from, to) reads a slot before a write of it
// that every run of the range from its start makes (one in straight-line
// code; a conditional break leaves what runs on after it unconditional, a
// construct's opening does not).
bool readBeforeWritten(const IlInstr* from, const IlInstr* to, Slot slot) {
    bool straight = true;
    for (const IlInstr* i = from; i && i != to; i = i->next) {
        if (readsSlotAnywhere(i, slot, false)) return true;
        if (isFlowBoundary(i->ilOpcode) && i->ilOpcode != IL_SM4_BREAKC) straight = false;
        if (straight && writesSlot(i, slot) && !i->ilDst[0].relative) return false;
    }
    return false;
}

// The constant a slot holds wherever the loop at `at` starts: the only
// write of the slot in the program is a `mov` of a constant outside every
// construct, ahead of the loop, with no subroutine before either.
bool onlyConstantBefore(const ScmDataStruct* ds, const IlInstr* at, Slot slot, uint32_t* out) {
    const IlInstr* writer = nullptr;
    bool before = true;
    int32_t depth = 0;
    for (const IlInstr* i = ds->ilList; i; i = i->next) {
        if (i == at) before = false;
        if (before && i->ilOpcode == IL_SM4_LABEL) return false;
        if (writesSlot(i, slot) || (i->ilOperandMask & 1 && i->ilDst[0].relative && i->ilDst[0].type == ILT_TEMP)) {
            if (writer || !before || depth != 0 || i->ilOpcode != IL_SM4_MOV || i->ilDst[0].relative) return false;
            writer = i;
        }
        if (among(i->ilOpcode, {IL_SM4_IF, IL_SM4_LOOP, IL_SM4_SWITCH})) ++depth;
        if (among(i->ilOpcode, {IL_SM4_ENDIF, IL_SM4_ENDLOOP, IL_SM4_ENDSWITCH})) --depth;
    }
    return writer && !(writer->ilDst[0].resultMod & 1) && ilpSrcPresent(writer, 0) &&
           constantOf(ds, writer->ilSrc[0], slot.comp, out);
}

// The value the last straight-line `mov` of a constant gives a slot.
bool movedConstant(const ScmDataStruct* ds, const IlInstr* at, Slot slot, uint32_t* out) {
    const IlInstr* w = lastWriterBefore(at, slot);
    return w && w->ilOpcode == IL_SM4_MOV && !(w->ilDst[0].resultMod & 1) && ilpSrcPresent(w, 0) &&
           constantOf(ds, w->ilSrc[0], slot.comp, out);
}

bool isCall(uint32_t op) {
    return among(op, {IL_SM4_CALL, IL_SM4_CALLC, IL_SM3_CALL, IL_SM3_CALLNZ, IL_SM4_INTERFACE_CALL});
}

uint32_t instrCost(uint32_t op) {
    if (op == IL_SM4_MOV) return 0;
    uint32_t c = (op >= 197 && op <= 202) || op == 173 || op == 174 || (op >= 291 && op <= 296) ? 2 : 1;
    if (isCall(op)) c += 3;
    return c;
}

// A counted loop as the analysis found it.
struct LoopShape {
    IlInstr* conversion;  // itof of the counter, or null
    IlInstr* compare;
    IlInstr* breakc;
    IlInstr* update;
    Slot counter;
    uint32_t initial;
    uint32_t step;
    uint32_t count;
    bool integer;
    uint32_t factor;  // 0 full unrolling, else the copies per pass plus one
    // The temporary the update writes before one move into the counter.
    Slot sum;
    bool hasSum;
    // A shape of our GLSL front end (one move after the update, a limit
    // moved from a constant, the test's temporary reused by the body):
    // unrolled whole or not at all, as the copies of a partial unrolling
    // each holding a whole inner loop spilled more than the loop saved.
    bool wholeOnly;
};

bool compareHolds(uint32_t op, uint32_t a, uint32_t b) {
    switch (op) {
    case kLt: return asFloat(a) < asFloat(b);
    case kGe: return asFloat(a) >= asFloat(b);
    case kIge: return int32_t(a) >= int32_t(b);
    case kIlt: return int32_t(a) < int32_t(b);
    case kUlt: return a < b;
    case kUge: return a >= b;
    default: return false;
    }
}

uint32_t iterationValue(const LoopShape& l, uint32_t k) {
    if (l.integer) return l.initial + k * l.step;
    return asBits(std::fma(float(k), asFloat(l.step), asFloat(l.initial)));
}

// Whether the loop of a model 4/5 program has the counted shape; fills the
// shape's instructions, counter, initial value, step and integer flag.
bool matchShape(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, LoopShape* l, uint32_t* limit, bool* counterFirst) {
    IlInstr* a = loop->next;
    if (!a || a == endloop) return false;
    l->conversion = nullptr;
    if (a->ilOpcode == kItof) {
        l->conversion = a;
        a = a->next;
    }
    if (!a || a == endloop || !among(a->ilOpcode, {kLt, kGe, kIge, kIlt, kUlt, kUge})) return false;
    if (l->conversion && !among(a->ilOpcode, {kLt, kGe})) return false;
    l->compare = a;
    l->breakc = a->next;
    const uint32_t cc = dstComponent(a);
    if (!l->breakc || l->breakc == endloop || l->breakc->ilOpcode != IL_SM4_BREAKC || cc > 3 ||
        a->ilDst[0].type != ILT_TEMP || (a->ilDst[0].resultMod & 1))
        return false;
    if (!readsSlot(l->breakc, 0, Slot{a->ilDst[0].reg, cc}, 0)) return false;

    // The update: the last instruction, or followed by two moves into the
    // counter.
    IlInstr* last = endloop->prev;
    IlInstr* update = last;
    Slot counter{};
    if (last && last->ilOpcode == IL_SM4_MOV && last->prev && last->prev->ilOpcode == IL_SM4_MOV && last->prev->prev &&
        among(last->prev->prev->ilOpcode, {kIadd, kAdd})) {
        IlInstr* m2 = last;
        IlInstr* m1 = last->prev;
        update = m1->prev;
        const uint32_t u = dstComponent(update), c1 = dstComponent(m1), c2 = dstComponent(m2);
        if (u > 3 || c1 > 3 || c2 > 3 || update->ilDst[0].type != ILT_TEMP || m1->ilDst[0].type != ILT_TEMP ||
            m2->ilDst[0].type != ILT_TEMP)
            return false;
        if (!readsSlot(m1, 0, Slot{update->ilDst[0].reg, u}, c1) || !readsSlot(m2, 0, Slot{m1->ilDst[0].reg, c1}, c2))
            return false;
        counter = Slot{m2->ilDst[0].reg, c2};
    } else if (last && last->ilOpcode == IL_SM4_MOV && last->prev && among(last->prev->ilOpcode, {kIadd, kAdd})) {
        // The update into a temporary and one move of it into the counter
        // (our GLSL front end's form of ++i). The body may read the
        // temporary only after writing it in straight-line code from the
        // loop's start (the test's result shares it, for instance): the
        // copies do not carry the update's value into the next one. After
        // full copies it gets the value the last update gave it.
        IlInstr* m = last;
        update = m->prev;
        const uint32_t u = dstComponent(update), c = dstComponent(m);
        if (u > 3 || c > 3 || update->ilDst[0].type != ILT_TEMP || m->ilDst[0].type != ILT_TEMP ||
            (m->ilDst[0].resultMod & 1))
            return false;
        const Slot sum{update->ilDst[0].reg, u};
        if (!readsSlot(m, 0, sum, c)) return false;
        if (readBeforeWritten(loop->next, update, sum)) return false;
        counter = Slot{m->ilDst[0].reg, c};
        l->sum = sum;
        l->hasSum = sum.reg != counter.reg || sum.comp != counter.comp;
        l->wholeOnly = true;
    } else {
        if (!update || !among(update->ilOpcode, {kIadd, kAdd})) return false;
        const uint32_t u = dstComponent(update);
        if (u > 3 || update->ilDst[0].type != ILT_TEMP) return false;
        counter = Slot{update->ilDst[0].reg, u};
    }
    if (update == l->breakc || (update->ilDst[0].resultMod & 1)) return false;
    const uint32_t u = dstComponent(update);
    uint32_t stepSource;
    // In the one-move form the update may add to a copy of the counter
    // made just before it (the value i++ gives back).
    Slot added = counter;
    const IlInstr* copy = update->prev;
    if (l->hasSum && copy && copy != l->breakc && copy->ilOpcode == IL_SM4_MOV && !(copy->ilDst[0].resultMod & 1) &&
        copy->ilDst[0].type == ILT_TEMP && !copy->ilDst[0].relative && dstComponent(copy) <= 3 &&
        readsSlot(copy, 0, counter, dstComponent(copy)))
        added = Slot{copy->ilDst[0].reg, dstComponent(copy)};
    if (readsSlot(update, 0, added, u) || readsSlot(update, 0, counter, u))
        stepSource = 1;
    else if (readsSlot(update, 1, added, u) || readsSlot(update, 1, counter, u))
        stepSource = 0;
    else
        return false;
    if (!constantOf(ds, update->ilSrc[stepSource], u, &l->step)) return false;
    l->update = update;
    l->counter = counter;
    l->integer = update->ilOpcode == kIadd;
    const bool floatCompare = among(a->ilOpcode, {kLt, kGe});
    if (l->conversion ? !l->integer : l->integer == floatCompare) return false;

    // The compared value: the counter, or its conversion.
    Slot compared = counter;
    if (l->conversion) {
        const uint32_t t = dstComponent(l->conversion);
        if (t > 3 || l->conversion->ilDst[0].type != ILT_TEMP || !readsSlot(l->conversion, 0, counter, t)) return false;
        compared = Slot{l->conversion->ilDst[0].reg, t};
    }
    uint32_t limitSource;
    if (readsSlot(a, 0, compared, cc))
        limitSource = 1, *counterFirst = true;
    else if (readsSlot(a, 1, compared, cc))
        limitSource = 0, *counterFirst = false;
    else
        return false;
    const IlSource& ls = a->ilSrc[limitSource];
    if (!constantOf(ds, ls, cc, limit)) {
        // A temporary converted from a constant before the loop.
        if (ls.type != ILT_TEMP || (ls.flags & 0x0E) || ls.srcMod) return false;
        const Slot limitSlot{ls.reg, ls.swizzle[cc] & 3};
        // Or one moved from a constant (a constant int variable of our GLSL
        // front end), compared as it is.
        const IlInstr* w = lastWriterBefore(loop, limitSlot);
        uint32_t v;
        if ((w && w->ilOpcode == IL_SM4_MOV && movedConstant(ds, loop, limitSlot, &v)) ||
            (!w && onlyConstantBefore(ds, loop, limitSlot, &v))) {
            *limit = v;
            l->wholeOnly = true;
        } else {
            if (!w || w->ilOpcode != kItof || (w->ilDst[0].resultMod & 1) ||
                !constantOf(ds, w->ilSrc[0], limitSlot.comp, &v))
                return false;
            *limit = asBits(float(int32_t(v)));
        }
        for (IlInstr* i = l->breakc->next; i != endloop; i = i->next)
            if (writesSlot(i, limitSlot)) return false;
    }
    if (!movedConstant(ds, loop, counter, &l->initial)) return false;
    // The copies give the counter its value only at their start, and the
    // test goes away with the loop: a body that writes the counter, or reads
    // the test's result, cannot be unrolled.
    const Slot test{a->ilDst[0].reg, cc};
    for (IlInstr* i = l->breakc->next; i != update; i = i->next) {
        if (writesSlot(i, counter)) return false;
        if (readsSlotAnywhere(i, test, false)) l->wholeOnly = true;
    }
    // A body that gives the test's temporary a value of its own before
    // reading it reads no test result.
    return !readBeforeWritten(l->breakc->next, update, test);
}

}  // namespace

uint32_t ilpAnalyzeLoop(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t* initial, uint32_t* step,
                        uint32_t* count, uint32_t* integer, uint32_t* conversion, uint32_t* factor, uint32_t* budget) {
    LoopShape l{};
    uint32_t limit = 0;
    bool counterFirst = true;
    if (!matchShape(ds, loop, endloop, &l, &limit, &counterFirst)) return 0;
    // The trip count: the first iteration whose counter value meets the
    // exit test.
    const bool breakOnTrue = ((l.breakc->ilControl >> 7) & 7) != 0;
    uint32_t n = kMaxCount + 1;
    for (uint32_t k = 0; k <= kMaxCount; ++k) {
        uint32_t v = iterationValue(l, k);
        if (l.conversion) v = asBits(float(int32_t(v)));
        const bool holds =
            counterFirst ? compareHolds(l.compare->ilOpcode, v, limit) : compareHolds(l.compare->ilOpcode, limit, v);
        if (holds == breakOnTrue) {
            n = k;
            break;
        }
    }
    if (n > kMaxCount) return 0;
    uint32_t cost = 0;
    for (IlInstr* i = l.breakc->next; i != endloop; i = i->next) cost += instrCost(i->ilOpcode);
    const uint32_t v = ds->context->clientKind == SCM_CLIENT_GL ? 1024 : 512;
    if (n < 10 && cost > 40) return 0;
    uint32_t f = 0;
    if (uint64_t(n) * cost <= v) {
        const uint64_t grown = *budget + (n ? uint64_t(cost) * (n - 1) : 0);
        if (grown > kBudget) return 0;
        *budget = uint32_t(grown);
    } else {
        if (n <= 3 || l.wholeOnly) return 0;
        for (uint32_t i = n / 2; i >= 2 && !f; --i)
            if (n % i == 0 && uint64_t(i) * cost <= v) f = i;
        if (!f) return 0;
        const uint64_t grown = *budget + uint64_t(cost) * (f - 2);
        if (grown > kBudget) return 0;
        *budget = uint32_t(grown);
    }
    *initial = l.initial;
    *step = l.step;
    *count = n;
    *integer = l.integer;
    *conversion = l.conversion != nullptr;
    *factor = f;
    return 1;
}

void ilpCopyIlFields(const IlInstr* from, IlInstr* to) {
    IlInstr* next = to->next;
    IlInstr* prev = to->prev;
    const uint32_t seq = to->ilSeq, func = to->ilFuncIndex, block = to->ilBlockIndex;
    const uint8_t ext = to->ilExtFlags;
    *to = *from;
    to->next = next;
    to->prev = prev;
    to->ilSeq = seq;
    to->ilFuncIndex = func;
    to->ilBlockIndex = block;
    to->ilExtFlags = uint8_t((ext & ~0xD0) | (from->ilExtFlags & 0xD0));
    to->irLink = nullptr;
    to->ilFirstCase = to->ilNextCase = nullptr;
}

namespace {

// Copies [first, last] after *pos, marking each copy; copied cases are
// chained to their copied switch. *pos names the last copy; the hook sees
// each copy. The range is bounded by its last record, so copies placed
// inside it are not copied again.
template <typename Hook>
int32_t cloneRange(ScmDataStruct* ds, IlInstr* first, IlInstr* last, IlInstr** pos, Hook hook) {
    IlInstr* open[kLevels];
    IlInstr* lastCase[kLevels];
    uint32_t depth = 0;
    for (IlInstr* i = first; i; i = i == last ? nullptr : i->next) {
        IlInstr* at = *pos;
        if (scmFailed(ilpInsertIlInstr(&at, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
        ilpCopyIlFields(i, at);
        at->ilExtFlags |= 0x02;
        if (i->ilOpcode == IL_SM4_SWITCH && depth < kLevels) {
            open[depth] = at;
            lastCase[depth++] = nullptr;
        } else if (i->ilOpcode == IL_SM4_ENDSWITCH && depth) {
            --depth;
        } else if (i->ilOpcode == IL_SM4_CASE && depth) {
            (lastCase[depth - 1] ? lastCase[depth - 1]->ilNextCase : open[depth - 1]->ilFirstCase) = at;
            lastCase[depth - 1] = at;
        }
        hook(at);
        *pos = at;
    }
    return SCM_OK;
}

int32_t insertCounterMove(ScmDataStruct* ds, IlInstr** pos, uint32_t opcode, IlDest d, uint32_t value, uint8_t ext) {
    IlInstr* at = *pos;
    if (scmFailed(ilpInsertIlInstr(&at, ds, nullptr, at ? 0 : 1))) return SCM_E_OUTOFMEMORY;
    at->ilOpcode = opcode;
    at->ilOperandMask = 9;
    at->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
    at->ilDst[0] = d;
    at->ilExtFlags = ext;
    IlSource& s = at->ilSrc[0];
    s.type = ILT_IMMEDIATE;
    for (uint32_t c = 0; c < 4; ++c) {
        s.imm[c] = value;
        s.swizzle[c] = c;
    }
    *pos = at;
    return SCM_OK;
}

// Unlinks [first, last].
void cutRange(ScmDataStruct* ds, IlInstr* first, IlInstr* last) {
    for (IlInstr* i = first; i;) {
        IlInstr* next = i == last ? nullptr : i->next;
        ilpUnlinkIlInstr(ds, i);
        i = next;
    }
}

IlDest counterDest(Slot counter) {
    IlDest d{};
    d.type = ILT_TEMP;
    d.reg = counter.reg;
    d.writeMask = 1u << counter.comp;
    return d;
}

}  // namespace

namespace {

// One iteration after *pos: the counter's move, the body [first, last] (none
// when first is null), and propagation over both.
int32_t emitIteration(ScmDataStruct* ds, IlInstr** pos, Slot counter, uint32_t value, uint32_t integer, IlInstr* first,
                      IlInstr* last) {
    IlInstr* mov = *pos;
    const uint8_t ext = uint8_t(0x80 | (integer ? 0x40 : 0));
    if (scmFailed(insertCounterMove(ds, &mov, IL_SM4_MOV, counterDest(counter), value, ext))) return SCM_E_OUTOFMEMORY;
    IlInstr* at = mov;
    if (first && scmFailed(cloneRange(ds, first, last, &at, [](IlInstr*) {}))) return SCM_E_OUTOFMEMORY;
    *pos = at;
    return ilpPropagateInRange(ds, mov, at->next);
}

}  // namespace

int32_t ilpUnrollLoop(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t initial, uint32_t step,
                      uint32_t count, uint32_t integer, uint32_t, uint32_t factor) {
    LoopShape l{};
    uint32_t limit;
    bool counterFirst;
    if (!matchShape(ds, loop, endloop, &l, &limit, &counterFirst)) return SCM_OK;
    l.initial = initial, l.step = step, l.count = count, l.integer = integer != 0;
    // The body without the update: [first, last], or none.
    IlInstr* first = l.breakc->next == l.update ? nullptr : l.breakc->next;
    IlInstr* last = first ? l.update->prev : nullptr;

    if (factor == 0) {
        if (l.conversion && first) {
            const IlDest& t = l.conversion->ilDst[0];
            if (ilpScanRegUse(ds, first, last, t.reg, t.type, t.writeMask) == 1) {
                IlInstr* at = l.breakc;
                if (scmFailed(ilpInsertIlInstr(&at, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
                ilpCopyIlFields(l.conversion, at);
                first = at;
            }
        }
        IlInstr* pos = endloop;
        for (uint32_t k = 0; k < count; ++k)
            if (scmFailed(emitIteration(ds, &pos, l.counter, iterationValue(l, k), integer, first, last)))
                return SCM_E_OUTOFMEMORY;
        // The counter ends with the value that failed the test, after the
        // last copy; the test's result and the conversion are computed again
        // from it for the code after the loop.
        IlInstr* tail = pos;
        if (scmFailed(insertCounterMove(ds, &tail, IL_SM4_MOV, counterDest(l.counter), iterationValue(l, count),
                                        uint8_t(0x80 | (integer ? 0x40 : 0)))))
            return SCM_E_OUTOFMEMORY;
        if (l.hasSum && count &&
            scmFailed(insertCounterMove(ds, &tail, IL_SM4_MOV, counterDest(l.sum), iterationValue(l, count),
                                        uint8_t(0x80 | (integer ? 0x40 : 0)))))
            return SCM_E_OUTOFMEMORY;
        if (l.conversion && scmFailed(cloneRange(ds, l.conversion, l.conversion, &tail, [](IlInstr*) {})))
            return SCM_E_OUTOFMEMORY;
        if (scmFailed(cloneRange(ds, l.compare, l.compare, &tail, [](IlInstr*) {}))) return SCM_E_OUTOFMEMORY;
        cutRange(ds, loop, endloop);
        return SCM_OK;
    }

    const uint32_t n = factor - 1;
    bool bufferIndexOnly = l.integer;
    for (IlInstr* i = first; bufferIndexOnly && i; i = i == last ? nullptr : i->next)
        bufferIndexOnly = !readsSlotAnywhere(i, l.counter, true);
    if (bufferIndexOnly) {
        loop->ilExtFlags = uint8_t(loop->ilExtFlags & ~0x08);
        IlInstr* pos = l.update->prev;
        for (uint32_t j = 1; j <= n; ++j) {
            const uint32_t offset = j * step;
            auto shift = [&](IlInstr* c) {
                for (uint32_t s = 0; s < IL_SOURCES; ++s) {
                    IlSource& src = c->ilSrc[s];
                    const IlSource& index = c->ilSrc[s + 6];
                    if (ilpSrcPresent(c, s) && src.type == ILT_CONST_BUFFER && (src.flags & 0x0A) == 0x0A &&
                        index.type == ILT_TEMP && index.reg == l.counter.reg &&
                        (index.swizzle[0] & 3) == l.counter.comp)
                        src.reg += offset;
                }
            };
            if (first && scmFailed(cloneRange(ds, first, last, &pos, shift))) return SCM_E_OUTOFMEMORY;
        }
        const uint32_t u = dstComponent(l.update);
        IlSource& stepSource = readsSlot(l.update, 0, l.counter, u) ? l.update->ilSrc[1] : l.update->ilSrc[0];
        stepSource.type = ILT_IMMEDIATE;
        stepSource.reg = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            stepSource.imm[c] = step * factor;
            stepSource.swizzle[c] = c;
        }
        return SCM_OK;
    }
    // The body with its update, each copy after the previous one.
    IlInstr* const bodyLast = endloop->prev;
    IlInstr* pos = bodyLast;
    for (uint32_t j = 1; j <= n; ++j)
        if (scmFailed(cloneRange(ds, l.breakc->next, bodyLast, &pos, [](IlInstr*) {}))) return SCM_E_OUTOFMEMORY;
    return SCM_OK;
}

// ---- Models 1-3: loop aL, i# from the integer constant's definition.

namespace {

bool usesLoopCounter(const IlInstr* i) {
    for (uint32_t s = 0; s < IL_SOURCES; ++s) {
        if (!ilpSrcPresent(i, s)) continue;
        const IlSource& src = i->ilSrc[s];
        if (src.type == ILT_LOOP) return true;
        if ((src.flags & 0x02) && i->ilSrc[s + 6].type == ILT_LOOP) return true;
        if ((src.flags & 0x04) && i->ilSrc[s + 10].type == ILT_LOOP) return true;
    }
    return (i->ilOperandMask & 1) && i->ilDst[0].relative && i->ilSrc[IL_DEST_INDEX_SLOT].type == ILT_LOOP;
}

}  // namespace

uint32_t ilpAnalyzeSm3Loop(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t* count, uint32_t* initial,
                           uint32_t* step) {
    if (!ilpSrcPresent(loop, 1) || loop->ilSrc[1].type != ILT_CONST_INT) return 0;
    const IlInstr* def = nullptr;
    for (const IlInstr* i = loop->prev; i && !def; i = i->prev)
        if (i->ilOpcode == kSm3Defi && i->ilDst[0].type == ILT_CONST_INT && i->ilDst[0].reg == loop->ilSrc[1].reg)
            def = i;
    if (!def) return 0;
    uint32_t body = 0;
    for (IlInstr* i = loop->next; i != endloop; i = i->next) {
        ++body;
        // An inner loop has its own counter: its uses of aL are not this
        // loop's.
        if (among(i->ilOpcode, {IL_SM3_LOOP, IL_SM3_REP})) return 0;
        if (!among(i->ilOpcode, {IL_SM3_CALL, IL_SM3_CALLNZ})) continue;
        const IlInstr* label = nullptr;
        for (const IlInstr* k = ds->ilList; k && !label; k = k->next)
            if (k->ilOpcode == IL_SM3_LABEL && k->ilSrc[0].reg == i->ilSrc[0].reg) label = k;
        // A subroutine that cannot be found cannot be checked.
        if (!label) return 0;
        for (const IlInstr* k = label->next; k && k->ilOpcode != IL_SM3_RET && k->ilOpcode != IL_SM3_LABEL; k = k->next)
            if (usesLoopCounter(k)) return 0;
    }
    const uint32_t n = def->ilSrc[0].imm[0];
    const uint32_t v = ds->context->clientKind == SCM_CLIENT_GL ? 1024 : 512;
    if (n > kMaxCount || uint64_t(n) * body > v) return 0;
    *count = n;
    *initial = def->ilSrc[0].imm[1];
    *step = def->ilSrc[0].imm[2];
    return 1;
}

int32_t ilpEmitSm3Iteration(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t temp, uint32_t value) {
    IlInstr* mov = loop->prev;
    IlDest d{};
    d.type = ILT_TEMP;
    d.reg = temp;
    d.writeMask = 1;
    if (scmFailed(insertCounterMove(ds, &mov, IL_MOV, d, value, 0))) return SCM_E_OUTOFMEMORY;
    IlInstr* at = mov;
    auto toTemp = [&](IlInstr* c) {
        for (uint32_t s = 0; s < IL_SOURCE_SLOTS; ++s) {
            IlSource& src = c->ilSrc[s];
            if (src.type != ILT_LOOP) continue;
            src.type = ILT_TEMP;
            src.reg = temp;
            for (uint32_t& w : src.swizzle) w = 0;
        }
    };
    if (loop->next != endloop && scmFailed(cloneRange(ds, loop->next, endloop->prev, &at, toTemp)))
        return SCM_E_OUTOFMEMORY;
    return ilpPropagateInRange(ds, mov, at->next);
}

int32_t ilpUnrollSm3Loop(ScmDataStruct* ds, IlInstr* loop, IlInstr* endloop, uint32_t initial, uint32_t step,
                         uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t temp = irNewTempReg(ds);
        if (scmFailed(ilpEmitSm3Iteration(ds, loop, endloop, temp, initial + k * step))) return SCM_E_OUTOFMEMORY;
    }
    cutRange(ds, loop, endloop);
    return SCM_OK;
}

namespace {

// The matching endif of an if, and its else at the same depth (or null).
IlInstr* matchingEndif(IlInstr* ifInstr, IlInstr** elseInstr) {
    *elseInstr = nullptr;
    uint32_t depth = 0;
    for (IlInstr* i = ifInstr->next; i; i = i->next) {
        if (i->ilOpcode == IL_SM4_IF) ++depth;
        if (i->ilOpcode == IL_SM4_ELSE && depth == 0) *elseInstr = i;
        if (i->ilOpcode == IL_SM4_ENDIF) {
            if (depth == 0) return i;
            --depth;
        }
    }
    return nullptr;
}

// An if on the result of the ilt right before it, whose immediates decide
// that a nonzero test fails.
bool neverTaken(const IlInstr* ifInstr) {
    const IlInstr* c = ifInstr->prev;
    if (!c || c->ilOpcode != kIlt || ((ifInstr->ilControl >> 7) & 7) == 0) return false;
    const uint32_t k = dstComponent(c);
    if (k > 3 || c->ilDst[0].type != ILT_TEMP) return false;
    const IlSource &a = c->ilSrc[0], &b = c->ilSrc[1];
    if (a.type != ILT_IMMEDIATE || b.type != ILT_IMMEDIATE || a.srcMod || b.srcMod) return false;
    if (!readsSlot(ifInstr, 0, Slot{c->ilDst[0].reg, k}, 0)) return false;
    return int32_t(a.imm[a.swizzle[k] & 3]) >= int32_t(b.imm[b.swizzle[k] & 3]);
}

struct Level {
    IlInstr* head;
    uint32_t breaks;
    uint32_t continues;
};

}  // namespace

int32_t ilpUnrollLoops(ScmDataStruct* ds) {
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(kLevels) * sizeof(Level), &p))) return SCM_E_OUTOFMEMORY;
    Level* stack = static_cast<Level*>(p);
    uint32_t depth = 0;
    uint32_t budget = ds->sizeCounters.ilRecords;
    int32_t status = SCM_OK;
    for (IlInstr* i = ds->ilList; i;) {
        IlInstr* next = i->next;
        const uint32_t op = i->ilOpcode;
        if (among(op, {IL_SM4_LOOP, IL_SM3_LOOP, IL_SM3_REP, IL_SM4_SWITCH})) {
            // Deeper nesting than the stack holds: the rest stays as it is.
            if (depth == kLevels) break;
            stack[depth++] = Level{i, 0, 0};
        } else if (among(op, {IL_SM4_BREAK, IL_SM4_BREAKC, IL_SM3_BREAK, IL_SM3_BREAKC, IL_SM3_BREAKP})) {
            if (depth) ++stack[depth - 1].breaks;
        } else if (among(op, {IL_SM4_CONTINUE, IL_SM4_CONTINUEC, IL_SM3_CONTINUE})) {
            if (depth) stack[depth - 1].continues = 1;
        } else if (op == IL_SM4_ENDSWITCH) {
            if (depth > 1 && stack[depth - 1].continues) stack[depth - 2].continues = 1;
            if (depth) --depth;
        } else if (op == IL_SM4_ENDLOOP && depth) {
            const Level top = stack[--depth];
            uint32_t initial, step, count, integer, conversion, factor;
            if (top.head->ilOpcode == IL_SM4_LOOP && !top.continues && top.breaks == 1 &&
                ilpAnalyzeLoop(ds, top.head, i, &initial, &step, &count, &integer, &conversion, &factor, &budget)) {
                top.head->ilExtFlags |= 0x08;
                if (scmFailed(status =
                                  ilpUnrollLoop(ds, top.head, i, initial, step, count, integer, conversion, factor)))
                    break;
            }
        } else if (op == IL_SM3_ENDLOOP && depth) {
            const Level top = stack[--depth];
            uint32_t count, initial, step;
            if (top.head->ilOpcode == IL_SM3_LOOP && !top.continues && top.breaks == 0 &&
                ilpAnalyzeSm3Loop(ds, top.head, i, &count, &initial, &step)) {
                top.head->ilExtFlags |= 0x08;
                if (scmFailed(status = ilpUnrollSm3Loop(ds, top.head, i, initial, step, count))) break;
            }
        } else if (op == IL_SM3_ENDREP) {
            if (depth) --depth;
        } else if (op == IL_SM4_IF && neverTaken(i)) {
            IlInstr* elseInstr;
            IlInstr* endif = matchingEndif(i, &elseInstr);
            if (endif) {
                const IlInstr* afterEndif = endif->next;
                next = elseInstr ? elseInstr->next : endif->next;
                if (next == endif) next = const_cast<IlInstr*>(afterEndif);
                // The else part runs in place of the whole if.
                if (elseInstr) {
                    ilpUnlinkIlInstr(ds, endif);
                    cutRange(ds, i, elseInstr);
                } else {
                    cutRange(ds, i, endif);
                }
            }
        }
        i = next;
    }
    irFree(ds->context, stack);
    return status;
}
