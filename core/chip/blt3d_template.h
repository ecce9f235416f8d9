// The 3D blit's command template and the steps that patch a copy of it for
// one request, in the order a pass runs them: shader choice, constants,
// per-shader registers, filter demotion, vertex stream, source, destination,
// output buffer. Each step works on a template of RM_3DBLT_TEMPLATE_WORDS
// words; the word positions below are the template's.
#pragma once

#include <cstdint>

#include "core/chip/blt3d.h"
#include "core/chip/hw_cache_words.h"

struct RM_RESOURCE_V7Q;
struct RM_SUBRESOURCEINFO_V7Q;

namespace blt3d {

// Word positions in the template.
enum : uint32_t {
    kWordReg4 = 1,  // block 3 registers 4-7 as two pairs
    kWordReg5 = 2,
    kWordReg6 = 4,
    kWordReg7 = 5,
    kWordReg2 = 7,
    kWordReg3 = 9,
    kWordPerPassA = 10,  // two masked writes rewritten each pass
    kWordReg19Header = 16,
    kWordReg19 = 17,
    kWordReg19Mask = 18,
    kWordReg15Header = 19,
    kWordReg15 = 20,
    kWordReg15Mask = 21,
    kWordReg11 = 23,
    kWordVertexBuffer2DDst = 25,
    kWordVertexBuffer2DSrc = 29,
    kWordDrain = 65,
    kSlotGpcSyncBefore = 66,  // 32 words
    kWordVertices = 101,      // 126 words
    kWordDstWritePair = 227,  // five-word fence-wait slots
    kWordCacheWords = 232,
    kWordTailPairs = 234,
    kWordL2Words = 259,
    kWordL2Pair = 261,
    kWordCacheTail = 266,
    kWordVertexBuffer = 271,
    kWordVertexStride = 274,
    kWordShaderRegsA = 272,  // shaders 14 and 15: words 272-280
    kWordVsAddress = 282,
    kWordVsRegisterCount = 285,
    kWordShaderRegsB = 286,  // words 286-306
    kWord308 = 308,
    kWord310 = 310,
    kWordViewportX = 312,
    kWordViewportY = 314,
    kWord316 = 316,
    kWord318 = 318,
    kWord320 = 320,
    kWord322 = 322,
    kWordConstantCount = 324,
    kWord326 = 326,
    kWordPsAddress = 328,
    kWordPsRegisterCount = 331,
    kWordOutputFormat = 333,
    kWordOutputBuffer = 335,
    kWordConstants = 340,  // 40 constant words up to 379
    kWordTextureSlot = 381,
    kWordSamplerSlot = 383,
    kWordTextureHeader = 384,
    kWordTexture = 385,  // six words
    kWordSamplerHeader = 391,
    kWordSampler = 392,  // four words
    kWordTexture2Header = 396,
    kWordTexture2 = 397,  // six words
    kWord404 = 404,
    kWord406 = 406,
    kWordDstFormat = 408,
    kWordDstSize = 409,
    kWordDstControl = 410,
    kWordDstAddress = 412,
    kWordDstLayout = 413,
    kWordDstSlice = 414,
    kWordCheckerboard = 434,
    kWordSampleCodes = 436,
    kSlotFlushAll = 437,      // 36 words
    kSlotGpcSyncAfter = 473,  // 32 words
    kWordDraw = 505,
    kWordDrawInstances = 506,
    kWordDrawVertices = 507,
};

// Pixel shaders of the blit, by index.
enum : uint32_t {
    kShaderCopy = 4,
    kShaderResolveInteger = 5,
    kShaderMsaaCopy = 6,
    kShaderOutsideSource = 7,
    kShaderVideo = 8,
    kShaderParams = 9,
    kShaderParamsNv12 = 10,
    kShaderReshapeWide = 11,
    kShaderReshapeTall = 12,
    kShaderRaw = 13,
    kShaderDual14 = 14,
    kShaderDual15 = 15,
    kShaderFill = 16,
    kShader17 = 17,
};

// passFlags bits 2-5 of a request: selectors of the blit shaders.
enum : uint8_t {
    RM_BLT_PASS_SHADER_14 = 0x04,
    RM_BLT_PASS_SHADER_15 = 0x08,
    RM_BLT_PASS_SHADER_MASK = 0x30,  // bits 4-5
    RM_BLT_PASS_SHADER_17 = 0x20,    // bits 4-5 = 2
    RM_BLT_PASS_NO_SRGB = 0x10,      // bit 4: sample without sRGB decoding
};

// The draw command; bit 0 carries predication.
constexpr uint32_t kDrawCommand = 0x70000600;
// The fixed-function drain word written when the 3D state changed.
constexpr uint32_t kDrainWord = HWM_CACHE_UNIT3_INVALIDATE;

// Sync codes of a pass.
enum : uint32_t {
    kSyncSourceRead = 0x20830003,
    kSyncDestinationWrite = 0x21820008,
    kSyncDestinationWritePair = 0x2180000A,
};

// Bits lo..hi of w replaced by v.
constexpr uint32_t setBits(uint32_t w, uint32_t lo, uint32_t hi, uint32_t v) {
    const uint32_t mask = (hi - lo == 31 ? ~0u : ((1u << (hi - lo + 1)) - 1)) << lo;
    return (w & ~mask) | ((v << lo) & mask);
}
constexpr uint32_t bitsOf(uint32_t w, uint32_t lo, uint32_t hi) {
    return (w >> lo) & (hi - lo == 31 ? ~0u : ((1u << (hi - lo + 1)) - 1));
}
inline void putFloat(uint32_t* cmd, uint32_t word, float f) { __builtin_memcpy(&cmd[word], &f, 4); }

// ---- Format lists of the blit.
bool isIntegerFormat(uint32_t format);       // sampled without filtering
bool isFilterableFormat(uint32_t format);    // linear filtering kept
bool isVideoFormat(uint32_t format);         // sampled through the YUV conversion shader
uint32_t outputFormatCode(uint32_t format);  // 4-bit code of the pixel shader's output; 0 outside the table

// Resource fields the blit reads.
const RM_SUBRESOURCEINFO_V7Q& subresource(const RM_RESOURCE_V7Q* r, uint32_t index);
uint32_t rotationCode(const RM_RESOURCE_V7Q* r);
bool isRotated(const RM_RESOURCE_V7Q* r);
bool isRotationTarget(const RM_RESOURCE_V7Q* r);
bool hasBorder(const RM_RESOURCE_V7Q* r);
// Whether the texture unit or render target addresses the whole resource
// (surface form) rather than one slice of one subresource.
bool usesSurfaceForm(const RM_RESOURCE_V7Q* r);
// Viewport word of an edge pair: the near edge and the far edge - 1, each
// clamped into 16 bits.
uint32_t viewportWord(int32_t nearEdge, int32_t farEdge);

}  // namespace blt3d

