// The video devices' debug print: one information line of the video log.
#include <stdarg.h>
#include <stdio.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/Video/vpm_debug.h"

int vpmi9_DebugPrintf(const char* format, ...) {
    char text[VPM_DEBUG_PRINT_BYTES];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Plain text: what was formatted is never read as a format again.
    qv_log_info("%s", text);
    return 0;
}
