// IL registers into IR registers, with the marks the mapping leaves in the
// slot and constant tables. Register numbers from the program index fixed
// tables here: each is checked, and a number past its table is not mapped.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemPointSize = 4, kSemTexcoord = 5, kSemGeneric = 6, kSemColor = 10, kSemFog = 11,
                   kSemDepth = 12, kSemCoverage = 34, kSemDepthInput = 36, kSemReg15 = 33;
constexpr uint32_t kDepthSlot = 8, kCoverageSlot = 9, kDepthInputSlot = 49;
constexpr uint32_t kConstBufferDefaultSize = 64;
constexpr uint32_t kLastSizedSlot = 17;
constexpr uint32_t kPredicateHigh = 6144, kPredicateMid = 3072;
constexpr uint32_t kIdentityComponent = 228;

uint32_t type(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }
uint32_t minorMajor(const ScmDataStruct* ds) { return ds->versionToken & 0xFFFF; }
bool isPixel(const ScmDataStruct* ds) { return type(ds) == SCM_TYPE_PIXEL; }
bool isVertex(const ScmDataStruct* ds) { return type(ds) == SCM_TYPE_VERTEX; }
bool isHull(const ScmDataStruct* ds) { return type(ds) == SCM_TYPE_HULL; }
// Shader types that load their inputs where they are read.
bool loadsOnRead(const ScmDataStruct* ds) { return (ds->stageFlags & 4) != 0; }
// Vertex shaders before 3.0 and the geometry, hull, domain and compute types
// declare the outputs they write.
bool declaresOutputs(const ScmDataStruct* ds) {
    return (isVertex(ds) && minorMajor(ds) < 0x0300) || (!isVertex(ds) && !isPixel(ds));
}
uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }

bool forkPhase(const ScmDataStruct* ds, const IlInstr*) { return isHull(ds) && iltHullPhaseKind(ds) == 3; }
bool joinPhase(const ScmDataStruct* ds, const IlInstr*) { return isHull(ds) && iltHullPhaseKind(ds) == 4; }

// The indexed output array takes registers inside the program's output
// range when the declarations asked for it.
bool inOutputArray(ScmDataStruct* ds, uint32_t slot) {
    const ScmSlotTable& t = ds->outputSlots;
    return (propByte(ds, 1) & 8) && slot >= t.firstSlot && slot <= t.lastSlot;
}

void raiseOutputCount(ScmDataStruct* ds, uint32_t slot) {
    if (ds->outputSlots.slotCount < slot + 1) ds->outputSlots.slotCount = uint16_t(slot + 1);
}

ScmSlotEntry& entry(ScmSlotTable& t, uint32_t slot, uint32_t c) { return t.slots[slot][c & 3]; }

// Marks components c..c+repeat of an input slot used.
void markInputRange(ScmDataStruct* ds, uint32_t slot, const IltRegRef& ref, const IrInstr* open) {
    const uint32_t last = (ref.component & 3) + (open ? open->repeat : 0);
    for (uint32_t c = ref.component & 3; c <= last && c < 4; ++c) {
        IltRegRef r = ref;
        r.component = c;
        iltMarkSlotUsed(ds, slot, r, true);
    }
}

void setSemantic(ScmSlotEntry& e, uint32_t code, uint32_t index) {
    e.semantic = code;
    e.semanticIndex = index;
}

void markBufferUsed(ScmDataStruct* ds, uint32_t slot, bool sizeIt) {
    ScmConstBuffer& b = ds->constBuffers[slot];
    b.flags |= 1;
    if (sizeIt && b.size == 0 && slot <= kLastSizedSlot) b.size = kConstBufferDefaultSize;
}

int mapOutput(uint32_t slot, uint32_t c, IltMapped* out) {
    if (slot >= SCM_SLOTS) return 0;
    out->type = IR_REG_GENERAL;
    out->reg = ILT_OUTPUT_BASE + slot * 4 + c;
    return 1;
}

int mapInputRegister(ScmDataStruct* ds, uint32_t slot, uint32_t c, IltMapped* out) {
    if (slot >= SCM_SLOTS) return 0;
    out->type = IR_REG_GENERAL;
    out->reg = ds->inputSlots.slots[slot][c & 3].reg;
    return 1;
}

}  // namespace

