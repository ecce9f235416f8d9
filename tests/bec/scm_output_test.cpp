// The instance record from a small hand-built IR, and the description and
// record copy made from it.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/scm_desc.h"
#include "bec/scm_status.h"
#include "bec_fixture.h"

extern "C" uint32_t scmDeleteShaderInstance_v7q(ScmContext*, ScmShaderInfo*);
extern "C" uint32_t scmDeleteShader_v7q(ScmContext*, ScmDataStruct*);
extern "C" void scmDeleteInstanceInfo(ScmReleaseRequest*);
extern "C" void scmSetCompilerShaderInfo(ScmCreateRequest*, ScmDataStruct*, ScmShaderInfo*);

namespace {

using namespace bectest;

// Three instructions, the last two issued together, with their encoded words.
struct OutputFixture : ProgramFixture {
    explicit OutputFixture(uint32_t version = 0xFFFF0300) : ProgramFixture(version) {
        void* p = nullptr;
        irAlloc(&ctx, IR_FUNCTION_RECORD_BYTES, &p);
        prog().functions = static_cast<IrFunction*>(p);
        prog().funcCount = 1;
        IrInstr* prev = nullptr;
        for (uint64_t k = 1; k <= 3; ++k) {
            IrInstr* i = irNewInstr(ds.get());
            i->code[0] = k;
            i->code[1] = k << 32;
            if (prev) {
                prev->next = i;
                i->prev = prev;
            } else {
                prog().functions[0].firstIr = i;
            }
            prev = i;
        }
        IrInstr* second = prog().functions[0].firstIr->next;
        second->groupFlags |= IR_GROUP_PAIRED;
        second->partner = second->next;
        ds->codeWordCount = 2;
    }
    void use(ScmSlotTable& t, uint32_t slot, uint32_t comp, uint32_t semantic, uint8_t flags = 0x11) {
        ScmSlotEntry& e = t.slots[slot][comp];
        e.flags = flags;
        e.semantic = semantic;
        e.semanticIndex = 0x102;
        e.reg = 0x1FF;
    }
};

TEST(ScmOutput, APairedGroupIsOneCodeWord) {
    OutputFixture f;
    ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
    ASSERT_EQ(f.info.codeSize, 32u);
    const uint64_t* words = static_cast<const uint64_t*>(f.info.code);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[2], 2u);  // the group's first member; its partner has no word
    EXPECT_EQ(words[3], 2ull << 32);
    EXPECT_EQ(f.info.dataStruct, f.ds.get());
    scmDeleteShaderInstance_v7q(&f.ctx, &f.info);
    EXPECT_EQ(f.info.code, nullptr);
}

// The table of functions entered by table passes from the program to the
// data struct, which frees it with its other tables.
TEST(ScmOutput, TheCallTableMovesToTheDataStruct) {
    OutputFixture f;
    void* mem = nullptr;
    ASSERT_EQ(irAlloc(&f.ctx, 2 * sizeof(ScmCallEntry), &mem), 0);
    auto* entries = static_cast<ScmCallEntry*>(mem);
    entries[0] = ScmCallEntry{0, 0, {}, 0};
    entries[1] = ScmCallEntry{1, 1, {}, 0};
    f.prog().callTable = entries;
    f.prog().callTableCount = 2;
    ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
    EXPECT_EQ(f.ds->callEntries, entries);
    EXPECT_EQ(f.ds->callEntryCount, 2u);
    EXPECT_EQ(f.ds->callEntriesInUse, 1);
    EXPECT_EQ(f.prog().callTable, nullptr);
    scmDeleteShaderInstance_v7q(&f.ctx, &f.info);
    // A copy without a table leaves none in use.
    ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
    EXPECT_EQ(f.ds->callEntries, nullptr);
    EXPECT_EQ(f.ds->callEntriesInUse, 0);
    scmDeleteShaderInstance_v7q(&f.ctx, &f.info);
}

