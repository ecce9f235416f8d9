// The bit operations: countbits, the three first-bit searches, the bit-field
// extracts, bfi and bfrev. Each component is built from the EU's shifts,
// logic operations, integer additions and selects: a population count by
// sums of ever wider fields, a search as the exponent of the bit converted
// to a float (the lowest bit alone, or the value cut to the 24 bits below
// its highest, which convert exactly), a field as two shifts. The results follow the model 5 rules: counts and
// offsets keep their low five bits, a search that finds nothing gives all
// ones, an extract of width 0 gives 0.
#include <initializer_list>

#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kOpIeq = 160, kOpUlt = 207, kOpBfi = 268;

// The steps of one component: each writes a new temporary's x and answers
// it as a source; a failed step fails the instruction.
class Steps {
public:
    Steps(ScmContext* ctx, const IlInstr* in, IrInstr** cursor) : ctx_(ctx), in_(in), cursor_(cursor) {}

    bool ok() const { return ok_; }

    // Source k of the instruction, read at component i; an immediate is
    // moved to a register first, as the shifts take only their counts as
    // immediates.
    IlSource source(uint32_t k, uint32_t i) {
        IlSource s = in_->ilSrc[k];
        iltSplatComponent(s, in_->ilSrc[k].swizzle[i]);
        return s.type == ILT_IMMEDIATE ? run(iltTranslateMov, 0, {s}) : s;
    }

    IlSource constant(uint32_t v) { return run(iltTranslateMov, 0, {iltImmediateSource(v)}); }
    IlSource andOf(const IlSource& a, const IlSource& b) { return run(iltTranslateAnd, 0, {a, b}); }
    IlSource orOf(const IlSource& a, const IlSource& b) { return run(iltTranslateOr, 0, {a, b}); }
    IlSource xorOf(const IlSource& a, const IlSource& b) { return run(iltTranslateXor, 0, {a, b}); }
    IlSource add(const IlSource& a, const IlSource& b) { return run(iltTranslateIadd, 0, {a, b}); }
    IlSource sub(const IlSource& a, IlSource b) {
        b.srcMod = iltToggleSrcNegate(b.srcMod);
        return add(a, b);
    }
    IlSource shl(const IlSource& a, const IlSource& count) { return run(iltTranslateIshl, 0, {a, count}); }
    IlSource shr(const IlSource& a, const IlSource& count, bool isSigned) {
        return run(isSigned ? iltTranslateIshr : iltTranslateUshr, 0, {a, count});
    }
    IlSource shl(const IlSource& a, uint32_t count) { return shl(a, iltImmediateSource(count)); }
    IlSource shr(const IlSource& a, uint32_t count, bool isSigned = false) {
        return shr(a, iltImmediateSource(count), isSigned);
    }
    // All ones where a == b (or a < b unsigned), else 0.
    IlSource equal(const IlSource& a, const IlSource& b) { return run(iltTranslateIeq, kOpIeq, {a, b}); }
    IlSource below(const IlSource& a, const IlSource& b) { return run(iltTranslateUlt, kOpUlt, {a, b}); }
    IlSource select(const IlSource& c, const IlSource& a, const IlSource& b) {
        return run(iltTranslateMovc, 0, {c, a, b});
    }
    IlSource unsignedMax(const IlSource& a, const IlSource& b) { return run(iltTranslateUmax, 0, {a, b}); }
    IlSource toFloat(const IlSource& a) { return run(iltTranslateUtof, 0, {a}); }

    // The number of bits set: pairs, nibbles, bytes, then the bytes summed.
    IlSource count(const IlSource& x) {
        const IlSource pairs = sub(x, andOf(shr(x, 1), constant(0x55555555u)));
        const IlSource m2 = constant(0x33333333u);
        const IlSource nibbles = add(andOf(pairs, m2), andOf(shr(pairs, 2), m2));
        const IlSource bytes = andOf(add(nibbles, shr(nibbles, 4)), constant(0x0F0F0F0Fu));
        const IlSource halves = add(bytes, shr(bytes, 8));
        return andOf(add(halves, shr(halves, 16)), constant(63));
    }
    // The exponent field of x converted to a float where that conversion is
    // exact: a power of two, or a value of at most 24 significant bits.
    IlSource exponentOf(const IlSource& x) { return shr(toFloat(x), 23); }
    // The position of the highest set bit counted from bit 31, from the
    // exponent of the value as a float: the value's top 24 bits where it
    // has more (they convert exactly, so no rounding carries into the next
    // power of two), the value itself where it has fewer.
    IlSource highFromTop(const IlSource& x) {
        const IlSource exact = unsignedMax(andOf(x, constant(0xFFFFFF00u)), andOf(x, constant(0xFFu)));
        const IlSource fromTop = sub(constant(127 + 31), exponentOf(exact));
        return select(equal(x, constant(0)), constant(0xFFFFFFFFu), fromTop);
    }
    // The position of the lowest set bit: the exponent of that bit alone
    // (x & -x).
    IlSource lowFromBottom(const IlSource& x) {
        const IlSource lowest = andOf(x, sub(constant(0), x));
        const IlSource place = sub(exponentOf(lowest), constant(127));
        return select(equal(x, constant(0)), constant(0xFFFFFFFFu), place);
    }

