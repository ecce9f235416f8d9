// The device side of programs: the driver's own build options of each
// program and device, the rebuild of a program for one device with a given
// set of those options, the binaries a rebuild returns, the containers
// binaries are handed out in, and the device's program state.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"
#include "core/services/reg_registry.h"
#include "opencl/cl_api.h"
#include "opencl/cl_frontend.h"
#include "opencl/cl_program_binary.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

// The driver's option table: every option the driver may add, with the bit
// of ClBuildOptionFlags that asks for it. The crf option carries a number.
struct DriverOption {
    const char* text;
    uint32_t bit;
};
enum : uint32_t {
    kContinueMode,
    kPpmodeKickoff,
    kConstantMemoryOpt,
    kBufferSampleOpt,
    kInitForHwMatch,
    kFlatPattern,
    kGlobal16Bits,
    kCrfNumber,
    kNo1dGidPattern,
    kTiledPattern,
    kSvmPointer,
    kGenericAddress,
    kNativeSinCos,
    kDisableL2,
    kDriverOptionCount,
};
constexpr DriverOption kDriverOptions[kDriverOptionCount] = {
    {" -funsafe-enable-continue-mode", CLRT_OPT_CONTINUE_MODE},
    {" -funsafe-enable-ppmode-kickoff", CLRT_OPT_PPMODE_KICKOFF},
    {" -funsafe-enable-constant-memory-opt", CLRT_OPT_CONSTANT_MEMORY},
    {" -funsafe-enable-buffer-sample-opt", CLRT_OPT_BUFFER_SAMPLE},
    {" -force-initialization-for-HW-match", CLRT_OPT_INIT_FOR_HW_MATCH},
    {" -force-flat-pattern-kickoff-mode", CLRT_OPT_FLAT_PATTERN},
    {" -DGLOBAL_16BITS", CLRT_OPT_GLOBAL_16BITS},
    {" -max-crf-number=", 0},
    {" -funsafe-disable-1dgid-address-pattern-opt", CLRT_OPT_NO_1DGID_PATTERN},
    {" -tiled-pattern-kickoff-mode", CLRT_OPT_TILED_PATTERN},
    {" -force-svm-pointer", CLRT_OPT_SVM_POINTER},
    {" -force-generic-address", CLRT_OPT_GENERIC_ADDRESS},
    {" -D sin=native_sin -D cos=native_cos", CLRT_OPT_NATIVE_SIN_COS},
    {" -force-disable-l2", CLRT_OPT_DISABLE_L2},
};

// The orders the options are written in: for the front end's first build,
// for a rebuild from source, for a rebuild from a compiled object.
constexpr uint32_t kBuildOrder[] = {kPpmodeKickoff, kBufferSampleOpt, kInitForHwMatch, kConstantMemoryOpt,
                                    kGlobal16Bits,  kCrfNumber,       kFlatPattern,    kNo1dGidPattern,
                                    kTiledPattern,  kNativeSinCos,    kDisableL2};
constexpr uint32_t kRebuildFromSourceOrder[] = {
    kContinueMode, kPpmodeKickoff,  kBufferSampleOpt, kInitForHwMatch, kConstantMemoryOpt, kGlobal16Bits, kCrfNumber,
    kFlatPattern,  kNo1dGidPattern, kTiledPattern,    kSvmPointer,     kGenericAddress,    kNativeSinCos, kDisableL2};
constexpr uint32_t kRebuildFromObjectOrder[] = {kContinueMode,      kPpmodeKickoff, kBufferSampleOpt, kInitForHwMatch,
                                                kConstantMemoryOpt, kGlobal16Bits,  kCrfNumber,       kFlatPattern,
                                                kNo1dGidPattern,    kTiledPattern};

// Room for every option once, the crf number with up to three digits, and
// the NUL.
constexpr size_t optionTableLength() {
    size_t n = 0;
    for (const DriverOption& o : kDriverOptions)
        for (const char* c = o.text; *c; ++c) ++n;
    return n;
}
constexpr size_t kOptionRoom = optionTableLength() + 3 + 1;

