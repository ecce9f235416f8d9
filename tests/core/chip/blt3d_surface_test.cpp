// The 3D blit's source words: the texture descriptor (template words 385-390)
// and the sampler (392-395) that rmi3DBltSetSrc_v7q writes into the built
// template, for each kind of source.
#include <cstring>

#include "tests/core/chip/blt3d_test_fixture.h"

namespace {

using namespace blt3dtest;
using namespace blt3d;
using coretest::ResourceDesc;

constexpr uint64_t kSourceAddress = 0x12345600;
constexpr uint64_t kKernelWord = 0xABCDE;  // its low 18 bits go to texture word 4
constexpr CIL2_BOX kBox{0, 0, 64, 32, 0, 1};
constexpr CIL2_BOX kWide{0, 0, 128, 64, 0, 1};

ResourceDesc plain(Hw_Surf_Format f) { return ResourceDesc::texture2D(f, 64, 32); }
const ResourceDesc kRgba = plain(HSF_R8G8B8A8_UNORM);

ResourceDesc compressed(ResourceDesc d, uint32_t mips = 1, uint32_t array = 1) {
    d.tiled();
    d.compressFormat = 7;
    d.mips = mips;
    d.array = array;
    return d;
}
ResourceDesc ofDimension(uint32_t dimension, uint32_t w, uint32_t h, uint32_t depth = 1) {
    ResourceDesc d = ResourceDesc::texture2D(HSF_R8G8B8A8_UNORM, w, h);
    d.dimension = dimension;
    d.depth = depth;
    return d;
}
ResourceDesc padded(ResourceDesc d, uint32_t pitch, uint32_t alignedHeight) {
    d.pitch = pitch;
    d.alignedHeight = alignedHeight;
    return d;
}
ResourceDesc multisampled(ResourceDesc d, uint32_t array = 1) {
    d.tiled();
    d.msaa = HW_MSAA_4X;
    d.array = array;
    return d;
}

// The source and what the request asks of it.
struct Source {
    ResourceDesc desc;
    Hw_Surf_Format format;  // the format the request reads the source as
    CIL2_BOX dstBox = kBox;
    uint8_t sampleFlags = 0, pathFlags = 0, passFlags = 0;
    uint32_t subresource = 0;
    uint8_t border = 0;  // the record's border and rotation bits
    uint32_t rotation = 0;

