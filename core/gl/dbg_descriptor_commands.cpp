// Debug commands that place descriptors: the descriptor ranges of every
// stage, buffers bound as unordered-access views by name, buffer addresses
// patched into constant buffers, and the forced wait on the 3D back end.
#include <cstring>
#include <iterator>

#include "core/chip/blt_2d.h"
#include "core/chip/blt_cpu.h"
#include "core/chip/cmd_words.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/gl/dbg_command_internal.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace dbg {

namespace {

// Descriptors of the register file shared by the stages.
constexpr uint32_t kUavDescriptors = 128;
constexpr uint32_t kTexSamplerDescriptors = 192;
constexpr uint32_t kDrainDwords = 12;

// Registers of a stage's UAV binding: the descriptor-type nibbles (eight
// slots a register), the typed bits and the enable bits (32 a register).
struct UavBindRegs {
    HwRegister type, typed, enable;
};
constexpr UavBindRegs kGeometryUavRegs{hwreg::Eu_Uav_Type, hwreg::Eu_Uav_Typed, hwreg::Eu_Uav_Enable};
constexpr UavBindRegs kPixelUavRegs{hwreg::Ps_Uav_Type, hwreg::Ps_Uav_Typed, hwreg::Ps_Uav_Enable};
static_assert(cmdRegWriteMasked(kGeometryUavRegs.type) == 0x4180FA02 &&
              cmdRegWriteMasked(kGeometryUavRegs.typed) == 0x41813A02 &&
              cmdRegWriteMasked(kGeometryUavRegs.enable) == 0x4180EA02 &&
              cmdRegWriteMasked(kPixelUavRegs.type) == 0x44802E02 &&
              cmdRegWriteMasked(kPixelUavRegs.typed) == 0x44804E02 &&
              cmdRegWriteMasked(kPixelUavRegs.enable) == 0x44802602 &&
              cmdRegWrite(hwreg::Uav_Descriptor.at(1), 8) == 0x44008008);

// The UAV window's first and end descriptor in the two global EU registers
// (bits 20-27), above the constant bases the constant-buffer commands place.
constexpr uint32_t kUavWindowShift = 20;

// Cache usages of a UAV binding.
constexpr uint32_t kUavUsageGeometry = 32;
constexpr uint32_t kUavUsagePixel = 33;

struct Stage {
    const char* name;
    uint32_t uavSlot;  // into stageUav (VS and CS share one range)
    uint32_t context;  // STM_CONTEXT_*
    bool pixel;
};
constexpr Stage kStages[] = {
    {"VS", 0, STM_CONTEXT_3D, false}, {"CS", 0, STM_CONTEXT_COMPUTE, false}, {"HS", 1, STM_CONTEXT_3D, false},
    {"DS", 2, STM_CONTEXT_3D, false}, {"GS", 3, STM_CONTEXT_3D, false},      {"PS", 0, STM_CONTEXT_3D, true},
};

const Stage* stageNamed(const char* name) {
    for (const Stage& s : kStages)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

DBG_NAMED_BUFFER_V7Q* namedBuffer(Ctx& c, const char* name) {
    return static_cast<DBG_NAMED_BUFFER_V7Q*>(utlNameTableLookup(&c.dbg.names, name));
}

uint32_t window(uint32_t base, uint32_t count) { return (base & 0xFF) | (count & 0xFF) << 8; }

void put(HwmCmdSpace& space, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) space.put(w);
}

// Patch slot of an allocation: the kind it was allocated for.
uint32_t patchKind(const MM_ALLOCATION_V7Q& a) { return a.usage < MM_SLOT_KINDS ? a.usage : 0; }

// ---- The untyped form's shadow: the buffer in the layout the shader
// expects, made once per layout and kept with the named buffer.

void destroyShadow(CIL2Server_v7q* server, DBG_NAMED_BUFFER_V7Q& b) {
    if (!b.shadow) return;
    rmDestroyResource_v7q(server, b.shadow);
    osFreeMem(b.shadow);
    b.shadow = nullptr;
}

// A structured buffer of the source's size; "horz" keeps elements one after
// the other, any other layout stores them in the tiled 32-element groups.
RM_RESOURCE_V7Q* createShadow(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* source, bool horizontal, uint32_t stride) {
    const uint64_t flags = RM_FLAG_STRUCTURED | (horizontal ? uint64_t(RM_FLAG_FORCE_LINEAR) : uint64_t(RM_FLAG_TILED));
    const uint64_t usage = RM_USAGE_SHADER_RESOURCE;
    RMARG_CALC_V7Q calc{flags, usage, 0, 1, 1, RESOURCE_DIMENSION_BUFFER, uint32_t(source->Format), 0};
    const uint32_t size = rmCalcPrivateResourceSize_v7q(server, &calc);
    void* block = nullptr;
    if (osAllocMem(size, coreTag("DVY0"), &block) != OS_OK) return nullptr;
    auto* r = static_cast<RM_RESOURCE_V7Q*>(block);
    r->Pool = 4;
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = source->Width;
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = 1;
    // Grouped layouts need an element size; without one the element is a
    // dword.
    r->StructureStride = stride ? stride : 4;
    r->Flags = flags | RM_FLAG_UAV;
    r->Usage = usage;
    r->Format = source->Format;
    RMARG_CREATERESOURCE_V7Q arg{};
    arg.pResource = r;
    if (coreFailed(rmCreateResource_v7q(server, &arg))) {
        rmDestroyResource_v7q(server, r);
        osFreeMem(r);
        return nullptr;
    }
    RMARG_BUFFERBLT_V7Q copy{};
    copy.pSrc = const_cast<RM_RESOURCE_V7Q*>(source);
    copy.pDst = r;
    copy.size = source->Width;
    rmiBufferCpuBlt_v7q(server, &copy, nullptr);
    return r;
}

// The resource a binding reads: the buffer, or for the untyped form its
// shadow in the requested layout.
RM_RESOURCE_V7Q* untypedTarget(CIL2Server_v7q* server, DBG_NAMED_BUFFER_V7Q& b, bool horizontal, uint32_t stride) {
    const uint32_t layout = horizontal ? DBG_LAYOUT_HORIZONTAL : DBG_LAYOUT_GROUPED;
    if (stride) {
        b.elementStride = stride;
        b.resource->StructureStride = stride;
    }
    if (b.shadow && b.shadowLayout == layout) {
        if (stride) b.shadow->StructureStride = stride;
        return b.shadow;
    }
    destroyShadow(server, b);
    b.shadow = createShadow(server, b.resource, horizontal, b.elementStride);
    b.shadowLayout = b.shadow ? layout : 0;
    return b.shadow;
}

void bindUav(Ctx& c, bool untyped) {
    CIL2Server_v7q* server = c.server;
    const Stage* stage = stageNamed(c.a(1));
    DBG_NAMED_BUFFER_V7Q* b = namedBuffer(c, c.a(2));
    if (!stage || !b || !b->resource || !server->pService) return;
    // The slot is written with a one-character prefix ("u3").
    const uint32_t n = c.a(3)[0] ? uint32_t(std::strtoul(c.a(3) + 1, nullptr, 10)) : 0;
    RM_RESOURCE_V7Q* target = b->resource;
    bool typed = b->typed != 0;
    if (untyped) {
        // a4 the element stride, a5 the layout word.
        const bool horz = std::strcmp(c.line.a5Text, "horz") == 0;
        target = untypedTarget(server, *b, horz, c.num(4));
        if (!target) return;
        typed = horz;
    }
    DBG_STATE_V7Q& d = c.dbg;
    const uint32_t stageBase = stage->pixel ? 0 : d.stageUav[stage->uavSlot][0];
    const uint32_t i = stage->pixel ? n : stageBase + n - d.uavDescBase;
    if (i >= kUavDescriptors) return;  // no such descriptor: nothing to bind
    const UavBindRegs& regs = stage->pixel ? kPixelUavRegs : kGeometryUavRegs;

    stmCsSwitchToContext_v7q(server, nullptr, stage->context);
    // The switch may flush; it writes before the binding's own words.
    rmResourceCacheUsageSwitch(server, target, stage->pixel ? kUavUsagePixel : kUavUsageGeometry, 0, 1, nullptr, 1, 0);
    MM_ALLOCATION_V7Q& alloc = target->pAllocation[0];
    HwmCmdSpace space(server, nullptr, 50, 1, 1);
    if (!space.ok()) return;
    const uint32_t nibble = (i & 7) * 4;
    const uint32_t bit = 1u << (i & 31);
    put(space, {cmdRegWriteMasked(regs.type.next(i / 8)), (b->descriptorType & 0xF) << nibble, 0xFu << nibble});
    put(space, {cmdRegWriteMasked(regs.typed.next(i / 32)), typed ? bit : 0u, bit});
    put(space, {cmdRegWriteMasked(regs.enable.next(i / 32)), bit, bit});
    space.put(cmdRegWrite(hwreg::Uav_Descriptor.at(n + stageBase), 8));
    // Descriptor word 0 carries the address (relocated at submission) with
    // the high address byte above it; the others are the buffer's.
    hwmPutAddress(server, space.pos(), &alloc, 0, patchKind(alloc), true);
    space.put(hwmAddressHighByte(&alloc) | uint32_t(b->descriptor[0] >> 32 & ~0xFFull));
    for (uint32_t w = 1; w < 4; ++w) put(space, {uint32_t(b->descriptor[w]), uint32_t(b->descriptor[w] >> 32)});
    space.commit(true);
}

// Writes the source's address (8 bytes) or range (4 bytes) into the
// constant buffer at dword a2 with a 2D copy from data in the command
// buffer; the address word is relocated at submission.
void patchConstantBuffer(Ctx& c, bool address) {
    CIL2Server_v7q* server = c.server;
    DBG_NAMED_BUFFER_V7Q* cb = namedBuffer(c, c.a(1));
    DBG_NAMED_BUFFER_V7Q* src = namedBuffer(c, c.a(3));
    if (!cb || !src || !cb->resource || !src->resource || !server->pService) return;
    const uint64_t offset = uint64_t(c.num(2)) * 4;
    const uint32_t bytes = address ? 8 : 4;
    if (offset + bytes > cb->resource->Width) return;
    MM_ALLOCATION_V7Q& from = src->resource->pAllocation[0];
    const uint64_t value = address ? from.desc.gpuAddress : src->resource->Width;
    uint8_t data[8];
    std::memcpy(data, &value, sizeof data);

    // One reservation holds the copy, so that the address word can be found
    // among the words it wrote.
    HwmCmdSpace space(server, nullptr, RM_2D_IMM_DWORDS + 1024, 9, 76);
    if (!space.ok()) return;
    uint32_t* start = space.at();
    RMARG_BUF2DBLT_V7Q copy{};
    copy.pSrcData = data;
    copy.flags = RM_2D_FLAG_IMMEDIATE;
    copy.pDstAlloc = &cb->resource->pAllocation[0];
    copy.dstOffset = uint32_t(offset);
    copy.size = bytes;
    if (coreFailed(rmiBuf2dBltImmData_v7q(server, &copy, space.pos()))) {
        space.commit();
        return;
    }
    if (address && from.hAllocation) {
        // The data follows the immediate-data command word and its two
        // rectangle words.
        constexpr uint32_t kDataAt = 3;
        for (uint32_t* p = start; p + kDataAt < space.at(); ++p) {
            if ((p[0] & ~RM_2D_PREDICATE_BIT & 0xFFFFF000u) != RM_2D_IMMEDIATE_WORD || p[kDataAt] != uint32_t(value))
                continue;
            CMARG_ADDALLOCATION arg{from.hAllocation, 0, SlotBase[patchKind(from)], patchKind(from), 0, p + kDataAt};
            cmAddAllocation(server->pService, &arg);
            break;
        }
    }
    space.commit(true);
}

}  // namespace

