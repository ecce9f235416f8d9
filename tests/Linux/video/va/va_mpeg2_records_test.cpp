// The MPEG-2 convertor's record work: the picture record byte by byte from
// libva's picture parameters, the second field of a pair, the field order,
// slice entries (a second picture start inside one picture, slices sharing a
// row, more slices than the block holds), the matrices, and the records of
// pictures ffmpeg handed to libva.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/video/va/va_mpeg2_records.h"
#include "captured_picture.h"

namespace {

VAPictureParameterBufferMPEG2 vaPicture(uint32_t structure, int32_t codingType) {
    VAPictureParameterBufferMPEG2 va{};
    va.horizontal_size = 720;
    va.vertical_size = 480;
    va.picture_coding_type = codingType;
    va.f_code = 0x1234;
    auto& ext = va.picture_coding_extension.bits;
    ext.intra_dc_precision = 2;
    ext.picture_structure = structure;
    ext.top_field_first = 1;
    ext.frame_pred_frame_dct = 1;
    ext.concealment_motion_vectors = 1;
    ext.q_scale_type = 1;
    ext.intra_vlc_format = 1;
    ext.alternate_scan = 1;
    ext.progressive_frame = 1;
    return va;
}

uint8_t byteAt(const DXVA_PictureParameters& p, size_t offset) { return reinterpret_cast<const uint8_t*>(&p)[offset]; }
uint16_t wordAt(const DXVA_PictureParameters& p, size_t offset) {
    uint16_t w;
    memcpy(&w, reinterpret_cast<const uint8_t*>(&p) + offset, 2);
    return w;
}

TEST(Mpeg2Records, PictureRecordByteByByte) {
    DXVA_PictureParameters p{};
    int32_t fields = 5;
    mpeg2_fill_picture_record(vaPicture(3, 3), 720, 480, &fields, &p);
    struct Word {
        size_t offset;
        uint16_t value;
    };
    const Word words[] = {
        {8, 44},       // width in macroblocks - 1, from the context's width
        {10, 29},      // height in macroblocks - 1 of a frame
        {38, 0x1234},  // f_code as given
        // intra_dc_precision 2, structure 3, top_field_first,
        // frame_pred_frame_dct, concealment vectors, q_scale_type,
        // intra_vlc_format, alternate_scan, progressive_frame.
        {40, 2u << 14 | 3u << 12 | 1u << 11 | 1u << 10 | 1u << 9 | 1u << 8 | 1u << 7 | 1u << 6 | 1u << 3},
    };
    for (const Word& w : words) EXPECT_EQ(wordAt(p, w.offset), w.value) << w.offset;
    struct Byte {
        size_t offset;
        uint8_t value;
    };
    const Byte bytes[] = {
        {12, 15}, {13, 15}, {14, 7}, {15, 7}, {16, 7},  // macroblock, block and sample sizes
        {17, 3},                                        // frame
        {18, 0},                                        // no second field
        {19, 0},                                        // B: not intra
        {20, 1},                                        // backward prediction
        {23, 1},                                        // 4:2:0
        {24, 1},                                        // scan fixed
        {25, 1},                                        // alternate scan
    };
    for (const Byte& b : bytes) EXPECT_EQ(byteAt(p, b.offset), b.value) << b.offset;
    EXPECT_EQ(fields, 0) << "a frame starts the field count again";
    // The other bytes stay as the cleared record had them.
    for (size_t k : {0, 1, 2, 3, 4, 5, 6, 7, 21, 22, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 42, 43})
        EXPECT_EQ(byteAt(p, k), 0u) << k;
    mpeg2_fill_picture_record(vaPicture(3, 1), 720, 480, &fields, &p);
    EXPECT_EQ(uint32_t(p.bPicIntra), 1u);
    EXPECT_EQ(uint32_t(p.bPicBackwardPrediction), 0u);
}

TEST(Mpeg2Records, FieldPicturesAlternateFromTheLastFrame) {
    DXVA_PictureParameters p{};
    int32_t fields = 0;
    // Field height: (480 / 2 + 15) / 16 - 1 = 14; the VA field flags play no part.
    const uint8_t expected[] = {0, 1, 0, 1};
    for (uint8_t second : expected) {
        VAPictureParameterBufferMPEG2 va = vaPicture(second ? 2 : 1, 2);
        va.picture_coding_extension.bits.is_first_field = 1;
        mpeg2_fill_picture_record(va, 720, 480, &fields, &p);
        EXPECT_EQ(uint32_t(p.bSecondField), second);
        EXPECT_EQ(uint32_t(p.wPicHeightInMBminus1), 14u);
    }
    mpeg2_fill_picture_record(vaPicture(3, 2), 720, 480, &fields, &p);
    mpeg2_fill_picture_record(vaPicture(2, 2), 720, 480, &fields, &p);
    EXPECT_EQ(uint32_t(p.bSecondField), 0u) << "a frame between resets the pair";
}

TEST(Mpeg2Records, FieldOrder) {
    struct Case {
        uint32_t structure;
        bool progressive, topFirst, sameTarget;
        int32_t previous, order;
    };
    const Case cases[] = {
        {3, true, true, false, 0, 0},                                  // progressive frame
        {3, false, true, false, 0, 1},                                 // interlaced frame, top first
        {3, false, false, true, 1, 2},                                 // bottom first
        {1, false, false, false, 2, 1},                                // first field: its own parity
        {2, false, false, false, 1, 2}, {2, false, true, true, 1, 1},  // second field keeps the first one's order
    };
    for (const Case& c : cases) {
        VAPictureParameterBufferMPEG2 va = vaPicture(c.structure, 1);
        va.picture_coding_extension.bits.progressive_frame = c.progressive;
        va.picture_coding_extension.bits.top_field_first = c.topFirst;
        EXPECT_EQ(mpeg2_field_order(va, c.sameTarget, c.previous), c.order) << c.structure << " " << c.progressive;
    }
}

VASliceParameterBufferMPEG2 vaSlice(uint32_t x, uint32_t y, uint32_t bytes) {
    VASliceParameterBufferMPEG2 va{};
    va.slice_horizontal_position = x;
    va.slice_vertical_position = y;
    va.slice_data_size = bytes;
    va.macroblock_offset = 38;
    va.quantiser_scale_code = 9;
    return va;
}

TEST(Mpeg2Records, SlicesOfAPicture) {
    std::vector<DXVA_SliceInfo> block(4);
    Mpeg2SliceList list{block.data(), uint32_t(block.size()), 0};
    int32_t written = 0;
    // Three slices of one row and the first of the next, their data written
    // one after the other.
    const uint32_t xs[] = {0, 10, 30}, sizes[] = {100, 200, 50};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(mpeg2_add_slice(vaSlice(xs[i], 0, sizes[i]), 45, &list, &written));
        written += int32_t(sizes[i]);
    }
    EXPECT_FALSE(mpeg2_add_slice(vaSlice(0, 1, 70), 45, &list, &written));
    ASSERT_EQ(list.count, 4);
    const uint16_t counts[] = {10, 20, 15, 45};
    const uint32_t locations[] = {0, 100, 300, 350};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(uint32_t(block[i].wNumberMBsInSlice), counts[i]) << i;
        EXPECT_EQ(uint32_t(block[i].dwSliceDataLocation), locations[i]) << i;
        EXPECT_EQ(uint32_t(block[i].wMBbitOffset), 38u);
        EXPECT_EQ(uint32_t(block[i].wQuantizerScaleCode), 9u);
        EXPECT_EQ(uint32_t(block[i].bStartCodeBitOffset), 0u);
    }
    EXPECT_EQ(uint32_t(block[1].dwSliceBitsInBuffer), 1600u);
    EXPECT_EQ(uint32_t(block[3].wVerticalPosition), 1u);
    // A fifth slice has no room: counted (the picture then fails on its
    // slice limit), nothing written past the block.
    EXPECT_FALSE(mpeg2_add_slice(vaSlice(5, 1, 10), 45, &list, &written));
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(uint32_t(block[3].wNumberMBsInSlice), 45u) << "the entry past the block was not written";
}

