// The one reader of program binaries and of the container binaries travel
// in. Every binary that enters the driver (an application's, the front end's
// result, a rebuild's) passes cliCheckProgramBinary before any field of it is
// used; the walkers below then read only what that check has proved to lie
// inside the binary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oclasm/cl_binary_layout.h"
#include "opencl/cl_headers.h"

// The container's fixed parts: magic, trailer offset, inner length before the
// inner binary, trailer length after it.
constexpr size_t CLI_CONTAINER_HEAD = 20;
constexpr size_t CLI_CONTAINER_OVERHEAD = 28;
constexpr uint32_t CLI_BITCODE_MAGIC = 0xDEC04342;
constexpr uint32_t CLI_BITCODE_VERSION = 3105;
constexpr uint32_t CLI_PROGRAM_VERSION = 3;
constexpr uint32_t CLI_PROGRAM_HEADER = sizeof(oclasm::ProgramSection);
static_assert(offsetof(oclasm::ProgramSection, kernelNum) == 16 &&
                  offsetof(oclasm::ProgramSection, progGlobalValSize) == 20 &&
                  offsetof(oclasm::ProgramSection, buildOptions) == 24 &&
                  offsetof(oclasm::ProgramSection, buildStatus) == 28 &&
                  offsetof(oclasm::ProgramSection, buildLog) == 32 &&
                  offsetof(oclasm::ProgramSection, binaryType) == 36 &&
                  offsetof(oclasm::ProgramSection, kernelOffsetInSection) == 48 &&
                  offsetof(oclasm::ProgramSection, version) == 56,
              "the program header fields the driver reads");
static_assert(offsetof(oclasm::KernelSection, name) == 4 && offsetof(oclasm::KernelSection, kernelType) == 8 &&
                  offsetof(oclasm::KernelSection, kernelBindingInfoSecOffsetInSection) == 28,
              "the kernel section fields the driver reads");
static_assert(offsetof(oclasm::KernelArgSection, qualifier) == 8 && offsetof(oclasm::KernelArgSection, bArray) == 36 &&
                  offsetof(oclasm::KernelArgSection, arraySize) == 40 && sizeof(oclasm::KernelArgSection) == 48,
              "argument names follow the 48-byte argument head");
static_assert(offsetof(oclasm::KernelAttribSection, reqdWorkGroupSize) == 4 &&
                  offsetof(oclasm::KernelAttribSection, suggestedWorkGroupSize) == 28,
              "attribute section");
static_assert(offsetof(oclasm::KernelBodySection, localMemSize) == 4 &&
                  offsetof(oclasm::KernelBodySection, pmEnable) == 16,
              "body section");

// The parts of a container, pointing into it.
struct ClContainerParts {
    const uint8_t* inner;
    uint64_t innerSize;
    const uint8_t* trailer;
    uint64_t trailerSize;
};

// A field of a kernel's description, located in a checked binary.
struct ClKernelSectionView {
    const uint8_t* section;  // the KernelSection
    uint32_t size;
    const char* name;
};

extern "C" {

// 1 when the bytes start with the container magic "TNVS" (size at least 4).
int cliIsProgramContainer(const void* data, size_t size);
// 1 when the bytes start with the bitcode magic and the version word 3105.
int cliIsBitcodeBinary(const void* data, size_t size);
// 0, or CL_INVALID_BINARY when a length of the container does not fit size.
cl_int cliSplitContainer(const void* data, size_t size, ClContainerParts* parts);
// 0 when the bytes are a program binary every section, offset, size and
// string of which lies inside its first sectionSize bytes (at most size),
// else CL_INVALID_BINARY.
cl_int cliCheckProgramBinary(const void* data, size_t size);

// Readers of checked binaries.
uint32_t cliBinaryWord(const uint8_t* binary, size_t at);
// The string at a string-table offset; "" for a binary without a table.
const char* cliBinaryString(const uint8_t* binary, uint32_t offset);
// The index-th kernel section.
ClKernelSectionView cliBinaryKernel(const uint8_t* binary, uint32_t index);
// Kernel names, ';' between them: size grows by the bytes the text needs
// (each name and one separator or the NUL); text, when given, gets them.
void cliKernelNamesString(const uint8_t* binary, char* text, uint32_t* size);

}  // extern "C"
