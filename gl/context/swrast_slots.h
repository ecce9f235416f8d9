// The software-raster table of a context (GLContext::swrastTable): the
// draw path and the loader face choose and call its entries, the software
// rasterizer fills them.
#pragma once

enum SwrastSlot : int {
    kSwrastMakeCurrent = 0,
    kSwrastLoseCurrent = 1,
    kSwrastDestroyContext = 2,
    kSwrastRenderFallback = 5,
    kSwrastDrawPixels = 7,
    kSwrastReadPixels = 8,
    kSwrastCopyPixels = 9,
    kSwrastBitmap = 10,
    kSwrastRenderPrimitives = 11,
    kSwrastDrawableResized = 12,
    kSwrastDisplayChanged = 17,
    kSwrastContext = 18,
    kSwrastEmitDraw = 19,
    kSwrastFreeTextureData = 20,
    kSwrastSlots = 21,
};
