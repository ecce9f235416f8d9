// Tiles, units and the byte address of a pixel.
//
// A tile is 64 KB whatever the format, so its shape follows the bytes a pixel
// takes (with its samples): the class index (bpp class + MsaaMode) picks a
// row of the hardware's tiling table. Inside a tile, pixels run in Morton
// order through 256-byte units; each unit holds 2x2 quads, each quad followed
// by its samples. Levels smaller than a tile are packed in square blocks of
// units, stacked along the longer side.
#include <cstring>

#include "core/chip/hwm.h"
#include "core/chip/rm_resource_layout.h"
#include "core/services/kinterface.h"
#include "core/server/server_v7q.h"

namespace {

const uint32_t* tilingTable(const CIL2Server_v7q* server) {
    if (server && server->pCapsInfo && server->pCapsInfo->pTilingTable) return server->pCapsInfo->pTilingTable;
    return hwmTilingTable();
}

uint32_t unitExponent(const CIL2Server_v7q* server) {
    if (server && server->pCapsInfo && server->pCapsInfo->pTilingTable) return server->pCapsInfo->unitSizeExponent;
    return HWM_LAYOUT_UNIT_EXPONENT;
}

uint32_t ceilLog2(uint32_t x) { return x <= 1 ? 0 : 32 - uint32_t(__builtin_clz(x - 1)); }

// 0 for up to 8 bits, then one class per doubling (24 -> 2, 48 -> 3, 96 -> 4).
uint32_t bppClass(uint32_t bitCount) { return bitCount <= 8 ? 0 : ceilLog2(bitCount) - 3; }

uint32_t classIndex(uint32_t bitCount, uint32_t msaaMode) { return bppClass(bitCount) + msaaMode; }

uint32_t tileEntry(const CIL2Server_v7q* server, uint32_t first, uint32_t bitCount, uint32_t msaaMode) {
    const uint32_t k = classIndex(bitCount, msaaMode);
    return k < HWM_TILING_SIZE_CLASSES ? tilingTable(server)[first + k] : 0;
}

// x in the even bits, y in the odd bits, eight bits of each.
uint32_t interleave(uint32_t x, uint32_t y) {
    uint32_t z = 0;
    for (uint32_t k = 0; k < 8; ++k) z |= ((x >> k) & 1u) << (2 * k) | ((y >> k) & 1u) << (2 * k + 1);
    return z;
}

uint64_t swapBits3And4(uint64_t z) {
    const uint64_t b3 = (z >> 3) & 1u;
    const uint64_t b4 = (z >> 4) & 1u;
    return (z & ~uint64_t(0x18)) | b3 << 4 | b4 << 3;
}

}  // namespace

uint32_t rmTiledBytesPerPixel(uint32_t bitCount) { return bitCount < 8 ? 0 : 1u << bppClass(bitCount); }

