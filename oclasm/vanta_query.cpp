#include "oclasm/vanta_query.h"

#include <cstdio>

namespace oclasm {

namespace {

struct ErrorRow {
    uint8_t code;
    const char* text;
};

// Error messages by code; codes not listed have an empty message. Every
// message ends in a line feed.
constexpr ErrorRow kErrorTable[] = {
    {0, "No error"},
    {1, "Can't open input file"},
    {2, "Can't open output file"},
    {3, "Invalid binary code"},
    {4, "Write binary file Fail"},
    {5, "Label have been defined"},
    {6, "Undefined Label"},
    {7, "Invalid Immediate Value"},
    {8, "Immediate value out of range"},
    {9, "Invalid Opcode token"},
    {10, "Invalid instruction"},
    {11, "Invalid Shift define"},
    {13, "Invalid Mask"},
    {14, "Invalid Operands"},
    {15, "Invalid Register define"},
    {16, "Invalid CRF Register define"},
    {17, "Invalid Predicate Register"},
    {18, "Invalid Const Register"},
    {19, "Invalid Scale Register"},
    {20, "Invalid Link Register define"},
    {21, "Invalid LPC Register define"},
    {22, "Invalid PDC Register define"},
    {23, "Invalid CCR Register define"},
    {24, "Invalid Forward Register define"},
    {25, "Invalid Special Register define"},
    {26, "Invalid CRF Register index"},
    {27, "Invalid Const Register index"},
    {28, "Invalid Src Predicate"},
    {29, "Invalid modifier name or modifier enum name"},
    {30, "Instruction not support this modifier"},
    {31, "Invalid CMP Operator"},
    {32, "Dropped CMP Operator of _NA/_AL"},
    {34, "Invalid Round Mode"},
    {35, "Invalid REDU Operator"},
    {36, "Invalid SRC modifier"},
    {37, "Unsupported Register for Dst"},
    {38, "Invalid HP Mode"},
    {39, "Invalid FP Mode"},
    {40, "Invalid GE flag"},
    {41, "Invalid U-slot"},
    {42, "Invalid TSI Mode"},
    {43, "Invalid T-slot"},
    {44, "Invalid S-slot"},
    {45, "Invalid Heap Base Register"},
    {46, "Invalid IMM Mode"},
    {47, "Invalid GID Mode"},
    {48, "Invalid SFMT or DFMT"},
    {49, "Invalid CFMT"},
    {50, "Invalid MMA FMT"},
    {51, "Invalid CAMD"},
    {52, "Invalid Vertex Info"},
    {53, "Invalid Group Info"},
    {54, "Invalid SGV Info"},
    {55, "Invalid Ele Fmt"},
    {56, "Instr must be combined"},
    {57, "Invalid combine instructions"},
    {58, "Invalid instruction combine flag"},
    {59, "Invalid Forward while instr-combine"},
    {60, "Invalid instr-combine formation"},
    {61, "Instr-combine flag mismatch"},
    {62, "Instr-combine miss 2nd-comb"},
    {63, "Instr-combine miss bypassed-MOVC"},
    {64, "Invalid Version Info"},
    {65, "Invalid declaration"},
    {66, "Invalid C# declaration"},
    {67, "Invalid max vertex output size declaration"},
    {68, "Invalid input primitive type declaration"},
    {69, "Invalid output primitive type declaration"},
    {70, "Invalid V# declaration"},
    {71, "Invalid O# declaration"},
    {72, "Invalid PS GsInstanceID declaration"},
    {73, "Invalid PS precision mode declaration"},
    {74, "Invalid simd number declare"},
    {75, "Invalid view number declare"},
    {76, "Invalid shared size declare"},
    {77, "Invalid temp registers number declare"},
    {78, "Invalid Macro Definition"},
    {79, "Macro have been defined"},
    {81, "Shader segment name has been used"},
    {82, "Not found start position of this segment"},
    {83, "Need semantic string"},
    {84, "Invalid semantic string"},
    {85, "Need Interpolation Mode"},
    {86, "Invalid Interpolation Mode"},
    {87, "Declaration only valid in PS"},
    {91, "Invalid CRF Size"},
    {92, "Invalid Mem Range"},
    {93, "Invalid Mem Size"},
    {94, "Invalid Output register mapping"},
    {95, "Invalid Fix-Point Format"},
    {96, "Invalid Texture Register index"},
    {97, "Invalid Texture Register"},
    {98, "Invalid resource type"},
    {99, "Invalid Sample Register index"},
    {100, "Invalid Sample Register"},
    {106, "Invalid driver data"},
    {108, "DEC value is invalid"},
    {112, "Kernsmith's Bug"},
    {113, "To be categorized Error."},
    {114, "Must have src/dst reg define"},
    {115, "Not enough register"},
    {116, "Invalid Register offset"},
    {117, "Invalid Label Address"},
    {118, "Invalid instruction tail"},
    {119, "Invalid Immediate Value"},
    {120, "Invalid Input Register format"},
    {121, "Contant Register must have write mask"},
    {122, "Invalid Emit Format"},
    {123, "Invalid Emit Destination"},
    {124, "Invalid return size"},
    {125, "Error LS CFMT can't be empty"},
    {126, "Dst register need to be same type"},
    {127, "Invalid repeat disable clash with ABS"},
    {128, "ITML/ITMS doesn't support generic in PP mode"},
    {129, "Invalid chk bit clash with ABS"},
    {130, "Invalid repeat instruction in separate mode"},
    {131, "FP mode isn't identical with PP mode"},
    {132, "Alu or Format with abs bit instruction's dest is PRF/VOID/LPC/LINK, repeat must 0"},
    {133, "Element's numbers has been out of range."},
    {134, "Invalid x# declaration"},
    {135, "Invalid shader type"},
    {136, "Need insert 'NOP' before the instruction."},
};

// The operand fields in the order their operands are written on a line.
constexpr const char* kOperandOrder[kOperandSlots] = {
    "H_IMM17",    "H_DST",      "H_SRC1",    "EMIT_GRP",        "EMIT_INDIR",    "H_SRC0",    "BR_IMM",    "BR_LINK",
    "BR_DS5",     "BR_LPC",     "SMP_ADDR0", "SMP_ADDR1",       "SMP_TSLOT",     "SMP_SSLOT", "SMP_COORD", "SMP_CID",
    "L_DST",      "L_SRC2",     "L_SRC1",    "LP_LPC",          "L_SRC0",        "L_IMM",     "LP_OP",     "CNTR_INC6",
    "OFFSET5_26", "CVT_TYPE",   "BT",        "FNCVT_DPOS",      "DPOS",          "SPOS",      "NUM",       "FIXFMT",
    "FMT",        "OFFSET5",    "WIDTH5",    "LANE_QD_SWIZZLE", "SUB_SELECTION", "LANE_2",    "LANE_6",    "SQD",
    "QN",         "H_IMM32",    "LS_USLOT",  "REDU_OP",         "LS_FMT",        "A_FMT",     "B_FMT",     "CAMD",
    "SGV_SHD",    "VTX_OFFSET", "ILD_GRP",   "ELEMN",           "SMP_THEAP",     "SMP_SHEAP", "LS_UHEAP",
};

}  // namespace

CVantaQuery::CVantaQuery() : errorTable_(256) {
    for (const ErrorRow& row : kErrorTable) errorTable_[row.code] = std::string(row.text) + "\n";
}

void CVantaQuery::SetAsmDesc(CBaseAssemDesc* desc) {
    desc_ = desc;
    if (desc) insert_reg_info();
}

void CVantaQuery::insert_reg(const std::string& name) {
    uint64_t index = kNoIndex;
    desc_->Find_Field_Def(name, index);
    RegMask mask;
    if (index < 192) mask.bits[index / 64] = uint64_t(1) << (index % 64);
    uint64_t ordinal = operandMap_.size();
    operandMasks_.push_back(mask);
    operandMap_.emplace(name, ordinal);
}

void CVantaQuery::insert_reg_info() {
    operandMasks_.clear();
    operandMap_.clear();
    if (!desc_) return;
    for (const char* name : kOperandOrder) insert_reg(name);
}

bool CVantaQuery::op_has_more_reg_index(const std::string& opcode, uint64_t n) {
    const _opcode_index* op = desc_ ? desc_->Find_Opcode_Def(opcode) : nullptr;
    if (!op) return false;
    uint64_t count = 0;
    for (const RegMask& m : operandMasks_)
        if ((m.bits[0] & op->mask[0]) | (m.bits[1] & op->mask[1]) | (m.bits[2] & op->mask[2])) ++count;
    return count > n;
}

int64_t CVantaQuery::get_reg_index(const std::string& text) {
    if (text.empty()) return -1;
    uint64_t value = 0;
    size_t i = 0;
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
        if (i == text.size()) return -1;
    }
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return -1;
        if (value > (uint64_t(INT64_MAX) - d) / base) return -1;  // too large to be any register
        value = value * base + d;
    }
    return int64_t(value);
}

namespace {

void printLines(const std::string& text, const char* prefix) {
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        std::printf("%s%s", prefix, text.substr(start, nl - start + 1).c_str());
}

}  // namespace

void CVantaQuery::PrintErrorInfo() {
    traceLog << "\n********** Print Warn Info **********\n"
             << warningLog.str() << "\n**********  Warn Info End  **********\n"
             << "\n********** Print Error Info **********\n"
             << errorLog.str() << "\n**********  Error Info End  **********\n";
    printLines(warningLog.str(), " Warning");
    printLines(errorLog.str(), " Error");
    std::printf("\n - %d error(s), %d warning(s)\n", int(errorLog.count), int(warningLog.count));
}

}  // namespace oclasm
