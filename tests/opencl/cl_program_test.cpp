// Programs: binaries made by the kernel assembler loaded as an application
// hands them in, the binary check on every way a binary enters, containers
// handed out and taken back, the queries, and the bad arguments of every
// program entry.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "cl_program_fixture.h"
#include "oclasm/program_binary_reader.h"
#include "platform/heapfault/calloc_fault.h"

namespace {

using cltest::assemble;
using cltest::buildInfoText;
using cltest::buildStatus;
using cltest::Bytes;
using cltest::ClProgramTest;
using cltest::container;
using cltest::handedOut;
using cltest::setWord;
using cltest::word;

std::string programInfoText(cl_program p, cl_program_info param) {
    size_t size = 0;
    if (clGetProgramInfo(p, param, 0, nullptr, &size) != CL_SUCCESS) return "<error>";
    std::string out(size, '\0');
    if (clGetProgramInfo(p, param, size, out.data(), nullptr) != CL_SUCCESS) return "<error>";
    return out.substr(0, out.size() - 1);
}

// A program binary made by hand: no kernels, count globals of 4 bytes with
// initial data i + 1.
Bytes withGlobals(uint32_t count) {
    const uint32_t area = 60, data = area + 4 + 12 * count, table = data + 4 * count, size = table + 12;
    Bytes b(size, 0);
    std::copy_n("VYCL", 4, b.begin() + 4);
    setWord(b, 0, size);
    setWord(b, 20, 4 * count);  // progGlobalValSize
    setWord(b, 36, 4);          // an executable
    setWord(b, 44, area);       // gvOffsetInSection
    setWord(b, 48, table);      // kernelOffsetInSection: no kernels
    setWord(b, 52, table);      // strTblSecOffsetFromStart
    setWord(b, 56, 3);          // version
    setWord(b, area, count);    // the globals' count
    for (uint32_t i = 0; i < count; ++i) {
        setWord(b, area + 4 + 12 * i, 4);      // gvSize
        setWord(b, area + 8 + 12 * i, 4 * i);  // gvDataOffset
        setWord(b, data + 4 * i, i + 1);
    }
    setWord(b, table, 12);     // string table size: head and four NULs
    setWord(b, table + 4, 8);  // its text follows the head
    return b;
}

TEST_F(ClProgramTest, AssemblerBinariesLoadWithTheirKernelsAndArguments) {
    const Bytes binary = assemble(cltest::twoKernelText());
    std::vector<oclasm_test::WalkedKernel> walked;
    ASSERT_EQ(oclasm_test::walkProgramBinary(binary, &walked), "");
    ASSERT_EQ(walked.size(), 2u);
    // Bare and in a container the binary gives the same program.
    for (const Bytes& given : {binary, container(binary, {})}) {
        cl_int status = 1;
        cl_program p = fromBinary(given, &status);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(status, CL_SUCCESS);
        EXPECT_EQ(buildStatus(p, dev), CL_BUILD_NONE);
        ASSERT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
        EXPECT_EQ(buildStatus(p, dev), CL_BUILD_SUCCESS);
        size_t kernels = 0;
        EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_NUM_KERNELS, sizeof kernels, &kernels, nullptr), CL_SUCCESS);
        EXPECT_EQ(kernels, walked.size());
        EXPECT_EQ(programInfoText(p, CL_PROGRAM_KERNEL_NAMES), walked[0].name + ";" + walked[1].name);
        cl_program_binary_type type = 0;
        EXPECT_EQ(clGetProgramBuildInfo(p, dev, CL_PROGRAM_BINARY_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
        EXPECT_EQ(type, word(binary, 36));
        // The container handed out is taken back and handed out again the
        // same, byte for byte.
        const Bytes out = handedOut(p);
        EXPECT_EQ(out, container(binary, {}));
        cl_program again = fromBinary(out);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(handedOut(again), out);

        cl_kernel k = clCreateKernel(p, walked[0].name.c_str(), &status);
        ASSERT_NE(k, nullptr) << status;
        cl_uint args = 0;
        EXPECT_EQ(clGetKernelInfo(k, CL_KERNEL_NUM_ARGS, sizeof args, &args, nullptr), CL_SUCCESS);
        EXPECT_EQ(args, 4u);
        const char* names[] = {"a", "b", "c", "n"};
        const char* types[] = {"float*", "float*", "float*", "int"};
        const cl_kernel_arg_type_qualifier typeQualifiers[] = {1, 1, 0, 0};
        for (cl_uint i = 0; i < 4; ++i) {
            char text[32] = {};
            EXPECT_EQ(clGetKernelArgInfo(k, i, CL_KERNEL_ARG_NAME, sizeof text, text, nullptr), CL_SUCCESS);
            EXPECT_STREQ(text, names[i]);
            EXPECT_EQ(clGetKernelArgInfo(k, i, CL_KERNEL_ARG_TYPE_NAME, sizeof text, text, nullptr), CL_SUCCESS);
            EXPECT_STREQ(text, types[i]);
            cl_kernel_arg_type_qualifier q = 99;
            EXPECT_EQ(clGetKernelArgInfo(k, i, CL_KERNEL_ARG_TYPE_QUALIFIER, sizeof q, &q, nullptr), CL_SUCCESS);
            EXPECT_EQ(q, typeQualifiers[i]);
        }
        // While a kernel lives the program is not built again.
        EXPECT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_INVALID_OPERATION);
        EXPECT_EQ(clReleaseKernel(k), CL_SUCCESS);
        EXPECT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
        EXPECT_EQ(clReleaseProgram(again), CL_SUCCESS);
        EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
        EXPECT_EQ(cltest::liveHandles(), baseline);
    }
}

