// One ARB scanner over the input as an exact-size buffer with no terminator,
// scanned to the end; then a fixed reference text whose tokens must not
// change, so that no state leaks from one compile into the next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arbcompiler/arb_context.h"
#include "arbcompiler/arb_scanner.h"

namespace {

constexpr bool kVertex = ARB_FUZZ_VERTEX;

struct Token {
    int code;
    std::string text;
    ArbLocation location;
    bool operator==(const Token& o) const {
        return code == o.code && text == o.text && std::memcmp(&location, &o.location, sizeof(location)) == 0;
    }
};

std::vector<Token> scanAll(const char* text, size_t size) {
    ArbProgramRecord record{};
    record.programText = text;
    record.programLength = uint32_t(size);
    ArbParseContext* ctx = arbCreateParseContext(kVertex ? kArbVertexTarget : kArbFragmentTarget, &record);
    if (!ctx) std::abort();
    ctx->parser->resetScanner(nullptr);
    std::vector<Token> out;
    ArbLocation location{1, 1, 1, 1};
    // Every token consumes at least one byte: more calls than bytes is a loop.
    for (size_t n = 0;; ++n) {
        if (n > size + 16) std::abort();
        ArbTokenValue value{};
        int code = kVertex ? vp_lex(&value, &location, ctx) : fp_lex(&value, &location, ctx);
        if (code <= 0) break;
        const char* t = kVertex ? vp_token_text() : fp_token_text();
        int length = kVertex ? vp_token_length() : fp_token_length();
        out.push_back({code, std::string(t, size_t(length)), location});
    }
    arbDestroyParseContext(ctx);
    return out;
}

#if ARB_FUZZ_VERTEX
const char kReference[] = "!!ARBvp1.0\nPARAM c[] = {program.env[0..3]};\nMOV result.color, c[1].xyzw;\nEND\n";
#else
const char kReference[] = "!!ARBfp1.0\nTEMP r;\nTEX_SAT r, fragment.texcoord[0], texture[1], 2D;\nEND\n";
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<Token> expected = scanAll(kReference, sizeof(kReference) - 1);
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size) std::memcpy(text.get(), data, size);
    scanAll(text.get(), size);
    if (!(scanAll(kReference, sizeof(kReference) - 1) == expected)) std::abort();
    return 0;
}
