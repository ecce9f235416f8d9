// The shader descriptor built from the current instance.
#include "gl/hw/hw_shader_descriptor.h"

#include <algorithm>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/chip/stm_records.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"

namespace {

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
    d.shaderModelMajor = uint8_t(s->desc.versionToken >> 4 & 0xF);
    d.outputMask = s->desc.outputMask;
    d.uavSlotMask = s->uavSlotMask;
    // A geometry stage's maximum output vertex count.
    if (shader->stageType == kStmShaderGeometry) d.outputVertexCount = s->desc.typeWords[2];
    shader->desc = &d;
}
