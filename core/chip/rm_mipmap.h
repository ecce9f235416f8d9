// Mip chain generation of a shader-resource view on the GPU: every level of
// the view's range is filled from the level above it by the 3D blit, one
// pass per layer and per depth slice.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct RM_VIEW_V7Q;

// pathFlags of the generation blits: volumes sample at the slice centre.
constexpr uint8_t RM_MIPGEN_PATH_FLAGS = 0x40;
constexpr uint8_t RM_MIPGEN_PATH_FLAGS_VOLUME = 0x60;

extern "C" {

// Builds levels first + 1 .. first + count - 1 of each of the view's
// ArrayCount layers (cube faces counted one by one) from the level above,
// with the filter given (2 linear). Levels, layers and slices the resource
// does not have are not blitted. Returns 0.
int rmGenerateViewMipmaps_v7q(CIL2Server_v7q* server, RM_VIEW_V7Q* view, uint32_t filter);
int rmGenerateViewMipmapsEntry_v7q(CIL2Server_v7q* server, RM_VIEW_V7Q* view, uint32_t filter);

}  // extern "C"