// Applications with options of their own, by the core's application id.
constexpr uint32_t kAppLuxmark = 91;
constexpr uint32_t kAppCompubench = 92;
constexpr uint32_t kAppPcmark8 = 99;

template <size_t N>
void appendOptions(uint32_t flags, const uint32_t (&order)[N], char* out) {
    size_t at = std::strlen(out);
    for (uint32_t index : order) {
        const DriverOption& option = kDriverOptions[index];
        if (index == kCrfNumber) {
            const uint32_t crf = clrtCrfNumber(flags);
            if (!crf) continue;
            // The number in decimal, whatever its width.
            at += size_t(std::snprintf(out + at, kOptionRoom, "%s%u", option.text, crf));
            continue;
        }
        if (!(flags & option.bit)) continue;
        const size_t length = std::strlen(option.text);
        std::memcpy(out + at, option.text, length + 1);
        at += length;
    }
}

uint32_t registryFlag(const char* name, uint32_t fallback) {
    uint32_t value = fallback;
    if (osRegistryQuery(nullptr, 0, name, &value, sizeof value) != 0) value = fallback;
    return value;
}

ClDeviceProgram* deviceProgramOf(ClProgram* program, uint32_t position) {
    return static_cast<ClDeviceProgram*>(program->entries[position].deviceProgram);
}

void freeDeviceKernels(ClContext* context, uint32_t position, ClProgram* program) {
    ClProgramDeviceEntry& entry = program->entries[position];
    if (!entry.deviceKernels) return;
    for (uint32_t k = 0; k < program->kernelCount; ++k) {
        auto* kernel = static_cast<ClKernel*>(entry.deviceKernels[k]);
        if (!kernel) continue;
        entry.device->ops.DestroyKernel(context, position, kernel);
        cliDeviceKernelFree(kernel);
    }
    std::free(entry.deviceKernels);
    entry.deviceKernels = nullptr;
}

}  // namespace

