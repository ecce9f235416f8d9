// The GL state of one context, group by group in the order of the GL's
// attribute groups, so that a group moves between the live state, the copy
// last handed to the hardware and the attribute stack with one copy of a
// contiguous range. The per-group initialisers store the defaults a new
// context reports.
#pragma once

#include <cstdint>

#include "gl/context/texture_params.h"

struct GLContext;

struct CurrentAttribSlot {
    float x, y, z, w;
};

// The current value of a generic attribute set by the double commands.
struct CurrentAttribDoubles {
    double x, y, z, w;
};

constexpr int kCurrentAttribSlots = 32;
constexpr int kCurrentAttribNormal = 2;
constexpr int kCurrentAttribColor = 3;
constexpr int kCurrentAttribSecondaryColor = 4;
constexpr int kCurrentAttribFogCoord = 5;
constexpr int kCurrentAttribEdgeFlag = 6;
constexpr int kCurrentAttribTexCoord0 = 8;
constexpr int kCurrentAttribGeneric0 = 16;
constexpr int kTexCoordUnits = 8;
constexpr int kGenericAttribs = 16;

// What genericAttribKinds says of a generic attribute's current value.
enum : uint8_t {
    kGenericValueWords = 0,    // four 32-bit words in genericAttribs (floats, or the integers of the I forms)
    kGenericValueDoubles = 1,  // four doubles in genericDoubles
};

struct CurrentState {
    CurrentAttribSlot* attribs;         // kCurrentAttribSlots slots
    CurrentAttribSlot* genericAttribs;  // = attribs + kCurrentAttribGeneric0
    float colorIndex;
    uint8_t* genericAttribKinds;           // kGenericValue*: which of the two records holds the value
    CurrentAttribDoubles* genericDoubles;  // kGenericAttribs records
    float rasterClipPos[4];
    float rasterPos[4];
    CurrentAttribSlot rasterColor[2];
    CurrentAttribSlot* rasterColorSelected;
    CurrentAttribSlot rasterSecondaryColor[2];
    CurrentAttribSlot* rasterSecondaryColorSelected;
    CurrentAttribSlot rasterTexCoords[kTexCoordUnits];
    float rasterDistance;
    float rasterPointSize;
    uint8_t rasterPosValid;
};

struct PointState {
    float size, sizeMin, sizeMax, fadeThresholdSize;
    float distanceAttenuation[3];
    uint32_t spriteCoordOrigin;
    float roundedSize;
};

struct LineState {
    float width;
    float hwWidth;
    int32_t roundedWidth;
    uint16_t stipplePattern;
    uint16_t stippleRepeat;
};

struct PolygonState {
    uint32_t frontMode, backMode;
    uint32_t bothFill;
    uint32_t cullFaceMode;
    uint32_t frontFace;
    float offsetFactor, offsetUnits;
    uint32_t reserved;
    float offsetClamp;
};

struct PolygonStippleState {
    uint8_t pattern[128];
};

// Pixel transfer, maps and zoom: the pixel path fills the rest of the group.
struct PixelModeState {
    float redScale, greenScale, blueScale, alphaScale, depthScale;
    float redBias, greenBias, blueBias, alphaBias, depthBias;
    // The imaging stages' scales and biases: red, green, blue, alpha.
    float postConvolutionScale[4], postConvolutionBias[4];
    float postColorMatrixScale[4], postColorMatrixBias[4];
    float zoomX, zoomY;
    int32_t indexShift, indexOffset;
    uint8_t mapColor, mapStencil;
    uint32_t readBuffer;
};

struct LightSource {
    float ambient[4], diffuse[4], specular[4];
    float position[4];                    // as given (object coordinates)
    float eyePosition[4];                 // position through the modelview of the moment it was given
    float eyeSpotDirectionNormalized[4];  // (x, y, z, 0)
    float eyeSpotDirection[4];            // through the modelview, not normalised: what glGetLight answers
    float spotExponent, spotCutoff;
    float constantAttenuation, linearAttenuation, quadraticAttenuation;
};

struct Material {
    float ambient[4], diffuse[4], specular[4], emission[4];
    float shininess;
    float colorIndexes[3];
};

constexpr int kLights = 8;

