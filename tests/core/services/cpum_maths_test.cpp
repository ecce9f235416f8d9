#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/services/cpum_maths.h"

namespace {

// A = rows {1 2 3 4} {5 6 7 8} {2 0 1 3} {4 1 0 2}, B = rows {1 0 2 1} {0 1 0 3} {2 1 1 0} {1 0 3 1}.
constexpr float kA[16] = {1, 2, 3, 4, 5, 6, 7, 8, 2, 0, 1, 3, 4, 1, 0, 2};
constexpr float kB[16] = {1, 0, 2, 1, 0, 1, 0, 3, 2, 1, 1, 0, 1, 0, 3, 1};
// A x B, worked by hand.
constexpr float kAB[16] = {11, 5, 17, 11, 27, 13, 41, 31, 7, 1, 14, 5, 6, 1, 14, 9};
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

template <typename M>
M load(const float (&v)[16]) {
    M m{};
    for (int k = 0; k < 16; ++k) m.m[k] = v[k];
    return m;
}

template <typename M>
void expectEq(const M& m, const float (&v)[16], bool transposed = false) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(double(m.m[4 * r + c]), v[transposed ? 4 * c + r : 4 * r + c]) << r << "," << c;
}

class CpumTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(cpumInitialize(), 0u); }
};

TEST_F(CpumTest, ProductsOfEveryTypeCombination) {
    using F = T4x4_tag;
    using D = T4x4_double_tag;
    const F af = load<F>(kA), bf = load<F>(kB);
    const D ad = load<D>(kA), bd = load<D>(kB);
    F of;
    D od;
    pfnMatrixProduct_fff(&of, &af, &bf), expectEq(of, kAB);
    pfnMatrixProduct_ddd(&od, &ad, &bd), expectEq(od, kAB);
    pfnMatrixProduct_fdd(&of, &ad, &bd), expectEq(of, kAB);
    pfnMatrixProduct_dff(&od, &af, &bf), expectEq(od, kAB);
    pfnMatrixProduct_dfd(&od, &af, &bd), expectEq(od, kAB);
    pfnMatrixProduct_ffd(&of, &af, &bd), expectEq(of, kAB);
    cpumMatrixProduct_dfd_align(&od, &af, &bd), expectEq(od, kAB);
    cpumMatrixProduct_dff_align(&od, &af, &bf), expectEq(od, kAB);

    pfnMatrixProduct2Trans_fff(&of, &af, &bf), expectEq(of, kAB, true);
    pfnMatrixProduct2Trans_ddd(&od, &ad, &bd), expectEq(od, kAB, true);
    pfnMatrixProduct2Trans_fdd(&of, &ad, &bd), expectEq(of, kAB, true);
    pfnMatrixProduct2Trans_dff(&od, &af, &bf), expectEq(od, kAB, true);
    pfnMatrixProduct2Trans_dfd(&od, &af, &bd), expectEq(od, kAB, true);
    pfnMatrixProduct2Trans_ffd(&of, &af, &bd), expectEq(of, kAB, true);
    cpumMatrixProduct2Trans_ffd_align(&of, &af, &bd), expectEq(of, kAB, true);
}

TEST_F(CpumTest, ProductMayWriteOverItsInput) {
    T4x4_tag a = load<T4x4_tag>(kA);
    const T4x4_tag b = load<T4x4_tag>(kB);
    pfnMatrixProduct_fff(&a, &a, &b);
    expectEq(a, kAB);
}

TEST_F(CpumTest, MixedProductComputesInDouble) {
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 needs more bits than a float holds.
    const float e = 1.0f + std::ldexp(1.0f, -12);
    T4x4_tag a{};
    a.m[0] = e;
    T4x4_double_tag out{};
    pfnMatrixProduct_dff(&out, &a, &a);
    EXPECT_EQ(out.m[0], 1.0 + std::ldexp(1.0, -11) + std::ldexp(1.0, -24));
}

TEST_F(CpumTest, CopyByColumnTransposes) {
    const T4x4_tag a = load<T4x4_tag>(kA);
    const T4x4_double_tag ad = load<T4x4_double_tag>(kA);
    T4x4_tag out;
    cpumMatrixCopyByCol_ff_align(&out, &a);
    expectEq(out, kA, true);
    cpumMatrixCopyByCol_fd_align(&out, &ad);
    expectEq(out, kA, true);
    out = a;
    pfnMatrixCopyByCol_ff(&out, &out);  // in place
    expectEq(out, kA, true);
}