// Waits for the newest fence of the 3D back end's channel.
void cmdForceDWait(Ctx& c) {
    HWM_SYNC_FENCE_V7Q wait{};
    wait.code = HWM_SYNC_3D_BACK;
    wait.value = c.server->hwmFence.counter[kHwmSyncUnits[hwmSyncUnit(wait.code)].channel];
    hwmSendInternalWait_v7q(c.server, &wait, nullptr);
}

void releaseShadows(CIL2Server_v7q* server, DBG_STATE_V7Q& dbg) {
    for (uint32_t i = 0; i < dbg.names.count; ++i)
        if (auto* b = static_cast<DBG_NAMED_BUFFER_V7Q*>(dbg.names.entries[i].object)) destroyShadow(server, *b);
}

void cmdBindUsharp(Ctx& c) { bindUav(c, false); }
void cmdBindUsharpUntyped(Ctx& c) { bindUav(c, true); }
void cmdSetBufferAddrToCb(Ctx& c) { patchConstantBuffer(c, true); }
void cmdSetBufferRangeToCb(Ctx& c) { patchConstantBuffer(c, false); }

void cmdForceSetPsUsharpBase(Ctx& c) {
    const uint32_t u = c.num(1), e = c.num(2);
    DBG_STATE_V7Q& d = c.dbg;
    d.uavDescBase = u;
    for (auto& stage : d.stageUav) {
        stage[0] = u;
        stage[1] = e - u;
    }
    d.psUavCount = kUavDescriptors - e;
    CIL2Server_v7q* server = c.server;
    HwmCmdSpace space(server, nullptr, 72);
    if (!space.ok()) return;
    hwmDrain3DPipe(server, space.pos());
    put(space, {cmdRegWrite(hwreg::Uav_Window_Base0), u / 8, cmdRegWrite(hwreg::Uav_Window_Base1), e / 8});
    hwmDrain3DPipe(server, space.pos());
    // The UAV windows of the register file, beside the constant bases the
    // constant-buffer commands place higher in the same registers.
    put(space, {cmdRegWriteMasked(hwreg::Eu_Full_Glb), (u & 0xFF) << kUavWindowShift, 0xFFu << kUavWindowShift,
                cmdRegWriteMasked(hwreg::Eu_Glb_Cfg1), (e & 0xFF) << kUavWindowShift, 0xFFu << kUavWindowShift});
    for (uint32_t slot = 0; slot < std::size(d.stageUav); ++slot)
        put(space, {cmdRegWrite(hwreg::Eu_Uav_Window.at(slot)), window(u, e - u)});
    hwmDrain3DPipe(server, space.pos());
    put(space, {cmdRegWrite(hwreg::Ps_Uav_Window), (kUavDescriptors - e) & 0xFF});
    space.commit(true);
}

