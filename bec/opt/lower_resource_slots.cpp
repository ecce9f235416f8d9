// Resource slots and operand forms the encoder accepts. Resources placed in
// the high slots (129 up, and the buffer slot 128 that constants read through
// the sampler use) move into the free low slots. Then operands of a kind
// their position cannot take are copied into temporaries by moves inserted in
// front, integer negation of a move becomes an add, outputs and inputs that
// the declarations mark for conversion get their conversions, indexed
// interpolations drop the index they do not need, private-memory offsets the
// address field cannot hold are added to the address, the trigonometric forms
// get their range reduction, and the buffer loads take the slot bound for
// them.
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kTrigRangeImmediate = 67290;
constexpr uint32_t kTrigFormat = 27, kTrigFormat2 = 26;
constexpr uint8_t kSampleOffsets = 0x20;        // flagsA[2]: the sample carries texel offsets
constexpr uint8_t kSampleClamp = 0x40;          // flagsA[2]: the sample clamps its level
constexpr uint8_t kProgrammableOffsets = 0x20;  // opModeFlags (SMP_PO): the request carries texel offsets

bool relative(uint32_t t) {
    return t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE || t == IR_REG_CONST_RELATIVE ||
           t == IR_REG_BANK_CONST_RELATIVE || t == 35;
}
bool readsSource(const IrInstr* i, uint32_t k) {
    return k < irSourceCount(i->opcode) && irSourceReadsRegister(i->opcode, k);
}

bool isFloatInstr(const IrInstr* i, uint32_t k) {
    const uint32_t op = i->opcode;
    if (euInRange(op, EU_FADD, EU_FCMP) || euInRange(op, EU_FRC, EU_FPTFX) || op == EU_FPTFXCC || op == EU_FPTDP ||
        euInRange(op, EU_RCP, EU_COS) || euInRange(op, EU_FMAD, EU_FMA))
        return true;
    if (euIsSampleOpcode(op)) return op != EU_SAMP_LD && op != EU_SAMP_LD_LZ;
    return (op == EU_SEL || op == EU_DEALI) && (i->src[k].mods & 1);
}

// A memory operation or a sample.
bool isMemoryForm(uint32_t op) { return euIsMemoryOpcode(op) || euIsSampleOpcode(op); }

bool signCopied(uint32_t op) {
    return euInRange(op, EU_SAMP, EU_SAMP_LOD) || isMemoryForm(op) || euInRange(op, EU_ILD, EU_ILD_SGV) ||
           op == EU_IMUL || op == EU_IMULI || op == EU_DEALI || op == EU_REPL || op == EU_LPCMP ||
           euInRange(op, EU_B, EU_IFALLI);
}

// Offsets loaded into registers within one block, by value and predicate:
// the registers are fresh temporaries nothing else writes.
struct OffsetCache {
    struct Entry {
        uint32_t value;
        IrPredSlot pred;
        uint32_t reg;
    };
    Entry entries[16];
    uint32_t count = 0;
};

constexpr uint32_t kPrivateOffsetLimit = 0xFFFF;
constexpr uint32_t kAddImmediateLimit = 0x1000;

bool samePred(const IrPredSlot& a, const IrPredSlot& b) {
    return a.enabled == b.enabled && (!a.enabled || (a.reg == b.reg && a.negated == b.negated));
}

IrInstr* insertBefore(ScmDataStruct* ds, IrInstr* at) {
    IrInstr* n = at;
    if (irInsertInstrInBlock(&n, ds, nullptr, 1) != 0) {
        ds->program->lowerOutOfMemory = 1;
        return nullptr;
    }
    for (IrOperand& o : n->src) {
        o = IrOperand{};
        o.opType = IR_REG_VOID;
        o.indexReg = IR_NO_INDEX;
    }
    n->pred[IR_RESOLVED_PRED] = at->pred[IR_RESOLVED_PRED];
    return n;
}

void setImmediate(IrOperand& o, uint32_t value) {
    o = IrOperand{};
    o.opType = IR_REG_IMMEDIATE;
    o.reg = value;
    o.indexReg = IR_NO_INDEX;
}

