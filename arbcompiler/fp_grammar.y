/* Grammar of ARB fragment programs with its actions: declarations, selector
 * lists of every binding, instructions, operands and the colour rewrite. */
%define api.pure full
%define api.prefix {fpg}
%locations
%parse-param {ArbParseContext* ctx}
%lex-param {ArbParseContext* ctx}
/* A sign before a constant source belongs to the source operand (shift). */
%expect 36

/* Every grammar bison makes names its stack union and symbol enum alike;
 * both grammars of this library link into one program, so each gets names
 * of its own (types defined twice under one name break the one-definition
 * rule, which the link-time optimiser reports). */
%code top {
#define yyalloc fpgalloc
#define yysymbol_kind_t fpgsymbol_kind_t
}

%code requires {
#include <cstdint>
#include "arbcompiler/arb_records.h"
#include "arbcompiler/arb_scanner.h"
#define FPGLTYPE ArbLocation
#define FPGLTYPE_IS_DECLARED 1
#define FPGLTYPE_IS_TRIVIAL 1
}

%union {
    ArbTokenValue tok;
    ArbSymbol* sym;
    ArbInstruction* inst;
    ArbSourceOperand* src;
    ArbDestOperand* dst;
    ArbSelectorItem* items;
    ArbBindingElement* elem;
    uint32_t u;
    int32_t i;
    float f;
}

%code {
#include <cstring>
#include <initializer_list>
#include "arbcompiler/arb_context.h"
#include "arbcompiler/arb_fog.h"
#include "arbcompiler/arb_grammar_support.h"
#include "arbcompiler/arb_instructions.h"
#include "arbcompiler/arb_legalize.h"
#include "arbcompiler/arb_symbols.h"
#include "arbcompiler/sm2_tokens.h"

static int fpglex(FPGSTYPE* value, FPGLTYPE* location, ArbParseContext* ctx);
static void fpgerror(FPGLTYPE* location, ArbParseContext* ctx, const char* message);

#define FAIL(index, loc) do { arbRaiseError(ctx, (index), (loc).last_line, (loc).last_column); YYABORT; } while (0)
#define NEED(p) do { if (!(p)) YYABORT; } while (0)

namespace {

ArbInstruction* op(ArbParseContext* ctx, uint32_t opcode, uint32_t saturate = 0) {
    ArbInstruction* in = arbNewInstruction(ctx, opcode);
    if (in) in->destModifier = saturate;
    return in;
}

ArbSelectorItem* item(ArbParseContext* ctx, uint32_t code, ArbSelectorItem* next = nullptr) {
    return arbNewSelectorItem(ctx, code, next);
}

ArbSelectorItem* itemArg(ArbParseContext* ctx, uint32_t code, uint32_t argument, ArbSelectorItem* next = nullptr) {
    ArbSelectorItem* i = arbNewSelectorItem(ctx, code, next);
    if (i) i->argument = argument;
    return i;
}

/* Appends `tail` to the end of list `head`. */
ArbSelectorItem* join(ArbSelectorItem* head, ArbSelectorItem* tail) {
    if (!head || !tail) return nullptr;
    ArbSelectorItem* last = head;
    while (last->next) last = last->next;
    last->next = tail;
    return head;
}

uint32_t single(uint32_t n) { return arbArgumentWord(1, n); }

ArbBindingElement* literal(ArbParseContext* ctx, float x, float y, float z, float w) {
    ArbBindingElement* e = arbNewBindingElement(ctx, nullptr);
    if (!e) return nullptr;
    e->values[0] = x;
    e->values[1] = y;
    e->values[2] = z;
    e->values[3] = w;
    return e;
}

ArbBindingElement* stateElement(ArbParseContext* ctx, ArbSelectorItem* items) {
    ArbBindingElement* e = items ? arbNewBindingElement(ctx, nullptr) : nullptr;
    return e && arbExpandRange(ctx, e, items) ? e : nullptr;
}

ArbSymbol* symbolWith(ArbParseContext* ctx, const char* name, uint32_t kind, ArbBindingElement* elements) {
    ArbSymbol* s = elements ? arbDeclareSymbol(ctx, name) : nullptr;
    if (!s || !arbAttachBindings(ctx, s, elements)) return nullptr;
    s->kind = kind;
    return s;
}

uint32_t kindOf(ArbSymbol* s) { return arbResolveAlias(s)->kind; }

/* The SIN, COS and SCS series constants of the sine-cosine macro. */
ArbSourceOperand* seriesConstant(ArbParseContext* ctx, const uint32_t* bits) {
    float v[4];
    std::memcpy(v, bits, sizeof(v));
    ArbSymbol* s = symbolWith(ctx, "CONST", kArbParam, literal(ctx, v[0], v[1], v[2], v[3]));
    ArbSourceOperand* o = s ? arbNewSourceOperand(ctx, s, 0) : nullptr;
    if (o) o->swizzle = kArbIdentitySwizzle;
    return o;
}
constexpr uint32_t kSeries1[4] = {0xB5D00D01, 0xB7B60B61, 0x3B2AAAAB, 0x39888889};
constexpr uint32_t kSeries2[4] = {0xBCAAAAAB, 0xBE000000, 0x3F800000, 0x3F000000};

/* Marks of an extended-swizzle component: which letter set named it. */
constexpr uint32_t kXyzwLetter = 1u << 6;
constexpr uint32_t kRgbaLetter = 1u << 7;

bool setSources(ArbInstruction* in, ArbDestOperand* d, std::initializer_list<ArbSourceOperand*> sources) {
    in->dest = d;
    in->sourceCount = 0;
    for (ArbSourceOperand* s : sources) in->sources[in->sourceCount++] = s;
    return true;
}

/* The fragment options the compiler supports: the three fog modes first (in
   the order of their fogOptions bits), then the precision hints, the colour
   outputs of several draw buffers, the shadow sample targets and the pixel
   centres at integers (the register assignment moves the position read). */
int optionIndex(const char* name) {
    static const char* const kOptions[] = {"ARB_fog_linear", "ARB_fog_exp", "ARB_fog_exp2",
                                           "ARB_precision_hint_fastest", "ARB_precision_hint_nicest",
                                           "ARB_draw_buffers", "ATI_draw_buffers", "ARB_fragment_program_shadow",
                                           "ARB_fragment_coord_pixel_center_integer"};
    for (int i = 0; i < int(sizeof(kOptions) / sizeof(kOptions[0])); ++i) {
        if (std::strcmp(name, kOptions[i]) == 0) return i;
    }
    return -1;
}

bool drawBuffersDeclared(ArbParseContext* ctx) {
    ArbSymbol* s = arbLookupSymbol(ctx, "ARB_draw_buffers");
    if (!s) s = arbLookupSymbol(ctx, "ATI_draw_buffers");
    return s && s->kind == kArbOption;
}

/* Colour outputs go through a temporary when fog, POW or partial colour writes need it. */
bool rewriteColours(ArbParseContext* ctx) {
    ArbProgramInfo* info = ctx->info;
    ArbSymbol* search = ctx->symbols->first;
    bool dropped = false;
    for (int i = 0; i < 8; ++i) {
        ArbSymbol* taken = info->resultSymbols[i];
        if (!taken && (info->fogOptions || info->colorRewriteFlag)) taken = info->registeredResults[i];
        if (!taken) continue;
        ArbSymbol* out = arbDeclareSymbol(ctx, "_OUTPUT_C");
        if (!out || !arbAttachBindings(ctx, out, taken->elements)) return false;
        out->kind = kArbOutput;
        ArbSymbol* temp = nullptr;
        if (!info->partialColorWrite && !dropped) {
            for (ArbSymbol* s = search; s && !temp; s = s->next)
                if (s->kind == kArbTemp && !(s->flags & 1)) temp = s;
        }
        if (temp) {
            taken->kind = kArbAlias;
            taken->aliasTarget = temp;
            search = temp;
        } else {
            if (!arbSetSymbolKind(ctx, taken, kArbTemp)) return false;
            dropped = true;
        }
        if (taken->usage) taken->usage[0].useCount += 2;
        if (info->fogOptions && !arbEmulateFog(ctx, uint32_t(i))) return false;
        ArbInstruction* mov = arbNewInstruction(ctx, sm2::kMov);
        ArbSourceOperand* src = mov ? arbNewSourceOperand(ctx, taken, 0) : nullptr;
        ArbDestOperand* dst = src ? arbNewDestOperand(ctx, out, 0) : nullptr;
        if (!dst) return false;
        src->swizzle = kArbIdentitySwizzle;
        dst->mask = info->resultMasks[i];
        setSources(mov, dst, {src});
    }
    return true;
}

}  // namespace
}

