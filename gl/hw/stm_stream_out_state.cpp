// The stream-out state block built from a transform-feedback object's list
// of captured output registers.
#include "gl/hw/stm_stream_out_state.h"

#include <cstring>

#include "core/chip/cmd_words.h"

namespace {

using namespace streamout;

constexpr uint32_t kSoBlock = 21;
constexpr uint32_t kOutputBlock = 3;
constexpr uint32_t kSlotBlock = 22;
constexpr uint32_t kSlotLimit = 37;

constexpr uint32_t header(uint32_t block, uint32_t reg, uint32_t count) {
    return cmdRegWrite(hwRegisterAt(block, reg), count);
}

// Registers of the per-buffer and per-stream parts.
constexpr uint32_t strideReg(uint32_t b) { return 11 + 12 * b; }
constexpr uint32_t positionMaskReg(uint32_t b) { return 14 + 12 * b; }
constexpr uint32_t sizeReg(uint32_t b) { return 13 + 12 * b; }
constexpr uint32_t componentReg(uint32_t s) { return 72 + 96 * s; }

void writeHeaders(StreamOutDecl* r) {
    uint32_t* w = r->block;
    w[kEnables] = header(kSoBlock, 0, 1);
    for (uint32_t b = 0; b < kStreamOutBuffers; ++b) {
        w[kStrides + 2 * b] = header(kSoBlock, strideReg(b), 1);
        w[kStrides + 2 * b + 1] = r->strides[b];
        w[kPositionMasks + 7 * b] = header(kSoBlock, positionMaskReg(b), 6);
        w[kSizes + 2 * b] = header(kSoBlock, sizeReg(b), 1);
    }
    w[kStreamBuffers] = header(kSoBlock, 2, 1);
    w[kStreamBufferPairs] = header(kSoBlock, 3, 1);
    for (uint32_t s = 0; s < kStreamOutStreams; ++s)
        w[kComponentEntries + 97 * s] = header(kSoBlock, componentReg(s), 96);
    w[kSlotNumbers] = header(kOutputBlock, 0x21, 12);
    w[kSlotKinds] = header(kOutputBlock, 0x2D, 3);
    w[kSlotMasks] = header(kOutputBlock, 0x30, 6);
    w[kSlotOrder] = header(kSlotBlock, 6, 12);
}

// Marks one captured component: its position bit in the buffer's mask and
// its 16-bit entry in the stream's table. Positions past the chip's tables
// and registers past its 48 are not written: the list comes from the
// program, and a record outside the tables would land in the next part.
void placeComponent(uint32_t* w, uint32_t stream, uint32_t buffer, uint32_t reg, uint32_t slot, uint32_t k,
                    uint32_t position) {
    if (position < kStreamOutPositions) w[kPositionMasks + 7 * buffer + 1 + position / 32] |= 1u << (position % 32);
    if (reg >= kStreamOutRegisters) return;
    const uint32_t entry = 1u | (buffer & 3) << 1 | (position & 0xFF) << 3;
    uint32_t& word = w[kComponentEntries + 97 * stream + 1 + 2 * slot + k / 2];
    word |= entry << (16 * (k % 2));
}

}  // namespace

void stmBuildStreamOutState_v7q(CIL2Server_v7q*, StreamOutDecl* r) {
    if (!r) return;
    memset(r->block, 0, sizeof r->block);
    r->blockLength = kStreamOutBlockWords;
    r->slotLimit = kSlotLimit;
    r->usedBufferMask = 0;
    r->distinctRegisters = 0;
    r->registersWithComponents = 0;
    writeHeaders(r);
    uint32_t* w = r->block;

    uint32_t running[kStreamOutBuffers] = {};
    uint32_t largest[kStreamOutBuffers] = {};
    int32_t slotOf[kStreamOutRegisters];
    uint32_t maskOf[kStreamOutRegisters] = {};
    for (int32_t& s : slotOf) s = -1;
    uint32_t slots = 0;
    int64_t largestRegister = 0;
    for (uint32_t i = 0; r->entries && i < r->count; ++i) {
        const StreamOutDeclEntry& e = r->entries[i];
        const uint32_t buffer = e.buffer & 3, stream = e.stream & 3;
        r->usedBufferMask |= 1u << buffer;
        if (e.reg == kStreamOutGap) {
            for (uint32_t k = 0; k < 4; ++k) {
                if (!(e.mask >> k & 1)) continue;
                ++running[buffer];
                if (running[buffer] > largest[buffer]) largest[buffer] = running[buffer];
            }
        } else {
            if (int64_t(e.reg) > largestRegister) largestRegister = e.reg;
            for (uint32_t k = 0; k < 4; ++k) {
                if (!(e.mask >> k & 1)) continue;
                uint32_t slot = 0;
                if (e.reg < kStreamOutRegisters) {
                    if (slotOf[e.reg] < 0) {
                        slotOf[e.reg] = int32_t(slots++);
                        maskOf[e.reg] = 0xF;
                    }
                    slot = uint32_t(slotOf[e.reg]);
                }
                const uint32_t position = r->positions ? r->positions[i][k] : running[buffer];
                placeComponent(w, stream, buffer, e.reg, slot, k, position);
                ++running[buffer];
                if (position + 1 > largest[buffer]) largest[buffer] = position + 1;
            }
        }
        w[kEnables + 1] |= 1u << (1 + stream) | 1u << (5 + buffer);
        w[kStreamBuffers + 1] |= 1u << stream | 1u << (4 + buffer);
        w[kStreamBufferPairs + 1] |= 1u << (4 * stream + buffer);
    }

    for (uint32_t b = 0; b < kStreamOutBuffers; ++b) w[kSizes + 2 * b + 1] = ((largest[b] + 15) / 16) & 0xF;
    r->distinctRegisters = slots;
    for (uint32_t k = 0; k < slots; ++k) w[kSlotOrder + 1 + k / 4] |= k << (8 * (k % 4));

    const uint32_t last =
        largestRegister < int64_t(kStreamOutRegisters) ? uint32_t(largestRegister) : kStreamOutRegisters - 1;
    for (uint32_t reg = 0; reg <= last; ++reg) {
        if (slotOf[reg] < 0) continue;
        w[kSlotMasks + 1 + reg / 8] |= (maskOf[reg] & 0xF) << (4 * (reg % 8));
        w[kSlotNumbers + 1 + reg / 4] |= (uint32_t(slotOf[reg]) & 0x3F) << (8 * (reg % 4));
        ++r->registersWithComponents;
    }
}
