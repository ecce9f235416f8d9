// The video drivers' library-free text formatter.
#include "Linux/video/common/qv_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Digits of a non-negative value, most significant first.
char* formatUnsigned(uint64_t value, char* out) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) *out++ = digits[--n];
    return out;
}

}  // namespace

char* qv_format_int(int32_t value, char* buffer) {
    uint64_t magnitude = uint64_t(value);
    if (value < 0) {
        *buffer++ = '-';
        magnitude = uint64_t(-int64_t(value));
    }
    return formatUnsigned(magnitude, buffer);
}

char* qv_format_float(float x, char* buffer) {
    if (std::isnan(x) || std::fabs(x) >= 2000000000.0f) {
        for (const char* s = "LARGE"; *s; ++s) *buffer++ = *s;
        return buffer;
    }
    if (x < 0) {
        *buffer++ = '-';
        x = -x;
    }
    const uint64_t whole = uint64_t(x);
    buffer = formatUnsigned(whole, buffer);
    *buffer++ = '.';
    uint32_t fraction = uint32_t((double(x) - double(whole)) * 1000000.0);
    if (fraction > 999999) fraction = 999999;
    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    int keep = 6;
    while (keep > 1 && digits[keep - 1] == '0') --keep;
    for (int i = 0; i < keep; ++i) *buffer++ = digits[i];
    return buffer;
}

char* qv_format_hex32(uint32_t value, char* buffer) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) *buffer++ = kDigits[(value >> shift) & 0xF];
    return buffer;
}

void qv_vformat(char* buffer, const char* format, va_list args) {
    for (const char* c = format; *c; ++c) {
        if (*c != '%') {
            *buffer++ = *c;
            continue;
        }
        const char kind = *++c;
        if (!kind) break;
        switch (kind) {
        case 'd': buffer = qv_format_int(va_arg(args, int32_t), buffer); break;
        case 'f': buffer = qv_format_float(float(va_arg(args, double)), buffer); break;
        case 'x': buffer = qv_format_hex32(va_arg(args, uint32_t), buffer); break;
        case 's':
            for (const char* s = va_arg(args, const char*); *s; ++s) *buffer++ = *s;
            break;
        default: *buffer++ = kind; break;
        }
    }
    *buffer = '\0';
}

void qv_format(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    qv_vformat(buffer, format, args);
    va_end(args);
}

void qv_float_to_text(char* buffer, float x) {
    char* out = buffer;
    if (x < 0) {
        *out++ = '-';
        x = -x;
    }
    // The integer part saturates rather than overflow the conversion.
    const int32_t whole = std::isnan(x) ? 0 : x >= 2147483647.0f ? INT32_MAX : int32_t(x);
    const double rest = whole == INT32_MAX ? 0.0 : double(x) - double(whole);
    sprintf(out, "%d.%05d", whole, int32_t(rest * 100000.0));
}
