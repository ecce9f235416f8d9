// EU encoding: slot words of single instructions, their packing into 128-bit
// code words, branch fixups, the unpacking of final code and the opcode key
// that tells which instruction an encoded word holds.
#pragma once

#include <cstdint>

#include "bec/codegen/codegen_services.h"
#include "bec/ir/ir_types.h"

struct ScmContext;
struct ScmDataStruct;
struct ScmFixupRecord;

// The working record of one issue group while it is encoded and packed.
struct EuGroup {
    IrInstr* instrs[3];
    uint64_t words[3];
    uint64_t extWord;
    uint16_t flags;
    uint64_t bundleLo;
    uint64_t bundleHi;
};
// Bits of EuGroup::flags.
constexpr uint16_t EU_GROUP_CONST_BANK = 0x0003;  // bits 8-9 of constant registers above 255
constexpr uint16_t EU_GROUP_DEC_SHIFT = 2;        // bits 2-4: the low half's DEC
constexpr uint16_t EU_GROUP_CHK = 0x0040;         // the low half's CHK bit
constexpr uint16_t EU_GROUP_TRIPLE = 0x0020;      // a third instruction is spread over free fields
constexpr uint16_t EU_GROUP_SHAPE_SHIFT = 7;      // bits 7-8: 0 one, 1 pair with CM clear, 2 combined, 3 plain pair
inline uint32_t euGroupShape(const EuGroup& g) { return (g.flags >> EU_GROUP_SHAPE_SHIFT) & 3; }

// Pair marks of a slot word (bits 62-63) and the links of an unpacked word.
constexpr uint64_t EU_MARK_SEPARATE = 1ull << 62;
constexpr uint64_t EU_MARK_COMBINED = 1ull << 63;
constexpr uint32_t EU_LINK_LAST = 0;
constexpr uint32_t EU_LINK_PAIR_SEPARATE = 1;
constexpr uint32_t EU_LINK_MORE = 2;
constexpr uint32_t EU_LINK_EXTENSION = 3;
inline uint32_t euLinkOf(uint64_t word) { return uint32_t(word >> 62); }

// Registers the forwarding and void operand kinds map to.
constexpr uint32_t EU_REG_VOID = 240;
constexpr uint32_t EU_REG_SFWD0 = 242;
constexpr uint32_t EU_REG_SFWDD = 245;
constexpr uint32_t EU_REG_IFWD = 246;

// Branch offsets are 17 bits wide, the return-address immediate 13 bits.
constexpr uint32_t EU_BRANCH_OFFSET_MASK = 0x1FFFF;
constexpr uint32_t EU_RETURN_IMM_MASK = 0x1FFF;
constexpr uint32_t EU_FIXUP_GROWTH = 10;

// Bit fields of a 64-bit word.
inline uint64_t euField(uint64_t w, uint32_t bit, uint32_t width) {
    return (w >> bit) & ((width == 64 ? 0 : (1ull << width)) - 1);
}
inline void euSetField(uint64_t& w, uint32_t bit, uint32_t width, uint64_t v) {
    const uint64_t mask = ((width == 64 ? 0 : (1ull << width)) - 1) << bit;
    w = (w & ~mask) | ((v << bit) & mask);
}

// Opcode key and ISA lookup.
uint32_t disDecodeOpcodeKey(const uint64_t* word);
int32_t disFindIsaRecord(uint32_t opcodeWord);
uint32_t disIsaOpcodeWord(uint32_t opcodeWord);
// The ISA opcode word of an encoded instruction word.
inline uint32_t euOpcodeOfWord(uint64_t word) {
    const uint64_t w = word;
    return disIsaOpcodeWord(disDecodeOpcodeKey(&w) << 20);
}
// Position of an opcode word in the instruction set's table (the order the
// ranges "FADD to FCMP" and the like follow); the end record's for unknown words.
uint32_t euIsaIndex(uint32_t opcodeWord);
bool euInRange(uint32_t opcodeWord, uint32_t first, uint32_t last);
bool euIsSampleOpcode(uint32_t opcodeWord);
// The buffer, private, global and shared memory loads, stores and reductions
// (typed and untyped) and the global flush.
bool euIsMemoryOpcode(uint32_t opcodeWord);

// Classes of the three-source, two-source and one-source formats, shared by
// the encoder, the packer and the unpacker.
bool euIsThreeSourceFma(uint32_t op);  // FMAD, FMADC, FMA, DFMA
bool euIsTwoSourceAlu(uint32_t op);    // FADD-FCMP, DADD-DCMP, IMUL-AND, OR-DLDEXP
bool euIsOneSourceForm(uint32_t op);   // FRC, FMOV, ROUND-UNPACK, DROUND-FXTDP, IMULI-LPCMPI, DEALI-BFMSK_OWI
bool euIsHighHalfOpcode(uint32_t op);

// Bundle packer.
int32_t euPackBundle(ScmDataStruct* ds, EuGroup* group, uint32_t extFlag);
uint32_t euUsesExtensionWord(const ScmDataStruct* ds, uint64_t word, uint32_t extFlag);

// Unpacking of final code: three words of room per code word.
int32_t euUnpackCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, uint64_t* out, uint32_t* outCount);

// Branch fixups.
int32_t euInitFixupList(ScmDataStruct* ds);
ScmFixupRecord* euAppendFixup(ScmDataStruct* ds, ScmFixupRecord** records, uint32_t* count, uint32_t* capacity);
int32_t euPatchBranches(ScmDataStruct* ds);

// Physical registers.
void euSourceRegister(ScmDataStruct* ds, IrInstr* instr, uint32_t i, uint32_t opcodeWord, EuPhysReg* out);
void euDestRegister(ScmDataStruct* ds, IrInstr* instr, uint32_t opcodeWord, EuPhysReg* out);
void euRebaseIndexImmediate(ScmDataStruct* ds, IrInstr* instr, uint32_t i);

// Slot words and the encoding pass.
uint64_t euEncodeInstr(ScmDataStruct* ds, EuGroup* group, uint32_t j, uint32_t* patchCounter);
int32_t euGatherGroup(ScmDataStruct* ds, IrInstr** cursor, EuGroup* group);
uint32_t euNeedsExtensionWord(const ScmDataStruct* ds, const IrInstr* instr);
