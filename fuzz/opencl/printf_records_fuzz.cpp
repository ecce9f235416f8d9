// The printf records a kernel's launch leaves in its buffer, formatted with a
// string table like a kernel's: the input is the buffer. Whatever it holds,
// the formatter reads only inside it and the table, and its output stays
// bounded by the records it could read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "opencl/runtime/clrt_kernel_state.h"

namespace {

char g_formats[][32] = {"x=%d\n",         "%s and %s\n", "%5.2f|%e|%g|%a\n",  "%08x %llX %lu %c %%\n",
                        "%-4d|%+i|% o\n", "%p %10.3s\n", "%n%*d%v4d%1000d\n", "plain text\n"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t kCount = sizeof g_formats / sizeof g_formats[0];
    char* formats[kCount];
    uint32_t sizes[kCount];
    for (uint32_t i = 0; i < kCount; ++i) {
        formats[i] = g_formats[i];
        sizes[i] = uint32_t(std::char_traits<char>::length(g_formats[i]));
    }
    ClPrintfInfo info{};
    info.prfFmtNum = kCount;
    info.formats = formats;
    info.sizes = sizes;
    const std::string text = clrtFormatPrintfRecords(data, size, &info);
    // Each record of at least 8 bytes makes at most one line of 4,096 bytes.
    if (text.size() > (size / 8 + 1) * 4096) std::abort();
    return 0;
}
