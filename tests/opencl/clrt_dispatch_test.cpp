// Kernel launches on the simulated device, for small kernels assembled from
// text: the command words a launch writes (each expected run written out
// with what it means), what a repeated or changed launch writes again, the
// instances a kernel's arguments choose, the register budget, and failures
// of the simulated kernel in the middle of a launch.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cl_program_fixture.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"
#include "core/services/mm.h"
#include "core/services/utl_instance_cache.h"
#include "opencl/runtime/clrt_kernel_state.h"
#include "opencl/runtime/clrt_sampler_state.h"
#include "opencl/runtime/clrt_svm_window.h"
#include "platform/heapfault/calloc_fault.h"

namespace {

using cltest::Bytes;

// A word of an expected run; kAny matches any value (GPU addresses).
struct W {
    uint32_t value;
    bool any = false;
};
const W kAny{0, true};

constexpr uint32_t kPacket = 0xB720001Du;  // dispatch header, high-priority ring

// Where a run of words occurs in words from `from` on; -1 when it does not.
int find(const std::vector<uint32_t>& words, const std::vector<W>& run, size_t from = 0) {
    for (size_t i = from; i + run.size() <= words.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < run.size() && match; ++k) match = run[k].any || words[i + k] == run[k].value;
        if (match) return int(i);
    }
    return -1;
}

// The runs, in this order.
void expectRuns(const std::vector<uint32_t>& words, const std::vector<std::vector<W>>& runs) {
    size_t at = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        const int found = find(words, runs[r], at);
        EXPECT_GE(found, 0) << "run " << r << " (first word " << std::hex << runs[r][0].value << ") not found in order";
        if (found >= 0) at = size_t(found) + runs[r].size();
    }
}

ClDeviceQueue* deviceQueueOf(cl_command_queue q) {
    return static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(q)->impl)->deviceQueue;
}

struct Submitted {
    std::vector<uint32_t> words;
    std::vector<QV_PATCH_ENTRY> patches;
    uint32_t count(uint32_t kind) const {
        uint32_t n = 0;
        for (const QV_PATCH_ENTRY& p : patches) n += p.kind == kind;
        return n;
    }
};

// The CPU's view of subresource 0 of a resource.
std::vector<uint8_t> resourceBytes(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, size_t n) {
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = r;
    lock.AccessFlags = RM_LOCK_READ_ONLY;
    lock.ModeFlags = rmIsCpuVisible(r) ? RM_LOCK_MODE_DIRECT : 0;
    lock.pAddress = &address;
    std::vector<uint8_t> out(n);
    if (rmLock_v7q(server, &lock) != CORE_OK || !address) {
        ADD_FAILURE() << "the resource does not lock";
        return out;
    }
    std::memcpy(out.data(), reinterpret_cast<const void*>(uintptr_t(address)), n);
    RMARG_UNLOCK_V7Q unlock{r, 0, RM_LOCK_READ_ONLY, lock.ModeFlags, 0};
    rmUnlock_v7q(server, &unlock);
    return out;
}

// The CPU's view of a runtime buffer, held until released.
class DeviceQueueLock {
public:
    DeviceQueueLock(ClDeviceQueue* queue, ClDeviceMem* m) : queue_(queue), lock_{m, CLRT_LOCK_READ, nullptr} {
        locked_ = clrtLockResource(queue->server, &lock_);
    }
    ~DeviceQueueLock() { release(); }
    const uint32_t* words() const {
        return locked_ ? reinterpret_cast<const uint32_t*>(lock_.cpu + lock_.record->offset) : nullptr;
    }
    void release() {
        if (locked_) clrtUnlockResource(queue_->server, &lock_);
        locked_ = false;
    }

private:
    ClDeviceQueue* queue_;
    ClrtLockRequest lock_;
    bool locked_ = false;
};

class ClrtDispatch : public cltest::ClProgramTest {
protected:
    void SetUp() override {
        ClProgramTest::SetUp();
        // The folder's tests record from the start; the submissions are read
        // here.
        simGpuSetRecording(1);
        queue = clCreateCommandQueueWithProperties(ctx, dev, nullptr, nullptr);
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override {
        for (cl_mem m : buffers) clReleaseMemObject(m);
        for (cl_kernel k : kernels) clReleaseKernel(k);
        for (cl_program p : programs) clReleaseProgram(p);
        if (queue) clReleaseCommandQueue(queue);
        ClProgramTest::TearDown();
    }

    cl_kernel kernelFrom(const std::string& text, const char* name) {
        const Bytes binary = cltest::assemble(text);
        EXPECT_FALSE(binary.empty()) << "the assembler refused the text";
        cl_program p = fromBinary(binary);
        if (!p) return nullptr;
        programs.push_back(p);
        EXPECT_EQ(clBuildProgram(p, 1, &dev, "", nullptr, nullptr), CL_SUCCESS);
        cl_int status = 1;
        cl_kernel k = clCreateKernel(p, name, &status);
        EXPECT_EQ(status, CL_SUCCESS);
        if (k) kernels.push_back(k);
        return k;
    }
    // A 2D image of the context, released with the fixture.
    cl_mem image2D(cl_mem_flags flags, const cl_image_format& format, size_t width, size_t height) {
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = width;
        desc.image_height = height;
        cl_int error = 1;
        cl_mem m = clCreateImage(ctx, flags, &format, &desc, nullptr, &error);
        EXPECT_EQ(error, CL_SUCCESS);
        if (m) buffers.push_back(m);
        return m;
    }
    // Data goes into host-visible memory: the simulated GPU copies nothing.
    cl_mem buffer(size_t size, const void* data = nullptr) {
        const cl_mem_flags flags = data ? CL_MEM_COPY_HOST_PTR | CL_MEM_ALLOC_HOST_PTR : CL_MEM_READ_WRITE;
        cl_mem m = clCreateBuffer(ctx, flags, size, const_cast<void*>(data), nullptr);
        if (m) buffers.push_back(m);
        return m;
    }
    // The words and patches of the submissions a finish sends.
    Submitted finish() {
        const uint32_t from = simGpuSubmissionCount();
        EXPECT_EQ(clFinish(queue), CL_SUCCESS);
        return submittedSince(from);
    }
    // The words and patches of the submissions from the from-th on.
    Submitted submittedSince(uint32_t from) {
        Submitted out;
        for (uint32_t i = from; i < simGpuSubmissionCount(); ++i) {
            SimGpuSubmission s{};
            if (simGpuSubmissionAt(i, &s) != 0) continue;
            const size_t base = out.words.size();
            out.words.insert(out.words.end(), s.words, s.words + s.length / 4);
            for (uint32_t p = 0; p < s.patchCount; ++p) {
                QV_PATCH_ENTRY e = s.patches[p];
                e.location += uint32_t(base * 4);
                out.patches.push_back(e);
            }
        }
        return out;
    }
    cl_int launch(cl_kernel k, size_t global, const size_t* local) {
        return clEnqueueNDRangeKernel(queue, k, 1, nullptr, &global, local, 0, nullptr, nullptr);
    }
    ClKernelDeviceState* stateOf(cl_kernel k) {
        auto* kernel = static_cast<ClKernel*>(reinterpret_cast<ClObjectHandle*>(k)->impl);
        return clrtKernelState(kernel, 0);
    }

    cl_command_queue queue = nullptr;
    std::vector<cl_program> programs;
    std::vector<cl_kernel> kernels;
    std::vector<cl_mem> buffers;
};

const char* kEmpty =
    ".globl _empty\n_empty:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 13\n"
    "argument_binding_info: total_argument_size: 0\n";

const char* kOneBuffer =
    ".globl _one\n_one:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "argument_binding_info: total_argument_size: 1\n"
    "arg_index: 0, address_qualifier: global, arg_name: a, arg_type_qualifier: 0, is_pointer: y, type: "
    "float_type, typename: float*, size: 8 bytes, in_memory: n, offset: 13\n";

const char* kConstantBuffer =
    ".globl _table\n_table:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "argument_binding_info: total_argument_size: 1\n"
    "arg_index: 0, address_qualifier: constant, arg_name: t, arg_type_qualifier: 1, is_pointer: y, type: "
    "int_type, typename: int*, size: 8 bytes, in_memory: n, offset: 13\n";

const char* kSampler =
    ".globl _smp\n_smp:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "argument_binding_info: total_argument_size: 1\n"
    "arg_index: 0, address_qualifier: private, arg_name: s, arg_type_qualifier: 0, is_pointer: n, "
    "type: sampler_t, typename: sampler_t, size: 4, in_memory: n, offset: 13\n"
    "sampler_size: 1\n"
    "arg_index: 0, sSlotIndex: 0, value: 4294967295\n";

TEST_F(ClrtDispatch, AKernelWithoutArgumentsWritesGeometryCodeAndPacket) {
    cl_kernel k = kernelFrom(kEmpty, "empty");
    ASSERT_NE(k, nullptr);
    const size_t local = 64;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    const Submitted s = finish();
    expectRuns(s.words, {
                            {
                                {0x41802202},  // masked block 3 register 8: the 3D pipe runs kernels
                                {0x00000001},
                                {0x0000001F},
                            },
                            {
                                {0x4184000D},  // block 3 registers 256-268: the 13 geometry words
                                {1},           // work dimension
                                {1},
                                {1},
                                {1},  // group counts
                                {64},
                                {1},
                                {1},  // local size
                                {0},
                                {0},
                                {0},  // global offset
                                {64},
                                {1},
                                {1},  // global size
                            },
                            {
                                {0x41818A02},  // masked register 0x62: (13 + 3) / 4 constant vectors << 9
                                {0x00000800},
                                {0x0003FE00},
                                {0x41819801},  // register 0x66: (13 + 7) / 8 x 2
                                {0x00000004},
                            },
                            {{0x95000000}},  // texture descriptors follow (none)
                            {
                                {0x41814A02},  // masked register 0x52: no UAV slots
                                {0x00000000},
                                {0x0000FF00},
                            },
                            {
                                {0x41815802},  // register 0x56: the code address
                                kAny,          // low 32 bits, patched with kind 40
                                kAny,          // high byte
                                {0x41816001},  // register 0x58: code size / 16
                                {0x00000002},
                                {0x91800000},  // instruction-cache invalidate, 3D pipe
                            },
                            {
                                {0x41807801},  // register 0x1E: local memory word
                                {0x00000000},
                                {0x41807602},  // masked register 0x1D: group word
                                {0x00022000},  // 2 threads, pattern 1 (rows), 32-wide
                                {0x003FF03F},
                                {0x4180D801},  // register 0x36: private word
                                {0x00000000},
                                {0x4180E001},  // register 0x38: private size word
                                {0x00000000},
                                {0x41802202},  // masked register 8: no denormals
                                {0x00000000},
                                {0x00000020},
                            },
                            {
                                {kPacket},
                                {64},
                                {1},
                                {1},  // global size
                                {64},
                                {1},
                                {1},  // local size
                                {0},
                                {0},
                                {0},  // global offset
                                {0},
                                {2},  // code size / 16
                                {0},
                                {0},
                            },
                        });
    EXPECT_EQ(s.count(40), 1u) << "the code allocation";
}

TEST_F(ClrtDispatch, OneBufferGoesIntoTheConstantWordsWithAnAddressPatch) {
    cl_kernel k = kernelFrom(kOneBuffer, "one");
    ASSERT_NE(k, nullptr);
    cl_mem b = buffer(4096);
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof b, &b), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 128, &local), CL_SUCCESS);
    const Submitted s = finish();
    expectRuns(s.words, {
                            {
                                {0x41840010},  // registers 256-271: every constant word
                                {1},
                                {4},
                                {1},
                                {1},  // group counts
                                {32},
                                {1},
                                {1},  // local size
                                {0},
                                {0},
                                {0},  // offset
                                {128},
                                {1},
                                {1},  // global size
                                kAny,
                                kAny,  // words 13, 14: the buffer's address
                                {0},
                            },
                            {
                                {0x41818A02},  // constant size: 4 vectors
                                {0x00000800},
                                {0x0003FE00},
                                {0x41819801},
                                {0x00000004},
                            },
                            {
                                {0x41843402},  // registers 269-270: the address, relocated
                                kAny,
                                kAny,
                            },
                            {{kPacket}, {128}, {1}, {1}, {32}, {1}, {1}},
                        });
    const int at = find(s.words, {{0x41843402}});
    ASSERT_GE(at, 0);
    bool patched = false;
    for (const QV_PATCH_ENTRY& p : s.patches) patched = patched || (p.kind == 55 && p.location == uint32_t(at + 1) * 4);
    EXPECT_TRUE(patched) << "kind 55 at the address word";
}

TEST_F(ClrtDispatch, AnSvmPointerBindsItsAllocationAtThePointersOffset) {
    cl_kernel k = kernelFrom(kOneBuffer, "one");
    ASSERT_NE(k, nullptr);
    auto* svm = static_cast<uint8_t*>(clSVMAlloc(ctx, CL_MEM_READ_WRITE, 4096, 0));
    ASSERT_NE(svm, nullptr);
    ASSERT_EQ(clSetKernelArgSVMPointer(k, 0, svm + 64), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 128, &local), CL_SUCCESS);
    const Submitted s = finish();
    const int at = find(s.words, {{0x41843402}});  // registers 269-270: the address, relocated
    ASSERT_GE(at, 0);
    bool patched = false;
    for (const QV_PATCH_ENTRY& p : s.patches)
        patched = patched || (p.kind == 65 && p.location == uint32_t(at + 1) * 4 && p.addressOffset == 64);
    EXPECT_TRUE(patched) << "kind 65 (an SVM kernel's address) at the address word, 64 bytes into the allocation";

    // A pointer inside its allocation and one at its start choose two
    // variants; each is found again.
    constexpr uint32_t kInsideAllocation = 1u << 18;
    ClKernelDeviceState* state = stateOf(k);
    EXPECT_NE(state->previousKey & kInsideAllocation, 0u);
    const uint32_t instances = state->instanceCount;
    for (int round = 0; round < 2; ++round) {
        for (const uint32_t offset : {0u, 64u}) {
            ASSERT_EQ(clSetKernelArgSVMPointer(k, 0, svm + offset), CL_SUCCESS);
            ASSERT_EQ(launch(k, 128, &local), CL_SUCCESS);
            EXPECT_EQ((state->previousKey & kInsideAllocation) != 0, offset != 0) << offset;
        }
    }
    EXPECT_EQ(state->instanceCount, instances + 1) << "the variant for the start, made once";
    finish();

    // An address in no SVM allocation means nothing to the GPU.
    uint8_t host[16] = {};
    ASSERT_EQ(clSetKernelArgSVMPointer(k, 0, host), CL_SUCCESS);
    const size_t global = 128;
    cl_event event = nullptr;
    EXPECT_EQ(clEnqueueNDRangeKernel(queue, k, 1, nullptr, &global, &local, 0, nullptr, &event), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(event, nullptr) << "no event handed out";
    EXPECT_EQ(clFinish(queue), CL_SUCCESS);
    clSVMFree(ctx, svm);
}

