// Model 4/5 token streams: the input is the program; its first word becomes
// a version token of the six program types and models 4.0-5.1 chosen by its
// low bits, so every input reaches the model 4/5 reader.
#include "token_stream_compile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzzbec::compile(data, size, fuzzbec::sm4Version(data[0]));
    return 0;
}
