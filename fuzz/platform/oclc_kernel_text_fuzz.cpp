// The first byte chooses build, compile or link options; up to the first NUL
// the input is an option text, after it clang's textual IR. Every program
// whose kernels the front end describes and translates must assemble, and the binary must
// hold the same kernels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oclasm/vyoclasm.h"
#include "platform/oclfrontend/oclc_asm_writer.h"
#include "platform/oclfrontend/oclc_ir_reader.h"
#include "platform/oclfrontend/oclc_options.h"
#include "tests/oclasm/program_binary_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const oclfe::Mode kModes[3] = {oclfe::Mode::Build, oclfe::Mode::Compile, oclfe::Mode::Link};
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t nul = rest.find('\0');
    std::string options = rest.substr(0, nul);
    std::string ir = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    oclfe::FilteredOptions filtered;
    oclfe::filterOptions(options.c_str(), kModes[data[0] % 3], filtered);

    std::vector<oclfe::KernelDesc> kernels;
    std::vector<oclfe::GlobalVar> globals;
    std::string error, text;
    if (!oclfe::readKernels(ir, kernels, error) || !oclfe::readGlobals(ir, globals, error) ||
        !oclfe::writeAssembly(kernels, globals, text, error, ir))
        return 0;
    oclasm::__CLC_BinaryFlagRec flags{4, 1, 0};
    void* binary = nullptr;
    char* log = nullptr;
    // What the translation writes must assemble: the front end has no
    // fallback body.
    if (build_object_with_VYOCLASM(0xA000, &flags, text.c_str(), &binary, &log) != 0) std::abort();
    uint32_t length;
    std::memcpy(&length, binary, 4);
    const uint8_t* p = static_cast<const uint8_t*>(binary);
    std::vector<uint8_t> bytes(p, p + length);
    std::vector<oclasm_test::WalkedKernel> walked;
    if (!oclasm_test::walkProgramBinary(bytes, &walked).empty() || walked.size() != kernels.size()) std::abort();
    // A block's kernel, which only the device starts, is described without
    // arguments (its launch record fills its constant words) unless it reads
    // images, which the replay binds as its arguments.
    for (size_t i = 0; i < walked.size(); ++i) {
        const bool described = !kernels[i].enqueuedBlock || !kernels[i].blockImages.empty();
        const size_t args = described ? kernels[i].args.size() : 0;
        if (walked[i].name != kernels[i].name || walked[i].argNum != args) std::abort();
    }
    free_object_with_VYOCLASM(&binary, &log);
    return 0;
}
