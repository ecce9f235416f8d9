// The simulated video processor's copy: the video tiles' addressing, written
// out for a few elements, and a pass that copies a tiled NV12 picture into a
// linear surface, planes and chroma pairs where the linear form has them;
// the fixed-colour fill, packed 4:2:2 into NV12, the bob deinterlace and the
// YUV adjustment on linear surfaces. Passes it does not carry out write
// nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Server/vpm/vpp/vpp_regs.h"
#include "platform/kinterface/sim_surface.h"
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

// Four-byte surfaces in the video tiles lie as the chip's tiles lay them
// (the 2D engine's, the render targets'), past the first row of tiles too:
// a 256 x 384 surface of 2 x 3 tiles, pixels of every tile.
TEST(SimVpp, FourByteVideoTilesAreTheChipsTilesInEveryRowOfTiles) {
    std::vector<uint8_t> memory(6 * 65536);
    simgpu::SimSurface chip;
    chip.bytes = memory.data();
    chip.size = memory.size();
    chip.bits = 32;
    chip.width = 256;
    chip.height = 384;
    chip.tiled = true;
    const uint32_t points[][2] = {{0, 0},     {5, 3},     {127, 127}, {128, 0},  {3, 128},
                                  {200, 130}, {255, 255}, {17, 300},  {255, 383}};
    for (const auto& pt : points) {
        const uint8_t* at = simgpu::simSurfacePixel(chip, pt[0], pt[1]);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(simVideoTiledOffset(pt[0], pt[1], 256, 384, 2, false, false), uint64_t(at - memory.data()))
            << pt[0] << "," << pt[1];
    }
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
    // format and a blend by the destination's alpha are not run, each with its reason (the
    // submission is faulted with it); a word that is no program is not a
    // program the engine refuses.
    struct Refused {
        const char* what;
        RegFieldId id;
        uint32_t value;
        const char* reason;
    } const refused[] = {
        {"scaled", gb_scl_dst_width, W / 2, "surfaces or sizes"},
        {"rotated", gb_rotation_mode, 1, "surfaces or sizes"},
        {"into RGBA", gb_scl_dst_fmt, 2, "surfaces or sizes"},
        {"blended by the destination's alpha", gb_mob_blending_en, 1, "destination's alpha"},
    };
    for (const Refused& r : refused) {
        VppProgram q = p;
        q.set(r.id, r.value);
        target.assign(target.size(), 0xEE);
        std::string stopped;
        EXPECT_FALSE(simgpu::runVppCopy(q.words, q.words.size(), 1, resolve, &stopped)) << r.what;
        EXPECT_NE(stopped.find(r.reason), std::string::npos) << r.what << ": " << stopped;
        EXPECT_EQ(target, std::vector<uint8_t>(target.size(), 0xEE)) << r.what;
    }
    std::string stopped;
    EXPECT_FALSE(simgpu::runVppCopy(p.words, p.words.size(), 2, resolve, &stopped));
    EXPECT_EQ(stopped, "");
}

