// The EU listing. Every record of the unpacked code becomes one line: the
// guard, the mnemonic with its suffixes, the code word's DEC and CHK, then
// the operands at fixed columns. The text is meant for people comparing it
// with the instruction set, so each form prints the fields the hardware
// reads, even where a field is unused by the compiler.
#include "bec/recompile/dis_eu_listing.h"

#include <cstring>
#include <initializer_list>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_format_string.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "core/services/scm_records.h"

namespace {

constexpr uint32_t kColumns[] = {3, 13, 38, 52, 66, 80, 94, 107, 120, 133, 146, 159, 172};
constexpr uint32_t kOperandColumn = 2;  // index of the first operand's stop

constexpr const char* kCompare[] = {"_NONE", "_GT", "_EQ", "_GE", "_LT", "_NE", "_LE", "_ALWAYS"};
constexpr const char* kMasks[] = {"",   ".x",  ".y",  ".xy",  ".z",  ".xz",  ".yz",  ".xyz",
                                  ".w", ".xw", ".yw", ".xyw", ".zw", ".xzw", ".yzw", ".xyzw"};
constexpr const char* kPixelMasks[] = {"",   ".r",  ".g",  ".rg",  ".b",  ".rb",  ".gb",  ".rgb",
                                       ".a", ".ra", ".ga", ".rga", ".ba", ".rba", ".gba", ".rgba"};
constexpr const char* kComponents[] = {".x", ".y", ".z", ".w"};
// Code 15 has no name of its own in the instruction set.
constexpr const char* kReductions[] = {"add",       "min",     "max",     "and",      "or",       "xor",
                                       "exch",      "umin",    "umax",    "cmp_exch", "pp_produ", "pp_consu",
                                       "kkk_alloc", "kkk_inc", "kkk_dec", "op15"};
constexpr const char* kPredefined[] = {"PDC[0]",   "PDC[+1]",  "PDC[-1]",  "PDC[1.0]",  "PDC[2.0]",
                                       "PDC[4.0]", "PDC[8.0]", "PDC[0.5]", "PDC[0.25]", "PDC[0.125]"};
constexpr const char* kClasses[] = {"R",  "R-I", "P",   "??",  "[ADR]", "IFWD", "V",    "??",   "??",  "VOID",
                                    "LR", "CC",  "OPB", "BFR", "??",    "??",   "HW_R", "HW_P", "SFWD"};
constexpr uint32_t kReductionCompareExchange = 9;
constexpr uint32_t kPixelVersion = 0xFFFF0000;

uint32_t bits(uint64_t w, uint32_t bit, uint32_t width) { return uint32_t(euField(w, bit, width)); }

template <class... T>
void put(char* line, const char* format, T... args) {
    const size_t n = std::strlen(line);
    if (n + 1 < DIS_LINE_BYTES) irFormatString(line + n, DIS_LINE_BYTES - n, format, args...);
}

bool among(uint32_t op, std::initializer_list<uint32_t> ops) {
    for (uint32_t o : ops)
        if (o == op) return true;
    return false;
}

bool isInputLoad(uint32_t op) { return euInRange(op, EU_ILD, EU_ILD_SGV); }
bool isLsu(uint32_t op) {
    return among(op, {EU_LDU, EU_LDT, EU_STU, EU_STT, EU_GM_LD, EU_GM_ST, EU_PM_RD, EU_PM_WR, EU_REDUU, EU_REDUT,
                      EU_GM_REDU, EU_GM_FLUSH});
}
bool isEmit(uint32_t op) {
    return among(op, {EU_EMIT, EU_EMITCUT, EU_EMIT_IO, EU_EMITCUT_IO, EU_EMIT_IDX, EU_EMITCLR, EU_EMITMSK, EU_EMITZ,
                      EU_EMITALPHA, EU_EMITSTL});
}
bool isReduction(uint32_t op) { return among(op, {EU_REDUU, EU_REDUT, EU_GM_REDU, EU_SM_REDU}); }
bool isSfu(uint32_t op) { return euInRange(op, EU_RCP, EU_COS); }

bool saturates(uint32_t op) {
    return among(op, {EU_FMAD,   EU_FMADC,   EU_FMA,    EU_DFMA,  EU_FADD,  EU_FMUL,   EU_FMAC,  EU_DADD,  EU_DMUL,
                      EU_IMUL24, EU_IADDC,   EU_IADD,   EU_FRC,   EU_FMOV,  EU_ROUND,  EU_FNCVT, EU_FREXP, EU_FPTFX,
                      EU_FXTFP,  EU_FPTFXCC, EU_DROUND, EU_DPTFP, EU_FPTDP, EU_DFREXP, EU_DPTFX, EU_FXTDP, EU_IMUL24I,
                      EU_IADDCI, EU_RCP,     EU_RSQ,    EU_SQRT,  EU_LOG,   EU_EXP,    EU_SIN,   EU_COS});
}

bool setsConditionCode(uint32_t op) {
    return among(op, {EU_FADD,  EU_FMUL,  EU_FMAC,    EU_DADD,   EU_DMUL,   EU_IMUL,  EU_IMUL24, EU_IMAC,   EU_IMAC24,
                      EU_IADDC, EU_IADD,  EU_SHL,     EU_SHR,    EU_FRC,    EU_FMOV,  EU_ROUND,  EU_FNCVT,  EU_FREXP,
                      EU_FPTFX, EU_FXTFP, EU_FPTFXCC, EU_SGX,    EU_DROUND, EU_DPTFP, EU_FPTDP,  EU_DFREXP, EU_DPTFX,
                      EU_FXTDP, EU_IMULI, EU_IMUL24I, EU_IADDCI, EU_IADDI,  EU_SHLI,  EU_SHRI});
}

bool signedForm(uint32_t op) {
    return among(op, {EU_IMUL,  EU_IMUL24, EU_IMAC,  EU_IMAC24,  EU_IADDC,  EU_IADD,  EU_ICLAMP,  EU_IMAX,
                      EU_IMIN,  EU_ICMP,   EU_SHR,   EU_LPCMP,   EU_FPTFX,  EU_FXTFP, EU_FPTFXCC, EU_SGX,
                      EU_DPTFX, EU_FXTDP,  EU_IMULI, EU_IMUL24I, EU_IADDCI, EU_IADDI, EU_ICLAMPI, EU_IMAXI,
                      EU_IMINI, EU_ICMPI,  EU_SHRI,  EU_LPCMPI,  EU_BFE,    EU_FFB});
}

// The integer forms whose first source may be shifted (bit 3 of the word).
bool shiftsSourceA(uint32_t op) { return op != EU_DUMMY && (op & 0x8); }

// Keys whose CMP_OP field is a comparison: clamps, maxima, minima and
// compares of the float, double, integer and integer-immediate groups.
bool comparisonKey(uint32_t key) {
    return (key >= 0x050 && key <= 0x080) || (key >= 0x0C0 && key <= 0x0F0) || (key >= 0x160 && key <= 0x190) ||
           (key >= 0x440 && key <= 0x470);
}

// The width code of a source from its absolute bit: an absolute value, or
// "no repeat" when the instruction repeats.
uint32_t widthCode(uint64_t w, uint32_t absBit) {
    if (!bits(w, absBit, 1)) return 0;
    return bits(w, 50, 2) ? 1 : 2;
}

// A constant-buffer index with the code word's two high bits.
uint32_t constIndex(uint64_t w, uint32_t number) { return number + 256 * bits(w, 55, 1) + 512 * bits(w, 61, 1); }

constexpr uint32_t kNoLane = 0xFFFFFFFF;

// One source as its form reads it from a record.
struct Source {
    uint32_t reg;
    uint32_t select;
    uint32_t width;
    uint32_t half;
    uint32_t negate;
};

Source source(uint64_t w, uint32_t regBit, int32_t absBit, uint32_t halfBit, uint32_t select, int32_t negBit) {
    Source s{};
    s.reg = bits(w, regBit, 8);
    s.select = select;
    s.width = absBit >= 0 ? widthCode(w, uint32_t(absBit)) : 0;
    s.half = bits(w, halfBit, 1);
    s.negate = negBit >= 0 ? bits(w, uint32_t(negBit), 1) : 0;
    if (select == 2) s.reg = constIndex(w, s.reg);
    return s;
}

// Operands start at successive column stops.
struct Columns {
    char* line;
    uint32_t next = kOperandColumn;
    void start() {
        if (next < sizeof kColumns / sizeof kColumns[0]) disPadColumn(line, kColumns[next]);
        ++next;
    }
};

void operand(Columns& c, uint32_t op, const Source& s, bool comma, uint32_t lane = kNoLane, uint32_t shift = 0) {
    c.start();
    disFormatEuOperand(0, op, s.negate, s.select, s.reg, lane, shift, c.line, comma, shift != 0, s.width, s.half);
}

void destination(Columns& c, uint64_t w, uint32_t op) {
    c.start();
    const bool plain =
        isInputLoad(op) || euIsSampleOpcode(op) || isLsu(op) || among(op, {EU_SM_RD, EU_SM_WR, EU_SM_REDU});
    const uint32_t cls = bits(w, 49, 1) && !plain ? 1 : 0;
    disFormatSpecialOperand(cls, 0, bits(w, 40, 8), nullptr, 0, c.line, 0, 0, bits(w, 48, 1));
}

void text(Columns& c, const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t d = 0) {
    c.start();
    put(c.line, format, a, b, d);
}

// Source A with the select of bits 10-11 and the negate bit given.
Source sourceA(uint64_t w, int32_t negBit) { return source(w, 0, 8, 9, bits(w, 10, 2), negBit); }

// The "U" operand of loads, stores and reductions.
void unitOperand(char* line, uint64_t w, const uint64_t* previous) {
    if (!bits(w, 14, 1))
        put(line, "U%d", int32_t(bits(w, 15, 6)));
    else if (previous)
        put(line, "U[R%d]", int32_t(bits(*previous, 40, 8)));
    else
        put(line, "U[R?]");
}

void channelMask(char* line, uint32_t count, uint32_t versionToken) {
    const uint32_t mask = (2u << count) - 1;
    put(line, "%s", versionToken >= kPixelVersion ? kPixelMasks[mask] : kMasks[mask]);
}

void classSuffixes(char* line, uint64_t w, uint32_t op, uint32_t versionToken) {
    const bool sampler = euIsSampleOpcode(op), input = isInputLoad(op), emit = isEmit(op);
    const bool ends = isSfu(op) || sampler || input ||
                      among(op, {EU_LDU, EU_LDT, EU_GM_LD, EU_PM_RD, EU_REDUU, EU_REDUT, EU_GM_REDU, EU_GM_FLUSH,
                                 EU_SM_RD, EU_SM_REDU});
    if (ends && bits(w, 54, 1)) put(line, ".End");
    if ((sampler || isLsu(op)) && bits(w, 49, 1)) put(line, ".SrcEnd");
    if (input && !bits(w, 49, 1)) put(line, ".inValid");
    if (emit) put(line, bits(w, 49, 1) ? ".Valid" : ".NotValid");
    if (op == EU_CHECK) {
        static constexpr struct {
            uint32_t bit;
            const char* name;
        } kWaits[] = {{13, ".Smp"}, {14, ".Sfu"},    {15, ".Sm"},    {16, ".Ls"},
                      {21, ".Ild"}, {18, ".SmpSrc"}, {19, ".LsSrc"}, {17, ".bld"}};
        for (const auto& k : kWaits)
            if (bits(w, k.bit, 1)) put(line, "%s", k.name);
    }
    if (emit && bits(w, 54, 1)) put(line, op == EU_EMITCLR ? ".RE" : op == EU_EMITMSK ? ".ET" : ".VE");
    if (op == EU_EMITCLR) put(line, ".rt%d", int32_t(bits(w, 40, 8)));
    if (input && bits(w, 28, 1)) put(line, ".ED");
    if (signedForm(op) && bits(w, 53, 1)) put(line, "_Sign");
    if ((op == EU_PM_RD || op == EU_PM_WR) && bits(w, 13, 1)) put(line, "_RC");
    if (isReduction(op)) put(line, "_%s", kReductions[bits(w, 25, 4)]);
    if (sampler) channelMask(line, bits(w, 23, 2), versionToken);
    if (isLsu(op) || input) channelMask(line, bits(w, 52, 2), versionToken);
}

// The data operand of a reduction: its partner's first source.
void reductionData(Columns& c, uint64_t w, uint32_t op, const uint64_t* previous, bool listed) {
    const bool exchange = bits(w, 25, 4) == kReductionCompareExchange;
    if (!listed || !previous) {
        c.start();
        if (listed) put(c.line, "?");
        return;
    }
    const uint64_t p = *previous;
    operand(c, op, source(p, 0, 8, 9, bits(p, 10, 2), -1), exchange);
    if (!exchange || op == EU_SM_REDU) return;
    operand(c, op, source(p, 12, 20, 21, bits(p, 22, 2), -1), false);
    unitOperand(c.line, w, previous);
}

void operands(char* line, uint64_t w, uint32_t op, uint64_t flags, uint32_t group, const uint64_t* previous,
              bool listed) {
    Columns c{line};
    const bool commaA = flags & (EU_LIST_SRC_B | EU_LIST_IMMEDIATE);
    const bool commaB = flags & EU_LIST_SRC_C;
    const uint32_t shift = shiftsSourceA(op) ? bits(w, 26, 6) : 0;
    switch (op) {
    case EU_FMAD:
    case EU_FMADC:
    case EU_FMA:
    case EU_DFMA:
        destination(c, w, op);
        operand(c, op, source(w, 0, 8, 9, bits(w, 10, 2), 33), commaA);
        operand(c, op, source(w, 12, -1, 52, bits(w, 53, 1), -1), commaB);
        operand(c, op, source(w, 20, 28, 29, bits(w, 30, 2), -1), false);
        return;
    case EU_SEL:
        destination(c, w, op);
        operand(c, op, source(w, 0, 8, 9, bits(w, 10, 2), 54), commaA);
        operand(c, op, source(w, 12, -1, 52, bits(w, 53, 1), -1), commaB);
        operand(c, op, source(w, 20, -1, 29, bits(w, 30, 1), 31), false);
        return;
    case EU_BFE:
        destination(c, w, op);
        operand(c, op, source(w, 0, 8, 9, bits(w, 10, 2), -1), commaA);
        operand(c, op, source(w, 12, -1, 52, bits(w, 30, 1) ? 2 : 0, -1), commaB);
        operand(c, op, source(w, 20, -1, 29, bits(w, 31, 1) ? 2 : 0, -1), false);
        return;
    case EU_BFIMSK:
        destination(c, w, op);
        operand(c, op, source(w, 0, 8, 9, bits(w, 30, 1) ? 2 : 0, 25), commaA);
        operand(c, op, source(w, 12, 20, 21, bits(w, 31, 1) ? 2 : 0, 24), commaB);
        return;
    case EU_IADD_INDEX:
        destination(c, w, op);
        operand(c, op, sourceA(w, -1), commaA, kNoLane, shift);
        operand(c, op, source(w, 12, 20, 21, bits(w, 22, 2), -1), commaB);
        return;
    case EU_LPCMPI:
        destination(c, w, op);
        operand(c, op, sourceA(w, 12), commaA);
        operand(c, op, source(w, 12, 20, 21, bits(w, 22, 2), -1), commaB);
        return;
    case EU_ICMPI:
        destination(c, w, op);
        operand(c, op, sourceA(w, 12), commaA);
        text(c, "0x%x", bits(w, 13, 15));
        return;
    case EU_MOVIMM:
    case EU_MOVCIMM:
        destination(c, w, op);
        text(c, "0x%x", bits(w, 0, 32));
        return;
    case EU_ENUM: destination(c, w, op); return;
    case EU_JUMP: text(c, "0x%x", bits(w, 0, 32)); return;
    case EU_B:
    case EU_BL:
    case EU_IFANY:
    case EU_IFALL: {
        operand(c, op, sourceA(w, 12), false);
        c.start();
        put(line, "Loc=%d", int32_t(group) + int32_t(int16_t(bits(w, 13, 16))));
        if (bits(w, 40, 5)) put(line, " DelaySlot=%d", int32_t(bits(w, 40, 5)));
        return;
    }
    case EU_BR:
    case EU_BRL: operand(c, op, sourceA(w, 12), false); return;
    case EU_BI:
    case EU_BLI:
    case EU_IFANYI:
    case EU_IFALLI:
        operand(c, op, sourceA(w, 25), commaA);
        operand(c, op, source(w, 12, 20, 21, bits(w, 22, 2), 24), commaB);
        return;
    case EU_LDU:
    case EU_LDT:
    case EU_STU:
    case EU_STT:
        destination(c, w, op);
        operand(c, op, sourceA(w, -1), commaA);
        c.start();
        unitOperand(line, w, previous);
        return;
    case EU_PM_RD:
    case EU_PM_WR:
        destination(c, w, op);
        if (!bits(w, 30, 1)) {
            operand(c, op, sourceA(w, -1), commaA);
            return;
        }
        c.start();  // the source's column stays empty
        text(c, "Imm: 0x%x", bits(w, 15, 4) << 12 | bits(w, 0, 12));
        return;
    case EU_REDUU:
    case EU_REDUT:
    case EU_GM_REDU:
        destination(c, w, op);
        operand(c, op, sourceA(w, -1), commaA);
        reductionData(c, w, op, previous, listed);
        if (bits(w, 25, 4) != kReductionCompareExchange) {
            c.start();
            unitOperand(line, w, previous);
        }
        return;
    case EU_SM_REDU:
        destination(c, w, op);
        operand(c, op, sourceA(w, -1), commaA);
        reductionData(c, w, op, previous, listed);
        return;
    case EU_GM_FLUSH: return;
    case EU_ILD:
    case EU_ILD_IV:
    case EU_ILD_IO:
    case EU_ILD_IVO: {
        destination(c, w, op);
        c.start();
        const bool relative = op == EU_ILD_IO || op == EU_ILD_IVO;
        const uint32_t width = widthCode(w, 8);
        if (width == 2) put(line, "|");
        put(line, relative ? "V[R%d]" : "V%d", int32_t(bits(w, 0, 8)));
        if (width == 2) put(line, "|");
        if (width == 1) put(line, "_noRep");
        if (commaA) put(line, ",");
        const bool vertexByRegister = op == EU_ILD_IV || op == EU_ILD_IVO;
        text(c, vertexByRegister ? "Vtx = [R%d], Grp = %d, Ecnt = %d" : "Vtx = %d, Grp = %d, Ecnt = %d", bits(w, 12, 8),
             bits(w, 26, 2), bits(w, 24, 2));
        return;
    }
    case EU_ILD_SGV:
        destination(c, w, op);
        text(c, "V%d", bits(w, 0, 8));
        return;
    case EU_EMIT_IO:
    case EU_EMITCUT_IO:
        operand(c, op, sourceA(w, -1), commaA);
        text(c, "Grp = %d,      O[R%d]", bits(w, 26, 2), bits(w, 40, 8));
        return;
    default: break;
    }
    if (isEmit(op)) {
        operand(c, op, sourceA(w, -1), commaA);
        text(c, "Grp = %d,      O%d", bits(w, 26, 2), bits(w, 40, 6));
        put(line, "%s", kComponents[bits(w, 52, 2)]);
        return;
    }
    if (euIsSampleOpcode(op)) {
        destination(c, w, op);
        operand(c, op, source(w, 0, 8, 9, 0, -1), commaA);
        text(c, "0x%x", bits(w, 12, 4) << 19 | bits(w, 16, 7) << 12);
        return;
    }
    if (euIsTwoSourceAlu(op)) {
        destination(c, w, op);
        operand(c, op, sourceA(w, 25), commaA, kNoLane, shift);
        operand(c, op, source(w, 12, 20, 21, bits(w, 22, 2), 24), commaB);
        return;
    }
    if (among(op, {EU_FRC, EU_FMOV, EU_REPL, EU_MOV, EU_MOVC, EU_MOVP, EU_BFREV, EU_CBS, EU_FFB}) || isSfu(op)) {
        destination(c, w, op);
        const uint32_t lane = op == EU_REPL && bits(w, 14, 6) == 1 ? bits(w, 12, 2) : kNoLane;
        operand(c, op, sourceA(w, 12), false, lane);
        return;
    }
    if (among(op, {EU_CLD, EU_INTP_CENTROID, EU_INTP_LINEAR, EU_SM_RD, EU_GM_LD, EU_GM_ST})) {
        destination(c, w, op);
        operand(c, op, sourceA(w, -1), false);
        return;
    }
    if (among(op, {EU_IADDCI, EU_IADDI, EU_ICLAMPI, EU_IMAXI, EU_IMINI, EU_NORI, EU_ANDI, EU_ORI, EU_XORI})) {
        destination(c, w, op);
        operand(c, op, sourceA(w, 12), commaA, kNoLane, shift);
        const uint32_t imm = bits(w, 13, 13);
        if (bits(w, 53, 1) && bits(w, 25, 1))
            text(c, "-0x%x", (0x2000 - imm) & 0x1FFF);
        else
            text(c, "0x%x", bits(w, 13, 12));
        return;
    }
    if (among(op, {EU_INTP_SAMP, EU_FFTP, EU_FPTF, EU_SM_WR})) {
        destination(c, w, op);
        operand(c, op, sourceA(w, -1), commaA);
        text(c, "0x%x", bits(w, 13, 16));
        return;
    }
    if (euIsOneSourceForm(op)) {
        destination(c, w, op);
        operand(c, op, sourceA(w, 12), commaA);
        text(c, "0x%x", bits(w, 13, 16));
        return;
    }
    // VOID, SYNC, FORK, JOIN, NOP, CHECK, the CHK_ family and unknown keys.
}

void appendName(char* line, const char* prefix, const char* format, int32_t n) {
    put(line, "%s", prefix);
    put(line, format, n);
}

}  // namespace

