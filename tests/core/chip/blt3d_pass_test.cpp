// The 3D blit on the simulated GPU: set-up from the kernel's escapes, the
// saved context, and the command stream of one pass for each kind of copy.
#include <algorithm>

#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_flush.h"
#include "tests/core/chip/blt3d_test_fixture.h"
#include "tests/core/chip/hwm_test_fixture.h"

namespace {

using namespace blt3dtest;
using coretest::ResourceDesc;

constexpr CIL2_BOX kBox{0, 0, 64, 32, 0, 1};

class Blt3DPassTest : public hwmtest::HwmServerTest {
protected:
    void SetUp() override {
        HwmServerTest::SetUp();
        ASSERT_EQ(rmInit3DBlt_v7q(server), CORE_OK);
    }

    // A surface over a fresh allocation of the simulated GPU that holds
    // every sample of it (twice level 0: room for the levels and the
    // tiles' padding), at least 64 KiB.
    Surface& surface(const ResourceDesc& spec) {
        const uint64_t bits = spec.format < HSF_FORMAT_COUNT ? BitCountTable[spec.format] : 32;
        const uint64_t level0 = (uint64_t(spec.width) * spec.height * spec.depth * spec.array * bits / 8)
                                << uint32_t(spec.msaa);
        const uint64_t bytes = std::max<uint64_t>(64 * 1024, (2 * level0 + 0xFFFF) & ~uint64_t(0xFFFF));
        MM_ALLOCATION_V7Q* a = newAllocation(uint32_t(bytes));
        surfaces_.emplace_back(new Surface(spec, a));
        return *surfaces_.back();
    }

    // One pass in its own space; the words it wrote and where its template
    // begins in them (the immediate vertex copy is template word 98).
    Words pass(RMARG_BLT_V7Q& a, size_t* templateAt, CORE_STATUS expect = CORE_OK) {
        CORE_STATUS status = CORE_OK;
        const Words w = ownSpaceWords([&] { status = rmi3DBlt_v7q(server, &a, nullptr); });
        EXPECT_EQ(status, expect);
        const auto it = std::find(w.begin(), w.end(), 0x93003080u);
        *templateAt = it == w.end() ? 0 : size_t(it - w.begin()) - 98;
        if (expect == CORE_OK) {
            EXPECT_NE(it, w.end()) << "no template in the pass";
        }
        return w;
    }

    // The patch entry recorded for a word of the current buffer.
    const CM_SAVED_PATCH* unused = nullptr;
    std::vector<QV_PATCH_ENTRY> patchesOfLastSubmission() {
        const auto subs = simgpu::submissions();
        if (subs.empty()) return {};
        const SimGpuSubmission& s = subs.back();
        return std::vector<QV_PATCH_ENTRY>(s.patches, s.patches + s.patchCount);
    }

    uint64_t addressOf(const Surface& s) { return s.r.pAllocation[0].desc.gpuAddress; }

