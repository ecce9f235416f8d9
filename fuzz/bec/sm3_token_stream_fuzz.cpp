// Model 1-3 token streams: the input is the stream; its first word becomes a
// vertex or pixel version token of models 1.0-3.0 chosen by its low bits, so
// every input reaches the model 1-3 reader.
#include "token_stream_compile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzzbec::compile(data, size, fuzzbec::sm3Version(data[0]));
    return 0;
}
