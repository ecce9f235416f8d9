// The draw-buffer set-up of a pass: the vertex range the draw reads, the
// vertex input state (streams in buffer objects bound in place), and the
// index, indirect and draw-count buffers; the draw count of the packet.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

void hwSetupDrawBuffers(GLContext* context, HwContext* hw);
// drawVertexStart / drawVertexEnd (the description's first and last) of
// the draw when not known yet.
void hwComputeVertexRange(GLContext* context, HwContext* hw);
// Smallest and largest + 1 of (index + base vertex) over the draws;
// restart indices skipped; false when the range wraps 32 bits.
bool hwScanIndexRange(GLContext* context, int32_t drawCount, const uint8_t* base, const uint64_t* offsets,
                      const int32_t* counts, uint32_t indexType, uint32_t* start, uint32_t* end,
                      const int32_t* baseVertices);
// Binds every stream of a vertex-array draw whose data lives in a buffer
// object, comparing before storing.
void hwTrackVertexBufferBindings(GLContext* context, HwContext* hw);
// The marked bindings and index buffer into the state emission's records.
void hwPublishDrawBuffers(HwContext* hw);
