// Binding records of a stage on the simulated GPU: uniform and storage
// blocks bound from the context's indexed bindings with their two range
// warnings, the storage views' descriptor words with their patch entries,
// an unbound slot's zero descriptor, bindings dropped with their buffer,
// and the image table's helpers.
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/chip/stm_records.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_prologue.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_storage_copy.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/image_units.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "platform/testsupport/test_support.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/objects/image_units.h"

namespace {

constexpr uint32_t kStaticDraw = 0x88E4;

class HwStageBindingsTest : public dritest::HarnessContext {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        program = static_cast<ProgramObject*>(calloc(1, sizeof(ProgramObject)));
        program->linkInfo = static_cast<ProgramLinkInfo*>(calloc(1, sizeof(ProgramLinkInfo)));
        record = hwStageBindingsOf(hw, kHwBindVertex);
        dirty = hwStageBindingDirtyOf(hw, kHwBindVertex);
    }
    void TearDown() override {
        if (context) {
            hwFreeStageBindings(hw, record);
            // The context must not find the test's buffers in its bindings.
            for (const auto& [kind, point] : points) gl->modules.buffers->indexed[kind][point] = IndexedBufferBinding{};
            for (BufferObject* b : made) {
                gl->hooks.DeleteBuffer(gl, b);
                free(b->flushedRanges);
                delete b;
            }
        }
        free(program->linkInfo);
        free(program);
        HarnessContext::TearDown();
    }
    BufferObject* buffer(int64_t size, uint32_t binding) {
        auto* b = new BufferObject{};
        made.push_back(b);
        gl->hooks.EnsureBufferObject(gl, b, binding);
        b->size = size;
        b->usage = kStaticDraw;
        EXPECT_EQ(gl->hooks.BufferData(gl, b, binding, nullptr), 1);
        return b;
    }
    void bindIndexed(uint32_t kind, uint32_t point, BufferObject* b, int64_t offset, int64_t size) {
        BufferBindingState* s = gl->modules.buffers;
        ASSERT_LT(point, s->indexedCounts[kind]);
        s->indexed[kind][point] = IndexedBufferBinding{1, b, offset, size};
        points.emplace_back(kind, point);
    }

    ProgramObject* program = nullptr;
    HwStageBindings* record = nullptr;
    HwStageResourceDirty* dirty = nullptr;
    std::vector<BufferObject*> made;
    std::vector<std::pair<uint32_t, uint32_t>> points;
};

TEST_F(HwStageBindingsTest, UniformBlocksWithTheirRangeWarnings) {
    BufferObject* b = buffer(256, kBufferUniform);
    LinkedUniformBlock blocks[3] = {};
    blocks[0].dataSize = 64;  // whole buffer from 32: the rest of it
    blocks[0].binding = 0;
    blocks[0].stageUsed[kHwBindVertex] = 1;
    blocks[1].dataSize = 128;  // a 64-byte range: the range warning
    blocks[1].binding = 1;
    blocks[1].stageUsed[kHwBindVertex] = 1;
    blocks[2].dataSize = 512;  // past the buffer: both warnings, still bound
    blocks[2].binding = 2;
    blocks[2].stageUsed[kHwBindVertex] = 1;
    program->linkInfo->uniformBlocks = blocks;
    program->linkInfo->uniformBlockCount = 3;
    bindIndexed(kBufferUniform, 0, b, 32, kWholeBuffer);
    bindIndexed(kBufferUniform, 1, b, 0, 64);
    bindIndexed(kBufferUniform, 2, b, 0, kWholeBuffer);

    vanta::test::TempDir dir;
    vanta::test::ScopedCwd cwd(dir.path());
    bPrintToFile = 1;
    bFirstLog = 1;
    HwStageShaderInfo info{};
    hwBindStageUniformBlocks(gl, &info, record, program);
    bPrintToFile = 0;
    EXPECT_EQ(vanta::test::readHostFile(dir.file("VYDriver.out")),
              "Warning: buffer range is smaller than buffer data size: range=64, dwDataSize=128\n"
              "Warning: offset + range > buf size: offset=0 dwDataSize=512 bufSize=256\n"
              "Warning: buffer range is smaller than buffer data size: range=256, dwDataSize=512\n");
    ASSERT_EQ(record->uniformCount, 3u);
    EXPECT_EQ(record->uniforms[0].range, 224);  // 256 - 32
    EXPECT_EQ(record->uniforms[0].offset, 32);
    EXPECT_EQ(record->uniforms[1].range, 64);
    EXPECT_EQ(record->uniforms[2].range, 256);
    EXPECT_EQ(record->uniforms[0].slot, 1);  // bank 1: bank 0 is the default block
    EXPECT_EQ(record->uniforms[0].resource, static_cast<HwBuffer*>(b->hardware)->resource);
    EXPECT_EQ(dirty->imageMask, 0x70u);  // uniform entries 0-2 changed
}

