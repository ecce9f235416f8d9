// A Mandelbrot picture computed by an OpenCL kernel (float2 and float4
// vectors, sqrt, cos and clamp) through the
// ICD loader, checked against the same computation on the host and written
// as a PNG file.
//   cl_mandelbrot --out FILE [--platform NAME]
// The first platform whose name contains NAME (default: the first with a
// GPU device) runs it. Pixels whose iteration counts agree must agree
// within 2 in every channel (the device's cos and sqrt may round
// differently); pixels whose counts differ fail the check.
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scene_png/png_io.h"

namespace {

constexpr int kWidth = 256, kHeight = 192, kMaxIter = 96;
constexpr float kX0 = -2.2f, kY0 = -1.2f, kStep = 3.2f / kWidth;

const char* kSource = R"(
#pragma OPENCL FP_CONTRACT OFF
__kernel void mandelbrot(__global uchar4* pixels, __global int* counts, int width, float x0, float y0,
                         float step, int maxIter) {
    const int x = get_global_id(0), y = get_global_id(1);
    const float2 c = (float2)(x0 + step * (float)x, y0 + step * (float)y);
    float2 z = (float2)(0.0f, 0.0f);
    int n = 0;
    while (n < maxIter && z.x * z.x + z.y * z.y <= 4.0f) {
        z = (float2)(z.x * z.x - z.y * z.y, 2.0f * z.x * z.y) + c;
        ++n;
    }
    // Points inside the set are black: the colour is computed for every
    // point and kept only for those that escaped.
    const float t = sqrt((float)n / (float)maxIter);
    const float4 wave = (float4)(cos(6.2831853f * t), cos(6.2831853f * (t + 0.33f)),
                                 cos(6.2831853f * (t + 0.67f)), 1.0f) * 0.5f + 0.5f;
    const float keep = n < maxIter ? 1.0f : 0.0f;
    const float4 dark = (float4)(0.05f, 0.05f, 0.2f, 1.0f);
    const float4 colour = (dark + (wave - dark) * clamp(t * 1.5f, 0.0f, 1.0f)) * keep * 255.0f + 0.5f;
    pixels[y * width + x] = (uchar4)((uchar)clamp(colour.x, 0.0f, 255.0f), (uchar)clamp(colour.y, 0.0f, 255.0f),
                                     (uchar)clamp(colour.z, 0.0f, 255.0f), 255);
    counts[y * width + x] = n;
}
)";

// The kernel's computation on the host, in the same float operations.
void hostPixel(int x, int y, uint8_t out[4], int* count) {
    const float cx = kX0 + kStep * float(x), cy = kY0 + kStep * float(y);
    volatile float zx = 0, zy = 0;  // one rounding per operation, as the kernel's
    int n = 0;
    while (n < kMaxIter) {
        const float xx = zx * zx, yy = zy * zy;
        if (!(xx + yy <= 4.0f)) break;
        const float nx = xx - yy, ny = 2.0f * zx * zy;
        zx = nx + cx;
        zy = ny + cy;
        ++n;
    }
    *count = n;
    float colour[4] = {0, 0, 0, 1};
    if (n < kMaxIter) {
        const float t = std::sqrt(float(n) / float(kMaxIter));
        const float dark[4] = {0.05f, 0.05f, 0.2f, 1.0f};
        const float a = std::fmin(std::fmax(t * 1.5f, 0.0f), 1.0f);
        for (int i = 0; i < 4; ++i) {
            const float wave = i == 3   ? 1.0f
                               : i == 0 ? 0.5f + 0.5f * std::cos(6.2831853f * t)
                                        : 0.5f + 0.5f * std::cos(6.2831853f * (t + (i == 1 ? 0.33f : 0.67f)));
            colour[i] = dark[i] + (wave - dark[i]) * a;
        }
        colour[3] = 1.0f;
    }
    for (int i = 0; i < 4; ++i) {
        const float v = colour[i] * 255.0f + 0.5f;
        out[i] = uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : int(v));
    }
}

bool check(cl_int status, const char* what) {
    if (status == CL_SUCCESS) return true;
    fprintf(stderr, "cl_mandelbrot: %s failed with %d\n", what, status);
    return false;
}

std::string platformName(cl_platform_id platform) {
    char name[256] = {};
    clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof name - 1, name, nullptr);
    return name;
}

