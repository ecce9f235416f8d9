// Packing of one issue group's slot words into its 128-bit code word: which
// half each instruction takes, when the low half carries an extension word,
// how a third move is spread over the fields a combined pair leaves free, and
// the group-wide bits.
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint64_t kDecMask = 7ull << 61;
constexpr uint32_t kPm = 119 - 64;  // PM in the high half
constexpr uint32_t kCm = 127 - 64;  // CM in the high half
constexpr uint32_t kCbh = 125 - 64;

}  // namespace

// Where the source-0 modifier of a spread third move goes in the high half,
// by the class of the second instruction (bit within the high half); -1 when
// the class has no free place for it.
int32_t euSpreadModifierBit(uint32_t second) {
    if (second == EU_SEL) return 118 - 64;
    if (euIsThreeSourceFma(second) || second == EU_BFE) return 97 - 64;
    if (euIsTwoSourceAlu(second) || euInRange(second, EU_BI, EU_IFALLI)) return 89 - 64;
    if (euIsOneSourceForm(second) || euInRange(second, EU_B, EU_BRL) || euInRange(second, EU_RCP, EU_COS))
        return 76 - 64;
    return -1;
}

uint32_t euUsesExtensionWord(const ScmDataStruct* ds, uint64_t word, uint32_t extFlag) {
    const uint32_t op = euOpcodeOfWord(word);
    if (euInRange(op, EU_SAMP, EU_SAMP_LOD))
        return euField(word, 50, 4) > 3 || euField(word, 11, 1) || ((ds->compileWord >> 6) & 1) || extFlag ? 1 : 0;
    if (op == EU_REDUU || op == EU_REDUT || op == EU_GM_REDU || op == EU_SM_REDU) return 1;
    if (op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT) return uint32_t(euField(word, 14, 1));
    return 0;
}

int32_t euPackBundle(ScmDataStruct* ds, EuGroup* g, uint32_t extFlag) {
    const uint64_t w0 = g->words[0], w1 = g->words[1], w2 = g->words[2];
    const uint32_t shape = euGroupShape(*g);
    if (shape == 0) {
        if (euIsHighHalfOpcode(euOpcodeOfWord(w0))) {
            g->bundleHi = w0;
            if (euUsesExtensionWord(ds, w0, extFlag) && g->extWord) g->bundleLo = g->extWord;
            euSetField(g->bundleHi, kPm, 1, 0);
        } else {
            g->bundleLo = w0;
        }
    } else if (!(g->flags & EU_GROUP_TRIPLE)) {
        g->bundleLo = w0 & ~kDecMask;
        g->bundleHi = w1;
        euSetField(g->bundleHi, kCm, 1, shape != 1);
        euSetField(g->bundleHi, kPm, 1, 0);
    } else {
        g->bundleLo = w0;
        g->bundleHi = w1;
        if (euField(w1, 32, 8) == 0) {
            g->bundleHi = w2;
            euSetField(g->bundleHi, 32, 8, 0);
        } else {
            // The third move takes the first instruction's destination fields
            // and the second's source-0 fields; its result reaches the second
            // through the forwarding register.
            euSetField(g->bundleLo, 40, 10, euField(w2, 40, 10));
            euSetField(g->bundleHi, 0, 12, euField(w2, 0, 12));
            euSetField(g->bundleHi, 114 - 64, 2, euField(w2, 50, 2));
            euSetField(g->bundleHi, 120 - 64, 5, euField(w2, 56, 5));
            const int32_t m = euSpreadModifierBit(euOpcodeOfWord(w1));
            if (m >= 0) euSetField(g->bundleHi, uint32_t(m), 1, euField(w2, 12, 1));
            g->bundleLo &= ~kDecMask;
            euSetField(g->bundleHi, kCm, 1, 1);
            euSetField(g->bundleHi, kPm, 1, 1);
        }
    }
    euSetField(g->bundleHi, kCbh, 2, g->flags & EU_GROUP_CONST_BANK);
    euSetField(g->bundleLo, 61, 3, (g->flags >> EU_GROUP_DEC_SHIFT) & 7);
    euSetField(g->bundleLo, 55, 1, (g->flags & EU_GROUP_CHK) ? 1 : 0);
    return 0;
}
