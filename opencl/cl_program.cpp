// Programs: creation from OpenCL C source or from binaries, building,
// compiling and linking through the OpenCL C front end, the results of each
// device, the queries, and the container binaries are handed out in.
//
// Every binary a device entry holds passed cliCheckProgramBinary first, so the
// readers here and in the kernel code never leave it.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "opencl/cl_api.h"
#include "opencl/cl_frontend.h"
#include "opencl/cl_library_registry.h"
#include "opencl/cl_program_binary.h"

namespace {

using oclasm::ProgramSection;

// Room the driver's options may take behind the application's.
constexpr size_t kDriverOptionRoom = 512;
constexpr uint32_t kBinaryTypeLibrary = CL_PROGRAM_BINARY_TYPE_LIBRARY;

char* copyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* copyString(const char* text) { return copyText(text ? text : "", text ? std::strlen(text) : 0); }

uint8_t* copyBytes(const void* bytes, size_t size) {
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (copy && size) std::memcpy(copy, bytes, size);
    return copy;
}

// Replaces a string field; false when the copy cannot be made.
bool setString(char*& field, const char* text) {
    char* copy = copyString(text);
    if (!copy) return false;
    std::free(field);
    field = copy;
    return true;
}

void freeEntryData(ClProgramDeviceEntry& entry) {
    std::free(entry.binary);
    std::free(entry.objectData);
    std::free(entry.buildLog);
    std::free(entry.buildOptions);
    std::free(entry.container);
    entry.binary = nullptr;
    entry.objectData = nullptr;
    entry.buildLog = nullptr;
    entry.buildOptions = nullptr;
    entry.container = nullptr;
}

void freeSources(ClProgram* program) {
    for (uint64_t i = 0; i < program->sourceCount; ++i) std::free(program->sources[i]);
    std::free(program->sources);
}

// A program record with count zeroed entries, or null.
ClProgram* newProgram(ClContext* context, uint32_t count) {
    auto* program = static_cast<ClProgram*>(std::calloc(1, sizeof(ClProgram)));
    auto* entries = static_cast<ClProgramDeviceEntry*>(std::calloc(count ? count : 1, sizeof(ClProgramDeviceEntry)));
    if (!program || !entries) {
        std::free(program);
        std::free(entries);
        return nullptr;
    }
    program->context = context;
    program->entries = entries;
    program->deviceCount = count;
    return program;
}

// A record whose devices made nothing yet.
void freeProgram(ClProgram* program) {
    for (uint32_t i = 0; i < program->deviceCount; ++i) freeEntryData(program->entries[i]);
    freeSources(program);
    std::free(program->entries);
    std::free(program);
}

// Every device makes its state of the program; on a failure the devices
// already done give theirs back.
cl_int createOnDevices(ClProgram* program) {
    for (uint32_t i = 0; i < program->deviceCount; ++i) {
        const cl_int status = program->entries[i].device->ops.CreateProgram(program->context, i, program);
        if (status == CL_SUCCESS) continue;
        for (uint32_t j = 0; j < i; ++j) program->entries[j].device->ops.DestroyProgram(program->context, j, program);
        return status;
    }
    return CL_SUCCESS;
}

// One entry per context device, in the context's order.
void fillContextEntries(ClProgram* program) {
    for (uint32_t i = 0; i < program->deviceCount; ++i) {
        program->entries[i].device = program->context->devices[i].device;
        program->entries[i].deviceIndex = i;
        program->entries[i].buildStatus = CL_BUILD_NONE;
    }
}

// The handle takes over the program and its reference on the context.
cl_program publish(ClProgram* program, cl_int* errcodeRet, cl_int status) {
    program->handle = cliHandleCreate(program, CLI_TYPE_PROGRAM, cliProgramDestroy);
    if (!program->handle) {
        for (uint32_t i = 0; i < program->deviceCount; ++i)
            program->entries[i].device->ops.DestroyProgram(program->context, i, program);
        freeProgram(program);
        return cliCreateFailed<cl_program>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    cliHandleRetainInternal(program->context->handle);
    if (errcodeRet) *errcodeRet = status;
    return reinterpret_cast<cl_program>(program->handle);
}

int32_t entryOfDevice(const ClProgram* program, const ClDevice* device) {
    for (uint32_t i = 0; i < program->deviceCount; ++i)
        if (cliSameDevice(program->entries[i].device, device)) return int32_t(i);
    return -1;
}

// The entries a build, compile or link works on, in list order: the listed
// devices' entries, or every entry without a list.
struct EntryList {
    uint32_t count = 0;
    uint32_t* index = nullptr;
    cl_device_id* ids = nullptr;
    ~EntryList() {
        std::free(index);
        std::free(ids);
    }
};

cl_int listEntries(const ClProgram* program, cl_uint numDevices, const cl_device_id* deviceList, EntryList* out) {
    const uint32_t count = deviceList ? numDevices : program->deviceCount;
    out->index = static_cast<uint32_t*>(std::calloc(count ? count : 1, sizeof(uint32_t)));
    out->ids = static_cast<cl_device_id*>(std::calloc(count ? count : 1, sizeof(cl_device_id)));
    if (!out->index || !out->ids) return CL_OUT_OF_HOST_MEMORY;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t entry = int32_t(i);
        if (deviceList) {
            if (!cliValidateDeviceId(deviceList[i])) return CL_INVALID_DEVICE;
            entry = entryOfDevice(program, cliDeviceFromId(deviceList[i]));
            if (entry < 0) return CL_INVALID_DEVICE;
        }
        out->index[i] = uint32_t(entry);
        out->ids[i] = deviceList ? deviceList[i] : cliDeviceToId(program->entries[i].device);
    }
    out->count = count;
    return CL_SUCCESS;
}

cl_int setOptions(ClProgram* program, const EntryList& list, const char* options) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (!setString(program->entries[list.index[i]].buildOptions, options)) return CL_OUT_OF_HOST_MEMORY;
    return CL_SUCCESS;
}

bool compilersAvailable(const ClProgram* program, const EntryList& list) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (!program->entries[list.index[i]].device->compilerAvailable) return false;
    return true;
}

