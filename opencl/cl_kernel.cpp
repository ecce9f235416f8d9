// Kernels: a named entry of a built program with the values of its
// arguments. The description of each kernel comes from the program binary of
// every device the program was built for (checked when it was stored);
// argument values are kept with checks by kind; a launch is checked in a
// fixed order before the device dispatches it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "opencl/cl_api.h"
#include "opencl/cl_enqueue.h"
#include "opencl/cl_program_binary.h"

namespace {

using oclasm::KernelArgSection;
using oclasm::KernelAttribSection;
using oclasm::KernelBodySection;
using oclasm::KernelSection;

// Argument vocabulary of the binary.
constexpr uint32_t kQualGlobal = 0x1;
constexpr uint32_t kQualConstant = 0x2;
constexpr uint32_t kQualLocal = 0x4;
constexpr uint32_t kQualReadOnly = 0x10;
constexpr uint32_t kQualWriteOnly = 0x20;
constexpr uint32_t kQualReadWrite = 0x40;
constexpr uint32_t kFirstImageType = 55;
constexpr uint32_t kLastImageType = 62;
constexpr uint32_t kPipeType = 63;
// The largest global work-item id the chip's 32-bit launch words hold.
constexpr uint64_t kLargestGlobalId = UINT32_MAX;
constexpr uint32_t kSamplerType = 64;
constexpr uint64_t kNoAlignment = 0xFFFFFFFF;
constexpr uint32_t kAttrRequired = 0x1;
constexpr uint32_t kAttrHint = 0x2;
constexpr uint32_t kAttrSuggested = 0x4;
// Kernels the device starts itself have a kernel type above this.
constexpr uint32_t kKindWorker = 1;

bool isImage(const ClKernelArg& a) { return a.basicType >= kFirstImageType && a.basicType <= kLastImageType; }

// Whether an option text holds the option as a word of its own.
bool hasOption(const char* options, const char* option) {
    const size_t length = std::strlen(option);
    for (const char* at = options; at && (at = std::strstr(at, option)) != nullptr; at += length) {
        const bool starts = at == options || at[-1] == ' ' || at[-1] == '\t';
        const char after = at[length];
        if (starts && (after == 0 || after == ' ' || after == '\t')) return true;
    }
    return false;
}

// A program built from source keeps its kernels' argument information only
// when a build asked for it (-cl-kernel-arg-info); binaries and linked
// programs carry it with their kernels.
bool argumentInfoAvailable(const ClProgram* program) {
    if (!program->fromSource) return true;
    for (uint32_t i = 0; i < program->deviceCount; ++i)
        if (hasOption(program->entries[i].buildOptions, "-cl-kernel-arg-info")) return true;
    return false;
}
bool isObject(const ClKernelArg& a) {
    return isImage(a) || a.basicType == kPipeType || a.basicType == kSamplerType ||
           (a.isPointer && (a.qualifier & (kQualGlobal | kQualConstant)));
}
bool isLocalPointer(const ClKernelArg& a) { return (a.qualifier & kQualLocal) != 0; }

char* copyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

uint32_t field(const uint8_t* at, size_t offset) {
    uint32_t v;
    std::memcpy(&v, at + offset, sizeof v);
    return v;
}

bool builtEntry(const ClProgramDeviceEntry& entry) { return entry.buildStatus == CL_BUILD_SUCCESS && entry.binary; }

void markChanged(ClKernel* kernel, uint32_t index) {
    // Past 32 arguments the mask cannot tell them apart: every one counts
    // as changed.
    const uint32_t bits = kernel->args->count > 32 ? 0xFFFFFFFFu : 1u << index;
    __atomic_fetch_or(&kernel->changedArgs, bits, __ATOMIC_SEQ_CST);
}

void setValueSize(ClKernelArg& arg, uint64_t size) { __atomic_store_n(&arg.valueSize, size, __ATOMIC_SEQ_CST); }

// The object handles an argument holds.
ClObjectHandle** slotsOf(const ClKernelArg& arg) { return static_cast<ClObjectHandle**>(arg.value); }

void dropObjects(ClKernelArg& arg) {
    if (!arg.value || arg.svmValue || !isObject(arg)) return;
    for (uint64_t i = 0; i < arg.arraySize; ++i)
        if (ClObjectHandle* held = slotsOf(arg)[i]) {
            slotsOf(arg)[i] = nullptr;
            cliHandleReleaseInternal(held);
        }
}

// The objects a launch's arguments name stay with the queue until its
// commands are done: the application may set other arguments or release the
// objects as soon as the launch is queued, while the commands written still
// name their memory.
cl_int holdArgumentObjects(ClCommandQueue* queue, const ClKernelArgs& args) {
    for (uint32_t i = 0; i < args.count; ++i) {
        const ClKernelArg& arg = args.args[i];
        if (!arg.value || arg.svmValue || !isObject(arg)) continue;
        for (uint64_t j = 0; j < arg.arraySize; ++j)
            if (ClObjectHandle* held = slotsOf(arg)[j])
                if (const cl_int status = cliQueueHoldObject(queue, held)) return status;
    }
    return CL_SUCCESS;
}

bool sameDescription(const ClKernelArgs& a, const ClKernelArgs& b) {
    if (std::strcmp(a.name, b.name) != 0 || a.count != b.count) return false;
    for (uint32_t i = 0; i < a.count; ++i) {
        const ClKernelArg& x = a.args[i];
        const ClKernelArg& y = b.args[i];
        if (x.qualifier != y.qualifier || x.isPointer != y.isPointer || x.basicType != y.basicType ||
            x.basicTypeSize != y.basicTypeSize || x.isArray != y.isArray || x.arraySize != y.arraySize ||
            x.alignment != y.alignment || x.typeQualifier != y.typeQualifier ||
            std::strcmp(x.argName, y.argName) != 0 || std::strcmp(x.typeName, y.typeName) != 0)
            return false;
    }
    return true;
}

// The kernel section of a name in a checked binary, or null.
const uint8_t* findKernel(const uint8_t* binary, const char* name) {
    const uint32_t count = cliBinaryWord(binary, offsetof(oclasm::ProgramSection, kernelNum));
    for (uint32_t k = 0; k < count; ++k) {
        const ClKernelSectionView view = cliBinaryKernel(binary, k);
        if (std::strcmp(view.name, name) == 0) return view.section;
    }
    return nullptr;
}

cl_int loadArguments(const uint8_t* section, ClKernelArgs* args) {
    const uint32_t count = field(section, offsetof(KernelSection, argNum));
    args->count = count;
    args->args = static_cast<ClKernelArg*>(std::calloc(count ? count : 1, sizeof(ClKernelArg)));
    if (!args->args) return CL_OUT_OF_HOST_MEMORY;
    const uint8_t* at = section + field(section, offsetof(KernelSection, argOffsetInSection));
    for (uint32_t j = 0; j < count; ++j) {
        ClKernelArg& a = args->args[j];
        a.index = j;
        a.qualifier = field(at, offsetof(KernelArgSection, qualifier));
        a.isPointer = field(at, offsetof(KernelArgSection, type) + offsetof(oclasm::KernelArgType, bPointer));
        a.basicType = field(at, offsetof(KernelArgSection, type) + offsetof(oclasm::KernelArgType, basicType));
        a.basicTypeSize = field(at, offsetof(KernelArgSection, type) + offsetof(oclasm::KernelArgType, basicTypeSize));
        a.isArray = field(at, offsetof(KernelArgSection, bArray));
        a.arraySize = field(at, offsetof(KernelArgSection, arraySize));
        a.alignment = field(at, offsetof(KernelArgSection, alignSize));
        a.typeQualifier = field(at, offsetof(KernelArgSection, argTypeQual));
        const uint32_t nameLength = field(at, offsetof(KernelArgSection, argNameLen));
        const uint32_t typeLength =
            field(at, offsetof(KernelArgSection, type) + offsetof(oclasm::KernelArgType, typenameLen));
        const auto* text = reinterpret_cast<const char*>(at + sizeof(KernelArgSection));
        a.argName = copyText(text, strnlen(text, nameLength));
        a.typeName = copyText(text + nameLength, strnlen(text + nameLength, typeLength));
        if (!a.argName || !a.typeName) return CL_OUT_OF_HOST_MEMORY;
        const uint64_t n = a.arraySize;
        if (a.basicType == kPipeType)
            args->pipeCount += uint32_t(n);
        else if (a.isPointer)
            args->bufferArgCount += uint32_t(n);
        else if (isImage(a) && (a.qualifier & (kQualWriteOnly | kQualReadWrite)))
            args->writeImageCount += uint32_t(n);
        else if (isImage(a))
            args->readImageCount += uint32_t(n);
        else if (a.basicType == kSamplerType)
            args->samplerCount += uint32_t(n);
        at += field(at, offsetof(KernelArgSection, sectionSize));
    }
    return CL_SUCCESS;
}

cl_int loadBody(const uint8_t* section, const ClDevice* device, ClKernelAttributes* attributes) {
    const uint8_t* attrib = section + field(section, offsetof(KernelSection, attribOffsetInSection));
    const uint32_t absent = oclasm::kAbsent;
    for (int i = 0; i < 3; ++i) {
        attributes->reqdWorkGroupSize[i] = field(attrib, offsetof(KernelAttribSection, reqdWorkGroupSize) + 4 * i);
        attributes->workGroupSizeHint[i] = field(attrib, offsetof(KernelAttribSection, workGroupSizeHint) + 4 * i);
        attributes->maxWorkGroupSize[i] = field(attrib, offsetof(KernelAttribSection, suggestedWorkGroupSize) + 4 * i);
    }
    attributes->attrFlags = 0;
    if (attributes->reqdWorkGroupSize[0] != absent) attributes->attrFlags |= kAttrRequired;
    if (attributes->workGroupSizeHint[0] != absent) attributes->attrFlags |= kAttrHint;
    if (attributes->maxWorkGroupSize[0] != absent) {
        attributes->attrFlags |= kAttrSuggested;
    } else {
        attributes->maxWorkGroupSize[0] = device->maxWorkGroupSize;
        attributes->maxWorkGroupSize[1] = 1;
        attributes->maxWorkGroupSize[2] = 1;
    }
    const uint8_t* body = section + field(section, offsetof(KernelSection, bodyOffsetInSection));
    attributes->localMemSize = field(body, offsetof(KernelBodySection, localMemSize));
    attributes->smEnable = field(body, offsetof(KernelBodySection, smEnable));
    attributes->privateMemSize = field(body, offsetof(KernelBodySection, privateMemSize));
    attributes->pmEnable = field(body, offsetof(KernelBodySection, pmEnable));
    const uint8_t* binding = section + field(section, offsetof(KernelSection, kernelBindingInfoSecOffsetInSection));
    const uint32_t bindingSize = field(binding, 0);
    attributes->bindingInfo = std::malloc(bindingSize);
    if (!attributes->bindingInfo) return CL_OUT_OF_HOST_MEMORY;
    std::memcpy(attributes->bindingInfo, binding, bindingSize);
    return CL_SUCCESS;
}

ClKernelArgs* newArgs() { return static_cast<ClKernelArgs*>(std::calloc(1, sizeof(ClKernelArgs))); }

void freeArgs(ClKernelArgs* args) {
    if (!args) return;
    cliKernelArgInfoFree(args);
    std::free(args);
}

void freeAttributes(ClKernelAttributes* attributes, uint32_t count) {
    if (!attributes) return;
    for (uint32_t i = 0; i < count; ++i) cliKernelBindingFree(&attributes[i]);
    std::free(attributes);
}

}  // namespace

