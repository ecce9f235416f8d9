// The JPEG convertor's record work.
#include "Linux/video/va/va_jpeg_records.h"

#include <cstddef>
#include <cstring>

namespace {

// Record values of each sampling key: the MCU format, the sampling code
// and the output format of the device.
struct SamplingRow {
    uint32_t key;
    uint8_t format, code, output;
};
constexpr SamplingRow kSampling[] = {
    {0x111, 4, 32, 1},  // one component
    {0x113, 6, 35, 0},  // 4:4:4
    {0x124, 1, 51, 1},  // 4:2:2
    {0x146, 2, 32, 1},  // 4:1:1
    {0x214, 5, 51, 0},  // 4:4:0
    {0x226, 0, 63, 1},  // 4:2:0
};
constexpr uint32_t kMaxBlocks = 10;  // component ids of the blocks, bytes 34-43

int32_t ceilDiv(int32_t a, int32_t b) { return b > 0 ? (a + b - 1) / b : 0; }

// Raster position of each step of the up-right diagonal scan.
struct DiagonalScan {
    uint8_t position[64];
    constexpr DiagonalScan() : position() {
        int k = 0;
        for (int d = 0; d < 15; ++d)
            for (int r = d < 7 ? d : 7; r >= 0 && d - r <= 7; --r) position[k++] = uint8_t(r * 8 + d - r);
    }
};
constexpr DiagonalScan kDiagonal;

}  // namespace

int32_t jpeg_fill_picture_record(const VAPictureParameterBufferJPEGBaseline& va, JpegConvertState* s, JpegPicParams* p,
                                 uint32_t* key) {
    *key = 0;
    const uint32_t n = va.num_components;
    if (n > 3) return JPEG_RECORD_TOO_MANY_COMPONENTS;
    int32_t maxH = 1, maxV = 1;
    for (uint32_t i = 0; i < 3; ++i) {
        s->component_id[i] = i < n ? va.components[i].component_id : 0;
        s->h_sampling[i] = i < n ? va.components[i].h_sampling_factor : 0;
        s->v_sampling[i] = i < n ? va.components[i].v_sampling_factor : 0;
        if (i < n && s->h_sampling[i] > maxH) maxH = s->h_sampling[i];
        if (i < n && s->v_sampling[i] > maxV) maxV = s->v_sampling[i];
    }
    const int32_t mcuWidth = 8 * maxH, mcuHeight = 8 * maxV;
    const int32_t w = va.picture_width, h = va.picture_height;
    const int32_t H = n ? s->h_sampling[0] : 0, V = n ? s->v_sampling[0] : 0;
    uint32_t blocks = 0;
    uint8_t blockIds[kMaxBlocks] = {};
    if (n == 1) {
        s->pfmt_columns = ceilDiv(H * w, mcuWidth);
        s->pfmt_rows = ceilDiv(V * h, mcuHeight);
        s->mcu_columns = ceilDiv(w, mcuWidth);
        s->mcu_rows = ceilDiv(h, mcuHeight);
        blocks = 1;
        blockIds[0] = uint8_t(s->component_id[0]);
    } else {
        s->pfmt_columns = s->mcu_columns = ceilDiv(w, mcuWidth);
        s->pfmt_rows = s->mcu_rows = ceilDiv(h, mcuHeight);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t count = uint32_t(s->h_sampling[i]) * uint32_t(s->v_sampling[i]);
            if (blocks + count > kMaxBlocks) return JPEG_RECORD_BAD_BLOCKS;
            for (uint32_t k = 0; k < count; ++k) blockIds[blocks++] = uint8_t(s->component_id[i]);
        }
    }
    *key = uint32_t(V) << 8 | uint32_t(H) << 4 | blocks;
    const SamplingRow* row = nullptr;
    for (const SamplingRow& r : kSampling)
        if (r.key == *key) row = &r;
    if (row == nullptr) return JPEG_RECORD_BAD_SAMPLING;

    p->picWidthMinus1 = p->picWidthMinus1Copy = uint32_t(w - 1);
    p->picHeightMinus1 = p->picHeightMinus1Copy = uint32_t(h - 1);
    p->mcuColumnsMinus1 = uint32_t(s->pfmt_columns - 1);
    p->mcuRowsMinus1 = uint32_t(s->pfmt_rows - 1);
    p->bProgressiveFlag = 0;
    p->bBaselineFlag = 1;
    p->bNumofScans = 1;
    p->bNumofComponents = uint8_t(n);
    p->bNumofBlocksPerMCU = uint8_t(blocks);
    p->bScanIndex = 0;
    p->bMCUFormat = row->format;
    // Up to ten block entries: the last four share their bytes with the
    // scan's values, which the slice data writes later.
    memcpy(reinterpret_cast<uint8_t*>(p) + offsetof(JpegPicParams, blockComponent), blockIds, kMaxBlocks);
    for (uint32_t i = 0; i < 3; ++i)
        p->bComponentParam[i] = uint8_t(i < n ? va.components[i].quantiser_table_selector & 3u : 0u);
    p->hSamplingFactor0 = uint8_t(H);
    p->vSamplingFactor0 = uint8_t(V);
    p->samplingCode = row->code;
    p->bOutputFormat = row->output;
    return JPEG_RECORD_OK;
}

