// Load and unload of the VA driver library.
#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qvdrv_device.h"
#include "Server/vpm/Video/vpm_command_dump.h"

namespace {

__attribute__((constructor)) void qv_va_library_init() {
    __videoHelperInitialization();
    qv_set_log_level(2);
}

// The decode devices' command-dump record; its folder is made only when a
// dump is opened.
__attribute__((constructor)) void qv_va_library_dump_init() { vpmi9_BciDumpFileInit(); }

__attribute__((destructor)) void qv_va_library_fini() { __videoHelperDeInitialization(); }

}  // namespace