// A program-scope variable of 8 bytes, {1, 2}: its address and size in
// constant words 13-15; the second through a UAV slot.
const char* kGlobals =
    ".globl _gv\n_gv:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "argument_binding_info: total_argument_size: 0\n"
    "uav_image_totalsize: 2\n"
    "gv_index: 0, gvBaseCBNo: 13, gvMemSize: 0\n"
    "gv_index: 1, gvBaseCBNo: 0xFFFFFFFF, gvMemSize: 0, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 3, bFFC_En: y, "
    "resourceType: 1DUntypedUAV, uPixelStride: 4\n"
    ".section .rodata\n"
    ".gv_index: 0\n.size 8\ndata4 1\ndata4 2\n"
    ".gv_index: 1\n.size 4\ndata4 3\n";

TEST_F(ClrtDispatch, ProgramScopeVariablesGetTheirMemoryOnceWithTheirData) {
    cl_kernel k = kernelFrom(kGlobals, "gv");
    ASSERT_NE(k, nullptr);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    const Submitted s = finish();
    const int all = find(s.words, {{0x41840010}});  // registers 256-271: every constant word
    ASSERT_GE(all, 0);
    EXPECT_EQ(s.words[size_t(all) + 1 + 15], 8u) << "word 15: the variable's size";
    const int at = find(s.words, {{0x41843402}});  // registers 269-270: the address, relocated
    ASSERT_GE(at, 0);
    bool patched = false;
    for (const QV_PATCH_ENTRY& p : s.patches) patched = patched || (p.kind == 55 && p.location == uint32_t(at + 1) * 4);
    EXPECT_TRUE(patched) << "kind 55 at the address word";

    auto* kernel = static_cast<ClKernel*>(reinterpret_cast<ClObjectHandle*>(k)->impl);
    ASSERT_EQ(kernel->program->globalCount, 2u);
    ClKernelDeviceState* state = stateOf(k);
    for (uint32_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        auto* memory = static_cast<ClDeviceMem*>(kernel->program->globals[g].deviceResource);
        ASSERT_NE(memory, nullptr);
        ClrtLockRequest lock{memory, CLRT_LOCK_READ, nullptr};
        ASSERT_TRUE(clrtLockResource(deviceQueueOf(queue)->server, &lock));
        uint32_t words[2] = {};
        std::memcpy(words, lock.cpu + memory->offset, g == 0 ? 8 : 4);
        clrtUnlockResource(deviceQueueOf(queue)->server, &lock);
        EXPECT_EQ(words[0], g == 0 ? 1u : 3u) << "the initial data";
        if (g == 0) {
            EXPECT_EQ(words[1], 2u);
        }
    }
    EXPECT_EQ(state->uavSlots[3].resource,
              static_cast<ClDeviceMem*>(kernel->program->globals[1].deviceResource)->resource)
        << "the second variable's UAV slot";

    // A second launch keeps the memory.
    void* first = kernel->program->globals[0].deviceResource;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    finish();
    EXPECT_EQ(kernel->program->globals[0].deviceResource, first);
}

// A pointer variable (variable 1) whose value is the symbol given: its
// memory gets the target's address once, ahead of the first launch that
// uses it; a value that names no variable, or a place past the end of
// one, or a variable too small for a pointer, fails the launch.
TEST_F(ClrtDispatch, PointerVariablesGetTheirTargetsAddressOnce) {
    const struct {
        const char* data;  // the pointer variable's size and value
        cl_int status;
        uint32_t offset;  // the byte of variable 0 it points at
    } cases[] = {
        {".size 8\ndata8 _t+4\n", CL_SUCCESS, 4},  // one past the end
        {".size 8\ndata8 _t+0\n", CL_SUCCESS, 0},
        {".size 8\ndata8 _t+8\n", CL_OUT_OF_RESOURCES, 0},  // past the end
        {".size 8\ndata8 _z+0\n", CL_OUT_OF_RESOURCES, 0},  // the place of a name without a variable
        {".size 4\ndata8 _t+0\n", CL_OUT_OF_RESOURCES, 0},  // no room for an address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const std::string text = std::string(
                                     ".globl _pv\n_pv:\nNOP\n.section .opencl_driver_data\n"
                                     "constant_buffer_size: 16\n"
                                     "argument_binding_info: total_argument_size: 0\n"
                                     "uav_image_totalsize: 2\n"
                                     "gv_index: 0, gvBaseCBNo: 0xFFFFFFFF, gvMemSize: 0\n"
                                     "gv_index: 1, gvBaseCBNo: 13, gvMemSize: 0\n"
                                     ".section .data\n"
                                     ".globl _t\n.gv_index: 0\n.size 4\ndata4 7\n"
                                     ".globl _y\n.globl _z\n"
                                     ".globl _p\n.gv_index: 1\n") +
                                 c.data;
        cl_kernel k = kernelFrom(text, "pv");
        ASSERT_NE(k, nullptr);
        const size_t local = 32;
        ASSERT_EQ(launch(k, 64, &local), c.status);
        const Submitted s = finish();
        auto* kernel = static_cast<ClKernel*>(reinterpret_cast<ClObjectHandle*>(k)->impl);
        if (c.status != CL_SUCCESS) {
            EXPECT_EQ(kernel->program->globals[1].relocated, 0u);
            clReleaseKernel(k);
            continue;
        }
        // 64-bit write: the variable's address (patched), its high byte, the
        // target's address plus the offset (patched), its high word.
        const int at = find(s.words, {{0x80000064}, kAny, kAny, kAny, kAny});
        ASSERT_GE(at, 0);
        const auto* variable = static_cast<ClDeviceMem*>(kernel->program->globals[1].deviceResource);
        const auto* target = static_cast<ClDeviceMem*>(kernel->program->globals[0].deviceResource);
        ASSERT_TRUE(variable && target);
        const uint64_t targetAddress = target->resource->pAllocation[0].desc.gpuAddress + c.offset;
        EXPECT_EQ(s.words[size_t(at) + 1], uint32_t(variable->resource->pAllocation[0].desc.gpuAddress));
        EXPECT_EQ(s.words[size_t(at) + 3], uint32_t(targetAddress));
        EXPECT_EQ(s.words[size_t(at) + 4], uint32_t(targetAddress >> 32));
        int patches = 0;
        for (const QV_PATCH_ENTRY& p : s.patches) {
            if (p.kind != 55) continue;
            if (p.location == uint32_t(at + 1) * 4) {
                ++patches;
                EXPECT_EQ(p.addressOffset, 0u);
            }
            if (p.location == uint32_t(at + 3) * 4) {
                ++patches;
                EXPECT_EQ(p.addressOffset, c.offset);
            }
        }
        EXPECT_EQ(patches, 2) << "both addresses patched";
        ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
        EXPECT_LT(find(finish().words, {{0x80000064}, {s.words[size_t(at) + 1]}, kAny, {uint32_t(targetAddress)}}), 0)
            << "relocated only once";
        clReleaseKernel(k);
    }
}

// A kernel that calls printf with the format "x=%d\n".
const char* kPrintf =
    ".globl _pr\n_pr:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "argument_binding_info: total_argument_size: 0\n"
    "PrintfBuffer_uSlotIndex: 5\n"
    ".section .rodata\n"
    "L_.str\n.size 6\ndata1 0x78\ndata1 0x3D\ndata1 0x25\ndata1 0x64\ndata1 0x0A\ndata1 0\n";

TEST_F(ClrtDispatch, APrintfKernelGetsItsBufferAndIsWaitedForBeforeItsOutput) {
    cl_kernel k = kernelFrom(kPrintf, "pr");
    ASSERT_NE(k, nullptr);
    ClKernelDeviceState* state = stateOf(k);
    const ClPrintfInfo* info = state->bodyBinding->printfInfo;
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->prfFmtNum, 1u);
    EXPECT_STREQ(info->formats[0], "x=%d\n");
    ClDeviceQueue* dq = deviceQueueOf(queue);
    const uint64_t fence = dq->fenceCount;
    const size_t global[2] = {16, 16}, local[2] = {8, 8};
    ASSERT_EQ(clEnqueueNDRangeKernel(queue, k, 2, nullptr, global, local, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_GT(dq->fenceCount, fence) << "the launch is waited for before its records are read";
    ASSERT_NE(info->buffer, nullptr);
    EXPECT_EQ(info->buffer->size, 16u * 16 * 128) << "128 bytes per work-item";
    EXPECT_EQ(state->uavSlots[5].resource, info->buffer->resource);
    finish();
    // 2^25 + 16,384 work-items need 4 GiB and 2 MiB, more than the largest
    // allocation: refused, though the low 32 bits of that size are small.
    const ClDeviceMem* kept = info->buffer;
    const size_t huge[2] = {16384, 2049}, local16[2] = {16, 1};
    EXPECT_EQ(clEnqueueNDRangeKernel(queue, k, 2, nullptr, huge, local16, 0, nullptr, nullptr), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(info->buffer, kept) << "no buffer made for it";
    finish();
}

// The application that reads printf output from a file gets it from a thread
// of the launch's own, once the launch's event has completed; without the
// file the output still reaches standard output. The test holds the API
// mutex over the launch and the records it writes for the GPU, so the thread
// can only read them after that.
TEST_F(ClrtDispatch, PrintfOfTheFileApplicationIsWrittenByAThreadOnceTheEventIsComplete) {
    cl_kernel k = kernelFrom(kPrintf, "pr");
    ASSERT_NE(k, nullptr);
    ClKernelDeviceState* state = stateOf(k);
    const ClPrintfInfo* info = state->bodyBinding->printfInfo;
    ASSERT_NE(info, nullptr);
    ClDeviceQueue* dq = deviceQueueOf(queue);
    const uint32_t app = dq->core->appId;
    dq->core->appId = CLRT_APP_TEST_PRINTF;
    sim.makeDir("/tmp/");
    constexpr char kOld[] = "old text, cut by the thread";
    struct Case {
        const char* file;  // planted with old text; none: no file
        bool link;         // planted as a link to another file instead
        const char* inFile;
        const char* onStdout;
        bool queueFails;  // the queue fails after the launch ran
    } cases[] = {
        {"/tmp/tmpfileA1", false, "x=7\n", "", false},
        {nullptr, false, nullptr, "x=7\n", false},
        // Someone else's link in /tmp is never written through.
        {"/tmp/tmpfileL1", true, kOld, "x=7\n", false},
        // A launch that ran keeps its output whatever fails after it.
        {"/tmp/tmpfileF1", false, "x=7\n", "", true},
    };
    // Any simulated file will do as the link's target.
    sim.makeDir("/data/");
    const std::string linked = "/data/kept";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        if (c.link) {
            sim.writeFile(linked, kOld);
            ASSERT_EQ(symlink(sim.hostPath(linked).c_str(), sim.hostPath(c.file).c_str()), 0);
        } else if (c.file) {
            sim.writeFile(c.file, kOld);
        }
        testing::internal::CaptureStdout();
        cl_event event = nullptr;
        const size_t global = 4, local = 4;
        cliApiMutexLock();
        const cl_int status = cliEnqueueKernelCommon(CL_COMMAND_NDRANGE_KERNEL, queue, k, 1, nullptr, &global, &local,
                                                     0, nullptr, &event);
        EXPECT_EQ(info->buffer, nullptr) << "the thread owns the launch's buffer";
        // One record as the GPU writes it: format 0 with one 32-bit value.
        RM_RESOURCE_V7Q* r = state->uavSlots[5].resource;
        uint64_t size = 0;
        auto* words =
            r ? static_cast<uint32_t*>(simGpuAllocationMemory(r->pAllocation[0].hAllocation->id, &size)) : nullptr;
        if (words && size >= 20) {
            const uint32_t record[] = {16, 0, 1, 4, 7};
            std::memcpy(words, record, sizeof record);
        }
        const uint32_t health = dq->health;
        if (c.queueFails) dq->health = CLRT_QUEUE_FAILED;
        cliApiMutexUnlock();
        ASSERT_EQ(status, CL_SUCCESS);
        ASSERT_NE(words, nullptr);
        if (!c.queueFails) {
            ASSERT_EQ(clWaitForEvents(1, &event), CL_SUCCESS);
            finish();
        }
        // Destroying the event joins the thread.
        ASSERT_EQ(clReleaseEvent(event), CL_SUCCESS);
        for (int i = 0; i < 500 && c.file && !c.link && sim.readFile(c.file) != c.inFile; ++i) usleep(10000);
        // The failed queue's commands hold their events: the thread may
        // only be done now.
        dq->health = health;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.onStdout);
        if (c.file) {
            EXPECT_EQ(sim.readFile(c.file), c.inFile);
            ASSERT_EQ(std::remove(sim.hostPath(c.file).c_str()), 0);
        }
        if (c.link) {
            ASSERT_EQ(std::remove(sim.hostPath(linked).c_str()), 0);
        }
    }
    dq->core->appId = app;
}

// A kernel with a buffer, a program-scope variable and printf: its first
// launch makes GPU memory and locks it at several steps.
const char* kEverything =
    ".globl _all\n_all:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 20\n"
    "argument_binding_info: total_argument_size: 1\n"
    "arg_index: 0, address_qualifier: global, arg_name: a, arg_type_qualifier: 0, is_pointer: y, type: "
    "float_type, typename: float*, size: 8 bytes, in_memory: n, offset: 13\n"
    "uav_image_totalsize: 1\n"
    "gv_index: 0, gvBaseCBNo: 15, gvMemSize: 0\n"
    "PrintfBuffer_uSlotIndex: 5\n"
    ".section .rodata\n"
    ".gv_index: 0\n.size 4\ndata4 9\n"
    "L_.str\n.size 3\ndata1 0x68\ndata1 0x0A\ndata1 0\n";

TEST_F(ClrtDispatch, EachAllocationAndLockOfALaunchFailingReportsAndTheNextLaunchWorks) {
    cl_mem b = buffer(256);
    const size_t local = 32;
    // How often a clean first launch allocates and locks.
    cl_kernel clean = kernelFrom(kEverything, "all");
    ASSERT_NE(clean, nullptr);
    ASSERT_EQ(clSetKernelArg(clean, 0, sizeof b, &b), CL_SUCCESS);
    const char* operations[] = {"qvCreateAllocation", "qvBoMap"};
    uint32_t calls[2] = {simGpuCallsOf(operations[0]), simGpuCallsOf(operations[1])};
    ASSERT_EQ(launch(clean, 64, &local), CL_SUCCESS);
    for (int o = 0; o < 2; ++o) calls[o] = simGpuCallsOf(operations[o]) - calls[o];
    finish();
    EXPECT_GE(calls[0], 2u) << "the variable's memory and the printf buffer";
    for (int o = 0; o < 2; ++o) {
        for (uint32_t n = 1; n <= calls[o]; ++n) {
            SCOPED_TRACE(std::string(operations[o]) + " " + std::to_string(n));
            cl_kernel k = kernelFrom(kEverything, "all");
            ASSERT_NE(k, nullptr);
            ASSERT_EQ(clSetKernelArg(k, 0, sizeof b, &b), CL_SUCCESS);
            simGpuFailCall(operations[o], n, -12);
            const cl_int status = launch(k, 64, &local);
            EXPECT_LT(status, 0) << "the launch reports the failure";
            finish();
            EXPECT_EQ(launch(k, 64, &local), CL_SUCCESS) << "the next launch makes what is missing";
            finish();
        }
    }
}

