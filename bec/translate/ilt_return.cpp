// `ret` of the main function: the end-of-program writes, then the return
// branch, which the walk turns into the program's closing jump. Returns from
// subroutines branch back through the link register (ilt_calls.cpp).
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

namespace {
constexpr uint32_t kFlowReturn = 17;
}

int iltTranslateRet(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(instr);
    IrProgram* p = ds->program;
    if (p->curFunction != 0) return iltEmitSubroutineReturn(ctx, instr, cursor);
    const uint32_t type = scmShaderType(ds->versionToken);
    if (type == SCM_TYPE_HULL) return 1;
    if (type != SCM_TYPE_GEOMETRY && !iltEmitProgramEnd(ctx, instr, cursor)) return 0;
    p->functions[0].lastIr = *cursor;
    IlInstr br = *instr;
    br.ilOperandMask = 8;
    br.ilPredFlags = 0;
    br.ilSrc[0] = IlSource{};
    br.ilSrc[0].type = ILT_PREDICATE;
    iltSetSwizzle(br.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    if (!iltStartInstr(&br, EU_BR, cursor)) return 0;
    IrInstr* open = *cursor;
    open->flowKind = kFlowReturn;
    open->branchMark |= 1;
    if (!iltMapSrcOperand(&br, 0, 0, cursor, ds)) return 0;
    return iltCompleteInstr(cursor, ds);
}