TEST_F(HwStageBindingsTest, StorageViewsOnTheChipAndDroppedWithTheBuffer) {
    BufferObject* b = buffer(256, kBufferShaderStorage);
    LinkedStorageBlock blocks[2] = {};
    blocks[0].dataSize = 64;
    blocks[0].binding = 0;
    blocks[0].slotBase = 1;
    blocks[0].stageUsed[kHwBindVertex] = 1;
    blocks[1].dataSize = 16;  // bound to nothing: its slot stays empty
    blocks[1].binding = 1;
    blocks[1].slotBase = 2;
    blocks[1].stageUsed[kHwBindVertex] = 1;
    program->linkInfo->storageBlocks = blocks;
    program->linkInfo->storageBlockCount = 2;
    bindIndexed(kBufferShaderStorage, 0, b, 0, 64);
    HwStageShaderInfo info{};
    info.storageMask = 0x6;
    info.writeMask = 0x2;
    hwBindStageStorageBlocks(gl, &info, record, program);
    ASSERT_NE(record->storageViews[1], nullptr);
    EXPECT_EQ(record->storageViews[2], nullptr);
    EXPECT_EQ(dirty->bufferMask, 0x6u);
    EXPECT_EQ(dirty->imageMask & 0x7, 0x2u);
    hwMarkStageWrittenBuffers(gl, record, program);
    EXPECT_EQ(static_cast<HwBuffer*>(b->hardware)->changed, 1u);

    // The emission of slots 1 and 2 of the vertex stage (storage base 0).
    ASSERT_TRUE(hwCmdGetSpace(hw, 64));
    uint32_t* start = hw->cmdCur;
    ASSERT_EQ(hwEmitStageStorageBindings(gl, hw, record, 0xFFFE, 0x6, 0, 1), 18u + 12u);
    const std::vector<uint32_t> w(start, start + 30);
    const RM_VIEW_V7Q* v = record->storageViews[1];
    const MM_ALLOCATION_V7Q* a = v->pResource->pAllocation;
    EXPECT_EQ(w[0], 0x44000008u | 32u << 10);            // slot 1: register (1 x 8 + 24), eight words
    EXPECT_EQ(w[1], uint32_t(a->desc.gpuAddress >> 8));  // the buffer's address
    for (int i = 2; i < 9; ++i) EXPECT_EQ(w[i], v->Descriptor[i - 1]) << i;
    EXPECT_EQ(w[9], 0x41800202u | 62u << 10);  // mode nibble of bit 1
    EXPECT_EQ(w[11], 0xF0u);
    EXPECT_EQ(w[12], 0x41800202u | 78u << 10);  // bound bit 1
    EXPECT_EQ(w[13], 0x2u);
    EXPECT_EQ(w[14], 0x2u);
    EXPECT_EQ(w[15], 0x41800202u | 58u << 10);  // enabled bit 1
    EXPECT_EQ((std::vector<uint32_t>(w.begin() + 18, w.end())),
              (std::vector<uint32_t>{0x44000008u | 40u << 10, 0, 0, 0, 0, 0, 0, 0, 0,  // slot 2: empty
                                     0x41800202u | 58u << 10, 0, 0x4}));               // its bit cleared
    hwCmdCommit(hw);
    // Deleting the buffer takes its storage view with it.
    gl->hooks.DeleteBuffer(gl, b);
    EXPECT_EQ(record->storageViews[1], nullptr);

    // So does new, larger storage made in the buffer's own block: the view
    // would describe the allocation that went.
    BufferObject* grown = buffer(256, kBufferShaderStorage);
    bindIndexed(kBufferShaderStorage, 0, grown, 0, 64);
    hwBindStageStorageBlocks(gl, &info, record, program);
    ASSERT_NE(record->storageViews[1], nullptr);
    const HwResourceBlock* block = static_cast<HwBuffer*>(grown->hardware)->resource;
    grown->size = 4096;
    ASSERT_EQ(gl->hooks.BufferData(gl, grown, kBufferShaderStorage, nullptr), 1);
    ASSERT_EQ(static_cast<HwBuffer*>(grown->hardware)->resource, block) << "regrown in place";
    EXPECT_EQ(record->storageViews[1], nullptr);
}

