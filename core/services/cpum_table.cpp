// The process-wide table of maths routines and the wrappers that call through
// it. Processor-specific versions would be chosen in cpumInitialize; this
// platform installs the portable ones.
#include "core/services/cpum_maths.h"

#include <mutex>

namespace {

std::mutex g_tableLock;

template <typename Fn>
void install(Fn& slot, Fn fn) {
    if (slot != fn) slot = fn;
}

}  // namespace

extern "C" {

PFN_CPUM_MEMCOPYCMP pfnMemCopyCmpDW = cpumMemCopyCmp_clang;
PFN_CPUM_MEMCMPXHG pfnMemCmpXhgDW = cpumMemCmpXhg_clang;
PFN_CPUM_MEMCOPY pfnMemCopyDW = cpumMemCopy_clang;
PFN_CPUM_MEMCOPYQDW pfnMemCopyQDW_align = cpumMemCopyQDW_clang;
PFN_CPUM_MEMCOPYQDW pfnMemCopyQDW_unaligned = cpumMemCopyQDW_clang;
PFN_CPUM_MEMSET pfnMemSetDW = nullptr;
PFN_CPUM_MATRIX_FF pfnMatrixCopyByCol_ff = cpumMatrixCopyByCol_ff_clang;
PFN_CPUM_MATRIX_FF pfnMatrixCopyByCol_ff_align = cpumMatrixCopyByCol_ff_clang;
PFN_CPUM_MATRIX_FD pfnMatrixCopyByCol_fd = cpumMatrixCopyByCol_fd_clang;
PFN_CPUM_MATRIX_FD pfnMatrixCopyByCol_fd_align = cpumMatrixCopyByCol_fd_clang;
PFN_CPUM_MATRIX_FFF pfnMatrixProduct_fff = cpumMatrixProduct_fff_clang;
PFN_CPUM_MATRIX_FFF pfnMatrixProduct_fff_align = cpumMatrixProduct_fff_clang;
PFN_CPUM_MATRIX_DDD pfnMatrixProduct_ddd = cpumMatrixProduct_ddd_clang;
PFN_CPUM_MATRIX_DDD pfnMatrixProduct_ddd_align = cpumMatrixProduct_ddd_clang;
PFN_CPUM_MATRIX_FDD pfnMatrixProduct_fdd = cpumMatrixProduct_fdd_clang;
PFN_CPUM_MATRIX_FDD pfnMatrixProduct_fdd_align = cpumMatrixProduct_fdd_clang;
PFN_CPUM_MATRIX_DFF pfnMatrixProduct_dff = cpumMatrixProduct_dff_clang;
PFN_CPUM_MATRIX_DFF pfnMatrixProduct_dff_align = cpumMatrixProduct_dff_clang;
PFN_CPUM_MATRIX_DFD pfnMatrixProduct_dfd = cpumMatrixProduct_dfd_clang;
PFN_CPUM_MATRIX_DFD pfnMatrixProduct_dfd_align = cpumMatrixProduct_dfd_clang;
PFN_CPUM_MATRIX_FFD pfnMatrixProduct_ffd = cpumMatrixProduct_ffd_clang;
PFN_CPUM_MATRIX_FFD pfnMatrixProduct_ffd_align = cpumMatrixProduct_ffd_clang;
PFN_CPUM_MATRIX_FFF pfnMatrixProduct2Trans_fff = cpumMatrixProduct2Trans_fff_clang;
PFN_CPUM_MATRIX_FFF pfnMatrixProduct2Trans_fff_align = cpumMatrixProduct2Trans_fff_clang;
PFN_CPUM_MATRIX_DDD pfnMatrixProduct2Trans_ddd = cpumMatrixProduct2Trans_ddd_clang;
PFN_CPUM_MATRIX_DDD pfnMatrixProduct2Trans_ddd_align = cpumMatrixProduct2Trans_ddd_clang;
PFN_CPUM_MATRIX_FDD pfnMatrixProduct2Trans_fdd = cpumMatrixProduct2Trans_fdd_clang;
PFN_CPUM_MATRIX_FDD pfnMatrixProduct2Trans_fdd_align = cpumMatrixProduct2Trans_fdd_clang;
PFN_CPUM_MATRIX_DFF pfnMatrixProduct2Trans_dff = cpumMatrixProduct2Trans_dff_clang;
PFN_CPUM_MATRIX_DFF pfnMatrixProduct2Trans_dff_align = cpumMatrixProduct2Trans_dff_clang;
PFN_CPUM_MATRIX_DFD pfnMatrixProduct2Trans_dfd = cpumMatrixProduct2Trans_dfd_clang;
PFN_CPUM_MATRIX_DFD pfnMatrixProduct2Trans_dfd_align = cpumMatrixProduct2Trans_dfd_clang;
PFN_CPUM_MATRIX_FFD pfnMatrixProduct2Trans_ffd = cpumMatrixProduct2Trans_ffd_clang;
PFN_CPUM_MATRIX_FFD pfnMatrixProduct2Trans_ffd_align = cpumMatrixProduct2Trans_ffd_clang;
PFN_CPUM_MATRIX_FF pfnMatrixInverse_ff = cpumMatrixInverse_ff_clang;
PFN_CPUM_MATRIX_FF pfnMatrixInverse_ff_align = cpumMatrixInverse_ff_clang;
PFN_CPUM_MATRIX_DD pfnMatrixInverse_dd = cpumMatrixInverse_dd_clang;
PFN_CPUM_MATRIX_DD pfnMatrixInverse_dd_align = cpumMatrixInverse_dd_clang;
PFN_CPUM_MATRIX_FD pfnMatrixInverse_fd = cpumMatrixInverse_fd_clang;
PFN_CPUM_MATRIX_FD pfnMatrixInverse_fd_align = cpumMatrixInverse_fd_clang;
PFN_CPUM_V3BYMATRIX pfnMatrixV3By3x3 = cpumMatrixV3By3x3_clang;
PFN_CPUM_V3BYMATRIX pfnMatrixV3By4x3 = cpumMatrixV3By4x3_clang;
PFN_CPUM_V4BYMATRIX pfnMatrixV4By4x4 = cpumMatrixV4By4x4_clang;
PFN_CPUM_V4BYMATRIX pfnMatrixV4By4x4Trans = cpumMatrixV4By4x4Trans_clang;
PFN_CPUM_NORMALIZEV3 pfnNormalizeV3 = cpumNormalizeV3_clang;
PFN_CPUM_POW pfnPow = cpumPow_clang;
PFN_CPUM_EXP pfnExp = cpumExp_clang;

uint32_t cpumInitialize(void) {
    // Every server installs the table: the first under the lock, and later
    // ones find every pointer in place and write nothing, so servers starting
    // on other threads never race on them.
    const std::lock_guard<std::mutex> hold(g_tableLock);
    install(pfnMemCopyCmpDW, cpumMemCopyCmp_clang);
    install(pfnMemCmpXhgDW, cpumMemCmpXhg_clang);
    install(pfnMemCopyDW, cpumMemCopy_clang);
    install(pfnMemCopyQDW_align, cpumMemCopyQDW_clang);
    install(pfnMemCopyQDW_unaligned, cpumMemCopyQDW_clang);
    install(pfnMatrixCopyByCol_ff, cpumMatrixCopyByCol_ff_clang);
    install(pfnMatrixCopyByCol_ff_align, cpumMatrixCopyByCol_ff_clang);
    install(pfnMatrixCopyByCol_fd, cpumMatrixCopyByCol_fd_clang);
    install(pfnMatrixCopyByCol_fd_align, cpumMatrixCopyByCol_fd_clang);
    install(pfnMatrixProduct_fff, cpumMatrixProduct_fff_clang);
    install(pfnMatrixProduct_fff_align, cpumMatrixProduct_fff_clang);
    install(pfnMatrixProduct_ddd, cpumMatrixProduct_ddd_clang);
    install(pfnMatrixProduct_ddd_align, cpumMatrixProduct_ddd_clang);
    install(pfnMatrixProduct_fdd, cpumMatrixProduct_fdd_clang);
    install(pfnMatrixProduct_fdd_align, cpumMatrixProduct_fdd_clang);
    install(pfnMatrixProduct_dff, cpumMatrixProduct_dff_clang);
    install(pfnMatrixProduct_dff_align, cpumMatrixProduct_dff_clang);
    install(pfnMatrixProduct_dfd, cpumMatrixProduct_dfd_clang);
    install(pfnMatrixProduct_dfd_align, cpumMatrixProduct_dfd_clang);
    install(pfnMatrixProduct_ffd, cpumMatrixProduct_ffd_clang);
    install(pfnMatrixProduct_ffd_align, cpumMatrixProduct_ffd_clang);
    install(pfnMatrixProduct2Trans_fff, cpumMatrixProduct2Trans_fff_clang);
    install(pfnMatrixProduct2Trans_fff_align, cpumMatrixProduct2Trans_fff_clang);
    install(pfnMatrixProduct2Trans_ddd, cpumMatrixProduct2Trans_ddd_clang);
    install(pfnMatrixProduct2Trans_ddd_align, cpumMatrixProduct2Trans_ddd_clang);
    install(pfnMatrixProduct2Trans_fdd, cpumMatrixProduct2Trans_fdd_clang);
    install(pfnMatrixProduct2Trans_fdd_align, cpumMatrixProduct2Trans_fdd_clang);
    install(pfnMatrixProduct2Trans_dff, cpumMatrixProduct2Trans_dff_clang);
    install(pfnMatrixProduct2Trans_dff_align, cpumMatrixProduct2Trans_dff_clang);
    install(pfnMatrixProduct2Trans_dfd, cpumMatrixProduct2Trans_dfd_clang);
    install(pfnMatrixProduct2Trans_dfd_align, cpumMatrixProduct2Trans_dfd_clang);
    install(pfnMatrixProduct2Trans_ffd, cpumMatrixProduct2Trans_ffd_clang);
    install(pfnMatrixProduct2Trans_ffd_align, cpumMatrixProduct2Trans_ffd_clang);
    install(pfnMatrixInverse_ff, cpumMatrixInverse_ff_clang);
    install(pfnMatrixInverse_ff_align, cpumMatrixInverse_ff_clang);
    install(pfnMatrixInverse_dd, cpumMatrixInverse_dd_clang);
    install(pfnMatrixInverse_dd_align, cpumMatrixInverse_dd_clang);
    install(pfnMatrixInverse_fd, cpumMatrixInverse_fd_clang);
    install(pfnMatrixInverse_fd_align, cpumMatrixInverse_fd_clang);
    install(pfnMatrixV3By3x3, cpumMatrixV3By3x3_clang);
    install(pfnMatrixV3By4x3, cpumMatrixV3By4x3_clang);
    install(pfnMatrixV4By4x4, cpumMatrixV4By4x4_clang);
    install(pfnMatrixV4By4x4Trans, cpumMatrixV4By4x4Trans_clang);
    install(pfnNormalizeV3, cpumNormalizeV3_clang);
    install(pfnPow, cpumPow_clang);
    install(pfnExp, cpumExp_clang);
    return 0;
}

uint32_t cpumMemCopyCmp(uint32_t* dst, const uint32_t* src, uint32_t count) { return pfnMemCopyCmpDW(dst, src, count); }
uint32_t cpumMemCmpXhg(uint32_t* a, uint32_t* b, uint32_t count) { return pfnMemCmpXhgDW(a, b, count); }
void* cpumMemCpyQDwUnaligned(void* dst, const void* src, uint32_t count) {
    return pfnMemCopyQDW_unaligned(dst, src, count);
}
void cpumMatrixCopyByCol_ff_align(T4x4_tag* out, const T4x4_tag* in) { pfnMatrixCopyByCol_ff_align(out, in); }
void cpumMatrixCopyByCol_fd_align(T4x4_tag* out, const T4x4_double_tag* in) { pfnMatrixCopyByCol_fd_align(out, in); }
void cpumMatrixInverse_fd_align(T4x4_tag* out, const T4x4_double_tag* in) { pfnMatrixInverse_fd_align(out, in); }
void cpumMatrixInverse_dd_align(T4x4_double_tag* out, const T4x4_double_tag* in) { pfnMatrixInverse_dd_align(out, in); }
void cpumMatrixProduct_dfd_align(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_double_tag* b) {
    pfnMatrixProduct_dfd_align(out, a, b);
}
void cpumMatrixProduct_dff_align(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_tag* b) {
    pfnMatrixProduct_dff_align(out, a, b);
}
void cpumMatrixProduct2Trans_ffd_align(T4x4_tag* out, const T4x4_tag* a, const T4x4_double_tag* b) {
    pfnMatrixProduct2Trans_ffd_align(out, a, b);
}
void cpumMatrixV3By3x3(V3_tag* out, const V3_tag* v, const T4x4_tag* m) { pfnMatrixV3By3x3(out, v, m); }
void cpumMatrixV3By4x3(V3_tag* out, const V3_tag* v, const T4x4_tag* m) { pfnMatrixV3By4x3(out, v, m); }
void cpumMatrixV4By4x4Trans(V4_tag* out, const V4_tag* v, const T4x4_tag* m) { pfnMatrixV4By4x4Trans(out, v, m); }
void cpumNormalizeV3(V3_tag* out, const V3_tag* in) { pfnNormalizeV3(out, in); }
void cpumPow(float* result, float base, float exponent) { *result = pfnPow(base, exponent); }

}  // extern "C"
