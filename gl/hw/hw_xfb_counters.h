// CPU access to the copy of the chip's stream-output write counters that
// ending transform feedback leaves: a draw that takes its vertex count from
// a transform-feedback object reads how many bytes were written.
#pragma once

#include <cstdint>

struct GLContext;
struct HwTransformFeedback;

// Maps the record's counter copy for reading; submits the recorded
// commands first when the chip may still write it. 1 with *out set to the
// four counters (kHwFeedbackCounterStride bytes apart), or 0 when the
// record has no copy or it cannot be mapped.
int hwXfbLockCounters(GLContext* context, HwTransformFeedback* record, const uint8_t** out);
void hwXfbUnlockCounters(GLContext* context, HwTransformFeedback* record);
