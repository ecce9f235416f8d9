// The driver's own performance-counter commands of the GL ES 2.0-3.2 set.
// The chip exposes no counters through them: each returns at once, writes
// nothing through its pointers, changes no state and records no error.
#pragma once

#include <cstdint>

struct GLContext;

void implGenPerfCounters(GLContext* context, int32_t n, uint32_t* counters);
void implDeletePerfCounters(GLContext* context, int32_t n, const uint32_t* counters);
void implBeginPerfCounter(GLContext* context, uint32_t counter, uint32_t type, uint32_t flags, void* data);
void implEndPerfCounter(GLContext* context, uint32_t counter);
void implGetPerfCounter(GLContext* context, uint32_t counter, uint32_t pname, void* data);
