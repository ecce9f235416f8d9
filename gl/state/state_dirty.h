// Dirty sets of a GL context: what its setters changed since the last
// validation, as one bit per state group and detail bits per group. The
// hardware set (hwDirty) is read by the per-API validation and the
// hardware layer; the software set (swDirty) by the software rasteriser.
// The two sets share the layout; swDirty leaves the hardware-only members
// empty and hwDirty leaves pixelBits empty.
//
// The layout is what the hardware layer's state translation addresses by
// byte: the group word at 0, the detail members at the offsets pinned
// below.
#pragma once

#include <cstddef>
#include <cstdint>

struct StateDirtySet {
    uint32_t groups;  // DIRTY_*
    uint64_t textureUnitMask[2];
    uint64_t* textureUnitBits;  // one word per texture unit
    uint32_t lightingBits;
    uint16_t* lightBits;  // 32 entries
    uint64_t imageUnitMask;
    uint8_t* imageUnitBits;  // 16 entries, 0xFF when dirty
    uint8_t blendBits;
    uint8_t* viewportBits;  // one byte per viewport
    uint16_t currentBits;
    uint8_t framebufferBits;
    uint16_t programParamBits;
    uint16_t resourceBits;
    uint8_t programBits;
    uint8_t* clipPlaneBits;  // one byte per user clip plane
    uint16_t multisampleBits;
    uint32_t fragmentTestBits;
    uint8_t clearBits;
    uint8_t patchBits;
    uint32_t evaluatorBits;
    uint8_t hintBits;
    uint8_t matrixBits;
    uint8_t normalBits;
    uint8_t rasterMiscBits;
    uint8_t colorSumBits;
    uint8_t primitiveBits;
    uint8_t fogBits;
    uint16_t polygonBits;
    uint16_t pointBits;
    uint8_t lineBits;
    uint16_t pixelBits;
    uint8_t* uniformBlockBits;  // one byte per uniform-buffer binding point
    uint8_t* storageBlockBits;  // one byte per shader-storage binding point
};
static_assert(offsetof(StateDirtySet, lightingBits) == 0x20 && offsetof(StateDirtySet, blendBits) == 0x40 &&
              offsetof(StateDirtySet, framebufferBits) == 0x52 && offsetof(StateDirtySet, programParamBits) == 0x54 &&
              offsetof(StateDirtySet, resourceBits) == 0x56 && offsetof(StateDirtySet, programBits) == 0x58 &&
              offsetof(StateDirtySet, multisampleBits) == 0x68 && offsetof(StateDirtySet, fragmentTestBits) == 0x6C &&
              offsetof(StateDirtySet, patchBits) == 0x71 && offsetof(StateDirtySet, rasterMiscBits) == 0x7B &&
              offsetof(StateDirtySet, primitiveBits) == 0x7D && offsetof(StateDirtySet, polygonBits) == 0x80 &&
              offsetof(StateDirtySet, pointBits) == 0x82 && offsetof(StateDirtySet, lineBits) == 0x84);

// Group bits of StateDirtySet::groups.
enum : uint32_t {
    DIRTY_FRAMEBUFFER = 1u << 0,
    DIRTY_CLEAR_VALUES = 1u << 1,
    DIRTY_TEXTURE_UNITS = 1u << 2,
    DIRTY_LIGHTING = 1u << 3,
    DIRTY_LIGHTS = 1u << 4,
    DIRTY_CURRENT_VALUES = 1u << 5,
    DIRTY_PROGRAMS = 1u << 6,
    DIRTY_CLIP_PLANES = 1u << 7,
    DIRTY_MATRICES = 1u << 8,
    DIRTY_NORMALIZE = 1u << 9,
    DIRTY_COLOR_SUM = 1u << 10,
    DIRTY_PRIMITIVE = 1u << 11,
    DIRTY_FOG = 1u << 12,
    DIRTY_POLYGON = 1u << 13,
    DIRTY_POINT = 1u << 14,
    DIRTY_LINE = 1u << 15,
    DIRTY_IMAGE_UNITS = 1u << 16,
    DIRTY_PROGRAM_PARAMS = 1u << 17,
    DIRTY_SHADER_RESOURCES = 1u << 18,
    DIRTY_UNIFORM_BLOCKS = 1u << 19,
    DIRTY_STORAGE_BLOCKS = 1u << 20,
    DIRTY_BLEND = 1u << 21,
    DIRTY_VIEWPORTS = 1u << 22,
    DIRTY_SCISSORS = 1u << 23,
    DIRTY_MULTISAMPLE = 1u << 24,
    DIRTY_FRAGMENT_TESTS = 1u << 25,
    DIRTY_PATCH = 1u << 26,
    DIRTY_EVALUATORS = 1u << 27,
    DIRTY_HINTS = 1u << 28,
    DIRTY_RASTER_MISC = 1u << 29,
    DIRTY_PIXEL_TRANSFER = 1u << 30,
};

// User clip planes the clip-plane array holds entries for.
constexpr uint32_t kStateDirtyClipPlanes = 7;

// resourceBits: what changed among the GLSL program's resources.
constexpr uint16_t kResourceUniformValues = 0x1;
constexpr uint16_t kResourceUniformBuffers = 0x2;  // uniform-buffer bindings or the data of a bound buffer
constexpr uint16_t kResourceAtomicCounterBuffers = 0x4;
constexpr uint16_t kResourceStorageBuffers = 0x8;
