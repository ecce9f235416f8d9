// What the draw-buffer set-up hands the state emission: the vertex input
// state (element descriptors by input slot, vertex buffer bindings, their
// change masks) and the change byte of the index and indirect buffers. The
// set-up compares before it stores, so an unchanged draw raises no bit; the
// emission writes what is marked and clears the marks.
#pragma once

#include <cstdint>

struct HwBuffer;

constexpr uint32_t kHwInputSlots = 32;
constexpr uint32_t kHwInputBindings = 16;

// Element descriptor: binding in bits 0-15, hardware format code in 16-30,
// the shader's input flag in 31, byte offset in the vertex in 32-63.
constexpr uint64_t hwElementDescriptor(uint32_t binding, uint32_t format, uint32_t flag, uint32_t offset) {
    return uint64_t(binding & 0xFFFF) | uint64_t(format & 0x7FFF) << 16 | uint64_t(flag & 1) << 31 |
           uint64_t(offset) << 32;
}

struct HwVertexElementSlot {
    uint64_t descriptor;
    uint32_t stepWord;  // the instance divisor
};

struct HwVertexInputBinding {
    HwBuffer* buffer;
    uint32_t stride;
};

struct HwVertexInputState {
    HwVertexElementSlot elements[kHwInputSlots];
    HwVertexInputBinding bindings[kHwInputBindings];
    uint32_t bindingOffsets[kHwInputBindings];
    uint32_t bindingCount;
    uint32_t flaggedElementCount;
    uint32_t elementDirty;  // one bit per input slot
    // One bit per input slot: the slot's descriptor or step word is not
    // zero; its descriptor is (count of the emitted elements); its
    // descriptor has the input flag. Kept by hwStoreVertexElement.
    uint32_t heldElements, describedElements, flaggedElements;
    uint16_t bindingBufferDirty, bindingOffsetDirty, bindingStrideDirty;
    uint8_t flaggedCountDirty;
    uint8_t inputsValid;  // the bindings of the last set-up can be reused as they are
    // Input slots whose 32-bit components the vertex shader converts.
    uint16_t snorm32Inputs, unorm32Inputs, sscaled32Inputs, uscaled32Inputs, shortNormInputs;
    uint8_t vertexInputFlags;  // bit 2 some input is converted; bit 7 the shader reads point sizes
};

// Stores one slot's element, marking the slot when it changes and keeping
// the slot masks: every write of an element goes through here.
inline void hwStoreVertexElement(HwVertexInputState& v, uint32_t slot, uint64_t descriptor, uint32_t step) {
    HwVertexElementSlot& e = v.elements[slot];
    const uint32_t bit = 1u << slot;
    if (e.descriptor != descriptor || e.stepWord != step) v.elementDirty |= bit;
    e.descriptor = descriptor;
    e.stepWord = step;
    v.heldElements = descriptor || step ? v.heldElements | bit : v.heldElements & ~bit;
    v.describedElements = descriptor ? v.describedElements | bit : v.describedElements & ~bit;
    v.flaggedElements = (descriptor >> 31 & 1) ? v.flaggedElements | bit : v.flaggedElements & ~bit;
}

// Board 18 keeps the finished vertex input of a compiled vertex block (or
// vertex-cache record) and replays it on the block's later draws instead of
// setting it up again. The block owns the zero-filled record; its first
// word is non-zero once the first general set-up filled it.
struct HwVertexInputCacheElement {
    uint64_t descriptor;
    uint32_t stepWord;
    uint32_t unused;
};
struct HwVertexInputCacheBinding {
    HwBuffer* buffer;
    uint32_t stride;
    uint32_t offset;
};
static_assert(sizeof(HwVertexInputCacheElement) == 16 && sizeof(HwVertexInputCacheBinding) == 16,
              "one 16-byte entry per element and per binding");

struct HwVertexInputCache {
    uint32_t filled;
    uint32_t elementCount;  // by input slot: the highest slot written + 1
    uint32_t bindingCount;
    HwVertexInputCacheElement elements[kHwInputSlots];
    HwVertexInputCacheBinding bindings[kHwInputBindings];
};

// The change byte of the index and indirect buffers.
enum : uint8_t {
    kHwDrawBufferIndexChanged = 0x01,
    kHwDrawBufferIndexSizeChanged = 0x02,
    kHwDrawBufferIndirectChanged = 0x04,
    kHwDrawBufferIndirectOffsetChanged = 0x08,
    kHwDrawBufferIndirectStrideChanged = 0x10,
};

// Device draw capabilities.
enum : uint32_t {
    kHwDrawCapLoopRestartRewrite = 0x1,  // line loops with restart are drawn as strips
};
