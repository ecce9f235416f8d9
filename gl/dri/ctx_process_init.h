// The loader face's operations on the records of
// gl/context/ctx_process_init.h: declared here, beside their bodies; the
// records stay in the lower room for the rooms beneath it to read.
#pragma once

#include "gl/context/ctx_process_init.h"

// Builds the tables and patches the template the first time; every later
// call (from any thread) waits for that and returns.
void ctxProcessInitOnce();
