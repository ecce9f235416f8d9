// Load and unload of the VDPAU driver library.
#include "Linux/video/vdpau/vdpau_objects.h"
#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/Video/vpm_command_dump.h"

namespace {

// The log switches first: the video service's start already logs, and
// QV_LOG_LEVEL must decide whether that shows.
__attribute__((constructor)) void qv_vdpau_library_init() {
    qv_set_log_level(QV_LOG_DEFAULT_LEVEL);
    vdpau_library_init();
}

// The decode devices' command-dump record; its folder is made only when a
// dump is opened.
__attribute__((constructor)) void qv_vdpau_library_dump_init() { vpmi9_BciDumpFileInit(); }

__attribute__((destructor)) void qv_vdpau_library_fini() { destroy_all_objects(); }

}  // namespace