TEST_F(ClrtDispatch, RepeatedAndChangedLaunches) {
    cl_kernel k = kernelFrom(kOneBuffer, "one");
    ASSERT_NE(k, nullptr);
    cl_mem first = buffer(256), second = buffer(256);
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof first, &first), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    // Unchanged: only the mode header, the packet and the fence again.
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    Submitted s = finish();
    EXPECT_EQ(s.count(55), 1u + 1u) << "one address patch and the finish's fence";
    EXPECT_EQ(s.count(40), 1u) << "the code address once";
    const int p1 = find(s.words, {{kPacket}});
    ASSERT_GE(p1, 0);
    const int p2 = find(s.words, {{kPacket}}, size_t(p1) + 1);
    ASSERT_GT(p2, p1);
    // The mode header and the external-fence mode right before the packet.
    EXPECT_EQ(find(s.words,
                   {
                       {0x41802202},  // masked block 3 register 8: kernels on the 3D pipe
                       {0x00000001},
                       {0x0000001F},
                       {0x45004202},  // masked block 10 register 0x10: external fences
                       {0x00000002},
                       {0x00000003},
                       {kPacket},
                   },
                   size_t(p1) + 14),
              p2 - 6);
    for (int w = p1 + 14; w < p2; ++w) EXPECT_NE(s.words[size_t(w)] & 0xFFFC0000u, 0x41840000u) << "constant write";

    // A changed argument writes its words and its patch again.
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof second, &second), CL_SUCCESS);
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    s = finish();
    const int q1 = find(s.words, {{kPacket}});
    const int changed = find(s.words, {{0x41843402}, kAny, kAny}, size_t(q1) + 1);
    EXPECT_GT(changed, q1) << "the second launch relocates the new buffer";
}

TEST_F(ClrtDispatch, APromotedConstantBufferLandsAtWord64) {
    cl_kernel k = kernelFrom(kConstantBuffer, "table");
    ASSERT_NE(k, nullptr);
    std::vector<uint32_t> table(256);
    for (uint32_t i = 0; i < 256; ++i) table[i] = 0x1000 + i;
    cl_mem b = buffer(1024, table.data());
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof b, &b), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 32, &local), CL_SUCCESS);
    const Submitted s = finish();
    std::vector<W> run = {{0x41850020}};  // registers 320-351: words 64-95
    for (uint32_t i = 0; i < 32; ++i) run.push_back({0x1000 + i});
    std::vector<W> last = {{0x41888020}};  // registers 544-575: words 288-319
    for (uint32_t i = 224; i < 256; ++i) last.push_back({0x1000 + i});
    expectRuns(s.words, {run,
                         last,
                         {
                             {0x41818A02},  // constant size: 320 words, 80 vectors << 9
                             {0x0000A000},
                             {0x0003FE00},
                         }});
    const int args = find(s.words, {{0x41840020}});  // registers 256-287
    ASSERT_GE(args, 0);
    EXPECT_EQ(s.words[size_t(args) + 1 + 13], 1024u) << "the argument word holds the buffer's size";
    EXPECT_EQ(s.count(55), 1u) << "no address patch, only the finish's fence";
}

TEST_F(ClrtDispatch, ASamplerArgumentFillsItsSlot) {
    cl_kernel k = kernelFrom(kSampler, "smp");
    ASSERT_NE(k, nullptr);
    cl_sampler sampler = clCreateSampler(ctx, CL_FALSE, CL_ADDRESS_CLAMP, CL_FILTER_LINEAR, nullptr);
    ASSERT_NE(sampler, nullptr);
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof sampler, &sampler), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 32, &local), CL_SUCCESS);
    const Submitted s = finish();
    expectRuns(s.words, {{
                             // Block 10 registers 1024-1027: sampler slot 0 behind the
                             // 128 texture slots of the compute stage's first window.
                             {0x45100004},
                             {0x08000000},  // unnormalised coordinates
                             {0x00DB0000},  // clamp in the three address fields
                             {0x00000000},
                             {0x14000000},  // linear filtering in both fields
                         },
                         {{0x45004C01}, {0x2080}},    // the sampler window: 32 slots from 128
                         {{0x45004801}, {0x8000}}});  // the texture window: 128 slots from 0
    const int run = find(s.words, {{0x41840010}});
    ASSERT_GE(run, 0);
    EXPECT_EQ(s.words[size_t(run) + 1 + 13], 1u) << "the argument word: linear filtering, not normalised";
    EXPECT_EQ(clReleaseSampler(sampler), CL_SUCCESS);
}

const char* kHeavy =
    ".globl _heavy\n_heavy:\nNOP\n.section .opencl_driver_data\n"
    "total_crf_size: 128\n"
    "constant_buffer_size: 13\n"
    "argument_binding_info: total_argument_size: 0\n";

const char* kTooHeavy =
    ".globl _huge\n_huge:\nNOP\n.section .opencl_driver_data\n"
    "total_crf_size: 600\n"
    "argument_binding_info: total_argument_size: 0\n";

TEST(ClrtThreadBudget, LimitOfEachRegisterSize) {
    struct Case {
        uint64_t crf, threadMode;
        uint32_t limit;
    } cases[] = {
        {40, 0, 24},  // U = 10: 4 x (64 / 10)
        {64, 0, 16},  // U = 16
        {40, 1, 12},  // U = 20 with 64-wide threads
        {0, 0, 32},   // no registers: the most a group may have
        {12, 0, 32},  // U = 4: 64, held at 32
        {600, 0, 0},  // U = 150 > 64: no group size fits
    };
    for (const Case& c : cases)
        EXPECT_EQ(clrtThreadLimit(c.crf, c.threadMode), c.limit) << c.crf << " " << c.threadMode;
}

TEST_F(ClrtDispatch, AGroupPastTheRegisterBudgetIsHalvedAndOneThatCannotFitIsRefused) {
    cl_kernel k = kernelFrom(kHeavy, "heavy");
    ASSERT_NE(k, nullptr);
    const size_t local = 512;
    ASSERT_EQ(launch(k, 1024, &local), CL_SUCCESS);
    const Submitted s = finish();
    // U = 32, limit 8; 512 work-items in rows are 16 threads: halved to 256.
    expectRuns(s.words, {{
                             {0x41840008},  // registers 256-263 again
                             {1},           // work dimension, unchanged
                             {4},
                             {1},
                             {1},  // groups: 1024 / 256
                             {256},
                             {1},
                             {1},  // the halved local size
                             {0},  // word 7, unchanged
                         },
                         {{kPacket}, {1024}, {1}, {1}, {256}, {1}, {1}}});
    cl_kernel huge = kernelFrom(kTooHeavy, "huge");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(launch(huge, 64, nullptr), CL_OUT_OF_RESOURCES);
    const Submitted none = finish();
    EXPECT_EQ(find(none.words, {{kPacket}}), -1) << "nothing dispatched";
}

TEST_F(ClrtDispatch, ArgumentsChooseInstancesAndVariantsAreKeptUntilTheLimit) {
    cl_kernel k = kernelFrom(kConstantBuffer, "table");
    ASSERT_NE(k, nullptr);
    ClKernelDeviceState* state = stateOf(k);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->instanceCount, 1u) << "the base instance";
    const uint32_t base = state->baseKey;
    EXPECT_NE(base & (1u << 2), 0u) << "constant promotion is on by default";
    // 256 words fit the promotion, 512 do not: two keys, alternately.
    std::vector<uint32_t> data(512, 7);
    cl_mem small = buffer(1024, data.data()), large = buffer(2048, data.data());
    const size_t local = 32;
    for (int round = 0; round < 2; ++round) {
        for (cl_mem m : {small, large}) {
            ASSERT_EQ(clSetKernelArg(k, 0, sizeof m, &m), CL_SUCCESS);
            ASSERT_EQ(launch(k, 32, &local), CL_SUCCESS);
            const uint32_t key = state->previousKey;
            EXPECT_EQ(key == base, m == small) << "round " << round;
            EXPECT_EQ(state->bodyBinding->totalCBCnt == CLRT_PROMOTED_CONST_WORDS, m == small);
        }
        EXPECT_EQ(state->instanceCount, 2u) << "the second variant is made once, then found";
    }
    finish();

    // A cache full of other keys: a new key forgets every variant but the
    // base one, the list and the memory together, and is made.
    for (uint32_t i = 0; state->instanceCount < CLRT_MAX_INSTANCES; ++i) {
        const uint32_t key = 0x80000000u | i;
        uint32_t index = 0;
        ASSERT_EQ(utlLookupInstance(state->instanceCache, &key, &index), uint32_t(UTL_INSTANCE_NEW));
        static_cast<ClKernelInstance*>(utlGetInstance(state->instanceCache, index))->key = key;
        auto* node = static_cast<ClInstanceNode*>(std::calloc(1, sizeof(ClInstanceNode)));
        node->index = index;
        node->next = state->instanceList;
        state->instanceList = node;
        ++state->instanceCount;
    }
    // Groups of 8 x 2 run with linear threads (pattern 0): a key of its own.
    const size_t global2[2] = {32, 2}, local2[2] = {8, 2};
    ASSERT_EQ(clEnqueueNDRangeKernel(queue, k, 2, nullptr, global2, local2, 0, nullptr, nullptr), CL_SUCCESS)
        << "a fresh variant past the limit";
    EXPECT_NE(state->previousKey & (1u << 14), 0u) << "the linear-pattern bit";
    EXPECT_EQ(state->instanceCount, 2u) << "the base instance and the new one";
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof small, &small), CL_SUCCESS);
    ASSERT_EQ(launch(k, 32, &local), CL_SUCCESS);
    EXPECT_EQ(state->previousKey, base) << "the base instance survived";
    finish();
}

// A new key in a full cache makes the cache anew with the base instance
// alone. Every allocation of that step fails once: whatever the cache still
// holds stays on the instance list, which alone lets it be freed.
TEST_F(ClrtDispatch, AVariantPastTheLimitLosesNoInstanceWhenMemoryRunsOut) {
    cl_kernel k = kernelFrom(kConstantBuffer, "table");
    ASSERT_NE(k, nullptr);
    ClKernelDeviceState* state = stateOf(k);
    ASSERT_NE(state, nullptr);
    std::vector<uint32_t> data(512, 7);
    cl_mem small = buffer(1024, data.data());
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof small, &small), CL_SUCCESS);
    const size_t local = 32, global2[2] = {32, 2}, local2[2] = {8, 2};
    for (uint32_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // The base instance back in place, then the cache filled up.
        ASSERT_EQ(launch(k, 32, &local), CL_SUCCESS);
        for (uint32_t i = 0; state->instanceCount < CLRT_MAX_INSTANCES; ++i) {
            const uint32_t key = 0x80000000u | i;
            uint32_t index = 0;
            ASSERT_EQ(utlLookupInstance(state->instanceCache, &key, &index), uint32_t(UTL_INSTANCE_NEW));
            static_cast<ClKernelInstance*>(utlGetInstance(state->instanceCache, index))->key = key;
            auto* node = static_cast<ClInstanceNode*>(std::calloc(1, sizeof(ClInstanceNode)));
            node->index = index;
            node->next = state->instanceList;
            state->instanceList = node;
            ++state->instanceCount;
        }
        vantaCallocFailAt(nth);
        clEnqueueNDRangeKernel(queue, k, 2, nullptr, global2, local2, 0, nullptr, nullptr);
        const bool failed = vantaCallocFailed() != 0;
        vantaCallocFailAt(0);
        const uint32_t cached = state->instanceCache ? state->instanceCache->liveCount : 0;
        EXPECT_EQ(cached, state->instanceCount) << "every cached instance is listed";
        finish();
        if (!failed) break;
    }
}

// Two buffers written through UAV slots 3 and 1, in that order.
const char* kUavSlotsDown =
    ".globl _down\n_down:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 17\n"
    "argument_binding_info: total_argument_size: 2\n"
    "arg_index: 0, address_qualifier: global, arg_name: a, arg_type_qualifier: 0, is_pointer: y, type: "
    "int_type, typename: int*, size: 8 bytes, in_memory: n, offset: 13\n"
    "arg_index: 1, address_qualifier: global, arg_name: b, arg_type_qualifier: 0, is_pointer: y, type: "
    "int_type, typename: int*, size: 8 bytes, in_memory: n, offset: 15\n"
    "uav_image_totalsize: 2\n"
    "arg_index: 0, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 3, bFFC_En: y, resourceType: 1DUntypedUAV, uPixelStride: 4, "
    "uFirstElement: 0, uDataMode: Horizontal\n"
    "arg_index: 1, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 1, bFFC_En: y, resourceType: 1DUntypedUAV, uPixelStride: 4, "
    "uFirstElement: 0, uDataMode: Horizontal\n";

// A kernel of 64-wide threads that suggests no group size.
const char* kWideThreads =
    ".globl _wide\n_wide:\nNOP\n.section .opencl_driver_data\n"
    "thread_mode: SIMD64\n"
    "constant_buffer_size: 13\n"
    "argument_binding_info: total_argument_size: 0\n";

// What the base instance of a kernel is and keeps: a kernel without
// arguments finds it again at its first launch; a UAV slot numbered below
// an earlier one is no new slot; wide threads suggest groups of 1,024; the
// application that must keep the L2 cache gets no disable bit in its key.
TEST_F(ClrtDispatch, BaseInstancesOfKernelsAndWhatTheirBindingCounts) {
    cl_kernel empty = kernelFrom(kEmpty, "empty");
    ASSERT_NE(empty, nullptr);
    ClKernelDeviceState* s = stateOf(empty);
    const size_t local = 64;
    ASSERT_EQ(launch(empty, 64, &local), CL_SUCCESS);
    EXPECT_EQ(s->previousKey, s->baseKey) << "nothing changes the key";
    EXPECT_EQ(s->instanceCount, 1u) << "no rebuild";
    finish();

    cl_kernel down = kernelFrom(kUavSlotsDown, "down");
    ASSERT_NE(down, nullptr);
    s = stateOf(down);
    EXPECT_EQ(s->bodyBinding->uavSlotMap[0], 1u << 3) << "slot 1 comes after slot 3";
    EXPECT_EQ(s->uavSlotCount, 4u);

    cl_kernel wide = kernelFrom(kWideThreads, "wide");
    ASSERT_NE(wide, nullptr);
    const auto* kernel = static_cast<ClKernel*>(reinterpret_cast<ClObjectHandle*>(wide)->impl);
    EXPECT_EQ(kernel->attributes[0].maxWorkGroupSize[0], 1024u);
    size_t size = 0;
    ASSERT_EQ(clGetKernelWorkGroupInfo(wide, dev, CL_KERNEL_WORK_GROUP_SIZE, sizeof size, &size, nullptr), CL_SUCCESS);
    EXPECT_LE(size, 1024u);

    // The disable-L2 setting of the server kernels are made on, for two
    // applications.
    auto* context = static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(ctx)->impl);
    const auto* record = static_cast<const ClContextDeviceRecord*>(context->devices[0].state);
    ASSERT_NE(record, nullptr);
    CIL2Server_v7q* server = record->internalQueue->server;
    ClDeviceQueue* dq = deviceQueueOf(queue);
    const uint32_t app = dq->core->appId;
    const auto disableL2 = server->options.OCLForceDisableL2;
    server->options.OCLForceDisableL2 = 1;
    constexpr uint32_t kDisableL2 = 1u << 20;
    for (const uint32_t id : {98u, 0u}) {
        SCOPED_TRACE(id);
        dq->core->appId = id;
        cl_kernel k = kernelFrom(kEmpty, "empty");
        ASSERT_NE(k, nullptr);
        EXPECT_EQ((stateOf(k)->baseKey & kDisableL2) != 0, id != 98);
    }
    dq->core->appId = app;
    server->options.OCLForceDisableL2 = disableL2;
}

