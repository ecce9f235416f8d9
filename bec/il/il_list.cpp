// IL records: allocation from the pool and list links.
#include "bec/il/il_list.h"

#include <cstring>

#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

IlInstr* ilpNewIlInstr(ScmDataStruct* ds) {
    uint32_t index = 0;
    auto* i = static_cast<IlInstr*>(irArrayAppend(&ds->program->ilPool, ds, &index));
    if (!i) return nullptr;
    std::memset(i, 0, sizeof *i);
    i->ilSeq = index;
    i->ilVersion = ds->versionToken;
    i->ilOwner = ds;
    ++ds->ilCount;
    return i;
}

int32_t ilpInsertIlInstr(IlInstr** position, ScmDataStruct* ds, IlInstr* instr, uint32_t before) {
    if (!instr) instr = ilpNewIlInstr(ds);
    if (!instr) return SCM_E_OUTOFMEMORY;
    IlInstr* at = *position;
    if (!at) {
        instr->prev = nullptr;
        instr->next = ds->ilList;
        if (ds->ilList) ds->ilList->prev = instr;
        ds->ilList = instr;
    } else if (before) {
        instr->prev = at->prev;
        instr->next = at;
        if (at->prev)
            at->prev->next = instr;
        else
            ds->ilList = instr;
        at->prev = instr;
    } else {
        instr->next = at->next;
        instr->prev = at;
        if (at->next) at->next->prev = instr;
        at->next = instr;
    }
    *position = instr;
    return SCM_OK;
}

IlInstr* ilpUnlinkIlInstr(ScmDataStruct* ds, IlInstr* instr) {
    IlInstr* prev = instr->prev;
    if (prev)
        prev->next = instr->next;
    else
        ds->ilList = instr->next;
    if (instr->next) instr->next->prev = prev;
    instr->next = instr->prev = nullptr;
    return prev;
}
