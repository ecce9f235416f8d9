// Array-element names of program resources, as an application writes them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gl/shader/resource_array_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    uint32_t base = 0, index = 0;
    bool indexed = false;
    if (parseResourceArrayName(name.c_str(), &base, &index, &indexed) && base > name.size()) __builtin_trap();
    return 0;
}