TEST(ScmOutput, ComponentTablesListUsedComponentsInSlotOrder) {
    OutputFixture f;
    ScmDataStruct& ds = *f.ds;
    f.use(ds.inputSlots, 50, 2, 24);  // slot 50: counted, listed, no mask bit
    f.use(ds.inputSlots, 3, 1, 5, 0xB1);
    ds.inputSlots.slots[3][1].flags2 = 0xAF;
    ds.inputSlots.slots[3][1].marks = uint16_t(5 | 9 << 3);
    f.use(ds.inputSlots, 3, 0, 26);
    ds.inputSlots.slots[4][0].semantic = 7;  // declared but not used
    scmRecordSystemValueSlots(&ds);
    ASSERT_EQ(scmFillShaderInfoTables(&ds), SCM_OK);
    const ScmComponentTable& t = f.info.inputTable;
    ASSERT_EQ(t.count, 3);
    EXPECT_EQ(t.slotMask, 1ull << 3);
    EXPECT_EQ(t.flags, 0x3u);  // semantics 26 and 24 present
    EXPECT_EQ(t.entries[0].semantic, 26u);
    EXPECT_EQ(t.entries[1].semantic, 5u);
    EXPECT_EQ(t.entries[2].slot, 50);
    EXPECT_EQ(t.entries[2].component, 2);
    // Flags: interpolated, centroid, perspective; second flags 0, 1, 2, 3, 5, 7; marks; source slot.
    EXPECT_EQ(t.entries[1].flags, 0x7u | (0x1u | 0x2u | 0x4u | 0x8u | 0x10u | 0x20u) << 3 | 5u << 9 | 9u << 12);
    EXPECT_EQ(t.entries[1].semanticIndex, 0x02);
    EXPECT_EQ(t.entries[1].reg, 0xFF);
    EXPECT_EQ(ds.inputSemanticMap[24].present, 1u);
    EXPECT_EQ(ds.inputSemanticMap[24].slot, 50u);
    EXPECT_EQ(ds.inputSemanticMap[24].component, 2u);
    EXPECT_EQ(ds.inputSemanticMap[5].componentMask, 0x2u);
    EXPECT_EQ(ds.inputSlots.slotMask, 1ull << 3 | 1ull << (50 % 64));
    scmDeleteShaderInstance_v7q(&f.ctx, &f.info);
}

TEST(ScmOutput, NoInterfaceTablesCopiesNothing) {
    OutputFixture f;
    f.prog().interfaceCount = 2;  // but no function tables
    ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
    EXPECT_EQ(f.ds->interfaces, nullptr);
    EXPECT_EQ(f.ds->interfaceCount, 2u);
    scmDeleteShaderInstance_v7q(&f.ctx, &f.info);
}

// The instance tells the driver the private memory its code touches: the
// furthest fixed slot a read or write reaches with its repeats, or every
// slot of the arrays kept in memory for an access at a run-time index.
TEST(ScmOutput, ScratchBytesCoverThePrivateMemoryTheCodeTouches) {
    const struct {
        const char* what;
        uint32_t op2, slot2, repeat2;
        uint8_t type2;
        uint32_t arrays;  // vec4 slots of arrays kept in memory
        uint32_t bytes;
    } cases[] = {
        {"no private access", 0, 0, 0, IR_REG_IMMEDIATE, 0, 0},
        {"a spill store at slot 40", EU_PM_WR, 40, 0, IR_REG_IMMEDIATE, 0, 41 * 4},
        {"a reload of three components from slot 7", EU_PM_RD, 7, 2, IR_REG_IMMEDIATE, 0, 10 * 4},
        {"arrays of 6 vec4s, a fixed access below them", EU_PM_RD, 2, 0, IR_REG_IMMEDIATE, 6, 24 * 4},
        {"arrays of 6 vec4s read at a run-time index", EU_PM_RD, 0, 0, IR_REG_GENERAL, 6, 24 * 4},
        {"arrays but no access", 0, 0, 0, IR_REG_IMMEDIATE, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputFixture f;
        f.ds->privateArraySize = c.arrays;
        // The middle instruction of the fixture is the access; a spill store
        // at slot 3 stands in front of it whenever there is one.
        IrInstr* first = f.prog().functions[0].firstIr;
        IrInstr* access = first->next;
        if (c.op2) {
            first->opcode = EU_PM_WR;
            first->src[1].opType = IR_REG_IMMEDIATE;
            first->src[1].reg = 3;
            access->opcode = c.op2;
            access->src[1].opType = c.type2;
            access->src[1].reg = c.slot2;
            access->repeat = c.repeat2;
        }
        f.info.scratchBytes = 0xDEAD;
        ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
        EXPECT_EQ(f.info.scratchBytes, std::max(c.bytes, c.op2 ? 4u * 4 : 0u));
        scmDeleteShaderInstance_v7q(&f.ctx, &f.info);
    }
}

TEST(ScmOutput, FailedCodeAllocationIsReported) {
    OutputFixture f;
    allocLog().failAt = allocLog().calls + 1;
    EXPECT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_E_OUTOFMEMORY);
    allocLog().failAt = 0;
    EXPECT_EQ(f.info.code, nullptr);
}

