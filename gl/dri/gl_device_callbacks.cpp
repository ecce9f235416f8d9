// Device callbacks of a GL device without its hardware layer: contexts and
// drawables cannot be made, limits stay at their defaults, and the pixel
// format and page-table callbacks that nothing in the driver calls answer
// as having nothing.
#include "gl/dri/gl_device_callbacks.h"

namespace {

int freeObject(GLDevice*, uint32_t, void*) {
    return 1;
}

int createHwContext(GLDevice*, GLContext*) {
    return 0;
}

int initDrawableOps(GLDevice*, void*) {
    return 0;
}

void fillLimits(GLDevice*, GLContext*, GLLimits*) {}

void sampleCaps(GLDevice*, GLContext*, GLLimits*) {}

int buildPixelFormats(GLDevice*, uint32_t) {
    return 0;
}

int returnTrue() {
    return 1;
}

int getPixelFormats(GLDevice*, uint32_t, int32_t, uint32_t, void*, int32_t) {
    return 0;
}

int getDefaultPixelFormat(uint32_t, uint32_t, uint32_t, void*) {
    return 0;
}

int unmapPageTable(GLDevice*) {
    return 0;
}

// Without the format tables every format is stored and rendered as itself.
uint32_t mapFormatIndex(uint32_t index) {
    return index;
}

uint32_t mapRenderFormat(GLContext*, void*, uint32_t index) {
    return index;
}

}  // namespace

GLDeviceCallbacks devDefaultCallbacks() {
    return GLDeviceCallbacks{freeObject,      createHwContext,       initDrawableOps, fillLimits,
                             sampleCaps,      buildPixelFormats,     returnTrue,      getPixelFormats,
                             getDefaultPixelFormat, unmapPageTable, mapFormatIndex,  mapRenderFormat};
}
