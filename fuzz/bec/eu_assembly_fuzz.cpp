// Pre-assembled EU code: the input is the directive header and the code
// words behind it, handed over through a create request in a buffer of
// exactly its size. Nothing may stay allocated after the releases; the code
// is the caller's, so it is not expected to pack back as compiled code does.
#include <cstring>

#include "token_stream_compile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzbec::RequestShape shape;
    shape.euAssembly = 1;
    // The first byte picks the client: the GL driver's or another one.
    if (size < 1) return 0;
    shape.clientKind = data[0] & 1 ? SCM_CLIENT_GL : 0x10000;
    fuzzbec::compileWords(data + 1, (size - 1) / 4, shape);
    return 0;
}
