// The HEVC convertor's record work: the picture record field by field from
// libva's picture parameters in both VA layouts, the scaling lists of both
// layouts, the first slice's marks, the list modifications parsed from
// slice segment headers written here bit by bit, the order references
// enter the list in, and the entry of one reference into its set.
#include "platform/testsupport/build_paths.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/video/va/va_hevc_layouts.h"
#include "Linux/video/va/va_hevc_records.h"

namespace {

// A picture whose fields all differ, so that each lands visibly.
template <typename Layout>
Layout vaPicture() {
    Layout va{};
    va.CurrPic.picture_id = 3;
    va.CurrPic.pic_order_cnt = -5;
    va.pic_width_in_luma_samples = 1920;
    va.pic_height_in_luma_samples = 1080;
    auto& pic = va.pic_fields.bits;
    pic.chroma_format_idc = 1;
    pic.scaling_list_enabled_flag = 1;
    pic.amp_enabled_flag = 1;
    pic.tiles_enabled_flag = 1;
    pic.entropy_coding_sync_enabled_flag = 1;
    pic.sign_data_hiding_enabled_flag = 1;
    pic.weighted_bipred_flag = 1;
    pic.NoPicReorderingFlag = 1;
    pic.NoBiPredFlag = 1;
    auto& slice = va.slice_parsing_fields.bits;
    slice.lists_modification_present_flag = 1;
    slice.sample_adaptive_offset_enabled_flag = 1;
    slice.pps_disable_deblocking_filter_flag = 1;
    slice.RapPicFlag = 1;
    slice.IntraPicFlag = 1;  // the first slice decides, not this
    va.sps_max_dec_pic_buffering_minus1 = 5;
    va.bit_depth_luma_minus8 = 2;
    va.bit_depth_chroma_minus8 = 1;
    va.log2_min_luma_coding_block_size_minus3 = 0;
    va.log2_diff_max_min_luma_coding_block_size = 3;
    va.log2_min_transform_block_size_minus2 = 1;
    va.log2_diff_max_min_transform_block_size = 2;
    va.max_transform_hierarchy_depth_inter = 3;
    va.max_transform_hierarchy_depth_intra = 4;
    va.pcm_sample_bit_depth_luma_minus1 = 6;  // ignored without PCM
    va.init_qp_minus26 = -3;
    va.diff_cu_qp_delta_depth = 2;
    va.pps_cb_qp_offset = -2;
    va.pps_cr_qp_offset = 4;
    va.log2_parallel_merge_level_minus2 = 1;
    va.num_tile_columns_minus1 = 2;
    va.num_tile_rows_minus1 = 1;
    va.column_width_minus1[0] = 9;
    va.column_width_minus1[1] = 10;
    va.column_width_minus1[2] = 11;  // beyond num_tile_columns_minus1
    va.row_height_minus1[0] = 7;
    va.log2_max_pic_order_cnt_lsb_minus4 = 4;
    va.num_short_term_ref_pic_sets = 6;
    va.num_long_term_ref_pic_sps = 2;
    va.num_ref_idx_l0_default_active_minus1 = 3;
    va.num_ref_idx_l1_default_active_minus1 = 1;
    va.pps_beta_offset_div2 = -1;
    va.pps_tc_offset_div2 = 2;
    va.num_extra_slice_header_bits = 2;
    return va;
}

struct RecordBytes {
    const char* field;
    uint32_t offset, size;
    uint32_t value;
};
// What the record holds for vaPicture().
const RecordBytes kRecord[] = {
    {"PicWidthInMinCbsY: 1920 / 8", 0, 2, 240},
    {"PicHeightInMinCbsY: 1080 / 8", 2, 2, 135},
    // 4:2:0, luma depth 2, chroma depth 1, POC bits 4, NoPicReordering, NoBiPred.
    {"format word", 4, 2, 1 | 2 << 3 | 1 << 6 | 4 << 9 | 1 << 13 | 1 << 14},
    {"CurrPic: index 0", 6, 1, 0},
    {"sps_max_dec_pic_buffering_minus1", 7, 1, 5},
    {"log2_min_luma_coding_block_size_minus3", 8, 1, 0},
    {"log2_diff_max_min_luma_coding_block_size", 9, 1, 3},
    {"log2_min_transform_block_size_minus2", 10, 1, 1},
    {"log2_diff_max_min_transform_block_size", 11, 1, 2},
    {"max_transform_hierarchy_depth_inter", 12, 1, 3},
    {"max_transform_hierarchy_depth_intra", 13, 1, 4},
    {"byte 14: written at the end of the picture", 14, 1, 0},
    {"num_short_term_ref_pic_sets", 15, 1, 6},
    {"num_long_term_ref_pic_sps", 16, 1, 2},
    {"num_ref_idx_l0_default_active_minus1", 17, 1, 3},
    {"num_ref_idx_l1_default_active_minus1", 18, 1, 1},
    {"init_qp_minus26", 19, 1, 0xFD},
    // Scaling lists, AMP, SAO; PCM depths 8 and 8, sizes 3 and +2 without
    // PCM; two extra slice header bits; sign data hiding.
    {"coding tool flags", 20, 4, 1 | 2 | 4 | 7 << 4 | 7 << 8 | 0 << 12 | 2 << 14 | 2 << 22 | 1 << 25},
    // Weighted bipred, tiles, wavefronts, deblocking disabled, list
    // modifications, IRAP; IntraPicFlag waits for the first slice; the
    // tiles are not uniform.
    {"picture flags", 24, 4, 1 << 5 | 1 << 7 | 1 << 8 | 1 << 13 | 1 << 14 | 1 << 16},
    {"pps_cb_qp_offset", 28, 1, 0xFE},
    {"pps_cr_qp_offset", 29, 1, 4},
    {"num_tile_columns_minus1", 30, 1, 2},
    {"num_tile_rows_minus1", 31, 1, 1},
    {"column_width_minus1[0]", 32, 2, 9},
    {"column_width_minus1[1]", 34, 2, 10},
    {"column_width_minus1[2]: past the columns", 36, 2, 0},
    {"row_height_minus1[0]", 70, 2, 7},
    {"row_height_minus1[1]: past the rows", 72, 2, 0},
    {"diff_cu_qp_delta_depth", 112, 1, 2},
    {"pps_beta_offset_div2", 113, 1, 0xFF},
    {"pps_tc_offset_div2", 114, 1, 2},
    {"log2_parallel_merge_level_minus2", 115, 1, 1},
    {"current order count", 116, 4, uint32_t(-5)},
    {"reference list[0]: empty", 120, 1, 0xFF},
    {"reference list[15]: empty", 135, 1, 0xFF},
    {"order count list[0]", 136, 4, 0},
    {"StCurrBefore[0]: empty", 200, 1, 0xFF},
    {"StCurrAfter[7]: empty", 215, 1, 0xFF},
    {"LtCurr[0]: empty", 216, 1, 0xFF},
    {"reserved", 224, 4, 0},
};

uint32_t readBytes(const DXVA_PicParams_HEVC& p, uint32_t offset, uint32_t size) {
    uint32_t v = 0;
    memcpy(&v, reinterpret_cast<const uint8_t*>(&p) + offset, size);
    return v;
}

template <typename Layout>
void checkRecord(const char* layout) {
    DXVA_PicParams_HEVC p{};
    hevc_fill_picture_record(vaPicture<Layout>(), &p);
    for (const RecordBytes& r : kRecord)
        EXPECT_EQ(readBytes(p, r.offset, r.size), r.value) << layout << ": " << r.field;
}

TEST(HevcRecords, PictureRecordFieldByField) {
    checkRecord<VAPictureParameterBufferHEVC>("VA 1.x");
    checkRecord<VAPictureParameterBufferHEVC_0x>("before VA 1.0");
}

// The first picture that is not intra of streams made by libx265, as ffmpeg
// hands it to libva (hevc_pictures/make_pictures.py made the files): the
// record bytes that differ between the streams, then those they share.
TEST(HevcRecords, PictureRecordsOfRealStreams) {
    struct Stream {
        const char* name;
        uint32_t format;        // bytes 4-5: 4:2:0, bit depths, 8 POC bits, NoBiPred (a P slice first)
        uint32_t maxBuffering;  // byte 7
        uint32_t tools;         // bytes 20-23
        uint32_t flags;         // bytes 24-27
        int32_t poc;            // bytes 116-119
    } streams[] = {
        // SAO, PCM defaults (ffmpeg leaves the PCM fields at 255), temporal
        // MVP, strong intra smoothing, sign data hiding; CU QP deltas,
        // weighted prediction, wavefronts, loop filter across tiles and
        // slices.
        {"main", 0x4801, 4, 0x020c8774, 0x0d14, 3},    {"main10", 0x4801 | 2 << 3 | 2 << 6, 4, 0x020c8774, 0x0d14, 3},
        {"slices4", 0x4801, 3, 0x020c8774, 0x0514, 1},  // no loop filter across slices
        {"wpp_b", 0x4801, 4, 0x020c8774, 0x0d14, 3},   {"scaling_list", 0x4801, 3, 0x020c8775, 0x0d14, 2},
    };
    const RecordBytes shared[] = {
        {"PicWidthInMinCbsY: 176 / 8", 0, 2, 22},
        {"PicHeightInMinCbsY: 144 / 8", 2, 2, 18},
        {"CurrPic", 6, 1, 0},
        {"8 x 8 to 64 x 64 coding blocks, 4 x 4 to 32 x 32 transforms, depths 0", 8, 4, 0x03000300},
        {"hierarchy depths, byte 14 (at the end of the picture), no SPS short-term sets", 12, 4, 0},
        {"no long-term pictures in the SPS, one default reference a list, init QP 26", 16, 4, 0},
        {"QP offsets and tiles", 28, 4, 0},
        {"diff_cu_qp_delta_depth 1, offsets 0, merge level 2", 112, 4, 1},
        {"reference list: empty until the end of the picture", 120, 4, 0xFFFFFFFF},
        {"StCurrBefore", 200, 4, 0xFFFFFFFF},
        {"LtCurr", 220, 4, 0xFFFFFFFF},
    };
    for (const Stream& s : streams) {
        const std::string path =
            std::string(VANTA_SOURCE_DIR) + "/tests/Linux/video/va/hevc_pictures/" + s.name + ".bin";
        std::vector<uint8_t> bytes(sizeof(VAPictureParameterBufferHEVC) + sizeof(VASliceParameterBufferHEVC));
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        const size_t got = fread(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        ASSERT_EQ(got, bytes.size()) << path;
        VAPictureParameterBufferHEVC va;
        VASliceParameterBufferHEVC slice;
        memcpy(&va, bytes.data(), sizeof va);
        memcpy(&slice, bytes.data() + sizeof va, sizeof slice);
        DXVA_PicParams_HEVC p{};
        hevc_fill_picture_record(va, &p);
        hevc_note_first_slice(slice.LongSliceFlags.fields.slice_type, &p);
        EXPECT_EQ(readBytes(p, 4, 2), s.format) << s.name;
        EXPECT_EQ(readBytes(p, 7, 1), s.maxBuffering) << s.name;
        EXPECT_EQ(readBytes(p, 20, 4), s.tools) << s.name;
        EXPECT_EQ(readBytes(p, 24, 4), s.flags) << s.name;
        EXPECT_EQ(int32_t(readBytes(p, 116, 4)), s.poc) << s.name;
        for (const RecordBytes& r : shared)
            EXPECT_EQ(readBytes(p, r.offset, r.size), r.value) << s.name << ": " << r.field;
    }
}

TEST(HevcRecords, PcmFieldsAndUniformTiles) {
    auto va = vaPicture<VAPictureParameterBufferHEVC>();
    va.pic_fields.bits.pcm_enabled_flag = 1;
    va.pcm_sample_bit_depth_luma_minus1 = 6;
    va.pcm_sample_bit_depth_chroma_minus1 = 5;
    va.log2_min_pcm_luma_coding_block_size_minus3 = 1;
    va.log2_diff_max_min_pcm_luma_coding_block_size = 1;
    va.column_width_minus1[0] = va.column_width_minus1[1] = 0;
    va.row_height_minus1[0] = 0;
    DXVA_PicParams_HEVC p{};
    p.dwCodingSettingPicturePropertyFlags = HEVC_PIC_INTRA;  // set by a first slice already
    hevc_fill_picture_record(va, &p);
    EXPECT_EQ(p.dwCodingParamToolFlags & 0xFFF8, 1u << 3 | 6u << 4 | 5u << 8 | 1u << 12 | 1u << 14);
    EXPECT_TRUE(p.pic(HEVC_PIC_UNIFORM_SPACING)) << "every given width and height is 0";
    EXPECT_TRUE(p.pic(HEVC_PIC_INTRA)) << "kept";
}

TEST(HevcRecords, FirstSliceMarks) {
    const struct {
        uint32_t sliceType;
        bool noBiPred, intra;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& c : cases) {
        DXVA_PicParams_HEVC p{};
        p.wFormatAndSequenceInfoFlags = HEVC_FMT_NO_BI_PRED;  // as the picture parameters said
        hevc_note_first_slice(c.sliceType, &p);
        EXPECT_EQ((p.wFormatAndSequenceInfoFlags & HEVC_FMT_NO_BI_PRED) != 0, c.noBiPred) << c.sliceType;
        EXPECT_EQ(p.pic(HEVC_PIC_INTRA), c.intra) << c.sliceType;
    }
}

TEST(HevcRecords, ScalingListsOfBothLayouts) {
    VAIQMatrixBufferHEVC va{};
    for (int l = 0; l < 6; ++l)
        for (int k = 0; k < 16; ++k) va.ScalingList4x4[l][k] = uint8_t(k);
    for (int l = 0; l < 6; ++l)
        for (int k = 0; k < 64; ++k) va.ScalingList8x8[l][k] = va.ScalingList16x16[l][k] = uint8_t(100 + k);
    for (int k = 0; k < 64; ++k) va.ScalingList32x32[1][k] = uint8_t(k);
    va.ScalingListDC16x16[5] = 7;
    va.ScalingListDC32x32[1] = 9;
    DXVA_Qmatrix_HEVC same{}, scattered{};
    hevc_convert_scaling_lists(va, true, &same);
    EXPECT_EQ(memcmp(&same, &va, sizeof same), 0) << "VA 1.x lists are copied as they are";
    hevc_convert_scaling_lists(va, false, &scattered);
    // Entry k goes to the raster position of step k of the diagonal scan.
    const struct {
        const uint8_t* list;
        int position, value;
    } cases[] = {
        {scattered.ucScalingLists0[0], 0, 0},         {scattered.ucScalingLists0[0], 4, 1},
        {scattered.ucScalingLists0[0], 1, 2},         {scattered.ucScalingLists0[5], 3, 9},
        {scattered.ucScalingLists0[5], 15, 15},       {scattered.ucScalingLists1[2], 8, 101},
        {scattered.ucScalingLists1[2], 7, 135},       {scattered.ucScalingLists2[5], 56, 128},
        {scattered.ucScalingLists3[1], 63, 63},       {scattered.ucScalingLists3[1], 57, 36},
        {scattered.ucScalingListDCCoefSizeID2, 5, 7}, {scattered.ucScalingListDCCoefSizeID3, 1, 9},
    };
    for (const auto& c : cases) EXPECT_EQ(c.list[c.position], c.value) << c.position;
    // At the end of the picture: a picture with scaling lists keeps them,
    // one without gets flat lists of 16.
    DXVA_PicParams_HEVC p{};
    p.dwCodingParamToolFlags = HEVC_TOOL_SCALING_LIST;
    hevc_finish_scaling_lists(p, &scattered);
    EXPECT_EQ(scattered.ucScalingLists0[0][4], 1) << "kept";
    p.dwCodingParamToolFlags = 0;
    hevc_finish_scaling_lists(p, &scattered);
    const std::vector<uint8_t> flat(sizeof scattered, 16);
    EXPECT_EQ(memcmp(&scattered, flat.data(), flat.size()), 0);
}

// Slice segment headers written bit by bit, then escaped as a bitstream
// holds them (00 00 0x becomes 00 00 03 0x) behind a start code.
class HeaderWriter {
public:
    HeaderWriter& u(uint32_t bits, uint32_t value) {
        for (uint32_t i = bits; i-- > 0;) bits_.push_back((value >> i) & 1);
        return *this;
    }
    HeaderWriter& ue(uint32_t value) {
        const uint32_t v = value + 1;
        uint32_t length = 0;
        while ((v >> length) > 1) ++length;
        return u(length, 0).u(length + 1, v);
    }
    std::vector<uint8_t> bitstream() const {
        std::vector<uint8_t> rbsp((bits_.size() + 8) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i) rbsp[i / 8] |= uint8_t(bits_[i] << (7 - i % 8));
        rbsp[bits_.size() / 8] |= uint8_t(0x80 >> (bits_.size() % 8));  // stop bit
        std::vector<uint8_t> out = {0, 0, 1};
        uint32_t zeros = 0;
        for (uint8_t b : rbsp) {
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<uint8_t> bits_;
};

// A record of a stream with list modifications: 8 POC bits, two short-term
// sets in the SPS, temporal MVP and SAO on, 4:2:0, 32 x 32 CTBs.
DXVA_PicParams_HEVC modifyingStream() {
    DXVA_PicParams_HEVC p{};
    p.wFormatAndSequenceInfoFlags = 1 | 4u << HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT;
    p.log2_diff_max_min_luma_coding_block_size = 2;
    p.num_short_term_ref_pic_sets = 2;
    p.num_ref_idx_l0_default_active_minus1 = 1;
    p.num_ref_idx_l1_default_active_minus1 = 1;
    p.dwCodingParamToolFlags = HEVC_TOOL_TEMPORAL_MVP | HEVC_TOOL_SAO;
    p.dwCodingSettingPicturePropertyFlags = HEVC_PIC_LISTS_MODIFICATION;
    return p;
}

// The head of a first slice segment of NAL type 1 up to slice_type.
HeaderWriter sliceHead(uint32_t nalType, uint32_t sliceType) {
    HeaderWriter w;
    w.u(1, 0).u(6, nalType).u(6, 0).u(3, 1);  // NAL unit header
    w.u(1, 1);                                // first_slice_segment_in_pic_flag
    if (nalType >= 16) w.u(1, 0);             // no_output_of_prior_pics_flag
    w.ue(0);                                  // slice_pic_parameter_set_id
    w.ue(sliceType);
    return w;
}

struct ParseCase {
    const char* what;
    std::vector<uint8_t> bits;
    uint32_t stRpsBits;
    int32_t result;
    uint8_t modified[2];
    std::vector<uint32_t> l0, l1;
};

std::vector<ParseCase> parseCases() {
    std::vector<ParseCase> cases;
    // P slice: POC lsb, the SPS's second set, temporal MVP, SAO luma and
    // chroma, no override; list 0 modified to entries 1, 0.
    cases.push_back(
        {"P slice, list 0 modified",
         sliceHead(1, 1).u(8, 5).u(1, 1).u(1, 1).u(1, 1).u(2, 3).u(1, 0).u(1, 1).u(1, 1).u(1, 0).bitstream(),
         0,
         HEVC_PARSE_OK,
         {1, 0},
         {1, 0},
         {}});
    // B slice with an override to 3 and 1 entries, its own short-term set
    // of 24 zero bits (the escape bytes land in the middle), both lists
    // modified.
    cases.push_back({"B slice, own set, override, both lists",
                     sliceHead(1, 0)
                         .u(8, 0)
                         .u(1, 0)
                         .u(24, 0)
                         .u(1, 0)
                         .u(2, 0)
                         .u(1, 1)
                         .ue(2)
                         .ue(0)
                         .u(1, 1)
                         .u(1, 1)
                         .u(1, 0)
                         .u(1, 1)
                         .u(1, 1)
                         .u(1, 1)
                         .bitstream(),
                     24,
                     HEVC_PARSE_OK,
                     {1, 1},
                     {1, 0, 1},
                     {1}});
    cases.push_back({"P slice, no modification",
                     sliceHead(1, 1).u(8, 5).u(1, 1).u(1, 0).u(1, 0).u(2, 0).u(1, 0).u(1, 0).bitstream(),
                     0,
                     HEVC_PARSE_OK,
                     {0, 0},
                     {},
                     {}});
    cases.push_back(
        {"an override to 16 entries is refused",
         sliceHead(1, 1).u(8, 5).u(1, 1).u(1, 0).u(1, 0).u(2, 0).u(1, 1).ue(15).u(1, 1).u(16, 0xFFFF).bitstream(),
         0,
         HEVC_PARSE_UNUSED,
         {0, 0},
         {},
         {}});
    cases.push_back({"an I slice",
                     sliceHead(1, 2).u(8, 5).u(1, 1).u(1, 0).u(1, 0).u(2, 0).bitstream(),
                     0,
                     HEVC_PARSE_UNUSED,
                     {0, 0},
                     {},
                     {}});
    cases.push_back({"an IDR slice", sliceHead(19, 1).bitstream(), 0, HEVC_PARSE_UNUSED, {0, 0}, {}, {}});
    cases.push_back({"a parameter set first", sliceHead(32, 1).bitstream(), 0, HEVC_PARSE_NOT_A_SLICE, {0, 0}, {}, {}});
    // The first case cut inside its list entries.
    std::vector<uint8_t> cut = cases[0].bits;
    cut.resize(cut.size() - 1);
    cases.push_back({"cut short", cut, 0, HEVC_PARSE_UNUSED, {0, 0}, {}, {}});
    cases.push_back({"nothing at all", {}, 0, HEVC_PARSE_NOT_A_SLICE, {0, 0}, {}, {}});
    return cases;
}

TEST(HevcRecords, ListModificationsFromTheFirstSliceHeader) {
    const DXVA_PicParams_HEVC p = modifyingStream();
    uint8_t lists[2][15];
    memset(lists, 0xFF, sizeof lists);
    lists[0][0] = 0;
    lists[0][1] = 1;
    lists[1][0] = 1;
    for (const ParseCase& c : parseCases()) {
        // The exact bytes on the heap: a read past them is caught.
        std::vector<uint8_t> bits(c.bits);
        HevcSliceHeaderInput in{
            bits.empty() ? nullptr : bits.data(), uint32_t(bits.size()), &p, 176, 144, c.stRpsBits, lists};
        HevcListModifications m;
        EXPECT_EQ(hevc_parse_list_modifications(in, &m), c.result) << c.what;
        EXPECT_EQ(m.modified[0], c.modified[0]) << c.what;
        EXPECT_EQ(m.modified[1], c.modified[1]) << c.what;
        EXPECT_EQ(std::vector<uint32_t>(m.entries[0], m.entries[0] + m.count[0]), c.l0) << c.what;
        EXPECT_EQ(std::vector<uint32_t>(m.entries[1], m.entries[1] + m.count[1]), c.l1) << c.what;
    }
    // Fewer than two distinct references: no header is read at all.
    lists[0][1] = 0xFF;
    lists[1][0] = 0;
    HevcSliceHeaderInput none{nullptr, 1000, &p, 176, 144, 0, lists};
    HevcListModifications m;
    EXPECT_EQ(hevc_parse_list_modifications(none, &m), HEVC_PARSE_UNUSED);
}

TEST(HevcRecords, OrderOfTheReferences) {
    const uint32_t ids[15] = {10,
                              11,
                              12,
                              VA_INVALID_SURFACE,
                              14,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE,
                              VA_INVALID_SURFACE};
    HevcListModifications swapped{};
    swapped.modified[0] = 1;
    swapped.count[0] = 2;
    swapped.entries[0][0] = 1;
    swapped.entries[0][1] = 0;
    struct Case {
        const char* what;
        std::vector<uint8_t> l0, l1;
        std::vector<int32_t> pocs;
        const HevcListModifications* mods;
        std::vector<uint8_t> order;
    } cases[] = {
        {"list 0, then what list 1 adds", {2, 0}, {1, 0}, {0, 4, 8, 0, 16}, nullptr, {2, 0, 1}},
        {"equal order counts take one position", {0, 1}, {2}, {4, 4, 8, 0, 16}, nullptr, {0, 2}},
        {"no usable entry: every valid reference", {}, {}, {0, 4, 8, 0, 16}, nullptr, {0, 1, 2, 4}},
        {"list 0 modified, list 1 appended", {0, 1}, {1, 2}, {0, 4, 8, 0, 16}, &swapped, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        uint8_t lists[2][15];
        memset(lists, 0xFF, sizeof lists);
        for (size_t i = 0; i < c.l0.size(); ++i) lists[0][i] = c.l0[i];
        for (size_t i = 0; i < c.l1.size(); ++i) lists[1][i] = c.l1[i];
        int32_t pocs[15] = {};
        memcpy(pocs, c.pocs.data(), c.pocs.size() * sizeof(int32_t));
        uint8_t order[15];
        const uint32_t n = hevc_select_references(lists, c.mods, ids, pocs, order);
        EXPECT_EQ(std::vector<uint8_t>(order, order + n), c.order) << c.what;
    }
    EXPECT_EQ(merge_ref_pic_lists(std::vector<uint8_t>(15, 0xFF).data(), std::vector<uint8_t>(15, 0xFF).data()), 0u);
}

TEST(HevcRecords, ReferencesEnterTheirSets) {
    constexpr uint32_t kBefore = VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE, kAfter = VA_PICTURE_HEVC_RPS_ST_CURR_AFTER,
                       kLong = VA_PICTURE_HEVC_RPS_LT_CURR;
    DXVA_PicParams_HEVC p{};
    memset(p.RefPicSetStCurrBefore, 0xFF, sizeof p.RefPicSetStCurrBefore);
    memset(p.RefPicSetStCurrAfter, 0xFF, sizeof p.RefPicSetStCurrAfter);
    memset(p.RefPicSetLtCurr, 0xFF, sizeof p.RefPicSetLtCurr);
    uint32_t counts[3] = {};
    const struct {
        uint32_t flags;
        uint8_t listByte;
        int32_t result;
    } cases[] = {
        {kBefore, 0x00, 0},          {kAfter, 0x00, 0}, {kLong | 8, 0x80, 0}, {0, 0x80, 0},  // in no set
        {kBefore | kAfter, 0x80, 0},                                                         // in two: no set
    };
    uint32_t n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(hevc_enter_reference(&p, n, int32_t(10 * n), c.flags, counts), c.result) << n;
        EXPECT_EQ(p.RefPicList[n], c.listByte) << n;
        EXPECT_EQ(p.PicOrderCntValList[n], int32_t(10 * n));
        ++n;
    }
    EXPECT_EQ(p.RefPicSetStCurrBefore[0], 0);
    EXPECT_EQ(p.RefPicSetStCurrAfter[0], 1);
    EXPECT_EQ(p.RefPicSetLtCurr[0], 2);
    EXPECT_EQ(p.RefPicSetStCurrBefore[1], 0xFF);
    // Eight positions a set: the ninth fails the picture.
    for (uint32_t k = 1; k < 8; ++k) EXPECT_EQ(hevc_enter_reference(&p, 5 + k, 0, kBefore, counts), 0);
    EXPECT_EQ(hevc_enter_reference(&p, 13, 0, kBefore, counts), 1);
    hevc_close_reference_list(&p, 5);
    EXPECT_EQ(p.ucNumDeltaPocsOfRefRpsIdx, 5);
    EXPECT_EQ(p.RefPicList[4], 0x80);
    for (uint32_t k = 5; k < 16; ++k) {
        EXPECT_EQ(p.RefPicList[k], 0xFF) << k;
        EXPECT_EQ(p.PicOrderCntValList[k], 0) << k;
    }
}

}  // namespace
