// The 2D engine on the simulated GPU: for each kind of copy, the path the
// front end chooses and the words the engine writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/chip/blt_2d.h"
#include "core/chip/hwm_extfence.h"
#include "core/chip/rm_blt.h"
#include "tests/core/chip/blt_test_fixture.h"
#include "platform/kinterface/sim_compute.h"
#include "tests/core/chip/hwm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using hwmtest::Words;

// One 2D copy command found in a command stream, with the block before it.
struct Copy {
    uint32_t command;
    uint32_t rect[2];
    uint32_t dxdy;
    std::vector<uint32_t> block;  // the 39 register words
    uint32_t srcX() const { return rect[0] & 0xFFFF; }
    uint32_t width() const { return (rect[0] >> 16) - (rect[0] & 0xFFFF) + 1; }
    uint32_t height() const { return (rect[1] >> 16) - (rect[1] & 0xFFFF) + 1; }
    int32_t dx() const { return int32_t(dxdy << 17) >> 17; }
    uint32_t format() const { return block[5] & 0x1FF; }
};

constexpr uint32_t kCommandMask = ~(RM_2D_PREDICATE_BIT | RM_2D_ORDERED_BIT);

std::vector<Copy> copiesIn(const Words& w) {
    std::vector<Copy> out;
    for (size_t i = 39; i + 3 < w.size(); ++i)
        if ((w[i] & kCommandMask) == RM_2D_COPY_WORD && w[i - 39] == 0x43006003)
            out.push_back(
                Copy{w[i], {w[i + 1], w[i + 2]}, w[i + 3], Words(w.begin() + long(i) - 39, w.begin() + long(i))});
    return out;
}

// Immediate packets: their data word counts.
std::vector<uint32_t> immediatesIn(const Words& w) {
    std::vector<uint32_t> out;
    for (size_t i = 31; i < w.size(); ++i)
        if ((w[i] & kCommandMask & 0xFFFFF000u) == RM_2D_IMMEDIATE_WORD && w[i - 31] == 0x43006003)
            out.push_back((w[i] & 0xFFF) - 2);
    return out;
}

class Blt2dTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        resources_.destroyAll(server);
        HwmServerTest::TearDown();
    }

    // A resource made by the resource manager on the simulated GPU.
    RM_RESOURCE_V7Q* create(const ResourceDesc& spec) { return resources_.create(server, spec); }

    RM_RESOURCE_V7Q* surface(uint32_t w, uint32_t h, Hw_Surf_Format f = HSF_R8G8B8A8_UNORM) {
        ResourceDesc s;
        s.tiled();
        s.width = w;
        s.height = h;
        s.format = f;
        return create(s);
    }

    hwmtest::MadeResources resources_;
};

