// The emit and submit steps of each pass kind (hook table entries EmitDraw
// and DrawDone by kind), and glFlush and glFinish. Each pass ends with its
// words committed and a split point recorded, so the command manager may
// submit up to there at any later flush.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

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

// DriverHookTable::Flush and Finish: safe with nothing recorded.
void hwFlush(GLContext* context);
void hwFinish(GLContext* context);

// Fills the draw entries of the context's hook table.
void hwFillDrawHooks(GLContext* context);
