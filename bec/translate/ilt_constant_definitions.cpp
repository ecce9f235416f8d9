// The constant definitions of models 1-3 (`def`, `defb`, `defi`): they emit
// nothing and record the defined values, which later reads of the constant
// take as immediates.
#include <cstring>

#include "bec/il/il_instr.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kOpDefb = 47;
constexpr uint32_t kFloatOne = 0x3F800000, kFloatMinusOne = 0xBF800000;

uint32_t shaderType(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }

// Pixel 1.x constants lie in [-1, 1].
uint32_t clampPs1Constant(uint32_t v) {
    float f;
    std::memcpy(&f, &v, sizeof f);
    if (f > 1.0f) return kFloatOne;
    if (f < -1.0f) return kFloatMinusOne;
    return v;
}

}  // namespace

int iltCheckDef(ScmContext* ctx, IlInstr* instr) {
    const ScmDataStruct* ds = iltOwner(instr);
    const IlDest& d = instr->ilDst[0];
    if (d.type != ILT_CONST || d.reg >= ILT_BOOL_CONST_GROUP * ILT_CONSTS_PER_GROUP) return 0;
    switch (shaderType(ds)) {
    case SCM_TYPE_PIXEL: return d.reg < ctx->configWords[0];
    case SCM_TYPE_VERTEX: return d.reg < ctx->configWords[3];
    case SCM_TYPE_GEOMETRY: return d.reg < ctx->configWords[6];
    default: return 1;
    }
}

int iltTranslateDef(ScmContext*, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    uint32_t v[4];
    const bool ps1 = shaderType(ds) == SCM_TYPE_PIXEL && scmMajorVersion(ds->versionToken) == 1;
    for (uint32_t c = 0; c < 4; ++c) v[c] = ps1 ? clampPs1Constant(instr->ilSrc[0].imm[c]) : instr->ilSrc[0].imm[c];
    iltDefineConstant(ds, instr->ilDst[0].reg, v, true);
    return 1;
}

int iltCheckDefIntBool(ScmContext* ctx, IlInstr* instr) {
    const ScmDataStruct* ds = iltOwner(instr);
    const bool boolean = instr->ilOpcode == kOpDefb;
    const uint32_t reg = instr->ilDst[0].reg;
    if (reg >= ILT_CONSTS_PER_GROUP) return 0;
    switch (shaderType(ds)) {
    case SCM_TYPE_VERTEX: return reg < ctx->configWords[boolean ? 4 : 5];
    case SCM_TYPE_PIXEL: return reg < ctx->configWords[boolean ? 1 : 2];
    default: return 1;
    }
}

int iltTranslateDefIntBool(ScmContext*, IlInstr* instr, IrInstr**) {
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t group = instr->ilOpcode == kOpDefb ? ILT_BOOL_CONST_GROUP : ILT_INT_CONST_GROUP;
    iltDefineConstant(ds, group * ILT_CONSTS_PER_GROUP + instr->ilDst[0].reg, instr->ilSrc[0].imm, false);
    return 1;
}
