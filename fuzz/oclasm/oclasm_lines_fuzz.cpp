// Arbitrary text through the line reader, the token readers, labels and the
// register-operand parser: every reader must stop at the end of the text and
// consume something on every step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "oclasm/asm_parser.h"
#include "oclasm/isa_desc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static oclasm::CVantaISA_Desc desc;
    oclasm::CASMParser p;
    p.SetAsmDesc(&desc);
    std::string text(reinterpret_cast<const char*>(data), size);
    p.setSource(text.data(), text.size());
    const char* cur = text.data();
    size_t steps = 0;
    while (cur < p.sourceEnd()) {
        std::string line;
        const char* before = cur;
        size_t n = p.read_line(cur, line);
        if (n == 0 || cur < before || cur > p.sourceEnd() || ++steps > size + 1) std::abort();
        size_t colon = line.find(':');
        if (colon != std::string::npos) p.read_label(line, colon);
        std::string rest = line;
        for (int guard = 0; !rest.empty(); ++guard) {
            if (guard > int(line.size()) + 1) std::abort();
            std::string token;
            if (oclasm::CASMParser::get_line_token(rest, token) == 0) rest.erase(0, 1);
            if (token.empty()) continue;
            int scale;
            int64_t address;
            bool hp;
            std::string reg = token;
            int kind = p.parse_register_info(reg, scale, address, hp);
            if (kind > 63 || address > 1023) std::abort();
            bool da;
            std::string operand = token;
            p.parse_src_da(operand, da, uint64_t(size & 3));
        }
        std::string copy = line;
        oclasm::CASMParser::skip_invalid(copy);
        p.parse_label(copy);
    }
    return 0;
}
