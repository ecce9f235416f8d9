// A program of one function made instruction by instruction by a test,
// with its blocks formed and linked, for the data-flow framework and the
// optimiser's passes.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/prg_blocks.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_status.h"
#include "bec_fixture.h"
#include "ir_text.h"

namespace bectest {

constexpr uint32_t kImm = 0xFFFFFFFF;  // marks an immediate source in the builder
constexpr uint32_t kIfAnyKind = 1;     // two-way branch
constexpr uint32_t kJumpKind = 5;      // one-way branch
constexpr uint32_t P = 2048;           // a virtual predicate

inline uint32_t r(uint32_t reg, uint32_t c) { return reg * 4 + c; }

// Function 0 over instructions appended by the test; blocks are formed and
// linked when the program is complete.
struct DfProgram : ProgramFixture {
    std::vector<IrInstr*> instrs;

    explicit DfProgram(uint32_t versionToken = 0xFFFE0300) : ProgramFixture(versionToken) {
        void* p = nullptr;
        irAlloc(&ctx, IR_FUNCTION_RECORD_BYTES, &p);
        std::memset(p, 0, IR_FUNCTION_RECORD_BYTES);
        prog().functions = static_cast<IrFunction*>(p);
        prog().funcCount = 1;
        prgBuildCallGraph(ds.get());
    }
    IrFunction& fn() { return prog().functions[0]; }
    IrInstr* add(uint32_t op, uint32_t dst, std::vector<uint32_t> srcs = {}, std::vector<uint32_t> imms = {}) {
        IrInstr* i = irNewInstr(ds.get());
        irResetInstr(i);
        i->opcode = op;
        i->dstType = (op & 4) ? IR_REG_GENERAL : IR_REG_VOID;
        i->dstReg = dst;
        for (IrOperand& o : i->src) o.opType = IR_REG_VOID;
        for (size_t k = 0, m = 0; k < srcs.size(); ++k) {
            IrOperand& o = i->src[k];
            if (srcs[k] == kImm) {
                o.opType = IR_REG_IMMEDIATE;
                o.reg = m < imms.size() ? imms[m++] : 0;
            } else {
                o.opType = IR_REG_GENERAL;
                o.reg = srcs[k];
            }
        }
        if (!instrs.empty()) {
            instrs.back()->next = i;
            i->prev = instrs.back();
        }
        instrs.push_back(i);
        fn().firstIr = instrs.front();
        fn().lastIr = instrs.back();
        return i;
    }
    IrInstr* branch(uint32_t op, uint32_t kind, uint32_t to) {
        IrInstr* b = add(op, 0);
        b->flowKind = kind;
        pendingTargets.push_back({b, to});
        return b;
    }
    static void guard(IrInstr* i, uint32_t pred, uint32_t cond) {
        i->pred[0] = IrPredSlot{pred, 1, cond, 0};
        i->pred[IR_RESOLVED_PRED] = IrPredSlot{pred, 1, cond, 0};
    }
    int32_t form() {
        for (auto& [b, to] : pendingTargets) {
            b->target = instrs[to];
            instrs[to]->branchMark |= IR_BRANCH_TARGET;
        }
        int32_t s = prgFormBlocks(ds.get(), 0, 0);
        return s == SCM_OK ? prgLinkBlocks(ds.get(), 0) : s;
    }
    int32_t build(uint32_t cls) {
        dfSelectRegClass(ds.get(), cls);
        dfResetChains(ds.get());
        return dfBuildChains(ds.get());
    }
    std::vector<std::string> irLines() {
        std::vector<std::string> out;
        for (IrInstr* i = fn().firstIr; i; i = i->next) out.push_back(irText(i, ds.get()));
        return out;
    }
    std::vector<std::pair<IrInstr*, uint32_t>> pendingTargets;
};

}  // namespace bectest
