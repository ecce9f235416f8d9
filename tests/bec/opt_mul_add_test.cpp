// Multiply-add fusion on small programs made by the test.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/opt/opt_services.h"
#include "df_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kOne = 0x3F800000;

struct Row {
    const char* name;
    std::function<void(DfProgram&)> build;
    std::vector<std::string> ir;
};

TEST(OptFuseMulAdd, MultipliesFeedingAddsBecomeMultiplyAdds) {
    auto inputs = [](DfProgram& p) {
        for (uint32_t c = 0; c < 3; ++c) p.add(EU_MOV, r(0, c), {kImm}, {c + 1});  // a, b, c
    };
    const Row rows[] = {
        {"product in source 0: fused at the add",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), r(0, 1)});  // t = a * b
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 2)});  // r = t + c
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FMAD r2.x r0.x r0.y r0.z", "FMOV r3.x r2.x"}},
        {"product in source 1",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), r(0, 1)});
             p.add(EU_FADD, r(2, 0), {r(0, 2), r(1, 0)});  // r = c + t
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FMAD r2.x r0.x r0.y r0.z", "FMOV r3.x r2.x"}},
        {"a double product and sum stay apart (the multiply-add has no double form)",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), r(0, 1)})->encodeFlags |= IR_ENCODE_DOUBLE;
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 2)})->encodeFlags |= IR_ENCODE_DOUBLE;
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FMUL r1.x r0.x r0.y", "FADD r2.x r1.x r0.z",
          "FMOV r3.x r2.x"}},
        {"a negated product negates a factor",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), r(0, 1)});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 2)})->src[0].mods = 1;  // r = -t + c
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FMAD r2.x r0.x -r0.y r0.z", "FMOV r3.x r2.x"}},
        {"a factor rewritten in between: fused at the multiply",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), r(0, 1)});
             p.add(EU_MOV, r(0, 0), {kImm}, {9});  // a changes
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 2)});
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FMAD r2.x r0.x r0.y r0.z", "MOV r0.x #0x9",
          "FMOV r3.x r2.x"}},
        {"a product read twice stays",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FMUL, r(1, 0), {r(0, 0), r(0, 1)});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 2)});
             p.add(EU_FMOV, r(3, 0), {r(1, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FMUL r1.x r0.x r0.y", "FADD r2.x r1.x r0.z",
          "FMOV r3.x r1.x"}},
        {"(x + 1) * y becomes x * y + y",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FADD, r(1, 0), {r(0, 0), kImm}, {kOne});  // t = x + 1
             p.add(EU_FMUL, r(2, 0), {r(1, 0), r(0, 1)});       // r = t * y
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FMAD r2.x r0.x r0.y r0.y", "FMOV r3.x r2.x"}},
        {"(x + 1) * y of doubles stays",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FADD, r(1, 0), {r(0, 0), kImm}, {kOne})->encodeFlags |= IR_ENCODE_DOUBLE;
             p.add(EU_FMUL, r(2, 0), {r(1, 0), r(0, 1)})->encodeFlags |= IR_ENCODE_DOUBLE;
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FADD r1.x r0.x #0x3f800000", "FMUL r2.x r1.x r0.y",
          "FMOV r3.x r2.x"}},
        {"(x - 1) * y becomes x * y - y",
         [&](DfProgram& p) {
             inputs(p);
             p.add(EU_FADD, r(1, 0), {r(0, 0), kImm}, {kOne})->src[1].mods = 1;
             p.add(EU_FMUL, r(2, 0), {r(1, 0), r(0, 1)});
             p.add(EU_FMOV, r(3, 0), {r(2, 0)});
         },
         {"MOV r0.x #0x1", "MOV r0.y #0x2", "MOV r0.z #0x3", "FMAD r2.x r0.x r0.y -r0.y", "FMOV r3.x r2.x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        optFuseMulAdd(p.ds.get());
        EXPECT_EQ(p.irLines(), row.ir);
    }
}

}  // namespace
