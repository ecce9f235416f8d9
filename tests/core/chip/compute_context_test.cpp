// Compute context: the compute image, the 3D/compute switch, pattern modes,
// hardware thread counts and the local-size register.
#include "core/chip/compute_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "core/chip/hwm_flush.h"
#include "core/chip/stm_records.h"
#include "hwm_test_fixture.h"

namespace {

using hwmtest::Words;

STM_SHADER_INSTANCE_V7Q csInstance(uint32_t simd, uint32_t x, uint32_t y, uint32_t z, uint32_t pattern = 0,
                                   uint64_t codeBytes = 0) {
    STM_SHADER_INSTANCE_V7Q s{};
    s.desc.descBytes[SCM_DESC_SIMD_WIDTH] = uint8_t(simd);
    s.desc.typeWords[0] = x;
    s.desc.typeWords[1] = y;
    s.desc.typeWords[2] = z;
    s.desc.groupMode = pattern;
    s.desc.codeSize = codeBytes;
    return s;
}

// ---- Thread layout.

TEST(ComputeDispatch, PatternModeOfKindsWithoutTheirOwn) {
    CIL2Server_v7q server{};
    server.apiKind = CIL2_API_D3D_STYLE;
    constexpr uint64_t kSmall = 99 * 16, kLarge = 100 * 16;
    const struct {
        STM_SHADER_INSTANCE_V7Q instance;
        uint32_t mode;
        const char* what;
    } cases[] = {
        {csInstance(64, 16, 16, 1), 2, "SIMD 64, 16 x 16: blocks"},
        {csInstance(64, 128, 3, 2), 1, "X a multiple of 64: rows"},
        {csInstance(64, 20, 1, 1), 1, "one row"},
        {csInstance(64, 32, 2, 1, 0, kSmall), 1, "X a multiple of 32, short shader: rows"},
        {csInstance(64, 32, 2, 1, 0, kLarge), 0, "the same with a long shader: linear"},
        {csInstance(64, 12, 2, 1), 0, "X not a multiple of 8"},
        {csInstance(64, 8, 4, 1, 0, kSmall), 2, "Y a multiple of 4, short shader: blocks"},
        {csInstance(64, 8, 4, 1, 0, kLarge), 0, "the same with a long shader"},
        {csInstance(32, 100, 1, 1), 1, "SIMD 32, one row"},
        {csInstance(32, 64, 3, 3), 1, "SIMD 32, X a multiple of 32"},
        {csInstance(32, 100, 1, 2), 0, "SIMD 32, Y 1 but Z 2"},
        {csInstance(32, 12, 4, 1), 0, "SIMD 32, X not a multiple of 8"},
        {csInstance(32, 8, 4, 1), 2, "SIMD 32, Y a multiple of 4"},
        {csInstance(32, 8, 6, 1), 0, "SIMD 32, Y 6"},
        {csInstance(16, 8, 4, 1), 2, "widths other than 64 count as 32"},
        {csInstance(64, 16, 16, 1, 1), 1, "the instance's own mode wins"},
    };
    for (const auto& c : cases) EXPECT_EQ(stmCsGetPatternMode(&server, &c.instance), c.mode) << c.what;

    // GL and OpenCL, and the debug switch, take the compiler's mode as it is.
    const STM_SHADER_INSTANCE_V7Q own = csInstance(64, 16, 16, 1, 0);
    server.apiKind = CIL2_API_3D;
    EXPECT_EQ(stmCsGetPatternMode(&server, &own), 0u);
    server.apiKind = CIL2_API_D3D_STYLE;
    server.cs.forcedPattern = 1;
    EXPECT_EQ(stmCsGetPatternMode(&server, &own), 0u);
}

TEST(ComputeDispatch, HardwareThreads) {
    const struct {
        STM_SHADER_INSTANCE_V7Q instance;
        uint32_t mode, threads;
        const char* what;
    } cases[] = {
        {csInstance(64, 16, 16, 1), 2, 4, "blocks: 2 x 1 x 2"},
        {csInstance(32, 100, 1, 1), 1, 4, "rows: 1 x 1 x ceil(100 / 32)"},
        {csInstance(32, 16, 10, 3), 2, 2 * 3 * 3, "SIMD 32 blocks are 8 x 4"},
        {csInstance(64, 65, 2, 2), 1, 2 * 2 * 2, "rows: Y x Z x ceil(65 / 64)"},
        {csInstance(64, 10, 10, 10), 0, 16, "linear: ceil(1000 / 64)"},
        {csInstance(32, 10, 10, 10), 7, 32, "other modes count linearly"},
        {csInstance(64, 0, 5, 5), 1, 0, "an empty group"},
    };
    for (const auto& c : cases) EXPECT_EQ(stmCsGetHwThreadNum(&c.instance, c.mode), c.threads) << c.what;
}

TEST(ComputeDispatch, LocalSizeRegister) {
    std::unique_ptr<CIL2Server_v7q> server(new CIL2Server_v7q{});
    auto words = [&](const STM_SHADER_INSTANCE_V7Q& s) {
        std::array<uint32_t, 8> buffer{};
        uint32_t* pos = buffer.data();
        stmCsSetLocalSize_v7q(server.get(), &s, &pos);
        return Words(buffer.data(), pos);
    };
    EXPECT_EQ(words(csInstance(64, 16, 16, 1, 2)), (Words{0x41807602, 4 << 16 | 2 << 13, 0x3FE000}));
    EXPECT_EQ(words(csInstance(32, 32, 100, 1, 1)), (Words{0x41807602, (100 & 0x3F) << 16 | 1 << 13, 0x3FE000}))
        << "the thread count keeps six bits";
    server->cs.forcedLocalSize = 1;
    EXPECT_EQ(words(csInstance(64, 16, 16, 1, 2)), (Words{0x41807602, 16 << 16 | 1 << 13, 0x3FE000}))
        << "the debug switch lays the group out in rows";
}

// ---- The compute image.

struct ImageWord {
    uint32_t offset, value;
};

Words imageWords(const uint8_t* image, const std::vector<ImageWord>& at) {
    Words out;
    for (const ImageWord& w : at) {
        uint32_t v;
        std::memcpy(&v, image + w.offset, sizeof v);
        out.push_back(v);
    }
    return out;
}
Words expected(const std::vector<ImageWord>& at) {
    Words out;
    for (const ImageWord& w : at) out.push_back(w.value);
    return out;
}

class ComputeImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        server->apiKind = CIL2_API_3D;
        server->subKind = CIL2_SUBKIND_GL;
        server->partitionBase[0] = 48;
        server->partitionBase[1] = 112;
        server->partition[CIL2_PART_COMPUTE][0] = {0, 17};
        server->partition[CIL2_PART_COMPUTE][1] = {17, 16};
        server->partition[CIL2_PART_PIXEL][0] = {132, 17};
        server->partition[CIL2_PART_PIXEL][1] = {149, 16};
    }
    // The patched words of an image whose saved registers were all ones.
    Words patched(const std::vector<ImageWord>& at) {
        std::vector<uint8_t> image(STM_CS_CONTEXT_BYTES - STM_CS_IMAGE_COMPUTE, 0xFF);
        stmiPatchCsContextImage(server.get(), image.data());
        return imageWords(image.data(), at);
    }
    std::unique_ptr<CIL2Server_v7q> server{new CIL2Server_v7q{}};
};

