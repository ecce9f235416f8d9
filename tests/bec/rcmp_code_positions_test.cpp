// Code positions carried along when final code moves: one remapping moves
// each field once, the marks reset, and branch offsets and return addresses
// are written into 128-bit code words.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

using Word = std::array<uint64_t, 2>;

// A code word with the given instruction in its high half.
Word highWord(uint32_t majorCode, uint32_t minor = 0) {
    uint64_t hi = 0;
    euSetField(hi, 32, 8, majorCode);
    euSetField(hi, 50, 4, minor);
    return {0, hi};
}

Word lowWord(uint32_t majorCode) {
    uint64_t lo = 0;
    euSetField(lo, 32, 8, majorCode);
    return {lo, 0};
}

TEST(RcmpCodePositions, RemappingMovesEachFieldOnce) {
    ScmDataStruct ds{};
    ScmCallEntry entries[2] = {{0, 4, {}, 0}, {1, 5, {}, 0}};
    ds.callEntries = entries;
    ds.callEntryCount = 2;
    ds.callEntriesInUse = 1;
    ScmFixupRecord f[2] = {};
    f[0].bundleIndex = 4;
    f[0].targetBundle = 5;
    f[0].instrIndex = 6;
    f[0].targetIndex = 7;
    f[1].bundleIndex = 5;
    f[1].targetBundle = 4;
    ScmConstPatchRecord p[2] = {};
    p[0].instrIndex = 6;
    p[1].instrIndex = 7;
    const RcmpFixupList list{f, 2};

    // Code words 4 -> 5 and 5 -> 6: the word moved to 5 is not taken again.
    rcmpRemapFixupRegister(&ds, list, p, 2, 4, 5, 1);
    rcmpRemapFixupRegister(&ds, list, p, 2, 5, 6, 1);
    EXPECT_EQ(f[0].bundleIndex, 5u);
    EXPECT_EQ(f[0].targetBundle, 6u);
    EXPECT_EQ(f[1].bundleIndex, 6u);
    EXPECT_EQ(f[1].targetBundle, 5u);
    EXPECT_EQ(entries[0].codeWord, 5u);
    EXPECT_EQ(entries[1].codeWord, 6u);
    // Word level leaves instruction positions alone, and back.
    EXPECT_EQ(f[0].instrIndex, 6u);
    EXPECT_EQ(p[0].instrIndex, 6u);
    rcmpRemapFixupRegister(&ds, list, p, 2, 6, 7, 0);
    rcmpRemapFixupRegister(&ds, list, p, 2, 7, 9, 0);
    EXPECT_EQ(f[0].instrIndex, 7u);
    EXPECT_EQ(f[0].targetIndex, 9u);
    EXPECT_EQ(p[0].instrIndex, 7u);
    EXPECT_EQ(p[1].instrIndex, 9u);
    EXPECT_EQ(entries[1].codeWord, 6u);
    // Equal positions change nothing, not even a mark.
    rcmpResetFixups(&ds, list, p, 2);
    rcmpRemapFixupRegister(&ds, list, p, 2, 9, 9, 0);
    EXPECT_EQ(f[0].targetIndexMoved, 0u);
    EXPECT_EQ(p[1].slotComp, 0u);
    // After the reset a new remapping moves them again.
    rcmpRemapFixupRegister(&ds, list, p, 2, 5, 8, 1);
    EXPECT_EQ(f[0].bundleIndex, 8u);
    EXPECT_EQ(entries[0].codeWord, 8u);
    rcmpResetFixups(&ds, list, p, 2);
    for (const ScmFixupRecord& r : f)
        EXPECT_EQ(r.bundleIndexMoved | r.targetBundleMoved | r.instrIndexMoved | r.targetIndexMoved, 0u);
    EXPECT_EQ(entries[0].flags | entries[1].flags, 0u);
    // Without the in-use flag the call entries stay where they are.
    ds.callEntriesInUse = 0;
    rcmpRemapFixupRegister(&ds, list, p, 2, 8, 2, 1);
    EXPECT_EQ(entries[0].codeWord, 8u);
}

