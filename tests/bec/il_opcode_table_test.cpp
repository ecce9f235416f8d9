// The IL opcode tables row by row: every record of the main table (internal
// opcodes 0-349) and of the driver table (640-717) with its opcode word,
// mnemonic, operand counts, flow flag, operand parser and treatment, the
// ranges the model 1-3 and model 4/5 look-ups answer, and the sizing records
// that repeat the descriptors.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_operands.h"
#include "bec/scm_status.h"

namespace {

struct Row {
    uint32_t index;        // the internal opcode the record is looked up by
    uint32_t opcode;       // the opcode word it carries
    const char* mnemonic;  // null: the record's name is not fixed
    uint32_t numDst, numSrc, isFlow;
    const char* parser;  // empty: the parser of the declaration's own family
    IlTranslation translation;
};

constexpr Row kRows[] = {
    {0, 0, "nop", 0, 0, 0, "ilpParseAccept", IL_NOTHING},
    {1, 1, "mov", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {2, 2, "add", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {3, 3, "sub", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {4, 4, "mad", 1, 3, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {5, 5, "mul", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {6, 6, "rcp", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {7, 7, "rsq", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {8, 8, "dp3", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {9, 9, "dp4", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {10, 10, "min", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {11, 11, "max", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {12, 12, "slt", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {13, 13, "sge", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {14, 14, "exp", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {15, 15, "log", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {16, 16, "lit", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {17, 17, "dst", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {18, 18, "lrp", 1, 3, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {19, 19, "frc", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {20, 20, "m4x4", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {21, 21, "m4x3", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {22, 22, "m3x4", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {23, 23, "m3x3", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {24, 24, "m3x2", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {25, 25, "call", 0, 1, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {26, 26, "callnz", 0, 1, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {27, 27, "loop", 0, 2, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {28, 28, "ret", 0, 0, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {29, 29, "endloop", 0, 0, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {30, 30, "label", 0, 1, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {31, 31, "dcl", 0, 0, 0, "ilpParseSm3Dcl", IL_TRANSLATED},
    {32, 32, "pow", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {33, 33, "crs", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {34, 34, "sgn", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {35, 35, "abs", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {36, 36, "nrm", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {37, 37, "sincos", 1, 3, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {38, 38, "rep", 0, 1, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {39, 39, "endrep", 0, 0, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {40, 40, "if", 0, 1, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {41, 41, "ifc", 0, 2, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {42, 42, "else", 0, 0, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {43, 43, "endif", 0, 0, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {44, 44, "break", 0, 0, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {45, 45, "breakc", 0, 2, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {46, 46, "mova", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {47, 47, "defb", 0, 0, 0, "ilpParseSm3DefB", IL_TRANSLATED},
    {48, 48, "defi", 0, 0, 0, "ilpParseSm3Def", IL_TRANSLATED},
    {49, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {50, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {51, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {52, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {53, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {54, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {55, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {56, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {57, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {58, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {59, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {60, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {61, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {62, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {63, 0, "nop", 0, 0, 0, "ilpParseRefuse", IL_REJECTED},
    {64, 64, "texcoord", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {65, 65, "texkill", 1, 0, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {66, 66, "tex", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {67, 67, "texbem", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {68, 68, "texbeml", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {69, 69, "texreg2ar", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {70, 70, "texreg2gb", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {71, 71, "texm3x2pad", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {72, 72, "texm3x2tex", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {73, 73, "texm3x3pad", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {74, 74, "texm3x3tex", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {75, 75, "reserved0", 0, 0, 0, "ilpParseSm3Flow", IL_REJECTED},
    {76, 76, "texm3x3spec", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {77, 77, "texm3x3vspec", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {78, 78, "expp", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {79, 79, "logp", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {80, 80, "cnd", 1, 3, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {81, 81, "def", 0, 0, 0, "ilpParseSm3Def", IL_TRANSLATED},
    {82, 82, "texreg2rgb", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {83, 83, "texdp3tex", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {84, 84, "texm3x2depth", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {85, 85, "texdp3", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {86, 86, "texm3x3", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {87, 87, "texdepth", 1, 0, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {88, 88, "cmp", 1, 3, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {89, 89, "bem", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {90, 90, "dp2add", 1, 3, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {91, 91, "dsx", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {92, 92, "dsy", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {93, 93, "texldd", 1, 4, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {94, 94, "setp", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {95, 95, "texldl", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {96, 96, "breakp", 0, 1, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {97, 0, "nop", 0, 0, 0, "ilpParseSm3Flow", IL_REJECTED},
    {98, 98, "", 1, 3, 0, "ilpParseSm3Dst", IL_REJECTED},
    {99, 99, "", 1, 3, 0, "ilpParseSm3Dst", IL_REJECTED},
    {100, 100, "", 1, 3, 0, "ilpParseSm3Dst", IL_REJECTED},
    {101, 101, "arl", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {102, 102, "dph", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {103, 103, "flr", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {104, 104, "swz", 0, 0, 0, "ilpParseSm3Swz", IL_TRANSLATED},
    {105, 105, "sin", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {106, 106, "cos", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {107, 107, "", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {108, 108, "sample_c", 1, 4, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {109, 109, "lit", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {110, 0, "nop", 0, 0, 0, "ilpParseSm3Flow", IL_REJECTED},
    {111, 111, "and", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {112, 112, "continue", 0, 0, 1, "ilpParseSm3Flow", IL_TRANSLATED},
    {113, 113, "tex_c", 1, 1, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {114, 114, "texldl_c", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {115, 115, "tex_flt4_po_w", 1, 3, 0, "ilpParseSm4Default", IL_REJECTED},
    {116, 116, "sne", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {117, 117, "sgt", 1, 2, 0, "ilpParseSm3Dst", IL_TRANSLATED},
    {118, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {119, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {120, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {121, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {122, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {123, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {124, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {125, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {126, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {127, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {128, 128, "add", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {129, 129, "and", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {130, 130, "break", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {131, 131, "breakc", 0, 1, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {132, 132, "call", 0, 1, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {133, 133, "callc", 0, 2, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {134, 134, "case", 0, 1, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {135, 135, "continue", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {136, 136, "continuec", 0, 1, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {137, 137, "cut", 0, 0, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {138, 138, "default", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {139, 139, "deriv_rtx", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {140, 140, "deriv_rty", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {141, 141, "discard", 0, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {142, 142, "div", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {143, 143, "dp2", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {144, 144, "dp3", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {145, 145, "dp4", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {146, 146, "else", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {147, 147, "emit", 0, 0, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {148, 148, "emitthencut", 0, 0, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {149, 149, "endif", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {150, 150, "endloop", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {151, 151, "endswitch", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {152, 152, "eq", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {153, 153, "exp", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {154, 154, "frc", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {155, 155, "ftoi", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {156, 156, "ftou", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {157, 157, "ge", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {158, 158, "iadd", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {159, 159, "if", 0, 1, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {160, 160, "ieq", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {161, 161, "ige", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {162, 162, "ilt", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {163, 163, "imad", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {164, 164, "imax", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {165, 165, "imin", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {166, 166, "imul", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {167, 167, "ine", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {168, 168, "ineg", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {169, 169, "ishl", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {170, 170, "ishr", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {171, 171, "itof", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {172, 172, "label", 0, 1, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {173, 173, "ld", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {174, 174, "ld_ms", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {175, 175, "log", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {176, 176, "loop", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {177, 177, "lt", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {178, 178, "mad", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {179, 179, "min", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {180, 180, "max", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {181, 181, "customdata", 0, 0, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {182, 182, "mov", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {183, 183, "movc", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {184, 184, "mul", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {185, 185, "ne", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {186, 186, "nop", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {187, 187, "not", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {188, 188, "or", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {189, 189, "resinfo", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {190, 190, "ret", 0, 0, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {191, 191, "retc", 0, 1, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {192, 192, "round_ne", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {193, 193, "round_ni", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {194, 194, "round_pi", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {195, 195, "round_z", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {196, 196, "rsq", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {197, 197, "sample", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {198, 198, "sample_c", 1, 4, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {199, 199, "sample_c_lz", 1, 4, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {200, 200, "sample_l", 1, 4, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {201, 201, "sample_d", 1, 5, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {202, 202, "sample_b", 1, 4, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {203, 203, "sqrt", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {204, 204, "switch", 0, 1, 1, "ilpParseSm4Default", IL_TRANSLATED},
    {205, 205, "sincos", 2, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {206, 206, "udiv", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {207, 207, "ult", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {208, 208, "uge", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {209, 209, "umul", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {210, 210, "umad", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {211, 211, "umax", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {212, 212, "umin", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {213, 213, "ushr", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {214, 214, "utof", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {215, 215, "xor", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {216, 216, "dcl_resource", 0, 0, 0, "ilpParseDclResource", IL_TRANSLATED},
    {217, 217, "dcl_constant_buffer", 0, 0, 0, "ilpParseDclConstantBuffer", IL_TRANSLATED},
    {218, 218, "dcl_sampler", 0, 0, 0, "ilpParseDclSampler", IL_TRANSLATED},
    {219, 219, "dcl_index_range", 0, 0, 0, "ilpParseDclIndexRange", IL_TRANSLATED},
    {220, 220, "dcl_gs_output_primitive_topology", 0, 0, 0, "ilpParseDclPrimitive", IL_TRANSLATED},
    {221, 221, "dcl_gs_input_primitive", 0, 0, 0, "ilpParseDclPrimitive", IL_TRANSLATED},
    {222, 222, "dcl_max_output_vertex_count", 0, 0, 0, "ilpParseDclCount", IL_TRANSLATED},
    {223, 223, "dcl_input", 0, 0, 0, "ilpParseDclInOut", IL_TRANSLATED},
    {224, 224, "dcl_input_sgv", 0, 0, 0, "ilpParseDclSystemValue", IL_TRANSLATED},
    {225, 225, "dcl_input_siv", 0, 0, 0, "ilpParseDclSystemValue", IL_TRANSLATED},
    {226, 226, "dcl_input_ps", 0, 0, 0, "ilpParseDclInOut", IL_TRANSLATED},
    {227, 227, "dcl_input_ps_sgv", 0, 0, 0, "ilpParseDclSystemValue", IL_TRANSLATED},
    {228, 228, "dcl_input_ps_siv", 0, 0, 0, "ilpParseDclSystemValue", IL_TRANSLATED},
    {229, 229, "dcl_output", 0, 0, 0, "ilpParseDclInOut", IL_TRANSLATED},
    {230, 230, "dcl_output_sgv", 0, 0, 0, "ilpParseDclSystemValue", IL_TRANSLATED},
    {231, 231, "dcl_output_siv", 0, 0, 0, "ilpParseDclSystemValue", IL_TRANSLATED},
    {232, 232, "dcl_temps", 0, 0, 0, "ilpParseDclCount", IL_TRANSLATED},
    {233, 233, "dcl_indexable_temp", 0, 0, 0, "ilpParseDclIndexableTemp", IL_TRANSLATED},
    {234, 234, "dcl_global_flags", 0, 0, 0, "ilpParseDclGlobalFlags", IL_TRANSLATED},
    {235, 235, "reserved0", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {236, 236, "lod", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {237, 237, "gather4", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {238, 238, "sample_pos", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {239, 239, "sample_info", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {240, 240, "filt4_po_w", 1, 4, 0, "ilpParseSm4Default", IL_REJECTED},
    {241, 241, "hs_decls", 0, 0, 0, "ilpParseHsDecls", IL_TRANSLATED},
    {242, 242, "hs_control_point_phase", 0, 0, 0, "ilpParseHsControlPointPhase", IL_TRANSLATED},
    {243, 243, "hs_fork_phase", 0, 0, 0, "ilpParseHsForkPhase", IL_TRANSLATED},
    {244, 244, "hs_join_phase", 0, 0, 0, "ilpParseHsJoinPhase", IL_TRANSLATED},
    {245, 245, "emit_stream", 0, 1, 0, "ilpParseStreamOp", IL_TRANSLATED},
    {246, 246, "cut_stream", 0, 0, 0, "ilpParseStreamOp", IL_TRANSLATED},
    {247, 247, "emitthencut_stream", 0, 0, 0, "ilpParseStreamOp", IL_TRANSLATED},
    {248, 248, "interface_call", 0, 0, 0, "ilpParseInterfaceCall", IL_TRANSLATED},
    {249, 249, "bufinfo", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {250, 250, "deriv_rtx_coarse", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {251, 251, "deriv_rtx_fine", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {252, 252, "deriv_rty_coarse", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {253, 253, "deriv_rty_fine", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {254, 254, "gather4_c", 1, 4, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {255, 255, "gather4_po", 1, 4, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {256, 256, "gather4_po_c", 1, 5, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {257, 257, "rcp", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {258, 258, "f32tof16", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {259, 259, "f16tof32", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {260, 260, "uaddc", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {261, 261, "usubb", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {262, 262, "countbits", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {263, 263, "firstbit_hi", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {264, 264, "firstbit_lo", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {265, 265, "firstbit_shi", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {266, 266, "ubfe", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {267, 267, "ibfe", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {268, 268, "bfi", 1, 4, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {269, 269, "bfrev", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {270, 270, "swapc", 2, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {271, 271, "dcl_stream", 0, 0, 0, "ilpParseDclStream", IL_TRANSLATED},
    {272, 272, "dcl_function_body", 0, 0, 0, "ilpParseDclFunctionBody", IL_TRANSLATED},
    {273, 273, "dcl_function_table", 0, 0, 0, "ilpParseDclFunctionTable", IL_TRANSLATED},
    {274, 274, "dcl_interface", 0, 0, 0, "ilpParseDclInterface", IL_TRANSLATED},
    {275, 275, "dcl_input_control_point_count", 0, 0, 0, "ilpParseDclControlPointCount", IL_TRANSLATED},
    {276, 276, "dcl_output_control_point_count", 0, 0, 0, "ilpParseDclControlPointCount", IL_TRANSLATED},
    {277, 277, "dcl_tess_domain", 0, 0, 0, "ilpParseDclTessDomain", IL_TRANSLATED},
    {278, 278, "dcl_tess_partitioning", 0, 0, 0, "ilpParseDclTessPartitioning", IL_TRANSLATED},
    {279, 279, "dcl_tess_output_primitive", 0, 0, 0, "ilpParseDclTessOutputPrimitive", IL_TRANSLATED},
    {280, 280, "dcl_hs_max_tessfactor", 0, 0, 0, "ilpParseDclMaxTessFactor", IL_TRANSLATED},
    {281, 281, "dcl_hs_fork_phase_instance_count", 0, 0, 0, "ilpParseDclForkInstanceCount", IL_TRANSLATED},
    {282, 282, "dcl_hs_join_phase_instance_count", 0, 0, 0, "ilpParseDclJoinInstanceCount", IL_TRANSLATED},
    {283, 283, "dcl_thread_group", 0, 0, 0, "", IL_TRANSLATED},
    {284, 284, "dcl_uav_typed", 0, 0, 0, "", IL_TRANSLATED},
    {285, 285, "dcl_uav_raw", 1, 0, 0, "", IL_TRANSLATED},
    {286, 286, "dcl_uav_structured", 0, 0, 0, "", IL_TRANSLATED},
    {287, 287, "dcl_tgsm_raw", 0, 0, 0, "", IL_TRANSLATED},
    {288, 288, "dcl_tgsm_structured", 0, 0, 0, "", IL_TRANSLATED},
    {289, 289, "dcl_resource_raw", 0, 0, 0, "", IL_TRANSLATED},
    {290, 290, "dcl_resource_structured", 0, 0, 0, "", IL_TRANSLATED},
    {291, 291, "ld_uav_typed", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {292, 292, "store_uav_typed", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {293, 293, "ld_raw", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {294, 294, "store_raw", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {295, 295, "ld_structured", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {296, 296, "store_structured", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {297, 297, "atomic_and", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {298, 298, "atomic_or", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {299, 299, "atomic_xor", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {300, 300, "atomic_cmp_store", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {301, 301, "atomic_iadd", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {302, 302, "atomic_imax", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {303, 303, "atomic_imin", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {304, 304, "atomic_umax", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {305, 305, "atomic_umin", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {306, 306, "imm_atomic_alloc", 2, 0, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {307, 307, "imm_atomic_consume", 2, 0, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {308, 308, "imm_atomic_iadd", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {309, 309, "imm_atomic_and", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {310, 310, "imm_atomic_or", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {311, 311, "imm_atomic_xor", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {312, 312, "imm_atomic_exch", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {313, 313, "imm_atomic_cmp_exch", 2, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {314, 314, "imm_atomic_imax", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {315, 315, "imm_atomic_imin", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {316, 316, "imm_atomic_umax", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {317, 317, "imm_atomic_umin", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {318, 318, "sync", 0, 0, 0, "", IL_TRANSLATED},
    {319, 319, "dadd", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {320, 320, "dmax", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {321, 321, "dmin", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {322, 322, "dmul", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {323, 323, "deq", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {324, 324, "dge", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {325, 325, "dlt", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {326, 326, "dne", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {327, 327, "dmov", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    // dmovc reads a condition and the two doubles it chooses between.
    {328, 328, "dmovc", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {329, 329, "dtof", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {330, 330, "ftod", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {331, 331, "eval_snapped", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {332, 332, "eval_sample_index", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {333, 333, "eval_centroid", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {334, 334, "dcl_gs_instance_count", 0, 0, 0, "", IL_NOTHING},
    {335, 335, "abort", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {336, 336, "debug_break", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {337, 337, "reserved", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {338, 338, "ddiv", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {339, 339, "dfma", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {340, 340, "drcp", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {341, 341, "msad", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {342, 342, "dtoi", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {343, 343, "dtou", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {344, 344, "itod", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {345, 345, "utod", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {346, 346, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {347, 347, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {348, 716, "reserved0", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {349, 717, "num_opcodes", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {640, 640, "asincos", 2, 1, 0, "ilpParseSm4Default", IL_NOTHING},
    {641, 641, "atan", 1, 2, 0, "ilpParseSm4Default", IL_NOTHING},
    {642, 642, "pow", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {643, 643, "expe", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {644, 644, "loge", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {645, 645, "sign", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {646, 646, "mod", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {647, 647, "mix", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {648, 648, "step", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {649, 649, "sstep", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {650, 650, nullptr, 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {651, 651, "nrm2", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {652, 652, "nrm3", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {653, 653, "nrm4", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {654, 654, "any", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {655, 655, "all", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {656, 656, "noise", 1, 1, 0, "ilpParseSm4Default", IL_NOTHING},
    {657, 657, "sample_c_l", 1, 4, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {658, 658, "sample_c_b", 1, 5, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {659, 659, "sample_c_d", 1, 5, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {660, 660, "deal", 1, 2, 0, "ilpParseSm4Default", IL_REJECTED},
    {661, 661, "shuffle", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {662, 662, "pack", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {663, 663, "unpack", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {664, 664, "imul_pp", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {665, 665, "sad", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {666, 666, "dpn", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {667, 667, "ave", 1, 2, 0, "ilpParseSm4Default", IL_REJECTED},
    {668, 668, "clamp", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {669, 669, "iclamp", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {670, 670, "load", 1, 4, 0, "ilpParseSm4Default", IL_NOTHING},
    {671, 671, "store", 1, 4, 0, "ilpParseSm4Default", IL_NOTHING},
    {672, 672, "dcl_res_addr", 1, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {673, 673, "nor", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {674, 674, "isum", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {675, 675, "idiv", 2, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {676, 676, "isInf", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {677, 677, "isNan", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    // The translation reads the three sources of lod and writes its result.
    {678, 678, "sample_lod", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {679, 679, "sample_levels", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {680, 680, "dsqrt", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {681, 681, "drsq", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {682, 682, "dsign", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {683, 683, "dround_ni", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {684, 684, "dround_z", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {685, 685, "dround_ne", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {686, 686, "dround_pi", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {687, 687, "dmod", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {688, 688, "dmix", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {689, 689, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {690, 690, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {691, 691, "isDNan", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {692, 692, "isDInf", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {693, 693, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {694, 694, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {695, 695, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {696, 696, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {697, 697, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {698, 698, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {699, 699, "ddp4", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {700, 700, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {701, 701, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {702, 702, "", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {703, 703, "", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {704, 704, "", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {705, 705, "", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {706, 706, "gather4_spo", 1, 5, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {707, 707, "gather4_spo_c", 1, 6, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {708, 708, "fma", 1, 3, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {709, 709, "frexp", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {710, 710, "dfrexp", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {711, 711, "ldexp", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {712, 712, "dldexp", 1, 2, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {713, 713, "allInvocations", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {714, 714, "anyInvocation", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {715, 715, "allInvocationsEqual", 1, 1, 0, "ilpParseSm4Default", IL_TRANSLATED},
    {716, 716, "reserved0", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
    {717, 717, "num_opcodes", 0, 0, 0, "ilpParseSm4Default", IL_NOTHING},
};
static_assert(sizeof kRows / sizeof kRows[0] == IL_MAIN_OPCODES + IL_DRIVER_OPCODES);

#define PARSER(name) \
    { #name, name }
struct NamedParser {
    const char* name;
    IlParseFn fn;
};
const NamedParser kParsers[] = {
    PARSER(ilpParseAccept),
    PARSER(ilpParseRefuse),
    PARSER(ilpParseSm3Dcl),
    PARSER(ilpParseSm3Def),
    PARSER(ilpParseSm3DefB),
    PARSER(ilpParseSm3Dst),
    PARSER(ilpParseSm3Flow),
    PARSER(ilpParseSm3Swz),
    PARSER(ilpParseSm4Default),
    PARSER(ilpParseDclConstantBuffer),
    PARSER(ilpParseDclControlPointCount),
    PARSER(ilpParseDclCount),
    PARSER(ilpParseDclForkInstanceCount),
    PARSER(ilpParseDclFunctionBody),
    PARSER(ilpParseDclFunctionTable),
    PARSER(ilpParseDclGlobalFlags),
    PARSER(ilpParseDclInOut),
    PARSER(ilpParseDclIndexRange),
    PARSER(ilpParseDclIndexableTemp),
    PARSER(ilpParseDclInterface),
    PARSER(ilpParseDclJoinInstanceCount),
    PARSER(ilpParseDclMaxTessFactor),
    PARSER(ilpParseDclPrimitive),
    PARSER(ilpParseDclResource),
    PARSER(ilpParseDclSampler),
    PARSER(ilpParseDclStream),
    PARSER(ilpParseDclSystemValue),
    PARSER(ilpParseDclTessDomain),
    PARSER(ilpParseDclTessOutputPrimitive),
    PARSER(ilpParseDclTessPartitioning),
    PARSER(ilpParseHsControlPointPhase),
    PARSER(ilpParseHsDecls),
    PARSER(ilpParseHsForkPhase),
    PARSER(ilpParseHsJoinPhase),
    PARSER(ilpParseInterfaceCall),
    PARSER(ilpParseStreamOp),
};
#undef PARSER

IlParseFn parserNamed(const char* name) {
    for (const NamedParser& p : kParsers)
        if (std::strcmp(p.name, name) == 0) return p.fn;
    return nullptr;
}

TEST(IlOpcodeTable, EveryRecordMatchesItsRow) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.index);
        const IlOpcodeDesc* d = ilpLookupOpcodeDesc(row.index);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->opcode, row.opcode);
        if (row.mnemonic) {
            EXPECT_STREQ(d->mnemonic, row.mnemonic);
        }
        EXPECT_EQ(d->numDst, row.numDst);
        EXPECT_EQ(d->numSrc, row.numSrc);
        EXPECT_EQ(d->isFlow, row.isFlow);
        EXPECT_EQ(d->translation, row.translation);
        if (*row.parser) {
            ASSERT_NE(parserNamed(row.parser), nullptr) << row.parser;
            EXPECT_EQ(d->parseOperands, parserNamed(row.parser)) << row.parser;
        } else {
            EXPECT_NE(d->parseOperands, nullptr);
        }
        // The sizing record repeats the descriptor's first four words.
        const IlSizingRecord s = ilpSizingRecord(row.index);
        EXPECT_EQ(s.opcode, row.opcode);
        EXPECT_EQ(s.numDst, int32_t(row.numDst));
        EXPECT_EQ(s.isFlow, row.isFlow);
        EXPECT_EQ(s.numSrc, int32_t(row.numSrc));
    }
}

TEST(IlOpcodeTable, LookUpsAnswerTheirModelsRanges) {
    for (uint32_t op = 0; op < 0x400; ++op) {
        SCOPED_TRACE(op);
        const IlOpcodeDesc* sentinel = reinterpret_cast<const IlOpcodeDesc*>(&kRows[0]);
        const IlOpcodeDesc* out = sentinel;
        const int32_t sm3 = ilpLookupSm3Opcode(&out, op);
        if (op <= 117) {
            EXPECT_EQ(sm3, SCM_OK);
            EXPECT_EQ(out, ilpLookupOpcodeDesc(op));
        } else {
            EXPECT_EQ(uint32_t(sm3), 0x8000FFFFu);
            EXPECT_EQ(out, sentinel);  // untouched
        }
        out = sentinel;
        const int32_t sm4 = ilpLookupSm4Opcode(&out, op);
        if ((op >= 128 && op <= 349) || (op >= 640 && op <= 715)) {
            EXPECT_EQ(sm4, SCM_OK);
            EXPECT_EQ(out, ilpLookupOpcodeDesc(op));
        } else {
            EXPECT_EQ(uint32_t(sm4), 0x8000FFFFu);
            EXPECT_EQ(out, sentinel);
        }
    }
}

TEST(IlOpcodeTable, SizingRecordsWeighTheOpcodes) {
    struct Weights {
        uint32_t opcode;
        IlSizingRecord record;
    };
    const Weights rows[] = {
        {1, {1, 1, 0, 1, 1, 1, 1}},    // mov
        {20, {20, 1, 0, 2, 5, 4, 0}},  // m4x4
        {25, {25, 0, 1, 1, 1, 1, 0}},  // call
    };
    for (const Weights& w : rows) {
        SCOPED_TRACE(w.opcode);
        const IlSizingRecord s = ilpSizingRecord(w.opcode);
        EXPECT_EQ(std::memcmp(&s, &w.record, sizeof s), 0);
    }
}

}  // namespace
