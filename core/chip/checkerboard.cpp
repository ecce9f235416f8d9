// Checkerboard cell and tile-size choice for 3D and 2D work.
#include "core/chip/checkerboard.h"

#include <algorithm>
#include <array>

#include "core/chip/stm_gpc.h"
#include "core/server/server_v7q.h"

namespace {

constexpr int32_t kNone = -1;

// Cell of each checkerboard code (width, height). Codes 9 (64 x 16) and 14
// (16 x 16) are reachable through the choice table only.
struct Cell {
    int32_t width, height;
};
constexpr std::array<Cell, 15> kCells = {{
    {32, 256},
    {32, 128},
    {32, 64},
    {32, 32},
    {kNone, kNone},
    {64, 256},
    {64, 128},
    {64, 64},
    {64, 32},
    {kNone, kNone},
    {16, 256},
    {16, 128},
    {16, 64},
    {16, 32},
    {kNone, kNone},
}};

// Code by cell size class (16, 32, 64, 128, 256 pixels): [width][height].
constexpr int32_t kChoice[5][5] = {
    {14, 13, 12, 11, 10},
    {kNone, 3, 2, 1, 0},
    {9, 8, 7, 6, 5},
    {kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone},
};

uint32_t ceilLog2(uint32_t n) {
    uint32_t log2 = 0;
    while ((1u << log2) < n && log2 < 31) ++log2;
    return log2;
}

// Size class of a cell side: ceil(log2 n) - 4, kept inside the table (a side
// without any surface is class 0).
uint32_t sizeClass(uint32_t n) { return uint32_t(std::clamp(int32_t(ceilLog2(n)) - 4, 0, 4)); }

constexpr uint32_t kDense8bppMsaa = HW_MSAA_16X;

bool isTiled(const RM_RESOURCE_V7Q* r) { return (r->Flags & RM_FLAG_TILED) != 0; }

uint32_t bitsOfFormat(Hw_Surf_Format f) { return f < HSF_FORMAT_COUNT ? BitCountTable[f] : 0; }

// Compressed 8-bit surfaces at 16 samples need the wide cells.
bool needsWideCell(const RM_RESOURCE_V7Q* r, uint32_t bitsPerPixel) {
    return r->HwCompressFormat != 0 && bitsPerPixel == 8 && r->MsaaMode == kDense8bppMsaa;
}

bool tileBasedRendering(const CIL2Server_v7q* s) { return s->renderPath == 1 || s->renderPath == 2; }

// Small untiled surfaces take the smallest tiles.
uint32_t chooseTileSize(const STM_CHECKBOARD_V7Q* arg) {
    const RM_RESOURCE_V7Q* first = arg->RtCount ? arg->pRtResource[0] : nullptr;
    if (first && !isTiled(first) && bitsOfFormat(arg->RtFormat[0]) <= 16) return 0;
    return 2;
}

void writeCode(uint32_t* out, uint32_t code) {
    if (out) *out = code;
}

// The depth and stencil surfaces a draw touches: a combined resource serves
// both, a depth-only one brings its stencil companion or else the separate
// stencil view's resource.
void findDepthStencil(const STM_CHECKBOARD_V7Q* arg, const RM_RESOURCE_V7Q** depth, const RM_RESOURCE_V7Q** stencil) {
    *depth = nullptr;
    *stencil = nullptr;
    const RM_RESOURCE_V7Q* ds = arg->pDepthStencilView ? arg->pDepthStencilView->pResource : nullptr;
    const RM_RESOURCE_V7Q* separate = arg->pStencilView ? arg->pStencilView->pResource : nullptr;
    if (ds && (ds->Usage & RM_USAGE_DEPTH)) {
        *depth = ds;
        if (ds->Usage & RM_USAGE_STENCIL)
            *stencil = ds;
        else if (ds->ppStencilResource && *ds->ppStencilResource)
            *stencil = *ds->ppStencilResource;
        else
            *stencil = separate;
    } else {
        *stencil = ds ? ds : separate;
    }
}

}  // namespace

