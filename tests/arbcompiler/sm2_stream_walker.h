// Walks a shader-model-2 token stream written by the ARB compiler and checks
// its shape: version first, instruction lengths that add up to the stream, END
// last, declaration and constant shapes, and register types the target allows.
// Shared by the compiler tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "arbcompiler/sm2_tokens.h"

namespace arbtest {

struct WalkSummary {
    uint32_t instructions = 0;  // instruction tokens other than DCL, DEF and END
    uint32_t declarations = 0;
    uint32_t constants = 0;
};

inline std::string walkerError(uint32_t at, const char* what) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "word %u: %s", at, what);
    return buffer;
}

// Returns "" when the stream is well formed, else what is wrong.
inline std::string walkSm2Stream(const uint32_t* words, size_t count, bool vertex, WalkSummary* summary = nullptr) {
    WalkSummary local;
    WalkSummary& s = summary ? *summary : local;
    if (count < 2) return "stream too short";
    if (words[0] != (vertex ? sm2::kVertexVersion : sm2::kFragmentVersion)) return "bad version token";
    auto typeAllowed = [&](uint32_t type, bool dest) {
        if (vertex)
            return dest ? (type == 0 || type == 3 || type == 4 || type == 5 || type == 6 || type == 19 || type == 20)
                        : (type == 0 || type == 1 || type == 2 || type == 19);
        return dest ? (type == 0 || type == 8 || type == 9 || type == 19)
                    : (type == 0 || type == 1 || type == 2 || type == 3 || type == 10 || type == 17 || type == 19 ||
                       type == 21);
    };
    size_t i = 1;
    while (i < count) {
        uint32_t token = words[i];
        if (token == sm2::kEndToken) {
            if (i != count - 1) return walkerError(uint32_t(i), "END is not the last word");
            return "";
        }
        if (token >> 29) return walkerError(uint32_t(i), "expected an instruction token");
        uint32_t opcode = token & 0xFFFF, length = sm2::instructionLength(token);
        if (i + length >= count) return walkerError(uint32_t(i), "instruction runs past the stream");
        const uint32_t* op = words + i + 1;
        if (opcode == sm2::kDcl) {
            if (length != 2) return walkerError(uint32_t(i), "DCL length");
            uint32_t type = sm2::registerTypeOf(op[1]);
            if (!(op[1] >> 31)) return walkerError(uint32_t(i), "DCL register token");
            if (vertex) {
                if ((op[0] >> 31) || type != sm2::kInput || (op[1] >> 16 & 0xF) != 15)
                    return walkerError(uint32_t(i), "vertex DCL shape");
            } else if (type == sm2::kSampler) {
                uint32_t texture = op[0] >> 27 & 0xF;
                if (!(op[0] >> 31) || texture < 1 || texture > 5) return walkerError(uint32_t(i), "sampler DCL word");
            } else if (op[0] != sm2::kFragmentDclWord || !(type == sm2::kInput || type == sm2::kTexCoordIn ||
                                                           type == sm2::kMiscIn || type == sm2::kFogIn)) {
                return walkerError(uint32_t(i), "fragment DCL shape");
            }
            ++s.declarations;
        } else if (opcode == sm2::kDef) {
            if (length != 5 || sm2::registerTypeOf(op[0]) != sm2::kConst || (op[0] >> 16 & 0xF) != 15 || !(op[0] >> 31))
                return walkerError(uint32_t(i), "DEF shape");
            ++s.constants;
        } else {
            ++s.instructions;
            // Operand tokens: the first is a destination unless the opcode has none.
            bool hasDest = opcode != sm2::kIf && opcode != sm2::kElse && opcode != sm2::kEndIf;
            for (uint32_t k = 0; k < length; ++k) {
                uint32_t w = op[k];
                if (opcode == sm2::kExtSwizzle && k == length - 1) break;  // the code word
                if (!(w >> 31)) return walkerError(uint32_t(i + 1 + k), "operand token without bit 31");
                bool dest = hasDest && k == 0;
                bool predicate = k == 1 && (token >> 28 & 1);
                if (predicate) continue;
                uint32_t type = sm2::registerTypeOf(w);
                if (!dest && vertex && (w >> 13 & 1)) {
                    if (k + 1 >= length || sm2::registerTypeOf(op[k + 1]) != sm2::kAddress)
                        return walkerError(uint32_t(i + 1 + k), "relative source without address token");
                    ++k;
                }
                bool samplerSource =
                    !vertex && type == sm2::kSampler && (opcode == sm2::kTex || opcode == sm2::kTexCompare);
                if (!samplerSource && !typeAllowed(type, dest))
                    return walkerError(uint32_t(i + 1 + k),
                                       dest ? "destination register type" : "source register type");
            }
        }
        i += 1 + length;
    }
    return "no END token";
}

}  // namespace arbtest
