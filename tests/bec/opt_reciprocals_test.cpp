// Reciprocal combining on small programs made by the test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/opt/opt_services.h"
#include "df_fixture.h"

namespace {

using namespace bectest;

// x = (c * rcp(b)) * rcp(a), with the changes a row asks for.
struct Row {
    const char* name;
    bool negatedUser;     // x = y * -rcp(a)
    bool lateFeed;        // a is computed after y
    uint32_t extraUsers;  // further multiplies by rcp(a)
    std::vector<std::string> ir;
};

void buildProgram(DfProgram& p, const Row& row) {
    if (!row.lateFeed) p.add(EU_MOV, r(0, 0), {kImm}, {2});       // a
    p.add(EU_MOV, r(0, 1), {kImm}, {3});                          // b
    p.add(EU_MOV, r(0, 2), {kImm}, {5});                          // c
    p.add(EU_RCP, r(1, 0), {r(0, 1)});                            // t2 = 1/b
    p.add(EU_FMUL, r(2, 0), {r(0, 2), r(1, 0)});                  // y = c * t2
    if (row.lateFeed) p.add(EU_MOV, r(0, 0), {kImm}, {2});        // a
    p.add(EU_RCP, r(1, 1), {r(0, 0)});                            // t1 = 1/a
    IrInstr* user = p.add(EU_FMUL, r(3, 0), {r(2, 0), r(1, 1)});  // x = y * t1
    if (row.negatedUser) user->src[1].mods = 1;
    for (uint32_t k = 0; k < row.extraUsers; ++k) p.add(EU_FMUL, r(5 + k, 0), {r(2, 0), r(1, 1)});
    p.add(EU_FMOV, r(4, 0), {r(3, 0)});
}

TEST(OptCombineReciprocals, OneReciprocalOfTheProduct) {
    const Row rows[] = {
        {"the two reciprocals become one",
         false,
         false,
         0,
         {
             "MOV r0.x #0x2",
             "MOV r0.y #0x3",
             "MOV r0.z #0x5",
             "FMUL t0.x r0.y r0.x",  // b * a
             "RCP r1.x t0.x",        // in t2's place
             "FMUL r3.x r0.z r1.x",  // y's multiply writes x
             "FMOV r4.x r3.x",
         }},
        {"a negated user passes its sign on",
         true,
         false,
         0,
         {
             "MOV r0.x #0x2",
             "MOV r0.y #0x3",
             "MOV r0.z #0x5",
             "FMUL t0.x r0.y r0.x",
             "RCP r1.x t0.x",
             "FMUL r3.x r0.z -r1.x",
             "FMOV r4.x r3.x",
         }},
        {"a value computed after the insertion point stops it",
         false,
         true,
         0,
         {
             "MOV r0.y #0x3",
             "MOV r0.z #0x5",
             "RCP r1.x r0.y",
             "FMUL r2.x r0.z r1.x",
             "MOV r0.x #0x2",
             "RCP r1.y r0.x",
             "FMUL r3.x r2.x r1.y",
             "FMOV r4.x r3.x",
         }},
        {"four users are too many",
         false,
         false,
         3,
         {
             "MOV r0.x #0x2",
             "MOV r0.y #0x3",
             "MOV r0.z #0x5",
             "RCP r1.x r0.y",
             "FMUL r2.x r0.z r1.x",
             "RCP r1.y r0.x",
             "FMUL r3.x r2.x r1.y",
             "FMUL r5.x r2.x r1.y",
             "FMUL r6.x r2.x r1.y",
             "FMUL r7.x r2.x r1.y",
             "FMOV r4.x r3.x",
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        buildProgram(p, row);
        ASSERT_EQ(p.form(), SCM_OK);
        optCombineReciprocals(p.ds.get());
        EXPECT_EQ(p.prog().lowerOutOfMemory, 0);
        EXPECT_EQ(p.irLines(), row.ir);
    }
}

// A chain build past the group limit is a refusal, not a lack of memory:
// the passes that report nothing pass it to the pipeline unchanged.
TEST(OptCombineReciprocals, GroupLimitRefusalReachesThePipeline) {
    const struct {
        const char* name;
        void (*run)(ScmDataStruct*);
    } passes[] = {
        {"reciprocal combining", [](ScmDataStruct* ds) { optCombineReciprocals(ds); }},
        {"compare-of-compare folding",
         [](ScmDataStruct* ds) {
             ds->optionFlags = 1ull << 46;
             optFoldCompareOfCompare(ds);
         }},
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.name);
        DfProgram p;
        for (uint32_t k = 0; k < 2; ++k) {
            IrInstr* i = p.add(EU_FMUL, r(k, 0), {kImm, kImm}, {1, 2});
            i->repeat = 1;  // a grouped write of two components
            i->dstFlags = 1 << 3;
        }
        ASSERT_EQ(p.form(), SCM_OK);
        p.prog().nextGroup = 0xFFFF;  // the second write would need group 65536
        pass.run(p.ds.get());
        EXPECT_EQ(lowerPassStatus(&p.prog()), SCM_E_INVALIDARG);
    }
}

}  // namespace
