// The JPEG encoder's record work: images whose headers the encoder writes
// (and whose scan of flat blocks the test codes with the same tables)
// decoded by libjpeg, with the standard and the application's tables and
// with the application's packed headers; the encode device's picture,
// Huffman and quantisation records; and the buffers it refuses.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "Linux/video/va/va_bit_writer.h"
#include "Linux/video/va/va_jpeg_enc_records.h"
#include "Linux/video/va/va_jpeg_records.h"
#include "Server/vpm/Video/vpm_encode_jpeg.h"
#include "Server/vpm/Video/vpm_jpeg_huffman.h"

namespace {

constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

VAEncPictureParameterBufferJPEG picture(uint16_t w, uint16_t h, uint16_t components) {
    VAEncPictureParameterBufferJPEG p{};
    p.picture_width = w;
    p.picture_height = h;
    p.num_components = components;
    p.sample_bit_depth = 8;
    p.num_scan = 1;
    p.pic_flags.bits.huffman = 1;
    for (uint8_t c = 0; c < components; ++c) {
        p.component_id[c] = uint8_t(c + 1);
        p.quantiser_table_selector[c] = c == 0 ? 0 : 1;
    }
    return p;
}

// Appends bits most significant first; pads with one bits.
struct ScanWriter {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0, n = 0;
    void put(uint32_t code, uint32_t length) {
        for (uint32_t i = length; i-- > 0;) {
            acc = acc << 1 | (code >> i & 1);
            if (++n == 8) flush();
        }
    }
    void flush() {
        bytes.push_back(uint8_t(acc));
        if (acc == 0xFF) bytes.push_back(0);  // stuffing
        acc = n = 0;
    }
    void finish() {
        while (n != 0) put(1, 1);
    }
};

// The code of symbol in a table (ITU-T T.81 Annex C); length 0 when absent.
std::pair<uint32_t, uint32_t> codeOf(const uint8_t bits[16], const uint8_t* values, uint8_t symbol) {
    uint32_t code = 0, k = 0;
    for (uint32_t length = 1; length <= 16; ++length) {
        for (uint32_t i = 0; i < bits[length - 1]; ++i, ++k, ++code)
            if (values[k] == symbol) return {code, length};
        code <<= 1;
    }
    return {0, 0};
}

// A whole image: the encoder's header, then a scan in which every block is
// flat (DC difference 0, then end of block), then EOI.
std::vector<uint8_t> flatImage(const JpegEncState& s) {
    BitWriter w;
    EXPECT_TRUE(w.Init());
    std::vector<uint8_t> out(8192);
    out.resize(jpeg_enc_generate_header(s, &w, out.data(), uint32_t(out.size())));
    EXPECT_FALSE(out.empty());
    const bool colour = s.components == 3;
    const uint32_t mcus =
        colour ? ((s.width + 15) / 16) * ((s.height + 7) / 8) : ((s.width + 7) / 8) * ((s.height + 7) / 8);
    ScanWriter scan;
    for (uint32_t m = 0; m < mcus; ++m) {
        const uint32_t blocks = colour ? 4 : 1;
        for (uint32_t b = 0; b < blocks; ++b) {
            const uint32_t c = colour ? (b < 2 ? 0 : b - 1) : 0;
            const uint8_t dc = s.dc_selector[c], ac = s.ac_selector[c];
            const auto d = codeOf(s.dc_bits[dc], s.dc_values[dc], 0);
            const auto e = codeOf(s.ac_bits[ac], s.ac_values[ac], 0);
            scan.put(d.first, d.second);
            scan.put(e.first, e.second);
        }
    }
    scan.finish();
    out.insert(out.end(), scan.bytes.begin(), scan.bytes.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

struct Decoded {
    bool ok = false;
    std::string error;
    uint32_t width = 0, height = 0, components = 0;
    int h0 = 0, v0 = 0;
    uint16_t quant[2][64] = {};  // row by row
    bool jfif = false;
    uint16_t xDensity = 0;
    std::vector<uint8_t> pixels;
};

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* e = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, e->message);
    longjmp(e->jump, 1);
}

Decoded decode(const std::vector<uint8_t>& image) {
    Decoded d;
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    jpeg_create_decompress(&info);
    if (setjmp(err.jump)) {
        d.error = err.message;
        jpeg_destroy_decompress(&info);
        return d;
    }
    jpeg_mem_src(&info, image.data(), static_cast<unsigned long>(image.size()));
    jpeg_read_header(&info, TRUE);
    d.width = info.image_width;
    d.height = info.image_height;
    d.components = uint32_t(info.num_components);
    d.h0 = info.comp_info[0].h_samp_factor;
    d.v0 = info.comp_info[0].v_samp_factor;
    d.jfif = info.saw_JFIF_marker;
    d.xDensity = info.X_density;
    for (int t = 0; t < 2; ++t)
        if (info.quant_tbl_ptrs[t] != nullptr)
            for (int k = 0; k < 64; ++k) d.quant[t][k] = info.quant_tbl_ptrs[t]->quantval[k];
    jpeg_start_decompress(&info);
    const uint32_t row = info.output_width * uint32_t(info.output_components);
    d.pixels.resize(size_t(row) * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = d.pixels.data() + size_t(info.output_scanline) * row;
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    d.ok = true;
    return d;
}

JpegEncState stateOf(uint16_t w, uint16_t h, uint16_t components) {
    JpegEncState s;
    jpeg_enc_reset(&s);
    EXPECT_EQ(jpeg_enc_take_picture(picture(w, h, components), &s), JPEGENC_OK);
    return s;
}

TEST(JpegEncode, ImagesTheEncoderHeadsDecodeWithLibjpeg) {
    // The application's chrominance table: a linear ramp (zig-zag order).
    VAQMatrixBufferJPEG quant{};
    quant.load_chroma_quantiser_matrix = 1;
    for (int k = 0; k < 64; ++k) quant.chroma_quantiser_matrix[k] = uint8_t(k + 1);
    // The application's Huffman table 1: the standard luminance table.
    VAHuffmanTableBufferJPEGBaseline huffman{};
    huffman.load_huffman_table[1] = 1;
    memcpy(huffman.huffman_table[1].num_dc_codes, kJpegDefaultDcBits[0], 16);
    memcpy(huffman.huffman_table[1].dc_values, kJpegDefaultDcValues[0], 12);
    memcpy(huffman.huffman_table[1].num_ac_codes, kJpegDefaultAcBits[0], 16);
    memcpy(huffman.huffman_table[1].ac_values, kJpegDefaultAcValues[0], 162);
    struct Case {
        const char* what;
        uint16_t w, h, components;
        bool tables;
    };
    const Case cases[] = {
        {"colour, standard tables", 176, 144, 3, false},
        {"colour, the application's tables, odd size", 99, 37, 3, true},
        {"one component", 64, 24, 1, false},
    };
    for (const Case& c : cases) {
        JpegEncState s = stateOf(c.w, c.h, c.components);
        if (c.tables) {
            ASSERT_EQ(jpeg_enc_take_quant(quant, &s), JPEGENC_OK);
            ASSERT_EQ(jpeg_enc_take_huffman(huffman, &s), JPEGENC_OK);
        }
        const Decoded d = decode(flatImage(s));
        ASSERT_TRUE(d.ok) << c.what << ": " << d.error;
        EXPECT_EQ(d.width, c.w) << c.what;
        EXPECT_EQ(d.height, c.h) << c.what;
        EXPECT_EQ(d.components, c.components) << c.what;
        EXPECT_EQ(d.h0, c.components == 3 ? 2 : 1) << c.what;
        EXPECT_EQ(d.v0, 1) << c.what;
        EXPECT_TRUE(d.jfif) << c.what;
        // Quantisation tables as the image carries them: K.1 at the top
        // left, the ramp row by row.
        EXPECT_EQ(d.quant[0][0], 16) << c.what;
        EXPECT_EQ(d.quant[0][1], 11) << c.what;
        EXPECT_EQ(d.quant[0][63], 99) << c.what;
        if (c.tables) {
            for (int k = 0; k < 64; ++k) EXPECT_EQ(d.quant[1][kZigZag[k]], k + 1) << k;
        } else if (c.components == 3) {
            EXPECT_EQ(d.quant[1][0], 17) << c.what;
            EXPECT_EQ(d.quant[1][2], 24) << c.what;
        }
        // Flat blocks of DC 0: mid grey everywhere.
        ASSERT_EQ(d.pixels.size(), size_t(c.w) * c.h * c.components) << c.what;
        for (size_t i = 0; i < d.pixels.size(); ++i) ASSERT_EQ(d.pixels[i], 128) << c.what << " at " << i;
    }
}

TEST(JpegEncode, PackedHeadersOfTheApplication) {
    // An APP0 segment of its own: JFIF at 72 dots per inch, in place of the
    // encoder's.
    const std::vector<uint8_t> app0 = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 0, 0};
    JpegEncState s = stateOf(32, 16, 3);
    VAEncPackedHeaderParameterBuffer param{};
    param.type = VAEncPackedHeaderRawData;
    param.bit_length = uint32_t(app0.size() * 8);
    ASSERT_EQ(jpeg_enc_take_packed_parameters(param, &s), JPEGENC_OK);
    ASSERT_EQ(jpeg_enc_take_packed_data(app0.data(), uint32_t(app0.size()), &s), JPEGENC_OK);
    const std::vector<uint8_t> image = flatImage(s);
    const Decoded d = decode(image);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.xDensity, 72);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2, image.begin() + 2 + long(app0.size())), app0);

    // A whole header from SOI: written as it is, nothing of the encoder's.
    BitWriter w;
    ASSERT_TRUE(w.Init());
    JpegEncState t = stateOf(32, 16, 3);
    std::vector<uint8_t> whole(8192);
    whole.resize(jpeg_enc_generate_header(t, &w, whole.data(), uint32_t(whole.size())));
    whole[12] = 2;  // JFIF 1.02: a byte the encoder would not write
    param.bit_length = uint32_t(whole.size() * 8);
    ASSERT_EQ(jpeg_enc_take_packed_parameters(param, &t), JPEGENC_OK);
    ASSERT_EQ(jpeg_enc_take_packed_data(whole.data(), uint32_t(whole.size()), &t), JPEGENC_OK);
    std::vector<uint8_t> out(8192);
    out.resize(jpeg_enc_generate_header(t, &w, out.data(), uint32_t(out.size())));
    EXPECT_EQ(out, whole);
    // A header that does not fit the coded buffer writes nothing.
    EXPECT_EQ(jpeg_enc_generate_header(t, &w, out.data(), uint32_t(whole.size() - 1)), 0u);
}