// Linear 16x8 pictures a pitch of 32 bytes: a source (register 0), a
// deinterlace's new picture (register 2) and the destination (register 5).
struct LinearPass {
    static constexpr uint32_t W = 16, H = 8, kPitch = 32;
    VppProgram p;
    std::vector<uint8_t> source = std::vector<uint8_t>(kPitch * H * 2, 0);
    std::vector<uint8_t> picture = std::vector<uint8_t>(kPitch * H * 2, 0);
    std::vector<uint8_t> target = std::vector<uint8_t>(kPitch * H * 2, 0xEE);
    std::vector<uint8_t> second = std::vector<uint8_t>(kPitch * H * 4, 0xEE);  // a two-frame pass's
    LinearPass(uint32_t from, uint32_t into) {
        p.set(gb_src_fmt, from);
        p.set(gb_src_pitch, kPitch / 32);
        p.set(gb_src_width, W);
        p.set(gb_src_height, H);
        p.set(gb_scl_dst_fmt, into);
        p.set(gb_scl_dst_pitch, kPitch / 32);
        p.set(gb_dst_sf_width, W);
        p.set(gb_scl_dst_sf_height, H);
        p.set(gb_cl_right, W - 1);
        p.set(gb_cl_bottom, H - 1);
        p.set(gb_scl_dst_width, W);
        p.set(gb_scl_dst_height, H);
    }
    bool run() {
        const simgpu::SimAddressAt resolve = [this](size_t word, uint8_t** bytes, uint64_t* size) {
            std::vector<uint8_t>* side = word == 1   ? &source
                                         : word == 3 ? &picture
                                         : word == 5 ? &second
                                         : word == 6 ? &target
                                                     : nullptr;
            if (!side) return false;
            *bytes = side->data();
            *size = side->size();
            return true;
        };
        return simgpu::runVppCopy(p.words, p.words.size(), 1, resolve);
    }
    uint8_t& luma(std::vector<uint8_t>& v, uint32_t x, uint32_t y) { return v[y * kPitch + x]; }
    uint8_t& chroma(std::vector<uint8_t>& v, uint32_t x, uint32_t y) { return v[(H + y) * kPitch + x]; }
};

