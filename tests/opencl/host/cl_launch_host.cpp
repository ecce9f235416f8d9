// A kernel launch as an application makes it, linked with the ICD loader: a
// vector add built from source by the front end of the simulated platform,
// two input buffers made with a copy of host memory and an output buffer,
// launched with and without a local size and as a task. Each launch reaches
// the simulated GPU as a submission holding the dispatch packet, the kernel
// code and the three buffers in the allocation list with their patch
// entries, the buffers' addresses in the constant words, and the closing
// fence. A profiling queue's event gets four ordered times in whole timer
// steps. The same kernel over SVM allocations binds them with their SVM
// addresses; a kernel over two images binds their views and shapes; images
// made over buffers take what their buffers were written with before a
// launch and give back what the launch wrote; a program-scope pointer
// variable gets its target's address from the GPU; a pipe is passed to a
// kernel. The simulated GPU runs the
// vector add: its output holds a + b; a work-group reduction through local
// memory and barriers and a kernel of atomics give their results, and where
// the loader lists pocl as well, the same kernels give pocl's results.
// Run by tools/run_cl_simulated.sh with recording on.
#define CL_TARGET_OPENCL_VERSION 200
// clEnqueueTask is one of the entries checked.
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#include <CL/cl.h>
#include <CL/cl_ext.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/kinterface/sim_gpu.h"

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

constexpr uint32_t kDispatchHeader = 0xB720000D;
constexpr uint32_t kDispatchHighPriority = 0x10;
constexpr uint32_t kFenceHeader = 0x80000064;
// Patch kinds of the allocation list.
constexpr uint32_t kPatchCode = 40;
constexpr uint32_t kPatchTexture = 41;
constexpr uint32_t kPatchUav = 44;
constexpr uint32_t kPatchConstAddress = 55;
constexpr uint32_t kPatchSvmConstAddress = 65;  // the address words of a kernel given SVM pointers

struct Sim {
    uint32_t (*count)() = nullptr;
    int (*at)(uint32_t, SimGpuSubmission*) = nullptr;
    void* (*memory)(uint32_t, uint64_t*) = nullptr;
    uint32_t (*eventCount)() = nullptr;
    int (*eventAt)(uint32_t, SimGpuAllocationEvent*) = nullptr;
    bool open() {
        void* library = dlopen("libtovikinterface_v2.so", RTLD_NOW | RTLD_NOLOAD);
        if (!library) return false;
        count = reinterpret_cast<uint32_t (*)()>(dlsym(library, "simGpuSubmissionCount"));
        at = reinterpret_cast<int (*)(uint32_t, SimGpuSubmission*)>(dlsym(library, "simGpuSubmissionAt"));
        memory = reinterpret_cast<void* (*)(uint32_t, uint64_t*)>(dlsym(library, "simGpuAllocationMemory"));
        eventCount = reinterpret_cast<uint32_t (*)()>(dlsym(library, "simGpuAllocationEventCount"));
        eventAt =
            reinterpret_cast<int (*)(uint32_t, SimGpuAllocationEvent*)>(dlsym(library, "simGpuAllocationEventAt"));
        return count && at && memory && eventCount && eventAt;
    }
    // The GPU address the allocation was made at, or 0.
    uint64_t address(uint32_t handle) const {
        uint64_t found = 0;
        for (uint32_t i = 0; i < eventCount(); ++i) {
            SimGpuAllocationEvent e{};
            if (eventAt(i, &e) == 0 && e.kind == SIMGPU_ALLOC_CREATED && e.handle == handle) found = e.gpuAddress;
        }
        return found;
    }
};

const char* kSource = R"(
__kernel void vadd(__global const float* a, __global const float* b, __global float* c) {
    size_t i = get_global_id(0);
    c[i] = a[i] + b[i];
}
)";

// What the submissions since `from` hold: dispatch packets (the last kept),
// fence writes, and the patch entries by kind with the allocations they name.
struct Launch {
    int packets = 0;
    uint32_t packet[14] = {};
    int fences = 0;
    int codePatches = 0, uavPatches = 0, addressPatches = 0, svmAddressPatches = 0, texturePatches = 0;
    std::set<uint32_t> code, uavs, addressed, textures;
    std::vector<uint32_t> words;  // every command word, for searches
};

// Where the run of words starts in the list, or -1.
long findRun(const std::vector<uint32_t>& words, const std::vector<uint32_t>& run) {
    for (size_t i = 0; i + run.size() <= words.size(); ++i)
        if (std::equal(run.begin(), run.end(), words.begin() + long(i))) return long(i);
    return -1;
}

Launch collect(const Sim& sim, uint32_t from) {
    Launch l;
    for (uint32_t i = from; i < sim.count(); ++i) {
        SimGpuSubmission s{};
        if (sim.at(i, &s) != 0) continue;
        for (uint32_t w = 0; w < s.wordCount; ++w) {
            if (w + 13 < s.wordCount && (s.words[w] & ~kDispatchHighPriority) == kDispatchHeader) {
                ++l.packets;
                std::memcpy(l.packet, s.words + w, sizeof l.packet);
            }
            if (s.words[w] == kFenceHeader) ++l.fences;
        }
        l.words.insert(l.words.end(), s.words, s.words + s.wordCount);
        for (uint32_t p = 0; p < s.patchCount; ++p) {
            const QV_PATCH_ENTRY& e = s.patches[p];
            if (e.kernelIndex == 0 || e.kernelIndex >= s.allocationCount) continue;
            const uint32_t handle = s.allocations[e.kernelIndex].hAllocation;
            const uint32_t at = e.location / 4;
            if (at == 0 || at >= s.wordCount) continue;
            if (e.kind == kPatchCode) ++l.codePatches, l.code.insert(handle);
            if (e.kind == kPatchUav) ++l.uavPatches, l.uavs.insert(handle);
            if (e.kind == kPatchTexture) ++l.texturePatches, l.textures.insert(handle);
            // An address into the constant words: the two dwords of a
            // register write (the fence write shares the patch kind).
            const uint32_t header = s.words[at - 1];
            if (e.kind == kPatchConstAddress && (header & 0xF000007Fu) == 0x40000002u)
                ++l.addressPatches, l.addressed.insert(handle);
            if (e.kind == kPatchSvmConstAddress && (header & 0xF000007Fu) == 0x40000002u) ++l.svmAddressPatches;
        }
    }
    return l;
}

void checkPacket(const Launch& l, size_t global, size_t local, const std::string& what) {
    // Header, global size, local size, global offset, 0, code size, 0, 0.
    check(l.packet[1] == global && l.packet[2] == 1 && l.packet[3] == 1, what + ": global size in the packet");
    check(l.packet[4] == local && l.packet[5] == 1 && l.packet[6] == 1, what + ": local size in the packet");
    check(l.packet[7] == 0 && l.packet[8] == 0 && l.packet[9] == 0 && l.packet[10] == 0, what + ": no offset");
    check(l.packet[12] == 0 && l.packet[13] == 0, what + ": the packet's last words");
    check(l.fences >= 1, what + ": the closing fence");
}

