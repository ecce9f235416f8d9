// A whole ARB compile through the entry point: the first two bytes give the
// size of the error buffer (the low 12 bits) and how the stated length
// relates to the text (the top four bits), the rest is the program text, as
// an exact-size buffer when the stated length is the text's and terminated
// otherwise. Output buffers are sized as the GL driver's; a successful stream
// must pass the walker and every count must fit its buffer. A fixed reference
// program then compiles exactly as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "arbcompiler/arb_program_record.h"
#include "tests/arbcompiler/sm2_stream_walker.h"

namespace {

constexpr bool kVertex = ARB_FUZZ_VERTEX;

struct Result {
    uint32_t status;
    int32_t errorCode;
    std::vector<uint32_t> code;
    std::vector<uint8_t> bindings;
    bool operator==(const Result& o) const {
        return status == o.status && errorCode == o.errorCode && code == o.code && bindings == o.bindings;
    }
};

Result compile(const char* text, uint32_t statedLength, uint32_t errorTextSize) {
    std::unique_ptr<char[]> errorText(new char[errorTextSize ? errorTextSize : 1]);
    std::unique_ptr<ArbParamBinding[]> bindings(new ArbParamBinding[256]);
    std::unique_ptr<uint32_t[]> inputs(new uint32_t[32]);
    std::unique_ptr<uint32_t[]> samplers(new uint32_t[16]);
    std::unique_ptr<uint32_t[]> masks(new uint32_t[8]);
    ArbProgramRecord r{};
    r.errorCode = -2;  // a refused record keeps it: no report was written
    r.programText = text;
    r.programLength = statedLength;
    r.errorText = errorText.get();
    r.errorTextSize = errorTextSize;
    r.paramBindings = bindings.get();
    r.inputDecls = inputs.get();
    r.samplerTable = samplers.get();
    r.texCoordOutMasks = masks.get();
    Result out{};
    out.status = kVertex ? __glCompilerCreateVertexProgramARB(&r) : __glCompilerCreateFragmentProgramARB(&r);
    out.errorCode = r.errorCode;
    if (out.status == 0) {
        if (r.paramBindingCount > 256 || r.inputDeclCount > 32 || (!kVertex && r.samplerCount != 16) ||
            (kVertex && r.texCoordOutCount != 8) || r.codeSize % 4 || !r.code)
            std::abort();
        out.code.assign(r.code, r.code + r.codeSize / 4);
        if (!arbtest::walkSm2Stream(out.code.data(), out.code.size(), kVertex).empty()) std::abort();
        auto* b = reinterpret_cast<const uint8_t*>(bindings.get());
        out.bindings.assign(b, b + r.paramBindingCount * sizeof(ArbParamBinding));
    }
    if (errorTextSize && r.errorCode >= 0 && !std::memchr(errorText.get(), 0, errorTextSize)) std::abort();
    __glCompilerDeleteProgramARB(&r);
    return out;
}

#if ARB_FUZZ_VERTEX
const char kReference[] =
    "!!ARBvp1.0\nOPTION ARB_position_invariant;\nPARAM c[] = {state.matrix.modelview};\n"
    "TEMP t;\nDP4 t.x, c[0], vertex.normal;\nMOV result.color, t;\nEND\n";
#else
const char kReference[] =
    "!!ARBfp1.0\nOPTION ARB_fog_exp;\nTEMP r;\nTEX r, fragment.texcoord[1], texture[3], 3D;\n"
    "MUL result.color, r, fragment.color;\nEND\n";
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Result expected = compile(kReference, sizeof(kReference) - 1, 256);
    if (size < 2) return 0;
    const uint32_t errorTextSize = (uint32_t(data[0]) | uint32_t(data[1] & 0x0F) << 8) % 1025;
    const uint32_t textSize = uint32_t(size - 2);
    // Shorter, longer, and the lengths a negative GLsizei turns into; any
    // other selector states the text's own length.
    uint32_t statedLength = textSize;
    switch (data[1] >> 4) {
    case 10: statedLength = textSize / 2; break;
    case 11: statedLength = textSize * 2 + 1; break;
    case 12: statedLength = 0xFFFFFFFC; break;
    case 13: statedLength = 0xFFFFFFFD; break;
    case 14: statedLength = 0xFFFFFFFE; break;
    case 15: statedLength = 0xFFFFFFFF; break;
    default: break;
    }
    // A text shorter than its stated length ends at its terminator, as the
    // GL driver's strings do.
    const size_t bufferSize = statedLength > textSize ? size_t(textSize) + 1 : textSize;
    std::unique_ptr<char[]> text(new char[bufferSize ? bufferSize : 1]);
    std::memcpy(text.get(), data + 2, textSize);
    if (bufferSize > textSize) text[textSize] = '\0';
    compile(text.get(), statedLength, errorTextSize);
    if (!(compile(kReference, sizeof(kReference) - 1, 256) == expected)) std::abort();
    return 0;
}
