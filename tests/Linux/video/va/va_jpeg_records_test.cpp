// The JPEG convertor's record work: the picture record of each sampling the
// device has a format for and the ones it has not, the scan's table
// selectors and restart interval, the Huffman tables (loaded and standard),
// the quantisation tables in the engine's scan order, the scan header and
// the restart values of the end of a picture.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/video/va/va_jpeg_records.h"
#include "captured_picture.h"

namespace {

VAPictureParameterBufferJPEGBaseline vaPicture(uint16_t width, uint16_t height,
                                               std::vector<std::pair<uint8_t, uint8_t>> sampling) {
    VAPictureParameterBufferJPEGBaseline va{};
    va.picture_width = width;
    va.picture_height = height;
    va.num_components = uint8_t(sampling.size());
    for (size_t i = 0; i < sampling.size(); ++i) {
        va.components[i].component_id = uint8_t(i + 1);
        va.components[i].h_sampling_factor = sampling[i].first;
        va.components[i].v_sampling_factor = sampling[i].second;
        va.components[i].quantiser_table_selector = i == 0 ? 0 : 1;
    }
    return va;
}

TEST(JpegRecords, PictureRecordOfEachSampling) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint8_t>> sampling;
        uint32_t key;
        uint8_t blocks, format, code, output;
        uint32_t columns, rows;  // MCUs of 176 x 144
    };
    const Case cases[] = {
        {"one component", {{1, 1}}, 0x111, 1, 4, 32, 1, 22, 18},
        {"4:4:4", {{1, 1}, {1, 1}, {1, 1}}, 0x113, 3, 6, 35, 0, 22, 18},
        {"4:2:2", {{2, 1}, {1, 1}, {1, 1}}, 0x124, 4, 1, 51, 1, 11, 18},
        {"4:1:1", {{4, 1}, {1, 1}, {1, 1}}, 0x146, 6, 2, 32, 1, 6, 18},
        {"4:4:0", {{1, 2}, {1, 1}, {1, 1}}, 0x214, 4, 5, 51, 0, 22, 9},
        {"4:2:0", {{2, 2}, {1, 1}, {1, 1}}, 0x226, 6, 0, 63, 1, 11, 9},
    };
    for (const Case& c : cases) {
        JpegConvertState s{};
        JpegPicParams p{};
        uint32_t key = 0;
        ASSERT_EQ(jpeg_fill_picture_record(vaPicture(176, 144, c.sampling), &s, &p, &key), JPEG_RECORD_OK) << c.what;
        EXPECT_EQ(key, c.key) << c.what;
        EXPECT_EQ(p.picWidthMinus1, 175u);
        EXPECT_EQ(p.picWidthMinus1Copy, 175u);
        EXPECT_EQ(p.picHeightMinus1, 143u);
        EXPECT_EQ(p.picHeightMinus1Copy, 143u);
        EXPECT_EQ(p.mcuColumnsMinus1, c.columns - 1) << c.what;
        EXPECT_EQ(p.mcuRowsMinus1, c.rows - 1) << c.what;
        EXPECT_EQ(uint32_t(p.bProgressiveFlag), 0u);
        EXPECT_EQ(uint32_t(p.bBaselineFlag), 1u);
        EXPECT_EQ(uint32_t(p.bNumofScans), 1u);
        EXPECT_EQ(uint32_t(p.bNumofComponents), c.sampling.size());
        EXPECT_EQ(uint32_t(p.bNumofBlocksPerMCU), c.blocks) << c.what;
        EXPECT_EQ(uint32_t(p.bMCUFormat), c.format) << c.what;
        EXPECT_EQ(uint32_t(p.samplingCode), c.code) << c.what;
        EXPECT_EQ(uint32_t(p.bOutputFormat), c.output) << c.what;
        EXPECT_EQ(uint32_t(p.hSamplingFactor0), c.sampling[0].first);
        EXPECT_EQ(uint32_t(p.vSamplingFactor0), c.sampling[0].second);
        EXPECT_EQ(uint32_t(p.bComponentParam[0]), 0u);
        if (c.sampling.size() == 3) {
            EXPECT_EQ(uint32_t(p.bComponentParam[2]), 1u) << "quantisation selector";
        }
        // The block entries: each component's blocks in component order.
        const uint8_t* ids = reinterpret_cast<const uint8_t*>(&p) + 34;
        EXPECT_EQ(ids[0], 1u);
        EXPECT_EQ(ids[c.blocks - 1], c.sampling.size()) << c.what;
        EXPECT_EQ(ids[c.blocks], 0u) << c.what;
        EXPECT_EQ(s.mcu_columns, int32_t(c.columns));
    }
    // One component of 2 x 2 sampling: the record counts its 8 x 8 blocks,
    // the decode size its MCUs; the key then has no format.
    JpegConvertState s{};
    JpegPicParams p{};
    uint32_t key = 0;
    EXPECT_EQ(jpeg_fill_picture_record(vaPicture(176, 144, {{2, 2}}), &s, &p, &key), JPEG_RECORD_BAD_SAMPLING);
    EXPECT_EQ(key, 0x221u);
    EXPECT_EQ(s.pfmt_columns, 22);
    EXPECT_EQ(s.mcu_columns, 11);
}

