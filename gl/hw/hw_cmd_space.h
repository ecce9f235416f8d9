// Command space of a hardware context: a begin pointer and a write pointer
// into space reserved from the core command manager, either directly or as
// the GPU context's temporary buffer, which a draw fills first and copies
// into the real buffer once the draw's exact size is known.
//
// The write pointer carries its end: a writer asks hwCmdRoom before a group
// of words, and a group that does not fit marks the space dropped. A
// dropped draw is released uncommitted, so nothing is written past the
// space and nothing half-written reaches the GPU.
#pragma once

#include <cstdint>

struct HwContext;

// Reserves count dwords directly. False, with no space held, when the
// command manager refuses.
bool hwCmdGetSpace(HwContext* hw, uint32_t count);
// Takes the temporary space; with tile-based rendering on, its first
// dwords stay free (zero) for the commands the prologue may put there.
bool hwCmdGetTempSpace(HwContext* hw);
// The reservation every draw and state emission starts with.
bool hwCmdBeginDraw(HwContext* hw);
// Whether count more dwords fit; a group that does not fit marks the space
// dropped, and every later ask answers false.
bool hwCmdRoom(HwContext* hw, uint32_t count);
// Dwords written since the begin pointer.
uint32_t hwCmdWritten(const HwContext* hw);
// Moves what was written into temporary space into real space of the
// written count plus extra dwords. False (space released, nothing
// committed) for a dropped draw or a refused reservation.
bool hwCmdCopyTempSpace(HwContext* hw, uint32_t extra);
// Commits what was written since the begin pointer and leaves no space
// held. A dropped draw commits nothing.
void hwCmdCommit(HwContext* hw);
// Whether every address must be written again (a fresh buffer, or fewer
// than count dwords left).
bool hwNeedFullAddressUpdate(HwContext* hw, uint32_t count);

// Dwords at the head of the temporary space kept for tile-based rendering.
constexpr uint32_t kHwTbrHeadDwords = 20;
// Written over the head of the temporary space when a closed run must be
// begun again before the draw.
constexpr uint32_t kHwTbrRestartWord = 0xF2800000;
