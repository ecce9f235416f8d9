// Shader code on the simulated GPU: the first upload of an instance copies
// its code and announces it, later ones only when the instance asks, with
// the L2 invalidation where the setting wants it; the stages' internal
// buffers; and the server state a hardware context sets up and tears down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/rm_cache_internal.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/stm_shader.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

class ShaderUploadTest : public dritest::HarnessContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        server = &hw->part.server;
        cmFlush(hw->part.service, 0);
    }
    void TearDown() override {
        for (auto& s : instances) {
            for (RM_RESOURCE_V7Q* r : {s->pCodeResource, s->pStagingResource}) {
                if (!r) continue;
                rmDestroyResource_v7q(server, r);
                osFreeMem(r);
            }
        }
        HarnessContext::TearDown();
    }

    STM_SHADER_INSTANCE_V7Q* instance(uint32_t type, uint32_t codeWords) {
        instances.push_back(std::make_unique<STM_SHADER_INSTANCE_V7Q>());
        STM_SHADER_INSTANCE_V7Q* s = instances.back().get();
        memset(s, 0, sizeof *s);
        codes.emplace_back(codeWords * 4);
        for (uint32_t i = 0; i < codeWords * 4; ++i) codes.back()[i] = 0xC0DE0000u + i + 0x100 * type;
        s->desc.code = codes.back().data();
        s->desc.codeSize = codeWords * 16;
        s->desc.versionToken = type << 16 | 0x0500;
        return s;
    }

    // The words the engine received since the last flush.
    Words submitted() {
        const uint32_t before = simGpuSubmissionCount();
        cmFlush(hw->part.service, 0);
        if (simGpuSubmissionCount() == before) return {};
        SimGpuSubmission s{};
        if (simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s) != 0) return {};
        return Words(s.words, s.words + s.wordCount);
    }

    // What the copy to the code buffer reads: the staging buffer's bytes
    // (the simulated GPU runs no copies).
    std::vector<uint32_t> stagedCode(const STM_SHADER_INSTANCE_V7Q* s) {
        uint64_t size = 0;
        const auto* memory = static_cast<const uint32_t*>(
            simGpuAllocationMemory(mmGetKMHandle(s->pStagingResource->pAllocation->hAllocation), &size));
        if (!memory || size < s->desc.codeSize) return {};
        return std::vector<uint32_t>(memory, memory + s->desc.codeSize / 4);
    }

    static size_t count(const Words& w, uint32_t word) { return size_t(std::count(w.begin(), w.end(), word)); }

    CIL2Server_v7q* server = nullptr;
    std::vector<std::unique_ptr<STM_SHADER_INSTANCE_V7Q>> instances;
    std::vector<std::vector<uint32_t>> codes;
};

TEST_F(ShaderUploadTest, FirstUploadCopiesTheCodeAndAnnouncesIt) {
    const struct {
        uint32_t type, command;
    } rows[] = {
        {kStmShaderPixel, 0x94804000},   // block 9, sub-unit 1
        {kStmShaderVertex, 0x91800000},  // block 3
        {kStmShaderCompute, 0x91800000},
        {kStmShaderGeometry, 0x91800000},
    };
    for (const auto& r : rows) {
        STM_SHADER_INSTANCE_V7Q* s = instance(r.type, 4);
        ASSERT_EQ(stmUploadShaderCode_v7q(server, s, nullptr), CORE_OK);
        const Words words = submitted();
        EXPECT_EQ(count(words, r.command), 1u) << std::hex << r.type;
        const uint32_t other = r.command == 0x94804000 ? 0x91800000 : 0x94804000;
        EXPECT_EQ(count(words, other), 0u);
        ASSERT_NE(s->pCodeResource, nullptr);
        EXPECT_EQ(s->pCodeResource->Width, 64u + 8) << "8 bytes past the code";
        EXPECT_EQ(stagedCode(s), codes.back());

        // Unchanged: nothing more is written.
        ASSERT_EQ(stmUploadShaderCode_v7q(server, s, nullptr), CORE_OK);
        EXPECT_TRUE(submitted().empty());
    }
}