TEST(RcmpCodePositions, BranchOffsetsAndReturnAddresses) {
    std::vector<Word> code(8, Word{0, 0});
    code[1] = lowWord(EU_IADDI >> 24);  // builds a return address
    code[2] = lowWord(EU_IADDI >> 24);
    code[3] = highWord(0xF8, 0);        // B
    code[5] = highWord(0xF8, 1);        // BL
    code[6] = highWord(EU_JUMP >> 24);  // JUMP
    code[7] = highWord(0xF8, 6);        // BI: its offset field holds a source
    code[7][1] |= 0x3FFFFull << 13;
    code[0] = lowWord(EU_IADDI >> 24);  // word 0 is never looked at
    ScmFixupRecord f[6] = {};
    f[0].bundleIndex = 3;  // forward
    f[0].targetBundle = 6;
    f[1].bundleIndex = 5;  // backward
    f[1].targetBundle = 1;
    f[2].bundleIndex = 4;  // return address: the IADDI at word 2
    f[2].returnAddress = 1;
    f[3].bundleIndex = 6;  // JUMP names its target's word
    f[3].targetBundle = 2;
    f[3].absolute = 1;
    f[4].bundleIndex = 7;  // kept for its positions only
    f[4].targetBundle = 0;
    f[5].bundleIndex = 1;  // a return address with nothing in front but word 0
    f[5].returnAddress = 1;
    EXPECT_EQ(rcmpPatchBranchOffsets(nullptr, RcmpFixupList{f, 6}, code.data(), uint32_t(code.size())), SCM_OK);
    EXPECT_EQ(euField(code[3][1], 13, 17), 3u);
    EXPECT_EQ(euField(code[5][1], 13, 17), 0x1FFFCu);  // -4 in 17 bits
    EXPECT_EQ(euField(code[2][0], 13, 13), 0x1FFCu);   // -4 in 13 bits
    EXPECT_EQ(euField(code[1][0], 13, 13), 0u);
    EXPECT_EQ(euField(code[6][1], 13, 17), 2u);
    EXPECT_EQ(euField(code[7][1], 13, 18), 0x3FFFFu);
    EXPECT_EQ(euField(code[0][0], 13, 13), 0u);
    // The other fields of the branch words are untouched.
    EXPECT_EQ(euField(code[5][1], 32, 8), 0xF8u);
    EXPECT_EQ(euField(code[5][1], 50, 4), 1u);
}

// Words added after encoding can move a target past the 17-bit field's
// reach: such an offset would wrap and branch elsewhere, so the patch is
// refused before any word is written.
TEST(RcmpCodePositions, OffsetsOutOfReachAreRefused) {
    const struct {
        const char* name;
        uint32_t branch, target, absolute;
        int32_t status;
    } rows[] = {
        {"the farthest forward offset", 1, 1 + 0xFFFF, 0, SCM_OK},
        {"one word past it", 1, 1 + 0x10000, 0, SCM_E_INVALIDARG},
        {"the farthest backward offset", 0x10000, 0, 0, SCM_OK},
        {"one word past it", 0x10001, 0, 0, SCM_E_INVALIDARG},
        {"a JUMP to the last word it names", 2, 0x1FFFF, 1, SCM_OK},
        {"a JUMP past it", 2, 0x20000, 1, SCM_E_INVALIDARG},
    };
    std::vector<Word> code(0x10002, Word{0, 0});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        code[row.branch] = highWord(0xF8, 0);  // B
        code[0] = highWord(0xF8, 0);           // a branch in reach, listed first
        ScmFixupRecord f[2] = {};
        f[0].bundleIndex = 0;
        f[0].targetBundle = 3;
        f[1].bundleIndex = row.branch;
        f[1].targetBundle = row.target;
        f[1].absolute = row.absolute;
        EXPECT_EQ(rcmpPatchBranchOffsets(nullptr, RcmpFixupList{f, 2}, code.data(), uint32_t(code.size())), row.status);
        const bool patched = row.status == SCM_OK;
        EXPECT_EQ(euField(code[0][1], 13, 17), patched ? 3u : 0u);
        EXPECT_EQ(euField(code[row.branch][1], 13, 17),
                  patched ? (row.target - row.branch * !row.absolute) & 0x1FFFF : 0u);
    }
}

}  // namespace
