// One kernel's code text through parsing, combining and the delay pass. The
// first byte chooses the EU-assembly flag and the SIMD width. The passes may
// report anything but never crash, never index outside the kernel's words and
// never change how many words there are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "oclasm/asm_parser.h"
#include "oclasm/isa_desc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static oclasm::CVantaISA_Desc desc;
    oclasm::CASMParser p;
    p.SetAsmDesc(&desc);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    p.setSource(text.data(), text.size() + 1);
    // Labels first, as the build's scan registers them.
    size_t lines = 0;
    const char* cur = text.data();
    while (cur < p.sourceEnd()) {
        std::string line;
        p.read_line(cur, line);
        if (line.empty()) continue;
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            p.labelPositions().clear();
            p.read_label(line, colon);
        } else {
            ++lines;
            if (line.find('+') == std::string::npos)
                ++p.instrCounter;
            else
                ++p.combinedLines;
        }
    }
    p.labelPositions().clear();
    p.instrCounter = 0;
    p.combinedLines = 0;
    p.euAsm = data[0] & 1;
    p.simdWidth = (data[0] & 2) ? 64 : (data[0] & 4) ? 16 : 32;
    p.ParseInstruction(0, text.size() + 1);
    if (p.words.size() != lines || p.infos.size() != lines || p.states.size() != lines) std::abort();
    return 0;
}
