// Handlers of families whose translation is not built yet, reached from the
// built ones (an integer absolute value needs a comparison, a combined
// predicate an `and`). Each refuses, so that a program needing one is
// refused with 0x80070057 instead of translated without it.
#include "bec/translate/ilt_handlers.h"

int iltAccessHullControlPoint(ScmContext*, IlInstr*, IrInstr**) { return 0; }
