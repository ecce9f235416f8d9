// The chip's Z-cull decision table and the search tree over its ranges.
//
// The table holds one decision byte per reachable index. Within a 128-entry
// block of the index (bits 7-13) an entry's place follows from index bits
// 0-6: bits 0-2 are the class, bits 3-5 the depth-test column N and bit 6 a
// second variant of the column. Only columns 0-5 and 1+-5+ exist, so each
// present block stores the indices 0-47 and 72-111 of the block: 88 bytes.
// Blocks with the same contents share a row below; the flat table and the
// tree are built from the rows at compile time.
#include <array>

#include "core/chip/zcull.h"

namespace {

constexpr uint32_t kColumns = 11;     // 0-5, then 1+-5+
constexpr uint32_t kBlockBytes = 88;  // 48 + 40
constexpr uint32_t kLowEntries = 48;  // block offsets 0-47
constexpr uint32_t kHighFirst = 72;   // block offsets 72-111
constexpr uint32_t kHighEntries = 40;
constexpr uint32_t kBlockCount = 36;
constexpr uint32_t kRangeCount = 2 * kBlockCount;
constexpr uint32_t kTableBytes = kBlockCount * kBlockBytes;
constexpr uint32_t kBranchLevels = 7;
constexpr uint32_t kNodeCount = 255;
constexpr uint32_t kFirstLeaf = 127;
constexpr uint16_t kEmpty = 0xFFFF;

// Eight decision bytes per column, class 0 in the most significant byte.
using Row = std::array<uint64_t, kColumns>;

constexpr std::array<Row, 21> kRows = {{
    // blocks 0, 2
    {{0x8080808080808080, 0x8181828382838282, 0x8080800080008080, 0x8181810081008282, 0x8181820082008282,
      0x8181820082008282, 0x8183828382838282, 0x8182820082008282, 0x8181810081008282, 0x8181820082008282,
      0x8182820082008282}},
    // blocks 1
    {{0x8888888888889090, 0x89898A8B8A8B9292, 0x8888880088009090, 0x8181810081008282, 0x89898A008A009292,
      0x89898A008A009292, 0x898B8A8B8A8B9292, 0x898A8A008A009292, 0x8181810081008282, 0x89898A008A009292,
      0x898A8A008A009292}},
    // blocks 3, 67
    {{0x8888888888889090, 0x8888888888889090, 0x8888880088009090, 0x8888880088009090, 0x8888880088009090,
      0x8888880088009090, 0x8888888888889090, 0x8888880088009090, 0x8888880088009090, 0x8888880088009090,
      0x8888880088009090}},
    // blocks 5
    {{0x8888888888889090, 0x8992929292929292, 0x8888880088009090, 0x8992890092009292, 0x8992920092009292,
      0x8992920092009292, 0x8992929292929292, 0x898A8A008A009292, 0x8992890092009292, 0x8992920092009292,
      0x8992920092009292}},
    // blocks 6
    {{0x8080808080808080, 0x8992929292929292, 0x8080800080008080, 0x8992890092009292, 0x8992920092009292,
      0x8992920092009292, 0x8992929292929292, 0x8182820082008282, 0x8992890092009292, 0x8992920092009292,
      0x8992920092009292}},
    // blocks 9
    {{0x8898888898989098, 0x899992939A9B929A, 0x8898880098009098, 0x8181810081008282, 0x899992009A00929A,
      0x899992009A00929A, 0x899B92939A9B929A, 0x899A8A009A00929A, 0x8181810081008282, 0x899992009A00929A,
      0x899A92009A00929A}},
    // blocks 10
    {{0x8898888898988898, 0x899992939A9B929A, 0x8898880098008898, 0x8181810081008282, 0x899992009A00929A,
      0x899992009A00929A, 0x899B92939A9B929A, 0x899A8A009A008A9A, 0x8181810081008282, 0x899992009A00929A,
      0x899A92009A00929A}},
    // blocks 13, 21, 25, 29
    {{0x8890888890909090, 0x8992929292929292, 0x8890880090009090, 0x8992890092009292, 0x8992920092009292,
      0x8992920092009292, 0x8992929292929292, 0x89928A0092009292, 0x8992890092009292, 0x8992920092009292,
      0x8992920092009292}},
    // blocks 14
    {{0x8890888890908890, 0x8992929292929292, 0x8890880090008890, 0x8992890092009292, 0x8992920092009292,
      0x8992920092009292, 0x8992929292929292, 0x89928A0092008A92, 0x8992890092009292, 0x8992920092009292,
      0x8992920092009292}},
    // blocks 17, 45, 61
    {{0x8890888890909090, 0x89928A8B92929292, 0x8890880090009090, 0x8992890092009292, 0x89928A0092009292,
      0x89928A0092009292, 0x89928A8B92929292, 0x89928A0092009292, 0x8992890092009292, 0x89928A0092009292,
      0x89928A0092009292}},
    // blocks 19
    {{0x8890888890909090, 0x8890888890909090, 0x8890880090009090, 0x8890880090009090, 0x8890880090009090,
      0x8890880090009090, 0x8890888890909090, 0x8890880090009090, 0x8890880090009090, 0x8890880090009090,
      0x8890880090009090}},
    // blocks 46
    {{0x8890888890908890, 0x89928A8B92928A92, 0x8890880090008890, 0x8992890092008A92, 0x89928A0092008A92,
      0x89928A0092008A92, 0x89928A8B92928A92, 0x89928A0092008A92, 0x8992890092008A92, 0x89928A0092008A92,
      0x89928A0092008A92}},
    // blocks 64, 66
    {{0xA0A0A0A0A0A0C0C0, 0xA1A1A2A3A2A3C2C2, 0xA0A0A000A000C0C0, 0x8181810081008282, 0xA1A1A200A200C2C2,
      0xA1A1A200A200C2C2, 0xA1C3C2C3C2C3C2C2, 0xA1C2C200C200C2C2, 0x8181810081008282, 0xA1A1A200A200C2C2,
      0xA1C2C200C200C2C2}},
    // blocks 65
    {{0xA8A8A8A8A8A8D0D0, 0xA9A9AAABAAABD2D2, 0xA8A8A800A800D0D0, 0x8181810081008282, 0xA9A9AA00AA00D2D2,
      0xA9A9AA00AA00D2D2, 0xA9CBCACBCACBD2D2, 0xA9CACA00CA00D2D2, 0x8181810081008282, 0xA9A9AA00AA00D2D2,
      0xA9CACA00CA00D2D2}},
    // blocks 69
    {{0xA8A8A8A8A8A8D0D0, 0xA9B2B2B2B2B2D2D2, 0xA8A8A800A800D0D0, 0xA9B2A900B200D2D2, 0xA9B2B200B200D2D2,
      0xA9B2B200B200D2D2, 0xA9D2D2D2D2D2D2D2, 0xA9CACA00CA00D2D2, 0xA9B2A900B200D2D2, 0xA9B2B200B200D2D2,
      0xA9D2D200D200D2D2}},
    // blocks 70
    {{0xA0A0A0A0A0A0C0C0, 0xA9B2B2B2B2B2D2D2, 0xA0A0A000A000C0C0, 0xA9B2A900B200D2D2, 0xA9B2B200B200D2D2,
      0xA9B2B200B200D2D2, 0xA9D2D2D2D2D2D2D2, 0xA1C2C200C200C2C2, 0xA9B2A900B200D2D2, 0xA9B2B200B200D2D2,
      0xA9D2D200D200D2D2}},
    // blocks 73, 74
    {{0xA8B8A8A8B8B8D0D8, 0xA9B9B2B3BABBD2DA, 0xA8B8A800B800D0D8, 0x8181810081008282, 0xA9B9B200BA00D2DA,
      0xA9B9B200BA00D2DA, 0xA9DBD2D3DADBD2DA, 0xA9DAD200DA00D2DA, 0x8181810081008282, 0xA9B9B200BA00D2DA,
      0xA9DAD200DA00D2DA}},
    // blocks 77, 78, 85, 89, 93
    {{0xA8B0A8A8B0B0D0D0, 0xA9B2B2B2B2B2D2D2, 0xA8B0A800B000D0D0, 0xA9B2A900B200D2D2, 0xA9B2B200B200D2D2,
      0xA9B2B200B200D2D2, 0xA9D2D2D2D2D2D2D2, 0xA9D2D200D200D2D2, 0xA9B2A900B200D2D2, 0xA9B2B200B200D2D2,
      0xA9D2D200D200D2D2}},
    // blocks 81, 109, 125
    {{0xA8B0A8A8B0B0D0D0, 0xA9B2AAABB2B2D2D2, 0xA8B0A800B000D0D0, 0xA9B2A900B200D2D2, 0xA9B2AA00B200D2D2,
      0xA9B2AA00B200D2D2, 0xA9D2D2D2D2D2D2D2, 0xA9D2D200D200D2D2, 0xA9B2A900B200D2D2, 0xA9B2AA00B200D2D2,
      0xA9D2D200D200D2D2}},
    // blocks 83
    {{0xA8B0A8A8B0B0D0D0, 0xA8B0A8A8B0B0D0D0, 0xA8B0A800B000D0D0, 0xA8B0A800B000D0D0, 0xA8B0A800B000D0D0,
      0xA8B0A800B000D0D0, 0xA8B0A8A8B0B0D0D0, 0xA8B0A800B000D0D0, 0xA8B0A800B000D0D0, 0xA8B0A800B000D0D0,
      0xA8B0A800B000D0D0}},
    // blocks 110
    {{0xA8B0A8A8B0B0D0D0, 0xA9B2AAB2B2B2D2D2, 0xA8B0A800B000D0D0, 0xA9B2A900B200D2D2, 0xA9B2AA00B200D2D2,
      0xA9B2AA00B200D2D2, 0xA9D2D2D2D2D2D2D2, 0xA9D2D200D200D2D2, 0xA9B2A900B200D2D2, 0xA9B2AA00B200D2D2,
      0xA9D2D200D200D2D2}},
}};

struct BlockRow {
    uint8_t block;  // index bits 7-13
    uint8_t row;
};

// The blocks present, in increasing order.
constexpr std::array<BlockRow, kBlockCount> kBlocks = {{
    {0, 0},   {1, 1},   {2, 0},   {3, 2},   {5, 3},   {6, 4},   {9, 5},    {10, 6},   {13, 7},
    {14, 8},  {17, 9},  {19, 10}, {21, 7},  {25, 7},  {29, 7},  {45, 9},   {46, 11},  {61, 9},
    {64, 12}, {65, 13}, {66, 12}, {67, 2},  {69, 14}, {70, 15}, {73, 16},  {74, 16},  {77, 17},
    {78, 17}, {81, 18}, {83, 19}, {85, 17}, {89, 17}, {93, 17}, {109, 18}, {110, 20}, {125, 18},
}};

constexpr uint8_t rowByte(const Row& row, uint32_t column, uint32_t cls) {
    return uint8_t(row[column] >> (8 * (7 - cls)));
}

constexpr std::array<uint8_t, kTableBytes> buildTable() {
    std::array<uint8_t, kTableBytes> table{};
    uint32_t at = 0;
    for (const BlockRow& b : kBlocks) {
        const Row& row = kRows[b.row];
        // Offsets 0-47: columns 0-5; offsets 72-111: columns 1+-5+.
        for (uint32_t offset = 0; offset < kLowEntries; ++offset) table[at++] = rowByte(row, offset >> 3, offset & 7);
        for (uint32_t offset = 0; offset < kHighEntries; ++offset)
            table[at++] = rowByte(row, 6 + (offset >> 3), offset & 7);
    }
    return table;
}

constexpr std::array<STM_ZLDT_NODE_V7Q, kNodeCount> buildTree() {
    std::array<STM_ZLDT_NODE_V7Q, kNodeCount> tree{};
    for (uint32_t leaf = 0; leaf < kNodeCount - kFirstLeaf; ++leaf) {
        STM_ZLDT_NODE_V7Q& node = tree[kFirstLeaf + leaf];
        if (leaf >= kRangeCount) {
            node = {kEmpty, kEmpty, kEmpty};
            continue;
        }
        const uint32_t base = uint32_t(kBlocks[leaf / 2].block) * 128;
        const bool high = leaf & 1;
        const uint32_t low = base + (high ? kHighFirst : 0);
        const uint32_t count = high ? kHighEntries : kLowEntries;
        node = {uint16_t(low), uint16_t(low + count), uint16_t(leaf / 2 * kBlockBytes + (high ? kLowEntries : 0))};
    }
    // An inner node spans its subtree's ranges and splits at the first range
    // of its right subtree; the ranges fill the leaves from the left.
    for (uint32_t n = kFirstLeaf; n-- > 0;) {
        const STM_ZLDT_NODE_V7Q& left = tree[2 * n + 1];
        const STM_ZLDT_NODE_V7Q& right = tree[2 * n + 2];
        if (left.low == kEmpty)
            tree[n] = {kEmpty, kEmpty, kEmpty};
        else if (right.low == kEmpty)
            tree[n] = {left.low, left.high, kEmpty};
        else
            tree[n] = {left.low, right.high, right.low};
    }
    return tree;
}

constexpr std::array<uint8_t, kTableBytes> kDecisionTable = buildTable();
constexpr std::array<STM_ZLDT_NODE_V7Q, kNodeCount> kTree = buildTree();

static_assert(kDecisionTable[0] == 0x80, "index 0 turns Z-cull off");
static_assert(kTree[kFirstLeaf + kRangeCount - 1].high == 125 * 128 + 112);
static_assert(kTree[kFirstLeaf + kRangeCount - 1].third == kTableBytes - kHighEntries);

}  // namespace

extern "C" {

const uint8_t* const g_pZlxDecisionTable = kDecisionTable.data();
const STM_ZLDT_NODE_V7Q* const g_pZlxDtRanges = kTree.data();
const uint32_t g_ZlxDtBranchCnt = kBranchLevels;

void stmiZldtGetDecision_v7q(const STM_ZLDT_STATEKEY_V7Q* index, STM_ZLDT_ENTRY_V7Q* decision) {
    if (!decision) return;
    *decision = 0;
    if (!index) return;
    const uint32_t i = *index;
    uint32_t n = 0;
    for (uint32_t level = 0; level < g_ZlxDtBranchCnt; ++level) n = g_pZlxDtRanges[n].third > i ? 2 * n + 1 : 2 * n + 2;
    const STM_ZLDT_NODE_V7Q& leaf = g_pZlxDtRanges[n];
    // Indices between or beyond the ranges have no decision of their own:
    // 0 keeps every Z-cull feature off.
    if (leaf.low == kEmpty || i < leaf.low || i >= leaf.high) return;
    *decision = g_pZlxDecisionTable[i - leaf.low + leaf.third];
}

}  // extern "C"