// Marks the listed entries in progress; -59 when one already is.
cl_int startResults(ClProgram* program, const EntryList& list, ClProgramNotify notify, void* userData) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (program->entries[list.index[i]].buildStatus == CL_BUILD_IN_PROGRESS) return CL_INVALID_OPERATION;
    program->pendingResults = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        ClProgramDeviceEntry& entry = program->entries[list.index[i]];
        entry.buildStatus = CL_BUILD_IN_PROGRESS;
        entry.notify = notify;
        if (!entry.awaitingResult) ++program->pendingResults;
        entry.awaitingResult = 1;
    }
    program->pendingNotify = notify;
    program->pendingUserData = userData;
    return CL_SUCCESS;
}

// The front end's options of each listed entry: the application's, one
// blank, the driver's own for that device.
struct OptionStrings {
    uint32_t count = 0;
    char** text = nullptr;
    bool shared = true;
    ~OptionStrings() {
        for (uint32_t i = 0; i < count; ++i) std::free(text[i]);
        std::free(text);
    }
};

cl_int buildOptionStrings(ClProgram* program, const EntryList& list, const char* options, OptionStrings* out) {
    const char* given = options ? options : "";
    const size_t length = std::strlen(given);
    out->text = static_cast<char**>(std::calloc(list.count ? list.count : 1, sizeof(char*)));
    if (!out->text) return CL_OUT_OF_HOST_MEMORY;
    out->count = list.count;
    for (uint32_t i = 0; i < list.count; ++i) {
        char* text = static_cast<char*>(std::malloc(length + 1 + kDriverOptionRoom));
        if (!text) return CL_OUT_OF_HOST_MEMORY;
        std::memcpy(text, given, length);
        text[length] = ' ';
        text[length + 1] = '\0';
        const ClProgramDeviceEntry& entry = program->entries[list.index[i]];
        entry.device->ops.GetBuildOptionsString(program, list.index[i], nullptr, text + length + 1);
        out->text[i] = text;
    }
    const uint32_t target =
        list.count
            ? program->entries[list.index[0]].device->ops.GetCompilerTarget(program->entries[list.index[0]].device)
            : 0;
    for (uint32_t i = 1; i < list.count; ++i) {
        ClDevice* device = program->entries[list.index[i]].device;
        if (std::strcmp(out->text[i], out->text[0]) != 0 || device->ops.GetCompilerTarget(device) != target)
            out->shared = false;
    }
    return CL_SUCCESS;
}

// Lets the API mutex go for a front-end call that may complete on another
// thread, and takes it back on every path.
class FrontEndCall {
public:
    explicit FrontEndCall(bool release) : released_(release) {
        if (released_) cliApiMutexUnlock();
    }
    ~FrontEndCall() {
        if (released_) cliApiMutexLock();
    }
    FrontEndCall(const FrontEndCall&) = delete;
    FrontEndCall& operator=(const FrontEndCall&) = delete;

private:
    bool released_;
};

// Around front-end calls that may complete later: the program is kept
// alive until its last result arrived.
void beginFrontEndCalls(ClProgram* program, bool mayCompleteLater) {
    program->callInFlight = 1;
    if (!mayCompleteLater || !program->handle || program->asyncHold) return;
    cliHandleRetainInternal(program->handle);
    program->asyncHold = 1;
}

// The calls have returned (API mutex held). A failed call completes nothing
// more. Returns the reference to let go of last, or null.
ClObjectHandle* endFrontEndCalls(ClProgram* program, uint32_t status) {
    program->callInFlight = 0;
    if (status != 0 && program->pendingResults) {
        for (uint32_t i = 0; i < program->deviceCount; ++i) program->entries[i].awaitingResult = 0;
        program->pendingResults = 0;
        program->pendingNotify = nullptr;
    }
    if (!program->asyncHold || program->pendingResults) return nullptr;
    program->asyncHold = 0;
    return program->handle;
}

struct Notification {
    ClProgramNotify notify;
    cl_program program;
    void* userData;
};

void runNotification(void* record, void*) {
    auto* n = static_cast<Notification*>(record);
    n->notify(n->program, n->userData);
    std::free(n);
}

// The application's notification, called once the API mutex is free. With
// no memory to keep it for later, it is called now, the mutex let go for it:
// an application waiting for its notification must get it.
void notifyApplication(ClProgramNotify notify, cl_program program, void* userData) {
    auto* n = static_cast<Notification*>(std::calloc(1, sizeof(Notification)));
    if (n) {
        *n = {notify, program, userData};
        if (cliCallWithoutApiMutex(runNotification, n, nullptr) == CL_SUCCESS) return;
        std::free(n);
    }
    const bool held = cliApiMutexHeld() != 0;
    if (held) cliApiMutexUnlock();
    notify(program, userData);
    if (held) cliApiMutexLock();
}

// What the first built entry says of the whole program.
void takeProgramSummary(ClProgram* program) {
    for (uint32_t i = 0; i < program->deviceCount; ++i) {
        ClProgramDeviceEntry& entry = program->entries[i];
        if (entry.buildStatus != CL_BUILD_SUCCESS || !entry.binary) continue;
        program->kernelCount = cliBinaryWord(entry.binary, offsetof(ProgramSection, kernelNum));
        uint32_t size = 0;
        cliKernelNamesString(entry.binary, nullptr, &size);
        program->kernelNamesSize = size ? size : 1;
        entry.globalVariableTotalSize = cliBinaryWord(entry.binary, offsetof(ProgramSection, progGlobalValSize));
        if (!program->globalsLoaded) {
            cliProgramLoadGlobals(program, entry.binary);
            program->globalsLoaded = 1;
        }
        return;
    }
}

