// The register words a compiled shader reaches the chip with, built ahead
// of the draws: the stage state words of a hardware shader (its
// declarations, shared by every instance) and the program words of one
// instance (code address and length, register counts, thread-group size,
// pixel input layout). The emitters copy them and patch the code address.
#include <algorithm>
#include <initializer_list>

#include "core/chip/cmd_words.h"
#include "core/server/server_v7q.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"

namespace {

// Appends register writes to a block of words.
struct WordBlock {
    uint32_t* words;
    uint32_t count = 0;

    void reg(const HwRegister& r, std::initializer_list<uint32_t> values) {
        words[count++] = cmdRegWrite(r, uint32_t(values.size()));
        for (uint32_t v : values) words[count++] = v;
    }
    // n zero values, filled in later.
    void zeros(const HwRegister& r, uint32_t n) {
        words[count++] = cmdRegWrite(r, n);
        for (uint32_t i = 0; i < n; ++i) words[count++] = 0;
    }
    void masked(const HwRegister& r, uint32_t value, uint32_t mask) {
        words[count++] = cmdRegWriteMasked(r);
        words[count++] = value;
        words[count++] = mask;
    }
};

uint32_t bit(uint32_t v, uint32_t from, uint32_t to = 0) { return ((v >> from) & 1) << to; }

// The 6-bit temporary count: 1 for none, else cut (64 gives 0).
uint32_t temp(const STM_SHADER_INSTANCE_V7Q* s) { return stmTempCount(s) ? stmTempCount(s) & 0x3F : 1; }

// The system-value groups a vertex stage reads ahead of its fetched inputs
// (Eu_0x0B): bit 18 the first (the vertex id, or the draw's index or base
// vertex beside it), bit 19 the instance id, bit 20 the second group (the
// base instance). The enables of the draw's values in Tu_Si_Ctl share their
// register with vertex buffer 0's extent, so the stage word carries them too.
uint32_t vertexSystemGroups(const STM_SHADER_INSTANCE_V7Q* s) {
    const uint8_t in0 = s->inputFeature[0], in1 = s->inputFeature[1];
    const uint32_t first = (in0 & 1) | bit(in1, 1) | bit(in1, 3);
    return first << 18 | bit(stmInputTableFlag(s), 1, 19) | bit(in1, 2, 20);
}

uint32_t codeLength(const STM_SHADER_INSTANCE_V7Q* s) { return uint32_t(s->desc.codeSize / 16) & 0xFFFF; }

// Flag byte 2 bit 1 of the geometry-side stages.
void markStageFlag(STM_SHADER_INSTANCE_V7Q* s, bool vertex) {
    uint8_t& f2 = s->desc.propBytes[2];
    const bool set = !(stmFlagByte(s, 3) & 0x10) && !(vertex && (f2 & 0x01));
    f2 = uint8_t(set ? f2 | 0x02 : f2 & ~0x02);
}

WordBlock programBlock(STM_SHADER_INSTANCE_V7Q* s) {
    std::fill(std::begin(s->programWords), std::end(s->programWords), 0u);
    return WordBlock{s->programWords};
}

void finish(STM_SHADER_INSTANCE_V7Q* s, const WordBlock& b) {
    s->programWordCount = b.count;
    s->constSize = stmCalcShaderConstSize_v7q(s);
}

// ---- Geometry facts.

// The back end's input primitive as the chip numbers it.
uint32_t hardwarePrimitive(uint32_t code) {
    if (code >= 1 && code <= 3) return code;
    if (code == 6) return 4;
    if (code == 7) return 6;
    if (code >= 8) return code - 7;  // patches of 1 to 32 control points
    return 0;
}

// ---- Hull facts.

enum : uint32_t { kDomainIsoline = 1, kDomainTriangle = 2, kDomainQuad = 3 };

uint32_t remappedDomain(uint32_t code) {
    switch (code) {
    case 1: return 3;
    case 2: return 1;
    case 0: return 2;
    default: return 0;
    }
}

// The tess-factor kinds by domain: word 1 slots A, B, C, word 2 slots A, B,
// C (0 = unused), and the enable bits of each word.
struct FactorLayout {
    uint32_t domain;
    uint32_t kinds[2][3];
    uint32_t enables[2];
};
constexpr FactorLayout kFactorLayouts[] = {
    {kDomainQuad, {{38, 39, 40}, {41, 42, 43}}, {1u << 8 | 1u << 17 | 1u << 26, 1u << 8 | 1u << 17 | 1u << 26}},
    {kDomainTriangle, {{44, 45, 46}, {47, 0, 0}}, {1u << 8 | 1u << 17 | 1u << 26, 1u << 8}},
    {kDomainIsoline, {{49, 48, 0}, {0, 0, 0}}, {1u << 8 | 1u << 17, 0}},
};

// Register and component of slot A, B or C of a layout word.
uint32_t factorSlot(uint32_t slot, uint32_t reg, uint32_t component) {
    constexpr uint32_t kRegShift[3] = {0, 9, 18}, kComponentShift[3] = {6, 15, 24};
    return (reg & 0x3F) << kRegShift[slot] | (component & 3) << kComponentShift[slot];
}

void tessFactorWords(const STM_SHADER_INSTANCE_V7Q* s, uint32_t domain, uint32_t words[2]) {
    words[0] = words[1] = 0;
    const FactorLayout* layout = nullptr;
    for (const FactorLayout& l : kFactorLayouts)
        if (l.domain == domain) layout = &l;
    if (!layout) return;
    words[0] = layout->enables[0];
    words[1] = layout->enables[1];
    const ScmComponentTable& t = s->desc.patchTable;
    for (uint32_t i = 0; t.entries && i < t.count; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        for (uint32_t w = 0; w < 2; ++w)
            for (uint32_t slot = 0; slot < 3; ++slot)
                if (layout->kinds[w][slot] && layout->kinds[w][slot] == e.semantic)
                    words[w] |= factorSlot(slot, stmEntryRegister(e), e.component);
    }
}

uint32_t patchConstantRegisters(const STM_SHADER_INSTANCE_V7Q* s) {
    const ScmComponentTable& t = s->desc.patchTable;
    if (!t.entries || !t.count) return 1;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < t.count; ++i) highest = std::max(highest, stmEntryRegister(t.entries[i]));
    return (highest + 1) & 0x3F;
}

