// Constant-buffer reads indexed by a register that the constant placement
// cannot keep in the constant file: the constant is loaded through the
// sampler into a temporary before the instruction, and the instruction and
// up to three following ones that read the same constant read the
// temporary instead.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

// All four components from resource slot 128, which the slot binding later
// moves into a free low slot.
constexpr uint32_t kLoadControl = 0x080F;
constexpr uint32_t kNoMipLevel = 0x100000;
constexpr uint32_t kFollowers = 3;

// The register a fixed bank operand reads: models 4/5 name it whole (the
// component apart), models 1-3 pack it with its component and buffer.
uint32_t fixedRegister(const ScmDataStruct* ds, const IrOperand& o) {
    return scmMajorVersion(ds->versionToken) >= 4 ? o.reg : (o.reg >> 2) & 0xFFF;
}

bool sameConstant(const ScmDataStruct* ds, const IrOperand& a, const IrOperand& b) {
    if (a.opType != b.opType || a.indexReg != b.indexReg) return false;
    // Register-indexed forms: the same index register and component; fixed
    // ones the same register, whichever of its components they read.
    return a.opType == IR_REG_BANK_CONST_RELATIVE ? a.reg == b.reg : fixedRegister(ds, a) == fixedRegister(ds, b);
}

// A new instruction before `at`, in its block.
IrInstr* insertBefore(ScmDataStruct* ds, IrInstr* at) {
    IrInstr* pos = at;
    if (scmFailed(irInsertInstrInBlock(&pos, ds, nullptr, 1))) return nullptr;
    return pos;
}

}  // namespace

int iltLoadIndexedConstant(ScmDataStruct* ds, IrInstr* instr, uint32_t n, IrInstr** blockCursor) {
    if (n >= 3) return 0;
    IrOperand& o = instr->src[n];
    const uint32_t slot = o.indexReg;
    if (slot >= SCM_CONST_BUFFERS) return 0;
    const bool single = (ds->context->optionBitsC & 1) != 0;
    const uint32_t t = irNewTempReg(ds);
    (void)irNewPredicateReg(ds);
    ds->constBuffers[slot].flags2 |= 0x08;
    reinterpret_cast<uint8_t*>(ds->shaderProps)[SCM_BINDING_PROP_BYTE] |= SCM_BIND_SLOT_128;
    ds->sampledConstMode = single ? 1 : 3;
    const IrOperand original = o;
    const bool byRegister = o.opType == IR_REG_BANK_CONST_RELATIVE;
    IrInstr* at = blockCursor && *blockCursor ? *blockCursor : instr;
    // The index (and the buffer) into the temporary.
    if (!single) {
        IrInstr* b = insertBefore(ds, at);
        if (!b) return 0;
        b->opcode = EU_MOVIMM;
        b->dstType = IR_REG_GENERAL;
        b->dstReg = t * 4 + 1;
        b->src[0].opType = IR_REG_IMMEDIATE;
        b->src[0].reg = slot;
    }
    IrInstr* idx = insertBefore(ds, at);
    if (!idx) return 0;
    idx->opcode = byRegister ? EU_MOV : EU_MOVIMM;
    idx->dstType = IR_REG_GENERAL;
    idx->dstReg = t * 4;
    idx->src[0].opType = byRegister ? IR_REG_GENERAL : IR_REG_IMMEDIATE;
    idx->src[0].reg = byRegister ? o.reg : fixedRegister(ds, o);
    IrInstr* load = insertBefore(ds, at);
    if (!load) return 0;
    load->opcode = single ? EU_SAMP_LD : EU_SAMP_LD_LZ;
    load->dstType = IR_REG_GENERAL;
    load->dstReg = t * 4;
    load->dstFlags = uint8_t((load->dstFlags & ~0x18) | 3 << 3);
    load->repeat = 3;
    load->src[0].opType = IR_REG_GENERAL;
    load->src[0].reg = t * 4;
    load->src[1].opType = load->src[2].opType = IR_REG_VOID;
    load->imm = kLoadControl | (single ? 0 : kNoMipLevel);
    load->samplerSlotWord = kLoadControl;
    // The two-move form addresses the load by the index and the buffer: two
    // coordinates, as its control word says, which the encoder takes from
    // the sample fields.
    if (!single) {
        load->src[0].elemFlags |= 1 << 2;
        load->sampleFlags = uint8_t(1 << 4);
        load->samplerOperandCount = uint8_t(1 << 4);
    }
    if (single) load->sampExt = slot << 8;
    // The reads of the same constant take the temporary.
    auto rewrite = [&](IrOperand& r) {
        const uint32_t comp = r.chanSel & 3;
        r.opType = IR_REG_GENERAL;
        r.reg = t * 4 + comp;
        r.indexReg = IR_NO_INDEX;
    };
    const uint32_t op = instr->opcode;
    rewrite(o);
    uint32_t followers = 0;
    for (IrInstr* i = instr->next; i && followers < kFollowers; i = i->next) {
        if (i->opcode != op) break;
        ++followers;
        for (IrOperand& r : i->src)
            if (sameConstant(ds, r, original)) rewrite(r);
    }
    return 1;
}
