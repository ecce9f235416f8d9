// The IL listing. Each parsed instruction is written back in the syntax of
// its shader model, so a listing reads like the program that was handed to
// the back end: models 4 and 5 as tokenised assembly, models 1 to 3 in their
// older register names. The driver's own opcodes keep their names in both.
#include "bec/recompile/dis_il_listing.h"

#include <cstring>
#include <initializer_list>

#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/ir/ir_format_string.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"

namespace {

// The text being formed and its capacity.
struct Text {
    char* p;
    size_t cap;
    template <class... T>
    void put(const char* format, T... args) {
        const size_t n = std::strlen(p);
        if (n + 1 < cap) irFormatString(p + n, cap - n, format, args...);
    }
};

constexpr uint32_t kVertexShader = 0xFFFE, kPixelShader = 0xFFFF;
constexpr uint32_t kPredicateBase = 6144;
constexpr uint32_t kIcbKind = 3;
constexpr uint32_t kSm4Base = 128, kSm4Last = 345;
constexpr uint32_t kDriverBase = 640, kDriverLast = 717;

uint32_t shaderType(uint32_t versionToken) { return versionToken >> 16; }
bool rgba(uint32_t versionToken) { return shaderType(versionToken) == kPixelShader; }
bool multiVertex(uint32_t versionToken) {
    const uint32_t t = shaderType(versionToken);
    return t >= 0xFFFB && t <= 0xFFFD;
}

uint32_t popcount(uint32_t v) {
    uint32_t n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

// The declaration vocabulary, by the base of each group.
constexpr const char* kVocabulary[] = {
    // system values 0-25
    "undefined", "position", "clip_distance", "cull_distance", "rt_array_index", "vp_array_index", "vertex_id",
    "primitive_id", "instance_id", "is_front_face", "sampleIndex", "finalQuadUeq0EdgeTessFactor",
    "finalQuadVeq0EdgeTessFactor", "finalQuadUeq1EdgeTessFactor", "finalQuadVeq1EdgeTessFactor",
    "finalQuadUInsideTessFactor", "finalQuadVInsideTessFactor", "finalTriUeq0EdgeTessFactor",
    "finalTriVeq0EdgeTessFactor", "finalTriWeq0EdgeTessFactor", "finalTriInsideTessFactor", "finalLineDetailTessFactor",
    "finalLineDensityTessFactor", "base_vertex_id", "base_instance_id", "draw_id",
    // driver system values 256-266
    "pointsize", "clipvertex", "frontcolor", "frontcolor2", "backcolor", "backcolor2", "pointCoord",
    "is_helper_invocation", "samplemask", "samplePosition", "patchverticesin",
    // return types
    "float", "unorm", "snorm", "sint", "uint", "float", "uscaled", "unorm_srgb",
    // resource dimensions
    "unknown", "Buffer", "Texture1D", "Texture2D", "Texture2DMS", "Texture3D", "TextureCube", "Texture1DArray",
    "Texture2DArray", "Texture2DArrayMS", "Texturecubearray", "Texture2drect", "Rawbuffer", "Structurebuffer",
    // constant-buffer access
    "immediateIndexed", "dynamicIndexed",
    // sampler modes
    "default", "comparison", "mono",
    // interpolation modes
    "constant", "constant", "linear", "linear_centroid", "linear_noperspective", "linear_noperspective_centroid",
    "linear_sample", "linear_noperspective_sample",
    // output topologies
    "?", "pointlist", "linelist", "linestrip", "trianglelist", "trianglestrip", "?", "?", "?", "?", "linelist_adj",
    "linestrip_adj", "trianglelist_adj", "trianglestrip_adj",
    // input primitives
    "?", "point", "line", "triangle", "?", "?", "line_adj", "triangle_adj",
    // tessellator domains
    "undefined", "domain_isoline", "domain_tri", "domain_quad",
    // partitionings
    "undefined", "partitioning_integer", "partitioning_pow2", "partitioning_fractional_odd",
    "partitioning_fractional_even",
    // output primitives
    "undefined", "output_point", "output_line", "output_tri_cw", "output_tri_ccw",
    // shader-model-1-3 usages
    "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent", "binormal", "tessfactor",
    "positiont", "color", "fog", "depth", "sample"};
static_assert(sizeof kVocabulary / sizeof kVocabulary[0] == 122, "the vocabulary has 122 names");

// A group of the vocabulary: its base and size.
struct Group {
    uint32_t base, count;
};
constexpr Group kSystemValues{0, 26}, kDriverValues{26, 11}, kReturnTypes{37, 8}, kDimensions{45, 14}, kAccess{59, 2},
    kSamplerModes{61, 3}, kInterpolations{64, 8}, kTopologies{72, 14}, kPrimitives{86, 8}, kDomains{94, 4},
    kPartitionings{98, 5}, kOutputPrimitives{103, 5}, kUsages{108, 14};

// Codes outside a group's range have no entry; they print as unknown rather
// than reading past the table.
const char* vocabulary(Group g, uint32_t code) { return code < g.count ? kVocabulary[g.base + code] : "?"; }

const char* systemValue(uint32_t code) {
    return code >= 256 ? vocabulary(kDriverValues, code - 256) : vocabulary(kSystemValues, code);
}

constexpr const char* kSm4Names[] = {"add",
                                     "and",
                                     "break",
                                     "breakc",
                                     "call",
                                     "callc",
                                     "case",
                                     "continue",
                                     "continuec",
                                     "cut",
                                     "default",
                                     "deriv_rtx",
                                     "deriv_rty",
                                     "discard",
                                     "div",
                                     "dp2",
                                     "dp3",
                                     "dp4",
                                     "else",
                                     "emit",
                                     "emitcut",
                                     "endif",
                                     "endloop",
                                     "endswitch",
                                     "eq",
                                     "exp",
                                     "frc",
                                     "ftoi",
                                     "ftou",
                                     "ge",
                                     "iadd",
                                     "if",
                                     "ieq",
                                     "ige",
                                     "ilt",
                                     "imad",
                                     "imax",
                                     "imin",
                                     "imul",
                                     "ine",
                                     "ineg",
                                     "ishl",
                                     "ishr",
                                     "itof",
                                     "label",
                                     "ld",
                                     "ld_ms",
                                     "log",
                                     "loop",
                                     "lt",
                                     "mad",
                                     "min",
                                     "max",
                                     "customData",
                                     "mov",
                                     "movc",
                                     "mul",
                                     "ne",
                                     "nop",
                                     "not",
                                     "or",
                                     "resinfo",
                                     "ret",
                                     "retc",
                                     "round_ne",
                                     "round_ni",
                                     "round_pi",
                                     "round_z",
                                     "rsq",
                                     "sample",
                                     "sample_c",
                                     "sample_c_lz",
                                     "sample_l",
                                     "sample_d",
                                     "sample_b",
                                     "sqrt",
                                     "switch",
                                     "sincos",
                                     "udiv",
                                     "ult",
                                     "uge",
                                     "umul",
                                     "umad",
                                     "umax",
                                     "umin",
                                     "ushr",
                                     "utof",
                                     "xor",
                                     "dcl_resource",
                                     "dcl_constantbuffer",
                                     "dcl_sampler",
                                     "dcl_index_range",
                                     "dcl_output_prim_topology",
                                     "dcl_input_prim_type",
                                     "dcl_max_output_vertices",
                                     "dcl_input",
                                     "dcl_input_sgv",
                                     "dcl_input_siv",
                                     "dcl_input_ps",
                                     "dcl_input_ps_sgv",
                                     "dcl_input_ps_siv",
                                     "dcl_output",
                                     "dcl_output_sgv",
                                     "dcl_output_siv",
                                     "dcl_temps",
                                     "dcl_indexableTemp",
                                     "dcl_global_flags",
                                     "reserved1",
                                     "lod",
                                     "gather4",
                                     "samplepos",
                                     "sampleinfo",
                                     "filt4_po_w",
                                     "hs_decls",
                                     "hs_control_point_phase",
                                     "hs_fork_phase",
                                     "hs_join_phase",
                                     "emit_stream",
                                     "cut_stream",
                                     "emitthencut_stream",
                                     "fcall",
                                     "bufinfo",
                                     "rtx_coarse",
                                     "rtx_fine",
                                     "rty_coarse",
                                     "rty_fine",
                                     "gather4_c",
                                     "gather4_po",
                                     "gather4_po_c",
                                     "rcp",
                                     "f32tof16",
                                     "f16tof32",
                                     "uaddc",
                                     "usubb",
                                     "countbits",
                                     "firstbit_hi",
                                     "firstbit_lo",
                                     "firstbit_shi",
                                     "ubfe",
                                     "ibfe",
                                     "bfi",
                                     "bfrev",
                                     "swapc",
                                     "dcl_stream",
                                     "dcl_function_body",
                                     "dcl_function_table",
                                     "dcl_interface",
                                     "dcl_input_control_point_count",
                                     "dcl_output_control_point_count",
                                     "dcl_tessellator_domain",
                                     "dcl_tessellator_partitioning",
                                     "dcl_tessellator_output_primitive",
                                     "dcl_hs_max_tessfactor",
                                     "dcl_hs_fork_instances",
                                     "dcl_hs_join_instances",
                                     "dcl_thread_group",
                                     "dcl_uav_typed",
                                     "dcl_uav_raw",
                                     "dcl_uav_struct",
                                     "dcl_tgsm_raw",
                                     "dcl_tgsm_struct",
                                     "dcl_resource_raw",
                                     "dcl_resource_struct",
                                     "ld_uav_typed",
                                     "st_uav_typed",
                                     "ld_raw",
                                     "st_raw",
                                     "ld_struct",
                                     "st_struct",
                                     "atomic_and",
                                     "atomic_or",
                                     "atomic_xor",
                                     "atomic_cmp_st",
                                     "atomic_iadd",
                                     "atomic_imax",
                                     "atomic_imin",
                                     "atomic_umax",
                                     "atomic_umin",
                                     "imm_atomic_alloc",
                                     "imm_atomic_consume",
                                     "imm_atomic_iadd",
                                     "imm_atomic_and",
                                     "imm_atomic_or",
                                     "imm_atomic_xor",
                                     "imm_atomic_elth",
                                     "imm_atomic_cmp_elth",
                                     "imm_atomic_imax",
                                     "imm_atomic_imin",
                                     "imm_atomic_umax",
                                     "imm_atomic_umin",
                                     "sync",
                                     "dadd",
                                     "dmax",
                                     "dmin",
                                     "dmul",
                                     "deq",
                                     "dge",
                                     "dlt",
                                     "dne",
                                     "dmov",
                                     "dmovc",
                                     "dtof",
                                     "ftod",
                                     "eval_snapped",
                                     "eval_sample_index",
                                     "eval_centroid",
                                     "dcl_input vGSInstanceID",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     "ddiv",
                                     "dfma",
                                     nullptr,
                                     nullptr,
                                     "dtoi",
                                     "dtou",
                                     "itod",
                                     "utod"};
static_assert(sizeof kSm4Names / sizeof kSm4Names[0] == kSm4Last - kSm4Base + 1, "one name per model 4/5 opcode");

constexpr const char* kDriverNames[] = {"asincos",       "atan",
                                        "pow",           "expe",
                                        "loge",          "sign",
                                        "mod",           "mix",
                                        "step",          "sstep",
                                        "crs3",          "nrm2",
                                        "nrm3",          "nrm4",
                                        "any",           "all",
                                        "noise",         "sample_c_l",
                                        "sample_c_b",    "sample_c_d",
                                        "deal",          "shuffle",
                                        "pack",          "unpack",
                                        "imul_pp",       "sad",
                                        "dpn",           "ave",
                                        "clamp",         "iclamp",
                                        "load",          "store",
                                        "dcl_res_addr",  "nor",
                                        "isum",          "idiv",
                                        "isInf",         "isNan",
                                        "sample_lod",    "sample_levels",
                                        "dsqrt",         "drsq",
                                        "dsign",         "dround_ni",
                                        "dround_z",      "dround_ne",
                                        "dround_pi",     "dmod",
                                        "dmix",          nullptr,
                                        nullptr,         "isDNan",
                                        "isDInf",        nullptr,
                                        nullptr,         nullptr,
                                        nullptr,         nullptr,
                                        nullptr,         "ddp4",
                                        nullptr,         nullptr,
                                        nullptr,         nullptr,
                                        nullptr,         nullptr,
                                        "gather4_spo",   "gather4_spo_c",
                                        "fma",           "frexp",
                                        "dfrexp",        "ldexp",
                                        "dldexp",        "allInvocations",
                                        "anyInvocation", "allInvocationsEqual",
                                        "reserved0",     "num_opcodes"};
static_assert(sizeof kDriverNames / sizeof kDriverNames[0] == kDriverLast - kDriverBase + 1,
              "one name per driver opcode");

const char* driverName(uint32_t op) {
    const char* n = op >= kDriverBase && op <= kDriverLast ? kDriverNames[op - kDriverBase] : nullptr;
    return n ? n : "???";
}

const char* sm4Name(const IlInstr* in) {
    const uint32_t op = in->ilOpcode;
    if (op == kSm4Base + 53 && in->ilCustomClass == kIcbKind) return "dcl_immediateConstantBuffer";
    if (op >= kSm4Base && op <= kSm4Last) {
        const char* n = kSm4Names[op - kSm4Base];
        return n ? n : "???";
    }
    return driverName(op);
}

bool named(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

bool between(const char* name, const char* first, const char* last) {
    bool inside = false;
    for (const char* n : kSm4Names) {
        if (n && std::strcmp(n, first) == 0) inside = true;
        if (inside && n && std::strcmp(n, name) == 0) return true;
        if (n && std::strcmp(n, last) == 0) return false;
    }
    return false;
}

enum class Form { None, Sources, Destination, Declaration, DestinationAndSources };

Form sm4Form(const char* n) {
    if (named(n, {"break",
                  "continue",
                  "cut",
                  "default",
                  "else",
                  "emit",
                  "emitcut",
                  "endif",
                  "endloop",
                  "endswitch",
                  "loop",
                  "nop",
                  "ret",
                  "dcl_global_flags",
                  "hs_decls",
                  "hs_control_point_phase",
                  "hs_fork_phase",
                  "hs_join_phase",
                  "dcl_hs_join_instances",
                  "sync",
                  "dcl_immediateConstantBuffer"}))
        return Form::None;
    if (named(n, {"breakc", "call", "callc", "case", "continuec", "discard", "if", "label", "retc", "switch",
                  "emit_stream", "dcl_stream"}))
        return Form::Sources;
    if (named(n, {"dcl_resource", "dcl_constantbuffer", "dcl_sampler", "dcl_index_range", "dcl_indexableTemp"}) ||
        between(n, "dcl_input", "dcl_output_siv") || between(n, "dcl_uav_typed", "dcl_resource_struct"))
        return Form::Destination;
    if (named(n, {"dcl_output_prim_topology", "dcl_input_prim_type", "dcl_max_output_vertices", "dcl_temps",
                  "dcl_thread_group", "dcl_input vGSInstanceID"}) ||
        between(n, "dcl_input_control_point_count", "dcl_hs_fork_instances"))
        return Form::Declaration;
    return Form::DestinationAndSources;
}

const char* maskText(uint32_t mask, uint32_t versionToken, bool pixelLetters) {
    return disChannelMaskText(mask & 0xF, pixelLetters && rgba(versionToken));
}

void predicate(Text& t, const IlInstr* in, uint32_t versionToken) {
    if (!(in->ilPredFlags & 1)) return;
    t.put("(");
    if (in->ilPredFlags & 2) t.put("!");
    t.put("p%d", int32_t(in->ilPredReg - kPredicateBase));
    const bool vertex = shaderType(versionToken) == kVertexShader;
    t.put("%s", disChannelMaskText(1u << (in->ilPredSwizzle & 3), !vertex));
    t.put(")");
}

void sourceComponents(Text& t, const IlSource& s, uint32_t versionToken) {
    const char* letters = rgba(versionToken) ? "rgba" : "xyzw";
    const uint32_t a = s.swizzle[0] & 3, b = s.swizzle[1] & 3, c = s.swizzle[2] & 3, d = s.swizzle[3] & 3;
    if (a == 0 && b == 1 && c == 2 && d == 3) return;
    char text[6] = {};
    if (a == b && b == c && c == d) {
        text[0] = letters[a];
    } else {
        text[0] = '.';
        text[1] = letters[a], text[2] = letters[b], text[3] = letters[c], text[4] = letters[d];
    }
    t.put("%s", text);
}

// The operand record behind an index: the destination's own fields, or a
// source record (the relative-index operands are source records too).
struct Operand {
    uint32_t type, reg, first;
    uint8_t flags;
    const IlSource* source;  // null for a destination
    uint32_t writeMask;
    uint32_t indexSlot, firstSlot;
    const IlDest* dest;
};

bool operandOf(const IlInstr* in, int32_t index, Operand* o) {
    if (index == -1 || index == -2) {
        const IlDest& d = in->ilDst[index == -1 ? 0 : 1];
        *o = {d.type,  d.reg,       d.index[0],         uint8_t(d.relative ? 0x0A : 0),
              nullptr, d.writeMask, IL_DEST_INDEX_SLOT, IL_SOURCE_SLOTS,
              &d};
        return true;
    }
    if (index < 0 || uint32_t(index) >= IL_SOURCE_SLOTS) return false;
    const IlSource& s = in->ilSrc[index];
    const uint32_t i = uint32_t(index);
    // Only the six sources have index operands of their own.
    const uint32_t indexSlot = i < IL_SOURCES ? i + 6 : IL_SOURCE_SLOTS;
    const uint32_t firstSlot = i < 4 ? i + 10 : IL_SOURCE_SLOTS;
    *o = {s.type, s.reg, s.index[0], s.flags, &s, 0, indexSlot, firstSlot, nullptr};
    return true;
}

bool isDeclarationWithRange(const char* n) {
    return named(n, {"dcl_resource", "dcl_constantbuffer", "dcl_sampler", "dcl_uav_typed", "dcl_uav_raw",
                     "dcl_uav_struct", "dcl_resource_raw", "dcl_resource_struct"});
}

void sm4Operand(Text& t, const IlInstr* in, int32_t index, uint32_t versionToken, uint32_t depth);

// The text of the operand in `slot` (an index operand), or "?" when the
// record cannot hold one.
void indexText(Text& t, const IlInstr* in, uint32_t slot, uint32_t versionToken, uint32_t depth) {
    if (slot >= IL_SOURCE_SLOTS || depth > 0) {
        t.put("?");
        return;
    }
    sm4Operand(t, in, int32_t(slot), versionToken, depth + 1);
}

void registerIndex(Text& t, const IlInstr* in, const Operand& o, bool relative, uint32_t versionToken, uint32_t depth) {
    if (!relative) {
        t.put("[%d]", int32_t(o.reg));
        return;
    }
    t.put("[");
    indexText(t, in, o.indexSlot, versionToken, depth);
    if (o.reg)
        t.put("+%d]", int32_t(o.reg));
    else
        t.put("]");
}

void sm4Operand(Text& t, const IlInstr* in, int32_t index, uint32_t versionToken, uint32_t depth) {
    Operand o;
    if (!operandOf(in, index, &o)) return;
    const uint32_t mod = o.source ? o.source->srcMod : 0;
    const bool abs = mod == 11 || mod == 12;
    if (mod == 1 || mod == 12) t.put("-");
    if (abs) t.put("abs(");
    if (mod == 13) t.put("!");
    const bool relative = (o.flags & 0x2) && (o.flags & 0x8);
    const bool firstRelative = (o.flags & 0x2) && (o.flags & 0x4);
    auto twoDimensional = [&](const char* letter) {
        t.put("%s", letter);
        if (firstRelative) {
            t.put("[%d + ", int32_t(o.first));
            indexText(t, in, o.firstSlot, versionToken, depth);
            t.put("]");
        } else {
            t.put("[%d]", int32_t(o.first));
        }
        registerIndex(t, in, o, relative, versionToken, depth);
    };
    auto plain = [&](const char* letter) {
        t.put("%s", letter);
        if (relative) {
            registerIndex(t, in, o, true, versionToken, depth);
        } else {
            t.put("%d", int32_t(o.reg));
        }
    };
    bool components = true;
    const uint32_t version = in->ilVersion & 0xFFFF;
    const char* rangeLetter = o.type == 3 ? "t" : o.type == 43 ? "cb" : o.type == 10 ? "s" : o.type == 77 ? "u" : "";
    if (*rangeLetter && version >= 0x0501) {
        const uint32_t* ix = o.dest ? o.dest->index : o.source->index;
        if (isDeclarationWithRange(sm4Name(in)))
            t.put("%s%d[%d:%d], space=%d", rangeLetter, int32_t(o.reg), int32_t(ix[0]), int32_t(ix[1]),
                  int32_t(o.dest ? o.dest->regSpace : ix[2]));
        else
            t.put("%s%d[%d]", rangeLetter, int32_t(o.reg), int32_t(ix[0]));
    } else {
        static constexpr const char* kNamed64[] = {"functionBody",    "functionTable",  "Interface",
                                                   "functionInput",   "functionOutput", "vOutputControlPointID",
                                                   "vForkInstanceID", "vJoinInstanceID"};
        static constexpr const char* kNamed79[] = {
            "threadID",      "threadGrpID",          "threadIDinGrp",     "samplemask",  "threadIDinGrp_flat",
            "vGSInstanceID", "oDepth_Greater_Equal", "oDepth_Less_Equal", "cyclecounter"};
        static constexpr const char* kNamed90[] = {"oDepth_Unchanged", "oDepth_Any",      "workGroupSize",
                                                   "numWorkGroups",    "patchverticesin", "ViewID_OVR"};
        switch (o.type) {
        case 0: plain("r"); break;
        case 1:
        case 39:
            if (multiVertex(versionToken))
                twoDimensional("v");
            else
                plain("v");
            break;
        case 3: plain("t"); break;
        case 9: t.put("oDepth"); break;
        case 10: plain("s"); break;
        case 18: plain("l"); break;
        case 37: {
            const uint32_t* v = o.source ? o.source->imm : nullptr;
            if (v) t.put("vec4(0x%x, 0x%x, 0x%x, 0x%x)", v[0], v[1], v[2], v[3]);
            components = false;
            break;
        }
        case 41: plain("o"); break;
        case 42: twoDimensional("x"); break;
        case 43: twoDimensional("cb"); break;
        case 44:
            t.put("imm_cb");
            registerIndex(t, in, o, relative, versionToken, depth);
            break;
        case 45: t.put("vPrim"); break;
        case 46: t.put("NULL"); break;
        case 47: t.put("oMask"); break;
        case 48: t.put("rasterizer"); break;
        case 72: plain("vcp"); break;
        case 73: plain("vocp"); break;
        case 74:
            t.put("vpc");
            registerIndex(t, in, o, (o.flags & 0x2) != 0, versionToken, depth);
            break;
        case 75: t.put("vDomain"); break;
        case 76: t.put("this"); break;
        case 77:
            t.put("u");
            registerIndex(t, in, o, relative, versionToken, depth);
            break;
        case 78: plain("g"); break;
        default:
            if (o.type >= 64 && o.type <= 71)
                t.put("%s", kNamed64[o.type - 64]);
            else if (o.type >= 79 && o.type <= 87)
                t.put("%s", kNamed79[o.type - 79]);
            else if (o.type >= 90 && o.type <= 95)
                t.put("%s", kNamed90[o.type - 90]);
            else
                t.put("???");
            break;
        }
    }
    if (abs) t.put(")");
    if (components) {
        if (o.source)
            sourceComponents(t, *o.source, versionToken);
        else if ((o.writeMask & 0xF) != 0xF)
            t.put("%s", maskText(o.writeMask, versionToken, true));
    }
    if (o.source && (o.source->flags & 0x40)) t.put(".pp");
}

void destinationModifiers(Text& t, const IlDest& d) {
    if (d.resultMod & 1) t.put("_sat");
    if (d.resultMod & 2) t.put("_pp");
    if (d.resultMod & 4) t.put("_centroid");
}

bool hasSecondDestination(const IlInstr* in) { return in->ilDst[1].type != 46 && (in->ilDst[1].writeMask & 0xF); }

int32_t nibble(uint32_t v, uint32_t shift) {
    const int32_t n = int32_t((v >> shift) & 0xF);
    return n >= 8 ? n - 16 : n;
}

void sm4Declaration(Text& t, const IlInstr* in, const char* n) {
    const uint32_t w1 = in->ilSrc[0].imm[0], w2 = in->ilSrc[0].imm[1];
    if (named(n, {"dcl_resource"})) {
        t.put(", %s", vocabulary(kDimensions, w1));
        for (uint32_t s = 0; s < 16; s += 4) t.put(", %s", vocabulary(kReturnTypes, (w2 >> s) & 7));
    } else if (named(n, {"dcl_constantbuffer"})) {
        t.put(", %s", vocabulary(kAccess, w1));
    } else if (named(n, {"dcl_sampler"})) {
        t.put(", %s", vocabulary(kSamplerModes, w1));
    } else if (named(n, {"dcl_index_range"})) {
        t.put(", %d", int32_t(w1));
    } else if (named(n, {"dcl_output_prim_topology"})) {
        t.put(", %s", vocabulary(kTopologies, w1));
    } else if (named(n, {"dcl_input_prim_type"})) {
        if (w1 > 7)
            t.put(", %d%s", int32_t(w1 - 7), "_control_point_patch");
        else
            t.put(", %s", vocabulary(kPrimitives, w1));
    } else if (named(n, {"dcl_max_output_vertices", "dcl_temps", "dcl_input_control_point_count",
                         "dcl_output_control_point_count", "dcl_hs_fork_instances", "dcl_tgsm_raw",
                         "dcl_input vGSInstanceID"})) {
        t.put(" %d", int32_t(w1));
    } else if (named(n, {"dcl_input_sgv", "dcl_input_siv", "dcl_output_sgv", "dcl_output_siv"})) {
        t.put(", %s", systemValue(w2));
    } else if (named(n, {"dcl_input_ps"})) {
        t.put(", %s", w1 == 14 ? "uint_varying" : w1 == 15 ? "int_varying" : vocabulary(kInterpolations, w1));
    } else if (named(n, {"dcl_input_ps_sgv", "dcl_input_ps_siv"})) {
        t.put(", %s, %s", vocabulary(kInterpolations, w1), systemValue(w2));
    } else if (named(n, {"dcl_tessellator_domain"})) {
        t.put(" %s", vocabulary(kDomains, w1));
    } else if (named(n, {"dcl_tessellator_partitioning"})) {
        t.put(" %s", vocabulary(kPartitionings, w1));
    } else if (named(n, {"dcl_tessellator_output_primitive"})) {
        t.put(" %s", vocabulary(kOutputPrimitives, w1));
    } else if (named(n, {"dcl_hs_max_tessfactor"})) {
        float f;
        std::memcpy(&f, &w1, sizeof f);
        char number[48];
        irFormatFloat(number, f);
        t.put(" %s", number);
    } else if (named(n, {"dcl_thread_group"})) {
        t.put(" %d, %d, %d", int32_t(w1), int32_t(in->ilSrc[1].imm[0]), int32_t(in->ilSrc[2].imm[0]));
    } else if (named(n, {"dcl_tgsm_struct"})) {
        t.put(" %d, %d", int32_t(w1), int32_t(in->ilSrc[1].imm[0]));
    }
}

void immediateConstantBuffer(Text& t, const IlInstr* in) {
    const uint32_t groups = in->ilCustomData ? in->ilCustomCount / 4 : 0;
    if (groups == 0) {
        t.put(" {}");
        return;
    }
    constexpr uint32_t kShownGroups = 32;
    t.put(" {");
    for (uint32_t g = 0; g < groups && g < kShownGroups; ++g) {
        const uint32_t* v = in->ilCustomData + 4 * g;
        t.put("%s{0x%x, 0x%x, 0x%x, 0x%x}", g ? ", " : "", v[0], v[1], v[2], v[3]);
    }
    if (groups >= kShownGroups) t.put("%s...", groups > kShownGroups ? ", " : "");
    t.put("}");
}

void formatSm4(Text& t, const IlInstr* in, uint32_t versionToken) {
    predicate(t, in, versionToken);
    const char* n = sm4Name(in);
    t.put("%s", n);
    if (named(n, {"breakc", "callc", "continuec", "discard", "if", "retc"})) {
        const uint32_t test = (in->ilControl >> 7) & 7;
        t.put(test == 0 ? "_z" : test == 1 ? "_nz" : "_na");
    }
    if (named(n, {"dcl_uav_typed", "dcl_uav_raw", "dcl_uav_struct"}) && in->ilOwner) {
        const uint32_t slot = in->ilDst[0].reg;
        if (slot < 64 && (in->ilOwner->uavCoherentMask >> slot & 1)) t.put("_glc");
        if (slot < 64 && (in->ilOwner->uavRovMask >> slot & 1)) t.put("_rov");
    }
    if (named(n, {"resinfo"})) {
        if (in->ilReturnType == 1) t.put("_rcpFloat");
        if (in->ilReturnType == 2) t.put("_uint");
    }
    if (named(n, {"sampleinfo"}) && in->ilReturnType == 1) t.put("_uint");
    const uint32_t offsets = in->ilDst[0].texelOffset & 0xFFF;
    if (offsets) t.put("_aoffimmi(%d,%d,%d)", nibble(offsets, 0), nibble(offsets, 4), nibble(offsets, 8));
    const Form form = sm4Form(n);
    const bool destination = form == Form::Destination || form == Form::DestinationAndSources;
    if (destination) destinationModifiers(t, in->ilDst[0]);

    char operand[DIS_IL_LINE_BYTES];
    auto appendOperand = [&](int32_t index) {
        disFormatIlOperandSm4(operand, in, index, versionToken);
        t.put("%s", operand);
    };
    auto sources = [&]() {
        const uint32_t count = popcount((in->ilOperandMask >> 3) & 0x3F);
        for (uint32_t s = 0; s < count; ++s) {
            if (s) t.put(", ");
            appendOperand(int32_t(s));
        }
    };
    switch (form) {
    case Form::None:
    case Form::Declaration: break;
    case Form::Sources:
        t.put(" ");
        sources();
        break;
    case Form::Destination:
        t.put(" ");
        appendOperand(-1);
        break;
    case Form::DestinationAndSources:
        t.put(" ");
        appendOperand(-1);
        if (hasSecondDestination(in)) {
            destinationModifiers(t, in->ilDst[1]);
            t.put(", ");
            appendOperand(-2);
        }
        t.put(", ");
        sources();
        break;
    }
    sm4Declaration(t, in, n);
    if (std::strcmp(n, "dcl_immediateConstantBuffer") == 0) immediateConstantBuffer(t, in);
}

// Shader models 1-3.
const char* sm3Name(uint32_t op) {
    static constexpr const char* kLow[] = {
        "nop",    "mov",  "add", "sub",     "mad",   "mul",   "rcp",   "rsq",  "dp3",  "dp4",  "min",  "max",    "slt",
        "sge",    "exp",  "log", "lit",     "dst",   "lrp",   "frc",   "m4x4", "m4x3", "m3x4", "m3x3", "m3x2",   "call",
        "callnz", "loop", "ret", "endloop", "label", "dcl",   "pow",   "crs",  "sgn",  "abs",  "nrm",  "sincos", "rep",
        "endrep", "if",   "if",  "else",    "endif", "break", "break", "mova", "defb", "defi"};
    static constexpr const char* kHigh[] = {
        "texcoord",   "texkill",    "tex",           "texbem",     "texbeml",    "texreg2ar",   "texreg2gb",
        "texm3x2pad", "texm3x2tex", "texm3x3pad",    "texm3x3tex", nullptr,      "texm3x3spec", "texm3x3vspec",
        "expp",       "logp",       "cnd",           "def",        "texreg2rgb", "texdp3tex",   "texm3x2depth",
        "texdp3",     "texm3x3",    "texdepth",      "cmp",        "bem",        "dp2add",      "dsx",
        "dsy",        "texldd",     "setp",          "texldl",     "breakp",     nullptr,       nullptr,
        nullptr,      nullptr,      "arl",           "dph",        "flr",        "swz",         "sin",
        "cos",        nullptr,      "sample_c",      "lit",        nullptr,      "and",         "continue",
        "tex_c",      "texldl_c",   "tex_flt4_po_w", "sne",        "sgt"};
    static_assert(sizeof kLow / sizeof kLow[0] == 49, "opcodes 0-48");
    static_assert(sizeof kHigh / sizeof kHigh[0] == 54, "opcodes 64-117");
    const char* n = nullptr;
    if (op < 49)
        n = kLow[op];
    else if (op >= 64 && op <= 117)
        n = kHigh[op - 64];
    else if (op == 0xFFFD)
        n = "phase";
    return n ? n : "???";
}

void sm3Modifier(Text& t, uint32_t mod, bool front) {
    static constexpr const char* kFront[] = {"", "-", "", "-", "", "-", "1-", "", "-", "", "", "", "-", "!"};
    static constexpr const char* kBack[] = {"",    "",    "_bias", "_bias", "_bx2", "_bx2", "",
                                            "_x2", "_x2", "_dz",   "_dw",   "_abs", "_abs", ""};
    if (mod < 14) t.put("%s", front ? kFront[mod] : kBack[mod]);
}

void formatSm3Operand(Text& t, const IlInstr* in, int32_t index, uint32_t versionToken, uint32_t depth) {
    Operand o;
    if (!operandOf(in, index, &o)) return;
    const uint32_t mod = o.source ? o.source->srcMod : 0;
    sm3Modifier(t, mod, true);
    const bool vertex = shaderType(versionToken) == kVertexShader;
    const int32_t n = int32_t(o.reg);
    bool indexable = false;
    bool components = true;
    switch (o.type) {
    case 0:
    case 16: t.put("r%d", n); break;
    case 1:
    case 39: t.put("v"), indexable = true; break;
    case 2: t.put("c"), indexable = true; break;
    case 3:
        if (vertex)
            t.put("a0");
        else
            t.put("t%d", n);
        break;
    case 4:
        if (o.reg < 3) t.put("%s", o.reg == 0 ? "oPos" : o.reg == 1 ? "oFog" : "oPts");
        break;
    case 5: t.put("oD%d", n); break;
    case 6:
        if (vertex && ((versionToken >> 8) & 0xFF) < 3)
            t.put("oT%d", n);
        else
            t.put("o"), indexable = true;
        break;
    case 7: t.put("i%d", n); break;
    case 8: t.put("oC%d", n); break;
    case 9: t.put("oDepth"); break;
    case 10: t.put("s%d", n); break;
    case 11:
    case 12:
    case 13: t.put("c"), indexable = true; break;
    case 14: t.put("b%d", n); break;
    case 15: t.put("aL"); break;
    case 17:
        if (o.reg < 2) t.put("%s", o.reg == 0 ? "vPos" : "vFace");
        break;
    case 18: t.put("l%d", n); break;
    case 19: t.put("p%d", int32_t(o.reg - kPredicateBase)); break;
    case 20: t.put("oG%d", n); break;
    case 21: t.put("vG%d", n); break;
    case 37:
        if (o.source)
            t.put("vec4(0x%x, 0x%x, 0x%x, 0x%x)", o.source->imm[0], o.source->imm[1], o.source->imm[2],
                  o.source->imm[3]);
        components = false;
        break;
    default: break;
    }
    if (indexable) {
        const uint32_t offset = o.type == 11 ? 2048 : o.type == 12 ? 4096 : o.type == 13 ? 6144 : 0;
        const int32_t number = int32_t(o.reg + offset);
        if ((o.flags & 0x2) && o.indexSlot < IL_SOURCE_SLOTS && depth == 0) {
            t.put("[");
            formatSm3Operand(t, in, int32_t(o.indexSlot), versionToken, depth + 1);
            if (number)
                t.put("+%d]", number);
            else
                t.put("]");
        } else {
            t.put("%d", number);
        }
    }
    sm3Modifier(t, mod, false);
    if (components) {
        if (o.source)
            sourceComponents(t, *o.source, versionToken);
        else if ((o.writeMask & 0xF) != 0xF)
            t.put("%s", maskText(o.writeMask, versionToken, true));
    }
}

void formatSm3(Text& t, const IlInstr* in, uint32_t versionToken) {
    predicate(t, in, versionToken);
    if (in->ilExtFlags & 1) t.put("+");
    const uint32_t op = in->ilOpcode;
    const uint32_t count = (in->ilOperandMask & 1) + popcount((in->ilOperandMask >> 3) & 0xF);
    const bool shortTexture = (op == 64 || op == 66 || op == 113) && count < 2;
    if (op == 64 || op == 66 || op == 113) {
        t.put("%s", shortTexture ? sm3Name(op) : op == 64 ? "texcrd" : op == 66 ? "texld" : "tex_c_");
        if (!shortTexture && op != 64) {
            if (in->ilControl == 1) t.put("p");
            if (in->ilControl == 0x20000) t.put("b");
        }
    } else {
        t.put("%s", sm3Name(op));
    }
    if (op == 41 || op == 45 || op == 94) {
        static constexpr const char* kTests[] = {"", "_gt", "_eq", "_ge", "_lt", "_ne", "_le"};
        if (in->ilControl >= 1 && in->ilControl <= 6) t.put("%s", kTests[in->ilControl]);
    }
    const uint32_t word = in->ilSrc[0].imm[0];
    if (op == 31) {
        const uint32_t type = in->ilDst[0].type;
        const bool usage = shaderType(versionToken) == kVertexShader || (type == 3 && (word & 0xF));
        if (usage) {
            t.put("_%s", vocabulary(kUsages, word & 0xF));
            t.put("%d", int32_t((word >> 16) & 0xF));
        } else if (type == 10) {
            static constexpr const char* kTextures[] = {"_2d", "_cube", "_volume", "_rect"};
            const uint32_t texture = (word >> 27) & 0xF;
            if (texture >= 2 && texture <= 5) t.put("%s", kTextures[texture - 2]);
        }
    }
    const bool noDestination =
        op == 25 || op == 26 || op == 27 || op == 30 || op == 38 || op == 40 || op == 41 || op == 45 || op == 96;
    const bool noSources = op == 0 || op == 28 || op == 29 || op == 39 || op == 42 || op == 43 || op == 44 ||
                           op == 112 || op == 0xFFFD || op == 31 || op == 47 || op == 48 || op == 81 || op == 65 ||
                           shortTexture;
    char operand[DIS_IL_LINE_BYTES];
    auto appendOperand = [&](int32_t index) {
        disFormatIlOperandSm3(operand, in, index, versionToken);
        t.put("%s", operand);
    };
    if (!noDestination && (in->ilOperandMask & 1)) {
        static constexpr const char* kShifts[] = {"", "_x2", "_x4", "_x8", "", "",    "",    "",
                                                  "", "",    "",    "",    "", "_d8", "_d4", "_d2"};
        t.put("%s", kShifts[in->ilDst[0].shift & 0xF]);
        destinationModifiers(t, in->ilDst[0]);
        t.put(" ");
        appendOperand(-1);
    }
    if (op == 48) {
        for (uint32_t k = 0; k < 4; ++k) t.put(", %d", int32_t(in->ilSrc[0].imm[k]));
    } else if (op == 81) {
        for (uint32_t k = 0; k < 4; ++k) {
            float f;
            std::memcpy(&f, &in->ilSrc[0].imm[k], sizeof f);
            char number[48];
            irFormatFloat(number, f);
            t.put(", %s", number);
        }
    } else if (op == 47) {
        t.put(word ? ", true" : ", false");
    }
    if (noSources) return;
    t.put(noDestination ? " " : ", ");
    // The presence word's bit 0 marks the destination, so only bits 3-6
    // count sources here.
    const uint32_t listed = popcount((in->ilOperandMask >> 3) & 0xF);
    const uint32_t sources = listed ? listed : 1;
    for (uint32_t s = 0; s < sources && s < IL_SOURCES; ++s) {
        if (s) t.put(", ");
        appendOperand(int32_t(s));
    }
}

void formatInstr(Text& t, const IlInstr* in, uint32_t versionToken) {
    if (((versionToken >> 8) & 0xFF) > 3)
        formatSm4(t, in, versionToken);
    else
        formatSm3(t, in, versionToken);
}

}  // namespace

void disFormatIlOperandSm4(char* text, const IlInstr* in, int32_t operand, uint32_t versionToken) {
    text[0] = '\0';
    Text t{text, DIS_IL_LINE_BYTES};
    sm4Operand(t, in, operand, versionToken, 0);
}

void disFormatIlOperandSm3(char* text, const IlInstr* in, int32_t operand, uint32_t versionToken) {
    text[0] = '\0';
    Text t{text, DIS_IL_LINE_BYTES};
    formatSm3Operand(t, in, operand, versionToken, 0);
}

void disFormatIlInstrSm4(const IlInstr* in, char* line, uint32_t versionToken, size_t size) {
    Text t{line, size};
    formatSm4(t, in, versionToken);
}

void disFormatIlInstrSm3(const IlInstr* in, char* line, uint32_t versionToken, size_t size) {
    Text t{line, size};
    formatSm3(t, in, versionToken);
}

void disFormatIlInstr(const IlInstr* in, char* line, uint32_t versionToken, size_t size) {
    Text t{line, size};
    formatInstr(t, in, versionToken);
}

void disDumpIlProgram(ScmDataStruct* ds, const DisLineSink* sink) {
    if (!ds) return;
    constexpr uint32_t kSmallBuffer = 64;
    constexpr size_t kLargeBytes = 0x30000;
    for (const IlInstr* in = ds->ilList; in; in = in->next) {
        char small[DIS_IL_LINE_BYTES];
        char* line = small;
        size_t cap = sizeof small;
        void* large = nullptr;
        if (in->ilCustomClass == kIcbKind && in->ilCustomCount > kSmallBuffer) {
            if (!ds->context || irAlloc(ds->context, kLargeBytes, &large) != 0) return;
            line = static_cast<char*>(large);
            cap = kLargeBytes;
        }
        char number[16];
        irFormatString(number, sizeof number, "%d", int32_t(in->ilSeq));
        number[4] = '\0';
        irFormatString(line, cap, "%s.", number);
        Text t{line, cap};
        while (std::strlen(line) < 6) t.put(" ");
        formatInstr(t, in, ds->versionToken);
        line[DIS_IL_LINE_BYTES - 1] = '\0';
        if (sink && sink->line) sink->line(sink->user, line);
        if (large) irFree(ds->context, large);
    }
}