extern "C" {

uint32_t clrtCrfNumber(uint32_t flags) { return (flags >> CLRT_OPT_CRF_SHIFT) & 0xFF; }

uint32_t clrtInitBuildOptionFlags(const ClDevice* device) {
    uint32_t flags = 0;
    if (registryFlag("QVDW_OCL_ENABLE_PPMODE_KICKOFF", 0)) flags |= CLRT_OPT_PPMODE_KICKOFF;
    if (registryFlag("QVDW_OCL_ENABLE_CONSTANT_MEMROY_OPT", 1)) flags |= CLRT_OPT_CONSTANT_MEMORY;
    if (registryFlag("QVDW_OCL_ENABLE_BUFFER_SAMPLE_OPT", 1)) flags |= CLRT_OPT_BUFFER_SAMPLE;
    if (g_clrtSettings.vmiMode && registryFlag("QVDW_OCL_FORCE_INIT_FOR_HW_MATCH", 0))
        flags |= CLRT_OPT_INIT_FOR_HW_MATCH;
    const uint32_t app = device->core ? device->core->appId : 0;
    flags |= (app == kAppPcmark8 ? 32u : 16u) << CLRT_OPT_CRF_SHIFT;
    if (app == kAppPcmark8 || app == kAppCompubench) flags |= CLRT_OPT_FLAT_PATTERN;
    if (app == kAppLuxmark) flags |= CLRT_OPT_NATIVE_SIN_COS;
    if (registryFlag("QVDW_OCLForceDisableL2", 0)) flags |= CLRT_OPT_DISABLE_L2;
    return flags;
}

void clrtAppendDriverBuildOptions(uint32_t flags, char* string) { appendOptions(flags, kBuildOrder, string); }

cl_int clrtCreateProgram(ClContext*, uint32_t position, ClProgram* program) {
    auto* state = static_cast<ClDeviceProgram*>(std::calloc(1, sizeof(ClDeviceProgram)));
    if (!state) return CL_OUT_OF_HOST_MEMORY;
    state->optionFlags = clrtInitBuildOptionFlags(program->entries[position].device);
    program->entries[position].deviceProgram = state;
    return CL_SUCCESS;
}

cl_int clrtDestroyProgram(ClContext* context, uint32_t position, ClProgram* program) {
    // The program's variables are shared by its devices: the first device
    // destroyed lets them go.
    if (program->globals) {
        const auto* record = static_cast<const ClContextDeviceRecord*>(context->devices[position].state);
        for (uint32_t i = 0; i < program->globalCount; ++i) {
            ClProgramGlobal& variable = program->globals[i];
            // A variable's memory was made on the internal queue of the
            // context's device.
            if (variable.deviceResource && record && record->internalQueue)
                clrtDestroyDeviceMem(record->internalQueue->server, static_cast<ClDeviceMem*>(variable.deviceResource));
            std::free(variable.data);
        }
        std::free(program->globals);
        program->globals = nullptr;
    }
    freeDeviceKernels(context, position, program);
    if (ClDeviceProgram* state = deviceProgramOf(program, position)) {
        std::free(state->binary);
        std::free(state);
        program->entries[position].deviceProgram = nullptr;
    }
    return CL_SUCCESS;
}

cl_int clrtGetBuildOptionsString(ClProgram* program, uint32_t position, size_t* length, char* destination) {
    char options[kOptionRoom] = "";
    if (const ClDeviceProgram* state = deviceProgramOf(program, position))
        clrtAppendDriverBuildOptions(state->optionFlags, options);
    if (length) *length = std::strlen(options);
    if (destination) std::memcpy(destination, options, std::strlen(options) + 1);
    return CL_SUCCESS;
}

uint32_t clrtGetCompilerTarget(ClDevice* device) {
    const uint32_t variant = device->core ? device->core->chipVariant : 0;
    if (variant == CLRT_CHIP_VARIANT_2 || variant == CLRT_CHIP_VARIANT_3) return 0x9000;
    if (variant != CLRT_CHIP_VARIANT_4) return 0x5000;
    // Variant 4 comes in two configurations, told apart by the low bits of
    // the chip-configuration word of its server's hardware information; a
    // device without a server yet reads them as clear.
    const ClDeviceQueue* queue = device->core->internalQueue;
    const CIL2_HWM_INFO_V7Q* info = queue && queue->server ? queue->server->pHWMInfo : nullptr;
    uint32_t configuration = 0;
    static_assert(offsetof(CIL2_HWM_INFO_V7Q, adapterInfo) == 3 * sizeof(uint32_t), "word 3 of the record");
    if (info) std::memcpy(&configuration, &info->adapterInfo[0], sizeof configuration);
    if (configuration & 1u) return 0xA000;
    if (configuration & 2u) return 0xA100;
    return 0x5000;
}

cl_int clrtWrapBinary(size_t innerLength, const void* trailer, size_t trailerLength, size_t* extra, void* buffer) {
    if (extra) *extra = trailerLength + CLI_CONTAINER_OVERHEAD;
    if (!buffer) return CL_SUCCESS;
    const size_t total = innerLength + trailerLength + CLI_CONTAINER_OVERHEAD;
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block) return CL_OUT_OF_HOST_MEMORY;
    const uint64_t trailerAt = innerLength + CLI_CONTAINER_HEAD;
    const uint64_t inner = innerLength;
    const uint64_t tail = trailerLength;
    std::memcpy(block, "TNVS", 4);
    std::memcpy(block + 4, &trailerAt, 8);
    std::memcpy(block + 12, &inner, 8);
    std::memcpy(block + CLI_CONTAINER_HEAD, buffer, innerLength);
    std::memcpy(block + trailerAt, &tail, 8);
    if (trailerLength) std::memcpy(block + trailerAt + 8, trailer, trailerLength);
    std::memset(buffer, 0, innerLength);
    std::memcpy(buffer, block, total);
    std::free(block);
    return CL_SUCCESS;
}

cl_int clrtWrapProgramBinary(ClProgram* program, uint32_t position, size_t innerLength, size_t* extra, void* buffer) {
    const ClProgramDeviceEntry& entry = program->entries[position];
    return clrtWrapBinary(innerLength, entry.objectData, entry.objectData ? entry.objectSize : 0, extra, buffer);
}