// Domain code, rewritten in the instance first where the server renumbers.
uint32_t hullDomain(const CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* s) {
    uint32_t& domain = s->desc.typeWords[1];
    if (server && server->shader.domainRemap) domain = remappedDomain(domain);
    return domain;
}

uint32_t tessellatorWord(const CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* s, uint32_t domain) {
    const uint32_t packed = s->desc.typeWords[0];
    uint32_t domainClass = 0;
    if (domain == kDomainQuad) domainClass = 1;
    if (domain == kDomainIsoline) domainClass = 2;
    const uint32_t output = stmMapTessellatorCodeForApi_v7q(server, (packed >> 15) & 7) & 3;
    return domainClass << 6 | ((packed >> 12) & 3) << 8 | output << 13;
}

void storeStateBlock(HwShader* shader, const WordBlock& b, bool withLength) {
    if (withLength) shader->stageWords[b.count] = b.count * 4;
    shader->regBlockWords = shader->stageWords;
    shader->regBlockBytes = b.count * 4;
}

WordBlock stateBlock(HwShader* shader) {
    std::fill(std::begin(shader->stageWords), std::end(shader->stageWords), 0u);
    return WordBlock{shader->stageWords};
}

}  // namespace

extern "C" {

uint32_t stmMapTessellatorCodeForApi_v7q(const CIL2Server_v7q* server, uint32_t code) {
    if (!server || server->apiKind != CIL2_API_3D) return code;
    if (code == 2) return 3;
    if (code == 3) return 2;
    return code;
}

uint32_t stmCalcShaderConstSize_v7q(const STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return 0;
    uint32_t size = (stmConstWords(s) + 3) / 4;
    if (stmFlagByte(s, 3) & 0x20) size += stmImmediateVectors(s);
    return size;
}

uint32_t stmGetShaderConstSize_v7q(const STM_SHADER_INSTANCE_V7Q* s) { return stmCalcShaderConstSize_v7q(s); }

uint32_t stmCalcCsThreadCount_v7q(CIL2Server_v7q*, const STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return 0;
    const uint64_t w = stmSimd64(s) ? 64 : 32;
    const uint64_t x = s->desc.typeWords[0], y = s->desc.typeWords[1], z = s->desc.typeWords[2];
    auto up = [](uint64_t a, uint64_t b) { return (a + b - 1) / b; };
    uint64_t threads = 0;
    switch (s->desc.groupMode) {
    case 0: threads = up(x * y * z, w); break;
    case 1: threads = up(x, w) * y * z; break;
    case 2: threads = up(x, 8) * z * up(y, w == 64 ? 8 : 4); break;
    default: break;
    }
    return threads > UINT32_MAX ? UINT32_MAX : uint32_t(threads);
}

// ---- Program words.

void stmBuildCsProgramWords_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return;
    WordBlock b = programBlock(s);
    const uint32_t threads = stmCalcCsThreadCount_v7q(server, s) & 0x3F;
    b.masked(hwreg::Cs_Local_Size, temp(s) | uint32_t(stmSimd64(s)) << 12 | threads << 16, 0x3F103F);
    const uint32_t shared = s->desc.typeWords[3];
    const uint32_t units = uint32_t((uint64_t(shared) + 63) / 64) & 0xFFFF;
    b.reg(hwreg::Cs_Shared_Memory, {(shared ? 1u : 0u) | units << 1});
    b.zeros(hwreg::Vs_Shader_Addr, 2);
    b.reg(hwreg::Vs_Shader_Cfg, {codeLength(s)});
    finish(s, b);
}

