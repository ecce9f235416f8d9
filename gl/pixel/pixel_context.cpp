// The pixel path's part of a context: the ten pixel maps (size 1, identity),
// the pixel-transfer defaults and the pixel-image scratch descriptor.
#include <GL/gl.h>

#include <cstdlib>

#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/pixel/imaging_state.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_maps.h"
#include "gl/pixel/pixel_store.h"

namespace {
constexpr int kPixelMaps = 10;  // I_TO_I, S_TO_S, I_TO_R/G/B/A, R/G/B/A_TO_R/G/B/A
}

struct PixelMaps {
    float* values[kPixelMaps];
    uint32_t sizes[kPixelMaps];
};

struct PixelScratch {
    void* image;
    uint32_t size;
};

void initPixelState(GLContext* context) {
    pixelStoreDefaults(&context->pixelStore);
    auto* maps = static_cast<PixelMaps*>(calloc(1, sizeof(PixelMaps)));
    if (!maps) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    context->modules.pixelMaps = maps;
    for (int i = 0; i < kPixelMaps; ++i) {
        maps->values[i] = static_cast<float*>(calloc(1, sizeof(float)));
        if (!maps->values[i]) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        maps->sizes[i] = 1;
    }
    PixelModeState& p = context->state.pixelMode;
    p.redScale = p.greenScale = p.blueScale = p.alphaScale = p.depthScale = 1.0f;
    p.zoomX = p.zoomY = 1.0f;
    for (int c = 0; c < 4; ++c) p.postConvolutionScale[c] = p.postColorMatrixScale[c] = 1.0f;
    p.readBuffer = context->visual.doubleBuffered ? GL_BACK : GL_FRONT;
}

void freePixelMaps(GLContext* context) {
    if (PixelMaps* maps = context->modules.pixelMaps) {
        for (float* values : maps->values) free(values);
        free(maps);
    }
    context->modules.pixelMaps = nullptr;
}

void initPixelTransferState(GLContext* context) { imagingStateDefaults(&context->imaging); }

void allocPixelScratch(GLContext* context) {
    context->modules.pixelScratch = static_cast<PixelScratch*>(calloc(1, sizeof(PixelScratch)));
    if (!context->modules.pixelScratch) glRecordErrorIn(context, kGLOutOfMemory);
}

void freePixelScratch(GLContext* context) {
    if (PixelScratch* scratch = context->modules.pixelScratch) {
        free(scratch->image);
        free(scratch);
    }
    context->modules.pixelScratch = nullptr;
}

PixelImage* contextPixelImage(GLContext* context) {
    PixelScratch* scratch = context->modules.pixelScratch;
    if (!scratch) return nullptr;
    if (!scratch->image) {
        scratch->image = calloc(1, sizeof(PixelImage));
        if (!scratch->image) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return nullptr;
        }
        scratch->size = sizeof(PixelImage);
    }
    return static_cast<PixelImage*>(scratch->image);
}

uint32_t pixelMapSize(const GLContext* context, uint32_t map) {
    const PixelMaps* maps = context->modules.pixelMaps;
    return maps && map < uint32_t(kPixelMaps) ? maps->sizes[map] : 0;
}
