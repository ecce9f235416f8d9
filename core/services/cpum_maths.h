// CPU-side arithmetic of the core behind a table of process-wide function
// pointers, so that processor-specific versions can be installed at start-up.
// cpumInitialize installs the portable versions (suffix "_clang"); callers
// call a pointer directly or a wrapper without suffix or ending in "_align".
//
// Type letters in a name give the type of the result and then of the
// operands (f float, d double). Mixed operations widen float operands and
// compute in double; the result is rounded to its type once. Matrices are
// row-major: the element of row r and column c is at index 4r + c. Every
// matrix and vector routine may be given the same record as input and output.
#pragma once

#include <cstddef>
#include <cstdint>

struct T4x4_tag {
    float m[16];
};
struct T4x4_double_tag {
    double m[16];
};
struct V3_tag {
    float v[3];
};
struct V4_tag {
    float v[4];
};

typedef uint32_t (*PFN_CPUM_MEMCOPYCMP)(uint32_t* dst, const uint32_t* src, uint32_t count);
typedef uint32_t (*PFN_CPUM_MEMCMPXHG)(uint32_t* a, uint32_t* b, uint32_t count);
typedef uint32_t* (*PFN_CPUM_MEMCOPY)(uint32_t* dst, const uint32_t* src, uint32_t count);
typedef void* (*PFN_CPUM_MEMCOPYQDW)(void* dst, const void* src, uint32_t count);
typedef uint32_t* (*PFN_CPUM_MEMSET)(uint32_t* p, uint32_t value, uint32_t count);
typedef void (*PFN_CPUM_MATRIX_FF)(T4x4_tag* out, const T4x4_tag* in);
typedef void (*PFN_CPUM_MATRIX_FD)(T4x4_tag* out, const T4x4_double_tag* in);
typedef void (*PFN_CPUM_MATRIX_DD)(T4x4_double_tag* out, const T4x4_double_tag* in);
typedef void (*PFN_CPUM_MATRIX_FFF)(T4x4_tag* out, const T4x4_tag* a, const T4x4_tag* b);
typedef void (*PFN_CPUM_MATRIX_DDD)(T4x4_double_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b);
typedef void (*PFN_CPUM_MATRIX_FDD)(T4x4_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b);
typedef void (*PFN_CPUM_MATRIX_DFF)(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_tag* b);
typedef void (*PFN_CPUM_MATRIX_DFD)(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_double_tag* b);
typedef void (*PFN_CPUM_MATRIX_FFD)(T4x4_tag* out, const T4x4_tag* a, const T4x4_double_tag* b);
typedef void (*PFN_CPUM_V3BYMATRIX)(V3_tag* out, const V3_tag* v, const T4x4_tag* m);
typedef void (*PFN_CPUM_V4BYMATRIX)(V4_tag* out, const V4_tag* v, const T4x4_tag* m);
typedef void (*PFN_CPUM_NORMALIZEV3)(V3_tag* out, const V3_tag* in);
typedef float (*PFN_CPUM_POW)(float base, float exponent);
typedef float (*PFN_CPUM_EXP)(float x);

