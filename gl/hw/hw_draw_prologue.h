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
// For a plain draw after hwFillDrawParams: when the draw's key equals the
// draw before it and that draw's state words were kept, writes them into
// real command space with what the draw prologue does besides (resource
// fences, the dirty record cleared) and returns true; false when the state
// emission must run (it then keeps its words when the key was unchanged).
bool hwReplayDrawState(GLContext* context, HwContext* hw);
// Notes where the command buffer stands at the end of a draw; after any
// other draw (more passes, another kind) the next one emits its state.
void hwNoteDrawEnd(HwContext* hw, bool plain);
