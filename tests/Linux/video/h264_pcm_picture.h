// A real H.264 intra picture for decode tests that need one: an IDR slice
// of I_PCM macroblocks (CAVLC), so that every decoded sample is the one
// written here. Its header fits the parameter sets a player's picture
// parameters describe with everything at its smallest: 4 frame-number
// bits, order-count type 0 with 4 bits, no deblocking-filter control,
// initial quantiser 26, one slice group.
#pragma once

#include <cstdint>
#include <vector>

namespace videotest {

class H264PcmPicture {
public:
    // A picture of `wmb` x `hmb` macroblocks whose luma samples are all
    // `luma` and whose chroma samples are `cb` and `cr` (none of them 0).
    H264PcmPicture(uint32_t wmb, uint32_t hmb, uint8_t luma, uint8_t cb, uint8_t cr)
        : H264PcmPicture(Range{0, wmb * hmb}, luma, cb, cr) {}

    // One slice of such a picture: `count` macroblocks from `firstMb` on.
    static H264PcmPicture slice(uint32_t firstMb, uint32_t count, uint8_t luma, uint8_t cb, uint8_t cr) {
        return H264PcmPicture(Range{firstMb, count}, luma, cb, cr);
    }

private:
    struct Range {
        uint32_t firstMb, count;
    };

    H264PcmPicture(Range range, uint8_t luma, uint8_t cb, uint8_t cr) {
        const uint32_t firstMb = range.firstMb, count = range.count;
        bits(0x65, 8);  // nal_ref_idc 3, an IDR slice
        ue(firstMb);    // first_mb_in_slice
        ue(7);          // slice_type: I, every slice of the picture
        ue(0);          // pic_parameter_set_id
        bits(0, 4);     // frame_num
        ue(0);          // idr_pic_id
        bits(0, 4);     // pic_order_cnt_lsb
        bits(0, 1);     // no_output_of_prior_pics_flag
        bits(0, 1);     // long_term_reference_flag
        se(0);          // slice_qp_delta
        headerBits_ = count_;
        for (uint32_t mb = 0; mb < count; ++mb) {
            ue(25);  // mb_type I_PCM
            while (count_ % 8) bits(0, 1);
            for (int i = 0; i < 256; ++i) bits(luma, 8);
            for (int i = 0; i < 64; ++i) bits(cb, 8);
            for (int i = 0; i < 64; ++i) bits(cr, 8);
        }
        bits(1, 1);  // rbsp_stop_one_bit
        while (count_ % 8) bits(0, 1);
        // Emulation prevention: no two zero bytes before a byte of 0 to 3.
        nal_ = {0, 0, 1};
        int zeros = 0;
        for (uint8_t b : rbsp_) {
            if (zeros == 2 && b <= 3) {
                nal_.push_back(3);
                zeros = 0;
            }
            nal_.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
    }

public:
    // The NAL unit behind its three-byte start code.
    const std::vector<uint8_t>& bytes() const { return nal_; }
    // The bits of the NAL header and slice header (the slice data's offset).
    uint32_t headerBits() const { return headerBits_; }

private:
    void bits(uint32_t value, uint32_t n) {
        for (uint32_t i = n; i-- > 0;) {
            if (count_ % 8 == 0) rbsp_.push_back(0);
            if ((value >> i) & 1) rbsp_.back() |= uint8_t(0x80 >> (count_ % 8));
            ++count_;
        }
    }
    void ue(uint32_t v) {
        uint32_t n = 0;
        while ((v + 1) >> (n + 1)) ++n;
        bits(0, n);
        bits(v + 1, n + 1);
    }
    void se(int32_t v) { ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * v)); }

    std::vector<uint8_t> rbsp_, nal_;
    uint32_t count_ = 0, headerBits_ = 0;
};

}  // namespace videotest
