#include "arbcompiler/arb_scan_support.h"

#include <cstdlib>

uint64_t arbScanInteger(const char* text, int length) {
    uint64_t value = 0;
    bool overflow = false;
    for (int i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value &= 0xFFFFFFFFull;
        }
    }
    return value | (overflow ? 1ull << 32 : 0);
}

float arbScanFloat(const char* text) { return float(std::strtod(text, nullptr)); }
