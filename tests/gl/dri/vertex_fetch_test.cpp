// Which attributes the chip fetches as laid out, the repacking of those it
// cannot, and the buffer-creating uploads with the copy routine chosen from
// the simulated machine's "/etc/issue" and "/proc/cpuinfo".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_description.h"
#include "gl/objects/vertex_array.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_platform_copy.h"
#include "core/chip/hw_format_table.h"
#include "gl/hw/hw_vertex_fetch.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

constexpr uint32_t kGlByte = 0x1400, kGlUnsignedByte = 0x1401, kGlShort = 0x1402, kGlFloat = 0x1406;
constexpr uint32_t kGlDouble = 0x140A, kGlHalfFloat = 0x140B, kGlUnsignedShort = 0x1403;

struct FetchCase {
    const char* what;
    uint32_t size, type;
    uint8_t normalized, integer, isLong;
    uintptr_t offset;
    uint32_t stride;
    int needsConversion;
};

TEST(VertexFetch, AttributesAreFetchedInPlaceOnlyWhenAlignedAndFormatted) {
    const FetchCase cases[] = {
        {"float, stride 12 at 4", 3, kGlFloat, 0, 0, 0, 4, 12, 0},
        {"float at 6", 3, kGlFloat, 0, 0, 0, 6, 12, 1},
        {"float with stride 14", 3, kGlFloat, 0, 0, 0, 4, 14, 1},
        {"bytes with stride 4095", 4, kGlUnsignedByte, 0, 0, 0, 1, 4095, 0},
        {"float with stride 4096", 3, kGlFloat, 0, 0, 0, 4, 4096, 1},
        {"bytes at any offset", 4, kGlByte, 1, 0, 0, 3, 7, 0},
        {"shorts at an odd offset", 2, kGlShort, 0, 0, 0, 3, 8, 1},
        {"half floats at 2", 2, kGlHalfFloat, 0, 0, 0, 2, 4, 0},
        {"normalized integer shorts: no format", 2, kGlUnsignedShort, 1, 1, 0, 0, 4, 1},
        {"double through the float pointer", 2, kGlDouble, 0, 0, 0, 0, 16, 1},
        {"double through the 64-bit pointer", 2, kGlDouble, 0, 0, 1, 8, 16, 0},
        {"double misaligned", 2, kGlDouble, 0, 0, 1, 4, 16, 1},
        {"packed type", 4, ATTRIB_TYPE_INT_2_10_10_10_REV, 1, 0, 0, 0, 4, 0},
        {"packed type misaligned", 4, ATTRIB_TYPE_INT_2_10_10_10_REV, 1, 0, 0, 2, 8, 1},
        {"packed BGRA type", 4, ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA, 1, 0, 0, 0, 4, 0},
        {"packed BGRA type not normalized: no format", 4, ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA, 0, 0, 0, 0, 4, 1},
        {"unsigned 10F 11F 11F", 3, ATTRIB_TYPE_UINT_10F_11F_11F_REV, 0, 0, 0, 0, 4, 0},
        {"normalized integer 10-10-10-2: no format", 4, ATTRIB_TYPE_UINT_10_10_10_2, 1, 1, 0, 0, 4, 1},
    };
    for (const FetchCase& c : cases) {
        VertexAttribArray a{};
        a.size = c.size;
        a.type = c.type;
        a.normalized = c.normalized;
        a.integer = c.integer;
        a.isLong = c.isLong;
        a.pointer = reinterpret_cast<const void*>(c.offset);
        a.effectiveStride = c.stride;
        EXPECT_EQ(hwVertexFormatNeedsConversion(nullptr, &a, 0), c.needsConversion) << c.what;
    }
    // The packed types' formats: one word of all components.
    const struct {
        uint32_t size, type;
        uint8_t normalized, integer;
        uint32_t format;
    } kPacked[] = {
        {4, ATTRIB_TYPE_UINT_2_10_10_10_REV, 1, 0, HSF_R10G10B10A2_UNORM},
        {4, ATTRIB_TYPE_INT_2_10_10_10_REV, 0, 1, HSF_R10G10B10A2_SINT},
        {4, ATTRIB_TYPE_INT_2_10_10_10_REV, 0, 0, HSF_R10G10B10A2_SSCALE},
        {4, ATTRIB_TYPE_UINT_10_10_10_2, 0, 0, HSF_A2B10G10R10_USCALE},
        {4, ATTRIB_TYPE_UBYTE_BGRA, 1, 0, HSF_B8G8R8A8_UNORM},
        {4, ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA, 1, 0, HSF_B10G10R10A2_SNORM},
        {3, ATTRIB_TYPE_UINT_10F_11F_11F_REV, 0, 0, HSF_R11G11B10_FLOAT},
    };
    for (const auto& p : kPacked) {
        const uint32_t key = hwVertexFetchKey(p.size, p.type, p.normalized, p.integer);
        EXPECT_EQ(hwVertexFetchFormat(key), p.format) << std::hex << p.type;
        EXPECT_EQ(hwVertexFetchComponentSize(key), 4u) << std::hex << p.type;
    }
    EXPECT_EQ(hwVertexFetchComponentSize(hwVertexFetchKey(3, kGlDouble, 0, 0)), 8u);
}

