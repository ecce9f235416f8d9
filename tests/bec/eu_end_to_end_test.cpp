// Whole compiles of real token streams through the exported entry, with the
// GL driver's client kind and request flags: EU code words out, every word
// unpacking into instruction words that pack back into it, and the shader
// information and description that go with the code.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl_compile.h"

namespace {

using namespace bectest;

TEST(EuEndToEnd, RealStreamsCompileAndTheirCodeRoundTrips) {
    for (const char* name :
         {"ps14_def",        "ps20_arithmetic",   "ps40_arithmetic", "vs11_arithmetic", "vs11_relative",
          "vs20_arithmetic", "vs20_matrix_cross", "vs20_transform",  "vs30_predicated", "vs30_loop",
          "ps30_flow",       "vs40_arithmetic",   "vs40_transform",  "ps11_tex",        "ps14_texld",
          "ps20_texld",      "ps20_texture",      "ps40_sample",     "vs20_functions",  "ps30_functions",
          "ps40_functions",  "ps11_arithmetic",   "ps30_arithmetic", "vs30_arithmetic", "ps50_arithmetic",
          "vs50_transform"}) {
        SCOPED_TRACE(name);
        resetAllocLog();
        {
            GlCompile c(streamWords(name), name[0] == 'v');
            ASSERT_EQ(c.result, 1u);
            ASSERT_GT(c.codeWords(), 0u);
            EXPECT_EQ(c.desc.code, c.info.code);
            EXPECT_EQ(c.desc.codeSize, c.info.codeSize);
            EXPECT_TRUE(c.roundTrips());
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// How the code-word comments read (fields of the low half, the same 64 bits
// higher in the high half): "OP rD <- a, b, c" names the major code, L_DST and
// the sources SRC0 (with its bank S0S), SRC1 (S1S) and SRC2 (S2S): r general
// (bank 0), c constant (bank 2), pdc predefined constant (bank 1, 208 0, 211
// 1.0, 212 2.0, 215 0.5, 216 0.25, 217 0.125); "-" the source's modifier bit;
// "sat" L_SAT (bit 54); "long-latency" and "end" bit 54 of transcendentals
// and emits; "rpt n" L_RPT; "?pN" SRCP with the predicate (215 the entry
// predicate); "slot n" the emit's output slot (bits 40-47); "(CM)" a combined
// pair (bit 127). A lone ALU instruction takes the low half, emits,
// transcendentals, waits and JUMP the high half.
struct Golden {
    const char* name;
    std::vector<std::array<uint64_t, 2>> words;
    uint32_t gprCount, inputRegs, outputRegs;
};

TEST(EuEndToEnd, GoldenCodeWords) {
    const Golden goldens[] = {
        // dp4 o0.x-w of v0 with c0-c3 (v0 in r0-r3) into r8-r11, then the
        // colour v1 (r4-r7) as it is into r0-r3, free once the dot products
        // have read v0, for the rasterizer.
        {"vs20_transform",
         {
             {0x0000080300800000ull, 0x0000000000000000ull},  // FMUL r8 <- r0, c0
             {0x0000087000801801ull, 0x0000000000000000ull},  // FMAD r8 <- c1, r1, r8
             {0x0000087000802802ull, 0x0000000000000000ull},  // FMAD r8 <- c2, r2, r8
             {0x0000087000803803ull, 0x0000000000000000ull},  // FMAD r8 <- c3, r3, r8
             {0x0000090300804000ull, 0x0000000000000000ull},  // FMUL r9 <- r0, c4
             {0x00000a7000901805ull, 0x0000000000000000ull},  // FMAD r10 <- c5, r1, r9
             {0x0000097000a02806ull, 0x0000000000000000ull},  // FMAD r9 <- c6, r2, r10
             {0x0000097000903807ull, 0x0000000000000000ull},  // FMAD r9 <- c7, r3, r9
             {0x00000a0300808000ull, 0x0000000000000000ull},  // FMUL r10 <- r0, c8
             {0x00000b7000a01809ull, 0x0000000000000000ull},  // FMAD r11 <- c9, r1, r10
             {0x00000a7000b0280aull, 0x0000000000000000ull},  // FMAD r10 <- c10, r2, r11
             {0x00000a7000a0380bull, 0x0000000000000000ull},  // FMAD r10 <- c11, r3, r10
             {0x00000b030080c000ull, 0x0000000000000000ull},  // FMUL r11 <- r0, c12
             {0x0000007000b0180dull, 0x0000000000000000ull},  // FMAD r0 <- c13, r1, r11
             {0x000001700000280eull, 0x0000000000000000ull},  // FMAD r1 <- c14, r2, r0
             {0x00000b700010380full, 0x8000005300000004ull},  // FMAD r11 <- c15, r3, r1 + MOVC r0 <- r4 (CM)
             {0x0000015200000005ull, 0x0000000000000000ull},  // MOV r1 <- r5
             {0x0000025200000006ull, 0x0000000000000000ull},  // MOV r2 <- r6
             {0x0000035200000007ull, 0x0000000000000000ull},  // MOV r3 <- r7
             {0x0000000000000000ull, 0x070e00e400000008ull},  // EMIT slot 0 <- r8 rpt 3 ?p215
             {0x0000000000000000ull, 0x074e03e400000000ull},  // EMIT slot 3 <- r0 end rpt 3 ?p215
             {0x0000000000000000ull, 0x000000fc00000000ull},  // JUMP 0
         },
         3,
         2,
         2},
        // def c4 (0.25, 0.5, 1, 2) become predefined constants; lrp, rcp (with its
        // wait), rsq of |x|, mad; the colour gathered into r0-r3 for EMITCLR.
        {"ps20_arithmetic",
         {
             {0x0000035200000800ull, 0x0000000000000000ull},  // MOV r3 <- c0
             {0x0000025200000801ull, 0x0000000000000000ull},  // MOV r2 <- c1
             {0x0000015200000802ull, 0x0000000000000000ull},  // MOV r1 <- c2
             {0x0000005200000803ull, 0x0000000000000000ull},  // MOV r0 <- c3
             {0x00400703004d8003ull, 0x0000000000000000ull},  // FMUL r7 <- r3, pdc216 sat
             {0x00400603004d7002ull, 0x0000000000000000ull},  // FMUL r6 <- r2, pdc215 sat
             {0x00400503004d3001ull, 0x0000000000000000ull},  // FMUL r5 <- r1, pdc211 sat
             {0x00400403004d4000ull, 0x0000000000000000ull},  // FMUL r4 <- r0, pdc212 sat
             {0x0000005200000808ull, 0x0000000000000000ull},  // MOV r0 <- c8
             {0x0000010202804000ull, 0x0000000000000000ull},  // FADD r1 <- -r0, c4
             {0x0000005200000809ull, 0x0000000000000000ull},  // MOV r0 <- c9
             {0x0000000202805000ull, 0x0000000000000000ull},  // FADD r0 <- -r0, c5
             {0x000002520000080aull, 0x0000000000000000ull},  // MOV r2 <- c10
             {0x0000030202806002ull, 0x0000000000000000ull},  // FADD r3 <- -r2, c6
             {0x000002520000080bull, 0x0000000000000000ull},  // MOV r2 <- c11
             {0x0000020202807002ull, 0x0000000000000000ull},  // FADD r2 <- -r2, c7
             {0x0000017080807001ull, 0x0000000000000000ull},  // FMAD r1 <- r1, r7, c8
             {0x0000007080906000ull, 0x0000000000000000ull},  // FMAD r0 <- r0, r6, c9
             {0x0000000000000000ull, 0x004001f000000001ull},  // RCP r1 <- r1 long-latency
             {0x0000000000000000ull, 0x000000fd00004000ull},  // CHECK waits 0x2
             {0x0000000601000000ull, 0x0000000000000000ull},  // FMAX r0 <- r0, -r0
             {0x0000000000000000ull, 0x004000f100000000ull},  // RSQ r0 <- r0 long-latency
             {0x0000000000000000ull, 0x000000fd00004000ull},  // CHECK waits 0x2
             {0x00000270007014d8ull, 0x0000000000000000ull},  // FMAD r2 <- pdc216, r1, r7
             {0x00000170006014d7ull, 0x0000000000000000ull},  // FMAD r1 <- pdc215, r1, r6
             {0x00000370005004d3ull, 0x0000000000000000ull},  // FMAD r3 <- pdc211, r0, r5
             {0x00000470004004d4ull, 0x8000005300000002ull},  // FMAD r4 <- pdc212, r0, r4 + MOVC r0 <- r2 (CM)
             {0x0000025200000003ull, 0x0000000000000000ull},  // MOV r2 <- r3
             {0x0000035200000004ull, 0x0000000000000000ull},  // MOV r3 <- r4
             {0x0000000000000000ull, 0x070200ec00000003ull},  // EMITALPHA slot 0 <- r3 ?p215
             {0x0000000000000000ull, 0x074e00e900000000ull},  // EMITCLR slot 0 <- r0 end rpt 3 ?p215
             {0x0000000000000000ull, 0x000200fc00000000ull},  // JUMP 0
         },
         2,
         0,
         1},
        // The colour v1 (r4-r7) copied aside before its registers take
        // cbuffer rows, four dot products, the position moved into r4-r7 and
        // the colour into r0-r3.
        {"vs40_transform",
         {
             {0x00000b5200000004ull, 0x0000000000000000ull},  // MOV r11 <- r4
             {0x00000a5200000005ull, 0x0000000000000000ull},  // MOV r10 <- r5
             {0x0000095200000006ull, 0x0000000000000000ull},  // MOV r9 <- r6
             {0x0000085200000007ull, 0x0000000000000000ull},  // MOV r8 <- r7
             {0x0000185200000003ull, 0x0000000000000000ull},  // MOV r24 <- r3
             {0x000017520000080cull, 0x0000000000000000ull},  // MOV r23 <- c12
             {0x000016520000080dull, 0x0000000000000000ull},  // MOV r22 <- c13
             {0x000015520000080eull, 0x0000000000000000ull},  // MOV r21 <- c14
             {0x000014520000080full, 0x0000000000000000ull},  // MOV r20 <- c15
             {0x0000135200000808ull, 0x0000000000000000ull},  // MOV r19 <- c8
             {0x0000125200000809ull, 0x0000000000000000ull},  // MOV r18 <- c9
             {0x000011520000080aull, 0x0000000000000000ull},  // MOV r17 <- c10
             {0x000010520000080bull, 0x0000000000000000ull},  // MOV r16 <- c11
             {0x00000f5200000804ull, 0x0000000000000000ull},  // MOV r15 <- c4
             {0x00000e5200000805ull, 0x0000000000000000ull},  // MOV r14 <- c5
             {0x00000d5200000806ull, 0x0000000000000000ull},  // MOV r13 <- c6
             {0x00000c5200000807ull, 0x0000000000000000ull},  // MOV r12 <- c7
             {0x0000035200000800ull, 0x0000000000000000ull},  // MOV r3 <- c0
             {0x0000075200000801ull, 0x0000000000000000ull},  // MOV r7 <- c1
             {0x0000065200000802ull, 0x0000000000000000ull},  // MOV r6 <- c2
             {0x0000055200000803ull, 0x0000000000000000ull},  // MOV r5 <- c3
             {0x0000040300003000ull, 0x0000000000000000ull},  // FMUL r4 <- r0, r3
             {0x0000037000407001ull, 0x0000000000000000ull},  // FMAD r3 <- r1, r7, r4
             {0x0000047000306002ull, 0x0000000000000000ull},  // FMAD r4 <- r2, r6, r3
             {0x0000037000405018ull, 0x0000000000000000ull},  // FMAD r3 <- r24, r5, r4
             {0x000005030000f000ull, 0x0000000000000000ull},  // FMUL r5 <- r0, r15
             {0x000004700050e001ull, 0x0000000000000000ull},  // FMAD r4 <- r1, r14, r5
             {0x000005700040d002ull, 0x0000000000000000ull},  // FMAD r5 <- r2, r13, r4
             {0x000004700050c018ull, 0x0000000000000000ull},  // FMAD r4 <- r24, r12, r5
             {0x0000060300013000ull, 0x0000000000000000ull},  // FMUL r6 <- r0, r19
             {0x0000057000612001ull, 0x0000000000000000ull},  // FMAD r5 <- r1, r18, r6
             {0x0000067000511002ull, 0x0000000000000000ull},  // FMAD r6 <- r2, r17, r5
             {0x0000057000610018ull, 0x0000000000000000ull},  // FMAD r5 <- r24, r16, r6
             {0x0000060300017000ull, 0x0000000000000000ull},  // FMUL r6 <- r0, r23
             {0x0000007000616001ull, 0x0000000000000000ull},  // FMAD r0 <- r1, r22, r6
             {0x0000017000015002ull, 0x0000000000000000ull},  // FMAD r1 <- r2, r21, r0
             {0x0000007000114018ull, 0x0000000000000000ull},  // FMAD r0 <- r24, r20, r1
             {0x0000025200000004ull, 0x0000000000000000ull},  // MOV r2 <- r4
             {0x0000015200000005ull, 0x0000000000000000ull},  // MOV r1 <- r5
             {0x0000045200000003ull, 0x0000000000000000ull},  // MOV r4 <- r3
             {0x0000055200000002ull, 0x0000000000000000ull},  // MOV r5 <- r2
             {0x0000065200000001ull, 0x0000000000000000ull},  // MOV r6 <- r1
             {0x0000075200000000ull, 0x0000000000000000ull},  // MOV r7 <- r0
             {0x000000520000000bull, 0x0000000000000000ull},  // MOV r0 <- r11
             {0x000001520000000aull, 0x0000000000000000ull},  // MOV r1 <- r10
             {0x0000025200000009ull, 0x0000000000000000ull},  // MOV r2 <- r9
             {0x0000035200000008ull, 0x0000000000000000ull},  // MOV r3 <- r8
             {0x0000000000000000ull, 0x070e00e400000004ull},  // EMIT slot 0 <- r4 rpt 3 ?p215
             {0x0000000000000000ull, 0x074e01e400000000ull},  // EMIT slot 1 <- r0 end rpt 3 ?p215
             {0x0000000000000000ull, 0x000000fc00000000ull},  // JUMP 0
         },
         7,
         2,
         2},
    };
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        GlCompile c(streamWords(g.name), g.name[0] == 'v');
        ASSERT_EQ(c.result, 1u);
        ASSERT_EQ(c.codeWords(), g.words.size());
        for (uint32_t k = 0; k < c.codeWords(); ++k) {
            EXPECT_EQ(c.code()[2 * k], g.words[k][0]) << "word " << k;
            EXPECT_EQ(c.code()[2 * k + 1], g.words[k][1]) << "word " << k;
        }
        // The shader information and its description.
        EXPECT_EQ(c.info.gprCount, g.gprCount);
        EXPECT_EQ(c.info.inputRegCount, g.inputRegs);
        EXPECT_EQ(c.info.outputRegCount, g.outputRegs);
        EXPECT_EQ(c.desc.gprCount, g.gprCount);
        EXPECT_EQ(c.desc.inputRegCount, g.inputRegs);
        EXPECT_EQ(c.desc.outputRegCount, g.outputRegs);
        // No sampling: no sampler or resource in use.
        EXPECT_EQ(c.ds->samplerMask, 0);
        EXPECT_EQ(
            c.ds->resourceUseMask[0] | c.ds->resourceUseMask[1] | c.ds->resourceUseMask[2] | c.ds->resourceUseMask[3],
            0u);
        EXPECT_EQ(c.desc.resourceMask[0], 0u);
    }
}

// The component tables of the instance: each used component with its
// semantic, slot, component and the register it sits in after allocation.
// With the GL driver's defaults the final-code pass runs: the encoder's
// words as in GoldenCodeWords, now with the issue delay in each low half's
// DEC (bits 61-63: 1 no wait, 0 one cycle: "dec0" marks a read of a result
// of the group just before), completion tags (GE, bit 118) on the producers
// a wait is for, and the CHECK of a wait in a word with room for it.
TEST(EuEndToEnd, GoldenCodeWordsWithWaitsAndDelays) {
    const Golden goldens[] = {
        // Each FMAD reads the sum the group before wrote: one cycle (dec0).
        {"vs20_transform",
         {
             {0x2000080300800000ull, 0x0000000000000000ull},  // FMUL r8 <- r0, c0; dec1
             {0x0000087000801801ull, 0x0000000000000000ull},  // FMAD r8 <- c1, r1, r8; dec0
             {0x0000087000802802ull, 0x0000000000000000ull},  // FMAD r8 <- c2, r2, r8; dec0
             {0x0000087000803803ull, 0x0000000000000000ull},  // FMAD r8 <- c3, r3, r8; dec0
             {0x2000090300804000ull, 0x0000000000000000ull},  // FMUL r9 <- r0, c4; dec1
             {0x00000a7000901805ull, 0x0000000000000000ull},  // FMAD r10 <- c5, r1, r9; dec0
             {0x0000097000a02806ull, 0x0000000000000000ull},  // FMAD r9 <- c6, r2, r10; dec0
             {0x0000097000903807ull, 0x0000000000000000ull},  // FMAD r9 <- c7, r3, r9; dec0
             {0x20000a0300808000ull, 0x0000000000000000ull},  // FMUL r10 <- r0, c8; dec1
             {0x00000b7000a01809ull, 0x0000000000000000ull},  // FMAD r11 <- c9, r1, r10; dec0
             {0x00000a7000b0280aull, 0x0000000000000000ull},  // FMAD r10 <- c10, r2, r11; dec0
             {0x00000a7000a0380bull, 0x0000000000000000ull},  // FMAD r10 <- c11, r3, r10; dec0
             {0x20000b030080c000ull, 0x0000000000000000ull},  // FMUL r11 <- r0, c12; dec1
             {0x0000007000b0180dull, 0x0000000000000000ull},  // FMAD r0 <- c13, r1, r11; dec0
             {0x000001700000280eull, 0x0000000000000000ull},  // FMAD r1 <- c14, r2, r0; dec0
             {0x00000b700010380full, 0x8000005300000004ull},  // FMAD r11 <- c15, r3, r1 + MOVC r0 <- r4 (CM); dec0
             {0x2000015200000005ull, 0x0000000000000000ull},  // MOV r1 <- r5; dec1
             {0x2000025200000006ull, 0x0000000000000000ull},  // MOV r2 <- r6; dec1
             {0x2000035200000007ull, 0x0000000000000000ull},  // MOV r3 <- r7; dec1
             {0x2000000000000000ull, 0x070e00e400000008ull},  // EMIT slot 0 <- r8 rpt 3 ?p215; dec1
             {0x2000000000000000ull, 0x074e03e400000000ull},  // EMIT slot 3 <- r0 end rpt 3 ?p215; dec1
             {0x2000000000000000ull, 0x000000fc00000000ull},  // JUMP 0; dec1
         },
         4,
         2,
         2},
        // The encoder's CHECK words are gone. The two transcendentals are
        // first read in different groups (r1 by the FMAD of word 21, r0 by
        // the FMAD of word 23), so each has a counter of its own: both are
        // tagged, and each first reader waits in its own word.
        {"ps20_arithmetic",
         {
             {0x2000035200000800ull, 0x0000000000000000ull},  // MOV r3 <- c0; dec1
             {0x2000025200000801ull, 0x0000000000000000ull},  // MOV r2 <- c1; dec1
             {0x2000015200000802ull, 0x0000000000000000ull},  // MOV r1 <- c2; dec1
             {0x2000005200000803ull, 0x0000000000000000ull},  // MOV r0 <- c3; dec1
             {0x20400703004d8003ull, 0x0000000000000000ull},  // FMUL r7 <- r3, pdc216 sat; dec1 (r3 three groups old)
             {0x20400603004d7002ull, 0x0000000000000000ull},  // FMUL r6 <- r2, pdc215 sat; dec1
             {0x20400503004d3001ull, 0x0000000000000000ull},  // FMUL r5 <- r1, pdc211 sat; dec1
             {0x20400403004d4000ull, 0x0000000000000000ull},  // FMUL r4 <- r0, pdc212 sat; dec1
             {0x2000005200000808ull, 0x0000000000000000ull},  // MOV r0 <- c8; dec1
             {0x0000010202804000ull, 0x0000000000000000ull},  // FADD r1 <- -r0, c4; dec0
             {0x2000005200000809ull, 0x0000000000000000ull},  // MOV r0 <- c9; dec1
             {0x0000000202805000ull, 0x0000000000000000ull},  // FADD r0 <- -r0, c5; dec0
             {0x200002520000080aull, 0x0000000000000000ull},  // MOV r2 <- c10; dec1
             {0x0000030202806002ull, 0x0000000000000000ull},  // FADD r3 <- -r2, c6; dec0
             {0x200002520000080bull, 0x0000000000000000ull},  // MOV r2 <- c11; dec1
             {0x0000020202807002ull, 0x0000000000000000ull},  // FADD r2 <- -r2, c7; dec0
             {0x2000017080807001ull, 0x0000000000000000ull},  // FMAD r1 <- r1, r7, c8; dec1
             {0x2000007080906000ull, 0x0000000000000000ull},  // FMAD r0 <- r0, r6, c9; dec1
             {0x2000000000000000ull, 0x004001f000000001ull},  // RCP r1 <- r1 GE; dec1
             {0x2000000601000000ull, 0x0000000000000000ull},  // FMAX r0 <- r0, -r0; dec1
             {0x0000000000000000ull, 0x004000f100000000ull},  // RSQ r0 <- r0 GE; dec0 (r0 of FMAX)
             {0x20000270007014d8ull, 0x800000fd00004000ull},  // FMAD r2 <- pdc216, r1, r7 + CHECK SFU (CM); dec1
             {0x20000170006014d7ull, 0x0000000000000000ull},  // FMAD r1 <- pdc215, r1, r6; dec1
             {0x20000370005004d3ull, 0x800000fd00004000ull},  // FMAD r3 <- pdc211, r0, r5 + CHECK SFU (CM); dec1
             {0x20000470004004d4ull, 0x8000005300000002ull},  // FMAD r4 <- pdc212, r0, r4 + MOVC r0 <- r2 (CM); dec1
             {0x2000025200000003ull, 0x0000000000000000ull},  // MOV r2 <- r3; dec1
             {0x2000035200000004ull, 0x0000000000000000ull},  // MOV r3 <- r4; dec1
             {0x0000000000000000ull, 0x070200ec00000003ull},  // EMITALPHA slot 0 <- r3 ?p215; dec0
             {0x2000000000000000ull, 0x074e00e900000000ull},  // EMITCLR slot 0 <- r0 end rpt 3 ?p215; dec1
             {0x2000000000000000ull, 0x000200fc00000000ull},  // JUMP 0; dec1
         },
         3,
         0,
         1},
        // A sample: tagged (GE); the first reader of its result waits for the
        // sampler in its own word. Nothing writes its coordinate register r4
        // again, so no wait for its source reads (no SRE tag). The two 1/w
        // RCPs finish in order: one SFU wait, in the first reader's word,
        // covers both.
        {"ps20_texld",
         {
             {0x2000000000000000ull, 0x000008f00000000full},  // RCP r8 <- r15, untagged; dec1
             {0x2000000000000000ull, 0x004009f00000000bull},  // RCP r9 <- r11 GE; dec1
             {0x2000000300009000ull, 0x800000fd00004000ull},  // FMUL r0 <- r0, r9 + CHECK SFU (CM); dec1
             {0x2000010300009001ull, 0x0000000000000000ull},  // FMUL r1 <- r1, r9; dec1
             {0x2000020300009002ull, 0x0000000000000000ull},  // FMUL r2 <- r2, r9; dec1
             {0x2000030300009003ull, 0x0000000000000000ull},  // FMUL r3 <- r3, r9; dec1
             {0x2000040300008004ull, 0x0000000000000000ull},  // FMUL r4 <- r4, r8; dec1
             {0x2000050300008005ull, 0x0000000000000000ull},  // FMUL r5 <- r5, r8; dec1
             {0x2000060300008006ull, 0x0000000000000000ull},  // FMUL r6 <- r6, r8; dec1
             {0x2000070300008007ull, 0x0000000000000000ull},  // FMUL r7 <- r7, r8; dec1
             {0x2000000000000000ull, 0x004404c001800004ull},  // SAMP r4 <- r4 (s, t); dec1
             {0x2000080300000004ull, 0x800000fd00002000ull},  // FMUL r8 <- r4, r0 + CHECK SMP (CM); dec1
             {0x2000090300001005ull, 0x0000000000000000ull},  // FMUL r9 <- r5, r1; dec1
             {0x20000a0300002006ull, 0x0000000000000000ull},  // FMUL r10 <- r6, r2; dec1
             {0x20000b0300003007ull, 0x8000005300000008ull},  // FMUL r11 <- r7, r3 + MOVC r0 <- r8 (CM); dec1
             {0x2000015200000009ull, 0x0000000000000000ull},  // MOV r1 <- r9; dec1
             {0x200002520000000aull, 0x0000000000000000ull},  // MOV r2 <- r10; dec1
             {0x200003520000000bull, 0x0000000000000000ull},  // MOV r3 <- r11; dec1
             {0x0000000000000000ull, 0x070200ec00000003ull},  // EMITALPHA slot 0 <- r3 ?p215; dec0
             {0x2000000000000000ull, 0x074e00e900000000ull},  // EMITCLR slot 0 <- r0 end rpt 3 ?p215; dec1
             {0x2000000000000000ull, 0x000200fc00000000ull},  // JUMP 0; dec1
         },
         0,
         0,
         0},
        // A loop: its head and its exit are branch targets, where any path
        // may have just written what they read, so each waits three cycles
        // (a NOP word issuing twice, then DEC 0); both branches land on those
        // NOP words.
        {"vs30_loop",
         {
             {0x2000066000000004ull, 0x80000453000004d0ull},  // MOVIMM r6 <- 4 + MOVC r4 <- pdc208 (CM); dec1
             {0x20000552000004d1ull, 0x0000000000000000ull},  // MOV r5 <- pdc209; dec1
             {0x20000b5200000006ull, 0x0000000000000000ull},  // MOV r11 <- r6; dec1
             {0x20000a5200000005ull, 0x0000000000000000ull},  // MOV r10 <- r5; dec1
             {0x2000095200000004ull, 0x0000000000000000ull},  // MOV r9 <- r4; dec1
             {0x20000852000004d0ull, 0x0000000000000000ull},  // MOV r8 <- pdc208; dec1
             {0x2000000000000000ull, 0x000400fe00000000ull},  // NOP rpt 1 (two issues); dec1
             {0x000004193000b008ull, 0x0000000000000000ull},  // loop head: ICMP r4 <- r8 >= r11; dec0
             {0x0000000000000000ull, 0x000000f800020004ull},  // B on r4 to word 24 (+16); dec0
             {0x2000045200000009ull, 0x0000000000000000ull},  // MOV r4 <- r9; dec1
             {0x2000075200000009ull, 0x0000000000000000ull},  // MOV r7 <- r9; dec1
             {0x2000065200000009ull, 0x0000000000000000ull},  // MOV r6 <- r9; dec1
             {0x2000055200000009ull, 0x0000000000000000ull},  // MOV r5 <- r9; dec1
             {0x20000415084d0004ull, 0x0000000000000000ull},  // IADD r4 <- r4 << 2, pdc208; dec1
             {0x0000000200c04000ull, 0x0000000000000000ull},  // FADD r0 <- r0, c[r4]; dec0
             {0x20000415084d1007ull, 0x0000000000000000ull},  // IADD r4 <- r7 << 2, pdc209; dec1
             {0x0000010200c04001ull, 0x0000000000000000ull},  // FADD r1 <- r1, c[r4]; dec0
             {0x2000044308004006ull, 0x0000000000000000ull},  // IADDI r4 <- r6 << 2, 2; dec1
             {0x0000020200c04002ull, 0x0000000000000000ull},  // FADD r2 <- r2, c[r4]; dec0
             {0x2000044308006005ull, 0x0000000000000000ull},  // IADDI r4 <- r5 << 2, 3; dec1
             {0x0000030200c04003ull, 0x0000000000000000ull},  // FADD r3 <- r3, c[r4]; dec0
             {0x202009150000a009ull, 0x0000000000000000ull},  // IADD r9 <- r9, r10 signed; dec1
             {0x20200815004d1008ull, 0x0000000000000000ull},  // IADD r8 <- r8, pdc209 signed; dec1
             {0x2000000000000000ull, 0x000000f83ffde4d2ull},  // B back to word 6 (-17), the loop head's NOP; dec1
             {0x2000000000000000ull, 0x000400fe00000000ull},  // NOP rpt 1; dec1
             {0x0000000000000000ull, 0x074e00e400000000ull},  // loop exit: EMIT slot 0 <- r0 end rpt 3 ?p215; dec0
             {0x2000000000000000ull, 0x000000fc00000000ull},  // JUMP 0; dec1
         },
         0,
         0,
         0},
    };
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        GlCompile c(streamWords(g.name), g.name[0] == 'v', kGlDefaults);
        ASSERT_EQ(c.result, 1u);
        ASSERT_EQ(c.codeWords(), g.words.size());
        EXPECT_EQ(c.ds->codeWordCount, c.codeWords());
        EXPECT_EQ(c.desc.code, c.info.code);
        for (size_t k = 0; k < g.words.size(); ++k) {
            EXPECT_EQ(c.code()[2 * k], g.words[k][0]) << "word " << k;
            EXPECT_EQ(c.code()[2 * k + 1], g.words[k][1]) << "word " << k;
        }
        EXPECT_TRUE(c.roundTrips());
        // The branches' records follow their words and targets.
        if (std::string(g.name) == "vs30_loop") {
            ASSERT_EQ(c.ds->fixupCount, 2u);
            for (uint32_t k = 0; k < 2; ++k) {
                const ScmFixupRecord& f = c.ds->fixups[k];
                EXPECT_TRUE((f.bundleIndex == 8 && f.targetBundle == 24) ||
                            (f.bundleIndex == 23 && f.targetBundle == 6))
                    << f.bundleIndex << " -> " << f.targetBundle;
            }
        }
    }
}

TEST(EuEndToEnd, ComponentTables) {
    struct Entry {
        uint32_t semantic, reg, slot, component;
    };
    auto entries = [](const ScmComponentTable& t) {
        std::vector<std::array<uint32_t, 4>> out;
        for (uint32_t k = 0; k < t.count; ++k)
            out.push_back({t.entries[k].semantic, t.entries[k].reg, t.entries[k].slot, t.entries[k].component});
        return out;
    };
    using Rows = std::vector<std::array<uint32_t, 4>>;
    {
        GlCompile c(streamWords("vs20_transform"), true);
        ASSERT_EQ(c.result, 1u);
        // position (semantic 0) in r0-r3, colour (10) in r4-r7
        EXPECT_EQ(entries(c.info.inputTable), (Rows{{0, 0, 0, 0},
                                                    {0, 1, 0, 1},
                                                    {0, 2, 0, 2},
                                                    {0, 3, 0, 3},
                                                    {10, 4, 1, 0},
                                                    {10, 5, 1, 1},
                                                    {10, 6, 1, 2},
                                                    {10, 7, 1, 3}}));
        // position out of r8-r11 in slot 0, colour out of r0-r3 in slot 3
        EXPECT_EQ(entries(c.info.outputTable), (Rows{{0, 8, 0, 0},
                                                     {0, 9, 0, 1},
                                                     {0, 10, 0, 2},
                                                     {0, 11, 0, 3},
                                                     {10, 0, 3, 0},
                                                     {10, 1, 3, 1},
                                                     {10, 2, 3, 2},
                                                     {10, 3, 3, 3}}));
        EXPECT_EQ(c.info.inputTable.slotMask, 0x3u);
        EXPECT_EQ(c.info.outputTable.slotMask, 0x9u);
    }
    {
        GlCompile c(streamWords("ps20_arithmetic"), false);
        ASSERT_EQ(c.result, 1u);
        EXPECT_EQ(c.info.inputTable.count, 0);
        // colour target 0 out of r0-r3
        EXPECT_EQ(entries(c.info.outputTable), (Rows{{10, 0, 0, 0}, {10, 1, 0, 1}, {10, 2, 0, 2}, {10, 3, 0, 3}}));
    }
    {
        GlCompile c(streamWords("vs40_transform"), true);
        ASSERT_EQ(c.result, 1u);
        // two inputs of semantic 27 (indices 0 and 1) in r0-r7; SV_Position out of
        // r4-r7, the colour out of r0-r3
        EXPECT_EQ(entries(c.info.inputTable), (Rows{{27, 0, 0, 0},
                                                    {27, 1, 0, 1},
                                                    {27, 2, 0, 2},
                                                    {27, 3, 0, 3},
                                                    {27, 4, 1, 0},
                                                    {27, 5, 1, 1},
                                                    {27, 6, 1, 2},
                                                    {27, 7, 1, 3}}));
        EXPECT_EQ(entries(c.info.outputTable), (Rows{{0, 4, 0, 0},
                                                     {0, 5, 0, 1},
                                                     {0, 6, 0, 2},
                                                     {0, 7, 0, 3},
                                                     {27, 0, 1, 0},
                                                     {27, 1, 1, 1},
                                                     {27, 2, 1, 2},
                                                     {27, 3, 1, 3}}));
    }
}

// A ps_4_0 stream with an explicit-level sample, a compare sample and a
// discard. The model-4 compiler that makes the other streams is not
// available here, so the tokens were written by hand from the published
// encoding of what fxc would emit for
//     Texture2D tex : register(t0);
//     SamplerComparisonState cmp : register(s0);   // also used plainly
//     float4 main(float4 uv : TEXCOORD0) : SV_Target {
//         float4 c = tex.SampleLevel(cmp, uv.xy, 0);
//         float r = tex.SampleCmp(cmp, uv.xy, 0.5);
//         if (r != 0) discard;
//         return c;
//     }
// (dcl_sampler s0 in comparison mode, dcl_resource t0 2D float, one input,
// one output, two temporaries; sample_l, sample_c, discard_nz, mov, ret).
std::vector<uint32_t> ps40LevelCompareDiscard() {
    std::vector<uint32_t> w = {
        0x00000040, 0,                                                  // ps_4_0, length
        0x0300085A, 0x00106000, 0x00000000,                             // dcl_sampler s0, mode_comparison
        0x04001858, 0x00107000, 0x00000000, 0x00005555,                 // dcl_resource_texture2d (float) t0
        0x03001062, 0x00101032, 0x00000000,                             // dcl_input_ps linear v0.xy
        0x03000065, 0x001020F2, 0x00000000,                             // dcl_output o0.xyzw
        0x02000068, 0x00000002,                                         // dcl_temps 2
        0x0B000048, 0x001000F2, 0x00000000, 0x00101046, 0x00000000,     // sample_l r0.xyzw, v0.xyxx,
        0x00107E46, 0x00000000, 0x00106000, 0x00000000, 0x00004001, 0,  //   t0.xyzw, s0, l(0.0)
        0x0B000046, 0x00100012, 0x00000001, 0x00101046, 0x00000000,     // sample_c r1.x, v0.xyxx,
        0x00107006, 0x00000000, 0x00106000, 0x00000000, 0x00004001,     //   t0.xxxx, s0, l(0.5)
        0x3F000000,                                                     //
        0x0304000D, 0x0010000A, 0x00000001,                             // discard_nz r1.x
        0x05000036, 0x001020F2, 0x00000000, 0x00100E46, 0x00000000,     // mov o0.xyzw, r0.xyzw
        0x0100003E,                                                     // ret
    };
    w[1] = uint32_t(w.size());
    return w;
}

TEST(EuEndToEnd, LevelAndCompareSamplesAndADiscardOfAModel4Stream) {
    GlCompile c(ps40LevelCompareDiscard(), false);
    ASSERT_EQ(c.result, 1u);
    std::vector<uint64_t> samples;
    const uint64_t* code = c.code();
    for (uint32_t k = 1; k < c.codeWords() * 2; k += 2) {
        const uint32_t major = uint32_t(code[k] >> 32) & 0xFF;
        if ((major >= (EU_SAMP >> 24) && major <= (EU_SAMP_LOD >> 24)) ||
            (major >= (EU_SAMPLE_C >> 24) && major <= (EU_SAMPLE_C_L >> 24)))
            samples.push_back(code[k]);
    }
    ASSERT_EQ(samples.size(), 2u);
    struct Word {
        uint32_t major, compare, components, coords;
    };
    const Word expected[] = {
        {EU_SAMP_L >> 24, 0, 3, 2},  // x, y and the level; four results
        {EU_SAMP >> 24, 1, 0, 2},    // x, y and the reference; one result
    };
    for (size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE(k);
        const uint64_t w = samples[k];
        EXPECT_EQ((w >> 32) & 0xFF, expected[k].major);
        EXPECT_EQ((w >> 16) & 0x7F, 0u);  // t0
        EXPECT_EQ((w >> 12) & 0xF, 0u);   // s0
        EXPECT_EQ((w >> 26) & 1, expected[k].compare);
        EXPECT_EQ((w >> 23) & 3, expected[k].components);
        EXPECT_EQ((w >> 50) & 0xF, expected[k].coords);
    }
}

// The sampler words of the ps_4_0 sample stream, field by field as the
// encoder writes them from the sampler instructions of its IR (each checked
// there line by line): the 2D sample, the load, the 2D array sample and the
// sample in the loop.
TEST(EuEndToEnd, SamplerWordsOfAModel4Stream) {
    GlCompile c(streamWords("ps40_sample"), false);
    ASSERT_EQ(c.result, 1u);
    struct Word {
        uint32_t major, texture, coords;
    };
    const Word expected[] = {
        {EU_SAMP >> 24, 0, 1},     // t0: x, y
        {EU_SAMP_LD >> 24, 0, 2},  // t0: x, y and the level
        {EU_SAMP >> 24, 1, 2},     // t1 (2D array): x, y and the layer
        {EU_SAMP >> 24, 0, 1},     // the loop's sample of t0
    };
    std::vector<uint64_t> samples;
    const uint64_t* code = c.code();
    for (uint32_t k = 0; k < c.codeWords() * 2; ++k) {
        const uint64_t w = code[k];
        const uint32_t major = uint32_t(w >> 32) & 0xFF;
        if (k % 2 == 1 && (major == (EU_SAMP >> 24) || major == (EU_SAMP_LD >> 24))) samples.push_back(w);
    }
    ASSERT_EQ(samples.size(), std::size(expected));
    for (size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE(k);
        const uint64_t w = samples[k];
        EXPECT_EQ((w >> 32) & 0xFF, expected[k].major);
        EXPECT_EQ((w >> 16) & 0x7F, expected[k].texture);  // texture slot
        EXPECT_EQ((w >> 12) & 0xF, 0u);                    // sampler s0
        EXPECT_EQ((w >> 11) & 1, 0u);                      // no slot chosen at run time
        EXPECT_EQ((w >> 23) & 3, 3u);                      // four result components
        EXPECT_EQ((w >> 26) & 1, 0u);                      // no compare
        EXPECT_EQ((w >> 50) & 0xF, expected[k].coords);    // parameters less one
        EXPECT_EQ((w >> 54) & 1, 1u);                      // long latency: tagged
    }
}

}  // namespace