void iltMarkSlotUsed(ScmDataStruct* ds, uint32_t slot, const IltRegRef& ref, bool input) {
    if (slot >= SCM_SLOTS) return;
    ScmSlotEntry& e = entry(input ? ds->inputSlots : ds->outputSlots, slot, ref.component);
    if (input) {
        const uint32_t v = minorMajor(ds);
        const bool onlyDeclared =
            (isVertex(ds) && v >= 0x0200) || type(ds) == SCM_TYPE_GEOMETRY || (isPixel(ds) && v >= 0x0200);
        if (onlyDeclared && !(e.flags & 8)) return;
    }
    e.flags |= SCM_SLOT_USED;
}

int iltMapRegister(const IltRegRef& ref, IltMapped* out, ScmDataStruct* ds, const IlInstr* instr, IrInstr* open,
                   bool mark) {
    const uint32_t a = ref.reg, c = ref.component & 3, e = ref.second;
    const uint32_t v = minorMajor(ds);
    switch (ref.type) {
    case ILT_TEMP:
        out->type = IR_REG_GENERAL;
        out->reg = a * 4 + c;
        return 1;
    case ILT_INPUT: {
        const uint32_t slot = (isPixel(ds) && v == 0x0200 && a > 1) ? a + 12 : a;
        if (slot >= SCM_SLOTS) return 0;
        if (loadsOnRead(ds)) {
            out->type = IR_REG_INPUT;
            out->reg = slot;
        } else if (!mapInputRegister(ds, slot, c, out)) {
            return 0;
        }
        if (mark) markInputRange(ds, slot, ref, open);
        if (isPixel(ds) && v < 0x0300) {
            for (uint32_t k = 0; k < 4; ++k) {
                ScmSlotEntry& s = entry(ds->inputSlots, slot, k);
                s.flags = uint8_t(s.flags | SCM_SLOT_USED | 0x10 | 0x80);
                if (v >= 0x0200)
                    s.flags |= 0x20;
                else
                    s.flags &= uint8_t(~0x20);
                setSemantic(s, kSemColor, a);
            }
        }
        return 1;
    }
    case ILT_CONST: {
        // Constants of the float groups are numbered register + 16 x buffer;
        // the integer and boolean groups (buffers 16, 17) name the constant itself.
        const uint32_t number = e < ILT_BOOL_CONST_GROUP ? a + ILT_CONSTS_PER_GROUP * e : a;
        if (number >= ILT_CONST_GROUPS * ILT_CONSTS_PER_GROUP || e >= SCM_CONST_BUFFERS) return 0;
        out->type = IR_REG_BANK_CONST;
        out->reg = c | a << 2 | e << 14;
        iltMarkConstantUsed(ds, number, 1u << c);
        markBufferUsed(ds, e, true);
        return 1;
    }
    case ILT_ADDRESS:
        if (isVertex(ds) || (isPixel(ds) && v < 0x0104)) {
            out->type = IR_REG_GENERAL;
            out->reg = (ILT_ADDRESS_REG_BASE + a) * 4 + c;
            return 1;
        }
        if (!mapInputRegister(ds, a + 2, c, out)) return 0;
        if (mark) {
            markInputRange(ds, a + 2, ref, open);
            for (uint32_t k = c; k <= c + (open ? open->repeat : 0) && k < 4; ++k) {
                ScmSlotEntry& s = entry(ds->inputSlots, a + 2, k);
                setSemantic(s, kSemTexcoord, a);
                s.flags |= 0x90;
            }
        }
        return 1;
    case ILT_RAST_OUT: {
        if (!mapOutput(a, c, out)) return 0;
        ScmSlotEntry& s = entry(ds->outputSlots, a, c);
        if (mark) iltMarkSlotUsed(ds, a, ref, false);
        if (declaresOutputs(ds)) {
            s.flags |= 8;
            if (a == 0) s.semantic = kSemPosition;
            if (a == 1) s.semantic = kSemFog;
            if (a == 2) {
                s.semantic = kSemPointSize;
                propByte(ds, 2) |= 0x40;
            }
            if (a == 15) s.semantic = kSemReg15;
        }
        raiseOutputCount(ds, a);
        return 1;
    }
    case ILT_ATTR_OUT: {
        static constexpr uint32_t kSlots[4] = {3, 4, 13, 14};
        if (a >= 4) return 0;
        const uint32_t slot = kSlots[a];
        mapOutput(slot, c, out);
        ScmSlotEntry& s = entry(ds->outputSlots, slot, c);
        setSemantic(s, kSemColor, slot < 13 ? slot - 3 : slot - 11);
        if (declaresOutputs(ds)) s.flags |= 8;
        if (mark) iltMarkSlotUsed(ds, slot, ref, false);
        raiseOutputCount(ds, slot);
        return 1;
    }
    case ILT_TEXCRD_OUT: {
        const bool vs30 = isVertex(ds) && v >= 0x0300;
        const uint32_t slot = vs30 ? a : a + 5;
        if (slot >= SCM_SLOTS) return 0;
        if (inOutputArray(ds, slot)) {
            out->type = IR_REG_GENERAL;
            out->reg = ILT_OUTPUT_ARRAY_BASE + a * 4 + c;
        } else {
            mapOutput(slot, c, out);
        }
        if (!vs30) {
            ScmSlotEntry& s = entry(ds->outputSlots, slot, c);
            setSemantic(s, kSemTexcoord, a);
            s.flags |= 8;
        }
        if (mark) iltMarkSlotUsed(ds, slot, ref, false);
        raiseOutputCount(ds, slot);
        return 1;
    }
    case ILT_COLOR_OUT: {
        if (a >= 32 || !mapOutput(a, c, out)) return 0;
        setSemantic(entry(ds->outputSlots, a, c), kSemColor, a);
        ds->outputMask |= 1u << a;
        if (mark) iltMarkSlotUsed(ds, a, ref, false);
        raiseOutputCount(ds, a);
        return 1;
    }
    case ILT_DEPTH_OUT:
    case 85:
    case 86:
    case 90:
    case 91: {
        mapOutput(kDepthSlot, 0, out);
        out->reg = ILT_OUTPUT_BASE + kDepthSlot * 4 + c;
        setSemantic(entry(ds->outputSlots, kDepthSlot, c), kSemDepth, 0);
        propByte(ds, 0) |= 1;
        if (ref.type != ILT_DEPTH_OUT) propByte(ds, 3) |= 0x10;
        if (ref.type == 85) propByte(ds, 3) |= 0x20;
        if (isPixel(ds) && ref.type != ILT_DEPTH_OUT) {
            ScmSlotEntry& s = entry(ds->inputSlots, kDepthInputSlot, 0);
            if (s.semantic != kSemDepthInput) {
                setSemantic(s, kSemDepthInput, 0);
                s.flags |= SCM_SLOT_USED | 0x10;
                if (propByte(ds, 0) & 0x20)
                    s.flags2 |= 1;
                else
                    s.flags |= 0x20;
            }
        }
        if (mark) iltMarkSlotUsed(ds, kDepthSlot, IltRegRef{ref.type, a, e, c, 0}, false);
        raiseOutputCount(ds, kDepthSlot);
        return 1;
    }
    case ILT_MISC_INPUT: {
        const uint32_t slot = (a == 48 || a == 49) ? a : a + 10;
        if (!mapInputRegister(ds, slot, c, out)) return 0;
        if (mark) markInputRange(ds, slot, ref, open);
        return 1;
    }
    case ILT_LABEL: return 1;
    case ILT_LOOP: {
        // Each open loop depth of a function has a counter register of its own.
        const IrProgram* p = ds->program;
        const uint32_t base = ILT_LOOP_REG_BASE + ILT_LOOP_SLOT_STRIDE * iltLoopSlot(ds, p->curFunction);
        out->type = IR_REG_GENERAL;
        out->reg = p->loopDepth == 0 ? (base + 1) * 4 + 3 : (base + p->loopDepth) * 4 + c;
        return 1;
    }
    case ILT_PREDICATE: {
        const uint32_t comp = ref.component == kIdentityComponent ? 0 : c;
        uint32_t n = a * 4 + comp;
        if (a >= kPredicateHigh)
            n -= 0x4800;
        else if (a >= kPredicateMid)
            n -= 9216;
        out->type = IR_REG_PREDICATE;
        out->reg = n;
        return 1;
    }
    case ILT_GENERIC_OUT: {
        const uint32_t slot = a + 16;
        if (!mapOutput(slot, c, out)) return 0;
        setSemantic(entry(ds->outputSlots, slot, c), kSemGeneric, a);
        if (mark) iltMarkSlotUsed(ds, slot, ref, false);
        raiseOutputCount(ds, slot);
        return 1;
    }
    case ILT_GENERIC_IN: {
        const uint32_t slot = a + 14;
        if (!mapInputRegister(ds, slot, c, out)) return 0;
        if (mark) markInputRange(ds, slot, ref, open);
        ScmSlotEntry& s = entry(ds->inputSlots, slot, c);
        setSemantic(s, kSemGeneric, a);
        s.flags = uint8_t((s.flags | 0x01 | 0x10 | 0x80) & ~0x20);
        return 1;
    }
    case ILT_IMMEDIATE:
    case 87: out->type = IR_REG_IMMEDIATE; return 1;
    case ILT_TEXCRD_IN: {
        if (!mapInputRegister(ds, a + 2, c, out)) return 0;
        if (mark) {
            markInputRange(ds, a + 2, ref, open);
            for (uint32_t k = c; k <= c + (open ? open->repeat : 0) && k < 4; ++k) {
                ScmSlotEntry& s = entry(ds->inputSlots, a + 2, k);
                setSemantic(s, kSemTexcoord, a);
                s.flags = uint8_t((s.flags | 0x90) & ~0x20);
            }
        }
        return 1;
    }
    case ILT_OUTPUT: {
        if (forkPhase(ds, instr) || joinPhase(ds, instr)) {
            if (a >= SCM_SLOTS) return 0;
            out->type = IR_REG_GENERAL;
            out->reg = ILT_PATCH_OUT_BASE + a * 4 + c;
            entry(ds->patchSlots, a, c).flags |= SCM_SLOT_USED;
            return 1;
        }
        if (a >= SCM_SLOTS) return 0;
        if (inOutputArray(ds, a)) {
            out->type = IR_REG_GENERAL;
            out->reg = ILT_OUTPUT_ARRAY_BASE + a * 4 + c;
        } else {
            mapOutput(a, c, out);
        }
        if (mark) iltMarkSlotUsed(ds, a, ref, false);
        const ScmSlotEntry& s = entry(ds->outputSlots, a, c);
        if (isPixel(ds) && s.semantic != kSemDepth && s.semantic != kSemCoverage && s.semanticIndex < 32)
            ds->outputMask |= 1u << s.semanticIndex;
        raiseOutputCount(ds, a);
        return 1;
    }
    case ILT_CONST_BUFFER: {
        if (e >= SCM_CONST_BUFFERS) return 0;
        const ScmConstBuffer& b = ds->constBuffers[e];
        if (ref.relative) {
            out->type = IR_REG_BANK_CONST_RELATIVE;
            out->reg = a * 4 + c;
        } else if (e > 16 || uint64_t(a) * 4 < b.size) {
            out->type = IR_REG_BANK_CONST;
            out->reg = a;
        } else {
            // Past the declared size: reads nothing rather than past the buffer.
            out->type = IR_REG_VOID;
            out->reg = 0;
        }
        markBufferUsed(ds, e, false);
        return 1;
    }
    case 45: out->type = 7, out->reg = 2; return 1;
    case ILT_NULL: out->type = IR_REG_VOID, out->reg = 0; return 1;
    case 47:
        mapOutput(kCoverageSlot, 0, out);
        out->reg = ILT_OUTPUT_BASE + kCoverageSlot * 4 + c;
        setSemantic(entry(ds->outputSlots, kCoverageSlot, c), kSemCoverage, 0);
        propByte(ds, 0) |= 0x10;
        if (mark) iltMarkSlotUsed(ds, kCoverageSlot, IltRegRef{47, 0, 0, c, 0}, false);
        raiseOutputCount(ds, kCoverageSlot);
        return 1;
    case ILT_INDEXABLE_REGS:
        if (!irFindDeclEntry(ds, e)) return 0;
        out->type = IR_REG_GENERAL;
        out->reg = ILT_ARRAY_BASE + e * ILT_ARRAY_STRIDE + a * 4 + c;
        return 1;
    case 62: out->type = IR_REG_LINK, out->reg = 0; return 1;
    case 63: out->type = IR_REG_BFR, out->reg = 0; return 1;
    case 69:
    case 70:
    case 71:
        out->type = IR_REG_GENERAL;
        out->reg = (ILT_SPECIAL_REG_BASE + (ref.type - 69)) * 4 + a * 4;
        return 1;
    case 72:
        if (a >= SCM_SLOTS) return 0;
        out->type = IR_REG_INPUT, out->reg = a;
        if (mark) markInputRange(ds, a, IltRegRef{ref.type, a, e, 0, 0}, open);
        return 1;
    case 73: out->type = IR_REG_INPUT, out->reg = a; return 1;
    case 74:
        if (a >= SCM_SLOTS) return 0;
        out->type = IR_REG_PC, out->reg = a;
        entry(ds->patchSlots, a, c).flags |= SCM_SLOT_USED;
        return 1;
    case 75: out->type = 7, out->reg = 3; return 1;
    case 79: out->type = 7, out->reg = ds->groupMode ? 5 : 4; return 1;
    case 80: out->type = 7, out->reg = 0; return 1;
    case 81:
    case 83:
    case 84: out->type = 7, out->reg = 1; return 1;
    case 93: out->type = IR_REG_CONST, out->reg = c + 1; return 1;
    case 95: out->type = IR_REG_GENERAL, out->reg = ILT_VIEW_INDEX_REG * 4; return 1;
    default: return 0;
    }
}

