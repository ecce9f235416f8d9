// Whole program texts through the exported entry points of libtovioclasm.so,
// loaded as the OpenCL C front end loads it; the binaries are walked the way
// the OpenCL driver reads them.
#include "platform/testsupport/build_paths.h"
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "oclasm/cl_binary_layout.h"
#include "program_binary_reader.h"

using oclasm::__CLC_BinaryFlagRec;
using oclasm_test::u32;

namespace {

using BuildFn = int (*)(unsigned, const __CLC_BinaryFlagRec*, const char*, void**, char**);
using FreeFn = void (*)(void**, char**);

struct Assembler {
    void* lib = nullptr;
    BuildFn build = nullptr;
    FreeFn release = nullptr;
    Assembler() {
        lib = dlopen((std::string(VANTA_LIB_DIR) + "/libtovioclasm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        build = reinterpret_cast<BuildFn>(dlsym(lib, "build_object_with_VYOCLASM"));
        release = reinterpret_cast<FreeFn>(dlsym(lib, "free_object_with_VYOCLASM"));
    }
    ~Assembler() {
        if (lib) dlclose(lib);
    }
};

struct Built {
    int result = -1;
    std::vector<uint8_t> binary;
    std::string log;
};

Built assemble(const std::string& text, unsigned target = 0xA000, __CLC_BinaryFlagRec flags = {7, 1, 1}) {
    static Assembler as;
    EXPECT_NE(as.build, nullptr) << dlerror();
    Built b;
    void* bin = nullptr;
    char* log = nullptr;
    b.result = as.build(target, &flags, text.c_str(), &bin, &log);
    if (bin) {
        uint32_t size;
        std::memcpy(&size, bin, 4);
        const uint8_t* p = static_cast<const uint8_t*>(bin);
        b.binary.assign(p, p + size);
    }
    if (log) b.log = log;
    as.release(&bin, &log);
    EXPECT_EQ(bin, nullptr);
    EXPECT_EQ(log, nullptr);
    return b;
}

const char* const kOneKernel =
    ".globl _k\n"
    "_k:\n"
    "NOP\n"
    ".section .opencl_driver_data\n";

TEST(BuildObject, OneKernelWithoutArgumentsByteForByte) {
    Built b = assemble(kOneKernel);
    ASSERT_EQ(b.result, 0) << b.log;
    const uint32_t F = 0xFFFFFFFF;
    const std::vector<uint32_t> expect = {
        // ProgramSection: size, "VYCL", version 0x2000, device 0xA000, 1 kernel, no global data,
        // options, status, log, binaryType 7, uniform group size 1, no GV area, kernels at 60,
        // string table at 336, format version 3.
        348,
        0x4C435956,
        0x2000,
        0xA000,
        1,
        0,
        0,
        0,
        0,
        7,
        1,
        F,
        60,
        336,
        3,
        // KernelSection: 276 bytes, name at 1, ordinary, no arguments, arguments at 32,
        // attributes at 32, body at 80, bindings at 100.
        276,
        1,
        0,
        0,
        32,
        32,
        80,
        100,
        // KernelAttribSection: 48 bytes, no required/hinted/suggested sizes, no text at 48.
        48,
        F,
        F,
        F,
        F,
        F,
        F,
        F,
        F,
        F,
        0,
        48,
        // KernelBodySection: no local or private memory.
        20,
        0,
        0,
        0,
        0,
        // KernelBindingInfoSection: 176 bytes, no arguments, body binding at 16.
        176,
        0,
        0,
        16,
        // KernelBodybindingInfoSection_vnt: 160 bytes, no samplers, images, UAVs, queue, GVs, ICBs,
        // pipe slot or printf; CB and CRF sizes 0; no private UAV; 4 segments; dependency mode
        // unset; SIMD32; no EU assembly; linear pattern; no barrier; denorm from the flags; no full
        // SRF; no SVM CB; no 1D GID; 32 bytes of code at 128.
        160,
        0,
        F,
        0,
        0,
        F,
        0,
        0,
        F,
        0,
        F,
        0,
        0,
        0,
        0,
        F,
        F,
        0,
        0,
        F,
        4,
        F,
        0,
        0,
        1,
        0,
        1,
        0,
        F,
        0,
        32,
        128,
        // Code: NOP (bits 0-63 then 64-127: H_MAJORCODE 254 at bits 96-103), then the end word.
        0,
        0,
        0,
        0xFE,
        F,
        F,
        F,
        F,
        // StringTableSection: 12 bytes, text at 8: NUL, "k", NUL, padding.
        12,
        8,
        0x00006B00,
    };
    ASSERT_EQ(b.binary.size(), expect.size() * 4);
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(u32(b.binary, 4 * i), expect[i]) << "word " << i;
    EXPECT_EQ(oclasm_test::walkProgramBinary(b.binary), "");
    // The trace log's dump of the header and of the kernel section.
    EXPECT_NE(b.log.find("\n\nProgramSection:\nProgramSection.sectionSize = 0x0000015c"), std::string::npos);
    EXPECT_NE(b.log.find("\n\n\tfor the 0x00000000 KernelSection:\n\t\tKernelSection.sectionSize = 0x00000114"),
              std::string::npos);
    EXPECT_NE(b.log.find("\n\t\t\tStringTableSection.sectionSize = 0x0000000c"), std::string::npos);
}

TEST(BuildObject, TargetsAndArguments) {
    Built c = assemble(kOneKernel, 0xC000);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(u32(c.binary, 12), 0xA000u);
    static Assembler as;
    __CLC_BinaryFlagRec flags{0, 0, 0};
    void* bin = reinterpret_cast<void*>(0x1);
    char* log = reinterpret_cast<char*>(0x2);
    // An unknown target is a failure and leaves the outputs alone.
    EXPECT_EQ(as.build(0xB000, &flags, kOneKernel, &bin, &log), 3);
    EXPECT_EQ(bin, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(log, reinterpret_cast<char*>(0x2));
    EXPECT_EQ(as.build(0x9000, &flags, kOneKernel, &bin, &log), 3);
    EXPECT_EQ(as.build(0xA000, nullptr, kOneKernel, &bin, &log), 3);
    EXPECT_EQ(as.build(0xA000, &flags, kOneKernel, nullptr, &log), 3);
    EXPECT_EQ(as.build(0xA000, &flags, nullptr, &bin, &log), 3);
    void* nb = nullptr;
    char* nl = nullptr;
    as.release(&nb, &nl);
    as.release(nullptr, nullptr);
    EXPECT_EQ(nb, nullptr);
}

TEST(BuildObject, ATextWithoutKernels) {
    Built b = assemble("// nothing here\n");
    ASSERT_EQ(b.result, 0) << b.log;
    EXPECT_EQ(b.binary.size(), 72u);
    EXPECT_EQ(u32(b.binary, 16), 0u);
    EXPECT_EQ(u32(b.binary, 60), 12u);
    EXPECT_EQ(oclasm_test::walkProgramBinary(b.binary), "");
}

TEST(BuildObject, ErrorsFailTheBuildButHandOutTheLog) {
    Built b = assemble(".globl _k\n_k:\nBADOP R0\n.section .opencl_driver_data\n");
    EXPECT_EQ(b.result, 3);
    EXPECT_TRUE(b.binary.empty());
    EXPECT_NE(b.log.find("********** Print Error Info **********\n[ Line 3 err]:Invalid Opcode token\n"),
              std::string::npos);
    Built label = assemble(".globl _k\n_k\nNOP\n");
    EXPECT_EQ(label.result, 3);
    EXPECT_NE(label.log.find("Error kernel name...\n"), std::string::npos);
    Built twice = assemble(".globl _a\n_a:\nL:\nNOP\n.globl _b\n_b:\nL:\nNOP\n");
    EXPECT_EQ(twice.result, 3);
    EXPECT_NE(twice.log.find("Read Label Failed...\n"), std::string::npos);
}

// A program with two kernels, arguments, resources, samplers, globals and printf.
const char* const kRich =
    ".globl _first\n"
    "_first:\n"
    "FADD R0, R1, R2\n"
    "NOP\n"
    ".section .opencl_driver_data\n"
    "reqd_work_group_size: 8 8 1\n"
    "thread_mode: SIMD64\n"
    "private_memory_size: 256 bytes\n"
    "total_crf_size: 24\n"
    "argument_binding_info: total_argument_size: 3\n"
    "arg_index: 0, address_qualifier: global, arg_name: ab, arg_type_qualifier: 0, is_pointer: y, type: "
    "float_type, typename: float*, size: 8 bytes, in_memory: n, offset: 4\n"
    "arg_index: 1, address_qualifier: global read_only, is_pointer: n, type: image2d_t, size: 8, in_memory: n, "
    "offset: 5, align_size: 8\n"
    "arg_index: 2, address_qualifier: global, is_pointer: n, type: int_type, size: 4, in_memory: y, offset: 6\n"
    "uav_image_totalsize: 3\n"
    "arg_index: 0, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 2, bFFC_En: y, resourceType: pipe, pipeInfoIndexCBNo: 9, "
    "Format: CL_R32_UINT\n"
    "arg_index: 1, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 0xFFFFFFFF, resourceType: loadImage2d, tiled_format: y, "
    "imageWidthConst: 64, imageWidthCBNo: 3, Format: CL_R8G8B8A8_UNORM\n"
    "gv_index: 1, gvBaseCBNo: 7, gvMemSize: 0\n"
    "sampler_size: 1\n"
    "arg_index: 0xFFFFFFFF, sSlotIndex: 2, value: 0x92\n"
    "PrintfBuffer_uSlotIndex: 5\n"
    "immediate_constant_buffer_base: 12\n"
    "opt_cbno: 13\n"
    "opt_cbcount: 2\n"
    "v: 0x11\n"
    "v: 0x22\n"
    ".globl _second\n"
    "_second:\n"
    "NOP\n"
    ".section .opencl_driver_data\n"
    "thread_mode: SIMD16\n"
    ".section .rodata\n"
    ".gv_index: 0\n"
    ".size 8\n"
    "data4 1\n"
    "data4 2\n"
    ".gv_index: 1\n"
    ".size 4\n"
    "data4 3\n"
    ".globl _buf\n"
    ".align 16\n"
    ".size 4\n"
    "data4 0x44\n"
    "L_.str\n"
    ".size 4\n"
    "data1 0x61\n"
    "data1 0x62\n"
    "data1 0x63\n"
    "data1 0\n"
    "L_.str.1\n"
    ".size 7\n"
    "data1 0x31\n"
    "data1 0x32\n"
    "data1 0x33\n"
    "data1 0x34\n"
    "data1 0x35\n"
    "data1 0x36\n"
    "data1 0\n";

TEST(BuildObject, ARichProgramWalksCleanly) {
    Built b = assemble(kRich);
    ASSERT_EQ(b.result, 0) << b.log;
    std::vector<oclasm_test::WalkedKernel> ks;
    ASSERT_EQ(oclasm_test::walkProgramBinary(b.binary, &ks), "");
    ASSERT_EQ(ks.size(), 2u);
    EXPECT_EQ(ks[0].name, "first");
    EXPECT_EQ(ks[1].name, "second");
    // Program header: global data 8 + 4 (GV) + 4 (constant data), a GV area of 4 + 12*2 + 12 bytes.
    EXPECT_EQ(u32(b.binary, 20), 16u);
    EXPECT_EQ(u32(b.binary, 44), 60u);
    EXPECT_EQ(u32(b.binary, 60), 2u);           // gvMaxNum: kernel 0 declares GV index 1
    EXPECT_EQ(u32(b.binary, 64 + 12), 4u);      // entry 1: the program's size of GV 1, for gvMemSize 0
    EXPECT_EQ(u32(b.binary, 64 + 12 + 4), 8u);  // ... at byte 8 of the GV data
    EXPECT_EQ(u32(b.binary, 64 + 24), 1u);      // GV data word 0
    const size_t k0 = ks[0].at;
    // Arguments: "ab" padded to 4 bytes, "float*" padded to 8.
    EXPECT_EQ(u32(b.binary, k0 + 32), 48u + 4 + 8);
    EXPECT_EQ(u32(b.binary, k0 + 32 + 8), 1u);            // global
    EXPECT_EQ(u32(b.binary, k0 + 32 + 12), 0xFFFFFFFFu);  // no align_size
    EXPECT_EQ(u32(b.binary, k0 + 32 + 24), 63u);          // a pipe, whatever its element type
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.binary.data() + k0 + 32 + 48), 2), "ab");
    size_t arg1 = k0 + 32 + 60;
    EXPECT_EQ(u32(b.binary, arg1 + 8), 0x11u);  // global read_only
    EXPECT_EQ(u32(b.binary, arg1 + 12), 8u);
    EXPECT_EQ(u32(b.binary, arg1 + 24), 56u);  // image2d_t
    // Attribute section: required work-group size 8, 8, 1.
    size_t attrib = k0 + u32(b.binary, k0 + 20);
    EXPECT_EQ(u32(b.binary, attrib + 4), 8u);
    EXPECT_EQ(u32(b.binary, attrib + 12), 1u);
    // Body: 256 bytes of private memory enable private memory.
    size_t body = k0 + u32(b.binary, k0 + 24);
    EXPECT_EQ(u32(b.binary, body + 12), 256u);
    EXPECT_EQ(u32(b.binary, body + 16), 1u);
    // Binding 0: a pipe on a UAV slot: UAV record at 80, pipe at 108, 112 bytes.
    size_t bind = k0 + u32(b.binary, k0 + 28);
    size_t ab0 = bind + 16;
    EXPECT_EQ(u32(b.binary, ab0), 112u);
    EXPECT_EQ(u32(b.binary, ab0 + 24), 6u);        // uResourceType pipe
    EXPECT_EQ(u32(b.binary, ab0 + 72), 80u);       // uavInfoOffsetInSection
    EXPECT_EQ(u32(b.binary, ab0 + 76), 108u);      // pipeInfoOffsetInSection
    EXPECT_EQ(u32(b.binary, ab0 + 80 + 4), 122u);  // uavFormat CL_R32_UINT
    EXPECT_EQ(u32(b.binary, ab0 + 108), 9u);       // pipeInfoIndexCBNo
    // Binding 1: no slot and a 2D load image: resource record at 80, transform at 116.
    size_t ab1 = ab0 + 112;
    EXPECT_EQ(u32(b.binary, ab1), 80u + 36 + 20);
    EXPECT_EQ(u32(b.binary, ab1 + 64), 80u);
    EXPECT_EQ(u32(b.binary, ab1 + 68), 116u);
    EXPECT_EQ(u32(b.binary, ab1 + 116), 64u);       // imageWidthConst
    EXPECT_EQ(u32(b.binary, ab1 + 116 + 16), 86u);  // CL_R8G8B8A8_UNORM
    // Body binding: one sampler at 128, GV record and data, printf, two ICB records.
    size_t bb = ks[0].bodyBinding;
    EXPECT_EQ(u32(b.binary, bb + 4), 1u);
    EXPECT_EQ(u32(b.binary, bb + 8), 128u);
    EXPECT_EQ(u32(b.binary, bb + 128 + 16), 0u);  // normCoords
    EXPECT_EQ(u32(b.binary, bb + 128 + 20), 1u);  // addrMode
    EXPECT_EQ(u32(b.binary, bb + 128 + 24), 1u);  // filterMode
    EXPECT_EQ(u32(b.binary, bb + 28), 1u);        // gvNum
    EXPECT_EQ(u32(b.binary, bb + 32), 164u);      // GV records after the 36-byte sampler
    EXPECT_EQ(u32(b.binary, bb + 36), 12u);       // the kernel's copy of the GV data
    EXPECT_EQ(u32(b.binary, bb + 88), 1u);        // threadMode SIMD64
    uint32_t prf = u32(b.binary, bb + 64);
    EXPECT_EQ(prf, 164u + 44 + 12);
    EXPECT_EQ(u32(b.binary, bb + prf), 5u);       // prfDataUav
    EXPECT_EQ(u32(b.binary, bb + prf + 4), 2u);   // two strings
    EXPECT_EQ(u32(b.binary, bb + prf + 8), 3u);   // "abc"
    EXPECT_EQ(u32(b.binary, bb + prf + 12), 6u);  // "123456"
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.binary.data() + bb + prf + 16), 9), "abc123456");
    EXPECT_EQ(u32(b.binary, bb + 44), 2u);  // icbNum
    uint32_t icb = u32(b.binary, bb + 48);
    EXPECT_EQ(icb, prf + 8 + 8 + 12);        // printf information of 28 bytes
    EXPECT_EQ(u32(b.binary, bb + icb), 4u);  // record 0: the 4 bytes of constant data
    EXPECT_EQ(u32(b.binary, bb + icb + 8), 12u);
    EXPECT_EQ(u32(b.binary, bb + icb + 16), 8u);  // record 1: two values from opt_cbno
    EXPECT_EQ(u32(b.binary, bb + icb + 24), 13u);
    EXPECT_EQ(u32(b.binary, bb + icb + 28), 4u);  // after record 0's data
    EXPECT_EQ(u32(b.binary, bb + 52), 12u);       // totalIcbSize
    uint32_t icbData = u32(b.binary, bb + 56);
    EXPECT_EQ(u32(b.binary, bb + icbData), 0x44u);
    EXPECT_EQ(u32(b.binary, bb + icbData + 4), 0x11u);
    // The second kernel keeps the default SIMD width and threadMode for SIMD16.
    EXPECT_EQ(u32(b.binary, ks[1].bodyBinding + 88), 0u);
}

