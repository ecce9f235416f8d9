// Hardware-context save and restore packets word for word, their patch
// entries on the simulated GPU, and the image dump file.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/chip/hwm.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_hwctx.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_create.h"
#include "core/server/server_v7q.h"
#include "platform/testsupport/test_support.h"
#include "tests/core/chip/hwm_test_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr uint64_t kImageAddress = 0x12'3456'7000;  // high byte 0x12
constexpr uint32_t kLow = 0x34567000;
constexpr uint32_t H = 0x12;

// Save and restore on a server without the kernel: addresses come from the
// allocation record, nothing is registered.
class StmHwCtxWordsTest : public hwmtest::HwmWordsTest {
protected:
    void SetUp() override {
        HwmWordsTest::SetUp();
        image_.desc.gpuAddress = kImageAddress;
        image_.desc.size = STM_HWCTX_IMAGE_BYTES;
    }
    Words save(uint32_t offset, uint32_t headerOnly) {
        return written([&](uint32_t** p) { stmSaveHwContext_v7q(server, &image_, offset, p, headerOnly); });
    }
    Words restore(uint32_t offset, uint32_t headerOnly) {
        return written([&](uint32_t** p) { stmRestoreHwContext_v7q(server, &image_, offset, p, headerOnly); });
    }
    MM_ALLOCATION_V7Q image_{};
};

// Fence and wait on channel 5 (sync unit 13) before every restore.
Words restoreFence(uint32_t value) { return {0x80000281, value, 0x21480000 | value, 0x21400000 | value}; }

