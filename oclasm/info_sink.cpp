#include "oclasm/info_sink.h"

#include <cstdio>
#include <cstring>

namespace oclasm {

void CInfoSink::checkMem(size_t length) {
    // Grow by half again ahead of the string's own growth, so that a log written
    // in many small pieces reallocates rarely.
    if (text.capacity() < text.size() + length + 2) text.reserve(text.capacity() + text.capacity() / 2);
}

CInfoSink& CInfoSink::append(const char* s) {
    if (!enabled() || s == nullptr) return *this;
    size_t n = std::strlen(s);
    checkMem(n);
    text.append(s, n);
    return *this;
}

CInfoSink& CInfoSink::append(size_t n, char c) {
    if (!enabled()) return *this;
    checkMem(n);
    text.append(n, c);
    return *this;
}

CInfoSink& CInfoSink::append(const std::string& s) {
    if (!enabled()) return *this;
    checkMem(s.size());
    text.append(s);
    return *this;
}

CInfoSink& CInfoSink::operator<<(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%.8x", value);
    return append(buf);
}

CInfoSink& CInfoSink::operator<<(uint64_t value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%.8x-%.8x", unsigned(value >> 32), unsigned(value & 0xFFFFFFFFu));
    return append(buf);
}

CInfoSink& CInfoSink::operator<<(int32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return append(buf);
}

}  // namespace oclasm