// The header of a float-constant group: words 0-1 the components known
// (defined by the program or the client), 2-3 those defined by `def`, 4-5
// those the program reads; four bits per constant. Constants past the groups
// (the point-size range the client keeps in register 384) have no entry.
namespace {
bool inConstGroups(uint32_t number) { return number < ILT_CONST_GROUPS * ILT_CONSTS_PER_GROUP; }
}  // namespace

void iltMarkConstantUsed(ScmDataStruct* ds, uint32_t number, uint32_t mask) {
    if (!inConstGroups(number)) return;
    ScmFloatConstGroup& g = ds->floatConstGroups[number / ILT_CONSTS_PER_GROUP];
    const uint32_t bit = (number % ILT_CONSTS_PER_GROUP) * 4;
    g.header[4 + bit / 32] |= (mask & 0xF) << (bit % 32);
}

bool iltConstantKnown(const ScmDataStruct* ds, uint32_t number) {
    if (!inConstGroups(number)) return false;
    const ScmFloatConstGroup& g = ds->floatConstGroups[number / ILT_CONSTS_PER_GROUP];
    const uint32_t bit = (number % ILT_CONSTS_PER_GROUP) * 4;
    return ((g.header[bit / 32] >> (bit % 32)) & 0xF) != 0;
}

void iltDefineConstant(ScmDataStruct* ds, uint32_t number, const uint32_t values[4], bool byDef) {
    if (!inConstGroups(number)) return;
    ScmFloatConstGroup& g = ds->floatConstGroups[number / ILT_CONSTS_PER_GROUP];
    const uint32_t bit = (number % ILT_CONSTS_PER_GROUP) * 4;
    g.header[bit / 32] |= 0xFu << (bit % 32);
    if (byDef) g.header[2 + bit / 32] |= 0xFu << (bit % 32);
    for (uint32_t c = 0; c < 4; ++c) g.regs[number % ILT_CONSTS_PER_GROUP][c] = values[c];
}

