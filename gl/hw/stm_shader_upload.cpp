// Making an instance's EU code resident: a GPU buffer per instance filled
// from a staging copy, the code-change command that tells the stage unit,
// and the L2 invalidation where the instruction cache goes through L2. The
// server's shader state lives here too: the default stage constant-buffer
// descriptor and the pool of internal buffers the stages draw from.
#include <cstring>

#include "core/chip/hwm_cmd_space.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/scm_interface.h"
#include "gl/hw/stm_shader.h"

namespace {

// The stage constant-buffer descriptor of a stage without its own buffer:
// 4096 entries at 29, and the fixed layout words.
constexpr uint32_t kDefaultCbDescriptor[STM_DEFAULT_CB_WORDS] = {0x00000000, 0x000E9000, 0x02004000,
                                                                 0x00000002, 0x00000000, 0x00080688};
static_assert((kDefaultCbDescriptor[1] & 0x7FFF) == 4096 && (kDefaultCbDescriptor[1] >> 15 & 0x7FFF) == 29);

// Buffers are made of bytes in the 8-bit format, in video memory (code,
// internal buffers) or system memory (the staging copy).
constexpr uint32_t kByteFormat = 178;
constexpr uint32_t kPoolVideo = 6;
constexpr uint32_t kCreationWord = 8;
constexpr uint64_t kStagingUsage = 0x100;
constexpr uint64_t kPixelCodeUsage = 1ull << 12;
constexpr uint64_t kStageCodeUsage = 1ull << 11;
constexpr uint32_t kInternalBufferBytes = 0x1D0000;
// The code buffer carries 8 bytes past the code, which the simulator hook
// fills with an end mark.
constexpr uint32_t kCodeTailBytes = 8;
constexpr uint64_t kCodeEndMark = 0xFFFFFFFFFFFFFFFFull;

// The code-change command by shader type (0xFFFA upwards).
constexpr uint32_t kCodeChangeCmd[6] = {0x91800000, 0x91800000, 0x91800000, 0x91800000, 0x91800000, 0x94804000};
constexpr uint32_t codeChange(uint32_t block, uint32_t subUnit) { return 9u << 28 | block << 23 | subUnit << 14; }
static_assert(kCodeChangeCmd[0] == codeChange(3, 0) && kCodeChangeCmd[5] == codeChange(9, 1));

// Words of the own reservation of an upload without a caller's pointer, and
// its allocation-list entries.
constexpr uint32_t kOwnSpaceWords = 20;
constexpr uint32_t kOwnSpaceEntries = 152;
// The L2 invalidation of one allocation takes up to 30 more.
constexpr uint32_t kL2InvalidationWords = 30;

bool knownType(uint32_t type) { return type >= kStmShaderCompute && type <= kStmShaderPixel; }

// The stage slot of the internal buffers: vertex and compute share one.
uint32_t internalSlot(uint32_t type) {
    switch (type) {
    case kStmShaderVertex:
    case kStmShaderCompute: return 0;
    case kStmShaderHull: return 1;
    case kStmShaderDomain: return 2;
    case kStmShaderGeometry: return 3;
    default: return 4;
    }
}

struct BufferRequest {
    uint32_t pool;
    uint32_t bytes;
    uint64_t usage;
    uint64_t misc;
};

// A one-level byte buffer; its record memory is freed again when the
// creation fails.
CORE_STATUS createBuffer(CIL2Server_v7q* server, const BufferRequest& q, RM_RESOURCE_V7Q** out) {
    *out = nullptr;
    RMARG_CALC_V7Q calc{0, q.usage, q.misc, 1, 1, RESOURCE_DIMENSION_BUFFER, kByteFormat, 0};
    const uint32_t size = rmCalcPrivateResourceSize_v7q(server, &calc);
    void* memory = nullptr;
    if (size == 0 || osAllocMem(size, coreTag("DVY0"), &memory) != 0 || !memory) return CORE_ERR_OUT_OF_MEMORY;
    auto* r = static_cast<RM_RESOURCE_V7Q*>(memory);
    r->Pool = q.pool;
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = q.bytes;
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Usage = q.usage;
    r->MiscFlags = q.misc;
    r->Format = Hw_Surf_Format(kByteFormat);
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    create.AllocationWord = kCreationWord;
    const CORE_STATUS status = rmCreateResource_v7q(server, &create);
    if (status != CORE_OK) {
        rmDestroyResource_v7q(server, r);
        osFreeMem(r);
        return coreFailed(status) ? status : CORE_ERR_FAILED;
    }
    *out = r;
    return CORE_OK;
}

// The moves the back end left for the driver get their values in the
// staging copy: the entry names the 128-bit code word and whether the move is
// the first or second instruction of its group, whose immediate is the low
// 32 bits of that half.
constexpr uint32_t kAlphaReferenceKind = 4;
// The pattern kill's origin: the first entry takes x, the second y.
constexpr uint32_t kPatternOriginKind = 15;
// The line stipple's kill: the first entry takes the factor, the second the
// pattern.
constexpr uint32_t kLineStippleKind = 17;
// A user clip plane's coefficient: the entry's kind byte is 4 x the plane's
// place among the planes the instance applies + the coefficient.
constexpr uint32_t kClipPlaneKind = 5;
// A viewport's half size for a geometry instance's line distance: the
// entry's kind byte is 2 x the viewport + the axis.
constexpr uint32_t kViewportHalfKind = 19;
constexpr uint8_t kSecondInGroup = 0x08;  // ScmDescExtraEntry::low
constexpr uint32_t kCodeWordBytes = 16, kHalfBytes = 8;

void fillCodePatches(uint8_t* code, const STM_SHADER_INSTANCE_V7Q* s) {
    uint32_t origins = 0, stipples = 0;
    for (uint32_t i = 0; s->desc.extraTable && i < s->desc.extraCount; ++i) {
        const ScmDescExtraEntry& e = s->desc.extraTable[i];
        uint32_t value = 0;
        if (e.words[0] == kAlphaReferenceKind)
            value = s->alphaReference;
        else if (e.words[0] == kPatternOriginKind)
            value = s->bitmapOrigin[origins++ & 1];
        else if (e.words[0] == kLineStippleKind)
            value = s->lineStipple[stipples++ & 1];
        else if (e.words[0] == kClipPlaneKind && e.b1 < 4 * STM_CLIP_PLANES)
            value = s->clipPlanes[e.b1 >> 2][e.b1 & 3];
        else if (e.words[0] == kViewportHalfKind && e.b1 < 2 * STM_VIEWPORTS)
            value = s->viewportHalves[e.b1 >> 1][e.b1 & 1];
        else
            continue;
        const uint64_t at = uint64_t(e.words[2]) * kCodeWordBytes + ((e.low & kSecondInGroup) ? kHalfBytes : 0);
        // An entry outside the code names nothing the driver may write.
        if (at + sizeof value > s->desc.codeSize) continue;
        std::memcpy(code + at, &value, sizeof value);
    }
}

// The staging copy holds the instance's current code, the driver's values in
// the moves the back end left for them.
CORE_STATUS refreshStaging(CIL2Server_v7q* server, RM_RESOURCE_V7Q* staging, const STM_SHADER_INSTANCE_V7Q* s) {
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = staging;
    lock.AccessFlags = RM_LOCK_WRITE;
    lock.pAddress = &address;
    CORE_STATUS status = rmLock_v7q(server, &lock);
    if (status != CORE_OK) return status;
    auto* to = reinterpret_cast<uint8_t*>(uintptr_t(address));
    std::memcpy(to, s->desc.code, s->desc.codeSize);
    std::memset(to + s->desc.codeSize, 0, kCodeTailBytes);
    fillCodePatches(to, s);
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = staging;
    unlock.AccessFlags = RM_LOCK_WRITE;
    return rmUnlock_v7q(server, &unlock);
}

// The instance's code and staging buffers, both made anew. An instance that
// brings new code (the back end rebuilt it) leaves its old ones whatever
// their size: commands already queued may still read them (earlier draws run
// the old code, the copy that filled the code buffer reads the staging
// copy), and a CPU write into either would have to submit those commands and
// wait for them. The memory manager keeps the old storage until the commands
// that name it have run. Both or neither: a code buffer without code in it
// would pass for an uploaded one.
CORE_STATUS takeFreshBuffers(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* s, uint32_t type, uint32_t bytes) {
    const uint64_t misc = type == kStmShaderPixel ? kPixelCodeUsage : kStageCodeUsage;
    RM_RESOURCE_V7Q* code = nullptr;
    RM_RESOURCE_V7Q* staging = nullptr;
    CORE_STATUS status = createBuffer(server, BufferRequest{kPoolVideo, bytes, 0, misc}, &code);
    if (status != CORE_OK) return status;
    status = createBuffer(server, BufferRequest{RM_POOL_SYSTEM, bytes, kStagingUsage, 0}, &staging);
    if (status != CORE_OK) {
        stmReleaseByteBuffer_v7q(server, &code);
        return status;
    }
    stmReleaseByteBuffer_v7q(server, &s->pCodeResource);
    stmReleaseByteBuffer_v7q(server, &s->pStagingResource);
    s->pCodeResource = code;
    s->pStagingResource = staging;
    return CORE_OK;
}

// The staging copy's code into the code buffer by the GPU, recorded among
// the commands: draws queued before it run what the buffer held, later ones
// the new code, and no CPU maps the code buffer (which the CPU may not reach
// at all, and whose linear shadow would have to be filled by the GPU first
// and then waited for).
CORE_STATUS copyToCodeBuffer(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* s, uint32_t** pos) {
    RMARG_BUFFERBLT_V7Q copy{};
    copy.pSrc = s->pStagingResource;
    copy.pDst = s->pCodeResource;
    copy.size = uint32_t(s->desc.codeSize);
    copy.gpuOnly = 1;
    return rmBufferBlt_v7q(server, &copy, pos);
}

// The simulator reads past the code until it meets the end mark.
CORE_STATUS markCodeEnd(CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* s) {
    MM_ALLOCATION_V7Q* a = s->pCodeResource->pAllocation;
    if (!a || !a->hAllocation) return CORE_OK;
    MMARG_LOCK lock{};
    lock.allocation = a->hAllocation;
    lock.flagsL = 2;
    CORE_STATUS status = mmLock_v7q(server, &lock);
    if (status != CORE_OK) return status;
    std::memcpy(reinterpret_cast<uint8_t*>(uintptr_t(lock.cpuAddress)) + s->desc.codeSize, &kCodeEndMark,
                sizeof kCodeEndMark);
    __SvcAllocation* handle = a->hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    return mmUnlock_v7q(server, &unlock);
}

}  // namespace

