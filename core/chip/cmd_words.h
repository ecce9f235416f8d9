// Command words of the chip's command stream: little-endian 32-bit words
// whose bits 31-28 give the command type.
#pragma once

#include <cstdint>

// Register write (type 4): bits 27-23 register block, 22-10 first register
// of the block, 9-7 mode, 6-0 number of words that follow.
constexpr uint32_t CMD_TYPE_REG_WRITE = 4;
constexpr uint32_t CMD_REG_MODE_MASKED = 4;  // value word, then mask word

// Writes `count` consecutive registers; the values follow the header.
constexpr uint32_t cmdRegWrite(uint32_t block, uint32_t reg, uint32_t count) {
    return CMD_TYPE_REG_WRITE << 28 | (block & 0x1F) << 23 | (reg & 0x1FFF) << 10 | (count & 0x7F);
}

// Changes only the mask's bits of one register; value and mask follow.
constexpr uint32_t cmdRegWriteMasked(uint32_t block, uint32_t reg) {
    return CMD_TYPE_REG_WRITE << 28 | (block & 0x1F) << 23 | (reg & 0x1FFF) << 10 | CMD_REG_MODE_MASKED << 7 | 2;
}

static_assert(cmdRegWrite(0, 0x33, 1) == 0x4000CC01);
static_assert(cmdRegWriteMasked(4, 0) == 0x42000202);
static_assert(cmdRegWriteMasked(3, 3) == 0x41800E02);