// After the descriptors, the resources of the cache-switch slots go over
// to storage cache usage (the pixel stage's own), unless the caller skips it.
TEST_F(HwStageBindingsTest, StorageResourcesSwitchToStorageCacheUsage) {
    BufferObject* b = buffer(256, kBufferShaderStorage);
    LinkedStorageBlock block{};
    block.dataSize = 64;
    block.slotBase = 1;
    block.stageUsed[kHwBindVertex] = block.stageUsed[kHwBindFragment] = 1;
    program->linkInfo->storageBlocks = &block;
    program->linkInfo->storageBlockCount = 1;
    bindIndexed(kBufferShaderStorage, 0, b, 0, 64);
    HwStageShaderInfo info{};
    info.storageMask = 0x2;
    const struct {
        const char* what;
        uint32_t stage, shaderType;
        uint32_t cacheSwitchMask;
        uint8_t skip;
        uint32_t usage;  // the resource's cache usage after the emission
    } rows[] = {
        {"skipped", kHwBindVertex, 0xFFFE, 0x2, 1, 0},
        {"not in the mask", kHwBindVertex, 0xFFFE, 0x4, 0, 0},
        {"vertex stage", kHwBindVertex, 0xFFFE, 0x2, 0, 0x20},
        {"pixel stage", kHwBindFragment, 0xFFFF, 0x2, 0, 0x21},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HwStageBindings* r = hwStageBindingsOf(hw, row.stage);
        hwBindStageStorageBlocks(gl, &info, r, program);
        ASSERT_NE(r->storageViews[1], nullptr);
        RM_RESOURCE_V7Q* resource = r->storageViews[1]->pResource;
        rmResourceCacheUsageSwitch_New(&hw->part.server, resource, 0, 0, 0, nullptr);
        ASSERT_TRUE(hwCmdGetSpace(hw, 64));
        EXPECT_EQ(hwEmitStageStorageBindings(gl, hw, r, row.shaderType, 0x2, row.cacheSwitchMask, row.skip), 18u);
        hwCmdCommit(hw);
        EXPECT_EQ(rmGetCacheUsage(resource), row.usage);
        if (r != record) hwFreeStageBindings(hw, r);
    }
}

// The stage emission writes the stage's storage views while the stage's
// storage word is set or its shader says it uses buffers; the full
// re-emission of addresses writes them again, leaving cache usage alone.
TEST_F(HwStageBindingsTest, StageEmissionWritesTheStorageViews) {
    BufferObject* b = buffer(256, kBufferShaderStorage);
    LinkedStorageBlock block{};
    block.dataSize = 64;
    block.slotBase = 1;
    block.stageUsed[kHwBindVertex] = 1;
    program->linkInfo->storageBlocks = &block;
    program->linkInfo->storageBlockCount = 1;
    bindIndexed(kBufferShaderStorage, 0, b, 0, 64);
    HwStageShaderInfo info{};
    info.storageMask = 0x2;
    hwBindStageStorageBlocks(gl, &info, record, program);
    ASSERT_NE(record->storageViews[1], nullptr);
    RM_RESOURCE_V7Q* resource = record->storageViews[1]->pResource;
    const uint32_t address = uint32_t(resource->pAllocation->desc.gpuAddress >> 8);
    HwShaderDescriptor desc{};
    HwShader shader{};
    shader.desc = &desc;
    HwShader* const saved = hw->draw.vertexShader;
    hw->draw.vertexShader = &shader;
    // The words of slot 1 (register 1 x 8 + 24) in what a step writes.
    const auto slotWords = [&](void (*step)(GLContext*, HwContext*)) {
        std::vector<uint32_t> found;
        if (!hwCmdGetSpace(hw, 1024)) return found;
        uint32_t* start = hw->cmdCur;
        step(gl, hw);
        const std::vector<uint32_t> w(start, hw->cmdCur);
        hwCmdCommit(hw);
        const auto at = std::find(w.begin(), w.end(), 0x44000008u | 32u << 10);
        if (at != w.end() && w.end() - at >= 2) found = {at[0], at[1]};
        return found;
    };
    const std::vector<uint32_t> written = {0x44000008u | 32u << 10, address};
    const struct {
        const char* what;
        uint32_t storageWord;
        uint8_t usesBuffers;
        bool writes;
    } rows[] = {
        {"a changed storage slot", 0x2, 0, true},
        {"nothing changed", 0, 0, false},
        {"a shader that uses buffers", 0, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        dirty->bufferMask = row.storageWord;
        desc.usesBuffers = row.usesBuffers;
        EXPECT_EQ(slotWords(hwEmitVertexStage), row.writes ? written : std::vector<uint32_t>{});
    }
    desc.usesBuffers = 0;
    dirty->bufferMask = 0;
    rmResourceCacheUsageSwitch_New(&hw->part.server, resource, 0, 0, 0, nullptr);
    EXPECT_EQ(slotWords(hwReemitFullAddresses), written);
    EXPECT_EQ(rmGetCacheUsage(resource), 0u);
    hw->draw.vertexShader = saved;
}

// The stages share one table of storage descriptors: a fragment stage that
// reads an image at slot 1 through a texture slot writes no empty
// descriptor over the view the vertex stage stores into at slot 1, when
// every stage's views are written again.
TEST_F(HwStageBindingsTest, TextureReadSlotsLeaveOtherStagesViews) {
    BufferObject* b = buffer(256, kBufferShaderStorage);
    LinkedStorageBlock block{};
    block.dataSize = 64;
    block.slotBase = 1;
    block.stageUsed[kHwBindVertex] = 1;
    program->linkInfo->storageBlocks = &block;
    program->linkInfo->storageBlockCount = 1;
    bindIndexed(kBufferShaderStorage, 0, b, 0, 64);
    HwStageShaderInfo info{};
    info.storageMask = 0x2;
    hwBindStageStorageBlocks(gl, &info, record, program);
    ASSERT_NE(record->storageViews[1], nullptr);
    const uint32_t address = uint32_t(record->storageViews[1]->pResource->pAllocation->desc.gpuAddress >> 8);
    HwShaderDescriptor vertexDesc{}, fragmentDesc{};
    HwShader vertex{}, fragment{};
    vertex.desc = &vertexDesc;
    fragment.desc = &fragmentDesc;
    // The fragment code reads view 1 through the sampler (texture slot 4).
    auto* instance = static_cast<STM_SHADER_INSTANCE_V7Q*>(calloc(1, sizeof(STM_SHADER_INSTANCE_V7Q)));
    instance->desc.samplers[1][1] = 3;
    instance->desc.samplers[1][2] = 1;
    fragment.instance = instance;
    ASSERT_EQ(hwStageShaderInfoOf(&fragment).imageReadMask, 0x2u);
    HwShader* const savedVertex = hw->draw.vertexShader;
    HwShader* const savedFragment = hw->draw.fragmentShader;
    hw->draw.vertexShader = &vertex;
    hw->draw.fragmentShader = &fragment;
    ASSERT_TRUE(hwCmdGetSpace(hw, 4096));
    uint32_t* start = hw->cmdCur;
    hwReemitFullAddresses(gl, hw);
    const std::vector<uint32_t> w(start, hw->cmdCur);
    hwCmdCommit(hw);
    // Every descriptor written at slot 1 (register 1 x 8 + 24) is the view's.
    uint32_t found = 0;
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] != (0x44000008u | 32u << 10)) continue;
        ++found;
        EXPECT_EQ(w[i + 1], address) << "descriptor " << found << " at slot 1";
    }
    EXPECT_GE(found, 1u);
    hw->draw.vertexShader = savedVertex;
    hw->draw.fragmentShader = savedFragment;
    free(instance);
}

