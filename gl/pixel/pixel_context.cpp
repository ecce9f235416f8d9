// The pixel path's part of a context: the ten pixel maps (size 1, identity),
// the pixel-transfer defaults and the pixel-image scratch descriptor.
#include <GL/gl.h>

#include <cstdlib>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_maps.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/context/pixel_store.h"
#include "gl/pixel/context_modules.h"
#include "gl/pixel/imaging_state.h"

struct PixelScratch {
    void* image;
    uint32_t size;
    PixelPathDerived derived;
    PixelSpanWriters writers;
    uint8_t writersSet;
    PixelMetaTexture metaTexture;
};

namespace {

// The channel maximum of a visual mask: the mask shifted down to its
// lowest set bit.
float channelMaximum(uint32_t mask) {
    if (!mask) return 0.0f;
    while (!(mask & 1)) mask >>= 1;
    return float(mask);
}

void freeTables(float** tables, int count) {
    for (int i = 0; i < count; ++i) {
        free(tables[i]);
        tables[i] = nullptr;
    }
}

}  // namespace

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
    if (!context->modules.pixelScratch) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    initChannelLuts(context);
}

// The five 256-entry tables of the visual's channels: entry i of the red,
// green, blue and alpha tables is i x maximum / 255 (an alpha mask of 0
// gives i), of the fifth i AND the red maximum.
void initChannelLuts(GLContext* context) {
    PixelPathDerived* d = pixelPathDerivedOf(context);
    if (!d) return;
    for (float*& table : d->channelLut) {
        if (!table) table = static_cast<float*>(calloc(256, sizeof(float)));
        if (!table) {
            glRecordErrorIn(context, kGLOutOfMemory);
            freeTables(d->channelLut, 5);
            return;
        }
    }
    const VisualConfig& v = context->visual;
    const float maxima[4] = {channelMaximum(v.redMask), channelMaximum(v.greenMask), channelMaximum(v.blueMask),
                             v.alphaMask ? channelMaximum(v.alphaMask) : 255.0f};
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 4; ++c) d->channelLut[c][i] = float(i) * maxima[c] / 255.0f;
        d->channelLut[4][i] = float(uint32_t(i) & uint32_t(maxima[0]));
    }
    d->byteLutValid = 0;
}

PixelPathDerived* pixelPathDerivedOf(GLContext* context) {
    PixelScratch* scratch = context->modules.pixelScratch;
    return scratch ? &scratch->derived : nullptr;
}

void pixelSetSpanWriters(GLContext* context, const PixelSpanWriters* writers) {
    PixelScratch* scratch = context->modules.pixelScratch;
    if (!scratch) return;
    scratch->writersSet = writers != nullptr;
    if (writers) scratch->writers = *writers;
}

PixelMetaTexture* pixelMetaTextureOf(GLContext* context) {
    PixelScratch* scratch = context->modules.pixelScratch;
    return scratch ? &scratch->metaTexture : nullptr;
}

// The hardware layer says, through the limits, which rectangles it draws
// as a textured quad.
bool pixelMetaPathAllowed(GLContext* context, int32_t mode) {
    return mode == kPixelOpDraw ? context->limits.metaDrawPixels != 0
                                : mode == kPixelOpCopy && context->limits.metaCopyPixels != 0;
}

const PixelSpanWriters* pixelSpanWritersOf(GLContext* context) {
    PixelScratch* scratch = context->modules.pixelScratch;
    return scratch && scratch->writersSet ? &scratch->writers : nullptr;
}

void freePixelScratch(GLContext* context) {
    if (PixelScratch* scratch = context->modules.pixelScratch) {
        deletePixelOpTexture(context);
        freeTables(scratch->derived.channelLut, 5);
        freeTables(scratch->derived.byteLut, 4);
        freeTables(scratch->derived.indexLut, 4);
        if (scratch->image) pixelImageFreeStore(static_cast<PixelImage*>(scratch->image));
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
