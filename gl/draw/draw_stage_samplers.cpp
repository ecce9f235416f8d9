// The samplers of the stages before a draw: which texture slots of each
// stage need sampling the chip cannot do alone (depth comparison asked of a
// shader that does it itself, sRGB luminance and external-image formats),
// float depth contents clamped where the chip samples them unclamped, and on
// board 5 the image slots a stage both reads and writes.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>

#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/stm_records.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/draw/draw_view_width.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/stm_shader.h"
#include "gl/objects/texture_object.h"
#include "gl/context/state_dirty.h"
#include "gl/draw/draw_shader_stages.h"

namespace {

constexpr uint32_t kGlDepthComponent = 0x1902;
// Texture formats whose sampling the shader completes.
constexpr uint32_t kFormatDepthFloat = 82, kFormatDepthFloatStencil = 93;
constexpr uint32_t kFormatSrgbLuminance = 392, kFormatSrgbLuminanceAlpha = 393;
constexpr uint32_t kFormatExternalFirst = 333, kFormatExternalLast = 336;
// Format classes of a texture's image that its sampling depends on.
constexpr uint32_t kFormatClassDepthStencil = 7, kFormatClassInteger = 96;
// Boards whose depth sampling does not clamp float depth.
constexpr uint32_t kBoardUnclampedDepthA = 5, kBoardUnclampedDepthB = 7;
constexpr uint32_t kBoardImageTracking = 5;
// The instance's input-table flag: it compares depth itself; in the pixel
// stage it also reads the images it writes.
constexpr uint8_t kInputsCompareDepth = 0x80;
constexpr uint8_t kInputsReadAndWrite = 0x80;

struct Stage {
    uint32_t hwStage;  // hardware-layer stage number
    HwShader* HwDrawState::*slot;
};
// By draw-path stage order (kHwStages*).
constexpr Stage kStages[kHwStagesCount] = {
    {kHwStageVertex, &HwDrawState::vertexShader},           {kHwStageFragment, &HwDrawState::fragmentShader},
    {kHwStageTessControl, &HwDrawState::tessControlShader}, {kHwStageTessEval, &HwDrawState::tessEvalShader},
    {kHwStageGeometry, &HwDrawState::geometryShader},
};
// The order the samplers are derived in.
constexpr uint32_t kSamplerOrder[kHwStagesCount] = {kHwStagesVertex, kHwStagesFragment, kHwStagesTessControl,
                                                    kHwStagesTessEval, kHwStagesGeometry};

int stageIndexOf(uint32_t hwStage) {
    for (uint32_t i = 0; i < kHwStagesCount; ++i)
        if (kStages[i].hwStage == hwStage) return int(i);
    return -1;
}

TextureObject* sampledTexture(const GLContext* context, uint32_t unit) {
    const TextureContextState* s = context->modules.textures;
    if (!s || !s->bindings || unit >= s->unitCount) return nullptr;
    return static_cast<TextureObject*>(s->bindings[unit].slots[kUnitSampledSlot]);
}

void setSlot(uint64_t* mask, uint32_t slot) { mask[slot / 64] |= 1ull << (slot % 64); }

template <size_t N>
bool storeMask(uint64_t (&shadow)[N], const uint64_t (&value)[N]) {
    if (std::equal(value, value + N, shadow)) return false;
    std::copy(value, value + N, shadow);
    return true;
}

// The 2-bit code of a depth-stencil texture sampled in mode 6 (1) or 5 (2);
// 0 for every other texture.
uint32_t depthStencilCode(const HwTexture* record) {
    if (record->formatClass != kFormatClassDepthStencil) return 0;
    return record->samplingMode == 6 ? 1 : record->samplingMode == 5 ? 2 : 0;
}

uint32_t internalFormatOf(const TextureObject* texture) {
    const int32_t base = texture->params.baseLevel > 0 ? texture->params.baseLevel : 0;
    const TextureImage* image = textureImage(texture, 0, uint32_t(base));
    return image ? image->internalFormat : 0;
}

bool needsDepthClamp(const HwContext* hw, const TextureObject* texture, const HwTexture* record) {
    const uint32_t board = hwBoardId(hw);
    if (record->format == kFormatDepthFloat) return board == kBoardUnclampedDepthA || board == kBoardUnclampedDepthB;
    return record->format == kFormatDepthFloatStencil && internalFormatOf(texture) == kGlDepthComponent;
}

// Clamps the float depth of every texel of one locked level.
void clampLevel(uint8_t* base, const RM_SUBRESOURCEINFO_V7Q& sub, uint32_t rowPitch, uint32_t slicePitch,
                uint32_t texelBytes) {
    const uint32_t slices = std::max(sub.Depth, 1u);
    for (uint32_t z = 0; z < slices; ++z)
        for (uint32_t y = 0; y < sub.Height; ++y) {
            uint8_t* row = base + uint64_t(z) * slicePitch + uint64_t(y) * rowPitch;
            for (uint32_t x = 0; x < sub.Width; ++x) {
                float depth;
                std::memcpy(&depth, row + uint64_t(x) * texelBytes, sizeof depth);
                const float clamped = std::clamp(depth, 0.0f, 1.0f);
                // NaN stays as it is: it compares false either way.
                if (clamped != depth && depth == depth)
                    std::memcpy(row + uint64_t(x) * texelBytes, &clamped, sizeof clamped);
            }
        }
}

}  // namespace

