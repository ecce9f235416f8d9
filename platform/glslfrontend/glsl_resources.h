// glslang's resource limits from the driver's limits record, which every
// make-current hands to the library.
#pragma once

#include <glslang/Include/ResourceLimits.h>

#include <cstdint>

#include "gl/shader/glsl_compiler_interface.h"

namespace glslfe {

// glslang's defaults with every limit the record carries taken from it; a
// null record gives the defaults.
TBuiltInResource resourcesFromLimits(const OglCompilerLimits* record);

}  // namespace glslfe
