// Portable word copies, compares and bit scans, and the byte copy that
// keeps clear of the string-move instruction's slow case.
#include <cstring>

#include "core/services/cpum_maths.h"

extern "C" {

uint32_t* cpumMemCopy_clang(uint32_t* dst, const uint32_t* src, uint32_t count) {
    std::memcpy(dst, src, size_t(count) * sizeof(uint32_t));
    return dst + count;
}

void* cpumMemCopyQDW_clang(void* dst, const void* src, uint32_t count) {
    std::memcpy(dst, src, size_t(count) * 16);
    return static_cast<uint8_t*>(dst) + size_t(count) * 16;
}

uint32_t cpumMemCopyCmp_clang(uint32_t* dst, const uint32_t* src, uint32_t count) {
    uint32_t differed = 0;
    for (uint32_t i = count; i-- > 0;) {
        if (dst[i] != src[i]) {
            dst[i] = src[i];
            differed = 1;
        }
    }
    return differed;
}

uint32_t cpumMemCmpXhg_clang(uint32_t* a, uint32_t* b, uint32_t count) {
    uint32_t differed = 0;
    for (uint32_t i = count; i-- > 0;) {
        if (a[i] != b[i]) {
            const uint32_t t = a[i];
            a[i] = b[i];
            b[i] = t;
            differed = 1;
        }
    }
    return differed;
}

uint32_t* cpumMemSet_clang(uint32_t* p, uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) p[i] = value;
    return p + count;
}

void* cpumCopyBytes(void* dst, const void* src, size_t bytes) {
    constexpr size_t kPiece = 2048;
    constexpr uintptr_t kLine = 64;
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    const bool overlap = d < s + bytes && s < d + bytes;
    if (bytes <= kPiece || overlap || ((uintptr_t(d) - uintptr_t(s)) & (kLine - 1)) == 0)
        return std::memmove(dst, src, bytes);
    for (size_t at = 0; at < bytes; at += kPiece) {
        size_t piece = bytes - at < kPiece ? bytes - at : kPiece;
        // A copy the compiler knows to be at most 2 KB it writes in place as
        // a string move (`rep movsq`), the very instruction these pieces are
        // to keep clear of: the empty statement hides the bound, so the
        // library's vector loop does the piece.
        __asm__("" : "+r"(piece));
        std::memcpy(d + at, s + at, piece);
    }
    return dst;
}

uint32_t cpumBSF_clang(uint32_t x) { return x ? uint32_t(__builtin_ctz(x)) : 0; }

uint32_t cpumBSR_clang(uint32_t x) { return x ? uint32_t(__builtin_clz(x)) : 0; }

}  // extern "C"
