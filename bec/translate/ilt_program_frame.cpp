// The per-shader-type work around the walk: the input prologue, the input
// slot scan, the pixel clip test, view replication, the program end's
// output writes and the pixel-input fix-ups after the walk. Their own
// translation comes with the prologue and program-end family; until then
// they add nothing and succeed.
#include "bec/translate/ilt_handlers.h"

void iltEmitInputPrologue(ScmContext*, ScmDataStruct*, IrInstr**) {}
int32_t iltScanInputSlots(ScmDataStruct*, int32_t) { return 0; }
void iltEmitPsClipTest(ScmContext*, ScmDataStruct*, IrInstr**) {}
int iltReplicateViews(ScmContext*, ScmDataStruct*, IrInstr**) { return 1; }
int iltEmitProgramEnd(ScmContext*, IlInstr*, IrInstr**) { return 1; }
void iltPatchPsInputs(ScmDataStruct*) {}
void iltConvertPsInputs(ScmDataStruct*) {}
void iltForwardOutputMoves(ScmDataStruct*) {}