TEST_F(Blt2dTest, SurfaceCopyTakesThe2dPathAndProgramsBothSides) {
    RM_RESOURCE_V7Q* src = surface(64, 32);
    RM_RESOURCE_V7Q* dst = surface(64, 32);
    ASSERT_TRUE(src && dst);
    RMARG_BLT_V7Q a{};
    a.pSrc = src;
    a.pDst = dst;
    a.subresourceCount = 1;
    a.srcBox = CIL2_BOX{4, 2, 20, 10, 0, 1};
    a.dstBox = CIL2_BOX{8, 6, 24, 14, 0, 1};
    ASSERT_EQ(rmiCan2dBlt_v7q(server, &a), 1u);
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmBlt_v7q(server, &a, nullptr), CORE_OK); });
    const std::vector<Copy> copies = copiesIn(w);
    ASSERT_EQ(copies.size(), 1u);
    const Copy& c = copies[0];
    EXPECT_EQ(c.command, RM_2D_COPY_WORD) << "no overlap, no predicate";
    EXPECT_EQ(c.rect[0], 4u | 19u << 16) << "source columns 4..19";
    EXPECT_EQ(c.rect[1], 2u | 9u << 16) << "source rows 2..9";
    EXPECT_EQ(c.dxdy, rm2dDxDy(4, 4));
    const RM_SUBRESOURCEINFO_V7Q& ds = dst->pSubResourceInfo[0];
    EXPECT_EQ(c.block[1], uint32_t((dst->pAllocation[0].desc.gpuAddress + ds.pSliceInfo[0].SliceOffset) >> 8));
    EXPECT_EQ(c.block[4], 0x4300c003u);
    EXPECT_EQ(c.format(), 86u) << "2D format of R8G8B8A8_UNORM";
    EXPECT_EQ(c.block[6], ds.PitchInPixels | ds.AlignedHeight << 15) << "linear form: pitch and aligned rows";
    EXPECT_EQ(c.block[7] & 0x3F, rmIsTiled(dst) ? 0x3Fu : 0x3Du) << "enable, tiled bit, bits 2-5";
    EXPECT_EQ((c.block[7] >> 20) & 0xF, 2u) << "linear form type code";
    EXPECT_EQ(c.block[8], 0x43006c03u);
    EXPECT_EQ(c.block[9], uint32_t(src->pAllocation[0].desc.gpuAddress >> 8));
    EXPECT_EQ(c.block[12], 0x4300cc03u);
    EXPECT_EQ(c.block[15] & 0x3C, 0u) << "no bits 2-5 on the source";
    EXPECT_EQ(c.block[16], 0x43012001u);
    EXPECT_EQ(c.block[18], 0x43012801u);
    EXPECT_EQ(c.block[19], 0u) << "no fill";
    EXPECT_EQ(c.block[20], 0x43033001u);
    EXPECT_EQ(c.block[22], 0x42000001u);
    EXPECT_EQ(c.block[26], 0x43001001u);
    EXPECT_EQ(c.block[28], 0x43800602u);
    EXPECT_EQ(c.block[30], 1u);
    EXPECT_EQ(c.block[31], 0x43001401u);
    EXPECT_EQ(flush(), CORE_OK);
}

TEST_F(Blt2dTest, OverlappingCopyInsideOneSurfaceIsOrderedAndNarrowsTheGpcs) {
    server->sliceMask = 0x33;  // two GPCs
    server->gpc2DMode = 1;
    RM_RESOURCE_V7Q* s = surface(64, 64);
    RMARG_BLT_V7Q a{};
    a.pSrc = a.pDst = s;
    a.subresourceCount = 1;
    a.srcBox = CIL2_BOX{0, 0, 32, 32, 0, 1};
    a.dstBox = CIL2_BOX{8, 8, 40, 40, 0, 1};
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmBlt_v7q(server, &a, nullptr), CORE_OK); });
    const std::vector<Copy> copies = copiesIn(w);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].command, RM_2D_COPY_WORD | RM_2D_ORDERED_BIT);
    EXPECT_EQ(server->gpc2DMode, 0u);
    EXPECT_EQ(copies[0].block[32] & 1, 1u) << "same kernel allocation";
    EXPECT_EQ(copies[0].block[7] >> 7 & 1, 1u);

    // Apart, the copy may use every GPC again.
    a.dstBox = CIL2_BOX{32, 32, 64, 64, 0, 1};
    w = ownSpaceWords([&] { EXPECT_EQ(rmBlt_v7q(server, &a, nullptr), CORE_OK); });
    ASSERT_EQ(copiesIn(w).size(), 1u);
    EXPECT_EQ(copiesIn(w)[0].command, RM_2D_COPY_WORD);
    EXPECT_EQ(server->gpc2DMode, 1u);
}

TEST_F(Blt2dTest, PredicationAndFillShowInTheWords) {
    server->predicationEnabled = 1;
    RM_RESOURCE_V7Q* d = surface(16, 16);
    RMARG_BLT_V7Q a{};
    a.pSrc = a.pDst = d;
    a.subresourceCount = 1;
    a.srcBox = a.dstBox = CIL2_BOX{0, 0, 16, 16, 0, 1};
    a.copyMode = RM_BLT_COPY_FILL;
    a.fillColor = 0x11223344;
    a.sampleFlags = RM_BLT_SAMPLE_COMPRESS_RESOLVE;
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmi2dBlt_v7q(server, &a, nullptr), CORE_OK); });
    const std::vector<Copy> copies = copiesIn(w);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].command & RM_2D_PREDICATE_BIT);
    EXPECT_EQ(copies[0].block[19], 1u << 28);
    EXPECT_EQ(copies[0].block[32] & (1u << 12), 1u << 12);
    EXPECT_EQ(copies[0].block[33], 0x4302cc03u);
    EXPECT_EQ(copies[0].block[36], 0x11223344u);
    EXPECT_EQ(copies[0].block[7] >> 8 & 1, 1u) << "no decompression needed";
}

