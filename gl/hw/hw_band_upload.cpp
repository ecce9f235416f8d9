// The band upload of mostly transparent images, chosen by the application
// workaround code 19: instead of uploading a re-specified image whole, the
// texture is cleared to transparent black on the chip and only the bands
// of rows that hold visible pixels are uploaded. A few pixels of each row
// decide: the edges near the top and the bottom of the image, where the
// application's overlays sit, and the centre. The edge widths and band
// heights adapt once per texture to where the first scan found its last
// band.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/gl/clear_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_staging.h"
#include "gl/objects/texture_level.h"

namespace {

constexpr int32_t kBandWorkaroundCode = 19;
// Rows the first scan (no scale yet) treats as the top band, and the rows
// above the bottom where the right edge is watched.
constexpr double kTopRows = 270.0;
constexpr double kTopRowsPerScale = 90.0;
constexpr double kBottomRows = 310.0;
constexpr double kEdgePixelsPerScale = 100.0;
constexpr double kCalibrationRows = 82.0;
constexpr uint32_t kClearFlags = 0x31;

// Row-test modes: the first n pixels, the last n pixels; the centre pixel
// is always tested.
enum : uint32_t {
    kLeftEdge = 0x1 | 0x4,
    kRightEdge = 0x2 | 0x8,
    kModeCentre = 0,
    kModeTop = 3,
    kModeBottom = 8,
    kModeAll = 11,
};

uint32_t toUnsigned(double value) { return value <= 0 ? 0 : value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value); }

bool clientPointer(const TextureImage* image) { return image && !image->pendingBuffer && image->pendingData; }

// The scan's parameters for a level of height H under the texture's scale.
struct BandScan {
    double scale;
    uint32_t topRows;
    uint32_t bottomThreshold;
    uint32_t edge;
    bool allRows;
};

BandScan scanFor(float textureScale, int32_t height, int32_t width) {
    BandScan s{};
    const uint32_t h = uint32_t(height);
    if (textureScale == 0.0f) {
        s.scale = 1.0;
        s.topRows = uint32_t(kTopRows);
        s.bottomThreshold = h - uint32_t(kBottomRows);  // wraps for short images: no bottom band
    } else {
        s.scale = textureScale;
        s.topRows = toUnsigned(s.scale * kTopRowsPerScale);
        s.bottomThreshold = toUnsigned(double(h) - s.scale * kBottomRows);
    }
    // Never past the row: a narrow image is tested whole.
    s.edge = std::min(toUnsigned(s.scale * kEdgePixelsPerScale), uint32_t(width > 0 ? width : 0));
    s.allRows = double(s.topRows) + kBottomRows * s.scale >= double(h);
    return s;
}

uint32_t rowMode(const BandScan& s, uint32_t row) {
    if (s.allRows) return kModeAll;
    if (row < s.topRows) return kModeTop;
    if (row > s.bottomThreshold) return kModeBottom;
    return kModeCentre;
}

struct Band {
    GLContext* context;
    HwContext* hw;
    TextureObject* texture;
    HwTexture* record;
    uint32_t first, last;  // the level range the upload covers
    uint32_t faces;
};

// The level's present bit, dirty box and CPU copy once the resource holds
// the level.
void markPresent(const Band& b, uint32_t face, uint32_t level) {
    b.record->levelMask[face] |= 1u << level;
    if (TextureImage* image = textureImage(b.texture, face, level)) {
        image->dirtyBox[0] = image->width;
        image->dirtyBox[1] = 0;
        image->dirtyBox[2] = image->height;
        image->dirtyBox[3] = 0;
        image->dirtyBox[4] = image->depth;
        image->dirtyBox[5] = 0;
    }
    hwTextureDropCpuCopy(b.texture, face, level);
}

}  // namespace

