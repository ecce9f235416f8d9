// Functions from the IL list: the split at labels, function ids, and the IL
// blocks of each function with the call links they record.
#include <cstring>

#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/ir/prg_tables.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kIlFunctionBody = 64;
constexpr uint32_t kIlConstant = 2;
constexpr uint32_t kInterfaceCall = 248;
constexpr uint32_t kDriverContinue = 112;
// Internal labels of hull-shader phases.
constexpr uint32_t kControlPointLabel = 4096;
constexpr uint32_t kLastForkLabel = 4224;

bool isLabel(uint32_t op) { return op == IL_SM3_LABEL || op == IL_SM4_LABEL; }
bool isCall(uint32_t op) { return op == IL_SM3_CALL || op == IL_SM3_CALLNZ || op == IL_SM4_CALL || op == IL_SM4_CALLC; }
bool isReturn(uint32_t op) { return op == IL_SM3_RET || op == IL_SM4_RET || op == IL_SM4_RETC; }

const IlSource& callTarget(const IlInstr* i) { return i->ilSrc[i->ilOpcode == IL_SM4_CALLC ? 1 : 0]; }

uint32_t functionId(const ScmDataStruct* ds, const IlSource& s) {
    return s.type == kIlFunctionBody ? s.reg : s.reg + ds->program->bodyCount;
}

IlInstr* lastOf(IlInstr* i) {
    while (i && i->next) i = i->next;
    return i;
}

void closeFunction(IrFunction& f, IlInstr* last, uint32_t returns) {
    f.lastIl = last;
    f.flags = uint8_t((f.flags & 0x5F) | (returns == 1 ? 0x20 : 0) | (returns > 1 ? 0x80 : 0));
}

bool startsBlock(const IlInstr* prev, const IlInstr* cur, bool lastOfMain) {
    switch (cur->ilOpcode) {
    case IL_SM3_ELSE:
    case IL_SM4_ELSE:
    case IL_SM3_ENDIF:
    case IL_SM4_ENDIF:
    case IL_SM3_ENDLOOP:
    case IL_SM4_ENDLOOP:
    case IL_SM3_ENDREP:
    case IL_SM4_ENDSWITCH:
    case IL_SM4_CASE:
    case IL_SM4_DEFAULT: return true;
    case IL_SM3_CALL:
    case IL_SM3_CALLNZ:
    case IL_SM4_CALL:
    case IL_SM4_CALLC:
    case IL_SM3_RET:
    case IL_SM4_RET:
    case IL_SM4_RETC:
    case kInterfaceCall:
        if (!lastOfMain) return true;
        break;
    default: break;
    }
    switch (prev->ilOpcode) {
    case IL_SM3_IF:
    case IL_SM3_IFC:
    case IL_SM3_BREAK:
    case IL_SM3_BREAKC:
    case IL_SM3_LOOP:
    case IL_SM3_REP:
    case IL_SM3_CALL:
    case IL_SM3_CALLNZ:
    case IL_SM3_RET:
    case IL_SM4_IF:
    case IL_SM4_LOOP:
    case IL_SM4_SWITCH:
    case IL_SM4_CONTINUE:
    case IL_SM4_BREAK:
    case IL_SM4_BREAKC:
    case IL_SM4_CALL:
    case IL_SM4_CALLC:
    case IL_SM4_RET:
    case IL_SM4_RETC:
    case kInterfaceCall:
    case kDriverContinue: return true;
    default: return false;
    }
}

// The call links of a call or interface call in block `site` of `func`. A
// direct call to an id no function has is refused: nothing could run it.
int32_t recordCallLinks(ScmDataStruct* ds, uint32_t func, const IlInstr* i, uint32_t site) {
    if (i->ilOpcode == kInterfaceCall) {
        uint32_t cursor = IR_NONE, callee;
        while (prgResolveInterfaceCall(ds, i->ilSrc[0].relOffset, &cursor, i->ilSrc[0].imm[0], &callee))
            if (prgAddCallLink(ds, func, callee, site) == IR_NONE) return SCM_E_OUTOFMEMORY;
        return SCM_OK;
    }
    const uint32_t callee = prgFindFunctionById(ds, functionId(ds, callTarget(i)));
    if (callee == IR_NONE) return SCM_E_INVALIDARG;
    return prgAddCallLink(ds, func, callee, site) == IR_NONE ? SCM_E_OUTOFMEMORY : SCM_OK;
}

}  // namespace