ScmShaderDesc sentinelDesc() {
    ScmShaderDesc d;
    std::memset(&d, 0xA5, sizeof d);
    return d;
}

TEST(ScmDesc, TypeWordsByShaderType) {
    struct Row {
        uint32_t version;
        uint32_t props2;
        uint32_t typeWord0;
    };
    const Row rows[] = {
        {0xFFFD0400, 4u << 20, 0},    // geometry: input primitive 4 is described as 0
        {0xFFFD0400, 8u << 20, 8},    // a one-point patch stays 8
        {0xFFFD0400, 40u << 20, 0},   // past the published codes
        {0xFFFA0500, 0, 8},           // compute: the group size
        {0xFFFE0300, 0, 0xA5A5A5A5},  // vertex: left as it was
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.version << " " << r.props2);
        OutputFixture f(r.version);
        f.ds->shaderProps[2] = r.props2;
        f.ds->groupSize[0] = 8;
        f.ds->groupSize[1] = 4;
        ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
        ScmShaderDesc d = sentinelDesc();
        ScmShaderIo io{nullptr, 0, &f.info, f.ds.get(), 0};
        ASSERT_EQ(scmFillShaderDesc(&io, &d), SCM_OK);
        EXPECT_EQ(d.typeWords[0], r.typeWord0);
        EXPECT_EQ(d.versionToken, r.version);
        EXPECT_EQ(d.shaderType, r.version >> 16);
        // No interface tables: null, so the release never frees what the
        // caller's record happened to hold.
        EXPECT_EQ(d.interfaceEntries, nullptr);
        EXPECT_EQ(d.functionBodyEntries, nullptr);
        EXPECT_EQ(d.code, f.info.code);
        EXPECT_EQ(d.codeSize, 32u);
        ScmClientInfo c = countingClient(SCM_CLIENT_GL);
        ScmReleaseRequest rel{&c, &d, f.ds.get(), &f.info};
        scmDeleteInstanceInfo(&rel);
        scmDeleteInstanceInfo(&rel);  // twice: nothing left to free
    }
}

TEST(ScmDesc, PropertyBytesArePacked) {
    const uint8_t props[8] = {0x5A, 0x41, 0xBF, 0xFD, 0x33, 0b10100110, 0, 0};
    uint8_t out[5];
    scmPackPropBytes(props, out);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[1], 0x1 | 0x2 | 0x3F << 2);  // byte 1 bits 0 and 6, byte 2 bits 0-5
    EXPECT_EQ(out[2], 0x1 | 0x2 | 0x3F << 2);  // byte 2 bit 7, byte 3 bits 0 and 2-7
    EXPECT_EQ(out[3], 0x33);
    // Byte 5 bits 0, 1, 3, 4, 5, 2, 7, 6 of 1010 0110.
    EXPECT_EQ(out[4], 0b01110010);
}