TEST(JpegRecords, PicturesTheRecordCannotHold) {
    JpegConvertState s{};
    JpegPicParams p{};
    uint32_t key = 0;
    EXPECT_EQ(jpeg_fill_picture_record(vaPicture(64, 64, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}), &s, &p, &key),
              JPEG_RECORD_TOO_MANY_COMPONENTS);
    // 4 + 4 + 4 blocks: past the ten the record holds, nothing written past them.
    EXPECT_EQ(jpeg_fill_picture_record(vaPicture(64, 64, {{2, 2}, {2, 2}, {2, 2}}), &s, &p, &key),
              JPEG_RECORD_BAD_BLOCKS);
    // ffmpeg's own 4:2:2 and 4:4:4 layouts (two rows of blocks everywhere).
    EXPECT_EQ(jpeg_fill_picture_record(vaPicture(64, 64, {{2, 2}, {1, 2}, {1, 2}}), &s, &p, &key),
              JPEG_RECORD_BAD_SAMPLING);
    EXPECT_EQ(key, 0x228u);
    EXPECT_EQ(jpeg_fill_picture_record(vaPicture(64, 64, {{1, 2}, {1, 2}, {1, 2}}), &s, &p, &key),
              JPEG_RECORD_BAD_SAMPLING);
    EXPECT_EQ(key, 0x216u);
}

TEST(JpegRecords, SliceSelectorsRestartAndTheEndOfAPicture) {
    JpegConvertState s{};
    JpegPicParams p{};
    uint32_t key = 0;
    ASSERT_EQ(jpeg_fill_picture_record(vaPicture(176, 144, {{2, 2}, {1, 1}, {1, 1}}), &s, &p, &key), 0);
    VASliceParameterBufferJPEGBaseline va{};
    va.num_components = 3;
    // Components named by id, the chroma ones in the other order.
    const uint8_t ids[3] = {1, 3, 2};
    for (int i = 0; i < 3; ++i) {
        va.components[i].component_selector = ids[i];
        va.components[i].dc_table_selector = i ? 1 : 0;
        va.components[i].ac_table_selector = i == 1 ? 1 : 0;
    }
    va.restart_interval = 0;
    jpeg_fill_slice(va, &s, &p);
    EXPECT_EQ(uint32_t(p.bComponentParam[0]), 0u);
    EXPECT_EQ(uint32_t(p.bComponentParam[1]), 1u | 1u << 2) << "component 2: DC 1, AC 0";
    EXPECT_EQ(uint32_t(p.bComponentParam[2]), 1u | 1u << 2 | 1u << 4) << "component 3: DC 1, AC 1";
    EXPECT_EQ(uint32_t(p.restartInterval), 0xFFFFu) << "no restart markers";
    jpeg_end_picture(s, &p);
    EXPECT_EQ(uint32_t(p.restartColumns), 0u);
    EXPECT_EQ(uint32_t(p.restartRows), 1u);
    // Restart values: min(interval, columns); ceil(interval / columns) when
    // the interval exceeds the rows (11 x 9 MCUs).
    struct Case {
        uint16_t interval;
        uint32_t columns, rows;
    };
    const Case cases[] = {{5, 5, 1}, {11, 11, 1}, {33, 11, 3}, {9, 9, 1}, {12, 11, 2}};
    for (const Case& c : cases) {
        va.restart_interval = c.interval;
        jpeg_fill_slice(va, &s, &p);
        EXPECT_EQ(uint32_t(p.restartInterval), c.interval);
        jpeg_end_picture(s, &p);
        EXPECT_EQ(uint32_t(p.restartColumns), c.columns) << c.interval;
        EXPECT_EQ(uint32_t(p.restartRows), c.rows) << c.interval;
    }
}

