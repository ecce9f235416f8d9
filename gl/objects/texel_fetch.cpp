// Texel fetch. The entries choose a fetcher by the stored format's bit
// counts: luminance without alpha (8 or 16 bits), or all four colour
// components (bytes, or 32-bit floats read as bytes); other formats yield no
// texel. Every read stays inside the image's CPU copy: a layout whose texels
// are not the fetcher's size (packed 16-bit colours, 16-bit components,
// compressed blocks) yields nothing, rows are addressed by their stored
// length (the shift of a power-of-two width where it applies), and a
// coordinate that would read past the copy gives the border colour.
#include "gl/objects/texel_fetch.h"

#include <GL/gl.h>

#include <cstring>

#include "gl/objects/format_desc.h"
#include "gl/objects/texture_object.h"

namespace {

enum class Layout { None, L8, L16, Rgba8, Rgba32F };
enum class Addressing { Plain2D, Bordered2D, Plain3D, Bordered3D };

Layout layoutOf(const TextureImage* image) {
    const FormatIndex f = image->storageFormatIndex;
    if (f > kFormatEmpty || !image->data) return Layout::None;
    const FormatDesc& d = formatDesc(f);
    if (d.luminance.bits && !d.alpha.bits) {
        if (d.luminance.bits == 8 && d.bitsPerPixel == 8) return Layout::L8;
        if (d.luminance.bits == 16 && d.bitsPerPixel == 16) return Layout::L16;
        return Layout::None;
    }
    if (d.red.bits && d.green.bits && d.blue.bits && d.alpha.bits) {
        // Four bytes in red, green, blue, alpha order.
        const bool bytes = d.red.bits == 8 && d.green.bits == 8 && d.blue.bits == 8 && d.alpha.bits == 8 &&
                           d.bitsPerPixel == 32 && d.elementsPerPixel == 4 && d.baseFormat == GL_RGBA &&
                           d.compression == kCompressionNone;
        if (bytes) return Layout::Rgba8;
        // Four floats in red, green, blue, alpha order (a level given as
        // floats is kept so): read as bytes of the clamped values.
        const bool floats = d.red.bits == 32 && d.green.bits == 32 && d.blue.bits == 32 && d.alpha.bits == 32 &&
                            d.red.type == GL_FLOAT && d.bitsPerPixel == 128 && d.elementsPerPixel == 4 &&
                            d.baseFormat == GL_RGBA && d.compression == kCompressionNone;
        return floats ? Layout::Rgba32F : Layout::None;
    }
    return Layout::None;
}

// The border colour's component as a byte: the low byte of c x 255
// truncated, 0 for negative values.
uint8_t borderByte(uint32_t bits) {
    float c;
    memcpy(&c, &bits, sizeof c);
    const float scaled = c * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 4294967295.0f) return 0xFF;
    return uint8_t(uint32_t(scaled));
}

// A stored float as a byte: clamped to [0, 1], scaled and rounded.
uint8_t floatByte(const uint8_t* p) {
    float c;
    memcpy(&c, p, sizeof c);
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 0xFF;
    return uint8_t(c * 255.0f + 0.5f);
}

void borderTexel(Layout layout, const TextureObject* texture, uint8_t* texel) {
    const uint32_t* b = texture->params.sampler.borderColor;
    if (layout == Layout::Rgba8 || layout == Layout::Rgba32F) {
        for (int c = 0; c < 4; ++c) texel[c] = borderByte(b[c]);
        return;
    }
    texel[0] = texel[1] = texel[2] = borderByte(b[0]);
}

int64_t texelBytes(Layout layout) {
    return layout == Layout::L8 ? 1 : layout == Layout::L16 ? 2 : layout == Layout::Rgba32F ? 16 : 4;
}

// The texel's offset in texels, or -1 outside the image.
int64_t offsetOf(const TextureImage* image, const TextureObject* texture, Addressing a, int32_t slice, int32_t row,
                 int32_t column) {
    const int64_t rowLength = image->width, sliceSize = image->sliceTexels;
    const int64_t w = image->innerWidth, h = image->innerHeight, d = image->innerDepth;
    // Rows of a power-of-two width are a shift apart.
    auto rowStart = [&](int64_t r) {
        return rowLength == (int64_t(1) << image->log2Width) ? r << image->log2Width : r * rowLength;
    };
    switch (a) {
    case Addressing::Plain2D:
        if (row < 0 || column < 0 || row >= h || column >= w) return -1;
        return rowStart(row) + column;
    case Addressing::Plain3D:
        if (row < 0 || column < 0 || slice < 0 || row >= h || column >= w || slice >= d) return -1;
        return int64_t(slice) * sliceSize + rowStart(row) + column;
    case Addressing::Bordered2D: {
        // Images of more than one row keep a border row below the first.
        const int64_t b = texture->targetIndex == kTexture1D ? 0 : 1;
        if (row < -b || column < -1 || row > h - 1 + b || column > w) return -1;
        return (int64_t(row) + b) * rowLength + column + 1;
    }
    case Addressing::Bordered3D:
        if (row < -1 || column < -1 || slice < -1 || row > h || column > w || slice > d) return -1;
        return (int64_t(slice) + 1) * sliceSize + (int64_t(row) + 1) * rowLength + column + 1;
    }
    return -1;
}

void fetch(Addressing a, const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row,
           int32_t column, uint8_t* texel) {
    const Layout layout = layoutOf(image);
    if (layout == Layout::None) return;
    const int64_t offset = offsetOf(image, texture, a, slice, row, column);
    const int64_t bytes = texelBytes(layout);
    if (offset < 0 || (offset + 1) * bytes > image->imageSize) return borderTexel(layout, texture, texel);
    const uint8_t* p = image->data + offset * bytes;
    switch (layout) {
    case Layout::L8: texel[0] = texel[1] = texel[2] = p[0]; break;
    case Layout::L16: {
        uint16_t v;
        memcpy(&v, p, sizeof v);
        texel[0] = texel[1] = texel[2] = uint8_t(uint32_t(float(v) * 0.0038910506f));
        break;
    }
    case Layout::Rgba8: memcpy(texel, p, 4); break;
    case Layout::Rgba32F:
        for (int c = 0; c < 4; ++c) texel[c] = floatByte(p + 4 * c);
        break;
    case Layout::None: break;
    }
}

}  // namespace

void fetchTexel2D(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row, int32_t column,
                  uint8_t* texel) {
    fetch(Addressing::Plain2D, image, texture, slice, row, column, texel);
}

void fetchTexel2DBordered(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row,
                          int32_t column, uint8_t* texel) {
    fetch(Addressing::Bordered2D, image, texture, slice, row, column, texel);
}

void fetchTexel3D(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row, int32_t column,
                  uint8_t* texel) {
    fetch(Addressing::Plain3D, image, texture, slice, row, column, texel);
}

void fetchTexel3DBordered(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row,
                          int32_t column, uint8_t* texel) {
    fetch(Addressing::Bordered3D, image, texture, slice, row, column, texel);
}
