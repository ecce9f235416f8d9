// Defaults of the implementation limits.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "gl/context/gl_limits.h"
#include "gl/dri/gl_limits.h"

namespace {

TEST(Limits, TableHasEveryFieldOnceInRecordOrder) {
    size_t count = 0;
    const LimitRow* rows = limitsTable(&count);
    EXPECT_EQ(count, 220u);  // every field but the extension string and count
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

constexpr double kSame = -1e300;  // no GL ES 1 value: the default holds

// Every field of the record after the extension string and count, in record
// order: its default and the value GL ES 1 contexts get instead (the glGet
// query a field answers in the comment).
const struct {
    int field;  // counting the extension string as 1
    double value;
    double es1;
} kDefaults[] = {
    {3, 32, kSame},
    {4, 8, kSame},
    {5, 8, 6},
    {6, 8, kSame},  // GL_MAX_CULL_DISTANCES
    {7, 8, kSame},  // GL_MAX_COMBINED_CLIP_AND_CULL_DISTANCES
    {8, 32767, kSame},
    {9, -32768, kSame},
    {10, 1024, 2048},
    {11, 1024, 2048},
    {12, 16, kSame},
    {13, 2, 12},          // GL_MAX_TEXTURE_LOD_BIAS
    {14, 2, 16},          // GL_MAX_TEXTURE_MAX_ANISOTROPY
    {15, 2, 8},           // GL_MAX_TEXTURE_UNITS
    {16, 2, kSame},       // GL_MAX_TEXTURE_COORDS
    {17, 0x4000, 2048},   // GL_MAX_TEXTURE_SIZE
    {18, 0x4000, kSame},  // GL_MAX_CUBE_MAP_TEXTURE_SIZE
    {19, 2048, kSame},
    {20, 0x4000, kSame},     // GL_MAX_RECTANGLE_TEXTURE_SIZE
    {21, 2048, kSame},       // GL_MAX_ARRAY_TEXTURE_LAYERS
    {22, 0x8000000, kSame},  // GL_MAX_TEXTURE_BUFFER_SIZE
    {23, 256, kSame},        // GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT
    {24, 16, kSame},         // GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS
    {25, 16, kSame},         // GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS
    {26, 16, kSame},         // GL_MAX_TEXTURE_IMAGE_UNITS
    {27, 16, kSame},         // GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS
    {28, 16, kSame},         // GL_MAX_TESS_CONTROL_TEXTURE_IMAGE_UNITS
    {29, 16, kSame},         // GL_MAX_TESS_EVALUATION_TEXTURE_IMAGE_UNITS
    {30, 80, kSame},         // GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS
    {31, -8, kSame},         // GL_MIN_PROGRAM_TEXEL_OFFSET
    {32, 7, kSame},          // GL_MAX_PROGRAM_TEXEL_OFFSET
    {33, -8, kSame},         // GL_MIN_PROGRAM_TEXTURE_GATHER_OFFSET
    {34, 7, kSame},          // GL_MAX_PROGRAM_TEXTURE_GATHER_OFFSET
    {35, 15, 13},
    {36, 15, kSame},
    {37, 12, kSame},
    {38, 15, kSame},
    {39, 64, kSame},   // GL_MAX_VERTEX_OUTPUT_COMPONENTS
    {40, 128, kSame},  // GL_MAX_FRAGMENT_INPUT_COMPONENTS
    {41, 64, kSame},   // GL_MAX_GEOMETRY_INPUT_COMPONENTS
    {42, 128, kSame},  // GL_MAX_GEOMETRY_OUTPUT_COMPONENTS
    {43, 124, kSame},
    {44, 60, kSame},    // GL_MAX_VARYING_COMPONENTS and GL_MAX_VARYING_VECTORS
    {45, 1024, kSame},  // GL_MAX_GEOMETRY_UNIFORM_COMPONENTS
    {46, 256, kSame},   // GL_MAX_GEOMETRY_OUTPUT_VERTICES
    {47, 1024, kSame},  // GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS
    {48, 32, kSame},    // GL_MAX_GEOMETRY_SHADER_INVOCATIONS
    {49, 64, kSame},    // GL_MAX_TESS_CONTROL_INPUT_COMPONENTS
    {50, 64, kSame},    // GL_MAX_TESS_CONTROL_OUTPUT_COMPONENTS
    {51, 4096, kSame},  // GL_MAX_TESS_CONTROL_TOTAL_OUTPUT_COMPONENTS
    {52, 64, kSame},    // GL_MAX_TESS_EVALUATION_INPUT_COMPONENTS
    {53, 64, kSame},    // GL_MAX_TESS_EVALUATION_OUTPUT_COMPONENTS
    {54, 14, kSame},    // GL_MAX_TESS_EVALUATION_UNIFORM_BLOCKS
    {55, 120, kSame},   // GL_MAX_TESS_PATCH_COMPONENTS
    {56, 1024, kSame},  // GL_MAX_VERTEX_UNIFORM_COMPONENTS and GL_MAX_VERTEX_UNIFORM_VECTORS
    {57, 1024, kSame},  // GL_MAX_FRAGMENT_UNIFORM_COMPONENTS and GL_MAX_FRAGMENT_UNIFORM_VECTORS
    {58, 1024, kSame},  // GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS
    {59, 1024, kSame},  // GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS
    {60, 1024, kSame},
    {61, 16, kSame},    // GL_MAX_VERTEX_ATTRIBS
    {62, 2047, kSame},  // GL_MAX_VERTEX_ATTRIB_RELATIVE_OFFSET
    {63, 16, kSame},    // GL_MAX_VERTEX_ATTRIB_BINDINGS
    {64, 2048, kSame},  // GL_MAX_VERTEX_ATTRIB_STRIDE
    {65, 1024, kSame},  // GL_MAX_UNIFORM_LOCATIONS
    {66, 256, kSame},
    {67, 256, kSame},
    {68, 0, kSame},   // GL_NUM_SHADER_BINARY_FORMATS
    {69, 0, kSame},   // GL_NUM_PROGRAM_BINARY_FORMATS
    {70, 32, kSame},  // GL_MAX_PATCH_VERTICES
    {71, 64, kSame},
    {72, 256, kSame},   // GL_MAX_SUBROUTINES
    {73, 1024, kSame},  // GL_MAX_SUBROUTINE_UNIFORM_LOCATIONS
    {74, 8, kSame},
    {75, 8, kSame},
    {76, 8, kSame},
    {77, 0x4000, kSame},
    {78, 14, kSame},  // GL_MAX_VERTEX_UNIFORM_BLOCKS
    {79, 14, kSame},  // GL_MAX_TESS_CONTROL_UNIFORM_BLOCKS
    {80, 14, kSame},
    {81, 14, kSame},      // GL_MAX_GEOMETRY_UNIFORM_BLOCKS
    {82, 14, kSame},      // GL_MAX_FRAGMENT_UNIFORM_BLOCKS
    {83, 14, kSame},      // GL_MAX_COMPUTE_UNIFORM_BLOCKS
    {84, 70, kSame},      // GL_MAX_COMBINED_UNIFORM_BLOCKS
    {85, 84, kSame},      // GL_MAX_UNIFORM_BUFFER_BINDINGS
    {86, 0x4000, kSame},  // GL_MAX_UNIFORM_BLOCK_SIZE
    {87, 0xe400, kSame},  // GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS
    {88, 0xe400, kSame},  // GL_MAX_COMBINED_TESS_CONTROL_UNIFORM_COMPONENTS
    {89, 0xe400, kSame},  // GL_MAX_COMBINED_TESS_EVALUATION_UNIFORM_COMPONENTS
    {90, 0xe400, kSame},  // GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS
    {91, 0xe400, kSame},  // GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS
    {92, 0xe400, kSame},  // GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS
    {93, 1, kSame},       // GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT
    {94, 8, kSame},       // GL_MAX_IMAGE_UNITS
    {95, 4, kSame},       // GL_MAX_IMAGE_SAMPLES
    {96, 0, kSame},       // GL_MAX_VERTEX_IMAGE_UNIFORMS
    {97, 0, kSame},       // GL_MAX_TESS_CONTROL_IMAGE_UNIFORMS
    {98, 0, kSame},       // GL_MAX_TESS_EVALUATION_IMAGE_UNIFORMS
    {99, 0, kSame},       // GL_MAX_GEOMETRY_IMAGE_UNIFORMS
    {100, 8, kSame},      // GL_MAX_FRAGMENT_IMAGE_UNIFORMS
    {101, 8, kSame},      // GL_MAX_COMPUTE_IMAGE_UNIFORMS
    {102, 8, kSame},      // GL_MAX_COMBINED_IMAGE_UNIFORMS
    {103, 0, kSame},      // GL_MAX_VERTEX_ATOMIC_COUNTER_BUFFERS
    {104, 0, kSame},      // GL_MAX_TESS_CONTROL_ATOMIC_COUNTER_BUFFERS
    {105, 0, kSame},      // GL_MAX_TESS_EVALUATION_ATOMIC_COUNTER_BUFFERS
    {106, 0, kSame},      // GL_MAX_GEOMETRY_ATOMIC_COUNTER_BUFFERS
    {107, 1, kSame},      // GL_MAX_FRAGMENT_ATOMIC_COUNTER_BUFFERS
    {108, 8, kSame},      // GL_MAX_COMPUTE_ATOMIC_COUNTER_BUFFERS
    {109, 1, kSame},      // GL_MAX_COMBINED_ATOMIC_COUNTER_BUFFERS
    {110, 8, kSame},
    {111, 0, kSame},  // GL_MAX_VERTEX_ATOMIC_COUNTERS
    {112, 0, kSame},  // GL_MAX_TESS_CONTROL_ATOMIC_COUNTERS
    {113, 0, kSame},  // GL_MAX_TESS_EVALUATION_ATOMIC_COUNTERS
    {114, 0, kSame},  // GL_MAX_GEOMETRY_ATOMIC_COUNTERS
    {115, 8, kSame},  // GL_MAX_FRAGMENT_ATOMIC_COUNTERS
    {116, 8, kSame},
    {117, 8, kSame},          // GL_MAX_COMBINED_ATOMIC_COUNTERS
    {118, 32, kSame},         // GL_MAX_ATOMIC_COUNTER_BUFFER_SIZE
    {119, 64, kSame},         // GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT
    {120, 8, kSame},          // GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS
    {121, 0x8000000, kSame},  // GL_MAX_SHADER_STORAGE_BLOCK_SIZE
    {122, 8, kSame},          // GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS
    {123, 2, kSame},          // GL_MAX_TESS_CONTROL_SHADER_STORAGE_BLOCKS
    {124, 2, kSame},          // GL_MAX_TESS_EVALUATION_SHADER_STORAGE_BLOCKS
    {125, 0, kSame},          // GL_MAX_GEOMETRY_SHADER_STORAGE_BLOCKS
    {126, 8, kSame},          // GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS
    {127, 8, kSame},          // GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS
    {128, 8, kSame},          // GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS
    {129, 8, kSame},          // GL_MAX_COMBINED_SHADER_OUTPUT_RESOURCES
    {130, 3, kSame},
    {131, 0xffff, kSame},
    {132, 0xffff, kSame},
    {133, 0xffff, kSame},
    {134, 1024, kSame},
    {135, 1024, kSame},
    {136, 64, kSame},
    {137, 1024, kSame},    // GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS
    {138, 0x8000, kSame},  // GL_MAX_COMPUTE_SHARED_MEMORY_SIZE
    {139, 4, kSame},
    {140, 64, kSame},  // GL_MAX_LIST_NESTING
    {141, 30, kSame},
    {142, 16, 0},  // GL_MAX_ATTRIB_STACK_DEPTH
    {143, 16, 0},  // GL_MAX_CLIENT_ATTRIB_STACK_DEPTH
    {144, 64, 0},  // GL_MAX_NAME_STACK_DEPTH
    {145, 32, 16},
    {146, 16, 16},
    {147, 2, 16},  // GL_MAX_TEXTURE_STACK_DEPTH
    {148, 1, 16},
    {149, 2, 16},          // GL_MAX_COLOR_MATRIX_STACK_DEPTH
    {150, 32, kSame},      // GL_MAX_ELEMENTS_VERTICES
    {151, 0xffff, kSame},  // GL_MAX_ELEMENTS_INDICES
    {152, 32, kSame},
    {153, 3, kSame},
    {154, 3, kSame},
    {155, 3, kSame},
    {156, 0xffff, kSame},
    {157, 0xffff, kSame},
    {158, 4, kSame},  // GL_MAX_VERTEX_STREAMS
    {159, 4096, kSame},
    {160, 2048, 256},
    {161, 1, 0.5},        // GL_POINT_SIZE_RANGE and GL_ALIASED_POINT_SIZE_RANGE
    {162, 1, 100},        // GL_POINT_SIZE_RANGE and GL_ALIASED_POINT_SIZE_RANGE
    {163, 0.125, kSame},  // GL_POINT_SIZE_GRANULARITY
    {164, 1, 0.1},        // GL_LINE_WIDTH_RANGE and GL_ALIASED_LINE_WIDTH_RANGE
    {165, 1, 100},        // GL_LINE_WIDTH_RANGE and GL_ALIASED_LINE_WIDTH_RANGE
    {166, 0.125, kSame},  // GL_LINE_WIDTH_GRANULARITY
    {167, 4096, kSame},
    {168, 4096, kSame},
    {169, 12, kSame},
    {170, 16, kSame},
    {171, 96, kSame},
    {172, 24, kSame},
    {173, 16, kSame},
    {174, 10, kSame},
    {175, 1, kSame},
    {176, 1, kSame},
    {177, 96, kSame},
    {178, 24, kSame},
    {179, 96, kSame},
    {180, 24, kSame},
    {181, 72, kSame},
    {182, 24, kSame},
    {183, 4, kSame},
    {184, 0x4000, kSame},  // GL_MAX_FRAMEBUFFER_WIDTH
    {185, 0x4000, kSame},  // GL_MAX_FRAMEBUFFER_HEIGHT
    {186, 2048, kSame},    // GL_MAX_FRAMEBUFFER_LAYERS
    {187, 4, kSame},       // GL_MAX_FRAMEBUFFER_SAMPLES
    {188, 8, 1},           // GL_MAX_DRAW_BUFFERS
    {189, 1, kSame},       // GL_MAX_DUAL_SOURCE_DRAW_BUFFERS
    {190, 1024, 2048},
    {191, 1024, 2048},
    {192, 1, 16},      // GL_MAX_SAMPLES
    {193, 64, kSame},  // GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS
    {194, 16, kSame},  // GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS
    {195, 4, kSame},   // GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS
    {196, 4, kSame},
    {197, 0, kSame},
    {198, 0, kSame},
    {199, 1, kSame},  // GL_QUADS_FOLLOW_PROVOKING_VERTEX_CONVENTION
    {200, 0, kSame},
    {201, 1, kSame},      // GL_MAX_SAMPLE_MASK_WORDS
    {202, 1, kSame},      // GL_MAX_COLOR_TEXTURE_SAMPLES
    {203, 1, kSame},      // GL_MAX_DEPTH_TEXTURE_SAMPLES
    {204, 1, kSame},      // GL_MAX_INTEGER_SAMPLES
    {205, 36430, kSame},  // GL_LAYER_PROVOKING_VERTEX
    {206, 36430, kSame},
    {207, 0, kSame},           // GL_VIEWPORT_SUBPIXEL_BITS
    {208, 1, kSame},           // GL_MIN_MAP_BUFFER_ALIGNMENT
    {209, 64, kSame},          // GL_MAX_TESS_GEN_LEVEL
    {210, 256, kSame},         // GL_MAX_DEBUG_MESSAGE_LENGTH
    {211, 256, kSame},         // GL_MAX_DEBUG_LOGGED_MESSAGES
    {212, 64, kSame},          // GL_MAX_DEBUG_GROUP_STACK_DEPTH
    {213, 256, kSame},         // GL_MAX_LABEL_LENGTH
    {214, 0xFFFFFFFF, kSame},  // GL_MAX_ELEMENT_INDEX
    {215, 4, kSame},           // GL_FRAGMENT_INTERPOLATION_OFFSET_BITS
    {216, -0.5, kSame},        // GL_MIN_FRAGMENT_INTERPOLATION_OFFSET
    {217, 0.5, kSame},         // GL_MAX_FRAGMENT_INTERPOLATION_OFFSET
    {218, 0, kSame},
    {219, 0, 9},
    {220, 0, 3},
    {221, 0, kSame},  // meta DrawPixels allowed (set by the device)
    {222, 0, kSame},  // meta CopyPixels allowed
};

double readField(const GLLimits& limits, const LimitRow& row) {
    const auto* base = reinterpret_cast<const unsigned char*>(&limits) + row.offset;
    switch (row.type) {
    case LimitType::U8: return *base;
    case LimitType::I32: {
        int32_t v;
        memcpy(&v, base, sizeof v);
        return v;
    }
    case LimitType::U32: {
        uint32_t v;
        memcpy(&v, base, sizeof v);
        return v;
    }
    case LimitType::U64: {
        uint64_t v;
        memcpy(&v, base, sizeof v);
        return double(v);
    }
    case LimitType::F32: {
        float v;
        memcpy(&v, base, sizeof v);
        return v;
    }
    }
    return 0;
}

// A value as a field of the row's type holds it (0.1 as a float).
double asStored(const LimitRow& row, double value) { return row.type == LimitType::F32 ? double(float(value)) : value; }

TEST(Limits, EveryFieldHasItsDefaultAndItsGles1Value) {
    size_t count = 0;
    const LimitRow* rows = limitsTable(&count);
    ASSERT_EQ(count, std::size(kDefaults));
    GLLimits desktop{}, es1{};
    limitsFillDefaults(&desktop, kApiCompat);
    limitsFillDefaults(&es1, kApiGles1);
    for (size_t i = 0; i < count; ++i) {
        const auto& expected = kDefaults[i];
        EXPECT_EQ(expected.field, int(i) + 3);
        EXPECT_EQ(readField(desktop, rows[i]), asStored(rows[i], expected.value)) << rows[i].name;
        const double es1Value = expected.es1 == kSame ? expected.value : expected.es1;
        EXPECT_EQ(readField(es1, rows[i]), asStored(rows[i], es1Value)) << rows[i].name;
    }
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
