// Bit writers and readers of the decode engine's rebuilt streams: the
// Exp-Golomb codes and the NAL units (start code, header bytes, emulation
// prevention) of H.264 and HEVC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace simgpu {

// Exp-Golomb writer of a raw byte sequence payload.
class BitWriter {
public:
    void bit(uint32_t b) {
        acc_ = acc_ << 1 | (b & 1);
        if (++count_ == 8) {
            bytes_.push_back(uint8_t(acc_));
            acc_ = count_ = 0;
        }
    }
    void bits(uint32_t v, uint32_t n) {
        while (n--) bit(v >> n);
    }
    void ue(uint32_t v) {
        const uint64_t x = uint64_t(v) + 1;
        uint32_t len = 0;
        while ((x >> len) > 1) ++len;
        bits(0, len);
        for (uint32_t k = len + 1; k--;) bit(uint32_t(x >> k));
    }
    // In 64 bits: twice a value past 2^30 does not fit an int.
    void se(int32_t v) { ue(v > 0 ? uint32_t(2 * int64_t(v) - 1) : uint32_t(-2 * int64_t(v))); }
    // rbsp_trailing_bits, then the NAL unit with its start code, its
    // header bytes (one for H.264, two for HEVC) and the emulation
    // prevention bytes.
    void nal(const std::vector<uint8_t>& header, std::vector<uint8_t>* out) {
        bit(1);
        while (count_) bit(0);
        static constexpr uint8_t kStart[4] = {0, 0, 0, 1};
        out->insert(out->end(), kStart, kStart + 4);
        out->insert(out->end(), header.begin(), header.end());
        escape(bytes_, out);
    }
    // Appends payload bytes with the emulation prevention bytes they need.
    static void escape(const std::vector<uint8_t>& payload, std::vector<uint8_t>* out) {
        uint32_t zeros = 0;
        for (uint8_t b : payload) {
            if (zeros >= 2 && b <= 3) {
                out->push_back(3);
                zeros = 0;
            }
            out->push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
    }
    void nal(uint8_t header, std::vector<uint8_t>* out) { nal(std::vector<uint8_t>{header}, out); }
    bool aligned() const { return count_ == 0; }
    // The whole bytes written so far, handed over.
    std::vector<uint8_t> take() { return std::move(bytes_); }

protected:
    std::vector<uint8_t> bytes_;
    uint32_t acc_ = 0, count_ = 0;
};

// Exp-Golomb reader over the first `limit` payload bytes of a NAL unit
// (emulation prevention bytes skipped); reads past the end give zeros and
// set `over`.
class BitReader {
public:
    BitReader(const uint8_t* p, size_t n, size_t limit = 64) {
        uint32_t zeros = 0;
        for (size_t i = 0; i < n && rbsp_.size() < limit; ++i) {
            if (zeros >= 2 && p[i] == 3) {
                zeros = 0;
                continue;
            }
            rbsp_.push_back(p[i]);
            zeros = p[i] == 0 ? zeros + 1 : 0;
        }
    }
    uint32_t bit() {
        if (at_ >= rbsp_.size() * 8) {
            over = true;
            return 0;
        }
        const uint32_t b = rbsp_[at_ / 8] >> (7 - at_ % 8) & 1;
        ++at_;
        return b;
    }
    uint32_t bits(uint32_t n) {
        uint32_t v = 0;
        while (n--) v = v << 1 | bit();
        return v;
    }
    uint32_t ue() {
        uint32_t zeros = 0;
        while (!bit() && !over && zeros < 31) ++zeros;
        uint32_t v = 0;
        for (uint32_t k = 0; k < zeros; ++k) v = v << 1 | bit();
        return (1u << zeros) - 1 + v;
    }
    int32_t se() {
        const uint32_t v = ue();
        return v & 1 ? int32_t((v >> 1) + 1) : -int32_t(v >> 1);
    }
    size_t position() const { return at_; }  // in bits of the payload
    bool over = false;

private:
    std::vector<uint8_t> rbsp_;
    size_t at_ = 0;
};

}  // namespace simgpu
