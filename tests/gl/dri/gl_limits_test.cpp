// Defaults of the implementation limits.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "gl/dri/gl_limits.h"

namespace {

TEST(Limits, TableHasEveryFieldOnceInRecordOrder) {
    size_t count = 0;
    const LimitRow* rows = limitsTable(&count);
    EXPECT_EQ(count, 218u);  // every field but the extension string and count
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(names.insert(rows[i].name).second) << rows[i].name;
        if (i > 0) {
            EXPECT_GT(rows[i].offset, rows[i - 1].offset) << rows[i].name;
        }
    }
    EXPECT_GT(rows[0].offset, offsetof(GLLimits, extensionCount));
}

TEST(Limits, DesktopAndGles1Defaults) {
    GLLimits desktop{}, es1{};
    limitsFillDefaults(&desktop, kApiCompat);
    limitsFillDefaults(&es1, kApiGles1);
    // Point size range, draw buffers and the texture limits differ.
    EXPECT_EQ(desktop.pointSizeMin, 1.0f);
    EXPECT_EQ(desktop.pointSizeMax, 1.0f);
    EXPECT_EQ(es1.pointSizeMin, 0.5f);
    EXPECT_EQ(es1.pointSizeMax, 100.0f);
    EXPECT_EQ(es1.lineWidthMin, 0.1f);
    EXPECT_EQ(desktop.maxDrawBuffers, 8u);
    EXPECT_EQ(es1.maxDrawBuffers, 1u);
    EXPECT_EQ(desktop.maxTextureSize, 16384u);
    EXPECT_EQ(es1.maxTextureSize, 2048u);
    EXPECT_EQ(es1.maxTextureUnits, 8u);
    EXPECT_EQ(es1.maxAttribStackDepth, 0u);
    EXPECT_EQ(es1.limit219, 9u);
    EXPECT_EQ(es1.limit220, 3u);
    // Fields without a GL ES 1 value keep the default.
    EXPECT_EQ(es1.maxVertexAttribs, 16u);
    EXPECT_EQ(es1.maxCombinedTextureImageUnits, 80u);
    // Typed fields.
    EXPECT_EQ(desktop.viewportBoundsMax, 32767.0f);
    EXPECT_EQ(desktop.viewportBoundsMin, -32768.0f);
    EXPECT_EQ(desktop.minProgramTexelOffset, -8);
    EXPECT_EQ(desktop.maxElementIndex, 0xFFFFFFFFull);
    EXPECT_EQ(desktop.minFragmentInterpolationOffset, -0.5f);
    EXPECT_EQ(desktop.maxCombinedVertexUniformComponents, 58368u);
    EXPECT_EQ(desktop.maxShaderStorageBlockSize, 134217728u);
    EXPECT_EQ(desktop.layerProvokingVertex, 36430u);
    // The extension fields are the extension build's.
    EXPECT_EQ(desktop.extensions, nullptr);
    EXPECT_EQ(desktop.extensionCount, 0);
}

TEST(Limits, OtherApisGetTheDesktopDefaults) {
    GLLimits compat{}, core{}, es2{};
    limitsFillDefaults(&compat, kApiCompat);
    limitsFillDefaults(&core, kApiCore);
    limitsFillDefaults(&es2, kApiGles2);
    EXPECT_EQ(memcmp(&compat, &core, sizeof compat), 0);
    EXPECT_EQ(memcmp(&compat, &es2, sizeof compat), 0);
}

}  // namespace
