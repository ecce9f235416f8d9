// Where a resource's bytes go: tiled, hardware-linear or plain linear, the
// size and pitches of each level, and the placement of every slice in the
// allocation.
//
// Sizes are worked out in 64 bits and checked against the 32-bit fields
// they land in: a layout that wrapped would hand the kernel an allocation
// smaller than the addresses the GPU and the CPU copies then use.
#include <algorithm>

#include "core/chip/rm_resource_layout.h"
#include "core/server/server_v7q.h"
#include "core/chip/mm_chip.h"
#include "core/services/utl_math.h"

namespace {

constexpr uint64_t kU32Max = 0xFFFFFFFFu;

uint32_t shr(uint32_t v, uint32_t i) { return i >= 32 ? 0 : v >> i; }

uint32_t atLeast1(uint32_t v) { return v ? v : 1; }

using utl::nextPow2;
constexpr auto roundUp = &utl::alignUp<uint64_t>;
constexpr auto ceilDiv = &utl::ceilDiv<uint32_t>;

uint32_t log2Floor(uint64_t v) { return v <= 1 ? 0 : 63 - uint32_t(__builtin_clzll(v)); }

bool is1DKind(uint32_t dim) { return dim == RESOURCE_DIMENSION_1D || dim == RESOURCE_DIMENSION_1D_ARRAY; }

bool isBlockFormat(const RM_RESOURCE_V7Q* r) { return (r->Flags & (RM_FLAG_BLOCK_COMPRESSED | RM_FLAG_ASTC)) != 0; }

bool hasDepthOrStencil(const RM_RESOURCE_V7Q* r) { return (r->Usage & (RM_USAGE_DEPTH | RM_USAGE_STENCIL)) != 0; }

// Width of a bordered level chain, rounded so that every level keeps its
// border: x = w - 2; the power of two above x, doubled when x sits in the
// upper half of its octave or is a power of two.
uint32_t borderRound(uint32_t w) {
    const uint32_t x = w >= 2 ? w - 2 : 0;
    const uint32_t n = rmiGetMsbPosition_v7q(x);
    const bool pow2 = (x & (x - 1)) == 0;
    const uint32_t k = pow2 ? n : n + 1;
    const uint32_t below = n == 0 ? 31 : n - 1;
    const bool upper = (x >> below) & 1u;
    const bool restClear = (x & ((1u << below) - 1)) == 0;
    const uint32_t t = (upper || restClear) ? 1 : 0;
    return k + t >= 32 ? 0x80000000u : 1u << (k + t);
}

uint32_t bytesPerPixel(const RM_RESOURCE_V7Q* r) {
    return rmIsTiled(r) ? rmTiledBytesPerPixel(r->BitCount) : r->BitCount / 8;
}

// Stores v into a 32-bit field; false when it does not fit.
bool fits(uint64_t v, uint32_t* out) {
    if (v > kU32Max) return false;
    *out = uint32_t(v);
    return true;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Small tests.

uint32_t rmIsNP2Resource_v7q(const RM_RESOURCE_V7Q* resource, uint32_t dimension) {
    if (!resource) return 0;
    auto np2 = [](uint32_t v) { return (v & (v - 1)) != 0; };
    switch (dimension) {
    case RESOURCE_DIMENSION_1D:
    case RESOURCE_DIMENSION_1D_ARRAY: return np2(resource->Width);
    case RESOURCE_DIMENSION_3D: return np2(resource->Width) || np2(resource->Height) || np2(resource->Depth);
    case RESOURCE_DIMENSION_2D:
    case RESOURCE_DIMENSION_CUBE:
    case RESOURCE_DIMENSION_CUBE_ARRAY:
    case RESOURCE_DIMENSION_2D_ARRAY: return np2(resource->Width) || np2(resource->Height);
    default: return 0;
    }
}

uint32_t rmIsPackedFormat_v7q(uint32_t format) {
    switch (format) {
    case 48:
    case 49:
    case 129:
    case 130:
    case 402:
    case 403:
    case 404: return 1;
    default: return 0;
    }
}

uint32_t rmGetMaxMipLevels_v7q(uint32_t dimension, uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t largest = std::max(width, height);
    if (dimension == RESOURCE_DIMENSION_3D) largest = std::max(largest, depth);
    return 1 + rmiGetMsbPosition_v7q(largest);
}

uint32_t rmiIsFormatForVideoUse(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource) {
    const uint32_t chip = rmChipCode(server);
    if (!resource || !(chip == 4 || (chip >= 8 && chip <= 10))) return 1;
    switch (resource->Format) {
    case 193:
    case 194:
    case 195:
    case 196:
    case 197:
    case 199:
    case 200:
    case 222:
    case 223: return 0;
    default: return 1;
    }
}

uint32_t rmiCalcInvL2CacheMask_v7q(uint64_t address, uint64_t size) {
    const uint64_t x = (address & ~uint64_t(0xFF)) ^ (address + size);
    const uint64_t above = x & ~uint64_t(0xFF) & 0xFFFFFFFFu;
    if (above == 0) return 0xFFFFFF00u;
    const uint32_t n = log2Floor(above);
    const uint32_t cleared = n >= 31 ? 0xFFFFFFFFu : (1u << (n + 1)) - 1;
    return 0xFFFFFF00u & ~(cleared & ~0xFFu);
}

uint32_t rmiCalcRectsForAutoClear(CIL2_RECT* rects, uint32_t rowWidth, uint32_t /*unused*/, uint32_t start,
                                  uint32_t end) {
    if (!rects) return 0;
    const uint32_t d = rowWidth;
    const uint32_t e = d ? start % d : start;
    const uint32_t f = d ? end % d : end;
    const uint32_t g = d ? start / d : 0;
    const uint32_t l = d ? end / d : 0;
    auto rect = [](uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        return CIL2_RECT{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    };
    if (g == l) {
        rects[0] = rect(e, g, f, g + 1);
        return 1;
    }
    uint32_t n = 0;
    if (f != 0) rects[n++] = rect(0, l, f, l + 1);
    if (e != 0) {
        rects[n++] = rect(e, g, d, g + 1);
        if (l == g + 1) return n;
    }
    const uint32_t firstWhole = e != 0 ? g + 1 : g;
    if (firstWhole < l) rects[n++] = rect(0, firstWhole, d, l);
    return n;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Linear or tiled.

namespace {

struct Layout {
    bool linear, tiled;  // hardware-linear pitch, tiled memory
};

void storeLayout(RM_RESOURCE_V7Q* r, Layout l) {
    r->Flags &= ~(RM_FLAG_HW_LINEAR_PITCH | RM_FLAG_TILED);
    if (l.linear) r->Flags |= RM_FLAG_HW_LINEAR_PITCH;
    if (l.tiled) r->Flags |= RM_FLAG_TILED;
}

bool videoCreation(const CIL2Server_v7q* server) { return server && server->VideoCreateWord; }
bool keepsLinear(const RM_RESOURCE_V7Q* r) { return (r->Flags & RM_FLAG_KEEP_LINEAR) != 0; }

// An imported resource keeps the layout it came with; a shadow takes the
// layout of its kind.
Layout importedOrShadowLayout(const RM_RESOURCE_V7Q* r, Layout asked) {
    const uint32_t kind = rmShadowKind(r);
    if (kind == 1) return {!(r->Usage & (RM_USAGE_SHADOW_OPTION_42 | RM_USAGE_SHADOW_OPTION_43)), false};
    if (kind == 2) return {false, true};
    if (r->Usage & RM_USAGE_PREFER_LINEAR) return {true, false};
    return asked;
}

bool isVideoSurface(const RM_RESOURCE_V7Q* r) {
    const uint32_t format = r->Format;
    return format == HSF_YV12 || ((format == HSF_YUYV || hwFormatIsTwoPlane(format)) && (r->Flags & RM_FLAG_VIDEO));
}

// Video surfaces are tiled only when asked to be, and never for the video
// device or where linear rows are kept.
Layout videoLayout(const CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r, Layout asked) {
    const bool linear = !asked.tiled || videoCreation(server) || keepsLinear(r);
    return {linear, !linear};
}

// Chips whose video engines read packed and two-plane YUV only as linear rows.
bool linearVideoFormatOnThisChip(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r) {
    const uint32_t chip = rmChipCode(server);
    return (r->Format == HSF_YUYV || r->Format == HSF_NV12) && (chip == 3 || chip == 9 || chip == 10 || chip == 72);
}

// Linear rows as the usage asks; `overrulable` where the surface's shape may
// still need tiles.
struct UsageChoice {
    bool linear, overrulable;
};

UsageChoice usageChoice(const CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r) {
    const uint64_t u = r->Usage;
    const bool preAllocated = (r->Flags & RM_FLAG_PREALLOCATED) != 0;
    const bool structured = (r->Flags & RM_FLAG_STRUCTURED) != 0;
    const bool api3D = server && server->apiKind == CIL2_API_3D;
    const uint64_t alwaysLinear = RM_USAGE_HW_LINEAR | RM_USAGE_PACKED_DS;
    if ((u & RM_USAGE_PREFER_LINEAR) || videoCreation(server) || keepsLinear(r))
        return {true, !keepsLinear(r) && !(u & alwaysLinear)};
    if (u & alwaysLinear) return {true, false};
    if ((u & RM_USAGE_PERSISTENT_MAP) && (!structured || api3D)) return {true, true};
    switch (r->Dimension) {
    case RESOURCE_DIMENSION_1D:
    case RESOURCE_DIMENSION_1D_ARRAY: return {!preAllocated, true};
    case RESOURCE_DIMENSION_BUFFER: return {structured ? api3D : (preAllocated ? api3D : true), true};
    default: return {false, true};
    }
}

// Shapes the hardware samples and renders from tiles only.
bool shapeNeedsTiles(const RM_RESOURCE_V7Q* r) {
    const bool ms = (r->Flags & RM_FLAG_MULTISAMPLE) != 0;
    switch (r->Dimension) {
    case RESOURCE_DIMENSION_2D: return r->MipLevels > 1 || isBlockFormat(r) || ms || hasDepthOrStencil(r);
    case RESOURCE_DIMENSION_3D:
    case RESOURCE_DIMENSION_CUBE: return true;
    default: return ms || hasDepthOrStencil(r);
    }
}

Layout usageLayout(const CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r) {
    const UsageChoice choice = usageChoice(server, r);
    const bool linear = choice.linear && !(choice.overrulable && shapeNeedsTiles(r));
    if (linear || (r->Flags & RM_FLAG_PREALLOCATED)) return {linear, false};
    const bool tiled = r->Dimension != RESOURCE_DIMENSION_BUFFER ||
                       (r->Usage & (RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE)) ||
                       (r->Flags & (RM_FLAG_UAV | RM_FLAG_STRUCTURED));
    return {false, tiled};
}

Layout chooseLayout(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r) {
    const Layout asked{(r->Flags & RM_FLAG_HW_LINEAR_PITCH) != 0, (r->Flags & RM_FLAG_TILED) != 0};
    if (r->Flags & RM_FLAG_FORCE_LINEAR) return {asked.linear, false};
    if ((r->Flags & RM_FLAG_IMPORTED) || rmShadowKind(r)) return importedOrShadowLayout(r, asked);
    if (isVideoSurface(r)) return videoLayout(server, r, asked);
    if (linearVideoFormatOnThisChip(server, r)) return {true, false};
    return usageLayout(server, r);
}

}  // namespace

extern "C" {

void rmiDecideLinearOrTiled_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    if (!r) return;
    storeLayout(r, chooseLayout(server, r));
}

// ---------------------------------------------------------------------------
// Level sizes and pitches.

CORE_STATUS rmiUpdateSubResourceInfo_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    if (!r || !r->pSubResourceInfo) return CORE_ERR_FAILED;
    const uint32_t b = (r->bBorder & 1) ? 2 : 0;
    const bool block = (r->Flags & RM_FLAG_BLOCK_COMPRESSED) || (r->Flags & RM_FLAG_ASTC);
    const bool yuy2 = (r->Flags & RM_FLAG_YUY2) != 0;
    const uint32_t bw = r->BlockWidth, bh = r->BlockHeight, bd = r->BlockDepth;
    RM_SUBRESOURCEINFO_V7Q* subs = r->pSubResourceInfo;

    if (r->Dimension == RESOURCE_DIMENSION_BUFFER) {
        RM_SUBRESOURCEINFO_V7Q& s = subs[0];
        s.Width = r->Width;
        s.Height = r->Height;
        s.Depth = 1;
        s.MipLevel = 0;
        s.pSliceInfo[0].SliceIndex = 0;
        return rmiCalcResourcePitch_v7q(server, r);
    }

    // Size of level i of a border-carrying chain: the border stays, the
    // inner part halves.
    auto inner = [b](uint32_t size, uint32_t i) { return b + atLeast1(shr(size > b ? size - b : 0, i)); };
    const uint32_t arraySize = r->Dimension == RESOURCE_DIMENSION_3D ? 1 : r->ArraySize;
    for (uint32_t slice = 0; slice < arraySize; ++slice) {
        for (uint32_t i = 0; i < r->MipLevels; ++i) {
            RM_SUBRESOURCEINFO_V7Q& s = subs[slice * r->MipLevels + i];
            s.MipLevel = i;
            if (r->Dimension == RESOURCE_DIMENSION_3D) {
                if (block) {
                    s.Width = ceilDiv(atLeast1(shr(r->PixelWidth, i)), bw);
                    s.Height = ceilDiv(atLeast1(shr(r->PixelHeight, i)), bh);
                    s.Depth = bd > 1 ? ceilDiv(atLeast1(shr(r->PixelDepth, i)), bd) : atLeast1(shr(r->Depth, i));
                } else {
                    const uint32_t pw = shr(r->PixelWidth, i);
                    s.Width = yuy2 ? (pw ? (pw + 1) & ~1u : 2) : atLeast1(shr(r->Width, i));
                    s.Height = atLeast1(shr(r->Height, i));
                    s.Depth = atLeast1(shr(r->Depth, i));
                }
                s.Depth = atLeast1(s.Depth);
                for (uint32_t k = 0; k < s.Depth; ++k) s.pSliceInfo[k].SliceIndex = k;
                continue;
            }
            if (is1DKind(r->Dimension)) {
                if (block) {
                    s.Width = b + ceilDiv(atLeast1(shr(r->PixelWidth > b ? r->PixelWidth - b : 0, i)), bw);
                    s.Height = ceilDiv(atLeast1(shr(r->PixelHeight, i)), bh);
                } else {
                    s.Width = yuy2 ? (atLeast1(shr(r->PixelWidth > b ? r->PixelWidth - b : 0, i)) + b + 1) & ~1u
                                   : inner(r->Width, i);
                    s.Height = atLeast1(shr(r->Height, i));
                }
            } else if (block) {
                s.Width = ceilDiv(inner(r->PixelWidth, i), bw);
                s.Height = ceilDiv(inner(r->PixelHeight, i), bh);
            } else {
                s.Width = yuy2 ? (inner(r->PixelWidth, i) + 1) & ~1u : inner(r->Width, i);
                s.Height = inner(r->Height, i);
            }
            s.Depth = 1;
            s.pSliceInfo[0].SliceIndex = slice;
        }
    }
    if (r->Usage & (RM_USAGE_SHARED_LAYOUT | RM_USAGE_VIDEO)) {
        for (uint32_t j = 1; j < r->SubResourceCount; ++j) {
            subs[j].Width = subs[0].Width;
            subs[j].Height = subs[0].Height;
            subs[j].Depth = 1;
        }
    }
    return rmiCalcResourcePitch_v7q(server, r);
}

void rmiCalcHwLinearPitch_v7q(CIL2Server_v7q* /*server*/, const RM_RESOURCE_V7Q* r, uint32_t level, uint32_t* rowPitch,
                              uint32_t* slicePitch) {
    if (!r || !r->pSubResourceInfo || level >= r->SubResourceCount) return;
    const RM_SUBRESOURCEINFO_V7Q& s0 = r->pSubResourceInfo[0];
    const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[level];
    // A linear row holds every sample of its pixels side by side.
    const uint64_t p = uint64_t(r->BitCount / 8) << r->MsaaMode;
    uint64_t row, rows;
    if (r->MipLevels <= 1) {
        row = p * s.Width;
        rows = s.Height;
    } else {
        uint32_t w = s0.Width, h = s0.Height;
        if (r->bBorder & 1) {
            w = borderRound(w);
            if (!is1DKind(r->Dimension)) h = borderRound(h);
        }
        const uint32_t mip = s.MipLevel;
        row = p * std::max<uint64_t>(mip >= 63 ? 0 : nextPow2(w) >> mip, 1);
        rows = std::max<uint64_t>(mip >= 63 ? 0 : nextPow2(h) >> mip, 1);
        // A bordered chain's small levels can be wider than the halved
        // power of two; rows must still hold them.
        row = std::max<uint64_t>(row, p * s.Width);
        rows = std::max<uint64_t>(rows, s.Height);
    }
    const uint64_t rp = roundUp(row, r->Format == HSF_YV12 ? 512 : 256);
    const uint64_t sp = rp * rows;
    if (rowPitch) *rowPitch = uint32_t(std::min(rp, kU32Max));
    if (slicePitch) *slicePitch = uint32_t(std::min(sp, kU32Max));
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Steps of the pitch calculation.

namespace {

// The CPU paths address rows as Width x Height x bytes in 32 bits.
bool cpuAddressable(const RM_RESOURCE_V7Q* r) {
    const RM_SUBRESOURCEINFO_V7Q& s0 = r->pSubResourceInfo[0];
    const uint32_t plainP = r->BitCount / 8;
    if (s0.Height == 0 || s0.Width >= kU32Max / s0.Height) return false;
    return plainP != 0 && uint64_t(s0.Width) * s0.Height < kU32Max / plainP;
}

// What every level's pitch reads of the resource and the chip.
struct Geometry {
    bool tiled;
    bool nv12;
    uint32_t P;       // bytes per pixel as the memory holds them
    uint32_t tw, th;  // tile shape
    uint32_t uw, uh;  // unit shape
    uint32_t blockW, blockH;
};

Geometry geometryOf(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r) {
    const uint32_t B = r->BitCount;
    const uint32_t m = r->MsaaMode;
    Geometry g{};
    g.tiled = rmIsTiled(r);
    g.nv12 = hwFormatIsTwoPlane(r->Format);
    g.P = bytesPerPixel(r);
    g.tw = rmiCalcTileWidth_v7q(server, B, m);
    g.th = rmiCalcTileHeight_v7q(server, B, m);
    g.uw = rmiGetUnitWidth_v7q(server, B, m);
    g.uh = rmiGetUnitHeight_v7q(server, B, m);
    rmiGeteBlockWidthHeight_v7q(rmiGetMsbPosition_v7q(rmiGetUnitSize_v7q(server)), rmiGetMsbPosition_v7q(g.P), m,
                                &g.blockW, &g.blockH);
    return g;
}

// The extent of level 0 a tiled chain halves from: powers of two, or whole
// tiles for a single level that fills at least one tile. Marks the resource
// tile-aligned or not.
struct Level0 {
    uint64_t W = 0, H = 0, D = 0;
};

Level0 tiledLevel0(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, const Geometry& g) {
    const RM_SUBRESOURCEINFO_V7Q& s0 = r->pSubResourceInfo[0];
    const uint32_t B = r->BitCount;
    const uint32_t m = r->MsaaMode;
    uint32_t w = s0.Width, h = s0.Height;
    if ((r->bBorder & 1) && r->MipLevels > 1) {
        w = borderRound(w);
        if (!is1DKind(r->Dimension)) h = borderRound(h);
    }
    Level0 l{nextPow2(w), nextPow2(h), nextPow2(s0.Depth)};
    if (g.nv12 || (r->Format == HSF_YUY2 && !rmiIsFormatForVideoUse(server, r))) {
        l.W = std::max<uint64_t>(l.W, g.tw);
        l.H = std::max<uint64_t>(l.H, g.th);
    }
    if (l.W >= g.tw && l.H >= g.th && r->MipLevels == 1) {
        r->Flags |= RM_FLAG_TILE_ALIGNED;
        l.W = uint64_t(g.tw) * rmiCalcWidthInTiles_v7q(server, w, B, m);
        l.H = uint64_t(g.th) * rmiCalcHeightInTiles_v7q(server, h, B, m);
        l.D = s0.Depth;
    } else {
        r->Flags &= ~RM_FLAG_TILE_ALIGNED;
    }
    return l;
}

// Bytes of one row of pixels, every sample side by side.
uint64_t rowBytesOf(const RM_RESOURCE_V7Q* r, const RM_SUBRESOURCEINFO_V7Q& s) {
    const uint64_t w = s.Width;
    const uint64_t perPixel = (r->Usage & RM_USAGE_96BPP)            ? 12
                              : (r->Format == 48 || r->Format == 49) ? 8
                                                                     : uint64_t(r->BitCount / 8);
    return (perPixel * w) << r->MsaaMode;
}

// One level's pitches before they are stored in 32-bit fields.
struct LevelPitch {
    uint64_t rowPitch = 0, slicePitch = 0, pitchInPixels = 0, alignedHeight = 0, sliceCount = 0;
    int32_t tileWord = 0;
    bool smallMip = false;
};

LevelPitch tiledLevelPitch(const RM_RESOURCE_V7Q* r, const Geometry& g, const Level0& l0, uint32_t i,
                           const RM_SUBRESOURCEINFO_V7Q& s) {
    LevelPitch l;
    uint64_t E = std::max<uint64_t>(g.uw, std::max<uint64_t>(s.Width, i < 64 ? l0.W >> i : 0));
    uint64_t G = std::max<uint64_t>(g.uh, std::max<uint64_t>(s.Height, i < 64 ? l0.H >> i : 0));
    if (E < g.tw || G < g.th) {
        if (g.nv12) {
            l.tileWord = 1;
            E = g.tw;
            G = g.th;
        } else {
            // Blocks are addressed by whole powers of two.
            E = nextPow2(E);
            G = nextPow2(G);
            const uint32_t code = std::min(std::max(log2Floor(E), g.blockW), std::max(log2Floor(G), g.blockH));
            l.tileWord = int32_t(std::min<uint32_t>(code, RM_TILEWORD_BLOCK_MASK)) | (G >= E ? RM_TILEWORD_TALL : 0);
            l.smallMip = true;
        }
    } else {
        // Tile addresses assume whole tiles in both directions.
        E = roundUp(E, g.tw);
        G = roundUp(G, g.th);
        l.tileWord = int32_t(std::min<uint64_t>(E / g.tw, 0x7FFFFFFF));
    }
    l.rowPitch = (uint64_t(g.P) * E) << r->MsaaMode;
    l.slicePitch = roundUp(G * l.rowPitch, (r->Flags & RM_FLAG_VIDEO) ? 8192 : 256);
    l.pitchInPixels = E;
    l.alignedHeight = G;
    l.sliceCount = (s.Depth < 2 || r->MipLevels < 2) ? s.Depth : std::max<uint64_t>(i < 64 ? l0.D >> i : 0, 1);
    return l;
}

LevelPitch hwLinearLevelPitch(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r, const Geometry& g, uint32_t i,
                              const RM_SUBRESOURCEINFO_V7Q& s) {
    uint32_t rp = 0, sp = 0;
    rmiCalcHwLinearPitch_v7q(server, r, i, &rp, &sp);
    LevelPitch l;
    l.rowPitch = rp;
    l.slicePitch = sp;
    l.pitchInPixels = g.P ? rp / g.P : 0;
    l.alignedHeight = s.Height;
    l.sliceCount = s.Depth;
    return l;
}

// Plain linear rows: 256-byte pitches, except buffers, which are one row.
LevelPitch linearLevelPitch(const RM_RESOURCE_V7Q* r, const Geometry& g, const RM_SUBRESOURCEINFO_V7Q& s) {
    const uint64_t rowBytes = rowBytesOf(r, s);
    LevelPitch l;
    if (r->Dimension == RESOURCE_DIMENSION_BUFFER) {
        l.rowPitch = rowBytes;
        l.pitchInPixels = s.Width;
    } else {
        l.rowPitch = roundUp(rowBytes, 256);
        l.pitchInPixels = g.P ? l.rowPitch / g.P : 0;
    }
    l.slicePitch = l.rowPitch * s.Height;
    l.alignedHeight = s.Height;
    l.sliceCount = s.Depth;
    return l;
}

bool storeLevelPitch(const LevelPitch& l, RM_SUBRESOURCEINFO_V7Q* s) {
    s->SubFlags &= uint8_t(~RM_SUB_SMALL_MIP);
    if (l.smallMip) s->SubFlags |= RM_SUB_SMALL_MIP;
    s->TileWord = l.tileWord;
    return fits(l.rowPitch, &s->RowPitch) && fits(l.slicePitch, &s->SlicePitch) &&
           fits(l.pitchInPixels, &s->PitchInPixels) && fits(l.alignedHeight, &s->AlignedHeight) &&
           fits(l.sliceCount, &s->SliceCount);
}

// Every array slice has the pitches of the first slice's level.
void copyPitchesToArraySlices(RM_RESOURCE_V7Q* r) {
    RM_SUBRESOURCEINFO_V7Q* subs = r->pSubResourceInfo;
    const uint32_t arraySize = r->Dimension == RESOURCE_DIMENSION_3D ? 1 : r->ArraySize;
    for (uint32_t slice = 1; slice < arraySize; ++slice) {
        for (uint32_t i = 0; i < r->MipLevels; ++i) {
            const uint32_t j = slice * r->MipLevels + i;
            if (j >= r->SubResourceCount) break;
            const RM_SUBRESOURCEINFO_V7Q& from = subs[i];
            RM_SUBRESOURCEINFO_V7Q& to = subs[j];
            to.TileWord = from.TileWord;
            to.SubFlags = uint8_t((to.SubFlags & ~RM_SUB_SMALL_MIP) | (from.SubFlags & RM_SUB_SMALL_MIP));
            to.RowBytes = from.RowBytes;
            to.RowPitch = from.RowPitch;
            to.SlicePitch = from.SlicePitch;
            to.PitchInPixels = from.PitchInPixels;
            to.AlignedHeight = from.AlignedHeight;
            to.SliceCount = from.SliceCount;
        }
    }
}

}  // namespace

extern "C" {

CORE_STATUS rmiCalcResourcePitch_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    if (!r || !r->pSubResourceInfo) return CORE_ERR_FAILED;
    if (!cpuAddressable(r)) return CORE_ERR_OUT_OF_MEMORY;
    const Geometry g = geometryOf(server, r);
    // No tile holds this many bytes per pixel: such a surface cannot be tiled.
    if (g.tiled && (g.tw == 0 || g.th == 0)) return CORE_ERR_FAILED;
    const Level0 level0 = g.tiled ? tiledLevel0(server, r, g) : Level0{};

    for (uint32_t i = 0; i < r->MipLevels && i < r->SubResourceCount; ++i) {
        RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[i];
        if (!fits(rowBytesOf(r, s), &s.RowBytes)) return CORE_ERR_OUT_OF_MEMORY;
        LevelPitch l;
        if (g.tiled)
            l = tiledLevelPitch(r, g, level0, i, s);
        else if (r->Flags & RM_FLAG_HW_LINEAR_PITCH)
            l = hwLinearLevelPitch(server, r, g, i, s);
        else
            l = linearLevelPitch(r, g, s);
        if (!storeLevelPitch(l, &s)) return CORE_ERR_OUT_OF_MEMORY;
    }
    r->Pitch0InPixels = r->pSubResourceInfo[0].PitchInPixels;
    r->AlignedHeight0 = r->pSubResourceInfo[0].AlignedHeight;
    copyPitchesToArraySlices(r);
    return CORE_OK;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Slice placement.

namespace {

enum class Order { LevelMajor, SliceMajor };

// A buffer is one slice at the start of its allocation. Tiled structured
// buffers hold their elements in groups of 32.
CORE_STATUS placeBuffer(RM_RESOURCE_V7Q* r, uint64_t* size) {
    RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[0];
    s.pSliceInfo[0].SliceOffset = 0;
    if (rmIsTiled(r) && (r->Flags & RM_FLAG_STRUCTURED)) {
        const uint32_t stride = r->StructureStride;
        if (stride == 0) return CORE_ERR_FAILED;
        *size = roundUp(roundUp(r->Width / stride, 32) * roundUp(stride, 4), 256);
    } else {
        *size = uint64_t(s.RowPitch) * s.AlignedHeight;
    }
    return CORE_OK;
}

// The bytes of each slice of a subresource, and whether the subresource may
// be compressed: a large one, or the resource's only slice.
struct SliceSize {
    uint64_t bytes;
    bool compressible;
};

bool aloneInResource(const RM_RESOURCE_V7Q* r, const RM_SUBRESOURCEINFO_V7Q& s) {
    return s.SliceCount == 1 && r->SubResourceCount == 1;
}

// Tile-aligned surfaces: every slice takes the tiles of level 0 (two-plane
// formats not for video use count their chroma rows too).
SliceSize tileAlignedSlice(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r, uint32_t tw, uint32_t th) {
    const RM_SUBRESOURCEINFO_V7Q& s0 = r->pSubResourceInfo[0];
    const uint32_t B = r->BitCount;
    const uint32_t m = r->MsaaMode;
    uint64_t tiles = tw && th ? uint64_t(s0.PitchInPixels) * s0.AlignedHeight / (uint64_t(tw) * th) : 0;
    if (hwFormatIsTwoPlane(r->Format) && !rmiIsFormatForVideoUse(server, r))
        tiles = uint64_t(rmiCalcHeightInTiles_v7q(
                    server, uint32_t(std::min<uint64_t>(uint64_t(s0.AlignedHeight) * 3 / 2, kU32Max)), B, m)) *
                (tw ? s0.PitchInPixels / tw : 0);
    return {tiles * RM_TILE_BYTES, r->HwCompressFormat != 0};
}

SliceSize tiledSlice(const RM_RESOURCE_V7Q* r, uint32_t slot, const RM_SUBRESOURCEINFO_V7Q& s) {
    const uint64_t S =
        roundUp(uint64_t(slot) * s.PitchInPixels * s.AlignedHeight * (uint64_t(1) << r->MsaaMode) / 8, 256);
    return {S, r->HwCompressFormat != 0 && (aloneInResource(r, s) || S >= 8 * RM_TILE_BYTES)};
}

SliceSize linearSlice(const RM_RESOURCE_V7Q* r, const RM_SUBRESOURCEINFO_V7Q& s) {
    const uint64_t S = s.SlicePitch;
    return {S, r->HwCompressFormat != 0 && (S >= 8 * RM_TILE_BYTES || aloneInResource(r, s))};
}

void setCompressible(RM_SUBRESOURCEINFO_V7Q& s, bool on) {
    s.SubFlags = uint8_t(on ? s.SubFlags | RM_SUB_COMPRESSIBLE : s.SubFlags & ~RM_SUB_COMPRESSIBLE);
}

// Places the slices of every level and array slice one after the other, in
// the order asked; the bytes they take.
CORE_STATUS placeSurfaceSlices(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, Order order, uint64_t* size) {
    const bool tiled = rmIsTiled(r);
    const bool aligned = tiled && (r->Flags & RM_FLAG_TILE_ALIGNED);
    const uint32_t arraySize = r->Dimension == RESOURCE_DIMENSION_3D ? 1 : r->ArraySize;
    const uint32_t levels = r->MipLevels;
    const uint32_t tw = rmiCalcTileWidth_v7q(server, r->BitCount, r->MsaaMode);
    const uint32_t th = rmiCalcTileHeight_v7q(server, r->BitCount, r->MsaaMode);
    const uint32_t slot = tiled ? rmTiledBytesPerPixel(r->BitCount) * 8 : r->BitCount;
    uint64_t offset = 0;
    uint64_t lastSlice = 0;
    auto place = [&](uint32_t level, uint32_t slice) {
        const uint32_t j = slice * levels + level;
        if (j >= r->SubResourceCount) return;
        RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[j];
        const SliceSize S = aligned ? tileAlignedSlice(server, r, tw, th)
                            : tiled ? tiledSlice(r, slot, s)
                                    : linearSlice(r, s);
        for (uint32_t k = 0; k < s.SliceCount; ++k) {
            s.pSliceInfo[k].SliceOffset = uint32_t(std::min(offset, kU32Max));
            offset += S.bytes;
        }
        setCompressible(s, S.compressible);
        lastSlice = S.bytes;
    };
    if (order == Order::LevelMajor) {
        for (uint32_t i = 0; i < levels; ++i)
            for (uint32_t j = 0; j < arraySize; ++j) place(i, j);
    } else {
        for (uint32_t j = 0; j < arraySize; ++j)
            for (uint32_t i = 0; i < levels; ++i) place(i, j);
    }
    // A tiled two-plane video surface is sized by its last slice.
    *size =
        tiled && !aligned && hwFormatIsTwoPlane(r->Format) && rmiIsFormatForVideoUse(server, r) ? lastSlice : offset;
    // Every slice offset was stored in 32 bits: the whole must fit too.
    return offset > kU32Max ? CORE_ERR_OUT_OF_MEMORY : CORE_OK;
}

// Subresources sharing one layout copy the first and each name an
// allocation of their own. Creation refuses more subresources than the
// index bits hold.
void shareFirstLayout(RM_RESOURCE_V7Q* r) {
    RM_SUBRESOURCEINFO_V7Q* subs = r->pSubResourceInfo;
    for (uint32_t i = 1; i < r->SubResourceCount; ++i) {
        subs[i] = subs[0];
        subs[i].SubFlags =
            uint8_t((subs[0].SubFlags & ~RM_SUB_ALLOCATION_MASK) |
                    ((std::min(i, RM_MAX_ALLOCATION_INDEX) << RM_SUB_ALLOCATION_SHIFT) & RM_SUB_ALLOCATION_MASK));
    }
}

CORE_STATUS placeSlices(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, Order order) {
    if (!r || !r->pSubResourceInfo) return CORE_ERR_FAILED;
    uint64_t size = 0;
    const CORE_STATUS status =
        r->Dimension == RESOURCE_DIMENSION_BUFFER ? placeBuffer(r, &size) : placeSurfaceSlices(server, r, order, &size);
    if (status != CORE_OK) return status;
    if (size > kU32Max) return CORE_ERR_OUT_OF_MEMORY;
    if (r->Usage & RM_USAGE_SHARED_LAYOUT) shareFirstLayout(r);
    if (r->pAllocation) r->pAllocation[0].desc.size = uint32_t(size);
    return CORE_OK;
}

}  // namespace

extern "C" {

CORE_STATUS rmiCalcResourceLayout_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource) {
    return placeSlices(server, resource, Order::LevelMajor);
}

CORE_STATUS rmiCalcResourceLayout_SliceMajor_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource) {
    return placeSlices(server, resource, Order::SliceMajor);
}

}  // extern "C"