void stmBuildVsProgramWords_v7q(CIL2Server_v7q*, STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return;
    WordBlock b = programBlock(s);
    b.zeros(hwreg::Vs_Shader_Addr, 2);
    b.reg(hwreg::Vs_Shader_Cfg, {codeLength(s)});
    const uint32_t in0 = bit(s->inputFeature[0], 0);
    // A vertex shader without inputs still fetches one.
    const bool none = stmInputCount(s) == 0;
    const uint32_t inputs = none ? 1 : stmInputCount(s) & 0x3F;
    b.masked(hwreg::Eu_0x0B, temp(s) | inputs << 6 | (none ? 1u << 18 : vertexSystemGroups(s) & 1u << 18), 0x40FFF);
    b.masked(hwreg::Tu_Si_Ctl, (none ? 1 : in0) << 7, 0x80);
    markStageFlag(s, true);
    finish(s, b);
}

void stmBuildHsProgramWords_v7q(CIL2Server_v7q*, STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return;
    WordBlock b = programBlock(s);
    b.masked(hwreg::Hs_Cfg, temp(s), 0x3F);
    b.reg(hwreg::Hs_Shader_Addr, {0, 0, codeLength(s)});
    markStageFlag(s, false);
    finish(s, b);
}

void stmBuildDsProgramWords_v7q(CIL2Server_v7q*, STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return;
    WordBlock b = programBlock(s);
    b.masked(hwreg::Eu_0x0F, temp(s), 0x3F);
    b.reg(hwreg::Ds_Shader_Addr, {0, 0, codeLength(s)});
    markStageFlag(s, false);
    finish(s, b);
}

void stmBuildGsProgramWords_v7q(CIL2Server_v7q*, STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return;
    WordBlock b = programBlock(s);
    b.masked(hwreg::Eu_0x11, temp(s), 0x3F);
    b.reg(hwreg::Gs_Shader_Addr, {0, 0, codeLength(s)});
    markStageFlag(s, false);
    finish(s, b);
}

