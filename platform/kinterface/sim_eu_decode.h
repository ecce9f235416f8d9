// Decoding of EU code words for the simulated GPU. The fields and opcodes
// come from the kernel assembler's description of the 128-bit word
// (oclasm/isa_fields.h, oclasm/isa_opcodes.h), so the assembler, the
// back end's tests and this decoder read one table.
//
// A code word holds one instruction in its low half (the high half's major
// code is 0), one instruction that owns the high half and may use fields of
// the low half (the low half's major code is 0: memory, sample, branch and
// transcendental instructions), or a combined pair (both major codes set):
// two instructions, or three when PM is set and a MOVC is spread over the
// fields the pair leaves free (euSplitCombined).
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

// The instructions of a combined word in issue order, each as a word of
// its own: the low half's instruction, then the high half's (an ALU
// instruction moved down into the low-half layout, or a high-half
// instruction in place), then the spread MOVC of a triple, which reads its
// source where the third instruction's was kept and writes the first
// instruction's destination, the first then writing the forwarding register
// SFWDD (245) that the second reads as its source 0. Returns how many (2 or
// 3), or 0 with why set for a form not decoded here.
uint32_t euSplitCombined(uint64_t lo, uint64_t hi, EuInstr out[3], const char** why);

// Index of an opcode row by mnemonic, -1 when the table has none.
int32_t euOpcodeIndex(const char* name);

}  // namespace simgpu
