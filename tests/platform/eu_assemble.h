// EU code words made by the kernel assembler from text, laid out as the
// program binary holds them (each word's low half first), for the tests of
// the simulated GPU's interpreter.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/oclasm/oclasm_fixture.h"

namespace simgpu_test {

inline std::vector<uint8_t> assemble(const std::string& text) {
    oclasm_test::ParserFixture f;
    f.parseKernel(text);
    EXPECT_EQ(f.errors(), 0u) << text << "\n" << f.errorText();
    std::vector<uint8_t> code(16 * f.parser.words.size());
    for (size_t i = 0; i < f.parser.words.size(); ++i) {
        std::memcpy(&code[16 * i], &f.parser.words[i].low, 8);
        std::memcpy(&code[16 * i + 8], &f.parser.words[i].high, 8);
    }
    return code;
}

// The code of `text` with each line marked "&" paired with the word before
// it, as the back end's encoder packs a pair: a low-half instruction moved
// into the high half (its fields below bit 55 and its predicate), or a
// high-half one in place, with CM (bit 127) set. The assembler takes the
// forwarding registers only inside the pairs its own rules allow, so the
// text names them R199 (SFWDD), R198 (IFWD) and R197 (VOID) as a
// destination, source 0 or source 1, R194 and R195 (SFWD0, SFWD1) as
// source 0 or 1, R196 (SFWD2) as source 0, 1 or 2, and P15 as a select's
// selector names SFWDD; they are put in here. A line marked "^" has its source 1 held (DA1
// set: read at every repeat step as at the first), one marked "%" its
// source 0 (DA0) and one marked "~" its source 2 (DA2), forms the back end
// writes and the assembler's text has no modifier for.
inline std::vector<uint8_t> paired(const std::string& text) {
    std::string plain;
    std::vector<bool> joins, held, heldFirst, heldThird;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == ':') {  // a label makes no word
            plain += line + "\n";
            continue;
        }
        held.push_back(!line.empty() && line[0] == '^');
        if (held.back()) line = line.substr(1);
        heldFirst.push_back(!line.empty() && line[0] == '%');
        if (heldFirst.back()) line = line.substr(1);
        heldThird.push_back(!line.empty() && line[0] == '~');
        if (heldThird.back()) line = line.substr(1);
        joins.push_back(!line.empty() && line[0] == '&');
        plain += (joins.back() ? line.substr(1) : line) + "\n";
    }
    std::vector<uint8_t> code = assemble(plain);
    EXPECT_EQ(code.size(), 16 * joins.size()) << text;
    const auto forwarding = [](uint64_t& half, std::initializer_list<uint32_t> fields) {
        for (uint32_t pos : fields) {
            const uint64_t reg = half >> pos & 0xFF;
            const uint64_t to = reg == 199   ? 245
                                : reg == 198 ? 246
                                : reg == 197 ? 240
                                : reg == 194 ? 242
                                : reg == 195 ? 243
                                : reg == 196 ? 244
                                             : reg;
            half = (half & ~(0xFFull << pos)) | to << pos;
        }
    };
    for (size_t i = 0; 16 * (i + 1) <= code.size(); ++i) {
        uint64_t lo, hi;
        std::memcpy(&lo, &code[16 * i], 8);
        std::memcpy(&hi, &code[16 * i + 8], 8);
        forwarding(lo, {0, 12, 40});                                                // source 0, source 1, destination
        if ((lo >> 20 & 0xFF) == 223) lo = (lo & ~(0xFFull << 20)) | 245ull << 20;  // the selector
        if ((lo >> 20 & 0xFF) == 196) lo = (lo & ~(0xFFull << 20)) | 244ull << 20;  // source 2
        forwarding(hi, {0, 40});  // a high-half instruction's source 0 and destination
        if (i < held.size() && held[i]) lo |= 1ull << 20;
        if (i < heldFirst.size() && heldFirst[i]) lo |= 1ull << 8;
        if (i < heldThird.size() && heldThird[i]) lo |= 1ull << 28;
        std::memcpy(&code[16 * i], &lo, 8);
        std::memcpy(&code[16 * i + 8], &hi, 8);
    }
    for (size_t i = joins.size(); i-- > 1;) {
        if (!joins[i] || 16 * (i + 1) > code.size()) continue;
        uint64_t lo, hi;
        std::memcpy(&lo, &code[16 * i], 8);
        std::memcpy(&hi, &code[16 * i + 8], 8);
        const uint64_t high = (lo >> 32 & 0xFF) != 0 ? (lo & ((1ull << 55) - 1)) | (lo >> 56 & 0x1F) << 56 : hi;
        const uint64_t word = high | 1ull << 63;
        std::memcpy(&code[16 * (i - 1) + 8], &word, 8);
        code.erase(code.begin() + 16 * i, code.begin() + 16 * (i + 1));
    }
    return code;
}

}  // namespace simgpu_test