extern "C" {

CORE_STATUS stmInitShaderServerState_v7q(CIL2Server_v7q* server) {
    if (!server) return CORE_ERR_FAILED;
    STM_SHADER_SERVER_STATE_V7Q& st = server->shader;
    std::memcpy(st.defaultCbDescriptor, kDefaultCbDescriptor, sizeof kDefaultCbDescriptor);
    for (RM_RESOURCE_V7Q*& slot : st.stageInternal) slot = nullptr;
    st.poolUsed = 0;
    return CORE_OK;
}

CORE_STATUS stmDestroyShaderServerState_v7q(CIL2Server_v7q* server) {
    if (!server) return CORE_ERR_FAILED;
    STM_SHADER_SERVER_STATE_V7Q& st = server->shader;
    for (RM_RESOURCE_V7Q*& buffer : st.pool) {
        if (!buffer) continue;
        const CORE_STATUS status = rmDestroyResource_v7q(server, buffer);
        if (coreFailed(status)) return status;
        osFreeMem(buffer);
        buffer = nullptr;
    }
    for (RM_RESOURCE_V7Q*& slot : st.stageInternal) slot = nullptr;
    st.poolUsed = 0;
    return CORE_OK;
}

CORE_STATUS stmGetStageInternalResource_v7q(CIL2Server_v7q* server, uint32_t shaderType, RM_RESOURCE_V7Q** out) {
    if (!server || !out) return CORE_ERR_FAILED;
    STM_SHADER_SERVER_STATE_V7Q& st = server->shader;
    const bool known = knownType(shaderType);
    if (known && st.stageInternal[internalSlot(shaderType)]) {
        *out = st.stageInternal[internalSlot(shaderType)];
        return CORE_OK;
    }
    int32_t pick = -1;
    switch (st.poolUsed & 7) {
    case 0: pick = 0; break;
    case 1: pick = 1; break;
    case 3: pick = 2; break;
    default: break;
    }
    RM_RESOURCE_V7Q* buffer = nullptr;
    if (pick >= 0) {
        if (!st.pool[pick]) {
            const CORE_STATUS status =
                createBuffer(server, BufferRequest{kPoolVideo, kInternalBufferBytes, 0, 0}, &st.pool[pick]);
            if (status != CORE_OK) return status;
        }
        st.poolUsed = uint8_t(st.poolUsed | 1u << pick);
        buffer = st.pool[pick];
    }
    if (known) st.stageInternal[internalSlot(shaderType)] = buffer;
    *out = buffer;
    return CORE_OK;
}

void stmWriteStageUnitCmd_v7q(CIL2Server_v7q*, uint32_t shaderType, uint32_t** pos) {
    if (!pos || !*pos) return;
    const uint32_t type = knownType(shaderType) ? shaderType : kStmShaderVertex;
    *(*pos)++ = kCodeChangeCmd[type - kStmShaderCompute];
}

CORE_STATUS stmUploadShaderCode_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* s, uint32_t** pos) {
    if (!server || !s) return CORE_ERR_FAILED;
    // A failed compile leaves no code: nothing may be made from it.
    if (!s->desc.code || s->desc.codeSize == 0 || s->desc.codeSize > UINT32_MAX - kCodeTailBytes) return kStmNoCode;
    const bool newCode = (stmFlagByte(s, 3) & 0x02) != 0;
    if (s->pCodeResource && !newCode) return CORE_OK;
    // New code reaches the stage through the instruction cache either way.
    const bool invalidateL2 = s->pCodeResource && server->options.IcL2Cacheable != 0;
    const uint32_t type = stmShaderType(s);
    CORE_STATUS status = takeFreshBuffers(server, s, type, uint32_t(s->desc.codeSize) + kCodeTailBytes);
    if (status != CORE_OK) return status;
    // Fresh buffers: no command names the staging copy the CPU writes.
    status = refreshStaging(server, s->pStagingResource, s);
    if (status == CORE_OK) status = copyToCodeBuffer(server, s, pos);
    if (status != CORE_OK) {
        // No buffer is left behind that would pass for the code uploaded.
        stmReleaseByteBuffer_v7q(server, &s->pCodeResource);
        stmReleaseByteBuffer_v7q(server, &s->pStagingResource);
        return coreFailed(status) ? status : CORE_ERR_FAILED;
    }

    HwmCmdSpace space(server, pos, kOwnSpaceWords + (invalidateL2 ? kL2InvalidationWords : 0), kOwnSpaceEntries);
    if (!space.ok()) return CORE_ERR_FAILED;
    stmWriteStageUnitCmd_v7q(server, type, space.pos());
    if (invalidateL2 && s->pCodeResource->pAllocation)
        rmInvalidateL2CacheAllocation_v7q(server, s->pCodeResource->pAllocation, space.pos(), 4, 0);
    space.commit();
    if (pfnCModelFlushEngine) return markCodeEnd(server, s);
    return CORE_OK;
}