// New code under an instance whose first upload is still queued (the copy
// that reads its staging copy, as earlier draws would read its code buffer)
// goes into fresh buffers without submitting what is queued.
TEST_F(ShaderUploadTest, ReuploadTakesFreshBuffersWithOrWithoutL2) {
    for (uint32_t cacheable : {0u, 1u}) {
        server->options.IcL2Cacheable = cacheable;
        STM_SHADER_INSTANCE_V7Q* s = instance(kStmShaderVertex, 2);
        ASSERT_EQ(stmUploadShaderCode_v7q(server, s, nullptr), CORE_OK);
        const RM_RESOURCE_V7Q* code = s->pCodeResource;
        const RM_RESOURCE_V7Q* staging = s->pStagingResource;

        // The back end rebuilt the code and marks the instance.
        for (uint32_t& w : codes.back()) w ^= 0xFFFF;
        s->desc.propBytes[3] |= 0x02;
        const uint32_t sent = simGpuSubmissionCount();
        ASSERT_EQ(stmUploadShaderCode_v7q(server, s, nullptr), CORE_OK);
        EXPECT_EQ(simGpuSubmissionCount(), sent) << "nothing queued was submitted";
        EXPECT_NE(s->pCodeResource, code) << "a fresh code buffer";
        EXPECT_NE(s->pStagingResource, staging) << "a fresh staging copy";
        EXPECT_EQ(stagedCode(s), codes.back()) << "the chip gets the new code";
        const Words both = submitted();
        EXPECT_EQ(count(both, 0x91800000u), 2u) << "the stage is told of each";
        // The invalidation of cache 4 follows the second command in its space.
        const auto at = std::find(both.rbegin(), both.rend(), 0x91800000u);
        ASSERT_NE(at, both.rend());
        const Words after(at.base(), both.end());
        EXPECT_EQ(count(after, rmiL2InvalidateWord(4)), cacheable) << "setting " << cacheable;
    }
}

// A recompile may bring more code than the first: the buffers the first
// upload made are too small for it, and the re-upload makes them anew.
TEST_F(ShaderUploadTest, ReuploadOfLongerCodeMakesBuffersThatHoldIt) {
    STM_SHADER_INSTANCE_V7Q* s = instance(kStmShaderPixel, 2);
    ASSERT_EQ(stmUploadShaderCode_v7q(server, s, nullptr), CORE_OK);
    submitted();
    ASSERT_EQ(s->pStagingResource->Width, 32u + 8);

    std::vector<uint32_t> longer(64 * 4);
    for (uint32_t i = 0; i < longer.size(); ++i) longer[i] = 0x5EED0000u + i;
    s->desc.code = longer.data();
    s->desc.codeSize = longer.size() * 4;
    s->desc.propBytes[3] |= 0x02;
    ASSERT_EQ(stmUploadShaderCode_v7q(server, s, nullptr), CORE_OK);
    const Words again = submitted();
    EXPECT_EQ(s->pCodeResource->Width, 1024u + 8);
    EXPECT_EQ(s->pStagingResource->Width, 1024u + 8);
    EXPECT_EQ(stagedCode(s), longer);
    EXPECT_EQ(count(again, 0x94804000u), 1u) << "the stage is told of the new code";
    s->desc.code = nullptr;
}

TEST_F(ShaderUploadTest, InstancesWithoutCodeAreRefused) {
    STM_SHADER_INSTANCE_V7Q* s = instance(kStmShaderPixel, 1);
    s->desc.code = nullptr;
    s->desc.codeSize = 0;
    EXPECT_EQ(stmUploadShaderCode_v7q(server, s, nullptr), kStmNoCode);
    EXPECT_EQ(s->pCodeResource, nullptr);
    EXPECT_EQ(s->pStagingResource, nullptr);
    EXPECT_TRUE(submitted().empty());
    EXPECT_EQ(stmUploadShaderCode_v7q(server, nullptr, nullptr), CORE_ERR_FAILED);
}