// The build's notification is due once the API lets go: with no memory to
// keep it for then, it is called at once rather than lost. Every allocation
// the build makes fails once; a build that reports success has notified.
void CL_CALLBACK countNotification(cl_program, void* calls) { ++*static_cast<int*>(calls); }

TEST_F(ClProgramTest, ABuildNotifiesEvenWhenMemoryRunsOut) {
    cl_program p = fromBinary(assemble(cltest::twoKernelText()));
    ASSERT_NE(p, nullptr);
    for (uint32_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        int calls = 0;
        vantaCallocFailAt(nth);
        const cl_int status = clBuildProgram(p, 0, nullptr, nullptr, countNotification, &calls);
        const bool failed = vantaCallocFailed() != 0;
        vantaCallocFailAt(0);
        if (status == CL_SUCCESS) {
            EXPECT_EQ(calls, 1);
        }
        if (!failed) break;
    }
    EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
}

TEST_F(ClProgramTest, KernelNamesAreJoinedWithSemicolons) {
    const Bytes binary = assemble(
        ".globl _a\n_a:\nNOP\n.section .opencl_driver_data\n"
        ".globl _bc\n_bc:\nNOP\n.section .opencl_driver_data\n");
    ASSERT_FALSE(binary.empty());
    cl_program p = fromBinary(binary);
    ASSERT_NE(p, nullptr);
    size_t size = 0;
    char text[8] = "xxxxxxx";
    // Before a build neither query has a value to give.
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_KERNEL_NAMES, sizeof text, text, nullptr), CL_INVALID_PROGRAM_EXECUTABLE);
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_NUM_KERNELS, sizeof size, &size, nullptr), CL_INVALID_PROGRAM_EXECUTABLE);
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_NUM_KERNELS, 0, nullptr, &size), CL_SUCCESS);
    EXPECT_EQ(size, sizeof(size_t));
    ASSERT_EQ(clBuildProgram(p, 1, &dev, nullptr, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &size), CL_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_KERNEL_NAMES, 4, text, nullptr), CL_INVALID_VALUE);
    EXPECT_STREQ(text, "xxxxxxx");
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_KERNEL_NAMES, 5, text, nullptr), CL_SUCCESS);
    EXPECT_STREQ(text, "a;bc");
    EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
}

