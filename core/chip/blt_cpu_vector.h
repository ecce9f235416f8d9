// The 16-byte vector operations of the CPU copy's line kernels, once for
// x86-64 (SSE2) and once for 64-bit Arm (NEON), operation for operation, so
// that both targets run the same kernels: unaligned loads, stores of two
// registers to 32 consecutive bytes (non-temporal when streaming), and the
// interleaving (zip) and de-interleaving (unzip) of 16, 32 and 64-bit
// elements of two registers; and a prefetch of a line to be read.
//
// zipLo(a, b) = a0 b0 a1 b1 ... of the low halves, zipHi the same of the high
// halves; unzipLo(a, b) = the even elements of a then of b, unzipHi the odd
// ones. The 64-bit unzips are the zips.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define BLT_CPU_VECTOR 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define BLT_CPU_VECTOR 1
#else
#define BLT_CPU_VECTOR 0
#endif

#if BLT_CPU_VECTOR
namespace bltvec {

#if defined(__SSE2__)

using V = __m128i;

// Fetches the line at p into the caches ahead of its use. (A loop of
// nothing but compiler prefetch built-ins may be dropped as one without
// effect.)
inline void prefetch(const void* p) { __asm__ volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p))); }

inline V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Streaming stores need a 16-byte aligned destination.
template <bool Stream>
inline void storePair(uint8_t* p, V a, V b) {
    if constexpr (Stream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), b);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), b);
    }
}
// Orders the streamed stores before whatever follows.
inline void streamFence() { _mm_sfence(); }

inline V zipLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
inline V zipHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
inline V zipLo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
inline V zipHi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
inline V zipLo64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
inline V zipHi64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
inline V unzipLo32(V a, V b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline V unzipHi32(V a, V b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
// The even 16-bit elements into the low half, the odd ones into the high.
inline V evensOdds16(V a) {
    a = _mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 1, 2, 0));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0));
}
inline V unzipLo16(V a, V b) { return _mm_unpacklo_epi64(evensOdds16(a), evensOdds16(b)); }
inline V unzipHi16(V a, V b) { return _mm_unpackhi_epi64(evensOdds16(a), evensOdds16(b)); }

#else  // 64-bit Arm

using V = uint8x16_t;

inline void prefetch(const void* p) { __asm__ volatile("prfm pldl1keep, %0" : : "Q"(*static_cast<const char*>(p))); }

inline V load(const uint8_t* p) { return vld1q_u8(p); }

// A non-temporal pair store: STNP of two registers.
template <bool Stream>
inline void storePair(uint8_t* p, V a, V b) {
    if constexpr (Stream) {
        __asm__ volatile("stnp %q0, %q1, [%2]" : : "w"(a), "w"(b), "r"(p) : "memory");
    } else {
        vst1q_u8(p, a);
        vst1q_u8(p + 16, b);
    }
}
inline void streamFence() { __asm__ volatile("dmb ishst" : : : "memory"); }

// One NEON operation on two registers viewed as lanes of `bits` bits.
#define BLT_NEON_PAIR(name, op, bits)                                                                      \
    inline V name(V a, V b) {                                                                              \
        return vreinterpretq_u8_u##bits(op(vreinterpretq_u##bits##_u8(a), vreinterpretq_u##bits##_u8(b))); \
    }
BLT_NEON_PAIR(zipLo16, vzip1q_u16, 16)
BLT_NEON_PAIR(zipHi16, vzip2q_u16, 16)
BLT_NEON_PAIR(zipLo32, vzip1q_u32, 32)
BLT_NEON_PAIR(zipHi32, vzip2q_u32, 32)
BLT_NEON_PAIR(zipLo64, vzip1q_u64, 64)
BLT_NEON_PAIR(zipHi64, vzip2q_u64, 64)
BLT_NEON_PAIR(unzipLo32, vuzp1q_u32, 32)
BLT_NEON_PAIR(unzipHi32, vuzp2q_u32, 32)
BLT_NEON_PAIR(unzipLo16, vuzp1q_u16, 16)
BLT_NEON_PAIR(unzipHi16, vuzp2q_u16, 16)
#undef BLT_NEON_PAIR

#endif

}  // namespace bltvec
#endif
