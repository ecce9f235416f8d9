#include "bec/ir/ir_format_string.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct Sink {
    char* out;
    size_t size;
    size_t n = 0;
    void put(char c) {
        if (n + 1 < size) out[n++] = c;
    }
    void put(const char* from, const char* to) {
        for (; from < to; ++from) put(*from);
    }
};

}  // namespace

char* irFormatInt(int32_t v, char* out) {
    // Through 64 bits so the most negative value has a magnitude.
    int64_t m = v;
    if (m < 0) {
        *out++ = '-';
        m = -m;
    }
    char digits[12];
    int k = 0;
    do {
        digits[k++] = char('0' + m % 10);
        m /= 10;
    } while (m);
    while (k) *out++ = digits[--k];
    return out;
}

char* irFormatHex32(uint32_t v, char* out) {
    for (int shift = 28; shift >= 0; shift -= 4) *out++ = "0123456789ABCDEF"[(v >> shift) & 0xF];
    return out;
}

char* irFormatFloatShort(char* out, float x) {
    if (!(x > -2e9f && x < 2e9f)) {
        std::memcpy(out, "LARGE", 5);
        return out + 5;
    }
    const int32_t whole = int32_t(x);
    if (whole == 0 && x < 0.0f) *out++ = '-';
    out = irFormatInt(whole, out);
    *out++ = '.';
    // Single precision throughout, truncated: 1.05 is 1.049999.
    const float fraction = std::fabs(x - float(whole));
    const float scaled = fraction * 1000000.0f;
    uint32_t digits = uint32_t(scaled);
    if (digits > 999999) digits = 999999;
    char text[6];
    for (int k = 5; k >= 0; --k, digits /= 10) text[k] = char('0' + digits % 10);
    int last = 5;
    while (last > 0 && text[last] == '0') --last;
    std::memcpy(out, text, size_t(last) + 1);
    return out + last + 1;
}

int irSprintf(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return r;
}

void irFormatFloat(char* out, float x) {
    char piece[40];
    out[0] = '\0';
    if (std::signbit(x)) std::strcat(out, "-");
    const float magnitude = std::fabs(x);
    // Past the range of an int (or not a number) the integer part is printed
    // whole, with no fraction digits to speak of.
    if (!(magnitude < 2147483648.0f)) {
        irSprintf(piece, sizeof piece, "%.0f.00000", double(magnitude));
        std::strcat(out, piece);
        return;
    }
    const int32_t whole = int32_t(magnitude);
    irSprintf(piece, sizeof piece, "%d", whole);
    std::strcat(out, piece);
    const float fraction = (magnitude - float(whole)) * 100000.0f;
    irSprintf(piece, sizeof piece, ".%05d", int32_t(fraction));
    std::strcat(out, piece);
}

size_t irFormatString(char* out, size_t size, const char* format, ...) {
    if (!out || size == 0) return 0;
    Sink s{out, size};
    va_list args;
    va_start(args, format);
    char piece[32];
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            s.put(*p);
            continue;
        }
        const char c = *++p;
        if (c == '\0') break;
        if (c == 'x') {
            s.put(piece, irFormatHex32(va_arg(args, uint32_t), piece));
        } else if (c == 'd') {
            s.put(piece, irFormatInt(va_arg(args, int32_t), piece));
        } else if (c == 'f') {
            s.put(piece, irFormatFloatShort(piece, float(va_arg(args, double))));
        } else if (c == 's') {
            for (const char* t = va_arg(args, const char*); t && *t; ++t) s.put(*t);
        } else {
            s.put(c);
        }
    }
    va_end(args);
    out[s.n] = '\0';
    return s.n;
}
