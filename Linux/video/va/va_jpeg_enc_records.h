// The JPEG encoder's record work without a context: the application's
// picture, scan, Huffman, quantisation and packed-header buffers into what
// the encoder keeps; from that the encode device's picture record, its
// four Huffman tables and its quantisation tables; and the headers of the
// image (SOI, APP0, DQT, SOF0, DHT, SOS) written in front of the scan the
// device codes.
#pragma once

#include <cstdint>
#include <vector>

#include <va/va.h>
#include <va/va_enc_jpeg.h>

class BitWriter;

constexpr uint32_t JPEGENC_MAX_COMPONENTS = 3;
constexpr uint32_t JPEGENC_DC_SYMBOLS = 12;
constexpr uint32_t JPEGENC_AC_SYMBOLS = 162;
// The largest packed header kept (a whole header with its tables and an
// application segment fits).
constexpr uint32_t JPEGENC_MAX_RAW_HEADER = 65536;

// What the encoder keeps of a picture between its buffers.
struct JpegEncState {
    uint32_t width = 0, height = 0;
    uint32_t components = 0;
    uint8_t component_id[JPEGENC_MAX_COMPONENTS] = {};
    uint8_t quant_selector[JPEGENC_MAX_COMPONENTS] = {};
    uint8_t dc_selector[JPEGENC_MAX_COMPONENTS] = {};
    uint8_t ac_selector[JPEGENC_MAX_COMPONENTS] = {};
    uint32_t coded_buf = VA_INVALID_ID;
    uint32_t reconstructed = VA_INVALID_SURFACE;
    // Huffman tables 0 (luminance) and 1 (chrominance): counts of the code
    // lengths 1..16 and the symbols in code order.
    uint8_t dc_bits[2][16] = {}, dc_values[2][JPEGENC_DC_SYMBOLS] = {};
    uint8_t ac_bits[2][16] = {}, ac_values[2][JPEGENC_AC_SYMBOLS] = {};
    // Quantisation tables 0 and 1 in zig-zag order, as the image carries them.
    uint8_t quant[2][64] = {};
    // Packed header: the parameters came first; the raw header bytes kept.
    bool packed_parameters = false;
    uint32_t packed_bits = 0;
    std::vector<uint8_t> raw_header;
};

// Statuses of the record work (each logged where it is found).
enum : int32_t {
    JPEGENC_OK = 0,
    JPEGENC_FAILED = -1,
};

// The standard Huffman and quantisation tables (ITU-T T.81 Annex K), no
// packed header.
void jpeg_enc_reset(JpegEncState* state);
// Picture parameters: size, components and their quantisation tables.
int32_t jpeg_enc_take_picture(const VAEncPictureParameterBufferJPEG& va, JpegEncState* state);
// Scan parameters: the table selectors of each component the scan names.
int32_t jpeg_enc_take_scan(const VAEncSliceParameterBufferJPEG& va, JpegEncState* state);
// Huffman tables: each loaded table replaces its standard one.
int32_t jpeg_enc_take_huffman(const VAHuffmanTableBufferJPEGBaseline& va, JpegEncState* state);
// Quantisation tables: each loaded table replaces its standard one.
int32_t jpeg_enc_take_quant(const VAQMatrixBufferJPEG& va, JpegEncState* state);
// Packed header parameters (raw data only) and the data that follows them.
int32_t jpeg_enc_take_packed_parameters(const VAEncPackedHeaderParameterBuffer& va, JpegEncState* state);
int32_t jpeg_enc_take_packed_data(const uint8_t* data, uint32_t size, JpegEncState* state);

// The encode device's picture record (44 bytes): the source picture is
// 32-bit BGRA when argb, else packed YUYV.
void jpeg_enc_fill_picture_record(const JpegEncState& state, bool argb, uint8_t* record);
// The device's Huffman record: DC 0, DC 1, AC 0, AC 1, 274 bytes each.
void jpeg_enc_fill_huffman(const JpegEncState& state, uint8_t* record);
// The device's quantisation tables, 64 bytes each in the engine's order
// (the image's order when asIs); returns the bytes written.
uint32_t jpeg_enc_fill_quant(const JpegEncState& state, bool asIs, uint8_t* record);
// The image's headers up to the scan: the application's packed header when
// it starts with SOI, else the encoder's own (with the application's APP0
// segment in place of its own when the packed header is one). Written to
// destination through the writer; the bytes written, 0 when they do not
// fit in room or the writer has no buffer.
uint32_t jpeg_enc_generate_header(const JpegEncState& state, BitWriter* writer, uint8_t* destination, uint32_t room);