uint32_t iltPredicateBank(uint32_t ilPredReg) { return ilPredReg < 6144 ? 0 : ilPredReg < 10240 ? 1 : 2; }

int iltStartInstr(const IlInstr* instr, uint32_t opcode, IrInstr** cursor) {
    IrInstr* open = *cursor;
    open->opcode = opcode;
    if ((opcode == EU_MOV || opcode == EU_FMOV) && (instr->ilExtFlags & 0x80)) open->suffixFlags[1] |= 0x20;
    if (!(instr->ilPredFlags & 1)) return 1;
    IltMapped m{};
    const IltRegRef ref{ILT_PREDICATE, instr->ilPredReg, 0, instr->ilPredSwizzle, 0};
    if (!iltMapRegister(ref, &m, iltOwner(instr), instr, open, false)) return 0;
    IrPredSlot& p = open->pred[iltPredicateBank(instr->ilPredReg)];
    p.reg = m.reg;
    p.enabled = 1;
    p.negated = (instr->ilPredFlags >> 1) & 1;
    return 1;
}

int iltMapSrcOperand(const IlInstr* instr, uint32_t n, uint32_t channel, IrInstr** cursor, ScmDataStruct* ds) {
    IrInstr* open = *cursor;
    const IlSource& s = instr->ilSrc[n];
    IrOperand& o = open->src[n];
    const uint32_t comp = s.swizzle[channel & 3];
    o.chanSel = comp & 3;
    IltMapped m{};
    const bool indexable = s.type == ILT_INDEXABLE && (s.flags & 0x08);
    const bool relativeFirst = (s.type == ILT_OUTPUT || s.type == ILT_UAV) && (s.flags & 0x04);
    if (indexable || relativeFirst) {
        // The index operand is mapped in the source's place.
        const IlSource& idx = instr->ilSrc[indexable ? 6 + n : 10 + n];
        const IltRegRef ref{idx.type, idx.reg, idx.relOffset, idx.swizzle[0], 0};
        if (!iltMapRegister(ref, &m, ds, instr, open, true)) return 0;
        o.reg = m.reg;
        o.opType = m.type;
        if (indexable) {
            o.opType = IR_REG_RELATIVE;
            o.indexReg = uint16_t(s.relOffset);
            o.indexSel = uint16_t(s.reg * 4 + (comp & 3));
        }
    } else {
        const IltRegRef ref{s.type, s.reg, s.relOffset, comp, uint32_t((s.flags >> 1) & 1)};
        if (!iltMapRegister(ref, &m, ds, instr, open, true)) return 0;
        o.opType = m.type;
        o.reg = m.type == IR_REG_IMMEDIATE ? s.imm[comp & 3] : m.reg;
        if (s.type == ILT_CONST_BUFFER) {
            o.indexReg = uint16_t(s.relOffset);
            o.indexSel = uint16_t(comp & 3);
        }
    }
    // Negation and absolute value stay on the operand where a handler allowed them.
    o.mods = 0;
    if (s.srcMod == ILT_MOD_NEG || s.srcMod == ILT_MOD_NOT || s.srcMod == ILT_MOD_ABS_NEG) o.mods |= 1;
    if (s.srcMod == ILT_MOD_ABS || s.srcMod == ILT_MOD_ABS_NEG) o.mods |= 2;
    o.opFlags2 = uint8_t((o.opFlags2 & ~0x06) | ((s.flags & 0x20) ? 2 : 0) | ((s.flags & 0x40) ? 4 : 0));
    if (n == 0) {
        if (instr->ilOperandMask & (1u << 15)) {
            o.opType = 4;
            o.reg = comp & 3;
        } else if (instr->ilOperandMask & (1u << 13)) {
            o.opType = IR_REG_GENERAL_INDEXED;
            o.reg = comp & 3;
        } else if (s.type == ILT_OUTPUT && (s.flags & 0x04)) {
            o.opType = IR_REG_GENERAL_INDEXED;
            o.elemFlags |= 0x40;
            if (forkPhase(ds, instr)) o.elemFlags |= 0x80;
        }
    }
    return 1;
}

