// MPEG-4 part 2 pictures of the decode engine (sim_video_decode.h).
//
// The MPEG-4 part 2 decode device hands the engine, in a slot's command
// allocation, the picture block (dword 0 the bitstream, 64 the output
// surface, 66 and 68 the references) and one 512-byte block per video
// packet (dword 0 the packet's byte, 6 its byte count and the bit its first
// macroblock starts at, 8 the picture's sizes and flags (bit 19 the top
// field first), 9 the packet's first macroblock, quantiser, intra DC
// threshold, f_codes and coding type, 20 the quantiser type, 21 the picture size, from byte 128 the intra and
// non-intra matrices in raster order); one command fetches each packet,
// from its first macroblock's byte to the next packet's. From the blocks
// the engine writes a visual object sequence, a visual object, a video
// object and its layer header, then each picture's VOP header before the
// first packet's macroblocks and a resync header before each later
// packet's, in the standard syntax, and decodes the picture with
// libavcodec (one decoder a decode device, as for H.264) into the output
// surface.
//
// The engine decodes I-, P- and B-VOPs of rectangular pictures with the
// quantiser matrices, quarter-sample (the layer written in its second
// version) and data-partitioned, and interlaced I-, P- and B-VOPs (field
// DCT and field prediction, the alternate vertical scan, the field order
// of bit 19; a B-VOP's field distances in direct mode, dwords 13 to 15,
// the rebuilt clock must give, below); reversible-VLC, short-header and
// sprite pictures are not decoded (an engine limit, noted). The words carry no time codes, only a
// B-VOP's distance to its past anchor over the anchors' distance (dword 12,
// a 24-bit fraction): the engine puts its anchors a second apart, on a clock
// of 55,440 ticks a second, and each B-VOP at that fraction of the second
// (the smallest distances of up to eleven VOPs that give the fraction),
// so that the library's direct-mode scaling is the stream's.
//
// Cross-check: a P-VOP's forward reference (dword 66) must be the surface
// the last I- or P-VOP was written into, a B-VOP's forward and backward
// references (66 and 68) those of the last two; a packet's block and its
// fetch must agree on where the packet lies; the library must take the
// stream.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Server/vpm/Video/vpm_decode_mpeg4.h"
#include "platform/kinterface/sim_video_bits.h"
#include "platform/kinterface/sim_video_decode.h"
#include "platform/kinterface/sim_video_libav.h"

