// The model 4 token encoding as this front end writes it: published opcode
// numbers, operand types, system-value names and the token layouts of the
// tokenized program format. The back end keeps its own tables of the same
// format; the two meet only in the streams, which the tests read back with
// the back end's reader.
#pragma once

#include <cstdint>

namespace sm4 {

// Published opcodes (the opcode field of the opcode token).
enum Opcode : uint32_t {
    kAdd = 0,
    kAnd = 1,
    kBreak = 2,
    kBreakc = 3,
    kContinue = 7,
    kCut = 9,
    kDerivRtx = 11,
    kDerivRty = 12,
    kDiscard = 13,
    kDiv = 14,
    kDp2 = 15,
    kDp3 = 16,
    kDp4 = 17,
    kElse = 18,
    kEmit = 19,
    kEndif = 21,
    kEndloop = 22,
    kEq = 24,
    kExp = 25,
    kFrc = 26,
    kFtoi = 27,
    kFtou = 28,
    kGe = 29,
    kIadd = 30,
    kIf = 31,
    kIeq = 32,
    kIge = 33,
    kIlt = 34,
    kImad = 35,
    kImax = 36,
    kImin = 37,
    kImul = 38,
    kIne = 39,
    kIneg = 40,
    kIshl = 41,
    kIshr = 42,
    kItof = 43,
    kLd = 45,
    kLdMs = 46,
    kLog = 47,
    kLoop = 48,
    kLt = 49,
    kMad = 50,
    kMin = 51,
    kMax = 52,
    kMov = 54,
    kMovc = 55,
    kMul = 56,
    kNe = 57,
    kNot = 59,
    kOr = 60,
    kResinfo = 61,
    kRet = 62,
    kRoundNe = 64,
    kRoundNi = 65,
    kRoundPi = 66,
    kRoundZ = 67,
    kRsq = 68,
    kSample = 69,
    kSampleC = 70,
    kSampleCLz = 71,
    kSampleL = 72,
    kSampleD = 73,
    kSampleB = 74,
    // The back end's depth compares at a level of their own, with a bias
    // and with gradients: the reference rides in the address operand, in
    // the component after the coordinates (z where they are one or two);
    // the biased form takes it again after the bias.
    kSampleCL = 529,
    kSampleCB = 530,
    kSampleCD = 531,
    kLod = 108,
    kGather4 = 109,
    kSampleInfo = 111,
    kGather4C = 126,
    kGather4Po = 127,
    kGather4PoC = 128,
    kSqrt = 75,
    kSincos = 77,
    kUdiv = 78,
    kUlt = 79,
    kUge = 80,
    kUmul = 81,
    kUmax = 83,
    kUmin = 84,
    kUshr = 85,
    kUtof = 86,
    kXor = 87,
    kDclResource = 88,
    kDclConstantBuffer = 89,
    kDclSampler = 90,
    kDclInput = 95,
    kDclInputSgv = 96,
    kDclInputSiv = 97,
    kDclInputPs = 98,
    kDclInputPsSgv = 99,
    kDclInputPsSiv = 100,
    kDclOutput = 101,
    kDclOutputSgv = 102,
    kDclOutputSiv = 103,
    kDclTemps = 104,
    kDclIndexableTemp = 105,
    kDclGlobalFlags = 106,
    kHsDecls = 113,
    kHsControlPointPhase = 114,
    kHsForkPhase = 115,
    kHsJoinPhase = 116,
    kEmitStream = 117,
    kCutStream = 118,
    kBufinfo = 121,
    kCountbits = 134,
    kFirstbitHi = 135,
    kFirstbitLo = 136,
    kFirstbitShi = 137,
    kUbfe = 138,
    kIbfe = 139,
    kBfi = 140,
    kBfrev = 141,
    kDclStream = 143,
    kDclGsOutputPrimitiveTopology = 92,
    kDclGsInputPrimitive = 93,
    kDclMaxOutputVertexCount = 94,
    kDclInputControlPointCount = 147,
    kDclOutputControlPointCount = 148,
    kDclTessDomain = 149,
    kDclTessPartitioning = 150,
    kDclTessOutputPrimitive = 151,
    kDclHsMaxTessFactor = 152,
    kDclHsForkPhaseInstanceCount = 153,
    kDclThreadGroup = 155,
    kDclUavTyped = 156,
    kDclUavRaw = 157,
    kDclTgsmRaw = 159,
    kLdUavTyped = 163,
    kStoreUavTyped = 164,
    kLdRaw = 165,
    kStoreRaw = 166,
    kImmAtomicIadd = 180,
    kImmAtomicAnd = 181,
    kImmAtomicOr = 182,
    kImmAtomicXor = 183,
    kImmAtomicExch = 184,
    kImmAtomicCmpExch = 185,
    kImmAtomicImax = 186,
    kImmAtomicImin = 187,
    kImmAtomicUmax = 188,
    kImmAtomicUmin = 189,
    kSync = 190,
    kEvalSnapped = 203,
    kEvalSampleIndex = 204,
    kEvalCentroid = 205,
    kDclGsInstanceCount = 206,
    // Doubles: each double is two words of a register, low word first.
    kDadd = 191,
    kDmax = 192,
    kDmin = 193,
    kDmul = 194,
    kDeq = 195,
    kDge = 196,
    kDlt = 197,
    kDne = 198,
    kDtof = 201,
    kFtod = 202,
    kDdiv = 210,
    kDfma = 211,
    kDtoi = 214,
    kDtou = 215,
    kItod = 216,
    kUtod = 217,
    // This stack's own: the square root of doubles, and the double forms of
    // the reciprocal square root, sign, the roundings, mod and the NaN test.
    kDsqrt = 552,
    kDrsq = 553,
    kDsign = 554,
    kDroundNi = 555,
    kDroundZ = 556,
    kDroundNe = 557,
    kDroundPi = 558,
    kDmod = 559,
    kIsDNan = 563,
};

// Operand types.
enum OperandType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kOutput = 2,
    kIndexableTemp = 3,
    kImmediate = 4,
    kSampler = 6,
    kResource = 7,
    kConstantBuffer = 8,
    kPrimitiveId = 11,
    kOutputDepth = 12,
    kNull = 13,
    kStream = 16,
    kOutputControlPointId = 22,
    kInputControlPoint = 25,
    kOutputControlPoint = 26,
    kInputPatchConstant = 27,
    kDomainPoint = 28,
    kUav = 30,
    kSharedMemory = 31,
    kThreadId = 32,
    kThreadGroupId = 33,
    kThreadIdInGroup = 34,
    kThreadIdInGroupFlattened = 36,
    kGsInstanceId = 37,
    // This stack's own: the work-group count of a compute dispatch, and the
    // vertex count of the patch a tessellation stage reads.
    kNumWorkGroups = 46,
    kPatchVerticesIn = 47,
};