void launches(const Sim& sim, cl_context context, cl_device_id device, cl_command_queue queue) {
    constexpr size_t kCount = 1024;
    std::vector<float> a(kCount), b(kCount), c(kCount, -1.0f);
    for (size_t i = 0; i < kCount; ++i) a[i] = float(i), b[i] = float(2 * i);
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kSource, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreateProgramWithSource");
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "clBuildProgram");
    cl_kernel kernel = clCreateKernel(program, "vadd", &error);
    checkCode(error, CL_SUCCESS, "clCreateKernel");
    cl_mem ba = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, kCount * 4, a.data(), &error);
    checkCode(error, CL_SUCCESS, "input buffer a");
    cl_mem bb = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, kCount * 4, b.data(), &error);
    checkCode(error, CL_SUCCESS, "input buffer b");
    cl_mem bc = clCreateBuffer(context, CL_MEM_WRITE_ONLY, kCount * 4, nullptr, &error);
    checkCode(error, CL_SUCCESS, "output buffer");
    checkCode(clSetKernelArg(kernel, 0, sizeof ba, &ba), CL_SUCCESS, "argument 0");
    checkCode(clSetKernelArg(kernel, 1, sizeof bb, &bb), CL_SUCCESS, "argument 1");
    checkCode(clSetKernelArg(kernel, 2, sizeof bc, &bc), CL_SUCCESS, "argument 2");

    // Twice the same launch into one command buffer: the second binds
    // nothing again and writes only its packet and fence.
    uint32_t before = sim.count();
    const size_t global = kCount, local = 64;
    for (int i = 0; i < 2; ++i)
        checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr), CL_SUCCESS,
                  "clEnqueueNDRangeKernel with a local size");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish");
    Launch first = collect(sim, before);
    check(first.packets == 2, "two dispatch packets");
    checkPacket(first, kCount, 64, "launch with a local size");
    check(first.code.size() == 1 && first.codePatches == 1, "the kernel code is listed once");
    check(first.uavs.size() == 3 && first.uavPatches == 3, "the three buffers are bound as UAVs once");
    check(first.addressed == first.uavs && first.addressPatches == 3,
          "the buffers' addresses go into the constant words once");

    // A fresh command buffer takes everything again; the task's changed
    // argument then binds that buffer again, the others stay.
    before = sim.count();
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueNDRangeKernel without a local size");
    checkCode(clSetKernelArg(kernel, 2, sizeof ba, &ba), CL_SUCCESS, "argument 2 changed");
    checkCode(clEnqueueTask(queue, kernel, 0, nullptr, nullptr), CL_SUCCESS, "clEnqueueTask");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the task");
    Launch task = collect(sim, before);
    check(task.packets == 2, "the launch and the task");
    checkPacket(task, 1, 1, "task");
    check(task.uavPatches == 3 + 1, "the fresh buffer binds three UAVs, the task the changed one");
    check(task.addressPatches == 3 + 3, "each new geometry writes the constant words with their addresses");

    checkCode(clEnqueueReadBuffer(queue, bc, CL_TRUE, 0, kCount * 4, c.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueReadBuffer");
    // The simulated GPU ran the kernel: every item holds a + b.
    size_t wrong = 0;
    for (size_t i = 0; i < kCount; ++i) wrong += c[i] != a[i] + b[i];
    if (wrong) std::printf("  %zu items differ, c[5] = %g\n", wrong, double(c[5]));
    check(wrong == 0, "the vector add gives a + b for every item");
    clReleaseMemObject(ba);
    clReleaseMemObject(bb);
    clReleaseMemObject(bc);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

// The same kernel over SVM allocations: the host fills the inputs through
// maps, the kernel takes the pointers themselves, the allocations are bound
// like buffers and their addresses relocated as SVM addresses; the result
// comes back through an SVM copy.
void svmLaunch(const Sim& sim, cl_context context, cl_device_id device, cl_command_queue queue) {
    constexpr size_t kCount = 256;
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "SVM build");
    cl_kernel kernel = clCreateKernel(program, "vadd", &error);
    checkCode(error, CL_SUCCESS, "SVM kernel");
    float* svm[3] = {};
    for (float*& p : svm) {
        p = static_cast<float*>(clSVMAlloc(context, CL_MEM_READ_WRITE, kCount * sizeof(float), 0));
        check(p != nullptr, "clSVMAlloc");
    }
    if (!svm[0] || !svm[1] || !svm[2]) return;
    for (int i = 0; i < 2; ++i) {
        checkCode(clEnqueueSVMMap(queue, CL_TRUE, CL_MAP_WRITE, svm[i], kCount * sizeof(float), 0, nullptr, nullptr),
                  CL_SUCCESS, "clEnqueueSVMMap");
        for (size_t k = 0; k < kCount; ++k) svm[i][k] = float(k * (i + 1));
        checkCode(clEnqueueSVMUnmap(queue, svm[i], 0, nullptr, nullptr), CL_SUCCESS, "clEnqueueSVMUnmap");
    }
    const float zero = 0.0f;
    checkCode(clEnqueueSVMMemFill(queue, svm[2], &zero, sizeof zero, kCount * sizeof(float), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueSVMMemFill");
    for (cl_uint i = 0; i < 3; ++i)
        checkCode(clSetKernelArgSVMPointer(kernel, i, svm[i]), CL_SUCCESS, "clSetKernelArgSVMPointer");
    const uint32_t before = sim.count();
    const size_t global = kCount, local = 64;
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueNDRangeKernel over SVM");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the SVM launch");
    const Launch l = collect(sim, before);
    check(l.packets == 1, "one SVM dispatch");
    checkPacket(l, kCount, local, "SVM launch");
    check(l.uavs.size() == 3, "the three allocations bound");
    check(l.svmAddressPatches == 3 && l.addressPatches == 0, "their addresses relocated as SVM addresses");
    std::vector<float> back(kCount, -1.0f);
    checkCode(clEnqueueSVMMemcpy(queue, CL_TRUE, back.data(), svm[2], kCount * sizeof(float), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueSVMMemcpy");
    // The copy to the host reads what the device holds: the kernel's sums,
    // not the fill the host side of the allocation last saw.
    bool sums = true;
    for (size_t k = 0; k < kCount; ++k) sums = sums && back[k] == float(3 * k);
    if (!sums) std::printf("  back[7] = %g, expected 21\n", double(back[7]));
    check(sums, "the copy to the host brings the kernel's result back");
    for (float* p : svm) clSVMFree(context, p);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

const char* kGroupSource = R"(
__kernel void reduce(__global const int* in, __global int* out, __local int* part) {
    size_t l = get_local_id(0);
    part[l] = in[get_global_id(0)];
    barrier(CLK_LOCAL_MEM_FENCE);
    for (size_t s = get_local_size(0) / 2; s > 0; s >>= 1) {
        if (l < s) part[l] += part[l + s];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (l == 0) out[get_group_id(0)] = part[0];
}
__kernel void histogram(__global const int* in, volatile __global int* bins, volatile __global uint* counter,
                        __global uint* tickets) {
    size_t i = get_global_id(0);
    atomic_add(&bins[in[i] & 7], 1);
    tickets[i] = atomic_inc(counter);
}
__kernel void convert(__global const int* in, __global float* scaled, __global int* back, float f) {
    size_t i = get_global_id(0);
    float x = (float)in[i] * f;
    scaled[i] = x;
    back[i] = (int)x;
}
)";

// A work-group reduction through local memory and barriers, and atomics on
// global memory, run by the simulated GPU: each group's sum, the histogram
// of eight bins, and the tickets atomic_inc handed out (each exactly once).
void groupLaunches(cl_context context, cl_device_id device, cl_command_queue queue) {
    constexpr size_t kCount = 256, kLocal = 64, kGroups = kCount / kLocal;
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kGroupSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "group kernels build");
    cl_kernel reduce = clCreateKernel(program, "reduce", &error);
    checkCode(error, CL_SUCCESS, "reduce kernel");
    cl_kernel histogram = clCreateKernel(program, "histogram", &error);
    checkCode(error, CL_SUCCESS, "histogram kernel");
    std::vector<int32_t> in(kCount);
    for (size_t i = 0; i < kCount; ++i) in[i] = int32_t((i * 37 + 11) % 101) - 20;
    std::vector<int32_t> sums(kGroups, -1), bins(8, 0);
    std::vector<uint32_t> tickets(kCount, 0xFFFFFFFFu), counter(1, 0);
    cl_mem bin = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, kCount * 4, in.data(), &error);
    cl_mem bsums = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kGroups * 4, sums.data(), &error);
    cl_mem bbins = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, 8 * 4, bins.data(), &error);
    cl_mem bcounter = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, 4, counter.data(), &error);
    cl_mem btickets = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
    checkCode(clSetKernelArg(reduce, 0, sizeof bin, &bin), CL_SUCCESS, "reduce argument 0");
    checkCode(clSetKernelArg(reduce, 1, sizeof bsums, &bsums), CL_SUCCESS, "reduce argument 1");
    checkCode(clSetKernelArg(reduce, 2, kLocal * 4, nullptr), CL_SUCCESS, "reduce local argument");
    checkCode(clSetKernelArg(histogram, 0, sizeof bin, &bin), CL_SUCCESS, "histogram argument 0");
    checkCode(clSetKernelArg(histogram, 1, sizeof bbins, &bbins), CL_SUCCESS, "histogram argument 1");
    checkCode(clSetKernelArg(histogram, 2, sizeof bcounter, &bcounter), CL_SUCCESS, "histogram argument 2");
    checkCode(clSetKernelArg(histogram, 3, sizeof btickets, &btickets), CL_SUCCESS, "histogram argument 3");
    const size_t global = kCount, local = kLocal;
    checkCode(clEnqueueNDRangeKernel(queue, reduce, 1, nullptr, &global, &local, 0, nullptr, nullptr), CL_SUCCESS,
              "reduce launch");
    checkCode(clEnqueueNDRangeKernel(queue, histogram, 1, nullptr, &global, &local, 0, nullptr, nullptr), CL_SUCCESS,
              "histogram launch");
    checkCode(clEnqueueReadBuffer(queue, bsums, CL_TRUE, 0, kGroups * 4, sums.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "read the sums");
    checkCode(clEnqueueReadBuffer(queue, bbins, CL_TRUE, 0, 8 * 4, bins.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "read the bins");
    checkCode(clEnqueueReadBuffer(queue, bcounter, CL_TRUE, 0, 4, counter.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "read the counter");
    checkCode(clEnqueueReadBuffer(queue, btickets, CL_TRUE, 0, kCount * 4, tickets.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "read the tickets");
    std::vector<int32_t> wantSums(kGroups, 0), wantBins(8, 0);
    for (size_t i = 0; i < kCount; ++i) wantSums[i / kLocal] += in[i], ++wantBins[size_t(in[i] & 7)];
    if (sums != wantSums) std::printf("  sum of group 0: %d, expected %d\n", sums[0], wantSums[0]);
    check(sums == wantSums, "the work-group reduction gives each group's sum");
    check(bins == wantBins, "the atomic adds give the histogram");
    check(counter[0] == kCount, "atomic_inc counted every item");
    std::sort(tickets.begin(), tickets.end());
    bool each = true;
    for (size_t i = 0; i < kCount; ++i) each = each && tickets[i] == i;
    check(each, "atomic_inc handed out every ticket once");

    // Integers to floats and back (toward zero), with a value argument.
    cl_kernel convert = clCreateKernel(program, "convert", &error);
    checkCode(error, CL_SUCCESS, "convert kernel");
    cl_mem bscaled = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
    cl_mem bback = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
    const float half = 0.5f;
    checkCode(clSetKernelArg(convert, 0, sizeof bin, &bin), CL_SUCCESS, "convert argument 0");
    checkCode(clSetKernelArg(convert, 1, sizeof bscaled, &bscaled), CL_SUCCESS, "convert argument 1");
    checkCode(clSetKernelArg(convert, 2, sizeof bback, &bback), CL_SUCCESS, "convert argument 2");
    checkCode(clSetKernelArg(convert, 3, sizeof half, &half), CL_SUCCESS, "convert argument 3");
    checkCode(clEnqueueNDRangeKernel(queue, convert, 1, nullptr, &global, &local, 0, nullptr, nullptr), CL_SUCCESS,
              "convert launch");
    std::vector<float> scaled(kCount, -1.0f);
    std::vector<int32_t> back(kCount, 99);
    checkCode(clEnqueueReadBuffer(queue, bscaled, CL_TRUE, 0, kCount * 4, scaled.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "read the scaled values");
    checkCode(clEnqueueReadBuffer(queue, bback, CL_TRUE, 0, kCount * 4, back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "read the converted values");
    bool converted = true;
    for (size_t i = 0; i < kCount; ++i)
        converted = converted && scaled[i] == float(in[i]) * 0.5f && back[i] == int32_t(float(in[i]) * 0.5f);
    check(converted, "integers become floats and floats integers toward zero");
    for (cl_mem m : {bin, bsums, bbins, bcounter, btickets, bscaled, bback}) clReleaseMemObject(m);
    clReleaseKernel(convert);
    clReleaseKernel(reduce);
    clReleaseKernel(histogram);
    clReleaseProgram(program);
}

const char* kPointerSource = R"(
__global int target[4] = {1, 2, 3, 4};
__global int* __global p = &target[2];
__kernel void follow(__global int* out) { out[get_global_id(0)] = *p; }
)";

// A program-scope variable that holds the address of another: ahead of the
// first launch the GPU writes the target's address plus the offset into the
// pointer's memory (a 64-bit memory write whose address and value words are
// both patched), and only once; the target's memory holds its initial data.
void globalPointerLaunch(const Sim& sim, cl_context context, cl_device_id device, cl_command_queue queue) {
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kPointerSource, nullptr, &error);
    if (clBuildProgram(program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) {
        char log[4096] = {};
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
        std::printf("%s\n", log);
        check(false, "pointer variable build");
    }
    cl_kernel kernel = clCreateKernel(program, "follow", &error);
    checkCode(error, CL_SUCCESS, "pointer variable kernel");
    cl_mem out = clCreateBuffer(context, CL_MEM_WRITE_ONLY, 16, nullptr, &error);
    checkCode(clSetKernelArg(kernel, 0, sizeof out, &out), CL_SUCCESS, "pointer variable kernel argument");
    const size_t global = 4;
    for (int launch = 0; launch < 2; ++launch) {
        const uint32_t before = sim.count();
        checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
                  "launch over a pointer variable");
        checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the pointer variable launch");
        int writes = 0;
        for (uint32_t i = before; i < sim.count(); ++i) {
            SimGpuSubmission s{};
            if (sim.at(i, &s) != 0) continue;
            const QV_PATCH_ENTRY* where = nullptr;
            const QV_PATCH_ENTRY* value = nullptr;
            for (uint32_t w = 1; w + 3 < s.wordCount; ++w) {
                if (s.words[w - 1] != kFenceHeader) continue;
                for (uint32_t p = 0; p < s.patchCount; ++p) {
                    if (s.patches[p].kind != kPatchConstAddress) continue;
                    if (s.patches[p].location == 4 * w) where = &s.patches[p];
                    if (s.patches[p].location == 4 * (w + 2)) value = &s.patches[p];
                }
                if (!where || !value) continue;
                ++writes;
                const uint32_t variable = s.allocations[where->kernelIndex].hAllocation;
                const uint32_t targetHandle = s.allocations[value->kernelIndex].hAllocation;
                const uint64_t written = uint64_t(s.words[w + 2]) | uint64_t(s.words[w + 3]) << 32;
                check(value->addressOffset == 8, "the value names the target's third element");
                check(written == sim.address(targetHandle) + 8, "the value is the target's address plus 8");
                check(uint64_t(s.words[w]) == (sim.address(variable) & 0xFFFFFFFF) && variable != targetHandle,
                      "the write goes to the pointer variable's memory");
                uint64_t size = 0;
                const auto* held = static_cast<const uint64_t*>(sim.memory(variable, &size));
                check(held && size >= 8 && *held == written, "the pointer variable holds the target's address");
                const auto* data = static_cast<const int32_t*>(sim.memory(targetHandle, &size));
                check(data && size >= 16 && data[0] == 1 && data[1] == 2 && data[2] == 3 && data[3] == 4,
                      "the target holds its initial data");
                break;
            }
        }
        check(writes == (launch == 0 ? 1 : 0),
              launch == 0 ? "the first launch relocates the pointer once" : "a later launch relocates nothing");
    }
    clReleaseMemObject(out);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

const char* kImageSource = R"(
__kernel void shade(__read_only image2d_t src, __write_only image2d_t dst, sampler_t s, __global int* out) {
    out[0] = 1;
}
)";

// Images as arguments: the image read through the texture path gets its
// view in a texture slot (its allocation patched as a texture), the written
// one an unordered-access view (patched as a UAV), and each its shape in
// the constant words.
void imageLaunch(const Sim& sim, cl_context context, cl_device_id device, cl_command_queue queue) {
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kImageSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "image kernel build");
    cl_kernel kernel = clCreateKernel(program, "shade", &error);
    checkCode(error, CL_SUCCESS, "image kernel");
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 64;
    desc.image_height = 32;
    std::vector<uint8_t> pixels(64 * 32 * 4, 7);
    cl_mem src = clCreateImage(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc, pixels.data(), &error);
    checkCode(error, CL_SUCCESS, "source image");
    cl_mem dst = clCreateImage(context, CL_MEM_WRITE_ONLY, &format, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, "destination image");
    cl_sampler sampler = clCreateSampler(context, CL_FALSE, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST, &error);
    checkCode(error, CL_SUCCESS, "sampler");
    cl_mem out = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &error);
    checkCode(clSetKernelArg(kernel, 0, sizeof src, &src), CL_SUCCESS, "image argument 0");
    checkCode(clSetKernelArg(kernel, 1, sizeof dst, &dst), CL_SUCCESS, "image argument 1");
    checkCode(clSetKernelArg(kernel, 2, sizeof sampler, &sampler), CL_SUCCESS, "sampler argument");
    checkCode(clSetKernelArg(kernel, 3, sizeof out, &out), CL_SUCCESS, "buffer argument");
    const uint32_t before = sim.count();
    const size_t global[2] = {64, 32}, local[2] = {8, 8};
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueNDRangeKernel with images");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the image launch");
    const Launch l = collect(sim, before);
    check(l.packets == 1, "one image dispatch");
    check(l.textures.size() == 1 && l.texturePatches == 1, "the read image's view in one texture slot");
    check(l.uavs.size() == 2, "the written image and the buffer bound as UAVs");
    bool apart = true;
    for (uint32_t t : l.textures) apart = apart && !l.uavs.count(t);
    check(apart, "the read image is not written");
    // Width, height, depth, channel type, channel order and row pitch in
    // elements, once for each image (the slice pitch may follow in the next
    // register write).
    const std::vector<uint32_t> shape = {64, 32, 1, CL_UNORM_INT8, CL_RGBA, 64};
    const long at = findRun(l.words, shape);
    check(at >= 0, "the image's shape in the constant words");
    if (at >= 0) {
        const std::vector<uint32_t> rest(l.words.begin() + at + long(shape.size()), l.words.end());
        check(findRun(rest, shape) >= 0, "both images' shapes in the constant words");
    }
    clReleaseMemObject(out);
    clReleaseSampler(sampler);
    clReleaseMemObject(dst);
    clReleaseMemObject(src);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

const char* kOverBufferSource = R"(
__kernel void pass(__read_only image1d_buffer_t src, __write_only image2d_t dst) {
}
)";

// Images made over buffers keep storage of their own and follow their
// buffers around launches: an image made over a buffer holds what the buffer
// holds; a buffer written after it reaches the image before a launch that
// reads it; an image the launch writes is copied back into its buffer.
void imageOverBufferLaunch(const Sim& sim, cl_context context, cl_device_id device, cl_command_queue queue) {
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kOverBufferSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "image-over-buffer build");
    cl_kernel kernel = clCreateKernel(program, "pass", &error);
    checkCode(error, CL_SUCCESS, "image-over-buffer kernel");
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    std::vector<uint8_t> first(64 * 4), second(64 * 4), back(64 * 4);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i), second[i] = uint8_t(255 - i);
    cl_mem line = clCreateBuffer(context, CL_MEM_READ_WRITE, first.size(), nullptr, &error);
    checkCode(clEnqueueWriteBuffer(queue, line, CL_TRUE, 0, first.size(), first.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "write the buffer under the 1D image");
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE1D_BUFFER;
    desc.image_width = 64;
    desc.buffer = line;
    cl_mem src = clCreateImage(context, CL_MEM_READ_ONLY, &format, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, "1D image over a buffer");
    const size_t origin[3] = {0, 0, 0}, row[3] = {64, 1, 1};
    checkCode(clEnqueueReadImage(queue, src, CL_TRUE, origin, row, 0, 0, back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "read the new image");
    check(back == first, "an image over a buffer holds the buffer's content");
    checkCode(clEnqueueWriteBuffer(queue, line, CL_TRUE, 0, second.size(), second.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "write the buffer again");

    // A 64 x 4 image over a buffer, rows 1,024 bytes apart (the device's pitch
    // alignment).
    std::vector<uint8_t> pixels(64 * 4 * 4), plane(1024 * 4, 0), seen(1024 * 4, 0);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 3 + 5);
    cl_mem area = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, plane.size(), plane.data(), &error);
    desc = cl_image_desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 64;
    desc.image_height = 4;
    desc.image_row_pitch = 1024;
    desc.buffer = area;
    cl_mem dst = clCreateImage(context, CL_MEM_WRITE_ONLY, &format, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, "2D image over a buffer");
    const size_t box[3] = {64, 4, 1};
    checkCode(clEnqueueWriteImage(queue, dst, CL_TRUE, origin, box, 0, 0, pixels.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "write the 2D image");

    checkCode(clSetKernelArg(kernel, 0, sizeof src, &src), CL_SUCCESS, "1D image argument");
    checkCode(clSetKernelArg(kernel, 1, sizeof dst, &dst), CL_SUCCESS, "2D image argument");
    const uint32_t before = sim.count();
    const size_t global = 64;
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
              "launch over images made over buffers");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the launch");
    check(collect(sim, before).packets == 1, "one dispatch");
    checkCode(clEnqueueReadImage(queue, src, CL_TRUE, origin, row, 0, 0, back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "read the 1D image after the launch");
    check(back == second, "the buffer's new content reached the image before the launch");
    checkCode(clEnqueueReadBuffer(queue, area, CL_TRUE, 0, seen.size(), seen.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "read the buffer under the 2D image");
    bool rows = true;
    for (size_t y = 0; y < 4; ++y)
        rows = rows && std::equal(pixels.begin() + long(y * 256), pixels.begin() + long(y * 256 + 256),
                                  seen.begin() + long(y * 1024));
    check(rows, "the written image's rows went back into its buffer at its row pitch");

    // A second image over the same buffer: a write of the buffer reaches
    // both, whichever launches first.
    desc = cl_image_desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE1D_BUFFER;
    desc.image_width = 64;
    desc.buffer = line;
    cl_mem other = clCreateImage(context, CL_MEM_READ_ONLY, &format, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, "a second image over the buffer");
    std::vector<uint8_t> third(64 * 4, 0x3C);
    checkCode(clEnqueueWriteBuffer(queue, line, CL_TRUE, 0, third.size(), third.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "write the buffer a third time");
    for (cl_mem image : {other, src}) {
        checkCode(clSetKernelArg(kernel, 0, sizeof image, &image), CL_SUCCESS, "image argument");
        checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
                  "launch over one of two images over a buffer");
        checkCode(clEnqueueReadImage(queue, image, CL_TRUE, origin, row, 0, 0, back.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, "read the image");
        check(back == third, "each image over the buffer took its third content");
    }

    // A sub-buffer shares its parent's bytes: an image over the sub-buffer
    // takes what was written through the parent, and an image over the
    // parent what was written through the sub-buffer.
    cl_uint alignBits = 0;
    checkCode(clGetDeviceInfo(device, CL_DEVICE_MEM_BASE_ADDR_ALIGN, sizeof alignBits, &alignBits, nullptr), CL_SUCCESS,
              "sub-buffer alignment");
    const size_t offset = alignBits / 8, lineBytes = 64 * 4;
    cl_mem whole = clCreateBuffer(context, CL_MEM_READ_WRITE, offset + lineBytes, nullptr, &error);
    checkCode(error, CL_SUCCESS, "parent buffer");
    const cl_buffer_region region{offset, lineBytes};
    cl_mem part = clCreateSubBuffer(whole, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
    checkCode(error, CL_SUCCESS, "sub-buffer");
    desc = cl_image_desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE1D_BUFFER;
    desc.image_width = 64;
    desc.buffer = part;
    cl_mem overPart = clCreateImage(context, CL_MEM_READ_ONLY, &format, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, "an image over the sub-buffer");
    desc.image_width = (offset + lineBytes) / 4;
    desc.buffer = whole;
    cl_mem overWhole = clCreateImage(context, CL_MEM_READ_ONLY, &format, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, "an image over the parent");
    struct Case {
        cl_mem written;
        size_t at;
        cl_mem image;
        size_t x;
        uint8_t value;
        const char* what;
    };
    const Case cases[] = {
        {whole, offset, overPart, 0, 0x5A, "an image over a sub-buffer took a write through its parent"},
        {part, 0, overWhole, offset / 4, 0xA5, "an image over a parent took a write through its sub-buffer"},
    };
    for (const Case& c : cases) {
        // A launch first, so that the image holds all it was owed before the
        // write.
        checkCode(clSetKernelArg(kernel, 0, sizeof c.image, &c.image), CL_SUCCESS, "image argument");
        checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
                  "launch before the write");
        const std::vector<uint8_t> bytes(lineBytes, c.value);
        checkCode(
            clEnqueueWriteBuffer(queue, c.written, CL_TRUE, c.at, bytes.size(), bytes.data(), 0, nullptr, nullptr),
            CL_SUCCESS, "write one of the two buffers");
        checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
                  "launch over an image over a sub-buffer or its parent");
        const size_t at[3] = {c.x, 0, 0};
        checkCode(clEnqueueReadImage(queue, c.image, CL_TRUE, at, row, 0, 0, back.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, "read the image");
        check(back == bytes, c.what);
    }
    for (cl_mem m : {overPart, overWhole, part, whole, other, src, dst, line, area}) clReleaseMemObject(m);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

const char* kPipeSource = R"(
__kernel void stamp(__write_only pipe int p, __global int* out, int k) {
    size_t i = get_global_id(0);
    out[i] = (int)i * k;
}
)";

// A pipe as a kernel argument: set like any memory object, its storage
// bound as an unordered-access view beside the buffer's, and the value
// argument after it read from its own words (the launch computes i * k).
void pipeLaunch(const Sim& sim, cl_context context, cl_device_id device, cl_command_queue queue) {
    constexpr size_t kCount = 64;
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kPipeSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "pipe kernel build");
    cl_kernel kernel = clCreateKernel(program, "stamp", &error);
    checkCode(error, CL_SUCCESS, "pipe kernel");
    cl_mem pipe = clCreatePipe(context, 0, 4, 32, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreatePipe");
    cl_mem out = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
    const cl_int k = 7;
    checkCode(clSetKernelArg(kernel, 0, sizeof pipe, &pipe), CL_SUCCESS, "the pipe argument");
    checkCode(clSetKernelArg(kernel, 1, sizeof out, &out), CL_SUCCESS, "the buffer argument");
    checkCode(clSetKernelArg(kernel, 2, sizeof k, &k), CL_SUCCESS, "the value argument");
    checkCode(clSetKernelArg(kernel, 0, sizeof out, &out), CL_INVALID_MEM_OBJECT, "a buffer for the pipe argument");
    checkCode(clSetKernelArg(kernel, 1, sizeof pipe, &pipe), CL_INVALID_MEM_OBJECT, "a pipe for the buffer argument");
    checkCode(clSetKernelArg(kernel, 0, sizeof pipe, &pipe), CL_SUCCESS, "the pipe argument again");
    checkCode(clSetKernelArg(kernel, 1, sizeof out, &out), CL_SUCCESS, "the buffer argument again");
    const uint32_t from = sim.count();
    const size_t global = kCount;
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
              "the launch with a pipe");
    std::vector<cl_int> values(kCount, -1);
    checkCode(clEnqueueReadBuffer(queue, out, CL_TRUE, 0, kCount * 4, values.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "read the stamped values");
    const Launch l = collect(sim, from);
    check(l.packets == 1, "one dispatch with a pipe");
    check(l.uavs.size() >= 2, "the pipe and the buffer bound as UAVs");
    bool stamped = true;
    for (size_t i = 0; i < kCount; ++i) stamped = stamped && values[i] == cl_int(i) * k;
    if (!stamped) std::printf("  out[3] = %d, expected %d\n", values[3], 3 * k);
    check(stamped, "the kernel read its value argument past the pipe's words");
    clReleaseMemObject(out);
    clReleaseMemObject(pipe);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

// What the vector add, the work-group reduction and the atomics leave on one
// platform, for comparison with a peer driver's run of the same kernels.
struct Results {
    std::vector<float> sums;  // the vector add
    std::vector<int32_t> groupSums, bins;
    std::vector<uint32_t> counter, tickets;  // the tickets sorted
    bool ran = false;
};

Results runKernels(cl_context context, cl_device_id device, cl_command_queue queue) {
    Results r;
    constexpr size_t kCount = 1024, kLocal = 64;
    std::vector<float> a(kCount), b(kCount);
    std::vector<int32_t> in(kCount);
    for (size_t i = 0; i < kCount; ++i) {
        a[i] = float(i) * 0.37f - 50.0f, b[i] = 1.0f / float(i + 3);
        in[i] = int32_t((i * 53 + 7) % 211) - 90;
    }
    r.sums.assign(kCount, -1.0f);
    r.groupSums.assign(kCount / kLocal, -1);
    r.bins.assign(8, 0);
    r.counter.assign(1, 0);
    r.tickets.assign(kCount, 0xFFFFFFFFu);
    const char* sources[] = {kSource, kGroupSource};
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 2, sources, nullptr, &error);
    if (error != CL_SUCCESS || clBuildProgram(program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) return r;
    cl_kernel vadd = clCreateKernel(program, "vadd", &error);
    cl_kernel reduce = clCreateKernel(program, "reduce", &error);
    cl_kernel histogram = clCreateKernel(program, "histogram", &error);
    auto buffer = [&](size_t bytes, void* data) {
        return clCreateBuffer(context, CL_MEM_READ_WRITE | (data ? CL_MEM_COPY_HOST_PTR : 0), bytes, data, &error);
    };
    cl_mem ba = buffer(kCount * 4, a.data()), bb = buffer(kCount * 4, b.data()), bc = buffer(kCount * 4, nullptr);
    cl_mem bin = buffer(kCount * 4, in.data()), bsums = buffer(r.groupSums.size() * 4, nullptr);
    cl_mem bbins = buffer(8 * 4, r.bins.data()), bcounter = buffer(4, r.counter.data());
    cl_mem btickets = buffer(kCount * 4, nullptr);
    const std::tuple<cl_kernel, cl_uint, cl_mem> arguments[] = {
        {vadd, 0, ba},           {vadd, 1, bb},       {vadd, 2, bc},         {reduce, 0, bin},
        {reduce, 1, bsums},      {histogram, 0, bin}, {histogram, 1, bbins}, {histogram, 2, bcounter},
        {histogram, 3, btickets}};
    for (const auto& [kernel, index, m] : arguments) clSetKernelArg(kernel, index, sizeof m, &m);
    clSetKernelArg(reduce, 2, kLocal * 4, nullptr);
    const size_t global = kCount, local = kLocal;
    bool ok = true;
    for (cl_kernel k : {vadd, reduce, histogram})
        ok = ok && clEnqueueNDRangeKernel(queue, k, 1, nullptr, &global, &local, 0, nullptr, nullptr) == CL_SUCCESS;
    const std::tuple<cl_mem, size_t, void*> reads[] = {{bc, kCount * 4, r.sums.data()},
                                                       {bsums, r.groupSums.size() * 4, r.groupSums.data()},
                                                       {bbins, 8 * 4, r.bins.data()},
                                                       {bcounter, 4, r.counter.data()},
                                                       {btickets, kCount * 4, r.tickets.data()}};
    for (const auto& [m, bytes, to] : reads)
        ok = ok && clEnqueueReadBuffer(queue, m, CL_TRUE, 0, bytes, to, 0, nullptr, nullptr) == CL_SUCCESS;
    std::sort(r.tickets.begin(), r.tickets.end());
    r.ran = ok;
    for (cl_mem m : {ba, bb, bc, bin, bsums, bbins, bcounter, btickets}) clReleaseMemObject(m);
    for (cl_kernel k : {vadd, reduce, histogram}) clReleaseKernel(k);
    clReleaseProgram(program);
    return r;
}

// The same kernels on the peer driver the loader lists beside this one
// (pocl, when tools/run_cl_simulated.sh is given its .icd file): the vector
// add element for element, each group's sum, the histogram, the counter and
// the tickets handed out agree.
void copiesBehindUserEvent(cl_context context, cl_device_id device, cl_command_queue queue, const std::string& who);
void mapsAroundLaunches(cl_context context, cl_device_id device, cl_command_queue queue, const std::string& who,
                        bool ours);

void compareWithPeer(cl_platform_id peer, cl_context context, cl_device_id device, cl_command_queue queue) {
    char name[128] = {};
    clGetPlatformInfo(peer, CL_PLATFORM_NAME, sizeof name - 1, name, nullptr);
    cl_device_id peerDevice = nullptr;
    cl_int error = 1;
    if (clGetDeviceIDs(peer, CL_DEVICE_TYPE_ALL, 1, &peerDevice, nullptr) != CL_SUCCESS) {
        std::printf("  the peer %s lists no device: not compared\n", name);
        return;
    }
    cl_context peerContext = clCreateContext(nullptr, 1, &peerDevice, nullptr, nullptr, &error);
    cl_command_queue peerQueue = clCreateCommandQueueWithProperties(peerContext, peerDevice, nullptr, &error);
    const Results theirs = runKernels(peerContext, peerDevice, peerQueue);
    const Results mine = runKernels(context, device, queue);
    check(theirs.ran, std::string("the kernels run on ") + name);
    check(mine.ran, "the kernels run on the driver");
    size_t differ = 0;
    for (size_t i = 0; i < mine.sums.size(); ++i) differ += mine.sums[i] != theirs.sums[i];
    if (differ)
        std::printf("  %zu sums differ; item 9: %g here, %g on %s\n", differ, double(mine.sums[9]),
                    double(theirs.sums[9]), name);
    check(differ == 0, std::string("the vector add gives ") + name + "'s sums element for element");
    check(mine.groupSums == theirs.groupSums, std::string("the work-group reduction gives ") + name + "'s sums");
    check(mine.bins == theirs.bins, std::string("the atomic adds give ") + name + "'s histogram");
    check(mine.counter == theirs.counter && mine.tickets == theirs.tickets,
          std::string("atomic_inc hands out the tickets ") + name + " hands out");
    std::printf("vector add, reduction and atomics compared with %s\n", name);
    copiesBehindUserEvent(peerContext, peerDevice, peerQueue, name);
    mapsAroundLaunches(peerContext, peerDevice, peerQueue, name, false);
    clReleaseCommandQueue(peerQueue);
    clReleaseContext(peerContext);
}

// Nanoseconds of the monotonic clock, which the simulated GPU's clock
// follows.
uint64_t hostNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

const char* kSpinSource = R"(
__kernel void spin(__global float* data, int rounds) {
    size_t i = get_global_id(0);
    float x = data[i];
    for (int r = 0; r < rounds; ++r) x = x * 0.5f + 1.0f;
    data[i] = x;
}
)";

// A kernel that keeps the simulated GPU busy for a while: its event's times,
// in nanoseconds of the same clock as the host's, lie between the enqueue
// and the return of clFinish, in order, and START..END takes most of that
// span (the run itself), while every work-item has run.
void timedLaunch(cl_context context, cl_device_id device, cl_command_queue queue) {
    constexpr size_t kItems = 512;
    constexpr cl_int kRounds = 6000;
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kSpinSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "timed: build");
    cl_kernel kernel = clCreateKernel(program, "spin", &error);
    std::vector<float> data(kItems, 0.0f);
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kItems * 4, data.data(), &error);
    clSetKernelArg(kernel, 0, sizeof buffer, &buffer);
    clSetKernelArg(kernel, 1, sizeof kRounds, &kRounds);
    const size_t global = kItems;
    // Once untimed, so that the kernel's first-launch work is done.
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
              "timed: first launch");
    checkCode(clEnqueueWriteBuffer(queue, buffer, CL_TRUE, 0, kItems * 4, data.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "timed: zeros again");
    cl_event event = nullptr;
    const uint64_t before = hostNs();
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, &event), CL_SUCCESS,
              "timed: launch");
    checkCode(clFinish(queue), CL_SUCCESS, "timed: finish");
    const uint64_t after = hostNs();
    const cl_profiling_info names[] = {CL_PROFILING_COMMAND_QUEUED, CL_PROFILING_COMMAND_SUBMIT,
                                       CL_PROFILING_COMMAND_START, CL_PROFILING_COMMAND_END};
    cl_ulong t[4] = {};
    for (int i = 0; i < 4; ++i) clGetEventProfilingInfo(event, names[i], sizeof t[i], &t[i], nullptr);
    std::printf("timed launch: host %.3f ms, queued..end %.3f ms, start..end %.3f ms\n", double(after - before) / 1e6,
                double(t[3] - t[0]) / 1e6, double(t[3] - t[2]) / 1e6);
    // One tick of the chip's clock and the 38 ns steps the times are given in.
    constexpr uint64_t kSlack = 100;
    check(t[0] <= t[1] && t[1] <= t[2] && t[2] <= t[3], "timed: queued <= submit <= start <= end");
    check(t[0] + kSlack >= before && t[3] <= after + kSlack, "timed: the times lie between the enqueue and clFinish");
    check(t[3] - t[2] >= (after - before) / 2, "timed: start..end covers the kernel's run");
    checkCode(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, kItems * 4, data.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "timed: read back");
    // x -> x / 2 + 1 from 0 reaches 2 - 2^-rounds, which is 2.0f in floats.
    check(std::count(data.begin(), data.end(), 2.0f) == long(kItems), "timed: every work-item ran");
    clReleaseEvent(event);
    clReleaseMemObject(buffer);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

