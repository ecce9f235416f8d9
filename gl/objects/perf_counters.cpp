#include "gl/objects/perf_counters.h"

void implGenPerfCounters(GLContext*, int32_t, uint32_t*) {}
void implDeletePerfCounters(GLContext*, int32_t, const uint32_t*) {}
void implBeginPerfCounter(GLContext*, uint32_t, uint32_t, uint32_t, void*) {}
void implEndPerfCounter(GLContext*, uint32_t) {}
void implGetPerfCounter(GLContext*, uint32_t, uint32_t, void*) {}
