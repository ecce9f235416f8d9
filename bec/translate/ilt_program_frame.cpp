// The per-shader-type work around the walk: the input prologue, the input
// slot scan, the pixel clip test, view replication, the program end's
// output writes and the pixel-input fix-ups after the walk. Their own
// translation comes with the prologue and program-end family; until then
// they add nothing and succeed; the input prologue gives every input
// component the register of its slot in the inputs' number space, which is
// where the operand mapping finds it.
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

void iltEmitInputPrologue(ScmContext*, ScmDataStruct* ds, IrInstr**) {
    for (uint32_t s = 0; s < SCM_SLOTS; ++s)
        for (uint32_t c = 0; c < 4; ++c) ds->inputSlots.slots[s][c].reg = ILT_INPUT_BASE + s * 4 + c;
}
int32_t iltScanInputSlots(ScmDataStruct*, int32_t) { return 0; }
void iltEmitPsClipTest(ScmContext*, ScmDataStruct*, IrInstr**) {}
int iltReplicateViews(ScmContext*, ScmDataStruct*, IrInstr**) { return 1; }
int iltEmitProgramEnd(ScmContext*, IlInstr*, IrInstr**) { return 1; }
void iltPatchPsInputs(ScmDataStruct*) {}
void iltConvertPsInputs(ScmDataStruct*) {}
void iltForwardOutputMoves(ScmDataStruct*) {}