TEST_F(ClProgramTest, TheAssemblersGlobalsLoadAsItsBinaryHoldsThem) {
    const Bytes binary = assemble(
        ".globl _k\n_k:\nNOP\n.section .opencl_driver_data\n"
        "uav_image_totalsize: 1\n"
        "gv_index: 1, gvBaseCBNo: 7, gvMemSize: 0\n"
        ".section .rodata\n"
        ".gv_index: 0\n.size 8\ndata4 1\ndata4 2\n"
        ".gv_index: 1\n.size 4\ndata4 3\n");
    ASSERT_EQ(oclasm_test::walkProgramBinary(binary), "");
    const uint32_t area = word(binary, 44);
    ASSERT_NE(area, 0xFFFFFFFFu);
    const uint32_t count = word(binary, area);
    ASSERT_EQ(count, 2u);  // the kernel names global 1
    cl_program p = fromBinary(binary);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
    const auto* program = static_cast<const ClProgram*>(reinterpret_cast<ClObjectHandle*>(p)->impl);
    ASSERT_EQ(program->globalCount, count);
    const uint32_t data = area + 4 + 12 * count;
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const ClProgramGlobal& g = program->globals[i];
        EXPECT_EQ(g.size, word(binary, area + 4 + 12 * i));
        EXPECT_EQ(g.dataOffset, word(binary, area + 8 + 12 * i));
        EXPECT_EQ(g.isPointer, word(binary, area + 12 + 12 * i));
        if (g.dataOffset == 0xFFFFFFFFu) continue;
        ASSERT_NE(g.data, nullptr);
        EXPECT_EQ(std::memcmp(g.data, binary.data() + data + g.dataOffset, g.size), 0);
    }
    EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
}

TEST_F(ClProgramTest, EveryGlobalOfABinaryIsLoaded) {
    // 256 globals: a count whose low byte is 0.
    for (const uint32_t count : {1u, 3u, 256u}) {
        SCOPED_TRACE(count);
        cl_program p = fromBinary(withGlobals(count));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
        const auto* program = static_cast<const ClProgram*>(reinterpret_cast<ClObjectHandle*>(p)->impl);
        ASSERT_EQ(program->globalCount, count);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(program->globals[i].size, 4u);
            ASSERT_NE(program->globals[i].data, nullptr);
            EXPECT_EQ(*static_cast<const uint32_t*>(program->globals[i].data), i + 1);
        }
        size_t total = 0;
        EXPECT_EQ(
            clGetProgramBuildInfo(p, dev, CL_PROGRAM_BUILD_GLOBAL_VARIABLE_TOTAL_SIZE, sizeof total, &total, nullptr),
            CL_SUCCESS);
        EXPECT_EQ(total, 4u * count);
        EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
    }
}

// A change to a good binary: the bytes at an offset (from the end when
// negative) replaced by a word.
struct Corruption {
    const char* what;
    long at;
    uint32_t value;
};

