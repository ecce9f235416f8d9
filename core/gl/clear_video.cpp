// Clear of a compressed NV12 or P010 surface to black: the compression
// state of the luma tiles and of the chroma tiles is rewritten by range
// fills; the last luma tile row, which the picture covers only in part,
// gets pattern words that keep the rows below the picture as they are.
#include <algorithm>
#include <array>

#include "core/chip/hwm_cmd_space.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_tbr.h"
#include "core/gl/clear_frame.h"
#include "core/gl/clear_words.h"
#include "core/server/server_v7q.h"
#include "core/services/utl_math.h"

namespace {

using namespace rmclear;
using PatternRow = std::array<uint32_t, 8>;

constexpr uint32_t kF = 0xFFFFFFFF;

// NV12: by the number of 16-pixel rows the picture covers in its last tile
// row of sixteen.
constexpr std::array<PatternRow, 16> kNv12Pattern = {{
    {kF, kF, kF, kF, kF, kF, kF, kF},
    {kF, 0xFFCCFFCC, kF, 0xFFCCFFCC, kF, kF, kF, kF},
    {kF, 0xFF00FF00, kF, 0xFF00FF00, kF, kF, kF, kF},
    {kF, 0xCC00CC00, kF, 0xCC00CC00, kF, kF, kF, kF},
    {kF, 0, kF, 0, kF, kF, kF, kF},
    {0xFFCCFFCC, 0, 0xFFCCFFCC, 0, kF, kF, kF, kF},
    {0xFF00FF00, 0, 0xFF00FF00, 0, kF, kF, kF, kF},
    {0xCC00CC00, 0, 0xCC00CC00, 0, kF, kF, kF, kF},
    {0, 0, 0, 0, kF, kF, kF, kF},
    {0, 0, 0, 0, kF, 0xFFCCFFCC, kF, 0xFFCCFFCC},
    {0, 0, 0, 0, kF, 0xFF00FF00, kF, 0xFF00FF00},
    {0, 0, 0, 0, kF, 0xCC00CC00, kF, 0xCC00CC00},
    {0, 0, 0, 0, kF, 0, kF, 0},
    {0, 0, 0, 0, 0xFFCCFFCC, 0, 0xFFCCFFCC, 0},
    {0, 0, 0, 0, 0xFF00FF00, 0, 0xFF00FF00, 0},
    {0, 0, 0, 0, 0xCC00CC00, 0, 0xCC00CC00, 0},
}};

// P010: by the number of 16-pixel rows covered in the last tile row of eight.
constexpr std::array<PatternRow, 8> kP010Pattern = {{
    {kF, kF, kF, kF, kF, kF, kF, kF},
    {kF, kF, kF, kF, kF, kF, kF, kF},
    {0xFFFF0000, 0xFFFF0000, kF, kF, 0xFFFF0000, 0xFFFF0000, kF, kF},
    {0xF0F00000, 0xF0F00000, kF, kF, 0xF0F00000, 0xF0F00000, kF, kF},
    {0, 0, kF, kF, 0, 0, kF, kF},
    {0, 0, 0xFFFFF0F0, 0xFFFFF0F0, 0, 0, 0xFFFFF0F0, 0xFFFFF0F0},
    {0, 0, 0xFFFF0000, 0xFFFF0000, 0, 0, 0xFFFF0000, 0xFFFF0000},
    {0, 0, 0xF0F00000, 0xF0F00000, 0, 0, 0xF0F00000, 0xF0F00000},
}};

// One range command names at most this many tiles of 128 units.
constexpr uint32_t kMaxTilesPerCommand = 1023;
constexpr uint32_t kUnitsPerTile = 128;
// Pattern entries each cover 16 units of the partial tile row.
constexpr uint32_t kUnitsPerPatternEntry = 16;
constexpr uint32_t kPatternEntriesPerTile = kUnitsPerTile / kUnitsPerPatternEntry;
constexpr uint32_t kPatternCommand = 0x90100083;
static_assert(kPatternCommand == clrw::rangeCommand(kUnitsPerPatternEntry));

constexpr uint32_t kBaseDwords = 30;
constexpr uint32_t kEntryDwords = 6;
constexpr uint32_t kSharedSliceDwords = 44;

// The surface in tiles: luma rows of tiles, the partial last one, chroma.
struct Geometry {
    uint32_t rows16;      // 16-pixel rows of luma (R)
    uint32_t groupRows;   // 16-pixel rows per tile row (G)
    uint32_t fullGroups;  // tile rows the luma fills (F)
    uint32_t lumaGroups;
    uint32_t chromaGroups;
    uint32_t columns;  // tile columns (C)
    uint32_t lumaTiles() const { return fullGroups * columns; }
    uint32_t chromaTiles() const { return chromaGroups * columns; }
    bool partialRow() const { return fullGroups < lumaGroups; }
};

Geometry geometryOf(uint32_t width, uint32_t height, bool nv12) {
    Geometry g{};
    g.rows16 = utl::ceilDiv(height, 16);
    g.groupRows = nv12 ? 16 : 8;
    g.fullGroups = g.rows16 / g.groupRows;
    g.lumaGroups = utl::ceilDiv(g.rows16, g.groupRows);
    const uint32_t chromaRows16 = utl::ceilDiv(utl::ceilDiv(height + 1, 2), 16);
    g.chromaGroups = utl::ceilDiv(g.rows16 + chromaRows16, g.groupRows) - g.lumaGroups;
    g.columns = utl::ceilDiv(utl::ceilDiv(width, 16), 16);
    return g;
}

uint32_t commandsFor(uint32_t tiles) { return utl::ceilDiv(tiles, kMaxTilesPerCommand); }

// One range command with its address pair; units count from the start of
// the GPU address space, base is the allocation's first unit.
void putRange(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* a, uint32_t base, uint32_t units, uint32_t command,
              uint32_t value, uint32_t last, uint32_t** pos) {
    *(*pos)++ = clrw::kAddressPair;
    hwmPutAddress(server, pos, a, uint64_t(units - base) * clrw::kRangeBlockBytes, kDriverIdColor, true);
    *(*pos)++ = command;
    *(*pos)++ = units;
    *(*pos)++ = value;
    *(*pos)++ = last;
}

void fillTiles(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* a, uint32_t base, uint32_t at, uint32_t tiles,
               uint32_t value, uint32_t** pos) {
    for (uint32_t left = tiles; left;) {
        const uint32_t n = std::min(left, kMaxTilesPerCommand);
        putRange(server, a, base, at, clrw::rangeCommand(n * kUnitsPerTile), value, 0, pos);
        at += kMaxTilesPerCommand * kUnitsPerTile;
        left -= n;
    }
}

}  // namespace