// The server's debugging settings: a render signature after every launch
// (its stores patched as signatures), or one left pending for the next
// triggered capture; time stamps around the dispatch; the counter dump
// with its kernel lines; with the simulator
// host's counters on, the queue is flushed around the launch, so its
// dispatch is submitted before the application flushes.
TEST_F(ClrtDispatch, DebugSettingsOfTheServerAroundALaunch) {
    cl_kernel k = kernelFrom(kEmpty, "empty");
    ASSERT_NE(k, nullptr);
    CIL2Server_v7q* server = deviceQueueOf(queue)->server;
    constexpr uint32_t kSignaturePatch = 56;
    const size_t local = 64;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    EXPECT_EQ(finish().count(kSignaturePatch), 0u) << "no signature by default";

    server->counters.signatureMode = 1;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    EXPECT_GE(finish().count(kSignaturePatch), 1u) << "a signature after the launch";
    server->counters.signatureMode = 2;
    server->counters.signatureTrigger = 0;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    EXPECT_EQ(finish().count(kSignaturePatch), 0u);
    EXPECT_EQ(server->counters.signatureTrigger, 1u) << "left pending";
    server->counters.signatureMode = 0;
    server->counters.signatureTrigger = 0;

    // Time stamps: a capture begun and ended ahead of the dispatch packet,
    // its stores patched as capture items.
    constexpr uint32_t kCapturePatch = 55;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    const uint32_t plain = finish().count(kCapturePatch);
    server->options.BridgeTimeStamp = 1;
    const size_t stampedSize = 96;
    ASSERT_EQ(launch(k, stampedSize, &local), CL_SUCCESS);
    const Submitted stamped = finish();
    server->options.BridgeTimeStamp = 0;
    EXPECT_GT(stamped.count(kCapturePatch), plain) << "the capture's stores";
    EXPECT_GE(find(stamped.words, {{kPacket}, {96}}), 0);
    EXPECT_EQ(server->counters.captureValid, 0u) << "the capture was ended";

    // The chip image of the queue's hardware context after the launch.
    ClDeviceQueue* dq = deviceQueueOf(queue);
    ASSERT_NE(dq->hwContextBuffer.hAllocation, nullptr) << "the queue drives the 3D pipe";
    {
        sim.makeDir("/data/dump/tmp/");
        const std::string folder = sim.hostPath("/data/dump");
        char kept[sizeof server->options.ChipImage_Command_Dump_Path];
        std::memcpy(kept, server->options.ChipImage_Command_Dump_Path, sizeof kept);
        ASSERT_LT(folder.size() + 1, sizeof kept);
        std::snprintf(server->options.ChipImage_Command_Dump_Path, sizeof kept, "%s/", folder.c_str());
        server->options.DumpChipImagePerDraw = 1;
        ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
        finish();
        server->options.DumpChipImagePerDraw = 0;
        std::memcpy(server->options.ChipImage_Command_Dump_Path, kept, sizeof kept);
        int images = 0;
        if (DIR* dir = opendir((folder + "/tmp").c_str())) {
            while (const dirent* e = readdir(dir)) images += std::strncmp(e->d_name, "DRAW", 4) == 0;
            closedir(dir);
        }
        EXPECT_EQ(images, 1) << "one chip image for the launch";
    }

    // The counter dump: a capture around the packet and, with the CSV flag,
    // a line per dispatch naming the kernel; the file starts afresh at draw 0.
    {
        sim.makeDir("/data/cl/DUMP/");
        CIL2_DISPATCH_DUMP_V7Q& dump = server->dispatchDump;
        std::snprintf(dump.directory, sizeof dump.directory, "%s/", sim.hostPath("/data/cl").c_str());
        std::snprintf(dump.applicationName, sizeof dump.applicationName, "app");
        dump.counterDump = 1;
        dump.csv = 1;
        dump.bridgeNumber = 2;
        for (const uint32_t draw : {0u, 5u}) {
            dump.drawNumber = draw;
            ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
            const Submitted sent = finish();
            EXPECT_GT(sent.count(kCapturePatch), plain) << "the capture's stores";
            const int packet = find(sent.words, {{kPacket}, {64}});
            EXPECT_GE(packet, 0);
        }
        dump = CIL2_DISPATCH_DUMP_V7Q{};
        EXPECT_EQ(sim.readFile("/data/cl/DUMP/app_ILAMode0_BRIDGE0002_CLKERNELNAME.CSV"),
                  "FrameNum,DrawNum,CLKernelName\r\n0,0,empty\r\n0,5,empty\r\n");
        EXPECT_EQ(server->counters.captureValid, 0u);
    }

    const size_t wide = 128;
    server->options.CModelCounterDump = 1;
    const uint32_t from = simGpuSubmissionCount();
    ASSERT_EQ(launch(k, wide, &local), CL_SUCCESS);
    const Submitted sent = submittedSince(from);
    server->options.CModelCounterDump = 0;
    EXPECT_GE(find(sent.words, {{kPacket}, {128}}), 0) << "submitted by the launch itself";
    finish();
}

TEST(ClrtSamplerWords, EncodingOfEachAddressingAndFilter) {
    struct Case {
        ClrtSamplerDesc desc;
        uint32_t words[4];
    } cases[] = {
        {{1, CL_ADDRESS_REPEAT, CL_FILTER_NEAREST}, {0, 0, 0, 0}},
        {{0, CL_ADDRESS_CLAMP, CL_FILTER_LINEAR}, {0x08000000, 0x00DB0000, 0, 0x14000000}},
        {{1, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST}, {0, 0x00920000, 0, 0}},  // code 2 in each field
        {{1, CL_ADDRESS_NONE, CL_FILTER_NEAREST}, {0, 0x00920000, 0, 0}},
        {{1, CL_ADDRESS_MIRRORED_REPEAT, CL_FILTER_LINEAR}, {0, 0x00490000, 0, 0x14000000}},  // code 1
        {{1, 0x9999, 0x9999}, {0, 0, 0, 0}},  // unknown modes: repeat, nearest
    };
    for (const Case& c : cases) {
        uint32_t words[4] = {9, 9, 9, 9};
        clrtEncodeSampler(words, &c.desc);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], c.words[i]) << std::hex << c.desc.addressingMode << " " << i;
    }
}

TEST_F(ClrtDispatch, BorderColoursClockAndTimeStamp) {
    ClDeviceQueue* dq = g_clPlatform.devices[0].core->internalQueue;
    ASSERT_EQ(clrtCreateBorderColours(dq), CL_SUCCESS);
    const MM_ALLOCATION_V7Q first = dq->borderColour[0];
    ASSERT_NE(first.hAllocation, nullptr);
    ASSERT_NE(dq->borderColour[1].hAllocation, nullptr);
    ASSERT_EQ(clrtCreateBorderColours(dq), CL_SUCCESS);
    EXPECT_EQ(dq->borderColour[0].hAllocation, first.hAllocation) << "made once per queue";
    uint64_t size = 0;
    const auto* transparent = static_cast<const uint8_t*>(simGpuAllocationMemory(first.hAllocation->id, &size));
    const auto* opaque =
        static_cast<const uint8_t*>(simGpuAllocationMemory(dq->borderColour[1].hAllocation->id, &size));
    ASSERT_NE(transparent, nullptr);
    ASSERT_NE(opaque, nullptr);
    EXPECT_NE(std::memcmp(transparent, opaque, 16), 0) << "alpha 0 and alpha 1";
    // Failed GPU memory: -5.
    ClDeviceQueue* own = deviceQueueOf(queue);
    simGpuFailCall("qvCreateAllocation", 1, -12);
    EXPECT_EQ(clrtCreateBorderColours(own), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(clrtCreateBorderColours(own), CL_SUCCESS) << "made by the next call";

    EXPECT_NE(clrtQueryGpuInfo(&g_clPlatform.devices[0]), 0u);
    ClDevice closed{};
    EXPECT_EQ(clrtQueryGpuInfo(&closed), 350u) << "no answer reads as 350";
    const uint64_t t0 = clrtQueryGpuTimestamp(&g_clPlatform.devices[0]);
    const uint64_t t1 = clrtQueryGpuTimestamp(&g_clPlatform.devices[0]);
    EXPECT_GT(t0, 0u);
    EXPECT_GE(t1, t0);
}

TEST_F(ClrtDispatch, RegisterWritesAndPlayerCommands) {
    ClDevice* device = &g_clPlatform.devices[0];
    ClDeviceQueue* dq = device->core->internalQueue;
    ASSERT_EQ(dq->server->forceTo3D, 1u);
    dq->regWriteCursor = dq->regWrites;
    ASSERT_EQ(clrtVmiRegisterEscape(dq, "reg_uav_ctl", "l2CACHABLE", 2, 1), 1);
    uint32_t entry[3];
    std::memcpy(entry, dq->regWrites, sizeof entry);
    EXPECT_EQ(entry[0], 0x4406B602u) << "block 8, register 0x19D + 2 x 8, masked";
    EXPECT_EQ(entry[1], 0x800000u);
    EXPECT_EQ(entry[2], 0x800000u);
    EXPECT_EQ(clrtVmiRegisterEscape(dq, "Reg_Nothing", "L2cachable", 0, 1), 1) << "no row: success, nothing";
    EXPECT_EQ(dq->regWriteCursor, dq->regWrites + 12);
    for (int i = 1; i < 85; ++i) ASSERT_EQ(clrtVmiRegisterEscape(dq, "Reg_Eu_Full_Glb", "Thd_Slot_Size", 0, 3), 1);
    EXPECT_EQ(dq->regWriteCursor, dq->regWrites + 85 * 12);
    EXPECT_EQ(clrtVmiRegisterEscape(dq, "Reg_Eu_Full_Glb", "Thd_Slot_Size", 0, 3), 0) << "the 86th is refused";
    EXPECT_EQ(dq->regWriteCursor, dq->regWrites + 85 * 12);
    dq->regWriteCursor = dq->regWrites;

    cl_mem b = buffer(64);
    cl_kernel k = kernelFrom(kEmpty, "empty");
    ASSERT_NE(k, nullptr);
    // Images and pipes keep records of other shapes per device.
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 8;
    desc.image_height = 8;
    cl_mem image = clCreateImage(ctx, CL_MEM_READ_WRITE, &format, &desc, nullptr, nullptr);
    cl_mem pipe = clCreatePipe(ctx, CL_MEM_READ_WRITE, 4, 16, nullptr, nullptr);
    ASSERT_TRUE(image && pipe);
    const auto word = [](const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); };
    const uint64_t savedGroupSize = g_clrtSettings.maxWorkGroupSize;
    struct Case {
        const char* what;
        uint32_t words[8];
        cl_int result;
        uint32_t keptAt = 0;  // a handle word that must come back as it went in
    } cases[] = {
        {"use CPU copies", {CLRT_PLAYER_USE_CPU_BLT, 1}, 1},
        {"accepted", {CLRT_PLAYER_ACCEPTED_1, 5}, 1},
        {"force to the 3D pipe", {CLRT_PLAYER_FORCE_3D, 1}, 1},
        {"dispatch word", {CLRT_PLAYER_DISPATCH_WORD, 7}, 1},
        {"a live buffer: replaced, then not supported", {CLRT_PLAYER_MEM_HANDLE, word(b)}, 0},
        {"an unknown buffer", {CLRT_PLAYER_MEM_HANDLE, 0x1234}, 0, 1},
        {"an image", {CLRT_PLAYER_MEM_HANDLE, word(image)}, 0, 1},
        {"a pipe", {CLRT_PLAYER_MEM_HANDLE, word(pipe)}, 0, 1},
        {"an image, second form", {CLRT_PLAYER_MEM_HANDLE_2, 0, 0, 0, word(image)}, 0, 4},
        {"a pipe, second form", {CLRT_PLAYER_MEM_HANDLE_2, 0, 0, 0, word(pipe)}, 0, 4},
        {"a kernel's code, value -1", {CLRT_PLAYER_KERNEL_CODE, 0xFFFFFFFF, word(k)}, 1},
        {"an unknown kernel", {CLRT_PLAYER_KERNEL_CODE, 0xFFFFFFFF, word(b)}, 0},
        {"unmap the scratch", {CLRT_PLAYER_UNMAP_SCRATCH, 0}, 1},
        {"an unknown code", {0x12345678, 0}, 0},
    };
    for (Case& c : cases) {
        const uint32_t handle = c.words[c.keptAt];
        EXPECT_EQ(device->ops.PlayerCommand(device, sizeof c.words, c.words), c.result) << c.what;
        if (c.keptAt) {
            EXPECT_EQ(c.words[c.keptAt], handle) << c.what;
        }
    }
    EXPECT_EQ(dq->dispatchWord, 7u);
    EXPECT_NE(cases[4].words[1], word(b)) << "the handle word became the allocation's handle";
    uint32_t groupSize[2] = {CLRT_PLAYER_MAX_WORK_GROUP, 128};
    EXPECT_EQ(device->ops.PlayerCommand(device, sizeof groupSize, groupSize), 1);
    EXPECT_EQ(cltest::deviceValue<size_t>(dev, CL_DEVICE_MAX_WORK_GROUP_SIZE), 128u);
    const char* reg = "Reg_Uav_Ctl";
    const char* field = "L2cachable";
    ClrtPlayerRegisterWrite write{CLRT_PLAYER_REGISTER_WRITE, 0, uint64_t(uintptr_t(reg)),
                                  uint64_t(uintptr_t(field)), 2, 1};
    EXPECT_EQ(device->ops.PlayerCommand(device, sizeof write, &write), 1);
    EXPECT_EQ(dq->regWriteCursor, dq->regWrites + 12);
    EXPECT_EQ(device->ops.PlayerCommand(device, sizeof write - 4, &write), 0) << "a record too short";
    // Through the extension function, with the queue as the target.
    uint32_t viaQueue[2] = {CLRT_PLAYER_DISPATCH_WORD, 9};
    EXPECT_EQ(clPlayerCommandVY(queue, sizeof viaQueue, viaQueue), 1);
    EXPECT_EQ(deviceQueueOf(queue)->dispatchWord, 9u);
    dq->regWriteCursor = dq->regWrites;
    g_clrtSettings.maxWorkGroupSize = savedGroupSize;
    EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(pipe), CL_SUCCESS);
}

// An SVM buffer's record, as the memory-object creator hands it over.
struct SvmBuffer {
    ClMemObject mem{};
    void* resources[1] = {};
    explicit SvmBuffer(uint64_t size) {
        mem.size = size;
        mem.isSvm = 1;
        mem.kind = CLI_TYPE_BUFFER;
        mem.deviceResources = resources;
    }
};

