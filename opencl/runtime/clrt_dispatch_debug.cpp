// What a launch does for the chip's debugging settings of its queue's
// server: the simulator host's counters read around the launch (the queue is
// flushed first, so that they count this launch alone), the chip image of
// the queue's hardware context after each launch, and the render signature,
// issued after each launch or left pending for the next triggered capture;
// and the dump of a kernel's code, which no launch calls.
#include <cstdio>
#include <cstring>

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

int clrtDumpKernelCode(ClKernelCodeDump* settings, const uint8_t* code, uint64_t size) {
    if (!settings || !settings->enabled || (!code && size)) return 0;
    char path[256];
    // Both names are at most 255 characters; a path they do not fit in is
    // refused rather than cut to another file's name.
    const size_t directory = strnlen(settings->directory, sizeof settings->directory);
    const size_t stem = strnlen(settings->stem, sizeof settings->stem);
    if (directory == sizeof settings->directory || stem == sizeof settings->stem || stem == 0) return 0;
    const int n = std::snprintf(path, sizeof path, "%.*s/%.*s_CS.bin", int(directory), settings->directory, int(stem),
                                settings->stem);
    if (n < 0 || size_t(n) >= sizeof path) return 0;
    FILE* file = std::fopen(path, "wb+");
    if (!file) return 0;
    // The disassembler reads to the first all-ones words.
    constexpr uint32_t kEnd[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const bool written = (size == 0 || std::fwrite(code, 1, size_t(size), file) == size_t(size)) &&
                         std::fwrite(kEnd, sizeof kEnd, 1, file) == 1;
    if (std::fclose(file) != 0 || !written) return 0;
    ++settings->count;
    return 1;
}

}  // extern "C"
