// The texture and sampler descriptors of a shader stage: every slot of the
// stage's slot list whose unit changed, the buffer a stage reads its
// constants through, and the descriptors the core queued for the stage.
#include <algorithm>

#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_limits.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/stm_shader.h"

namespace {

struct StageRow {
    uint32_t code;
    uint32_t index;  // HwDirtyStage
    uint32_t descriptorBlock;
    uint32_t firstWord;
    uint32_t constantBlock;
    uint32_t textureSlotKind;
    uint32_t borderSlotKind;
    uint32_t partition;  // the server's row of descriptor windows
};

constexpr StageRow kRows[] = {
    {kHwStageCodeVertex, kHwDirtyVertex, 10, 0x95000000, 3, 8, 11, CIL2_PART_VERTEX},
    {kHwStageCodeFragment, kHwDirtyFragment, 20, 0x9A004000, 9, 28, 31, CIL2_PART_PIXEL},
    {kHwStageCodeCompute, kHwDirtyCompute, 10, 0x95000000, 3, 41, 0, CIL2_PART_COMPUTE},
    {kHwStageCodeGeometry, kHwDirtyGeometry, 10, 0x95000000, 3, 23, 26, CIL2_PART_STAGE4},
    {kHwStageCodeTessControl, kHwDirtyTessControl, 10, 0x95000000, 3, 13, 16, CIL2_PART_STAGE3},
    {kHwStageCodeTessEval, kHwDirtyTessEval, 10, 0x95000000, 3, 18, 21, CIL2_PART_STAGE2},
};

// The null texture descriptor: no address, the identity swizzle (a
// constant buffer read as a buffer texture takes it).
constexpr uint32_t kIdentitySwizzle = 0x688;
// Zero, zero, zero, one (selections 4 and 5 are the constants).
constexpr uint32_t kIncompleteSwizzle = 4u | 4u << 3 | 4u << 6 | 5u << 9;
// The descriptor of a constant buffer read as a buffer texture.
constexpr uint32_t kConstantBufferWord2 = 0x4000;
constexpr uint32_t kConstantBufferWord5 = kIdentitySwizzle | 8u << 16;
// Shader reads: the usage a sampled resource is switched to.
constexpr uint32_t kUsageShaderRead = 16;
constexpr uint32_t kConstantOffset = 64;  // vec4 registers before a stage's constants
// Slots of one stage's list the walk looks at.
constexpr uint32_t kMaxSlots = kHwStageSlotListMax;

// Room of one slot: the slot constant, the texture and sampler
// descriptors with their headers.
constexpr uint32_t kSlotWords = 5 + 7 + 5;

const StageRow* rowOf(uint32_t code) {
    for (const StageRow& r : kRows)
        if (r.code == code) return &r;
    return nullptr;
}

HwShader* shaderOf(HwContext* hw, uint32_t index) {
    HwDrawState& d = hw->draw;
    switch (index) {
    case kHwDirtyVertex: return d.vertexShader;
    case kHwDirtyFragment: return d.fragmentShader;
    case kHwDirtyGeometry: return d.geometryShader;
    case kHwDirtyTessControl: return d.tessControlShader;
    case kHwDirtyTessEval: return d.tessEvalShader;
    case kHwDirtyCompute: return hw->stageStates[kHwStageCompute].shader;
    default: return nullptr;
    }
}

uint32_t descriptorHeader(uint32_t block, uint32_t slot, uint32_t count) {
    return 0x40000000u | block << 23 | ((slot * 6 + 256) & 0x1FFF) << 10 | count;
}

bool unitTaken(const HwDirtyState* d, uint32_t all, uint32_t u) {
    if (all) return true;
    if (u >= kHwTextureUnits) return false;
    const uint64_t b = 1ull << (u % 64);
    return (d->resourceMasks[u / 64] & b) || (d->resourceMasks[2 + u / 64] & b);
}

void addAllocation(HwContext* hw, const MM_ALLOCATION_V7Q* a, uint32_t kind, uint32_t index, uint8_t flags,
                   uint64_t offset, uint32_t* location) {
    if (!a || !a->hAllocation || !hw->part.service) return;
    CMARG_ADDALLOCATION arg{a->hAllocation, flags, SlotBase[kind] + index, kind, offset, location};
    cmAddAllocation(hw->part.service, &arg);
}

// Sampler word 3 as the chip reads it: without a LOD range the minification
// filter follows the magnification filter.
uint32_t samplerWord3(uint32_t w) {
    if (w & 0x00FFF000u) return w;
    return (w & ~0x30000000u) | ((w >> 26) & 3u) << 28;
}

void writeSampler(HwContext* hw, const StageRow& row, uint32_t samplerSlot, HwSamplerSlot* s, uint32_t slotIndex) {
    hwPut(hw, descriptorHeader(row.descriptorBlock, samplerSlot, 4));
    hwPut(hw, s->words[0]);
    hwPut(hw, s->words[1]);
    uint32_t* at = hw->cmdCur;
    s->words[2] = 0;
    if (s->borderColour) {
        if (const MM_ALLOCATION_V7Q* a = hwSamplerBorderColour(hw, s)) {
            s->words[2] = uint32_t(a->desc.gpuAddress >> 8);
            addAllocation(hw, a, row.borderSlotKind, slotIndex, CM_ALLOCATION_WRITE, 0, at);
        }
    }
    hwPut(hw, s->words[2]);
    hwPut(hw, samplerWord3(s->words[3]));
}

uint64_t viewOffset(const RM_VIEW_V7Q* v) {
    return v->ViewDimension == RESOURCE_DIMENSION_BUFFER ? v->FirstElementOffset : 0;
}

}  // namespace

