// Nested-if folding of model 4/5 programs: an if nested inside a construct
// that already decided the same condition has a known outcome, so its test
// goes (always taken) or what it guards goes (never taken). A second walk
// drops loops that can only run once.
#include <cstring>
#include <initializer_list>

#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kLevels = 192;
constexpr uint32_t kNever = 0, kAlways = 1, kUnknown = 2;

bool among(uint32_t op, std::initializer_list<uint32_t> list) {
    for (uint32_t v : list)
        if (v == op) return true;
    return false;
}

}  // namespace

// One open if or switch: the condition it decided and what is known of it.
struct IlpCondition {
    uint32_t active;
    uint32_t sense;
    uint32_t state;
    IlSource operand;
    uint32_t spare;
    uint32_t caseValue;
};

struct IlpIfLevel {
    IlpCondition cond;
    IlInstr* opener;
    uint32_t closer;
    uint32_t dropElse;
    uint32_t openerRemoved;
    uint32_t afterLabel;  // the last instruction at this level was a case label
};

namespace {

uint32_t componentsOf(const IlSource& s) { return irComponentsToMask(s.swizzle); }

// A condition can stand for a register's value only when it names one
// register directly.
bool nameable(const IlSource& s) {
    return s.type != ILT_IMMEDIATE && s.type != ILT_ICB && !(s.flags & 0x0E) && s.srcMod == 0;
}

void removeInstr(ScmDataStruct* ds, IlInstr* i) { ilpUnlinkIlInstr(ds, i); }

// Every open condition a write hits becomes inactive.
void killFromInstr(const IlInstr* i, IlpIfLevel* stack, uint32_t depth) {
    if (among(i->ilOpcode, {IL_SM4_CALL, IL_SM4_CALLC, IL_SM4_INTERFACE_CALL})) {
        // A subroutine may write any register.
        for (uint32_t k = 0; k < depth; ++k) stack[k].cond.active = 0;
        return;
    }
    const IlOpcodeDesc* desc = nullptr;
    if (!(i->ilOperandMask & 1) || scmFailed(ilpLookupSm4Opcode(&desc, i->ilOpcode)) || desc->numDst == 0) return;
    ilpKillConditions(&i->ilDst[0], stack, depth);
    if (desc->numDst == 2) ilpKillConditions(&i->ilDst[1], stack, depth);
}

}  // namespace

uint32_t ilpSameCondition(const IlpCondition* c, const IlSource* s) {
    return c->operand.relOffset == s->relOffset && c->operand.reg == s->reg && c->operand.type == s->type &&
           componentsOf(c->operand) == componentsOf(*s);
}

uint32_t ilpDstHitsCondition(const IlDest* d, const IlpCondition* c) {
    if (d->type != c->operand.type || !(d->writeMask & componentsOf(c->operand))) return 0;
    // A write through an index may land on any element of its array.
    if (d->relative) return d->type != ILT_TEMP && d->altIndex == c->operand.relOffset;
    return d->altIndex == c->operand.relOffset && d->reg == c->operand.reg;
}

void ilpKillConditions(const IlDest* d, IlpIfLevel* stack, uint32_t depth) {
    for (uint32_t k = 0; k < depth; ++k)
        if (stack[k].cond.active && ilpDstHitsCondition(d, &stack[k].cond)) stack[k].cond.active = 0;
}

void ilpDeriveIfState(IlpIfLevel* stack, uint32_t i) {
    if (i == 0) return;
    IlpCondition& c = stack[i].cond;
    if (stack[i - 1].cond.state == kNever) {
        c.state = kNever;
        return;
    }
    if (!c.active) return;
    for (uint32_t k = 0; k < i; ++k) {
        const IlpCondition& o = stack[k].cond;
        if (!o.active || !ilpSameCondition(&o, &c.operand)) continue;
        if (o.caseValue == c.caseValue)
            c.state = o.sense == c.sense ? kAlways : kNever;
        else
            c.state = o.sense && !c.sense ? kAlways : o.sense && c.sense ? kNever : kUnknown;
    }
}

int32_t ilpRemoveSingleBreakLoops(ScmDataStruct* ds) {
    struct Level {
        IlInstr* head;
        uint32_t isLoop;
        uint32_t breaks;
    };
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(kLevels) * sizeof(Level), &p))) return SCM_E_OUTOFMEMORY;
    Level* stack = static_cast<Level*>(p);
    uint32_t depth = 0;
    bool continued = false;
    for (IlInstr* i = ds->ilList; i;) {
        IlInstr* next = i->next;
        const uint32_t op = i->ilOpcode;
        if (op == IL_SM4_LOOP || op == IL_SM4_SWITCH) {
            // Deeper than the stack: the rest stays as it is.
            if (depth == kLevels) break;
            stack[depth++] = Level{i, op == IL_SM4_LOOP, 0};
        } else if (op == IL_SM4_ENDSWITCH) {
            if (depth) --depth;
        } else if (op == IL_SM4_BREAK || op == IL_SM4_BREAKC) {
            // Each loop counts its own breaks.
            if (depth && stack[depth - 1].isLoop) ++stack[depth - 1].breaks;
        } else if (op == IL_SM4_CONTINUE || op == IL_SM4_CONTINUEC) {
            continued = true;
        } else if (op == IL_SM4_ENDLOOP && depth) {
            const Level top = stack[--depth];
            IlInstr* last = i->prev;
            if (top.isLoop && !continued && top.breaks == 1 && last && last != top.head &&
                last->ilOpcode == IL_SM4_BREAK) {
                removeInstr(ds, top.head);
                removeInstr(ds, last);
                removeInstr(ds, i);
            }
        }
        i = next;
    }
    irFree(ds->context, stack);
    return SCM_OK;
}