CORE_STATUS stmCreateByteBuffer_v7q(CIL2Server_v7q* server, uint32_t pool, uint32_t bytes, uint64_t usage,
                                    uint64_t misc, RM_RESOURCE_V7Q** out) {
    if (!server || !out) return CORE_ERR_FAILED;
    return createBuffer(server, BufferRequest{pool, bytes, usage, misc}, out);
}

void stmReleaseByteBuffer_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q** buffer) {
    if (!buffer || !*buffer) return;
    if (server) rmDestroyResource_v7q(server, *buffer);
    osFreeMem(*buffer);
    *buffer = nullptr;
}

CORE_STATUS stmDeleteShaderCompileInfo_v7q(CIL2Server_v7q*, ScmClientInfo* client, STM_SHADER_INSTANCE_V7Q* instance,
                                           ScmDataStruct* dataStruct) {
    if (dataStruct) {
        ScmReleaseRequest request{client, nullptr, dataStruct, nullptr};
        if (scmDeleteShaderInfo) scmDeleteShaderInfo(&request);
        return CORE_OK;
    }
    if (!instance) return CORE_OK;
    ScmReleaseRequest request{client, &instance->desc, nullptr, static_cast<ScmShaderInfo*>(instance->pShaderInfo)};
    if (scmDeleteInstanceInfo) scmDeleteInstanceInfo(&request);
    return CORE_OK;
}

}  // extern "C"
