// The hardware texture record's shared operations. Texture storage is not
// made by this layer yet: a texture bound for sampling keeps the record it
// has, and nothing is created or uploaded at bind time.
#include "gl/hw/hw_texture.h"

bool hwTextureHasResource(const HwTexture* texture) { return texture && texture->storage; }

bool hwTextureCheckStorage(GLContext*, TextureObject*, uint32_t, uint32_t) { return false; }

bool hwTextureCreateResource(GLContext*, TextureObject*) { return false; }

bool hwTextureHasPendingLevels(GLContext*, TextureObject*) { return false; }

void hwTextureUploadLevels(GLContext*, TextureObject*) {}

void hwTextureUploadLevels3D(GLContext*, TextureObject*) {}
