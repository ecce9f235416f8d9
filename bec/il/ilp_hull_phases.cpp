// Hull programs: each phase body becomes a subroutine. The main program keeps
// the declarations and the phase openers, each followed by the declarations
// of its phase and a call of the phase's label, and ends with a return; the
// bodies follow it, each behind its label and ending with a return.
#include "bec/il/il_instr.h"
#include "bec/il/il_list.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kControlPointPhase = 242, kForkPhase = 243, kJoinPhase = 244;
constexpr uint32_t kControlPointLabel = 4096, kFirstForkLabel = 4097, kFirstJoinLabel = 4225;

bool isPhaseOpener(const IlInstr* i) {
    return i && (i->ilOpcode == kControlPointPhase || i->ilOpcode == kForkPhase || i->ilOpcode == kJoinPhase);
}

// Declarations of a fork or join phase that belong to the main program.
bool isPhaseDeclaration(uint32_t op) { return op == 281 || op == 282 || op == 219 || (op >= 223 && op <= 233); }

// A detached chain of records.
struct Chain {
    IlInstr* head = nullptr;
    IlInstr* tail = nullptr;
    void append(IlInstr* i) {
        i->prev = tail;
        i->next = nullptr;
        if (tail)
            tail->next = i;
        else
            head = i;
        tail = i;
    }
};

IlInstr* newRecord(ScmDataStruct* ds, uint32_t opcode) {
    IlInstr* i = ilpNewIlInstr(ds);
    if (!i) return nullptr;
    i->ilOpcode = opcode;
    i->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
    return i;
}

IlInstr* labelOperandRecord(ScmDataStruct* ds, uint32_t opcode, uint32_t label) {
    IlInstr* i = newRecord(ds, opcode);
    if (!i) return nullptr;
    i->ilOperandMask = 8;
    IlSource& s = i->ilSrc[0];
    s.type = ILT_LABEL;
    s.reg = label;
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = c;
    return i;
}

// ---- Arrays of each phase.

constexpr uint32_t kDclIndexableTemp = 233;
constexpr uint32_t kFirstSpecialKey = 0xFFFD;  // keys 0xFFFD and 0xFFFE name special entries

IrDeclEntry* declEntryAt(ScmDataStruct* ds, uint32_t k) {
    IrTable& t = ds->program->declarations;
    return k < t.count ? &static_cast<IrDeclEntry*>(t.entries)[k] : nullptr;
}

bool keyInUse(ScmDataStruct* ds, uint32_t key) {
    for (uint32_t k = 0; IrDeclEntry* e = declEntryAt(ds, k); ++k)
        if (e->key == key) return true;
    return false;
}

// Every operand of the records from `first` up to the next phase opener that
// names array `from` names array `to`.
void renameArray(IlInstr* first, uint32_t from, uint32_t to) {
    for (IlInstr* i = first; i && !isPhaseOpener(i); i = i->next) {
        for (IlDest& d : i->ilDst)
            if (d.type == ILT_INDEXABLE && d.altIndex == from) d.altIndex = to;
        for (IlSource& s : i->ilSrc)
            if (s.type == ILT_INDEXABLE && s.relOffset == from) s.relOffset = to;
    }
}

