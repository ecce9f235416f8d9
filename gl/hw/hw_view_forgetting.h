// Views of drawable buffers that are gone, dropped from every hardware
// context of the device that may still point at them. A context current on
// another thread is not written from here: the views wait in its list, and
// its own thread drops them before it next reads or replaces its window
// record or bound targets.
#pragma once

#include <cstdint>

struct HwContext;
struct HwForgottenViews;
struct RM_VIEW_V7Q;

// The list of a new hardware context (null when memory is short: the
// context's records are then scrubbed in place, whatever thread it is on).
HwForgottenViews* hwfboCreateForgottenViews();
void hwfboDestroyForgottenViews(HwForgottenViews* list);

// The calling thread takes the context up (make-current) or gives it back
// (lose-current). Taking it up drops what other threads forgot meanwhile.
void hwfboEnterThread(HwContext* hw);
void hwfboLeaveThread(HwContext* hw);

// On the context's own thread: drops the views other threads forgot while
// it was current here. Cheap when there are none.
void hwfboDropForgottenViews(HwContext* hw);
