// What a launch does for the chip's debugging settings of its queue's
// server: the simulator host's counters read around the launch (the queue is
// flushed first, so that they count this launch alone), the chip image of
// the queue's hardware context after each launch, and the render signature,
// issued after each launch or left pending for the next triggered capture.
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/stm_hwctx.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t kSignatureEveryLaunch = 1;
constexpr uint32_t kSignaturePending = 2;

}  // namespace

extern "C" {

void clrtBeginDispatchDebug(ClDeviceQueue* queue) {
    CIL2Server_v7q* server = queue->server;
    if (!server->options.CModelCounterDump) return;
    cmFlush(queue->service, 0);
    hwmBeginDumpCModelCounter(server);
}

void clrtEndDispatchDebug(ClDeviceQueue* queue) {
    CIL2Server_v7q* server = queue->server;
    if (server->options.CModelCounterDump) {
        cmFlush(queue->service, 0);
        hwmEndDumpCModelCounter(server, 0);
    }
    // Only a queue that drives the 3D pipe keeps a hardware-context buffer.
    if (server->options.DumpChipImagePerDraw && queue->hwContextBuffer.hAllocation)
        stmSaveContextBufferToFile_v7q(server, &queue->hwContextBuffer, 0);
    if (server->counters.signatureMode == kSignatureEveryLaunch)
        hwmIssueSignature_v7q(server, nullptr);
    else if (server->counters.signatureMode == kSignaturePending)
        server->counters.signatureTrigger = 1;
}

}  // extern "C"