void disPadColumn(char* line, uint32_t column) {
    size_t n = std::strlen(line);
    while (n < column && n + 1 < DIS_LINE_BYTES) line[n++] = ' ';
    line[n] = '\0';
}

void disFormatPredicate(uint32_t negate, uint32_t reg, char* line) {
    if (negate)
        put(line, "(!P%d)", int32_t(reg));
    else if (reg)
        put(line, "(P%d)", int32_t(reg));
}

uint32_t disFormatMnemonic(uint32_t key, uint32_t compare, uint32_t saturate, uint32_t indexed, uint32_t repeat,
                           char* line, uint32_t registerForm, uint32_t conditionCode) {
    const uint32_t code = (key & 0x8000) ? (key & ~0xFFFFFu) : (key & 0xFFF) << 20;
    uint32_t index = EU_ISA_KINDS;
    if (code == 0x70000000) {
        index = 0;
    } else {
        for (uint32_t i = 1; i < EU_ISA_KINDS; ++i)
            if ((euIsaTable[i].word & 0xFFF00000u) == code) {
                index = i;
                break;
            }
    }
    if (index == EU_ISA_KINDS) {
        put(line, "Error");
        return index;
    }
    const EuOpcodeDesc& d = euIsaTable[index];
    put(line, "%s", d.mnemonic);
    if (d.flags & EU_LIST_COMPARE) put(line, "%s", kCompare[compare & 7]);
    if (repeat) put(line, ".%d", int32_t(repeat + 1));
    if (saturate && saturates(d.word)) put(line, "_sat");
    if (indexed) {
        if ((d.flags & EU_LIST_INDEX_MARK) && saturates(d.word)) put(line, "_??");
        put(line, "_idx");
    }
    if (conditionCode && setsConditionCode(d.word)) put(line, "_svcc");
    if (registerForm && d.word == EU_JUMP) put(line, "R");
    return index;
}

