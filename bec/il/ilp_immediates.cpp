// Immediate propagation at IL level: inside a block, temporaries written
// from immediates are remembered, later reads of them become immediates,
// instructions of immediates only are evaluated into moves, and relative
// indices through known registers become fixed ones. The loop unroller runs
// the same range pass over each copy it makes.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_const_eval.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kTableStep = 64;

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

bool isDeclaration(uint32_t op) {
    return irOpInRange(op, 216, 235) || irOpInRange(op, 271, 290) ||
           among(op, {IL_SM4_CUSTOMDATA, 672, IL_SM3_DCL, 81, 47, 48});
}

bool forgetsAll(uint32_t op) {
    return among(op,
                 {IL_SM4_INTERFACE_CALL, IL_SM4_RETC,  IL_SM4_ENDIF, IL_SM4_ENDLOOP, IL_SM4_ENDSWITCH, IL_SM4_BREAK,
                  IL_SM4_BREAKC,         IL_SM4_CALL,  IL_SM4_CALLC, IL_SM4_CASE,    IL_SM4_DEFAULT,   IL_SM4_ELSE,
                  IL_SM4_LABEL,          IL_SM4_LOOP,  IL_SM3_IF,    IL_SM3_IFC,     IL_SM3_CALL,      IL_SM3_CALLNZ,
                  IL_SM3_LOOP,           IL_SM3_LABEL, IL_SM3_REP});
}

// Sampling and its kin: the sources keep their registers, only relative
// indices of resources and samplers may become fixed.
bool isSamplingForm(uint32_t op) {
    return irOpInRange(op, 197, 202) || among(op, {IL_SM4_RESINFO, 173, 174, 108, 113}) || irOpInRange(op, 64, 77) ||
           irOpInRange(op, 82, 87) || irOpInRange(op, 319, 330) || irOpInRange(op, 338, 345);
}

// Instructions whose results are never evaluated here.
bool isMemoryForm(uint32_t op) {
    return among(op, {670, 671, 139, 140, 173, 174, IL_SM4_RESINFO, 657, 658, 93, 95, 72, 74, 76, 77, 82, 83, 115}) ||
           irOpInRange(op, 236, 240) || irOpInRange(op, 197, 202) || irOpInRange(op, 66, 70) ||
           irOpInRange(op, 291, 317);
}

bool isIntegerModifierOp(const IlInstr* i) {
    const uint32_t op = i->ilOpcode;
    if (op == 158 || irOpInRange(op, 160, 171)) return true;
    return (op == IL_MOV || op == IL_SM4_MOV || op == IL_DRV_SIGN) && (i->ilExtFlags & 0xC0) == 0xC0;
}

bool isFloatOpcode(uint32_t op) {
    return among(op, {128, 142, 143, 144, 145, 152, 185, 157, 177, 153, 175, 203, 196,
                      154, 155, 156, 192, 193, 194, 195, 178, 179, 180, 184, 205});
}

bool isTable(uint32_t type) { return type == ILT_TEMP || type == ILT_INDEXABLE; }

}  // namespace

// One known-value record: the register (array, number) and the values of the
// components its mask names.
struct IlpKnownEntry {
    uint32_t valid;
    uint32_t array;
    uint32_t reg;
    uint32_t value[4];
    uint8_t mask;
};

// The buffer pointer comes first: the grow callback takes the record.
struct IlpKnownTable {
    IlpKnownEntry* entries;
    uint32_t capacity;
};