int iltMapDstOperand(const IlInstr* instr, uint32_t channel, IrInstr** cursor, ScmDataStruct* ds) {
    IrInstr* open = *cursor;
    const IlDest& d = instr->ilDst[0];
    open->dstFlags = uint8_t((open->dstFlags & ~0x06) | (channel & 3) << 1);
    IltMapped m{};
    if (instr->ilOperandMask & (1u << 14)) {
        open->dstType = 4;
        open->dstReg = channel;
    } else if (instr->ilOperandMask & (1u << 12)) {
        open->dstType = IR_REG_GENERAL_INDEXED;
        open->dstReg = channel;
    } else if (d.type == ILT_INDEXABLE || d.relative) {
        const IlSource& idx = instr->ilSrc[IL_DEST_INDEX_SLOT];
        const IltRegRef ref{idx.type, idx.reg, idx.relOffset, idx.swizzle[0], 0};
        if (!iltMapRegister(ref, &m, ds, instr, open, true)) return 0;
        open->dstReg = m.reg;
        if (d.type == ILT_INDEXABLE) {
            open->dstType = IR_REG_RELATIVE;
            open->dstIndexReg = uint16_t(d.altIndex);
            open->dstIndexSel = uint16_t(d.reg * 4 + channel);
        } else {
            open->dstType = IR_REG_GENERAL_INDEXED;
        }
    } else {
        const IltRegRef ref{d.type, d.reg, d.altIndex, channel, 0};
        if (!iltMapRegister(ref, &m, ds, instr, open, true)) return 0;
        open->dstType = m.type;
        open->dstReg = m.reg;
        open->dstIndexReg = IR_NO_INDEX;
        const bool fork = forkPhase(ds, instr), join = joinPhase(ds, instr);
        if (fork || join) {
            open->dstFlags |= fork ? 0x60 : 0x20;
            iltRecordPatchOutputMask(ds, instr, fork);
            const IrProgram* p = ds->program;
            const uint32_t instances = fork ? p->forkInstances : p->joinInstances;
            if ((propByte(ds, 10) & 0x30) && instances >= 2 && instances < p->hsMaxOutputPatch) {
                open->pred[0] = IrPredSlot{8216, 1, 0, 0};
            }
        }
    }
    open->dstResultMod = d.resultMod;
    open->dstShift = d.shift;
    const uint32_t op = open->opcode;
    if ((op >= EU_SAMP && op <= EU_SAMP_LOD) || (op >= EU_SAMPLE_C && op <= EU_SAMPLE_C_L)) {
        open->dstFlags = uint8_t((open->dstFlags & ~0x18) | (irHighestMaskComponent(d.writeMask) & 3) << 3);
        open->dstFlags = uint8_t((open->dstFlags & ~0x80) | (d.waveHint & 1) << 7);
    }
    return 1;
}

