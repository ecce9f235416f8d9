// The hardware layer's functions in the driver hook table. The hardware
// context writes them when it is created; entries whose hardware function
// is not written yet keep their defaults (see hwFillHooks).
#pragma once

#include <cstdint>

#include "gl/context/driver_hook_table.h"

struct GLContext;
struct HwContext;
struct HwPart;

// Writes every hardware function that exists into the table.
void hwFillHooks(DriverHookTable* table, HwContext* hw);

// Hook functions with their own behaviour.
// Lose-current: with the flag, the draw framebuffer's state is built again
// and the drawables' resources leave the target set; the context's work is
// submitted, its GPU context and upload buffers released (on boards that
// make them at every make-current, the binding's too). `buffers` is the
// binding slot of the context's DRI record, or null. Always 1.
int hwLoseCurrent(GLContext* context, void* buffers, int flag);
void hwShareContextNoop(GLContext* share, GLContext* context);
void hwSetVersionNoop(GLContext* context, GLLimits* limits);
void hwGetDriverFlags(GLContext* context, uint64_t* flags);
// The display configuration may have changed: the monitor information is
// read again when the device reports a change.
void hwDisplayChanged(GLContext* context);
void hwDebugControlCommand(GLContext* context, const char* line);
