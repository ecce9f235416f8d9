// The stream-out state block: the register words that tell the chip, for
// every output register of the last vertex-processing stage, which of its
// components go to which of the four output buffers, at which 32-bit
// position of the buffer's vertex record and for which vertex stream. The
// transform-feedback code builds it whenever the captured outputs change and
// copies it into the command stream when capture starts or resumes.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;

constexpr uint32_t kStreamOutBuffers = 4;
constexpr uint32_t kStreamOutStreams = 4;
constexpr uint32_t kStreamOutBlockWords = 475;
// The chip's tables have room for 48 output registers and 192 32-bit
// positions per buffer; positions are 8 bits wide in the per-component entry.
constexpr uint32_t kStreamOutRegisters = 48;
constexpr uint32_t kStreamOutPositions = 192;
// An entry of this register writes nothing: it skips its components'
// positions in the buffer.
constexpr uint32_t kStreamOutGap = 0xFFFFFFFFu;

// One captured output register.
struct StreamOutDeclEntry {
    uint32_t stream;  // 0-3
    uint32_t buffer;  // 0-3
    uint32_t reg;     // output register, or kStreamOutGap
    uint32_t mask;    // bit k: component k
};
static_assert(sizeof(StreamOutDeclEntry) == 16);

// What the transform-feedback code hands the builder, and what it gets back.
struct StreamOutDecl {
    const StreamOutDeclEntry* entries;
    // Per entry the buffer position of each component; null: positions
    // follow one another in entry order.
    const uint32_t (*positions)[4];
    uint32_t count;
    uint32_t strides[kStreamOutBuffers];  // copied into the block as they are
    uint32_t spare[3];
    uint32_t highestStream;
    uint32_t reserved;
    // Written by the builder.
    uint32_t usedBufferMask;
    uint32_t distinctRegisters;        // registers given a slot
    uint32_t registersWithComponents;  // registers the output walk found
    uint32_t slotLimit;                // the output slots the chip offers the stage
    uint32_t blockLength;
    uint32_t block[kStreamOutBlockWords];
};

// Word offsets of the block's parts (headers included).
namespace streamout {
constexpr uint32_t kEnables = 0;             // reg 0 and its word
constexpr uint32_t kStrides = 2;             // four header-value pairs
constexpr uint32_t kStreamBuffers = 10;      // reg 2
constexpr uint32_t kStreamBufferPairs = 12;  // reg 3
constexpr uint32_t kPositionMasks = 14;      // four blocks of 1 + 6 words
constexpr uint32_t kSizes = 42;              // four header-value pairs
constexpr uint32_t kComponentEntries = 50;   // four blocks of 1 + 96 words
constexpr uint32_t kSlotNumbers = 438;       // 1 + 12 words
constexpr uint32_t kSlotKinds = 451;         // 1 + 3 words
constexpr uint32_t kSlotMasks = 455;         // 1 + 6 words
constexpr uint32_t kSlotOrder = 462;         // 1 + 12 words
}  // namespace streamout

extern "C" {
// Rebuilds the whole block from the entry list.
void stmBuildStreamOutState_v7q(CIL2Server_v7q* server, StreamOutDecl* record);
}
