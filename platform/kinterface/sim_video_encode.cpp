// H.264 and HEVC encode jobs of the video cores (sim_video_decode.h).
//
// The H.264 encode device hands the engine, in a frame slot's command
// allocation, the picture address block (dword 6 the output bitstream,
// 16 the source picture, 56 the status buffer, each written by the
// submission's memory writes) and one 1,024-byte parameter block per slice,
// each named by an engine start: dword 8 the slice type (bits 0-3), 9 the
// slice's end (its macroblock past the last), 13 the picture's order count,
// 16 bit 28 the deblocking control flag of the picture set, 18 the
// picture's size in samples less one, 21 the first macroblock (bits 16 on),
// 22 the picture's macroblocks, 27 the frame number, 29 bit 0 an IDR
// picture. The driver writes the sequence and picture sets and the
// NAL header of the first slice into the coded buffer; the engine writes
// the rest of each slice behind the output allocation's 64-byte header
// (the later slices with their own start code and NAL header) and the
// bytes it wrote into the first word of the status buffer.
//
// The engine has no motion search or transform: an intra picture's slices
// are I_PCM macroblocks (the source samples as they are, so a decode of
// the stream gives the source back), a predicted picture's are skipped
// macroblocks (a decode gives the reference back), each slice header the
// standard syntax of the sets the driver writes (CAVLC, frame numbers of
// four bits, order counts of twelve, one reference). The slice QP delta is
// written 0 and the deblocking filter off where the picture set lets the
// slice say so: neither changes a PCM or skipped macroblock. The source is
// NV12 in the video tiles, as the encode surfaces are. Field pictures,
// B slices and sizes other than the driver's whole macroblocks stop with a
// message; the reconstructed surface is not written.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Server/vpm/Video/vpm_encode_hevc.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"
#include "platform/kinterface/sim_video_bits.h"
#include "platform/kinterface/sim_video_decode.h"
#include "platform/kinterface/sim_video_hevc_encode.h"
#include "platform/kinterface/sim_vpp.h"