TEST(JpegRecords, HuffmanTablesLoadedAndStandard) {
    VAHuffmanTableBufferJPEGBaseline va{};
    va.load_huffman_table[0] = 1;
    va.huffman_table[0].num_dc_codes[1] = 3;
    va.huffman_table[0].dc_values[0] = 7;
    va.huffman_table[0].num_ac_codes[0] = 2;
    va.huffman_table[0].ac_values[161] = 0x99;
    std::vector<uint8_t> slct(2192, 0xEE);
    JpegPicParams p{};
    // One table of each kind: DC at 0, AC at 274.
    ASSERT_EQ(jpeg_fill_huffman(va, slct.data(), 2192, &p), 2u * 274);
    EXPECT_EQ(uint32_t(p.bNumofDCHuffmanTable), 1u);
    EXPECT_EQ(uint32_t(p.bNumofACHuffmanTable), 1u);
    EXPECT_EQ(slct[0], 0u);
    EXPECT_EQ(slct[2], 3u);             // DC counts from byte 1
    EXPECT_EQ(slct[17], 7u);            // DC symbols from byte 17
    EXPECT_EQ(slct[274 + 1], 2u);       // AC counts
    EXPECT_EQ(slct[274 + 178], 0x99u);  // the last AC symbol
    EXPECT_EQ(slct[548], 0xEEu) << "nothing past the tables";
    // Table 0 not loaded: the two standard tables of each kind.
    va.load_huffman_table[0] = 0;
    va.load_huffman_table[1] = 1;
    ASSERT_EQ(jpeg_fill_huffman(va, slct.data(), 2192, &p), 4u * 274);
    EXPECT_EQ(uint32_t(p.bNumofDCHuffmanTable), 2u);
    EXPECT_EQ(memcmp(&slct[1], kJpegDefaultDcBits[0], 16), 0);
    EXPECT_EQ(memcmp(&slct[274 + 1], kJpegDefaultDcBits[1], 16), 0);
    EXPECT_EQ(memcmp(&slct[548 + 17], kJpegDefaultAcValues[0], 162), 0);
    EXPECT_EQ(memcmp(&slct[822 + 1], kJpegDefaultAcBits[1], 16), 0);
    // A block too small for them: nothing written.
    EXPECT_EQ(jpeg_fill_huffman(va, slct.data(), 1000, &p), 0u);
    // The standard AC tables hold every run/size symbol once, as many as
    // their code counts name.
    std::set<uint8_t> symbols = {0x00, 0xF0};
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size) symbols.insert(uint8_t(run << 4 | size));
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(std::set<uint8_t>(kJpegDefaultAcValues[t], kJpegDefaultAcValues[t] + 162), symbols) << t;
        int total = 0, dcTotal = 0;
        for (int l = 0; l < 16; ++l) total += kJpegDefaultAcBits[t][l], dcTotal += kJpegDefaultDcBits[t][l];
        EXPECT_EQ(total, 162);
        EXPECT_EQ(dcTotal, 12);
    }
}

