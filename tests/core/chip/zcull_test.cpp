// Z-cull configuration: key normalisation and translation, the decision
// table, status and register words, and the cached update.
#include "core/chip/zcull.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/services/apm_patch.h"
#include "core/server/server_v7q.h"
#include "core/services/utl_instance_cache.h"

namespace {

using Words = std::vector<uint32_t>;

STM_ZLX_STATEKEY_V7Q key(uint32_t w, uint8_t k4, uint8_t k5, uint8_t k6) {
    STM_ZLX_STATEKEY_V7Q k{};
    stmZlxSetKeyWord(k, w);
    k.k4 = k4;
    k.k5 = k5;
    k.k6 = k6;
    return k;
}

uint8_t decisionOf(uint32_t index) {
    const STM_ZLDT_STATEKEY_V7Q i = STM_ZLDT_STATEKEY_V7Q(index);
    STM_ZLDT_ENTRY_V7Q d = 0xEE;
    stmiZldtGetDecision_v7q(&i, &d);
    return d;
}

// ---- Decision table.

TEST(ZcullTable, DecisionBytesOfChosenIndices) {
    const struct {
        uint32_t index;
        uint8_t decision;
        const char* what;
    } cases[] = {
        {0, 0x80, "block 0, column 0, class 0: Z-cull off"},
        {128 + 6, 0x90, "block 1, column 0, class 6"},
        {128 + 10, 0x8A, "block 1, column 1, class 2"},
        {67 * 128 + 16 + 2, 0x88, "block 67 shares block 3's row: column 2, class 2"},
        {110 * 128 + 8 + 3, 0xB2, "block 110, column 1, class 3"},
        {125 * 128 + 72 + 32 + 7, 0xD2, "last entry: block 125, column 5+, class 7"},
        {2 * 128 + 24 + 3, 0x00, "an entry that holds 0 in the table"},
        {64 * 128 + 8, 0xA1, "block 64, column 1, class 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(decisionOf(c.index), c.decision) << c.what;
}

// Every index of a present block's two ranges reaches its own byte of the
// table through the tree; every other index gives 0.
TEST(ZcullTable, TreeReachesEveryRangeEntryAndNothingElse) {
    const std::array<uint32_t, 36> blocks = {0,  1,  2,  3,  5,  6,  9,  10, 13, 14, 17, 19, 21, 25, 29, 45,  46,  61,
                                             64, 65, 66, 67, 69, 70, 73, 74, 77, 78, 81, 83, 85, 89, 93, 109, 110, 125};
    EXPECT_EQ(g_ZlxDtBranchCnt, 7u);
    uint32_t inRange = 0;
    for (uint32_t index = 0; index < (1u << 14); ++index) {
        const uint32_t block = index >> 7, offset = index & 127;
        uint32_t ordinal = 0;
        while (ordinal < blocks.size() && blocks[ordinal] != block) ++ordinal;
        const bool low = offset < 48, high = offset >= 72 && offset < 112;
        if (ordinal < blocks.size() && (low || high)) {
            ++inRange;
            const uint32_t at = ordinal * 88 + (low ? offset : offset - 24);
            ASSERT_EQ(decisionOf(index), g_pZlxDecisionTable[at]) << index;
        } else {
            ASSERT_EQ(decisionOf(index), 0) << index;
        }
    }
    EXPECT_EQ(inRange, 3168u);
    // Leaves past the 72 ranges are empty.
    for (uint32_t leaf = 127 + 72; leaf < 255; ++leaf) {
        EXPECT_EQ(g_pZlxDtRanges[leaf].low, 0xFFFF);
        EXPECT_EQ(g_pZlxDtRanges[leaf].third, 0xFFFF);
    }
}

// ---- Normalisation and translation.

TEST(ZcullKey, Normalisation) {
    const struct {
        STM_ZLX_STATEKEY_V7Q in, out;
        const char* what;
    } cases[] = {
        {key(0, 0, 0, 0), key(0, 0, 0, 0), "all zero stays zero"},
        {key(0x0000FF02, 0x5A, 0x00, 0x06), key(0, 0x5A, 0x00, 0x06), "depth test off: W goes, K4-K6 stay"},
        {key(0x21, 0, 0x00, 0), key(0x21, 0, 0x00, 0), "depth test and writes without an occlusion query: W kept"},
        {key(0x01, 0, 0x00, 0), key(0x01, 0, 0x00, 0), "depth test without writes: W kept"},
        {key(0x03, 0, 0x00, 0), key(0, 0, 0x00, 0), "GL_ALWAYS without writes: nothing to do, W goes"},
        {key(0x03, 0, 0x20, 0), key(0x03, 0, 0x20, 0), "GL_ALWAYS without writes under an occlusion query: W kept"},
        {key(0x40, 0, 0x00, 0), key(0x40, 0, 0x00, 0), "depth-bounds test alone: W kept"},
        {key(0x00010281, 0x90, 0x60, 0x18), key(0x00010281, 0x90, 0x60, 0x18), "depth and stencil kept as they are"},
        {key(0x80, 0, 0x78, 0), key(0, 0, 0x78, 0), "both depth modes at once: W cleared"},
        {key(0xFFFFFF81, 0, 0x60, 0x01), key(0xC4788F81, 0, 0x60, 0x00), "K6 bit 0 narrows bytes 1-3"},
        {key(0xFFFFFF83, 0, 0x40, 0x00), key(0xFFFFFF80, 0, 0x40, 0x00),
         "stencil path with nothing for the depth unit: byte 0 keeps bits 6-7"},
        {key(0xFFFFFF61, 0, 0xFF, 0), key(0, 0, 0xFF, 0), "both depth modes on the plain path: W cleared"},
        {key(0xFFFFFF61, 0, 0xE7, 0), key(0xC0000041, 0, 0x27, 0), "plain path: bytes 1-2 cleared, K5 narrowed"},
        {key(0x000000A1, 0, 0xE0, 0), key(0x00000081, 0, 0x60, 0), "K5 bit 7 takes B0 bit 5 with it"},
    };
    for (const auto& c : cases) {
        STM_ZLX_STATEKEY_V7Q k = c.in;
        stmiProcessZlxStateKey_v7q(&k);
        EXPECT_EQ(stmZlxKeyWord(k), stmZlxKeyWord(c.out)) << c.what;
        EXPECT_EQ(k.k4, c.out.k4) << c.what;
        EXPECT_EQ(k.k5, c.out.k5) << c.what;
        EXPECT_EQ(k.k6, c.out.k6) << c.what;
    }
}

TEST(ZcullKey, TranslationToIndex) {
    const struct {
        STM_ZLX_STATEKEY_V7Q in;
        uint32_t w;  // W after the translation
        uint32_t index;
        const char* what;
    } cases[] = {
        {key(0, 0, 0, 0), 0, 0, "zero key: index 0"},
        {key(0, 0x01, 0x02, 0), 0, 7, "cleared W still gets a class from K4 and K5"},
        {key(0x00010281, 0x90, 0x60, 0x18), 0x00060081, 138, "W9 sets bits 17-18, the stencil rewrite drops 16"},
        {key(0x41, 0, 0x20, 0), 0x41, 8200, "W6 selects index bit 13"},
        {key(0x00080200, 0, 0x08, 0), 0x00060100, 0, "K5 bit 3 copies bits 19-27 down to 8-16"},
        {key(0x00000300, 0x30, 0x01, 0), 0x00060000, 6, "bit 8 marks bit 16, W9 sets 17-18; K5 bit 0 gives class 6"},
        {key(0x00000100, 0x30, 0x01, 0), 0, 6, "bit 8 without W9 leaves nothing"},
        {key(0x23, 0x21, 0, 0), 0x23, 2 << 3 | 1 << 6 | 5,
         "T9 of 3 is 2, W5 sets bit 6, output mode 2 with a shader bit: class 5"},
        {key(0x09, 0x11, 0, 0), 0x09, 4 << 3 | 4, "T9 of 9 is 4, output mode 1 with a shader bit: class 4"},
        {key(0x0000E000 | 0x40, 0, 0x10, 0), 0x0000E040, 1u << 13 | 1u << 12 | 1u << 10 | 1u << 9,
         "K5 bit 4 keeps bits 12-15"},
    };
    for (const auto& c : cases) {
        STM_ZLX_STATEKEY_V7Q k = c.in;
        STM_ZLDT_STATEKEY_V7Q index = 0xFFFF;
        stmiZldtTranslateStateKey_v7q(&k, &index);
        EXPECT_EQ(stmZlxKeyWord(k), c.w) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }
}

TEST(ZcullKey, ShaderAndOutputBitsOfTheKey) {
    STM_PS_SHADER_INFO_V7Q info{};
    info.flagByte = 0x1E;   // bits 1-4: K4 bits 6, 0, 1, 3
    info.flagByte2 = 0x40;  // K5 bit 2
    info.outputFlag = 1;
    info.flagWord3 = 1;  // K6 bit 5
    STM_PSHADER_V7Q ps{};
    ps.pShaderInfo = &info;
    STM_OM_STATE_V7Q om{};
    om.colorWriteRtMask = 0x01;
    om.secondRtMask = 0x02;
    om.flagByte[0] = 0x02;

    STM_ZLX_STATEKEY_V7Q k = key(0x12345678, 0xFF, 0x00, 0xC1);
    stmiUpdateZlxStateKey_v7q(&om, &ps, &k);
    EXPECT_EQ(stmZlxKeyWord(k), 0x12345678u) << "W belongs to the hardware layer";
    EXPECT_EQ(k.k4, 0x74 | 0x80 | 0x40 | 0x0B);
    EXPECT_EQ(k.k5, 0x04);
    EXPECT_EQ(k.k6, 0xC1 | 0x04 | 0x08 | 0x10 | 0x20);

    // A shader that writes no colour, and no output-merger bits in common.
    info.outputFlag = 0;
    info.flagWord3 = 0;
    info.flagByte = 0;
    info.flagByte2 = 0;
    om.flagByte[0] = 0x01;
    stmiUpdateZlxStateKey_v7q(&om, &ps, &k);
    EXPECT_EQ(k.k4, 0x34 | 0x80) << "bit 6 follows the shader";
    EXPECT_EQ(k.k5, 0x00);
    EXPECT_EQ(k.k6, 0xC1 | 0x04);

    // Without a pixel shader the colour mask alone decides bit 3, and the
    // shader bits of K4 and K5 go.
    k = key(0, 0xFF, 0xFF, 0);
    stmiUpdateZlxStateKey_v7q(&om, nullptr, &k);
    EXPECT_EQ(k.k4, 0x74);
    EXPECT_EQ(k.k5, 0xFB);
    EXPECT_EQ(k.k6, 0x04 | 0x08);
}

// ---- Status and register words.

TEST(ZcullStatus, DecisionToStatus) {
    const struct {
        uint8_t decision, status, decisionAfter;
        const char* what;
    } cases[] = {
        {0x80, 0x00, 0x80, "all off"},
        {0x81, 0x21, 0x81, "mode 1"},
        {0x8A, 0x6A, 0x92, "modes 2 and 1 disagree: both fall back to 2"},
        {0x92, 0x6A, 0x92, "mode 2 with compression 2"},
        {0x9B, 0x6F, 0x9B, "mode 3 with compression 3"},
        {0xA1, 0x31, 0xA1, "bits 5-6 = 1 set status bit 4"},
        {0xC0, 0x10, 0xC0, "bits 5-6 = 2 set status bit 4"},
        {0x84, 0x20, 0x84, "bit 2 set: the low mode leaves bits 0-1 alone"},
    };
    for (const auto& c : cases) {
        STM_ZLDT_ENTRY_V7Q d = c.decision;
        STM_ZLX_STATUS_V7Q s = 0;
        stmiZldtTranslateDecision_v7q(nullptr, &d, &s);
        EXPECT_EQ(s, c.status) << c.what;
        EXPECT_EQ(d, c.decisionAfter) << c.what;
    }
    // Bits 5-6 = 3 keep status bit 4 as it was.
    STM_ZLDT_ENTRY_V7Q d = 0xE0;
    STM_ZLX_STATUS_V7Q s = 0x10;
    stmiZldtTranslateDecision_v7q(nullptr, &d, &s);
    EXPECT_EQ(s, 0x10);
}

class ZcullWordsTest : public ::testing::Test {
protected:
    Words words(const STM_ZLX_STATEKEY_V7Q& k, uint8_t* status = nullptr) {
        STM_ZLX_INSTANCE_V7Q instance{};
        instance.key = k;
        stmiUpdateZlxState_v7q(server.get(), &instance);
        EXPECT_EQ(instance.count, 9u);
        EXPECT_EQ(stmZlxKeyWord(instance.key), stmZlxKeyWord(k)) << "the instance keeps its normalised key";
        if (status) *status = instance.status;
        return Words(instance.words, instance.words + 9);
    }
    std::unique_ptr<CIL2Server_v7q> server{new CIL2Server_v7q{}};
};

TEST_F(ZcullWordsTest, ZeroKeyTurnsZcullOff) {
    uint8_t status = 0xFF;
    EXPECT_EQ(words(key(0, 0, 0, 0), &status), (Words{
                                                   0x43012A02, 0x00000010, 0x23E3FFFF,  // 6/0x4A: only K (bit 4)
                                                   0x43001602, 0x00000000, 0x00002000,  // 6/0x05: X = 0
                                                   0x43012E02, 0x00000000, 0x00E00000,  // 6/0x4B: A = 0
                                               }));
    EXPECT_EQ(status, 0);
}

TEST_F(ZcullWordsTest, DepthAndStencilKey) {
    // Index 138, decision 0x8A falling back to mode 2, status 0x6A.
    uint8_t status = 0;
    EXPECT_EQ(words(key(0x00010281, 0x90, 0x60, 0x18), &status),
              (Words{
                  0x43012A02, 0x0080280D, 0x23E3FFFF,  // t, t|e, (v|G|X)&F, fl4, !E, K4 bit 4
                  0x43001602, 0x00002000, 0x00002000,  // X = 1
                  0x43012E02, 0x00600000, 0x00E00000,  // !v & X, !e & t
              }));
    EXPECT_EQ(status, 0x6A);
}

TEST_F(ZcullWordsTest, RangeTestFollowsOptionAndApplication) {
    // Index 8200, decision 0xA1, status 0x31: the range test (bit 9) is on.
    const STM_ZLX_STATEKEY_V7Q k = key(0x41, 0, 0x20, 0);
    const Words on = {0x43012A02, 0x000006D5, 0x23E3FFFF, 0x43001602, 0, 0x2000, 0x43012E02, 0x00200000, 0x00E00000};
    EXPECT_EQ(words(k), on);

    Words off = on;
    off[1] = 0x000004D5;
    server->options.ZL1RangeTestOFF = 1;
    EXPECT_EQ(words(k), off);

    server->options.ZL1RangeTestOFF = 0;
    alignas(8) std::array<uint8_t, APM_PATCH_EMPTY_SIZE> patch{};
    auto* header = reinterpret_cast<APM_PATCH_HEADER*>(patch.data());
    header->recordNumber = 20;
    server->pAppPatch = header;
    EXPECT_EQ(words(k), off);
    header->recordNumber = 21;
    EXPECT_EQ(words(k), on);
}

// ---- The cached update.

class ZcullUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        server->pInstanceCache = utlCreateInstanceCache(sizeof(STM_ZLX_INSTANCE_V7Q), 8, 64, 8, 0);
        ASSERT_NE(server->pInstanceCache, nullptr);
    }
    void TearDown() override { utlDestroyInstanceCache(server->pInstanceCache); }

    Words update() {
        std::vector<uint32_t> buffer(32, 0xCDCDCDCD);
        uint32_t* pos = buffer.data();
        STM_ZLX_UPDATE_ARG_V7Q arg{ps, &om, &pos};
        stmUpdateZlx_v7q(server.get(), &arg);
        return Words(buffer.data(), pos);
    }
    STM_ZLX_STATEKEY_V7Q& current() { return *stmGetCurZlxStateKey_v7q(server.get()); }

    std::unique_ptr<CIL2Server_v7q> server{new CIL2Server_v7q{}};
    STM_OM_STATE_V7Q om{};
    const STM_PSHADER_V7Q* ps = nullptr;
};

TEST_F(ZcullUpdateTest, UnchangedStateWritesTheWordsOnce) {
    current() = key(0x41, 0, 0x20, 0);
    const Words first = update();
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(first[1], 0x000006D5u);
    EXPECT_TRUE(server->stmDirty.stateDirty & STM_DIRTY_ZLX_KEY);
    EXPECT_TRUE(server->stmDirty.stateDirty & STM_DIRTY_ZLX_STATUS) << "status 0x31 differs from the start";
    EXPECT_EQ(server->stmDirty.secondDirty, STM_DIRTY2_ZLX);
    EXPECT_EQ(server->zlx.lastStatus, 0x31);
    EXPECT_EQ(update(), Words{}) << "same output merger and shader";
    EXPECT_EQ(utlGetInstanceCnt(server->pInstanceCache), 1u);
}

TEST_F(ZcullUpdateTest, ReturningToAnEarlierKeyWritesItsCachedWords) {
    current() = key(0x41, 0, 0x20, 0);
    const Words a = update();
    current() = key(0x00010281, 0x10, 0x60, 0x18);
    const Words b = update();
    ASSERT_EQ(b.size(), 9u);
    EXPECT_NE(a, b);
    current() = key(0x41, 0, 0x20, 0);
    EXPECT_EQ(update(), a);
    EXPECT_EQ(utlGetInstanceCnt(server->pInstanceCache), 2u);
}

TEST_F(ZcullUpdateTest, AnUnchangedStatusLeavesTheDirtyWordsAlone) {
    // The zero key's status 0 equals the server's cleared last status.
    current() = key(0, 0, 0, 0);
    server->stmDirty.stateDirty = STM_DIRTY_ZLX_KEY;  // the hardware layer marks everything at start
    EXPECT_EQ(update().size(), 9u);
    EXPECT_EQ(server->stmDirty.stateDirty, STM_DIRTY_ZLX_KEY);
    EXPECT_EQ(server->stmDirty.secondDirty, 0);
}

TEST_F(ZcullUpdateTest, NothingIsLookedUpWhileTheKeyBitIsClear) {
    current() = key(0, 0, 0, 0);
    EXPECT_EQ(update(), Words{}) << "the zero key equals the server's cleared last key";
    EXPECT_EQ(utlGetInstanceCnt(server->pInstanceCache), 0u);
}

TEST_F(ZcullUpdateTest, LayerFlagAndShaderReachTheKey) {
    server->zlx.layerFlag = 1;
    STM_PS_SHADER_INFO_V7Q info{};
    info.outputFlag = 1;
    STM_PSHADER_V7Q shader{};
    shader.pShaderInfo = &info;
    ps = &shader;
    om.colorWriteRtMask = 1;
    update();
    EXPECT_EQ(current().k6 & 0x0A, 0x0A);
    EXPECT_EQ(current().k4 & 0x80, 0x80);
    server->zlx.layerFlag = 0;
    update();
    EXPECT_EQ(current().k6 & 0x02, 0);
}

TEST_F(ZcullUpdateTest, WithoutACacheTheWordsAreStillWritten) {
    utlDestroyInstanceCache(server->pInstanceCache);
    server->pInstanceCache = nullptr;
    current() = key(0x41, 0, 0x20, 0);
    const Words w = update();
    ASSERT_EQ(w.size(), 9u);
    EXPECT_EQ(w[1], 0x000006D5u);
    EXPECT_EQ(update(), w) << "nothing remembers the words, so they go again";
}

}  // namespace
