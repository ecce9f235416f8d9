// What the video device layer adds to the core's command manager.
#pragma once

#include <cstdint>

struct __ServiceRec;

// Resets an engine's command buffer for the video devices. The first use of
// an engine will also size its allocation-slot list from the chip device;
// until the device layer keeps that list, this is the plain reset.
void cmResetExt(__ServiceRec* service, uint32_t engine);