void disFormatSpecialOperand(uint32_t regClass, uint32_t opKind, uint32_t reg, const uint16_t* second, uint32_t width,
                             char* line, uint32_t mode, uint32_t hasSecond, uint32_t half) {
    if (mode) {
        // Register classes of the IR, for the IR dump.
        const char* name = regClass < 19    ? kClasses[regClass]
                           : regClass == 20 ? (opKind == 34 ? "R_ILPC" : "R_I")
                           : regClass == 33 ? "LPC"
                           : regClass == 34 ? "ILPC"
                           : regClass == 35 ? "R_I_HW"
                                            : "??";
        put(line, "%s", name);
        if (hasSecond && second) {
            put(line, "%d(%d)", int32_t(reg), int32_t(*second));
        } else {
            switch (regClass) {
            case 0:
            case 1:
            case 2:
            case 16:
            case 17:
            case 20:
            case 33:
            case 34:
            case 35: put(line, "%d", int32_t(reg)); break;
            default: break;
            }
        }
        if (width >= 1 && width <= 3) put(line, width == 1 ? "_x2" : width == 2 ? "_x4" : "_x8");
        if (half) put(line, ".pp");
        put(line, ",");
        return;
    }
    const char* h = half ? "H" : "";
    const int32_t n = int32_t(reg);
    if (regClass == 1) {
        if (reg == 222 || reg == 223)
            put(line, "CRF[ILPC%d]", n - 222);
        else
            appendName(line, h, "R-I%d", n);
    } else if (reg <= 208 || (reg >= 241 && reg <= 244) || reg >= 247) {
        appendName(line, h, "R%d", n);
    } else if (reg <= 223) {
        appendName(line, h, "P%d", n - 208);
    } else if (reg == 228 || reg == 229) {
        if (half)
            put(line, reg == 228 ? "LINK0/BFR" : "LINK1/BFR");
        else
            put(line, "SR%d", 2);
    } else if (reg <= 225 && half) {
        put(line, "LPC%d", n - 224);
    } else if (reg <= 239) {
        put(line, "SR%d", (n - 224) / 2);
    } else if (reg == 240) {
        put(line, "VOID");
    } else {
        put(line, "%s%s", h, reg == 245 ? "SFWDD" : "IFWD");
    }
    put(line, ",");
}

