// The OpenCL C front end of the simulated platform through its five entry
// points: programs built, compiled and linked by clang 14 and the kernel
// assembler, the binaries walked as the OpenCL driver reads them.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "oclc_frontend_fixture.h"
#include "platform/oclfrontend/oclc_ir_reader.h"
#include "platform/oclfrontend/oclc_kernel_code.h"
#include "platform/testsupport/test_support.h"

namespace oclc_test {

namespace {

const char* const kVectorAdd =
    "__kernel void vadd(__global const float* a, __global const float* b, __global float* c, int n) {\n"
    "    int i = get_global_id(0);\n"
    "    if (i < n) c[i] = a[i] + b[i];\n"
    "}\n";

// The kernel clinfo builds to check a device, as clinfo writes it.
const char* const kClinfoSum =
    "#define GWO(type) global type* restrict\n"
    "#define GRO(type) global const type* restrict\n"
    "#define BODY int i = get_global_id(0); out[i] = in1[i] + in2[i]\n"
    "#define _KRN(T, N) kernel void sum##N(GWO(T##N) out, GRO(T##N) in1, GRO(T##N) in2) { BODY; }\n"
    "#define KRN(N) _KRN(float, N)\n"
    "KRN()\n";

constexpr uint32_t F = 0xFFFFFFFF;

std::vector<oclasm_test::WalkedKernel> walk(const std::vector<uint8_t>& binary) {
    std::vector<oclasm_test::WalkedKernel> ks;
    std::string problem = oclasm_test::walkProgramBinary(binary, &ks);
    EXPECT_EQ(problem, "");
    return ks;
}

std::string bodyWord(const std::vector<uint8_t>& b, const oclasm_test::WalkedKernel& k, size_t offset) {
    return std::to_string(u32(b, k.bodyBinding + offset));
}

TEST_F(FrontEndTest, VectorAddAndClinfoSumBuildForEveryTarget) {
    const uint32_t targets[] = {0x9000, 0xA000, 0xA100, 0x5000};
    for (uint32_t target : targets) {
        SCOPED_TRACE(target);
        Recorder rec;
        vanta::test::ScopedEnv debug("VANTA_OCLC_DEBUG", "1");
        testing::internal::CaptureStderr();
        ASSERT_EQ(build({kVectorAdd, kClinfoSum}, "", rec, {0x1200, target}), 0u);
        const std::string notes = testing::internal::GetCapturedStderr();
        ASSERT_EQ(rec.calls.size(), 1u);
        const Completed& c = rec.calls[0];
        EXPECT_EQ(c.program, program());
        EXPECT_EQ(c.mode, 0u);
        ASSERT_EQ(c.devices, std::vector<void*>(devices_, devices_ + 2));
        // A build that succeeds has a clean log: the stand-in's own note on
        // the target goes to its debug output.
        EXPECT_EQ(c.logs[1], "");
        char expectNote[80];
        std::snprintf(expectNote, sizeof expectNote, "tovioclcompiler: target 0x%X, assembled for 0xA000\n", target);
        EXPECT_NE(notes.find(expectNote), std::string::npos) << notes;
        // Every tool's command line, the passes among them.
        for (const char* step : {"tovioclcompiler: run: /usr/bin/clang-14 -x cl -cl-std=CL1.2",
                                 "tovioclcompiler: run: /usr/bin/llvm-link-14 --only-needed",
                                 "tovioclcompiler: run: /usr/bin/opt-14 -passes=cgscc(inline),function(sroa,mem2reg,",
                                 "tovioclcompiler: run: /usr/bin/llvm-dis-14"})
            EXPECT_NE(notes.find(step), std::string::npos) << step << "\n" << notes;
        EXPECT_EQ(c.results[0], c.results[1]);
        const std::vector<uint8_t>& b = c.results[1];
        ASSERT_FALSE(b.empty()) << c.logs[1];
        EXPECT_EQ(u32(b, 28), 0u);  // buildStatus
        EXPECT_EQ(u32(b, 36), 4u);  // an executable
        EXPECT_EQ(u32(b, 40), 1u);  // OpenCL C 1.2: uniform work-groups
        std::vector<oclasm_test::WalkedKernel> ks = walk(b);
        ASSERT_EQ(ks.size(), 2u);
        EXPECT_EQ(ks[0].name, "vadd");
        EXPECT_EQ(ks[1].name, "sum");

        // qualifier, alignment, type qualifier, pointer, basic type, size, name, type name
        expectArguments(argumentsOf(b, ks[0]),
                        {
                            {1, F, 1, 1, 8, 8, "a", "float*"},  // global const float*: const, float_type
                            {1, F, 1, 1, 8, 8, "b", "float*"},
                            {1, F, 0, 1, 8, 8, "c", "float*"},
                            {8, F, 0, 0, 5, 4, "n", "int"},  // private int: int_type, 4 bytes
                        });
        // Buffers are UAVs 0-2 with their addresses at words 16, 18, 20; n is
        // word 22; 23 constant words in all.
        std::vector<Binding> bind = bindingsOf(b, ks[0]);
        ASSERT_EQ(bind.size(), 4u);
        const uint32_t cbNo[] = {16, 18, 20, 22}, resource[] = {5, 5, 5, F}, uSlot[] = {0, 1, 2, F};
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(bind[i].cbNo, cbNo[i]);
            EXPECT_EQ(bind[i].resourceType, resource[i]);
            EXPECT_EQ(bind[i].tSlot, F);
            EXPECT_EQ(bind[i].uSlot, uSlot[i]);
        }
        EXPECT_EQ(u32(b, bind[0].at + 72), 80u);  // a UAV record
        EXPECT_EQ(u32(b, bind[0].at + 80), 1u);   // one-dimensional
        EXPECT_EQ(bodyWord(b, ks[0], 68), "23");  // totalCBCnt
        EXPECT_EQ(bodyWord(b, ks[0], 16), "3");   // uSharpNum
        EXPECT_EQ(bodyWord(b, ks[0], 88), "0");   // SIMD32
        // The kernel's code was translated: more than one instruction and the
        // closing word (16 bytes each).
        EXPECT_GT(u32(b, ks[0].bodyBinding + 120), 32u);

        std::vector<ArgRecord> sum = argumentsOf(b, ks[1]);
        ASSERT_EQ(sum.size(), 3u);
        EXPECT_EQ(sum[0].name, "out");
        EXPECT_EQ(sum[0].typeQualifier, 2u);  // restrict
        EXPECT_EQ(sum[1].name, "in1");
        EXPECT_EQ(sum[1].typeQualifier, 3u);  // const restrict
        EXPECT_EQ(sum[2].typeName, "float*");
        // The compiled object comes along, behind its head.
        ASSERT_GT(c.objects[0].size(), 8u);
        EXPECT_EQ(u32(std::vector<uint8_t>(c.objects[0].begin(), c.objects[0].begin() + 8), 4), 3105u);
    }
    EXPECT_TRUE(leftovers().empty());
}

const char* const kFeatures =
    "__kernel __attribute__((reqd_work_group_size(16, 1, 1)))\n"
    "void first(__local float4* scratch, read_only image2d_t img, sampler_t smp, __constant int* table,\n"
    "           write_only image2d_t dst, float3 v) {\n"
    "    scratch[get_local_id(0)].y = table[0];\n"
    "    barrier(CLK_LOCAL_MEM_FENCE);\n"
    "}\n"
    "__kernel __attribute__((work_group_size_hint(8, 2, 1))) void second(__global uint* out) { out[0] = 1; }\n";

TEST_F(FrontEndTest, KernelAttributesAndArgumentKinds) {
    Recorder rec;
    ASSERT_EQ(build({kFeatures}, nullptr, rec), 0u) << rec.calls[0].logs[0];
    const std::vector<uint8_t>& b = rec.calls[0].results[0];
    std::vector<oclasm_test::WalkedKernel> ks = walk(b);
    ASSERT_EQ(ks.size(), 2u);
    EXPECT_EQ(u32(b, 40), 0u);  // OpenCL C 2.0 without -cl-uniform-work-group-size
    size_t attrib = ks[0].at + u32(b, ks[0].at + 20);
    EXPECT_EQ(u32(b, attrib + 4), 16u);  // reqd_work_group_size
    EXPECT_EQ(u32(b, attrib + 8), 1u);
    EXPECT_EQ(u32(b, attrib + 12), 1u);
    size_t body = ks[0].at + u32(b, ks[0].at + 24);
    EXPECT_EQ(u32(b, body + 4), 0u);  // localMemSize: no local variables of its own
    size_t attrib2 = ks[1].at + u32(b, ks[1].at + 20);
    EXPECT_EQ(u32(b, attrib2 + 4), F);                                                // a hint is no requirement
    EXPECT_EQ(rec.calls[0].logs[0].find("work-group size hint"), std::string::npos);  // a note, not a log line
    // Both kernels' code is translated (more than a NOP and the closing word).
    EXPECT_GT(u32(b, ks[0].bodyBinding + 120), 32u);
    EXPECT_GT(u32(b, ks[1].bodyBinding + 120), 32u);

    // qualifier, alignment, type qualifier, pointer, basic type, size, name, type name
    expectArguments(argumentsOf(b, ks[0]),
                    {
                        {4, F, 0, 1, 8, 8, "scratch", "float4*"},    // local, float_type
                        {0x11, F, 0, 0, 56, 8, "img", "image2d_t"},  // global read_only image2d_t
                        {8, F, 0, 0, 64, 8, "smp", "sampler_t"},     // private sampler_t
                        {2, F, 1, 1, 5, 8, "table", "int*"},         // constant const int*
                        {0x21, F, 0, 0, 56, 8, "dst", "image2d_t"},  // global write_only image2d_t
                        {8, F, 0, 0, 8, 16, "v", "float3"},          // a float3 takes 16 bytes
                    });
    // Words: scratch 16 (local size); img 17-23; smp 24; table 26-27 (two
    // aligned words); dst 28-36 (its UAV address, two aligned words, then its
    // seven information words); v 40-43 (four aligned words).
    std::vector<Binding> bind = bindingsOf(b, ks[0]);
    ASSERT_EQ(bind.size(), 6u);
    const uint32_t cbNo[] = {16, 17, 24, 26, 28, 40};
    const uint32_t resource[] = {F, 3, F, 5, 5, F};  // none, normal image, none, UAV, UAV, none
    const uint32_t tSlot[] = {F, 0, F, F, F, F};
    const uint32_t uSlot[] = {F, F, F, 0, 1, F};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bind[i].cbNo, cbNo[i]);
        EXPECT_EQ(bind[i].resourceType, resource[i]);
        EXPECT_EQ(bind[i].tSlot, tSlot[i]);
        EXPECT_EQ(bind[i].uSlot, uSlot[i]);
    }
    // The read image's information words: width 17 ... slice pitch 23.
    size_t img = bind[1].at;
    EXPECT_EQ(u32(b, img + 64), 80u);
    const uint32_t imageWords[] = {17, 18, 19, 20, 21, 22, 23};
    for (int w = 0; w < 7; ++w) EXPECT_EQ(u32(b, img + 80 + 4 * size_t(w)), imageWords[w]) << w;
    EXPECT_EQ(u32(b, bind[4].at + 80), 30u);  // the written image's width word, after its address
    // The sampler argument in sampler slot 0.
    EXPECT_EQ(bodyWord(b, ks[0], 4), "1");         // samplerInfoNum
    EXPECT_EQ(bodyWord(b, ks[0], 128 + 4), "2");   // argIndex
    EXPECT_EQ(bodyWord(b, ks[0], 128 + 8), "0");   // not declared by the kernel
    EXPECT_EQ(bodyWord(b, ks[0], 128 + 12), "0");  // sSharpIndex
    EXPECT_EQ(bodyWord(b, ks[0], 12), "1");        // one texture slot
    EXPECT_EQ(bodyWord(b, ks[0], 16), "2");        // two UAV slots
    EXPECT_EQ(bodyWord(b, ks[0], 68), "44");       // constant words
}

