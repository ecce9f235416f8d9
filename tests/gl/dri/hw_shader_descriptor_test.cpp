// The descriptor a hardware shader gives the stage emitters, built from its
// current instance: register words, code buffer and address, constants,
// outputs, the per-sample mark, the internal buffer's slot; rebuilt for another instance; one set from elsewhere kept.
#include <gtest/gtest.h>

#include <cstring>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_shader_descriptor.h"
#include "gl/hw/stm_shader.h"

namespace {

STM_SHADER_INSTANCE_V7Q blankInstance() {
    STM_SHADER_INSTANCE_V7Q s;
    std::memset(&s, 0, sizeof s);
    return s;
}

TEST(HwShaderDescriptor, FilledFromTheCurrentInstance) {
    MM_ALLOCATION_V7Q allocation{};
    allocation.desc.gpuAddress = 0x12'3456'7800;
    RM_RESOURCE_V7Q code{};
    code.pAllocation = &allocation;

    const struct {
        const char* what;
        uint32_t type;
        uint32_t words;          // program words the instance holds
        uint32_t constTotal;     // constant dwords the back end counted
        uint32_t typeWord2;      // a geometry stage's maximum output vertex count
        uint32_t constantCount;  // dwords the descriptor reports: whole registers of four
        uint32_t outputVertices;
        uint8_t props0;  // the back end's first property byte
        uint8_t perSample;
        uint8_t flags3;  // its flag byte 3
        uint32_t highestSlot;
        uint8_t internalBuffer;
        uint32_t internalSlot;
    } cases[] = {
        // Bit 5 of the first property byte is the per-sample mark of
        // pixel shaders only.
        {"vertex", kStmShaderVertex, 11, 10, 0, 12, 0, 0x20, 0, 0xFB, 5, 0, 0},
        // Flag byte 3 bit 2: constants through the internal buffer, at the
        // last of the slots the back end reports (highest index 5).
        {"vertex reading constants by index", kStmShaderVertex, 11, 10, 0, 12, 0, 0, 0, 0x04, 5, 1, 5},
        {"geometry", kStmShaderGeometry, 7, 4, 6, 4, 6, 0, 0, 0, 0, 0, 0},
        // The vertex count belongs to geometry stages only.
        {"tessellation evaluation", kStmShaderDomain, 7, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0},
        {"fragment", kStmShaderPixel, 78, 1, 0, 4, 0, 0x1F, 0, 0, 0, 0, 0},
        {"fragment run per sample", kStmShaderPixel, 78, 1, 0, 4, 0, 0x21, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STM_SHADER_INSTANCE_V7Q s = blankInstance();
        s.desc.versionToken = c.type << 16 | 0x500;  // model 5.0
        s.desc.constTotal = c.constTotal;
        s.desc.typeWords[2] = c.typeWord2;
        s.desc.outputMask = 0x5;
        s.desc.propBytes[0] = c.props0;
        s.desc.propBytes[3] = c.flags3;
        s.desc.resourceCount = c.highestSlot;
        s.programWordCount = c.words;
        s.pCodeResource = &code;
        // Only the geometry stage reaches unordered-access slots.
        s.uavSlotMask = c.type == kStmShaderGeometry ? 0x30 : 0;
        // Buffers 0 and 16 are read, 3 is described but not in use.
        s.cbSlots[0] = {1, 0, 4, 8, {}};
        s.cbSlots[3] = {0, 0, 2, 2, {}};
        s.cbSlots[16] = {1, 0, 100, 28, {}};
        HwShader sh{};
        sh.stageType = c.type;
        sh.instance = &s;
        hwBuildShaderDescriptor(&sh);

        ASSERT_EQ(sh.desc, &sh.descriptor);
        const HwShaderDescriptor& d = *sh.desc;
        EXPECT_EQ(d.stageRegisters, s.programWords);
        EXPECT_EQ(d.stageRegisterCount, c.words);
        EXPECT_EQ(d.codeResource, &code);
        EXPECT_EQ(d.programAddress, 0x12'3456'7800u);
        EXPECT_EQ(d.constantCount, c.constantCount);
        EXPECT_EQ(d.constantBufferMask, 0x10001u);
        constexpr uint8_t kWritten = kHwConstantSlotUsed | kHwConstantSlotValid;
        EXPECT_EQ(d.constantSlots[0].flags, kWritten);
        EXPECT_EQ(d.constantSlots[0].firstRegister, 4u);
        EXPECT_EQ(d.constantSlots[0].count, 8u);
        EXPECT_EQ(d.constantSlots[3].flags, 0u);
        EXPECT_EQ(d.constantSlots[16].firstRegister, 100u);
        EXPECT_EQ(d.constantSlots[16].count, 28u);
        EXPECT_EQ(d.shaderModelMajor, 5u);
        EXPECT_EQ(d.outputMask, 0x5u);
        EXPECT_EQ(d.uavSlotMask, s.uavSlotMask);
        EXPECT_EQ(d.usesBuffers, s.uavSlotMask != 0) << "a stage with UAV slots uses buffers";
        EXPECT_EQ(d.outputVertexCount, c.outputVertices);
        EXPECT_EQ(d.perSample, c.perSample);
        EXPECT_EQ(d.hasSamplerConstants, c.internalBuffer);
        EXPECT_EQ(d.samplerConstantSlot, c.internalSlot);
    }
}

// Old-style shaders (models below 3) carry the registers their code
// defines, each group's as a mask, all still to be sent; later models none.
TEST(HwShaderDescriptor, RegistersAnOldStyleShaderDefines) {
    const struct {
        uint32_t version;
        uint8_t major;
        bool defined;
    } cases[] = {{0x200, 2, true}, {0x300, 3, false}, {0x400, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        STM_SHADER_INSTANCE_V7Q s = blankInstance();
        s.desc.versionToken = kStmShaderVertex << 16 | c.version;
        // Group 0: registers 0 and 3 defined (x only for 3); group 16 (the
        // integer constants): register 9; the known words alone define nothing.
        s.desc.floatConstGroups[0].header[8] = 0x0F;
        s.desc.floatConstGroups[0].header[9] = 0x10;
        s.desc.floatConstGroups[16].header[12] = 0xF0;
        s.desc.floatConstGroups[5].header[0] = 0xFF;
        HwShader sh{};
        sh.stageType = kStmShaderVertex;
        sh.instance = &s;
        hwBuildShaderDescriptor(&sh);
        const HwShaderDescriptor& d = *sh.desc;
        EXPECT_EQ(d.shaderModelMajor, c.major);
        EXPECT_EQ(d.definedGroupMask, c.defined ? (1u | 1u << 16) : 0u);
        EXPECT_EQ(d.definedMask[0], c.defined ? 0x9 : 0);
        EXPECT_EQ(d.definedDirty[0], d.definedMask[0]);
        EXPECT_EQ(d.definedMask[16], c.defined ? 0x200 : 0);
        EXPECT_EQ(d.definedMask[5], 0);
        EXPECT_EQ(d.definedConstants, c.defined ? s.desc.floatConstGroups : nullptr);
    }
}

TEST(HwShaderDescriptor, FollowsTheInstanceAndKeepsOneSetElsewhere) {
    STM_SHADER_INSTANCE_V7Q base = blankInstance(), rebuilt = blankInstance();
    base.programWordCount = 11;
    base.cbSlots[2] = {1, 0, 0, 4, {}};
    rebuilt.programWordCount = 11;
    HwShader sh{};
    sh.stageType = kStmShaderVertex;
    sh.instance = &base;
    hwBuildShaderDescriptor(&sh);
    ASSERT_EQ(sh.desc, &sh.descriptor);
    EXPECT_EQ(sh.desc->constantBufferMask, 0x4u);

    // Another instance: nothing of the first one stays; without a code
    // buffer yet there is no address.
    sh.instance = &rebuilt;
    hwBuildShaderDescriptor(&sh);
    EXPECT_EQ(sh.desc->stageRegisters, rebuilt.programWords);
    EXPECT_EQ(sh.desc->constantBufferMask, 0u);
    EXPECT_EQ(sh.desc->codeResource, nullptr);
    EXPECT_EQ(sh.desc->programAddress, 0u);

    // A descriptor set from elsewhere, and a shader without an instance,
    // are left as they are.
    HwShaderDescriptor own{};
    own.stageRegisterCount = 3;
    sh.desc = &own;
    hwBuildShaderDescriptor(&sh);
    EXPECT_EQ(sh.desc, &own);
    EXPECT_EQ(own.stageRegisterCount, 3u);
    HwShader bare{};
    hwBuildShaderDescriptor(&bare);
    EXPECT_EQ(bare.desc, nullptr);
}

}  // namespace