void hwClampDepthTextureContents(GLContext*, HwContext* hw, TextureObject* texture, HwTexture* record) {
    if (!hw || !texture || !record || !record->storage || !record->storage->resource) return;
    RM_RESOURCE_V7Q* resource = record->storage->resource;
    if (!resource->pSubResourceInfo || !resource->MipLevels) return;
    // The depth float is the first word of a texel in both formats.
    const uint32_t texelBytes = record->format == kFormatDepthFloatStencil ? 8 : 4;
    const int32_t base = texture->params.baseLevel > 0 ? texture->params.baseLevel : 0;
    const int32_t maxLevel = texture->params.maxLevel;
    const int32_t lastAllocated = int32_t(std::min(record->levelCount, resource->MipLevels)) - 1;
    const int32_t last = std::min(maxLevel, lastAllocated);
    const uint32_t layers = std::max(resource->ArraySize, 1u);
    for (uint32_t layer = 0; layer < layers; ++layer)
        for (int32_t level = base; level <= last; ++level) {
            const uint32_t index = layer * resource->MipLevels + uint32_t(level);
            if (index >= resource->SubResourceCount) continue;
            uint64_t address = 0;
            uint32_t rowPitch = 0, slicePitch = 0;
            RMARG_LOCK_V7Q lock{};
            lock.pResource = resource;
            lock.SubResource = index;
            lock.AccessFlags = RM_LOCK_WRITE;
            lock.pAddress = &address;
            lock.pRowPitch = &rowPitch;
            lock.pSlicePitch = &slicePitch;
            if (rmLock_v7q(&hw->part.server, &lock) != CORE_OK || !address) continue;
            const RM_SUBRESOURCEINFO_V7Q& sub = resource->pSubResourceInfo[index];
            clampLevel(reinterpret_cast<uint8_t*>(address), sub, rowPitch ? rowPitch : sub.RowPitch,
                       slicePitch ? slicePitch : sub.SlicePitch, texelBytes);
            RMARG_UNLOCK_V7Q unlock{};
            unlock.pResource = lock.pResource;
            unlock.SubResource = index;
            unlock.AccessFlags = RM_LOCK_WRITE;
            rmUnlock_v7q(&hw->part.server, &unlock);
        }
}

