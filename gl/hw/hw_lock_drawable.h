// CPU access to the buffers of a drawable for the software rasterizer: the
// buffer's resource is mapped after everything recorded that draws into it
// has landed, and unmapped after the software path wrote it.
#pragma once

#include <cstdint>

struct DriverHookTable;
struct DrawableBuffer;
struct GLContext;

// The address of the buffer's first row and the bytes between rows; 1, or
// 0 when the buffer has no resource or cannot be mapped.
int hwLockDrawableBuffer(GLContext* context, DrawableBuffer* buffer, uint32_t lockKind, void** address,
                         int32_t* pitchBytes);
void hwUnlockDrawableBuffer(GLContext* context, DrawableBuffer* buffer);

void hwFillLockHooks(DriverHookTable* table);