void stmBuildPsProgramWords_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return;
    WordBlock b = programBlock(s);
    const uint8_t f0 = stmFlagByte(s, 0), f1 = stmFlagByte(s, 1), f3 = stmFlagByte(s, 3);
    const uint32_t inputs = stmInputCount(s);
    const uint32_t maxThreads = server ? server->options.Ps_Max_Thread : 60;
    const uint32_t simd64 = stmSimd64(s) ? 1 : 0;

    b.masked(hwreg::Tasfe_Ctrl, 0, 0x400);
    b.reg(hwreg::Ps_Cfg, {1u | (maxThreads & 0xFF) << 1 | (inputs ? inputs & 0x3F : 1) << 9});
    b.zeros(hwreg::Ps_Shader_Addr, 2);
    b.reg(hwreg::Ps_Shader_Cfg, {codeLength(s)});
    b.zeros(hwreg::Iu_0x14, 10);
    b.zeros(hwreg::Iu_Sysval_Size, 10);
    b.zeros(hwreg::Iu_Sysval_Flags, 2);
    b.zeros(hwreg::Iu_0x2A, 2);
    b.zeros(hwreg::Iu_Intp_Mode, 5);
    b.zeros(hwreg::Iu_0x03, 10);
    b.zeros(hwreg::Tas_0xB8, 3);
    b.zeros(hwreg::Iu_Input_Flat, 1);
    b.zeros(hwreg::Iu_Special_Input, 1);

    uint32_t t = stmTempCount(s);
    if ((f3 & 0x10) && t == 0) t = inputs;
    t &= 0x3F;
    if (t == 0) t = (f3 & 1) + 1;
    const uint32_t second = stmSecondTempCount(s);
    b.masked(hwreg::Ps_0x01, t | simd64 << 12 | uint32_t(second != 0) << 13 | (second & 0x3F) << 15, 0x1FB03F);

    uint32_t depthB = 0, depthC = 0;
    const uint32_t depth = stmGetShaderDepthOutputMode_v7q(s, nullptr, &depthB, &depthC);
    const uint8_t in0 = s->inputFeature[0];
    uint32_t w = depth << 12 | bit(in0, 2, 13) | bit(in0, 3, 15) | bit(in0, 4, 16) | bit(in0, 5, 17) | bit(f1, 2, 19) |
                 uint32_t((f1 & 0x18) != 0) << 20 | simd64 << 28 | bit(f3, 6, 29) | bit(f3, 7, 30);
    auto has = [&](uint32_t n) { return (w >> n) & 1; };
    int32_t n = int32_t(inputs) - int32_t(s->inputGroups) - int32_t(has(12)) - ((w & 0x1E000) ? 1 : 0);
    if ((has(30) && !has(13)) || (has(29) && !has(16)) || (has(29) && has(30))) ++n;
    n -= int32_t(has(17));
    const int32_t countB = n - int32_t(s->interpChanges) - int32_t(depthB) - int32_t(depthC);
    s->attributeCountB = uint32_t(countB);
    w |= uint32_t(n) & 0x3F;
    w |= (uint32_t(countB) & 0x3F) << 6;
    if (inputs == 0) w |= 1u << 12;
    b.masked(hwreg::Iu_Ctrl, w, 0x701BFFFF);

    const uint32_t bit4 = ((f0 & 0x08) || (s->outputFeature[0] & 0x10)) ? 1 : bit(f0, 2);
    b.masked(hwreg::Ps_Out_Cfg, bit(f0, 0, 1) | bit(f0, 1, 3) | bit4 << 4, 0x1A);
    b.masked(hwreg::Ff_0xCC, uint32_t(countB) & 0x3F, 0x3F);
    b.masked(hwreg::Ff_0x05, simd64 << 14, 0x4000);
    finish(s, b);
    stmScanShaderIo_v7q(s);
}

// ---- Stage state words.

void stmBuildPsStateWords_v7q(CIL2Server_v7q*, HwShader* shader) {
    const STM_SHADER_INSTANCE_V7Q* s = shader->instance;
    WordBlock b = stateBlock(shader);
    b.masked(hwreg::Ps_0x01, uint32_t(s->desc.versionToken < 0xFFFF0300u) << 9, 0x600);
    b.reg(hwreg::Ps_Const_Size, {stmGetShaderConstSize_v7q(s) & 0x3FFF});
    storeStateBlock(shader, b, false);
}