TEST_F(ComputeImageTest, GLImageOverSavedOnes) {
    const std::vector<ImageWord> gl = {
        {1024, 0xFFF00CBF},   // 3/0: bits 3-5, 7 and window base 48 / 8; bits 6, 8, 14-19 cleared
        {1028, 0xFFFFFA0E},   // 3/1: bit 9 and 112 / 8
        {1032, 0xFFFFFFDF},   // 3/2: 0x51 and bit 11 set, 0x20 cleared
        {1056, 0xFFFFFFE1},   // 3/8
        {1060, 0xFFFFFF40},   // 3/9: byte 0 = 64
        {1352, 0xFFFF4000},   // 3/82: byte 1 = 64, byte 0 = 0
        {1416, 0xFFFE0000},   // 3/98
        {1432, 0xFFFFFF00},   // 3/102: bit 8 set, byte 0 cleared
        {10788, 0xFFFFFFEE},  // 8/1: 112 / 8
        {14944, 0xFFFFFF00},  // 10/0
        {14948, 0xFFFFFF84},  // 10/1: row 5 window A base 132
        {15008, 0xFFFFFDFF},  // 10/16 bits 7-9 = 3
        {15012, 0xFFFFF9FF},  // 10/17 bits 9-11 = 4
        {15016, 0xFFFF1100},  // 10/18: row 0 window A (0, 17)
        {15020, 0xFFFF1011},  // 10/19: row 0 window B (17, 16)
        {15840, 0xFFFFFDFF},  // 10/224 bits 7-9 = 3
        {15844, 0xFFFF1184},  // 10/225: row 5 window A (132, 17)
        {15848, 0xFFFF1095},  // 10/226: row 5 window B (149, 16)
        {1036, 0xFFFFFFFF},   // untouched
    };
    EXPECT_EQ(patched(gl), expected(gl));
}

