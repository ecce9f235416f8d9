// The declarations of both input forms: they emit no IR and record what
// they declare in the slot tables, the semantic maps, the resource,
// constant-buffer and sampler records, the range and array tables and the
// per-type property words. The declaration pass runs the register, resource,
// range and input/output routines once before the walk, and the walk runs
// them again; a second run rewrites the same marks.
//
// Numbers from the program index fixed tables here (53 slots, 29 constant
// buffers, 161 resources, 16 samplers, the two system-value name tables):
// a number past its table refuses the declaration.
#include <algorithm>

#include "bec/il/il_instr.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

namespace {

// Declaration opcodes.
constexpr uint32_t kDclInput = 223, kDclInputSgv = 224, kDclInputSiv = 225, kDclInputPs = 226, kDclInputPsSgv = 227,
                   kDclInputPsSiv = 228, kDclOutput = 229, kDclOutputSgv = 230, kDclOutputSiv = 231,
                   kDclGlobalFlags = 234;
constexpr uint32_t kDclGsOutputTopology = 220, kDclGsInputPrimitive = 221, kDclMaxOutputVertices = 222,
                   kDclTessDomain = 277, kDclTessPartitioning = 278, kDclTessOutputPrimitive = 279;

// Semantic codes.
constexpr uint32_t kSemPosition = 0, kSemPointSize = 4, kSemTexcoord = 5, kSemGeneric = 6, kSemColor = 10,
                   kSemClip = 20, kSemCull = 21, kSemRtIndex = 22, kSemVpIndex = 23, kSemInstanceId = 24,
                   kSemPrimitiveId = 26, kSemUndefined = 27, kSemPsInstanceId = 28, kSemFace = 29, kSemCoverage = 34,
                   kSemSampleIndex = 35, kSemPosInput = 55, kSemInputCoverage = 58, kSemCode59 = 59, kSemDomain = 50,
                   kSemTexcoordRecords = 78;
constexpr uint32_t kUsagePreTransformed = 9;

// IL register types of the declarations.
constexpr uint32_t kIlPrimitiveId = 45, kIlCoverageOut = 47, kIlInputControlPoint = 72, kIlOutputControlPoint = 73,
                   kIlPatchConstant = 74, kIlDomain = 75, kIlInputCoverage = 82;
constexpr uint32_t kInputCoverageSlot = 47, kDepthSlot = 8, kCoverageSlot = 9;

// Hull phases in which outputs are patch constants.
constexpr uint32_t kForkPhase = 3, kJoinPhase = 4;

// Published system-value names to internal semantic codes: names 0-31 and
// 256-267.
constexpr uint8_t kNamesLow[32] = {27, 0,  20, 21, 22, 23, 25, 26, 24, 29, 35, 38, 39, 40, 41, 42,
                                   43, 44, 45, 46, 47, 48, 49, 64, 65, 66, 50, 51, 52, 53, 54, 0};
constexpr uint8_t kNamesHigh[12] = {4, 33, 10, 10, 10, 10, 55, 57, 58, 59, 60, 0};
constexpr uint32_t kNameHighFirst = 256, kNameColorFirst = 258;
// This stack's names of the draw buffers' colours a pixel shader reads back:
// draw buffer k's is name kNameTargetColourFirst + k.
constexpr uint32_t kNameTargetColourFirst = 268, kTargetColourNames = 8;

bool semanticOfName(uint32_t name, uint32_t* code) {
    if (name < 32) {
        *code = kNamesLow[name];
        return true;
    }
    if (name >= kNameHighFirst && name < kNameHighFirst + 12) {
        *code = kNamesHigh[name - kNameHighFirst];
        return true;
    }
    if (name >= kNameTargetColourFirst && name < kNameTargetColourFirst + kTargetColourNames) {
        *code = SCM_SEMANTIC_TARGET_COLOUR;
        return true;
    }
    return false;
}

// Interpolation marks of the published modes 0-7.
struct Marks {
    bool interpolated, centroid, perspective, perSample;
};
constexpr Marks kModeMarks[8] = {{false, false, false, false}, {false, false, false, false}, {true, false, true, false},
                                 {true, true, true, false},    {true, false, false, false},  {true, true, false, false},
                                 {true, false, true, true},    {true, false, false, true}};
constexpr uint32_t kFormFlat15 = 15, kFormFlat14 = 14;

uint32_t shaderType(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }
uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }
uint32_t& typeWord(ScmDataStruct* ds) { return ds->shaderProps[2]; }

