// The loader face's operations on the records of gl/hw/hw_context.h: declared
// here, beside their bodies; the records stay in the lower room for the rooms
// beneath it to read.
#pragma once

#include "gl/hw/hw_context.h"

// The device's create-hardware-context callback: 1, or 0 when the
// HwContext cannot be made (entry HwContext stays null).
int hwctxCreateAndFillHooks(GLContext* context);
// DriverHookTable::MakeCurrent. 1, or 0 when the binding cannot be made.
int hwctxMakeCurrent(GLContext* context, void** binding);
// DriverHookTable::DestroyContext: frees everything; 1.
int hwctxDestroy(GLContext* context);
// Makes a context binding: GPU context bound to the service, upload
// buffers. 1, or 0 with nothing left behind.
int hwctxCreate(GLDevice* device, GLContext* context, HwContextBinding** binding);
// Chip-feature word of a part from its chip code.
void hwctxInitDefaults(HwPart* part);
// Core-side defaults of a hardware context (default shaders, caches);
// 1 or 0. Creation ignores the result.
int hwctxInitCaches(GLContext* context, HwContext* hw);
