// The draw prologue: it closes a draw's state emission. The pipeline
// placeholder becomes a drain when the configuration moved, the deferred
// cache flushes and the draw's fences go out, the dirty record is cleared,
// every address is written again when the command manager asks, and the
// state moves from temporary space into the real command buffer with room
// for the rest of the draw.
#pragma once

struct GLContext;
struct HwContext;

// False when the draw is dropped (nothing of it reaches the command
// buffer).
bool hwEmitDrawPrologue(GLContext* context, HwContext* hw);
// Program, target, descriptor and binding addresses of the bound state.
void hwReemitFullAddresses(GLContext* context, HwContext* hw);
