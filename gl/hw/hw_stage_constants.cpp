// Stage constants and the pixel stage's sample positions.
#include "gl/hw/hw_stage_constants.h"

#include <algorithm>
#include <cstring>

#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/chip/stm_init.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_shader.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"

namespace {

// Register blocks of the stages' constants.
constexpr uint32_t kGeometryConstantBlock = 3;
constexpr uint32_t kPixelConstantBlock = 9;
// Constant registers sit past the first 64 vec4 registers of a stage's
// share, counted in dwords.
constexpr uint32_t kConstantRegisterOffset = 64;
// Slot kind of a constant range read from a buffer.
constexpr uint32_t kSlotConstantBuffer = 36;
// Registers of old-style integer and boolean constants past the stage's
// constant base.
constexpr uint32_t kIntegerConstantRegister = 1024;
constexpr uint32_t kBooleanConstantRegister = 1088;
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

void hwInitStageConstantBudget(HwContext* hw) {
    HwDrawState& d = hw->draw;
    for (uint32_t stage : {kHwDirtyGeometry, kHwDirtyTessControl, kHwDirtyTessEval}) {
        d.stageConstantBase[stage] = STM_INIT_STAGE_CB_BASE;
        d.stageConstantSize[stage] = STM_INIT_STAGE_CB_RANGE;
    }
    d.stageConstantBase[kHwDirtyVertex] = STM_INIT_VERTEX_CB_BASE;
    d.stageConstantSize[kHwDirtyVertex] = STM_INIT_VERTEX_CB_RANGE;
    d.stageConstantBase[kHwDirtyFragment] = 0;
    d.stageConstantSize[kHwDirtyFragment] = STM_INIT_PIXEL_CB_RANGE;
    d.stageConstantBase[kHwDirtyCompute] = 0;
    d.stageConstantSize[kHwDirtyCompute] = STM_INIT_COMPUTE_CB_RANGE;
    d.constantRegisterLimit = STM_INIT_PIXEL_CB_RANGE;
}

void hwEmitStageConstants(GLContext*, HwContext* hw, HwDirtyState* dirty, uint32_t all, uint32_t stageCode) {
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return;
    const HwShaderDescriptor* desc = p.shader->desc;
    if (desc->shaderModelMajor < kHwFirstNewStyleModel) {
        // A full upload sends the code's own constants again: another
        // program may have used their registers since.
        if (all)
            for (uint32_t h = 0; h < kHwLegacyConstantGroups; ++h)
                p.shader->desc->definedDirty[h] = desc->definedMask[h];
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

// Old-style shaders: the constants the code defines, then the registers of
// the program's constant copy that changed since the chip got them, each run
// of registers as one write. Registers sit four dwords apart from the
// stage's constant base.
void hwEmitLegacyStageConstants(HwContext* hw, uint32_t stageCode) {
    if (stageCode != kHwStageCodeVertex && stageCode != kHwStageCodeFragment) return;
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return;
    HwShaderDescriptor* desc = p.shader->desc;
    const uint32_t registers = p.size / 4;  // vec4 registers of the stage's window
    // A run of registers [o, o + g) of group h, its values at `from`.
    const auto writeRun = [&](uint32_t h, uint32_t o, uint32_t g, const uint32_t* from) {
        const uint32_t first = 16 * h + o;
        if (first >= registers) return;
        g = std::min(g, registers - first);
        writeInline(hw, p.block, p.base + 4 * first, from, 4 * g);
    };
    const auto forEachRun = [](uint32_t mask, const auto& fn) {
        while (mask) {
            const uint32_t o = uint32_t(__builtin_ctz(mask));
            uint32_t g = 0;
            while (o + g < 16 && (mask >> (o + g) & 1)) ++g;
            fn(o, g);
            mask &= ~(((1u << g) - 1) << o);
        }
    };
    const ScmDescFloatConstGroup* defined = desc->definedConstants;
    for (uint32_t h = 0; defined && h < kHwLegacyConstantGroups; ++h) {
        if (!(desc->definedGroupMask >> h & 1)) continue;
        const uint32_t dirty = desc->definedDirty[h];
        desc->definedDirty[h] = 0;
        const uint32_t(*regs)[4] = defined[h].regs;
        if (h == kHwLegacyIntegerGroup || h == kHwLegacyBooleanGroup) {
            // Integer constants take one register each; a boolean takes four,
            // the value and the three registers after it in its group.
            const bool boolean = h == kHwLegacyBooleanGroup;
            const uint32_t at = p.base + (boolean ? kBooleanConstantRegister : kIntegerConstantRegister);
            for (uint32_t bits = dirty; bits; bits &= bits - 1) {
                const uint32_t g = uint32_t(__builtin_ctz(bits));
                uint32_t values[16] = {};
                const uint32_t n = boolean ? std::min(4u, 16 - g) : 1;
                for (uint32_t k = 0; k < n; ++k)
                    for (uint32_t c = 0; c < 4; ++c) values[4 * k + c] = regs[g + k][c];
                writeInline(hw, p.block, at + 4 * g, values, boolean ? 16 : 4);
            }
            continue;
        }
        forEachRun(dirty, [&](uint32_t o, uint32_t g) { writeRun(h, o, g, regs[o]); });
    }
    // The program's own constants: the first range's copy.
    const HwConstantBinding& b = hw->draw.constantBindings[p.index][0];
    const bool used = (desc->constantBufferMask & 1) && (desc->constantSlots[0].flags & kHwConstantSlotUsed);
    if (!used || !b.data || !b.dirty) return;
    const uint32_t dwords = std::min(b.dwords, desc->constantSlots[0].count);
    const uint32_t held = std::min(dwords / 4, registers);
    for (uint32_t h = 0; h * 16 < held; ++h) {
        // A register the code defines holds the code's value, not the copy's.
        uint32_t mask = 0;
        const uint32_t own = h < kHwLegacyConstantGroups ? desc->definedMask[h] : 0;
        for (uint32_t o = 0; o < 16 && 16 * h + o < held; ++o) {
            if (own >> o & 1) continue;
            const uint8_t* d = b.dirty + 4 * (16 * h + o);
            if (d[0] | d[1] | d[2] | d[3]) mask |= 1u << o;
        }
        forEachRun(mask, [&](uint32_t o, uint32_t g) {
            writeRun(h, o, g, b.data + 4 * (16 * h + o));
            std::fill(b.dirty + 4 * (16 * h + o), b.dirty + 4 * (16 * h + o + g), uint8_t(0));
        });
    }
}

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
namespace {

// Whether the active program of a stage has a shader of the type that a
// link made itself (the pass-through tessellation-control shader).
bool generatedShader(GLContext* context, uint32_t stage, uint32_t type) {
    ProgramObject* program = nullptr;
    getActiveStageProgram(context, &program, stage);
    const ShaderObject* shader = program ? programFindAttachedShader(program, type) : nullptr;
    return shader && shader->generated;
}

// A generated shader's level uniform (outside any block) takes the state's
// default levels, at most the uniform's size.
void writeTessLevel(HwContext* hw, const StageParams& p, const ProgramLinkInfo* link, const char* name,
                    const float* values, uint32_t count) {
    for (uint32_t i = 0; link->uniforms && i < link->uniformCount; ++i) {
        const LinkedUniform& u = link->uniforms[i];
        if (u.blockIndex >= 0 || !u.name || std::strcmp(u.name, name) != 0) continue;
        if (!u.stageUsed[kStageTessControl]) return;
        const uint32_t slot = u.stageSlot[kStageTessControl];
        if (slot >= kHwConstantSlots) return;
        const uint32_t size = u.wordsPerElement * (u.arraySize ? u.arraySize : 1);
        const uint32_t n = std::min(count, size);
        uint32_t words[4] = {};
        for (uint32_t k = 0; k < n; ++k) words[k] = hwFloatBits(values[k]);
        const uint32_t reg =
            p.base + p.shader->desc->constantSlots[slot].firstRegister + u.stageStartComponent[kStageTessControl];
        if (n) writeInline(hw, p.block, reg, words, n);
        return;
    }
}

}  // namespace

void hwSetTessLevelConstants(GLContext* context, HwContext* hw) {
    StageParams p{};
    if (!stageParams(hw, kHwStageCodeTessControl, &p) || !p.shader || !p.shader->desc) return;
    if (!generatedShader(context, kStageTessControl, kGlTessControlShader)) return;
    ProgramObject* program = nullptr;
    getActiveStageProgram(context, &program, kStageTessControl);
    const ProgramLinkInfo* link = program->linkInfo;
    if (!link) return;
    const PatchState& patch = context->state.patch;
    writeTessLevel(hw, p, link, "inner_tess_level", patch.defaultInnerLevel, 2);
    writeTessLevel(hw, p, link, "outer_tess_level", patch.defaultOuterLevel, 4);
}

void hwSetPatchSizeConstant(GLContext* context, HwContext* hw) {
    StageParams p{};
    if (!stageParams(hw, kHwStageCodeTessEval, &p) || !p.shader) return;
    if (!generatedShader(context, kStageTessEval, kGlTessControlShader) ||
        !generatedShader(context, kStageTessEval, kGlTessEvaluationShader))
        return;
    const uint32_t vertices = context->state.patch.vertices;
    writeInline(hw, p.block, p.base, &vertices, 1);
}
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
