// The stream-out state block built from a list of captured output
// registers: the block's words for a small list written out one by one, the
// size nibbles at their rounding edges, an empty list, and entries whose
// register or position lies past the chip's tables.
#include <gtest/gtest.h>

#include <memory>

#include "gl/hw/stm_stream_out_state.h"

namespace {

using namespace streamout;

std::unique_ptr<StreamOutDecl> build(const std::vector<StreamOutDeclEntry>& entries,
                                     const uint32_t (*positions)[4] = nullptr) {
    auto r = std::make_unique<StreamOutDecl>();
    *r = StreamOutDecl{};
    r->entries = entries.data();
    r->positions = positions;
    r->count = uint32_t(entries.size());
    r->strides[0] = 24;
    r->strides[1] = 4;
    stmBuildStreamOutState_v7q(nullptr, r.get());
    return r;
}

// Every word the list sets, each with what it means; the rest are 0 or
// headers.
TEST(StreamOutState, SmallListWordByWord) {
    const std::vector<StreamOutDeclEntry> list = {
        {0, 0, 1, 0x7},              // register 1, x y z into buffer 0 at 0-2
        {0, 0, 1, 0x8},              // register 1 again: w at 3, same slot
        {0, 0, kStreamOutGap, 0x3},  // two skipped positions (4, 5)
        {0, 1, 4, 0x1},              // register 4, x into buffer 1 at 0
    };
    auto r = build(list);
    const uint32_t* w = r->block;
    EXPECT_EQ(r->blockLength, 475u);
    EXPECT_EQ(r->slotLimit, 37u);
    EXPECT_EQ(r->usedBufferMask, 0x3u);
    EXPECT_EQ(r->distinctRegisters, 2u);
    EXPECT_EQ(r->registersWithComponents, 2u);
    const struct {
        uint32_t index, value;
        const char* what;
    } expected[] = {
        {0, 0x4A800001, "block 21 reg 0"},
        {1, 0x62, "stream 0 (bit 1), buffers 0 and 1 (bits 5, 6)"},
        {2, 0x4A802C01, "reg 11: stride of buffer 0"},
        {3, 24, ""},
        {4, 0x4A805C01, "reg 23: stride of buffer 1"},
        {5, 4, ""},
        {10, 0x4A800801, "reg 2"},
        {11, 0x31, "stream 0, buffers 0 and 1 (bits 4, 5)"},
        {12, 0x4A800C01, "reg 3"},
        {13, 0x3, "stream 0 with buffer 0 and with buffer 1"},
        {14, 0x4A803806, "reg 14: positions written in buffer 0"},
        {15, 0xF, "positions 0-3; the gap marks none"},
        {21, 0x4A806806, "reg 26: buffer 1"},
        {22, 0x1, "position 0"},
        {42, 0x4A803401, "reg 13: size of buffer 0"},
        {43, 1, "largest 6 -> (6 + 15) / 16"},
        {45, 1, "buffer 1: largest 1"},
        {50, 0x4A812060, "reg 72: stream 0's 96 entries"},
        {51, 0x00090001, "slot 0 x (valid, buffer 0, position 0), y (position 1)"},
        {52, 0x00190011, "slot 0 z (position 2), w (position 3)"},
        {53, 0x3, "slot 1 x (valid, buffer 1, position 0)"},
        {438, 0x4180840C, "block 3 reg 0x21: slot of each register"},
        {440, 0x1, "registers 4-7: register 4 has slot 1 (register 1 in word 439: slot 0)"},
        {451, 0x4180B403, "block 3 reg 0x2D"},
        {455, 0x4180C006, "block 3 reg 0x30: component masks"},
        {456, 0x000F00F0, "registers 1 and 4 used"},
        {462, 0x4B00180C, "block 22 reg 6: slot order"},
        {463, 0x100, "slot 0 holds 0, slot 1 holds 1"},
    };
    for (const auto& e : expected) EXPECT_EQ(w[e.index], e.value) << "word " << e.index << ": " << e.what;
    for (uint32_t i : {23u, 24u, 54u, 439u, 441u, 452u, 457u, 464u}) EXPECT_EQ(w[i], 0u) << "word " << i;
}

TEST(StreamOutState, SizeNibblesRoundUpToSixteenPositions) {
    const struct {
        uint32_t largest;  // positions written in buffer 0
        uint32_t nibble;
    } cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {192, 12}};
    for (const auto& c : cases) {
        std::vector<StreamOutDeclEntry> list;
        if (c.largest) list.push_back({0, 0, kStreamOutGap, 0});
        for (uint32_t p = 0; p < c.largest; ++p) list.push_back({0, 0, kStreamOutGap, 0x1});
        auto r = build(list);
        EXPECT_EQ(r->block[kSizes + 1], c.nibble) << c.largest;
    }
}

TEST(StreamOutState, EmptyListHoldsHeadersAndStridesOnly) {
    auto r = build({});
    EXPECT_EQ(r->usedBufferMask, 0u);
    EXPECT_EQ(r->distinctRegisters, 0u);
    EXPECT_EQ(r->registersWithComponents, 0u);
    for (uint32_t i = 0; i < kStreamOutBlockWords; ++i) {
        const uint32_t v = r->block[i];
        const bool header = (v >> 28) == 4;
        const bool stride = i == kStrides + 1 || i == kStrides + 3;
        EXPECT_TRUE(header || stride || v == 0) << "word " << i << " = " << std::hex << v;
    }
    EXPECT_EQ(r->block[kStrides + 1], 24u);
}

// A position table places components where it says; a position past the
// chip's 192 and a register past its 48 write nothing outside their own
// words (the next buffer's mask, the next stream's entries stay clear).
TEST(StreamOutState, PositionsAndRegistersPastTheTablesStayInside) {
    const std::vector<StreamOutDeclEntry> list = {
        {0, 0, 2, 0x3},    // positions from the table: 5 and 300
        {0, 0, 200, 0x1},  // a register the chip has no slot for
    };
    const uint32_t positions[2][4] = {{5, 300, 0, 0}, {7, 0, 0, 0}};
    auto r = build(list, positions);
    const uint32_t* w = r->block;
    EXPECT_EQ(w[kPositionMasks + 1], (1u << 5) | (1u << 7));
    for (uint32_t i = 1; i <= 6; ++i) EXPECT_EQ(w[kPositionMasks + 7 + i], 0u) << "buffer 1 mask word " << i;
    EXPECT_EQ(w[kComponentEntries + 1], (1u | 5u << 3) | (1u | (300u & 0xFF) << 3) << 16);
    for (uint32_t i = 1; i <= 96; ++i) EXPECT_EQ(w[kComponentEntries + 97 + i], 0u) << "stream 1 word " << i;
    EXPECT_EQ(r->distinctRegisters, 1u);
    EXPECT_EQ(r->registersWithComponents, 1u);
    EXPECT_EQ(w[kSizes + 1], 0xFu & ((301u + 15) / 16));
}

}  // namespace