uint32_t lowestComponent(uint32_t mask) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) return c;
    return 0;
}

void raiseSlotCount(ScmSlotTable& t, uint32_t slot) {
    if (t.slotCount < slot + 1) t.slotCount = uint16_t(slot + 1);
}

bool patchPhase(const ScmDataStruct* ds) {
    const uint32_t phase = iltHullPhaseKind(ds);
    return shaderType(ds) == SCM_TYPE_HULL && (phase == kForkPhase || phase == kJoinPhase);
}

// The semantic map record of a code in the map that belongs to a table.
ScmSemanticRecord* semanticRecord(ScmDataStruct* ds, const ScmSlotTable* table, uint32_t code) {
    if (table == &ds->patchSlots) {
        if (code >= SCM_PATCH_SEMANTIC_FIRST && code < SCM_PATCH_SEMANTIC_FIRST + SCM_PATCH_SEMANTICS)
            return &ds->patchSemanticMap[code - SCM_PATCH_SEMANTIC_FIRST];
        return code < SCM_SEMANTIC_CODES ? &ds->inputSemanticMap[code] : nullptr;
    }
    if (table == &ds->outputSlots) return code < SCM_OUTPUT_SEMANTIC_RECORDS ? &ds->outputSemanticMap[code] : nullptr;
    return code < SCM_SEMANTIC_CODES ? &ds->inputSemanticMap[code] : nullptr;
}

void setRecord(ScmSemanticRecord* r, uint32_t slot, uint32_t component = 0, uint32_t mask = 0) {
    if (!r) return;
    *r = ScmSemanticRecord{1, slot, component, mask};
}

// ---- Models 1-3.

// The slot a model 1-3 register declares, or false when the register names
// no slot (or one past the table).
struct Sm3Slot {
    bool input;
    uint32_t slot;
};

}  // namespace

