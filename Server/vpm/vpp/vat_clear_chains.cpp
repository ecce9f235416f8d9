// Fill-command chains that reset the compression data of render targets.
#include "Server/vpm/vpp/vat_clear_chains.h"

#include <algorithm>

#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/hwm_extfence.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"

namespace {

constexpr uint32_t kRunBytes = VAT_FILL_MAX_UNITS * VAT_FILL_UNIT_BYTES;  // 130,944
constexpr uint32_t kPartialSubMode = 14, kChromaMode = 14;

// Partial luma rows: per pattern row the four values of a video command.
constexpr uint32_t P[8] = {0xFFFFFFFF, 0xFFFFFAFA, 0xFFFFF0F0, 0xFFFFA0A0,
                           0xFFFF0000, 0xFAFA0000, 0xF0F00000, 0xA0A00000};
constexpr uint32_t Q[4] = {0xFFFFFFFF, 0xFFCCFFCC, 0xFF00FF00, 0xCC00CC00};
constexpr uint32_t R[4] = {0xFFFFFFFF, 0xFFFFF0F0, 0xFFFF0000, 0xF0F00000};
constexpr uint32_t F = 0xFFFFFFFF;

void videoPattern(uint32_t hwFormat, uint32_t row, uint32_t out[4]) {
    if (hwFormat == HSF_NV12) {
        const uint32_t k = row & 7;
        const uint32_t a[4] = {P[k], P[k], F, F}, b[4] = {0, 0, P[k], P[k]};
        std::copy(row < 8 ? a : b, (row < 8 ? a : b) + 4, out);
    } else {
        const uint32_t k = row & 3;
        const uint32_t a[4] = {Q[k], F, Q[k], F}, b[4] = {0, Q[k], 0, Q[k]};
        std::copy(row < 4 ? a : b, (row < 4 ? a : b) + 4, out);
    }
}

void gfxPattern(uint32_t hwFormat, uint32_t row, uint32_t out[8]) {
    if (hwFormat == HSF_NV12) {
        const uint32_t k = row & 3, q = Q[k];
        const uint32_t rows[4][8] = {
            {q, F, q, F, F, F, F, F}, {0, q, 0, q, F, F, F, F}, {0, 0, 0, 0, q, F, q, F}, {0, 0, 0, 0, 0, q, 0, q}};
        std::copy(rows[(row >> 2) & 3], rows[(row >> 2) & 3] + 8, out);
    } else {
        const uint32_t k = row & 3, r = R[k];
        const uint32_t a[8] = {r, r, F, F, r, r, F, F}, b[8] = {0, 0, r, r, 0, 0, r, r};
        std::copy(row < 4 ? a : b, (row < 4 ? a : b) + 8, out);
    }
}

// The block geometry of a 4:2:0 surface in 128-byte units.
struct Geometry {
    uint64_t lumaRows, allRows, perUnitRow, columns;
    uint64_t fullRows() const { return lumaRows / perUnitRow; }
    uint64_t lumaUnitRows() const { return (lumaRows + perUnitRow - 1) / perUnitRow; }
    uint64_t unitRows() const { return (allRows + perUnitRow - 1) / perUnitRow; }
    uint32_t pattern(uint32_t hwFormat) const { return uint32_t(lumaRows & (hwFormat == HSF_NV12 ? 15 : 7)); }
};
Geometry geometryOf(uint32_t w, uint32_t h, uint32_t hwFormat) {
    const uint64_t lr = (uint64_t(h) + 15) >> 4;
    return {lr, lr + ((((uint64_t(h) + 1) >> 1) + 15) >> 4), hwFormat == HSF_NV12 ? 16u : 8u,
            (((uint64_t(w) + 15) >> 4) + 15) >> 4};
}
bool tooSmall(uint32_t w, uint32_t h, uint32_t hwFormat) {
    return uint64_t(w) * h * (hwFormat == HSF_NV12 ? 8 : 16) < 32768;
}

}  // namespace

void VATFillCommandVideo(uint32_t** cursor, uint32_t units, uint64_t address, uint32_t mode, uint32_t subMode,
                         const uint32_t* values) {
    uint32_t* c = *cursor;
    c[0] = 0xC1000007u + (units & 0x3FF) * 1024;
    c[1] = uint32_t(address) & ~31u;
    c[2] = 0;
    c[3] = (subMode & 15) << 24 | (mode & 15) << 28;
    for (int k = 0; k < 4; ++k) c[4 + k] = values ? values[k] : 0;
    *cursor = c + 8;
}

