// CRC-32 eight bytes at a time: slicing-by-8 tables built at compile time, or
// the Armv8 CRC32 instructions (same polynomial) where the CPU has them.
#include "core/services/utl_crc32.h"

#include <array>
#include <cstring>

#if defined(__aarch64__)
#include <arm_acle.h>
#include <sys/auxv.h>
#ifndef HWCAP_CRC32
#define HWCAP_CRC32 (1 << 7)
#endif
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

// kTables[0] is the byte-wise table; kTables[k][b] is the CRC of byte b
// followed by k zero bytes, which lets eight table reads stand for eight
// byte steps.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t k = 1; k < 8; ++k) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    return t;
}

constexpr Tables kTables = makeTables();

inline uint32_t byteStep(uint32_t crc, uint8_t byte) { return kTables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8); }

uint32_t sliceBy8(uint32_t crc, const uint8_t* p, size_t n) {
    for (; n && (reinterpret_cast<uintptr_t>(p) & 7); --n) crc = byteStep(crc, *p++);
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        lo = __builtin_bswap32(lo);
        hi = __builtin_bswap32(hi);
#endif
        lo ^= crc;
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    }
    for (; n; --n) crc = byteStep(crc, *p++);
    return crc;
}

#if defined(__aarch64__)
__attribute__((target("+crc"))) uint32_t armCrc(uint32_t crc, const uint8_t* p, size_t n) {
    for (; n && (reinterpret_cast<uintptr_t>(p) & 7); --n) crc = __crc32b(crc, *p++);
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t v;
        memcpy(&v, p, 8);
        crc = __crc32d(crc, v);
    }
    for (; n; --n) crc = __crc32b(crc, *p++);
    return crc;
}

using CrcRoutine = uint32_t (*)(uint32_t, const uint8_t*, size_t);

// Chosen once: the instructions are optional in Armv8.0.
CrcRoutine chooseRoutine() { return (getauxval(AT_HWCAP) & HWCAP_CRC32) ? armCrc : sliceBy8; }
#endif

}  // namespace

extern "C" {

uint32_t utlGetCRC32(const void* data, uint32_t length) {
    if (!data || length == 0) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
#if defined(__aarch64__)
    static const CrcRoutine routine = chooseRoutine();
    return ~routine(0xFFFFFFFFu, p, length);
#else
    return ~sliceBy8(0xFFFFFFFFu, p, length);
#endif
}

}  // extern "C"