TEST(BuildObject, GlobalDataWithoutAKernelThatDeclaresIt) {
    Built b = assemble(std::string(kOneKernel) + ".section .data\n.gv_index: 0\n.size 4\ndata4 9\n");
    ASSERT_EQ(b.result, 0) << b.log;
    EXPECT_EQ(u32(b.binary, 44), 60u);
    EXPECT_EQ(u32(b.binary, 60), 0u);  // gvMaxNum: no kernel declares a GV
    EXPECT_EQ(u32(b.binary, 64), 9u);  // the data follows at once
    EXPECT_EQ(u32(b.binary, 48), 68u);
    EXPECT_EQ(oclasm_test::walkProgramBinary(b.binary), "");
}

struct BadText {
    const char* driverData;
    const char* globalData;
};

TEST(BuildObject, SizesAndIndicesFromTheTextAreRefused) {
    const BadText cases[] = {
        {"argument_binding_info: total_argument_size: 1\n"
         "arg_index: 5, q: global, is_pointer: n, type: int_type, size: 4, in_memory: n, offset: 1\n",
         ""},
        {"argument_binding_info: total_argument_size: 4000000000\n", ""},
        {"uav_image_totalsize: 1\ngv_index: 4294967295, gvBaseCBNo: 1, gvMemSize: 4\n", ""},
        {"", ".gv_index: 4294967295\n"},
        {"", ".align 3\n"},
        {"", ".align 65536\n"},
        {"sampler_size: 99999\n", ""},
        {"bogus_key: 1\n", ""},
        {"reqd_work_group_size: 8, 8, 1\n", ""},
        {"MaxEnqueueSM: 3\n", ""},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(std::string(c.driverData) + c.globalData);
        std::string text = std::string(kOneKernel) + c.driverData;
        if (*c.globalData) text += std::string(".section .data\n") + c.globalData;
        Built b = assemble(text);
        EXPECT_EQ(b.result, 3);
        EXPECT_NE(b.log.find("err]:Invalid driver data"), std::string::npos) << b.log;
    }
}

