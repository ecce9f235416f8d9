// One-stage conversions between formats that need no pixel transfer: the
// stage moves bytes or bit fields straight from the source format to the
// destination format. The pipeline choice looks a (source, destination)
// pair up in the two tables; the read-back converters are named directly
// by the glReadPixels fast path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gl/objects/format_desc.h"
#include "gl/pixel/stages/pixel_stages.h"

// A null `convert` in a record that matches still accepts the key: no
// stage is added for it.
struct FastConvertRecord {
    uint32_t sourceFormat;
    uint32_t destFormat;
    PixelStage convert;
};
static_assert(sizeof(FastConvertRecord) == 16);

constexpr size_t kFastWideningRecords = 16;
constexpr size_t kFastConvertRecords = 215;
// Searched first when the source has fewer components per pixel than the
// destination.
extern const FastConvertRecord fastWideningTable[kFastWideningRecords];
extern const FastConvertRecord fastConvertTable[kFastConvertRecords];

// The first record of `table` with the pair, or null.
const FastConvertRecord* fastConvertFind(const FastConvertRecord* table, size_t count, FormatIndex source,
                                         FormatIndex dest);
// The converter of a pair of fastConvertTable, or null (the read-back path
// names four of them by their pair).
PixelStage fastConverterOf(FormatIndex source, FormatIndex dest);

// Read-back converters: sRGB bytes (every one of srcElements, alpha too)
// to linear floats, and four bytes to three in RGBA and BGRA order.
void readSrgbToLinearFloat(GLContext*, PixelImage* image, const void* input, void* output);
void readRgba8ToRgb8(GLContext*, PixelImage* image, const void* input, void* output);
void readBgra8ToRgb8(GLContext*, PixelImage* image, const void* input, void* output);
// A 16- or 24-bit depth (alone, or above a stencil index) read as 32-bit
// unsigned integers: the depth scaled and rounded in integers. The path
// through a float rounds a 24-bit depth's last bit away (one half, 0x800000,
// would read 0x80000100). Null for any other source.
PixelStage readDepthToUint32Of(FormatIndex source);