// Runs the kernel; false with a message when any step fails.
bool run(const char* wanted, std::vector<uint8_t>* pixels, std::vector<int>* counts, std::string* device) {
    cl_uint platforms = 0;
    if (!check(clGetPlatformIDs(0, nullptr, &platforms), "clGetPlatformIDs") || platforms == 0) {
        fprintf(stderr, "cl_mandelbrot: the ICD loader found no platform\n");
        return false;
    }
    std::vector<cl_platform_id> ids(platforms);
    clGetPlatformIDs(platforms, ids.data(), nullptr);
    cl_device_id dev = nullptr;
    for (cl_platform_id p : ids) {
        if (wanted && platformName(p).find(wanted) == std::string::npos) continue;
        if (clGetDeviceIDs(p, wanted ? CL_DEVICE_TYPE_ALL : CL_DEVICE_TYPE_GPU, 1, &dev, nullptr) == CL_SUCCESS) break;
        dev = nullptr;
    }
    if (!dev) {
        fprintf(stderr, "cl_mandelbrot: no platform %s%s%s with a device\n", wanted ? "named \"" : "of a GPU",
                wanted ? wanted : "", wanted ? "\"" : "");
        return false;
    }
    char name[256] = {};
    clGetDeviceInfo(dev, CL_DEVICE_NAME, sizeof name - 1, name, nullptr);
    *device = name;
    cl_int err = CL_SUCCESS;
    cl_context ctx = clCreateContext(nullptr, 1, &dev, nullptr, nullptr, &err);
    if (!check(err, "clCreateContext")) return false;
    bool ok = false;
    cl_command_queue queue = clCreateCommandQueueWithProperties(ctx, dev, nullptr, &err);
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
    cl_mem pixelBuf = nullptr, countBuf = nullptr;
    const size_t n = size_t(kWidth) * kHeight;
    if (check(err, "clCreateCommandQueueWithProperties")) {
        program = clCreateProgramWithSource(ctx, 1, &kSource, nullptr, &err);
        if (check(err, "clCreateProgramWithSource")) {
            err = clBuildProgram(program, 1, &dev, "", nullptr, nullptr);
            if (err != CL_SUCCESS) {
                size_t size = 0;
                clGetProgramBuildInfo(program, dev, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
                std::string log(size, '\0');
                clGetProgramBuildInfo(program, dev, CL_PROGRAM_BUILD_LOG, size, &log[0], nullptr);
                fprintf(stderr, "cl_mandelbrot: clBuildProgram failed with %d:\n%s\n", err, log.c_str());
            } else {
                kernel = clCreateKernel(program, "mandelbrot", &err);
            }
        }
    }
    if (kernel && check(err, "clCreateKernel")) {
        pixelBuf = clCreateBuffer(ctx, CL_MEM_WRITE_ONLY, n * 4, nullptr, &err);
        if (check(err, "clCreateBuffer")) countBuf = clCreateBuffer(ctx, CL_MEM_WRITE_ONLY, n * 4, nullptr, &err);
        const cl_int width = kWidth, maxIter = kMaxIter;
        const cl_float x0 = kX0, y0 = kY0, step = kStep;
        const size_t global[2] = {size_t(kWidth), size_t(kHeight)};
        pixels->resize(n * 4);
        counts->resize(n);
        ok = check(err, "clCreateBuffer") && check(clSetKernelArg(kernel, 0, sizeof pixelBuf, &pixelBuf), "arg 0") &&
             check(clSetKernelArg(kernel, 1, sizeof countBuf, &countBuf), "arg 1") &&
             check(clSetKernelArg(kernel, 2, sizeof width, &width), "arg 2") &&
             check(clSetKernelArg(kernel, 3, sizeof x0, &x0), "arg 3") &&
             check(clSetKernelArg(kernel, 4, sizeof y0, &y0), "arg 4") &&
             check(clSetKernelArg(kernel, 5, sizeof step, &step), "arg 5") &&
             check(clSetKernelArg(kernel, 6, sizeof maxIter, &maxIter), "arg 6") &&
             check(clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr),
                   "clEnqueueNDRangeKernel") &&
             check(clEnqueueReadBuffer(queue, pixelBuf, CL_TRUE, 0, n * 4, pixels->data(), 0, nullptr, nullptr),
                   "clEnqueueReadBuffer") &&
             check(clEnqueueReadBuffer(queue, countBuf, CL_TRUE, 0, n * 4, counts->data(), 0, nullptr, nullptr),
                   "clEnqueueReadBuffer");
    }
    if (countBuf) clReleaseMemObject(countBuf);
    if (pixelBuf) clReleaseMemObject(pixelBuf);
    if (kernel) clReleaseKernel(kernel);
    if (program) clReleaseProgram(program);
    if (queue) clReleaseCommandQueue(queue);
    clReleaseContext(ctx);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* outPath = nullptr;
    const char* platform = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--out") && i + 1 < argc) {
            outPath = argv[++i];
        } else if (!strcmp(argv[i], "--platform") && i + 1 < argc) {
            platform = argv[++i];
        } else {
            outPath = nullptr;
            break;
        }
    }
    if (!outPath) {
        fprintf(stderr, "usage: cl_mandelbrot --out FILE [--platform NAME]\n");
        return 2;
    }
    std::vector<uint8_t> pixels;
    std::vector<int> counts;
    std::string device;
    if (!run(platform, &pixels, &counts, &device)) return 1;
    size_t countsOff = 0, coloursOff = 0, escaped = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            uint8_t want[4];
            int count = 0;
            hostPixel(x, y, want, &count);
            if (count < kMaxIter) ++escaped;
            if (counts[i] != count) {
                if (countsOff++ < 5)
                    fprintf(stderr, "cl_mandelbrot: pixel %d,%d: %d iterations, the host counts %d\n", x, y, counts[i],
                            count);
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                if (std::abs(int(pixels[i * 4 + c]) - int(want[c])) > 2) {
                    if (coloursOff++ < 5)
                        fprintf(stderr, "cl_mandelbrot: pixel %d,%d channel %d: %d, the host has %d\n", x, y, c,
                                pixels[i * 4 + c], want[c]);
                    break;
                }
            }
        }
    // A picture that is all one thing shows nothing of the kernel.
    if (escaped == 0 || escaped == counts.size()) {
        fprintf(stderr, "cl_mandelbrot: the host picture has no boundary (a wrong view)\n");
        return 1;
    }
    scenepng::Picture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.rgba = pixels;
    std::string why;
    if (!scenepng::writePng(outPath, picture, &why)) {
        fprintf(stderr, "cl_mandelbrot: %s\n", why.c_str());
        return 1;
    }
    printf(
        "%s: %dx%d Mandelbrot from %s; %zu pixel(s) with other iteration counts than the host's, %zu with "
        "other colours: %s\n",
        outPath, kWidth, kHeight, device.c_str(), countsOff, coloursOff,
        countsOff == 0 && coloursOff == 0 ? "match" : "MISMATCH");
    return countsOff == 0 && coloursOff == 0 ? 0 : 1;
}
