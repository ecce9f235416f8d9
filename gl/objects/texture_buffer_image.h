// Buffer textures: the texture image whose storage is a buffer object's
// (glTexBuffer, glTexBufferRange and their named forms), and the refresh a
// size change of that buffer asks for.
#pragma once

#include <cstdint>

struct BufferObject;
struct GLContext;
struct TextureObject;

// Attaches buffer (null detaches) to the buffer texture over offset and
// size (kWholeBuffer: the whole buffer, following its size): level 0 is
// defined in internalFormat with the texels that range holds, the buffer
// remembers the texture, and the hardware layer makes its view.
void implTexBuffer(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t bufferName,
                   BufferObject* buffer, TextureObject* texture);
void implTexBufferRange(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t bufferName,
                        int64_t offset, int64_t size, BufferObject* buffer, TextureObject* texture);
void implTextureBuffer(GLContext* context, uint32_t texture, uint32_t internalFormat, uint32_t bufferName,
                       BufferObject* buffer, TextureObject* object);
void implTextureBufferRange(GLContext* context, uint32_t texture, uint32_t internalFormat, uint32_t bufferName,
                            int64_t offset, int64_t size, BufferObject* buffer, TextureObject* object);

// Re-derives the image of a buffer texture after its buffer's size changed.
void refreshTextureBufferImage(GLContext* context, TextureObject* texture, BufferObject* buffer);
