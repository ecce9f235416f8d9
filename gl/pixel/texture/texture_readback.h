// Reading texture levels back into client memory or the pixel-pack buffer:
// glGetTexImage and its bounded form convert through the pixel path under
// the pack state, the compressed forms copy the level's blocks as they are.
// A resident level is first read back from the hardware into its CPU copy.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;

// Selects the texture by target and checks the level, format and type
// itself, then reads the level back.
void implGetTexImage(GLContext* context, uint32_t target, int32_t level, uint32_t format, uint32_t type, void* pixels);
// After the entry's checks: reads owner's record (the storage of a view's
// texture) into pixels; fewer than bufSize bytes needed, or a pack-buffer
// range past the buffer, is GL_INVALID_OPERATION.
void implGetnTexImage(GLContext* context, uint32_t target, int32_t level, uint32_t format, uint32_t type,
                      int32_t bufSize, void* pixels, TextureObject* owner, TextureImage* ownerRecord,
                      TextureImage* textureRecord);
// A view that covers part of its owner's layers, or is of another kind than
// its owner, read whole (level and face counted as the view counts them):
// the owner's bytes in the view's format, as a region of the owner. False
// for anything else, which reads its owner's level record whole.
bool readTextureViewPart(GLContext* context, TextureObject* view, int32_t level, uint32_t face, uint32_t format,
                         uint32_t type, int32_t bufSize, void* pixels);
// The level's blocks, every layer, byte for byte (placed as the pack state's
// compressed blocks say where it names them).
void implGetCompressedTexImage(GLContext* context, uint32_t target, int32_t level, void* pixels, TextureObject* texture,
                               TextureImage* record);
void implGetnCompressedTexImage(GLContext* context, uint32_t target, int32_t level, int32_t bufSize, void* pixels,
                                TextureImage* record, TextureObject* texture);
// A region of a compressed level (glGetCompressedTextureSubImage after its
// checks): its blocks as the pack state places them (tightly, or by the
// row length and skips counted in the blocks it names); a cube map's faces
// from zoffset on. Fewer than bufSize bytes needed, or a pack-buffer range
// past the buffer, is GL_INVALID_OPERATION.
void implGetCompressedTextureSubImage(GLContext* context, int32_t level, int32_t xoffset, int32_t yoffset,
                                      int32_t zoffset, int32_t width, int32_t height, int32_t depth, int32_t bufSize,
                                      void* pixels, TextureObject* texture);
// A region of a level (glGetTextureSubImage after its checks): face is the
// first cube face or layer the checks found; the layers of arrays and the
// faces of cube maps follow in the destination. Fewer than bufSize bytes
// needed, or a pack-buffer range past the buffer, is GL_INVALID_OPERATION.
void implGetTextureSubImage(GLContext* context, uint32_t name, int32_t level, int32_t xoffset, int32_t yoffset,
                            int32_t zoffset, int32_t width, int32_t height, int32_t depth, uint32_t format,
                            uint32_t type, int32_t bufSize, void* pixels, TextureObject* texture, int32_t face);