namespace {

IlpKnownEntry* findEntry(IlpKnownTable* t, uint32_t array, uint32_t reg) {
    for (uint32_t k = 0; k < t->capacity; ++k) {
        IlpKnownEntry& e = t->entries[k];
        if (e.valid && e.array == array && e.reg == reg) return &e;
    }
    return nullptr;
}

void forgetAll(IlpKnownTable* t) {
    for (uint32_t k = 0; k < t->capacity; ++k) t->entries[k].valid = 0;
}

void forget(IlpKnownTable* t, uint32_t array, uint32_t reg, uint32_t mask) {
    IlpKnownEntry* e = findEntry(t, array, reg);
    if (!e) return;
    e->mask = uint8_t(e->mask & ~mask);
    if (!e->mask) e->valid = 0;
}

// The entry of a register, a free one, or one made by growing the table;
// null when the table cannot grow.
IlpKnownEntry* entryFor(ScmContext* ctx, IlpKnownTable* t, uint32_t array, uint32_t reg) {
    if (IlpKnownEntry* e = findEntry(t, array, reg)) return e;
    for (uint32_t k = 0; k < t->capacity; ++k)
        if (!t->entries[k].valid) {
            IlpKnownEntry& e = t->entries[k];
            e = IlpKnownEntry{1, array, reg, {0, 0, 0, 0}, 0};
            return &e;
        }
    const uint32_t old = t->capacity;
    if (scmFailed(irGrowArray(ctx, t, &t->capacity, kTableStep, sizeof(IlpKnownEntry)))) return nullptr;
    for (uint32_t k = old; k < t->capacity; ++k) t->entries[k] = IlpKnownEntry{};
    IlpKnownEntry& e = t->entries[old];
    e = IlpKnownEntry{1, array, reg, {0, 0, 0, 0}, 0};
    return &e;
}

IlpKnownTable* tableOf(uint32_t type, IlpKnownTable* temps, IlpKnownTable* arrays) {
    return type == ILT_TEMP ? temps : type == ILT_INDEXABLE ? arrays : nullptr;
}

// The known value of the component an index operand reads, when there is one.
bool indexValue(const IlSource& index, IlpKnownTable* temps, IlpKnownTable* arrays, bool* hasEntry, uint32_t* value) {
    *hasEntry = false;
    IlpKnownTable* t = tableOf(index.type, temps, arrays);
    if (!t) return false;
    IlpKnownEntry* e = findEntry(t, index.relOffset, index.reg);
    if (!e) return false;
    *hasEntry = true;
    const uint32_t c = index.swizzle[0] & 3;
    if (!(e->mask & (1u << c))) return false;
    *value = e->value[c];
    return true;
}

void forgetDest(const IlDest& d, IlpKnownTable* temps, IlpKnownTable* arrays) {
    IlpKnownTable* t = tableOf(d.type, temps, arrays);
    if (!t) return;
    // A write through an index still unknown may land on any element.
    if (d.relative && d.type == ILT_INDEXABLE) {
        forgetAll(t);
        return;
    }
    forget(t, d.altIndex, d.reg, d.writeMask);
}

int32_t recordDest(ScmContext* ctx, const IlDest& d, const uint32_t values[4], IlpKnownTable* temps,
                   IlpKnownTable* arrays) {
    IlpKnownTable* t = tableOf(d.type, temps, arrays);
    if (!t) return SCM_OK;
    IlpKnownEntry* e = entryFor(ctx, t, d.altIndex, d.reg);
    if (!e) return SCM_E_OUTOFMEMORY;
    for (uint32_t c = 0; c < 4; ++c)
        if (d.writeMask & (1u << c)) e->value[c] = values[c];
    e->mask = uint8_t(e->mask | (d.writeMask & 0xF));
    if (!e->mask) e->valid = 0;
    return SCM_OK;
}

void applyModifierFor(const IlInstr* i, IlSource& s) {
    const uint32_t op = i->ilOpcode;
    if (isIntegerModifierOp(i))
        ilpApplyIntModifier(&s);
    else if (!irOpInRange(op, 206, 214))
        ilpApplyFloatModifier(&s);
}

void becomeImmediate(IlSource& s) {
    s.type = ILT_IMMEDIATE;
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = c;
    s.flags = uint8_t(s.flags & ~0x0E);
    s.relOffset = 0;
    s.reg = 0;
}

// A fixed register index is no longer relative: the translation reads
// either index bit as relative, so bit 3 goes with it, and bit 1 (some index
// relative) stays only while the first index still is.
void fixRegisterIndex(IlSource& src, uint32_t x) {
    src.reg += x;
    src.flags = uint8_t(src.flags & ~0x08);
    if (!(src.flags & 0x04)) src.flags = uint8_t(src.flags & ~0x02);
}

// Relative register indices of one source through known index registers.
void resolveSourceIndex(ScmDataStruct* ds, IlInstr* i, uint32_t s, IlpKnownTable* temps, IlpKnownTable* arrays) {
    IlSource& src = i->ilSrc[s];
    const bool sm3 = scmMajorVersion(ds->versionToken) < 4;
    bool hasEntry;
    uint32_t x;
    if ((src.flags & 0x0A) == 0x0A && indexValue(i->ilSrc[s + 6], temps, arrays, &hasEntry, &x) &&
        (src.type != ILT_INPUT || sm3))
        fixRegisterIndex(src, x);
    if ((src.flags & 0x04) && src.type == ILT_INPUT && scmShaderType(ds->versionToken) == SCM_TYPE_GEOMETRY &&
        indexValue(i->ilSrc[s + 10], temps, arrays, &hasEntry, &x)) {
        src.relOffset += x;
        src.flags = uint8_t(src.flags & ~0x04);
        if (!(src.flags & 0x08)) src.flags = uint8_t(src.flags & ~0x02);
        if (int32_t(src.reg) < 0) src.reg = 0;
    }
}

// Replaces a source by the immediates it reads, when they are all known.
void propagateSource(ScmDataStruct* ds, IlInstr* i, uint32_t s, IlpKnownTable* temps, IlpKnownTable* arrays) {
    IlSource& src = i->ilSrc[s];
    if (src.type == ILT_ICB && !(src.flags & 0x0E)) {
        const IrProgram* p = ds->program;
        // The element named must lie in the buffer the program declared.
        if (!p->icbData || src.reg >= p->icbEntries) return;
        for (uint32_t c = 0; c < 4; ++c) src.imm[c] = p->icbData[size_t(src.reg) * 4 + (src.swizzle[c] & 3)];
        applyModifierFor(i, src);
        becomeImmediate(src);
        return;
    }
    IlpKnownTable* t = tableOf(src.type, temps, arrays);
    // An element chosen by an index still unknown is not the one recorded.
    if (!t || (src.flags & 0x02)) return;
    IlpKnownEntry* e = findEntry(t, src.relOffset, src.reg);
    if (!e) return;
    const uint32_t reads = irSrcReadMask(i, s);
    if ((reads & e->mask) != reads) return;
    uint32_t v[4];
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t from = src.swizzle[c] & 3;
        v[c] = (e->mask & (1u << from)) ? e->value[from] : 0;
    }
    std::memcpy(src.imm, v, sizeof v);
    applyModifierFor(i, src);
    becomeImmediate(src);
}

