// Texel offsets of a sample packed into one component of the address run
// (two for SAMP_GTH_SPO): each offset masked to its field width and ORed in
// shifted, the components behind the offsets moved up and the run shortened.
// Biased and clamped samples become explicit-level ones: the level the
// hardware would pick is queried, the bias added and the clamp applied in
// fixed point.
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint8_t kInstructionDimension = 0x04;
constexpr uint8_t kCompareValueMove = 0x10, kClamp = 0x40;
constexpr uint8_t kGatherCompare = 0x10;  // opModeFlags (SMP_CMP)
constexpr uint32_t kRangeKindResource = 1;
// Offset components per dimension code (1-13); others 4.
constexpr uint32_t kOffsetCount[14] = {4, 1, 1, 2, 2, 3, 3, 2, 3, 3, 4, 4, 1, 2};
// Level-query coordinates per dimension code (1-13); others 0.
constexpr uint32_t kLevelCount[14] = {0, 0, 1, 2, 2, 3, 3, 2, 3, 3, 4, 2, 0, 0};
// Fixed-point conversions of a level: the immediate and the two variant words.
struct FixedPoint {
    uint32_t immediate, format, format2;
};
constexpr FixedPoint kLevelFixed{840, 13, 8};
constexpr FixedPoint kQueryFixed{1096, 17, 8};
constexpr uint32_t kQueryFineBit = 2;
constexpr uint32_t kQueryNegativeLevel = 0xFFFC0000;
constexpr uint32_t kCompareNotEqual = 5;

bool isArray(uint32_t d) { return d >= 7 && d <= 10; }
uint32_t lastIndex(const IrInstr* i) { return i->samplerOperandCount >> 4; }
void setLastIndex(IrInstr* i, uint32_t v) {
    i->samplerOperandCount = uint8_t((i->samplerOperandCount & 0x0F) | (v & 0xF) << 4);
}

// Run component x: component x mod 4 of the register source x / 4 reads.
uint32_t component(const IrInstr* s, uint32_t x) { return s->src[(x / 4) % 3].reg + x % 4; }

struct Inserter {
    ScmDataStruct* ds;
    IrInstr* sampler;
    IrInstr* add(uint32_t op, uint32_t dst) {
        IrInstr* n = sampler;
        if (irInsertInstrInBlock(&n, ds, nullptr, 1) != 0) {
            ds->program->lowerOutOfMemory = 1;
            return nullptr;
        }
        n->opcode = op;
        n->dstType = IR_REG_GENERAL;
        n->dstReg = dst;
        for (IrOperand& o : n->src) {
            o.opType = IR_REG_VOID;
            o.indexReg = IR_NO_INDEX;
        }
        return n;
    }
    void general(IrOperand& o, uint32_t reg) {
        o.opType = IR_REG_GENERAL;
        o.reg = reg;
    }
    void move(uint32_t to, uint32_t from) {
        if (IrInstr* m = add(EU_MOV, component(sampler, to))) general(m->src[0], component(sampler, from));
    }
    void immediate(IrOperand& o, uint32_t value) {
        o.opType = IR_REG_IMMEDIATE;
        o.reg = value;
    }
    // dst = src converted between float and fixed point.
    void convert(uint32_t op, uint32_t dst, uint32_t src, const FixedPoint& f) {
        if (IrInstr* c = add(op, dst)) {
            general(c->src[0], src);
            immediate(c->src[1], f.immediate);
            c->branchMark |= IR_SIGNED;
            c->subOp = 0;
            c->opFormat = f.format;
            c->opFormat2 = f.format2;
        }
    }
};

bool compareForm(uint32_t op) { return euInRange(op, EU_SAMPLE_C, EU_SAMPLE_C_L); }

}  // namespace

uint32_t lowerSampleDimension(ScmDataStruct* ds, const IrInstr* i) {
    if (i->samplerOperandCount & kInstructionDimension) return i->samplerDimension;
    const uint32_t slot = (i->samplerSlotWord >> 4) & 0xFF;
    if (ds->program->ranges.count) {
        const IrRangeEntry* e = irFindRangeEntry(ds, kRangeKindResource, i->samplerSpace, slot);
        return e ? e->dimension : 0;
    }
    return slot < SCM_RESOURCE_RECORDS ? ds->resources[slot].dimension : 0;
}

