// Tile-based rendering: whether the next draw may join a tile-based run,
// and the commands that open and close a run. A run brackets draws with a
// begin and an end command; the core picks the tile size for the targets
// the run began with, so a run lasts only while the targets, the render
// path and the stages' constants stay as they were.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwPart;

// Decision words the server keeps for the current draw.
enum : uint32_t {
    kHwTbrRestart = 1,     // eligible: the run begins again
    kHwTbrContinue = 2,    // eligible: the run goes on without a begin
    kHwTbrIneligible = 3,  // the draw runs in the immediate mode
};
// States of the run in the current command buffer.
enum : uint32_t {
    kHwTbrBufferOpen = 1,
    kHwTbrBufferClosed = 3,
};

// Runs the checks in their order, sets the decision word, ends an open run
// when the draw cannot continue it, and answers whether the draw takes the
// tile-based pass.
bool hwTbrShouldEnable(GLContext* context, HwContext* hw);

// Write the begin or the end commands at *cmd, or in space of their own
// when cmd is null; the end only while the render path is tile-based.
// Both answer the dwords their writer may need, written or not.
uint32_t hwTbrBegin(HwPart* part, uint32_t** cmd);
uint32_t hwTbrEnd(HwPart* part, uint32_t** cmd = nullptr);

// The close of a command buffer: a run still open in it is closed with
// the end word. Answers the dwords the close may need.
uint32_t hwTbrFlushHook(HwPart* part, uint32_t** cmd);