TEST(Mpeg2Records, ASecondPictureStartKeepsOnlyItsSlices) {
    std::vector<DXVA_SliceInfo> block(8);
    Mpeg2SliceList list{block.data(), uint32_t(block.size()), 0};
    int32_t written = 0;
    mpeg2_add_slice(vaSlice(0, 0, 100), 11, &list, &written);
    written = 100;
    mpeg2_add_slice(vaSlice(0, 1, 100), 11, &list, &written);
    written = 200;
    EXPECT_TRUE(mpeg2_add_slice(vaSlice(0, 0, 60), 11, &list, &written));
    EXPECT_EQ(written, 0) << "the bitstream starts again";
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(uint32_t(block[0].dwSliceDataLocation), 0u);
    EXPECT_EQ(uint32_t(block[0].dwSliceBitsInBuffer), 480u);
    EXPECT_EQ(uint32_t(block[0].wNumberMBsInSlice), 11u);
}

TEST(Mpeg2Records, MatricesInTheirVaOrder) {
    VAIQMatrixBufferMPEG2 va{};
    for (int k = 0; k < 64; ++k) {
        va.intra_quantiser_matrix[k] = uint8_t(k + 8);
        va.non_intra_quantiser_matrix[k] = uint8_t(200 + k / 2);
        va.chroma_intra_quantiser_matrix[k] = 99;
    }
    va.load_chroma_intra_quantiser_matrix = 1;
    DXVA_QmatrixData q{};
    mpeg2_fill_matrices(va, &q);
    EXPECT_EQ(uint32_t(q.bNewQmatrix[0]), 1u);
    EXPECT_EQ(uint32_t(q.bNewQmatrix[1]), 1u);
    EXPECT_EQ(uint32_t(q.bNewQmatrix[2]), 0u) << "chroma matrices are not used";
    EXPECT_EQ(uint32_t(q.bNewQmatrix[3]), 0u);
    EXPECT_EQ(uint32_t(q.Qmatrix[0][0]), 8u);
    EXPECT_EQ(uint32_t(q.Qmatrix[0][63]), 71u);
    EXPECT_EQ(uint32_t(q.Qmatrix[1][63]), 231u);
    EXPECT_EQ(uint32_t(q.Qmatrix[2][0]), 0u);
}

