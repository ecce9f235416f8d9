// Loading the description from the field, value-name and opcode rows. The class
// builders enter each opcode's fields in the order of its class.
#include <initializer_list>
#include <string>

#include "oclasm/isa_desc.h"
#include "oclasm/isa_fields.h"
#include "oclasm/isa_opcodes.h"

namespace oclasm {

void CVantaISA_Desc::init_vanta_fields() {
    for (const EuFieldRow& f : kEuFields) InsertField(f.name, f.pos, f.width);
    // Field order and value-name order are independent tables, so entering the
    // names after all fields gives the same indices as entering each after its field.
    for (const EuValueNameRow& v : kEuValueNames) {
        if (v.last == 0) {
            InsertModEnum(v.field, v.name, v.code);
            continue;
        }
        for (unsigned c = v.code; c <= v.last; ++c) InsertModEnum(v.field, v.name + std::to_string(c), c);
    }
}

namespace {

class OpcodeBuilder {
public:
    OpcodeBuilder(CBaseAssemDesc& desc, const EuOpcodeRow& row) : d_(desc), row_(row), op_(row.name) {}

    void build();

private:
    bool has(uint32_t flag) const { return (row_.flags & flag) != 0; }
    unsigned code() const { return row_.code; }
    void add(std::initializer_list<const char*> fields) {
        for (const char* f : fields) d_.InsertOpcodeField(op_, f, 0);
    }
    void set(const char* field, uint64_t value) { d_.InsertOpcodeField(op_, field, value); }

    // The code field and the category: the top four bits of the half's major code.
    void codeAndCategory(const char* categoryField) {
        set(row_.codeField, code());
        unsigned width = kEuFields[euFieldIndexRuntime(row_.codeField)].width;
        set(categoryField, code() >> (width - 4));
    }
    static size_t euFieldIndexRuntime(const char* name) {
        for (size_t i = 0; i < 192; ++i)
            if (euNameEqual(kEuFields[i].name, name)) return i;
        return 0;
    }

    void lowBase(bool noRepeat = false) {
        add({"CM", "CBH", "PM", "L_PN", "L_SRCP", "DEC", "CHK", "L_COMBCODE"});
        if (!noRepeat) add({"RPT", "L_RPT"});
    }
    void highBase(bool redu = false) {
        add({"CM", "H_PN", "H_SRCP", "DEC", "CHK"});
        if (!redu) add({"H_COMBCODE", "CBH"});
    }
    void lowDst(bool hp) {
        add({"L_DST", "L_DS"});
        if (hp) add({"L_DHP"});
    }
    void lowSrc0(bool hp) {
        add({"L_SRC0", "L_DA0", "L_S0S"});
        if (hp) add({"L_S0HP"});
    }
    void lowSrc1(bool hp) {
        add({"L_SRC1", "L_DA1", "L_S1S"});
        if (hp) add({"L_S1HP"});
    }
    void highDst() { add({"H_DST", "H_DHP"}); }
    void highSrc0() { add({"H_SRC0", "H_S0HP", "H_DA0", "H_S0S"}); }
    void highSrc1() { add({"H_SRC1", "H_S1HP", "H_DA1", "H_S1S"}); }

    void src3();
    void memory();
    void other();

