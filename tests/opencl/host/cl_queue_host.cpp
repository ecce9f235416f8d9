// Contexts, command queues, events and buffers as an application makes them,
// linked with the ICD loader: every queue sends its first state to the GPU
// when it is made; a marker followed by clFinish reaches the simulated GPU as
// one submission carrying the queue's fence write, whose value the fence then
// holds; blocking buffer writes and reads reach it as copies naming the
// buffer and the host memory, followed by the fence they wait for, and what
// is written, copied or filled reads back; so do rectangle transfers and
// fills, and an unmap writes its mapping back; images likewise (writes,
// reads, copies, fills, maps); the vendor command is found through the
// loader. An event callback whose thread cannot start is refused with
// CL_OUT_OF_HOST_MEMORY and never called; one that starts is called. Run by
// tools/run_cl_simulated.sh; the simulated kernel's records are read through
// the library the driver loaded.
#define CL_TARGET_OPENCL_VERSION 200
// The 1.2 queue entry is one of those checked.
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#include <CL/cl.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/kinterface/sim_gpu.h"

// Thread creation fails while this is set: the driver's pthread_create
// resolves to this one, which otherwise hands the call on.
std::atomic<bool> g_refuseThreads{false};

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attributes,
                                                                     void* (*start)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_refuseThreads.load() || !next) return EAGAIN;
    return next(thread, attributes, start, argument);
}

