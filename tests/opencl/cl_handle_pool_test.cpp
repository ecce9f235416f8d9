// Object handles: the pool and its heap overflow, generations, validation
// by kind and live count, retain and release, stale handles reaching the
// driver through the ICD loader, and the unload that releases what the
// application left behind.
#include <dlfcn.h>

#include <map>
#include <vector>

#include "cl_fixture.h"

namespace {

using cltest::ClDriver;

// Counts destructor runs per handle; each run frees the handle.
std::map<const ClObjectHandle*, int> g_destroyed;
void countingDestructor(ClObjectHandle* h) {
    g_destroyed[h] += 1;
    cliHandleFree(h);
}

class ClHandles : public ClDriver {
protected:
    void SetUp() override {
        ClDriver::SetUp();
        g_destroyed.clear();
        load();
    }
    ClObjectHandle* make(uint32_t type) {
        ClObjectHandle* h = cliHandleCreate(nullptr, type, countingDestructor);
        EXPECT_NE(h, nullptr);
        return h;
    }
};

TEST_F(ClHandles, PoolRecordsComeFirstThenHeapRecords) {
    std::vector<ClObjectHandle*> live;
    for (uint32_t i = 0; i < CLI_POOL_RECORDS; ++i) {
        live.push_back(make(CLI_TYPE_CONTEXT));
        EXPECT_EQ(live.back()->poolSlot, i);
        EXPECT_EQ(live.back(), cliHandlePoolRecord(i));
    }
    ClObjectHandle* heap = make(CLI_TYPE_CONTEXT);
    EXPECT_EQ(heap->poolSlot, CLI_HEAP_SLOT);
    EXPECT_EQ(heap->magic, CLI_HANDLE_MAGIC);
    EXPECT_EQ(heap->dispatch, cliPlainDispatch());

    // A freed pool record is the next one handed out, one generation on.
    ClObjectHandle* seven = live[7];
    const uint32_t generation = seven->generation;
    EXPECT_EQ(clReleaseContext(reinterpret_cast<cl_context>(seven)), CL_SUCCESS);
    EXPECT_EQ(g_destroyed[seven], 1);
    EXPECT_EQ(make(CLI_TYPE_QUEUE), seven);
    EXPECT_EQ(seven->generation, generation + 1);
    EXPECT_EQ(seven->typeBits, CLI_TYPE_QUEUE);

    // A released heap record stays invalid, not reused.
    EXPECT_EQ(clReleaseContext(reinterpret_cast<cl_context>(heap)), CL_SUCCESS);
    EXPECT_EQ(clRetainContext(reinterpret_cast<cl_context>(heap)), CL_INVALID_CONTEXT);
    ClObjectHandle* next = make(CLI_TYPE_CONTEXT);
    EXPECT_NE(next, heap);
    EXPECT_EQ(next->poolSlot, CLI_HEAP_SLOT);
}

TEST_F(ClHandles, RetainAndReleaseCountTheApplicationsReferences) {
    ClObjectHandle* h = make(CLI_TYPE_CONTEXT);
    const auto context = reinterpret_cast<cl_context>(h);
    EXPECT_EQ(clRetainContext(context), CL_SUCCESS);
    EXPECT_EQ(clRetainContext(context), CL_SUCCESS);
    EXPECT_EQ(h->liveCount, 3);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
    EXPECT_EQ(g_destroyed[h], 0);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
    EXPECT_EQ(g_destroyed[h], 1);
    EXPECT_EQ(clReleaseContext(context), CL_INVALID_CONTEXT);  // nothing changes
    EXPECT_EQ(g_destroyed[h], 1);

    // Freeing keeps the dispatch pointer (so a loader still reaches the
    // driver) and the generation; the magic goes.
    EXPECT_EQ(h->dispatch, cliPlainDispatch());
    EXPECT_EQ(h->magic, 0u);
    EXPECT_EQ(h->liveCount, 0);

    // An internal reference keeps the object but not the application's view.
    g_destroyed.clear();
    ClObjectHandle* kept = make(CLI_TYPE_CONTEXT);
    cliHandleRetainInternal(kept);
    EXPECT_EQ(clReleaseContext(reinterpret_cast<cl_context>(kept)), CL_SUCCESS);
    EXPECT_EQ(g_destroyed[kept], 0);
    EXPECT_EQ(clRetainContext(reinterpret_cast<cl_context>(kept)), CL_INVALID_CONTEXT);
    cliHandleReleaseInternal(kept);
    EXPECT_EQ(g_destroyed[kept], 1);
}

// Each kind's retain and release accept only their kind, with its error.
TEST_F(ClHandles, HandlesOfAnotherKindGetTheExpectedKindsError) {
    struct Kind {
        uint32_t type;
        cl_int (*retain)(void*);
        cl_int (*release)(void*);
        cl_int error;
    };
#define KIND(type, object, name, error)                                            \
    Kind {                                                                         \
        type, [](void* h) { return clRetain##name(static_cast<object>(h)); },      \
            [](void* h) { return clRelease##name(static_cast<object>(h)); }, error \
    }
    const Kind kinds[] = {
        KIND(CLI_TYPE_CONTEXT, cl_context, Context, CL_INVALID_CONTEXT),
        KIND(CLI_TYPE_QUEUE, cl_command_queue, CommandQueue, CL_INVALID_COMMAND_QUEUE),
        KIND(CLI_TYPE_BUFFER, cl_mem, MemObject, CL_INVALID_MEM_OBJECT),
        KIND(CLI_TYPE_PIPE, cl_mem, MemObject, CL_INVALID_MEM_OBJECT),
        KIND(CLI_TYPE_SAMPLER, cl_sampler, Sampler, CL_INVALID_SAMPLER),
        KIND(CLI_TYPE_PROGRAM, cl_program, Program, CL_INVALID_PROGRAM),
        KIND(CLI_TYPE_KERNEL, cl_kernel, Kernel, CL_INVALID_KERNEL),
        KIND(CLI_TYPE_EVENT, cl_event, Event, CL_INVALID_EVENT),
    };
#undef KIND
    for (const Kind& owner : kinds) {
        ClObjectHandle* h = make(owner.type);
        for (const Kind& entry : kinds) {
            SCOPED_TRACE(testing::Message() << std::hex << owner.type << " through " << entry.type);
            const bool same = (entry.type & CLI_TYPE_MEM) ? (owner.type & CLI_TYPE_MEM) : entry.type == owner.type;
            EXPECT_EQ(entry.retain(h), same ? CL_SUCCESS : entry.error);
            if (same) {
                EXPECT_EQ(entry.release(h), CL_SUCCESS);
            }
            EXPECT_EQ(entry.release(nullptr), entry.error);
        }
        EXPECT_EQ(h->liveCount, 1);
        EXPECT_EQ(owner.release(h), CL_SUCCESS);
    }
    ClObjectHandle* events[2] = {make(CLI_TYPE_EVENT), make(CLI_TYPE_QUEUE)};
    EXPECT_EQ(cliHandleValidateList(0, nullptr, CLI_TYPE_EVENT, CL_INVALID_EVENT_WAIT_LIST), CL_SUCCESS);
    EXPECT_EQ(
        cliHandleValidateList(1, reinterpret_cast<void* const*>(events), CLI_TYPE_EVENT, CL_INVALID_EVENT_WAIT_LIST),
        CL_SUCCESS);
    EXPECT_EQ(
        cliHandleValidateList(2, reinterpret_cast<void* const*>(events), CLI_TYPE_EVENT, CL_INVALID_EVENT_WAIT_LIST),
        CL_INVALID_EVENT_WAIT_LIST);
}

// A stale handle handed to the ICD loader still reaches the driver through
// its kept dispatch pointer, which reports the kind's error.
TEST_F(ClHandles, StaleHandlesThroughTheLoaderGetTheKindsError) {
    // No vendor of the machine is loaded beside the driver's objects.
    vanta::test::TempDir noVendors;
    vanta::test::ScopedEnv vendors("OCL_ICD_VENDORS", noVendors.path().c_str());
    void* loader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loader, nullptr) << dlerror();
    auto finish = reinterpret_cast<cl_int (*)(cl_command_queue)>(dlsym(loader, "clFinish"));
    auto release = reinterpret_cast<cl_int (*)(cl_context)>(dlsym(loader, "clReleaseContext"));
    ASSERT_NE(finish, nullptr);
    ASSERT_NE(release, nullptr);
    const cl_device_id d = device();
    auto* context = reinterpret_cast<ClObjectHandle*>(clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr));
    auto* queue =
        reinterpret_cast<ClObjectHandle*>(clCreateCommandQueue(reinterpret_cast<cl_context>(context), d, 0, nullptr));
    ASSERT_NE(queue, nullptr);
    // A live queue: the loader reaches its entry.
    EXPECT_EQ(finish(reinterpret_cast<cl_command_queue>(queue)), CL_SUCCESS);
    EXPECT_EQ(release(reinterpret_cast<cl_context>(context)), CL_SUCCESS);
    EXPECT_EQ(clReleaseCommandQueue(reinterpret_cast<cl_command_queue>(queue)), CL_SUCCESS);
    EXPECT_EQ(finish(reinterpret_cast<cl_command_queue>(queue)), CL_INVALID_COMMAND_QUEUE);
    EXPECT_EQ(release(reinterpret_cast<cl_context>(context)), CL_INVALID_CONTEXT);
    dlclose(loader);
}

TEST_F(ClHandles, TheSwitchFileAtCreationPicksTheTracedTable) {
    ClObjectHandle* plain = make(CLI_TYPE_CONTEXT);
    sim.writeFile("/etc/Enable_clPerfEvent", "");
    ClObjectHandle* traced = make(CLI_TYPE_CONTEXT);
    unlink(sim.hostPath("/etc/Enable_clPerfEvent").c_str());
    EXPECT_EQ(plain->dispatch, cliPlainDispatch());
    EXPECT_EQ(traced->dispatch, cliTracedDispatch());  // kept after the file went
    EXPECT_EQ(make(CLI_TYPE_CONTEXT)->dispatch, cliPlainDispatch());
}

// Unloading with live objects runs each destructor once, heap records
// included, also when a destructor drops the internal reference it held.
TEST_F(ClHandles, UnloadRunsEveryDestructorOnce) {
    std::vector<ClObjectHandle*> all;
    for (uint32_t i = 0; i < CLI_POOL_RECORDS + 3; ++i) all.push_back(make(CLI_TYPE_EVENT));
    // The last heap record is held inside by a pool record whose destructor
    // lets it go.
    static ClObjectHandle* s_held;
    s_held = all.back();
    cliHandleRetainInternal(s_held);
    all[0]->destructor = [](ClObjectHandle* h) {
        g_destroyed[h] += 1;
        cliHandleFree(h);
        cliHandleReleaseInternal(s_held);
    };
    EXPECT_EQ(clRetainEvent(reinterpret_cast<cl_event>(all[5])), CL_SUCCESS);  // two references
    unload();
    for (ClObjectHandle* h : all) EXPECT_EQ(g_destroyed[h], 1) << h;
    EXPECT_EQ(g_destroyed.size(), all.size());
}

}  // namespace
