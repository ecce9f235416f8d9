// Entry points of libtovioclasm. Each build owns its description and assembler
// object; nothing outlives the call but the caller's blocks.
#include "oclasm/vyoclasm.h"

#include <cstdlib>
#include <memory>

#include "oclasm/asm_cl.h"

namespace {

constexpr unsigned kTargetA = 0xA000;
constexpr unsigned kTargetC = 0xC000;
constexpr int kSuccess = 0;
constexpr int kFailure = 3;

}  // namespace

extern "C" int build_object_with_VYOCLASM(unsigned int target, const oclasm::__CLC_BinaryFlagRec* flags,
                                          const char* text, void** binary, char** log) {
    using namespace oclasm;
    // An unknown target, or a missing text, flag record or binary pointer, is a
    // failure: nothing is built and the outputs are left as they were.
    if (!text || !flags || !binary || (target != kTargetA && target != kTargetC)) return kFailure;
    std::unique_ptr<CASMCL> as;
    int result = kFailure;
    void* built = nullptr;
    try {
        auto desc = std::make_unique<CVantaISA_Desc>();
        as = std::make_unique<CASMCL>();
        as->SetAsmDesc(desc.get());
        if (as->TranslateFile(text) != 1 || as->bHasError()) {
            as->PrintErrorInfo();
        } else if (as->WriteBin(&built, *flags) == 1) {
            result = kSuccess;
        }
        as->WriteLog(log);
        as->PrintLogInfo("trans.log");
    } catch (...) {
        std::free(built);
        built = nullptr;
        result = kFailure;
        if (as && log) {
            try {
                as->WriteLog(log);
            } catch (...) {}
        }
    }
    if (result == kSuccess)
        *binary = built;
    else
        std::free(built);
    return result;
}

extern "C" void free_object_with_VYOCLASM(void** binary, char** log) {
    if (binary && *binary) {
        std::free(*binary);
        *binary = nullptr;
    }
    if (log && *log) {
        std::free(*log);
        *log = nullptr;
    }
}