void profiledLaunch(cl_context context, cl_device_id device) {
    cl_int error = 1;
    const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, properties, &error);
    checkCode(error, CL_SUCCESS, "profiling queue");
    cl_program program = clCreateProgramWithSource(context, 1, &kSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "profiled build");
    cl_kernel kernel = clCreateKernel(program, "vadd", &error);
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 256, nullptr, &error);
    for (cl_uint i = 0; i < 3; ++i) clSetKernelArg(kernel, i, sizeof buffer, &buffer);
    cl_event event = nullptr;
    const size_t global = 64;
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, &event), CL_SUCCESS,
              "profiled launch");
    checkCode(clFinish(queue), CL_SUCCESS, "profiled finish");
    const cl_profiling_info names[] = {CL_PROFILING_COMMAND_QUEUED, CL_PROFILING_COMMAND_SUBMIT,
                                       CL_PROFILING_COMMAND_START, CL_PROFILING_COMMAND_END};
    cl_ulong times[4] = {};
    for (int i = 0; i < 4; ++i)
        checkCode(clGetEventProfilingInfo(event, names[i], sizeof times[i], &times[i], nullptr), CL_SUCCESS,
                  "profiling time " + std::to_string(i));
    for (int i = 0; i < 4; ++i) check(times[i] % 38 == 0, "profiling time in whole steps of 38 ns");
    if (!(times[0] <= times[1] && times[1] <= times[2] && times[2] <= times[3]))
        std::printf("  times %llu %llu %llu %llu\n", (unsigned long long)times[0], (unsigned long long)times[1],
                    (unsigned long long)times[2], (unsigned long long)times[3]);
    check(times[0] <= times[1] && times[1] <= times[2] && times[2] <= times[3], "profiling times in order");
    clReleaseEvent(event);
    timedLaunch(context, device, queue);
    clReleaseMemObject(buffer);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
}

