// H.264 pictures of the decode engine (sim_video_decode.h).
//
// The H.264 decode device hands the engine, in a slot's command
// allocation, the picture header (block 0: the addresses of the bitstream,
// the initial reference lists, the output surface and the sixteen
// reference surfaces) and one block per slice (the sequence and picture
// parameters the engine needs, the scaling lists); each command fetches
// one slice NAL unit (its start code, its bytes and one byte more) and
// starts the engine on the slice's block. From the first slice block the
// engine writes a sequence and a picture parameter set in the standard
// syntax, puts them before the fetched slices and decodes the picture with
// libavcodec: one decoder for each decode device (told apart by its
// program allocation), fed the device's pictures in submission order, so
// that the library's own reference pictures are the pictures decoded
// before. The picture the library decodes into (the frame it asked a
// buffer for last) is written into the output surface, a field picture's
// rows only.
//
// Words the engine does not read cannot be rebuilt exactly: the profile
// and level (High, 5.1: every tool the blocks describe is allowed), the
// frame cropping and the stream's count of reference frames. The engine is
// told the references instead, so the library may keep up to sixteen; the
// references the driver names are checked against what the engine wrote.
//
// The tests break one of the driver's words on purpose with
// VANTA_SIM_VIDEO_BREAK (read when the library loads): "slice-offset" moves
// the first picture's first slice block location by one byte, "reference"
// points the reference slot of the first list entry of the first picture
// with references at that picture's own output surface. Each is done once.
//
// Cross-checks: each entry of the initial reference lists the picture's
// slices use must name a reference slot whose surface holds the picture of
// that order count, as the engine recorded it when it wrote the surface; a
// slice's block and its fetch must agree on where the slice lies and how
// long it is; the library must take the rebuilt stream. Otherwise the
// picture stops with a message naming the field.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Server/vpm/Video/vpm_h264_engine_blocks.h"
#include "platform/kinterface/sim_video_bits.h"
#include "platform/kinterface/sim_video_decode.h"
#include "platform/kinterface/sim_video_libav.h"