    Source& to(CIL2_BOX b) { return dstBox = b, *this; }
    Source& sample(uint8_t f) { return sampleFlags = f, *this; }
    Source& path(uint8_t f) { return pathFlags = f, *this; }
    Source& pass(uint8_t f) { return passFlags = f, *this; }
    Source& sub(uint32_t s) { return subresource = s, *this; }
    Source& readAs(Hw_Surf_Format f) { return format = f, *this; }
    Source& rotated(uint32_t code) { return border = 0x10, rotation = code, *this; }
};
Source of(const ResourceDesc& d) { return Source{d, d.format}; }

struct SourceCase {
    const char* what;
    Source source;
    uint32_t texture[6];
    uint32_t sampler[4];
};

// Every source clamps to its edges on all three axes (sampler word 1 bits
// 16-24: 0x920000), whatever its dimension and levels.
const SourceCase kCases[] = {
    // Same size: the subresource's size, one slice, point sampled.
    {"SameSize",
     of(kRgba),
     {0x00123456, 0x00100040, 0x02056001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x00920000, 0x00000000, 0x40001000}},
    // A stretch samples linearly, an integer format never.
    {"Stretch",
     of(kRgba).to(kWide),
     {0x00123456, 0x00100040, 0x02056001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x00920000, 0x00000000, 0x94001000}},
    {"IntegerStretch",
     of(plain(HSF_R32G32B32A32_UINT)).to(kWide),
     {0x00123456, 0x00100040, 0x02005001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x00920000, 0x00000000, 0x40001000}},
    // sRGB decoding, unless the pass asks for the stored values.
    {"Srgb",
     of(plain(HSF_R8G8B8A8_UNORM_SRGB)),
     {0x00123456, 0x00100040, 0x02057001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x48000000, 0x00920000, 0x00000000, 0x40001000}},
    {"SrgbReadRaw",
     of(plain(HSF_R8G8B8A8_UNORM_SRGB)).pass(RM_BLT_PASS_NO_SRGB),
     {0x00123456, 0x00100040, 0x02057001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x00920000, 0x00000000, 0x40001000}},
    // A compressed surface is described whole: the subresource picks level
    // and slice, a rotated one swaps its sides.
    {"CompressedArrayLevel",
     of(compressed(kRgba, 3, 2)).sub(4),
     {0x00123456, 0x00100040, 0x06056002, 0x00200445, 0x0002BCDE, 0x00087688},
     {0x00000000, 0x00920000, 0x00000000, 0x40000000}},
    {"CompressedRotated",
     of(compressed(kRgba)).rotated(2),
     {0x00123456, 0x00200020, 0x02056000, 0x00000000, 0x0002BCDE, 0x00087688},
     {0x08000000, 0x00920000, 0x00000000, 0x40000000}},
    {"CompressedCube",
     of(compressed(ofDimension(RESOURCE_DIMENSION_CUBE, 32, 32), 1, 6)),
     {0x00123456, 0x00100020, 0x06056006, 0x00000000, 0x0002BCDE, 0x00087688},
     {0x00000000, 0x00920000, 0x00000000, 0x40000000}},
    {"VolumeAsSlices",
     of(ofDimension(RESOURCE_DIMENSION_3D, 64, 32, 4)).path(RM_BLT_PATH_VOLUME_AS_SLICES),
     {0x00123456, 0x00100040, 0x03056004, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x00000000, 0x00920000, 0x00000000, 0x40000000}},
    // A buffer's element count runs on into the height field.
    {"Buffer",
     of(ResourceDesc::buffer(40000)),
     {0x00123456, 0x00009C40, 0x000B3001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x00000000, 0x00920000, 0x00000000, 0x40001000}},
    {"OneDimensional",
     of(ofDimension(RESOURCE_DIMENSION_1D, 64, 1)),
     {0x00123456, 0x00008040, 0x01056001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x00000000, 0x00920000, 0x00000000, 0x40001000}},
    // The border ring is not sampled and the clamp mode changes; the padded
    // size where the request asks for it.
    {"Border",
     of(ResourceDesc::texture2D(HSF_R8G8B8A8_UNORM, 66, 34)).sample(RM_BLT_SAMPLE_BORDER),
     {0x00123456, 0x00100040, 0x02056001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x009B0000, 0x00000000, 0x40001000}},
    {"AlignedSize",
     of(padded(kRgba, 80, 40)).sample(RM_BLT_SAMPLE_USE_ALIGNED_SIZE),
     {0x00123456, 0x00140050, 0x02056001, 0x00000002, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x00920000, 0x00000000, 0x40001000}},
    // A raw copy reads the bytes as R8: four elements a pixel, no levels.
    {"RawCopy",
     of(kRgba).path(RM_BLT_PATH_RAW_COPY).readAs(HSF_R8_UNORM),
     {0x00123456, 0x00100100, 0x020B2001, 0x00000000, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x00920000, 0x00000000, 0x40001000}},
    // Resolving while sampling: linear over the samples (point for integer
    // formats), layered sources with their own address mode.
    {"ResolveLayered",
     of(multisampled(kRgba, 2)).sample(RM_BLT_SAMPLE_RESOLVE_SOURCE),
     {0x00123456, 0x00100040, 0x02456001, 0x00000000, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x00920000, 0x00000000, 0x94001000}},
    {"ResolveInteger",
     of(multisampled(plain(HSF_R32G32B32A32_UINT))).sample(RM_BLT_SAMPLE_RESOLVE_SOURCE),
     {0x00123456, 0x00100040, 0x02405001, 0x00000000, 0x0002BCDE, 0x00080688},
     {0x08000000, 0x00920000, 0x00000000, 0x40001000}},
};

class Blt3DSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Blt3DSource, WritesTheTextureAndSamplerWords) {
    const SourceCase& k = GetParam();
    const Source& s = k.source;
    MM_ALLOCATION_V7Q allocation{};
    allocation.desc.gpuAddress = kSourceAddress;
    allocation.kernelWord = kKernelWord;
    Surface src(s.desc, &allocation);
    src.r.bBorder = s.border;
    std::memcpy(src.r.ClientBlock + 32, &s.rotation, sizeof s.rotation);
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, s.dstBox);
    a.sampleFlags = s.sampleFlags;
    a.pathFlags = s.pathFlags;
    a.passFlags = s.passFlags;
    a.srcFormat = int32_t(s.format);
    a.srcSubresource = s.subresource;
    Words t = builtTemplate();
    rmi3DBltSetSrc_v7q(nullptr, &a, t.data());
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(t[kWordTexture + i], k.texture[i]) << "texture word " << i;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(t[kWordSampler + i], k.sampler[i]) << "sampler word " << i;
}

INSTANTIATE_TEST_SUITE_P(Sources, Blt3DSource, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SourceCase>& i) { return std::string(i.param.what); });

}  // namespace
