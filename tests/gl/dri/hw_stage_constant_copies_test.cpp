// Stage constants read from memory: the GPU copies each changed constant
// range into the buffer the stage reads them through (from the range's own
// buffer, or from a staging copy of its CPU data), fenced on both sides,
// and tells the stage its constants moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/chip/hwm_fence.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/services/os.h"
#include "core/services/mm.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/stm_shader.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr uint32_t kSystemPool = RM_POOL_SYSTEM;

class StageConstantCopies : public dritest::HarnessContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        server = &hw->part.server;
        for (uint32_t i = 0; i < 64; ++i) data[i] = 0xC0000000u + i;
        vs.desc = &desc;
        desc.shaderModelMajor = 5;
        desc.hasSamplerConstants = 1;
        hw->draw.vertexShader = &vs;
        ASSERT_EQ(stmCreateByteBuffer_v7q(server, kSystemPool, 0x1000, 0, 0, &own), CORE_OK);
        ASSERT_EQ(stmCreateByteBuffer_v7q(server, kSystemPool, 0x1000, 0, 0, &source), CORE_OK);
        hw->textureUnits.descriptors[kHwDirtyVertex].constantResource = own;
        // The stage's own buffer, ranges packed one after another; a context
        // starts in staging mode.
        hw->textureUnits.constantStaging = 0;
    }
    void TearDown() override {
        hw->draw.vertexShader = nullptr;
        hw->draw.fragmentShader = nullptr;
        hw->textureUnits.descriptors[kHwDirtyVertex].constantResource = nullptr;
        hw->textureUnits.descriptors[kHwDirtyFragment].constantResource = nullptr;
        for (RM_RESOURCE_V7Q* r : {own, source}) {
            if (!r) continue;
            rmDestroyResource_v7q(server, r);
            osFreeMem(r);
        }
        HarnessContext::TearDown();
    }
    // Range `slot`: first register, dwords, flags; its data from the
    // test's CPU copy or from the source buffer at `offset`.
    void range(uint32_t slot, uint32_t count, uint8_t flags, uint32_t offset = 0, uint32_t stage = kHwDirtyVertex) {
        desc.constantBufferMask |= 1u << slot;
        desc.constantSlots[slot] = {flags, 0, count};
        HwConstantBinding b{};
        if (flags & kHwConstantSlotInMemory) {
            b.bufferBacked = 1;
            b.resource = source;
            b.offset = offset;
        } else {
            b.data = data;
            b.dwords = 64;
        }
        hwSetConstantBinding(hw->draw, stage, slot, b);
    }
    // The words of one upload of a stage.
    Words upload(uint32_t stageCode = kHwStageCodeVertex) {
        EXPECT_TRUE(hwCmdGetSpace(hw, 4096));
        uint32_t* start = hw->cmdCur;
        EXPECT_EQ(hwUploadStageConstantBuffers(gl, hw, stageCode), 1u);
        Words w(start, hw->cmdCur);
        hwCmdCommit(hw);
        return w;
    }
    bool fill(RM_RESOURCE_V7Q* r, const Words& words) {
        uint64_t address = 0;
        RMARG_LOCK_V7Q lock{};
        lock.pResource = r;
        lock.AccessFlags = RM_LOCK_WRITE;
        lock.pAddress = &address;
        if (rmLock_v7q(server, &lock) != CORE_OK || !address) return false;
        std::memcpy(reinterpret_cast<void*>(uintptr_t(address)), words.data(), words.size() * 4);
        RMARG_UNLOCK_V7Q unlock{};
        unlock.pResource = r;
        unlock.AccessFlags = RM_LOCK_WRITE;
        rmUnlock_v7q(server, &unlock);
        return true;
    }
    // Dwords of a buffer from byte `at` on.
    Words bytesOf(RM_RESOURCE_V7Q* r, uint32_t at, uint32_t n) {
        uint64_t address = 0;
        RMARG_LOCK_V7Q lock{};
        lock.pResource = r;
        lock.AccessFlags = RM_LOCK_WRITE;
        lock.pAddress = &address;
        if (rmLock_v7q(server, &lock) != CORE_OK || !address) return {};
        const auto* p = reinterpret_cast<const uint32_t*>(uintptr_t(address) + at);
        Words w(p, p + n);
        RMARG_UNLOCK_V7Q unlock{};
        unlock.pResource = r;
        unlock.AccessFlags = RM_LOCK_WRITE;
        rmUnlock_v7q(server, &unlock);
        return w;
    }

    CIL2Server_v7q* server = nullptr;
    uint32_t data[64];
    HwShaderDescriptor desc{};
    HwShader vs{};
    RM_RESOURCE_V7Q* own = nullptr;
    RM_RESOURCE_V7Q* source = nullptr;
};