%token <tok> F_OPTION 258 F_ATTRIB 259 F_PARAM 260 F_TEMP 261 F_SHORT 262 F_OUTPUT 263 F_ALIAS 264 F_END 265
%token <tok> F_FRAGMENT 266 F_COLOR 267 F_PRIMARY 268 F_SECONDARY 269 F_TEXCOORD 270 F_FOGCOORD 271
%token <tok> F_POSITION 272 F_PROGRAM 273 F_ENV 274 F_LOCAL 275 F_STATE 276 F_MATERIAL 277 F_AMBIENT 278
%token <tok> F_DIFFUSE 279 F_SPECULAR 280 F_EMISSION 281 F_SHININESS 282 F_FRONT 283 F_BACK 284 F_LIGHT 285
%token <tok> F_LIGHTMODEL 286 F_LIGHTPROD 287 F_ATTENUATION 288 F_SPOT 289 F_DIRECTION 290 F_HALF 291
%token <tok> F_SCENECOLOR 292 F_TEXENV 293 F_FOG 294 F_PARAMS 295 F_DEPTH 296 F_RANGE 297 F_MATRIX 298
%token <tok> F_MODELVIEW 299 F_PROJECTION 300 F_MVP 301 F_TEXTURE 302 F_PALETTE 303 F_INVERSE 304
%token <tok> F_TRANSPOSE 305 F_INVTRANS 306 F_ROW 307 F_RESULT 308 F_ABS 309 F_FLR 310 F_FRC 311 F_LIT 312
%token <tok> F_MOV 313 F_ABS_SAT 314 F_FLR_SAT 315 F_FRC_SAT 316 F_LIT_SAT 317 F_MOV_SAT 318 F_ADD 319
%token <tok> F_DP3 320 F_DP4 321 F_DPH 322 F_DST 323 F_MAX 324 F_MIN 325 F_MUL 326 F_SGE 327 F_SLT 328
%token <tok> F_SGTR 330 F_SUB 331 F_XPD 332 F_ADD_SAT 333 F_DP3_SAT 334 F_DP4_SAT 335 F_DPH_SAT 336
%token <tok> F_DST_SAT 337 F_MAX_SAT 338 F_MIN_SAT 339 F_MUL_SAT 340 F_SGE_SAT 341 F_SLT_SAT 342
%token <tok> F_SUB_SAT 343 F_XPD_SAT 344 F_CMP 345 F_LRP 346 F_MAD 347 F_CMP_SAT 348 F_LRP_SAT 349
%token <tok> F_MAD_SAT 350 F_COS 351 F_EX2 352 F_LG2 353 F_RCP 354 F_RSQ 355 F_SIN 356 F_SCS 357
%token <tok> F_COS_SAT 358 F_EX2_SAT 359 F_LG2_SAT 360 F_RCP_SAT 361 F_RSQ_SAT 362 F_SIN_SAT 363
%token <tok> F_SCS_SAT 364 F_POW 365 F_POW_SAT 366 F_TEX 367 F_TXP 368 F_TXB 369 F_TEX_SAT 370
%token <tok> F_TXP_SAT 371 F_TXB_SAT 372 F_KIL 373 F_SWZ 374 F_SWZ_SAT 375 F_TEX_1D 376 F_TEX_2D 377
%token <tok> F_TEX_3D 378 F_TEX_CUBE 379 F_TEX_RECT 380 F_TEX_SHADOW1D 381 F_TEX_SHADOW2D 382
%token <tok> F_TEX_SHADOWRECT 383 F_IF 384 F_ELSE 385 F_ENDIF 386 F_MOVXC 387 F_SNERC 388 F_SWIZZLE 389
%token <tok> F_IDENTIFIER 390 F_INTEGER 391 F_FLOAT 392 F_DOTDOT 393