// The simulated engine carries a fill out: every pixel of the box takes the
// colour in its low 32 bits (the fill-colour registers above it hold 0),
// the pixels around it keep what they held; pixels of 4, 8 and 16 bytes.
TEST_F(Blt2dTest, AFillColoursItsBoxOnTheSimulatedGpu) {
    const struct {
        Hw_Surf_Format format;
        uint32_t bytes;
    } cases[] = {{HSF_R8G8B8A8_UNORM, 4}, {HSF_R16G16B16A16_UNORM, 8}, {HSF_R32G32B32A32_FLOAT, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ResourceDesc s;
        s.linear();
        s.format = c.format;
        s.width = 256 / c.bytes;  // rows of 256 bytes, as the engine reads linear rows
        s.height = 8;
        RM_RESOURCE_V7Q* d = create(s);
        ASSERT_NE(d, nullptr);
        uint8_t* memory = memoryOf(&d->pAllocation[0]);
        ASSERT_NE(memory, nullptr);
        memory += d->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
        const uint32_t pitch = d->pSubResourceInfo[0].RowPitch;
        std::memset(memory, 0x5A, size_t(pitch) * 8);
        RMARG_BLT_V7Q a{};
        a.pSrc = a.pDst = d;
        a.subresourceCount = 1;
        a.srcBox = a.dstBox = CIL2_BOX{4, 2, 12, 6, 0, 1};
        a.copyMode = RM_BLT_COPY_FILL;
        a.fillColor = 0x11223344;
        a.sampleFlags = RM_BLT_SAMPLE_COMPRESS_RESOLVE;
        const uint32_t copies = simGpuExecuted2DCopies(), messages = simGpuExecutionMessageCount();
        ASSERT_EQ(rmi2dBlt_v7q(server, &a, nullptr), CORE_OK);
        ASSERT_EQ(flush(), CORE_OK);
        EXPECT_EQ(simGpuExecuted2DCopies() - copies, 1u);
        EXPECT_EQ(simGpuExecutionMessageCount(), messages);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
                for (uint32_t w = 0; w < c.bytes / 4; ++w) {
                    uint32_t held = 0;
                    std::memcpy(&held, memory + size_t(y) * pitch + c.bytes * x + 4 * w, 4);
                    ASSERT_EQ(held, !inside  ? 0x5A5A5A5Au
                                    : w == 0 ? 0x11223344u
                                             : 0u)
                        << x << ", " << y << " word " << w;
                }
            }
    }
}

// Each layer of a tiled array of one level whose height is no power of
// two keeps every row through a copy in and a copy out: the engine is
// given the extents the layout has, not the layer's own (with those, a
// 6-row layer of 8- and 16-byte pixels had its rows 4-5 land on rows 0-1).
TEST_F(Blt2dTest, LayersOfATiledArrayKeepTheirRowsThroughCopiesInAndOut) {
    const struct {
        Hw_Surf_Format format;
        uint32_t bytes;
    } cases[] = {{HSF_R8G8B8A8_UNORM, 4}, {HSF_R16G16B16A16_UNORM, 8}, {HSF_R32G32B32A32_FLOAT, 16}};
    constexpr uint32_t kWidth = 8, kHeight = 6, kLayers = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ResourceDesc l;
        l.linear();
        l.format = c.format;
        l.width = kWidth;
        l.height = kHeight;
        ResourceDesc a = l;
        a.tiled();
        a.dimension = RESOURCE_DIMENSION_2D_ARRAY;
        a.array = kLayers;
        RM_RESOURCE_V7Q* in = create(l);
        RM_RESOURCE_V7Q* out = create(l);
        RM_RESOURCE_V7Q* array = create(a);
        ASSERT_TRUE(in && out && array);
        ASSERT_TRUE(rmIsTiled(array));
        auto rows = [](RM_RESOURCE_V7Q* r) {
            return memoryOf(&r->pAllocation[0]) + r->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
        };
        const uint32_t pitch = in->pSubResourceInfo[0].RowPitch, rowBytes = kWidth * c.bytes;
        auto copy = [&](RM_RESOURCE_V7Q* from, uint32_t fromSub, RM_RESOURCE_V7Q* to, uint32_t toSub) {
            RMARG_BLT_V7Q b{};
            b.pSrc = from;
            b.pDst = to;
            b.srcSubresource = fromSub;
            b.dstSubresource = toSub;
            b.subresourceCount = 1;
            b.srcBox = b.dstBox = CIL2_BOX{0, 0, int32_t(kWidth), int32_t(kHeight), 0, 1};
            EXPECT_EQ(rmiCan2dBlt_v7q(server, &b), 1u);
            EXPECT_EQ(rmi2dBlt_v7q(server, &b, nullptr), CORE_OK);
            EXPECT_EQ(flush(), CORE_OK);
        };
        // Every layer gets rows of its own, then each is read back.
        for (uint32_t layer = 0; layer < kLayers; ++layer) {
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t k = 0; k < rowBytes; ++k) rows(in)[y * pitch + k] = uint8_t(layer * 97 + y * 31 + k + 1);
            copy(in, 0, array, layer);
        }
        for (uint32_t layer = 0; layer < kLayers; ++layer) {
            std::memset(rows(out), 0, size_t(pitch) * kHeight);
            copy(array, layer, out, 0);
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t k = 0; k < rowBytes; ++k)
                    ASSERT_EQ(rows(out)[y * pitch + k], uint8_t(layer * 97 + y * 31 + k + 1))
                        << "layer " << layer << " row " << y << " byte " << k;
        }
    }
}

