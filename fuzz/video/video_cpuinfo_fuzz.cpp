// "/proc/cpuinfo" as the video copy routines read it to recognise the CPU:
// the answer is 0, 1 or 2 whatever the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Server/vpm/common/qv_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) std::abort();
    const int32_t arch = qv_phytium_arch_from_cpuinfo(f);
    fclose(f);
    if (arch < 0 || arch > 2) std::abort();
    return 0;
}
