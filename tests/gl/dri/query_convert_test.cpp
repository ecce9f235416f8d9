// Query value conversion: one table over source and destination kinds with
// the rounding and range cases the GL defines, and the pairs that write
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gl/context/query_convert.h"

namespace {

// One source element and the bytes its destination element must hold.
struct Case {
    const char* what;
    uint32_t from;
    std::vector<uint8_t> source;
    uint32_t to;
    std::vector<uint8_t> expected;  // empty: nothing written
};

template <typename T>
std::vector<uint8_t> bytes(T value) {
    std::vector<uint8_t> out(sizeof value);
    memcpy(out.data(), &value, sizeof value);
    return out;
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(QueryConvert, SourceAndDestinationKinds) {
    const std::vector<Case> cases = {
        {"normalised 1.0 to int", QUERY_TYPE_NORMALIZED, bytes(1.0f), QUERY_TYPE_INT, bytes<int32_t>(2147483647)},
        {"normalised -1.0 to int", QUERY_TYPE_NORMALIZED, bytes(-1.0f), QUERY_TYPE_INT, bytes<int32_t>(-2147483647)},
        {"normalised 0.5 to int", QUERY_TYPE_NORMALIZED, bytes(0.5f), QUERY_TYPE_INT, bytes<int32_t>(1073741824)},
        {"normalised 2.0 to int", QUERY_TYPE_NORMALIZED, bytes(2.0f), QUERY_TYPE_INT, bytes<int32_t>(2147483647)},
        {"normalised infinity to int", QUERY_TYPE_NORMALIZED, bytes(kInf), QUERY_TYPE_INT, bytes<int32_t>(2147483647)},
        {"normalised NaN to int", QUERY_TYPE_NORMALIZED, bytes(kNan), QUERY_TYPE_INT, bytes<int32_t>(0)},
        {"normalised -0.0 to int", QUERY_TYPE_NORMALIZED, bytes(-0.0f), QUERY_TYPE_INT, bytes<int32_t>(0)},
        {"normalised 1.0 to int64 keeps the 32-bit scale", QUERY_TYPE_NORMALIZED, bytes(1.0f), QUERY_TYPE_INT64,
         bytes<int64_t>(2147483647)},
        {"normalised -1.0 to int64", QUERY_TYPE_NORMALIZED, bytes(-1.0f), QUERY_TYPE_INT64,
         bytes<int64_t>(-2147483647)},
        {"normalised to float as is", QUERY_TYPE_NORMALIZED, bytes(2.0f), QUERY_TYPE_FLOAT, bytes(2.0f)},
        {"float 2.5 to int", QUERY_TYPE_FLOAT, bytes(2.5f), QUERY_TYPE_INT, bytes<int32_t>(3)},
        {"float -2.5 to int", QUERY_TYPE_FLOAT, bytes(-2.5f), QUERY_TYPE_INT, bytes<int32_t>(-3)},
        {"float below 0.5 rounds up in single precision", QUERY_TYPE_FLOAT, bytes(0.49999997f), QUERY_TYPE_INT,
         bytes<int32_t>(1)},
        {"float 3e9 to int saturates", QUERY_TYPE_FLOAT, bytes(3.0e9f), QUERY_TYPE_INT, bytes<int32_t>(2147483647)},
        {"float NaN to int", QUERY_TYPE_FLOAT, bytes(kNan), QUERY_TYPE_INT, bytes<int32_t>(0)},
        {"float 3e9 to int64", QUERY_TYPE_FLOAT, bytes(3.0e9f), QUERY_TYPE_INT64, bytes<int64_t>(3000000000)},
        {"float 1.5 to fixed", QUERY_TYPE_FLOAT, bytes(1.5f), QUERY_TYPE_FIXED, bytes<int32_t>(98304)},
        {"float -1.5 to fixed", QUERY_TYPE_FLOAT, bytes(-1.5f), QUERY_TYPE_FIXED, bytes<int32_t>(-98304)},
        {"float 0.00001 to fixed", QUERY_TYPE_FLOAT, bytes(0.00001f), QUERY_TYPE_FIXED, bytes<int32_t>(0)},
        {"float -0.0 to boolean", QUERY_TYPE_FLOAT, bytes(-0.0f), QUERY_TYPE_BOOLEAN, {0}},
        {"float NaN to boolean", QUERY_TYPE_FLOAT, bytes(kNan), QUERY_TYPE_BOOLEAN, {1}},
        {"float to double", QUERY_TYPE_FLOAT, bytes(0.25f), QUERY_TYPE_DOUBLE, bytes(0.25)},
        {"source kind 0 is float", 0, bytes(2.5f), QUERY_TYPE_INT, bytes<int32_t>(3)},
        {"double -0.3 to uint", QUERY_TYPE_DOUBLE, bytes(-0.3), QUERY_TYPE_UINT, bytes<uint32_t>(0)},
        {"double 2.5 to uint", QUERY_TYPE_DOUBLE, bytes(2.5), QUERY_TYPE_UINT, bytes<uint32_t>(3)},
        {"double -2.5 to int", QUERY_TYPE_DOUBLE, bytes(-2.5), QUERY_TYPE_INT, bytes<int32_t>(-3)},
        {"double to float", QUERY_TYPE_DOUBLE, bytes(0.1), QUERY_TYPE_FLOAT, bytes(0.1f)},
        {"int -7 to int64 sign-extended", QUERY_TYPE_INT, bytes<int32_t>(-7), QUERY_TYPE_INT64, bytes<int64_t>(-7)},
        {"int to boolean", QUERY_TYPE_INT, bytes<int32_t>(-7), QUERY_TYPE_BOOLEAN, {1}},
        {"boolean byte 200 to int zero-extended", QUERY_TYPE_BOOLEAN, {200}, QUERY_TYPE_INT, bytes<int32_t>(200)},
        {"boolean byte 200 to boolean", QUERY_TYPE_BOOLEAN, {200}, QUERY_TYPE_BOOLEAN, {1}},
        {"boolean byte to uint64", QUERY_TYPE_BOOLEAN, {1}, QUERY_TYPE_UINT64, bytes<uint64_t>(1)},
        {"uint 4294967295 to int", QUERY_TYPE_UINT, bytes<uint32_t>(4294967295u), QUERY_TYPE_INT,
         bytes<int32_t>(2147483647)},
        {"uint 4294967295 to int64", QUERY_TYPE_UINT, bytes<uint32_t>(4294967295u), QUERY_TYPE_INT64,
         bytes<int64_t>(4294967295)},
        {"uint to float", QUERY_TYPE_UINT, bytes<uint32_t>(4294967295u), QUERY_TYPE_FLOAT, bytes(4294967296.0f)},
        {"int64 4294967301 to int: the low 32 bits", QUERY_TYPE_INT64, bytes<int64_t>(4294967301), QUERY_TYPE_INT,
         bytes<int32_t>(5)},
        {"int64 to double, signed", QUERY_TYPE_INT64, bytes<int64_t>(-3), QUERY_TYPE_DOUBLE, bytes(-3.0)},
        {"uint64 to uint: the low 32 bits", QUERY_TYPE_UINT64, bytes<uint64_t>(0x100000007ull), QUERY_TYPE_UINT,
         bytes<uint32_t>(7)},
        {"boolean int 7 to boolean", QUERY_TYPE_BOOL_INT, bytes<int32_t>(7), QUERY_TYPE_BOOLEAN, {1}},
        {"boolean int 7 to float", QUERY_TYPE_BOOL_INT, bytes<int32_t>(7), QUERY_TYPE_FLOAT, bytes(1.0f)},
        {"boolean int 7 to int", QUERY_TYPE_BOOL_INT, bytes<int32_t>(7), QUERY_TYPE_INT, bytes<int32_t>(1)},
        {"int to fixed writes nothing", QUERY_TYPE_INT, bytes<int32_t>(1), QUERY_TYPE_FIXED, {}},
        {"double to boolean writes nothing", QUERY_TYPE_DOUBLE, bytes(1.0), QUERY_TYPE_BOOLEAN, {}},
        {"int64 to uint writes nothing", QUERY_TYPE_INT64, bytes<int64_t>(1), QUERY_TYPE_UINT, {}},
        {"an unknown source kind writes nothing", 6, bytes<int32_t>(1), QUERY_TYPE_INT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alignas(8) uint8_t destination[8];
        memset(destination, 0xAB, sizeof destination);
        queryConvertValues(nullptr, c.from, c.source.data(), c.to, destination, 1);
        if (c.expected.empty()) {
            for (uint8_t b : destination) {
                EXPECT_EQ(b, 0xAB);
            }
        } else {
            EXPECT_EQ(std::vector<uint8_t>(destination, destination + c.expected.size()), c.expected);
            // Exactly one element is written.
            for (size_t i = c.expected.size(); i < sizeof destination; ++i) {
                EXPECT_EQ(destination[i], 0xAB);
            }
        }
    }
}

TEST(QueryConvert, VectorsAndCounts) {
    const float colour[4] = {1.0f, 0.0f, -1.0f, 0.5f};
    int32_t out[5] = {9, 9, 9, 9, 9};
    queryConvertValues(nullptr, QUERY_TYPE_NORMALIZED, colour, QUERY_TYPE_INT, out, 4);
    EXPECT_EQ(out[0], 2147483647);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], -2147483647);
    EXPECT_EQ(out[3], 1073741824);
    EXPECT_EQ(out[4], 9);
    queryConvertValues(nullptr, QUERY_TYPE_NORMALIZED, colour, QUERY_TYPE_INT, out, 0);
    queryConvertValues(nullptr, QUERY_TYPE_NORMALIZED, colour, QUERY_TYPE_INT, out, -1);
    EXPECT_EQ(out[0], 2147483647);

    const double* unitMax = unitMaxValueTable();
    EXPECT_EQ(unitMax[1], 1.0);
    EXPECT_EQ(unitMax[8], 255.0);
    EXPECT_EQ(unitMax[31], 2147483647.0);
    EXPECT_EQ(unitMax[32], 4294967295.0);
}

}  // namespace
