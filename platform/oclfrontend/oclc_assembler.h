// The kernel assembler, loaded once from the folder this library was loaded
// from and kept for the life of the process.
#pragma once

#include <cstdint>
#include <string>

namespace oclfe {

struct BinaryFlags {
    uint32_t binaryType;  // CL_PROGRAM_BINARY_TYPE_*
    bool uniformWorkGroupSize;
    bool denorm;
};

// Assembles the text for the instruction set every device of the simulated
// platform runs; false with the assembler's log (or why it could not be
// loaded) in log. The binary is released with releaseBinary.
bool assemble(const std::string& text, const BinaryFlags& flags, void*& binary, std::string& log);
void releaseBinary(void* binary);

// The folder this library was loaded from (the assembler and the built-in
// library sit beside it), empty when it cannot be found.
std::string ownFolder();

// The instruction set the assembler builds for.
constexpr uint32_t kAssemblerTarget = 0xA000;

}  // namespace oclfe
