// The hardware record of a transform-feedback object: its buffers, the
// per-buffer offset and stride the chip counts in, and the counter buffer
// the chip writes each buffer's filled size into.
#pragma once

#include <cstdint>

struct RM_RESOURCE_V7Q;

constexpr uint32_t kHwFeedbackBuffers = 4;
// Bytes of the counter buffer per feedback buffer.
constexpr uint32_t kHwFeedbackCounterStride = 64;
// The filled size only the chip knows.
constexpr int64_t kHwFeedbackSizeUnknown = -1;

struct HwFeedbackBuffer {
    void* binding;
    uint32_t offset;
    uint32_t size;
};

struct HwFeedbackBufferWords {
    uint32_t offset;
    uint32_t stride;
};

struct HwTransformFeedback {
    uint8_t active;  // set for a draw without rendering, cleared after it
    HwFeedbackBuffer buffers[kHwFeedbackBuffers];
    HwFeedbackBufferWords words[kHwFeedbackBuffers];
    uint32_t streamBuffer[kHwFeedbackBuffers];  // buffer index of each stream
    RM_RESOURCE_V7Q* counterBuffer;
    uint32_t commandCount;
    uint32_t commands[32];
    uint8_t commandsUsed;
    int64_t knownFilledSize;  // kHwFeedbackSizeUnknown: only the chip knows it
    uint32_t streamCounter[kHwFeedbackBuffers];
};
