// Selection and feedback: the name stack, the application's selection
// buffer with the hit records written into it, and the feedback buffer the
// rasterizer and glPassThrough append to. Both buffers belong to the
// application; nothing is ever written past the size it gave.
#pragma once

#include <cstdint>

struct GLContext;

// The selection state of a context (GLContext::modules.selectStack).
struct SelectStack {
    uint32_t* names;  // the name stack, depth slots
    uint32_t depth;   // the name-stack limit
    uint32_t top;     // names on the stack
    uint8_t overflow;
    uint8_t hitPending;
    uint32_t hitCount;
    float minDepth, maxDepth;  // of the pending hit
    uint32_t writeIndex;       // next word of the buffer
    uint32_t bufferSize;       // in words
    uint32_t* buffer;          // not owned
};

// Names on the stack; 0 without selection state.
uint32_t nameStackDepth(const GLContext* context);
uint32_t selectionBufferSize(const GLContext* context);
uint32_t* selectionBufferPointer(const GLContext* context);
bool selectionBufferSet(const GLContext* context);
// Hits, or -1 once a record did not fit (the selection left).
int32_t selectionResult(const GLContext* context);

void selectBuffer(GLContext* context, int32_t size, uint32_t* buffer);
// Entering GL_SELECT: no overflow, no hit, count and write index 0.
void selectEnter(GLContext* context);
void selectRecordHitDepth(GLContext* context, float z);
// Writes the pending hit record, as far as the buffer holds it.
void selectWriteHitRecord(GLContext* context);
void initNames(GLContext* context);
void loadName(GLContext* context, uint32_t name);
void popName(GLContext* context);
void pushName(GLContext* context, uint32_t name);
// A push found the name stack full.
void selectSetOverflow(GLContext* context);

void feedbackBuffer(GLContext* context, int32_t size, uint32_t type, float* buffer);
void feedbackWriteValue(GLContext* context, float value);
void passThrough(GLContext* context, float token);
