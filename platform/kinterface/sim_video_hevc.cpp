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
// sequence parameter set. Slices that carry their sets in their own
// headers, as the common encoders write them, decode as they are. Where
// the sequence has sets (word 15 counts them) or long-term pictures (word
// 16), the engine does what the chip does, which takes the references
// from its words and not from the slice: every slice header is read to its
// end and written anew with a set of its own in place of the sets it names,
// made from the initial reference lists (the short-term pictures before
// and after the current one and the long-term ones, by their order
// counts, marked used) and from the pictures the library keeps for later
// pictures (those the sets it was given last named whose surfaces still
// hold them, the nearest fifteen, marked unused); the slice data is kept
// byte for byte. A slice's own set predicted from a set of the sequence
// cannot be read past without the sequence's sets (an engine limit), nor
// can a reference the library no longer keeps be decoded (likewise).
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
#include <cstdlib>
#include <functional>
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
        }
    }
    if (r.over) return fault(name + ": the slice header is cut short");
    return true;
}

uint32_t ceilLog2(uint32_t n) {
    uint32_t bits = 0;
    while ((1ull << bits) < n) ++bits;
    return bits;
}

// A reference the initial lists name: its order count and surface.
struct Reference {
    int32_t order = 0;
    VideoSpan surface;
};

// The picture's current reference sets as the initial list 0 holds them:
// the short-term pictures before the current one, those after it, then
// the long-term ones (marked in the entry), repeated until the list is
// full; the first round is the sets.
struct CurrentSets {
    std::vector<Reference> before, after, longTerm;
    size_t count() const { return before.size() + after.size() + longTerm.size(); }
};

bool currentSets(const VideoDecodeJob& job, const uint8_t* d, const HevcRefListTable& t, const Picture& p, bool intra,
                 CurrentSets* out, VideoFault& fault) {
    if (intra) return true;
    std::vector<int32_t> seen;
    for (uint32_t k = 0; k < 15; ++k) {
        // Entry 0 is the first reference's surface index alone (0 for
        // index 0); the later ones carry their position.
        if (k > 0 && t.l0Entry[k] == 0) break;
        const std::string name = "reference list table, list 0 entry " + std::to_string(k);
        if ((t.l0Entry[k] >> 8) != k)
            return fault(name + ": the entry gives position " + std::to_string(t.l0Entry[k] >> 8));
        const int32_t order = t.l0OrderCount[k];
        if (std::find(seen.begin(), seen.end(), order) != seen.end()) break;  // the next round
        seen.push_back(order);
        Reference r;
        r.order = order;
        if (!job.addressAt(d + (HEVC_DSC_REFERENCES + 2 * k) * 4, &r.surface))
            return fault(name + ": " + word(HEVC_DSC_REFERENCES + 2 * k) + " holds no surface address");
        const bool longTerm = t.l0Entry[k] & 0x80;
        if (longTerm) {
            out->longTerm.push_back(r);
        } else if (!out->longTerm.empty()) {
            return fault(name + ": a short-term picture after the long-term ones");
        } else if (order < p.order && out->after.empty()) {
            out->before.push_back(r);
        } else if (order > p.order) {
            out->after.push_back(r);
        } else {
            return fault(name + ": a short-term picture of order count " + std::to_string(order) + " out of place (" +
                         word(HEVC_DSC_CURRENT_POC) + " gives " + std::to_string(p.order) + ")");
        }
    }
    if (out->count() == 0) return fault("reference list table: no reference for a picture that is not intra");
    return true;
}

// The reference picture set the engine writes into the slices in place of
// the one they name: the current sets, and the pictures the library keeps
// for later pictures (used by none of this one's slices).
struct WrittenSet {
    std::vector<std::pair<int32_t, bool>> negative, positive;  // order count, used by the picture
    std::vector<int32_t> longTerm;
    std::vector<LibavDecoder::Held> kept;  // what the library holds after the picture
};

constexpr size_t kHeldLimit = 15;  // pictures a set may name

