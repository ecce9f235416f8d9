// Binding records of a stage on the simulated GPU: uniform and storage
// blocks bound from the context's indexed bindings with their two range
// warnings, the storage views' descriptor words with their patch entries,
// an unbound slot's zero descriptor, bindings dropped with their buffer,
// and the image table's helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/services/mm.h"
#include "core/services/os.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "platform/testsupport/test_support.h"
#include "tests/gl/dri/dri_fixture.h"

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
    HwStageBindingDirty* dirty = nullptr;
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
    EXPECT_EQ(dirty->blocks, 0x70u);  // uniform entries 0-2 changed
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
    EXPECT_EQ(dirty->storageSlots, 0x6u);
    EXPECT_EQ(dirty->blocks & 0x7, 0x2u);
    hwMarkStageWrittenBuffers(gl, record, program);
    EXPECT_EQ(static_cast<HwBuffer*>(b->hardware)->changed, 1u);

    // The emission of slots 1 and 2 of the vertex stage (storage base 0).
    ASSERT_TRUE(hwCmdGetSpace(hw, 64));
    uint32_t* start = hw->cmdCur;
    ASSERT_EQ(hwEmitStageStorageBindings(gl, hw, record, 0xFFFE, 0x6, 1), 18u + 12u);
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

}  // namespace
