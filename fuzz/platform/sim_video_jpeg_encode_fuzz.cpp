// The simulated video engine's JPEG encode jobs: an arbitrary descriptor
// (its words and quantisation tables), code-word table and source, handed
// over as the JPEG encode device's words would hand them. The input's first
// 512 bytes are the descriptor's (zero-filled to its 6,144 bytes), the next
// 1,408 the code-word table, the rest the source (zero-filled to 256 KiB);
// dword 2 is written with a 64 KiB output and then the source, dword 14
// with the table. A picture either codes or stops with a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kinterface/sim_video_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kDescriptorBytes = 6144, kDescriptorInput = 512, kTableBytes = 1408;
    constexpr size_t kSourceBytes = 256 * 1024, kOutputBytes = 64 * 1024;
    std::vector<uint8_t> descriptor(kDescriptorBytes, 0), table(kTableBytes, 0), source(kSourceBytes, 0);
    std::vector<uint8_t> output(kOutputBytes, 0);
    size_t at = std::min(size, kDescriptorInput);
    std::memcpy(descriptor.data(), data, at);
    const size_t tableBytes = std::min(size - at, kTableBytes);
    std::memcpy(table.data(), data + at, tableBytes);
    at += tableBytes;
    std::memcpy(source.data(), data + at, std::min(size - at, kSourceBytes));

    simgpu::VideoDecodeJob job;
    job.kind = 132;
    job.descriptor = {descriptor.data(), descriptor.size()};
    const std::pair<const uint8_t*, simgpu::VideoSpan> writes[] = {
        {descriptor.data() + 4 * 2, {output.data(), output.size()}},
        {descriptor.data() + 4 * 2, {source.data(), source.size()}},
        {descriptor.data() + 4 * 14, {table.data(), table.size()}},
    };
    for (const auto& w : writes) {
        job.addressWrites[w.first] = w.second;
        job.addressWriteOrder.push_back(w);
    }
    simgpu::VideoFault fault;
    simgpu::encodeJpegPicture(job, fault);
    return 0;
}
