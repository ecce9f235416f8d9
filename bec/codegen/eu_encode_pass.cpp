// The encoding pass: the final instruction chain cut into issue groups, each
// instruction encoded into its slot word and numbered, each group packed into
// one 128-bit code word kept in its first instruction, then the branch
// offsets. It also gathers the sampler and resource summaries the driver
// receives with the code.
#include <cstring>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSamplerSlots = 16;

bool forcedExtensionWords(const ScmDataStruct* ds) { return (ds->compileWord >> 6) & 1; }

IrInstr* chainStart(const ScmDataStruct* ds) {
    const IrProgram* p = ds->program;
    return p && p->functions && p->funcCount ? p->functions[0].firstIr : nullptr;
}

// Live sets are not needed past allocation; the sampler summary is taken on
// the same walk.
void releaseAndScanSamplers(ScmDataStruct* ds) {
    bool recording = !ds->requestAux;
    for (IrInstr* i = chainStart(ds); i; i = i->next) {
        irFree(ds->context, i->liveDefs);
        i->liveDefs = nullptr;
        if (!recording || !euIsSampleOpcode(i->opcode)) continue;
        if (i->sampleFlags & IR_SAMPLE_DYNAMIC_SAMPLER) {
            ds->samplerMask = 0xFFFF;
            recording = false;
            continue;
        }
        const uint32_t s = (i->samplerSlotWord >> 12) & 0x3F;
        if (s >= kSamplerSlots) continue;
        ds->samplerMask = uint16_t(ds->samplerMask | 1u << s);
        if (s > ds->samplerMax) ds->samplerMax = uint16_t(s);
    }
}

bool isBranch(const IrInstr* i) { return i->target || i->flowKind == IR_FLOW_CALL || i->flowKind == IR_FLOW_CALL_COND; }

}  // namespace

uint32_t euNeedsExtensionWord(const ScmDataStruct* ds, const IrInstr* i) {
    const uint32_t op = i->opcode;
    if (euIsSampleOpcode(op))
        return irSampleCoordCount(i) > 3 ||
                       (i->sampleFlags & (IR_SAMPLE_DYNAMIC_TEXTURE | IR_SAMPLE_DYNAMIC_SAMPLER)) ||
                       forcedExtensionWords(ds)
                   ? 1
                   : 0;
    if (op == EU_REDUU || op == EU_REDUT || op == EU_GM_REDU || op == EU_SM_REDU) return 1;
    if (op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT)
        return (i->encodeFlags & IR_ENCODE_DYNAMIC_SLOT) ? 1 : 0;
    return 0;
}

int32_t euGatherGroup(ScmDataStruct* ds, IrInstr** cursor, EuGroup* g) {
    std::memset(g, 0, sizeof *g);
    IrInstr* i = *cursor;
    uint32_t n = 0;
    g->instrs[n++] = i;
    while ((i->groupFlags & IR_GROUP_PAIRED) && i->next && n < 3) {
        IrInstr* s = i->next;
        if (forcedExtensionWords(ds) && euIsSampleOpcode(s->opcode)) {
            // A sample that carries forced extension words begins its own group.
            i->groupFlags &= uint8_t(~IR_GROUP_PAIRED);
            break;
        }
        g->instrs[n++] = s;
        i = s;
    }
    *cursor = i->next;
    const IrInstr* f = g->instrs[0];
    uint32_t shape = 0;
    if (f->groupFlags & IR_GROUP_PAIRED) {
        if (f->groupFlags2 & IR_GROUP2_SEPARATE_PAIR)
            shape = 1;
        else if ((f->groupFlags & IR_GROUP_COMBINE_NEXT) || (f->groupFlags2 & IR_GROUP2_COMBINE_MOVE_NEXT))
            shape = 2;
        else
            shape = 3;
    }
    g->flags = uint16_t(shape << EU_GROUP_SHAPE_SHIFT);
    if (n == 3 && (g->instrs[1]->groupFlags2 & IR_GROUP2_COMBINE_MOVE_NEXT)) g->flags |= EU_GROUP_TRIPLE;
    return SCM_OK;
}

int32_t euEncodeProgram(ScmContext*, ScmDataStruct* ds) {
    IrProgram* prog = ds->program;
    if (!prog) return SCM_E_INVALIDARG;
    releaseAndScanSamplers(ds);
    if (!ds->requestAux)
        for (uint32_t k = 0; k < 4; ++k)
            ds->resourceUseMask[k] = ds->resourceMaskA[k] | ds->resourceMaskB[k] | ds->resourceMaskC[k];
    ds->codeWordCount = 0;
    ds->encodedInstrCount = 0;
    scmResetOutputWrites(ds);
    if (prog->extraCount) {
        void* p = nullptr;
        if (scmFailed(irAlloc(ds->context, uint64_t(prog->extraCount) * sizeof(ScmConstPatchRecord), &p)))
            return SCM_E_OUTOFMEMORY;
        irFree(ds->context, prog->extraTable);
        prog->extraTable = p;
        ds->tableFlags |= 0x02;
    }
    IrInstr* cursor = chainStart(ds);
    if (!cursor) return SCM_OK;
    uint32_t patches = 0, branches = 0;
    EuGroup g;
    while (cursor) {
        euGatherGroup(ds, &cursor, &g);
        const bool extension = euNeedsExtensionWord(ds, g.instrs[0]);
        for (uint32_t j = 0; j < 3 && g.instrs[j]; ++j) {
            IrInstr* i = g.instrs[j];
            // The extension word takes the position in front of the instruction.
            if (extension) ++ds->encodedInstrCount;
            g.words[j] = euEncodeInstr(ds, &g, j, &patches);
            i->finalIndex = ds->encodedInstrCount++;
            i->bundleIndex = ds->codeWordCount;
            if (isBranch(i)) ++branches;
        }
        euPackBundle(ds, &g, 0);
        g.instrs[0]->code[0] = g.bundleLo;
        g.instrs[0]->code[1] = g.bundleHi;
        ++ds->codeWordCount;
    }
    if (prog->encodeInconsistent) return SCM_E_INVALIDARG;
    if (branches && scmFailed(euPatchBranches(ds))) return SCM_E_OUTOFMEMORY;
    return SCM_OK;
}