void disFormatEuOperand(uint32_t /*position*/, uint32_t opcodeWord, uint32_t negate, uint32_t select, uint32_t reg,
                        uint32_t lane, uint32_t shift, char* line, uint32_t comma, uint32_t shiftAllowed,
                        uint32_t width, uint32_t half) {
    const char* h = half ? "H" : "";
    const int32_t n = int32_t(reg);
    if (negate) put(line, select == 0 && reg >= 208 && reg <= 239 ? "!" : "-");
    if (width == 2) put(line, "|");
    switch (select) {
    case 0:
        if (reg <= 207)
            appendName(line, h, "R%d", n);
        else if (reg <= 223)
            appendName(line, h, "P%d", n - 208);
        else if (reg == 228)
            put(line, "LINK");
        else if (reg <= 239)
            put(line, "SR%d", (n - 224) / 2);
        else if (reg == 240)
            put(line, "VOID");
        else if (reg >= 242 && reg <= 244)
            appendName(line, h, "SFWD%d", n - 242);
        else if (reg == 245)
            put(line, "%sSFWDD", h);
        else if (reg == 246)
            put(line, "%sIFWD", h);
        break;
    case 1:
        if (reg <= 207)
            put(line, half ? "R[HR%d]" : "R[R%d]", n);
        else if (reg <= 217)
            put(line, "%s%s", h, kPredefined[reg - 208]);
        else if (reg == 228)
            put(line, "R[LINK]");
        else if (reg == 241)
            put(line, "ACC");
        break;
    case 2:
        if (opcodeWord == EU_BFE || opcodeWord == EU_BFIMSK)
            put(line, "imm_%d", n);
        else
            appendName(line, h, "CB[%d]", n);
        break;
    default:
        if (reg <= 207)
            put(line, "CB[R%d]", n);
        else if (reg >= 254)
            put(line, "CB[%s]", reg == 254 ? "LPC0" : "LPC1");
        else
            put(line, "CB[?]");  // the instruction set names no register here
        break;
    }
    if (lane != kNoLane) put(line, ".%d", int32_t(lane));
    if (shiftAllowed && shift) {
        if (shift & 0x20)
            put(line, ">>%d", int32_t((0x40 - shift) & 0x3F));
        else
            put(line, "<<%d", int32_t(shift));
    }
    if (width == 2) put(line, "|");
    if (width == 1) put(line, "_noRep");
    if (comma) put(line, ",");
}