int iltDeclareSm3Register(ScmContext*, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    const IlDest& d = instr->ilDst[0];
    const uint32_t token = instr->ilSrc[0].imm[0];
    uint32_t usage = token & 0xF;
    const uint32_t index = (token >> 16) & 0xF;
    const uint32_t version = ds->versionToken & 0xFFFF;
    const bool pixel = shaderType(ds) == SCM_TYPE_PIXEL;
    const uint32_t mask = version >= 0x0300 ? d.writeMask & 0xF : 0xF;
    bool centroid = (d.resultMod & 4) != 0;
    bool face = false, interpolated = true;
    uint32_t componentMask = mask;
    Sm3Slot at{true, 0};
    switch (d.type) {
    case ILT_INPUT:
        at.slot = d.reg;
        if (pixel && version < 0x0300) usage = kSemColor;
        if (pixel && version <= 0x0300 && usage == kSemColor)
            centroid = true;
        else if (usage == kUsagePreTransformed)
            propByte(ds, 0) |= 0x80;
        break;
    case ILT_ADDRESS:  // texture registers of pixel shaders
        at.slot = d.reg + 2;
        usage = kSemTexcoord;
        break;
    case ILT_RAST_OUT:
    case ILT_TEXCRD_OUT: at = Sm3Slot{false, d.reg}; break;
    case ILT_ATTR_OUT: at = Sm3Slot{false, d.reg + 3}; break;
    case ILT_SAMPLER:
        if (d.reg >= IR_MAX_SAMPLERS) return 0;
        ds->program->samplerTypes[d.reg] = (token >> 27) & 0xF;
        return 1;
    case ILT_MISC_INPUT:
        at.slot = 10 + d.reg;
        if (d.reg == 1) {
            componentMask = 1;
            usage = kSemFace;
            face = true;
            interpolated = false;
        } else if (d.reg == 0) {
            usage = kSemPosition;
        }
        break;
    case ILT_GENERIC_IN:
        at.slot = d.reg + 14;
        usage = kSemGeneric;
        break;
    default: return 1;
    }
    if (at.slot >= SCM_SLOTS) return 0;
    const uint32_t semanticIndex = d.type == ILT_GENERIC_IN ? d.reg : index;
    ScmSlotTable& table = at.input ? ds->inputSlots : ds->outputSlots;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(componentMask & (1u << c))) continue;
        ScmSlotEntry& e = table.slots[at.slot][c];
        e.semantic = usage;
        e.semanticIndex = semanticIndex;
        if (at.input) {
            e.flags = uint8_t(e.flags | 0x08 | 0x80);
            e.flags = uint8_t(interpolated ? e.flags | 0x10 : e.flags & ~0x10);
            e.flags = uint8_t(centroid ? e.flags | 0x20 : e.flags & ~0x20);
            e.flags2 = uint8_t(face ? e.flags2 | 0x02 : e.flags2 & ~0x02);
            // The colour registers of a pixel program take the shade model.
            e.flags2 = uint8_t(pixel && usage == kSemColor ? e.flags2 | SCM_SLOT_SHADE_MODEL
                                                           : e.flags2 & ~SCM_SLOT_SHADE_MODEL);
            continue;
        }
        e.flags |= 0x08 | 0x10 | 0x80;
        if (usage == kSemTexcoord) {
            ScmSemanticRecord& r = ds->outputSemanticMap[kSemTexcoordRecords + index];
            r.present = 1;
            r.slot = at.slot;
            if (!(r.componentMask & (1u << c))) {
                r.componentMask |= 1u << c;
                ++r.component;  // the component count of a texture-coordinate record
            }
        }
    }
    raiseSlotCount(table, at.slot);
    return 1;
}

// ---- Models 4/5.

int iltDeclareResource(ScmContext*, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    const IlDest& d = instr->ilDst[0];
    const uint32_t dimension = instr->ilSrc[0].imm[0];
    if (ds->bindingTable) {
        const bool split = (ds->jobFlags >> 6) & 1;
        const uint32_t space = split ? d.reg >> 16 : 0, reg = split ? d.reg & 0xFFFF : d.reg;
        const uint32_t count = d.index[2] - d.index[1] + 1;
        if (reg > 0xFFFF || space > 0xFFFF || count > 0xFFFF) return 0;
        if (scmFailed(irAddRangeEntry(ds))) {
            iltNoteOutOfMemory(ds);
            return 0;
        }
        IrTable& t = ds->program->ranges;
        IrRangeEntry& e = static_cast<IrRangeEntry*>(t.entries)[t.count - 1];
        e.kind = 1;
        e.key = uint16_t(space);
        e.first = uint16_t(reg);
        e.count = uint16_t(count);
        e.dimension = dimension;
        e.stride = 0;
        return 1;
    }
    if (d.reg >= SCM_RESOURCE_RECORDS) return 0;
    ScmResourceRecord& r = ds->resources[d.reg];
    r.dimension = dimension;
    if (dimension == 11) r.word = 1;
    if (dimension == 4 || dimension == 9) ++ds->resourceWords[0];
    ds->resourceCount = std::max(ds->resourceCount, d.reg);
    return 1;
}

int iltTranslateDclConstantBuffer(ScmContext* ctx, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    const IlDest& d = instr->ilDst[0];
    if (d.altIndex >= SCM_CONST_BUFFERS || d.reg > 0xFFFF / 4) return 0;
    ScmConstBuffer& b = ds->constBuffers[d.altIndex];
    b.size = uint16_t(d.reg * 4);
    b.flags = uint16_t((b.flags & ~0x04) | (instr->ilSrc[0].imm[0] & 1) << 2);
    if (ctx->clientKind == SCM_CLIENT_GL && d.altIndex > 2) b.flags |= 0x20;
    return 1;
}