extern "C" {

// Clears the template and stores its fixed words with the kernel's vertex
// buffer and vertex shader addresses and the texture slot a.
void Init3DBltCmd_v7q(uint32_t* cmd, const uint64_t* shaderAddress, const uint32_t* registerCount, uint32_t a);

uint32_t _3DBlt_GetPSCodeIndex_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* arg, const uint32_t* cmd);
// May reshape the destination resource in place (shaders 11 and 12).
void _3DBlt_SetPsConstantBuffer_v7q(uint32_t* cmd, uint32_t index, RMARG_BLT_V7Q* arg);
void _3DBlt_SetRegAccordPsIndex_v7q(uint32_t* cmd, uint32_t index, const RMARG_BLT_V7Q* arg);
void _3DBlt_HwFormatFilterable_v7q(RMARG_BLT_V7Q* arg);
void _3DBlt_SetVertexStream_v7q(const RMARG_BLT_V7Q* arg, uint32_t* cmd);
void _3DBlt_SplitPatchVertex_v7q(const RMARG_BLT_V7Q* arg, uint32_t* cmd);
// The descriptor and address words are written into cmd, which must lie in
// the command buffer: their address dwords are registered for patching.
void rmi3DBltSetSrc_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* arg, uint32_t* cmd);
void rmi3DBltSetDst_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t* cmd);
void _3DBlt_SetPSOutbuf_v7q(uint32_t* cmd, const RMARG_BLT_V7Q* arg);
uint32_t _3DBlt_iRemapDepthStencilFormat_v7q(const RMARG_BLT_V7Q* arg, uint32_t format);
uint32_t _3DBlt_IsValidTextureFormat_v7q(uint32_t format);

}  // extern "C"
