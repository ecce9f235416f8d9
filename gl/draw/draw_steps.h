// The draw path's operations on the records of gl/hw/draw_steps.h: declared
// here, beside their bodies; the records stay in the lower room for the rooms
// beneath it to read.
#pragma once

#include "gl/hw/draw_steps.h"

// Emit steps: the pass's state into command space.
intptr_t hwDrawEmit(GLContext* context);
intptr_t hwImmDrawEmit(GLContext* context);
intptr_t hwDrawEmitKind3(GLContext* context);
intptr_t hwDrawEmitKind5(GLContext* context);
intptr_t hwDrawEmitKind6(GLContext* context);

// Submit steps.
intptr_t hwDrawSubmit(GLContext* context);
intptr_t hwImmDrawSubmit(GLContext* context);
intptr_t hwDrawSubmitKind3(GLContext* context);
intptr_t hwDrawSubmitKind5(GLContext* context);
intptr_t hwDrawSubmitKind6(GLContext* context);

// A one-vertex strip: the chip needs a draw between the workaround's
// clearing and setting words. Writes three words at `*pos`.
void drawPacketSingleStripDummy(uint32_t** pos);

// Words the submit step writes after the state, for the state's reservation.
uint32_t hwDrawSubmitWords(const HwContext* hw);

// DriverHookTable::Flush and Finish: safe with nothing recorded. glFinish
// counts the frame, and on boards 5, 7 and 8 waits for the chip to be done
// with the context buffer.
void hwFlush(GLContext* context);
void hwFinish(GLContext* context);

// Writes the context's chip context buffer to the next dump file (the
// per-draw image dump setting).
void hwSaveContextBufferToFile(HwContext* hw);
// Locks and unlocks the context buffer's allocation: the lock returns once
// the chip no longer uses it.
void hwFinishSyncContextBuffer(HwContext* hw);

// The vertex cache's hooks. Only board 18 caches vertices in hardware
// storage: there a cached vertex buffer's HwBuffer (FreeVcacheRecord) or a
// batch record with its two owned blocks (FreeVcacheBatch) is freed;
// elsewhere, or with null, nothing happens.
void hwVcacheRecordFree(GLContext* context, void* buffer);
void hwVcacheBatchFree(GLContext* context, void* batch);
// DriverHookTable::CanCacheVertices: 1.
intptr_t hwCanCacheVertices(GLContext* context);
// DriverHookTable::NeedsProgramRevalidation: 0, no attribute needs it.
uint8_t hwNeedsProgramRevalidation(GLContext* context, uint32_t index);

// Fills the draw entries of the context's hook table.
void hwFillDrawHooks(GLContext* context);
