// The blit pixel shaders: which one a request needs, its constants, the
// registers it changes, and the format lists and output codes they rest on.
#include <array>
#include <cmath>
#include <initializer_list>

#include "core/chip/blt3d_template.h"
#include "core/chip/cmd_words.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"

namespace {

using namespace blt3d;

struct Range {
    uint16_t lo, hi;
};

// One bit per format value, set for the formats of the ranges.
struct FormatSet {
    std::array<uint64_t, (HSF_FORMAT_COUNT + 63) / 64> bits{};
    constexpr bool has(uint32_t f) const { return f < HSF_FORMAT_COUNT && (bits[f / 64] >> (f % 64)) & 1; }
};
constexpr FormatSet formatSet(std::initializer_list<Range> ranges) {
    FormatSet s{};
    for (const Range& r : ranges)
        for (uint32_t f = r.lo; f <= r.hi; ++f) s.bits[f / 64] |= 1ull << (f % 64);
    return s;
}

// Integer formats are never filtered; a resolve of one averages nothing.
// The padded RGB integer formats (390, 391, 397, 398, 400, 401), in which
// the GL keeps its RGB integer colour buffers, are integer formats too.
constexpr FormatSet kIntegerFormats = formatSet({
    {5, 5},     {6, 6},     {15, 15},   {16, 16},   {25, 25},   {27, 27},   {33, 33},   {36, 36},
    {41, 41},   {42, 42},   {56, 56},   {57, 57},   {60, 60},   {97, 97},   {99, 99},   {103, 103},
    {106, 106}, {112, 112}, {114, 114}, {122, 122}, {123, 123}, {138, 138}, {140, 140}, {147, 147},
    {149, 149}, {179, 179}, {181, 181}, {390, 391}, {397, 398}, {400, 401},
});

constexpr FormatSet kFilterableFormats = formatSet({
    {0, 0},     {4, 4},     {14, 14},   {23, 24},   {26, 26},   {32, 32},   {34, 34},   {37, 37},
    {40, 40},   {50, 50},   {55, 55},   {59, 59},   {61, 61},   {63, 66},   {82, 83},   {86, 96},
    {98, 98},   {100, 100}, {104, 104}, {107, 107}, {110, 111}, {113, 113}, {119, 119}, {121, 121},
    {134, 134}, {137, 137}, {139, 139}, {144, 146}, {148, 148}, {153, 164}, {167, 168}, {178, 178},
    {180, 180}, {184, 185}, {190, 191}, {193, 196}, {198, 218}, {222, 224}, {226, 226}, {233, 234},
    {236, 236}, {238, 238}, {255, 264}, {321, 334}, {337, 350}, {387, 389}, {392, 396}, {399, 399},
});

constexpr FormatSet kVideoFormats = formatSet({{194, 195}, {221, 221}, {234, 234}, {238, 238}});

// Formats the texture unit cannot sample.
constexpr FormatSet kInvalidTextureFormats = formatSet({
    {3, 3},     {8, 8},     {13, 13},   {20, 20},   {22, 22},   {28, 28},   {31, 31},   {35, 35},   {39, 39},
    {44, 44},   {48, 49},   {53, 54},   {69, 81},   {84, 85},   {100, 100}, {105, 105}, {109, 109}, {115, 115},
    {118, 118}, {120, 120}, {127, 127}, {129, 131}, {135, 136}, {143, 143}, {152, 152}, {165, 166}, {169, 177},
    {186, 189}, {192, 192}, {220, 221}, {224, 224}, {227, 227}, {229, 233}, {240, 244}, {246, 246}, {248, 254},
    {265, 283}, {292, 320}, {335, 336}, {352, 352}, {365, 368},
});
constexpr uint32_t kLastTextureFormat = 401;

// The pixel shader's output format code of each format.
struct OutputCodeRow {
    uint8_t code;
    std::initializer_list<Range> ranges;
};
using OutputCodes = std::array<uint8_t, HSF_FORMAT_COUNT>;
constexpr OutputCodes outputCodes(std::initializer_list<OutputCodeRow> rows) {
    OutputCodes t{};
    for (const OutputCodeRow& row : rows)
        for (const Range& r : row.ranges)
            for (uint32_t f = r.lo; f <= r.hi; ++f) t[f] = row.code;
    return t;
}
constexpr OutputCodes kOutputCodes = outputCodes({
    {1, {{22, 23},   {32, 32},   {82, 82},   {84, 84},   {87, 87},   {90, 90},   {92, 92},   {109, 110},
         {144, 144}, {201, 202}, {204, 204}, {206, 210}, {218, 218}, {255, 256}, {259, 259}, {281, 281},
         {337, 350}, {369, 378}, {392, 392}, {396, 396}, {409, 409}, {412, 414}}},
    {2, {{6, 6}, {401, 401}}},
    {3, {{27, 27}, {33, 33}, {114, 114}, {149, 149}, {398, 398}}},
    {4, {{5, 5}, {15, 15}, {41, 41}, {379, 386}, {400, 400}}},
    {5, {{25, 25}, {36, 36}, {56, 57}, {112, 112}, {147, 147}, {397, 397}}},
    {6, {{134, 134}, {405, 407}}},
    {7,
     {{24, 24},
      {31, 31},
      {37, 37},
      {111, 111},
      {145, 146},
      {152, 152},
      {168, 168},
      {235, 236},
      {244, 245},
      {394, 394}}},
    {8,
     {{54, 55},
      {58, 61},
      {63, 65},
      {69, 70},
      {72, 73},
      {75, 76},
      {78, 79},
      {193, 193},
      {233, 233},
      {393, 393},
      {408, 408}}},
    {9,
     {{85, 86},
      {88, 89},
      {91, 91},
      {93, 96},
      {100, 100},
      {107, 107},
      {136, 137},
      {153, 167},
      {177, 178},
      {184, 185},
      {190, 191},
      {194, 194},
      {224, 224},
      {226, 226},
      {234, 234},
      {246, 247},
      {387, 388},
      {410, 411}}},
    {10, {{99, 99}, {103, 103}, {140, 140}, {181, 181}, {391, 391}}},
    {11, {{97, 97}, {106, 106}, {138, 138}, {179, 179}, {219, 219}, {390, 390}}},
    {12, {{98, 98}, {104, 104}, {139, 139}, {180, 180}, {389, 389}}},
    {13, {{26, 26}, {34, 34}, {113, 113}, {148, 148}, {395, 395}}},
    {15, {{292, 320}, {335, 336}, {351, 352}, {363, 368}}},
});

// Colour conversions the video and parameter shaders apply, as the words
// the constant buffer holds (floats, two to a 64-bit value, low word first).
constexpr std::array<uint64_t, 5> kYuvToRgb = {
    0x3F80000000000000ull, 0xBF3425AF3FB374BCull, 0xBF36D1E1BEB0331Eull, 0x3FE2D0E53F07FDB5ull, 0xBF63B44Eull,
};
constexpr std::array<uint64_t, 4> kNv12ToRgb = {
    0x3FCD17B63F95A025ull,
    0xBEC95E58BF5FCBBAull,
    0x3F081B60BF50EF9Cull,
    0xBF8AF5EF40019BECull,
};

template <size_t N>
void putPairs(uint32_t* cmd, uint32_t word, const std::array<uint64_t, N>& values) {
    for (size_t i = 0; i < N; ++i) {
        cmd[word + 2 * i] = uint32_t(values[i]);
        cmd[word + 2 * i + 1] = uint32_t(values[i] >> 32);
    }
}

uint32_t paramWord(const void* params, uint32_t byte) {
    uint32_t w;
    __builtin_memcpy(&w, static_cast<const uint8_t*>(params) + byte, 4);
    return w;
}
float paramFloat(const void* params, uint32_t byte) {
    float f;
    __builtin_memcpy(&f, static_cast<const uint8_t*>(params) + byte, 4);
    return f;
}

// Masked writes (header, value, mask) of words 286-306 of the reshape and
// raw shaders.
constexpr std::array<uint32_t, 15> kReshapeRegs = {
    cmdRegWriteMasked(hwreg::Tasfe_Ctrl_Misc), 0,     63,      cmdRegWriteMasked(hwreg::Eu_0x21), 0, 4032,
    cmdRegWriteMasked(hwreg::Eu_0x30),         0,     240,     cmdRegWriteMasked(hwreg::Iu_0x03), 0, 63,
    cmdRegWriteMasked(hwreg::Ps_Fe_0x00),      16388, 4178172,
};
// Words 272-280 and 286-306 of the two-texture shaders 14 and 15.
constexpr std::array<uint32_t, 9> kDualVertexRegs = {
    0x1F8, 0, 40, cmdRegWriteMasked(hwreg::Tu_Si_Ctl), 3, 127, cmdRegWriteMasked(hwreg::Tu_0xA2), 29198, 0x1FFFFF,
};
constexpr std::array<uint32_t, 21> kDualRegs = {
    cmdRegWriteMasked(hwreg::Tasfe_Ctrl_Misc), 2,      63,      cmdRegWriteMasked(hwreg::Eu_0x21),  8256, 0x3FFFF,
    cmdRegWriteMasked(hwreg::Eu_0x30),         1919,   4095,    cmdRegWriteMasked(hwreg::Iu_0x03),  129,  4095,
    cmdRegWriteMasked(hwreg::Ps_Fe_0x00),      147468, 4178172, cmdRegWriteMasked(hwreg::Tas_0xB8), 10,   15,
    cmdRegWriteMasked(hwreg::Ps_Fe_0x06),      129,    4095,
};
static_assert(kReshapeRegs[0] == 0x42000602 && kReshapeRegs[3] == 0x41808602 && kReshapeRegs[6] == 0x4180C202 &&
              kReshapeRegs[9] == 0x43800E02 && kReshapeRegs[12] == 0x4B000202);
static_assert(kDualVertexRegs[3] == 0x45004602 && kDualVertexRegs[6] == 0x45028A02 && kDualRegs[15] == 0x4202E202 &&
              kDualRegs[18] == 0x4B001A02);

template <size_t N>
void putWords(uint32_t* cmd, uint32_t word, const std::array<uint32_t, N>& values) {
    for (size_t i = 0; i < N; ++i) cmd[word + i] = values[i];
}

// The pixel-shader constants of each shader that takes any.

// The outside-source shader clamps to the source subresource's size.
void putSourceSize(uint32_t* cmd, const RMARG_BLT_V7Q* arg) {
    const RM_SUBRESOURCEINFO_V7Q& s = subresource(arg->pSrc, arg->srcSubresource);
    putFloat(cmd, kWordConstants, float(s.Width));
    putFloat(cmd, kWordConstants + 1, float(s.Height));
}

// The caller's offsets and reciprocal scales, and for NV12 sources the
// colour conversion.
void putScaleParameters(uint32_t* cmd, uint32_t index, const RMARG_BLT_V7Q* arg) {
    constexpr uint32_t c = kWordConstants;
    if (!arg->pParams) return;  // nothing to pass on
    for (uint32_t i = 0; i < 3; ++i) {
        cmd[c + i] = paramWord(arg->pParams, 28 + 4 * i);
        putFloat(cmd, c + 4 + i, 1.0f / paramFloat(arg->pParams, 12 + 4 * i));
    }
    if (index == kShaderParamsNv12) putPairs(cmd, c + 8, kNv12ToRgb);
}

// The destination is re-described as rows of whole 256-texel groups holding
// the same number of texels; the constants say how the old rows map onto
// them.
void reshapeDestination(uint32_t* cmd, bool wide, RMARG_BLT_V7Q* arg) {
    constexpr uint32_t c = kWordConstants;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    const uint32_t w = dst->Width, h = dst->Height;
    const uint32_t m = w & ~255u;
    const uint32_t rows = m ? uint32_t((uint64_t(w) * h + m - 1) / m) : 0;
    putFloat(cmd, c, float(m));
    putFloat(cmd, c + 1, float(w));
    putFloat(cmd, c + 2, float(h) / 3.0f);
    putFloat(cmd, c + 3, float(wide ? arg->dstBox.top : arg->dstBox.left));
    putFloat(cmd, c + 4, float(wide ? arg->dstBox.bottom : arg->dstBox.right));
    putFloat(cmd, c + 5, float(wide ? src->Width : src->Height));
    putFloat(cmd, c + 6, float(wide ? src->Height : src->Width));
    cmd[c + 7] = 0;
    dst->Width = m;
    dst->Height = rows;
    if (dst->pSubResourceInfo) {
        RM_SUBRESOURCEINFO_V7Q& s0 = dst->pSubResourceInfo[0];
        s0.Width = s0.PitchInPixels = m;
        s0.Height = s0.AlignedHeight = rows;
    }
    arg->dstBox.left = arg->dstBox.top = 0;
    arg->dstBox.right = int32_t(m);
    arg->dstBox.bottom = int32_t(rows);
}

// The raw copy's element count and its first element.
void putRawCopyCounts(uint32_t* cmd, const RMARG_BLT_V7Q* arg) {
    const uint32_t bits = uint32_t(arg->srcFormat) < HSF_FORMAT_COUNT ? BitCountTable[arg->srcFormat] : 0;
    cmd[kWordConstants] = uint32_t(arg->dstBox.right - arg->dstBox.left);
    cmd[kWordConstants + 1] = bits ? uint32_t(int64_t(arg->srcOffset) * 8 / bits) : 0;
}

// The fill colour unpacked from the format's packed value, followed by the
// fill shader's own numbers for that format.
void putFillColour(uint32_t* cmd, const RMARG_BLT_V7Q* arg) {
    const uint32_t color = arg->fillColor;
    float v[4] = {0, 0, 0, 0};
    switch (arg->srcFormat) {
    case HSF_B5G6R5_UNORM:
        v[0] = float((color >> 11) & 31) / 31.0f;
        v[1] = float((color >> 5) & 63) / 63.0f;
        v[2] = float(color & 31) / 31.0f;
        v[3] = 0.005859375f;
        break;
    case HSF_R8_UNORM:
        v[0] = float(color & 0xFF) / 255.0f;
        v[3] = 0.00048828125f;
        break;
    case HSF_B8G8R8X8_UNORM:
        v[0] = float((color >> 16) & 0xFF) / 255.0f;
        v[1] = float((color >> 8) & 0xFF) / 255.0f;
        v[2] = float(color & 0xFF) / 255.0f;
        v[3] = 0.00146484375f;
        break;
    default: break;
    }
    for (uint32_t i = 0; i < 4; ++i) putFloat(cmd, kWordConstants + i, v[i]);
    putFloat(cmd, kWordConstants + 4, 0.00390625f);
}

}  // namespace

