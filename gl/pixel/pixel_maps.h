// The context's pixel maps and the operations that run after the
// pixel-transfer, pixel-map and zoom state changed.
#pragma once

#include <cstdint>

struct GLContext;

// One pixel map: `size` 32-bit entries, integers for GL_PIXEL_MAP_I_TO_I
// and GL_PIXEL_MAP_S_TO_S, floats in [0, 1] for the others. A map whose
// storage could not be allocated has size 0 and no entries.
struct PixelMap {
    int32_t size;
    void* values;
};

constexpr uint32_t kPixelMapCount = 10;  // I_TO_I, S_TO_S, I_TO_R/G/B/A, R/G/B/A_TO_R/G/B/A

// The ten maps of a context (GLContext::modules.pixelMaps), made by the
// pixel path's context set-up and freed with the context.
struct PixelMaps {
    PixelMap maps[kPixelMapCount];
};

// Map number n (GL_PIXEL_MAP_I_TO_I 0 .. GL_PIXEL_MAP_A_TO_A 9); null for
// another number or without the maps.
PixelMap* pixelMap(GLContext* context, uint32_t map);
// The entry count of pixel map number map; 0 for another number or without
// the maps.
uint32_t pixelMapSize(const GLContext* context, uint32_t map);

// A map enum outside the ten records GL_INVALID_ENUM; otherwise the map gets
// a new one-entry array holding 0 and size 1 (the previous array is not
// freed: callers free it first). Without memory the pointer is null and the
// size is kept.
void getPixelMapStorage(GLContext* context, uint32_t map);
// Frees a map's array (size is kept); nothing for a map enum outside the ten.
void freePixelMap(GLContext* context, uint32_t map);

// Replace a map (by its enum) from the values of glPixelMapfv, glPixelMapuiv or
// glPixelMapusv (the sizes already checked): integers maps round floats
// half away from zero and take the other types as they are, colour maps
// clamp floats to [0, 1] and scale the integer types by their maximum. A
// colour map given no entries returns to the one-entry default. False when
// the storage could not be allocated: the map is then left empty (size 0)
// and GL_OUT_OF_MEMORY recorded.
bool storePixelMapFloat(GLContext* context, uint32_t map, int32_t mapsize, const float* values);
bool storePixelMapUint(GLContext* context, uint32_t map, int32_t mapsize, const uint32_t* values);
bool storePixelMapUshort(GLContext* context, uint32_t map, int32_t mapsize, const uint16_t* values);

// Tell the hardware layer, then mark the pixel state dirty (compatibility
// contexts only).
void implPixelZoom(GLContext* context, float xfactor, float yfactor);
void implPixelTransferf(GLContext* context, uint32_t pname, float value);
void implPixelTransferi(GLContext* context, uint32_t pname, int32_t value);
void implPixelMapfv(GLContext* context, uint32_t map, int32_t mapsize, const float* values);
void implPixelMapuiv(GLContext* context, uint32_t map, int32_t mapsize, const uint32_t* values);
void implPixelMapusv(GLContext* context, uint32_t map, int32_t mapsize, const uint16_t* values);