uint32_t lowerPackTexelOffsets(ScmDataStruct* ds, IrInstr* s) {
    const uint32_t op = s->opcode;
    const uint32_t d = lowerSampleDimension(ds, s);
    // The run in consecutive temporaries, each source from component 0.
    const uint32_t runLast = lastIndex(s);
    for (uint32_t k = 0; k < 3 && (k == 0 || runLast >= 4 * k); ++k) {
        if (!lowerCopySourceToTemp(ds, s, k)) return 0;
        IrInstr* copy = s->prev;
        copy->opcode = EU_MOV;
        copy->pred[IR_RESOLVED_PRED].enabled = 0;
    }
    // A rectangle texture is addressed by two coordinates, as a 2D one.
    const uint32_t f = d == ILT_DIM_RECT ? kOffsetCount[ILT_DIM_2D] : d < 14 ? kOffsetCount[d] : 4;
    const uint32_t q =
        op == EU_SAMP_B || op == EU_SAMP_L || op == EU_SAMPLE_C_B || op == EU_SAMPLE_C_L || op == EU_SAMP_LD;
    uint32_t last = runLast;
    uint32_t k = f, h = f + q;
    if (isArray(d)) {
        --last;
        k = f - 1;
        h = f - 1 + q;
    }
    const bool dims = s->samplerOperandCount & kInstructionDimension;
    if (dims) last -= 2;
    const bool spo = op == EU_SAMP_GTH_SPO;
    const uint32_t w = spo ? 2 : 1;
    if (spo) k *= 4;
    Inserter in{ds, s};
    const uint32_t mask = op == EU_SAMP_GTH ? 63 : 15;
    for (uint32_t i = h; i < h + k; ++i)
        if (IrInstr* a = in.add(EU_ANDI, component(s, i))) {
            in.general(a->src[0], component(s, i));
            a->src[1].opType = IR_REG_IMMEDIATE;
            a->src[1].reg = mask;
        }
    const uint32_t u = op == EU_SAMP_GTH ? 6 : 4;
    for (uint32_t i = h + w; i < h + k; ++i) {
        const uint32_t v = spo ? (i - h) % 2 : 0;
        const uint32_t shift = spo ? (i - h) / 2 * u : (i - h) * u;
        if (IrInstr* o = in.add(EU_OR, component(s, h + v))) {
            in.general(o->src[0], component(s, i));
            in.general(o->src[1], component(s, h + v));
            o->subOp = shift;
        }
    }
    // The compare value, and the clamp, right behind the packed offsets.
    const bool clamp = s->flagsA[2] & kClamp;
    // A gather compares where its SMP_CMP bit is set.
    const bool gatherCompare = (op == EU_SAMP_GTH || spo) && (s->opModeFlags & kGatherCompare);
    const bool compareMove = compareForm(op) || (s->flagsA[2] & kCompareValueMove) || gatherCompare;
    if (compareMove) in.move(h + (spo ? 2 : 1), last - (clamp ? 1 : 0));
    if (clamp) in.move(last - k + 1, last);
    if (compareMove && (op == EU_SAMPLE_C || op == EU_SAMP) && s->prev && s->prev->prev) {
        // These forms read the compare value ahead of the packed offsets.
        IrInstr* lastMove = s->prev;
        IrInstr* before = lastMove->prev;
        lastMove->dstReg = component(s, h);
        if (lastMove->src[0].reg == component(s, h + 1)) {
            const uint32_t temp = lowerNewTemp(ds);
            before->dstReg = temp;
            if (IrInstr* m = in.add(EU_MOV, component(s, h + 1))) in.general(m->src[0], temp);
        } else {
            before->dstReg = component(s, h + 1);
        }
    }
    // The slice and the two trailing components of the instruction dimension.
    uint32_t t = 0;
    const uint32_t from = h + k + (compareMove ? 1 : 0) + (clamp ? 1 : 0);
    const uint32_t to = h + 1 + (compareMove ? 1 : 0) + (spo ? 1 : 0) + (clamp ? 1 : 0);
    if (isArray(d)) {
        ++last;
        in.move(to + t, from + t);
        ++t;
    }
    if (dims) {
        last += 2;
        in.move(to + t, from + t);
        in.move(to + t + 1, from + t + 1);
    }
    last = (last + w - k) % 16;
    setLastIndex(s, last);
    auto setCount = [](IrOperand& o, uint32_t n) { o.elemFlags = uint8_t((o.elemFlags & ~0x3C) | (n & 0xF) << 2); };
    if (last <= 3) {
        setCount(s->src[0], last);
        s->src[1].opType = s->src[2].opType = IR_REG_VOID;
        setCount(s->src[1], 0);
        setCount(s->src[2], 0);
    } else if (last <= 7) {
        setCount(s->src[1], last - 4);
        s->src[2].opType = IR_REG_VOID;
        setCount(s->src[2], 0);
    }
    return 1;
}

