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
// A fresh copy of the no-op template (for templates built over it while
// static objects are still being initialised).
DispatchTable makeNoopTemplate();

// The per-API templates context creation copies into a context. The
// display-list compile template is patched once per process (see
// gl/dri/dispatch_setup.h) and so is not const.
extern const DispatchTable dispatchTemplateEs1;
extern const DispatchTable dispatchTemplateEs2;
extern const DispatchTable dispatchTemplateCore;
extern const DispatchTable dispatchTemplateCompat;
extern DispatchTable dispatchTemplateCompile;
