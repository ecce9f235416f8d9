// The simulated video engine's HEVC encode jobs: arbitrary slice blocks and
// source, handed over as the HEVC encode device's words would hand them.
// The input's first byte's bit 0 gives one or two slice blocks (engine
// starts), its next 1,024 bytes are slice block 0 (zero-filled), the next
// 1,024 with two blocks slice block 1, the rest the source (zero-filled to
// 256 KiB); the picture address block in front of them names the source
// (dword 16), a 256 KiB output (60) and the status buffer (64). A picture
// either codes or stops with a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kinterface/sim_video_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kBlock = 1024, kCommandBytes = 264192, kSourceBytes = 256 * 1024;
    std::vector<uint8_t> command(kCommandBytes, 0), source(kSourceBytes, 0), output(256 * 1024, 0), status(16, 0);
    if (size == 0) return 0;
    const size_t blocks = (data[0] & 1) + 1u;
    size_t at = 1;
    for (size_t j = 0; j < blocks && at < size; ++j) {
        const size_t n = std::min(size - at, kBlock);
        std::memcpy(command.data() + kBlock * (j + 1), data + at, n);
        at += n;
    }
    if (at < size) std::memcpy(source.data(), data + at, std::min(size - at, kSourceBytes));

    simgpu::VideoDecodeJob job;
    job.kind = 134;
    for (size_t j = 0; j < blocks; ++j) {
        const size_t offset = kBlock * (j + 1);
        job.starts.push_back({{command.data() + offset, kCommandBytes - offset, offset}, {}});
    }
    job.descriptor = job.starts[0].parameters;
    const std::pair<const uint8_t*, simgpu::VideoSpan> writes[] = {
        {command.data() + 4 * 16, {source.data(), source.size()}},
        {command.data() + 4 * 60, {output.data(), output.size()}},
        {command.data() + 4 * 64, {status.data(), status.size()}},
    };
    for (const auto& w : writes) {
        job.addressWrites[w.first] = w.second;
        job.addressWriteOrder.push_back(w);
    }
    simgpu::VideoFault fault;
    simgpu::runHevcEncodeOrRateControl(job, fault);
    return 0;
}