%type <sym> newIdentifier identifierUse progParamArrayName
%type <inst> IFop flowOp VECTORop SCALARop BINSCop BINop TRIop SWZop SAMPLEop
%type <dst> maskedDstReg dstReg resultDest
%type <src> scalarSrcReg swizzleSrcReg srcReg fragAttribSource progParamArray
%type <u> extendedSwizzle extSwizCompList extSwizComp extSwizSel texImageUnit optTexImageUnitNum texImageUnitNum
%type <u> texTarget optModelViewUnit optTexCoordUnit paletteMatNum programMatNum progEnvParamNums progLocalParamNums
%type <u> progParamArrayIndex stateLightNumber optLegacyTexUnitNum legacyTexUnitNum stateMatrixRowNum
%type <u> modelViewUnitNum texCoordUnitNum progEnvParamNum progLocalParamNum optColorIndex colorIndexNum
%type <u> stateMatProperty stateLightPropertyCode stateLProdProperty stateMatrixModifier
%type <i> optArraySize optionalSign
%type <items> fragAttribBinding fragAttribItem optColorType stateSingleItem stateMultipleItem stateMaterialItem
%type <items> stateLightItem stateLightProperty stateLModItem stateLModProperty stateLightProdItem stateTexEnvItem
%type <items> stateFogItem stateDepthItem stateMatrixItem stateMatrixRow stateMatrixRows optMatrixRows stateMatrixName
%type <items> programSingleItem programMultipleItem progEnvParams progEnvParam progLocalParams progLocalParam
%type <items> resultBinding
%type <elem> paramSingleInit paramMultipleInit paramMultInitList paramSingleItemDecl paramSingleItemUse
%type <elem> paramMultipleItem paramConstDecl paramConstUse paramConstScalarDecl paramConstVector
%type <f> signedScalar floatConstant

%start program

%%

program: optionSequence statementSequence F_END {
        ArbProgramInfo* info = ctx->info;
        if (info->partialColorWrite || info->fogOptions || info->colorRewriteFlag) NEED(rewriteColours(ctx));
        NEED(arbNewInstruction(ctx, sm2::kEnd));
    };
optionSequence: optionSequence option | %empty;
option: F_OPTION F_IDENTIFIER ';' {
        /* Only the options the driver supports load; a program may repeat an
           option, but not name two fog modes or both precision hints. */
        int known = optionIndex($2.text);
        if (known < 0) FAIL(kArbErrUnsupported, @2);
        ArbSymbol* s = arbLookupSymbol(ctx, $2.text);
        if (!s) {
            if (known < 3 && ctx->info->fogOptions) FAIL(kArbErrUnsupported, @2);
            if (known == 3 && arbLookupSymbol(ctx, "ARB_precision_hint_nicest")) FAIL(kArbErrUnsupported, @2);
            if (known == 4 && arbLookupSymbol(ctx, "ARB_precision_hint_fastest")) FAIL(kArbErrUnsupported, @2);
            s = arbDeclareSymbol(ctx, $2.text);
            NEED(s);
            s->kind = kArbOption;
            if (known < 3) ctx->info->fogOptions |= 1u << known;
        }
    };
statementSequence: statementSequence statement | %empty;
statement: instruction ';' | namingStatement ';';
instruction: ALU_instruction | TexInstruction | flowInstruction;
ALU_instruction: VECTORop_instruction | SCALARop_instruction | BINSCop_instruction | BINop_instruction
    | TRIop_instruction | TRIop_condInstruction | VECTORop_condInstruction | SWZ_instruction;
TexInstruction: SAMPLE_instruction | KIL_instruction;
flowInstruction: IF_instruction | branchlessFlow;
IF_instruction: IFop swizzleSrcReg { setSources($1, nullptr, {$2}); };
IFop: F_IF { $$ = op(ctx, sm2::kIf); NEED($$); };
branchlessFlow: flowOp;
flowOp: F_ELSE { $$ = op(ctx, sm2::kElse); NEED($$); } | F_ENDIF { $$ = op(ctx, sm2::kEndIf); NEED($$); };
VECTORop_instruction: VECTORop maskedDstReg ',' swizzleSrcReg {
        setSources($1, $2, {$4});
        if ($1->conditionUpdate) NEED(arbUpdateConditionNE(ctx, $1));
    };
VECTORop_condInstruction: VECTORop maskedDstReg swizzleSrcReg ',' swizzleSrcReg {
        setSources($1, $2, {$5});
        $1->predicate = $3;
        if ($1->conditionUpdate) NEED(arbUpdateConditionNE(ctx, $1));
    };
VECTORop: F_ABS { $$ = op(ctx, sm2::kAbs); NEED($$); } | F_ABS_SAT { $$ = op(ctx, sm2::kAbs, 1); NEED($$); }
    | F_FLR { $$ = op(ctx, sm2::kFlr); NEED($$); } | F_FLR_SAT { $$ = op(ctx, sm2::kFlr, 1); NEED($$); }
    | F_FRC { $$ = op(ctx, sm2::kFrc); NEED($$); } | F_FRC_SAT { $$ = op(ctx, sm2::kFrc, 1); NEED($$); }
    | F_LIT { $$ = op(ctx, sm2::kLit); NEED($$); } | F_LIT_SAT { $$ = op(ctx, sm2::kLit, 1); NEED($$); }
    | F_MOV { $$ = op(ctx, sm2::kMov); NEED($$); } | F_MOV_SAT { $$ = op(ctx, sm2::kMov, 1); NEED($$); }
    | F_MOVXC { $$ = op(ctx, sm2::kMov); NEED($$); $$->conditionUpdate = 1; };
SCALARop_instruction: SCALARop maskedDstReg ',' scalarSrcReg {
        uint32_t o = $1->opcode;
        if (o == sm2::kSin || o == sm2::kCos || o == sm2::kSinCos) {
            ArbSourceOperand* a = seriesConstant(ctx, kSeries1);
            ArbSourceOperand* b = seriesConstant(ctx, kSeries2);
            NEED(a && b);
            setSources($1, $2, {$4, a, b});
        } else {
            setSources($1, $2, {$4});
        }
    };
