// Fog emulation of fragment programs that declare ARB_fog_linear, ARB_fog_exp
// or ARB_fog_exp2: the fog factor and the blend towards the fog colour.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_records.h"

bool arbEmulateFog(ArbParseContext* ctx, uint32_t colour);