extern "C" {

CORE_STATUS rmiClearCompressedView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t** pos) {
    if (!server || !arg || !arg->pView || !arg->pView->pResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pView->pResource;
    const bool nv12 = r->Format == HSF_NV12;
    if ((!nv12 && r->Format != HSF_P010) || !slicesInside(arg, r)) return CORE_ERR_FAILED;
    const uint32_t count = sliceCount(arg);
    if (count == 0) return CORE_OK;
    // The clear always closes its commands, whatever the caller left in
    // the flags.
    arg->Flags &= ~uint32_t(RM_CLEAR_FAST_COLOR);

    const RM_SUBRESOURCEINFO_V7Q& s0 = r->pSubResourceInfo[arg->pView->FirstSubresource];
    const Geometry g = geometryOf(s0.Width, s0.Height, nv12);
    const PatternRow& pattern = nv12 ? kNv12Pattern[g.rows16 % 16] : kP010Pattern[g.rows16 % 8];
    const uint32_t entries = g.columns * kPatternEntriesPerTile;
    const uint32_t commands = commandsFor(g.lumaTiles()) + g.columns * kUnitsPerTile + commandsFor(g.chromaTiles());

    Part part;
    part.resource = r;
    part.way = Way::Range;
    part.syncCode = clrw::kSyncRange;
    part.keepUsage = kKeepUsageColor;
    part.driverId = kDriverIdColor;
    const bool own = pos == nullptr;
    const bool shared = (r->MiscFlags & RM_MISC_FORCE_FLUSH) != 0;
    // The tile pass the clear ends in its first slice.
    const bool tileBased = rmTbrActive(server->renderPath);
    for (uint32_t k = 0; k < count; ++k) {
        const bool first = k == 0, last = k + 1 == count;
        SliceTarget t{};
        sliceTarget(arg, r, k, &t);
        uint32_t dwords = commands * kEntryDwords + kBaseDwords + frameAllowance(server, first);
        if (shared) dwords += (first ? kSharedSliceDwords : 0) + (last ? kSharedSliceDwords : 0);
        if (rmTbrActive(server->renderPath)) dwords += RM_TBR_END_DWORDS;
        HwmCmdSpace space(server, pos, dwords, 3, 25);
        if (!space.ok()) return CORE_ERR_FAILED;
        uint32_t** p = space.pos();
        if (rmTbrActive(server->renderPath)) rmInsertTBREndCmd_v7q(server, p);
        if (first) {
            beginClear(server, &part, 1, kDrawTypeColor, tileBased, p);
            waitForPart(server, part, false, p);
        }
        const MM_ALLOCATION_V7Q* a = allocationOf(r, t.sub);
        const uint32_t base = uint32_t((a->desc.gpuAddress >> 16) * kUnitsPerTile);
        const uint32_t luma = base + rmiCalcMipOffset_v7q(r, t.sub, t.slice) / clrw::kRangeBlockBytes;
        fillTiles(server, a, base, luma, g.lumaTiles(), 0, p);
        if (g.partialRow()) {
            const uint32_t partial = luma + g.lumaTiles() * kUnitsPerTile;
            for (uint32_t e = 0; e < entries; ++e)
                // Surfaces wider than a row of the table repeat it.
                putRange(server, a, base, partial + kUnitsPerPatternEntry * e, kPatternCommand,
                         clrw::kRangeVideoPattern, pattern[e % pattern.size()], p);
        }
        const uint32_t chroma = luma + g.lumaGroups * g.columns * kUnitsPerTile;
        fillTiles(server, a, base, chroma, g.chromaTiles(), clrw::kRangeVideoChroma, p);
        markFastCleared(r, t);
        if (last) closeSingleClear(server, part, nullptr, p);
        if (last && server->options.BridgeTimeStamp) hwmEndTimeStamp_v7q(server, p);
    }
    finishClear(server, arg->pView, &r, 1, 1, own);
    return CORE_OK;
}

}  // extern "C"
