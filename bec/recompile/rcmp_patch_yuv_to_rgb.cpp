// YUV texels converted to RGB in the shader after samples of marked slots:
// the sample writes Y, U, V into working registers and a 3x4 matrix (rows
// of coefficients and a constant term) gives each colour component,
// saturated; alpha, when the sample had one, is 1.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

// Row j: the coefficients of Y, U, V and the constant term of component j.
constexpr uint32_t kMatrix[12] = {
    0x00000000, 0x3F95A025, 0x3FCD17B6, 0xBF5FCBBB,  // red: 0, 1.1689, 1.6023, -0.8742
    0xBEC95E58, 0x3F95A025, 0xBF50EF9C, 0x3F081B5F,  // green: -0.3933, 1.1689, -0.8162, 0.5317
    0x40019BEC, 0x3F95A025, 0x00000000, 0xBF8AF5EE,  // blue: 2.0251, 1.1689, 0, -1.0856
};
constexpr uint64_t kMoveImmediate = 0x0000006000000000ull;
constexpr uint64_t kMultiply3 = 0x0008000300000000ull;  // FMUL, three components
constexpr uint64_t kAdd = 0x0000000200000000ull;
constexpr uint64_t kAddSaturate = 0x0040000200000000ull;
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kMatrixRegs = 12, kWorkRegs = 20;

uint64_t moveImmediate(uint32_t reg, uint32_t value) {
    uint64_t w = rcmpWithReg(kMoveImmediate, RCMP_DST, reg);
    euSetField(w, 0, 32, value);
    return w;
}

uint32_t componentOf(uint32_t base, uint32_t c) { return (base & ~3u) | ((base + c) & 3u); }

void loadMatrix(RcmpRewrite& rw, uint32_t base) {
    for (uint32_t k = 0; k < kMatrixRegs; ++k) rw.insert(moveImmediate(base + k, kMatrix[k]));
}

// The conversion after the sample just copied (at `at`), matrix at e.
void emitYuvToRgb(RcmpRewrite& rw, uint32_t at, uint32_t e) {
    uint64_t& s = *rw.at(at);
    const uint32_t dst = rcmpReg(s, RCMP_DST), highest = uint32_t(euField(s, 23, 2));
    euSetField(s, 23, 2, 2);
    s = rcmpWithReg(s, RCMP_DST, e + 12);
    for (uint32_t j = 0; j < 3 && j <= highest; ++j) {
        rw.insert(rcmpOp3(kMultiply3, e + 16, e + 12, e + 4 * j));
        rw.insert(rcmpOp3(kAdd, e + 16, e + 16, componentOf(e + 16, 1)));
        rw.insert(rcmpOp3(kAdd, e + 16, e + 16, componentOf(e + 16, 2)));
        rw.insert(rcmpOp3(kAddSaturate, componentOf(dst, j), e + 16, e + 4 * j + 3));
    }
    if (highest == 3) rw.insert(moveImmediate(componentOf(dst, 3), kOne));
}

}  // namespace

int32_t rcmpPatchYuvToRgb(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                          uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    if (!key || !key->yuvSamplerMask) return SCM_OK;
    const uint32_t a = rcmpRoundUp4(work->tempRegs);
    const uint32_t d = (a + 23) & ~3u;
    // Past the register file the matrix and the working registers move down
    // together below 208, and the matrix is loaded there for each sample.
    const bool spill = d > RCMP_FIRST_SPECIAL;
    const uint32_t e = spill ? a - d + RCMP_FIRST_SPECIAL : a;
    const uint32_t window = spill ? a - e : 0;
    RcmpRewrite rw(args, ds, work, words);
    if (!spill) loadMatrix(rw, a);
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const bool ext = euLinkOf(rw.old(i)) == EU_LINK_EXTENSION && i + 1 < rw.oldCount();
        const uint32_t at = ext ? i + 1 : i;
        const uint64_t s = rw.old(at);
        if (euLinkOf(s) == EU_LINK_EXTENSION || !rcmpIsSample(rcmpKey(s)) ||
            !((key->yuvSamplerMask >> euField(s, 16, 5)) & 1)) {
            rw.copy(i);
            continue;
        }
        RcmpRegisterSet saved{};
        if (spill) {
            rcmpCollectClobberedRegs(ds, rw.oldWords(), at, e, window, &saved, at);
            rcmpEmitRegisterSpill(rw, 1, saved);
            loadMatrix(rw, e);
        }
        if (ext) rw.copy(i);
        uint64_t copy = s;
        euSetField(copy, RCMP_SAT, 1, 1);
        rw.copyAs(at, copy);
        emitYuvToRgb(rw, rw.pos() - 1, e);
        if (spill) rcmpEmitRegisterSpill(rw, 0, saved);
        i = at;
    }
    work->tempRegs = spill ? RCMP_FIRST_SPECIAL : a + kWorkRegs;
    return rw.finish();
}