// A block's trailing unsized array gets the elements its bound range holds
// past the array's offset, unless the array has a count of its own.
TEST_F(HwStageBindingsTest, UnsizedArrayElementsFromTheBoundRange) {
    BufferObject* b = buffer(256, kBufferUniform);
    bindIndexed(kBufferUniform, 0, b, 32, kWholeBuffer);  // 224 bytes
    const struct {
        const char* what;
        const char* name;
        uint32_t arraySize, offset, stride;
        bool unsized;  // the shader marks the block's slot
        int32_t count;
    } rows[] = {
        {"a count of its own", "v", 5, 32, 16, true, 5},
        {"from the range", "v", 0, 32, 16, true, 12},  // (224 - 32) / 16
        {"structures: one more", "s[0].v", 0, 32, 16, true, 13},
        {"no stride", "v", 0, 32, 0, true, 0},
        {"structures without a stride", "s[0].v", 0, 32, 0, true, 1},
        {"the range ends before it", "v", 0, 400, 16, true, 0},
        {"a block the shader does not mark", "v", 0, 32, 16, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LinkedUniform members[2] = {};
        members[0].name = "head";
        members[1].name = row.name;
        members[1].arraySize = row.arraySize;
        members[1].offset = row.offset;
        members[1].arrayStride = row.stride;
        const uint32_t active[2] = {0, 1};
        LinkedUniformBlock block{};
        block.dataSize = 16;
        block.binding = 0;
        block.stageUsed[kHwBindVertex] = 1;
        block.activeVariables = active;
        block.activeVariableCount = 2;
        program->linkInfo->uniforms = members;
        program->linkInfo->uniformCount = 2;
        program->linkInfo->uniformBlocks = &block;
        program->linkInfo->uniformBlockCount = 1;
        HwStageShaderInfo info{};
        info.unsizedMask = row.unsized ? 0x2 : 0;  // block slot 1
        hwResetStageBindings(gl, hw, record);
        hwBindStageUniformBlocks(gl, &info, record, program);
        ASSERT_EQ(record->uniformCount, 1u);
        EXPECT_EQ(record->uniforms[0].unsizedCount, row.count);
        EXPECT_EQ(record->unsizedBlocks, row.unsized ? 1u : 0u);
    }
    program->linkInfo->uniforms = nullptr;
    program->linkInfo->uniformCount = 0;
    program->linkInfo->uniformBlocks = nullptr;
    program->linkInfo->uniformBlockCount = 0;
}

// Images read through texture slots: the read view's address in its first
// word with its patch entry, board 5's incomplete images, the one default
// sampler, and texture cache usage afterwards.
TEST_F(HwStageBindingsTest, ImagesReadThroughTextureSlots) {
    BufferObject* b = buffer(256, kBufferShaderStorage);
    RM_RESOURCE_V7Q* resource = static_cast<HwBuffer*>(b->hardware)->resource->resource;
    uint16_t& board = hw->part.device->hw->adapter.deviceId;
    const uint16_t savedBoard = board;
    HwStageShaderInfo info{};
    info.flags = kHwShaderImagesThroughTextures;
    info.hasTextureSlot[3] = 1;
    info.textureSlot[3] = 2;
    uint32_t sampler[4] = {0x08000000, 0x00920000, 0, 0x0000F000};
    const struct {
        const char* what;
        uint16_t board;
        uint8_t flags;
        uint32_t secondWord;  // of the view as written
    } rows[] = {
        {"complete", 5, kHwImageReadable | kHwImageComplete, 0xC1234567},
        {"board 5, not complete", 5, kHwImageReadable, 0xC0000000},
        {"another board, not complete", 1, kHwImageReadable, 0xC1234567},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        board = row.board;
        RM_VIEW_V7Q* view =
            hwCreateUnorderedAccessView(&hw->part, resource, HSF_R32_UINT, 0, 0, 0, 1, 0, kHwUavTypeRaw, 0);
        ASSERT_NE(view, nullptr);
        hwTextureViewWords(view)[1] = 0xC1234567;  // the size word
        record->imageCount = 1;
        record->images[0] = HwImageBinding{};
        record->images[0].flags = row.flags;
        record->images[0].readView = view;
        record->images[0].sampler = sampler;
        record->images[0].storageSlot = 3;
        rmResourceCacheUsageSwitch_New(&hw->part.server, resource, 0, 0, 0, nullptr);
        ASSERT_TRUE(hwCmdGetSpace(hw, 64));
        uint32_t* start = hw->cmdCur;
        ASSERT_EQ(hwEmitStageImageSamplers(gl, hw, record, &info, 1u << 3, 0), 1u + 7u + 5u);
        const std::vector<uint32_t> w(start, start + 13);
        hwCmdCommit(hw);
        // Texture slot 2 and the sampler beside it, in the vertex stage's
        // own texture and sampler windows.
        const HwStageDescriptors& windows = hw->textureUnits.descriptors[kHwBindVertex];
        ASSERT_NE(windows.samplerBase, windows.textureBase);
        const uint32_t slot = 2 + windows.textureBase, samplerSlot = 2 + windows.samplerBase;
        EXPECT_EQ(w[0], 0x95000000u);                                           // the vertex stage's texture units
        EXPECT_EQ(w[1], 10u << 23 | 0x40000000u | (slot * 6 + 256) << 10 | 6);  // six words at texture slot 2
        EXPECT_EQ(w[2], uint32_t(resource->pAllocation->desc.gpuAddress >> 8));
        EXPECT_EQ(w[3], row.secondWord);
        EXPECT_EQ(w[8], 10u << 23 | 0x40000000u | (samplerSlot * 6 + 256) << 10 | 4);  // the default sampler
        EXPECT_EQ((std::vector<uint32_t>(w.begin() + 9, w.end())), (std::vector<uint32_t>(sampler, sampler + 4)));
        EXPECT_EQ(rmGetCacheUsage(resource), 0x10u);
        record->images[0] = HwImageBinding{};
        record->imageCount = 0;
        hwFreeView(view);
    }
    // Nothing without images read through texture slots.
    info.flags = 0;
    EXPECT_EQ(hwEmitStageImageSamplers(gl, hw, record, &info, 1u << 3, 0), 0u);
    board = savedBoard;
}

TEST(HwImageEntries, FindAndCompact) {
    HwStageBindings r{};
    TextureObject* t1 = reinterpret_cast<TextureObject*>(uintptr_t(0x1000));
    r.images[0].unit = 3;
    r.images[0].texture = t1;
    r.images[1].unit = 5;
    r.images[2].unit = 7;
    r.images[2].texture = t1;
    r.imageCount = 3;
    EXPECT_EQ(hwFindImageEntry(&r, 5), 1u);
    EXPECT_EQ(hwFindImageEntry(&r, 9), 3u);  // the next free entry
    hwCompactImageEntries(&r);
    ASSERT_EQ(r.imageCount, 2u);
    EXPECT_EQ(r.images[0].unit, 3u);
    EXPECT_EQ(r.images[1].unit, 7u);
    r.imageCount = kHwBindingImages;
    EXPECT_EQ(hwFindImageEntry(&r, 9), 0u);  // a full table
}

// A texture with its levels given, bound at unit 0 of the target; its name.
uint32_t makeTexture(GLContext* gl, TextureTargetIndex index, int32_t size, int32_t layers, int32_t levels) {
    uint32_t name = 0;
    implGenTextures(gl, 1, &name);
    bindTextureToUnit(gl, 0, index, name);
    const uint32_t target = index == kTexture2DArray ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    implTexParameteri(gl, target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    TextureObject* t = boundTexture(gl, 0, index);
    const std::vector<uint8_t> texels(size_t(size) * size * layers * 4, 0x5A);
    for (int32_t level = 0; level < levels; ++level) {
        const int32_t s = std::max(size >> level, 1);
        if (index == kTexture2DArray)
            implTexImage3D(gl, level, GL_RGBA8, s, s, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(), t, 0, 0);
        else
            implTexImage2D(gl, GL_TEXTURE_2D, level, GL_RGBA8, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(), t, 0,
                           0, 0);
    }
    bindTextureToUnit(gl, 0, index, 0);
    return name;
}

// Image units bound with glBindImageTexture's implementation and taken by
// the stage's image uniforms: each a storage view of the bound level (and
// layer, for an array bound without its layers) at storage slot
// uniform slots + the record's storage slots before the uniform + element,
// with the level's sizes in its entry; a unit without a texture loses the slot's view; an image read
// through a texture slot gets a read view and the default sampler instead.
TEST_F(HwStageBindingsTest, ImageUnitsBecomeStorageViews) {
    const uint32_t flat = makeTexture(gl, kTexture2D, 16, 1, 2);
    const uint32_t layered = makeTexture(gl, kTexture2DArray, 8, 4, 1);
    implBindImageTexture(gl, 1, flat, 1, 0, 0, GL_READ_WRITE, GL_RGBA8);
    implBindImageTexture(gl, 2, layered, 0, 0, 2, GL_READ_ONLY, GL_RGBA8);
    ASSERT_EQ(glTakeError(gl), 0u);
    TextureObject* flatTexture = gl->imageUnits[1].texture;
    TextureObject* arrayTexture = gl->imageUnits[2].texture;
    ASSERT_TRUE(flatTexture && arrayTexture);

    // One image uniform of three elements: units 1, 2 and the empty 3.
    int32_t units[3] = {1, 2, 3};
    LinkedImage image{};
    image.arraySize = 3;
    image.isArray = 1;
    image.stageUsed[kHwBindVertex] = 1;
    image.units = units;
    program->linkInfo->images = &image;
    program->linkInfo->imageCount = 1;
    program->uniformSlotCount[kHwBindVertex] = 1;
    HwStageShaderInfo info{};
    info.writeMask = 1u << 1;
    *dirty = HwStageResourceDirty{};
    // The elements take consecutive slots after the uniform slot (an
    // element added to the count each bound element raises would put the
    // second at 3, where a next image uniform's first goes). A view left in
    // the empty unit's slot (1 + 2) from an earlier build goes.
    BufferObject* b = buffer(64, kBufferShaderStorage);
    record->storageViews[3] =
        hwCreateUnorderedAccessView(&hw->part, static_cast<HwBuffer*>(b->hardware)->resource->resource, HSF_R32_UINT, 0,
                                    0, 0, 1, 0, kHwUavTypeRaw, 0);
    hwBindStageImages(gl, &info, record, program);

    const struct {
        const char* what;
        uint32_t slot;
        TextureObject* texture;
        uint32_t firstSubresource, arrayCount;
        uint32_t width, height, depth;
        bool written;
    } rows[] = {
        {"level 1 of a 2D texture", 1, flatTexture, 1, 1, 8, 8, 1, true},
        {"layer 2 of an array", 2, arrayTexture, 2, 1, 8, 8, 4, false},
    };
    ASSERT_EQ(record->imageCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.what);
        const RM_RESOURCE_V7Q* resource = hwTextureOf(row.texture)->storage->resource;
        const RM_VIEW_V7Q* v = record->storageViews[row.slot];
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->pResource, resource);
        EXPECT_EQ(v->FirstSubresource, row.firstSubresource);
        EXPECT_EQ(v->ArrayCount, row.arrayCount);
        EXPECT_EQ((v->ViewFlags & kHwStorageViewWritten) != 0, row.written);
        EXPECT_NE(dirty->bufferMask & (1u << row.slot), 0u);
        const HwImageBinding& e = record->images[i];
        EXPECT_EQ(e.texture, row.texture);
        EXPECT_EQ(e.storageSlot, row.slot);
        EXPECT_EQ(e.unit, i + 1);
        EXPECT_EQ(e.element, int32_t(i));
        EXPECT_EQ(e.width, row.width);
        EXPECT_EQ(e.height, row.height);
        EXPECT_EQ(e.depth, row.depth);
        EXPECT_EQ(e.samples, 1u);
        EXPECT_EQ(e.flags & kHwImageReadable, kHwImageReadable);
    }
    EXPECT_EQ(record->storageViews[3], nullptr);
    EXPECT_NE(dirty->bufferMask & (1u << 3), 0u);
    EXPECT_NE(dirty->imageMask & kHwBindingImagesChanged, 0u);

    // Read through texture slot 4: a read view of the bound layer and the
    // default sampler; the storage view is not remade.
    info = HwStageShaderInfo{};
    info.hasTextureSlot[2] = 1;
    info.textureSlot[2] = 4;
    info.readViewMask = 1u << 4;
    hwResetStageBindings(gl, hw, record);
    *dirty = HwStageResourceDirty{};
    hwBindStageImages(gl, &info, record, program);
    const HwImageBinding& read = record->images[1];
    ASSERT_EQ(read.unit, 2u);
    ASSERT_NE(read.readView, nullptr);
    EXPECT_EQ(read.readView->FirstSubresource, 2u * hwTextureOf(arrayTexture)->storage->resource->MipLevels);
    ASSERT_NE(read.sampler, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(read.sampler, read.sampler + 4),
              (std::vector<uint32_t>{0x08000000, 0x00920000, 0, 0x0000F000}));
    EXPECT_EQ(dirty->bufferMask & (1u << 2), 0u);
    EXPECT_EQ(dirty->uavWord, 1u << 4);

    // Deleting a texture unbinds its unit and drops the views over it.
    implDeleteTextures(gl, 1, &layered);
    EXPECT_EQ(gl->imageUnits[2].texture, nullptr);
    EXPECT_EQ(gl->imageUnits[2].format, uint32_t(GL_R8));
    for (uint32_t i = 0; i < record->imageCount; ++i) EXPECT_NE(record->images[i].texture, arrayTexture);
    program->linkInfo->images = nullptr;
    program->linkInfo->imageCount = 0;
    implDeleteTextures(gl, 1, &flat);
}

