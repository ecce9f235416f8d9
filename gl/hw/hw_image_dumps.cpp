// Per-draw BMP dumps of render targets and textures.
#include "gl/hw/hw_image_dumps.h"

void dumpRenderTargetBmp(GLContext*, HwContext*, const char*, uint32_t) {}

void dumpTextureBmp(GLContext*, HwContext*, const char*, uint32_t) {}
