// The conversion table: a dispatch on the source kind, then on the
// destination kind, each cell one loop over the elements.
#include "gl/context/query_convert.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Truncation toward zero into T, saturating at T's bounds; NaN gives 0.
template <typename T, typename F>
T truncSaturate(F value) {
    if (!(value == value)) return 0;
    const double v = double(value);
    if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return T(v);
}

// Rounds half away from zero, the addition in the value's own precision.
template <typename T>
T roundFloat(float v) {
    const float shifted = v >= 0 ? v + 0.5f : v - 0.5f;
    return truncSaturate<T>(shifted);
}

template <typename T>
T roundDouble(double v) {
    return truncSaturate<T>(v > 0 ? v + 0.5 : v - 0.5);
}

// A normalised quantity in full integer range: 1.0 -> 2^31 - 1, -1.0 ->
// -(2^31 - 1).
int32_t normToInt(float v) {
    if (!(v == v)) return 0;
    const double c = v < -1.0f ? -1.0 : (v > 1.0f ? 1.0 : double(v));
    return int32_t(std::trunc(c * 2147483647.0 + (v > 0 ? 0.5 : -0.5)));
}

int32_t toFixed(float v) { return truncSaturate<int32_t>(v * 65536.0f); }

template <typename S>
uint8_t nonZero(S v) {
    return v != 0 ? 1 : 0;
}
// NaN is not zero; -0.0 is.
uint8_t nonZeroFloat(float v) { return v != 0.0f || v != v ? 1 : 0; }

template <typename S, typename D, typename F>
void each(const void* source, void* destination, int32_t count, F convert) {
    const auto* in = static_cast<const S*>(source);
    auto* out = static_cast<D*>(destination);
    for (int32_t i = 0; i < count; ++i) out[i] = convert(in[i]);
}

void fromFloat(bool normalized, const void* s, uint32_t to, void* d, int32_t n) {
    switch (to) {
    case QUERY_TYPE_FLOAT: return each<float, float>(s, d, n, [](float v) { return v; });
    case QUERY_TYPE_DOUBLE: return each<float, double>(s, d, n, [](float v) { return double(v); });
    case QUERY_TYPE_INT:
        if (normalized) return each<float, int32_t>(s, d, n, normToInt);
        return each<float, int32_t>(s, d, n, roundFloat<int32_t>);
    case QUERY_TYPE_BOOLEAN: return each<float, uint8_t>(s, d, n, nonZeroFloat);
    case QUERY_TYPE_FIXED: return each<float, int32_t>(s, d, n, toFixed);
    case QUERY_TYPE_INT64:
        if (normalized) return each<float, int64_t>(s, d, n, [](float v) { return int64_t(normToInt(v)); });
        return each<float, int64_t>(s, d, n, roundFloat<int64_t>);
    default: return;
    }
}

void fromDouble(const void* s, uint32_t to, void* d, int32_t n) {
    switch (to) {
    case QUERY_TYPE_FLOAT: return each<double, float>(s, d, n, [](double v) { return float(v); });
    case QUERY_TYPE_DOUBLE: return each<double, double>(s, d, n, [](double v) { return v; });
    case QUERY_TYPE_INT: return each<double, int32_t>(s, d, n, roundDouble<int32_t>);
    case QUERY_TYPE_UINT:
        return each<double, uint32_t>(s, d, n, [](double v) { return v > 0 ? roundDouble<uint32_t>(v) : 0u; });
    default: return;
    }
}

void fromInt(const void* s, uint32_t to, void* d, int32_t n) {
    switch (to) {
    case QUERY_TYPE_FLOAT: return each<int32_t, float>(s, d, n, [](int32_t v) { return float(v); });
    case QUERY_TYPE_DOUBLE: return each<int32_t, double>(s, d, n, [](int32_t v) { return double(v); });
    case QUERY_TYPE_INT: return each<int32_t, int32_t>(s, d, n, [](int32_t v) { return v; });
    case QUERY_TYPE_BOOLEAN: return each<int32_t, uint8_t>(s, d, n, nonZero<int32_t>);
    case QUERY_TYPE_INT64: return each<int32_t, int64_t>(s, d, n, [](int32_t v) { return int64_t(v); });
    default: return;
    }
}

void fromBoolean(const void* s, uint32_t to, void* d, int32_t n) {
    switch (to) {
    case QUERY_TYPE_FLOAT: return each<uint8_t, float>(s, d, n, [](uint8_t v) { return float(v); });
    case QUERY_TYPE_DOUBLE: return each<uint8_t, double>(s, d, n, [](uint8_t v) { return double(v); });
    case QUERY_TYPE_INT: return each<uint8_t, int32_t>(s, d, n, [](uint8_t v) { return int32_t(v); });
    case QUERY_TYPE_BOOLEAN: return each<uint8_t, uint8_t>(s, d, n, nonZero<uint8_t>);
    case QUERY_TYPE_INT64: return each<uint8_t, int64_t>(s, d, n, [](uint8_t v) { return int64_t(v); });
    case QUERY_TYPE_UINT: return each<uint8_t, uint32_t>(s, d, n, [](uint8_t v) { return uint32_t(v); });
    case QUERY_TYPE_UINT64: return each<uint8_t, uint64_t>(s, d, n, [](uint8_t v) { return uint64_t(v); });
    default: return;
    }
}

