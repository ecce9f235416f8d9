// Programs in the driver's tests: which front end the driver finds, program
// binaries made by the kernel assembler, containers around them, and a
// context on the simulated device.
#pragma once

#include "platform/testsupport/build_paths.h"
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cl_fixture.h"
#include "frontend/recording_frontend.h"

namespace cltest {

// What the driver's open of "tovioclcompiler.so" finds: what the loader
// finds, nothing, or the recording front end.
enum class FrontEnd { Real, Missing, Recording };
void useFrontEnd(FrontEnd frontEnd);
// Opens of the front end's name so far.
int frontEndOpens();
RecordingFrontEnd* recordingFrontEnd();

using Bytes = std::vector<uint8_t>;

// A program text through the kernel assembler, as the front end runs it.
inline Bytes assemble(const std::string& text) {
    using Build = int (*)(unsigned, const void*, const char*, void**, char**);
    using Free = void (*)(void**, char**);
    static void* library = dlopen((std::string(VANTA_LIB_DIR) + "/libtovioclasm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return {};
    const auto build = reinterpret_cast<Build>(dlsym(library, "build_object_with_VYOCLASM"));
    const auto release = reinterpret_cast<Free>(dlsym(library, "free_object_with_VYOCLASM"));
    const uint32_t flags[2] = {CL_PROGRAM_BINARY_TYPE_EXECUTABLE, 0};  // no uniform groups
    void* binary = nullptr;
    char* log = nullptr;
    Bytes out;
    if (build(0xA000, flags, text.c_str(), &binary, &log) == 0 && binary) {
        uint32_t size;
        std::memcpy(&size, binary, 4);
        out.assign(static_cast<uint8_t*>(binary), static_cast<uint8_t*>(binary) + size);
    }
    release(&binary, &log);
    return out;
}

inline uint32_t word(const Bytes& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline void setWord(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The container around an inner binary and a trailer.
inline Bytes container(const Bytes& inner, const Bytes& trailer) {
    Bytes out(28 + inner.size() + trailer.size());
    const uint64_t trailerAt = inner.size() + 20, innerSize = inner.size(), trailerSize = trailer.size();
    std::memcpy(out.data(), "TNVS", 4);
    std::memcpy(out.data() + 4, &trailerAt, 8);
    std::memcpy(out.data() + 12, &innerSize, 8);
    if (!inner.empty()) std::memcpy(out.data() + 20, inner.data(), inner.size());
    std::memcpy(out.data() + trailerAt, &trailerSize, 8);
    if (!trailer.empty()) std::memcpy(out.data() + trailerAt + 8, trailer.data(), trailer.size());
    return out;
}

// A compiled object as the front end hands it out: the bitcode head, then
// the object's bytes.
inline Bytes bitcodeObject(const std::string& body) {
    Bytes out(8 + body.size());
    const uint32_t head[2] = {0xDEC04342, 3105};
    std::memcpy(out.data(), head, 8);
    std::memcpy(out.data() + 8, body.data(), body.size());
    return out;
}

// Two kernels: a vector add (three global pointers and a count) and one
// with a required work-group size, two local pointers, an image and a sampler.
inline const char* twoKernelText() {
    return ".globl _vadd\n"
           "_vadd:\n"
           "NOP\n"
           ".section .opencl_driver_data\n"
           "argument_binding_info: total_argument_size: 4\n"
           "arg_index: 0, address_qualifier: global, arg_name: a, arg_type_qualifier: 1, is_pointer: y, type: "
           "float_type, typename: float*, size: 8 bytes, in_memory: n, offset: 0\n"
           "arg_index: 1, address_qualifier: global, arg_name: b, arg_type_qualifier: 1, is_pointer: y, type: "
           "float_type, typename: float*, size: 8 bytes, in_memory: n, offset: 2\n"
           "arg_index: 2, address_qualifier: global, arg_name: c, arg_type_qualifier: 0, is_pointer: y, type: "
           "float_type, typename: float*, size: 8 bytes, in_memory: n, offset: 4\n"
           "arg_index: 3, address_qualifier: private, arg_name: n, arg_type_qualifier: 0, is_pointer: n, type: "
           "int_type, typename: int, size: 4 bytes, in_memory: n, offset: 6\n"
           ".globl _shaped\n"
           "_shaped:\n"
           "NOP\n"
           ".section .opencl_driver_data\n"
           "reqd_work_group_size: 16 1 1\n"
           "argument_binding_info: total_argument_size: 4\n"
           "arg_index: 0, address_qualifier: local, arg_name: scratch, arg_type_qualifier: 0, is_pointer: y, type: "
           "float_type, typename: float*, size: 8 bytes, in_memory: n, offset: 0, align_size: 16\n"
           "arg_index: 1, address_qualifier: local, arg_name: more, arg_type_qualifier: 0, is_pointer: y, type: "
           "float_type, typename: float4*, size: 8 bytes, in_memory: n, offset: 1, align_size: 16\n"
           "arg_index: 2, address_qualifier: global read_only, arg_name: picture, arg_type_qualifier: 0, "
           "is_pointer: n, type: image2d_t, typename: image2d_t, size: 8, in_memory: n, offset: 2\n"
           "arg_index: 3, address_qualifier: private, arg_name: smp, arg_type_qualifier: 0, is_pointer: n, "
           "type: sampler_t, typename: sampler_t, size: 4, in_memory: n, offset: 4\n";
}

// A text parameter of the program's build on one device, without its
// terminating zero; "<error>" where the query fails.
inline std::string buildInfoText(cl_program p, cl_device_id d, cl_program_build_info param) {
    size_t size = 0;
    if (clGetProgramBuildInfo(p, d, param, 0, nullptr, &size) != CL_SUCCESS) return "<error>";
    std::string out(size, '\0');
    if (clGetProgramBuildInfo(p, d, param, size, out.data(), nullptr) != CL_SUCCESS) return "<error>";
    return out.substr(0, out.size() - 1);
}

inline cl_build_status buildStatus(cl_program p, cl_device_id d) {
    cl_build_status status = 99;
    EXPECT_EQ(clGetProgramBuildInfo(p, d, CL_PROGRAM_BUILD_STATUS, sizeof status, &status, nullptr), CL_SUCCESS);
    return status;
}

// The one binary the program hands out for its only device.
inline Bytes handedOut(cl_program p) {
    size_t size = 0;
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr), CL_SUCCESS);
    Bytes out(size);
    unsigned char* where = out.data();
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_BINARIES, sizeof where, &where, nullptr), CL_SUCCESS);
    return out;
}

class ClProgramTest : public ClDriver {
protected:
    void SetUp() override {
        ClDriver::SetUp();
        load();
        dev = device();
        ctx = clCreateContext(nullptr, 1, &dev, nullptr, nullptr, nullptr);
        ASSERT_NE(ctx, nullptr);
        baseline = liveHandles();
    }
    void TearDown() override {
        useFrontEnd(FrontEnd::Real);
        if (ctx) clReleaseContext(ctx);
        ClDriver::TearDown();
    }

    // A program from one binary; null and the code on failure.
    cl_program fromBinary(const Bytes& binary, cl_int* error = nullptr) {
        const unsigned char* bytes = binary.data();
        const size_t length = binary.size();
        cl_int status = 0;
        cl_program p = clCreateProgramWithBinary(ctx, 1, &dev, &length, &bytes, nullptr, &status);
        if (error) *error = status;
        return p;
    }

    cl_device_id dev = nullptr;
    cl_context ctx = nullptr;
    int baseline = 0;
};

}  // namespace cltest
