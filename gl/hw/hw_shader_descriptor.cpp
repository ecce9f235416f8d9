// The shader descriptor built from the current instance.
#include "gl/hw/hw_shader_descriptor.h"

#include <algorithm>
#include <utility>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/chip/stm_records.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/stm_shader.h"
#include "gl/context/room_hooks.h"

namespace {

// Flag byte 3 of the back end's description: the instance reads the
// stage's internal buffer.
constexpr uint8_t kInternalBufferFlag = 0x04;

uint64_t codeAddress(const RM_RESOURCE_V7Q* code) {
    const MM_ALLOCATION_V7Q* allocation = code ? code->pAllocation : nullptr;
    return allocation ? allocation->desc.gpuAddress : 0;
}

// The constant buffers the code reads, as the constant writers take them.
void fillConstantSlots(HwShaderDescriptor* d, const STM_SHADER_INSTANCE_V7Q* s) {
    static_assert(kHwConstantSlots == STM_CB_SLOTS, "one constant range per buffer slot");
    for (uint32_t slot = 0; slot < kHwConstantSlots; ++slot) {
        const STM_CB_SLOT_V7Q& cb = s->cbSlots[slot];
        if (!(cb.flags & 1)) continue;
        d->constantBufferMask |= 1u << slot;
        d->constantSlots[slot] = {uint8_t(kHwConstantSlotUsed | kHwConstantSlotValid), cb.firstDword, cb.sizeDwords};
    }
}

// A control stage that reads the patch's vertex count: the back end
// keeps it in the first register of its driver buffer 24.
void fillPatchSize(HwShader* shader, const STM_SHADER_INSTANCE_V7Q* s) {
    constexpr uint32_t kPatchSizeBuffer = 24;
    if (shader->stageType != kStmShaderHull) return;
    const ScmDescConstBuffer& b = s->desc.constBuffers[kPatchSizeBuffer];
    if (!(b.flags & 1)) return;
    HwShaderDescriptor& d = shader->descriptor;
    d.patchVertices = 1;
    d.patchSizeSlot = kPatchSizeBuffer;
    d.patchSizeRegister = b.start;
}

// The texture sizes the code reads (rectangle coordinates, size queries,
// offsets and gradients of samples): the back end keeps them in its driver
// constant buffer 19, one four-dword element for each slot of the buffer's
// element mask, packed from the buffer's first dword. Old-style code (models
// 1-3) has no driver buffers: it reads the size of sampler slot j from float
// constant register 304 + j, where buffer 19 falls among its constant
// registers (16 to a buffer), and the buffer is not marked placed.
void fillTextureSizeRange(HwShader* shader, const STM_SHADER_INSTANCE_V7Q* s) {
    constexpr uint32_t kTextureSizeBuffer = 19, kSampleCountBuffer = 26;
    constexpr uint32_t kOldStyleSizeRegister = kTextureSizeBuffer * 16 * 4;
    constexpr uint32_t kFirstDriverBufferModel = 4;
    constexpr uint8_t kValid = kHwConstantSlotUsed | kHwConstantSlotValid;
    for (const auto& [buffer, range] : {std::pair{kTextureSizeBuffer, &shader->descriptor.textureSizeRange},
                                        std::pair{kSampleCountBuffer, &shader->descriptor.sampleCountRange}}) {
        const ScmDescConstBuffer& b = s->desc.constBuffers[buffer];
        if (!b.regMask) continue;
        if (b.flags & 1) {
            *range = {kValid, b.start, b.regMask};
        } else if (buffer == kTextureSizeBuffer && shader->descriptor.shaderModelMajor < kFirstDriverBufferModel) {
            *range = {uint8_t(kValid | kHwConstantSlotBySlot), kOldStyleSizeRegister, b.regMask};
        } else {
            continue;
        }
        shader->flags |= kHwShaderTextureSizeConstants;
    }
}

// The sizes of the views the code queries (image sizes, and the bytes of a
// storage block's range that the length of its trailing unsized array is
// counted from): the back end keeps them in its driver constant buffer 18,
// one four-dword element for each view slot of the buffer's element mask,
// packed from the buffer's first dword. The stage then takes the driver's
// image constants at each emission.
void fillViewSizeRange(HwShader* shader, const STM_SHADER_INSTANCE_V7Q* s) {
    constexpr uint32_t kViewSizeBuffer = 18;
    constexpr uint8_t kValid = kHwConstantSlotUsed | kHwConstantSlotValid;
    shader->flags &= ~kHwShaderDriverImageConstants;
    const ScmDescConstBuffer& b = s->desc.constBuffers[kViewSizeBuffer];
    if (!b.regMask || !(b.flags & 1)) return;
    shader->descriptor.imageRange = {kValid, b.start, b.regMask};
    shader->flags |= kHwShaderDriverImageConstants;
}

// The sample positions a pixel shader evaluates its inputs at
// (interpolateAtSample): the back end reads them from its driver constant
// buffer 20, x offsets one dword per sample, then the first y offset and
// the step between samples. The buffer placed in the constant file gets the
// draw framebuffer's row of positions.
void fillSamplePositionRange(HwShader* shader, const STM_SHADER_INSTANCE_V7Q* s) {
    constexpr uint32_t kSamplePositionBuffer = 20;
    // Description flag bits 0 and 2: the buffer is used and placed.
    constexpr uint8_t kUsedAndPlaced = 0x05;
    HwShaderDescriptor& d = shader->descriptor;
    shader->flags &= ~kHwShaderSamplePositions;
    if (shader->stageType != kStmShaderPixel) return;
    const ScmDescConstBuffer& b = s->desc.constBuffers[kSamplePositionBuffer];
    if ((b.flags & kUsedAndPlaced) != kUsedAndPlaced || !b.size) return;
    d.usesSamplePositions = 1;
    d.samplePositionFirst = b.start;
    d.samplePositionCount = std::min<uint32_t>(b.size, kHwSamplePositionWords);
    d.samplePositionEnables = kHwSamplePositionsEnabled;
    shader->flags |= kHwShaderSamplePositions;
}

// The registers an old-style shader defines itself: a group's definition
// word pair holds four bits per register, one per component.
void fillDefinedConstants(HwShaderDescriptor* d, const STM_SHADER_INSTANCE_V7Q* s) {
    static_assert(kHwLegacyConstantGroups == SCM_FLOAT_CONST_GROUPS, "one group of defined constants each");
    d->definedConstants = s->desc.floatConstGroups;
    for (uint32_t g = 0; g < kHwLegacyConstantGroups; ++g) {
        const uint8_t* defined = s->desc.floatConstGroups[g].header + 8;
        uint16_t mask = 0;
        for (uint32_t r = 0; r < 16; ++r)
            if (defined[r / 2] >> (r % 2 * 4) & 0xF) mask = uint16_t(mask | 1u << r);
        d->definedMask[g] = d->definedDirty[g] = mask;
        if (mask) d->definedGroupMask |= 1u << g;
    }
}

// The output list the back end made of the stage's output declarations:
// per written component its declared register, component, kind and index.
void fillOutputs(HwShader* shader, const STM_SHADER_INSTANCE_V7Q* s) {
    HwShaderDescriptor& d = shader->descriptor;
    const ScmComponentTable& t = s->desc.outputTable;
    uint32_t n = 0;
    for (uint32_t i = 0; t.entries && i < t.count && n < kHwOutputEntries; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        shader->outputKindWords[n] = e.semantic;
        shader->outputEntries[n] = {e.slot, 1u << (e.component & 3), e.semantic, e.semanticIndex};
        ++n;
    }
    d.outputKinds = shader->outputKindWords;
    d.outputs = shader->outputEntries;
    d.outputCount = n;
}

}  // namespace