Words concat(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(StmHwCtxWordsTest, SaveWithOneGpc) {
    server->sliceMask = 0x1;
    const Words expected = {
        0x90200002,
        kLow,
        H,  // save marker and image address
        0x30001502,
        kLow + 41328,
        0x01680000 | H,  // 42 registers of block 0 from 45
        0x30802402,
        kLow + 41496,
        0x01400000 | H,  // 72 registers of block 1 from 40
        0,
        0,
        0,
        0x3C001402,
        kLow + 43608,
        H,  // GPC 0: block 24 from register 0
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
    };
    EXPECT_EQ(save(0, 0), expected);
}

TEST_F(StmHwCtxWordsTest, SaveSkipsAbsentGpcsAndHonoursTheOffset) {
    server->sliceMask = 0x300;  // only GPC 2
    const Words w = save(0x100, 0);
    ASSERT_EQ(w.size(), STM_HWCTX_SAVE_DWORDS);
    EXPECT_EQ(w[1], kLow + 0x100);
    EXPECT_EQ(w[4], kLow + 0x100 + 41328);
    EXPECT_EQ(Words(w.begin() + 12, w.begin() + 18), Words(6, 0));
    EXPECT_EQ(Words(w.begin() + 18, w.begin() + 21), (Words{0x3C001402, kLow + 0x100 + 43608 + 320, H}));
}

TEST_F(StmHwCtxWordsTest, SaveWithoutGpcsKeepsItsLength) {
    server->sliceMask = 0;
    const Words w = save(0, 0);
    ASSERT_EQ(w.size(), STM_HWCTX_SAVE_DWORDS);
    EXPECT_EQ(w[6], 0x30802402u);
    EXPECT_EQ(Words(w.begin() + 9, w.end()), Words(20, 0));
}

TEST_F(StmHwCtxWordsTest, SaveHeaderOnly) {
    server->sliceMask = 0x1;
    EXPECT_EQ(save(0, 1), concat({0x90200002, kLow, H}, Words(26, 0)));
}

TEST_F(StmHwCtxWordsTest, AddressHighByteComesFromTheImageStart) {
    image_.desc.gpuAddress = 0xAB'FFFF'FF00;
    const Words w = save(0x200, 0);  // the image starts past the 4 GB line
    EXPECT_EQ(w[1], 0x100u);
    EXPECT_EQ(w[2], 0xACu);
    EXPECT_EQ(w[5], 0x01680000u | 0xAC);
}

TEST_F(StmHwCtxWordsTest, RestoreWithOneGpc) {
    server->sliceMask = 0x1;
    const Words block = {
        0x90300002,
        kLow,
        H,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,  // restore marker, nine zero words
        0x4000B502,
        kLow + 41328,
        0x00D00000 | H,  // 26 registers of block 0 from 45
        0x4080A102,
        kLow + 41496,
        0x02400000 | H,  // 72 registers of block 1 from 40
        0,
        0,
        0,
        0x4C000102,
        kLow + 43608,
        0x01400000 | H,  // GPC 0: 40 registers of block 24
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
    };
    EXPECT_EQ(restore(0, 0), concat(restoreFence(1), block));
}

TEST_F(StmHwCtxWordsTest, RestoreHeaderOnly) {
    server->sliceMask = 0x1;
    EXPECT_EQ(restore(0, 1), concat(concat(restoreFence(1), {0x90300002, kLow, H}), Words(33, 0)));
}

TEST_F(StmHwCtxWordsTest, HeaderOnlyRestoreInATilePassKicksItOff) {
    for (uint32_t path : {RM_RENDER_PATH_TBR, RM_RENDER_PATH_TBR_PER_DRAW}) {
        server->renderPath = path;
        server->tbrKickoffRequest = 1;
        const Words w = restore(0, 1);
        ASSERT_EQ(w.size(), STM_HWCTX_RESTORE_MAX_DWORDS) << path;
        EXPECT_EQ(w[4], RM_TBR_KICKOFF_WORD);
        EXPECT_EQ(w[5], STM_HWCTX_RESTORE_MARKER);
        EXPECT_EQ(server->tbrKickoffRequest, 0u);
    }
}

TEST_F(StmHwCtxWordsTest, FullRestoreInATilePassHasNoKickoff) {
    server->renderPath = RM_RENDER_PATH_TBR;
    server->tbrKickoffRequest = 1;
    const Words w = restore(0, 0);
    ASSERT_EQ(w.size(), STM_HWCTX_RESTORE_DWORDS);
    EXPECT_EQ(w[4], STM_HWCTX_RESTORE_MARKER);
    EXPECT_EQ(server->tbrKickoffRequest, 1u);
}

// The slice mask names up to eight GPCs; the image holds copies for three.
// More must neither grow the packets nor point the chip past the image.
TEST_F(StmHwCtxWordsTest, GpcsBeyondTheImageAreLeftOut) {
    server->sliceMask = 0xFFFFFFFF;
    const Words s = save(0, 0);
    ASSERT_EQ(s.size(), STM_HWCTX_SAVE_DWORDS);
    ASSERT_EQ(buffer[STM_HWCTX_SAVE_DWORDS], 0xCDCDCDCDu);
    for (uint32_t g = 0; g < 3; ++g) EXPECT_EQ(s[13 + 3 * g], kLow + 43608 + 160 * g) << g;
    EXPECT_EQ(Words(s.begin() + 21, s.end()), Words(8, 0));

    const Words r = restore(0, 0);
    ASSERT_EQ(r.size(), STM_HWCTX_RESTORE_DWORDS);
    ASSERT_EQ(buffer[STM_HWCTX_RESTORE_DWORDS], 0xCDCDCDCDu);
    for (uint32_t g = 0; g < 3; ++g) EXPECT_EQ(r[4 + 22 + 3 * g], kLow + 43608 + 160 * g) << g;
    EXPECT_EQ(Words(r.begin() + 4 + 30, r.end()), Words(6, 0));
    // Every copy ends inside the image.
    EXPECT_LE(43608u + 160 * STM_HWCTX_MAX_GPCS, STM_HWCTX_IMAGE_BYTES);
}

TEST_F(StmHwCtxWordsTest, NoAllocationWritesNothing) {
    EXPECT_TRUE(written([&](uint32_t** p) { stmSaveHwContext_v7q(server, nullptr, 0, p, 0); }).empty());
    EXPECT_TRUE(written([&](uint32_t** p) { stmRestoreHwContext_v7q(server, nullptr, 0, p, 0); }).empty());
}

TEST_F(StmHwCtxWordsTest, PerDrawDumpNeedsTheSettingAndAKernelAllocation) {
    server->sliceMask = 0x1;
    __SvcAllocation kernel{};
    EXPECT_TRUE(written([&](uint32_t** p) { stmDumpHardwareContext_v7q(server, &image_, 0, p); }).empty());
    server->options.DumpChipImagePerDraw = 1;
    EXPECT_TRUE(written([&](uint32_t** p) { stmDumpHardwareContext_v7q(server, &image_, 0, p); }).empty());
    image_.hAllocation = &kernel;
    const Words w = written([&](uint32_t** p) { stmDumpHardwareContext_v7q(server, &image_, 0, p); });
    EXPECT_EQ(w, concat({0x93000000, 0x93001000}, save(0, 0)));
}

// ---- On the simulated GPU.

class StmHwCtxServerTest : public hwmtest::HwmServerTest {
protected:
    static Words allWords() {
        Words all;
        for (const SimGpuSubmission& s : simgpu::submissions()) all.insert(all.end(), s.words, s.words + s.wordCount);
        return all;
    }
};

TEST_F(StmHwCtxServerTest, ImageAddressesArePatched) {
    server->sliceMask = 0x11;  // GPCs 0 and 1
    MM_ALLOCATION_V7Q* image = &server->pipeRegContext[0];
    ASSERT_NE(image->hAllocation, nullptr);
    inSpace(STM_HWCTX_SAVE_DWORDS + STM_HWCTX_RESTORE_MAX_DWORDS, 16, [&](uint32_t** p) {
        stmSaveHwContext_v7q(server, image, 0, p, 0);
        stmRestoreHwContext_v7q(server, image, 0, p, 0);
    });
    ASSERT_EQ(flush(), CORE_OK);
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 1u);
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < subs[0].patchCount; ++i) {
        const QV_PATCH_ENTRY& e = subs[0].patches[i];
        EXPECT_EQ(e.kind, HWM_DRIVERID_3D_PIPE_REG_CONTEXT);
        EXPECT_EQ(e.slot & 0xFFFFFF, SlotBase[HWM_DRIVERID_3D_PIPE_REG_CONTEXT]);
        EXPECT_NE(e.kernelIndex, 0u);
        EXPECT_EQ(subs[0].allocations[e.kernelIndex].flags & QV_ALLOCATION_WRITTEN, QV_ALLOCATION_WRITTEN);
        offsets.push_back(e.addressOffset);
    }
    const std::vector<uint32_t> once = {0, 41328, 41496, 43608, 43768};
    EXPECT_EQ(offsets, concat(once, once));
}

