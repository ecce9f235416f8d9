// The IL list: records from the data struct's IL pool, doubly linked in
// stream order; the head is the data struct's `ilList`.
#pragma once

#include <cstdint>

#include "bec/il/il_instr.h"

IlInstr* ilpNewIlInstr(ScmDataStruct* ds);
// Links `instr` (or a new record when null) before or after *position (or as
// the head when *position is null); *position names the inserted record.
int32_t ilpInsertIlInstr(IlInstr** position, ScmDataStruct* ds, IlInstr* instr, uint32_t before);
IlInstr* ilpUnlinkIlInstr(ScmDataStruct* ds, IlInstr* instr);
