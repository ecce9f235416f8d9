#include "gl/objects/texture_buffer_image.h"

void refreshTextureBufferImage(GLContext*, TextureObject*, BufferObject*) {}