int iltTranslateDclSampler(ScmContext*, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    if (ds->bindingTable) return 1;
    const uint32_t reg = instr->ilDst[0].reg;
    if (reg >= IR_MAX_SAMPLERS) return 0;
    ds->records[reg][0] = instr->ilSrc[0].imm[0];
    return 1;
}

int iltDeclareIndexRange(ScmContext*, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    const IlDest& d = instr->ilDst[0];
    const uint32_t count = instr->ilSrc[0].imm[0];
    const bool patch = patchPhase(ds);
    ScmSlotTable* table = &ds->inputSlots;
    if (patch)
        table = d.type == kIlOutputControlPoint  ? &ds->outputSlots
                : d.type == kIlInputControlPoint ? &ds->inputSlots
                                                 : &ds->patchSlots;
    else if (d.type == ILT_OUTPUT)
        table = &ds->outputSlots;
    // A range of no slots, or one reaching past the table, declares nothing
    // the tables can hold.
    if (count == 0 || d.reg >= SCM_SLOTS || count > SCM_SLOTS - d.reg) return 0;
    const uint32_t first = d.reg, last = d.reg + count - 1;
    table->firstSlot = uint16_t(std::min<uint32_t>(table->firstSlot, first));
    table->lastSlot = uint16_t(std::max<uint32_t>(table->lastSlot, last));
    if (d.type == ILT_INPUT) return 1;
    for (uint32_t s = first + 1; s <= last; ++s) {
        if (table->slots[s][0].flags & 0x08) continue;
        for (uint32_t c = 0; c < 4; ++c) {
            table->slots[s][c] = table->slots[first][c];
            table->slots[s][c].semanticIndex = s;
        }
    }
    for (uint32_t s = first; s <= last; ++s)
        for (uint32_t c = 0; c < 4; ++c)
            if (table->slots[first][c].flags & 0x08) table->slots[s][c].flags |= SCM_SLOT_USED;
    if (d.type == ILT_OUTPUT) propByte(ds, 1) |= table == &ds->patchSlots ? 0x10 : 0x08;
    return 1;
}

int iltTranslateDclTypeField(ScmContext*, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    uint32_t lo, width;
    switch (instr->ilOpcode) {
    case kDclGsOutputTopology: lo = 14, width = 6; break;
    case kDclGsInputPrimitive: lo = 20, width = 6; break;
    case kDclMaxOutputVertices: lo = 0, width = 14; break;
    case kDclTessDomain: lo = 12, width = 2; break;
    case kDclTessPartitioning: lo = 14, width = 3; break;
    case kDclTessOutputPrimitive: lo = 17, width = 3; break;
    default: ds->shaderProps[3] = instr->ilSrc[0].imm[0]; return 1;  // the maximum tessellation factor
    }
    const uint32_t mask = ((1u << width) - 1) << lo;
    typeWord(ds) = (typeWord(ds) & ~mask) | ((instr->ilSrc[0].imm[0] << lo) & mask);
    return 1;
}

int iltTranslateDclIndexableTemp(ScmContext*, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    IrProgram* p = ds->program;
    IrDeclEntry* e = irFindDeclEntry(ds, instr->ilDst[0].altIndex);
    if (!e) return 0;  // an array the program never recorded
    const uint32_t id = e->key;
    if (e->flags & 0x04) {
        const bool wide = ds->descBytes[SCM_DESC_SIMD_WIDTH] == 64;
        const uint32_t need = wide ? 2u * e->size : e->size;
        if (((ds->optionFlags >> 41) & 1) && p->regGroupBudget >= need) {
            e->flags |= 0x02;
            p->regGroupBudget -= e->size;
            e->translationWords[0] = ILT_ARRAY_BASE + id * ILT_ARRAY_STRIDE;
        } else {
            e->flags &= uint8_t(~0x02);
            e->translationWords[0] = 0;
        }
        return 1;
    }
    e->flags = uint8_t((e->flags | 0x02) & ~0x04);
    e->translationWords[0] = p->tempCount;
    p->tempCount += e->size;
    return 1;
}