namespace blt3d {

bool isIntegerFormat(uint32_t format) { return kIntegerFormats.has(format); }
bool isFilterableFormat(uint32_t format) { return kFilterableFormats.has(format); }
bool isVideoFormat(uint32_t format) { return kVideoFormats.has(format); }
uint32_t outputFormatCode(uint32_t format) { return format < HSF_FORMAT_COUNT ? kOutputCodes[format] : 0; }

}  // namespace blt3d

extern "C" {

const PS_CRF_OFFSET_3DBLT PS_CRF_OFFSETS_3DBLT[PS_CRF_OFFSETS_3DBLT_COUNT] = {
    {1, 2},  {4, 1},  {5, 1},  {6, 2},  {7, 2},  {8, 2},  {9, 2},  {10, 3},
    {11, 2}, {12, 2}, {13, 1}, {14, 4}, {15, 4}, {16, 2}, {17, 3},
};

uint32_t _3DBlt_GetPSCodeIndex_v7q(CIL2Server_v7q* /*server*/, const RMARG_BLT_V7Q* arg, const uint32_t* /*cmd*/) {
    const uint32_t srcFormat = uint32_t(arg->srcFormat);
    if ((arg->sampleFlags & RM_BLT_SAMPLE_RESOLVE_SOURCE) && isIntegerFormat(srcFormat)) return kShaderResolveInteger;
    if (arg->pathFlags & RM_BLT_PATH_MSAA_COPY) return kShaderMsaaCopy;
    if (arg->pathFlags & RM_BLT_PATH_SRC_OUTSIDE) return kShaderOutsideSource;
    if (arg->sampleFlags & RM_BLT_SAMPLE_PARAMS) return srcFormat == HSF_NV12 ? kShaderParamsNv12 : kShaderParams;
    if (arg->sampleFlags & RM_BLT_SAMPLE_RESHAPE)
        return arg->pSrc && arg->pSrc->Height < arg->pSrc->Width ? kShaderReshapeWide : kShaderReshapeTall;
    if (arg->pathFlags & RM_BLT_PATH_RAW_COPY) return kShaderRaw;
    if (arg->pSrc && isVideoFormat(arg->pSrc->Format)) return kShaderVideo;
    if (arg->passFlags & RM_BLT_PASS_SHADER_14) return kShaderDual14;
    if (arg->passFlags & RM_BLT_PASS_SHADER_15) return kShaderDual15;
    if (arg->copyMode & RM_BLT_COPY_FILL) return kShaderFill;
    if ((arg->passFlags & RM_BLT_PASS_SHADER_MASK) == RM_BLT_PASS_SHADER_17) return kShader17;
    return kShaderCopy;
}

void _3DBlt_SetPsConstantBuffer_v7q(uint32_t* cmd, uint32_t index, RMARG_BLT_V7Q* arg) {
    switch (index) {
    case kShaderOutsideSource: putSourceSize(cmd, arg); break;
    case kShaderVideo: putPairs(cmd, kWordConstants, kYuvToRgb); break;
    case kShaderParams:
    case kShaderParamsNv12: putScaleParameters(cmd, index, arg); break;
    case kShaderReshapeWide:
    case kShaderReshapeTall: reshapeDestination(cmd, index == kShaderReshapeWide, arg); break;
    case kShaderRaw: putRawCopyCounts(cmd, arg); break;
    case kShaderFill: putFillColour(cmd, arg); break;
    default: break;
    }
}

void _3DBlt_SetRegAccordPsIndex_v7q(uint32_t* cmd, uint32_t index, const RMARG_BLT_V7Q* arg) {
    // The constant register count covers at least one register past the
    // constants the template's state reserves.
    for (const PS_CRF_OFFSET_3DBLT& p : PS_CRF_OFFSETS_3DBLT) {
        if (p.registerCount == 0 || p.shaderIndex != index) continue;
        const uint32_t reserved = bitsOf(cmd[kWordReg11], 12, 17);
        cmd[kWordConstantCount] =
            setBits(cmd[kWordConstantCount], 0, 5, reserved >= p.registerCount ? reserved + 1 : p.registerCount);
    }
    switch (index) {
    case kShaderMsaaCopy:
        cmd[kWord316] |= 1u << 16;
        cmd[kWord320] = setBits(cmd[kWord320], 6, 11, 1);
        cmd[kWord322] &= ~(1u << 1);
        cmd[kWordSampleCodes] |= 1u << 7;
        break;
    case kShaderOutsideSource:
    case kShaderFill:
        cmd[kWord326] |= 1u << 4;
        cmd[kWord404] |= 1u << 25;
        cmd[kWord326] = setBits(cmd[kWord326], 18, 20, arg->pDst ? uint32_t(arg->pDst->MsaaMode) : 0u);
        break;
    case kShaderParams:
    case kShaderParamsNv12:
        cmd[kWord316] |= 1u << 12;
        cmd[kWord320] = setBits(cmd[kWord320], 6, 11, 1);
        break;
    case kShaderReshapeWide:
    case kShaderReshapeTall:
    case kShaderRaw:
        cmd[kWord316] = (cmd[kWord316] & ~0xFFFu) | 1u << 12;
        cmd[kWordReg11] = setBits(cmd[kWordReg11], 12, 17, 1);
        cmd[kWord308] = setBits(cmd[kWord308], 0, 5, 0);
        putWords(cmd, kWordShaderRegsB, kReshapeRegs);
        break;
    case kShaderDual14:
    case kShaderDual15:
        cmd[kWord316] = setBits(setBits(cmd[kWord316], 0, 5, 2), 6, 11, 2);
        cmd[kWordReg11] = setBits(setBits(setBits(cmd[kWordReg11], 0, 5, 3), 6, 11, 3), 12, 17, 3);
        cmd[kWord308] = setBits(cmd[kWord308], 0, 5, 2);
        cmd[kWord320] = setBits(cmd[kWord320], 6, 11, 1);
        putWords(cmd, kWordShaderRegsA, kDualVertexRegs);
        putWords(cmd, kWordShaderRegsB, kDualRegs);
        cmd[kWordTextureSlot] = setBits(cmd[kWordTextureSlot], 8, 15, 2);
        break;
    default: break;
    }
}

void _3DBlt_HwFormatFilterable_v7q(RMARG_BLT_V7Q* arg) {
    if (!isFilterableFormat(uint32_t(arg->srcFormat)) && arg->filter == 2) arg->filter = 1;
}

uint32_t _3DBlt_iRemapDepthStencilFormat_v7q(const RMARG_BLT_V7Q* /*arg*/, uint32_t format) {
    // Depth formats are drawn and sampled as the colour format of their size.
    switch (format) {
    case 402:
    case 403:
    case 129: return 134;
    case 404:
    case 49: return 119;
    default: return format;
    }
}

uint32_t _3DBlt_IsValidTextureFormat_v7q(uint32_t format) {
    return format <= kLastTextureFormat && !kInvalidTextureFormats.has(format) ? 1 : 0;
}

void _3DBlt_SetPSOutbuf_v7q(uint32_t* cmd, const RMARG_BLT_V7Q* arg) {
    const uint32_t code = bitsOf(cmd[kWordOutputFormat], 0, 3);
    const uint32_t outputs = bitsOf(cmd[kWord326], 6, 9);
    uint32_t shift = 3;
    if (code == 0 || code == 2 || code == 4 || code == 6)
        shift = 4;
    else if (code >= 9 && code <= 12)
        shift = 2;
    const uint32_t d = outputs << shift;
    uint32_t log2d = 0;
    while ((1u << log2d) < d) ++log2d;  // ceil(log2 d)
    const uint32_t high = (code > 13 || d == 0 || log2d <= 4) ? 5 : log2d < 8 ? log2d : 7;
    const uint32_t w326 = cmd[kWord326];
    uint32_t low = 0;
    if (w326 & (1u << 2 | 1u << 4))
        low = 5;
    else if (w326 & (1u << 1))
        low = arg->dstFormat == 134 ? 5 : 4;
    cmd[kWordOutputBuffer] = setBits(cmd[kWordOutputBuffer], 0, 7, high << 4 | low);
}

}  // extern "C"