int iltRecordPatchOutputMask(ScmDataStruct* ds, const IlInstr* instr, bool fork) {
    if (propByte(ds, 10) & 0x30) return 0;
    const IlDest& d = instr->ilDst[0];
    if (!d.relative) return 0;
    const IlSource& idx = instr->ilSrc[IL_DEST_INDEX_SLOT];
    const uint32_t idType = fork ? 70 : 71;
    IrProgram* p = ds->program;
    const uint32_t instances = fork ? p->forkInstances : p->joinInstances;
    for (const IlInstr* w = instr->prev; w; w = w->prev) {
        const IlDest& wd = w->ilDst[0];
        if (!(w->ilOperandMask & 1) || wd.type != idx.type || wd.reg != idx.reg) continue;
        if (!(wd.writeMask & (1u << (idx.swizzle[0] & 3)))) continue;
        bool readsId = false;
        for (uint32_t s = 0; s < IL_SOURCES; ++s)
            if ((w->ilOperandMask & (1u << (3 + s))) && w->ilSrc[s].type == idType) readsId = true;
        if (!readsId) continue;
        const uint32_t a = d.reg;
        const IlSource& k = w->ilSrc[1];
        uint32_t mask = 0;
        for (uint32_t j = 0; j < instances && j < 32; ++j) {
            uint64_t bit;
            if (w->ilOpcode == IL_MOV || w->ilOpcode == IL_SM4_MOV)
                bit = uint64_t(a) + j;
            else if (w->ilOpcode == 158 && k.type == ILT_IMMEDIATE)
                bit = uint64_t(a) + k.imm[0] + j;
            else if (w->ilOpcode == 184 && k.type == ILT_IMMEDIATE)
                bit = uint64_t(a) + uint64_t(j) * k.imm[0];
            else {
                mask = 0xFFFFFFFFu;
                break;
            }
            if (bit < 32) mask |= 1u << bit;
        }
        p->hsWrittenOutputs |= mask;
        return 1;
    }
    return 0;
}

