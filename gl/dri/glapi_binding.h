// Binding the GL dispatch library of the system's GL implementation: it owns
// the current-context pointer and the per-thread dispatch table through
// which applications call GL. The driver loads it once per process,
// registers its entry points with it and builds, per screen, the table that
// make-current installs.
#pragma once

#include <cstddef>

struct _glapi_table;

// The nine functions of the library the driver uses, bound once and never
// cleared.
struct GlapiFunctions {
    unsigned (*getDispatchTableSize)(void);
    int (*addDispatch)(const char* const* names, const char* signature);
    void* (*getContext)(void);
    void (*setContext)(const void* context);
    void (*setDispatch)(_glapi_table* table);
    _glapi_table* (*getDispatch)(void);
    _glapi_table* (*newNopTable)(unsigned size);
    void (*setNopHandler)(void (*handler)(const char* name));
    const char* (*getProcName)(unsigned offset);
};

const GlapiFunctions& glapiFunctions();

// Loads the library ("libglapi_qv.so.0", else "libglapi.so.0", else the
// process's global scope) and binds the nine functions; runs once per
// process.
void glapiLoad();
// True when every one of the nine functions was found.
bool glapiComplete();
// Performance-event mode: OGL_PERF_EVENT is set (any value) or the file
// "/etc/Enable_PerfEvent" exists.
bool glapiPerfModeOn();
// Builds a screen's dispatch-library table: a no-op table of the library's
// size with every entry point the library accepted filled in. The entry
// points are registered with the library on the first call. Null when the
// library gives no table. Freed with free().
void** glapiInstallDispatch(size_t* entries);
// What the library calls for a slot nobody filled.
void glapiNopHandler(const char* name);
