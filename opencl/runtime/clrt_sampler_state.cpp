// Samplers' hardware words and border colours, the information escapes, the
// queue's collected register writes and the player command.
#include "opencl/runtime/clrt_sampler_state.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/chip/border_color.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/escape_channel.h"
#include "core/services/mm.h"
#include "core/services/svc_stubs.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t kSamplerStateBytes = 16;
constexpr uint32_t kEscapeGpuInfo = 26;
constexpr uint32_t kEscapeGpuTimestamp = 27;
constexpr uint32_t kDefaultGpuInfo = 350;
constexpr uint32_t kBorderUsage = 11;
constexpr uint8_t kBorderFlags = 0x80;

uint32_t addressCode(uint32_t mode) {
    switch (mode) {
    case CL_ADDRESS_NONE:
    case CL_ADDRESS_CLAMP_TO_EDGE: return 2;
    case CL_ADDRESS_CLAMP: return 3;
    case CL_ADDRESS_MIRRORED_REPEAT: return 1;
    default: return 0;  // CL_ADDRESS_REPEAT and anything else
    }
}

// A register field of the masked writes: {block, register, mask} on the 3D
// pipe and on the compute pipe (a mask of 0: no such field there).
struct RegisterField {
    const char* threeDRegister;
    const char* computeRegister;
    const char* field;
    uint16_t threeDBlock, threeDOffset;
    uint32_t threeDMask;
    uint16_t computeBlock, computeOffset;
    uint32_t computeMask;
};
constexpr RegisterField kRegisterFields[] = {
    {"Reg_T_Sampler_Vs_Group", "Reg_T_Sampler_Vs_Group", "Resource_Format", 10, 0x100, 0x7F000000, 10, 0x100,
     0x7F000000},
    {"Reg_Fs_Cfg", "Reg_Cs_Cfg", "And_V_Mask", 3, 8, 0x1, 14, 2, 0x1},
    {"Reg_Fs_Cfg", "Reg_Cs_Cfg", "Denorm_En", 3, 8, 0x20, 14, 2, 0x800},
    {"Reg_Eu_Full_Glb", "Reg_Eu_Full_Glb", "Thd_Slot_Size", 3, 0, 0x6, 14, 0, 0x6},
    {"Reg_Eu_Full_Glb", "Reg_Eu_Full_Glb", "Uav_Continue_Chk", 3, 0, 0x10, 14, 0, 0x10},
    {"Reg_Uav_Ctl", "Reg_Uav_Ctl", "Uav_Layout", 8, 0x19D, 0x20, 8, 0x1D, 0x20},
    {"Reg_Uav_Ctl", "Reg_Uav_Ctl", "L1cachable", 8, 0x19D, 0x400000, 8, 0x1D, 0x400000},
    {"Reg_Uav_Ctl", "Reg_Uav_Ctl", "L2cachable", 8, 0x19D, 0x800000, 8, 0x1D, 0x800000},
    {"Reg_Uav_Ctl", "Reg_Uav_Ctl", "Out_Of_Bound_Mode", 8, 0x19D, 0xC0, 8, 0x1D, 0},
    {"Reg_Tu_T_Sharp_Reg2", "Reg_Tu_T_Sharp_Reg2", "Res_Format", 10, 0x102, 0x1FF000, 10, 0x102, 0x1FF000},
};

// Registers repeated per index, and the distance between two of them.
uint32_t strideOf(const char* name) {
    if (strcasecmp(name, "Reg_Uav_Ctl") == 0) return 8;
    if (strcasecmp(name, "Reg_Tu_T_Sharp_Reg2") == 0) return 6;
    return 1;
}

// An escape on the device's own kernel device, through a service record
// made for it.
uint64_t informationEscape(ClDevice* device, uint32_t code, uint32_t bytes) {
    __ServiceRec service{};
    service.device = &device->svcDevice;
    uint64_t result = 0;
    _QV_ESCAPE_V7Q payload{};
    payload.magic = QV_ESCAPE_MAGIC;
    payload.subCode = code;
    payload.output = &result;
    payload.outputSize = bytes;
    CIL2ARG_ESCAPE escape{&service, 0, &payload, CIL2_ESCAPE_CHIP};
    CIL2Escape(&escape);
    return result;
}

