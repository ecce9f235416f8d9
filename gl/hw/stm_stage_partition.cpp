// The stages' parts of the on-chip output storage (see stm_stage_partition.h).
#include "gl/hw/stm_stage_partition.h"

#include "core/chip/cmd_words.h"
#include "core/chip/stm_records.h"
#include "core/server/server_v7q.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"

namespace {

constexpr uint32_t kFieldBits = 0x1FF;  // offsets, sizes and the end: 9 bits
constexpr uint32_t kSizeShift = 9;      // the size field of a stage's register
constexpr uint32_t kSizeMask = kFieldBits << kSizeShift;
// The pixel stage's storage and the base of a part starting at offset 0.
constexpr CIL2_STAGE_PARTITION_V7Q kPixelPart{0x500, 256, 0};
constexpr uint32_t kBaseOffset = 64;

constexpr uint32_t roundEven(uint32_t units) { return (units + 1) & ~1u; }
constexpr uint32_t baseOf(uint32_t offset) { return (offset + kBaseOffset) * 4; }

// The registers of stage 0, hull, domain and geometry, in that order.
constexpr const HwRegister* kStageRegs[kPartitionStages] = {&hwreg::Vcs_Cb_Cfg, &hwreg::Hs_Cb_Cfg, &hwreg::Ds_Cb_Cfg,
                                                            &hwreg::Gs_Cb_Cfg};
static_assert(cmdRegWrite(hwreg::Vcs_Cb_Cfg) == 0x41818801 && cmdRegWrite(hwreg::Fs_Cb_Cfg) == 0x41819801);
static_assert(cmdRegWrite(hwreg::Ps_Cb_Range) == 0x44806401);

void put(uint32_t*& p, const HwRegister& r, uint32_t value) {
    *p++ = cmdRegWrite(r);
    *p++ = value;
}
void putMasked(uint32_t*& p, const HwRegister& r, uint32_t value, uint32_t mask) {
    *p++ = cmdRegWriteMasked(r);
    *p++ = value;
    *p++ = mask;
}

}  // namespace

uint32_t stmStagePartitionNeed(const HwShader* shader) {
    const STM_SHADER_INSTANCE_V7Q* s = shader ? shader->instance : nullptr;
    return s ? stmGetShaderConstSize_v7q(s) : 0;
}

uint32_t stmPartitionStageResources_v7q(CIL2Server_v7q* server, const HwShader* vertex, const HwShader* hull,
                                        const HwShader* domain, const HwShader* geometry, const HwShader* pixel,
                                        uint8_t changed[kPartitionStages], uint32_t** pos) {
    uint32_t*& p = *pos;
    const bool computeMode = server->computeContextCurrent != 0;
    const bool shared = server->sharedPartition != 0;
    const uint32_t need[kPartitionStages] = {stmStagePartitionNeed(vertex), stmStagePartitionNeed(hull),
                                             stmStagePartitionNeed(domain), stmStagePartitionNeed(geometry)};
    const bool present[kPartitionStages] = {vertex != nullptr, hull != nullptr, domain != nullptr, geometry != nullptr};
    CIL2_STAGE_PARTITION_V7Q* rec[kPartitionStages] = {
        &server->stagePartition[computeMode ? CIL2_STAGE_COMPUTE : CIL2_STAGE_VERTEX],
        &server->stagePartition[CIL2_STAGE_HULL], &server->stagePartition[CIL2_STAGE_DOMAIN],
        &server->stagePartition[CIL2_STAGE_GEOMETRY]};

    if (!computeMode) {
        const uint32_t pixelSize = roundEven(stmStagePartitionNeed(pixel)) & kFieldBits;
        put(p, hwreg::Ps_Cb_Range, pixelSize);
        server->stagePartition[CIL2_STAGE_PIXEL] = kPixelPart;
        server->stagePartition[CIL2_STAGE_PIXEL].size = stmStagePartitionNeed(pixel);
        server->pixelPartitionSize = pixelSize;
    }

    bool grow = false;
    for (uint32_t i = 0; i < kPartitionStages; ++i) grow = grow || need[i] > rec[i]->size;

    if (grow) {
        // Stacked one after another, stage 0 at the start.
        uint32_t offset[kPartitionStages] = {};
        for (uint32_t i = 1; i < kPartitionStages; ++i) offset[i] = shared ? 0 : offset[i - 1] + need[i - 1];
        for (uint32_t i = 0; i < kPartitionStages; ++i) {
            const bool moved = offset[i] != rec[i]->offset || need[i] != rec[i]->size;
            if (changed) changed[i] = moved ? 1 : 0;
            put(p, *kStageRegs[i], (offset[i] & kFieldBits) | (need[i] & kFieldBits) << kSizeShift);
            *rec[i] = {shared ? baseOf(0) : baseOf(offset[i]), offset[i], need[i]};
        }
        const uint32_t end = roundEven(need[0] + need[1] + need[2] + need[3]) & kFieldBits;
        put(p, hwreg::Fs_Cb_Cfg, end);
        server->partitionEnd = end;
        return 1;
    }

    // Every stage fits its part: only the sizes change, the offsets stay.
    for (uint32_t i = 0; i < kPartitionStages; ++i)
        putMasked(p, *kStageRegs[i], (need[i] & kFieldBits) << kSizeShift, kSizeMask);
    uint32_t end = 0;
    if (shared) {
        for (uint32_t i = 0; i < kPartitionStages; ++i)
            if (present[i]) end = need[i];
    } else {
        end = need[0];
        for (uint32_t i = kPartitionGeometry; i >= kPartitionHull; --i)
            if (present[i]) {
                end = rec[i]->offset + need[i] - rec[0]->offset;
                break;
            }
    }
    end = roundEven(end) & kFieldBits;
    putMasked(p, hwreg::Fs_Cb_Cfg, end, kFieldBits);
    server->partitionEnd = end;
    return 0;
}
