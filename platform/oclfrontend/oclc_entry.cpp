// The OpenCL C front end of the simulated platform: the five entry points the
// OpenCL driver resolves, over Debian's clang and the kernel assembler.
// Without a notification the completion runs before a call returns; with
// VANTA_OCLC_ASYNC=1 a call that may complete late does so on a thread of its
// own after the call has returned, as a real front end may.
#include <atomic>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/oclfrontend/oclc_abi.h"
#include "platform/oclfrontend/oclc_assembler.h"
#include "platform/oclfrontend/oclc_job.h"

namespace oclfe {

namespace {

// Bounds on what one call may hand over.
constexpr uint64_t kMaxSources = 1u << 16;
constexpr uint32_t kMaxDevices = 1024;

// Late completions run on threads of their own. The library is never
// unmapped (it is linked "nodelete"), so a thread may outlive the driver's
// unload; the threads still running are joined when the process ends.
// Guarded by gWorkerLock; a finished thread is joined when the next one
// starts.
struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
    Worker* next = nullptr;
};
std::mutex gWorkerLock;
Worker* gWorkers = nullptr;

void joinWorkers(bool all) {
    std::lock_guard<std::mutex> hold(gWorkerLock);
    Worker** link = &gWorkers;
    while (Worker* w = *link) {
        if (all || w->done.load()) {
            w->thread.join();
            *link = w->next;
            delete w;
        } else {
            link = &w->next;
        }
    }
}

__attribute__((destructor)) void joinAllWorkers() { joinWorkers(true); }

bool asyncWanted(uint32_t synchronous) {
    if (synchronous) return false;
    const char* v = std::getenv("VANTA_OCLC_ASYNC");
    return v && std::strcmp(v, "1") == 0;
}

// Runs the tools and hands the outcome to the completion; the log already
// holds what the checks wrote.
void runAndDeliver(Job& job, Outcome& out) {
    try {
        runJob(job, out);
    } catch (const std::bad_alloc&) {
        releaseBinary(out.binary);
        out.binary = nullptr;
        out.status = kStatusOutOfMemory;
        out.log += "out of memory\n";
    }
    deliver(job, out);
}

uint32_t start(std::unique_ptr<Job> job, uint32_t synchronous) {
    auto out = std::make_unique<Outcome>();
    if (!checkJob(*job, *out)) {
        deliver(*job, *out);
        return out->status;
    }
    if (!asyncWanted(synchronous)) {
        runAndDeliver(*job, *out);
        return out->status;
    }
    joinWorkers(false);
    auto w = std::make_unique<Worker>();
    Worker* worker = w.get();
    Job* ownedJob = job.release();
    Outcome* ownedOut = out.release();
    try {
        w->thread = std::thread([ownedJob, ownedOut, worker] {
            runAndDeliver(*ownedJob, *ownedOut);
            delete ownedOut;
            delete ownedJob;
            worker->done.store(true);
        });
    } catch (...) {
        delete ownedOut;
        delete ownedJob;
        throw;
    }
    std::lock_guard<std::mutex> hold(gWorkerLock);
    w->next = gWorkers;
    gWorkers = w.release();
    return kStatusOk;
}

std::unique_ptr<Job> newJob(Mode mode, const VersionTarget* record, uint32_t deviceCount, void* const* devices,
                            const char* options, Completion completion, void* program, void* userData) {
    if (!record || deviceCount == 0 || deviceCount > kMaxDevices || !devices || !completion) return nullptr;
    auto job = std::make_unique<Job>();
    job->mode = mode;
    job->record = *record;
    job->devices.assign(devices, devices + deviceCount);
    job->options = options ? options : "";
    job->completion = completion;
    job->program = program;
    job->userData = userData;
    return job;
}

bool copyStrings(uint64_t count, const char* const* strings, std::vector<std::string>& out) {
    if (count > kMaxSources || (count && !strings)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        if (!strings[i]) return false;
        out.emplace_back(strings[i]);
    }
    return true;
}

}  // namespace

}  // namespace oclfe

using namespace oclfe;

extern "C" uint32_t __CLC_build_program_with_source_string(const VersionTarget* record, uint32_t deviceCount,
                                                           void* const* devices, uint64_t sourceCount,
                                                           const char* const* sources, const char* options,
                                                           uint32_t synchronous, Completion completion, void* program,
                                                           void* userData) {
    try {
        std::unique_ptr<Job> job =
            newJob(Mode::Build, record, deviceCount, devices, options, completion, program, userData);
        if (!job) return kStatusBuildFailed;
        if (sourceCount == 0 || !copyStrings(sourceCount, sources, job->sources)) {
            return kStatusBuildFailed;
        }
        return start(std::move(job), synchronous);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    } catch (...) {
        return kStatusBuildFailed;
    }
}

extern "C" uint32_t __CLC_compile_program_with_source_string(
    const VersionTarget* record, uint32_t deviceCount, void* const* devices, uint64_t sourceCount,
    const char* const* sources, const char* options, uint32_t synchronous, uint32_t headerCount,
    const char* const* headers, const char* const* includeNames, Completion completion, void* program, void* userData) {
    try {
        std::unique_ptr<Job> job =
            newJob(Mode::Compile, record, deviceCount, devices, options, completion, program, userData);
        if (!job) return kStatusCompileFailed;
        if (sourceCount == 0 || !copyStrings(sourceCount, sources, job->sources) ||
            !copyStrings(headerCount, headers, job->headers) ||
            !copyStrings(headerCount, includeNames, job->includeNames)) {
            return kStatusCompileFailed;
        }
        return start(std::move(job), synchronous);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    } catch (...) {
        return kStatusCompileFailed;
    }
}

extern "C" uint32_t __CLC_link_program_with_bitcode(const VersionTarget* record, uint32_t deviceCount,
                                                    void* const* devices, uint32_t objectCount,
                                                    const void* const* objects, const uint32_t* objectSizes,
                                                    const char* options, uint32_t synchronous, Completion completion,
                                                    void* program, void* userData) {
    try {
        std::unique_ptr<Job> job =
            newJob(Mode::Link, record, deviceCount, devices, options, completion, program, userData);
        if (!job) return kStatusLinkFailed;
        if (objectCount == 0 || objectCount > kMaxSources || !objects || !objectSizes) {
            return kStatusLinkFailed;
        }
        for (uint32_t i = 0; i < objectCount; ++i) {
            if (!objects[i]) return kStatusLinkFailed;
            job->objects.emplace_back(static_cast<const char*>(objects[i]), objectSizes[i]);
        }
        return start(std::move(job), synchronous);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    } catch (...) {
        return kStatusLinkFailed;
    }
}

extern "C" uint32_t __CLC_rebuild_program_with_binary() { return kStatusBuildFailed; }

extern "C" uint32_t __CLC_free_wrap_memory() { return kStatusBuildFailed; }