TEST_F(ClProgramTest, BinariesThatReachOutsideThemselvesAreRefused) {
    const Bytes good = assemble(cltest::twoKernelText());
    ASSERT_FALSE(good.empty());
    const uint32_t table = word(good, 52);
    const uint32_t kernel0 = word(good, 48);
    const uint32_t arg0 = kernel0 + word(good, kernel0 + 16);
    const uint32_t binding0 = kernel0 + word(good, kernel0 + 28);
    const long size = long(good.size());
    const Corruption cases[] = {
        {"sectionSize past the bytes", 0, uint32_t(size + 1)},
        {"magic", 4, 0x4C435958},
        {"version", 56, 2},
        {"string table past the end", 52, uint32_t(size - 4)},
        {"string table not the last section", long(table), word(good, table) - 4},
        {"string text past the table", long(table) + 4, word(good, table) + 1},
        {"build options outside the strings", 24, 0x10000},
        {"kernel count past the kernels", 16, 3},
        {"kernel section past the string table", long(kernel0), table},
        {"kernel name outside the strings", long(kernel0) + 4, 0xFFFFFF00},
        {"argument count past the kernel", long(kernel0) + 12, 1000},
        {"argument name past its section", long(arg0) + 44, 0x1000},
        {"type name past its section", long(arg0) + 28, 0x1000},
        {"attributes past the kernel", long(kernel0) + 20, 0xFFFFFFF0},
        {"body past the kernel", long(kernel0) + 24, 0x7FFFFFFF},
        {"binding section past the kernel", long(binding0), 0x100000},
        {"globals at the header", 44, 12},
        {"globals past the table", 44, table + 8},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        setWord(bad, size_t(c.at), c.value);
        for (const Bytes& given : {bad, container(bad, {})}) {
            const unsigned char* bytes = given.data();
            const size_t length = given.size();
            cl_int status = 1, binaryStatus = 1;
            EXPECT_EQ(clCreateProgramWithBinary(ctx, 1, &dev, &length, &bytes, &binaryStatus, &status), nullptr);
            EXPECT_EQ(status, CL_INVALID_BINARY);
            EXPECT_EQ(binaryStatus, CL_INVALID_BINARY);
            EXPECT_EQ(cltest::liveHandles(), baseline);
        }
    }
    // Globals: a count past the area, and initial data past it.
    Bytes globals = withGlobals(2);
    setWord(globals, 60, 0x20000000);
    EXPECT_EQ(fromBinary(globals), nullptr);
    globals = withGlobals(2);
    setWord(globals, 60 + 8, 0xFFFFFFF0);
    EXPECT_EQ(fromBinary(globals), nullptr);
    // The last string's NUL is gone.
    Bytes open = withGlobals(1);
    setWord(open, open.size() - 4, 0x41414141);
    setWord(open, 24, 0);
    EXPECT_EQ(fromBinary(open), nullptr);
    EXPECT_EQ(cltest::liveHandles(), baseline);
}