uint32_t kernelHandle(const MM_ALLOCATION_V7Q* a) { return a->hAllocation ? a->hAllocation->id : 0; }

// The command queue a target names, or the device's internal queue.
ClDeviceQueue* targetQueue(void* target, ClDevice** device) {
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(target));
    ClObjectHandle* handle = cliHandleFindByWord(word, CLI_TYPE_QUEUE);
    if (handle && handle == target) {
        auto* queue = static_cast<ClCommandQueue*>(handle->impl);
        *device = queue->device;
        return queue->deviceQueue;
    }
    *device = static_cast<ClDevice*>(target);
    return (*device)->core ? (*device)->core->internalQueue : nullptr;
}

// A name the application's record points at, read with a bound.
bool readName(uint64_t address, char (&name)[CLRT_REGISTER_NAME_BYTES]) {
    if (!address) return false;
    const char* text = reinterpret_cast<const char*>(uintptr_t(address));
    const size_t n = strnlen(text, sizeof name - 1);
    std::memcpy(name, text, n);
    name[n] = 0;
    return true;
}

int serverSetting(ClDevice* device, ClDeviceQueue* queue, uint32_t code, uint32_t value) {
    CIL2Server_v7q* server = queue->server;
    switch (code) {
    case CLRT_PLAYER_USE_CPU_BLT: server->options.UseCPUBlt = value; return 1;
    case CLRT_PLAYER_MAX_WORK_GROUP:
        g_clrtSettings.maxWorkGroupSize = value;
        device->maxWorkGroupSize = value;
        for (uint64_t& size : device->maxWorkItemSizes) size = value;
        return 1;
    case CLRT_PLAYER_FORCE_3D: server->forceTo3D = value; return 1;
    case CLRT_PLAYER_DISPATCH_WORD: queue->dispatchWord = value; return 1;
    case CLRT_PLAYER_ACCEPTED_1:
    case CLRT_PLAYER_ACCEPTED_2:
    case CLRT_PLAYER_ACCEPTED_3:
    case CLRT_PLAYER_ACCEPTED_4: return 1;
    default: return -1;
    }
}

}  // namespace

extern "C" {

void clrtEncodeSampler(uint32_t state[4], const ClrtSamplerDesc* desc) {
    const uint32_t address = addressCode(desc->addressingMode);
    const uint32_t filter = desc->filterMode == CL_FILTER_LINEAR ? 1 : 0;
    state[0] = desc->normalizedCoords ? 0 : 1u << 27;
    state[1] = address << 16 | address << 19 | address << 22;
    state[2] = 0;
    state[3] = filter << 26 | filter << 28;
}

cl_int clrtCreateSampler(ClContext*, uint32_t deviceIndex, ClSampler* sampler) {
    auto* state = static_cast<uint32_t*>(std::calloc(1, kSamplerStateBytes));
    if (!state) return CL_OUT_OF_HOST_MEMORY;
    const ClrtSamplerDesc desc{sampler->normalizedCoords, sampler->addressingMode, sampler->filterMode};
    clrtEncodeSampler(state, &desc);
    sampler->deviceSamplers[deviceIndex] = state;
    return CL_SUCCESS;
}

cl_int clrtDestroySampler(ClContext*, uint32_t deviceIndex, ClSampler* sampler) {
    std::free(sampler->deviceSamplers[deviceIndex]);
    sampler->deviceSamplers[deviceIndex] = nullptr;
    return CL_SUCCESS;
}

cl_int clrtCreateBorderColours(ClDeviceQueue* queue) {
    static const float kColours[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 1.0f}};
    for (int i = 0; i < 2; ++i) {
        MM_ALLOCATION_V7Q& record = queue->borderColour[i];
        if (record.hAllocation) continue;
        MMARG_ALLOC_V7Q arg{};
        arg.size = sizeof(STM_BORDERCOLOR_DESC_V7Q);
        arg.flagsA = kBorderFlags;
        arg.usage = kBorderUsage;
        arg.allocation = &record;
        arg.range = MM_RANGE_NONE;
        if (mmAlloc_v7q(queue->server, &arg) != CORE_OK) {
            record = MM_ALLOCATION_V7Q{};
            return CL_OUT_OF_RESOURCES;
        }
        MMARG_LOCK lock{};
        lock.allocation = record.hAllocation;
        if (mmLock_v7q(queue->server, &lock) != CORE_OK || !lock.cpuAddress) {
            mmFree_v7q(queue->server, &record);
            return CL_OUT_OF_RESOURCES;
        }
        STM_BORDERCOLOR_STATEKEY_V7Q key{};
        std::memcpy(&key, kColours[i], sizeof kColours[i] < sizeof key ? sizeof kColours[i] : sizeof key);
        STM_BORDERCOLOR_DESC_V7Q desc{};
        stmGenerateBCSharp_v7q(&desc, &key);
        std::memcpy(reinterpret_cast<void*>(uintptr_t(lock.cpuAddress)), &desc, sizeof desc);
        __SvcAllocation* a = record.hAllocation;
        MMARG_UNLOCK unlock{1, &a};
        mmUnlock_v7q(queue->server, &unlock);
    }
    return CL_SUCCESS;
}