void stmBuildVsStateWords_v7q(CIL2Server_v7q*, HwShader* shader) {
    const STM_SHADER_INSTANCE_V7Q* s = shader->instance;
    const uint8_t in0 = s->inputFeature[0], in1 = s->inputFeature[1], table = stmInputTableFlag(s);
    WordBlock b = stateBlock(shader);
    b.masked(hwreg::Eu_0x0B, vertexSystemGroups(s), 0x3C0000);
    b.masked(hwreg::Fs_Cfg, uint32_t(s->desc.versionToken < 0xFFFE0300u) << 3, 0x18);
    b.masked(hwreg::Pre_Setup_Ctrl, uint32_t(!(stmFlagByte(s, 0) & 0x80)) << 20, 0x100000);
    b.masked(hwreg::Tu_Si_Ctl, bit(in0, 0, 7) | bit(table, 1, 8) | bit(in1, 3, 12) | bit(in1, 1, 13) | bit(in1, 2, 14),
             0x7180);
    storeStateBlock(shader, b, true);
}

void stmBuildHsStateWords_v7q(CIL2Server_v7q* server, HwShader* shader) {
    STM_SHADER_INSTANCE_V7Q* s = shader->instance;
    WordBlock b = stateBlock(shader);
    const uint32_t patch = patchConstantRegisters(s);
    const uint32_t domain = hullDomain(server, s);
    uint32_t factors[2];
    tessFactorWords(s, domain, factors);
    b.masked(hwreg::Hs_Cfg, bit(stmInputTableFlag(s), 0, 6), 0x40);
    b.masked(hwreg::Hs_Patch_Const_Out, patch << 12, 0x3F000);
    b.masked(hwreg::Hs_Patch_Const_In, patch << 12, 0x3F000);
    b.reg(hwreg::Hs_Tessellator, {tessellatorWord(server, s, domain)});
    b.reg(hwreg::Hs_Tess_Factors, {factors[0]});
    b.reg(hwreg::Hs_Tess_Factors.next(1), {factors[1]});
    storeStateBlock(shader, b, true);
}

void stmBuildDsStateWords_v7q(CIL2Server_v7q*, HwShader* shader) {
    WordBlock b = stateBlock(shader);
    b.masked(hwreg::Eu_0x0F, 1u << 12 | bit(stmInputTableFlag(shader->instance), 0, 13), 0x3000);
    storeStateBlock(shader, b, true);
}

void stmBuildGsStateWords_v7q(CIL2Server_v7q*, HwShader* shader) {
    STM_SHADER_INSTANCE_V7Q* s = shader->instance;
    const uint8_t table = stmInputTableFlag(s);
    uint32_t& instances = s->desc.typeWords[3];
    if ((table & 0x04) && instances == 0) instances = 1;
    const uint32_t topology = s->desc.typeWords[1];
    const uint32_t vertices = s->desc.typeWords[2] ? s->desc.typeWords[2] : 1;
    WordBlock b = stateBlock(shader);
    b.masked(hwreg::Eu_0x11, bit(table, 0, 6) | bit(table, 2, 7) | (instances & 0x3F) << 8, 0x3F80);
    b.masked(hwreg::Gs_Input_Prim, hardwarePrimitive(s->desc.typeWords[0]) << 6, 0xFC0);
    b.masked(hwreg::Eu_0x13,
             (vertices & 0x7FF) << 6 | uint32_t(topology == 2 || topology == 3) << 26 |
                 uint32_t(topology == 4 || topology == 5) << 27,
             0x3C01FFC0);
    storeStateBlock(shader, b, true);
}

void stmBuildCsStateWords_v7q(CIL2Server_v7q*, HwShader*) {}

void stmBuildStageStateWords_v7q(CIL2Server_v7q* server, HwShader* shader) {
    if (!shader || !shader->instance) return;
    stmAnalyseShader_v7q(server, shader->instance);
    switch (stmShaderType(shader->instance)) {
    case kStmShaderPixel: stmBuildPsStateWords_v7q(server, shader); break;
    case kStmShaderVertex: stmBuildVsStateWords_v7q(server, shader); break;
    case kStmShaderHull: stmBuildHsStateWords_v7q(server, shader); break;
    case kStmShaderDomain: stmBuildDsStateWords_v7q(server, shader); break;
    case kStmShaderGeometry: stmBuildGsStateWords_v7q(server, shader); break;
    case kStmShaderCompute: stmBuildCsStateWords_v7q(server, shader); break;
    default: break;
    }
}

}  // extern "C"
