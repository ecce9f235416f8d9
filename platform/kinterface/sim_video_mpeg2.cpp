// MPEG-2 pictures of the decode engine (sim_video_decode.h).
//
// The MPEG-2 decode device hands the engine, in a slot's command
// allocation, the picture block (dword 0 the slice count, 4 the address of
// the first slice, 14 the output surface, 20 and 22 the two reference
// surfaces) and one 1,024-byte block per slice from byte 2,048 on (dword 3
// the picture word: coding type, structure, the coding extension's flags
// and the f_codes; dword 9 the scan; dword 12 the frame size; dword 14 the
// matrices loaded; the intra and non-intra matrices in raster order at
// bytes 64 and 128); one command fetches the whole bitstream, the slices
// with their start codes. From slice block 0 the engine writes a sequence
// header (with the matrices), a sequence extension, a picture header and a
// picture coding extension in the standard syntax, puts them before the
// slices and decodes the picture with libavcodec, one decoder a decode
// device as for H.264 (sim_video_h264.cpp), and writes it into the output
// surface (a field picture's rows only).
//
// The words do not carry the temporal reference: the reference check
// compares surfaces instead. The library predicts a P picture from the
// last I or P frame it decoded and a B picture from the last two; the
// reference surfaces the words name must be the surfaces those frames were
// written into (a P second field may also name its own frame).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Server/vpm/Video/vpm_decode_mpeg2.h"
#include "platform/kinterface/sim_video_decode.h"
#include "platform/kinterface/sim_video_libav.h"

namespace simgpu {

namespace {

uint32_t field(uint32_t word, uint32_t lo, uint32_t bits) { return (word >> lo) & ((1u << bits) - 1); }

class BitWriter {
public:
    void bits(uint32_t v, uint32_t n) {
        while (n--) {
            acc_ = acc_ << 1 | ((v >> n) & 1);
            if (++count_ == 8) {
                bytes_.push_back(uint8_t(acc_));
                acc_ = count_ = 0;
            }
        }
    }
    // A start code, after byte-aligning what came before with zeros.
    void start(uint8_t code) {
        if (count_) bits(0, 8 - count_);
        bytes_.insert(bytes_.end(), {0, 0, 1, code});
    }
    std::vector<uint8_t>& bytes() {
        if (count_) bits(0, 8 - count_);
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
    uint32_t acc_ = 0, count_ = 0;
};

// Words of the picture block and of a slice block.
enum : uint32_t {
    kSliceCount = 0,
    kFirstSlice = 4,
    kTarget = 14,
    kControl = 16,
    kReference0 = 20,
    kReference1 = 22,
    kPictureWord = 3,
    kScan = 9,
    kFrameSize = 12,
    kMatrices = 14,
};

}  // namespace

bool decodeMpeg2Picture(const VideoDecodeJob& job, VideoFault& fault) {
    // The motion compensation and IDCT devices hand over macroblocks the
    // caller decoded, not a bitstream.
    if (job.fetches.empty() && job.starts.size() == 1)
        return fault.engineLimit("a picture of macroblock data (the engine decodes bitstreams)");
    if (job.starts.size() != 1 || job.fetches.size() != 1)
        return fault(std::to_string(job.starts.size()) + " engine starts and " + std::to_string(job.fetches.size()) +
                     " slice fetches (one of each for a picture)");
    const VideoSpan& block = job.starts[0].parameters;
    if (block.size < MPEG2_SLICE_BLOCK_OFFSET + MPEG2_SLICE_BLOCK_BYTES)
        return fault("the picture block's allocation holds " + std::to_string(block.size) + " bytes");
    uint32_t d[32], s[16];
    std::memcpy(d, block.bytes, sizeof d);
    const uint8_t* slice0 = block.bytes + MPEG2_SLICE_BLOCK_OFFSET;
    std::memcpy(s, slice0, sizeof s);
    const uint32_t slices = d[kSliceCount];
    if (slices == 0 || MPEG2_SLICE_BLOCK_OFFSET + uint64_t(slices) * MPEG2_SLICE_BLOCK_BYTES > block.size)
        return fault("picture word 0: " + std::to_string(slices) + " slices");

    const uint32_t word = s[kPictureWord];
    const uint32_t kind = field(word, 0, 2), structure = field(word, 2, 2);
    const uint32_t widthMb = field(s[kMatrices], 8, 8) + 1;
    const uint32_t width = field(s[kFrameSize], 0, 12) + 1, height = field(s[kFrameSize], 12, 12) + 1;
    if (kind == 0) return fault("slice block 0 word 3: picture coding type 0");
    if (structure == 0) return fault("slice block 0 word 3: picture structure 0");
    if (width != 16 * widthMb || height % 16 || (structure != 3 && height % 32))
        return fault("slice block 0 word 12: a frame of " + std::to_string(width) + "x" + std::to_string(height) +
                     " samples for " + std::to_string(widthMb) + " macroblocks a row (word 14)");
    uint32_t fcode[2][2] = {{field(word, 16, 4), field(word, 20, 4)}, {field(word, 24, 4), field(word, 28, 4)}};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t f = fcode[k / 2][k % 2];
        const bool used = (kind == 2 && k < 2) || kind == 3;
        if (used && (f == 0 || (f > 9 && f != 15))) return fault("slice block 0 word 3: f_code " + std::to_string(f));
        if (!used) fcode[k / 2][k % 2] = 15;
    }
    if (kind == 1)
        for (auto& row : fcode) row[0] = row[1] = 15;

