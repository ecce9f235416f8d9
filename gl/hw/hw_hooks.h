// The hardware layer's functions in the driver hook table. The hardware
// context writes them when it is created; entries whose hardware function
// is not written yet keep their defaults (see hwFillHooks).
#pragma once

#include <cstdint>

#include "gl/dri/driver_hook_table.h"

struct GLContext;
struct HwContext;
struct HwPart;

// Writes every hardware function that exists into the table.
void hwFillHooks(DriverHookTable* table, HwContext* hw);

// Hook functions with their own behaviour.
// Lose-current: the context's work is submitted and its GPU context
// released.
int hwLoseCurrent(GLContext* context, void* buffers, int hadRecord);
void hwShareContextNoop(GLContext* share, GLContext* context);
void hwSetVersionNoop(GLContext* context, GLLimits* limits);
void hwGetDriverFlags(GLContext* context, uint64_t* flags);
void hwDebugControlCommand(GLContext* context, const char* line);
