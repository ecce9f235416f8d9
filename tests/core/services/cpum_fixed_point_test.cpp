#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>
#include <algorithm>

#include "core/services/cpum_fixed_point.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDenorm = std::numeric_limits<float>::denorm_min();

struct Case {
    float x;
    int32_t expected;
    const char* what;
};

TEST(FixedPoint, SignedEightDotSix) {
    const Case cases[] = {
        {1.0f, 64, "one"},
        {-1.0f, -64, "minus one"},
        {0.0f, 0, "zero"},
        {-0.0f, 0, "negative zero"},
        {0.5f / 64, 0, "half a unit: tie to even 0"},
        {1.5f / 64, 2, "1.5 units: tie to even 2"},
        {2.5f / 64, 2, "2.5 units: tie to even 2"},
        {-0.5f / 64, 0, "minus half a unit"},
        {-1.5f / 64, -2, "-1.5 units: tie to even -2"},
        {-2.5f / 64, -2, "-2.5 units: tie to even -2"},
        {1.25f / 64, 1, "below the tie rounds down"},
        {-1.75f / 64, -2, "above the tie rounds away"},
        {127.984375f, 8191, "largest value exactly"},
        {127.99f, 8191, "above the largest value"},
        {200.0f, 8191, "saturates high"},
        {-128.0f, -8192, "smallest value"},
        {-127.99f, -8191, "just inside the low end"},
        {-200.0f, -8192, "saturates low"},
        {kNaN, 0, "NaN"},
        {-kNaN, 0, "negative NaN"},
        {kInf, 8191, "+inf"},
        {-kInf, -8192, "-inf"},
        {kDenorm, 0, "denormal"},
        {-kDenorm, 0, "negative denormal"},
        {FLT_MIN, 0, "smallest normal"},
        {FLT_MAX, 8191, "largest float"},
        {-FLT_MAX, -8192, "most negative float"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cpumFloatToFX8Dot6(c.x), c.expected) << c.what;
        EXPECT_EQ(cpumFloatToFXnDotm(c.x, 8, 6), c.expected) << c.what;
    }
}

TEST(FixedPoint, UnsignedFourDotEight) {
    const Case cases[] = {
        {1.0f, 256, "one"},
        {0.0f, 0, "zero"},
        {-0.0f, 0, "negative zero"},
        {-0.5f, 0, "negative"},
        {-kInf, 0, "-inf"},
        {-kDenorm, 0, "negative denormal"},
        {1.0f / 512, 0, "half a unit: tie to even 0"},
        {3.0f / 512, 2, "1.5 units: tie to even 2"},
        {15.99609375f, 4095, "largest value exactly"},
        {15.99f, 4093, "inside the range"},
        {16.0f, 4095, "saturates"},
        {kInf, 4095, "+inf"},
        {FLT_MAX, 4095, "largest float"},
        {kNaN, 0, "NaN"},
        {kDenorm, 0, "denormal"},
    };
    for (const Case& c : cases) EXPECT_EQ(cpumFloatToFX4Dot8(c.x), c.expected) << c.what;
}

TEST(FixedPoint, OtherSignedFormats) {
    struct FormatCase {
        float x;
        int32_t n, m;
        int32_t expected;
    } cases[] = {
        {2.5f, 16, 0, 2},  // integer format, tie to even
        {3.5f, 16, 0, 4},
        {-2.5f, 16, 0, -2},
        {32767.6f, 16, 0, 32767},  // at or above 32767 saturates
        {70000.0f, 16, 0, 32767},
        {-32768.0f, 16, 0, -32768},
        {-40000.0f, 16, 0, -32768},
        {-16.0f, 5, 8, -4096},  // LOD bias field
        {15.999f, 5, 8, 4095},
        {-0.25f, 5, 8, -64},
        {0.7f, 1, 24, 11744051},     // 25 bits in all: the float's full precision
        {1e9f, 16, 16, 0x7FFFFFFF},  // a full 32-bit field
        {1.0f, 0, 5, 0},             // no sign bit: not a format
        {1.0f, 4, -1, 0},
        {1.0f, 20, 13, 0},  // wider than the result
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(cpumFloatToFXnDotm(c.x, c.n, c.m), c.expected) << c.x << " " << c.n << "." << c.m;
}

TEST(FixedPoint, GeneralFormMatchesEightDotSixEverywhere) {
    // A sweep through every binade the format can see, both signs.
    for (float x = 1.0f / 8192; x < 300.0f; x = std::nextafter(x * 1.0009f, kInf)) {
        ASSERT_EQ(cpumFloatToFXnDotm(x, 8, 6), cpumFloatToFX8Dot6(x)) << x;
        ASSERT_EQ(cpumFloatToFXnDotm(-x, 8, 6), cpumFloatToFX8Dot6(-x)) << -x;
        ASSERT_EQ(cpumFloatToFX8Dot6(x), int32_t(std::min(8191.0, std::nearbyint(double(x) * 64)))) << x;
    }
}

// Every format, against host arithmetic: x * 2^m to the nearest integer (ties
// to even, the default rounding), saturated to the format's range, over
// values that step through each binade the format sees, the ties and their
// neighbours, both signs.
TEST(FixedPoint, EveryFormatRoundsAndSaturatesAsHostArithmetic) {
    for (int32_t n = 1; n <= 32; ++n)
        for (int32_t m = 0; n + m <= 32; ++m) {
            const double top = std::ldexp(1.0, n + m - 1);
            auto reference = [&](float x) {
                const double r = std::nearbyint(std::ldexp(double(x), m));
                return int32_t(std::clamp(r, -top, top - 1));
            };
            std::vector<float> values;
            for (float x = std::ldexp(1.0f, -m - 2); x < std::ldexp(2.0f, n); x *= 1.37f) values.push_back(x);
            for (int32_t k = 0; k < 9; ++k) {
                // Ties of the last fraction bit and the values beside them.
                const float tie = std::ldexp(float(2 * k + 1), -m - 1);
                if (!std::isfinite(tie) || std::ldexp(double(tie), m) >= top) continue;
                values.insert(values.end(), {tie, std::nextafter(tie, 0.0f), std::nextafter(tie, kInf)});
            }
            values.push_back(float(top / std::ldexp(1.0, m)));
            for (float x : values)
                for (float v : {x, -x})
                    ASSERT_EQ(cpumFloatToFXnDotm(v, n, m), reference(v)) << v << " " << n << "." << m;
        }
}

}  // namespace
