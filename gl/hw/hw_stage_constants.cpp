// Stage constants and the pixel stage's sample positions.
#include "gl/hw/hw_stage_constants.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/chip/blt_2d.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/chip/stm_init.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/scm_interface.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_fences.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/stm_shader.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"

namespace {

// Register blocks of the stages' constants.
constexpr uint32_t kGeometryConstantBlock = 3;
constexpr uint32_t kPixelConstantBlock = 9;
// Constant registers sit past the first 64 vec4 registers of a stage's
// share, counted in dwords.
constexpr uint32_t kConstantRegisterOffset = 64;
// Slot kind of a constant range read from a buffer.
constexpr uint32_t kSlotConstantBuffer = 36;
// Image units whose constants changed: bits 4-11 of a stage's image mask.
constexpr uint32_t kImageUnitShift = 4;
constexpr uint32_t kImageUnits = 8;
// Copies of constants into the buffer a stage reads them through: the
// window of a range in the chip's internal constant resources, the unit
// that fences the copies (the copy destination's), the words that tell the
// stage its constants moved.
constexpr uint32_t kConstantWindowBytes = 0x10000;
constexpr uint32_t kCopyDestinationUnit = RM_BLT_SYNC_DST_WRITE;
static_assert(hwmSyncUnit(kCopyDestinationUnit) == 10);
constexpr uint32_t kPixelConstantsReloaded = 0x9A004000;
constexpr uint32_t kStageConstantsReloaded = 0x95000000;
// Room for the fences around the copies, and for one copy with its cache
// maintenance and read fences.
constexpr uint32_t kCopyFenceWords = 96;
constexpr uint32_t kCopyWords = 256;
// Room for one piece of an immediate copy besides its data, and for a copy
// between buffers (up to three pieces).
constexpr uint32_t kImmediateCopyWords = 1280;
constexpr uint32_t kGpuCopyWords = 3 * 1280;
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
    HwShader* shaders[kHwDirtyStageCount] = {
        d.vertexShader,   d.fragmentShader,    hw->stageStates[kHwStageCompute].shader,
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
// The data holds `held` dwords; the registers past them get zeros.
void writeInline(HwContext* hw, uint32_t block, uint32_t reg, const uint32_t* data, uint32_t n,
                 uint32_t held = UINT32_MAX) {
    if (!data) held = 0;
    for (uint32_t k = 0; k < n; k += kHwMaxRegWriteDwords) {
        const uint32_t count = std::min(n - k, kHwMaxRegWriteDwords);
        if (!hwCmdRoom(hw, 1 + count)) return;
        hwPut(hw, constantHeader(block, reg + k, count));
        for (uint32_t i = 0; i < count; ++i) hwPut(hw, k + i < held ? data[k + i] : 0);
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

// Immediates the back end placed in constant slots: the code's own values,
// written after the ranges, whose writes may cover their registers.
void writeImmediateConstants(HwContext* hw, const StageParams& p) {
    const STM_SHADER_INSTANCE_V7Q* s = p.shader->instance;
    if (!s || !s->pDataStruct || !scmGetImmediateConstants) return;
    ScmImmediateConstant list[SCM_IMMEDIATE_SLOTS];
    const uint32_t n =
        std::min(scmGetImmediateConstants(static_cast<const ScmDataStruct*>(s->pDataStruct), list, SCM_IMMEDIATE_SLOTS),
                 SCM_IMMEDIATE_SLOTS);
    for (uint32_t k = 0; k < n; ++k)
        if (list[k].slot < p.size) writeInline(hw, p.block, p.base + list[k].slot, &list[k].value, 1);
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

uint32_t hwStageCodeOfIndex(uint32_t stageIndex) {
    constexpr uint32_t kCodes[kHwDirtyStageCount] = {kHwStageCodeVertex,      kHwStageCodeFragment,
                                                     kHwStageCodeCompute,     kHwStageCodeGeometry,
                                                     kHwStageCodeTessControl, kHwStageCodeTessEval};
    static_assert(kHwDirtyVertex == 0 && kHwDirtyFragment == 1 && kHwDirtyCompute == 2 && kHwDirtyGeometry == 3 &&
                  kHwDirtyTessControl == 4 && kHwDirtyTessEval == 5);
    return stageIndex < kHwDirtyStageCount ? kCodes[stageIndex] : 0;
}

RM_RESOURCE_V7Q* hwStageConstantResource(HwContext* hw, uint32_t stageCode) {
    const uint32_t index = hwStageIndexOfCode(stageCode);
    if (!hw || index >= kHwDirtyStageCount) return nullptr;
    RM_RESOURCE_V7Q* r = hw->textureUnits.descriptors[index].constantResource;
    if (hw->textureUnits.constantStaging && stmGetStageInternalResource_v7q(&hw->part.server, stageCode, &r) != CORE_OK)
        r = nullptr;
    return r;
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
    bool wrote = false;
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
            writeInline(hw, p.block, p.base + h, b.data, n, b.dwords);
        wrote = true;
    }
    if (all || wrote) writeImmediateConstants(hw, p);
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
    // A program that indexes its constants at run time has them described
    // as one range per group of sixteen registers; the copy spans them all.
    uint32_t span = desc->constantSlots[0].count;
    for (uint32_t slot = 1; slot < kHwConstantSlots; ++slot) {
        const HwConstantSlot& s = desc->constantSlots[slot];
        if ((desc->constantBufferMask >> slot & 1) && (s.flags & kHwConstantSlotUsed))
            span = std::max(span, s.firstRegister + s.count);
    }
    const uint32_t dwords = std::min(b.dwords, span);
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
    // Single dwords, as the runs, when changed; never past the copy nor the
    // stage's window.
    for (uint32_t i = 0; desc->singleConstants && i < desc->singleConstantCount; ++i) {
        const uint32_t m = desc->singleConstants[i];
        if (m >= dwords || m >= p.size || !b.dirty[m]) continue;
        writeInline(hw, p.block, p.base + m, b.data + m, 1);
        b.dirty[m] = 0;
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

HwResourceBlock* hwCreateConstantStagingResource(HwPart* part, const RMARG_CALC_V7Q* description, const void* data,
                                                 uint32_t dataBytes, uint32_t size) {
    if (!part || !description || size == 0 || dataBytes > size) return nullptr;
    RMARG_CALC_V7Q calc = *description;
    calc.SubResourceCount = calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_BUFFER;
    HwResourceBlock* block = hwAllocResourceBlock(part, &calc);
    if (!block) return nullptr;
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = RM_POOL_SYSTEM;
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = size;
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Format = Hw_Surf_Format(calc.Format);
    r->Usage = calc.Usage;
    r->MiscFlags = calc.MiscFlags;
    if (!hwCreateBlockResource(part, block)) return nullptr;
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = r;
    lock.AccessFlags = RM_LOCK_WRITE;
    lock.pAddress = &address;
    if (rmLock_v7q(&part->server, &lock) != CORE_OK || !address) {
        hwDestroyResourceBlock(part, block);
        return nullptr;
    }
    auto* to = reinterpret_cast<uint8_t*>(uintptr_t(address));
    if (dataBytes) std::memcpy(to, data, dataBytes);
    std::memset(to + dataBytes, 0, size - dataBytes);
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = r;
    unlock.AccessFlags = RM_LOCK_WRITE;
    rmUnlock_v7q(&part->server, &unlock);
    return block;
}

namespace {

// A range's CPU data written into the stage's resource by the 2D engine from
// data in the command buffer (zeros after the data up to `size`): nothing
// waits for the GPU nor maps a buffer it may be reading, and the data of
// each draw lands in order with the draws. A range larger than one immediate
// copy goes in pieces.
bool uploadImmediate(HwContext* hw, RM_RESOURCE_V7Q* to, uint32_t at, const void* data, uint32_t dataBytes,
                     uint32_t size) {
    CIL2Server_v7q* server = &hw->part.server;
    if (uint64_t(at) + size > to->Width) return false;
    std::vector<uint8_t> padded(size, 0);
    std::memcpy(padded.data(), data, std::min(dataBytes, size));
    server->gpcDrawSynced = 0;
    for (uint32_t done = 0; done < size; done += RM_2D_IMMEDIATE_PIECE) {
        const uint32_t piece = std::min(RM_2D_IMMEDIATE_PIECE, size - done);
        if (!hwCmdRoom(hw, kImmediateCopyWords + piece / 4)) return false;
        const uint32_t saved = server->cs.current;
        stmCsSwitchToContext_v7q(server, &hw->cmdCur, STM_CONTEXT_3D);
        RMARG_BUF2DBLT_V7Q copy{};
        copy.pSrcData = padded.data() + done;
        copy.flags = RM_2D_FLAG_IMMEDIATE;
        copy.pDstAlloc = &to->pAllocation[0];
        copy.dstOffset = at + done;
        copy.size = piece;
        const CORE_STATUS st = rmiBuf2dBltImmData_v7q(server, &copy, &hw->cmdCur);
        stmCsSwitchToContext_v7q(server, &hw->cmdCur, saved);
        if (coreFailed(st)) return false;
    }
    return true;
}

// A range kept in a buffer copied by the 2D engine from the buffer's memory
// as the GPU finds it when the copy runs: no CPU maps either buffer.
bool copyOnGpu(HwContext* hw, RM_RESOURCE_V7Q* from, uint32_t fromOffset, RM_RESOURCE_V7Q* to, uint32_t at,
               uint32_t size) {
    CIL2Server_v7q* server = &hw->part.server;
    if (!from->pAllocation || uint64_t(at) + size > to->Width || uint64_t(fromOffset) + size > from->Width)
        return false;
    if (!hwCmdRoom(hw, kGpuCopyWords)) return false;
    server->gpcDrawSynced = 0;
    const uint32_t saved = server->cs.current;
    stmCsSwitchToContext_v7q(server, &hw->cmdCur, STM_CONTEXT_3D);
    RMARG_BUF2DBLT_V7Q copy{};
    copy.pSrcAlloc = &from->pAllocation[0];
    copy.srcOffset = fromOffset;
    copy.pDstAlloc = &to->pAllocation[0];
    copy.dstOffset = at;
    copy.size = size;
    const CORE_STATUS st = rmiBuf2dBltInternal_v7q(server, &copy, &hw->cmdCur);
    stmCsSwitchToContext_v7q(server, &hw->cmdCur, saved);
    return !coreFailed(st);
}

}  // namespace

// What one window of a stage's constant buffer holds.
struct HwConstantWindow {
    uint8_t state;                  // kWindowUnknown, kWindowLanded or kWindowPending
    const RM_RESOURCE_V7Q* source;  // the buffer copied from; null for CPU data
    const void* allocation;         // its allocation, whose write stamp was taken
    uint64_t writeStamp;
    uint32_t epoch;              // hwBufferContentsEpoch at the copy
    uint32_t offset, size;       // bytes of the source and of the copy
    std::vector<uint8_t> bytes;  // CPU data as copied, padding included
};

struct HwConstantWindows {
    const RM_RESOURCE_V7Q* target[kHwDirtyStageCount];
    HwConstantWindow windows[kHwDirtyStageCount][kHwConstantSlots];
    bool pending;  // some window is kWindowPending
};

namespace {

enum : uint8_t { kWindowUnknown, kWindowLanded, kWindowPending };

HwConstantWindows* windowsOf(HwContext* hw) {
    if (!hw->constantWindows) hw->constantWindows = new (std::nothrow) HwConstantWindows{};
    return hw->constantWindows;
}

const __SvcAllocation* allocationOf(const RM_RESOURCE_V7Q* r) {
    return r && r->pAllocation ? r->pAllocation->hAllocation : nullptr;
}

// A window whose bytes are those a copy from the buffer would give now.
bool holdsBuffer(const HwConstantWindow& w, const RM_RESOURCE_V7Q* source, uint32_t offset, uint32_t size) {
    const __SvcAllocation* a = allocationOf(source);
    return w.state != kWindowUnknown && w.source == source && w.offset == offset && w.size >= size && a &&
           w.allocation == a && w.writeStamp == a->writeStamp && w.epoch == hwBufferContentsEpoch() &&
           !hwBuffersWrittenUnseen();
}

bool holdsData(const HwConstantWindow& w, const uint8_t* bytes, uint32_t size) {
    return w.state != kWindowUnknown && !w.source && w.bytes.size() == size &&
           std::memcmp(w.bytes.data(), bytes, size) == 0;
}

}  // namespace

bool hwDrawMayWriteMemory(const HwContext* hw) {
    const HwTransformFeedback* feedback = hw->draw.boundFeedback;
    return hw->fragmentUav || hw->preRasterUav || (feedback && (feedback->active || feedback->capture));
}

void hwSettleConstantWindows(HwContext* hw, bool landed) {
    HwConstantWindows* all = hw ? hw->constantWindows : nullptr;
    if (!all || !all->pending) return;
    for (auto& stage : all->windows)
        for (HwConstantWindow& w : stage)
            if (w.state == kWindowPending) w.state = landed ? kWindowLanded : kWindowUnknown;
    all->pending = false;
}

void hwFreeConstantWindows(HwContext* hw) {
    if (!hw) return;
    delete hw->constantWindows;
    hw->constantWindows = nullptr;
}

// The stage's constant ranges copied by the GPU into the resource the stage
// reads them through: ranges kept in a buffer straight from it, the others
// from their CPU data carried in the command buffer. With the chip's
// internal constant resources each range has a 64 KiB window of its own,
// and a range whose window already holds its bytes is not copied again;
// the stage's own resource holds the ranges one after the other.
uint32_t hwUploadStageConstantBuffers(GLContext*, HwContext* hw, uint32_t stageCode) {
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return 1;
    const HwShaderDescriptor* desc = p.shader->desc;
    const HwStageDirty& e = hw->dirty.stageDirty[p.index];
    const uint32_t changed = (e.flags & kHwStageProgramChanged) ? ~0u : e.constantMask;
    CIL2Server_v7q* server = &hw->part.server;
    const bool staging = hw->textureUnits.constantStaging != 0;
    RM_RESOURCE_V7Q* to = hwStageConstantResource(hw, stageCode);
    // Nothing to copy into: the stage's descriptor names no buffer either.
    if (!to || !to->pAllocation) return 1;

    // The copies to make: each range's source, offset and size.
    struct Copy {
        uint32_t slot, at, size;
        RM_RESOURCE_V7Q* from;  // null: CPU data
        uint32_t fromOffset;
    };
    Copy copies[kHwConstantSlots];
    uint32_t count = 0, running = 0;
    std::vector<uint8_t> padded[kHwConstantSlots];
    HwConstantWindows* kept = staging ? windowsOf(hw) : hw->constantWindows;
    HwConstantWindow* windows = kept ? kept->windows[p.index] : nullptr;
    if (kept && kept->target[p.index] != to) {
        // Another buffer, or ranges packed one after another: nothing known.
        for (uint32_t w = 0; w < kHwConstantSlots; ++w) windows[w].state = kWindowUnknown;
        kept->target[p.index] = staging ? to : nullptr;
    }
    if (!staging) windows = nullptr;
    for (uint32_t w = 0; changed && w < kHwConstantSlots; ++w) {
        if (!(desc->constantBufferMask >> w & 1) || !(changed >> w & 1)) continue;
        const HwConstantSlot& s = desc->constantSlots[w];
        if (!(s.flags & kHwConstantSlotUsed)) continue;
        const HwConstantBinding& b = hw->draw.constantBindings[p.index][w];
        Copy c{w, staging ? w * kConstantWindowBytes : running, 0, nullptr, 0};
        // A uniform block's range lives only in its buffer, whatever the
        // shader's flags say: the binding has no CPU copy of it.
        if ((s.flags & kHwConstantSlotInMemory) || b.bufferBacked) {
            if (!b.resource || b.offset >= b.resource->Width) continue;
            c.from = b.resource;
            c.fromOffset = b.offset;
            // Whole registers, but never past the end of the buffer.
            c.size = std::min(((s.count + 3) & ~3u) * 4, b.resource->Width - b.offset);
            running += c.size;
            if (windows && holdsBuffer(windows[w], c.from, c.fromOffset, c.size)) continue;
        } else {
            if (!b.data) continue;
            const uint32_t bytes = s.count * 4;
            c.size = (bytes + 15) & ~15u;
            running += c.size;
            if (uint64_t(c.at) + c.size > to->Width) return 1;
            padded[w].assign(c.size, 0);
            std::memcpy(padded[w].data(), b.data, std::min({bytes, b.dwords * 4, c.size}));
            if (windows && holdsData(windows[w], padded[w].data(), c.size)) continue;
        }
        copies[count++] = c;
    }
    // Every window holds its range already: nothing to fence or reload.
    if (count == 0) return 1;

    if (!hwCmdRoom(hw, kCopyFenceWords)) return 1;
    hwmSendInternalFenceWaitPair_v7q(server, kCopyDestinationUnit, &hw->cmdCur);
    rmInvalidateL2CacheAllocation_v7q(server, to->pAllocation, &hw->cmdCur, 0, 0);
    hwTrackWait(hw, to, RM_BLT_SYNC_DST_WRITE, &hw->cmdCur);
    HWM_SYNC_FENCE_V7Q written{};
    written.resource = to->pSyncInfo;
    written.code = RM_BLT_SYNC_DST_WRITE;
    hwmUpdateInternalFence_v7q(server, &written);
    hw->draw.drawFenceRequest |= written.requestMask;

    // A draw that writes memory may write a source after its copy ran.
    const bool keep = windows && !hwDrawMayWriteMemory(hw);
    for (uint32_t i = 0; i < count; ++i) {
        const Copy& c = copies[i];
        if (windows) windows[c.slot].state = kWindowUnknown;
        if (c.from) {
            if (!hwCmdRoom(hw, kCopyWords)) return 1;
            rmFlushEUCache_v7q(server, &hw->cmdCur);
            rmInvalidateEUCache_v7q(server, &hw->cmdCur);
            rmSetEUCacheNeedFlush_v7q(server, c.from, 0);
            hwTrackWait(hw, c.from, RM_BLT_SYNC_SRC_READ, &hw->cmdCur);
            if (!copyOnGpu(hw, c.from, c.fromOffset, to, c.at, c.size)) return 1;
            hwTrackFence(hw, c.from, RM_BLT_SYNC_SRC_READ, &hw->cmdCur);
            const __SvcAllocation* a = allocationOf(c.from);
            if (keep && a && !hwBuffersWrittenUnseen()) {
                HwConstantWindow& w = windows[c.slot];
                w.source = c.from;
                w.allocation = a;
                w.writeStamp = a->writeStamp;
                w.epoch = hwBufferContentsEpoch();
                w.offset = c.fromOffset;
                w.size = c.size;
                w.bytes.clear();
                w.state = kWindowPending;
            }
        } else {
            const std::vector<uint8_t>& data = padded[c.slot];
            if (!uploadImmediate(hw, to, c.at, data.data(), c.size, c.size)) return 1;
            if (windows) {
                HwConstantWindow& w = windows[c.slot];
                w.source = nullptr;
                w.allocation = nullptr;
                w.bytes = data;
                w.size = c.size;
                w.state = kWindowPending;
            }
        }
        if (windows && windows[c.slot].state == kWindowPending) kept->pending = true;
    }

    if (!hwCmdRoom(hw, kCopyFenceWords)) return 1;
    hwmSendInternalWaitReq_v7q(server, &hw->cmdCur);
    hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_L2, &hw->cmdCur);
    hwPut(hw, stageCode == kHwStageCodeFragment ? kPixelConstantsReloaded : kStageConstantsReloaded);
    hwmSendInternalFenceWaitPair_v7q(server, kCopyDestinationUnit, &hw->cmdCur);
    return 1;
}

namespace {

// The sample counts of the slots the code reads (bit 0 of the range's mask
// the draw framebuffer's, bit s + 1 texture slot s's), one four-dword
// element each, packed in the mask's order: the count as a float, as an
// integer, then two zeros. A slot without a view counts 0 samples.
void writeSampleCounts(HwContext* hw, const StageParams& p) {
    const HwSlotConstantRange& range = p.shader->desc->sampleCountRange;
    constexpr uint8_t kValidRange = kHwConstantSlotUsed | kHwConstantSlotValid;
    if ((range.flags & kValidRange) != kValidRange || !range.slotMask) return;
    const uint32_t n = uint32_t(__builtin_popcount(range.slotMask));
    if (!hwCmdRoom(hw, 1 + 4 * n)) return;
    hwPut(hw, constantHeader(p.block, p.base + range.firstRegister, 4 * n));
    const HwStageTextures& list = hw->textureUnits.stages[p.index];
    for (uint32_t k = 0; k < 16; ++k) {
        if (!(range.slotMask >> k & 1)) continue;
        uint32_t samples = 0;
        if (k == 0) {
            const HwFramebuffer* fb = hw->drawFramebuffer;
            samples = fb && fb->sampleCode ? 1u << fb->sampleCode : 1;
        } else if (k - 1 < list.slotCount && k - 1 < kHwStageTextureSlots) {
            const uint32_t u = list.slotUnits[k - 1];
            const RM_VIEW_V7Q* v = u < kHwTextureUnits ? hw->textureUnits.views[u] : nullptr;
            const RM_RESOURCE_V7Q* r = v ? v->pResource : nullptr;
            if (r) samples = r->SampleCount > 1 ? r->SampleCount : 1;
        }
        hwPut(hw, hwFloatBits(float(samples)));
        hwPut(hw, samples);
        hwPut(hw, 0);
        hwPut(hw, 0);
    }
}

// The size of the view behind texture slot j of a stage: a buffer view
// gives (element count, 1, 1, 1), any other (width, height, depth or
// layers, levels) of its first level; a slot without a view zeros.
void slotTextureSize(const HwContext* hw, const HwStageTextures& list, uint32_t j, uint32_t size[4]) {
    size[0] = size[1] = size[2] = size[3] = 0;
    const uint32_t u = list.slotUnits[j];
    const RM_VIEW_V7Q* v = u < kHwTextureUnits ? hw->textureUnits.views[u] : nullptr;
    const RM_RESOURCE_V7Q* r = v ? v->pResource : nullptr;
    if (v && v->ViewDimension == RESOURCE_DIMENSION_BUFFER) {
        size[0] = v->ElementCount;
        size[1] = size[2] = size[3] = 1;
    } else if (r) {
        const uint32_t s = r->MipLevels ? v->FirstSubresource % r->MipLevels : 0;
        const uint32_t layers = v->ArrayCount ? v->ArrayCount : r->ArraySize;
        size[0] = r->Width >> s;
        size[1] = r->Height >> s;
        // A 1D array's layers are its second size, whatever the level.
        if (v->ViewDimension == RESOURCE_DIMENSION_1D_ARRAY)
            size[1] = layers;
        else if (v->ViewDimension == RESOURCE_DIMENSION_2D_ARRAY)
            size[2] = layers;
        else if (v->ViewDimension == RESOURCE_DIMENSION_CUBE_ARRAY)
            size[2] = layers / 6;
        else
            size[2] = r->Depth >> s;
        size[3] = v->MipCount;
    }
}

}  // namespace

// The per-slot constants need the texture units' views and the image and
// UAV tables, which the stages do not bind yet.
void hwWriteTextureSizeConstants(GLContext*, HwContext* hw, HwDirtyState* dirty, uint32_t all, uint32_t stageCode) {
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return;
    if (!(p.shader->flags & kHwShaderTextureSizeConstants)) return;
    if (!all && !(dirty->stageDirty[p.index].constantMask & kHwShaderTextureSizeConstants)) return;
    writeSampleCounts(hw, p);
    const HwSlotConstantRange& range = p.shader->desc->textureSizeRange;
    constexpr uint8_t kValidRange = kHwConstantSlotUsed | kHwConstantSlotValid;
    if ((range.flags & kValidRange) != kValidRange) return;
    const HwStageTextures& list = hw->textureUnits.stages[p.index];
    const uint32_t slots = std::min<uint32_t>(kHwStageTextureSlots, list.slotCount);
    const uint32_t mask = slots >= 16 ? range.slotMask : range.slotMask & ((1u << slots) - 1);
    if (!mask) return;
    // A packed range holds one register per slot of its mask; a slot range
    // holds slot j at register j, so it runs to its highest slot, and the
    // slots between get zeros. At most 16 registers: one write.
    const bool bySlot = range.flags & kHwConstantSlotBySlot;
    const uint32_t n = bySlot ? 32 - uint32_t(__builtin_clz(mask)) : uint32_t(__builtin_popcount(mask));
    if (!hwCmdRoom(hw, 1 + 4 * n)) return;
    hwPut(hw, constantHeader(p.block, p.base + range.firstRegister, 4 * n));
    for (uint32_t j = 0; j < 16; ++j) {
        if (!(mask >> j & 1)) {
            if (bySlot && j < n)
                for (uint32_t k = 0; k < 4; ++k) hwPut(hw, 0);
            continue;
        }
        uint32_t size[4];
        slotTextureSize(hw, list, j, size);
        for (uint32_t w : size) hwPut(hw, w);
    }
}
void hwLookupImageInfo(GLContext*, HwContext* hw, uint32_t stageIndex, uint32_t unit, uint32_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    const HwStageBindings* r = hwStageBindingsOf(hw, stageIndex);
    if (!r) return;
    const uint32_t n = std::min(r->imageCount, kHwBindingImages);
    for (uint32_t i = 0; i < n; ++i) {
        const HwImageBinding& e = r->images[i];
        if (e.unit != unit) continue;
        out[0] = e.width, out[1] = e.height, out[2] = e.depth;
        return;
    }
}

namespace {

// The register of constant index k of a packed range: one register for
// each index of the mask below it.
uint32_t packedRegister(const StageParams& p, const HwSlotConstantRange& range, uint32_t k) {
    const uint32_t below = uint32_t(__builtin_popcount(range.slotMask & ((1u << k) - 1)));
    return p.base + range.firstRegister + 4 * below;
}

}  // namespace

void hwWriteImageConstants(GLContext* context, HwContext* hw, HwDirtyState* dirty, uint32_t stageCode) {
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return;
    const HwSlotConstantRange& range = p.shader->desc->imageRange;
    constexpr uint8_t kValidRange = kHwConstantSlotUsed | kHwConstantSlotValid;
    if ((range.flags & kValidRange) != kValidRange) return;
    const uint32_t units = dirty ? (dirty->stageResourceDirty[p.index].imageMask >> kImageUnitShift) & 0xFF : 0;
    for (uint32_t k = 0; k < kImageUnits; ++k) {
        if (!(units >> k & 1) || !(range.slotMask >> k & 1)) continue;
        uint32_t info[3];
        hwLookupImageInfo(context, hw, p.index, k, info);
        const uint32_t words[4] = {info[0], 0, 0, 0};
        writeInline(hw, p.block, packedRegister(p, range, k), words, 4);
    }
    const HwStageBindings* r = hwStageBindingsOf(hw, p.index);
    if (!r) return;
    const uint32_t n = std::min(r->imageCount, kHwBindingImages);
    for (uint32_t i = 0; i < n; ++i) {
        const HwImageBinding& e = r->images[i];
        if (e.storageSlot >= 16 || !(range.slotMask >> e.storageSlot & 1)) continue;
        const uint32_t words[4] = {e.width, e.height, e.depth, e.samples};
        writeInline(hw, p.block, packedRegister(p, range, e.storageSlot), words, 4);
    }
    // The storage views: the bytes of the bound range.
    for (uint32_t s = 0; s < r->storageCount && s < kHwBindingStorages; ++s) {
        const HwBufferBinding& b = r->storages[s];
        if (b.slot < 0 || b.slot >= 16 || !r->storageViews[b.slot] || !(range.slotMask >> b.slot & 1)) continue;
        const uint32_t words[4] = {uint32_t(std::clamp<int64_t>(b.range, 0, int64_t(UINT32_MAX))), 0, 0, 0};
        writeInline(hw, p.block, packedRegister(p, range, uint32_t(b.slot)), words, 4);
    }
}
void hwWriteUavConstants(GLContext*, HwContext* hw, uint32_t, uint32_t stageIndex) {
    static constexpr uint32_t kCodes[kHwDirtyStageCount] = {kHwStageCodeVertex,      kHwStageCodeFragment,
                                                            kHwStageCodeCompute,     kHwStageCodeGeometry,
                                                            kHwStageCodeTessControl, kHwStageCodeTessEval};
    StageParams p{};
    if (stageIndex >= kHwDirtyStageCount || !stageParams(hw, kCodes[stageIndex], &p) || !p.shader || !p.shader->desc)
        return;
    if (!(p.shader->flags & kHwShaderUavConstants)) return;
    const HwUavConstantTable& table = p.shader->desc->uavConstants;
    if (!table.valid || !table.count || !table.entries) return;
    const HwUavConstantMap& map = hw->draw.uavConstantMap;
    for (uint32_t i = 0; i < table.count && i < kHwUavMapEntries; ++i) {
        const HwUavConstantEntry& e = table.entries[i];
        if (!e.valueCount) continue;
        uint32_t reg = p.base + table.firstRegister + 4 * e.offset;
        // The entry's count of values at most; a chain that ends or leaves
        // the values sooner stops there.
        int32_t at = map.first[stageIndex * kHwUavMapEntries + i];
        for (uint32_t n = 0; n < e.valueCount && at >= 0 && uint32_t(at) < map.valueCount; ++n) {
            const uint32_t words[4] = {map.values[at].value, 0, 0, 0};
            writeInline(hw, p.block, reg, words, 4);
            reg += 4;
            at = map.values[at].next;
        }
    }
}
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
    const HwShaderDescriptor* desc = p.shader->desc;
    const PatchState& patch = context->state.patch;
    if (generatedShader(context, kStageTessControl, kGlTessControlShader)) {
        ProgramObject* program = nullptr;
        getActiveStageProgram(context, &program, kStageTessControl);
        if (const ProgramLinkInfo* link = program->linkInfo) {
            writeTessLevel(hw, p, link, "inner_tess_level", patch.defaultInnerLevel, 2);
            writeTessLevel(hw, p, link, "outer_tess_level", patch.defaultOuterLevel, 4);
        }
    }
    // Any control stage that reads the patch's vertex count gets it.
    if (desc->patchVertices) {
        const uint32_t vertices = patch.vertices;
        writeInline(hw, p.block, p.base + desc->patchSizeRegister, &vertices, 1);
    }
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

namespace {

// Word w of a stage's constant range: from the GPU buffer for ranges past
// the first three, else from the range's CPU data; 0 past either.
uint32_t rangeWord(HwContext* hw, const HwConstantBinding& b, uint32_t block, uint32_t w) {
    if (block > 2 && b.resource) {
        if (uint64_t(b.offset) + 4ull * (w + 1) > b.resource->Width) return 0;
        uint64_t address = 0;
        RMARG_LOCK_V7Q lock{};
        lock.pResource = b.resource;
        lock.AccessFlags = RM_LOCK_READ_ONLY;
        lock.pAddress = &address;
        if (rmLock_v7q(&hw->part.server, &lock) != CORE_OK || !address) return 0;
        uint32_t value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(uintptr_t(address)) + b.offset + 4 * w, 4);
        RMARG_UNLOCK_V7Q unlock{};
        unlock.pResource = b.resource;
        unlock.AccessFlags = RM_LOCK_READ_ONLY;
        rmUnlock_v7q(&hw->part.server, &unlock);
        return value;
    }
    return b.data && w < b.dwords ? b.data[w] : 0;
}

// Width, height, depth and level count of the view of texture slot `slot`
// of a stage.
void unitSize(const HwContext* hw, uint32_t stage, uint32_t slot, uint32_t size[4]) {
    size[0] = size[1] = size[2] = size[3] = 0;
    const HwStageTextures& list = hw->textureUnits.stages[stage];
    const uint32_t u = slot < kHwStageTextureSlots ? list.slotUnits[slot] : kHwTextureUnits;
    const RM_VIEW_V7Q* v = u < kHwTextureUnits ? hw->textureUnits.views[u] : nullptr;
    const RM_RESOURCE_V7Q* r = v ? v->pResource : nullptr;
    if (!r) return;
    const uint32_t s = r->MipLevels ? v->FirstSubresource % r->MipLevels : 0;
    size[0] = r->Width >> s;
    size[1] = r->Height >> s;
    size[2] = r->Depth >> s;
    size[3] = v->MipCount;
}

}  // namespace

namespace {

// The storage of the program's bank `block` for the stage, made again
// (its content kept) when it is missing or holds fewer dwords than the
// shader reads there; null when it cannot be made.
UniformStorage* builtinBlockStorage(GLContext* context, HwContext* hw, const StageParams& p, uint32_t stageCode,
                                    ProgramObject* program, uint32_t block) {
    if (!program || block >= kProgramStorageSlots || block >= kHwConstantSlots) return nullptr;
    UniformStorageHolder* q = program->uniformHolders[p.index][block];
    const UniformStorage* held = q ? q->storage : nullptr;
    if (hwStorageTooSmall(held, held ? held->byteSize : 0, p.shader->desc->constantSlots[block].count)) {
        if (!hwGrowStageStorage(context, program, hwProgramOf(program), block, stageCode)) return nullptr;
        q = program->uniformHolders[p.index][block];
        if (!q || !q->storage) return nullptr;
        q->changed |= HOLDER_CONTENTS_CHANGED;
        stmCollectShaderResourceUsage_v7q(&hw->part.server, p.shader);
    }
    return q ? q->storage : nullptr;
}

}  // namespace

uint32_t hwRefreshBuiltinUniforms(GLContext* context, HwContext* hw, uint32_t stageCode) {
    StageParams p{};
    if (!stageParams(hw, stageCode, &p) || !p.shader || !p.shader->desc) return 0;
    const HwShaderDescriptor* desc = p.shader->desc;
    const HwBuiltinList& list = desc->builtins;
    if (!list.entries) return 0;
    ProgramObject* program = nullptr;
    bool blocks = false;
    for (uint32_t i = 0; i < list.count && !blocks; ++i) blocks = list.entries[i].inBlock != 0;
    if (blocks && context) getActiveStageProgram(context, &program, p.index);
    uint32_t changed = 0;
    // Where the entry's values go: the CPU constant copy, or the storage of
    // its block (with its dirty bytes).
    uint32_t* target = nullptr;
    uint8_t* targetDirty = nullptr;
    uint64_t targetCount = 0;
    // Stores one value; entries never write past their copy.
    const auto store = [&](const HwBuiltinEntry& e, uint32_t k, uint32_t value) {
        const uint64_t at = uint64_t(e.destination) + k;
        if (!target || at >= targetCount || target[at] == value) return;
        target[at] = value;
        if (targetDirty) targetDirty[at] = 1;
        changed = 1;
    };
    const uint32_t* driver = hw->draw.driverValues;
    constexpr uint32_t kDriverValues = sizeof hw->draw.driverValues / sizeof *hw->draw.driverValues;
    uint32_t boundBlocks = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        const HwBuiltinEntry& e = list.entries[i];
        if (e.inBlock) {
            UniformStorage* storage = builtinBlockStorage(context, hw, p, stageCode, program, e.block);
            target = storage ? storage->words : nullptr;
            targetDirty = storage ? storage->dirty : nullptr;
            targetCount = storage ? storage->byteSize / 4 : 0;
            if (storage) boundBlocks |= 1u << e.block;
        } else {
            target = list.values;
            targetDirty = nullptr;
            targetCount = list.values ? list.valueCount : 0;
        }
        switch (e.kind) {
        case kHwBuiltinBufferWord: {
            if (desc->shaderModelMajor < kHwFirstNewStyleModel && e.index >= kHwBuiltinUnitSizeFirst &&
                e.index <= kHwBuiltinUnitSizeLast) {
                uint32_t size[4];
                unitSize(hw, p.index, e.index - kHwBuiltinUnitSizeFirst, size);
                for (uint32_t k = 0; k < e.count && e.component + k < 4; ++k) store(e, k, size[e.component + k]);
                break;
            }
            if (e.block >= kHwConstantSlots) break;
            const HwConstantBinding& b = hw->draw.constantBindings[p.index][e.block];
            const uint32_t w = e.component | e.index * 4;
            for (uint32_t k = 0; k < e.count; ++k) store(e, k, rangeWord(hw, b, e.block, w + k));
            break;
        }
        case kHwBuiltinDriverWord:
            if (e.count) store(e, 0, driver[0]);
            break;
        case kHwBuiltinClipPlanes: {
            // Four words for each enabled plane, as far as the entry reaches.
            const uint32_t enabled = context ? context->state.enables.clipPlaneMask & 0x3F : 0;
            uint32_t k = 0;
            for (uint32_t plane = 0; plane < 6 && k < e.count; ++plane) {
                if (!(enabled >> plane & 1)) continue;
                for (uint32_t c = 0; c < 4 && k < e.count; ++c, ++k)
                    store(e, k, hwFloatBits(context->state.transform.clipPlanes[plane][c]));
            }
            break;
        }
        case kHwBuiltinDriverPair:
            for (uint32_t k = 0; k < 2 && k < e.count && e.index + k < kDriverValues; ++k)
                store(e, k, driver[e.index + k]);
            break;
        case kHwBuiltinImageSize: {
            uint32_t info[3];
            hwLookupImageInfo(context, hw, p.index, e.index, info);
            for (uint32_t k = 0; k < 3 && k < e.count; ++k) store(e, k, info[k]);
            break;
        }
        case kHwBuiltinDriverFloat:
            if (e.index >= kDriverValues) break;
            store(e, 0, hwFloatBits(float(driver[e.index])));
            store(e, 1, driver[e.index] & 0xFFFF);
            break;
        default: break;
        }
    }
    // The blocks go to the chip with the stage's next constants.
    for (uint32_t b = 0; b < kHwConstantSlots; ++b)
        if (boundBlocks >> b & 1) hwBindStageStorage(context, hw, program, b, p.index);
    return changed;
}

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