TEST_F(Blt2dTest, DrainWordOnlyWhenTheDrawStateMovedOn) {
    RM_RESOURCE_V7Q* d = surface(16, 16);
    RMARG_BLT_V7Q a{};
    a.pSrc = a.pDst = d;
    a.subresourceCount = 1;
    a.srcBox = CIL2_BOX{0, 0, 4, 4, 0, 1};
    a.dstBox = CIL2_BOX{8, 8, 12, 12, 0, 1};
    const auto drains = [&] {
        Words w = ownSpaceWords([&] { EXPECT_EQ(rmi2dBlt_v7q(server, &a, nullptr), CORE_OK); });
        return std::count(w.begin(), w.end(), RM_2D_DRAIN_WORD);
    };
    server->fsState.reg2 = 7;
    EXPECT_EQ(drains(), 1) << "state recorded since the last drain";
    EXPECT_EQ(drains(), 0) << "nothing new";
    server->options.PerDrawFSdrain = 1;
    EXPECT_EQ(drains(), 1) << "the option drains every copy";
}

TEST_F(Blt2dTest, SystemMemorySourceTravelsAsImmediateData) {
    RM_RESOURCE_V7Q* src = surface(8, 4);
    RM_RESOURCE_V7Q* dst = surface(32, 32);
    std::vector<uint32_t> pixels(8 * 64, 0);
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xA0000000u + i;
    // The source as client memory with rows of 256 bytes.
    src->Pool = RM_POOL_SYSTEM;
    src->pSubResourceInfo[0].RowPitch = 256;
    src->pSubResourceInfo[0].pSliceInfo[0].SliceCpuAddress = uint64_t(uintptr_t(pixels.data()));
    RMARG_BLT_V7Q a{};
    a.pSrc = src;
    a.pDst = dst;
    a.subresourceCount = 1;
    a.srcBox = CIL2_BOX{2, 1, 6, 3, 0, 1};
    a.dstBox = CIL2_BOX{10, 20, 14, 22, 0, 1};
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmi2dBlt_v7q(server, &a, nullptr), CORE_OK); });
    const std::vector<uint32_t> packets = immediatesIn(w);
    ASSERT_EQ(packets, std::vector<uint32_t>{8});
    auto at = std::find_if(w.begin(), w.end(),
                           [](uint32_t v) { return (v & kCommandMask & 0xFFFFF000u) == RM_2D_IMMEDIATE_WORD; });
    ASSERT_NE(at, w.end());
    EXPECT_EQ(at[1], 10u | 13u << 16) << "destination columns";
    EXPECT_EQ(at[2], 20u | 21u << 16) << "destination rows";
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(at[3 + r * 4 + x], pixels[(1 + r) * 64 + 2 + x]);
}

