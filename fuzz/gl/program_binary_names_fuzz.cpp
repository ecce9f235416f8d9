// The list of capture names a program binary carries after the library's
// part, as an application hands it back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gl/shader/program_binary_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // A copy of exactly the part: a read past it is a fault the sanitizer sees.
    std::vector<uint8_t> part(data, data + size);
    std::vector<const char*> names;
    if (!readXfbNamesPart(part.data(), uint32_t(part.size()), &names)) return 0;
    // What is read writes back to the same bytes.
    const uint32_t length = xfbNamesPartLength(names.data(), uint32_t(names.size()));
    if (names.empty()) return 0;
    if (length != part.size()) __builtin_trap();
    std::vector<uint8_t> again(length);
    writeXfbNamesPart(names.data(), uint32_t(names.size()), again.data());
    if (again != part) __builtin_trap();
    return 0;
}
