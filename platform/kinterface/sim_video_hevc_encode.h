// The HEVC slice coder of the simulated encoder (sim_video_encode.cpp):
// the standard's CABAC arithmetic coder and the slice data of a picture
// without motion search or rate-distortion choices.
//
// An intra picture's coding units are as large as the coding tree blocks
// (split only where a block crosses the picture's edge), each predicted DC
// from its reconstructed neighbours, and its residual transformed and
// quantised at QP 0 (the slice header says so), the finest step the
// standard has: a decode differs from the source by the rounding of that
// step alone. HEVC has no raw form of a coding unit but PCM, and the
// sequence sets our driver writes name no PCM size a coding unit can have.
// A predicted picture's coding units are all skipped with merge candidate 0,
// which is the zero vector into reference 0: a decode gives back the
// reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kinterface/sim_video_bits.h"

namespace simgpu {

// The binary arithmetic coder of the standard: decisions in adaptive
// contexts, bypass bins and the terminating bin, written into `out` (which
// must be byte aligned when the coder starts).
class CabacWriter {
public:
    struct Context {
        uint8_t state = 0;  // pStateIdx
        uint8_t mps = 0;    // valMps
    };
    // The context's initial state from its init value at the slice QP.
    static Context initial(uint8_t initValue, int32_t sliceQp);

    explicit CabacWriter(BitWriter* out) : out_(out) {}
    void decision(Context& c, uint32_t bin);
    void bypass(uint32_t bin);
    void bypassBits(uint32_t value, uint32_t count);  // most significant first
    // end_of_slice_segment_flag; 1 flushes the coder, the last bit written
    // being the slice data's rbsp_stop_one_bit.
    void terminate(uint32_t bin);

private:
    void renormalise();
    void put(uint32_t b);
    BitWriter* out_;
    uint32_t low_ = 0, range_ = 510, outstanding_ = 0;
    bool first_ = true;
};

// What the slices are coded with: the values of the sequence and picture
// sets the slice syntax depends on.
struct HevcCodingSyntax {
    uint32_t width = 0, height = 0;  // luma samples, whole minimum coding blocks
    uint32_t minCbLog2 = 3, ctbLog2 = 6, minTbLog2 = 2, maxTbLog2 = 5;
    uint32_t maxTrafoDepthIntra = 0;
    bool sao = false;         // sample_adaptive_offset_enabled_flag
    bool signHiding = false;  // sign_data_hiding_enabled_flag
    // cu_qp_delta_enabled_flag; the quantisation groups are coding tree
    // blocks (diff_cu_qp_delta_depth 0).
    bool cuQpDelta = false;
    bool loopFilterAcrossSlices = true;  // pps_loop_filter_across_slices_enabled_flag
    bool temporalMvp = true;             // sps_temporal_mvp_enabled_flag
    uint32_t log2MaxPocLsb = 8;
    int32_t initQp = 26;  // 26 + init_qp_minus26
};

// One slice: its coding tree blocks [firstCtb, endCtb) in raster order.
struct HevcSliceJob {
    bool intra = true;  // an IDR picture's slice; else a P slice
    uint32_t firstCtb = 0, endCtb = 0;
    uint32_t order = 0;                   // picture order count (its low bits are written)
    bool loopFilterAcrossSlices = false;  // slice_loop_filter_across_slices_enabled_flag
};

// 8-bit 4:2:0 planes, rows `width` (luma) and `width / 2` apart.
struct HevcPlanes {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> y, cb, cr;
    void resize(uint32_t w, uint32_t h) {
        width = w;
        height = h;
        y.assign(size_t(w) * h, 0);
        cb.assign(size_t(w / 2) * (h / 2), 0);
        cr.assign(size_t(w / 2) * (h / 2), 0);
    }
};

// Codes the slices of one picture in order; the reconstruction (what a
// decoder makes of the intra slices) is kept for the intra prediction.
class HevcPictureCoder {
public:
    HevcPictureCoder(const HevcCodingSyntax& syntax, const HevcPlanes& source);
    // The slice's NAL unit payload behind its two-byte header (slice
    // header, slice data, trailing bits; no emulation prevention yet).
    // False with the reason when the syntax is one the coder cannot write.
    bool codeSlice(const HevcSliceJob& job, std::vector<uint8_t>* payload, std::string* why);
    const HevcPlanes& reconstruction() const { return recon_; }
    static bool supported(const HevcCodingSyntax& syntax, std::string* why);

private:
    struct Contexts;
    struct Slice;
    void writeHeader(const HevcSliceJob& job, BitWriter& w) const;
    void codeQuadtree(Slice& s, uint32_t x0, uint32_t y0, uint32_t log2, uint32_t depth);
    void codeIntraUnit(Slice& s, uint32_t x0, uint32_t y0, uint32_t log2);
    bool available(const Slice& s, int32_t x, int32_t y) const;
    void mark(uint32_t x0, uint32_t y0, uint32_t size, uint8_t depth, bool skip);

    HevcCodingSyntax syn_;
    const HevcPlanes& src_;
    HevcPlanes recon_;
    uint32_t widthCtbs_ = 0, heightCtbs_ = 0;
    // Per 4x4 luma block: coded yet, coding-quadtree depth, skipped.
    std::vector<uint8_t> coded_, depth_, skip_;
};

}  // namespace simgpu
