// UTF-8 and 32-bit wide text, with the sequence ranges of RFC 2279 (up to six
// bytes), which is what the per-application files and paths were written in.
#include "core/services/os.h"

namespace {

// Sequence length given by a lead byte; 0 for a continuation byte.
int leadLength(uint8_t b) {
    if (b < 0x80) return 1;
    if (b < 0xC0) return 0;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    if (b < 0xF8) return 4;
    if (b < 0xFC) return 5;
    if (b < 0xFE) return 6;
    return 1;  // 0xFE and 0xFF stand for themselves
}

// Bits of the value carried by a lead byte of a sequence of n bytes.
constexpr uint8_t kLeadMask[7] = {0, 0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};

// Exclusive upper bound of each encoded length, from one byte to six.
constexpr uint32_t kEncodedLimit[6] = {0x80, 0x800, 0x10000, 0x200000, 0x4000000, 0x80000000u};
constexpr uint8_t kLeadMark[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

}  // namespace

extern "C" {

int utf8_to_wchar(wchar_t* out, const char* in, int lengthBytes) {
    if (lengthBytes <= 0 || !out || !in) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(in);
    int produced = 0;
    int i = 0;
    while (i < lengthBytes) {
        const int n = leadLength(s[i]);
        if (n == 0) return 0;
        // A sequence cut by the end of the input stops the conversion there
        // rather than reading past the caller's bytes.
        if (n > lengthBytes - i) break;
        uint32_t value = s[i] & kLeadMask[n];
        for (int k = 1; k < n; ++k) value = (value << 6) | (s[i + k] & 0x3F);
        out[produced++] = wchar_t(value);
        i += n;
    }
    return produced;
}

int wchar_to_utf8(char* out, const wchar_t* in, int count) {
    if (count <= 0 || !out || !in) return 0;
    auto* d = reinterpret_cast<uint8_t*>(out);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = uint32_t(in[i]);
        int n = 0;
        while (n < 6 && c >= kEncodedLimit[n]) ++n;
        if (n == 6) continue;  // beyond the six-byte range: nothing is written
        ++n;
        uint32_t v = c;
        for (int k = n - 1; k > 0; --k) {
            d[written + k] = uint8_t(0x80 | (v & 0x3F));
            v >>= 6;
        }
        d[written] = uint8_t(kLeadMark[n] | v);
        written += n;
    }
    return written;
}

}  // extern "C"