SCALARop: F_COS { $$ = op(ctx, sm2::kCos); NEED($$); } | F_COS_SAT { $$ = op(ctx, sm2::kCos, 1); NEED($$); }
    | F_EX2 { $$ = op(ctx, sm2::kExp); NEED($$); } | F_EX2_SAT { $$ = op(ctx, sm2::kExp, 1); NEED($$); }
    | F_LG2 { $$ = op(ctx, sm2::kLog); NEED($$); } | F_LG2_SAT { $$ = op(ctx, sm2::kLog, 1); NEED($$); }
    | F_RCP { $$ = op(ctx, sm2::kRcp); NEED($$); } | F_RCP_SAT { $$ = op(ctx, sm2::kRcp, 1); NEED($$); }
    | F_RSQ { $$ = op(ctx, sm2::kRsq); NEED($$); } | F_RSQ_SAT { $$ = op(ctx, sm2::kRsq, 1); NEED($$); }
    | F_SIN { $$ = op(ctx, sm2::kSin); NEED($$); } | F_SIN_SAT { $$ = op(ctx, sm2::kSin, 1); NEED($$); }
    | F_SCS { $$ = op(ctx, sm2::kSinCos); NEED($$); } | F_SCS_SAT { $$ = op(ctx, sm2::kSinCos, 1); NEED($$); };
BINSCop_instruction: BINSCop maskedDstReg ',' scalarSrcReg ',' scalarSrcReg { setSources($1, $2, {$4, $6}); };
BINSCop: F_POW { $$ = op(ctx, sm2::kPow); NEED($$); ctx->info->colorRewriteFlag = 1; }
    | F_POW_SAT { $$ = op(ctx, sm2::kPow, 1); NEED($$); };
BINop_instruction: BINop maskedDstReg ',' swizzleSrcReg ',' swizzleSrcReg {
        setSources($1, $2, {$4, $6});
        if ($1->conditionUpdate) NEED(arbUpdateConditionNE(ctx, $1));
    };
BINop: F_ADD { $$ = op(ctx, sm2::kAdd); NEED($$); } | F_ADD_SAT { $$ = op(ctx, sm2::kAdd, 1); NEED($$); }
    | F_DP3 { $$ = op(ctx, sm2::kDp3); NEED($$); } | F_DP3_SAT { $$ = op(ctx, sm2::kDp3, 1); NEED($$); }
    | F_DP4 { $$ = op(ctx, sm2::kDp4); NEED($$); } | F_DP4_SAT { $$ = op(ctx, sm2::kDp4, 1); NEED($$); }
    | F_DPH { $$ = op(ctx, sm2::kDph); NEED($$); } | F_DPH_SAT { $$ = op(ctx, sm2::kDph, 1); NEED($$); }
    | F_DST { $$ = op(ctx, sm2::kDst); NEED($$); } | F_DST_SAT { $$ = op(ctx, sm2::kDst, 1); NEED($$); }
    | F_MAX { $$ = op(ctx, sm2::kMax); NEED($$); } | F_MAX_SAT { $$ = op(ctx, sm2::kMax, 1); NEED($$); }
    | F_MIN { $$ = op(ctx, sm2::kMin); NEED($$); } | F_MIN_SAT { $$ = op(ctx, sm2::kMin, 1); NEED($$); }
    | F_MUL { $$ = op(ctx, sm2::kMul); NEED($$); } | F_MUL_SAT { $$ = op(ctx, sm2::kMul, 1); NEED($$); }
    | F_SGE { $$ = op(ctx, sm2::kSge); NEED($$); } | F_SGE_SAT { $$ = op(ctx, sm2::kSge, 1); NEED($$); }
    | F_SLT { $$ = op(ctx, sm2::kSlt); NEED($$); } | F_SLT_SAT { $$ = op(ctx, sm2::kSlt, 1); NEED($$); }
    | F_SNERC { $$ = op(ctx, sm2::kSetNotEqual); NEED($$); $$->conditionUpdate = 1; }
    | F_SGTR { $$ = op(ctx, sm2::kSetGreater); NEED($$); }
    | F_SUB { $$ = op(ctx, sm2::kSub); NEED($$); } | F_SUB_SAT { $$ = op(ctx, sm2::kSub, 1); NEED($$); }
    | F_XPD { $$ = op(ctx, sm2::kCrs); NEED($$); } | F_XPD_SAT { $$ = op(ctx, sm2::kCrs, 1); NEED($$); };
TRIop_instruction: TRIop maskedDstReg ',' swizzleSrcReg ',' swizzleSrcReg ',' swizzleSrcReg {
        setSources($1, $2, {$4, $6, $8});
    };
TRIop_condInstruction: TRIop maskedDstReg swizzleSrcReg ',' swizzleSrcReg ',' swizzleSrcReg ',' swizzleSrcReg {
        setSources($1, $2, {$5, $7, $9});
        $1->predicate = $3;
    };
TRIop: F_CMP { $$ = op(ctx, sm2::kCmp); NEED($$); } | F_CMP_SAT { $$ = op(ctx, sm2::kCmp, 1); NEED($$); }
    | F_LRP { $$ = op(ctx, sm2::kLrp); NEED($$); } | F_LRP_SAT { $$ = op(ctx, sm2::kLrp, 1); NEED($$); }
    | F_MAD { $$ = op(ctx, sm2::kMad); NEED($$); } | F_MAD_SAT { $$ = op(ctx, sm2::kMad, 1); NEED($$); };
SWZ_instruction: SWZop maskedDstReg ',' srcReg ',' extendedSwizzle {
        $4->swizzle = $6;
        setSources($1, $2, {$4});
    };
