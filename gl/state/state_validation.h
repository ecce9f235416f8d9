// The per-API state validation a draw, a clear or a pixel operation runs
// before the hardware layer takes the state: compare what the setters marked
// with the copy last handed on, drive the fixed-function emulation, and hand
// what really changed to the hardware layer.
#pragma once

#include <cstdint>

struct GLContext;

// Bits of the validation mask: which parts of a validation run.
enum : uint32_t {
    VALIDATE_FF_PROGRAMS = 0x1,        // select the fixed-function programs
    VALIDATE_PROGRAM_RESOURCES = 0x2,  // uniform storage, assembly enables, built-in uniforms
    VALIDATE_RASTER_STATE = 0x4,       // rasterization and per-fragment groups
    VALIDATE_VERTEX_STATE = 0x8,       // vertex-side groups, texture units, keys and constants
};

// By API: GL ES 1.x to validateStateES1, compatibility to
// validateStateCompat, core and GL ES 2.0-3.2 to validateStateCore. Callers
// call it only while hwDirty has a group bit.
void validateState(GLContext* context, uint32_t mask);
void validateStateCore(GLContext* context, uint32_t mask);
void validateStateES1(GLContext* context, uint32_t mask);
void validateStateCompat(GLContext* context, uint32_t mask);

// The vertex binding layout of an array draw, by API.
void validateDrawProgramsCore(GLContext* context);
void validateDrawProgramsEs(GLContext* context);
void validateDrawProgramsCompat(GLContext* context);
