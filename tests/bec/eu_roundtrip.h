// Final EU code unpacked into instruction words and packed back group by
// group, the way code that rewrites final code rebuilds it: every code word a
// compile makes must come back unchanged, and every unpacked word's opcode
// key must find an instruction-set record. Shared by the tests and the fuzz
// targets.
#pragma once

#include <cstdint>
#include <vector>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"

namespace bectest {

// Packs unpacked words back into code words (low half first).
inline std::vector<uint64_t> euRepackWords(ScmDataStruct* ds, const std::vector<uint64_t>& words) {
    std::vector<uint64_t> out;
    for (size_t n = 0; n < words.size();) {
        EuGroup g{};
        std::vector<uint64_t> members;
        const uint64_t first = words[n];
        g.flags = uint16_t(((first >> 55) & 1) | ((first >> 61) & 1) << 1);
        for (; n < words.size(); ++n) {
            const uint32_t link = euLinkOf(words[n]);
            const uint64_t clean = words[n] & ~(7ull << 61) & ~(1ull << 55);
            if (link == EU_LINK_EXTENSION)
                g.extWord = clean;
            else if (members.size() < 3)
                members.push_back(clean);
            if (link == EU_LINK_LAST) break;
        }
        ++n;
        const uint32_t link0 = euLinkOf(first);
        const uint32_t shape = members.size() < 2 ? 0 : link0 == EU_LINK_PAIR_SEPARATE ? 1 : 2;
        g.flags = uint16_t(g.flags | shape << EU_GROUP_SHAPE_SHIFT);
        if (members.size() == 3) g.flags |= EU_GROUP_TRIPLE;
        for (size_t k = 0; k < members.size(); ++k) g.words[k] = members[k];
        // A lone NOP keeps its issue delay in the low half's DEC.
        if (members.size() == 1 && euOpcodeOfWord(members[0]) == EU_NOP) g.flags |= 1 << EU_GROUP_DEC_SHIFT;
        euPackBundle(ds, &g, 0);
        out.push_back(g.bundleLo);
        out.push_back(g.bundleHi);
    }
    return out;
}

// Whether `count` code words unpack into words that pack into the same code
// words and whose keys all name instruction-set records.
inline bool euCodeRoundTrips(ScmDataStruct* ds, const void* code, uint32_t count) {
    std::vector<uint64_t> words(uint64_t(count) * 3 + 1);
    uint32_t n = 0;
    if (euUnpackCode(ds, code, count, words.data(), &n) != 0) return false;
    words.resize(n);
    for (uint64_t w : words) {
        const uint64_t clean = w & ~(7ull << 61);
        if (euLinkOf(w) != EU_LINK_EXTENSION && euOpcodeOfWord(clean) == EU_DUMMY) return false;
    }
    const std::vector<uint64_t> back = euRepackWords(ds, words);
    const auto* original = static_cast<const uint64_t*>(code);
    if (back.size() != uint64_t(count) * 2) return false;
    // DEC and CHK (bits 61-63 and 55 of each low half) belong to the code
    // word, not to an instruction: the final-code pass sets them and the
    // unpacking does not carry them.
    constexpr uint64_t kWordFields = 7ull << 61 | 1ull << 55;
    for (size_t k = 0; k < back.size(); ++k) {
        const uint64_t mask = k % 2 == 0 ? ~kWordFields : ~0ull;
        if ((back[k] & mask) != (original[k] & mask)) return false;
    }
    return true;
}

}  // namespace bectest
