// Model 4/5 token streams: the input is the program; its first word becomes
// a version token of the six program types and models 4.0-5.1 chosen by its
// low bits, so every input reaches the model 4/5 reader.
#include "token_stream_compile.h"

namespace {
constexpr uint32_t kMinors[] = {0x40, 0x41, 0x50, 0x51};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t type = data[0] % 6, version = kMinors[(data[0] / 6) % 4];
    fuzzbec::compile(data, size, type << 16 | version);
    return 0;
}