// A buffer released while a queued launch still names it, then let go of by
// the kernel when its argument is set again: the buffer lives until the
// queue's commands are done, so the next submission of the queue (a
// blocking write) and the launches' results are sound.
void releasedWhileQueued(cl_context context, cl_device_id device, cl_command_queue queue) {
    constexpr size_t kCount = 256;
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "released: build");
    cl_kernel kernel = clCreateKernel(program, "vadd", &error);
    std::vector<float> ones(kCount, 1.0f), twos(kCount, 2.0f), out(kCount, 0.0f);
    auto input = [&](std::vector<float>& v) {
        return clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kCount * 4, v.data(), &error);
    };
    cl_mem b0 = input(ones);
    cl_mem b1 = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
    const size_t global = kCount;
    auto launch = [&](cl_mem in, cl_mem result, const char* what) {
        clSetKernelArg(kernel, 0, sizeof in, &in);
        clSetKernelArg(kernel, 1, sizeof in, &in);
        clSetKernelArg(kernel, 2, sizeof result, &result);
        checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
                  what);
    };
    launch(b0, b1, "released: the launch over b0");
    checkCode(clReleaseMemObject(b0), CL_SUCCESS, "released: b0 let go of while its launch is queued");
    cl_mem b2 = input(twos);
    launch(b2, b1, "released: the launch over b2");
    cl_mem b3 = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
    checkCode(clEnqueueWriteBuffer(queue, b3, CL_TRUE, 0, kCount * 4, ones.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "released: a blocking write after the release");
    checkCode(clEnqueueReadBuffer(queue, b1, CL_TRUE, 0, kCount * 4, out.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "released: the result read");
    check(std::all_of(out.begin(), out.end(), [](float v) { return v == 4.0f; }),
          "released: the last launch's result is b2 + b2");
    for (cl_mem m : {b1, b2, b3}) clReleaseMemObject(m);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

// A launch waiting on a user event runs only once the event is set: a
// write another queue makes in the meantime is what it reads, and until the
// event is set its result is not there.
void behindUserEvent(cl_context context, cl_device_id device, cl_command_queue queue) {
    constexpr size_t kCount = 128;
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "gated: build");
    cl_kernel kernel = clCreateKernel(program, "vadd", &error);
    cl_command_queue other = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    checkCode(error, CL_SUCCESS, "gated: the second queue");
    std::vector<float> ones(kCount, 1.0f), fives(kCount, 5.0f), out(kCount, -1.0f);
    cl_mem in = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kCount * 4, ones.data(), &error);
    cl_mem result = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kCount * 4, out.data(), &error);
    cl_event gate = clCreateUserEvent(context, &error);
    checkCode(error, CL_SUCCESS, "gated: clCreateUserEvent");
    clSetKernelArg(kernel, 0, sizeof in, &in);
    clSetKernelArg(kernel, 1, sizeof in, &in);
    clSetKernelArg(kernel, 2, sizeof result, &result);
    const size_t global = kCount;
    cl_event launched = nullptr;
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 1, &gate, &launched), CL_SUCCESS,
              "gated: the launch behind the user event");
    checkCode(clFlush(queue), CL_SUCCESS, "gated: clFlush");
    checkCode(clEnqueueWriteBuffer(other, in, CL_TRUE, 0, kCount * 4, fives.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "gated: the other queue's write");
    checkCode(clEnqueueReadBuffer(other, result, CL_TRUE, 0, kCount * 4, out.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "gated: the result read before the event is set");
    check(std::all_of(out.begin(), out.end(), [](float v) { return v == -1.0f; }),
          "gated: the launch has not run before the event is set");
    cl_int status = 0;
    clGetEventInfo(launched, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
    check(status > CL_RUNNING, "gated: its event is not running yet");
    // A blocking read behind the launch on its own queue waits until another
    // thread sets the event, and reads what the launch wrote.
    std::thread setter([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        checkCode(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS, "gated: clSetUserEventStatus");
    });
    checkCode(clEnqueueReadBuffer(queue, result, CL_TRUE, 0, kCount * 4, out.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "gated: the blocking read behind the launch");
    setter.join();
    check(std::all_of(out.begin(), out.end(), [](float v) { return v == 10.0f; }),
          "gated: the launch read the other queue's write");
    checkCode(clWaitForEvents(1, &launched), CL_SUCCESS, "gated: clWaitForEvents");
    clReleaseEvent(launched);
    clReleaseEvent(gate);
    for (cl_mem m : {in, result}) clReleaseMemObject(m);
    clReleaseCommandQueue(other);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

const char* kMarkSource = R"(
__kernel void mark(__global uint* words, uint first, uint value) {
    words[first + get_global_id(0)] = value + (uint)get_global_id(0);
}
)";

// Copies between an image and a buffer behind an unset user event return at
// once (a watchdog fails the run otherwise) and have not run before the
// event is set (another queue reads the buffer meanwhile); once it is set,
// each lands where it should, in the queue's order: a launch queued after the
// copy into the buffer writes part of the same bytes and wins there; a copy
// into an image made over a buffer reaches that buffer too. Run on the
// driver and on the peer alike; `who` names the one.
void copiesBehindUserEvent(cl_context context, cl_device_id device, cl_command_queue queue, const std::string& who) {
    const std::string what = who + " gated copies: ";
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kMarkSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, what + "build");
    cl_kernel mark = clCreateKernel(program, "mark", &error);
    checkCode(error, CL_SUCCESS, what + "the kernel");
    cl_command_queue other = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    constexpr size_t kW = 16, kH = 8;
    const cl_image_format format{CL_RGBA, CL_UNSIGNED_INT8};
    std::vector<uint8_t> pixels(kW * kH * 4), source(256), start(kW * kH * 4 + 64, 0xEE);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 1);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(200 - i);
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = kW;
    desc.image_height = kH;
    cl_mem image =
        clCreateImage(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, &desc, pixels.data(), &error);
    checkCode(error, CL_SUCCESS, what + "the image");
    cl_mem out = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, start.size(), start.data(), &error);
    cl_mem in = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, source.size(), source.data(), &error);
    // An 8 x 4 image over a buffer of its own, rows at the device's pitch
    // alignment (in pixels).
    cl_uint alignment = 0;
    clGetDeviceInfo(device, CL_DEVICE_IMAGE_PITCH_ALIGNMENT, sizeof alignment, &alignment, nullptr);
    const size_t rowPixels = alignment ? (8 + alignment - 1) / alignment * alignment : 8;
    const size_t pitch = rowPixels * 4;
    std::vector<uint8_t> under(pitch * 4, 0x11);
    cl_mem plane =
        clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, under.size(), under.data(), &error);
    desc = cl_image_desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 8;
    desc.image_height = 4;
    desc.image_row_pitch = pitch;
    desc.buffer = plane;
    cl_mem over = clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &error);
    if (error != CL_SUCCESS)
        std::printf("  %s: no 2D image over a buffer (%d): that copy not run\n", who.c_str(), error);
    cl_event gate = clCreateUserEvent(context, &error);
    checkCode(error, CL_SUCCESS, what + "clCreateUserEvent");

    const size_t from[3] = {2, 1, 0}, region[3] = {8, 4, 1};  // 128 bytes of the image
    const size_t to[3] = {4, 2, 0}, small[3] = {4, 3, 1};     // 48 bytes into the image
    const size_t overAt[3] = {1, 1, 0}, overBox[3] = {6, 2, 1};
    constexpr size_t kAt = 20;  // the copy's bytes start 20 into the buffer
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (returned) return;
        std::printf("FAIL: %sthe copies wait on the host for the gate\n", what.c_str());
        std::fflush(stdout);
        std::_Exit(1);
    });
    checkCode(clEnqueueCopyImageToBuffer(queue, image, out, from, region, kAt, 1, &gate, nullptr), CL_SUCCESS,
              what + "the image into the buffer");
    // Words 8-11 (bytes 32-47, inside the copy's bytes) from the launch after it.
    const cl_uint first = 8, value = 0xC0DE0000;
    const size_t marks = 4;
    clSetKernelArg(mark, 0, sizeof out, &out);
    clSetKernelArg(mark, 1, sizeof first, &first);
    clSetKernelArg(mark, 2, sizeof value, &value);
    checkCode(clEnqueueNDRangeKernel(queue, mark, 1, nullptr, &marks, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
              what + "the launch after it");
    checkCode(clEnqueueCopyBufferToImage(queue, in, image, 16, to, small, 1, &gate, nullptr), CL_SUCCESS,
              what + "the buffer into the image");
    if (over)
        checkCode(clEnqueueCopyBufferToImage(queue, in, over, 0, overAt, overBox, 1, &gate, nullptr), CL_SUCCESS,
                  what + "the buffer into the image over a buffer");
    checkCode(clFlush(queue), CL_SUCCESS, what + "clFlush");
    returned = true;
    watchdog.join();
    std::vector<uint8_t> seen(start.size(), 0);
    checkCode(clEnqueueReadBuffer(other, out, CL_TRUE, 0, seen.size(), seen.data(), 0, nullptr, nullptr), CL_SUCCESS,
              what + "the read on another queue before the gate");
    check(seen == start, what + "nothing behind the gate ran before it was set");
    checkCode(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS, what + "clSetUserEventStatus");
    checkCode(clFinish(queue), CL_SUCCESS, what + "clFinish");

    std::vector<uint8_t> want = start;
    for (size_t y = 0; y < region[1]; ++y)
        std::memcpy(&want[kAt + y * region[0] * 4], &pixels[((from[1] + y) * kW + from[0]) * 4], region[0] * 4);
    for (cl_uint i = 0; i < marks; ++i) {
        const uint32_t v = value + i;
        std::memcpy(&want[(first + i) * 4], &v, 4);
    }
    checkCode(clEnqueueReadBuffer(queue, out, CL_TRUE, 0, seen.size(), seen.data(), 0, nullptr, nullptr), CL_SUCCESS,
              what + "the buffer read");
    size_t wrong = 0, firstWrong = seen.size();
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != want[i]) wrong++, firstWrong = std::min(firstWrong, i);
    if (wrong)
        std::printf("  %s: %zu bytes differ, the first at %zu: %u, expected %u\n", what.c_str(), wrong, firstWrong,
                    seen[firstWrong], want[firstWrong]);
    check(wrong == 0, what + "the image's rows in the buffer, the launch's words over them");

    std::vector<uint8_t> back(pixels.size(), 0), expected = pixels;
    for (size_t y = 0; y < small[1]; ++y)
        std::memcpy(&expected[((to[1] + y) * kW + to[0]) * 4], &source[16 + y * small[0] * 4], small[0] * 4);
    const size_t zero[3] = {0, 0, 0}, whole[3] = {kW, kH, 1};
    checkCode(clEnqueueReadImage(queue, image, CL_TRUE, zero, whole, 0, 0, back.data(), 0, nullptr, nullptr),
              CL_SUCCESS, what + "the image read");
    check(back == expected, what + "the buffer's rows in the image, the rest as it was");
    if (over) {
        std::vector<uint8_t> got(under.size(), 0), expect = under;
        for (size_t y = 0; y < overBox[1]; ++y)
            std::memcpy(&expect[(overAt[1] + y) * pitch + overAt[0] * 4], &source[y * overBox[0] * 4], overBox[0] * 4);
        checkCode(clEnqueueReadBuffer(queue, plane, CL_TRUE, 0, got.size(), got.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, what + "the read of the buffer under the image");
        check(got == expect, what + "the copy into the image over a buffer reached that buffer");
        clReleaseMemObject(over);
    }
    clReleaseEvent(gate);
    for (cl_mem m : {image, out, in, plane}) clReleaseMemObject(m);
    clReleaseCommandQueue(other);
    clReleaseKernel(mark);
    clReleaseProgram(program);
}

