// The GL ES rules on which read buffers a glCopyTexImage* level may be
// copied from, for the contexts that apply them to every format: channel
// count, channel kinds, the pairing of base formats and the channel sizes.
#pragma once

#include <cstdint>

#include "gl/objects/format_desc.h"

struct GLContext;

// Whether a level of `destination` (its internal format as given) may be
// copied from a read buffer of `source` (the format of the attached image
// or of the window's colour buffer). False is GL_INVALID_OPERATION.
bool esCopyFormatsCompatible(const GLContext* context, FormatIndex destination, uint32_t destinationInternalFormat,
                             FormatIndex source);
