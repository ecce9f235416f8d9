// Initial reference lists of H.264 pictures: the cases of the standard's
// list initialisation as a table of decoded-picture buffers and the lists
// they give, the information table, and the list modification.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_dxva_h264.h"
#include "Server/vpm/Video/vpm_h264_reflists.h"

namespace {

// One reference of a picture: buffer index b, frame_num (or long-term
// index), top and bottom order counts, marked fields (bit 0 top, bit 1
// bottom), long-term.
struct Ref {
    uint8_t buffer;
    uint16_t frameNum;
    int32_t top, bottom;
    uint32_t used = 3;
    bool longTerm = false;
};

struct Picture {
    uint16_t frameNum;
    int32_t top, bottom;
    bool field = false;
    bool bottomField = false;
    uint8_t log2MaxFrameNumMinus4 = 4;
    uint8_t currBuffer = 40;
};

struct Built {
    DXVA_PicParams_H264 params{};
    H264Dpb dpb{};
    H264RefInfo info[H264_REF_INFO_ENTRIES]{};
    H264InitialLists lists{};
    uint8_t buffers[16];
};

void build(Built& b, const Picture& pic, const std::vector<Ref>& refs) {
    DXVA_PicParams_H264& p = b.params;
    memset(p.RefFrameList, 0xFF, sizeof p.RefFrameList);
    memset(b.buffers, H264_NO_BUFFER, sizeof b.buffers);
    p.frame_num = pic.frameNum;
    p.log2_max_frame_num_minus4 = pic.log2MaxFrameNumMinus4;
    p.CurrFieldOrderCnt[0] = pic.top;
    p.CurrFieldOrderCnt[1] = pic.bottom;
    if (pic.field) p.wBitFields |= DXVA_H264_FIELD_PIC;
    p.CurrPic = pic.bottomField ? 0x80 : 0;
    for (size_t i = 0; i < refs.size(); ++i) {
        p.RefFrameList[i] = refs[i].longTerm ? 0x80 : 0;
        p.FrameNumList[i] = refs[i].frameNum;
        p.FieldOrderCntList[i][0] = refs[i].top;
        p.FieldOrderCntList[i][1] = refs[i].bottom;
        p.UsedForReferenceFlags |= refs[i].used << (2 * i);
        b.buffers[i] = refs[i].buffer;
    }
    vpmi9_H264BuildDpb(&b.dpb, &p, b.buffers, pic.currBuffer, b.info);
    memset(b.lists.entries, 0xFF, sizeof b.lists.entries);
    EXPECT_EQ(vpmi9_H264InitRefLists(&b.dpb, &p, &b.lists), 0u);
}

// A list as text: buffer indexes, a trailing "b" for a bottom field.
std::string list(const Built& b, int which) {
    std::string out;
    for (uint32_t k = 0; k < b.lists.counts[which]; ++k) {
        const uint8_t e = b.lists.entries[which * H264_LIST_BYTES + k];
        if (!out.empty()) out += ' ';
        out += std::to_string(e & 0x7F) + ((e & 0x80) ? "b" : "");
    }
    return out;
}

struct ListCase {
    const char* what;
    Picture picture;
    std::vector<Ref> refs;
    const char* listP;
    const char* list0;
    const char* list1;
};

// Buffer indexes are chosen equal to frame_num or order count / 8 so the
// expected lists read like the cases they come from.
const ListCase kCases[] = {
    {"descending frame_num",
     {6, 12, 12},
     {{5, 5, 10, 10}, {3, 3, 6, 6}, {4, 4, 8, 8}},
     "5 4 3",
     "5 4 3",
     "4 5 3"},  // all below the current order count: list 1 equals list 0 with its head swapped
    {"frame_num wrap", {1, 4, 4, false, false, 0}, {{15, 15, 0, 0}, {0, 0, 2, 2}}, "0 15", "0 15", "15 0"},
    {"B frame around order count 20",
     {9, 20, 20},
     {{1, 1, 8, 8}, {2, 2, 16, 16}, {3, 3, 24, 24}, {4, 4, 32, 32}},
     "4 3 2 1",
     "2 1 3 4",
     "3 4 2 1"},
    {"long-term frames follow the short-term ones",
     {9, 20, 20},
     {{7, 1, 30, 30, 3, true}, {2, 2, 16, 16}, {6, 0, 40, 40, 3, true}},
     "2 6 7",
     "2 6 7",
     "6 2 7"},  // one short-term entry, then long-term 0 and 1: both lists alike, head swapped
    {"a frame with only its top field marked is left out",
     {6, 12, 12},
     {{5, 5, 10, 10, 1}, {4, 4, 8, 8}},
     "4",
     "4",
     "4"},
    {"field decoding: the first field of the current frame",
     {5, 11, 12, true, true, 4, 9},
     {{9, 5, 11, 0, 1}, {4, 4, 8, 9}},
     "4b 9 4",  // same parity first, then alternating; the rest of one parity at the end
     "4b 9 4",
     "9 4b 4"},
};

TEST(H264RefLists, InitialListsOfTheStandardsCases) {
    for (const ListCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Built b;
        build(b, c.picture, c.refs);
        EXPECT_EQ(list(b, 0), c.listP);
        EXPECT_EQ(list(b, 1), c.list0);
        EXPECT_EQ(list(b, 2), c.list1);
    }
}

TEST(H264RefLists, FieldOfTheCurrentFrameTakesTheOtherParityAndAnEvenPictureNumber) {
    // Bottom field of frame_num 5; its top field (buffer 9) is a reference.
    Built b;
    build(b, {5, 11, 12, true, true, 4, 9}, {{9, 5, 11, 0, 1}});
    ASSERT_EQ(b.dpb.shortCount, 1u);
    const H264RefRecord& r = b.dpb.shortTerm[0];
    EXPECT_EQ(r.kind, 1);  // the other parity of a bottom field
    EXPECT_EQ(r.framePoc, 11);
    EXPECT_EQ(r.top.picNum, 2 * 5);
    EXPECT_EQ(r.top.isReference, 1);
    EXPECT_EQ(r.bottom.isReference, 0);
    EXPECT_EQ(list(b, 0), "9");
    const H264RefInfo& e = b.info[9];
    EXPECT_EQ(e.bufferIndex, 9);
    EXPECT_EQ(e.refBits, 2);  // top field, short-term
    EXPECT_EQ(e.topNum, 10);
}

TEST(H264RefLists, InformationTableOfFrameDecoding) {
    Built b;
    build(b, {6, 12, 12}, {{5, 5, 10, 10}, {7, 2, 30, 30, 3, true}});
    EXPECT_EQ(b.info[5].kind, 3u);
    EXPECT_EQ(b.info[5].refBits, 6);  // both fields, short-term
    EXPECT_EQ(b.info[5].topNum, 5);
    EXPECT_EQ(b.info[5].bottomNum, 5);
    EXPECT_EQ(b.info[7].refBits, 7);  // both fields, long-term
    EXPECT_EQ(b.info[7].topNum, 2);
    // A reference without a buffer index takes no record.
    Built none;
    build(none, {6, 12, 12}, {{H264_NO_BUFFER, 5, 10, 10}});
    EXPECT_EQ(none.dpb.shortCount, 0u);
    EXPECT_EQ(none.lists.counts[0], 0u);
}

TEST(H264RefLists, CeilLog2IsTheBitCountOfNMinusOne) {
    const struct {
        uint32_t n, bits;
    } rows[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3}, {16, 4}, {17, 5}, {0, 32}};
    for (const auto& r : rows) EXPECT_EQ(vpmi9_CeilLog2(r.n), r.bits) << r.n;
}

TEST(H264RefLists, ModificationMovesAPictureToTheFrontAndDropsItsOtherEntry) {
    Built b;
    build(b, {6, 12, 12}, {{5, 5, 10, 10}, {3, 3, 6, 6}, {4, 4, 8, 8}});
    uint8_t l[H264_LIST_BYTES];
    memset(l, 0xFF, sizeof l);
    memcpy(l, b.lists.entries, 3);  // 5 4 3
    H264RefInfo table[16]{};
    for (uint32_t i = 0; i < 16; ++i) table[i] = b.info[i];
    // picNumPred 6 - (2 + 1) = 3: picture 3 first.
    const uint32_t idc[] = {0, 3}, diff[] = {2, 0}, lt[] = {0, 0};
    uint32_t length = 0;
    vpmi9_H264_SW(l, &length, &b.params, table, 2, idc, diff, lt);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::vector<uint8_t>(l, l + 3), (std::vector<uint8_t>{3, 5, 4}));
}

}  // namespace