const char* kAdvanceSource = R"(
__kernel void advance(__global uint* words) {
    size_t i = get_global_id(0);
    words[i] = words[i] * 3u + 1u;
}
)";

// Maps around launches, on the driver and on the peer alike, for a buffer
// of host-visible memory (the driver maps its storage in place), one of
// device memory and one over the application's memory (both mapped through
// a copy): what the host writes through a blocking invalidating map, unmapped
// behind a user event not set yet, two launches after the unmap read; the
// unmap and a non-blocking map after the launches return at once, the map
// is not complete before the event is set, and once it is its mapping holds
// what the launches wrote; a second map of a range inside the first holds
// the same bytes (on the driver, for host-visible memory, at the same
// place; a mapping over the application's memory is that memory); an unmap
// of a pointer no map gave (one inside the buffer's mapping) and a second
// unmap of one pointer are refused.
void mapsAroundLaunches(cl_context context, cl_device_id device, cl_command_queue queue, const std::string& who,
                        bool ours) {
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kAdvanceSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, who + " maps: build");
    cl_kernel advance = clCreateKernel(program, "advance", &error);
    checkCode(error, CL_SUCCESS, who + " maps: the kernel");
    constexpr size_t kWords = 1024, kBytes = kWords * 4;
    std::vector<uint32_t> host(kWords, 0);
    struct Case {
        const char* name;
        cl_mem_flags flags;
        bool inPlace;  // on the driver
    };
    const Case cases[] = {
        {"host-visible memory", CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR, true},
        {"device memory", CL_MEM_READ_WRITE, false},
        {"the application's memory", CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, false},
    };
    for (const Case& c : cases) {
        const std::string what = who + " maps of " + c.name + ": ";
        const bool overHost = (c.flags & CL_MEM_USE_HOST_PTR) != 0;
        cl_mem buffer = clCreateBuffer(context, c.flags, kBytes, overHost ? host.data() : nullptr, &error);
        checkCode(error, CL_SUCCESS, what + "the buffer");
        if (!buffer) continue;
        auto* words = static_cast<uint32_t*>(clEnqueueMapBuffer(queue, buffer, CL_TRUE, CL_MAP_WRITE_INVALIDATE_REGION,
                                                                0, kBytes, 0, nullptr, nullptr, &error));
        checkCode(error, CL_SUCCESS, what + "the invalidating map");
        if (!words) {
            clReleaseMemObject(buffer);
            continue;
        }
        if (overHost) check(words == host.data(), what + "the mapping is the application's memory");
        for (size_t i = 0; i < kWords; ++i) words[i] = uint32_t(i * 5 + 2);

        // Everything from the unmap on waits for the gate; no call waits
        // on the host for it.
        cl_event gate = clCreateUserEvent(context, &error);
        std::atomic<bool> returned{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 1000 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (returned) return;
            std::printf("FAIL: %sthe unmap or the map behind the gate waits on the host for it\n", what.c_str());
            std::fflush(stdout);
            std::_Exit(1);
        });
        checkCode(clEnqueueUnmapMemObject(queue, buffer, words, 1, &gate, nullptr), CL_SUCCESS,
                  what + "the unmap behind the gate");
        clSetKernelArg(advance, 0, sizeof buffer, &buffer);
        for (int i = 0; i < 2; ++i)
            checkCode(clEnqueueNDRangeKernel(queue, advance, 1, nullptr, &kWords, nullptr, 0, nullptr, nullptr),
                      CL_SUCCESS, what + "a launch after the unmap");
        cl_event mapped = nullptr;
        auto* read = static_cast<uint32_t*>(
            clEnqueueMapBuffer(queue, buffer, CL_FALSE, CL_MAP_READ, 0, kBytes, 0, nullptr, &mapped, &error));
        returned = true;
        watchdog.join();
        checkCode(error, CL_SUCCESS, what + "the non-blocking map");
        checkCode(clFlush(queue), CL_SUCCESS, what + "clFlush");
        cl_int status = CL_COMPLETE;
        if (mapped) clGetEventInfo(mapped, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
        check(status > CL_COMPLETE, what + "the map is not complete before the gate is set");
        checkCode(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS, what + "clSetUserEventStatus");
        checkCode(mapped ? clWaitForEvents(1, &mapped) : CL_INVALID_EVENT, CL_SUCCESS, what + "the map's event");
        size_t wrong = 0;
        for (size_t i = 0; read && i < kWords; ++i)
            if (read[i] != (uint32_t(i * 5 + 2) * 3 + 1) * 3 + 1) ++wrong;
        check(read && wrong == 0, what + "the mapping holds what both launches wrote over the host's words");

        // A second map of a range inside the first, live at once.
        constexpr size_t kAt = 256, kLength = 512;
        auto* again = static_cast<uint8_t*>(
            clEnqueueMapBuffer(queue, buffer, CL_TRUE, CL_MAP_READ, kAt, kLength, 0, nullptr, nullptr, &error));
        checkCode(error, CL_SUCCESS, what + "the second map");
        const auto* first = reinterpret_cast<const uint8_t*>(read);
        check(again && read && std::memcmp(again, first + kAt, kLength) == 0, what + "the second map's bytes");
        if (ours && c.inPlace) check(again == first + kAt, what + "both maps give the buffer's own memory");
        if (overHost) check(again == reinterpret_cast<uint8_t*>(host.data()) + kAt, what + "the application's memory");
        if (read) {
            checkCode(clEnqueueUnmapMemObject(queue, buffer, read + 1, 0, nullptr, nullptr), CL_INVALID_VALUE,
                      what + "the unmap of a pointer no map gave");
            checkCode(clEnqueueUnmapMemObject(queue, buffer, read, 0, nullptr, nullptr), CL_SUCCESS,
                      what + "the first unmap");
            checkCode(clEnqueueUnmapMemObject(queue, buffer, read, 0, nullptr, nullptr), CL_INVALID_VALUE,
                      what + "a second unmap of that pointer");
        }
        if (again)
            checkCode(clEnqueueUnmapMemObject(queue, buffer, again, 0, nullptr, nullptr), CL_SUCCESS,
                      what + "the second map's unmap");
        checkCode(clFinish(queue), CL_SUCCESS, what + "clFinish");
        if (mapped) clReleaseEvent(mapped);
        clReleaseEvent(gate);
        clReleaseMemObject(buffer);
    }
    clReleaseKernel(advance);
    clReleaseProgram(program);
}

