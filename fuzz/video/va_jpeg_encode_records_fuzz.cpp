// The VA JPEG encoder over the application's buffers: picture, scan,
// Huffman, quantisation and packed-header buffers in any order, of any
// content and length, then the encode device's records and the image's
// headers. A header that is written fits the room it was given, starts with
// SOI and, unless the application's own header was used, ends with a scan
// header of the picture's components over the whole spectrum; the records
// name only the device's two tables of each kind.
//
// Input: chunks of {kind (byte; 0 picture, 1 scan, 2 Huffman, 3
// quantisation, 4 packed-header parameters, 5 packed-header data; taken
// modulo 6), length (u16 little-endian), payload}; a payload shorter than
// its record is zero-filled, the last chunk is cut where the input ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Linux/video/va/va_bit_writer.h"
#include "Linux/video/va/va_jpeg_enc_records.h"
#include "Server/vpm/Video/vpm_encode_jpeg.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "va_jpeg_encode_records: %s\n", what);
    abort();
}

template <typename Record>
Record recordOf(const uint8_t* data, size_t size) {
    Record r{};
    memcpy(&r, data, size < sizeof r ? size : sizeof r);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JpegEncState s;
    jpeg_enc_reset(&s);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t kind = data[at] % 6;
        size_t length = data[at + 1] | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) length = size - at;
        const uint8_t* p = data + at;
        at += length;
        switch (kind) {
        case 0: jpeg_enc_take_picture(recordOf<VAEncPictureParameterBufferJPEG>(p, length), &s); break;
        case 1: jpeg_enc_take_scan(recordOf<VAEncSliceParameterBufferJPEG>(p, length), &s); break;
        case 2: jpeg_enc_take_huffman(recordOf<VAHuffmanTableBufferJPEGBaseline>(p, length), &s); break;
        case 3: jpeg_enc_take_quant(recordOf<VAQMatrixBufferJPEG>(p, length), &s); break;
        case 4: jpeg_enc_take_packed_parameters(recordOf<VAEncPackedHeaderParameterBuffer>(p, length), &s); break;
        default: {
            // In storage of its own length, so that a read past it is caught.
            const std::vector<uint8_t> bytes(p, p + length);
            jpeg_enc_take_packed_data(bytes.data(), uint32_t(bytes.size()), &s);
        }
        }
    }
    if (s.components == 0) return 0;
    std::vector<uint8_t> record(JPEGE_PICTURE_BYTES);
    jpeg_enc_fill_picture_record(s, (size & 1) != 0, record.data());
    if (record[JPEGE_COMPONENTS] != s.components || record[JPEGE_QUANT_TABLES] < 1 || record[JPEGE_QUANT_TABLES] > 2)
        fail("picture record");
    for (uint32_t c = 0; c < s.components; ++c)
        if ((record[JPEGE_COMPONENT_PARAM + c] & 0x3F & ~0x15) != 0) fail("a table past the second");
    std::vector<uint8_t> huffman(JPEGE_HUFFMAN_RECORD_BYTES);
    jpeg_enc_fill_huffman(s, huffman.data());
    std::vector<uint8_t> quant(2 * 64);
    if (jpeg_enc_fill_quant(s, (size & 2) != 0, quant.data()) != 64u * record[JPEGE_QUANT_TABLES])
        fail("quantisation bytes");

    BitWriter w;
    if (!w.Init()) return 0;
    const uint32_t room = 600 + uint32_t(size % 1024);
    std::vector<uint8_t> header(room);
    const uint32_t n = jpeg_enc_generate_header(s, &w, header.data(), room);
    if (n == 0) return 0;
    if (n > room || header[0] != 0xFF || header[1] != 0xD8) fail("header start");
    if (s.raw_header.size() >= 2 && s.raw_header[1] == 0xD8) {
        if (n != s.raw_header.size() || memcmp(header.data(), s.raw_header.data(), n) != 0) fail("packed header");
        return 0;
    }
    const uint32_t sos = 6 + 2 * s.components;
    if (n < sos + 2 || header[n - sos - 2] != 0xFF || header[n - sos - 1] != 0xDA || header[n - 3] != 0 ||
        header[n - 2] != 63 || header[n - 1] != 0)
        fail("scan header");
    return 0;
}