TEST(ScmDesc, AFailedCopyLeavesTheDescriptionUntouched) {
    OutputFixture f;
    f.use(f.ds->inputSlots, 0, 0, 5);
    f.use(f.ds->outputSlots, 0, 0, 0);
    ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
    ScmShaderIo io{nullptr, 0, &f.info, f.ds.get(), 0};
    const size_t before = outstanding();
    for (uint64_t n = 1; n <= 2; ++n) {
        allocLog().failAt = allocLog().calls + n;
        ScmShaderDesc d = sentinelDesc();
        const ScmShaderDesc untouched = d;
        EXPECT_EQ(scmFillShaderDesc(&io, &d), SCM_E_OUTOFMEMORY);
        EXPECT_EQ(std::memcmp(&d, &untouched, sizeof d), 0);
        EXPECT_EQ(outstanding(), before);
    }
    allocLog().failAt = 0;
    scmDeleteShaderInstance_v7q(&f.ctx, &f.info);
}

TEST(ScmDesc, CopiedShaderOwnsItsTables) {
    OutputFixture f;
    f.use(f.ds->inputSlots, 0, 0, 5);
    ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
    f.ds->fixupCapacity = 4;  // empty but with room
    ScmClientInfo c = countingClient(SCM_CLIENT_GL);
    ScmShaderIo io{nullptr, 0, &f.info, f.ds.get(), 0};
    ScmShaderDesc d = sentinelDesc();
    ScmCreateRequest req{&c, 0, &io, 0, &d};
    auto target = std::make_unique<ScmDataStruct>();
    ScmShaderInfo targetInfo{};
    scmSetCompilerShaderInfo(&req, target.get(), &targetInfo);
    EXPECT_EQ(target->fixupCapacity, 10u);
    EXPECT_EQ(target->fixupCount, 0u);
    EXPECT_NE(target->tgsm, f.ds->tgsm);
    EXPECT_EQ(target->shaderInfo, &targetInfo);
    EXPECT_EQ(targetInfo.dataStruct, f.ds.get());
    EXPECT_EQ(d.code, targetInfo.code);
    ASSERT_NE(targetInfo.code, f.info.code);
    const std::vector<uint8_t> code(static_cast<uint8_t*>(targetInfo.code),
                                    static_cast<uint8_t*>(targetInfo.code) + 32);
    scmDeleteShaderInstance_v7q(&f.ctx, &f.info);  // the source goes
    EXPECT_EQ(std::memcmp(targetInfo.code, code.data(), 32), 0);
    EXPECT_EQ(targetInfo.inputTable.entries[0].semantic, 5u);
    scmDeleteShaderInstance_v7q(&f.ctx, &targetInfo);
    scmDeleteShader_v7q(&f.ctx, target.get());
}

TEST(ScmDesc, AFailedTableCopyNeverSharesTheSourcesBuffer) {
    for (uint64_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        OutputFixture f;
        f.use(f.ds->inputSlots, 0, 0, 5);
        ASSERT_EQ(scmCopyOutputCode(&f.ctx, f.ds.get()), SCM_OK);
        ScmClientInfo c = countingClient(SCM_CLIENT_GL);
        ScmShaderIo io{nullptr, 0, &f.info, f.ds.get(), 0};
        ScmCreateRequest req{&c, 0, &io, 0, nullptr};
        auto target = std::make_unique<ScmDataStruct>();
        ScmShaderInfo targetInfo{};
        allocLog().failAt = allocLog().calls + n;
        scmSetCompilerShaderInfo(&req, target.get(), &targetInfo);
        allocLog().failAt = 0;
        EXPECT_NE(target->tgsm, f.ds->tgsm);
        EXPECT_NE(targetInfo.code, f.info.code);
        EXPECT_NE(targetInfo.inputTable.entries, f.info.inputTable.entries);
        // Both can be released: the counting release aborts on a double free.
        scmDeleteShaderInstance_v7q(&f.ctx, &targetInfo);
        scmDeleteShader_v7q(&f.ctx, target.get());
        scmDeleteShaderInstance_v7q(&f.ctx, &f.info);
    }
}

}  // namespace
