// The two ARB scanners: token values, locations and the calls their parsers make.
#pragma once

#include <cstdint>

struct ArbParseContext;

union ArbTokenValue {
    int32_t integer;
    float real;
    const char* text;
    uint64_t cell;
};
static_assert(sizeof(ArbTokenValue) == 8, "one 64-bit value cell");

struct ArbLocation {
    int32_t first_line;
    int32_t first_column;
    int32_t last_line;
    int32_t last_column;
};

// Vertex scanner token codes.
enum VpToken : int {
    VP_END = 258, VP_OPTION, VP_ARL, VP_ABS, VP_FLR, VP_FRC, VP_LIT, VP_MOV, VP_EX2, VP_EXP, VP_LG2, VP_LOG, VP_RCP,
    VP_RSQ, VP_POW, VP_ADD, VP_DP3, VP_DP3C, VP_DP4, VP_DPH, VP_DST, VP_MAX, VP_MIN, VP_MUL, VP_SGE, VP_SLT, VP_SUB,
    VP_XPD, VP_MAD, VP_SWZ, VP_ATTRIB, VP_VERTEX, VP_POSITION, VP_WEIGHT, VP_NORMAL, VP_COLOR, VP_PRIMARY,
    VP_SECONDARY, VP_FOGCOORD, VP_TEXCOORD, VP_MATRIXINDEX, VP_PARAM, VP_STATE, VP_MATERIAL, VP_LIGHT, VP_LIGHTMODEL,
    VP_LIGHTPROD, VP_TEXGEN, VP_FOG, VP_CLIP, VP_PLANE, VP_POINT, VP_ROW, VP_AMBIENT, VP_DIFFUSE, VP_SPECULAR,
    VP_EMISSION, VP_SHININESS, VP_ATTENUATION, VP_SPOT, VP_HALF, VP_DIRECTION, VP_SCENECOLOR, VP_EYE, VP_OBJECT,
    VP_PARAMS, VP_SIZE, VP_MATRIX, VP_INVERSE, VP_TRANSPOSE, VP_INVTRANS, VP_MODELVIEW, VP_PROJECTION, VP_MVP,
    VP_TEXTURE, VP_PALETTE, VP_PROGRAM, VP_LOCAL, VP_ENV, VP_RESULT, VP_POINTSIZE, VP_FRONT, VP_BACK, VP_TEMP,
    VP_ADDRESS, VP_OUTPUT, VP_ALIAS, VP_IDENTIFIER, VP_INTEGER, VP_FLOAT, VP_SWIZZLE, VP_DOTDOT,
};
static_assert(VP_MATRIXINDEX == 298 && VP_PARAM == 299 && VP_RESULT == 337 && VP_DOTDOT == 349, "vertex codes");

// Fragment scanner token codes.
enum FpToken : int {
    FP_OPTION = 258, FP_ATTRIB, FP_PARAM, FP_TEMP, FP_SHORT, FP_OUTPUT, FP_ALIAS, FP_END, FP_FRAGMENT, FP_COLOR,
    FP_PRIMARY, FP_SECONDARY, FP_TEXCOORD, FP_FOGCOORD, FP_POSITION, FP_PROGRAM, FP_ENV, FP_LOCAL, FP_STATE,
    FP_MATERIAL, FP_AMBIENT, FP_DIFFUSE, FP_SPECULAR, FP_EMISSION, FP_SHININESS, FP_FRONT, FP_BACK, FP_LIGHT,
    FP_LIGHTMODEL, FP_LIGHTPROD, FP_ATTENUATION, FP_SPOT, FP_DIRECTION, FP_HALF, FP_SCENECOLOR, FP_TEXENV, FP_FOG,
    FP_PARAMS, FP_DEPTH, FP_RANGE, FP_MATRIX, FP_MODELVIEW, FP_PROJECTION, FP_MVP, FP_TEXTURE, FP_PALETTE,
    FP_INVERSE, FP_TRANSPOSE, FP_INVTRANS, FP_ROW, FP_RESULT, FP_ABS, FP_FLR, FP_FRC, FP_LIT, FP_MOV, FP_ABS_SAT,
    FP_FLR_SAT, FP_FRC_SAT, FP_LIT_SAT, FP_MOV_SAT, FP_ADD, FP_DP3, FP_DP4, FP_DPH, FP_DST, FP_MAX, FP_MIN, FP_MUL,
    FP_SGE, FP_SLT, FP_UNUSED_329, FP_SGTR, FP_SUB, FP_XPD, FP_ADD_SAT, FP_DP3_SAT, FP_DP4_SAT, FP_DPH_SAT,
    FP_DST_SAT, FP_MAX_SAT, FP_MIN_SAT, FP_MUL_SAT, FP_SGE_SAT, FP_SLT_SAT, FP_SUB_SAT, FP_XPD_SAT, FP_CMP, FP_LRP,
    FP_MAD, FP_CMP_SAT, FP_LRP_SAT, FP_MAD_SAT, FP_COS, FP_EX2, FP_LG2, FP_RCP, FP_RSQ, FP_SIN, FP_SCS, FP_COS_SAT,
    FP_EX2_SAT, FP_LG2_SAT, FP_RCP_SAT, FP_RSQ_SAT, FP_SIN_SAT, FP_SCS_SAT, FP_POW, FP_POW_SAT, FP_TEX, FP_TXP,
    FP_TXB, FP_TEX_SAT, FP_TXP_SAT, FP_TXB_SAT, FP_KIL, FP_SWZ, FP_SWZ_SAT, FP_TEX_1D, FP_TEX_2D, FP_TEX_3D,
    FP_TEX_CUBE, FP_TEX_RECT, FP_TEX_SHADOW1D, FP_TEX_SHADOW2D, FP_TEX_SHADOWRECT, FP_IF, FP_ELSE, FP_ENDIF,
    FP_MOVXC, FP_SNERC, FP_SWIZZLE, FP_IDENTIFIER, FP_INTEGER, FP_FLOAT, FP_DOTDOT,
};
static_assert(FP_RESULT == 308 && FP_SGTR == 330 && FP_XPD_SAT == 344 && FP_POW == 365 && FP_SWZ_SAT == 375 &&
                  FP_SNERC == 388 && FP_DOTDOT == 393,
              "fragment codes");

// Each returns the next token, 0 at the end of input. After a fatal scanner
// error (buffer overflow, allocation failure) the scanner reports the end of
// input until it is restarted.
int vp_lex(ArbTokenValue* value, ArbLocation* location, ArbParseContext* ctx);
int fp_lex(ArbTokenValue* value, ArbLocation* location, ArbParseContext* ctx);
// Start a new compile: empty buffer, INITIAL, no continued prefix, location zero.
void vp_restart(void* file);
void fp_restart(void* file);
// Text and length of the token matched last.
const char* vp_token_text();
int vp_token_length();
const char* fp_token_text();
int fp_token_length();
// True when the current compile's scanner hit a fatal error.
bool vp_failed();
bool fp_failed();
