// Texture level records: definition and reset of a (face, level) record,
// its CPU copy, the level-dirty masks and dirty boxes, and the storage
// owner of a texture view.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;

// The index the device stores for a requested FormatIndex.
FormatIndex textureStorageFormat(GLContext* context, FormatIndex index);

// Fills the size and format fields of a level (and of every layer record of
// an array level); keepSize keeps the whole level's bytes as the layer
// size. Answers 1.
int defineTextureImageLevel(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                            uint32_t internalFormat, FormatIndex index, FormatIndex storageIndex, int32_t width,
                            int32_t height, int32_t depth, int32_t border, int keepSize);
// Empties a record (its copy freed) and answers its new generation.
int32_t resetTextureImageLevel(TextureImage* image);

// The level's CPU copy, zeroed, made when missing: its own block for a
// record of one layer, one block of layerCount layers owned by layer 0 for
// an array level. False (GL_OUT_OF_MEMORY recorded) without memory.
bool allocTextureImageData(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
// Drops the copy of one record: its own block, or for an array level the
// shared block once no other layer holds its copy (before that the layer
// only forgets its pointer; layer 0 keeps it for the others). Clears the
// level's dirty bit of that face.
void freeTextureImageData(TextureObject* texture, uint32_t face, uint32_t level);
// Union of the record's dirty box and box (xMin, xMax, yMin, yMax, zMin, zMax).
void growTextureDirtyBox(TextureImage* image, const int32_t box[6]);
// The whole level dirty (its bit set) or clean (the box emptied, the bit cleared).
void markTextureLevelDirty(TextureObject* texture, uint32_t face, uint32_t level);
void clearTextureLevelDirty(TextureObject* texture, uint32_t face, uint32_t level);

// The texture whose storage a texture uses: itself, or for a view the
// first parent up the chain that is no view; null when a parent is missing.
TextureObject* textureStorageOwner(GLContext* context, TextureObject* texture);
