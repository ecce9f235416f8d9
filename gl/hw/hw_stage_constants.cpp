// Stage constants and the pixel stage's sample positions.
#include "gl/hw/hw_stage_constants.h"

#include <algorithm>

#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_shader.h"

namespace {

// Register blocks of the stages' constants.
constexpr uint32_t kGeometryConstantBlock = 3;
constexpr uint32_t kPixelConstantBlock = 9;
// Constant registers sit past the first 64 vec4 registers of a stage's
// share, counted in dwords.
constexpr uint32_t kConstantRegisterOffset = 64;
// Slot kind of a constant range read from a buffer.
constexpr uint32_t kSlotConstantBuffer = 36;
// Register of the sample positions past the pixel stage's constant base.
constexpr uint32_t kSamplePositionRegister = 256;

// Masked writes of the constant-register counts: pixel and compute in bits
// 0-8, the geometry stages in bits 9-17.
constexpr uint32_t kPixelCountMask = 0x1FF;
constexpr uint32_t kGeometryCountMask = 0x3FE00;
static_assert(hwreg::Vcs_Cb_Cfg_Vcs_Cb_Range.placedMask() == kGeometryCountMask);
static_assert(cmdRegWriteMasked(hwreg::Ps_Cb_Range) == 0x44806602 &&
              cmdRegWriteMasked(hwreg::Fs_Cb_Cfg) == 0x41819A02 && cmdRegWriteMasked(hwreg::Vcs_Cb_Cfg) == 0x41818A02 &&
              cmdRegWriteMasked(hwreg::Hs_Cb_Cfg) == 0x41818E02 && cmdRegWriteMasked(hwreg::Ds_Cb_Cfg) == 0x41819202 &&
              cmdRegWriteMasked(hwreg::Gs_Cb_Cfg) == 0x41819602);

// Sample positions per sample code (none, 2, 4, 8 and 16 samples): x, y
// pairs, then two words the chip reads past them.
constexpr float kSamplePositions[5][kHwSamplePositionWords] = {
    {},
    {-0.25f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.25f, 0.5f},
    {-0.125f, 0.375f, -0.375f, 0.125f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.375f, 0.25f},
    {0.4375f, -0.1875f, 0.0625f, -0.4375f, 0.3125f, -0.0625f, -0.3125f, 0.1875f, 0, 0, 0, 0, 0, 0, 0, 0, -0.4375f,
     0.125f},
    {-0.4375f, 0.0f, -0.25f, 0.1875f, 0.4375f, -0.0625f, -0.3125f, 0.25f, -0.5f, 0.0625f, -0.1875f, 0.3125f, -0.375f,
     0.125f, -0.125f, 0.375f, -0.5f, 0.0625f},
};

struct StageParams {
    uint32_t index;  // HwDirtyStage
    uint32_t block;
    uint32_t base;  // dword register of the first constant
    uint32_t size;  // dwords
    HwShader* shader;
};

bool stageParams(HwContext* hw, uint32_t stageCode, StageParams* p) {
    const uint32_t index = hwStageIndexOfCode(stageCode);
    if (index >= kHwDirtyStageCount) return false;
    HwDrawState& d = hw->draw;
    HwShader* shaders[kHwDirtyStageCount] = {d.vertexShader,   d.fragmentShader,    nullptr,
                                             d.geometryShader, d.tessControlShader, d.tessEvalShader};
    p->index = index;
    p->block = stageCode == kHwStageCodeFragment ? kPixelConstantBlock : kGeometryConstantBlock;
    p->base = (d.stageConstantBase[index] + kConstantRegisterOffset) * 4;
    p->size = d.stageConstantSize[index] * 4;
    p->shader = shaders[index];
    return true;
}

uint32_t constantHeader(uint32_t block, uint32_t reg, uint32_t count) {
    return cmdRegWrite(hwRegisterAt(block, reg), count);
}

// A range of n dwords from register `reg` on, in writes of at most 127
// dwords; none is empty.
void writeInline(HwContext* hw, uint32_t block, uint32_t reg, const uint32_t* data, uint32_t n) {
    for (uint32_t k = 0; k < n; k += kHwMaxRegWriteDwords) {
        const uint32_t count = std::min(n - k, kHwMaxRegWriteDwords);
        if (!hwCmdRoom(hw, 1 + count)) return;
        hwPut(hw, constantHeader(block, reg + k, count));
        for (uint32_t i = 0; i < count; ++i) hwPut(hw, data ? data[k + i] : 0);
    }
}

// A range the chip loads from its buffer.
void writeBufferAddress(HwContext* hw, const StageParams& p, uint32_t h, uint32_t n, const HwConstantBinding& b) {
    const MM_ALLOCATION_V7Q* allocation = b.resource ? b.resource->pAllocation : nullptr;
    if (b.resource) {
        rmFlushEUCache_v7q(&hw->part.server, &hw->cmdCur);
        rmSetEUCacheNeedFlush_v7q(&hw->part.server, b.resource, 0);
    }
    if (!hwCmdRoom(hw, 3)) return;
    const uint64_t address = (allocation ? allocation->desc.gpuAddress : 0) + b.offset;
    hwPut(hw, cmdRegWriteLoad(hwRegisterAt(p.block, h + p.base)));
    uint32_t* at = hw->cmdCur;
    hwPut(hw, cmdRegLoadLow(address));
    hwPut(hw, cmdRegLoadHigh(address, n));
    if (allocation && allocation->hAllocation && hw->part.service) {
        CMARG_ADDALLOCATION arg{allocation->hAllocation, 0,        SlotBase[kSlotConstantBuffer],
                                kSlotConstantBuffer,     b.offset, at};
        cmAddAllocation(hw->part.service, &arg);
    }
}

}  // namespace

