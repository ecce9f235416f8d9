// Packed images written to client memory under the pack pixel-store state.
#pragma once

#include <cstdint>

struct GLContext;

// The bytes a width x height GL_COLOR_INDEX / GL_BITMAP image spans under
// the context's pack state (skips, row length and alignment included); 0
// for another format or type, or an empty image.
uint64_t packedImageBytes(const GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type);
// The bytes before the first packed row (the skipped rows), which a packing
// leaves alone.
uint64_t packedImageSkipBytes(const GLContext* context, int32_t width);
// Writes a tightly packed width x height image (rows of whole bytes, most
// significant bit first) to the destination under the pack state. Only
// GL_COLOR_INDEX / GL_BITMAP images are written (the polygon stipple); bits
// of the destination outside the image are kept.
void copyCompactImageToClient(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                              const void* source, void* destination);
