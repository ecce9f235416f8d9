// Stream output (transform feedback) on the chip, and the cache usage of
// the buffers a draw reads beside its vertex streams.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwDirtyState;

// The stream-output state when its dirty bits ask: bit 0 the capture's
// prebuilt words or the words that switch stream output off; bits 1-4 each
// buffer's address, write offset and size (an unbound buffer frees its
// patch slot).
void hwEmitStreamOutState(GLContext* context, HwContext* hw);
void hwWriteStreamOutState(GLContext* context, HwContext* hw, HwDirtyState* dirty);
// After a capture pass: the chip's four write counters stored into the
// bound object's counter buffer, and a fence on it. Nothing while the
// object does not capture or has no counter buffer.
void hwXfbEmitFence(GLContext* context, HwContext* hw);
// The addresses of a capturing object's buffers again, for the full
// re-emission.
void hwReemitStreamOutAddresses(HwContext* hw);
// The index buffer and the two further buffers a draw reads, switched to
// their draw-buffer usage.
void hwSwitchDrawBufferCacheUsage(GLContext* context, HwContext* hw);