// Stores a front-end result binary with the entry's options and the log
// appended to its string table; false when it does not hold together or no
// memory is left.
bool storeResultBinary(ClProgramDeviceEntry& entry, const uint8_t* result, const char* log) {
    const uint32_t size = cliBinaryWord(result, offsetof(ProgramSection, sectionSize));
    if (cliCheckProgramBinary(result, size) != CL_SUCCESS) return false;
    const char* options = entry.buildOptions ? entry.buildOptions : "";
    const size_t optionsLength = std::strlen(options);
    const size_t logLength = std::strlen(log);
    const size_t grow = (optionsLength + 9 + logLength + 1) & ~size_t(7);
    if (size + grow > UINT32_MAX) return false;
    auto* binary = static_cast<uint8_t*>(std::calloc(1, size + grow));
    if (!binary) return false;
    std::memcpy(binary, result, size);
    if (size != CLI_PROGRAM_HEADER) {
        const uint32_t table = cliBinaryWord(result, offsetof(ProgramSection, strTblSecOffsetFromStart));
        const uint32_t text =
            table + cliBinaryWord(result, table + offsetof(oclasm::StringTableSection, stringOffsetInSection));
        std::memcpy(binary + size, options, optionsLength + 1);
        std::memcpy(binary + size + optionsLength + 1, log, logLength + 1);
        const uint32_t optionsAt = size - text;
        const uint32_t logAt = optionsAt + uint32_t(optionsLength) + 1;
        const uint32_t newSize = size + uint32_t(grow);
        const uint32_t tableSize = cliBinaryWord(result, table) + uint32_t(grow);
        std::memcpy(binary + offsetof(ProgramSection, buildOptions), &optionsAt, 4);
        std::memcpy(binary + offsetof(ProgramSection, buildLog), &logAt, 4);
        std::memcpy(binary + offsetof(ProgramSection, sectionSize), &newSize, 4);
        std::memcpy(binary + table, &tableSize, 4);
    }
    std::free(entry.binary);
    entry.binary = binary;
    entry.binarySize = size == CLI_PROGRAM_HEADER ? size : size + grow;
    return true;
}

// One device's results of a build, compile or link.
void takeDeviceResult(ClProgram* program, ClProgramDeviceEntry& entry, const uint8_t* result, const void* object,
                      uint32_t objectSize, const char* givenLog, uint32_t mode) {
    const char* log = givenLog ? givenLog : "";
    if (mode > 2) {
        entry.buildStatus = CL_BUILD_ERROR;
        setString(entry.buildLog, log);
        return;
    }
    bool stored = false;
    if (result) {
        stored = storeResultBinary(entry, result, log);
        if (stored) {
            program->binaryType = cliBinaryWord(entry.binary, offsetof(ProgramSection, binaryType));
            if (mode != 1 && program->binaryType != kBinaryTypeLibrary) {
                if (cliProgramLoadBuildInfo(&entry) != CL_SUCCESS) entry.buildStatus = CL_BUILD_ERROR;
            } else {
                entry.buildStatus = setString(entry.buildLog, log) ? CL_BUILD_SUCCESS : CL_BUILD_ERROR;
            }
        }
    }
    if (object) {
        uint8_t* copy = copyBytes(object, objectSize);
        if (!copy || !setString(entry.buildLog, log)) {
            std::free(copy);
            entry.buildStatus = CL_BUILD_ERROR;
            entry.objectKind = 4;
            return;
        }
        std::free(entry.objectData);
        entry.objectData = copy;
        entry.objectSize = objectSize;
        entry.buildStatus = CL_BUILD_SUCCESS;
        entry.objectKind = 1;
        // A compile that hands out only its object made a compiled object.
        if (!stored && mode == 1) program->binaryType = CL_PROGRAM_BINARY_TYPE_COMPILED_OBJECT;
        return;
    }
    if (!stored) {
        entry.buildStatus = CL_BUILD_ERROR;
        setString(entry.buildLog, log);
    }
}

// The sources of a program, back to back.
char* joinedSources(const ClProgram* program) {
    size_t total = 0;
    for (uint64_t i = 0; i < program->sourceCount; ++i) total += std::strlen(program->sources[i]);
    char* text = static_cast<char*>(std::malloc(total + 1));
    if (!text) return nullptr;
    size_t at = 0;
    for (uint64_t i = 0; i < program->sourceCount; ++i) {
        const size_t length = std::strlen(program->sources[i]);
        std::memcpy(text + at, program->sources[i], length);
        at += length;
    }
    text[at] = '\0';
    return text;
}

// A program made from binaries: each listed entry takes the status, options
// and log its binary recorded.
cl_int loadBinaryBuildInfo(ClProgram* program, const EntryList& list) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (const cl_int status = cliProgramLoadBuildInfo(&program->entries[list.index[i]])) return status;
    return CL_SUCCESS;
}

// A container in the library form: the trailer is the program's sources
// with one NUL, not a compiled object.
bool carriesSources(const ClProgramDeviceEntry& entry) {
    return entry.container && entry.objectData && entry.objectSize &&
           !cliIsBitcodeBinary(entry.objectData, entry.objectSize) && entry.objectData[entry.objectSize - 1] == 0;
}

// Builds one entry of a program from binaries again from the sources its
// container carries, with the options given now.
cl_int rebuildFromSources(ClProgram* program, uint32_t index, cl_device_id id, const char* options) {
    ClProgramDeviceEntry& entry = program->entries[index];
    if (!entry.device->compilerAvailable) return CL_COMPILER_NOT_AVAILABLE;
    const ClcBuildWithSource build = cliResolveClcBuildWithSource();
    if (!build) return CL_COMPILER_NOT_AVAILABLE;
    if (!setString(entry.buildOptions, options)) return CL_OUT_OF_HOST_MEMORY;
    const size_t length = std::strlen(options);
    char* text = static_cast<char*>(std::malloc(length + 1 + kDriverOptionRoom));
    if (!text) return CL_OUT_OF_HOST_MEMORY;
    std::memcpy(text, options, length);
    text[length] = ' ';
    text[length + 1] = '\0';
    entry.device->ops.GetBuildOptionsString(program, index, nullptr, text + length + 1);
    ClCompilerVersionTarget record{};
    cliGetCompilerVersionAndTarget(entry.device, &record);
    const char* source = reinterpret_cast<const char*>(entry.objectData);
    entry.buildStatus = CL_BUILD_IN_PROGRESS;
    const uint32_t status = build(&record, 1, &id, 1, &source, text, 1, cliProgramBuildDone, program, nullptr);
    std::free(text);
    // The container the application gave no longer holds this binary.
    if (entry.buildStatus == CL_BUILD_SUCCESS) {
        std::free(entry.container);
        entry.container = nullptr;
        entry.containerSize = 0;
    }
    return cliCompilerStatusToError(status);
}