// An SVM pointer list handed to clSetKernelExecInfo goes into the device
// memory of the SVM allocation holding it, where it lies there; a list in
// ordinary host memory or running past its allocation is refused.
TEST_F(ClrtDispatch, AnSvmPointerListIsWrittenWhereItLiesInItsAllocation) {
    cl_kernel k = kernelFrom(kOneBuffer, "one");
    ASSERT_NE(k, nullptr);
    auto* svm = static_cast<uint64_t*>(clSVMAlloc(ctx, CL_MEM_READ_WRITE, 4096, 0));
    ASSERT_NE(svm, nullptr);
    const uint64_t list[2] = {uint64_t(uintptr_t(svm + 100)), uint64_t(uintptr_t(svm + 200))};
    EXPECT_EQ(clSetKernelExecInfo(k, CL_KERNEL_EXEC_INFO_SVM_PTRS, sizeof list, list), CL_INVALID_VALUE)
        << "a list in ordinary host memory";
    EXPECT_EQ(clSetKernelExecInfo(k, CL_KERNEL_EXEC_INFO_SVM_PTRS, sizeof list, svm + 511), CL_INVALID_VALUE)
        << "a list that runs past its allocation";
    std::memcpy(svm + 8, list, sizeof list);
    ASSERT_EQ(clSetKernelExecInfo(k, CL_KERNEL_EXEC_INFO_SVM_PTRS, sizeof list, svm + 8), CL_SUCCESS);
    ClMemObject* allocation = cliSvmFindAllocation(&g_clPlatform.devices[0], svm);
    ASSERT_NE(allocation, nullptr);
    auto* d = static_cast<ClDeviceMem*>(allocation->deviceResources[0]);
    ASSERT_NE(d, nullptr);
    RM_RESOURCE_V7Q* r = d->viewOf ? d->viewOf->resource : d->resource;
    const std::vector<uint8_t> bytes = resourceBytes(deviceQueueOf(queue)->server, r, size_t(d->offset) + 64 + 16);
    EXPECT_EQ(std::memcmp(bytes.data() + d->offset + 64, list, sizeof list), 0) << "the list at byte 64";
    clSVMFree(ctx, svm);
}

TEST_F(ClrtDispatch, SvmBuffersTakeTheWindowInSharesThatNeverComeBack) {
    auto* context = static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(ctx)->impl);
    ClDevice* device = context->devices[0].device;
    ASSERT_NE(device->svm, nullptr);
    const uint64_t base = device->svm->base;
    SvmBuffer a(100), b(100);
    ASSERT_EQ(clrtCreateSvmBufferResource(context, 0, &a.mem), CL_SUCCESS);
    ASSERT_EQ(clrtCreateSvmBufferResource(context, 0, &b.mem), CL_SUCCESS);
    EXPECT_EQ(uint64_t(uintptr_t(a.mem.hostPtr)), base);
    EXPECT_EQ(uint64_t(uintptr_t(b.mem.hostPtr)), base + 0x10000) << "64 KiB apart";
    EXPECT_EQ(clrtSvmGpuAddress(device, a.mem.hostPtr), 0xFF00000000u);
    EXPECT_TRUE(cliSvmIsInRange(device, b.mem.hostPtr));
    std::memset(a.mem.hostPtr, 0x5A, 100);  // the share is committed memory
    clrtDestroySvmBufferResource(context, 0, &a.mem);
    EXPECT_EQ(a.mem.hostPtr, nullptr);
    SvmBuffer c(100);
    ASSERT_EQ(clrtCreateSvmBufferResource(context, 0, &c.mem), CL_SUCCESS);
    EXPECT_EQ(uint64_t(uintptr_t(c.mem.hostPtr)), base + 0x20000) << "a freed share is not handed out again";
    // The rest of the window, then nothing.
    SvmBuffer rest(SVC_SVM_WINDOW_SIZE - 0x30000), more(1);
    ASSERT_EQ(clrtCreateSvmBufferResource(context, 0, &rest.mem), CL_SUCCESS);
    EXPECT_EQ(clrtCreateSvmBufferResource(context, 0, &more.mem), CL_MEM_OBJECT_ALLOCATION_FAILURE);
    EXPECT_EQ(more.mem.hostPtr, nullptr);
    // clEnqueueSVMFree's device side lets a buffer go.
    EXPECT_EQ(device->ops.EnqueueSVMFree(static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl),
                                         &b.mem, 0, nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(b.mem.hostPtr, nullptr);
    for (SvmBuffer* s : {&c, &rest}) clrtDestroySvmBufferResource(context, 0, &s->mem);
    // A device without a window.
    __SvcSvmRec* window = device->svm;
    device->svm = nullptr;
    SvmBuffer none(100);
    EXPECT_EQ(clrtCreateSvmBufferResource(context, 0, &none.mem), CL_MEM_OBJECT_ALLOCATION_FAILURE);
    device->svm = window;
}

TEST_F(ClrtDispatch, FailuresInTheMiddleOfALaunchReportTheirCodeAndTheNextLaunchWorks) {
    // The code's GPU memory at kernel creation.
    const Bytes binary = cltest::assemble(kOneBuffer);
    cl_program p = fromBinary(binary);
    ASSERT_NE(p, nullptr);
    programs.push_back(p);
    ASSERT_EQ(clBuildProgram(p, 1, &dev, "", nullptr, nullptr), CL_SUCCESS);
    const int handles = cltest::liveHandles();
    simGpuFailCall("qvCreateAllocation", 1, -12);
    cl_int status = 0;
    EXPECT_EQ(clCreateKernel(p, "one", &status), nullptr);
    EXPECT_EQ(status, CL_OUT_OF_RESOURCES);
    EXPECT_EQ(cltest::liveHandles(), handles);
    cl_kernel k = clCreateKernel(p, "one", &status);
    ASSERT_NE(k, nullptr);
    kernels.push_back(k);

    // The map of a promoted constant buffer during the launch.
    cl_kernel table = kernelFrom(kConstantBuffer, "table");
    ASSERT_NE(table, nullptr);
    std::vector<uint32_t> data(16, 3);
    cl_mem t = buffer(64, data.data());
    ASSERT_EQ(clSetKernelArg(table, 0, sizeof t, &t), CL_SUCCESS);
    const size_t local = 32;
    simGpuFailCall("qvBoMap", 1, -12);
    EXPECT_EQ(launch(table, 32, &local), CL_OUT_OF_HOST_MEMORY);
    ASSERT_EQ(launch(table, 32, &local), CL_SUCCESS) << "the argument is still to bind and binds now";
    Submitted s = finish();
    EXPECT_GE(find(s.words, {{0x41850020}, {3}, {3}}), 0) << "the buffer's words at 64";
}

// A kernel whose state does not fit one command buffer: every constant
// word, the last texture slot, the last UAV slot and a hundred buffers.
std::string oversizedKernel() {
    constexpr int kBuffers = 100;
    std::string t =
        ".globl _big\n_big:\nNOP\n.section .opencl_driver_data\n"
        "constant_buffer_size: 2048\n"
        "argument_binding_info: total_argument_size: " +
        std::to_string(kBuffers + 2) + "\n";
    for (int i = 0; i < kBuffers + 2; ++i)
        t += "arg_index: " + std::to_string(i) + ", address_qualifier: global, arg_name: a" + std::to_string(i) +
             ", arg_type_qualifier: 0, is_pointer: y, type: int_type, typename: int*, size: 8 bytes, in_memory: n, "
             "offset: " +
             std::to_string(13 + 2 * i) + "\n";
    t += "uav_image_totalsize: 2\n";
    t += "arg_index: " + std::to_string(kBuffers) +
         ", tSlotIndex: 223, uSlotIndex: 0xFFFFFFFF, resourceType: rawBuffer\n";
    t += "arg_index: " + std::to_string(kBuffers + 1) +
         ", tSlotIndex: 0xFFFFFFFF, uSlotIndex: 127, bFFC_En: y, resourceType: 1DUntypedUAV, uPixelStride: 4, "
         "uFirstElement: 0, uDataMode: Horizontal\n";
    return t;
}

// Command space the queue cannot give: a launch whose commands do not fit
// one command buffer is refused with -5 and writes nothing; the next launch
// of a kernel that fits goes through.
TEST_F(ClrtDispatch, ALaunchLargerThanACommandBufferIsRefusedAndTheNextOneWorks) {
    cl_kernel big = kernelFrom(oversizedKernel(), "big");
    ASSERT_NE(big, nullptr);
    cl_mem b = buffer(256);
    cl_uint count = 0;
    ASSERT_EQ(clGetKernelInfo(big, CL_KERNEL_NUM_ARGS, sizeof count, &count, nullptr), CL_SUCCESS);
    for (cl_uint i = 0; i < count; ++i) ASSERT_EQ(clSetKernelArg(big, i, sizeof b, &b), CL_SUCCESS);
    const ClKernelDeviceState* s = stateOf(big);
    EXPECT_EQ(s->textureSlotCount, 224u);
    EXPECT_EQ(s->uavSlotCount, 128u);
    cl_kernel empty = kernelFrom(kEmpty, "empty");
    ASSERT_NE(empty, nullptr);
    finish();
    const uint32_t from = simGpuSubmissionCount();
    const size_t local = 64;
    EXPECT_EQ(launch(big, 64, &local), CL_OUT_OF_RESOURCES);
    finish();
    EXPECT_LT(find(submittedSince(from).words, {{kPacket}}), 0) << "no dispatch written";
    ASSERT_EQ(launch(empty, 64, &local), CL_SUCCESS);
    EXPECT_GE(find(finish().words, {{kPacket}, {64}}), 0);
}

// A buffer of 8-byte elements the kernel reads and writes in the vertical
// data layout through UAV slot 2 (address at words 13-14).
const char* kVerticalUav =
    ".globl _vert\n_vert:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "argument_binding_info: total_argument_size: 1\n"
    "arg_index: 0, address_qualifier: global, arg_name: a, arg_type_qualifier: 0, is_pointer: y, type: "
    "int_type, typename: int*, size: 8 bytes, in_memory: n, offset: 13\n"
    "uav_image_totalsize: 1\n"
    "arg_index: 0, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 2, bFFC_En: y, resourceType: 1DUntypedUAV, uPixelStride: 8, "
    "uFirstElement: 0, uDataMode: Vertical\n";

// The GPU sees a vertical-layout buffer through its staging shadow, whole
// groups of 32 elements stored dword by dword (dword j of element e of
// group g at (g x 2 + j) x 32 + e, zeros past the buffer), bound in the UAV
// slot with its address in the argument words; after the launch has run
// the shadow goes back into the buffer, element for element.
TEST_F(ClrtDispatch, AVerticalLayoutBufferGoesThroughItsStagingShadow) {
    cl_kernel k = kernelFrom(kVerticalUav, "vert");
    ASSERT_NE(k, nullptr);
    // 40 elements of two dwords: element e holds {e, 1000 + e}.
    std::vector<uint32_t> data(80);
    for (uint32_t e = 0; e < 40; ++e) {
        data[2 * e] = e;
        data[2 * e + 1] = 1000 + e;
    }
    cl_mem b = buffer(data.size() * 4, data.data());
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof b, &b), CL_SUCCESS);
    const size_t local = 32;
    const uint32_t from = simGpuSubmissionCount();
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    EXPECT_GE(find(submittedSince(from).words, {{kPacket}, {64}}), 0) << "run before the launch returns";
    finish();
    const Submitted sent = submittedSince(from);
    ClKernelDeviceState* s = stateOf(k);
    EXPECT_NE(s->flagsB & CLRT_FLAGS_B_STAGED_UAVS, 0u);
    auto* mem = static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(b)->impl);
    auto* d = static_cast<ClDeviceMem*>(mem->deviceResources[0]);
    ASSERT_NE(d, nullptr);
    const auto* shadow = static_cast<const ClrtShuffledShadow*>(d->shuffledShadow);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->memory->size, 64u * 8) << "two whole groups of 32 elements";
    RM_RESOURCE_V7Q* r = shadow->memory->resource;
    EXPECT_EQ(s->uavSlots[2].resource, r) << "the UAV is the shadow's";
    const uint64_t address = r->pAllocation[0].desc.gpuAddress;
    EXPECT_EQ(s->constWords[13], uint32_t(address));
    EXPECT_GE(sent.count(44), 1u);
    DeviceQueueLock shadowBytes(deviceQueueOf(queue), shadow->memory);
    const uint32_t* w = shadowBytes.words();
    ASSERT_NE(w, nullptr);
    for (uint32_t e = 0; e < 64; ++e) {
        const uint32_t g = e / 32, i = e % 32;
        SCOPED_TRACE(e);
        EXPECT_EQ(w[(g * 2 + 0) * 32 + i], e < 40 ? e : 0u);
        EXPECT_EQ(w[(g * 2 + 1) * 32 + i], e < 40 ? 1000 + e : 0u);
    }
    shadowBytes.release();
    std::vector<uint32_t> back(80, 0xEEEEEEEE);
    ASSERT_EQ(clEnqueueReadBuffer(queue, b, CL_TRUE, 0, back.size() * 4, back.data(), 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(back, data) << "every element back in its place";
    // What the GPU writes at dword 1 of element 35 (group 1) lands there.
    ClDeviceQueue* dq = deviceQueueOf(queue);
    {
        ClrtLockRequest lock{shadow->memory, CLRT_LOCK_WRITE, nullptr};
        ASSERT_TRUE(clrtLockResource(dq->server, &lock));
        reinterpret_cast<uint32_t*>(lock.cpu + shadow->memory->offset)[(1 * 2 + 1) * 32 + 3] = 0xC0FFEE;
        clrtUnlockResource(dq->server, &lock);
    }
    cliApiMutexLock();
    EXPECT_EQ(clrtSyncShuffledShadow(dq->server, d, 0), CL_SUCCESS);
    cliApiMutexUnlock();
    ASSERT_EQ(clEnqueueReadBuffer(queue, b, CL_TRUE, 0, back.size() * 4, back.data(), 0, nullptr, nullptr), CL_SUCCESS);
    data[2 * 35 + 1] = 0xC0FFEE;
    EXPECT_EQ(back, data);

    // A row that holds no whole dwords cannot be staged.
    std::string odd = kVerticalUav;
    odd.replace(odd.find("uPixelStride: 8"), 15, "uPixelStride: 6");
    cl_kernel bad = kernelFrom(odd, "vert");
    ASSERT_NE(bad, nullptr);
    ASSERT_EQ(clSetKernelArg(bad, 0, sizeof b, &b), CL_SUCCESS);
    EXPECT_EQ(launch(bad, 64, &local), CL_OUT_OF_RESOURCES);
    finish();
}

const char* kTextureBuffer =
    ".globl _tex\n_tex:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "image_size: 1\n"
    "argument_binding_info: total_argument_size: 1\n"
    "arg_index: 0, address_qualifier: global, arg_name: a, arg_type_qualifier: 1, is_pointer: y, type: "
    "int_type, typename: int*, size: 8 bytes, in_memory: n, offset: 13\n"
    "uav_image_totalsize: 1\n"
    "arg_index: 0, tSlotIndex: 0, uSlotIndex: 4294967295, resourceType: rawBuffer\n";

TEST_F(ClrtDispatch, ABufferReadThroughItsTextureSlot) {
    cl_kernel k = kernelFrom(kTextureBuffer, "tex");
    ASSERT_NE(k, nullptr);
    cl_mem b = buffer(4096);
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof b, &b), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 32, &local), CL_SUCCESS);
    const Submitted s = finish();
    const int at = find(s.words, {
                                     {0x95000000},  // texture descriptors follow
                                     {0x45040006},  // block 10 registers 256-261: texture slot 0, HD0-HD5
                                     kAny,          // HD0: the buffer's address, patched with kind 41
                                     kAny,          // HD1: 1,024 elements of 4 bytes
                                 });
    ASSERT_GE(at, 0);
    EXPECT_EQ(s.words[size_t(at) + 3] & 0x3FFFFFFFu, 1024u) << "the element count";
    EXPECT_EQ((s.words[size_t(at) + 4] >> 24) & 0xF, 8u) << "a raw view's kind code";
    bool patched = false;
    for (const QV_PATCH_ENTRY& p : s.patches) patched = patched || (p.kind == 41 && p.location == uint32_t(at + 2) * 4);
    EXPECT_TRUE(patched);
    const int run = find(s.words, {{0x41840010}});
    ASSERT_GE(run, 0);
    EXPECT_EQ(s.words[size_t(run) + 1 + 13], 0u) << "the argument word: no offset, the descriptor has the address";
}