namespace {

// What one model 4/5 input or output declaration writes.
struct InOut {
    ScmSlotTable* table = nullptr;
    bool input = true;
    bool entries = true;  // component entries are written
    uint32_t slot = 0;
    uint32_t mask = 0;
    uint32_t code = kSemUndefined;
    uint32_t index = 0;
    Marks marks{true, false, false, false};
    uint8_t flatForms = 0;    // second-byte bits 2 (form 15) and 3 (form 14)
    bool shadeModel = false;  // a fixed colour (dcl_input_ps only)
    bool raise = true;
    bool rememberPsSlot = false;
};

Marks modeMarks(uint32_t mode) { return mode < 8 ? kModeMarks[mode] : kModeMarks[0]; }

void writeInputEntries(ScmDataStruct* ds, const InOut& io) {
    ScmSlotEntry* slot = io.table->slots[io.slot];
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(io.mask & (1u << c))) continue;
        ScmSlotEntry& e = slot[c];
        e.flags |= 0x08;
        if (e.semantic != kSemPosInput) e.semantic = io.code;
        e.semanticIndex = io.index;
        e.flags = uint8_t(io.marks.interpolated ? e.flags | 0x10 : e.flags & ~0x10);
        e.flags = uint8_t(io.marks.centroid ? e.flags | 0x20 : e.flags & ~0x20);
        e.flags2 = uint8_t((e.flags2 & ~(0x0C | SCM_SLOT_SHADE_MODEL)) | io.flatForms |
                           (io.shadeModel ? SCM_SLOT_SHADE_MODEL : 0));
        if (!io.marks.interpolated && (io.code == kSemInstanceId || io.code == kSemPrimitiveId ||
                                       io.code == kSemUndefined || io.code == kSemRtIndex || io.code == kSemVpIndex)) {
            propByte(ds, 3) |= 0x04;
            if (io.code == kSemInstanceId || io.code == kSemPrimitiveId) {
                e.flags |= SCM_SLOT_USED;
                e.flags2 |= 0x04;
            }
            if (io.code == kSemRtIndex || io.code == kSemVpIndex)
                for (uint32_t k = 0; k < 4; ++k)
                    if (slot[k].flags & 0x08) slot[k].flags2 |= 0x04;
        }
        e.flags = uint8_t(io.marks.perspective ? e.flags | 0x80 : e.flags & ~0x80);
        ScmSlotEntry& sampleMark = ds->inputSlots.slots[io.slot][c];
        sampleMark.flags2 = uint8_t(io.marks.perSample ? sampleMark.flags2 | 0x01 : sampleMark.flags2 & ~0x01);
        if (io.marks.perSample) propByte(ds, 0) |= 0x20;
    }
    if (io.raise) raiseSlotCount(*io.table, io.slot);
}

// The fork or join phase's set of written patch-constant components, or
// null outside those phases. The sets hold registers 0-31; a register past
// them is recorded nowhere (its writes are not lane-packed).
uint32_t* patchOutputSet(ScmDataStruct* ds, uint32_t reg) {
    if (shaderType(ds) != SCM_TYPE_HULL || reg >= 32) return nullptr;
    IrProgram* p = ds->program;
    const uint32_t phase = iltHullPhaseKind(ds);
    if (phase == kForkPhase) return p->forkOutputSet;
    if (phase == kJoinPhase) return p->joinOutputSet;
    return nullptr;
}