    CBaseAssemDesc& d_;
    const EuOpcodeRow& row_;
    std::string op_;
};

void OpcodeBuilder::src3() {
    bool select = has(kSelect);
    bool hp = code() != 31;  // DFMA has no half-precision operands
    set(row_.codeField, code());
    set("L_MAJORCAT", code() == 1 ? 0 : 7);
    lowBase();
    lowDst(hp);
    lowSrc0(hp);
    if (!select) add({"SAT", "L_SAT"});
    add({"L_SRC1", "S1S_53"});
    if (hp) add({"S1HP_52"});
    add({"L_SRC2", "L_DA2"});
    if (hp) add({"L_S2HP"});
    if (select)
        add({"S0M_54", "S2M_31", "S2S_1B"});
    else
        add({"S0M_33", "S2M_32", "S2S_2B"});
}

void OpcodeBuilder::memory() {
    bool redu = has(kRedu);
    switch (row_.cls) {
    case OpClass::CmLs:
        codeAndCategory("H_MAJORCAT");
        highBase(redu);
        if (code() != 418 && code() != 419) add({"GE"});
        add({"SRE"});
        if (code() % 2 == 0) add({"OFF"});
        if (code() % 2 == 0 || redu) add({"LS_FMT", "CFMT"});
        add({"H_DST"});
        if (redu)
            add({"CID"});
        else
            add({"H_DHP", "CHN"});
        add({"RPT", "ADDRN", "GID_FLAG", "IMM_FLAG", "LS_IMM12", "LS_IMM6_X", "LS_IMM6_Y"});
        highSrc0();
        add({"LS_UI", "LS_USLOT", "POST_IHP", "POST_ADDR", "LS_UHEAP"});
        if (redu) {
            add({"REDU_OP"});
            lowSrc0(true);
            lowSrc1(true);
        } else {
            add({"UE"});
        }
        break;
    case OpClass::GmLs:
        codeAndCategory("H_MAJORCAT");
        highBase(redu);
        if (code() != 422) add({"GE"});
        add({"SRE", "RPT"});
        set("ADDRN", 1);
        add({"H_DST"});
        if (!redu) add({"H_DHP", "CHN"});
        add({"H_SRC0", "LS_FMT", "CFMT", "CAMD"});
        if (redu) {
            add({"REDU_OP"});
            lowSrc0(true);
            lowSrc1(true);
        } else {
            add({"UE"});
        }
        break;
    case OpClass::GmFlush:
        codeAndCategory("H_MAJORCAT");
        highBase();
        set("GE", 1);
        add({"SRE", "UE", "CAMD"});
        break;
    case OpClass::SmLs:
        codeAndCategory("H_MAJORCAT");
        highBase(redu);
        if (!redu) add({"PM"});
        if (code() != 354) add({"GE"});
        add({"H_DST"});
        if (!redu) add({"H_DHP", "CHN"});
        add({"IMM_FLAG"});
        highSrc0();
        add({"LS_FMT", "BFMT"});
        if (redu) {
            add({"EQ", "REDU_OP"});
            lowSrc0(true);
            lowSrc1(true);
        }
        break;
    case OpClass::PmLs:
        codeAndCategory("H_MAJORCAT");
        highBase();
        if (code() != 426) add({"GE"});
        add({"SRE", "RC", "CHN"});
        highDst();
        add({"IMM_FLAG"});
        highSrc0();
        add({"LS_FMT"});
        set("CFMT", 4);
        add({"LS_UHEAP"});
        break;
    default: break;
    }
}

void OpcodeBuilder::other() {
    switch (row_.cls) {
    case OpClass::Thc:
        codeAndCategory("H_MAJORCAT");
        add({"CHK"});
        if (has(kFb)) add({"FB", "R"});
        add({"DEC"});
        if (has(kImm)) add({"H_IMM17"});
        break;
    case OpClass::Check:
        codeAndCategory("H_MAJORCAT");
        add({"PM", "CM", "CBH", "DEC", "H_COMBCODE", "SMP", "SFU", "SM", "LS", "BLD", "SMPSRC", "LSSRC", "ROV", "ILD",
             "KKK", "TCSRC", "TC"});
        break;
    case OpClass::Nop:
        codeAndCategory("H_MAJORCAT");
        add({"RPT", "H_RPT", "DEC"});
        break;
    case OpClass::Branch:
        set("BR_OPCODE", code());
        set("H_MAJORCODE", 248);
        set("H_MAJORCAT", 15);
        highBase();
        add({"PM", "BR_LPC", "BR_DS5"});
        highSrc0();
        if (has(kLink)) add({"BR_LINK"});
        if (has(kReg)) {
            add({"S0M_76"});
        } else if (has(kImm)) {
            add({"S0M_76", "BR_IMM"});
        } else {
            add({"S0M_89"});
            highSrc1();
            add({"H_S1M"});
        }
        break;
    case OpClass::Spu:
        codeAndCategory("H_MAJORCAT");
        highBase();
        add({"PM", "GE", "SAT", "H_SAT", "RPT", "H_RPT"});
        highDst();
        highSrc0();
        add({"S0M_76"});
        break;
    case OpClass::Sample:
        codeAndCategory("H_MAJORCAT");
        highBase();
        add({"GE", "SRE"});
        highDst();
        add({"SMP_ADDR0", "H_S0HP", "H_DA0", "SMP_COORD", "SMP_CHN", "SMP_TSLOT", "SMP_SSLOT", "SMP_THEAP",
             "SMP_SHEAP"});
        if (code() != 204) add({"SMP_SP", "SMP_TSI", "POST_IHP", "POST_ADDR", "SMP_ADDR1", "L_S0HP"});
        if (has(kPo)) add({"SMP_PO"});
        if (has(kCmp)) add({"SMP_CMP"});
        if (code() == 192 || code() == 193) add({"SMP_CL"});
        break;
    case OpClass::Tc:
        codeAndCategory("H_MAJORCAT");
        highBase();
        add({"GE", "SRE", "A_FMT", "B_FMT", "CLAMP", "INIT"});
        lowDst(true);
        lowSrc0(true);
        lowSrc1(true);
        break;
    case OpClass::Ild:
        codeAndCategory("H_MAJORCAT");
        highBase();
        add({"GE", "ED"});
        set("VALID", 1);
        add({"CHN", "H_DST"});
        if (code() == 900)
            add({"H_DHP", "SGV_SHD", "VTX_OFFSET"});
        else
            add({"ILD_GRP", "ELEMN", "VTX_OFFSET", "VERTEX"});
        add({"OFFSET"});
        break;
    case OpClass::Emit:
        codeAndCategory("H_MAJORCAT");
        highBase();
        add({"PM"});
        highSrc0();
        set("VALID", 1);
        if (code() <= 232) add({"EMIT_VE"});
        if (code() == 233) add({"EMIT_RE"});
        if (code() == 234) add({"EMIT_ET"});
        if (code() < 232 || code() == 233) add({"RPT", "H_RPT"});
        if (has(kMv)) add({"EMIT_MVI", "EMIT_MV"});
        if (has(kGrp)) add({"EMIT_GRP", "ST_CHN"});
        break;
    default: memory(); break;
    }
}

void OpcodeBuilder::build() {
    const bool imm = has(kImm);
    switch (row_.cls) {
    case OpClass::Void: add({"L_COMBCODE", "L_MAJORCAT", "L_MAJORCODE"}); return;
    case OpClass::Src3: src3(); return;
    case OpClass::Src3Bitop:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        add({"L_SRC0", "L_DA0", "L_S0HP", "L_S0S"});
        add({code() == 11 ? "SIM" : "S0M_54"});
        add({"L_SRC1", "S1HP_52", "L_SRC2", "L_DA2", "L_S2HP", "US", "IO", "IW"});
        return;
    case OpClass::Src2Fp:
    case OpClass::Src2Dp: {
        bool fp = row_.cls == OpClass::Src2Fp;
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(fp);
        lowSrc0(fp);
        lowSrc1(fp);
        add({"S0M_25", "L_S1M"});
        if (has(kSat)) add({"SAT", "L_SAT", "SVCC"});
        if (fp && code() == 4) add({"HIGH"});
        return;
    }
    case OpClass::Imul:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(has(kHp));
        lowSrc0(true);
        if (has(kSat)) add({"SAT", "L_SAT"});
        if (imm)
            add({"L_IMM", "L_IMM16"});
        else
            lowSrc1(true);
        add({"US", "SVCC"});
        return;
    case OpClass::Src2Int:
    case OpClass::Logic:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        lowSrc0(true);
        if (row_.cls == OpClass::Src2Int) add({"US"});
        add({"SHIFT6"});
        if (imm) {
            add({"L_IMM", "L_IMM13", "S0M_12"});
        } else {
            lowSrc1(true);
            add({"L_S1M", "S0M_25"});
        }
        if (row_.cls == OpClass::Src2Int && has(kSat)) add({"SAT", "L_SAT", "SVCC"});
        return;
    case OpClass::Cmp:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        add({"US", "CMP_OP"});
        lowDst(true);
        if (has(kLoop))
            add({"LP_OP", "CNTR_INC6", "LP_LPC", "L_DA0", "L_S0HP"});
        else
            lowSrc0(true);
        if (imm) {
            add({"S0M_12", "L_IMM", has(kLoop) ? "L_IMM13" : "L_IMM15"});
        } else {
            add({"S0M_25"});
            lowSrc1(true);
            add({"L_S1M"});
        }
        return;
    case OpClass::Shfop:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        add({"SVCC"});
        lowDst(true);
        lowSrc0(true);
        if (imm) {
            add({"L_IMM", "L_IMM_5", "S0M_12"});
        } else {
            lowSrc1(true);
            add({"L_S1M", "S0M_25", "FULL"});
        }
        if (has(kUs)) add({"US"});
        return;
    case OpClass::Src2Bitop:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        lowSrc1(true);
        lowSrc0(code() != 40);
        add({"S0M_25", "L_S1M"});
        if (has(kUs)) add({"US"});
        if (has(kSvcc)) add({"SVCC"});
        if (code() == 36) add({"OFFSET5_26"});
        if (code() == 37) add({"IO", "IW", "FW_L"});
        return;
    case OpClass::Pack:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        lowSrc0(true);
        if (has(kTwoSource)) {
            lowSrc1(true);
            add({"L_S1M", "S0M_25", "DPOS"});
        } else {
            add({"US", "S0M_12", "SPOS", "NUM"});
        }
        add({"BT"});
        return;
    case OpClass::Src1Fp:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        add({"SVCC"});
        lowDst(true);
        lowSrc0(!has(kDp));
        add({"S0M_12"});
        if (has(kUs)) add({"US"});
        if (has(kSat)) add({"SAT", "L_SAT"});
        return;
    case OpClass::FixFloat:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        add({"SAT", "L_SAT", "US", "SVCC", "RM", "FIXFMT", "WIDTH6", "FRC6"});
        lowDst(!has(kDp));
        lowSrc0(!has(kDp));
        add({"S0M_12"});
        return;
    case OpClass::Src1Fmt:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        add({"SAT", "L_SAT", "SVCC", "RM"});
        lowDst(!has(kDp));
        lowSrc0(!has(kDp));
        add({"S0M_12"});
        return;
    case OpClass::Fncvt:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        add({"SAT", "L_SAT", "SVCC", "RM"});
        lowDst(true);
        lowSrc0(true);
        add({"S0M_12"});
        if (op_ == "FNCVT") add({"FNCVT_DPOS", "CVT_TYPE", "SFMT", "DFMT"});
        return;
    case OpClass::Bfmsk:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        lowSrc0(true);
        if (has(kWidth)) add({"WIDTH5"});
        if (has(kOffset)) add({"OFFSET5"});
        return;
    case OpClass::Src1Bitop:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        lowSrc0(true);
        add({"S0M_12"});
        if (has(kUs)) add({"US"});
        return;
    case OpClass::Laneop:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        lowSrc0(true);
        if (has(kLane)) {
            add({"LANE_2"});
        } else {
            add({"QD", "LANE_QD_SWIZZLE"});
            set("SUB_SELECTION", 228);
        }
        return;
    case OpClass::Enum:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        add({"L_IMM", "L_IMM32", "ENUM_MD", "ENUM_ILV"});
        return;
    case OpClass::Movop:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        lowSrc0(true);
        if (!has(kPlain)) add({"S0M_12"});
        return;
    case OpClass::Movimm:
        codeAndCategory("L_MAJORCAT");
        lowBase();
        lowDst(true);
        add({"L_IMM", "L_IMM32"});
        if (has(kWide)) add({"H_IMM32", "IH", "TS"});
        return;
    default: other(); return;
    }
}

}  // namespace

void CVantaISA_Desc::init_vanta_opcodes() {
    for (const EuOpcodeRow& row : kEuOpcodes) {
        OpcodeBuilder(*this, row).build();
        for (const char* f : row.further)
            if (f) InsertOpcodeField(row.name, f, 0);
    }
}

}  // namespace oclasm
