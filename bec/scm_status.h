// Status codes, allocation tags and the export marker of the shader back end.
#pragma once

#include <cstdint>

// Internal routines return a status: 0 or positive is success. A failing
// step's code is passed up unchanged.
constexpr int32_t SCM_OK = 0;
constexpr int32_t SCM_E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr int32_t SCM_E_INVALIDARG = int32_t(0x80070057);
constexpr int32_t SCM_E_UNEXPECTED = int32_t(0x8000FFFF);

inline bool scmFailed(int32_t status) { return status < 0; }

// Four characters in memory order, lowest byte first.
constexpr uint32_t scmTag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// Every allocation through a context.
constexpr uint32_t SCM_TAG_CONTEXT = scmTag('D', 'V', 'Y', '1');
// The default grow callback's first allocation and the block heap's own blocks.
constexpr uint32_t SCM_TAG_HEAP = scmTag('D', 'V', 'Y', ' ');

#define SCM_EXPORT extern "C" __attribute__((visibility("default")))