void hwDeriveStageSamplers(GLContext* context, HwContext* hw, uint32_t hwStage) {
    const int index = stageIndexOf(hwStage);
    if (index < 0) return;
    HwStageSamplers& st = hw->shaderStages.samplers[index];
    bool changed = false;
    const HwShader* sh = hw->draw.*kStages[index].slot;
    const STM_SHADER_INSTANCE_V7Q* instance = sh ? sh->instance : nullptr;
    uint64_t compare[kHwSamplerMaskWords] = {}, srgb[kHwSamplerMaskWords] = {}, external[kHwSamplerMaskWords] = {};
    uint64_t integer[kHwSamplerMaskWords] = {};
    uint32_t codes[kHwDepthStencilCodeWords] = {};
    if (st.keepDepthStencilCodes) std::copy(std::begin(st.depthStencilCodes), std::end(st.depthStencilCodes), codes);
    bool codeFound = false;
    if (instance) {
        const HwStageTextures& slots = hw->textureUnits.stages[hwStage];
        uint32_t count = std::min(slots.slotCount, kHwSamplerSlots);
        // The stage's internal buffer takes the last slot.
        if (count && sh->desc && sh->desc->hasSamplerConstants) --count;
        const bool shaderCompares = stmInputTableFlag(instance) & kInputsCompareDepth;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t unit = slots.slotUnits[i];
            if (unit == kHwNoUnit || unit >= kHwTextureUnits) continue;
            TextureObject* texture = sampledTexture(context, unit);
            HwTexture* record = hwTextureOf(texture);
            if (!texture || !record) continue;
            if (shaderCompares && hw->textureUnits.samplers[unit].compare) setSlot(compare, i);
            if (const uint32_t code = depthStencilCode(record)) {
                uint32_t& word = codes[unit / 16];
                word = (word & ~(3u << (unit % 16 * 2))) | code << (unit % 16 * 2);
                codeFound = true;
            }
            if (record->formatClass == kFormatClassInteger && texture->targetIndex == kTextureBuffer)
                setSlot(integer, i);
            if (record->format == kFormatSrgbLuminance || record->format == kFormatSrgbLuminanceAlpha) setSlot(srgb, i);
            if (record->format >= kFormatExternalFirst && record->format <= kFormatExternalLast) setSlot(external, i);
            if (needsDepthClamp(hw, texture, record)) hwClampDepthTextureContents(context, hw, texture, record);
        }
    }
    changed |= storeMask(st.compareSlots, compare);
    changed |= storeMask(st.srgbLuminanceSlots, srgb);
    changed |= storeMask(st.integerSlots, integer);
    if (!std::equal(std::begin(codes), std::end(codes), std::begin(st.depthStencilCodes))) {
        std::copy(std::begin(codes), std::end(codes), st.depthStencilCodes);
        changed = true;
    }
    if (codeFound) {
        st.depthStencilSerial = st.depthStencilSerial == INT32_MAX ? 0 : st.depthStencilSerial + 1;
        changed = true;
    }
    if (hwStage == kHwStageFragment) changed |= storeMask(st.externalSlots, external);
    if (changed) hw->dirty.stageDirty[hwStage].flags |= kHwStageRegisters;
}

void hwSetupStageSamplers(GLContext* context, HwContext* hw) {
    const bool samplersDirty = context->hwDirty.groups & (DIRTY_TEXTURE_UNITS | DIRTY_ALL_MARKER);
    for (uint32_t stage : kSamplerOrder) {
        if (!(hw->draw.*kStages[stage].slot)) continue;
        if (samplersDirty || (hw->shaderStages.changedStages >> stage & 1))
            hwDeriveStageSamplers(context, hw, kStages[stage].hwStage);
    }
}

void hwSetupImageBindings(GLContext*, HwContext* hw) {
    if (hwBoardId(hw) != kBoardImageTracking) return;
    for (uint32_t stage = 0; stage < kHwStagesCount; ++stage) {
        const HwShader* sh = hw->draw.*kStages[stage].slot;
        if (!sh) continue;
        const uint32_t hwStage = kStages[stage].hwStage;
        HwStageSamplers& st = hw->shaderStages.samplers[stage];
        uint32_t readWrite = st.keep ? st.readWriteSlots : 0;
        uint32_t refresh = 0;
        const HwStageBindings* bindings = hwStageBindingsOf(hw, hwStage);
        const bool fragment = hwStage == kHwStageFragment;
        const bool shaderReadsAndWrites =
            fragment && sh->instance && (stmInputTableFlag(sh->instance) & kInputsReadAndWrite);
        for (uint32_t i = 0; bindings && i < bindings->imageCount && i < kHwBindingImages; ++i) {
            const HwImageBinding& b = bindings->images[i];
            if (!b.view) continue;
            const bool both = (b.flags & (kHwImageReadable | kHwImageSampled)) == (kHwImageReadable | kHwImageSampled);
            if (fragment ? shaderReadsAndWrites : both) readWrite |= 1u << i;
            // An image also read through a texture slot is addressed in
            // 32-bit units on this board: its view's width is set again for
            // every draw, as the level or the resource may have changed.
            if (b.flags & kHwImageSampled) {
                hwViewWidthChanged(b.view, 1);
                refresh |= 1u << i;
            }
        }
        bool changed = false;
        if (st.readWriteSlots != readWrite) {
            st.readWriteSlots = readWrite;
            changed = true;
        }
        st.viewRefreshSlots = refresh;
        if (changed) hw->dirty.stageDirty[hwStage].flags |= kHwStageRegisters;
    }
}