void VATFillRunVideo(uint32_t** cursor, uint64_t units, uint64_t address, uint32_t mode, uint32_t subMode,
                     const uint32_t* values) {
    for (uint64_t i = 0; units > 0; ++i) {
        const uint32_t n = uint32_t(std::min<uint64_t>(units, VAT_FILL_MAX_UNITS));
        VATFillCommandVideo(cursor, n, address + i * kRunBytes, mode, subMode, values);
        units -= n;
    }
}

void VATFillSurfaceVideo(uint32_t** cursor, uint64_t units, uint32_t w, uint32_t h, uint32_t hwFormat, uint64_t address,
                         uint32_t mode, bool forced) {
    if (hwFormat != HSF_NV12 && hwFormat != HSF_P010)
        return VATFillRunVideo(cursor, units, address, mode, mode, nullptr);
    if (mode == 13 || mode == 15) return VATFillRunVideo(cursor, units, address, mode, mode, nullptr);
    if (!forced && tooSmall(w, h, hwFormat)) return;
    const Geometry g = geometryOf(w, h, hwFormat);
    const uint64_t full = g.fullRows(), luma = g.lumaUnitRows(), all = g.unitRows();
    if (full > 0) VATFillRunVideo(cursor, full * g.columns, address, 0, 0, nullptr);
    if (full < luma) {
        uint32_t values[4];
        videoPattern(hwFormat, g.pattern(hwFormat), values);
        VATFillRunVideo(cursor, g.columns, address + full * g.columns * VAT_FILL_UNIT_BYTES, 0, kPartialSubMode,
                        values);
    }
    if (luma < all)
        VATFillRunVideo(cursor, (all - luma) * g.columns, address + luma * g.columns * VAT_FILL_UNIT_BYTES, kChromaMode,
                        0, nullptr);
}

void VATFillCommandsGfx(uint32_t** cursor, uint64_t units, uint64_t address, uint32_t mode, uint32_t subMode,
                        uint32_t value) {
    for (uint64_t i = 0; units > 0; ++i) {
        const uint32_t n = uint32_t(std::min<uint64_t>(units, VAT_FILL_MAX_UNITS));
        uint32_t* c = *cursor;
        c[0] = 0x90100003u + n * VAT_FILL_UNIT_BYTES * 8;
        c[1] = uint32_t(address + i * kRunBytes);
        c[2] = (subMode & 15) << 24 | (mode & 15) << 28;
        c[3] = value;
        *cursor = c + 4;
        units -= n;
    }
}

void VATFillSurfaceGfx(uint32_t** cursor, uint64_t units, uint32_t w, uint32_t h, uint32_t hwFormat, uint64_t address,
                       uint32_t mode, bool forced) {
    if (hwFormat != HSF_NV12 && hwFormat != HSF_P010) return VATFillCommandsGfx(cursor, units, address, mode, 0, 0);
    if (!forced && tooSmall(w, h, hwFormat)) return;
    const Geometry g = geometryOf(w, h, hwFormat);
    const uint64_t full = g.fullRows(), luma = g.lumaUnitRows(), all = g.unitRows();
    if (mode == 13 || mode == 15) return VATFillCommandsGfx(cursor, all * g.columns, address, mode, 0, 0);
    VATFillCommandsGfx(cursor, full * g.columns, address, 0, 0, 0);
    if (full < luma) {
        // The partial row one 16-byte piece at a time, its value in turn.
        uint32_t values[8];
        gfxPattern(hwFormat, g.pattern(hwFormat), values);
        const uint64_t start = address + full * g.columns * VAT_FILL_UNIT_BYTES;
        for (uint64_t piece = 0; piece * VAT_FILL_MAX_UNITS < g.columns; ++piece) {
            const uint64_t n = std::min<uint64_t>(g.columns - piece * VAT_FILL_MAX_UNITS, VAT_FILL_MAX_UNITS);
            for (uint64_t off = 0; off < n * VAT_FILL_UNIT_BYTES; off += 16) {
                uint32_t* c = *cursor;
                c[0] = 0x90100003u + 16 * 8;
                c[1] = uint32_t(start + piece * kRunBytes + off);
                c[2] = kPartialSubMode << 24;
                c[3] = values[(off >> 4) & 7];
                *cursor = c + 4;
            }
        }
    }
    VATFillCommandsGfx(cursor, (all - luma) * g.columns, address + luma * g.columns * VAT_FILL_UNIT_BYTES, kChromaMode,
                       0, 0);
}

