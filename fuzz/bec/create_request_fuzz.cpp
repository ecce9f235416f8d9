// Create requests: the first 32 bytes of the input shape the request (client
// kind, request flags, geometry parameter, option word and bytes, a few
// option values, pre-assembled or not), the rest is the program, handed over
// in a buffer of exactly its size. Every allocation must come back.
#include <cstring>

#include "token_stream_compile.h"

namespace {
constexpr uint32_t kKinds[] = {SCM_CLIENT_GL, 0x40008, 0xC0000, 0x10000};
constexpr size_t kHeader = 32;
// Option values the front end and the pipeline read.
constexpr uint32_t kValueSlots[] = {2, 3, 11, 13, 17};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader + 4) return 0;
    fuzzbec::RequestShape shape;
    uint32_t w[8];
    std::memcpy(w, data, sizeof w);
    shape.clientKind = kKinds[w[0] & 3];
    shape.euAssembly = (w[0] >> 2) & 1;
    shape.requestFlags = w[1];
    shape.gsParam = w[2];
    shape.optionWord = uint64_t(w[3]) | uint64_t(w[4]) << 32;
    std::memcpy(shape.optionBits, &w[5], 3);
    for (uint32_t k = 0; k < sizeof kValueSlots / sizeof kValueSlots[0]; ++k)
        shape.optionValues[kValueSlots[k]] = uint8_t(w[6] >> (4 * k)) & 0xF;
    const size_t n = (size - kHeader) / 4;
    fuzzbec::compileWords(data + kHeader, n, shape);
    return 0;
}
