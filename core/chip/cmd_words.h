// Command words of the chip's command stream: little-endian 32-bit words
// whose bits 31-28 give the command type. Register writes name their
// register by its record (hw_registers.h), never by numbers.
#pragma once

#include <cstdint>

#include "core/chip/hw_registers.h"

// Register write (type 4): bits 27-23 register block, 22-10 first register
// of the block, 9-7 mode, 6-0 number of words that follow.
constexpr uint32_t CMD_TYPE_REG_WRITE = 4;
constexpr uint32_t CMD_REG_MODE_MASKED = 4;  // value word, then mask word
// The chip reads the values from memory: two words follow, the address (bits
// 0-31, the low two clear) and the high address byte with the number of
// words to load in bits 19 and up.
constexpr uint32_t CMD_REG_MODE_LOAD = 2;
constexpr uint32_t CMD_REG_LOAD_COUNT_SHIFT = 19;

// Writes `count` consecutive registers from r; the values follow the header.
constexpr uint32_t cmdRegWrite(const HwRegister& r, uint32_t count = 1) {
    return CMD_TYPE_REG_WRITE << 28 | (r.block & 0x1F) << 23 | (r.offset & 0x1FFF) << 10 | (count & 0x7F);
}

// Changes only the mask's bits of one register; value and mask follow.
constexpr uint32_t cmdRegWriteMasked(const HwRegister& r) {
    return CMD_TYPE_REG_WRITE << 28 | (r.block & 0x1F) << 23 | (r.offset & 0x1FFF) << 10 | CMD_REG_MODE_MASKED << 7 | 2;
}

// Loads `count` consecutive registers from r out of memory; the address
// words follow (cmdRegLoadHigh gives the second).
constexpr uint32_t cmdRegWriteLoad(const HwRegister& r) {
    return CMD_TYPE_REG_WRITE << 28 | (r.block & 0x1F) << 23 | (r.offset & 0x1FFF) << 10 | CMD_REG_MODE_LOAD << 7 | 2;
}
constexpr uint32_t cmdRegLoadLow(uint64_t address) { return uint32_t(address) & ~3u; }
constexpr uint32_t cmdRegLoadHigh(uint64_t address, uint32_t count) {
    return (uint32_t(address >> 32) & 0xFF) | count << CMD_REG_LOAD_COUNT_SHIFT;
}

// Register store (type 3): copies `count` consecutive registers from r into
// memory. Bits 27-23 register block, 19-7 count, 6-0 the two words that
// follow: the patched target address and the source word, whose bits 31-19
// hold the first register.
constexpr uint32_t CMD_TYPE_REG_STORE = 3;
constexpr uint32_t cmdRegStore(const HwRegister& r, uint32_t count) {
    return CMD_TYPE_REG_STORE << 28 | (r.block & 0x1F) << 23 | (count & 0x1FFF) << 7 | 2;
}
constexpr uint32_t cmdRegStoreSource(const HwRegister& r) { return (r.offset & 0x1FFF) << 19; }

// A register named at run time by block and offset (a script's words, a
// caller's slot table).
constexpr HwRegister hwRegisterAt(uint32_t block, uint32_t offset) { return {nullptr, block, offset, 1}; }

// Appends the masked write of v into field f at the write pointer.
inline void cmdPutField(uint32_t*& p, const HwRegisterField& f, uint32_t v) {
    *p++ = cmdRegWriteMasked(*f.reg);
    *p++ = f.bits(v);
    *p++ = f.placedMask();
}

static_assert(cmdRegWrite(hwreg::Csp_0x33) == 0x4000CC01);
static_assert(cmdRegWriteMasked(hwreg::Tasfe_Ctrl) == 0x42000202);
static_assert(cmdRegWriteMasked(hwreg::Mv_Cfg) == 0x41800E02);
static_assert(cmdRegWriteLoad(hwreg::Ia_Bufferfilledsize) == 0x4000D902);
static_assert(cmdRegStore(hwreg::Csp_Time_Stamp, 10) == 0x30000502);
static_assert(cmdRegStore(hwreg::Sila_Counters, 640) == 0x36014002 &&
              cmdRegStoreSource(hwreg::Sila_Counters) == 0x40000000);