TEST_F(ShaderUploadTest, StageInternalBuffersFromAPoolOfThree) {
    const STM_SHADER_SERVER_STATE_V7Q& st = server->shader;
    // Context creation set up the default descriptor and left the pool empty.
    const uint32_t descriptor[] = {0x00000000, 0x000E9000, 0x02004000, 0x00000002, 0x00000000, 0x00080688};
    EXPECT_EQ(memcmp(st.defaultCbDescriptor, descriptor, sizeof descriptor), 0);
    EXPECT_EQ(st.poolUsed, 0);

    RM_RESOURCE_V7Q* vs = nullptr;
    RM_RESOURCE_V7Q* cs = nullptr;
    RM_RESOURCE_V7Q* out = nullptr;
    ASSERT_EQ(stmGetStageInternalResource_v7q(server, kStmShaderVertex, &vs), CORE_OK);
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(vs->Width, 0x1D0000u);
    ASSERT_EQ(stmGetStageInternalResource_v7q(server, kStmShaderCompute, &cs), CORE_OK);
    EXPECT_EQ(cs, vs) << "vertex and compute share a slot";
    EXPECT_EQ(st.poolUsed, 1);
    ASSERT_EQ(stmGetStageInternalResource_v7q(server, kStmShaderPixel, &out), CORE_OK);
    EXPECT_EQ(out, st.pool[1]);
    ASSERT_EQ(stmGetStageInternalResource_v7q(server, kStmShaderHull, &out), CORE_OK);
    EXPECT_EQ(out, st.pool[2]);
    EXPECT_EQ(st.poolUsed, 7);
    ASSERT_EQ(stmGetStageInternalResource_v7q(server, kStmShaderGeometry, &out), CORE_OK);
    EXPECT_EQ(out, nullptr) << "the fourth stage gets none";
    ASSERT_EQ(stmGetStageInternalResource_v7q(server, kStmShaderPixel, &out), CORE_OK);
    EXPECT_EQ(out, st.pool[1]) << "a stage keeps its buffer";

    // Another program: the stages let go of their buffers, and the pool is
    // handed out again in the order the new program's stages ask.
    RM_RESOURCE_V7Q* const first = st.pool[0];
    hwClearStageScratch(gl, hw);
    EXPECT_EQ(st.poolUsed, 0);
    for (RM_RESOURCE_V7Q* slot : st.stageInternal) EXPECT_EQ(slot, nullptr);
    ASSERT_EQ(stmGetStageInternalResource_v7q(server, kStmShaderGeometry, &out), CORE_OK);
    EXPECT_EQ(out, first) << "the pool's buffers stay; the stage that was left out gets one";

    // Tear-down gives the pool back; the context's destruction does it too.
    EXPECT_EQ(stmDestroyShaderServerState_v7q(server), CORE_OK);
    EXPECT_EQ(st.pool[0], nullptr);
    EXPECT_EQ(st.pool[2], nullptr);
    EXPECT_EQ(st.stageInternal[0], nullptr);
    ASSERT_EQ(stmGetStageInternalResource_v7q(server, kStmShaderVertex, &vs), CORE_OK);
    EXPECT_NE(vs, nullptr) << "destroyed with the context";
}

TEST_F(ShaderUploadTest, StageUnitCommandAtTheCallersPointer) {
    uint32_t words[3] = {};
    uint32_t* at = words;
    stmWriteStageUnitCmd_v7q(server, kStmShaderPixel, &at);
    stmWriteStageUnitCmd_v7q(server, kStmShaderDomain, &at);
    EXPECT_EQ(at, words + 2);
    EXPECT_EQ(words[0], 0x94804000u);  // pixel: block 9, sub-unit 1
    EXPECT_EQ(words[1], 0x91800000u);  // block 3
    EXPECT_EQ(words[2], 0u);
}

}  // namespace