uint32_t lowerComputeSampleLevel(ScmDataStruct* ds, IrInstr* s) {
    const uint32_t op = s->opcode;
    const uint32_t dim = lowerSampleDimension(ds, s);
    const uint32_t a = irNewTempReg(ds) * 4, g = irNewTempReg(ds) * 4, p = irNewPredicateReg(ds);
    const uint32_t e = dim < 14 ? kLevelCount[dim] : 0;
    const uint32_t d = isArray(dim) && e ? e - 1 : e;  // the run component with the level or bias
    const bool dims = s->samplerOperandCount & kInstructionDimension;
    uint32_t last = lastIndex(s);
    Inserter in{ds, s};
    if (op == EU_SAMP_L || op == EU_SAMPLE_C_L) {
        in.convert(EU_FXTFP, g, component(s, d), kLevelFixed);
    } else {
        // The level the hardware picks for these coordinates, in fixed point.
        if (IrInstr* m = in.add(EU_MOV, a)) {
            in.general(m->src[0], component(s, 0));
            const uint32_t more = e ? e - 1 : 0;
            m->repeat = more;
            m->dstFlags = uint8_t((m->dstFlags & ~0x18) | (more & 3) << 3);
            m->src[0].elemFlags = uint8_t((m->src[0].elemFlags & ~0x3C) | (more & 0xF) << 2);
        }
        if (isArray(dim) && e) {
            // The slice, last in the run, takes the place the bias was copied to.
            if (IrInstr* m = in.add(EU_MOV, a + e - 1)) in.general(m->src[0], component(s, last - (dims ? 2 : 0)));
        }
        if (IrInstr* q = in.add(EU_SAMP_LOD, a)) {
            in.general(q->src[0], a);
            q->src[0].elemFlags = uint8_t((q->src[0].elemFlags & ~0x3C) | 3 << 2);
            q->samplerSlotWord = (s->samplerSlotWord & ~0xFu) | 7;
            q->samplerSpace = s->samplerSpace;
            q->samplerOperandCount = uint8_t((s->samplerOperandCount & kInstructionDimension) | 3 << 4);
            q->samplerDimension = s->samplerDimension;
            q->repeat = 3;
            q->dstFlags = uint8_t(q->dstFlags | 3 << 3);
        }
        if (IrInstr* i = in.add(EU_SHLI, g)) {
            in.general(i->src[0], a + 2);
            in.immediate(i->src[1], 16);
        }
        if (IrInstr* i = in.add(EU_OR, g)) {
            in.general(i->src[0], a + 1);
            in.general(i->src[1], g);
        }
        if (IrInstr* i = in.add(EU_ANDI, g + 1)) {
            in.general(i->src[0], a + 2);
            in.immediate(i->src[1], kQueryFineBit);
        }
        if (IrInstr* i = in.add(EU_ICMPI, p)) {
            i->dstType = IR_REG_PREDICATE;
            in.general(i->src[0], g + 1);
            in.immediate(i->src[1], 0);
            i->subOp = kCompareNotEqual;
        }
        if (IrInstr* i = in.add(EU_MOVIMM, g + 3)) in.immediate(i->src[0], kQueryNegativeLevel);
        if (IrInstr* i = in.add(EU_OR, g)) {
            in.general(i->src[0], g);
            in.general(i->src[1], g + 3);
            i->pred[IR_RESOLVED_PRED] = IrPredSlot{p, 1, 0, 0};
        }
        in.convert(EU_FXTFP, g, g, kQueryFixed);
        // Plus the bias.
        in.convert(EU_FXTFP, component(s, d), component(s, d), kLevelFixed);
        if (IrInstr* i = in.add(EU_FADD, g)) {
            in.general(i->src[0], g);
            in.general(i->src[1], component(s, d));
        }
    }
    if (s->flagsA[2] & kClamp) {
        const uint32_t c = last - (dims ? 2 : 0) - (isArray(dim) ? 1 : 0);
        in.convert(EU_FXTFP, component(s, c), component(s, c), kLevelFixed);
        if (IrInstr* i = in.add(EU_FMAX, g)) {
            in.general(i->src[0], component(s, c));
            in.general(i->src[1], g);
        }
        if (c != last) {
            // The components behind the clamp move down by one.
            if (IrInstr* m = in.add(EU_MOV, component(s, c))) {
                in.general(m->src[0], component(s, c + 1));
                const uint32_t more = last - c - 1;
                m->repeat = more;
                m->dstFlags = uint8_t((m->dstFlags & ~0x18) | (more & 3) << 3);
                m->src[0].elemFlags = uint8_t((m->src[0].elemFlags & ~0x3C) | (more & 0xF) << 2);
            }
        }
        // A source that held only the removed component reads nothing.
        if (last % 4 == 0 && last / 4 < 3) {
            s->src[last / 4].opType = IR_REG_VOID;
            s->src[last / 4].elemFlags &= uint8_t(~0x3C);
        } else if (last / 4 < 3) {
            IrOperand& o = s->src[last / 4];
            o.elemFlags = uint8_t((o.elemFlags & ~0x3C) | ((last - 1) % 4) << 2);
        }
        --last;
        setLastIndex(s, last);
        s->flagsA[2] &= uint8_t(~kClamp);
    }
    in.convert(EU_FPTFX, component(s, d), g, kLevelFixed);
    if (op == EU_SAMPLE_C_B) s->opcode = EU_SAMPLE_C_L;
    if (op == EU_SAMP_B) s->opcode = EU_SAMP_L;
    return 1;
}