uint32_t hwStageIndexOfCode(uint32_t stageCode) {
    switch (stageCode) {
    case kHwStageCodeVertex: return kHwDirtyVertex;
    case kHwStageCodeFragment: return kHwDirtyFragment;
    case kHwStageCodeCompute: return kHwDirtyCompute;
    case kHwStageCodeGeometry: return kHwDirtyGeometry;
    case kHwStageCodeTessControl: return kHwDirtyTessControl;
    case kHwStageCodeTessEval: return kHwDirtyTessEval;
    default: return kHwDirtyStageCount;
    }
}

void hwEmitStageConstants(GLContext*, HwContext* hw, HwDirtyState* dirty, uint32_t all, uint32_t stageCode) {
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return;
    const HwShaderDescriptor* desc = p.shader->desc;
    if (desc->shaderModelMajor < 3) {
        hwEmitLegacyStageConstants(hw, stageCode);
        return;
    }
    const uint32_t mask = dirty ? dirty->stageDirty[p.index].constantMask : 0;
    for (uint32_t slot = 0; slot < kHwConstantSlots; ++slot) {
        if (!(desc->constantBufferMask >> slot & 1)) continue;
        if (!all && !(mask >> slot & 1)) continue;
        const HwConstantSlot& s = desc->constantSlots[slot];
        constexpr uint8_t kWritten = kHwConstantSlotUsed | kHwConstantSlotValid;
        if ((s.flags & kWritten) != kWritten) continue;
        const uint32_t h = s.firstRegister;
        if (h >= p.size) continue;
        const uint32_t n = std::min(s.count, p.size - h);
        const HwConstantBinding& b = hw->draw.constantBindings[p.index][slot];
        if (b.bufferBacked)
            writeBufferAddress(hw, p, h, n, b);
        else if (n)
            writeInline(hw, p.block, p.base + h, b.data, n);
    }
}

// Old-style shaders keep their constants in the draw path's own tables,
// which carry none yet.
void hwEmitLegacyStageConstants(HwContext*, uint32_t) {}

void hwEmitStageConstantCount(HwContext* hw, uint32_t stageCode) {
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return;
    uint32_t n = (p.shader->desc->constantCount + 3) / 4;
    const bool pixelOrCompute = stageCode == kHwStageCodeFragment || stageCode == kHwStageCodeCompute;
    if (pixelOrCompute) n = (n + 1) & ~1u;
    // The geometry stages keep the count in the range field of their
    // constant-buffer register, the pixel and compute stages in bits 0-8.
    HwRegister reg = hwreg::Vcs_Cb_Cfg;
    uint32_t value = n << 9, mask = kGeometryCountMask;
    switch (stageCode) {
    case kHwStageCodeFragment:
        reg = hwreg::Ps_Cb_Range;
        value = n, mask = kPixelCountMask;
        break;
    case kHwStageCodeCompute:
        reg = hwreg::Fs_Cb_Cfg;
        value = n, mask = kPixelCountMask;
        break;
    case kHwStageCodeTessControl: reg = hwreg::Hs_Cb_Cfg; break;
    case kHwStageCodeTessEval: reg = hwreg::Ds_Cb_Cfg; break;
    case kHwStageCodeGeometry: reg = hwreg::Gs_Cb_Cfg; break;
    default: break;
    }
    if (!hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, reg, value & mask, mask);
}

// Stages read their constants through their registers; no stage takes
// them from memory yet.
uint32_t hwUploadStageConstantBuffers(GLContext*, HwContext*, uint32_t) { return 1; }

