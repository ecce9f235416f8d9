// A stream run through the front end up to and including the translation,
// and a bench for single IL instructions built by hand, with views of the IR
// they produced.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bec/codegen/eu_isa_table.h"
#include "bec/il/il_instr.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/ir/prg_blocks.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_translate.h"
#include "bec_test_support.h"

namespace bectest {

// Constant limits of a client that allows every constant register.
inline void generousLimits(ScmClientInfo& c) {
    const uint32_t limits[] = {224, 16, 16, 256, 16, 16, 256, 0};
    std::memcpy(c.configWords, limits, sizeof limits);
}

// The instructions between two, the first included, the second not.
inline std::vector<IrInstr*> irBetween(IrInstr* first, const IrInstr* end) {
    std::vector<IrInstr*> out;
    for (IrInstr* i = first; i && i != end; i = i->next) out.push_back(i);
    return out;
}

struct Translated {
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmContext ctx{};
    std::unique_ptr<uint32_t[]> words;
    int32_t status = SCM_E_INVALIDARG;
    uint64_t largestAllocation = 0;  // bytes, of the front end's largest request

    explicit Translated(const std::vector<uint32_t>& stream, const std::function<void(ScmClientInfo&)>& tweak = {},
                        uint64_t failAt = 0, uint32_t jobFlags = 0) {
        resetAllocLog();
        ScmClientInfo c = countingClient(SCM_CLIENT_GL);
        generousLimits(c);
        if (tweak) tweak(c);
        scmInitContext(&c, &ctx);
        std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
        words.reset(new uint32_t[stream.size()]);
        std::memcpy(words.get(), stream.data(), stream.size() * sizeof(uint32_t));
        ScmCompileJob job{&ctx, nullptr, words.get(), uint32_t(stream.size()), 0, jobFlags, nullptr, nullptr};
        resetAllocLog(failAt);
        status = ilpRunFrontEnd(&job, ds.get());
        largestAllocation = allocLog().largest;
        resetAllocLog();
    }
    ~Translated() {
        scmFreeIr(&ctx, ds.get());
        irFreeHeap(&ctx);
        scmReleaseDataStructTables(&ctx, ds.get());
    }
    IrFunction& main() const { return ds->program->functions[0]; }
    // The main function's instructions before its closing jump.
    std::vector<IrInstr*> ir() const { return irBetween(main().firstIr, main().lastIr); }
    // The same without the input loads and the output writes around the
    // program's own instructions.
    std::vector<IrInstr*> body() const {
        std::vector<IrInstr*> out;
        for (IrInstr* i : ir())
            if (!isFrameInstr(i)) out.push_back(i);
        return out;
    }
    static bool isFrameInstr(const IrInstr* i) {
        switch (i->opcode) {
        case EU_ILD:
        case EU_ILD_SGV:
        case EU_EMIT:
        case EU_EMITCLR:
        case EU_EMITALPHA:
        case EU_EMITZ:
        case EU_EMITMSK: return true;
        default:
            // Colour outputs of pixel 1.x moved onto themselves before their write.
            return i->opcode == EU_FMOV && i->dstReg >= ILT_OUTPUT_BASE && i->dstReg < ILT_PATCH_OUT_BASE &&
                   i->src[0].reg == i->dstReg && i->src[0].opType == IR_REG_GENERAL;
        }
    }
};

// Blocks formed and linked in every function, as the pipeline does before it
// places constants; the first failing status, else SCM_OK.
inline int32_t formAndLinkBlocks(ScmDataStruct* ds) {
    for (uint32_t f = 0; f < ds->program->funcCount; ++f) {
        int32_t s = prgFormBlocks(ds, f, 0);
        if (s == SCM_OK) s = prgLinkBlocks(ds, f);
        if (s != SCM_OK) return s;
    }
    return SCM_OK;
}

// A data struct set up as the front end leaves it, an open instruction, and
// IL instructions built by hand run through the walk's seven steps.
struct Bench {
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmContext ctx{};
    IrInstr* first = nullptr;
    IrInstr* cursor = nullptr;

    explicit Bench(uint32_t versionToken, const std::function<void(ScmClientInfo&)>& tweak = {}) {
        resetAllocLog();
        ScmClientInfo c = countingClient(SCM_CLIENT_GL);
        generousLimits(c);
        if (tweak) tweak(c);
        scmInitContext(&c, &ctx);
        std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
        ds->versionToken = versionToken;
        ds->context = &ctx;
        ds->inputLength = 64;
        irReserveTables(ds.get(), nullptr);
        scmInitDataStruct(&ctx, ds.get());
        first = cursor = irNewInstr(ds.get());
        irResetInstr(first);
    }
    ~Bench() {
        scmFreeIr(&ctx, ds.get());
        irFreeHeap(&ctx);
        scmReleaseDataStructTables(&ctx, ds.get());
    }
    IlInstr il(uint32_t opcode) const {
        IlInstr i{};
        i.ilOpcode = opcode;
        i.ilOwner = ds.get();
        i.ilVersion = ds->versionToken;
        i.ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        return i;
    }
    int run(IlInstr i) { return iltTranslateInstr(&ctx, ds.get(), &i, &cursor); }
    std::vector<IrInstr*> ir() const { return irBetween(first, cursor); }
    // Adds an indexable temporary (flags: 1 memory, 2 registers, 4 indexed).
    // `base`: where the array starts (the first temporary register of an
    // array without indexed access; the register-resident space otherwise).
    void addArray(uint32_t id, uint8_t flags, uint16_t size, uint32_t base = ~0u) {
        irAddDeclEntry(ds.get());
        IrDeclEntry& e =
            static_cast<IrDeclEntry*>(ds->program->declarations.entries)[ds->program->declarations.count - 1];
        e.flags = flags;
        e.key = uint16_t(id);
        e.size = size;
        e.translationWords[0] = base != ~0u ? base : ILT_ARRAY_BASE + id * ILT_ARRAY_STRIDE;
    }
};

// IL operand builders.
inline IlDest dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF, uint32_t mod = 0, uint32_t shift = 0) {
    IlDest d{};
    d.type = type;
    d.reg = reg;
    d.writeMask = mask;
    d.resultMod = mod;
    d.shift = shift;
    return d;
}
inline IlSource src(uint32_t type, uint32_t reg, uint32_t swizzle = 0xE4, uint32_t mod = 0) {
    IlSource s{};
    s.type = type;
    s.reg = reg;
    s.srcMod = mod;
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = (swizzle >> (2 * c)) & 3;
    return s;
}
inline IlSource imm(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    IlSource s = src(ILT_IMMEDIATE, 0);
    s.imm[0] = x, s.imm[1] = y, s.imm[2] = z, s.imm[3] = w;
    return s;
}

}  // namespace bectest
