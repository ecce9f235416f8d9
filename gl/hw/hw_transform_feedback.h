// The hardware record of a transform-feedback object: its buffers, the
// per-buffer offset and stride the chip counts in, and the counter buffer
// the chip writes each buffer's filled size into.
#pragma once

#include <cstdint>

struct HwBuffer;
struct RM_RESOURCE_V7Q;

constexpr uint32_t kHwFeedbackBuffers = 4;
// Bytes of the counter buffer per feedback buffer.
constexpr uint32_t kHwFeedbackCounterStride = 64;
// The filled size only the chip knows.
constexpr int64_t kHwFeedbackSizeUnknown = -1;

// A buffer's write offset of -1 is loaded from the counter buffer.
constexpr uint32_t kHwFeedbackOffsetFromCounter = 0xFFFFFFFFu;

struct HwFeedbackBuffer {
    HwBuffer* binding;  // the bound buffer's hardware record
    uint32_t offset;
    uint32_t size;
    uint8_t written;  // a capture pass wrote into the buffer
};

struct HwFeedbackBufferWords {
    uint32_t offset;
    uint32_t stride;
};

// Bits of the GL object's state the draw path reads (`glFlags`).
constexpr uint8_t kHwFeedbackActive = 0x01;
constexpr uint8_t kHwFeedbackPaused = 0x02;

struct HwTransformFeedback {
    uint8_t active;        // set for a draw without rendering, cleared after it
    uint8_t glFlags;       // kHwFeedback* of the GL object, mirrored by the GL side
    uint8_t capture;       // the chip state is switched to the capture pass
    uint8_t beginPending;  // the first capture after a begin has not been submitted
    HwFeedbackBuffer buffers[kHwFeedbackBuffers];
    HwFeedbackBufferWords words[kHwFeedbackBuffers];
    uint32_t streamBuffer[kHwFeedbackBuffers];  // buffer index of each stream
    RM_RESOURCE_V7Q* counterBuffer;
    // The copy of the counters that ending transform feedback leaves, which
    // the CPU reads for glDrawTransformFeedback; null until the first end.
    RM_RESOURCE_V7Q* results;
    uint32_t commandCount;
    uint32_t commands[32];
    uint8_t commandsUsed;
    int64_t knownFilledSize;  // kHwFeedbackSizeUnknown: only the chip knows it
    uint32_t streamCounter[kHwFeedbackBuffers];
};