TEST_F(Blt2dTest, EmptyRequestCopiesNothing) {
    RM_RESOURCE_V7Q* d = surface(16, 16);
    RMARG_BLT_V7Q a{};
    a.pSrc = a.pDst = d;
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmBlt_v7q(server, &a, nullptr), CORE_OK); });
    EXPECT_TRUE(copiesIn(w).empty());
}

TEST_F(Blt2dTest, SmallSystemBufferIsStoredByExternalFences) {
    ResourceDesc b;
    b.dimension = RESOURCE_DIMENSION_BUFFER;
    b.format = HSF_R8_UINT;
    b.width = 4096;
    b.linear();
    b.usage = RM_USAGE_SMALL_BUFFER;
    RM_RESOURCE_V7Q* s = create(b);
    RM_RESOURCE_V7Q* d = create(b);
    ASSERT_EQ(s->Width, 4096u) << "not enlarged on this adapter";
    s->Pool = RM_POOL_SYSTEM;
    RMARG_BUFFERBLT_V7Q a{};
    a.pSrc = s;
    a.pDst = d;
    a.size = 16;
    ASSERT_EQ(rmiCanExFenceBlt_v7q(server, &a), 1u);
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmBufferBlt_v7q(server, &a, nullptr), CORE_OK); });
    EXPECT_EQ(std::count(w.begin(), w.end(), HWM_EXTFENCE64_HEADER), 512) << "the whole source, 8 bytes a fence";
    s->Width = 4100;
    EXPECT_EQ(rmiCanExFenceBlt_v7q(server, &a), 0u);
    s->Width = 4096;
    // System-memory buffers stay mapped after their lock; this one is a
    // video-memory buffer posing as one, so its mapping is ended here.
    MMARG_UNLOCK unmap{1, &s->pAllocation[0].hAllocation};
    EXPECT_EQ(mmUnlock_v7q(server, &unmap), CORE_OK);
}

TEST_F(Blt2dTest, BufferRowsGoIntoTheImageOneCopyEach) {
    ResourceDesc b;
    b.dimension = RESOURCE_DIMENSION_BUFFER;
    b.format = HSF_R8_UINT;
    b.width = 4096;
    b.linear();
    RM_RESOURCE_V7Q* buf = create(b);
    RM_RESOURCE_V7Q* img = surface(64, 64);
    CIL2_BOX box{8, 4, 24, 7, 0, 1};  // 16 pixels x 3 rows
    RM_BLT_BUFFER_IMAGE arg{buf, img, 0, 0, 100, &box, 0, 0};
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmBltBufferToImage(server, &arg, nullptr), CORE_OK); });
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < w.size(); ++i)
        if (w[i] == (RM_2D_COPY_WORD | RM_2D_ORDERED_BIT) && i >= 2 && w[i - 2] == 0x43006c01) at.push_back(i);
    ASSERT_EQ(at.size(), 3u);
    for (uint32_t r = 0; r < 3; ++r) {
        // Row r starts at byte 100 + 64 r of the buffer: its 256-byte base is
        // the address word, the rest the x offset in pixels.
        const uint32_t p = 100 + 64 * r;
        const uint32_t x0 = (p % 256) / 4;
        EXPECT_EQ(w[at[r] - 1], uint32_t((buf->pAllocation[0].desc.gpuAddress + (p & ~255u)) >> 8));
        EXPECT_EQ(w[at[r] + 1], x0 | (x0 + 15) << 16);
        EXPECT_EQ(w[at[r] + 2], 0u);
        EXPECT_EQ(w[at[r] + 3], rm2dDxDy(8 - int32_t(x0), 4 + int32_t(r)));
    }
    CIL2_BOX outside{60, 0, 70, 1, 0, 1};
    RM_BLT_BUFFER_IMAGE bad{buf, img, 0, 0, 0, &outside, 0, 0};
    EXPECT_EQ(rmBltBufferToImage(server, &bad, nullptr), CORE_ERR_FAILED);
}

