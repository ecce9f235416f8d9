// BufferStr: a fixed-capacity byte buffer that collects text (counter and
// time-stamp dumps) before it is written to a file in one go. It never grows:
// a write that does not fit is refused whole, so the caller flushes and
// retries. The block is zero-filled, so the text stays terminated as long as
// fewer than capacity bytes were written.
#pragma once

#include <cstdint>

struct BufferStr {
    uint8_t* data;  // capacity bytes
    uint32_t capacity;
    uint32_t used;         // bytes written since the last reset
    uint32_t writeOffset;  // where the next write goes; moves with used
};

extern "C" {

// Capacity 0 does nothing. Otherwise *buffer gets a new buffer, or null when
// memory is exhausted.
void BufferInit(BufferStr** buffer, uint32_t capacity);
// Frees the buffer and clears *buffer; a null buffer is ignored.
void BufferDeinit(BufferStr** buffer);
// Clears the whole block and rewinds.
void BufferReset(BufferStr* buffer);
// 1 when n more bytes fit, else 0.
uint32_t BufferEnough(BufferStr* buffer, uint32_t n);
// Copies n bytes (a null source only reserves them) and returns n, or returns
// 0 and writes nothing when they do not fit.
uint32_t BufferWrite(BufferStr* buffer, const void* source, uint32_t n);
// BufferWrite of the text without its terminator.
uint32_t BufferWrites(BufferStr* buffer, const char* text);

}  // extern "C"