// ---- Counters.

uint32_t iltHullPhaseKind(const ScmDataStruct* ds) {
    const IrProgram* p = ds->program;
    // A phase body that became a subroutine carries its phase in the
    // function's second flag byte; the main program follows the openers.
    if (p->curFunction < p->funcCount && p->curFunction != 0) {
        const uint8_t f = p->functions[p->curFunction].flags2;
        return (f & 0x08) ? 2 : (f & 0x04) ? 3 : (f & 0x02) ? 4 : 0;
    }
    return p->hsPhase;
}

uint32_t iltLoopSlot(ScmDataStruct* ds, uint32_t function) {
    IrProgram* p = ds->program;
    if (function >= p->funcCount) return 0;
    IrFunction& f = p->functions[function];
    if (!f.alSlot) f.alSlot = ++p->alSlotCount;
    return f.alSlot - 1;
}

namespace {
constexpr uint32_t kVirtualPredFirst = 2048, kVirtualPredCount = 64;
constexpr uint32_t kOverflowPredFirst = 0x20000;
}  // namespace

// The virtual predicate numbers 2048 to 2111 are handed out in turn. Going
// round to 2048 again would give a number that may still be live to a new
// value and join the two in one register (value numbering alone keeps one
// comparison per element of an array read at a run-time index): past 2111
// the numbers come from a range of their own, above every predicate number
// the front end, web renaming and the allocator's reloads give.
uint32_t irNewPredicateReg(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (p->predHanded < kVirtualPredCount) {
        ++p->predHanded;
        if (++p->predCounter == kVirtualPredFirst + kVirtualPredCount) p->predCounter = kVirtualPredFirst;
        return p->predCounter;
    }
    if (p->predOverflow == 0) p->predOverflow = kOverflowPredFirst;
    return p->predOverflow++;
}