TEST(JpegRecords, QuantisationTablesInTheEngineOrder) {
    VAIQMatrixBufferJPEGBaseline va{};
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 64; ++k) va.quantiser_table[t][k] = uint8_t(t * 64 + k + 1);
    va.load_quantiser_table[0] = va.load_quantiser_table[1] = va.load_quantiser_table[3] = 1;
    std::vector<uint8_t> ivqm(256, 0);
    JpegPicParams p{};
    // Tables stop at the first one not loaded: table 3 is not reached.
    EXPECT_EQ(jpeg_fill_quant(va, ivqm.data(), 256, &p), 128u);
    EXPECT_EQ(uint32_t(p.bNumofDequantTable), 2u);
    // Up-right diagonals: scan steps 0, 1, 2, 3, 4, 5 land at 0, 8, 1, 16, 9, 2.
    const uint8_t positions[6] = {0, 8, 1, 16, 9, 2};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(ivqm[positions[k]], k + 1) << k;
    EXPECT_EQ(ivqm[63], 64u) << "the last step stays last";
    EXPECT_EQ(ivqm[64 + 8], 66u);
    EXPECT_EQ(ivqm[128], 0u);
    // A loaded table starting with 0 ends the tables too.
    va.quantiser_table[1][0] = 0;
    EXPECT_EQ(jpeg_fill_quant(va, ivqm.data(), 256, &p), 64u);
    EXPECT_EQ(uint32_t(p.bNumofDequantTable), 1u);
}

TEST(JpegRecords, ScanHeaderBeforeTheScan) {
    // Length 12, three components, Ss 0, Se 63, Ah 0 / Al 0, then the scan.
    const uint8_t data[] = {0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0x21, 0xAB, 0xCD};
    JpegPicParams p{};
    uint32_t skip = 0;
    ASSERT_TRUE(jpeg_read_scan_header(data, sizeof data, &p, &skip));
    EXPECT_EQ(skip, 12u);
    EXPECT_EQ(uint32_t(p.bSs), 0u);
    EXPECT_EQ(uint32_t(p.bSe), 63u);
    EXPECT_EQ(uint32_t(p.bAh), 2u);
    EXPECT_EQ(uint32_t(p.bAl), 1u);
    EXPECT_FALSE(jpeg_read_scan_header(data, 11, &p, &skip)) << "a header longer than the data";
    const uint8_t tiny[] = {0, 3, 1};
    EXPECT_FALSE(jpeg_read_scan_header(tiny, sizeof tiny, &p, &skip));
    EXPECT_FALSE(jpeg_read_scan_header(data, 1, &p, &skip));
}

