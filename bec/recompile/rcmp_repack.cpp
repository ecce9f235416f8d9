// Unpacked instruction words back into 128-bit code words, group by group,
// with every fixup moved to the code word its branch or target now lies in.
#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint64_t kWordFields = 7ull << 61 | 1ull << 55;

void moveFixups(RcmpFixupList fixups, uint32_t position, uint32_t codeWord) {
    for (uint32_t i = 0; fixups.records && i < fixups.count; ++i) {
        ScmFixupRecord& r = fixups.records[i];
        if (r.instrIndex == position && !r.bundleIndexMoved) {
            r.bundleIndex = codeWord;
            r.bundleIndexMoved = 1;
        }
        if (r.targetIndex == position && !r.targetBundleMoved) {
            r.targetBundle = codeWord;
            r.targetBundleMoved = 1;
        }
    }
}

}  // namespace

int32_t rcmpRepackCode(ScmDataStruct* ds, void* out, uint32_t capacity, uint32_t* outCount, const uint64_t* words,
                       uint32_t wordCount, RcmpFixupList fixups, uint32_t forceExtension) {
    auto* dst = static_cast<uint8_t*>(out);
    uint32_t codeWord = 0;
    for (uint32_t n = 0; n < wordCount; ++codeWord) {
        if (codeWord >= capacity) return RCMP_E_HANDLER;
        EuGroup g{};
        uint64_t members[3] = {};
        uint32_t links[3] = {};
        uint32_t count = 0;
        for (; n < wordCount; ++n) {
            moveFixups(fixups, n, codeWord);
            const uint64_t w = words[n];
            // The constant-bank bits ride on every word of the group.
            if ((w >> 55) & 1 || (w >> 61) & 1)
                g.flags = uint16_t((g.flags & ~EU_GROUP_CONST_BANK) | ((w >> 61) & 1) << 1 | ((w >> 55) & 1));
            const uint32_t link = euLinkOf(w);
            if (link == EU_LINK_EXTENSION) {
                g.extWord = w & ~kWordFields;
            } else {
                // A code word holds three instructions at most.
                if (count == 3) return RCMP_E_HANDLER;
                links[count] = link;
                members[count++] = w & ~kWordFields;
            }
            if (link == EU_LINK_LAST) break;
        }
        ++n;
        if (count == 0) return RCMP_E_HANDLER;
        uint32_t shape = 0;
        if (count >= 2) shape = links[0] == EU_LINK_PAIR_SEPARATE ? 1 : 2;
        g.flags = uint16_t(g.flags | shape << EU_GROUP_SHAPE_SHIFT);
        if (count == 3) {
            // Only a move can be spread over the fields a combined pair
            // leaves free.
            if (links[1] != EU_LINK_MORE || euOpcodeOfWord(members[2]) != EU_MOVC) return RCMP_E_HANDLER;
            g.flags |= EU_GROUP_TRIPLE;
        }
        std::memcpy(g.words, members, sizeof members);
        euPackBundle(ds, &g, forceExtension);
        std::memcpy(dst + uint64_t(codeWord) * 16, &g.bundleLo, 8);
        std::memcpy(dst + uint64_t(codeWord) * 16 + 8, &g.bundleHi, 8);
    }
    *outCount = codeWord;
    return SCM_OK;
}
