// Reads the kernels of a program from clang's textual IR (spir64, with the
// kernel argument metadata): names, arguments, their address spaces, access
// and type qualifiers, type names, sizes and the work-group attributes; and
// the program-scope variables of the global address space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oclfe {

enum class ArgKind { Value, GlobalPointer, ConstantPointer, LocalPointer, Image, Sampler, Pipe };

struct KernelArg {
    std::string name;
    std::string typeName;  // as written in the source ("float4*", "image2d_t")
    std::string baseType;  // with typedefs resolved ("float __attribute__((ext_vector_type(4)))*")
    std::string access;    // "none", "read_only", "write_only", "read_write"
    ArgKind kind = ArgKind::Value;
    uint32_t addressSpace = 0;   // 0 private, 1 global, 2 constant, 3 local
    uint32_t typeQualifier = 0;  // CL_KERNEL_ARG_TYPE_* bits
    uint64_t size = 0;           // bytes clSetKernelArg takes for a value
};

// The work-items a group of a kernel calling the work-group functions may
// hold without a required size.
constexpr uint32_t kMaxWorkGroupSlots = 1024;

struct KernelDesc {
    std::string name;
    std::vector<KernelArg> args;
    bool hasReqdWorkGroupSize = false;
    uint32_t reqdWorkGroupSize[3] = {0, 0, 0};
    bool hasWorkGroupSizeHint = false;
    uint32_t workGroupSizeHint[3] = {0, 0, 0};
    uint64_t localMemoryBytes = 0;  // the kernel's own __local variables
    // The work-group functions' exchange area at the end of the kernel's
    // local memory: one 8-byte slot a work-item, for a kernel that calls
    // them (workGroupSlots 0 for one that does not).
    uint64_t workGroupScratch = 0;
    uint32_t workGroupSlots = 0;
    // The samplers the kernel itself declares, as their CLK_* initialiser
    // values, each once, in the order the kernel first uses them.
    std::vector<uint32_t> declaredSamplers;
    // An enqueued block that reads a sampler from its captures: the values
    // its launchers may have put there (the samplers the enqueuing kernels
    // declare), each also one of its declared samplers.
    std::vector<uint32_t> capturedSamplers;
    // Device-side enqueue: a kernel clang made of a block that enqueue_kernel
    // starts (its first argument the block's captures, the others local
    // pointers), and a kernel that enqueues blocks.
    bool enqueuedBlock = false;
    bool enqueues = false;
    // Profiling of device-side launches (the built-in library's
    // capture_event_profiling_info, itself a launch of the block kernel
    // kProfilingCopier): a kernel that asks for a launch's profiling slot,
    // one that reads the profiling buffer, and one that enqueues a launch
    // other than such a capture.
    bool capturesProfiling = false;
    bool readsProfiling = false;
    bool enqueuesLaunches = false;
    // A block's images: each image it reads from its captures (the byte
    // offset there, in offset order) is an image argument of its kernel,
    // after the captures and local pointers, bound by the replay to the
    // launching kernel's argument whose index the captures hold. The loads'
    // names give each its image.
    struct BlockImage {
        uint32_t captureOffset = 0;
        uint32_t arg = 0;  // its index in args
        std::string type;  // "image2d_ro_t"
        std::vector<std::string> loads;
    };
    std::vector<BlockImage> blockImages;
    // Built with -cl-denorms-are-zero: float arithmetic takes and gives
    // denormals as zeros of their sign.
    bool denormsAreZero = false;
};

// The captures of an enqueued block travel in its launch record as this
// many bytes of constant words; a block that captures more is refused.
constexpr uint32_t kBlockCaptureBytes = 256;

// The block kernel of the built-in library's capture_event_profiling_info.
constexpr const char* kProfilingCopier = "___Z28capture_event_profiling_info12ocl_clkeventiPU3AS1v_block_invoke_kernel";

// A program-scope variable of the global address space, in the order the
// IR defines them (which becomes its variable index): its initial bytes, or,
// for a variable that holds the address of another, that variable's name
// and the byte offset into it.
struct GlobalVar {
    std::string name;
    std::vector<uint8_t> data;
    bool isPointer = false;
    std::string target;
    uint64_t targetOffset = 0;
};

// False with a message when the text holds a kernel this reader cannot
// describe (no argument metadata, a type it cannot size).
bool readKernels(const std::string& ir, std::vector<KernelDesc>& kernels, std::string& error);
// False with a message when a global-address-space variable has no
// initialiser or one this reader cannot turn into bytes (a pointer inside
// an aggregate, a pointer to anything but another such variable).
bool readGlobals(const std::string& ir, std::vector<GlobalVar>& globals, std::string& error);

}  // namespace oclfe