// The simulated engine carries both directions out row by row: the buffer's
// rows (from an offset that is no multiple of 256, tight or at a pitch) land
// in the image's box, and read back out of it into a second buffer at other
// places; the bytes around the rows keep what they held. For a linear image
// the box's pixels are looked at where its rows lie. Each row is one copy
// the engine counts, and none stops.
TEST_F(Blt2dTest, BufferAndImageRowsMoveBothWaysOnTheSimulatedGpu) {
    const struct {
        const char* what;
        bool tiled;
        uint32_t inOffset, inPitch, outOffset, outPitch;
    } cases[] = {
        {"tiled image, tight rows", true, 100, 0, 36, 0},
        {"tiled image, rows at a pitch", true, 4, 200, 260, 72},
        {"linear image, tight rows", false, 0, 0, 4, 0},
        {"linear image, rows at a pitch", false, 300, 96, 8, 256},
    };
    constexpr uint32_t kBytes = 4096, kRowBytes = 16 * 4, kRows = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceDesc b = ResourceDesc::buffer(kBytes);
        b.linear();
        RM_RESOURCE_V7Q* in = create(b);
        RM_RESOURCE_V7Q* out = create(b);
        ResourceDesc i;
        i.tiled(c.tiled);
        i.width = 64;
        i.height = 8;
        RM_RESOURCE_V7Q* img = create(i);
        ASSERT_TRUE(in && out && img);
        uint8_t* inBytes = memoryOf(&in->pAllocation[0]) + in->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
        uint8_t* outBytes = memoryOf(&out->pAllocation[0]) + out->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
        for (uint32_t k = 0; k < kBytes; ++k) inBytes[k] = uint8_t(k * 13 + 7);
        std::memset(outBytes, 0xEE, kBytes);
        const uint32_t inPitch = c.inPitch ? c.inPitch : kRowBytes, outPitch = c.outPitch ? c.outPitch : kRowBytes;
        const uint32_t copies = simGpuExecuted2DCopies(), messages = simGpuExecutionMessageCount();
        CIL2_BOX box{8, 4, 24, 4 + int32_t(kRows), 0, 1};
        RM_BLT_BUFFER_IMAGE into{in, img, 0, 0, c.inOffset, &box, c.inPitch, 0};
        ASSERT_EQ(rmBltBufferToImage(server, &into, nullptr), CORE_OK);
        ASSERT_EQ(flush(), CORE_OK);
        if (!c.tiled) {
            const uint8_t* pixels = memoryOf(img->pAllocation) + img->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
            const uint32_t pitch = img->pSubResourceInfo[0].RowPitch;
            for (uint32_t r = 0; r < kRows; ++r)
                EXPECT_EQ(std::memcmp(pixels + (4 + r) * pitch + 8 * 4, inBytes + c.inOffset + r * inPitch, kRowBytes),
                          0)
                    << "row " << r << " in the image";
        }
        box = CIL2_BOX{8, 4, 24, 4 + int32_t(kRows), 0, 1};
        RM_BLT_BUFFER_IMAGE back{out, img, 0, 0, c.outOffset, &box, c.outPitch, 0};
        ASSERT_EQ(rmBltImageToBuffer(server, &back, nullptr), CORE_OK);
        ASSERT_EQ(flush(), CORE_OK);
        EXPECT_EQ(simGpuExecuted2DCopies() - copies, 2 * kRows);
        EXPECT_EQ(simGpuExecutionMessageCount(), messages);
        for (uint32_t k = 0; k < kBytes; ++k) {
            const uint32_t rel = k - c.outOffset, r = rel / outPitch;
            const bool row = k >= c.outOffset && r < kRows && rel % outPitch < kRowBytes;
            const uint8_t want = row ? inBytes[c.inOffset + r * inPitch + rel % outPitch] : 0xEE;
            ASSERT_EQ(outBytes[k], want) << "byte " << k;
        }
    }
}

