// The hardware record of a transform-feedback object: its buffers, the
// per-buffer offset and stride the chip counts in, and the counter buffer
// the chip writes each buffer's filled size into.
#pragma once

#include <cstdint>

#include "gl/hw/stm_stream_out_state.h"

struct DriverHookTable;
struct GLContext;
struct HwBuffer;
struct RM_RESOURCE_V7Q;
struct TransformFeedbackObject;

constexpr uint32_t kHwFeedbackBuffers = 4;
constexpr uint32_t kHwVertexStreams = 4;
// Bytes of the counter buffer per feedback buffer.
constexpr uint32_t kHwFeedbackCounterStride = 64;
// The filled size only the chip knows.
constexpr int64_t kHwFeedbackSizeUnknown = -1;

// A buffer's write offset of -1 is loaded from the counter buffer.
constexpr uint32_t kHwFeedbackOffsetFromCounter = 0xFFFFFFFFu;

// One of the four stream-output buffer slots. The range's start and the
// bytes per captured vertex are in the slot's HwFeedbackBufferWords.
struct HwFeedbackBuffer {
    HwBuffer* binding;   // the bound buffer's hardware record
    uint32_t offset;     // where the chip starts writing, or kHwFeedbackOffsetFromCounter
    uint32_t size;       // the byte position at which capture stops
    uint8_t written;     // a capture pass wrote into the buffer
    uint32_t rangeSize;  // usable bytes of the bound range
};

struct HwFeedbackBufferWords {
    uint32_t offset;  // byte offset of the bound range
    uint32_t stride;  // bytes per captured vertex
};

// Bits of the GL object's state the draw path reads (`glFlags`).
constexpr uint8_t kHwFeedbackActive = 0x01;
constexpr uint8_t kHwFeedbackPaused = 0x02;

struct HwTransformFeedback {
    uint8_t active;   // set for a draw without rendering, cleared after it
    uint8_t glFlags;  // kHwFeedback* of the GL object, mirrored by the hooks
    // The chip captures: set by begin, resume and the capture pass's start,
    // cleared by end, pause and the pass's end.
    uint8_t capture;
    uint8_t beginPending;  // the first capture after a begin has not been submitted
    HwFeedbackBuffer buffers[kHwFeedbackBuffers];
    HwFeedbackBufferWords words[kHwFeedbackBuffers];
    uint32_t streamBuffer[kHwFeedbackBuffers];  // buffer index of each stream
    RM_RESOURCE_V7Q* counterBuffer;
    // The copy of the counters that ending transform feedback leaves, which
    // the CPU reads for glDrawTransformFeedback; null until the first end.
    RM_RESOURCE_V7Q* results;
    // The last end's copy landed in `results`: after a refused copy they
    // hold an earlier capture's counts, which no draw may take.
    uint8_t resultsCurrent;
    uint32_t commandCount;
    uint32_t commands[kStreamOutBlockWords];  // the stream-out block as last built
    uint8_t commandsUsed;
    int64_t knownFilledSize;  // kHwFeedbackSizeUnknown: only the chip knows it
    uint32_t streamCounter[kHwFeedbackBuffers];
    // Per slot the binding index of the buffer a captured varying writes.
    uint32_t bufferUsed[kHwFeedbackBuffers];
    int32_t endMarker;  // -1 once ended
    // The declarations handed to the stream-out block's builder: one entry
    // per captured register and, per entry, the word offset of each
    // written component in the vertex record.
    StreamOutDecl streamOut;
    uint32_t declCapacity;
    StreamOutDeclEntry* decls;
    uint32_t (*components)[4];
};

// Hooks of the GL transform-feedback objects.
void hwBindTransformFeedback(GLContext* context, TransformFeedbackObject* object);
void hwDeleteTransformFeedback(GLContext* context, TransformFeedbackObject* object);
intptr_t hwBeginTransformFeedback(GLContext* context);
intptr_t hwEndTransformFeedback(GLContext* context);
intptr_t hwPauseTransformFeedback(GLContext* context);
intptr_t hwResumeTransformFeedback(GLContext* context);
intptr_t hwDrawTransformFeedbackStreamZero(GLContext* context);
void hwFillTransformFeedbackHooks(DriverHookTable* table);
// The object's record with its counter buffer; 0 when the record cannot be
// allocated. Either failure records GL_OUT_OF_MEMORY (a record without its
// counter buffer is kept, and a begin tries to make it again).
int hwXfbCreateRecord(GLContext* context, TransformFeedbackObject* object);
// The chip's write counters back to zero; false when the chip layer could
// make no view of them or refused the clear (true without counters).
bool hwXfbClearCounters(GLContext* context, HwTransformFeedback* record);
