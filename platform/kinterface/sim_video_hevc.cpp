// HEVC pictures of the decode engine (sim_video_decode.h).
//
// The HEVC decode device hands the engine one picture descriptor a
// picture, in the slot's command allocation (the engine starts at its
// dword 160, the descriptor's own address): the picture's sizes, block
// sizes, coding tools and slice-header syntax words, the current order
// count, the addresses of the initial reference list table, the tile
// table, the scaling lists, the output surface and the sixteen reference
// slots; and one fetch of the bitstream from the first slice on, every
// slice NAL unit behind its start code. From the descriptor the engine
// writes a video, a sequence and a picture parameter set in the standard
// syntax, puts them before the fetched slices and decodes the picture with
// libavcodec (one decoder for each decode device, in submission order, so
// the library's references are the pictures decoded before). The picture
// the library decoded into is written into the output surface: NV12 for
// 8-bit pictures, P010 (the sample in the upper bits of 16) for 10-bit.
//
// Words the descriptor does not carry cannot be rebuilt exactly: the
// profile and level (Main or Main 10, level 6.2), the frame cropping, the
// sequence's buffering and reordering counts (the engine takes whichever
// frame the library decodes into, so output order does not matter), and
// the short-term reference picture sets and long-term pictures of the
// sequence parameter set: a stream whose slices name sets of the sequence
// (word 15 counts them) or long-term pictures of the sequence is not
// decoded (an engine limit, the surface left as it was). Slices that carry
// their sets in their own headers, as the common encoders write them,
// decode as they are.
//
// Cross-checks: each entry of the initial reference lists must name a
// reference slot whose surface holds the picture of the entry's order
// count, as the engine recorded it when it wrote the surface; the slices'
// order counts must be the descriptor's; the fetch must be the bitstream
// the descriptor names, its length the descriptor's stream bytes; the
// library must take the rebuilt stream. Otherwise the picture stops with a
// message naming the field.
//
// VANTA_SIM_VIDEO_BREAK=hevc-reference points reference slot 0 of the
// first picture with references at that picture's own output surface
// (once), for the tests.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Server/vpm/Video/vpm_hevc_engine_blocks.h"
#include "platform/kinterface/sim_video_bits.h"
#include "platform/kinterface/sim_video_decode.h"
#include "platform/kinterface/sim_video_libav.h"

