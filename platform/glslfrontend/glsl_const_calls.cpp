// Built-in calls of constant arguments that glslang leaves unfolded: GLSL
// makes them constant expressions (they size arrays), so their values are
// written in their place before glslang reads the text.
#include "platform/glslfrontend/glsl_const_calls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glslfrontend/glsl_language_rules.h"

namespace glslfe {

namespace {

// The word characters and blanks of the regular expressions' \w and \s.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

size_t blanksFrom(const std::string& text, size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

size_t wordEnd(const std::string& text, size_t at) {
    while (at < text.size() && isWordChar(text[at])) ++at;
    return at;
}

// A constructor of a scalar or vector type written out: the type's name as
// a whole word, blanks, and a parenthesis holding no other, from `at`.
// Gives where the type's name ends and where the closing parenthesis is.
// (A scan, not a regular expression: the folded shaders run to thousands
// of calls, and a regular expression's matcher took most of their compile.)
bool constructorAt(const std::string& text, size_t at, size_t* nameEnd, size_t* close) {
    static const char* const kTypes[] = {"vec2",  "vec3",  "vec4",   "bvec2", "bvec3", "bvec4", "ivec2",
                                         "ivec3", "ivec4", "uvec2",  "uvec3", "uvec4", "dvec2", "dvec3",
                                         "dvec4", "float", "double", "int",   "uint",  "bool"};
    const size_t end = wordEnd(text, at);
    bool type = false;
    for (const char* name : kTypes)
        type = type || (std::strlen(name) == end - at && text.compare(at, end - at, name) == 0);
    if (!type) return false;
    const size_t open = blanksFrom(text, end);
    if (open == text.size() || text[open] != '(') return false;
    const size_t shut = text.find_first_of("()", open + 1);
    if (shut == std::string::npos || text[shut] != ')') return false;
    *nameEnd = end;
    *close = shut;
    return true;
}

// A constant of a scalar or vector type: its base ('f' float, 'd' double,
// 'i' int, 'u' uint, 'b' bool) and its components (integers as their 32
// bits, sign extended for int; floats and doubles as doubles).
struct Constant {
    char base = 'f';
    std::vector<double> real;
    std::vector<int64_t> whole;
    size_t size() const { return base == 'f' || base == 'd' ? real.size() : whole.size(); }
};

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// One number literal ("-3", "0xFFu", "1.5e-3", "2.0lf", "true"), with the
// base its spelling gives it.
bool numberLiteral(std::string word, char* base, double* real, int64_t* whole) {
    word = trimmed(word);
    bool negative = false;
    while (!word.empty() && (word[0] == '-' || word[0] == '+')) {
        negative ^= word[0] == '-';
        word = trimmed(word.substr(1));
    }
    if (word.empty()) return false;
    if (word == "true" || word == "false") {
        if (negative) return false;
        *base = 'b';
        *whole = word == "true";
        return true;
    }
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    if (!hex && word.find_first_of(".eE") != std::string::npos) {
        char b = 'f';
        if (word.size() > 2 &&
            (word.compare(word.size() - 2, 2, "lf") == 0 || word.compare(word.size() - 2, 2, "LF") == 0)) {
            b = 'd';
            word.resize(word.size() - 2);
        } else if (word.back() == 'f' || word.back() == 'F') {
            word.pop_back();
        }
        if (word.empty() || word.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (!end || *end) return false;
        *base = b;
        *real = negative ? -v : v;
        return true;
    }
    char b = 'i';
    if (word.back() == 'u' || word.back() == 'U') {
        b = 'u';
        word.pop_back();
    }
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(word.c_str(), &end,
                                               hex                                   ? 16
                                               : (word.size() > 1 && word[0] == '0') ? 8
                                                                                     : 10);
    if (errno || !end || *end || v > 0xFFFFFFFFull) return false;
    const uint32_t bits = negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
    *base = b;
    *whole = b == 'u' ? int64_t(bits) : int64_t(int32_t(bits));
    return true;
}

// A component converted to a base as a constructor converts it.
bool converted(char from, double real, int64_t whole, char to, double* r, int64_t* w) {
    const bool fromReal = from == 'f' || from == 'd';
    switch (to) {
    case 'f':
    case 'd':
        *r = fromReal ? real : double(whole);
        if (to == 'f') *r = double(float(*r));
        return true;
    case 'b': *w = fromReal ? real != 0.0 : whole != 0; return true;
    case 'i':
    case 'u': {
        if (fromReal) {
            if (!std::isfinite(real) || std::fabs(real) >= 4294967296.0) return false;
            if (to == 'u' && real < 0.0) return false;  // undefined: left to the run
            const int64_t t = int64_t(std::trunc(real));
            *w = to == 'u' ? int64_t(uint32_t(t)) : int64_t(int32_t(t));
        } else {
            *w = to == 'u' ? int64_t(uint32_t(whole)) : int64_t(int32_t(whole));
        }
        return true;
    }
    default: return false;
    }
}

// An argument: a number literal, or a constructor of a scalar or vector
// type whose arguments are number literals (one fills every component).
bool argumentValue(const std::string& text, Constant* out) {
    const size_t at = blanksFrom(text, 0);
    size_t nameEnd = 0, close = 0;
    if (!constructorAt(text, at, &nameEnd, &close) || blanksFrom(text, close + 1) != text.size()) {
        double r = 0.0;
        int64_t w = 0;
        char b = 'f';
        if (!numberLiteral(text, &b, &r, &w)) return false;
        out->base = b;
        out->real.clear();
        out->whole.clear();
        if (b == 'f' || b == 'd')
            out->real.push_back(b == 'f' ? double(float(r)) : r);
        else
            out->whole.push_back(w);
        return true;
    }
    const std::string type = text.substr(at, nameEnd - at);
    char base;
    size_t n = 1;
    if (type.find("vec") != std::string::npos) {
        base = type[0] == 'v' ? 'f' : type[0];
        n = size_t(type.back() - '0');
    } else {
        base = type == "float" ? 'f' : type == "double" ? 'd' : type == "int" ? 'i' : type == "uint" ? 'u' : 'b';
    }
    std::vector<double> real;
    std::vector<int64_t> whole;
    const size_t open = text.find('(', nameEnd);
    const std::string items = text.substr(open + 1, close - open - 1);
    size_t from = 0;
    while (true) {
        const size_t comma = items.find(',', from);
        const std::string item = items.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        char b = 'f';
        double r = 0.0, rc = 0.0;
        int64_t w = 0, wc = 0;
        if (!numberLiteral(item, &b, &r, &w) || !converted(b, r, w, base, &rc, &wc)) return false;
        real.push_back(rc);
        whole.push_back(wc);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (real.size() == 1 && n > 1) {
        real.assign(n, real[0]);
        whole.assign(n, whole[0]);
    }
    if (real.size() != n) return false;
    out->base = base;
    out->real.clear();
    out->whole.clear();
    if (base == 'f' || base == 'd')
        out->real = real;
    else
        out->whole = whole;
    return true;
}

std::string realLiteral(double v, bool dbl) {
    char buf[48];
    if (dbl)
        std::snprintf(buf, sizeof buf, "%.17g", v);
    else
        std::snprintf(buf, sizeof buf, "%.9g", v);
    std::string s = buf;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return dbl ? s + "lf" : s;
}

// The text of a constant: its type's constructor of literals.
bool written(const Constant& c, std::string* out) {
    const size_t n = c.size();
    if (n < 1 || n > 4) return false;
    static const char* const kScalar[] = {"float", "double", "int", "uint", "bool"};
    static const char kPrefix[] = {'\0', 'd', 'i', 'u', 'b'};
    const int k = c.base == 'f' ? 0 : c.base == 'd' ? 1 : c.base == 'i' ? 2 : c.base == 'u' ? 3 : 4;
    std::string s = n == 1 ? std::string(kScalar[k])
                           : (kPrefix[k] ? std::string(1, kPrefix[k]) : std::string()) + "vec" + char('0' + n);
    s += "(";
    for (size_t j = 0; j < n; ++j) {
        if (j) s += ", ";
        if (c.base == 'f' || c.base == 'd') {
            if (!std::isfinite(c.real[j])) return false;  // no literal names it: left to the run
            s += realLiteral(c.real[j], c.base == 'd');
        } else if (c.base == 'b') {
            s += c.whole[j] ? "true" : "false";
        } else if (c.base == 'u') {
            s += std::to_string(uint32_t(c.whole[j])) + "u";
        } else {
            s += std::to_string(int32_t(c.whole[j]));
        }
    }
    *out = s + ")";
    return true;
}

// A float value as the chip keeps it: denormal values are zeros of their
// sign.
double flushedFloat(float f) {
    if (std::fpclassify(f) == FP_SUBNORMAL) return std::signbit(f) ? -0.0 : 0.0;
    return double(f);
}

int32_t findMsb(int64_t v, bool isSigned) {
    uint32_t x = uint32_t(v);
    if (isSigned && int32_t(x) < 0) x = ~x;
    for (int b = 31; b >= 0; --b)
        if (x & (1u << b)) return b;
    return -1;
}

int32_t findLsb(int64_t v) {
    const uint32_t x = uint32_t(v);
    for (int b = 0; b < 32; ++b)
        if (x & (1u << b)) return b;
    return -1;
}

uint32_t reversed(uint32_t x) {
    uint32_t r = 0;
    for (int b = 0; b < 32; ++b)
        if (x & (1u << b)) r |= 1u << (31 - b);
    return r;
}

bool integerBase(char b) { return b == 'i' || b == 'u'; }

// The normalized packings: lanes to a word and their scale (the largest
// lane value).
struct NormalizedForm {
    const char* pack;
    const char* unpack;
    uint32_t lanes;
    bool isSigned;
};
constexpr NormalizedForm kNormalizedForms[] = {
    {"packUnorm2x16", "unpackUnorm2x16", 2, false},
    {"packSnorm2x16", "unpackSnorm2x16", 2, true},
    {"packUnorm4x8", "unpackUnorm4x8", 4, false},
    {"packSnorm4x8", "unpackSnorm4x8", 4, true},
};

uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The half of a float in single precision, by the run's own steps: the
// nearest half (ties to even), infinity past the largest one, a subnormal
// half as the integer |x| 2^24, NaN a quiet NaN.
uint32_t halfOf(float x) {
    const uint32_t magnitude = bitsOf(x) & 0x7FFFFFFFu, sign = (bitsOf(x) >> 16) & 0x8000u;
    if (magnitude > 0x7F800000u) return sign | 0x7E00u;
    if (magnitude < 0x38800000u) return sign | uint32_t(std::nearbyint(std::fabs(x) * 16777216.0f));
    const uint32_t biased = magnitude - (112u << 23) + 0xFFFu + ((magnitude >> 13) & 1u);
    return sign | std::min(biased >> 13, 0x7C00u);
}

float floatOfHalf(uint32_t h) {
    const uint32_t sign = (h & 0x8000u) << 16, rest = (h & 0x7FFFu) << 13, exponent = h & 0x7C00u;
    if (exponent == 0) return floatOf(bitsOf(float(h & 0x3FFu) * 5.9604644775390625e-8f) | sign);
    return floatOf((exponent == 0x7C00u ? rest | 0x7F800000u : rest + 0x38000000u) | sign);
}

// The value of a packing call; false where name is none of them or the
// arguments are not its own.
bool packingValue(const std::string& name, const std::vector<Constant>& a, Constant* out) {
    if (a.size() != 1) return false;
    const Constant& x = a[0];
    if (name == "packHalf2x16") {
        if (x.base != 'f' || x.size() != 2) return false;
        out->base = 'u';
        out->whole.assign(1, int64_t(halfOf(float(x.real[0])) | halfOf(float(x.real[1])) << 16));
        return true;
    }
    if (name == "unpackHalf2x16") {
        if (x.base != 'u' || x.size() != 1) return false;
        const uint32_t w = uint32_t(x.whole[0]);
        out->base = 'f';
        out->real = {double(floatOfHalf(w & 0xFFFFu)), double(floatOfHalf(w >> 16))};
        return true;
    }
    for (const NormalizedForm& f : kNormalizedForms) {
        const uint32_t bits = 32 / f.lanes, laneMask = (1u << bits) - 1;
        const float scale = float(f.isSigned ? laneMask >> 1 : laneMask);
        if (name == f.pack) {
            // round(clamp(v, lo, 1) * scale), each lane's low bits in turn.
            if (x.base != 'f' || x.size() != f.lanes) return false;
            uint32_t word = 0;
            for (uint32_t k = 0; k < f.lanes; ++k) {
                const float c = std::min(std::max(float(x.real[k]), f.isSigned ? -1.0f : 0.0f), 1.0f);
                const int32_t q = int32_t(std::nearbyint(c * scale));
                word |= (uint32_t(q) & laneMask) << (k * bits);
            }
            out->base = 'u';
            out->whole.assign(1, int64_t(word));
            return true;
        }
        if (name == f.unpack) {
            // -1.0 for the lowest signed value as for the next.
            if (x.base != 'u' || x.size() != 1) return false;
            out->base = 'f';
            out->real.clear();
            for (uint32_t k = 0; k < f.lanes; ++k) {
                const uint32_t lane = (uint32_t(x.whole[0]) >> (k * bits)) & laneMask;
                const int32_t v =
                    f.isSigned && (lane >> (bits - 1)) ? int32_t(lane) - int32_t(laneMask) - 1 : int32_t(lane);
                const float r = float(v) / scale;
                out->real.push_back(double(f.isSigned ? std::max(r, -1.0f) : r));
            }
            return true;
        }
    }
    return false;
}

// The value of one call; false where it is not known here (the call stays
// and glslang or the run decides).
bool callValue(const std::string& name, const std::vector<Constant>& a, Constant* out) {
    auto sameShape = [&](size_t i, size_t j) { return a[i].base == a[j].base && a[i].size() == a[j].size(); };
    auto scalarInt = [&](size_t i) { return a[i].base == 'i' && a[i].size() == 1; };
    if (name == "bitCount" || name == "findLSB" || name == "findMSB" || name == "bitfieldReverse") {
        if (a.size() != 1 || !integerBase(a[0].base)) return false;
        out->base = name == "bitfieldReverse" ? a[0].base : 'i';
        out->whole.clear();
        for (int64_t v : a[0].whole) {
            const uint32_t x = uint32_t(v);
            int64_t r = 0;
            if (name == "bitCount") {
                for (int b = 0; b < 32; ++b) r += (x >> b) & 1u;
            } else if (name == "findLSB") {
                r = findLsb(v);
            } else if (name == "findMSB") {
                r = findMsb(v, a[0].base == 'i');
            } else {
                const uint32_t y = reversed(x);
                r = a[0].base == 'u' ? int64_t(y) : int64_t(int32_t(y));
            }
            out->whole.push_back(r);
        }
        return true;
    }
    if (name == "bitfieldExtract" || name == "bitfieldInsert") {
        const bool insert = name == "bitfieldInsert";
        const size_t at = insert ? 2 : 1;
        if (a.size() != at + 2 || !integerBase(a[0].base) || (insert && !sameShape(0, 1)) || !scalarInt(at) ||
            !scalarInt(at + 1))
            return false;
        const int64_t offset = a[at].whole[0], bits = a[at + 1].whole[0];
        if (offset < 0 || bits < 0 || offset + bits > 32) return false;  // undefined: left to the run
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
        out->base = a[0].base;
        out->whole.clear();
        for (size_t j = 0; j < a[0].size(); ++j) {
            const uint32_t x = uint32_t(a[0].whole[j]);
            uint32_t r;
            if (insert) {
                r = (x & ~(mask << offset)) | ((uint32_t(a[1].whole[j]) & mask) << offset);
            } else {
                r = bits == 0 ? 0u : (x >> offset) & mask;
                if (a[0].base == 'i' && bits > 0 && bits < 32 && (r & (1u << (bits - 1)))) r |= ~mask;
            }
            out->whole.push_back(a[0].base == 'u' ? int64_t(r) : int64_t(int32_t(r)));
        }
        return true;
    }
    if (name == "min3" || name == "max3" || name == "mid3") {
        if (a.size() != 3 || !sameShape(0, 1) || !sameShape(0, 2) || (a[0].base != 'f' && !integerBase(a[0].base)))
            return false;
        out->base = a[0].base;
        out->real.clear();
        out->whole.clear();
        auto pick = [&](auto x, auto y, auto z) {
            const auto lo = std::min(x, y), hi = std::max(x, y);
            return name == "min3" ? std::min(lo, z) : name == "max3" ? std::max(hi, z) : std::max(lo, std::min(hi, z));
        };
        for (size_t j = 0; j < a[0].size(); ++j) {
            if (a[0].base == 'f')
                out->real.push_back(pick(a[0].real[j], a[1].real[j], a[2].real[j]));
            else if (a[0].base == 'u')
                out->whole.push_back(
                    int64_t(pick(uint32_t(a[0].whole[j]), uint32_t(a[1].whole[j]), uint32_t(a[2].whole[j]))));
            else
                out->whole.push_back(pick(a[0].whole[j], a[1].whole[j], a[2].whole[j]));
        }
        return true;
    }
    if (name == "fma") {
        if (a.size() != 3 || !sameShape(0, 1) || !sameShape(0, 2) || (a[0].base != 'f' && a[0].base != 'd'))
            return false;
        out->base = a[0].base;
        out->real.clear();
        for (size_t j = 0; j < a[0].size(); ++j)
            out->real.push_back(a[0].base == 'd' ? std::fma(a[0].real[j], a[1].real[j], a[2].real[j])
                                                 : flushedFloat(std::fma(float(a[0].real[j]), float(a[1].real[j]),
                                                                         float(a[2].real[j]))));
        return true;
    }
    if (name == "ldexp") {
        if (a.size() != 2 || (a[0].base != 'f' && a[0].base != 'd') || a[1].base != 'i' || a[1].size() != a[0].size())
            return false;
        out->base = a[0].base;
        out->real.clear();
        for (size_t j = 0; j < a[0].size(); ++j) {
            const int64_t e = a[1].whole[j];
            if (a[0].base == 'd') {
                out->real.push_back(std::ldexp(a[0].real[j], int(e)));
            } else {
                const float r = std::ldexp(float(a[0].real[j]), int(e));
                if (std::isinf(r)) return false;  // too large: undefined, left to the run
                out->real.push_back(flushedFloat(r));
            }
        }
        return true;
    }
    if (name == "packDouble2x32") {
        if (a.size() != 1 || a[0].base != 'u' || a[0].size() != 2) return false;
        const uint64_t bits = uint64_t(uint32_t(a[0].whole[0])) | (uint64_t(uint32_t(a[0].whole[1])) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        out->base = 'd';
        out->real.assign(1, d);
        return true;
    }
    if (name == "unpackDouble2x32") {
        if (a.size() != 1 || a[0].base != 'd' || a[0].size() != 1) return false;
        uint64_t bits;
        std::memcpy(&bits, &a[0].real[0], sizeof bits);
        out->base = 'u';
        out->whole = {int64_t(uint32_t(bits)), int64_t(uint32_t(bits >> 32))};
        return true;
    }
    if (name == "degrees" || name == "radians") {
        // In single precision, as the run computes it (glslang folds in
        // double precision, which an int() of the value can tell).
        if (a.size() != 1 || a[0].base != 'f') return false;
        const float scale =
            name == "degrees" ? float(180.0 / 3.14159265358979323846) : float(3.14159265358979323846 / 180.0);
        out->base = 'f';
        out->real.clear();
        for (double v : a[0].real) out->real.push_back(flushedFloat(float(v) * scale));
        return true;
    }
    if (name == "floatBitsToInt" || name == "floatBitsToUint") {
        if (a.size() != 1 || a[0].base != 'f') return false;
        out->base = name == "floatBitsToInt" ? 'i' : 'u';
        out->whole.clear();
        for (double v : a[0].real) {
            const float f = float(v);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            out->whole.push_back(out->base == 'u' ? int64_t(bits) : int64_t(int32_t(bits)));
        }
        return true;
    }
    return packingValue(name, a, out);
}

// The call's arguments split at the commas outside parentheses.
std::vector<std::string> splitArguments(const std::string& inner) {
    std::vector<std::string> parts;
    int depth = 0;
    size_t from = 0;
    for (size_t k = 0; k < inner.size(); ++k) {
        if (inner[k] == '(') ++depth;
        if (inner[k] == ')') --depth;
        if (inner[k] == ',' && depth == 0) {
            parts.push_back(inner.substr(from, k - from));
            from = k + 1;
        }
    }
    parts.push_back(inner.substr(from));
    return parts;
}

// A function of the name declared or defined by the shader (a type or
// qualifier word before the name, outside comments): the name after blanks
// after a word, other than return or else, and before blanks and a
// parenthesis.
bool definesOwn(const std::string& code, const std::string& name) {
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        size_t after = at + name.size();
        while (after < code.size() && isBlank(code[after])) ++after;
        if (after == code.size() || code[after] != '(' || at == 0 || !isBlank(code[at - 1])) continue;
        size_t wordEnd = at;
        while (wordEnd > 0 && isBlank(code[wordEnd - 1])) --wordEnd;
        size_t wordStart = wordEnd;
        while (wordStart > 0 && isWordChar(code[wordStart - 1])) --wordStart;
        if (wordStart == wordEnd) continue;
        const std::string word = code.substr(wordStart, wordEnd - wordStart);
        if (word != "return" && word != "else") return true;
    }
    return false;
}

// The names whose calls of constants are folded.
// Kept with their lengths: every word of every shader is compared with them.
constexpr std::string_view kFoldedNames[] = {"bitCount",
                                             "findLSB",
                                             "findMSB",
                                             "bitfieldExtract",
                                             "bitfieldInsert",
                                             "bitfieldReverse",
                                             "fma",
                                             "ldexp",
                                             "packDouble2x32",
                                             "unpackDouble2x32",
                                             "floatBitsToInt",
                                             "floatBitsToUint",
                                             "degrees",
                                             "radians",
                                             "min3",
                                             "max3",
                                             "mid3",
                                             "packHalf2x16",
                                             "unpackHalf2x16",
                                             "packUnorm2x16",
                                             "unpackUnorm2x16",
                                             "packSnorm2x16",
                                             "unpackSnorm2x16",
                                             "packUnorm4x8",
                                             "unpackUnorm4x8",
                                             "packSnorm4x8",
                                             "unpackSnorm4x8"};

// The next call of a folded name from `at` (a word's start or a place
// outside words): the name as a whole word, blanks and a parenthesis.
// Gives the name's start and the parenthesis.
bool nextFoldedCall(const std::string& text, size_t at, size_t* start, size_t* open) {
    while (at < text.size()) {
        if (!isWordChar(text[at])) {
            ++at;
            continue;
        }
        const size_t end = wordEnd(text, at);
        bool folded = false;
        for (const std::string_view name : kFoldedNames)
            folded = folded || (name.size() == end - at && text.compare(at, end - at, name) == 0);
        const size_t paren = blanksFrom(text, end);
        if (folded && paren < text.size() && text[paren] == '(') {
            *start = at;
            *open = paren;
            return true;
        }
        at = end;
    }
    return false;
}

// The next comparison of two constructors in parentheses from `at`: "(",
// blanks, a constructor, blanks, "==" or "!=", blanks, a constructor,
// blanks, ")". Gives where it starts and ends, the constructors' texts and
// whether the operator is "==".
bool nextConstructorComparison(const std::string& text, size_t at, size_t* start, size_t* end, std::string* left,
                               std::string* right, bool* equals) {
    for (size_t p = text.find('(', at); p != std::string::npos; p = text.find('(', p + 1)) {
        const size_t x = blanksFrom(text, p + 1);
        size_t nameEnd = 0, xClose = 0, yClose = 0;
        if (!constructorAt(text, x, &nameEnd, &xClose)) continue;
        const size_t op = blanksFrom(text, xClose + 1);
        if (text.compare(op, 2, "==") != 0 && text.compare(op, 2, "!=") != 0) continue;
        const size_t y = blanksFrom(text, op + 2);
        if (!constructorAt(text, y, &nameEnd, &yClose)) continue;
        const size_t shut = blanksFrom(text, yClose + 1);
        if (shut == text.size() || text[shut] != ')') continue;
        *start = p;
        *end = shut + 1;
        *left = text.substr(x, xClose + 1 - x);
        *right = text.substr(y, yClose + 1 - y);
        *equals = text[op] == '=';
        return true;
    }
    return false;
}

bool enables(const std::string& text, const char* extension) { return namesExtensionEnabled(text, extension, false); }

}  // namespace

void foldConstantBitCalls(std::string* text, bool es, int version) {
    // Most shaders call none of them.
    size_t start = 0, open = 0;
    if (!nextFoldedCall(*text, 0, &start, &open)) return;
    // Where each is declared (a call where it is not stays glslang's error).
    const bool five = es ? version >= 310 : version >= 400 || enables(*text, "GL_ARB_gpu_shader5");
    const bool fiveEs =
        es ? version >= 320 || enables(*text, "GL_EXT_gpu_shader5") || enables(*text, "GL_OES_gpu_shader5") : five;
    const bool doubles = !es && (version >= 400 || enables(*text, "GL_ARB_gpu_shader_fp64"));
    const bool casts =
        es ? version >= 300
           : version >= 330 || enables(*text, "GL_ARB_shader_bit_encoding") || enables(*text, "GL_ARB_gpu_shader5");
    // Looked for at the first call that needs it (folding changes calls,
    // never directives).
    int trinary = -1, packing = -1;
    auto declared = [&](const std::string& name) {
        if (name.find("Half2x16") != std::string::npos || name.find("norm") != std::string::npos) {
            // ES 3.00 has the 16-bit forms, 3.10 the 8-bit ones; GLSL 4.00
            // (and the gpu_shader5 extension) the unsigned 16-bit and both
            // 8-bit forms, 4.20 and the packing extension all of them.
            const bool eight = name.find("4x8") != std::string::npos;
            if (es) return version >= 310 || (version >= 300 && !eight);
            if (packing < 0) packing = version >= 420 || enables(*text, "GL_ARB_shading_language_packing");
            return packing == 1 || (five && (eight || name.find("Unorm2x16") != std::string::npos));
        }
        if (name == "fma") return fiveEs || doubles;
        if (name == "ldexp") return es ? version >= 310 : five || doubles;
        if (name == "packDouble2x32" || name == "unpackDouble2x32") return doubles;
        if (name == "floatBitsToInt" || name == "floatBitsToUint") return casts;
        if (name == "degrees" || name == "radians") return true;
        if (name == "min3" || name == "max3" || name == "mid3") {
            if (trinary < 0) trinary = !es && enables(*text, "GL_AMD_shader_trinary_minmax");
            return trinary == 1;
        }
        return five;
    };
    const std::string code = commentsBlanked(*text);
    // The code the search runs over stays as it was: each name is looked
    // up once, not at each of its calls in each pass (a search over the
    // whole shader per call made a shader of many calls quadratic).
    std::map<std::string, bool> ownDefinitions;
    auto ownDefinition = [&](const std::string& name) {
        const auto found = ownDefinitions.find(name);
        if (found != ownDefinitions.end()) return found->second;
        return ownDefinitions[name] = definesOwn(code, name);
    };
    // Inner calls first: each pass folds the calls whose arguments are
    // constants by then.
    bool folded = false;
    for (int pass = 0; pass < 8; ++pass) {
        const std::string in = *text;
        std::string out;
        size_t from = 0;
        bool changed = false;
        for (size_t at = 0; nextFoldedCall(in, at, &start, &open); at = open + 1) {
            if (start < from) continue;
            const std::string name = in.substr(start, wordEnd(in, start) - start);
            if (!declared(name) || ownDefinition(name)) continue;
            int depth = 0;
            size_t close = std::string::npos;
            for (size_t k = open; k < in.size(); ++k) {
                if (in[k] == '(') ++depth;
                if (in[k] == ')' && --depth == 0) {
                    close = k;
                    break;
                }
            }
            if (close == std::string::npos) break;
            std::vector<Constant> args;
            bool known = true;
            for (const std::string& part : splitArguments(in.substr(open + 1, close - open - 1))) {
                Constant c;
                if (!argumentValue(part, &c)) {
                    known = false;
                    break;
                }
                args.push_back(c);
            }
            Constant value;
            std::string v;
            if (!known || !callValue(name, args, &value) || !written(value, &v)) continue;
            out.append(in, from, start - from);
            out += v;
            out.append(size_t(std::count(in.begin() + long(start), in.begin() + long(close), '\n')), '\n');
            from = close + 1;
            changed = true;
        }
        if (!changed) break;
        out.append(in, from, std::string::npos);
        *text = out;
        folded = true;
    }
    if (!folded) return;
    // The values compared with constants (in parentheses, as in a
    // condition): glslang compares vectors of constants wrongly.
    std::string out;
    size_t from = 0;
    const std::string in = *text;
    size_t end = 0;
    std::string left, right;
    bool equals = false;
    for (size_t at = 0; nextConstructorComparison(in, at, &start, &end, &left, &right, &equals); at = end) {
        Constant x, y;
        if (!argumentValue(left, &x) || !argumentValue(right, &y) || x.base != y.base || x.size() != y.size()) continue;
        const bool equal = x.real == y.real && x.whole == y.whole;
        out.append(in, from, start - from);
        out += equals == equal ? "(true)" : "(false)";
        out.append(size_t(std::count(in.begin() + long(start), in.begin() + long(end), '\n')), '\n');
        from = end;
    }
    if (from == 0) return;
    out.append(in, from, std::string::npos);
    *text = out;
}

}  // namespace glslfe
