// The defaults table of the implementation limits, made from the one field
// list so that the record and its defaults cannot drift apart.
#include "gl/context/gl_limits.h"
#include "gl/dri/gl_limits.h"

#include <cstring>
#include <type_traits>

namespace {

template <typename T>
constexpr LimitType limitType() {
    static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> ||
                  std::is_same_v<T, uint64_t> || std::is_same_v<T, float>);
    if constexpr (std::is_same_v<T, uint8_t>)
        return LimitType::U8;
    else if constexpr (std::is_same_v<T, int32_t>)
        return LimitType::I32;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return LimitType::U32;
    else if constexpr (std::is_same_v<T, uint64_t>)
        return LimitType::U64;
    else
        return LimitType::F32;
}

// A row's GL ES 1 value: a number, or DESKTOP_ONLY for none.
struct Es1Arg {
    bool present = false;
    double value = 0;
    constexpr Es1Arg() = default;
    constexpr Es1Arg(double v) : present(true), value(v) {}
};
#define DESKTOP_ONLY Es1Arg()
#define GL_LIMIT_ROW(type, name, desktopDefault, es1Default) \
    {#name,                                                  \
     offsetof(GLLimits, name),                               \
     limitType<type>(),                                      \
     double(desktopDefault),                                 \
     Es1Arg(es1Default).present,                             \
     Es1Arg(es1Default).value},

constexpr LimitRow kLimitRows[] = {GL_LIMIT_FIELDS(GL_LIMIT_ROW)};

#undef GL_LIMIT_ROW
#undef DESKTOP_ONLY

template <typename T>
void store(GLLimits* limits, size_t offset, double value) {
    const T v = T(value);
    memcpy(reinterpret_cast<char*>(limits) + offset, &v, sizeof v);
}

}  // namespace

const LimitRow* limitsTable(size_t* count) {
    if (count) *count = sizeof kLimitRows / sizeof kLimitRows[0];
    return kLimitRows;
}

void limitsFillDefaults(GLLimits* limits, int32_t api) {
    for (const LimitRow& row : kLimitRows) {
        const double value = api == kApiGles1 && row.hasEs1Value ? row.es1Value : row.value;
        switch (row.type) {
        case LimitType::U8: store<uint8_t>(limits, row.offset, value); break;
        case LimitType::I32: store<int32_t>(limits, row.offset, value); break;
        case LimitType::U32: store<uint32_t>(limits, row.offset, value); break;
        case LimitType::U64: store<uint64_t>(limits, row.offset, value); break;
        case LimitType::F32: store<float>(limits, row.offset, value); break;
        }
    }
}
