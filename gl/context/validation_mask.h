// Which parts of a state validation run (validateState, gl/state): a draw
// asks for all of them, the pixel operations and clears for some.
#pragma once

#include <cstdint>

enum : uint32_t {
    VALIDATE_FF_PROGRAMS = 0x1,        // select the fixed-function programs
    VALIDATE_PROGRAM_RESOURCES = 0x2,  // uniform storage, assembly enables, built-in uniforms
    VALIDATE_RASTER_STATE = 0x4,       // rasterization and per-fragment groups
    VALIDATE_VERTEX_STATE = 0x8,       // vertex-side groups, texture units, keys and constants
};
