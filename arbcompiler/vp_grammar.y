/* Grammar of ARB vertex programs with its actions: declarations, bindings,
 * instructions and operands. */
%define api.pure full
%define api.prefix {vpg}
%locations
%parse-param {ArbParseContext* ctx}
%lex-param {ArbParseContext* ctx}
/* A sign before a constant source belongs to the source operand (shift). */
%expect 24

/* Every grammar bison makes names its stack union and symbol enum alike;
 * both grammars of this library link into one program, so each gets names
 * of its own (types defined twice under one name break the one-definition
 * rule, which the link-time optimiser reports). */
%code top {
#define yyalloc vpgalloc
#define yysymbol_kind_t vpgsymbol_kind_t
}

%code requires {
#include <cstdint>
#include "arbcompiler/arb_records.h"
#include "arbcompiler/arb_scanner.h"
#define VPGLTYPE ArbLocation
#define VPGLTYPE_IS_DECLARED 1
#define VPGLTYPE_IS_TRIVIAL 1
}

%union {
    ArbTokenValue tok;
    char* str;
    uint32_t u;
    float f;
    ArbSourceOperand* src;
    ArbDestOperand* dst;
    ArbIndexRecord* index;
    ArbVariable* var;
}

%code {
#include <cstring>
#include "arbcompiler/arb_context.h"
#include "arbcompiler/arb_grammar_support.h"
#include "arbcompiler/arb_instructions.h"
#include "arbcompiler/arb_legalize.h"
#include "arbcompiler/arb_symbols.h"
#include "arbcompiler/sm2_tokens.h"

static int vpglex(VPGSTYPE* value, VPGLTYPE* location, ArbParseContext* ctx);
static void vpgerror(VPGLTYPE* location, ArbParseContext* ctx, const char* message);

/* A semantic error at the end of a symbol ends the parse. */
#define FAIL(index, loc) do { arbRaiseError(ctx, (index), (loc).last_line, (loc).last_column); YYABORT; } while (0)
/* A record the pools could not give ends the parse (error 16 when a fixed pool is full). */
#define NEED(p) do { if (!(p)) YYABORT; } while (0)

namespace {

constexpr uint32_t kCondUpdate = 0x10000;  /* DP3C: a DP3 followed by the GT/LE update */

ArbGrammarState* grammar(ArbParseContext* ctx) { return ctx->parser->grammar; }

bool markUsed(ArbParseContext* ctx, ArbVariable* v, uint32_t k) {
    if (!v || !arbEnsureVariableRegisters(ctx, v)) return false;
    v->registers[k] = 1;
    return true;
}

/* Inline bindings share one symbol per variable name. */
ArbSymbol* anonymous(ArbParseContext* ctx, ArbVariable* v, uint32_t kind) {
    char name[16];
    ArbSymbol* s = arbFindOrDeclareSymbol(ctx, arbVariableName(ctx, v, name));
    if (!s) return nullptr;
    if (!s->variable) {
        s->kind = kind;
        s->variable = v;
        s->count = 1;
    }
    return s;
}

ArbSourceOperand* sourceOn(ArbParseContext* ctx, ArbSymbol* s, uint32_t swizzle = kArbIdentitySwizzle) {
    ArbSourceOperand* op = s ? arbNewSourceOperand(ctx, s, 0) : nullptr;
    ArbIndexRecord* index = op ? arbNewIndexRecord(ctx) : nullptr;
    if (!index) return nullptr;
    op->index = index;
    op->swizzle = swizzle;
    return op;
}

ArbDestOperand* destOn(ArbParseContext* ctx, ArbSymbol* s, uint32_t mask) {
    ArbDestOperand* d = s ? arbNewDestOperand(ctx, s, 0) : nullptr;
    if (d) d->mask = mask;
    return d;
}

ArbStateRecord* newRecord(ArbParseContext* ctx, uint32_t kind, uint32_t group, uint32_t selector, uint32_t property,
                          uint32_t indexSlot, uint32_t index) {
    ArbStateRecord* r = arbNewStateRecord(ctx);
    if (!r) return nullptr;
    r->first = arbStateWord(kind, group, selector, property, 0);
    r->indexSlot = uint16_t(indexSlot);
    r->stateIndex = index;
    return r;
}

ArbVariable* paramOf(ArbParseContext* ctx, ArbStateRecord* r) {
    return r ? arbNewVariable(ctx, kArbParam, arbStateRecordIndex(ctx, r), 1) : nullptr;
}

void setProperty(ArbStateRecord* r, uint32_t property) { r->first = (r->first & ~(0xFFu << 20)) | (property & 0xFF) << 20; }
void setSelector(ArbStateRecord* r, uint32_t selector) { r->first = (r->first & ~(0xFFu << 12)) | (selector & 0xFF) << 12; }
void setRows(ArbStateRecord* r, uint32_t first, uint32_t last) {
    r->first |= 1u << 28;
    r->rowSlot = 4;
    r->firstRow = first;
    r->lastRow = last;
}

ArbVariable* constant(ArbParseContext* ctx, const float* values) {
    ArbStateRecord* r = arbNewStateRecord(ctx);
    if (!r) return nullptr;
    std::memcpy(r->values, values, sizeof(r->values));
    return paramOf(ctx, r);
}

/* Conventional (1) and generic (2) bindings of one attribute number exclude each other. */
bool claimAttribute(ArbParseContext* ctx, uint32_t word, uint32_t how) {
    uint32_t& usage = grammar(ctx)->attributeUsage[word];
    if (usage == (how == 1 ? 2u : 1u)) return false;
    usage = how;
    return true;
}

/* Sources pass through the negative-offset rewrite; the count restarts per instruction. */
ArbSourceOperand* legalise(ArbParseContext* ctx, ArbSourceOperand* src) { return arbRewriteNegativeOffset(ctx, src); }

ArbInstruction* instruction(ArbParseContext* ctx, uint32_t opcode, ArbDestOperand* d, ArbSourceOperand* a,
                            ArbSourceOperand* b = nullptr, ArbSourceOperand* c = nullptr) {
    ArbInstruction* in = arbNewInstruction(ctx, opcode & 0xFFFF);
    if (!in) return nullptr;
    in->dest = d;
    in->sources[0] = a;
    in->sources[1] = b;
    in->sources[2] = c;
    in->sourceCount = c ? 3 : b ? 2 : 1;
    if (opcode & kCondUpdate) in->conditionUpdate = 1;
    return in;
}

bool positionInvariant(ArbParseContext* ctx) {
    for (uint32_t row = 0; row < 4; ++row) {
        ArbVariable* out = arbNewVariable(ctx, kArbOutput, 0, 1);
        ArbSymbol* outSymbol = out ? anonymous(ctx, out, kArbOutput) : nullptr;
        if (!outSymbol || !markUsed(ctx, outSymbol->variable, 0)) return false;
        ArbStateRecord* r = newRecord(ctx, 2, 14, 19, 10, 0, 0);
        if (!r) return false;
        setRows(r, row, row);
        ArbVariable* p = paramOf(ctx, r);
        ArbSymbol* ps = p ? anonymous(ctx, p, kArbParam) : nullptr;
        ArbVariable* pos = arbNewVariable(ctx, kArbAttrib, 0, 1);
        ArbSymbol* posSymbol = pos ? anonymous(ctx, pos, kArbAttrib) : nullptr;
        if (!ps || !posSymbol || !markUsed(ctx, ps->variable, 0) || !markUsed(ctx, posSymbol->variable, 0)) return false;
        grammar(ctx)->attributeUsage[0] = 1;
        grammar(ctx)->flags |= kArbPositionInvariant;
        if (!instruction(ctx, sm2::kDp4, destOn(ctx, outSymbol, 1u << row), sourceOn(ctx, ps), sourceOn(ctx, posSymbol)))
            return false;
    }
    return true;
}

bool writesInvariantPosition(ArbParseContext* ctx, const ArbVariable* v) {
    return (grammar(ctx)->flags & kArbPositionInvariant) && v->kind == kArbOutput && v->index == 0;
}

bool isNew(ArbParseContext* ctx, const char* name) { return arbLookupSymbol(ctx, name) == nullptr; }

ArbSymbol* declare(ArbParseContext* ctx, const char* name, uint32_t kind, ArbVariable* v) {
    ArbSymbol* s = arbDeclareSymbol(ctx, name);
    if (!s) return nullptr;
    s->kind = kind;
    s->variable = v;
    s->count = 1;
    return s;
}

}  // namespace
}

