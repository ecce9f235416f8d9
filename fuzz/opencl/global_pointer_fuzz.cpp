// The initial value of a program-scope pointer variable as a program binary
// gives it, decoded against the program's variables. The input gives the
// variables' sizes (byte 0 their count, then a 16-bit size each) and then
// their initial data, back to back. Whatever it holds, the decode reads only
// inside a variable's data and names only a variable of the program, at
// most one past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "opencl/runtime/clrt_kernel_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t count = data[0] % 9;
    if (size < 1 + 2ull * count) return 0;
    std::vector<ClProgramGlobal> globals(count ? count : 1);
    std::vector<void*> blocks;
    size_t at = 1 + 2ull * count;
    for (uint32_t i = 0; i < count; ++i) {
        ClProgramGlobal& g = globals[i];
        g.size = uint32_t(data[1 + 2 * i]) | uint32_t(data[2 + 2 * i]) << 8;
        g.isPointer = 1;
        // Data of exactly the variable's size, as the program load copies
        // it, so that any read past it is seen.
        g.data = std::calloc(1, g.size ? g.size : 1);
        blocks.push_back(g.data);
        const size_t n = size - at < g.size ? size - at : g.size;
        if (n) std::memcpy(g.data, data + at, n);
        at += n;
    }
    ClProgram program{};
    program.globalCount = count;
    program.globals = globals.data();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t target = 0xFFFFFFFF, offset = 0xFFFFFFFF;
        if (!clrtDecodeGlobalPointer(&program, &globals[i], &target, &offset)) continue;
        if (globals[i].size < 8 || target >= count || offset > globals[target].size) std::abort();
    }
    for (void* b : blocks) std::free(b);
    return 0;
}
