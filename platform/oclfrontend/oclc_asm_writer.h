// Writes the kernel assembly text of a program for the kernel assembler:
// per kernel its label, its code (translated from the program's IR by
// oclc_kernel_code.h) and the driver data that describes its arguments and where the driver puts
// their values: constant words, texture, UAV and sampler slots.
#pragma once

#include <string>
#include <vector>

#include "platform/oclfrontend/oclc_ir_reader.h"

namespace oclfe {

// Where the arguments' constant words begin: the words before them hold the
// launch geometry the driver writes.
constexpr uint32_t kFirstArgumentWord = 16;
// Bounds of what one kernel's driver data may describe.
constexpr size_t kMaxKernels = 1024;
constexpr size_t kMaxArguments = 128;
constexpr uint32_t kMaxConstantWords = 1024;
constexpr size_t kMaxNameLength = 255;

// False with a message when a kernel cannot be described in the text (a
// name the assembler's grammar does not take, too many arguments or words)
// or its code uses what the translation does not carry (the message names
// the kernel, the construct and its source line).
// Program-scope variables take their place in the data part, in order (the
// place is their variable index and the position of their .globl name, so
// that a pointer's symbol names its target's index), and every kernel
// declares every one of them: address and size in three constant words
// after the arguments, and a UAV slot.
bool writeAssembly(const std::vector<KernelDesc>& kernels, const std::vector<GlobalVar>& globals, std::string& text,
                   std::string& error, const std::string& ir);

}  // namespace oclfe
