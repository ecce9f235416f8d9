// Types and status words shared by every module of the core.
#pragma once

#include <cstddef>
#include <cstdint>

// Marks a symbol that leaves the library (the build hides everything else; the
// per-library version script decides what finally stays in the dynamic table).
#define CORE_EXPORT __attribute__((visibility("default")))

// Status words of the core. Negative values (as int32) are failures.
using CORE_STATUS = uint32_t;
constexpr CORE_STATUS CORE_OK = 0;
constexpr CORE_STATUS CORE_ERR_NOT_AVAILABLE = 0x80000001u;  // not available on this platform
constexpr CORE_STATUS CORE_ERR_OUT_OF_MEMORY = 0x80000002u;
constexpr CORE_STATUS CORE_ERR_REFUSED = 0x80000003u;     // request refused
constexpr CORE_STATUS CORE_ERR_FAILED = 0x80000008u;      // kernel, lookup or command-space failure
constexpr CORE_STATUS CORE_ERR_STILL_BUSY = 0x8876021Cu;  // allocation busy and the caller asked not to wait

inline bool coreFailed(CORE_STATUS s) { return static_cast<int32_t>(s) < 0; }

// Boxes and rectangles: right, bottom and back are exclusive.
struct CIL2_BOX {
    int32_t left, top, right, bottom, front, back;
};
struct CIL2_RECT {
    int32_t left, top, right, bottom;
};
static_assert(sizeof(CIL2_BOX) == 24 && sizeof(CIL2_RECT) == 16);

// Four ASCII characters in memory order, as passed with every heap allocation.
constexpr uint32_t coreTag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