void setTemp(IrOperand& o, uint32_t reg) {
    o = IrOperand{};
    o.opType = IR_REG_GENERAL;
    o.reg = reg;
    o.chanSel = reg & 3;
    o.indexReg = IR_NO_INDEX;
}

// The register holding `value` ahead of `at`: a load made earlier in the
// block under the same predicate, or a new MOVIMM.
uint32_t loadOffset(ScmDataStruct* ds, OffsetCache& cache, IrInstr* at, uint32_t value) {
    const IrPredSlot& pred = at->pred[IR_RESOLVED_PRED];
    for (uint32_t k = 0; k < cache.count; ++k)
        if (cache.entries[k].value == value && samePred(cache.entries[k].pred, pred)) return cache.entries[k].reg;
    IrInstr* m = insertBefore(ds, at);
    if (!m) return IR_NONE;
    m->opcode = EU_MOVIMM;
    m->dstType = IR_REG_GENERAL;
    m->dstReg = lowerNewTemp(ds);
    setImmediate(m->src[0], value);
    if (cache.count < sizeof cache.entries / sizeof cache.entries[0])
        cache.entries[cache.count++] = OffsetCache::Entry{value, pred, m->dstReg};
    return m->dstReg;
}

// Private-memory reads and writes take their address from a register and an
// offset field; what the field cannot hold goes into the address.
void privateAddress(ScmDataStruct* ds, IrInstr* i, OffsetCache& cache) {
    const bool read = i->opcode == EU_PM_RD;
    if (!read && i->opcode != EU_PM_WR) return;
    IrOperand& off = i->src[1];
    if (off.opType != IR_REG_IMMEDIATE || off.reg == 0) return;
    const uint32_t offset = off.reg;
    const uint32_t addrType = read ? i->src[0].opType : i->dstType;
    if (addrType == IR_REG_VOID) {
        if (offset <= kPrivateOffsetLimit) return;
        const uint32_t r = loadOffset(ds, cache, i, offset);
        if (r == IR_NONE) return;
        if (read) {
            setTemp(i->src[0], r);
        } else {
            i->dstType = IR_REG_GENERAL;
            i->dstReg = r;
            i->dstIndexReg = IR_NO_INDEX;
        }
        setImmediate(off, 0);
        return;
    }
    // Offsets of 0x1000 and more go through a register: the add's immediate
    // field holds no more than 12 bits.
    uint32_t loaded = IR_NONE;
    if (offset >= kAddImmediateLimit && (loaded = loadOffset(ds, cache, i, offset)) == IR_NONE) return;
    IrInstr* add = insertBefore(ds, i);
    if (!add) return;
    add->opcode = loaded == IR_NONE ? EU_IADDI : EU_IADD;
    add->dstType = IR_REG_GENERAL;
    add->dstReg = lowerNewTemp(ds);
    if (read) {
        add->src[0] = i->src[0];
    } else {
        add->src[0] = IrOperand{};
        add->src[0].opType = i->dstType;
        add->src[0].reg = i->dstReg;
        add->src[0].chanSel = i->dstReg & 3;
        add->src[0].indexReg = i->dstIndexReg;
    }
    if (loaded == IR_NONE)
        setImmediate(add->src[1], offset);
    else
        setTemp(add->src[1], loaded);
    if (read) {
        setTemp(i->src[0], add->dstReg);
    } else {
        i->dstType = IR_REG_GENERAL;
        i->dstReg = add->dstReg;
        i->dstIndexReg = IR_NO_INDEX;
    }
    setImmediate(off, 0);
}

// Conversion marks of a slot component (second flag byte): convert, and the
// integer kinds (bit 2 signed).
constexpr uint8_t kConvert = 0x20;
constexpr uint8_t kIntegerKinds = 0x0C;
constexpr uint8_t kSignedKind = 0x04;
constexpr uint32_t kToFloatImmediate = 1984;  // from 32-bit integer
constexpr uint32_t kToFixedImmediate = 960;   // to 16-bit integer
constexpr uint32_t kAlphaComponent = 3;
constexpr uint32_t kConstOperand = 21;

bool isEmitGroup(uint32_t op) { return euInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX; }