void cmdForceSetPsTssharpBase(Ctx& c) {
    const uint32_t t = c.num(1), p = c.num(2);
    const uint32_t geometryCount = (p - t) / 2;
    const uint32_t pixelCount = (kTexSamplerDescriptors - p) / 2;
    DBG_STATE_V7Q& d = c.dbg;
    d.texBase[0] = t;
    d.samplerBase[0] = t + geometryCount;
    d.texBase[1] = p;
    d.samplerBase[1] = p + pixelCount;
    CIL2Server_v7q* server = c.server;
    HwmCmdSpace space(server, nullptr, 2 * kDrainDwords + 24);
    if (!space.ok()) return;
    hwmDrain3DPipe(server, space.pos());
    const uint32_t cacheMode = (server->options.ForceCacheMode & 1) << 8;
    put(space, {cmdRegWrite(hwreg::Tu_0x00), t, cmdRegWrite(hwreg::Tu_Cache_Mode), p | cacheMode});
    // Windows A (textures) and B (samplers) of the four geometry stages.
    for (uint32_t stage = 0; stage < 4; ++stage) {
        put(space, {cmdRegWrite(hwreg::Tu_Window.at(2 * stage)), window(t, geometryCount)});
        put(space, {cmdRegWrite(hwreg::Tu_Window.at(2 * stage + 1)), window(t + geometryCount, geometryCount)});
    }
    hwmDrain3DPipe(server, space.pos());
    put(space, {cmdRegWrite(hwreg::Tu_Ps_Window.at(0)), window(p, pixelCount), cmdRegWrite(hwreg::Tu_Ps_Window.at(1)),
                window(p + pixelCount, pixelCount)});
    space.commit(true);
}

}  // namespace dbg