void disFormatInstruction(ScmDataStruct*, const uint64_t* record, int32_t dec, uint32_t check, char* line,
                          uint32_t group, uint32_t versionToken, const uint64_t* previous) {
    line[0] = '\0';
    const uint64_t w = *record;
    const uint32_t mark = euLinkOf(w);
    if (mark == EU_LINK_EXTENSION) {
        disPadColumn(line, 13);
        put(line, "LOW64BITS");
        return;
    }
    disPadColumn(line, kColumns[0]);
    disFormatPredicate(bits(w, 60, 1), bits(w, 56, 4), line);
    disPadColumn(line, kColumns[1]);

    const uint32_t key = disDecodeOpcodeKey(&w);
    const uint32_t compare = comparisonKey(key) ? bits(w, 28, 3) : 0;
    const uint32_t saturate = key >= 0xF00 && key <= 0xF60 ? bits(w, 53, 1) : bits(w, 54, 1);
    const bool noRepeat = (key >= 0xF80 && key <= 0xF89) || (key >= 0xF90 && key <= 0xFD0);
    const uint32_t repeat = noRepeat ? 0 : bits(w, 50, 2);
    const uint32_t index = disFormatMnemonic(key, compare, saturate, 0, repeat, line, 0, bits(w, 52, 1));
    const EuOpcodeDesc& d = euIsaTable[index];
    const uint32_t op = d.word;

    if (dec != -1) put(line, ".dec%d", dec);
    if (check) put(line, ".Chk");
    if (index != EU_ISA_KINDS) classSuffixes(line, w, op, versionToken);
    if (mark == EU_LINK_PAIR_SEPARATE) put(line, " #");
    if (mark == EU_LINK_MORE) put(line, " +");
    if (index != EU_ISA_KINDS) operands(line, w, op, d.flags, group, previous, dec != -1);
}

