// The shader model 4/5 reader: opcode tokens with their extended tokens and
// operands into IL records, the immediate constant buffer, switch-case
// chains and the thread-group size. Every instruction is read within its own
// length and the stream's, and the lengths must add up to the length token.
#include <cstring>

#include "bec/il/il_list.h"
#include "bec/il/ilp_operands.h"
#include "bec/il/ilp_parse.h"
#include "bec/il/ilp_reader.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

// Operand types 0-47 to IL register types.
constexpr uint8_t kOperandTypes[48] = {0,  1,  41, 42, 37, 0,  10, 3,  43, 44, 18, 45, 9,  46, 48, 47,
                                       0,  64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
                                       79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94};
constexpr uint32_t kOperandImmediate32 = 4;
constexpr uint32_t kOperandImmediate64 = 5;
constexpr uint32_t kIlOutputDepth = 9;
constexpr uint32_t kIlCoverageOut = 47;
constexpr uint32_t kMaxOpenSwitches = 64;
constexpr uint32_t kIcbClass = 3;

enum IndexRep : uint32_t {
    kRepImm32 = 0,
    kRepImm64 = 1,
    kRepRelative = 2,
    kRepImm32Relative = 3,
    kRepImm64Relative = 4
};

bool isPixel(const IlpReader* r) { return scmShaderType(r->ds->versionToken) == SCM_TYPE_PIXEL; }
bool hasVertexInputs(const IlpReader* r) {
    const uint32_t t = scmShaderType(r->ds->versionToken);
    return t == SCM_TYPE_HULL || t == SCM_TYPE_DOMAIN || t == SCM_TYPE_GEOMETRY;
}
bool isSm51(const IlpReader* r) { return (r->ds->versionToken & 0xFFFF) >= 0x0501; }

// Model 5.1 resource-like operands are named through the caller's binding
// table, which no compile request carries.
bool needsBindingTable(const IlpReader* r, uint32_t ilType) {
    return isSm51(r) && (ilType == 77 || ilType == 43 || ilType == 10 || ilType == 3);
}

// Operands whose first of several indices is an array index, not the register.
bool firstIndexIsArray(const IlpReader* r, uint32_t ilType) {
    if (ilType == 42 || ilType == 43 || ilType == 66) return true;
    return hasVertexInputs(r) && (ilType == 1 || ilType == 72 || ilType == 73);
}

bool readOperandType(uint32_t t, uint32_t* ilType) {
    const uint32_t type = (t >> 12) & 0xFF;
    if (type >= 48 || type == kOperandImmediate64) return false;
    *ilType = kOperandTypes[type];
    return true;
}

// Reads the indices of an operand. `slotOf(first)` names the source slot a
// relative index operand goes to; `first` and `reg` receive the immediate
// parts. False to refuse.
template <typename OnIndex>
bool readIndices(IlpReader* r, IlInstr* instr, uint32_t t, OnIndex onIndex) {
    const uint32_t dim = (t >> 20) & 3;
    for (uint32_t k = 0; k < dim; ++k) {
        const uint32_t rep = (t >> (22 + 3 * k)) & 7;
        uint32_t imm = 0;
        switch (rep) {
        case kRepImm32:
        case kRepImm32Relative:
            if (!r->take(&imm)) return false;
            break;
        case kRepRelative: break;
        default: return false;  // 64-bit immediates are not read
        }
        if (!onIndex(k, dim, imm, rep != kRepImm32)) return false;
    }
    (void)instr;
    return true;
}

}  // namespace

// Where an operand's index operands go: its register index at slot + 6, its
// first index at slot + 10.
constexpr uint32_t kIndexRoomRegister = 6;
constexpr uint32_t kIndexRoomFirst = 10;