    std::vector<std::unique_ptr<Surface>> surfaces_;
};

TEST_F(Blt3DPassTest, SetUpStoresWhatTheKernelAnswered) {
    const RM_3DBLT_STATE_V7Q& st = server->blt3d;
    EXPECT_EQ(st.built, 1u);
    for (uint32_t i = 0; i < RM_3DBLT_SHADER_ENTRIES; ++i) {
        EXPECT_EQ(st.shaderAddress[i], simgpu::blitShaderAddress(i)) << i;
        EXPECT_EQ(st.registerCount[i], simgpu::blitRegisterCount(i)) << i;
    }
    EXPECT_EQ(st.cmd[271], uint32_t(simgpu::blitShaderAddress(0) >> 8));
    EXPECT_EQ(simGpuCallsOf("qvEscape"), 2u);
}

TEST_F(Blt3DPassTest, FailedEscapeLeavesTheBlitUnavailable) {
    simGpuFailCall("qvEscape", 2, -5);
    EXPECT_TRUE(coreFailed(rmInit3DBlt_v7q(server)));
    EXPECT_EQ(server->blt3d.built, 0u);
    Surface& src = surface(kSurface);
    Surface& dst = surface(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    size_t at = 0;
    const Words w = pass(a, &at, CORE_ERR_NOT_AVAILABLE);
    EXPECT_TRUE(w.empty());
}

TEST_F(Blt3DPassTest, ContextImageIsSavedThenPatchedForTheBlit) {
    server->blt3d.textureSlot = 5;
    ASSERT_EQ(rmInit3DBltContextState_v7q(server, nullptr), CORE_OK);
    ASSERT_NE(server->blt3DContext.hAllocation, nullptr);
    EXPECT_EQ(server->blt3DContext.desc.size, RM_3DBLT_CONTEXT_BYTES);
    // The save packet went to the GPU before the CPU touched the image.
    bool saved = false;
    for (const SimGpuSubmission& s : simgpu::submissions())
        saved = saved || std::find(s.words, s.words + s.wordCount, 0x90200002u) != s.words + s.wordCount;
    EXPECT_TRUE(saved);

    const uint8_t* image = memoryOf(&server->blt3DContext);
    ASSERT_NE(image, nullptr);
    const auto word = [&](uint32_t offset) {
        uint32_t w;
        std::memcpy(&w, image + offset, 4);
        return w;
    };
    // The simulated GPU saves nothing, so each word is its patch over zero.
    EXPECT_EQ(word(0xA190), 28u);
    EXPECT_EQ(word(0xA1A0), 0x40u);
    EXPECT_EQ(word(0x0C4), 0x7Eu | 1u << 15);
    EXPECT_EQ(word(0x0C8), 0x3Du);
    EXPECT_EQ(word(0x3CE0), 4u | 1u << 9);
    EXPECT_EQ(word(0x3CE4), 0xEu | 1u << 9 | 16u << 10);
    EXPECT_EQ(word(0x5000), 2u << 2 | 1u << 14 | 1u << 16);
    EXPECT_EQ(word(0x424), 0x40u);
    EXPECT_EQ(word(0x484), 1u << 6);
    EXPECT_EQ(word(0x4C0), 0x7Fu);
    EXPECT_EQ(word(0x5A0), 1u | 1u << 6 | 1u << 9);
    EXPECT_EQ(word(0x3AA0), 5u);
    EXPECT_EQ(word(0x3DE0), 1u);
    EXPECT_EQ(word(0x3DE4), 5u | 1u << 8);  // texture slot a
    EXPECT_EQ(word(0x3DE8), 6u | 1u << 8);  // a + 1

    // Made once per server.
    const __SvcAllocation* first = server->blt3DContext.hAllocation;
    EXPECT_EQ(rmInit3DBltContextState_v7q(server, nullptr), CORE_OK);
    EXPECT_EQ(server->blt3DContext.hAllocation, first);
}

TEST_F(Blt3DPassTest, ContextThatCannotBeMappedIsGivenBack) {
    simGpuFailCall("qvBoMap", 1, -5);
    const uint32_t live = simGpuLiveAllocations();
    EXPECT_TRUE(coreFailed(rmInit3DBltContextState_v7q(server, nullptr)));
    EXPECT_EQ(server->blt3DContext.hAllocation, nullptr);
    flush();
    EXPECT_EQ(simGpuLiveAllocations(), live);
}

TEST_F(Blt3DPassTest, SurfaceCopyStream) {
    ASSERT_EQ(rmInit3DBltContextState_v7q(server, nullptr), CORE_OK);
    ResourceDesc s = kSurface;
    s.sliceOffset = 0x200;
    Surface& src = surface(s);
    Surface& dst = surface({RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 128, 64});
    RMARG_BLT_V7Q a = request(src, dst, kBox, CIL2_BOX{0, 0, 128, 64, 0, 1});
    size_t at = 0;
    const Words w = pass(a, &at);
    ASSERT_GE(w.size(), at + RM_3DBLT_TEMPLATE_WORDS);
    const uint32_t* t = w.data() + at;

    // Before the template: the client's registers saved, the blit's loaded.
    const auto before = std::vector<uint32_t>(w.begin(), w.begin() + long(at));
    EXPECT_EQ(std::count(before.begin(), before.end(), 0x90200002u), 1);  // save
    EXPECT_EQ(std::count(before.begin(), before.end(), 0x90300002u), 1);  // restore of the blit context

    // Stretch copy with shader 4.
    EXPECT_EQ(t[328], uint32_t(simgpu::blitShaderAddress(4)));
    EXPECT_EQ(t[329], uint32_t(simgpu::blitShaderAddress(4) >> 32));
    EXPECT_EQ(t[331], simgpu::blitRegisterCount(4) >> 4);
    EXPECT_EQ(t[324], 0x43u);
    EXPECT_EQ(t[385], uint32_t((addressOf(src) + 0x200) >> 8));
    EXPECT_EQ(t[386], 64u | 32u << 15);
    EXPECT_EQ(t[387], 1u | 86u << 12 | 2u << 24);
    EXPECT_EQ(t[395], 0x94u << 24 | 1u << 12);  // linear filtering of a stretch
    EXPECT_EQ(t[412], uint32_t(addressOf(dst) >> 8));
    EXPECT_EQ(t[409], 128u | 64u << 15);
    EXPECT_EQ(t[312], 0u | 127u << 16);
    EXPECT_EQ(t[314], 0u | 63u << 16);
    EXPECT_EQ(t[333], 9u);
    EXPECT_EQ(t[505], 0x70000600u);
    // Synchronisation words in the template on a one-GPC chip.
    for (uint32_t i = 66; i <= 97; ++i) EXPECT_EQ(t[i], 0u) << i;
    for (uint32_t i = 473; i <= 504; ++i) EXPECT_EQ(t[i], 0u) << i;
    for (uint32_t i = 437; i <= 472; ++i) EXPECT_EQ(t[i], 0u) << i;
    for (uint32_t slot : {227u, 234u, 239u, 244u, 249u, 254u, 261u})
        EXPECT_EQ(t[slot] >> 28, 8u) << "fence at " << slot;
    EXPECT_EQ(t[232], server->hwCommandHeader[HWM_HDR_F6A]);
    EXPECT_EQ(t[233], server->hwCommandHeader[HWM_HDR_I6A]);
    EXPECT_EQ(t[65], 0x91801000u) << "first blit: the fixed-function state changes";
    EXPECT_EQ(t[18], 0x3FFFFFFu);
    EXPECT_EQ(t[21], 0xFC0u);

    // The address words are patched at the kernel: source read, destination
    // written, each at its offset.
    ASSERT_EQ(flush(), CORE_OK);
    const auto subs = simgpu::submissions();
    ASSERT_FALSE(subs.empty());
    const SimGpuSubmission& sub = subs.back();
    const uint32_t* base = std::search(sub.words, sub.words + sub.wordCount, t, t + 100);
    ASSERT_NE(base, sub.words + sub.wordCount);
    const uint32_t loc385 = uint32_t((base - sub.words) + 385) * 4, loc412 = uint32_t((base - sub.words) + 412) * 4;
    bool srcPatched = false, dstPatched = false;
    for (uint32_t i = 0; i < sub.patchCount; ++i) {
        const QV_PATCH_ENTRY& p = sub.patches[i];
        if (p.location == loc385) srcPatched = p.kind == 51 && p.addressOffset == 0x200;
        if (p.location == loc412) dstPatched = p.kind == 52 && p.addressOffset == 0;
    }
    EXPECT_TRUE(srcPatched);
    EXPECT_TRUE(dstPatched);

    // The same blit again: the pipe saw this state last, no drain.
    RMARG_BLT_V7Q again = request(src, dst, kBox, CIL2_BOX{0, 0, 128, 64, 0, 1});
    const Words w2 = pass(again, &at);
    EXPECT_EQ(w2[at + 65], 0u);
}

struct CopyKind {
    const char* name;
    ResourceDesc src, dst;
    uint8_t sampleFlags, copyMode;
    uint32_t shader;
    uint32_t w387, w388, filterByte;  // source descriptor and sampler
    uint32_t w410Low;                 // destination control, bits 0-11
};

ResourceDesc spec(_RESOURCE_DIMENSION d, Hw_Surf_Format f, uint32_t w, uint32_t h, bool tiled = false,
                  HW_MSAA_MODE msaa = HW_MSAA_1X, uint32_t compress = 0, uint32_t mips = 1) {
    ResourceDesc s;
    s.dimension = d;
    s.format = f;
    s.width = w;
    s.height = h;
    if (tiled) s.tiled();
    s.msaa = msaa;
    s.compressFormat = compress;
    s.mips = mips;
    return s;
}

class Blt3DCopyKinds : public Blt3DPassTest, public ::testing::WithParamInterface<CopyKind> {};

TEST_P(Blt3DCopyKinds, PatchesTheTemplateForTheCopy) {
    const CopyKind& k = GetParam();
    Surface& src = surface(k.src);
    Surface& dst = surface(k.dst);
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{0, 0, int32_t(k.dst.width), int32_t(k.dst.height), 0, 1},
                              CIL2_BOX{0, 0, int32_t(k.dst.width), int32_t(k.dst.height), 0, 1});
    a.sampleFlags = k.sampleFlags;
    a.copyMode = k.copyMode;
    size_t at = 0;
    const Words w = pass(a, &at);
    const uint32_t* t = w.data() + at;
    EXPECT_EQ(t[328], uint32_t(simgpu::blitShaderAddress(k.shader)));
    EXPECT_EQ(t[387], k.w387);
    EXPECT_EQ(t[388], k.w388);
    EXPECT_EQ(t[395] >> 24, k.filterByte);
    EXPECT_EQ(t[410] & 0xFFF, k.w410Low);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Blt3DCopyKinds,
    ::testing::Values(
        // Surface to surface of the same size: point sampled, one slice.
        CopyKind{"SurfaceToSurface", spec(RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 32),
                 spec(RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 32, true), 0, 0, 4, 1u | 86u << 12 | 2u << 24, 2,
                 0x40, 0x800 | 0x13F},
        // A buffer read as a texture: type 0, its width in both size fields.
        CopyKind{"BufferToSurface", spec(RESOURCE_DIMENSION_BUFFER, HSF_R8G8B8A8_UNORM, 64, 1),
                 spec(RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 1), 0, 0, 4, 1u | 86u << 12, 2, 0x40,
                 0x800 | 0x13D},
        // Fill: the fill shader, point sampling.
        CopyKind{"Fill", spec(RESOURCE_DIMENSION_2D, HSF_B5G6R5_UNORM, 64, 32),
                 spec(RESOURCE_DIMENSION_2D, HSF_B5G6R5_UNORM, 64, 32), 0, RM_BLT_COPY_FILL, 16,
                 1u | 153u << 12 | 2u << 24, 2, 0x40, 0x800 | 0x13D},
        // Multisample resolve while sampling: linear over the samples.
        CopyKind{"MultisampleResolve", spec(RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 32, true, HW_MSAA_4X),
                 spec(RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 32, true), RM_BLT_SAMPLE_RESOLVE_SOURCE, 0, 4,
                 1u | 86u << 12 | 2u << 21 | 2u << 24, 0, 0x94, 0x800 | 0x13F},
        CopyKind{"IntegerMultisampleResolve",
                 spec(RESOURCE_DIMENSION_2D, HSF_R32G32B32A32_UINT, 64, 32, true, HW_MSAA_4X),
                 spec(RESOURCE_DIMENSION_2D, HSF_R32G32B32A32_UINT, 64, 32, true), RM_BLT_SAMPLE_RESOLVE_SOURCE, 0, 5,
                 1u | 5u << 12 | 2u << 21 | 2u << 24, 0, 0x40, 0x800 | 0x13F},
        // Compressed surfaces: the whole resource, compression format in the
        // descriptor and no uncompressed bit at the target.
        CopyKind{"CompressionResolve", spec(RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 32, true, HW_MSAA_1X, 7),
                 spec(RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 32, true, HW_MSAA_1X, 7), 0, 0, 4,
                 86u << 12 | 2u << 24, 0, 0x40, 0x800 | 0x03F}),
    [](const ::testing::TestParamInfo<CopyKind>& i) { return std::string(i.param.name); });

TEST_F(Blt3DPassTest, MultiGpcChipsSynchroniseAroundTheDraw) {
    server->sliceMask = 0x11;  // GPC 0 and GPC 1
    Surface& src = surface(kSurface);
    Surface& dst = surface(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    size_t at = 0;
    Words w = pass(a, &at);
    // Mode 0 at start: only the closing sync, which leaves the mode at 1.
    EXPECT_EQ(w[at + 66], 0u);
    EXPECT_NE(w[at + 473], 0u);
    EXPECT_EQ(server->gpc2DMode, 1u);
    RMARG_BLT_V7Q b = request(src, dst, kBox, kBox);
    w = pass(b, &at);
    EXPECT_NE(w[at + 66], 0u);
    EXPECT_NE(w[at + 473], 0u);
    EXPECT_EQ(server->gpc2DMode, 1u);
}

TEST_F(Blt3DPassTest, FlushAllInsideTheTemplateAndAfterTheFences) {
    Surface& src = surface(kSurface);
    Surface& dst = surface(kSurface);
    const uint32_t flushWord = server->hwCommandHeader[HWM_HDR_F6B];
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    size_t at = 0;
    Words w = pass(a, &at);
    EXPECT_EQ(std::count(w.begin(), w.end(), flushWord), 0);
    RMARG_BLT_V7Q b = request(src, dst, kBox, kBox);
    b.passFlags = RM_BLT_PASS_FLUSH_ALL;
    w = pass(b, &at);
    EXPECT_EQ(w[at + 437], flushWord);
    EXPECT_EQ(std::count(w.begin() + long(at) + RM_3DBLT_TEMPLATE_WORDS, w.end(), flushWord), 1);
}

TEST_F(Blt3DPassTest, PredicatedBlitStartsWithThePredicate) {
    Surface& src = surface(kSurface);
    Surface& dst = surface(kSurface);
    MM_ALLOCATION_V7Q* item = newAllocation(4096);
    HWM_PREDICATE_V7Q& pred = server->query.predicate;
    pred.header = 0x60000006;
    pred.target = *item;
    pred.allocation = &pred.target;
    pred.offset = 0x40;
    pred.pendingSync = 1;
    server->predicationEnabled = 1;
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    size_t at = 0;
    const Words w = pass(a, &at);
    EXPECT_EQ(w[at + 505], 0x70000601u);
    const auto it = std::find(w.begin(), w.begin() + long(at), 0x60000006u);
    ASSERT_NE(it, w.begin() + long(at)) << "predicate packet before the template";
    EXPECT_EQ(*(it + 1), uint32_t(item->desc.gpuAddress + 0x40));
    EXPECT_EQ(*(it + 2), uint32_t(item->desc.gpuAddress >> 32) & 0xFF);
    EXPECT_EQ(*(it - 4) >> 28, 8u) << "the predicate waits for the query result first";
}

TEST_F(Blt3DPassTest, ShortSpaceOrBadRequestsWriteNothing) {
    Surface& src = surface(kSurface);
    Surface& dst = surface(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    const HWM_FENCE_STATE_V7Q fences = server->hwmFence;
    uint32_t* noSpace = nullptr;
    EXPECT_EQ(rmi3DBlt_v7q(server, &a, &noSpace), CORE_ERR_FAILED);
    EXPECT_EQ(std::memcmp(&fences, &server->hwmFence, sizeof fences), 0);

    size_t at = 0;
    RMARG_BLT_V7Q badSub = request(src, dst, kBox, kBox);
    badSub.srcSubresource = 1;
    EXPECT_TRUE(pass(badSub, &at, CORE_ERR_FAILED).empty());
    RMARG_BLT_V7Q badSlice = request(src, dst, kBox, kBox);
    badSlice.dstSlice = 3;
    EXPECT_TRUE(pass(badSlice, &at, CORE_ERR_FAILED).empty());
    RMARG_BLT_V7Q noParams = request(src, dst, kBox, kBox);
    noParams.sampleFlags = RM_BLT_SAMPLE_PARAMS;
    EXPECT_TRUE(pass(noParams, &at, CORE_ERR_FAILED).empty());
    EXPECT_EQ(rmi3DBlt_v7q(server, nullptr, nullptr), CORE_ERR_FAILED);
}

TEST_F(Blt3DPassTest, RecordedStateIsKeptAndTheDrawStateComesFromIt) {
    Surface& src = surface(kSurface);
    Surface& dst = surface(kSurface);
    server->fsState = {1, 2, 0x800, 5, 6, 7, 0x15, 0x19, 3};
    const STM_FS_STATE_V7Q recorded = server->fsState;
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    size_t at = 0;
    const Words w = pass(a, &at);
    const uint32_t* t = w.data() + at;
    // The client's larger register 4 wins, with its neighbours.
    EXPECT_EQ(t[1], 0x800u);
    EXPECT_EQ(t[2], 5u);
    EXPECT_EQ(t[4], 6u);
    EXPECT_EQ(t[5], 7u);
    EXPECT_EQ(t[17], 0x19u);
    EXPECT_EQ(t[20], 0x15u);
    EXPECT_TRUE(server->fsState == recorded);
    EXPECT_EQ(server->fsStateSent.reg4, 0x800u);
    EXPECT_EQ(server->fsStateSent.reg11Field, 2u);
}

}  // namespace