// A stage has eight uniform entries (banks 1-8) and 32 storage slots: a
// block whose bank lies past the entries, and image elements whose slots
// lie past the storage slots, are not bound, and nothing beside the tables
// is written.
TEST_F(HwStageBindingsTest, SlotsPastTheTablesAreNotBound) {
    BufferObject* b = buffer(256, kBufferUniform);
    LinkedUniformBlock blocks[9] = {};  // banks 1 to 9
    for (uint32_t i = 0; i < 9; ++i) {
        blocks[i].dataSize = 16;
        blocks[i].binding = 0;
        blocks[i].stageUsed[kHwBindVertex] = 1;
    }
    program->linkInfo->uniformBlocks = blocks;
    program->linkInfo->uniformBlockCount = 9;
    bindIndexed(kBufferUniform, 0, b, 0, 16);
    *dirty = HwStageResourceDirty{};
    const HwBufferBinding storageBefore = record->storages[0];
    hwBindStageUniformBlocks(gl, nullptr, record, program);
    EXPECT_EQ(record->uniformCount, 8u);
    EXPECT_EQ(record->unsizedBlocks, 0u);
    EXPECT_EQ(memcmp(&record->storages[0], &storageBefore, sizeof storageBefore), 0);
    EXPECT_EQ(dirty->imageMask, 0xFFu << kHwBindingUniformShift) << "entries 0-7 only";
    program->linkInfo->uniformBlocks = nullptr;
    program->linkInfo->uniformBlockCount = 0;

    // Image elements from storage slot 31 on: only the first fits.
    const uint32_t texture = makeTexture(gl, kTexture2D, 16, 1, 1);
    implBindImageTexture(gl, 1, texture, 0, 0, 0, GL_READ_ONLY, GL_RGBA8);
    int32_t units[3] = {1, 1, 1};
    LinkedImage image{};
    image.arraySize = 3;
    image.isArray = 1;
    image.stageUsed[kHwBindVertex] = 1;
    image.units = units;
    program->linkInfo->images = &image;
    program->linkInfo->imageCount = 1;
    program->uniformSlotCount[kHwBindVertex] = 31;
    record->storageSlotCount = 0;
    const uint32_t stage = record->stage;
    HwStageShaderInfo info{};
    hwBindStageImages(gl, &info, record, program);
    EXPECT_NE(record->storageViews[31], nullptr);
    EXPECT_EQ(record->imageCount, 1u);
    EXPECT_EQ(record->storageSlotCount, 1u);
    EXPECT_EQ(record->stage, stage);
    program->linkInfo->images = nullptr;
    program->linkInfo->imageCount = 0;
    program->uniformSlotCount[kHwBindVertex] = 0;
    implDeleteTextures(gl, 1, &texture);
}

