// The JPEG encoder's record work: the application's buffers into the
// encoder's state, the encode device's records and the image's headers.
#include "Linux/video/va/va_jpeg_enc_records.h"

#include <cstring>

#include "Linux/video/va/va_bit_writer.h"
#include "Linux/video/va/va_jpeg_records.h"
#include "Server/vpm/Video/vpm_encode_jpeg.h"
#include "Server/vpm/Video/vpm_jpeg_huffman.h"
#include "Server/vpm/common/qv_log.h"

static_assert(JPEGENC_DC_SYMBOLS == JPEG_DC_SYMBOLS && JPEGENC_AC_SYMBOLS == JPEG_AC_SYMBOLS, "table sizes");
static_assert(JPEGE_HUFFMAN_RECORD_BYTES == 4 * JPEG_HUFFMAN_RECORD_BYTES, "DC 0, DC 1, AC 0, AC 1");

namespace {

// ITU-T T.81 Annex K, tables K.1 (luminance) and K.2 (chrominance), row
// by row.
constexpr uint8_t kStandardQuant[2][64] = {
    {16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
     69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
     81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
};
// The position in a row-by-row block of each step of the zig-zag order.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

enum : uint8_t { kSOI = 0xD8, kAPP0 = 0xE0, kDQT = 0xDB, kSOF0 = 0xC0, kDHT = 0xC4, kSOS = 0xDA };
// Device MCU formats: packed 4:2:2 (16 x 8) and one component.
enum : uint8_t { kFormat422 = 1, kFormatGrey = 4 };

void onlySupport(const char* name, uint32_t value, uint32_t supported) {
    if (value != supported) qv_log_debug("%s: %d! only support: %d!\n", name, int32_t(value), int32_t(supported));
}

void put32(uint8_t* r, uint32_t at, uint32_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
    r[at + 2] = uint8_t(v >> 16);
    r[at + 3] = uint8_t(v >> 24);
}

// A table whose codes fit their lengths (ITU-T T.81 Annex C; the code of
// all one bits is not used) and whose symbols the device codes: DC
// categories 0..11; AC EOB, ZRL and run << 4 | size with size 1..10.
bool validTable(const uint8_t bits[16], const uint8_t* values, uint32_t capacity, bool dc) {
    uint32_t n = 0, code = 0;
    for (uint32_t length = 1; length <= 16; ++length) {
        n += bits[length - 1];
        code += bits[length - 1];
        if (code > (1u << length) - 1) return false;
        code <<= 1;
    }
    if (n == 0 || n > capacity) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t size = values[i] & 15;
        if (dc ? values[i] > 11 : values[i] != 0x00 && values[i] != 0xF0 && (size == 0 || size > 10)) return false;
    }
    return true;
}

uint32_t symbols(const uint8_t bits[16]) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < 16; ++i) n += bits[i];
    return n;
}

bool threeComponents(const JpegEncState& s) { return s.components == JPEGENC_MAX_COMPONENTS; }

// The tables the components use: bit t for table t.
uint32_t quantTablesUsed(const JpegEncState& s) {
    uint32_t used = 0;
    for (uint32_t c = 0; c < s.components; ++c) used |= 1u << s.quant_selector[c];
    return used;
}
uint32_t huffmanTablesUsed(const JpegEncState& s) {
    uint32_t used = 0;
    for (uint32_t c = 0; c < s.components; ++c) used |= 1u << s.dc_selector[c] | 1u << s.ac_selector[c];
    return used;
}

void putBytes(BitWriter* w, const uint8_t* bytes, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) w->PutBits(bytes[i], 8);
}
void marker(BitWriter* w, uint8_t code, uint32_t length) {
    w->PutBits(0xFF, 8);
    w->PutBits(code, 8);
    w->PutBits(length, 16);
}

void writeApp0(BitWriter* w) {
    // JFIF 1.01, no density unit, aspect 1:1, no thumbnail.
    static const uint8_t kJfif[] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    marker(w, kAPP0, 2 + sizeof kJfif);
    putBytes(w, kJfif, sizeof kJfif);
}