class PlatformCopyTest : public dritest::HarnessContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        savedRoutine = gl->copyRoutine;
        copies = 0;
    }
    void TearDown() override {
        if (context) {
            gl->copyRoutine = savedRoutine;
        }
        HarnessContext::TearDown();
    }

    static void* countingCopy(void* destination, const void* source, size_t bytes) {
        ++copies;
        return memcpy(destination, source, bytes);
    }

    // The buffer's bytes, read back through a lock.
    std::vector<uint8_t> contents(HwBuffer* b) {
        HwBufferLockRequest lock{b, HW_LOCK_READ, nullptr};
        if (!hwBufferLock(hw, &lock)) return {};
        const auto* p = static_cast<const uint8_t*>(lock.pointer);
        std::vector<uint8_t> out(p, p + b->size);
        hwBufferUnlock(hw, &lock);
        return out;
    }

    static int copies;
    void* savedRoutine = nullptr;
};
int PlatformCopyTest::copies = 0;

struct PlatformCase {
    const char* issue;    // null: no "/etc/issue"
    const char* cpuinfo;  // null: no "/proc/cpuinfo"
    bool routine;         // a platform routine was found
    int cpuPart;
    bool platformCopy;
};

TEST_F(PlatformCopyTest, ThePlatformRoutineNeedsTheSystemTheProcessorAndTheRoutine) {
    const std::string part660 = "processor\t: 0\nCPU implementer\t: 0x70\nCPU part\t: 0x660\n";
    const std::string part661 = "processor\t: 0\nCPU part\t: 0x661\nprocessor\t: 1\nCPU part\t: 0x660\n";
    const std::string decimal = "CPU part\t: 1632\n";  // 0x660 written in decimal
    const std::string shortLine = "x CPU part\n";      // nothing after the name
    // Nothing after the name either, but the longer line before it left
    // "0x660" in the line buffer just where the number would start.
    const std::string staleTail = "processor\t: 0x660\nx CPU part\n";
    const std::string noPart = "processor\t: 0\nBogoMIPS\t: 100.00\n";
    const PlatformCase cases[] = {
        {"Kylin V10\n", part660.c_str(), true, 1, true},
        {"Kylin V10\n", part661.c_str(), true, 0, false},  // the first line counts
        {"Kylin V10\n", decimal.c_str(), true, 1, true},
        {"Kylin V10\n", shortLine.c_str(), true, 0, false},
        {"Kylin V10\n", staleTail.c_str(), true, 0, false},
        {"Kylin V10\n", noPart.c_str(), true, 0, false},
        {"Kylin V10\n", nullptr, true, 0, false},
        {"Kylin V10\n", part660.c_str(), false, 1, false},  // no routine was found
        {"NeoKylin 7\n", part660.c_str(), true, 1, false},
        {"Debian GNU/Linux 12 \\n \\l\n", part660.c_str(), true, 1, false},
        {"Kyli", part660.c_str(), true, 1, false},
        {nullptr, part660.c_str(), true, 1, false},
    };
    const std::string issuePath = sim.root() + "/etc/issue", cpuPath = sim.root() + "/proc/cpuinfo";
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(std::string(c.issue ? c.issue : "(no issue)") + " / " + (c.cpuinfo ? c.cpuinfo : "(none)"));
        unlink(issuePath.c_str());
        unlink(cpuPath.c_str());
        if (c.issue) sim.writeFile("/etc/issue", c.issue);
        if (c.cpuinfo) sim.writeFile("/proc/cpuinfo", c.cpuinfo);
        gl->copyRoutine = c.routine ? reinterpret_cast<void*>(&countingCopy) : nullptr;
        // A missing processor description is said on standard error, never
        // on the client's standard output.
        testing::internal::CaptureStdout();
        EXPECT_EQ(hwDetectCpuPart(), c.cpuPart);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        copies = 0;
        const uint16_t indices[4] = {1, 2, 3, 4};
        const int32_t counts[1] = {4};
        gl->draw.indexType = 0x1403;
        gl->draw.indices = indices;
        gl->draw.indexCountPtr = counts;
        HwBuffer* out = nullptr;
        ASSERT_EQ(hwUploadIndicesWithPlatformCopy(gl, &out), 1);
        EXPECT_EQ(copies, c.platformCopy ? 1 : 0);
        EXPECT_EQ(out->size, 8u);
        EXPECT_EQ(out->usage, HW_BUFFER_USAGE_INDEX);
        EXPECT_EQ(contents(out), std::vector<uint8_t>({1, 0, 2, 0, 3, 0, 4, 0}));
        hwBufferDestroyResource(hw, &out);
    }
}

