// The constant-patch records of an instance learn, once its code is final,
// which code word holds their move and whether the move is the first or the
// second instruction of its group: the driver patches the immediate there.
#include "bec/codegen/eu_encode.h"
#include "bec/ir/ir_memory.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

int32_t scmNumberTableEntriesByGroup(ScmDataStruct* ds, const void* code, uint32_t wordCount) {
    ScmShaderInfo* info = ds->shaderInfo;
    if (!info || !info->extraTable || !info->extraCount) return SCM_OK;
    const uint64_t bytes = uint64_t(wordCount) * 3 * sizeof(uint64_t);
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, bytes ? bytes : 1, &p))) return SCM_E_OUTOFMEMORY;
    auto* words = static_cast<uint64_t*>(p);
    uint32_t count = 0;
    // Only a successful unpack is read.
    if (scmFailed(euUnpackCode(ds, code, wordCount, words, &count))) {
        irFree(ds->context, p);
        return SCM_E_OUTOFMEMORY;
    }
    auto* records = static_cast<ScmConstPatchRecord*>(info->extraTable);
    uint32_t group = 0, parity = 0;
    for (uint32_t n = 0; n < count; ++n) {
        for (uint32_t r = 0; r < info->extraCount; ++r) {
            ScmConstPatchRecord& e = records[r];
            if (e.instrIndex != n || (e.slotComp & SCM_PATCH_NUMBERED)) continue;
            e.slotComp |= SCM_PATCH_NUMBERED;
            e.bundleIndex = group;
            e.patchFlags =
                uint8_t((e.patchFlags & ~SCM_PATCH_SECOND_IN_GROUP) | (parity ? SCM_PATCH_SECOND_IN_GROUP : 0));
        }
        parity ^= 1;
        if (euLinkOf(words[n]) == EU_LINK_LAST) {
            ++group;
            parity = 0;
        }
    }
    irFree(ds->context, p);
    return SCM_OK;
}