TEST_F(StmHwCtxServerTest, OwnSpaceSaveIsSubmitted) {
    server->sliceMask = 0x1;
    MM_ALLOCATION_V7Q* image = &server->pipeRegContext[0];
    const Words w = ownSpaceWords([&] { stmSaveHwContext_v7q(server, image, 0, nullptr, 1); });
    ASSERT_EQ(w.size(), STM_HWCTX_SAVE_DWORDS);
    EXPECT_EQ(w[0], STM_HWCTX_SAVE_MARKER);
    ASSERT_EQ(flush(), CORE_OK);
    const Words all = allWords();
    EXPECT_NE(std::search(all.begin(), all.end(), w.begin(), w.end()), all.end());
}

// ---- Dump files.

class StmHwCtxDumpTest : public StmHwCtxServerTest {
protected:
    void SetUp() override {
        StmHwCtxServerTest::SetUp();
        dumpDir_ = root_.root() + "/tmp";
        ASSERT_EQ(mkdir(dumpDir_.c_str(), 0700), 0);
        server->options.DumpChipImagePerDraw = 1;
    }
    // Names of the dump files present.
    std::vector<std::string> dumps() const {
        std::vector<std::string> names;
        DIR* d = opendir(dumpDir_.c_str());
        if (!d) return names;
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, "DRAW", 4) == 0) names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    MM_ALLOCATION_V7Q* filledImage(uint32_t size, uint32_t offset) {
        MM_ALLOCATION_V7Q* a = newAllocation(size);
        uint8_t* m = memoryOf(a);
        for (uint32_t i = 0; i < STM_HWCTX_IMAGE_BYTES && offset + i < size; ++i) m[offset + i] = uint8_t(i * 7 + 1);
        return a;
    }
    std::string dumpDir_;
};

