// The simulated platform's path shim: calls that name a file by path are
// redirected, for a fixed set of absolute locations that the drivers read or
// write (settings, driver folders, device nodes, sysfs, dump names), into the
// folder named by the environment variable VANTA_SIM_ROOT. Without that
// variable every call passes through unchanged.
//
// Two forms: the static library vanta_pathshim_static, linked into a program
// (its definitions of open, fopen, stat… take precedence over the C
// library's), and the preload library libvanta_pathshim.so (LD_PRELOAD) for
// real loaders and tools.
#pragma once

#include <cstddef>

extern "C" {

// The host path for an absolute path: root + path (repeated '/' folded) when
// VANTA_SIM_ROOT is set and the path is in a mapped location. Returns 1 and
// fills out when mapped, 0 when the path stays as it is (out untouched), -1
// when the mapped path does not fit outSize.
__attribute__((visibility("default"))) int vantaSimMapPath(const char* path, char* out, size_t outSize);
}
