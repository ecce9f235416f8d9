// The loader face's operations on the records of gl/context/format_remap.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/format_remap.h"

FormatChannels formatChannels(uint32_t index);
uint32_t devMapFormatIndex(uint32_t index);
uint32_t devMapRenderFormat(GLContext* context, HwPart* part, uint32_t index);