extern "C" {

void cliKernelArgInfoFree(ClKernelArgs* args) {
    std::free(args->name);
    args->name = nullptr;
    for (uint32_t i = 0; args->args && i < args->count; ++i) {
        ClKernelArg& a = args->args[i];
        if (!a.svmValue) std::free(a.value);
        std::free(a.argName);
        std::free(a.typeName);
    }
    std::free(args->args);
    args->args = nullptr;
}

void cliKernelBindingFree(ClKernelAttributes* attributes) {
    std::free(attributes->bindingInfo);
    attributes->bindingInfo = nullptr;
}

cl_int cliKernelLoadFromBinary(const char* name, const ClDevice* device, const uint8_t* binary, ClKernelArgs* args,
                               ClKernelAttributes* attributes) {
    const uint8_t* section = findKernel(binary, name);
    if (!section) return CL_INVALID_KERNEL_NAME;
    args->kernelKind = field(section, offsetof(KernelSection, kernelType));
    args->name = copyText(name, std::strlen(name));
    if (!args->name) return CL_OUT_OF_HOST_MEMORY;
    if (const cl_int status = loadArguments(section, args)) return status;
    return loadBody(section, device, attributes);
}

void cliDeviceKernelFree(ClKernel* kernel) {
    freeArgs(kernel->args);
    freeAttributes(kernel->attributes, kernel->program->deviceCount);
    std::free(kernel);
}

cl_int cliProgramPrepareDeviceKernels(ClProgram* program, uint32_t k) {
    ClProgramDeviceEntry& entry = program->entries[k];
    const uint32_t count = cliBinaryWord(entry.binary, offsetof(oclasm::ProgramSection, kernelNum));
    // One slot per kernel of the binary, and never fewer than the program
    // counts, since the device lets them go by the program's count.
    const uint32_t slots = count > program->kernelCount ? count : program->kernelCount;
    entry.deviceKernels = static_cast<void**>(std::calloc(slots ? slots : 1, sizeof(void*)));
    if (!entry.deviceKernels) return CL_OUT_OF_HOST_MEMORY;
    for (uint32_t s = 0; s < count; ++s) {
        const ClKernelSectionView view = cliBinaryKernel(entry.binary, s);
        const uint32_t kind = field(view.section, offsetof(KernelSection, kernelType));
        if (kind <= kKindWorker) continue;
        auto* record = static_cast<ClKernel*>(std::calloc(1, sizeof(ClKernel)));
        ClKernelArgs* args = newArgs();
        // Laid out as an application's kernel is, one record per device entry
        // of the program, so that the device finds this entry's at its place.
        auto* attributes =
            static_cast<ClKernelAttributes*>(std::calloc(program->deviceCount, sizeof(ClKernelAttributes)));
        cl_int status = record && args && attributes ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
        if (!status) {
            args->kernelKind = kind;
            args->name = copyText(view.name, std::strlen(view.name));
            status = args->name ? loadBody(view.section, entry.device, &attributes[k]) : CL_OUT_OF_HOST_MEMORY;
        }
        if (record) {
            record->program = program;
            record->args = args;
            record->attributes = attributes;
        }
        if (!status) status = entry.device->ops.CreateKernel(program->context, k, record);
        if (status) {
            if (record) {
                cliDeviceKernelFree(record);
            } else {
                freeArgs(args);
                freeAttributes(attributes, program->deviceCount);
            }
            // Nothing is kept of a failed preparation: the next kernel made
            // from the program prepares the whole list afresh.
            for (uint32_t made = 0; made < s; ++made) {
                auto* kept = static_cast<ClKernel*>(entry.deviceKernels[made]);
                if (!kept) continue;
                entry.device->ops.DestroyKernel(program->context, k, kept);
                cliDeviceKernelFree(kept);
            }
            std::free(entry.deviceKernels);
            entry.deviceKernels = nullptr;
            return status;
        }
        entry.deviceKernels[s] = record;
    }
    return CL_SUCCESS;
}

void cliKernelDestroy(ClObjectHandle* handle) {
    ClKernel* kernel = cliKernelOf(handle);
    ClProgram* program = kernel->program;
    if (kernel->args->kernelKind == kKindWorker && kernel->hasWorkerThread) {
        cliApiMutexUnlock();
        pthread_join(kernel->workerThread, nullptr);
        cliApiMutexLock();
    }
    for (uint32_t i = 0; i < kernel->args->count; ++i) {
        ClKernelArg& a = kernel->args->args[i];
        if (a.valueSize) dropObjects(a);
    }
    for (uint32_t j = 0; j < program->deviceCount; ++j)
        program->entries[j].device->ops.DestroyKernel(program->context, j, kernel);
    freeArgs(kernel->args);
    freeAttributes(kernel->attributes, program->deviceCount);
    std::free(kernel);
    cliHandleFree(handle);
    __atomic_fetch_sub(&program->attachedKernels, 1, __ATOMIC_SEQ_CST);
    cliHandleReleaseInternal(program->handle);
}

ClObjectHandle* cliKernelCreate(ClProgram* program, const char* name, cl_int* errcode) {
    bool anyBuilt = false;
    for (uint32_t i = 0; i < program->deviceCount; ++i) anyBuilt = anyBuilt || builtEntry(program->entries[i]);
    if (!anyBuilt) {
        *errcode = cliErrorReturn(CL_INVALID_PROGRAM_EXECUTABLE);
        return nullptr;
    }
    if (!name) {
        *errcode = cliErrorReturn(CL_INVALID_VALUE);
        return nullptr;
    }
    const uint32_t n = program->deviceCount;
    auto* attributes = static_cast<ClKernelAttributes*>(std::calloc(n, sizeof(ClKernelAttributes)));
    ClKernelArgs* args = newArgs();
    ClKernelArgs* other = newArgs();
    auto fail = [&](cl_int code) -> ClObjectHandle* {
        freeArgs(args);
        freeArgs(other);
        freeAttributes(attributes, n);
        *errcode = cliErrorReturn(code);
        return nullptr;
    };
    if (!attributes || !args || !other) return fail(CL_OUT_OF_HOST_MEMORY);
    bool first = true;
    for (uint32_t i = 0; i < n; ++i) {
        const ClProgramDeviceEntry& entry = program->entries[i];
        if (!builtEntry(entry)) continue;
        ClKernelArgs* into = first ? args : other;
        if (const cl_int status = cliKernelLoadFromBinary(name, entry.device, entry.binary, into, &attributes[i]))
            return fail(status);
        if (!first) {
            const bool same = sameDescription(*args, *other);
            cliKernelArgInfoFree(other);
            *other = ClKernelArgs{};
            if (!same) return fail(CL_INVALID_KERNEL_DEFINITION);
        }
        first = false;
    }
    freeArgs(other);
    other = nullptr;
    auto* kernel = static_cast<ClKernel*>(std::calloc(1, sizeof(ClKernel)));
    if (!kernel) return fail(CL_OUT_OF_HOST_MEMORY);
    kernel->program = program;
    kernel->args = args;
    kernel->attributes = attributes;
    for (uint32_t k = 0; k < n; ++k) {
        ClProgramDeviceEntry& entry = program->entries[k];
        if (!builtEntry(entry)) continue;
        cl_int status = entry.device->ops.CreateKernel(program->context, k, kernel);
        if (!status && !entry.deviceKernelsPrepared) {
            status = cliProgramPrepareDeviceKernels(program, k);
            if (!status) entry.deviceKernelsPrepared = 1;
        }
        if (status) {
            for (uint32_t j = 0; j <= k; ++j)
                if (builtEntry(program->entries[j]))
                    program->entries[j].device->ops.DestroyKernel(program->context, j, kernel);
            std::free(kernel);
            return fail(status);
        }
    }
    kernel->handle = cliHandleCreate(kernel, CLI_TYPE_KERNEL, cliKernelDestroy);
    if (!kernel->handle) {
        for (uint32_t j = 0; j < n; ++j)
            if (builtEntry(program->entries[j]))
                program->entries[j].device->ops.DestroyKernel(program->context, j, kernel);
        std::free(kernel);
        return fail(CL_OUT_OF_HOST_MEMORY);
    }
    cliHandleRetainInternal(program->handle);
    __atomic_fetch_add(&program->attachedKernels, 1, __ATOMIC_SEQ_CST);
    *errcode = CL_SUCCESS;
    return kernel->handle;
}

cl_kernel CL_API_CALL clCreateKernel(cl_program program, const char* kernel_name, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateKernel);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM))
        return cliCreateFailed<cl_kernel>(errcode_ret, status);
    cl_int status = CL_SUCCESS;
    ClObjectHandle* kernel = cliKernelCreate(cliProgramOf(program), kernel_name, &status);
    if (errcode_ret) *errcode_ret = status;
    return reinterpret_cast<cl_kernel>(kernel);
}

