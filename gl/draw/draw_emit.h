// The emit step of a draw pass: the shader stages, the vertex, index and
// indirect data, the choice of the draw-packet builder (kept while nothing
// it depends on changes) and the draw parameters the builder reads.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

// Chooses the packet builder for the primitive when drawDirty asks, and
// notes whether the draw goes to the chip.
void hwSelectDrawPacket(GLContext* context, HwContext* hw, uint32_t primitive);
// Counts, starts, instances and predication of the draw parameters; index
// counts are cut to what the index buffer holds past each draw's offset.
void hwFillDrawParams(GLContext* context, HwContext* hw);