// The words of the source buffer: 0x50000000 + dword index.
constexpr uint32_t kSourceMark = 0x50000000;

TEST_F(StageConstantCopies, ChangedRangesReachTheStagesBuffer) {
    constexpr uint8_t kInline = kHwConstantSlotUsed | kHwConstantSlotValid;
    Words marks(0x400);
    for (uint32_t i = 0; i < marks.size(); ++i) marks[i] = kSourceMark + i;
    ASSERT_TRUE(fill(source, marks));
    range(0, 6, kInline);                                   // CPU data, 24 bytes: 32 with the padding
    range(2, 10, kInline | kHwConstantSlotInMemory, 0x40);  // 40 bytes of the source: 48 whole registers
    range(3, 4, kInline);
    const auto from = [](uint32_t first, uint32_t n, uint32_t base) {
        Words w(n);
        for (uint32_t i = 0; i < n; ++i) w[i] = base + first + i;
        return w;
    };

    // Ranges 0 and 2 changed: copied one after the other; range 3 not.
    hw->dirty.stageDirty[kHwDirtyVertex].constantMask = 0x5;
    Words w = upload();
    ASSERT_GE(w.size(), 9u);
    Words expect = from(0, 6, 0xC0000000);
    expect.resize(8, 0);  // the staging copy's padding
    const Words range2 = from(16, 12, kSourceMark);
    expect.insert(expect.end(), range2.begin(), range2.end());
    expect.resize(24, 0);
    EXPECT_EQ(bytesOf(own, 0, 24), expect);
    // Fenced on the copies' unit before and after; the stage is told its
    // constants moved once they are in.
    EXPECT_EQ(w[w.size() - 5], 0x95000000u);
    EXPECT_EQ(w.front(), w[w.size() - 4]);

    // A new program copies every range it uses.
    hw->dirty.stageDirty[kHwDirtyVertex] = {kHwStageProgramChanged, 0};
    data[0] = 0xABCD;
    w = upload();
    const Words range3 = {0xABCD, 0xC0000001, 0xC0000002, 0xC0000003};
    EXPECT_EQ(bytesOf(own, 80, 4), range3);
    EXPECT_EQ(bytesOf(own, 0, 1), Words{0xABCD});

    // Nothing changed: nothing copied, and no word at all.
    hw->dirty.stageDirty[kHwDirtyVertex] = {0, 0};
    data[0] = 0x1234;
    w = upload();
    EXPECT_EQ(bytesOf(own, 0, 1), Words{0xABCD});
    EXPECT_TRUE(w.empty());
}

