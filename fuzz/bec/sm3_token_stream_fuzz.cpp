// Model 1-3 token streams: the input is the stream; its first word becomes a
// vertex or pixel version token of models 1.0-3.0 chosen by its low bits, so
// every input reaches the model 1-3 reader.
#include "token_stream_compile.h"

namespace {
constexpr uint32_t kVersions[] = {0xFFFE0100, 0xFFFE0101, 0xFFFE0200, 0xFFFE0300, 0xFFFF0101,
                                  0xFFFF0103, 0xFFFF0104, 0xFFFF0200, 0xFFFF0300};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzzbec::compile(data, size, kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])]);
    return 0;
}
