// The simulated video processor's copy: the video tiles' addressing, written
// out for a few elements, and a pass that copies a tiled NV12 picture into a
// linear surface, planes and chroma pairs where the linear form has them.
// Passes it does not carry out write nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Server/vpm/vpp/vpp_regs.h"
#include "platform/kinterface/sim_vpp.h"

namespace {

using simgpu::simVideoTiledOffset;

TEST(SimVpp, TiledOffsetsInterleaveTheBitsOfXAndY) {
    struct Row {
        uint32_t x, y, W, H, f;
        bool exchange;
        uint64_t offset;
    } const rows[] = {
        {1, 0, 64, 16, 0, false, 1},                 // bit 0: x bit 0
        {0, 1, 64, 16, 0, false, 2},                 // bit 1: y bit 0
        {3, 2, 64, 16, 0, false, 13},                // bits 0 and 2 of x, bit 3 (y bit 1)
        {16, 0, 64, 16, 0, false, 256},              // x bit 4 in bit 8
        {16, 0, 64, 16, 0, true, 128},               // chroma rows: x bit 4 in bit 7 ...
        {0, 8, 64, 16, 0, true, 256},                // ... and y bit 3 in bit 8
        {0, 8, 64, 16, 0, false, 128},               // y bit 3 in bit 7 otherwise
        {0, 256, 64, 512, 0, false, 65536},          // the next row of 256 x 256-byte tiles
        {300, 0, 512, 16, 0, false, 65536 + 0x450},  // the second tile of a row: x 44 in it
        {2, 0, 128, 128, 2, false, 16},              // four-byte elements: index 4, x 4 bytes
        {4, 0, 128, 128, 2, false, 32},              // x bit 2 (bit 4) and bit 3 exchanged
        {0, 2, 128, 128, 2, false, 64},              // y bit 1 (bit 3) to bit 4
    };
    for (const Row& r : rows)
        EXPECT_EQ(simVideoTiledOffset(r.x, r.y, r.W, r.H, r.f, r.exchange, true), r.offset)
            << r.x << "," << r.y << " f " << r.f << (r.exchange ? " exchanged" : "");
}

// A VPP program: three register blocks and the end word, its fields set by
// the register description.
struct VppProgram {
    std::vector<uint32_t> words = std::vector<uint32_t>(273, 0);
    VppProgram() {
        words[0] = 0x4800007F;
        words[128] = 0x4801FC7F;
        words[256] = 0x4803F80F;
        words[272] = 0xC0000000;
    }
    uint32_t& reg(uint32_t r) { return words[1 + r + r / 127]; }
    void set(RegFieldId id, uint32_t value) {
        const VPP_REG_FIELD_DESC& d = g_VppRegFields[id];
        auto put = [this](uint32_t r, uint32_t lo, uint32_t width, uint32_t v) {
            const uint32_t mask = width >= 32 ? ~0u : ((1u << width) - 1) << lo;
            reg(r) = (reg(r) & ~mask) | ((v << lo) & mask);
        };
        put(d.reg, d.lo, d.width, value);
        if (d.width2) put(d.reg2, d.lo2, d.width2, value >> d.width);
    }
};

TEST(SimVpp, ATiledNv12PictureIsCopiedIntoALinearSurface) {
    constexpr uint32_t W = 64, H = 16, kPitch = 64;
    VppProgram p;
    p.set(gb_src_fmt, 7);  // NV12
    p.set(gb_src_tile, 1);
    p.set(gb_src_width, W);
    p.set(gb_src_height, H);
    p.set(gb_scl_dst_fmt, 7);
    p.set(gb_scl_dst_pitch, kPitch / 32);
    p.set(gb_dst_sf_width, W);
    p.set(gb_scl_dst_sf_height, H);
    p.set(gb_cl_left, 0);
    p.set(gb_cl_right, W - 1);
    p.set(gb_cl_top, 0);
    p.set(gb_cl_bottom, H - 1);
    p.set(gb_scl_dst_width, W);
    p.set(gb_scl_dst_height, H);
    // The tiled source: luma (x, y) holds x + 3y, chroma byte x of row y
    // (U at even x, V at odd) holds 100 + x + y; each chroma group of 16
    // bytes keeps its eight U in front of its eight V.
    std::vector<uint8_t> source(2 * 65536, 0), target(kPitch * H * 3 / 2, 0xEE);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) source[simVideoTiledOffset(x, y, W, H, 0, false, true)] = uint8_t(x + 3 * y);
    for (uint32_t y = 0; y < H / 2; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t element = (x & ~15u) + ((x / 2) & 7u) + (x & 1 ? 8 : 0);
            source[simVideoTiledOffset(element, H + y, W, H, 0, true, true)] = uint8_t(100 + x + y);
        }
    const simgpu::SimAddressAt resolve = [&](size_t word, uint8_t** bytes, uint64_t* size) {
        std::vector<uint8_t>* side = word == 1 ? &source : word == 6 ? &target : nullptr;
        if (!side) return false;
        *bytes = side->data();
        *size = side->size();
        return true;
    };
    ASSERT_TRUE(simgpu::runVppCopy(p.words, p.words.size(), 1, resolve));
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) ASSERT_EQ(target[y * kPitch + x], uint8_t(x + 3 * y)) << x << "," << y;
    for (uint32_t y = 0; y < H / 2; ++y)
        for (uint32_t x = 0; x < W; ++x)
            ASSERT_EQ(target[(H + y) * kPitch + x], uint8_t(100 + x + y)) << "chroma " << x << "," << y;

    // A destination of another size with the scaler off, a quarter turn
    // into a destination of the source's own orientation, a change of
    // format and a word that is no program are not run.
    struct Refused {
        const char* what;
        RegFieldId id;
        uint32_t value;
    } const refused[] = {
        {"scaled", gb_scl_dst_width, W / 2},
        {"rotated", gb_rotation_mode, 1},
        {"into RGBA", gb_scl_dst_fmt, 2},
    };
    for (const Refused& r : refused) {
        VppProgram q = p;
        q.set(r.id, r.value);
        target.assign(target.size(), 0xEE);
        EXPECT_FALSE(simgpu::runVppCopy(q.words, q.words.size(), 1, resolve)) << r.what;
        EXPECT_EQ(target, std::vector<uint8_t>(target.size(), 0xEE)) << r.what;
    }
    EXPECT_FALSE(simgpu::runVppCopy(p.words, p.words.size(), 2, resolve));
}

}  // namespace