// Operands of these types carry no index.
constexpr bool unindexed(uint32_t type) {
    return type == kPrimitiveId || type == kOutputDepth || type == kNull || type == kImmediate ||
           type == kOutputControlPointId || type == kDomainPoint || type == kNumWorkGroups ||
           type == kPatchVerticesIn || (type >= kThreadId && type <= kGsInstanceId);
}

// System-value names: the published ones and the point size and point
// coordinate of this stack.
enum SystemValue : uint32_t {
    kSvPosition = 1,
    kSvClipDistance = 2,
    kSvCullDistance = 3,
    kSvRenderTargetArrayIndex = 4,
    kSvViewportArrayIndex = 5,
    kSvPrimitiveId = 7,
    kSvVertexId = 6,
    kSvInstanceId = 8,
    kSvFrontFace = 9,
    kSvSampleIndex = 10,
    // Tessellation factors: quad edges u = 0, v = 0, u = 1, v = 1 and the
    // two inside ones; triangle edges u, v, w and inside; line detail and
    // density.
    kSvQuadEdge0 = 11,
    kSvQuadInside0 = 15,
    kSvTriEdge0 = 17,
    kSvTriInside = 20,
    kSvLineDetail = 21,
    kSvLineDensity = 22,
    // The draw parameters of the vertex stage.
    kSvBaseVertex = 23,
    kSvBaseInstance = 24,
    kSvDrawId = 25,
    kSvPointSize = 256,
    kSvPointCoord = 0x106,
    // Whether the invocation is a helper of its quad (no coverage).
    kSvHelperInvocation = 263,
    // The pixel's coverage mask and the sample's position in the pixel.
    kSvCoverage = 264,
    kSvSamplePosition = 265,
    // The colour draw buffer k holds where the pixel is (framebuffer
    // fetch): name kSvTargetColour0 + k, k below 8.
    kSvTargetColour0 = 268,
};

// Interpolation modes of pixel inputs.
enum Interpolation : uint32_t {
    kConstant = 1,
    kLinear = 2,
    kLinearCentroid = 3,
    kLinearNoPerspective = 4,
    kLinearNoPerspectiveCentroid = 5,
};
// A control bit of dcl_input_ps beside the interpolation mode (bit 15 of the
// opcode token): the input is a fixed colour, which the context's shade
// model makes constant.
constexpr uint32_t kShadeModelInput = 1u << 4;

// Resource dimensions and return types.
enum Dimension : uint32_t {
    kBuffer = 1,
    kTexture1D = 2,
    kTexture2D = 3,
    kTexture2DMS = 4,
    kTexture3D = 5,
    kTextureCube = 6,
    kTexture1DArray = 7,
    kTexture2DArray = 8,
    kTexture2DMSArray = 9,
    kTextureCubeArray = 10,
    kTextureRectangle = 11,  // the GL's rectangle textures, read in texel coordinates
};
enum ReturnType : uint32_t { kReturnSint = 3, kReturnUint = 4, kReturnFloat = 5 };

