// The checks and the store every glPixelStore entry makes, whatever its API
// set: the entries write the pack or unpack record themselves before they
// tell the hardware layer.
#pragma once

#include <cstdint>

struct GLContext;

// Which negative values an API set refuses beyond the row lengths and skips
// every set refuses: GL ES 2.0-3.2 also refuses negative unpack skip images
// and image heights (a negative pack skip images is stored there too).
enum class PixelStoreSet { Desktop, Es2 };

// Checks (under the argument gate) and stores one value; false when a check
// refused it. Unchecked, an unknown pname and an alignment the pixel path
// cannot use are dropped (true, nothing stored).
bool storePixelStoreParam(GLContext* context, uint32_t pname, int32_t param, PixelStoreSet set);