TEST(BuildObject, TheEightyFirstStringIsRefused) {
    std::string text = std::string(kOneKernel) + ".section .rodata\n";
    for (int i = 0; i < 81; ++i) text += "L_.str\n.size 1\ndata1 0\n";
    Built b = assemble(text);
    EXPECT_EQ(b.result, 3);
    EXPECT_NE(b.log.find("err]:Invalid driver data"), std::string::npos);
}

TEST(BuildObject, DeviceEnqueuePatchesCheckTheirKernelIndex) {
    const char* good =
        ".globl _a\n_a:\nMOVIMM_Q R0, 1\nMOVIMM_Q R1, 1\nMOVIMM_Q R2, 1\n.section .opencl_driver_data\n"
        "total_crf_size: 40\n"
        "uav_image_totalsize: 1\nqueue_index: 0, uSlotIndex: 3\n"
        ".globl _b\n_b:\nNOP\nNOP\n.section .opencl_driver_data\ntotal_crf_size: 8\n";
    Built b = assemble(good);
    ASSERT_EQ(b.result, 0) << b.log;
    std::vector<oclasm_test::WalkedKernel> ks;
    ASSERT_EQ(oclasm_test::walkProgramBinary(b.binary, &ks), "");
    // MOVIMM words name kernel 1: CRF size (8+3)/4 = 2, bytes before kernel 1 = 256, 3 words.
    EXPECT_EQ(u32(b.binary, ks[0].code), 2u);
    EXPECT_EQ(u32(b.binary, ks[0].code + 16), 256u);
    EXPECT_EQ(u32(b.binary, ks[0].code + 32), 3u);
    std::string bad = good;
    bad.replace(bad.find("MOVIMM_Q R0, 1"), 14, "MOVIMM_Q R0, 9");
    Built c = assemble(bad);
    EXPECT_EQ(c.result, 3);
    EXPECT_NE(c.log.find("Fail Error\n"), std::string::npos);
}

