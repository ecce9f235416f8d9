// The default handlers the opcode tables share and the resolution of a
// record's handler slots: a record that names no handler of its own is
// accepted when it leaves no IR, and refused otherwise (its family's
// handlers are not there, so a program using it must not be translated).
#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

int iltPrepareDefault(ScmContext*, IlInstr*, IrInstr**) { return 1; }
int iltCheckDefault(ScmContext*, IlInstr*) { return 1; }
int iltCheckUnsupported(ScmContext*, IlInstr*) { return 0; }
int iltTranslateNothing(ScmContext*, IlInstr*, IrInstr**) { return 1; }
int iltTranslateUnsupported(ScmContext*, IlInstr*, IrInstr**) { return 0; }

IltHandlers iltHandlersOf(const IlOpcodeDesc* desc) {
    IltHandlers h{iltPrepareDefault, iltCheckUnsupported, iltTranslateUnsupported};
    if (desc->translation == IL_NOTHING) {
        h.check = iltCheckDefault;
        h.translate = iltTranslateNothing;
    }
    if (desc->translation == IL_TRANSLATED && desc->translate) {
        h.translate = desc->translate;
        h.check = desc->check ? desc->check : iltCheckDefault;
        if (desc->prepare) h.prepare = desc->prepare;
    }
    return h;
}

// ---- Operand checks.

bool iltDstRegTypeOk(uint32_t t) {
    return !(t == ILT_INPUT || t == ILT_CONST || t == ILT_CONST_INT || (t >= ILT_SAMPLER && t <= ILT_CONST_BOOL) ||
             t == ILT_LABEL);
}
bool iltSrcRegTypeOk(uint32_t t) { return t != ILT_COLOR_OUT && t != ILT_DEPTH_OUT && t != ILT_SAMPLER; }

namespace {
int checkOperands(const IlInstr* instr, uint32_t dsts, uint32_t srcs) {
    for (uint32_t d = 0; d < dsts; ++d)
        if (!iltDstRegTypeOk(instr->ilDst[d].type)) return 0;
    for (uint32_t s = 0; s < srcs; ++s)
        if (!iltSrcRegTypeOk(instr->ilSrc[s].type)) return 0;
    return 1;
}
}  // namespace

int iltCheckDstSrc1(ScmContext*, IlInstr* i) { return checkOperands(i, 1, 1); }
int iltCheckDstSrc2(ScmContext*, IlInstr* i) { return checkOperands(i, 1, 2); }
int iltCheckDstSrc3(ScmContext*, IlInstr* i) { return checkOperands(i, 1, 3); }
int iltCheckDst2Src1(ScmContext*, IlInstr* i) { return checkOperands(i, 2, 1); }
int iltCheckDst2Src2(ScmContext*, IlInstr* i) { return checkOperands(i, 2, 2); }