// The per-slot constants need the texture units' views and the image and
// UAV tables, which the stages do not bind yet.
void hwWriteTextureSizeConstants(GLContext*, HwContext* hw, HwDirtyState* dirty, uint32_t all, uint32_t stageCode) {
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return;
    if (!(p.shader->flags & kHwShaderTextureSizeConstants)) return;
    if (!all && !(dirty->stageDirty[p.index].constantMask & kHwShaderTextureSizeConstants)) return;
    const HwSlotConstantRange& range = p.shader->desc->textureSizeRange;
    constexpr uint8_t kValidRange = kHwConstantSlotUsed | kHwConstantSlotValid;
    if ((range.flags & kValidRange) != kValidRange) return;
    const HwStageTextures& list = hw->textureUnits.stages[p.index];
    uint32_t n = 0;
    for (uint32_t j = 0; j < kHwStageTextureSlots && j < list.slotCount; ++j)
        if (range.slotMask >> j & 1) ++n;
    if (!n || !hwCmdRoom(hw, 1 + 4 * n)) return;
    // At most 16 slots of four dwords: one write, built in place.
    hwPut(hw, constantHeader(p.block, p.base + range.firstRegister, 4 * n));
    for (uint32_t j = 0; j < kHwStageTextureSlots && j < list.slotCount; ++j) {
        if (!(range.slotMask >> j & 1)) continue;
        const uint32_t u = list.slotUnits[j];
        const RM_VIEW_V7Q* v = u < kHwTextureUnits ? hw->textureUnits.views[u] : nullptr;
        const RM_RESOURCE_V7Q* r = v ? v->pResource : nullptr;
        uint32_t size[4] = {0, 0, 0, 0};
        if (v && v->ViewDimension == RESOURCE_DIMENSION_BUFFER) {
            size[0] = v->ElementCount;
            size[1] = size[2] = size[3] = 1;
        } else if (r) {
            const uint32_t s = r->MipLevels ? v->FirstSubresource % r->MipLevels : 0;
            const uint32_t layers = v->ArrayCount ? v->ArrayCount : r->ArraySize;
            size[0] = r->Width >> s;
            size[1] = r->Height >> s;
            if (v->ViewDimension == RESOURCE_DIMENSION_2D_ARRAY)
                size[2] = layers;
            else if (v->ViewDimension == RESOURCE_DIMENSION_CUBE_ARRAY)
                size[2] = layers / 6;
            else
                size[2] = r->Depth >> s;
            size[3] = v->MipCount;
        }
        for (uint32_t w : size) hwPut(hw, w);
    }
}
void hwWriteImageConstants(GLContext*, HwContext*, HwDirtyState*, uint32_t) {}
void hwWriteUavConstants(GLContext*, HwContext*, uint32_t, uint32_t) {}
// No program carries generated tessellation shaders yet.
void hwSetTessLevelConstants(GLContext*, HwContext*) {}
void hwSetPatchSizeConstant(GLContext*, HwContext*) {}
void hwStageConstantPrepNoop(GLContext*, HwContext*) {}

const float* hwSamplePositionRow(uint32_t sampleCode) {
    return sampleCode < 5 ? kSamplePositions[sampleCode] : nullptr;
}

void hwWriteSamplePositions(HwContext* hw) {
    const HwShader* fs = hw->draw.fragmentShader;
    const HwShaderDescriptor* desc = fs ? fs->desc : nullptr;
    if (!desc || !(fs->flags & kHwShaderSamplePositions) || !desc->usesSamplePositions) return;
    if ((desc->samplePositionEnables & kHwSamplePositionsEnabled) != kHwSamplePositionsEnabled) return;
    const HwFramebuffer* fb = hw->drawFramebuffer;
    // Codes past the table have no positions to write.
    const float* row = hwSamplePositionRow(fb ? fb->sampleCode : 0);
    if (!row) return;
    const uint32_t first = desc->samplePositionFirst;
    const uint64_t limit = uint64_t(4) * hw->draw.constantRegisterLimit;
    uint64_t count = desc->samplePositionCount;
    if (first + count > limit) count = first < limit ? limit - first : 0;
    count = std::min<uint64_t>(count, kHwSamplePositionWords);
    if (count == 0 || !hwCmdRoom(hw, 1 + uint32_t(count))) return;
    const uint32_t reg = first + 4 * hw->draw.stageConstantBase[kHwDirtyFragment] + kSamplePositionRegister;
    hwPut(hw, constantHeader(kPixelConstantBlock, reg, uint32_t(count)));
    for (uint32_t i = 0; i < count; ++i) hwPut(hw, hwFloatBits(row[i]));
}