// Requests the engine cannot carry out fail: a box past the image, rows
// past the buffer, a pitch shorter than a row, a row that would start
// inside a pixel (the engine addresses a row as a 256-byte base and whole
// pixels), no image to read; and a block
// the engine does not know followed by no copy it knows stops with a message
// (its submission faulted) instead of passing for done.
TEST_F(Blt2dTest, BufferImageCopiesThatCannotRunFailOrStop) {
    RM_RESOURCE_V7Q* buf = create(ResourceDesc::buffer(1024));
    RM_RESOURCE_V7Q* img = surface(64, 64);
    ASSERT_TRUE(buf && img);
    // Rows the engine could copy once moved to whole pixels are told apart
    // from requests that cannot be carried out at all.
    const struct {
        const char* what;
        CIL2_BOX box;
        uint32_t offset, pitch;
        CORE_STATUS status;
    } refused[] = {
        {"box past the image", {60, 0, 70, 1, 0, 1}, 0, 0, CORE_ERR_FAILED},
        {"rows past the buffer", {0, 0, 16, 4, 0, 1}, 800, 0, CORE_ERR_FAILED},
        {"pitch shorter than a row", {0, 0, 16, 2, 0, 1}, 0, 32, CORE_ERR_FAILED},
        {"a row starting inside a pixel", {0, 0, 16, 2, 0, 1}, 2, 0, CORE_ERR_REFUSED},
        {"a later row starting inside a pixel", {0, 0, 16, 2, 0, 1}, 0, 66, CORE_ERR_REFUSED},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        CIL2_BOX box = c.box;
        RM_BLT_BUFFER_IMAGE arg{buf, img, 0, 0, c.offset, &box, c.pitch, 0};
        EXPECT_EQ(rmBltBufferToImage(server, &arg, nullptr), c.status);
        box = c.box;
        EXPECT_EQ(rmBltImageToBuffer(server, &arg, nullptr), c.status);
    }
    CIL2_BOX box{0, 0, 16, 2, 0, 1};
    RM_BLT_BUFFER_IMAGE none{buf, nullptr, 0, 0, 0, &box, 0, 0};
    EXPECT_EQ(rmBltImageToBuffer(server, &none, nullptr), CORE_ERR_FAILED);

    // The first row's re-pointing write made into one the engine does not know.
    const uint32_t copies = simGpuExecuted2DCopies(), messages = simGpuExecutionMessageCount();
    RM_BLT_BUFFER_IMAGE arg{buf, img, 0, 0, 0, &box, 0, 0};
    const uint32_t before = uint32_t(service->engine[0].writePos - service->engine[0].cmdBuffer);
    ASSERT_EQ(rmBltBufferToImage(server, &arg, nullptr), CORE_OK);
    uint32_t* w = service->engine[0].cmdBuffer + before;
    uint32_t* end = service->engine[0].writePos;
    uint32_t* repoint = std::find(w + 39, end, 0x43006c01u);
    ASSERT_NE(repoint, end);
    *repoint = 0x4300cc01;  // the source's format register
    ASSERT_EQ(flush(), CORE_OK);
    EXPECT_EQ(simGpuExecuted2DCopies(), copies);
    ASSERT_EQ(simGpuExecutionMessageCount(), messages + 1) << "the command stops with a message";
    char text[512];
    simGpuExecutionMessageAt(messages, text, sizeof text);
    EXPECT_NE(std::string(text).find("command after the register block (0x4300cc01"), std::string::npos) << text;
}

// Byte-range copies between allocations, split into pieces of 8- and
// 32-bit elements on 16384-element rows.
class Blt2dBufferTest : public Blt2dTest {
protected:
    std::vector<Copy> copy(uint32_t srcOffset, uint32_t dstOffset, uint64_t size) {
        MM_ALLOCATION_V7Q* s = newAllocation(1 << 20);
        MM_ALLOCATION_V7Q* d = newAllocation(1 << 20);
        RMARG_BUF2DBLT_V7Q a{};
        a.pSrcAlloc = s;
        a.pDstAlloc = d;
        a.srcOffset = srcOffset;
        a.dstOffset = dstOffset;
        a.size = size;
        Words w = ownSpaceWords([&] { EXPECT_EQ(rmiBuf2dBltInternal_v7q(server, &a, nullptr), CORE_OK); });
        return copiesIn(w);
    }
    static uint64_t bytesOf(const std::vector<Copy>& cs) {
        uint64_t n = 0;
        for (const Copy& c : cs) n += uint64_t(c.width()) * c.height() * (c.format() == RM_2D_FORMAT_32 ? 4 : 1);
        return n;
    }
};

TEST_F(Blt2dBufferTest, MisalignedShortCopyUsesBytes) {
    const std::vector<Copy> cs = copy(3, 5, 10);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].format(), RM_2D_FORMAT_8);
    EXPECT_EQ(cs[0].srcX(), 3u);
    EXPECT_EQ(cs[0].width(), 10u);
    EXPECT_EQ(cs[0].dx(), 2);
}