// ---- Slot scans.

namespace {
uint32_t scanUp(const ScmSlotTable* t, uint32_t* slot, uint8_t bit) {
    for (uint32_t s = *slot; s < SCM_SLOTS; ++s)
        for (const ScmSlotEntry& e : t->slots[s])
            if (e.flags & bit) {
                *slot = s;
                return 1;
            }
    return 0;
}
uint32_t lastWith(const ScmSlotTable* t, uint32_t* slot, uint32_t* component, uint8_t bit) {
    for (uint32_t s = SCM_SLOTS; s-- > 0;)
        for (uint32_t c = 4; c-- > 0;)
            if (t->slots[s][c].flags & bit) {
                *slot = s;
                *component = c;
                return 1;
            }
    return 0;
}
}  // namespace

uint32_t irNextUsedInputSlot(const ScmSlotTable* t, uint32_t* slot) { return scanUp(t, slot, SCM_SLOT_USED); }
uint32_t irNextFlaggedInputSlot(const ScmSlotTable* t, uint32_t* slot) { return scanUp(t, slot, 8); }
uint32_t irPrevUsedInputSlot(const ScmSlotTable* t, uint32_t* slot) {
    for (uint32_t s = *slot < SCM_SLOTS ? *slot + 1 : SCM_SLOTS; s-- > 0;)
        for (const ScmSlotEntry& e : t->slots[s])
            if (e.flags & SCM_SLOT_USED) {
                *slot = s;
                return 1;
            }
    return 0;
}
uint32_t irLastUsedInputComponent(const ScmSlotTable* t, uint32_t* slot, uint32_t* component) {
    return lastWith(t, slot, component, SCM_SLOT_USED);
}
uint32_t irLastFlaggedInputComponent(const ScmSlotTable* t, uint32_t* slot, uint32_t* component) {
    return lastWith(t, slot, component, 8);
}

// ---- The register passes' view of an instruction.

void iltGetInstrRegs(ScmDataStruct* ds, const IrInstr* instr, uint32_t* srcMask, uint32_t srcRegs[3], uint32_t* hasDst,
                     uint32_t* dstReg, uint32_t* repeat) {
    const bool predicates = ds->program->regClassCurrent == 1;
    auto inClass = [&](uint32_t t) {
        return predicates ? t == IR_REG_PREDICATE
                          : t == IR_REG_GENERAL || t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE ||
                                t == IR_REG_CONST_RELATIVE;
    };
    *srcMask = 0;
    const uint32_t n = instr->opcode & 3;
    for (uint32_t i = 0; i < n; ++i) {
        srcRegs[i] = instr->src[i].reg;
        if (inClass(instr->src[i].opType)) *srcMask |= 1u << i;
    }
    const uint32_t op = instr->opcode;
    const bool store = op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_PM_WR || op == EU_SM_WR;
    *hasDst = ((op & 4) || store) && inClass(instr->dstType) ? 1 : 0;
    *dstReg = instr->dstReg;
    *repeat = instr->repeat;
}
