// Streams made by a public tool (the d3dcompiler of Debian's wine; sources,
// tool and command in tests/bec/streams/) translate into the expected IR, or
// into the expected IL where their translation is not there yet.
#include "platform/testsupport/build_paths.h"
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/ir/prg_constants.h"
#include "il_text.h"
#include "ir_text.h"
#include "translate_fixture.h"

extern "C" uint32_t scmCreateShaderObject(ScmCreateRequest*);

namespace {

using namespace bectest;

std::vector<uint32_t> stream(const char* name) {
    std::ifstream f(std::string(VANTA_SOURCE_DIR) + "/tests/bec/streams/" + name + ".bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

struct Row {
    const char* name;
    std::vector<std::string> ir;
};

// Each stream translates, and its instructions between the input loads and
// the output writes are the row's.
template <size_t N>
void expectRows(const Row (&rows)[N]) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Translated t(stream(r.name));
        ASSERT_EQ(t.status, SCM_OK);
        EXPECT_EQ(irTexts(t.body(), t.ds.get()), r.ir);
    }
}

TEST(IltRealStreams, ArithmeticProgramsBecomeTheExpectedIr) {
    const Row rows[] = {
        {"vs11_arithmetic",
         {
             "MOV r0.x c0",
             "MOV r0.y c1",
             "MOV r0.z c2",
             "MOV r0.w c3",
             "FADD r1.x r0.x c4",
             "FADD r1.y r0.y c5",
             "FADD r1.z r0.z c6",
             "FADD r1.w r0.w c7",
             "FADD r2.x r1.x -c8",
             "FADD r2.y r1.y -c9",
             "FMUL r3.x r1.x r2.x",
             "FMUL r3.y r1.y r2.y",
             "FMUL r3.z r1.z r2.z",
             "FMUL r3.w r1.w r2.w",
             "FMAD r4.x r3.x r0.x r1.x",
             "FMIN r5.x r4.x r3.y",
             "FMAX r5.y r4.x r3.y",
             "RCP r6.x r5.x",
             "FMAX t1.y r5.y -r5.y",
             "RSQ t0.x t1.y",
             "MOV r6.y t0.x",
             "FRC r7.x r6.x",
             "FRC r7.y r6.y",
             "MOVIMM r8.x #0x3f800000",
             "FMUL r8.y r6.y r7.y",
             "MOV r8.z r6.z",
             "MOV r8.w r7.w",
             "FPTFX r12136.x r7.x #0xc7c0",
             "IADDI t2.x r12136.x #0x4",
             "IADDI t2.y r12136.x #0x4",
             "IADDI t2.z r12136.x #0x4",
             "IADDI t2.w r12136.x #0x4",
             "FADD r9.x cr[t2.x] r8.x",
             "FADD r9.y cr[t2.y] r8.y",
             "FADD r9.z cr[t2.z] r8.z",
             "FADD r9.w cr[t2.w] r8.w",
             "MOV o0.x r9.x",
             "MOV o0.y r9.y",
             "MOV o0.z r9.z",
             "MOV o0.w r9.w",
             "MOV o3.x r3.x",
             "MOV o3.y r3.y",
             "MOV o3.z r3.z",
             "MOV o3.w r3.w",
         }},
        {"vs20_arithmetic",
         {
             "FPTFX r12136.x c0 #0x7c0",
             "IADDI t0.x r12136.x #0x2",
             "IADDI t0.y r12136.x #0x2",
             "IADDI t0.z r12136.x #0x2",
             "IADDI t0.w r12136.x #0x2",
             "FADD r0.x cr[t0.x] #0x3f800000",
             "FADD r0.y cr[t0.y] #0x3f000000",
             "FADD r0.z cr[t0.z] #0xc0000000",
             "FADD r0.w cr[t0.w] #0x40800000",
             "FMAX t1.x r0.x -r0.x",
             "FMAX t1.y r0.y -r0.y",
             "FMAX t1.z r0.z -r0.z",
             "FMAX t1.w r0.w -r0.w",
             "FMOV r1.x t1.x",
             "FMOV r1.y t1.y",
             "FMOV r1.z t1.z",
             "FMOV r1.w t1.w",
             "FADD t2.x -#0xbf800000 c4",
             "FADD t2.y -#0xbf000000 c5",
             "FADD t2.z -#0x40000000 c6",
             "FADD t2.w -#0xc0800000 c7",
             "FMAD r2.x t2.x r1.x #0xbf800000",
             "FMAD r2.y t2.y r1.y #0xbf000000",
             "FMAD r2.z t2.z r1.z #0x40000000",
             "FMAD r2.w t2.w r1.w #0xc0800000",
             "MOVIMM r3.x #0xbf800000",
             "MOVIMM r3.y #0xbf000000",
             "MOVIMM r3.z #0x40000000",
             "MOVIMM r3.w #0xc0800000",
             "MOV o0.x r2.x",
             "MOV o0.y r2.y",
             "MOV o0.z r2.z",
             "MOV o0.w r2.w",
         }},
        {"ps20_arithmetic",
         {
             "MOV r0.x c0",
             "MOV r0.y c1",
             "MOV r0.z c2",
             "MOV r0.w c3",
             "FMUL r1.x r0.x #0x3e800000",
             "FMUL r1.y r0.y #0x3f000000",
             "FMUL r1.z r0.z #0x3f800000",
             "FMUL r1.w r0.w #0x40000000",
             "FADD t0.x -c8 c4",
             "FADD t0.y -c9 c5",
             "FADD t0.z -c10 c6",
             "FADD t0.w -c11 c7",
             "FMAD r2.x t0.x r1.x c8",
             "FMAD r2.y t0.y r1.y c9",
             "FMAD r2.z t0.z r1.z c10",
             "FMAD r2.w t0.w r1.w c11",
             "RCP r3.x r2.x",
             "FMAX t2.y r2.y -r2.y",
             "RSQ t1.x t2.y",
             "MOV r3.y t1.x",
             "FMAD r4.x r3.x #0x3e800000 r1.x",
             "FMAD r4.y r3.x #0x3f000000 r1.y",
             "FMAD r4.z r3.y #0x3f800000 r1.z",
             "FMAD r4.w r3.y #0x40000000 r1.w",
             "MOV o0.x r4.x",
             "MOV o0.y r4.y",
             "MOV o0.z r4.z",
             "MOV o0.w r4.w",
         }},
        {"vs40_arithmetic",
         {
             "MOV r0.x i1.x",       "MOV r0.y i1.y",       "MOV r0.z i1.z",       "MOV r0.w i1.w",
             "MOV r1.x i0.x",       "MOV r1.y i0.y",       "MOV r1.z i0.z",       "MOV r1.w i0.w",
             "FMUL r2.x r1.x r0.x", "FMUL r2.y r1.y r0.y", "FMUL r2.z r1.z r0.z", "FMUL r2.w r1.w r0.w",
             "RCP t0.x r0.x",       "RCP t0.y r0.y",       "RCP t0.z r0.z",       "RCP t0.w r0.w",
             "FMUL r1.x r1.x t0.x", "FMUL r1.y r1.y t0.y", "FMUL r1.z r1.z t0.z", "FMUL r1.w r1.w t0.w",
             "FMOV r1.x -r1.x",     "FMOV r1.y -r1.y",     "FMOV r1.z -r1.z",     "FMOV r1.w -r1.w",
             "FADD r1.x r2.x r1.x", "FADD r1.y r2.y r1.y", "FADD r1.z r2.z r1.z", "FADD r1.w r2.w r1.w",
             "FADD r0.x r1.x r0.x", "FADD r0.y r1.y r0.y", "FADD r0.z r1.z r0.z", "FADD r0.w r1.w r0.w",
             "MOV o0.x r0.x",       "MOV o0.y r0.y",       "MOV o0.z r0.z",       "MOV o0.w r0.w",
         }},
        {"ps40_arithmetic",
         {
             // Perspective inputs: each load is scaled by 1 / w of input slot 48.
             "RCP t1.x i48.w",      "FMUL i0.x i0.x t1.x", "FMUL i0.y i0.y t1.x", "FMUL i0.z i0.z t1.x",
             "FMUL i0.w i0.w t1.x", "FMUL i1.x i1.x t1.x", "FMUL i1.y i1.y t1.x", "FMUL i1.z i1.z t1.x",
             "FMUL i1.w i1.w t1.x", "MOV r0.x i1.x",       "MOV r0.y i1.y",       "MOV r0.z i1.z",
             "MOV r0.w i1.w",       "MOV r1.x i0.x",       "MOV r1.y i0.y",       "MOV r1.z i0.z",
             "MOV r1.w i0.w",       "FMUL r2.x r1.x r0.x", "FMUL r2.y r1.y r0.y", "FMUL r2.z r1.z r0.z",
             "FMUL r2.w r1.w r0.w", "RCP t0.x r0.x",       "RCP t0.y r0.y",       "RCP t0.z r0.z",
             "RCP t0.w r0.w",       "FMUL r1.x r1.x t0.x", "FMUL r1.y r1.y t0.y", "FMUL r1.z r1.z t0.z",
             "FMUL r1.w r1.w t0.w", "FADD r1.x r2.x r1.x", "FADD r1.y r2.y r1.y", "FADD r1.z r2.z r1.z",
             "FADD r1.w r2.w r1.w", "FMOV r0.x -r0.x",     "FMOV r0.y -r0.y",     "FMOV r0.z -r0.z",
             "FMOV r0.w -r0.w",     "FADD r0.x r1.x r0.x", "FADD r0.y r1.y r0.y", "FADD r0.z r1.z r0.z",
             "FADD r0.w r1.w r0.w", "MOV o0.x r0.x",       "MOV o0.y r0.y",       "MOV o0.z r0.z",
             "MOV o0.w r0.w",
         }},
        {"ps11_arithmetic",
         {
             // Model 1.1 colours: constants of a def read as immediates, the rest from the constant file.
             "RCP t0.x i48.w",
             "FMUL i0.x i0.x t0.x",
             "FMUL i0.y i0.y t0.x",
             "FMUL i0.z i0.z t0.x",
             "FMUL i0.w i0.w t0.x",
             "FMUL i1.x i1.x t0.x",
             "FMUL i1.y i1.y t0.x",
             "FMUL i1.z i1.z t0.x",
             "FMUL i1.w i1.w t0.x",
             "FMUL r0.x i0.x #0x3f000000",
             "FMUL r0.y i0.y #0x3e800000",
             "FMUL r0.z i0.z #0x3f800000",
             "FMUL r0.w i0.w #0x0",
             "FADD r1.x r0.x i1.x",
             "FADD r1.y r0.y i1.y",
             "FADD r1.z r0.z i1.z",
             "FADD r1.w r0.w i1.w",
             "FMAD r0.x r1.x c4 i0.x",
             "FMAD r0.y r1.y c5 i0.y",
             "FMAD r0.z r1.z c6 i0.z",
             "FMAD r0.w r1.w c7 i0.w",
             "MOV o0.x r0.x",
             "MOV o0.y r0.y",
             "MOV o0.z r0.z",
             "MOV o0.w r0.w",
         }},
        {"ps30_arithmetic",
         {
             // Model 3.0: two perspective inputs, a reciprocal of w and a clamp to 1.
             "RCP t0.x i48.w",
             "RCP t1.x i50.w",
             "FMUL i0.x i0.x t1.x",
             "FMUL i0.y i0.y t1.x",
             "FMUL i0.z i0.z t1.x",
             "FMUL i0.w i0.w t1.x",
             "FMUL i1.x i1.x t0.x",
             "FMUL i1.y i1.y t0.x",
             "FMUL i1.z i1.z t0.x",
             "FMUL i1.w i1.w t0.x",
             "FMUL r0.x i0.x #0x3f000000",
             "FMUL r0.y i0.y #0x40000000",
             "FMUL r0.z i0.z #0x3f800000",
             "FMUL r0.w i0.w #0x0",
             "FMAD r1.x i1.x #0x40000000 r0.x",
             "FMAD r1.y i1.y #0x40000000 r0.y",
             "FMAD r1.z i1.z #0x40000000 r0.z",
             "FMAD r1.w i1.w #0x40000000 r0.w",
             "RCP r2.x r1.w",
             "FMUL r1.x r1.x r2.x",
             "FMUL r1.y r1.y r2.x",
             "FMUL r1.z r1.z r2.x",
             "FMIN r1.x r1.x #0x3f800000",
             "FMIN r1.y r1.y #0x3f800000",
             "FMIN r1.z r1.z #0x3f800000",
             "FMIN r1.w r1.w #0x3f800000",
             "MOV o0.x r1.x",
             "MOV o0.y r1.y",
             "MOV o0.z r1.z",
             "MOV o0.w r1.w",
         }},
        {"vs30_arithmetic",
         {
             // Model 3.0: dp4 rows into the position, nrm through rsq of |dot|, a scale and bias.
             "FMUL o0.x i0.x c0",
             "FMAD o0.x i0.y c1 o0.x",
             "FMAD o0.x i0.z c2 o0.x",
             "FMAD o0.x i0.w c3 o0.x",
             "FMUL t0.x i0.x c4",
             "FMAD t0.x i0.y c5 t0.x",
             "FMAD t0.x i0.z c6 t0.x",
             "FMAD t0.x i0.w c7 t0.x",
             "MOV o0.y t0.x",
             "FMUL t1.x i0.x c8",
             "FMAD t1.x i0.y c9 t1.x",
             "FMAD t1.x i0.z c10 t1.x",
             "FMAD t1.x i0.w c11 t1.x",
             "MOV o0.z t1.x",
             "FMUL t2.x i0.x c12",
             "FMAD t2.x i0.y c13 t2.x",
             "FMAD t2.x i0.z c14 t2.x",
             "FMAD t2.x i0.w c15 t2.x",
             "MOV o0.w t2.x",
             "FMUL t3.x i1.x i1.x",
             "FMAD t3.x i1.y i1.y t3.x",
             "FMAD t3.x i1.z i1.z t3.x",
             "FMAX t5.x t3.x -t3.x",
             "RSQ t4.x t5.x",
             "MOV t3.x t4.x",
             "FMUL r0.x i1.x t3.x",
             "FMUL r0.y i1.y t3.x",
             "FMUL r0.z i1.z t3.x",
             "FMAX r0.w r0.z #0x0",
             "FMAD o1.x r0.x #0x3f000000 #0x3f000000",
             "FMAD o1.y r0.y #0x3f000000 #0x3f000000",
             "FMAD o1.z r0.z #0x3f000000 #0x3f000000",
             "FMAD o1.w r0.w #0x3f000000 #0x3f000000",
         }},
        {"ps50_arithmetic",
         {
             // Model 5: the compiler builds float4(t, 0.5, 1.0) one indexed component at a time.
             "RCP t1.x i48.w",          "FMUL i0.x i0.x t1.x",     "FMUL i0.y i0.y t1.x",
             "FMUL i0.z i0.z t1.x",     "FMUL i0.w i0.w t1.x",     "FMUL i1.x i1.x t1.x",
             "FMUL i1.y i1.y t1.x",     "MOV r0.x i1.x",           "MOV r0.y i1.y",
             "MOV r1.x i0.x",           "MOV r1.y i0.y",           "MOV r1.z i0.z",
             "MOV r1.w i0.w",           "FMUL t0.x r0.x r0.x",     "FMAD t0.x r0.y r0.y t0.x",
             "MOV r0.z t0.x",           "MOV r2.x r0.z",           "MOV r2.y r0.z",
             "MOV r2.z r0.z",           "MOV r2.w r0.z",           "FMUL r1.x r1.x r2.x",
             "FMUL r1.y r1.y r2.y",     "FMUL r1.z r1.z r2.z",     "FMUL r1.w r1.w r2.w",
             "MOVIMM r0.z #0x3f000000", "MOVIMM r0.w #0x3f800000", "MOV r2.x r0.x",
             "MOVIMM r2.y #0x0",        "MOV r2.x r2.x",           "MOV r0.x r0.y",
             "MOVIMM r0.y #0x1",        "MOV r2.y r0.x",           "MOVIMM r0.x #0x2",
             "MOV r2.z r0.z",           "MOVIMM r0.x #0x3",        "MOV r2.w r0.w",
             "MOV r0.x r2.x",           "MOV r0.y r2.y",           "MOV r0.z r2.z",
             "MOV r0.w r2.w",           "MOVIMM r2.x #0x3e800000", "MOVIMM r2.y #0x3e800000",
             "MOVIMM r2.z #0x3e800000", "MOVIMM r2.w #0x3e800000", "FMUL r0.x r0.x r2.x",
             "FMUL r0.y r0.y r2.y",     "FMUL r0.z r0.z r2.z",     "FMUL r0.w r0.w r2.w",
             "FADD r0.x r1.x r0.x",     "FADD r0.y r1.y r0.y",     "FADD r0.z r1.z r0.z",
             "FADD r0.w r1.w r0.w",     "MOV o0.x r0.x",           "MOV o0.y r0.y",
             "MOV o0.z r0.z",           "MOV o0.w r0.w",
         }},
        {"vs50_transform",
         {
             // Model 5: a matrix from a constant buffer, each row loaded whole.
             "MOV r0.x i1.x",       "MOV r0.y i1.y",       "MOV r0.z i1.z",       "MOV r0.w i1.w",
             "MOV r1.x i0.x",       "MOV r1.y i0.y",       "MOV r1.z i0.z",       "MOV r1.w i0.w",
             "MOV r2.x c4",         "MOV r2.y c4",         "MOV r2.z c4",         "MOV r2.w c4",
             "MOVIMM r3.x #0x0",    "MOV r3.x c0",         "MOV r3.y c0",         "MOV r3.z c0",
             "MOV r3.w c0",         "MOVIMM r4.x #0x4",    "MOV r4.x c1",         "MOV r4.y c1",
             "MOV r4.z c1",         "MOV r4.w c1",         "MOVIMM r5.x #0x8",    "MOV r5.x c2",
             "MOV r5.y c2",         "MOV r5.z c2",         "MOV r5.w c2",         "MOVIMM r6.x #0xc",
             "MOV r6.x c3",         "MOV r6.y c3",         "MOV r6.z c3",         "MOV r6.w c3",
             "MOV r7.x r1.x",       "MOV r7.y r1.y",       "MOV r7.z r1.z",       "MOV r1.x r1.w",
             "MOV r1.y r3.x",       "FMUL r1.y r1.y r7.x", "MOV r1.z r4.x",       "FMUL r1.z r1.z r7.y",
             "FADD r1.y r1.y r1.z", "MOV r1.z r5.x",       "FMUL r1.z r1.z r7.z", "FADD r1.y r1.y r1.z",
             "MOV r1.z r6.x",       "FMUL r1.z r1.z r1.x", "FADD r1.y r1.y r1.z", "MOV r1.z r3.y",
             "FMUL r1.z r1.z r7.x", "MOV r1.w r4.y",       "FMUL r1.w r1.w r7.y", "FADD r1.z r1.z r1.w",
             "MOV r1.w r5.y",       "FMUL r1.w r1.w r7.z", "FADD r1.z r1.z r1.w", "MOV r1.w r6.y",
             "FMUL r1.w r1.w r1.x", "FADD r1.z r1.z r1.w", "MOV r1.w r3.z",       "FMUL r1.w r1.w r7.x",
             "MOV r7.w r4.z",       "FMUL r7.w r7.w r7.y", "FADD r1.w r1.w r7.w", "MOV r7.w r5.z",
             "FMUL r7.w r7.w r7.z", "FADD r1.w r1.w r7.w", "MOV r7.w r6.z",       "FMUL r7.w r7.w r1.x",
             "FADD r1.w r1.w r7.w", "MOV r3.x r3.w",       "FMUL r3.x r3.x r7.x", "MOV r3.y r4.w",
             "FMUL r3.y r3.y r7.y", "FADD r3.x r3.x r3.y", "MOV r3.y r5.w",       "FMUL r3.y r3.y r7.z",
             "FADD r3.x r3.x r3.y", "MOV r3.y r6.w",       "FMUL r1.x r3.y r1.x", "FADD r1.x r3.x r1.x",
             "MOVIMM r3.x #0x0",    "MOV r3.x r1.y",       "MOVIMM r1.y #0x1",    "MOV r3.y r1.z",
             "MOVIMM r1.y #0x2",    "MOV r3.z r1.w",       "MOVIMM r1.y #0x3",    "MOV r3.w r1.x",
             "MOV r1.x r3.x",       "MOV r1.y r3.y",       "MOV r1.z r3.z",       "MOV r1.w r3.w",
             "FMUL r0.x r0.x r2.x", "FMUL r0.y r0.y r2.y", "FMUL r0.z r0.z r2.z", "FMUL r0.w r0.w r2.w",
             "MOV o0.x r1.x",       "MOV o0.y r1.y",       "MOV o0.z r1.z",       "MOV o0.w r1.w",
             "MOV o1.x r0.x",       "MOV o1.y r0.y",       "MOV o1.z r0.z",       "MOV o1.w r0.w",
         }},
    };
    expectRows(rows);
}

TEST(IltRealStreams, TransformsMatricesRelativeConstantsAndDefinitions) {
    const Row rows[] = {
        // dcl, four dp4 into the position, colour passed through
        {"vs20_transform",
         {
             "FMUL o0.x i0.x c0",       "FMAD o0.x i0.y c1 o0.x",  "FMAD o0.x i0.z c2 o0.x", "FMAD o0.x i0.w c3 o0.x",
             "FMUL t0.x i0.x c4",       "FMAD t0.x i0.y c5 t0.x",  "FMAD t0.x i0.z c6 t0.x", "FMAD t0.x i0.w c7 t0.x",
             "MOV o0.y t0.x",           "FMUL t1.x i0.x c8",       "FMAD t1.x i0.y c9 t1.x", "FMAD t1.x i0.z c10 t1.x",
             "FMAD t1.x i0.w c11 t1.x", "MOV o0.z t1.x",           "FMUL t2.x i0.x c12",     "FMAD t2.x i0.y c13 t2.x",
             "FMAD t2.x i0.z c14 t2.x", "FMAD t2.x i0.w c15 t2.x", "MOV o0.w t2.x",          "MOV o3.x i1.x",
             "MOV o3.y i1.y",           "MOV o3.z i1.z",           "MOV o3.w i1.w",
         }},
        // mov a0.x, r0.x: c[a0.x + 4] read through the address in a temporary
        {"vs11_relative",
         {
             "MOV r0.x i1.x",
             "MOV r0.y i1.y",
             "MOV r0.z i1.z",
             "MOV r0.w i1.w",
             "FPTFX r12136.x r0.x #0xc7c0",
             "IADDI t0.x r12136.x #0x4",
             "IADDI t0.y r12136.x #0x4",
             "IADDI t0.z r12136.x #0x4",
             "IADDI t0.w r12136.x #0x4",
             "FADD r1.x i0.x cr[t0.x]",
             "FADD r1.y i0.y cr[t0.y]",
             "FADD r1.z i0.z cr[t0.z]",
             "FADD r1.w i0.w cr[t0.w]",
             "MOV o0.x r1.x",
             "MOV o0.y r1.y",
             "MOV o0.z r1.z",
             "MOV o0.w r1.w",
         }},
        // m4x4 as four dot products; crs v1, c4 component by component
        {"vs20_matrix_cross",
         {
             "FMUL o0.x i0.x c0",
             "FMAD o0.x i0.y c1 o0.x",
             "FMAD o0.x i0.z c2 o0.x",
             "FMAD o0.x i0.w c3 o0.x",
             "FMUL t0.x i0.x c4",
             "FMAD t0.x i0.y c5 t0.x",
             "FMAD t0.x i0.z c6 t0.x",
             "FMAD t0.x i0.w c7 t0.x",
             "MOV o0.y t0.x",
             "FMUL t1.x i0.x c8",
             "FMAD t1.x i0.y c9 t1.x",
             "FMAD t1.x i0.z c10 t1.x",
             "FMAD t1.x i0.w c11 t1.x",
             "MOV o0.z t1.x",
             "FMUL t2.x i0.x c12",
             "FMAD t2.x i0.y c13 t2.x",
             "FMAD t2.x i0.z c14 t2.x",
             "FMAD t2.x i0.w c15 t2.x",
             "MOV o0.w t2.x",
             "FMUL r0.x i1.y c18",
             "FMUL r0.y i1.z c16",
             "FMUL r0.z i1.x c17",
             "FMAD r0.x -i1.z c17 r0.x",
             "FMAD r0.y -i1.x c18 r0.y",
             "FMAD r0.z -i1.y c16 r0.z",
             "MOV o3.x r0.x",
             "MOV o3.y r0.y",
             "MOV o3.z r0.z",
             "MOV o3.w c23",
         }},
        // def c0 2.0, -3.0, 0.5, 1.0 clamps to 1, -1, 0.5, 1; c1 stays; both become immediates
        {"ps14_def",
         {
             "FADD r0.x #0x3f800000 #0x3e800000",
             "FADD r0.y #0xbf800000 #0x3f000000",
             "FADD r0.z #0x3f000000 #0x3f400000",
             "FADD r0.w #0x3f800000 #0xbf000000",
             "MOV o0.x r0.x",
             "MOV o0.y r0.y",
             "MOV o0.z r0.z",
             "MOV o0.w r0.w",
         }},
    };
    expectRows(rows);
}

// cbuffer of four rows; dcl_input v0, v1; dcl_output_siv o0, position;
// dcl_output o1; r5-r2 = the rows, each dp4 of the position with a row into
// .x of its row's register, gathered into r5, then o0 = r5 and o1 = the colour.
TEST(IltRealStreams, Vs40TransformFromDeclarationsToPlacedConstantsAndWrites) {
    // The GL driver asks for a budget: 64 constant registers.
    Translated t(stream("vs40_transform"), {}, 0, 64u << 15);
    ASSERT_EQ(t.status, SCM_OK);
    const ScmDataStruct& ds = *t.ds;
    struct Slot {
        const ScmSlotTable* table;
        uint32_t slot, semantic, index;
    };
    // Declared (3), interpolated (4) and used (0); no mode, so no perspective.
    for (const Slot& s : {Slot{&ds.inputSlots, 0, 27, 0}, Slot{&ds.inputSlots, 1, 27, 1},
                          Slot{&ds.outputSlots, 0, 0, 0}, Slot{&ds.outputSlots, 1, 27, 1}})
        for (const ScmSlotEntry& e : s.table->slots[s.slot]) {
            EXPECT_EQ(e.flags, 0x19) << s.slot;
            EXPECT_EQ(e.semantic, s.semantic) << s.slot;
            EXPECT_EQ(e.semanticIndex, s.index) << s.slot;
        }
    EXPECT_EQ(ds.inputSlots.slots[1][2].reg, 0xC6006u);
    EXPECT_EQ(ds.inputSlots.slotCount, 2u);
    EXPECT_EQ(ds.outputSlots.slotCount, 2u);
    EXPECT_EQ(ds.constBuffers[0].size, 16u);
    EXPECT_EQ(ds.program->tempCount, 6u);

    ASSERT_EQ(formAndLinkBlocks(t.ds.get()), SCM_OK);
    ASSERT_EQ(prgRemapConstantOperands(t.ds.get()), SCM_OK);
    ASSERT_EQ(prgSpillConstantOperands(t.ds.get()), SCM_OK);
    // cb0 at component 0 of the constant file, nothing spilled.
    EXPECT_EQ(ds.constBuffers[0].start, 0u);
    EXPECT_EQ(ds.constTotal, 16u);
    EXPECT_EQ(ds.constComponentMap[0], 0xFFFFu);
    EXPECT_EQ(ds.program->spillLoads, 0u);
    // The input prologue; mov r0, v1 and mov r1, v0; the rows from cb0[3]
    // down to cb0[0] at their places in the constant file; each dp4 writes a
    // register it reads, so its sum goes through a temporary and is moved into
    // .x, then into r5; mov r1, r5; mov o0, r1; mov o1, r0; the writes, the
    // position's slot first, the last one ending the program.
    const std::vector<std::string> ir = {
        "ILD i0.x a0",
        "ILD i0.y a1",
        "ILD i0.z a2",
        "ILD i0.w a3",
        "ILD i1.x a4",
        "ILD i1.y a5",
        "ILD i1.z a6",
        "ILD i1.w a7",
        "MOV r0.x i1.x",
        "MOV r0.y i1.y",
        "MOV r0.z i1.z",
        "MOV r0.w i1.w",
        "MOV r1.x i0.x",
        "MOV r1.y i0.y",
        "MOV r1.z i0.z",
        "MOV r1.w i0.w",
        "MOV r2.x C[12]",
        "MOV r2.y C[13]",
        "MOV r2.z C[14]",
        "MOV r2.w C[15]",
        "MOV r3.x C[8]",
        "MOV r3.y C[9]",
        "MOV r3.z C[10]",
        "MOV r3.w C[11]",
        "MOV r4.x C[4]",
        "MOV r4.y C[5]",
        "MOV r4.z C[6]",
        "MOV r4.w C[7]",
        "MOV r5.x C[0]",
        "MOV r5.y C[1]",
        "MOV r5.z C[2]",
        "MOV r5.w C[3]",
        "FMUL t0.x r1.x r5.x",
        "FMAD t0.x r1.y r5.y t0.x",
        "FMAD t0.x r1.z r5.z t0.x",
        "FMAD t0.x r1.w r5.w t0.x",
        "MOV r5.x t0.x",
        "MOV r5.x r5.x",
        "FMUL t1.x r1.x r4.x",
        "FMAD t1.x r1.y r4.y t1.x",
        "FMAD t1.x r1.z r4.z t1.x",
        "FMAD t1.x r1.w r4.w t1.x",
        "MOV r4.x t1.x",
        "MOV r5.y r4.x",
        "FMUL t2.x r1.x r3.x",
        "FMAD t2.x r1.y r3.y t2.x",
        "FMAD t2.x r1.z r3.z t2.x",
        "FMAD t2.x r1.w r3.w t2.x",
        "MOV r3.x t2.x",
        "MOV r5.z r3.x",
        "FMUL t3.x r1.x r2.x",
        "FMAD t3.x r1.y r2.y t3.x",
        "FMAD t3.x r1.z r2.z t3.x",
        "FMAD t3.x r1.w r2.w t3.x",
        "MOV r1.x t3.x",
        "MOV r5.w r1.x",
        "MOV r1.x r5.x",
        "MOV r1.y r5.y",
        "MOV r1.z r5.z",
        "MOV r1.w r5.w",
        "MOV o0.x r1.x",
        "MOV o0.y r1.y",
        "MOV o0.z r1.z",
        "MOV o0.w r1.w",
        "MOV o1.x r0.x",
        "MOV o1.y r0.y",
        "MOV o1.z r0.z",
        "MOV o1.w r0.w",
        "EMIT o0.x ?p2048.x",
        "EMIT_End o1.x ?p2048.x",
    };
    EXPECT_EQ(irTexts(t.ir(), t.ds.get()), ir);
    uint32_t slot = 0;
    for (const IrInstr* i : t.ir())
        if (i->opcode == EU_EMIT) {
            EXPECT_EQ(i->subOp, slot++);  // the slot, from component x
            EXPECT_EQ(i->repeat, 3u);
        }
    EXPECT_EQ(slot, 2u);
}

// setp_gt p0.x, v0.x, c0.x; if p0.x; mov o0, v0; else; add o0, v0, c1; endif
TEST(IltRealStreams, Vs30PredicatedIfElseBecomesPredicatedIlAndWaitsForComparisons) {
    const std::vector<uint32_t> words = stream("vs30_predicated");
    {
        Translated t(words);
        EXPECT_EQ(t.status, SCM_OK);
        const std::vector<std::string> ir = {
            "ILD i0.x a0",  // v0 loaded
            "ILD i0.y a1",
            "ILD i0.z a2",
            "ILD i0.w a3",
            "FCMP p1536.x i0.x c0",    // setp_gt p0.x (greater: subOp 1)
            "MOV p1540.x p1536.x",     // the if's copy p4.x
            "MOV o0.x i0.x ?p1540.x",  // then: mov o0, v0
            "MOV o0.y i0.y ?p1540.x",
            "MOV o0.z i0.z ?p1540.x",
            "MOV o0.w i0.w ?p1540.x",
            "FADD o0.x i0.x c4 ?!p1540.x",  // else: add o0, v0, c1
            "FADD o0.y i0.y c5 ?!p1540.x",
            "FADD o0.z i0.z c6 ?!p1540.x",
            "FADD o0.w i0.w c7 ?!p1540.x",
            "EMIT_End o0.x ?p2048.x",
        };
        EXPECT_EQ(irTexts(t.ir(), t.ds.get()), ir);
        EXPECT_EQ(t.ir()[4]->subOp, 1u);
        // The if moves p0.x into p4.x, each branch is predicated on p4 or
        // not-p4, else and endif become no-ops; the passes before it leave
        // the list alone.
        EXPECT_EQ(ilText(t.ds.get()),
                  "dcl v0; dcl o0; setp p0.x, v0.x, c0.x; mov p4.x, p0.x; (p4.x) mov o0, v0; nop; "
                  "(!p4.x) add o0, v0, c1; nop");
        const IlInstr* setp = t.ds->ilList->next->next;
        EXPECT_EQ(setp->ilControl, 1u);  // greater
        const ScmDataStruct& ds = *t.ds;
        EXPECT_EQ(ds.versionToken, 0xFFFE0300u);
        for (uint32_t c = 0; c < 4; ++c) {
            // dcl_position v0 and o0: used, declared, interpolated, bit 7; usage 0
            EXPECT_EQ(ds.inputSlots.slots[0][c].flags, 0x99);
            EXPECT_EQ(ds.inputSlots.slots[0][c].semantic, 0u);
            EXPECT_EQ(ds.outputSlots.slots[0][c].flags, 0x99);
            EXPECT_EQ(ds.outputSlots.slots[0][c].semantic, 0u);
        }
        EXPECT_EQ(ds.floatConstGroups[0].header[4], 0xFFu);  // c0 and c1 read
        EXPECT_EQ(ds.program->regBudget, 208u);
        EXPECT_EQ(ds.program->regGroupBudget, 51u);  // (208 - 4) / 4
    }
    EXPECT_EQ(outstanding(), 0u);
}

}  // namespace