void writeTables(const JpegEncState& s, BitWriter* w) {
    const uint32_t quant = quantTablesUsed(s);
    const uint32_t quantCount = (quant & 1) + (quant >> 1 & 1);
    marker(w, kDQT, 2 + 65 * quantCount);
    for (uint32_t t = 0; t < 2; ++t) {
        if (!(quant >> t & 1)) continue;
        w->PutBits(t, 8);  // 8-bit precision, table t
        putBytes(w, s.quant[t], 64);
    }
    const uint32_t huffman = huffmanTablesUsed(s);
    uint32_t length = 2;
    for (uint32_t t = 0; t < 2; ++t)
        if (huffman >> t & 1) length += 2 * 17 + symbols(s.dc_bits[t]) + symbols(s.ac_bits[t]);
    // Frame header: 8-bit samples, the size, each component's sampling and
    // table (luminance 2 x 1 of the 4:2:2 source, chrominance 1 x 1).
    marker(w, kSOF0, 8 + 3 * s.components);
    w->PutBits(8, 8);
    w->PutBits(s.height, 16);
    w->PutBits(s.width, 16);
    w->PutBits(s.components, 8);
    for (uint32_t c = 0; c < s.components; ++c) {
        w->PutBits(s.component_id[c], 8);
        w->PutBits(c == 0 && threeComponents(s) ? 0x21 : 0x11, 8);
        w->PutBits(s.quant_selector[c], 8);
    }
    marker(w, kDHT, length);
    for (uint32_t t = 0; t < 2; ++t) {
        if (!(huffman >> t & 1)) continue;
        w->PutBits(0x00 | t, 8);
        putBytes(w, s.dc_bits[t], 16);
        putBytes(w, s.dc_values[t], symbols(s.dc_bits[t]));
        w->PutBits(0x10 | t, 8);
        putBytes(w, s.ac_bits[t], 16);
        putBytes(w, s.ac_values[t], symbols(s.ac_bits[t]));
    }
    // One interleaved scan of every component, the whole spectrum.
    marker(w, kSOS, 6 + 2 * s.components);
    w->PutBits(s.components, 8);
    for (uint32_t c = 0; c < s.components; ++c) {
        w->PutBits(s.component_id[c], 8);
        w->PutBits(uint32_t(s.dc_selector[c]) << 4 | s.ac_selector[c], 8);
    }
    w->PutBits(0, 8);   // Ss
    w->PutBits(63, 8);  // Se
    w->PutBits(0, 8);   // Ah, Al
}

}  // namespace

void jpeg_enc_reset(JpegEncState* s) {
    *s = JpegEncState{};
    for (uint32_t t = 0; t < 2; ++t) {
        memcpy(s->dc_bits[t], kJpegDefaultDcBits[t], 16);
        memcpy(s->dc_values[t], kJpegDefaultDcValues[t], JPEGENC_DC_SYMBOLS);
        memcpy(s->ac_bits[t], kJpegDefaultAcBits[t], 16);
        memcpy(s->ac_values[t], kJpegDefaultAcValues[t], JPEGENC_AC_SYMBOLS);
        for (uint32_t k = 0; k < 64; ++k) s->quant[t][k] = kStandardQuant[t][kZigZag[k]];
    }
}

int32_t jpeg_enc_take_picture(const VAEncPictureParameterBufferJPEG& va, JpegEncState* s) {
    // The device keeps each size less one in 15 bits.
    if (va.picture_width == 0 || va.picture_height == 0 || va.picture_width > 0x8000 || va.picture_height > 0x8000) {
        qv_log_error("invalid picture size: %d-%d!" QV_AT, va.picture_width, va.picture_height, QV_WHERE);
        return JPEGENC_FAILED;
    }
    if (va.num_components != 1 && va.num_components != JPEGENC_MAX_COMPONENTS) {
        qv_log_error("unsupported components count: %d!" QV_AT, va.num_components, QV_WHERE);
        return JPEGENC_FAILED;
    }
    for (uint32_t c = 0; c < va.num_components; ++c) {
        if (va.quantiser_table_selector[c] > 1) {
            qv_log_error("invalid quantiser table selector: %d!" QV_AT, va.quantiser_table_selector[c], QV_WHERE);
            return JPEGENC_FAILED;
        }
    }
    onlySupport("profile", va.pic_flags.bits.profile, 0);
    onlySupport("progressive", va.pic_flags.bits.progressive, 0);
    onlySupport("sample_bit_depth", va.sample_bit_depth, 8);
    s->width = va.picture_width;
    s->height = va.picture_height;
    s->components = va.num_components;
    for (uint32_t c = 0; c < s->components; ++c) {
        s->component_id[c] = va.component_id[c];
        s->quant_selector[c] = va.quantiser_table_selector[c];
        s->dc_selector[c] = s->ac_selector[c] = c == 0 ? 0 : 1;
    }
    s->coded_buf = va.coded_buf;
    s->reconstructed = va.reconstructed_picture;
    return JPEGENC_OK;
}