// A marker and a launch on one queue waiting for a launch of another queue
// that waits behind an unset user event return at once: the GPU holds them,
// never the host. Set from another thread while a blocking read behind them
// waits, the gate lets all three run in order (the second launch reads what
// the first wrote); set to an error, it fails the queue behind it too, whose
// finish still returns. A watchdog fails the run when
// the enqueues do not come back.
void behindAnotherQueue(cl_context context, cl_device_id device) {
    constexpr size_t kCount = 64;
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "across: build");
    cl_kernel first = clCreateKernel(program, "vadd", &error);
    cl_kernel second = clCreateKernel(program, "vadd", &error);
    std::vector<float> threes(kCount, 3.0f), out(kCount, -1.0f);
    cl_mem in = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kCount * 4, threes.data(), &error);
    cl_mem mid = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kCount * 4, out.data(), &error);
    cl_mem result = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kCount * 4, out.data(), &error);
    clSetKernelArg(first, 0, sizeof in, &in);
    clSetKernelArg(first, 1, sizeof in, &in);
    clSetKernelArg(first, 2, sizeof mid, &mid);
    clSetKernelArg(second, 0, sizeof mid, &mid);
    clSetKernelArg(second, 1, sizeof mid, &mid);
    clSetKernelArg(second, 2, sizeof result, &result);
    const size_t global = kCount;
    const auto status = [](cl_event e) {
        cl_int s = 99;
        clGetEventInfo(e, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof s, &s, nullptr);
        return s;
    };
    for (const bool fail : {false, true}) {
        const std::string what = fail ? "across, the gate failed: " : "across: ";
        cl_command_queue gated = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
        cl_command_queue behind = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
        cl_event gate = clCreateUserEvent(context, &error);
        // A host wait holds the API mutex, so nothing could set the gate:
        // the watchdog ends the run.
        std::atomic<bool> returned{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (returned) return;
            std::printf("FAIL: %sthe enqueues wait on the host for the gate\n", what.c_str());
            std::fflush(stdout);
            std::_Exit(1);
        });
        cl_event launched = nullptr, marker = nullptr, after = nullptr;
        checkCode(clEnqueueNDRangeKernel(gated, first, 1, nullptr, &global, nullptr, 1, &gate, &launched), CL_SUCCESS,
                  what + "the launch behind the gate");
        checkCode(clEnqueueMarkerWithWaitList(behind, 1, &launched, &marker), CL_SUCCESS,
                  what + "the marker behind it on another queue");
        checkCode(clEnqueueNDRangeKernel(behind, second, 1, nullptr, &global, nullptr, 1, &launched, &after),
                  CL_SUCCESS, what + "the launch behind it on another queue");
        checkCode(clFlush(behind), CL_SUCCESS, what + "clFlush");
        returned = true;
        watchdog.join();
        check(status(marker) > CL_RUNNING && status(after) > CL_RUNNING, what + "nothing behind the gate ran");
        // Set, from another thread while a blocking read behind the second
        // launch waits (without the API mutex) for the gate it is behind.
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(fail ? 0 : 30));
            checkCode(clSetUserEventStatus(gate, fail ? -5 : CL_COMPLETE), CL_SUCCESS, what + "clSetUserEventStatus");
        });
        if (!fail) {
            checkCode(clEnqueueReadBuffer(behind, result, CL_TRUE, 0, kCount * 4, out.data(), 0, nullptr, nullptr),
                      CL_SUCCESS, what + "the result read");
        }
        setter.join();
        checkCode(clFinish(behind), CL_SUCCESS, what + "the finish of the queue behind");
        if (!fail) {
            check(std::all_of(out.begin(), out.end(), [](float v) { return v == 12.0f; }),
                  what + "the second launch read what the first wrote");
            checkCode(status(marker), CL_COMPLETE, what + "the marker's status");
            checkCode(clWaitForEvents(1, &after), CL_SUCCESS, what + "clWaitForEvents");
        } else {
            checkCode(status(marker), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST, what + "the marker's status");
            checkCode(clWaitForEvents(1, &after), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST,
                      what + "clWaitForEvents");
        }
        for (cl_event e : {gate, launched, marker, after}) clReleaseEvent(e);
        clReleaseCommandQueue(behind);
        clReleaseCommandQueue(gated);
    }
    for (cl_mem m : {in, mid, result}) clReleaseMemObject(m);
    for (cl_kernel k : {first, second}) clReleaseKernel(k);
    clReleaseProgram(program);
}