TEST_F(FrontEndTest, PipesAndValuesByTheirSizes) {
    Recorder rec;
    const char* src =
        "typedef struct { int a; float b[3]; } S;\n"
        "__kernel void k(write_only pipe int p, __global int* out, S s, char3 c, ulong u) { out[0] = (int)u; }\n";
    ASSERT_EQ(build({src}, "", rec), 0u) << rec.calls[0].logs[0];
    const std::vector<uint8_t>& b = rec.calls[0].results[0];
    std::vector<oclasm_test::WalkedKernel> ks = walk(b);
    ASSERT_EQ(ks.size(), 1u);
    std::vector<ArgRecord> args = argumentsOf(b, ks[0]);
    std::vector<Binding> bind = bindingsOf(b, ks[0]);
    ASSERT_EQ(args.size(), 5u);
    ASSERT_EQ(bind.size(), 5u);
    // qualifier, type qualifier, basic type, size, constant word, resource type, UAV slot
    const struct {
        uint32_t qualifier, typeQualifier, basicType, size, cbNo, resourceType, uSlot;
    } expect[] = {
        {0x21, 8, 63, 8, 16, 6, 0},  // global write_only pipe: a pipe on UAV 0, its index at word 16
        {1, 0, 5, 8, 18, 5, 1},      // global int*: UAV 1, address at words 18-19
        {8, 0, F, 16, 20, F, F},     // S by value: 16 bytes at words 20-23
        {8, 0, 1, 4, 24, F, F},      // char3: char_type, 4 bytes
        {8, 0, F, 8, 26, F, F},      // ulong at two aligned words
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(args[i].qualifier, expect[i].qualifier);
        EXPECT_EQ(args[i].typeQualifier, expect[i].typeQualifier);
        EXPECT_EQ(args[i].basicType, expect[i].basicType);
        EXPECT_EQ(args[i].basicTypeSize, expect[i].size);
        EXPECT_EQ(bind[i].cbNo, expect[i].cbNo);
        EXPECT_EQ(bind[i].resourceType, expect[i].resourceType);
        EXPECT_EQ(bind[i].uSlot, expect[i].uSlot);
    }
    EXPECT_EQ(u32(b, bind[0].at + 76), 108u);  // the pipe record after the UAV record
    EXPECT_EQ(u32(b, bind[0].at + 108), 16u);  // pipeInfoIndexCBNo
    EXPECT_EQ(bodyWord(b, ks[0], 60), "2");    // the pipe information on UAV 2
    EXPECT_EQ(bodyWord(b, ks[0], 16), "3");    // three UAV slots
    EXPECT_EQ(bodyWord(b, ks[0], 68), "28");   // constant words
}