void hwBuildShaderDescriptor(HwShader* shader) {
    if (!shader || !shader->instance) return;
    if (shader->desc && shader->desc != &shader->descriptor) return;
    const STM_SHADER_INSTANCE_V7Q* s = shader->instance;
    HwShaderDescriptor& d = shader->descriptor;
    d = HwShaderDescriptor{};
    // The program words live in the instance; the emitter patches the code
    // address into its copy in the command stream, never into them.
    d.stageRegisters = s->programWords;
    d.stageRegisterCount = std::min(s->programWordCount, STM_PROGRAM_WORDS_MAX);
    d.codeResource = s->pCodeResource;
    d.programAddress = codeAddress(s->pCodeResource);
    d.constantCount = stmGetShaderConstSize_v7q(s) * 4;
    fillConstantSlots(&d, s);
    // The version token keeps the major number in its second byte.
    d.shaderModelMajor = uint8_t(s->desc.versionToken >> 8 & 0xFF);
    if (d.shaderModelMajor < kHwFirstNewStyleModel) fillDefinedConstants(&d, s);
    shader->flags &= ~kHwShaderTextureSizeConstants;
    fillTextureSizeRange(shader, s);
    fillViewSizeRange(shader, s);
    fillPatchSize(shader, s);
    // A shader that reads constants by a run-time index loads them through
    // the stage's internal buffer, which takes the stage's last
    // shader-resource slot.
    d.hasSamplerConstants = (stmFlagByte(s, 3) & kInternalBufferFlag) != 0;
    if (d.hasSamplerConstants) {
        const uint32_t slots = gRoomHooks.hwStageResourceCount(s);
        d.samplerConstantSlot = slots ? slots - 1 : 0;
    }
    // The back end marks a pixel shader that runs once per sample (an input
    // interpolated per sample, or the sample index read) in its first
    // property byte.
    if (shader->stageType == kStmShaderPixel) d.perSample = s->desc.propBytes[0] >> 5 & 1;
    // gl_FragCoord's layout qualifiers, which the interpolator applies, the
    // coverage input taken after the depth and stencil tests, and the
    // program's demand that those tests run before it (the back end's
    // force-early flag, third property byte bit 6).
    if (shader->stageType == kStmShaderPixel) {
        d.pixelCenterInteger = s->desc.typeWords[0] & 1;
        d.originUpperLeft = s->desc.typeWords[0] >> 1 & 1;
        d.postDepthCoverage = s->desc.typeWords[0] >> 2 & 1;
        d.earlyFragmentTests = s->desc.propBytes[2] >> 6 & 1;
    }
    d.outputMask = s->desc.outputMask;
    d.uavSlotMask = s->uavSlotMask;
    // A stage that reaches unordered-access slots uses buffers: its storage
    // bindings go out with every emission of the stage.
    d.usesBuffers = s->uavSlotMask != 0;
    // A geometry stage's maximum output vertex count.
    if (shader->stageType == kStmShaderGeometry) d.outputVertexCount = s->desc.typeWords[2];
    fillOutputs(shader, s);
    fillSamplePositionRange(shader, s);
    shader->desc = &d;
}
