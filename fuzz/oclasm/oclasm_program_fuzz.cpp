// Whole program texts through build_object_with_VYOCLASM: the first bytes give
// the target and the flags. A successful build must give a binary whose
// offsets all lie inside it; every build frees what it handed out, and no
// "trans.log" is ever created.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oclasm/vyoclasm.h"
#include "tests/oclasm/program_binary_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const unsigned kTargets[4] = {0xA000, 0xC000, 0xB000, 0x5000};
    unsigned target = kTargets[data[0] & 3];
    oclasm::__CLC_BinaryFlagRec flags{data[1], uint8_t(data[1] >> 1 & 1), uint8_t(data[1] >> 2 & 1)};
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    struct stat st;
    bool logExisted = lstat("trans.log", &st) == 0;
    void* binary = nullptr;
    char* log = nullptr;
    int result = build_object_with_VYOCLASM(target, &flags, text.c_str(), &binary, &log);
    if (result != 0 && result != 3) std::abort();
    if (result == 0) {
        uint32_t length;
        std::memcpy(&length, binary, 4);
        const uint8_t* p = static_cast<const uint8_t*>(binary);
        std::vector<uint8_t> bytes(p, p + length);
        if (!oclasm_test::walkProgramBinary(bytes).empty()) std::abort();
    }
    free_object_with_VYOCLASM(&binary, &log);
    if (binary || log) std::abort();
    if (!logExisted && lstat("trans.log", &st) == 0) std::abort();
    return 0;
}
