// Dirty-state translation: before each draw, the GL context's hardware
// dirty set (hwDirty) becomes the bits of the hardware dirty-state record
// the emitters read, and the derived keys (flat shading, cull faces,
// polygon modes, the primitive code, alpha-to-coverage, the stipples) are
// kept in step. Nothing is written to the command stream here.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

// Passes of the validation (the hook's pass mask).
enum : uint32_t {
    kHwPassAttributes = 0x2,
    kHwPassOutput = 0x4,
    kHwPassRaster = 0x8,  // also validates programs and textures first
};

// DriverHookTable::ValidateResourceBindings.
void hwValidateResourceBindings(GLContext* context, uint32_t passMask);
// Alpha-to-coverage as the draw framebuffer sees it.
bool hwAlphaToCoverageActive(GLContext* context, HwContext* hw, bool multisampleActive);

// The chip's primitive code of a GL primitive mode; false for a mode the
// chip has no code for.
bool hwPrimitiveCode(uint32_t glMode, uint32_t* code);
// The chip's polygon-mode code of a GL polygon mode: 1 point, 2 line, 3 fill.
constexpr uint32_t hwPolygonModeCode(uint32_t glMode) { return (glMode + 1) & 7; }