void jpeg_fill_slice(const VASliceParameterBufferJPEGBaseline& va, JpegConvertState* s, JpegPicParams* p) {
    const uint32_t n = va.num_components < 3 ? va.num_components : 3;
    for (uint32_t i = 0; i < n; ++i) {
        // The scan's component by its id; in the picture's order otherwise.
        uint32_t c = i;
        for (uint32_t k = 0; k < 3; ++k)
            if (s->component_id[k] == va.components[i].component_selector) c = k;
        p->bComponentParam[c] = uint8_t((p->bComponentParam[c] & 3u) | (va.components[i].dc_table_selector & 3u) << 2 |
                                        (va.components[i].ac_table_selector & 3u) << 4);
    }
    s->restart_interval = va.restart_interval;
    p->restartInterval = va.restart_interval ? va.restart_interval : JPEG_NO_RESTART;
}

uint32_t jpeg_fill_huffman(const VAHuffmanTableBufferJPEGBaseline& va, uint8_t* slct, uint32_t room, JpegPicParams* p) {
    const bool defaults = !va.load_huffman_table[0];
    const uint32_t tables = defaults || va.load_huffman_table[1] ? 2 : 1;
    const uint32_t bytes = 2 * tables * JPEG_HUFFMAN_RECORD_BYTES;
    if (bytes > room) return 0;
    memset(slct, 0, bytes);
    for (uint32_t t = 0; t < tables; ++t) {
        uint8_t* dc = slct + t * JPEG_HUFFMAN_RECORD_BYTES;
        uint8_t* ac = slct + (tables + t) * JPEG_HUFFMAN_RECORD_BYTES;
        if (defaults) {
            memcpy(dc + 1, kJpegDefaultDcBits[t], 16);
            memcpy(dc + 17, kJpegDefaultDcValues[t], JPEG_DC_SYMBOLS);
            memcpy(ac + 1, kJpegDefaultAcBits[t], 16);
            memcpy(ac + 17, kJpegDefaultAcValues[t], JPEG_AC_SYMBOLS);
        } else {
            const auto& table = va.huffman_table[t];
            memcpy(dc + 1, table.num_dc_codes, 16);
            memcpy(dc + 17, table.dc_values, JPEG_DC_SYMBOLS);
            memcpy(ac + 1, table.num_ac_codes, 16);
            memcpy(ac + 17, table.ac_values, JPEG_AC_SYMBOLS);
        }
    }
    p->bNumofDCHuffmanTable = p->bNumofACHuffmanTable = uint8_t(tables);
    return bytes;
}

uint32_t jpeg_fill_quant(const VAIQMatrixBufferJPEGBaseline& va, uint8_t* ivqm, uint32_t room, JpegPicParams* p) {
    uint32_t tables = 0;
    while (tables < 4 && va.load_quantiser_table[tables] == 1 && va.quantiser_table[tables][0] != 0 &&
           (tables + 1) * JPEG_QUANT_TABLE_BYTES <= room) {
        uint8_t* out = ivqm + tables * JPEG_QUANT_TABLE_BYTES;
        jpeg_quant_engine_order(va.quantiser_table[tables], out);
        ++tables;
    }
    p->bNumofDequantTable = uint8_t(tables);
    return tables * JPEG_QUANT_TABLE_BYTES;
}

void jpeg_quant_engine_order(const uint8_t* table, uint8_t* out) {
    for (uint32_t k = 0; k < 64; ++k) out[kDiagonal.position[k]] = table[k];
}

bool jpeg_read_scan_header(const uint8_t* data, uint32_t size, JpegPicParams* p, uint32_t* skip) {
    *skip = 0;
    if (data == nullptr || size < 2) return false;
    const uint32_t length = uint32_t(data[0]) << 8 | data[1];
    // Length, component count, two bytes a component, Ss, Se, Ah/Al.
    if (length < 6 || length > size) return false;
    p->bSs = data[length - 3];
    p->bSe = data[length - 2];
    p->bAh = uint8_t(data[length - 1] >> 4);
    p->bAl = uint8_t(data[length - 1] & 15);
    *skip = length;
    return true;
}

void jpeg_end_picture(const JpegConvertState& s, JpegPicParams* p) {
    const int32_t interval = s.restart_interval;
    p->restartColumns = uint32_t(interval < s.mcu_columns ? interval : s.mcu_columns);
    p->restartRows = interval > s.mcu_rows ? uint32_t(ceilDiv(interval, s.mcu_columns)) : 1u;
}