TEST_F(ComputeImageTest, OpenCLAndOtherKinds) {
    server->subKind = CIL2_SUBKIND_OPENCL;
    server->partition[CIL2_PART_COMPUTE][0] = {0, 128};
    server->partition[CIL2_PART_COMPUTE][1] = {128, 32};
    server->partition[CIL2_PART_PIXEL][0] = {160, 0};
    server->partition[CIL2_PART_PIXEL][1] = {160, 0};
    const std::vector<ImageWord> cl = {
        {1032, 0xFFFFFFDF},   // 0x51 set, 0x20 cleared, bit 11 as saved
        {14948, 0xFFFFFFA0},  // row 5 window A base 160
        {15008, 0xFFFFFEFF},  // bits 7-9 = 5
        {15012, 0xFFFFFBFF},  // bits 9-11 = 5
        {15016, 0xFFFF8000},  // row 0 window A (0, 128)
        {15020, 0xFFFF2080},  // row 0 window B (128, 32)
        {15840, 0xFFFFFFFF},  // GL only
        {15844, 0xFFFFFFFF},  // the OpenCL window switch is off
    };
    EXPECT_EQ(patched(cl), expected(cl));
    server->options.OclPresetOn[0] = 1;
    EXPECT_EQ(patched({{15844, 0}, {15848, 0}}), (Words{0xFFFF00A0, 0xFFFF00A0}));

    // Kinds without a compute layout: row 5 is an empty window at 192.
    server->apiKind = CIL2_API_D3D_STYLE;
    const std::vector<ImageWord> other = {
        {14948, 0xFFFFFFC0}, {15008, 0xFFFFFFFF}, {15012, 0xFFFFF1FF}, {15844, 0xFFFF00C0}, {15848, 0xFFFF00C0},
    };
    EXPECT_EQ(patched(other), expected(other));
}

// ---- Creation and switch on the simulated GPU.

class ComputeContextTest : public hwmtest::HwmServerTest {
protected:
    void SetUp() override {
        HwmServerTest::SetUp();
        server->sliceMask = 1;  // GPC 0 only
    }

    uint64_t imageAddress(uint32_t offset) const { return server->computeContext.desc.gpuAddress + offset; }