%token <tok> T_END 258 T_OPTION 259 T_ARL 260 T_ABS 261 T_FLR 262 T_FRC 263 T_LIT 264 T_MOV 265 T_EX2 266
%token <tok> T_EXP 267 T_LG2 268 T_LOG 269 T_RCP 270 T_RSQ 271 T_POW 272 T_ADD 273 T_DP3 274 T_DP3C 275
%token <tok> T_DP4 276 T_DPH 277 T_DST 278 T_MAX 279 T_MIN 280 T_MUL 281 T_SGE 282 T_SLT 283 T_SUB 284
%token <tok> T_XPD 285 T_MAD 286 T_SWZ 287 T_ATTRIB 288 T_VERTEX 289 T_POSITION 290 T_WEIGHT 291
%token <tok> T_NORMAL 292 T_COLOR 293 T_PRIMARY 294 T_SECONDARY 295 T_FOGCOORD 296 T_TEXCOORD 297
%token <tok> T_MATRIXINDEX 298 T_PARAM 299 T_STATE 300 T_MATERIAL 301 T_LIGHT 302 T_LIGHTMODEL 303
%token <tok> T_LIGHTPROD 304 T_TEXGEN 305 T_FOG 306 T_CLIP 307 T_PLANE 308 T_POINT 309 T_ROW 310
%token <tok> T_AMBIENT 311 T_DIFFUSE 312 T_SPECULAR 313 T_EMISSION 314 T_SHININESS 315 T_ATTENUATION 316
%token <tok> T_SPOT 317 T_HALF 318 T_DIRECTION 319 T_SCENECOLOR 320 T_EYE 321 T_OBJECT 322 T_PARAMS 323
%token <tok> T_SIZE 324 T_MATRIX 325 T_INVERSE 326 T_TRANSPOSE 327 T_INVTRANS 328 T_MODELVIEW 329
%token <tok> T_PROJECTION 330 T_MVP 331 T_TEXTURE 332 T_PALETTE 333 T_PROGRAM 334 T_LOCAL 335 T_ENV 336
%token <tok> T_RESULT 337 T_POINTSIZE 338 T_FRONT 339 T_BACK 340 T_TEMP 341 T_ADDRESS 342 T_OUTPUT 343
%token <tok> T_ALIAS 344 T_IDENTIFIER 345 T_INTEGER 346 T_FLOAT 347 T_SWIZZLE 348 T_DOTDOT 349

%type <str> identifier swizzleSuffix
%type <u> VECTORop SCALARop BINSCop BINop TRIop extSwizComp extSwizSel optionalSign faceType colorType
%type <u> optArraySize optTexCoordNum stateLightNumber stateMatrixRowNum progEnvParamNum progLocalParamNum
%type <u> stateMatProperty stateLightProperty stateLightProdProperty stateTexGenType stateFogProperty
%type <u> statePointProperty stateMatrixModifier
%type <dst> maskedDstReg dstReg
%type <src> scalarSrcReg swizzleSrcReg srcReg
%type <index> progParamArrayMem addrRegOffset
%type <var> vtxAttribBinding resultBinding paramSingleInit paramSingleItemUse paramMultipleItem paramMultInitList
%type <var> stateMultipleItem stateSingleItem programSingleItem programMultipleItem progEnvParams progEnvParam
%type <var> progLocalParams progLocalParam paramConstDecl paramConstUse paramConstVector stateLModItem
%type <f> floatConstant signedScalar

