// Final code listed line by line and each line taken apart again: the
// mnemonic must be the unpacked word's and the register operands its
// fields. Shared by the tests of compiles that make final code.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/dis_eu_listing.h"
#include "bec/scm_data_struct.h"

namespace bectest {

// The lines of one listing.
struct ListingSink {
    std::vector<std::string> lines;
    DisLineSink out{[](void* u, const char* l) { static_cast<ListingSink*>(u)->lines.push_back(l); }, this};
};

// The register number a source or destination text names, -1 for texts
// without one (special registers, immediates).
inline int32_t nameNumber(std::string s) {
    while (!s.empty() && (s.back() == ',' || s.back() == '|')) s.pop_back();
    const size_t rep = s.find("_noRep");
    if (rep != std::string::npos) s.erase(rep);
    for (const char* shift : {"<<", ">>"}) {
        const size_t k = s.find(shift);
        if (k != std::string::npos) s.erase(k);
    }
    while (!s.empty() && (s[0] == '-' || s[0] == '!' || s[0] == '|')) s.erase(0, 1);
    if (!s.empty() && s[0] == 'H') s.erase(0, 1);  // a half register
    // The predefined constants are relative-bank registers 208-217.
    const char* const predefined[] = {"PDC[0]",   "PDC[+1]",  "PDC[-1]",  "PDC[1.0]",  "PDC[2.0]",
                                      "PDC[4.0]", "PDC[8.0]", "PDC[0.5]", "PDC[0.25]", "PDC[0.125]"};
    for (int32_t k = 0; k < 10; ++k)
        if (s == predefined[k]) return 208 + k;
    static const struct {
        const char* prefix;
        int32_t base;
    } kNames[] = {{"R[R", 0},    {"CB[R", 0},   {"CB[", 0},    {"SFWDD", 245}, {"SFWD", 242},
                  {"IFWD", 246}, {"VOID", 240}, {"LINK", 228}, {"P", 208},     {"R", 0}};
    for (const auto& n : kNames) {
        const size_t len = std::strlen(n.prefix);
        if (s.compare(0, len, n.prefix) != 0) continue;
        const std::string rest = s.substr(len);
        if (rest.empty() || rest == "]") return n.base;
        if (!std::isdigit(static_cast<unsigned char>(rest[0]))) return -1;
        return n.base + std::stoi(rest);
    }
    return -1;
}

// The longest mnemonic of the table that begins the text and is followed by
// a suffix, a mark or the end.
inline std::string mnemonicOf(const std::string& text) {
    std::string best;
    for (uint32_t i = 0; i < EU_ISA_KINDS; ++i) {
        const std::string m = euIsaTable[i].mnemonic;
        if (text.compare(0, m.size(), m) != 0) continue;
        const char next = text.size() > m.size() ? text[m.size()] : ' ';
        if ((next == '.' || next == '_' || next == ' ') && m.size() > best.size()) best = m;
    }
    return best;
}

// The operand texts of a line, one per column stop from 38 on. The
// mnemonic's suffixes (".dec0", "_sat", ".rt0", " #" ...) may run past 38;
// the operands then follow them directly.
inline std::vector<std::string> operandTexts(const std::string& line, const std::string& mnemonic) {
    // A channel suffix (a sample's ".rgba", a unit access's ".xyzw") or a
    // reduction's operation ("_cmp_exch") may run straight into the
    // destination register: they are tried first, and end at the capital.
    static const std::regex kSuffixes(
        R"(^((\.(?=[rgbaxyzw]+[A-Z])[rgbaxyzw]+)|(_(?=[a-z_]+[A-Z])[a-z_]+)|(\.[A-Za-z]*[0-9]*)|(_[A-Za-z_]+)|( [#+]))*)");
    std::smatch m;
    const std::string rest = line.substr(13 + mnemonic.size());
    std::regex_search(rest, m, kSuffixes);
    size_t start = std::max<size_t>(38, 13 + mnemonic.size() + size_t(m.length(0)));
    std::vector<std::string> out;
    const size_t stops[] = {38, 52, 66, 80, 94};
    for (size_t k = 0; k + 1 < sizeof stops / sizeof stops[0] && start < line.size(); ++k) {
        if (stops[k + 1] <= start) continue;
        const size_t to = std::min(line.size(), stops[k + 1]);
        std::string t = line.substr(start, to - start);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        out.push_back(t);
        start = to;
    }
    return out;
}

// Which fields of its word each listed operand names: register fields
// (bit, width) per operand, -1 for texts that carry no register.
struct Expected {
    std::string mnemonic;
    std::vector<int32_t> regs;
};

inline Expected expectedOf(uint64_t w) {
    const uint32_t op = euOpcodeOfWord(w & ~(7ull << 61));
    Expected e;
    e.mnemonic = euFindOpcode(op)->mnemonic;
    const auto field = [&](uint32_t bit, uint32_t width) { return int32_t(euField(w, bit, width)); };
    const auto source = [&](uint32_t bit, uint32_t select) {
        const int32_t n = field(bit, 8);
        if (select == 2) return n + 256 * field(55, 1) + 512 * field(61, 1);
        if (select == 0 && n >= 224 && n < 240 && n != 228) return -1;  // SRn
        return n;
    };
    const uint64_t flags = euFindOpcode(op)->flags;
    if (flags & EU_LIST_DST) {
        const int32_t d = field(40, 8);
        e.regs.push_back(d >= 224 && d < 240 && d != 228 ? -1 : d);
    }
    if (euIsThreeSourceFma(op)) {
        e.regs.push_back(source(0, field(10, 2)));
        e.regs.push_back(source(12, field(53, 1)));
        e.regs.push_back(source(20, field(30, 2)));
    } else if (euIsTwoSourceAlu(op)) {
        e.regs.push_back(source(0, field(10, 2)));
        e.regs.push_back(source(12, field(22, 2)));
    } else if (op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_JUMP || op == EU_CHECK || op == EU_NOP) {
    } else if (flags & EU_LIST_SRC_A) {
        e.regs.push_back(source(0, euIsSampleOpcode(op) ? 0 : field(10, 2)));
    }
    return e;
}

// Lists `count` code words and checks every line against its record.
inline void expectListingMatchesCode(ScmDataStruct* ds, const void* code, uint32_t count) {
    std::vector<uint64_t> words(uint64_t(count) * 3 + 1);
    uint32_t n = 0;
    ASSERT_EQ(euUnpackCode(ds, code, count, words.data(), &n), 0);
    ListingSink sink;
    disListEuCode(ds, code, count, &sink.out);
    ASSERT_EQ(sink.lines.size(), n);
    for (uint32_t k = 0; k < n; ++k) {
        const std::string& line = sink.lines[k];
        SCOPED_TRACE(line);
        if (euLinkOf(words[k]) == EU_LINK_EXTENSION) {
            EXPECT_EQ(line, std::string(13, ' ') + "LOW64BITS");
            continue;
        }
        const Expected e = expectedOf(words[k]);
        EXPECT_EQ(mnemonicOf(line.substr(13)), e.mnemonic);
        if (e.mnemonic == "LPCMPI") continue;  // its operands are read as two registers
        const std::vector<std::string> texts = operandTexts(line, e.mnemonic);
        ASSERT_GE(texts.size(), e.regs.size());
        for (size_t r = 0; r < e.regs.size(); ++r) {
            if (e.regs[r] >= 0) {
                EXPECT_EQ(nameNumber(texts[r]), e.regs[r]) << r;
            }
        }
    }
}

}  // namespace bectest
