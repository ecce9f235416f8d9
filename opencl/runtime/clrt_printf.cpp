// printf output of a kernel: the records the GPU wrote into the launch's
// printf buffer, formatted on the host with the kernel's format strings.
// Every record, kind and index is checked against the buffer and the string
// table, and a format string is never handed to the C library as a format:
// each conversion is checked against the kind of the value it takes and
// rebuilt from its parts, so a kernel's text cannot make the host read
// memory it did not write.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/server/server_v7q.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t kKind32 = 4;
constexpr uint32_t kKind64 = 8;
constexpr uint32_t kKindString = 0xFFFFFFFF;
// One record's output is cut here.
constexpr size_t kLineLimit = 4096;
// Arguments of one record; a printf call takes far fewer.
constexpr uint32_t kMaxArguments = 256;
// Width and precision past this are refused (written as text).
constexpr unsigned kMaxWidth = 512;

struct Reader {
    const uint8_t* data;
    uint64_t end;
    uint64_t at;
    bool take(uint64_t bytes, uint64_t* value) {
        if (bytes > end || at > end - bytes) return false;
        uint64_t v = 0;
        std::memcpy(&v, data + at, bytes);  // little-endian host
        *value = v;
        at += bytes;
        return true;
    }
};

struct Argument {
    uint32_t kind;
    uint64_t value;
};

// One conversion as the format string spells it.
struct Spec {
    std::string flags;
    unsigned width = 0;
    bool hasWidth = false;
    unsigned precision = 0;
    bool hasPrecision = false;
    std::string length;
    char conversion = 0;
    size_t end = 0;  // index past the conversion in the format
};

// Reads the conversion that starts at format[at] ('%'); false when it is not
// one this printer formats (it is then written out as text).
bool parseSpec(const char* format, size_t at, Spec* spec) {
    size_t i = at + 1;
    while (format[i] && std::strchr("-+ #0", format[i])) spec->flags += format[i++];
    auto number = [&](unsigned* out) {
        unsigned n = 0;
        while (std::isdigit(static_cast<unsigned char>(format[i]))) {
            n = n * 10 + unsigned(format[i++] - '0');
            if (n > kMaxWidth) return false;
        }
        *out = n;
        return true;
    };
    if (std::isdigit(static_cast<unsigned char>(format[i]))) {
        if (!number(&spec->width)) return false;
        spec->hasWidth = true;
    }
    if (format[i] == '.') {
        ++i;
        if (!number(&spec->precision)) return false;
        spec->hasPrecision = true;
    }
    while (format[i] && std::strchr("hlLjzt", format[i])) spec->length += format[i++];
    if (spec->length.size() > 2) return false;
    spec->conversion = format[i];
    if (!spec->conversion || !std::strchr("diouxXcfFeEgGaAsp", spec->conversion)) return false;
    spec->end = i + 1;
    return true;
}

// The conversion rebuilt with a length fit for the value it is given.
std::string rebuild(const Spec& spec, const char* length) {
    std::string out = "%" + spec.flags;
    if (spec.hasWidth) out += std::to_string(spec.width);
    if (spec.hasPrecision) out += "." + std::to_string(spec.precision);
    out += length;
    out += spec.conversion;
    return out;
}

double asDouble(const Argument& a) {
    if (a.kind == kKind32) {
        float f = 0;
        const uint32_t bits = uint32_t(a.value);
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
    }
    double d = 0;
    std::memcpy(&d, &a.value, sizeof d);
    return d;
}