namespace simgpu {

namespace {

constexpr uint32_t kBlockBytes = 1024;
constexpr uint32_t kOutputHeader = 64;
constexpr uint32_t kNalRefIdc = 2;
// The NAL unit types of the driver's HEVC slices: an intra picture is an
// IDR picture (IDR_W_RADL), a predicted one TRAIL_R.
constexpr uint32_t kHevcIdr = 19, kHevcTrail = 1;

uint32_t get32(const uint8_t* block, uint32_t dword) {
    uint32_t v;
    std::memcpy(&v, block + 4 * dword, 4);
    return v;
}

}  // namespace

bool encodeH264Picture(const VideoDecodeJob& job, VideoFault& fault) {
    const size_t n = job.starts.size();
    const VideoSpan& first = job.starts[0].parameters;
    if (first.offset < kBlockBytes || first.offset % kBlockBytes || first.size < kBlockBytes)
        return fault("engine start 0: the slice block lies at byte " + std::to_string(first.offset) +
                     " of the command allocation, not behind the picture address block");
    const uint8_t* picture = first.base();
    VideoSpan output, source, status;
    if (!job.addressAt(picture + 6 * 4, &output)) return fault("picture address block dword 6: no output bitstream");
    if (!job.addressAt(picture + 16 * 4, &source)) return fault("picture address block dword 16: no source picture");
    if (!job.addressAt(picture + 56 * 4, &status)) return fault("picture address block dword 56: no status buffer");
    if (status.size < 4) return fault("picture address block dword 56: a status buffer of no word");
    if (output.size <= kOutputHeader) return fault("picture address block dword 6: no room behind the output header");

    const uint8_t* b0 = first.bytes;
    const uint32_t sizes = get32(b0, 18);
    const uint32_t width = (sizes & 0xFFF) + 1, height = ((sizes >> 12) & 0xFFF) + 1;
    if (width % 16 || height % 16)
        return fault("slice block 0 dword 18: a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                     " samples, not whole macroblocks");
    const uint32_t W = width / 16, H = height / 16, C = W * H;
    if (get32(b0, 22) != C)
        return fault("slice block 0 dword 22: " + std::to_string(get32(b0, 22)) + " macroblocks in a picture of " +
                     std::to_string(C));
    if (get32(b0, 24) & 2) return fault.engineLimit("slice block 0 dword 24: a field picture");
    const bool idr = get32(b0, 29) & 1;
    const bool deblockingControl = (get32(b0, 16) >> 28) & 1;
    const uint32_t frameNumber = get32(b0, 27) & 15, order = get32(b0, 13) & 0xFFF;
    // The source's planes, in the video tiles.
    const uint64_t rows = uint64_t(height) * 3 / 2;
    const uint64_t needed = (uint64_t(width) + 255) / 256 * ((rows + 255) / 256) * 65536;
    if (needed > source.size)
        return fault("picture address block dword 16: the source holds " + std::to_string(source.size) +
                     " bytes, not the " + std::to_string(needed) + " of a " + std::to_string(width) + "x" +
                     std::to_string(height) + " NV12 picture in the video tiles");

    std::vector<uint8_t> coded;
    uint32_t expected = 0;  // the next slice's first macroblock
    for (size_t j = 0; j < n; ++j) {
        const std::string name = "slice block " + std::to_string(j);
        const VideoSpan& s = job.starts[j].parameters;
        if (s.base() != picture || s.offset != kBlockBytes * (j + 1) || s.size < kBlockBytes)
            return fault("engine start " + std::to_string(j) + ": the slice block lies outside the blocks");
        const uint8_t* b = s.bytes;
        const uint32_t type = get32(b, 8) & 15, firstMb = get32(b, 21) >> 16, end = get32(b, 9) & 0xFFFF;
        if (get32(b, 18) != sizes || (get32(b, 29) & 1) != uint32_t(idr))
            return fault(name + ": its block describes another picture than block 0's");
        if (firstMb != expected || end <= firstMb || end > C)
            return fault(name + ": macroblocks " + std::to_string(firstMb) + " to " + std::to_string(end) +
                         " (dwords 21 and 9) do not follow the slice before in a picture of " + std::to_string(C));
        if (type != 0 && type != 2)
            return fault.engineLimit(name + " dword 8: a slice of type " + std::to_string(type));
        if (idr && type != 2) return fault(name + " dword 8: a predicted slice in an IDR picture");
        expected = end;
        BitWriter w;
        w.ue(firstMb);
        w.ue(type == 2 ? 7 : 5);  // slice_type: I or P, every slice of the picture alike
        w.ue(0);                  // pic_parameter_set_id
        w.bits(frameNumber, 4);
        if (idr) w.ue(0);  // idr_pic_id
        w.bits(order, 12);
        if (type == 0) {
            w.bit(0);  // num_ref_idx_active_override_flag
            w.bit(0);  // ref_pic_list_modification_flag_l0
        }
        if (idr) {
            w.bit(0);  // no_output_of_prior_pics_flag
            w.bit(0);  // long_term_reference_flag
        } else {
            w.bit(0);  // adaptive_ref_pic_marking_mode_flag
        }
        w.se(0);                         // slice_qp_delta
        if (deblockingControl) w.ue(1);  // disable_deblocking_filter_idc
        if (type == 0) {
            w.ue(end - firstMb);  // mb_skip_run: the whole slice
        } else {
            for (uint32_t mb = firstMb; mb < end; ++mb) {
                const uint32_t x0 = mb % W * 16, y0 = mb / W * 16;
                w.ue(25);  // mb_type I_PCM
                while (!w.aligned()) w.bit(0);
                for (uint32_t y = 0; y < 16; ++y)
                    for (uint32_t x = 0; x < 16; ++x)
                        w.bits(source.bytes[simVideoNv12Offset(x0 + x, y0 + y, false, width, height)], 8);
                for (uint32_t c = 0; c < 2; ++c)
                    for (uint32_t y = 0; y < 8; ++y)
                        for (uint32_t x = 0; x < 8; ++x)
                            w.bits(source.bytes[simVideoNv12Offset(x0 + 2 * x + c, y0 / 2 + y, true, width, height)],
                                   8);
            }
        }
        std::vector<uint8_t> nal;
        w.nal(uint8_t(kNalRefIdc << 5 | (idr ? 5 : 1)), &nal);
        // The first slice's start code and NAL header are the driver's.
        coded.insert(coded.end(), nal.begin() + (j == 0 ? 5 : 0), nal.end());
    }
    if (expected != C)
        return fault("the slices end at macroblock " + std::to_string(expected) + " of a picture of " +
                     std::to_string(C));
    if (coded.size() > output.size - kOutputHeader)
        return fault("picture address block dword 6: " + std::to_string(coded.size()) +
                     " coded bytes do not fit the output bitstream of " + std::to_string(output.size) + " bytes");
    std::memcpy(output.bytes + kOutputHeader, coded.data(), coded.size());
    const uint32_t bytes = uint32_t(coded.size());
    std::memcpy(status.bytes, &bytes, 4);
    return true;
}

// An HEVC picture (sim_video_hevc_encode.h). The picture address block
// names the source (dword 16), the output bitstream (60) and the status
// buffer (64); each slice block, 1,024 bytes behind it, the picture's size
// (dword 22, the sizes less one), the coding and transform block sizes and
// the intra transform depth (9), the bit depths (8), the sign hiding of
// the picture set (10 bit 31), its sample adaptive offset (11 bit 9: the
// driver enables it with the quality bytes that set this bit), the slice
// type (12 bits 0-1) and loop filter across slices (12 bit 17), the
// picture set's cu_qp_delta_enabled_flag (13 bit 28), its initial QP (27
// bits 25-31), the slice's coding tree blocks (14, and 32 bits 0-16 its
// end) and the order count (7). The rest of the sets are the driver's
// fixed values: eight order-count bits, one short-term set of the picture
// before, temporal vectors on, no tiles, wavefronts, weighted prediction,
// transquant bypass or slice header extension, the loop filter across
// slices allowed, and quantisation groups of a coding tree block. Behind
// the driver's NAL header of the first slice the engine writes each
// slice's header and data (the later slices with their own start code and
// NAL header) behind the output's 64-byte header, and the bytes written
// into the status word.
namespace {

bool encodeHevcPicture(const VideoDecodeJob& job, VideoFault& fault) {
    const VideoSpan& first = job.starts[0].parameters;
    const uint8_t* picture = first.base();
    VideoSpan output, source, status;
    if (!job.addressAt(picture + 16 * 4, &source)) return fault("picture address block dword 16: no source picture");
    if (!job.addressAt(picture + 60 * 4, &output)) return fault("picture address block dword 60: no output bitstream");
    if (!job.addressAt(picture + 64 * 4, &status)) return fault("picture address block dword 64: no status buffer");
    if (status.size < 4) return fault("picture address block dword 64: a status buffer of no word");
    if (output.size <= kOutputHeader) return fault("picture address block dword 60: no room behind the output header");

    const uint8_t* b0 = first.bytes;
    const uint32_t sizes = get32(b0, 22), blockSizes = get32(b0, 9);
    HevcCodingSyntax syntax;
    syntax.width = (sizes & 0x1FFF) + 1;
    syntax.height = ((sizes >> 16) & 0xFFF) + 1;
    syntax.minCbLog2 = blockSizes & 7;
    syntax.ctbLog2 = (blockSizes >> 3) & 7;
    syntax.minTbLog2 = (blockSizes >> 6) & 7;
    syntax.maxTbLog2 = (blockSizes >> 9) & 7;
    syntax.maxTrafoDepthIntra = (blockSizes >> 15) & 3;
    syntax.signHiding = (get32(b0, 10) >> 31) & 1;
    syntax.sao = (get32(b0, 11) >> 9) & 1;
    syntax.cuQpDelta = (get32(b0, 13) >> 28) & 1;
    syntax.initQp = int32_t(get32(b0, 27) >> 25);
    if ((get32(b0, 8) >> 20) & 0x3F)
        return fault("HEVC encode, slice block 0 dword 8: samples of more than 8 bits, which the engine does not code");
    std::string why;
    if (!HevcPictureCoder::supported(syntax, &why)) return fault("HEVC encode, slice block 0 dwords 9 and 22: " + why);
    const uint32_t width = syntax.width, height = syntax.height;
    const uint64_t rows = uint64_t(height) * 3 / 2;
    const uint64_t needed = (uint64_t(width) + 255) / 256 * ((rows + 255) / 256) * 65536;
    if (needed > source.size)
        return fault("picture address block dword 16: the source holds " + std::to_string(source.size) +
                     " bytes, not the " + std::to_string(needed) + " of a " + std::to_string(width) + "x" +
                     std::to_string(height) + " NV12 picture in the video tiles");
    HevcPlanes planes;
    planes.resize(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            planes.y[size_t(y) * width + x] = source.bytes[simVideoNv12Offset(x, y, false, width, height)];
    for (uint32_t y = 0; y < height / 2; ++y)
        for (uint32_t x = 0; x < width / 2; ++x) {
            planes.cb[size_t(y) * (width / 2) + x] = source.bytes[simVideoNv12Offset(2 * x, y, true, width, height)];
            planes.cr[size_t(y) * (width / 2) + x] =
                source.bytes[simVideoNv12Offset(2 * x + 1, y, true, width, height)];
        }

    const uint32_t type = get32(b0, 12) & 3;
    if (type != 1 && type != 2)
        return fault("HEVC encode, slice block 0 dword 12: a slice of type " + std::to_string(type) +
                     ", which the engine does not code");
    const bool intra = type == 2;
    HevcPictureCoder coder(syntax, planes);
    std::vector<uint8_t> coded;
    uint32_t expected = 0;
    for (size_t j = 0; j < job.starts.size(); ++j) {
        const std::string name = "HEVC encode, slice block " + std::to_string(j);
        const VideoSpan& s = job.starts[j].parameters;
        if (s.base() != picture || s.offset != HEVCE_BLOCK_BYTES * (j + 1) || s.size < HEVCE_BLOCK_BYTES)
            return fault("engine start " + std::to_string(j) + ": the slice block lies outside the blocks");
        const uint8_t* b = s.bytes;
        if (get32(b, 22) != sizes || get32(b, 9) != blockSizes || (get32(b, 12) & 3) != type)
            return fault(name + ": its block describes another picture than block 0's");
        HevcSliceJob slice;
        slice.intra = intra;
        slice.firstCtb = get32(b, 14);
        slice.endCtb = get32(b, 32) & 0x1FFFF;
        slice.order = get32(b, 7);
        slice.loopFilterAcrossSlices = (get32(b, 12) >> 17) & 1;
        if (slice.firstCtb != expected)
            return fault(name + " dword 14: the slice starts at coding tree block " + std::to_string(slice.firstCtb) +
                         ", not where the slice before ends (" + std::to_string(expected) + ")");
        std::vector<uint8_t> payload;
        if (!coder.codeSlice(slice, &payload, &why)) return fault(name + ": " + why);
        expected = slice.endCtb;
        // The first slice's start code and NAL header are the driver's.
        if (j != 0) {
            const uint8_t head[6] = {0, 0, 0, 1, uint8_t((intra ? kHevcIdr : kHevcTrail) << 1), 1};
            coded.insert(coded.end(), head, head + 6);
        }
        BitWriter::escape(payload, &coded);
    }
    const uint32_t sizeCtbs = ((width + (1u << syntax.ctbLog2) - 1) >> syntax.ctbLog2) *
                              ((height + (1u << syntax.ctbLog2) - 1) >> syntax.ctbLog2);
    if (expected != sizeCtbs)
        return fault("HEVC encode: the slices end at coding tree block " + std::to_string(expected) +
                     " of a picture of " + std::to_string(sizeCtbs));
    if (coded.size() > output.size - kOutputHeader)
        return fault("picture address block dword 60: " + std::to_string(coded.size()) +
                     " coded bytes do not fit the output bitstream of " + std::to_string(output.size) + " bytes");
    std::memcpy(output.bytes + kOutputHeader, coded.data(), coded.size());
    const uint32_t bytes = uint32_t(coded.size());
    std::memcpy(status.bytes, &bytes, 4);
    return true;
}

}  // namespace

// The HEVC encoder and the rate control of both encoders share a kind.
// A rate-control job's engine start names the encoder's parameter block
// (offset 0 or 64 of its 256 bytes); an HEVC picture's names its
// slice blocks, which lie behind the picture address block of the frame
// slot's command allocation, 1,024 bytes each. The rate-control program
// keeps its state in the encoder's status buffer, which nothing here reads
// back: such a job passes with nothing written.
bool runHevcEncodeOrRateControl(const VideoDecodeJob& job, VideoFault& fault) {
    const VideoSpan& p = job.starts[0].parameters;
    const uint64_t allocation = p.offset + p.size;
    if ((p.offset == 0 || p.offset == 64) && allocation >= VPM_ENCODER_PARAMETER_BYTES) return true;
    if (p.offset >= HEVCE_BLOCK_BYTES && p.offset % HEVCE_BLOCK_BYTES == 0 && allocation >= HEVCE_COMMAND_BYTES)
        return encodeHevcPicture(job, fault);
    return fault("codec kind " + std::to_string(VCP_KIND_RATE_CONTROL) + ": engine start 0 names byte " +
                 std::to_string(p.offset) + " of an allocation of " + std::to_string(allocation) +
                 " bytes, neither a rate-control parameter block nor an HEVC slice block");
}

}  // namespace simgpu