namespace simgpu {

namespace {

uint32_t field(uint32_t word, uint32_t lo, uint32_t bits) { return (word >> lo) & ((1u << bits) - 1); }
int32_t signedField(uint32_t word, uint32_t lo, uint32_t bits) {
    const uint32_t v = field(word, lo, bits);
    return v & (1u << (bits - 1)) ? int32_t(v) - int32_t(1u << bits) : int32_t(v);
}
std::string word(uint32_t w) { return "descriptor word " + std::to_string(w); }

// The descriptor's words the parameter sets are rebuilt from.
struct Sequence {
    uint32_t width = 0, height = 0, chroma = 1, depthY = 8, depthC = 8;
    uint32_t minCbLog2 = 3, ctbLog2 = 4, minTbLog2 = 2, maxTbLog2 = 5, depthInter = 0, depthIntra = 0;
    bool pcm = false, tmvp = false, amp = false, sao = false, strongIntra = false, scaling = false;
    uint32_t pcmMinLog2 = 3, pcmMaxLog2 = 3, pcmDepthY = 8, pcmDepthC = 8;
    bool pcmNoFilter = false, longTerm = false, separatePlanes = false;
    uint32_t log2PocLsb = 4, shortTermSets = 0, longTermSps = 0;
};

struct Picture {
    bool constrained = false, weighted = false, bipred = false, tiles = false, tilesFilter = false;
    uint32_t cuQpDepth = 0, mergeLevel = 0;
    bool transformSkip = false, cuQpDelta = false, bypass = false, sync = false, dependent = false, signHiding = false;
    uint32_t extraBits = 0;
    bool listsModification = false, cabacInit = false, deblockOverride = false, deblockOff = false;
    bool slicesFilter = false, headerExtension = false, outputFlag = false, sliceChromaOffsets = false;
    int32_t initQp = 0, cb = 0, cr = 0, beta = 0, tc = 0;
    uint32_t l0 = 0, l1 = 0, columns = 1, rows = 1;
    std::vector<uint32_t> columnWidths, rowHeights;  // in CTBs, all but the last
    bool irap = false, idr = false;
    int32_t order = 0;
    bool tiled = false;
    uint32_t sliceAddressBits = 0;
};

bool readDescriptor(const uint32_t* d, Sequence* s, Picture* p, VideoFault& fault) {
    const uint32_t size = d[HEVC_DSC_SIZE_FORMAT], blocks = d[HEVC_DSC_BLOCK_SIZES];
    const uint32_t tools = d[HEVC_DSC_PICTURE_TOOLS], syntax = d[HEVC_DSC_SLICE_SYNTAX];
    const uint32_t syntax2 = d[HEVC_DSC_SLICE_SYNTAX2], offsets = d[HEVC_DSC_OFFSETS];
    const uint32_t filter = d[HEVC_DSC_FILTER], picture = d[HEVC_DSC_PICTURE_SIZE];
    s->width = field(picture, 0, 15) + 1;
    s->height = field(picture, 16, 15) + 1;
    s->depthY = field(size, 20, 3) + 8;
    s->depthC = field(size, 23, 3) + 8;
    s->chroma = field(size, 26, 2);
    s->pcm = field(size, 28, 1);
    s->tmvp = field(size, 29, 1);
    s->amp = field(size, 30, 1);
    s->minCbLog2 = field(blocks, 0, 3);
    s->ctbLog2 = field(blocks, 3, 3);
    s->minTbLog2 = field(blocks, 6, 3);
    s->maxTbLog2 = field(blocks, 9, 3);
    s->depthInter = field(blocks, 12, 3);
    s->depthIntra = field(blocks, 15, 3);
    s->pcmMinLog2 = field(blocks, 18, 3);
    s->pcmMaxLog2 = field(blocks, 21, 3);
    s->pcmDepthY = field(blocks, 24, 4);
    s->pcmDepthC = field(blocks, 28, 4);
    s->separatePlanes = field(syntax, 18, 1);
    s->log2PocLsb = field(syntax, 19, 4) + 4;
    s->shortTermSets = field(syntax, 6, 7);
    s->longTerm = field(syntax, 30, 1);
    s->longTermSps = field(syntax2, 0, 6);
    s->sao = field(filter, 18, 1);
    s->strongIntra = field(filter, 3, 1);
    s->scaling = field(filter, 6, 1);
    s->pcmNoFilter = field(filter, 17, 1);

    p->constrained = field(tools, 0, 1);
    p->weighted = field(tools, 1, 1);
    p->bipred = field(tools, 2, 1);
    p->tiles = field(tools, 3, 1);
    p->tilesFilter = field(tools, 4, 1);
    p->cuQpDepth = field(tools, 5, 3);
    p->mergeLevel = field(tools, 8, 4);
    p->transformSkip = field(tools, 19, 1);
    p->cuQpDelta = field(tools, 20, 1);
    p->bypass = field(tools, 28, 1);
    p->sync = field(tools, 29, 1);
    p->dependent = field(tools, 30, 1);
    p->signHiding = field(tools, 31, 1);
    p->irap = field(syntax, 0, 1);
    p->idr = field(syntax, 1, 1);
    p->extraBits = field(syntax, 3, 3);
    p->sliceAddressBits = field(syntax, 13, 5);
    p->listsModification = field(syntax2, 10, 1);
    p->cabacInit = field(syntax2, 14, 1);
    p->initQp = signedField(syntax2, 19, 7) - 26;
    p->deblockOverride = field(syntax2, 26, 1);
    p->deblockOff = field(syntax2, 27, 1);
    p->slicesFilter = field(syntax2, 28, 1);
    p->headerExtension = field(syntax2, 31, 1);
    p->cb = signedField(offsets, 0, 5);
    p->cr = signedField(offsets, 5, 5);
    p->beta = signedField(offsets, 10, 4);
    p->tc = signedField(offsets, 14, 4);
    p->outputFlag = field(offsets, 18, 1);
    p->l0 = field(offsets, 19, 4);
    p->l1 = field(offsets, 23, 4);
    p->sliceChromaOffsets = field(offsets, 27, 1);
    p->columns = field(d[HEVC_DSC_TILES], 0, 5);
    p->rows = field(d[HEVC_DSC_TILES], 5, 5);
    p->order = int32_t(d[HEVC_DSC_CURRENT_POC]);
    p->tiled = field(d[HEVC_DSC_CONTROL], 31, 1);

    // What the standard allows (Main and Main 10 here).
    if (s->chroma != 1 || field(syntax2, 17, 2) != s->chroma)
        return fault(word(HEVC_DSC_SIZE_FORMAT) + ": chroma format " + std::to_string(s->chroma) + ", word 16 says " +
                     std::to_string(field(syntax2, 17, 2)));
    if (s->depthY > 10 || s->depthC > 10 || s->depthY != s->depthC ||
        field(d[HEVC_DSC_BIT_DEPTH], 0, 2) != s->depthY - 8 || field(d[HEVC_DSC_BIT_DEPTH], 2, 2) != s->depthC - 8)
        return fault(word(HEVC_DSC_SIZE_FORMAT) + ": bit depths " + std::to_string(s->depthY) + " and " +
                     std::to_string(s->depthC) + " (word 30 says " +
                     std::to_string(field(d[HEVC_DSC_BIT_DEPTH], 0, 2) + 8) + ")");
    if (s->minCbLog2 < 3 || s->ctbLog2 < 4 || s->ctbLog2 > 6 || s->minCbLog2 > s->ctbLog2)
        return fault(word(HEVC_DSC_BLOCK_SIZES) + ": coding blocks of " + std::to_string(1u << s->minCbLog2) + " to " +
                     std::to_string(1u << s->ctbLog2) + " samples");
    if (s->minTbLog2 < 2 || s->maxTbLog2 > 5 || s->minTbLog2 > s->maxTbLog2 || s->minTbLog2 >= s->minCbLog2)
        return fault(word(HEVC_DSC_BLOCK_SIZES) + ": transform blocks of " + std::to_string(1u << s->minTbLog2) +
                     " to " + std::to_string(1u << s->maxTbLog2) + " samples");
    if (s->width % (1u << s->minCbLog2) || s->height % (1u << s->minCbLog2))
        return fault(word(HEVC_DSC_PICTURE_SIZE) + ": a picture of " + std::to_string(s->width) + "x" +
                     std::to_string(s->height) + " samples is not whole coding blocks");
    if (field(d[HEVC_DSC_SIZE_FORMAT], 0, 10) + 1 != (s->width + 7) / 8 ||
        field(d[HEVC_DSC_SIZE_FORMAT], 10, 10) + 1 != (s->height + 7) / 8)
        return fault(word(HEVC_DSC_SIZE_FORMAT) + ": the picture's size in 8-sample units differs from word 23's");
    if (s->pcm && (s->pcmMinLog2 < 3 || s->pcmMaxLog2 > 5 || s->pcmMinLog2 > s->pcmMaxLog2 ||
                   s->pcmDepthY > s->depthY || s->pcmDepthC > s->depthC || !s->pcmDepthY || !s->pcmDepthC))
        return fault(word(HEVC_DSC_BLOCK_SIZES) + ": PCM blocks or sample depths the standard does not allow");
    if (p->initQp < -26 - 6 * int32_t(s->depthY - 8) || p->initQp > 25)
        return fault(word(HEVC_DSC_SLICE_SYNTAX2) + ": initial quantiser " + std::to_string(p->initQp + 26));
    if (p->cb < -12 || p->cb > 12 || p->cr < -12 || p->cr > 12)
        return fault(word(HEVC_DSC_OFFSETS) + ": chroma quantiser offsets " + std::to_string(p->cb) + ", " +
                     std::to_string(p->cr));
    if (p->mergeLevel + 2 > s->ctbLog2)
        return fault(word(HEVC_DSC_PICTURE_TOOLS) + ": parallel merge level " + std::to_string(p->mergeLevel + 2));
    if (p->cuQpDepth > s->ctbLog2 - s->minCbLog2)
        return fault(word(HEVC_DSC_PICTURE_TOOLS) + ": quantiser group depth " + std::to_string(p->cuQpDepth));
    if (s->log2PocLsb > 16) return fault(word(HEVC_DSC_SLICE_SYNTAX) + ": an order count of more than 16 bits");
    if (s->longTermSps > 32)
        return fault(word(HEVC_DSC_SLICE_SYNTAX2) + ": " + std::to_string(s->longTermSps) + " long-term pictures");
    const uint32_t ctb = 1u << s->ctbLog2;
    const uint32_t widthCtbs = (s->width + ctb - 1) / ctb, heightCtbs = (s->height + ctb - 1) / ctb;
    uint32_t addressBits = 0;
    while ((1ull << addressBits) < uint64_t(widthCtbs) * heightCtbs) ++addressBits;
    if (p->sliceAddressBits != addressBits)
        return fault(word(HEVC_DSC_SLICE_SYNTAX) + ": slice addresses of " + std::to_string(p->sliceAddressBits) +
                     " bits for " + std::to_string(widthCtbs * heightCtbs) + " coding tree blocks");
    if (!p->tiles && (p->columns != 1 || p->rows != 1))
        return fault(word(HEVC_DSC_TILES) + ": tile columns and rows without tiles");
    if (p->tiles && (p->columns == 0 || p->rows == 0 || p->columns > widthCtbs || p->rows > heightCtbs ||
                     p->columns > HEVC_TILE_COLUMNS || p->rows > HEVC_TILE_ROWS || p->columns * p->rows < 2))
        return fault(word(HEVC_DSC_TILES) + ": " + std::to_string(p->columns) + " tile columns and " +
                     std::to_string(p->rows) + " rows");
    return true;
}

// The tile table's column and row ends (luma samples, the last the
// picture's size) turned back into widths in coding tree blocks.
bool readTiles(const HevcTileTable& t, const Sequence& s, Picture* p, VideoFault& fault) {
    auto sizes = [&](const uint16_t* ends, uint32_t n, uint32_t samples, const char* what, std::vector<uint32_t>* out) {
        uint32_t before = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t end = k + 1 == n ? samples : ends[k];
            if (end <= before || (k + 1 < n && (end - before) % (1u << s.ctbLog2)) || end > samples ||
                (k + 1 == n && ends[k] != samples))
                return fault(std::string("tile table ") + what + " " + std::to_string(k) + ": end " +
                             std::to_string(ends[k]) + " after " + std::to_string(before) + " of " +
                             std::to_string(samples) + " samples");
            if (k + 1 < n) out->push_back((end - before) >> s.ctbLog2);
            before = end;
        }
        return true;
    };
    return sizes(t.columnEnd, p->columns, s.width, "column", &p->columnWidths) &&
           sizes(t.rowEnd, p->rows, s.height, "row", &p->rowHeights);
}

void profileTierLevel(BitWriter& b, const Sequence& s) {
    const uint32_t profile = s.depthY > 8 ? 2 : 1;  // Main 10, Main
    b.bits(0, 2);                                   // general_profile_space
    b.bit(0);                                       // general_tier_flag
    b.bits(profile, 5);
    for (uint32_t k = 0; k < 32; ++k) b.bit(k == profile || (profile == 1 && k == 2));
    b.bit(1);  // general_progressive_source_flag
    b.bit(0);  // general_interlaced_source_flag
    b.bit(0);  // general_non_packed_constraint_flag
    b.bit(1);  // general_frame_only_constraint_flag
    b.bits(0, 32);
    b.bits(0, 11);   // the reserved 43 bits
    b.bit(0);        // general_inbld_flag
    b.bits(186, 8);  // level 6.2
}

constexpr uint32_t kBuffering = 16;  // every picture the library may keep

void videoSet(const Sequence& s, std::vector<uint8_t>* out) {
    BitWriter b;
    b.bits(0, 4);  // vps_video_parameter_set_id
    b.bit(1);      // vps_base_layer_internal_flag
    b.bit(1);      // vps_base_layer_available_flag
    b.bits(0, 6);  // vps_max_layers_minus1
    b.bits(0, 3);  // vps_max_sub_layers_minus1
    b.bit(1);      // vps_temporal_id_nesting_flag
    b.bits(0xFFFF, 16);
    profileTierLevel(b, s);
    b.bit(1);  // vps_sub_layer_ordering_info_present_flag
    b.ue(kBuffering - 1);
    b.ue(0);       // vps_max_num_reorder_pics
    b.ue(0);       // vps_max_latency_increase_plus1
    b.bits(0, 6);  // vps_max_layer_id
    b.ue(0);       // vps_num_layer_sets_minus1
    b.bit(0);      // vps_timing_info_present_flag
    b.bit(0);      // vps_extension_flag
    b.nal({32 << 1, 1}, out);
}

// Raster position of coefficient k of an n x n block (n 4 or 8) in the
// up-right diagonal scan.
uint32_t diagonalScan(uint32_t n, uint32_t k) {
    uint32_t at = 0;
    for (uint32_t d = 0; d < 2 * n - 1; ++d)
        for (uint32_t x = 0; x <= d; ++x) {
            const uint32_t y = d - x;  // up and to the right: y falls as x grows
            if (x >= n || y >= n) continue;
            if (at++ == k) return y * n + x;
        }
    return 0;
}

// The scaling lists as the scaling list area holds them (each in raster
// order, the 16x16 and 32x32 DC values after them), written in full in
// their coefficients' coded order.
void scalingLists(BitWriter& b, const DXVA_Qmatrix_HEVC& q) {
    for (uint32_t sizeId = 0; sizeId < 4; ++sizeId)
        for (uint32_t matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            b.bit(1);  // scaling_list_pred_mode_flag
            const uint32_t n = sizeId == 0 ? 16 : 64;
            const uint8_t* list = sizeId == 0   ? q.ucScalingLists0[matrixId]
                                  : sizeId == 1 ? q.ucScalingLists1[matrixId]
                                  : sizeId == 2 ? q.ucScalingLists2[matrixId]
                                                : q.ucScalingLists3[matrixId / 3];
            int32_t next = 8;
            if (sizeId > 1) {
                const uint8_t dc =
                    sizeId == 2 ? q.ucScalingListDCCoefSizeID2[matrixId] : q.ucScalingListDCCoefSizeID3[matrixId / 3];
                b.se(int32_t(dc) - 8);
                next = dc;
            }
            for (uint32_t k = 0; k < n; ++k) {
                const int32_t coefficient = list[diagonalScan(n == 16 ? 4 : 8, k)];
                int32_t delta = coefficient - next;
                if (delta > 127) delta -= 256;
                if (delta < -128) delta += 256;
                b.se(delta);
                next = coefficient;
            }
        }
}

void sequenceSet(const Sequence& s, const DXVA_Qmatrix_HEVC* q, std::vector<uint8_t>* out) {
    BitWriter b;
    b.bits(0, 4);  // sps_video_parameter_set_id
    b.bits(0, 3);  // sps_max_sub_layers_minus1
    b.bit(1);      // sps_temporal_id_nesting_flag
    profileTierLevel(b, s);
    b.ue(0);  // sps_seq_parameter_set_id
    b.ue(s.chroma);
    b.ue(s.width);
    b.ue(s.height);
    b.bit(0);  // conformance_window_flag
    b.ue(s.depthY - 8);
    b.ue(s.depthC - 8);
    b.ue(s.log2PocLsb - 4);
    b.bit(1);  // sps_sub_layer_ordering_info_present_flag
    b.ue(kBuffering - 1);
    b.ue(0);  // sps_max_num_reorder_pics
    b.ue(0);  // sps_max_latency_increase_plus1
    b.ue(s.minCbLog2 - 3);
    b.ue(s.ctbLog2 - s.minCbLog2);
    b.ue(s.minTbLog2 - 2);
    b.ue(s.maxTbLog2 - s.minTbLog2);
    b.ue(s.depthInter);
    b.ue(s.depthIntra);
    b.bit(s.scaling);
    if (s.scaling) {
        b.bit(1);  // sps_scaling_list_data_present_flag
        scalingLists(b, *q);
    }
    b.bit(s.amp);
    b.bit(s.sao);
    b.bit(s.pcm);
    if (s.pcm) {
        b.bits(s.pcmDepthY - 1, 4);
        b.bits(s.pcmDepthC - 1, 4);
        b.ue(s.pcmMinLog2 - 3);
        b.ue(s.pcmMaxLog2 - s.pcmMinLog2);
        b.bit(s.pcmNoFilter);
    }
    b.ue(0);  // num_short_term_ref_pic_sets: the slices carry theirs
    b.bit(s.longTerm);
    if (s.longTerm) b.ue(0);  // num_long_term_ref_pics_sps
    b.bit(s.tmvp);
    b.bit(s.strongIntra);
    b.bit(0);  // vui_parameters_present_flag
    b.bit(0);  // sps_extension_present_flag
    b.nal({33 << 1, 1}, out);
}

void pictureSet(const Picture& p, uint32_t id, std::vector<uint8_t>* out) {
    BitWriter b;
    b.ue(id);
    b.ue(0);  // pps_seq_parameter_set_id
    b.bit(p.dependent);
    b.bit(p.outputFlag);
    b.bits(p.extraBits, 3);
    b.bit(p.signHiding);
    b.bit(p.cabacInit);
    b.ue(p.l0);
    b.ue(p.l1);
    b.se(p.initQp);
    b.bit(p.constrained);
    b.bit(p.transformSkip);
    b.bit(p.cuQpDelta);
    if (p.cuQpDelta) b.ue(p.cuQpDepth);
    b.se(p.cb);
    b.se(p.cr);
    b.bit(p.sliceChromaOffsets);
    b.bit(p.weighted);
    b.bit(p.bipred);
    b.bit(p.bypass);
    b.bit(p.tiles);
    b.bit(p.sync);
    if (p.tiles) {
        b.ue(p.columns - 1);
        b.ue(p.rows - 1);
        b.bit(0);  // uniform_spacing_flag: the sizes as the tile table gives them
        for (uint32_t w : p.columnWidths) b.ue(w - 1);
        for (uint32_t h : p.rowHeights) b.ue(h - 1);
        b.bit(p.tilesFilter);
    }
    b.bit(p.slicesFilter);
    b.bit(1);  // deblocking_filter_control_present_flag
    b.bit(p.deblockOverride);
    b.bit(p.deblockOff);
    if (!p.deblockOff) {
        b.se(p.beta);
        b.se(p.tc);
    }
    b.bit(0);  // pps_scaling_list_data_present_flag: the sequence's lists
    b.bit(p.listsModification);
    b.ue(p.mergeLevel);
    b.bit(p.headerExtension);
    b.bit(0);  // pps_extension_present_flag
    b.nal({34 << 1, 1}, out);
}

// A fetched slice segment NAL unit (without its start code).
struct Slice {
    const uint8_t* nal = nullptr;
    size_t bytes = 0;
    uint32_t type = 0;  // nal_unit_type
    uint32_t pps = 0;
};

// The slice segments of the fetched bytes; false with the fault when the
// bytes hold anything else.
bool splitSlices(const uint8_t* p, size_t n, std::vector<Slice>* out, VideoFault& fault) {
    std::vector<size_t> starts;  // of each NAL unit's payload
    for (size_t i = 0; i + 3 <= n; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    if (starts.empty() || starts[0] > 4) return fault("the fetched bitstream does not begin with a start code");
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : n;
        while (end > starts[k] && p[end - 1] == 0) --end;  // trailing zeros and the next start code's zero
        Slice s;
        s.nal = p + starts[k];
        s.bytes = end - starts[k];
        const std::string name = "slice " + std::to_string(out->size());
        if (s.bytes < 3) return fault(name + ": no slice NAL unit behind its start code");
        s.type = (s.nal[0] >> 1) & 0x3F;
        if (!(s.type <= 9 || (s.type >= 16 && s.type <= 21)))
            return fault(name + ": the fetched NAL unit is of type " + std::to_string(s.type) + ", not a slice");
        if ((s.nal[1] >> 3) != 0 || (s.nal[1] & 7) == 0)
            return fault(name + ": a NAL unit of another layer or temporal id 0");
        out->push_back(s);
    }
    return true;
}

// Reads the slice segment header up to the short-term set choice and
// checks it against the descriptor.
bool readSliceHeader(const Sequence& sq, const Picture& p, uint32_t i, Slice* s, VideoFault& fault) {
    const std::string name = "slice " + std::to_string(i);
    BitReader r(s->nal + 2, s->bytes - 2);
    const uint32_t firstInPicture = r.bit();
    if ((i == 0) != (firstInPicture == 1))
        return fault(name + ": first_slice_segment_in_pic_flag " + std::to_string(firstInPicture));
    const bool irap = s->type >= 16, idr = s->type == 19 || s->type == 20;
    if (irap != p.irap || idr != p.idr)
        return fault(name + ": a NAL unit of type " + std::to_string(s->type) + ", " + word(HEVC_DSC_SLICE_SYNTAX) +
                     " says " + (p.irap ? "" : "not ") + "a random access point, " + (p.idr ? "" : "not ") +
                     "an IDR picture");
    if (irap) r.bit();  // no_output_of_prior_pics_flag
    s->pps = r.ue();
    if (s->pps > 63) return fault(name + ": picture parameter set " + std::to_string(s->pps));
    bool dependentSegment = false;
    if (!firstInPicture) {
        if (p.dependent) dependentSegment = r.bit();
        r.bits(p.sliceAddressBits);
    }
    if (!dependentSegment) {
        r.bits(p.extraBits);
        const uint32_t type = r.ue();
        if (type > 2) return fault(name + ": slice type " + std::to_string(type));
        if (p.outputFlag) r.bit();
        if (sq.separatePlanes) r.bits(2);
        if (!idr) {
            const uint32_t lsb = r.bits(sq.log2PocLsb);
            const uint32_t want = uint32_t(p.order) & ((1u << sq.log2PocLsb) - 1);
            if (!r.over && lsb != want)
                return fault(name + ": the slice's order count bits are " + std::to_string(lsb) + ", " +
                             word(HEVC_DSC_CURRENT_POC) + " (" + std::to_string(p.order) + ") gives " +
                             std::to_string(want));
            const uint32_t fromSequence = r.bit();
            if (fromSequence && sq.shortTermSets == 0)
                return fault(name + ": the slice names a short-term set of the sequence, " +
                             word(HEVC_DSC_SLICE_SYNTAX) + " counts none");
            if (fromSequence)
                return fault.engineLimit(name + ": a short-term set of the sequence (" + word(HEVC_DSC_SLICE_SYNTAX) +
                                         " counts " + std::to_string(sq.shortTermSets) +
                                         "; the sets themselves are not in the engine's words)");
        }
    }
    if (r.over) return fault(name + ": the slice header is cut short");
    return true;
}

// The reference checks of the initial lists: every used entry must name a
// reference slot whose surface the engine wrote with the entry's order
// count (list 1 entries through the list 0 position of their picture).
bool checkLists(const VideoDecodeJob& job, const uint8_t* d, const HevcRefListTable& t, VideoFault& fault) {
    auto check = [&](const char* list, uint32_t k, uint32_t slot, int32_t order) {
        const std::string name = std::string("reference list table, ") + list + " entry " + std::to_string(k);
        if (slot >= HEVC_REFERENCE_SLOTS) return fault(name + ": reference slot " + std::to_string(slot));
        const uint32_t w = HEVC_DSC_REFERENCES + 2 * slot;
        VideoSpan surface;
        if (!job.addressAt(d + w * 4, &surface))
            return fault(name + ": " + word(w) + " (reference slot " + std::to_string(slot) +
                         ") holds no surface address");
        const std::string where = name + " (reference slot " + std::to_string(slot) + ", " + word(w) + ")";
        const VideoPictureRecord* r = videoPictureRecord(surface.base(), surface.size + surface.offset, false);
        if (!r || !r->written[0]) return fault(where + ": the surface holds no picture the engine decoded");
        if (r->order[0] != order)
            return fault(where + ": the surface holds the picture of order count " + std::to_string(r->order[0]) +
                         ", the entry names " + std::to_string(order));
        return true;
    };
    for (uint32_t k = 0; k < 15 && t.l0Entry[k]; ++k)
        if (!check("list 0", k, k, t.l0OrderCount[k])) return false;
    for (uint32_t k = 0; k < 15 && t.l1Entry[k]; ++k)
        if (!check("list 1", k, (t.l1Entry[k] >> 8) & 0xFF, t.l1OrderCount[k])) return false;
    return true;
}

}  // namespace