extern "C" {

// ---- The table. Each "_align" pointer holds the same routine as its plain twin.
extern PFN_CPUM_MEMCOPYCMP pfnMemCopyCmpDW;
extern PFN_CPUM_MEMCMPXHG pfnMemCmpXhgDW;
extern PFN_CPUM_MEMCOPY pfnMemCopyDW;
extern PFN_CPUM_MEMCOPYQDW pfnMemCopyQDW_align;
extern PFN_CPUM_MEMCOPYQDW pfnMemCopyQDW_unaligned;
extern PFN_CPUM_MEMSET pfnMemSetDW;  // no version is installed
extern PFN_CPUM_MATRIX_FF pfnMatrixCopyByCol_ff, pfnMatrixCopyByCol_ff_align;
extern PFN_CPUM_MATRIX_FD pfnMatrixCopyByCol_fd, pfnMatrixCopyByCol_fd_align;
extern PFN_CPUM_MATRIX_FFF pfnMatrixProduct_fff, pfnMatrixProduct_fff_align;
extern PFN_CPUM_MATRIX_DDD pfnMatrixProduct_ddd, pfnMatrixProduct_ddd_align;
extern PFN_CPUM_MATRIX_FDD pfnMatrixProduct_fdd, pfnMatrixProduct_fdd_align;
extern PFN_CPUM_MATRIX_DFF pfnMatrixProduct_dff, pfnMatrixProduct_dff_align;
extern PFN_CPUM_MATRIX_DFD pfnMatrixProduct_dfd, pfnMatrixProduct_dfd_align;
extern PFN_CPUM_MATRIX_FFD pfnMatrixProduct_ffd, pfnMatrixProduct_ffd_align;
extern PFN_CPUM_MATRIX_FFF pfnMatrixProduct2Trans_fff, pfnMatrixProduct2Trans_fff_align;
extern PFN_CPUM_MATRIX_DDD pfnMatrixProduct2Trans_ddd, pfnMatrixProduct2Trans_ddd_align;
extern PFN_CPUM_MATRIX_FDD pfnMatrixProduct2Trans_fdd, pfnMatrixProduct2Trans_fdd_align;
extern PFN_CPUM_MATRIX_DFF pfnMatrixProduct2Trans_dff, pfnMatrixProduct2Trans_dff_align;
extern PFN_CPUM_MATRIX_DFD pfnMatrixProduct2Trans_dfd, pfnMatrixProduct2Trans_dfd_align;
extern PFN_CPUM_MATRIX_FFD pfnMatrixProduct2Trans_ffd, pfnMatrixProduct2Trans_ffd_align;
extern PFN_CPUM_MATRIX_FF pfnMatrixInverse_ff, pfnMatrixInverse_ff_align;
extern PFN_CPUM_MATRIX_DD pfnMatrixInverse_dd, pfnMatrixInverse_dd_align;
extern PFN_CPUM_MATRIX_FD pfnMatrixInverse_fd, pfnMatrixInverse_fd_align;
extern PFN_CPUM_V3BYMATRIX pfnMatrixV3By3x3, pfnMatrixV3By4x3;
extern PFN_CPUM_V4BYMATRIX pfnMatrixV4By4x4, pfnMatrixV4By4x4Trans;
extern PFN_CPUM_NORMALIZEV3 pfnNormalizeV3;
extern PFN_CPUM_POW pfnPow;
extern PFN_CPUM_EXP pfnExp;

// Installs the portable versions into the table; returns 0. The table holds
// them from the start as well, so a call before initialisation is safe.
uint32_t cpumInitialize(void);

// ---- Portable versions.
void cpumMatrixCopyByCol_ff_clang(T4x4_tag* out, const T4x4_tag* in);  // out = transpose of in
void cpumMatrixCopyByCol_fd_clang(T4x4_tag* out, const T4x4_double_tag* in);

// out = A x B
void cpumMatrixProduct_fff_clang(T4x4_tag* out, const T4x4_tag* a, const T4x4_tag* b);
void cpumMatrixProduct_ddd_clang(T4x4_double_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b);
void cpumMatrixProduct_fdd_clang(T4x4_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b);
void cpumMatrixProduct_dff_clang(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_tag* b);
void cpumMatrixProduct_dfd_clang(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_double_tag* b);
void cpumMatrixProduct_ffd_clang(T4x4_tag* out, const T4x4_tag* a, const T4x4_double_tag* b);

// out = transpose of (A x B)
void cpumMatrixProduct2Trans_fff_clang(T4x4_tag* out, const T4x4_tag* a, const T4x4_tag* b);
void cpumMatrixProduct2Trans_ddd_clang(T4x4_double_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b);
void cpumMatrixProduct2Trans_fdd_clang(T4x4_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b);
void cpumMatrixProduct2Trans_dff_clang(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_tag* b);
void cpumMatrixProduct2Trans_dfd_clang(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_double_tag* b);
void cpumMatrixProduct2Trans_ffd_clang(T4x4_tag* out, const T4x4_tag* a, const T4x4_double_tag* b);

// out = inverse of in; the identity when the determinant is exactly 0.
void cpumMatrixInverse_ff_clang(T4x4_tag* out, const T4x4_tag* in);
void cpumMatrixInverse_dd_clang(T4x4_double_tag* out, const T4x4_double_tag* in);
void cpumMatrixInverse_fd_clang(T4x4_tag* out, const T4x4_double_tag* in);  // computed in double

// Row vector times matrix: out[j] = v0 M[0][j] + v1 M[1][j] + v2 M[2][j] (+ M[3][j] for 4x3).
void cpumMatrixV3By3x3_clang(V3_tag* out, const V3_tag* v, const T4x4_tag* m);
void cpumMatrixV3By4x3_clang(V3_tag* out, const V3_tag* v, const T4x4_tag* m);
void cpumMatrixV4By4x4_clang(V4_tag* out, const V4_tag* v, const T4x4_tag* m);       // out[j] = sum v[k] M[k][j]
void cpumMatrixV4By4x4Trans_clang(V4_tag* out, const V4_tag* v, const T4x4_tag* m);  // out[j] = sum v[k] M[j][k]
// Single precision; a vector of zero length is left as it is.
void cpumNormalizeV3_clang(V3_tag* out, const V3_tag* in);
float cpumPow_clang(float base, float exponent);
float cpumExp_clang(float x);

uint32_t* cpumMemCopy_clang(uint32_t* dst, const uint32_t* src, uint32_t count);  // returns dst + count
void* cpumMemCopyQDW_clang(void* dst, const void* src, uint32_t count);           // 16-byte units
// Makes dst equal to src from the last word down; 1 when any word differed.
uint32_t cpumMemCopyCmp_clang(uint32_t* dst, const uint32_t* src, uint32_t count);
// Exchanges every pair of differing words (last to first); 1 when any differed.
uint32_t cpumMemCmpXhg_clang(uint32_t* a, uint32_t* b, uint32_t count);
uint32_t* cpumMemSet_clang(uint32_t* p, uint32_t value, uint32_t count);  // returns p + count
// memmove of bytes, as fast whatever the two addresses' offsets in a cache
// line: the C library's copies past about 2 KB use the string-move
// instruction, which some cores (AMD's Zen 3 among them) run 15 to 30
// times slower when the destination and source lie at different offsets
// within 64 bytes (a 16 KB read-back from a page-aligned buffer into a
// 16-byte-aligned one: 5.4 us against 0.17 us). Such copies go in 2 KB
// pieces, which take the library's vector loop. Returns dst.
void* cpumCopyBytes(void* dst, const void* src, size_t bytes);
uint32_t cpumBSF_clang(uint32_t x);  // lowest set bit (0-31); 0 for 0
uint32_t cpumBSR_clang(uint32_t x);  // zero bits above the highest set bit; 0 for 0

// ---- Wrappers through the table.
uint32_t cpumMemCopyCmp(uint32_t* dst, const uint32_t* src, uint32_t count);
uint32_t cpumMemCmpXhg(uint32_t* a, uint32_t* b, uint32_t count);
void* cpumMemCpyQDwUnaligned(void* dst, const void* src, uint32_t count);
void cpumMatrixCopyByCol_ff_align(T4x4_tag* out, const T4x4_tag* in);
void cpumMatrixCopyByCol_fd_align(T4x4_tag* out, const T4x4_double_tag* in);
void cpumMatrixInverse_fd_align(T4x4_tag* out, const T4x4_double_tag* in);
void cpumMatrixInverse_dd_align(T4x4_double_tag* out, const T4x4_double_tag* in);
void cpumMatrixProduct_dfd_align(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_double_tag* b);
void cpumMatrixProduct_dff_align(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_tag* b);
void cpumMatrixProduct2Trans_ffd_align(T4x4_tag* out, const T4x4_tag* a, const T4x4_double_tag* b);
void cpumMatrixV3By3x3(V3_tag* out, const V3_tag* v, const T4x4_tag* m);
void cpumMatrixV3By4x3(V3_tag* out, const V3_tag* v, const T4x4_tag* m);
void cpumMatrixV4By4x4Trans(V4_tag* out, const V4_tag* v, const T4x4_tag* m);
void cpumNormalizeV3(V3_tag* out, const V3_tag* in);
void cpumPow(float* result, float base, float exponent);

}  // extern "C"
