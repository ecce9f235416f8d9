// The assembler's two exported entry points, called by the OpenCL C front end.
#pragma once

#include "oclasm/cl_binary_layout.h"

extern "C" {

// Assembles a whole program text into a program binary (its size is its first
// word) and hands out the trace log; 0 on success, 3 on failure. Both blocks
// come from malloc and are released by free_object_with_VYOCLASM.
__attribute__((visibility("default"))) int build_object_with_VYOCLASM(unsigned int target,
                                                                      const oclasm::__CLC_BinaryFlagRec* flags,
                                                                      const char* text, void** binary, char** log);

__attribute__((visibility("default"))) void free_object_with_VYOCLASM(void** binary, char** log);
}
