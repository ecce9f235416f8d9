// The library's codes as rows of data, indexed by the code.
#include "gl/shader/program_code_tables.h"

#include <GL/glcorearb.h>

namespace {

template <class T, uint32_t N>
T at(const T (&table)[N], uint32_t index) {
    return index < N ? table[index] : T();
}

constexpr uint32_t kTypeEnums[] = {
    GL_INT,
    GL_INT_VEC2,
    GL_INT_VEC3,
    GL_INT_VEC4,  // 0-3
    GL_BOOL,
    GL_BOOL_VEC2,
    GL_BOOL_VEC3,
    GL_BOOL_VEC4,  // 4-7
    GL_FLOAT,
    GL_FLOAT_VEC2,
    GL_FLOAT_VEC3,
    GL_FLOAT_VEC4,  // 8-11
    GL_FLOAT_MAT2,
    GL_FLOAT_MAT3,
    GL_FLOAT_MAT4,  // 12-14
    GL_FLOAT_MAT2x3,
    GL_FLOAT_MAT2x4,
    GL_FLOAT_MAT3x2,
    GL_FLOAT_MAT3x4,  // 15-18
    GL_FLOAT_MAT4x2,
    GL_FLOAT_MAT4x3,  // 19-20
    GL_UNSIGNED_INT,
    GL_UNSIGNED_INT_VEC2,
    GL_UNSIGNED_INT_VEC3,
    GL_UNSIGNED_INT_VEC4,  // 21-24
    GL_DOUBLE,
    GL_DOUBLE_VEC2,
    GL_DOUBLE_VEC3,
    GL_DOUBLE_VEC4,  // 25-28
    GL_DOUBLE_MAT2,
    GL_DOUBLE_MAT3,
    GL_DOUBLE_MAT4,  // 29-31
    GL_DOUBLE_MAT2x3,
    GL_DOUBLE_MAT2x4,
    GL_DOUBLE_MAT3x2,
    GL_DOUBLE_MAT3x4,  // 32-35
    GL_DOUBLE_MAT4x2,
    GL_DOUBLE_MAT4x3,  // 36-37
    GL_SAMPLER_1D,
    GL_SAMPLER_2D,
    GL_SAMPLER_3D,
    GL_SAMPLER_CUBE,  // 38-41
    GL_SAMPLER_2D_RECT,
    GL_SAMPLER_2D_RECT_SHADOW,  // 42-43
    GL_SAMPLER_1D_SHADOW,
    GL_SAMPLER_2D_SHADOW,  // 44-45
    GL_SAMPLER_1D_ARRAY,
    GL_SAMPLER_2D_ARRAY,
    GL_SAMPLER_CUBE_MAP_ARRAY,  // 46-48
    GL_SAMPLER_1D_ARRAY_SHADOW,
    GL_SAMPLER_2D_ARRAY_SHADOW,  // 49-50
    GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW,
    GL_SAMPLER_CUBE_SHADOW,  // 51-52
    GL_SAMPLER_BUFFER,       // 53
    GL_INT_SAMPLER_1D,
    GL_INT_SAMPLER_2D,
    GL_INT_SAMPLER_3D,
    GL_INT_SAMPLER_CUBE,  // 54-57
    GL_INT_SAMPLER_2D_RECT,
    GL_INT_SAMPLER_1D_ARRAY,
    GL_INT_SAMPLER_2D_ARRAY,  // 58-60
    GL_INT_SAMPLER_CUBE_MAP_ARRAY,
    0,
    GL_INT_SAMPLER_BUFFER,  // 61-63
    GL_UNSIGNED_INT_SAMPLER_1D,
    GL_UNSIGNED_INT_SAMPLER_2D,  // 64-65
    GL_UNSIGNED_INT_SAMPLER_3D,
    GL_UNSIGNED_INT_SAMPLER_CUBE,  // 66-67
    GL_UNSIGNED_INT_SAMPLER_2D_RECT,
    GL_UNSIGNED_INT_SAMPLER_1D_ARRAY,  // 68-69
    GL_UNSIGNED_INT_SAMPLER_2D_ARRAY,
    GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY,  // 70-71
    0,
    GL_UNSIGNED_INT_SAMPLER_BUFFER,  // 72-73
    GL_SAMPLER_2D_MULTISAMPLE,
    GL_SAMPLER_2D_MULTISAMPLE_ARRAY,  // 74-75
    GL_INT_SAMPLER_2D_MULTISAMPLE,
    GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,  // 76-77
    GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE,
    GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,  // 78-79
    0,
    0,  // 80-81
    GL_IMAGE_1D,
    GL_IMAGE_2D,
    GL_IMAGE_3D,
    GL_IMAGE_CUBE,
    GL_IMAGE_2D_RECT,  // 82-86
    GL_IMAGE_1D_ARRAY,
    GL_IMAGE_2D_ARRAY,
    GL_IMAGE_CUBE_MAP_ARRAY,  // 87-89
    GL_IMAGE_2D_MULTISAMPLE,
    GL_IMAGE_2D_MULTISAMPLE_ARRAY,
    GL_IMAGE_BUFFER,  // 90-92
    GL_INT_IMAGE_1D,
    GL_INT_IMAGE_2D,
    GL_INT_IMAGE_3D,
    GL_INT_IMAGE_CUBE,
    GL_INT_IMAGE_2D_RECT,  // 93-97
    GL_INT_IMAGE_1D_ARRAY,
    GL_INT_IMAGE_2D_ARRAY,
    GL_INT_IMAGE_CUBE_MAP_ARRAY,  // 98-100
    GL_INT_IMAGE_2D_MULTISAMPLE,
    GL_INT_IMAGE_2D_MULTISAMPLE_ARRAY,
    GL_INT_IMAGE_BUFFER,  // 101-103
    GL_UNSIGNED_INT_IMAGE_1D,
    GL_UNSIGNED_INT_IMAGE_2D,
    GL_UNSIGNED_INT_IMAGE_3D,  // 104-106
    GL_UNSIGNED_INT_IMAGE_CUBE,
    GL_UNSIGNED_INT_IMAGE_2D_RECT,  // 107-108
    GL_UNSIGNED_INT_IMAGE_1D_ARRAY,
    GL_UNSIGNED_INT_IMAGE_2D_ARRAY,  // 109-110
    GL_UNSIGNED_INT_IMAGE_CUBE_MAP_ARRAY,
    GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE,  // 111-112
    GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY,
    GL_UNSIGNED_INT_IMAGE_BUFFER,  // 113-114
    GL_INT64_ARB,
    GL_INT64_VEC2_ARB,
    GL_INT64_VEC3_ARB,
    GL_INT64_VEC4_ARB,  // 115-118
    GL_UNSIGNED_INT64_ARB,
    GL_UNSIGNED_INT64_VEC2_ARB,
    GL_UNSIGNED_INT64_VEC3_ARB,
    GL_UNSIGNED_INT64_VEC4_ARB,  // 119-122
};
static_assert(sizeof kTypeEnums / sizeof kTypeEnums[0] == 123);

// Sampler codes 38..80.
constexpr uint8_t kSamplerClasses[] = {
    1,  2,  3, 4,  5, 5,  1, 2,  6, 7, 11, 6, 7, 11, 4, 8,  // 38-53: float and shadow
    1,  2,  3, 4,  5, 6,  7, 11, 0, 8,                      // 54-63: int
    1,  2,  3, 4,  5, 6,  7, 11, 0, 8,                      // 64-73: unsigned
    9,  10, 9, 10, 9, 10,                                   // 74-79: multisample
    12,                                                     // 80
};
static_assert(sizeof kSamplerClasses == 43);

// Library geometry primitive codes 1..10.
constexpr uint32_t kCompilerPrims[] = {
    0,
    GL_LINE_STRIP,
    GL_TRIANGLE_STRIP,
    GL_LINES,
    GL_LINE_LOOP,
    GL_LINES_ADJACENCY,
    GL_LINE_STRIP_ADJACENCY,
    GL_TRIANGLES,
    GL_TRIANGLE_FAN,
    GL_TRIANGLES_ADJACENCY,
    GL_TRIANGLE_STRIP_ADJACENCY,
};

// GL primitives GL_POINTS (0) .. GL_TRIANGLE_STRIP_ADJACENCY (13).
constexpr uint32_t kGlPrimCodes[] = {
    0,   // GL_POINTS
    3,   // GL_LINES
    4,   // GL_LINE_LOOP
    1,   // GL_LINE_STRIP
    7,   // GL_TRIANGLES
    2,   // GL_TRIANGLE_STRIP
    8,   // GL_TRIANGLE_FAN
    0,   // GL_QUADS
    0,   // GL_QUAD_STRIP
    0,   // GL_POLYGON
    5,   // GL_LINES_ADJACENCY
    6,   // GL_LINE_STRIP_ADJACENCY
    9,   // GL_TRIANGLES_ADJACENCY
    10,  // GL_TRIANGLE_STRIP_ADJACENCY
};

constexpr uint32_t kTessModes[] = {0, GL_QUADS, GL_TRIANGLES, GL_ISOLINES};
constexpr uint32_t kTessSpacings[] = {GL_EQUAL, GL_EQUAL, GL_FRACTIONAL_ODD, GL_FRACTIONAL_EVEN};
constexpr uint32_t kTessOrders[] = {GL_CCW, GL_CW, GL_CCW};

}  // namespace

uint32_t glslTypeToEnum(uint32_t code) { return at(kTypeEnums, code); }

uint8_t samplerTargetClass(uint32_t code) { return code >= 38 ? at(kSamplerClasses, code - 38) : 0; }

uint32_t compilerPrimToGlEnum(uint32_t code) { return at(kCompilerPrims, code); }

uint32_t glPrimToCompilerPrim(uint32_t primitive) { return at(kGlPrimCodes, primitive); }

uint32_t tessModeToEnum(uint32_t mode) { return at(kTessModes, mode); }

uint32_t tessSpacingToEnum(uint32_t spacing) { return at(kTessSpacings, spacing); }

uint32_t tessVertexOrderToEnum(uint32_t order) { return at(kTessOrders, order); }

uint32_t tessPointModeToEnum(uint32_t pointMode) { return pointMode == 1 ? GL_POINT : 0; }