uint32_t prgFindFunctionById(ScmDataStruct* ds, uint32_t id) {
    const IrProgram* p = ds->program;
    for (uint32_t i = 0; p->functions && i < p->funcCount; ++i)
        if (p->functions[i].id == id) return i;
    return IR_NONE;
}

uint32_t prgIlFlowKind(const IlInstr* i) {
    switch (i->ilOpcode) {
    case IL_SM3_IF: return 1;
    case IL_SM3_IFC: return i->ilSrc[0].type == kIlConstant && i->ilSrc[1].type == kIlConstant ? 2 : 3;
    case IL_SM4_IF: return 3;
    case IL_SM3_ELSE:
    case IL_SM4_ELSE: return 5;
    case IL_SM3_LOOP:
    case IL_SM4_LOOP: return 6;
    case IL_SM3_ENDLOOP:
    case IL_SM4_ENDLOOP: return 7;
    case IL_SM3_REP: return 8;
    case IL_SM3_ENDREP: return 9;
    case IL_SM3_BREAK:
    case IL_SM3_BREAKC:
    case IL_SM4_BREAK:
    case IL_SM4_BREAKC: return 10;
    case IL_SM4_CONTINUE:
    case kDriverContinue: return 11;
    case IL_SM4_SWITCH:
    case IL_SM4_CASE:
    case IL_SM4_ENDSWITCH: return 12;
    case IL_SM4_DEFAULT: return 13;
    case IL_SM3_CALL:
    case IL_SM4_CALL: return IR_FLOW_CALL;
    case IL_SM3_CALLNZ:
    case IL_SM4_CALLC:
    case kInterfaceCall: return IR_FLOW_CALL_COND;
    case IL_SM3_RET:
    case IL_SM4_RET:
    case IL_SM4_RETC: return IR_FLOW_RETURN;
    default: return 0;
    }
}

int32_t prgInlineSubroutines(ScmContext*, ScmDataStruct*) { return SCM_OK; }

void prgSplitFunctions(ScmContext*, ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    const bool sm4 = scmMajorVersion(ds->versionToken) > 3;
    uint32_t i = 0, returns = 0, currentId = 0xFFFF;
    for (IlInstr* in = ds->ilList; in; in = in->next) {
        IrFunction& f = p->functions[i];
        const uint32_t op = in->ilOpcode;
        if (sm4 && op == IL_SM4_SWITCH) ++f.switchCount;
        if (sm4 && op == IL_SM4_IF) ++f.ifCount;
        if (sm4 && op == IL_SM4_LOOP) ++f.loopCount;
        if (isLabel(op) && in != ds->ilList) {
            closeFunction(f, in->prev, returns);
            IrFunction& g = p->functions[++i];
            returns = 0;
            g.firstIl = in;
            g.switchCount = g.ifCount = g.loopCount = 0;
            g.flags = 0x04;
            const IlSource& label = in->ilSrc[0];
            if (label.type == kIlFunctionBody) {
                g.id = label.reg;
                if (label.reg < p->bodyCapacity) p->bodies[label.reg].function = i;
            } else {
                g.id = label.reg + p->bodyCount;
                if (label.reg >= kControlPointLabel)
                    g.flags2 |= label.reg > kLastForkLabel ? 0x02 : label.reg == kControlPointLabel ? 0x08 : 0x04;
            }
            currentId = g.id;
            continue;
        }
        if (isReturn(op)) ++returns;
        if (isCall(op)) {
            f.flags &= uint8_t(~0x04);
            if (functionId(ds, callTarget(in)) == currentId) f.flags |= 0x02;
        }
    }
    closeFunction(p->functions[i], lastOf(ds->ilList), returns);
    p->funcCount = i + 1;
}