%start program

%%

program: programStart optionSequence statementSequence T_END {
        NEED(arbNewInstruction(ctx, sm2::kEnd));
    };
programStart: %empty { arbResetGrammarState(ctx); };
optionSequence: optionSequence option | %empty;
option: T_OPTION identifier ';' {
        if (std::strcmp($2, "ARB_position_invariant") == 0) {
            NEED(positionInvariant(ctx));
        } else if (std::strcmp($2, "NV_vertex_program3") != 0) {
            FAIL(kArbErrUnsupported, @2);
        }
    };
statementSequence: statementSequence statement | %empty;
statement: ARL_instruction ';' | VECTORop_instruction ';' | VECTORop_condInstruction ';' | SCALARop_instruction ';'
    | BINSCop_instruction ';' | BINop_instruction ';' | TRIop_instruction ';' | SWZ_instruction ';'
    | ATTRIB_statement ';' | PARAM_statement ';' | TEMP_statement ';' | ADDRESS_statement ';'
    | OUTPUT_statement ';' | ALIAS_statement ';' | T_IDENTIFIER ':';

ARL_instruction: T_ARL identifier swizzleSuffix ',' scalarSrcReg {
        ArbSymbol* a = arbLookupSymbol(ctx, $2);
        if (!a) FAIL(kArbErrUndefined, @2);
        if (!a->variable || a->variable->kind != kArbAddress) FAIL(kArbErrRegisterKind, @2);
        if (std::strcmp($3, "x") != 0) FAIL(kArbErrMask, @3);
        grammar(ctx)->legalisedSources = 0;
        ArbSourceOperand* src = legalise(ctx, $5);
        if (!src) FAIL(kArbErrUnsupported, @$);
        ArbVariable* t0 = arbNewVariable(ctx, kArbTemp, 0, 1);
        ArbSymbol* temp = t0 ? anonymous(ctx, t0, kArbTemp) : nullptr;
        NEED(temp && markUsed(ctx, temp->variable, 0));
        ArbInstruction* mov = instruction(ctx, sm2::kMov, destOn(ctx, temp, 1), src);
        NEED(mov && mov->dest);
        mov->grammarFlag = 1;
        NEED(markUsed(ctx, a->variable, 0));
        ArbInstruction* arl = instruction(ctx, sm2::kArl, destOn(ctx, a, 1), src);
        NEED(arl && arl->dest);
    };
VECTORop_instruction: VECTORop maskedDstReg ',' swizzleSrcReg {
        grammar(ctx)->legalisedSources = 0;
        ArbSourceOperand* src = legalise(ctx, $4);
        if (!src) FAIL(kArbErrUnsupported, @$);
        NEED(instruction(ctx, $1, $2, src));
    };
VECTORop_condInstruction: VECTORop maskedDstReg '(' swizzleSrcReg ')' ',' swizzleSrcReg {
        grammar(ctx)->legalisedSources = 0;
        ArbSourceOperand* src = legalise(ctx, $7);
        if (!src) FAIL(kArbErrUnsupported, @$);
        ArbInstruction* in = instruction(ctx, $1, $2, src);
        NEED(in);
        in->predicate = $4;
    };
VECTORop: T_ABS { $$ = sm2::kAbs; } | T_FLR { $$ = sm2::kFlr; } | T_FRC { $$ = sm2::kFrc; }
    | T_LIT { $$ = sm2::kLit; } | T_MOV { $$ = sm2::kMov; };
SCALARop_instruction: SCALARop maskedDstReg ',' scalarSrcReg {
        grammar(ctx)->legalisedSources = 0;
        ArbSourceOperand* src = legalise(ctx, $4);
        if (!src) FAIL(kArbErrUnsupported, @$);
        NEED(instruction(ctx, $1, $2, src));
    };
SCALARop: T_EX2 { $$ = sm2::kExp; } | T_EXP { $$ = sm2::kExpp; } | T_LG2 { $$ = sm2::kLog; }
    | T_LOG { $$ = sm2::kLogp; } | T_RCP { $$ = sm2::kRcp; } | T_RSQ { $$ = sm2::kRsq; };
BINSCop_instruction: BINSCop maskedDstReg ',' scalarSrcReg ',' scalarSrcReg {
        grammar(ctx)->legalisedSources = 0;
        ArbSourceOperand* a = legalise(ctx, $4);
        if (!a) FAIL(kArbErrUnsupported, @4);
        ArbSourceOperand* b = legalise(ctx, $6);
        if (!b) FAIL(kArbErrUnsupported, @6);
        NEED(instruction(ctx, $1, $2, a, b));
    };
BINSCop: T_POW { $$ = sm2::kPow; };
BINop_instruction: BINop maskedDstReg ',' swizzleSrcReg ',' swizzleSrcReg {
        grammar(ctx)->legalisedSources = 0;
        ArbSourceOperand* a = legalise(ctx, $4);
        if (!a) FAIL(kArbErrUnsupported, @4);
        ArbSourceOperand* b = legalise(ctx, $6);
        if (!b) FAIL(kArbErrUnsupported, @6);
        ArbInstruction* in = instruction(ctx, $1, $2, a, b);
        NEED(in);
        if (in->conditionUpdate) NEED(arbUpdateConditionGT(ctx, in));
    };
