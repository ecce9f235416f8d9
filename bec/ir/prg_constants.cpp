// Constant placement is not built yet: operands keep the constants they name.
#include "bec/ir/prg_constants.h"

void prgRemapConstantOperands(ScmDataStruct*) {}
void prgSpillConstantOperands(ScmDataStruct*) {}
void lowerResolveIndexAdds(ScmDataStruct*) {}
