// The parts of the picture translations that need no device: the records
// written from a VDPAU picture info, and the bitstream cut into slices or
// video packets and copied into a destination of known room. The decoders'
// render_picture runs them between registering the surfaces and executing
// the picture; the tests and fuzz targets run them on their own. Every
// function stays inside the room it is given and returns 0, or -1 for input
// it cannot describe (nothing is to be sent then).
#pragma once

#include <vdpau/vdpau.h>

#include <cstdint>

#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Server/vpm/Video/vpm_dxva_h264.h"
#include "Server/vpm/Video/vpm_dxva_mpeg2.h"
#include "Server/vpm/Video/vpm_dxva_mpeg4.h"

struct bitstream_copy {
    uint8_t* out;       // the destination, capacity bytes
    uint64_t capacity;  // at least the room the matching *_room function asks for
    uint64_t written;   // bytes written, padding included
    uint32_t entries;   // slice or packet entries written
};

// H.264 and HEVC: a buffer that begins with 00 00 01 opens a slice, one that
// does not continues it, those before the first slice are dropped; each
// slice starts on a multiple of alignment (zeros between) and the total is
// padded to one. At most max_entries slices.
uint64_t start_code_slices_room(const VdpBitstreamBuffer* buffers, uint32_t count, uint32_t alignment);
int32_t copy_start_code_slices(const VdpBitstreamBuffer* buffers, uint32_t count, uint32_t alignment,
                               DXVA_Slice_H264_Short* entries, uint32_t max_entries, bitstream_copy* copy);

// MPEG-1/2: the picture parameters and matrices (the reference indices are
// the caller's); field_parity is the decoder's toggle of field pairs.
void mpeg2_fill_records(const VdpPictureInfoMPEG1Or2& info, int32_t width, int32_t height, uint32_t* field_parity,
                        DXVA_PictureParameters* p, DXVA_QmatrixData* q);
// Every slice start code of the buffers, its header read up to the first
// macroblock address; the slices copied one after the other, the total
// padded to 128.
uint64_t mpeg2_slices_room(const VdpBitstreamBuffer* buffers, uint32_t count);
int32_t mpeg2_copy_slices(const VdpBitstreamBuffer* buffers, uint32_t count, uint32_t mb_width,
                          vdpau_bit_reader* reader, DXVA_SliceInfo* slices, bitstream_copy* copy);

// VC-1: the picture parameters (the reference indices are the caller's);
// the buffers as one slice, behind the frame start code for the advanced
// profile when the data lacks it, padded to 128.
void vc1_fill_record(const VdpPictureInfoVC1& info, uint32_t profile, int32_t width, int32_t height,
                     DXVA_PictureParameters* p);
uint64_t vc1_bitstream_room(const VdpBitstreamBuffer* buffers, uint32_t count);
int32_t vc1_copy_bitstream(const VdpBitstreamBuffer* buffers, uint32_t count, uint32_t profile, int32_t width,
                           int32_t height, DXVA_SliceInfo* slice, bitstream_copy* copy);

// MPEG-4 part 2: the picture parameters and matrices (the reference indices
// are the caller's), and the video packets of the one VOP in data.
struct mpeg4_geometry {
    uint32_t mb_width;
    uint32_t mb_count;
    uint32_t mb_number_bits;
};
void mpeg4_fill_records(const VdpPictureInfoMPEG4Part2& info, int32_t width, int32_t height,
                        DXVA_PicParams_MPEG4Part2* p, DXVA_QmatrixData_MPEG4Part2* q);
int32_t mpeg4_parse_packets(const uint8_t* data, uint32_t length, const VdpPictureInfoMPEG4Part2& info, bool forward,
                            bool backward, const mpeg4_geometry& geometry, vdpau_bit_reader* reader,
                            DXVA_VideoPacket_MPEG4Part2* packets, uint32_t* count);