cl_int CL_API_CALL clCreateKernelsInProgram(cl_program handle, cl_uint num_kernels, cl_kernel* kernels,
                                            cl_uint* num_kernels_ret) {
    ClApiFrame frame(clCreateKernelsInProgram);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    ClProgram* program = cliProgramOf(handle);
    int32_t built = -1;
    for (uint32_t i = 0; i < program->deviceCount && built < 0; ++i)
        if (builtEntry(program->entries[i])) built = int32_t(i);
    if (built < 0) return cliErrorReturn(CL_INVALID_PROGRAM_EXECUTABLE);
    const uint8_t* binary = program->entries[built].binary;
    const uint32_t count = cliBinaryWord(binary, offsetof(oclasm::ProgramSection, kernelNum));
    auto** made = static_cast<ClObjectHandle**>(std::calloc(count ? count : 1, sizeof(ClObjectHandle*)));
    if (!made) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    uint32_t createdCount = 0;
    auto releaseAll = [&] {
        for (uint32_t i = 0; i < createdCount; ++i) cliHandleRelease(made[i], CLI_TYPE_KERNEL, CL_INVALID_KERNEL);
        std::free(made);
    };
    for (uint32_t k = 0; k < count; ++k) {
        cl_int status = CL_SUCCESS;
        ClObjectHandle* kernel = cliKernelCreate(program, cliBinaryKernel(binary, k).name, &status);
        if (status == CL_OUT_OF_HOST_MEMORY) {
            releaseAll();
            return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        }
        if (kernel) made[createdCount++] = kernel;
    }
    if (kernels && num_kernels < createdCount) {
        releaseAll();
        return cliErrorReturn(CL_INVALID_VALUE);
    }
    if (num_kernels_ret) *num_kernels_ret = createdCount;
    if (!kernels) {
        releaseAll();
        return CL_SUCCESS;
    }
    for (uint32_t i = 0; i < createdCount; ++i) kernels[i] = reinterpret_cast<cl_kernel>(made[i]);
    std::free(made);
    return CL_SUCCESS;
}

