// The simulated decode engine's JPEG pictures: an arbitrary descriptor
// (quantisation tables and Huffman trees included) and scan, handed over as
// the driver's words would hand them. The input's first 3,072 bytes are the
// descriptor's allocation (zero-filled to its 6,144 bytes), the rest the
// scan; the descriptor's address words name the scan, its Huffman area and
// a 256 KiB output surface. A picture either decodes or stops with a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kinterface/sim_video_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kDescriptorBytes = 6144, kInput = 3072, kTargetBytes = 256 * 1024;
    std::vector<uint8_t> descriptor(kDescriptorBytes, 0);
    const size_t head = size < kInput ? size : kInput;
    std::memcpy(descriptor.data(), data, head);
    std::vector<uint8_t> scan(data + head, data + size);
    scan.resize(scan.size() + 8, 0);
    std::vector<uint8_t> target(kTargetBytes, 0);

    simgpu::VideoDecodeJob job;
    job.kind = 9;
    job.descriptor = {descriptor.data(), descriptor.size()};
    job.fetches.push_back({{scan.data(), scan.size()}, uint32_t(scan.size())});
    job.addressWrites[descriptor.data() + 4 * 10] = {scan.data(), scan.size()};
    job.addressWrites[descriptor.data() + 4 * 14] = {descriptor.data() + 1024, kDescriptorBytes - 1024};
    job.addressWrites[descriptor.data() + 4 * 34] = {target.data(), target.size()};
    simgpu::VideoFault fault;
    simgpu::decodeJpegPicture(job, fault);
    return 0;
}