BINop: T_ADD { $$ = sm2::kAdd; } | T_DP3 { $$ = sm2::kDp3; } | T_DP3C { $$ = sm2::kDp3 | kCondUpdate; }
    | T_DP4 { $$ = sm2::kDp4; } | T_DPH { $$ = sm2::kDph; } | T_DST { $$ = sm2::kDst; } | T_MAX { $$ = sm2::kMax; }
    | T_MIN { $$ = sm2::kMin; } | T_MUL { $$ = sm2::kMul; } | T_SGE { $$ = sm2::kSge; } | T_SLT { $$ = sm2::kSlt; }
    | T_SUB { $$ = sm2::kSub; } | T_XPD { $$ = sm2::kCrs; };
TRIop_instruction: TRIop maskedDstReg ',' swizzleSrcReg ',' swizzleSrcReg ',' swizzleSrcReg {
        grammar(ctx)->legalisedSources = 0;
        ArbSourceOperand* a = legalise(ctx, $4);
        if (!a) FAIL(kArbErrUnsupported, @4);
        ArbSourceOperand* b = legalise(ctx, $6);
        if (!b) FAIL(kArbErrUnsupported, @6);
        ArbSourceOperand* c = legalise(ctx, $8);
        if (!c) FAIL(kArbErrUnsupported, @8);
        NEED(instruction(ctx, $1, $2, a, b, c));
    };
TRIop: T_MAD { $$ = sm2::kMad; };
SWZ_instruction: T_SWZ maskedDstReg ',' srcReg ',' extSwizComp ',' extSwizComp ',' extSwizComp ',' extSwizComp {
        $4->swizzle = $6 | $8 << 8 | $10 << 16 | $12 << 24;
        grammar(ctx)->legalisedSources = 0;
        ArbSourceOperand* src = legalise(ctx, $4);
        if (!src) FAIL(kArbErrUnsupported, @4);
        NEED(instruction(ctx, sm2::kExtSwizzle, $2, src));
    };

scalarSrcReg: optionalSign srcReg swizzleSuffix {
        uint32_t c;
        if (!arbParseScalarSuffix($3, &c)) FAIL(kArbErrScalar, @$);
        $2->swizzle = c * 0x01010101u;
        $2->modifier = $1;
        $$ = $2;
    };
swizzleSrcReg: optionalSign srcReg { $2->swizzle = kArbIdentitySwizzle; $2->modifier = $1; $$ = $2; }
    | optionalSign srcReg swizzleSuffix {
        uint32_t s;
        if (!arbParseSwizzle($3, &s)) FAIL(kArbErrSwizzle, @$);
        $2->swizzle = s;
        $2->modifier = $1;
        $$ = $2;
    };
maskedDstReg: dstReg { $1->mask = 15; $$ = $1; }
    | dstReg swizzleSuffix {
        uint32_t m;
        if (!arbParseWriteMask($2, &m)) FAIL(kArbErrMask, @$);
        $1->mask = m;
        $$ = $1;
    };
extSwizComp: optionalSign extSwizSel { $$ = $2 | ($1 ? 16u : 0u); };
extSwizSel: T_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 1) FAIL(kArbErrSwizzle, @$);
        $$ = n == 0 ? 4 : 5;
    }
    | identifier {
        static const char kLetters[] = "xyzw";
        const char* at = $1[0] && !$1[1] ? std::strchr(kLetters, $1[0]) : nullptr;
        if (!at) FAIL(kArbErrSwizzle, @$);
        $$ = uint32_t(at - kLetters);
    };
srcReg: identifier {
        ArbSymbol* s = arbLookupSymbol(ctx, $1);
        if (!s) FAIL(kArbErrUndefined, @$);
        ArbVariable* v = s->variable;
        bool ok = v && (v->kind == kArbAttrib || v->kind == kArbTemp ||
                        (v->kind == kArbParam && !(v->countWord & kArbArrayFlag)));
        if (!ok) FAIL(kArbErrRegisterKind, @$);
        NEED(markUsed(ctx, v, 0));
        $$ = sourceOn(ctx, s);
        NEED($$);
    }
    | vtxAttribBinding {
        ArbSymbol* s = anonymous(ctx, $1, kArbAttrib);
        NEED(s && markUsed(ctx, s->variable, 0));
        $$ = sourceOn(ctx, s);
        NEED($$);
    }
    | identifier '[' progParamArrayMem ']' {
        ArbSymbol* s = arbLookupSymbol(ctx, $1);
        if (!s) FAIL(kArbErrUndefined, @1);
        ArbVariable* v = s->variable;
        if (!v || v->kind != kArbParam || !(v->countWord & kArbArrayFlag)) FAIL(kArbErrRegisterKind, @1);
        if ($3->address) {
            v->countWord |= kArbRelativeArray;
        } else {
            // Absolute indices are checked as written, never as a signed number.
            if (uint32_t($3->offset) >= arbCountParamRegisters(ctx, v)) FAIL(kArbErrArrayIncomplete, @3);
            NEED(markUsed(ctx, v, uint32_t($3->offset)));
        }
        $$ = arbNewSourceOperand(ctx, s, 0);
        NEED($$);
        $$->index = $3;
        $$->swizzle = kArbIdentitySwizzle;
    }
    | paramSingleItemUse {
        ArbSymbol* s = anonymous(ctx, $1, kArbParam);
        NEED(s && markUsed(ctx, s->variable, 0));
        $$ = sourceOn(ctx, s);
        NEED($$);
    };
