// What a compute-only queue writes at creation, and how the private memory of
// a dispatch is sized.
#include <cstdint>
#include <vector>

#include "cl_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

TEST(ClrtComputeState, BlocksWordForWord) {
    for (uint32_t debugWord : {0u, 0x12345u}) {
        uint32_t first[CLRT_COMPUTE_STATE1_DWORDS] = {};
        uint32_t second[CLRT_COMPUTE_STATE2_DWORDS] = {};
        clrtWriteComputeState(first, second, debugWord);
        EXPECT_EQ(Words(first, first + CLRT_COMPUTE_STATE1_DWORDS),
                  (Words{
                      0x47000202, 0xF8, 0x001001FE,  // block 14 offset 0, masked: value, mask
                      0x44004202, 2, 0x1F,           // block 8 offset 0x10, masked
                      0x47000401, 0x00010202,        // 2 | 16 << 5 | 32 << 11
                      0x45004401, 0xA00,             // 5 in bits 9-11
                      0x45004001, 0x280,             // 5 in bits 7-9
                      0x4503A001, 0x40,              // low byte 0x40
                      0x45000001, 0,                 // low byte 0
                  }));
        // clang-format off
        EXPECT_EQ(Words(second, second + CLRT_COMPUTE_STATE2_DWORDS),
                  (Words{
                      0x47000A02, 0x00101041, 0x003FFFFF,  // block 14 offset 2, masked: value, mask
                      0x47000C01, 1,                       // block 14 offset 3
                      0x47001001, 1,                       // offset 4
                      0x47001401, 0x40,                    // offset 5
                      0x47001801, 0x2000,                  // offset 6
                      0x47005002, 0, 0,                    // offset 0x14, two dwords
                      0x47005C01, debugWord & 0x1FF,       // offset 0x17: the debug word's low 9 bits
                      0x47000202, 0xE8, 0x1E8,             // block 14 offset 0 again, masked
                  }))
            // clang-format on
            << "debug word " << debugWord;
    }
}

TEST(ClrtScratch, LayoutFollowsTheItemSizeTheThreadWidthAndTheClusters) {
    struct Case {
        uint32_t bytes, threadMode, clusterMask;
        int vm;
        cl_int status;
        ClrtScratchLayout layout;  // level, dwords, waves, slot size, slot count, total
    };
    const Case cases[] = {
        // Nothing asked: no buffer, level cleared.
        {0, 0, 0x003, 0, CL_SUCCESS, {0, 0, 0, 0, 0, 0}},
        // One dword, 32 wide: h = 5, level 0; one group of two clusters.
        {4, 0, 0x003, 0, CL_SUCCESS, {0, 1, 8, 0x400, 0x1000, 0x400000}},
        // Three dwords (not a power of two) still fit level 0.
        {12, 0, 0x001, 0, CL_SUCCESS, {0, 3, 8, 0x400, 0x800, 0x200000}},
        // 256 dwords, 64 wide: h = 14, level 1; three groups count 4 each.
        {1024, 1, 0x777, 0, CL_SUCCESS, {1, 256, 8, 0x800, 0x6000, 0x3000000}},
        // The largest item: level 8 on one cluster.
        {0x410000, 0, 0x001, 0, CL_SUCCESS, {8, 0x104000, 8, 0x20800, 0x800, 0x10400000}},
        // In a virtual machine the waves halve below 256 MiB.
        {0x410000, 0, 0x001, 1, CL_SUCCESS, {8, 0x104000, 4, 0x20800, 0x400, 0x8200000}},
        // Waves to 2, then groups to 1, then clusters per group to 3.
        {0x410000, 0, 0x777, 1, CL_SUCCESS, {8, 0x104000, 2, 0x20800, 0x600, 0xC300000}},
        // One dword more than level 8 holds.
        {0x410004, 0, 0x001, 0, CL_OUT_OF_RESOURCES, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ClrtScratchLayout got{1, 1, 1, 1, 1, 1};
        EXPECT_EQ(clrtScratchLayout(c.bytes, c.threadMode, c.clusterMask, c.vm, &got), c.status) << c.bytes;
        EXPECT_EQ(got.level, c.layout.level) << c.bytes;
        EXPECT_EQ(got.dwordsPerItem, c.layout.dwordsPerItem) << c.bytes;
        EXPECT_EQ(got.waves, c.layout.waves) << c.bytes;
        EXPECT_EQ(got.slotSize, c.layout.slotSize) << c.bytes;
        EXPECT_EQ(got.slotCount, c.layout.slotCount) << c.bytes;
        EXPECT_EQ(got.totalBytes, c.layout.totalBytes) << c.bytes;
    }
}

}  // namespace
