// Vertex input of a draw: each vertex element's fetch word and instancing
// divisor, each vertex buffer's address and words, the element count, and
// the cache maintenance vertex and index buffers need before the chip
// reads them. The vertex-array hooks fill the records; the dirty record
// says which of them the draw writes again.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

void hwEmitVertexInputState(GLContext* context, HwContext* hw);
// The address words of every bound vertex buffer again (the full
// re-emission of the bound state's addresses).
void hwReemitVertexBufferAddresses(HwContext* hw);
