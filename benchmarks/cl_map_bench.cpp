// Map and unmap of a 64 MiB buffer on this driver and on pocl, side by side
// in one process through the ICD loader (benchmarks/cl_map_bench.sh lists
// both): a blocking clEnqueueMapBuffer of the whole buffer for reading and
// writing, then its clEnqueueUnmapMemObject and a clFinish, as clpeak's
// transfer test maps. Two buffers on each side: host-visible memory
// (CL_MEM_ALLOC_HOST_PTR, which this driver maps in place) and device
// memory (mapped through a copy here). Rounds alternate which side goes
// first; each row prints the median time of the map and of the unmap on
// each side, their rate, and the ratio of this driver's time to pocl's.
//   cl_map_bench [rounds]   (default 15)
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>
#include <CL/cl_ext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBytes = size_t(64) << 20;

struct Side {
    std::string name;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_mem buffers[2] = {};
    // Seconds of each round: [buffer][0 map, 1 unmap].
    std::vector<double> times[2][2];
};

const struct {
    const char* name;
    cl_mem_flags flags;
} kBuffers[] = {
    {"host-visible (ALLOC_HOST_PTR)", CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR},
    {"device memory", CL_MEM_READ_WRITE},
};

bool open(cl_platform_id platform, Side* side) {
    cl_device_id device = nullptr;
    if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) return false;
    cl_int error = 1;
    side->context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    if (error != CL_SUCCESS) return false;
    side->queue = clCreateCommandQueueWithProperties(side->context, device, nullptr, &error);
    if (error != CL_SUCCESS) return false;
    for (int b = 0; b < 2; ++b) {
        side->buffers[b] = clCreateBuffer(side->context, kBuffers[b].flags, kBytes, nullptr, &error);
        if (error != CL_SUCCESS) {
            std::fprintf(stderr, "cl_map_bench: %s: no %s buffer of 64 MiB (%d)\n", side->name.c_str(),
                         kBuffers[b].name, error);
            return false;
        }
    }
    return true;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One map and unmap of each buffer; false when a call fails.
bool round(Side* side) {
    for (int b = 0; b < 2; ++b) {
        cl_int error = 1;
        auto start = std::chrono::steady_clock::now();
        void* mapped = clEnqueueMapBuffer(side->queue, side->buffers[b], CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, 0, kBytes,
                                          0, nullptr, nullptr, &error);
        side->times[b][0].push_back(seconds(start));
        if (error != CL_SUCCESS || !mapped) {
            std::fprintf(stderr, "cl_map_bench: %s: the map failed (%d)\n", side->name.c_str(), error);
            return false;
        }
        // The host touches the mapping as an application would.
        static_cast<volatile uint8_t*>(mapped)[kBytes / 2] = uint8_t(b + 1);
        start = std::chrono::steady_clock::now();
        error = clEnqueueUnmapMemObject(side->queue, side->buffers[b], mapped, 0, nullptr, nullptr);
        if (error == CL_SUCCESS) error = clFinish(side->queue);
        side->times[b][1].push_back(seconds(start));
        if (error != CL_SUCCESS) {
            std::fprintf(stderr, "cl_map_bench: %s: the unmap failed (%d)\n", side->name.c_str(), error);
            return false;
        }
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    cl_platform_id platforms[4] = {};
    cl_uint count = 0;
    clGetPlatformIDs(4, platforms, &count);
    Side ours, pocl;
    bool haveOurs = false, havePocl = false;
    for (cl_uint i = 0; i < count && i < 4; ++i) {
        char suffix[64] = {};
        clGetPlatformInfo(platforms[i], CL_PLATFORM_ICD_SUFFIX_KHR, sizeof suffix - 1, suffix, nullptr);
        if (std::strcmp(suffix, "Tovi") == 0 && !haveOurs) {
            ours.name = "driver";
            haveOurs = open(platforms[i], &ours);
        } else if (!havePocl) {
            pocl.name = "pocl";
            havePocl = open(platforms[i], &pocl);
        }
    }
    if (!haveOurs || !havePocl) {
        std::fprintf(stderr, "cl_map_bench: needs this driver and pocl listed by the loader (%s%s)\n",
                     haveOurs ? "" : "no driver ", havePocl ? "" : "no pocl");
        return 1;
    }
    // A first round on each side is not counted: it maps the storage for
    // the first time.
    for (Side* s : {&ours, &pocl}) {
        if (!round(s)) return 1;
        for (auto& b : s->times)
            for (auto& t : b) t.clear();
    }
    for (int r = 0; r < rounds; ++r) {
        Side* first = r % 2 ? &pocl : &ours;
        Side* second = r % 2 ? &ours : &pocl;
        if (!round(first) || !round(second)) return 1;
    }
    std::printf("map and unmap of a 64 MiB buffer, median of %d rounds (ratio = driver time / pocl time)\n", rounds);
    std::printf("%-30s %-6s %12s %12s %12s %12s %8s\n", "buffer", "call", "driver us", "driver GB/s", "pocl us",
                "pocl GB/s", "ratio");
    const double gb = double(kBytes) / 1e9;
    for (int b = 0; b < 2; ++b) {
        for (int call = 0; call < 2; ++call) {
            const double a = median(ours.times[b][call]), p = median(pocl.times[b][call]);
            std::printf("%-30s %-6s %12.1f %12.1f %12.1f %12.1f %8.2f\n", kBuffers[b].name, call ? "unmap" : "map",
                        a * 1e6, gb / a, p * 1e6, gb / p, a / p);
        }
    }
    for (Side* s : {&ours, &pocl}) {
        for (cl_mem m : s->buffers) clReleaseMemObject(m);
        clReleaseCommandQueue(s->queue);
        clReleaseContext(s->context);
    }
    return 0;
}