const char* kStructuredBuffer =
    ".globl _rows\n_rows:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "image_size: 1\n"
    "argument_binding_info: total_argument_size: 1\n"
    "arg_index: 0, address_qualifier: global, arg_name: a, arg_type_qualifier: 1, is_pointer: y, type: "
    "int_type, typename: int*, size: 8 bytes, in_memory: n, offset: 13\n"
    "uav_image_totalsize: 1\n"
    "arg_index: 0, tSlotIndex: 0, uSlotIndex: 4294967295, resourceType: structureBuffer, stride: 16\n";

// A structured buffer (rows of 16 bytes) is read through its shuffled
// shadow: 40 rows make two groups of 32 rows, each stored column by column
// in 4-byte elements (1,024 bytes); the shadow's view in the texture slot
// with the row stride in its words, and what the buffer is written with
// reaches the shadow at the next launch.
TEST_F(ClrtDispatch, AStructuredBufferIsReadThroughItsShuffledShadow) {
    cl_kernel k = kernelFrom(kStructuredBuffer, "rows");
    ASSERT_NE(k, nullptr);
    std::vector<uint8_t> data(40 * 16);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 5 + 3);
    cl_mem b = buffer(data.size(), data.data());
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof b, &b), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    const Submitted s = finish();
    auto* d = static_cast<ClDeviceMem*>(
        static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(b)->impl)->deviceResources[0]);
    auto* shadow = static_cast<ClrtShuffledShadow*>(d->shuffledShadow);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->memory->size, 1024u);
    CIL2Server_v7q* server = deviceQueueOf(queue)->server;
    // Row k, column j of group g: buffer byte g*512 + k*16 + j*4, shadow
    // byte g*512 + j*128 + k*4.
    auto expectRegrouped = [&](const std::vector<uint8_t>& want) {
        const std::vector<uint8_t> got = resourceBytes(server, shadow->memory->resource, 1024);
        const struct {
            uint32_t buffer, shadow;
        } places[] = {{0, 0},
                      {3 * 16 + 2 * 4, 2 * 128 + 3 * 4},
                      {31 * 16 + 3 * 4, 3 * 128 + 31 * 4},
                      {512 + 1 * 16 + 1 * 4, 512 + 1 * 128 + 1 * 4},
                      {512 + 7 * 16 + 3 * 4, 512 + 3 * 128 + 7 * 4}};
        for (const auto& p : places) {
            SCOPED_TRACE(p.buffer);
            EXPECT_EQ(std::memcmp(got.data() + p.shadow, want.data() + p.buffer, 4), 0);
        }
    };
    expectRegrouped(data);
    ClKernelDeviceState* state = stateOf(k);
    EXPECT_EQ(state->textureSlots[0].resource, shadow->memory->resource);
    const int at = find(s.words, {{0x95000000}, {0x45040006}});
    ASSERT_GE(at, 0);
    EXPECT_EQ((s.words[size_t(at) + 4] >> 24) & 0xF, 9u) << "a shuffled view's kind code";
    EXPECT_EQ((s.words[size_t(at) + 6] >> 18) & 0xFFF, 16u) << "the row stride";
    EXPECT_EQ(state->constWords[13], 0u);

    for (uint8_t& v : data) v = uint8_t(v ^ 0x5A);
    ASSERT_EQ(clEnqueueWriteBuffer(queue, b, CL_TRUE, 0, data.size(), data.data(), 0, nullptr, nullptr), CL_SUCCESS);
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    finish();
    EXPECT_EQ(d->shuffledShadow, shadow) << "the same shape keeps the shadow";
    expectRegrouped(data);
}

// A kernel that reads buffer src as a 64 x n RGBA8 image through texture
// slot 0 (its word 13 holds only a sub-buffer's offset) and writes buffer
// dst as a 64-wide R32 image array of 4-row layers through UAV slot 0.
const char* kBuffersAsImages =
    ".globl _bimg\n_bimg:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 16\n"
    "image_size: 1\n"
    "uav_size: 1\n"
    "argument_binding_info: total_argument_size: 2\n"
    "arg_index: 0, address_qualifier: global, arg_name: src, arg_type_qualifier: 1, is_pointer: y, type: "
    "int_type, typename: int*, size: 8 bytes, in_memory: n, offset: 13\n"
    "arg_index: 1, address_qualifier: global, arg_name: dst, arg_type_qualifier: 0, is_pointer: y, type: "
    "int_type, typename: int*, size: 8 bytes, in_memory: n, offset: 15\n"
    "uav_image_totalsize: 2\n"
    "arg_index: 0, tSlotIndex: 0, uSlotIndex: 0xFFFFFFFF, resourceType: loadImage2d, tiled_format: n, "
    "imageWidthConst: 64, imageWidthCBNo: 0xFFFFFFFF, Format: CL_R8G8B8A8_UNORM\n"
    "arg_index: 1, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 0, bFFC_En: y, bL2Cache_En: y, resourceType: 2DATypedUAV, "
    "Format: CL_R32_UINT, UAVWidthConst: 64, UAVWidthCBNo: 0xFFFFFFFF, UAVHeightConst: 4, "
    "UAVHeightCBNo: 0xFFFFFFFF\n";

// Buffers a kernel sees as images are bound through their texture twins:
// the twin takes the shape the binding gives, its view goes into the
// texture or UAV slot (the descriptor patched as a texture), the buffer's
// bytes are in the twin when the dispatch is written, and a twin the kernel
// writes is copied back. The twins stay while the shape stays, are made
// again for another shape, and go with their buffer.
TEST_F(ClrtDispatch, BuffersSeenAsImagesAreBoundThroughTheirTextureTwins) {
    cl_kernel k = kernelFrom(kBuffersAsImages, "bimg");
    ASSERT_NE(k, nullptr);
    std::vector<uint8_t> pixels(64 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 1);
    cl_mem src = buffer(pixels.size(), pixels.data());
    std::vector<uint8_t> zeros(64 * 4 * 4 * 2, 0);
    cl_mem dst = buffer(zeros.size(), zeros.data());
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof src, &src), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(k, 1, sizeof dst, &dst), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    const Submitted s = finish();

    ClKernelDeviceState* state = stateOf(k);
    auto* srcMem = static_cast<ClDeviceMem*>(
        static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(src)->impl)->deviceResources[0]);
    auto* dstMem = static_cast<ClDeviceMem*>(
        static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(dst)->impl)->deviceResources[0]);
    auto* srcTwin = static_cast<ClrtTextureTwin*>(srcMem->textureTwin);
    auto* dstTwin = static_cast<ClrtTextureTwin*>(dstMem->textureTwin);
    ASSERT_NE(srcTwin, nullptr);
    ASSERT_NE(dstTwin, nullptr);
    RM_RESOURCE_V7Q* srcTexture = srcTwin->block.resource;
    RM_RESOURCE_V7Q* dstTexture = dstTwin->block.resource;
    // src: a 2D texture of 64 RGBA8 pixels a row (256 bytes), 4 rows; its
    // shader-resource view in texture slot 0.
    EXPECT_EQ(srcTexture->Dimension, RESOURCE_DIMENSION_2D);
    EXPECT_EQ(srcTexture->Width, 64u);
    EXPECT_EQ(srcTexture->Height, 4u);
    EXPECT_EQ(srcTwin->uav, nullptr);
    ASSERT_NE(srcTwin->srv, nullptr);
    const ClTextureSlot& t = state->textureSlots[0];
    EXPECT_EQ(t.resource, srcTexture);
    EXPECT_EQ(t.address, &srcTexture->pAllocation[0]);
    ASSERT_NE(t.descriptor, nullptr);
    EXPECT_EQ(std::memcmp(t.descriptor->Descriptor, srcTwin->srv->Descriptor, 4 * RM_SRV_WORDS), 0);
    EXPECT_EQ(state->constWords[13], 0u) << "read through the texture: no address in the word";
    // dst: a 2D array of 64 R32 elements a row, 4 rows a layer, 2 layers;
    // its unordered-access view in UAV slot 0.
    EXPECT_EQ(dstTexture->Dimension, RESOURCE_DIMENSION_2D_ARRAY);
    EXPECT_EQ(dstTexture->ArraySize, 2u);
    ASSERT_NE(dstTwin->uav, nullptr);
    EXPECT_EQ(state->uavSlots[0].resource, dstTexture);
    EXPECT_EQ(std::memcmp(state->uavSlots[0].descriptor, dstTwin->uav, RM_UAV_SIZE), 0);
    // The buffer's bytes are the twin's.
    CIL2Server_v7q* server = deviceQueueOf(queue)->server;
    EXPECT_EQ(resourceBytes(server, srcTexture, pixels.size()), pixels);
    // The descriptor's address word is patched as a texture's.
    const int at = find(s.words, {{0x95000000}, {0x45040006}});
    ASSERT_GE(at, 0);
    bool patched = false;
    for (const QV_PATCH_ENTRY& p : s.patches) patched = patched || (p.kind == 41 && p.location == uint32_t(at + 2) * 4);
    EXPECT_TRUE(patched) << "the twin's address in the texture descriptor";
    EXPECT_GE(s.count(44), 1u) << "the written twin's view, patched as a UAV";

    // The same shape keeps the twin; bytes written into the buffer since
    // reach it at the next launch.
    for (uint8_t& p : pixels) p = uint8_t(~p);
    ASSERT_EQ(clEnqueueWriteBuffer(queue, src, CL_TRUE, 0, pixels.size(), pixels.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    finish();
    EXPECT_EQ(srcMem->textureTwin, srcTwin);
    EXPECT_EQ(resourceBytes(server, srcTexture, pixels.size()), pixels);

    // A sub-buffer has its own twin over its part of the parent; the word
    // holds its offset.
    const cl_buffer_region region{512, 512};
    cl_int error = 1;
    cl_mem part = clCreateSubBuffer(src, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    buffers.push_back(part);
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof part, &part), CL_SUCCESS);
    ASSERT_EQ(launch(k, 64, &local), CL_SUCCESS);
    finish();
    auto* partMem = static_cast<ClDeviceMem*>(
        static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(part)->impl)->deviceResources[0]);
    auto* partTwin = static_cast<ClrtTextureTwin*>(partMem->textureTwin);
    ASSERT_NE(partTwin, nullptr);
    EXPECT_EQ(resourceBytes(server, partTwin->block.resource, 512),
              std::vector<uint8_t>(pixels.begin() + 512, pixels.end()));
    EXPECT_EQ(state->constWords[13], 512u);
}

// What a kernel writes into a twin goes back into its buffer: bytes put
// into the twin's texture reach the buffer by the copy back; the copy in
// replaces them with the buffer's.
TEST_F(ClrtDispatch, ATwinsBytesGoBackIntoItsBuffer) {
    CIL2Server_v7q* server = deviceQueueOf(queue)->server;
    ClDeviceMem* d = nullptr;
    ASSERT_EQ(clrtCreateRuntimeBuffer(server, 4096, &d), CL_SUCCESS);
    ClrtTextureTwin* twin = nullptr;
    ASSERT_EQ(clrtCreateUavFromBuffer(server, d, HSF_R32_UINT, CLRT_TWIN_2D, 64, 0, 0, 0, &twin), CL_SUCCESS);
    RM_RESOURCE_V7Q* texture = twin->block.resource;
    std::vector<uint8_t> written(4096);
    for (size_t i = 0; i < written.size(); ++i) written[i] = uint8_t(i * 29 + 3);
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = texture;
    lock.AccessFlags = RM_LOCK_WRITE;
    lock.ModeFlags = rmIsCpuVisible(texture) ? RM_LOCK_MODE_DIRECT : 0;
    lock.pAddress = &address;
    ASSERT_EQ(rmLock_v7q(server, &lock), CORE_OK);
    std::memcpy(reinterpret_cast<void*>(uintptr_t(address)), written.data(), written.size());
    RMARG_UNLOCK_V7Q unlock{texture, 0, RM_LOCK_WRITE, lock.ModeFlags, 0};
    rmUnlock_v7q(server, &unlock);
    EXPECT_EQ(resourceBytes(server, d->resource, 4096), std::vector<uint8_t>(4096, 0));
    ASSERT_EQ(clrtSyncTextureToBuffer(server, d), CL_SUCCESS);
    EXPECT_EQ(resourceBytes(server, d->resource, 4096), written);
    ClrtLockRequest zero{d, CLRT_LOCK_WRITE, nullptr};
    ASSERT_TRUE(clrtLockResource(server, &zero));
    std::memset(zero.cpu + d->offset, 0, 4096);
    clrtUnlockResource(server, &zero);
    ASSERT_EQ(clrtSyncTextureFromBuffer(server, d), CL_SUCCESS);
    EXPECT_EQ(resourceBytes(server, texture, 4096), std::vector<uint8_t>(4096, 0));
    clrtDestroyDeviceMem(server, d);
}