namespace simgpu {

namespace {

uint32_t field(uint32_t word, uint32_t lo, uint32_t bits) { return (word >> lo) & ((1u << bits) - 1); }
uint32_t get32(const uint8_t* block, uint32_t dword) {
    uint32_t v;
    std::memcpy(&v, block + 4 * dword, 4);
    return v;
}

// The 3-bit intra_dc_vlc_thr the block's threshold value stands for.
constexpr uint32_t kIntraDcThreshold[8] = {31, 12, 14, 16, 18, 20, 22, 0};

constexpr uint32_t kTimeResolution = 55440;  // ticks a second: a multiple of 1..11

// The fraction of 2^24 the device writes for num / den: the quotient in
// single precision, scaled in double precision and truncated.
uint32_t ratio(uint32_t num, uint32_t den) { return uint32_t(double(float(num) / float(den)) * 16777216.0); }

// A bit writer of a whole stream (start codes written as bits).
class StreamWriter : public BitWriter {
public:
    void startCode(uint8_t code) {
        stuffing();
        bits(1, 24);
        bits(code, 8);
    }
    // next_start_code() and next_resync_marker(): a zero, then ones to the
    // byte's end.
    void stuffing() {
        bit(0);
        while (count_) bit(1);
    }
};

struct Packet {
    uint64_t from = 0, to = 0;  // bits of the macroblock data in the bitstream allocation
    uint32_t firstMb = 0, quant = 0;
};

uint32_t bitsFor(uint32_t n) {
    uint32_t b = 0;
    while ((1u << b) < n) ++b;
    return b ? b : 1;
}

}  // namespace

bool decodeMpeg4Picture(const VideoDecodeJob& job, VideoFault& fault) {
    const size_t n = job.starts.size();
    if (n == 0 || n != job.fetches.size())
        return fault(std::to_string(n) + " engine starts for " + std::to_string(job.fetches.size()) +
                     " packet fetches");
    const VideoSpan& first = job.starts[0].parameters;
    if (first.offset != MPEG4_BLOCK_BYTES || first.size < MPEG4_BLOCK_BYTES)
        return fault("engine start 0: the packet block lies at byte " + std::to_string(first.offset) +
                     " of the command allocation, not behind the picture block");
    const uint8_t* header = first.base();
    VideoSpan bitstream, target;
    if (!job.addressAt(header, &bitstream)) return fault("picture block word 0: no bitstream address");
    if (!job.addressAt(header + 64 * 4, &target)) return fault("picture block word 64: no output surface address");

    const uint8_t* b0 = first.bytes;
    const uint32_t sizes = get32(b0, 8), vop = get32(b0, 9), picture = get32(b0, 21);
    const uint32_t widthMb = field(sizes, 0, 8) + 1, heightMb = field(sizes, 8, 8);
    const uint32_t structure = field(sizes, 16, 2), flags = field(sizes, 20, 8), rounding = field(sizes, 29, 1);
    const uint32_t width = field(picture, 0, 12) + 1, height = field(picture, 12, 12) + 1;
    const uint32_t codingType = field(vop, 30, 2), forwardCode = field(vop, 24, 3);
    const uint32_t thresholdValue = field(vop, 19, 5);
    const bool quantType = field(get32(b0, 20), 2, 1);
    uint32_t threshold = 8;
    for (uint32_t k = 0; k < 8; ++k)
        if (kIntraDcThreshold[k] == thresholdValue) threshold = k;
    if (threshold == 8)
        return fault("packet block 0 word 9: intra DC threshold " + std::to_string(thresholdValue) +
                     " stands for no intra_dc_vlc_thr");
    if ((width + 15) / 16 != widthMb || (height + 15) / 16 != heightMb || width < 2 || height < 2)
        return fault("packet block 0 word 21: a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                     " samples, word 8 says " + std::to_string(widthMb) + "x" + std::to_string(heightMb) +
                     " macroblocks");
    if (structure != 3) return fault.engineLimit("packet block 0 word 8: a field picture");
    if (flags & (MPEG4_PIC_SHORT_VIDEO_HEADER | MPEG4_PIC_REVERSIBLE_VLC))
        return fault.engineLimit("packet block 0 word 8: flags " + std::to_string(flags) +
                                 " (short header or reversible-VLC pictures)");
    const bool interlaced = flags & MPEG4_PIC_INTERLACED, quarterSample = flags & MPEG4_PIC_QUARTER_SAMPLE;
    const bool partitioned = flags & MPEG4_PIC_DATA_PARTITIONED;
    const bool alternateScan = flags & MPEG4_PIC_ALTERNATE_VERTICAL_SCAN;
    if (alternateScan && !interlaced)
        return fault("packet block 0 word 8: the alternate vertical scan of a progressive picture");
    if (codingType > 2) return fault.engineLimit("packet block 0 word 9: a sprite VOP");
    const uint32_t backwardCode = field(vop, 27, 3);
    if (codingType == 2 && backwardCode == 0) return fault("packet block 0 word 9: backward f_code 0 of a B-VOP");
    // A B-VOP's place between its anchors.
    uint32_t ticks = 0;
    if (codingType == 2) {
        const uint32_t want = get32(b0, 12);
        for (uint32_t d = 2; d <= 11 && !ticks; ++d)
            for (uint32_t b = 1; b < d && !ticks; ++b)
                if (ratio(b, d) == want) ticks = kTimeResolution / d * b;
        if (!ticks)
            return fault.engineLimit("packet block 0 word 12: a B-VOP distance ratio " + std::to_string(want) +
                                     " of no two distances of up to eleven VOPs");
    }
    if (codingType == 1 && forwardCode == 0) return fault("packet block 0 word 9: f_code 0 of a P-VOP");

    // The packets: each block and its fetch, and where its macroblocks end
    // (the next packet's resync header, or the fetch's last byte).
    const uint32_t mbs = widthMb * heightMb, mbBits = bitsFor(mbs);
    const uint32_t markerZeros = codingType == 0   ? 16
                                 : codingType == 1 ? 15 + forwardCode
                                                   : 15 + std::max({forwardCode, backwardCode, 2u});
    std::vector<Packet> packets(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string name = "packet " + std::to_string(i);
        const VideoSpan& s = job.starts[i].parameters;
        if (s.base() != header || s.offset != MPEG4_BLOCK_BYTES * (i + 1) || s.size < MPEG4_BLOCK_BYTES)
            return fault("engine start " + std::to_string(i) + ": the packet block lies outside the blocks");
        const VideoDecodeJob::Fetch& f = job.fetches[i];
        const uint32_t location = get32(s.bytes, 0), countWord = get32(s.bytes, 6), at = get32(s.bytes, 9);
        if (f.at.base() != bitstream.base() || f.at.offset != location)
            return fault(name + ": the block's location (word 0) is byte " + std::to_string(location) +
                         ", the fetch reads from byte " + std::to_string(f.at.offset));
        if ((countWord >> 8) != f.bytes || f.bytes == 0)
            return fault(name + ": the block's byte count (word 6) is " + std::to_string(countWord >> 8) +
                         ", the fetch's " + std::to_string(f.bytes));
        if (get32(s.bytes, 8) != sizes || field(get32(s.bytes, 9), 19, 13) != field(vop, 19, 13))
            return fault(name + ": its block describes another VOP than packet 0's");
        Packet& p = packets[i];
        p.firstMb = field(at, 7, 7) * widthMb + field(at, 0, 7);
        p.quant = field(at, 14, 5);
        if (p.firstMb != get32(s.bytes, 4) >> 6 || p.firstMb >= mbs || p.quant == 0)
            return fault(name + ": macroblock " + std::to_string(p.firstMb) + ", quantiser " + std::to_string(p.quant) +
                         " (words 4 and 9)");
        if (i > 0 && p.firstMb <= packets[i - 1].firstMb)
            return fault(name + ": its first macroblock does not follow packet " + std::to_string(i - 1) + "'s");
        p.from = uint64_t(location) * 8 + (countWord & 0xFF);
        p.to = (uint64_t(location) + f.bytes) * 8;
    }
    const uint8_t* bits = bitstream.base();
    auto bitAt = [&](uint64_t k) { return (bits[k / 8] >> (7 - k % 8)) & 1u; };
    for (size_t i = 0; i + 1 < n; ++i) {
        // The next packet's header: its resync marker (byte-aligned), the
        // macroblock number, the quantiser and a clear extension bit.
        const uint64_t headerBits = markerZeros + 1 + mbBits + 5 + 1;
        const std::string name = "packet " + std::to_string(i + 1);
        if (packets[i + 1].from < packets[i].from + headerBits || (packets[i + 1].from - headerBits) % 8)
            return fault(name + ": no byte-aligned resync header ends at the block's first macroblock bit");
        const uint64_t marker = packets[i + 1].from - headerBits;
        for (uint32_t k = 0; k < markerZeros; ++k)
            if (bitAt(marker + k)) return fault(name + ": the bits before its first macroblock are no resync marker");
        packets[i].to = std::min(packets[i].to, marker);
    }
    // Each packet ends in its stuffing (a zero and up to seven ones); the
    // last also in the zero bytes of the buffer's end.
    for (size_t i = 0; i < n; ++i) {
        Packet& p = packets[i];
        if (i + 1 == n)
            while (p.to >= p.from + 8 && bits[p.to / 8 - 1] == 0) p.to -= 8;
        uint32_t ones = 0;
        while (p.to > p.from && ones < 8 && bitAt(p.to - 1)) --p.to, ++ones;
        if (p.to <= p.from || ones == 8 || bitAt(p.to - 1))
            return fault("packet " + std::to_string(i) + ": its data does not end in stuffing");
        --p.to;
    }

    // The forward reference of a P-VOP.
    std::string why;
    LibavDecoder* dec = libavDecoder(AV_CODEC_ID_MPEG4, job.fd,
                                     job.starts[0].program.bytes ? job.starts[0].program.base() : nullptr, &why);
    if (!dec) return fault.engineLimit(why);
    if (codingType == 1) {
        VideoSpan forward;
        if (!job.addressAt(header + 66 * 4, &forward))
            return fault("picture block word 66: a P-VOP without a forward reference");
        if (dec->anchors.empty() || forward.base() != dec->anchors.back())
            return fault(
                "picture block word 66: the forward reference is not the surface of the last I- or "
                "P-VOP decoded");
    }
    if (codingType == 2) {
        VideoSpan forward, backward;
        if (!job.addressAt(header + 66 * 4, &forward) || !job.addressAt(header + 68 * 4, &backward))
            return fault("picture block words 66 and 68: a B-VOP without both references");
        if (dec->anchors.size() < 2 || forward.base() != dec->anchors[0] || backward.base() != dec->anchors[1])
            return fault(
                "picture block words 66 and 68: the references are not the surfaces of the last two I- "
                "or P-VOPs decoded");
    }

    StreamWriter w;
    if (dec->buffers == 0) {
        w.bits(0x1B0, 32);  // visual_object_sequence_start_code
        w.bits(0xF5, 8);    // profile_and_level_indication: advanced simple, level 5
        w.bits(0x1B5, 32);  // visual_object_start_code
        w.bit(0);           // is_visual_object_identifier
        w.bits(1, 4);       // visual_object_type: video
        w.bit(0);           // video_signal_type
        w.startCode(0x00);  // video_object_start_code
    }
    // The layer header, written again when it changes (the matrices may):
    // the library starts its frame time (below) again after each one.
    StreamWriter layer;
    layer.startCode(0x20);  // video_object_layer_start_code
    layer.bit(0);           // random_accessible_vol
    // Version 2 of the layer syntax, which carries quarter_sample: the
    // advanced simple object type.
    const bool version2 = quarterSample || interlaced;
    layer.bits(version2 ? 17 : 1, 8);  // video_object_type_indication: advanced simple or simple
    layer.bit(version2);               // is_object_layer_identifier
    if (version2) {
        layer.bits(2, 4);  // video_object_layer_verid
        layer.bits(1, 3);  // video_object_layer_priority
    }
    layer.bits(1, 4);  // aspect_ratio_info: square
    layer.bit(1);      // vol_control_parameters
    layer.bits(1, 2);  // chroma_format: 4:2:0
    layer.bit(0);      // low_delay: B-VOPs may come
    layer.bit(0);      // vbv_parameters
    layer.bits(0, 2);  // video_object_layer_shape: rectangular
    layer.bit(1);
    layer.bits(kTimeResolution, 16);
    layer.bit(1);
    layer.bit(0);  // fixed_vop_rate
    layer.bit(1);
    layer.bits(width, 13);
    layer.bit(1);
    layer.bits(height, 13);
    layer.bit(1);
    layer.bit(interlaced);
    layer.bit(1);                     // obmc_disable
    layer.bits(0, version2 ? 2 : 1);  // sprite_enable
    layer.bit(0);                     // not_8_bit
    layer.bit(quantType);
    if (quantType) {
        for (uint32_t m = 0; m < 2; ++m) {
            const uint8_t* matrix = b0 + 128 + 64 * m;
            layer.bit(1);  // load_intra_quant_mat, load_nonintra_quant_mat
            for (uint32_t k = 0; k < 64; ++k) {
                if (matrix[kVideoZigzag[k]] == 0)
                    return fault("packet block 0 byte " + std::to_string(128 + 64 * m + kVideoZigzag[k]) +
                                 ": a zero quantiser matrix entry");
                layer.bits(matrix[kVideoZigzag[k]], 8);
            }
        }
    }
    if (version2) layer.bit(quarterSample);
    layer.bit(1);                   // complexity_estimation_disable
    layer.bit(0);                   // resync_marker_disable
    layer.bit(partitioned);         // data_partitioned
    if (partitioned) layer.bit(0);  // reversible_vlc
    if (version2) {
        layer.bit(0);  // newpred_enable
        layer.bit(0);  // reduced_resolution_vop_enable
    }
    layer.bit(0);  // scalability
    layer.stuffing();
    std::vector<uint8_t> layerBytes = layer.take();
    if (dec->buffers == 0 || layerBytes != dec->mpeg4Layer) {
        for (uint8_t b : layerBytes) w.bits(b, 8);
        dec->mpeg4Layer = std::move(layerBytes);
        dec->mpeg4FrameTime = 0;
    }
    // The VOP.
    // Anchors a second apart, B-VOPs between them. An interlaced B-VOP's
    // field-predicted macroblocks in direct mode scale by the fields'
    // distances, which the library takes as twice the rounded quotients of
    // the VOP times by its frame time (the first B-VOP's distance to its
    // past anchor after the layer header): they must give the stream's
    // ratios (words 13 to 15: (b - 1) / (d - 1), b / d and (b + 1) / (d + 1)
    // of the field distances b and d); a stream whose anchors lie at other
    // distances than the first ones is an engine limit, noted.
    if (codingType != 2 && dec->buffers) ++dec->mpeg4Seconds;
    if (codingType == 2 && interlaced) {
        const int64_t frameTime = dec->mpeg4FrameTime ? dec->mpeg4FrameTime : ticks;
        const int64_t later = int64_t(dec->mpeg4Seconds) * kTimeResolution, past = later - kTimeResolution;
        auto rounded = [frameTime](int64_t t) { return (t + frameTime / 2) / frameTime; };
        const int64_t d = 2 * (rounded(later) - rounded(past)), b = 2 * (rounded(past + ticks) - rounded(past));
        auto fraction = [](int64_t num, int64_t den) {
            return num > 0 && den > 0 ? ratio(uint32_t(num), uint32_t(den)) : 0u;
        };
        auto given = [&](int64_t num, int64_t den) {
            return fraction(num - 1, den - 1) == get32(b0, 13) && fraction(num, den) == get32(b0, 14) &&
                   fraction(num + 1, den + 1) == get32(b0, 15);
        };
        if (!given(b, d)) {
            std::string words = "of no distances up to 64";
            for (int64_t dd = 2; dd <= 64; ++dd)
                for (int64_t bb = 1; bb < dd; ++bb)
                    if (given(bb, dd)) words = std::to_string(bb) + " of " + std::to_string(dd);
            return fault.engineLimit("packet block 0 words 13 to 15: field distances " + words +
                                     ", the rebuilt clock's " + std::to_string(b) + " of " + std::to_string(d));
        }
        dec->mpeg4FrameTime = frameTime;
    }
    w.startCode(0xB6);
    w.bits(codingType, 2);
    if (codingType != 2 && dec->buffers) w.bit(1);  // modulo_time_base: a second more
    w.bit(0);
    w.bit(1);
    w.bits(ticks, bitsFor(kTimeResolution));
    w.bit(1);
    w.bit(1);  // vop_coded
    if (codingType == 1) w.bit(rounding);
    w.bits(threshold, 3);
    if (interlaced) {
        w.bit(field(sizes, 19, 1));  // top_field_first
        w.bit(alternateScan);
    }
    w.bits(packets[0].quant, 5);
    if (codingType != 0) w.bits(forwardCode, 3);
    if (codingType == 2) w.bits(backwardCode, 3);
    for (size_t i = 0; i < n; ++i) {
        const Packet& p = packets[i];
        if (i > 0) {
            w.bits(0, markerZeros);
            w.bit(1);
            w.bits(p.firstMb, mbBits);
            w.bits(p.quant, 5);
            w.bit(0);  // header_extension_code
        }
        for (uint64_t k = p.from; k < p.to; ++k) w.bit(bitAt(k));
        w.stuffing();
    }

    bool newBuffer = false;
    if (!libavDecode(dec, w.take(), &newBuffer, &why)) return fault(why);
    if (!newBuffer) return fault("the library decoded no picture from the packets");
    const AVFrame* frame = dec->current;
    if (!frame->data[0] || frame->format != AV_PIX_FMT_YUV420P)
        return fault("the library decoded no 8-bit 4:2:0 picture (format " + std::to_string(frame->format) + ")");
    VideoPlanes planes = libavPlanes(frame);
    const bool tiled = field(get32(b0, 18), 31, 1);
    if (!writeNv12Surface(target, width, height, tiled, planes, 0, "picture block word 64", fault)) return false;
    if (codingType != 2) {
        dec->anchors.push_back(target.base());
        if (dec->anchors.size() > 2) dec->anchors.erase(dec->anchors.begin());
    }
    return true;
}

}  // namespace simgpu
