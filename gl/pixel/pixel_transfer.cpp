// Pixel maps, pixel transfer and zoom: the storage of the ten maps, the
// conversion of the values each glPixelMap form gives, and the operations
// that tell the hardware layer and mark the pixel state after a change.
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/pixel/pixel_maps.h"
#include "gl/context/state_dirty.h"

namespace {

bool integerMap(uint32_t map) { return map <= 1; }

// Rounds half away from zero: value > 0 truncates value + 0.5, otherwise
// value - 0.5; values past the int32 range saturate.
int32_t roundToInt(float value) {
    const double v = value > 0.0f ? double(value) + 0.5 : double(value) - 0.5;
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// A new array of mapsize entries in place of the old one; the map is left
// empty (size 0) without memory.
void* replaceStorage(PixelMap* m, int32_t mapsize) {
    free(m->values);
    m->values = calloc(size_t(mapsize > 0 ? mapsize : 1), sizeof(uint32_t));
    m->size = m->values ? mapsize : 0;
    return m->values;
}

template <typename T, typename ToInt, typename ToFloat>
bool store(GLContext* context, uint32_t mapEnum, int32_t mapsize, const T* values, ToInt toInt, ToFloat toFloat) {
    const uint32_t map = mapEnum - GL_PIXEL_MAP_I_TO_I;
    PixelMap* m = pixelMap(context, map);
    if (!m || mapsize < 0) return false;
    if (mapsize == 0 && !integerMap(map)) {
        free(m->values);
        m->values = nullptr;
        getPixelMapStorage(context, mapEnum);
        if (!m->values) m->size = 0;
    } else {
        replaceStorage(m, mapsize);
    }
    // A map left without entries is not reported as stored: the command
    // records GL_OUT_OF_MEMORY rather than passing for done.
    void* storage = m->values;
    if (!storage) return glRecordErrorIn(context, kGLOutOfMemory), false;
    if (mapsize == 0 && !integerMap(map)) return true;
    for (int32_t i = 0; i < mapsize; ++i) {
        if (integerMap(map)) {
            const int32_t v = toInt(values[i]);
            memcpy(static_cast<int32_t*>(storage) + i, &v, 4);
        } else {
            const float v = toFloat(values[i]);
            memcpy(static_cast<float*>(storage) + i, &v, 4);
        }
    }
    return true;
}

void markPixel(GLContext* context, uint16_t bits) { stateMarkPixel(context, bits); }

}  // namespace

PixelMap* pixelMap(GLContext* context, uint32_t map) {
    PixelMaps* maps = context->modules.pixelMaps;
    return maps && map < kPixelMapCount ? &maps->maps[map] : nullptr;
}

uint32_t pixelMapSize(const GLContext* context, uint32_t map) {
    const PixelMaps* maps = context->modules.pixelMaps;
    return maps && map < kPixelMapCount ? uint32_t(maps->maps[map].size) : 0;
}

void getPixelMapStorage(GLContext* context, uint32_t map) {
    const uint32_t n = map - GL_PIXEL_MAP_I_TO_I;
    if (n >= kPixelMapCount) return glRecordErrorIn(context, kGLInvalidEnum);
    PixelMap* m = pixelMap(context, n);
    if (!m) return;
    m->values = calloc(1, sizeof(uint32_t));
    if (m->values) m->size = 1;
}

void freePixelMap(GLContext* context, uint32_t map) {
    PixelMap* m = pixelMap(context, map - GL_PIXEL_MAP_I_TO_I);
    if (!m) return;
    free(m->values);
    m->values = nullptr;
}

bool storePixelMapFloat(GLContext* context, uint32_t map, int32_t mapsize, const float* values) {
    return store(context, map, mapsize, values, roundToInt, [](float v) {
        return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    });
}

bool storePixelMapUint(GLContext* context, uint32_t map, int32_t mapsize, const uint32_t* values) {
    return store(
        context, map, mapsize, values, [](uint32_t v) { return int32_t(v); },
        [](uint32_t v) { return float(double(float(v)) * (1.0 / 4294967295.0)); });
}

bool storePixelMapUshort(GLContext* context, uint32_t map, int32_t mapsize, const uint16_t* values) {
    return store(
        context, map, mapsize, values, [](uint16_t v) { return int32_t(v); },
        [](uint16_t v) { return float(v) * (1.0f / 65535.0f); });
}

void implPixelZoom(GLContext* context, float xfactor, float yfactor) {
    context->state.pixelMode.zoomX = xfactor;
    context->state.pixelMode.zoomY = yfactor;
    if (context->hooks.PixelZoomChanged) context->hooks.PixelZoomChanged(context);
    markPixel(context, PIXEL_ZOOM);
}

void implPixelTransferf(GLContext* context, uint32_t, float) {
    if (context->hooks.PixelTransferChanged) context->hooks.PixelTransferChanged(context);
    markPixel(context, PIXEL_TRANSFER);
}

void implPixelTransferi(GLContext* context, uint32_t pname, int32_t value) {
    implPixelTransferf(context, pname, float(value));
}

namespace {

void mapChanged(GLContext* context) {
    if (context->hooks.PixelMapChanged) context->hooks.PixelMapChanged(context);
    markPixel(context, PIXEL_TRANSFER);
}

}  // namespace

void implPixelMapfv(GLContext* context, uint32_t, int32_t, const float*) { mapChanged(context); }

void implPixelMapuiv(GLContext* context, uint32_t, int32_t, const uint32_t*) { mapChanged(context); }

void implPixelMapusv(GLContext* context, uint32_t, int32_t, const uint16_t*) { mapChanged(context); }
