// The driver's numbering of pixel formats: every record that names a format
// holds its index; the description of each row is in
// gl/objects/format_desc.h.
#pragma once

#include <cstdint>

using FormatIndex = uint32_t;

constexpr FormatIndex kFormatIndexCount = 421;
constexpr FormatIndex kFormatNone = 420;   // unknown or unsupported
constexpr FormatIndex kFormatEmpty = 419;  // an empty format
