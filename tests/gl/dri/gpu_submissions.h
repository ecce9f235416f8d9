// What the simulated GPU received, as the draw tests read it: the
// submissions since a count, where a run of words sits, and the value a
// stage's constant register was last given before a word.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "platform/kinterface/sim_gpu.h"

namespace dritest {

using Words = std::vector<uint32_t>;

// The submissions made since a count, with what they hold.
struct Sent {
    std::vector<SimGpuSubmission> subs;
    Words words() const {
        Words w;
        for (const SimGpuSubmission& s : subs) w.insert(w.end(), s.words, s.words + s.wordCount);
        return w;
    }
    std::set<uint32_t> allocations() const {
        std::set<uint32_t> a;
        for (const SimGpuSubmission& s : subs)
            for (uint32_t i = 0; i < s.allocationCount; ++i) a.insert(s.allocations[i].hAllocation);
        return a;
    }
};
inline Sent sentSince(uint32_t first) {
    Sent sent;
    for (uint32_t k = first; k < simGpuSubmissionCount(); ++k) {
        SimGpuSubmission s{};
        if (simGpuSubmissionAt(k, &s) == 0) sent.subs.push_back(s);
    }
    return sent;
}

// Where a run of words sits; -1 when it is not there.
inline int64_t findWords(const SimGpuSubmission& s, const Words& run) {
    for (uint32_t i = 0; !run.empty() && i + run.size() <= s.wordCount; ++i)
        if (std::equal(run.begin(), run.end(), s.words + i)) return i;
    return -1;
}
// The submission holding a run of words, or null.
inline const SimGpuSubmission* holding(const Sent& sent, const Words& run) {
    for (const SimGpuSubmission& s : sent.subs)
        if (findWords(s, run) >= 0) return &s;
    return nullptr;
}

// The value of constant register `reg` of a stage (vec4 registers from the
// stage's first constant register, dword 256 of its block) as the last
// inline constant writes before word `end` of the submission left it, each
// dword from the last write that covers it (a long write comes in pieces of
// up to 127 dwords); empty when a dword has none.
inline Words constantAt(const SimGpuSubmission& s, uint32_t block, uint32_t reg, int64_t end) {
    constexpr uint32_t kFirstConstant = 256;
    const uint32_t dword = kFirstConstant + 4 * reg;
    Words value(4);
    bool seen[4] = {};
    for (int64_t i = 0; i < end && i < int64_t(s.wordCount); ++i) {
        const uint32_t h = s.words[i];
        const uint32_t at = h >> 10 & 0x1FFF, count = h & 0x7F;
        // A plain register write (kind 4, neither masked nor loaded) of the
        // block from the constants on.
        if (h >> 28 != 4 || (h >> 23 & 0x1F) != block || (h & 0x300) || at < kFirstConstant ||
            i + 1 + count > s.wordCount)
            continue;
        for (uint32_t c = 0; c < 4; ++c) {
            if (dword + c < at || dword + c >= at + count) continue;
            value[c] = s.words[i + 1 + (dword + c - at)];
            seen[c] = true;
        }
        i += count;  // past the values, which are not headers
    }
    for (bool b : seen)
        if (!b) return {};
    return value;
}
inline Words floats(std::initializer_list<float> f) {
    Words w;
    for (float x : f) {
        uint32_t bits;
        memcpy(&bits, &x, 4);
        w.push_back(bits);
    }
    return w;
}

}  // namespace dritest