bool decodeHevcPicture(const VideoDecodeJob& givenJob, VideoFault& fault) {
    VideoDecodeJob broken;
    const bool injecting = videoInjectedBreak() == "hevc-reference";
    if (injecting) broken = givenJob;
    const VideoDecodeJob& job = injecting ? broken : givenJob;
    if (job.starts.size() != 1 || job.fetches.size() != 1)
        return fault(std::to_string(job.starts.size()) + " engine starts and " + std::to_string(job.fetches.size()) +
                     " bitstream fetches for one picture");
    const VideoSpan& start = job.descriptor;
    if (start.offset != HEVC_COMMAND_PARAMETER || start.size < HEVC_COMMAND_BYTES - HEVC_COMMAND_PARAMETER)
        return fault("engine start 0: the parameter address is byte " + std::to_string(start.offset) +
                     " of an allocation, not the descriptor's dword 160");
    const uint8_t* d = start.base();
    uint32_t words[HEVC_DESCRIPTOR_DWORDS];
    std::memcpy(words, d, sizeof words);
    VideoSpan self;
    if (!job.addressAt(d + HEVC_DSC_SELF * 4, &self) || self.bytes != start.bytes - HEVC_COMMAND_PARAMETER)
        return fault(word(HEVC_DSC_SELF) + ": not the descriptor's own address");

    Sequence sq;
    Picture p;
    if (!readDescriptor(words, &sq, &p, fault)) return false;
    if (sq.longTerm && sq.longTermSps)
        return fault.engineLimit(word(HEVC_DSC_SLICE_SYNTAX2) + ": " + std::to_string(sq.longTermSps) +
                                 " long-term pictures of the sequence (their order counts are not in the engine's "
                                 "words)");

    VideoSpan bitstream, target, lists, tiles, qmatrix;
    if (!job.addressAt(d + HEVC_DSC_BITSTREAM * 4, &bitstream))
        return fault(word(HEVC_DSC_BITSTREAM) + ": no bitstream address");
    if (!job.addressAt(d + HEVC_DSC_CURRENT * 4, &target))
        return fault(word(HEVC_DSC_CURRENT) + ": no output surface address");
    if (!job.addressAt(d + HEVC_DSC_REF_LIST * 4, &lists) || lists.size < sizeof(HevcRefListTable))
        return fault(word(HEVC_DSC_REF_LIST) + ": no reference list table");
    if (!job.addressAt(d + HEVC_DSC_TILE_TABLE * 4, &tiles) || tiles.size < sizeof(HevcTileTable))
        return fault(word(HEVC_DSC_TILE_TABLE) + ": no tile table");
    if (sq.scaling && (!job.addressAt(d + HEVC_DSC_QMATRIX * 4, &qmatrix) || qmatrix.size < sizeof(DXVA_Qmatrix_HEVC)))
        return fault(word(HEVC_DSC_QMATRIX) + ": scaling lists on, no scaling list area");

    const VideoDecodeJob::Fetch& f = job.fetches[0];
    if (f.at.base() != bitstream.base() || f.at.offset != bitstream.offset)
        return fault("bitstream fetch: it reads byte " + std::to_string(f.at.offset) + " of its allocation, " +
                     word(HEVC_DSC_BITSTREAM) + " names byte " + std::to_string(bitstream.offset) +
                     (f.at.base() != bitstream.base() ? " of another allocation" : ""));
    const uint32_t streamBytes = words[HEVC_DSC_STREAM_BYTES] >> 8;
    if (f.bytes != streamBytes || streamBytes < 2)
        return fault("bitstream fetch: " + std::to_string(f.bytes) + " bytes, " + word(HEVC_DSC_STREAM_BYTES) +
                     " says " + std::to_string(streamBytes));

    if (p.tiles) {
        HevcTileTable table;
        std::memcpy(&table, tiles.bytes, sizeof table);
        if (!readTiles(table, sq, &p, fault)) return false;
    }
    // The fetch reads one byte past the stream.
    std::vector<Slice> slices;
    if (!splitSlices(f.at.bytes, f.bytes - 1, &slices, fault)) return false;
    for (size_t i = 0; i < slices.size(); ++i)
        if (!readSliceHeader(sq, p, uint32_t(i), &slices[i], fault)) return false;

    HevcRefListTable table;
    std::memcpy(&table, lists.bytes, sizeof table);
    if (injecting && table.l0Entry[0]) {
        broken.addressWrites[d + HEVC_DSC_REFERENCES * 4] = target;
        videoInjectedBreak().clear();
    }
    if (!checkLists(job, d, table, fault)) return false;

    std::string why;
    LibavDecoder* dec = libavDecoder(AV_CODEC_ID_HEVC, job.fd,
                                     job.starts[0].program.bytes ? job.starts[0].program.base() : nullptr, &why);
    if (!dec) return fault.engineLimit(why);

    DXVA_Qmatrix_HEVC q{};
    if (sq.scaling) {
        std::memcpy(&q, qmatrix.bytes, sizeof q);
        const uint8_t* bytes = qmatrix.bytes;
        for (size_t k = 0; k < sizeof q; ++k)
            if (bytes[k] == 0 && !(k >= offsetof(DXVA_Qmatrix_HEVC, ucScalingLists3) + 64 &&
                                   k < offsetof(DXVA_Qmatrix_HEVC, ucScalingListDCCoefSizeID2)))
                return fault("scaling list area byte " + std::to_string(k) + ": a zero scaling step");
    }
    std::vector<uint8_t> stream;
    videoSet(sq, &stream);
    sequenceSet(sq, &q, &stream);
    std::vector<uint32_t> setsWritten;
    for (const Slice& s : slices)
        if (std::find(setsWritten.begin(), setsWritten.end(), s.pps) == setsWritten.end()) {
            pictureSet(p, s.pps, &stream);
            setsWritten.push_back(s.pps);
        }
    for (const Slice& s : slices) {
        static constexpr uint8_t kStart[3] = {0, 0, 1};
        stream.insert(stream.end(), kStart, kStart + 3);
        stream.insert(stream.end(), s.nal, s.nal + s.bytes);
    }
    bool newBuffer = false;
    if (!libavDecode(dec, std::move(stream), &newBuffer, &why)) return fault(why);
    if (!newBuffer) return fault("the library decoded no picture from the slices");
    const AVFrame* frame = dec->current;
    const int want = sq.depthY > 8 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    if (!frame->data[0] || frame->format != want)
        return fault("the library decoded no " + std::to_string(sq.depthY) + "-bit 4:2:0 picture (format " +
                     std::to_string(frame->format) + ")");

    VideoPlanes planes = libavPlanes(frame);
    planes.depth = sq.depthY;
    const bool written = writeNv12Surface(target, sq.width, sq.height, p.tiled, planes, 0, "descriptor word 34", fault);
    // The library holds the picture now, which later pictures refer to:
    // the record says so also when the engine cannot write the surface's
    // layout.
    if (written || fault.limit) {
        VideoPictureRecord* r = videoPictureRecord(target.base(), target.size + target.offset, true);
        r->order[0] = r->order[1] = p.order;
        r->written[0] = r->written[1] = true;
    }
    return written;
}

}  // namespace simgpu