namespace simgpu {

namespace {

uint32_t get32(const uint8_t* block, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}
uint32_t field(uint32_t word, uint32_t lo, uint32_t bits) { return (word >> lo) & ((1u << bits) - 1); }
int32_t signedField(uint32_t word, uint32_t lo, uint32_t bits) {
    const uint32_t v = field(word, lo, bits);
    return v & (1u << (bits - 1)) ? int32_t(v) - int32_t(1u << bits) : int32_t(v);
}

// The slice-block words the parameter sets are rebuilt from.
struct Parameters {
    uint32_t wmb = 0, hmb = 0;
    uint32_t chroma = 1, depthY = 8, depthC = 8;
    bool frameMbsOnly = true, mbaff = false, fieldPic = false, bottom = false;
    bool direct8x8 = false, cabac = false, bottomPocPresent = false, weighted = false;
    uint32_t bipred = 0;
    bool deblockingControl = false, constrained = false, redundant = false, transform8x8 = false;
    uint32_t log2FrameNum = 0, pocType = 0, log2PocLsb = 0;
    uint32_t sliceGroups = 0;
    uint32_t l0 = 0, l1 = 0;
    int32_t qp = 0, qs = 0, chromaQp = 0, secondChromaQp = 0;
    int32_t orderTop = 0, orderBottom = 0;
    bool tiled = false;
    const uint8_t* scaling4 = nullptr;  // six lists of 16, in scan order
    const uint8_t* scaling8 = nullptr;  // two lists of 64
};

bool readParameters(const uint8_t* b, Parameters* p, VideoFault& fault) {
    const uint32_t flags = get32(b, H264_SLC_PICTURE_FLAGS);
    const uint32_t refs = get32(b, H264_SLC_REF_COUNTS);
    const uint32_t seq = get32(b, H264_SLC_SEQ_FLAGS);
    const uint32_t fields = get32(b, H264_SLC_SEQ_FIELDS);
    const uint32_t qp = get32(b, H264_SLC_QP);
    const uint32_t cqp = get32(b, H264_SLC_CHROMA_QP);
    const uint32_t size = get32(b, H264_SLC_FRAME_SIZE);
    p->wmb = (field(size, 0, 12) + 1) / 16;
    p->hmb = (field(size, 12, 20) + 1) / 16;
    if (p->wmb == 0 || p->hmb == 0 || (field(size, 0, 12) + 1) % 16 || (field(size, 12, 20) + 1) % 16)
        return fault("slice block word 124: a frame of " + std::to_string(field(size, 0, 12) + 1) + "x" +
                     std::to_string(field(size, 12, 20) + 1) + " samples is not whole macroblocks");
    if (field(refs, 16, 8) != (p->wmb & 0xFF))
        return fault("slice block word 76: " + std::to_string(field(refs, 16, 8)) +
                     " macroblocks a row, the frame size says " + std::to_string(p->wmb));
    p->chroma = field(flags, 14, 2);
    p->depthY = field(flags, 16, 4);
    p->depthC = field(flags, 20, 4);
    p->mbaff = field(flags, 8, 1);
    p->transform8x8 = field(flags, 12, 1);
    p->direct8x8 = field(flags, 25, 1);
    p->fieldPic = field(refs, 24, 1);
    p->bottom = field(refs, 25, 1);
    p->l0 = field(cqp, 16, 8);
    p->l1 = field(cqp, 24, 8);
    p->frameMbsOnly = field(seq, 0, 1);
    p->bottomPocPresent = field(seq, 1, 1);
    p->redundant = field(seq, 2, 1);
    p->weighted = field(seq, 3, 1);
    p->cabac = field(seq, 4, 1);
    p->deblockingControl = field(seq, 5, 1);
    p->constrained = field(seq, 7, 1);
    p->log2FrameNum = field(fields, 0, 4) + 4;
    p->pocType = field(fields, 4, 2);
    p->log2PocLsb = field(fields, 6, 4) + 4;
    p->bipred = field(fields, 10, 2);
    p->sliceGroups = field(fields, 14, 3) + 1;
    p->qp = signedField(qp, 16, 8);
    p->qs = signedField(qp, 24, 8);
    p->chromaQp = signedField(cqp, 3, 5);
    p->secondChromaQp = signedField(cqp, 8, 5);
    p->orderTop = int32_t(get32(b, H264_SLC_CURR_POC_TOP));
    p->orderBottom = int32_t(get32(b, H264_SLC_CURR_POC_BOTTOM));
    p->tiled = field(get32(b, H264_SLC_CONTROL), 31, 1);
    p->scaling4 = b + H264_SLC_SCALING_4X4;
    p->scaling8 = b + H264_SLC_SCALING_8X8;

    if (p->chroma != field(fields, 12, 2))
        return fault("slice block word 84: chroma format " + std::to_string(field(fields, 12, 2)) + ", word 64 says " +
                     std::to_string(p->chroma));
    if (p->chroma > 1) return fault("slice block word 64: chroma format " + std::to_string(p->chroma));
    if (p->depthY < 8 || p->depthY > 14 || p->depthC < 8 || p->depthC > 14)
        return fault("slice block word 64: bit depths " + std::to_string(p->depthY) + " and " +
                     std::to_string(p->depthC));
    if (p->pocType > 2) return fault("slice block word 84: order count type " + std::to_string(p->pocType));
    if (p->log2FrameNum > 16 || p->log2PocLsb > 16)
        return fault("slice block word 84: a frame number or order count of more than 16 bits");
    if (p->bipred == 3) return fault("slice block word 84: weighted bi-prediction 3");
    if (p->qp < -26 || p->qp > 25 || p->qs < -26 || p->qs > 25)
        return fault("slice block word 88: initial quantiser " + std::to_string(p->qp + 26) + ", " +
                     std::to_string(p->qs + 26));
    if (p->chromaQp < -12 || p->chromaQp > 12 || p->secondChromaQp < -12 || p->secondChromaQp > 12)
        return fault("slice block word 92: chroma quantiser offsets " + std::to_string(p->chromaQp) + ", " +
                     std::to_string(p->secondChromaQp));
    if (p->l0 > 31 || p->l1 > 31) return fault("slice block word 92: more than 32 active references");
    if (p->fieldPic && p->frameMbsOnly) return fault("slice block word 76: a field picture of a frame-only stream");
    if (p->mbaff && (p->frameMbsOnly || p->fieldPic))
        return fault("slice block word 64: an MBAFF picture of a frame-only stream or a field");
    if (!p->frameMbsOnly && p->hmb % 2) return fault("slice block word 124: odd macroblock rows of a field stream");
    for (uint32_t k = 0; k < 6 * 16; ++k)
        if (p->scaling4[k] == 0) return fault("slice block byte " + std::to_string(256 + k) + ": a zero scaling step");
    // The 8x8 lists weigh only the 8x8 transform; without it the stream
    // carries none and a client may leave them zero.
    for (uint32_t k = 0; p->transform8x8 && k < 2 * 64; ++k)
        if (p->scaling8[k] == 0) return fault("slice block byte " + std::to_string(352 + k) + ": a zero scaling step");
    return true;
}

void sequenceSet(const Parameters& p, bool mbAdaptive, std::vector<uint8_t>* out) {
    BitWriter b;
    b.bits(p.depthY > 8 || p.depthC > 8 ? 110 : 100, 8);  // High (10)
    b.bits(0, 8);                                         // constraint flags
    b.bits(51, 8);                                        // level 5.1
    b.ue(0);                                              // seq_parameter_set_id
    b.ue(p.chroma);
    b.ue(p.depthY - 8);
    b.ue(p.depthC - 8);
    b.bit(0);  // qpprime_y_zero_transform_bypass_flag
    b.bit(0);  // seq_scaling_matrix_present_flag: the picture set carries the lists
    b.ue(p.log2FrameNum - 4);
    b.ue(p.pocType);
    if (p.pocType == 0) b.ue(p.log2PocLsb - 4);
    b.ue(16);  // max_num_ref_frames
    b.bit(0);  // gaps_in_frame_num_value_allowed_flag
    b.ue(p.wmb - 1);
    b.ue((p.frameMbsOnly ? p.hmb : p.hmb / 2) - 1);
    b.bit(p.frameMbsOnly);
    if (!p.frameMbsOnly) b.bit(mbAdaptive);
    b.bit(p.direct8x8);
    b.bit(0);  // frame_cropping_flag
    b.bit(0);  // vui_parameters_present_flag
    b.nal(0x67, out);
}

void scalingList(BitWriter& b, const uint8_t* list, uint32_t n) {
    b.bit(1);
    int32_t last = 8;
    for (uint32_t k = 0; k < n; ++k) {
        int32_t delta = int32_t(list[k]) - last;
        if (delta > 127) delta -= 256;
        if (delta < -128) delta += 256;
        b.se(delta);
        last = list[k];
    }
}

void pictureSet(const Parameters& p, uint32_t id, std::vector<uint8_t>* out) {
    BitWriter b;
    b.ue(id);
    b.ue(0);
    b.bit(p.cabac);
    b.bit(p.bottomPocPresent);
    b.ue(0);  // num_slice_groups_minus1
    b.ue(p.l0);
    b.ue(p.l1);
    b.bit(p.weighted);
    b.bits(p.bipred, 2);
    b.se(p.qp);
    b.se(p.qs);
    b.se(p.chromaQp);
    b.bit(p.deblockingControl);
    b.bit(p.constrained);
    b.bit(p.redundant);
    b.bit(p.transform8x8);
    b.bit(1);  // pic_scaling_matrix_present_flag
    for (uint32_t l = 0; l < 6; ++l) scalingList(b, p.scaling4 + 16 * l, 16);
    if (p.transform8x8)
        for (uint32_t l = 0; l < 2; ++l) scalingList(b, p.scaling8 + 64 * l, 64);
    b.se(p.secondChromaQp);
    b.nal(0x68, out);
}

// A fetched slice: its NAL unit without the start code.
struct Slice {
    const uint8_t* nal = nullptr;
    size_t bytes = 0;
    uint32_t type = 0;  // slice_type % 5
    uint32_t pps = 0;
};

bool readSlice(const VideoDecodeJob& job, uint32_t i, const uint8_t* block, const VideoSpan& bitstream, Slice* s,
               VideoFault& fault) {
    const std::string name = "slice " + std::to_string(i);
    const VideoDecodeJob::Fetch& f = job.fetches[i];
    const uint32_t location = get32(block, H264_SLC_LOCATION), bytes = get32(block, H264_SLC_BYTES);
    if (f.at.base() != bitstream.base())
        return fault(name + ": the fetch reads another allocation than the picture header's bitstream (word 0)");
    if (f.at.offset != location)
        return fault(name + ": the slice block's location (word 0) is byte " + std::to_string(location) +
                     " of the bitstream, the fetch reads from byte " + std::to_string(f.at.offset));
    if (f.bytes != bytes || bytes < 2)
        return fault(name + ": the slice block's byte count (word 72) is " + std::to_string(bytes) + ", the fetch's " +
                     std::to_string(f.bytes));
    const uint8_t* p = f.at.bytes;
    size_t n = bytes - 1;  // the fetch reads one byte past the slice
    size_t skip = 0;
    if (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
        skip = 3;
    else if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
        skip = 4;
    s->nal = p + skip;
    s->bytes = n - skip;
    if (s->bytes < 2) return fault(name + ": no slice NAL unit in the fetched bytes");
    const uint32_t kind = s->nal[0] & 0x1F;
    if (kind != 1 && kind != 5)
        return fault(name + ": the fetched NAL unit is of type " + std::to_string(kind) + ", not a slice");
    BitReader r(s->nal + 1, s->bytes - 1);
    r.ue();  // first_mb_in_slice
    const uint32_t type = r.ue();
    s->pps = r.ue();
    if (r.over || type > 9 || s->pps > 255)
        return fault(name + ": the fetched slice header is cut short or names slice type " + std::to_string(type));
    s->type = type % 5;
    return true;
}

// The reference checks of one initial list: every entry up to the list's
// end (an entry of 0xFF) must name a used reference slot whose surface the
// engine wrote with the entry's order counts.
bool checkList(const VideoDecodeJob& job, const uint8_t* header, const H264RefListTable& table, uint32_t list,
               bool fieldPicture, VideoFault& fault) {
    static const char* const kNames[3] = {"P list 0", "B list 0", "B list 1"};
    for (uint32_t k = 0; k < H264_REF_LIST_ENTRIES; ++k) {
        const H264RefListEntry& e = table.lists[list][k];
        if (e.entry == 0xFF) break;
        const std::string name = std::string("reference list table, ") + kNames[list] + " entry " + std::to_string(k);
        const uint32_t slot = e.position & 0x7F;
        if (slot >= 16) return fault(name + ": reference slot " + std::to_string(slot));
        VideoSpan surface;
        if (!job.addressAt(header + (H264_HDR_REFERENCES + 2 * slot) * 4, &surface))
            return fault(name + ": picture header word " + std::to_string(H264_HDR_REFERENCES + 2 * slot) +
                         " (reference slot " + std::to_string(slot) + ") holds no surface address");
        const VideoPictureRecord* r = videoPictureRecord(surface.base(), surface.size + surface.offset, false);
        const bool bottom = (e.entry & 0x80) != 0;
        const int32_t top = e.topOrder / 2, bot = (e.bottomOrder - 1) / 2;
        const std::string where = name + " (reference slot " + std::to_string(slot) + ", picture header word " +
                                  std::to_string(H264_HDR_REFERENCES + 2 * slot) + ")";
        if (!r) return fault(where + ": the surface holds no picture the engine decoded");
        for (uint32_t parity = 0; parity < 2; ++parity) {
            if (fieldPicture && parity != uint32_t(bottom)) continue;
            const int32_t want = parity ? bot : top;
            if (!r->written[parity])
                return fault(where + ": the surface holds no " + (parity ? "bottom" : "top") + " field");
            if (r->order[parity] != want)
                return fault(where + ": the surface holds the " + (parity ? "bottom" : "top") +
                             " field of order count " + std::to_string(r->order[parity]) + ", the entry names " +
                             std::to_string(want));
        }
    }
    return true;
}

}  // namespace

bool decodeH264Picture(const VideoDecodeJob& givenJob, VideoFault& fault) {
    VideoDecodeJob broken;
    const bool injecting = !videoInjectedBreak().empty();
    if (injecting) broken = givenJob;
    const VideoDecodeJob& job = injecting ? broken : givenJob;
    const size_t n = job.starts.size();
    if (n == 0 || n != job.fetches.size())
        return fault(std::to_string(n) + " engine starts for " + std::to_string(job.fetches.size()) + " slice fetches");
    // Slice block i + 1 of the command allocation; the picture header is
    // block 0.
    const VideoSpan& first = job.starts[0].parameters;
    if (first.offset < H264_BLOCK_BYTES || first.offset % H264_BLOCK_BYTES)
        return fault("engine start 0: the slice block lies at byte " + std::to_string(first.offset) +
                     " of the command allocation, not behind the picture header");
    const uint8_t* header = first.base();
    for (size_t i = 0; i < n; ++i) {
        const VideoSpan& s = job.starts[i].parameters;
        if (s.base() != header || s.offset % H264_BLOCK_BYTES || s.size < H264_BLOCK_BYTES)
            return fault("engine start " + std::to_string(i) + ": the slice block lies outside the blocks of the " +
                         "command allocation");
    }

    Parameters p;
    if (!readParameters(first.bytes, &p, fault)) return false;
    if (p.sliceGroups > 1)
        return fault.engineLimit("slice block word 84: " + std::to_string(p.sliceGroups) +
                                 " slice groups (the engine decodes one)");
    if (p.pocType == 1)
        return fault.engineLimit("slice block word 84: order count type 1 (its cycle is not in the engine's words)");
    if (p.depthY != 8 || p.depthC != 8)
        return fault.engineLimit("slice block word 64: " + std::to_string(p.depthY) +
                                 "-bit samples (the engine writes 8-bit NV12 only)");

    VideoSpan bitstream, target, lists;
    if (!job.addressAt(header + H264_HDR_BITSTREAM * 4, &bitstream))
        return fault("picture header word 0: no bitstream address");
    if (!job.addressAt(header + H264_HDR_CURRENT * 4, &target))
        return fault("picture header word 128: no output surface address");
    if (!job.addressAt(header + H264_HDR_INIT_REF_LIST * 4, &lists) || lists.size < sizeof(H264RefListTable))
        return fault("picture header word 14: no reference list table");

    if (videoInjectedBreak() == "slice-offset") {
        uint8_t* block = job.starts[0].parameters.bytes;
        const uint32_t moved = get32(block, H264_SLC_LOCATION) + 1;
        std::memcpy(block + H264_SLC_LOCATION, &moved, 4);
        videoInjectedBreak().clear();
    }
    std::vector<Slice> slices(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* block = job.starts[i].parameters.bytes;
        if (i > 0) {
            Parameters q;
            if (!readParameters(block, &q, fault)) return false;
            if (q.wmb != p.wmb || q.hmb != p.hmb || q.fieldPic != p.fieldPic || q.bottom != p.bottom ||
                q.cabac != p.cabac)
                return fault("slice " + std::to_string(i) + ": its block describes another picture than slice 0's");
        }
        if (!readSlice(job, uint32_t(i), block, bitstream, &slices[i], fault)) return false;
    }

    // The references the slices use.
    H264RefListTable table;
    std::memcpy(&table, lists.bytes, sizeof table);
    bool usesP = false, usesB = false;
    for (const Slice& s : slices) {
        usesP |= s.type == 0 || s.type == 3;
        usesB |= s.type == 1;
    }
    if (videoInjectedBreak() == "reference" && (usesP || usesB) && table.lists[usesP ? 0 : 1][0].entry != 0xFF) {
        const uint32_t slot = table.lists[usesP ? 0 : 1][0].position & 0x7F;
        broken.addressWrites[header + (H264_HDR_REFERENCES + 2 * (slot & 15)) * 4] = target;
        videoInjectedBreak().clear();
    }
    if (usesP && !checkList(job, header, table, 0, p.fieldPic, fault)) return false;
    if (usesB &&
        (!checkList(job, header, table, 1, p.fieldPic, fault) || !checkList(job, header, table, 2, p.fieldPic, fault)))
        return false;

    std::string why;
    LibavDecoder* d = libavDecoder(AV_CODEC_ID_H264, job.fd,
                                   job.starts[0].program.bytes ? job.starts[0].program.base() : nullptr, &why);
    if (!d) return fault.engineLimit(why);
    // The adaptive frame/field flag of the sequence shows only in frame
    // pictures; a field keeps what the frames before it said.
    if (!p.fieldPic) d->mbAdaptive = p.mbaff;

    std::vector<uint8_t> stream;
    sequenceSet(p, d->mbAdaptive, &stream);
    pictureSet(p, slices[0].pps, &stream);
    for (size_t i = 1; i < n; ++i)
        if (slices[i].pps != slices[0].pps) pictureSet(p, slices[i].pps, &stream);
    for (const Slice& s : slices) {
        static constexpr uint8_t kStart[3] = {0, 0, 1};
        stream.insert(stream.end(), kStart, kStart + 3);
        stream.insert(stream.end(), s.nal, s.nal + s.bytes);
    }
    bool newBuffer = false;
    if (!libavDecode(d, std::move(stream), &newBuffer, &why)) return fault(why);
    // A frame or a first field gets a buffer of its own; a second field is
    // decoded into its first field's.
    if (!newBuffer && !p.fieldPic) return fault("the library decoded no picture from the slices");
    const AVFrame* f = d->current;
    if (!f->data[0] || f->format != AV_PIX_FMT_YUV420P)
        return fault("the library decoded no 8-bit 4:2:0 picture (format " + std::to_string(f->format) + ")");

    VideoPlanes planes;
    for (uint32_t c = 0; c < 3; ++c) {
        planes.plane[c] = f->data[c];
        planes.pitch[c] = size_t(f->linesize[c]);
    }
    planes.width = uint32_t(f->width);
    planes.height = uint32_t(f->height);
    const uint32_t fieldRows = p.fieldPic ? (p.bottom ? 2 : 1) : 0;
    if (!writeNv12Surface(target, 16 * p.wmb, 16 * p.hmb, p.tiled, planes, fieldRows, "picture header word 128", fault))
        return false;
    VideoPictureRecord* r = videoPictureRecord(target.base(), target.size + target.offset, true);
    // A frame, or the first field of a frame, replaces what the surface held.
    if (newBuffer) r->written[0] = r->written[1] = false;
    if (!p.fieldPic || !p.bottom) {
        r->order[0] = p.orderTop;
        r->written[0] = true;
    }
    if (!p.fieldPic || p.bottom) {
        r->order[1] = p.orderBottom;
        r->written[1] = true;
    }
    return true;
}

}  // namespace simgpu