    // A save packet of the image at offset (GPC 0 present).
    Words save(uint32_t offset) const {
        const uint32_t a = uint32_t(imageAddress(offset)), h = uint32_t(imageAddress(offset) >> 32) & 0xFF;
        Words w(29, 0);
        const Words head = {0x90200002,     a, h, 0x30001502, a + 41328,  0x01680000 | h, 0x30802402, a + 41496,
                            0x01400000 | h, 0, 0, 0,          0x3C001402, a + 43608,      h};
        std::copy(head.begin(), head.end(), w.begin());
        return w;
    }
    // A restore packet of the image at offset; `fence` is the value of its
    // fence/wait pair on channel 5.
    Words restore(uint32_t offset, uint32_t fence) const {
        const uint32_t a = uint32_t(imageAddress(offset)), h = uint32_t(imageAddress(offset) >> 32) & 0xFF;
        Words w = {0x80000281, fence, 0x21480000 | fence, 0x21400000 | fence};
        Words block(36, 0);
        const Words head = {0x90300002, a,         h,
                            0,          0,         0,
                            0,          0,         0,
                            0,          0,         0,
                            0x4000B502, a + 41328, 0x00D00000 | h,
                            0x4080A102, a + 41496, 0x02400000 | h,
                            0,          0,         0,
                            0x4C000102, a + 43608, 0x01400000 | h};
        std::copy(head.begin(), head.end(), block.begin());
        w.insert(w.end(), block.begin(), block.end());
        return w;
    }
    // What a pipe flush writes with the server as it is now.
    Words pipeFlush() const {
        std::unique_ptr<CIL2Server_v7q> copy(new CIL2Server_v7q(*server));
        std::vector<uint32_t> buffer(256);
        uint32_t* pos = buffer.data();
        hwmFlushPipe_v7q(copy.get(), &pos);
        return Words(buffer.data(), pos);
    }
    Words switchTo(uint32_t context, uint32_t* returned) {
        Words out;
        inSpace(STM_CS_SWITCH_DWORDS, 25, [&](uint32_t** p) {
            uint32_t* start = *p;
            *returned = stmCsSwitchToContext_v7q(server, p, context);
            out.assign(start, *p);
        });
        return out;
    }
    static Words concat(std::initializer_list<Words> parts) {
        Words out;
        for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

TEST_F(ComputeContextTest, CreationSavesTheStateAndPatchesTheComputeImage) {
    ASSERT_EQ(stmInitCsContextState_v7q(server, nullptr), CORE_OK);
    ASSERT_NE(server->computeContext.hAllocation, nullptr);
    EXPECT_EQ(server->computeContext.desc.size, STM_CS_CONTEXT_BYTES);
    EXPECT_EQ(server->cs.current, STM_CONTEXT_3D);

    // The save into the compute image went out before the CPU patched it.
    const auto subs = simgpu::submissions();
    ASSERT_FALSE(subs.empty());
    const SimGpuSubmission& last = subs.back();
    const Words sent(last.words, last.words + last.wordCount);
    const Words packet = save(STM_CS_IMAGE_COMPUTE);
    EXPECT_NE(std::search(sent.begin(), sent.end(), packet.begin(), packet.end()), sent.end());

    // The simulated GPU leaves the saved registers zero: only the patch shows.
    const uint8_t* image = memoryOf(&server->computeContext) + STM_CS_IMAGE_COMPUTE;
    const std::vector<ImageWord> words = {{1024, 0xCB8},  {1028, 0x20E},   {1032, 0x851},  {14948, 132},
                                          {15012, 0x800}, {15844, 0x1184}, {15848, 0x1095}};
    EXPECT_EQ(imageWords(image, words), expected(words));

    // A second creation keeps what the first made.
    const __SvcAllocation* first = server->computeContext.hAllocation;
    EXPECT_EQ(stmInitCsContextState_v7q(server, nullptr), CORE_OK);
    EXPECT_EQ(server->computeContext.hAllocation, first);
}

TEST_F(ComputeContextTest, CreationFailuresLeaveNoComputeContext) {
    simGpuFailCall("qvCreateAllocation", 1, svctest::kInjected);
    EXPECT_TRUE(coreFailed(stmInitCsContextState_v7q(server, nullptr)));
    EXPECT_EQ(server->computeContext.hAllocation, nullptr);

    simGpuFailCall("qvBoMap", 1, svctest::kInjected);
    EXPECT_TRUE(coreFailed(stmInitCsContextState_v7q(server, nullptr)));
    bool lockRefused = false;
    for (uint32_t i = 0; i < simGpuCallCount(); ++i) {
        SimGpuCall call{};
        simGpuCallAt(i, &call);
        lockRefused |= call.injected && std::string(call.operation) == "qvBoMap";
    }
    EXPECT_TRUE(lockRefused) << "the image's lock is what failed";
    EXPECT_EQ(server->computeContext.hAllocation, nullptr) << "an unpatched image must not be switched to";
    uint32_t n = 0;
    EXPECT_EQ(switchTo(STM_CONTEXT_COMPUTE, &n), Words{});

    // No command space for the save: nothing to patch either.
    cmSetGPUSelection(service, 1u << 5);  // an engine without a context
    const uint32_t made = simGpuCallsOf("qvCreateAllocation");
    EXPECT_TRUE(coreFailed(stmInitCsContextState_v7q(server, nullptr)));
    EXPECT_EQ(server->computeContext.hAllocation, nullptr);
    EXPECT_EQ(simGpuCallsOf("qvCreateAllocation"), made + 1) << "the images were made, then given back";
    cmSetGPUSelection(service, 1);
}

TEST_F(ComputeContextTest, SwitchSavesTheLeavingAndLoadsTheEnteringSet) {
    ASSERT_EQ(stmInitCsContextState_v7q(server, nullptr), CORE_OK);
    const STM_FS_STATE_V7Q recorded = {100, 101, 102, 103, 104, 105, 106, 107, 108};
    server->fsState = recorded;

    const Words flushWords = pipeFlush();
    const uint32_t fence = server->hwmFence.counter[5] + 2;  // the flush's DSig pair takes the next value
    uint32_t returned = 0;
    const Words toCompute = switchTo(STM_CONTEXT_COMPUTE, &returned);
    EXPECT_EQ(
        toCompute,
        concat({flushWords, save(STM_CS_IMAGE_3D), {0x93000000, 0x93001000}, restore(STM_CS_IMAGE_COMPUTE, fence)}));
    EXPECT_EQ(returned, toCompute.size());
    EXPECT_EQ(server->cs.current, STM_CONTEXT_COMPUTE);
    EXPECT_EQ(server->cs.previous, STM_CONTEXT_3D);
    EXPECT_EQ(server->computeContextCurrent, 1u);
    EXPECT_EQ(server->fsState.reg2, STM_FS_STATE_SPOILED) << "the next clear or blit must drain";
    EXPECT_EQ(server->fsState.reg11Field, 108u);

    // Already there: nothing.
    EXPECT_EQ(switchTo(STM_CONTEXT_COMPUTE, &returned), Words{});
    EXPECT_EQ(returned, 0u);

    const Words back = switchTo(STM_CONTEXT_3D, &returned);
    ASSERT_GT(back.size(), 71u);
    EXPECT_EQ(Words(back.end() - 71, back.end() - 42), save(STM_CS_IMAGE_COMPUTE));
    EXPECT_EQ(Words(back.end() - 40, back.end() - 36),
              (Words{0x80000281, back[back.size() - 39], 0x21480000 | back[back.size() - 39],
                     0x21400000 | back[back.size() - 39]}));
    EXPECT_EQ(back[back.size() - 36], 0x90300002u);
    EXPECT_EQ(back[back.size() - 35], uint32_t(imageAddress(STM_CS_IMAGE_3D)));
    EXPECT_EQ(server->computeContextCurrent, 0u);
    EXPECT_EQ(server->cs.previous, STM_CONTEXT_COMPUTE);
    EXPECT_EQ(server->fsState, recorded);
    EXPECT_EQ(flush(), CORE_OK);
}

TEST_F(ComputeContextTest, SwitchSendsTheBufferBindingAndBridgeTimeStamp) {
    ASSERT_EQ(stmInitCsContextState_v7q(server, nullptr), CORE_OK);
    MM_ALLOCATION_V7Q* binding = newAllocation();
    server->cs.rebind = {1, 0x4100A002, 0x40, 1, binding};
    server->options.BridgeTimeStampFlag = 1;
    server->options.ILACounterMode = 0x15;

    uint32_t returned = 0;
    const Words w = switchTo(STM_CONTEXT_COMPUTE, &returned);
    ASSERT_GT(w.size(), 14u);
    const uint32_t v = w[w.size() - 13];
    const uint64_t address = binding->desc.gpuAddress + 0x40;
    EXPECT_EQ(Words(w.end() - 14, w.end()),
              (Words{
                  0x80000281, v, 0x21480000 | v, 0x21400000 | v,  // wait for the query results
                  0x4100A002, uint32_t(address), uint32_t(address >> 32) & 0xFF, 0x4000E602, 0x5 << 2, 0x3C, 3, 0, 0,
                  0,  // bridge time stamp and its filler
              }));
    EXPECT_EQ(returned, w.size());
    EXPECT_EQ(flush(), CORE_OK);
}

TEST_F(ComputeContextTest, SwitchInItsOwnSpaceReturnsZero) {
    ASSERT_EQ(stmInitCsContextState_v7q(server, nullptr), CORE_OK);
    uint32_t returned = 99;
    const Words w = ownSpaceWords([&] { returned = stmCsSwitchToContext_v7q(server, nullptr, STM_CONTEXT_COMPUTE); });
    EXPECT_EQ(returned, 0u);
    ASSERT_GT(w.size(), 71u);
    EXPECT_EQ(Words(w.end() - 40, w.end() - 36).front(), 0x80000281u);
    EXPECT_EQ(w[w.size() - 36], 0x90300002u);
    EXPECT_EQ(w[w.size() - 35], uint32_t(imageAddress(STM_CS_IMAGE_COMPUTE)));
    EXPECT_EQ(flush(), CORE_OK);
}

TEST_F(ComputeContextTest, NoSwitchWithoutAComputeContext) {
    uint32_t returned = 99;
    EXPECT_EQ(switchTo(STM_CONTEXT_COMPUTE, &returned), Words{});
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(server->cs.current, STM_CONTEXT_3D);
    EXPECT_EQ(stmInitCsContextState_vulkan_v7q(server, nullptr), CORE_OK);
}

}  // namespace