extern "C" {

uint32_t rmiCalcTileWidth_v7q(CIL2Server_v7q* server, uint32_t bitCount, uint32_t msaaMode) {
    return tileEntry(server, HWM_TILING_WIDTH_0, bitCount, msaaMode);
}

uint32_t rmiCalcTileHeight_v7q(CIL2Server_v7q* server, uint32_t bitCount, uint32_t msaaMode) {
    return tileEntry(server, HWM_TILING_HEIGHT_0, bitCount, msaaMode);
}

uint32_t rmiGetUnitSize_v7q(CIL2Server_v7q* server) { return 1u << unitExponent(server); }

uint32_t rmiGetUnitWidth_v7q(CIL2Server_v7q* server, uint32_t bitCount, uint32_t msaaMode) {
    const uint32_t k = classIndex(bitCount, msaaMode);
    const uint32_t n = unitExponent(server) + 1;
    return k > n ? 1 : 1u << ((n - k) >> 1);
}

uint32_t rmiGetUnitHeight_v7q(CIL2Server_v7q* server, uint32_t bitCount, uint32_t msaaMode) {
    const uint32_t k = classIndex(bitCount, msaaMode);
    const uint32_t n = unitExponent(server);
    return k > n ? 1 : 1u << ((n - k) >> 1);
}

uint32_t rmiCalcWidthInTiles_v7q(CIL2Server_v7q* server, uint32_t width, uint32_t bitCount, uint32_t msaaMode) {
    const uint32_t t = rmiCalcTileWidth_v7q(server, bitCount, msaaMode);
    return t ? uint32_t((uint64_t(width) + t - 1) / t) : 0;
}

uint32_t rmiCalcHeightInTiles_v7q(CIL2Server_v7q* server, uint32_t height, uint32_t bitCount, uint32_t msaaMode) {
    const uint32_t t = rmiCalcTileHeight_v7q(server, bitCount, msaaMode);
    return t ? uint32_t((uint64_t(height) + t - 1) / t) : 0;
}

void rmiGeteBlockWidthHeight_v7q(uint32_t a, uint32_t b, uint32_t c, uint32_t* w, uint32_t* h) {
    const int32_t r = int32_t(a) - int32_t(c) - int32_t(b);
    if (w) *w = r + 1 > 0 ? uint32_t(r + 1) >> 1 : 0;
    if (h) *h = r > 0 ? uint32_t(r) >> 1 : 0;
}

uint32_t rmiGetMsbPosition_v7q(uint32_t x) { return x <= 1 ? 0 : 31 - uint32_t(__builtin_clz(x)); }

uint32_t rmiCalcTileAddr_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource, const RM_SUBRESOURCEINFO_V7Q* sub,
                             const RM_SLICEINFO_V7Q* /*slice*/, uint32_t bitCount, uint32_t x, uint32_t y,
                             uint32_t sample) {
    if (!resource || !sub) return 0;
    const uint32_t bytes = rmTiledBytesPerPixel(bitCount);
    if (bytes == 0) return 0;
    const uint32_t e = rmiGetMsbPosition_v7q(bytes);
    const uint32_t m = resource->MsaaMode;
    const uint32_t shift = m + e;

    uint64_t z = interleave(x & 0xFF, y & 0xFF);
    uint64_t a;
    if (sub->SubFlags & RM_SUB_SMALL_MIP) {
        const uint32_t t = uint32_t(sub->TileWord) & RM_TILEWORD_BLOCK_MASK;
        const uint64_t v = (sub->TileWord & RM_TILEWORD_TALL) ? y : x;
        z = (v >> t) << (2 * t) | (z & ((uint64_t(1) << (2 * t)) - 1));
        a = z << shift;
    } else {
        const uint32_t tw = rmiCalcTileWidth_v7q(server, bitCount, m);
        const uint32_t th = rmiCalcTileHeight_v7q(server, bitCount, m);
        if (tw == 0 || th == 0) return 0;
        const uint64_t tile = uint64_t(x >> rmiGetMsbPosition_v7q(tw)) +
                              uint64_t(y >> rmiGetMsbPosition_v7q(th)) * uint32_t(sub->TileWord);
        a = tile << 16 | ((z << shift) & 0xFFFF);
    }
    if (e == 2 && m == 0) z = swapBits3And4(z);
    const uint64_t samples = sample & ((1u << m) - 1);
    const uint64_t low = ((z & 3) | samples << 2 | ((z >> 2) & 0x7F) << (m + 2)) << e;
    return uint32_t((a & ~uint64_t(0xFF)) + (low & 0xFF));
}

uint32_t rmiCalcAddrOffset_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource,
                               const RM_SUBRESOURCEINFO_V7Q* sub, const RM_SLICEINFO_V7Q* slice, uint32_t bitCount,
                               uint32_t x, uint32_t y, uint32_t sample) {
    if (!resource || !sub) return 0;
    if (rmIsTiled(resource)) return rmiCalcTileAddr_v7q(server, resource, sub, slice, bitCount, x, y, sample);
    const uint64_t column = uint64_t(bitCount) * (sample + (uint64_t(x) << resource->MsaaMode)) / 8;
    return uint32_t(uint64_t(y) * sub->RowPitch + column);
}

uint32_t rmiCal4KByteSwizzleOffset(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* resource, uint32_t offset) {
    if (!server || !server->pageSwizzle || !resource || !rmIsTiled(resource)) return offset;
    const uint32_t bit8 = (offset >> 8) & 1u;
    const uint32_t bit9 = (offset >> 9) & 1u;
    const uint32_t bit12 = (offset >> 12) & 1u;
    return (offset & ~0x1200u) | bit12 << 9 | (bit8 ^ bit9) << 12;
}

}  // extern "C"

uint32_t rmChipCode(const CIL2Server_v7q* server) { return server && server->pHWMInfo ? server->pHWMInfo->chipId : 0; }

uint32_t rmAdapterFlags(const CIL2Server_v7q* server) {
    if (!server || !server->pHWMInfo) return 0;
    static_assert(offsetof(QV_ADAPTER_INFO, flags) + sizeof(uint32_t) <= HWM_ADAPTER_COPY_BYTES);
    uint32_t flags;
    std::memcpy(&flags, server->pHWMInfo->adapterInfo + offsetof(QV_ADAPTER_INFO, flags), sizeof flags);
    return flags;
}