cl_int checkDeviceList(cl_uint numDevices, const cl_device_id* deviceList) {
    return (deviceList == nullptr) != (numDevices == 0) ? CL_INVALID_VALUE : CL_SUCCESS;
}

}  // namespace

extern "C" {

void cliProgramDestroy(ClObjectHandle* handle) {
    ClProgram* program = cliProgramOf(handle);
    ClContext* context = program->context;
    for (uint32_t i = 0; i < program->deviceCount; ++i)
        program->entries[i].device->ops.DestroyProgram(context, i, program);
    // The devices let the variables' storage go; what is left is the host's.
    if (program->globals) {
        for (uint32_t i = 0; i < program->globalCount; ++i) std::free(program->globals[i].data);
        std::free(program->globals);
    }
    freeProgram(program);
    cliHandleFree(handle);
    cliHandleReleaseInternal(context->handle);
}

cl_int cliProgramLoadBuildInfo(ClProgramDeviceEntry* entry) {
    if (!entry->binary || cliCheckProgramBinary(entry->binary, entry->binarySize) != CL_SUCCESS)
        return CL_INVALID_BINARY;
    const uint8_t* b = entry->binary;
    if (!setString(entry->buildOptions, cliBinaryString(b, cliBinaryWord(b, offsetof(ProgramSection, buildOptions)))) ||
        !setString(entry->buildLog, cliBinaryString(b, cliBinaryWord(b, offsetof(ProgramSection, buildLog)))))
        return CL_OUT_OF_HOST_MEMORY;
    entry->buildStatus =
        cliBinaryWord(b, offsetof(ProgramSection, buildStatus)) > 2 ? CL_BUILD_ERROR : CL_BUILD_SUCCESS;
    return CL_SUCCESS;
}

void cliProgramLoadGlobals(ClProgram* program, const uint8_t* binary) {
    const uint32_t area = cliBinaryWord(binary, offsetof(ProgramSection, gvOffsetInSection));
    if (area == oclasm::kAbsent) return;
    // The whole count: the check bounded it by the area.
    const uint32_t count = cliBinaryWord(binary, area);
    if (!count) return;
    auto* globals = static_cast<ClProgramGlobal*>(std::calloc(count, sizeof(ClProgramGlobal)));
    if (!globals) return;
    const size_t data = area + 4 + size_t(count) * sizeof(oclasm::ProgGvInfo_VNT7Q);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = area + 4 + size_t(i) * sizeof(oclasm::ProgGvInfo_VNT7Q);
        ClProgramGlobal& g = globals[i];
        g.size = cliBinaryWord(binary, record + offsetof(oclasm::ProgGvInfo_VNT7Q, gvSize));
        g.dataOffset = cliBinaryWord(binary, record + offsetof(oclasm::ProgGvInfo_VNT7Q, gvDataOffset));
        g.isPointer = cliBinaryWord(binary, record + offsetof(oclasm::ProgGvInfo_VNT7Q, gvIsPointer));
        if (g.dataOffset == oclasm::kAbsent) continue;
        g.data = std::calloc(1, g.size ? g.size : 1);
        if (g.data) std::memcpy(g.data, binary + data + g.dataOffset, g.size);
    }
    program->globals = globals;
    program->globalCount = count;
}

void cliProgramBuildDone(void* record, void*, uint32_t count, const cl_device_id* devices, void* const* results,
                         void* const* objects, const uint32_t* objectSizes, char* const* logs, uint32_t mode) {
    // A front end may complete later, on a thread of its own: the results are
    // taken under the API mutex like any call.
    const bool lockHere = !cliApiMutexHeld();
    if (lockHere) cliApiMutexLock();
    auto* program = static_cast<ClProgram*>(record);
    bool allArrived = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!devices || !cliValidateDeviceId(devices[i])) continue;
        const int32_t e = entryOfDevice(program, cliDeviceFromId(devices[i]));
        if (e < 0) continue;
        ClProgramDeviceEntry& entry = program->entries[e];
        takeDeviceResult(program, entry, results ? static_cast<const uint8_t*>(results[i]) : nullptr,
                         objects ? objects[i] : nullptr, objectSizes ? objectSizes[i] : 0, logs ? logs[i] : nullptr,
                         mode);
        if (entry.awaitingResult) {
            entry.awaitingResult = 0;
            if (--program->pendingResults == 0) allArrived = true;
        }
    }
    if (mode != 1) takeProgramSummary(program);
    ClProgramNotify notify = allArrived ? program->pendingNotify : nullptr;
    void* userData = program->pendingUserData;
    ClObjectHandle* handle = program->handle;
    if (allArrived) program->pendingNotify = nullptr;
    if (notify && !handle) {
        // A link's program gets its handle when the link returns.
        program->notifyDue = 1;
        notify = nullptr;
    }
    // The last result after the call returned lets the program go.
    ClObjectHandle* hold = nullptr;
    if (allArrived && program->asyncHold && !program->callInFlight) {
        program->asyncHold = 0;
        hold = handle;
    }
    if (lockHere) {
        cliApiMutexUnlock();
        if (notify) notify(reinterpret_cast<cl_program>(handle), userData);
        if (hold) {
            cliApiMutexLock();
            cliHandleReleaseInternal(hold);
            cliApiMutexUnlock();
        }
    } else {
        if (notify) notifyApplication(notify, reinterpret_cast<cl_program>(handle), userData);
        if (hold) cliHandleReleaseInternal(hold);
    }
}

