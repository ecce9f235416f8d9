// The compression-data clear chains of script render targets: the fill
// commands of each chain for 4:2:0 surfaces (full luma rows, the partial
// row's patterns, chroma rows), runs split at 1,023 units, surfaces too
// small to clear, and a chain on the simulated GPU's video engine.
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/vpp/vat_clear_chains.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "chip_device_fixture.h"
#include "core/chip/hw_format_table.h"

namespace {

constexpr uint64_t A = 0x10000000;

std::vector<uint32_t> video(uint64_t units, uint32_t w, uint32_t h, uint32_t format, uint32_t mode, bool forced) {
    std::vector<uint32_t> out(8 * 64);
    uint32_t* cursor = out.data();
    VATFillSurfaceVideo(&cursor, units, w, h, format, A, mode, forced);
    out.resize(size_t(cursor - out.data()));
    return out;
}

std::vector<uint32_t> gfx(uint64_t units, uint32_t w, uint32_t h, uint32_t format, uint32_t mode, bool forced) {
    std::vector<uint32_t> out(4 * 4096);
    uint32_t* cursor = out.data();
    VATFillSurfaceGfx(&cursor, units, w, h, format, A, mode, forced);
    out.resize(size_t(cursor - out.data()));
    return out;
}

TEST(VatClearChains, VideoCommandsOfA420Surface) {
    // 1920 x 1088 NV12: 68 luma block rows, 102 with chroma, 16 a unit row,
    // 8 unit columns.
    const std::vector<uint32_t> c = video(0, 1920, 1088, HSF_NV12, 0, true);
    ASSERT_EQ(c.size(), 24u);
    const std::vector<uint32_t> full = {0xC1000007u + 32 * 1024, uint32_t(A), 0, 0, 0, 0, 0, 0};
    const std::vector<uint32_t> partial = {
        0xC1000007u + 8 * 1024, uint32_t(A + 4096), 0, 14u << 24, 0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF, 0xFFFFFFFF};
    const std::vector<uint32_t> chroma = {0xC1000007u + 16 * 1024, uint32_t(A + 5120), 0, 14u << 28, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint32_t>(c.begin(), c.begin() + 8), full);
    EXPECT_EQ(std::vector<uint32_t>(c.begin() + 8, c.begin() + 16), partial);
    EXPECT_EQ(std::vector<uint32_t>(c.begin() + 16, c.end()), chroma);
    // P010: 8 luma block rows a unit row, its own pattern (row 68 AND 7).
    const std::vector<uint32_t> p = video(0, 1920, 1080, HSF_P010, 0, true);
    ASSERT_EQ(p.size(), 24u);
    EXPECT_EQ(p[0], 0xC1000007u + 64 * 1024);
    EXPECT_EQ(p[9], uint32_t(A + 8192));
    EXPECT_EQ(std::vector<uint32_t>(p.begin() + 12, p.begin() + 16),
              (std::vector<uint32_t>{0, 0xFFFFFFFF, 0, 0xFFFFFFFF}));
    EXPECT_EQ(p[16], 0xC1000007u + 32 * 1024);
    EXPECT_EQ(p[17], uint32_t(A + 9216));
    // Other formats: one run of every unit, split at 1,023.
    const std::vector<uint32_t> r = video(2046, 64, 64, HSF_B8G8R8A8_UNORM, 0, true);
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[0], 0xC1000007u + 1023 * 1024);
    EXPECT_EQ(r[9], uint32_t(A + 130944));
    // Too small unless forced; modes 13 and 15 fill everything alike.
    EXPECT_TRUE(video(0, 32, 32, HSF_NV12, 0, false).empty());
    EXPECT_EQ(video(0, 32, 32, HSF_NV12, 0, true).size(), 8u);  // one partial unit row
    const std::vector<uint32_t> m = video(10, 1920, 1088, HSF_NV12, 13, false);
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[3], 13u << 24 | 13u << 28);
}

TEST(VatClearChains, GfxCommandsOfA420Surface) {
    const std::vector<uint32_t> c = gfx(0, 1920, 1088, HSF_NV12, 0, true);
    // 32 full units; the partial row as 64 pieces of 16 bytes; 16 chroma units.
    ASSERT_EQ(c.size(), 4u * (1 + 64 + 1));
    EXPECT_EQ(c[0], 0x90100003u + 32 * 128 * 8);
    EXPECT_EQ(c[1], uint32_t(A));
    EXPECT_EQ(c[4], 0x90100003u + 16 * 8);
    EXPECT_EQ(c[5], uint32_t(A + 4096));
    EXPECT_EQ(c[6], 14u << 24);
    // Row 4 of the NV12 table: 0, Q, 0, Q, then four all-ones.
    const uint32_t expected[8] = {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (uint32_t k = 0; k < 64; ++k) {
        EXPECT_EQ(c[4 + 4 * k + 1], uint32_t(A + 4096 + 16 * k));
        EXPECT_EQ(c[4 + 4 * k + 3], expected[k & 7]) << k;
    }
    EXPECT_EQ(c[260], 0x90100003u + 16 * 128 * 8);
    EXPECT_EQ(c[261], uint32_t(A + 5120));
    EXPECT_EQ(c[262], 14u << 28);
    const std::vector<uint32_t> r = gfx(2046, 64, 64, HSF_R8_UNORM, 5, true);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0], 0x90100003u + 130944u * 8);
    EXPECT_EQ(r[5], uint32_t(A + 130944));
    EXPECT_EQ(r[2], 5u << 28);
}

class VatClearChainRun : public vpmtest::ChipDeviceTest {};

TEST_F(VatClearChainRun, TheVideoChainGoesToTheVideoEngine) {
    RM_RESOURCE_V7Q* targets = nullptr;
    VPP_TEMP_RESOURCE_ARG arg{};
    arg.format = HSF_NV12;
    arg.flags = RM_FLAG_TILED | RM_FLAG_VIDEO;
    arg.subResourceCount = 2;
    arg.width = 1920;
    arg.height = 1088;
    arg.out = &targets;
    ASSERT_EQ(vpmi9_CreateTempResource_v7q(server, &arg), 0u);
    const size_t before = simgpu::submissions().size();
    const uint32_t selection = cmGetGPUSelection(service);
    EXPECT_EQ(VATClearTargetsVideo(server, targets, 0, 1024), 0u);
    EXPECT_EQ(cmGetGPUSelection(service), selection);
    bool seen = false;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = before; i < all.size(); ++i)
        for (uint32_t k = 0; all[i].engine == 7 && k < all[i].length / 4; ++k)
            if ((all[i].words[k] & 0xFF0003FF) == 0xC1000007) seen = true;
    EXPECT_TRUE(seen);
    EXPECT_EQ(VATClearTargetsGfx(server, targets, nullptr, 0, 0, 1024), 0u);
    EXPECT_EQ(VATClearTargetsVideo(server, nullptr, 0, 1024), 0x80000008u);
    vpmi9_DestroyTempResource_v7q(server, targets);
}

}  // namespace