SWZop: F_SWZ { $$ = op(ctx, sm2::kExtSwizzle); NEED($$); } | F_SWZ_SAT { $$ = op(ctx, sm2::kExtSwizzle, 1); NEED($$); };
SAMPLE_instruction: SAMPLEop maskedDstReg ',' swizzleSrcReg ',' texImageUnit ',' texTarget {
        ArbSymbol* sampler = arbDeclareSymbol(ctx, "SAMPLER");
        NEED(sampler && arbSetSymbolKind(ctx, sampler, kArbSamplerKind));
        sampler->count = 1;
        sampler->reg = $6;
        ArbSourceOperand* s = arbNewSourceOperand(ctx, sampler, 0);
        NEED(s);
        s->swizzle = kArbIdentitySwizzle;
        setSources($1, $2, {$4, s});
        $1->textureUnit = uint8_t($6);
        $1->textureTarget = uint8_t($8);
    };
SAMPLEop: F_TEX { $$ = op(ctx, sm2::kTex); NEED($$); } | F_TEX_SAT { $$ = op(ctx, sm2::kTex, 1); NEED($$); }
    | F_TXP { $$ = op(ctx, sm2::kTex); NEED($$); $$->control = 1; }
    | F_TXP_SAT { $$ = op(ctx, sm2::kTex, 1); NEED($$); $$->control = 1; }
    | F_TXB { $$ = op(ctx, sm2::kTex); NEED($$); $$->control = 2; }
    | F_TXB_SAT { $$ = op(ctx, sm2::kTex, 1); NEED($$); $$->control = 2; };
KIL_instruction: F_KIL swizzleSrcReg {
        ArbInstruction* in = op(ctx, sm2::kTexKill);
        NEED(in);
        setSources(in, nullptr, {$2});
    };
texImageUnit: F_TEXTURE optTexImageUnitNum { $$ = $2; };
texTarget: F_TEX_1D { $$ = 1; } | F_TEX_2D { $$ = 2; } | F_TEX_3D { $$ = 3; } | F_TEX_CUBE { $$ = 4; }
    | F_TEX_RECT { $$ = 5; } | F_TEX_SHADOW1D { $$ = 6; } | F_TEX_SHADOW2D { $$ = 7; } | F_TEX_SHADOWRECT { $$ = 8; };
optTexImageUnitNum: %empty { $$ = 0; } | '[' texImageUnitNum ']' { $$ = $2; };
texImageUnitNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 15) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };

scalarSrcReg: optionalSign srcReg F_SWIZZLE {
        uint32_t c;
        if (!arbParseScalarSuffix($3.text, &c)) FAIL(kArbErrScalar, @$);
        $2->swizzle = c * 0x01010101u;
        $2->modifier = $1 < 0 ? 1 : 0;
        $$ = $2;
    };
swizzleSrcReg: optionalSign srcReg { $2->swizzle = kArbIdentitySwizzle; $2->modifier = $1 < 0 ? 1 : 0; $$ = $2; }
    | optionalSign srcReg F_SWIZZLE {
        uint32_t s;
        if (!arbParseSwizzle($3.text, &s)) FAIL(kArbErrSwizzle, @$);
        $2->swizzle = s;
        $2->modifier = $1 < 0 ? 1 : 0;
        $$ = $2;
    };
maskedDstReg: dstReg {
        $1->mask = 15;
        if (arbMarkResultFull(ctx, $1)) ctx->info->fullColorWrite = 1;
        $$ = $1;
    }
    | dstReg F_SWIZZLE {
        uint32_t m;
        if (!arbParseWriteMask($2.text, &m)) FAIL(kArbErrMask, @$);
        $1->mask = m;
        if (arbMergeResultMask(ctx, $1, m)) ctx->info->partialColorWrite = 1;
        // Only a write of all four components is a full colour write.
        if (m == 15 && arbMarkResultFull(ctx, $1)) ctx->info->fullColorWrite = 1;
        $$ = $1;
    };
extendedSwizzle: extSwizCompList { $$ = $1; };
extSwizCompList: extSwizComp ',' extSwizComp ',' extSwizComp ',' extSwizComp {
        /* Letters of one set only: xyzw or rgba. */
        uint32_t sets = ($1 | $3 | $5 | $7) & (kXyzwLetter | kRgbaLetter);
        if (sets == (kXyzwLetter | kRgbaLetter)) FAIL(kArbErrSwizzle, @$);
        uint32_t keep = ~(kXyzwLetter | kRgbaLetter);
        $$ = ($1 & keep) | ($3 & keep) << 8 | ($5 & keep) << 16 | ($7 & keep) << 24;
    };
extSwizComp: optionalSign extSwizSel { $$ = $2 | ($1 < 0 ? 16u : 0u); };
extSwizSel: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 1) FAIL(kArbErrSwizzle, @$);
        $$ = n == 0 ? 4 : 5;
    }
    | F_IDENTIFIER {
        uint32_t c;
        if (!arbParseScalarSuffix($1.text, &c)) FAIL(kArbErrSwizzle, @$);
        $$ = c | (std::strchr("xyzw", $1.text[0]) ? kXyzwLetter : kRgbaLetter);
    };
srcReg: fragAttribSource { $$ = $1; }
    | identifierUse {
        uint32_t k = kindOf($1);
        if (k != kArbAttrib && k != kArbParam && k != kArbTemp) FAIL(kArbErrSymbolKind, @$);
        $$ = arbNewSourceOperand(ctx, $1, 0);
        NEED($$);
    }
    | progParamArray { $$ = $1; };
dstReg: identifierUse {
        uint32_t k = kindOf($1);
        if (k != kArbTemp && k != kArbOutput) FAIL(kArbErrSymbolKind, @$);
        $$ = arbNewDestOperand(ctx, $1, 0);
        NEED($$);
    }
    | resultDest { $$ = $1; };
fragAttribSource: fragAttribBinding {
        ArbSymbol* s = symbolWith(ctx, "INPUT", kArbAttrib, stateElement(ctx, $1));
        NEED(s);
        $$ = arbNewSourceOperand(ctx, s, 0);
        NEED($$);
    };
progParamArray: progParamArrayName '[' progParamArrayIndex ']' {
        if ($3 >= arbResolveAlias($1)->count) FAIL(kArbErrRange, @1);
        $$ = arbNewSourceOperand(ctx, $1, $3);
        NEED($$);
    }
    | paramSingleItemUse {
        ArbSymbol* s = symbolWith(ctx, "CONST", kArbParam, $1);
        NEED(s);
        s->count = 1;
        $$ = arbNewSourceOperand(ctx, s, 0);
        NEED($$);
    };
