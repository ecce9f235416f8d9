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
    for (uint32_t i = 0; i < kPixelMapCount; ++i) {
        getPixelMapStorage(context, GL_PIXEL_MAP_I_TO_I + i);
        if (!pixelMap(context, i)->values) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
    }
    PixelModeState& p = context->state.pixelMode;
    p.redScale = p.greenScale = p.blueScale = p.alphaScale = p.depthScale = 1.0f;
    p.zoomX = p.zoomY = 1.0f;
    for (int c = 0; c < 4; ++c) p.postConvolutionScale[c] = p.postColorMatrixScale[c] = 1.0f;
    p.readBuffer = context->visual.doubleBuffered ? GL_BACK : GL_FRONT;
}

void freePixelMaps(GLContext* context) {
    if (PixelMaps* maps = context->modules.pixelMaps) {
        for (uint32_t i = 0; i < kPixelMapCount; ++i) freePixelMap(context, GL_PIXEL_MAP_I_TO_I + i);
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
