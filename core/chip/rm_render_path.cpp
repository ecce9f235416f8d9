// Render-path choice: whether the next pass renders directly or tile by tile,
// and the tile size that lets the bound surfaces fit the slices' on-chip
// budget.
#include <algorithm>
#include <array>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"
#include "core/services/utl_math.h"

namespace {

// Bytes of tile storage each slice brings.
constexpr uint32_t kSliceBudgetShift = 18;

// Pixel counts a tile of each code holds, largest first.
constexpr std::array<uint32_t, RM_TILE_CODES> kTilePixels = {32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64};
static_assert(kTilePixels[3] == kRmTileSizes[3].width * kRmTileSizes[3].height);

// A pass over more tiles than this in either direction renders directly.
constexpr uint32_t kMaxTilesPerSide = 64;

constexpr uint32_t kLinearSmallBits = 16;
constexpr uint32_t kLinearSmallCode = 0;
constexpr uint32_t kLinearCode = 2;

bool isLinear(const RM_RESOURCE_V7Q* resource) { return (resource->Flags & RM_FLAG_TILED) == 0; }

uint32_t bitsOf(Hw_Surf_Format format) { return format < HSF_FORMAT_COUNT ? BitCountTable[format] : 0; }

// Depth formats that carry stencil in the same surface count twice.
bool packsStencil(Hw_Surf_Format format) {
    return format == HSF_S8_UINT_D24_UNORM || format == HSF_D24_UNORM_S8_UINT || format == HSF_S8_UINT_D32_FLOAT;
}

constexpr auto ceilDiv = &utl::ceilDiv<uint32_t>;

// Running maxima over the bound surfaces, separately for linear and tiled
// resources: every tile of the pass must hold the widest of them.
struct SurfaceMaxima {
    uint32_t linearBits = 0;
    uint32_t tiledBits = 0;
    uint32_t tiledMsaa = 0;

    uint32_t add(CIL2Server_v7q* server, const RM_VIEW_V7Q* view, uint32_t surfaces) {
        const RM_RESOURCE_V7Q* resource = view->pResource;
        const uint32_t bits = bitsOf(view->Format);
        if (isLinear(resource)) {
            linearBits = std::max(linearBits, bits);
            return rmiCalcLinearSize_v7q(linearBits);
        }
        tiledBits = std::max(tiledBits, bits);
        tiledMsaa = std::max(tiledMsaa, uint32_t(resource->MsaaMode));
        return rmiCalcTileSize_v7q(server, tiledBits, tiledMsaa, surfaces);
    }
};

bool bound(const RM_VIEW_V7Q* view) { return view && view->pResource; }

// Whether the view's level spans more tiles of the code than a pass holds.
bool tooManyTiles(const RM_VIEW_V7Q* view, uint32_t code) {
    const RM_RESOURCE_V7Q* resource = view->pResource;
    const uint32_t levels = std::max(resource->MipLevels, 1u);
    const uint32_t level = std::min(view->FirstSubresource % levels, 31u);
    const uint32_t width = std::max(resource->Width >> level, 1u);
    const uint32_t height = std::max(resource->Height >> level, 1u);
    const RM_TILE_SIZE_V7Q tile = kRmTileSizes[std::min(code, RM_TILE_CODES - 1)];
    return ceilDiv(width, tile.width) > kMaxTilesPerSide || ceilDiv(height, tile.height) > kMaxTilesPerSide;
}

}  // namespace

extern "C" {

uint32_t rmiCalcLinearSize_v7q(uint32_t bitsPerPixel) {
    return bitsPerPixel <= kLinearSmallBits ? kLinearSmallCode : kLinearCode;
}

uint32_t rmiCalcTileSize_v7q(CIL2Server_v7q* server, uint32_t bitsPerPixel, uint32_t msaaMode, uint32_t surfaces) {
    const uint64_t slices = server ? uint64_t(__builtin_popcount(server->sliceMask)) : 0;
    const uint64_t budget = slices << kSliceBudgetShift;
    const uint64_t perPixel = uint64_t(bitsPerPixel) * surfaces << std::min(msaaMode, 31u);
    // Nothing to store per pixel: any tile fits.
    if (perPixel == 0) return 0;
    const uint64_t pixels = (budget + perPixel - 1) / perPixel;
    for (uint32_t code = 0; code < RM_TILE_CODE_CHOICE_MAX; ++code)
        if (kTilePixels[code] <= pixels) return code;
    return RM_TILE_CODE_CHOICE_MAX;
}

uint32_t rmiChooseRenderPath_v7q(CIL2Server_v7q* server, uint32_t* tileCode) {
    if (tileCode) *tileCode = 0;
    if (!server || !server->options.EnableTBR) return RM_RENDER_PATH_DIRECT;
    const RM_BOUND_VIEWS_V7Q& views = server->tbr.views;

    uint32_t count = 0;
    for (const RM_VIEW_V7Q* view : views.renderTarget) count += bound(view) ? 1 : 0;

    SurfaceMaxima maxima;
    uint32_t code = 0;
    const RM_VIEW_V7Q* last = nullptr;
    for (const RM_VIEW_V7Q* view : views.renderTarget) {
        if (!bound(view)) continue;
        code = std::max(code, maxima.add(server, view, count));
        last = view;
    }
    if (bound(views.depth)) {
        const uint32_t surfaces = packsStencil(views.depth->Format) || bound(views.stencil) ? 2 : 1;
        code = std::max(code, maxima.add(server, views.depth, surfaces));
    }
    if (tileCode) *tileCode = code;

    if (last) {
        server->tbr.tileCode = code;
        if (tooManyTiles(last, code)) return RM_RENDER_PATH_DIRECT;
    }
    return server->options.EnableTBRPerDrawMode ? RM_RENDER_PATH_TBR_PER_DRAW : RM_RENDER_PATH_TBR;
}

}  // extern "C"