const char* disChannelMaskText(uint32_t mask, bool rgba) { return (rgba ? kPixelMasks : kMasks)[mask & 0xF]; }

uint32_t disColumnStop(uint32_t index) { return index < sizeof kColumns / sizeof kColumns[0] ? kColumns[index] : 0; }

const char* disReductionName(uint32_t code) { return kReductions[code & 15]; }

const char* disPredefinedConstantText(uint32_t index) { return index < 10 ? kPredefined[index] : "??"; }

void disFlushLine(ScmDataStruct*, void*, void*) {}

void disEmptyHook(const void*, size_t) {}

namespace {

// Lists `wordCount` code words through the given allocator pair.
template <class Alloc, class Free>
bool listCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, const DisLineSink* sink, Alloc alloc,
              Free release) {
    const uint64_t bytes = uint64_t(wordCount) * 3 * sizeof(uint64_t);
    void* p = nullptr;
    if (!alloc(bytes ? bytes : 1, &p)) return false;
    auto* records = static_cast<uint64_t*>(p);
    uint32_t n = 0;
    if (wordCount && code && euUnpackCode(ds, code, wordCount, records, &n) != 0) n = 0;
    const auto* words = static_cast<const uint8_t*>(code);
    char line[DIS_LINE_BYTES];
    uint32_t group = 0;
    for (uint32_t k = 0; k < n && group < wordCount; ++k) {
        uint64_t lo;
        std::memcpy(&lo, words + uint64_t(group) * 16, 8);
        disFormatInstruction(ds, &records[k], int32_t(euField(lo, 61, 3)), uint32_t(euField(lo, 55, 1)), line, group,
                             ds->versionToken, k ? &records[k - 1] : nullptr);
        if (sink && sink->line) sink->line(sink->user, line);
        if (euLinkOf(records[k]) == EU_LINK_LAST) ++group;
    }
    release(p);
    return true;
}

bool listThroughContext(ScmDataStruct* ds, const void* code, uint32_t wordCount, const DisLineSink* sink) {
    if (!ds || !ds->context) return false;
    ScmContext* ctx = ds->context;
    return listCode(
        ds, code, wordCount, sink, [&](uint64_t size, void** out) { return irAlloc(ctx, size, out) == 0; },
        [&](void* p) { irFree(ctx, p); });
}

}  // namespace

void disListEuCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, const DisLineSink* sink) {
    listThroughContext(ds, code, wordCount, sink);
}

void disDumpEuCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, void* outA, void* outB) {
    if (listThroughContext(ds, code, wordCount, nullptr)) disFlushLine(ds, outA, outB);
}

void disDumpCompiledEuCode(ScmDataStruct* ds, const DisLineSink* sink) {
    if (ds && ds->shaderInfo) listThroughContext(ds, ds->shaderInfo->code, ds->codeWordCount, sink);
}