cl_program CL_API_CALL clCreateProgramWithSource(cl_context context, cl_uint count, const char** strings,
                                                 const size_t* lengths, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateProgramWithSource);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_program>(errcode_ret, status);
    if (!strings || count == 0) return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    for (cl_uint i = 0; i < count; ++i)
        if (!strings[i]) return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    ClContext* owner = cliContextOf(context);
    ClProgram* program = newProgram(owner, owner->numDevices);
    char** sources = program ? static_cast<char**>(std::calloc(count, sizeof(char*))) : nullptr;
    if (!sources) {
        if (program) freeProgram(program);
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    program->sources = sources;
    program->sourceCount = count;
    program->fromSource = 1;
    for (cl_uint i = 0; i < count; ++i) {
        const size_t length = lengths && lengths[i] ? lengths[i] : std::strlen(strings[i]);
        sources[i] = copyText(strings[i], length);
        if (!sources[i]) {
            freeProgram(program);
            return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
        }
    }
    fillContextEntries(program);
    if (const cl_int status = createOnDevices(program)) {
        freeProgram(program);
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(status));
    }
    return publish(program, errcode_ret, CL_SUCCESS);
}

cl_program CL_API_CALL clCreateProgramWithBinary(cl_context context, cl_uint num_devices,
                                                 const cl_device_id* device_list, const size_t* lengths,
                                                 const unsigned char** binaries, cl_int* binary_status,
                                                 cl_int* errcode_ret) {
    ClApiFrame frame(clCreateProgramWithBinary);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_program>(errcode_ret, status);
    if (num_devices == 0 || !device_list || !lengths || !binaries)
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    ClContext* owner = cliContextOf(context);
    for (cl_uint i = 0; i < num_devices; ++i)
        if (!cliValidateDeviceId(device_list[i]) || !cliContextHasDevice(owner, device_list[i]))
            return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_DEVICE));
    ClProgram* program = newProgram(owner, num_devices);
    auto* statuses = static_cast<cl_int*>(std::calloc(num_devices, sizeof(cl_int)));
    if (!program || !statuses) {
        if (program) freeProgram(program);
        std::free(statuses);
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    uint32_t binaryType = 0;
    for (cl_uint i = 0; i < num_devices; ++i) {
        ClProgramDeviceEntry& entry = program->entries[i];
        entry.device = cliDeviceFromId(device_list[i]);
        entry.deviceIndex = cliContextDeviceIndex(owner, device_list[i]);
        entry.buildStatus = CL_BUILD_NONE;
        if (lengths[i] == 0 || !binaries[i]) {
            statuses[i] = CL_INVALID_VALUE;
            continue;
        }
        ClContainerParts parts{binaries[i], lengths[i], nullptr, 0};
        const bool container = cliIsProgramContainer(binaries[i], lengths[i]);
        if (container && cliSplitContainer(binaries[i], lengths[i], &parts) != CL_SUCCESS) {
            statuses[i] = CL_INVALID_BINARY;
            continue;
        }
        // A program binary must hold together; anything else is accepted
        // only as the inner part of a container that carries an object.
        const bool programBinary = cliCheckProgramBinary(parts.inner, parts.innerSize) == CL_SUCCESS;
        if (!programBinary && parts.trailerSize == 0) {
            statuses[i] = CL_INVALID_BINARY;
            continue;
        }
        entry.binary = copyBytes(parts.inner, parts.innerSize);
        entry.binarySize = parts.innerSize;
        entry.objectData = parts.trailerSize ? copyBytes(parts.trailer, parts.trailerSize) : nullptr;
        entry.objectSize = uint32_t(parts.trailerSize);
        if (container) {
            entry.container = copyBytes(binaries[i], lengths[i]);
            entry.containerSize = lengths[i];
        }
        if (!entry.binary || (parts.trailerSize && !entry.objectData) || (container && !entry.container) ||
            parts.trailerSize > UINT32_MAX) {
            statuses[i] = parts.trailerSize > UINT32_MAX ? CL_INVALID_BINARY : CL_OUT_OF_HOST_MEMORY;
            continue;
        }
        binaryType = programBinary ? cliBinaryWord(entry.binary, offsetof(ProgramSection, binaryType))
                                   : uint32_t(CL_PROGRAM_BINARY_TYPE_COMPILED_OBJECT);
    }
    if (binary_status) std::memcpy(binary_status, statuses, num_devices * sizeof(cl_int));
    cl_int failure = CL_SUCCESS;
    for (const cl_int code : {CL_INVALID_VALUE, CL_INVALID_BINARY, CL_OUT_OF_HOST_MEMORY})
        for (cl_uint i = 0; i < num_devices && failure == CL_SUCCESS; ++i)
            if (statuses[i] == code) failure = code;
    std::free(statuses);
    if (failure != CL_SUCCESS) {
        freeProgram(program);
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(failure));
    }
    if (createOnDevices(program) != CL_SUCCESS) {
        freeProgram(program);
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    program->binaryType = binaryType;
    return publish(program, errcode_ret, CL_SUCCESS);
}