// Shapes no twin takes are refused with nothing made: an unknown type, no
// format, a zero width, sides past 4,096.
TEST_F(ClrtDispatch, TwinsOfShapesNoTextureTakesAreRefused) {
    CIL2Server_v7q* server = deviceQueueOf(queue)->server;
    ClDeviceMem* d = nullptr;
    ASSERT_EQ(clrtCreateRuntimeBuffer(server, 4096, &d), CL_SUCCESS);
    const struct {
        const char* what;
        uint32_t format, type, width, height;
    } cases[] = {
        {"unknown type", HSF_R8G8B8A8_UNORM, 4, 16, 4},           {"no format", HSF_FORMAT_COUNT, CLRT_TWIN_2D, 16, 4},
        {"zero width", HSF_R8G8B8A8_UNORM, CLRT_TWIN_2D, 0, 4},   {"wide", HSF_R8G8B8A8_UNORM, CLRT_TWIN_2D, 4097, 4},
        {"tall", HSF_R8G8B8A8_UNORM, CLRT_TWIN_3D, 16, 1u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClrtTextureTwin* twin = nullptr;
        EXPECT_EQ(clrtCreateUavFromBuffer(server, d, c.format, c.type, c.width, c.height, 0, 0, &twin),
                  CL_OUT_OF_RESOURCES);
        EXPECT_EQ(d->textureTwin, nullptr);
    }
    clrtDestroyDeviceMem(server, d);
}

// A kernel that reads one image through texture slot 0 and writes another
// through UAV slot 0 (its address at words 20-21), each with its seven
// shape words (13-19 and 22-28), and takes a sampler.
const char* kImages =
    ".globl _img\n_img:\nNOP\n.section .opencl_driver_data\n"
    "constant_buffer_size: 30\n"
    "image_size: 1\n"
    "uav_size: 1\n"
    "argument_binding_info: total_argument_size: 3\n"
    "arg_index: 0, address_qualifier: global read_only, arg_name: src, arg_type_qualifier: 0, is_pointer: n, type: "
    "image2d_t, typename: image2d_t, size: 8 bytes, in_memory: n, offset: 13\n"
    "arg_index: 1, address_qualifier: global write_only, arg_name: dst, arg_type_qualifier: 0, is_pointer: n, type: "
    "image2d_t, typename: image2d_t, size: 8 bytes, in_memory: n, offset: 20\n"
    "arg_index: 2, address_qualifier: private, arg_name: s, arg_type_qualifier: 0, is_pointer: n, "
    "type: sampler_t, typename: sampler_t, size: 4, in_memory: n, offset: 29\n"
    "uav_image_totalsize: 2\n"
    "arg_index: 0, tSlotIndex: 0, uSlotIndex: 0xFFFFFFFF, resourceType: normalImage, tiled_format: y, "
    "imageWidthCBNo: 13, imageHeightCBNo: 14, imageDepthCBNo: 15, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 16, imageChOrderCBNo: 17, imageRowPitchCBNo: 18, imageSlicePitchCBNo: 19\n"
    "arg_index: 1, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 0, bFFC_En: y, bL2Cache_En: y, resourceType: normalImage, "
    "tiled_format: y, imageWidthCBNo: 22, imageHeightCBNo: 23, imageDepthCBNo: 24, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 25, imageChOrderCBNo: 26, imageRowPitchCBNo: 27, imageSlicePitchCBNo: 28\n"
    "sampler_size: 1\n"
    "arg_index: 2, sSlotIndex: 0, value: 0xFFFFFFFF\n";

TEST_F(ClrtDispatch, ImagesBindTheirViewsAndShapes) {
    cl_kernel k = kernelFrom(kImages, "img");
    ASSERT_NE(k, nullptr);
    const cl_image_format rgba8{CL_RGBA, CL_UNORM_INT8};
    const cl_image_format r32{CL_R, CL_FLOAT};
    cl_mem src = image2D(CL_MEM_READ_ONLY, rgba8, 16, 8);
    cl_mem dst = image2D(CL_MEM_WRITE_ONLY, r32, 32, 8);
    ASSERT_TRUE(src && dst);
    cl_int error = 1;
    cl_sampler sampler = clCreateSampler(ctx, CL_FALSE, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(k, 0, sizeof src, &src), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(k, 1, sizeof dst, &dst), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(k, 2, sizeof sampler, &sampler), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(k, 128, &local), CL_SUCCESS);
    const Submitted s = finish();

    ClKernelDeviceState* state = stateOf(k);
    const ClDeviceImage* read =
        clrtDeviceImageOf(static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(src)->impl), 0);
    auto* written = static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(dst)->impl);
    const ClDeviceImage* target = clrtDeviceImageOf(written, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(target, nullptr);
    // The read image: its shader-resource view's words in texture slot 0.
    const ClTextureSlot& t = state->textureSlots[0];
    ASSERT_NE(t.descriptor, nullptr);
    EXPECT_EQ(t.resource, read->resource->resource);
    EXPECT_EQ(std::memcmp(t.descriptor->Descriptor + 2, read->srv->Descriptor + 2, 24), 0);
    // The written image: a UAV made on first use, in UAV slot 0.
    ASSERT_NE(target->uav, nullptr);
    EXPECT_EQ(target->uav->ViewDimension, uint32_t(RESOURCE_DIMENSION_2D));
    EXPECT_EQ(target->uav->ElementCount, 32u);
    EXPECT_EQ(state->uavSlots[0].resource, target->resource->resource);
    EXPECT_EQ(written->hostWritten, 1u);
    // Width, height, depth, type, order, row and slice pitch in elements.
    const uint32_t srcShape[] = {16, 8, 1, CL_UNORM_INT8, CL_RGBA, 16, 128};
    const uint32_t dstShape[] = {32, 8, 1, CL_FLOAT, CL_R, 32, 256};
    for (int w = 0; w < 7; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(state->constWords[13 + w], srcShape[w]);
        EXPECT_EQ(state->constWords[22 + w], dstShape[w]);
    }
    const uint64_t address = target->resource->resource->pAllocation[0].desc.gpuAddress;
    EXPECT_EQ(state->constWords[20], uint32_t(address)) << "the written image's address";
    EXPECT_EQ(state->constWords[21], uint32_t(address >> 32));
    EXPECT_EQ(s.count(41), 1u) << "the read image's view, patched as a texture";
    EXPECT_GE(s.count(44), 1u) << "the written image's view, patched as a UAV";
    clReleaseSampler(sampler);

    // A buffer where an image belongs is refused when the argument is set.
    cl_mem plain = buffer(64);
    EXPECT_EQ(clSetKernelArg(k, 0, sizeof plain, &plain), CL_INVALID_MEM_OBJECT);
}

