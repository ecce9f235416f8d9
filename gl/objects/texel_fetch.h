// The software texel fetch of a texture image: one texel of the image's CPU
// copy as four bytes (red, green, blue, alpha). The four entries are
// installed in every image a level definition makes; each passes its call
// to the fetcher of the image's stored layout (8-bit luminance, 16-bit
// luminance, four 8-bit components) in its addressing.
#pragma once

#include <cstdint>

struct TextureImage;
struct TextureObject;

void fetchTexel2D(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row, int32_t column,
                  uint8_t* texel);
void fetchTexel2DBordered(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row,
                          int32_t column, uint8_t* texel);
void fetchTexel3D(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row, int32_t column,
                  uint8_t* texel);
void fetchTexel3DBordered(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row,
                          int32_t column, uint8_t* texel);
