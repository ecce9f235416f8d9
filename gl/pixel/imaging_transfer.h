// Reading an imaging table (colour table, filter, histogram, minmax) back
// into client memory or the pixel-pack buffer through the context's
// pixel-conversion descriptor.
#pragma once

#include <cstdint>

#include "gl/objects/format_desc.h"

struct GLContext;
struct PixelImage;

// No size given by the caller.
constexpr uint64_t kUnboundedRead = UINT64_MAX;

// Reads width x height texels of the table's format from storage into the
// client image in (format, type) under the pack state. The bytes the write
// would span (skips and row padding included) must fit limit and, with a
// pack buffer bound, the buffer past the offset; otherwise nothing is
// written, GL_INVALID_OPERATION is recorded while arguments are checked and
// the result is false. rawElements keeps the table's element values (the
// histogram counts) when the client's components have the same sizes.
// The checks of a read without the write: true when it may go on.
bool imagingTableReadFits(GLContext* context, PixelImage* image, FormatIndex tableFormat, int32_t width, int32_t height,
                          uint32_t format, uint32_t type, const void* client, uint64_t limit, bool rawElements);
bool imagingTableRead(GLContext* context, PixelImage* image, const void* storage, FormatIndex tableFormat,
                      int32_t width, int32_t height, uint32_t format, uint32_t type, void* client, uint64_t limit,
                      bool rawElements);
