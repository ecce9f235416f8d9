// Inputs and system values of geometry, hull, domain and compute programs,
// loaded where an instruction reads them: IL instructions built by hand run
// through the walk's steps, the IR they leave compared line by line.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/scm_data_struct.h"
#include "ir_text.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kGs40 = 0xFFFD0400, kDs50 = 0xFFFB0500, kCs50 = 0xFFFA0500, kVs40 = 0xFFFE0400;
constexpr uint32_t kMov = 182;  // model 4/5 mov

std::vector<std::string> run(Bench& b, IlInstr i) {
    EXPECT_EQ(b.run(i), 1);
    return irTexts(b.ir(), b.ds.get());
}

TEST(IltInputLoads, InputsAndSystemValuesByStage) {
    struct Case {
        const char* name;
        uint32_t version;
        IlSource source;
        std::function<void(Bench&)> setUp;
        std::vector<std::string> ir;
    };
    IlSource vertexRelative = src(ILT_INPUT, 2, 0xE4);
    vertexRelative.flags = 0x06;  // first index (the vertex) relative
    vertexRelative.relOffset = 1;
    const Case cases[] = {
        {"a geometry input of a fixed vertex: ILD, the vertex in the immediate",
         kGs40,
         [] {
             IlSource s = src(ILT_INPUT, 3, 0x55);  // v[2][3].y
             s.relOffset = 2;
             return s;
         }(),
         [](Bench& b) { b.ds->inputSlots.slots[3][0].flags = b.ds->inputSlots.slots[3][1].flags = 0x08; },
         {"ILD t0.x a3 #0x1002 ?p2048.x",  // x and y declared: two components, guarded
          "MOV r0.x t0.y", "MOV r0.y t0.y", "MOV r0.z t0.y", "MOV r0.w t0.y"}},
        {"a geometry input of a run-time vertex: ILD_IV with the index plus its offset",
         kGs40,
         vertexRelative,
         [](Bench& b) { b.ds->inputSlots.slots[2][0].flags = 0x08; },
         {"IADDI t1.x r5.y #0x1",                // the vertex index operand r5.y plus 1
          "ILD_IV t0.x a2 t1.x #0x10 ?p2048.x",  // all four components read
          "MOV r0.x t0.x", "MOV r0.y t0.y", "MOV r0.z t0.z", "MOV r0.w t0.w"}},
        {"the primitive id",
         kGs40,
         src(45, 0, 0x00),
         {},
         {"ILD_SGV t0.x T7:2 #0x1000", "MOV r0.x t0.x", "MOV r0.y t0.x", "MOV r0.z t0.x", "MOV r0.w t0.x"}},
        {"compute group id: three components, nothing added",
         kCs50,
         src(80, 0, 0xA4),
         {},
         {"ILD_SGV t0.x T7:0 #0x1000", "MOV r0.x t0.x", "MOV r0.y t0.y", "MOV r0.z t0.z", "MOV r0.w t0.z"}},
        {"compute thread id without a lane layout: the id in the group loaded and added to x, y and z",
         kCs50,
         src(79, 0, 0x00),
         [](Bench& b) { b.ds->groupMode = 0; },
         {"ILD_SGV t0.x T7:4 #0x1000", "ILD_SGV t1.x T7:1 #0x1000", "IADD t0.x t0.x t1.x", "IADD t0.y t0.y t1.y",
          "IADD t0.z t0.z t1.z", "MOV r0.x t0.x", "MOV r0.y t0.x", "MOV r0.z t0.x", "MOV r0.w t0.x"}},
        {"the domain point of a quad domain: fixed point converted, z read as 0",
         kDs50,
         src(75, 0, 0xA4),
         {},
         {"ILD_SGV t0.x T7:3 #0x1000", "FXTFP t0.x t0.x #0x450", "FXTFP t0.y t0.y #0x450", "MOVIMM t0.z #0x0",
          "MOV r0.x t0.x", "MOV r0.y t0.y", "MOV r0.z t0.z", "MOV r0.w t0.z"}},
        {"the control-point count of a domain program is an immediate",
         kDs50,
         src(94, 0, 0x00),
         [](Bench& b) { b.ds->shaderProps[2] = 3; },
         {"MOVIMM t0.x #0x3", "MOV r0.x t0.x", "MOV r0.y t0.x", "MOV r0.z t0.x", "MOV r0.w t0.x"}},
        {"a vertex program's input is read from its prologue register", kVs40, src(ILT_INPUT, 0, 0xE4), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(c.version);
        if (c.setUp) c.setUp(b);
        IlInstr i = b.il(kMov);
        i.ilOperandMask = 0x9;
        i.ilDst[0] = dst(ILT_TEMP, 0);
        i.ilSrc[0] = c.source;
        i.ilSrc[10] = src(ILT_TEMP, 5, 0x55);  // the vertex index operand
        const std::vector<std::string> ir = run(b, i);
        if (c.ir.empty()) {
            EXPECT_EQ(ir.size(), 4u);
            for (const std::string& line : ir) EXPECT_EQ(line.find("ILD"), std::string::npos) << line;
        } else {
            EXPECT_EQ(ir, c.ir);
        }
    }
}

}  // namespace
