#include "platform/kinterface/sim_eu_decode.h"

#include <cstring>
#include <vector>

namespace simgpu {

namespace {

using oclasm::EuField;
using oclasm::kEuFields;
using oclasm::kEuOpcodes;

constexpr EuField kLowMajor = oclasm::euField("L_MAJORCODE");
constexpr EuField kHighMajor = oclasm::euField("H_MAJORCODE");
constexpr uint64_t kBranchMajor = 248;

EuField fieldNamed(const char* name) {
    for (const oclasm::EuFieldRow& f : kEuFields)
        if (std::strcmp(f.name, name) == 0) return {f.pos, f.width};
    return {0, 0};
}

// An opcode row as a test on the word: the code field and its value.
struct Matcher {
    int32_t row;
    EuField code;
    uint64_t value;
    bool high;
    bool branch;
};

const std::vector<Matcher>& matchers() {
    static const std::vector<Matcher> table = [] {
        std::vector<Matcher> m;
        for (size_t i = 1; i < sizeof kEuOpcodes / sizeof kEuOpcodes[0]; ++i) {
            const oclasm::EuOpcodeRow& r = kEuOpcodes[i];
            const bool branch = std::strcmp(r.codeField, "BR_OPCODE") == 0;
            const bool high = branch || r.codeField[0] == 'H';
            m.push_back({int32_t(i), fieldNamed(r.codeField), r.code, high, branch});
        }
        return m;
    }();
    return table;
}

int32_t match(const EuInstr& in, bool high) {
    int32_t best = -1;
    uint32_t bestWidth = 0;
    for (const Matcher& m : matchers()) {
        if (m.high != high || in.field(m.code) != m.value) continue;
        if (m.branch && in.field(kHighMajor) != kBranchMajor) continue;
        // The widest code field that matches names the instruction (a 9-bit
        // code holds one more bit than the 8-bit major code it shares).
        const uint32_t width = m.branch ? 16 : m.code.width;
        if (width > bestWidth) best = m.row, bestWidth = width;
    }
    return best;
}

}  // namespace

EuWordShape euDecodeWord(uint64_t lo, uint64_t hi, EuInstr* out) {
    out->lo = lo;
    out->hi = hi;
    out->opcode = -1;
    const uint64_t low = out->field(kLowMajor), high = out->field(kHighMajor);
    if (low == 0 && high == 0) return EuWordShape::Empty;
    if (low != 0 && high != 0) return EuWordShape::Combined;
    out->opcode = match(*out, high != 0);
    return high != 0 ? EuWordShape::High : EuWordShape::Low;
}

int32_t euOpcodeIndex(const char* name) {
    for (size_t i = 0; i < sizeof kEuOpcodes / sizeof kEuOpcodes[0]; ++i)
        if (std::strcmp(kEuOpcodes[i].name, name) == 0) return int32_t(i);
    return -1;
}

}  // namespace simgpu