// Each phase's arrays are its own: a phase may declare an array number that
// an earlier phase (or the program before the phases) declared, with another
// size and use. Such a declaration takes a number no declaration uses, and
// the operands of its phase follow it. The reader made one declaration entry
// per declaration, in program order.
int32_t givePhasesTheirArrays(ScmDataStruct* ds) {
    uint32_t ordinal = 0;
    IlInstr* phaseStart = nullptr;
    uint32_t phaseFirstOrdinal = 0;
    for (IlInstr* i = ds->ilList; i; i = i->next) {
        if (isPhaseOpener(i)) {
            phaseStart = i->next;
            phaseFirstOrdinal = ordinal;
            continue;
        }
        if (i->ilOpcode != kDclIndexableTemp) continue;
        IrDeclEntry* e = declEntryAt(ds, ordinal);
        const uint32_t id = i->ilDst[0].altIndex & 0xFFFF;
        if (!e || e->key != id) return SCM_E_UNEXPECTED;
        const uint32_t own = ordinal++;
        if (!phaseStart) continue;
        // Declared before this phase?
        bool earlier = false;
        for (uint32_t k = 0; k < phaseFirstOrdinal && !earlier; ++k) earlier = declEntryAt(ds, k)->key == id;
        if (!earlier) continue;
        uint32_t key = 0;
        while (key < kFirstSpecialKey && keyInUse(ds, key)) ++key;
        if (key == kFirstSpecialKey) return SCM_E_INVALIDARG;  // no array number left
        declEntryAt(ds, own)->key = uint16_t(key);
        renameArray(phaseStart, id, key);
    }
    return SCM_OK;
}

}  // namespace

int32_t ilpSplitHullPhases(ScmContext*, ScmDataStruct* ds, uint32_t* functionCount) {
    if (!ds->ilList) return SCM_OK;
    if (const int32_t s = givePhasesTheirArrays(ds); scmFailed(s)) return s;
    // A label before the first phase would open a function the phases
    // cannot be placed behind.
    if (ds->ilList->ilOpcode == IL_SM4_LABEL) return SCM_E_INVALIDARG;
    Chain bodies;
    uint32_t forks = 0, joins = 0, added = 0;
    IlInstr* in = ds->ilList;
    IlInstr* mainTail = nullptr;
    while (in) {
        if (!isPhaseOpener(in)) {
            mainTail = in;
            in = in->next;
            continue;
        }
        IlInstr* opener = in;
        IlInstr* next = opener->next;
        if (opener->ilOpcode == kControlPointPhase && next && next->ilOpcode != kControlPointPhase &&
            isPhaseOpener(next)) {
            ilpUnlinkIlInstr(ds, opener);
            opener->ilOpcode = IL_NOP;
            in = next;
            continue;
        }
        uint32_t label = kControlPointLabel;
        if (opener->ilOpcode == kForkPhase) label = kFirstForkLabel + forks++;
        if (opener->ilOpcode == kJoinPhase) label = kFirstJoinLabel + joins++;
        IlInstr* labelRecord = labelOperandRecord(ds, IL_SM4_LABEL, label);
        IlInstr* call = labelOperandRecord(ds, IL_SM4_CALL, label);
        if (!labelRecord || !call) return SCM_E_OUTOFMEMORY;
        bodies.append(labelRecord);
        ++added;
        // The body leaves the main program; its declarations stay there.
        IlInstr* keepAfter = opener;
        IlInstr* lastBody = nullptr;
        for (IlInstr* b = opener->next; b && !isPhaseOpener(b);) {
            IlInstr* following = b->next;
            ilpUnlinkIlInstr(ds, b);
            if (opener->ilOpcode != kControlPointPhase && isPhaseDeclaration(b->ilOpcode)) {
                IlInstr* pos = keepAfter;
                ilpInsertIlInstr(&pos, ds, b, 0);
                keepAfter = b;
            } else {
                bodies.append(b);
                lastBody = b;
            }
            b = following;
        }
        if (!lastBody || lastBody->ilOpcode != IL_SM4_RET) {
            IlInstr* ret = newRecord(ds, IL_SM4_RET);
            if (!ret) return SCM_E_OUTOFMEMORY;
            bodies.append(ret);
        }
        IlInstr* pos = keepAfter;
        ilpInsertIlInstr(&pos, ds, call, 0);
        mainTail = call;
        in = call->next;
    }
    if (!added) return SCM_OK;
    IlInstr* ret = newRecord(ds, IL_SM4_RET);
    if (!ret) return SCM_E_OUTOFMEMORY;
    IlInstr* pos = mainTail;
    ilpInsertIlInstr(&pos, ds, ret, 0);
    ret->next = bodies.head;
    bodies.head->prev = ret;
    *functionCount += added;
    return SCM_OK;
}
