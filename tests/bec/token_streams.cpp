#include "token_streams.h"

namespace tokens {

std::vector<uint32_t> sm4Program(uint32_t version, const std::vector<uint32_t>& body) {
    std::vector<uint32_t> out{version, uint32_t(body.size() + 2)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<Instruction> walk(const std::vector<uint32_t>& s) {
    std::vector<Instruction> out;
    if (s.size() < 2) return {};
    if ((s[0] >> 16) > 5) {
        for (uint32_t pos = 1; pos < s.size();) {
            const uint32_t t = s[pos], low = t & 0xFFFF;
            if (low == 0xFFFF) return out;
            const uint32_t n = low == 0xFFFE ? 1 + ((t >> 16) & 0x7FFF) : low == 0xFFFD ? 1 : 1 + ((t >> 24) & 0xF);
            if (low < 0xFFFD) out.push_back({low, pos, n});
            pos += n;
        }
        return {};  // no end token
    }
    int64_t remaining = int64_t(s[1]) - 2;
    for (uint32_t pos = 2; remaining > 0;) {
        if (pos >= s.size()) return {};
        const uint32_t t = s[pos], op = (t + 128) & 0x7FF;
        uint32_t n;
        if (op == 181) {
            if (pos + 1 >= s.size() || s[pos + 1] < 2) return {};
            n = s[pos + 1];
            if ((t >> 11) == 3) remaining -= n;
        } else {
            n = (t >> 24) & 0x7F;
            if (n == 0) return {};
            remaining -= n;
        }
        if (pos + n > s.size() || remaining < 0) return {};
        out.push_back({op, pos, n});
        pos += n;
    }
    return out;
}

}  // namespace tokens