extern "C" {

int32_t GetForceCheckboardHandW(uint32_t code, int32_t* width, int32_t* height) {
    const Cell cell = code < kCells.size() ? kCells[code] : Cell{kNone, kNone};
    if (width) *width = cell.width;
    if (height) *height = cell.height;
    return cell.width;
}

uint32_t CheckCheckboardWidth(uint32_t bitsPerPixel, uint32_t width) {
    switch (bitsPerPixel) {
    case 8: return width >= 256;
    case 16: return width >= 128;
    case 32: return width >= 64;
    case 64:
    case 128: return width >= 32;
    default: return 0;
    }
}

uint32_t stmSetCheckBoardAndTileSize(CIL2Server_v7q* server, const STM_CHECKBOARD_V7Q* arg) {
    if (!server || !arg) return 0;

    // A forced code stands only where its cell is as wide as the surfaces need.
    bool forced = false;
    uint32_t forcedCode = 0;
    int32_t fw = kNone, fh = kNone;
    if (server->checkBoardForced) {
        forcedCode = server->options.CheckBoard;
        GetForceCheckboardHandW(forcedCode, &fw, &fh);
        forced = forcedCode != 9 && forcedCode != 14;
    }
    bool depthStencilFits = true;
    bool targetsFit = true;

    const RM_RESOURCE_V7Q* depth;
    const RM_RESOURCE_V7Q* stencil;
    findDepthStencil(arg, &depth, &stencil);
    uint32_t dw = 0, dh = 0, sw = 0, sh = 0;
    if (depth) {
        dw = 32;
        dh = 32;
        if (needsWideCell(depth, depth->BitCount)) {
            dh = 64;
            depthStencilFits = depthStencilFits && fw == 64;
        }
    }
    if (stencil) {
        sw = 32;
        sh = 32;
        if (needsWideCell(stencil, stencil->BitCount)) {
            sw = 64;
            depthStencilFits = depthStencilFits && fw == 64;
        }
    }

    uint32_t W = 0, H = 0;
    const uint32_t rtCount = std::min(arg->RtCount, STM_CHECKBOARD_MAX_RT);
    for (uint32_t i = 0; i < rtCount; ++i) {
        const RM_RESOURCE_V7Q* rt = arg->pRtResource[i];
        if (!rt) continue;
        const uint32_t b = bitsOfFormat(arg->RtFormat[i]);
        H = std::max(H, !isTiled(rt) ? 32u : (b < 32 ? 256u : 64u));
        W = std::max(W, 32u);
        if (needsWideCell(rt, b)) {
            W = 64;
            targetsFit = targetsFit && fw == 64;
        }
    }

    const uint32_t cellW = std::max({sw, dw, W});
    const uint32_t cellH = std::max({sh, dh, H});
    uint32_t code = uint32_t(kChoice[sizeClass(cellW)][sizeClass(cellH)]);
    if (forced && depthStencilFits && targetsFit) code = forcedCode;
    writeCode(arg->pCheckBoardCode, code);

    if (tileBasedRendering(server)) return 0;
    writeCode(arg->pTileSizeCode, server->tileSizeForced ? server->options.TileSize : chooseTileSize(arg));
    return 1;
}

uint32_t stm2DSetCheckBoardAndTileSize(CIL2Server_v7q* server, uint32_t width, uint32_t height,
                                       const STM_CHECKBOARD_V7Q* arg) {
    if (!server || !arg) return 0;

    uint32_t slices = 1;
    stmGetSliceNumInGpc(server, &slices);

    const uint32_t count = std::min(arg->RtCount, STM_CHECKBOARD_MAX_RT);
    bool untiled = false;
    for (uint32_t i = 0; i < std::min(count, 2u); ++i)
        if (arg->pRtResource[i] && !isTiled(arg->pRtResource[i])) untiled = true;

    uint32_t code = 0;
    if (untiled) {
        code = bitsOfFormat(arg->RtFormat[0]) < 32 ? 0 : 2;
    } else {
        // Spread the copy's rows over the slices: narrower cells for more slices.
        uint32_t w = 0;
        switch (slices) {
        case 1: code = 0; break;
        case 2: w = height <= 32 ? width / 2 : width; break;
        case 3:
            if (height <= 64 && width <= 512)
                code = width > 256 ? 1 : (width > 128 ? 2 : 3);
            else
                code = 0;
            break;
        default: w = height <= 32 ? width / 4 : width / 2; break;
        }
        if (slices == 2 || slices >= 4) code = 8 - ceilLog2(std::clamp(w, 32u, 256u));
    }
    writeCode(arg->pCheckBoardCode, code);

    if (tileBasedRendering(server)) return 0;
    writeCode(arg->pTileSizeCode, chooseTileSize(arg));
    return 1;
}

}  // extern "C"
