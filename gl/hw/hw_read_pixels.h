// glReadPixels on the chip: the rectangle of the read buffer is copied into
// a CPU buffer in the surface's own format, which the GL side's pack code
// then converts into the client's format and layout.
#pragma once

#include <cstdint>

struct DriverHookTable;
struct GLContext;

// Stages the read rectangle (clipped to the source) in the context's pixel
// image: readData, readRowBytes, readFormat, and, for framebuffer objects,
// readAttachment and readStorageFormat. 1 on success, 0 when there is no
// source or the copy failed. *direct (when given) is set when the staged
// rows already are the client's GL_RGBA / GL_UNSIGNED_BYTE pixels.
int hwReadPixelsFast(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, uint32_t destinationFormat, void* pixels, uint8_t* direct);

void hwFillReadPixelsHooks(DriverHookTable* table);