TEST_F(Blt2dBufferTest, LongCopyWithSharedAlignmentMovesDwords) {
    const std::vector<Copy> cs = copy(2, 6, 70000);
    uint32_t bytes8 = 0, words32 = 0;
    for (const Copy& c : cs) {
        if (c.format() == RM_2D_FORMAT_8)
            bytes8 += c.width() * c.height();
        else if (c.format() == RM_2D_FORMAT_32)
            words32 += c.width() * c.height();
        else
            ADD_FAILURE() << "format " << c.format();
    }
    EXPECT_EQ(bytes8, 4u) << "two head and two tail bytes";
    EXPECT_EQ(words32, 17499u);
    for (const Copy& c : cs) EXPECT_LE(c.srcX() + c.width(), RM_2D_BUFFER_ROW);
}

TEST_F(Blt2dBufferTest, EqualOffsetsCopyWholeRowsInOneRectangle) {
    // 32768 dword elements.
    const std::vector<Copy> cs = copy(0, 0, 32768 * 4);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].format(), RM_2D_FORMAT_32);
    EXPECT_EQ(cs[0].width(), RM_2D_BUFFER_ROW);
    EXPECT_EQ(cs[0].height(), 2u);
}

TEST_F(Blt2dBufferTest, EveryByteIsCoveredOnceWhateverTheOffsets) {
    const struct {
        uint32_t src, dst;
        uint64_t size;
    } cases[] = {{0, 0, 16384 * 4 + 7}, {17, 200, 50000}, {200, 17, 50000}, {4, 8, 16385}, {1, 1, 3}};
    for (const auto& c : cases) {
        const std::vector<Copy> cs = copy(c.src, c.dst, c.size);
        EXPECT_EQ(bytesOf(cs), c.size) << c.src << "->" << c.dst;
        for (const Copy& k : cs) EXPECT_LE(k.srcX() + k.width(), RM_2D_BUFFER_ROW);
    }
}

TEST_F(Blt2dBufferTest, ChunkedCpuDataGoesInPiecesOf7744Bytes) {
    MM_ALLOCATION_V7Q* d = newAllocation(1 << 16);
    std::vector<uint8_t> data(40000, 0x5A);
    RMARG_BUF2DBLT_V7Q a{};
    a.pSrcData = data.data();
    a.flags = RM_2D_FLAG_IMMEDIATE;
    a.pDstAlloc = d;
    a.size = data.size();
    a.chunked = 1;
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmiBuf2dBltInternal_v7q(server, &a, nullptr), CORE_OK); });
    EXPECT_EQ(immediatesIn(w), (std::vector<uint32_t>{1936, 1936, 1936, 1936, 1936, 320}));
}

TEST_F(Blt2dBufferTest, ImmediateDataTooLargeForOnePacketGoesThroughStaging) {
    MM_ALLOCATION_V7Q* d = newAllocation(1 << 16);
    std::vector<uint8_t> data(40000, 0x5A);
    RMARG_BUF2DBLT_V7Q a{};
    a.pSrcData = data.data();
    a.flags = RM_2D_FLAG_IMMEDIATE;
    a.pDstAlloc = d;
    a.size = data.size();
    Words w = ownSpaceWords([&] { EXPECT_EQ(rmiBuf2dBltInternal_v7q(server, &a, nullptr), CORE_OK); });
    EXPECT_TRUE(immediatesIn(w).empty());
    EXPECT_EQ(bytesOf(copiesIn(w)), 40000u);
    EXPECT_EQ(flush(), CORE_OK);
}

TEST_F(Blt2dBufferTest, RangesPastTheBufferAreRefused) {
    ResourceDesc b;
    b.dimension = RESOURCE_DIMENSION_BUFFER;
    b.format = HSF_R8_UINT;
    b.width = 4096;
    b.linear();
    RM_RESOURCE_V7Q* s = create(b);
    RM_RESOURCE_V7Q* d = create(b);
    RMARG_BUFFERBLT_V7Q a{};
    a.pSrc = s;
    a.pDst = d;
    a.srcOffset = 4000;
    a.size = 200;
    EXPECT_EQ(rmiBuf2dBlt_v7q(server, &a, nullptr), CORE_ERR_FAILED);
}

}  // namespace
