// glslang's resource limits from the driver's limits record: the 312 bytes of
// 32-bit little-endian words that every make-current hands to the library.
#pragma once

#include <glslang/Include/ResourceLimits.h>

#include <cstdint>

namespace glslfe {

constexpr uint32_t kLimitsRecordBytes = 312;

// glslang's defaults with every limit the record carries taken from it; a
// null record gives the defaults.
TBuiltInResource resourcesFromLimits(const void* record);

}  // namespace glslfe
