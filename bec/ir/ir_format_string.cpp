#include "bec/ir/ir_format_string.h"

#include <cstdarg>
#include <cstdint>

namespace {

struct Sink {
    char* out;
    size_t size;
    size_t n = 0;
    void put(char c) {
        if (n + 1 < size) out[n++] = c;
    }
};

}  // namespace

size_t irFormatString(char* out, size_t size, const char* format, ...) {
    if (!out || size == 0) return 0;
    Sink s{out, size};
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            s.put(*p);
            continue;
        }
        const char c = *++p;
        if (c == '\0') break;
        if (c == 'x') {
            const uint32_t v = va_arg(args, uint32_t);
            for (int shift = 28; shift >= 0; shift -= 4) s.put("0123456789ABCDEF"[(v >> shift) & 0xF]);
        } else if (c == 'd') {
            const int32_t v = va_arg(args, int32_t);
            // Through 64 bits so the most negative value has a magnitude.
            int64_t m = v;
            if (m < 0) {
                s.put('-');
                m = -m;
            }
            char digits[12];
            int k = 0;
            do {
                digits[k++] = char('0' + m % 10);
                m /= 10;
            } while (m);
            while (k) s.put(digits[--k]);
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
