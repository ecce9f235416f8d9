// The private player commands: a text command handed to the hardware
// layer's debug control.
#pragma once

#include <cstdint>

struct GLContext;

// Hands the text to the hook table's PlayerCommand; 0. A null text does
// nothing.
int32_t playerCommandNew(GLContext* context, const char* text);
