// The static dispatch templates that contexts copy into their working copies.
#pragma once

#include <cstdint>

#include "gl/dispatch/dispatch_table.h"

// Header words of the templates; no operation reads them.
constexpr uint64_t kEsTemplateHeader = 0x66;
constexpr uint64_t kDesktopTemplateHeader = 0x150;

// Does nothing and returns 32-bit zero, whatever the slot's command.
uint32_t noopEntry();

extern const DispatchTable dispatchTemplateNoop;
