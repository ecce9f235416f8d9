// The band upload of mostly transparent images, chosen by the application
// workaround code 19. Until the band scan is written every level takes the
// ordinary upload path.
#include "gl/hw/hw_texture.h"

bool hwBandUploadApplies(GLContext*, TextureObject*, uint32_t, uint32_t) { return false; }

void hwBandUpload(GLContext*, HwContext*, TextureObject*, uint32_t, uint32_t) {}
