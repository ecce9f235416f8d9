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
// draw before it and that draw's state words were kept (they stand on the
// chip, nothing having been written since), takes real command space for
// the rest of the draw alone with what the draw prologue does besides
// (resource fences, the dirty record cleared) and returns true; false when
// the state emission must run (it then keeps its words when the key was
// unchanged).
bool hwReplayDrawState(GLContext* context, HwContext* hw);
// Before the draw's set-up: true when no command but this draw was called
// since the draw before it ended, the two draws have the same arguments,
// that draw's state words are kept and no buffer it reads was written
// since: its set-up would find what that draw's found, and is skipped (the
// vertex range it found is put back). The caller then chooses the packet,
// fills the draw parameters and calls hwReplayKeptState.
bool hwCleanDrawMayReplay(GLContext* context, HwContext* hw);
// The draw now being sent follows the last set-up (or replay) after calls
// that set array formats and sources alone, and the state layer kept its
// checks: the stages' set-up stands unless the vertex inputs change the
// vertex stage's key. False for stages that refresh built-in uniforms at
// every set-up. Read before hwCleanDrawMayReplay, which forgets the set-up.
bool hwLayoutCallsAloneSinceSetUp(const GLContext* context, const HwContext* hw);
// Whether the draw now being sent has the arguments hwNoteDrawSetUp kept of
// the last set-up (the caller knows that set-up still serves, as
// hwLayoutCallsAloneSinceSetUp tells).
bool hwDrawArgsAsLastSetUp(const GLContext* context, const HwContext* hw);
// When the draw's key equals the kept one, stands on the kept words as
// hwReplayDrawState does and returns true; false leaves the draw to its
// set-up and emission.
bool hwReplayKeptState(GLContext* context, HwContext* hw);
// The draw hwCleanDrawMayReplay let through after fixed-function calls
// (drawReplay.fixedDraw), its set-up found to stand: when its key equals
// the last draw's beside the groups those calls mark, sends those groups
// alone before the draw and returns true; false leaves the draw to its
// set-up and emission.
bool hwReplayFixedGroups(GLContext* context, HwContext* hw);
// A draw after array-layout calls alone whose stages' set-up stood (see
// hwLayoutCallsAloneSinceSetUp), set up and with its parameters filled:
// when its set-up marked nothing but the vertex input and nothing was
// written since the last draw ended, sends the vertex input words and the
// rest of the draw, and returns true; false leaves the draw to its
// emission. The stage link stands: its words follow the bound stages and
// targets, not the elements.
bool hwReplayVertexInputGroups(GLContext* context, HwContext* hw);
// Notes where the command buffer stands at the end of a draw; after any
// other draw (more passes, another kind) the next one emits its state.
void hwNoteDrawEnd(HwContext* hw, bool plain);
// After the set-up of a plain draw: keeps its arguments and the call serial
// for the next draw's hwReplayCleanDraw, when the draw is one it can serve.
void hwNoteDrawSetUp(GLContext* context, HwContext* hw);