progParamArrayName: identifierUse {
        if (kindOf($1) != kArbParam) FAIL(kArbErrSymbolKind, @$);
        $$ = $1;
    };
progParamArrayIndex: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        $$ = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
    };
resultDest: resultBinding {
        ArbSymbol* s = nullptr;
        if (arbIsColorResult(ctx, $1)) {
            s = arbFindResultSymbol(ctx, $1);
            if (!s) s = arbDeclareResultSymbol(ctx, $1);
        } else {
            s = symbolWith(ctx, "OUTPUT", kArbOutput, stateElement(ctx, $1));
        }
        NEED(s);
        s->count = 1;
        $$ = arbNewDestOperand(ctx, s, 0);
        NEED($$);
    };

namingStatement: ATTRIB_statement | PARAM_statement | TEMP_statement | OUTPUT_statement | ALIAS_statement;
ATTRIB_statement: F_ATTRIB newIdentifier '=' fragAttribBinding {
        ArbBindingElement* e = stateElement(ctx, $4);
        NEED(e && arbAttachBindings(ctx, $2, e));
        $2->kind = kArbAttrib;
        $2->count = 1;
    };
fragAttribBinding: F_FRAGMENT '.' fragAttribItem { $$ = item(ctx, 3, $3); NEED($$); };
fragAttribItem: F_COLOR optColorType { $$ = item(ctx, 1, $2); NEED($$); }
    | F_TEXCOORD optTexCoordUnit { $$ = itemArg(ctx, 2, single($2)); NEED($$); }
    | F_FOGCOORD { $$ = item(ctx, 3); NEED($$); }
    | F_POSITION { $$ = item(ctx, 4); NEED($$); };
PARAM_statement: PARAM_singleStmt | PARAM_multipleStmt;
PARAM_singleStmt: F_PARAM newIdentifier paramSingleInit {
        NEED(arbAttachBindings(ctx, $2, $3));
        $2->kind = kArbParam;
        $2->count = 1;
    };
PARAM_multipleStmt: F_PARAM newIdentifier '[' optArraySize ']' paramMultipleInit {
        NEED(arbAttachBindings(ctx, $2, $6));
        $2->kind = kArbParam;
        if ($4 >= 0 && uint32_t($4) != $2->count) FAIL(kArbErrArraySize, @4);
    };
optArraySize: %empty { $$ = -1; }
    | F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n < 1 || n > 320) FAIL(kArbErrRange, @$);
        $$ = int32_t(n);
    };
paramSingleInit: '=' paramSingleItemDecl { $$ = $2; };
paramMultipleInit: '=' '{' paramMultInitList '}' { $$ = $3; };
paramMultInitList: paramMultipleItem { $$ = $1; }
    | paramMultipleItem ',' paramMultInitList {
        ArbBindingElement* last = $1;
        while (last->next) last = last->next;
        last->next = $3;
        $$ = $1;
    };
paramSingleItemDecl: stateSingleItem { $$ = stateElement(ctx, $1); NEED($$); }
    | programSingleItem { $$ = stateElement(ctx, $1); NEED($$); }
    | paramConstDecl { $$ = $1; };
paramSingleItemUse: stateSingleItem { $$ = stateElement(ctx, $1); NEED($$); }
    | programSingleItem { $$ = stateElement(ctx, $1); NEED($$); }
    | paramConstUse { $$ = $1; };
paramMultipleItem: stateMultipleItem { $$ = stateElement(ctx, $1); NEED($$); }
    | programMultipleItem { $$ = stateElement(ctx, $1); NEED($$); }
    | paramConstDecl { $$ = $1; };
stateMultipleItem: stateSingleItem { $$ = $1; }
    | F_STATE '.' stateMatrixRows { $$ = item(ctx, 2, $3); NEED($$); };
stateSingleItem: F_STATE '.' stateMaterialItem { $$ = item(ctx, 2, $3); NEED($$); }
    | F_STATE '.' stateLightItem { $$ = item(ctx, 2, $3); NEED($$); }
    | F_STATE '.' stateLModItem { $$ = item(ctx, 2, $3); NEED($$); }
    | F_STATE '.' stateLightProdItem { $$ = item(ctx, 2, $3); NEED($$); }
    | F_STATE '.' stateTexEnvItem { $$ = item(ctx, 2, $3); NEED($$); }
    | F_STATE '.' stateFogItem { $$ = item(ctx, 2, $3); NEED($$); }
    | F_STATE '.' stateDepthItem { $$ = item(ctx, 2, $3); NEED($$); }
    | F_STATE '.' stateMatrixRow { $$ = item(ctx, 2, $3); NEED($$); };
stateMaterialItem: F_MATERIAL '.' stateMatProperty { $$ = item(ctx, 7, item(ctx, 8, item(ctx, $3))); NEED($$); }
    | F_MATERIAL '.' F_FRONT '.' stateMatProperty { $$ = item(ctx, 7, item(ctx, 8, item(ctx, $5))); NEED($$); }
    | F_MATERIAL '.' F_BACK '.' stateMatProperty { $$ = item(ctx, 7, item(ctx, 9, item(ctx, $5))); NEED($$); };
stateMatProperty: F_AMBIENT { $$ = 3; } | F_DIFFUSE { $$ = 4; } | F_SPECULAR { $$ = 5; } | F_EMISSION { $$ = 6; }
    | F_SHININESS { $$ = 7; };
stateLightItem: F_LIGHT '[' stateLightNumber ']' '.' stateLightProperty {
        $$ = itemArg(ctx, 8, single($3), $6); NEED($$);
    };
stateLightProperty: stateLightPropertyCode { $$ = item(ctx, $1); NEED($$); }
    | F_SPOT '.' stateSpotProperty { $$ = item(ctx, 12, item(ctx, 8)); NEED($$); };
stateLightPropertyCode: F_AMBIENT { $$ = 3; } | F_DIFFUSE { $$ = 4; } | F_SPECULAR { $$ = 5; }
    | F_POSITION { $$ = 10; } | F_ATTENUATION { $$ = 11; } | F_HALF { $$ = 13; };
