// Reading back what an H.264 encoder wrote: the NAL units of an Annex B
// stream with the emulation prevention bytes removed, and a bit reader for
// their fixed-width and Exp-Golomb fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vatest {

// The NAL units of an Annex B stream, emulation prevention removed.
inline std::vector<std::vector<uint8_t>> nalUnits(const std::vector<uint8_t>& s) {
    std::vector<std::vector<uint8_t>> out;
    size_t i = 0;
    while (i + 3 < s.size()) {
        if (!(s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 0 && s[i + 3] == 1)) {
            ++i;
            continue;
        }
        i += 4;
        std::vector<uint8_t> nal;
        int zeros = 0;
        while (i < s.size() && !(i + 3 < s.size() && s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 0 && s[i + 3] == 1)) {
            if (zeros >= 2 && s[i] == 3) {
                zeros = 0;
                ++i;
                continue;
            }
            zeros = s[i] == 0 ? zeros + 1 : 0;
            nal.push_back(s[i++]);
        }
        out.push_back(nal);
    }
    return out;
}

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
    uint32_t u(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++pos_) v = v << 1 | ((b_.at(pos_ / 8) >> (7 - pos_ % 8)) & 1);
        return v;
    }
    uint32_t ue() {
        uint32_t zeros = 0;
        while (u(1) == 0) ++zeros;
        return (1u << zeros) - 1 + u(zeros);
    }
    int32_t se() {
        const uint32_t k = ue();
        return k & 1 ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
    // The rbsp_trailing_bits: a one, then zeros to the end.
    bool trailing() {
        if (u(1) != 1) return false;
        while (pos_ < b_.size() * 8)
            if (u(1) != 0) return false;
        return true;
    }

private:
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
};

}  // namespace vatest
