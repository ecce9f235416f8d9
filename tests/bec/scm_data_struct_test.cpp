// Data-struct initialisation: option mask, budgets, slot limits and tables.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec_test_support.h"

namespace {

using namespace bectest;

// A data struct initialised as the front end does, with a heap of its own.
struct InitFixture {
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmContext ctx{};

    InitFixture(uint32_t kind, uint32_t chip, uint32_t versionToken, uint32_t jobFlags = 0, uint8_t bitsB = 0,
                uint8_t value14 = 0, uint8_t bitsC = 0) {
        ScmClientInfo c = countingClient(kind, chip);
        c.optionBitsB = bitsB;
        c.optionBitsC = bitsC;
        c.optionValues[14] = value14;
        c.optionWord = ~0ull;
        scmInitContext(&c, &ctx);
        std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
        ds->versionToken = versionToken;
        ds->jobFlags = jobFlags;
        ds->context = &ctx;
        ds->inputLength = 8;
        irReserveTables(ds.get(), nullptr);
        status = scmInitDataStruct(&ctx, ds.get());
    }
    ~InitFixture() {
        scmFreeIr(&ctx, ds.get());
        irFreeHeap(&ctx);
        scmReleaseDataStructTables(&ctx, ds.get());
    }
    int32_t status;
};

constexpr uint32_t kVs = 0xFFFE0300, kPs = 0xFFFF0300, kGs = 0xFFFD0400, kHs = 0xFFFC0500, kDs = 0xFFFB0500,
                   kCs = 0xFFFA0500;

// Job flags carrying a requested budget (bits 13-23).
constexpr uint32_t budgetFlags(uint32_t budget) { return budget << 13; }

TEST(ScmDataStruct, ConstantBudgets) {
    struct Row {
        uint32_t kind, chip, version, jobFlags;
        uint8_t bitsB, value14;
        uint32_t budget;
        const char* what;
    };
    const Row rows[] = {
        {7, 12, kVs, 0, 0, 0, 512, "vertex, chip 12, small budgets"},
        {7, 12, kVs, 0, 4, 0, 256, "vertex, chip 12, large budgets"},
        {7, 12, kVs, 0, 0, 1, 1024, "option value 14 forces 1024"},
        {7, 12, kGs, 0, 0, 0, 256, "geometry, chip 12"},
        {7, 12, kHs, 0, 0, 0, 128, "hull, chip 12"},
        {7, 12, kHs, 0, 4, 0, 384, "hull, chip 12, large"},
        {7, 12, kDs, 0, 4, 0, 128, "domain, chip 12, large"},
        {7, 10, kHs, 0, 0, 0, 0, "hull, chip 10"},
        {7, 11, kGs, 0, 0, 0, 512, "geometry, chip 11"},
        {7, 10, kGs, 0, 4, 0, 1024, "geometry, chip 10, large"},
        {7, 9, kVs, 0, 0, 0, 1024, "vertex, chip 9"},
        {7, 9, kVs, 0, 4, 0, 256, "vertex, chip 9, large"},
        {7, 12, kCs, 0, 4, 0, 1024, "compute"},
        {7, 12, kPs, 0, 0, 0, 1024, "pixel"},
        {7, 12, kPs, 0, 4, 0, 256, "pixel, large"},
        {SCM_CLIENT_GL, 12, kGs, budgetFlags(1024), 0, 0, 1024, "GL asks 1024"},
        {SCM_CLIENT_GL, 12, kGs, budgetFlags(600), 0, 0, 600, "GL asks 600"},
        {SCM_CLIENT_GL, 12, kGs, budgetFlags(2000), 0, 0, 1024, "GL asks 2000: capped"},
        {SCM_CLIENT_GL, 12, kVs, budgetFlags(600), 4, 0, 256, "GL vertex, large"},
        {SCM_CLIENT_GL, 12, kDs, budgetFlags(600), 4, 0, 600, "GL domain, large: the request"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitFixture f(r.kind, r.chip, r.version, r.jobFlags, r.bitsB, r.value14);
        ASSERT_EQ(f.status, SCM_OK);
        EXPECT_EQ(f.ds->constBudget, r.budget);
    }
}

TEST(ScmDataStruct, ResourceSlotLimits) {
    struct Row {
        uint32_t kind, chip, version, limit;
    };
    const Row rows[] = {{SCM_CLIENT_GL, 12, kCs, 17},
                        {7, 9, kCs, 17},
                        {7, 12, kCs, 176},
                        {7, 12, kPs, 27},
                        {7, 12, kVs, 17},
                        {7, 10, kVs, 41},
                        {7, 11, kGs, 33},
                        {7, 10, kPs, 53}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " chip " << r.chip << " " << std::hex << r.version);
        InitFixture f(r.kind, r.chip, r.version);
        EXPECT_EQ(f.ds->resourceLimit, r.limit);
    }
}

TEST(ScmDataStruct, OptionMaskAndFreshState) {
    InitFixture f(SCM_CLIENT_GL, 12, kHs, SCM_JOB_WIDE);
    ASSERT_EQ(f.status, SCM_OK);
    EXPECT_EQ(f.ds->optionFlags, 0x6DDAFF72DE7FFEull);
    InitFixture noUnroll(SCM_CLIENT_GL, 12, kVs, 0, 0, 0, 0x04);
    EXPECT_EQ(noUnroll.ds->optionFlags, 0x6DDABF72DE7FFEull);  // loop unrolling (bit 38) off too

    const ScmDataStruct& ds = *f.ds;
    EXPECT_EQ(ds.descBytes[SCM_DESC_SIMD_WIDTH], 64);
    EXPECT_EQ(ds.stageFlags & 0x04, 0x04);  // hull loads its inputs explicitly
    EXPECT_EQ(ds.uavReadOnlyMask, 0xFFFFFFFFu);
    EXPECT_EQ(ds.uavs[31].samplerSlot, 255);
    EXPECT_EQ(ds.tgsmCapacity, 16u);
    EXPECT_EQ(ds.tgsm[15].base, 24u);
    EXPECT_EQ(ds.records[3][1], 0xFFFFFFFFu);
    EXPECT_EQ(ds.records[3][3], 0u);
    const IrProgram& p = *ds.program;
    EXPECT_EQ(p.tempCounter, 12119u);
    EXPECT_EQ(p.predCounter, 2111u);
    EXPECT_EQ(p.spillCounter, 50400u);
    EXPECT_EQ(p.scheduleMode, 2u);
    EXPECT_EQ(p.progFlags & 0x02, 0x02);
    EXPECT_EQ(p.declarations.capacity, 16u);
    // Slot tables: inputs from 53, outputs from 48, hull patch constants from 53.
    EXPECT_EQ(ds.inputSlots.firstSlot, 53);
    EXPECT_EQ(ds.outputSlots.firstSlot, 48);
    EXPECT_EQ(ds.patchSlots.firstSlot, 53);
    EXPECT_EQ(ds.inputSlots.lastIndex, -1);
    EXPECT_EQ(ds.inputSlots.slots[52][3].semantic, 78u);
    EXPECT_EQ(ds.inputSlots.slots[52][3].bytes[1], 255);
    EXPECT_EQ(ds.outputSlots.slots[47][3].reg, 0xFFFFFFFFu);
    EXPECT_EQ(ds.outputSlots.slots[48][0].semantic, 0u);  // past the outputs that are reset
    EXPECT_EQ(ds.patchSlots.slots[52][0].reg, 0xFFFFFFFFu);
}

TEST(ScmDataStruct, OptionValueElevenTurnsInputPackingOff) {
    InitFixture f(SCM_CLIENT_GL, 12, kPs);
    f.ctx.optionValues[3] = 1;
    f.ctx.optionValues[11] = 1;
    scmFreeIr(&f.ctx, f.ds.get());
    scmReleaseDataStructTables(&f.ctx, f.ds.get());
    ASSERT_EQ(scmInitDataStruct(&f.ctx, f.ds.get()), SCM_OK);
    EXPECT_EQ(f.ctx.optionValues[3], 0u);
}

TEST(ScmDataStruct, EveryFailedAllocationIsReportedAndLeavesNothingBehind) {
    for (uint64_t n = 1;; ++n) {
        resetAllocLog();
        {
            InitFixture probe(SCM_CLIENT_GL, 12, kVs);
            (void)probe;
        }
        const uint64_t total = allocLog().calls;
        if (n > total) break;
        resetAllocLog(n);
        {
            InitFixture f(SCM_CLIENT_GL, 12, kVs);
            EXPECT_EQ(f.status, SCM_E_OUTOFMEMORY) << "allocation " << n;
        }
        EXPECT_EQ(outstanding(), 0u) << "allocation " << n;
    }
    resetAllocLog();
}

TEST(ScmDataStruct, InputComponentWalks) {
    auto ds = std::make_unique<ScmDataStruct>();
    std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
    ScmSlotTable& t = ds->inputSlots;
    auto use = [&](uint32_t s, uint32_t c, uint32_t semantic, uint32_t index) {
        t.slots[s][c].flags = SCM_SLOT_USED;
        t.slots[s][c].semantic = semantic;
        t.slots[s][c].semanticIndex = index;
    };
    use(2, 1, 5, 0);
    use(2, 3, 5, 1);
    use(52, 0, 5, 1);
    t.slots[3][0].semantic = 5;  // not used: never found
    uint32_t c = 9;
    EXPECT_EQ(irFindInputComponent(&t, 2, 5, &c), 1u);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(irFindInputComponent(&t, 3, 5, &c), 0u);
    uint32_t s = 0;
    c = 0;
    ASSERT_EQ(irNextInputComponent(&t, &s, &c, 5, 1), 1u);
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(c, 3u);
    c = 4;  // past the slot: the walk moves on to the next
    ASSERT_EQ(irNextInputComponent(&t, &s, &c, 255, 1), 1u);
    EXPECT_EQ(s, 52u);
    EXPECT_EQ(c, 0u);
    s = 52;
    c = 1;
    EXPECT_EQ(irNextInputComponent(&t, &s, &c, 5, 255), 0u);
}

}  // namespace