// The first predicted picture of three streams made by ffmpeg's mpeg2video
// encoder (those of ffmpeg_mpeg2_check.sh), as ffmpeg handed it to libva:
// the picture record field by field, then every slice entry, whose data
// location is checked against the slice data the convertor writes one
// buffer after the other: each slice's start code and row.
TEST(Mpeg2Records, RecordsOfCapturedPictures) {
    struct Stream {
        const char* file;
        int32_t width, height;
        uint16_t widthMbMinus1, heightMbMinus1;
        uint16_t pceElements;  // bytes 40-41
        uint32_t slices;
    } streams[] = {
        // structure 3, frame_pred_frame_dct, progressive_frame
        {"mpeg2_b.bin", 176, 144, 10, 8, 3u << 12 | 1u << 10 | 1u << 3, 9},
        // structure 3, top_field_first; an interlaced frame is coded in
        // 32-line units: a tenth row of slices below the ninth row of the
        // picture.
        {"mpeg2_interlaced.bin", 176, 144, 10, 8, 3u << 12 | 1u << 11, 10},
        {"mpeg2_slices.bin", 320, 240, 19, 14, 3u << 12 | 1u << 10 | 1u << 3, 15},
    };
    for (const Stream& s : streams) {
        SCOPED_TRACE(s.file);
        const std::vector<CapturedBuffer> buffers = capturedPicture(s.file);
        VAPictureParameterBufferMPEG2 va{};
        ASSERT_TRUE(capturedBuffer(buffers, VAPictureParameterBufferType, &va));
        DXVA_PictureParameters p{};
        int32_t fields = 0;
        mpeg2_fill_picture_record(va, s.width, s.height, &fields, &p);
        struct Word {
            const char* field;
            size_t offset;
            uint16_t value;
        };
        const Word words[] = {
            {"wPicWidthInMBminus1", 8, s.widthMbMinus1},
            {"wPicHeightInMBminus1", 10, s.heightMbMinus1},
            {"wBitstreamFcodes: f_code[0] 2 2, no backward vectors", 38, 0x22FF},
            {"wBitstreamPCEelements", 40, s.pceElements},
        };
        for (const Word& w : words) EXPECT_EQ(wordAt(p, w.offset), w.value) << w.field;
        struct Byte {
            const char* field;
            size_t offset;
            uint8_t value;
        };
        const Byte bytes[] = {
            {"bMacroblockWidthMinus1", 12, 15},
            {"bMacroblockHeightMinus1", 13, 15},
            {"bBlockWidthMinus1", 14, 7},
            {"bBlockHeightMinus1", 15, 7},
            {"bBPPminus1", 16, 7},
            {"bPicStructure: a frame", 17, 3},
            {"bSecondField", 18, 0},
            {"bPicIntra: a P picture", 19, 0},
            {"bPicBackwardPrediction", 20, 0},
            {"bChromaFormat: 4:2:0", 23, 1},
            {"bPicScanFixed", 24, 1},
            {"bPicScanMethod: zigzag", 25, 0},
        };
        for (const Byte& b : bytes) EXPECT_EQ(byteAt(p, b.offset), b.value) << b.field;

        // Slices: a parameter element, then its data, one slice a row.
        std::vector<DXVA_SliceInfo> block(64);
        Mpeg2SliceList list{block.data(), uint32_t(block.size()), 0};
        int32_t written = 0;
        std::vector<uint8_t> data;
        for (const CapturedBuffer& b : buffers) {
            if (b.type == VASliceParameterBufferType) {
                VASliceParameterBufferMPEG2 slice{};
                memcpy(&slice, b.bytes.data(), std::min(sizeof slice, b.bytes.size()));
                EXPECT_FALSE(mpeg2_add_slice(slice, (s.width + 15) / 16, &list, &written));
            } else if (b.type == VASliceDataBufferType) {
                data.insert(data.end(), b.bytes.begin(), b.bytes.end());
                written += int32_t(b.bytes.size());
            }
        }
        ASSERT_EQ(uint32_t(list.count), s.slices);
        for (uint32_t i = 0; i < s.slices; ++i) {
            const DXVA_SliceInfo& e = block[i];
            EXPECT_EQ(uint32_t(e.wHorizontalPosition), 0u) << i;
            EXPECT_EQ(uint32_t(e.wVerticalPosition), i) << i;
            EXPECT_EQ(uint32_t(e.wNumberMBsInSlice), uint32_t(s.widthMbMinus1) + 1) << "a whole row, slice " << i;
            EXPECT_EQ(uint32_t(e.wMBbitOffset), 38u) << "start code, quantiser, extra bit: slice " << i;
            EXPECT_EQ(uint32_t(e.wQuantizerScaleCode), 2u) << i;
            const uint32_t at = e.dwSliceDataLocation, bytesOfSlice = e.dwSliceBitsInBuffer / 8;
            ASSERT_LE(uint64_t(at) + bytesOfSlice, data.size()) << i;
            EXPECT_EQ(at + bytesOfSlice, i + 1 < s.slices ? block[i + 1].dwSliceDataLocation : data.size())
                << "slices follow one another: " << i;
            ASSERT_GE(bytesOfSlice, 4u);
            EXPECT_EQ(std::vector<uint8_t>(data.begin() + at, data.begin() + at + 4),
                      (std::vector<uint8_t>{0, 0, 1, uint8_t(i + 1)}))
                << "the start code of row " << i;
        }
    }
}

}  // namespace
