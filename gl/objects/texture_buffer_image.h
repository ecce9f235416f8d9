// Buffer textures: the texture image whose storage is a buffer object's.
#pragma once

struct BufferObject;
struct GLContext;
struct TextureObject;

// Re-derives the image of a buffer texture after its buffer's size changed.
// Buffer textures are not built yet: there is no image to refresh.
void refreshTextureBufferImage(GLContext* context, TextureObject* texture, BufferObject* buffer);