const char* kAtomicOperandSource = R"(
__kernel void operands(volatile __global int* extremes, volatile __global int* swap, __global int* olds) {
    int i = (int)get_global_id(0);
    int v = ((i * 37) & 63) - 40;
    atomic_max(&extremes[0], v);
    atomic_min(&extremes[1], v);
    olds[i] = atomic_cmpxchg(&swap[0], i, i + 1000);
}
)";

// Atomics whose results depend on their operands: the signed maximum and
// minimum over values of both signs, and a compare-exchange that swaps only
// for the work-item whose id the word holds.
void atomicOperands(cl_context context, cl_device_id device, cl_command_queue queue) {
    constexpr size_t kCount = 64;
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kAtomicOperandSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "atomic operands: build");
    cl_kernel kernel = clCreateKernel(program, "operands", &error);
    checkCode(error, CL_SUCCESS, "atomic operands: the kernel");
    int32_t extremes[2] = {-100, 100}, swap = 5;
    std::vector<int32_t> olds(kCount, -1);
    cl_mem bextremes =
        clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof extremes, extremes, &error);
    cl_mem bswap = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof swap, &swap, &error);
    cl_mem bolds = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
    clSetKernelArg(kernel, 0, sizeof bextremes, &bextremes);
    clSetKernelArg(kernel, 1, sizeof bswap, &bswap);
    clSetKernelArg(kernel, 2, sizeof bolds, &bolds);
    const size_t global = kCount;
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
              "atomic operands: launch");
    clEnqueueReadBuffer(queue, bextremes, CL_TRUE, 0, sizeof extremes, extremes, 0, nullptr, nullptr);
    clEnqueueReadBuffer(queue, bswap, CL_TRUE, 0, sizeof swap, &swap, 0, nullptr, nullptr);
    clEnqueueReadBuffer(queue, bolds, CL_TRUE, 0, kCount * 4, olds.data(), 0, nullptr, nullptr);
    int32_t high = -100, low = 100;
    for (size_t i = 0; i < kCount; ++i) {
        const int32_t v = int32_t((i * 37) & 63) - 40;
        high = std::max(high, v), low = std::min(low, v);
    }
    if (extremes[0] != high || extremes[1] != low)
        std::printf("  max %d, min %d; expected %d and %d\n", extremes[0], extremes[1], high, low);
    check(extremes[0] == high, "atomic operands: atomic_max is signed");
    check(extremes[1] == low, "atomic operands: atomic_min is signed");
    if (swap != 1005) std::printf("  the swapped word is %d, expected 1005\n", swap);
    check(swap == 1005, "atomic operands: atomic_cmpxchg stores its value where the word equals its comparand");
    check(olds[5] == 5, "atomic operands: the swapping work-item got the old value");
    clReleaseMemObject(bextremes);
    clReleaseMemObject(bswap);
    clReleaseMemObject(bolds);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