int32_t jpeg_enc_take_scan(const VAEncSliceParameterBufferJPEG& va, JpegEncState* s) {
    if (va.num_components > s->components) {
        qv_log_error("scan components: %d exceed picture's: %d!" QV_AT, va.num_components, int32_t(s->components),
                     QV_WHERE);
        return JPEGENC_FAILED;
    }
    for (uint32_t j = 0; j < va.num_components; ++j) {
        const auto& e = va.components[j];
        uint32_t c = 0;
        while (c < s->components && s->component_id[c] != e.component_selector) ++c;
        if (c == s->components || e.dc_table_selector > 1 || e.ac_table_selector > 1) {
            qv_log_error("invalid scan component: %d (tables %d, %d)!" QV_AT, e.component_selector, e.dc_table_selector,
                         e.ac_table_selector, QV_WHERE);
            return JPEGENC_FAILED;
        }
        s->dc_selector[c] = e.dc_table_selector;
        s->ac_selector[c] = e.ac_table_selector;
    }
    // The engine codes without restart markers.
    onlySupport("restart_interval", va.restart_interval, 0);
    return JPEGENC_OK;
}

int32_t jpeg_enc_take_huffman(const VAHuffmanTableBufferJPEGBaseline& va, JpegEncState* s) {
    for (uint32_t t = 0; t < 2; ++t) {
        if (!va.load_huffman_table[t]) continue;
        const auto& table = va.huffman_table[t];
        if (!validTable(table.num_dc_codes, table.dc_values, JPEGENC_DC_SYMBOLS, true) ||
            !validTable(table.num_ac_codes, table.ac_values, JPEGENC_AC_SYMBOLS, false)) {
            qv_log_error("invalid huffman table: %d!" QV_AT, int32_t(t), QV_WHERE);
            return JPEGENC_FAILED;
        }
    }
    for (uint32_t t = 0; t < 2; ++t) {
        const auto& table = va.huffman_table[t];
        if (!va.load_huffman_table[t]) continue;
        memcpy(s->dc_bits[t], table.num_dc_codes, 16);
        memcpy(s->dc_values[t], table.dc_values, JPEGENC_DC_SYMBOLS);
        memcpy(s->ac_bits[t], table.num_ac_codes, 16);
        memcpy(s->ac_values[t], table.ac_values, JPEGENC_AC_SYMBOLS);
    }
    return JPEGENC_OK;
}

int32_t jpeg_enc_take_quant(const VAQMatrixBufferJPEG& va, JpegEncState* s) {
    const int32_t load[2] = {va.load_lum_quantiser_matrix, va.load_chroma_quantiser_matrix};
    const uint8_t* tables[2] = {va.lum_quantiser_matrix, va.chroma_quantiser_matrix};
    for (uint32_t t = 0; t < 2; ++t) {
        if (load[t] && memchr(tables[t], 0, 64) != nullptr) {
            qv_log_error("quantiser table %d holds a zero!" QV_AT, int32_t(t), QV_WHERE);
            return JPEGENC_FAILED;
        }
    }
    for (uint32_t t = 0; t < 2; ++t)
        if (load[t]) memcpy(s->quant[t], tables[t], 64);
    return JPEGENC_OK;
}

int32_t jpeg_enc_take_packed_parameters(const VAEncPackedHeaderParameterBuffer& va, JpegEncState* s) {
    if (va.type != VAEncPackedHeaderRawData) {
        qv_log_error("it only support JPEG-VAEncPackedHeaderRawData!" QV_AT, QV_WHERE);
        return JPEGENC_FAILED;
    }
    s->packed_parameters = true;
    s->packed_bits = va.bit_length;
    return JPEGENC_OK;
}

int32_t jpeg_enc_take_packed_data(const uint8_t* data, uint32_t size, JpegEncState* s) {
    if (!s->packed_parameters) {
        qv_log_error("send VAEncPackedHeaderParameterBuffer firstly!" QV_AT, QV_WHERE);
        return JPEGENC_FAILED;
    }
    s->packed_parameters = false;
    const uint64_t bytes = (uint64_t(s->packed_bits) + 7) / 8;
    if (data == nullptr || bytes > size) {
        qv_log_error("bits_size: %d is not matching buffer size: %d!" QV_AT, int32_t(s->packed_bits), int32_t(size),
                     QV_WHERE);
        return JPEGENC_FAILED;
    }
    if (bytes < 2 || data[0] != 0xFF || (data[1] != kSOI && data[1] != kAPP0)) {
        qv_log_error("unknown marker: %x" QV_AT, bytes < 2 ? 0u : uint32_t(data[0]) << 8 | data[1], QV_WHERE);
        return JPEGENC_FAILED;
    }
    if (bytes > JPEGENC_MAX_RAW_HEADER) {
        qv_log_error("packed header of %d bytes is too long!" QV_AT, int32_t(bytes), QV_WHERE);
        return JPEGENC_FAILED;
    }
    s->raw_header.assign(data, data + bytes);
    return JPEGENC_OK;
}