bool hwTextureBandRowTest(uint32_t mode, const uint8_t* row, uint32_t width, uint32_t edge) {
    auto visible = [&](uint32_t x) { return row[size_t(x) * 4 + 3] != 0; };
    const uint32_t n = std::min(edge, width);
    if (mode & kLeftEdge)
        for (uint32_t x = 0; x < n; ++x)
            if (visible(x)) return true;
    if (mode & kRightEdge)
        for (uint32_t x = width - n; x < width; ++x)
            if (visible(x)) return true;
    return width > 0 && visible(width / 2);
}

bool hwTextureClearTransparent(GLContext*, HwContext* hw, TextureObject* texture) {
    HwTexture* record = hwTextureOf(texture);
    if (!hw || !record || !record->storage) return false;
    Band b{nullptr, hw, texture, record, 0, 0, std::min(record->faceCount, record->allocatedFaces)};
    const int32_t top = std::min(texture->params.maxLevel, texture->params.effectiveMaxLevel);
    bool ok = true;
    for (uint32_t face = 0; face < b.faces; ++face)
        for (int32_t level = texture->params.baseLevel;
             level <= top && level < int32_t(record->levelCount) && level < 32; ++level) {
            const TextureImage* image = textureImage(texture, face, uint32_t(level));
            if (level < 0 || !image) continue;
            // Each (face, level) it marks present gets a view of its own.
            RM_VIEW_V7Q* view =
                hwCreateRenderTargetView(&hw->part, record->storage, HSF_R8G8B8A8_UNORM, face, uint32_t(level), 0, 1);
            if (!view) {
                ok = false;
                continue;
            }
            RM_CLEAR_ARG_V7Q arg{};
            arg.pView = view;
            arg.Rect = CIL2_RECT{0, 0, image->width, image->height};
            arg.Flags = kClearFlags;
            arg.ColorWriteMask = 0xF;
            const bool cleared = rmClearRenderTargetView_v7q(&hw->part.server, &arg, nullptr) == CORE_OK;
            hwFreeView(view);
            if (!cleared) {
                ok = false;
                continue;
            }
            markPresent(b, face, uint32_t(level));
        }
    return ok;
}

bool hwTextureBandUpload(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t firstRow,
                         uint32_t rowCount, uint32_t width, bool firstBand) {
    HwTexture* record = hwTextureOf(texture);
    if (!hw || !record || !record->storage || texture->params.baseLevel < 0) return false;
    RM_RESOURCE_V7Q* target = record->storage->resource;
    const uint32_t first = uint32_t(texture->params.baseLevel);
    int32_t top = std::min(texture->params.maxLevel, texture->params.effectiveMaxLevel);
    top = std::min(top, std::min(int32_t(record->levelCount) - 1, 31));
    if (top < int32_t(first)) return false;
    const uint32_t last = uint32_t(top), levels = last - first + 1;
    const uint32_t faces = std::min(record->faceCount, record->allocatedFaces);
    HwResourceBlock* staging = nullptr;
    bool ok = true;
    for (uint32_t face = 0; ok && face < faces; ++face)
        for (uint32_t level = first; ok && level <= last; ++level) {
            TextureImage* image = textureImage(texture, face, level);
            if (!clientPointer(image)) {
                ok = false;
                break;
            }
            record->levelMask[face] &= ~(1u << level);
            if (!staging) {
                auto* entries = static_cast<HwStagingLevel*>(calloc(size_t(faces) * levels, sizeof(HwStagingLevel)));
                if (!entries) {
                    ok = false;
                    break;
                }
                for (uint32_t f = 0; f < faces; ++f)
                    for (uint32_t l = 0; l < levels; ++l) {
                        const TextureImage* e = textureImage(texture, f, first + l);
                        HwStagingLevel& s = entries[f * levels + l];
                        s = e ? hwStagingEntry(*e, false)
                              : HwStagingLevel{1, 1, 1, nullptr, image->storageFormatIndex, 0, 0};
                        if (e && f < record->allocatedFaces && (record->levelMask[f] & (1u << (first + l))))
                            s.memory = nullptr;
                    }
                // The bands' memory holds the texture's own format: an upload
                // that swaps components was converted on the CPU.
                staging = hwMakeStaging(hw, target, target->Format, faces, levels, entries, false);
                free(entries);
                if (!staging) {
                    ok = false;
                    break;
                }
                // The rows outside the bands are transparent.
                if (firstBand) hwTextureClearTransparent(context, hw, texture);
                record->levelMask[face] &= ~(1u << level);
            }
            RMARG_BLT_V7Q blt{};
            blt.pSrc = staging->resource;
            blt.pDst = target;
            blt.srcSubresource = face * levels + level - first;
            blt.dstSubresource = level + face * record->levelCount;
            blt.subresourceCount = 1;
            blt.srcBox = CIL2_BOX{0, int32_t(firstRow), int32_t(width), int32_t(firstRow + rowCount), 0, 1};
            blt.dstBox = blt.srcBox;
            hwSetBlitFlags(&blt, staging->resource->Format == target->Format);
            if (rmBlt_v7q(&hw->part.server, &blt, nullptr) != CORE_OK) {
                ok = false;
                break;
            }
            Band b{context, hw, texture, record, first, last, faces};
            markPresent(b, face, level);
        }
    hwDestroyResourceBlock(&hw->part, staging);
    return ok;
}

