// Dispatch-table set-up: the immediate-mode entry sets a context's
// compatibility copies are patched with, the once-per-process patch of the
// display-list compile template, and the active-copy offset.
#pragma once

#include <cstdint>

#include "gl/dispatch/dispatch_table.h"
#include "gl/dispatch/dispatch_templates.h"

struct GLContext;

constexpr int kImmediateModeSlotCount = 190;
// The slots each immediate-mode installer writes.
extern const int kImmediateModeSlots[kImmediateModeSlotCount];

enum class ImmediateSet { Plain, Recording, Replay, CurrentValue };