TEST_F(PlatformCopyTest, AStreamIsCopiedUpToItsLastAttribute) {
    // 100 vertices of stride 16 with two attributes ending at byte 12.
    std::vector<uint8_t> client(100 * 16);
    for (size_t i = 0; i < client.size(); ++i) client[i] = uint8_t(i * 7);
    VertexBinding stream{};
    stream.elementCount = 2;
    stream.elements[0] = DrawStream{0, 16, 0, 2, 8, kGlFloat, 0, 0, 0, 0};
    stream.elements[1] = DrawStream{0, 17, 8, 1, 4, kGlFloat, 0, 0, 0, 0};
    stream.stride = 16;
    stream.base = uint64_t(reinterpret_cast<uintptr_t>(client.data()));
    gl->draw.last = 100;
    HwBuffer* out = nullptr;
    ASSERT_EQ(hwUploadWithPlatformCopy(gl, &stream, &out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->size, 99u * 16 + 12);
    EXPECT_EQ(out->usage, HW_BUFFER_USAGE_VERTEX);
    EXPECT_EQ(out->kind, HW_BUFFER_CLIENT_COPY);
    EXPECT_EQ(out->placement, 4u);
    EXPECT_EQ(contents(out), std::vector<uint8_t>(client.begin(), client.begin() + out->size));
    hwBufferDestroyResource(hw, &out);

    // A whole last vertex when the attributes fill the stride.
    stream.elements[1].size = 8;
    ASSERT_EQ(hwUploadWithPlatformCopy(gl, &stream, &out), 1);
    EXPECT_EQ(out->size, 1600u);
    hwBufferDestroyResource(hw, &out);

    // Failures leave the caller without a buffer.
    simGpuFailCall("qvCreateAllocation", 1, -12);
    EXPECT_EQ(hwUploadWithPlatformCopy(gl, &stream, &out), 0);
    EXPECT_EQ(out, nullptr);
    simGpuFailCall("qvBoMap", 1, -12);
    EXPECT_EQ(hwUploadWithPlatformCopy(gl, &stream, &out), 0);
    EXPECT_EQ(out, nullptr);
    gl->draw.last = 0;
    EXPECT_EQ(hwUploadWithPlatformCopy(gl, &stream, &out), 0);
}

TEST_F(PlatformCopyTest, RepackedAttributesAreWrittenPerElement) {
    // Three vertices of two doubles and a float each, the draw reading 1-2.
    struct Vertex {
        double xyz[3];
        float w;
        float pad;
    };
    Vertex vertices[4] = {{{0, 0, 0}, 0, 0}, {{1.5, 2.0, -3.25}, 9, 0}, {{4, 5, 6}, 10, 0}, {{7, 8, 9}, 11, 0}};
    VertexBinding stream{};
    stream.stride = sizeof(Vertex);
    stream.base = uint64_t(reinterpret_cast<uintptr_t>(vertices));
    stream.elementCount = 2;
    stream.elements[0] = DrawStream{0, 16, 0, 3, 12, kGlDouble, 0, 0, 0, 0};
    stream.elements[1] = DrawStream{0, 17, 24, 1, 4, kGlFloat, 0, 0, 0, 0};
    gl->draw.first = 1;
    gl->draw.last = 3;
    float block[4 * 3];
    memset(block, 0xFF, sizeof block);
    hwConvertDoubleAttribs(gl, &stream, block, sizeof block, &stream.elements[0]);
    EXPECT_EQ(block[3], 1.5f);
    EXPECT_EQ(block[4], 2.0f);
    EXPECT_EQ(block[5], -3.25f);
    EXPECT_EQ(block[6], 4.0f);
    uint32_t untouched;
    memcpy(&untouched, &block[0], 4);
    EXPECT_EQ(untouched, 0xFFFFFFFFu);  // element 0 is not read
    memcpy(&untouched, &block[9], 4);
    EXPECT_EQ(untouched, 0xFFFFFFFFu);  // nor element 3
    // A per-instance float: elements 0 to (instances - 1) / divisor.
    float w[4];
    memset(w, 0, sizeof w);
    stream.divisor = 2;
    gl->drawInstanceCount = 5;
    hwConvertDoubleAttribs(gl, &stream, w, sizeof w, &stream.elements[1]);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 9.0f);
    EXPECT_EQ(w[2], 10.0f);
    EXPECT_EQ(w[3], 0.0f);
    // A block too small for the range takes only what fits.
    float one[3] = {};
    stream.divisor = 0;
    hwConvertDoubleAttribs(gl, &stream, one, sizeof one, &stream.elements[0]);
    EXPECT_EQ(one[0], 0.0f);

    // A buffer stream rebased past the relative-offset limit: its
    // attribute offsets count from the stream's base in the buffer.
    constexpr uint32_t kRebase = 4096;
    std::vector<uint8_t> bytes(kRebase + sizeof vertices, 0xEE);
    memcpy(bytes.data() + kRebase, vertices, sizeof vertices);
    VertexBinding whole{};
    whole.stride = 1;
    whole.base = uint64_t(reinterpret_cast<uintptr_t>(bytes.data()));
    gl->draw.last = int32_t(bytes.size());
    HwBuffer* buffer = nullptr;
    ASSERT_EQ(hwUploadWithPlatformCopy(gl, &whole, &buffer), 1);
    stream.base = 0;
    stream.buffer = buffer;
    stream.relativeOffsetBase = kRebase;
    gl->draw.first = 1;
    gl->draw.last = 3;
    float fromBuffer[4 * 3] = {};
    hwConvertDoubleAttribs(gl, &stream, fromBuffer, sizeof fromBuffer, &stream.elements[0]);
    EXPECT_EQ(std::vector<float>(fromBuffer + 3, fromBuffer + 7), (std::vector<float>{1.5f, 2.0f, -3.25f, 4.0f}));
    hwBufferDestroyResource(hw, &buffer);
}

}  // namespace
