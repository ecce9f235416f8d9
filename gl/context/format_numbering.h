// The driver's numbering of pixel formats: every record that names a format
// holds its index; the description of each row is in
// gl/objects/format_desc.h.
#pragma once

#include <cstdint>

using FormatIndex = uint32_t;

constexpr FormatIndex kFormatIndexCount = 414;
constexpr FormatIndex kFormatNone = 413;   // unknown or unsupported
constexpr FormatIndex kFormatEmpty = 412;  // an empty format
