// Final 128-bit code back into one 64-bit word per instruction, in the slot
// layout the encoder makes, with the group structure in each word's top bits:
// what the post-pass, the recompiler and the numbering of the patch table
// work on.
#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

int32_t euSpreadModifierBit(uint32_t second);

namespace {

constexpr uint64_t kWordsPerCodeWord = 3;

uint64_t withLink(uint64_t w, uint32_t link) { return (w & ~(3ull << 62)) | uint64_t(link) << 62; }

// The three words of a code word whose third move is spread over the pair.
uint32_t unpackTriple(uint64_t lo, uint64_t hi, uint64_t* out) {
    uint64_t first = lo & ~(7ull << 61);
    euSetField(first, 40, 8, EU_REG_SFWDD);
    euSetField(first, 49, 1, 0);
    out[0] = withLink(first, EU_LINK_MORE);

    uint64_t second = hi;
    euSetField(second, 56, 5, euField(lo, 56, 5));
    euSetField(second, 0, 8, EU_REG_SFWDD);
    euSetField(second, 8, 1, 0);
    euSetField(second, 9, 1, euField(lo, 48, 1));
    euSetField(second, 10, 2, 0);
    const uint32_t firstOp = euOpcodeOfWord(first);
    const bool accumulates = firstOp == EU_FMADC || firstOp == EU_FMAC || firstOp == EU_IMAC || firstOp == EU_IMAC24;
    euSetField(second, 50, 2, accumulates ? 0 : euField(first, 50, 2));
    const int32_t m = euSpreadModifierBit(euOpcodeOfWord(hi));
    if (m >= 0) euSetField(second, uint32_t(m), 1, 0);
    second &= ~(7ull << 61);
    euSetField(second, 55, 1, 0);
    out[1] = withLink(second, EU_LINK_MORE);

    uint64_t third = 0;
    euSetField(third, 32, 8, EU_MOVC >> 24);
    euSetField(third, 40, 10, euField(lo, 40, 10));
    euSetField(third, 0, 12, euField(hi, 0, 12));
    euSetField(third, 50, 2, euField(hi, 114 - 64, 2));
    euSetField(third, 56, 5, euField(hi, 120 - 64, 5));
    if (m >= 0) euSetField(third, 12, 1, euField(hi, uint32_t(m), 1));
    out[2] = withLink(third, EU_LINK_LAST);
    return 3;
}

uint32_t unpackOne(const ScmDataStruct* ds, uint64_t lo, uint64_t hi, uint64_t* out) {
    uint32_t n;
    if (euField(hi, 32, 8) == 0) {
        out[0] = withLink(lo, EU_LINK_LAST);
        n = 1;
    } else if (euField(lo, 32, 8) == 0) {
        if (euUsesExtensionWord(ds, hi, 0)) {
            out[0] = withLink(lo, EU_LINK_EXTENSION);
            out[1] = withLink(hi, EU_LINK_LAST);
            n = 2;
        } else {
            out[0] = withLink(hi, EU_LINK_LAST);
            n = 1;
        }
    } else if (!euField(hi, 119 - 64, 1)) {
        out[0] = withLink(lo, euField(hi, 127 - 64, 1) ? EU_LINK_MORE : EU_LINK_PAIR_SEPARATE);
        out[1] = withLink(hi, EU_LINK_LAST);
        n = 2;
    } else {
        n = unpackTriple(lo, hi, out);
    }
    for (uint32_t k = 0; k < n; ++k) {
        euSetField(out[k], 61, 1, euField(hi, 126 - 64, 1));
        euSetField(out[k], 55, 1, euField(hi, 125 - 64, 1));
    }
    return n;
}

}  // namespace

int32_t euUnpackCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, uint64_t* out, uint32_t* outCount) {
    const uint64_t bytes = uint64_t(wordCount) * kWordsPerCodeWord * sizeof(uint64_t);
    void* p = nullptr;
    // A zero-length buffer is still asked for, as every other size is.
    if (scmFailed(irAlloc(ds->context, bytes ? bytes : 1, &p))) return SCM_E_OUTOFMEMORY;
    auto* work = static_cast<uint64_t*>(p);
    std::memset(work, 0, bytes);
    const auto* words = static_cast<const uint8_t*>(code);
    uint64_t n = 0;
    for (uint32_t c = 0; c < wordCount; ++c) {
        uint64_t lo, hi;
        std::memcpy(&lo, words + uint64_t(c) * 16, 8);
        std::memcpy(&hi, words + uint64_t(c) * 16 + 8, 8);
        n += unpackOne(ds, lo, hi, work + n);
    }
    if (out && outCount) {
        std::memcpy(out, work, bytes);
        *outCount = uint32_t(n);
    }
    irFree(ds->context, work);
    return SCM_OK;
}