    // dest component i = v.
    void write(uint32_t i, const IlSource& v) {
        if (!ok_) return;
        IlInstr m = *in_;
        m.ilOperandMask = 9;
        m.ilRepeat = 0;
        m.ilDst[0].writeMask = 1u << i;
        m.ilSrc[0] = v;
        ok_ = iltTranslateMov(ctx_, &m, cursor_) != 0;
    }

private:
    IlSource run(IltHandlerFn handler, uint32_t opcode, std::initializer_list<IlSource> sources) {
        const uint32_t t = irNewTempReg(iltOwner(in_));
        if (!ok_) return iltTempSource(t, 0);
        IlInstr c = *in_;
        if (opcode) c.ilOpcode = opcode;
        c.ilRepeat = 0;
        c.ilControl = 0;
        c.ilOperandMask = 1;
        iltSetTempDst(c.ilDst[0], t, 1);
        c.ilDst[0].resultMod = 0;
        c.ilDst[0].shift = 0;
        uint32_t k = 0;
        for (const IlSource& s : sources) {
            c.ilSrc[k] = s;
            c.ilOperandMask |= 1u << (3 + k);
            ++k;
        }
        ok_ = handler(ctx_, &c, cursor_) != 0;
        return iltTempSource(t, 0);
    }

    ScmContext* ctx_;
    const IlInstr* in_;
    IrInstr** cursor_;
    bool ok_ = true;
};

// Runs build(steps, i) for every written component i; the value it answers
// goes to the destination.
template <typename Build>
int eachComponent(ScmContext* ctx, IlInstr* in, IrInstr** cursor, Build build) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        Steps s(ctx, in, cursor);
        const IlSource v = build(s, i);
        s.write(i, v);
        if (!s.ok()) return 0;
    }
    return 1;
}

// ubfe and ibfe: width (source 0) and offset (source 1) of the field of
// source 2. A field that reaches bit 31 is the value shifted down; a
// narrower one is shifted to the top first.
int extract(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool isSigned) {
    return eachComponent(ctx, in, cursor, [&](Steps& s, uint32_t i) {
        const IlSource mask = s.constant(31);
        const IlSource width = s.andOf(s.source(0, i), mask), offset = s.andOf(s.source(1, i), mask);
        const IlSource value = s.source(2, i);
        const IlSource end = s.add(width, offset);
        const IlSource narrow = s.shr(s.shl(value, s.sub(s.constant(32), end)), s.sub(s.constant(32), width), isSigned);
        const IlSource toTop = s.shr(value, offset, isSigned);
        const IlSource field = s.select(s.below(end, s.constant(32)), narrow, toTop);
        return s.select(s.equal(width, s.constant(0)), s.constant(0), field);
    });
}

}  // namespace

// The field opcodes read every source they name: a record that lacks one
// is refused rather than read from a register it never set.
int iltCheckBitField(ScmContext*, IlInstr* in) {
    const uint32_t sources = in->ilOpcode == kOpBfi ? 4 : 3;
    if (!iltDstRegTypeOk(in->ilDst[0].type)) return 0;
    for (uint32_t k = 0; k < sources; ++k)
        if (!((in->ilOperandMask >> (3 + k)) & 1) || !iltSrcRegTypeOk(in->ilSrc[k].type)) return 0;
    return 1;
}

int iltTranslateCountbits(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return eachComponent(ctx, in, cursor, [](Steps& s, uint32_t i) { return s.count(s.source(0, i)); });
}

int iltTranslateFirstbitLo(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return eachComponent(ctx, in, cursor, [](Steps& s, uint32_t i) { return s.lowFromBottom(s.source(0, i)); });
}

int iltTranslateFirstbitHi(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return eachComponent(ctx, in, cursor, [](Steps& s, uint32_t i) { return s.highFromTop(s.source(0, i)); });
}

// The highest bit that differs from the sign bit: a negative value's bits
// are inverted first, so 0 and -1 find nothing.
int iltTranslateFirstbitShi(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return eachComponent(ctx, in, cursor, [](Steps& s, uint32_t i) {
        const IlSource x = s.source(0, i);
        return s.highFromTop(s.xorOf(x, s.shr(x, 31, true)));
    });
}

int iltTranslateUbfe(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return extract(ctx, in, cursor, false); }
int iltTranslateIbfe(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return extract(ctx, in, cursor, true); }

// bfi: the field of width (source 0) at offset (source 1) taken from source
// 2 shifted up, the other bits from source 3.
int iltTranslateBfi(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return eachComponent(ctx, in, cursor, [](Steps& s, uint32_t i) {
        const IlSource mask31 = s.constant(31);
        const IlSource width = s.andOf(s.source(0, i), mask31), offset = s.andOf(s.source(1, i), mask31);
        const IlSource ones = s.sub(s.shl(s.constant(1), width), s.constant(1));
        const IlSource field = s.shl(ones, offset);
        const IlSource inserted = s.andOf(s.shl(s.source(2, i), offset), field);
        const IlSource kept = s.andOf(s.source(3, i), s.xorOf(field, s.constant(0xFFFFFFFFu)));
        return s.orOf(inserted, kept);
    });
}

// Halves, bytes, nibbles, pairs and bits swapped in turn.
int iltTranslateBfrev(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return eachComponent(ctx, in, cursor, [](Steps& s, uint32_t i) {
        IlSource x = s.source(0, i);
        x = s.orOf(s.shr(x, 16), s.shl(x, 16));
        static constexpr struct {
            uint32_t shift, mask;
        } kSwaps[] = {{8, 0x00FF00FFu}, {4, 0x0F0F0F0Fu}, {2, 0x33333333u}, {1, 0x55555555u}};
        for (const auto& w : kSwaps) {
            const IlSource m = s.constant(w.mask);
            x = s.orOf(s.andOf(s.shr(x, w.shift), m), s.shl(s.andOf(x, m), w.shift));
        }
        return x;
    });
}
