// The loader face's operations on the records of gl/context/gl_limits.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/gl_limits.h"

// Fills every field but the first two with its default for the API.
void limitsFillDefaults(GLLimits* limits, int32_t api);
// The rows in field order; *count receives their number (218).
const LimitRow* limitsTable(size_t* count);