// A texture whose resource must be copied before a shader writes it: the
// texture takes a new resource with the writable-image flag and the same
// levels, the storage view is made over it, the mark goes, and a texture
// unit that showed the old view is marked for validation. Read-only
// images are not copied.
TEST_F(HwStageBindingsTest, WrittenImagesGetAWritableCopy) {
    const uint32_t name = makeTexture(gl, kTexture2D, 8, 1, 2);
    implBindImageTexture(gl, 0, name, 1, 0, 0, GL_READ_WRITE, GL_RGBA8);
    TextureObject* texture = gl->imageUnits[0].texture;
    ASSERT_NE(texture, nullptr);
    HwTexture* t = hwTextureOf(texture);
    ASSERT_TRUE(t && t->storage);
    int32_t units[1] = {0};
    LinkedImage image{};
    image.stageUsed[kHwBindVertex] = 1;
    image.units = units;
    program->linkInfo->images = &image;
    program->linkInfo->imageCount = 1;
    HwStageShaderInfo info{};

    // Read only: the resource stays.
    t->imageCopy = 1;
    const HwResourceBlock* before = t->storage;
    const uint32_t levels = t->levelMask[0];
    hwBindStageImages(gl, &info, record, program);
    EXPECT_EQ(t->storage, before);
    EXPECT_EQ(t->imageCopy, 1);

    // Written: a copy with every level, the view over it.
    info.writeMask = 1u << 0;
    hw->textureUnits.views[5] = t->shaderView;
    hwResetStageBindings(gl, hw, record);
    hwBindStageImages(gl, &info, record, program);
    ASSERT_NE(t->storage, nullptr);
    EXPECT_NE(t->storage->resource->Flags & kHwWritableImageFlag, 0u);
    EXPECT_EQ(t->storage->resource->MipLevels, 2u);
    EXPECT_EQ(t->levelMask[0], levels);
    EXPECT_EQ(t->imageCopy, 0);
    ASSERT_NE(record->storageViews[0], nullptr);
    EXPECT_EQ(record->storageViews[0]->pResource, t->storage->resource);
    ASSERT_NE(t->shaderView, nullptr);
    EXPECT_EQ(t->shaderView->pResource, t->storage->resource);
    EXPECT_EQ(hw->textureUnits.views[5], nullptr);
    EXPECT_NE(gl->hwDirty.textureUnitMask[0] & (1ull << 5), 0u);
    program->linkInfo->images = nullptr;
    program->linkInfo->imageCount = 0;
    implDeleteTextures(gl, 1, &name);
}