// Taking no lock, this stub looks at nothing.
cl_kernel CL_API_CALL clCloneKernel(cl_kernel, cl_int* errcode_ret) {
    return cliCreateFailed<cl_kernel>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainKernel(cl_kernel kernel) {
    ClApiFrame frame(clRetainKernel);
    return cliHandleRetain(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL);
}

cl_int CL_API_CALL clReleaseKernel(cl_kernel kernel) {
    ClApiFrame frame(clReleaseKernel);
    return cliHandleRelease(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL);
}

}  // extern "C"

namespace {

// The object of one element: the mask and error it validates with (a buffer
// may be null).
struct ObjectKind {
    uint32_t mask;
    cl_int error;
    bool nullAllowed;
};

ObjectKind objectKindOf(const ClKernelArg& a) {
    if (isImage(a)) return {CLI_TYPE_IMAGE, CL_INVALID_MEM_OBJECT, false};
    if (a.basicType == kPipeType) return {CLI_TYPE_PIPE, CL_INVALID_MEM_OBJECT, false};
    if (a.basicType == kSamplerType) return {CLI_TYPE_SAMPLER, CL_INVALID_SAMPLER, false};
    return {CLI_TYPE_BUFFER, CL_INVALID_MEM_OBJECT, true};
}

// Takes the new handles of an object argument; on a failed validation the
// handles taken so far go again and the error returns.
cl_int setObjects(ClKernel* kernel, ClKernelArg& arg, const void* value) {
    const ObjectKind kind = objectKindOf(arg);
    const auto* given = static_cast<const void* const*>(value);
    bool changed = kind.mask == CLI_TYPE_BUFFER;
    for (uint64_t i = 0; i < arg.arraySize; ++i) {
        ClObjectHandle* old = slotsOf(arg)[i];
        const uint32_t oldGeneration = old ? old->generation : 0;
        if (old) {
            slotsOf(arg)[i] = nullptr;
            cliHandleReleaseInternal(old);
        }
        auto* next = static_cast<ClObjectHandle*>(const_cast<void*>(given[i]));
        if (!next && kind.nullAllowed) continue;
        if (const cl_int status = cliHandleValidate(next, kind.mask, kind.error)) {
            for (uint64_t j = 0; j < i; ++j)
                if (ClObjectHandle* taken = slotsOf(arg)[j]) {
                    slotsOf(arg)[j] = nullptr;
                    cliHandleReleaseInternal(taken);
                }
            return status;
        }
        cliHandleRetainInternal(next);
        slotsOf(arg)[i] = next;
        if (next != old || next->generation != oldGeneration) changed = true;
    }
    if (changed) markChanged(kernel, arg.index);
    return CL_SUCCESS;
}

// The size a local argument takes, aligned within the running total.
uint64_t localSize(const ClKernelArgs* args, const ClKernelArg& arg, size_t size) {
    if (arg.alignment == kNoAlignment || arg.alignment == 0) return size;
    const uint64_t a = arg.alignment;
    const uint64_t total = args->localArgTotal;
    return a * ((total + size + a - 1) / a) - total;
}

cl_int setArgument(ClKernel* kernel, ClKernelArg& arg, size_t size, const void* value) {
    ClKernelArgs* args = kernel->args;
    const uint64_t oldSize = arg.valueSize;
    setValueSize(arg, 0);
    auto refuse = [&](cl_int code) {
        setValueSize(arg, oldSize);
        return cliErrorReturn(code);
    };
    const bool local = isLocalPointer(arg) && !isImage(arg) && arg.basicType != kPipeType;
    // A buffer argument may be given no value: a null buffer, as a value
    // that points to a null handle is.
    std::vector<void*> nulls;
    if (!value && !local && isObject(arg) && objectKindOf(arg).nullAllowed) {
        nulls.assign(size_t(arg.arraySize), nullptr);
        value = nulls.data();
    }
    if (local != (value == nullptr)) return refuse(CL_INVALID_ARG_VALUE);
    uint64_t stored = size;
    if (isObject(arg)) {
        if (size != arg.arraySize * sizeof(void*)) return refuse(CL_INVALID_ARG_SIZE);
    } else if (local) {
        if (size == 0) return refuse(CL_INVALID_ARG_SIZE);
        stored = localSize(args, arg, size);
        if (stored != oldSize) {
            args->localArgTotal += stored - oldSize;
            markChanged(kernel, arg.index);
        }
    } else if (size != arg.basicTypeSize * arg.arraySize) {
        return refuse(CL_INVALID_ARG_SIZE);
    }
    if (!local) {
        bool fresh = false;
        if (!arg.value || arg.svmValue) {
            void* storage = std::calloc(1, size ? size : 1);
            if (!storage) return refuse(CL_OUT_OF_HOST_MEMORY);
            arg.value = storage;
            arg.svmValue = 0;
            fresh = true;
        }
        if (isObject(arg)) {
            if (const cl_int status = setObjects(kernel, arg, value)) {
                if (fresh) {
                    std::free(arg.value);
                    arg.value = nullptr;
                }
                return cliErrorReturn(status);
            }
        } else if (fresh || std::memcmp(arg.value, value, size) != 0) {
            std::memcpy(arg.value, value, size);
            markChanged(kernel, arg.index);
        }
    }
    setValueSize(arg, stored);
    if (!arg.isSet) {
        arg.isSet = 1;
        ++kernel->setArgCount;
    }
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

cl_int CL_API_CALL clSetKernelArg(cl_kernel handle, cl_uint arg_index, size_t arg_size, const void* arg_value) {
    ClApiFrame frame(clSetKernelArg);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    ClKernel* kernel = cliKernelOf(handle);
    if (arg_index >= kernel->args->count) return cliErrorReturn(CL_INVALID_ARG_INDEX);
    ClKernelArg& arg = kernel->args->args[arg_index];
    if (const cl_int status = setArgument(kernel, arg, arg_size, arg_value)) return status;
    cl_int result = CL_SUCCESS;
    const ClProgram* program = kernel->program;
    for (uint32_t j = 0; j < program->deviceCount; ++j)
        result = program->entries[j].device->ops.SetKernelArg(kernel, j, arg_index, arg_size, arg.value);
    arg.svmValue = 0;
    return result;
}

cl_int CL_API_CALL clSetKernelArgSVMPointer(cl_kernel handle, cl_uint arg_index, const void* arg_value) {
    ClApiFrame frame(clSetKernelArgSVMPointer);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    ClKernel* kernel = cliKernelOf(handle);
    if (arg_index >= kernel->args->count) return cliErrorReturn(CL_INVALID_ARG_INDEX);
    ClKernelArg& arg = kernel->args->args[arg_index];
    if (!arg_value || !(arg.qualifier & (kQualGlobal | kQualConstant))) return cliErrorReturn(CL_INVALID_ARG_VALUE);
    // Storage held before gives way to the raw pointer, with the objects in it.
    if (!arg.svmValue && arg.value) {
        if (arg.valueSize) dropObjects(arg);
        std::free(arg.value);
    }
    arg.value = const_cast<void*>(arg_value);
    arg.svmValue = 1;
    setValueSize(arg, sizeof(void*));
    markChanged(kernel, arg_index);
    if (!arg.isSet) {
        arg.isSet = 1;
        ++kernel->setArgCount;
    }
    kernel->args->usesSvm = 1;
    return CL_SUCCESS;
}

cl_int CL_API_CALL clSetKernelExecInfo(cl_kernel handle, cl_kernel_exec_info param_name, size_t param_value_size,
                                       const void* param_value) {
    ClApiFrame frame(clSetKernelExecInfo);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    if ((param_name != CL_KERNEL_EXEC_INFO_SVM_PTRS && param_name != CL_KERNEL_EXEC_INFO_SVM_FINE_GRAIN_SYSTEM) ||
        !param_value || param_value_size == 0)
        return cliErrorReturn(CL_INVALID_VALUE);
    if (param_name == CL_KERNEL_EXEC_INFO_SVM_FINE_GRAIN_SYSTEM) {
        if (param_value_size < sizeof(cl_bool)) return cliErrorReturn(CL_INVALID_VALUE);
        cl_bool on = CL_FALSE;
        std::memcpy(&on, param_value, sizeof on);  // the block need not be aligned
        if (on == CL_TRUE) return cliErrorReturn(CL_INVALID_OPERATION);
    }
    ClKernel* kernel = cliKernelOf(handle);
    const ClProgram* program = kernel->program;
    cl_int result = CL_SUCCESS;
    for (uint32_t j = 0; j < program->deviceCount; ++j)
        result =
            program->entries[j].device->ops.SetKernelExecInfo(kernel, j, param_name, param_value_size, param_value);
    return result ? cliErrorReturn(result) : CL_SUCCESS;
}

cl_int CL_API_CALL clGetKernelInfo(cl_kernel handle, cl_kernel_info param_name, size_t param_value_size,
                                   void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetKernelInfo);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    const ClKernel* kernel = cliKernelOf(handle);
    const auto* h = reinterpret_cast<const ClObjectHandle*>(handle);
    switch (param_name) {
    case CL_KERNEL_FUNCTION_NAME:
        return cliAnswerQuery(kernel->args->name, std::strlen(kernel->args->name) + 1, param_value_size, param_value,
                              param_value_size_ret);
    case CL_KERNEL_NUM_ARGS:
        return cliAnswerQuery(&kernel->args->count, sizeof(cl_uint), param_value_size, param_value,
                              param_value_size_ret);
    case CL_KERNEL_REFERENCE_COUNT: {
        const cl_uint count = h->refCount;
        return cliAnswerQuery(&count, sizeof count, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_CONTEXT: {
        const auto id = reinterpret_cast<cl_context>(kernel->program->context->handle);
        return cliAnswerQuery(&id, sizeof id, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_PROGRAM: {
        const auto id = reinterpret_cast<cl_program>(kernel->program->handle);
        return cliAnswerQuery(&id, sizeof id, param_value_size, param_value, param_value_size_ret);
    }
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

cl_int CL_API_CALL clGetKernelArgInfo(cl_kernel handle, cl_uint arg_index, cl_kernel_arg_info param_name,
                                      size_t param_value_size, void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetKernelArgInfo);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    const ClKernel* kernel = cliKernelOf(handle);
    if (arg_index >= kernel->args->count) return cliErrorReturn(CL_INVALID_ARG_INDEX);
    if (!argumentInfoAvailable(kernel->program)) return cliErrorReturn(CL_KERNEL_ARG_INFO_NOT_AVAILABLE);
    const ClKernelArg& arg = kernel->args->args[arg_index];
    switch (param_name) {
    case CL_KERNEL_ARG_ADDRESS_QUALIFIER: {
        const cl_kernel_arg_address_qualifier q = (arg.qualifier & kQualGlobal)     ? CL_KERNEL_ARG_ADDRESS_GLOBAL
                                                  : (arg.qualifier & kQualLocal)    ? CL_KERNEL_ARG_ADDRESS_LOCAL
                                                  : (arg.qualifier & kQualConstant) ? CL_KERNEL_ARG_ADDRESS_CONSTANT
                                                                                    : CL_KERNEL_ARG_ADDRESS_PRIVATE;
        return cliAnswerQuery(&q, sizeof q, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_ARG_ACCESS_QUALIFIER: {
        cl_kernel_arg_access_qualifier q = CL_KERNEL_ARG_ACCESS_NONE;
        if (isImage(arg)) {
            if (arg.qualifier & kQualReadOnly)
                q = CL_KERNEL_ARG_ACCESS_READ_ONLY;
            else if (arg.qualifier & kQualWriteOnly)
                q = CL_KERNEL_ARG_ACCESS_WRITE_ONLY;
            else if (arg.qualifier & kQualReadWrite)
                q = CL_KERNEL_ARG_ACCESS_READ_WRITE;
        }
        return cliAnswerQuery(&q, sizeof q, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_ARG_TYPE_NAME:
    case CL_KERNEL_ARG_NAME: {
        const char* text = param_name == CL_KERNEL_ARG_NAME ? arg.argName : arg.typeName;
        return cliAnswerQuery(text, std::strlen(text) + 1, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_ARG_TYPE_QUALIFIER: {
        const cl_kernel_arg_type_qualifier q = arg.typeQualifier;
        return cliAnswerQuery(&q, sizeof q, param_value_size, param_value, param_value_size_ret);
    }
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

cl_int CL_API_CALL clGetKernelWorkGroupInfo(cl_kernel handle, cl_device_id device, cl_kernel_work_group_info param_name,
                                            size_t param_value_size, void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetKernelWorkGroupInfo);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    const ClKernel* kernel = cliKernelOf(handle);
    const ClProgram* program = kernel->program;
    int32_t e = -1;
    if (device) {
        if (!cliValidateDeviceId(device)) return cliErrorReturn(CL_INVALID_DEVICE);
        for (uint32_t i = 0; i < program->deviceCount && e < 0; ++i)
            if (cliSameDevice(program->entries[i].device, cliDeviceFromId(device))) e = int32_t(i);
    } else if (program->deviceCount == 1) {
        e = 0;
    }
    if (e < 0) return cliErrorReturn(CL_INVALID_DEVICE);
    const ClKernelAttributes& a = kernel->attributes[e];
    switch (param_name) {
    case CL_KERNEL_WORK_GROUP_SIZE: {
        const size_t size = a.maxWorkGroupSize[0] * a.maxWorkGroupSize[1] * a.maxWorkGroupSize[2];
        return cliAnswerQuery(&size, sizeof size, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_COMPILE_WORK_GROUP_SIZE: {
        size_t sizes[3] = {0, 0, 0};
        if (a.attrFlags & kAttrRequired)
            for (int i = 0; i < 3; ++i) sizes[i] = a.reqdWorkGroupSize[i];
        return cliAnswerQuery(sizes, sizeof sizes, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_LOCAL_MEM_SIZE: {
        cl_ulong size = a.localMemSize;
        for (uint32_t i = 0; i < kernel->args->count; ++i) {
            const ClKernelArg& arg = kernel->args->args[i];
            if (!isLocalPointer(arg) || !arg.isSet) continue;
            if (arg.valueSize == 0) break;
            size += arg.valueSize;
        }
        return cliAnswerQuery(&size, sizeof size, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE: {
        size_t multiple = 64;
        if (a.attrFlags & kAttrRequired) {
            multiple = a.reqdWorkGroupSize[0] * a.reqdWorkGroupSize[1] * a.reqdWorkGroupSize[2];
            if (multiple && multiple <= 64) multiple *= 64 / multiple;
        }
        return cliAnswerQuery(&multiple, sizeof multiple, param_value_size, param_value, param_value_size_ret);
    }
    case CL_KERNEL_PRIVATE_MEM_SIZE: {
        const cl_ulong size = a.privateMemSize;
        return cliAnswerQuery(&size, sizeof size, param_value_size, param_value, param_value_size_ret);
    }
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

// Taking no lock, this stub looks at nothing.
cl_int CL_API_CALL clGetKernelSubGroupInfo(cl_kernel, cl_device_id, cl_kernel_sub_group_info, size_t, const void*,
                                           size_t, void*, size_t*) {
    return CL_SUCCESS;
}

cl_int CL_API_CALL clGetKernelSubGroupInfoKHR(cl_kernel in_kernel, cl_device_id in_device,
                                              cl_kernel_sub_group_info param_name, size_t input_value_size,
                                              const void* input_value, size_t param_value_size, void* param_value,
                                              size_t* param_value_size_ret) {
    ClApiFrame frame(clGetKernelSubGroupInfoKHR);
    if (const cl_int status = cliHandleValidate(in_kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    ClKernel* kernel = cliKernelOf(in_kernel);
    const ClProgram* program = kernel->program;
    ClDevice* device = in_device ? cliDeviceFromId(in_device) : nullptr;
    bool found = !device && program->deviceCount <= 1;
    for (uint32_t i = 0; device && i < program->deviceCount; ++i) found = found || program->entries[i].device == device;
    if (!found) return cliErrorReturn(CL_INVALID_DEVICE);
    const bool countQuery = param_name == CL_KERNEL_SUB_GROUP_COUNT_FOR_NDRANGE_KHR && input_value &&
                            input_value_size >= 1 && input_value_size <= 24;
    if (param_name != CL_KERNEL_MAX_SUB_GROUP_SIZE_FOR_NDRANGE_KHR && !countQuery)
        return cliErrorReturn(CL_INVALID_VALUE);
    if (!param_value) {
        if (param_value_size_ret) *param_value_size_ret = 8;
        return CL_SUCCESS;
    }
    if (param_value_size < 8) return cliErrorReturn(CL_INVALID_VALUE);
    if (!device) device = program->entries[0].device;
    // The application's blocks need not be aligned for their types: the
    // sizes are copied out and the answer in.
    size_t inputs[3] = {};
    const uint32_t inputCount = input_value ? uint32_t(std::min<size_t>(input_value_size / 8, 3)) : 0;
    if (inputCount) std::memcpy(inputs, input_value, inputCount * sizeof(size_t));
    for (uint32_t i = 0; i < program->deviceCount; ++i) {
        cl_ulong answer = 0;
        const cl_int status = device->ops.GetKernelSubGroupInfo(kernel, i, param_name, input_value ? inputs : nullptr,
                                                                uint32_t(input_value_size / 8), &answer);
        if (status) return cliErrorReturn(status);
        std::memcpy(param_value, &answer, sizeof answer);
    }
    if (param_value_size_ret) *param_value_size_ret = 8;
    return CL_SUCCESS;
}

}  // extern "C"

namespace {

bool eventsOfContext(cl_uint count, const cl_event* list, const ClContext* context) {
    for (cl_uint i = 0; i < count; ++i)
        if (static_cast<const ClEvent*>(reinterpret_cast<const ClObjectHandle*>(list[i])->impl)->context != context)
            return false;
    return true;
}

// The local size of a launch the application gave: 1 when it is usable, 0
// when a size of 0 makes the launch empty, or an error.
cl_int checkLocalSize(const ClDevice* device, const ClKernelAttributes& a, cl_uint dims, const size_t* global,
                      const size_t* local, bool* empty) {
    const bool mustDivide = std::strcmp(device->driverVersion, "2.0") < 0;
    const bool required = a.attrFlags & kAttrRequired;
    uint64_t product = 1;
    for (cl_uint k = 0; k < dims; ++k) {
        if (global[k] == 0 || local[k] == 0) {
            *empty = true;
            return CL_SUCCESS;
        }
        if (local[k] > device->maxWorkItemSizes[k]) return CL_INVALID_WORK_ITEM_SIZE;
        if ((mustDivide && global[k] % local[k]) || (required && local[k] != a.reqdWorkGroupSize[k]))
            return CL_INVALID_WORK_GROUP_SIZE;
        product *= local[k];
    }
    if (product > a.maxWorkGroupSize[0] * a.maxWorkGroupSize[1] * a.maxWorkGroupSize[2])
        return CL_INVALID_WORK_GROUP_SIZE;
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

cl_int cliEnqueueKernelCommon(cl_command_type type, cl_command_queue queueHandle, cl_kernel kernelHandle,
                              cl_uint workDim, const size_t* globalOffset, const size_t* globalSize,
                              const size_t* localSize, cl_uint numEvents, const cl_event* eventList, cl_event* event) {
    if ((eventList == nullptr) != (numEvents == 0)) return cliErrorReturn(CL_INVALID_EVENT_WAIT_LIST);
    if (const cl_int status = cliHandleValidate(queueHandle, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(kernelHandle, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    const auto* const* waits = reinterpret_cast<const void* const*>(eventList);
    if (const cl_int status = cliHandleValidateList(numEvents, waits, CLI_TYPE_EVENT, CL_INVALID_EVENT_WAIT_LIST))
        return status;
    ClCommandQueue* queue = cliQueueOf(queueHandle);
    ClKernel* kernel = cliKernelOf(kernelHandle);
    ClProgram* program = kernel->program;
    if (program->context != queue->context || !eventsOfContext(numEvents, eventList, queue->context))
        return cliErrorReturn(CL_INVALID_CONTEXT);
    int32_t e = -1;
    for (uint32_t i = 0; i < program->deviceCount && e < 0; ++i)
        if (cliSameDevice(program->entries[i].device, queue->device)) e = int32_t(i);
    if (e < 0 || !builtEntry(program->entries[e])) return cliErrorReturn(CL_INVALID_PROGRAM_EXECUTABLE);
    if (kernel->setArgCount != int32_t(kernel->args->count)) return cliErrorReturn(CL_INVALID_KERNEL_ARGS);
    if (workDim < 1 || workDim > 3) return cliErrorReturn(CL_INVALID_WORK_DIMENSION);
    if (!globalSize) return cliErrorReturn(CL_INVALID_GLOBAL_WORK_SIZE);
    const ClKernelAttributes& a = kernel->attributes[e];
    const ClDevice* device = queue->device;
    size_t offset[3] = {0, 0, 0};
    size_t global[3] = {1, 1, 1};
    size_t local[3] = {1, 1, 1};
    for (cl_uint k = 0; k < workDim; ++k) {
        global[k] = globalSize[k];
        if (globalOffset) offset[k] = globalOffset[k];
        // The chip takes sizes, offsets and group counts as 32-bit words,
        // and a work-item's global id (offset plus index) must fit one too.
        if (global[k] > kLargestGlobalId) return cliErrorReturn(CL_INVALID_GLOBAL_WORK_SIZE);
        if (offset[k] > kLargestGlobalId + 1 - global[k]) return cliErrorReturn(CL_INVALID_GLOBAL_OFFSET);
    }
    if (localSize) {
        bool empty = false;
        if (const cl_int status = checkLocalSize(device, a, workDim, globalSize, localSize, &empty))
            return cliErrorReturn(status);
        if (empty) return CL_SUCCESS;
        for (cl_uint k = 0; k < workDim; ++k) local[k] = localSize[k];
        kernel->localSizeGiven = 1;
    } else {
        if (a.attrFlags & kAttrRequired) return cliErrorReturn(CL_INVALID_WORK_GROUP_SIZE);
        for (cl_uint k = 0; k < workDim; ++k) {
            if (global[k] == 0) return CL_SUCCESS;
            if (a.maxWorkGroupSize[k] && global[k] % a.maxWorkGroupSize[k] == 0) local[k] = a.maxWorkGroupSize[k];
        }
        const char* options = program->entries[0].buildOptions;
        if (!options || !std::strstr(options, "-cl-uniform-work-group-size"))
            queue->device->ops.ChooseLocalWorkSize(queue, kernel, local);
        kernel->localSizeGiven = 0;
    }
    if (kernel->args->readImageCount > device->maxReadImageArgs ||
        kernel->args->writeImageCount > device->maxWriteImageArgs)
        return cliErrorReturn(CL_OUT_OF_RESOURCES);
    cl_int status = CL_SUCCESS;
    ClObjectHandle* eventHandle = nullptr;
    if (event) {
        eventHandle = cliEventCreate(queue, type, &status);
        if (!eventHandle) return status;
    }
    const cl_int ran =
        queue->device->ops.EnqueueNDRange(queue, kernel, workDim, offset, global, local, numEvents, eventList,
                                          eventHandle ? static_cast<ClEvent*>(eventHandle->impl) : nullptr);
    // A launch that failed part-way is held as one that went in
    // (cliFailedPartWay).
    status = ran;
    if (!ran || cliFailedPartWay(ran)) {
        cl_int held = cliQueueHoldObject(queue, static_cast<ClObjectHandle*>(static_cast<void*>(kernelHandle)));
        if (!held) held = holdArgumentObjects(queue, *kernel->args);
        if (!held) held = cliQueueHoldList(queue, numEvents, waits);
        if (!held && eventHandle) held = cliQueueHoldObject(queue, eventHandle);
        if (!held && eventHandle) held = cliQueueTrackEvent(queue, eventHandle);
        if (!ran) status = held;
    }
    if (status) {
        if (eventHandle) cliEventRelease(eventHandle);
        return cliErrorReturn(status);
    }
    if (event) *event = reinterpret_cast<cl_event>(eventHandle);
    return CL_SUCCESS;
}

cl_int CL_API_CALL clEnqueueNDRangeKernel(cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
                                          const size_t* global_work_offset, const size_t* global_work_size,
                                          const size_t* local_work_size, cl_uint num_events_in_wait_list,
                                          const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueNDRangeKernel);
    return cliEnqueueKernelCommon(CL_COMMAND_NDRANGE_KERNEL, command_queue, kernel, work_dim, global_work_offset,
                                  global_work_size, local_work_size, num_events_in_wait_list, event_wait_list, event);
}

cl_int CL_API_CALL clEnqueueTask(cl_command_queue command_queue, cl_kernel kernel, cl_uint num_events_in_wait_list,
                                 const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueTask);
    const size_t ones[3] = {1, 1, 1};
    return cliEnqueueKernelCommon(CL_COMMAND_TASK, command_queue, kernel, 3, nullptr, ones, ones,
                                  num_events_in_wait_list, event_wait_list, event);
}

cl_int CL_API_CALL clEnqueueNativeKernel(cl_command_queue command_queue, void(CL_CALLBACK* user_func)(void*),
                                         void* args, size_t cb_args, cl_uint num_mem_objects, const cl_mem* mem_list,
                                         const void** args_mem_loc, cl_uint num_events_in_wait_list,
                                         const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueNativeKernel);
    if ((event_wait_list == nullptr) != (num_events_in_wait_list == 0))
        return cliErrorReturn(CL_INVALID_EVENT_WAIT_LIST);
    const bool memGiven = num_mem_objects || mem_list || args_mem_loc;
    if (!user_func || (args && (cb_args == 0 || (num_mem_objects == 0 && (mem_list || args_mem_loc)))) ||
        (!args && (cb_args || memGiven)))
        return cliErrorReturn(CL_INVALID_VALUE);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    const auto* const* mems = reinterpret_cast<const void* const*>(mem_list);
    if (num_mem_objects && !mem_list) return cliErrorReturn(CL_INVALID_VALUE);
    if (const cl_int status = cliHandleValidateList(num_mem_objects, mems, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT))
        return status;
    const auto* const* waits = reinterpret_cast<const void* const*>(event_wait_list);
    if (const cl_int status =
            cliHandleValidateList(num_events_in_wait_list, waits, CLI_TYPE_EVENT, CL_INVALID_EVENT_WAIT_LIST))
        return status;
    ClCommandQueue* queue = cliQueueOf(command_queue);
    if (!(queue->device->executionCapabilities & CL_EXEC_NATIVE_KERNEL)) return cliErrorReturn(CL_INVALID_OPERATION);
    if (!eventsOfContext(num_events_in_wait_list, event_wait_list, queue->context))
        return cliErrorReturn(CL_INVALID_CONTEXT);
    cl_int status = CL_SUCCESS;
    ClObjectHandle* eventHandle = nullptr;
    if (event) {
        eventHandle = cliEventCreate(queue, CL_COMMAND_NATIVE_KERNEL, &status);
        if (!eventHandle) return status;
    }
    const cl_int ran = queue->device->ops.EnqueueNativeKernel(
        queue, user_func, args, cb_args, num_mem_objects, mem_list, args_mem_loc, num_events_in_wait_list,
        event_wait_list, eventHandle ? static_cast<ClEvent*>(eventHandle->impl) : nullptr);
    // As for a kernel launch (cliFailedPartWay).
    status = ran;
    if (!ran || cliFailedPartWay(ran)) {
        cl_int held = cliQueueHoldList(queue, num_mem_objects, mems);
        if (!held) held = cliQueueHoldList(queue, num_events_in_wait_list, waits);
        if (!held && eventHandle) held = cliQueueHoldObject(queue, eventHandle);
        if (!held && eventHandle) held = cliQueueTrackEvent(queue, eventHandle);
        if (!ran) status = held;
    }
    if (status) {
        if (eventHandle) cliEventRelease(eventHandle);
        return cliErrorReturn(status);
    }
    if (event) *event = reinterpret_cast<cl_event>(eventHandle);
    return CL_SUCCESS;
}

}  // extern "C"
