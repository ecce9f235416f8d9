// CPU recognition, the per-CPU copy and fill routines, the colour code tables
// and MD5.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/video/common/qv_colour_codes.h"
#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_md5.h"
#include "Server/vpm/common/qv_memory.h"

namespace {

int32_t archOf(const std::string& cpuinfo) {
    FILE* f = fmemopen(const_cast<char*>(cpuinfo.data()), cpuinfo.size(), "r");
    const int32_t arch = qv_phytium_arch_from_cpuinfo(f);
    fclose(f);
    return arch;
}

TEST(QvMemory, CpuPartFromCpuinfo) {
    struct Case {
        const char* text;
        int32_t arch;
    };
    const Case cases[] = {
        {"processor\t: 0\nCPU part\t: 0x660\n", 1},
        {"CPU part\t: 0x661\n", 2},
        {"CPU part\t: 0x662\nCPU part\t: 0x660\n", 2},  // the first line counts
        {"CPU part\t: 0x663\n", 2},
        {"CPU part\t: 1635\n", 2},  // decimal works as well
        {"CPU part\t: 0xd08\n", 0},
        {"model name\t: AMD EPYC\n", 0},  // no such line
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(archOf(c.text), c.arch) << c.text;
}

// A copy of len bytes from src offset s to dst offset d; the destination's
// bytes around the copy keep their guard value.
void checkCopy(uint32_t kind, size_t len, size_t s, size_t d) {
    // Offsets from an 8-aligned base.
    alignas(8) static uint8_t srcBuf[8192 + 16], dstBuf[8192 + 32];
    for (size_t i = 0; i < sizeof srcBuf; ++i) srcBuf[i] = uint8_t(i * 7 + 1);
    memset(dstBuf, 0xEE, sizeof dstBuf);
    qv_memory_copy_for(kind, dstBuf + d, srcBuf + s, len);
    for (size_t i = 0; i < len; ++i) ASSERT_EQ(dstBuf[d + i], srcBuf[s + i]) << "byte " << i;
    for (size_t i = 0; i < d; ++i) ASSERT_EQ(dstBuf[i], 0xEE) << "before, byte " << i;
    for (size_t i = d + len; i < d + len + 16; ++i) ASSERT_EQ(dstBuf[i], 0xEE) << "past the end, byte " << i;
}

TEST(QvMemory, CopiesOfEveryKindLeaveTheRestAlone) {
    struct Case {
        size_t len, srcOffset, dstOffset;
    };
    const Case cases[] = {
        {4097, 1, 0},  // odd source to an aligned destination: the bounce buffer
        {2048, 1, 0},  // not above the threshold: byte by byte
        {4096, 0, 0},  // everything aligned: one memcpy
        {4099, 0, 3},  // misaligned destination: byte by byte
        {2053, 5, 8},  // bounce with a tail of 5 bytes
        {0, 1, 0},
    };
    for (uint32_t kind : {QV_CPU_KIND_PART_660, QV_CPU_KIND_PART_661_663}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " len " << c.len);
            checkCopy(kind, c.len, c.srcOffset, c.dstOffset);
        }
    }
}

TEST(QvMemory, UnknownCpuComplainsOnEveryCall) {
    qv_set_log_level(2);
    testing::internal::CaptureStderr();
    checkCopy(QV_CPU_KIND_OTHER, 100, 1, 0);
    checkCopy(QV_CPU_KIND_OTHER, 100, 0, 0);
    fflush(stderr);
    const std::string out = testing::internal::GetCapturedStderr();
    const std::string line = "[tovi video error] unknown cpu_part: 0, using default memcpy().\n @ memory_copy L";
    ASSERT_EQ(out.rfind(line, 0), 0u) << out;
    EXPECT_NE(out.find(line, line.size()), std::string::npos) << out;
}

TEST(QvMemory, FillUsesTheLowByte) {
    for (uint32_t kind : {QV_CPU_KIND_PART_660, QV_CPU_KIND_PART_661_663, QV_CPU_KIND_OTHER}) {
        testing::internal::CaptureStderr();
        uint8_t buf[19];
        memset(buf, 0, sizeof buf);
        qv_memory_set_for(kind, buf + 1, 0x1FF, 17);
        fflush(stderr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(buf[0], 0);
        for (int i = 1; i < 18; ++i) EXPECT_EQ(buf[i], 0xFF) << "kind " << kind;
        EXPECT_EQ(buf[18], 0);
    }
}

TEST(QvMemory, PublicRoutinesDetectOnceAndCopy) {
    testing::internal::CaptureStderr();
    char a[16] = "abcdefghijklmno", b[16] = {};
    EXPECT_EQ(memory_copy(b, a, 16), 0);
    EXPECT_STREQ(b, a);
    EXPECT_NE(qv_cpu_kind.load(), 0u);
    EXPECT_EQ(memory_set(b, 'x', 3), 0);
    EXPECT_EQ(std::string(b, 4), "xxxd");
    EXPECT_EQ(memory_move(a + 1, a, 8), 0);  // overlapping
    fflush(stderr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(a, 9), "aabcdefgh");
}

TEST(QvColourCodes, Tables) {
    const uint32_t matrix[][2] = {{0, 1}, {1, 7}, {2, 0}, {8, 0}, {9, 8}, {10, 10}, {11, 0}, {255, 0}};
    for (const auto& row : matrix) EXPECT_EQ(qv_map_matrix_coefficients(row[0]), row[1]) << row[0];
    const uint32_t transfer[][2] = {{0, 0},  {1, 0},  {3, 0},  {4, 2},  {5, 0},  {10, 0}, {11, 3},
                                    {12, 0}, {15, 0}, {16, 5}, {17, 0}, {18, 6}, {19, 0}};
    for (const auto& row : transfer) EXPECT_EQ(qv_map_transfer_characteristics(row[0]), row[1]) << row[0];
}

std::string md5Of(const std::vector<std::string>& pieces) {
    MD5_CTX c;
    md5_init(&c);
    for (const std::string& p : pieces) md5_update(&c, reinterpret_cast<const uint8_t*>(p.data()), uint32_t(p.size()));
    uint8_t digest[16];
    md5_final(&c, digest);
    char hex[33];
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

TEST(QvMd5, Rfc1321TestSuite) {
    EXPECT_EQ(md5Of({""}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Of({"a"}), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(md5Of({"abc"}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Of({"message digest"}), "f96b697d7cb7938d525a2f31aaf161d0");
    // 80 digits in uneven pieces across the 64-byte blocks.
    const std::string digits =
        "1234567890123456789012345678901234567890123456789012345678901234567890123456789"
        "0";
    EXPECT_EQ(md5Of({digits.substr(0, 13), digits.substr(13, 60), digits.substr(73)}),
              "57edf4a22be3c955ac49da2e2107b67a");
}

}  // namespace