dstReg: identifier {
        ArbSymbol* s = arbLookupSymbol(ctx, $1);
        if (!s) FAIL(kArbErrUndefined, @$);
        ArbVariable* v = s->variable;
        if (!v || (v->kind != kArbTemp && v->kind != kArbOutput)) FAIL(kArbErrRegisterKind, @$);
        if (writesInvariantPosition(ctx, v)) FAIL(kArbErrRegisterKind, @$);
        NEED(markUsed(ctx, v, 0));
        $$ = destOn(ctx, s, 15);
        NEED($$);
    }
    | resultBinding {
        if (writesInvariantPosition(ctx, $1)) FAIL(kArbErrRegisterKind, @$);
        ArbSymbol* s = anonymous(ctx, $1, kArbOutput);
        NEED(s && markUsed(ctx, s->variable, 0));
        $$ = destOn(ctx, s, 15);
        NEED($$);
    };
progParamArrayMem: T_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        $$ = arbNewIndexRecord(ctx);
        NEED($$);
        // Beyond every array: the index check rejects it.
        $$->offset = n > 0x7FFFFFFF ? INT32_MAX : int32_t(n);
    }
    | addrRegOffset { $$ = $1; }
    | addrRegOffset '+' T_INTEGER {
        uint64_t n = arbIntegerAsRead($3);
        if (n > 63) FAIL(kArbErrRange, @$);
        $1->offset = int32_t(n);
        $$ = $1;
    }
    | addrRegOffset '-' T_INTEGER {
        uint64_t n = arbIntegerAsRead($3);
        if (n > 64) FAIL(kArbErrRange, @$);
        $1->offset = -int32_t(n);
        $$ = $1;
    };
addrRegOffset: identifier swizzleSuffix {
        ArbSymbol* s = arbLookupSymbol(ctx, $1);
        if (!s) FAIL(kArbErrUndefined, @1);
        if (!s->variable || s->variable->kind != kArbAddress || $2[0] != 'x') FAIL(kArbErrRegisterKind, @1);
        NEED(markUsed(ctx, s->variable, 0));
        uint32_t c;
        if (!arbParseScalarSuffix($2, &c)) FAIL(kArbErrScalar, @$);
        ArbSourceOperand* a = arbNewSourceOperand(ctx, s, 0);
        $$ = arbNewIndexRecord(ctx);
        NEED(a && $$);
        a->swizzle = c * 0x01010101u;
        $$->address = a;
    };

ATTRIB_statement: T_ATTRIB identifier '=' vtxAttribBinding {
        if (!isNew(ctx, $2)) FAIL(kArbErrDuplicate, @2);
        NEED(declare(ctx, $2, kArbAttrib, $4));
    };
vtxAttribBinding: T_VERTEX '.' T_POSITION {
        if (!claimAttribute(ctx, 0, 1)) FAIL(kArbErrAttribConflict, @1);
        $$ = arbNewVariable(ctx, kArbAttrib, 0, 1); NEED($$);
    }
    | T_VERTEX '.' T_WEIGHT {
        if (!claimAttribute(ctx, 1, 1)) FAIL(kArbErrAttribConflict, @1);
        $$ = arbNewVariable(ctx, kArbAttrib, 1, 1); NEED($$);
    }
    | T_VERTEX '.' T_WEIGHT '[' T_INTEGER ']' {
        uint64_t n = arbIntegerAsRead($5);
        if (n > 3) FAIL(kArbErrUnsupported, @5);
        if (!claimAttribute(ctx, n == 0 ? 1 : 15, 1)) FAIL(kArbErrAttribConflict, @1);
        if (n != 0) FAIL(kArbErrDivisible, @5);
        $$ = arbNewVariable(ctx, kArbAttrib, 1, 1); NEED($$);
    }
    | T_VERTEX '.' T_NORMAL {
        if (!claimAttribute(ctx, 2, 1)) FAIL(kArbErrAttribConflict, @1);
        $$ = arbNewVariable(ctx, kArbAttrib, 2, 1); NEED($$);
    }
    | T_VERTEX '.' T_COLOR '.' colorType {
        if (!claimAttribute(ctx, 3 + $5, 1)) FAIL(kArbErrAttribConflict, @1);
        $$ = arbNewVariable(ctx, kArbAttrib, 3 + $5, 1); NEED($$);
    }
    | T_VERTEX '.' T_COLOR {
        if (!claimAttribute(ctx, 3, 1)) FAIL(kArbErrAttribConflict, @1);
        $$ = arbNewVariable(ctx, kArbAttrib, 3, 1); NEED($$);
    }
    | T_VERTEX '.' T_FOGCOORD {
        if (!claimAttribute(ctx, 5, 1)) FAIL(kArbErrAttribConflict, @1);
        $$ = arbNewVariable(ctx, kArbAttrib, 5, 1); NEED($$);
    }
    | T_VERTEX '.' T_TEXCOORD optTexCoordNum {
        if (!claimAttribute(ctx, 8 + $4, 1)) FAIL(kArbErrAttribConflict, @1);
        $$ = arbNewVariable(ctx, kArbAttrib, 8 + $4, 1); NEED($$);
    }
    | T_VERTEX '.' T_MATRIXINDEX '[' T_INTEGER ']' { FAIL(kArbErrUnsupported, @1); }
    | T_VERTEX '.' T_ATTRIB '[' T_INTEGER ']' {
        uint64_t n = arbIntegerAsRead($5);
        if (n > 15) FAIL(kArbErrRange, @5);
        if (!claimAttribute(ctx, uint32_t(n), 2)) FAIL(kArbErrAttribConflict, @1);
        $$ = arbNewVariable(ctx, kArbAttrib, 16 + uint32_t(n), 1); NEED($$);
    };

PARAM_statement: PARAM_singleStmt | PARAM_multipleStmt;
PARAM_singleStmt: T_PARAM identifier '=' paramSingleInit {
        if (!isNew(ctx, $2)) FAIL(kArbErrDuplicate, @2);
        NEED(declare(ctx, $2, kArbParam, $4));
    };