IrInstr* convertAfter(ScmDataStruct* ds, IrInstr* at, uint32_t op, uint32_t reg, const IrInstr* like) {
    IrInstr* n = at;
    if (irInsertInstrInBlock(&n, ds, nullptr, 0) != 0) {
        ds->program->lowerOutOfMemory = 1;
        return nullptr;
    }
    n->opcode = op;
    n->dstType = IR_REG_GENERAL;
    n->dstReg = reg;
    n->dstFlags = like->dstFlags;
    n->repeat = like->repeat;
    setTemp(n->src[0], reg);
    n->src[0].elemFlags = uint8_t((n->src[0].elemFlags & ~0x3C) | (like->repeat & 0xF) << 2);
    for (uint32_t k = 1; k < 3; ++k) {
        n->src[k] = IrOperand{};
        n->src[k].opType = IR_REG_VOID;
        n->src[k].indexReg = IR_NO_INDEX;
    }
    n->pred[IR_RESOLVED_PRED] = like->pred[IR_RESOLVED_PRED];
    return n;
}

// An output the declarations mark for conversion is converted in front of
// its emit into a temporary the emit then reads.
void emitConversion(ScmDataStruct* ds, IrInstr* i) {
    const uint32_t op = i->opcode;
    if (!isEmitGroup(op)) return;
    const uint32_t slot = i->subOp & 0xFFFF;
    const uint32_t first = op == EU_EMITALPHA ? kAlphaComponent : (i->subOp >> 16) & 3;
    if (slot < SCM_SLOTS) {
        ScmSlotEntry* rec = ds->outputSlots.slots[slot];
        const uint8_t marks = rec[first].flags2;
        if (marks & kConvert) {
            IrInstr* c = insertBefore(ds, i);
            if (!c) return;
            const bool integer = marks & kIntegerKinds;
            c->opcode = integer ? EU_SGX : EU_FNCVT;
            c->dstType = IR_REG_GENERAL;
            c->dstReg = lowerNewTemp(ds);
            c->repeat = i->repeat;
            c->dstFlags = uint8_t((c->dstFlags & ~0x18) | (i->repeat & 3) << 3);
            c->src[0] = i->src[0];
            if (integer) {
                c->opFormat = 1;
                if (marks & kSignedKind) c->branchMark |= IR_SIGNED;
            } else {
                c->opFormat = 0;
                c->opFormat2 = 1;
                c->subOp = 0;
                c->opPos = 0;
            }
            const uint8_t count = i->src[0].elemFlags;
            setTemp(i->src[0], c->dstReg);
            i->src[0].elemFlags = count;
            for (uint32_t k = first; k <= first + i->repeat && k < 4; ++k) rec[k].flags2 &= uint8_t(~kConvert);
        }
    }
    if (i->src[0].opType == kConstOperand) lowerCopySourceToTemp(ds, i, 0);
    if ((op == EU_EMIT_IO || op == EU_EMITCUT_IO) && i->src[1].opType == kConstOperand) lowerCopySourceToTemp(ds, i, 1);
}

// An input the declarations mark for conversion is converted in place right
// after its load (in pixel shaders after the multiply that scales it).
void inputConversion(ScmDataStruct* ds, IrInstr* i) {
    if (i->opcode != EU_ILD || i->src[0].opType != IR_REG_INPUT) return;
    const uint32_t slot = i->src[0].reg / 4, first = i->src[0].reg % 4;
    if (slot >= SCM_SLOTS) return;
    ScmSlotEntry* rec = ds->inputSlots.slots[slot];
    const uint8_t marks = rec[first].flags2;
    if (!(marks & kConvert)) return;
    IrInstr* at = i;
    if (scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL) {
        IrFunction& f = ds->program->functions[i->funcIndex];
        const IrInstr* last = f.blocks ? f.blocks[i->blockIndex].lastIr : nullptr;
        for (IrInstr* u = i->next; u && at == i; u = u == last ? nullptr : u->next)
            if (u->opcode == EU_FMUL && u->subOp == i->src[0].reg && u->src[0].opType == IR_REG_GENERAL &&
                u->src[0].reg == i->dstReg)
                at = u;
    }
    if (marks & kIntegerKinds) {
        IrInstr* a = convertAfter(ds, at, EU_FXTFP, i->dstReg, i);
        if (!a) return;
        setImmediate(a->src[1], kToFloatImmediate);
        IrInstr* b = convertAfter(ds, a, EU_FPTFX, i->dstReg, i);
        if (!b) return;
        setImmediate(b->src[1], kToFixedImmediate);
        b->dstResultMod |= 1;  // saturating
        if (marks & kSignedKind) a->branchMark |= IR_SIGNED, b->branchMark |= IR_SIGNED;
    } else {
        IrInstr* c = convertAfter(ds, at, EU_FNCVT, i->dstReg, i);
        if (!c) return;
        c->opFormat = 1;
        c->opFormat2 = 0;
        c->subOp = 1;
        c->opPos = 0;
    }
    for (uint32_t k = first; k <= first + i->repeat && k < 4; ++k) rec[k].flags2 &= uint8_t(~kConvert);
}