// An image over a shared buffer that carries its own fences: each launch
// waits for the buffer's fences before its commands and, after them,
// attaches a fence of its own that the GPU signals (the packet with the
// fence's address and the value 18); a repeated launch does so again. An
// image over a buffer without a fence descriptor, or one of its own, does
// neither.
TEST_F(ClrtDispatch, ImagesOverAFencedSharedBufferWaitAndSignalAroundTheLaunch) {
    cl_kernel k = kernelFrom(kImages, "img");
    ASSERT_NE(k, nullptr);
    const cl_image_format rgba8{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 16;
    desc.image_height = 8;
    cl_int error = 1;
    cl_mem owner = clCreateImage(ctx, CL_MEM_READ_WRITE, &rgba8, &desc, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    buffers.push_back(owner);
    const ClDeviceImage* owned =
        clrtDeviceImageOf(static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(owner)->impl), 0);
    ASSERT_NE(owned, nullptr);
    const uint32_t handle = mmGetKMHandle(owned->resource->resource->pAllocation[0].hAllocation);
    ClDeviceQueue* dq = deviceQueueOf(queue);
    QV_BO* bo = bufmgr_interface_v2->qvBoLookup(dq->service->device->hBufmgr, handle);
    ASSERT_NE(bo, nullptr);
    int fd = -1;
    ASSERT_EQ(bufmgr_interface_v2->qvHandleToFd(bo, &fd), 0);
    cl_mem dst = clCreateImage(ctx, CL_MEM_WRITE_ONLY, &rgba8, &desc, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    buffers.push_back(dst);
    cl_sampler sampler = clCreateSampler(ctx, CL_FALSE, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(k, 1, sizeof dst, &dst), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(k, 2, sizeof sampler, &sampler), CL_SUCCESS);
    clReleaseSampler(sampler);
    ClKernelDeviceState* s = stateOf(k);
    constexpr cl_mem_flags kImport = 0x100000;
    const struct {
        const char* what;
        cl_mem_flags flags;
        uint32_t fences;  // the buffer's descriptor for its fences
        bool fenced;
    } cases[] = {
        {"a shared buffer with its fences", kImport, uint32_t(fd), true},
        {"a shared buffer without a fence descriptor", kImport, 0xFFFFFFFF, false},
        {"an image of its own", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t words[2] = {uint32_t(fd), c.fences};
        cl_mem src = clCreateImage(ctx, CL_MEM_READ_ONLY | c.flags, &rgba8, &desc, c.flags ? words : nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        buffers.push_back(src);
        ASSERT_EQ(clSetKernelArg(k, 0, sizeof src, &src), CL_SUCCESS);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const uint32_t waits = simGpuCallsOf("qvGetBufferWriteFenceFd");
            const uint32_t made = simGpuCallsOf("qvCreateFenceFd");
            const uint32_t attached = simGpuCallsOf("qvSetBufferWriteFence");
            const size_t local = 32;
            ASSERT_EQ(launch(k, 128, &local), CL_SUCCESS);
            const Submitted sent = finish();
            EXPECT_EQ((s->flagsB & CLRT_FLAGS_B_FENCED_IMAGES) != 0, c.fenced);
            EXPECT_EQ(simGpuCallsOf("qvGetBufferWriteFenceFd") - waits, c.fenced ? 1u : 0u) << "the wait";
            EXPECT_EQ(simGpuCallsOf("qvCreateFenceFd") - made, c.fenced ? 1u : 0u);
            EXPECT_EQ(simGpuCallsOf("qvSetBufferWriteFence") - attached, c.fenced ? 1u : 0u);
            // The fence's signal after the dispatch: its address (the
            // simulated kernel gives 1) and the value 18.
            const int packet = find(sent.words, {{kPacket}});
            const int signal = find(sent.words, {{0x8000006C}, {1}, {0}, {18}, {0}});
            EXPECT_EQ(signal >= 0, c.fenced);
            if (c.fenced) {
                EXPECT_GT(signal, packet);
            }
        }
    }
    close(fd);
}

// A kernel that enqueues a child kernel, and the child the device starts.
// A parent (kernel 0, enqueue order 0) and the child it enqueues (kernel 1,
// order 1): both bind the enqueue, offset and profiling buffers in UAV
// slots 0, 1 and 2; the child's arguments start at word 13 and its
// frequency word is 15.
const char* kParentAndChild =
    ".globl _parent\n_parent:\nNOP\n.section .opencl_driver_data\n"
    "IsKKK: y\n"
    "EnqueueOrder: 0\n"
    "enqueue_uSlotIndex: 0\noffset_uSlotIndex: 1\nprofiling_uSlotIndex: 2\n"
    "argument_binding_info: total_argument_size: 0\n"
    ".globl _child\n_child:\nNOP\n.section .opencl_driver_data\n"
    "IsKKK: y\n"
    "IsDeviceEnqueue: y\n"
    "EnqueueOrder: 1\n"
    "enqueue_uSlotIndex: 0\noffset_uSlotIndex: 1\nprofiling_uSlotIndex: 2\n"
    "FrequencyCBNO: 15\n"
    "constant_buffer_size: 16\n"
    "argument_binding_info: total_argument_size: 0\n";

constexpr uint32_t kBlockBytes = 0x40000;

// A record of one child launch: size, kernel, local memory, profiling slot,
// global size, local size, offset, then the argument words.
std::vector<uint32_t> childRecord(uint32_t kernel, uint32_t slot, uint32_t global, uint32_t local,
                                  std::vector<uint32_t> arguments) {
    std::vector<uint32_t> r = {0, kernel, 0, slot, global, 1, 1, local, 1, 1, 0, 0, 0};
    r.insert(r.end(), arguments.begin(), arguments.end());
    r[0] = uint32_t(4 * r.size());
    return r;
}

// The parent's dispatch binds the queue's three buffers and fills the offset
// buffer; nothing recorded, nothing replayed. The records written into the
// enqueue buffer (as the GPU would) are then replayed: each child a dispatch
// of its own with its arguments and GPU clock word, time-stamped into its
// profiling slot; a chain back to a replayed block ends; a record that names
// no child kernel fails with -5. A child is never launched by the host.
TEST_F(ClrtDispatch, ChildLaunchesAParentRecordsAreReplayedAsDispatches) {
    cl_kernel parent = kernelFrom(kParentAndChild, "parent");
    ASSERT_NE(parent, nullptr);
    ClKernelDeviceState* state = stateOf(parent);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state->flagsB & CLRT_FLAGS_B_DEVICE_ENQUEUE, 0u);
    cl_int status = 1;
    cl_kernel child = clCreateKernel(programs.back(), "child", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    kernels.push_back(child);
    const size_t local = 32;
    const uint32_t before = simGpuSubmissionCount();
    EXPECT_EQ(launch(child, 32, &local), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(simGpuSubmissionCount(), before) << "a child is not the host's to launch";

    uint32_t from = simGpuSubmissionCount();
    ASSERT_EQ(launch(parent, 32, &local), CL_SUCCESS);
    finish();
    EXPECT_GE(find(submittedSince(from).words, {{kPacket}}), 0);
    ClDeviceQueue* dq = deviceQueueOf(queue);
    const uint64_t sizes[3] = {0x4000000, 0x100000, 0x100000};
    for (uint32_t i = 0; i < CLRT_QUEUE_BUFFERS; ++i) {
        ASSERT_NE(dq->queueBuffers[i], nullptr) << i;
        EXPECT_EQ(dq->queueBuffers[i]->size, sizes[i]);
    }
    EXPECT_EQ(state->uavSlots[0].resource, dq->queueBuffers[CLRT_ENQUEUE_BUFFER]->resource);
    EXPECT_EQ(state->uavSlots[1].resource, dq->queueBuffers[CLRT_OFFSET_BUFFER]->resource);
    EXPECT_EQ(state->uavSlots[2].resource, dq->queueBuffers[CLRT_PROFILING_BUFFER]->resource);
    const auto read = [&](uint32_t buffer, uint64_t at) {
        ClDeviceMem* m = dq->queueBuffers[buffer];
        ClrtLockRequest lock{m, CLRT_LOCK_READ, nullptr};
        EXPECT_TRUE(clrtLockResource(dq->server, &lock));
        uint64_t value = 0;
        std::memcpy(&value, lock.cpu + m->offset + at, 8);
        clrtUnlockResource(dq->server, &lock);
        return value;
    };
    // Word 0, then per program kernel: the parent is no device kernel, the
    // child's records go to block 1 + 1.
    EXPECT_EQ(read(CLRT_OFFSET_BUFFER, 0), 0xFFFFFFFF00000000ull);
    EXPECT_EQ(uint32_t(read(CLRT_OFFSET_BUFFER, 8)), 1u << 20);

    const auto replay = [&](const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& blocks) {
        ClDeviceMem* m = dq->queueBuffers[CLRT_ENQUEUE_BUFFER];
        ClrtLockRequest lock{m, CLRT_LOCK_WRITE, nullptr};
        EXPECT_TRUE(clrtLockResource(dq->server, &lock));
        for (const auto& b : blocks) {
            uint8_t* at = lock.cpu + m->offset + uint64_t(b.first) * kBlockBytes;
            std::memcpy(at, b.second.data(), 4 * b.second.size());
            std::memset(at + 4 * b.second.size(), 0, 4);
        }
        clrtUnlockResource(dq->server, &lock);
        auto* q = static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl);
        auto* k = static_cast<ClKernel*>(reinterpret_cast<ClObjectHandle*>(parent)->impl);
        cliApiMutexLock();
        const cl_int result = clrtProcessDeviceEnqueue(q, k, 0);
        cliApiMutexUnlock();
        return result;
    };
    from = simGpuSubmissionCount();
    ASSERT_EQ(replay({{0, childRecord(1, 0, 64, 32, {0xAAAA, 0xBBBB})}}), CL_SUCCESS);
    finish();
    Submitted s = submittedSince(from);
    const int packet = find(s.words, {{kPacket}, {64}, {1}, {1}, {32}, {1}, {1}});
    EXPECT_GE(packet, 0) << "the child's dispatch with the recorded sizes";
    EXPECT_GE(find(s.words, {{0xAAAA}, {0xBBBB}, {350}}), 0) << "words 13-15: its arguments and the GPU clock";
    // Time-stamp writes around the dispatch: the profiling slot's start and
    // end, each address patched.
    const int start = find(s.words, {{0x30000102}, kAny, {0x1480000}});
    ASSERT_GE(start, 0);
    const int end = find(s.words, {{0x30000102}, kAny, {0x1480000}}, size_t(start) + 3);
    ASSERT_GT(end, packet);
    EXPECT_LT(start, packet);
    uint32_t stamps = 0;
    for (const QV_PATCH_ENTRY& p : s.patches)
        if (p.kind == 55 && (p.location == uint32_t(start + 1) * 4 || p.location == uint32_t(end + 1) * 4))
            stamps |= p.addressOffset == 0 ? 1 : p.addressOffset == 8 ? 2 : 4;
    EXPECT_EQ(stamps, 3u) << "slot 0's start and end";
    const uint64_t started = read(CLRT_PROFILING_BUFFER, 0), ended = read(CLRT_PROFILING_BUFFER, 8);
    EXPECT_GT(started, 0u);
    EXPECT_GT(ended, started) << "the GPU clock, in order";

    // Block 0's child chains to block 2, whose child chains to block 2 again.
    from = simGpuSubmissionCount();
    ASSERT_EQ(replay({{0, childRecord(1, CLRT_NONE, 16, 16, {1, 2})}, {2, childRecord(1, CLRT_NONE, 8, 8, {3, 4})}}),
              CL_SUCCESS);
    finish();
    s = submittedSince(from);
    int packets = 0;
    for (int at = find(s.words, {{kPacket}}); at >= 0; at = find(s.words, {{kPacket}}, size_t(at) + 1)) ++packets;
    EXPECT_EQ(packets, 2) << "each block replayed once";

    const struct {
        const char* what;
        std::vector<uint32_t> record;
    } bad[] = {
        {"a kernel past the program's", childRecord(5, CLRT_NONE, 8, 8, {})},
        {"the parent, which the device does not start", childRecord(0, CLRT_NONE, 8, 8, {})},
        {"more argument words than the child has", childRecord(1, CLRT_NONE, 8, 8, {1, 2, 3, 4})},
        {"a profiling slot past the buffer", childRecord(1, 0x10000, 8, 8, {})},
        {"a size past the block", {0x40000, 1, 0, CLRT_NONE, 8, 1, 1, 8, 1, 1, 0, 0, 0}},
        {"a size that is no record", {12, 1, 0}},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(replay({{0, b.record}}), CL_OUT_OF_RESOURCES);
        EXPECT_EQ(dq->reloadKernel, 0u);
    }
    finish();
}

// A parent that passes its two images on, and a child that reads one
// through texture slot 0 (shape words 16-22) and writes the other through
// UAV slot 3 (shape words 25-31); a kernel the device
// starts has its arguments described by its binding alone. The parent's
// third argument is no image.
const char* kParentAndImageChild =
    ".globl _parent\n_parent:\nNOP\n.section .opencl_driver_data\n"
    "IsKKK: y\n"
    "EnqueueOrder: 0\n"
    "enqueue_uSlotIndex: 0\noffset_uSlotIndex: 1\nprofiling_uSlotIndex: 2\n"
    "constant_buffer_size: 28\n"
    "image_size: 2\n"
    "argument_binding_info: total_argument_size: 3\n"
    "arg_index: 0, address_qualifier: global read_only, arg_name: a, arg_type_qualifier: 0, is_pointer: n, type: "
    "image2d_t, typename: image2d_t, size: 8 bytes, in_memory: n, offset: 13\n"
    "arg_index: 1, address_qualifier: global read_only, arg_name: b, arg_type_qualifier: 0, is_pointer: n, type: "
    "image2d_t, typename: image2d_t, size: 8 bytes, in_memory: n, offset: 20\n"
    "arg_index: 2, address_qualifier: private, arg_name: n, arg_type_qualifier: 0, is_pointer: n, type: int, "
    "typename: int, size: 4 bytes, in_memory: n, offset: 27\n"
    "uav_image_totalsize: 2\n"
    "arg_index: 0, tSlotIndex: 0, uSlotIndex: 0xFFFFFFFF, resourceType: normalImage, tiled_format: y, "
    "imageWidthCBNo: 13, imageHeightCBNo: 14, imageDepthCBNo: 15, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 16, imageChOrderCBNo: 17, imageRowPitchCBNo: 18, imageSlicePitchCBNo: 19\n"
    "arg_index: 1, tSlotIndex: 1, uSlotIndex: 0xFFFFFFFF, resourceType: normalImage, tiled_format: y, "
    "imageWidthCBNo: 20, imageHeightCBNo: 21, imageDepthCBNo: 22, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 23, imageChOrderCBNo: 24, imageRowPitchCBNo: 25, imageSlicePitchCBNo: 26\n"
    ".globl _child\n_child:\nNOP\n.section .opencl_driver_data\n"
    "IsKKK: y\n"
    "IsDeviceEnqueue: y\n"
    "EnqueueOrder: 1\n"
    "enqueue_uSlotIndex: 0\noffset_uSlotIndex: 1\nprofiling_uSlotIndex: 2\n"
    "FrequencyCBNO: 15\n"
    "constant_buffer_size: 32\n"
    "image_size: 1\n"
    "uav_size: 1\n"
    "argument_binding_info: total_argument_size: 2\n"
    "uav_image_totalsize: 2\n"
    "arg_index: 0, tSlotIndex: 0, uSlotIndex: 0xFFFFFFFF, resourceType: normalImage, tiled_format: y, "
    "imageWidthCBNo: 16, imageHeightCBNo: 17, imageDepthCBNo: 18, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 19, imageChOrderCBNo: 20, imageRowPitchCBNo: 21, imageSlicePitchCBNo: 22\n"
    "arg_index: 1, tSlotIndex: 0xFFFFFFFF, uSlotIndex: 3, bFFC_En: y, bL2Cache_En: y, resourceType: normalImage, "
    "tiled_format: y, imageWidthCBNo: 25, imageHeightCBNo: 26, imageDepthCBNo: 27, imageArrayCBNo: 0xFFFFFFFF, "
    "imageChDataTypeCBNo: 28, imageChOrderCBNo: 29, imageRowPitchCBNo: 30, imageSlicePitchCBNo: 31\n";

// A child's record lists, after its head, the parent's arguments that hold
// the child's images: the child reads one through its texture slot and
// writes the other through its UAV, each with its shape words, whatever the
// parent's own slots. Lists naming no image of the parent, or records too
// short for their list, are refused.
TEST_F(ClrtDispatch, AChildBindsTheImagesItsRecordNamesAmongTheParentsArguments) {
    cl_kernel parent = kernelFrom(kParentAndImageChild, "parent");
    ASSERT_NE(parent, nullptr);
    const cl_image_format rgba8{CL_RGBA, CL_UNORM_INT8};
    const cl_image_format r32{CL_R, CL_FLOAT};
    cl_mem first = image2D(CL_MEM_READ_WRITE, rgba8, 16, 8);
    cl_mem second = image2D(CL_MEM_READ_WRITE, r32, 32, 4);
    ASSERT_TRUE(first && second);
    const cl_int n = 5;
    ASSERT_EQ(clSetKernelArg(parent, 0, sizeof first, &first), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(parent, 1, sizeof second, &second), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(parent, 2, sizeof n, &n), CL_SUCCESS);
    const size_t local = 32;
    ASSERT_EQ(launch(parent, 32, &local), CL_SUCCESS);
    finish();

    auto* program = static_cast<ClProgram*>(reinterpret_cast<ClObjectHandle*>(programs.back())->impl);
    ASSERT_NE(program->entries[0].deviceKernels, nullptr);
    auto* child = static_cast<ClKernel*>(program->entries[0].deviceKernels[1]);
    ASSERT_NE(child, nullptr);
    ClKernelDeviceState* s = clrtKernelState(child, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bodyBinding->imageCount, 2u) << "the child's two images, each counted once";
    ClDeviceQueue* dq = deviceQueueOf(queue);
    const auto replay = [&](const std::vector<uint32_t>& record) {
        ClDeviceMem* m = dq->queueBuffers[CLRT_ENQUEUE_BUFFER];
        ClrtLockRequest lock{m, CLRT_LOCK_WRITE, nullptr};
        EXPECT_TRUE(clrtLockResource(dq->server, &lock));
        std::memcpy(lock.cpu + m->offset, record.data(), 4 * record.size());
        std::memset(lock.cpu + m->offset + 4 * record.size(), 0, 4);
        clrtUnlockResource(dq->server, &lock);
        auto* q = static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl);
        auto* k = static_cast<ClKernel*>(reinterpret_cast<ClObjectHandle*>(parent)->impl);
        cliApiMutexLock();
        const cl_int result = clrtProcessDeviceEnqueue(q, k, 0);
        cliApiMutexUnlock();
        return result;
    };
    // Head, then the image list {parent's argument 1, parent's argument 0},
    // then the argument words 13-14.
    const uint32_t from = simGpuSubmissionCount();
    ASSERT_EQ(replay(childRecord(1, CLRT_NONE, 32, 32, {1, 0, 0xAAAA, 0xBBBB})), CL_SUCCESS);
    finish();
    const Submitted sent = submittedSince(from);
    EXPECT_GE(find(sent.words, {{kPacket}}), 0) << "the child's dispatch";
    EXPECT_EQ(sent.count(41), 1u) << "the read image's view, patched as a texture";
    EXPECT_GE(sent.count(44), 1u) << "the written image's view, patched as a UAV";
    EXPECT_EQ(s->constWords[13], 0xAAAAu) << "argument words after the image list";
    EXPECT_EQ(s->constWords[14], 0xBBBBu);

    auto* readImage = static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(second)->impl);
    auto* writtenImage = static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(first)->impl);
    const ClDeviceImage* read = clrtDeviceImageOf(readImage, 0);
    const ClDeviceImage* written = clrtDeviceImageOf(writtenImage, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(written, nullptr);
    const ClTextureSlot& t = s->textureSlots[0];
    ASSERT_NE(t.descriptor, nullptr);
    EXPECT_EQ(t.object, readImage) << "the parent's argument 1 in the child's texture slot";
    EXPECT_EQ(t.resource, read->resource->resource);
    ASSERT_NE(written->uav, nullptr) << "the written image's view, made on first use";
    EXPECT_EQ(s->uavSlots[3].object, writtenImage) << "the parent's argument 0 in the child's UAV";
    EXPECT_EQ(s->uavSlots[3].resource, written->resource->resource);
    EXPECT_EQ(writtenImage->hostWritten, 1u);
    // Width, height, depth, type, order, row and slice pitch in elements.
    const uint32_t readShape[] = {32, 4, 1, CL_FLOAT, CL_R, 32, 128};
    const uint32_t writtenShape[] = {16, 8, 1, CL_UNORM_INT8, CL_RGBA, 16, 128};
    for (int w = 0; w < 7; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(s->constWords[16 + w], readShape[w]);
        EXPECT_EQ(s->constWords[25 + w], writtenShape[w]);
    }

    // The other way round: each record binds its own images.
    ASSERT_EQ(replay(childRecord(1, CLRT_NONE, 32, 32, {0, 1})), CL_SUCCESS);
    finish();
    EXPECT_EQ(s->textureSlots[0].object, writtenImage);
    EXPECT_EQ(s->uavSlots[3].object, readImage);
    EXPECT_EQ(s->constWords[16], 16u);
    EXPECT_EQ(s->constWords[25], 32u);

    const struct {
        const char* what;
        std::vector<uint32_t> record;
    } bad[] = {
        {"an argument past the parent's", childRecord(1, CLRT_NONE, 32, 32, {0, 3})},
        {"the parent's argument that is no image", childRecord(1, CLRT_NONE, 32, 32, {2, 0})},
        {"a record shorter than its image list", {56, 1, 0, CLRT_NONE, 32, 1, 1, 32, 1, 1, 0, 0, 0, 1}},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(replay(b.record), CL_OUT_OF_RESOURCES);
        EXPECT_EQ(dq->reloadKernel, 0u);
    }
    finish();
}

// A program built for a second device entry: the kernels the device starts
// itself keep one record of what the binary says per entry of the program,
// like the application's kernels, so the device finds that entry's state at
// its own place.
TEST_F(ClrtDispatch, KernelsTheDeviceStartsKeepTheirStateAtTheirProgramEntry) {
    ASSERT_NE(kernelFrom(kParentAndChild, "parent"), nullptr);
    auto* program = static_cast<ClProgram*>(reinterpret_cast<ClObjectHandle*>(programs.back())->impl);
    ClProgramDeviceEntry* kept = program->entries;
    const uint32_t keptCount = program->deviceCount;
    // The same device and binary seen at entries 0 and 1.
    ClProgramDeviceEntry both[2] = {kept[0], kept[0]};
    both[1].deviceKernels = nullptr;
    both[1].deviceKernelsPrepared = 0;
    cliApiMutexLock();
    program->entries = both;
    program->deviceCount = 2;
    const cl_int status = cliProgramPrepareDeviceKernels(program, 1);
    auto* child = status == CL_SUCCESS ? static_cast<ClKernel*>(both[1].deviceKernels[1]) : nullptr;
    ClKernelDeviceState* second = child ? clrtKernelState(child, 1) : nullptr;
    ClKernelDeviceState* first = child ? clrtKernelState(child, 0) : nullptr;
    const bool described = child && child->attributes[1].bindingInfo;
    const bool queueInfo = second && second->bodyBinding && second->bodyBinding->queueInfo;
    for (uint32_t k = 0; both[1].deviceKernels && k < program->kernelCount; ++k) {
        auto* record = static_cast<ClKernel*>(both[1].deviceKernels[k]);
        if (!record) continue;
        both[1].device->ops.DestroyKernel(program->context, 1, record);
        cliDeviceKernelFree(record);
    }
    std::free(both[1].deviceKernels);
    program->entries = kept;
    program->deviceCount = keptCount;
    cliApiMutexUnlock();
    ASSERT_EQ(status, CL_SUCCESS);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(second, nullptr) << "the child's state at entry 1";
    EXPECT_EQ(first, nullptr) << "nothing at an entry the record was not made for";
    EXPECT_TRUE(described) << "the binary's binding section copied for entry 1";
    EXPECT_TRUE(queueInfo) << "its binding parsed from that entry's binary";
}

}  // namespace