void fromInt64(const void* s, uint32_t to, void* d, int32_t n) {
    switch (to) {
    case QUERY_TYPE_FLOAT: return each<int64_t, float>(s, d, n, [](int64_t v) { return float(v); });
    case QUERY_TYPE_DOUBLE: return each<int64_t, double>(s, d, n, [](int64_t v) { return double(v); });
    case QUERY_TYPE_INT: return each<int64_t, int32_t>(s, d, n, [](int64_t v) { return int32_t(uint32_t(v)); });
    case QUERY_TYPE_BOOLEAN: return each<int64_t, uint8_t>(s, d, n, nonZero<int64_t>);
    case QUERY_TYPE_INT64: return each<int64_t, int64_t>(s, d, n, [](int64_t v) { return v; });
    default: return;
    }
}

void fromUint(const void* s, uint32_t to, void* d, int32_t n) {
    switch (to) {
    case QUERY_TYPE_FLOAT: return each<uint32_t, float>(s, d, n, [](uint32_t v) { return float(v); });
    case QUERY_TYPE_DOUBLE: return each<uint32_t, double>(s, d, n, [](uint32_t v) { return double(v); });
    case QUERY_TYPE_INT:
        return each<uint32_t, int32_t>(s, d, n, [](uint32_t v) { return v > 2147483647u ? 2147483647 : int32_t(v); });
    case QUERY_TYPE_BOOLEAN: return each<uint32_t, uint8_t>(s, d, n, nonZero<uint32_t>);
    case QUERY_TYPE_INT64: return each<uint32_t, int64_t>(s, d, n, [](uint32_t v) { return int64_t(v); });
    case QUERY_TYPE_UINT: return each<uint32_t, uint32_t>(s, d, n, [](uint32_t v) { return v; });
    case QUERY_TYPE_UINT64: return each<uint32_t, uint64_t>(s, d, n, [](uint32_t v) { return uint64_t(v); });
    default: return;
    }
}

void fromUint64(const void* s, uint32_t to, void* d, int32_t n) {
    switch (to) {
    case QUERY_TYPE_FLOAT: return each<uint64_t, float>(s, d, n, [](uint64_t v) { return float(v); });
    case QUERY_TYPE_DOUBLE: return each<uint64_t, double>(s, d, n, [](uint64_t v) { return double(v); });
    case QUERY_TYPE_INT: return each<uint64_t, int32_t>(s, d, n, [](uint64_t v) { return int32_t(uint32_t(v)); });
    case QUERY_TYPE_BOOLEAN: return each<uint64_t, uint8_t>(s, d, n, nonZero<uint64_t>);
    case QUERY_TYPE_INT64: return each<uint64_t, int64_t>(s, d, n, [](uint64_t v) { return int64_t(v); });
    case QUERY_TYPE_UINT: return each<uint64_t, uint32_t>(s, d, n, [](uint64_t v) { return uint32_t(v); });
    case QUERY_TYPE_UINT64: return each<uint64_t, uint64_t>(s, d, n, [](uint64_t v) { return v; });
    default: return;
    }
}

void fromBoolInt(const void* s, uint32_t to, void* d, int32_t n) {
    switch (to) {
    case QUERY_TYPE_FLOAT: return each<int32_t, float>(s, d, n, [](int32_t v) { return v ? 1.0f : 0.0f; });
    case QUERY_TYPE_DOUBLE: return each<int32_t, double>(s, d, n, [](int32_t v) { return v ? 1.0 : 0.0; });
    case QUERY_TYPE_INT: return each<int32_t, int32_t>(s, d, n, [](int32_t v) { return v ? 1 : 0; });
    case QUERY_TYPE_BOOLEAN: return each<int32_t, uint8_t>(s, d, n, nonZero<int32_t>);
    case QUERY_TYPE_INT64: return each<int32_t, int64_t>(s, d, n, [](int32_t v) { return int64_t(v ? 1 : 0); });
    case QUERY_TYPE_UINT: return each<int32_t, uint32_t>(s, d, n, [](int32_t v) { return uint32_t(v); });
    default: return;
    }
}

struct UnitMaxTable {
    double values[33];
    UnitMaxTable() : values{} {
        for (int i = 1; i < 32; ++i) values[i] = double((uint64_t(1) << i) - 1);
        values[32] = 4294967295.0;
    }
};

}  // namespace

void queryConvertValues(GLContext*, uint32_t sourceType, const void* source, uint32_t destinationType,
                        void* destination, int32_t count) {
    if (count <= 0 || !source || !destination) return;
    switch (sourceType) {
    case 0:
    case QUERY_TYPE_FLOAT: return fromFloat(false, source, destinationType, destination, count);
    case QUERY_TYPE_NORMALIZED: return fromFloat(true, source, destinationType, destination, count);
    case QUERY_TYPE_DOUBLE: return fromDouble(source, destinationType, destination, count);
    case QUERY_TYPE_INT: return fromInt(source, destinationType, destination, count);
    case QUERY_TYPE_BOOLEAN: return fromBoolean(source, destinationType, destination, count);
    case QUERY_TYPE_INT64: return fromInt64(source, destinationType, destination, count);
    case QUERY_TYPE_UINT: return fromUint(source, destinationType, destination, count);
    case QUERY_TYPE_UINT64: return fromUint64(source, destinationType, destination, count);
    case QUERY_TYPE_BOOL_INT: return fromBoolInt(source, destinationType, destination, count);
    default: return;
    }
}

const double* unitMaxValueTable() {
    static const UnitMaxTable table;
    return table.values;
}