TEST(JpegEncode, DeviceRecords) {
    struct Case {
        const char* what;
        uint16_t w, h, components;
        bool argb;
        uint32_t columns, rows;
        uint8_t blocks, format, tables;
    };
    const Case cases[] = {
        {"colour YUYV", 176, 144, 3, false, 11, 18, 4, 1, 2},
        {"colour BGRA, odd size", 99, 37, 3, true, 7, 5, 4, 1, 2},
        {"one component", 64, 24, 1, false, 8, 3, 1, 4, 1},
    };
    for (const Case& c : cases) {
        JpegEncState s = stateOf(c.w, c.h, c.components);
        uint8_t r[JPEGE_PICTURE_BYTES];
        memset(r, 0xAA, sizeof r);
        jpeg_enc_fill_picture_record(s, c.argb, r);
        auto u32 = [&r](uint32_t at) { return uint32_t(r[at] | r[at + 1] << 8 | r[at + 2] << 16 | r[at + 3] << 24); };
        EXPECT_EQ(u32(JPEGE_WIDTH), c.w - 1u) << c.what;
        EXPECT_EQ(u32(JPEGE_HEIGHT), c.h - 1u) << c.what;
        EXPECT_EQ(u32(JPEGE_MCU_COLUMNS), c.columns - 1) << c.what;
        EXPECT_EQ(u32(JPEGE_MCU_ROWS), c.rows - 1) << c.what;
        EXPECT_EQ(r[JPEGE_PROGRESSIVE], 0) << c.what;
        EXPECT_EQ(r[JPEGE_SCANS], 1) << c.what;
        EXPECT_EQ(r[JPEGE_COMPONENTS], c.components) << c.what;
        EXPECT_EQ(r[JPEGE_BLOCKS_PER_MCU], c.blocks) << c.what;
        EXPECT_EQ(r[JPEGE_MCU_FORMAT], c.format) << c.what;
        EXPECT_EQ(r[JPEGE_QUANT_TABLES], c.tables) << c.what;
        if (c.components == 3) {
            EXPECT_EQ(r[JPEGE_BLOCK_COMPONENT + 1], 0) << c.what;
            EXPECT_EQ(r[JPEGE_BLOCK_COMPONENT + 2], 1) << c.what;
            EXPECT_EQ(r[JPEGE_BLOCK_COMPONENT + 3], 2) << c.what;
            EXPECT_EQ(r[JPEGE_COMPONENT_PARAM + 2], 0x15) << c.what;  // quantisation, DC and AC tables 1
        }
        EXPECT_EQ(r[JPEGE_COMPONENT_PARAM], 0) << c.what;
        EXPECT_EQ(r[JPEGE_ORIENTATION], 0) << c.what;
        EXPECT_EQ(r[JPEGE_SOURCE_BGRA], c.argb ? 1 : 0) << c.what;
        EXPECT_EQ(r[JPEGE_NO_CONVERSION], 0) << c.what;
    }

    // The scan's selectors reach the record: chrominance coded with table 0.
    JpegEncState s = stateOf(64, 64, 3);
    VAEncSliceParameterBufferJPEG scan{};
    scan.num_components = 3;
    for (uint8_t j = 0; j < 3; ++j) scan.components[j] = {uint8_t(j + 1), 0, 0};
    ASSERT_EQ(jpeg_enc_take_scan(scan, &s), JPEGENC_OK);
    uint8_t r[JPEGE_PICTURE_BYTES];
    jpeg_enc_fill_picture_record(s, false, r);
    EXPECT_EQ(r[JPEGE_COMPONENT_PARAM + 1], 0x01);
    EXPECT_EQ(r[JPEGE_QUANT_TABLES + 1], 1);  // one DC and one AC table in use

    // Huffman record: DC 0, DC 1, AC 0, AC 1; counts from byte 1, symbols
    // from byte 17.
    std::vector<uint8_t> huffman(JPEGE_HUFFMAN_RECORD_BYTES, 0xAA);
    jpeg_enc_fill_huffman(s, huffman.data());
    EXPECT_EQ(0, memcmp(&huffman[1], kJpegDefaultDcBits[0], 16));
    EXPECT_EQ(0, memcmp(&huffman[274 + 17], kJpegDefaultDcValues[1], 12));
    EXPECT_EQ(0, memcmp(&huffman[2 * 274 + 17], kJpegDefaultAcValues[0], 162));
    EXPECT_EQ(0, memcmp(&huffman[3 * 274 + 1], kJpegDefaultAcBits[1], 16));
    EXPECT_EQ(huffman[0], 0);
    EXPECT_EQ(huffman[273], 0);

    // Quantisation: the engine's order, or the image's with the option.
    uint8_t q[128], engine[64];
    EXPECT_EQ(jpeg_enc_fill_quant(s, true, q), 128u);
    EXPECT_EQ(0, memcmp(q, s.quant[0], 64));
    EXPECT_EQ(0, memcmp(q + 64, s.quant[1], 64));
    EXPECT_EQ(jpeg_enc_fill_quant(s, false, q), 128u);
    jpeg_quant_engine_order(s.quant[1], engine);
    EXPECT_EQ(0, memcmp(q + 64, engine, 64));
    EXPECT_EQ(jpeg_enc_fill_quant(stateOf(8, 8, 1), false, q), 64u);
}

