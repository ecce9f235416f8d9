// The code of a kernel: its function in clang's optimised IR translated into
// the kernel assembler's EU text, for the kernels the simulated GPU runs.
// The translation knows straight 32-bit integer and float arithmetic,
// comparisons and selects, branches and phis, loads, stores and atomics on
// global buffers (through the arguments' UAV slots) and on local memory (the
// local-pointer arguments, laid out after the kernel's own local variables in
// argument order), the work-item functions and the barrier. 64-bit integers
// take two registers (low and high word); addresses and indices use the low
// word (buffers under 4 GiB). Vector values are split into their lanes
// first (oclc_vector_lanes.h). A kernel that uses anything else fails its
// translation with the construct named.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/oclfrontend/oclc_ir_reader.h"

namespace oclfe {

// Where the driver puts an argument: its first constant word and, for a
// buffer, its UAV slot.
struct ArgPlace {
    ArgKind kind = ArgKind::Value;
    uint32_t word = 0;
    uint32_t uavSlot = 0;
    uint32_t textureSlot = 0;  // a read-only image's
    uint32_t samplerSlot = 0;  // a sampler's
    uint32_t infoSlot = 0;     // a pipe's: the UAV slot of the pipe-information buffer
};

// The printf strings of a program, shared by its kernels: the names of the
// program-scope variables holding them, in string-table order; and the
// printf buffer's UAV slot for the kernel being translated, and whether it
// calls printf.
struct PrintfPlaces {
    std::vector<std::string> strings;
    // Formats of the translation's own (a format with vector conversions,
    // written out as the scalar ones the driver prints): name to text.
    std::map<std::string, std::string> made;
    uint32_t slot = 0;
    bool used = false;
};

// Device-side enqueue: the UAV slots of the enqueue buffer and of the
// offset buffer, and the program's kernels in binary order, which a record
// names its child by. A kernel the host launches writes its records into
// block 0 of the enqueue buffer, counting their bytes in word 0 of the
// offset buffer; every block's kernel has enqueue order 0 and writes into
// block 1, counting in the word the driver gives the first block kernel of
// the program (its order shifted by 20: 0), so that the blocks of every
// level share one chain of records.
struct EnqueuePlaces {
    uint32_t enqueueSlot = 0, offsetSlot = 0;
    std::vector<std::string> kernels;
    // Per kernel, the byte offsets in its captures of the images a block's
    // kernel takes, in the order of its image arguments.
    std::vector<std::vector<uint32_t>> blockImages;
    uint32_t blockCountWord = 0;  // of the offset buffer, for the blocks' kernels
    // A program that captures launches' profiling information: every record
    // names a profiling slot of its own, in whose place of the profiling
    // buffer (this UAV slot, 0xFFFFFFFF where the kernel has none) the
    // replay writes the launch's start and end times. blocksEnqueue: a block
    // kernel of the program enqueues a launch other than a capture.
    bool profiling = false, blocksEnqueue = false;
    uint32_t profilingSlot = 0xFFFFFFFF;
};
constexpr uint32_t kEnqueueBlockBytes = 0x40000;

// The EU text of the kernel's body (lines ending in '\n'), or false with why.
// labelPrefix keeps the kernel's labels apart from other kernels'. The
// program-scope variables are bound in UAV slots from firstGlobalSlot on, in
// their order. privateBytes gets the private memory a work-item needs.
bool translateKernelCode(const std::string& ir, const KernelDesc& kernel, const std::vector<ArgPlace>& args,
                         const std::string& labelPrefix, std::string& code, std::string& why,
                         const std::vector<GlobalVar>& globals = {}, uint32_t firstGlobalSlot = 0,
                         PrintfPlaces* printfPlaces = nullptr, uint32_t* privateBytes = nullptr,
                         const EnqueuePlaces* enqueue = nullptr);

}  // namespace oclfe