cl_int clrtWrapLibraryBinary(ClProgram* program, uint32_t, size_t innerLength, size_t* extra, void* buffer) {
    size_t sources = 0;
    for (uint64_t i = 0; i < program->sourceCount; ++i) sources += std::strlen(program->sources[i]);
    char* trailer = static_cast<char*>(std::malloc(sources + 1));
    if (!trailer) return CL_OUT_OF_HOST_MEMORY;
    size_t at = 0;
    for (uint64_t i = 0; i < program->sourceCount; ++i) {
        const size_t length = std::strlen(program->sources[i]);
        std::memcpy(trailer + at, program->sources[i], length);
        at += length;
    }
    trailer[at] = '\0';
    const cl_int status = clrtWrapBinary(innerLength, trailer, sources + 1, extra, buffer);
    std::free(trailer);
    return status;
}

void clrtCompilerResultCallback(void* programRecord, void* startedFor, uint32_t count, const cl_device_id* devices,
                                void* const* binaries, void* const*, const uint32_t*, char* const*, uint32_t) {
    auto* program = static_cast<ClProgram*>(programRecord);
    const auto position = uint32_t(reinterpret_cast<uintptr_t>(startedFor));
    for (uint32_t i = 0; i < count; ++i) {
        const ClDevice* reported = cliDeviceFromId(devices[i]);
        for (uint32_t e = 0; e < program->deviceCount; ++e) {
            if (program->entries[e].device != reported || !binaries || !binaries[i]) continue;
            uint32_t size;
            std::memcpy(&size, binaries[i], sizeof size);
            // A result shorter than a program header, or one that does not
            // hold together, leaves the binary the device has.
            if (size < CLI_PROGRAM_HEADER || cliCheckProgramBinary(binaries[i], size) != CL_SUCCESS) continue;
            ClDeviceProgram* state = deviceProgramOf(program, position);
            void* copy = std::realloc(state->binary, size);
            state->binary = static_cast<uint8_t*>(copy);
            state->binarySize = copy ? size : 0;
            if (copy) std::memcpy(copy, binaries[i], size);
        }
    }
}

int clrtBuildProgram(ClProgram* program, uint32_t position, uint32_t flags) {
    ClProgramDeviceEntry& entry = program->entries[position];
    const cl_device_id id = cliDeviceToId(entry.device);
    const char* appOptions = entry.buildOptions ? entry.buildOptions : "";
    const bool fromObject = !program->fromSource;
    if (fromObject && (!entry.objectData || !cliIsBitcodeBinary(entry.objectData, entry.objectSize)))
        return 1;  // a program binary needs no rebuild
    char* options = static_cast<char*>(std::malloc(std::strlen(appOptions) + kOptionRoom));
    if (!options) return 0;
    std::strcpy(options, appOptions);
    if (fromObject)
        appendOptions(flags, kRebuildFromObjectOrder, options);
    else
        appendOptions(flags, kRebuildFromSourceOrder, options);
    ClCompilerVersionTarget record{};
    cliGetCompilerVersionAndTarget(entry.device, &record);
    void* startedFor = reinterpret_cast<void*>(uintptr_t(position));
    uint32_t status = 3;
    if (!fromObject) {
        ClcBuildWithSource build = cliResolveClcBuildWithSource();
        if (!build) {
            std::free(options);
            return 0;
        }
        status = build(&record, 1, &id, program->sourceCount, program->sources, options, 1, clrtCompilerResultCallback,
                       program, startedFor);
    } else {
        ClcLinkWithBitcode link = cliResolveClcLinkWithBitcode();
        if (!link) {
            std::free(options);
            return 0;
        }
        const void* object = entry.objectData;
        const uint32_t size = entry.objectSize;
        status = link(&record, 1, &id, 1, &object, &size, options, 1, clrtCompilerResultCallback, program, startedFor);
    }
    std::free(options);
    return cliCompilerStatusToError(status) == CL_SUCCESS ? 1 : 0;
}

}  // extern "C"