TEST_F(StmHwCtxDumpTest, WritesHeaderRegionsAndImage) {
    const uint32_t offset = 0x40;
    MM_ALLOCATION_V7Q* a = filledImage(STM_HWCTX_IMAGE_BYTES + 0x100, offset);
    stmSaveContextBufferToFile_v7q(server, a, offset);
    const auto names = dumps();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), std::string("DRAW0000.IMG").size());
    const std::string file = vanta::test::readHostFile(dumpDir_ + "/" + names[0]);
    ASSERT_EQ(file.size(), 16u + 17 * 16 + STM_HWCTX_IMAGE_BYTES);
    std::vector<uint32_t> head(4 + 17 * 4);
    std::memcpy(head.data(), file.data(), head.size() * 4);
    EXPECT_EQ(Words(head.begin(), head.begin() + 4), (Words{0xDEADBEEF, 27, 44096, 17}));
    // First, third and last region records.
    EXPECT_EQ(Words(head.begin() + 4, head.begin() + 8), (Words{6, 0, 0, 208}));
    EXPECT_EQ(Words(head.begin() + 12, head.begin() + 16), (Words{1, 41496, 40, 72}));
    EXPECT_EQ(Words(head.end() - 4, head.end()), (Words{21, 41784, 0, 456}));
    for (uint32_t i = 0; i < STM_HWCTX_IMAGE_BYTES; ++i)
        ASSERT_EQ(uint8_t(file[16 + 17 * 16 + i]), uint8_t(i * 7 + 1)) << i;
}

TEST_F(StmHwCtxDumpTest, NumbersFollowOneAnother) {
    MM_ALLOCATION_V7Q* a = filledImage(STM_HWCTX_IMAGE_BYTES, 0);
    stmSaveContextBufferToFile_v7q(server, a, 0);
    stmSaveContextBufferToFile_v7q(server, a, 0);
    const auto names = dumps();
    ASSERT_EQ(names.size(), 2u);
    const unsigned first = unsigned(std::stoul(names[0].substr(4, names[0].size() - 8)));
    char second[32];
    std::snprintf(second, sizeof second, "DRAW%04u.IMG", first + 1);
    EXPECT_EQ(names[1], second);
}

TEST_F(StmHwCtxDumpTest, NothingWithoutTheSetting) {
    server->options.DumpChipImagePerDraw = 0;
    MM_ALLOCATION_V7Q* a = filledImage(STM_HWCTX_IMAGE_BYTES, 0);
    stmSaveContextBufferToFile_v7q(server, a, 0);
    EXPECT_TRUE(dumps().empty());
}

// An image that does not lie inside its allocation would be read past its end.
TEST_F(StmHwCtxDumpTest, ImagePastTheAllocationIsNotRead) {
    MM_ALLOCATION_V7Q* a = filledImage(4096, 0);
    stmSaveContextBufferToFile_v7q(server, a, 0);
    MM_ALLOCATION_V7Q* b = filledImage(STM_HWCTX_IMAGE_BYTES, 0);
    stmSaveContextBufferToFile_v7q(server, b, 4);
    EXPECT_TRUE(dumps().empty());
}

TEST_F(StmHwCtxDumpTest, FailedLockWritesNoFile) {
    MM_ALLOCATION_V7Q* a = filledImage(STM_HWCTX_IMAGE_BYTES, 0);
    const uint32_t maps = simGpuCallsOf("qvBoMap");
    simGpuFailCall("qvBoMap", 1, svctest::kInjected);
    stmSaveContextBufferToFile_v7q(server, a, 0);
    EXPECT_EQ(simGpuCallsOf("qvBoMap"), maps + 1) << "the lock did not reach the kernel";
    EXPECT_TRUE(dumps().empty());
}

// A link planted under the next dump name must not redirect the write.
TEST_F(StmHwCtxDumpTest, PlantedLinkIsNotFollowed) {
    MM_ALLOCATION_V7Q* a = filledImage(STM_HWCTX_IMAGE_BYTES, 0);
    stmSaveContextBufferToFile_v7q(server, a, 0);
    const auto names = dumps();
    ASSERT_EQ(names.size(), 1u);
    const unsigned next = unsigned(std::stoul(names[0].substr(4, 4))) + 1;
    char nextName[32];
    std::snprintf(nextName, sizeof nextName, "DRAW%04u.IMG", next);
    const std::string target = root_.root() + "/victim";
    vanta::test::writeHostFile(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), (dumpDir_ + "/" + nextName).c_str()), 0);
    stmSaveContextBufferToFile_v7q(server, a, 0);
    EXPECT_EQ(vanta::test::readHostFile(target), "keep");
}

}  // namespace