TEST_F(ClProgramTest, ContainersAreReadWithinTheirLength) {
    const Bytes inner = assemble(cltest::twoKernelText());
    const Bytes object = cltest::bitcodeObject("object bytes");
    struct Case {
        const char* what;
        Bytes bytes;
        cl_int status;
    };
    Bytes innerTooLong = container(inner, {});
    const uint64_t huge = 0xFFFFFFFFFFFFFF00ull;
    std::memcpy(innerTooLong.data() + 12, &huge, 8);
    Bytes trailerAtElsewhere = container(inner, {});
    const uint64_t elsewhere = 8;
    std::memcpy(trailerAtElsewhere.data() + 4, &elsewhere, 8);
    Bytes trailerTooLong = container(inner, {1, 2, 3});
    const uint64_t four = 4;
    std::memcpy(trailerTooLong.data() + 20 + inner.size(), &four, 8);
    Bytes wrapped = container(inner, {});
    const Case cases[] = {
        {"shorter than the container's fixed parts", Bytes{'T', 'N', 'V', 'S', 0, 0, 0, 0}, CL_INVALID_BINARY},
        {"inner length past the end", innerTooLong, CL_INVALID_BINARY},
        {"trailer offset not behind the inner binary", trailerAtElsewhere, CL_INVALID_BINARY},
        {"trailer length past the end", trailerTooLong, CL_INVALID_BINARY},
        {"a bare compiled object", object, CL_INVALID_BINARY},
        {"a compiled object in a container", container(object, object), CL_SUCCESS},
        {"a container of nothing", container({}, {}), CL_INVALID_BINARY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_int status = 1;
        cl_program p = fromBinary(c.bytes, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(p != nullptr, c.status == CL_SUCCESS);
        if (!p) continue;
        cl_program_binary_type type = 0;
        EXPECT_EQ(clGetProgramBuildInfo(p, dev, CL_PROGRAM_BINARY_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
        EXPECT_EQ(type, cl_program_binary_type(CL_PROGRAM_BINARY_TYPE_COMPILED_OBJECT));
        // The container goes back as it came.
        EXPECT_EQ(handedOut(p), c.bytes);
        EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
    }
    EXPECT_EQ(cltest::liveHandles(), baseline);
}

TEST_F(ClProgramTest, BadArgumentsCreateNothing) {
    const Bytes binary = assemble(cltest::twoKernelText());
    const unsigned char* bytes = binary.data();
    const size_t length = binary.size();
    size_t zero = 0;
    const cl_device_id foreign = reinterpret_cast<cl_device_id>(&zero);
    const cl_device_id twice[2] = {dev, dev};
    const unsigned char* twoBinaries[2] = {bytes, bytes};
    const size_t secondEmpty[2] = {length, 0};
    const char* source = "kernel void k() {}";
    const char* withNull[2] = {source, nullptr};
    struct Case {
        const char* what;
        std::function<cl_program(cl_int*, cl_int*)> create;
        cl_int status;
        std::vector<cl_int> binaryStatus = {};
    };
    const Case cases[] = {
        {"source without strings",
         [&](cl_int* e, cl_int*) { return clCreateProgramWithSource(ctx, 1, nullptr, nullptr, e); }, CL_INVALID_VALUE},
        {"source count 0", [&](cl_int* e, cl_int*) { return clCreateProgramWithSource(ctx, 0, &source, nullptr, e); },
         CL_INVALID_VALUE},
        {"a null source string",
         [&](cl_int* e, cl_int*) { return clCreateProgramWithSource(ctx, 2, withNull, nullptr, e); }, CL_INVALID_VALUE},
        {"source of no context",
         [&](cl_int* e, cl_int*) {
             return clCreateProgramWithSource(reinterpret_cast<cl_context>(dev), 1, &source, nullptr, e);
         },
         CL_INVALID_CONTEXT},
        {"binary for no device",
         [&](cl_int* e, cl_int* s) { return clCreateProgramWithBinary(ctx, 0, &dev, &length, &bytes, s, e); },
         CL_INVALID_VALUE},
        {"binary without a device list",
         [&](cl_int* e, cl_int* s) { return clCreateProgramWithBinary(ctx, 1, nullptr, &length, &bytes, s, e); },
         CL_INVALID_VALUE},
        {"binary without lengths",
         [&](cl_int* e, cl_int* s) { return clCreateProgramWithBinary(ctx, 1, &dev, nullptr, &bytes, s, e); },
         CL_INVALID_VALUE},
        {"binary without binaries",
         [&](cl_int* e, cl_int* s) { return clCreateProgramWithBinary(ctx, 1, &dev, &length, nullptr, s, e); },
         CL_INVALID_VALUE},
        {"binary for a foreign device",
         [&](cl_int* e, cl_int* s) { return clCreateProgramWithBinary(ctx, 1, &foreign, &length, &bytes, s, e); },
         CL_INVALID_DEVICE},
        {"binary of length 0",
         [&](cl_int* e, cl_int* s) { return clCreateProgramWithBinary(ctx, 1, &dev, &zero, &bytes, s, e); },
         CL_INVALID_VALUE,
         {CL_INVALID_VALUE}},
        {"a second binary of length 0",
         [&](cl_int* e, cl_int* s) { return clCreateProgramWithBinary(ctx, 2, twice, secondEmpty, twoBinaries, s, e); },
         CL_INVALID_VALUE,
         {CL_SUCCESS, CL_INVALID_VALUE}},
        {"a binary of 59 bytes",
         [&](cl_int* e, cl_int* s) {
             const size_t short59 = 59;
             return clCreateProgramWithBinary(ctx, 1, &dev, &short59, &bytes, s, e);
         },
         CL_INVALID_BINARY,
         {CL_INVALID_BINARY}},
        {"a link of nothing",
         [&](cl_int* e, cl_int*) { return clLinkProgram(ctx, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, e); },
         CL_INVALID_VALUE},
        {"a link with user data and no notification",
         [&](cl_int* e, cl_int*) {
             cl_program input = reinterpret_cast<cl_program>(ctx);
             return clLinkProgram(ctx, 0, nullptr, nullptr, 1, &input, nullptr, &zero, e);
         },
         CL_INVALID_VALUE},
        {"a link for a foreign device",
         [&](cl_int* e, cl_int*) {
             cl_program input = reinterpret_cast<cl_program>(ctx);
             return clLinkProgram(ctx, 1, &foreign, nullptr, 1, &input, nullptr, nullptr, e);
         },
         CL_INVALID_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_int status = 1;
        std::vector<cl_int> statuses(2, 77);
        EXPECT_EQ(c.create(&status, statuses.data()), nullptr);
        EXPECT_EQ(status, c.status);
        for (size_t i = 0; i < c.binaryStatus.size(); ++i) EXPECT_EQ(statuses[i], c.binaryStatus[i]) << i;
        EXPECT_EQ(cltest::liveHandles(), baseline);
    }
}

TEST_F(ClProgramTest, BadArgumentsOfBuildsAndQueriesChangeNothing) {
    cl_program p = fromBinary(assemble(cltest::twoKernelText()));
    ASSERT_NE(p, nullptr);
    size_t zero = 0;
    const cl_device_id foreign = reinterpret_cast<cl_device_id>(&zero);
    cl_program notAProgram = reinterpret_cast<cl_program>(ctx);
    const char* name = "h.h";
    char byte = 0;
    struct Case {
        const char* what;
        std::function<cl_int()> call;
        cl_int status;
    };
    const Case cases[] = {
        {"build of a context", [&] { return clBuildProgram(notAProgram, 0, nullptr, nullptr, nullptr, nullptr); },
         CL_INVALID_PROGRAM},
        {"build with a count and no list", [&] { return clBuildProgram(p, 1, nullptr, nullptr, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"build with a list and no count", [&] { return clBuildProgram(p, 0, &dev, nullptr, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"build for a foreign device", [&] { return clBuildProgram(p, 1, &foreign, nullptr, nullptr, nullptr); },
         CL_INVALID_DEVICE},
        {"compile of a binary program",
         [&] { return clCompileProgram(p, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr); },
         CL_INVALID_OPERATION},
        {"compile with headers and no names",
         [&] { return clCompileProgram(p, 0, nullptr, nullptr, 1, &p, nullptr, nullptr, nullptr); }, CL_INVALID_VALUE},
        {"compile with names and no count",
         [&] { return clCompileProgram(p, 0, nullptr, nullptr, 0, nullptr, &name, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"build with user data and no notification",
         [&] { return clBuildProgram(p, 0, nullptr, nullptr, nullptr, &byte); }, CL_INVALID_VALUE},
        {"compile with user data and no notification",
         [&] { return clCompileProgram(p, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, &byte); },
         CL_INVALID_VALUE},
        {"an unknown program query", [&] { return clGetProgramInfo(p, 0x1169, 1, &byte, nullptr); }, CL_INVALID_VALUE},
        {"a program query with too little room",
         [&] { return clGetProgramInfo(p, CL_PROGRAM_NUM_DEVICES, 1, &byte, nullptr); }, CL_INVALID_VALUE},
        {"build query of a foreign device",
         [&] { return clGetProgramBuildInfo(p, foreign, CL_PROGRAM_BUILD_STATUS, 4, &byte, nullptr); },
         CL_INVALID_DEVICE},
        {"an unknown build query", [&] { return clGetProgramBuildInfo(p, dev, 0x1186, 1, &byte, nullptr); },
         CL_INVALID_VALUE},
        {"a build query with too little room",
         [&] { return clGetProgramBuildInfo(p, dev, CL_PROGRAM_BUILD_STATUS, 1, &byte, nullptr); }, CL_INVALID_VALUE},
        {"kernel of a context",
         [&] {
             cl_int e = 0;
             return clCreateKernel(notAProgram, "vadd", &e) ? 1 : e;
         },
         CL_INVALID_PROGRAM},
        {"kernel of an unbuilt program",
         [&] {
             cl_int e = 0;
             return clCreateKernel(p, "vadd", &e) ? 1 : e;
         },
         CL_INVALID_PROGRAM_EXECUTABLE},
        {"kernels of an unbuilt program", [&] { return clCreateKernelsInProgram(p, 0, nullptr, nullptr); },
         CL_INVALID_PROGRAM_EXECUTABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(byte, 0);
        EXPECT_EQ(buildStatus(p, dev), CL_BUILD_NONE);
        EXPECT_EQ(cltest::liveHandles(), baseline + 1);
    }
    EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
}

// The answers of the array queries land in the application's block
// whatever its alignment: a block at an odd address gets the bytes an
// aligned one gets (they were stored and read as whole words through a
// pointer of the element's type).
TEST_F(ClProgramTest, ArrayQueriesAnswerIntoBlocksOfAnyAlignment) {
    cl_program p = fromBinary(assemble(cltest::twoKernelText()));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
    using Query = std::function<cl_int(size_t, void*, size_t*)>;
    const std::pair<const char*, Query> cases[] = {
        {"program devices",
         [&](size_t n, void* v, size_t* r) { return clGetProgramInfo(p, CL_PROGRAM_DEVICES, n, v, r); }},
        {"binary sizes",
         [&](size_t n, void* v, size_t* r) { return clGetProgramInfo(p, CL_PROGRAM_BINARY_SIZES, n, v, r); }},
        {"context devices",
         [&](size_t n, void* v, size_t* r) { return clGetContextInfo(ctx, CL_CONTEXT_DEVICES, n, v, r); }},
    };
    for (const auto& [what, query] : cases) {
        SCOPED_TRACE(what);
        size_t size = 0;
        ASSERT_EQ(query(0, nullptr, &size), CL_SUCCESS);
        ASSERT_GE(size, sizeof(void*));
        std::vector<unsigned char> aligned(size, 0xAA), odd(size + 1, 0xAA);
        EXPECT_EQ(query(size, aligned.data(), nullptr), CL_SUCCESS);
        EXPECT_EQ(query(size, odd.data() + 1, nullptr), CL_SUCCESS);
        EXPECT_EQ(std::memcmp(aligned.data(), odd.data() + 1, size), 0);
        EXPECT_EQ(odd[0], 0xAA);
    }
    // The binaries: the list of the application's pointers read from an odd
    // address, each binary written where its pointer points.
    size_t bytes = 0;
    ASSERT_EQ(clGetProgramInfo(p, CL_PROGRAM_BINARY_SIZES, sizeof bytes, &bytes, nullptr), CL_SUCCESS);
    ASSERT_GT(bytes, 0u);
    std::vector<unsigned char> first(bytes), second(bytes);
    unsigned char* out = first.data();
    ASSERT_EQ(clGetProgramInfo(p, CL_PROGRAM_BINARIES, sizeof out, &out, nullptr), CL_SUCCESS);
    unsigned char list[sizeof out + 1];
    out = second.data();
    std::memcpy(list + 1, &out, sizeof out);
    ASSERT_EQ(clGetProgramInfo(p, CL_PROGRAM_BINARIES, sizeof out, list + 1, nullptr), CL_SUCCESS);
    EXPECT_EQ(first, second);
    EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
}

TEST_F(ClProgramTest, SourcesAreKeptAsGiven) {
    const char* strings[] = {"kernel void a() {}\n", "kernel void bXYZ() {}"};
    const size_t lengths[] = {0, 13};  // 0: up to the NUL
    cl_int status = 1;
    cl_program p = clCreateProgramWithSource(ctx, 2, strings, lengths, &status);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
    EXPECT_EQ(programInfoText(p, CL_PROGRAM_SOURCE), "kernel void a() {}\nkernel void b");
    cl_uint devices = 0;
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_NUM_DEVICES, sizeof devices, &devices, nullptr), CL_SUCCESS);
    EXPECT_EQ(devices, 1u);
    cl_context owner = nullptr;
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_CONTEXT, sizeof owner, &owner, nullptr), CL_SUCCESS);
    EXPECT_EQ(owner, ctx);
    EXPECT_EQ(buildInfoText(p, dev, CL_PROGRAM_BUILD_OPTIONS), "");
    EXPECT_EQ(buildInfoText(p, dev, CL_PROGRAM_BUILD_LOG), "");
    // The program keeps its context while the application lets it go.
    EXPECT_EQ(clReleaseContext(ctx), CL_SUCCESS);
    ctx = nullptr;
    cl_uint references = 0;
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_REFERENCE_COUNT, sizeof references, &references, nullptr), CL_SUCCESS);
    EXPECT_EQ(references, 1u);
    EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
    EXPECT_EQ(cltest::liveHandles(), 0);
}

}  // namespace