PARAM_multipleStmt: T_PARAM identifier '[' optArraySize ']' '=' '{' paramMultInitList '}' {
        if ($4 != 0 && $4 != arbCountParamRegisters(ctx, $8)) FAIL(kArbErrArraySize, @4);
        if (!isNew(ctx, $2)) FAIL(kArbErrDuplicate, @2);
        $8->countWord |= kArbArrayFlag;
        NEED(declare(ctx, $2, kArbParam, $8));
    };
optArraySize: %empty { $$ = 0; }
    | T_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n < 1 || n > 320) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
paramMultInitList: paramMultipleItem { $$ = $1; }
    | paramMultInitList ',' paramMultipleItem {
        $1->countWord = ($1->countWord & ~kArbCountMask) |
                        ((($1->countWord & kArbCountMask) + ($3->countWord & kArbCountMask)) & kArbCountMask);
        $$ = $1;
    };
paramSingleInit: stateSingleItem | programSingleItem | paramConstDecl;
paramSingleItemUse: stateSingleItem | programSingleItem | paramConstUse;
paramMultipleItem: stateMultipleItem | programMultipleItem | paramConstDecl;
stateMultipleItem: stateSingleItem { $$ = $1; }
    | stateMatrixPrefix stateMatrixName optMatrixRows {
        setProperty(grammar(ctx)->currentRecord, 10);
        $$ = paramOf(ctx, grammar(ctx)->currentRecord); NEED($$);
    }
    | stateMatrixPrefix stateMatrixName '.' stateMatrixModifier optMatrixRows {
        setProperty(grammar(ctx)->currentRecord, $4);
        $$ = paramOf(ctx, grammar(ctx)->currentRecord); NEED($$);
    };
stateSingleItem: T_STATE '.' T_MATERIAL '.' faceType '.' stateMatProperty {
        $$ = paramOf(ctx, newRecord(ctx, 2, 7, 8 + $5, $7, 3, 0)); NEED($$);
    }
    | T_STATE '.' T_MATERIAL '.' stateMatProperty {
        $$ = paramOf(ctx, newRecord(ctx, 2, 7, 8, $5, 3, 0)); NEED($$);
    }
    | T_STATE '.' T_LIGHT '[' stateLightNumber ']' '.' stateLightProperty {
        $$ = paramOf(ctx, newRecord(ctx, 2, 8, $8, $8 == 12 ? 8 : 0, 1, $5)); NEED($$);
    }
    | T_STATE '.' T_LIGHTMODEL stateLModItem { $$ = $4; }
    | T_STATE '.' T_LIGHTPROD '[' stateLightNumber ']' '.' faceType '.' stateLightProdProperty {
        $$ = paramOf(ctx, newRecord(ctx, 2, 10, 8 + $8, $10, 1, $5)); NEED($$);
    }
    | T_STATE '.' T_LIGHTPROD '[' stateLightNumber ']' '.' stateLightProdProperty {
        $$ = paramOf(ctx, newRecord(ctx, 2, 10, 8, $8, 1, $5)); NEED($$);
    }
    | T_STATE '.' T_TEXGEN optTexCoordNum '.' stateTexGenType swizzleSuffix {
        static const char kCoords[] = "strq";
        const char* at = $7[0] && !$7[1] ? std::strchr(kCoords, $7[0]) : nullptr;
        if (!at) FAIL(kArbErrSwizzle, @$);
        $$ = paramOf(ctx, newRecord(ctx, 2, 15, $6, 14 + uint32_t(at - kCoords), 1, $4)); NEED($$);
    }
    | T_STATE '.' T_FOG '.' stateFogProperty {
        $$ = paramOf(ctx, newRecord(ctx, 2, 12, $5, 0, 2, 0)); NEED($$);
    }
    | T_STATE '.' T_CLIP '[' T_INTEGER ']' '.' T_PLANE {
        uint64_t n = arbIntegerAsRead($5);
        if (n > 31) FAIL(kArbErrRange, @5);
        $$ = paramOf(ctx, newRecord(ctx, 2, 16, 25, 0, 1, uint32_t(n))); NEED($$);
    }
    | T_STATE '.' T_POINT '.' statePointProperty {
        $$ = paramOf(ctx, newRecord(ctx, 2, 17, $5, 0, 2, 0)); NEED($$);
    }
    | stateMatrixPrefix stateMatrixName '.' T_ROW '[' stateMatrixRowNum ']' {
        ArbStateRecord* r = grammar(ctx)->currentRecord;
        setProperty(r, 10);
        setRows(r, $6, $6);
        $$ = paramOf(ctx, r); NEED($$);
    }
    | stateMatrixPrefix stateMatrixName '.' stateMatrixModifier '.' T_ROW '[' stateMatrixRowNum ']' {
        ArbStateRecord* r = grammar(ctx)->currentRecord;
        setProperty(r, $4);
        setRows(r, $8, $8);
        $$ = paramOf(ctx, r); NEED($$);
    };
stateMatrixPrefix: T_STATE '.' T_MATRIX '.' { NEED(newRecord(ctx, 2, 14, 0, 0, 0, 0)); };
stateMatProperty: T_AMBIENT { $$ = 3; } | T_DIFFUSE { $$ = 4; } | T_SPECULAR { $$ = 5; } | T_EMISSION { $$ = 6; }
    | T_SHININESS { $$ = 7; };
stateLightProperty: T_AMBIENT { $$ = 3; } | T_DIFFUSE { $$ = 4; } | T_SPECULAR { $$ = 5; } | T_POSITION { $$ = 10; }
    | T_ATTENUATION { $$ = 11; } | T_SPOT '.' T_DIRECTION { $$ = 12; } | T_HALF { $$ = 13; };
