// What the video device layer adds to the core's command manager.
#pragma once

#include <cstdint>

struct __ServiceRec;

// Resets an engine's command buffer for the video devices. On the first
// reset of an engine whose client word names an allocation-list descriptor
// (the video service record's), the descriptor is sized from the chip
// device's slot count and its list allocated first; an allocation failure
// logs "malloc failed!" and skips the reset.
void cmResetExt(__ServiceRec* service, uint32_t engine);
