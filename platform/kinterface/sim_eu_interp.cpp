#include "platform/kinterface/sim_eu_interp.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/kinterface/sim_eu_decode.h"
#include "platform/kinterface/sim_bits.h"

namespace simgpu {

namespace {

using oclasm::EuField;
using oclasm::euField;

// Register addresses of the 8-bit operand fields.
constexpr uint32_t kPredicateBase = 208;
constexpr uint32_t kPredefinedLast = 217;
constexpr uint32_t kForwardBase = 240;  // VOID, ACC, SFWD0-2, SFWDD share 240-247
// The loop counters and scale registers, then the link registers.
constexpr uint32_t kSpecialBase = 224, kLinkBase = 228;
constexpr uint32_t kVoid = 240;
constexpr uint32_t kInternalForward = 246;
// A compare writes a mask into a general register: every bit set where it
// holds (a predicate takes any nonzero value as set).
constexpr uint32_t kTrue = 0xFFFFFFFFu;  // IFWD: the result of the word's previous instruction
// SFWDD: inside a combined word, the result of the word's first instruction,
// whether that instruction wrote it there or to a register of its own.
constexpr uint32_t kSharedForward = 245;
// Scale codes of a source: plain register, predefined constant, CB[imm],
// CB[R n] (the constant word a general register indexes).
constexpr uint64_t kScaleRegister = 0, kScaleConstant = 1, kScaleCb = 2, kScaleCbIndexed = 3;

// The predefined constants (FP_ZERO ... FP_ONEEIGHT) from address 208 on.
constexpr uint32_t kPredefined[] = {0x00000000, 0x00000001, 0xFFFFFFFF, 0x3F800000, 0x40000000,
                                    0x40800000, 0x41000000, 0x3F000000, 0x3E800000, 0x3E000000};

// FMAX and FMIN answer the other source when one is a NaN, a signalling one
// too (the C library's fmax and fmin answer NaN for those).
// Two ordered, unequal sources need no library call; NaNs take the
// library's answer. Of the two zeros FMAX answers +0 and FMIN -0 whatever
// their order (the library may answer either), so that max(x, -x), the
// back end's absolute value, is +0 for both zeros.
float floatMax(float a, float b) {
    if (a > b) return a;
    if (b > a) return b;
    if (a == b) return std::signbit(a) ? b : a;
    return std::isnan(a) ? b : std::isnan(b) ? a : std::fmax(a, b);
}
float floatMin(float a, float b) {
    if (a < b) return a;
    if (b < a) return b;
    if (a == b) return std::signbit(a) ? a : b;
    return std::isnan(a) ? b : std::isnan(b) ? a : std::fmin(a, b);
}

// fmin(fmax(r, 0), 1); the zeros and NaN as the library answers them, any
// other value clamped by selects (no branch on where it lies).
inline float saturated(float r) {
    if (r == 0.0f || r != r) return std::fmin(std::fmax(r, 0.0f), 1.0f);
    const float low = r > 0.0f ? r : 0.0f;
    return low < 1.0f ? low : 1.0f;
}

// What saturated() gives the two zeros: the library's fmax and fmin choose
// the sign, so the lanes' four-at-a-time saturation asks them once, at
// load, from values the compiler cannot fold.
struct SaturatedZeros {
    uint32_t positive, negative;
};
SaturatedZeros saturatedZeros() {
    volatile float zeros[2] = {0.0f, -0.0f};
    const float positive = saturated(zeros[0]), negative = saturated(zeros[1]);
    SaturatedZeros z;
    std::memcpy(&z.positive, &positive, 4);
    std::memcpy(&z.negative, &negative, 4);
    return z;
}
const SaturatedZeros kSaturatedZeros = saturatedZeros();

int64_t signExtend(uint64_t v, uint32_t bits) {
    const uint64_t m = 1ull << (bits - 1);
    return int64_t((v ^ m) - m);
}

// The operand fields of a source: address, scale, absolute/no-advance bit,
// half precision, and the negation bit of the instruction's class.
// 2^e for e in [-1074, 1023], built from its bits.
inline double powerOfTwo(int e) {
    uint64_t bits;
    if (e >= -1022)
        bits = uint64_t(e + 1023) << 52;
    else
        bits = 1ull << (e + 1074);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// The value of a fixed-point word of `width` bits (1-32) with `fraction`
// of them below the point (0-63), signed or not.
inline double fixedValue(uint32_t a, uint32_t width, uint32_t fraction, bool isSigned) {
    const uint64_t raw = width == 32 ? a : a & ((1ull << width) - 1);
    const double v = isSigned ? double(signExtend(raw, width)) : double(raw);
    // 2^-fraction is a normal double: the product is the quotient exactly.
    return fraction ? v * powerOfTwo(-int(fraction)) : v;
}

// v as a fixed-point word of `width` bits (1-32) with `fraction` of them
// below the point: rounded by the mode (0 nearest even, 1 toward zero, 2
// up, 3 down), saturated to the width or, with wraps, taken modulo 2^width
// (infinities and NaN give 0 then; NaN gives 0 when saturating too).
inline __attribute__((always_inline)) uint32_t fixedBits(double v, uint32_t width, uint32_t fraction, bool isSigned,
                                                         uint32_t mode, bool wraps) {
    if (fraction) v *= powerOfTwo(int(fraction));
#if defined(__SSE2__) && defined(__x86_64__)
    if (!wraps && mode <= 1) {
        // Rounding to nearest even or toward zero never moves a value past
        // a whole number and keeps whole numbers, and the bounds are whole:
        // the value clamped first and then rounded by the conversion itself
        // (in the current mode, as nearbyint rounds, or toward zero) is the
        // one rounded first and clamped.
        if (v != v) return 0;
        const double top = isSigned ? powerOfTwo(int(width) - 1) - 1 : powerOfTwo(int(width)) - 1;
        const double bottom = isSigned ? -powerOfTwo(int(width) - 1) : 0;
        v = v < bottom ? bottom : v > top ? top : v;
        const int64_t whole = mode == 0 ? _mm_cvtsd_si64(_mm_set_sd(v)) : int64_t(v);
        return uint32_t(whole);
    }
#endif
    switch (mode) {
    case 0: v = std::nearbyint(v); break;
    case 1: v = std::trunc(v); break;
    case 2: v = std::ceil(v); break;
    default: v = std::floor(v); break;
    }
    const double hi = isSigned ? powerOfTwo(int(width) - 1) - 1 : powerOfTwo(int(width)) - 1;
    const double lo = isSigned ? -powerOfTwo(int(width) - 1) : 0;
    if (!std::isfinite(v)) v = wraps ? 0 : std::isnan(v) ? 0 : v;
    if (wraps) {
        // The value modulo 2^width, then read back in the width.
        const double span = powerOfTwo(int(width));
        v = std::fmod(v, span);
        if (v < 0) v += span;
        if (isSigned && v > hi) v -= span;
    }
    // No NaN is left: plain compares clamp as fmin and fmax would.
    v = v < lo ? lo : v > hi ? hi : v;
    return isSigned ? uint32_t(int32_t(int64_t(v))) : uint32_t(uint64_t(v));
}

struct SourceFields {
    EuField address, scale, da, hp;
};
constexpr SourceFields kLowSrc0{euField("L_SRC0"), euField("L_S0S"), euField("L_DA0"), euField("L_S0HP")};
constexpr SourceFields kLowSrc1{euField("L_SRC1"), euField("L_S1S"), euField("L_DA1"), euField("L_S1HP")};
// Three-source instructions keep one scale bit of source 1 and 2 elsewhere.
constexpr SourceFields kLowSrc1Narrow{euField("L_SRC1"), euField("S1S_53"), {0, 0}, euField("S1HP_52")};
constexpr SourceFields kLowSrc2Wide{euField("L_SRC2"), euField("S2S_2B"), euField("L_DA2"), euField("L_S2HP")};
constexpr SourceFields kLowSrc2Select{euField("L_SRC2"), euField("S2S_1B"), euField("L_DA2"), euField("L_S2HP")};
constexpr SourceFields kHighSrc0{euField("H_SRC0"), euField("H_S0S"), euField("H_DA0"), euField("H_S0HP")};

constexpr EuField kLowDst = euField("L_DST");
constexpr EuField kLowDstHp = euField("L_DHP");
constexpr EuField kHighDst = euField("H_DST");
constexpr EuField kHighDstHp = euField("H_DHP");
constexpr EuField kLowRepeat = euField("L_RPT");
constexpr EuField kHighRepeat = euField("H_RPT");
constexpr EuField kLowPn = euField("L_PN"), kLowSrcp = euField("L_SRCP");
constexpr EuField kHighPn = euField("H_PN"), kHighSrcp = euField("H_SRCP");
constexpr EuField kConstBank = euField("CBH");
constexpr EuField kLowSat = euField("L_SAT"), kHighSat = euField("H_SAT");
constexpr EuField kUnsignedSigned = euField("US");
constexpr EuField kCmpOp = euField("CMP_OP");
constexpr EuField kShift = euField("SHIFT6");
constexpr EuField kNeg25 = euField("S0M_25"), kNeg12 = euField("S0M_12"), kNeg33 = euField("S0M_33");
// The fraction bits of the quarter turns SIN and COS read.
constexpr int kTrigFractionBits = 26;
constexpr EuField kNeg54 = euField("S0M_54"), kNeg76 = euField("S0M_76"), kNegSrc1 = euField("L_S1M");
constexpr EuField kNegSrc2 = euField("S2M_32");
constexpr EuField kNegSelector = euField("S2M_31");  // SEL: the selector's complement
constexpr EuField kImm13 = euField("L_IMM13"), kImm15 = euField("L_IMM15"), kImm16 = euField("L_IMM16");
constexpr EuField kImm5 = euField("L_IMM_5"), kImm32 = euField("L_IMM32"), kHighImm32 = euField("H_IMM32");
constexpr EuField kBranchImm = euField("BR_IMM");
constexpr EuField kSgvOffset = euField("OFFSET");
constexpr EuField kChannels = euField("CHN");
constexpr EuField kUavSlot = euField("LS_USLOT"), kUavIndexed = euField("LS_UI");
constexpr EuField kGidFlag = euField("GID_FLAG"), kImmFlag = euField("IMM_FLAG");
constexpr EuField kImm12 = euField("LS_IMM12");
constexpr EuField kReduOp = euField("REDU_OP");
constexpr EuField kAddressCount = euField("ADDRN");
constexpr EuField kCfmt = euField("CFMT");
constexpr EuField kBfmt = euField("BFMT");  // SM_REDU's width: 2 for 32 bits, 3 for 64
constexpr uint64_t kBfmt64 = 3;
constexpr EuField kFixWidth = euField("WIDTH6"), kFixFraction = euField("FRC6");
constexpr EuField kRoundMode = euField("RM");
constexpr EuField kEmitOutput = euField("EMIT_OUTPUT"), kEmitChannel = euField("ST_CHN");
constexpr EuField kEmitTarget = euField("EMIT_RT");
constexpr EuField kEmitVertexEnd = euField("EMIT_VE"), kEmitStream = euField("EMIT_GRP");
constexpr EuField kEmitIndirect = euField("EMIT_INDIR");
constexpr EuField kLoadVertex = euField("VERTEX"), kLoadComponents = euField("CHN"), kLoadGroup = euField("ILD_GRP");
constexpr EuField kSampleTexture = euField("SMP_TSLOT"), kSampleSampler = euField("SMP_SSLOT");
constexpr EuField kSampleParams = euField("SMP_COORD"), kSampleChannels = euField("SMP_CHN");
constexpr EuField kSampleCompare = euField("SMP_CMP");
constexpr EuField kSampleComponent = euField("SMP_CID"), kSampleOffsets = euField("SMP_PO");
constexpr EuField kHighSrc1 = euField("H_SRC1"), kHighSrc1Scale = euField("H_S1S"), kHighSrc1Neg = euField("H_S1M");
constexpr EuField kHighSrc1Hp = euField("H_S1HP"), kHighSrc1Da = euField("H_DA1");
constexpr EuField kBranchLink = euField("BR_LINK");
constexpr EuField kFmacHigh = euField("HIGH");
constexpr EuField kMmaFormatA = euField("A_FMT"), kMmaFormatB = euField("B_FMT");
constexpr EuField kMmaClamp = euField("CLAMP"), kMmaInit = euField("INIT");
// The top bits of a shared or private memory access's 16-bit immediate.
constexpr EuField kImmHigh = {79, 4};
constexpr uint32_t kCfmtUint32 = 4;

// Rows of the opcode table the interpreter tells apart within one operation.
constexpr int32_t rowIndex(const char* name) {
    for (size_t i = 0; i < sizeof oclasm::kEuOpcodes / sizeof oclasm::kEuOpcodes[0]; ++i)
        if (oclasm::euNameEqual(oclasm::kEuOpcodes[i].name, name)) return int32_t(i);
    throw "unknown opcode";
}
constexpr int32_t kRowBFMSKOI = rowIndex("BFMSK_OI");
constexpr int32_t kRowBFMSKWI = rowIndex("BFMSK_WI");
constexpr int32_t kRowCOS = rowIndex("COS");
constexpr int32_t kRowEXP = rowIndex("EXP");
constexpr int32_t kRowFMA = rowIndex("FMA");
constexpr int32_t kRowFMAC = rowIndex("FMAC");
constexpr int32_t kRowIMAC24 = rowIndex("IMAC24");
constexpr int32_t kRowIMUL = rowIndex("IMUL");
constexpr int32_t kRowIMUL24 = rowIndex("IMUL24");
constexpr int32_t kRowIMULI = rowIndex("IMULI");
constexpr int32_t kRowLOG = rowIndex("LOG");
constexpr int32_t kRowLPCMPI = rowIndex("LPCMPI");
constexpr int32_t kRowMOVLN = rowIndex("MOVLN");
constexpr int32_t kRowDEALI = rowIndex("DEALI");
constexpr int32_t kRowMOVQLN = rowIndex("MOVQLN");
constexpr int32_t kRowRCP = rowIndex("RCP");
constexpr int32_t kRowREPL = rowIndex("REPL");
constexpr int32_t kRowRSQ = rowIndex("RSQ");
constexpr int32_t kRowSAMPLEB = rowIndex("SAMPLE_B");
constexpr int32_t kRowSAMPLEL = rowIndex("SAMPLE_L");
constexpr int32_t kRowSAMPLELD = rowIndex("SAMPLE_LD");
constexpr int32_t kRowSAMPLELD2DMS = rowIndex("SAMPLE_LD2DMS");
constexpr int32_t kRowSAMPLELDLZ = rowIndex("SAMPLE_LD_LZ");
constexpr int32_t kRowSAMPLELZ = rowIndex("SAMPLE_LZ");
constexpr int32_t kRowSAMPLEGTH = rowIndex("SAMPLE_GTH"), kRowSAMPLEGTHSPO = rowIndex("SAMPLE_GTH_SPO");
constexpr int32_t kRowSAMPLELOD = rowIndex("SAMPLE_LOD");
constexpr int32_t kRowSAMPLEFTH = rowIndex("SAMPLE_FTH"), kRowSAMPLEFTHL = rowIndex("SAMPLE_FTH_L");
constexpr int32_t kRowSIN = rowIndex("SIN");
// IFANY and IFALL branch by their condition over the thread's lanes, which
// a quad's invocations share: in a quad they are the quad's vote.
constexpr int32_t kRowIFANY = rowIndex("IFANY"), kRowIFALL = rowIndex("IFALL");
// The votes' marks in a waiting invocation's lane exchange (no lane).
constexpr uint32_t kVoteAny = 4, kVoteAll = 5;
constexpr int32_t kRowSQRT = rowIndex("SQRT");

constexpr int32_t kRowILDIO = rowIndex("ILD_IO"), kRowILDIVO = rowIndex("ILD_IVO");
constexpr int32_t kRowB = rowIndex("B"), kRowMOV = rowIndex("MOV"), kRowMOVIMM = rowIndex("MOVIMM");
constexpr int32_t kRowMOVCIMM = rowIndex("MOVCIMM");
constexpr int32_t kRowIADD = rowIndex("IADD"), kRowIADDI = rowIndex("IADDI"), kRowICMPI = rowIndex("ICMPI");
constexpr int32_t kRowFADD = rowIndex("FADD"), kRowFMUL = rowIndex("FMUL"), kRowSHLI = rowIndex("SHLI");
constexpr int32_t kRowLDU = rowIndex("LDU"), kRowSTU = rowIndex("STU");
constexpr int32_t kRowEMITIO = rowIndex("EMIT_IO"), kRowEMITCUTIO = rowIndex("EMITCUT_IO");

enum class Op {
    Unknown,
    Nop,
    Sync,
    Fadd,
    Fmul,
    Fmax,
    Fmin,
    Fcmp,
    Fmad,
    Sel,
    Iadd,
    Iaddi,
    Imul,
    Imuli,
    Imax,
    Imin,
    Imaxi,
    Imini,
    And,
    Or,
    Xor,
    Nor,
    Andi,
    Ori,
    Xori,
    Nori,
    Shl,
    Shr,
    Shli,
    Shri,
    Icmp,
    Icmpi,
    Mov,
    Fmov,
    Frc,
    Movimm,
    Enum,
    Fxtfp,
    Fptfx,
    Fptfxcc,
    Transcendental,
    Branch,
    IldSgv,
    Ild,
    IldIv,
    Ldu,
    Stu,
    Reduu,
    Ldt,
    Stt,
    Redut,
    SmRd,
    SmWr,
    SmRedu,
    Emit,
    EmitCut,
    EmitColour,
    EmitDepth,
    EmitMask,
    EmitAlpha,
    EmitStencil,
    Sample,
    Jump,
    Round,
    // Double precision: a double is two consecutive registers, low word
    // first; IADDC adds two-word integers, the carry passing between steps.
    Dadd,
    Dmul,
    Dmax,
    Dmin,
    Dcmp,
    Dfma,
    Dround,
    Dptfp,
    Fptdp,
    Dptfx,
    Fxtdp,
    Iaddc,
    // Multiply-accumulates over the repeat steps into one destination.
    Fmac,
    Fmadc,
    Imac,
    // Global and private memory.
    GmLd,
    GmSt,
    GmRedu,
    PmRd,
    PmWr,
    // Calls, returns and structured flow.
    BranchLink,
    BranchReturn,
    BranchReturnLink,
    BranchIndirect,
    BranchIndirectLink,
    Fork,
    Join,
    // Clamps, bit-field and bit-count operations, packing, exponents,
    // format conversions, loop-counter compares and lane moves.
    Fclamp,
    Dclamp,
    Iclamp,
    Iclampi,
    Iaddci,
    Lpcmp,
    Bfe,
    Bfi,
    Bfmsk,
    BfmskImm,
    Ldexp,
    Dldexp,
    Pack,
    Unpack,
    Frexp,
    Dfrexp,
    Sgx,
    Fncvt,
    Ffb,
    Bfrev,
    Cbs,
    LaneMove,
    // The moves between the lanes of a quad.
    LaneExchange,
    // The packed integer multiply-accumulate.
    Mma,
    // Instructions the simulated GPU has no unit for: they stop with a
    // message naming them.
    NoUnit,
};

struct OpName {
    const char* name;
    Op op;
};
constexpr OpName kOps[] = {
    {"NOP", Op::Nop},
    {"CHECK", Op::Nop},
    {"GM_FLUSH", Op::Nop},
    {"SYNC", Op::Sync},
    {"FADD", Op::Fadd},
    {"FMUL", Op::Fmul},
    {"FMAX", Op::Fmax},
    {"FMIN", Op::Fmin},
    {"FCMP", Op::Fcmp},
    {"FMAD", Op::Fmad},
    {"FMA", Op::Fmad},
    {"SEL", Op::Sel},
    {"IADD", Op::Iadd},
    {"IADDI", Op::Iaddi},
    {"IMUL", Op::Imul},
    {"IMUL24", Op::Imul},
    {"IMULI", Op::Imuli},
    {"IMUL24I", Op::Imuli},
    {"IMAX", Op::Imax},
    {"IMIN", Op::Imin},
    {"IMAXI", Op::Imaxi},
    {"IMINI", Op::Imini},
    {"AND", Op::And},
    {"OR", Op::Or},
    {"XOR", Op::Xor},
    {"NOR", Op::Nor},
    {"ANDI", Op::Andi},
    {"ORI", Op::Ori},
    {"XORI", Op::Xori},
    {"NORI", Op::Nori},
    {"SHL", Op::Shl},
    {"SHR", Op::Shr},
    {"SHLI", Op::Shli},
    {"SHRI", Op::Shri},
    {"ICMP", Op::Icmp},
    {"ICMPI", Op::Icmpi},
    {"MOV", Op::Mov},
    {"MOVC", Op::Mov},
    {"MOVP", Op::Mov},
    {"FMOV", Op::Fmov},
    {"FRC", Op::Frc},
    {"MOVIMM", Op::Movimm},
    {"MOVCIMM", Op::Movimm},
    {"ENUM", Op::Enum},
    {"FXTFP", Op::Fxtfp},
    {"FPTFX", Op::Fptfx},
    {"FPTFXCC", Op::Fptfxcc},
    {"RCP", Op::Transcendental},
    {"RSQ", Op::Transcendental},
    {"SQRT", Op::Transcendental},
    {"LOG", Op::Transcendental},
    {"EXP", Op::Transcendental},
    {"SIN", Op::Transcendental},
    {"COS", Op::Transcendental},
    {"B", Op::Branch},
    {"IFANY", Op::Branch},
    {"IFALL", Op::Branch},
    {"ILD_SGV", Op::IldSgv},
    {"ILD", Op::Ild},
    {"ILD_IV", Op::IldIv},
    {"LDU", Op::Ldu},
    {"STU", Op::Stu},
    {"REDUU", Op::Reduu},
    {"LDT", Op::Ldt},
    {"STT", Op::Stt},
    {"REDUT", Op::Redut},
    {"SM_RD", Op::SmRd},
    {"SM_WR", Op::SmWr},
    {"SM_REDU", Op::SmRedu},
    {"EMIT", Op::Emit},
    {"EMITCUT", Op::EmitCut},
    {"EMITCLR", Op::EmitColour},
    {"EMITZ", Op::EmitDepth},
    {"EMITMSK", Op::EmitMask},
    {"EMITALPHA", Op::EmitAlpha},
    {"SAMPLE", Op::Sample},
    {"SAMPLE_B", Op::Sample},
    {"SAMPLE_L", Op::Sample},
    {"SAMPLE_LZ", Op::Sample},
    {"SAMPLE_LD", Op::Sample},
    {"SAMPLE_LD_LZ", Op::Sample},
    {"SAMPLE_LD2DMS", Op::Sample},
    {"JUMP", Op::Jump},
    {"ROUND", Op::Round},
    {"DADD", Op::Dadd},
    {"DMUL", Op::Dmul},
    {"DMAX", Op::Dmax},
    {"DMIN", Op::Dmin},
    {"DCMP", Op::Dcmp},
    {"DFMA", Op::Dfma},
    {"DROUND", Op::Dround},
    {"DPTFP", Op::Dptfp},
    {"FPTDP", Op::Fptdp},
    {"DPTFX", Op::Dptfx},
    {"FXTDP", Op::Fxtdp},
    {"IADDC", Op::Iaddc},
    {"FMAC", Op::Fmac},
    {"FMADC", Op::Fmadc},
    {"IMAC", Op::Imac},
    {"IMAC24", Op::Imac},
    {"GM_LD", Op::GmLd},
    {"GM_ST", Op::GmSt},
    {"GM_REDU", Op::GmRedu},
    {"PM_RD", Op::PmRd},
    {"PM_WR", Op::PmWr},
    {"BL", Op::BranchLink},
    {"BR", Op::BranchReturn},
    {"BRL", Op::BranchReturnLink},
    {"BI", Op::BranchIndirect},
    {"IFANYI", Op::BranchIndirect},
    {"IFALLI", Op::BranchIndirect},
    {"BLI", Op::BranchIndirectLink},
    {"FORK", Op::Fork},
    {"JOIN", Op::Join},
    {"FCLAMP", Op::Fclamp},
    {"DCLAMP", Op::Dclamp},
    {"ICLAMP", Op::Iclamp},
    {"ICLAMPI", Op::Iclampi},
    {"IADDCI", Op::Iaddci},
    {"LPCMP", Op::Lpcmp},
    {"LPCMPI", Op::Lpcmp},
    {"BFE", Op::Bfe},
    {"BFI", Op::Bfi},
    {"BFMSK", Op::Bfmsk},
    {"BFMSK_OI", Op::BfmskImm},
    {"BFMSK_WI", Op::BfmskImm},
    {"BFMSK_OWI", Op::BfmskImm},
    {"LDEXP", Op::Ldexp},
    {"DLDEXP", Op::Dldexp},
    {"PACK", Op::Pack},
    {"UNPACK", Op::Unpack},
    {"FREXP", Op::Frexp},
    {"DFREXP", Op::Dfrexp},
    {"SGX", Op::Sgx},
    {"FNCVT", Op::Fncvt},
    {"FFB", Op::Ffb},
    {"BFREV", Op::Bfrev},
    {"CBS", Op::Cbs},
    {"REPL", Op::LaneMove},
    {"DEALI", Op::LaneExchange},
    {"MOVLN", Op::LaneExchange},
    {"MOVQLN", Op::LaneMove},
    {"SAMPLE_FTH", Op::Sample},
    {"SAMPLE_FTH_L", Op::Sample},
    {"SAMPLE_GTH", Op::Sample},
    {"SAMPLE_GTH_SPO", Op::Sample},
    {"SAMPLE_LOD", Op::Sample},
    {"SAMPLE_MTX", Op::NoUnit},
    {"MMA", Op::Mma},
    {"ILD_IO", Op::Ild},
    {"ILD_IVO", Op::IldIv},
    {"EMIT_IDX", Op::NoUnit},
    {"EMIT_IO", Op::Emit},
    {"EMITCUT_IO", Op::EmitCut},
    {"EMITSTL", Op::EmitStencil},
};

// The interpreter's operation of every row of the opcode table, in static
// storage without a destructor, as the decoder's tables.
using OpTable = std::array<Op, sizeof oclasm::kEuOpcodes / sizeof oclasm::kEuOpcodes[0]>;
const OpTable& opsByRow() {
    static const OpTable table = [] {
        OpTable t;
        t.fill(Op::Unknown);
        for (const OpName& o : kOps) {
            const int32_t row = euOpcodeIndex(o.name);
            if (row >= 0) t[size_t(row)] = o.op;
        }
        return t;
    }();
    return table;
}

}  // namespace

// A source operand resolved when its word is decoded: a general register
// (the repeat's step added), a constant word CB[n] (the step added; 0 past
// the dispatch's constants) or a predefined constant; a float source may
// be negated (its sign bit flipped) and taken as its absolute value (its
// sign bit cleared first).
struct EuOperand {
    // A predicate reads 1 where it is set, 0 elsewhere, the same at every
    // repeat step. Held: a general register read at every step as at the
    // first (a repeated source with its DA bit set). Forwarded: what the
    // instruction before wrote at the same step (IFWD, and SFWDD in a
    // combined word's later instructions). IndexedConstant: the constant
    // word general register `index` names (CB[R n]), of an instruction that
    // does not repeat, so that the register is read once, as the general
    // path reads it. HeldConstant: constant word `index` read at every step
    // (a repeated constant source with its DA bit set, a uniform scaling a
    // vector).
    enum Kind : uint8_t { Register, Constant, Value, Predicate, Held, Forwarded, IndexedConstant, HeldConstant };
    Kind kind = Register;
    uint32_t index = 0;  // register, constant word, predicate, or the value itself
    uint32_t negate = 0;
    uint32_t keep = ~0u;  // the bits a float source keeps before its negation
};

// The constant word a register's value names, 0 past the constants (as the
// general path reads CB[R n]).
inline uint32_t indexedConstant(const EuGroupSetup& g, uint32_t index) {
    return index < g.constantCount ? g.constants[index] : 0;
}

// The same for every lane of a register row.
inline void indexedConstantRow(const EuGroupSetup& g, const uint32_t* indexes, uint32_t* row, uint32_t w) {
    for (uint32_t l = 0; l < w; ++l) row[l] = indexedConstant(g, indexes[l]);
}

// An instruction in a form the interpreter runs without reading its word's
// fields again: the operation, its predicate, repeat steps, destination
// register and resolved sources.
struct EuResolved {
    enum Kind : uint8_t {
        None,
        Nop,
        Iadd,
        Iaddi,
        Fadd,
        Fmul,
        Fmax,
        Fmin,
        Fmad,
        Fma,
        Mov,
        Movimm,
        Icmpi,
        Shli,
        And,
        Or,
        Xor,
        Nor,
        Andi,
        Ori,
        Xori,
        Shl,
        Shr,
        Shri,
        Imax,
        Imin,
        Icmp,
        // ROUND in its mode (imm 0-3: nearest even, toward zero, up, down)
        // and FRC (imm 4), a float source as FMOV reads it.
        Round,
        // RSQ, SQRT, LOG and EXP (imm 0-3), a source as RCP reads it.
        Transcendental,
        Rcp,
        // Doubles: each source and the destination a pair of words, low
        // word first, step k of a repeat at 2k (DCMP writes one word a step).
        Dadd,
        Dmul,
        Dmax,
        Dmin,
        Dfma,
        Dcmp,
        Dptfp,  // a double to a float, one word a step
        Fptdp,  // a float to a double
        // DROUND in its mode (imm 0-3, as ROUND's), a double to fixed point
        // (one word a step) and fixed point to a double, imm holding the
        // fixed-point fields as Fxtfp and Fptfx hold them; Fxtdp's cmp 1
        // negates the result.
        Dround,
        Dptfx,
        Fxtdp,
        // MOV of a repeated CB[R n]: the index register (src[0]) read once,
        // before the first step writes anything, each step the next constant.
        MovIndexed,
        Sel,
        Iaddc,  // the words of a wide sum, the carry of each step going into the next
        Fmov,
        Fcmp,
        // The wide multiplies: the low word of the product, then the high
        // word in the register after it (not repeated).
        Imul,
        Imuli,
        // A compute invocation's system value (the load type in imm): three
        // registers.
        Sgv,
        Emit,
        EmitColour,
        EmitAlpha,
        // A pixel's depth and its stencil reference (EMITZ, EMITSTL), each
        // one word, as EMITALPHA reads its source.
        EmitDepth,
        EmitStencil,
        // The code's own sample mask (EMITMSK of a general or forwarding
        // register): the pixel is discarded where it keeps no sample.
        EmitMask,
        // A sample of a quad's invocation (EuGroupSetup::quadSampling): its
        // request made from the parameter registers from src[0] on, the
        // result's `steps` components written from dst on once the quad
        // gave it. Other runs take the general path.
        Sample,
        // IADD with a negated source: cmp bit 0 negates source 0 (after its
        // shift), bit 1 source 1.
        Iaddneg,
        // The fixed-point conversions: imm holds the width (bits 0-7), the
        // fraction bits (8-15) and, for FPTFX, the rounding mode (16-23);
        // isSigned the signed form, cmp 1 a negated result of FXTFP (FPTFX
        // negates its float source as the float forms do).
        Fxtfp,
        Fptfx,
        // A geometry, hull or domain invocation's input load (ILD, ILD_IV:
        // the vertex in src[0], a register or the value itself, the slot in
        // imm, the input group in cmp, `steps` components from dst on) and
        // system value (ILD_SGV of a value only such an invocation has: the
        // value in imm, `steps` components). Elsewhere, and where the stage
        // refuses one, the general path runs it and gives its message.
        Input,
        StageValue,
        // IMUL24: the low word of the product of the two sources' low 24
        // bits, each sign-extended.
        Imul24,
        // FMAC: the products of source 0 and source 1 over the repeat steps,
        // summed in step order from +0 (each product rounded, then added, as
        // the general path sums them), one result into dst (SAT on the sum).
        // The sources keep denormals, as the general path reads them.
        Fmac,
        // Never a resolved form's kind: the actions of FXTFP and FPTFX of a
        // whole 32-bit word (no fraction bits; FXTFP not negated, FPTFX
        // rounding toward zero), whose steps skip the width's arithmetic.
        FxtfpWhole,
        FptfxWhole
    };
    Kind kind = None;
    uint8_t steps = 1;  // the repeat count + 1
    uint8_t predicate = 0;
    bool predicateNegated = false;
    bool sat = false;
    bool isSigned = false;
    bool toPredicate = false;  // dst is a predicate's address
    bool toForward = false;    // dst is a forwarding register, counted from VOID (0: nothing kept)
    bool negateSelector = false;
    bool flush = false;  // float sources read with denormals as zeros (EuGroupSetup::keepDenormals)
    int8_t shift = 0;    // the integer forms shift source 0 first (left, or right when negative)
    uint8_t cmp = 0;
    uint8_t dst = 0;      // the destination register; for EMIT the output slot, EMITCLR the target
    uint8_t channel = 0;  // the first channel an emit writes
    EuOperand src[3];
    int32_t imm = 0;
    // Sample: imm holds the texture slot (bits 0-7), the sampler slot
    // (8-15), the gathered component (16-23) and the request's kind (24-31),
    // cmp the parameter count (steps is the result's components), isSigned
    // whether the parameters carry texel offsets, negateSelector whether
    // one is a depth reference.
};

// The resolved forms whose steps write one word each (all but the doubles,
// the wide multiplies and the forms without a register result).
// clang-format off
#define EU_STEP_KINDS(X)                                                                                   \
    X(Sel) X(Fmov) X(Fcmp) X(Iaddc) X(Iadd) X(Iaddneg) X(Fxtfp) X(Fptfx) X(Iaddi) X(Shli) X(Mov) X(Movimm) \
    X(Icmpi) X(Icmp) X(And) X(Or) X(Xor) X(Nor) X(Andi) X(Ori) X(Xori) X(Shl) X(Shr) X(Shri) X(Imax)       \
    X(Imin) X(Fadd) X(Fmul) X(Fmax) X(Fmin) X(Fmad) X(Fma) X(Rcp) X(Round) X(Transcendental) X(Imul24)
// clang-format on

// The kinds of the actions' step codes: the step kinds, then the forms
// only the actions take.
#define EU_ACTION_KINDS(X) EU_STEP_KINDS(X) X(FxtfpWhole) X(FptfxWhole)

#define EU_COUNT_KIND(k) +1
constexpr uint32_t kEuStepKinds = 0 EU_STEP_KINDS(EU_COUNT_KIND);
constexpr uint32_t kEuActionKinds = 0 EU_ACTION_KINDS(EU_COUNT_KIND);
#undef EU_COUNT_KIND
#define EU_LIST_KIND(k) EuResolved::k,
constexpr EuResolved::Kind kEuStepKindList[] = {EU_STEP_KINDS(EU_LIST_KIND)};
#undef EU_LIST_KIND
// Each kind's place in EU_STEP_KINDS by table: the run loop asks it of the
// words it meets, where a search of the list cost as much as the word.
struct EuStepKindPlaces {
    uint8_t at[256];
};
constexpr EuStepKindPlaces euStepKindPlaces() {
    EuStepKindPlaces places{};
    for (uint32_t k = 0; k < 256; ++k) places.at[k] = uint8_t(kEuStepKinds);
    for (uint32_t i = 0; i < kEuStepKinds; ++i) places.at[uint8_t(kEuStepKindList[i])] = uint8_t(i);
    return places;
}
constexpr EuStepKindPlaces kEuStepKindPlaces = euStepKindPlaces();
static_assert(kEuStepKinds < 256, "a step kind's place fits a byte");
// A step kind's place in EU_STEP_KINDS, or kEuStepKinds for another kind.
constexpr uint32_t euStepKindIndex(EuResolved::Kind kind) { return kEuStepKindPlaces.at[uint8_t(kind)]; }

// The words are decoded as the invocations reach them, from the first to
// the furthest one run: a stage's code is given to the end of its
// allocation, which may hold far more words than the program (the pixel
// stage's a whole code heap), and a draw decoded all of them.
struct EuProgram {
    // What the run loop reads of every word comes first.
    struct Slot {
        // A word of one branch or one-word LDU or STU of the plainest form
        // (general registers only, no predicate), its operands resolved,
        // run without the general path; so are the plainest forms of the
        // commonest ALU instructions (no predicate, repeat or modifier).
        // PBranch: a branch under the predicate a (isSigned: its complement)
        // or on predicate b's condition, which invocations run side by side
        // leave to the general path.
        enum class Fast : uint8_t {
            None,
            Iadd,
            Iaddi,
            Fadd,
            Fmul,
            Mov,
            Movimm,
            Icmpi,
            Shli,
            Branch,
            Ldu,
            Stu,
            PBranch
        };
        Fast fast;
        uint8_t dst, a, b, cmp;  // register numbers (b: kVoid for a branch without a condition)
        bool isSigned, negate;
        bool end;  // the closing word of all ones
        // It closes with a typed load or store of the form typedForm takes,
        // after at most two instructions, a word the lanes may run whole.
        bool closesTyped;
        // It closes with a 32-bit atomic on a UAV word (REDUU), after at
        // most two instructions.
        bool closesAtomic;
        bool nothing;  // every instruction's operation is Op::Nop
        int32_t imm;
        uint32_t count;
        const char* refusal;  // a combined form not decoded
        EuWordShape shape;
        // One past the highest general register the word's instructions can
        // reach (kEuCommonRegisters when the word runs the general path).
        uint32_t registers;
        Op op[3];
        EuInstr in[3];  // one instruction, or those of a combined word in issue order
        // The commonest instructions of any word in their common forms
        // (general registers or constant words, a predicate, a repeat),
        // each run without the general path; None: the general path.
        EuResolved resolved[3];
    };
    const uint8_t* code = nullptr;
    uint32_t codeWords = 0;
    // The float arithmetic keeps denormal sources (EuGroupSetup::keepDenormals).
    bool keepDenormals = true;

    // The words decoded so far (the run loop's view of them; a word past
    // them is reached through at()).
    const Slot* decodedSlots() const { return slots_.data(); }
    uint32_t decodedWords() const { return decoded_; }

    // Word pc (below codeWords), decoded with the words before it.
    const Slot& at(uint32_t pc) const {
        if (pc >= decoded_) decodeTo(std::min<uint64_t>(codeWords, uint64_t(pc) + kDecodeAhead));
        return slots_[pc];
    }

    // A word as the straight runs read it. A straight run: the words from
    // one place on that run as pre-resolved operations over the register
    // file with nothing between them (no flow, wait, message or memory form
    // of the general path, no emit). Each word keeps the run from it on
    // (0 words: none starts there) and one past the highest register the
    // run reaches, and the operands of its fast form (a branch's too).
    struct Run {
        Slot::Fast fast;
        uint8_t dst, a, b, cmp;
        bool isSigned, negate;
        int32_t imm;
        uint32_t words;
        uint32_t registers;
        // Whether a word of the run from here on reads a compute id (the
        // ILD_SGV loads of group, local and global ids), which a geometry,
        // hull or domain invocation reads from its stage instead.
        bool computeIds;
    };
    // The words as the runs read them, one a decoded word: the run from word
    // pc (below decodedWords()) on is made the first time it is asked for,
    // and ends at the words decoded so far.
    const Run* runs() const {
        if (runs_.size() != slots_.size())
            runs_.assign(slots_.size(), Run{Slot::Fast::None, 0, 0, 0, 0, false, false, 0, kUnknownRun, 0, false});
        return runs_.data();
    }
    const Run& runAt(uint32_t pc) const {
        const Run* all = runs();
        if (all[pc].words == kUnknownRun) findRuns(pc);
        return all[pc];
    }
    static constexpr uint32_t kUnknownRun = ~0u;
    void findRuns(uint32_t pc) const;
    // Whether a decoded word runs in a straight run.
    static bool straightWord(const Slot& slot);
    // Whether an LDT or STT closing its word runs as an action of its own
    // (and over lanes): its coordinates and components in whole general
    // registers, no indexed slot.
    static bool typedForm(const EuInstr& in, Op op);

    // A word as one invocation runs it in its run loop (Runner::runStraight):
    // each instruction as actions over operand references resolved once (a
    // bank and an index in it), a repeated instruction one action a step, so
    // that the loop reads no field of the word and no operand's form. A
    // reference is kBank* << 24 | index.
    enum Bank : uint32_t {
        kBankRegisters,   // the general registers
        kBankConstants,   // the dispatch's constant words (within their count: the block's `constants`)
        kBankValues,      // the program's values(): immediates and predefined constants
        kBankPredicates,  // the predicates as words (0 or 1)
        kBankWritten,     // what the instruction before wrote, per repeat step (IFWD)
        kBanks
    };
    static constexpr uint32_t kRefIndex = 0xFFFFFF;
    // The guard of an action that has none.
    static constexpr uint8_t kNoGuard = kEuPredicates;
    struct alignas(64) Action {
        // A resolved form that writes one word a step is its place in
        // EU_ACTION_KINDS, that place after kToPredicate, kPlain, kClean or
        // kCleanToPredicate for those forms; the others from kProduct on. kGuarded is added to the code
        // of an action that tests its guard: where predicate word `guard` is
        // `skip` it is skipped with the `run` - 1 actions after it, which
        // have its guard and whose code does not test it again (no action
        // of the run before them writes that predicate). An action with a
        // guard that a run covers keeps `guard` and `skip`.
        enum Code : uint16_t {
            // Its result sets predicate dst where it is not 0.
            kToPredicate = kEuActionKinds,
            // Its sources general registers (src the register numbers), not
            // masked, negated or shifted, its result into general register
            // dst.
            kPlain = 2 * kEuActionKinds,
            // Its sources of any bank but not masked, negated or shifted,
            // its result where `out` says.
            kClean = 3 * kEuActionKinds,
            // Both: its sources not masked, negated or shifted, its result
            // into a predicate.
            kCleanToPredicate = 4 * kEuActionKinds,
            kProduct = 5 * kEuActionKinds,  // IMUL, IMULI: the low word to dst, the high word to the register after it
            kEmit,                          // one component of a vertex output (dst, component channel)
            kBranch,                        // to word imm when src[0] is set (negated by negateSelector)
            kLoad,                          // LDU of one word: src[0] the byte offset, imm the slot
            kStore,                         // STU of one word: src[1] the stored register
            kResolved,                      // the instruction of forms()[aux] run as runResolved runs it
            // Code word aux as the general path runs it (Runner::general), in
            // the loop: memory accesses and immediates of no decoded form,
            // which change nothing of the flow.
            kWord,
            // Before IFANY's and IFALL's branch: a quad's invocation leaves
            // the loop there, for the general path to take the quad's vote.
            kVote,
            // The closing LDT or STT of code word aux (instruction `channel`
            // of it) on a typed image: slot imm, `cmp` coordinates from
            // register src[0] on, `passes` components from or into register
            // dst on (negateSelector: the store). Another view, or a format
            // the texel conversions do not take, goes to the general path.
            kTyped,
            kEnd,   // the closing JUMP
            kExit,  // the block ends (after a closing word, or before a word not made so)
            // A whole word to a float, times a source, back to a whole word
            // (FXTFP, FMUL, FPTFX: an integer division's quotient), each
            // reading what the one before wrote: this action and the two
            // after it run as one, with no dispatch or float moves between
            // them (`alone`: this action's own code, which a block that
            // starts at one of the other two runs them by).
            kQuotient,
            // The same followed by IMUL of the quotient (its first source,
            // not shifted) by a source that is not: four actions as one.
            kQuotientProduct,
            // The closing PM_RD or PM_WR of code word aux (instruction
            // `channel` of it): `cmp` words between
            // private memory at byte imm (isSigned) or at the byte address
            // in register src[0], and registers dst on (negateSelector: the
            // write). Outside the invocation's share it goes to the general
            // path, which stops the invocation with its message.
            kPrivate,
            // A clean action into a predicate whose sources are predicates
            // or values (AND, OR and XOR of two predicates or of one and
            // imm, MOV of one, a value set), none read from the host
            // register: the loop reads each predicate by its index, with no
            // bank to look up, and `alone` keeps the action's own code for
            // the lanes (structured flow lowered to predicates makes these
            // a third of a loop's actions).
            kPredicateAnd,
            kPredicateOr,
            kPredicateXor,
            kPredicateAndImm,
            kPredicateOrImm,
            kPredicateXorImm,
            kPredicateMove,
            kPredicateSet,
            // The same for integer compares (ICMP, ICMPI) into a predicate
            // of a general register and a register, or imm (a value or
            // ICMPI's own), unsigned or signed.
            kPredicateCompare,
            kPredicateCompareSigned,
            kPredicateCompareImm,
            kPredicateCompareSignedImm,
            // An integer compare of the codes above and the predicate logic
            // that follows it (untested: it runs where the compare runs) as
            // one action, both predicates and IFWD words written as the two
            // leave them: code kFusedCompareLogic + 8 * the compare's place
            // after kPredicateCompare + the logic's after kPredicateAnd. The
            // logic's own action keeps its code, for a block that starts at
            // it, and `alone` the compare's, for the lanes.
            kFusedCompareLogic,
            // The same, where an unguarded branch on a predicate follows:
            // the branch is taken or not as the chain's last step.
            kFusedCompareLogicBranch = kFusedCompareLogic + 32,
            // The compare followed at once by a branch on a predicate, with
            // no guard or testing its own: code kFusedCompareBranch or
            // kFusedCompareGuardedBranch + the compare's place after
            // kPredicateCompare.
            kFusedCompareBranch = kFusedCompareLogicBranch + 32,
            kFusedCompareGuardedBranch = kFusedCompareBranch + 4,
            kCodes = kFusedCompareGuardedBranch + 4,
            kGuarded = kCodes
        };
        uint16_t code;
        uint8_t step;         // the repeat step: where the result is kept for IFWD
        uint8_t guard, skip;  // kNoGuard: the action always runs
        // The instruction's kind and modifiers, as EuResolved has them.
        uint8_t kind;
        uint8_t cmp;
        int8_t shift;
        bool isSigned : 1, sat : 1, negateSelector : 1, flush : 1;
        uint8_t channel;  // kEmit: the output's component
        uint8_t run;      // the actions a guard tested here covers, this one first
        // Bit per source that reads what the action before it wrote, which
        // the loop keeps in a host register (its store not waited for).
        uint8_t lastMask;
        uint32_t dst;
        uint32_t src[3];
        int32_t imm;
        // kBranch, kEnd: the code word it is of; the others: the
        // instruction's whole form in forms().
        uint32_t aux;
        // The bits a float source keeps before its negation, and its negation.
        uint32_t keep[3], negate[3];
        // Where a step kind's result goes besides what IFWD reads: kOut*
        // (a whole byte: the loop reads it without a mask).
        uint8_t out;
        uint8_t passes;  // an integer compare's outcomes that set it (intPasses of cmp)
        uint16_t alone;  // kQuotient, kPredicate*: the code of the action by itself
    };
    static_assert(sizeof(Action) == 64, "an action is one cache line");
    static_assert(2 * Action::kCodes <= 0x10000, "every code, guarded or not, fits its field");
    // The general registers (dst a register), only where IFWD reads it (dst
    // the step), also forwarding register dst (counted from VOID).
    enum : uint8_t { kOutRegisters, kOutWritten, kOutForward };
    // A word's actions, and the block from it on: the words after it whose
    // actions run one after another with nothing between them, to the first
    // branch always taken or closing JUMP (in it; a branch that may not be
    // taken leaves the block only where it is) or the first word that runs outside the
    // loop (not in it), with what the block needs to run.
    struct ActionWord {
        static constexpr uint32_t kNone = ~0u;  // first: the word runs outside the loop
        uint32_t first = kNone;                 // index of its first action
        uint32_t count = 0;
        uint32_t registers = 0;   // one past the highest general register the word reaches
        uint32_t constants = 0;   // one past the highest constant word it reads
        uint8_t needs = 0;        // what it needs of the invocation beyond its registers
        bool closes = false;      // a branch always taken or the closing JUMP: the block ends in it
        bool exitAfter = false;   // a kExit follows its actions
        uint32_t blockWords = 0;  // the words of the block
        uint32_t blockRegisters = 0, blockConstants = 0;
        uint8_t blockNeeds = 0;
        // The word holds a branch that may not be taken; the block's words
        // to the first such branch (in it), with what they need, which run
        // as a block of their own where the invocation cannot take the
        // whole one (a geometry invocation before a vertex's output writes,
        // a quad's before its vote).
        bool mayBranch = false;
        uint32_t shortWords = 0, shortConstants = 0;
        uint8_t shortNeeds = 0;
        // The reference the first action's lastMask sources read, which a
        // block starting at the word reads into the host register first;
        // kNoLast when they read none.
        static constexpr uint32_t kNoLast = ~0u;
        uint32_t lastRef = kNoLast;
        // The first action is within a guard's run, which a block that
        // starts here tests as it enters (the first action of the run
        // tests it where the run is entered from its start).
        bool entryGuard = false;
        // Every action is a step kind's or a product: lanes side by side run
        // the word's actions (laneActionWords).
        bool lanes = false;
        static constexpr uint8_t kOutputs = 1, kPixel = 2, kNoGeometry = 4, kNoQuad = 8;
    };
    // The action words made so far, one a decoded word from the first, their
    // actions and values; actionsTo makes them up to the words decoded.
    uint32_t actionWordsMade() const { return uint32_t(actionWords_.size()); }
    const ActionWord* actionWords() const { return actionWords_.data(); }
    const Action* actions() const { return actions_.data(); }
    const EuResolved* forms() const { return forms_.data(); }
    const uint32_t* values() const { return values_.data(); }
    void actionsTo(uint32_t words) const;
    // A loop of quads' lanes: the words from `head` to `tail`, a quad vote
    // (IFANY, IFALL) on tail branching back to head, that the lanes run as
    // one list of steps, pass after pass, where the run loop would find each
    // word's form again every pass. A step is an action of a straight run's
    // word (the run's words charged at its first step), a quad vote (one
    // that leaves the loop or goes back to head) or a PM_RD or PM_WR alone
    // in its word. Every word of it is one the run loop gives these forms,
    // so a step that cannot run (a vote the quads answer apart, an access
    // outside a share) hands its word back to the run loop as it stands.
    struct LaneLoopStep {
        // kRun: a straight run's start, its words charged; its words'
        // actions follow it.
        enum Kind : uint8_t { kRun, kAction, kVote, kPrivate };
        Kind kind;
        uint32_t word;
        uint32_t charge;  // the words it charges a lane each (a vote's quads charge again)
        uint32_t action;  // kAction: its index in actions()
        uint32_t target;  // kVote: where a taken branch goes
        // kVote: the step a taken branch forward inside the loop goes on
        // at; kNoStep where it goes back to head or leaves the loop.
        uint32_t next;
    };
    static constexpr uint32_t kNoStep = ~0u;
    struct LaneLoop {
        uint32_t head = 0, tail = 0;
        uint32_t registers = 0;         // one past the highest register a word of it reaches
        uint32_t first = 0, count = 0;  // its steps in laneLoopSteps()
        uint32_t words = 0;             // the words charged a pass, votes and accesses among them
        uint32_t votes = 0;             // each of which charges again for the quads that vote
        uint32_t farthest = 0;          // the farthest word a vote of it leaves to
        bool privates = false;          // it holds a private access
    };
    static constexpr uint32_t kNoLaneLoop = ~0u;
    static constexpr uint32_t kLaneLoopStepsMost = 64;
    // The lane loop whose head is decoded word pc, or null.
    const LaneLoop* laneLoopAt(uint32_t pc) const {
        return pc < laneLoopAt_.size() && laneLoopAt_[pc] != kNoLaneLoop ? &laneLoops_[laneLoopAt_[pc]] : nullptr;
    }
    const LaneLoopStep* laneLoopSteps() const { return laneLoopSteps_.data(); }
    // One past the highest register any decoded word reaches that does not
    // run the general path (what invocations run side by side can reach).
    uint32_t laneReach() const { return laneReach_; }
    // Whether a decoded word writes a forwarding register in its decoded
    // form (never lowered).
    bool writesForward() const { return forwards_; }
    // Whether a private memory read or write runs as the run loop's own
    // action (and as the lanes' word).
    static bool privateForm(const EuInstr& in, Op op);

    // Forgets the decoded words from the first one the code no longer holds
    // on. The words decoded are kept side by side, so that code that did
    // not change costs one comparison of them.
    void revalidate() const {
        const size_t n = slots_.size();
        if (!n || std::memcmp(words_.data(), code, 16 * n) == 0) return;
        for (size_t i = 0; i < n; ++i)
            if (std::memcmp(&words_[2 * i], code + 16 * i, 16) != 0) {
                slots_.resize(i);
                decoded_ = uint32_t(i);
                words_.resize(2 * i);
                runs_.clear();
                actionWords_.clear();
                laneLoops_.clear();
                laneLoopSteps_.clear();
                laneLoopAt_.clear();
                openExit_ = false;
                actions_.clear();
                forms_.clear();
                values_.clear();
                outputSlots_ = kUnknownSlots;
                inputLoads_ = false;
                writes_ = -1;
                sharedWrites_ = -1;
                pixelWords_ = -1;
                registersOnly_ = -1;
                entryReadsKnown_ = false;
                pixelsApart_ = -1;
                independent_ = -1;
                loneAtomic_ = kUnknownWord;
                return;
            }
    }

    // One past the highest output slot an output write names; kAnySlot
    // when one names it by a register or a word is not decoded.
    static constexpr uint32_t kAnySlot = ~0u;
    uint32_t outputSlots() const {
        if (outputSlots_ == kUnknownSlots) outputSlots_ = findOutputSlots();
        return outputSlots_;
    }
    bool mayWriteMemory() const {
        if (writes_ < 0) writes_ = findMemoryWrites(true) ? 1 : 0;
        return writes_ != 0;
    }
    // The same but for private memory, which no other invocation reads.
    bool mayWriteSharedMemory() const {
        if (sharedWrites_ < 0) sharedWrites_ = findMemoryWrites(false) ? 1 : 0;
        return sharedWrites_ != 0;
    }
    // What findPixelWords finds: bit 0 a test output, bit 1 a texture read.
    static constexpr int kTestOutputWords = 1, kSampleWords = 2;
    bool mayWriteTestOutputs() const { return pixelWords() & kTestOutputWords; }
    bool maySample() const { return pixelWords() & kSampleWords; }
    int pixelWords() const {
        if (pixelWords_ < 0) pixelWords_ = findPixelWords();
        return pixelWords_;
    }
    // Whether every word reads nothing but registers, constant words and
    // its quad's lanes, and writes nothing but registers and the pixel's
    // outputs (no memory, sample, system value or barrier): the same
    // registers and helpers give a quad the same outputs and count.
    bool readsOnlyRegisters() const {
        if (registersOnly_ < 0) registersOnly_ = findRegistersOnly() ? 1 : 0;
        return registersOnly_ != 0;
    }
    // The general registers a run from the first word may read before it
    // writes them (every one where the code may branch, or a word before
    // its end takes the general path), found once.
    const std::bitset<kEuCommonRegisters>& entryReads() const {
        if (!entryReadsKnown_) {
            entryReads_ = findEntryReads();
            entryReadsKnown_ = true;
        }
        return entryReads_;
    }
    // euProgramPixelsApart's answer, found once a draw.
    bool pixelsApart() const {
        if (pixelsApart_ < 0) pixelsApart_ = findPixelsApart() ? 1 : 0;
        return pixelsApart_ != 0;
    }
    // euProgramGroupsIndependent's answer, found once: every draw that may
    // spread over bands asks it, and it walks every word.
    bool groupsIndependent() const {
        if (independent_ < 0) independent_ = findGroupsIndependent() ? 1 : 0;
        return independent_ != 0;
    }
    // The word of the program's one access to memory other invocations
    // see, where that is an atomic on a UAV word and no word runs twice in
    // an invocation (every branch forward, no call or return); kNoWord
    // otherwise. Such an invocation's atomic is the only thing of it the
    // others see, and they see the atomics in the order the invocations
    // reach them.
    static constexpr uint32_t kNoWord = ~0u;
    uint32_t loneAtomic() const {
        if (loneAtomic_ == kUnknownWord) loneAtomic_ = findLoneAtomic();
        return loneAtomic_;
    }

private:
    // Words decoded past the one an invocation reaches: a stage's code is
    // given to the end of its allocation, and every word decoded is
    // compared again whenever the program is found in the cache.
    static constexpr uint32_t kDecodeAhead = 32;
    static constexpr uint32_t kUnknownSlots = ~0u - 1;
    void decodeTo(uint32_t words) const;
    uint32_t findOutputSlots() const;
    bool findMemoryWrites(bool privateToo) const;
    int findPixelWords() const;
    bool findRegistersOnly() const;
    std::bitset<kEuCommonRegisters> findEntryReads() const;
    bool findPixelsApart() const;
    bool findGroupsIndependent() const;
    uint32_t findLoneAtomic() const;
    static void fastForm(Slot& slot, bool keepDenormals);
    void makeActions(uint32_t pc) const;
    static bool loopWord(const Slot& slot, bool stageOutputs);
    void exitAfter(uint32_t pc) const;
    void makeBlocks() const;
    // The clean actions into predicates that read only predicates and
    // values (compares: general registers and values) take the
    // kPredicate* codes (after the blocks' marks).
    void predicateLogic() const;
    // The compares into predicates that the predicate logic after them
    // reads take the kFused* codes (after predicateLogic).
    void fusePredicates() const;
    // The lane loops among the action words made (after makeBlocks), and
    // whether the words from head on up to tail take a loop's steps.
    void findLaneLoops() const;
    bool laneLoopOf(uint32_t head, uint32_t tail) const;
    mutable std::vector<LaneLoop> laneLoops_;
    mutable std::vector<LaneLoopStep> laneLoopSteps_;
    mutable std::vector<uint32_t> laneLoopAt_;     // by word: its loop's index, kNoLaneLoop where none starts
    mutable std::vector<ActionWord> actionWords_;  // by word
    // The last action is the exit after the last word made that only the
    // end of the words made put there.
    mutable bool openExit_ = false;
    mutable std::vector<Action> actions_;
    mutable std::vector<EuResolved> forms_;
    mutable std::vector<uint32_t> values_;
    mutable std::vector<Run> runs_;  // by word; kUnknownRun words: not made yet
    mutable uint32_t outputSlots_ = kUnknownSlots;
    mutable int writes_ = -1;         // mayWriteMemory(): -1 not yet known
    mutable int sharedWrites_ = -1;   // mayWriteSharedMemory(): -1 not yet known
    mutable int pixelWords_ = -1;     // pixelWords(): -1 not yet known
    mutable int registersOnly_ = -1;  // readsOnlyRegisters(): -1 not yet known
    mutable bool entryReadsKnown_ = false;
    mutable std::bitset<kEuCommonRegisters> entryReads_;  // entryReads()
    mutable int pixelsApart_ = -1;                        // pixelsApart(): -1 not yet known
    mutable int independent_ = -1;                        // groupsIndependent(): -1 not yet known
    static constexpr uint32_t kUnknownWord = ~0u - 1;
    mutable uint32_t loneAtomic_ = kUnknownWord;  // loneAtomic()
    mutable std::vector<Slot> slots_;
    mutable uint32_t decoded_ = 0;    // slots_.size(), kept for the run loop
    mutable uint32_t laneReach_ = 0;  // laneReach(): never lowered (words decoded anew count again)
    mutable bool forwards_ = false;   // writesForward()
    // A word made so far loads a stage input (ILD, ILD_IV, ILD_SGV): the
    // code is a geometry, hull or domain program, whose output writes the
    // run loop hands to the general path (makeActions).
    mutable bool inputLoads_ = false;
    mutable std::vector<uint64_t> words_;  // the code words decoded, as they were
};

void EuTextureUnit::laneRequest(const EuSampleRequest& shape, const uint32_t* params, uint32_t n, uint32_t l,
                                EuSampleRequest& q) {
    q = shape;
    const uint32_t count = std::min<uint32_t>(shape.count, sizeof q.params / sizeof q.params[0]);
    for (uint32_t k = 0; k < count; ++k) q.params[k] = params[size_t(k) * n + l];
    // Each lane's differences run from itself to the other lane of its row
    // and of its column (the right and lower lanes' point back): its
    // coordinates plus a difference are its neighbour's, which a cube's
    // level needs where the two lanes' directions were normalised on
    // different faces.
    const uint32_t across = l ^ 1u, down = l ^ 2u;
    for (uint32_t c = 0; c < 4; ++c) {
        const float own = c < count ? asFloat(params[size_t(c) * n + l]) : 0.0f;
        q.ddx[c] = (c < count ? asFloat(params[size_t(c) * n + across]) : 0.0f) - own;
        q.ddy[c] = (c < count ? asFloat(params[size_t(c) * n + down]) : 0.0f) - own;
    }
}

bool EuTextureUnit::sampleLanes(const EuSampleRequest& shape, const uint32_t* params, uint32_t n, uint32_t (*out)[4],
                                std::string& message) {
    EuSampleRequest q;
    for (uint32_t l = 0; l < n; ++l) {
        laneRequest(shape, params, n, l, q);
        if (!sample(q, out[l], message)) return false;
    }
    return true;
}

namespace {

// The ILD_SGV load types of compute invocations.
constexpr uint64_t kSgvGroupId = 0, kSgvLocalId = 1, kSgvGlobalThread0 = 4, kSgvGlobalLane0 = 5;
// Those of geometry, hull and domain invocations are the stage's
// (EuGeometryStage::systemValue).

// Atomic operations of REDU_OP.
enum : uint32_t {
    kReduAdd,
    kReduMin,
    kReduMax,
    kReduAnd,
    kReduOr,
    kReduXor,
    kReduExch,
    kReduUmin,
    kReduUmax,
    kReduCmpExch
};

// The texture request of a resolved sample, its parameters from `params`
// (f.cmp of them, the registers from f.src[0]'s on).
inline void sampleRequestOf(const EuResolved& f, EuSampleRequest& q) {
    const uint32_t slots = uint32_t(f.imm);
    q.kind = EuSampleRequest::Kind(slots >> 24);
    q.texture = slots & 0xFF;
    q.sampler = slots >> 8 & 0xFF;
    q.component = slots >> 16 & 0xFF;
    q.offsets = f.isSigned;
    q.compare = f.negateSelector;
    q.count = f.cmp;
}

class Runner {
public:
    Runner(const EuGroupSetup& g, EuInvocation& inv, uint64_t& budget, std::string& message)
        : g_(g),
          v_(inv),
          budget_(budget),
          budgetLeft_(budget),
          message_(message),
          limit_(std::min(g.codeWords, g.program->codeWords)) {
        if (inv.lastWrittenKept) {
            std::memcpy(written_, inv.lastWritten, sizeof written_);
            inv.lastWrittenKept = false;
        }
    }

    EuStatus run();
    enum class Step { Running, Ended, Barrier, Sample, Stopped };
    Step step();

private:
    Step general(const EuProgram::Slot& slot);
    // Instruction k of the word as general() runs it (no flow, sample or
    // lane exchange among what it may do); false where it stopped.
    bool instruction(const EuProgram::Slot& slot, uint32_t k);
    bool stop(const std::string& why) {
        char where[64];
        std::snprintf(where, sizeof where, " at code word %u", v_.pc);
        message_ = why + where;
        return false;
    }
    bool unsupported(const char* what) { return stop(std::string(in_.name()) + ": " + what + " not carried out"); }

    bool read(const SourceFields& f, uint32_t step, uint32_t& out);
    bool readAt(const SourceFields& f, uint32_t advance, uint32_t& out);
    bool readValue(const SourceFields& f, uint32_t advance, uint32_t& out);
    bool readD(const SourceFields& f, uint32_t step, EuField neg, double& out);
    bool readHalf(const SourceFields& f, uint32_t address, uint32_t advance, uint32_t& out);
    bool writeHalf(uint32_t half, uint32_t step, uint32_t value);
    void views(Op op);
    bool bitAlu(Op op);
    bool runFast(const EuProgram::Slot& slot);
    // True when the invocation ended at its closing JUMP.
    bool runStraight();
    bool runResolved(const EuResolved& f);
    bool writeD(uint32_t step, double value);
    bool toFixed(double v, bool wraps, uint32_t& out);
    bool fromFixed(uint32_t a, double& out);
    bool doubleAlu(Op op);
    bool readF(const SourceFields& f, uint32_t step, EuField neg, float& out);
    // A source of the float arithmetic: a denormal as the zero of its sign
    // unless the stage keeps denormals.
    float arithmetic(float v) const { return g_.keepDenormals ? v : denormalFlushed(v); }
    // A pixel invocation of a quad, whose lanes wait for each other.
    bool inQuad() const { return v_.pixel && g_.quadSampling; }
    bool write(EuField dstField, EuField hpField, uint32_t step, uint32_t value);
    bool predicateHolds(bool high) const;
    uint64_t repeat(bool high) const;
    bool cmp(uint32_t code, double a, double b, bool& out);
    EuField src0Negation() const;

    bool execute(Op op);
    bool lowAlu(Op op);
    bool memory(Op op);
    bool uav(uint64_t slot, EuBuffer& out);
    bool typedMemory(Op op);
    bool pixelEmit(Op op);
    bool sample();
    bool laneExchange();
    bool localAccess(uint64_t index, uint32_t*& word);
    bool accumulate(Op op);
    bool packedMultiplyAccumulate();
    bool globalMemory(Op op);
    bool globalAddress(uint64_t& address);
    bool globalRange(uint64_t address, uint64_t bytes, uint8_t*& at);
    bool privateMemory(Op op);
    bool branch(Op op);
    bool jumpTo(int64_t target);
    bool condition(bool indirect, bool& holds);

    const EuGroupSetup& g_;
    EuInvocation& v_;
    // The instructions left, kept here while the invocation runs and handed
    // back to budgetLeft_ when it stops.
    uint64_t budget_;
    uint64_t& budgetLeft_;
    std::string& message_;
    const uint32_t limit_;  // one past the last code word the invocation may run
    EuInstr in_;
    bool barrier_ = false;
    bool sampleWait_ = false;  // the invocation waits for its quad: a sample or a lane exchange
    bool jumped_ = false;
    bool ended_ = false;
    // A word the run loop handed to the general path stopped the invocation.
    bool stopped_ = false;
    // The invocation waits at a quad's vote the run loop reached.
    bool waiting_ = false;
    // What the instruction before wrote, per repeat step, and what the
    // current one reads through IFWD.
    uint32_t written_[4] = {};
    uint32_t forwarded_[4] = {};
    uint32_t shared_[3][4] = {};  // SFWD0-SFWD2 of the running code word
    uint32_t inWord_ = 0;         // the running instruction's place in its code word
    // The running instruction reads (srcFloat_) and writes (dstFloat_) half
    // registers as floats.
    bool srcFloat_ = false, dstFloat_ = false;
    // The index registers of CB[R n] sources, read once at an instruction's
    // first step: a repeated read of consecutive constants keeps its base
    // when an earlier step writes over the index register (the register
    // allocator frees the index after the first step).
    struct IndexRead {
        uint32_t address, value;
    };
    IndexRead indexes_[3] = {};
    uint32_t indexCount_ = 0;
    uint32_t indexRegister(uint32_t address);
    uint32_t complementedPredicate(const SourceFields& f, const EuField& negate, uint32_t value) const {
        const uint64_t address = in_.field(f.address);
        const bool predicate = in_.field(f.scale) == kScaleRegister && address >= kPredicateBase &&
                               address < kPredicateBase + kEuPredicates;
        return predicate && in_.field(negate) ? (value ? 0u : 1u) : value;
    }
};

uint32_t Runner::indexRegister(uint32_t address) {
    for (uint32_t k = 0; k < indexCount_; ++k)
        if (indexes_[k].address == address) return indexes_[k].value;
    const uint32_t value = v_.r[address];
    if (indexCount_ < 3) indexes_[indexCount_++] = {address, value};
    return value;
}

bool Runner::read(const SourceFields& f, uint32_t step, uint32_t& out) {
    return readAt(f, f.da.width && in_.field(f.da) ? 0 : step, out);
}

// SFWD0-SFWD2: inside a combined word, the value the word's first
// instruction read through its source 0, 1 or 2 (per repeat step), before
// that instruction's modifiers and whatever it wrote.
constexpr uint32_t kSharedSourceFirst = 242;

// The source (0-2) an operand's address field is of, or -1.
int32_t sourceOf(const SourceFields& f) {
    return f.address.pos == kLowSrc0.address.pos       ? 0
           : f.address.pos == kLowSrc1.address.pos     ? 1
           : f.address.pos == kLowSrc2Wide.address.pos ? 2
                                                       : -1;
}

bool Runner::readAt(const SourceFields& f, uint32_t advance, uint32_t& out) {
    const uint32_t address = uint32_t(in_.field(f.address));
    const bool plain = !f.scale.width || in_.field(f.scale) == kScaleRegister;
    if (inWord_ > 0 && plain && address >= kSharedSourceFirst && address < kSharedSourceFirst + 3) {
        out = shared_[address - kSharedSourceFirst][advance & 3];
        return true;
    }
    if (!readValue(f, advance, out)) return false;
    const int32_t source = inWord_ == 0 ? sourceOf(f) : -1;
    if (source >= 0) shared_[source][advance & 3] = out;
    return true;
}

bool Runner::readValue(const SourceFields& f, uint32_t advance, uint32_t& out) {
    const uint32_t address = uint32_t(in_.field(f.address));
    // The common case first: a whole general register.
    if (address + advance < kEuCommonRegisters && (!f.scale.width || in_.field(f.scale) == kScaleRegister) &&
        (!f.hp.width || !in_.field(f.hp))) {
        out = v_.r[address + advance];
        return true;
    }
    // The assembler marks the link registers half: they hold code word
    // numbers, read whole.
    const bool link = address >= kLinkBase && address < kLinkBase + 4;
    if (f.hp.width && in_.field(f.hp) && !link) return readHalf(f, address, advance, out);
    const uint64_t scale = f.scale.width ? in_.field(f.scale) : 0;
    if (scale == kScaleRegister) {
        if (address < kEuCommonRegisters) {
            if (address + advance >= kEuCommonRegisters) return stop("register past R207");
            out = v_.r[address + advance];
            return true;
        }
        if (address >= kPredicateBase && address < kPredicateBase + kEuPredicates) {
            // P0 is the predicate that always holds.
            out = address == kPredicateBase || v_.p[address - kPredicateBase] ? 1 : 0;
            return true;
        }
        if (address >= kSpecialBase && address < kSpecialBase + 8) {
            out = v_.special[address - kSpecialBase];
            return true;
        }
        if (address == kInternalForward || (address == kSharedForward && inWord_ > 0)) {
            out = forwarded_[advance & 3];
            return true;
        }
        if (address >= kForwardBase && address < kForwardBase + 8) {
            out = address == kVoid ? 0 : v_.forward[address - kForwardBase];
            return true;
        }
    } else if (scale == kScaleConstant && address >= kPredicateBase && address <= kPredefinedLast) {
        out = kPredefined[address - kPredicateBase];
        return true;
    } else if (scale == kScaleCb) {
        const uint32_t index = uint32_t(in_.field(kConstBank) << 8 | address) + advance;
        out = index < g_.constantCount ? g_.constants[index] : 0;
        return true;
    } else if (scale == kScaleCbIndexed && address < kEuCommonRegisters) {
        const uint64_t index = uint64_t(indexRegister(address)) + advance;
        out = index < g_.constantCount ? g_.constants[index] : 0;
        return true;
    }
    char text[64];
    std::snprintf(text, sizeof text, "the source at address %u, scale %u", address, unsigned(scale));
    return unsupported(text);
}

// Half registers: half n is the low (n even) or high half of R n/2. A float
// operation reads and writes them as IEEE halves, an integer one as 16-bit
// integers (sign-extended when the instruction is signed).
bool Runner::readHalf(const SourceFields& f, uint32_t address, uint32_t advance, uint32_t& out) {
    const uint64_t scale = f.scale.width ? in_.field(f.scale) : 0;
    if (scale != kScaleRegister || address >= kEuCommonRegisters)
        return unsupported("a half-precision source outside the general registers");
    const uint32_t half = address + advance;
    if (half >= 2 * kEuCommonRegisters) return stop("half register past R207");
    const uint16_t h = uint16_t(v_.r[half >> 1] >> (16 * (half & 1)));
    if (srcFloat_)
        out = asBits(simHalfToFloat(h));
    else
        out = in_.field(kUnsignedSigned) ? uint32_t(int32_t(int16_t(h))) : h;
    return true;
}

bool Runner::writeHalf(uint32_t half, uint32_t step, uint32_t value) {
    if (half >= 2 * kEuCommonRegisters) return stop("half register past R207");
    written_[step & 3] = value;
    const uint32_t h = dstFloat_ ? simFloatToHalf(asFloat(value)) : value & 0xFFFF;
    const uint32_t shift = 16 * (half & 1);
    uint32_t& r = v_.r[half >> 1];
    r = (r & ~(0xFFFFu << shift)) | h << shift;
    return true;
}

bool Runner::readF(const SourceFields& f, uint32_t step, EuField neg, float& out) {
    uint32_t bits;
    if (!read(f, step, bits)) return false;
    out = asFloat(bits);
    // A float source's DA bit is its absolute value when the instruction does not repeat.
    if (f.da.width && in_.field(f.da) && repeat(false) == 0) out = std::fabs(out);
    if (neg.width && in_.field(neg)) out = -out;
    return true;
}

// Double sources have no half-precision form: the DA bit is the absolute
// value, never a held register, and double k of a repeat is at 2k.
bool Runner::readD(const SourceFields& f, uint32_t step, EuField neg, double& out) {
    const SourceFields whole{f.address, f.scale, {0, 0}, {0, 0}};
    uint32_t lo, hi;
    if (!readAt(whole, 2 * step, lo) || !readAt(whole, 2 * step + 1, hi)) return false;
    const uint64_t bits = uint64_t(hi) << 32 | lo;
    std::memcpy(&out, &bits, 8);
    if (f.da.width && in_.field(f.da)) out = std::fabs(out);
    if (neg.width && in_.field(neg)) out = -out;
    return true;
}

bool Runner::writeD(uint32_t step, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return write(kLowDst, {0, 0}, 2 * step, uint32_t(bits)) &&
           write(kLowDst, {0, 0}, 2 * step + 1, uint32_t(bits >> 32));
}

bool Runner::write(EuField dstField, EuField hpField, uint32_t step, uint32_t value) {
    const uint32_t base = uint32_t(in_.field(dstField));
    const bool link = base >= kLinkBase && base < kLinkBase + 4;
    if (hpField.width && in_.field(hpField) && !link && base < kForwardBase) return writeHalf(base + step, step, value);
    written_[step & 3] = value;
    // A forwarding register does not advance with the repeat: each step's
    // result goes to the same step of the instruction that reads it.
    if (base >= kForwardBase && base < kForwardBase + 8) {
        if (base != kVoid) v_.forward[base - kForwardBase] = value;
        return true;
    }
    const uint32_t address = base + step;
    if (address < kEuCommonRegisters) {
        v_.r[address] = value;
        return true;
    }
    if (address >= kPredicateBase && address < kPredicateBase + kEuPredicates) {
        v_.p[address - kPredicateBase] = value != 0;
        return true;
    }
    if (address >= kSpecialBase && address < kSpecialBase + 8) {
        v_.special[address - kSpecialBase] = value;
        return true;
    }
    return unsupported("the destination register");
}

bool Runner::predicateHolds(bool high) const {
    const uint64_t index = in_.field(high ? kHighSrcp : kLowSrcp);
    const bool negate = in_.field(high ? kHighPn : kLowPn) != 0;
    if (index == 0 && !negate) return true;
    return v_.p[index] != negate;
}

uint64_t Runner::repeat(bool high) const { return in_.field(high ? kHighRepeat : kLowRepeat); }

bool Runner::cmp(uint32_t code, double a, double b, bool& out) {
    switch (code) {
    case 1: out = a > b; return true;
    case 2: out = a == b; return true;
    case 3: out = a >= b; return true;
    case 4: out = a < b; return true;
    case 5: out = a != b; return true;
    case 6: out = a <= b; return true;
    default: return unsupported("the compare operation");
    }
}

// The field that negates source 0 depends on the class, as the assembler sets it.
EuField src0NegationOf(const EuInstr& in) {
    const uint64_t major = in.field(euField("L_MAJORCODE"));
    if (major >= 0x70) return kNeg33;
    if (major == 1 || major == 11) return kNeg54;
    if (major >= 2 && major <= 40) return kNeg25;
    return kNeg12;
}

EuField Runner::src0Negation() const { return src0NegationOf(in_); }

bool Runner::lowAlu(Op op) {
    const oclasm::OpClass cls = in_.row()->cls;
    // Integer adds and logic operations shift source 0 first: a positive
    // SHIFT6 left, a negative one logically right.
    const bool shifts = cls == oclasm::OpClass::Src2Int || cls == oclasm::OpClass::Logic;
    const int64_t shift = shifts ? signExtend(in_.field(kShift), 6) : 0;
    const auto shifted = [shift](uint32_t v) { return shift >= 0 ? v << shift : v >> -shift; };
    const bool sat = in_.field(kLowSat) != 0;
    const bool isSigned = in_.field(kUnsignedSigned) != 0;
    // IMUL is a wide multiply: it writes the low word of the 64-bit
    // product and the high word after it (its second step, or the next
    // register when it is not repeated).
    uint32_t productHigh = 0;
    for (uint32_t step = 0; step <= repeat(false); ++step) {
        uint32_t a = 0, b = 0, c = 0, result = 0;
        float fa = 0, fb = 0, fc = 0;
        switch (op) {
        case Op::Fadd:
        case Op::Fmul:
        case Op::Fmax:
        case Op::Fmin:
        case Op::Fcmp: {
            // Two-source operations are source 0 op source 1.
            if (!readF(kLowSrc0, step, src0Negation(), fa) || !readF(kLowSrc1, step, kNegSrc1, fb)) return false;
            fa = arithmetic(fa);
            fb = arithmetic(fb);
            float r = 0;
            if (op == Op::Fcmp) {
                bool t = false;
                if (!cmp(uint32_t(in_.field(kCmpOp)), fa, fb, t)) return false;
                result = t ? kTrue : 0;
                break;
            }
            r = op == Op::Fadd   ? fa + fb
                : op == Op::Fmul ? fa * fb
                : op == Op::Fmax ? floatMax(fa, fb)
                                 : floatMin(fa, fb);
            if (sat) r = saturated(r);
            result = asBits(r);
            break;
        }
        case Op::Fmad: {
            if (!readF(kLowSrc0, step, kNeg33, fa) || !readF(kLowSrc1Narrow, step, {0, 0}, fb) ||
                !readF(kLowSrc2Wide, step, kNegSrc2, fc))
                return false;
            fa = arithmetic(fa);
            fb = arithmetic(fb);
            fc = arithmetic(fc);
            // Source 0 times source 1 plus source 2 (the addend).
            float r = (in_.opcode == kRowFMA) ? std::fma(fa, fb, fc) : fa * fb + fc;
            if (sat) r = saturated(r);
            result = asBits(r);
            break;
        }
        case Op::Sel:
            // Source 0 where the selector (source 2) is not zero, else source 1.
            // Source 0 has no sign: a word that sets its negate bit asks
            // for what SEL does not do.
            if (in_.field(src0Negation())) return unsupported("a negated source 0 of SEL");
            if (!read(kLowSrc0, step, a) || !read(kLowSrc1Narrow, step, b) || !read(kLowSrc2Select, step, c))
                return false;
            if (in_.field(kNegSelector)) c = !c;
            result = c ? a : b;
            break;
        case Op::Iadd:
        case Op::Imul:
        case Op::Imax:
        case Op::Imin:
        case Op::And:
        case Op::Or:
        case Op::Xor:
        case Op::Nor:
        case Op::Shl:
        case Op::Shr:
        case Op::Icmp: {
            // Source 0 op source 1.
            if (!read(kLowSrc0, step, a) || !read(kLowSrc1, step, b)) return false;
            if (op == Op::And || op == Op::Or || op == Op::Xor || op == Op::Nor) {
                // The logic operations combine predicates: a predicate read
                // with its negate bit is the predicate's complement.
                a = complementedPredicate(kLowSrc0, kNeg25, a);
                b = complementedPredicate(kLowSrc1, kNegSrc1, b);
            }
            a = shifted(a);
            if (op == Op::Iadd) {
                if (in_.field(kNeg25)) a = 0u - a;
                if (in_.field(kNegSrc1)) b = 0u - b;
            }
            switch (op) {
            case Op::Iadd: result = a + b; break;
            case Op::Imul:
                if ((in_.opcode == kRowIMUL24)) {
                    result = uint32_t(int64_t(signExtend(a & 0xFFFFFF, 24)) * signExtend(b & 0xFFFFFF, 24));
                } else if (step == 1) {
                    result = productHigh;
                } else {
                    const uint64_t product =
                        isSigned ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) : uint64_t(a) * uint64_t(b);
                    result = uint32_t(product);
                    productHigh = uint32_t(product >> 32);
                }
                break;
            case Op::Imax: result = isSigned ? uint32_t(std::max(int32_t(a), int32_t(b))) : std::max(a, b); break;
            case Op::Imin: result = isSigned ? uint32_t(std::min(int32_t(a), int32_t(b))) : std::min(a, b); break;
            case Op::And: result = a & b; break;
            case Op::Or: result = a | b; break;
            case Op::Xor: result = a ^ b; break;
            case Op::Nor: result = ~(a | b); break;
            case Op::Shl: result = a << (b & 31); break;
            case Op::Shr: result = isSigned ? uint32_t(int32_t(a) >> (b & 31)) : a >> (b & 31); break;
            default: {
                bool t = false;
                const bool ok = isSigned ? cmp(uint32_t(in_.field(kCmpOp)), int32_t(a), int32_t(b), t)
                                         : cmp(uint32_t(in_.field(kCmpOp)), a, b, t);
                if (!ok) return false;
                result = t ? kTrue : 0;
            }
            }
            break;
        }
        case Op::Iaddi:
        case Op::Imuli:
        case Op::Imaxi:
        case Op::Imini:
        case Op::Andi:
        case Op::Ori:
        case Op::Xori:
        case Op::Nori:
        case Op::Shli:
        case Op::Shri:
        case Op::Icmpi: {
            if (!read(kLowSrc0, step, a)) return false;
            a = shifted(a);
            if (in_.field(kNeg12)) {
                if (op != Op::Iaddi) return unsupported("a negated source");
                a = 0u - a;
            }
            switch (op) {
            case Op::Iaddi: result = a + uint32_t(signExtend(in_.field(kImm13), 13)); break;
            case Op::Imuli: {
                const int64_t imm = signExtend(in_.field(kImm16), 16);
                const uint64_t product = isSigned ? uint64_t(int64_t(int32_t(a)) * imm) : uint64_t(a) * uint32_t(imm);
                result = uint32_t(product);
                productHigh = uint32_t(product >> 32);
                break;
            }
            case Op::Imaxi:
            case Op::Imini: {
                const uint32_t imm = uint32_t(signExtend(in_.field(kImm13), 13));
                const bool max = op == Op::Imaxi;
                if (isSigned)
                    result = uint32_t(max ? std::max(int32_t(a), int32_t(imm)) : std::min(int32_t(a), int32_t(imm)));
                else
                    result = max ? std::max(a, imm) : std::min(a, imm);
                break;
            }
            case Op::Andi: result = a & uint32_t(in_.field(kImm13)); break;
            case Op::Ori: result = a | uint32_t(in_.field(kImm13)); break;
            case Op::Xori: result = a ^ uint32_t(in_.field(kImm13)); break;
            case Op::Nori: result = ~(a | uint32_t(in_.field(kImm13))); break;
            case Op::Shli: result = a << in_.field(kImm5); break;
            case Op::Shri: result = isSigned ? uint32_t(int32_t(a) >> in_.field(kImm5)) : a >> in_.field(kImm5); break;
            default: {
                const int64_t imm = signExtend(in_.field(kImm15), 15);
                bool t = false;
                const bool ok = isSigned ? cmp(uint32_t(in_.field(kCmpOp)), int32_t(a), double(imm), t)
                                         : cmp(uint32_t(in_.field(kCmpOp)), a, double(uint32_t(imm)), t);
                if (!ok) return false;
                result = t ? kTrue : 0;
            }
            }
            break;
        }
        case Op::Mov: {
            if (!read(kLowSrc0, step, result)) return false;
            // A predicate read with its negate bit is the predicate's complement.
            const uint64_t address = in_.field(kLowSrc0.address);
            if (in_.field(kLowSrc0.scale) == kScaleRegister && address >= kPredicateBase &&
                address < kPredicateBase + kEuPredicates && in_.field(kNeg12))
                result = result ? 0 : 1;
            break;
        }
        case Op::Fmov:
        case Op::Frc:
        case Op::Round: {
            if (!readF(kLowSrc0, step, kNeg12, fa)) return false;
            if (op != Op::Fmov) fa = arithmetic(fa);
            float r = op == Op::Frc ? fa - std::floor(fa) : fa;
            if (op == Op::Round) {
                // The rounding modes of RM: nearest even, toward zero, up, down.
                switch (in_.field(kRoundMode)) {
                case 0: r = std::nearbyint(fa); break;
                case 1: r = std::trunc(fa); break;
                case 2: r = std::ceil(fa); break;
                default: r = std::floor(fa); break;
                }
            }
            if (sat) r = saturated(r);
            result = asBits(r);
            break;
        }
        case Op::Movimm: result = uint32_t(in_.field(kImm32)); break;
        // The lane's place within its thread, which the code adds to the
        // thread's first global or local id: a thread is one lane here.
        case Op::Enum:
            // A hull program asks for its lane when the back end packed
            // several patches into a thread, which one invocation is not.
            if (g_.geometry && g_.geometry->kind == EuGeometryStage::Kind::Hull)
                return unsupported("a hull program of patches packed into the lanes of a thread");
            result = 0;
            break;
        case Op::Fxtfp: {
            double v;
            if (!read(kLowSrc0, step, a) || !fromFixed(a, v)) return false;
            result = asBits(float(in_.field(kNeg12) ? -v : v));
            break;
        }
        case Op::Fptfx:
        case Op::Fptfxcc:
            if (!readF(kLowSrc0, step, kNeg12, fa) || !toFixed(fa, op == Op::Fptfxcc, result)) return false;
            break;
        default: return unsupported("the operation");
        }
        // A predicate keeps one bit: the complement a NOR forms is its low bit.
        const uint64_t dst = in_.field(kLowDst);
        if (op == Op::Nor && dst + step >= kPredicateBase && dst + step < kPredicateBase + kEuPredicates) result &= 1;
        if (!write(kLowDst, kLowDstHp, step, result)) return false;
        if (((op == Op::Imul && (in_.opcode == kRowIMUL)) || (op == Op::Imuli && (in_.opcode == kRowIMULI))) &&
            repeat(false) == 0 && !write(kLowDst, kLowDstHp, 1, productHigh))
            return false;
        if (op == Op::Movimm && in_.field(kHighImm32) && step == 0 &&
            !write(kLowDst, kLowDstHp, 1, uint32_t(in_.field(kHighImm32))))
            return false;
    }
    return true;
}

// Fixed point with FRC6 fraction bits, WIDTH6 + 1 bits in all: the
// assembler's "FXi.f" counts i integer bits beside the sign of a signed
// form (WIDTH6 = i + f) and the top bit of an unsigned one among them
// (i + f - 1), so the 32-bit conversions of both kinds carry 31 (the GL
// back end's controls 0x7C0 and 0x47C0).
bool Runner::fromFixed(uint32_t a, double& out) {
    const uint32_t width = uint32_t(in_.field(kFixWidth)) + 1;
    if (width == 0 || width > 32) return unsupported("the fixed-point width");
    out = fixedValue(a, width, uint32_t(in_.field(kFixFraction)), in_.field(kUnsignedSigned) != 0);
    return true;
}

// The conversion to fixed point rounds by RM and saturates to the width;
// FPTFXCC (wraps set) wraps around the width instead: the range conversion in
// front of SIN and COS, whose argument (in quarter turns) it reduces to one
// turn.
bool Runner::toFixed(double v, bool wraps, uint32_t& out) {
    const uint32_t width = uint32_t(in_.field(kFixWidth)) + 1;
    if (width == 0 || width > 32) return unsupported("the fixed-point width");
    out = fixedBits(v, width, uint32_t(in_.field(kFixFraction)), in_.field(kUnsignedSigned) != 0,
                    uint32_t(in_.field(kRoundMode)), wraps);
    return true;
}

// The double forms of the float instructions and the conversions between
// doubles and 32-bit values. A repeat step k handles double k.
bool Runner::doubleAlu(Op op) {
    const bool sat = in_.field(kLowSat) != 0;
    const auto saturate = [sat](double r) { return sat ? std::fmin(std::fmax(r, 0.0), 1.0) : r; };
    const SourceFields src1Dfma{kLowSrc1Narrow.address, kLowSrc1Narrow.scale, {0, 0}, {0, 0}};
    uint32_t carry = 0;
    for (uint32_t step = 0; step <= repeat(false); ++step) {
        double a = 0, b = 0, c = 0;
        uint32_t word = 0;
        switch (op) {
        case Op::Dadd:
        case Op::Dmul:
        case Op::Dmax:
        case Op::Dmin:
        case Op::Dcmp: {
            if (!readD(kLowSrc0, step, kNeg25, a) || !readD(kLowSrc1, step, kNegSrc1, b)) return false;
            if (op == Op::Dcmp) {
                bool t = false;
                if (!cmp(uint32_t(in_.field(kCmpOp)), a, b, t) || !write(kLowDst, {0, 0}, step, t ? kTrue : 0))
                    return false;
                continue;
            }
            const double r = op == Op::Dadd   ? a + b
                             : op == Op::Dmul ? a * b
                             : op == Op::Dmax ? std::fmax(a, b)
                                              : std::fmin(a, b);
            if (!writeD(step, saturate(r))) return false;
            continue;
        }
        case Op::Dfma:
            if (!readD(kLowSrc0, step, kNeg33, a) || !readD(src1Dfma, step, {0, 0}, b) ||
                !readD(kLowSrc2Wide, step, kNegSrc2, c) || !writeD(step, saturate(std::fma(a, b, c))))
                return false;
            continue;
        case Op::Dround:
            if (!readD(kLowSrc0, step, kNeg12, a)) return false;
            switch (in_.field(kRoundMode)) {
            case 0: a = std::nearbyint(a); break;
            case 1: a = std::trunc(a); break;
            case 2: a = std::ceil(a); break;
            default: a = std::floor(a); break;
            }
            if (!writeD(step, saturate(a))) return false;
            continue;
        case Op::Dptfp:
            if (!readD(kLowSrc0, step, kNeg12, a) || !write(kLowDst, {0, 0}, step, asBits(float(saturate(a)))))
                return false;
            continue;
        case Op::Dptfx:
            if (!readD(kLowSrc0, step, kNeg12, a) || !toFixed(a, false, word) || !write(kLowDst, {0, 0}, step, word))
                return false;
            continue;
        case Op::Fptdp: {
            float f;
            if (!readF(kLowSrc0, step, kNeg12, f) || !writeD(step, saturate(f))) return false;
            continue;
        }
        case Op::Fxtdp:
            if (!read(kLowSrc0, step, word) || !fromFixed(word, a) || !writeD(step, in_.field(kNeg12) ? -a : a))
                return false;
            continue;
        case Op::Iaddc: {
            // One word of a two-word sum a step: the carry of the low word
            // goes into the high word.
            uint32_t x, y;
            if (!read(kLowSrc0, step, x) || !read(kLowSrc1, step, y)) return false;
            if (in_.field(kNeg25) || in_.field(kNegSrc1) || in_.field(kShift))
                return unsupported("a negated or shifted source");
            const uint64_t sum = uint64_t(x) + y + carry;
            carry = uint32_t(sum >> 32);
            if (!write(kLowDst, {0, 0}, step, uint32_t(sum))) return false;
            continue;
        }
        default: return unsupported("the operation");
        }
    }
    return true;
}

bool Runner::uav(uint64_t slot, EuBuffer& out) {
    if (in_.field(kUavIndexed)) return unsupported("an indexed UAV slot");
    if (slot >= g_.uavCount) {
        out = EuBuffer{};
        return true;
    }
    out = g_.uavs[slot];
    return true;
}

bool Runner::localAccess(uint64_t index, uint32_t*& word) {
    word = index < g_.localBytes / 4 ? reinterpret_cast<uint32_t*>(g_.local) + index : nullptr;
    return true;
}

// data is data 0 (the low source 0), second data 1 (the low source 1): a
// compare-and-exchange compares with data 0 and writes data 1, the pair
// the back end packs as compare value and new value.
uint32_t reduce(uint32_t op, uint32_t old, uint32_t data, uint32_t second, bool& known) {
    known = true;
    switch (op) {
    case kReduAdd: return old + data;
    case kReduMin: return uint32_t(std::min(int32_t(old), int32_t(data)));
    case kReduMax: return uint32_t(std::max(int32_t(old), int32_t(data)));
    case kReduAnd: return old & data;
    case kReduOr: return old | data;
    case kReduXor: return old ^ data;
    case kReduExch: return data;
    case kReduUmin: return std::min(old, data);
    case kReduUmax: return std::max(old, data);
    case kReduCmpExch: return old == data ? second : old;
    default: known = false; return old;
    }
}

// The value an atomic leaves of `old` with data a (source 0) and b (source
// 1), on 32 or 64 bits (the signed forms compare at that width).
uint64_t reduceWide(uint32_t op, uint64_t old, uint64_t a, uint64_t b, bool wide, bool& known) {
    const auto sgn = [wide](uint64_t v) { return wide ? int64_t(v) : int64_t(int32_t(uint32_t(v))); };
    known = true;
    switch (op) {
    case kReduAdd: return old + a;
    case kReduMin: return sgn(a) < sgn(old) ? a : old;
    case kReduMax: return sgn(a) > sgn(old) ? a : old;
    case kReduAnd: return old & a;
    case kReduOr: return old | a;
    case kReduXor: return old ^ a;
    case kReduExch: return a;
    case kReduUmin: return std::min(old, a);
    case kReduUmax: return std::max(old, a);
    case kReduCmpExch: return old == a ? b : old;
    default: known = false; return old;
    }
}

bool Runner::memory(Op op) {
    const uint32_t count = uint32_t(in_.field(kChannels)) + 1;
    uint32_t address = 0;
    const bool smImmediate = (op == Op::SmRd || op == Op::SmWr) && in_.field(kImmFlag);
    if (smImmediate) {
        address = uint32_t(in_.field(kImm12) | in_.field(kImmHigh) << 12);
    } else {
        if ((op == Op::Ldu || op == Op::Stu || op == Op::Reduu) && in_.field(kGidFlag))
            return unsupported("a GID address");
        if (!read(kHighSrc0, 0, address)) return false;
    }
    switch (op) {
    case Op::Ldu:
    case Op::Stu: {
        EuBuffer b;
        if (!uav(in_.field(kUavSlot), b)) return false;
        for (uint32_t k = 0; k < count; ++k) {
            const uint64_t at = uint64_t(address) + 4ull * k;
            const bool inside = b.bytes && at + 4 <= b.size;
            if (op == Op::Ldu) {
                uint32_t value = 0;
                if (inside) std::memcpy(&value, b.bytes + at, 4);
                if (!write(kHighDst, kHighDstHp, k, value)) return false;
            } else {
                const uint32_t reg = uint32_t(in_.field(kHighDst)) + k;
                if (reg >= kEuCommonRegisters) return unsupported("the stored register");
                if (inside && !v_.helper) std::memcpy(b.bytes + at, &v_.r[reg], 4);
            }
        }
        return true;
    }
    case Op::SmRedu:
        if (in_.field(kBfmt) == kBfmt64) {
            // A 64-bit atomic on the dword pair from the index: register
            // pairs for the data and the old value, low word first.
            uint32_t data[2], second[2];
            for (uint32_t k = 0; k < 2; ++k)
                if (!read(kLowSrc0, k, data[k]) || !read(kLowSrc1, k, second[k])) return false;
            uint32_t *lo = nullptr, *hi = nullptr;
            localAccess(address, lo);
            localAccess(uint64_t(address) + 1, hi);
            const uint64_t old = lo && hi ? uint64_t(*hi) << 32 | *lo : 0;
            bool known;
            const uint64_t next = reduceWide(uint32_t(in_.field(kReduOp)), old, uint64_t(data[1]) << 32 | data[0],
                                             uint64_t(second[1]) << 32 | second[0], true, known);
            if (!known) return unsupported("the atomic operation");
            if (lo && hi && !v_.helper) *lo = uint32_t(next), *hi = uint32_t(next >> 32);
            return write(kHighDst, {0, 0}, 0, uint32_t(old)) && write(kHighDst, {0, 0}, 1, uint32_t(old >> 32));
        }
        [[fallthrough]];
    case Op::Reduu: {
        if (op == Op::Reduu && in_.field(kCfmt) != kCfmtUint32) return unsupported("a 64-bit atomic");
        uint32_t data, second;
        if (!read(kLowSrc0, 0, data) || !read(kLowSrc1, 0, second)) return false;
        uint32_t* word = nullptr;
        uint32_t slotValue = 0;
        if (op == Op::Reduu) {
            EuBuffer b;
            if (!uav(in_.field(kUavSlot), b)) return false;
            if (b.bytes && uint64_t(address) + 4 <= b.size) word = reinterpret_cast<uint32_t*>(b.bytes + address);
        } else {
            localAccess(address, word);
        }
        uint32_t old = 0;
        if (word) std::memcpy(&old, word, 4);
        bool known;
        const uint32_t next = reduce(uint32_t(in_.field(kReduOp)), old, data, second, known);
        if (!known) return unsupported("the atomic operation");
        if (word && !v_.helper) std::memcpy(word, &next, 4);
        slotValue = old;
        return write(kHighDst, {0, 0}, 0, slotValue);
    }
    case Op::SmRd:
    case Op::SmWr:
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t* word = nullptr;
            localAccess(uint64_t(address) + k, word);
            if (op == Op::SmRd) {
                if (!write(kHighDst, kHighDstHp, k, word ? *word : 0)) return false;
            } else {
                const uint32_t reg = uint32_t(in_.field(kHighDst)) + k;
                if (reg >= kEuCommonRegisters) return unsupported("the stored register");
                if (word) *word = v_.r[reg];
            }
        }
        return true;
    default: return unsupported("the memory operation");
    }
}

// The column, row and layer that coordinates c (n of them) of a view name.
inline void imageCoordinates(const EuImage& m, const uint32_t* c, uint32_t n, uint32_t& y, uint32_t& layer) {
    y = 0;
    layer = 0;
    switch (m.dimension) {
    case 5: layer = n > 1 ? c[1] : 0; break;
    case 2: y = n > 1 ? c[1] : 0; break;
    case 3:
    case 6:
        y = n > 1 ? c[1] : 0;
        layer = n > 2 ? c[2] : 0;
        break;
    default: break;
    }
}

// The texel of a view at coordinates c (n of them), as texelAt finds it,
// through the view's column and row offsets.
inline uint8_t* texelByAxes(const EuImage& m, const uint32_t* c, uint32_t n) {
    const uint32_t x = c[0];
    uint32_t y, layer;
    imageCoordinates(m, c, n, y, layer);
    if (x >= m.width || y >= m.height || layer >= m.layers || x >= m.surface.width || y >= m.surface.height)
        return nullptr;
    const uint64_t at = uint64_t(m.firstLayer + uint64_t(layer)) * m.sliceStride;
    if (at >= m.surface.size) return nullptr;
    const uint64_t size = m.surface.size - at, offset = (*m.axes)[x] + (*m.axes)[m.surface.width + y];
    return offset <= size && m.surface.bits / 8 <= size - offset ? m.surface.bytes + at + offset : nullptr;
}

// The texel of a typed view at integer coordinates, or null outside it.
uint8_t* texelAt(const EuImage& m, const uint32_t* c, uint32_t n) {
    const uint32_t x = c[0];
    uint32_t y, layer;
    imageCoordinates(m, c, n, y, layer);
    // A multisample image's sample follows its other coordinates.
    const uint32_t used = m.dimension == 6 ? 3 : 2;
    const uint32_t sample = m.surface.msaa && n > used ? c[used] : 0;
    if (x >= m.width || y >= m.height || layer >= m.layers) return nullptr;
    const uint64_t at = uint64_t(m.firstLayer + uint64_t(layer)) * m.sliceStride;
    if (at >= m.surface.size) return nullptr;
    SimSurface slice = m.surface;
    slice.bytes += at;
    slice.size -= at;
    return m.surface.msaa ? simSurfaceSample(slice, x, y, sample) : simSurfacePixel(slice, x, y);
}

}  // namespace

EuBuffer euRawViewMemory(const uint32_t w[8], const EuBuffer& memory) {
    const uint32_t dimension = (w[7] >> 1) & 0xF;
    constexpr uint32_t kTypedBuffer = 0, kRawBuffer = 11;
    if ((dimension != kTypedBuffer && dimension != kRawBuffer) || !w[5] || !memory.bytes) return memory;
    const uint64_t at = uint64_t(w[5]) * std::max(w[4], 1u);
    // A first element past the memory leaves nothing to reach.
    if (at >= memory.size) return EuBuffer{};
    return EuBuffer{memory.bytes + at, memory.size - at};
}

EuImage euDecodeTypedView(const uint32_t w[8], const EuBuffer& memory) {
    EuImage m;
    const uint32_t dimension = (w[7] >> 1) & 0xF, format = (w[7] >> 8) & 0x1FF;
    const uint32_t bits = simFormatBits(format), bytes = bits / 8;
    if (!memory.bytes || dimension == 11 || dimension == 4 || dimension > 6 || bits < 8 || bits % 8) return m;
    m.format = format;
    m.plainFormat = format;
    m.plainWords = simPlainTexelWords(format, &m.alphaOne);
    m.dimension = dimension;
    m.surface.bits = bits;
    m.surface.format = format;
    if (dimension == 0) {
        // A typed buffer: element bytes, first element and count.
        const uint64_t at = uint64_t(w[5]) * bytes;
        if (w[4] != bytes || at >= memory.size) return m;
        m.width = uint32_t(std::min<uint64_t>(w[6], (memory.size - at) / bytes));
        m.height = m.layers = 1;
        m.surface.bytes = memory.bytes + at;
        m.surface.size = memory.size - at;
        m.surface.width = m.width;
        m.surface.height = 1;
        m.sliceStride = m.surface.size;
        m.typed = true;
        return m;
    }
    const bool tiled = (w[7] >> 5) & 1, volume = dimension == 3, oneD = dimension == 1 || dimension == 5;
    const uint32_t level = (w[7] >> 18) & 0xF;
    const uint32_t levels = (w[7] >> 17) & 1 ? std::max(level + 1, 2u) : 1;
    const uint32_t width = w[3] & 0x7FFF, height = oneD ? 1 : std::max<uint32_t>((w[3] >> 15) & 0x7FFF, 1);
    if (!width || (tiled && !simTiledSizeKnown(bits))) return m;
    const uint32_t held = std::max(w[4], 1u);
    const SimLevelPlace place = simTextureLevel(width, height, bits, tiled, levels, level);
    const uint64_t offset = simChainLevelOffset(width, height, bits, tiled, levels, level, held, volume);
    if (offset >= memory.size) return m;
    m.width = std::max(width >> level, 1u);
    m.height = oneD ? 1 : std::max(height >> level, 1u);
    if (volume) {
        // A slice of a volume's level, or all of them from the first.
        const uint32_t depth = std::max(held >> level, 1u);
        m.firstLayer = std::min(w[5], depth);
        m.layers = depth - m.firstLayer;
    } else {
        m.firstLayer = std::min(w[5], held);
        m.layers = std::min(std::max(w[6], 1u), held - m.firstLayer);
    }
    m.surface.bytes = memory.bytes + offset;
    m.surface.size = memory.size - offset;
    m.surface.width = place.pitch;
    m.surface.height = place.rows;
    m.surface.tiled = tiled;
    m.sliceStride = (uint64_t(place.pitch) * place.rows * bytes + 255) / 256 * 256;
    const uint32_t msaa = (w[7] >> 24) & 3;
    if (msaa && (dimension == 2 || dimension == 6)) {
        // A multisample image: one level, each pixel's samples stored with
        // it, laid out as a multisample texture of the resource is.
        m.surface.bytes = memory.bytes;
        m.surface.size = memory.size;
        m.surface.msaa = msaa;
        m.surface.width = width;
        m.surface.height = height;
        if (tiled) {
            simSurfaceLevel0(&m.surface, levels > 1);
        } else {
            const uint64_t rowBytes = (uint64_t(width) * bytes << msaa) + 255;
            m.surface.width = uint32_t((rowBytes / 256 * 256 >> msaa) / bytes);
        }
        m.sliceStride = ((uint64_t(m.surface.width) * m.surface.height * bytes << msaa) + 255) / 256 * 256;
    }
    m.typed = true;
    if (!m.surface.msaa && uint64_t(m.surface.width) + m.surface.height <= kEuImageAxes) {
        std::vector<uint64_t> columns, rows;
        if (simSurfaceAxes(m.surface, columns, rows)) {
            columns.insert(columns.end(), rows.begin(), rows.end());
            m.axes = std::make_shared<const std::vector<uint64_t>>(std::move(columns));
        }
    }
    return m;
}

namespace {

bool Runner::typedMemory(Op op) {
    const uint64_t slot = in_.field(kUavSlot);
    if (in_.field(kUavIndexed)) return unsupported("an indexed UAV slot");
    if (in_.field(kGidFlag)) return unsupported("a GID address");
    static const EuImage kNone;
    const EuImage& m = g_.images && slot < g_.uavCount ? g_.images[slot] : kNone;
    const uint32_t n = uint32_t(in_.field(kAddressCount)) + 1;
    uint32_t c[4] = {};
    for (uint32_t k = 0; k < n; ++k)
        if (!read(kHighSrc0, k, c[k])) return false;
    if (!m.typed && g_.typedSlotsBound) {
        const bool bound = g_.uavs && slot < g_.uavCount && g_.uavs[slot].bytes;
        return stop(std::string(in_.name()) + ": UAV slot " + std::to_string(slot) +
                    (bound ? " holds a view that is not a typed image" : " has nothing bound"));
    }
    uint8_t* texel = m.typed ? texelAt(m, c, n) : nullptr;
    if (op == Op::Redut) {
        // The view's format, not the word's, sizes a typed atomic.
        uint32_t data, second;
        if (!read(kLowSrc0, 0, data) || !read(kLowSrc1, 0, second)) return false;
        if (texel && m.surface.bits != 32) return unsupported("an atomic on a texel of other than 32 bits");
        uint32_t old = 0;
        if (texel) std::memcpy(&old, texel, 4);
        bool known;
        const uint32_t next = reduce(uint32_t(in_.field(kReduOp)), old, data, second, known);
        if (!known) return unsupported("the atomic operation");
        if (texel && !v_.helper) std::memcpy(texel, &next, 4);
        return write(kHighDst, {0, 0}, 0, old);
    }
    const uint32_t count = uint32_t(in_.field(kChannels)) + 1;
    uint32_t value[4] = {};
    if (op == Op::Ldt) {
        if (texel && !simReadTexel(m.format, texel, value)) return unsupported("the view's format");
        for (uint32_t k = 0; k < count; ++k)
            if (!write(kHighDst, kHighDstHp, k, value[k])) return false;
        return true;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t reg = uint32_t(in_.field(kHighDst)) + k;
        if (reg >= kEuCommonRegisters) return unsupported("the stored register");
        value[k] = v_.r[reg];
    }
    if (texel && !v_.helper && !simWriteTexel(m.format, value, (1u << count) - 1, texel))
        return unsupported("the view's format");
    return true;
}

bool Runner::pixelEmit(Op op) {
    EuPixelOutputs& px = *v_.pixel;
    switch (op) {
    case Op::EmitColour: {
        const uint64_t target = in_.field(kEmitTarget), channel = in_.field(kEmitChannel);
        if (target >= 8) return unsupported("the render target");
        for (uint32_t step = 0; step <= repeat(true); ++step) {
            uint32_t v;
            if (!read(kHighSrc0, step, v)) return false;
            if (channel + step >= 4) break;
            px.colour[target][channel + step] = v;
            px.written[target] = uint8_t(px.written[target] | 1u << (channel + step));
        }
        return true;
    }
    case Op::EmitDepth:
        if (!read(kHighSrc0, 0, px.depth)) return false;
        px.depthWritten = true;
        return true;
    case Op::EmitAlpha:
        if (!read(kHighSrc0, 0, px.alpha)) return false;
        px.alphaWritten = true;
        return true;
    case Op::EmitStencil:
        if (!read(kHighSrc0, 0, px.stencil)) return false;
        px.stencilWritten = true;
        return true;
    default: {
        uint32_t keep;
        if (!read(kHighSrc0, 0, keep)) return false;
        // A general register (or a forwarding register, the mask moved in
        // by the word's first instruction) holds the code's sample mask; a
        // predicate keeps or kills the whole pixel.
        const uint64_t source = in_.field(kHighSrc0.address);
        const bool forwarded = source == kSharedForward || source == kInternalForward;
        if (forwarded ||
            (source < kEuCommonRegisters && (!kHighSrc0.scale.width || in_.field(kHighSrc0.scale) == kScaleRegister))) {
            px.coverage = keep;
            px.coverageWritten = true;
            if (!keep) px.discarded = true;
            return true;
        }
        if (in_.field(kNeg76)) keep = !keep;
        if (!keep) px.discarded = true;
        return true;
    }
    }
}

// A sample reads its parameters, asks the texture unit and writes the
// result; in a quad it first stops for the quad to gather the four
// invocations' parameters, and writes the result the quad gave when rerun.
// A sample instruction's request as its fields give it, its parameters
// not read yet.
EuSampleRequest sampleRequestOf(const EuInstr& in) {
    EuSampleRequest q;
    if (in.opcode == kRowSAMPLEB)
        q.kind = EuSampleRequest::Bias;
    else if (in.opcode == kRowSAMPLEL)
        q.kind = EuSampleRequest::Level;
    else if (in.opcode == kRowSAMPLELZ)
        q.kind = EuSampleRequest::LevelZero;
    else if (in.opcode == kRowSAMPLELD)
        q.kind = EuSampleRequest::Fetch;
    else if (in.opcode == kRowSAMPLELDLZ)
        q.kind = EuSampleRequest::FetchLevelZero;
    else if (in.opcode == kRowSAMPLELD2DMS)
        q.kind = EuSampleRequest::FetchSample;
    else if (in.opcode == kRowSAMPLEGTH)
        q.kind = EuSampleRequest::Gather;
    else if (in.opcode == kRowSAMPLEGTHSPO)
        q.kind = EuSampleRequest::GatherOffsets;
    else if (in.opcode == kRowSAMPLELOD)
        q.kind = EuSampleRequest::Lod;
    // The four-texel fetches gather the first component, with no offsets
    // and no reference; the level form reads the level it names.
    const bool fetchFour = in.opcode == kRowSAMPLEFTH || in.opcode == kRowSAMPLEFTHL;
    if (fetchFour) q.kind = EuSampleRequest::Gather;
    const bool gather = !fetchFour && (q.kind == EuSampleRequest::Gather || q.kind == EuSampleRequest::GatherOffsets);
    q.component = gather ? uint32_t(in.field(kSampleComponent)) : 0;
    q.offsets =
        q.kind == EuSampleRequest::GatherOffsets || (q.kind != EuSampleRequest::Lod && in.field(kSampleOffsets) != 0);
    q.texture = uint32_t(in.field(kSampleTexture));
    q.sampler = uint32_t(in.field(kSampleSampler));
    q.count = uint32_t(in.field(kSampleParams)) + 1;
    q.compare = in.field(kSampleCompare) != 0 && q.kind != EuSampleRequest::Fetch &&
                q.kind != EuSampleRequest::FetchLevelZero && q.kind != EuSampleRequest::FetchSample &&
                q.kind != EuSampleRequest::Lod;
    return q;
}

bool Runner::sample() {
    if (!g_.textures) return unsupported("a sample without textures");
    EuSampleRequest q = sampleRequestOf(in_);
    if (q.count > 12) return unsupported("the parameter count");
    for (uint32_t k = 0; k < q.count; ++k)
        if (!read(kHighSrc0, k, q.params[k])) return false;
    if (in_.opcode == kRowSAMPLEFTHL) {
        // The level comes last, in the signed 5.8 fixed point of SAMPLE_L's.
        if (q.count < 2) return unsupported("a level fetch without its level");
        q.level = float(int32_t(q.params[--q.count] << 19) >> 19) / 256.0f;
    }
    uint32_t result[4];
    if (g_.quadSampling) {
        if (!v_.sampleReady) {
            v_.sample = q;
            v_.samplePending = true;
            sampleWait_ = true;
            return true;
        }
        v_.sampleReady = false;
        std::memcpy(result, v_.sampleResult, sizeof result);
    } else {
        std::string why;
        if (!g_.textures->sample(q, result, why)) return stop(why);
    }
    const uint64_t channels = in_.field(kSampleChannels) + 1;
    for (uint32_t k = 0; k < channels; ++k)
        if (!write(kHighDst, kHighDstHp, k, result[k])) return false;
    return true;
}

// The multiply-accumulates: the products of the repeat steps (source 0 by
// source 1; with FMADC the first step adds source 2) summed into the one
// destination, which does not advance.
bool Runner::accumulate(Op op) {
    if (op == Op::Fmac && in_.field(kFmacHigh)) return unsupported("the HIGH form");
    const bool sat = in_.field(kLowSat) != 0;
    float sum = 0;
    uint32_t total = 0;
    for (uint32_t step = 0; step <= repeat(false); ++step) {
        if (op == Op::Imac) {
            uint32_t a, b;
            if (!read(kLowSrc0, step, a) || !read(kLowSrc1, step, b)) return false;
            if ((in_.opcode == kRowIMAC24))
                total += uint32_t(signExtend(a & 0xFFFFFF, 24) * signExtend(b & 0xFFFFFF, 24));
            else
                total += a * b;
            continue;
        }
        float a, b;
        if (op == Op::Fmadc) {
            if (!readF(kLowSrc0, step, kNeg33, a) || !readF(kLowSrc1Narrow, step, {0, 0}, b)) return false;
            if (step == 0) {
                float c;
                if (!readF(kLowSrc2Wide, 0, kNegSrc2, c)) return false;
                sum = c;
            }
        } else if (!readF(kLowSrc0, step, src0Negation(), a) || !readF(kLowSrc1, step, kNegSrc1, b)) {
            return false;
        }
        sum = a * b + sum;
    }
    if (op == Op::Imac) return write(kLowDst, kLowDstHp, 0, total);
    if (sat) sum = saturated(sum);
    return write(kLowDst, kLowDstHp, 0, asBits(sum));
}

// MMA: the packed elements of source 0 (A_FMT) and source 1 (B_FMT), four
// bytes or two 16-bit halves a register, unsigned or signed, multiplied
// element by element and summed into the destination (from 0 with INIT);
// CLAMP saturates the sum to the 32-bit range (signed when either side is),
// else it wraps. Elements of two widths do not pair up: that stops.
bool Runner::packedMultiplyAccumulate() {
    const uint64_t fa = in_.field(kMmaFormatA), fb = in_.field(kMmaFormatB);
    if (fa > 3 || fb > 3) return unsupported("the element format");
    const uint32_t bits = fa >= 2 ? 16 : 8;
    if ((fb >= 2 ? 16 : 8) != bits) return unsupported("elements of two widths");
    const bool signedA = fa == 1 || fa == 3, signedB = fb == 1 || fb == 3, anySigned = signedA || signedB;
    uint32_t a, b;
    if (!read(kLowSrc0, 0, a) || !read(kLowSrc1, 0, b)) return false;
    int64_t sum = 0;
    if (!in_.field(kMmaInit)) {
        if (in_.field(kLowDstHp)) return unsupported("a half accumulator");
        const uint64_t dst = in_.field(kLowDst);
        if (dst >= kEuCommonRegisters) return unsupported("the accumulator register");
        sum = anySigned ? int64_t(int32_t(v_.r[dst])) : int64_t(v_.r[dst]);
    }
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t at = 0; at < 32; at += bits) {
        const uint32_t x = (a >> at) & mask, y = (b >> at) & mask;
        const int64_t ex = signedA ? signExtend(x, bits) : int64_t(x);
        const int64_t ey = signedB ? signExtend(y, bits) : int64_t(y);
        sum += ex * ey;
    }
    if (in_.field(kMmaClamp))
        sum = anySigned ? std::min<int64_t>(std::max<int64_t>(sum, INT32_MIN), INT32_MAX)
                        : std::min<int64_t>(std::max<int64_t>(sum, 0), UINT32_MAX);
    return write(kLowDst, kLowDstHp, 0, uint32_t(sum));
}

// The data formats of CFMT: bytes a component, and how it reads into and
// writes from a register.
enum : uint32_t {
    kFmtFp32,
    kFmtFp16,
    kFmtSint32,
    kFmtSint16,
    kFmtUint32,
    kFmtUint16,
    kFmtUnorm24,
    kFmtUnorm16,
    kFmtUnorm10,
    kFmtUnorm8,
    kFmtSint8,
    kFmtUint8,
    kFmtSnorm8,
    kFmtSnorm16,
    kFmtUint64
};

uint32_t formatBytes(uint32_t f) {
    switch (f) {
    case kFmtFp32:
    case kFmtSint32:
    case kFmtUint32: return 4;
    case kFmtFp16:
    case kFmtSint16:
    case kFmtUint16:
    case kFmtUnorm16:
    case kFmtSnorm16: return 2;
    case kFmtUnorm8:
    case kFmtSint8:
    case kFmtUint8:
    case kFmtSnorm8: return 1;
    case kFmtUint64: return 8;
    default: return 0;
    }
}

// A component as it lies in memory (the low bytes of raw) into a register.
uint32_t fromMemory(uint32_t f, uint32_t raw) {
    switch (f) {
    case kFmtFp16: return asBits(simHalfToFloat(uint16_t(raw)));
    case kFmtSint16: return uint32_t(int32_t(int16_t(raw)));
    case kFmtSint8: return uint32_t(int32_t(int8_t(raw)));
    case kFmtUint16: return raw & 0xFFFF;
    case kFmtUint8: return raw & 0xFF;
    case kFmtUnorm16: return asBits(float(raw & 0xFFFF) / 65535.0f);
    case kFmtUnorm8: return asBits(float(raw & 0xFF) / 255.0f);
    case kFmtSnorm16: return asBits(std::fmax(float(int16_t(raw)) / 32767.0f, -1.0f));
    case kFmtSnorm8: return asBits(std::fmax(float(int8_t(raw)) / 127.0f, -1.0f));
    default: return raw;
    }
}

// A register into the component it stores.
uint32_t toMemory(uint32_t f, uint32_t v) {
    const auto norm = [](float x, float lo, float scale) {
        if (std::isnan(x)) return 0;
        return int(std::lrint(std::fmin(std::fmax(x, lo), 1.0f) * scale));
    };
    switch (f) {
    case kFmtFp16: return simFloatToHalf(asFloat(v));
    case kFmtUnorm16: return uint32_t(norm(asFloat(v), 0.0f, 65535.0f));
    case kFmtUnorm8: return uint32_t(norm(asFloat(v), 0.0f, 255.0f));
    case kFmtSnorm16: return uint32_t(norm(asFloat(v), -1.0f, 32767.0f)) & 0xFFFF;
    case kFmtSnorm8: return uint32_t(norm(asFloat(v), -1.0f, 127.0f)) & 0xFF;
    default: return v;
    }
}

// The 64-bit address of a global access: two registers from the address
// register on, low word first (one, zero-extended, when ADDRN is 0).
bool Runner::globalAddress(uint64_t& address) {
    uint32_t lo = 0, hi = 0;
    if (!readAt(kHighSrc0, 0, lo)) return false;
    if (in_.field(kAddressCount) != 0 && !readAt(kHighSrc0, 1, hi)) return false;
    address = uint64_t(hi) << 32 | lo;
    return true;
}

// The host bytes of [address, address + bytes), inside one allocation.
bool Runner::globalRange(uint64_t address, uint64_t bytes, uint8_t*& at) {
    if (!g_.global) return unsupported("global memory outside a dispatch");
    const EuBuffer b = g_.global->find(address);
    char text[160];
    if (!b.bytes) {
        std::snprintf(text, sizeof text, "%s: address 0x%llx is outside every allocation", in_.name(),
                      (unsigned long long)address);
        return stop(text);
    }
    if (bytes > b.size) {
        std::snprintf(text, sizeof text, "%s: %llu bytes at address 0x%llx reach past the end of its allocation",
                      in_.name(), (unsigned long long)bytes, (unsigned long long)address);
        return stop(text);
    }
    at = b.bytes;
    return true;
}

bool Runner::globalMemory(Op op) {
    const uint32_t format = uint32_t(in_.field(kCfmt));
    const uint32_t bytes = formatBytes(format);
    if (!bytes) return unsupported("the data format");
    uint64_t address;
    if (!globalAddress(address)) return false;
    const uint32_t words = bytes == 8 ? 2 : 1;  // registers a component
    if (op == Op::GmRedu) {
        if (format != kFmtUint32 && format != kFmtUint64) return unsupported("an atomic of this format");
        uint32_t data[2] = {}, second[2] = {};
        for (uint32_t k = 0; k < words; ++k)
            if (!read(kLowSrc0, k, data[k]) || !read(kLowSrc1, k, second[k])) return false;
        uint8_t* at;
        if (!globalRange(address, bytes, at)) return false;
        uint64_t old = 0;
        std::memcpy(&old, at, bytes);
        const uint64_t a = words == 2 ? uint64_t(data[1]) << 32 | data[0] : data[0];
        const uint64_t b = words == 2 ? uint64_t(second[1]) << 32 | second[0] : second[0];
        bool known;
        const uint64_t next = reduceWide(uint32_t(in_.field(kReduOp)), old, a, b, words == 2, known);
        if (!known) return unsupported("the atomic operation");
        if (!v_.helper) std::memcpy(at, &next, bytes);
        for (uint32_t k = 0; k < words; ++k)
            if (!write(kHighDst, {0, 0}, k, uint32_t(old >> (32 * k)))) return false;
        return true;
    }
    const uint32_t count = uint32_t(in_.field(kChannels)) + 1;
    uint8_t* at;
    if (!globalRange(address, uint64_t(count) * bytes, at)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t part = bytes == 8 ? 4 : bytes;
            uint8_t* place = at + uint64_t(k) * bytes + 4ull * w;
            if (op == Op::GmLd) {
                uint32_t raw = 0;
                std::memcpy(&raw, place, part);
                if (!write(kHighDst, kHighDstHp, k * words + w, fromMemory(format, raw))) return false;
            } else {
                const uint32_t reg = uint32_t(in_.field(kHighDst)) + k * words + w;
                if (reg >= kEuCommonRegisters) return unsupported("the stored register");
                const uint32_t value = toMemory(format, v_.r[reg]);
                if (!v_.helper) std::memcpy(place, &value, part);
            }
        }
    }
    return true;
}

// Private memory: the invocation's share of the scratch space, at the byte
// address of the address register or the word index of the immediate.
bool Runner::privateMemory(Op op) {
    uint64_t address = 0;
    if (in_.field(kImmFlag)) {
        address = 4 * (in_.field(kImm12) | in_.field(kImmHigh) << 12);
    } else {
        uint32_t a;
        if (!read(kHighSrc0, 0, a)) return false;
        address = a;
    }
    const uint32_t count = uint32_t(in_.field(kChannels)) + 1;
    char text[160];
    if (!v_.privateMemory) {
        std::snprintf(text, sizeof text, "%s: the invocation has no private memory (no scratch space holds its share)",
                      in_.name());
        return stop(text);
    }
    if (address + 4ull * count > v_.privateBytes) {
        std::snprintf(text, sizeof text,
                      "%s: byte %llu is past the %u bytes of the invocation's private memory (stack overflow)",
                      in_.name(), (unsigned long long)(address + 4ull * count - 1), v_.privateBytes);
        return stop(text);
    }
    uint8_t* at = v_.privateMemory + address;
    for (uint32_t k = 0; k < count; ++k) {
        if (op == Op::PmRd) {
            uint32_t value;
            std::memcpy(&value, at + 4ull * k, 4);
            if (!write(kHighDst, kHighDstHp, k, value)) return false;
        } else {
            const uint32_t reg = uint32_t(in_.field(kHighDst)) + k;
            if (reg >= kEuCommonRegisters) return unsupported("the stored register");
            std::memcpy(at + 4ull * k, &v_.r[reg], 4);
        }
    }
    return true;
}

bool Runner::jumpTo(int64_t target) {
    if (target < 0 || target > int64_t(g_.codeWords)) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: branch to code word %lld, outside the code", in_.name(),
                      (long long)target);
        return stop(text);
    }
    v_.pc = uint32_t(target);
    jumped_ = true;
    return true;
}

// Whether a branch's condition holds: source 0 (VOID: always), or for the
// indirect forms source 1, each with its complement bit.
bool Runner::condition(bool indirect, bool& holds) {
    const SourceFields src = indirect ? SourceFields{kHighSrc1, kHighSrc1Scale, kHighSrc1Da, kHighSrc1Hp} : kHighSrc0;
    const EuField neg = indirect ? kHighSrc1Neg : kNeg76;
    holds = true;
    if (in_.field(src.address) == kVoid && in_.field(src.scale) == kScaleRegister) return true;
    uint32_t value;
    if (!read(src, 0, value)) return false;
    holds = (value != 0) != (in_.field(neg) != 0);
    return true;
}

bool Runner::branch(Op op) {
    const bool indirect = op == Op::BranchIndirect || op == Op::BranchIndirectLink;
    bool holds;
    if (!condition(indirect, holds)) return false;
    if (op == Op::Branch && inQuad() && (in_.opcode == kRowIFANY || in_.opcode == kRowIFALL)) {
        // The quad's vote: the invocation waits with its own condition
        // until the quad resolves it (euResolveLaneExchanges), then takes
        // the quad's answer.
        if (!v_.exchangeReady) {
            v_.exchange.values[0] = holds ? 1 : 0;
            v_.exchange.from = in_.opcode == kRowIFALL ? kVoteAll : kVoteAny;
            v_.exchange.steps = 0;
            v_.exchangePending = true;
            sampleWait_ = true;
            return true;
        }
        v_.exchangeReady = false;
        holds = v_.exchangeResult[0] != 0;
    }
    if (!holds) return true;
    const uint32_t link = uint32_t(in_.field(kBranchLink));
    int64_t target;
    if (op == Op::Branch || op == Op::BranchLink) {
        target = int64_t(v_.pc) + signExtend(in_.field(kBranchImm), 17);
    } else if (indirect) {
        uint32_t offset;
        if (!read(kHighSrc0, 0, offset)) return false;
        target = int64_t(v_.pc) + int32_t(offset);
    } else {
        target = v_.special[kLinkBase - kSpecialBase + link];
    }
    if (op == Op::BranchLink || op == Op::BranchReturnLink || op == Op::BranchIndirectLink)
        v_.special[kLinkBase - kSpecialBase + link] = v_.pc + 1;
    return jumpTo(target);
}

void Runner::views(Op op) {
    switch (op) {
    case Op::Fadd:
    case Op::Fmul:
    case Op::Fmax:
    case Op::Fmin:
    case Op::Fmad:
    case Op::Fmov:
    case Op::Frc:
    case Op::Round:
    case Op::Transcendental:
    case Op::Fmac:
    case Op::Fmadc:
    case Op::Fclamp:
    case Op::Ldexp:
    case Op::Frexp: srcFloat_ = dstFloat_ = true; return;
    case Op::Fcmp:
    case Op::Fptfx:
    case Op::Fptfxcc:
        srcFloat_ = true;
        dstFloat_ = false;
        return;
    case Op::Fxtfp:
        srcFloat_ = false;
        dstFloat_ = true;
        return;
    default: srcFloat_ = dstFloat_ = false; return;
    }
}

constexpr EuField kLoopCounter = euField("LP_LPC"), kLoopOp = euField("LP_OP"), kLoopStep = euField("CNTR_INC6");
constexpr EuField kSrc1Immediate = {30, 1}, kSrc2Immediate = {31, 1};  // BFE, BFMSK: a field holds the value
constexpr EuField kInsertOffset = euField("OFFSET5_26");
constexpr EuField kMaskOffset = euField("OFFSET5"), kMaskWidth = euField("WIDTH5");
constexpr EuField kPackPosition = euField("DPOS"), kUnpackPosition = euField("SPOS"), kUnpackCount = euField("NUM");
constexpr EuField kPackSixteen = euField("BT");
constexpr EuField kExtendFormat = euField("FMT");
constexpr EuField kConvertFrom = euField("SFMT"), kConvertTo = euField("DFMT"),
                  kConvertPosition = euField("FNCVT_DPOS");
constexpr EuField kHighBit = euField("HL");
constexpr EuField kLane2 = euField("LANE_2"), kLane6 = euField("LANE_6"), kQuadLane = euField("SQD"),
                  kQuadNumber = euField("QN");
// DEALI's SUB_SELECTION: four 2-bit fields, the quad of the thread each
// quad reads (228, the identity, keeps each quad to itself).
constexpr EuField kLaneSwizzle = euField("LANE_QD_SWIZZLE"), kQuadSelection = euField("SUB_SELECTION");

uint32_t maskOf(uint32_t width, uint32_t offset) {
    if (offset >= 32 || width == 0) return 0;
    const uint64_t m = width >= 32 ? ~0ull : (1ull << width) - 1;
    return uint32_t(m << offset);
}

// A value of the small formats of FNCVT (fp32, fp16, unorm16, snorm16,
// unorm8, snorm8) as a float, and back.
bool convertFrom(uint32_t format, uint32_t v, float& out) {
    switch (format) {
    case 0: out = asFloat(v); return true;
    case 1: out = simHalfToFloat(uint16_t(v)); return true;
    case 2: out = float(v & 0xFFFF) / 65535.0f; return true;
    case 3: out = std::fmax(float(int16_t(v)) / 32767.0f, -1.0f); return true;
    case 4: out = float(v & 0xFF) / 255.0f; return true;
    case 5: out = std::fmax(float(int8_t(v)) / 127.0f, -1.0f); return true;
    default: return false;
    }
}
bool convertTo(uint32_t format, float f, uint32_t& out) {
    switch (format) {
    case 0: out = asBits(f); return true;
    case 1: out = simFloatToHalf(f); return true;
    case 2: out = toMemory(kFmtUnorm16, asBits(f)); return true;
    case 3: out = toMemory(kFmtSnorm16, asBits(f)); return true;
    case 4: out = toMemory(kFmtUnorm8, asBits(f)); return true;
    case 5: out = toMemory(kFmtSnorm8, asBits(f)); return true;
    default: return false;
    }
}

// The clamps, bit-field and bit-count operations, packing, exponents, small
// format conversions, loop-counter compares and the lane moves of a thread
// of one lane.
bool Runner::bitAlu(Op op) {
    const bool isSigned = in_.field(kUnsignedSigned) != 0;
    const bool sat = in_.field(kLowSat) != 0;
    uint32_t carry = 0;
    for (uint32_t step = 0; step <= repeat(false); ++step) {
        uint32_t a = 0, b = 0, c = 0, result = 0;
        float fa = 0, fb = 0;
        switch (op) {
        case Op::Fclamp:
            // Source 0 clamped to [0, source 1].
            if (!readF(kLowSrc0, step, kNeg25, fa) || !readF(kLowSrc1, step, kNegSrc1, fb)) return false;
            result = asBits(std::fmin(std::fmax(arithmetic(fa), 0.0f), arithmetic(fb)));
            break;
        case Op::Dclamp: {
            double x, hi;
            if (!readD(kLowSrc0, step, kNeg25, x) || !readD(kLowSrc1, step, kNegSrc1, hi)) return false;
            if (!writeD(step, std::fmin(std::fmax(x, 0.0), hi))) return false;
            continue;
        }
        case Op::Iclamp:
        case Op::Iclampi:
            if (!read(kLowSrc0, step, a)) return false;
            if (op == Op::Iclampi)
                b = uint32_t(signExtend(in_.field(kImm13), 13));
            else if (!read(kLowSrc1, step, b))
                return false;
            // Source 0 clamped to [0, source 1].
            result = isSigned ? uint32_t(std::min(std::max(int32_t(a), 0), int32_t(b))) : std::min(a, b);
            break;
        case Op::Iaddci: {
            // A two-word sum with a sign-extended 13-bit immediate.
            if (!read(kLowSrc0, step, a)) return false;
            const int64_t imm = signExtend(in_.field(kImm13), 13);
            const uint32_t add = step == 0 ? uint32_t(imm) : imm < 0 ? ~0u : 0;
            const uint64_t sum = uint64_t(a) + add + carry;
            carry = uint32_t(sum >> 32);
            result = uint32_t(sum);
            break;
        }
        case Op::Lpcmp: {
            // The loop counter LP_LPC: LP_OP 1 steps it by CNTR_INC6 before
            // the compare, 2 after it, 3 first sets it to 0.
            uint32_t& counter = v_.special[in_.field(kLoopCounter) & 1];
            const uint32_t loopOp = uint32_t(in_.field(kLoopOp));
            const uint32_t inc = uint32_t(signExtend(in_.field(kLoopStep), 6));
            if (loopOp == 3) counter = 0;
            if (loopOp == 1) counter += inc;
            if ((in_.opcode == kRowLPCMPI))
                b = uint32_t(signExtend(in_.field(kImm13), 13));
            else if (!read(kLowSrc1, step, b))
                return false;
            bool t = false;
            const bool ok = isSigned ? cmp(uint32_t(in_.field(kCmpOp)), int32_t(counter), int32_t(b), t)
                                     : cmp(uint32_t(in_.field(kCmpOp)), counter, b, t);
            if (!ok) return false;
            if (loopOp == 2) counter += inc;
            result = t ? kTrue : 0;
            break;
        }
        case Op::Bfe: {
            // Source 0's field at offset source 1, width source 2 (each an
            // immediate in its address field when its bit is set).
            if (!read(kLowSrc0, step, a)) return false;
            b = uint32_t(in_.field(kLowSrc1.address));
            c = uint32_t(in_.field(kLowSrc2Wide.address));
            // BFE's sources 1 and 2 are registers (their scale bits hold US
            // and the immediate flags).
            const SourceFields offsetSource{kLowSrc1.address, {0, 0}, {0, 0}, euField("S1HP_52")};
            const SourceFields widthSource{kLowSrc2Wide.address, {0, 0}, euField("L_DA2"), euField("L_S2HP")};
            if (!in_.field(kSrc1Immediate) && !read(offsetSource, step, b)) return false;
            if (!in_.field(kSrc2Immediate) && !read(widthSource, step, c)) return false;
            const uint32_t offset = b & 31, width = std::min(c & 63, 32 - offset);
            if (width == 0) {
                result = 0;
                break;
            }
            const uint32_t field = (a >> offset) & maskOf(width, 0);
            result = isSigned ? uint32_t(signExtend(field, width)) : field;
            break;
        }
        case Op::Bfi: {
            // Source 0 shifted to OFFSET5_26 over the bits of source 1 below it.
            if (!read(kLowSrc0, step, a) || !read(kLowSrc1, step, b)) return false;
            const uint32_t offset = uint32_t(in_.field(kInsertOffset));
            result = (a << offset) | (b & maskOf(offset, 0));
            break;
        }
        case Op::Bfmsk:
            // Source 0 ones from bit source 1 on; either may be an immediate.
            a = uint32_t(in_.field(kLowSrc0.address));
            b = uint32_t(in_.field(kLowSrc1.address));
            if (!in_.field(kSrc1Immediate) && !read(kLowSrc0, step, a)) return false;
            if (!in_.field(kSrc2Immediate) && !read(kLowSrc1, step, b)) return false;
            result = maskOf(a & 63, b & 63);
            break;
        case Op::BfmskImm: {
            const bool offsetImm = in_.opcode != kRowBFMSKWI, widthImm = in_.opcode != kRowBFMSKOI;
            if ((!offsetImm || !widthImm) && !read(kLowSrc0, step, a)) return false;
            const uint32_t offset = offsetImm ? uint32_t(in_.field(kMaskOffset)) : a & 63;
            const uint32_t width = widthImm ? uint32_t(in_.field(kMaskWidth)) : a & 63;
            result = maskOf(width, offset);
            break;
        }
        case Op::Ldexp: {
            if (!readF(kLowSrc0, step, kNeg25, fa)) return false;
            srcFloat_ = false;
            const bool ok = read(kLowSrc1, step, b);
            srcFloat_ = true;
            if (!ok) return false;
            result = asBits(std::ldexp(fa, int(std::max(std::min(int32_t(b), 1000), -1000))));
            break;
        }
        case Op::Dldexp: {
            double x;
            if (!readD(kLowSrc0, step, kNeg25, x) || !read(kLowSrc1, step, b)) return false;
            if (!writeD(step, std::ldexp(x, int(std::max(std::min(int32_t(b), 5000), -5000))))) return false;
            continue;
        }
        case Op::Pack: {
            // Source 0's low byte (or half, BT) into source 1 at byte DPOS.
            if (!read(kLowSrc0, step, a) || !read(kLowSrc1, step, b)) return false;
            const uint32_t m = in_.field(kPackSixteen) ? 0xFFFF : 0xFF, at = 8 * uint32_t(in_.field(kPackPosition));
            result = (b & ~(m << at)) | ((a & m) << at);
            break;
        }
        case Op::Unpack: {
            // NUM fields (one for 0) of a byte (or half, BT) each from byte
            // SPOS of source 0 on, into consecutive registers.
            if (!read(kLowSrc0, 0, a)) return false;
            const uint32_t width = in_.field(kPackSixteen) ? 16 : 8;
            const uint32_t count = std::max<uint32_t>(uint32_t(in_.field(kUnpackCount)), 1);
            const uint32_t first = 8 * uint32_t(in_.field(kUnpackPosition));
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t at = first + k * width;
                const uint32_t field = at >= 32 ? 0 : (a >> at) & maskOf(width, 0);
                if (!write(kLowDst, kLowDstHp, k, isSigned ? uint32_t(signExtend(field, width)) : field)) return false;
            }
            return true;
        }
        case Op::Frexp: {
            // The mantissa in [0.5, 1) and the exponent in the next register.
            if (!readF(kLowSrc0, 0, kNeg12, fa)) return false;
            int e = 0;
            const float m = std::isfinite(fa) ? std::frexp(fa, &e) : fa;
            if (!write(kLowDst, kLowDstHp, 0, asBits(m))) return false;
            dstFloat_ = false;
            return write(kLowDst, kLowDstHp, 1, uint32_t(e));
        }
        case Op::Dfrexp: {
            double x;
            if (!readD(kLowSrc0, 0, kNeg12, x)) return false;
            int e = 0;
            const double m = std::isfinite(x) ? std::frexp(x, &e) : x;
            return writeD(0, m) && write(kLowDst, {0, 0}, 2, uint32_t(e));
        }
        case Op::Sgx: {
            // The low 8, 16 or 24 bits (FMT 0-2; 3 all 32) extended by US.
            if (!read(kLowSrc0, step, a)) return false;
            const uint32_t width = 8 * (uint32_t(in_.field(kExtendFormat)) + 1);
            result = width == 32 ? a
                     : isSigned  ? uint32_t(signExtend(a & maskOf(width, 0), width))
                                 : a & maskOf(width, 0);
            break;
        }
        case Op::Fncvt: {
            if (!read(kLowSrc0, step, a)) return false;
            const uint32_t to = uint32_t(in_.field(kConvertTo));
            float f;
            uint32_t bitsOut;
            if (!convertFrom(uint32_t(in_.field(kConvertFrom)), a, f) || !convertTo(to, f, bitsOut))
                return unsupported("the formats");
            result = to == 0 ? bitsOut : bitsOut << (8 * uint32_t(in_.field(kConvertPosition)));
            break;
        }
        case Op::Ffb: {
            // A count of zero bits, not a bit place: the trailing zeros (HL
            // 0) or the leading zeros (HL 1) of the word, a signed negative
            // word inverted first; 32 when no bit is left. The back end's
            // constant folder computes the same, so a folded FFB and a run
            // one never differ.
            if (!read(kLowSrc0, step, a)) return false;
            const uint32_t v = isSigned && int32_t(a) < 0 ? ~a : a;
            if (v == 0)
                result = 32;
            else
                result = uint32_t(in_.field(kHighBit) ? __builtin_clz(v) : __builtin_ctz(v));
            break;
        }
        case Op::Bfrev:
            if (!read(kLowSrc0, step, a)) return false;
            for (uint32_t k = 0; k < 32; ++k) result |= ((a >> k) & 1) << (31 - k);
            break;
        case Op::Cbs:
            if (!read(kLowSrc0, step, a)) return false;
            result = uint32_t(__builtin_popcount(a));
            break;
        case Op::LaneMove: {
            // A thread is one lane here: a move from its own lane (lane 0,
            // quad lane 0) moves, another lane's value does not exist.
            const uint64_t lane = in_.opcode == kRowREPL     ? in_.field(kLane2)
                                  : in_.opcode == kRowMOVQLN ? in_.field(kQuadLane) | in_.field(kQuadNumber)
                                                             : 0;
            if (lane != 0) return unsupported("a move from another lane");
            if (!read(kLowSrc0, step, result)) return false;
            break;
        }
        default: return unsupported("the operation");
        }
        if (sat && op == Op::Fclamp) result = asBits(saturated(asFloat(result)));
        if (!write(kLowDst, kLowDstHp, step, result)) return false;
    }
    return true;
}

// DEALI and MOVLN: each repeat step moves source 0 of another lane of the
// quad. In a quad the invocation first stops with its own values for the
// other lanes to read, and writes what its lane reads when rerun; outside a
// quad the invocation is lane 0 of a quad of its own.
bool Runner::laneExchange() {
    uint32_t from;
    if (in_.opcode == kRowDEALI) {
        // A thread here is one quad, quad 0 of its thread: it reads the quad
        // the selection's first field names.
        const uint64_t quads = in_.field(kQuadSelection);
        if ((quads & 3) != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "a move between quads (SUB_SELECTION %u)", unsigned(quads));
            return unsupported(text);
        }
        from = uint32_t(in_.field(kLaneSwizzle) >> (2 * (v_.quadLane & 3))) & 3;
    } else {
        from = uint32_t(in_.field(kLane6));
    }
    const uint32_t steps = uint32_t(repeat(false)) + 1;
    if (!g_.quadSampling) {
        if (from != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "a move from lane %u outside a quad", from);
            return unsupported(text);
        }
        for (uint32_t step = 0; step < steps; ++step) {
            uint32_t v;
            if (!read(kLowSrc0, step, v) || !write(kLowDst, kLowDstHp, step, v)) return false;
        }
        return true;
    }
    if (from > 3) {
        char text[64];
        std::snprintf(text, sizeof text, "a move from lane %u of a quad", from);
        return unsupported(text);
    }
    if (!v_.exchangeReady) {
        EuInvocation::LaneExchange& x = v_.exchange;
        for (uint32_t step = 0; step < steps; ++step)
            if (!read(kLowSrc0, step, x.values[step])) return false;
        x.from = from;
        x.steps = steps;
        v_.exchangePending = true;
        sampleWait_ = true;
        return true;
    }
    v_.exchangeReady = false;
    for (uint32_t step = 0; step < steps; ++step)
        if (!write(kLowDst, kLowDstHp, step, v_.exchangeResult[step])) return false;
    return true;
}

bool Runner::execute(Op op) {
    switch (op) {
    case Op::Nop: return true;
    case Op::Sync: barrier_ = true; return true;
    case Op::Branch:
    case Op::BranchLink:
    case Op::BranchReturn:
    case Op::BranchReturnLink:
    case Op::BranchIndirect:
    case Op::BranchIndirectLink:
        if (!predicateHolds(true)) return true;
        return branch(op);
    case Op::Fork:
        if (!predicateHolds(true)) return true;
        if (v_.flowDepth >= kEuFlowDepth) {
            char text[64];
            std::snprintf(text, sizeof text, "FORK past the nesting depth of %u", kEuFlowDepth);
            return stop(text);
        }
        ++v_.flowDepth;
        return true;
    case Op::Join:
        if (!predicateHolds(true)) return true;
        if (v_.flowDepth == 0) return stop("JOIN without its FORK");
        --v_.flowDepth;
        return true;
    case Op::GmLd:
    case Op::GmSt:
    case Op::GmRedu:
        if (!predicateHolds(true)) return true;
        return globalMemory(op);
    case Op::PmRd:
    case Op::PmWr:
        if (!predicateHolds(true)) return true;
        return privateMemory(op);
    case Op::Fmac:
    case Op::Fmadc:
    case Op::Imac:
        if (!predicateHolds(false)) return true;
        return accumulate(op);
    case Op::Mma:
        if (!predicateHolds(true)) return true;
        return packedMultiplyAccumulate();
    case Op::Fclamp:
    case Op::Dclamp:
    case Op::Iclamp:
    case Op::Iclampi:
    case Op::Iaddci:
    case Op::Lpcmp:
    case Op::Bfe:
    case Op::Bfi:
    case Op::Bfmsk:
    case Op::BfmskImm:
    case Op::Ldexp:
    case Op::Dldexp:
    case Op::Pack:
    case Op::Unpack:
    case Op::Frexp:
    case Op::Dfrexp:
    case Op::Sgx:
    case Op::Fncvt:
    case Op::Ffb:
    case Op::Bfrev:
    case Op::Cbs:
    case Op::LaneMove:
        if (!predicateHolds(false)) return true;
        return bitAlu(op);
    case Op::LaneExchange:
        if (!predicateHolds(false)) return true;
        return laneExchange();
    case Op::NoUnit: return unsupported("the instruction (the simulated GPU has no unit for it)");
    case Op::Transcendental: {
        if (!predicateHolds(true)) return true;
        for (uint32_t step = 0; step <= repeat(true); ++step) {
            float x;
            if (!readF(kHighSrc0, step, kNeg76, x)) return false;
            const bool trig = in_.opcode == kRowSIN || in_.opcode == kRowCOS;
            if (!trig) x = arithmetic(x);
            // SIN and COS read the fixed-point quarter turns the range
            // conversion in front of them writes: 26 fraction bits, as
            // a two's-complement word.
            uint32_t fixed = 0;
            if (trig && !read(kHighSrc0, step, fixed)) return false;
            if (trig && in_.field(kNeg76)) fixed = 0u - fixed;
            const double angle = double(int32_t(fixed)) * std::ldexp(1.0, -kTrigFractionBits) * (M_PI / 2);
            float r;
            if (in_.opcode == kRowRCP)
                r = 1.0f / x;
            else if (in_.opcode == kRowRSQ)
                r = 1.0f / std::sqrt(x);
            else if (in_.opcode == kRowSQRT)
                r = std::sqrt(x);
            else if (in_.opcode == kRowLOG)
                r = std::log2(x);
            else if (in_.opcode == kRowEXP)
                r = std::exp2(x);
            else if (in_.opcode == kRowSIN)
                r = float(std::sin(angle));
            else
                r = float(std::cos(angle));
            if (in_.field(kHighSat)) r = saturated(r);
            if (!write(kHighDst, kHighDstHp, step, asBits(r))) return false;
        }
        return true;
    }
    case Op::IldSgv: {
        if (!predicateHolds(true)) return true;
        if (g_.geometry) {
            const uint64_t which = in_.field(kSgvOffset);
            for (uint32_t k = 0; k <= in_.field(kLoadComponents); ++k) {
                uint32_t value = 0;
                if (!g_.geometry->systemValue(which, k, value))
                    return unsupported(g_.geometry->kind == EuGeometryStage::Kind::Geometry
                                           ? "the system value of a geometry invocation"
                                           : "the system value of a tessellation invocation");
                if (!write(kHighDst, kHighDstHp, k, value)) return false;
            }
            return true;
        }
        uint32_t v[3];
        switch (in_.field(kSgvOffset)) {
        case kSgvGroupId: std::memcpy(v, g_.groupId, sizeof v); break;
        case kSgvLocalId: std::memcpy(v, v_.localId, sizeof v); break;
        // The global id of the group's first invocation, which code adds the
        // local id to, and that of the thread's first lane (a thread is one
        // lane here), which code adds the lane's place (ENUM) to.
        case kSgvGlobalThread0:
        case kSgvGlobalLane0:
            for (int d = 0; d < 3; ++d) {
                v[d] = g_.groupId[d] * g_.localSize[d] + g_.globalOffset[d];
                if (in_.field(kSgvOffset) == kSgvGlobalLane0) v[d] += v_.localId[d];
            }
            break;
        default: return unsupported("the system value");
        }
        for (uint32_t k = 0; k < 3; ++k)
            if (!write(kHighDst, kHighDstHp, k, v[k])) return false;
        return true;
    }
    case Op::Ldt:
    case Op::Stt:
    case Op::Redut:
        if (!predicateHolds(true)) return true;
        return typedMemory(op);
    case Op::Ldu:
    case Op::Stu:
    case Op::Reduu:
    case Op::SmRd:
    case Op::SmWr:
    case Op::SmRedu:
        if (!predicateHolds(true)) return true;
        return memory(op);
    case Op::Ild:
    case Op::IldIv: {
        if (!predicateHolds(true)) return true;
        if (!g_.geometry) return unsupported("an input load outside a geometry stage");
        uint32_t vertex = uint32_t(in_.field(kLoadVertex));
        if (op == Op::IldIv) {
            if (vertex >= kEuCommonRegisters) return unsupported("the vertex register of an input load");
            vertex = v_.r[vertex];
        }
        uint32_t slot = uint32_t(in_.field(kSgvOffset));
        // The indexed forms take the slot from the register OFFSET names.
        if (in_.opcode == kRowILDIO || in_.opcode == kRowILDIVO) {
            if (slot >= kEuCommonRegisters) return unsupported("the slot register of an input load");
            slot = v_.r[slot];
        }
        for (uint32_t k = 0; k <= in_.field(kLoadComponents); ++k) {
            uint32_t value = 0;
            if (!g_.geometry->groupInput(uint32_t(in_.field(kLoadGroup)), vertex, slot, k, value, message_))
                return false;
            if (!write(kHighDst, kHighDstHp, k, value)) return false;
        }
        return true;
    }
    case Op::Emit:
    case Op::EmitCut: {
        if (!predicateHolds(true)) return true;
        if (!g_.outputs) return unsupported("an output write outside a vertex stage");
        uint64_t slot = in_.field(kEmitOutput);
        const uint64_t channel = in_.field(kEmitChannel);
        // The indexed forms take the output slot from the register EMIT_INDIR names.
        if (in_.opcode == kRowEMITIO || in_.opcode == kRowEMITCUTIO) {
            const uint64_t reg = in_.field(kEmitIndirect);
            if (reg >= kEuCommonRegisters) return unsupported("the slot register of an output write");
            slot = v_.r[reg];
        }
        const bool vertexEnd = g_.geometry && in_.field(kEmitVertexEnd);
        // A cut alone names no register to write; a forwarding register
        // (the vertex moved in by the word's first instruction) is one, and
        // so is a predefined constant (an output written 0, 1 or -1 reads
        // it there, with no move into a register first), except the zero of
        // a cut alone.
        const uint64_t source = in_.field(kHighSrc0.address);
        const bool constant = in_.field(kHighSrc0.scale) == kScaleConstant && source >= kPredicateBase &&
                              source <= kPredefinedLast && (op == Op::Emit || source != kPredicateBase);
        const bool writes = !g_.geometry || g_.geometry->kind != EuGeometryStage::Kind::Geometry ||
                            source < kEuCommonRegisters || source == kSharedForward || source == kInternalForward ||
                            constant;
        for (uint32_t step = 0; writes && step <= repeat(true); ++step) {
            uint32_t v;
            if (!read(kHighSrc0, step, v)) return false;
            if (slot < g_.outputSlots && channel + step < 4) g_.outputs[slot * 4 + channel + step] = v;
        }
        if (!g_.geometry) return true;
        const uint32_t stream = uint32_t(in_.field(kEmitStream));
        if (vertexEnd) g_.geometry->emitVertex(stream, g_.outputs);
        if (op == Op::EmitCut && (vertexEnd || !writes)) g_.geometry->cut(stream);
        return true;
    }
    case Op::EmitColour:
    case Op::EmitDepth:
    case Op::EmitMask:
    case Op::EmitAlpha:
    case Op::EmitStencil:
        if (!predicateHolds(true)) return true;
        if (!v_.pixel) return unsupported("a pixel output outside a pixel stage");
        return pixelEmit(op);
    case Op::Sample:
        if (!predicateHolds(true)) return true;
        return sample();
    case Op::Jump:
        if (!predicateHolds(true)) return true;
        ended_ = true;
        return true;
    case Op::Dadd:
    case Op::Dmul:
    case Op::Dmax:
    case Op::Dmin:
    case Op::Dcmp:
    case Op::Dfma:
    case Op::Dround:
    case Op::Dptfp:
    case Op::Fptdp:
    case Op::Dptfx:
    case Op::Fxtdp:
    case Op::Iaddc:
        if (!predicateHolds(false)) return true;
        return doubleAlu(op);
    default:
        if (!predicateHolds(false)) return true;
        return lowAlu(op);
    }
}

namespace {

// Compare codes 1-6: greater, equal, greater or equal, less, not equal,
// less or equal.
template <typename T>
bool compareByCode(uint32_t code, T x, T y) {
    return code == 1   ? x > y
           : code == 2 ? x == y
           : code == 3 ? x >= y
           : code == 4 ? x < y
           : code == 5 ? x != y
                       : x <= y;
}

bool compareDouble(uint32_t code, double x, double y) { return compareByCode(code, x, y); }
// Integers are ordered: the outcomes each code passes (bit 0 less, 1 equal,
// 2 greater), as compareByCode gives them.
// The outcomes a code passes as bits 0-2.
constexpr uint32_t intPasses(uint32_t code) {
    // Four bits a code, code 0 lowest: at most, greater, equal, at least,
    // less, not equal, then at most for 6 and 7.
    constexpr uint32_t kPasses = 0x33516243;
    return kPasses >> 4 * (code < 8 ? code : 0) & 0xF;
}
// Whether the order of x and y is among `passes` (intPasses).
inline __attribute__((always_inline)) bool comparePasses(uint32_t passes, int64_t x, int64_t y) {
    const uint32_t order = uint32_t(x >= y) + uint32_t(x > y);
    return passes >> order & 1;
}
inline __attribute__((always_inline)) bool compareInt(uint32_t code, int64_t x, int64_t y) {
    return comparePasses(intPasses(code), x, y);
}

// The register results of the fast forms, shared by the general path and
// the run of fast words; false for a word that is not one of them.
inline bool fastArithmetic(const EuProgram::Slot& slot, const uint32_t* r, uint32_t* out) {
    using Fast = EuProgram::Slot::Fast;
    switch (slot.fast) {
    case Fast::Iadd: *out = r[slot.a] + r[slot.b]; return true;
    case Fast::Iaddi: *out = r[slot.a] + uint32_t(slot.imm); return true;
    case Fast::Fadd: *out = asBits(asFloat(r[slot.a]) + asFloat(r[slot.b])); return true;
    case Fast::Fmul: *out = asBits(asFloat(r[slot.a]) * asFloat(r[slot.b])); return true;
    case Fast::Mov: *out = r[slot.a]; return true;
    case Fast::Movimm: *out = uint32_t(slot.imm); return true;
    case Fast::Shli: *out = r[slot.a] << slot.imm; return true;
    case Fast::Icmpi: {
        // slot.cmp holds the outcomes that pass: bit 0 less, 1 equal, 2 greater.
        const uint32_t a = r[slot.a];
        const uint32_t order = slot.isSigned ? uint32_t(int32_t(a) >= slot.imm) + uint32_t(int32_t(a) > slot.imm)
                                             : uint32_t(a >= uint32_t(slot.imm)) + uint32_t(a > uint32_t(slot.imm));
        *out = (slot.cmp >> order & 1) ? kTrue : 0;
        return true;
    }
    default: return false;
    }
}

// Whether a branch of the fast forms (Branch, PBranch) is taken, as the
// general path's predicate and condition give it: P0 always holds.
template <typename Fields>
inline bool fastBranchTaken(const Fields& s, const uint32_t* r, const bool* p) {
    if (s.fast == EuProgram::Slot::Fast::PBranch && !(s.a == 0 && !s.isSigned) && p[s.a] == s.isSigned) return false;
    if (s.b == kVoid) return true;
    const bool set = s.b < kEuCommonRegisters ? r[s.b] != 0 : s.b == kPredicateBase || p[s.b - kPredicateBase];
    return set != s.negate;
}

}  // namespace

// The fast forms as the general path carries them out; false (nothing
// done) for a branch out of the code, which the general path reports.
bool Runner::runFast(const EuProgram::Slot& slot) {
    using Fast = EuProgram::Slot::Fast;
    uint32_t* r = v_.r;
    uint32_t result = 0;
    switch (slot.fast) {
    case Fast::Branch:
    case Fast::PBranch: {
        if (inQuad() && (slot.in[0].opcode == kRowIFANY || slot.in[0].opcode == kRowIFALL)) return false;
        const bool holds = fastBranchTaken(slot, r, v_.p);
        if (!holds) {
            ++v_.pc;
            return true;
        }
        const int64_t target = int64_t(v_.pc) + slot.imm;
        if (target < 0 || target > int64_t(g_.codeWords)) return false;
        v_.pc = uint32_t(target);
        return true;
    }
    case Fast::Ldu:
    case Fast::Stu: {
        const uint32_t at = r[slot.a];
        const EuBuffer* b = uint32_t(slot.imm) < g_.uavCount ? &g_.uavs[slot.imm] : nullptr;
        const bool inside = b && b->bytes && uint64_t(at) + 4 <= b->size;
        if (slot.fast == Fast::Stu) {
            if (inside && !v_.helper) std::memcpy(b->bytes + at, &r[slot.dst], 4);
            ++v_.pc;
            return true;
        }
        if (inside) std::memcpy(&result, b->bytes + at, 4);
        break;
    }
    default:
        if (!fastArithmetic(slot, r, &result)) return false;
        break;
    }
    r[slot.dst] = result;
    written_[0] = result;
    ++v_.pc;
    return true;
}

namespace {

// The registers of one invocation, or of invocations run side by side as
// the lanes of one instruction stream: register k of lane l at
// r[k * w + l], predicate k at p[k * w + l] (0 or 1), what the instruction
// before wrote at repeat step k (which IFWD reads) at written[(k & 3) * w +
// l]. One invocation is the file of one lane: its own registers.
// The forwarding registers 240-247 of lane l at forward[k * w + l] (null
// when the code writes none in a decoded form).
struct LaneFile {
    uint32_t* r;
    uint8_t* p;
    uint32_t* written;
    uint32_t w;
    uint32_t* forward;
};

// One repeat step's result of resolved form K, each source read through
// `operand` (the operand and the step to its bits); carry is the wide sum's
// from the step before.
// Plain: f's sources keep every bit and are not negated, and source 0 is
// not shifted.
inline uint32_t keepOf(const EuResolved& f, int k) { return f.src[k].keep; }
inline uint32_t negateOf(const EuResolved& f, int k) { return f.src[k].negate; }
inline uint32_t keepOf(const EuProgram::Action& a, int k) { return a.keep[k]; }
inline uint32_t negateOf(const EuProgram::Action& a, int k) { return a.negate[k]; }
inline bool flushOf(const EuResolved& f) { return f.flush; }
inline bool flushOf(const EuProgram::Action& a) { return a.flush; }
// What an integer compare's code passes: an action keeps it made.
inline uint32_t intPassesOf(const EuResolved& f) { return intPasses(f.cmp); }
inline uint32_t intPassesOf(const EuProgram::Action& a) { return a.passes; }

// Source k at a step is operand(k, step); f holds the modifiers (imm, cmp,
// isSigned, sat, negateSelector) and, unless Plain, shift and the sources'
// masks (an EuResolved or an action).
template <EuResolved::Kind K, bool Plain = false, class Form, class Operand>
inline __attribute__((always_inline)) uint32_t kindResult(const Form& f, const Operand& operand, uint32_t step,
                                                          uint32_t& carry) {
    const auto fsrc = [&](int k, uint32_t at) __attribute__((always_inline)) {
        if constexpr (Plain)
            return asFloat(operand(k, at));
        else {
            const uint32_t bits = operand(k, at) & keepOf(f, k);
            return asFloat((flushOf(f) ? denormalFlushed(bits) : bits) ^ negateOf(f, k));
        }
    };
    // Source 0 of the integer forms, shifted.
    const auto isrc0 = [&](uint32_t at) __attribute__((always_inline)) {
        const uint32_t v = operand(0, at);
        if constexpr (Plain)
            return v;
        else
            return f.shift >= 0 ? v << f.shift : v >> -f.shift;
    };
    using R = EuResolved;
    if constexpr (K == R::Sel) {
        uint32_t c = operand(2, step);
        if (f.negateSelector) c = !c;
        return c ? operand(0, step) : operand(1, step);
    } else if constexpr (K == R::Fmov) {
        const float v = fsrc(0, step);
        return asBits(f.sat ? saturated(v) : v);
    } else if constexpr (K == R::Round) {
        const float x = fsrc(0, step);
        float v;
        switch (uint32_t(f.imm)) {
        case 0: v = std::nearbyint(x); break;
        case 1: v = std::trunc(x); break;
        case 2: v = std::ceil(x); break;
        case 3: v = std::floor(x); break;
        default: v = x - std::floor(x); break;  // FRC
        }
        return asBits(f.sat ? saturated(v) : v);
    } else if constexpr (K == R::Transcendental) {
        const float x = fsrc(0, step);
        float v;
        switch (uint32_t(f.imm)) {
        case 0: v = 1.0f / std::sqrt(x); break;
        case 1: v = std::sqrt(x); break;
        case 2: v = std::log2(x); break;
        default: v = std::exp2(x); break;
        }
        return asBits(f.sat ? saturated(v) : v);
    } else if constexpr (K == R::Fcmp) {
        return compareDouble(f.cmp, double(fsrc(0, step)), double(fsrc(1, step))) ? kTrue : 0;
    } else if constexpr (K == R::Iaddc) {
        const uint64_t sum = uint64_t(operand(0, step)) + operand(1, step) + carry;
        carry = uint32_t(sum >> 32);
        return uint32_t(sum);
    } else if constexpr (K == R::Iadd) {
        return isrc0(step) + operand(1, step);
    } else if constexpr (K == R::Iaddneg) {
        const uint32_t a = isrc0(step), b = operand(1, step);
        return (f.cmp & 1 ? 0u - a : a) + (f.cmp & 2 ? 0u - b : b);
    } else if constexpr (K == R::Fxtfp) {
        const uint32_t a = operand(0, step);
        // A whole word, not negated: the integer rounded to a float once,
        // as the exact double is.
        if ((uint32_t(f.imm) & 0xFFFF) == 32 && !f.cmp) return asBits(f.isSigned ? float(int32_t(a)) : float(a));
        const double v = fixedValue(a, uint32_t(f.imm) & 0xFF, uint32_t(f.imm) >> 8 & 0xFF, f.isSigned);
        return asBits(float(f.cmp ? -v : v));
    } else if constexpr (K == R::Fptfx) {
        return fixedBits(double(fsrc(0, step)), uint32_t(f.imm) & 0xFF, uint32_t(f.imm) >> 8 & 0xFF, f.isSigned,
                         uint32_t(f.imm) >> 16 & 0xFF, false);
    } else if constexpr (K == R::FxtfpWhole) {
        const uint32_t a = operand(0, step);
        return asBits(f.isSigned ? float(int32_t(a)) : float(a));
    } else if constexpr (K == R::FptfxWhole) {
        const float v = fsrc(0, step);
#if defined(__SSE2__) && defined(__x86_64__)
        // Within the word the conversion's own truncation is the value
        // rounded toward zero; what it cannot give (NaN, values past the
        // word, and -2^31 itself, which it also answers for those) takes
        // the saturating conversion.
        if (f.isSigned) {
            const int32_t t = _mm_cvttss_si32(_mm_set_ss(v));
            if (t != INT32_MIN) return uint32_t(t);
        } else {
            const int64_t t = _mm_cvttss_si64(_mm_set_ss(v));
            if (t >= 0 && t <= int64_t(0xFFFFFFFFu)) return uint32_t(t);
        }
#endif
        return fixedBits(double(v), 32, 0, f.isSigned, 1, false);
    } else if constexpr (K == R::Iaddi) {
        return isrc0(step) + uint32_t(f.imm);
    } else if constexpr (K == R::Shli) {
        return isrc0(step) << f.imm;
    } else if constexpr (K == R::Mov) {
        return operand(0, step);
    } else if constexpr (K == R::Movimm) {
        return uint32_t(f.imm);
    } else if constexpr (K == R::Icmpi) {
        const uint32_t a = isrc0(step);
        const uint32_t passes = intPassesOf(f);
        const bool t =
            f.isSigned ? comparePasses(passes, int32_t(a), f.imm) : comparePasses(passes, a, uint32_t(f.imm));
        return t ? kTrue : 0;
    } else if constexpr (K == R::Icmp) {
        const uint32_t a = isrc0(step), b = operand(1, step);
        const uint32_t passes = intPassesOf(f);
        const bool t = f.isSigned ? comparePasses(passes, int32_t(a), int32_t(b)) : comparePasses(passes, a, b);
        return t ? kTrue : 0;
    } else if constexpr (K == R::And) {
        return isrc0(step) & operand(1, step);
    } else if constexpr (K == R::Or) {
        return isrc0(step) | operand(1, step);
    } else if constexpr (K == R::Xor) {
        return isrc0(step) ^ operand(1, step);
    } else if constexpr (K == R::Nor) {
        return ~(isrc0(step) | operand(1, step));
    } else if constexpr (K == R::Andi) {
        return isrc0(step) & uint32_t(f.imm);
    } else if constexpr (K == R::Ori) {
        return isrc0(step) | uint32_t(f.imm);
    } else if constexpr (K == R::Xori) {
        return isrc0(step) ^ uint32_t(f.imm);
    } else if constexpr (K == R::Shl) {
        return isrc0(step) << (operand(1, step) & 31);
    } else if constexpr (K == R::Shr) {
        const uint32_t a = isrc0(step), b = operand(1, step) & 31;
        return f.isSigned ? uint32_t(int32_t(a) >> b) : a >> b;
    } else if constexpr (K == R::Shri) {
        const uint32_t a = isrc0(step);
        return f.isSigned ? uint32_t(int32_t(a) >> f.imm) : a >> f.imm;
    } else if constexpr (K == R::Imul24) {
        const int64_t a = signExtend(isrc0(step) & 0xFFFFFFu, 24), b = signExtend(operand(1, step) & 0xFFFFFFu, 24);
        return uint32_t(uint64_t(a * b));
    } else if constexpr (K == R::Imax || K == R::Imin) {
        const uint32_t a = isrc0(step), b = operand(1, step);
        constexpr bool max = K == R::Imax;
        if (f.isSigned) return uint32_t(max ? std::max(int32_t(a), int32_t(b)) : std::min(int32_t(a), int32_t(b)));
        return max ? std::max(a, b) : std::min(a, b);
    } else {
        float v;
        if constexpr (K == R::Fadd)
            v = fsrc(0, step) + fsrc(1, step);
        else if constexpr (K == R::Fmul)
            v = fsrc(0, step) * fsrc(1, step);
        else if constexpr (K == R::Fmax)
            v = floatMax(fsrc(0, step), fsrc(1, step));
        else if constexpr (K == R::Fmin)
            v = floatMin(fsrc(0, step), fsrc(1, step));
        else if constexpr (K == R::Fmad)
            v = fsrc(0, step) * fsrc(1, step) + fsrc(2, step);
        else if constexpr (K == R::Fma)
            v = std::fma(fsrc(0, step), fsrc(1, step), fsrc(2, step));
        else
            v = 1.0f / fsrc(0, step);  // Rcp
        if (f.sat) v = saturated(v);
        return asBits(v);
    }
}

// The same for the form f names (every other kind is taken as RCP).
template <class Operand>
inline __attribute__((always_inline)) uint32_t stepResult(const EuResolved& f, const Operand& operand, uint32_t step,
                                                          uint32_t& carry) {
    const auto source = [&](int k, uint32_t at) __attribute__((always_inline)) { return operand(f.src[k], at); };
    switch (f.kind) {
#define EU_STEP_CASE(k) \
    case EuResolved::k: return kindResult<EuResolved::k>(f, source, step, carry);
        EU_STEP_KINDS(EU_STEP_CASE)
#undef EU_STEP_CASE
    default: return kindResult<EuResolved::Rcp>(f, source, step, carry);
    }
}

// The resolved arithmetic of one instruction (every resolved kind but NOP,
// the emits and the system values) over the lanes of L, each lane as the
// invocation it is: its own predicate, its repeat steps in order. FW: the
// lane count when it is fixed (1 for one invocation), else 0.
template <uint32_t FW>
inline void laneResolved(const EuResolved& f, const LaneFile& L, const EuGroupSetup& g) {
    const uint32_t W = FW ? FW : L.w;
    uint32_t* const r = L.r;
    uint8_t* const p = L.p;
    uint32_t* const written = L.written;
    const bool predicated = f.predicate || f.predicateNegated;
    const uint8_t* const pm = p + f.predicate * W;
    const uint8_t pneg = f.predicateNegated ? 1 : 0;
    for (uint32_t l = 0; l < W; ++l) {
        if (predicated && pm[l] == pneg) continue;
        const auto operand = [&](const EuOperand& o, uint32_t step) -> uint32_t {
            switch (o.kind) {
            case EuOperand::Register: return r[(o.index + step) * W + l];
            case EuOperand::Constant: {
                const uint64_t index = uint64_t(o.index) + step;
                return index < g.constantCount ? g.constants[index] : 0;
            }
            case EuOperand::HeldConstant: return o.index < g.constantCount ? g.constants[o.index] : 0;
            case EuOperand::Predicate: return p[o.index * W + l] ? 1u : 0u;
            case EuOperand::Held: return r[o.index * W + l];
            case EuOperand::Forwarded: return written[(step & 3) * W + l];
            case EuOperand::IndexedConstant: return indexedConstant(g, r[o.index * W + l]);
            default: return o.index;
            }
        };
        const auto put = [&](uint32_t at, uint32_t value) { r[at * W + l] = value; };
        const auto wrote = [&](uint32_t step, uint32_t value) { written[(step & 3) * W + l] = value; };
        // Word k of a double form's result: into its registers, or into a
        // forwarding register, which does not advance (VOID keeps nothing
        // but what the next instruction reads).
        const auto store = [&](uint32_t k, uint32_t value) {
            if (!f.toForward)
                put(f.dst + k, value);
            else if (f.dst)
                L.forward[f.dst * W + l] = value;
            wrote(k, value);
        };
        switch (f.kind) {
        case EuResolved::Dadd:
        case EuResolved::Dmul:
        case EuResolved::Dmax:
        case EuResolved::Dmin:
        case EuResolved::Dfma:
        case EuResolved::Dcmp:
        case EuResolved::Dptfp:
        case EuResolved::Fptdp:
        case EuResolved::Dround:
        case EuResolved::Dptfx:
        case EuResolved::Fxtdp: {
            // A source's absolute value clears the sign of its high word, a
            // negation flips it; saturation clamps the double.
            const auto dsrc = [&](int k, uint32_t step) {
                const uint64_t bits = uint64_t((operand(f.src[k], 2 * step + 1) & f.src[k].keep) ^ f.src[k].negate)
                                          << 32 |
                                      operand(f.src[k], 2 * step);
                double d;
                std::memcpy(&d, &bits, 8);
                return d;
            };
            const auto saturate = [&f](double d) { return f.sat ? std::fmin(std::fmax(d, 0.0), 1.0) : d; };
            for (uint32_t step = 0; step < f.steps; ++step) {
                if (f.kind == EuResolved::Dptfp || f.kind == EuResolved::Dptfx || f.kind == EuResolved::Dcmp) {
                    uint32_t result;
                    if (f.kind == EuResolved::Dptfp)
                        result = asBits(float(saturate(dsrc(0, step))));
                    else if (f.kind == EuResolved::Dptfx)
                        result = fixedBits(dsrc(0, step), uint32_t(f.imm) & 0xFF, uint32_t(f.imm) >> 8 & 0xFF,
                                           f.isSigned, uint32_t(f.imm) >> 16 & 0xFF, false);
                    else
                        result = compareDouble(f.cmp, dsrc(0, step), dsrc(1, step)) ? kTrue : 0;
                    store(step, result);
                    continue;
                }
                double d;
                switch (f.kind) {
                case EuResolved::Fptdp: d = saturate(double(asFloat(operand(f.src[0], step) ^ f.src[0].negate))); break;
                case EuResolved::Fxtdp: {
                    const double v = fixedValue(operand(f.src[0], step), uint32_t(f.imm) & 0xFF,
                                                uint32_t(f.imm) >> 8 & 0xFF, f.isSigned);
                    d = f.cmp ? -v : v;
                    break;
                }
                case EuResolved::Dround: {
                    const double x = dsrc(0, step);
                    switch (uint32_t(f.imm)) {
                    case 0: d = std::nearbyint(x); break;
                    case 1: d = std::trunc(x); break;
                    case 2: d = std::ceil(x); break;
                    default: d = std::floor(x); break;
                    }
                    d = saturate(d);
                    break;
                }
                case EuResolved::Dadd: d = saturate(dsrc(0, step) + dsrc(1, step)); break;
                case EuResolved::Dmul: d = saturate(dsrc(0, step) * dsrc(1, step)); break;
                case EuResolved::Dmax: d = saturate(std::fmax(dsrc(0, step), dsrc(1, step))); break;
                case EuResolved::Dmin: d = saturate(std::fmin(dsrc(0, step), dsrc(1, step))); break;
                default: d = saturate(std::fma(dsrc(0, step), dsrc(1, step), dsrc(2, step))); break;  // Dfma
                }
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                store(2 * step, uint32_t(bits));
                store(2 * step + 1, uint32_t(bits >> 32));
            }
            continue;
        }
        case EuResolved::Fmac: {
            // The destination does not advance: only step 0's written word
            // changes, the later ones stay as the word before left them.
            float sum = 0;
            for (uint32_t step = 0; step < f.steps; ++step) {
                const float a = asFloat((operand(f.src[0], step) & f.src[0].keep) ^ f.src[0].negate);
                const float b = asFloat((operand(f.src[1], step) & f.src[1].keep) ^ f.src[1].negate);
                sum = a * b + sum;
            }
            if (f.sat) sum = saturated(sum);
            store(0, asBits(sum));
            continue;
        }
        case EuResolved::MovIndexed: {
            // Every step from the index the register held before the first.
            const uint64_t base = r[f.src[0].index * W + l];
            for (uint32_t step = 0; step < f.steps; ++step) {
                const uint64_t index = base + step;
                store(step, index < g.constantCount ? g.constants[index] : 0);
            }
            continue;
        }
        default: break;
        }
        // Source 0 of the integer forms, shifted.
        const auto isrc0 = [&](uint32_t step) {
            const uint32_t v = operand(f.src[0], step);
            return f.shift >= 0 ? v << f.shift : v >> -f.shift;
        };
        if (f.kind == EuResolved::Imul || f.kind == EuResolved::Imuli) {
            const uint32_t a = isrc0(0);
            uint64_t product;
            if (f.kind == EuResolved::Imul) {
                const uint32_t b = operand(f.src[1], 0);
                product = f.isSigned ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) : uint64_t(a) * uint64_t(b);
            } else {
                product = f.isSigned ? uint64_t(int64_t(int32_t(a)) * int64_t(f.imm)) : uint64_t(a) * uint32_t(f.imm);
            }
            put(f.dst, uint32_t(product));
            wrote(0, uint32_t(product));
            put(f.dst + 1, uint32_t(product >> 32));
            wrote(1, uint32_t(product >> 32));
            continue;
        }
        uint32_t carry = 0;
        for (uint32_t step = 0; step < f.steps; ++step) {
            const uint32_t result = stepResult(f, operand, step, carry);
            if (f.toPredicate)
                p[(f.dst - kPredicateBase + step) * W + l] = result != 0;
            else if (f.toForward) {
                // A forwarding register does not advance with the repeat.
                if (f.dst) L.forward[f.dst * W + l] = result;
            } else
                put(f.dst + step, result);
            wrote(step, result);
        }
    }
}

// The sources a step kind reads (kindResult reads no other).
constexpr uint32_t stepKindSources(EuResolved::Kind k) {
    using R = EuResolved;
    switch (k) {
    case R::Movimm: return 0;
    case R::Fmov:
    case R::Fxtfp:
    case R::Fptfx:
    case R::Iaddi:
    case R::Shli:
    case R::Mov:
    case R::Icmpi:
    case R::Andi:
    case R::Ori:
    case R::Xori:
    case R::Shri:
    case R::Rcp:
    case R::Round:
    case R::Transcendental: return 1;
    case R::Sel:
    case R::Fmad:
    case R::Fma: return 3;
    default: return 2;
    }
}

#if defined(__SSE2__)
// Four predicate bytes (or guard bytes) as four words.
inline __m128i widenBytes(const uint8_t* p) {
    int32_t four;
    std::memcpy(&four, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = _mm_cvtsi32_si128(four);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(x, zero), zero);
}
#endif

// A predicate row as words (1 where set) in `row`, four lanes at a time
// over a fixed width (a byte loop stores word by word, as a word store
// could change the next byte).
template <uint32_t FW>
inline __attribute__((always_inline)) void predicateRow(const uint8_t* pr, uint32_t* row, uint32_t w) {
#if defined(__SSE2__)
    if constexpr (FW >= 4 && FW % 4 == 0) {
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
        for (uint32_t l = 0; l < FW; l += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + l),
                             _mm_andnot_si128(_mm_cmpeq_epi32(widenBytes(pr + l), zero), one));
        return;
    }
#endif
    for (uint32_t l = 0; l < w; ++l) row[l] = pr[l] ? 1u : 0u;
}

// Whether rows of FW lanes go four lanes at a time (guardedRow,
// guardedPredicates, selectRows).
template <uint32_t FW>
inline constexpr bool kGuardedRows =
#if defined(__SSE2__)
    FW >= 4 && FW % 4 == 0;
#else
    false;
#endif

// The lanes whose guard byte (`pm`) differs from `pneg` keep `res` in `d`
// (unless null) and in `wr`, the others keep their own words: whole rows
// four lanes at a time, where a lane loop stores word by word under a
// branch.
template <uint32_t FW>
inline __attribute__((always_inline)) void guardedRow(const uint8_t* pm, uint8_t pneg, const uint32_t* res, uint32_t* d,
                                                      uint32_t* wr) {
#if defined(__SSE2__)
    const __m128i neg = _mm_set1_epi32(pneg);
    for (uint32_t l = 0; l < FW; l += 4) {
        // Lanes equal to pneg keep their own.
        const __m128i own = _mm_cmpeq_epi32(widenBytes(pm + l), neg);
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(res + l));
        const __m128i taken = _mm_andnot_si128(own, r);
        if (d) {
            __m128i* const dp = reinterpret_cast<__m128i*>(d + l);
            _mm_storeu_si128(dp, _mm_or_si128(taken, _mm_and_si128(own, _mm_loadu_si128(dp))));
        }
        __m128i* const wp = reinterpret_cast<__m128i*>(wr + l);
        _mm_storeu_si128(wp, _mm_or_si128(taken, _mm_and_si128(own, _mm_loadu_si128(wp))));
    }
#else
    (void)pm, (void)pneg, (void)res, (void)d, (void)wr;
#endif
}

// A predicate row `d` takes whether each result is set in the lanes whose
// guard byte is set, four lanes at a time; the others keep their bytes.
template <uint32_t FW>
inline __attribute__((always_inline)) void guardedPredicates(const uint8_t* guard, const uint32_t* res, uint8_t* d) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
    for (uint32_t l = 0; l < FW; l += 4) {
        const __m128i own = _mm_cmpeq_epi32(widenBytes(guard + l), zero);
        const __m128i clear = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(res + l)), zero);
        const __m128i words =
            _mm_or_si128(_mm_and_si128(own, widenBytes(d + l)), _mm_andnot_si128(own, _mm_andnot_si128(clear, one)));
        // Words of 0 to 255 packed back into bytes unchanged.
        const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(words, zero), zero));
        std::memcpy(d + l, &four, 4);
    }
#else
    (void)guard, (void)res, (void)d;
#endif
}

// A select over whole rows four lanes at a time: a where the selector c is
// set (clear, negated), b elsewhere; the lane loop goes word by word under
// a branch.
template <uint32_t FW>
inline __attribute__((always_inline)) void selectRows(const uint32_t* a, const uint32_t* b, const uint32_t* c,
                                                      bool negated, uint32_t* res) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), flip = negated ? _mm_setzero_si128() : _mm_set1_epi32(-1);
    for (uint32_t l = 0; l < FW; l += 4) {
        const __m128i clear = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + l)), zero);
        const __m128i takeA = _mm_xor_si128(clear, flip);
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + l));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + l));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(res + l),
                         _mm_or_si128(_mm_and_si128(takeA, va), _mm_andnot_si128(takeA, vb)));
    }
#else
    (void)a, (void)b, (void)c, (void)negated, (void)res;
#endif
}

// Row `row` (W words) holding what operand o reads at `step` in each lane:
// a register row itself, or the constant, value or predicate written into
// `row`.
template <uint32_t W>
inline __attribute__((always_inline)) const uint32_t* operandRow(const EuOperand& o, uint32_t step, const LaneFile& L,
                                                                 const EuGroupSetup& g, uint32_t* row) {
    switch (o.kind) {
    case EuOperand::Register: return L.r + (o.index + step) * W;
    case EuOperand::Held: return L.r + o.index * W;
    case EuOperand::Forwarded: return L.written + (step & 3) * W;
    case EuOperand::Predicate: predicateRow<W>(L.p + o.index * W, row, W); return row;
    case EuOperand::Constant:
    case EuOperand::HeldConstant: {
        const uint64_t index = uint64_t(o.index) + (o.kind == EuOperand::Constant ? step : 0);
        const uint32_t v = index < g.constantCount ? g.constants[index] : 0;
        for (uint32_t l = 0; l < W; ++l) row[l] = v;
        return row;
    }
    case EuOperand::IndexedConstant: indexedConstantRow(g, L.r + o.index * W, row, W); return row;
    default:
        for (uint32_t l = 0; l < W; ++l) row[l] = o.index;
        return row;
    }
}

// Step kind K over a fixed number of lanes, step by step, each step over
// every lane with its sources as rows: laneResolved's results, since every
// lane reads and writes only its own registers, its guard is read once
// before the first step, and each step's writes go before the next step's
// reads as in one lane.
template <uint32_t W, EuResolved::Kind K>
void laneKindSteps(const EuResolved& f, const LaneFile& L, const EuGroupSetup& g) {
    constexpr uint32_t kSources = stepKindSources(K);
    const bool predicated = f.predicate || f.predicateNegated;
    const uint8_t* const pm = L.p + f.predicate * W;
    const uint8_t pneg = f.predicateNegated ? 1 : 0;
    bool on[W];
    for (uint32_t l = 0; l < W; ++l) on[l] = !predicated || pm[l] != pneg;
    uint32_t rows[3][W], res[W], carry[W] = {};
    for (uint32_t step = 0; step < f.steps; ++step) {
        const uint32_t* src[3] = {nullptr, nullptr, nullptr};
        for (uint32_t k = 0; k < kSources; ++k) src[k] = operandRow<W>(f.src[k], step, L, g, rows[k]);
        // Lanes whose guard is clear compute too (nothing but their carry
        // depends on it) and keep nothing.
        for (uint32_t l = 0; l < W; ++l) {
            const auto source = [&](int k, uint32_t) __attribute__((always_inline)) { return src[k][l]; };
            res[l] = kindResult<K>(f, source, step, carry[l]);
        }
        uint32_t* const wr = L.written + (step & 3) * W;
        if (f.toPredicate) {
            uint8_t* const d = L.p + (f.dst - kPredicateBase + step) * W;
            if constexpr (kGuardedRows<W>) {
                uint8_t guard[W];
                for (uint32_t l = 0; l < W; ++l) guard[l] = on[l] ? 1 : 0;
                guardedPredicates<W>(guard, res, d);
                guardedRow<W>(guard, 0, res, nullptr, wr);
            } else {
                for (uint32_t l = 0; l < W; ++l)
                    if (on[l]) d[l] = res[l] != 0, wr[l] = res[l];
            }
        } else if (f.toForward) {
            // A forwarding register does not advance with the repeat; VOID
            // keeps nothing but what the next instruction reads.
            uint32_t* const d = f.dst ? L.forward + f.dst * W : nullptr;
            for (uint32_t l = 0; l < W; ++l) {
                if (!on[l]) continue;
                if (d) d[l] = res[l];
                wr[l] = res[l];
            }
        } else {
            uint32_t* const d = L.r + (f.dst + step) * W;
            if constexpr (kGuardedRows<W>) {
                uint8_t guard[W];
                for (uint32_t l = 0; l < W; ++l) guard[l] = on[l] ? 1 : 0;
                guardedRow<W>(guard, 0, res, d, wr);
            } else {
                for (uint32_t l = 0; l < W; ++l)
                    if (on[l]) wr[l] = d[l] = res[l];
            }
        }
    }
}

// The wide multiplies over a fixed number of lanes, as laneResolved runs
// them lane by lane.
template <uint32_t W>
void laneWideProducts(const EuResolved& f, const LaneFile& L, const EuGroupSetup& g) {
    const bool predicated = f.predicate || f.predicateNegated;
    const uint8_t* const pm = L.p + f.predicate * W;
    const uint8_t pneg = f.predicateNegated ? 1 : 0;
    uint32_t rows[2][W];
    const uint32_t* const a = operandRow<W>(f.src[0], 0, L, g, rows[0]);
    const uint32_t* const b = f.kind == EuResolved::Imul ? operandRow<W>(f.src[1], 0, L, g, rows[1]) : nullptr;
    uint64_t product[W];
    for (uint32_t l = 0; l < W; ++l) {
        const uint32_t x = f.shift >= 0 ? a[l] << f.shift : a[l] >> -f.shift;
        if (b)
            product[l] =
                f.isSigned ? uint64_t(int64_t(int32_t(x)) * int64_t(int32_t(b[l]))) : uint64_t(x) * uint64_t(b[l]);
        else
            product[l] = f.isSigned ? uint64_t(int64_t(int32_t(x)) * int64_t(f.imm)) : uint64_t(x) * uint32_t(f.imm);
    }
    uint32_t* const low = L.r + f.dst * W;
    uint32_t* const high = L.r + (f.dst + 1) * W;
    for (uint32_t l = 0; l < W; ++l) {
        if (predicated && pm[l] == pneg) continue;
        L.written[l] = low[l] = uint32_t(product[l]);
        L.written[W + l] = high[l] = uint32_t(product[l] >> 32);
    }
}

// The double forms and the conversions to and from doubles (K) over a fixed
// number of lanes, step by step, each step's sources as rows of their low
// and high words: laneResolved's results, since every lane reads and
// writes only its own registers, its guard is read once before the first
// step, and a step's words are written once every lane's are made.
#if defined(__x86_64__) && defined(__GNUC__)
// Fused multiply-adds of n doubles (n even) by the instruction: correctly
// rounded as std::fma is, which without it calls the library once a lane.
__attribute__((target("fma"))) void fusedMultiplyAdds(const double* a, const double* b, const double* c, double* out,
                                                      uint32_t n) {
    for (uint32_t l = 0; l < n; l += 2)
        _mm_storeu_pd(out + l, _mm_fmadd_pd(_mm_loadu_pd(a + l), _mm_loadu_pd(b + l), _mm_loadu_pd(c + l)));
}

bool hostFusedMultiplyAdd() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}
#endif

template <uint32_t W, EuResolved::Kind K>
void laneDoubleSteps(const EuResolved& f, const LaneFile& L, const EuGroupSetup& g) {
    using R = EuResolved;
    static_assert(W % 4 == 0, "the lanes of whole quads");
    constexpr bool kDoubleIn = K != R::Fptdp && K != R::Fxtdp;
    constexpr bool kDoubleOut = K != R::Dptfp && K != R::Dptfx && K != R::Dcmp;
    constexpr uint32_t kSources = K == R::Dfma                                                                   ? 3
                                  : K == R::Dadd || K == R::Dmul || K == R::Dmax || K == R::Dmin || K == R::Dcmp ? 2
                                                                                                                 : 1;
    const bool predicated = f.predicate || f.predicateNegated;
    const uint8_t* const pm = L.p + f.predicate * W;
    const uint8_t pneg = f.predicateNegated ? 1 : 0;
    uint32_t rows[kSources][2][W], lo[W], hi[W];
    double x[kSources][W], v[W];
    // Word k of the step's results: into its register (or forwarding
    // register) and what IFWD reads, in the lanes the guard lets through.
    const auto store = [&](uint32_t k, const uint32_t* from) {
        uint32_t* const d = !f.toForward ? L.r + (f.dst + k) * W : f.dst ? L.forward + f.dst * W : nullptr;
        uint32_t* const wr = L.written + (k & 3) * W;
        if (predicated) {
            if constexpr (kGuardedRows<W>) {
                guardedRow<W>(pm, pneg, from, d, wr);
            } else {
                for (uint32_t l = 0; l < W; ++l) {
                    if (pm[l] == pneg) continue;
                    if (d) d[l] = from[l];
                    wr[l] = from[l];
                }
            }
            return;
        }
        if (d) std::memcpy(d, from, 4 * W);
        std::memcpy(wr, from, 4 * W);
    };
    // Source k's doubles from the rows of its low and high words: its
    // absolute value clears the sign of the high word, a negation flips it.
    const auto widen = [&](uint32_t k, const uint32_t* a, const uint32_t* b) {
        const uint32_t keep = f.src[k].keep, negate = f.src[k].negate;
#if defined(__SSE2__)
        const __m128i km = _mm_set1_epi32(int32_t(keep)), nm = _mm_set1_epi32(int32_t(negate));
        for (uint32_t l = 0; l < W; l += 4) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + l));
            const __m128i high =
                _mm_xor_si128(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + l)), km), nm);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x[k] + l), _mm_unpacklo_epi32(low, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x[k] + l + 2), _mm_unpackhi_epi32(low, high));
        }
#else
        for (uint32_t l = 0; l < W; ++l) {
            const uint64_t bits = uint64_t((b[l] & keep) ^ negate) << 32 | a[l];
            std::memcpy(&x[k][l], &bits, 8);
        }
#endif
    };
    // The results' low and high words as rows.
    const auto narrow = [&] {
#if defined(__SSE2__)
        for (uint32_t l = 0; l < W; l += 4) {
            const __m128i p = _mm_shuffle_epi32(_mm_castpd_si128(_mm_loadu_pd(v + l)), _MM_SHUFFLE(3, 1, 2, 0));
            const __m128i q = _mm_shuffle_epi32(_mm_castpd_si128(_mm_loadu_pd(v + l + 2)), _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + l), _mm_unpacklo_epi64(p, q));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + l), _mm_unpackhi_epi64(p, q));
        }
#else
        for (uint32_t l = 0; l < W; ++l) {
            uint64_t bits;
            std::memcpy(&bits, &v[l], 8);
            lo[l] = uint32_t(bits);
            hi[l] = uint32_t(bits >> 32);
        }
#endif
    };
    const auto saturate = [&] {
        if (f.sat)
            for (uint32_t l = 0; l < W; ++l) v[l] = std::fmin(std::fmax(v[l], 0.0), 1.0);
    };
    for (uint32_t step = 0; step < f.steps; ++step) {
        const uint32_t* word[kSources];
        for (uint32_t k = 0; k < kSources; ++k) {
            if constexpr (kDoubleIn) {
                widen(k, operandRow<W>(f.src[k], 2 * step, L, g, rows[k][0]),
                      operandRow<W>(f.src[k], 2 * step + 1, L, g, rows[k][1]));
            } else {
                word[k] = operandRow<W>(f.src[k], step, L, g, rows[k][0]);
            }
        }
        if constexpr (K == R::Dadd) {
            for (uint32_t l = 0; l < W; ++l) v[l] = x[0][l] + x[1][l];
        } else if constexpr (K == R::Dmul) {
            for (uint32_t l = 0; l < W; ++l) v[l] = x[0][l] * x[1][l];
        } else if constexpr (K == R::Dmax) {
            for (uint32_t l = 0; l < W; ++l) v[l] = std::fmax(x[0][l], x[1][l]);
        } else if constexpr (K == R::Dmin) {
            for (uint32_t l = 0; l < W; ++l) v[l] = std::fmin(x[0][l], x[1][l]);
        } else if constexpr (K == R::Dfma) {
#if defined(__x86_64__) && defined(__GNUC__)
            if (hostFusedMultiplyAdd()) {
                fusedMultiplyAdds(x[0], x[1], x[2], v, W);
            } else
#endif
            {
                for (uint32_t l = 0; l < W; ++l) v[l] = std::fma(x[0][l], x[1][l], x[2][l]);
            }
        } else if constexpr (K == R::Dround) {
            switch (f.imm) {
            case 0:
                for (uint32_t l = 0; l < W; ++l) v[l] = std::nearbyint(x[0][l]);
                break;
            case 1:
                for (uint32_t l = 0; l < W; ++l) v[l] = std::trunc(x[0][l]);
                break;
            case 2:
                for (uint32_t l = 0; l < W; ++l) v[l] = std::ceil(x[0][l]);
                break;
            default:
                for (uint32_t l = 0; l < W; ++l) v[l] = std::floor(x[0][l]);
                break;
            }
        } else if constexpr (K == R::Fptdp) {
            for (uint32_t l = 0; l < W; ++l) v[l] = double(asFloat(word[0][l] ^ f.src[0].negate));
        } else if constexpr (K == R::Fxtdp) {
            const uint32_t width = uint32_t(f.imm) & 0xFF, fraction = uint32_t(f.imm) >> 8 & 0xFF;
            for (uint32_t l = 0; l < W; ++l) {
                const double e = fixedValue(word[0][l], width, fraction, f.isSigned);
                v[l] = f.cmp ? -e : e;
            }
        } else if constexpr (K == R::Dptfp) {
            for (uint32_t l = 0; l < W; ++l) v[l] = x[0][l];
            saturate();
            for (uint32_t l = 0; l < W; ++l) lo[l] = asBits(float(v[l]));
        } else if constexpr (K == R::Dptfx) {
            const uint32_t width = uint32_t(f.imm) & 0xFF, fraction = uint32_t(f.imm) >> 8 & 0xFF;
            const uint32_t mode = uint32_t(f.imm) >> 16 & 0xFF;
            for (uint32_t l = 0; l < W; ++l) lo[l] = fixedBits(x[0][l], width, fraction, f.isSigned, mode, false);
        } else {
            static_assert(K == R::Dcmp, "the double forms");
            for (uint32_t l = 0; l < W; ++l) lo[l] = compareDouble(f.cmp, x[0][l], x[1][l]) ? kTrue : 0;
        }
        if constexpr (kDoubleOut) {
            // FXTDP has no saturation.
            if constexpr (K != R::Fxtdp) saturate();
            narrow();
            store(2 * step, lo);
            store(2 * step + 1, hi);
        } else {
            store(step, lo);
        }
    }
}

// The resolved forms laneRows has no loop of its own for, over a fixed
// number of lanes (FW 4 or 16); false (nothing done) for another width or a
// form that runs lane by lane.
template <uint32_t FW>
inline bool laneKindRows(const EuResolved& f, const LaneFile& L, const EuGroupSetup& g) {
    if constexpr (FW < 2) {
        return false;
    } else {
        switch (f.kind) {
#define EU_KIND_ROWS_CASE(k) \
    case EuResolved::k: laneKindSteps<FW, EuResolved::k>(f, L, g); return true;
            EU_STEP_KINDS(EU_KIND_ROWS_CASE)
#undef EU_KIND_ROWS_CASE
        case EuResolved::Imul:
        case EuResolved::Imuli: laneWideProducts<FW>(f, L, g); return true;
#define EU_DOUBLE_ROWS_CASE(k) \
    case EuResolved::k: laneDoubleSteps<FW, EuResolved::k>(f, L, g); return true;
            EU_DOUBLE_ROWS_CASE(Dadd)
            EU_DOUBLE_ROWS_CASE(Dmul)
            EU_DOUBLE_ROWS_CASE(Dmax)
            EU_DOUBLE_ROWS_CASE(Dmin)
            EU_DOUBLE_ROWS_CASE(Dfma)
            EU_DOUBLE_ROWS_CASE(Dcmp)
            EU_DOUBLE_ROWS_CASE(Dptfp)
            EU_DOUBLE_ROWS_CASE(Fptdp)
            EU_DOUBLE_ROWS_CASE(Dround)
            EU_DOUBLE_ROWS_CASE(Dptfx)
            EU_DOUBLE_ROWS_CASE(Fxtdp)
#undef EU_DOUBLE_ROWS_CASE
        default: return false;
        }
    }
}

#if defined(__SSE2__)
// A select on a predicate between two register rows (each a register a step
// or held), guarded or not, four lanes at a time with the predicate's and
// the guard's bytes widened in place: what the row loops below give, each
// step's words written before the next step reads.
template <uint32_t FW>
inline void selectsOnPredicate(const EuResolved& f, const LaneFile& L) {
    const __m128i zero = _mm_setzero_si128(), flip = f.negateSelector ? zero : _mm_set1_epi32(-1);
    const bool predicated = f.predicate || f.predicateNegated;
    const __m128i neg = _mm_set1_epi32(f.predicateNegated ? 1 : 0);
    const uint8_t* const pm = L.p + f.predicate * FW;
    const uint8_t* const selector = L.p + f.src[2].index * FW;
    const uint32_t advanceA = f.src[0].kind == EuOperand::Register ? 1 : 0;
    const uint32_t advanceB = f.src[1].kind == EuOperand::Register ? 1 : 0;
    for (uint32_t step = 0; step < f.steps; ++step) {
        const uint32_t* const a = L.r + (f.src[0].index + step * advanceA) * FW;
        const uint32_t* const b = L.r + (f.src[1].index + step * advanceB) * FW;
        uint32_t* const d = L.r + (f.dst + step) * FW;
        uint32_t* const wr = L.written + (step & 3) * FW;
        for (uint32_t l = 0; l < FW; l += 4) {
            const __m128i takeA = _mm_xor_si128(_mm_cmpeq_epi32(widenBytes(selector + l), zero), flip);
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + l));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + l));
            const __m128i res = _mm_or_si128(_mm_and_si128(takeA, va), _mm_andnot_si128(takeA, vb));
            __m128i* const dp = reinterpret_cast<__m128i*>(d + l);
            __m128i* const wp = reinterpret_cast<__m128i*>(wr + l);
            if (!predicated) {
                _mm_storeu_si128(dp, res);
                _mm_storeu_si128(wp, res);
                continue;
            }
            // Lanes whose guard equals the negation keep their own words.
            const __m128i own = _mm_cmpeq_epi32(widenBytes(pm + l), neg);
            const __m128i taken = _mm_andnot_si128(own, res);
            _mm_storeu_si128(dp, _mm_or_si128(taken, _mm_and_si128(own, _mm_loadu_si128(dp))));
            _mm_storeu_si128(wp, _mm_or_si128(taken, _mm_and_si128(own, _mm_loadu_si128(wp))));
        }
    }
}
#endif

// The commoner resolved forms over many lanes, step by step, each step
// over every lane in a loop of its own with the sources as rows (a register
// row, or a row of the constant, value or predicate it reads); false (nothing
// done) for the forms laneResolved runs lane by lane. The same results:
// each lane reads its own registers, and a step's writes go before the
// next step's reads as in one lane.
template <uint32_t FW>
inline bool laneRows(const EuResolved& f, const LaneFile& L, const EuGroupSetup& g, uint32_t* scratch) {
    const bool predicated = f.predicate || f.predicateNegated;
#if defined(__SSE2__)
    if constexpr (kGuardedRows<FW>) {
        const auto rowSource = [](const EuOperand& o) {
            return o.kind == EuOperand::Register || o.kind == EuOperand::Held;
        };
        if (f.kind == EuResolved::Sel && !f.toPredicate && !f.toForward && !f.shift &&
            f.src[2].kind == EuOperand::Predicate && rowSource(f.src[0]) && rowSource(f.src[1]) &&
            (f.src[0].keep & f.src[1].keep & f.src[2].keep) == ~0u) {
            selectsOnPredicate<FW>(f, L);
            return true;
        }
        if (f.kind == EuResolved::Mov && !f.toPredicate && !f.toForward && !f.shift &&
            (f.src[0].kind == EuOperand::Register || f.src[0].kind == EuOperand::Value) && f.src[0].keep == ~0u) {
            // A move of registers or of a value (what a private store takes
            // from the move paired with it): each step's row straight into
            // its destination and written row, step after step.
            const uint8_t* const guard = L.p + f.predicate * FW;
            const uint8_t own = f.predicateNegated ? 1 : 0;
            const bool value = f.src[0].kind == EuOperand::Value;
            uint32_t values[FW];
            for (uint32_t l = 0; l < FW && value; ++l) values[l] = f.src[0].index;
            for (uint32_t step = 0; step < f.steps; ++step) {
                const uint32_t* const a = value ? values : L.r + (f.src[0].index + step) * FW;
                uint32_t* const d = L.r + (f.dst + step) * FW;
                uint32_t* const wr = L.written + (step & 3) * FW;
                if (predicated) {
                    guardedRow<FW>(guard, own, a, d, wr);
                    continue;
                }
                for (uint32_t l = 0; l < FW; ++l) wr[l] = d[l] = a[l];
            }
            return true;
        }
    }
#endif
    uint32_t sources;
    switch (f.kind) {
    case EuResolved::Movimm: sources = 0; break;
    case EuResolved::Mov:
    case EuResolved::Fmov:
    case EuResolved::Rcp:
    case EuResolved::Iaddi:
    case EuResolved::Shli:
    case EuResolved::Shri:
    case EuResolved::Icmpi:
    case EuResolved::Andi:
    case EuResolved::Ori:
    case EuResolved::Xori: sources = 1; break;
    case EuResolved::Fadd:
    case EuResolved::Fmul:
    case EuResolved::Fmax:
    case EuResolved::Fmin:
    case EuResolved::Fcmp:
    case EuResolved::Iadd:
    case EuResolved::Icmp:
    case EuResolved::And:
    case EuResolved::Or:
    case EuResolved::Xor:
    case EuResolved::Shl:
    case EuResolved::Shr:
    case EuResolved::Imax:
    case EuResolved::Imin: sources = 2; break;
    case EuResolved::Fmad:
    case EuResolved::Fma:
    case EuResolved::Sel: sources = 3; break;
    default: return laneKindRows<FW>(f, L, g);
    }
    // An instruction that writes predicates under a predicate reads its
    // guard once, before its first step.
    if (predicated && f.toPredicate) return laneKindRows<FW>(f, L, g);
    const uint32_t W = FW ? FW : L.w;
    // A fixed width keeps the step's results in a row of its own, which no
    // register row aliases.
    uint32_t fixedRow[FW ? FW : 1];
    uint32_t* const res = FW ? fixedRow : scratch + 3 * W;
    const uint8_t* const pm = L.p + f.predicate * W;
    const uint8_t pneg = f.predicateNegated ? 1 : 0;
    const bool masked = (f.src[0].keep & f.src[1].keep & f.src[2].keep) != ~0u;
    for (uint32_t step = 0; step < f.steps; ++step) {
        const uint32_t* src[3] = {nullptr, nullptr, nullptr};
        for (uint32_t k = 0; k < sources; ++k) {
            const EuOperand& o = f.src[k];
            uint32_t* row = scratch + k * W;
            switch (o.kind) {
            case EuOperand::Register: src[k] = L.r + (o.index + step) * W; continue;
            case EuOperand::Held: src[k] = L.r + o.index * W; continue;
            // The step's results are written below, after every lane's
            // sources are read.
            case EuOperand::Forwarded: src[k] = L.written + (step & 3) * W; continue;
            case EuOperand::Predicate: predicateRow<FW>(L.p + o.index * W, row, W); break;
            case EuOperand::Constant:
            case EuOperand::HeldConstant: {
                const uint64_t index = uint64_t(o.index) + (o.kind == EuOperand::Constant ? step : 0);
                const uint32_t v = index < g.constantCount ? g.constants[index] : 0;
                for (uint32_t l = 0; l < W; ++l) row[l] = v;
                break;
            }
            case EuOperand::IndexedConstant: indexedConstantRow(g, L.r + o.index * W, row, W); break;
            default:
                for (uint32_t l = 0; l < W; ++l) row[l] = o.index;
                break;
            }
            src[k] = row;
        }
        // An absolute float source with its sign bit cleared, in its row.
        for (uint32_t k = 0; k < sources && masked; ++k) {
            const uint32_t keep = f.src[k].keep;
            if (keep == ~0u) continue;
            uint32_t* row = scratch + k * W;
            const uint32_t* from = src[k];
            for (uint32_t l = 0; l < W; ++l) row[l] = from[l] & keep;
            src[k] = row;
        }
        // Source 0 of the integer forms, shifted.
        if (f.shift) {
            uint32_t* row = scratch;
            const uint32_t* a = src[0];
            if (f.shift > 0)
                for (uint32_t l = 0; l < W; ++l) row[l] = a[l] << f.shift;
            else
                for (uint32_t l = 0; l < W; ++l) row[l] = a[l] >> -f.shift;
            src[0] = row;
        }
        const uint32_t* const a = src[0];
        const uint32_t* const b = src[1];
        const uint32_t* const c = src[2];
        const uint32_t na = f.src[0].negate, nb = f.src[1].negate, nc = f.src[2].negate;
        const uint32_t imm = uint32_t(f.imm);
        const bool flush = f.flush;
        const auto fl = [flush](uint32_t v, uint32_t n) { return asFloat((flush ? denormalFlushed(v) : v) ^ n); };
        bool floatResult = false;
        switch (f.kind) {
        case EuResolved::Movimm:
            for (uint32_t l = 0; l < W; ++l) res[l] = imm;
            break;
        case EuResolved::Mov:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l];
            break;
        case EuResolved::Fmov:
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(fl(a[l], na));
            floatResult = true;
            break;
        case EuResolved::Rcp:
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(1.0f / fl(a[l], na));
            floatResult = true;
            break;
        case EuResolved::Fadd:
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(fl(a[l], na) + fl(b[l], nb));
            floatResult = true;
            break;
        case EuResolved::Fmul:
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(fl(a[l], na) * fl(b[l], nb));
            floatResult = true;
            break;
        case EuResolved::Fmax:
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(floatMax(fl(a[l], na), fl(b[l], nb)));
            floatResult = true;
            break;
        case EuResolved::Fmin:
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(floatMin(fl(a[l], na), fl(b[l], nb)));
            floatResult = true;
            break;
        case EuResolved::Fmad:
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(fl(a[l], na) * fl(b[l], nb) + fl(c[l], nc));
            floatResult = true;
            break;
        case EuResolved::Fma:
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(std::fma(fl(a[l], na), fl(b[l], nb), fl(c[l], nc)));
            floatResult = true;
            break;
        case EuResolved::Fcmp:
            for (uint32_t l = 0; l < W; ++l)
                res[l] = compareDouble(f.cmp, double(fl(a[l], na)), double(fl(b[l], nb))) ? kTrue : 0;
            break;
        case EuResolved::Sel:
            if constexpr (kGuardedRows<FW>) {
                selectRows<FW>(a, b, c, f.negateSelector, res);
                break;
            }
            for (uint32_t l = 0; l < W; ++l) res[l] = ((c[l] != 0) != f.negateSelector) ? a[l] : b[l];
            break;
        case EuResolved::Iadd:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] + b[l];
            break;
        case EuResolved::Iaddi:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] + imm;
            break;
        case EuResolved::Shli:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] << imm;
            break;
        case EuResolved::Shri:
            if (f.isSigned)
                for (uint32_t l = 0; l < W; ++l) res[l] = uint32_t(int32_t(a[l]) >> imm);
            else
                for (uint32_t l = 0; l < W; ++l) res[l] = a[l] >> imm;
            break;
        case EuResolved::Icmpi:
            if (f.isSigned)
                for (uint32_t l = 0; l < W; ++l) res[l] = compareInt(f.cmp, int32_t(a[l]), f.imm) ? kTrue : 0;
            else
                for (uint32_t l = 0; l < W; ++l) res[l] = compareInt(f.cmp, a[l], imm) ? kTrue : 0;
            break;
        case EuResolved::Icmp:
            if (f.isSigned)
                for (uint32_t l = 0; l < W; ++l) res[l] = compareInt(f.cmp, int32_t(a[l]), int32_t(b[l])) ? kTrue : 0;
            else
                for (uint32_t l = 0; l < W; ++l) res[l] = compareInt(f.cmp, a[l], b[l]) ? kTrue : 0;
            break;
        case EuResolved::And:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] & b[l];
            break;
        case EuResolved::Or:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] | b[l];
            break;
        case EuResolved::Xor:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] ^ b[l];
            break;
        case EuResolved::Andi:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] & imm;
            break;
        case EuResolved::Ori:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] | imm;
            break;
        case EuResolved::Xori:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] ^ imm;
            break;
        case EuResolved::Shl:
            for (uint32_t l = 0; l < W; ++l) res[l] = a[l] << (b[l] & 31);
            break;
        case EuResolved::Shr:
            if (f.isSigned)
                for (uint32_t l = 0; l < W; ++l) res[l] = uint32_t(int32_t(a[l]) >> (b[l] & 31));
            else
                for (uint32_t l = 0; l < W; ++l) res[l] = a[l] >> (b[l] & 31);
            break;
        case EuResolved::Imax:
            if (f.isSigned)
                for (uint32_t l = 0; l < W; ++l) res[l] = uint32_t(std::max(int32_t(a[l]), int32_t(b[l])));
            else
                for (uint32_t l = 0; l < W; ++l) res[l] = std::max(a[l], b[l]);
            break;
        default:  // Imin
            if (f.isSigned)
                for (uint32_t l = 0; l < W; ++l) res[l] = uint32_t(std::min(int32_t(a[l]), int32_t(b[l])));
            else
                for (uint32_t l = 0; l < W; ++l) res[l] = std::min(a[l], b[l]);
            break;
        }
        if (floatResult && f.sat)
            for (uint32_t l = 0; l < W; ++l) res[l] = asBits(saturated(asFloat(res[l])));
        uint32_t* const wr = L.written + (step & 3) * W;
        if (f.toPredicate) {
            uint8_t* const d = L.p + (f.dst - kPredicateBase + step) * W;
            for (uint32_t l = 0; l < W; ++l) {
                d[l] = res[l] != 0;
                wr[l] = res[l];
            }
        } else if (f.toForward && !f.dst) {
            // VOID keeps nothing but what the next instruction reads.
            if constexpr (kGuardedRows<FW>) {
                if (predicated) {
                    guardedRow<FW>(pm, pneg, res, nullptr, wr);
                    continue;
                }
            }
            for (uint32_t l = 0; l < W; ++l)
                if (!predicated || pm[l] != pneg) wr[l] = res[l];
        } else {
            // A forwarding register does not advance with the repeat.
            uint32_t* const d = f.toForward ? L.forward + f.dst * W : L.r + (f.dst + step) * W;
            if (!predicated) {
                for (uint32_t l = 0; l < W; ++l) wr[l] = d[l] = res[l];
            } else if constexpr (kGuardedRows<FW>) {
                guardedRow<FW>(pm, pneg, res, d, wr);
            } else {
                for (uint32_t l = 0; l < W; ++l)
                    if (pm[l] != pneg) wr[l] = d[l] = res[l];
            }
        }
    }
    return true;
}

// The lanes' own values a run reads: each lane's local id (component d of
// lane l at localId[d * w + l]) and whether it is a quad's helper (null:
// none is).
struct LaneIds {
    const uint32_t* localId;
    const uint8_t* helper;
};

// The words of a straight run over the lanes of L, one word after another,
// each over every lane: the fast forms in loops of their own, the other
// resolved forms as laneResolved runs them.
template <uint32_t FW>
void laneWords(const EuProgram::Run* ops, const EuProgram::Slot* slots, uint32_t words, const LaneFile& L,
               const EuGroupSetup& g, const LaneIds& ids, uint32_t* scratch = nullptr) {
    using Fast = EuProgram::Slot::Fast;
    const uint32_t W = FW ? FW : L.w;
    uint32_t* const r = L.r;
    uint32_t* const written = L.written;
    for (uint32_t k = 0; k < words; ++k) {
        const EuProgram::Run& s = ops[k];
        uint32_t* const d = r + s.dst * W;
        const uint32_t* const a = r + s.a * W;
        const uint32_t* const b = r + s.b * W;
        switch (s.fast) {
        case Fast::Iadd:
            for (uint32_t l = 0; l < W; ++l) written[l] = d[l] = a[l] + b[l];
            continue;
        case Fast::Iaddi:
            for (uint32_t l = 0; l < W; ++l) written[l] = d[l] = a[l] + uint32_t(s.imm);
            continue;
        case Fast::Fadd:
            for (uint32_t l = 0; l < W; ++l) written[l] = d[l] = asBits(asFloat(a[l]) + asFloat(b[l]));
            continue;
        case Fast::Fmul:
            for (uint32_t l = 0; l < W; ++l) written[l] = d[l] = asBits(asFloat(a[l]) * asFloat(b[l]));
            continue;
        case Fast::Mov:
            for (uint32_t l = 0; l < W; ++l) written[l] = d[l] = a[l];
            continue;
        case Fast::Movimm:
            for (uint32_t l = 0; l < W; ++l) written[l] = d[l] = uint32_t(s.imm);
            continue;
        case Fast::Shli:
            for (uint32_t l = 0; l < W; ++l) written[l] = d[l] = a[l] << s.imm;
            continue;
        case Fast::Icmpi:
            // s.cmp holds the outcomes that pass: bit 0 less, 1 equal, 2 greater.
            for (uint32_t l = 0; l < W; ++l) {
                const uint32_t v = a[l];
                const uint32_t order = s.isSigned ? uint32_t(int32_t(v) >= s.imm) + uint32_t(int32_t(v) > s.imm)
                                                  : uint32_t(v >= uint32_t(s.imm)) + uint32_t(v > uint32_t(s.imm));
                written[l] = d[l] = (s.cmp >> order & 1) ? kTrue : 0;
            }
            continue;
        case Fast::Ldu:
        case Fast::Stu: {
            const EuBuffer* buffer = uint32_t(s.imm) < g.uavCount ? &g.uavs[s.imm] : nullptr;
            if (buffer && !buffer->bytes) buffer = nullptr;
            if (s.fast == Fast::Stu) {
                for (uint32_t l = 0; l < W; ++l)
                    if (buffer && uint64_t(a[l]) + 4 <= buffer->size && !(ids.helper && ids.helper[l]))
                        std::memcpy(buffer->bytes + a[l], &d[l], 4);
                continue;
            }
            for (uint32_t l = 0; l < W; ++l) {
                uint32_t v = 0;
                if (buffer && uint64_t(a[l]) + 4 <= buffer->size) std::memcpy(&v, buffer->bytes + a[l], 4);
                written[l] = d[l] = v;
            }
            continue;
        }
        default: break;
        }
        for (uint32_t i = 0; i < slots[k].count; ++i) {
            const EuResolved& f = slots[k].resolved[i];
            if (f.kind == EuResolved::Nop) continue;
            if (f.kind != EuResolved::Sgv) {
                if (FW != 1 && scratch && laneRows<FW>(f, L, g, scratch)) continue;
                laneResolved<FW>(f, L, g);
                continue;
            }
            // A compute invocation's group, local or global id: a base the
            // same in every lane, and the lane's local id added to it.
            const bool predicated = f.predicate || f.predicateNegated;
            const uint8_t* const pm = L.p + f.predicate * W;
            const uint8_t pneg = f.predicateNegated ? 1 : 0;
            const bool local = f.imm == int32_t(kSgvLocalId) || f.imm == int32_t(kSgvGlobalLane0);
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t base = f.imm == int32_t(kSgvGroupId) ? g.groupId[c]
                                      : f.imm == int32_t(kSgvLocalId)
                                          ? 0
                                          : g.groupId[c] * g.localSize[c] + g.globalOffset[c];
                uint32_t* const to = r + (f.dst + c) * W;
                uint32_t* const w = written + c * W;
                const uint32_t* const id = ids.localId + c * W;
                for (uint32_t l = 0; l < W; ++l) {
                    if (predicated && pm[l] == pneg) continue;
                    w[l] = to[l] = base + (local ? id[l] : 0);
                }
            }
        }
    }
}

// The lanes' run of a word's actions (EuProgram::ActionWord::lanes): each
// action over every lane in a loop of a fixed width, its sources the rows
// of the banks its references name. An action is one repeat step of its
// instruction, made in the order laneRows runs the steps, so the lanes
// leave what laneWords leaves; a lane whose guard does not hold keeps its
// registers, predicates and what its last instruction wrote.
template <uint32_t FW>
inline __attribute__((always_inline)) const uint32_t* laneReference(uint32_t ref, const LaneFile& L,
                                                                    const EuGroupSetup& g, const uint32_t* values,
                                                                    uint32_t* row) {
    const uint32_t index = ref & EuProgram::kRefIndex;
    uint32_t v;
    switch (ref >> 24) {
    case EuProgram::kBankRegisters: return L.r + size_t(index) * FW;
    case EuProgram::kBankWritten: return L.written + size_t(index & 3) * FW;
    case EuProgram::kBankPredicates: predicateRow<FW>(L.p + size_t(index) * FW, row, FW); return row;
    // Within the dispatch's constants, as operandRow reads them.
    case EuProgram::kBankConstants: v = index < g.constantCount ? g.constants[index] : 0; break;
    default: v = values[index]; break;
    }
    for (uint32_t l = 0; l < FW; ++l) row[l] = v;
    return row;
}

// The lanes whose guard holds keep `res` in d (unless null) and wr.
template <uint32_t FW>
inline __attribute__((always_inline)) void laneKeep(const EuProgram::Action& a, const LaneFile& L, const uint32_t* res,
                                                    uint32_t* d, uint32_t* wr) {
    if (a.guard == EuProgram::kNoGuard) {
        if (d)
            for (uint32_t l = 0; l < FW; ++l) d[l] = res[l];
        for (uint32_t l = 0; l < FW; ++l) wr[l] = res[l];
        return;
    }
    const uint8_t* const pm = L.p + size_t(a.guard) * FW;
    if constexpr (kGuardedRows<FW>) {
        guardedRow<FW>(pm, a.skip, res, d, wr);
    } else {
        for (uint32_t l = 0; l < FW; ++l) {
            if (pm[l] == a.skip) continue;
            if (d) d[l] = res[l];
            wr[l] = res[l];
        }
    }
}

#if defined(__SSE2__)
// Four lanes of a float source k as the action reads it: its bits masked,
// a denormal as the zero of its sign where the stage flushes them, then
// negated (Plain: as they are).
template <bool Plain>
inline __attribute__((always_inline)) __m128 laneFloatSources(const EuProgram::Action& a, int k, __m128i bits) {
    if constexpr (!Plain) {
        bits = _mm_and_si128(bits, _mm_set1_epi32(int32_t(a.keep[k])));
        if (a.flush) {
            const __m128i denormal =
                _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7F800000)), _mm_setzero_si128());
            bits = _mm_or_si128(_mm_andnot_si128(denormal, bits),
                                _mm_and_si128(denormal, _mm_and_si128(bits, _mm_set1_epi32(INT32_MIN))));
        }
        bits = _mm_xor_si128(bits, _mm_set1_epi32(int32_t(a.negate[k])));
    }
    return _mm_castsi128_ps(bits);
}
#endif

// Where a step kind's action keeps its results: its predicate, register,
// forwarding register or none, and the written row of its step.
template <uint32_t FW, bool ToPredicate>
inline __attribute__((always_inline)) void laneStepResults(const EuProgram::Action& a, const LaneFile& L,
                                                           const uint32_t* res) {
    uint32_t* const wr = L.written + size_t(a.step) * FW;
    if constexpr (!ToPredicate) {
        uint32_t* const d = a.out == EuProgram::kOutRegisters ? L.r + size_t(a.dst) * FW
                            : a.out == EuProgram::kOutForward ? L.forward + size_t(a.dst) * FW
                                                              : nullptr;
        laneKeep<FW>(a, L, res, d, wr);
        return;
    }
    uint8_t* const d = L.p + size_t(a.dst) * FW;
    const bool guarded = a.guard != EuProgram::kNoGuard;
    const uint8_t* const pm = L.p + size_t(a.guard) * FW;
#if defined(__SSE2__)
    if constexpr (FW % 16 == 0) {
        // Sixteen lanes' predicate bytes in one store: the predicate logic
        // after a compare reads them sixteen at a time, which four stores
        // of four keep waiting until they reach the cache. The sixteen
        // guard bytes are read before their predicate bytes are written
        // (the guard may be that predicate).
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), skip = _mm_set1_epi8(char(a.skip));
        for (uint32_t l = 0; l < FW; l += 16) {
            __m128i r[4];
            for (uint32_t q = 0; q < 4; ++q) r[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(res + l + 4 * q));
            // A byte of -1 for each word of 0, in lane order.
            const __m128i clear =
                _mm_packs_epi16(_mm_packs_epi32(_mm_cmpeq_epi32(r[0], zero), _mm_cmpeq_epi32(r[1], zero)),
                                _mm_packs_epi32(_mm_cmpeq_epi32(r[2], zero), _mm_cmpeq_epi32(r[3], zero)));
            const __m128i set = _mm_andnot_si128(clear, one);
            __m128i* const dp = reinterpret_cast<__m128i*>(d + l);
            if (!guarded) {
                _mm_storeu_si128(dp, set);
                for (uint32_t q = 0; q < 4; ++q) _mm_storeu_si128(reinterpret_cast<__m128i*>(wr + l + 4 * q), r[q]);
                continue;
            }
            const __m128i own = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pm + l)), skip);
            _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(own, _mm_loadu_si128(dp)), _mm_andnot_si128(own, set)));
            // The guard's bytes as masks of four lanes' words.
            const __m128i ownLow = _mm_unpacklo_epi8(own, own), ownHigh = _mm_unpackhi_epi8(own, own);
            const __m128i owns[4] = {_mm_unpacklo_epi16(ownLow, ownLow), _mm_unpackhi_epi16(ownLow, ownLow),
                                     _mm_unpacklo_epi16(ownHigh, ownHigh), _mm_unpackhi_epi16(ownHigh, ownHigh)};
            for (uint32_t q = 0; q < 4; ++q) {
                __m128i* const wp = reinterpret_cast<__m128i*>(wr + l + 4 * q);
                _mm_storeu_si128(
                    wp, _mm_or_si128(_mm_and_si128(owns[q], _mm_loadu_si128(wp)), _mm_andnot_si128(owns[q], r[q])));
            }
        }
        return;
    }
    if constexpr (kGuardedRows<FW>) {
        // Four lanes at a time, each lane's guard byte read before its
        // predicate byte is written (the guard may be that predicate).
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1), skip = _mm_set1_epi32(a.skip);
        for (uint32_t l = 0; l < FW; l += 4) {
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(res + l));
            __m128i set = _mm_andnot_si128(_mm_cmpeq_epi32(r, zero), one);
            __m128i* const wp = reinterpret_cast<__m128i*>(wr + l);
            __m128i w = r;
            if (guarded) {
                const __m128i own = _mm_cmpeq_epi32(widenBytes(pm + l), skip);
                set = _mm_or_si128(_mm_and_si128(own, widenBytes(d + l)), _mm_andnot_si128(own, set));
                w = _mm_or_si128(_mm_and_si128(own, _mm_loadu_si128(wp)), _mm_andnot_si128(own, r));
            }
            // Words of 0 to 255 packed back into bytes unchanged.
            const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(set, zero), zero));
            std::memcpy(d + l, &four, 4);
            _mm_storeu_si128(wp, w);
        }
        return;
    }
#endif
    for (uint32_t l = 0; l < FW; ++l) {
        if (guarded && pm[l] == a.skip) continue;
        d[l] = res[l] != 0;
        wr[l] = res[l];
    }
}

// The forms of a step kind's action: any modifiers into a register (0) or
// a predicate (1), registers alone without modifiers (2), any bank without
// modifiers into a register (3) or a predicate (4), as the action codes
// from kToPredicate on name them.
template <uint32_t FW, EuResolved::Kind K, uint32_t Form>
void laneStepAction(const EuProgram::Action& a, const LaneFile& L, const EuGroupSetup& g, const uint32_t* values) {
    constexpr bool plain = Form >= 2;
    constexpr bool toPredicate = Form == 1 || Form == 4;
    constexpr uint32_t sources = K == EuResolved::FxtfpWhole || K == EuResolved::FptfxWhole ? 1 : stepKindSources(K);
    uint32_t rows[3][FW];
    const uint32_t* src[3] = {nullptr, nullptr, nullptr};
    for (uint32_t s = 0; s < sources; ++s)
        src[s] = Form == 2 ? L.r + size_t(a.src[s] & EuProgram::kRefIndex) * FW
                           : laneReference<FW>(a.src[s], L, g, values, rows[s]);
    // Every lane's result before any is kept: a source may be the
    // destination.
    uint32_t res[FW];
    // One lane's result by the lane loop: the four-wide forms below leave it
    // the lanes they cannot answer (NaNs, words out of range).
    const auto laneResult = [&a, &src ](uint32_t m) __attribute__((always_inline)) {
        const auto operand = [&src, m ](int s, uint32_t) __attribute__((always_inline)) { return src[s][m]; };
        uint32_t carry = 0;
        return kindResult<K, plain>(a, operand, 0, carry);
    };
#if defined(__SSE2__)
    if constexpr ((K == EuResolved::Icmp || K == EuResolved::Icmpi) && kGuardedRows<FW>) {
        // Four lanes a compare: the order of the two words, signed or (their
        // top bits flipped) unsigned, among the outcomes the code passes.
        if (plain || a.shift == 0) {
            const __m128i flip = _mm_set1_epi32(a.isSigned ? 0 : int32_t(0x80000000u));
            const uint32_t passes = intPassesOf(a);
            const __m128i less = _mm_set1_epi32(passes & 1 ? -1 : 0), equal = _mm_set1_epi32(passes & 2 ? -1 : 0),
                          greater = _mm_set1_epi32(passes & 4 ? -1 : 0);
            const __m128i imm = _mm_xor_si128(_mm_set1_epi32(a.imm), flip);
            for (uint32_t l = 0; l < FW; l += 4) {
                const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + l)), flip);
                const __m128i y =
                    K == EuResolved::Icmp
                        ? _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src[1] + l)), flip)
                        : imm;
                const __m128i t = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(x, y), less),
                                                            _mm_and_si128(_mm_cmpeq_epi32(x, y), equal)),
                                               _mm_and_si128(_mm_cmpgt_epi32(x, y), greater));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(res + l), t);
            }
            laneStepResults<FW, toPredicate>(a, L, res);
            return;
        }
    }
    if constexpr ((K == EuResolved::And || K == EuResolved::Or || K == EuResolved::Xor || K == EuResolved::Nor ||
                   K == EuResolved::Andi || K == EuResolved::Ori || K == EuResolved::Xori || K == EuResolved::Shli ||
                   K == EuResolved::Imax || K == EuResolved::Imin) &&
                  kGuardedRows<FW>) {
        // Four lanes a word of the bit logic, the shift by an immediate and
        // the integer maxima and minima (signed, or with their top bits
        // flipped in the unsigned order), where source 0's own shift and
        // the immediate shift are within the word.
        constexpr bool immediate = K == EuResolved::Andi || K == EuResolved::Ori || K == EuResolved::Xori;
        if ((plain || (a.shift > -32 && a.shift < 32)) && (K != EuResolved::Shli || (a.imm >= 0 && a.imm < 32))) {
            const __m128i count = _mm_cvtsi32_si128(plain ? 0 : a.shift >= 0 ? a.shift : -a.shift);
            const __m128i flip = _mm_set1_epi32(a.isSigned ? 0 : int32_t(0x80000000u));
            const __m128i imm = _mm_set1_epi32(a.imm), ones = _mm_set1_epi32(-1);
            const __m128i shiftImm = _mm_cvtsi32_si128(K == EuResolved::Shli ? a.imm : 0);
            for (uint32_t l = 0; l < FW; l += 4) {
                __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + l));
                if (!plain && a.shift > 0) x = _mm_sll_epi32(x, count);
                if (!plain && a.shift < 0) x = _mm_srl_epi32(x, count);
                __m128i t;
                if constexpr (K == EuResolved::Shli) {
                    t = _mm_sll_epi32(x, shiftImm);
                } else {
                    const __m128i y =
                        immediate ? imm : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[immediate ? 0 : 1] + l));
                    if constexpr (K == EuResolved::And || K == EuResolved::Andi) {
                        t = _mm_and_si128(x, y);
                    } else if constexpr (K == EuResolved::Or || K == EuResolved::Ori) {
                        t = _mm_or_si128(x, y);
                    } else if constexpr (K == EuResolved::Xor || K == EuResolved::Xori) {
                        t = _mm_xor_si128(x, y);
                    } else if constexpr (K == EuResolved::Nor) {
                        t = _mm_xor_si128(_mm_or_si128(x, y), ones);
                    } else {
                        const __m128i greater = _mm_cmpgt_epi32(_mm_xor_si128(x, flip), _mm_xor_si128(y, flip));
                        t = K == EuResolved::Imax
                                ? _mm_or_si128(_mm_and_si128(greater, x), _mm_andnot_si128(greater, y))
                                : _mm_or_si128(_mm_and_si128(greater, y), _mm_andnot_si128(greater, x));
                    }
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(res + l), t);
            }
            laneStepResults<FW, toPredicate>(a, L, res);
            return;
        }
    }
    if constexpr (K == EuResolved::Fmov && kGuardedRows<FW>) {
        // Four lanes a move (fixed-function pixel code moves every colour
        // through a saturating FMOV). Saturation takes the ordered bounds,
        // a zero the library's saturation of its zero (saturated()); four
        // lanes with a NaN among them take the lane loop.
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        const __m128i positiveZero = _mm_set1_epi32(int32_t(kSaturatedZeros.positive)),
                      negativeZero = _mm_set1_epi32(int32_t(kSaturatedZeros.negative));
        for (uint32_t l = 0; l < FW; l += 4) {
            __m128 u = laneFloatSources<plain>(a, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + l)));
            if (a.sat) {
                if (_mm_movemask_ps(_mm_cmpunord_ps(u, u))) {
                    for (uint32_t m = l; m < l + 4; ++m) res[m] = laneResult(m);
                    continue;
                }
                const __m128 isZero = _mm_cmpeq_ps(u, zero);
                const __m128i negative = _mm_srai_epi32(_mm_castps_si128(u), 31);
                const __m128 zeros = _mm_castsi128_ps(
                    _mm_or_si128(_mm_and_si128(negative, negativeZero), _mm_andnot_si128(negative, positiveZero)));
                u = _mm_or_ps(_mm_and_ps(isZero, zeros), _mm_andnot_ps(isZero, _mm_min_ps(_mm_max_ps(u, zero), one)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(res + l), _mm_castps_si128(u));
        }
        laneStepResults<FW, toPredicate>(a, L, res);
        return;
    }
    if constexpr (K == EuResolved::Fcmp && kGuardedRows<FW>) {
        // Four lanes a float compare: the ordered compares are false and
        // "not equal" true where a source is NaN, as the compare of the two
        // values widened gives them, and a mask of all ones is kTrue.
        for (uint32_t l = 0; l < FW; l += 4) {
            const __m128 x =
                laneFloatSources<plain>(a, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + l)));
            const __m128 y =
                laneFloatSources<plain>(a, 1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[1] + l)));
            const __m128 t = a.cmp == 1   ? _mm_cmpgt_ps(x, y)
                             : a.cmp == 2 ? _mm_cmpeq_ps(x, y)
                             : a.cmp == 3 ? _mm_cmpge_ps(x, y)
                             : a.cmp == 4 ? _mm_cmplt_ps(x, y)
                             : a.cmp == 5 ? _mm_cmpneq_ps(x, y)
                                          : _mm_cmple_ps(x, y);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(res + l), _mm_castps_si128(t));
        }
        laneStepResults<FW, toPredicate>(a, L, res);
        return;
    }
    if constexpr ((K == EuResolved::Fmax || K == EuResolved::Fmin) && kGuardedRows<FW>) {
        // Four lanes a bound of two ordered sources, as floatMax and
        // floatMin answer them: the larger (smaller), and of two equal ones
        // the AND (OR) of their bits, +0 (-0) of two zeros of either sign.
        // Four lanes with a NaN take the lane loop's.
        if (!a.sat) {
            constexpr bool max = K == EuResolved::Fmax;
            for (uint32_t l = 0; l < FW; l += 4) {
                const __m128 u =
                    laneFloatSources<plain>(a, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + l)));
                const __m128 w =
                    laneFloatSources<plain>(a, 1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[1] + l)));
                if (_mm_movemask_ps(_mm_cmpunord_ps(u, w)) != 0) {
                    for (uint32_t m = l; m < l + 4; ++m) res[m] = laneResult(m);
                    continue;
                }
                const __m128 first = max ? _mm_cmpgt_ps(u, w) : _mm_cmplt_ps(u, w);
                const __m128 second = max ? _mm_cmplt_ps(u, w) : _mm_cmpgt_ps(u, w);
                const __m128 equal = max ? _mm_and_ps(u, w) : _mm_or_ps(u, w);
                const __m128 r =
                    _mm_or_ps(_mm_and_ps(first, u),
                              _mm_andnot_ps(first, _mm_or_ps(_mm_and_ps(second, w), _mm_andnot_ps(second, equal))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(res + l), _mm_castps_si128(r));
            }
            laneStepResults<FW, toPredicate>(a, L, res);
            return;
        }
    }
    if constexpr ((K == EuResolved::FxtfpWhole || K == EuResolved::FptfxWhole || K == EuResolved::Fmul ||
                   K == EuResolved::Fadd || K == EuResolved::Fmad || K == EuResolved::Rcp) &&
                  kGuardedRows<FW>) {
        if (K == EuResolved::FxtfpWhole || !a.sat) {
            for (uint32_t l = 0; l < FW; l += 4) {
                __m128i* const at = reinterpret_cast<__m128i*>(res + l);
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + l));
                if constexpr (K == EuResolved::FxtfpWhole) {
                    // Unsigned: the two halves exact, their sum rounded once,
                    // as the word's own conversion rounds it.
                    const __m128 f =
                        a.isSigned
                            ? _mm_cvtepi32_ps(x)
                            : _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(x, 16)), _mm_set1_ps(65536.0f)),
                                         _mm_cvtepi32_ps(_mm_and_si128(x, _mm_set1_epi32(0xFFFF))));
                    _mm_storeu_si128(at, _mm_castps_si128(f));
                    continue;
                }
                const __m128 u = laneFloatSources<plain>(a, 0, x);
                if constexpr (K == EuResolved::FptfxWhole) {
                    // Within the word's range the truncation is the
                    // conversion's; four lanes with any other value take the
                    // lane loop's.
                    const __m128i t = _mm_cvttps_epi32(u);
                    const __m128 within = a.isSigned
                                              ? _mm_castsi128_ps(_mm_xor_si128(
                                                    _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN)), _mm_set1_epi32(-1)))
                                              : _mm_and_ps(_mm_cmplt_ps(u, _mm_set1_ps(2147483648.0f)),
                                                           _mm_cmpgt_ps(u, _mm_set1_ps(-1.0f)));
                    if (_mm_movemask_ps(within) == 0xF) {
                        _mm_storeu_si128(at, t);
                        continue;
                    }
                    for (uint32_t m = l; m < l + 4; ++m) res[m] = laneResult(m);
                    continue;
                }
                __m128 f;
                if constexpr (K == EuResolved::Rcp) {
                    f = _mm_div_ps(_mm_set1_ps(1.0f), u);
                } else {
                    const __m128 w =
                        laneFloatSources<plain>(a, 1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[1] + l)));
                    if constexpr (K == EuResolved::Fmad) {
                        // The product rounded, then the sum, as the lane's
                        // own two operations.
                        const __m128 z = laneFloatSources<plain>(
                            a, 2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[2] + l)));
                        f = _mm_add_ps(_mm_mul_ps(u, w), z);
                    } else {
                        f = K == EuResolved::Fmul ? _mm_mul_ps(u, w) : _mm_add_ps(u, w);
                    }
                }
                _mm_storeu_si128(at, _mm_castps_si128(f));
            }
            laneStepResults<FW, toPredicate>(a, L, res);
            return;
        }
    }
    if constexpr (K == EuResolved::Sel && kGuardedRows<FW>) {
        selectRows<FW>(src[0], src[1], src[2], a.negateSelector, res);
        laneStepResults<FW, toPredicate>(a, L, res);
        return;
    }
    if constexpr (K == EuResolved::Round && kGuardedRows<FW>) {
        // Four lanes a rounding or fraction. Below 2^23 in magnitude the
        // truncation is the conversion's, the nearest even the magnitude
        // pushed past 2^23 and back, and the whole value takes the source's
        // sign (a zero result keeps it: ceil of -0.5 is -0); from 2^23 on
        // every float is whole. Four lanes with a NaN or an infinity take
        // the lane loop's.
        if (!a.sat) {
            const uint32_t mode = uint32_t(a.imm);
            const __m128 big = _mm_set1_ps(8388608.0f), one = _mm_set1_ps(1.0f);
            const __m128i sign = _mm_set1_epi32(INT32_MIN), exponent = _mm_set1_epi32(0x7F800000);
            for (uint32_t l = 0; l < FW; l += 4) {
                const __m128 x =
                    laneFloatSources<plain>(a, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + l)));
                const __m128i bits = _mm_castps_si128(x);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent))) {
                    for (uint32_t m = l; m < l + 4; ++m) res[m] = laneResult(m);
                    continue;
                }
                const __m128 negative = _mm_castsi128_ps(_mm_and_si128(bits, sign));
                const __m128 magnitude = _mm_castsi128_ps(_mm_andnot_si128(sign, bits));
                const __m128 small = _mm_cmplt_ps(magnitude, big);
                __m128 whole;
                if (mode == 0) {
                    whole = _mm_sub_ps(_mm_add_ps(magnitude, big), big);
                } else {
                    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_and_ps(small, x)));
                    whole = mode == 1   ? t
                            : mode == 2 ? _mm_add_ps(t, _mm_and_ps(_mm_cmplt_ps(t, x), one))
                                        : _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), one));
                }
                __m128 r = _mm_or_ps(_mm_and_ps(small, _mm_or_ps(whole, negative)), _mm_andnot_ps(small, x));
                if (mode >= 4) r = _mm_sub_ps(x, r);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(res + l), _mm_castps_si128(r));
            }
            laneStepResults<FW, toPredicate>(a, L, res);
            return;
        }
    }
#endif
    for (uint32_t l = 0; l < FW; ++l) {
        if constexpr (K == EuResolved::Movimm) {
            res[l] = uint32_t(a.imm);
        } else {
            res[l] = laneResult(l);
        }
    }
    laneStepResults<FW, toPredicate>(a, L, res);
}

// IMUL and IMULI: the low word of the product into dst and the first
// written row, the high word into the register after it and the second.
template <uint32_t FW>
void laneProductAction(const EuProgram::Action& a, const LaneFile& L, const EuGroupSetup& g, const uint32_t* values) {
    uint32_t rows[2][FW];
    const uint32_t* const x = laneReference<FW>(a.src[0], L, g, values, rows[0]);
    const uint32_t* const y = a.kind == EuResolved::Imul ? laneReference<FW>(a.src[1], L, g, values, rows[1]) : nullptr;
    uint32_t low[FW], high[FW];
#if defined(__SSE2__)
    if constexpr (kGuardedRows<FW>) {
        if (a.shift > -32 && a.shift < 32) {
            // Four lanes a product: the unsigned products of the even and
            // odd lanes, the signed form's high word less each source where
            // the other is negative (IMULI's immediate its word, as the
            // lanes' loop sign-extends it).
            const __m128i count = _mm_cvtsi32_si128(a.shift >= 0 ? a.shift : -a.shift);
            const __m128i immediate = _mm_set1_epi32(a.imm);
            for (uint32_t l = 0; l < FW; l += 4) {
                __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + l));
                if (a.shift > 0) u = _mm_sll_epi32(u, count);
                if (a.shift < 0) u = _mm_srl_epi32(u, count);
                const __m128i w = y ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + l)) : immediate;
                const __m128i even = _mm_shuffle_epi32(_mm_mul_epu32(u, w), _MM_SHUFFLE(3, 1, 2, 0));
                const __m128i odd = _mm_shuffle_epi32(_mm_mul_epu32(_mm_srli_epi64(u, 32), _mm_srli_epi64(w, 32)),
                                                      _MM_SHUFFLE(3, 1, 2, 0));
                __m128i hi = _mm_unpackhi_epi32(even, odd);
                if (a.isSigned)
                    hi = _mm_sub_epi32(_mm_sub_epi32(hi, _mm_and_si128(_mm_srai_epi32(u, 31), w)),
                                       _mm_and_si128(_mm_srai_epi32(w, 31), u));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(low + l), _mm_unpacklo_epi32(even, odd));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(high + l), hi);
            }
            laneKeep<FW>(a, L, low, L.r + size_t(a.dst) * FW, L.written);
            laneKeep<FW>(a, L, high, L.r + size_t(a.dst + 1) * FW, L.written + FW);
            return;
        }
    }
#endif
    for (uint32_t l = 0; l < FW; ++l) {
        const uint32_t v = a.shift >= 0 ? x[l] << a.shift : x[l] >> -a.shift;
        uint64_t product;
        if (y)
            product = a.isSigned ? uint64_t(int64_t(int32_t(v)) * int64_t(int32_t(y[l]))) : uint64_t(v) * y[l];
        else
            product = a.isSigned ? uint64_t(int64_t(int32_t(v)) * int64_t(a.imm)) : uint64_t(v) * uint32_t(a.imm);
        low[l] = uint32_t(product);
        high[l] = uint32_t(product >> 32);
    }
    laneKeep<FW>(a, L, low, L.r + size_t(a.dst) * FW, L.written);
    laneKeep<FW>(a, L, high, L.r + size_t(a.dst + 1) * FW, L.written + FW);
}

template <uint32_t FW>
using LaneAction = void (*)(const EuProgram::Action&, const LaneFile&, const EuGroupSetup&, const uint32_t*);

// The lanes' code of every action code up to kProduct.
#define EU_LANE_ACTION(k, form) &laneStepAction<FW, EuResolved::k, form>,
#define EU_LANE_GENERAL(k) EU_LANE_ACTION(k, 0)
#define EU_LANE_PREDICATE(k) EU_LANE_ACTION(k, 1)
#define EU_LANE_PLAIN(k) EU_LANE_ACTION(k, 2)
#define EU_LANE_CLEAN(k) EU_LANE_ACTION(k, 3)
#define EU_LANE_CLEAN_PREDICATE(k) EU_LANE_ACTION(k, 4)
template <uint32_t FW>
constexpr LaneAction<FW> kLaneActions[] = {EU_ACTION_KINDS(EU_LANE_GENERAL) EU_ACTION_KINDS(EU_LANE_PREDICATE)
                                               EU_ACTION_KINDS(EU_LANE_PLAIN) EU_ACTION_KINDS(EU_LANE_CLEAN)
                                                   EU_ACTION_KINDS(EU_LANE_CLEAN_PREDICATE) &
                                           laneProductAction<FW>};
#undef EU_LANE_ACTION
#undef EU_LANE_GENERAL
#undef EU_LANE_PREDICATE
#undef EU_LANE_PLAIN
#undef EU_LANE_CLEAN
#undef EU_LANE_CLEAN_PREDICATE
static_assert(sizeof(kLaneActions<4>) / sizeof(kLaneActions<4>[0]) == EuProgram::Action::kProduct + 1,
              "a lane action for every code up to the product");

// Whether every one of FW lanes' guard bytes is `skip` (its action skipped
// in each of them).
template <uint32_t FW>
inline bool laneGuardsOff(const uint8_t* pm, uint8_t skip) {
#if defined(__SSE2__)
    if constexpr (FW % 16 == 0) {
        const __m128i off = _mm_set1_epi8(char(skip));
        for (uint32_t l = 0; l < FW; l += 16)
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pm + l)), off)) !=
                0xFFFF)
                return false;
        return true;
    }
#endif
    for (uint32_t l = 0; l < FW; ++l)
        if (pm[l] != skip) return false;
    return true;
}

#if defined(__SSE2__)
// The predicate logic of two predicates, of one and an immediate (of a byte
// for OR and XOR), a predicate's move and a value set (the codes from
// kPredicateAnd to kPredicateSet) over sixteen lanes a vector step on the
// predicates' bytes, each read as 0 or 1: the predicate takes whether the
// result is set, the written row the result's word, in the lanes whose
// guard holds. False (nothing done) for another code or a wider immediate,
// which the action's own code runs.
template <uint32_t FW>
inline bool lanePredicateLogic(const EuProgram::Action& a, uint32_t code, const LaneFile& L) {
    using Action = EuProgram::Action;
    if constexpr (FW % 16 != 0) {
        return false;
    } else {
        if (code < Action::kPredicateAnd || code > Action::kPredicateSet) return false;
        // (A predicate's 0 or 1 and any immediate is its low byte's.)
        const bool wide = code == Action::kPredicateOrImm || code == Action::kPredicateXorImm;
        if (wide && (uint32_t(a.imm) & ~0xFFu) != 0) return false;
        const bool two = code <= Action::kPredicateXor;
        // A set's word is the value whole, in every lane alike.
        const bool set = code == Action::kPredicateSet;
        const __m128i value = _mm_set1_epi32(a.imm), valueSet = _mm_set1_epi8(a.imm != 0 ? 1 : 0);
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), imm = _mm_set1_epi8(char(a.imm & 0xFF));
        const __m128i skip = _mm_set1_epi8(char(a.skip));
        const bool guarded = a.guard != EuProgram::kNoGuard;
        const uint8_t* const x = set ? nullptr : L.p + size_t(a.src[0] & EuProgram::kRefIndex) * FW;
        const uint8_t* const y = two ? L.p + size_t(a.src[1] & EuProgram::kRefIndex) * FW : nullptr;
        const uint8_t* const pm = L.p + size_t(a.guard) * FW;
        uint8_t* const d = L.p + size_t(a.dst) * FW;
        uint32_t* const wr = L.written + size_t(a.step) * FW;
        const auto bit = [&zero, &one ](const uint8_t* row) __attribute__((always_inline)) {
            return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), zero), one);
        };
        for (uint32_t l = 0; l < FW; l += 16) {
            __m128i setBytes, words[4];
            if (set) {
                setBytes = valueSet;
                words[0] = words[1] = words[2] = words[3] = value;
            } else {
                const __m128i u = bit(x + l);
                const __m128i v = two ? bit(y + l) : imm;
                __m128i r;
                switch (code) {
                case Action::kPredicateAnd:
                case Action::kPredicateAndImm: r = _mm_and_si128(u, v); break;
                case Action::kPredicateOr:
                case Action::kPredicateOrImm: r = _mm_or_si128(u, v); break;
                case Action::kPredicateXor:
                case Action::kPredicateXorImm: r = _mm_xor_si128(u, v); break;
                default: r = u; break;
                }
                setBytes = _mm_andnot_si128(_mm_cmpeq_epi8(r, zero), one);
                const __m128i low = _mm_unpacklo_epi8(r, zero), high = _mm_unpackhi_epi8(r, zero);
                words[0] = _mm_unpacklo_epi16(low, zero);
                words[1] = _mm_unpackhi_epi16(low, zero);
                words[2] = _mm_unpacklo_epi16(high, zero);
                words[3] = _mm_unpackhi_epi16(high, zero);
            }
            __m128i* const dp = reinterpret_cast<__m128i*>(d + l);
            if (!guarded) {
                // Every lane takes the result: nothing kept to blend in
                // (flattened loops run most of their logic unguarded).
                _mm_storeu_si128(dp, setBytes);
                for (uint32_t q = 0; q < 4; ++q) _mm_storeu_si128(reinterpret_cast<__m128i*>(wr + l + 4 * q), words[q]);
                continue;
            }
            // The guard's bytes read before the predicate's are written (the
            // guard may be that predicate).
            const __m128i own = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pm + l)), skip);
            _mm_storeu_si128(dp,
                             _mm_or_si128(_mm_and_si128(own, _mm_loadu_si128(dp)), _mm_andnot_si128(own, setBytes)));
            // The guard's bytes as masks of the result's words.
            const __m128i ownLow = _mm_unpacklo_epi8(own, own), ownHigh = _mm_unpackhi_epi8(own, own);
            const __m128i owns[4] = {_mm_unpacklo_epi16(ownLow, ownLow), _mm_unpackhi_epi16(ownLow, ownLow),
                                     _mm_unpacklo_epi16(ownHigh, ownHigh), _mm_unpackhi_epi16(ownHigh, ownHigh)};
            for (uint32_t q = 0; q < 4; ++q) {
                __m128i* const wp = reinterpret_cast<__m128i*>(wr + l + 4 * q);
                _mm_storeu_si128(
                    wp, _mm_or_si128(_mm_and_si128(owns[q], _mm_loadu_si128(wp)), _mm_andnot_si128(owns[q], words[q])));
            }
        }
        return true;
    }
}
#endif

// The words of a straight run from word pc on, each word's actions as the
// lanes run them where it has them made so, another word as laneWords runs
// it.
template <uint32_t FW>
void laneActionWords(const EuProgram& program, uint32_t pc, const EuProgram::Run* ops, const EuProgram::Slot* slots,
                     uint32_t words, const LaneFile& L, const EuGroupSetup& g, const LaneIds& ids, uint32_t* scratch) {
    using Action = EuProgram::Action;
    const EuProgram::ActionWord* const made = program.actionWords();
    const uint32_t madeWords = program.actionWordsMade();
    const Action* const actions = program.actions();
    const uint32_t* const values = program.values();
    for (uint32_t k = 0; k < words; ++k) {
        const uint32_t at = pc + k;
        if (at >= madeWords || !made[at].lanes) {
            laneWords<FW>(ops + k, slots + k, 1, L, g, ids, scratch);
            continue;
        }
        const Action* a = actions + made[at].first;
        for (const Action* const end = a + made[at].count; a != end; ++a) {
            uint32_t code = a->code;
            // A block's marks: every action tests its own guard here, and
            // the quotient's first action and the predicates' logic run as
            // their own codes.
            if (code >= Action::kGuarded) code -= Action::kGuarded;
            // An action whose guard holds in no lane leaves every lane as it
            // found it (flattened code guards each side of a branch the
            // lanes all take one way): it is passed by.
            if (a->guard != EuProgram::kNoGuard && laneGuardsOff<FW>(L.p + size_t(a->guard) * FW, a->skip)) continue;
            if (code > Action::kProduct) {
#if defined(__SSE2__)
                if (lanePredicateLogic<FW>(*a, code, L)) continue;
#endif
                code = a->alone;
            }
            kLaneActions<FW>[code](*a, L, g, values);
        }
    }
}

}  // namespace

// A resolved instruction as the general path carries it out; false (nothing
// done) where the general path must run it (an emit outside its stage).
bool Runner::runResolved(const EuResolved& f) {
    if ((f.predicate || f.predicateNegated) && v_.p[f.predicate] == f.predicateNegated) return true;
    const auto operand = [&](const EuOperand& o, uint32_t step) -> uint32_t {
        switch (o.kind) {
        case EuOperand::Register: return v_.r[o.index + step];
        case EuOperand::Constant: {
            const uint64_t index = uint64_t(o.index) + step;
            return index < g_.constantCount ? g_.constants[index] : 0;
        }
        case EuOperand::HeldConstant: return o.index < g_.constantCount ? g_.constants[o.index] : 0;
        case EuOperand::Predicate: return v_.p[o.index] ? 1u : 0u;
        case EuOperand::Held: return v_.r[o.index];
        case EuOperand::Forwarded: return written_[step & 3];
        case EuOperand::IndexedConstant: return indexedConstant(g_, v_.r[o.index]);
        default: return o.index;
        }
    };
    switch (f.kind) {
    case EuResolved::Nop: return true;
    case EuResolved::Emit: {
        if (!g_.outputs) return false;
        const bool writes = !g_.geometry || g_.geometry->kind != EuGeometryStage::Kind::Geometry || f.negateSelector;
        for (uint32_t step = 0; writes && step < f.steps; ++step) {
            const uint32_t v = operand(f.src[0], step);
            if (f.dst < g_.outputSlots && f.channel + step < 4) g_.outputs[f.dst * 4u + f.channel + step] = v;
        }
        if (g_.geometry && f.isSigned) g_.geometry->emitVertex(uint32_t(f.imm), g_.outputs);
        return true;
    }
    case EuResolved::Input:
    case EuResolved::StageValue: {
        // Read whole before any is written, so that a load the stage
        // refuses leaves the general path's run of it to give its message
        // from the registers as they were.
        if (!g_.geometry) return false;
        const uint32_t vertex = f.src[0].kind == EuOperand::Register ? v_.r[f.src[0].index] : f.src[0].index;
        uint32_t values[4];
        for (uint32_t k = 0; k < f.steps; ++k) {
            const bool read = f.kind == EuResolved::Input
                                  ? g_.geometry->groupInput(f.cmp, vertex, uint32_t(f.imm), k, values[k], message_)
                                  : g_.geometry->systemValue(uint64_t(f.imm), k, values[k]);
            if (!read) return false;
        }
        for (uint32_t k = 0; k < f.steps; ++k) v_.r[f.dst + k] = written_[k & 3] = values[k];
        return true;
    }
    case EuResolved::EmitColour: {
        if (!v_.pixel) return false;
        EuPixelOutputs& px = *v_.pixel;
        for (uint32_t step = 0; step < f.steps && f.channel + step < 4; ++step) {
            px.colour[f.dst][f.channel + step] = operand(f.src[0], step);
            px.written[f.dst] = uint8_t(px.written[f.dst] | 1u << (f.channel + step));
        }
        return true;
    }
    case EuResolved::EmitAlpha:
        if (!v_.pixel) return false;
        v_.pixel->alpha = operand(f.src[0], 0);
        v_.pixel->alphaWritten = true;
        return true;
    case EuResolved::EmitDepth:
        if (!v_.pixel) return false;
        v_.pixel->depth = operand(f.src[0], 0);
        v_.pixel->depthWritten = true;
        return true;
    case EuResolved::EmitStencil:
        if (!v_.pixel) return false;
        v_.pixel->stencil = operand(f.src[0], 0);
        v_.pixel->stencilWritten = true;
        return true;
    case EuResolved::EmitMask:
        if (!v_.pixel) return false;
        v_.pixel->coverage = operand(f.src[0], 0);
        v_.pixel->coverageWritten = true;
        if (!v_.pixel->coverage) v_.pixel->discarded = true;
        return true;
    case EuResolved::Sample: {
        // Outside a quad the texture unit is asked here, on the general path.
        if (!g_.quadSampling || !g_.textures) return false;
        if (!v_.sampleReady) {
            EuSampleRequest q;
            sampleRequestOf(f, q);
            for (uint32_t k = 0; k < f.cmp; ++k) q.params[k] = v_.r[f.src[0].index + k];
            v_.sample = q;
            v_.samplePending = true;
            sampleWait_ = true;
            return true;
        }
        v_.sampleReady = false;
        for (uint32_t k = 0; k < f.steps; ++k) v_.r[f.dst + k] = written_[k] = v_.sampleResult[k];
        return true;
    }
    case EuResolved::Sgv: {
        if (g_.geometry) return false;
        const uint32_t* v = f.imm == int32_t(kSgvGroupId) ? g_.groupId : v_.localId;
        uint32_t ids[3];
        if (f.imm == int32_t(kSgvGlobalThread0) || f.imm == int32_t(kSgvGlobalLane0)) {
            for (int d = 0; d < 3; ++d) {
                ids[d] = g_.groupId[d] * g_.localSize[d] + g_.globalOffset[d];
                if (f.imm == int32_t(kSgvGlobalLane0)) ids[d] += v_.localId[d];
            }
            v = ids;
        }
        for (uint32_t k = 0; k < 3; ++k) v_.r[f.dst + k] = written_[k] = v[k];
        return true;
    }
    default: break;
    }
    laneResolved<1>(f, LaneFile{v_.r, reinterpret_cast<uint8_t*>(v_.p), written_, 1, v_.forward}, g_);
    return true;
}

// The action running is kept in a host register of its own where the
// compiler allows it: spilled, every action waits for it to be reloaded.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define EU_ACTION_POINTER register
#define EU_ACTION_REGISTER asm("r15")
#define EU_LAST_REGISTER asm("r12")
#else
#define EU_ACTION_POINTER
#define EU_ACTION_REGISTER
#define EU_LAST_REGISTER
#endif

// The words from the invocation's pc on, a block of actions at a time, with
// the pc, the budget and the predicates in locals: it leaves at the first
// word that runs outside the loop (a sample, a word of the general path),
// at a block that reads constant words past the dispatch's, needs what the
// invocation lacks or that the budget does not cover, for step() to run
// that word, and where the invocation ends. A block is taken whole or not at
// all, so that a stop names the word it reached.
__attribute__((noinline)) bool Runner::runStraight() {
    using Action = EuProgram::Action;
    using ActionWord = EuProgram::ActionWord;
    const EuProgram& program = *g_.program;
    const uint32_t end = std::min(limit_, program.decodedWords());
    if (program.actionWordsMade() < program.decodedWords()) program.actionsTo(program.decodedWords());
    uint32_t* const r = v_.r;
    const ActionWord* const words = program.actionWords();
    const Action* const actions = program.actions();
    const EuResolved* const forms = program.forms();
    // The predicates as words, handed back to the invocation as it leaves.
    uint32_t predicates[kEuPredicates];
    for (uint32_t k = 0; k < kEuPredicates; ++k) predicates[k] = v_.p[k] ? 1u : 0u;
    // Each bank's address less its number's place in a reference (the
    // bank in the top byte), so that a whole reference indexes from it: a
    // source is the byte load of its bank and the word it names, no mask.
    // Each is stored alone: addresses stored to the stack and read back two
    // at a time to be biased side by side wait for the stores (a run loop
    // entered for a few words at a time paid that on every entry).
    uintptr_t biased[EuProgram::kBanks];
    const auto bias = [&biased](uint32_t k, const uint32_t* bank) __attribute__((always_inline)) {
        uintptr_t at = reinterpret_cast<uintptr_t>(bank) - (uintptr_t(k) << 26);
        asm("" : "+r"(at));
        biased[k] = at;
    };
    bias(EuProgram::kBankRegisters, r);
    bias(EuProgram::kBankConstants, g_.constants);
    bias(EuProgram::kBankValues, program.values());
    bias(EuProgram::kBankPredicates, predicates);
    bias(EuProgram::kBankWritten, written_);
    uint32_t* const out[3] = {r, written_, v_.forward};
    const uint8_t have =
        uint8_t((g_.outputs && !g_.geometry ? ActionWord::kOutputs : 0) | (v_.pixel ? ActionWord::kPixel : 0) |
                (!g_.geometry ? ActionWord::kNoGeometry : 0) | (inQuad() ? 0 : ActionWord::kNoQuad));
    const uint32_t constantCount = g_.constantCount;
    const uint32_t codeWords = g_.codeWords;
    const uint32_t outputSlots = g_.outputs ? g_.outputSlots : 0;
    const bool helper = v_.helper;
    uint32_t pc = v_.pc;
    uint64_t budget = budget_;
    uint32_t cleared = v_.cleared;
    bool ended = false;
    // What the last action of a step kind or product wrote, in a host
    // register of its own where the compiler allows it (spilled, the
    // action after it would wait for the stack as for the registers).
    EU_ACTION_POINTER uint32_t last EU_LAST_REGISTER = 0;
    const auto read = [&biased](const uint32_t& ref) __attribute__((always_inline)) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        const uint32_t which = reinterpret_cast<const uint8_t*>(&ref)[3];
#else
        const uint32_t which = ref >> 24;
#endif
        return *reinterpret_cast<const uint32_t*>(biased[which] + uintptr_t(ref) * 4);
    };
    while (pc < end) {
        const ActionWord& word = words[pc];
        if (word.first == ActionWord::kNone) break;
        uint32_t blockWords = word.blockWords;
        if (budget < blockWords || pc + blockWords > end || word.blockConstants > constantCount ||
            (word.blockNeeds & ~have)) {
            blockWords = word.shortWords;
            if (blockWords == word.blockWords || budget < blockWords || pc + blockWords > end ||
                word.shortConstants > constantCount || (word.shortNeeds & ~have))
                break;
        }
        if (word.blockRegisters > cleared) {
            std::memset(r + cleared, 0, 4 * (word.blockRegisters - cleared));
            cleared = word.blockRegisters;
        }
        budget -= blockWords;
        if (word.lastRef != ActionWord::kNoLast) last = read(word.lastRef);
        uint32_t next = pc + blockWords;
        EU_ACTION_POINTER const Action* a EU_ACTION_REGISTER = actions + word.first;
        if (word.entryGuard && predicates[a->guard] == a->skip) a += a->run;
            // Threaded: each action goes on to the next one's code itself, to
            // the block's exit.
#define EU_LABEL(k) &&general##k,
#define EU_PREDICATE_LABEL(k) &&predicate##k,
#define EU_PLAIN_LABEL(k) &&plain##k,
#define EU_CLEAN_LABEL(k) &&clean##k,
#define EU_CLEAN_PREDICATE_LABEL(k) &&cleanPredicate##k,
#define EU_GUARDED_LABEL(k) &&guardedGeneral##k,
#define EU_GUARDED_PREDICATE_LABEL(k) &&guardedPredicate##k,
#define EU_GUARDED_PLAIN_LABEL(k) &&guardedPlain##k,
#define EU_GUARDED_CLEAN_LABEL(k) &&guardedClean##k,
#define EU_GUARDED_CLEAN_PREDICATE_LABEL(k) &&guardedCleanPredicate##k,
// The fused chains by compare and logic, in the order of their codes.
#define EU_FUSED_LOGICS(X, c) X(c, And) X(c, Or) X(c, Xor) X(c, AndImm) X(c, OrImm) X(c, XorImm) X(c, Move) X(c, Set)
#define EU_FUSED_COMPARES(X)    \
    EU_FUSED_LOGICS(X, Compare) \
    EU_FUSED_LOGICS(X, CompareSigned) EU_FUSED_LOGICS(X, CompareImm) EU_FUSED_LOGICS(X, CompareSignedImm)
#define EU_FUSED_ALONE(X) X(Compare) X(CompareSigned) X(CompareImm) X(CompareSignedImm)
#define EU_FUSED_COMPARE_BRANCH_LABEL(c) &&fusedBranch##c,
#define EU_FUSED_COMPARE_GUARDED_BRANCH_LABEL(c) &&fusedGuardedBranch##c,
#define EU_GUARDED_FUSED_COMPARE_BRANCH_LABEL(c) &&guardedFusedBranch##c,
#define EU_GUARDED_FUSED_COMPARE_GUARDED_BRANCH_LABEL(c) &&guardedFusedGuardedBranch##c,
#define EU_FUSED_LABEL(c, l) &&fused##c##l,
#define EU_FUSED_BRANCH_LABEL(c, l) &&fusedBranch##c##l,
#define EU_GUARDED_FUSED_LABEL(c, l) &&guardedFused##c##l,
#define EU_GUARDED_FUSED_BRANCH_LABEL(c, l) &&guardedFusedBranch##c##l,
        // clang-format off
        static const void* const kCode[2 * Action::kCodes] = {
            EU_ACTION_KINDS(EU_LABEL)
            EU_ACTION_KINDS(EU_PREDICATE_LABEL)
            EU_ACTION_KINDS(EU_PLAIN_LABEL)
            EU_ACTION_KINDS(EU_CLEAN_LABEL)
            EU_ACTION_KINDS(EU_CLEAN_PREDICATE_LABEL)
            &&product, &&emit, &&branch, &&load, &&store, &&resolved, &&word, &&vote, &&typed, &&end, &&blockDone, &&quotient,
            &&quotient, &&privateMemory, &&logicAnd, &&logicOr, &&logicXor, &&logicAndImm,
            &&logicOrImm, &&logicXorImm, &&logicMove, &&logicSet, &&compare, &&compareSigned, &&compareImm,
            &&compareSignedImm,
            EU_FUSED_COMPARES(EU_FUSED_LABEL)
            EU_FUSED_COMPARES(EU_FUSED_BRANCH_LABEL)
            EU_FUSED_ALONE(EU_FUSED_COMPARE_BRANCH_LABEL)
            EU_FUSED_ALONE(EU_FUSED_COMPARE_GUARDED_BRANCH_LABEL)
            // Guarded: the same codes from kGuarded on.
            EU_ACTION_KINDS(EU_GUARDED_LABEL)
            EU_ACTION_KINDS(EU_GUARDED_PREDICATE_LABEL)
            EU_ACTION_KINDS(EU_GUARDED_PLAIN_LABEL)
            EU_ACTION_KINDS(EU_GUARDED_CLEAN_LABEL)
            EU_ACTION_KINDS(EU_GUARDED_CLEAN_PREDICATE_LABEL)
            &&guardedProduct, &&guardedEmit, &&guardedBranch, &&guarded, &&guarded, &&guarded, &&guarded,
            &&guarded, &&guarded, &&guarded, &&guarded, &&guarded, &&guarded, &&guarded, &&guardedLogicAnd,
            &&guardedLogicOr, &&guardedLogicXor, &&guardedLogicAndImm, &&guardedLogicOrImm, &&guardedLogicXorImm,
            &&guardedLogicMove, &&guardedLogicSet, &&guardedCompare, &&guardedCompareSigned, &&guardedCompareImm,
            &&guardedCompareSignedImm,
            EU_FUSED_COMPARES(EU_GUARDED_FUSED_LABEL)
            EU_FUSED_COMPARES(EU_GUARDED_FUSED_BRANCH_LABEL)
            EU_FUSED_ALONE(EU_GUARDED_FUSED_COMPARE_BRANCH_LABEL)
            EU_FUSED_ALONE(EU_GUARDED_FUSED_COMPARE_GUARDED_BRANCH_LABEL)};
        // clang-format on
#undef EU_LABEL
#undef EU_PREDICATE_LABEL
#undef EU_PLAIN_LABEL
#undef EU_CLEAN_LABEL
#undef EU_CLEAN_PREDICATE_LABEL
#undef EU_GUARDED_LABEL
#undef EU_GUARDED_PREDICATE_LABEL
#undef EU_GUARDED_PLAIN_LABEL
#undef EU_GUARDED_CLEAN_LABEL
#undef EU_GUARDED_CLEAN_PREDICATE_LABEL
#undef EU_FUSED_COMPARE_BRANCH_LABEL
#undef EU_FUSED_COMPARE_GUARDED_BRANCH_LABEL
#undef EU_GUARDED_FUSED_COMPARE_BRANCH_LABEL
#undef EU_GUARDED_FUSED_COMPARE_GUARDED_BRANCH_LABEL
#undef EU_FUSED_LABEL
#undef EU_FUSED_BRANCH_LABEL
#undef EU_GUARDED_FUSED_LABEL
#undef EU_GUARDED_FUSED_BRANCH_LABEL
        static_assert(Action::kCodes == 5 * kEuActionKinds + 26 + 72, "a label for every action code");
#define EU_NEXT() \
    ++a;          \
    goto* kCode[a->code];
        goto* kCode[a->code];
        // A guarded action goes on to the unguarded one's code where its guard
        // holds: each its own host branch, so that the branches predict apart.
#define EU_SKIP_RUN() \
    a += a->run;      \
    goto* kCode[a->code];
#define EU_GUARD(label)                    \
    if (predicates[a->guard] == a->skip) { \
        EU_SKIP_RUN()                      \
    }                                      \
    goto label;
    guarded:
        if (predicates[a->guard] == a->skip) {
            EU_SKIP_RUN()
        }
        goto* kCode[a->code - Action::kGuarded];
    guardedProduct:
        EU_GUARD(product)
    guardedEmit:
        EU_GUARD(emit)
    guardedBranch:
        // A guarded branch is a run of its own (a skipped run never passes
        // the end of a block that ends at a branch).
        if (predicates[a->guard] == a->skip) goto notTaken;
        goto branch;
    guardedLogicAnd:
        EU_GUARD(logicAnd)
    guardedLogicOr:
        EU_GUARD(logicOr)
    guardedLogicXor:
        EU_GUARD(logicXor)
    guardedLogicAndImm:
        EU_GUARD(logicAndImm)
    guardedLogicOrImm:
        EU_GUARD(logicOrImm)
    guardedLogicXorImm:
        EU_GUARD(logicXorImm)
    guardedLogicMove:
        EU_GUARD(logicMove)
    guardedLogicSet:
        EU_GUARD(logicSet)
    guardedCompare:
        EU_GUARD(compare)
    guardedCompareSigned:
        EU_GUARD(compareSigned)
    guardedCompareImm:
        EU_GUARD(compareImm)
    guardedCompareSignedImm:
        EU_GUARD(compareSignedImm)
#define EU_GUARDED_CASES(k)                                                                                   \
    guardedGeneral##k : {EU_GUARD(general##k)} guardedPredicate##k : {EU_GUARD(predicate##k)} guardedPlain##k \
        : {EU_GUARD(plain##k)} guardedClean##k : {EU_GUARD(clean##k)} guardedCleanPredicate##k                \
        : {EU_GUARD(cleanPredicate##k)}
        EU_ACTION_KINDS(EU_GUARDED_CASES)
#undef EU_GUARDED_CASES
// The result of step kind k's action: MOVIMM's reads no source, and a
// source reader made for it (not used) had its captures stored all the same.
#define EU_VALUE(k, plain, capture, fetch)                                               \
    uint32_t v;                                                                          \
    if constexpr (EuResolved::k == EuResolved::Movimm) {                                 \
        v = uint32_t(a->imm);                                                            \
    } else {                                                                             \
        const auto operand = [capture](int s, uint32_t) __attribute__((always_inline)) { \
            return a->lastMask >> s & 1 ? last : fetch;                                  \
        };                                                                               \
        uint32_t carry = 0;                                                              \
        v = kindResult<EuResolved::k, plain>(*a, operand, 0, carry);                     \
    }
#define EU_READ_CAPTURE a, &read, last
#define EU_PLAIN_CAPTURE a, r, last
#define EU_CASES(k)                                          \
    general##k : {                                           \
        EU_VALUE(k, false, EU_READ_CAPTURE, read(a->src[s])) \
        out[a->out][a->dst] = v;                             \
        written_[a->step] = v;                               \
        last = v;                                            \
        EU_NEXT()                                            \
    }                                                        \
    predicate##k : {                                         \
        EU_VALUE(k, false, EU_READ_CAPTURE, read(a->src[s])) \
        predicates[a->dst] = v != 0;                         \
        written_[a->step] = v;                               \
        last = v;                                            \
        EU_NEXT()                                            \
    }                                                        \
    plain##k : {                                             \
        EU_VALUE(k, true, EU_PLAIN_CAPTURE, r[a->src[s]])    \
        r[a->dst] = v;                                       \
        written_[a->step] = v;                               \
        last = v;                                            \
        EU_NEXT()                                            \
    }                                                        \
    clean##k : {                                             \
        EU_VALUE(k, true, EU_READ_CAPTURE, read(a->src[s]))  \
        out[a->out][a->dst] = v;                             \
        written_[a->step] = v;                               \
        last = v;                                            \
        EU_NEXT()                                            \
    }                                                        \
    cleanPredicate##k : {                                    \
        EU_VALUE(k, true, EU_READ_CAPTURE, read(a->src[s]))  \
        predicates[a->dst] = v != 0;                         \
        written_[a->step] = v;                               \
        last = v;                                            \
        EU_NEXT()                                            \
    }
        EU_ACTION_KINDS(EU_CASES)
#undef EU_CASES
#undef EU_VALUE
#undef EU_READ_CAPTURE
#undef EU_PLAIN_CAPTURE
    product : {
        const uint32_t v = a->lastMask & 1 ? last : read(a->src[0]);
        // Mostly not shifted: a branch, not the shifts both ways.
        uint32_t x = v;
        if (__builtin_expect(a->shift != 0, 0)) x = a->shift > 0 ? v << a->shift : v >> -a->shift;
        uint64_t product;
        if (a->kind == EuResolved::Imul) {
            const uint32_t y = a->lastMask & 2 ? last : read(a->src[1]);
            product = a->isSigned ? uint64_t(int64_t(int32_t(x)) * int64_t(int32_t(y))) : uint64_t(x) * y;
        } else {
            product = a->isSigned ? uint64_t(int64_t(int32_t(x)) * int64_t(a->imm)) : uint64_t(x) * uint32_t(a->imm);
        }
        r[a->dst] = written_[0] = last = uint32_t(product);
        r[a->dst + 1] = written_[1] = uint32_t(product >> 32);
        EU_NEXT()
    }
    quotient : {
        // The three actions' own steps, in their order: each result stored
        // before the next source is read.
        const Action* const m = a + 1;
        const Action* const q = a + 2;
        const uint32_t x = a->lastMask & 1 ? last : read(a->src[0]);
        const float whole = a->isSigned ? float(int32_t(x)) : float(x);
        const uint32_t wholeBits = asBits(whole);
        out[a->out][a->dst] = wholeBits;
        written_[a->step] = wholeBits;
        const bool first = m->lastMask & 1;
        const float other = asFloat(read(m->src[first ? 1 : 0]));
        const float product = first ? whole * other : other * whole;
        const uint32_t productBits = asBits(product);
        out[m->out][m->dst] = productBits;
        written_[m->step] = productBits;
        const auto operand = [productBits](int, uint32_t) __attribute__((always_inline)) { return productBits; };
        uint32_t carry = 0;
        const uint32_t v = kindResult<EuResolved::FptfxWhole, true>(*q, operand, 0, carry);
        out[q->out][q->dst] = v;
        written_[q->step] = v;
        last = v;
        if (a->code == Action::kQuotientProduct) {
            // As the product's own code runs it (its second source read
            // after the quotient is stored).
            const Action* const p = a + 3;
            const uint32_t y = read(p->src[1]);
            const uint64_t wide = p->isSigned ? uint64_t(int64_t(int32_t(v)) * int64_t(int32_t(y))) : uint64_t(v) * y;
            r[p->dst] = written_[0] = last = uint32_t(wide);
            r[p->dst + 1] = written_[1] = uint32_t(wide >> 32);
            a += 3;
            EU_NEXT()
        }
        a += 2;
        EU_NEXT()
    }
#define EU_PREDICATE_LOGIC(label, result) \
    label : {                             \
        const uint32_t v = result;        \
        predicates[a->dst] = v != 0;      \
        written_[a->step] = v;            \
        last = v;                         \
        EU_NEXT()                         \
    }
#define EU_PREDICATE(s) predicates[a->src[s] & EuProgram::kRefIndex]
        EU_PREDICATE_LOGIC(logicAnd, EU_PREDICATE(0) & EU_PREDICATE(1))
        EU_PREDICATE_LOGIC(logicOr, EU_PREDICATE(0) | EU_PREDICATE(1))
        EU_PREDICATE_LOGIC(logicXor, EU_PREDICATE(0) ^ EU_PREDICATE(1))
        EU_PREDICATE_LOGIC(logicAndImm, EU_PREDICATE(0) & uint32_t(a->imm))
        EU_PREDICATE_LOGIC(logicOrImm, EU_PREDICATE(0) | uint32_t(a->imm))
        EU_PREDICATE_LOGIC(logicXorImm, EU_PREDICATE(0) ^ uint32_t(a->imm))
        EU_PREDICATE_LOGIC(logicMove, EU_PREDICATE(0))
        EU_PREDICATE_LOGIC(logicSet, uint32_t(a->imm))
#define EU_REGISTER(s) r[a->src[s] & EuProgram::kRefIndex]
        EU_PREDICATE_LOGIC(compare, comparePasses(a->passes, EU_REGISTER(0), EU_REGISTER(1)) ? kTrue : 0)
        EU_PREDICATE_LOGIC(compareSigned,
                           comparePasses(a->passes, int32_t(EU_REGISTER(0)), int32_t(EU_REGISTER(1))) ? kTrue : 0)
        EU_PREDICATE_LOGIC(compareImm, comparePasses(a->passes, EU_REGISTER(0), uint32_t(a->imm)) ? kTrue : 0)
        EU_PREDICATE_LOGIC(compareSignedImm, comparePasses(a->passes, int32_t(EU_REGISTER(0)), a->imm) ? kTrue : 0)
#undef EU_REGISTER
#undef EU_PREDICATE
#undef EU_PREDICATE_LOGIC
        // The fused chains: the compare's result stored as its own action
        // stores it, then the logic (which may read it) and, where the
        // chain ends in one, its branch.
#define EU_P(x, s) predicates[x->src[s] & EuProgram::kRefIndex]
#define EU_R(x, s) r[x->src[s] & EuProgram::kRefIndex]
#define EU_FUSED_Compare(x) comparePasses(x->passes, EU_R(x, 0), EU_R(x, 1))
#define EU_FUSED_CompareSigned(x) comparePasses(x->passes, int32_t(EU_R(x, 0)), int32_t(EU_R(x, 1)))
#define EU_FUSED_CompareImm(x) comparePasses(x->passes, EU_R(x, 0), uint32_t(x->imm))
#define EU_FUSED_CompareSignedImm(x) comparePasses(x->passes, int32_t(EU_R(x, 0)), x->imm)
#define EU_FUSED_And(x) (EU_P(x, 0) & EU_P(x, 1))
#define EU_FUSED_Or(x) (EU_P(x, 0) | EU_P(x, 1))
#define EU_FUSED_Xor(x) (EU_P(x, 0) ^ EU_P(x, 1))
#define EU_FUSED_AndImm(x) (EU_P(x, 0) & uint32_t(x->imm))
#define EU_FUSED_OrImm(x) (EU_P(x, 0) | uint32_t(x->imm))
#define EU_FUSED_XorImm(x) (EU_P(x, 0) ^ uint32_t(x->imm))
#define EU_FUSED_Move(x) EU_P(x, 0)
#define EU_FUSED_Set(x) uint32_t(x->imm)
#define EU_FUSED_CHAIN(c, l)                            \
    {                                                   \
        const uint32_t v = EU_FUSED_##c(a) ? kTrue : 0; \
        predicates[a->dst] = v != 0;                    \
        written_[a->step] = v;                          \
    }                                                   \
    {                                                   \
        ++a;                                            \
        const uint32_t v = EU_FUSED_##l(a);             \
        predicates[a->dst] = v != 0;                    \
        written_[a->step] = v;                          \
        last = v;                                       \
    }
#define EU_FUSED_CASES(c, l)                                             \
    fused##c##l : {EU_FUSED_CHAIN(c, l) EU_NEXT()} fusedBranch##c##l : { \
        EU_FUSED_CHAIN(c, l)                                             \
        ++a;                                                             \
        if ((EU_P(a, 0) != 0) != a->negateSelector) goto branchTaken;    \
        goto notTaken;                                                   \
    }                                                                    \
    guardedFused##c##l : {EU_GUARD(fused##c##l)} guardedFusedBranch##c##l : {EU_GUARD(fusedBranch##c##l)}
        EU_FUSED_COMPARES(EU_FUSED_CASES)
#define EU_FUSED_BRANCH_CASES(c)                                      \
    fusedBranch##c : {                                                \
        const uint32_t v = EU_FUSED_##c(a) ? kTrue : 0;               \
        predicates[a->dst] = v != 0;                                  \
        written_[a->step] = v;                                        \
        last = v;                                                     \
        ++a;                                                          \
        if ((EU_P(a, 0) != 0) != a->negateSelector) goto branchTaken; \
        goto notTaken;                                                \
    }                                                                 \
    fusedGuardedBranch##c : {                                         \
        const uint32_t v = EU_FUSED_##c(a) ? kTrue : 0;               \
        predicates[a->dst] = v != 0;                                  \
        written_[a->step] = v;                                        \
        last = v;                                                     \
        ++a;                                                          \
        if (predicates[a->guard] == a->skip) goto notTaken;           \
        if ((EU_P(a, 0) != 0) != a->negateSelector) goto branchTaken; \
        goto notTaken;                                                \
    }                                                                 \
    guardedFusedBranch##c : {EU_GUARD(fusedBranch##c)} guardedFusedGuardedBranch##c : {EU_GUARD(fusedGuardedBranch##c)}
        EU_FUSED_ALONE(EU_FUSED_BRANCH_CASES)
#undef EU_FUSED_BRANCH_CASES
#undef EU_FUSED_ALONE
#undef EU_FUSED_CASES
#undef EU_FUSED_CHAIN
#undef EU_FUSED_Compare
#undef EU_FUSED_CompareSigned
#undef EU_FUSED_CompareImm
#undef EU_FUSED_CompareSignedImm
#undef EU_FUSED_And
#undef EU_FUSED_Or
#undef EU_FUSED_Xor
#undef EU_FUSED_AndImm
#undef EU_FUSED_OrImm
#undef EU_FUSED_XorImm
#undef EU_FUSED_Move
#undef EU_FUSED_Set
#undef EU_FUSED_COMPARES
#undef EU_FUSED_LOGICS
#undef EU_P
#undef EU_R
    emit:
        if (a->dst < outputSlots) g_.outputs[a->dst * 4u + a->channel] = read(a->src[0]);
        EU_NEXT()
    branch:
        // Taken, the block ends in it; not taken, it goes on.
        if ((read(a->src[0]) != 0) != a->negateSelector) {
        branchTaken:
            if (uint32_t(a->imm) > codeWords) {
                // Out of the code: the general path stops the invocation
                // at the branch, the words before it run.
                budget += next - a->aux;
                pc = a->aux;
                goto leave;
            }
            // The words of the block after the branch's do not run.
            budget += next - a->aux - 1;
            if (uint32_t(a->imm) == pc && budget >= next - pc) {
                // A loop of one block: what it needs was seen to (the
                // block ends where it did).
                budget -= next - pc;
                a = actions + word.first;
                if (word.lastRef != ActionWord::kNoLast) last = read(word.lastRef);
                if (word.entryGuard && predicates[a->guard] == a->skip) a += a->run;
                goto* kCode[a->code];
            }
            next = uint32_t(a->imm);
            goto blockDone;
        }
    notTaken:
        // The block ends here where it is the words to this branch.
        if (a->aux + 1 == next) goto blockDone;
        EU_NEXT()
    load : {
        const uint32_t at = read(a->src[0]);
        const EuBuffer* b = uint32_t(a->imm) < g_.uavCount ? &g_.uavs[a->imm] : nullptr;
        uint32_t v = 0;
        if (b && b->bytes && uint64_t(at) + 4 <= b->size) std::memcpy(&v, b->bytes + at, 4);
        r[a->dst] = written_[0] = v;
        EU_NEXT()
    }
    store : {
        const uint32_t at = read(a->src[0]);
        const EuBuffer* b = uint32_t(a->imm) < g_.uavCount ? &g_.uavs[a->imm] : nullptr;
        if (b && b->bytes && uint64_t(at) + 4 <= b->size && !helper) std::memcpy(b->bytes + at, &r[a->src[1]], 4);
        EU_NEXT()
    }
    resolved:
        // runResolved reads the predicates of the invocation and may write
        // them.
        for (uint32_t k = 0; k < kEuPredicates; ++k) v_.p[k] = predicates[k] != 0;
        runResolved(forms[a->aux]);
        for (uint32_t k = 0; k < kEuPredicates; ++k) predicates[k] = v_.p[k] ? 1u : 0u;
        EU_NEXT()
    word : {
        // The general path reads the invocation's predicates, place and
        // cleared registers, and may write the predicates.
        for (uint32_t k = 0; k < kEuPredicates; ++k) v_.p[k] = predicates[k] != 0;
        v_.pc = a->aux;
        v_.cleared = cleared;
        const Step s = general(program.at(a->aux));
        for (uint32_t k = 0; k < kEuPredicates; ++k) predicates[k] = v_.p[k] ? 1u : 0u;
        if (__builtin_expect(s != Step::Running, 0)) {
            // Stopped (its message given): the word counts as run, as
            // step() counts it, the words after it in the block do not.
            budget += next - a->aux - 1;
            pc = a->aux;
            stopped_ = true;
            goto leave;
        }
        EU_NEXT()
    }
    typed : {
        static const EuImage kNone;
        const EuImage& m = g_.images && uint32_t(a->imm) < g_.uavCount ? g_.images[a->imm] : kNone;
        if (__builtin_expect(!m.typed, 0)) goto typedInstruction;
        uint32_t c[4] = {};
        for (uint32_t k = 0; k < a->cmp; ++k) c[k] = r[a->src[0] + k];
        uint8_t* const texel = m.axes ? texelByAxes(m, c, a->cmp) : texelAt(m, c, a->cmp);
        uint32_t value[4] = {};
        if (m.plainWords && m.plainFormat == m.format) {
            // Texels of 32-bit channels in order: the conversions would
            // copy the words, so they are copied here.
            // One word, the commonest texel, is copied as one word (a copy
            // of a size not known here is a call).
            const uint32_t words = m.plainWords;
            if (a->negateSelector) {
                const uint32_t n = std::min<uint32_t>(a->passes, words);
                if (texel && !helper) {
                    if (n == 1)
                        std::memcpy(texel, r + a->dst, 4);
                    else
                        std::memcpy(texel, r + a->dst, 4 * n);
                }
                EU_NEXT()
            }
            if (texel) {
                value[3] = m.alphaOne;
                if (words == 1)
                    std::memcpy(value, texel, 4);
                else
                    std::memcpy(value, texel, 4 * words);
            }
            for (uint32_t k = 0; k < a->passes; ++k) r[a->dst + k] = written_[k & 3] = value[k];
            EU_NEXT()
        }
        if (a->negateSelector) {
            if (texel && !helper) {
                for (uint32_t k = 0; k < a->passes; ++k) value[k] = r[a->dst + k];
                if (!simWriteTexel(m.format, value, (1u << a->passes) - 1, texel)) goto typedInstruction;
            }
            EU_NEXT()
        }
        if (texel && !simReadTexel(m.format, texel, value)) goto typedInstruction;
        for (uint32_t k = 0; k < a->passes; ++k) r[a->dst + k] = written_[k & 3] = value[k];
        EU_NEXT()
    }
    privateMemory : {
        const uint64_t at = a->isSigned ? uint64_t(uint32_t(a->imm)) : uint64_t(r[a->src[0]]);
        if (__builtin_expect(!v_.privateMemory || at + 4ull * a->cmp > v_.privateBytes, 0)) goto typedInstruction;
        uint8_t* const place = v_.privateMemory + at;
        if (a->negateSelector) {
            std::memcpy(place, r + a->dst, 4ull * a->cmp);
            EU_NEXT()
        }
        for (uint32_t k = 0; k < a->cmp; ++k) {
            uint32_t value;
            std::memcpy(&value, place + 4ull * k, 4);
            r[a->dst + k] = written_[k & 3] = value;
        }
        EU_NEXT()
    }
    typedInstruction : {
        // The general path's own run of the instruction, which stops where
        // it cannot carry it out (the words before it in the word ran).
        for (uint32_t k = 0; k < kEuPredicates; ++k) v_.p[k] = predicates[k] != 0;
        v_.pc = a->aux;
        v_.cleared = cleared;
        const bool carried = instruction(program.at(a->aux), a->channel);
        for (uint32_t k = 0; k < kEuPredicates; ++k) predicates[k] = v_.p[k] ? 1u : 0u;
        if (__builtin_expect(!carried, 0)) {
            budget += next - a->aux - 1;
            pc = a->aux;
            stopped_ = true;
            goto leave;
        }
        EU_NEXT()
    }
    vote:
        if (have & ActionWord::kNoQuad) {
            // Outside a quad the vote is the invocation's own condition: its
            // branch, always the next action, runs at once (a direct jump
            // where the table's would cost a dispatch of its own).
            ++a;
            if (a->code == Action::kBranch) goto branch;
            if (predicates[a->guard] == a->skip) goto notTaken;
            goto branch;
        }
        {
            // A vote the quad answered: its branch (the next action) goes by
            // the answer where the general path's rerun would take it so,
            // its guard holding (as it did when the invocation waited) and
            // its target within the code.
            const Action* const b = a + 1;
            if (v_.exchangeReady && (b->guard == EuProgram::kNoGuard || predicates[b->guard] != b->skip)) {
                const bool taken = v_.exchangeResult[0] != 0;
                if (!taken || uint32_t(b->imm) <= codeWords) {
                    v_.exchangeReady = false;
                    a = b;
                    if (taken) goto branchTaken;
                    goto notTaken;
                }
            }
            if (!v_.exchangeReady && !v_.exchangePending &&
                (b->guard == EuProgram::kNoGuard || predicates[b->guard] != b->skip)) {
                // The invocation waits at the vote with its own condition,
                // as the general path's run of the word leaves it (the word
                // counted once, its rerun once more).
                v_.exchange.values[0] = (read(b->src[0]) != 0) != b->negateSelector ? 1 : 0;
                v_.exchange.from = a->isSigned ? kVoteAll : kVoteAny;
                v_.exchange.steps = 0;
                v_.exchangePending = true;
                v_.waitingInstruction = 0;
                budget += next - a->aux - 1;
                pc = a->aux;
                waiting_ = true;
                goto leave;
            }
            // The words from the vote's on do not run here.
            budget += next - a->aux;
            pc = a->aux;
            goto leave;
        }
    end:
        ended = true;
        pc = a->aux + 1;
        goto leave;
#undef EU_GUARD
#undef EU_SKIP_RUN
#undef EU_NEXT
    blockDone:
        pc = next;
    }
leave:
    for (uint32_t k = 0; k < kEuPredicates; ++k) v_.p[k] = predicates[k] != 0;
    v_.cleared = cleared;
    v_.pc = pc;
    budget_ = budget;
    return ended;
}

// One code word of the invocation. Running: the invocation goes on at its
// pc; otherwise it ended, reached a barrier, waits for its quad or stopped.
inline __attribute__((always_inline)) Runner::Step Runner::step() {
    const EuProgram& program = *g_.program;
    if (v_.pc >= limit_) return Step::Ended;
    if (budget_ == 0) {
        stop("the instruction limit was reached");
        return Step::Stopped;
    }
    --budget_;
    const EuProgram::Slot& slot = program.at(v_.pc);
    if (slot.end) return Step::Ended;
    if (slot.registers > v_.cleared) {
        // Mostly a few registers at a time, one word after another.
        uint32_t* r = v_.r;
        if (slot.registers - v_.cleared <= 4)
            for (uint32_t k = v_.cleared; k < slot.registers; ++k) r[k] = 0;
        else
            std::memset(r + v_.cleared, 0, 4 * (slot.registers - v_.cleared));
        v_.cleared = slot.registers;
    }
    if (g_.generalPathOnly) return general(slot);
    if (slot.fast != EuProgram::Slot::Fast::None && runFast(slot)) return Step::Running;
    if (slot.count == 1 && slot.resolved[0].kind != EuResolved::None && slot.resolved[0].kind != EuResolved::Sample &&
        runResolved(slot.resolved[0])) {
        ++v_.pc;
        return Step::Running;
    }
    return general(slot);
}

// A word the fast and resolved forms do not carry: a combined word, or an
// instruction of the general path.
Runner::Step Runner::general(const EuProgram::Slot& slot) {
    if (slot.refusal) {
        char text[160];
        std::snprintf(text, sizeof text, "combined word %016llx%016llx (%s) not carried out",
                      (unsigned long long)slot.in[0].hi, (unsigned long long)slot.in[0].lo, slot.refusal);
        stop(text);
        return Step::Stopped;
    }
    barrier_ = jumped_ = sampleWait_ = false;
    // The instructions of a combined word run in issue order; the later
    // ones see what the earlier ones wrote (forwarding registers among it).
    // A word that stopped at its sample or lane exchange for the quad's
    // result goes on from there when rerun: what ran before it ran once.
    // A word may hold two of them (two lane exchanges paired): it goes on
    // from the one that waited.
    uint32_t first = 0;
    if (v_.sampleReady || v_.exchangeReady) {
        const Op resume = v_.sampleReady ? Op::Sample : Op::LaneExchange;
        first = v_.waitingInstruction < slot.count ? v_.waitingInstruction : 0;
        while (first + 1 < slot.count && slot.op[first] != resume) ++first;
    }
    for (uint32_t k = first; k < slot.count && !sampleWait_; ++k) {
        if (slot.resolved[k].kind != EuResolved::None && !g_.generalPathOnly && runResolved(slot.resolved[k])) {
            if (sampleWait_) v_.waitingInstruction = k;
            continue;
        }
        in_ = slot.in[k];
        inWord_ = k;
        views(slot.op[k]);
        indexCount_ = 0;
        std::memcpy(forwarded_, written_, sizeof forwarded_);
        if (slot.op[k] == Op::Unknown) {
            char text[128];
            std::snprintf(text, sizeof text, "unknown instruction %s (%016llx%016llx)", in_.name(),
                          (unsigned long long)in_.hi, (unsigned long long)in_.lo);
            stop(text);
            return Step::Stopped;
        }
        if (!execute(slot.op[k])) return Step::Stopped;
        if (sampleWait_) v_.waitingInstruction = k;
    }
    // The sample is run again once the quad has its result.
    if (sampleWait_) return Step::Sample;
    if (!jumped_) ++v_.pc;
    if (ended_) return Step::Ended;
    if (barrier_) return Step::Barrier;
    return Step::Running;
}

bool Runner::instruction(const EuProgram::Slot& slot, uint32_t k) {
    in_ = slot.in[k];
    inWord_ = k;
    views(slot.op[k]);
    indexCount_ = 0;
    std::memcpy(forwarded_, written_, sizeof forwarded_);
    return execute(slot.op[k]);
}

EuStatus Runner::run() {
    EuStatus status;
    const EuProgram& program = *g_.program;
    for (;;) {
        // A geometry, hull or domain invocation runs the blocks that need
        // nothing of the stage (its system values and output writes are the
        // stage's, which the blocks do not read or write).
        if (v_.pc < program.decodedWords() && !g_.generalPathOnly && runStraight()) {
            status = EuStatus::Ended;
            break;
        }
        if (stopped_) {
            status = EuStatus::Stopped;
            break;
        }
        if (waiting_) {
            status = EuStatus::Sample;
            break;
        }
        const Step s = step();
        if (s == Step::Running) continue;
        status = s == Step::Ended     ? EuStatus::Ended
                 : s == Step::Barrier ? EuStatus::Barrier
                 : s == Step::Sample  ? EuStatus::Sample
                                      : EuStatus::Stopped;
        break;
    }
    budgetLeft_ = budget_;
    return status;
}

}  // namespace

namespace {

// Whether a source is a whole general register read as it is.
bool plainSource(const EuInstr& in, const SourceFields& f) {
    return in.field(f.address) < kEuCommonRegisters && (!f.scale.width || in.field(f.scale) == kScaleRegister) &&
           (!f.hp.width || !in.field(f.hp)) && (!f.da.width || !in.field(f.da));
}

// Whether a branch's condition (source 0) is a predefined constant, which
// reads the same in every invocation; holds: whether it holds, complemented
// as the word says (the general path reads the constant whole, DA or not).
bool predefinedCondition(const EuInstr& in, bool& holds) {
    const uint64_t c = in.field(kHighSrc0.address);
    if (in.field(kHighSrc0.scale) != kScaleConstant || c < kPredicateBase || c > kPredefinedLast ||
        in.field(kHighSrc0.hp))
        return false;
    holds = (kPredefined[c - kPredicateBase] != 0) != (in.field(kNeg76) != 0);
    return true;
}

}  // namespace

namespace {

constexpr int32_t kRowFMAD = rowIndex("FMAD"), kRowFMAX = rowIndex("FMAX"), kRowFMIN = rowIndex("FMIN");
constexpr int32_t kRowEMIT = rowIndex("EMIT"), kRowEMITCLR = rowIndex("EMITCLR");
constexpr int32_t kRowEMITALPHA = rowIndex("EMITALPHA");
constexpr int32_t kRowEMITZ = rowIndex("EMITZ"), kRowEMITSTL = rowIndex("EMITSTL");
constexpr int32_t kRowEMITMSK = rowIndex("EMITMSK");
constexpr int32_t kRowMOVC = rowIndex("MOVC"), kRowNOP = rowIndex("NOP"), kRowCHECK = rowIndex("CHECK");
constexpr int32_t kRowAND = rowIndex("AND"), kRowOR = rowIndex("OR"), kRowXOR = rowIndex("XOR");
constexpr int32_t kRowANDI = rowIndex("ANDI"), kRowORI = rowIndex("ORI"), kRowXORI = rowIndex("XORI");
constexpr int32_t kRowSHL = rowIndex("SHL"), kRowSHR = rowIndex("SHR"), kRowSHRI = rowIndex("SHRI");
constexpr int32_t kRowIMAX = rowIndex("IMAX"), kRowIMIN = rowIndex("IMIN"), kRowICMP = rowIndex("ICMP");
constexpr int32_t kRowIMAXI = rowIndex("IMAXI"), kRowIMINI = rowIndex("IMINI");
constexpr int32_t kRowDADD = rowIndex("DADD"), kRowDMUL = rowIndex("DMUL"), kRowDMAX = rowIndex("DMAX");
constexpr int32_t kRowDMIN = rowIndex("DMIN"), kRowDFMA = rowIndex("DFMA"), kRowDCMP = rowIndex("DCMP");
constexpr int32_t kRowDPTFP = rowIndex("DPTFP"), kRowFPTDP = rowIndex("FPTDP"), kRowSEL = rowIndex("SEL");
constexpr int32_t kRowIADDC = rowIndex("IADDC"), kRowFMOV = rowIndex("FMOV"), kRowFCMP = rowIndex("FCMP");
constexpr int32_t kRowILDSGV = rowIndex("ILD_SGV");
constexpr int32_t kRowILD = rowIndex("ILD"), kRowILDIV = rowIndex("ILD_IV");
constexpr int32_t kRowFXTFP = rowIndex("FXTFP"), kRowFPTFX = rowIndex("FPTFX");
constexpr int32_t kRowROUND = rowIndex("ROUND"), kRowFRC = rowIndex("FRC");
constexpr int32_t kRowDROUND = rowIndex("DROUND"), kRowDPTFX = rowIndex("DPTFX"), kRowFXTDP = rowIndex("FXTDP");
constexpr int32_t kRowNOR = rowIndex("NOR");

// How a source may be resolved beyond a plain read. Forwarded: IFWD, and
// SFWDD when the instruction is a combined word's later one (`later`), read
// as what the instruction before wrote at each step (up to four steps,
// as many as the general path keeps); floatDa: the DA bit of a float
// source, its absolute value when the instruction does not repeat and a
// held register when it does.
struct SourceForms {
    bool forwarded = false;
    bool later = false;
    bool floatDa = false;
    // A DA bit on a general register holds it through the repeat (MOV's
    // sources read so: every step reads the register's first word).
    bool heldDa = false;
    // A DA bit on a predefined constant of an integer form: the constant
    // itself, which every step reads alike.
    bool heldConstant = false;
    // SFWD0-SFWD2 of a combined word's later instruction that does not
    // repeat: the operand each is (sharedValid bit n set), read as the
    // word's first instruction read its source n.
    const EuOperand* shared = nullptr;
    uint32_t sharedValid = 0;
};

// The instructions that own the high half of their word (alone, or the
// second of a combined word) read its fields.
bool ownsHighHalf(int32_t row) {
    return row == kRowEMIT || row == kRowEMITCLR || row == kRowEMITALPHA || row == kRowEMITZ || row == kRowEMITSTL ||
           row == kRowEMITMSK || row == kRowRCP || row == kRowRSQ || row == kRowSQRT || row == kRowLOG ||
           row == kRowEXP;
}

// A source as a resolved operand over `steps` repeat steps: a whole general
// register, a constant word or a predefined constant, read as it is (no
// half register), or one of the forms `forms` allows; false otherwise.
bool resolveSource(const EuInstr& in, const SourceFields& f, uint32_t steps, EuOperand& out, SourceForms forms = {}) {
    if (f.hp.width && in.field(f.hp)) return false;
    const uint32_t address = uint32_t(in.field(f.address));
    const uint64_t scale = f.scale.width ? in.field(f.scale) : kScaleRegister;
    // A predicate reads the same whether or not its address advances (P0,
    // which always holds, resolved once only).
    const bool predicate = scale == kScaleRegister && address >= kPredicateBase &&
                           address < kPredicateBase + kEuPredicates && (address != kPredicateBase || steps <= 1);
    if (f.da.width && in.field(f.da) && !predicate) {
        if (forms.heldDa && scale == kScaleRegister && address < kEuCommonRegisters) {
            out = {EuOperand::Held, address, 0};
            return true;
        }
        if (forms.heldConstant && scale == kScaleConstant && address >= kPredicateBase && address <= kPredefinedLast) {
            out = {EuOperand::Value, kPredefined[address - kPredicateBase], 0};
            return true;
        }
        if (forms.floatDa && scale == kScaleConstant && address >= kPredicateBase && address <= kPredefinedLast) {
            // A predefined constant reads the same at every step: its
            // absolute value where the instruction does not repeat.
            const uint32_t value = kPredefined[address - kPredicateBase];
            out = {EuOperand::Value, steps == 1 ? value & 0x7FFFFFFFu : value, 0};
            return true;
        }
        if ((forms.floatDa || forms.heldDa) && scale == kScaleCb) {
            // A constant word: held through a repeat, as a register is; a
            // float form's one that does not repeat is its absolute value.
            const uint32_t index = uint32_t(in.field(kConstBank) << 8 | address);
            if (steps > 1)
                out = {EuOperand::HeldConstant, index, 0};
            else
                out = {EuOperand::Constant, index, 0, forms.floatDa ? 0x7FFFFFFFu : ~0u};
            return true;
        }
        if ((forms.floatDa || forms.heldDa) && scale == kScaleCbIndexed && address < kEuCommonRegisters) {
            // The constant word a register indexes, the same at every step
            // (the index read once, as the general path reads it): where no
            // step of the instruction may write the index first. A float
            // form's one that does not repeat is its absolute value.
            const uint64_t dst = in.field(ownsHighHalf(in.opcode) ? kHighDst : kLowDst);
            if (steps > 1 && address >= dst && address < dst + 2 * uint64_t(steps)) return false;
            out = {EuOperand::IndexedConstant, address, 0, steps == 1 && forms.floatDa ? 0x7FFFFFFFu : ~0u};
            return true;
        }
        if (!forms.floatDa || scale != kScaleRegister || address >= kEuCommonRegisters) return false;
        if (steps == 1)
            out = {EuOperand::Register, address, 0, 0x7FFFFFFFu};
        else
            out = {EuOperand::Held, address, 0};
        return true;
    }
    if (forms.later && forms.shared && scale == kScaleRegister && address >= kSharedSourceFirst &&
        address < kSharedSourceFirst + 3) {
        if (steps != 1 || !(forms.sharedValid >> (address - kSharedSourceFirst) & 1)) return false;
        out = forms.shared[address - kSharedSourceFirst];
        return true;
    }
    if (forms.forwarded && scale == kScaleRegister && steps <= 4 &&
        (address == kInternalForward || (address == kSharedForward && forms.later))) {
        out = {EuOperand::Forwarded, 0, 0};
        return true;
    }
    if (scale == kScaleRegister && address + steps <= kEuCommonRegisters) {
        out = {EuOperand::Register, address, 0};
        return true;
    }
    if (scale == kScaleRegister && address == kPredicateBase && steps <= 1) {
        out = {EuOperand::Value, 1, 0};  // P0 always holds
        return true;
    }
    if (scale == kScaleRegister && address >= kPredicateBase && address < kPredicateBase + kEuPredicates) {
        out = {EuOperand::Predicate, address - kPredicateBase, 0};
        return true;
    }
    if (scale == kScaleCb) {
        out = {EuOperand::Constant, uint32_t(in.field(kConstBank) << 8 | address), 0};
        return true;
    }
    if (scale == kScaleConstant && address >= kPredicateBase && address <= kPredefinedLast) {
        out = {EuOperand::Value, kPredefined[address - kPredicateBase], 0};
        return true;
    }
    // A repeated read of CB[R n] reads R n once, before the instruction's
    // first step writes anything: left to the general path.
    if (scale == kScaleCbIndexed && address < kEuCommonRegisters && steps == 1) {
        out = {EuOperand::IndexedConstant, address, 0};
        return true;
    }
    return false;
}

constexpr uint32_t kSignBit = 0x80000000u;

// The sources of a combined word's first instruction, resolved as `a`,
// that its later instructions may read through SFWD0-SFWD2 as the operands
// themselves (bit n of the result for source n): the value the first
// instruction read before its modifiers, which is the operand's own as long
// as the instruction runs (no predicate), reads the source at its first
// step as it stands (not what the word before forwarded) and writes no
// register or predicate it reads.
uint32_t sharedSources(const EuResolved& a, EuOperand out[3], uint32_t readerGuard, bool readerNegated) {
    const uint32_t index = euStepKindIndex(a.kind);
    const bool product = a.kind == EuResolved::Imul || a.kind == EuResolved::Imuli;
    // RCP and the other one-source forms of the high half read its source,
    // which the word does not share.
    if ((index == kEuStepKinds && !product) || a.kind == EuResolved::Rcp || a.kind == EuResolved::Transcendental ||
        a.steps > 4)
        return 0;
    // A guarded first instruction that did not run leaves the copies of an
    // earlier word: only a reader under the same guard, which then does not
    // run either, reads them as its operands (the guard not one it writes).
    if (a.predicate || a.predicateNegated) {
        if (a.predicate != readerGuard || a.predicateNegated != readerNegated) return 0;
        if (a.toPredicate && kPredicateBase + a.predicate >= a.dst && kPredicateBase + a.predicate < a.dst + a.steps)
            return 0;
    }
    const uint32_t sources = product ? (a.kind == EuResolved::Imul ? 2 : 1) : stepKindSources(a.kind);
    // What the instruction writes: registers [low, high), or predicates.
    uint32_t low = 0, high = 0;
    if (!a.toPredicate && !a.toForward) low = a.dst, high = a.dst + (product ? 2u : a.steps);
    uint32_t valid = 0;
    for (uint32_t n = 0; n < sources; ++n) {
        const EuOperand& o = a.src[n];
        bool ok = false;
        switch (o.kind) {
        case EuOperand::Register: ok = o.index + a.steps <= low || o.index >= high; break;
        case EuOperand::Predicate:
            ok = !a.toPredicate || o.index + kPredicateBase + 1 <= a.dst ||
                 o.index + kPredicateBase >= uint32_t(a.dst) + a.steps;
            break;
        case EuOperand::Constant:
        case EuOperand::Value: ok = true; break;
        default: break;
        }
        if (!ok) continue;
        out[n] = {o.kind, o.index, 0};
        valid |= 1u << n;
    }
    return valid;
}

// The resolved form of one instruction, or None for the general path;
// `later`: it is not the first instruction of its code word, whose first
// instruction's form is `wordFirst` (null: not resolved).
EuResolved resolvedForm(const EuInstr& in, bool later, const EuResolved* wordFirst = nullptr) {
    EuResolved f;
    const int32_t row = in.opcode;
    if (row < 0) return f;
    SourceForms forms;
    forms.forwarded = true;
    forms.later = later;
    EuOperand shared[3];
    if (later && wordFirst) {
        const bool high = ownsHighHalf(row);
        forms.sharedValid = sharedSources(*wordFirst, shared, uint32_t(in.field(high ? kHighSrcp : kLowSrcp)),
                                          in.field(high ? kHighPn : kLowPn) != 0);
        forms.shared = shared;
    }
    // NOP and CHECK change nothing, whatever their fields hold.
    if (row == kRowNOP || row == kRowCHECK) {
        f.kind = EuResolved::Nop;
        return f;
    }
    if (row == kRowILD || row == kRowILDIV || row == kRowILDSGV) {
        // The loads of a geometry, hull or domain invocation's inputs.
        const uint64_t which = in.field(kSgvOffset), dst = in.field(kHighDst);
        const uint64_t components = in.field(kLoadComponents) + 1, vertex = in.field(kLoadVertex);
        const bool stageLoad = row != kRowILDSGV || (which != kSgvGroupId && which != kSgvLocalId &&
                                                     which != kSgvGlobalThread0 && which != kSgvGlobalLane0);
        if (stageLoad) {
            if (in.field(kHighDstHp) || components > 4 || dst + components > kEuCommonRegisters) return f;
            if (row == kRowILDIV && vertex >= kEuCommonRegisters) return f;
            if (row != kRowILDSGV && (in.field(kLoadGroup) > 0xFF || which > 0x7FFFFFFF)) return f;
            f.predicate = uint8_t(in.field(kHighSrcp));
            f.predicateNegated = in.field(kHighPn) != 0;
            if (f.predicate >= kEuPredicates) return f;
            f.dst = uint8_t(dst);
            f.steps = uint8_t(components);
            f.imm = int32_t(which);
            if (row == kRowILDSGV) {
                if (which > 0x7FFFFFFF) return f;
                f.kind = EuResolved::StageValue;
                return f;
            }
            f.cmp = uint8_t(in.field(kLoadGroup));
            f.src[0].kind = row == kRowILDIV ? EuOperand::Register : EuOperand::Value;
            f.src[0].index = uint32_t(vertex);
            f.kind = EuResolved::Input;
            return f;
        }
    }
    if (row == kRowILDSGV) {
        // The compute stage's group, local and global ids; a geometry
        // invocation's values and the other load types run the general path.
        const uint64_t which = in.field(kSgvOffset), dst = in.field(kHighDst);
        if (which != kSgvGroupId && which != kSgvLocalId && which != kSgvGlobalThread0 && which != kSgvGlobalLane0)
            return f;
        if (in.field(kHighDstHp) || dst + 3 > kEuCommonRegisters) return f;
        f.predicate = uint8_t(in.field(kHighSrcp));
        f.predicateNegated = in.field(kHighPn) != 0;
        if (f.predicate >= kEuPredicates) return f;
        f.dst = uint8_t(dst);
        f.imm = int32_t(which);
        f.kind = EuResolved::Sgv;
        return f;
    }
    if (opsByRow()[size_t(row)] == Op::Sample && row != kRowSAMPLEFTHL) {
        // Parameters from whole general registers, the result into them.
        const EuSampleRequest q = sampleRequestOf(in);
        const uint64_t src = in.field(kHighSrc0.address), dst = in.field(kHighDst);
        const uint64_t channels = in.field(kSampleChannels) + 1;
        if (q.count > 12 || !plainSource(in, kHighSrc0) || src + q.count > kEuCommonRegisters || in.field(kHighDstHp) ||
            dst + channels > kEuCommonRegisters)
            return f;
        f.predicate = uint8_t(in.field(kHighSrcp));
        f.predicateNegated = in.field(kHighPn) != 0;
        if (f.predicate >= kEuPredicates) return f;
        f.src[0] = {EuOperand::Register, uint32_t(src), 0};
        f.dst = uint8_t(dst);
        f.steps = uint8_t(channels);
        if (q.texture > 0xFF || q.sampler > 0xFF || q.component > 0xFF) return f;
        f.imm = int32_t(q.texture | q.sampler << 8 | q.component << 16 | uint32_t(q.kind) << 24);
        f.cmp = uint8_t(q.count);
        f.isSigned = q.offsets;
        f.negateSelector = q.compare;
        f.kind = EuResolved::Sample;
        return f;
    }
    const bool high = ownsHighHalf(row);
    f.predicate = uint8_t(in.field(high ? kHighSrcp : kLowSrcp));
    f.predicateNegated = in.field(high ? kHighPn : kLowPn) != 0;
    if (f.predicate >= kEuPredicates) return f;
    if (high) {
        const uint64_t steps = in.field(kHighRepeat) + 1;
        EuResolved::Kind kind = EuResolved::None;
        if (row == kRowEMIT) {
            kind = EuResolved::Emit;
            f.dst = uint8_t(in.field(kEmitOutput));
            f.channel = uint8_t(in.field(kEmitChannel));
            // What a geometry invocation's write does besides: isSigned, it
            // ends a vertex of stream imm; negateSelector, its source is one
            // that writes the outputs there (a register, a forwarding
            // register or a predefined constant: a write of none only ends
            // the vertex).
            const uint64_t source = in.field(kHighSrc0.address);
            f.isSigned = in.field(kEmitVertexEnd) != 0;
            f.imm = int32_t(in.field(kEmitStream));
            f.negateSelector =
                source < kEuCommonRegisters || source == kSharedForward || source == kInternalForward ||
                (in.field(kHighSrc0.scale) == kScaleConstant && source >= kPredicateBase && source <= kPredefinedLast);
        } else if (row == kRowEMITCLR) {
            if (in.field(kEmitTarget) >= 8) return f;
            kind = EuResolved::EmitColour;
            f.dst = uint8_t(in.field(kEmitTarget));
            f.channel = uint8_t(in.field(kEmitChannel));
        } else if (row == kRowEMITALPHA) {
            kind = EuResolved::EmitAlpha;
        } else if (row == kRowEMITZ) {
            kind = EuResolved::EmitDepth;
        } else if (row == kRowEMITSTL) {
            kind = EuResolved::EmitStencil;
        } else if (row == kRowEMITMSK) {
            // Only the mask forms: a predicate or a constant source keeps or
            // kills the whole pixel, on the general path.
            const uint64_t source = in.field(kHighSrc0.address);
            const bool masked = source == kSharedForward || source == kInternalForward ||
                                (source < kEuCommonRegisters &&
                                 (!kHighSrc0.scale.width || in.field(kHighSrc0.scale) == kScaleRegister));
            if (!masked || (kHighSrc0.da.width && in.field(kHighSrc0.da))) return f;
            kind = EuResolved::EmitMask;
        } else if (row == kRowRCP) {
            const uint64_t dst = in.field(kHighDst);
            if (in.field(kHighDstHp) || dst + steps > kEuCommonRegisters) return f;
            kind = EuResolved::Rcp;
            f.dst = uint8_t(dst);
            f.sat = in.field(kHighSat) != 0;
        } else if (row == kRowRSQ || row == kRowSQRT || row == kRowLOG || row == kRowEXP) {
            const uint64_t dst = in.field(kHighDst);
            if (in.field(kHighDstHp) || dst + steps > kEuCommonRegisters) return f;
            kind = EuResolved::Transcendental;
            f.dst = uint8_t(dst);
            f.sat = in.field(kHighSat) != 0;
            f.imm = row == kRowRSQ ? 0 : row == kRowSQRT ? 1 : row == kRowLOG ? 2 : 3;
        } else {
            return f;
        }
        const bool oneValue = kind == EuResolved::EmitAlpha || kind == EuResolved::EmitDepth ||
                              kind == EuResolved::EmitStencil || kind == EuResolved::EmitMask;
        if (!resolveSource(in, kHighSrc0, uint32_t(oneValue ? 1 : steps), f.src[0], forms)) return f;
        if (kind == EuResolved::EmitMask && f.src[0].kind != EuOperand::Register &&
            f.src[0].kind != EuOperand::Forwarded)
            return f;
        if ((kind == EuResolved::Rcp || kind == EuResolved::Transcendental) && in.field(kNeg76))
            f.src[0].negate = kSignBit;
        f.steps = uint8_t(steps);
        f.kind = kind;
        return f;
    }
    const uint64_t steps = in.field(kLowRepeat) + 1;
    const uint64_t dst = in.field(kLowDst);
    if (in.field(kLowDstHp)) return f;
    if (row == kRowFMAC) {
        // One result whatever the repeat; a predicate or special register
        // destination, and the HIGH form, take the general path.
        const bool toForward = dst >= kForwardBase && dst < kForwardBase + 8;
        if (in.field(kFmacHigh) || (dst >= kEuCommonRegisters && !toForward)) return f;
        const uint32_t n = uint32_t(steps);
        SourceForms floats = forms;
        floats.floatDa = true;
        if (!resolveSource(in, kLowSrc0, n, f.src[0], floats) || !resolveSource(in, kLowSrc1, n, f.src[1], floats))
            return f;
        if (in.field(src0NegationOf(in))) f.src[0].negate = kSignBit;
        if (in.field(kNegSrc1)) f.src[1].negate = kSignBit;
        f.toForward = toForward;
        f.dst = uint8_t(toForward ? dst - kForwardBase : dst);
        f.steps = uint8_t(steps);
        f.sat = in.field(kLowSat) != 0;
        f.kind = EuResolved::Fmac;
        return f;
    }
    // A predicate destination keeps whether each step's result is not 0; a
    // forwarding register each step's result, for the next instruction.
    f.toPredicate = dst >= kPredicateBase && dst + steps <= kPredicateBase + kEuPredicates;
    f.toForward = dst >= kForwardBase && dst < kForwardBase + 8;
    if (dst + steps > kEuCommonRegisters && !f.toPredicate && !f.toForward) return f;
    f.dst = uint8_t(f.toForward ? dst - kForwardBase : dst);
    f.steps = uint8_t(steps);
    const uint32_t n = uint32_t(steps);
    const bool sat = in.field(kLowSat) != 0;
    // The wide products write two words, the second into the register
    // after the first.
    if (f.toForward && (row == kRowIMUL || row == kRowIMULI)) return f;
    // A double source: its DA bit is its absolute value (the high word's
    // sign cleared) whether or not the instruction repeats, double k of a
    // repeat at 2k.
    const auto doubleSource = [&in, n = uint32_t(steps)](const SourceFields& s, EuOperand& out) {
        if (!resolveSource(in, SourceFields{s.address, s.scale, {0, 0}, s.hp}, 2 * n, out)) return false;
        if (s.da.width && in.field(s.da)) out.keep = 0x7FFFFFFFu;
        return true;
    };
    // The integer forms read a DA bit as a held source: a register's first
    // word at every step, a predefined constant as it is.
    SourceForms ints = forms;
    ints.heldDa = true;
    ints.heldConstant = true;
    if (row == kRowMOVIMM || row == kRowMOVCIMM) {
        // Into a predicate it sets it where the immediate is not 0, as any
        // form of one result a step does.
        if (in.field(kHighImm32)) return f;
        f.imm = int32_t(uint32_t(in.field(kImm32)));
        f.kind = EuResolved::Movimm;
        return f;
    }
    if (row == kRowDPTFP || row == kRowFPTDP) {
        if (f.toPredicate || (row == kRowFPTDP && !f.toForward && dst + 2 * steps > kEuCommonRegisters)) return f;
        if (row == kRowDPTFP ? !doubleSource(kLowSrc0, f.src[0]) : !resolveSource(in, kLowSrc0, n, f.src[0])) return f;
        if (in.field(kNeg12)) f.src[0].negate = kSignBit;
        f.sat = sat;
        f.kind = row == kRowDPTFP ? EuResolved::Dptfp : EuResolved::Fptdp;
        return f;
    }
    if (row == kRowDROUND || row == kRowDPTFX || row == kRowFXTDP) {
        // Widths past 32 bits stop on the general path.
        if (row != kRowDROUND && in.field(kFixWidth) + 1 > 32) return f;
        if (f.toPredicate || (row != kRowDPTFX && !f.toForward && dst + 2 * steps > kEuCommonRegisters)) return f;
        const bool negated = in.field(kNeg12) != 0;
        if (row == kRowFXTDP) {
            // A whole word, held by its DA bit, its result negated; not
            // what the instruction before wrote, which its own steps write
            // over (two words a step).
            SourceForms held;
            held.heldDa = true;
            held.heldConstant = true;
            if (!resolveSource(in, kLowSrc0, n, f.src[0], held)) return f;
            f.cmp = negated ? 1 : 0;
        } else {
            if (!doubleSource(kLowSrc0, f.src[0])) return f;
            if (negated) f.src[0].negate = kSignBit;
        }
        if (row == kRowDROUND) {
            f.sat = sat;
            f.imm = int32_t(std::min<uint64_t>(in.field(kRoundMode), 3));
            f.kind = EuResolved::Dround;
            return f;
        }
        f.isSigned = in.field(kUnsignedSigned) != 0;
        f.imm = int32_t((in.field(kFixWidth) + 1) | in.field(kFixFraction) << 8 |
                        (row == kRowDPTFX ? in.field(kRoundMode) << 16 : 0));
        f.kind = row == kRowDPTFX ? EuResolved::Dptfx : EuResolved::Fxtdp;
        return f;
    }
    if (row == kRowFXTFP || row == kRowFPTFX) {
        // Widths past 32 bits stop on the general path.
        const uint64_t width = in.field(kFixWidth) + 1;
        if (width > 32) return f;
        SourceForms floats = forms;
        floats.floatDa = row == kRowFPTFX;
        if (!resolveSource(in, kLowSrc0, n, f.src[0], floats)) return f;
        const bool negated = in.field(kNeg12) != 0;
        if (row == kRowFPTFX && negated) f.src[0].negate = kSignBit;
        f.cmp = row == kRowFXTFP && negated ? 1 : 0;
        f.isSigned = in.field(kUnsignedSigned) != 0;
        f.imm = int32_t(width | in.field(kFixFraction) << 8 | (row == kRowFPTFX ? in.field(kRoundMode) << 16 : 0));
        f.kind = row == kRowFXTFP ? EuResolved::Fxtfp : EuResolved::Fptfx;
        return f;
    }
    if (row == kRowFMOV) {
        // A float source: its DA bit as the other float forms read it.
        SourceForms floats = forms;
        floats.floatDa = true;
        if (!resolveSource(in, kLowSrc0, n, f.src[0], floats)) return f;
        if (in.field(kNeg12)) f.src[0].negate = kSignBit;
        f.sat = sat;
        f.kind = EuResolved::Fmov;
        return f;
    }
    if (row == kRowROUND || row == kRowFRC) {
        // Read as FMOV reads its source; the arithmetic's denormals as the
        // stage has them (flush, below).
        SourceForms floats = forms;
        floats.floatDa = true;
        if (!resolveSource(in, kLowSrc0, n, f.src[0], floats)) return f;
        if (in.field(kNeg12)) f.src[0].negate = kSignBit;
        f.sat = sat;
        f.imm = row == kRowFRC ? 4 : int32_t(std::min<uint64_t>(in.field(kRoundMode), 3));
        f.kind = EuResolved::Round;
        return f;
    }
    if (row == kRowFCMP) {
        const uint64_t code = in.field(kCmpOp);
        if (code < 1 || code > 6) return f;
        SourceForms floats = forms;
        floats.floatDa = true;
        if (!resolveSource(in, kLowSrc0, n, f.src[0], floats) || !resolveSource(in, kLowSrc1, n, f.src[1], floats))
            return f;
        if (in.field(src0NegationOf(in))) f.src[0].negate = kSignBit;
        if (in.field(kNegSrc1)) f.src[1].negate = kSignBit;
        f.cmp = uint8_t(code);
        f.kind = EuResolved::Fcmp;
        return f;
    }
    if (row == kRowSEL) {
        if (in.field(src0NegationOf(in))) return f;
        if (!resolveSource(in, kLowSrc0, n, f.src[0], ints) || !resolveSource(in, kLowSrc1Narrow, n, f.src[1], ints) ||
            !resolveSource(in, kLowSrc2Select, n, f.src[2], ints))
            return f;
        f.negateSelector = in.field(kNegSelector) != 0;
        f.kind = EuResolved::Sel;
        return f;
    }
    if (row == kRowIADDC) {
        // A negated or shifted source stops there.
        if (f.toPredicate || in.field(kNeg25) || in.field(kNegSrc1) || in.field(kShift)) return f;
        if (!resolveSource(in, kLowSrc0, n, f.src[0], forms) || !resolveSource(in, kLowSrc1, n, f.src[1], forms))
            return f;
        f.kind = EuResolved::Iaddc;
        return f;
    }
    if (row == kRowDADD || row == kRowDMUL || row == kRowDMAX || row == kRowDMIN || row == kRowDFMA ||
        row == kRowDCMP) {
        // A double source reads two words a step; the destination takes two
        // but DCMP's mask, one.
        if (f.toPredicate || (row != kRowDCMP && !f.toForward && dst + 2 * steps > kEuCommonRegisters)) return f;
        const bool fma = row == kRowDFMA;
        const SourceFields src1 = fma ? kLowSrc1Narrow : kLowSrc1;
        if (!doubleSource(kLowSrc0, f.src[0]) || !doubleSource(src1, f.src[1])) return f;
        if (fma && !doubleSource(kLowSrc2Wide, f.src[2])) return f;
        if (in.field(fma ? kNeg33 : kNeg25)) f.src[0].negate = kSignBit;
        if (!fma && in.field(kNegSrc1)) f.src[1].negate = kSignBit;
        if (fma && in.field(kNegSrc2)) f.src[2].negate = kSignBit;
        if (row == kRowDCMP) {
            const uint64_t code = in.field(kCmpOp);
            if (code < 1 || code > 6) return f;
            f.cmp = uint8_t(code);
        }
        f.sat = sat;
        f.kind = row == kRowDADD   ? EuResolved::Dadd
                 : row == kRowDMUL ? EuResolved::Dmul
                 : row == kRowDMAX ? EuResolved::Dmax
                 : row == kRowDMIN ? EuResolved::Dmin
                 : row == kRowDFMA ? EuResolved::Dfma
                                   : EuResolved::Dcmp;
        return f;
    }
    // The float forms read their sources as readF does: a DA bit is the
    // absolute value, or a held register when the instruction repeats.
    const bool floatForm =
        row == kRowFADD || row == kRowFMUL || row == kRowFMAX || row == kRowFMIN || row == kRowFMAD || row == kRowFMA;
    SourceForms first = floatForm ? forms : ints;
    first.floatDa = floatForm;
    if (row == kRowMOV && steps > 1 && in.field(kLowSrc0.scale) == kScaleCbIndexed &&
        in.field(kLowSrc0.address) < kEuCommonRegisters && !in.field(kLowSrc0.da) && !in.field(kLowSrc0.hp)) {
        // A repeated read of CB[R n] reads R n once, before the first step
        // writes anything (the register allocator frees the index after it).
        if (f.toPredicate) return f;
        f.src[0] = {EuOperand::Register, uint32_t(in.field(kLowSrc0.address)), 0};
        f.kind = EuResolved::MovIndexed;
        return f;
    }
    if (!resolveSource(in, kLowSrc0, n, f.src[0], first)) return f;
    // Integer adds and logic operations shift source 0 first (SHIFT6); the
    // field belongs to other operands elsewhere.
    const oclasm::OpClass cls = oclasm::kEuOpcodes[row].cls;
    const int64_t shift =
        cls == oclasm::OpClass::Src2Int || cls == oclasm::OpClass::Logic ? signExtend(in.field(kShift), 6) : 0;
    if (row == kRowMOV || row == kRowMOVC) {
        // A predicate source read with the negate bit is its complement (P0,
        // which always holds, read as 1); the bit means nothing for other
        // sources.
        const uint64_t address = in.field(kLowSrc0.address);
        const bool predicate = in.field(kLowSrc0.scale) == kScaleRegister && address >= kPredicateBase &&
                               address < kPredicateBase + kEuPredicates;
        if (in.field(kNeg12) && predicate) {
            if (shift) return f;
            f.imm = 1;
            f.kind = EuResolved::Xori;
            return f;
        }
        f.kind = EuResolved::Mov;
    } else if (row == kRowFADD || row == kRowFMUL || row == kRowFMAX || row == kRowFMIN) {
        if (!resolveSource(in, kLowSrc1, n, f.src[1], first)) return f;
        if (in.field(kNeg25)) f.src[0].negate = kSignBit;
        if (in.field(kNegSrc1)) f.src[1].negate = kSignBit;
        f.sat = sat;
        f.kind = row == kRowFADD   ? EuResolved::Fadd
                 : row == kRowFMUL ? EuResolved::Fmul
                 : row == kRowFMAX ? EuResolved::Fmax
                                   : EuResolved::Fmin;
    } else if (row == kRowFMAD || row == kRowFMA) {
        if (!resolveSource(in, kLowSrc1Narrow, n, f.src[1], first) ||
            !resolveSource(in, kLowSrc2Wide, n, f.src[2], first))
            return f;
        if (in.field(kNeg33)) f.src[0].negate = kSignBit;
        if (in.field(kNegSrc2)) f.src[2].negate = kSignBit;
        f.sat = sat;
        f.kind = row == kRowFMA ? EuResolved::Fma : EuResolved::Fmad;
    } else if (row == kRowIADD) {
        if (!resolveSource(in, kLowSrc1, n, f.src[1], ints)) return f;
        f.cmp = uint8_t((in.field(kNeg25) ? 1 : 0) | (in.field(kNegSrc1) ? 2 : 0));
        f.kind = f.cmp ? EuResolved::Iaddneg : EuResolved::Iadd;
    } else if (row == kRowIMUL || row == kRowIMULI) {
        // Not repeated: the high word goes to the register after the low.
        if (steps != 1 || f.toPredicate || dst + 2 > kEuCommonRegisters) return f;
        f.isSigned = in.field(kUnsignedSigned) != 0;
        if (row == kRowIMUL) {
            if (!resolveSource(in, kLowSrc1, n, f.src[1], forms)) return f;
            f.kind = EuResolved::Imul;
        } else {
            if (in.field(kNeg12)) return f;
            f.imm = int32_t(signExtend(in.field(kImm16), 16));
            f.kind = EuResolved::Imuli;
        }
    } else if (row == kRowIADDI) {
        f.imm = int32_t(signExtend(in.field(kImm13), 13));
        f.kind = EuResolved::Iaddi;
        if (in.field(kNeg12)) {
            // The immediate less source 0 (a bit's place counted from the
            // other end): the negated add with the immediate as source 1.
            f.src[1] = {EuOperand::Value, uint32_t(f.imm), 0};
            f.cmp = 1;
            f.imm = 0;
            f.kind = EuResolved::Iaddneg;
        }
    } else if (row == kRowICMPI) {
        const uint64_t code = in.field(kCmpOp);
        if (in.field(kNeg12) || code < 1 || code > 6) return f;
        f.cmp = uint8_t(code);
        f.isSigned = in.field(kUnsignedSigned) != 0;
        f.imm = int32_t(signExtend(in.field(kImm15), 15));
        f.kind = EuResolved::Icmpi;
    } else if (row == kRowSHLI) {
        if (in.field(kNeg12)) return f;
        f.imm = int32_t(in.field(kImm5));
        f.kind = EuResolved::Shli;
    } else if (row == kRowSHRI) {
        if (in.field(kNeg12)) return f;
        f.imm = int32_t(in.field(kImm5));
        f.isSigned = in.field(kUnsignedSigned) != 0;
        f.kind = EuResolved::Shri;
    } else if (row == kRowIMAXI || row == kRowIMINI) {
        // The two-source forms with the sign-extended immediate as source 1
        // (a bound on an index, as array accesses clamp theirs).
        if (in.field(kNeg12)) return f;
        f.src[1] = {EuOperand::Value, uint32_t(signExtend(in.field(kImm13), 13)), 0};
        f.isSigned = in.field(kUnsignedSigned) != 0;
        f.kind = row == kRowIMAXI ? EuResolved::Imax : EuResolved::Imin;
    } else if (row == kRowANDI || row == kRowORI || row == kRowXORI) {
        if (in.field(kNeg12)) return f;
        f.imm = int32_t(uint32_t(in.field(kImm13)));
        f.kind = row == kRowANDI ? EuResolved::Andi : row == kRowORI ? EuResolved::Ori : EuResolved::Xori;
    } else if (row == kRowAND || row == kRowOR || row == kRowXOR || row == kRowNOR || row == kRowSHL ||
               row == kRowSHR || row == kRowIMAX || row == kRowIMIN || row == kRowICMP || row == kRowIMUL24) {
        // Source 0 op source 1; the negation bits count for IADD alone, and
        // for the logic operations' predicate sources, which the general
        // path reads as their complements. A NOR into a predicate keeps the
        // complement's low bit alone: left to the general path.
        if (!resolveSource(in, kLowSrc1, n, f.src[1], ints)) return f;
        const bool logic = row == kRowAND || row == kRowOR || row == kRowXOR || row == kRowNOR;
        if (logic && (in.field(kNeg25) || in.field(kNegSrc1))) return f;
        if (row == kRowNOR && f.toPredicate) return f;
        f.isSigned = in.field(kUnsignedSigned) != 0;
        if (row == kRowICMP) {
            const uint64_t code = in.field(kCmpOp);
            if (code < 1 || code > 6) return f;
            f.cmp = uint8_t(code);
        }
        f.kind = row == kRowAND      ? EuResolved::And
                 : row == kRowOR     ? EuResolved::Or
                 : row == kRowXOR    ? EuResolved::Xor
                 : row == kRowNOR    ? EuResolved::Nor
                 : row == kRowSHL    ? EuResolved::Shl
                 : row == kRowSHR    ? EuResolved::Shr
                 : row == kRowIMAX   ? EuResolved::Imax
                 : row == kRowIMIN   ? EuResolved::Imin
                 : row == kRowIMUL24 ? EuResolved::Imul24
                                     : EuResolved::Icmp;
    }
    // The integer forms shift source 0 as the general path does; other
    // forms of a shifting class run there.
    if (shift) {
        switch (f.kind) {
        case EuResolved::Iadd:
        case EuResolved::Iaddneg:
        case EuResolved::Iaddi:
        case EuResolved::And:
        case EuResolved::Or:
        case EuResolved::Xor:
        case EuResolved::Nor:
        case EuResolved::Andi:
        case EuResolved::Ori:
        case EuResolved::Xori:
        case EuResolved::Shl:
        case EuResolved::Shr:
        case EuResolved::Shli:
        case EuResolved::Shri:
        case EuResolved::Imax:
        case EuResolved::Imin:
        case EuResolved::Imul24:
        case EuResolved::Icmp:
        case EuResolved::Icmpi:
        case EuResolved::Imul:
        case EuResolved::Imuli: f.shift = int8_t(shift); break;
        default: return EuResolved{};
        }
    }
    // A predicate destination for the forms of one result a step.
    if (f.toPredicate && f.kind == EuResolved::None) return EuResolved{};
    return f;
}

}  // namespace

void EuProgram::fastForm(Slot& slot, bool keepDenormals) {
    using Fast = Slot::Fast;
    slot.fast = Fast::None;
    for (EuResolved& f : slot.resolved) f = EuResolved{};
    if (slot.end) return;
    for (uint32_t k = 0; k < slot.count; ++k)
        if (slot.op[k] != Op::Unknown)
            slot.resolved[k] = resolvedForm(slot.in[k], k > 0,
                                            slot.resolved[0].kind != EuResolved::None ? &slot.resolved[0] : nullptr);
    // The arithmetic forms read denormal sources as zeros unless the stage
    // keeps them (moves and conversions keep every bit).
    for (EuResolved& f : slot.resolved)
        f.flush =
            !keepDenormals && (f.kind == EuResolved::Fadd || f.kind == EuResolved::Fmul || f.kind == EuResolved::Fmax ||
                               f.kind == EuResolved::Fmin || f.kind == EuResolved::Fmad || f.kind == EuResolved::Fma ||
                               f.kind == EuResolved::Fcmp || f.kind == EuResolved::Rcp || f.kind == EuResolved::Round ||
                               f.kind == EuResolved::Transcendental);
    // SFWD0-SFWD2 read the sources of the word's first instruction as the
    // general path keeps them: a word whose later instruction may read them
    // on the general path runs its first there too. A later instruction
    // resolved reads them as the first instruction's operands.
    for (uint32_t k = 1; k < slot.count; ++k) {
        if (slot.resolved[k].kind != EuResolved::None) continue;
        for (const SourceFields* f : {&kLowSrc0, &kLowSrc1, &kLowSrc1Narrow, &kLowSrc2Wide, &kHighSrc0}) {
            const uint64_t address = slot.in[k].field(f->address);
            if (address >= kSharedSourceFirst && address < kSharedSourceFirst + 3) slot.resolved[0] = EuResolved{};
        }
        const uint64_t address = slot.in[k].field(kHighSrc1);
        if (address >= kSharedSourceFirst && address < kSharedSourceFirst + 3) slot.resolved[0] = EuResolved{};
    }
    if (slot.count != 1) return;
    const EuInstr& in = slot.in[0];
    const int32_t row = in.opcode;
    if (slot.shape == EuWordShape::Low) {
        // A resolved form over general registers only, with no predicate,
        // repeat or modifier, as a fast form.
        const EuResolved& f = slot.resolved[0];
        const auto plain = [&f](int k) {
            return f.src[k].kind == EuOperand::Register && !f.src[k].negate && f.src[k].keep == ~0u && !f.flush;
        };
        if (f.predicate || f.predicateNegated || f.steps != 1 || f.sat || f.shift || f.toPredicate || f.toForward)
            return;
        slot.dst = f.dst;
        slot.a = uint8_t(f.src[0].index);
        slot.b = uint8_t(f.src[1].index);
        slot.imm = f.imm;
        // The compare codes as the outcomes that pass (bit 0 less, 1 equal,
        // 2 greater): 1 greater, 2 equal, 3 at least, 4 less, 5 not equal,
        // every other code at most.
        static constexpr uint8_t kPasses[8] = {3, 4, 2, 6, 1, 5, 3, 3};
        slot.cmp = kPasses[f.cmp & 7];
        slot.isSigned = f.isSigned;
        switch (f.kind) {
        case EuResolved::Iadd: slot.fast = plain(0) && plain(1) ? Fast::Iadd : Fast::None; break;
        case EuResolved::Fadd: slot.fast = plain(0) && plain(1) ? Fast::Fadd : Fast::None; break;
        case EuResolved::Fmul: slot.fast = plain(0) && plain(1) ? Fast::Fmul : Fast::None; break;
        case EuResolved::Iaddi: slot.fast = plain(0) ? Fast::Iaddi : Fast::None; break;
        case EuResolved::Shli: slot.fast = plain(0) ? Fast::Shli : Fast::None; break;
        case EuResolved::Icmpi: slot.fast = plain(0) ? Fast::Icmpi : Fast::None; break;
        case EuResolved::Mov: slot.fast = plain(0) ? Fast::Mov : Fast::None; break;
        case EuResolved::Movimm: slot.fast = Fast::Movimm; break;
        default: break;
        }
        return;
    }
    if (slot.shape != EuWordShape::High) return;
    if (row == kRowLDU || row == kRowSTU) {
        // One word through a UAV slot at the byte offset of a plain register.
        if (in.field(kHighSrcp) || in.field(kHighPn) || in.field(kChannels) || in.field(kUavIndexed) ||
            in.field(kGidFlag) || !plainSource(in, kHighSrc0) || in.field(kHighDst) >= kEuCommonRegisters ||
            in.field(kHighDstHp))
            return;
        slot.fast = row == kRowLDU ? Fast::Ldu : Fast::Stu;
        slot.a = uint8_t(in.field(kHighSrc0.address));
        slot.dst = uint8_t(in.field(kHighDst));
        slot.imm = int32_t(in.field(kUavSlot));
        return;
    }
    // B, and IFANY and IFALL (which an invocation alone takes as B), with a
    // plain register (or no) condition and no predicate; under a predicate
    // or on a predicate's condition, as PBranch. A predefined constant reads
    // the same in every invocation (the back end's unconditional jumps, its
    // else jumps and loop back branches, test PDC[-1]): it is decided here,
    // as VOID where it holds and as P0 complemented where it does not, so
    // that lanes at such a jump go on together, taken or not.
    if (row != kRowB && row != kRowIFANY && row != kRowIFALL) return;
    const uint64_t c = in.field(kHighSrc0.address);
    const bool predicated = in.field(kHighSrcp) || in.field(kHighPn);
    const bool onPredicate = in.field(kHighSrc0.scale) == kScaleRegister && c >= kPredicateBase &&
                             c < kPredicateBase + kEuPredicates && !in.field(kHighSrc0.hp) && !in.field(kHighSrc0.da);
    bool holds = false;
    const bool onConstant = predefinedCondition(in, holds);
    const bool plain = c == kVoid ? in.field(kHighSrc0.scale) == kScaleRegister : plainSource(in, kHighSrc0);
    if (!plain && !onPredicate && !onConstant) return;
    if (in.field(kHighSrcp) >= kEuPredicates) return;
    const bool never = onConstant && !holds;
    slot.fast = predicated || onPredicate || never ? Fast::PBranch : Fast::Branch;
    slot.b = uint8_t(never ? kPredicateBase : onConstant ? kVoid : c);
    slot.negate = onConstant ? never : in.field(kNeg76) != 0;
    slot.a = uint8_t(in.field(kHighSrcp));
    slot.isSigned = in.field(kHighPn) != 0;
    slot.dst = 0;
    slot.imm = int32_t(signExtend(in.field(kBranchImm), 17));
}

namespace {

// One past the highest general register a decoded word can read or write:
// its fast form's registers, or the first register of each resolved
// instruction's operands and destination with room for every repeat step
// of a double, a wide product's high word or the three words of a system
// value; every register for a word of the general path.
uint32_t registersReached(const EuProgram::Slot& slot) {
    if (slot.end || slot.count == 0) return 0;
    if (slot.fast == EuProgram::Slot::Fast::PBranch) return slot.b < kEuCommonRegisters ? slot.b + 1u : 0u;
    if (slot.fast != EuProgram::Slot::Fast::None) {
        uint32_t top = std::max<uint32_t>(slot.dst, slot.a);
        if (slot.b != kVoid) top = std::max<uint32_t>(top, slot.b);
        return std::min(top + 1, kEuCommonRegisters);
    }
    uint32_t top = 0;
    for (uint32_t k = 0; k < slot.count; ++k) {
        const EuResolved& f = slot.resolved[k];
        if (f.kind == EuResolved::None) return kEuCommonRegisters;
        // A predicate or forwarding destination, an output slot or a render
        // target is no general register.
        const bool toRegister = !f.toPredicate && !f.toForward && f.kind != EuResolved::Emit &&
                                f.kind != EuResolved::EmitColour && f.kind != EuResolved::EmitAlpha &&
                                f.kind != EuResolved::EmitDepth && f.kind != EuResolved::EmitStencil &&
                                f.kind != EuResolved::EmitMask;
        uint32_t base = toRegister ? f.dst : 0;
        for (const EuOperand& o : f.src)
            if (o.kind == EuOperand::Register || o.kind == EuOperand::Held || o.kind == EuOperand::IndexedConstant)
                base = std::max(base, o.index);
        top = std::max(top, base + 2u * f.steps + 3u);
        if (f.kind == EuResolved::Sample) top = std::max(top, f.src[0].index + f.cmp);
    }
    return std::min(top, kEuCommonRegisters);
}

}  // namespace

void EuProgram::decodeTo(uint32_t words) const {
    const OpTable& ops = opsByRow();
    const size_t first = slots_.size();
    // Room for every word from the first decode on: the run loop holds a
    // decoded word while asking questions (the lone atomic, the outputs)
    // that decode the rest, and a reallocation would leave it reading
    // freed memory.
    if (slots_.capacity() < codeWords) {
        slots_.reserve(codeWords);
        words_.reserve(2 * size_t(codeWords));
        runs_.reserve(codeWords);
    }
    // A run that ended at the words decoded so far may go on past them.
    runs_.clear();
    slots_.resize(std::max<size_t>(first, words));
    decoded_ = uint32_t(slots_.size());
    words_.resize(2 * slots_.size());
    for (size_t i = first; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        uint64_t lo, hi;
        std::memcpy(&lo, code + 16ull * i, 8);
        std::memcpy(&hi, code + 16ull * i + 8, 8);
        words_[2 * i] = lo;
        words_[2 * i + 1] = hi;
        // The assembler closes a kernel's code with a word of all ones.
        slot.end = lo == ~0ull && hi == ~0ull;
        slot.refusal = nullptr;
        slot.shape = euDecodeWord(lo, hi, &slot.in[0]);
        slot.count = slot.shape == EuWordShape::Empty ? 0 : 1;
        if (slot.shape == EuWordShape::Combined) {
            slot.count = euSplitCombined(lo, hi, slot.in, &slot.refusal);
            if (!slot.count) slot.in[0].lo = lo, slot.in[0].hi = hi;
        }
        for (uint32_t k = 0; k < slot.count; ++k)
            slot.op[k] = slot.in[k].opcode < 0 ? Op::Unknown : ops[size_t(slot.in[k].opcode)];
        fastForm(slot, keepDenormals);
        slot.closesTyped = !slot.refusal && slot.count != 0 && slot.count <= 3 &&
                           slot.resolved[slot.count - 1].kind == EuResolved::None &&
                           typedForm(slot.in[slot.count - 1], slot.op[slot.count - 1]);
        slot.closesAtomic = !slot.refusal && slot.count != 0 && slot.count <= 3 &&
                            slot.resolved[slot.count - 1].kind == EuResolved::None &&
                            slot.op[slot.count - 1] == Op::Reduu;
        slot.nothing = true;
        for (uint32_t k = 0; k < slot.count; ++k) slot.nothing = slot.nothing && slot.op[k] == Op::Nop;
        slot.registers = registersReached(slot);
        if (slot.registers < kEuCommonRegisters) laneReach_ = std::max(laneReach_, slot.registers);
        for (uint32_t k = 0; k < slot.count; ++k) {
            forwards_ = forwards_ || slot.resolved[k].toForward;
            // A lane exchange into a forwarding register other than VOID.
            const uint64_t to = slot.op[k] == Op::LaneExchange ? slot.in[k].field(kLowDst) : 0;
            forwards_ = forwards_ || (to > kVoid && to < kForwardBase + 8);
        }
    }
}

bool EuProgram::straightWord(const Slot& slot) {
    using Fast = Slot::Fast;
    if (slot.end || slot.refusal || slot.count == 0 || slot.fast == Fast::Branch || slot.fast == Fast::PBranch)
        return false;
    if (slot.fast != Fast::None) return true;
    // A combined word of resolved instructions runs them in issue order,
    // as the general path does, each later one reading what the one before
    // wrote as the general path forwards it.
    for (uint32_t k = 0; k < slot.count; ++k) switch (slot.resolved[k].kind) {
        case EuResolved::None:
        case EuResolved::Emit:
        case EuResolved::EmitColour:
        case EuResolved::EmitAlpha:
        case EuResolved::EmitDepth:
        case EuResolved::EmitStencil:
        case EuResolved::EmitMask:
        case EuResolved::Input:
        case EuResolved::StageValue:
        case EuResolved::Sample: return false;
        default: break;
        }
    return true;
}

// The runs that start at pc and at every word of the run from pc on, made
// together (each is the tail of the first), and the word that ends them.
void EuProgram::findRuns(uint32_t pc) const {
    uint32_t last = pc;
    while (last < decoded_ && straightWord(slots_[last])) ++last;
    const auto fill = [this](uint32_t k, uint32_t words, uint32_t registers, bool computeIds) {
        const Slot& slot = slots_[k];
        runs_[k] = Run{slot.fast,   slot.dst, slot.a, slot.b,    slot.cmp,  slot.isSigned,
                       slot.negate, slot.imm, words,  registers, computeIds};
    };
    if (last < decoded_) fill(last, 0, slots_[last].registers, false);
    uint32_t registers = 0;
    bool computeIds = false;
    for (uint32_t k = last; k-- > pc;) {
        registers = std::max(registers, slots_[k].registers);
        for (uint32_t i = 0; i < slots_[k].count; ++i)
            computeIds = computeIds || slots_[k].resolved[i].kind == EuResolved::Sgv;
        fill(k, last - k, registers, computeIds);
    }
}

void EuProgram::actionsTo(uint32_t words) const {
    if (actionWords_.size() >= words) return;
    // The words made now go on from the last word made: the exit that
    // closed it only because no word followed yet goes (it is the last
    // action), so that a block, and a loop over it, does not end there.
    if (openExit_ && !actionWords_.empty() && !actions_.empty() && actions_.back().code == Action::kExit) {
        actions_.pop_back();
        actionWords_.back().exitAfter = false;
    }
    openExit_ = false;
    actionWords_.reserve(words);
    while (actionWords_.size() < words) {
        actionWords_.emplace_back();
        makeActions(uint32_t(actionWords_.size() - 1));
    }
    const uint32_t last = uint32_t(actionWords_.size() - 1);
    const bool closed = actionWords_[last].exitAfter;
    exitAfter(last);
    openExit_ = !closed && actionWords_[last].exitAfter;
    makeBlocks();
    findLaneLoops();
}

// The blocks from every word on, from the last word back (a block that ended
// at the last word made goes on into the words made after it).
void EuProgram::makeBlocks() const {
    ActionWord* const w = actionWords_.data();
    // The guards' runs, from the last action back: an action with a guard
    // takes the one after it into its run where that one has the same
    // guard and this one does not write the guard's predicate (a kExit, or
    // a word made after a word that did not end in one, has no guard).
    // A block that starts within a run tests the guard as it enters
    // (ActionWord::entryGuard).
    for (size_t i = actions_.size(); i-- > 0;) {
        Action& a = actions_[i];
        if (a.code == Action::kQuotient || a.code == Action::kQuotientProduct) a.code = a.alone;
        if (a.code >= Action::kGuarded) a.code = uint16_t(a.code - Action::kGuarded);
        if (a.code >= Action::kPredicateAnd && a.code < Action::kCodes) a.code = a.alone;
        a.run = 1;
        if (a.guard == kNoGuard) continue;
        const bool writesGuard = ((a.code >= Action::kToPredicate && a.code < Action::kPlain) ||
                                  (a.code >= Action::kCleanToPredicate && a.code < Action::kProduct)) &&
                                 a.dst == a.guard;
        // A branch is a run of its own: a run skipped never passes it.
        if (i + 1 < actions_.size() && !writesGuard && a.code != Action::kBranch) {
            const Action& b = actions_[i + 1];
            if (b.guard == a.guard && b.skip == a.skip && b.code != Action::kBranch && a.run + b.run <= 255)
                a.run = uint8_t(b.run + 1);
        }
    }
    // Which actions test their guard: the first of a run. A word's first
    // action within a run is tested by a block that starts there.
    std::vector<bool> tests(actions_.size(), false);
    for (size_t i = 0; i < actions_.size(); ++i)
        tests[i] = actions_[i].guard != kNoGuard && (i == 0 || actions_[i - 1].run < 2);
    for (size_t i = 0; i < actions_.size(); ++i)
        if (tests[i]) actions_[i].code = uint16_t(actions_[i].code + Action::kGuarded);
    for (size_t pc = 0; pc < actionWords_.size(); ++pc) {
        ActionWord& word = w[pc];
        word.entryGuard = word.first != ActionWord::kNone && word.first < actions_.size() &&
                          actions_[word.first].guard != kNoGuard && !tests[word.first];
    }
    // The sources that read what the action right before wrote: a step
    // kind's or product's result, where both run or are skipped together
    // (the one before has no guard, or its run covers this one).
    const auto base = [](const Action& a) {
        return a.code >= Action::kGuarded ? uint32_t(a.code - Action::kGuarded) : uint32_t(a.code);
    };
    for (size_t i = 0; i < actions_.size(); ++i) {
        Action& c = actions_[i];
        c.lastMask = 0;
        if (i == 0 || base(c) > Action::kProduct) continue;
        const Action& p = actions_[i - 1];
        const uint32_t code = base(p);
        if (code > Action::kProduct || (p.guard != kNoGuard && p.run < 2)) continue;
        const bool toPredicate = (code >= Action::kToPredicate && code < Action::kPlain) ||
                                 (code >= Action::kCleanToPredicate && code < Action::kProduct);
        const uint32_t written = kBankWritten << 24 | p.step;
        const uint32_t reg =
            !toPredicate && p.out == kOutRegisters ? kBankRegisters << 24 | p.dst : ~0u;  // a product's low word
        for (uint32_t s = 0; s < 3; ++s)
            if (c.src[s] == written || c.src[s] == reg) c.lastMask = uint8_t(c.lastMask | 1u << s);
    }
    // A block may start at a word's first action: the host register is
    // read from the one place its sources name there.
    for (size_t pc = 0; pc < actionWords_.size(); ++pc) {
        ActionWord& word = w[pc];
        word.lastRef = ActionWord::kNoLast;
        if (word.first == ActionWord::kNone || word.first >= actions_.size()) continue;
        Action& c = actions_[word.first];
        for (uint32_t s = 0; s < 3; ++s) {
            if (!(c.lastMask >> s & 1)) continue;
            if (word.lastRef == ActionWord::kNoLast) word.lastRef = c.src[s];
            if (c.src[s] != word.lastRef) c.lastMask = uint8_t(c.lastMask & ~(1u << s));
        }
    }
    for (size_t pc = actionWords_.size(); pc-- > 0;) {
        ActionWord& word = w[pc];
        if (word.first == ActionWord::kNone) continue;
        word.shortWords = word.blockWords = 1;
        word.blockRegisters = word.registers;
        word.shortConstants = word.blockConstants = word.constants;
        word.shortNeeds = word.blockNeeds = word.needs;
        if (word.exitAfter) continue;
        const ActionWord& rest = w[pc + 1];
        word.blockWords = rest.blockWords + 1;
        word.blockRegisters = std::max(word.registers, rest.blockRegisters);
        word.blockConstants = std::max(word.constants, rest.blockConstants);
        word.blockNeeds = uint8_t(word.needs | rest.blockNeeds);
        if (word.mayBranch) continue;
        word.shortWords = rest.shortWords + 1;
        word.shortConstants = std::max(word.constants, rest.shortConstants);
        word.shortNeeds = uint8_t(word.needs | rest.shortNeeds);
    }
    // The quotients: FXTFP of a whole word, FMUL of it (one source) and
    // FPTFX of the product to a whole word, neither masking, negating nor
    // saturating, the later two reading what the one before wrote and
    // testing no guard of their own (they run or are skipped with the
    // first). The first takes the code that runs all three.
    const auto is = [](const Action& a, uint32_t kind) {
        return a.code == Action::kPlain + kind || a.code == Action::kClean + kind;
    };
    for (size_t i = 0; i + 2 < actions_.size(); ++i) {
        Action& a = actions_[i];
        const Action& m = actions_[i + 1];
        const Action& q = actions_[i + 2];
        if (is(a, kEuStepKinds) && is(m, euStepKindIndex(EuResolved::Fmul)) && !m.sat &&
            (m.lastMask == 1 || m.lastMask == 2) && is(q, kEuStepKinds + 1) && q.lastMask == 1) {
            a.alone = a.code;
            a.code = Action::kQuotient;
            // The product that follows (what the back end multiplies the
            // quotient by for the remainder).
            if (i + 3 < actions_.size()) {
                const Action& p = actions_[i + 3];
                if (p.code == Action::kProduct && p.kind == EuResolved::Imul && !p.shift && p.lastMask == 1)
                    a.code = Action::kQuotientProduct;
            }
        }
    }
    predicateLogic();
    fusePredicates();
}

void EuProgram::fusePredicates() const {
    for (size_t i = 0; i + 1 < actions_.size(); ++i) {
        Action& a = actions_[i];
        const bool tests = a.code >= Action::kGuarded;
        const uint32_t code = tests ? a.code - Action::kGuarded : a.code;
        if (code < Action::kPredicateCompare || code > Action::kPredicateCompareSignedImm) continue;
        // The logic tests no guard: it runs wherever the compare before it
        // ran and the run goes on to it.
        const Action& b = actions_[i + 1];
        if ((b.code == Action::kBranch || b.code == Action::kBranch + Action::kGuarded) &&
            b.src[0] >> 24 == kBankPredicates) {
            const uint32_t to =
                (b.code == Action::kBranch ? Action::kFusedCompareBranch : Action::kFusedCompareGuardedBranch) +
                (code - Action::kPredicateCompare);
            a.code = uint16_t(to + (tests ? Action::kGuarded : 0));
            continue;
        }
        if (b.code < Action::kPredicateAnd || b.code > Action::kPredicateSet) continue;
        uint32_t to =
            Action::kFusedCompareLogic + 8 * (code - Action::kPredicateCompare) + (b.code - Action::kPredicateAnd);
        // A guarded branch is a run of its own and tests its guard itself.
        if (i + 2 < actions_.size()) {
            const Action& c = actions_[i + 2];
            if (c.code == Action::kBranch && c.src[0] >> 24 == kBankPredicates) to += 32;
        }
        a.code = uint16_t(to + (tests ? Action::kGuarded : 0));
    }
}

void EuProgram::predicateLogic() const {
    const auto in = [](uint32_t ref, uint32_t bank) { return ref >> 24 == bank; };
    for (Action& a : actions_) {
        const bool tests = a.code >= Action::kGuarded;
        const uint32_t code = tests ? a.code - Action::kGuarded : a.code;
        if (code < Action::kCleanToPredicate || code >= Action::kProduct || a.lastMask) continue;
        const uint32_t kind = code - Action::kCleanToPredicate;
        const bool predicate0 = in(a.src[0], kBankPredicates), value0 = in(a.src[0], kBankValues);
        const bool predicate1 = in(a.src[1], kBankPredicates), value1 = in(a.src[1], kBankValues);
        uint32_t to = Action::kCodes;
        int32_t imm = a.imm;
        // AND, OR and XOR of a predicate and a value take the value as imm
        // (their own code reads no imm).
        const auto twoSources = [&](uint32_t both, uint32_t withImm) {
            if (!predicate0) return;
            if (predicate1) {
                to = both;
            } else if (value1) {
                to = withImm;
                imm = int32_t(values_[a.src[1] & kRefIndex]);
            }
        };
        if (kind == euStepKindIndex(EuResolved::And))
            twoSources(Action::kPredicateAnd, Action::kPredicateAndImm);
        else if (kind == euStepKindIndex(EuResolved::Or))
            twoSources(Action::kPredicateOr, Action::kPredicateOrImm);
        else if (kind == euStepKindIndex(EuResolved::Xor))
            twoSources(Action::kPredicateXor, Action::kPredicateXorImm);
        else if (kind == euStepKindIndex(EuResolved::Andi) && predicate0)
            to = Action::kPredicateAndImm;
        else if (kind == euStepKindIndex(EuResolved::Ori) && predicate0)
            to = Action::kPredicateOrImm;
        else if (kind == euStepKindIndex(EuResolved::Xori) && predicate0)
            to = Action::kPredicateXorImm;
        else if (kind == euStepKindIndex(EuResolved::Mov) && predicate0)
            to = Action::kPredicateMove;
        else if (kind == euStepKindIndex(EuResolved::Mov) && value0) {
            to = Action::kPredicateSet;
            imm = int32_t(values_[a.src[0] & kRefIndex]);
        } else if (kind == euStepKindIndex(EuResolved::Movimm)) {
            to = Action::kPredicateSet;
        } else if (kind == euStepKindIndex(EuResolved::Icmp) && in(a.src[0], kBankRegisters)) {
            if (in(a.src[1], kBankRegisters)) {
                to = a.isSigned ? Action::kPredicateCompareSigned : Action::kPredicateCompare;
            } else if (value1) {
                to = a.isSigned ? Action::kPredicateCompareSignedImm : Action::kPredicateCompareImm;
                imm = int32_t(values_[a.src[1] & kRefIndex]);
            }
        } else if (kind == euStepKindIndex(EuResolved::Icmpi) && in(a.src[0], kBankRegisters)) {
            to = a.isSigned ? Action::kPredicateCompareSignedImm : Action::kPredicateCompareImm;
        }
        if (to == Action::kCodes) continue;
        a.alone = uint16_t(code);
        a.imm = imm;
        a.code = uint16_t(to + (tests ? Action::kGuarded : 0));
    }
}

void EuProgram::exitAfter(uint32_t pc) const {
    ActionWord& word = actionWords_[pc];
    if (word.first == ActionWord::kNone || word.exitAfter) return;
    Action a{};
    a.code = Action::kExit;
    a.guard = kNoGuard;
    actions_.push_back(a);
    word.exitAfter = true;
}

// Whether the run loop may hand the word to the general path and go on
// after it: each instruction of no decoded form is a memory access, a stage
// input load or an immediate move (nothing of the flow, no wait for the
// quad, no output), and the decoded ones are arithmetic. With stageOutputs
// the output writes of a geometry, hull or domain program are taken too:
// their vertex ends and cuts hand the stage a vertex or a record, which
// changes nothing of the flow either.
bool EuProgram::loopWord(const Slot& slot, bool stageOutputs) {
    for (uint32_t k = 0; k < slot.count; ++k) {
        switch (slot.resolved[k].kind) {
        case EuResolved::None: break;
        case EuResolved::Emit:
            if (stageOutputs) continue;
            return false;
        case EuResolved::Sample:
        case EuResolved::Sgv:
        case EuResolved::EmitColour:
        case EuResolved::EmitAlpha:
        case EuResolved::EmitDepth:
        case EuResolved::EmitStencil:
        case EuResolved::EmitMask: return false;
        default: continue;
        }
        switch (slot.op[k]) {
        case Op::Movimm:
        case Op::Ldu:
        case Op::Stu:
        case Op::Reduu:
        case Op::Ldt:
        case Op::Stt:
        case Op::Redut:
        case Op::SmRd:
        case Op::SmWr:
        case Op::SmRedu:
        case Op::GmLd:
        case Op::GmSt:
        case Op::GmRedu:
        case Op::PmRd:
        case Op::PmWr:
        case Op::Ild:
        case Op::IldIv:
        case Op::IldSgv: continue;
        case Op::Emit:
        case Op::EmitCut:
            if (stageOutputs) continue;
            return false;
        default: return false;
        }
    }
    return true;
}

// Whether a typed load or store runs as the run loop's own action: one
// slot, no GID address, its coordinates in whole general registers read as
// they stand, its components in whole general registers.
bool EuProgram::typedForm(const EuInstr& in, Op op) {
    if (op != Op::Ldt && op != Op::Stt) return false;
    if (in.field(kUavIndexed) || in.field(kGidFlag) || in.field(kHighSrcp) >= kEuPredicates) return false;
    const uint64_t coordinates = in.field(kAddressCount) + 1, components = in.field(kChannels) + 1;
    if (coordinates > 4 || components > 4 || !plainSource(in, kHighSrc0) ||
        in.field(kHighSrc0.address) + coordinates > kEuCommonRegisters)
        return false;
    return in.field(kHighDst) + components <= kEuCommonRegisters && !in.field(kHighDstHp);
}

// Whether a private memory read or write runs as the run loop's own action:
// its address immediate or a whole general register read as it stands, its
// words in whole general registers.
bool EuProgram::privateForm(const EuInstr& in, Op op) {
    if (op != Op::PmRd && op != Op::PmWr) return false;
    if (in.field(kHighSrcp) >= kEuPredicates) return false;
    if (!in.field(kImmFlag) && !plainSource(in, kHighSrc0)) return false;
    const uint64_t words = in.field(kChannels) + 1;
    return words <= 255 && in.field(kHighDst) + words <= kEuCommonRegisters && !in.field(kHighDstHp);
}

void EuProgram::findLaneLoops() const {
    laneLoops_.clear();
    laneLoopSteps_.clear();
    laneLoopAt_.assign(actionWords_.size(), kNoLaneLoop);
    for (uint32_t tail = 0; tail < actionWords_.size(); ++tail) {
        const Slot& slot = slots_[tail];
        const bool vote = !slot.refusal && slot.count == 1 &&
                          (slot.fast == Slot::Fast::Branch || slot.fast == Slot::Fast::PBranch) &&
                          (slot.in[0].opcode == kRowIFANY || slot.in[0].opcode == kRowIFALL);
        if (!vote || slot.imm > 0 || int64_t(tail) + slot.imm < 0) continue;
        const uint32_t head = uint32_t(int64_t(tail) + slot.imm);
        // An inner loop's head keeps the loop found first.
        if (laneLoopAt_[head] != kNoLaneLoop) continue;
        const size_t steps = laneLoopSteps_.size();
        if (laneLoopOf(head, tail)) {
            laneLoopAt_[head] = uint32_t(laneLoops_.size() - 1);
        } else {
            laneLoopSteps_.resize(steps);
        }
    }
}

bool EuProgram::laneLoopOf(uint32_t head, uint32_t tail) const {
    LaneLoop loop;
    loop.head = head;
    loop.tail = tail;
    loop.first = uint32_t(laneLoopSteps_.size());
    loop.farthest = tail + 1;
    const auto step = [&](LaneLoopStep::Kind kind, uint32_t word, uint32_t charge, uint32_t action, uint32_t target) {
        laneLoopSteps_.push_back(LaneLoopStep{kind, word, charge, action, target, kNoStep});
        return laneLoopSteps_.size() - loop.first <= kLaneLoopStepsMost;
    };
    for (uint32_t pc = head; pc <= tail;) {
        const Slot& slot = slots_[pc];
        if (slot.end || slot.refusal || slot.count == 0) return false;
        const Run& run = runAt(pc);
        if (run.words) {
            // A straight run: the words the run loop hands the lanes'
            // actions together, each word's actions in turn.
            if (pc + run.words > tail || run.computeIds) return false;
            loop.registers = std::max(loop.registers, run.registers);
            loop.words += run.words;
            if (!step(LaneLoopStep::kRun, pc, run.words, 0, 0)) return false;
            for (uint32_t k = pc; k < pc + run.words; ++k) {
                const ActionWord& w = actionWords_[k];
                if (!w.lanes) return false;
                for (uint32_t i = 0; i < w.count; ++i)
                    if (!step(LaneLoopStep::kAction, k, 0, w.first + i, 0)) return false;
            }
            pc += run.words;
            continue;
        }
        const Op last = slot.op[slot.count - 1];
        if (slot.count == 1 && (last == Op::PmRd || last == Op::PmWr) && privateForm(slot.in[0], last) &&
            !slot.closesTyped && !slot.closesAtomic) {
            const EuInstr& in = slot.in[0];
            const uint32_t reach =
                std::max<uint32_t>(uint32_t(in.field(kHighDst) + in.field(kChannels) + 1),
                                   in.field(kImmFlag) ? 0u : uint32_t(in.field(kHighSrc0.address)) + 1);
            loop.registers = std::max(loop.registers, reach);
            loop.privates = true;
            ++loop.words;
            if (!step(LaneLoopStep::kPrivate, pc, 1, 0, 0)) return false;
            ++pc;
            continue;
        }
        const bool vote = slot.count == 1 && (slot.fast == Slot::Fast::Branch || slot.fast == Slot::Fast::PBranch) &&
                          (slot.in[0].opcode == kRowIFANY || slot.in[0].opcode == kRowIFALL);
        const int64_t target = int64_t(pc) + slot.imm;
        if (!vote || target < 0 || (pc == tail && target != head)) return false;
        loop.farthest = std::max(loop.farthest, uint32_t(target));
        loop.registers = std::max(loop.registers, slot.registers);
        ++loop.words;
        ++loop.votes;
        if (!step(LaneLoopStep::kVote, pc, 1, 0, uint32_t(target))) return false;
        ++pc;
    }
    loop.count = uint32_t(laneLoopSteps_.size()) - loop.first;
    // A vote that branches forward inside the loop goes on at the step
    // its target word starts; one into the middle of a run (where the run
    // loop would start a shorter run) leaves the loop no such step.
    LaneLoopStep* const steps = laneLoopSteps_.data() + loop.first;
    for (uint32_t i = 0; i < loop.count; ++i) {
        LaneLoopStep& v = steps[i];
        if (v.kind != LaneLoopStep::kVote || v.target == head || v.target < head || v.target > tail) continue;
        for (uint32_t k = i + 1; k < loop.count && v.next == kNoStep; ++k)
            if (steps[k].kind != LaneLoopStep::kAction && steps[k].word == v.target) v.next = k;
        if (v.next == kNoStep) return false;
    }
    laneLoops_.push_back(loop);
    return true;
}

namespace {

// The guard of an instruction of the high half, where it has one, for the
// action that carries it out.
void guardFrom(const EuInstr& in, EuProgram::Action& a) {
    const uint32_t guard = uint32_t(in.field(kHighSrcp));
    const bool negated = in.field(kHighPn) != 0;
    if (guard != 0 || negated) {
        a.guard = uint8_t(guard);
        a.skip = negated ? 1 : 0;
    }
}

}  // namespace

void EuProgram::makeActions(uint32_t pc) const {
    ActionWord& word = actionWords_[pc];
    word = ActionWord{};
    const Slot& slot = slots_[pc];
    // A word not made so ends the block of the word before.
    if (slot.end || slot.refusal || slot.count == 0) {
        if (pc) exitAfter(pc - 1);
        return;
    }
    const size_t first = actions_.size(), firstValue = values_.size(), firstForm = forms_.size();
    uint32_t constants = 0;
    uint8_t needs = 0;
    // The output writes of a program that loads stage inputs, and those
    // that end a vertex (only a geometry or hull invocation's do), are the
    // stage's: the vertex stage's fast form of them needs what such an
    // invocation lacks, and a block that held one would not run there at all.
    bool stageOutputs = inputLoads_;
    for (uint32_t k = 0; k < slot.count; ++k) {
        if (slot.op[k] == Op::Ild || slot.op[k] == Op::IldIv || slot.op[k] == Op::IldSgv) inputLoads_ = true;
        if ((slot.op[k] == Op::Emit || slot.op[k] == Op::EmitCut) && slot.in[k].field(kEmitVertexEnd))
            stageOutputs = true;
    }
    const auto value = [this](uint32_t v) {
        values_.push_back(v);
        return kBankValues << 24 | uint32_t(values_.size() - 1);
    };
    // A source at repeat step `step`, as laneResolved reads it.
    const auto source = [&](const EuOperand& o, uint32_t step) -> uint32_t {
        switch (o.kind) {
        case EuOperand::Register: return kBankRegisters << 24 | (o.index + step);
        case EuOperand::Held: return kBankRegisters << 24 | o.index;
        case EuOperand::Constant:
            constants = std::max(constants, o.index + step + 1);
            return kBankConstants << 24 | (o.index + step);
        case EuOperand::HeldConstant:
            constants = std::max(constants, o.index + 1);
            return kBankConstants << 24 | o.index;
        case EuOperand::Predicate: return kBankPredicates << 24 | o.index;
        case EuOperand::Forwarded: return kBankWritten << 24 | (step & 3);
        default: return value(o.index);
        }
    };
    // An action of f, under f's guard.
    const auto add = [this](uint16_t code, const EuResolved& f, uint32_t step) -> size_t {
        Action a{};
        a.code = code;
        a.step = uint8_t(step & 3);
        a.kind = f.kind;
        a.cmp = f.cmp;
        a.passes = uint8_t(intPasses(f.cmp));
        a.shift = f.shift;
        for (uint32_t k = 0; k < 3; ++k) {
            a.keep[k] = f.src[k].keep;
            a.negate[k] = f.src[k].negate;
        }
        a.isSigned = f.isSigned;
        a.sat = f.sat;
        a.negateSelector = f.negateSelector;
        a.flush = f.flush;
        a.imm = f.imm;
        a.aux = uint32_t(forms_.size());
        forms_.push_back(f);
        a.guard = kNoGuard;
        if (f.predicate || f.predicateNegated) {
            a.guard = f.predicate;
            a.skip = f.predicateNegated ? 1 : 0;
        }
        actions_.push_back(a);
        return actions_.size() - 1;
    };
    // The word's actions so far taken back, or replaced by the whole word as
    // one action, the general path's.
    const auto dropWord = [&] {
        actions_.resize(first);
        values_.resize(firstValue);
        forms_.resize(firstForm);
    };
    const auto wholeWord = [&] {
        dropWord();
        actions_[add(Action::kWord, EuResolved{}, 0)].aux = pc;
    };
    // The instruction as runResolved runs it, guard and all.
    const auto resolved = [&](uint32_t k) { actions_[add(Action::kResolved, slot.resolved[k], 0)].guard = kNoGuard; };
    using Fast = Slot::Fast;
    if (slot.fast == Fast::Branch || slot.fast == Fast::PBranch) {
        // A quad's invocation takes IFANY and IFALL as the quad's vote: the
        // words before it run in the loop, the vote outside it.
        if (slot.in[0].opcode == kRowIFANY || slot.in[0].opcode == kRowIFALL) {
            Action& vote = actions_[add(Action::kVote, EuResolved{}, 0)];
            vote.aux = pc;
            vote.isSigned = slot.in[0].opcode == kRowIFALL;
        }
        // P0 and VOID always hold: VOID as a set value whatever its negation.
        Action& a = actions_[add(Action::kBranch, EuResolved{}, 0)];
        a.aux = pc;
        a.negateSelector = slot.b != kVoid && slot.negate;
        a.src[0] = slot.b == kVoid || slot.b == kPredicateBase ? value(1)
                   : slot.b < kEuCommonRegisters               ? kBankRegisters << 24 | slot.b
                                                               : kBankPredicates << 24 | (slot.b - kPredicateBase);
        a.imm = int32_t(pc) + slot.imm;
        if (slot.fast == Fast::PBranch && !(slot.a == 0 && !slot.isSigned)) {
            a.guard = slot.a;
            a.skip = slot.isSigned ? 1 : 0;
        }
        // A branch that may not be taken goes on into the words after it,
        // so that a loop with a test in its body is one block.
        word.closes = a.guard == kNoGuard && (slot.b == kVoid || slot.b == kPredicateBase);
        word.mayBranch = !word.closes;
    } else if (slot.fast == Fast::Ldu || slot.fast == Fast::Stu) {
        Action& a = actions_[add(slot.fast == Fast::Ldu ? Action::kLoad : Action::kStore, EuResolved{}, 0)];
        a.src[0] = kBankRegisters << 24 | slot.a;
        a.src[1] = a.dst = slot.dst;
        a.imm = slot.imm;
    } else if (slot.count == 1 && slot.op[0] == Op::Jump && slot.in[0].field(kHighSrcp) == 0 &&
               slot.in[0].field(kHighPn) == 0) {
        actions_[add(Action::kEnd, EuResolved{}, 0)].aux = pc;
        word.closes = true;
    } else {
        for (uint32_t k = 0; k < slot.count; ++k) {
            const EuResolved& f = slot.resolved[k];
            const bool guarded = f.predicate || f.predicateNegated;
            // The actions read no constant a register indexes.
            bool indexed = false;
            for (const EuOperand& o : f.src) indexed = indexed || o.kind == EuOperand::IndexedConstant;
            switch (indexed ? EuResolved::None : f.kind) {
            case EuResolved::None:
                if (k + 1 == slot.count && typedForm(slot.in[k], slot.op[k])) {
                    const EuInstr& in = slot.in[k];
                    Action& a = actions_[add(Action::kTyped, EuResolved{}, 0)];
                    a.aux = pc;
                    a.channel = uint8_t(k);
                    a.imm = int32_t(in.field(kUavSlot));
                    a.cmp = uint8_t(in.field(kAddressCount) + 1);
                    a.passes = uint8_t(in.field(kChannels) + 1);
                    a.src[0] = uint32_t(in.field(kHighSrc0.address));
                    a.dst = uint32_t(in.field(kHighDst));
                    a.negateSelector = slot.op[k] == Op::Stt;
                    guardFrom(in, a);
                    continue;
                }
                if (k + 1 == slot.count && privateForm(slot.in[k], slot.op[k])) {
                    const EuInstr& in = slot.in[k];
                    Action& a = actions_[add(Action::kPrivate, EuResolved{}, 0)];
                    a.aux = pc;
                    a.channel = uint8_t(k);
                    a.cmp = uint8_t(in.field(kChannels) + 1);
                    a.dst = uint32_t(in.field(kHighDst));
                    a.negateSelector = slot.op[k] == Op::PmWr;
                    a.isSigned = in.field(kImmFlag) != 0;
                    a.imm = int32_t(4 * (in.field(kImm12) | in.field(kImmHigh) << 12));
                    a.src[0] = uint32_t(in.field(kHighSrc0.address));
                    guardFrom(in, a);
                    continue;
                }
                if (loopWord(slot, stageOutputs)) {
                    // The whole word as one action, the general path's.
                    wholeWord();
                    k = slot.count;
                    continue;
                }
                [[fallthrough]];
            case EuResolved::Sample:
                dropWord();
                if (pc) exitAfter(pc - 1);
                return;
            case EuResolved::Nop: continue;
            case EuResolved::EmitColour:
            case EuResolved::EmitAlpha:
            case EuResolved::EmitDepth:
            case EuResolved::EmitStencil:
            case EuResolved::EmitMask:
                needs |= ActionWord::kPixel;
                resolved(k);
                continue;
            case EuResolved::Sgv:
                needs |= ActionWord::kNoGeometry;
                resolved(k);
                continue;
            case EuResolved::Input:
            case EuResolved::StageValue:
                if (loopWord(slot, stageOutputs)) {
                    wholeWord();
                    k = slot.count;
                    continue;
                }
                dropWord();
                if (pc) exitAfter(pc - 1);
                return;
            case EuResolved::Emit:
                if (stageOutputs && loopWord(slot, true)) {
                    wholeWord();
                    k = slot.count;
                    continue;
                }
                needs |= ActionWord::kOutputs | ActionWord::kNoGeometry;
                for (uint32_t step = 0; step < f.steps && f.channel + step < 4; ++step) {
                    const uint32_t ref = source(f.src[0], step);
                    Action& a = actions_[add(Action::kEmit, f, step)];
                    a.src[0] = ref;
                    a.dst = f.dst;
                    a.channel = uint8_t(f.channel + step);
                }
                continue;
            case EuResolved::Imul:
            case EuResolved::Imuli: {
                if (f.toForward || f.toPredicate || f.dst + 2u > kEuCommonRegisters) {
                    resolved(k);
                    continue;
                }
                const uint32_t a0 = source(f.src[0], 0), a1 = source(f.src[1], 0);
                Action& a = actions_[add(Action::kProduct, f, 0)];
                a.src[0] = a0;
                a.src[1] = a1;
                a.dst = f.dst;
                continue;
            }
            case EuResolved::Dadd:
            case EuResolved::Dmul:
            case EuResolved::Dmax:
            case EuResolved::Dmin:
            case EuResolved::Dfma:
            case EuResolved::Dcmp:
            case EuResolved::Dptfp:
            case EuResolved::Fptdp: resolved(k); continue;
            default: break;
            }
            if (euStepKindIndex(f.kind) == kEuStepKinds) {
                resolved(k);
                continue;
            }
            // A step's carry goes into the next; a guard read once before
            // the first step may be written by a step.
            if ((f.kind == EuResolved::Iaddc && f.steps > 1) || (guarded && f.toPredicate && f.steps > 1) ||
                (f.toPredicate && f.dst - kPredicateBase + f.steps > kEuPredicates) ||
                (!f.toPredicate && !f.toForward && f.dst + f.steps > kEuCommonRegisters)) {
                resolved(k);
                continue;
            }
            for (uint32_t step = 0; step < f.steps; ++step) {
                uint32_t refs[3];
                for (uint32_t s = 0; s < 3; ++s) refs[s] = source(f.src[s], step);
                // The whole-word conversions (the integer divisions' and the
                // casts') take codes that skip the width's arithmetic.
                uint32_t kindCode = euStepKindIndex(f.kind);
                if (f.kind == EuResolved::Fxtfp && (uint32_t(f.imm) & 0xFFFF) == 32 && !f.cmp)
                    kindCode = kEuStepKinds;
                else if (f.kind == EuResolved::Fptfx && uint32_t(f.imm) == (32u | 1u << 16))
                    kindCode = kEuStepKinds + 1;
                // An integer form whose sources are all the program's values
                // gives the same word at every run (the selects and moves of
                // constants the back end writes into predicates): the
                // action moves that word.
                bool folds = false;
                switch (f.kind) {
                case EuResolved::Sel:
                case EuResolved::Mov:
                case EuResolved::Iadd:
                case EuResolved::Iaddi:
                case EuResolved::Iaddneg:
                case EuResolved::And:
                case EuResolved::Or:
                case EuResolved::Xor:
                case EuResolved::Andi:
                case EuResolved::Ori:
                case EuResolved::Xori:
                case EuResolved::Shl:
                case EuResolved::Shli:
                case EuResolved::Shr:
                case EuResolved::Shri:
                case EuResolved::Imax:
                case EuResolved::Imin:
                case EuResolved::Icmp:
                case EuResolved::Icmpi: folds = true; break;
                default: break;
                }
                for (uint32_t s = 0; s < stepKindSources(f.kind); ++s)
                    folds = folds && f.src[s].kind == EuOperand::Value;
                uint32_t folded = 0;
                if (folds) {
                    uint32_t carry = 0;
                    folded = stepResult(
                        f, [](const EuOperand& o, uint32_t) { return o.index; }, step, carry);
                    kindCode = euStepKindIndex(EuResolved::Movimm);
                }
                Action& a = actions_[add(uint16_t(kindCode), f, step)];
                if (folds) a.imm = int32_t(folded);
                std::memcpy(a.src, refs, sizeof refs);
                // A forwarding register does not advance with the repeat;
                // VOID keeps nothing.
                a.out = !f.toForward ? kOutRegisters : f.dst ? kOutForward : kOutWritten;
                a.dst = f.toPredicate ? f.dst - kPredicateBase + step
                        : f.toForward ? (f.dst ? f.dst : step & 3)
                                      : f.dst + step;
                bool plain = !f.toForward && !f.toPredicate && !f.shift && !f.flush;
                for (uint32_t s = 0; s < 3; ++s)
                    plain = plain && refs[s] >> 24 == kBankRegisters && !f.src[s].negate && f.src[s].keep == ~0u;
                bool clean = !f.shift && !f.flush;
                for (uint32_t s = 0; s < 3; ++s) clean = clean && !f.src[s].negate && f.src[s].keep == ~0u;
                if (plain)
                    a.code = uint16_t(a.code + Action::kPlain);
                else if (clean)
                    a.code = uint16_t(a.code + (f.toPredicate ? Action::kCleanToPredicate : Action::kClean));
                else if (f.toPredicate)
                    a.code = uint16_t(a.code + Action::kToPredicate);
            }
        }
    }
    word.first = uint32_t(first);
    word.count = uint32_t(actions_.size() - first);
    word.lanes = true;
    for (size_t i = first; i < actions_.size(); ++i) word.lanes = word.lanes && actions_[i].code <= Action::kProduct;
    // A branch always taken ends the block.
    if (word.closes) exitAfter(pc);
    word.registers = slot.registers;
    word.constants = constants;
    word.needs = needs;
}

namespace {

// The programs decoded for dispatches and draws, by code address and size.
// Made at first use and freed as the library unloads (a use after that
// makes a fresh one).
struct ProgramCache {
    struct Entry {
        const uint8_t* code;
        uint32_t codeWords;
        std::shared_ptr<const EuProgram> program;
    };
    std::vector<Entry> entries;
    size_t next = 0;  // the entry replaced when the cache is full
};
constexpr size_t kCachedPrograms = 64;
ProgramCache* g_programs = nullptr;
std::mutex g_programsLock;

__attribute__((destructor(101))) void freeProgramsAtUnload() {
    std::lock_guard<std::mutex> hold(g_programsLock);
    delete g_programs;
    g_programs = nullptr;
}

}  // namespace

std::shared_ptr<const EuProgram> euCachedProgram(const uint8_t* code, uint32_t codeWords, bool keepDenormals) {
    std::lock_guard<std::mutex> hold(g_programsLock);
    if (!g_programs) g_programs = new ProgramCache;
    ProgramCache& c = *g_programs;
    for (ProgramCache::Entry& e : c.entries)
        if (e.code == code && e.codeWords == codeWords && e.program->keepDenormals == keepDenormals) {
            // The code's memory is live (the caller found it in an
            // allocation): what was decoded is kept as far as it still holds.
            e.program->revalidate();
            return e.program;
        }
    std::shared_ptr<const EuProgram> program = euDecodeProgram(code, codeWords, keepDenormals);
    if (c.entries.size() < kCachedPrograms) {
        c.entries.push_back({code, codeWords, program});
    } else {
        c.entries[c.next] = {code, codeWords, program};
        c.next = (c.next + 1) % kCachedPrograms;
    }
    return program;
}

uint32_t EuProgram::findOutputSlots() const {
    if (codeWords) at(codeWords - 1);
    uint32_t highest = 0;
    for (const Slot& slot : slots_) {
        if (slot.end) continue;
        if (slot.refusal) return kAnySlot;
        for (uint32_t k = 0; k < slot.count; ++k) {
            const int32_t row = slot.in[k].opcode;
            if (slot.op[k] == Op::Unknown || row == kRowEMITIO || row == kRowEMITCUTIO) return kAnySlot;
            if (slot.op[k] == Op::Emit || slot.op[k] == Op::EmitCut)
                highest = std::max(highest, uint32_t(slot.in[k].field(kEmitOutput)) + 1);
        }
    }
    return highest;
}

bool EuProgram::findMemoryWrites(bool privateToo) const {
    if (codeWords) at(codeWords - 1);
    for (const Slot& slot : slots_) {
        if (slot.end) continue;
        if (slot.refusal) return true;
        for (uint32_t k = 0; k < slot.count; ++k) switch (slot.op[k]) {
            case Op::Unknown:
            case Op::NoUnit:
            case Op::Stu:
            case Op::Reduu:
            case Op::Stt:
            case Op::Redut:
            case Op::SmWr:
            case Op::SmRedu:
            case Op::GmSt:
            case Op::GmRedu: return true;
            case Op::PmWr:
                if (privateToo) return true;
                break;
            default: break;
            }
    }
    return false;
}

bool euProgramMayWriteMemory(const EuProgram& program) { return program.mayWriteMemory(); }

bool euProgramMayWriteSharedMemory(const EuProgram& program) { return program.mayWriteSharedMemory(); }

int EuProgram::findPixelWords() const {
    constexpr int kAll = kTestOutputWords | kSampleWords;
    if (codeWords) at(codeWords - 1);
    int found = 0;
    for (const Slot& slot : slots_) {
        if (slot.end) continue;
        if (slot.refusal) return kAll;
        for (uint32_t k = 0; k < slot.count; ++k) switch (slot.op[k]) {
            case Op::Unknown:
            case Op::NoUnit: return kAll;
            case Op::EmitDepth:
            case Op::EmitStencil:
            case Op::EmitMask: found |= kTestOutputWords; break;
            case Op::Sample: found |= kSampleWords; break;
            default: break;
            }
    }
    return found;
}

bool euProgramMayWriteTestOutputs(const EuProgram& program) { return program.mayWriteTestOutputs(); }

bool euProgramReadsOnlyRegisters(const EuProgram& program) { return program.readsOnlyRegisters(); }

bool EuProgram::findRegistersOnly() const {
    if (!codeWords) return false;
    at(codeWords - 1);
    for (const Slot& slot : slots_) {
        if (slot.end) continue;
        if (slot.refusal) return false;
        for (uint32_t k = 0; k < slot.count; ++k) switch (slot.op[k]) {
            case Op::Unknown:
            case Op::NoUnit:
            case Op::Sync:
            case Op::Enum:
            case Op::IldSgv:
            case Op::Ild:
            case Op::IldIv:
            case Op::Ldu:
            case Op::Stu:
            case Op::Reduu:
            case Op::Ldt:
            case Op::Stt:
            case Op::Redut:
            case Op::SmRd:
            case Op::SmWr:
            case Op::SmRedu:
            case Op::Emit:
            case Op::EmitCut:
            case Op::Sample:
            case Op::GmLd:
            case Op::GmSt:
            case Op::GmRedu:
            case Op::PmRd:
            case Op::PmWr:
            case Op::LaneMove: return false;
            default: break;
            }
    }
    return true;
}

bool euProgramMaySample(const EuProgram& program) { return program.maySample(); }

std::bitset<kEuCommonRegisters> EuProgram::findEntryReads() const {
    std::bitset<kEuCommonRegisters> reads, written, every;
    every.set();
    // Only straight code is followed, to its closing word: every word
    // resolved (no branch, jump or word of the general path among them),
    // its instructions' reads taken before any of its writes and only
    // unguarded step results counted as writes, so that the set found is
    // never narrower than what a run reads.
    const auto read = [&](uint32_t from, uint32_t count) {
        for (uint32_t r = from; r < from + count && r < kEuCommonRegisters; ++r)
            if (!written[r]) reads.set(r);
    };
    for (uint32_t pc = 0; pc < codeWords; ++pc) {
        const Slot& slot = at(pc);
        if (slot.end) return reads;
        if (slot.refusal || slot.count == 0) return every;
        // An unguarded JUMP ends the invocation as the closing word does.
        if (slot.count == 1 && slot.op[0] == Op::Jump && !slot.in[0].field(kHighSrcp) && !slot.in[0].field(kHighPn))
            return reads;
        for (uint32_t k = 0; k < slot.count; ++k) {
            const EuResolved& f = slot.resolved[k];
            if (f.kind == EuResolved::None || f.kind == EuResolved::Sample) return every;
            const bool step = euStepKindIndex(f.kind) < kEuStepKinds;
            const bool emit = f.kind == EuResolved::Emit || f.kind == EuResolved::EmitColour ||
                              f.kind == EuResolved::EmitAlpha || f.kind == EuResolved::EmitDepth ||
                              f.kind == EuResolved::EmitStencil || f.kind == EuResolved::EmitMask;
            // The other forms (doubles, wide products, system values) read
            // every source as far as a double's repeat reaches.
            const uint32_t sources = step ? stepKindSources(f.kind) : emit ? 1 : 3;
            const uint32_t span = step || emit ? f.steps : 2u * f.steps + 2u;
            for (uint32_t n = 0; n < sources; ++n) {
                const EuOperand& o = f.src[n];
                if (o.kind == EuOperand::Register)
                    read(o.index, span);
                else if (o.kind == EuOperand::Held || o.kind == EuOperand::IndexedConstant)
                    read(o.index, 1);
            }
        }
        for (uint32_t k = 0; k < slot.count; ++k) {
            const EuResolved& f = slot.resolved[k];
            if (euStepKindIndex(f.kind) >= kEuStepKinds || f.predicate || f.predicateNegated || f.toPredicate ||
                f.toForward)
                continue;
            for (uint32_t r = f.dst; r < uint32_t(f.dst) + f.steps && r < kEuCommonRegisters; ++r) written.set(r);
        }
    }
    return reads;
}

bool euProgramMayReadAtEntry(const EuProgram& program, uint32_t reg) {
    return reg >= kEuCommonRegisters || program.entryReads()[reg];
}

bool euProgramPixelsApart(const EuProgram& program) { return program.pixelsApart(); }

bool EuProgram::findPixelsApart() const {
    if (!codeWords) return false;
    at(codeWords - 1);
    for (const Slot& slot : slots_) {
        if (slot.end) continue;
        if (slot.refusal) return false;
        for (uint32_t k = 0; k < slot.count; ++k) switch (slot.op[k]) {
            case Op::Unknown:
            case Op::NoUnit:
            case Op::Sync:
            case Op::Enum:
            case Op::IldSgv:
            case Op::Ild:
            case Op::IldIv:
            case Op::Sample:
            case Op::LaneMove:
            case Op::LaneExchange: return false;
            default: break;
            }
    }
    return true;
}

uint32_t EuProgram::findLoneAtomic() const {
    if (!codeWords) return kNoWord;
    at(codeWords - 1);
    uint32_t found = kNoWord;
    for (uint32_t pc = 0; pc < slots_.size(); ++pc) {
        const Slot& slot = slots_[pc];
        if (slot.end) continue;
        if (slot.refusal) return kNoWord;
        for (uint32_t k = 0; k < slot.count; ++k) switch (slot.op[k]) {
            case Op::Unknown:
            case Op::NoUnit:
            case Op::Ldu:
            case Op::Stu:
            case Op::Ldt:
            case Op::Stt:
            case Op::Redut:
            case Op::SmRd:
            case Op::SmWr:
            case Op::SmRedu:
            case Op::GmLd:
            case Op::GmSt:
            case Op::GmRedu:
            case Op::BranchLink:
            case Op::BranchReturn:
            case Op::BranchReturnLink:
            case Op::BranchIndirect:
            case Op::BranchIndirectLink: return kNoWord;
            case Op::Reduu:
                if (found != kNoWord) return kNoWord;
                found = pc;
                break;
            case Op::Branch:
                if (signExtend(slot.in[k].field(kBranchImm), 17) <= 0) return kNoWord;
                break;
            default: break;
            }
    }
    return found;
}

bool euProgramGroupsIndependent(const EuProgram& program) { return program.groupsIndependent(); }

bool EuProgram::findGroupsIndependent() const {
    const EuProgram& program = *this;
    if (!program.codeWords) return false;
    program.at(program.codeWords - 1);
    for (uint32_t pc = 0; pc < program.decodedWords(); ++pc) {
        program.runAt(pc);
    }
    program.actionsTo(program.decodedWords());
    program.outputSlots();
    program.mayWriteMemory();
    const EuProgram::Slot* slots = program.decodedSlots();
    for (uint32_t pc = 0; pc < program.decodedWords(); ++pc) {
        const EuProgram::Slot& slot = slots[pc];
        if (slot.end) continue;
        if (slot.refusal) return false;
        for (uint32_t k = 0; k < slot.count; ++k) switch (slot.op[k]) {
            case Op::Unknown:
            case Op::NoUnit:
            case Op::Reduu:
            case Op::Redut:
            case Op::GmRedu:
            case Op::PmRd:
            case Op::PmWr: return false;
            default: break;
            }
    }
    return true;
}

bool euProgramKeepsDenormals(const EuProgram& program) { return program.keepDenormals; }

uint32_t euOutputSlotsWritten(const EuProgram& program, uint32_t slots) {
    return std::min(slots, program.outputSlots());
}

std::shared_ptr<const EuProgram> euDecodeProgram(const uint8_t* code, uint32_t codeWords, bool keepDenormals) {
    auto program = std::make_shared<EuProgram>();
    program->code = code;
    program->codeWords = codeWords;
    program->keepDenormals = keepDenormals;
    return program;
}

namespace {

// The invocations of a group or a quad side by side as the lanes of one
// instruction stream: n lanes' registers, predicates, what their last
// instruction wrote, local ids, four rows for laneRows and the forwarding
// registers, in storage the
// caller owns (a quad's on the stack: no storage outlives its run, so that
// code run while the process ends finds none freed).
struct GroupLanes {
    uint32_t* r;
    uint32_t* written;
    uint32_t* localId;
    uint32_t* scratch;
    uint32_t* forward;
    uint8_t* p;
    uint32_t pc = 0;
    uint32_t cleared = 0;  // registers cleared in every lane
    // Registers the lanes may reach: the invocations hold the ones above it
    // (the lanes have not taken them), so a word reaching past it is left
    // to them.
    uint32_t ceiling = kEuCommonRegisters;
    // The lanes are some of their group's invocations, or invocations of no
    // group: a barrier is left to the invocations.
    bool part = false;
    // Vertices' outputs (g.outputSlots slots each), one a lane, which their
    // output writes take: null where the lanes leave those to the
    // invocations.
    uint32_t* const* outputs = nullptr;
    // Geometry, hull or domain invocations' stages, one a lane, which their
    // input loads read and their vertex ends go to (with outputs): null for
    // lanes of other stages.
    EuGeometryStage* const* stages = nullptr;
    // The link registers, the same in every lane (calls and returns every
    // lane takes together set and read them), where linksKnown: lanes taken
    // from invocations that may have called alone leave calls to them.
    uint32_t links[4] = {0, 0, 0, 0};
    bool linksKnown = false;
};
constexpr size_t laneWords32(uint32_t n) { return size_t(kEuCommonRegisters + 4 + 3 + 4 + 8) * n; }
constexpr size_t laneBytes(uint32_t n) { return size_t(kEuPredicates) * n; }

// Lanes over `words` (laneWords32(n)) and `bytes` (laneBytes(n)), their
// predicates, last writes and ids 0; the registers are cleared as runs reach
// them, the forwarding registers are the caller's to fill.
GroupLanes lanesOver(uint32_t* words, uint8_t* bytes, uint32_t n) {
    GroupLanes lanes;
    lanes.r = words;
    lanes.written = words + size_t(kEuCommonRegisters) * n;
    lanes.localId = lanes.written + 4 * size_t(n);
    lanes.scratch = lanes.localId + 3 * size_t(n);
    lanes.forward = lanes.scratch + 4 * size_t(n);
    lanes.p = bytes;
#if defined(__SSE2__)
    if (n % 4 == 0) {
        // A quad's lanes or a few quads': stores of 16 bytes, where a
        // memset of a size not known here starts slowly.
        const __m128i zero = _mm_setzero_si128();
        for (size_t k = 0; k < laneBytes(n); k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.p + k), zero);
        for (size_t k = 0; k < 7 * size_t(n); k += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.written + k), zero);
        return lanes;
    }
#endif
    std::memset(lanes.p, 0, laneBytes(n));
    std::memset(lanes.written, 0, 4 * 7 * size_t(n));
    return lanes;
}

// Groups of more invocations run one at a time.
constexpr uint32_t kMaxLanes = 1024;
// The lanes of the quads run side by side at most (euRunQuadLanes).
constexpr uint32_t kQuadLanesMost = 4 * kEuQuadsTogether;
// The lanes of other stages (a compute group's, a pool's set) that the words
// keeping what their first instructions overwrite take, at most: as many as
// four quads have.
constexpr uint32_t kOtherLanesKept = 16;

// One resolved instruction over the lanes of L: over one to eight quads in
// loops of a fixed width, as laneWords runs them.
template <uint32_t FW>
void laneInstructionOf(const EuResolved& a, const LaneFile& L, const EuGroupSetup& g, uint32_t* scratch) {
    if (!laneRows<FW>(a, L, g, scratch)) laneResolved<FW>(a, L, g);
}

void laneInstruction(const EuResolved& a, const LaneFile& L, const EuGroupSetup& g, uint32_t* scratch) {
    switch (L.w) {
    case 4: laneInstructionOf<4>(a, L, g, scratch); break;
    case 8: laneInstructionOf<8>(a, L, g, scratch); break;
    case 12: laneInstructionOf<12>(a, L, g, scratch); break;
    case 16: laneInstructionOf<16>(a, L, g, scratch); break;
    case 20: laneInstructionOf<20>(a, L, g, scratch); break;
    case 24: laneInstructionOf<24>(a, L, g, scratch); break;
    case 28: laneInstructionOf<28>(a, L, g, scratch); break;
    case 32: laneInstructionOf<32>(a, L, g, scratch); break;
    default: laneInstructionOf<0>(a, L, g, scratch); break;
    }
}

// The private memory of each of a quad's or a few quads' lanes, each lane's
// its own (no two overlap).
struct LanePrivate {
    uint8_t* memory[kQuadLanesMost];
    uint32_t bytes[kQuadLanesMost];
    uint32_t least = 0;  // the smallest of the lanes' shares
};

// The closing PM_RD or PM_WR of a word over the lanes as its fields give it:
// the lanes whose guard holds, the address (each lane's row, or null for the
// immediate), the words and the registers.
struct LanePrivateAccess {
    uint32_t on = 0, count = 0, dst = 0;
    bool store = false;
    uint64_t imm = 0;
    const uint32_t* address = nullptr;
};

// The fields of a word's closing PM_RD or PM_WR that its placing reads,
// read once (a loop of the lanes places its store every pass).
struct LanePrivateForm {
    uint32_t count = 0, guard = 0, dst = 0, address = 0;
    uint8_t skip = 0;
    bool immediate = false, guarded = false, store = false;
    uint64_t imm = 0;
};

LanePrivateForm lanePrivateFormOf(const EuProgram::Slot& slot) {
    const EuInstr& in = slot.in[slot.count - 1];
    LanePrivateForm f;
    f.count = uint32_t(in.field(kChannels)) + 1;
    f.immediate = in.field(kImmFlag) != 0;
    f.imm = 4 * (in.field(kImm12) | in.field(kImmHigh) << 12);
    f.guard = uint32_t(in.field(kHighSrcp));
    f.skip = in.field(kHighPn) ? 1 : 0;
    f.guarded = f.guard != 0 || f.skip;
    f.address = uint32_t(in.field(kHighSrc0.address));
    f.dst = uint32_t(in.field(kHighDst));
    f.store = slot.op[slot.count - 1] == Op::PmWr;
    return f;
}

// Whether every lane's access of the form whose guard holds falls inside
// its private memory (`access` filled, nothing done); false for its
// invocation to stop there.
bool lanePrivatePlace(const LanePrivateForm& form, const LaneFile& L, uint32_t n, const LanePrivate& privates,
                      LanePrivateAccess& access) {
    const uint32_t count = form.count;
    const bool immediate = form.immediate, guarded = form.guarded;
    const uint64_t imm = form.imm;
    const uint8_t skip = form.skip;
    const uint8_t* const pm = L.p + size_t(form.guard) * n;
    const uint32_t* const address = immediate ? nullptr : L.r + size_t(form.address) * n;
    // The lanes whose guard holds, and the farthest byte any of them
    // reaches: within the least share, every lane's access is inside.
    // (The bits of every lane's address together bound the farthest.)
    uint32_t on = 0, bits = 0, l = 0;
#if defined(__SSE2__)
    const __m128i skipped = _mm_set1_epi8(char(skip));
    __m128i any = _mm_setzero_si128();
    for (; l + 16 <= n; l += 16) {
        const __m128i guards = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pm + l));
        on |= (guarded ? ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(guards, skipped))) & 0xFFFFu : 0xFFFFu) << l;
        for (uint32_t q = 0; q < 16 && !immediate; q += 4)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(address + l + q)));
    }
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(1, 0, 3, 2)));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(2, 3, 0, 1)));
    bits = uint32_t(_mm_cvtsi128_si32(any));
#endif
    for (; l < n; ++l) {
        on |= uint32_t(!guarded || pm[l] != skip) << l;
        bits |= immediate ? 0u : address[l];
    }
    const uint64_t farthest = (immediate ? imm : uint64_t(bits)) + 4ull * count;
    if (farthest > privates.least)
        for (uint32_t k = 0; k < n; ++k) {
            if (!((on >> k) & 1)) continue;
            const uint64_t at = immediate ? imm : uint64_t(address[k]);
            if (!privates.memory[k] || at + 4ull * count > privates.bytes[k]) return false;
        }
    access.on = on;
    access.count = count;
    access.dst = form.dst;
    access.store = form.store;
    access.imm = imm;
    access.address = address;
    return true;
}

// The same for the closing PM_RD or PM_WR of a word.
bool lanePrivatePlace(const EuProgram::Slot& slot, const LaneFile& L, uint32_t n, const LanePrivate& privates,
                      LanePrivateAccess& access) {
    return lanePrivatePlace(lanePrivateFormOf(slot), L, n, privates, access);
}

// Carries out an access lanePrivatePlace found inside every share, in each
// lane whose guard held, from or into the registers as they are now.
void lanePrivateMove(const LanePrivateAccess& access, const LaneFile& L, uint32_t n, const LanePrivate& privates) {
    const uint32_t on = access.on, count = access.count, dst = access.dst;
    const uint32_t* const address = access.address;
    if (access.store && count == 1) {
        // One word each (a loop over an array's elements).
        const uint32_t* const reg = L.r + size_t(dst) * n;
        if (address && on == (n >= 32 ? ~0u : (1u << n) - 1)) {
            // Every lane's guard held: no lane to pass by.
            for (uint32_t l = 0; l < n; ++l) std::memcpy(privates.memory[l] + uint64_t(address[l]), reg + l, 4);
            return;
        }
        for (uint32_t l = 0; l < n; ++l)
            if ((on >> l) & 1)
                std::memcpy(privates.memory[l] + (address ? uint64_t(address[l]) : access.imm), reg + l, 4);
        return;
    }
    if (count == 1) {
        // One word each (the same loop's reads of the elements).
        uint32_t* const reg = L.r + size_t(dst) * n;
        for (uint32_t l = 0; l < n; ++l)
            if ((on >> l) & 1) {
                std::memcpy(reg + l, privates.memory[l] + (address ? uint64_t(address[l]) : access.imm), 4);
                L.written[l] = reg[l];
            }
        return;
    }
    for (uint32_t l = 0; l < n; ++l) {
        if (!((on >> l) & 1)) continue;
        uint8_t* const place = privates.memory[l] + (address ? uint64_t(address[l]) : access.imm);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t* const reg = L.r + size_t(dst + k) * n + l;
            if (access.store) {
                std::memcpy(place + 4ull * k, reg, 4);
                continue;
            }
            std::memcpy(reg, place + 4ull * k, 4);
            L.written[size_t(k & 3) * n + l] = *reg;
        }
    }
}

// A word of one PM_RD or PM_WR over the lanes, as the run loop's action
// runs it in each lane whose guard holds; false (nothing done) where a lane's
// access falls outside its private memory, for its invocation to stop there.
bool lanePrivateWord(const EuProgram::Slot& slot, const LaneFile& L, uint32_t n, const LanePrivate& privates) {
    LanePrivateAccess access;
    if (!lanePrivatePlace(slot, L, n, privates, access)) return false;
    lanePrivateMove(access, L, n, privates);
    return true;
}

// The private memory of the n invocations v[members[k]] (v[k] where members
// is null) as their lanes take it: false where one has none or two shares
// overlap, for the lanes to leave the first private word to the invocations.
bool lanePrivatesOf(const EuInvocation* v, const uint32_t* members, uint32_t n, LanePrivate& privates) {
    if (n == 0 || n > kQuadLanesMost) return false;
    for (uint32_t l = 0; l < n; ++l) {
        const EuInvocation& inv = v[members ? members[l] : l];
        privates.memory[l] = inv.privateMemory;
        privates.bytes[l] = inv.privateBytes;
        if (!privates.memory[l]) return false;
        privates.least = l ? std::min(privates.least, privates.bytes[l]) : privates.bytes[l];
        for (uint32_t m = 0; m < l; ++m)
            if (privates.memory[l] + privates.bytes[l] > privates.memory[m] &&
                privates.memory[m] + privates.bytes[m] > privates.memory[l])
                return false;
    }
    return true;
}

// Widens reach to the registers the slot's instructions first to end - 1
// read and write, as far as registersReached takes them: false where one of
// them is not of the kinds the lanes run word by word.
bool laneStepsReach(const EuProgram::Slot& slot, uint32_t first, uint32_t end, const LaneFile& L, uint32_t& reach) {
    for (uint32_t i = first; i < end; ++i) {
        const EuResolved& a = slot.resolved[i];
        if (a.kind == EuResolved::Nop) continue;
        if (euStepKindIndex(a.kind) >= kEuStepKinds || (a.toForward && !L.forward)) return false;
        uint32_t base = !a.toPredicate && !a.toForward ? a.dst : 0;
        for (const EuOperand& o : a.src)
            if (o.kind == EuOperand::Register || o.kind == EuOperand::Held || o.kind == EuOperand::IndexedConstant)
                base = std::max(base, o.index);
        reach = std::max(reach, std::min(base + 2u * a.steps + 3u, kEuCommonRegisters));
    }
    return true;
}

// The bits set of a row test's sixteen (the target may have no instruction
// for it, and a call to the library's count costs more than the test).
inline uint32_t laneBitCount(uint32_t v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return (v + (v >> 8)) & 0x1Fu;
}

// How many of n lanes a branch's condition holds in: its guard (a row of
// predicate bytes, null: none) where the byte is set, or not set where
// guardNegated, and then, where `conditioned`, its condition (a row of words,
// else of predicate bytes, both null: always set) set, or not set where
// negate. Sixteen lanes a row test where the machine has the vector words.
inline uint32_t lanesHolding(uint32_t n, const uint8_t* guard, bool guardNegated, bool conditioned, const uint32_t* reg,
                             const uint8_t* pred, bool negate) {
    uint32_t holding = 0, l = 0;
#if defined(__SSE2__)
    const uint32_t guardFlip = guardNegated ? 0xFFFFu : 0, conditionFlip = negate ? 0xFFFFu : 0;
    const __m128i zero = _mm_setzero_si128();
    const auto bytesSet = [&zero](const uint8_t* row) __attribute__((always_inline)) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
    };
    for (; l + 16 <= n; l += 16) {
        uint32_t holds = guard ? bytesSet(guard + l) ^ guardFlip : 0xFFFFu;
        if (conditioned) {
            uint32_t set = 0xFFFFu;
            if (reg) {
                set = 0;
                for (uint32_t q = 0; q < 4; ++q) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reg + l + 4 * q));
                    set |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero)))) << (4 * q);
                }
                set = ~set & 0xFFFFu;
            } else if (pred) {
                set = bytesSet(pred + l);
            }
            holds &= set ^ conditionFlip;
        }
        holding += laneBitCount(holds);
    }
#endif
    for (; l < n; ++l) {
        bool holds = !guard || (guard[l] != 0) != guardNegated;
        if (holds && conditioned) {
            const bool set = reg ? reg[l] != 0 : !pred || pred[l] != 0;
            holds = set != negate;
        }
        holding += holds ? 1 : 0;
    }
    return holding;
}

// Lane l's bit set where byte l of a row is not 0 (n at most 32), and
// the same of a row of words: a quad vote reads its rows as these masks.
inline __attribute__((always_inline)) uint32_t laneBytesMask(const uint8_t* row, uint32_t n) {
    uint32_t mask = 0, l = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; l + 16 <= n; l += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + l));
        mask |= (~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu) << l;
    }
#endif
    for (; l < n; ++l) mask |= uint32_t(row[l] != 0) << l;
    return mask;
}

inline __attribute__((always_inline)) uint32_t laneWordsMask(const uint32_t* row, uint32_t n) {
    uint32_t mask = 0, l = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; l + 4 <= n; l += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + l));
        mask |= (~uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero)))) & 0xFu) << l;
    }
#endif
    for (; l < n; ++l) mask |= uint32_t(row[l] != 0) << l;
    return mask;
}

// A mask's bits of each quad's first lane (bit 4q): where any of the
// quad's four lanes' bits is set, and where all are.
constexpr uint32_t kLaneQuadFirsts = 0x11111111u;
inline uint32_t laneQuadsAny(uint32_t m) { return (m | m >> 1 | m >> 2 | m >> 3) & kLaneQuadFirsts; }
inline uint32_t laneQuadsEvery(uint32_t m) { return m & m >> 1 & m >> 2 & m >> 3 & kLaneQuadFirsts; }

// The rows a quad's vote (IFANY, IFALL) of the lanes reads, found once from
// its word: the guard's (none where every lane is within it), the
// condition's (none for VOID and the predefined true).
struct LaneVoteRows {
    const uint8_t* guard = nullptr;
    const uint32_t* reg = nullptr;
    const uint8_t* pred = nullptr;
    bool all = false;         // IFALL
    bool outsideSet = false;  // the guard's complement: lanes whose guard byte is set are outside it
    bool flip = false;        // the condition read negated, as the word says
};

LaneVoteRows laneVoteRowsOf(const EuProgram::Slot& slot, const LaneFile& L, uint32_t n) {
    using Fast = EuProgram::Slot::Fast;
    LaneVoteRows v;
    v.all = slot.in[0].opcode == kRowIFALL;
    v.guard = slot.fast != Fast::PBranch || (slot.a == 0 && !slot.isSigned) ? nullptr : L.p + size_t(slot.a) * n;
    v.outsideSet = slot.isSigned;
    v.reg = slot.b != kVoid && slot.b < kEuCommonRegisters ? L.r + size_t(slot.b) * n : nullptr;
    v.pred = slot.b != kVoid && slot.b > kPredicateBase ? L.p + size_t(slot.b - kPredicateBase) * n : nullptr;
    // VOID holds in every lane.
    v.flip = slot.b != kVoid && slot.negate;
    return v;
}

// Every whole quad's answer to a vote, as euResolveLaneExchanges resolves
// it, a bit of a mask of quads (the first lane's place of each): `whole`
// the quads wholly within the guard (they vote; those wholly outside answer
// no), `apart` where a quad lies partly within it, which leaves the vote to
// the invocations (those outside the guard have no say).
struct LaneVoteAnswers {
    uint32_t whole = 0, answers = 0;
    bool apart = false;
};

inline __attribute__((always_inline)) LaneVoteAnswers laneQuadAnswers(const LaneVoteRows& v, uint32_t n,
                                                                      uint32_t entryAll, uint32_t helpersAll) {
    const uint32_t lanesAll = n >= 32 ? ~0u : (1u << n) - 1;
    const uint32_t quadsAll = (n >= 32 ? ~0u : (1u << (n & ~3u)) - 1) & kLaneQuadFirsts;
    const uint32_t withinAll = v.guard ? laneBytesMask(v.guard, n) ^ (v.outsideSet ? lanesAll : 0u) : lanesAll;
    const uint32_t setAll = (v.reg    ? laneWordsMask(v.reg, n)
                             : v.pred ? laneBytesMask(v.pred, n)
                                      : lanesAll) ^
                            (v.flip ? lanesAll : 0u);
    LaneVoteAnswers a;
    a.whole = laneQuadsEvery(withinAll) & quadsAll;
    a.apart = (a.whole | (~laneQuadsAny(withinAll) & quadsAll)) != quadsAll;
    // The execution mask's vote: a pixel the code killed follows the live
    // ones as a helper does. The live lanes vote, or where none of a quad
    // is live its helpers; killed pixels alone decide nothing.
    const uint32_t liveAll = entryAll & ~helpersAll;
    const uint32_t voters = liveAll | (helpersAll & ~(laneQuadsAny(liveAll) * 0xFu));
    a.answers = v.all ? a.whole & ~laneQuadsAny(voters & ~setAll) : a.whole & laneQuadsAny(voters & setAll);
    return a;
}

// A view's texels as the lanes of a word address them: texelByAxes' tests
// with the view's fields read once for the word (axes null: a view without
// them, each lane through texelAt).
struct LaneTexels {
    const uint64_t* axes = nullptr;
    uint32_t columns = 0, rows = 0, layers = 0;  // the first outside in each
    uint32_t rowAt = 0, layerAt = 0;             // the coordinates that are the row and the layer (0: none)
    uint32_t surfaceWidth = 0, texelBytes = 0;
    uint64_t firstLayer = 0, sliceStride = 0, size = 0;
    uint8_t* bytes = nullptr;

    // Lane l's texel at coordinates rows c, or null outside the view.
    inline __attribute__((always_inline)) uint8_t* texel(const uint32_t* const* c, uint32_t l) const {
        const uint32_t x = c[0][l], y = rowAt ? c[rowAt][l] : 0, layer = layerAt ? c[layerAt][l] : 0;
        if (x >= columns || y >= rows || layer >= layers) return nullptr;
        const uint64_t at = (firstLayer + uint64_t(layer)) * sliceStride;
        if (at >= size) return nullptr;
        const uint64_t rest = size - at, offset = axes[x] + axes[surfaceWidth + y];
        return offset <= rest && texelBytes <= rest - offset ? bytes + at + offset : nullptr;
    }
};

// What imageCoordinates reads of n coordinates, as rows to read.
inline LaneTexels laneTexelsOf(const EuImage& m, uint32_t n) {
    LaneTexels t;
    switch (m.dimension) {
    case 5: t.layerAt = n > 1 ? 1 : 0; break;
    case 2: t.rowAt = n > 1 ? 1 : 0; break;
    case 3:
    case 6:
        t.rowAt = n > 1 ? 1 : 0;
        t.layerAt = n > 2 ? 2 : 0;
        break;
    default: break;
    }
    if (!m.axes) return t;
    t.axes = m.axes->data();
    t.columns = std::min(m.width, m.surface.width);
    t.rows = std::min(m.height, m.surface.height);
    t.layers = m.layers;
    t.surfaceWidth = m.surface.width;
    t.texelBytes = m.surface.bits / 8;
    t.firstLayer = m.firstLayer;
    t.sliceStride = m.sliceStride;
    t.size = m.surface.size;
    t.bytes = m.surface.bytes;
    return t;
}

// Lane l's texel through texelAt, its coordinates from rows c.
inline uint8_t* laneTexelAt(const EuImage& m, const uint32_t* const* c, uint32_t n, uint32_t l) {
    uint32_t own[4] = {};
    for (uint32_t k = 0; k < n; ++k) own[k] = c[k][l];
    return texelAt(m, own, n);
}

// A word that closes with a typed load or store of a view the run loop's
// typed action carries out (typed, its format one the texel conversions
// take), over the lanes: the word's other instructions first (one-word
// arithmetic), then each lane's access in lane order, as the action does it
// for each invocation (guarded lane by lane; a helper's store writes
// nothing). False, nothing done, for a word left to the invocations.
template <typename ClearTo>
bool laneTyped(const EuGroupSetup& g, const EuProgram::Slot& slot, const LaneFile& L, const LaneIds& ids,
               const ClearTo& clearTo, uint32_t* scratch) {
    const uint32_t n = L.w;
    const EuInstr& in = slot.in[slot.count - 1];
    const bool store = slot.op[slot.count - 1] == Op::Stt;
    const uint32_t uav = uint32_t(in.field(kUavSlot));
    if (!g.images || uav >= g.uavCount || !g.images[uav].typed) return false;
    const EuImage& m = g.images[uav];
    const bool plain = m.plainWords && m.plainFormat == m.format;
    if (!plain) {
        // The conversions take the format or refuse it whatever the texel.
        uint8_t probe[16] = {};
        uint32_t value[4] = {};
        if (!(store ? simWriteTexel(m.format, value, 0, probe) : simReadTexel(m.format, probe, value))) return false;
    }
    const uint32_t coordinates = uint32_t(in.field(kAddressCount)) + 1, components = uint32_t(in.field(kChannels)) + 1;
    const uint32_t from = uint32_t(in.field(kHighSrc0.address)), dst = uint32_t(in.field(kHighDst));
    uint32_t reach = std::max(from + coordinates, dst + components);
    if (!laneStepsReach(slot, 0, slot.count - 1, L, reach)) return false;
    if (!clearTo(reach)) return false;
    for (uint32_t i = 0; i + 1 < slot.count; ++i)
        if (slot.resolved[i].kind != EuResolved::Nop) laneInstruction(slot.resolved[i], L, g, scratch);
    const uint32_t guard = uint32_t(in.field(kHighSrcp));
    const bool negated = in.field(kHighPn) != 0, guarded = guard != 0 || negated;
    // The rows and the view's fields in hand for the word: a store into a
    // texel could be one into the view or the rows for all the compiler
    // knows, which would have it read them again for every lane.
    const uint8_t* const guardRow = L.p + size_t(guard) * n;
    // Flattened code guards each side of a branch the lanes take alike: the
    // side none of them takes has no lane to address.
    if (guarded && lanesHolding(n, guardRow, negated, false, nullptr, nullptr, false) == 0) return true;
    const uint8_t set = negated ? 0 : 1;
    const uint32_t* coordinateRows[4] = {};
    for (uint32_t k = 0; k < coordinates; ++k) coordinateRows[k] = L.r + size_t(from + k) * n;
    uint32_t* valueRows[4] = {};
    for (uint32_t k = 0; k < components; ++k) valueRows[k] = L.r + size_t(dst + k) * n;
    uint32_t* const writtenRows[4] = {L.written, L.written + n, L.written + 2 * size_t(n), L.written + 3 * size_t(n)};
    const LaneTexels view = laneTexelsOf(m, coordinates);
    const uint32_t plainWords = plain ? m.plainWords : 0, alphaOne = m.alphaOne;
    const uint32_t stored = std::min(components, plainWords);
    const uint8_t* const helper = ids.helper;
    if (view.axes && plainWords == 1) {
        // Texels of one word (the 32-bit single-channel formats of the
        // common images) with their axes: each lane's word copied.
        if (store) {
            for (uint32_t l = 0; l < n; ++l) {
                if (guarded && (guardRow[l] != 0) != set) continue;
                uint8_t* const texel = view.texel(coordinateRows, l);
                if (texel && !(helper && helper[l])) std::memcpy(texel, valueRows[0] + l, 4);
            }
            return true;
        }
        for (uint32_t l = 0; l < n; ++l) {
            if (guarded && (guardRow[l] != 0) != set) continue;
            const uint8_t* const texel = view.texel(coordinateRows, l);
            uint32_t value[4] = {0, 0, 0, 0};
            if (texel) {
                std::memcpy(value, texel, 4);
                value[3] = alphaOne;
            }
            for (uint32_t k = 0; k < components; ++k) valueRows[k][l] = writtenRows[k][l] = value[k];
        }
        return true;
    }
    for (uint32_t l = 0; l < n; ++l) {
        if (guarded && (guardRow[l] != 0) != set) continue;
        uint8_t* const texel =
            view.axes ? view.texel(coordinateRows, l) : laneTexelAt(m, coordinateRows, coordinates, l);
        uint32_t value[4] = {};
        if (store) {
            if (!texel || (helper && helper[l])) continue;
            if (plain) {
                for (uint32_t k = 0; k < stored; ++k) std::memcpy(texel + 4 * k, valueRows[k] + l, 4);
                continue;
            }
            for (uint32_t k = 0; k < components; ++k) value[k] = valueRows[k][l];
            simWriteTexel(m.format, value, (1u << components) - 1, texel);
            continue;
        }
        if (texel) {
            if (plain) {
                value[3] = alphaOne;
                for (uint32_t k = 0; k < plainWords; ++k) std::memcpy(value + k, texel + 4 * k, 4);
            } else {
                simReadTexel(m.format, texel, value);
            }
        }
        for (uint32_t k = 0; k < components; ++k) valueRows[k][l] = writtenRows[k & 3][l] = value[k];
    }
    return true;
}

// A source of an instruction as every lane reads it, for a read of its
// first step: a whole general register (its row; reach raised past it), or
// a value the same in every lane (a constant word, a predefined constant,
// VOID). False for any other form, which the lanes leave to the invocations.
bool laneUniformOrRow(const EuInstr& in, const SourceFields& f, const LaneFile& L, const EuGroupSetup& g,
                      uint32_t& reach, const uint32_t*& row, uint32_t& value) {
    const uint32_t address = uint32_t(in.field(f.address));
    const uint64_t scale = f.scale.width ? in.field(f.scale) : kScaleRegister;
    row = nullptr;
    value = 0;
    if (f.hp.width && in.field(f.hp)) return false;
    if (scale == kScaleRegister && address < kEuCommonRegisters) {
        row = L.r + size_t(address) * L.w;
        reach = std::max(reach, address + 1);
        return true;
    }
    if (scale == kScaleRegister) return address == kVoid;
    if (scale == kScaleConstant && address >= kPredicateBase && address <= kPredefinedLast) {
        value = kPredefined[address - kPredicateBase];
        return true;
    }
    if (scale == kScaleCb) {
        const uint32_t index = uint32_t(in.field(kConstBank) << 8 | address);
        value = index < g.constantCount ? g.constants[index] : 0;
        return true;
    }
    return false;
}

// A word that closes with a 32-bit atomic on a UAV word (REDUU) of the
// program's lone atomic (EuProgram::loneAtomic), over the lanes of pixel
// invocations: the word's other instructions first (one-word arithmetic),
// then each lane's atomic in lane order, as the invocations run alone one
// after another carry out theirs (guarded lane by lane; a helper reads the
// word and changes nothing). False, nothing done, for a word left to the
// invocations.
template <typename ClearTo>
bool laneAtomic(const EuGroupSetup& g, const EuProgram::Slot& slot, const LaneFile& L, const LaneIds& ids,
                const ClearTo& clearTo, uint32_t* scratch) {
    const uint32_t n = L.w;
    const EuInstr& in = slot.in[slot.count - 1];
    if (in.field(kGidFlag) || in.field(kUavIndexed) || in.field(kCfmt) != kCfmtUint32 ||
        in.field(kHighSrcp) >= kEuPredicates)
        return false;
    bool known;
    const uint32_t op = uint32_t(in.field(kReduOp));
    reduce(op, 0, 0, 0, known);
    if (!known) return false;
    uint32_t reach = 0;
    const uint32_t *addressRow, *dataRow, *secondRow;
    uint32_t address, data, second;
    if (!laneUniformOrRow(in, kHighSrc0, L, g, reach, addressRow, address) ||
        !laneUniformOrRow(in, kLowSrc0, L, g, reach, dataRow, data) ||
        !laneUniformOrRow(in, kLowSrc1, L, g, reach, secondRow, second))
        return false;
    // The old value goes to a general register or, through VOID, only to
    // what the instruction wrote.
    const uint32_t dst = uint32_t(in.field(kHighDst));
    if (dst < kEuCommonRegisters)
        reach = std::max(reach, dst + 1);
    else if (dst != kVoid)
        return false;
    if (!laneStepsReach(slot, 0, slot.count - 1, L, reach)) return false;
    if (!clearTo(reach)) return false;
    for (uint32_t i = 0; i + 1 < slot.count; ++i)
        if (slot.resolved[i].kind != EuResolved::Nop) laneInstruction(slot.resolved[i], L, g, scratch);
    const uint32_t slotIndex = uint32_t(in.field(kUavSlot));
    const EuBuffer b = slotIndex < g.uavCount ? g.uavs[slotIndex] : EuBuffer{};
    const uint32_t guard = uint32_t(in.field(kHighSrcp));
    const bool negated = in.field(kHighPn) != 0, guarded = guard != 0 || negated;
    const uint8_t* const guardRow = L.p + size_t(guard) * n;
    uint32_t* const dstRow = dst < kEuCommonRegisters ? L.r + size_t(dst) * n : nullptr;
    const uint8_t* const helper = ids.helper;
    for (uint32_t l = 0; l < n; ++l) {
        if (guarded && (guardRow[l] != 0) == negated) continue;
        const uint32_t at = addressRow ? addressRow[l] : address;
        uint32_t* const word =
            b.bytes && uint64_t(at) + 4 <= b.size ? reinterpret_cast<uint32_t*>(b.bytes + at) : nullptr;
        uint32_t old = 0;
        if (word) std::memcpy(&old, word, 4);
        const uint32_t next = reduce(op, old, dataRow ? dataRow[l] : data, secondRow ? secondRow[l] : second, known);
        if (word && !(helper && helper[l])) std::memcpy(word, &next, 4);
        if (dstRow) dstRow[l] = old;
        L.written[l] = old;
    }
    return true;
}

// A word of ENUM into general registers (unpredicated, or under a
// predicate the lanes test one by one) followed by instructions of the
// kinds the lanes run word by word, over the lanes: false (nothing done)
// where the word holds anything else, for the invocations to run it.
template <typename ClearTo>
bool laneEnumWord(const EuProgram::Slot& slot, const LaneFile& L, const EuGroupSetup& g, const ClearTo& clearTo,
                  uint32_t* scratch) {
    const uint32_t n = L.w;
    const EuInstr& in = slot.in[0];
    const uint32_t dst = uint32_t(in.field(kLowDst)), steps = uint32_t(in.field(kLowRepeat)) + 1;
    if (in.field(kLowDstHp) || dst + steps > kEuCommonRegisters) return false;
    uint32_t reach = dst + steps;
    if (!laneStepsReach(slot, 1, slot.count, L, reach)) return false;
    if (!clearTo(reach)) return false;
    const uint32_t guard = uint32_t(in.field(kLowSrcp));
    const bool negated = in.field(kLowPn) != 0, guarded = guard != 0 || negated;
    for (uint32_t l = 0; l < n; ++l) {
        if (guarded && (L.p[size_t(guard) * n + l] != 0) == negated) continue;
        for (uint32_t step = 0; step < steps; ++step)
            L.r[size_t(dst + step) * n + l] = L.written[(step & 3) * n + l] = 0;
    }
    for (uint32_t i = 1; i < slot.count; ++i)
        if (slot.resolved[i].kind != EuResolved::Nop) laneInstruction(slot.resolved[i], L, g, scratch);
    return true;
}

// What a word's first instructions overwrite in the lanes, kept while its
// last instruction (a sample, a private access) may still give the word back
// to the invocations as it started.
struct LaneLeadKept {
    uint32_t rows[3][4 * kQuadLanesMost];
    uint32_t written[4 * kQuadLanesMost];
    // A lead that sets predicates (a compare or move into the guard of the
    // sample after it) overwrites predicate rows, not register rows.
    uint8_t predicates[3][4 * kQuadLanesMost];
};

// The predicate rows a lead instruction that sets predicates writes: from
// its first (dst past the predicates' base), at most four.
inline uint32_t leadPredicateFirst(const EuResolved& a) { return a.dst - kPredicateBase; }
inline uint32_t leadPredicateRows(const EuResolved& a) {
    return std::min<uint32_t>({a.steps, 4u, kEuPredicates - leadPredicateFirst(a)});
}

// Runs every instruction of the slot but its last over the n lanes (at most
// three, of at most four steps), keeping what each overwrites.
void laneRunLead(const EuProgram::Slot& slot, const LaneFile& L, const EuGroupSetup& g, uint32_t n, uint32_t cleared,
                 uint32_t* scratch, LaneLeadKept& kept) {
    std::memcpy(kept.written, L.written, 4 * 4 * size_t(n));
    for (uint32_t i = 0; i + 1 < slot.count; ++i) {
        const EuResolved& a = slot.resolved[i];
        if (a.kind == EuResolved::Nop) continue;
        if (a.toPredicate) {
            std::memcpy(kept.predicates[i], L.p + size_t(leadPredicateFirst(a)) * n, size_t(leadPredicateRows(a)) * n);
        } else {
            for (uint32_t step = 0; step < 4; ++step) {
                const uint32_t* row =
                    a.toForward ? L.forward + size_t(a.dst) * n : L.r + size_t(std::min(a.dst + step, cleared - 1)) * n;
                std::memcpy(kept.rows[i] + step * n, row, 4 * n);
            }
        }
        laneInstruction(a, L, g, scratch);
    }
}

// Puts back what laneRunLead kept, last instruction first.
void laneUndoLead(const EuProgram::Slot& slot, const LaneFile& L, uint32_t n, uint32_t cleared,
                  const LaneLeadKept& kept) {
    for (uint32_t i = slot.count - 1; i-- > 0;) {
        const EuResolved& a = slot.resolved[i];
        if (a.kind == EuResolved::Nop) continue;
        if (a.toPredicate) {
            std::memcpy(L.p + size_t(leadPredicateFirst(a)) * n, kept.predicates[i], size_t(leadPredicateRows(a)) * n);
            continue;
        }
        for (uint32_t step = 4; step-- > 0;) {
            uint32_t* row =
                a.toForward ? L.forward + size_t(a.dst) * n : L.r + size_t(std::min(a.dst + step, cleared - 1)) * n;
            std::memcpy(row, kept.rows[i] + step * n, 4 * n);
        }
    }
    std::memcpy(L.written, kept.written, 4 * 4 * size_t(n));
}

// Whether the words a forward fast branch (at pc) skips are an idle run of
// flattened code: each of their instructions runs only where the branch's
// predicate holds as `runsWhere` (set to it). A lane whose guard is off there
// leaves every one of them undone, in the lanes as in the general path, and
// none can turn its guard on: lanes that part at the branch may all go on
// through the run where each that would jump has its guard off, which gives
// what the jump gives.
bool laneIdleRun(const EuProgram& program, uint32_t pc, const EuProgram::Slot& slot, uint32_t limit, bool& runsWhere) {
    if (slot.fast != EuProgram::Slot::Fast::PBranch || slot.count != 1 || slot.a != 0 || slot.isSigned ||
        slot.b <= kPredicateBase || slot.b >= kPredicateBase + kEuPredicates || slot.imm < 2 ||
        int64_t(pc) + slot.imm > int64_t(limit))
        return false;
    const uint32_t predicate = slot.b - kPredicateBase, target = pc + uint32_t(slot.imm);
    bool known = false;
    for (uint32_t w = pc + 1; w < target; ++w) {
        const EuProgram::Slot& skipped = program.at(w);
        if (skipped.end || skipped.refusal || skipped.count == 0) return false;
        for (uint32_t i = 0; i < skipped.count; ++i) {
            const EuResolved& a = skipped.resolved[i];
            if (skipped.op[i] == Op::Nop) continue;
            if (a.kind == EuResolved::None || a.predicate != predicate) return false;
            // Guarded by the predicate as set: it runs where it is set.
            const bool where = !a.predicateNegated;
            if (known && where != runsWhere) return false;
            runsWhere = where;
            known = true;
        }
    }
    return known;
}

// A word of lane exchanges (DEALI within a quad, MOVLN from a quad's lane,
// none guarded, each from whole general registers into them) and one-word
// arithmetic that writes no predicate, over the lanes of whole quads, in the
// word's order: an exchange has every lane read what its source lane's
// registers hold (all four of a quad are at the word, as the quad's
// invocations all wait there), then each lane write what it read. False,
// nothing done, for another word; exchanges counts the word's exchanges
// (each is a wait and a rerun for the invocations).
bool laneExchangeWord(const EuProgram::Slot& slot, const LaneFile& L, const EuGroupSetup& g, uint32_t cleared,
                      uint32_t* scratch, uint32_t& exchanges) {
    const uint32_t n = L.w;
    if (n % 4 != 0 || slot.count == 0 || slot.count > 3) return false;
    exchanges = 0;
    for (uint32_t i = 0; i < slot.count; ++i) {
        const EuInstr& in = slot.in[i];
        if (slot.op[i] != Op::LaneExchange) {
            const EuResolved& a = slot.resolved[i];
            const bool oneWord = euStepKindIndex(a.kind) < kEuStepKinds;
            if (a.kind != EuResolved::Nop &&
                (!oneWord || a.toPredicate || (a.toForward ? L.forward == nullptr : a.dst + a.steps > cleared)))
                return false;
            continue;
        }
        if (in.opcode != kRowDEALI && in.opcode != kRowMOVLN) return false;
        if (in.opcode == kRowDEALI ? (in.field(kQuadSelection) & 3) != 0 : in.field(kLane6) > 3) return false;
        const uint64_t steps = in.field(kLowRepeat) + 1, src = in.field(kLowSrc0.address), dst = in.field(kLowDst);
        // Into a forwarding register (SFWDD for the word's next instruction,
        // or VOID): the lanes keep the ones the code writes.
        const bool forward = dst >= kForwardBase && dst < kForwardBase + 8;
        if (in.field(kLowSrcp) || in.field(kLowPn) || !plainSource(in, kLowSrc0) || in.field(kLowDstHp) || steps > 4 ||
            src + steps > cleared || (forward ? dst != kVoid && !L.forward : dst + steps > cleared))
            return false;
        ++exchanges;
    }
    if (exchanges == 0) return false;
    for (uint32_t i = 0; i < slot.count; ++i) {
        const EuInstr& in = slot.in[i];
        if (slot.op[i] != Op::LaneExchange) {
            if (slot.resolved[i].kind != EuResolved::Nop) laneInstruction(slot.resolved[i], L, g, scratch);
            continue;
        }
        const uint32_t steps = uint32_t(in.field(kLowRepeat)) + 1, src = uint32_t(in.field(kLowSrc0.address)),
                       dst = uint32_t(in.field(kLowDst));
        uint32_t from[kQuadLanesMost];
        for (uint32_t l = 0; l < n; ++l) {
            const uint32_t lane = in.opcode == kRowDEALI ? uint32_t(in.field(kLaneSwizzle) >> (2 * (l & 3))) & 3
                                                         : uint32_t(in.field(kLane6));
            from[l] = (l & ~3u) + lane;
        }
        uint32_t values[4][kQuadLanesMost];
        for (uint32_t step = 0; step < steps; ++step)
            for (uint32_t l = 0; l < n; ++l) values[step][l] = L.r[size_t(src + step) * n + from[l]];
        // A forwarding register does not advance with the repeat: it keeps
        // the last step, each step going to the next instruction's same step.
        const bool forward = dst >= kForwardBase && dst < kForwardBase + 8;
        uint32_t* const kept = !forward ? nullptr : dst == kVoid ? nullptr : L.forward + size_t(dst - kForwardBase) * n;
        for (uint32_t step = 0; step < steps; ++step)
            for (uint32_t l = 0; l < n; ++l) {
                L.written[size_t(step) * n + l] = values[step][l];
                if (!forward)
                    L.r[size_t(dst + step) * n + l] = values[step][l];
                else if (kept)
                    kept[l] = values[step][l];
            }
    }
    return true;
}

// A word of one instruction (one-word arithmetic that writes no predicate)
// and a B on its result or on a register or predicate (a compare and the
// branch on its outcome), over the lanes: true, next the word the lanes go
// on at, where every lane takes the branch the same way, as the general path
// takes it in each invocation (under its own guard, after the first
// instruction ran); false, the lanes as the word found them, where they part,
// the branch leaves the code or the word holds another form.
template <typename ClearTo>
bool laneResultBranch(const EuGroupSetup& g, const EuProgram::Slot& slot, const LaneFile& L, uint32_t pc,
                      const ClearTo& clearTo, uint32_t& cleared, uint32_t* scratch, bool pixels, uint32_t& next) {
    const uint32_t n = L.w;
    // What the first instruction overwrites is kept for at most a quad set's
    // lanes (LaneLeadKept): a compute group's wider lanes take the general
    // path here.
    if (n > (pixels ? kQuadLanesMost : kOtherLanesKept)) return false;
    const EuResolved& a = slot.resolved[0];
    const EuInstr& in = slot.in[1];
    const uint64_t c = in.field(kHighSrc0.address);
    const uint32_t guard = uint32_t(in.field(kHighSrcp));
    // A predefined constant is the same in every lane (the back end's
    // unconditional jump after the word's one instruction).
    bool constantHolds = false;
    const bool onConstant = predefinedCondition(in, constantHolds);
    if ((in.field(kHighSrc0.scale) != kScaleRegister && !onConstant) || in.field(kHighSrc0.hp) ||
        (in.field(kHighSrc0.da) && !onConstant) || guard >= kEuPredicates)
        return false;
    const bool onRegister = !onConstant && c < kEuCommonRegisters;
    const bool onResult = !onConstant && (c == kSharedForward || c == kInternalForward);
    const bool onPredicate = !onConstant && c >= kPredicateBase && c < kPredicateBase + kEuPredicates;
    if (!onRegister && !onResult && !onPredicate && !onConstant && c != kVoid) return false;
    if (!clearTo(std::max<uint32_t>(slot.registers, onRegister ? uint32_t(c) + 1 : 0))) return false;
    const bool oneWord = euStepKindIndex(a.kind) < kEuStepKinds;
    if (a.kind != EuResolved::Nop &&
        (!oneWord || a.toPredicate || a.steps > 4 || (a.toForward ? L.forward == nullptr : a.dst + a.steps > cleared)))
        return false;
    LaneLeadKept kept;
    laneRunLead(slot, L, g, n, cleared, scratch, kept);
    // VOID always holds; P0 is the predicate that always holds, then
    // complemented as any condition is. Inside the word SFWDD, as IFWD, is
    // what the first instruction wrote.
    const uint32_t* const value = onRegister ? L.r + size_t(c) * n : onResult ? L.written : nullptr;
    const uint8_t* const flag = onPredicate && c != kPredicateBase ? L.p + size_t(c - kPredicateBase) * n : nullptr;
    const bool negate = in.field(kNeg76) != 0, guardNegated = in.field(kHighPn) != 0;
    const bool guarded = guard != 0 || guardNegated;
    const uint32_t holding = onConstant && !constantHolds
                                 ? 0
                                 : lanesHolding(n, guarded ? L.p + size_t(guard) * n : nullptr, guardNegated,
                                                c != kVoid && !onConstant, value, flag, negate);
    const int64_t target = int64_t(pc) + signExtend(in.field(kBranchImm), 17);
    if ((holding != 0 && holding != n) || (holding == n && (target < 0 || target > int64_t(g.codeWords)))) {
        laneUndoLead(slot, L, n, cleared, kept);
        return false;
    }
    next = holding == n ? uint32_t(target) : pc + 1;
    return true;
}

// What lane l's output write takes from its plain source at a step: a
// register row, a constant word (0 past the stage's constants), a predicate
// as 0 or 1, a held register, the word's forwarded result or an immediate.
inline uint32_t laneOutputValue(const EuOperand& o, uint32_t step, uint32_t l, const LaneFile& L,
                                const EuGroupSetup& g) {
    const uint32_t n = L.w;
    switch (o.kind) {
    case EuOperand::Register: return L.r[(o.index + step) * n + l];
    case EuOperand::Constant: {
        const uint64_t index = uint64_t(o.index) + step;
        return index < g.constantCount ? g.constants[index] : 0;
    }
    case EuOperand::Predicate: return L.p[o.index * n + l] ? 1u : 0u;
    case EuOperand::Held: return L.r[o.index * n + l];
    case EuOperand::Forwarded: return L.written[(step & 3) * n + l];
    default: return o.index;
    }
}

// The passes of a lane loop (EuProgram::LaneLoop) from its head, over FW
// lanes of whole quads, its steps' fields and rows found once: each action
// as laneActionWords runs it, each vote and private access as runLanes
// does. It stops where the loop is left (pc the word after it, or a vote's
// target), before a pass the budget may not cover (pc its head), and at a
// step that cannot run here (pc its word, the steps before it done): the
// run loop takes that word up as it stands. The passes it ran whole.
template <uint32_t FW>
uint32_t laneLoopPasses(const EuProgram& program, const EuProgram::LaneLoop& loop, const LaneFile& L,
                        const EuGroupSetup& g, const LaneIds& ids, const LanePrivate* privates, uint64_t& budget,
                        uint32_t& pc) {
    using Action = EuProgram::Action;
    using Step = EuProgram::LaneLoopStep;
    struct Bound {
        Step::Kind kind;
        uint32_t word, charge;
        const Action* a;
        LaneAction<FW> code;
        const uint8_t* guard;  // an action's guard row, null where it has none
        uint8_t skip;
        uint32_t logic;  // the predicate logic's code, 0: none
        uint32_t target, next;
        LaneVoteRows vote;
        LanePrivateForm access;
    };
    const uint64_t most = uint64_t(loop.words + loop.votes) * FW;
    pc = loop.head;
    if (budget < most) return 0;
    Bound steps[EuProgram::kLaneLoopStepsMost];
    const EuProgram::LaneLoopStep* const from = program.laneLoopSteps() + loop.first;
    const Action* const actions = program.actions();
    const uint32_t* const values = program.values();
    for (uint32_t i = 0; i < loop.count; ++i) {
        Bound& b = steps[i];
        const Step& s = from[i];
        b.kind = s.kind;
        b.word = s.word;
        b.charge = s.charge;
        b.target = s.target;
        b.next = s.next;
        b.a = nullptr;
        b.code = nullptr;
        b.guard = nullptr;
        b.skip = 0;
        b.logic = 0;
        const EuProgram::Slot& slot = program.decodedSlots()[s.word];
        if (s.kind == Step::kVote) b.vote = laneVoteRowsOf(slot, L, FW);
        if (s.kind == Step::kPrivate) b.access = lanePrivateFormOf(slot);
        if (s.kind != Step::kAction) continue;
        const Action& a = actions[s.action];
        uint32_t code = a.code;
        if (code >= Action::kGuarded) code -= Action::kGuarded;
        b.a = &a;
        if (a.guard != EuProgram::kNoGuard) b.guard = L.p + size_t(a.guard) * FW;
        b.skip = a.skip;
        if (code > Action::kProduct) {
            b.logic = code;
            code = a.alone;
        }
        b.code = kLaneActions<FW>[code];
    }
    const uint32_t quadsAll = (FW >= 32 ? ~0u : (1u << (FW & ~3u)) - 1) & kLaneQuadFirsts;
    for (uint32_t passes = 0;; ++passes) {
        pc = loop.head;
        if (budget < most) return passes;
        for (uint32_t i = 0; i < loop.count; ++i) {
            const Bound& b = steps[i];
            if (b.kind == Step::kAction) {
                // An action whose guard holds in no lane is passed by.
                if (b.guard && laneGuardsOff<FW>(b.guard, b.skip)) continue;
#if defined(__SSE2__)
                if (b.logic && lanePredicateLogic<FW>(*b.a, b.logic, L)) continue;
#endif
                b.code(*b.a, L, g, values);
                continue;
            }
            if (b.kind == Step::kRun) {
                budget -= uint64_t(b.charge) * FW;
                continue;
            }
            if (b.kind == Step::kPrivate) {
                LanePrivateAccess access;
                if (!lanePrivatePlace(b.access, L, FW, *privates, access)) {
                    pc = b.word;
                    return passes;
                }
                lanePrivateMove(access, L, FW, *privates);
                budget -= FW;
                continue;
            }
            const uint32_t entryAll = laneBytesMask(L.p + size_t(kEuEntryPredicate) * FW, FW);
            const uint32_t helpersAll = ids.helper ? laneBytesMask(ids.helper, FW) : 0u;
            if (ids.helper && laneQuadsAny(entryAll | helpersAll) != quadsAll) {
                pc = b.word;
                return passes;
            }
            const LaneVoteAnswers voted = laneQuadAnswers(b.vote, FW, entryAll, helpersAll);
            const uint64_t charge =
                FW + 4 * uint64_t(laneBitCount(voted.whole & 0xFFFFu) + laneBitCount(voted.whole >> 16));
            // Quads that answer apart go to the run loop, which may take
            // them through an idle run.
            if (voted.apart || budget < charge || (voted.answers != 0 && voted.answers != quadsAll)) {
                pc = b.word;
                return passes;
            }
            budget -= charge;
            if (voted.answers != 0) {
                if (b.target == loop.head) break;
                if (b.next == EuProgram::kNoStep) {
                    pc = b.target;
                    return passes;
                }
                // (The loop's own ++i goes on at the step itself.)
                i = b.next - 1;
                continue;
            }
            if (b.word == loop.tail) {
                pc = loop.tail + 1;
                return passes + 1;
            }
        }
    }
}

// Runs n invocations together from lanes.pc on, word by word over all of
// them, as long as they stay together: straight runs, the fast branches all
// of them take the same way, barriers (all of them reach it at once), typed
// loads and stores closing their words (laneTyped), and for pixel
// invocations (`pixels`, one a lane, or null) their colour and alpha emits. True when they ended so (lanes.pc past the closing word);
// false where they part or a word needs the general path (or the budget
// does not cover the next run over all of them): `lanes` then holds each
// invocation as it stands, at lanes.pc. The order of their memory
// operations is the chip's: an instruction's accesses in lane order, before
// the next instruction's, for the lanes of several quads as for one.
bool runLanes(const EuGroupSetup& g, uint32_t n, uint64_t& budget, GroupLanes& lanes, const LaneIds& ids,
              EuPixelOutputs* const* pixels, const LanePrivate* privates = nullptr) {
    using Fast = EuProgram::Slot::Fast;
    const EuProgram& program = *g.program;
    const uint32_t limit = std::min(g.codeWords, program.codeWords);
    const LaneFile L{lanes.r, lanes.p, lanes.written, n, lanes.forward};
    // The lanes run the words' actions where they are made (a program whose
    // work is spread over threads has them made before).
    if (program.actionWordsMade() < program.decodedWords()) program.actionsTo(program.decodedWords());
    uint32_t pc = lanes.pc, cleared = lanes.cleared;
    // False past the lanes' ceiling: the word is left to the invocations.
    const auto clearTo = [&](uint32_t registers) {
        if (registers <= cleared) return true;
        if (registers > lanes.ceiling) return false;
        std::memset(L.r + size_t(cleared) * n, 0, 4 * size_t(registers - cleared) * n);
        cleared = registers;
        return true;
    };
    // Lanes that part at a jump over an idle run (laneIdleRun, the jump at
    // pc) go through it together where it is one run of words the lanes
    // carry out whole next: those that would jump are given back what they
    // pay for its words, which the jump does not cost them.
    const auto throughIdleRun = [&](const EuProgram::Slot& slot, uint64_t charge, uint32_t jumpers) {
        const uint32_t skipped = uint32_t(slot.imm) - 1;
        const EuProgram::Run& next = program.runAt(pc + 1);
        if (next.words < skipped || (g.geometry && next.computeIds) || (!lanes.forward && program.writesForward()) ||
            budget < charge + uint64_t(next.words) * n || !clearTo(next.registers))
            return false;
        budget += uint64_t(jumpers) * skipped;
        return true;
    };
    // A loop that handed a step back before it ran a pass whole (quads that
    // answer apart at its votes) a few times over goes word by word from
    // then on, rather than find its steps' rows again at every pass.
    uint32_t loopRefused = ~0u, loopShort = 0;
    for (;;) {
        if (pc >= limit) break;
        if (const EuProgram::LaneLoop* loop = pc != loopRefused ? program.laneLoopAt(pc) : nullptr) {
            // A loop of whole quads that every lane can run from here: its
            // passes as one list of steps (a word it cannot run comes back
            // here as it stands).
            if (pixels && g.quadSampling && !g.geometry && n % 4 == 0 && n >= 4 && n <= 32 &&
                (lanes.forward || !program.writesForward()) && loop->tail < limit && loop->registers <= cleared &&
                (privates || !loop->privates) && loop->farthest <= g.codeWords) {
                const uint32_t was = pc;
                const uint64_t left = budget;
                uint32_t passes = 0;
                switch (n) {
                case 4: passes = laneLoopPasses<4>(program, *loop, L, g, ids, privates, budget, pc); break;
                case 8: passes = laneLoopPasses<8>(program, *loop, L, g, ids, privates, budget, pc); break;
                case 12: passes = laneLoopPasses<12>(program, *loop, L, g, ids, privates, budget, pc); break;
                case 16: passes = laneLoopPasses<16>(program, *loop, L, g, ids, privates, budget, pc); break;
                case 20: passes = laneLoopPasses<20>(program, *loop, L, g, ids, privates, budget, pc); break;
                case 24: passes = laneLoopPasses<24>(program, *loop, L, g, ids, privates, budget, pc); break;
                case 28: passes = laneLoopPasses<28>(program, *loop, L, g, ids, privates, budget, pc); break;
                default: passes = laneLoopPasses<32>(program, *loop, L, g, ids, privates, budget, pc); break;
                }
                if (passes == 0 && pc > loop->head && pc <= loop->tail && ++loopShort == 4) loopRefused = loop->head;
                if (pc != was || budget != left) continue;
            }
        }
        const EuProgram::Slot& slot = program.at(pc);
        if (slot.end || (!lanes.forward && program.writesForward())) break;
        const EuProgram::Run& run = program.runAt(pc);
        // A stage's system value load closing the word here goes through
        // its stage below, word by word; the run after it is the lanes' again.
        const bool stageValueHere =
            g.geometry && run.computeIds && slot.count && slot.resolved[slot.count - 1].kind == EuResolved::Sgv;
        if (run.words && !stageValueHere) {
            if (budget < uint64_t(run.words) * n || !clearTo(run.registers) || (g.geometry && run.computeIds)) break;
            // The lanes of one to eight quads run in loops of a fixed width
            // (fewer than eight: the last of a primitive's quads).
            const EuProgram::Slot* const decoded = program.decodedSlots() + pc;
            switch (n) {
            case 4: laneActionWords<4>(program, pc, &run, decoded, run.words, L, g, ids, lanes.scratch); break;
            case 8: laneActionWords<8>(program, pc, &run, decoded, run.words, L, g, ids, lanes.scratch); break;
            case 12: laneActionWords<12>(program, pc, &run, decoded, run.words, L, g, ids, lanes.scratch); break;
            case 16: laneActionWords<16>(program, pc, &run, decoded, run.words, L, g, ids, lanes.scratch); break;
            case 20: laneActionWords<20>(program, pc, &run, decoded, run.words, L, g, ids, lanes.scratch); break;
            case 24: laneActionWords<24>(program, pc, &run, decoded, run.words, L, g, ids, lanes.scratch); break;
            case 28: laneActionWords<28>(program, pc, &run, decoded, run.words, L, g, ids, lanes.scratch); break;
            case 32: laneActionWords<32>(program, pc, &run, decoded, run.words, L, g, ids, lanes.scratch); break;
            default: laneWords<0>(&run, decoded, run.words, L, g, ids, lanes.scratch); break;
            }
            budget -= uint64_t(run.words) * n;
            pc += run.words;
            continue;
        }
        // (The word's operation first: it lies in the slot's first cache
        // line, its resolved form lines further on.)
        if (pixels && !slot.refusal && slot.count && slot.op[slot.count - 1] == Op::Sample &&
            slot.resolved[slot.count - 1].kind == EuResolved::Sample) {
            // A quad's sample, all four lanes at it, closing its word (the
            // word's other instructions, one-word arithmetic, run first; a
            // predicate they set may be the sample's guard, read after
            // them as the general path issues them). Each lane's request goes with the
            // differences to its neighbours in x and y, asked in lane
            // order, as the quad's invocations are given theirs when they
            // wait at it one by one; then the word's rerun writes the
            // results. The word counts twice, as there (issued, then rerun).
            const EuResolved& f = slot.resolved[slot.count - 1];
            if (n % 4 != 0 || n > kQuadLanesMost || slot.count > 4 || !g.quadSampling || !g.textures ||
                budget < 2 * uint64_t(n) || f.cmp > 12 || f.steps > 4 || !clearTo(slot.registers) ||
                f.src[0].index + f.cmp > cleared || f.dst + f.steps > cleared)
                break;
            bool runs = true, setsPredicates = false;
            for (uint32_t i = 0; i + 1 < slot.count; ++i) {
                const EuResolved& a = slot.resolved[i];
                const bool oneWord = euStepKindIndex(a.kind) < kEuStepKinds;
                runs = runs && (a.kind == EuResolved::Nop ||
                                (oneWord && a.steps <= 4 &&
                                 (a.toPredicate || (a.toForward ? L.forward != nullptr : a.dst + a.steps <= cleared))));
                setsPredicates = setsPredicates || (a.kind != EuResolved::Nop && a.toPredicate);
            }
            if (!runs) break;
            const auto lanesOutside = [&] {
                uint32_t outside = 0;
                if (f.predicate || f.predicateNegated)
                    for (uint32_t l = 0; l < n; ++l)
                        outside += L.p[f.predicate * n + l] == (f.predicateNegated ? 1 : 0);
                return outside;
            };
            // What the word's first instructions overwrite, kept in case the
            // sample is refused and the invocations run the word instead.
            LaneLeadKept kept;
            // A guard the word's first instructions may set is read once
            // they ran; one they leave alone is read before, so that lanes
            // that would part give the word back untouched.
            uint32_t outside = 0;
            if (setsPredicates) {
                laneRunLead(slot, L, g, n, cleared, lanes.scratch, kept);
                outside = lanesOutside();
                if (outside != 0 && outside != n) {
                    laneUndoLead(slot, L, n, cleared, kept);
                    break;
                }
            } else {
                outside = lanesOutside();
                if (outside != 0 && outside != n) break;
            }
            if (outside == n) {
                // A sample no lane's guard lets through (one of the back
                // end's samples of a chosen texture of an array, one its
                // own word's compare turned off) is no sample: the word's
                // other instructions alone, counted once, as the
                // invocations run it.
                if (!setsPredicates)
                    for (uint32_t i = 0; i + 1 < slot.count; ++i)
                        if (slot.resolved[i].kind != EuResolved::Nop)
                            laneInstruction(slot.resolved[i], L, g, lanes.scratch);
                budget -= n;
                ++pc;
                continue;
            }
            if (!setsPredicates) laneRunLead(slot, L, g, n, cleared, lanes.scratch, kept);
            EuSampleRequest shape;
            sampleRequestOf(f, shape);
            uint32_t results[kQuadLanesMost][4];
            std::string why;
            const bool given = g.textures->sampleLanes(shape, L.r + size_t(f.src[0].index) * n, n, results, why);
            if (!given) {
                // A sample the unit refuses is left to the invocations, which
                // stop with its message: the lanes go back to where the word
                // started.
                laneUndoLead(slot, L, n, cleared, kept);
                break;
            }
            // Row by row, the form read once (a store into the rows could
            // be one into the form for all the compiler knows).
            const uint32_t steps = f.steps, dst = f.dst;
#if defined(__SSE2__)
            if (steps == 4) {
                // Four lanes' results at a time turned into the four rows
                // (moves of bits only: a NaN keeps its payload).
                float* const rows[4] = {reinterpret_cast<float*>(L.r + size_t(dst) * n),
                                        reinterpret_cast<float*>(L.r + size_t(dst + 1) * n),
                                        reinterpret_cast<float*>(L.r + size_t(dst + 2) * n),
                                        reinterpret_cast<float*>(L.r + size_t(dst + 3) * n)};
                float* const written = reinterpret_cast<float*>(L.written);
                for (uint32_t l = 0; l < n; l += 4) {
                    __m128 c0 = _mm_loadu_ps(reinterpret_cast<const float*>(results[l]));
                    __m128 c1 = _mm_loadu_ps(reinterpret_cast<const float*>(results[l + 1]));
                    __m128 c2 = _mm_loadu_ps(reinterpret_cast<const float*>(results[l + 2]));
                    __m128 c3 = _mm_loadu_ps(reinterpret_cast<const float*>(results[l + 3]));
                    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
                    const __m128 row[4] = {c0, c1, c2, c3};
                    for (uint32_t k = 0; k < 4; ++k) {
                        _mm_storeu_ps(rows[k] + l, row[k]);
                        _mm_storeu_ps(written + size_t(k) * n + l, row[k]);
                    }
                }
                budget -= 2 * uint64_t(n);
                ++pc;
                continue;
            }
#endif
            for (uint32_t k = 0; k < 4; ++k) {
                uint32_t* const written = L.written + size_t(k) * n;
                if (k >= steps) {
                    std::memset(written, 0, 4 * size_t(n));
                    continue;
                }
                uint32_t* const row = L.r + size_t(dst + k) * n;
                for (uint32_t l = 0; l < n; ++l) written[l] = row[l] = results[l][k];
            }
            budget -= 2 * uint64_t(n);
            ++pc;
            continue;
        }
        if (budget < n || slot.refusal || slot.count == 0) break;
        if (slot.closesTyped) {
            // No other form below closes with a typed access: the commonest
            // word of a loop over an image is tested first.
            if (!laneTyped(g, slot, L, ids, clearTo, lanes.scratch)) break;
            budget -= n;
            ++pc;
            continue;
        }
        if (slot.closesAtomic && pixels && program.loneAtomic() == pc) {
            // Each pixel's atomic, the only thing of it other invocations
            // see, in the order its invocation would run alone.
            if (!laneAtomic(g, slot, L, ids, clearTo, lanes.scratch)) break;
            budget -= n;
            ++pc;
            continue;
        }
        if (slot.nothing) {
            // NOP, CHECK, GM_FLUSH: memory is the lanes' one memory, seen in
            // the order the words reach it.
            budget -= n;
            ++pc;
            continue;
        }
        if (privates && slot.count == 1 && (slot.op[0] == Op::PmRd || slot.op[0] == Op::PmWr) &&
            EuProgram::privateForm(slot.in[0], slot.op[0])) {
            // Private memory: each lane's own, so the lanes' order of
            // accesses is no one's to see.
            const EuInstr& in = slot.in[0];
            const uint32_t reach =
                std::max<uint32_t>(uint32_t(in.field(kHighDst) + in.field(kChannels) + 1),
                                   in.field(kImmFlag) ? 0u : uint32_t(in.field(kHighSrc0.address)) + 1);
            if (!clearTo(reach) || !lanePrivateWord(slot, L, n, *privates)) break;
            budget -= n;
            ++pc;
            continue;
        }
        if (privates && slot.count > 1 && slot.count <= 3 && !slot.refusal &&
            (slot.op[slot.count - 1] == Op::PmRd || slot.op[slot.count - 1] == Op::PmWr) &&
            EuProgram::privateForm(slot.in[slot.count - 1], slot.op[slot.count - 1])) {
            // The same closing a word (a store of the value the move before
            // it gives): the word's other instructions, one-word arithmetic
            // that writes no predicate, run first as the general path issues
            // them; an access outside a lane's share gives the word back to
            // the invocations as it started.
            const EuInstr& in = slot.in[slot.count - 1];
            const uint32_t reach = std::max<uint32_t>(
                {uint32_t(in.field(kHighDst) + in.field(kChannels) + 1),
                 in.field(kImmFlag) ? 0u : uint32_t(in.field(kHighSrc0.address)) + 1, slot.registers});
            if (!clearTo(reach)) break;
            bool runs = true;
            for (uint32_t i = 0; runs && i + 1 < slot.count; ++i) {
                const EuResolved& a = slot.resolved[i];
                const bool oneWord = euStepKindIndex(a.kind) < kEuStepKinds;
                runs = a.kind == EuResolved::Nop || (oneWord && !a.toPredicate && a.steps <= 4 &&
                                                     (a.toForward ? L.forward != nullptr : a.dst + a.steps <= cleared));
            }
            if (!runs) break;
            // Where the word's other instructions leave the access's address
            // as it is (an immediate, or a register none of them writes),
            // whether every lane's access falls inside its share is known
            // before they run: nothing is kept to be put back.
            const uint32_t address = uint32_t(in.field(kHighSrc0.address));
            bool addressKept = true;
            for (uint32_t i = 0; addressKept && !in.field(kImmFlag) && i + 1 < slot.count; ++i) {
                const EuResolved& a = slot.resolved[i];
                addressKept = a.kind == EuResolved::Nop || a.toForward || address < a.dst || address >= a.dst + a.steps;
            }
            if (addressKept) {
                LanePrivateAccess access;
                if (!lanePrivatePlace(slot, L, n, *privates, access)) break;
                for (uint32_t i = 0; i + 1 < slot.count; ++i)
                    if (slot.resolved[i].kind != EuResolved::Nop)
                        laneInstruction(slot.resolved[i], L, g, lanes.scratch);
                lanePrivateMove(access, L, n, *privates);
                budget -= n;
                ++pc;
                continue;
            }
            LaneLeadKept kept;
            laneRunLead(slot, L, g, n, cleared, lanes.scratch, kept);
            if (!lanePrivateWord(slot, L, n, *privates)) {
                laneUndoLead(slot, L, n, cleared, kept);
                break;
            }
            budget -= n;
            ++pc;
            continue;
        }
        if (!pixels && !g.geometry && slot.count <= 3 && slot.op[0] == Op::Enum &&
            slot.resolved[0].kind == EuResolved::None) {
            // A compute invocation's place in its thread, 0 (a thread is one
            // lane), then the word's other instructions as the lanes run
            // them: the id the code builds from it stays in the lanes.
            if (!laneEnumWord(slot, L, g, clearTo, lanes.scratch)) break;
            budget -= n;
            ++pc;
            continue;
        }
        if (pixels && g.quadSampling &&
            (slot.op[0] == Op::LaneExchange || (slot.count > 1 && slot.op[1] == Op::LaneExchange))) {
            // The quad's lane exchanges, each lane reading its source lane
            // at once; the word counts once and once again for each
            // exchange, as for the invocations that wait at each.
            uint32_t exchanges = 0;
            if (!clearTo(slot.registers) || budget < uint64_t(n) * (slot.count + 1) ||
                !laneExchangeWord(slot, L, g, cleared, lanes.scratch, exchanges))
                break;
            budget -= uint64_t(n) * (exchanges + 1);
            ++pc;
            continue;
        }
        if (slot.count == 2 && slot.op[1] == Op::Branch && slot.in[1].opcode == kRowB) {
            uint32_t next = 0;
            if (!laneResultBranch(g, slot, L, pc, clearTo, cleared, lanes.scratch, pixels != nullptr, next)) break;
            budget -= n;
            pc = next;
            continue;
        }
        if (slot.count == 1 && (slot.fast == Fast::Branch || slot.fast == Fast::PBranch)) {
            if (!clearTo(slot.registers)) break;
            // A quad whose pixels the code killed, all four, has no say in
            // a vote (euResolveLaneExchanges): the lanes agreeing is not the
            // vote's outcome there.
            const bool vote = pixels && n <= 32 && (slot.in[0].opcode == kRowIFANY || slot.in[0].opcode == kRowIFALL);
            // Each whole quad's first lane.
            const uint32_t quadsAll = (n >= 32 ? ~0u : (1u << (n & ~3u)) - 1) & kLaneQuadFirsts;
            // The rows every quad's vote reads, found once as masks: the
            // pixels' entry row and their helpers'.
            const uint32_t entryAll = vote ? laneBytesMask(L.p + size_t(kEuEntryPredicate) * n, n) : 0u;
            const uint32_t helpersAll = vote && ids.helper ? laneBytesMask(ids.helper, n) : 0u;
            if (vote && ids.helper && laneQuadsAny(entryAll | helpersAll) != quadsAll) break;
            bool taken = true;
            // A vote counts twice for each invocation that waits at it
            // (issued, then rerun with the quad's answer).
            uint64_t charge = n;
            if (pixels && g.quadSampling && n % 4 == 0 && n <= 32 &&
                (slot.in[0].opcode == kRowIFANY || slot.in[0].opcode == kRowIFALL)) {
                // A quad's vote, as euResolveLaneExchanges resolves it: each
                // quad's four lanes take the quad's answer, so they never
                // part at it. A quad whose lanes' guard differs leaves it to
                // the invocations (those outside the guard have no say); the
                // lanes go on together where every quad answers alike.
                const LaneVoteAnswers voted = laneQuadAnswers(laneVoteRowsOf(slot, L, n), n, entryAll, helpersAll);
                const uint32_t whole = voted.whole, answers = voted.answers;
                const bool apart = voted.apart;
                charge += 4 * uint64_t(laneBitCount(whole & 0xFFFFu) + laneBitCount(whole >> 16));
                const bool mixed = answers != 0 && answers != quadsAll;
                int answer = answers != 0;
                if (apart || budget < charge || (mixed && n > kQuadLanesMost)) break;
                if (mixed) {
                    // Quads that answer apart: all go through an idle run
                    // where every lane of the quads that would jump, helpers
                    // and killed pixels among them, has its guard off there.
                    bool runsWhere = false;
                    if (!laneIdleRun(program, pc, slot, limit, runsWhere)) break;
                    const uint8_t* const guard = L.p + size_t(slot.b - kPredicateBase) * n;
                    bool off = true;
                    uint32_t jumpers = 0;
                    for (uint32_t l = 0; l < n && off; ++l) {
                        const bool jumps = (answers >> (l & ~3u)) & 1;
                        off = !jumps || (guard[l] != 0) != runsWhere;
                        jumpers += jumps ? 1 : 0;
                    }
                    if (!off || !throughIdleRun(slot, charge, jumpers)) break;
                    answer = 0;
                }
                taken = answer == 1;
            } else if (slot.fast == Fast::PBranch) {
                // Under a predicate, or on a predicate's condition: the lanes
                // go on together where each takes it as fastBranchTaken
                // would, all of them the same way.
                const bool guarded = !(slot.a == 0 && !slot.isSigned);
                const uint8_t* const guard = L.p + size_t(slot.a) * n;
                const uint32_t* const reg = slot.b < kEuCommonRegisters ? L.r + size_t(slot.b) * n : nullptr;
                const uint8_t* const pred = slot.b != kVoid && !reg && slot.b != kPredicateBase
                                                ? L.p + size_t(slot.b - kPredicateBase) * n
                                                : nullptr;
                uint32_t holding =
                    lanesHolding(n, guarded ? guard : nullptr, slot.isSigned, slot.b != kVoid, reg, pred, slot.negate);
                if (holding != 0 && holding != n) {
                    // Lanes that would jump hold the branch's condition;
                    // they go through an idle run where it leaves their
                    // guard off.
                    bool runsWhere = false;
                    if (guarded || slot.b == kVoid || reg || !pred ||
                        !laneIdleRun(program, pc, slot, limit, runsWhere) || runsWhere != slot.negate ||
                        !throughIdleRun(slot, charge, holding))
                        break;
                    holding = 0;
                }
                taken = holding == n;
            } else if (slot.b != kVoid) {
                const uint32_t holding =
                    lanesHolding(n, nullptr, false, true, L.r + size_t(slot.b) * n, nullptr, slot.negate);
                if (holding != 0 && holding != n) break;
                taken = holding == n;
            }
            if (taken) {
                const int64_t target = int64_t(pc) + slot.imm;
                if (target < 0 || target > int64_t(g.codeWords)) break;  // the general path stops it
                pc = uint32_t(target);
            } else {
                ++pc;
            }
            budget -= charge;
            continue;
        }
        if (slot.count == 1 && slot.op[0] == Op::Sync && !pixels && !lanes.part) {
            // Every invocation of the group is at the barrier: it lets them
            // go on together, each starting afresh past it as one that
            // waited there does.
            std::memset(lanes.written, 0, 4 * 4 * size_t(n));
            budget -= n;
            ++pc;
            continue;
        }
        if (lanes.linksKnown && slot.count == 1 &&
            (slot.op[0] == Op::BranchLink || slot.op[0] == Op::BranchReturn || slot.op[0] == Op::BranchReturnLink) &&
            slot.in[0].field(kHighSrcp) == 0 && slot.in[0].field(kHighPn) == 0 && slot.in[0].field(kBranchLink) < 4) {
            // A call or a return on a condition the same in every lane (VOID
            // or a predefined constant), as the general path takes it (a
            // hull program calls its control-point phase).
            const EuInstr& in = slot.in[0];
            bool holds = true;
            if ((in.field(kHighSrc0.address) != kVoid || in.field(kHighSrc0.scale) != kScaleRegister) &&
                !predefinedCondition(in, holds))
                break;
            if (budget < n) break;
            if (!holds) {
                budget -= n;
                ++pc;
                continue;
            }
            const uint32_t link = uint32_t(in.field(kBranchLink));
            const int64_t target = slot.op[0] == Op::BranchLink ? int64_t(pc) + signExtend(in.field(kBranchImm), 17)
                                                                : int64_t(lanes.links[link]);
            if (target < 0 || target > int64_t(g.codeWords)) break;  // the general path stops it
            if (slot.op[0] != Op::BranchReturn) lanes.links[link] = pc + 1;
            budget -= n;
            pc = uint32_t(target);
            continue;
        }
        if (slot.count == 1 && slot.op[0] == Op::Jump && slot.in[0].field(kHighSrcp) == 0 &&
            slot.in[0].field(kHighPn) == 0) {
            budget -= n;
            lanes.pc = pc + 1;
            lanes.cleared = cleared;
            return true;
        }
        // A pixel's colour, alpha, depth, stencil reference or sample mask,
        // each lane into its own outputs; in a combined word, after the word's other
        // instructions (one-word arithmetic that writes no predicate), run
        // first as the general path issues them.
        const EuResolved& f = slot.resolved[slot.count - 1];
        if (lanes.stages && lanes.outputs && !pixels && slot.count <= 3 && n <= kOtherLanesKept &&
            (f.kind == EuResolved::Emit || f.kind == EuResolved::Input || f.kind == EuResolved::StageValue ||
             f.kind == EuResolved::Sgv)) {
            // A geometry, hull or domain invocation's input load or output
            // write, each lane through its own stage and into its own
            // outputs, after the word's other instructions (one-word
            // arithmetic that writes no predicate), which run first as the
            // general path issues them. A load one lane's stage refuses
            // gives the word back to the invocations as it started, for that
            // one to stop at with the stage's message.
            const bool load = f.kind != EuResolved::Emit;
            // A system value whose number is also a compute id's (1: the
            // geometry invocation's instance, which code reads in nearly
            // every instanced geometry shader) is decoded as the compute
            // load, of three values; a stage reads it as the word gives it,
            // its component count from the word's field.
            const bool computeForm = f.kind == EuResolved::Sgv;
            const uint32_t steps =
                computeForm ? uint32_t(slot.in[slot.count - 1].field(kLoadComponents)) + 1 : uint32_t(f.steps);
            if (computeForm && (steps > 4 || f.dst + steps > kEuCommonRegisters)) break;
            const uint32_t reach = load ? std::max<uint32_t>(slot.registers, f.dst + steps) : slot.registers;
            if (!clearTo(reach)) break;
            bool runs = true;
            for (uint32_t i = 0; runs && i + 1 < slot.count; ++i) {
                const EuResolved& a = slot.resolved[i];
                const bool oneWord = euStepKindIndex(a.kind) < kEuStepKinds;
                runs = a.kind == EuResolved::Nop ||
                       (oneWord && a.kind != EuResolved::Sgv && !a.toPredicate && a.steps <= 4 &&
                        (a.toForward ? L.forward != nullptr : a.dst + a.steps <= cleared));
            }
            const EuOperand& o = f.src[0];
            if (load) {
                runs = runs && (o.kind != EuOperand::Register || o.index < cleared);
            } else {
                runs =
                    runs && o.negate == 0 && o.keep == ~0u &&
                    (o.kind == EuOperand::Register || o.kind == EuOperand::Held || o.kind == EuOperand::Constant ||
                     o.kind == EuOperand::Predicate || o.kind == EuOperand::Forwarded || o.kind == EuOperand::Value) &&
                    (o.kind != EuOperand::Register || o.index + f.steps <= cleared);
            }
            if (!runs) break;
            const bool predicated = f.predicate || f.predicateNegated;
            const uint8_t* const pm = L.p + f.predicate * n;
            const uint8_t pneg = f.predicateNegated ? 1 : 0;
            if (load) {
                LaneLeadKept kept;
                laneRunLead(slot, L, g, n, cleared, lanes.scratch, kept);
                uint32_t values[kQuadLanesMost][4];
                std::string why;
                bool given = true;
                for (uint32_t l = 0; l < n && given; ++l) {
                    if (predicated && pm[l] == pneg) continue;
                    const uint32_t vertex = o.kind == EuOperand::Register ? L.r[size_t(o.index) * n + l] : o.index;
                    for (uint32_t k = 0; k < steps && given; ++k)
                        given = f.kind == EuResolved::Input
                                    ? lanes.stages[l]->groupInput(f.cmp, vertex, uint32_t(f.imm), k, values[l][k], why)
                                    : lanes.stages[l]->systemValue(uint64_t(f.imm), k, values[l][k]);
                }
                if (!given) {
                    laneUndoLead(slot, L, n, cleared, kept);
                    break;
                }
                for (uint32_t l = 0; l < n; ++l) {
                    if (predicated && pm[l] == pneg) continue;
                    for (uint32_t k = 0; k < steps; ++k)
                        L.r[size_t(f.dst + k) * n + l] = L.written[(k & 3) * n + l] = values[l][k];
                }
                budget -= n;
                ++pc;
                continue;
            }
            for (uint32_t i = 0; i + 1 < slot.count; ++i)
                if (slot.resolved[i].kind != EuResolved::Nop) laneInstruction(slot.resolved[i], L, g, lanes.scratch);
            // A geometry invocation's write of no source only ends its
            // vertex.
            const bool writes = lanes.stages[0]->kind != EuGeometryStage::Kind::Geometry || f.negateSelector;
            for (uint32_t l = 0; l < n; ++l) {
                if (predicated && pm[l] == pneg) continue;
                uint32_t* const to = lanes.outputs[l];
                for (uint32_t step = 0; writes && step < f.steps; ++step) {
                    if (f.dst >= g.outputSlots || f.channel + step >= 4) continue;
                    to[f.dst * 4u + f.channel + step] = laneOutputValue(o, step, l, L, g);
                }
                if (f.isSigned) lanes.stages[l]->emitVertex(uint32_t(f.imm), to);
            }
            budget -= n;
            ++pc;
            continue;
        }
        if (lanes.outputs && !pixels && !g.geometry && f.kind == EuResolved::Emit && slot.count <= 3) {
            // A vertex's output write, each lane into its own outputs, after
            // the word's other instructions (one-word arithmetic that writes
            // no predicate).
            if (!clearTo(slot.registers)) break;
            bool runs = true;
            for (uint32_t i = 0; runs && i + 1 < slot.count; ++i) {
                const EuResolved& a = slot.resolved[i];
                const bool oneWord = euStepKindIndex(a.kind) < kEuStepKinds;
                runs = a.kind == EuResolved::Nop ||
                       (oneWord && !a.toPredicate && (a.toForward ? L.forward != nullptr : a.dst + a.steps <= cleared));
            }
            const EuOperand& o = f.src[0];
            const bool plainSource =
                o.negate == 0 && o.keep == ~0u &&
                (o.kind == EuOperand::Register || o.kind == EuOperand::Held || o.kind == EuOperand::Constant ||
                 o.kind == EuOperand::Predicate || o.kind == EuOperand::Forwarded || o.kind == EuOperand::Value);
            if (!runs || !plainSource || (o.kind == EuOperand::Register && o.index + f.steps > cleared)) break;
            for (uint32_t i = 0; i + 1 < slot.count; ++i)
                if (slot.resolved[i].kind != EuResolved::Nop) laneInstruction(slot.resolved[i], L, g, lanes.scratch);
            const bool predicated = f.predicate || f.predicateNegated;
            const uint8_t* const pm = L.p + f.predicate * n;
            const uint8_t pneg = f.predicateNegated ? 1 : 0;
            for (uint32_t l = 0; l < n; ++l) {
                if (predicated && pm[l] == pneg) continue;
                uint32_t* const to = lanes.outputs[l];
                for (uint32_t step = 0; step < f.steps; ++step) {
                    if (f.dst >= g.outputSlots || f.channel + step >= 4) continue;
                    to[f.dst * 4u + f.channel + step] = laneOutputValue(o, step, l, L, g);
                }
            }
            budget -= n;
            ++pc;
            continue;
        }
        if (!pixels ||
            (f.kind != EuResolved::EmitColour && f.kind != EuResolved::EmitAlpha && f.kind != EuResolved::EmitDepth &&
             f.kind != EuResolved::EmitStencil && f.kind != EuResolved::EmitMask))
            break;
        if (!clearTo(slot.registers)) break;
        if (slot.count > 1) {
            // A predicate the word sets first (a compare that guards the
            // emit) is the lanes' own row, read by the emit after it as
            // the general path issues them.
            bool runs = slot.count <= 3;
            for (uint32_t i = 0; runs && i + 1 < slot.count; ++i) {
                const EuResolved& a = slot.resolved[i];
                const bool oneWord = euStepKindIndex(a.kind) < kEuStepKinds;
                runs =
                    a.kind == EuResolved::Nop ||
                    (oneWord && (a.toPredicate || (a.toForward ? L.forward != nullptr : a.dst + a.steps <= cleared)));
            }
            if (!runs) break;
            for (uint32_t i = 0; i + 1 < slot.count; ++i) {
                const EuResolved& a = slot.resolved[i];
                if (a.kind == EuResolved::Nop) continue;
                laneInstruction(a, L, g, lanes.scratch);
            }
        }
        const EuOperand& from = f.src[0];
        if (f.kind == EuResolved::EmitColour && f.channel < 4 &&
            (from.kind == EuOperand::Register || from.kind == EuOperand::Held)) {
            // The common emit: each lane's colour from its registers.
            const bool predicated = f.predicate || f.predicateNegated;
            const uint8_t* const pm = L.p + f.predicate * n;
            const uint8_t pneg = f.predicateNegated ? 1 : 0;
            const uint32_t steps = std::min<uint32_t>(f.steps, 4 - f.channel);
            const uint32_t advance = from.kind == EuOperand::Register ? 1 : 0;
            uint8_t components = 0;
            for (uint32_t step = 0; step < steps; ++step) components = uint8_t(components | 1u << (f.channel + step));
            // The form and the rows read once: the byte of written
            // components may be any of them for all the compiler knows.
            const uint32_t target = f.dst, channel = f.channel;
            const uint32_t* const rows = L.r + size_t(from.index) * n;
            const size_t stride = size_t(advance) * n;
#if defined(__SSE2__)
            if (steps == 4 && advance && n % 4 == 0) {
                // A whole colour from four rows: four lanes' colours at a
                // time turned out of the rows (moves of bits only).
                const float* const row = reinterpret_cast<const float*>(rows);
                for (uint32_t l = 0; l < n; l += 4) {
                    __m128 c0 = _mm_loadu_ps(row + l), c1 = _mm_loadu_ps(row + stride + l);
                    __m128 c2 = _mm_loadu_ps(row + 2 * stride + l), c3 = _mm_loadu_ps(row + 3 * stride + l);
                    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
                    const __m128 lane[4] = {c0, c1, c2, c3};
                    for (uint32_t k = 0; k < 4; ++k) {
                        if (predicated && pm[l + k] == pneg) continue;
                        EuPixelOutputs& px = *pixels[l + k];
                        _mm_storeu_ps(reinterpret_cast<float*>(px.colour[target]), lane[k]);
                        px.written[target] = uint8_t(px.written[target] | components);
                    }
                }
                budget -= n;
                ++pc;
                continue;
            }
#endif
            for (uint32_t l = 0; l < n; ++l) {
                if (predicated && pm[l] == pneg) continue;
                EuPixelOutputs& px = *pixels[l];
                uint32_t* const colour = px.colour[target] + channel;
                for (uint32_t step = 0; step < steps; ++step) colour[step] = rows[step * stride + l];
                px.written[target] = uint8_t(px.written[target] | components);
            }
            budget -= n;
            ++pc;
            continue;
        }
        for (uint32_t l = 0; l < n; ++l) {
            if ((f.predicate || f.predicateNegated) && L.p[f.predicate * n + l] == (f.predicateNegated ? 1 : 0))
                continue;
            const auto operand = [&](uint32_t step) -> uint32_t {
                const EuOperand& o = f.src[0];
                switch (o.kind) {
                case EuOperand::Register: return L.r[(o.index + step) * n + l];
                case EuOperand::Constant: {
                    const uint64_t index = uint64_t(o.index) + step;
                    return index < g.constantCount ? g.constants[index] : 0;
                }
                case EuOperand::HeldConstant: return o.index < g.constantCount ? g.constants[o.index] : 0;
                case EuOperand::Predicate: return L.p[o.index * n + l] ? 1u : 0u;
                case EuOperand::Held: return L.r[o.index * n + l];
                case EuOperand::Forwarded: return L.written[(step & 3) * n + l];
                case EuOperand::IndexedConstant: return indexedConstant(g, L.r[o.index * n + l]);
                default: return o.index;
                }
            };
            EuPixelOutputs& px = *pixels[l];
            if (f.kind == EuResolved::EmitAlpha) {
                px.alpha = operand(0);
                px.alphaWritten = true;
                continue;
            }
            if (f.kind == EuResolved::EmitDepth) {
                px.depth = operand(0);
                px.depthWritten = true;
                continue;
            }
            if (f.kind == EuResolved::EmitStencil) {
                px.stencil = operand(0);
                px.stencilWritten = true;
                continue;
            }
            if (f.kind == EuResolved::EmitMask) {
                px.coverage = operand(0);
                px.coverageWritten = true;
                if (!px.coverage) px.discarded = true;
                continue;
            }
            for (uint32_t step = 0; step < f.steps && f.channel + step < 4; ++step) {
                px.colour[f.dst][f.channel + step] = operand(step);
                px.written[f.dst] = uint8_t(px.written[f.dst] | 1u << (f.channel + step));
            }
        }
        budget -= n;
        ++pc;
    }
    lanes.pc = pc;
    lanes.cleared = cleared;
    return pc >= limit || program.at(pc).end;
}

// Hands lane l of `lanes` back to its invocation: its registers, predicates,
// forwarding registers, place and what its last instruction wrote.
void fromLane(const GroupLanes& lanes, uint32_t n, uint32_t l, EuInvocation& v) {
    const uint32_t* const r = lanes.r;
    const uint8_t* const p = lanes.p;
    const uint32_t* const written = lanes.written;
    for (uint32_t k = 0; k < lanes.cleared; ++k) v.r[k] = r[size_t(k) * n + l];
    v.cleared = std::max(v.cleared, lanes.cleared);
    for (uint32_t k = 0; k < kEuPredicates; ++k) v.p[k] = p[size_t(k) * n + l] != 0;
    if (lanes.forward)
        for (uint32_t k = 0; k < 8; ++k) v.forward[k] = lanes.forward[size_t(k) * n + l];
    if (lanes.linksKnown)
        for (uint32_t k = 0; k < 4; ++k) v.special[kLinkBase - kSpecialBase + k] = lanes.links[k];
    v.pc = lanes.pc;
    for (uint32_t k = 0; k < 4; ++k) v.lastWritten[k] = written[size_t(k) * n + l];
    v.lastWrittenKept = true;
}

// Invocations that are not pixels run as lanes, the lanes that part at a
// branch going on as two sets of lanes of their own, each side by side again
// (the ones that fall through first), as long as a set keeps this many
// lanes; a set of fewer is left to its invocations where it stands.
constexpr uint32_t kSetLanesLeast = 4;
constexpr uint32_t kSetLanesMost = 16;
// The pool's sets (runLanePool) of vertices and of other stages' invocations
// take up to twice as many lanes, in a loop of that width.
constexpr uint32_t kPoolLanesMost = 32;
// A set parts at most this many times over (sets within sets).
constexpr uint32_t kSetDepth = 8;

// Where each invocation of a run of lanes that part is left: ended, or lane
// `place` of set `set`, whose lanes it takes on from (fromLane).
struct LaneSets {
    static constexpr int32_t kEnded = -1;
    struct Set {
        std::unique_ptr<uint32_t[]> words;
        std::unique_ptr<uint8_t[]> bytes;
        GroupLanes lanes;
        uint32_t n = 0;
        std::vector<uint32_t*> outputs;        // the lanes' outputs, where they have them
        std::vector<EuGeometryStage*> stages;  // the lanes' stages, where they have them
    };
    std::vector<std::unique_ptr<Set>> sets;
    std::vector<int32_t> setOf;
    std::vector<uint32_t> place;
    explicit LaneSets(uint32_t n) : setOf(n, kEnded), place(n, 0) {}
    // A set made where its lanes parted, not run yet, and the invocations
    // its lanes are.
    struct Pending {
        std::unique_ptr<Set> set;
        std::vector<uint32_t> members;
        // The set stopped at a word wider sets leave to the invocations:
        // it goes on in sets of at most kSetLanesMost lanes.
        bool narrow = false;
    };
};

// Whether each lane takes the fast branch of `slot` as runLanes tests it
// (outside a quad): taken[l] for the n lanes of L.
void laneBranchTaken(const EuProgram::Slot& slot, const LaneFile& L, uint8_t* taken) {
    using Fast = EuProgram::Slot::Fast;
    const uint32_t n = L.w;
    if (slot.fast == Fast::PBranch) {
        const bool guarded = !(slot.a == 0 && !slot.isSigned);
        const uint8_t* const guard = L.p + size_t(slot.a) * n;
        const uint32_t* const reg = slot.b < kEuCommonRegisters ? L.r + size_t(slot.b) * n : nullptr;
        const uint8_t* const pred =
            slot.b != kVoid && !reg && slot.b != kPredicateBase ? L.p + size_t(slot.b - kPredicateBase) * n : nullptr;
        for (uint32_t l = 0; l < n; ++l) {
            bool holds = !(guarded && (guard[l] != 0) == slot.isSigned);
            if (holds && slot.b != kVoid) {
                const bool set = reg ? reg[l] != 0 : !pred || pred[l] != 0;
                holds = set != slot.negate;
            }
            taken[l] = holds ? 1 : 0;
        }
        return;
    }
    for (uint32_t l = 0; l < n; ++l)
        taken[l] = slot.b == kVoid || (L.r[size_t(slot.b) * n + l] != 0) != slot.negate ? 1 : 0;
}

// The lanes of `from` (n of them) whose pick is `which`, into a set of
// their own at code word pc.
std::unique_ptr<LaneSets::Set> laneSubset(const GroupLanes& from, uint32_t n, const uint8_t* pick, uint8_t which,
                                          uint32_t count, uint32_t pc) {
    std::unique_ptr<LaneSets::Set> set(new LaneSets::Set);
    set->n = count;
    set->words.reset(new uint32_t[laneWords32(count)]);
    set->bytes.reset(new uint8_t[laneBytes(count)]);
    GroupLanes& to = set->lanes;
    to = lanesOver(set->words.get(), set->bytes.get(), count);
    to.pc = pc;
    to.cleared = from.cleared;
    to.ceiling = from.ceiling;
    to.part = true;
    std::copy(from.links, from.links + 4, to.links);
    to.linksKnown = from.linksKnown;
    if (!from.forward) to.forward = nullptr;
    const auto rows = [&](const uint32_t* src, uint32_t* dst, uint32_t rowsOf) {
        for (uint32_t k = 0; k < rowsOf; ++k) {
            uint32_t m = 0;
            for (uint32_t l = 0; l < n; ++l)
                if (pick[l] == which) dst[size_t(k) * count + m++] = src[size_t(k) * n + l];
        }
    };
    if (from.outputs) {
        for (uint32_t l = 0; l < n; ++l)
            if (pick[l] == which) set->outputs.push_back(from.outputs[l]);
        to.outputs = set->outputs.data();
    }
    if (from.stages) {
        for (uint32_t l = 0; l < n; ++l)
            if (pick[l] == which) set->stages.push_back(from.stages[l]);
        to.stages = set->stages.data();
    }
    rows(from.r, to.r, from.cleared);
    rows(from.written, to.written, 4);
    rows(from.localId, to.localId, 3);
    if (from.forward) rows(from.forward, to.forward, 8);
    for (uint32_t k = 0; k < kEuPredicates; ++k) {
        uint32_t m = 0;
        for (uint32_t l = 0; l < n; ++l)
            if (pick[l] == which) to.p[size_t(k) * count + m++] = from.p[size_t(k) * n + l];
    }
    return set;
}

// Runs the n lanes of `lanes` (invocations members[0..n) of `out`) side by
// side; where they part at a branch, the lanes on each side of it go on as
// a set of their own. Each invocation is left ended or in the set it
// stands in (out).
// The lanes of `lanes` (n of them) that take the branch where they stopped
// (taken, one a lane), their count; 0 where the word there is no branch the
// lanes part at (or its target lies outside the code).
uint32_t lanesParting(const EuGroupSetup& g, const GroupLanes& lanes, uint32_t n, uint64_t budget,
                      std::vector<uint8_t>& taken, int64_t& target) {
    const EuProgram& program = *g.program;
    const uint32_t pc = lanes.pc;
    const uint32_t limit = std::min(g.codeWords, program.codeWords);
    uint32_t takers = 0;
    target = -1;
    if (pc >= limit || budget < n) return 0;
    const EuProgram::Slot& slot = program.at(pc);
    if (slot.end || slot.refusal || slot.count != 1 ||
        (slot.fast != EuProgram::Slot::Fast::Branch && slot.fast != EuProgram::Slot::Fast::PBranch) ||
        slot.registers > lanes.cleared)
        return 0;
    taken.resize(n);
    laneBranchTaken(slot, LaneFile{lanes.r, lanes.p, lanes.written, n, lanes.forward}, taken.data());
    for (uint32_t l = 0; l < n; ++l) takers += taken[l];
    target = int64_t(pc) + slot.imm;
    return target < 0 || target > int64_t(g.codeWords) ? 0 : takers;
}

void runLaneSets(const EuGroupSetup& g, GroupLanes& lanes, uint32_t n, const uint32_t* members, uint64_t& budget,
                 LaneSets& out, std::unique_ptr<LaneSets::Set> own, uint32_t depth) {
    if (runLanes(g, n, budget, lanes, LaneIds{lanes.localId, nullptr}, nullptr)) {
        for (uint32_t l = 0; l < n; ++l) out.setOf[members[l]] = LaneSets::kEnded;
        return;
    }
    const uint32_t pc = lanes.pc;
    std::vector<uint8_t> taken;
    int64_t target = -1;
    const uint32_t takers = depth < kSetDepth ? lanesParting(g, lanes, n, budget, taken, target) : 0;
    if (takers == 0 || takers == n) {
        // Left where the lanes stand, for the invocations to go on from.
        const int32_t index = int32_t(out.sets.size());
        if (!own) {
            own.reset(new LaneSets::Set);
            own->lanes = lanes;
        }
        own->n = n;
        own->lanes.pc = lanes.pc;
        own->lanes.cleared = lanes.cleared;
        out.sets.push_back(std::move(own));
        for (uint32_t l = 0; l < n; ++l) {
            out.setOf[members[l]] = index;
            out.place[members[l]] = l;
        }
        return;
    }
    // The branch counts once for each lane, as it would alone.
    budget -= n;
    // Each side in sets of at most kSetLanesMost lanes, one after another
    // (the lanes' widths of fixed loops), a last one of fewer than a
    // multiple of four lanes left as two: the multiple, and the rest.
    std::vector<uint8_t> pick(n);
    std::vector<uint32_t> sub;
    for (uint8_t which : {uint8_t(0), uint8_t(1)}) {
        const uint32_t count = which ? takers : n - takers;
        uint32_t l = 0;
        for (uint32_t done = 0; done < count;) {
            uint32_t size = std::min(kSetLanesMost, count - done);
            if (size > kSetLanesLeast && size % 4 != 0) size -= size % 4;
            sub.clear();
            std::fill(pick.begin(), pick.end(), uint8_t(0));
            for (; l < n && sub.size() < size; ++l)
                if (taken[l] == which) {
                    pick[l] = 1;
                    sub.push_back(members[l]);
                }
            done += size;
            std::unique_ptr<LaneSets::Set> set =
                laneSubset(lanes, n, pick.data(), 1, size, which ? uint32_t(target) : pc + 1);
            if (size < kSetLanesLeast) {
                const int32_t index = int32_t(out.sets.size());
                for (uint32_t k = 0; k < size; ++k) {
                    out.setOf[sub[k]] = index;
                    out.place[sub[k]] = k;
                }
                out.sets.push_back(std::move(set));
                continue;
            }
            GroupLanes& inner = set->lanes;
            const std::vector<uint32_t> own = sub;
            runLaneSets(g, inner, size, own.data(), budget, out, std::move(set), depth + 1);
        }
    }
}

// Whether sets a and b stand alike (the same word, ceiling, link registers
// and forwarding), so that their lanes may go on as one set: the registers
// one of them has not taken yet are 0 in its lanes, as they would be once
// taken.
bool setsAlike(const LaneSets::Set& a, const LaneSets::Set& b) {
    const GroupLanes &x = a.lanes, &y = b.lanes;
    return x.pc == y.pc && x.ceiling == y.ceiling && x.part == y.part && !x.forward == !y.forward &&
           x.linksKnown == y.linksKnown && std::equal(x.links, x.links + 4, y.links) &&
           a.outputs.empty() == b.outputs.empty() && a.stages.empty() == b.stages.empty();
}

// A lane of a set, and the invocation it is.
struct LaneRef {
    const LaneSets::Set* set;
    uint32_t lane;
    uint32_t member;
};

// The lanes `refs` names (of sets alike) as one set of m lanes in that
// order, with the first `cleared` registers taken (those past a lane's own
// set's are 0).
std::unique_ptr<LaneSets::Set> gatheredSet(const LaneRef* refs, uint32_t m, uint32_t cleared) {
    const GroupLanes& first = refs[0].set->lanes;
    std::unique_ptr<LaneSets::Set> set(new LaneSets::Set);
    set->n = m;
    set->words.reset(new uint32_t[laneWords32(m)]);
    set->bytes.reset(new uint8_t[laneBytes(m)]);
    GroupLanes& to = set->lanes;
    to = lanesOver(set->words.get(), set->bytes.get(), m);
    to.pc = first.pc;
    to.cleared = cleared;
    to.ceiling = first.ceiling;
    to.part = first.part;
    std::copy(first.links, first.links + 4, to.links);
    to.linksKnown = first.linksKnown;
    if (!first.forward) to.forward = nullptr;
    for (uint32_t i = 0; i < m; ++i) {
        const LaneSets::Set& from = *refs[i].set;
        const GroupLanes& f = from.lanes;
        const uint32_t n = from.n, l = refs[i].lane;
        for (uint32_t k = 0; k < cleared; ++k) to.r[size_t(k) * m + i] = k < f.cleared ? f.r[size_t(k) * n + l] : 0;
        for (uint32_t k = 0; k < 4; ++k) to.written[size_t(k) * m + i] = f.written[size_t(k) * n + l];
        for (uint32_t k = 0; k < 3; ++k) to.localId[size_t(k) * m + i] = f.localId[size_t(k) * n + l];
        if (f.forward)
            for (uint32_t k = 0; k < 8; ++k) to.forward[size_t(k) * m + i] = f.forward[size_t(k) * n + l];
        for (uint32_t k = 0; k < kEuPredicates; ++k) to.p[size_t(k) * m + i] = f.p[size_t(k) * n + l];
        if (!from.outputs.empty()) set->outputs.push_back(from.outputs[l]);
        if (!from.stages.empty()) set->stages.push_back(from.stages[l]);
    }
    if (!set->outputs.empty()) to.outputs = set->outputs.data();
    if (!set->stages.empty()) to.stages = set->stages.data();
    return set;
}

// Runs the sets of `pool` (each with the invocations its lanes are) to
// where their invocations go on alone. The lanes that stand alike at the
// lowest word of any such group of at least kSetLanesLeast go on first,
// gathered into sets of up to kPoolLanesMost lanes (4, 8, 12, 16 or 32, the
// lanes' widths of fixed loops): lanes of a loop whose trip counts differ
// meet again at its words, where sets that parted earlier wait, so they
// keep running side by side instead of thinning out one lane at a time.
// A set that parts at a branch goes back into the pool as its two sides; a
// set wider than kSetLanesMost stopped at a word goes back as two of that
// width (narrow, as the sets they part into stay); a narrower set stopped
// at a word the lanes leave to the invocations, and the lanes of groups too
// small to go on, are left in `out`.
void runLanePool(const EuGroupSetup& g, std::vector<LaneSets::Pending>& pool, uint64_t& budget, LaneSets& out,
                 const EuInvocation* shares = nullptr) {
    const auto leave = [&out](std::unique_ptr<LaneSets::Set> set, const std::vector<uint32_t>& members) {
        const int32_t index = int32_t(out.sets.size());
        for (uint32_t k = 0; k < set->n; ++k) {
            out.setOf[members[k]] = index;
            out.place[members[k]] = k;
        }
        out.sets.push_back(std::move(set));
    };
    std::vector<size_t> order, group;
    std::vector<LaneRef> refs;
    std::vector<uint8_t> taken, inGroup;
    std::vector<uint32_t> members;
    for (;;) {
        // The group to go on: the lowest word first, the pool's order
        // among the sets alike there.
        order.resize(pool.size());
        for (size_t i = 0; i < pool.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&pool](size_t a, size_t b) { return pool[a].set->lanes.pc < pool[b].set->lanes.pc; });
        group.clear();
        inGroup.assign(pool.size(), 0);
        for (size_t i = 0; i < order.size(); ++i) {
            const LaneSets::Set& lead = *pool[order[i]].set;
            uint32_t lanes = 0;
            size_t j = i;
            for (; j < order.size() && pool[order[j]].set->lanes.pc == lead.lanes.pc; ++j)
                if (!inGroup[order[j]] && setsAlike(lead, *pool[order[j]].set)) {
                    group.push_back(order[j]);
                    inGroup[order[j]] = 1;
                    lanes += pool[order[j]].set->n;
                }
            if (lanes >= kSetLanesLeast) break;
            for (const size_t k : group) inGroup[k] = 0;
            group.clear();
        }
        if (group.empty()) break;
        std::sort(group.begin(), group.end());
        std::vector<LaneSets::Pending> chosen;
        chosen.reserve(group.size());
        size_t kept = 0;
        for (size_t i = 0; i < pool.size(); ++i) {
            if (inGroup[i])
                chosen.push_back(std::move(pool[i]));
            else if (kept++ != i)
                pool[kept - 1] = std::move(pool[i]);
        }
        pool.resize(kept);
        refs.clear();
        uint32_t cleared = 0;
        bool narrow = false;
        for (const LaneSets::Pending& p : chosen) {
            narrow = narrow || p.narrow;
            cleared = std::max(cleared, p.set->lanes.cleared);
            for (uint32_t l = 0; l < p.set->n; ++l) refs.push_back({p.set.get(), l, p.members[l]});
        }
        const uint32_t total = uint32_t(refs.size());
        for (uint32_t at = 0; at < total;) {
            uint32_t size = std::min(narrow ? kSetLanesMost : kPoolLanesMost, total - at);
            size -= size % 4;
            if (size > kSetLanesMost && size < kPoolLanesMost) size = kSetLanesMost;
            std::unique_ptr<LaneSets::Set> set;
            members.resize(size ? size : total - at);
            for (uint32_t k = 0; k < members.size(); ++k) members[k] = refs[at + k].member;
            if (size == 0) {
                // Too few to go on: they wait for lanes that reach their
                // word later.
                pool.push_back({gatheredSet(refs.data() + at, total - at, cleared), members, narrow});
                break;
            }
            at += size;
            set = gatheredSet(refs.data() + at - size, size, cleared);
            GroupLanes& lanes = set->lanes;
            // Each member's own private share, where the invocations have
            // them (a set whose shares overlap leaves its first private
            // word to the invocations).
            LanePrivate privates;
            const bool own = shares && lanePrivatesOf(shares, members.data(), size, privates);
            if (runLanes(g, size, budget, lanes, LaneIds{lanes.localId, nullptr}, nullptr, own ? &privates : nullptr)) {
                for (uint32_t k = 0; k < size; ++k) out.setOf[members[k]] = LaneSets::kEnded;
                continue;
            }
            int64_t target = -1;
            const uint32_t takers = lanesParting(g, lanes, size, budget, taken, target);
            if ((takers == 0 || takers == size) && size > kSetLanesMost) {
                // A word the lanes run only up to a quad set's width (a
                // branch on a word's result, a stage's input load): the
                // set goes back as two of that width, from that word.
                std::vector<uint8_t> half(size);
                for (uint32_t k = 0; k < size; ++k) half[k] = k < kSetLanesMost ? 0 : 1;
                for (uint8_t which : {uint8_t(0), uint8_t(1)}) {
                    const uint32_t count = which ? size - kSetLanesMost : kSetLanesMost;
                    std::vector<uint32_t> side(members.begin() + (which ? kSetLanesMost : 0),
                                               members.begin() + (which ? size : kSetLanesMost));
                    pool.push_back(
                        {laneSubset(lanes, size, half.data(), which, count, lanes.pc), std::move(side), true});
                }
                continue;
            }
            if (takers == 0 || takers == size) {
                leave(std::move(set), members);
                continue;
            }
            // The branch counts once for each lane, as it would alone.
            budget -= size;
            for (uint8_t which : {uint8_t(0), uint8_t(1)}) {
                const uint32_t count = which ? takers : size - takers;
                std::vector<uint32_t> side;
                side.reserve(count);
                for (uint32_t k = 0; k < size; ++k)
                    if (taken[k] == which) side.push_back(members[k]);
                pool.push_back(
                    {laneSubset(lanes, size, taken.data(), which, count, which ? uint32_t(target) : lanes.pc + 1),
                     std::move(side), narrow});
            }
        }
    }
    for (LaneSets::Pending& p : pool) leave(std::move(p.set), p.members);
    pool.clear();
}

}  // namespace

EuStatus euRunInvocation(const EuGroupSetup& g, EuInvocation& inv, uint64_t& budget, std::string& message) {
    EuStatus s;
    if (g.program) {
        Runner r(g, inv, budget, message);
        s = r.run();
    } else {
        const std::shared_ptr<const EuProgram> own = euDecodeProgram(g.code, g.codeWords, g.keepDenormals);
        EuGroupSetup decoded = g;
        decoded.program = own.get();
        Runner r(decoded, inv, budget, message);
        s = r.run();
    }
    inv.done = s != EuStatus::Barrier && s != EuStatus::Sample;
    inv.atBarrier = s == EuStatus::Barrier;
    return s;
}

static_assert(std::is_trivially_destructible<EuInvocation>::value, "an invocation's storage is reused in place");

bool euRunGroup(const EuGroupSetup& setup, uint64_t& budget, std::string& message) {
    std::shared_ptr<const EuProgram> own;
    EuGroupSetup g = setup;
    if (!g.program) {
        own = euDecodeProgram(g.code, g.codeWords, g.keepDenormals);
        g.program = own.get();
    }
    const uint32_t n = g.localSize[0] * g.localSize[1] * g.localSize[2];
    // Together as lanes while they stay together; where they part, each
    // goes on alone from where it stands.
    std::unique_ptr<LaneSets> sets;
    GroupLanes all;
    std::unique_ptr<uint32_t[]> laneStorage;
    std::unique_ptr<uint8_t[]> laneFlags;
    if (n > 1 && n <= kMaxLanes && !g.geometry && !g.quadSampling && !g.generalPathOnly) {
        laneStorage.reset(new uint32_t[laneWords32(n)]);
        laneFlags.reset(new uint8_t[laneBytes(n)]);
        all = lanesOver(laneStorage.get(), laneFlags.get(), n);
        // The forwarding registers start at 0, kept by the lanes when a
        // word decoded so far writes one (the first words among them).
        if (std::min(g.codeWords, g.program->codeWords)) g.program->at(0);
        if (g.program->writesForward())
            std::memset(all.forward, 0, 4 * 8 * size_t(n));
        else
            all.forward = nullptr;
        uint32_t id[3] = {0, 0, 0};
        for (uint32_t l = 0; l < n; ++l) {
            for (int d = 0; d < 3; ++d) all.localId[d * n + l] = id[d];
            // The local ids count up x first, then y, then z.
            if (++id[0] == g.localSize[0]) {
                id[0] = 0;
                if (++id[1] == g.localSize[1]) id[1] = 0, ++id[2];
            }
            all.p[kEuEntryPredicate * n + l] = g.entryPredicate ? 1 : 0;
        }
        all.pc = 0;
        all.cleared = 0;
        all.linksKnown = true;
        sets.reset(new LaneSets(n));
        std::vector<uint32_t> members(n);
        for (uint32_t l = 0; l < n; ++l) members[l] = l;
        runLaneSets(g, all, n, members.data(), budget, *sets, nullptr, 0);
        bool ended = true;
        for (uint32_t l = 0; l < n && ended; ++l) ended = sets->setOf[l] == LaneSets::kEnded;
        if (ended) return true;
    }
    // The first round runs the invocations one after another in one
    // invocation's storage, each to its end or its first barrier: one that
    // ended leaves the storage to the next (its registers cleared as the
    // next one's words reach them), one that waits is kept, in order, for
    // the rounds after. A group without barriers so never holds more than
    // one invocation, and the order of every memory operation is the one
    // of a group held whole.
    EuInvocation running{EuUnclearedRegisters{}};
    std::vector<EuInvocation> waiting;
    bool atBarrier = false;
    uint32_t id[3] = {0, 0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t own[3];
        std::memcpy(own, id, sizeof id);
        // The local ids count up x first, then y, then z.
        if (++id[0] == g.localSize[0]) {
            id[0] = 0;
            if (++id[1] == g.localSize[1]) id[1] = 0, ++id[2];
        }
        // An invocation that ended as a lane is done.
        if (sets && sets->setOf[i] == LaneSets::kEnded) continue;
        EuInvocation& v = *new (&running) EuInvocation(EuUnclearedRegisters{});
        std::memcpy(v.localId, own, sizeof own);
        v.p[kEuEntryPredicate] = g.entryPredicate;
        const uint64_t at = uint64_t(i) * g.privateBytes;
        if (g.scratch.bytes && g.privateBytes && at + g.privateBytes <= g.scratch.size) {
            v.privateMemory = g.scratch.bytes + at;
            v.privateBytes = g.privateBytes;
        }
        if (sets) {
            const LaneSets::Set& set = *sets->sets[size_t(sets->setOf[i])];
            fromLane(set.lanes, set.n, sets->place[i], v);
        }
        if (euRunInvocation(g, v, budget, message) == EuStatus::Stopped) return false;
        if (v.done) continue;
        if (waiting.empty()) waiting.reserve(n - i);
        std::memset(v.r + v.cleared, 0, 4 * (kEuCommonRegisters - v.cleared));
        v.cleared = kEuCommonRegisters;
        waiting.push_back(v);
        atBarrier = atBarrier || v.atBarrier;
    }
    // Each round after runs every invocation still going up to its next
    // barrier; the round after releases them all.
    for (bool again = atBarrier; again;) {
        again = false;
        for (EuInvocation& v : waiting) {
            if (v.done) continue;
            if (euRunInvocation(g, v, budget, message) == EuStatus::Stopped) return false;
            again = again || v.atBarrier;
        }
    }
    return true;
}

namespace {

// Whether each of the n invocations has private memory of its own, no two
// shares overlapping: the lanes' sets run one after another, so two
// invocations of one share would see each other's words out of the order
// they have alone.
bool invocationSharesApart(const EuInvocation* v, uint32_t n) {
    std::vector<std::pair<const uint8_t*, uint32_t>> shares(n);
    for (uint32_t l = 0; l < n; ++l) {
        if (!v[l].privateMemory || !v[l].privateBytes) return false;
        shares[l] = {v[l].privateMemory, v[l].privateBytes};
    }
    std::sort(shares.begin(), shares.end());
    for (uint32_t l = 1; l < n; ++l)
        if (shares[l - 1].first + shares[l - 1].second > shares[l].first) return false;
    return true;
}

// euRunVertexLanes and euRunStageLanes: stages, one a lane, or null. The
// invocations go as lanes through the pool of sets (runLanePool): up to
// where they part, then the sets of any of them that stand alike at one
// word together. Where privateShares, every invocation has private memory
// of its own (invocationSharesApart) and each lane works in its
// invocation's share; else none has any.
void runInvocationLanes(const EuGroupSetup& g, EuInvocation* v, uint32_t* const* outputs,
                        EuGeometryStage* const* stages, uint32_t n, uint64_t& budget, bool privateShares) {
    const uint32_t cleared = v[0].cleared;
    for (uint32_t l = 0; l < n; ++l)
        if (v[l].done || v[l].pc != 0 || v[l].cleared != cleared || (v[l].privateMemory != nullptr) != privateShares ||
            v[l].lastWrittenKept || v[l].pixel)
            return;
    if (privateShares && !invocationSharesApart(v, n)) return;
    if (std::min(g.codeWords, g.program->codeWords)) g.program->at(0);
    const bool forwards = g.program->writesForward();
    LaneSets sets(n);
    std::vector<LaneSets::Pending> pool;
    for (uint32_t base = 0; base < n; base += kSetLanesMost) {
        const uint32_t m = std::min(kSetLanesMost, n - base);
        std::unique_ptr<LaneSets::Set> set(new LaneSets::Set);
        set->n = m;
        set->words.reset(new uint32_t[laneWords32(m)]);
        set->bytes.reset(new uint8_t[laneBytes(m)]);
        GroupLanes& all = set->lanes;
        all = lanesOver(set->words.get(), set->bytes.get(), m);
        if (forwards)
            std::memset(all.forward, 0, 4 * 8 * size_t(m));
        else
            all.forward = nullptr;
        for (uint32_t k = 0; k < cleared; ++k)
            for (uint32_t l = 0; l < m; ++l) all.r[size_t(k) * m + l] = v[base + l].r[k];
        for (uint32_t k = 0; k < kEuPredicates; ++k)
            for (uint32_t l = 0; l < m; ++l) all.p[size_t(k) * m + l] = v[base + l].p[k] ? 1 : 0;
        all.pc = 0;
        all.cleared = cleared;
        all.part = true;
        set->outputs.assign(outputs + base, outputs + base + m);
        all.outputs = set->outputs.data();
        if (stages) {
            set->stages.assign(stages + base, stages + base + m);
            all.stages = set->stages.data();
        }
        all.linksKnown = true;
        std::vector<uint32_t> members(m);
        for (uint32_t l = 0; l < m; ++l) members[l] = base + l;
        pool.push_back({std::move(set), std::move(members)});
    }
    runLanePool(g, pool, budget, sets, privateShares ? v : nullptr);
    for (uint32_t l = 0; l < n; ++l) {
        if (sets.setOf[l] == LaneSets::kEnded) {
            v[l].done = true;
            v[l].atBarrier = false;
            continue;
        }
        const LaneSets::Set& set = *sets.sets[size_t(sets.setOf[l])];
        fromLane(set.lanes, set.n, sets.place[l], v[l]);
    }
}

}  // namespace

void euRunVertexLanes(const EuGroupSetup& g, EuInvocation* v, uint32_t* const* outputs, uint32_t n, uint64_t& budget) {
    if (n < kSetLanesLeast || n > kMaxLanes || !g.program || g.geometry || g.quadSampling || g.generalPathOnly) return;
    runInvocationLanes(g, v, outputs, nullptr, n, budget, false);
}

void euRunStageLanes(const EuGroupSetup& g, EuInvocation* v, EuGeometryStage* const* stages, uint32_t* const* outputs,
                     uint32_t n, uint64_t& budget) {
    if (n < kSetLanesLeast || n > kMaxLanes || !g.program || g.quadSampling || g.generalPathOnly || !stages || !outputs)
        return;
    for (uint32_t l = 0; l < n; ++l)
        if (!stages[l] || stages[l]->kind != stages[0]->kind || !outputs[l]) return;
    // The setup's stage stands for the lanes' kind: the words the lanes run
    // only for other stages (ENUM, a vertex's output writes) stay theirs.
    EuGroupSetup lanes = g;
    lanes.geometry = stages[0];
    lanes.outputs = outputs[0];
    runInvocationLanes(lanes, v, outputs, stages, n, budget, v[0].privateMemory != nullptr);
}

bool euGiveStageShares(EuInvocation* v, uint32_t n, const EuBuffer& scratch, uint32_t privateBytes) {
    if (!scratch.bytes || !privateBytes || privateBytes > scratch.size) return true;
    const bool apart = uint64_t(n) * privateBytes <= scratch.size;
    for (uint32_t l = 0; l < n; ++l) {
        v[l].privateMemory = scratch.bytes + (apart ? uint64_t(l) * privateBytes : 0);
        v[l].privateBytes = privateBytes;
    }
    return apart;
}

void euRunQuadLanes(const EuGroupSetup& g, EuInvocation quad[4], uint64_t& budget) {
    euRunQuadLanes(g, quad, 1, budget);
}

void euRunQuadLanes(const EuGroupSetup& g, EuInvocation* quad, uint32_t quads, uint64_t& budget) {
    if (!g.program || g.geometry || g.generalPathOnly || quads == 0 || quads > kEuQuadsTogether) return;
    const uint32_t n = 4 * quads;
    const uint32_t cleared = quad[0].cleared;
    // A quad whose four invocations wait at the same sample, their results
    // given, goes on from it when the sample closes its word and runs in
    // its decoded form: each invocation's result is written as the rerun of
    // the word writes it, then the lanes go on from the next word. Quads
    // the lanes handed back where they parted go on from there.
    const bool resuming = quad[0].sampleReady;
    const bool handedBack = !resuming && quad[0].lastWrittenKept;
    const uint32_t at = quad[0].pc;
    for (uint32_t k = 0; k < n; ++k) {
        const EuInvocation& v = quad[k];
        if (v.done || v.cleared != cleared || !v.pixel || v.samplePending || v.exchangePending || v.exchangeReady)
            return;
        if (resuming     ? !v.sampleReady || v.pc != at || v.waitingInstruction != quad[0].waitingInstruction
            : handedBack ? v.sampleReady || !v.lastWrittenKept || v.pc != at
                         : v.pc != 0 || v.sampleReady || v.lastWrittenKept)
            return;
    }
    const EuResolved* sample = nullptr;
    // The registers taken into the lanes: after a word of the general path
    // the invocations have all of them cleared, and the lanes take those
    // the words they can run reach.
    uint32_t taken = cleared;
    if (resuming || handedBack) {
        if (at >= std::min(g.codeWords, g.program->codeWords) || budget < n) return;
        taken = std::min(cleared, g.program->laneReach());
    }
    if (resuming) {
        const EuProgram::Slot& slot = g.program->at(at);
        const uint32_t k = quad[0].waitingInstruction;
        if (slot.end || slot.refusal || k + 1 != slot.count || slot.resolved[k].kind != EuResolved::Sample ||
            slot.registers > taken)
            return;
        sample = &slot.resolved[k];
    }
    uint32_t storage[laneWords32(kQuadLanesMost)];
    uint8_t flags[laneBytes(kQuadLanesMost)];
    GroupLanes lanes = lanesOver(storage, flags, n);
    uint8_t helper[kQuadLanesMost];
    EuPixelOutputs* pixels[kQuadLanesMost];
    uint32_t* const r = lanes.r;
    uint8_t* const p = lanes.p;
    // Register k of lane l at r[k * n + l]: each register's lanes side by
    // side (the invocations' registers transposed, a quad at a time).
    for (uint32_t q = 0; q < quads; ++q) {
        const EuInvocation* const four = quad + 4 * q;
        const uint32_t* const from[4] = {four[0].r, four[1].r, four[2].r, four[3].r};
        uint32_t k = 0;
#if defined(__SSE2__)
        for (; k + 4 <= taken; k += 4) {
            __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(from[0] + k));
            __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(from[1] + k));
            __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(from[2] + k));
            __m128 d = _mm_loadu_ps(reinterpret_cast<const float*>(from[3] + k));
            _MM_TRANSPOSE4_PS(a, b, c, d);
            float* const to = reinterpret_cast<float*>(r + k * n + 4 * q);
            _mm_storeu_ps(to, a);
            _mm_storeu_ps(to + n, b);
            _mm_storeu_ps(to + 2 * n, c);
            _mm_storeu_ps(to + 3 * n, d);
        }
#endif
        for (; k < taken; ++k) {
            const uint32_t a = from[0][k], b = from[1][k], c = from[2][k], d = from[3][k];
            uint32_t* const to = r + k * n + 4 * q;
            to[0] = a, to[1] = b, to[2] = c, to[3] = d;
        }
    }
    // The predicates (bools, 0 or 1 in a byte) the same way, a quad at a
    // time: predicate k of the quad's four lanes in four bytes, at
    // p + k * n + 4q.
    static_assert(sizeof(bool) == 1 && kEuPredicates == 16, "predicates move as 16 bytes a lane");
    for (uint32_t q = 0; q < quads; ++q) {
        const EuInvocation* const four = quad + 4 * q;
        uint8_t bytes[4][kEuPredicates];
        for (uint32_t l = 0; l < 4; ++l) std::memcpy(bytes[l], four[l].p, kEuPredicates);
        uint8_t rows[kEuPredicates * 4];
#if defined(__SSE2__)
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[0]));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[1]));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[2]));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[3]));
        const __m128i abLow = _mm_unpacklo_epi8(a, b), abHigh = _mm_unpackhi_epi8(a, b);
        const __m128i cdLow = _mm_unpacklo_epi8(c, d), cdHigh = _mm_unpackhi_epi8(c, d);
        __m128i* const to = reinterpret_cast<__m128i*>(n == 4 ? p : rows);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(abLow, cdLow));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(abLow, cdLow));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(abHigh, cdHigh));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(abHigh, cdHigh));
        if (n == 4) continue;
#else
        for (uint32_t k = 0; k < kEuPredicates; ++k)
            for (uint32_t l = 0; l < 4; ++l) rows[k * 4 + l] = bytes[l][k];
#endif
        for (uint32_t k = 0; k < kEuPredicates; ++k) std::memcpy(p + k * n + 4 * q, rows + 4 * k, 4);
    }
    for (uint32_t l = 0; l < n; ++l) {
        EuInvocation& v = quad[l];
        helper[l] = v.helper ? 1 : 0;
        pixels[l] = v.pixel;
        if (handedBack) {
            // What the lanes' last instruction wrote, as they handed it back.
            for (uint32_t k = 0; k < 4; ++k) lanes.written[k * n + l] = v.lastWritten[k];
            v.lastWrittenKept = false;
            continue;
        }
        if (!sample) continue;
        // What the word's rerun starts from, then the result it writes.
        for (uint32_t k = 0; k < 4; ++k) lanes.written[k * n + l] = v.lastWrittenKept ? v.lastWritten[k] : 0;
        for (uint32_t k = 0; k < sample->steps; ++k)
            r[(sample->dst + k) * n + l] = lanes.written[k * n + l] = v.sampleResult[k];
        v.lastWrittenKept = false;
        v.sampleReady = false;
    }
    // The forwarding registers, when a word decoded so far (those from the
    // lanes' first on among them) writes one; the lanes stop before the
    // first word decoded later that does.
    const uint32_t first = sample ? at + 1 : handedBack ? at : 0;
    if (first < std::min(g.codeWords, g.program->codeWords)) g.program->at(first);
    if (g.program->writesForward())
        for (uint32_t l = 0; l < n; ++l)
            for (uint32_t k = 0; k < 8; ++k) lanes.forward[k * n + l] = quad[l].forward[k];
    else
        lanes.forward = nullptr;
    if (sample) budget -= n;
    lanes.pc = first;
    lanes.cleared = taken;
    if (taken < cleared) lanes.ceiling = taken;
    // Private memory where every invocation has its own.
    LanePrivate privates;
    const bool apart = lanePrivatesOf(quad, nullptr, n, privates);
    // Several quads run their memory words as one quad's lanes do, each
    // lane's access in lane order.
    const bool ended =
        runLanes(g, n, budget, lanes, LaneIds{lanes.localId, helper}, pixels, apart ? &privates : nullptr);
    if (lanes.pc == 0) return;
    for (uint32_t l = 0; l < n; ++l) {
        if (!ended) {
            fromLane(lanes, n, l, quad[l]);
            continue;
        }
        // Its outputs are what an ended pixel leaves.
        quad[l].pc = lanes.pc;
        quad[l].done = true;
        quad[l].atBarrier = false;
    }
}

static_assert(sizeof(EuPixelLanes::words) == 4 * laneWords32(kQuadLanesMost) &&
                  sizeof(EuPixelLanes::flags) == laneBytes(kQuadLanesMost),
              "the pixel lanes hold what the lanes of the most quads run together hold");

namespace {

// The lanes' own run of euRunPixelLanes (quads and registers within their
// bounds), quad after quad of the rows as the caller filled them.
bool runPixelLanes(const EuGroupSetup& g, EuPixelLanes& pl, uint32_t quads, uint32_t registers, uint64_t& budget) {
    const uint32_t n = 4 * quads;
    // Fewer quads than the rows were filled for: the rows closed up to
    // their width (each row moves down, never over one still to move).
    if (n < EuPixelLanes::kLanes)
        for (uint32_t k = 1; k < registers; ++k) std::memmove(pl.words + size_t(k) * n, pl.row(k), 4 * size_t(n));
    GroupLanes lanes = lanesOver(pl.words, pl.flags, n);
    for (uint32_t l = 0; l < n; ++l) lanes.p[kEuEntryPredicate * n + l] = pl.helper[l] ? 0 : 1;
    pl.lanes = n;
    pl.pc = 0;
    pl.cleared = registers;
    pl.forwardKept = false;
    if (!g.program || g.geometry || g.generalPathOnly) return false;
    // The forwarding registers start at 0, kept by the lanes when a word
    // decoded so far writes one (the first word among them).
    if (std::min(g.codeWords, g.program->codeWords)) g.program->at(0);
    if (g.program->writesForward()) {
        std::memset(lanes.forward, 0, 4 * 8 * size_t(n));
        pl.forwardKept = true;
    } else {
        lanes.forward = nullptr;
    }
    lanes.pc = 0;
    lanes.cleared = registers;
    // Each lane's private memory where the scratch space holds a share for
    // every lane (its invocation takes the same share, euPixelLaneShare).
    LanePrivate privates;
    const bool own = g.scratch.bytes && g.privateBytes && uint64_t(n) * g.privateBytes <= g.scratch.size;
    for (uint32_t l = 0; own && l < n; ++l) {
        privates.memory[l] = g.scratch.bytes + euPixelLaneShare(g.scratch.size, g.privateBytes, n, l);
        privates.bytes[l] = g.privateBytes;
    }
    privates.least = g.privateBytes;
    const bool ended =
        runLanes(g, n, budget, lanes, LaneIds{lanes.localId, pl.helper}, pl.pixels, own ? &privates : nullptr);
    pl.pc = lanes.pc;
    pl.cleared = lanes.cleared;
    return ended && lanes.pc != 0;
}

}  // namespace

struct EuPixelMemo {
    // What the memory holds quads of: another program, constants or count
    // of input registers starts it afresh.
    const EuProgram* program = nullptr;
    const uint8_t* code = nullptr;
    uint32_t codeWords = 0;
    const uint32_t* constants = nullptr;
    uint32_t constantCount = 0;
    uint32_t registers = 0;
    bool usable = false;
    uint64_t looked = 0, found = 0;
    struct Quad {
        uint64_t hash = 0;
        // False: the quad does not end in the lanes (it parts, or stops);
        // quads of its key run as they come.
        bool ends = false;
        uint64_t cost = 0;  // the instructions its four lanes count
        uint32_t pc = 0;
        EuPixelOutputs out[4];
    };
    std::vector<Quad> quads;
    std::vector<uint32_t> keys;  // keyWords() a quad, in the quads' order
    uint32_t keyWords() const { return 4 * keyedCount + 1; }
    // Few distinct quads a draw are worth remembering: a draw of pixels
    // that differ finds nothing and gives the memory up.
    static constexpr uint32_t kMostQuads = 64;
    static constexpr uint32_t kMostRegisters = 64;
    static constexpr uint64_t kTrials = 256;
    // The input registers the code may read before writing them: those
    // it never reads (the window position loaded for code that takes
    // none) leave a quad's outputs and count as they are.
    uint32_t keyed[kMostRegisters] = {};
    uint32_t keyedCount = 0;

    // Quad q's key (its input registers lane by lane, then its helpers)
    // into key, and its hash.
    uint64_t keyOf(const EuPixelLanes& pl, uint32_t q, uint32_t* key) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        uint32_t at = 0;
        for (uint32_t i = 0; i < keyedCount; ++i) {
            const uint32_t* const row = pl.words + size_t(keyed[i]) * EuPixelLanes::kLanes + 4 * q;
            for (uint32_t j = 0; j < 4; ++j) {
                key[at++] = row[j];
                h = (h ^ row[j]) * 0x100000001B3ull;
            }
        }
        uint32_t helpers = 0;
        for (uint32_t j = 0; j < 4; ++j) helpers |= uint32_t(pl.helper[4 * q + j] != 0) << j;
        key[at] = helpers;
        return (h ^ helpers) * 0x100000001B3ull;
    }
    // The remembered quad of that key, or null.
    const Quad* find(uint64_t hash, const uint32_t* key) const {
        const uint32_t words = keyWords();
        for (size_t i = 0; i < quads.size(); ++i)
            if (quads[i].hash == hash && std::memcmp(keys.data() + i * words, key, 4 * size_t(words)) == 0)
                return &quads[i];
        return nullptr;
    }
    Quad* remember(uint64_t hash, const uint32_t* key) {
        if (quads.size() >= kMostQuads) return nullptr;
        // Never moved: the quads a run found are read after it learns.
        if (quads.empty()) quads.reserve(kMostQuads);
        quads.emplace_back();
        keys.insert(keys.end(), key, key + keyWords());
        quads.back().hash = hash;
        return &quads.back();
    }
};

void euPixelLanesRemember(EuPixelLanes& lanes) { lanes.memo = std::make_shared<EuPixelMemo>(); }

uint64_t euPixelLanesRemembered(const EuPixelLanes& lanes) { return lanes.memo ? lanes.memo->found : 0; }

bool euRunPixelLanes(const EuGroupSetup& g, EuPixelLanes& pl, uint32_t quads, uint32_t registers, uint64_t& budget) {
    quads = std::min(std::max(quads, 1u), kEuQuadsTogether);
    registers = std::min(registers, kEuCommonRegisters);
    EuPixelMemo* const m = pl.memo.get();
    if (!m || !g.program || g.geometry || g.generalPathOnly) return runPixelLanes(g, pl, quads, registers, budget);
    if (m->program != g.program || m->code != g.code || m->codeWords != g.codeWords || m->constants != g.constants ||
        m->constantCount != g.constantCount || m->registers != registers) {
        *m = EuPixelMemo();
        m->program = g.program;
        m->code = g.code;
        m->codeWords = g.codeWords;
        m->constants = g.constants;
        m->constantCount = g.constantCount;
        m->registers = registers;
        m->usable = registers <= EuPixelMemo::kMostRegisters && g.codeWords == g.program->codeWords &&
                    g.program->readsOnlyRegisters();
        if (m->usable)
            for (uint32_t k = 0; k < registers; ++k)
                if (g.program->entryReads()[k]) m->keyed[m->keyedCount++] = k;
    }
    if (!m->usable || (m->found == 0 && m->looked >= EuPixelMemo::kTrials))
        return runPixelLanes(g, pl, quads, registers, budget);
    // Each quad's key, and the quad remembered with it.
    uint32_t keys[kEuQuadsTogether][4 * EuPixelMemo::kMostRegisters + 1];
    uint64_t hashes[kEuQuadsTogether];
    const EuPixelMemo::Quad* known[kEuQuadsTogether];
    uint32_t missing[kEuQuadsTogether], misses = 0;
    uint64_t knownCost = 0;
    bool apart = false;  // a quad of a key that does not end in the lanes
    for (uint32_t q = 0; q < quads; ++q) {
        hashes[q] = m->keyOf(pl, q, keys[q]);
        known[q] = m->find(hashes[q], keys[q]);
        ++m->looked;
        if (!known[q]) {
            missing[misses++] = q;
            continue;
        }
        ++m->found;
        apart = apart || !known[q]->ends;
        knownCost += known[q]->cost;
    }
    if (apart) return runPixelLanes(g, pl, quads, registers, budget);
    const auto give = [&](uint32_t q, EuPixelOutputs* const* pixels) {
        for (uint32_t j = 0; j < 4; ++j) *pixels[4 * q + j] = known[q]->out[j];
    };
    if (misses == 0) {
        if (budget < knownCost) return runPixelLanes(g, pl, quads, registers, budget);
        for (uint32_t q = 0; q < quads; ++q) give(q, pl.pixels);
        budget -= knownCost;
        pl.lanes = 4 * quads;
        pl.pc = known[quads - 1]->pc;
        pl.cleared = registers;
        pl.forwardKept = false;
        return true;
    }
    // The quads not remembered run; one key among them is remembered from
    // what they left (each of them counts the same).
    bool oneKey = true;
    for (uint32_t i = 1; i < misses; ++i)
        oneKey = oneKey && hashes[missing[i]] == hashes[missing[0]] &&
                 std::memcmp(keys[missing[i]], keys[missing[0]], 4 * size_t(m->keyWords())) == 0;
    const auto learn = [&](bool ended, uint64_t cost, EuPixelOutputs* const* first) {
        if (!oneKey || (ended && cost % misses != 0)) return;
        EuPixelMemo::Quad* const r = m->remember(hashes[missing[0]], keys[missing[0]]);
        if (!r) return;
        r->ends = ended;
        if (!ended) return;
        r->cost = cost / misses;
        r->pc = pl.pc;
        for (uint32_t j = 0; j < 4; ++j) r->out[j] = *first[j];
    };
    if (misses == quads) {
        const uint64_t before = budget;
        const bool ended = runPixelLanes(g, pl, quads, registers, budget);
        // A run stopped by the instruction limit says nothing of the quads.
        if (ended || budget > 0) learn(ended, before - budget, pl.pixels);
        return ended;
    }
    // Quads remembered and quads not: those not run alone, moved to the
    // first places; where they do not end so, every quad goes back to its
    // place and all of them run as the lanes run them.
    const uint32_t rows = registers;
    uint32_t kept[EuPixelMemo::kMostRegisters * EuPixelLanes::kLanes];
    for (uint32_t k = 0; k < rows; ++k)
        std::memcpy(kept + size_t(k) * EuPixelLanes::kLanes, pl.row(k), 4 * EuPixelLanes::kLanes);
    uint8_t helper[EuPixelLanes::kLanes];
    EuPixelOutputs* pixels[EuPixelLanes::kLanes];
    std::memcpy(helper, pl.helper, sizeof helper);
    std::memcpy(pixels, pl.pixels, sizeof pixels);
    EuPixelOutputs outputs[EuPixelLanes::kLanes];
    for (uint32_t i = 0; i < misses; ++i) {
        const uint32_t q = missing[i];
        for (uint32_t j = 0; j < 4; ++j) outputs[4 * q + j] = *pixels[4 * q + j];
        if (q == i) continue;
        for (uint32_t k = 0; k < rows; ++k) std::memcpy(pl.row(k) + 4 * i, pl.row(k) + 4 * q, 16);
        for (uint32_t j = 0; j < 4; ++j) {
            pl.helper[4 * i + j] = helper[4 * q + j];
            pl.pixels[4 * i + j] = pixels[4 * q + j];
        }
    }
    uint64_t left = budget;
    const bool ended = runPixelLanes(g, pl, misses, registers, left);
    if (ended && left >= knownCost) {
        for (uint32_t q = 0; q < quads; ++q)
            if (known[q]) give(q, pixels);
        learn(true, budget - left, pl.pixels);
        std::memcpy(pl.pixels, pixels, sizeof pixels);
        std::memcpy(pl.helper, helper, sizeof helper);
        budget = left - knownCost;
        pl.lanes = 4 * quads;
        return true;
    }
    if (!ended && left > 0) learn(false, 0, pl.pixels);
    for (uint32_t k = 0; k < rows; ++k)
        std::memcpy(pl.row(k), kept + size_t(k) * EuPixelLanes::kLanes, 4 * EuPixelLanes::kLanes);
    std::memcpy(pl.helper, helper, sizeof helper);
    std::memcpy(pl.pixels, pixels, sizeof pixels);
    for (uint32_t i = 0; i < misses; ++i)
        for (uint32_t j = 0; j < 4; ++j) *pixels[4 * missing[i] + j] = outputs[4 * missing[i] + j];
    return runPixelLanes(g, pl, quads, registers, budget);
}

void euTakePixelLane(const EuPixelLanes& pl, uint32_t l, EuInvocation& v) {
    const uint32_t n = pl.lanes;
    GroupLanes lanes;
    uint32_t* const words = const_cast<uint32_t*>(pl.words);
    lanes.r = words;
    lanes.written = words + size_t(kEuCommonRegisters) * n;
    lanes.localId = lanes.written + 4 * size_t(n);
    lanes.scratch = lanes.localId + 3 * size_t(n);
    lanes.forward = pl.forwardKept ? lanes.scratch + 4 * size_t(n) : nullptr;
    lanes.p = const_cast<uint8_t*>(pl.flags);
    lanes.pc = pl.pc;
    lanes.cleared = pl.cleared;
    fromLane(lanes, n, l, v);
    // Lanes that ran nothing leave a fresh invocation.
    if (pl.pc == 0) v.lastWrittenKept = false;
}

void euResolveLaneExchanges(EuInvocation quad[4]) {
    for (int k = 0; k < 4; ++k) {
        EuInvocation& v = quad[k];
        if (!v.exchangePending) continue;
        if (v.exchange.from == kVoteAny || v.exchange.from == kVoteAll) {
            // IFALL holds where every invocation waiting at the same word
            // holds it, IFANY where one does (an invocation that ended or
            // went elsewhere has no say). The votes are the execution
            // mask's: helpers and the pixels the code killed (out of it)
            // follow the quad's live pixels where one of them waits there,
            // so that a helper's own condition (what its skipped memory
            // accesses left) neither keeps the quad in a loop nor takes the
            // helper out of it, and a killed pixel, whose values no longer
            // count, cannot hold its live neighbours in a loop either.
            // With no live pixel there, the helpers decide; killed pixels
            // alone decide nothing, so that IFALL holds and IFANY does not,
            // and they leave every loop.
            const bool all = v.exchange.from == kVoteAll;
            const auto waits = [&](const EuInvocation& o) {
                return o.exchangePending && o.pc == v.pc && o.exchange.from == v.exchange.from;
            };
            const auto live = [](const EuInvocation& o) { return !o.helper && o.p[kEuEntryPredicate]; };
            bool covered = false;
            for (int j = 0; j < 4; ++j) covered = covered || (waits(quad[j]) && live(quad[j]));
            bool result = all;
            for (int j = 0; j < 4; ++j) {
                const EuInvocation& o = quad[j];
                if (!waits(o) || (covered ? !live(o) : !o.helper)) continue;
                result = all ? result && o.exchange.values[0] != 0 : result || o.exchange.values[0] != 0;
            }
            v.exchangeResult[0] = result ? 1 : 0;
            continue;
        }
        const EuInvocation& source = quad[v.exchange.from & 3];
        const bool met = source.exchangePending && source.pc == v.pc;
        for (uint32_t step = 0; step < v.exchange.steps && step < 4; ++step)
            v.exchangeResult[step] = met ? source.exchange.values[step] : v.exchange.values[step];
    }
    for (int k = 0; k < 4; ++k)
        if (quad[k].exchangePending) {
            quad[k].exchangePending = false;
            quad[k].exchangeReady = true;
        }
}

}  // namespace simgpu
