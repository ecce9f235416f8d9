// An OpenCL program as an application writes it, linked with the ICD loader:
// programs built from OpenCL C through the driver and its front end, their
// queries, binaries handed out and taken back, a compile and a link, and
// kernels with their arguments. Run by tools/run_cl_simulated.sh on the
// simulated platform; the last line counts the checks.
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_passed = 0;
int g_failed = 0;

void check(bool ok, const std::string& what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

template <typename T>
void checkEq(const T& got, const T& want, const std::string& what) {
    check(got == want, what);
}

void checkCode(cl_int got, cl_int want, const std::string& what) {
    if (got != want) std::printf("  %s: %d, expected %d\n", what.c_str(), got, want);
    check(got == want, what);
}

const char* const kVectorAdd =
    "kernel void vadd(global const float* a, global const float* b, global float* c, int n) {\n"
    "    int i = get_global_id(0);\n"
    "    if (i < n) c[i] = a[i] + b[i];\n"
    "}\n";

const char* const kTwoKernels =
    "kernel __attribute__((reqd_work_group_size(16, 1, 1)))\n"
    "void first(global int* out, local float* scratch) { out[get_global_id(0)] = 1; }\n"
    "kernel void second(read_only image2d_t picture, sampler_t smp, constant float* k) {}\n";

std::string buildInfo(cl_program p, cl_device_id d, cl_program_build_info param) {
    size_t size = 0;
    if (clGetProgramBuildInfo(p, d, param, 0, nullptr, &size) != CL_SUCCESS) return "<error>";
    std::string out(size, '\0');
    clGetProgramBuildInfo(p, d, param, size, out.data(), nullptr);
    return out.substr(0, size ? size - 1 : 0);
}

std::string programText(cl_program p, cl_program_info param) {
    size_t size = 0;
    if (clGetProgramInfo(p, param, 0, nullptr, &size) != CL_SUCCESS) return "<error>";
    std::string out(size, '\0');
    if (clGetProgramInfo(p, param, size, out.data(), nullptr) != CL_SUCCESS) return "<error>";
    return out.substr(0, size ? size - 1 : 0);
}

std::string argText(cl_kernel k, cl_uint index, cl_kernel_arg_info param) {
    size_t size = 0;
    if (clGetKernelArgInfo(k, index, param, 0, nullptr, &size) != CL_SUCCESS) return "<error>";
    std::string out(size, '\0');
    clGetKernelArgInfo(k, index, param, size, out.data(), nullptr);
    return out.substr(0, size ? size - 1 : 0);
}

std::vector<unsigned char> binaryOf(cl_program p) {
    size_t size = 0;
    clGetProgramInfo(p, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr);
    std::vector<unsigned char> out(size);
    unsigned char* where = out.data();
    clGetProgramInfo(p, CL_PROGRAM_BINARIES, sizeof where, &where, nullptr);
    return out;
}

struct Notified {
    std::atomic<int> calls{0};
    cl_device_id device = nullptr;
    cl_build_status status = 99;
};

void CL_CALLBACK onBuilt(cl_program p, void* data) {
    auto* n = static_cast<Notified*>(data);
    clGetProgramBuildInfo(p, n->device, CL_PROGRAM_BUILD_STATUS, sizeof n->status, &n->status, nullptr);
    ++n->calls;
}

cl_program fromSource(cl_context context, const char* source) {
    cl_int status = 0;
    cl_program p = clCreateProgramWithSource(context, 1, &source, nullptr, &status);
    checkCode(status, CL_SUCCESS, "clCreateProgramWithSource");
    return p;
}

void programs(cl_context context, cl_device_id device) {
    // A vector add, built without a notification.
    cl_program vadd = fromSource(context, kVectorAdd);
    checkCode(clBuildProgram(vadd, 1, &device, "-DWIDTH=4 -cl-kernel-arg-info", nullptr, nullptr), CL_SUCCESS,
              "build vadd");
    cl_build_status status = 99;
    clGetProgramBuildInfo(vadd, device, CL_PROGRAM_BUILD_STATUS, sizeof status, &status, nullptr);
    checkEq(status, cl_build_status(CL_BUILD_SUCCESS), "vadd built");
    checkEq(buildInfo(vadd, device, CL_PROGRAM_BUILD_OPTIONS), std::string("-DWIDTH=4 -cl-kernel-arg-info"),
            "vadd options");
    // A build that succeeds keeps the front end's notes out of its log.
    const std::string log = buildInfo(vadd, device, CL_PROGRAM_BUILD_LOG);
    check(log.find("driver options") == std::string::npos, "a clean build's log holds no notes: " + log);
    // A build that fails shows them: the front end saw the driver's options
    // behind the application's.
    const char* broken = "kernel void f(global int* a) { a[0] = ; }\n";
    cl_program bad = fromSource(context, broken);
    checkCode(clBuildProgram(bad, 1, &device, nullptr, nullptr, nullptr), CL_BUILD_PROGRAM_FAILURE,
              "build a broken kernel");
    const std::string badLog = buildInfo(bad, device, CL_PROGRAM_BUILD_LOG);
    check(badLog.find("-max-crf-number=16") != std::string::npos,
          "a failed build's log names the driver's options: " + badLog);
    clReleaseProgram(bad);
    checkEq(programText(vadd, CL_PROGRAM_KERNEL_NAMES), std::string("vadd"), "vadd kernel names");

    // Two kernels, built with a notification that queries the program.
    Notified n;
    n.device = device;
    cl_program two = fromSource(context, kTwoKernels);
    checkCode(clBuildProgram(two, 0, nullptr, "-cl-kernel-arg-info", onBuilt, &n), CL_SUCCESS,
              "build with a notification");
    for (int i = 0; i < 5000 && n.calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    checkEq(n.calls.load(), 1, "notified once");
    checkEq(n.status, cl_build_status(CL_BUILD_SUCCESS), "the notification saw the result");
    size_t kernels = 0;
    checkCode(clGetProgramInfo(two, CL_PROGRAM_NUM_KERNELS, sizeof kernels, &kernels, nullptr), CL_SUCCESS,
              "number of kernels");
    checkEq(kernels, size_t(2), "two kernels");
    checkEq(programText(two, CL_PROGRAM_KERNEL_NAMES), std::string("first;second"), "kernel names");
    // Built without -cl-kernel-arg-info: its kernels' argument information
    // is not available.
    cl_program bare = fromSource(context, "kernel void bare(int n) {}\n");
    checkCode(clBuildProgram(bare, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS, "build without options");
    cl_int madeBare = 1;
    cl_kernel bareKernel = clCreateKernel(bare, "bare", &madeBare);
    checkCode(madeBare, CL_SUCCESS, "a kernel of the program built without argument information");
    char argName[16] = {};
    checkCode(clGetKernelArgInfo(bareKernel, 0, CL_KERNEL_ARG_NAME, sizeof argName, argName, nullptr),
              CL_KERNEL_ARG_INFO_NOT_AVAILABLE, "argument information not asked for");
    clReleaseKernel(bareKernel);
    clReleaseProgram(bare);

    // The binary handed out is taken back and handed out again the same.
    const std::vector<unsigned char> binary = binaryOf(vadd);
    const unsigned char* bytes = binary.data();
    const size_t length = binary.size();
    cl_int binaryStatus = 1, error = 1;
    cl_program again = clCreateProgramWithBinary(context, 1, &device, &length, &bytes, &binaryStatus, &error);
    checkCode(error, CL_SUCCESS, "program from the binary");
    checkCode(binaryStatus, CL_SUCCESS, "the binary's status");
    checkCode(clBuildProgram(again, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS, "build from the binary");
    check(binaryOf(again) == binary, "the same binary again");
    checkEq(buildInfo(again, device, CL_PROGRAM_BUILD_OPTIONS), std::string("-DWIDTH=4 -cl-kernel-arg-info"),
            "options kept");

    // Two sources compiled, one with a header, then linked.
    cl_program header = fromSource(context, "#define SCALE 2.0f\n");
    cl_program partA =
        fromSource(context, "#include \"scale.h\"\nkernel void scaled(global float* x) { x[0] *= SCALE; }\n");
    cl_program partB = fromSource(context, "kernel void plain(global int* y) { y[0] = 3; }\n");
    const char* names[] = {"scale.h"};
    checkCode(clCompileProgram(partA, 0, nullptr, nullptr, 1, &header, names, nullptr, nullptr), CL_SUCCESS,
              "compile with a header");
    checkCode(clCompileProgram(partB, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS,
              "compile");
    cl_program_binary_type type = 0;
    clGetProgramBuildInfo(partA, device, CL_PROGRAM_BINARY_TYPE, sizeof type, &type, nullptr);
    checkEq(type, cl_program_binary_type(CL_PROGRAM_BINARY_TYPE_COMPILED_OBJECT), "a compiled object");
    const cl_program parts[] = {partA, partB};
    cl_program linked = clLinkProgram(context, 0, nullptr, nullptr, 2, parts, nullptr, nullptr, &error);
    checkCode(error, CL_SUCCESS, "link");
    checkEq(programText(linked, CL_PROGRAM_KERNEL_NAMES).size(), std::string("scaled;plain").size(),
            "both parts' kernels: " + programText(linked, CL_PROGRAM_KERNEL_NAMES));

    // Kernels: one by name with its arguments, all of a program.
    cl_kernel k = clCreateKernel(vadd, "vadd", &error);
    checkCode(error, CL_SUCCESS, "clCreateKernel");
    char name[16] = {};
    clGetKernelInfo(k, CL_KERNEL_FUNCTION_NAME, sizeof name, name, nullptr);
    checkEq(std::string(name), std::string("vadd"), "kernel name");
    cl_uint args = 0;
    clGetKernelInfo(k, CL_KERNEL_NUM_ARGS, sizeof args, &args, nullptr);
    checkEq(args, cl_uint(4), "four arguments");
    const char* argNames[] = {"a", "b", "c", "n"};
    const char* argTypes[] = {"float*", "float*", "float*", "int"};
    const cl_kernel_arg_address_qualifier spaces[] = {CL_KERNEL_ARG_ADDRESS_GLOBAL, CL_KERNEL_ARG_ADDRESS_GLOBAL,
                                                      CL_KERNEL_ARG_ADDRESS_GLOBAL, CL_KERNEL_ARG_ADDRESS_PRIVATE};
    const cl_kernel_arg_type_qualifier qualifiers[] = {CL_KERNEL_ARG_TYPE_CONST, CL_KERNEL_ARG_TYPE_CONST, 0, 0};
    for (cl_uint i = 0; i < 4; ++i) {
        const std::string which = "argument " + std::to_string(i);
        checkEq(argText(k, i, CL_KERNEL_ARG_NAME), std::string(argNames[i]), which + " name");
        checkEq(argText(k, i, CL_KERNEL_ARG_TYPE_NAME), std::string(argTypes[i]), which + " type");
        cl_kernel_arg_address_qualifier space = 0;
        clGetKernelArgInfo(k, i, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof space, &space, nullptr);
        checkEq(space, spaces[i], which + " address space");
        cl_kernel_arg_type_qualifier qualifier = 99;
        clGetKernelArgInfo(k, i, CL_KERNEL_ARG_TYPE_QUALIFIER, sizeof qualifier, &qualifier, nullptr);
        checkEq(qualifier, qualifiers[i], which + " type qualifier");
    }
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 64 * sizeof(float), nullptr, &error);
    for (cl_uint i = 0; i < 3; ++i) checkCode(clSetKernelArg(k, i, sizeof buffer, &buffer), CL_SUCCESS, "buffer arg");
    const cl_int count = 64;
    checkCode(clSetKernelArg(k, 3, sizeof count, &count), CL_SUCCESS, "count arg");
    size_t groupSize = 0;
    checkCode(clGetKernelWorkGroupInfo(k, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof groupSize, &groupSize, nullptr),
              CL_SUCCESS, "work-group size");
    check(groupSize > 0, "a work-group size");

    cl_kernel both[2] = {};
    cl_uint made = 0;
    checkCode(clCreateKernelsInProgram(two, 2, both, &made), CL_SUCCESS, "clCreateKernelsInProgram");
    checkEq(made, cl_uint(2), "two kernels made");
    size_t required[3] = {};
    clGetKernelWorkGroupInfo(both[0], device, CL_KERNEL_COMPILE_WORK_GROUP_SIZE, sizeof required, required, nullptr);
    checkEq(required[0], size_t(16), "the required work-group size");
    cl_kernel_arg_access_qualifier access = 0;
    clGetKernelArgInfo(both[1], 0, CL_KERNEL_ARG_ACCESS_QUALIFIER, sizeof access, &access, nullptr);
    checkEq(access, cl_kernel_arg_access_qualifier(CL_KERNEL_ARG_ACCESS_READ_ONLY), "a read-only image");
    cl_kernel_arg_address_qualifier space = 0;
    clGetKernelArgInfo(both[1], 2, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof space, &space, nullptr);
    checkEq(space, cl_kernel_arg_address_qualifier(CL_KERNEL_ARG_ADDRESS_CONSTANT), "a constant pointer");
    clGetKernelArgInfo(both[0], 1, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof space, &space, nullptr);
    checkEq(space, cl_kernel_arg_address_qualifier(CL_KERNEL_ARG_ADDRESS_LOCAL), "a local pointer");

    for (cl_kernel x : {k, both[0], both[1]}) clReleaseKernel(x);
    clReleaseMemObject(buffer);
    for (cl_program x : {vadd, two, again, header, partA, partB, linked}) clReleaseProgram(x);
}

}  // namespace

int main() {
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
        std::printf("FAIL: no platform or device\n");
        return 1;
    }
    cl_int error = 0;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    if (!context) {
        std::printf("FAIL: no context (%d)\n", error);
        return 1;
    }
    programs(context, device);
    clReleaseContext(context);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed ? 1 : 0;
}
