#include "gl/context/ctx_process_init.h"

#include <cstdint>
#include <mutex>

#include "gl/context/dispatch_setup.h"
#include "gl/dri/ctx_process_init.h"
#include "gl/immediate/dispatch_setup.h"

namespace {

std::once_flag g_once;

}  // namespace

// Two contexts created at once on two threads must not both patch the
// process-wide template, nor copy it half patched.
void ctxProcessInitOnce() {
    std::call_once(g_once, [] {
        buildConversionTables();
        dispatchPatchCompileTemplate();
    });
}