int32_t prgCreateFunctions(ScmContext* ctx, ScmDataStruct* ds, uint32_t count) {
    IrProgram* p = ds->program;
    // Every label makes a function: a count that leaves one out would split
    // past the array.
    uint32_t labels = 0;
    for (IlInstr* in = ds->ilList ? ds->ilList->next : nullptr; in; in = in->next) labels += isLabel(in->ilOpcode);
    if (count == 0 || count < labels + 1) return SCM_E_INVALIDARG;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(count) * IR_FUNCTION_RECORD_BYTES, &mem))) return SCM_E_OUTOFMEMORY;
    std::memset(mem, 0, uint64_t(count) * IR_FUNCTION_RECORD_BYTES);
    p->functions = static_cast<IrFunction*>(mem);
    p->funcCount = 1;
    p->functions[0].firstIl = ds->ilList;
    p->functions[0].id = IR_NONE;
    if (count == 1) {
        p->functions[0].lastIl = lastOf(ds->ilList);
        return SCM_OK;
    }
    prgSplitFunctions(ctx, ds);
    for (uint32_t i = 1; i < p->funcCount; ++i) {
        const IlInstr* first = p->functions[i].firstIl;
        if (first && isLabel(first->ilOpcode) && first->ilSrc[0].type != kIlFunctionBody)
            return prgInlineSubroutines(ctx, ds);
    }
    return SCM_OK;
}

int32_t prgBuildIlBlocks(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = ds->program->functions[func];
    f.flags &= uint8_t(~0x40);
    if (!f.firstIl) return SCM_OK;
    if (!f.blocks || f.blockCapacity < 3) return SCM_E_OUTOFMEMORY;
    for (uint32_t b = 0; b < 3; ++b) prgInitBlock(&f.blocks[b]);
    IlInstr* first = f.firstIl;
    f.blocks[2].firstIl = first;
    first->ilFuncIndex = func;
    first->ilBlockIndex = 2;
    f.blockCount = 0;
    int32_t s;
    if ((isCall(first->ilOpcode) || first->ilOpcode == kInterfaceCall) &&
        scmFailed(s = recordCallLinks(ds, func, first, 2)))
        return s;
    const IlInstr* stop = f.lastIl ? f.lastIl->next : nullptr;
    for (IlInstr* cur = first->next; cur && cur != stop; cur = cur->next) {
        IlInstr* prev = cur->prev;
        const bool lastOfMain = func == 0 && cur == f.lastIl;
        if (startsBlock(prev, cur, lastOfMain)) {
            IrBlock& closed = f.blocks[f.blockCount + 2];
            closed.lastIl = prev;
            closed.flowKind = prgIlFlowKind(prev);
            ++f.blockCount;
            if (f.blockCount + 2 >= f.blockCapacity && scmFailed(s = prgGrowBlocks(ds, f, PRG_BLOCK_GROWTH))) return s;
            IrBlock& next = f.blocks[f.blockCount + 2];
            prgInitBlock(&next);
            next.firstIl = cur;
            if ((isCall(cur->ilOpcode) || cur->ilOpcode == kInterfaceCall) &&
                scmFailed(s = recordCallLinks(ds, func, cur, f.blockCount + 2)))
                return s;
        }
        cur->ilFuncIndex = func;
        cur->ilBlockIndex = f.blockCount + 2;
    }
    IrBlock& last = f.blocks[f.blockCount + 2];
    last.lastIl = f.lastIl;
    last.flowKind = f.lastIl ? prgIlFlowKind(f.lastIl) : 0;
    ++f.blockCount;
    // The end marker: a free record always follows the last block.
    if (f.blockCount + 2 >= f.blockCapacity && scmFailed(s = prgGrowBlocks(ds, f, 1))) return s;
    f.blocks[f.blockCount + 2].inUse = 0;
    return SCM_OK;
}
