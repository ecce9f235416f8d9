// The small texture hooks of the format side: the component swap chosen
// for uploads, the test whether a level uploads as it is, the compressed
// formats GL reports, and the walk from a texture view to its root.
#include <GL/gl.h>
#include <GL/glext.h>

#include "core/chip/hw_format_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/name_table.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/format_desc.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

// Chip formats of the swap case: the upload's data arrives as 89 while the
// texture stores 86 (the same bytes with red and blue exchanged).
constexpr uint32_t kSwapUploadChipFormat = 89;
constexpr uint32_t kSwapStoredChipFormat = 86;
// Formats the GL side must convert on the CPU whatever its pixel-store
// state. The GL side hands its source FormatIndex in both arguments of the
// hook, so these are FormatIndex values: 80 is 24-bit depth whose client
// data are 32-bit unsigned ints, which the chip's D24_UNORM would take
// without the scaling down to 24 bits; 104 is LA FL32. No FormatIndex maps
// to the chip formats of the same numbers, so reading the argument as a
// chip format would refuse nothing.
constexpr uint32_t kUnloadableFormats[] = {80, 104};

constexpr uint32_t kCompressedFormats[kHwCompressedTextureFormats] = {
    // Paletted formats of GL ES 1.
    0x8B90,
    0x8B91,
    0x8B92,
    0x8B93,
    0x8B94,
    0x8B95,
    0x8B96,
    0x8B97,
    0x8B98,
    0x8B99,
    // ETC1.
    0x8D64,
    // S3TC DXT1 RGB and RGBA, DXT3, DXT5.
    0x83F0,
    0x83F1,
    0x83F2,
    0x83F3,
    // LATC.
    0x8C70,
    0x8C71,
    0x8C72,
    0x8C73,
    // RGTC.
    0x8DBB,
    0x8DBC,
    0x8DBD,
    0x8DBE,
    // ETC2 and EAC.
    0x9270,
    0x9271,
    0x9272,
    0x9273,
    0x9274,
    0x9275,
    0x9276,
    0x9277,
    0x9278,
    0x9279,
    // ASTC RGBA, 4x4 through 12x12.
    0x93B0,
    0x93B1,
    0x93B2,
    0x93B3,
    0x93B4,
    0x93B5,
    0x93B6,
    0x93B7,
    0x93B8,
    0x93B9,
    0x93BA,
    0x93BB,
    0x93BC,
    0x93BD,
    // ASTC sRGB, 4x4 through 12x12.
    0x93D0,
    0x93D1,
    0x93D2,
    0x93D3,
    0x93D4,
    0x93D5,
    0x93D6,
    0x93D7,
    0x93D8,
    0x93D9,
    0x93DA,
    0x93DB,
    0x93DC,
    0x93DD,
};

// Formats the chip samples but does not render, or renders with the
// channel in the wrong place, and the format of the same bytes a colour
// target of them is drawn in: luminance and intensity keep their channel
// where red is kept (a GL colour buffer of them stores the fragment's red);
// an alpha-only image kept in the 16-bit depth format is drawn as 16-bit
// alpha. Base 0: any image of that format.
struct DrawnAs {
    Hw_Surf_Format stored;
    uint32_t base;
    Hw_Surf_Format drawn;
};
constexpr DrawnAs kDrawnAs[] = {
    {HSF_L8_UNORM, 0, HSF_R8_UNORM},   {HSF_I8_UNORM, 0, HSF_R8_UNORM},          {HSF_L16_UNORM, 0, HSF_R16_UNORM},
    {HSF_I16_UNORM, 0, HSF_R16_UNORM}, {HSF_D16_UNORM, GL_ALPHA, HSF_A16_UNORM},
};

}  // namespace

Hw_Surf_Format hwTextureTargetFormat(uint32_t formatIndex) {
    const Hw_Surf_Format stored = hwTextureSurfaceFormat(formatIndex);
    if (formatIndex >= kFormatEmpty) return stored;
    const uint32_t base = formatDesc(formatIndex).baseFormat;
    for (const DrawnAs& row : kDrawnAs)
        if (row.stored == stored && (row.base == 0 || row.base == base)) return row.drawn;
    return stored;
}

uint32_t hwTargetAlphaChannel(uint32_t formatIndex, uint32_t chipFormat) {
    if (formatIndex >= kFormatEmpty || chipFormat >= HSF_FORMAT_COUNT) return 3;
    if (g_HwFormatTable[chipFormat].ChannelMask & HSF_CHANNEL_A) return 3;
    const uint32_t base = formatDesc(formatIndex).baseFormat;
    if (base == GL_ALPHA || base == GL_ALPHA_INTEGER_EXT) return 0;
    return base == GL_LUMINANCE_ALPHA || base == GL_LUMINANCE_ALPHA_INTEGER_EXT ? 1 : 3;
}

Hw_Surf_Format hwTextureSurfaceFormat(uint32_t formatIndex) {
    return formatIndex < kFormatEmpty + 1 ? hwDrawableSurfaceFormat(formatIndex) : Hw_Surf_Format(0);
}

int hwTextureCheckUploadSwizzle(GLContext*, TextureObject* texture, uint32_t face, uint32_t level) {
    const TextureImage* image = textureImage(texture, face, level);
    if (!image || image->uploadFormatIndex == kFormatNone) return 0;
    if (texture->targetIndex != kTexture2D) return 0;
    const uint32_t upload = hwTextureSurfaceFormat(image->uploadFormatIndex);
    const uint32_t stored = hwTextureSurfaceFormat(image->storageFormatIndex);
    const uint32_t type = formatDesc(image->uploadFormatIndex).elementType;
    const bool swap = upload != stored && upload == kSwapUploadChipFormat && stored == kSwapStoredChipFormat &&
                      (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_INT_8_8_8_8_REV);
    texture->uploadSwizzle = swap ? 1 : 0;
    return texture->uploadSwizzle;
}

int hwFormatIsSupported(GLContext*, uint32_t formatIndex, uint32_t uploadIndex) {
    for (uint32_t refused : kUnloadableFormats)
        if (uploadIndex == refused) return 0;
    return (formatDesc(formatIndex).caps & kFormatCapNoDirectUpload) ? 0 : 1;
}

int hwGetCompressedTextureFormats(GLContext*, uint32_t* list) {
    if (list)
        for (int i = 0; i < kHwCompressedTextureFormats; ++i) list[i] = kCompressedFormats[i];
    return kHwCompressedTextureFormats;
}

TextureObject* hwTextureViewRoot(GLContext*, TextureObject* texture) {
    // Each hop follows the reference a view holds on its parent (a deleted
    // parent lives on for its views, without its name); a chain longer than
    // the name space cannot be real, so the walk is bounded rather than
    // trusted.
    for (uint32_t hops = 0; texture && texture->isView; ++hops) {
        TextureObject* parent = texture->viewParent;
        if (hops > 64 || !parent || parent->targetIndex >= kTextureTargets) return nullptr;
        texture = parent;
    }
    return texture;
}
