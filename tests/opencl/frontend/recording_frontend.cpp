// The recording front end (see recording_frontend.h).
#include "recording_frontend.h"

#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

using cltest::RecordedCall;
using cltest::RecordingFrontEnd;

namespace {

struct Record {
    uint32_t version;
    uint32_t target;
};

using Completion = void (*)(void* program, void* userData, uint32_t count, const void* const* devices,
                            void* const* results, void* const* objects, const uint32_t* objectSizes, char* const* logs,
                            uint32_t mode);

RecordedCall* record(uint32_t entry, const Record* r, uint32_t count, uint64_t inputs, const char* options,
                     uint32_t synchronous);

void complete(Completion completion, void* program, void* userData, uint32_t count, const void* const* devices);

}  // namespace

extern "C" {

__attribute__((visibility("default"))) RecordingFrontEnd g_recordingFrontEnd;

__attribute__((visibility("default"))) uint32_t __CLC_build_program_with_source_string(
    const Record* r, uint32_t count, const void* const* devices, uint64_t sourceCount, const char* const* sources,
    const char* options, uint32_t synchronous, Completion completion, void* program, void* userData) {
    RecordedCall* call = record(0, r, count, sourceCount, options, synchronous);
    if (call && sourceCount) std::snprintf(call->firstInput, sizeof call->firstInput, "%s", sources[0]);
    complete(completion, program, userData, count, devices);
    return g_recordingFrontEnd.status;
}

__attribute__((visibility("default"))) uint32_t __CLC_compile_program_with_source_string(
    const Record* r, uint32_t count, const void* const* devices, uint64_t sourceCount, const char* const* sources,
    const char* options, uint32_t synchronous, uint32_t headerCount, const char* const* headers,
    const char* const* includeNames, Completion completion, void* program, void* userData) {
    RecordedCall* call = record(1, r, count, sourceCount, options, synchronous);
    if (call) {
        if (sourceCount) std::snprintf(call->firstInput, sizeof call->firstInput, "%s", sources[0]);
        call->headerCount = headerCount;
        if (headerCount && headers[0] && includeNames[0])
            std::snprintf(call->firstHeaderName, sizeof call->firstHeaderName, "%s", includeNames[0]);
    }
    complete(completion, program, userData, count, devices);
    return g_recordingFrontEnd.status;
}

__attribute__((visibility("default"))) uint32_t __CLC_link_program_with_bitcode(
    const Record* r, uint32_t count, const void* const* devices, uint32_t objectCount, const void* const* objects,
    const uint32_t* sizes, const char* options, uint32_t synchronous, Completion completion, void* program,
    void* userData) {
    RecordedCall* call = record(2, r, count, objectCount, options, synchronous);
    if (call && objectCount) std::memcpy(call->firstInput, objects[0], sizes[0] < 1024 ? sizes[0] : 1024);
    complete(completion, program, userData, count, devices);
    return g_recordingFrontEnd.status;
}

__attribute__((visibility("default"))) uint32_t __CLC_rebuild_program_with_binary(void) { return 3; }
__attribute__((visibility("default"))) void __CLC_free_wrap_memory(void) {}

}  // extern "C"

namespace {

RecordedCall* record(uint32_t entry, const Record* r, uint32_t count, uint64_t inputs, const char* options,
                     uint32_t synchronous) {
    RecordingFrontEnd& f = g_recordingFrontEnd;
    if (f.callCount >= sizeof f.calls / sizeof f.calls[0]) return nullptr;
    RecordedCall& c = f.calls[f.callCount++];
    c = RecordedCall{};
    c.entry = entry;
    c.version = r->version;
    c.target = r->target;
    c.deviceCount = count;
    c.inputCount = inputs;
    c.synchronous = synchronous;
    std::snprintf(c.options, sizeof c.options, "%s", options ? options : "<null>");
    return &c;
}

void complete(Completion completion, void* program, void* userData, uint32_t count, const void* const* devices) {
    const RecordingFrontEnd& f = g_recordingFrontEnd;
    if (f.skipCompletion || count > 8) return;
    struct Results {
        void* results[8];
        void* objects[8];
        uint32_t sizes[8];
        char* logs[8];
        const void* devices[8];
    } r{};
    for (uint32_t i = 0; i < count; ++i) {
        r.results[i] = const_cast<void*>(f.result);
        r.objects[i] = const_cast<void*>(f.object);
        r.sizes[i] = f.objectSize;
        r.logs[i] = const_cast<char*>(f.log);
        r.devices[i] = devices[i];
    }
    const uint32_t mode = f.mode;
    auto run = [=]() mutable {
        while (__atomic_load_n(&g_recordingFrontEnd.holdCompletion, __ATOMIC_ACQUIRE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        completion(program, userData, count, r.devices, r.results, r.objects, r.sizes, r.logs, mode);
    };
    if (f.completeLater)
        std::thread(run).detach();
    else
        run();
}

}  // namespace
