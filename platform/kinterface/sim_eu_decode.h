// Decoding of EU code words for the simulated GPU. The fields and opcodes
// come from the kernel assembler's description of the 128-bit word
// (oclasm/isa_fields.h, oclasm/isa_opcodes.h), so the assembler, the
// back end's tests and this decoder read one table.
//
// A code word holds one instruction in its low half (the high half's major
// code is 0), one instruction that owns the high half and may use fields of
// the low half (the low half's major code is 0: memory, sample, branch and
// transcendental instructions), or a combined pair (both major codes set),
// which is not decoded here.
#pragma once

#include <cstdint>

#include "oclasm/isa_fields.h"
#include "oclasm/isa_opcodes.h"

namespace simgpu {

struct EuInstr {
    int32_t opcode = -1;  // row of oclasm::kEuOpcodes; -1 when no row matches
    uint64_t lo = 0, hi = 0;

    uint64_t field(oclasm::EuField f) const {
        if (f.width == 0) return 0;
        const uint64_t half = f.pos < 64 ? lo : hi;
        const uint32_t at = f.pos % 64;
        if (at + f.width > 64) {  // a field across the halves (H_MAJORCODE_9B and _10B)
            const uint32_t low = 64 - at;
            return (lo >> at) | ((hi & ((1ull << (f.width - low)) - 1)) << low);
        }
        return (half >> at) & (f.width == 64 ? ~0ull : (1ull << f.width) - 1);
    }
    const oclasm::EuOpcodeRow* row() const { return opcode < 0 ? nullptr : &oclasm::kEuOpcodes[opcode]; }
    const char* name() const { return opcode < 0 ? "unknown" : oclasm::kEuOpcodes[opcode].name; }
};

enum class EuWordShape { Empty, Low, High, Combined };

// The shape of a code word and its instruction (for Low and High).
EuWordShape euDecodeWord(uint64_t lo, uint64_t hi, EuInstr* out);

// Index of an opcode row by mnemonic, -1 when the table has none.
int32_t euOpcodeIndex(const char* name);

}  // namespace simgpu