void hwInitStageDescriptorWindows(HwContext* hw) {
    // Each stage's share of the descriptor registers: its texture window,
    // then its sampler window, the ones the initial state names to the chip.
    for (const StageRow& row : kRows) {
        HwStageDescriptors& budget = hw->textureUnits.descriptors[row.index];
        budget.textureBase = hw->part.server.partition[row.partition][0].start;
        budget.samplerBase = hw->part.server.partition[row.partition][1].start;
    }
}

void hwEmitStageResources(GLContext* context, HwContext* hw, HwDirtyState* dirty, uint32_t all, uint32_t stageCode,
                          uint32_t noCacheSwitch) {
    const StageRow* row = rowOf(stageCode);
    if (!row || !hw) return;
    HwTextureUnits& units = hw->textureUnits;
    const HwStageTextures& list = units.stages[row->index];
    HwStageDescriptors& budget = units.descriptors[row->index];
    const HwShader* shader = shaderOf(hw, row->index);
    const HwShaderDescriptor* desc = shader ? shader->desc : nullptr;
    CIL2Server_v7q* server = &hw->part.server;
    const uint32_t f = desc && desc->hasSamplerConstants ? 1 : 0;
    const uint32_t constantBase = (hw->draw.stageConstantBase[row->index] + kConstantOffset) * 4;
    const bool es = context && (context->api == kApiGles1 || context->api == kApiGles2);

    if (!hwCmdRoom(hw, 1)) return;
    hwPut(hw, row->firstWord);

    // Texture slots: a slot past the walked ones, or one whose list names
    // no unit, writes nothing.
    const uint32_t count = std::min(list.slotCount, kMaxSlots);
    const uint32_t end = count > f ? count - f : 0;
    uint32_t slotConstants = 0;
    for (uint32_t i = 0; i < end; ++i) {
        const uint32_t u = list.slotUnits[i];
        if (u == kHwNoUnit || u >= kHwTextureUnits || !unitTaken(dirty, all, u)) continue;
        if (!hwCmdRoom(hw, kSlotWords)) return;
        RM_VIEW_V7Q* v = units.views[u];
        if (!v) {
            // A unit without a complete texture: an empty descriptor whose
            // swizzle reads (0, 0, 0, 1), as GL has such a sample return.
            hwPut(hw, descriptorHeader(row->descriptorBlock, budget.textureBase + i, 6));
            for (int k = 0; k < 5; ++k) hwPut(hw, 0);
            hwPut(hw, kIncompleteSwizzle);
            continue;
        }
        RM_RESOURCE_V7Q* r = v->pResource;
        if (desc && (desc->slotConstant & 1) && r) {
            const uint32_t reg = constantBase + desc->slotConstantRegister + 4 * slotConstants++;
            hwPut(hw, 0x40000000u | row->constantBlock << 23 | (reg & 0x1FFF) << 10 | 4);
            for (int k = 0; k < 4; ++k) hwPut(hw, r->ClientWord);
        }
        if (es) hw->dirty.esUnitMask[u / 64] |= 1ull << (u % 64);
        hwPut(hw, descriptorHeader(row->descriptorBlock, budget.textureBase + i, 6));
        const MM_ALLOCATION_V7Q* a = r ? r->pAllocation : nullptr;
        const uint64_t base = hwResourceBaseOffset(r);
        uint32_t* words = hwTextureViewWords(v);
        // A buffer texture's range starts at its view's offset (a multiple
        // of 256 bytes) into the buffer.
        if (a) words[0] = uint32_t((a->desc.gpuAddress + base + viewOffset(v)) >> 8);
        addAllocation(hw, a, row->textureSlotKind, i, 0, viewOffset(v) + base, hw->cmdCur);
        // With its decoding skipped an sRGB view is read through the
        // linear format of its layout: the stored bytes as they are.
        uint32_t sent[kHwTextureViewWords];
        std::copy(words, words + kHwTextureViewWords, sent);
        const uint32_t format = (sent[2] >> 12) & 0x1FF, linear = hwFormatWithoutSrgb(format);
        if (linear != format && hwUnitSkipsSrgbDecode(context, u)) sent[2] = (sent[2] & ~(0x1FFu << 12)) | linear << 12;
        for (uint32_t k = 0; k < kHwTextureViewWords; ++k) hwPut(hw, sent[k]);
        writeSampler(hw, *row, budget.samplerBase + i, &units.samplers[u], i);
        if (!noCacheSwitch && r) rmResourceCacheUsageSwitch_New(server, r, kUsageShaderRead, 0, 1, &hw->cmdCur);
    }

    // The buffer the stage reads its constants through.
    if (f) {
        const uint32_t c = desc->samplerConstantSlot;
        RM_RESOURCE_V7Q* r = hwStageConstantResource(hw, stageCode);
        const MM_ALLOCATION_V7Q* a = r ? r->pAllocation : nullptr;
        const uint32_t address = a ? uint32_t(a->desc.gpuAddress >> 8) : 0;
        if (!hwCmdRoom(hw, 12)) return;
        hwPut(hw, descriptorHeader(row->descriptorBlock, budget.textureBase + c, 6));
        addAllocation(hw, a, row->textureSlotKind, 0, 0, 0, hw->cmdCur);
        if (units.constantStaging) {
            uint32_t* prebuilt = server->shader.defaultCbDescriptor;
            prebuilt[0] = address;
            for (uint32_t k = 0; k < STM_DEFAULT_CB_WORDS; ++k) hwPut(hw, prebuilt[k]);
        } else {
            hwPut(hw, address);
            hwPut(hw, a ? uint32_t(a->desc.size & 0x3FFFFFFF) : 0);
            hwPut(hw, kConstantBufferWord2);
            hwPut(hw, 0);
            hwPut(hw, 0);
            hwPut(hw, kConstantBufferWord5);
        }
        hwPut(hw, descriptorHeader(row->descriptorBlock, budget.samplerBase + c, 4));
        for (int k = 0; k < 4; ++k) hwPut(hw, 0);
    }

    // Descriptors the core queued: the list's end is read again after each
    // slot, and never passes the unit table.
    if (budget.pending) {
        for (uint32_t i = budget.slotCountWord >> 1; i < budget.pendingEnd && i < kHwTextureUnits; ++i) {
            RM_VIEW_V7Q* v = units.views[i];
            if (!v) continue;
            if (!hwCmdRoom(hw, 12)) return;
            RM_RESOURCE_V7Q* r = v->pResource;
            const MM_ALLOCATION_V7Q* a = r ? r->pAllocation : nullptr;
            const uint64_t base = hwResourceBaseOffset(r);
            hwPut(hw, descriptorHeader(row->descriptorBlock, budget.textureBase + i, 6));
            addAllocation(hw, a, row->textureSlotKind, i, 0, viewOffset(v) + base, hw->cmdCur);
            const uint32_t* words = hwTextureViewWords(v);
            hwPut(hw, a ? uint32_t((a->desc.gpuAddress + base + viewOffset(v)) >> 8) : words[0]);
            for (uint32_t k = 1; k < kHwTextureViewWords; ++k) hwPut(hw, words[k]);
            const HwSamplerSlot& s = units.samplers[i];
            hwPut(hw, descriptorHeader(row->descriptorBlock, budget.samplerBase + i, 4));
            for (int k = 0; k < 3; ++k) hwPut(hw, s.words[k]);
            hwPut(hw, samplerWord3(s.words[3]));
            if (r) {
                rmFlushEUCache_v7q(server, &hw->cmdCur);
                rmSetEUCacheNeedFlush_v7q(server, r, 0);
                if (!noCacheSwitch) rmResourceCacheUsageSwitch_New(server, r, kUsageShaderRead, 0, 1, &hw->cmdCur);
            }
        }
        budget.pending = 0;
    }
}