namespace {

constexpr uint32_t kSizeGranule = 131072;

uint64_t unitsOf(const MM_ALLOCATION_V7Q* a, uint32_t divisor, bool rounded) {
    if (!a || divisor == 0) return 0;
    const uint64_t size = rounded ? (a->desc.size + kSizeGranule - 1) / kSizeGranule * kSizeGranule : a->desc.size;
    return size / divisor;
}

// The compression-data address of an allocation: its slot counts 128-byte
// units.
uint64_t dataAddressOf(const MM_ALLOCATION_V7Q* a) { return uint64_t(a->BLSlotIndex) * VAT_FILL_UNIT_BYTES; }

// Reserves space on the engine the selection names and runs body; the
// selection is restored on every return.
template <typename Body>
uint32_t onEngine(CIL2Server_v7q* server, uint32_t engine, uint32_t selection, int64_t dwords, Body body) {
    if (!server || !server->pService) return VPP_ERR_FAILED;
    __ServiceRec* service = server->pService;
    const uint32_t saved = cmGetGPUSelection(service);
    cmSetGPUSelection(service, selection);
    uint32_t* start = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = dwords;
    space.writePos = &start;
    if (coreFailed(cmGetSpace(service, &space)) || !start) {
        cmSetGPUSelection(service, saved);
        return VPP_ERR_FAILED;
    }
    uint32_t* cursor = start;
    body(&cursor);
    const CMARG_RELEASESPACE release{engine, cursor - start};
    cmReleaseSpace(service, &release);
    cmFlush(service, engine);
    hwmWaitChipIdle_v7q(server, 0);
    cmSetGPUSelection(service, saved);
    return 0;
}

}  // namespace

uint32_t VATClearTargetsVideo(CIL2Server_v7q* server, RM_RESOURCE_V7Q* targets, uint32_t core, uint32_t divisor) {
    if (!targets) return VPP_ERR_FAILED;
    const uint32_t engine = core == 1 ? 8 : 7;
    return onEngine(server, engine, core == 1 ? 256 : 128, int64_t(256) * targets->SubResourceCount,
                    [&](uint32_t** cursor) {
                        for (uint32_t s = 0; s < targets->SubResourceCount; ++s) {
                            const MM_ALLOCATION_V7Q* a = vppSubAllocation(targets, s);
                            if (!a) continue;
                            VATFillSurfaceVideo(cursor, unitsOf(a, divisor, true), targets->Width, targets->Height,
                                                targets->Format, dataAddressOf(a), 0, true);
                        }
                    });
}

uint32_t VATClearTargetsGfx(CIL2Server_v7q* server, RM_RESOURCE_V7Q* targets, MM_ALLOCATION_V7Q* fence, uint32_t core,
                            uint32_t mode, uint32_t divisor) {
    if (!targets) return VPP_ERR_FAILED;
    const uint64_t columns = (((uint64_t(targets->Width) + 15) >> 4) + 15) >> 4;
    const int64_t dwords = int64_t((columns * 32 + 16) * targets->SubResourceCount + 5);
    const bool forced = !server || !server->options.DISABLE_SMALL_RES_COMPRESSION;
    return onEngine(server, 0, 1, dwords, [&](uint32_t** cursor) {
        for (uint32_t s = 0; s < targets->SubResourceCount; ++s) {
            const MM_ALLOCATION_V7Q* a = vppSubAllocation(targets, s);
            if (!a) continue;
            VATFillSurfaceGfx(cursor, unitsOf(a, divisor, false), targets->Width, targets->Height, targets->Format,
                              dataAddressOf(a), mode, forced);
        }
        if (fence) hwmSendExternalFence_v7q(server, cursor, 1, fence, core == 1 ? 7 : 6);
    });
}