stateLModItem: '.' T_AMBIENT { $$ = paramOf(ctx, newRecord(ctx, 2, 9, 3, 0, 2, 0)); NEED($$); }
    | '.' faceType '.' T_SCENECOLOR { $$ = paramOf(ctx, newRecord(ctx, 2, 9, 8 + $2, 9, 3, 0)); NEED($$); }
    | '.' T_SCENECOLOR { $$ = paramOf(ctx, newRecord(ctx, 2, 9, 8, 9, 3, 0)); NEED($$); };
stateLightProdProperty: T_AMBIENT { $$ = 3; } | T_DIFFUSE { $$ = 4; } | T_SPECULAR { $$ = 5; };
stateLightNumber: T_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 7) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
stateTexGenType: T_EYE { $$ = 23; } | T_OBJECT { $$ = 24; };
stateFogProperty: T_COLOR { $$ = 14; } | T_PARAMS { $$ = 15; };
statePointProperty: T_SIZE { $$ = 26; } | T_ATTENUATION { $$ = 11; };
optMatrixRows: %empty { setRows(grammar(ctx)->currentRecord, 0, 3); }
    | '.' T_ROW '[' stateMatrixRowNum T_DOTDOT stateMatrixRowNum ']' {
        if ($4 > $6) FAIL(kArbErrRangeOrder, @4);
        setRows(grammar(ctx)->currentRecord, $4, $6);
    };
stateMatrixModifier: T_INVERSE { $$ = 11; } | T_TRANSPOSE { $$ = 12; } | T_INVTRANS { $$ = 13; };
stateMatrixRowNum: T_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 3) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
stateMatrixName: T_MODELVIEW {
        ArbStateRecord* r = grammar(ctx)->currentRecord;
        setSelector(r, 17); r->indexSlot = 2; r->stateIndex = 0;
    }
    | T_MODELVIEW '[' T_INTEGER ']' {
        uint64_t n = arbIntegerAsRead($3);
        if (n > 254) FAIL(kArbErrRange, @3);
        ArbStateRecord* r = grammar(ctx)->currentRecord;
        setSelector(r, 17); r->indexSlot = 2; r->stateIndex = uint32_t(n);
    }
    | T_PROJECTION { setSelector(grammar(ctx)->currentRecord, 18); }
    | T_MVP { setSelector(grammar(ctx)->currentRecord, 19); }
    | T_TEXTURE optTexCoordNum {
        ArbStateRecord* r = grammar(ctx)->currentRecord;
        setSelector(r, 20); r->indexSlot = 2; r->stateIndex = $2;
    }
    | T_PALETTE '[' T_INTEGER ']' {
        uint64_t n = arbIntegerAsRead($3);
        if (n > 7) FAIL(kArbErrRange, @3);
        ArbStateRecord* r = grammar(ctx)->currentRecord;
        setSelector(r, 21); r->indexSlot = 2; r->stateIndex = uint32_t(n);
    }
    | T_PROGRAM '[' T_INTEGER ']' {
        uint64_t n = arbIntegerAsRead($3);
        if (n > 31) FAIL(kArbErrRange, @3);
        ArbStateRecord* r = grammar(ctx)->currentRecord;
        setSelector(r, 22); r->indexSlot = 2; r->stateIndex = uint32_t(n);
    };
programSingleItem: progEnvParam | progLocalParam;
programMultipleItem: progEnvParams | progLocalParams;
progEnvParams: progEnvParam { $$ = $1; }
    | T_PROGRAM '.' T_ENV '[' progEnvParamNum T_DOTDOT progEnvParamNum ']' {
        if ($5 > $7) FAIL(kArbErrRangeOrder, @5);
        ArbStateRecord* r = newRecord(ctx, 1, 5, 0, 0, 0, 0);
        NEED(r);
        r->rowSlot = 1; r->firstRow = $5; r->lastRow = $7;
        $$ = paramOf(ctx, r); NEED($$);
    };
progEnvParam: T_PROGRAM '.' T_ENV '[' progEnvParamNum ']' {
        ArbStateRecord* r = newRecord(ctx, 1, 5, 0, 0, 0, 0);
        NEED(r);
        r->rowSlot = 1; r->firstRow = $5; r->lastRow = $5;
        $$ = paramOf(ctx, r); NEED($$);
    };
progLocalParams: progLocalParam { $$ = $1; }
    | T_PROGRAM '.' T_LOCAL '[' progLocalParamNum T_DOTDOT progLocalParamNum ']' {
        if ($5 > $7) FAIL(kArbErrRangeOrder, @5);
        ArbStateRecord* r = newRecord(ctx, 1, 6, 0, 0, 0, 0);
        NEED(r);
        r->rowSlot = 1; r->firstRow = $5; r->lastRow = $7;
        $$ = paramOf(ctx, r); NEED($$);
    };
progLocalParam: T_PROGRAM '.' T_LOCAL '[' progLocalParamNum ']' {
        ArbStateRecord* r = newRecord(ctx, 1, 6, 0, 0, 0, 0);
        NEED(r);
        r->rowSlot = 1; r->firstRow = $5; r->lastRow = $5;
        $$ = paramOf(ctx, r); NEED($$);
    };
progEnvParamNum: T_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 255) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
progLocalParamNum: T_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 255) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
paramConstDecl: signedScalar { float v[4] = {$1, $1, $1, $1}; $$ = constant(ctx, v); NEED($$); }
    | paramConstVector { $$ = $1; };
floatConstant: T_FLOAT { $$ = arbFloatOf($1, false); } | T_INTEGER { $$ = arbFloatOf($1, true); };
paramConstUse: signedScalar { float v[4] = {$1, $1, $1, $1}; $$ = constant(ctx, v); NEED($$); }
    | paramConstVector { $$ = $1; };