void fixDestIndex(IlInstr* i, IlDest& d, IlpKnownTable* temps, IlpKnownTable* arrays) {
    if (!d.relative) return;
    bool hasEntry;
    uint32_t x;
    if (!indexValue(i->ilSrc[IL_DEST_INDEX_SLOT], temps, arrays, &hasEntry, &x)) return;
    const int32_t reg = int32_t(d.reg + x);
    d.reg = reg < 0 ? 0 : uint32_t(reg);
    d.relative = 0;
}

}  // namespace

void ilpApplyIntModifier(IlSource* s) {
    for (uint32_t& v : s->imm) {
        const int32_t x = int32_t(v);
        switch (s->srcMod) {
        case ILT_MOD_NEG: v = 0u - v; break;
        case ILT_MOD_ABS: v = x < 0 ? 0u - v : v; break;
        case ILT_MOD_ABS_NEG: v = x < 0 ? v : 0u - v; break;
        default: break;
        }
    }
    s->srcMod = 0;
}

void ilpApplyFloatModifier(IlSource* s) {
    for (uint32_t& v : s->imm) {
        switch (s->srcMod) {
        case ILT_MOD_NEG: v ^= 0x80000000u; break;
        case ILT_MOD_ABS: v &= 0x7FFFFFFFu; break;
        case ILT_MOD_ABS_NEG: v |= 0x80000000u; break;
        default: break;
        }
    }
    s->srcMod = 0;
}