void jpeg_enc_fill_picture_record(const JpegEncState& s, bool argb, uint8_t* r) {
    memset(r, 0, JPEGE_PICTURE_BYTES);
    const bool colour = threeComponents(s);
    // Colour: MCUs of 16 x 8 (two luminance blocks, one of each chroma);
    // one component: 8 x 8.
    const uint32_t mcuWidth = colour ? 16 : 8;
    put32(r, JPEGE_WIDTH, s.width - 1);
    put32(r, JPEGE_HEIGHT, s.height - 1);
    put32(r, JPEGE_MCU_COLUMNS, (s.width + mcuWidth - 1) / mcuWidth - 1);
    put32(r, JPEGE_MCU_ROWS, (s.height + 7) / 8 - 1);
    r[JPEGE_PROGRESSIVE + 1] = 1;  // baseline
    r[JPEGE_SCANS] = 1;
    r[JPEGE_COMPONENTS] = uint8_t(s.components);
    r[JPEGE_BLOCKS_PER_MCU] = colour ? 4 : 1;
    r[JPEGE_MCU_FORMAT] = colour ? kFormat422 : kFormatGrey;
    const uint32_t quant = quantTablesUsed(s);
    r[JPEGE_QUANT_TABLES] = quant >> 1 & 1 ? 2 : 1;
    const uint32_t huffman = huffmanTablesUsed(s);
    r[JPEGE_QUANT_TABLES + 1] = r[JPEGE_QUANT_TABLES + 2] = huffman >> 1 & 1 ? 2 : 1;
    if (colour) {
        const uint8_t blocks[4] = {0, 0, 1, 2};
        memcpy(r + JPEGE_BLOCK_COMPONENT, blocks, sizeof blocks);
    }
    for (uint32_t c = 0; c < s.components; ++c)
        r[JPEGE_COMPONENT_PARAM + c] = uint8_t(s.quant_selector[c] | s.dc_selector[c] << 2 | s.ac_selector[c] << 4);
    r[JPEGE_SOURCE_BGRA] = argb ? 1 : 0;
}

void jpeg_enc_fill_huffman(const JpegEncState& s, uint8_t* record) {
    memset(record, 0, JPEGE_HUFFMAN_RECORD_BYTES);
    for (uint32_t t = 0; t < 2; ++t) {
        uint8_t* dc = record + t * JPEG_HUFFMAN_RECORD_BYTES;
        uint8_t* ac = record + (2 + t) * JPEG_HUFFMAN_RECORD_BYTES;
        memcpy(dc + 1, s.dc_bits[t], 16);
        memcpy(dc + 17, s.dc_values[t], JPEGENC_DC_SYMBOLS);
        memcpy(ac + 1, s.ac_bits[t], 16);
        memcpy(ac + 17, s.ac_values[t], JPEGENC_AC_SYMBOLS);
    }
}

uint32_t jpeg_enc_fill_quant(const JpegEncState& s, bool asIs, uint8_t* record) {
    const uint32_t tables = quantTablesUsed(s) >> 1 & 1 ? 2 : 1;
    for (uint32_t t = 0; t < tables; ++t) {
        if (asIs)
            memcpy(record + 64 * t, s.quant[t], 64);
        else
            jpeg_quant_engine_order(s.quant[t], record + 64 * t);
    }
    return 64 * tables;
}

uint32_t jpeg_enc_generate_header(const JpegEncState& s, BitWriter* w, uint8_t* destination, uint32_t room) {
    w->Clear();
    const std::vector<uint8_t>& raw = s.raw_header;
    const bool own = raw.size() >= 2 && raw[1] == kSOI;
    if (own) {
        putBytes(w, raw.data(), uint32_t(raw.size()));
    } else {
        w->PutBits(0xFF, 8);
        w->PutBits(kSOI, 8);
        if (raw.size() >= 2)
            putBytes(w, raw.data(), uint32_t(raw.size()));
        else
            writeApp0(w);
        writeTables(s, w);
    }
    // JPEG has no emulation prevention: the bytes are copied as they are.
    return w->GenerateRBSP(UINT32_MAX, destination, room);
}
