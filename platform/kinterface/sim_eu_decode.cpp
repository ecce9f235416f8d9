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

constexpr size_t kOpcodeRows = sizeof kEuOpcodes / sizeof kEuOpcodes[0];

// The matchers of the opcode rows. Static storage of a type without a
// destructor: a driver may still submit (and draws decode code) while the
// process's static objects are destroyed, and nothing is left on the heap
// when the library is unloaded.
struct MatcherTable {
    Matcher rows[kOpcodeRows];
    size_t count;
    const Matcher* begin() const { return rows; }
    const Matcher* end() const { return rows + count; }
};

const MatcherTable& matchers() {
    static const MatcherTable table = [] {
        MatcherTable m{};
        for (size_t i = 1; i < kOpcodeRows; ++i) {
            const oclasm::EuOpcodeRow& r = kEuOpcodes[i];
            const bool branch = std::strcmp(r.codeField, "BR_OPCODE") == 0;
            const bool high = branch || r.codeField[0] == 'H';
            m.rows[m.count++] = {int32_t(i), fieldNamed(r.codeField), r.code, high, branch};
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

namespace {

constexpr uint64_t kCbh = 3ull << 61;  // CBH, bits 125-126 of the word
constexpr uint64_t kLow55 = (1ull << 55) - 1;

uint64_t bitsOf(uint64_t w, uint32_t at, uint32_t width) { return (w >> at) & ((1ull << width) - 1); }
void setBits(uint64_t& w, uint32_t at, uint32_t width, uint64_t v) {
    const uint64_t mask = ((1ull << width) - 1) << at;
    w = (w & ~mask) | ((v << at) & mask);
}

// The bit of a low-half ALU word that holds its source 0's modifier, by the
// class of its major code (the bit a spread MOVC's modifier shares); 0 for a
// class that keeps none.
uint32_t sourceModifierBit(uint64_t major) {
    if (major == 1) return 54;                                       // SEL
    if (major == 11 || (major >= 0x70 && major <= 0x7F)) return 33;  // BFE and the multiply-adds
    if (major >= 2 && major <= 40) return 25;                        // two-source forms
    if (major >= 48 && major <= 93) return 12;                       // one-source and immediate forms
    return 0;
}

// The same for an instruction that owns the high half, in its own half:
// the transcendentals and the branches on a register or an offset keep it
// in bit 12, the branches through a register's address (BI, BLI, IFANYI,
// IFALLI) in bit 25; the others (emits, checks, memory, samples) keep none,
// and the spread MOVC's source is then read unmodified.
uint32_t highSourceModifierBit(int32_t row) {
    static const int32_t rcp = euOpcodeIndex("RCP"), cos = euOpcodeIndex("COS");
    static const int32_t br = euOpcodeIndex("BR"), ifall = euOpcodeIndex("IFALL");
    static const int32_t bi = euOpcodeIndex("BI"), ifalli = euOpcodeIndex("IFALLI");
    if ((row >= rcp && row <= cos) || (row >= br && row <= ifall)) return 12;
    if (row >= bi && row <= ifalli) return 25;
    return 0;
}

}  // namespace

uint32_t euSplitCombined(uint64_t lo, uint64_t hi, EuInstr out[3], const char** why) {
    *why = nullptr;
    const uint64_t cbh = hi & kCbh;
    const bool spread = bitsOf(hi, 55, 1) != 0;  // PM
    const uint64_t highCategory = bitsOf(hi, 36, 4);
    // An instruction of categories 0 to 10 in the high half is an ALU
    // instruction moved there; 11 to 15 own the high half.
    const bool highAlu = highCategory <= 10;
    if (!highAlu && bitsOf(hi, 32, 8) == kBranchMajor && bitsOf(lo, 32, 8) == kBranchMajor) {
        *why = "a pair of two branches";
        return 0;
    }
    uint64_t first = lo & ~(7ull << 61);
    uint64_t second = 0, secondHi = cbh;
    if (highAlu) {
        second = (hi & kLow55) | bitsOf(hi, 56, 5) << 56;
    } else {
        second = 0;
        secondHi = hi & ~(1ull << 55);
    }
    if (!spread) {
        euDecodeWord(first, cbh, &out[0]);
        euDecodeWord(second, secondHi, &out[1]);
        return 2;
    }
    // An instruction that owns the high half keeps its own layout there,
    // whose fields the spread takes from as from a moved ALU instruction's
    // (the same fields 64 bits higher); the class of the second instruction
    // only says where the MOVC's source modifier went.
    uint32_t modifier = 0;
    if (highAlu) {
        modifier = sourceModifierBit(bitsOf(second, 32, 8));
    } else {
        second = hi & ~(1ull << 55);
        EuInstr owner;
        euDecodeWord(0, second, &owner);
        if (owner.opcode < 0) {
            *why = "a spread MOVC after an unknown high-half instruction";
            return 0;
        }
        modifier = highSourceModifierBit(owner.opcode);
    }
    // The triple: the first instruction's destination fields hold the MOVC's.
    const uint64_t firstMajor = bitsOf(lo, 32, 8);
    uint64_t movc = 0;
    setBits(movc, 32, 8, 0x53);
    setBits(movc, 40, 10, bitsOf(lo, 40, 10));
    setBits(movc, 0, 12, bitsOf(hi, 0, 12));
    setBits(movc, 50, 2, bitsOf(hi, 50, 2));
    setBits(movc, 56, 5, bitsOf(hi, 56, 5));
    if (modifier) setBits(movc, 12, 1, bitsOf(second, modifier, 1));

    setBits(first, 40, 8, 245);
    setBits(first, 49, 1, 0);

    setBits(second, 56, 5, bitsOf(lo, 56, 5));
    setBits(second, 0, 8, 245);
    setBits(second, 8, 1, 0);
    setBits(second, 10, 2, 0);
    setBits(second, 9, 1, bitsOf(lo, 48, 1));
    const bool accumulates = (firstMajor >> 2) == 29 || firstMajor == 4 || firstMajor == 18 || firstMajor == 19;
    setBits(second, 50, 2, accumulates ? 0 : bitsOf(lo, 50, 2));
    if (modifier) setBits(second, modifier, 1, 0);

    euDecodeWord(first, cbh, &out[0]);
    if (highAlu)
        euDecodeWord(second, cbh, &out[1]);
    else
        euDecodeWord(0, second, &out[1]);
    euDecodeWord(movc, cbh, &out[2]);
    return 3;
}

int32_t euOpcodeIndex(const char* name) {
    for (size_t i = 0; i < sizeof kEuOpcodes / sizeof kEuOpcodes[0]; ++i)
        if (std::strcmp(kEuOpcodes[i].name, name) == 0) return int32_t(i);
    return -1;
}

}  // namespace simgpu
