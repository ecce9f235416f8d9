// The emit and submit steps of each pass kind (hook table entries EmitDraw
// and DrawDone by kind), and glFlush and glFinish. Each pass ends with its
// words committed and a split point recorded, so the command manager may
// submit up to there at any later flush.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