// A 176 x 144 4:2:0 image of ffmpeg's mjpeg encoder and one of cjpeg with a
// restart marker every 33 MCUs, as ffmpeg handed them to libva
// (mpeg2_jpeg_pictures/make_pictures.py made the files): the buffers go
// through the record work in the convertor's order (picture, Huffman
// tables, matrices, scan, the scan's data, the end of the picture) and the
// 72-byte record is checked field by field, with the tables it names.
TEST(JpegRecords, RecordsOfCapturedPictures) {
    struct Image {
        const char* file;
        uint32_t quantTables;                                   // byte 31: cjpeg gives the chroma their own table
        uint8_t chromaParameter;                                // bytes 45, 46: quantiser, DC and AC tables
        uint32_t restartColumns, restartRows, restartInterval;  // bytes 48, 52, 68
    } images[] = {
        {"jpeg_420.bin", 1, 0x14, 0, 1, 0xFFFF},   // no restart markers
        {"jpeg_restart.bin", 2, 0x15, 11, 3, 33},  // 33 MCUs: three rows of 11
    };
    for (const Image& image : images) {
        SCOPED_TRACE(image.file);
        const std::vector<CapturedBuffer> buffers = capturedPicture(image.file);
        VAPictureParameterBufferJPEGBaseline picture;
        VAHuffmanTableBufferJPEGBaseline huffman;
        VAIQMatrixBufferJPEGBaseline matrices;
        VASliceParameterBufferJPEGBaseline scan;
        ASSERT_TRUE(capturedBuffer(buffers, VAPictureParameterBufferType, &picture));
        ASSERT_TRUE(capturedBuffer(buffers, VAHuffmanTableBufferType, &huffman));
        ASSERT_TRUE(capturedBuffer(buffers, VAIQMatrixBufferType, &matrices));
        ASSERT_TRUE(capturedBuffer(buffers, VASliceParameterBufferType, &scan));

        JpegConvertState state{};
        JpegPicParams p{};
        uint32_t key = 0;
        ASSERT_EQ(jpeg_fill_picture_record(picture, &state, &p, &key), JPEG_RECORD_OK);
        EXPECT_EQ(key, 0x226u) << "luma 2 x 2, six blocks";
        std::vector<uint8_t> slct(2192, 0xEE), ivqm(256, 0xEE);
        ASSERT_EQ(jpeg_fill_huffman(huffman, slct.data(), uint32_t(slct.size()), &p), 4u * 274);
        ASSERT_EQ(jpeg_fill_quant(matrices, ivqm.data(), uint32_t(ivqm.size()), &p), image.quantTables * 64);
        jpeg_fill_slice(scan, &state, &p);
        p.bSs = 0;  // the scan without a header in front: full spectrum, no approximation
        p.bSe = 63;
        p.bAh = p.bAl = 0;
        jpeg_end_picture(state, &p);

        struct Field {
            const char* name;
            size_t offset, size;
            uint32_t value;
        };
        const Field fields[] = {
            {"width - 1", 0, 4, 175},
            {"height - 1", 4, 4, 143},
            {"width - 1 again", 8, 4, 175},
            {"height - 1 again", 12, 4, 143},
            {"MCU columns - 1: 16-pixel MCUs", 16, 4, 10},
            {"MCU rows - 1", 20, 4, 8},
            {"not progressive", 24, 1, 0},
            {"baseline", 25, 1, 1},
            {"one scan", 26, 1, 1},
            {"three components", 27, 1, 3},
            {"blocks an MCU", 28, 1, 6},
            {"scan index", 29, 1, 0},
            {"sampling code of 0x226", 30, 1, 0},
            {"quantisation tables", 31, 1, image.quantTables},
            {"DC tables", 32, 1, 2},
            {"AC tables", 33, 1, 2},
            // ffmpeg numbers the components from 0: four luma blocks, then Cb, Cr.
            {"components of blocks 0-3", 34, 4, 0},
            {"components of blocks 4-5", 38, 2, 1 | 2 << 8},
            {"Ss, Se, Ah, Al", 40, 4, 63 << 8},
            {"luma: tables 0", 44, 1, 0},
            {"Cb tables", 45, 1, image.chromaParameter},
            {"Cr tables", 46, 1, image.chromaParameter},
            {"restart columns", 48, 4, image.restartColumns},
            {"restart rows", 52, 4, image.restartRows},
            {"scan starts at the first MCU", 56, 8, 0},
            {"luma sampling 2 x 2", 64, 2, 2 | 2 << 8},
            {"sampling descriptors of 0x226", 66, 2, 63 | 1 << 8},
            {"restart interval", 68, 4, image.restartInterval},
        };
        const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
        for (const Field& f : fields) {
            uint64_t value = 0;
            memcpy(&value, bytes + f.offset, f.size);
            EXPECT_EQ(value, f.value) << f.name;
        }
        // The tables the record names: DC then AC, counts from byte 1, AC
        // symbols from byte 17; the matrices in up-right diagonal order.
        for (uint32_t t = 0; t < 2; ++t) {
            const auto& h = huffman.huffman_table[t];
            EXPECT_EQ(0, memcmp(&slct[274 * t + 1], h.num_dc_codes, 16)) << "DC table " << t;
            EXPECT_EQ(0, memcmp(&slct[274 * t + 17], h.dc_values, 12)) << "DC table " << t;
            EXPECT_EQ(0, memcmp(&slct[274 * (2 + t) + 1], h.num_ac_codes, 16)) << "AC table " << t;
            EXPECT_EQ(0, memcmp(&slct[274 * (2 + t) + 17], h.ac_values, 162)) << "AC table " << t;
        }
        const uint8_t positions[6] = {0, 8, 1, 16, 9, 2};
        for (uint32_t t = 0; t < image.quantTables; ++t)
            for (uint32_t k = 0; k < 6; ++k)
                EXPECT_EQ(ivqm[64 * t + positions[k]], matrices.quantiser_table[t][k])
                    << "table " << t << " step " << k;
    }
}

}  // namespace