    VideoSpan target, bits;
    if (!job.addressAt(block.bytes + kTarget * 4, &target)) return fault("picture word 14: no output surface address");
    if (!job.addressAt(block.bytes + kFirstSlice * 4, &bits)) return fault("picture word 4: no first-slice address");
    const VideoDecodeJob::Fetch& fetch = job.fetches[0];
    const uint32_t streamBytes = d[1] >> 8;
    if (fetch.bytes != streamBytes || streamBytes < 2)
        return fault("slice fetch: " + std::to_string(fetch.bytes) + " bytes, picture word 1 says " +
                     std::to_string(streamBytes));
    // The fetch, as the count of word 1, reads one byte past the stream.
    const uint64_t streamEnd = fetch.at.offset + fetch.bytes - 1;
    if (bits.base() != fetch.at.base() || bits.offset < fetch.at.offset || bits.offset >= streamEnd)
        return fault("picture word 4: the first slice lies outside the fetched bitstream");
    const uint8_t* data = bits.bytes;
    const size_t dataBytes = size_t(streamEnd - bits.offset);
    if (dataBytes < 4 || data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] < 1 || data[3] > 0xAF)
        return fault("picture word 4: the first slice does not start with a slice start code");

    std::string why;
    LibavDecoder* dec = libavDecoder(AV_CODEC_ID_MPEG2VIDEO, job.fd,
                                     job.starts[0].program.bytes ? job.starts[0].program.base() : nullptr, &why);
    if (!dec) return fault.engineLimit(why);

    // The references the words name against the frames the library
    // predicts from.
    const bool secondField = field(word, 13, 1) != 0;
    const size_t anchors = dec->anchors.size();
    const uint8_t* last = anchors ? dec->anchors[anchors - 1] : nullptr;
    const uint8_t* before = anchors > 1 ? dec->anchors[anchors - 2] : nullptr;
    const bool currentIsAnchor = secondField && last == target.base();
    auto reference = [&](uint32_t w) -> const uint8_t* {
        VideoSpan r;
        return job.addressAt(block.bytes + w * 4, &r) ? r.base() : nullptr;
    };
    auto check = [&](uint32_t w, const uint8_t* want, const uint8_t* alternative, const char* what) {
        const uint8_t* got = reference(w);
        if (got == want || (alternative && got == alternative)) return true;
        return fault("picture word " + std::to_string(w) + ": the " + what + " reference is not the surface of the " +
                     (want ? "frame the stream predicts from" : "picture: the stream has none"));
    };
    if (kind == 2) {
        const uint8_t* forward = currentIsAnchor ? before : last;
        if (!check(kReference0, forward, secondField ? target.base() : nullptr, "forward")) return false;
    } else if (kind == 3) {
        if (!check(kReference0, before, nullptr, "forward") || !check(kReference1, last, nullptr, "backward"))
            return false;
    }

