// A texture level as a render target: the texture's resource made with the
// target usage the attachment needs, its pending levels uploaded, and the
// render-target or depth-stencil view of the attached (face or layer,
// level) cached in the texture's record.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwTexture;
struct TextureImage;
struct TextureObject;

// The last level of a full mipmap chain below an image, counted from it.
int32_t hwTextureChainTop(const TextureObject* texture, const TextureImage& base);

// The top level the texture's storage and shader view hold: the lower of
// its maximum and effective maximum levels, cut to the last level of the
// base image's chain when the base image has a size (GL's default maximum
// of 1000 stays unsettled until mipmaps are made, far more levels than any
// resource holds); at least 0. Draws bind textures with this range.
int32_t hwTextureStorageTop(const TextureObject* texture);

// The index in the record's target views of a face or layer (index) of a
// level; UINT32_MAX when the record has none there.
uint32_t hwTextureTargetSlot(const HwTexture* record, uint32_t index, uint32_t level);

// attachment: 0-7 colour, 8 depth, 9 stencil. Nothing is made for a level
// without an image or when the resource cannot be made.
void hwTextureEnsureTarget(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t attachment,
                           uint32_t level, uint32_t face, uint32_t layer);
