// glReadPixels on the chip: the rectangle of the read buffer is copied into
// a CPU buffer in the surface's own format, which the GL side's pack code
// then converts into the client's format and layout.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"

struct DriverHookTable;
struct GLContext;
struct HwContext;
struct RM_RESOURCE_V7Q;

// Stages the read rectangle (clipped to the source) in the context's pixel
// image: readData, readRowBytes, readFormat, and, for framebuffer objects,
// readAttachment and readStorageFormat. 1 on success, 0 when there is no
// source or the copy failed. *direct (when given) is set when the staged
// rows already are the client's pixels (see hwReadPixelsDirectFormat).
int hwReadPixelsFast(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, uint32_t destinationFormat, void* pixels, uint8_t* direct);

// Whether the staged rows can be handed over as the client's: unsigned
// bytes read from a 2D R8G8B8A8 source into an R8G8B8A8 destination. The
// staging and staged formats are the caller's to keep or change. 1 when so.
int hwReadPixelsDirectFormat(GLContext* context, uint32_t type, uint32_t destinationFormat, Hw_Surf_Format* staging,
                             uint32_t* staged, const RM_RESOURCE_V7Q* source);
// One GPU copy of the box (x, y, z) .. (x + width, y + height, z + 1) of the
// source subresource into `buffer` (rowPitch bytes a row, `bytes` in all)
// through a linear staging resource in the staging format; a source in a
// y-inverted read set is read mirrored from its bottom rows. 1 when the
// copy succeeded.
int hwReadPixelsStage(HwContext* hw, RM_RESOURCE_V7Q* source, uint32_t subresource, uint32_t z, int32_t x, int32_t y,
                      uint32_t width, uint32_t height, Hw_Surf_Format staging, uint32_t rowPitch, uint64_t bytes,
                      void* buffer, uint32_t stagedFormat);

// Destroys the staging resource and shadow the reads keep (the context
// goes); nothing when none is kept.
void hwReadPixelsRelease(HwContext* hw);

void hwFillReadPixelsHooks(DriverHookTable* table);