TEST(JpegEncode, BuffersTheEncoderRefuses) {
    // Pictures.
    struct PictureCase {
        const char* what;
        VAEncPictureParameterBufferJPEG p;
    };
    VAEncPictureParameterBufferJPEG badSelector = picture(64, 64, 3);
    badSelector.quantiser_table_selector[2] = 2;
    const PictureCase pictures[] = {
        {"no width", picture(0, 64, 3)},
        {"wider than the device keeps", picture(0x8001, 64, 3)},
        {"two components", picture(64, 64, 2)},
        {"four components", picture(64, 64, 4)},
        {"a third quantisation table", badSelector},
    };
    for (const PictureCase& c : pictures) {
        JpegEncState s;
        jpeg_enc_reset(&s);
        EXPECT_EQ(jpeg_enc_take_picture(c.p, &s), JPEGENC_FAILED) << c.what;
        EXPECT_EQ(s.components, 0u) << c.what;
    }

    // Scans naming a component the picture has not, or a third table.
    JpegEncState s = stateOf(64, 64, 3);
    VAEncSliceParameterBufferJPEG scan{};
    scan.num_components = 1;
    scan.components[0] = {9, 0, 0};
    EXPECT_EQ(jpeg_enc_take_scan(scan, &s), JPEGENC_FAILED);
    scan.components[0] = {2, 0, 2};
    EXPECT_EQ(jpeg_enc_take_scan(scan, &s), JPEGENC_FAILED);
    scan.num_components = 4;
    EXPECT_EQ(jpeg_enc_take_scan(scan, &s), JPEGENC_FAILED);

    // Huffman tables whose codes do not fit, with more symbols than their
    // room, or with symbols the engine does not code; the standard table
    // stays.
    struct HuffmanCase {
        const char* what;
        int slot;  // 16 counts then the values: DC of table 0 (0) or AC (1)
        std::vector<uint8_t> bits, values;
    };
    const HuffmanCase tables[] = {
        {"three codes of one bit", 0, {3}, {0, 1, 2}},
        {"no codes", 0, {}, {}},
        {"13 DC symbols", 0, {0, 0, 0, 13}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"DC category 12", 0, {0, 2}, {0, 12}},
        {"AC size 11", 1, {0, 2}, {0x00, 0x0B}},
    };
    for (const HuffmanCase& c : tables) {
        VAHuffmanTableBufferJPEGBaseline va{};
        va.load_huffman_table[0] = 1;
        auto& t = va.huffman_table[0];
        memcpy(t.num_dc_codes, kJpegDefaultDcBits[0], 16);
        memcpy(t.dc_values, kJpegDefaultDcValues[0], 12);
        memcpy(t.num_ac_codes, kJpegDefaultAcBits[0], 16);
        memcpy(t.ac_values, kJpegDefaultAcValues[0], 162);
        uint8_t* bits = c.slot == 0 ? t.num_dc_codes : t.num_ac_codes;
        uint8_t* values = c.slot == 0 ? t.dc_values : t.ac_values;
        memset(bits, 0, 16);
        if (!c.bits.empty()) memcpy(bits, c.bits.data(), c.bits.size());
        if (!c.values.empty()) memcpy(values, c.values.data(), c.values.size());
        JpegEncState h = stateOf(64, 64, 3);
        EXPECT_EQ(jpeg_enc_take_huffman(va, &h), JPEGENC_FAILED) << c.what;
        EXPECT_EQ(0, memcmp(h.dc_bits[0], kJpegDefaultDcBits[0], 16)) << c.what;
        EXPECT_EQ(0, memcmp(h.ac_bits[0], kJpegDefaultAcBits[0], 16)) << c.what;
    }

    // A quantisation table with a zero divisor.
    VAQMatrixBufferJPEG quant{};
    quant.load_lum_quantiser_matrix = 1;
    memset(quant.lum_quantiser_matrix, 4, 64);
    quant.lum_quantiser_matrix[63] = 0;
    EXPECT_EQ(jpeg_enc_take_quant(quant, &s), JPEGENC_FAILED);
    EXPECT_EQ(s.quant[0][63], 99);

    // Packed headers: not raw, data without parameters, shorter than the
    // bits announced, or starting with another marker.
    JpegEncState p = stateOf(64, 64, 3);
    const uint8_t sof[4] = {0xFF, 0xC0, 0, 2};
    const uint8_t soi[4] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(jpeg_enc_take_packed_data(soi, 4, &p), JPEGENC_FAILED);
    VAEncPackedHeaderParameterBuffer param{};
    param.type = VAEncPackedHeaderSequence;
    EXPECT_EQ(jpeg_enc_take_packed_parameters(param, &p), JPEGENC_FAILED);
    param.type = VAEncPackedHeaderRawData;
    param.bit_length = 40;
    ASSERT_EQ(jpeg_enc_take_packed_parameters(param, &p), JPEGENC_OK);
    EXPECT_EQ(jpeg_enc_take_packed_data(soi, 4, &p), JPEGENC_FAILED);
    param.bit_length = 32;
    ASSERT_EQ(jpeg_enc_take_packed_parameters(param, &p), JPEGENC_OK);
    EXPECT_EQ(jpeg_enc_take_packed_data(sof, 4, &p), JPEGENC_FAILED);
    EXPECT_TRUE(p.raw_header.empty());
}

}  // namespace