// A special source standing for an interpolation index: 0 or 1.
bool specialToImmediate(IrOperand& o) {
    if (o.opType != IR_REG_PREDEFINED) return false;
    setImmediate(o, o.reg ? 1 : 0);
    return true;
}

bool interpolationIndexType(uint32_t t, bool immediateToo) {
    return (immediateToo && t == IR_REG_IMMEDIATE) || t == IR_REG_GENERAL || t == IR_REG_HW_GENERAL ||
           t == IR_REG_VOID || t == IR_REG_LINK || t == IR_REG_SPECIAL_A || t == IR_REG_LOOP_COUNTER;
}

// Indexed interpolations whose index is a constant drop to the form without it.
void interpolationIndex(ScmDataStruct* ds, IrInstr* i) {
    if (i->opcode == EU_ILD_IVO) {
        specialToImmediate(i->src[0]);
        specialToImmediate(i->src[1]);
        if (i->src[0].opType == IR_REG_IMMEDIATE)
            i->opcode = EU_ILD_IV;
        else if (i->src[1].opType == IR_REG_IMMEDIATE)
            i->opcode = EU_ILD_IO;
        for (uint32_t k = 0; k < 2; ++k)
            if (!interpolationIndexType(i->src[k].opType, true)) lowerCopySourceToTemp(ds, i, k);
    }
    if (i->opcode != EU_ILD_IO && i->opcode != EU_ILD_IV) return;
    const uint32_t k = i->opcode == EU_ILD_IO ? 0 : 1;
    specialToImmediate(i->src[k]);
    if (i->src[k].opType == IR_REG_IMMEDIATE)
        i->opcode = EU_ILD;
    else if (!interpolationIndexType(i->src[k].opType, false))
        lowerCopySourceToTemp(ds, i, k);
}

// ---- Slot binding.

// The single-move form of a constant read through the sampler names its
// buffer in the load, so each buffer can have a slot of its own; the
// two-move form carries the buffer in the address and shares one slot.
constexpr uint8_t kPerUserSlotOption = 0x01;   // ScmContext::optionBitsC
constexpr uint8_t kReboundSlot = 0x04;         // constFlags: the "_int" mark of a rebound slot
constexpr uint8_t kSampledConstBuffer = 0x08;  // ScmConstBuffer::flags2
constexpr uint8_t kInstructionDimension = 0x04;

bool perUserSlots(const ScmDataStruct* ds) { return ds->context && (ds->context->optionBitsC & kPerUserSlotOption); }
uint8_t& bindingRequests(ScmDataStruct* ds) {
    return reinterpret_cast<uint8_t*>(ds->shaderProps)[SCM_BINDING_PROP_BYTE];
}
bool slotUsed(const ScmDataStruct* ds, uint32_t s) { return (ds->resourceMask[s / 32] >> (s % 32)) & 1; }
void setSlot(ScmDataStruct* ds, uint32_t s) { ds->resourceMask[s / 32] |= 1u << (s % 32); }
void clearSlot(ScmDataStruct* ds, uint32_t s) { ds->resourceMask[s / 32] &= ~(1u << (s % 32)); }