TEST(SimVpp, FillsPackedPicturesDeinterlacingAndTheYuvAdjustment) {
    // A fill of a rectangle: four-byte pixels take the word's bytes, NV12
    // its Y, U and V; the rest stays.
    {
        LinearPass f(2, 2);  // RGBA
        f.p.set(gb_fixcolor_mode, 1);
        f.p.set(gb_fixcolor_value, 0x44332211);
        f.p.set(gb_scl_dst_clipx, 2);
        f.p.set(gb_scl_dst_clipy, 1);
        f.p.set(gb_scl_dst_width, 3);
        f.p.set(gb_scl_dst_height, 2);
        f.target.resize(LinearPass::kPitch * 4 * LinearPass::H, 0xEE);
        f.p.set(gb_scl_dst_pitch, 4);
        f.p.set(gb_src_pitch, 4);
        ASSERT_TRUE(f.run());
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                for (uint32_t c = 0; c < 4; ++c)
                    ASSERT_EQ(f.target[y * 128 + 4 * x + c], inside ? 0x11 * (c + 1) : 0xEE) << x << "," << y;
            }
        LinearPass n(7, 7);
        n.p.set(gb_fixcolor_mode, 1);
        n.p.set(gb_fixcolor_value, 0xFF51F05A);  // Y 0x51, U 0xF0, V 0x5A
        ASSERT_TRUE(n.run());
        EXPECT_EQ(n.luma(n.target, 15, 7), 0x51);
        EXPECT_EQ(n.chroma(n.target, 0, 0), 0xF0);
        EXPECT_EQ(n.chroma(n.target, 15, 3), 0x5A);
        n.p.set(gb_fixcolor_mode, 2);
        EXPECT_FALSE(n.run()) << "a fill mode it does not know";
    }
    // YUYV into NV12: the luma of each element, each chroma row the
    // average of the two rows it stands for.
    {
        LinearPass y(5, 7);
        y.p.set(gb_slice_pixel_num_1st, LinearPass::W);
        for (uint32_t r = 0; r < LinearPass::H; ++r)
            for (uint32_t x = 0; x < LinearPass::W; ++x) {
                y.source[r * LinearPass::kPitch + 2 * x] = uint8_t(10 * r + x);
                y.source[r * LinearPass::kPitch + 2 * x + 1] = uint8_t(x & 1 ? 200 + r : 100 + r);
            }
        ASSERT_TRUE(y.run());
        for (uint32_t r = 0; r < LinearPass::H; ++r)
            for (uint32_t x = 0; x < LinearPass::W; ++x) ASSERT_EQ(y.luma(y.target, x, r), 10 * r + x) << x << "," << r;
        for (uint32_t r = 0; r < LinearPass::H / 2; ++r) {
            EXPECT_EQ(y.chroma(y.target, 4, r), 100 + 2 * r + 1) << r;  // (2r + 2r + 1 + 1) / 2, rounded up
            EXPECT_EQ(y.chroma(y.target, 5, r), 200 + 2 * r + 1) << r;
        }
    }
    // RGBA into BGRA: each pixel in the destination's component order.
    {
        LinearPass c(2, 3);
        c.p.set(gb_src_pitch, 2);
        c.p.set(gb_scl_dst_pitch, 2);
        for (uint32_t i = 0; i < 64 * LinearPass::H; ++i) c.source[i] = uint8_t(i);
        ASSERT_TRUE(c.run());
        const uint8_t* px = &c.target[3 * 64 + 4 * 5];
        const uint8_t* in = &c.source[3 * 64 + 4 * 5];
        EXPECT_EQ(px[0], in[2]);
        EXPECT_EQ(px[1], in[1]);
        EXPECT_EQ(px[2], in[0]);
        EXPECT_EQ(px[3], in[3]);
    }
    // RGBA into NV12 through the front converter (a matrix taking Y from
    // R, U from G and V from B, plus 16 on Y): each pixel's Y, each 2x2
    // block's U and V the rounded mean of its four pixels'.
    {
        LinearPass c(2, 7);
        c.p.set(gb_src_pitch, 2);
        c.p.set(gb_cscf_en, 1);
        c.p.set(gb_cscf_round, 1);
        c.p.set(gb_cscf_m_00, 1024);
        c.p.set(gb_cscf_m_11, 1024);
        c.p.set(gb_cscf_m_22, 1024);
        c.p.set(gb_cscf_off_00, 16 * 1024);
        for (uint32_t y = 0; y < LinearPass::H; ++y)
            for (uint32_t x = 0; x < LinearPass::W; ++x) {
                uint8_t* px = &c.source[y * 64 + 4 * x];
                px[0] = uint8_t(10 * x + y), px[1] = uint8_t(100 + x + 3 * y), px[2] = uint8_t(200 - x), px[3] = 7;
            }
        ASSERT_TRUE(c.run());
        EXPECT_EQ(c.luma(c.target, 5, 3), 16 + 53);
        // U of the block at (4, 2): G 110, 111, 113, 114, mean 112; V: B
        // 196, 195, 196, 195, mean 195.5, rounded up.
        EXPECT_EQ(c.chroma(c.target, 4, 1), 112);
        EXPECT_EQ(c.chroma(c.target, 5, 1), 196);
    }
    // BGRA into YUYV and UYVY through the back converter (the class pairs
    // put RGB into BT.709 there; Y from R, U from G, V from B, plus 16 on
    // Y): each element the pixel's Y and the rounded mean of its pair's U
    // (even x) or V (odd x).
    for (const uint32_t into : {5u, 6u}) {
        LinearPass c(3, into);
        c.p.set(gb_src_pitch, 2);
        c.p.set(gb_scl_dst_pitch, 1);
        c.p.set(gb_cscb_en, 1);
        c.p.set(gb_cscb_round, 1);
        c.p.set(gb_cscb_m_00, 1024);
        c.p.set(gb_cscb_m_11, 1024);
        c.p.set(gb_cscb_m_22, 1024);
        c.p.set(gb_cscb_off_00, 16 * 1024);
        for (uint32_t y = 0; y < LinearPass::H; ++y)
            for (uint32_t x = 0; x < LinearPass::W; ++x) {
                uint8_t* px = &c.source[y * 64 + 4 * x];  // B, G, R, A
                px[0] = uint8_t(200 - x), px[1] = uint8_t(100 + x + 3 * y), px[2] = uint8_t(10 * x + y), px[3] = 7;
            }
        ASSERT_TRUE(c.run()) << into;
        const uint32_t lumaByte = into == 6 ? 1 : 0;
        const uint8_t* even = &c.target[3 * 32 + 2 * 4];
        const uint8_t* odd = &c.target[3 * 32 + 2 * 5];
        EXPECT_EQ(even[lumaByte], 16 + 43) << into;
        EXPECT_EQ(odd[lumaByte], 16 + 53) << into;
        EXPECT_EQ(even[1 - lumaByte], 114) << into;  // G 113 and 114, rounded up
        EXPECT_EQ(odd[1 - lumaByte], 196) << into;   // B 196 and 195, rounded up
        // Both converters on is a chain this engine does not carry out.
        LinearPass both(3, into);
        both.p.set(gb_src_pitch, 2);
        both.p.set(gb_scl_dst_pitch, 1);
        both.p.set(gb_cscb_en, 1);
        both.p.set(gb_cscf_en, 1);
        const simgpu::SimAddressAt resolve = [&](size_t word, uint8_t** bytes, uint64_t* size) {
            std::vector<uint8_t>* side = word == 1 ? &both.source : word == 6 ? &both.target : nullptr;
            if (!side) return false;
            *bytes = side->data();
            *size = side->size();
            return true;
        };
        std::string stopped;
        EXPECT_FALSE(simgpu::runVppCopy(both.p.words, both.p.words.size(), 1, resolve, &stopped));
        EXPECT_NE(stopped.find("both colour converters"), std::string::npos) << stopped;
    }
    // UYVY into BGRA through the back converter (R from Y, G from U, B from
    // V): U and V those of the pixel's pair.
    {
        LinearPass c(6, 3);
        c.p.set(gb_scl_dst_pitch, 2);
        c.p.set(gb_cscb_en, 1);
        c.p.set(gb_cscb_m_00, 1024);
        c.p.set(gb_cscb_m_11, 1024);
        c.p.set(gb_cscb_m_22, 1024);
        c.p.set(gb_mob_fixalpha, 255);
        c.target.assign(64 * LinearPass::H, 0);
        for (uint32_t y = 0; y < LinearPass::H; ++y)
            for (uint32_t x = 0; x < LinearPass::W; ++x) {
                c.source[y * 32 + 2 * x] = uint8_t(x & 1 ? 150 + y : 50 + y);  // V at odd x, U at even
                c.source[y * 32 + 2 * x + 1] = uint8_t(10 * x + y);            // Y
            }
        ASSERT_TRUE(c.run());
        const uint8_t* px = &c.target[3 * 64 + 4 * 5];  // B, G, R, A
        EXPECT_EQ(px[2], 53);
        EXPECT_EQ(px[1], 53);
        EXPECT_EQ(px[0], 153);
        EXPECT_EQ(px[3], 255);
    }
    // NV12 into YUYV and UYVY: each element the pixel's luma and, of its
    // pair, the U or the V of the 4:2:0 row the pixel lies in.
    for (const uint32_t into : {5u, 6u}) {
        LinearPass n(7, into);
        n.p.set(gb_slice_pixel_num_1st, LinearPass::W);
        n.p.set(gb_scl_dst_pitch, 1);  // 16 two-byte elements
        for (uint32_t r = 0; r < LinearPass::H; ++r)
            for (uint32_t x = 0; x < LinearPass::W; ++x) n.luma(n.source, x, r) = uint8_t(10 * r + x);
        for (uint32_t r = 0; r < LinearPass::H / 2; ++r)
            for (uint32_t x = 0; x < LinearPass::W; ++x) n.chroma(n.source, x, r) = uint8_t(x & 1 ? 200 + r : 100 + r);
        ASSERT_TRUE(n.run()) << into;
        const uint32_t lumaByte = into == 6 ? 1 : 0;
        for (uint32_t r = 0; r < LinearPass::H; ++r)
            for (uint32_t x = 0; x < LinearPass::W; ++x) {
                const uint8_t* e = &n.target[r * 32 + 2 * x];
                ASSERT_EQ(e[lumaByte], 10 * r + x) << into << ": " << x << "," << r;
                ASSERT_EQ(e[1 - lumaByte], (x & 1 ? 200 : 100) + r / 2) << into << ": " << x << "," << r;
            }
    }
    // A deinterlace bobs the new picture (register 2), not the history in
    // the source: the first field's rows kept, the others the rounded
    // average of their neighbours; the bottom field first keeps odd rows.
    for (uint32_t topFirst = 0; topFirst < 2; ++topFirst) {
        LinearPass d(7, 7);
        d.p.set(gb_di_en, 1);
        d.p.set(gb_top_field_first, topFirst);
        for (uint32_t r = 0; r < LinearPass::H; ++r)
            for (uint32_t x = 0; x < LinearPass::W; ++x) d.luma(d.picture, x, r) = uint8_t(9 * r + x);
        for (uint32_t r = 0; r < LinearPass::H / 2; ++r)
            for (uint32_t x = 0; x < LinearPass::W; ++x) d.chroma(d.picture, x, r) = uint8_t(50 + 20 * r);
        ASSERT_TRUE(d.run());
        const uint32_t kept = topFirst ? 0 : 1;
        for (uint32_t r = 0; r < LinearPass::H; ++r) {
            uint32_t want = 9 * r + 3;
            if (r % 2 != kept) {
                const uint32_t a = r == 0 ? 1 : r - 1, b = r + 1 < LinearPass::H ? r + 1 : r - 1;
                want = (9 * a + 3 + 9 * b + 3 + 1) / 2;
            }
            EXPECT_EQ(d.luma(d.target, 3, r), want) << "row " << r << (topFirst ? " top first" : " bottom first");
        }
        EXPECT_EQ(d.chroma(d.target, 0, topFirst ? 1 : 2), topFirst ? 70 : 90) << "chroma rows of the other field";
    }
    // A two-frame deinterlace into BGRA (the matrix puts Y into every
    // component): the top field's frame into the destination, the bottom
    // field's into the second one.
    {
        LinearPass d(7, 3);
        d.p.set(gb_di_en, 1);
        d.p.set(gb_two_frame_out_en, 1);
        d.p.set(gb_top_field_first, 1);
        d.p.set(gb_scl_dst_pitch, 2);  // 64 bytes: 16 four-byte pixels
        d.p.set(gb_cscb_en, 1);
        d.p.set(gb_cscb_m_00, 1024);
        d.p.set(gb_cscb_m_10, 1024);
        d.p.set(gb_cscb_m_20, 1024);
        d.p.set(gb_mob_fixalpha, 255);
        d.target.assign(64 * LinearPass::H, 0xEE);
        for (uint32_t r = 0; r < LinearPass::H; ++r)
            for (uint32_t x = 0; x < LinearPass::W; ++x) d.luma(d.picture, x, r) = uint8_t(3 * r * r + x);
        ASSERT_TRUE(d.run());
        EXPECT_EQ(d.target[1 * 64 + 4 * 2], (0 + 2 + 12 + 2 + 1) / 2) << "top field's frame, row 1";
        EXPECT_EQ(d.target[2 * 64 + 4 * 2], 12 + 2) << "row 2 kept";
        EXPECT_EQ(d.second[2 * 64 + 4 * 2], (3 + 2 + 27 + 2 + 1) / 2) << "bottom field's frame, row 2";
        EXPECT_EQ(d.second[3 * 64 + 4 * 2 + 3], 255);
    }
    // The YUV adjustment of a copy: contrast 1, brightness 40 (10-bit
    // units: Y + 10), saturation 2 (U' = 2U - 512 in 10 bits: 2U - 128).
    {
        LinearPass a(7, 7);
        a.luma(a.source, 0, 0) = 100;
        a.chroma(a.source, 0, 0) = 140;
        a.chroma(a.source, 1, 0) = 120;
        a.p.set(gb_hslc_y_a0, 0x100);
        a.p.set(gb_hslc_y_b0, 160);  // 40.0 with two fraction bits
        a.p.set(gb_hslc_uv_a0, 2048);
        a.p.set(gb_hslc_u_b0, 14336);  // -512
        a.p.set(gb_hslc_v_b0, 14336);
        ASSERT_TRUE(a.run());
        EXPECT_EQ(a.luma(a.target, 0, 0), 110);
        EXPECT_EQ(a.chroma(a.target, 0, 0), 152);
        EXPECT_EQ(a.chroma(a.target, 1, 0), 112);
        a.p.set(gb_blt_mode, 1);  // the plain copy mode passes samples as they are
        ASSERT_TRUE(a.run());
        EXPECT_EQ(a.luma(a.target, 0, 0), 100);
        EXPECT_EQ(a.chroma(a.target, 0, 0), 140);
    }
}

}  // namespace

