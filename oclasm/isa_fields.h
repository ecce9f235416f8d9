// The EU instruction word as the kernel assembler knows it: 192 named fields of
// the 128-bit word (bit 0 is the least significant bit of the low half) and the
// modifier value names that set single fields. The description tables are
// loaded from these rows; the passes name fields through euField().
#pragma once

#include <cstddef>
#include <cstdint>

namespace oclasm {

struct EuFieldRow {
    const char* name;
    uint8_t pos;    // word bit of the least significant bit (0 for width-0 fields)
    uint8_t width;  // 0 to 32; width-0 fields carry value names or operand kinds only
};

// Index = field index = definition order.
inline constexpr EuFieldRow kEuFields[] = {
    {"L_MAJORCAT", 36, 4},        // 0
    {"L_MAJORCODE", 32, 8},       // 1
    {"L_MAJORCODE_6B", 34, 6},    // 2
    {"H_MAJORCAT", 100, 4},       // 3
    {"H_MAJORCODE", 96, 8},       // 4
    {"H_MAJORCODE_9B", 95, 9},    // 5
    {"H_MAJORCODE_10B", 94, 10},  // 6
    {"CM", 127, 1},               // 7
    {"CBH", 125, 2},              // 8
    {"PM", 119, 1},               // 9
    {"SAT", 0, 0},                // 10
    {"H_SAT", 117, 1},            // 11
    {"L_SAT", 54, 1},             // 12
    {"US", 53, 1},                // 13
    {"SVCC", 52, 1},              // 14
    {"HIGH", 31, 1},              // 15
    {"IO", 31, 1},                // 16
    {"IW", 30, 1},                // 17
    {"SIM", 54, 1},               // 18
    {"DEC", 61, 3},               // 19
    {"RPT", 0, 0},                // 20
    {"L_RPT", 50, 2},             // 21
    {"H_RPT", 114, 2},            // 22
    {"L_PN", 60, 1},              // 23
    {"L_SRCP", 56, 4},            // 24
    {"H_PN", 124, 1},             // 25
    {"H_SRCP", 120, 4},           // 26
    {"CHK", 55, 1},               // 27
    {"L_DST", 40, 8},             // 28
    {"L_DHP", 48, 1},             // 29
    {"L_DS", 49, 1},              // 30
    {"L_SRC1", 12, 8},            // 31
    {"L_DA1", 20, 1},             // 32
    {"L_S1HP", 21, 1},            // 33
    {"L_S1S", 22, 2},             // 34
    {"L_S1M", 24, 1},             // 35
    {"L_SRC0", 0, 8},             // 36
    {"L_DA0", 8, 1},              // 37
    {"L_S0HP", 9, 1},             // 38
    {"L_S0S", 10, 2},             // 39
    {"L_SRC2", 20, 8},            // 40
    {"L_S2HP", 29, 1},            // 41
    {"L_DA2", 28, 1},             // 42
    {"S0M_25", 25, 1},            // 43
    {"S0M_12", 12, 1},            // 44
    {"S1S_53", 53, 1},            // 45
    {"S1HP_52", 52, 1},           // 46
    {"S0M_54", 54, 1},            // 47
    {"S0M_33", 33, 1},            // 48
    {"S2M_31", 31, 1},            // 49
    {"S2M_32", 32, 1},            // 50
    {"S2S_1B", 30, 1},            // 51
    {"S2S_2B", 30, 2},            // 52
    {"SHIFT6", 26, 6},            // 53
    {"FULL", 31, 1},              // 54
    {"FW_L", 29, 1},              // 55
    {"CMP_OP", 28, 3},            // 56
    {"LP_LPC", 0, 2},             // 57
    {"LP_OP", 26, 2},             // 58
    {"CNTR_INC6", 2, 6},          // 59
    {"OFFSET5_26", 26, 5},        // 60
    {"BT", 30, 1},                // 61
    {"DPOS", 28, 2},              // 62
    {"SPOS", 28, 2},              // 63
    {"NUM", 13, 2},               // 64
    {"FNCVT_DPOS", 28, 2},        // 65
    {"CVT_TYPE", 0, 0},           // 66
    {"SFMT", 13, 4},              // 67
    {"DFMT", 17, 4},              // 68
    {"OV", 27, 1},                // 69
    {"RM", 25, 2},                // 70
    {"FMT", 13, 2},               // 71
    {"FIXFMT", 0, 0},             // 72
    {"FRC6", 13, 6},              // 73
    {"WIDTH6", 19, 6},            // 74
    {"L_IMM", 0, 0},              // 75
    {"L_IMM16", 13, 16},          // 76
    {"L_IMM13", 13, 13},          // 77
    {"L_IMM_5", 13, 5},           // 78
    {"L_IMM15", 13, 15},          // 79
    {"L_IMM32", 0, 32},           // 80
    {"HL", 13, 1},                // 81
    {"QD", 31, 1},                // 82
    {"LANE_QD_SWIZZLE", 13, 8},   // 83
    {"SUB_SELECTION", 21, 8},     // 84
    {"LANE_2", 13, 2},            // 85
    {"LANE_6", 13, 6},            // 86
    {"QN", 17, 2},                // 87
    {"SQD", 13, 4},               // 88
    {"WIDTH5", 13, 5},            // 89
    {"OFFSET5", 18, 5},           // 90
    {"IH", 54, 1},                // 91
    {"TS", 53, 1},                // 92
    {"ENUM_MD", 52, 2},           // 93
    {"ENUM_ILV", 54, 1},          // 94
    {"H_DHP", 112, 1},            // 95
    {"H_DST", 104, 8},            // 96
    {"H_DS", 113, 1},             // 97
    {"H_SRC0", 64, 8},            // 98
    {"H_S0HP", 73, 1},            // 99
    {"H_DA0", 72, 1},             // 100
    {"H_S0S", 74, 2},             // 101
    {"H_SRC1", 76, 8},            // 102
    {"H_S1HP", 85, 1},            // 103
    {"H_DA1", 84, 1},             // 104
    {"H_S1S", 86, 2},             // 105
    {"H_S1M", 88, 1},             // 106
    {"S0M_89", 89, 1},            // 107
    {"S0M_76", 76, 1},            // 108
    {"H_IMM17", 77, 17},          // 109
    {"H_IMM32", 64, 32},          // 110
    {"BR_OPCODE", 114, 4},        // 111
    {"BR_IMM", 77, 17},           // 112
    {"BR_LINK", 112, 2},          // 113
    {"BR_LPC", 109, 3},           // 114
    {"BR_DS5", 104, 5},           // 115
    {"R", 95, 1},                 // 116
    {"FB", 113, 1},               // 117
    {"SMP", 77, 1},               // 118
    {"SFU", 78, 1},               // 119
    {"SM", 79, 1},                // 120
    {"LS", 80, 1},                // 121
    {"BLD", 81, 1},               // 122
    {"SMPSRC", 82, 1},            // 123
    {"LSSRC", 83, 1},             // 124
    {"ROV", 84, 1},               // 125
    {"ILD", 85, 1},               // 126
    {"KKK", 86, 1},               // 127
    {"TCSRC", 87, 1},             // 128
    {"TC", 88, 1},                // 129
    {"GE", 118, 1},               // 130
    {"SRE", 113, 1},              // 131
    {"UE", 93, 1},                // 132
    {"ADDRN", 114, 2},            // 133
    {"REDU_OP", 89, 5},           // 134
    {"POST_IHP", 48, 1},          // 135
    {"POST_ADDR", 40, 8},         // 136
    {"SMP_TSI", 75, 1},           // 137
    {"SMP_CHN", 87, 2},           // 138
    {"SMP_ADDR1", 0, 8},          // 139
    {"SMP_ADDR0", 64, 8},         // 140
    {"SMP_TSLOT", 80, 7},         // 141
    {"SMP_SSLOT", 76, 4},         // 142
    {"SMP_COORD", 114, 4},        // 143
    {"SMP_CID", 92, 2},           // 144
    {"SMP_CL", 92, 1},            // 145
    {"SMP_PO", 91, 1},            // 146
    {"SMP_CMP", 90, 1},           // 147
    {"SMP_SP", 74, 1},            // 148
    {"SMP_THEAP", 52, 3},         // 149
    {"SMP_SHEAP", 49, 3},         // 150
    {"CHN", 116, 2},              // 151
    {"CID", 116, 2},              // 152
    {"LS_FMT", 0, 0},             // 153
    {"CFMT", 85, 4},              // 154
    {"BFMT", 85, 2},              // 155
    {"A_FMT", 81, 4},             // 156
    {"B_FMT", 85, 4},             // 157
    {"CLAMP", 77, 1},             // 158
    {"INIT", 76, 1},              // 159
    {"CAMD", 76, 2},              // 160
    {"IMM_FLAG", 94, 1},          // 161
    {"GID_FLAG", 76, 1},          // 162
    {"OFF", 77, 1},               // 163
    {"EQ", 95, 1},                // 164
    {"RC", 77, 1},                // 165
    {"LS_IMM12", 64, 12},         // 166
    {"LS_IMM6_X", 64, 6},         // 167
    {"LS_IMM6_Y", 70, 6},         // 168
    {"LS_UI", 78, 1},             // 169
    {"LS_USLOT", 79, 6},          // 170
    {"LS_UHEAP", 49, 3},          // 171
    {"SGV_SHD", 0, 0},            // 172
    {"VTX_OFFSET", 0, 0},         // 173
    {"VERTEX", 76, 8},            // 174
    {"OFFSET", 64, 8},            // 175
    {"ILD_GRP", 90, 2},           // 176
    {"ELEMN", 88, 2},             // 177
    {"ED", 92, 1},                // 178
    {"VALID", 113, 1},            // 179
    {"EMIT_GRP", 90, 2},          // 180
    {"EMIT_INDIR", 104, 8},       // 181
    {"ST_CHN", 116, 2},           // 182
    {"EMIT_VE", 118, 1},          // 183
    {"EMIT_RE", 118, 1},          // 184
    {"EMIT_ET", 118, 1},          // 185
    {"EMIT_MVI", 112, 1},         // 186
    {"EMIT_MV", 92, 3},           // 187
    {"EMIT_OUTPUT", 104, 6},      // 188
    {"EMIT_RT", 104, 5},          // 189
    {"L_COMBCODE", 96, 8},        // 190
    {"H_COMBCODE", 32, 8},        // 191
};
static_assert(sizeof(kEuFields) / sizeof(kEuFields[0]) == 192, "the EU word has 192 named fields");

// A modifier value name. With last > code the row stands for the names
// prefix+code ... prefix+last with codes code ... last ("rp0" to "rp3").
struct EuValueNameRow {
    const char* field;
    const char* name;
    uint8_t code;
    uint8_t last;
};

// Definition order: the value index. The second "hp" is refused by the table
// because the name belongs to L_DHP already; H_DHP therefore has no value name.
inline constexpr EuValueNameRow kEuValueNames[] = {
    {"CM", "sc", 1, 0},          {"PM", "m", 1, 0},          {"SAT", "sat", 1, 0},
    {"US", "u", 0, 0},           {"US", "s", 1, 0},          {"SVCC", "svcc", 1, 0},
    {"HIGH", "high", 1, 0},      {"SIM", "sim", 1, 0},       {"DEC", "dec0", 0, 0},
    {"DEC", "dec1", 1, 0},       {"RPT", "rp", 0, 3},        {"CHK", "chk", 1, 0},
    {"L_DHP", "hp", 1, 0},       {"FULL", "full", 1, 0},     {"FW_L", "fw", 1, 0},
    {"OV", "ov", 1, 0},          {"HL", "l", 0, 0},          {"HL", "h", 1, 0},
    {"QD", "qd", 1, 0},          {"IH", "ih", 1, 0},         {"TS", "ts", 1, 0},
    {"ENUM_MD", "linear", 0, 0}, {"ENUM_MD", "tile", 1, 0},  {"ENUM_MD", "reg", 2, 0},
    {"ENUM_ILV", "ilv", 1, 0},   {"H_DHP", "hp", 1, 0},      {"R", "r", 1, 0},
    {"FB", "fs", 0, 0},          {"FB", "ps", 1, 0},         {"SMP", "smp", 1, 0},
    {"SFU", "sfu", 1, 0},        {"SM", "sm", 1, 0},         {"LS", "ls", 1, 0},
    {"BLD", "bld", 1, 0},        {"SMPSRC", "smpsrc", 1, 0}, {"LSSRC", "lssrc", 1, 0},
    {"ROV", "rov", 1, 0},        {"ILD", "ild", 1, 0},       {"KKK", "kkk", 1, 0},
    {"TCSRC", "tcsrc", 1, 0},    {"TC", "tc", 1, 0},         {"GE", "ge", 1, 0},
    {"SRE", "sre", 1, 0},        {"UE", "ue", 1, 0},         {"SMP_CL", "cl", 1, 0},
    {"SMP_PO", "po", 1, 0},      {"SMP_CMP", "cmp", 1, 0},   {"SMP_SP", "sp", 1, 0},
    {"CLAMP", "clamp", 1, 0},    {"INIT", "init", 1, 0},     {"OFF", "off", 1, 0},
    {"EQ", "eq", 1, 0},          {"RC", "rc", 1, 0},         {"ED", "ed", 1, 0},
    {"VALID", "invalid", 0, 0},  {"VALID", "valid", 1, 0},   {"VALID", "v", 1, 0},
    {"EMIT_VE", "ve", 1, 0},     {"EMIT_RE", "re", 1, 0},    {"EMIT_ET", "et", 1, 0},
    {"EMIT_MVI", "mvi", 1, 0},   {"EMIT_MV", "mv", 0, 7},    {"EMIT_OUTPUT", "output", 0, 63},
    {"EMIT_RT", "rt", 0, 7},
};

constexpr bool euNameEqual(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// Field index of a name, at compile time; an unknown name does not compile.
constexpr size_t euFieldIndex(const char* name) {
    for (size_t i = 0; i < sizeof(kEuFields) / sizeof(kEuFields[0]); ++i)
        if (euNameEqual(kEuFields[i].name, name)) return i;
    throw "unknown EU field";
}

struct EuField {
    uint8_t pos;
    uint8_t width;
};

constexpr EuField euField(const char* name) {
    return {kEuFields[euFieldIndex(name)].pos, kEuFields[euFieldIndex(name)].width};
}

}  // namespace oclasm