bool ilpParseSourceToken(IlpReader* r, IlInstr* instr, uint32_t slot) {
    // Index operands nest into slots s + 6 and s + 10; nothing may pass 16.
    if (slot >= IL_SOURCE_SLOTS) return false;
    uint32_t t, ilType;
    if (!r->take(&t) || !readOperandType(t, &ilType)) return false;
    IlSource& s = instr->ilSrc[slot];
    s.type = ilType;
    s.srcMod = 0;
    s.relOffset = 0;
    s.reg = 0;
    s.flags &= uint8_t(~0x02);
    s.transWords[1] = s.transWords[2] = 0;
    const uint32_t comps = t & 3, mode = (t >> 2) & 3;
    if (comps == 1) {
        for (uint32_t& c : s.swizzle) c = 0;
    } else if (comps == 2 && mode == 1) {
        for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = (t >> (4 + 2 * c)) & 3;
    } else if (comps == 2 && mode == 2) {
        for (uint32_t& c : s.swizzle) c = (t >> 4) & 3;
    } else if (comps == 2 && mode == 0 && ((t >> 4) & 0xF)) {
        const uint32_t sw = irMaskToSwizzle((t >> 4) & 0xF, nullptr);
        for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = (sw >> (2 * c)) & 3;
    } else {
        for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = c;
    }
    if (t & 0x80000000u) {
        uint32_t ext;
        if (!r->take(&ext)) return false;
        if (ext & 0x3F) {
            static constexpr uint32_t kModifiers[4] = {0, 1, 11, 12};
            s.srcMod = kModifiers[(ext >> 6) & 3];
        }
    }
    if (((t >> 12) & 0xFF) == kOperandImmediate32 && ((t >> 20) & 3) == 0) {
        if (comps == 2) {
            for (uint32_t& v : s.imm)
                if (!r->take(&v)) return false;
        } else if (comps == 1) {
            uint32_t v;
            if (!r->take(&v)) return false;
            for (uint32_t& x : s.imm) x = v;
        }
    }
    if (needsBindingTable(r, ilType) && ((t >> 20) & 3) != 0) return false;
    const bool ok = readIndices(r, instr, t, [&](uint32_t k, uint32_t dim, uint32_t imm, bool relative) {
        const bool first = k == 0 && dim > 1;
        if (relative) {
            // Index operands have rooms of their own only for the sources
            // themselves: an index of an index, or a register index of
            // source 4 or 5 on the first-index room of source 0 or 1, would
            // overwrite another operand.
            if (slot >= kIndexRoomRegister) return false;
            if (!first && slot >= kIndexRoomFirst - kIndexRoomRegister && (instr->ilSrc[slot - 4].flags & 0x04))
                return false;
            s.flags |= 0x02;
            if (first) {
                s.flags |= 0x04;
                s.relOffset = imm;
                return ilpParseSourceToken(r, instr, slot + kIndexRoomFirst);
            }
            s.flags |= 0x08;
            s.reg = imm;
            return ilpParseSourceToken(r, instr, slot + kIndexRoomRegister);
        }
        if (first && firstIndexIsArray(r, ilType))
            s.relOffset = imm;
        else
            s.reg = imm;
        return true;
    });
    if (!ok) return false;
    // The recursion may have moved the reference: re-take it.
    IlSource& done = instr->ilSrc[slot];
    if (slot < IL_SOURCES) instr->ilOperandMask |= 1u << (3 + slot);
    if (isPixel(r) && (t & (1u << 28))) done.flags |= 0x40;
    return true;
}

bool ilpParseOperandToken(IlpReader* r, IlInstr* instr, IlDest* d, uint32_t m) {
    uint32_t t, ilType;
    if (!r->take(&t) || !readOperandType(t, &ilType)) return false;
    d->type = ilType;
    const uint32_t comps = t & 3, mode = (t >> 2) & 3;
    if (comps == 1 || ilType == kIlCoverageOut || ilType == kIlOutputDepth)
        d->writeMask = 1;
    else if (comps == 2 && mode == 0)
        d->writeMask = (t >> 4) & 0xF;
    else if (comps == 2 && mode == 2)
        d->writeMask = 1u << ((t >> 4) & 3);
    else
        d->writeMask = 15;
    d->reg = 0;
    d->relative = 0;
    if (t & 0x80000000u) {
        uint32_t ext;
        if (!r->take(&ext)) return false;
    }
    if (needsBindingTable(r, ilType) && ((t >> 20) & 3) != 0) return false;
    const bool ok = readIndices(r, instr, t, [&](uint32_t k, uint32_t dim, uint32_t imm, bool relative) {
        if (relative) {
            d->relative = 1;
            if (k == 0 && dim > 1 && firstIndexIsArray(r, ilType))
                d->altIndex = imm;
            else
                d->reg = imm;
            return ilpParseSourceToken(r, instr, IL_DEST_INDEX_SLOT);
        }
        if (k == 0 && dim > 1 && firstIndexIsArray(r, ilType))
            d->altIndex = imm;
        else
            d->reg = imm;
        return true;
    });
    if (!ok) return false;
    d->resultMod = ((m >> 2) & 1) | ((m >> 4) & 1) << 1 | ((m >> 3) & 1) << 2;
    instr->ilOperandMask |= 1;
    if (isPixel(r)) d->waveHint = (t >> 28) & 1;
    return true;
}

uint32_t ilpParseSm4Default(IlpReader* r, IlInstr* instr, uint32_t* numDst, uint32_t* numSrc) {
    for (uint32_t k = 0; k < *numDst && k < 2; ++k)
        if (!ilpParseOperandToken(r, instr, &instr->ilDst[k], instr->ilControl)) return 0;
    if (*numSrc > IL_SOURCES) return 0;
    for (uint32_t s = 0; s < *numSrc; ++s)
        if (!ilpParseSourceToken(r, instr, s)) return 0;
    return 1;
}