// A MOVIMM combined into a kernel's first line has no word before it to
// patch: the build reports it (error 4) and fails, rather than patching word
// 0.
TEST(BuildObject, AQueuePatchBeforeTheFirstWordIsRefused) {
    const char* text =
        ".globl _a\n_a:\n+MOVIMM_Q R0, 1\nMOVIMM_Q R1, 1\n.section .opencl_driver_data\n"
        "total_crf_size: 40\nuav_image_totalsize: 1\nqueue_index: 0, uSlotIndex: 3\n";
    Built b = assemble(text);
    EXPECT_EQ(b.result, 3);
    EXPECT_TRUE(b.binary.empty());
    EXPECT_NE(b.log.find("##Err_Log: MOVIMM patch position -1 lies before the kernel's first word.\n"),
              std::string::npos)
        << b.log;
    EXPECT_NE(b.log.find("err]:Write binary file Fail\n"), std::string::npos) << b.log;
}

TEST(BuildObject, AKernelWithoutCodeIsWrittenWithStatus3) {
    Built b = assemble(".globl _k\n_k:\n.section .opencl_driver_data\nbDenorm: n\n", 0xA000, {0, 0, 1});
    ASSERT_EQ(b.result, 0) << b.log;
    EXPECT_EQ(u32(b.binary, 28), 0u);  // the end word is code, so the kernel has code
    std::vector<oclasm_test::WalkedKernel> ks;
    ASSERT_EQ(oclasm_test::walkProgramBinary(b.binary, &ks), "");
    EXPECT_EQ(u32(b.binary, ks[0].bodyBinding + 104), 1u);  // bDenorm from the flags
}

class TransLog : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/oclasm_translog_XXXXXX";
        dir_ = mkdtemp(tmpl);
        ASSERT_TRUE(getcwd(old_, sizeof old_));
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_), 0);
        std::string cmd = "rm -rf " + dir_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
    char old_[4096];
};

TEST_F(TransLog, NeverCreated) {
    assemble(kOneKernel);
    struct stat st;
    EXPECT_NE(lstat("trans.log", &st), 0);
}

TEST_F(TransLog, AnExistingFileIsRewrittenWithTheLog) {
    { std::ofstream("trans.log") << "old contents that are longer than nothing"; }
    Built b = assemble(kOneKernel);
    EXPECT_EQ(read("trans.log"), b.log);
}

TEST_F(TransLog, ALinkIsNotFollowed) {
    { std::ofstream("target.txt") << "keep"; }
    ASSERT_EQ(symlink("target.txt", "trans.log"), 0);
    assemble(kOneKernel);
    EXPECT_EQ(read("target.txt"), "keep");
}

}  // namespace