cl_program CL_API_CALL clCreateProgramWithBuiltInKernels(cl_context context, cl_uint, const cl_device_id*, const char*,
                                                         cl_int* errcode_ret) {
    ClApiFrame frame(clCreateProgramWithBuiltInKernels);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_program>(errcode_ret, status);
    return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

// Taking no lock, this stub looks at nothing.
cl_program CL_API_CALL clCreateProgramWithIL(cl_context, const void*, size_t, cl_int* errcode_ret) {
    return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainProgram(cl_program program) {
    ClApiFrame frame(clRetainProgram);
    return cliHandleRetain(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM);
}

cl_int CL_API_CALL clReleaseProgram(cl_program program) {
    ClApiFrame frame(clReleaseProgram);
    return cliHandleRelease(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM);
}

cl_int CL_API_CALL clBuildProgram(cl_program handle, cl_uint num_devices, const cl_device_id* device_list,
                                  const char* options, ClProgramNotify pfn_notify, void* user_data) {
    ClApiFrame frame(clBuildProgram);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    ClProgram* program = cliProgramOf(handle);
    if (__atomic_load_n(&program->attachedKernels, __ATOMIC_SEQ_CST) != 0) return cliErrorReturn(CL_INVALID_OPERATION);
    if (const cl_int status = checkDeviceList(num_devices, device_list)) return cliErrorReturn(status);
    if (user_data && !pfn_notify) return cliErrorReturn(CL_INVALID_VALUE);
    EntryList list;
    if (const cl_int status = listEntries(program, num_devices, device_list, &list)) return cliErrorReturn(status);
    if (const cl_int status = setOptions(program, list, options)) return cliErrorReturn(status);
    if (!program->fromSource) {
        // A binary keeps the options it was built with, and its own status,
        // options and log stand; only a library that carries its sources is
        // built again with other options.
        if (const cl_int status = loadBinaryBuildInfo(program, list)) return cliErrorReturn(status);
        for (uint32_t i = 0; i < list.count && options; ++i) {
            ClProgramDeviceEntry& entry = program->entries[list.index[i]];
            if (std::strcmp(options, entry.buildOptions) == 0 || !carriesSources(entry)) continue;
            if (const cl_int status = rebuildFromSources(program, list.index[i], list.ids[i], options))
                return cliErrorReturn(status);
        }
        takeProgramSummary(program);
        if (pfn_notify) notifyApplication(pfn_notify, handle, user_data);
        return CL_SUCCESS;
    }
    if (!compilersAvailable(program, list)) return cliErrorReturn(CL_COMPILER_NOT_AVAILABLE);
    if (const cl_int status = startResults(program, list, pfn_notify, user_data)) return cliErrorReturn(status);
    OptionStrings strings;
    if (const cl_int status = buildOptionStrings(program, list, options, &strings)) return cliErrorReturn(status);
    const ClcBuildWithSource build = cliResolveClcBuildWithSource();
    if (!build) return cliErrorReturn(CL_COMPILER_NOT_AVAILABLE);
    const uint32_t synchronous = pfn_notify ? 0 : 1;
    uint32_t status = 0;
    beginFrontEndCalls(program, pfn_notify != nullptr);
    {
        FrontEndCall call(pfn_notify != nullptr);
        const uint32_t calls = strings.shared ? 1 : list.count;
        for (uint32_t c = 0; c < calls && status == 0; ++c) {
            ClCompilerVersionTarget record{};
            cliGetCompilerVersionAndTarget(program->entries[list.index[c]].device, &record);
            status = build(&record, strings.shared ? list.count : 1, list.ids + c, program->sourceCount,
                           program->sources, strings.text[c], synchronous, cliProgramBuildDone, program, user_data);
        }
    }
    ClObjectHandle* hold = endFrontEndCalls(program, status);
    const cl_int error = cliCompilerStatusToError(status);
    if (!error) takeProgramSummary(program);
    if (hold) cliHandleReleaseInternal(hold);
    return error ? cliErrorReturn(error) : CL_SUCCESS;
}

cl_int CL_API_CALL clCompileProgram(cl_program handle, cl_uint num_devices, const cl_device_id* device_list,
                                    const char* options, cl_uint num_input_headers, const cl_program* input_headers,
                                    const char** header_include_names, ClProgramNotify pfn_notify, void* user_data) {
    ClApiFrame frame(clCompileProgram);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    ClProgram* program = cliProgramOf(handle);
    if (__atomic_load_n(&program->attachedKernels, __ATOMIC_SEQ_CST) != 0) return cliErrorReturn(CL_INVALID_OPERATION);
    if (const cl_int status = checkDeviceList(num_devices, device_list)) return cliErrorReturn(status);
    const bool headersGiven = input_headers && header_include_names;
    const bool headersAbsent = !input_headers && !header_include_names;
    if ((num_input_headers == 0 && !headersAbsent) || (num_input_headers != 0 && !headersGiven) ||
        (user_data && !pfn_notify))
        return cliErrorReturn(CL_INVALID_VALUE);
    if (!program->fromSource) return cliErrorReturn(CL_INVALID_OPERATION);
    EntryList list;
    if (const cl_int status = listEntries(program, num_devices, device_list, &list)) return cliErrorReturn(status);
    if (!compilersAvailable(program, list)) return cliErrorReturn(CL_COMPILER_NOT_AVAILABLE);
    if (const cl_int status =
            cliHandleValidateList(num_input_headers, reinterpret_cast<const void* const*>(input_headers),
                                  CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM))
        return status;
    if (const cl_int status = setOptions(program, list, options)) return cliErrorReturn(status);
    if (const cl_int status = startResults(program, list, pfn_notify, user_data)) return cliErrorReturn(status);
    OptionStrings strings;
    if (const cl_int status = buildOptionStrings(program, list, options, &strings)) return cliErrorReturn(status);
    // Each header program is one text: its sources back to back.
    auto** headers = static_cast<char**>(std::calloc(num_input_headers ? num_input_headers : 1, sizeof(char*)));
    if (!headers) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    cl_int failure = CL_SUCCESS;
    for (cl_uint h = 0; h < num_input_headers && failure == CL_SUCCESS; ++h)
        if (!(headers[h] = joinedSources(cliProgramOf(input_headers[h])))) failure = CL_OUT_OF_HOST_MEMORY;
    const ClcCompileWithSource compile = failure ? nullptr : cliResolveClcCompileWithSource();
    if (!failure && !compile) failure = CL_COMPILER_NOT_AVAILABLE;
    uint32_t status = 0;
    ClObjectHandle* hold = nullptr;
    if (!failure) {
        beginFrontEndCalls(program, pfn_notify != nullptr);
        {
            FrontEndCall call(pfn_notify != nullptr);
            const uint32_t calls = strings.shared ? 1 : list.count;
            for (uint32_t c = 0; c < calls && status == 0; ++c) {
                ClCompilerVersionTarget record{};
                cliGetCompilerVersionAndTarget(program->entries[list.index[c]].device, &record);
                status = compile(&record, strings.shared ? list.count : 1, list.ids + c, program->sourceCount,
                                 program->sources, strings.text[c], pfn_notify ? 0 : 1, num_input_headers, headers,
                                 header_include_names, cliProgramBuildDone, program, user_data);
            }
        }
        hold = endFrontEndCalls(program, status);
        failure = cliCompilerStatusToError(status);
    }
    for (cl_uint h = 0; h < num_input_headers; ++h) std::free(headers[h]);
    std::free(headers);
    if (hold) cliHandleReleaseInternal(hold);
    return failure ? cliErrorReturn(failure) : CL_SUCCESS;
}

cl_program CL_API_CALL clLinkProgram(cl_context context, cl_uint num_devices, const cl_device_id* device_list,
                                     const char* options, cl_uint num_input_programs, const cl_program* input_programs,
                                     ClProgramNotify pfn_notify, void* user_data, cl_int* errcode_ret) {
    ClApiFrame frame(clLinkProgram);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_program>(errcode_ret, status);
    if (checkDeviceList(num_devices, device_list) || num_input_programs == 0 || !input_programs ||
        (user_data && !pfn_notify))
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    ClContext* owner = cliContextOf(context);
    for (cl_uint i = 0; i < num_devices; ++i)
        if (!cliValidateDeviceId(device_list[i]) || !cliContextHasDevice(owner, device_list[i]))
            return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_DEVICE));
    ClProgram* program = newProgram(owner, owner->numDevices);
    if (!program) return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    fillContextEntries(program);
    EntryList list;
    if (const cl_int status = listEntries(program, num_devices, device_list, &list)) {
        freeProgram(program);
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(status));
    }
    if (!compilersAvailable(program, list)) {
        freeProgram(program);
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_COMPILER_NOT_AVAILABLE));
    }
    if (createOnDevices(program) != CL_SUCCESS) {
        freeProgram(program);
        return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    // From here on every outcome is a program, with the outcome as its code.
    cl_int outcome = setOptions(program, list, options);
    if (!outcome)
        outcome = cliHandleValidateList(num_input_programs, reinterpret_cast<const void* const*>(input_programs),
                                        CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM);
    // An executable is neither a compiled object nor a library: it is no
    // input of a link.
    for (cl_uint p = 0; p < num_input_programs && !outcome; ++p)
        for (uint32_t i = 0; i < list.count && !outcome; ++i) {
            const ClProgram* input = cliProgramOf(input_programs[p]);
            const int32_t e = entryOfDevice(input, program->entries[list.index[i]].device);
            if ((e >= 0 && input->entries[e].objectKind == 4) || input->binaryType == CL_PROGRAM_BINARY_TYPE_EXECUTABLE)
                outcome = CL_INVALID_OPERATION;
        }
    if (!outcome) outcome = startResults(program, list, pfn_notify, user_data);
    OptionStrings strings;
    if (!outcome) outcome = buildOptionStrings(program, list, options, &strings);
    const ClcLinkWithBitcode link = outcome ? nullptr : cliResolveClcLinkWithBitcode();
    if (!outcome && !link) outcome = CL_COMPILER_NOT_AVAILABLE;
    const uint32_t calls = strings.shared ? 1 : list.count;
    for (uint32_t c = 0; c < calls && !outcome; ++c) {
        // The objects of this call: each input program's object of the
        // call's first device, copied.
        auto** objects = static_cast<void**>(std::calloc(num_input_programs, sizeof(void*)));
        auto* sizes = static_cast<uint32_t*>(std::calloc(num_input_programs, sizeof(uint32_t)));
        if (!objects || !sizes) outcome = CL_OUT_OF_HOST_MEMORY;
        for (cl_uint p = 0; p < num_input_programs && !outcome; ++p) {
            const ClProgram* input = cliProgramOf(input_programs[p]);
            const int32_t e = entryOfDevice(input, program->entries[list.index[c]].device);
            if (e < 0 || !input->entries[e].objectData ||
                !cliIsBitcodeBinary(input->entries[e].objectData, input->entries[e].objectSize)) {
                outcome = CL_INVALID_BINARY;
                break;
            }
            sizes[p] = input->entries[e].objectSize;
            objects[p] = copyBytes(input->entries[e].objectData, sizes[p]);
            if (!objects[p]) outcome = CL_OUT_OF_HOST_MEMORY;
        }
        if (!outcome) {
            ClCompilerVersionTarget record{};
            cliGetCompilerVersionAndTarget(program->entries[list.index[c]].device, &record);
            beginFrontEndCalls(program, false);
            uint32_t status = 0;
            {
                FrontEndCall call(pfn_notify != nullptr);
                status = link(&record, strings.shared ? list.count : 1, list.ids + c, num_input_programs, objects,
                              sizes, strings.text[c], pfn_notify ? 0 : 1, cliProgramBuildDone, program, user_data);
            }
            endFrontEndCalls(program, status);
            outcome = cliCompilerStatusToError(status);
        }
        for (cl_uint p = 0; objects && p < num_input_programs; ++p) std::free(objects[p]);
        std::free(objects);
        std::free(sizes);
    }
    if (!outcome) takeProgramSummary(program);
    if (outcome) cliErrorReturn(outcome);
    const ClProgramNotify notify = program->notifyDue ? pfn_notify : nullptr;
    program->notifyDue = 0;
    cl_program linked = publish(program, errcode_ret, outcome);
    // Every result arrived before the program had its handle: its
    // notification comes now, once this call has let the API go.
    if (linked && notify) notifyApplication(notify, linked, user_data);
    return linked;
}

