// Load and unload of the VA driver library.
#include "Linux/video/common/qv_log.h"
#include "Linux/video/common/qvdrv_device.h"

namespace {

__attribute__((constructor)) void qv_va_library_init() {
    __videoHelperInitialization();
    qv_set_log_level(2);
}

__attribute__((destructor)) void qv_va_library_fini() { __videoHelperDeInitialization(); }

}  // namespace
