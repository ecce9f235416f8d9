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

// A full-pipeline raster position (the RasterPosBegin and RasterPosEnd
// entries, always called in pairs): the begin draws the point the GL side
// described as one point with stream output into the context's capture
// buffer, reads the captured vertex back for the software rasterizer and
// makes its table the pixel-path table; the end makes the hook table the
// pixel-path table again, ends the capture pass and binds the
// transform-feedback object bound before.
void hwRasterPos(GLContext* context);
void hwRasterPosEnd(GLContext* context);