TEST_F(CpumTest, InverseTimesMatrixIsIdentity) {
    const T4x4_tag a = load<T4x4_tag>(kA);
    const T4x4_double_tag ad = load<T4x4_double_tag>(kA);
    T4x4_tag inv, prod;
    T4x4_double_tag invd, prodd;
    pfnMatrixInverse_ff(&inv, &a);
    pfnMatrixProduct_fff(&prod, &a, &inv);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(prod.m[k], kIdentity[k], 1e-5) << k;

    cpumMatrixInverse_dd_align(&invd, &ad);
    pfnMatrixProduct_ddd(&prodd, &ad, &invd);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(prodd.m[k], kIdentity[k], 1e-12) << k;

    cpumMatrixInverse_fd_align(&inv, &ad);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(inv.m[k], float(invd.m[k])) << k;  // one rounding of the double result
}

TEST_F(CpumTest, SingularOrIdentityInverseIsIdentity) {
    T4x4_tag singular = load<T4x4_tag>(kA);
    for (int c = 0; c < 4; ++c) singular.m[12 + c] = singular.m[c] + singular.m[4 + c];  // row 3 = row 0 + row 1
    T4x4_tag out;
    pfnMatrixInverse_ff(&out, &singular);
    expectEq(out, kIdentity);
    const T4x4_tag id = load<T4x4_tag>(kIdentity);
    pfnMatrixInverse_ff(&out, &id);
    expectEq(out, kIdentity);
    T4x4_double_tag zero{}, outd;
    pfnMatrixInverse_dd(&outd, &zero);
    expectEq(outd, kIdentity);
}

TEST_F(CpumTest, VectorTransforms) {
    const T4x4_tag a = load<T4x4_tag>(kA);
    const V3_tag v3{{1, 2, 3}};
    V3_tag o3;
    cpumMatrixV3By3x3(&o3, &v3, &a);  // 1*row0 + 2*row1 + 3*row2, first three columns
    EXPECT_EQ(o3.v[0], 17.0f);
    EXPECT_EQ(o3.v[1], 14.0f);
    EXPECT_EQ(o3.v[2], 20.0f);
    cpumMatrixV3By4x3(&o3, &v3, &a);  // plus the translation row {4 1 0}
    EXPECT_EQ(o3.v[0], 21.0f);
    EXPECT_EQ(o3.v[1], 15.0f);
    EXPECT_EQ(o3.v[2], 20.0f);

    const V4_tag v4{{1, 2, 3, 4}};
    V4_tag o4;
    pfnMatrixV4By4x4(&o4, &v4, &a);  // row vector times matrix
    EXPECT_EQ(o4.v[0], 33.0f);
    EXPECT_EQ(o4.v[1], 18.0f);
    EXPECT_EQ(o4.v[2], 20.0f);
    EXPECT_EQ(o4.v[3], 37.0f);
    cpumMatrixV4By4x4Trans(&o4, &v4, &a);  // matrix times column vector
    EXPECT_EQ(o4.v[0], 30.0f);
    EXPECT_EQ(o4.v[1], 70.0f);
    EXPECT_EQ(o4.v[2], 17.0f);
    EXPECT_EQ(o4.v[3], 14.0f);
}

TEST_F(CpumTest, NormalizeV3) {
    V3_tag v{{3, 0, -4}};
    cpumNormalizeV3(&v, &v);
    EXPECT_FLOAT_EQ(v.v[0], 0.6f);
    EXPECT_EQ(v.v[1], 0.0f);
    EXPECT_FLOAT_EQ(v.v[2], -0.8f);
    const V3_tag zero{{0, 0, 0}};
    V3_tag out{{9, 9, 9}};
    cpumNormalizeV3(&out, &zero);
    EXPECT_EQ(out.v[0], 0.0f);
    EXPECT_EQ(out.v[1], 0.0f);
    EXPECT_EQ(out.v[2], 0.0f);
    EXPECT_FALSE(std::isnan(out.v[0]));
}