// A kernel using what the translation does not carry fails its build: the
// log names the kernel, the construct and its source line, and no binary is
// handed back, so nothing runs with a body other than its own. A sampler
// the binary cannot describe (mirrored repeat) is refused before its code.
TEST_F(FrontEndTest, KernelsTheTranslationDoesNotCarryFailTheirBuild) {
    const struct {
        const char* source;
        std::vector<const char*> messages;
    } cases[] = {
        // No level of detail: the device lists no cl_khr_mipmap_image.
        {"__kernel void img(read_only image2d_t im, sampler_t s, __global float4* out) {\n"
         "    out[0] = read_imagef(im, s, (float2)(0, 0), 1.0f);\n}\n",
         {"kernel img: cannot translate", "read_imagef", "at line 2"}},
        {"__global int table[4];\n"
         "__kernel void ok(__global int* p) { p[0] = 1; }\n"
         "__kernel void wide(__global long* p, long v) {\n"
         "    p[get_global_id(0)] = (long)&table[1] + v;\n}\n",
         {"kernel wide: cannot translate the 64-bit operand i64 ptrtoint", "@table", "at line 4"}},
        // No record word names a sampler argument for the replay to bind (a
        // block takes the samplers its launcher declares).
        {"__kernel void parent(read_only image2d_t img, sampler_t s, __global float* out) {\n"
         "    enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(4),\n"
         "                   ^{ out[0] = read_imagef(img, s, (int2)(0, 0)).x; });\n}\n",
         {"kernel parent: cannot translate a sampler argument stored to memory", "at line 3"}},
        // The replay binds a block's kernel no pipe information, and a pipe
        // argument has no words that give its ring's address.
        {"__kernel void parent(__read_only pipe int p, __global int* out) {\n"
         "    enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1),\n"
         "                   ^{ int v; read_pipe(p, &v); out[0] = v; });\n}\n",
         {"kernel parent: cannot translate a pipe stored to memory (a block capturing one", "at line 3"}},
        // A launch completes with its children, which come after a capture
        // of its times.
        {"__kernel void parent(__global ulong* out) {\n"
         "    clk_event_t e;\n"
         "    enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(4), 0, NULL, &e,\n"
         "                   ^{ enqueue_kernel(get_default_queue(), 0, ndrange_1D(1), ^{ out[1] = 7; }); });\n"
         "    capture_event_profiling_info(e, CLK_PROFILING_COMMAND_EXEC_TIME, out);\n}\n",
         {"kernel parent: cannot translate capture_event_profiling_info in a program whose enqueued blocks enqueue",
          "at line 5"}},
        // The device lists no cl_khr_fp64: clang refuses the type by name.
        {"__kernel void d(__global float* p) {\n    double x = p[0];\n    p[1] = (float)(x * x);\n}\n",
         {"source.cl:2:5: error: use of type 'double' requires cl_khr_fp64 support"}},
        {"#pragma OPENCL EXTENSION cl_khr_int64_base_atomics : enable\n"
         "__global long total;\n"
         "__kernel void count(__global long* p, long v) {\n"
         "    p[0] = atom_add(&total, v);\n}\n",
         {"kernel count: cannot translate the 64-bit atomic", "outside a buffer argument at line 4"}},
        {"__kernel void m(read_only image2d_t img, __global float4* out) {\n"
         "  const sampler_t s = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_MIRRORED_REPEAT;\n"
         "  out[0] = read_imagef(img, s, (float2)(0, 0));\n}\n",
         {"mirrored repeat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Recorder rec;
        EXPECT_EQ(build({c.source}, "", rec), 3u);
        ASSERT_EQ(rec.calls.size(), 1u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(rec.calls[0].results[i].empty());
            for (const char* m : c.messages)
                EXPECT_NE(rec.calls[0].logs[i].find(m), std::string::npos) << m << "\n" << rec.calls[0].logs[i];
        }
    }
    EXPECT_TRUE(leftovers().empty());
}

// A program-scope array of structures: each field's bytes at its aligned
// place, the padding zero.
TEST_F(FrontEndTest, ProgramScopeStructuresKeepTheirLayout) {
    const char* src =
        "__constant struct { char c; int i; short s; } sa[2] = {{1, 2, 3}, {-4, 5, 6}};\n"
        "__kernel void k(__global int* out) { out[0] = sa[out[1]].i + sa[out[2]].s + sa[out[3]].c; }\n";
    Recorder rec;
    ASSERT_EQ(build({src}, "", rec), 0u) << rec.calls[0].logs[0];
    const std::vector<uint8_t>& b = rec.calls[0].results[0];
    ASSERT_EQ(u32(b, 60), 1u);   // gvMaxNum
    ASSERT_EQ(u32(b, 64), 24u);  // gvSize: two structures of 12 bytes
    const size_t data = 64 + 12;
    const uint32_t words[6] = {1, 2, 3, 0xFC, 5, 6};  // c (and padding), i, s, then the second
    for (uint32_t w = 0; w < 6; ++w) EXPECT_EQ(u32(b, data + 4 * w), words[w]) << w;
}

// Program-scope variables of the global address space become the binary's
// variables in the order clang defines them (zero-initialised ones last),
// each with its bytes; a pointer's value is its target's index and the
// byte offset, and it is marked as a pointer. Every kernel declares every
// variable: its address and size in constant words after the arguments.
TEST_F(FrontEndTest, ProgramScopeVariablesBecomeTheBinarysVariables) {
    const char* src =
        "__global char c = -3;\n"
        "__global int target[4] = {1, 2, 3, 4};\n"
        "__global uint zeros[2];\n"
        "__global float f = 1.5f;\n"
        "__global int* __global p = &target[2];\n"
        "__global long l = -2;\n"
        "__kernel void k(__global int* out) { out[0] = 1; }\n";
    Recorder rec;
    ASSERT_EQ(build({src}, "", rec), 0u) << rec.calls[0].logs[0];
    const std::vector<uint8_t>& b = rec.calls[0].results[0];
    ASSERT_EQ(u32(b, 44), 60u);  // gvOffsetInSection
    ASSERT_EQ(u32(b, 60), 6u);   // gvMaxNum
    // gvSize, gvDataOffset, gvIsPointer
    const uint32_t entries[6][3] = {
        {1, 0, 0},   // c
        {16, 1, 0},  // target
        {4, 17, 0},  // f
        {8, 21, 1},  // p
        {8, 29, 0},  // l
        {8, 37, 0},  // zeros, defined last by clang
    };
    for (uint32_t i = 0; i < 6; ++i)
        for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(u32(b, 64 + 12 * i + 4 * w), entries[i][w]) << i << " " << w;
    const size_t data = 64 + 12 * 6;
    EXPECT_EQ(b[data], 0xFD);                   // c
    EXPECT_EQ(u32(b, data + 1 + 8), 3u);        // target[2]
    EXPECT_EQ(u32(b, data + 17), 0x3FC00000u);  // 1.5f
    EXPECT_EQ(u32(b, data + 21), 8u);           // p: byte 8 ...
    EXPECT_EQ(u32(b, data + 25), 1u);           // ... of variable 1
    EXPECT_EQ(u32(b, data + 29), 0xFFFFFFFEu);  // l, low word
    EXPECT_EQ(u32(b, data + 37) | u32(b, data + 41), 0u);
    std::vector<oclasm_test::WalkedKernel> ks = walk(b);
    ASSERT_EQ(ks.size(), 1u);
    EXPECT_EQ(bodyWord(b, ks[0], 28), "6");  // gvNum
}

TEST_F(FrontEndTest, ASyntaxErrorFailsWithClangsMessage) {
    Recorder rec;
    EXPECT_EQ(build({"__kernel void k(__global int* p) {\n  p[0] = 1\n}\n"}, "", rec), 3u);
    ASSERT_EQ(rec.calls.size(), 1u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(rec.calls[0].results[i].empty());
        EXPECT_TRUE(rec.calls[0].objects[i].empty());
        EXPECT_NE(rec.calls[0].logs[i].find("source.cl:2:11: error: expected ';'"), std::string::npos)
            << rec.calls[0].logs[i];
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FrontEndTest, OptionsReachClangOrAreDroppedOrRefused) {
    const char* guarded =
        "#if WIDTH != 4\n#error no width\n#endif\n__kernel void k(__global int* p) { p[0] = WIDTH; }\n";
    Recorder ok;
    // The application's define, then the driver's own options.
    ASSERT_EQ(build({guarded},
                    "-D WIDTH=4 -cl-mad-enable  -funsafe-enable-buffer-sample-opt "
                    "-funsafe-enable-constant-memory-opt -max-crf-number=16 -D sin=native_sin -D cos=native_cos",
                    ok),
              0u)
        << ok.calls[0].logs[0];
    // The dropped options are the stand-in's note: in the log only when the
    // build fails.
    EXPECT_EQ(ok.calls[0].logs[0].find("not passed on"), std::string::npos) << ok.calls[0].logs[0];
    Recorder missing;
    EXPECT_EQ(build({guarded}, "-max-crf-number=16", missing), 3u);
    EXPECT_NE(missing.calls[0].logs[0].find("driver options not passed on: -max-crf-number=16\n"), std::string::npos)
        << missing.calls[0].logs[0];
    EXPECT_NE(missing.calls[0].logs[0].find("error: no width"), std::string::npos);

    // An unknown option refuses the call with the status of its entry point.
    oclfe::VersionTarget record{0x2000, 0xA000};
    const char* src[] = {kVectorAdd};
    Recorder rb, rc, rl;
    EXPECT_EQ(fe().build(&record, 2, devices_, 1, src, "-fbogus", 1, &Recorder::complete, program(), &rb), 7u);
    EXPECT_EQ(fe().compile(&record, 2, devices_, 1, src, "-cl-std=CL9.9", 1, 0, nullptr, nullptr, &Recorder::complete,
                           program(), &rc),
              8u);
    std::string object = "xxxxxxxxxxxx";
    const void* objects[] = {object.data()};
    uint32_t sizes[] = {uint32_t(object.size())};
    EXPECT_EQ(fe().link(&record, 2, devices_, 1, objects, sizes, "-D X=1", 1, &Recorder::complete, program(), &rl), 9u);
    for (Recorder* r : {&rb, &rc, &rl}) {
        ASSERT_EQ(r->calls.size(), 1u);  // the devices learn of it through the completion
        EXPECT_TRUE(r->calls[0].results[0].empty());
        EXPECT_NE(r->calls[0].logs[0].find("error: unsupported option "), std::string::npos);
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FrontEndTest, CompileTwoSourcesThenLink) {
    oclfe::VersionTarget record{0x2000, 0xA100};
    const char* first[] = {"#include \"defs/scale.h\"\n__kernel void scaled(__global float* p) { p[0] *= SCALE; }\n"};
    const char* headers[] = {"#define SCALE 2.0f\n"};
    const char* names[] = {"defs/scale.h"};
    const char* second[] = {"__kernel void plain(__global int* q, int v) { q[0] = v; }\n"};
    Recorder r1, r2;
    ASSERT_EQ(
        fe().compile(&record, 2, devices_, 1, first, "", 1, 1, headers, names, &Recorder::complete, program(), &r1), 0u)
        << r1.calls[0].logs[0];
    ASSERT_EQ(fe().compile(&record, 2, devices_, 1, second, nullptr, 1, 0, nullptr, nullptr, &Recorder::complete,
                           program(), &r2),
              0u);
    for (Recorder* r : {&r1, &r2}) {
        const Completed& c = r->calls[0];
        EXPECT_EQ(c.mode, 1u);
        EXPECT_TRUE(c.results[0].empty());
        ASSERT_GT(c.objects[0].size(), 16u);
        // The head the driver's bitcode test wants, then clang's own bitcode.
        std::vector<uint8_t> head(c.objects[0].begin(), c.objects[0].begin() + 12);
        EXPECT_EQ(u32(head, 0), 0xDEC04342u);
        EXPECT_EQ(u32(head, 4), 3105u);
        EXPECT_EQ(u32(head, 8), 0xDEC04342u);
        EXPECT_EQ(c.objects[1], c.objects[0]);
    }
    const void* objects[] = {r1.calls[0].objects[0].data(), r2.calls[0].objects[0].data()};
    uint32_t sizes[] = {uint32_t(r1.calls[0].objects[0].size()), uint32_t(r2.calls[0].objects[0].size())};
    Recorder linked;
    ASSERT_EQ(fe().link(&record, 2, devices_, 2, objects, sizes, "-cl-fast-relaxed-math", 1, &Recorder::complete,
                        program(), &linked),
              0u)
        << linked.calls[0].logs[0];
    const Completed& c = linked.calls[0];
    EXPECT_EQ(c.mode, 0u);
    std::vector<oclasm_test::WalkedKernel> ks = walk(c.results[0]);
    ASSERT_EQ(ks.size(), 2u);
    EXPECT_EQ(ks[0].name, "scaled");
    EXPECT_EQ(ks[1].name, "plain");
    EXPECT_EQ(argumentsOf(c.results[0], ks[1])[1].name, "v");
    EXPECT_EQ(u32(c.results[0], 36), 4u);  // an executable

    // A library, and a bare clang object that lacks the head.
    Recorder library;
    ASSERT_EQ(fe().link(&record, 1, devices_, 1, objects, sizes, "-create-library", 1, &Recorder::complete, program(),
                        &library),
              0u);
    EXPECT_EQ(u32(library.calls[0].results[0], 36), 2u);
    std::string bare = r2.calls[0].objects[0].substr(8);
    const void* bareObjects[] = {objects[0], bare.data()};
    uint32_t bareSizes[] = {sizes[0], uint32_t(bare.size())};
    Recorder refused;
    EXPECT_EQ(
        fe().link(&record, 2, devices_, 2, bareObjects, bareSizes, "", 1, &Recorder::complete, program(), &refused),
        5u);
    ASSERT_EQ(refused.calls.size(), 1u);
    EXPECT_TRUE(refused.calls[0].results[0].empty());
    EXPECT_NE(refused.calls[0].logs[0].find("object 1 is not a compiled object"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(FrontEndTest, IncludeNamesThatLeaveTheFolderAreRefused) {
    oclfe::VersionTarget record{0x2000, 0xA000};
    const char* src[] = {"#include \"h.h\"\n__kernel void k() {}\n"};
    const char* headers[] = {"int x;\n"};
    // A planted link in the temporary area is never followed.
    std::string victim = tmp_ + "/victim";
    { std::ofstream(victim) << "keep"; }
    ASSERT_EQ(symlink(victim.c_str(), (tmp_ + "/h.h").c_str()), 0);
    for (const char* name : {"../h.h", "/etc/h.h", "a/../../h.h", "", "./h.h", "a//h.h", "h\nh"}) {
        SCOPED_TRACE(name);
        const char* names[] = {name};
        Recorder rec;
        EXPECT_EQ(
            fe().compile(&record, 1, devices_, 1, src, "", 1, 1, headers, names, &Recorder::complete, program(), &rec),
            4u);
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_TRUE(rec.calls[0].objects[0].empty());
        EXPECT_NE(rec.calls[0].logs[0].find("is refused"), std::string::npos);
    }
    const char* names[] = {"h.h"};
    Recorder rec;
    EXPECT_EQ(
        fe().compile(&record, 1, devices_, 1, src, "", 1, 1, headers, names, &Recorder::complete, program(), &rec), 0u)
        << rec.calls[0].logs[0];
    std::ifstream in(victim);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    std::vector<std::string> left = leftovers();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"h.h", "victim"}));
}

TEST_F(FrontEndTest, LateCompletionRunsOnAThreadAfterTheCall) {
    setenv("VANTA_OCLC_ASYNC", "1", 1);
    Recorder sync, late, lateFailure;
    EXPECT_EQ(build({kVectorAdd}, "", sync, {0x2000, 0xA000}, 1), 0u);
    ASSERT_EQ(sync.calls.size(), 1u);  // a synchronous call completes inside it
    EXPECT_EQ(sync.calls[0].thread, std::this_thread::get_id());
    {
        std::unique_lock<std::mutex> hold(late.lock);  // holds the completion back until the call has returned
        EXPECT_EQ(build({kVectorAdd}, "", late, {0x2000, 0xA000}, 0), 0u);
        EXPECT_TRUE(late.calls.empty());
    }
    EXPECT_EQ(build({"broken"}, "", lateFailure, {0x2000, 0xA000}, 0), 0u);
    ASSERT_TRUE(late.waitFor(1));
    ASSERT_TRUE(lateFailure.waitFor(1));
    unsetenv("VANTA_OCLC_ASYNC");
    EXPECT_NE(late.calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(late.calls[0].results[0], sync.calls[0].results[0]);
    EXPECT_TRUE(lateFailure.calls[0].results[0].empty());
    EXPECT_NE(lateFailure.calls[0].logs[0].find("error:"), std::string::npos);
    // Without the setting a call that may complete late completes inside it.
    Recorder inside;
    EXPECT_EQ(build({kVectorAdd}, "", inside, {0x2000, 0xA000}, 0), 0u);
    EXPECT_EQ(inside.calls.size(), 1u);
    // The workers are gone with their folders once they have completed.
    for (int i = 0; i < 100 && !leftovers().empty(); ++i) usleep(10000);
    EXPECT_TRUE(leftovers().empty());
}

// Names and counts from clang's output are bounded before they enter the
// assembly text: a kernel that cannot be described fails its device.
TEST_F(FrontEndTest, KernelsTheTextCannotDescribeFail) {
    std::string many = "__kernel void wide(";
    for (int i = 0; i < 129; ++i) many += std::string(i ? ", " : "") + "int a" + std::to_string(i);
    many += ") {}\n";
    const struct {
        std::string source;
        const char* message;
    } cases[] = {
        {"__kernel void k$1(__global int* p) {}\n", "kernel name \"k$1\" cannot be described"},
        {"__kernel void k(__global int (*p)[4]) {}\n", "argument 0 has a name or type name (p, __global int[4]*)"},
        {many, "kernel wide has 129 arguments, more than 128"},
        {"typedef struct { int v[1100]; } Big;\n__kernel void k(Big b) {}\n",
         "the arguments need more than 1024 constant words"},
        {"__kernel void k(image2d_msaa_t m) {}\n", "is not supported"},
        // A pointer inside a structure.
        {"__global int t = 3;\ntypedef struct { int a; __global int* p; } S;\n__global S s = {1, &t};\n"
         "__kernel void k(__global int* o) { o[0] = s.a; }\n",
         "program-scope variable @s has an initialiser that cannot be described"},
        {"__global int a = 1, b = 2;\n__global int* __global q[2] = {&a, &b};\n"
         "__kernel void k(__global int* o) { o[0] = *q[1]; }\n",
         "program-scope variable @q has an initialiser that cannot be described"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Recorder rec;
        const char* src = c.source.c_str();
        EXPECT_EQ(build({src}, "-w", rec), 3u);
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_TRUE(rec.calls[0].results[0].empty());
        EXPECT_NE(rec.calls[0].logs[0].find(c.message), std::string::npos) << rec.calls[0].logs[0];
    }
}

// The assembly text is handed on as a C string: IR with a NUL byte inside a
// kernel body would describe kernels the assembled text no longer holds.
TEST(FrontEndIr, IrHoldingANulByteIsRefused) {
    std::string ir = "define spir_kernel void @k(i32 %0) {\n  ret void\n}\n";
    ir.insert(ir.find("ret"), 1, '\0');
    std::vector<oclfe::KernelDesc> kernels;
    std::vector<oclfe::GlobalVar> globals;
    std::string error;
    EXPECT_FALSE(oclfe::readKernels(ir, kernels, error));
    EXPECT_EQ(error, "the IR text holds a NUL byte");
    error.clear();
    EXPECT_FALSE(oclfe::readGlobals(ir, globals, error));
    EXPECT_EQ(error, "the IR text holds a NUL byte");
}

// Clang's IR as the front end reads it, with one instruction cut short:
// the kernel's code is refused with a reason, the translator never reads
// past the text.
TEST(FrontEndIr, CutShortInstructionsAreRefused) {
    const std::string head =
        "define dso_local spir_kernel void @k(float addrspace(1)* %0, i32 %1) !kernel_arg_addr_space !1 "
        "!kernel_arg_access_qual !2 !kernel_arg_type !3 !kernel_arg_base_type !3 !kernel_arg_type_qual !4 "
        "!kernel_arg_name !5 {\n"
        "  %3 = getelementptr inbounds float, float addrspace(1)* %0, i64 0\n";
    const std::string tail =
        "  ret void\n}\n"
        "!1 = !{i32 1, i32 0}\n!2 = !{!\"none\", !\"none\"}\n!3 = !{!\"float*\", !\"int\"}\n"
        "!4 = !{!\"\", !\"\"}\n!5 = !{!\"p\", !\"n\"}\n";
    std::vector<oclfe::KernelDesc> kernels;
    std::string error;
    ASSERT_TRUE(oclfe::readKernels(head + "  store float 1.0, float addrspace(1)* %3\n" + tail, kernels, error))
        << error;
    const std::vector<oclfe::ArgPlace> places = {{oclfe::ArgKind::GlobalPointer, 0, 1}, {oclfe::ArgKind::Value, 2, 0}};
    std::string code, why;
    ASSERT_TRUE(oclfe::translateKernelCode(head + "  store float 1.0, float addrspace(1)* %3\n" + tail, kernels[0],
                                           places, "K0_", code, why))
        << why;
    // Vector values used with more lanes than they were made with.
    const std::string fourLanes = "%4 = add <4 x i32> <i32 1, i32 2, i32 3, i32 4>, zeroinitializer\n  ";
    for (const std::string& line : std::vector<std::string>{
             "%4 = fadd", "br", "%4 = load", "store", "%4 = select", "%4 = fneg", "%4 = load float, float",
             "%4 = icmp slt i32", "br label",
             // Two blocks of one name: one label twice.
             "br label %4\n4:\n  br label %4\n4:", fourLanes + "%5 = add <8 x i32> zeroinitializer, %4",
             fourLanes + "%5 = icmp eq <8 x i32> zeroinitializer, %4",
             fourLanes + "%5 = select <8 x i1> zeroinitializer, <8 x i32> zeroinitializer, "
                         "<8 x i32> %4"}) {
        SCOPED_TRACE(line);
        code.clear();
        why.clear();
        EXPECT_FALSE(
            oclfe::translateKernelCode(head + "  " + line + "\n" + tail, kernels[0], places, "K0_", code, why));
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(FrontEndTest, BadCallsAndUnusedEntryPoints) {
    EXPECT_EQ(fe().rebuild(), 3u);
    EXPECT_EQ(fe().freeWrap(), 3u);
    Recorder rec;
    // An unknown target or version fails the devices through the completion.
    EXPECT_EQ(build({kVectorAdd}, "", rec, {0x2000, 0xB000}), 3u);
    EXPECT_EQ(build({kVectorAdd}, "", rec, {0x1300, 0xA000}), 3u);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_NE(rec.calls[0].logs[0].find("error: unknown target 0xB000"), std::string::npos);
    EXPECT_NE(rec.calls[1].logs[0].find("error: unknown OpenCL C version 0x1300"), std::string::npos);
    // Version 0 counts as 2.0.
    EXPECT_EQ(build({"__kernel void k(__global int* p) { int* q = p; }\n"}, "", rec, {0, 0xA000}), 0u);
    // Calls without what they need are refused without a completion.
    oclfe::VersionTarget record{0x2000, 0xA000};
    const char* src[] = {kVectorAdd};
    const char* nul[] = {nullptr};
    Recorder none;
    EXPECT_EQ(fe().build(nullptr, 1, devices_, 1, src, "", 1, &Recorder::complete, program(), &none), 3u);
    EXPECT_EQ(fe().build(&record, 0, devices_, 1, src, "", 1, &Recorder::complete, program(), &none), 3u);
    EXPECT_EQ(fe().build(&record, 1, devices_, 1, nul, "", 1, &Recorder::complete, program(), &none), 3u);
    EXPECT_EQ(fe().build(&record, 1, devices_, 1, src, "", 1, nullptr, program(), &none), 3u);
    EXPECT_EQ(
        fe().compile(&record, 1, devices_, 1, src, "", 1, 1, nullptr, nullptr, &Recorder::complete, program(), &none),
        4u);
    EXPECT_EQ(fe().link(&record, 1, devices_, 1, nullptr, nullptr, "", 1, &Recorder::complete, program(), &none), 5u);
    EXPECT_TRUE(none.calls.empty());
}

}  // namespace

}  // namespace oclc_test
