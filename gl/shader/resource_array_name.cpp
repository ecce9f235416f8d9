#include "gl/shader/resource_array_name.h"

#include <cstring>

bool parseResourceArrayName(const char* name, uint32_t* baseLength, uint32_t* arrayIndex, bool* hasIndex) {
    const size_t length = name ? strlen(name) : 0;
    *baseLength = uint32_t(length);
    *arrayIndex = 0;
    *hasIndex = false;
    if (length <= 3 || name[length - 1] != ']') return true;
    const char* open = strrchr(name, '[');
    if (!open) return false;
    const char* digits = open + 1;
    const size_t count = size_t(name + length - 1 - digits);
    if (count > 1 && digits[0] == '0') return false;
    uint64_t index = 0;
    for (size_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        index = index * 10 + uint64_t(digits[i] - '0');
        if (index > 0xFFFFFFFFu) return false;
    }
    *baseLength = uint32_t(open - name);
    *arrayIndex = uint32_t(index);
    *hasIndex = true;
    return true;
}