TEST_F(CpumTest, PowAndExp) {
    float r = 0;
    cpumPow(&r, 2.0f, 10.0f);
    EXPECT_EQ(r, 1024.0f);
    EXPECT_EQ(pfnExp(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(pfnExp(1.0f), 2.7182817f);
}

TEST_F(CpumTest, BitScans) {
    struct {
        uint32_t x, bsf, bsr;
    } cases[] = {{0x80, 7, 24}, {0, 0, 0}, {1, 0, 31}, {0x80000000u, 31, 0}, {0xFFFFFFFFu, 0, 0}, {0x00F0F000u, 12, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(cpumBSF_clang(c.x), c.bsf) << std::hex << c.x;
        EXPECT_EQ(cpumBSR_clang(c.x), c.bsr) << std::hex << c.x;
    }
}

TEST_F(CpumTest, WordCopies) {
    uint32_t src[6] = {1, 2, 3, 4, 5, 6};
    uint32_t dst[6] = {};
    EXPECT_EQ(pfnMemCopyDW(dst, src, 5), dst + 5);
    EXPECT_EQ(dst[4], 5u);
    EXPECT_EQ(dst[5], 0u);

    uint32_t q[12] = {}, qs[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(cpumMemCpyQDwUnaligned(q, qs, 2), static_cast<void*>(q + 8));
    EXPECT_EQ(q[7], 8u);
    EXPECT_EQ(q[8], 0u);

    uint32_t filled[4] = {};
    EXPECT_EQ(cpumMemSet_clang(filled, 0xAB, 3), filled + 3);
    EXPECT_EQ(filled[2], 0xABu);
    EXPECT_EQ(filled[3], 0u);
}

// Byte copies give what memmove gives, in one piece or many: sizes about
// the 2 KB piece, both addresses at one offset in a cache line or not, and
// ranges that overlap in either direction (which go to memmove whole).
TEST_F(CpumTest, ByteCopiesMatchMemmove) {
    struct Case {
        size_t bytes;
        size_t dstAt, srcAt;  // offsets into one 64-byte-aligned pool
    };
    constexpr size_t kFar = 1 << 16;  // a source this far apart does not overlap
    const Case cases[] = {
        {0, 0, kFar},      {1, 3, kFar},         {2048, 16, kFar},       // one piece
        {2049, 16, kFar},  {4096, 4, kFar + 32}, {16384 + 7, 16, kFar},  // pieces, a short last one
        {16384, 64, kFar}, {5000, 100, 40},      {5000, 40, 100},        // same offset; overlaps
        {3000, 0, 0},
    };
    std::vector<uint8_t> pool(3 * kFar + 128), expected;
    uint8_t* base = pool.data() + (64 - uintptr_t(pool.data()) % 64) % 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes to " + std::to_string(c.dstAt) + " from " +
                     std::to_string(c.srcAt));
        for (size_t i = 0; i < pool.size(); ++i) pool[i] = uint8_t(i * 131 + (i >> 8));
        expected = pool;
        const size_t shift = size_t(base - pool.data());
        std::memmove(expected.data() + shift + c.dstAt, expected.data() + shift + c.srcAt, c.bytes);
        EXPECT_EQ(cpumCopyBytes(base + c.dstAt, base + c.srcAt, c.bytes), base + c.dstAt);
        EXPECT_TRUE(pool == expected);
    }
}

TEST_F(CpumTest, CopyCompareAndExchange) {
    uint32_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4};
    EXPECT_EQ(cpumMemCopyCmp(a, b, 4), 0u);  // equal: nothing changes
    b[1] = 20;
    b[3] = 40;
    EXPECT_EQ(cpumMemCopyCmp(a, b, 4), 1u);
    EXPECT_EQ(a[1], 20u);
    EXPECT_EQ(a[3], 40u);

    uint32_t x[3] = {1, 2, 3}, y[3] = {1, 9, 8};
    EXPECT_EQ(cpumMemCmpXhg(x, y, 3), 1u);
    EXPECT_EQ(x[1], 9u);
    EXPECT_EQ(y[1], 2u);
    EXPECT_EQ(x[2], 8u);
    EXPECT_EQ(y[2], 3u);
    EXPECT_EQ(cpumMemCmpXhg(x, x, 3), 0u);
}

TEST_F(CpumTest, InitializeInstallsPortableVersions) {
    pfnMatrixInverse_dd_align = nullptr;
    pfnPow = nullptr;
    ASSERT_EQ(cpumInitialize(), 0u);
    EXPECT_EQ(pfnMatrixInverse_dd_align, &cpumMatrixInverse_dd_clang);
    EXPECT_EQ(pfnPow, &cpumPow_clang);
    EXPECT_EQ(pfnMatrixProduct_dfd_align, pfnMatrixProduct_dfd);
    EXPECT_EQ(pfnMemCopyQDW_align, pfnMemCopyQDW_unaligned);
    EXPECT_EQ(pfnMemSetDW, nullptr);
}

}  // namespace
