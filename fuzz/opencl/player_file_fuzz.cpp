// The Player file ("Player_<pid>.txt" in the application's directory) as
// platform start-up reads it: the input is the file. Whatever it holds, the
// switch ends as -1, 0 or 1, and only a line that begins with one of the
// three settings changes it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "opencl/runtime/clrt_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!file) return 0;
    int32_t value = 7;
    const int found = clrtParsePlayerFile(file, &value);
    fclose(file);
    if (found ? (value < -1 || value > 1) : value != 7) std::abort();
    if (found && !memmem(data, size, "bForceOCLTo3D=", 14)) std::abort();
    return 0;
}