void ilpApplySaturate(IlDest* d, uint32_t values[4]) {
    if (!(d->resultMod & 1)) return;
    for (uint32_t c = 0; c < 4; ++c) {
        float v = asFloat(values[c]);
        v = v > 0.0f ? v : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        values[c] = asBits(v);
    }
    d->resultMod &= ~1u;
}

void ilpFlushSourceDenorms(IlSource* sources, uint32_t count) {
    for (uint32_t s = 0; s < count; ++s)
        for (uint32_t& v : sources[s].imm) v = irFlushDenorm(v);
}

uint32_t ilpEvalIlInstr(ScmDataStruct*, IlInstr* i, uint32_t r0[4], uint32_t r1[4]) {
    const uint32_t op = i->ilOpcode;
    IlSource src[3];
    for (uint32_t s = 0; s < 3; ++s) src[s] = i->ilSrc[s];
    if (isFloatOpcode(op)) ilpFlushSourceDenorms(src, 3);
    const uint32_t *a = src[0].imm, *b = src[1].imm, *c = src[2].imm;
    auto fa = [&](uint32_t k) { return asFloat(a[k]); };
    auto fb = [&](uint32_t k) { return asFloat(b[k]); };
    auto fc = [&](uint32_t k) { return asFloat(c[k]); };
    auto each = [&](auto f) {
        for (uint32_t k = 0; k < 4; ++k) r0[k] = f(k);
    };
    auto boolOf = [](bool v) { return v ? 0xFFFFFFFFu : 0u; };
    switch (op) {
    case IL_MOV:
    case IL_SM4_MOV: each([&](uint32_t k) { return a[k]; }); return op == IL_MOV ? uint32_t(IL_MOV) : 1u;
    case 128: each([&](uint32_t k) { return asBits(fa(k) + fb(k)); }); return 1;
    case 129: each([&](uint32_t k) { return a[k] & b[k]; }); return 1;
    case 188: each([&](uint32_t k) { return a[k] | b[k]; }); return 1;
    case 215: each([&](uint32_t k) { return a[k] ^ b[k]; }); return 1;
    case 187: each([&](uint32_t k) { return ~a[k]; }); return 1;
    case 142: each([&](uint32_t k) { return a[k] == 0 && b[k] == 0 ? 0u : asBits(fa(k) / fb(k)); }); return 1;
    case 143:
    case 144:
    case 145: {
        float d = std::fma(fa(0), fb(0), fa(1) * fb(1));
        if (op >= 144) d = std::fma(fa(2), fb(2), d);
        if (op == 145) d = std::fma(fa(3), fb(3), d);
        each([&](uint32_t) { return asBits(d); });
        return 1;
    }
    case 152: each([&](uint32_t k) { return boolOf(fa(k) == fb(k)); }); return 1;
    case 185: each([&](uint32_t k) { return boolOf(fa(k) != fb(k)); }); return 1;
    case 157: each([&](uint32_t k) { return boolOf(fa(k) >= fb(k)); }); return 1;
    case 177: each([&](uint32_t k) { return boolOf(fa(k) < fb(k)); }); return 1;
    case 153: each([&](uint32_t k) { return irExp2(a[k]); }); return 1;
    case 175: each([&](uint32_t k) { return irLog2(a[k]); }); return 1;
    case 203: each([&](uint32_t k) { return irSqrt(a[k]); }); return 1;
    case 196: each([&](uint32_t k) { return asBits(1.0f / asFloat(irSqrt(a[k]))); }); return 1;
    case 154: each([&](uint32_t k) { return asBits(fa(k) - irFloor(fa(k))); }); return 1;
    case 155: each([&](uint32_t k) { return uint32_t(irFloatToInt(fa(k))); }); return 1;
    case 156: each([&](uint32_t k) { return irFloatToUint(fa(k)); }); return 1;
    case 192: each([&](uint32_t k) { return asBits(irRoundNearest(fa(k))); }); return 1;
    case 193: each([&](uint32_t k) { return asBits(irFloor(fa(k))); }); return 1;
    case 194: each([&](uint32_t k) { return asBits(irCeil(fa(k))); }); return 1;
    case 195: each([&](uint32_t k) { return asBits(irRoundZero(fa(k))); }); return 1;
    case 178: each([&](uint32_t k) { return asBits(std::fma(fa(k), fb(k), fc(k))); }); return 1;
    case 179: each([&](uint32_t k) { return fb(k) > fa(k) ? a[k] : b[k]; }); return 1;
    case 180: each([&](uint32_t k) { return fa(k) > fb(k) ? a[k] : b[k]; }); return 1;
    case 184: each([&](uint32_t k) { return asBits(fa(k) * fb(k)); }); return 1;
    case 183: each([&](uint32_t k) { return a[k] != 0 ? b[k] : c[k]; }); return 1;
    case 158: each([&](uint32_t k) { return a[k] + b[k]; }); return 1;
    case 168: each([&](uint32_t k) { return 0u - a[k]; }); return 1;
    case 163:
    case 210: each([&](uint32_t k) { return a[k] * b[k] + c[k]; }); return 1;
    case 160: each([&](uint32_t k) { return boolOf(a[k] == b[k]); }); return 1;
    case 167: each([&](uint32_t k) { return boolOf(a[k] != b[k]); }); return 1;
    case 161: each([&](uint32_t k) { return boolOf(int32_t(a[k]) >= int32_t(b[k])); }); return 1;
    case 162: each([&](uint32_t k) { return boolOf(int32_t(a[k]) < int32_t(b[k])); }); return 1;
    case 207: each([&](uint32_t k) { return boolOf(a[k] < b[k]); }); return 1;
    case 208: each([&](uint32_t k) { return boolOf(a[k] >= b[k]); }); return 1;
    case 164: each([&](uint32_t k) { return int32_t(a[k]) > int32_t(b[k]) ? a[k] : b[k]; }); return 1;
    case 165: each([&](uint32_t k) { return int32_t(a[k]) < int32_t(b[k]) ? a[k] : b[k]; }); return 1;
    case 211: each([&](uint32_t k) { return a[k] > b[k] ? a[k] : b[k]; }); return 1;
    case 212: each([&](uint32_t k) { return a[k] < b[k] ? a[k] : b[k]; }); return 1;
    case 169: each([&](uint32_t k) { return a[k] << (b[k] & 31); }); return 1;
    case 170: each([&](uint32_t k) { return uint32_t(int32_t(a[k]) >> (b[k] & 31)); }); return 1;
    case 213: each([&](uint32_t k) { return a[k] >> (b[k] & 31); }); return 1;
    case 171: each([&](uint32_t k) { return asBits(float(int32_t(a[k]))); }); return 1;
    case 214: each([&](uint32_t k) { return asBits(float(a[k])); }); return 1;
    case 166:
    case 209:
        for (uint32_t k = 0; k < 4; ++k) {
            const uint64_t p =
                op == 166 ? uint64_t(int64_t(int32_t(a[k])) * int64_t(int32_t(b[k]))) : uint64_t(a[k]) * uint64_t(b[k]);
            r0[k] = uint32_t(p >> 32);
            r1[k] = uint32_t(p);
        }
        return 1;
    case 206:
        for (uint32_t k = 0; k < 4; ++k) {
            r0[k] = b[k] ? a[k] / b[k] : 0xFFFFFFFFu;
            r1[k] = b[k] ? a[k] % b[k] : 0xFFFFFFFFu;
        }
        return 1;
    case 675:
        each([&](uint32_t k) {
            const int32_t x = int32_t(a[k]), y = int32_t(b[k]);
            // The most negative value divided by -1 wraps like the negation.
            return y == 0 ? 0u : y == -1 ? 0u - a[k] : uint32_t(x / y);
        });
        return 1;
    case 205:
        for (uint32_t k = 0; k < 4; ++k) {
            const double x = fa(k);
            r0[k] = asBits(float(std::sin(x)));
            r1[k] = asBits(float(std::cos(x)));
        }
        return 1;
    default: return 0;
    }
}