uint32_t hwTextureFindBands(const uint8_t* data, int32_t width, int32_t height, float scale, HwBandVisit visit,
                            void* user) {
    if (!data || width <= 0 || height <= 0) return 0;
    const BandScan s = scanFor(scale, height, width);
    const size_t rowBytes = size_t(width) * 4;
    uint32_t bands = 0, start = 0;
    bool open = false;
    for (int32_t k = 0; k <= height; ++k) {
        const uint32_t row = uint32_t(k);
        const bool shows =
            k < height && hwTextureBandRowTest(rowMode(s, row), data + row * rowBytes, uint32_t(width), s.edge);
        if (shows && !open) {
            start = row;
            open = true;
        } else if (!shows && open) {
            // The first row that shows nothing (or the end) closes the band.
            if (visit) visit(user, start, row - start);
            ++bands;
            open = false;
        }
    }
    return bands;
}

bool hwTextureBandScan(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level) {
    const TextureImage* image = textureImage(texture, face, level);
    if (!clientPointer(image)) return false;
    const int32_t height = image->height, width = image->pendingWidth > 0 ? image->pendingWidth : image->width;
    struct Scan {
        GLContext* context;
        HwContext* hw;
        TextureObject* texture;
        uint32_t width;
        bool uploaded;
        uint32_t lastStart;
    } scan{context, hw, texture, uint32_t(width), false, 0};
    hwTextureFindBands(
        reinterpret_cast<const uint8_t*>(uintptr_t(image->pendingData)), width, height, texture->bandScale,
        [](void* user, uint32_t first, uint32_t count) {
            auto* s = static_cast<Scan*>(user);
            hwTextureBandUpload(s->context, s->hw, s->texture, first, count, s->width, !s->uploaded);
            s->uploaded = true;
            s->lastStart = first;
        },
        &scan);
    // The first scan learns where the overlay sits: a last band in the
    // lower half sets the scale the later scans use.
    if (texture->bandScale == 0.0f && scan.uploaded && uint32_t(height / 2) < scan.lastStart) {
        const double scale = double(height - int32_t(scan.lastStart)) / kCalibrationRows;
        if (scale > 1.0) texture->bandScale = float(scale);
    }
    if (!scan.uploaded) hwTextureClearTransparent(context, hw, texture);
    return true;
}

bool hwBandUploadApplies(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    if (!context || !texture || context->workaroundCode != kBandWorkaroundCode) return false;
    const HwTexture* record = hwTextureOf(texture);
    if (!record || !record->storage || !clientPointer(textureImage(texture, face, level))) return false;
    return texture->params.immutable || hwTextureCompleteForActiveUnit(context, texture);
}

void hwBandUpload(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level) {
    hwTextureBandScan(context, hw, texture, face, level);
}