void writeOutputEntries(ScmDataStruct* ds, const InOut& io) {
    const uint8_t pf = ds->program->progFlags;
    const bool named = shaderType(ds) != SCM_TYPE_GEOMETRY || ((pf >> 4) & 3) == ((pf >> 2) & 3);
    uint32_t* phaseSet = patchOutputSet(ds, io.slot);
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(io.mask & (1u << c))) continue;
        ScmSlotEntry& e = io.table->slots[io.slot][c];
        e.flags |= 0x08 | 0x10;
        if (phaseSet) phaseSet[io.slot / 8] |= 1u << ((io.slot % 8) * 4 + c);
        if (named) {
            e.semantic = io.code;
            e.semanticIndex = io.index;
        }
        e.flags2 = uint8_t((e.flags2 & ~0x0C) | io.flatForms);
    }
    if (io.code == kSemRtIndex || io.code == kSemVpIndex) setRecord(semanticRecord(ds, io.table, io.code), io.slot);
    raiseSlotCount(*io.table, io.slot);
}

}  // namespace

int iltDeclareInputOutput(ScmContext* ctx, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t op = instr->ilOpcode;
    if (op == kDclGlobalFlags) return 1;
    if (op < kDclInput || op > kDclOutputSiv) return 1;
    const IlDest& d = instr->ilDst[0];
    const uint32_t mode = instr->ilSrc[0].imm[0], name = instr->ilSrc[0].imm[1];
    const bool hasName = op == kDclInputSgv || op == kDclInputSiv || op == kDclInputPsSgv || op == kDclInputPsSiv ||
                         op == kDclOutputSgv || op == kDclOutputSiv;
    uint32_t named = kSemUndefined;
    if (hasName && !semanticOfName(name, &named)) return 0;
    const bool gl = ctx->clientKind == SCM_CLIENT_GL;
    const bool colorIndexed = gl && named == kSemColor && name >= kNameColorFirst && name < kNameColorFirst + 4;

    InOut io;
    io.input = op <= kDclInputPsSiv;
    io.slot = d.reg;
    io.mask = d.writeMask & 0xF;
    io.table = io.input ? &ds->inputSlots : &ds->outputSlots;
    const uint32_t type = shaderType(ds);
    if (type == SCM_TYPE_DOMAIN &&
        ((op == kDclInputSiv && name >= 11 && name <= 22) || (op == kDclInput && d.type == kIlPatchConstant)))
        io.table = &ds->patchSlots;
    if (patchPhase(ds)) {
        if (op == kDclInput && d.type == kIlPatchConstant) {
            io.table = &ds->patchSlots;
            io.entries = false;
        } else if (op == kDclInput && d.type == kIlOutputControlPoint) {
            io.table = &ds->outputSlots;
            io.entries = false;
        } else if (!io.input) {
            io.table = &ds->patchSlots;
        }
    }

    switch (op) {
    case kDclInput:
        switch (d.type) {
        case kIlPrimitiveId: setRecord(&ds->inputSemanticMap[kSemPrimitiveId], d.reg); break;
        case kIlDomain:
            setRecord(&ds->inputSemanticMap[kSemDomain], d.reg);
            io.entries = false;
            break;
        case 79: setRecord(&ds->inputSemanticMap[51], d.reg); break;
        case 80: setRecord(&ds->inputSemanticMap[52], d.reg); break;
        case 81: setRecord(&ds->inputSemanticMap[53], d.reg); break;
        case 83: setRecord(&ds->inputSemanticMap[54], d.reg); break;
        case 84: setRecord(&ds->inputSemanticMap[56], d.reg); break;
        case kIlInputCoverage:
            io.marks = modeMarks(mode);
            setRecord(&ds->inputSemanticMap[kSemInputCoverage], kInputCoverageSlot);
            io.slot = kInputCoverageSlot;
            io.code = kSemInputCoverage;
            io.raise = false;
            break;
        default: io.index = d.reg; break;
        }
        break;
    case kDclInputSgv:
    case kDclInputSiv:
        io.code = named;
        setRecord(semanticRecord(ds, io.table, named), d.reg, lowestComponent(io.mask), io.mask);
        break;
    case kDclInputPs:
        if (mode == kFormFlat15 || mode == kFormFlat14) {
            io.marks = modeMarks(1);
            io.flatForms = mode == kFormFlat15 ? 0x04 : 0x08;
        } else {
            io.marks = modeMarks(mode);
        }
        io.index = d.reg;
        io.shadeModel = (instr->ilSrc[0].imm[2] & 1) != 0;
        io.rememberPsSlot = ctx->optionValues[2] != 0 && d.reg != IR_NONE;
        break;
    case kDclInputPsSgv:
    case kDclInputPsSiv:
        io.marks = modeMarks(mode);
        io.code = named == kSemInstanceId ? kSemPsInstanceId : named;
        switch (io.code) {
        case kSemClip:
        case kSemCull:
        case kSemCode59:
            setRecord(&ds->inputSemanticMap[io.code], d.reg);
            io.index = d.reg;
            break;
        case kSemSampleIndex:
            propByte(ds, 0) |= 0x20;
            setRecord(&ds->inputSemanticMap[kSemSampleIndex], d.reg, lowestComponent(io.mask));
            io.index = d.reg;
            break;
        case kSemInputCoverage:
            setRecord(&ds->inputSemanticMap[kSemInputCoverage], d.reg, lowestComponent(io.mask));
            io.index = d.reg;
            break;
        case kSemPosInput:
            propByte(ds, 0) |= 0x40;
            io.index = d.reg;
            break;
        case SCM_SEMANTIC_TARGET_COLOUR:
            if (shaderType(ds) != SCM_TYPE_PIXEL) return 0;
            io.index = name - kNameTargetColourFirst;
            break;
        case kSemPosition:
            if (ds->inputSlots.lastIndex >= 0 && d.reg == uint32_t(ds->inputSlots.lastIndex)) io.entries = false;
            break;
        default: io.index = colorIndexed ? name - kNameColorFirst : 0; break;
        }
        break;
    case kDclOutput:
        if (d.type == kIlCoverageOut) {
            io.slot = kCoverageSlot;
            io.code = kSemCoverage;
        } else if (d.type == ILT_DEPTH_OUT || d.type == 85 || d.type == 86 || d.type == 90 || d.type == 91) {
            io.slot = kDepthSlot;
            io.code = 12;
        } else {
            io.index = d.reg;
        }
        break;
    default:  // dcl_output_sgv, dcl_output_siv
        io.code = named;
        switch (named) {
        case kSemPointSize:
            propByte(ds, 2) |= 0x40;
            io.index = d.reg;
            break;
        case kSemClip:
        case kSemCull: {
            ScmSemanticRecord* r = semanticRecord(ds, io.table, named);
            if (r) {
                r->componentMask = r->present ? r->componentMask | io.mask << 4 : io.mask;
                r->present = 1;
                r->slot = d.reg;
            }
            // Indexed by their register, as the pixel stage's inputs of
            // these codes are: the link pairs them by it.
            io.index = d.reg;
            break;
        }
        case kSemInstanceId:
            io.code = kSemPsInstanceId;
            io.index = d.reg;
            break;
        case kSemInputCoverage:
            setRecord(&ds->outputSemanticMap[kSemCoverage], d.reg);
            propByte(ds, 0) |= 0x10;
            io.code = kSemCoverage;
            io.index = d.reg;
            break;
        default: io.index = colorIndexed ? name - kNameColorFirst : 0; break;
        }
        break;
    }
    if (io.slot >= SCM_SLOTS) return 0;
    if (io.entries) {
        if (io.input)
            writeInputEntries(ds, io);
        else
            writeOutputEntries(ds, io);
    }
    // The first remembered pixel input of the driver's position form.
    if (io.rememberPsSlot && !(propByte(ds, 0) & 0x40)) {
        for (ScmSlotEntry& e : ds->inputSlots.slots[io.slot])
            if (e.flags & 0x08) e.semantic = kSemPosInput;
        propByte(ds, 0) |= 0x40;
    }
    return 1;
}