// One above the highest low slot in use; 0 when none is.
uint32_t firstFreeLowSlot(const ScmDataStruct* ds) {
    for (uint32_t s = SCM_LOW_RESOURCE_SLOTS; s > 0; --s)
        if (slotUsed(ds, s - 1)) return s;
    return 0;
}

// Copies the resource of slot `from` into slot `to` and marks `to` used.
void bindInto(ScmDataStruct* ds, uint32_t from, uint32_t to) {
    ds->resources[to] = ds->resources[from];
    setSlot(ds, to);
    ds->resourceCount = to;
}

// Declared high slots take the free low slots in order. The instructions keep
// naming the high slot; the encoder maps it through the bound slot.
void bindHighSlots(ScmDataStruct* ds) {
    uint32_t b = firstFreeLowSlot(ds);
    for (uint32_t n = 0; n < SCM_HIGH_SLOTS && b < SCM_RESOURCE_RECORDS; ++n) {
        ScmResourceSlotEntry& e = ds->resourceTable[n];
        if (!e.kind) continue;
        const uint32_t old = SCM_FIRST_HIGH_SLOT + n;
        e.hwSlot = uint8_t(b);
        clearSlot(ds, old);
        bindInto(ds, old, b);
        ++b;
    }
    ds->tableFlags |= SCM_TABLE_HIGH_SLOTS_BOUND;
}

// The buffer slot 128 takes a free low slot: one for all buffers, or one for
// every buffer read through the sampler.
void bindBufferSlot(ScmDataStruct* ds) {
    uint32_t b = firstFreeLowSlot(ds);
    if (perUserSlots(ds)) {
        clearSlot(ds, SCM_BUFFER_LOAD_SLOT);
        for (uint32_t n = 0; n < SCM_SAMPLED_CONST_BUFFERS; ++n) {
            ScmConstBuffer& c = ds->constBuffers[n];
            if (!(c.flags2 & kSampledConstBuffer)) continue;
            c.boundSlot = uint16_t(b);
            bindInto(ds, SCM_BUFFER_LOAD_SLOT, b);
            ++b;
        }
    } else {
        clearSlot(ds, SCM_BUFFER_LOAD_SLOT);
        bindInto(ds, SCM_BUFFER_LOAD_SLOT, b);
    }
    bindingRequests(ds) &= uint8_t(~SCM_BIND_SLOT_128);
}

void setImmediateMove(IrInstr* m, uint32_t reg, uint32_t value) {
    m->opcode = EU_MOVIMM;
    m->dstType = IR_REG_GENERAL;
    m->dstReg = reg;
    setImmediate(m->src[0], value);
}

// A constant read through the sampler at slot 128 reads the slot bound for
// its buffer. A slot the sampler field cannot name goes in the address, two
// components past the copied coordinates.
void bufferLoadSlot(ScmDataStruct* ds, IrInstr* i) {
    if (i->opcode != EU_SAMP_LD && i->opcode != EU_SAMP_LD_LZ) return;
    if (((i->samplerSlotWord >> 4) & 0xFF) != SCM_BUFFER_LOAD_SLOT) return;
    uint32_t slot = ds->resourceCount;
    if (perUserSlots(ds)) {
        const uint32_t buffer = i->sampExt >> 8;
        if (buffer < SCM_SAMPLED_CONST_BUFFERS) slot = ds->constBuffers[buffer].boundSlot;
    }
    i->samplerSlotWord = (i->samplerSlotWord & ~0xFF0u) | (slot & 0xFF) << 4;
    i->imm = (i->imm & ~0xFF0u) | (slot & 0xFF) << 4;
    i->constFlags |= kReboundSlot;
    bindingRequests(ds) |= SCM_BIND_SLOT_128;
    if (slot < SCM_LOW_RESOURCE_SLOTS) return;
    if (!lowerCopySourceToTemp(ds, i, 0)) return;
    const uint32_t base = i->src[0].reg & ~3u;
    IrInstr* s = insertBefore(ds, i);
    IrInstr* z = s ? insertBefore(ds, i) : nullptr;
    if (!z) return;
    setImmediateMove(s, base + 2, slot);
    setImmediateMove(z, base + 3, 0);
    const uint32_t last = (i->samplerOperandCount >> 4) + 2;
    i->samplerOperandCount = uint8_t((i->samplerOperandCount & 0x0F) | (last & 0xF) << 4 | kInstructionDimension);
    const uint32_t count = ((i->src[0].elemFlags >> 2) & 0xF) + 2;
    i->src[0].elemFlags = uint8_t((i->src[0].elemFlags & ~0x3C) | (count & 0xF) << 2);
    i->repeat += 2;
}

