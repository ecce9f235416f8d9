// The library's load and unload hooks. Only the shared library carries
// them; the driver's tests call cliLibraryInit and cliLibraryFini themselves.
#include "opencl/cl_api.h"

namespace {

__attribute__((constructor)) void load() { cliLibraryInit(); }

__attribute__((destructor)) void unload() { cliLibraryFini(); }

}  // namespace