void clrtFreeBorderColours(ClDeviceQueue* queue) {
    for (MM_ALLOCATION_V7Q& record : queue->borderColour)
        if (record.hAllocation) mmFree_v7q(queue->server, &record);
}

uint32_t clrtQueryGpuInfo(ClDevice* device) {
    const uint32_t value = device->core ? uint32_t(informationEscape(device, kEscapeGpuInfo, 8)) : 0;
    return value ? value : kDefaultGpuInfo;
}

uint64_t clrtQueryGpuTimestamp(ClDevice* device) {
    if (clrtIsVmiMode()) return 1;
    return device->core ? informationEscape(device, kEscapeGpuTimestamp, 8) : 0;
}

int clrtVmiRegisterEscape(ClDeviceQueue* queue, const char* registerName, const char* fieldName, uint32_t index,
                          uint32_t value) {
    const bool threeD = queue->server->forceTo3D != 0;
    for (const RegisterField& row : kRegisterFields) {
        const char* name = threeD ? row.threeDRegister : row.computeRegister;
        const uint32_t mask = threeD ? row.threeDMask : row.computeMask;
        if (!mask || strcasecmp(name, registerName) != 0 || strcasecmp(row.field, fieldName) != 0) continue;
        const uint32_t block = threeD ? row.threeDBlock : row.computeBlock;
        const uint32_t offset = threeD ? row.threeDOffset : row.computeOffset;
        const uint32_t low = uint32_t(__builtin_ctz(mask));
        const uint32_t high = 31 - uint32_t(__builtin_clz(mask));
        const uint32_t width = high - low + 1;
        const uint32_t field = width >= 32 ? value : value & ((1u << width) - 1);
        const uint32_t entry[3] = {
            0x40000000u | (block & 0x1F) << 23 | ((index * strideOf(registerName) + offset) & 0x1FFF) << 10 | 0x200 | 2,
            field << low, mask};
        // The buffer holds 85 entries; a further one is refused, not
        // written past it.
        if (queue->regWriteCursor + sizeof entry > queue->regWrites + CLRT_REG_WRITE_BYTES) return 0;
        std::memcpy(queue->regWriteCursor, entry, sizeof entry);
        queue->regWriteCursor += sizeof entry;
        return 1;
    }
    return 1;
}

