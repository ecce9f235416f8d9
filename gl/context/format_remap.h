// The device's format remap: the FormatIndex the chip stores for a
// FormatIndex (devMapFormatIndex), and the one it renders to
// (devMapRenderFormat). Both read which channels a format has in the
// format description table.
#pragma once

#include <cstdint>

#include "gl/context/format_numbering.h"

struct GLContext;
struct HwPart;

constexpr uint32_t kFormatLastMapped = kFormatEmpty;  // the last index the remap covers

// Which channels a format has (any bits at all), from its description. The
// remap reads nothing else of a format.
struct FormatChannels {
    bool red, green, blue, alpha, depth, stencil, luminance, intensity;
    uint32_t wordAfterIntensity;  // 0 for every format
};
