// The shader stages of a draw: which hardware shader serves each graphics
// stage (bound by shader serial), which instance of it fits the current
// render state, and the stage register fields that follow GL state rather
// than the shader (clip planes and distances, point size and sprites, alpha
// test, colour clamping, blending, broadcast of one colour output). Every
// derived field is compared with its shadow before it is stored; only a
// change marks the state emission dirty.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwShader;
struct HwTexture;
struct STM_SHADER_INSTANCE_V7Q;
struct TextureObject;

// Graphics stages in the order the draw path keeps them.
enum : uint32_t {
    kHwStagesVertex = 0,
    kHwStagesFragment = 1,
    kHwStagesTessControl = 2,
    kHwStagesTessEval = 3,
    kHwStagesGeometry = 4,
    kHwStagesCount = 5,
};

// Resource-table bits of the stages (one per stage).
enum : uint32_t {
    kHwResourceTablesVertex = 0x1,
    kHwResourceTablesTessControl = 0x2,
    kHwResourceTablesTessEval = 0x4,
    kHwResourceTablesGeometry = 0x8,
    kHwResourceTablesFragment = 0x10,
};

constexpr uint32_t kHwBlendTargets = 8;
constexpr uint32_t kHwBlendEnableShift = 9;  // bits 9-16 of the blend control word
constexpr uint32_t kHwVertexInputRegisters = 32;
constexpr uint32_t kHwUserClipPlanes = 8;
// The user clip planes the back end's rebuild of a vertex program applies.
constexpr uint32_t kHwRebuiltClipPlanes = 6;

// Bits of the vertex and fragment control words.
enum : uint32_t {
    kHwVertexControlEdgeFlags = 0x08,
    kHwVertexControlClipPlaneShift = 4,  // bits 4-11
    kHwFragmentControlClipPlanes = 0x04,
};

// Bits of the clip bytes and halfwords.
enum : uint32_t {
    kHwVertexClipWritten = 0x80,    // vertex clip byte
    kHwFragmentClipWritten = 0x01,  // fragment clip byte
    kHwVertexClipPlaneShift = 7,    // vertex clip halfword bits 7-14
    kHwFragmentClipPlaneShift = 4,  // fragment clip halfword bits 4-9
};

// The two pixel-shader flag bytes the fragment stage's instance gives the
// server.
enum : uint8_t {
    kHwPsFlagA4 = 0x10,  // first byte: instance flag byte 0 bit 0
    kHwPsFlagA0 = 0x01,  // flag byte 0 bit 2
    kHwPsFlagA1 = 0x02,  // flag byte 0 bit 3
    kHwPsFlagB1 = 0x02,  // second byte: a word of the back-end description is set
    kHwPsFlagB2 = 0x04,  // flag byte 2 bit 6
};

// What a stage's samplers need of the chip beyond the texture descriptors:
// slot masks (80 slots at most) of the sampling that the shader must do
// itself.
constexpr uint32_t kHwSamplerSlots = 80;
constexpr uint32_t kHwSamplerMaskWords = 2;
// Two bits a texture unit: how a depth-stencil texture there is sampled.
constexpr uint32_t kHwDepthStencilCodeWords = 8;
struct HwStageSamplers {
    uint8_t keep;                                // the read-write mask outlives the next derivation
    uint8_t keepDepthStencilCodes;               // the codes outlive the next derivation
    uint64_t compareSlots[kHwSamplerMaskWords];  // sampled with depth comparison by a shader that asks for it
    uint64_t srgbLuminanceSlots[kHwSamplerMaskWords];
    uint64_t externalSlots[kHwSamplerMaskWords];  // fragment stage only
    uint64_t integerSlots[kHwSamplerMaskWords];   // integer buffer textures
    // Per texture unit: 1 sampled in mode 6, 2 in mode 5; and a counter
    // that moves (wrapping from INT32_MAX to 0) whenever a code was found.
    uint32_t depthStencilCodes[kHwDepthStencilCodeWords];
    int32_t depthStencilSerial;
    // Board 5: image slots read and written, and those whose view width is
    // to be refreshed.
    uint32_t readWriteSlots;
    uint32_t viewRefreshSlots;
};