// The binding command's checks: an unknown name and, for GL ES, storage
// that is not immutable; unit 0 with name 0 resets the record.
TEST_F(HwStageBindingsTest, BindingAnImageUnitChecksTheName) {
    implBindImageTexture(gl, 0, 4242, 0, 0, 0, GL_READ_WRITE, GL_RGBA8);
    EXPECT_EQ(glTakeError(gl), uint32_t(GL_INVALID_VALUE));
    EXPECT_EQ(gl->imageUnits[0].texture, nullptr);
    const uint32_t name = makeTexture(gl, kTexture2D, 4, 1, 1);
    implBindImageTexture(gl, 0, name, 0, 1, 0, GL_WRITE_ONLY, GL_R32F);
    EXPECT_EQ(glTakeError(gl), 0u);
    EXPECT_NE(gl->imageUnits[0].texture, nullptr);
    EXPECT_EQ(gl->imageUnits[0].layered, 1);
    EXPECT_EQ(gl->imageUnits[0].bindingCache, -1);
    implBindImageTexture(gl, 0, 0, 3, 1, 2, GL_WRITE_ONLY, GL_R32F);
    EXPECT_EQ(gl->imageUnits[0].texture, nullptr);
    EXPECT_EQ(gl->imageUnits[0].level, 0);
    EXPECT_EQ(gl->imageUnits[0].layered, 0);
    EXPECT_EQ(gl->imageUnits[0].access, uint32_t(GL_READ_ONLY));
    EXPECT_EQ(gl->imageUnits[0].format, uint32_t(GL_R8));
    implDeleteTextures(gl, 1, &name);
}

}  // namespace
