// The argument checks of the pixel rectangles: glReadPixels and
// glReadnPixels in every API set (the GL ES rules first), glDrawPixels, and
// the (format, type) check of client data the driver reads. Each records
// its first failing condition (while arguments are checked) and returns
// false; a few conditions return false without an error: nothing to do.
#pragma once

#include <cstdint>

#include "gl/context/format_numbering.h"

struct GLContext;

// False without an error for an empty rectangle or one whose origin lies
// at or past the framebuffer's width or height. `client` is the pair's
// FormatIndex (formatIndexFromFormatType), found once by the entry for the
// checks and the read.
bool validateReadPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                        uint32_t type, FormatIndex client);
bool validateReadPixelsES(GLContext* context, uint32_t format, uint32_t type);
bool validateDrawPixelsFormat(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type);
bool validateReadFormatType(GLContext* context, uint32_t format, uint32_t type);
// The error a (format, type) pair of client data gets from the pixel
// transfer (a packed type of another component count, a type no format of
// the kind takes), 0 for a pair it reads; nothing is recorded.
uint32_t clientFormatTypeError(uint32_t format, uint32_t type);
