// Register numbers the translation hands out.
#pragma once

#include <cstdint>

struct ScmDataStruct;

// A new temporary register number (the IR register is four times it plus
// the component).
uint32_t irNewTempReg(ScmDataStruct* ds);
