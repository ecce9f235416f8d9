// Work-group shape: the thread pattern a local size takes under each thread
// and pattern mode, the threads a group then needs, the local sizes the
// driver picks or writes, and the sub-group queries through the device's
// operations.
#include <cstdint>

#include "cl_fixture.h"

namespace {

TEST(ClrtThreadPattern, PatternAndThreadsFollowTheLocalSizeAndTheKernelsModes) {
    struct Case {
        uint64_t x, y, z;
        ClrtThreadShape shape;  // threadMode, patternMode, euAsm, binarySize
        uint32_t pattern, threads;
    };
    const Case cases[] = {
        // 32-wide threads.
        {16, 1, 1, {0, 1, 0, 0}, 1, 1},  // one row, short of a thread
        {64, 2, 1, {0, 1, 0, 0}, 1, 4},  // x a multiple of 32: rows
        {16, 1, 3, {0, 1, 0, 0}, 0, 2},  // one row but deep: linear, 48 items
        {12, 4, 1, {0, 1, 0, 0}, 0, 2},  // x not a multiple of 8: linear
        {16, 4, 2, {0, 2, 0, 0}, 2, 4},  // 8x4 tiles: 2 across, 1 down, 2 deep
        {16, 6, 1, {0, 2, 0, 0}, 0, 3},  // y not a multiple of 4: linear
        {32, 1, 1, {0, 3, 0, 0}, 1, 1},  // any nonzero mode lets the size decide
        // 64-wide threads.
        {8, 8, 1, {1, 2, 0, 0}, 2, 1},      // one 8x8 tile
        {24, 4, 1, {1, 1, 0, 2000}, 0, 2},  // large code: 96 items linear
        {24, 4, 1, {1, 1, 0, 1000}, 2, 3},  // small code: 8x8 tiles, 3 across
        {64, 2, 1, {1, 1, 0, 1000}, 1, 2},  // x a multiple of 64: rows
        {32, 4, 2, {1, 1, 0, 1000}, 1, 8},  // small code, x a multiple of 32: rows
        {32, 4, 2, {1, 1, 0, 2000}, 0, 4},  // large code: linear
        {40, 1, 1, {1, 1, 0, 5000}, 1, 1},  // a single row is always rows
        // The kernel's own pattern.
        {64, 1, 1, {1, 0, 0, 0}, 0, 1},  // pattern mode 0 is kept
        {16, 1, 1, {0, 2, 1, 0}, 2, 2},  // hand-written code keeps its mode
        {32, 1, 1, {2, 1, 0, 0}, 3, 1},  // unknown thread mode: pattern 3, 64 wide
    };
    for (const Case& c : cases) {
        const uint64_t local[3] = {c.x, c.y, c.z};
        SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << "x" << c.z << " T" << c.shape.threadMode << " P"
                                        << c.shape.patternMode << " code " << c.shape.binarySize);
        const uint32_t pattern = clrtChooseThreadPattern(&c.shape, local);
        EXPECT_EQ(pattern, c.pattern);
        EXPECT_EQ(clrtThreadsPerGroup(local, pattern, c.shape.threadMode), c.threads);
    }
    // The count is 32 bits wide: rows of 2^32 + 1 threads count as 1.
    const uint64_t huge[3] = {32, 0x100000001ull, 1};
    EXPECT_EQ(clrtThreadsPerGroup(huge, 1, 0), 1u);
}