cl_int clrtPlayerCommand(void* target, uint32_t size, void* command) {
    if (!command || size < 8) return 0;
    ClDevice* device = nullptr;
    ClDeviceQueue* queue = targetQueue(target, &device);
    if (!queue) return 0;
    auto* words = static_cast<uint32_t*>(command);
    const uint32_t code = words[0];
    const uint32_t value = words[1];
    const int setting = serverSetting(device, queue, code, value);
    if (setting >= 0) return setting;
    switch (code) {
    case CLRT_PLAYER_MEM_HANDLE:
    case CLRT_PLAYER_MEM_HANDLE_2: {
        const uint32_t at = code == CLRT_PLAYER_MEM_HANDLE ? 1 : 4;
        if (size < 4 * (at + 1)) return 0;
        // Only a buffer's per-device record is a ClDeviceMem with one
        // allocation; images and pipes keep other records there.
        ClObjectHandle* handle = cliHandleFindByWord(words[at], CLI_TYPE_BUFFER);
        if (!handle) return 0;
        const auto* mem = static_cast<const ClMemObject*>(handle->impl);
        const auto* d = mem->deviceResources ? static_cast<const ClDeviceMem*>(mem->deviceResources[0]) : nullptr;
        words[at] = d && d->resource ? kernelHandle(&d->resource->pAllocation[0]) : 0;
        break;
    }
    case CLRT_PLAYER_KERNEL_CODE: {
        if (size < 12) return 0;
        ClObjectHandle* handle = cliHandleFindByWord(words[2], CLI_TYPE_KERNEL);
        if (!handle) return 0;
        auto* kernel = static_cast<ClKernel*>(handle->impl);
        const int32_t g = clrtKernelEntryForQueue(kernel, device);
        ClKernelDeviceState* state = g < 0 ? nullptr : clrtKernelState(kernel, uint32_t(g));
        ClKernelInstance* instance = state ? clrtCurrentInstance(state) : nullptr;
        if (!instance || clrtCreateInstanceMemory(queue, kernel, state, instance) != CL_SUCCESS) return 0;
        words[2] = kernelHandle(instance->codeMemory);
        if (value == 0xFFFFFFFFu) return 1;
        break;
    }
    case CLRT_PLAYER_REGISTER_WRITE: {
        if (size < sizeof(ClrtPlayerRegisterWrite)) return 0;
        ClrtPlayerRegisterWrite record;
        std::memcpy(&record, command, sizeof record);
        char registerName[CLRT_REGISTER_NAME_BYTES], fieldName[CLRT_REGISTER_NAME_BYTES];
        if (!readName(record.registerName, registerName) || !readName(record.fieldName, fieldName)) return 0;
        return clrtVmiRegisterEscape(queue, registerName, fieldName, record.index, record.writeValue);
    }
    case CLRT_PLAYER_UNMAP_SCRATCH: {
        if (queue->scratch.hAllocation) {
            __SvcAllocation* a = queue->scratch.hAllocation;
            MMARG_UNLOCK unlock{1, &a};
            mmUnlock_v7q(queue->server, &unlock);
        }
        return 1;
    }
    case CLRT_PLAYER_MAP_SCRATCH: {
        if (size < 16) return 0;
        uint64_t resultAddress = 0;
        std::memcpy(&resultAddress, words + 2, sizeof resultAddress);
        MMARG_LOCK lock{};
        lock.allocation = queue->scratch.hAllocation;
        const int32_t* tg = queue->lastThreadGroup;
        if (lock.allocation && mmLock_v7q(queue->server, &lock) == CORE_OK && resultAddress) {
            const uint32_t result[4] = {uint32_t(lock.cpuAddress), uint32_t(tg[4]), uint32_t(tg[1]), uint32_t(tg[0])};
            std::memcpy(reinterpret_cast<void*>(uintptr_t(resultAddress)), result, sizeof result);
        }
        uint32_t record[6] = {code,
                              kernelHandle(&queue->scratch),
                              uint32_t(tg[4]),
                              uint32_t(tg[1]),
                              uint32_t(tg[0]),
                              uint32_t(resultAddress)};
        svcPlayerCommand(queue->service, record);
        return 0;
    }
    default: break;
    }
    // The core's player service is not supported on this system.
    svcPlayerCommand(queue->service, command);
    return 0;
}

}  // extern "C"