stateSpotProperty: F_DIRECTION;
stateLModItem: F_LIGHTMODEL stateLModProperty { $$ = item(ctx, 9, $2); NEED($$); };
stateLModProperty: '.' F_AMBIENT { $$ = item(ctx, 3); NEED($$); }
    | '.' F_SCENECOLOR { $$ = item(ctx, 8, item(ctx, 9)); NEED($$); }
    | '.' F_FRONT '.' F_SCENECOLOR { $$ = item(ctx, 8, item(ctx, 9)); NEED($$); }
    | '.' F_BACK '.' F_SCENECOLOR { $$ = item(ctx, 9, item(ctx, 9)); NEED($$); };
stateLightProdItem: F_LIGHTPROD '[' stateLightNumber ']' '.' stateLProdProperty {
        $$ = itemArg(ctx, 10, single($3), item(ctx, 8, item(ctx, $6))); NEED($$);
    }
    | F_LIGHTPROD '[' stateLightNumber ']' '.' F_FRONT '.' stateLProdProperty {
        $$ = itemArg(ctx, 10, single($3), item(ctx, 8, item(ctx, $8))); NEED($$);
    }
    | F_LIGHTPROD '[' stateLightNumber ']' '.' F_BACK '.' stateLProdProperty {
        $$ = itemArg(ctx, 10, single($3), item(ctx, 9, item(ctx, $8))); NEED($$);
    };
stateLProdProperty: F_AMBIENT { $$ = 3; } | F_DIFFUSE { $$ = 4; } | F_SPECULAR { $$ = 5; };
stateLightNumber: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 7) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
stateTexEnvItem: F_TEXENV optLegacyTexUnitNum '.' stateTexEnvProperty {
        $$ = itemArg(ctx, 11, single($2), item(ctx, 14)); NEED($$);
    };
stateTexEnvProperty: F_COLOR;
optLegacyTexUnitNum: %empty { $$ = 0; } | '[' legacyTexUnitNum ']' { $$ = $2; };
legacyTexUnitNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 15) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
stateFogItem: F_FOG '.' F_COLOR { $$ = item(ctx, 12, item(ctx, 14)); NEED($$); }
    | F_FOG '.' F_PARAMS { $$ = item(ctx, 12, item(ctx, 15)); NEED($$); };
stateDepthItem: F_DEPTH '.' F_RANGE { $$ = item(ctx, 13, item(ctx, 16)); NEED($$); };
stateMatrixRow: stateMatrixItem '.' F_ROW '[' stateMatrixRowNum ']' {
        $$ = join($1, itemArg(ctx, 1, single($5))); NEED($$);
    }
    | F_MATRIX '.' stateMatrixName '.' F_ROW '[' stateMatrixRowNum ']' {
        $$ = item(ctx, 14, join($3, item(ctx, 10, itemArg(ctx, 1, single($7))))); NEED($$);
    };
stateMatrixRows: F_MATRIX '.' stateMatrixName optMatrixRows {
        $$ = item(ctx, 14, join($3, item(ctx, 10, $4))); NEED($$);
    }
    | stateMatrixItem optMatrixRows { $$ = join($1, $2); NEED($$); };
optMatrixRows: %empty { $$ = itemArg(ctx, 1, arbArgumentWord(2, 0, 0, 3)); NEED($$); }
    | '.' F_ROW '[' stateMatrixRowNum F_DOTDOT stateMatrixRowNum ']' {
        if ($4 > $6) FAIL(kArbErrRangeOrder, @4);
        $$ = itemArg(ctx, 1, $4 == $6 ? single($4) : arbArgumentWord(2, 0, $4, $6)); NEED($$);
    };
stateMatrixItem: F_MATRIX '.' stateMatrixName '.' stateMatrixModifier {
        $$ = item(ctx, 14, join($3, item(ctx, $5))); NEED($$);
    };
stateMatrixModifier: F_INVERSE { $$ = 11; } | F_TRANSPOSE { $$ = 12; } | F_INVTRANS { $$ = 13; };
stateMatrixRowNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 3) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
stateMatrixName: F_MODELVIEW optModelViewUnit { $$ = itemArg(ctx, 17, single($2)); NEED($$); }
    | F_PROJECTION { $$ = item(ctx, 18); NEED($$); }
    | F_MVP { $$ = item(ctx, 19); NEED($$); }
    | F_TEXTURE optTexCoordUnit { $$ = itemArg(ctx, 20, single($2)); NEED($$); }
    | F_PALETTE '[' paletteMatNum ']' { $$ = itemArg(ctx, 21, single($3)); NEED($$); }
    | F_PROGRAM '[' programMatNum ']' { $$ = itemArg(ctx, 22, single($3)); NEED($$); };
optModelViewUnit: %empty { $$ = 0; } | '[' modelViewUnitNum ']' { $$ = $2; };
modelViewUnitNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 254) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
optTexCoordUnit: %empty { $$ = 0; } | '[' texCoordUnitNum ']' { $$ = $2; };
texCoordUnitNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 7) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
paletteMatNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 7) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
programMatNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 32) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
programSingleItem: progEnvParam { $$ = $1; } | progLocalParam { $$ = $1; };
programMultipleItem: progEnvParams { $$ = $1; } | progLocalParams { $$ = $1; };
progEnvParams: F_PROGRAM '.' F_ENV '[' progEnvParamNums ']' { $$ = item(ctx, 1, itemArg(ctx, 5, $5)); NEED($$); };
progEnvParamNums: progEnvParamNum { $$ = single($1); }
    | progEnvParamNum F_DOTDOT progEnvParamNum {
        if ($1 > $3) FAIL(kArbErrRangeOrder, @1);
        $$ = $1 == $3 ? single($1) : arbArgumentWord(2, 0, $1, $3);
    };
