// The internal formats glRenderbufferStorage and glRenderbufferStorageMultisample
// accept, each with the FormatIndex it asks for. Formats outside the table
// ask for kFormatNone and are refused while checks are on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gl/objects/format_desc.h"

struct GLContext;

struct RenderbufferFormatRow {
    uint32_t internalFormat;
    FormatIndex requested;
};

extern const RenderbufferFormatRow kRenderbufferFormats[];
extern const size_t kRenderbufferFormatCount;

// The FormatIndex an internal format asks for; kFormatNone outside the table.
FormatIndex renderbufferRequestedFormat(uint32_t internalFormat);

// Whether storage of the requested format may be made: a renderable format
// with colour (red or alpha), depth or stencil bits, or the shared-exponent
// format while its extension is enabled; luminance and intensity formats in
// compatibility contexts only.
bool renderbufferFormatAccepted(const GLContext* context, FormatIndex requested);