    // The headers.
    BitWriter b;
    const bool loadIntra = field(s[kMatrices], 0, 1), loadNonIntra = field(s[kMatrices], 1, 1);
    b.start(0xB3);  // sequence header
    b.bits(width, 12);
    b.bits(height, 12);
    b.bits(1, 4);  // square samples
    b.bits(5, 4);  // 30 frames a second
    b.bits(0x3FFFF, 18);
    b.bits(1, 1);  // marker
    b.bits(0, 10);
    b.bits(0, 1);  // constrained_parameters_flag
    for (uint32_t m = 0; m < 2; ++m) {
        const bool load = m == 0 ? loadIntra : loadNonIntra;
        b.bits(load, 1);
        if (!load) continue;
        const uint8_t* matrix = slice0 + 64 + 64 * m;
        for (uint32_t k = 0; k < 64; ++k) {
            const uint8_t v = matrix[kVideoZigzag[k]];
            if (v == 0)
                return fault("slice block 0 byte " + std::to_string(64 + 64 * m + kVideoZigzag[k]) +
                             ": a zero matrix step");
            b.bits(v, 8);
        }
    }
    // progressive_sequence is not in the words; it decides how many
    // macroblock rows a frame has (an interlaced sequence's frame height is
    // rounded up to whole 32 rows). Slices below the picture's rows, or a
    // field picture, say the sequence is interlaced; otherwise the first
    // picture tells (odd rows, or a frame of frame prediction and frame DCT
    // only, are progressive), and the choice holds for the decoder's later
    // pictures: a change starts the library's sequence anew.
    uint32_t lowestRow = 0;
    for (size_t k = 0; k + 3 < dataBytes; ++k)
        if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1 && data[k + 3] >= 1 && data[k + 3] <= 0xAF)
            lowestRow = std::max<uint32_t>(lowestRow, data[k + 3]);
    const uint32_t frameRows = structure == 3 ? height / 16 : height / 32;
    if (lowestRow > frameRows || structure != 3)
        dec->progressive = 0;
    else if (dec->progressive < 0)
        dec->progressive = (height / 16) % 2 || field(word, 6, 1) ? 1 : 0;
    b.start(0xB5);  // sequence extension
    b.bits(1, 4);
    b.bits(0x48, 8);  // main profile, main level
    b.bits(uint32_t(dec->progressive), 1);
    b.bits(1, 2);  // 4:2:0
    b.bits(0, 2);
    b.bits(0, 2);
    b.bits(0, 12);
    b.bits(1, 1);
    b.bits(0, 8);
    b.bits(0, 1);  // low_delay
    b.bits(0, 2);
    b.bits(0, 5);
    b.start(0x00);  // picture header
    b.bits(0, 10);  // temporal_reference
    b.bits(kind, 3);
    b.bits(0xFFFF, 16);
    if (kind == 2 || kind == 3) b.bits(0x7 | 0 << 3, 4);  // full_pel_forward_vector 0, forward_f_code 7
    if (kind == 3) b.bits(0x7, 4);
    b.bits(0, 1);   // extra_bit_picture
    b.start(0xB5);  // picture coding extension
    b.bits(8, 4);
    for (auto& row : fcode) b.bits(row[0], 4), b.bits(row[1], 4);
    b.bits(field(word, 7, 2), 2);  // intra_dc_precision
    b.bits(structure, 2);
    b.bits(field(word, 15, 1), 1);                   // top_field_first
    b.bits(field(word, 6, 1), 1);                    // frame_pred_frame_dct
    b.bits(field(word, 9, 1), 1);                    // concealment_motion_vectors
    b.bits(field(word, 5, 1), 1);                    // q_scale_type
    b.bits(field(word, 10, 1), 1);                   // intra_vlc_format
    b.bits(field(s[kScan], 11, 1), 1);               // alternate_scan
    b.bits(0, 1);                                    // repeat_first_field
    b.bits(1, 1);                                    // chroma_420_type
    b.bits(structure == 3 && field(word, 6, 1), 1);  // progressive_frame
    b.bits(0, 1);                                    // composite_display_flag
    std::vector<uint8_t>& stream = b.bytes();
    stream.insert(stream.end(), data, data + dataBytes);
    bool newFrame = false;
    if (!libavDecode(dec, std::move(stream), &newFrame, &why)) return fault(why);
    if (!newFrame && structure == 3) return fault("the library decoded no picture from the slices");
    const AVFrame* f = dec->current;
    if (!f->data[0] || f->format != AV_PIX_FMT_YUV420P)
        return fault("the library decoded no 8-bit 4:2:0 picture (format " + std::to_string(f->format) + ")");
    if (newFrame && kind != 3) dec->anchors.push_back(target.base());
    if (dec->anchors.size() > 2) dec->anchors.erase(dec->anchors.begin());

    VideoPlanes planes;
    for (uint32_t c = 0; c < 3; ++c) {
        planes.plane[c] = f->data[c];
        planes.pitch[c] = size_t(f->linesize[c]);
    }
    planes.width = uint32_t(f->width);
    planes.height = uint32_t(f->height);
    const uint32_t rows = structure == 3 ? 0 : structure;
    return writeNv12Surface(target, width, height, field(d[kControl], 31, 1) != 0, planes, rows, "picture word 14",
                            fault);
}

}  // namespace simgpu