// The text of one conversion with its argument; false when the argument's
// kind does not fit the conversion.
bool convert(const Spec& spec, const Argument& a, const ClPrintfInfo* info, std::string* out) {
    char text[kMaxWidth * 2 + 64];
    int n = -1;
    const char c = spec.conversion;
    if (std::strchr("di", c)) {
        if (a.kind != kKind32 && a.kind != kKind64) return false;
        const long long v = a.kind == kKind32 ? (long long)int32_t(uint32_t(a.value)) : (long long)int64_t(a.value);
        n = std::snprintf(text, sizeof text, rebuild(spec, "ll").c_str(), v);
    } else if (std::strchr("ouxX", c)) {
        if (a.kind != kKind32 && a.kind != kKind64) return false;
        const unsigned long long v = a.kind == kKind32 ? (unsigned long long)uint32_t(a.value) : a.value;
        n = std::snprintf(text, sizeof text, rebuild(spec, "ll").c_str(), v);
    } else if (c == 'c') {
        if (a.kind != kKind32) return false;
        n = std::snprintf(text, sizeof text, rebuild(spec, "").c_str(), int(uint8_t(a.value)));
    } else if (std::strchr("fFeEgGaA", c)) {
        if (a.kind != kKind32 && a.kind != kKind64) return false;
        n = std::snprintf(text, sizeof text, rebuild(spec, "").c_str(), asDouble(a));
    } else if (c == 'p') {
        if (a.kind != kKind64) return false;
        n = std::snprintf(text, sizeof text, "0x%llx", (unsigned long long)a.value);
    } else if (c == 's') {
        // A string argument names an entry of the kernel's string table.
        if (a.kind != kKindString || a.value >= info->prfFmtNum || !info->formats[a.value]) return false;
        n = std::snprintf(text, sizeof text, rebuild(spec, "").c_str(), info->formats[a.value]);
    }
    if (n < 0) return false;
    out->append(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
    return true;
}

// One record's line: the format's text with each conversion replaced by its
// argument, in order; a conversion without a fitting argument stays as text.
std::string formatRecord(const char* format, const Argument* args, uint32_t count, const ClPrintfInfo* info) {
    std::string out;
    uint32_t next = 0;
    for (size_t i = 0; format[i] && out.size() < kLineLimit;) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        Spec spec;
        if (parseSpec(format, i, &spec) && next < count && convert(spec, args[next], info, &out)) {
            ++next;
            i = spec.end;
            continue;
        }
        out += format[i++];
    }
    if (out.size() > kLineLimit) out.resize(kLineLimit);
    return out;
}

}  // namespace

std::string clrtFormatPrintfRecords(const uint8_t* buffer, uint64_t size, const ClPrintfInfo* info) {
    std::string all;
    if (!buffer || !info || size < 4) return all;
    uint32_t used = 0;
    std::memcpy(&used, buffer, 4);
    // Records follow the count word and end with the bytes it counts.
    const uint64_t end = uint64_t(used) < size - 4 ? 4 + uint64_t(used) : size;
    Reader r{buffer, end, 4};
    Argument args[kMaxArguments];
    while (r.at < end) {
        uint64_t index = 0, count = 0;
        if (!r.take(4, &index) || !r.take(4, &count)) break;
        if (index >= info->prfFmtNum || !info->formats[index] || count > kMaxArguments) break;
        bool whole = true;
        for (uint64_t k = 0; k < count && whole; ++k) {
            uint64_t kind = 0;
            whole = r.take(4, &kind);
            args[k].kind = uint32_t(kind);
            whole = whole && (kind == kKind32 || kind == kKind64 || kind == kKindString);
        }
        for (uint64_t k = 0; k < count && whole; ++k) whole = r.take(args[k].kind == kKind32 ? 4 : 8, &args[k].value);
        if (!whole) break;
        all += formatRecord(info->formats[index], args, uint32_t(count), info);
    }
    return all;
}

cl_int clrtPrintPrintfBuffer(ClDeviceQueue* queue, const ClKernelBodyBinding* body) {
    const ClPrintfInfo* info = body ? body->printfInfo : nullptr;
    if (!info || !info->buffer) return CL_SUCCESS;
    ClrtLockRequest lock{info->buffer, CLRT_LOCK_READ, nullptr};
    if (!clrtLockResource(queue->server, &lock)) return CL_OUT_OF_RESOURCES;
    const std::string text = clrtFormatPrintfRecords(lock.cpu + info->buffer->offset, info->buffer->size, info);
    clrtUnlockResource(queue->server, &lock);
    // Written as it is: the text is never a format.
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    return CL_SUCCESS;
}
