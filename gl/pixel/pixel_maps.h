// The context's pixel maps as the rest of the driver reads them.
#pragma once

#include <cstdint>

struct GLContext;

// The entry count of pixel map number map (GL_PIXEL_MAP_I_TO_I 0 ..
// GL_PIXEL_MAP_A_TO_A 9); 0 for another number or without the maps.
uint32_t pixelMapSize(const GLContext* context, uint32_t map);