constexpr uint32_t kProgramPixel = 0, kProgramVertex = 1, kProgramGeometry = 2, kProgramHull = 3, kProgramDomain = 4,
                   kProgramCompute = 5;

constexpr uint32_t version(uint32_t programType, uint32_t major = 4) { return programType << 16 | major << 4; }

// Geometry primitives and output topologies.
enum Primitive : uint32_t {
    kPrimitivePoint = 1,
    kPrimitiveLine = 2,
    kPrimitiveTriangle = 3,
    kPrimitiveLineAdjacency = 6,
    kPrimitiveTriangleAdjacency = 7
};
enum Topology : uint32_t { kTopologyPointList = 1, kTopologyLineStrip = 3, kTopologyTriangleStrip = 5 };

// Tessellation: the domain, the partitioning and the output primitive (the
// control fields of their declarations).
enum TessDomain : uint32_t { kDomainIsoline = 1, kDomainTriangle = 2, kDomainQuad = 3 };
enum TessPartitioning : uint32_t { kPartitionInteger = 1, kPartitionFractionalOdd = 3, kPartitionFractionalEven = 4 };
enum TessOutput : uint32_t { kOutputPoint = 1, kOutputLine = 2, kOutputTriangleCw = 3, kOutputTriangleCcw = 4 };

// Control bits of sync: wait for the group's threads, and make shared
// memory, or buffer memory of the group or of the whole device, visible.
constexpr uint32_t kSyncThreads = 1, kSyncSharedMemory = 2, kSyncGroupMemory = 4, kSyncGlobalMemory = 8;
constexpr uint32_t opcodeToken(uint32_t opcode, uint32_t length, uint32_t control = 0) {
    return (opcode & 0x7FF) | (control & 0x1FFF) << 11 | (length & 0x7F) << 24;
}
constexpr uint32_t kSaturate = 1u << 2;     // control bit of arithmetic opcodes
constexpr uint32_t kTestNonZero = 1u << 7;  // control bit of if, breakc and discard
constexpr uint32_t kResinfoUint = 2;        // resinfo's return type: unsigned integers
constexpr uint32_t kSampleInfoUint = 1;     // sample_info's return type: an unsigned integer
// Control bits of a fragment program's dcl_global_flags (token bits 22 and
// 23): gl_FragCoord's layout qualifiers, which the chip applies when it
// inserts the position (pixel centres on integers; rows from the top).
constexpr uint32_t kGlobalPixelCenterInteger = 1u << 11, kGlobalOriginUpperLeft = 1u << 12;
// Token bit 13: the depth and stencil tests run before the program
// (layout(early_fragment_tests)); token bit 21: gl_SampleMaskIn holds the
// samples left after them (layout(post_depth_coverage)).
constexpr uint32_t kGlobalForceEarlyTests = 1u << 2, kGlobalPostDepthCoverage = 1u << 10;

// Operand token fields.
constexpr uint32_t kNoComponents = 0, kOneComponent = 1, kFourComponents = 2;
constexpr uint32_t kModeMask = 0, kModeSwizzle = 1, kModeSelect1 = 2;
constexpr uint32_t kIndexImmediate = 0, kIndexRelative = 2, kIndexImmediatePlusRelative = 3;
constexpr uint32_t operandToken(uint32_t components, uint32_t mode, uint32_t selection, uint32_t type,
                                uint32_t dimension, uint32_t rep0 = 0, uint32_t rep1 = 0) {
    return components | mode << 2 | selection << 4 | type << 12 | dimension << 20 | rep0 << 22 | rep1 << 25;
}
// An opcode token followed by an extended opcode token; the extended
// token of a sample or load's immediate texel offsets (u, v and w, four
// signed bits each).
constexpr uint32_t kExtendedOpcode = 0x80000000u;
constexpr int32_t kMinTexelOffset = -8, kMaxTexelOffset = 7;  // what four signed bits hold
constexpr uint32_t texelOffsetToken(int32_t u, int32_t v, int32_t w) {
    return 1u | (uint32_t(u) & 0xF) << 9 | (uint32_t(v) & 0xF) << 13 | (uint32_t(w) & 0xF) << 17;
}
// The extended token of a sample whose resource is picked at run time: the
// resource's dimension.
constexpr uint32_t resourceDimensionToken(uint32_t dimension) { return 2u | (dimension & 0x1F) << 6; }
// Extended operand token with a source modifier: 1 negate, 2 absolute.
constexpr uint32_t kExtendedOperand = 0x80000000u;
constexpr uint32_t modifierToken(uint32_t modifier) { return 1u | modifier << 6; }

}  // namespace sm4
