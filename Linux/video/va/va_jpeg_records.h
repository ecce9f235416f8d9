// The JPEG convertor's record work without a context: the picture record
// from libva's picture parameters (MCU geometry, blocks, sampling), the
// slice's table selectors and restart interval, the Huffman tables with the
// standard ones when none are loaded, the quantisation tables, the scan
// header some applications put before the scan, and the restart values of
// the end of a picture.
#pragma once

#include <cstdint>

#include <va/va.h>

#include "Server/vpm/Video/vpm_jpeg_huffman.h"
#include "Server/vpm/Video/vpm_jpeg_picture.h"

// What the convertor keeps of a picture between its buffers.
struct JpegConvertState {
    int32_t restart_interval;
    int32_t mcu_columns, mcu_rows;    // the decode size in MCUs
    int32_t pfmt_columns, pfmt_rows;  // the MCUs the record names
    int32_t component_id[3], h_sampling[3], v_sampling[3];
};

// Statuses of the record work.
enum : int32_t {
    JPEG_RECORD_OK = 0,
    JPEG_RECORD_TOO_MANY_COMPONENTS = -1,  // "components count: %d exceed maximum: 3!"
    JPEG_RECORD_BAD_BLOCKS = 18,           // "invalid mcu_block parameter!"
    JPEG_RECORD_BAD_SAMPLING = 19,         // "unsupported paremter: %x!" (returned as 18)
};
// Fills the picture part of the record; *key gets the sampling key
// (V << 8 | H << 4 | blocks) the record was chosen by.
int32_t jpeg_fill_picture_record(const VAPictureParameterBufferJPEGBaseline& va, JpegConvertState* state,
                                 JpegPicParams* p, uint32_t* key);
// The DC and AC selectors of the scan's components and its restart interval.
void jpeg_fill_slice(const VASliceParameterBufferJPEGBaseline& va, JpegConvertState* state, JpegPicParams* p);
// The Huffman tables into the SLCT block (room bytes): DC tables, then AC
// tables, 274 bytes each. Returns the bytes written, 0 when they do not fit.
uint32_t jpeg_fill_huffman(const VAHuffmanTableBufferJPEGBaseline& va, uint8_t* slct, uint32_t room, JpegPicParams* p);
// The quantisation tables in the engine's scan order; returns the bytes
// written (64 a table, at most room).
uint32_t jpeg_fill_quant(const VAIQMatrixBufferJPEGBaseline& va, uint8_t* ivqm, uint32_t room, JpegPicParams* p);
// With the scan-header option the data starts with the body of the SOS
// segment: its spectral selection and approximation go to the record and
// *skip gets the bytes before the scan. False when the header does not fit
// the data.
bool jpeg_read_scan_header(const uint8_t* data, uint32_t size, JpegPicParams* p, uint32_t* skip);
// A quantisation table of the image (64 values in zig-zag order) in the
// order the engine reads it.
void jpeg_quant_engine_order(const uint8_t* table, uint8_t* out);
// The restart values of the end of a picture.
void jpeg_end_picture(const JpegConvertState& state, JpegPicParams* p);

// The standard tables (ITU-T T.81 Annex K) are those of the devices
// (vpm_jpeg_huffman.h).