// A blend weighs the pass's result against what the destination held, by
// the source's alpha: the planar alpha word over NV12 (luma and chroma
// alike), an RGBA copy's own alpha straight or premultiplied, rounded to
// nearest; or by the destination's own alpha (stream mode 0), each pixel's
// alpha byte as it was, whatever the source's; the destination's alpha
// byte kept in alpha mode 2. Blends the engine does not carry out leave the
// destination as it was.
TEST(SimVpp, ABlendWeighsTheSourceAgainstWhatTheDestinationHeld) {
    struct Case {
        const char* what;
        uint32_t format, mode, perPixel, stream;
        uint8_t source[4], destination[4];
        uint8_t want[4];  // NV12: luma, U, V
    } const cases[] = {
        // (64 x 200 + 191 x 40 + 127) / 255 = 80; (64 x 90 + 191 x 160 + 127) / 255 = 142
        {"NV12 by the planar alpha", 7, 2, 0, 1, {200, 90, 30}, {40, 160, 250}, {80, 142, 195}},
        // (128 x 200 + 127 x 0 + 127) / 255 = 100, ..., alpha kept
        {"RGBA by its own alpha", 2, 2, 1, 1, {200, 100, 0, 128}, {0, 50, 250, 10}, {100, 75, 125, 10}},
        // 60 + (127 x 0 + 127) / 255, 50 + (127 x 50 + 127) / 255, 0 + (127 x 250 + 127) / 255
        {"premultiplied RGBA by its own alpha", 2, 1, 1, 1, {60, 50, 0, 128}, {0, 50, 250, 10}, {60, 75, 125, 10}},
        // By the destination's alpha 64, not the source's 128 nor the
        // planar 64's stand-in: (64 x 200 + 191 x 0 + 127) / 255 = 50,
        // (64 x 100 + 191 x 50 + 127) / 255 = 63, (191 x 250 + 127) / 255 = 187
        {"BGRA by the destination's alpha", 3, 2, 1, 0, {200, 100, 0, 128}, {0, 50, 250, 64}, {50, 63, 187, 64}},
        // 60 + (191 x 0 + 127) / 255, 50 + (191 x 50 + 127) / 255, 0 + (191 x 250 + 127) / 255
        {"premultiplied BGRA by the destination's alpha",
         3,
         1,
         1,
         0,
         {60, 50, 0, 128},
         {0, 50, 250, 64},
         {60, 87, 187, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinearPass b(c.format, c.format);
        const bool rgba = c.format == 2 || c.format == 3;
        if (rgba) {
            b.p.set(gb_src_pitch, 2);
            b.p.set(gb_scl_dst_pitch, 2);
            b.p.set(gb_src_en_alpha, 1);
            b.p.set(gb_mob_dst_alphamode, 2);
        }
        b.p.set(gb_mob_blending_en, 1);
        b.p.set(gb_mob_blending_mode, c.mode);
        b.p.set(gb_mob_blending_stream_mode, c.stream);
        b.p.set(gb_mob_blending_method, c.perPixel);
        b.p.set(gb_mob_blending_rounding, 1);
        b.p.set(gb_mob_bldalpha, 64);
        // The rectangle 4..11 x 2..5 of the 16 x 8 picture.
        b.p.set(gb_cl_left, 4);
        b.p.set(gb_cl_right, 11);
        b.p.set(gb_cl_top, 2);
        b.p.set(gb_cl_bottom, 5);
        b.p.set(gb_scl_dst_clipx, 4);
        b.p.set(gb_scl_dst_clipy, 2);
        b.p.set(gb_scl_dst_width, 8);
        b.p.set(gb_scl_dst_height, 4);
        const uint32_t rows = rgba ? LinearPass::H : LinearPass::H * 3 / 2;
        const uint32_t pitch = rgba ? 64 : LinearPass::kPitch;
        b.target.assign(b.target.size(), 0);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < pitch; ++x) {
                const uint32_t k = rgba ? x % 4 : y < LinearPass::H ? 0 : 1 + x % 2;
                b.source[y * pitch + x] = c.source[k];
                b.target[y * pitch + x] = c.destination[k];
            }
        ASSERT_TRUE(b.run());
        for (uint32_t k = 0; k < (rgba ? 4u : 1u); ++k) {
            EXPECT_EQ(b.target[3 * pitch + (rgba ? 4 * 5 + k : 5)], c.want[k]) << "inside, byte " << k;
            EXPECT_EQ(b.target[3 * pitch + (rgba ? 4 * 2 + k : 2)], c.destination[k]) << "outside, byte " << k;
        }
        if (!rgba) {
            EXPECT_EQ(b.chroma(b.target, 6, 1), c.want[1]);
            EXPECT_EQ(b.chroma(b.target, 7, 2), c.want[2]);
            EXPECT_EQ(b.chroma(b.target, 2, 1), c.destination[1]) << "chroma outside";
        }
    }
    // Blends it does not carry out: by the alpha of a destination without
    // one, a DIU blend, the per-pixel alpha of a source without one, a
    // blend of ten-bit four-byte pixels.
    struct Refused {
        const char* what;
        RegFieldId id;
        uint32_t value;
        const char* reason;
    } const refused[] = {
        {"destination alpha of NV12", gb_mob_blending_stream_mode, 0, "destination without alpha"},
        {"ten-bit RGB", gb_scl_dst_fmt, 11, "ten-bit"},
        {"DIU", gb_mob_blending_diu_mode, 1, "DIU"},
        {"per-pixel NV12", gb_mob_blending_method, 1, "per-pixel alpha"},
    };
    for (const Refused& r : refused) {
        LinearPass b(7, 7);
        b.p.set(gb_mob_blending_en, 1);
        b.p.set(gb_mob_blending_mode, 2);
        b.p.set(gb_mob_blending_stream_mode, 1);
        b.p.set(r.id, r.value);
        const simgpu::SimAddressAt resolve = [&](size_t word, uint8_t** bytes, uint64_t* size) {
            std::vector<uint8_t>* side = word == 1 ? &b.source : word == 6 ? &b.target : nullptr;
            if (!side) return false;
            *bytes = side->data();
            *size = side->size();
            return true;
        };
        std::string stopped;
        EXPECT_FALSE(simgpu::runVppCopy(b.p.words, b.p.words.size(), 1, resolve, &stopped)) << r.what;
        EXPECT_NE(stopped.find(r.reason), std::string::npos) << r.what << ": " << stopped;
        EXPECT_EQ(b.target, std::vector<uint8_t>(b.target.size(), 0xEE)) << r.what;
    }
}
