#include "gl/shader/program_binary_names.h"

#include <cstring>

uint32_t xfbNamesPartLength(const char* const* names, uint32_t count) {
    if (!names || !count) return 0;
    uint64_t length = sizeof(uint32_t);
    for (uint32_t i = 0; i < count; ++i) length += strlen(names[i] ? names[i] : "") + 1;
    // A list too long for the blob's 32-bit lengths is not carried.
    return length <= UINT32_MAX / 2 ? uint32_t(length) : 0;
}

void writeXfbNamesPart(const char* const* names, uint32_t count, uint8_t* out) {
    memcpy(out, &count, sizeof count);
    uint8_t* at = out + sizeof count;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = names[i] ? names[i] : "";
        const size_t n = strlen(name) + 1;
        memcpy(at, name, n);
        at += n;
    }
}

bool readXfbNamesPart(const uint8_t* part, uint32_t length, std::vector<const char*>* names) {
    names->clear();
    uint32_t count = 0;
    if (!part || length < sizeof count) return false;
    memcpy(&count, part, sizeof count);
    // Every name takes at least its zero byte.
    if (count > length - sizeof count) return false;
    names->reserve(count);
    uint32_t at = sizeof count;
    for (uint32_t i = 0; i < count; ++i) {
        const void* end = memchr(part + at, 0, length - at);
        if (!end) return false;
        names->push_back(reinterpret_cast<const char*>(part + at));
        at = uint32_t(static_cast<const uint8_t*>(end) - part) + 1;
    }
    return at == length;
}