struct LightingState {
    uint32_t colorMaterialFace;
    uint32_t colorMaterialMode;
    uint32_t shadeModel;
    uint32_t provokingVertex;
    uint32_t clampVertexColor;
    uint8_t effectiveVertexClamp;
    float lightModelAmbient[4];
    uint8_t lightModelLocalViewer;
    uint8_t lightModelTwoSide;
    uint32_t lightModelColorControl;
    LightSource lights[kLights];
    Material front, back;
};

struct FogState {
    uint32_t mode;
    float density, start, end;
    float color[4];
    float index;
    uint32_t coordSource;
    uint32_t distanceMode;
};

struct DepthState {
    uint32_t func;
    uint8_t writeMask;
    float clearValue;
    float boundsMin, boundsMax;
};

struct AccumState {
    float clearValue[4];
};

struct StencilFaceState {
    uint32_t func;
    int32_t ref;
    uint32_t valueMask;
    uint32_t failOp, depthFailOp, depthPassOp;
    uint32_t writeMask;
};

struct StencilState {
    StencilFaceState effective[2];  // front, back
    StencilFaceState separate[2];
    StencilFaceState twoSide[2];
    int32_t clearValue;
    uint32_t activeFace;
};

constexpr int kMaxViewports = 16;

struct ViewportState {
    float viewports[kMaxViewports][4];
    double depthRanges[kMaxViewports][2];
    uint32_t usedViewportCount;
};

struct TransformState {
    uint32_t matrixMode;
    float clipPlanes[8][4];
};

struct TextureUnitEnables {
    uint8_t texGen[4];
    uint8_t target1D, target2D, target3D, targetCube, targetRect;
    uint32_t enabledTarget;
    uint32_t changeFlags[3];  // raised by their setters; the unit markers consume them
    uint8_t targetExternal;
};

constexpr int kTextureUnitEnables = 80;

struct EnableState {
    uint8_t normalize, rescaleNormal, depthClamp;
    uint32_t clipPlaneMask;
    uint8_t lighting, colorMaterialEnable;
    uint8_t lights[32];
    uint8_t map1[9], map2[9];
    uint8_t autoNormal;
    TextureUnitEnables unitEnables[kTextureUnitEnables];
    uint8_t alphaTest;
    uint8_t* blendEnables;  // one byte per draw buffer
    uint8_t dither, logicOp, colorLogicOp, indexLogicOp, framebufferSrgb;
    uint8_t polygonSmooth, polygonStipple, cullFace;
    uint8_t polygonOffsetPoint, polygonOffsetLine, polygonOffsetFill;
    uint8_t depthTest, lineSmooth, lineStippleActive, lineStipple;
    uint8_t convolution1D, convolution2D, separable2D, histogram, minmax;
    uint8_t colorTable, postConvolutionColorTable, postColorMatrixColorTable;
    uint8_t multisample, sampleShading, sampleAlphaToCoverage, sampleAlphaToOne, sampleCoverage;
    uint8_t vertexProgramTwoSide, vertexProgram, vertexShaderExt, fragmentProgram, fragmentShaderAti;
    uint8_t pointSmooth, pointSprite, fog, colorSum;
    uint32_t scissorMask;
    uint8_t stencilTest, stencilTestTwoSide, programPointSize, depthBoundsTest, rasterizerDiscard;
    uint8_t sampleMask, textureCubeMapSeamless, primitiveRestart, primitiveRestartFixedIndex;
    uint8_t blendAdvancedCoherent, debugOutput, debugOutputSync;
    uint32_t vertexColorClamp, fragmentColorClamp, readColorClamp;  // copies of the colour clamps
    uint8_t effectiveFragmentClamp;
};

struct HintState {
    uint32_t hints[8];
};

// Evaluator maps: the fixed-function emulation fills the group.
struct EvalState {
    uint32_t map1Order[9];
    uint32_t map2Order[9][2];
    float map1Domain[9][2];  // u1, u2
    float map2Domain[9][4];  // u1, u2, v1, v2
    // glMapGrid's grids: domains (u1, u2 and, for two dimensions, v1, v2)
    // and segment counts.
    float map1GridDomain[2];
    uint32_t map1GridSegments;
    float map2GridDomain[4];
    uint32_t map2GridSegments[2];
};

struct ListState {
    uint32_t base;
};

struct ScissorState {
    uint8_t boxesSpread;
    int32_t boxes[kMaxViewports][4];
};

struct MultisampleState {
    uint8_t coverageInvert;
    float coverageValue;
    float minSampleShading;
    int32_t sampleCount;
};

