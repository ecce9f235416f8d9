// The hardware initialisation stream of a hardware context, sent once on
// its first make-current behind the core's initial state.
#pragma once

#include <cstdint>

struct HwContext;
struct HwPart;

// Dwords the stream adds to the core's initial state.
constexpr uint32_t kHwInitStreamDwords = 35;

// Writes the stream's dwords at pos; returns the position past them.
uint32_t* hwWriteInitStream(uint32_t* pos);
// The core's initial state followed by the stream, in one reservation,
// then the 3D blit's context state; submitted. False when the command
// manager refuses or a step fails.
bool hwInitHardwareState(HwContext* hw);
// The core's initial state alone, submitted: the device's own GPU context,
// which serves presentation and flushes without a current context.
bool hwInitCoreState(HwPart* part);
