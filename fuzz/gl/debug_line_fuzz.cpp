// The player hook's debug lines, as an application hands them in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gl/hw/hw_debug_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    char out[512];
    int32_t arguments[kDebugLineArguments];
    hwDebugRewriteLine(line.c_str(), out, sizeof out, arguments);
    return 0;
}