TEST(ClrtThreadPattern, LocalSizesTheDriverPicksAndWrites) {
    struct Pick {
        uint32_t threadMode, patternMode;
        size_t x, y, z;  // 7 = left as the application had it
    };
    const Pick picks[] = {
        {0, 0, 32, 1, 1}, {0, 1, 32, 1, 1}, {1, 0, 64, 1, 1}, {1, 1, 64, 1, 1},
        {0, 2, 8, 4, 1},  {1, 2, 8, 8, 1},  {0, 3, 7, 7, 7},  {2, 0, 7, 7, 7},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(testing::Message() << "T" << p.threadMode << " P" << p.patternMode);
        const ClrtThreadShape shape{p.threadMode, p.patternMode, 0, 0};
        size_t local[3] = {7, 7, 7};
        clrtDefaultLocalSize(&shape, local);
        EXPECT_EQ(local[0], p.x);
        EXPECT_EQ(local[1], p.y);
        EXPECT_EQ(local[2], p.z);
    }

    struct Write {
        bool given, barrier;
        uint32_t threadMode;
        uint64_t globalX, localX, expect;
    };
    const Write writes[] = {
        {false, false, 0, 64, 5, 32},                                // 32-wide, global a multiple of 32
        {false, false, 0, 96, 5, 32}, {false, false, 1, 64, 5, 64},  // 64-wide, global a multiple of 64
        {false, false, 1, 96, 5, 5},                                 // not a multiple of 64: kept
        {true, false, 0, 64, 5, 5},                                  // the application gave the size
        {false, true, 1, 128, 5, 5},                                 // a barrier needs the group as given
    };
    for (const Write& w : writes) {
        const ClrtThreadShape shape{w.threadMode, 1, 0, 0};
        EXPECT_EQ(clrtDispatchLocalSizeX(&shape, w.given, w.barrier, w.globalX, w.localX), w.expect)
            << w.given << w.barrier << " T" << w.threadMode << " global " << w.globalX;
    }
}

TEST(ClrtThreadPattern, SubGroupQueries) {
    const size_t hundred[] = {100};
    const size_t tile[] = {8, 8};
    struct Case {
        ClrtThreadShape shape;
        uint64_t param;
        const size_t* inputs;
        uint32_t count;
        cl_int status;
        cl_ulong value;  // 99 = not written
    };
    const Case cases[] = {
        {{0, 1, 0, 0}, 0x2033, nullptr, 0, CL_SUCCESS, 32},  // widest sub-group, 32-wide
        {{1, 1, 0, 0}, 0x2033, hundred, 1, CL_SUCCESS, 64},  // the input is not read
        {{0, 1, 0, 0}, 0x2034, hundred, 1, CL_SUCCESS, 4},   // (100,1,1) in rows of 32
        {{1, 2, 0, 0}, 0x2034, tile, 2, CL_SUCCESS, 1},      // one 8x8 tile
        {{0, 1, 0, 0}, 0x2034, nullptr, 0, CL_SUCCESS, 1},   // no inputs: (1,1,1)
        {{0, 1, 0, 0}, 0x2035, hundred, 1, CL_INVALID_VALUE, 99},
    };
    for (const Case& c : cases) {
        cl_ulong value = 99;
        EXPECT_EQ(clrtSubGroupInfo(&c.shape, c.param, c.inputs, c.count, &value), c.status) << std::hex << c.param;
        EXPECT_EQ(value, c.value) << std::hex << c.param;
    }
}

using ClrtThreadPatternOps = cltest::ClDriver;

// A kernel without device state: the device answers for 32-wide linear
// threads.
TEST_F(ClrtThreadPatternOps, TheDeviceAnswersWithItsDefaultShape) {
    load();
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    size_t local[3] = {0, 0, 0};
    EXPECT_EQ(ops.ChooseLocalWorkSize(nullptr, nullptr, local), CL_SUCCESS);
    EXPECT_EQ(local[0], 32u);
    EXPECT_EQ(local[1], 1u);
    EXPECT_EQ(local[2], 1u);
    const size_t hundred[] = {100};
    cl_ulong value = 0;
    EXPECT_EQ(ops.GetKernelSubGroupInfo(nullptr, 0, 0x2033, nullptr, 0, &value), CL_SUCCESS);
    EXPECT_EQ(value, 32u);
    EXPECT_EQ(ops.GetKernelSubGroupInfo(nullptr, 0, 0x2034, hundred, 1, &value), CL_SUCCESS);
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(ops.GetKernelSubGroupInfo(nullptr, 0, 0x2036, hundred, 1, &value), CL_INVALID_VALUE);
}

}  // namespace