// With the chip's internal constant buffer each range has a window of its
// own, and a new program copies only the ranges whose windows do not hold
// their bytes: CPU data that differs, a range of a buffer written since by
// the CPU (the contents epoch) or by the GPU (the allocation's write stamp),
// and any range whose last copy was dropped with its draw's commands.
TEST_F(StageConstantCopies, ANewProgramCopiesOnlyWhatItsWindowsLack) {
    constexpr uint8_t kInline = kHwConstantSlotUsed | kHwConstantSlotValid;
    hw->textureUnits.constantStaging = 1;
    RM_RESOURCE_V7Q* windows = hwStageConstantResource(hw, kHwStageCodeVertex);
    ASSERT_NE(windows, nullptr);
    ASSERT_NE(windows->pAllocation, nullptr);
    Words marks(0x400);
    for (uint32_t i = 0; i < marks.size(); ++i) marks[i] = kSourceMark + i;
    ASSERT_TRUE(fill(source, marks));
    range(0, 8, kInline);                                  // CPU data
    range(1, 8, kInline | kHwConstantSlotInMemory, 0x40);  // dwords 16-23 of the source
    const auto newProgram = [&] {
        hw->dirty.stageDirty[kHwDirtyVertex] = {kHwStageProgramChanged, 0};
        return upload();
    };
    const auto windowsHold = [&](uint32_t first, uint32_t fromSource) {
        Words cpu(data + first, data + first + 8), buffer(marks.begin() + fromSource, marks.begin() + fromSource + 8);
        EXPECT_EQ(bytesOf(windows, 0, 8), cpu);
        EXPECT_EQ(bytesOf(windows, 0x10000, 8), buffer);
    };
    EXPECT_FALSE(newProgram().empty());
    windowsHold(0, 16);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool copies;
    };
    const Step steps[] = {
        {"nothing changed", [] {}, false},
        {"the CPU data changed", [&] { data[3] = 0xD0D0; }, true},
        {"the same CPU data again", [&] { data[3] = 0xD0D0; }, false},
        {"the buffer written by the CPU",
         [&] {
             marks[17] = 0xE0E0;
             ASSERT_TRUE(fill(source, marks));
             hwBufferContentsMayChange();
         },
         true},
        {"the buffer written by a command",
         [&] {
             marks[18] = 0xF0F0;
             ASSERT_TRUE(fill(source, marks));
             ++source->pAllocation->hAllocation->writeStamp;
         },
         true},
        {"another offset", [&] { hw->draw.constantBindings[kHwDirtyVertex][1].offset = 0x80; }, true},
        {"the last copy dropped",
         [&] {
             data[4] = 0xAAAA;
             ASSERT_TRUE(hwCmdGetSpace(hw, 4096));
             hw->dirty.stageDirty[kHwDirtyVertex] = {kHwStageProgramChanged, 0};
             hwUploadStageConstantBuffers(gl, hw, kHwStageCodeVertex);
             hw->cmdDropped = 1;
             hwCmdCommit(hw);
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(!newProgram().empty(), step.copies);
        windowsHold(0, hw->draw.constantBindings[kHwDirtyVertex][1].offset / 4);
    }
}

TEST_F(StageConstantCopies, ThePixelStagesWordAndNoDestination) {
    hw->draw.vertexShader = nullptr;
    hw->draw.fragmentShader = &vs;
    hw->textureUnits.descriptors[kHwDirtyFragment].constantResource = own;
    range(0, 4, kHwConstantSlotUsed | kHwConstantSlotValid, 0, kHwDirtyFragment);
    hw->dirty.stageDirty[kHwDirtyFragment].constantMask = 0x1;
    Words w = upload(kHwStageCodeFragment);
    ASSERT_GE(w.size(), 5u);
    EXPECT_EQ(w[w.size() - 5], 0x9A004000u);
    EXPECT_EQ(bytesOf(own, 0, 4), (Words{0xC0000000, 0xC0000001, 0xC0000002, 0xC0000003}));

    // A stage without the buffer it reads its constants through: nothing
    // is written.
    hw->textureUnits.descriptors[kHwDirtyFragment].constantResource = nullptr;
    EXPECT_TRUE(upload(kHwStageCodeFragment).empty());
    hw->draw.fragmentShader = nullptr;
    hw->textureUnits.descriptors[kHwDirtyFragment].constantResource = nullptr;
}

// A staging buffer holds the data and zeros after it.
TEST_F(StageConstantCopies, StagingBuffers) {
    RMARG_CALC_V7Q calc{};
    calc.Format = 178;
    HwResourceBlock* block = hwCreateConstantStagingResource(&hw->part, &calc, data, 8, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->resource->Width, 16u);
    EXPECT_EQ(bytesOf(block->resource, 0, 4), (Words{0xC0000000, 0xC0000001, 0, 0}));
    hwDestroyResourceBlock(&hw->part, block);
    EXPECT_EQ(hwCreateConstantStagingResource(&hw->part, &calc, data, 32, 16), nullptr);
    EXPECT_EQ(hwCreateConstantStagingResource(&hw->part, &calc, data, 0, 0), nullptr);
}

// A built-in value of a constant range past the first three comes from the
// range's buffer on the GPU.
TEST_F(StageConstantCopies, BuiltinValuesReadFromARangesBuffer) {
    Words marks(0x400);
    for (uint32_t i = 0; i < marks.size(); ++i) marks[i] = kSourceMark + i;
    ASSERT_TRUE(fill(source, marks));
    range(3, 16, kHwConstantSlotUsed | kHwConstantSlotValid | kHwConstantSlotInMemory, 0x40);
    uint32_t values[3] = {};
    const HwBuiltinEntry entries[] = {{kHwBuiltinBufferWord, 2, 0, 2, 1, 3, 0},  // word 9 of range 3 on
                                      {kHwBuiltinBufferWord, 1, 2, 0, 0, 3, 0}};
    desc.builtins = {2, entries, values, 3};
    hw->draw.constantBindings[kHwDirtyVertex][3].offset = 0x1000;
    EXPECT_EQ(hwRefreshBuiltinUniforms(gl, hw, kHwStageCodeVertex), 0u) << "nothing past the buffer";
    hw->draw.constantBindings[kHwDirtyVertex][3].offset = 0x40;
    EXPECT_EQ(hwRefreshBuiltinUniforms(gl, hw, kHwStageCodeVertex), 1u);
    EXPECT_EQ(std::vector<uint32_t>(values, values + 3),
              (Words{kSourceMark + 16 + 9, kSourceMark + 16 + 10, kSourceMark + 16}));
}

}  // namespace