const char* kLimitSource = R"(
__kernel void last(__global uint* out) {
    if (get_global_id(0) == 0xFFFFFFFFul) out[0] = (uint)get_global_id(0);
}
__kernel void spin(__global int* flag, int until) {
    int turns = 0;
    while (flag[0] != until) ++turns;
    flag[1] = turns;
}
)";

// Launch geometry the chip's 32-bit words cannot hold is refused with
// OpenCL's errors; the largest global id that fits is run.
void launchRanges(cl_context context, cl_device_id device, cl_command_queue queue) {
    cl_int error = 1;
    cl_program program = clCreateProgramWithSource(context, 1, &kLimitSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "ranges: build");
    cl_kernel kernel = clCreateKernel(program, "last", &error);
    checkCode(error, CL_SUCCESS, "ranges: the kernel");
    uint32_t zero = 0;
    cl_mem out = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, 4, &zero, &error);
    clSetKernelArg(kernel, 0, sizeof out, &out);
    constexpr size_t kTop = size_t(1) << 32;
    struct Case {
        const char* what;
        size_t offset, global, local;
        cl_int want;
    };
    const Case cases[] = {
        {"an offset near the top of size_t", SIZE_MAX - 10, 64, 64, CL_INVALID_GLOBAL_OFFSET},
        {"a global size of SIZE_MAX", 0, SIZE_MAX, 0, CL_INVALID_GLOBAL_WORK_SIZE},
        {"a global size of 2^32", 0, kTop, 0, CL_INVALID_GLOBAL_WORK_SIZE},
        {"an offset that takes the last id past 2^32 - 1", kTop - 63, 64, 64, CL_INVALID_GLOBAL_OFFSET},
        {"the last group below 2^32", kTop - 64, 64, 64, CL_SUCCESS},
    };
    for (const Case& c : cases)
        checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, &c.offset, &c.global, c.local ? &c.local : nullptr, 0,
                                         nullptr, nullptr),
                  c.want, std::string("ranges: ") + c.what);
    uint32_t last = 0;
    checkCode(clEnqueueReadBuffer(queue, out, CL_TRUE, 0, 4, &last, 0, nullptr, nullptr), CL_SUCCESS,
              "ranges: the result read");
    check(last == 0xFFFFFFFFu, "ranges: the work-item of global id 2^32 - 1 ran");
    clReleaseMemObject(out);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

// A kernel the simulated GPU stops (here at a small instruction limit) is
// reported: its event ends in an error, waits for it fail, and the queue's
// finish answers CL_OUT_OF_RESOURCES; a queue of its own, since it stays
// failed.
void faultedLaunch(cl_context context, cl_device_id device) {
    void* library = dlopen("libtovikinterface_v2.so", RTLD_NOW | RTLD_NOLOAD);
    auto setLimit =
        library ? reinterpret_cast<void (*)(uint64_t)>(dlsym(library, "simGpuSetInstructionLimit")) : nullptr;
    auto messageCount =
        library ? reinterpret_cast<uint32_t (*)()>(dlsym(library, "simGpuExecutionMessageCount")) : nullptr;
    auto messageAt =
        library ? reinterpret_cast<long (*)(uint32_t, char*, size_t)>(dlsym(library, "simGpuExecutionMessageAt"))
                : nullptr;
    check(setLimit != nullptr && messageCount && messageAt, "fault: the simulated GPU's instruction limit");
    if (!setLimit || !messageCount || !messageAt) return;
    const uint32_t messages = messageCount();
    cl_int error = 1;
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    cl_program program = clCreateProgramWithSource(context, 1, &kLimitSource, nullptr, &error);
    checkCode(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS, "fault: build");
    cl_kernel kernel = clCreateKernel(program, "spin", &error);
    int32_t words[2] = {0, 0};
    cl_mem flag = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof words, words, &error);
    const cl_int never = 1;
    clSetKernelArg(kernel, 0, sizeof flag, &flag);
    clSetKernelArg(kernel, 1, sizeof never, &never);
    setLimit(1u << 16);
    cl_event event = nullptr;
    const size_t global = 1;
    checkCode(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, &event), CL_SUCCESS,
              "fault: the launch is queued");
    checkCode(clFlush(queue), CL_SUCCESS, "fault: clFlush");
    checkCode(clWaitForEvents(1, &event), CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST, "fault: clWaitForEvents");
    cl_int status = CL_COMPLETE;
    clGetEventInfo(event, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
    check(status < 0, "fault: the stopped launch's event ends in an error");
    checkCode(clFinish(queue), CL_OUT_OF_RESOURCES, "fault: clFinish reports the fault");
    setLimit(0);
    // The one stop is the limit's, not some other fault of the launch.
    char text[512] = "";
    if (messageCount() == messages + 1) messageAt(messages, text, sizeof text);
    check(std::strstr(text, "stopped: the instruction limit was reached") != nullptr,
          "fault: the simulated GPU names the limit as the launch's one stop");
    clReleaseEvent(event);
    clReleaseMemObject(flag);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
}

}  // namespace

int main() {
    // This driver's platform, and a peer's when the loader lists one.
    cl_platform_id listed[4] = {}, platform = nullptr, peer = nullptr;
    cl_uint platforms = 0;
    clGetPlatformIDs(4, listed, &platforms);
    for (cl_uint i = 0; i < platforms && i < 4; ++i) {
        char suffix[64] = {};
        clGetPlatformInfo(listed[i], CL_PLATFORM_ICD_SUFFIX_KHR, sizeof suffix - 1, suffix, nullptr);
        (std::strcmp(suffix, "Tovi") == 0 ? platform : peer) = listed[i];
    }
    if (!platform) {
        std::printf("FAIL: no platform\n");
        return 1;
    }
    cl_device_id device = nullptr;
    checkCode(clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS, "clGetDeviceIDs");
    cl_int error = 1;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreateContext");
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreateCommandQueueWithProperties");
    Sim sim;
    check(sim.open(), "the simulated kernel's records");
    if (g_failed) return 1;
    launches(sim, context, device, queue);
    svmLaunch(sim, context, device, queue);
    groupLaunches(context, device, queue);
    imageLaunch(sim, context, device, queue);
    imageOverBufferLaunch(sim, context, device, queue);
    globalPointerLaunch(sim, context, device, queue);
    pipeLaunch(sim, context, device, queue);
    profiledLaunch(context, device);
    releasedWhileQueued(context, device, queue);
    behindUserEvent(context, device, queue);
    behindAnotherQueue(context, device);
    copiesBehindUserEvent(context, device, queue, "driver");
    mapsAroundLaunches(context, device, queue, "driver", true);
    atomicOperands(context, device, queue);
    launchRanges(context, device, queue);
    faultedLaunch(context, device);
    if (peer) compareWithPeer(peer, context, device, queue);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    std::printf(g_failed ? "cl_launch_host: %d failures\n" : "cl_launch_host: all checks passed\n", g_failed);
    return g_failed ? 1 : 0;
}
