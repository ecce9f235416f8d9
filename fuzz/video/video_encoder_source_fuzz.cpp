// The encoders' source conversion over the client's picture parameters:
// the bytes a conversion plans to read and write bound what it does. The
// source and destination are allocated exactly that long, so a read or
// write past the plan is caught; plans the parameters refuse, and pictures
// over 8 MB, are skipped.
//
// Input: byte 0 picks the encoder (23, 37, 38, 42 by its value modulo 4),
// bytes 1-2 the plain-copy length (little-endian), the rest the picture
// parameters (their length as given).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Server/vpm/Video/vpm_encode_input.h"

namespace {

constexpr uint64_t kLargest = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const uint32_t kTypes[4] = {23, 37, 38, 42};
    const uint32_t type = kTypes[data[0] % 4];
    const uint32_t length = data[1] | uint32_t(data[2]) << 8;
    const std::vector<uint8_t> parameters(data + 3, data + size);
    VpmConversion plan;
    if (!vpmi9_PlanConversion(type, parameters.data(), uint32_t(parameters.size()), length, false, &plan)) return 0;
    if (plan.sourceBytes > kLargest || plan.destinationBytes > kLargest) return 0;
    // The conversion itself reads the parameters it trusts: give it exactly
    // the bytes the plan accepted.
    std::vector<uint8_t> source(plan.sourceBytes ? size_t(plan.sourceBytes) : 1, 0x5A);
    std::vector<uint8_t> destination(plan.destinationBytes ? size_t(plan.destinationBytes) : 1, 0);
    VatUploadRecord record{nullptr, nullptr, {}, 0};
    vpmi9_ConvertAndUploadSurface(&record, type, source.data(), destination.data(), parameters.data(), data[0] & 4,
                                  length, nullptr, nullptr);
    if (record.uploadedThroughTemp) {
        fprintf(stderr, "video_encoder_source: uploaded without compressed input\n");
        abort();
    }
    return 0;
}
