// Address runs of array samples: the slice component moves from right
// behind the coordinates towards the end of the run, copied into fresh
// consecutive temporaries that the sampler then reads.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint8_t kInstructionDimension = 0x04;
constexpr uint32_t kRangeKindResource = 1;

bool treated(uint32_t op) {
    switch (op) {
    case EU_SAMP:
    case EU_SAMP_B:
    case EU_SAMP_L:
    case EU_SAMP_LZ:
    case EU_SAMP_LD:
    case EU_SAMP_LD_LZ:
    case EU_SAMP_LD2DMS:
    case EU_SAMP_FTH:
    case EU_SAMP_GTH:
    case EU_SAMP_GTH_SPO:
    case EU_SAMPLE_C:
    case EU_SAMPLE_C_LZ:
    case EU_SAMPLE_C_B:
    case EU_SAMPLE_C_L: return true;
    default: return false;
    }
}

// Coordinates with the slice, and the slice's place, per array dimension.
struct ArrayShape {
    uint32_t count;
    uint32_t slice;
};
bool arrayShape(uint32_t dimension, ArrayShape* out) {
    switch (dimension) {
    case 7: *out = {2, 1}; return true;   // 1D array
    case 8: *out = {3, 2}; return true;   // 2D array
    case 9: *out = {3, 2}; return true;   // 2D multisample array
    case 10: *out = {4, 3}; return true;  // cube array
    default: return false;
    }
}

uint32_t declaredDimension(ScmDataStruct* ds, const IrInstr* i) {
    const uint32_t slot = (i->samplerSlotWord >> 4) & 0xFF;
    if (ds->program->ranges.count) {
        const IrRangeEntry* e = irFindRangeEntry(ds, kRangeKindResource, i->samplerSpace, slot);
        return e ? e->dimension : 0;
    }
    return slot < SCM_RESOURCE_RECORDS ? ds->resources[slot].dimension : 0;
}

void pointAt(IrOperand& o, uint32_t temp) {
    o.reg = temp;
    o.opType = IR_REG_GENERAL;
    o.mods = 0;
}

// One sampler instruction; false when an instruction could not be made.
bool pack(ScmDataStruct* ds, IrFunction& f, IrInstr* i) {
    const bool fromInstr = (i->samplerOperandCount & kInstructionDimension) != 0;
    ArrayShape a{};
    if (!arrayShape(fromInstr ? i->samplerDimension : declaredDimension(ds, i), &a)) return true;
    const uint32_t last = (i->samplerOperandCount >> 4) & 0xF, n = last + 1;
    // A run with one component behind the slice is left alone: the
    // instruction layout needs at least two there.
    if (n <= a.count || (fromInstr && n <= a.count + 2)) return true;
    // The copies read the sources as they were, before any is repointed.
    const IrOperand original[3] = {i->src[0], i->src[1], i->src[2]};
    uint32_t temp = lowerNewTemp(ds);
    for (uint32_t j = 0; j <= last; ++j) {
        uint32_t k;
        if (fromInstr)
            k = j == last - 2 ? a.slice : (j < a.slice || j > last - 2) ? j : j + 1;
        else
            k = j == last ? a.slice : j < a.slice ? j : j + 1;
        const IrOperand& from = original[k / 4 < 3 ? k / 4 : 2];
        IrInstr* mov = i;
        if (scmFailed(irInsertInstr(&mov, ds, nullptr, 1))) return false;
        mov->opcode = EU_MOV;
        mov->dstType = IR_REG_GENERAL;
        mov->dstReg = temp + (j & 3);
        mov->src[0].reg = (from.reg & ~3u) | ((from.reg + (k & 3)) & 3);
        mov->src[0].opType = from.opType;
        mov->src[0].mods = from.mods;
        if (j == 0) {
            irMoveBranchTargetFlag(&f, i, mov);
            if (f.firstIr == i) f.firstIr = mov;
        }
        if ((j + 1) % 4 == 0 && j + 1 > 3 && j < last) {
            pointAt(i->src[(j + 1) / 4 - 1], temp);
            temp = lowerNewTemp(ds);
        }
    }
    pointAt(i->src[last / 4 < 3 ? last / 4 : 2], temp);
    return true;
}

}  // namespace

void lowerPackSampleCoords(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        for (IrInstr* i = f.firstIr; i; i = i == f.lastIr ? nullptr : i->next) {
            if (!treated(i->opcode)) continue;
            if (!pack(ds, f, i)) {
                p->lowerOutOfMemory = 1;
                return;
            }
        }
    }
}