bool writtenSet(const CurrentSets& c, const Picture& p, const VideoSpan& target, const LibavDecoder& dec,
                WrittenSet* out, VideoFault& fault) {
    auto keep = [&](const VideoSpan& surface, int32_t order) {
        out->kept.push_back({surface.base(), surface.size + surface.offset, order});
    };
    std::vector<int32_t> used;
    for (const auto* set : {&c.before, &c.after, &c.longTerm})
        for (const Reference& r : *set) {
            used.push_back(r.order);
            keep(r.surface, r.order);
            if (!dec.heldKnown) continue;
            bool held = false;
            for (const LibavDecoder::Held& h : dec.held) held = held || h.order == r.order;
            if (!held)
                return fault.engineLimit("the picture of order count " + std::to_string(r.order) +
                                         " is named as a reference, but the library keeps it no longer (the engine "
                                         "kept the " +
                                         std::to_string(kHeldLimit) + " nearest)");
        }
    for (const Reference& r : c.before) out->negative.push_back({r.order, true});
    for (const Reference& r : c.after) out->positive.push_back({r.order, true});
    for (const Reference& r : c.longTerm) out->longTerm.push_back(r.order);
    // The pictures kept beside them: those the library holds whose surface
    // still holds them, the nearest first.
    std::vector<LibavDecoder::Held> others;
    for (const LibavDecoder::Held& h : dec.heldKnown ? dec.held : std::vector<LibavDecoder::Held>{}) {
        if (std::find(used.begin(), used.end(), h.order) != used.end() || h.surface == target.base()) continue;
        const VideoPictureRecord* r = videoPictureRecord(h.surface, h.size, false);
        if (r && r->written[0] && r->order[0] == h.order) others.push_back(h);
    }
    std::stable_sort(others.begin(), others.end(), [&](const LibavDecoder::Held& a, const LibavDecoder::Held& b) {
        return std::abs(int64_t(a.order) - p.order) < std::abs(int64_t(b.order) - p.order);
    });
    for (const LibavDecoder::Held& h : others) {
        if (out->kept.size() >= kHeldLimit) break;
        out->kept.push_back(h);
        (h.order < p.order ? out->negative : out->positive).push_back({h.order, false});
    }
    std::sort(out->negative.begin(), out->negative.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::sort(out->positive.begin(), out->positive.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // Long-term pictures by their order counts' most significant parts,
    // nearest first, as the cycles add up.
    std::sort(out->longTerm.begin(), out->longTerm.end(), std::greater<int32_t>());
    return true;
}

// Reads a slice segment header from the short-term set choice on and
// writes the header anew with `set` in place of the sets it names (in the
// sequence or in itself) and of its long-term pictures; the slice data
// after it is kept byte for byte. `out` stays empty for a dependent slice
// segment, which carries no sets.
bool rewriteSlice(const Sequence& sq, const Picture& p, uint32_t i, const Slice& s, const WrittenSet& set,
                  std::vector<uint8_t>* out, VideoFault& fault) {
    const std::string name = "slice " + std::to_string(i);
    BitReader r(s.nal + 2, s.bytes - 2, s.bytes);
    BitWriter w;
    auto bits = [&](uint32_t n) {
        const uint32_t v = r.bits(n);
        w.bits(v, n);
        return v;
    };
    auto ue = [&]() {
        const uint32_t v = r.ue();
        w.ue(v);
        return v;
    };
    auto se = [&]() {
        const int32_t v = r.se();
        w.se(v);
        return v;
    };
    const uint32_t first = bits(1);
    if (s.type >= 16) bits(1);  // no_output_of_prior_pics_flag
    ue();                       // slice_pic_parameter_set_id
    if (!first) {
        const uint32_t dependent = p.dependent ? bits(1) : 0;
        bits(p.sliceAddressBits);
        if (dependent) return true;
    }
    bits(p.extraBits);
    const uint32_t type = ue();
    if (p.outputFlag) bits(1);
    if (sq.separatePlanes) bits(2);
    const bool idr = s.type == 19 || s.type == 20;
    bool temporal = false;
    if (!idr) {
        bits(sq.log2PocLsb);
        // The sets the slice names, read past.
        if (r.bit()) {
            if (sq.shortTermSets > 1) {
                const uint32_t index = r.bits(ceilLog2(sq.shortTermSets));
                if (index >= sq.shortTermSets)
                    return fault(name + ": short-term set " + std::to_string(index) + " of the sequence, " +
                                 word(HEVC_DSC_SLICE_SYNTAX) + " counts " + std::to_string(sq.shortTermSets));
            }
        } else {
            if (sq.shortTermSets > 0 && r.bit())
                return fault.engineLimit(name +
                                         ": a set of its own predicted from a set of the sequence (whose "
                                         "pictures are not in the engine's words)");
            const uint32_t negative = r.ue(), positive = r.ue();
            if (negative > 16 || positive > 16)
                return fault(name + ": a short-term set of " + std::to_string(negative) + " and " +
                             std::to_string(positive) + " pictures");
            for (uint32_t k = 0; k < negative + positive; ++k) {
                r.ue();
                r.bit();
            }
        }
        if (sq.longTerm) {
            const uint32_t fromSequence = sq.longTermSps ? r.ue() : 0, own = r.ue();
            if (fromSequence > sq.longTermSps || own > 32)
                return fault(name + ": " + std::to_string(fromSequence) + " long-term pictures of the sequence (" +
                             word(HEVC_DSC_SLICE_SYNTAX2) + " counts " + std::to_string(sq.longTermSps) + ") and " +
                             std::to_string(own) + " of its own");
            for (uint32_t k = 0; k < fromSequence + own; ++k) {
                if (k < fromSequence) {
                    const uint32_t index = r.bits(ceilLog2(sq.longTermSps));
                    if (index >= sq.longTermSps)
                        return fault(name + ": long-term picture " + std::to_string(index) + " of the sequence, " +
                                     word(HEVC_DSC_SLICE_SYNTAX2) + " counts " + std::to_string(sq.longTermSps));
                } else {
                    r.bits(sq.log2PocLsb + 1);
                }
                if (r.bit()) r.ue();
            }
        }
        // The set of its own the engine gives it.
        w.bit(0);  // short_term_ref_pic_set_sps_flag
        w.ue(uint32_t(set.negative.size()));
        w.ue(uint32_t(set.positive.size()));
        // Each step between order counts is at most 2^15 in the stream;
        // counts further apart (worked out in 64 bits: they may be any 32-bit
        // values) cannot be written.
        auto step = [&](int64_t from, int64_t to) {
            const int64_t delta = to - from - 1;
            if (delta < 0 || delta > 0x7FFF) {
                return fault(name + ": reference order counts " + std::to_string(from) + " and " + std::to_string(to) +
                             " too far apart for a stream");
            }
            w.ue(uint32_t(delta));
            return true;
        };
        int64_t last = p.order;
        for (const auto& e : set.negative) {
            if (!step(e.first, last)) return false;
            w.bit(e.second);
            last = e.first;
        }
        last = p.order;
        for (const auto& e : set.positive) {
            if (!step(last, e.first)) return false;
            w.bit(e.second);
            last = e.first;
        }
        if (sq.longTerm) {
            const int64_t lsbs = int64_t(1) << sq.log2PocLsb;
            const int64_t msb = int64_t(p.order) - (p.order & (lsbs - 1));
            w.ue(uint32_t(set.longTerm.size()));
            int64_t cycles = 0;
            for (int32_t order : set.longTerm) {
                const int64_t own = (msb - (int64_t(order) - (order & (lsbs - 1)))) / lsbs;
                if (own < cycles)
                    return fault.engineLimit(name + ": a long-term picture of order count " + std::to_string(order) +
                                             " after the current one's");
                w.bits(uint32_t(order & (lsbs - 1)), sq.log2PocLsb);
                w.bit(1);  // used_by_curr_pic_lt_flag
                w.bit(1);  // delta_poc_msb_present_flag
                w.ue(uint32_t(own - cycles));
                cycles = own;
            }
        } else if (!set.longTerm.empty()) {
            return fault(name + ": long-term references, " + word(HEVC_DSC_SLICE_SYNTAX) +
                         " says the sequence has none");
        }
        if (sq.tmvp) temporal = bits(1);
    }
    bool saoLuma = false, saoChroma = false;
    if (sq.sao) {
        saoLuma = bits(1);
        saoChroma = bits(1);
    }
    if (type > 2) return fault(name + ": slice type " + std::to_string(type));
    if (type != 2) {
        const bool b = type == 0;
        uint32_t counts[2] = {p.l0 + 1, b ? p.l1 + 1 : 0};
        if (bits(1)) {  // num_ref_idx_active_override_flag
            counts[0] = ue() + 1;
            if (b) counts[1] = ue() + 1;
        }
        if (counts[0] > 15 || counts[1] > 15) return fault(name + ": more than 15 active references");
        const uint32_t total =
            uint32_t(set.longTerm.size() +
                     std::count_if(set.negative.begin(), set.negative.end(), [](auto& e) { return e.second; }) +
                     std::count_if(set.positive.begin(), set.positive.end(), [](auto& e) { return e.second; }));
        if (p.listsModification && total > 1)
            for (uint32_t l = 0; l < (b ? 2u : 1u); ++l)
                if (bits(1))
                    for (uint32_t k = 0; k < counts[l]; ++k) bits(ceilLog2(total));
        if (b) bits(1);            // mvd_l1_zero_flag
        if (p.cabacInit) bits(1);  // cabac_init_flag
        if (temporal) {
            const uint32_t fromL0 = b ? bits(1) : 1;
            if ((fromL0 && counts[0] > 1) || (!fromL0 && counts[1] > 1)) ue();  // collocated_ref_idx
        }
        if ((p.weighted && type == 1) || (p.bipred && b)) {
            ue();  // luma_log2_weight_denom
            se();  // delta_chroma_log2_weight_denom
            for (uint32_t l = 0; l < (b ? 2u : 1u); ++l) {
                uint32_t luma[15], chroma[15];
                for (uint32_t k = 0; k < counts[l]; ++k) luma[k] = bits(1);
                for (uint32_t k = 0; k < counts[l]; ++k) chroma[k] = bits(1);
                for (uint32_t k = 0; k < counts[l]; ++k) {
                    if (luma[k]) se(), se();
                    if (chroma[k])
                        for (uint32_t j = 0; j < 4; ++j) se();
                }
            }
        }
        ue();  // five_minus_max_num_merge_cand
    }
    se();  // slice_qp_delta
    if (p.sliceChromaOffsets) se(), se();
    bool deblockOff = p.deblockOff;
    if (p.deblockOverride && bits(1)) {
        deblockOff = bits(1);
        if (!deblockOff) se(), se();
    }
    if (p.slicesFilter && (saoLuma || saoChroma || !deblockOff)) bits(1);
    if (p.tiles || p.sync) {
        const uint32_t entries = ue();
        if (entries > 4096) return fault(name + ": " + std::to_string(entries) + " entry points");
        if (entries) {
            const uint32_t length = ue() + 1;
            if (length > 32) return fault(name + ": entry point offsets of " + std::to_string(length) + " bits");
            for (uint32_t k = 0; k < entries; ++k) bits(length);
        }
    }
    if (p.headerExtension) {
        const uint32_t length = ue();
        for (uint32_t k = 0; k < length && !r.over; ++k) bits(8);
    }
    // byte_alignment(): a one, then zeros to the byte.
    if (r.bit() != 1) return fault(name + ": the slice header does not end in its alignment bits");
    while (r.position() % 8)
        if (r.bit()) return fault(name + ": the slice header does not end in its alignment bits");
    if (r.over) return fault(name + ": the slice header is cut short");
    w.bit(1);
    while (!w.aligned()) w.bit(0);
    // Where the slice data begins in the fetched bytes.
    const size_t header = r.position() / 8;
    size_t at = 2, payload = 0;
    for (uint32_t zeros = 0; at < s.bytes && payload < header; ++at) {
        if (zeros >= 2 && s.nal[at] == 3) {
            zeros = 0;
            continue;
        }
        zeros = s.nal[at] == 0 ? zeros + 1 : 0;
        ++payload;
    }
    out->assign(s.nal, s.nal + 2);
    BitWriter::escape(w.take(), out);
    out->insert(out->end(), s.nal + at, s.nal + s.bytes);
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

    // The driver fetches the whole bitstream buffer (from its start, its
    // size and one byte more); the descriptor names where the slices begin
    // in it and how many bytes from there the engine reads. The fetch must
    // bring in all of those bytes.
    const VideoDecodeJob::Fetch& f = job.fetches[0];
    const uint32_t streamBytes = words[HEVC_DSC_STREAM_BYTES] >> 8;
    if (f.at.base() != bitstream.base() || f.at.offset > bitstream.offset)
        return fault("bitstream fetch: it reads from byte " + std::to_string(f.at.offset) + " of its allocation, " +
                     word(HEVC_DSC_BITSTREAM) + " names byte " + std::to_string(bitstream.offset) +
                     (f.at.base() != bitstream.base() ? " of another allocation" : ""));
    if (streamBytes < 2 || uint64_t(f.at.offset) + f.bytes < uint64_t(bitstream.offset) + streamBytes)
        return fault("bitstream fetch: " + std::to_string(f.bytes) + " bytes from byte " + std::to_string(f.at.offset) +
                     ", " + word(HEVC_DSC_STREAM_BYTES) + " says " + std::to_string(streamBytes) + " from byte " +
                     std::to_string(bitstream.offset));

    if (p.tiles) {
        HevcTileTable table;
        std::memcpy(&table, tiles.bytes, sizeof table);
        if (!readTiles(table, sq, &p, fault)) return false;
    }
    // The fetch reads one byte past the stream.
    std::vector<Slice> slices;
    if (!splitSlices(bitstream.bytes, streamBytes - 1, &slices, fault)) return false;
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
    // Sets of the sequence, or long-term pictures of the sequence, are not
    // in the engine's words: the slices get sets of their own, made from
    // the initial lists and the pictures the library keeps.
    const bool intra = field(words[HEVC_DSC_SLICE_SYNTAX2], 29, 1);
    const bool ownSets = !p.idr && (sq.shortTermSets > 0 || (sq.longTerm && sq.longTermSps > 0));
    WrittenSet sets;
    std::vector<std::vector<uint8_t>> rewritten(slices.size());
    if (ownSets) {
        CurrentSets current;
        if (!currentSets(job, d, table, p, intra, &current, fault)) return false;
        if (!writtenSet(current, p, target, *dec, &sets, fault)) return false;
        for (size_t i = 0; i < slices.size(); ++i) {
            if (!rewriteSlice(sq, p, uint32_t(i), slices[i], sets, &rewritten[i], fault)) return false;
            if (!rewritten[i].empty()) {
                slices[i].nal = rewritten[i].data();
                slices[i].bytes = rewritten[i].size();
            }
        }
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
    // What the library keeps now: after an IDR picture that picture alone;
    // after one the engine gave its sets, what they name; after one whose
    // slices keep their own sets, what those name, which the engine does
    // not follow.
    if (p.idr || ownSets) {
        if (p.idr) sets.kept.clear();
        sets.kept.push_back({target.base(), target.size + target.offset, p.order});
        dec->held = std::move(sets.kept);
        dec->heldKnown = true;
    } else {
        dec->heldKnown = false;
    }
    return written;
}

}  // namespace simgpu