void operandForms(ScmDataStruct* ds, IrInstr* i, OffsetCache& cache);

void setSpecialZero(IrOperand& o) {
    o = IrOperand{};
    o.opType = IR_REG_PREDEFINED;
    o.indexReg = IR_NO_INDEX;
}

}  // namespace

uint32_t lowerCopySourceToTemp(ScmDataStruct* ds, IrInstr* instr, uint32_t k) {
    IrInstr* mov = instr;
    if (irInsertInstrInBlock(&mov, ds, nullptr, 1) != 0) {
        ds->program->lowerOutOfMemory = 1;
        return 0;
    }
    IrOperand& s = instr->src[k];
    const bool negated = s.mods & 1;
    if (isFloatInstr(instr, k)) {
        mov->opcode = EU_FMOV;
    } else if (negated) {
        mov->opcode = EU_IADD;
        setSpecialZero(mov->src[1]);
        mov->branchMark |= IR_SIGNED;
    } else {
        mov->opcode = EU_MOV;
    }
    const bool predicate = instr->opcode == EU_EMITMSK;
    mov->dstType = predicate ? IR_REG_PREDICATE : IR_REG_GENERAL;
    mov->dstReg = predicate ? irNewPredicateReg(ds) : lowerNewTemp(ds);
    mov->src[0] = s;
    if (mov->opcode != EU_IADD) mov->src[1].opType = IR_REG_VOID;
    mov->src[2].opType = IR_REG_VOID;
    const uint32_t count = (s.elemFlags >> 2) & 0xF;
    mov->repeat = count;
    mov->dstFlags = uint8_t((mov->dstFlags & ~0x18) | (count & 3) << 3);
    if (count == 0) mov->src[0].elemFlags &= uint8_t(~(IR_NO_REPEAT | 0x3C));
    mov->pred[IR_RESOLVED_PRED] = instr->pred[IR_RESOLVED_PRED];
    s.opType = mov->dstType;
    s.reg = mov->dstReg;
    s.mods &= ~1u;
    s.indexReg = IR_NO_INDEX;
    return 1;
}

void lowerBindResourceSlots(ScmDataStruct* ds) {
    if (bindingRequests(ds) & SCM_BIND_HIGH_SLOTS) bindHighSlots(ds);
    if (bindingRequests(ds) & SCM_BIND_SLOT_128) bindBufferSlot(ds);
    IrProgram* p = ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCount + IR_FIRST_BLOCK; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (!blk.inUse || blk.dead || !blk.firstIr) continue;
            OffsetCache cache;
            for (IrInstr* i = blk.firstIr; i; i = i->next) {
                const bool last = i == blk.lastIr;
                operandForms(ds, i, cache);
                if (last || p->lowerOutOfMemory) break;
            }
        }
    }
}

void lowerOperandForms(ScmDataStruct* ds, IrInstr* i) {
    OffsetCache cache;
    operandForms(ds, i, cache);
}

