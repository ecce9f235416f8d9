// Choosing the instance of a hardware shader that fits the current render
// state. The back end says whether the base instance (the compile's) still
// fits; when it does not, the shader's instance cache is searched by the CRC
// of the key's hashed prefix, and a miss makes a zeroed entry the caller has
// the back end build. A full cache gives back every instance but the base.
#include <atomic>
#include <cstring>

#include "core/services/scm_interface.h"
#include "core/services/utl_instance_cache.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_shader_descriptor.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_state.h"

namespace {

ScmInstanceRequest instanceRequest(const StageShaderState* st, ScmShaderInfo* base, ScmShaderInfo* target) {
    ScmInstanceRequest r{};
    const StageKeyTable* table = st->keyTable;
    if (table) {
        for (uint32_t i = 0; i < SCM_STAGE_COUNT; ++i) r.stageAux[i] = table->stages[i].backEndState;
        r.recompileParam = table->furtherState;
    }
    r.targetInfo = base;
    r.stateRecord = st->currentKey;
    r.keyOut = st->keyBuffer;
    r.instanceInfo = target;
    r.targetDesc = nullptr;
    return r;
}

// The entry at index, its info pointer and data structure set again (the
// cache moves its items when it grows).
STM_SHADER_INSTANCE_V7Q* entryAt(HwShader* sh, uint32_t index) {
    auto* s = static_cast<STM_SHADER_INSTANCE_V7Q*>(utlGetInstance(sh->instanceCache, index));
    if (!s) return nullptr;
    s->pShaderInfo = stmInstanceInfo(s, sh->stageType);
    s->pDataStruct = sh->dataStruct;
    return s;
}

STM_SHADER_INSTANCE_V7Q* makeCurrent(HwShader* sh, uint32_t index) {
    STM_SHADER_INSTANCE_V7Q* s = entryAt(sh, index);
    if (!s) return nullptr;
    sh->instance = s;
    sh->shaderInfo = static_cast<ScmShaderInfo*>(s->pShaderInfo);
    // The request names the current instance: a cache that grew moved them.
    sh->request.shaderDesc = &s->desc;
    hwBuildShaderDescriptor(sh);
    if (sh->boundInstance != int32_t(index)) {
        sh->boundInstance = int32_t(index);
        sh->changed = 1;
    }
    return s;
}

bool liveEntry(const UTL_INSTANCE_CACHE* cache, uint32_t index) {
    return cache->entries && index < cache->capacity && !(cache->entries[index].link & UTL_INSTANCE_FREE_BIT);
}

// Every instance but the base, from the highest index down.
void evictAllButBase(CIL2Server_v7q* server, const StageShaderState* st, HwShader* sh) {
    UTL_INSTANCE_CACHE* cache = sh->instanceCache;
    ScmClientInfo* client = st->keyTable ? st->keyTable->client : nullptr;
    for (uint32_t i = cache->capacity; i-- > 1;) {
        if (!liveEntry(cache, i)) continue;
        stmReleaseShaderInstance_v7q(server, client, entryAt(sh, i));
        utlDeleteInstance(cache, i, 0);
    }
}

}  // namespace

uint32_t stmNextInstanceSerial() {
    // Contexts on every thread make instances.
    static std::atomic<uint32_t> last{0};
    uint32_t serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
    if (serial == 0) serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return serial;
}

extern "C" {

void stmReleaseShaderInstance_v7q(CIL2Server_v7q* server, ScmClientInfo* client, STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return;
    stmReleaseByteBuffer_v7q(server, &s->pCodeResource);
    stmReleaseByteBuffer_v7q(server, &s->pStagingResource);
    stmDeleteShaderCompileInfo_v7q(server, client, s, nullptr);
}

int stmSelectShaderInstance_v7q(CIL2Server_v7q* server, StageShaderState* st, STM_SHADER_INSTANCE_V7Q** out) {
    if (out) *out = nullptr;
    HwShader* sh = st ? st->shader : nullptr;
    if (!sh || !sh->instanceCache || !st->currentKey || !st->keyBuffer) return 0;
    STM_SHADER_INSTANCE_V7Q* base = entryAt(sh, 0);
    if (!base) return 0;
    sh->instance = base;
    sh->request.shaderDesc = &base->desc;
    sh->io.shaderInfo = static_cast<ScmShaderInfo*>(base->pShaderInfo);  // the base's, wherever the cache put it
    std::memcpy(st->keyBuffer, st->currentKey, st->keyLength);
    ScmInstanceRequest check = instanceRequest(st, nullptr, static_cast<ScmShaderInfo*>(base->pShaderInfo));
    const bool rebuild = scmNeedRecompile && scmNeedRecompile(&check, &sh->request) != 0;
    if (!rebuild) {
        STM_SHADER_INSTANCE_V7Q* s = makeCurrent(sh, 0);
        if (out) *out = s;
        return 0;
    }
    uint32_t index = 0;
    uint32_t result = utlLookupInstance(sh->instanceCache, st->keyBuffer, &index);
    utlReleaseInstance(sh->instanceCache, 0);
    if (result == UTL_INSTANCE_FULL) {
        evictAllButBase(server, st, sh);
        // The bound instance may be among those given back, and the new one
        // may take its entry: the stage takes it as another instance, its
        // code buffer, address and words written again.
        sh->boundInstance = -1;
        result = utlLookupInstance(sh->instanceCache, st->keyBuffer, &index);
        utlReleaseInstance(sh->instanceCache, 0);
    }
    // No memory for a new entry: the base instance serves.
    if (result != UTL_INSTANCE_FOUND && result != UTL_INSTANCE_NEW) index = 0;
    STM_SHADER_INSTANCE_V7Q* s = makeCurrent(sh, index);
    if (out) *out = s;
    if (result != UTL_INSTANCE_NEW || !s) return 0;
    s->shaderId = sh->shaderId;
    s->uniqueId = stmNextInstanceSerial();
    s->stageType = sh->stageType;
    s->instanceNumber = index;
    return 1;
}

uint32_t stmRecompileShaderInstance_v7q(CIL2Server_v7q* server, StageShaderState* st,
                                        STM_SHADER_INSTANCE_V7Q* instance) {
    HwShader* sh = st ? st->shader : nullptr;
    if (!sh || !instance) return 0;
    STM_SHADER_INSTANCE_V7Q* base = entryAt(sh, 0);
    if (!base) return 0;
    sh->instance = instance;
    std::memcpy(stmInstanceKey(instance), st->keyBuffer, st->keyLength);
    instance->pShaderInfo = stmInstanceInfo(instance, sh->stageType);
    instance->pDataStruct = sh->dataStruct;
    ScmInstanceRequest build = instanceRequest(st, static_cast<ScmShaderInfo*>(base->pShaderInfo),
                                               static_cast<ScmShaderInfo*>(instance->pShaderInfo));
    sh->request.shaderDesc = &instance->desc;
    const uint32_t result = scmRecompile ? scmRecompile(&build, &sh->request) : 0;
    stmAnalyseShader_v7q(server, instance);
    hwBuildShaderDescriptor(sh);
    return result;
}

}  // extern "C"
