// Release of a data struct's tables and of an instance.
#include <cstdlib>
#include <cstring>

#include "bec/ir/ir_memory.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

template <typename T>
void release(ScmContext* ctx, T*& p) {
    irFree(ctx, const_cast<void*>(static_cast<const void*>(p)));
    p = nullptr;
}

void releaseDescTable(ScmContext* ctx, ScmComponentTable& t) {
    release(ctx, t.entries);
    t.count = 0;
}

}  // namespace

void scmFreeImmConstants(ScmDataStruct* ds) {
    for (ScmImmConstant* n = ds->immConstants; n;) {
        ScmImmConstant* next = n->next;
        std::free(n);
        n = next;
    }
    ds->immConstants = nullptr;
    ds->immConstantCount = 0;
}

void scmReleaseDataStructTables(ScmContext* ctx, ScmDataStruct* ds) {
    scmFreeImmConstants(ds);
    release(ctx, ds->tgsm);
    ds->tgsmCount = ds->tgsmCapacity = 0;
    release(ctx, ds->secondTable);
    ds->secondCount = 0;
    release(ctx, ds->fixups);
    ds->fixupCount = ds->fixupCapacity = 0;
    release(ctx, ds->callEntries);
    ds->callEntryCount = 0;
    ds->callEntriesInUse = 0;
    release(ctx, ds->interfaces);
    release(ctx, ds->functionTables);
    release(ctx, ds->functionBodies);
    ds->interfaceCount = ds->functionTableCount = ds->functionBodyCount = 0;
}

void scmRecordOwnerCallbacks(ScmDataStruct* ds, const ScmContext* ctx) {
    if (ds && ctx) ds->owner = ScmOwnerCallbacks{ctx->allocate, ctx->release, ctx->grow};
}

void scmUseOwnerCallbacks(const ScmDataStruct* ds, ScmContext* ctx) {
    if (!ds || !ds->owner.release || !ds->owner.allocate) return;
    ctx->allocate = ds->owner.allocate;
    ctx->release = ds->owner.release;
    ctx->grow = ds->owner.grow;
}

SCM_EXPORT uint32_t scmDeleteShader_v7q(ScmContext* ctx, ScmDataStruct* ds) {
    if (!ctx || !ds) return 0;
    release(ctx, ds->tgsm);
    release(ctx, ds->secondTable);
    ScmListNode* node = ds->listHead;
    for (uint32_t i = 0; node && i < ds->listCount; ++i) {
        ScmListNode* next = node->next;
        irFree(ctx, node);
        node = next;
    }
    release(ctx, ds->fixups);
    release(ctx, ds->callEntries);
    release(ctx, ds->interfaces);
    release(ctx, ds->functionTables);
    release(ctx, ds->functionBodies);
    release(ctx, ds->recompileCode);
    release(ctx, ds->recompile.fixups);
    scmFreeImmConstants(ds);
    const ScmOwnerCallbacks owner = ds->owner;
    std::memset(static_cast<void*>(ds), 0, sizeof *ds);
    // The instances still to be released came from the same callbacks.
    ds->owner = owner;
    return 0;
}

SCM_EXPORT uint32_t scmDeleteShaderInstance_v7q(ScmContext* ctx, ScmShaderInfo* info) {
    if (!ctx || !info) return 0;
    release(ctx, info->code);
    release(ctx, info->inputTable.entries);
    release(ctx, info->outputTable.entries);
    release(ctx, info->patchTable.entries);
    release(ctx, info->extraTable);
    return 0;
}

SCM_EXPORT void scmDeleteShaderInfo(ScmReleaseRequest* request) {
    if (!request || !request->clientInfo) return;
    ScmContext ctx{};
    scmInitContext(request->clientInfo, &ctx);
    scmUseOwnerCallbacks(request->dataStruct, &ctx);
    scmDeleteShader_v7q(&ctx, request->dataStruct);
}

SCM_EXPORT void scmDeleteInstanceInfo(ScmReleaseRequest* request) {
    if (!request || !request->clientInfo) return;
    ScmContext ctx{};
    scmInitContext(request->clientInfo, &ctx);
    // The instance's memory goes back through the callbacks it came from,
    // whichever client record asks.
    const ScmDataStruct* owner = request->dataStruct;
    if (!owner && request->shaderInfo) owner = request->shaderInfo->dataStruct;
    scmUseOwnerCallbacks(owner, &ctx);
    if (ScmShaderInfo* info = request->shaderInfo) {
        release(&ctx, info->code);
        release(&ctx, info->extraTable);
        release(&ctx, info->inputTable.entries);
        release(&ctx, info->outputTable.entries);
        release(&ctx, info->patchTable.entries);
    }
    if (ScmShaderDesc* desc = request->shaderDesc) {
        releaseDescTable(&ctx, desc->inputTable);
        releaseDescTable(&ctx, desc->outputTable);
        if (desc->shaderType == SCM_TYPE_HULL) releaseDescTable(&ctx, desc->patchTable);
        release(&ctx, desc->list);
        desc->listCount = 0;
        release(&ctx, desc->extraTable);
        desc->extraCount = 0;
        release(&ctx, desc->interfaceEntries);
        release(&ctx, desc->functionTableEntries);
        release(&ctx, desc->functionBodyEntries);
    }
}