progEnvParam: F_PROGRAM '.' F_ENV '[' progEnvParamNum ']' { $$ = item(ctx, 1, itemArg(ctx, 5, single($5))); NEED($$); };
progLocalParams: F_PROGRAM '.' F_LOCAL '[' progLocalParamNums ']' { $$ = item(ctx, 1, itemArg(ctx, 6, $5)); NEED($$); };
progLocalParamNums: progLocalParamNum { $$ = single($1); }
    | progLocalParamNum F_DOTDOT progLocalParamNum {
        if ($1 > $3) FAIL(kArbErrRangeOrder, @1);
        $$ = $1 == $3 ? single($1) : arbArgumentWord(2, 0, $1, $3);
    };
progLocalParam: F_PROGRAM '.' F_LOCAL '[' progLocalParamNum ']' {
        $$ = item(ctx, 1, itemArg(ctx, 6, single($5))); NEED($$);
    };
progEnvParamNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 255) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
progLocalParamNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 255) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
paramConstDecl: paramConstScalarDecl { $$ = $1; } | paramConstVector { $$ = $1; };
paramConstUse: signedScalar { $$ = literal(ctx, $1, $1, $1, $1); NEED($$); } | paramConstVector { $$ = $1; };
paramConstScalarDecl: signedScalar { $$ = literal(ctx, $1, $1, $1, $1); NEED($$); };
paramConstVector: '{' signedScalar '}' { $$ = literal(ctx, $2, 0, 0, 0); NEED($$); }
    | '{' signedScalar ',' signedScalar '}' { $$ = literal(ctx, $2, $4, 0, 0); NEED($$); }
    | '{' signedScalar ',' signedScalar ',' signedScalar '}' { $$ = literal(ctx, $2, $4, $6, 0); NEED($$); }
    | '{' signedScalar ',' signedScalar ',' signedScalar ',' signedScalar '}' {
        $$ = literal(ctx, $2, $4, $6, $8); NEED($$);
    };
signedScalar: optionalSign floatConstant { $$ = $1 < 0 ? -$2 : $2; };
floatConstant: F_FLOAT { $$ = arbFloatOf($1, false); } | F_INTEGER { $$ = arbFloatOf($1, true); };
optionalSign: %empty { $$ = 1; } | '-' { $$ = -1; } | '+' { $$ = 1; };
optTempPrefix: %empty | F_SHORT { FAIL(kArbErrUnsupported, @1); };
TEMP_statement: optTempPrefix F_TEMP varNameList;
varNameList: tempName | tempName ',' varNameList;
tempName: newIdentifier {
        NEED(arbSetSymbolKind(ctx, $1, kArbTemp));
        $1->count = 1;
    };
OUTPUT_statement: F_OUTPUT newIdentifier '=' resultBinding {
        if (arbIsColorResult(ctx, $4)) {
            ArbSymbol* colour = arbFindResultSymbol(ctx, $4);
            if (!colour) colour = arbDeclareResultSymbol(ctx, $4);
            NEED(colour);
            $2->kind = kArbAlias;
            $2->aliasTarget = colour;
        } else {
            ArbBindingElement* e = stateElement(ctx, $4);
            NEED(e && arbAttachBindings(ctx, $2, e));
            $2->kind = kArbOutput;
            $2->count = 1;
        }
    };
resultBinding: F_RESULT '.' F_COLOR optColorIndex { $$ = item(ctx, 5, itemArg(ctx, 1, single($4))); NEED($$); }
    | F_RESULT '.' F_DEPTH resultDepthStart { $$ = item(ctx, 5, item(ctx, 13)); NEED($$); };
resultDepthStart: %empty;
optColorIndex: %empty { $$ = 0; }
    | '[' colorIndexNum ']' {
        if (!drawBuffersDeclared(ctx)) FAIL(kArbErrUnsupported, @$);
        $$ = $2;
    };
colorIndexNum: F_INTEGER {
        uint64_t n = arbIntegerAsRead($1);
        if (n > 7) FAIL(kArbErrRange, @$);
        $$ = uint32_t(n);
    };
optColorType: %empty { $$ = item(ctx, 1); NEED($$); }
    | '.' F_PRIMARY { $$ = item(ctx, 1); NEED($$); }
    | '.' F_SECONDARY { $$ = item(ctx, 2); NEED($$); };
ALIAS_statement: F_ALIAS newIdentifier '=' identifierUse {
        $2->kind = kArbAlias;
        $2->aliasTarget = $4;
    };
newIdentifier: F_IDENTIFIER {
        if (arbLookupSymbol(ctx, $1.text)) FAIL(kArbErrDuplicate, @$);
        $$ = arbDeclareSymbol(ctx, $1.text);
        NEED($$);
    };
identifierUse: F_IDENTIFIER {
        $$ = arbLookupSymbol(ctx, $1.text);
        if (!$$) {
            if (std::strcmp($1.text, "NE") != 0 && std::strcmp($1.text, "EQ") != 0) FAIL(kArbErrUndefined, @$);
            $$ = arbDeclareSymbol(ctx, $1.text);
            NEED($$ && arbSetSymbolKind(ctx, $$, kArbTemp));
            $$->count = 1;
        }
    };

%%

static_assert(int(F_OPTION) == int(FP_OPTION) && int(F_RESULT) == int(FP_RESULT) && int(F_SGTR) == int(FP_SGTR) &&
                  int(F_SNERC) == int(FP_SNERC) && int(F_DOTDOT) == int(FP_DOTDOT),
              "the grammar and the scanner share one token list");

/* Identifier and swizzle texts are copied before the scanner moves on. */
static int fpglex(FPGSTYPE* value, FPGLTYPE* location, ArbParseContext* ctx) {
    int token = fp_lex(&value->tok, location, ctx);
    if (token == F_IDENTIFIER || token == F_SWIZZLE) {
        value->tok.text = arbCopyText(ctx, fp_token_text(), size_t(fp_token_length()));
        if (!value->tok.text) return 0;
    }
    return token;
}

static void fpgerror(FPGLTYPE* location, ArbParseContext* ctx, const char*) {
    arbSyntaxError(ctx, location, fp_token_text(), fp_token_length());
}

uint32_t arbParseFragmentProgram(ArbParseContext* ctx) {
    // Lines and columns of fragment programs count from 1.
    return arbParseResult(ctx, fpgparse(ctx));
}