namespace {

void operandForms(ScmDataStruct* ds, IrInstr* i, OffsetCache& cache) {
    const uint32_t op = i->opcode;
    // One relative operand per instruction, none beside a relative write.
    const bool writesRelative =
        i->dstType == IR_REG_GENERAL_INDEXED || i->dstType == IR_REG_RELATIVE || irIsStoreWord(op);
    bool relativeSeen = writesRelative;
    for (uint32_t k = 0; k < 3; ++k) {
        if (!readsSource(i, k)) continue;
        const IrOperand& s = i->src[k];
        const bool clampSigned = (op == EU_ICLAMP || op == EU_IMAX || op == EU_IMIN || op == EU_ICLAMPI ||
                                  op == EU_IMAXI || op == EU_IMINI) &&
                                 s.mods;
        if (relative(s.opType)) {
            if (relativeSeen || (op == EU_SEL && k == 1))
                lowerCopySourceToTemp(ds, i, k);
            else
                relativeSeen = true;
        } else if (clampSigned) {
            lowerCopySourceToTemp(ds, i, k);
        }
    }
    // Integer negation of a move is an add to 0.
    if (op == EU_MOV && !writesRelative && (i->src[0].opType == IR_REG_GENERAL || i->src[0].opType == 1) &&
        i->src[0].mods) {
        i->opcode = EU_IADD;
        setSpecialZero(i->src[1]);
        i->branchMark |= IR_SIGNED;
    }
    if (op == EU_DEALI && i->src[0].opType >= IR_REG_PREDICATE) lowerCopySourceToTemp(ds, i, 0);
    if (op == EU_SEL && (i->src[0].mods & 1)) lowerCopySourceToTemp(ds, i, 0);
    if (op == EU_FFB && i->src[0].opType == IR_REG_PREDICATE && i->dstType == IR_REG_GENERAL)
        lowerCopySourceToTemp(ds, i, 0);
    // Units read their first source from a plain register.
    const uint32_t t0 = i->src[0].opType;
    if ((isMemoryForm(op) || euInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX) &&
        (t0 == IR_REG_GENERAL_INDEXED || t0 == IR_REG_BANK_CONST_RELATIVE || t0 == IR_REG_RELATIVE ||
         t0 == IR_REG_CONST_RELATIVE || t0 == 35))
        lowerCopySourceToTemp(ds, i, 0);
    emitConversion(ds, i);
    inputConversion(ds, i);
    if (op == EU_EMITMSK && i->src[0].opType >= IR_REG_IMMEDIATE) lowerCopySourceToTemp(ds, i, 0);
    // Sign modifiers the unit forms cannot apply.
    if (signCopied(op))
        for (uint32_t k = 0; k < 3; ++k) {
            if (!readsSource(i, k) || !i->src[k].mods) continue;
            if (k == 0 && (op == EU_LPCMP || euInRange(op, EU_B, EU_IFALLI))) continue;
            lowerCopySourceToTemp(ds, i, k);
        }
    interpolationIndex(ds, i);
    privateAddress(ds, i, cache);
    // Texel offsets go into one component of the address run.
    // A gather's offsets (SMP_PO) reach the unit packed, one 6-bit field
    // an axis; the other samples take theirs one parameter an axis.
    const bool offsets = euIsSampleOpcode(op) && (i->flagsA[2] & kSampleOffsets);
    const bool gatherOffsets = op == EU_SAMP_GTH && (i->opModeFlags & kProgrammableOffsets);
    if (op == EU_SAMP_GTH_SPO || offsets || gatherOffsets) lowerPackTexelOffsets(ds, i);
    // Levels the hardware cannot bias or clamp with these operands are
    // computed ahead.
    if (op == EU_SAMPLE_C_B && offsets) {
        const uint32_t d = lowerSampleDimension(ds, i);
        if (d == 2 || d == 7 || d == 8) lowerComputeSampleLevel(ds, i);
    }
    if ((i->flagsA[2] & kSampleClamp) &&
        (i->opcode == EU_SAMP_L || i->opcode == EU_SAMPLE_C_L || (i->opcode == EU_SAMP_B && offsets)))
        lowerComputeSampleLevel(ds, i);
    // SIN and COS take their argument range-reduced to fixed point.
    if (op == EU_SIN || op == EU_COS) {
        if (!lowerCopySourceToTemp(ds, i, 0)) return;
        IrInstr* r = i->prev;
        r->opcode = EU_FPTFXCC;
        r->src[1] = IrOperand{};
        r->src[1].opType = IR_REG_IMMEDIATE;
        r->src[1].reg = kTrigRangeImmediate;
        r->src[1].indexReg = IR_NO_INDEX;
        r->opFormat = kTrigFormat;
        r->opFormat2 = kTrigFormat2;
    }
    bufferLoadSlot(ds, i);
}

}  // namespace
