// The JPEG engine's Huffman lookup trees, built from the canonical codes of
// a table.
#include "Server/vpm/Video/vpm_jpeg_huffman.h"

#include <cstddef>
#include <vector>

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