int32_t ilpFoldNestedIfs(ScmDataStruct* ds) {
    if (scmMajorVersion(ds->versionToken) < 4) return SCM_OK;
    // Nesting deeper than the stack is left alone as a whole: an if dropped
    // with its endif out of reach would break the structure.
    uint32_t open = 0, deepest = 0;
    for (const IlInstr* i = ds->ilList; i; i = i->next) {
        if (i->ilOpcode == IL_SM4_IF || i->ilOpcode == IL_SM4_SWITCH) deepest = ++open > deepest ? open : deepest;
        if ((i->ilOpcode == IL_SM4_ENDIF || i->ilOpcode == IL_SM4_ENDSWITCH) && open) --open;
    }
    if (deepest < kLevels) {
        void* p = nullptr;
        if (scmFailed(irAlloc(ds->context, uint64_t(kLevels) * sizeof(IlpIfLevel), &p))) return SCM_E_OUTOFMEMORY;
        IlpIfLevel* stack = static_cast<IlpIfLevel*>(p);
        std::memset(static_cast<void*>(stack), 0, kLevels * sizeof(IlpIfLevel));
        // Level 0 stands for the program outside every construct.
        stack[0].cond.state = kUnknown;
        uint32_t d = 1;
        for (IlInstr* i = ds->ilList; i;) {
            IlInstr* next = i->next;
            const uint32_t op = i->ilOpcode;
            bool removed = false;
            if (op == IL_SM4_IF || op == IL_SM4_SWITCH) {
                IlpIfLevel& l = stack[d];
                l = IlpIfLevel{};
                l.cond.operand = i->ilSrc[0];
                l.cond.active = nameable(i->ilSrc[0]) ? 1 : 0;
                l.cond.sense = op == IL_SM4_IF && ((i->ilControl >> 7) & 7) == 0 ? 1 : 0;
                l.cond.state = kUnknown;
                l.opener = i;
                l.closer = op == IL_SM4_IF ? IL_SM4_ENDIF : IL_SM4_ENDSWITCH;
                if (op == IL_SM4_IF)
                    ilpDeriveIfState(stack, d);
                else if (stack[d - 1].cond.state == kNever)
                    // A switch where nothing runs runs nothing either.
                    l.cond.state = kNever;
                ++d;
                if (op == IL_SM4_IF && l.cond.state == kAlways) {
                    removeInstr(ds, i);
                    l.openerRemoved = 1;
                    removed = true;
                }
            } else if (op == IL_SM4_ELSE && d > 1) {
                IlpCondition& c = stack[d - 1].cond;
                c.sense ^= 1;
                if (stack[d - 2].cond.state == kNever || c.state == kAlways)
                    c.state = kNever;
                else if (c.state == kNever)
                    c.state = kAlways;
            } else if ((op == IL_SM4_CASE || op == IL_SM4_DEFAULT) && d > 1) {
                IlpIfLevel& l = stack[d - 1];
                // The cases of a switch that runs stay as they are: only what
                // is nested in them learns the value. Labels in a row share
                // one body, and the default one has no single value.
                l.cond.state = stack[d - 2].cond.state == kNever ? kNever : kUnknown;
                l.cond.sense = 1;
                l.cond.caseValue = op == IL_SM4_CASE ? i->ilSrc[0].imm[0] : 0;
                l.cond.active = op == IL_SM4_CASE && !l.afterLabel && nameable(l.opener->ilSrc[0]) ? 1 : 0;
                l.afterLabel = 1;
            }
            if (d > 1 && !removed) {
                IlpIfLevel& top = stack[d - 1];
                if (op != IL_SM4_CASE && op != IL_SM4_DEFAULT) top.afterLabel = 0;
                if (op == top.closer) {
                    // Only a switch where nothing runs is decided: its body
                    // and opener are gone already.
                    if (top.cond.state != kUnknown) {
                        if (!top.openerRemoved) removeInstr(ds, top.opener);
                        removeInstr(ds, i);
                    }
                    --d;
                } else if (top.cond.state == kNever && i != top.opener) {
                    removeInstr(ds, i);
                    if (op == IL_SM4_IF) top.dropElse = 1;
                    if (op == IL_SM4_ELSE) top.dropElse = 0;
                } else if (top.cond.state == kNever) {
                    // The opener of a construct that never runs.
                    removeInstr(ds, i);
                    top.openerRemoved = 1;
                    top.dropElse = op == IL_SM4_IF;
                } else if (op == IL_SM4_ELSE && top.dropElse) {
                    top.dropElse = 0;
                    removeInstr(ds, i);
                } else if (op == IL_SM4_LOOP) {
                    // A later iteration sees what the body writes.
                    uint32_t nest = 0;
                    for (const IlInstr* k = i->next; k; k = k->next) {
                        if (k->ilOpcode == IL_SM4_LOOP) ++nest;
                        if (k->ilOpcode == IL_SM4_ENDLOOP && nest-- == 0) break;
                        killFromInstr(k, stack, d);
                    }
                } else {
                    killFromInstr(i, stack, d);
                }
            }
            i = next;
        }
        irFree(ds->context, stack);
    }
    return ilpRemoveSingleBreakLoops(ds);
}