namespace {

int g_failed = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++g_failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

void checkCode(cl_int got, cl_int want, const std::string& what) {
    if (got != want) std::printf("  %s: %d, expected %d\n", what.c_str(), got, want);
    check(got == want, what);
}

constexpr uint32_t kFenceHeader = 0x80000064;

// The simulated kernel's records, from the copy the driver loaded.
struct Sim {
    uint32_t (*count)() = nullptr;
    int (*at)(uint32_t, SimGpuSubmission*) = nullptr;
    void* (*memory)(uint32_t, uint64_t*) = nullptr;
    bool open() {
        void* library = dlopen("libtovikinterface_v2.so", RTLD_NOW | RTLD_NOLOAD);
        if (!library) return false;
        count = reinterpret_cast<uint32_t (*)()>(dlsym(library, "simGpuSubmissionCount"));
        at = reinterpret_cast<int (*)(uint32_t, SimGpuSubmission*)>(dlsym(library, "simGpuSubmissionAt"));
        memory = reinterpret_cast<void* (*)(uint32_t, uint64_t*)>(dlsym(library, "simGpuAllocationMemory"));
        return count && at && memory;
    }
};

// The fence written by the last submission made since `from` (the only one
// unless `several`): 1 when its last fence packet (the queue's; a command
// with an event has its start and end fences written before it, `packets` in
// all when given) has its address dword patched by the kernel with an
// allocation that now holds the packet's value.
bool fencedSubmissionSince(const Sim& sim, uint32_t from, const std::string& what, bool several = false,
                           int expectedPackets = 0) {
    const uint32_t now = sim.count();
    const bool counted = several ? now > from : now == from + 1;
    if (!counted) std::printf("  %s: %u submissions\n", what.c_str(), now - from);
    check(counted, what + (several ? ": submissions" : ": one submission"));
    if (!counted) return false;
    SimGpuSubmission s{};
    if (sim.at(now - 1, &s) != 0) return false;
    int packet = -1, packets = 0;
    for (uint32_t i = 0; i + 4 < s.wordCount; ++i) {
        if (s.words[i] == kFenceHeader) {
            packet = int(i);
            ++packets;
        }
    }
    check(expectedPackets ? packets == expectedPackets : packets >= 1, what + ": its fence packets");
    if (packet < 0) return false;
    const uint64_t value = uint64_t(s.words[packet + 3]) | uint64_t(s.words[packet + 4]) << 32;
    check(value > 0, what + ": a fence value");
    for (uint32_t p = 0; p < s.patchCount; ++p) {
        const QV_PATCH_ENTRY& patch = s.patches[p];
        if (patch.location != uint32_t(packet + 1) * 4) continue;
        if (patch.kernelIndex == 0 || patch.kernelIndex >= s.allocationCount) break;
        uint64_t size = 0;
        auto* base = static_cast<const uint8_t*>(sim.memory(s.allocations[patch.kernelIndex].hAllocation, &size));
        if (!base || patch.addressOffset + 8 > size) break;
        uint64_t held = 0;
        std::memcpy(&held, base + patch.addressOffset, sizeof held);
        check(held == value, what + ": the fence holds the value written");
        return held == value;
    }
    check(false, what + ": the fence address is patched through the allocation list");
    return false;
}

void markerAndFinish(const Sim& sim, cl_command_queue queue, const std::string& what) {
    cl_event marker = nullptr;
    checkCode(clEnqueueMarkerWithWaitList(queue, 0, nullptr, &marker), CL_SUCCESS, what + ": marker");
    const uint32_t before = sim.count();
    checkCode(clFinish(queue), CL_SUCCESS, what + ": clFinish");
    // The marker went to the GPU at its end (with its start and end fences,
    // and on a profiling queue its time queries): the finish's submission
    // holds the queue fence alone.
    fencedSubmissionSince(sim, before, what, false, 1);
    cl_int status = 1;
    checkCode(clGetEventInfo(marker, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr), CL_SUCCESS,
              what + ": event status");
    check(status == CL_COMPLETE, what + ": the marker is complete");
    checkCode(clReleaseEvent(marker), CL_SUCCESS, what + ": release event");
}

int g_destructorCalls = 0;
void CL_CALLBACK countCallback(cl_event, cl_int, void* calls) { static_cast<std::atomic<int>*>(calls)->fetch_add(1); }

// A callback registration whose thread the system refuses fails and is
// forgotten; the next one, with threads to be had, runs once its status is
// reached.
void callbackThreads(cl_context context) {
    cl_int error = 1;
    cl_event user = clCreateUserEvent(context, &error);
    checkCode(error, CL_SUCCESS, "callbacks: user event");
    std::atomic<int> refused{0}, called{0};
    g_refuseThreads.store(true);
    checkCode(clSetEventCallback(user, CL_COMPLETE, countCallback, &refused), CL_OUT_OF_HOST_MEMORY,
              "callbacks: a registration without its thread fails");
    g_refuseThreads.store(false);
    checkCode(clSetEventCallback(user, CL_COMPLETE, countCallback, &called), CL_SUCCESS,
              "callbacks: a registration with its thread");
    checkCode(clSetUserEventStatus(user, CL_COMPLETE), CL_SUCCESS, "callbacks: the user event completes");
    // The callback's thread sees the status at its next look.
    for (int wait = 0; wait < 5000 && called.load() == 0; ++wait) {
        const timespec pause{0, 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    checkCode(clReleaseEvent(user), CL_SUCCESS, "callbacks: release");
    check(called.load() == 1, "callbacks: the registered callback ran once");
    check(refused.load() == 0, "callbacks: the refused registration never runs");
}

void CL_CALLBACK countDestructor(cl_mem, void* calls) { ++*static_cast<int*>(calls); }

// A blocking transfer: submissions since `from` (the copy may be sent on
// its own before the fence), the last with the fence packet, and besides the
// fence at least the buffer's and the host memory's allocations listed.
void checkTransfer(const Sim& sim, uint32_t from, const std::string& what) {
    if (!fencedSubmissionSince(sim, from, what, true)) return;
    uint32_t listed = 0;
    for (uint32_t i = from; i < sim.count(); ++i) {
        SimGpuSubmission s{};
        if (sim.at(i, &s) == 0 && s.allocationCount > 0) listed += s.allocationCount - 1;
    }
    check(listed >= 3, what + ": the buffer and the host memory are listed with the fence");
}

// The bytes a command left where they were read back to.
void checkBytes(const void* got, const void* want, size_t size, const std::string& what) {
    const bool same = std::memcmp(got, want, size) == 0;
    if (!same) {
        size_t at = 0;
        while (static_cast<const uint8_t*>(got)[at] == static_cast<const uint8_t*>(want)[at]) ++at;
        std::printf("  %s: byte %zu is %u, expected %u\n", what.c_str(), at, static_cast<const uint8_t*>(got)[at],
                    static_cast<const uint8_t*>(want)[at]);
    }
    check(same, what + ": the bytes come back");
}

void buffers(const Sim& sim, cl_context context, cl_command_queue queue) {
    std::vector<unsigned char> data(4096), back(4096, 0);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13);
    cl_int error = 1;
    cl_mem plain = clCreateBuffer(context, CL_MEM_READ_WRITE, data.size(), nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreateBuffer");
    cl_mem copied = clCreateBuffer(context, CL_MEM_COPY_HOST_PTR, data.size(), data.data(), &error);
    checkCode(error, CL_SUCCESS, "clCreateBuffer with a copy");
    cl_mem used = clCreateBuffer(context, CL_MEM_USE_HOST_PTR, data.size(), data.data(), &error);
    checkCode(error, CL_SUCCESS, "clCreateBuffer over host memory");
    const cl_buffer_region region{1024, 512};
    cl_mem sub = clCreateSubBuffer(plain, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
    checkCode(error, CL_SUCCESS, "clCreateSubBuffer");
    size_t size = 0, offset = 0;
    checkCode(clGetMemObjectInfo(sub, CL_MEM_SIZE, sizeof size, &size, nullptr), CL_SUCCESS, "sub-buffer size");
    checkCode(clGetMemObjectInfo(sub, CL_MEM_OFFSET, sizeof offset, &offset, nullptr), CL_SUCCESS, "sub-buffer offset");
    check(size == 512 && offset == 1024, "the sub-buffer's region");
    checkCode(clSetMemObjectDestructorCallback(copied, countDestructor, &g_destructorCalls), CL_SUCCESS,
              "destructor callback");

    checkCode(clEnqueueReadBuffer(queue, copied, CL_TRUE, 0, data.size(), back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueReadBuffer of the copied buffer");
    checkBytes(back.data(), data.data(), data.size(), "a buffer made with a copy");
    uint32_t before = sim.count();
    checkCode(clEnqueueWriteBuffer(queue, plain, CL_TRUE, 0, data.size(), data.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueWriteBuffer");
    checkTransfer(sim, before, "blocking write");
    std::fill(back.begin(), back.end(), 0);
    checkCode(clEnqueueReadBuffer(queue, plain, CL_TRUE, 0, data.size(), back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueReadBuffer");
    checkBytes(back.data(), data.data(), data.size(), "a written buffer");
    before = sim.count();
    checkCode(clEnqueueReadBuffer(queue, sub, CL_TRUE, 8, 256, back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueReadBuffer of the sub-buffer");
    checkTransfer(sim, before, "blocking read");
    checkBytes(back.data(), data.data() + 1024 + 8, 256, "a read of the sub-buffer");
    checkCode(clEnqueueReadBuffer(queue, sub, CL_TRUE, 8, 512, back.data(), 0, nullptr, nullptr), CL_INVALID_VALUE,
              "a read past the sub-buffer");

    // A 32 x 8 box of rows 64 bytes apart, written and read back packed.
    const size_t origin[3] = {16, 4, 0}, hostOrigin[3] = {0, 0, 0}, box[3] = {32, 8, 1};
    before = sim.count();
    checkCode(clEnqueueWriteBufferRect(queue, plain, CL_TRUE, origin, hostOrigin, box, 64, 0, 0, 0, data.data(), 0,
                                       nullptr, nullptr),
              CL_SUCCESS, "clEnqueueWriteBufferRect");
    checkTransfer(sim, before, "blocking rectangle write");
    before = sim.count();
    std::fill(back.begin(), back.end(), 0);
    checkCode(clEnqueueReadBufferRect(queue, plain, CL_TRUE, origin, hostOrigin, box, 64, 0, 0, 0, back.data(), 0,
                                      nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadBufferRect");
    checkTransfer(sim, before, "blocking rectangle read");
    checkBytes(back.data(), data.data(), 32 * 8, "a rectangle written and read");
    // The rows land 64 bytes apart from byte 4 x 64 + 16 of the buffer.
    std::vector<unsigned char> whole(data.size(), 0), expected = data;
    for (size_t y = 0; y < 8; ++y) std::memcpy(&expected[(4 + y) * 64 + 16], &data[y * 32], 32);
    checkCode(clEnqueueReadBuffer(queue, plain, CL_TRUE, 0, whole.size(), whole.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadBuffer after the rectangle");
    checkBytes(whole.data(), expected.data(), whole.size(), "the rectangle's rows in the buffer");
    checkCode(clEnqueueCopyBufferRect(queue, plain, copied, origin, origin, box, 64, 0, 64, 0, 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueCopyBufferRect");
    checkCode(clEnqueueReadBuffer(queue, copied, CL_TRUE, 0, whole.size(), whole.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadBuffer after the rectangle copy");
    checkBytes(whole.data(), expected.data(), whole.size(), "the rectangle copied between buffers");
    // A fill is one copy of the pattern repeated, queued like any copy (a
    // command with an event is submitted at its end).
    const cl_uint pattern = 0xA5A5F00Du;
    cl_event fill = nullptr;
    before = sim.count();
    checkCode(clEnqueueFillBuffer(queue, plain, &pattern, sizeof pattern, 256, 1024, 0, nullptr, &fill), CL_SUCCESS,
              "clEnqueueFillBuffer");
    checkTransfer(sim, before, "fill");
    cl_command_type type = 0;
    checkCode(clGetEventInfo(fill, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr), CL_SUCCESS, "fill event type");
    check(type == CL_COMMAND_FILL_BUFFER, "a fill reports a fill");
    checkCode(clReleaseEvent(fill), CL_SUCCESS, "release fill event");
    std::vector<cl_uint> filled(1024 / 4, 0), patterns(1024 / 4, pattern);
    checkCode(clEnqueueReadBuffer(queue, plain, CL_TRUE, 256, 1024, filled.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueReadBuffer after the fill");
    checkBytes(filled.data(), patterns.data(), 1024, "a filled range");
    checkCode(clEnqueueReadBuffer(queue, plain, CL_TRUE, 0, 256, back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueReadBuffer before the fill");
    checkBytes(back.data(), expected.data(), 256, "the bytes before a filled range");
    // Maps: the application's memory for a buffer over it; written back at
    // the unmap.
    void* mapped =
        clEnqueueMapBuffer(queue, used, CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, 128, 256, 0, nullptr, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clEnqueueMapBuffer");
    check(mapped == data.data() + 128, "a buffer over host memory maps to that memory");
    cl_uint maps = 0;
    checkCode(clGetMemObjectInfo(used, CL_MEM_MAP_COUNT, sizeof maps, &maps, nullptr), CL_SUCCESS, "map count");
    check(maps == 1, "one live mapping");
    before = sim.count();
    checkCode(clEnqueueUnmapMemObject(queue, used, mapped, 0, nullptr, nullptr), CL_SUCCESS, "clEnqueueUnmapMemObject");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the unmap");
    check(sim.count() > before, "the unmap writes the mapping back");
    checkCode(clEnqueueUnmapMemObject(queue, used, mapped, 0, nullptr, nullptr), CL_INVALID_VALUE,
              "a second unmap of the same pointer");

    // Small transfers, whole and at odd offsets, each read back into its
    // own host memory: the first word written as 3 reads 3.
    for (const size_t length : {size_t(4), size_t(16), size_t(64), size_t(100), size_t(1000)}) {
        for (const size_t at : {size_t(0), size_t(3)}) {
            const std::string what = "a " + std::to_string(length) + "-byte buffer at " + std::to_string(at);
            std::vector<cl_uint> words(length / 4 + 1);
            for (size_t i = 0; i < words.size(); ++i) words[i] = cl_uint(3 + 7 * i);
            cl_mem small = clCreateBuffer(context, CL_MEM_COPY_HOST_PTR, length, words.data(), &error);
            checkCode(error, CL_SUCCESS, what + ": made with a copy");
            std::vector<unsigned char> read(length, 0);
            checkCode(clEnqueueReadBuffer(queue, small, CL_TRUE, 0, length, read.data(), 0, nullptr, nullptr),
                      CL_SUCCESS, what + ": read");
            checkBytes(read.data(), words.data(), length, what + ": its copy");
            std::vector<unsigned char> fresh(length - at);
            for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = static_cast<unsigned char>(200 - i);
            checkCode(clEnqueueWriteBuffer(queue, small, CL_TRUE, at, fresh.size(), fresh.data(), 0, nullptr, nullptr),
                      CL_SUCCESS, what + ": write");
            std::fill(read.begin(), read.end(), 0);
            checkCode(clEnqueueReadBuffer(queue, small, CL_TRUE, at, fresh.size(), read.data(), 0, nullptr, nullptr),
                      CL_SUCCESS, what + ": read again");
            checkBytes(read.data(), fresh.data(), fresh.size(), what + ": written");
            checkCode(clReleaseMemObject(small), CL_SUCCESS, what + ": release");
        }
    }

    for (cl_mem m : {sub, plain, copied, used}) checkCode(clReleaseMemObject(m), CL_SUCCESS, "clReleaseMemObject");
    check(g_destructorCalls == 1, "the destructor callback ran once");
}

// Images as an application uses them: the supported formats listed, a 2D
// image made with a copy of host pixels and queried, blocking writes and
// reads that reach the GPU as copies followed by their fence, a copy into a
// buffer, a fill, and a map of an image over host memory that hands out that
// memory and is written back at its unmap.
void images(const Sim& sim, cl_context context, cl_command_queue queue) {
    cl_uint count = 0;
    checkCode(clGetSupportedImageFormats(context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count),
              CL_SUCCESS, "clGetSupportedImageFormats");
    check(count == 42, "the formats of 2D images");
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 32;
    desc.image_height = 16;
    std::vector<uint8_t> pixels(32 * 16 * 4, 9);
    cl_int error = 1;
    cl_mem image = clCreateImage(context, CL_MEM_COPY_HOST_PTR, &format, &desc, pixels.data(), &error);
    checkCode(error, CL_SUCCESS, "clCreateImage");
    size_t rowPitch = 0, memSize = 0;
    checkCode(clGetImageInfo(image, CL_IMAGE_ROW_PITCH, sizeof rowPitch, &rowPitch, nullptr), CL_SUCCESS,
              "clGetImageInfo");
    checkCode(clGetMemObjectInfo(image, CL_MEM_SIZE, sizeof memSize, &memSize, nullptr), CL_SUCCESS,
              "clGetMemObjectInfo of an image");
    check(rowPitch == 128 && memSize == 2048, "the image's row pitch and size");

    const size_t origin[3] = {0, 0, 0}, region[3] = {32, 16, 1};
    std::vector<uint8_t> back(pixels.size(), 0);
    checkCode(clEnqueueReadImage(queue, image, CL_TRUE, origin, region, 0, 0, back.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadImage of the copied image");
    checkBytes(back.data(), pixels.data(), pixels.size(), "an image made with a copy");
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    uint32_t before = sim.count();
    checkCode(clEnqueueWriteImage(queue, image, CL_TRUE, origin, region, 0, 0, pixels.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueWriteImage");
    checkTransfer(sim, before, "blocking image write");
    before = sim.count();
    checkCode(clEnqueueReadImage(queue, image, CL_TRUE, origin, region, 0, 0, back.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadImage");
    checkTransfer(sim, before, "blocking image read");
    checkBytes(back.data(), pixels.data(), pixels.size(), "a written image");

    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 2048, nullptr, &error);
    checkCode(clEnqueueCopyImageToBuffer(queue, image, buffer, origin, region, 0, 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueCopyImageToBuffer");
    std::vector<uint8_t> bytes(2048, 0);
    checkCode(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes.size(), bytes.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadBuffer of the image's copy");
    checkBytes(bytes.data(), pixels.data(), bytes.size(), "an image copied into a buffer");
    // Back the other way, into a second image.
    cl_mem second = clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, "a second image");
    checkCode(clEnqueueCopyBufferToImage(queue, buffer, second, 0, origin, region, 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueCopyBufferToImage");
    std::fill(back.begin(), back.end(), 0);
    checkCode(clEnqueueReadImage(queue, second, CL_TRUE, origin, region, 0, 0, back.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadImage of the buffer's copy");
    checkBytes(back.data(), pixels.data(), pixels.size(), "a buffer copied into an image");
    // A fill of an 8 x 4 box at (4, 2): 1.0, 0, 0.2 and 1.0 are 255, 0, 51
    // and 255 in eight bits; the pixels around it stay.
    const float colour[4] = {1.0f, 0.0f, 0.2f, 1.0f};
    const size_t fillAt[3] = {4, 2, 0}, fillBox[3] = {8, 4, 1};
    checkCode(clEnqueueFillImage(queue, image, colour, fillAt, fillBox, 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueFillImage");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the image commands");
    std::vector<uint8_t> expected = pixels;
    for (size_t y = 2; y < 6; ++y)
        for (size_t x = 4; x < 12; ++x) {
            const uint8_t filled[4] = {255, 0, 51, 255};
            std::memcpy(&expected[(y * 32 + x) * 4], filled, 4);
        }
    checkCode(clEnqueueReadImage(queue, image, CL_TRUE, origin, region, 0, 0, back.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadImage after the fill");
    checkBytes(back.data(), expected.data(), expected.size(), "a filled box of an image");
    checkCode(clReleaseMemObject(second), CL_SUCCESS, "release the second image");

    cl_mem used = clCreateImage(context, CL_MEM_USE_HOST_PTR, &format, &desc, pixels.data(), &error);
    checkCode(error, CL_SUCCESS, "an image over host memory");
    const size_t at[3] = {4, 2, 0}, part[3] = {8, 8, 1};
    size_t mappedPitch = 0;
    void* mapped = clEnqueueMapImage(queue, used, CL_TRUE, CL_MAP_WRITE, at, part, &mappedPitch, nullptr, 0, nullptr,
                                     nullptr, &error);
    checkCode(error, CL_SUCCESS, "clEnqueueMapImage");
    check(mapped == pixels.data() + 2 * 128 + 4 * 4 && mappedPitch == 128, "the map hands out the host memory");
    before = sim.count();
    checkCode(clEnqueueUnmapMemObject(queue, used, mapped, 0, nullptr, nullptr), CL_SUCCESS, "unmap of an image");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the unmap");
    check(sim.count() > before, "the unmap writes the mapping back");
    for (cl_mem m : {used, buffer, image}) checkCode(clReleaseMemObject(m), CL_SUCCESS, "clReleaseMemObject");
}

}  // namespace

int main() {
    cl_platform_id platform = nullptr;
    cl_uint platforms = 0;
    checkCode(clGetPlatformIDs(1, &platform, &platforms), CL_SUCCESS, "clGetPlatformIDs");
    cl_device_id device = nullptr;
    checkCode(clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS, "clGetDeviceIDs");
    Sim sim;
    if (!platform || !device || !sim.open()) {
        std::printf("FAIL: no platform, device or simulated kernel\n");
        return 1;
    }

    cl_int error = 1;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreateContext");
    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM, cl_context_properties(platform), 0};
    cl_context typed = clCreateContextFromType(properties, CL_DEVICE_TYPE_GPU, nullptr, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreateContextFromType");

    uint32_t before = sim.count();
    cl_command_queue plain = clCreateCommandQueue(context, device, 0, &error);
    checkCode(error, CL_SUCCESS, "clCreateCommandQueue");
    check(sim.count() > before, "a new queue sends its first state");
    const cl_queue_properties list[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
    before = sim.count();
    cl_command_queue profiled = clCreateCommandQueueWithProperties(typed, device, list, &error);
    checkCode(error, CL_SUCCESS, "clCreateCommandQueueWithProperties");
    check(sim.count() > before, "a new profiling queue sends its first state");

    if (plain) markerAndFinish(sim, plain, "plain queue");
    if (profiled) markerAndFinish(sim, profiled, "profiling queue");
    // A second finish takes one more fence step.
    if (plain) markerAndFinish(sim, plain, "plain queue again");
    if (plain) buffers(sim, context, plain);
    // The vendor command, found through the ICD loader as an application
    // finds it (its name does not end in the platform's suffix).
    using PlayerCommand = cl_int(CL_API_CALL*)(void*, cl_uint, void*);
    const auto player =
        reinterpret_cast<PlayerCommand>(clGetExtensionFunctionAddressForPlatform(platform, "clPlayerCommandVY"));
    check(player != nullptr, "clPlayerCommandVY through the ICD loader");
    cl_uint dispatchWord[2] = {0x4000813E, 9};
    if (player && plain) checkCode(player(plain, sizeof dispatchWord, dispatchWord), 1, "the player command");
    if (plain) images(sim, context, plain);
    callbackThreads(context);

    checkCode(clReleaseCommandQueue(plain), CL_SUCCESS, "release queue");
    checkCode(clReleaseCommandQueue(profiled), CL_SUCCESS, "release profiling queue");
    checkCode(clReleaseContext(context), CL_SUCCESS, "release context");
    checkCode(clReleaseContext(typed), CL_SUCCESS, "release typed context");
    if (g_failed) {
        std::printf("%d check(s) failed\n", g_failed);
        return 1;
    }
    std::printf("queues, markers, finishes, buffer and image transfers reached the simulated GPU\n");
    return 0;
}