paramConstVector: '{' signedScalar '}' { float v[4] = {$2, 0, 0, 0}; $$ = constant(ctx, v); NEED($$); }
    | '{' signedScalar ',' signedScalar '}' { float v[4] = {$2, $4, 0, 0}; $$ = constant(ctx, v); NEED($$); }
    | '{' signedScalar ',' signedScalar ',' signedScalar '}' {
        float v[4] = {$2, $4, $6, 0}; $$ = constant(ctx, v); NEED($$);
    }
    | '{' signedScalar ',' signedScalar ',' signedScalar ',' signedScalar '}' {
        float v[4] = {$2, $4, $6, $8}; $$ = constant(ctx, v); NEED($$);
    };
signedScalar: optionalSign floatConstant { $$ = $1 ? -$2 : $2; };
optionalSign: %empty { $$ = 0; } | '-' { $$ = 1; } | '+' { $$ = 0; };

tempListStart: %empty { grammar(ctx)->declarationMode = 1; };
TEMP_statement: T_TEMP tempListStart varNameList { grammar(ctx)->declarationMode = 0; };
addressListStart: %empty { grammar(ctx)->declarationMode = 2; };
ADDRESS_statement: T_ADDRESS addressListStart varNameList { grammar(ctx)->declarationMode = 0; };
varNameList: varName | varNameList ',' varName;
varName: identifier {
        ArbGrammarState* g = grammar(ctx);
        if (!isNew(ctx, $1)) FAIL(kArbErrDuplicate, @$);
        if (g->declarationMode == 1) {
            if (g->nextTemporary > 31) FAIL(kArbErrTooManyTemps, @$);
            ArbVariable* v = arbNewVariable(ctx, kArbTemp, g->nextTemporary, 1);
            NEED(v && declare(ctx, $1, kArbTemp, v));
            g->nextTemporary += 1;
        } else {
            if (g->addressCount != 0) FAIL(kArbErrTooManyAddress, @$);
            ArbVariable* v = arbNewVariable(ctx, kArbAddress, 0, 1);
            NEED(v && declare(ctx, $1, kArbAddress, v));
            g->addressCount = 1;
        }
    };
OUTPUT_statement: T_OUTPUT identifier '=' resultBinding {
        if (!isNew(ctx, $2)) FAIL(kArbErrDuplicate, @2);
        NEED(declare(ctx, $2, kArbOutput, $4));
    };
resultBinding: T_RESULT '.' T_POSITION { $$ = arbNewVariable(ctx, kArbOutput, 0, 1); NEED($$); }
    | T_RESULT '.' T_COLOR '.' faceType '.' colorType {
        $$ = arbNewVariable(ctx, kArbOutput, 2 * $5 + 1 + $7, 1); NEED($$);
    }
    | T_RESULT '.' T_COLOR '.' colorType { $$ = arbNewVariable(ctx, kArbOutput, 1 + $5, 1); NEED($$); }
    | T_RESULT '.' T_COLOR '.' faceType { $$ = arbNewVariable(ctx, kArbOutput, 2 * $5 + 1, 1); NEED($$); }
    | T_RESULT '.' T_COLOR { $$ = arbNewVariable(ctx, kArbOutput, 1, 1); NEED($$); }
    | T_RESULT '.' T_FOGCOORD { $$ = arbNewVariable(ctx, kArbOutput, 5, 1); NEED($$); }
    | T_RESULT '.' T_POINTSIZE { $$ = arbNewVariable(ctx, kArbOutput, 6, 1); NEED($$); }
    | T_RESULT '.' T_TEXCOORD optTexCoordNum { $$ = arbNewVariable(ctx, kArbOutput, 7 + $4, 1); NEED($$); };
faceType: T_FRONT { $$ = 0; } | T_BACK { $$ = 1; };
colorType: T_PRIMARY { $$ = 0; } | T_SECONDARY { $$ = 1; };
optTexCoordNum: %empty { $$ = 0; }
    | '[' T_INTEGER ']' {
        uint64_t n = arbIntegerAsRead($2);
        if (n > 7) FAIL(kArbErrRange, @2);
        $$ = uint32_t(n);
    };
ALIAS_statement: T_ALIAS identifier '=' identifier {
        ArbSymbol* target = arbLookupSymbol(ctx, $4);
        if (!target) FAIL(kArbErrUndefined, @$);
        if (!isNew(ctx, $2)) FAIL(kArbErrDuplicate, @2);
        ArbSymbol* s = declare(ctx, $2, kArbAlias, target->variable);
        NEED(s);
        s->aliasTarget = target;
    };
identifier: T_IDENTIFIER { grammar(ctx)->tokenLength = uint32_t(std::strlen($1.text)); $$ = const_cast<char*>($1.text); };
swizzleSuffix: T_SWIZZLE { grammar(ctx)->tokenLength = uint32_t(std::strlen($1.text)); $$ = const_cast<char*>($1.text); };

%%

static_assert(int(T_END) == int(VP_END) && int(T_MATRIXINDEX) == int(VP_MATRIXINDEX) && int(T_RESULT) == int(VP_RESULT) &&
                  int(T_DOTDOT) == int(VP_DOTDOT),
              "the grammar and the scanner share one token list");

/* Identifier and swizzle texts are copied before the scanner moves on. */
static int vpglex(VPGSTYPE* value, VPGLTYPE* location, ArbParseContext* ctx) {
    int token = vp_lex(&value->tok, location, ctx);
    if (token == T_IDENTIFIER || token == T_SWIZZLE) {
        value->tok.text = arbCopyText(ctx, vp_token_text(), size_t(vp_token_length()));
        if (!value->tok.text) return 0;
    }
    return token;
}

static void vpgerror(VPGLTYPE* location, ArbParseContext* ctx, const char*) {
    arbSyntaxError(ctx, location, vp_token_text(), vp_token_length());
}

uint32_t arbParseVertexProgram(ArbParseContext* ctx) { return arbParseResult(ctx, vpgparse(ctx)); }