namespace {

struct SwitchStack {
    IlInstr* open[kMaxOpenSwitches];
    IlInstr* lastCase[kMaxOpenSwitches];
    uint32_t depth = 0;
};

// Records what later stages need from an instruction once its operands are read.
bool afterOperands(ScmDataStruct* ds, IlInstr* instr, SwitchStack& sw) {
    switch (instr->ilOpcode) {
    case IL_SM4_SWITCH:
        if (sw.depth == kMaxOpenSwitches) return false;
        sw.open[sw.depth] = instr;
        sw.lastCase[sw.depth++] = nullptr;
        return true;
    case IL_SM4_ENDSWITCH:
        if (sw.depth == 0) return false;
        --sw.depth;
        return true;
    case IL_SM4_CASE: {
        if (sw.depth == 0) return false;
        const uint32_t top = sw.depth - 1;
        if (sw.lastCase[top])
            sw.lastCase[top]->ilNextCase = instr;
        else
            sw.open[top]->ilFirstCase = instr;
        sw.lastCase[top] = instr;
        return true;
    }
    case IL_SM4_MOV:
    case IL_DRV_SIGN:
        instr->ilExtFlags = uint8_t((instr->ilExtFlags & 0x3F) | ((instr->ilControl >> 5) & 3) << 6);
        return true;
    case IL_SM4_UBFE:
    case IL_SM4_UBFE + 1:
    case IL_SM4_BFI: instr->ilBitfieldFlag = (instr->ilControl >> 5) & 1; return true;
    case IL_SM4_DCL_THREAD_GROUP:
        for (uint32_t k = 0; k < 3; ++k) ds->groupSize[k] = instr->ilSrc[k].imm[0];
        return true;
    default: return true;
    }
}

int32_t singleRet(ScmDataStruct* ds) {
    IlInstr* at = nullptr;
    const int32_t s = ilpInsertIlInstr(&at, ds, nullptr, 0);
    if (!scmFailed(s)) at->ilOpcode = IL_SM4_RET;
    return s;
}

}  // namespace

int32_t ilpParseSm4Program(ScmContext* ctx, ScmDataStruct* ds, const uint32_t* tokens) {
    const uint32_t length = ds->inputLength;
    if (length < 2) return SCM_E_INVALIDARG;
    const uint32_t declared = tokens[1];
    if (declared <= 2) return singleRet(ds);
    // Blocks left out of the length token only add to the buffer, so a
    // length token past the buffer cannot be right.
    if (declared > length) return SCM_E_INVALIDARG;
    int64_t remaining = int64_t(declared) - 2;
    IlpReader r{ctx, ds, tokens, length, 2, length, 0};
    IlInstr* last = nullptr;
    SwitchStack sw;
    uint32_t pos = 2;
    while (remaining > 0) {
        if (pos >= length) return SCM_E_INVALIDARG;
        const uint32_t t = tokens[pos];
        const uint32_t opcode = (t + 128) & 0x7FF;
        if (opcode == IL_SM4_CUSTOMDATA) {
            if (pos + 1 >= length) return SCM_E_INVALIDARG;
            const uint32_t blockLength = tokens[pos + 1];
            if (blockLength < 2 || uint64_t(pos) + blockLength > length) return SCM_E_INVALIDARG;
            if ((t >> 11) == kIcbClass) {
                remaining -= blockLength;
                if (remaining < 0) return SCM_E_INVALIDARG;
                IlInstr* instr = last;
                const int32_t s = ilpInsertIlInstr(&instr, ds, nullptr, 0);
                if (scmFailed(s)) return s;
                instr->ilOpcode = IL_SM4_CUSTOMDATA;
                instr->ilCustomClass = kIcbClass;
                instr->ilCustomCount = blockLength - 2;
                instr->ilCustomData = tokens + pos + 2;
                ds->program->icbData = instr->ilCustomData;
                ds->program->icbEntries = (blockLength - 2) / 4;
                last = instr;
            }
            pos += blockLength;
            continue;
        }
        const uint32_t instrLength = (t >> 24) & 0x7F;
        if (instrLength == 0 || uint64_t(pos) + instrLength > length) return SCM_E_INVALIDARG;
        remaining -= instrLength;
        if (remaining < 0) return SCM_E_INVALIDARG;
        IlInstr* instr = last;
        int32_t s = ilpInsertIlInstr(&instr, ds, nullptr, 0);
        if (scmFailed(s)) return s;
        instr->ilOpcode = opcode;
        instr->ilControl = (t >> 11) & 0x1FFF;
        const IlOpcodeDesc* desc = nullptr;
        if (scmFailed(ilpLookupSm4Opcode(&desc, opcode))) return SCM_E_INVALIDARG;
        r.pos = pos + 1;
        r.end = pos + instrLength;
        r.opcodeToken = t;
        for (uint32_t prev = t; prev & 0x80000000u;) {
            if (!r.take(&prev)) return SCM_E_INVALIDARG;
            switch (prev & 0x3F) {
            case 1: instr->ilDst[0].texelOffset = (prev >> 9) & 0xFFF; break;
            case 2:
                instr->ilExtFlags |= 0x10;
                instr->ilResourceDim = uint8_t((prev >> 6) & 0x1F);
                break;
            default: break;
            }
        }
        if (opcode == IL_SM4_RESINFO || opcode == IL_SM4_SAMPLE_INFO) instr->ilReturnType = (t >> 11) & 3;
        uint32_t numDst = desc->numDst, numSrc = desc->numSrc;
        if (!desc->parseOperands(&r, instr, &numDst, &numSrc)) return SCM_E_INVALIDARG;
        if (!afterOperands(ds, instr, sw)) return SCM_E_INVALIDARG;
        last = instr;
        pos += instrLength;
    }
    return SCM_OK;
}
