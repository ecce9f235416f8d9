// Constant placement, constant-operand spilling and index adds.
#pragma once

struct ScmDataStruct;

void prgRemapConstantOperands(ScmDataStruct* ds);
void prgSpillConstantOperands(ScmDataStruct* ds);
void lowerResolveIndexAdds(ScmDataStruct* ds);