cl_int CL_API_CALL clUnloadCompiler() {
    ClApiFrame frame(clUnloadCompiler);
    cliUnloadFrontEnd();
    return CL_SUCCESS;
}

cl_int CL_API_CALL clUnloadPlatformCompiler(cl_platform_id) {
    ClApiFrame frame(clUnloadPlatformCompiler);
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetProgramInfo(cl_program handle, cl_program_info param_name, size_t param_value_size,
                                    void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetProgramInfo);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    const auto* h = reinterpret_cast<const ClObjectHandle*>(handle);
    ClProgram* program = cliProgramOf(handle);
    const uint32_t n = program->deviceCount;
    auto builtEntry = [&]() -> int32_t {
        for (uint32_t i = 0; i < n; ++i)
            if (program->entries[i].buildStatus == CL_BUILD_SUCCESS && program->entries[i].binary) return int32_t(i);
        return -1;
    };
    switch (param_name) {
    case CL_PROGRAM_REFERENCE_COUNT: {
        const cl_uint count = h->refCount;
        return cliAnswerQuery(&count, sizeof count, param_value_size, param_value, param_value_size_ret);
    }
    case CL_PROGRAM_CONTEXT: {
        const auto id = reinterpret_cast<cl_context>(program->context->handle);
        return cliAnswerQuery(&id, sizeof id, param_value_size, param_value, param_value_size_ret);
    }
    case CL_PROGRAM_NUM_DEVICES:
        return cliAnswerQuery(&program->deviceCount, sizeof(cl_uint), param_value_size, param_value,
                              param_value_size_ret);
    case CL_PROGRAM_DEVICES: {
        const size_t size = n * sizeof(cl_device_id);
        if (param_value && param_value_size < size) return cliErrorReturn(CL_INVALID_VALUE);
        // The application's block need not be aligned for the type: each
        // answer is copied in.
        for (uint32_t i = 0; param_value && i < n; ++i) {
            const cl_device_id id = cliDeviceToId(program->entries[i].device);
            std::memcpy(static_cast<char*>(param_value) + i * sizeof id, &id, sizeof id);
        }
        if (param_value_size_ret) *param_value_size_ret = size;
        return CL_SUCCESS;
    }
    case CL_PROGRAM_SOURCE: {
        char* text = joinedSources(program);
        if (!text) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        const cl_int status =
            cliAnswerQuery(text, std::strlen(text) + 1, param_value_size, param_value, param_value_size_ret);
        std::free(text);
        return status;
    }
    case CL_PROGRAM_BINARY_SIZES: {
        const size_t size = n * sizeof(size_t);
        if (param_value && param_value_size < size) return cliErrorReturn(CL_INVALID_VALUE);
        for (uint32_t i = 0; param_value && i < n; ++i) {
            const ClProgramDeviceEntry& entry = program->entries[i];
            size_t extra = 0;
            if (!entry.container) entry.device->ops.WrapProgramBinary(program, i, entry.binarySize, &extra, nullptr);
            // A container the application gave goes back as it came.
            const size_t bytes = entry.container ? entry.containerSize : entry.binarySize + extra;
            std::memcpy(static_cast<char*>(param_value) + i * sizeof bytes, &bytes, sizeof bytes);
        }
        if (param_value_size_ret) *param_value_size_ret = size;
        return CL_SUCCESS;
    }
    case CL_PROGRAM_BINARIES: {
        const size_t size = n * sizeof(unsigned char*);
        if (param_value && param_value_size < size) return cliErrorReturn(CL_INVALID_VALUE);
        for (uint32_t i = 0; param_value && i < n; ++i) {
            unsigned char* out = nullptr;
            std::memcpy(&out, static_cast<const char*>(param_value) + i * sizeof out, sizeof out);
            const ClProgramDeviceEntry& entry = program->entries[i];
            if (!out) continue;
            if (entry.container) {
                std::memcpy(out, entry.container, entry.containerSize);
                continue;
            }
            if (entry.binarySize) std::memcpy(out, entry.binary, entry.binarySize);
            if (const cl_int status = entry.device->ops.WrapProgramBinary(program, i, entry.binarySize, nullptr, out))
                return cliErrorReturn(status);
        }
        if (param_value_size_ret) *param_value_size_ret = size;
        return CL_SUCCESS;
    }
    case CL_PROGRAM_NUM_KERNELS: {
        if (param_value && builtEntry() < 0) return cliErrorReturn(CL_INVALID_PROGRAM_EXECUTABLE);
        const size_t count = program->kernelCount;
        return cliAnswerQuery(&count, sizeof count, param_value_size, param_value, param_value_size_ret);
    }
    case CL_PROGRAM_KERNEL_NAMES: {
        const int32_t built = builtEntry();
        if (param_value && built < 0) return cliErrorReturn(CL_INVALID_PROGRAM_EXECUTABLE);
        const size_t size = built < 0 ? 0 : program->kernelNamesSize;
        if (param_value) {
            if (param_value_size < size) return cliErrorReturn(CL_INVALID_VALUE);
            uint32_t need = 0;
            cliKernelNamesString(program->entries[built].binary, nullptr, &need);
            if (need > size) return cliErrorReturn(CL_INVALID_VALUE);
            cliKernelNamesString(program->entries[built].binary, static_cast<char*>(param_value), &need);
            static_cast<char*>(param_value)[size - 1] = '\0';
        }
        if (param_value_size_ret) *param_value_size_ret = size;
        return CL_SUCCESS;
    }
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

cl_int CL_API_CALL clGetProgramBuildInfo(cl_program handle, cl_device_id device, cl_program_build_info param_name,
                                         size_t param_value_size, void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetProgramBuildInfo);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    ClProgram* program = cliProgramOf(handle);
    if (!cliValidateDeviceId(device)) return cliErrorReturn(CL_INVALID_DEVICE);
    const int32_t e = entryOfDevice(program, cliDeviceFromId(device));
    if (e < 0) return cliErrorReturn(CL_INVALID_DEVICE);
    const ClProgramDeviceEntry& entry = program->entries[e];
    switch (param_name) {
    case CL_PROGRAM_BUILD_STATUS:
        return cliAnswerQuery(&entry.buildStatus, sizeof(cl_build_status), param_value_size, param_value,
                              param_value_size_ret);
    case CL_PROGRAM_BUILD_OPTIONS:
    case CL_PROGRAM_BUILD_LOG: {
        const char* text = param_name == CL_PROGRAM_BUILD_LOG ? entry.buildLog : entry.buildOptions;
        if (!text) text = "";
        return cliAnswerQuery(text, std::strlen(text) + 1, param_value_size, param_value, param_value_size_ret);
    }
    case CL_PROGRAM_BINARY_TYPE:
        return cliAnswerQuery(&program->binaryType, sizeof(cl_program_binary_type), param_value_size, param_value,
                              param_value_size_ret);
    case CL_PROGRAM_BUILD_GLOBAL_VARIABLE_TOTAL_SIZE: {
        const size_t total = entry.globalVariableTotalSize;
        return cliAnswerQuery(&total, sizeof total, param_value_size, param_value, param_value_size_ret);
    }
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

cl_int CL_API_CALL clSetProgramReleaseCallback(cl_program program,
                                               void(CL_CALLBACK*)(cl_program program, void* user_data), void*) {
    ClApiFrame frame(clSetProgramReleaseCallback);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clSetProgramSpecializationConstant(cl_program program, cl_uint, size_t, const void*) {
    ClApiFrame frame(clSetProgramSpecializationConstant);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
