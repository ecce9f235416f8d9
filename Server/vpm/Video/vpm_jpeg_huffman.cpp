// The JPEG engine's Huffman lookup trees, built from the canonical codes of
// a table.
#include "Server/vpm/Video/vpm_jpeg_huffman.h"

#include <cstddef>
#include <vector>

const uint8_t kJpegDefaultDcBits[2][16] = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
};
const uint8_t kJpegDefaultDcValues[2][12] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};
const uint8_t kJpegDefaultAcBits[2][16] = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
};
const uint8_t kJpegDefaultAcValues[2][162] = {
    {
        0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
        0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
        0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
        0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
        0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
        0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
        0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
        0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
    },
    {
        0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
        0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
        0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
        0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
        0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
        0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
        0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
        0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
        0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
    },
};

namespace {

struct Code {
    uint32_t length;
    uint32_t bits;
    uint16_t symbol;
};

enum : uint16_t {
    kFixedWidth = 0,
    kUnary = 1,
};
constexpr uint32_t kMaxRun = 15;        // the longest run a unary node counts
constexpr uint32_t kMaxFixedWidth = 8;  // bits a fixed-width node reads at most

// The entries after the root word and its zero, grown as blocks are placed.
class TreeWriter {
public:
    TreeWriter(const std::vector<Code>& codes, uint32_t room) : codes_(codes), room_(room) {}

    // The entry of the node over codes [lo, hi) sharing their first b bits;
    // an internal node places its child block, then the blocks below it.
    bool node(uint32_t lo, uint32_t hi, uint32_t b, uint16_t* entry) {
        const Code& first = codes_[lo];
        const uint32_t D = first.length - b;
        if (D == 0) {
            *entry = first.symbol;  // a longer code behind a whole one cannot be reached
            return true;
        }
        // The child of each code, and the bits each child consumes.
        std::vector<uint32_t> of(hi - lo);
        std::vector<uint32_t> consumed;
        uint32_t kind = kFixedWidth, width = 0;
        if (D >= 2) {
            if (D > kMaxFixedWidth) return false;
            width = D;
            consumed.assign(1u << D, D);
            uint32_t children = 0;
            for (uint32_t i = lo; i < hi; ++i) {
                of[i - lo] = (codes_[i].bits >> (codes_[i].length - b - D)) & ((1u << D) - 1);
                if (of[i - lo] + 1 > children) children = of[i - lo] + 1;
            }
            consumed.resize(children);
        } else {
            // Counts a run of 1-bits, at most g of them: child i takes i
            // 1-bits and the 0-bit after them. When the count can reach g
            // without a 0-bit (the last code is all 1-bits, or its run is
            // longer than the node counts), one more child takes the g
            // 1-bits alone; the rest of a longer run is read below it.
            kind = kUnary;
            const Code& last = codes_[hi - 1];
            const uint32_t n = last.length - b;
            const uint32_t m = last.bits & ((1u << n) - 1);
            uint32_t g = n;
            bool reachesG = true;
            for (int32_t bit = int32_t(n) - 1; bit >= 0; --bit)
                if (!(m >> bit & 1)) {
                    g = n - uint32_t(bit);
                    reachesG = false;
                    break;
                }
            if (g > kMaxRun) {
                g = kMaxRun;
                reachesG = true;
            }
            const uint32_t children = reachesG ? g + 1 : g;
            width = g;
            consumed.resize(children);
            for (uint32_t c = 0; c < children; ++c) consumed[c] = c + 1;
            if (reachesG) consumed[g] = g;
            for (uint32_t i = lo; i < hi; ++i) {
                const uint32_t rest = codes_[i].length - b;
                uint32_t ones = 0;
                while (ones < rest && ones < g && (codes_[i].bits >> (rest - 1 - ones) & 1)) ++ones;
                if (ones >= children) return false;  // a run the node cannot count
                of[i - lo] = ones;
            }
        }
        const uint32_t children = uint32_t(consumed.size());
        const uint32_t position = uint32_t(entries_.size());
        if (position + children > room_ || position > 0x3FF) return false;
        entries_.resize(position + children, 0);
        for (uint32_t c = 0; c < children; ++c) {
            uint32_t a = hi, z = hi;
            for (uint32_t i = lo; i < hi; ++i)
                if (of[i - lo] == c) {
                    if (a == hi) a = i;
                    z = i + 1;
                }
            if (a == hi) continue;  // no code reaches this child
            if (codes_[a].length < b + consumed[c]) return false;
            uint16_t e = 0;
            if (!node(a, z, b + consumed[c], &e)) return false;
            entries_[position + c] = e;
        }
        *entry = uint16_t(width << 12 | kind << 10 | position);
        return true;
    }

    const std::vector<uint16_t>& entries() const { return entries_; }

private:
    const std::vector<Code>& codes_;
    uint32_t room_;
    std::vector<uint16_t> entries_;
};

}  // namespace

bool vpmi9_JpegBuildHuffmanTree(const uint8_t bits[16], const uint8_t* values, uint32_t valueCount, uint32_t startDword,
                                uint16_t* out, uint32_t room, uint32_t* sizeDwords) {
    *sizeDwords = 0;
    std::vector<Code> codes;
    uint32_t code = 0;
    for (uint32_t length = 1; length <= 16; ++length) {
        for (uint32_t k = 0; k < bits[length - 1]; ++k) {
            if (code >= (1u << length) || codes.size() >= valueCount) return false;
            codes.push_back({length, code, values[codes.size()]});
            ++code;
        }
        code <<= 1;
    }
    if (codes.empty() || room < 2) return false;
    TreeWriter writer(codes, room - 2);
    uint16_t root = 0;
    if (!writer.node(0, uint32_t(codes.size()), 0, &root)) return false;
    const std::vector<uint16_t>& blocks = writer.entries();
    out[0] = uint16_t((root & 0xFC00u) | ((startDword + 1) & 0x3FFu));
    out[1] = 0;
    for (size_t i = 0; i < blocks.size(); ++i) out[2 + i] = blocks[i];
    *sizeDwords = uint32_t(blocks.size() + 2 + 1) / 2;
    return true;
}