int32_t ilpFoldIlInstr(ScmDataStruct* ds, IlInstr* i, IlpKnownTable* temps, IlpKnownTable* arrays) {
    const bool twoDst = ilpIsTwoDestination(i->ilOpcode);
    bool allImmediate = true;
    for (uint32_t s = 0; s < IL_SOURCES && ilpSrcPresent(i, s); ++s)
        // A modifier left on an immediate is not part of the evaluation: such
        // an instruction is not folded.
        allImmediate = allImmediate && i->ilSrc[s].type == ILT_IMMEDIATE && i->ilSrc[s].srcMod == 0;
    uint32_t r0[4] = {0, 0, 0, 0}, r1[4] = {0, 0, 0, 0};
    if (!allImmediate || i->ilOpcode == 205 || !ilpEvalIlInstr(ds, i, r0, r1)) {
        forgetDest(i->ilDst[0], temps, arrays);
        if (twoDst) forgetDest(i->ilDst[1], temps, arrays);
        return SCM_OK;
    }
    // Everything that can fail comes before the instruction changes: a
    // failure leaves it computing what it did.
    ScmContext* ctx = ds->context;
    IlDest first = i->ilDst[0], second = i->ilDst[1];
    const bool rewrite = isTable(first.type);
    // A write through an index still unknown names no element whose value
    // becomes known (and may land on any of them).
    const bool anyElement = first.relative && first.type == ILT_INDEXABLE;
    if (rewrite) ilpApplySaturate(&first, r0);
    if (rewrite && !anyElement) {
        if (scmFailed(recordDest(ctx, first, r0, temps, arrays))) return SCM_E_OUTOFMEMORY;
    } else {
        forgetDest(first, temps, arrays);
    }
    if (twoDst && isTable(second.type)) {
        ilpApplySaturate(&second, r1);
        if (second.relative && second.type == ILT_INDEXABLE)
            forgetDest(second, temps, arrays);
        else if (scmFailed(recordDest(ctx, second, r1, temps, arrays)))
            return SCM_E_OUTOFMEMORY;
        IlInstr* at = i;
        if (scmFailed(ilpInsertIlInstr(&at, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
        at->ilOpcode = IL_SM4_MOV;
        at->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        at->ilFuncIndex = i->ilFuncIndex;
        at->ilBlockIndex = i->ilBlockIndex;
        at->ilOperandMask = 9;
        at->ilDst[0] = second;
        IlSource& s0 = at->ilSrc[0];
        std::memcpy(s0.imm, r1, sizeof s0.imm);
        s0.type = ILT_IMMEDIATE;
        for (uint32_t c = 0; c < 4; ++c) s0.swizzle[c] = c;
    }
    if (rewrite) {
        i->ilOpcode = scmMajorVersion(ds->versionToken) < 4 ? IL_MOV : IL_SM4_MOV;
        i->ilDst[0] = first;
        i->ilDst[1] = IlDest{};
        i->ilOperandMask = 9;
        IlSource& s0 = i->ilSrc[0];
        std::memcpy(s0.imm, r0, sizeof s0.imm);
        s0.type = ILT_IMMEDIATE;
        s0.srcMod = 0;
        s0.flags = 0;
        for (uint32_t c = 0; c < 4; ++c) s0.swizzle[c] = c;
    }
    return SCM_OK;
}

int32_t ilpPropagateInRange(ScmDataStruct* ds, IlInstr* first, IlInstr* end) {
    ScmContext* ctx = ds->context;
    IlpKnownTable temps{}, arrays{};
    void* p = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(kTableStep) * sizeof(IlpKnownEntry), &p))) return SCM_E_OUTOFMEMORY;
    temps = {static_cast<IlpKnownEntry*>(p), kTableStep};
    if (scmFailed(irAlloc(ctx, uint64_t(kTableStep) * sizeof(IlpKnownEntry), &p))) {
        irFree(ctx, temps.entries);
        return SCM_E_OUTOFMEMORY;
    }
    arrays = {static_cast<IlpKnownEntry*>(p), kTableStep};
    std::memset(temps.entries, 0, kTableStep * sizeof(IlpKnownEntry));
    std::memset(arrays.entries, 0, kTableStep * sizeof(IlpKnownEntry));

    int32_t status = SCM_OK;
    for (IlInstr* i = first; i && i != end; i = i->next) {
        const uint32_t op = i->ilOpcode;
        const bool hasDst = i->ilOperandMask & 1;
        if (hasDst && i->ilDst[0].type == ILT_INDEXABLE && (i->ilOperandMask & (1u << 12))) forgetAll(&arrays);
        if (isDeclaration(op)) continue;
        if (forgetsAll(op)) {
            forgetAll(&temps);
            forgetAll(&arrays);
            continue;
        }
        if (!hasDst && !ilpSrcPresent(i, 0)) continue;
        if (isSamplingForm(op)) {
            if (hasDst && i->ilDst[0].type == ILT_TEMP) forget(&temps, 0, i->ilDst[0].reg, i->ilDst[0].writeMask);
            const bool sm3 = scmMajorVersion(ds->versionToken) < 4;
            for (uint32_t s = 0; s < IL_SOURCES; ++s) {
                IlSource& src = i->ilSrc[s];
                if (!ilpSrcPresent(i, s) || (src.flags & 0x0A) != 0x0A) continue;
                const IlSource& index = i->ilSrc[s + 6];
                if (!isTable(index.type)) continue;
                bool hasEntry;
                uint32_t x;
                const bool known = indexValue(index, &temps, &arrays, &hasEntry, &x);
                if (!hasEntry) break;
                if (!known) continue;
                if (src.type == ILT_ADDRESS || src.type == ILT_SAMPLER ||
                    (sm3 && (src.type == ILT_INPUT || src.type == ILT_CONST)))
                    fixRegisterIndex(src, x);
            }
            continue;
        }
        for (uint32_t s = 0; s < IL_SOURCES; ++s) {
            if (!ilpSrcPresent(i, s)) continue;
            resolveSourceIndex(ds, i, s, &temps, &arrays);
            propagateSource(ds, i, s, &temps, &arrays);
        }
        if (!hasDst) continue;
        const bool twoDst = ilpIsTwoDestination(op);
        fixDestIndex(i, i->ilDst[0], &temps, &arrays);
        if (twoDst) fixDestIndex(i, i->ilDst[1], &temps, &arrays);
        if (isMemoryForm(op)) {
            forgetDest(i->ilDst[0], &temps, &arrays);
            continue;
        }
        if (!twoDst || isTable(i->ilDst[0].type) || isTable(i->ilDst[1].type)) {
            if (scmFailed(ilpFoldIlInstr(ds, i, &temps, &arrays))) {
                status = SCM_E_OUTOFMEMORY;
                break;
            }
        }
    }
    irFree(ctx, temps.entries);
    irFree(ctx, arrays.entries);
    return status;
}

int32_t ilpPropagateImmediates(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCount + IR_FIRST_BLOCK; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (!blk.firstIl || !blk.lastIl) continue;
            IlInstr* end = blk.lastIl->next;
            const int32_t s = ilpPropagateInRange(ds, blk.firstIl, end);
            // A move of a second result may follow the block's last record.
            while (blk.lastIl->next != end) {
                if (fn.lastIl == blk.lastIl) fn.lastIl = blk.lastIl->next;
                blk.lastIl = blk.lastIl->next;
            }
            if (scmFailed(s)) return s;
        }
    }
    return SCM_OK;
}