struct HwShaderStages {
    int32_t lastBoundSerial[kHwStagesCount];  // -1: the stage was absent
    STM_SHADER_INSTANCE_V7Q* currentInstance[kHwStagesCount];
    uint32_t resourceLayout[kHwStagesCount];
    uint32_t resourceCount[kHwStagesCount];
    uint32_t changedStages;        // bit per stage (kHwStages*): bound anew since the last draw
    uint32_t resourceTablesDirty;  // kHwResourceTables*
    uint8_t positionOutput;        // the vertex stage writes a position
    // Vertex inputs: the binding stamp each register was last fed with.
    uint32_t vertexInputStamp[kHwVertexInputRegisters];
    uint32_t currentVertexStamp;  // advanced by the vertex-data setup
    uint32_t vertexInputDirty;
    STM_SHADER_INSTANCE_V7Q* fragmentInstanceInUse;
    uint8_t pixelShaderFlags[2];  // kHwPsFlag*
    uint8_t userFramebuffer;
    uint8_t framebufferTracking;
    // Clip distances and planes.
    uint8_t vertexClipByte, fragmentClipByte;
    uint16_t vertexClipHalf, fragmentClipHalf;
    uint8_t fragmentClipEnable;
    uint8_t fragmentSingleSample;
    uint8_t shaderPointSize;
    // The fragment shader (its id + 1; 0 none) whose instance the fragment
    // key last chose. The program binding already names a new shader in the
    // stage's state before the draw, so that cannot tell a shader the key
    // has not been applied to.
    uint32_t fragmentKeyedShader;
    // The same for the other stages (by kHwStages*; the fragment stage's
    // entry is not used).
    uint32_t keyedShader[kHwStagesCount];
    // Fragment-stage constants and shadow fields.
    float alphaRef;
    uint32_t alphaFunc;  // GL value - 511: 1 never ... 8 always
    // glBitmap's quad: the fragment stage keeps the fragments whose texel
    // of the bitmap slot, at (position - origin), is set; the origin is the
    // bitmap's lower-left pixel and the target's height is kept beside it.
    uint8_t bitmapMode;
    int32_t bitmapX0, bitmapY0, bitmapTargetHeight;
    float lineStippleFactor;
    uint16_t lineStipplePattern;
    uint8_t twoSide;
    uint8_t pointEmulation;
    uint16_t pointSpriteMask;
    uint32_t spriteShareMask;
    uint8_t broadcast;
    uint16_t vertexControl;   // bit 3 edge flags, bits 4-11 the user clip planes it applies
    uint8_t fragmentControl;  // bit 2: user clip planes apply
    // The user clip planes the vertex stage reads as constants.
    float clipPlaneConstants[kHwUserClipPlanes][4];
    // The planes the back end measures a vertex program's position against
    // when the program computes no clip distances (the key table's further
    // state): five floats a plane, floats 1-4 the coefficients; and the
    // serial of the coefficients, which the vertex key carries so that an
    // instance is made for each set of them.
    float clipPlaneTable[kHwRebuiltClipPlanes][5];
    uint32_t clipPlaneSerial;
    // The viewports' half sizes (f32 bits, in 1/256 of a pixel) a geometry
    // instance last measured its lines by, and their serial (0 none yet).
    uint32_t viewportHalves[16][2];
    uint32_t viewportHalvesSerial;
    uint32_t colorClampMask[kHwStagesCount];
    // The vertex colour clamp the masks were made for (1 on, 2 off, 0 none yet).
    uint8_t colorClampMade;
    // Blend words per draw buffer, the flag byte of each target's format and
    // the enable mask in the control word, with what was last emitted.
    uint64_t blendWords[kHwBlendTargets], blendWordsSent[kHwBlendTargets];
    uint8_t blendFlags[kHwBlendTargets], blendFlagsSent[kHwBlendTargets];
    uint32_t blendControl, blendControlSent;
    HwStageSamplers samplers[kHwStagesCount];
    // The compute stage of the dispatch path.
    int32_t computeSerial;  // -1: none bound
    STM_SHADER_INSTANCE_V7Q* computeInstance;
    uint32_t computeLayout;
    uint8_t computeProgramChanged;  // the dispatch must bind the compute shader again
    uint8_t computeTablesDirty;
    uint32_t computePendingChange;
};