// Texture units, bindings and environments: the texture objects fill the
// group.
// Coordinate generation of one coordinate (S, T, R or Q) of a unit.
struct TextureCoordGen {
    uint32_t mode;
    float eyePlane[4];
    float objectPlane[4];
};

// The texture environment of a unit.
struct TextureEnvState {
    uint32_t mode;
    float color[4];
    uint32_t combineRGB, combineAlpha;
    uint32_t srcRGB[4], srcAlpha[4];
    uint32_t operandRGB[4], operandAlpha[4];
    float rgbScale, alphaScale;
    uint8_t coordReplace;
    float lodBias;
};

// What validation keeps per texture unit. `sampledKind` lives in the live
// state only; `hwParams` only in hwStateCopy, where it holds the parameters
// last handed to the hardware (the live per-kind blocks are the unit's
// copies in the texture module).
struct TextureUnitRecord {
    int32_t sampledKind;  // texture kind the programs sample (TextureTargetIndex + 1, 0 none)
    int32_t activeKind;   // sampledKind when that texture is complete, else 0
    TextureCoordGen gen[4];
    TextureEnvState env;
    TextureParams hwParams;
};

struct TextureState {
    uint32_t activeUnit;
    uint32_t enabledTextureUnitMask;
    TextureUnitRecord units[kTextureUnitEnables];
};

struct ColorBufferState {
    uint32_t clampFragmentColor, clampReadColor;
    uint32_t alphaFunc;
    float alphaRef;
    uint32_t* blendEquationRGB;
    uint32_t* blendEquationAlpha;
    uint32_t* blendSrcRGB;
    uint32_t* blendDstRGB;
    uint32_t* blendSrcAlpha;
    uint32_t* blendDstAlpha;
    float blendColor[4];
    uint32_t logicOpMode;
    uint32_t* drawBuffers;
    uint32_t indexWriteMask;
    uint8_t colorWriteMask[8][4];
    uint32_t clearColor[4];  // float bits, or integers from the integer forms
    float clearIndex;
};

struct ClipControlState {
    uint32_t origin, depthMode;
};

struct DefaultFramebufferBuffers {
    uint32_t drawBuffer, readBuffer;
};

struct WriteMaskState {
    uint32_t pendingMaskWord, pendingColorMaskWord;
    uint32_t committedMaskWord, committedColorMaskWord;
};

// Bit of the write-mask words that enables depth writes.
constexpr uint32_t kWriteMaskDepth = 0x4;

struct PatchState {
    uint32_t vertices;
    float defaultOuterLevel[4];
    float defaultInnerLevel[2];
};

struct GLStateBlock {
    CurrentState current;
    PointState point;
    LineState line;
    PolygonState polygon;
    PolygonStippleState polygonStipple;
    PixelModeState pixelMode;
    LightingState lighting;
    FogState fog;
    DepthState depth;
    AccumState accum;
    StencilState stencil;
    ViewportState viewport;
    TransformState transform;
    EnableState enables;
    HintState hints;
    EvalState eval;
    ListState list;
    ScissorState scissor;
    MultisampleState multisample;
    TextureState texture;
    ColorBufferState colorBuffer;
    ClipControlState clipControl;
    uint32_t sampleMaskWord;
    uint8_t multipleRenderTargets;
    DefaultFramebufferBuffers defaultBuffers;
    WriteMaskState writeMasks;
    PatchState patch;
};

// The storage behind a state block's pointers (current attribute values,
// their kinds and the per-draw-buffer arrays); allocated and freed by
// context creation and destruction.
struct StateBlockStorage {
    uint32_t* perDrawBuffer[7];  // six blend arrays and the draw buffers
    uint8_t* blendEnables;
    uint8_t ready;
    uint8_t* attribValues;       // 1024 bytes: the 32 word records, then the 16 double records
    uint8_t* attribValuesUpper;  // the double records
    uint8_t* attribSide;         // 32 bytes
};

// Copies both faces of the two-sided or the separate stencil state into the
// effective pair. Inline: every state query refreshes the pair first.
inline void stencilSelectEffectiveBackState(GLStateBlock* block) {
    StencilState& s = block->stencil;
    const StencilFaceState* from =
        block->enables.stencilTest && block->enables.stencilTestTwoSide ? s.twoSide : s.separate;
    s.effective[0] = from[0];
    s.effective[1] = from[1];
}
