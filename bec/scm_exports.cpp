// The library's entry points for the drivers: compile, sizes, description
// and record copy, the rebuild pair, and the disassembly stand-ins. No C++
// exception leaves any of them: nothing they call throws.
#include "bec/recompile/dis_eu_listing.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_desc.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"

namespace {

struct JobBits {
    uint32_t from, to, count;
};
// Request bits to job bits; everything else stays 0.
constexpr JobBits kJobBits[] = {{0, 0, 13}, {14, 13, 11}, {25, 24, 1}, {26, 29, 1}};

// The entries below make their context on their own stack; the caller's data
// struct must not keep pointing at it once they return.
struct StackContextScope {
    ScmDataStruct* ds;
    ~StackContextScope() {
        if (ds) ds->context = nullptr;
    }
};

}  // namespace

uint32_t scmJobFlagsFromRequest(uint32_t request) {
    uint32_t job = 0;
    for (const JobBits& b : kJobBits) job |= ((request >> b.from) & ((1u << b.count) - 1)) << b.to;
    return job;
}

SCM_EXPORT int32_t scmCreateShader_v7q(ScmCompileJob* job, ScmDataStruct* ds) {
    if (!job || !job->context || !ds) return SCM_E_INVALIDARG;
    return scmCreateShaderPipeline(job, ds);
}

SCM_EXPORT int32_t scmCreateShaderEuAsm_v7q(ScmCompileJob* job, ScmDataStruct* ds) {
    if (!job || !job->context || !ds) return SCM_E_INVALIDARG;
    return scmCreateShaderEuAsm(job, ds);
}

SCM_EXPORT uint32_t scmCreateShaderObject(ScmCreateRequest* request) {
    if (!request || !request->clientInfo || !request->shaderIo || !request->shaderIo->dataStruct) return 0;
    ScmShaderIo* io = request->shaderIo;
    ScmContext ctx{};
    scmInitContext(request->clientInfo, &ctx);
    const StackContextScope scope{io->dataStruct};
    ScmCompileJob job{};
    job.context = &ctx;
    job.bindingTable = nullptr;
    job.inputWords = io->inputWords;
    job.inputLength = io->inputLength;
    job.shaderInfo = io->shaderInfo;
    job.gsParam = request->gsParam;
    job.jobFlags = scmJobFlagsFromRequest(request->requestFlags);
    const int32_t s =
        io->euAssembly ? scmCreateShaderEuAsm_v7q(&job, io->dataStruct) : scmCreateShaderPipeline(&job, io->dataStruct);
    scmRecordOwnerCallbacks(io->dataStruct, &ctx);
    if (scmFailed(s) || !io->shaderInfo || !request->shaderDesc) return 0;
    io->dataStruct->context = &ctx;
    if (!scmFailed(scmFillShaderDesc(io, request->shaderDesc))) return 1;
    // A refused request leaves nothing of the compile behind.
    scmDeleteShaderInstance_v7q(&ctx, io->shaderInfo);
    scmReleaseDataStructTables(&ctx, io->dataStruct);
    return 0;
}

SCM_EXPORT uint64_t scmGetScmDataStructSize(uint32_t kind) {
    return kind == 1 ? sizeof(ScmShaderInfo) : sizeof(ScmDataStruct);
}

SCM_EXPORT uint32_t scmCalcPrivateShaderSize_v7q(void) { return uint32_t(sizeof(ScmDataStruct)); }

SCM_EXPORT void scmPrintInstanceEuCode(ScmClientInfo* client, ScmShaderInfo* info) {
    if (!client || !info || !info->dataStruct) return;
    ScmContext ctx{};
    scmInitContext(client, &ctx);
    const StackContextScope scope{info->dataStruct};
    info->dataStruct->context = &ctx;
    disDumpEuCode(info->dataStruct, info->code, info->codeSize / 16, &info->inputTable, &info->outputTable);
}

SCM_EXPORT void scmSetShaderInterfaceOut(ScmCreateRequest* request) {
    if (!request || !request->clientInfo || !request->shaderIo || !request->shaderIo->dataStruct ||
        !request->shaderIo->shaderInfo || !request->shaderDesc)
        return;
    ScmContext ctx{};
    scmInitContext(request->clientInfo, &ctx);
    scmUseClientCallbacks(request->clientInfo, &ctx);
    scmUseOwnerCallbacks(request->shaderIo->dataStruct, &ctx);
    const StackContextScope scope{request->shaderIo->dataStruct};
    request->shaderIo->dataStruct->context = &ctx;
    scmFillShaderDesc(request->shaderIo, request->shaderDesc);
}

SCM_EXPORT uint32_t scmGetImmediateConstants(const ScmDataStruct* ds, ScmImmediateConstant* out, uint32_t capacity) {
    if (!ds) return 0;
    uint32_t n = 0;
    for (const ScmImmConstant* node = ds->immConstants; node; node = node->next, ++n)
        if (out && n < capacity) out[n] = ScmImmediateConstant{node->value, node->slot};
    return n;
}

SCM_EXPORT void scmSetCompilerShaderInfo(ScmCreateRequest* request, ScmDataStruct* target, ScmShaderInfo* targetInfo) {
    if (!request || !request->clientInfo || !request->shaderIo || !request->shaderIo->dataStruct ||
        !request->shaderIo->shaderInfo || !target || !targetInfo)
        return;
    ScmContext ctx{};
    scmInitContext(request->clientInfo, &ctx);
    scmUseClientCallbacks(request->clientInfo, &ctx);
    scmUseOwnerCallbacks(request->shaderIo->dataStruct, &ctx);
    const StackContextScope scope{target};
    scmCopyCompiledShader(&ctx, request, target, targetInfo);
    scmRecordOwnerCallbacks(target, &ctx);
}

namespace {

bool usable(const ScmInstanceRequest* instance, const ScmCreateRequest* request) {
    return instance && request && request->clientInfo && request->shaderIo && request->shaderIo->dataStruct &&
           instance->stateRecord;
}

// Patches whose instance no longer matches the interface of the base: bit 0
// and bit 1 of the description's flags stay set only while none of them ran.
struct InterfacePatches {
    uint32_t shaderType;
    uint64_t first, second;
};
constexpr InterfacePatches kInterfacePatches[] = {
    {SCM_TYPE_VERTEX, 0x208, 0x209},
    {SCM_TYPE_DOMAIN, 0x1, 0x1},
    {SCM_TYPE_GEOMETRY, 0x1, 0x1},
    {SCM_TYPE_PIXEL, 0x42799, 0x8000},
};

}  // namespace

// Whether the instance in hand fits the driver's current render state; the
// driver's key record receives the key with the bits that do not matter to
// this shader cleared (its instance-cache key).
SCM_EXPORT uint32_t scmNeedRecompile(ScmInstanceRequest* instance, ScmCreateRequest* request) {
    if (!usable(instance, request) || !instance->instanceInfo) return 0;
    ScmDataStruct* ds = request->shaderIo->dataStruct;
    ds->shaderInfo = instance->instanceInfo;
    ScmContext ctx{};
    scmInitContext(request->clientInfo, &ctx);
    scmUseClientCallbacks(request->clientInfo, &ctx);
    scmUseOwnerCallbacks(ds, &ctx);
    const StackContextScope scope{ds};
    ds->context = &ctx;
    ScmRecompileArgs args{};
    if (scmFailed(scmBuildStateKey(&args, ds, &ctx, instance))) return 0;
    const uint32_t r = scmNeedRecompile_v7q(&args, ds) ? 1 : 0;
    const int stage = rcmpStageOf(ds->versionToken);
    if (instance->keyOut) {
        // Domain shaders hand back the key as it came.
        void* key = stage == RCMP_STAGE_DOMAIN ? args.currentKeys[stage] : args.resolvedKeys[stage];
        rcmpKeyToState(stage, instance->keyOut, key);
    }
    scmFreeStateKey(&args, ds->versionToken);
    return r;
}

// Builds the patched instance `instanceInfo` from the base `targetInfo`
// and describes it; 0 (the description untouched) when that fails.
SCM_EXPORT uint32_t scmRecompile(ScmInstanceRequest* instance, ScmCreateRequest* request) {
    if (!usable(instance, request) || !instance->targetInfo || !instance->instanceInfo || !request->shaderDesc)
        return 0;
    ScmDataStruct* ds = request->shaderIo->dataStruct;
    ds->shaderInfo = instance->targetInfo;
    instance->instanceInfo->dataStruct = ds;
    ScmContext ctx{};
    scmInitContext(request->clientInfo, &ctx);
    scmUseClientCallbacks(request->clientInfo, &ctx);
    scmUseOwnerCallbacks(ds, &ctx);
    const StackContextScope scope{ds};
    ds->context = &ctx;
    ScmRecompileArgs args{};
    if (scmFailed(scmBuildStateKey(&args, ds, &ctx, instance))) return 0;
    if (scmFailed(scmRecompile_v7q(&args, ds))) {
        scmFreeStateKey(&args, ds->versionToken);
        return 0;
    }
    ScmShaderDesc* desc = request->shaderDesc;
    ScmShaderIo io = *request->shaderIo;
    io.shaderInfo = instance->instanceInfo;
    if (scmFailed(scmFillShaderDesc(&io, desc))) {
        scmFreeStateKey(&args, ds->versionToken);
        return 0;
    }
    desc->recompileFlags |= 0x03;
    for (const InterfacePatches& p : kInterfacePatches) {
        if (scmShaderType(ds->versionToken) != p.shaderType) continue;
        if (ds->appliedPatchMask & p.first) desc->recompileFlags &= uint8_t(~0x01);
        if (ds->appliedPatchMask & p.second) desc->recompileFlags &= uint8_t(~0x02);
    }
    if (instance->targetDesc) {
        scmPackPropBytes(instance->instanceInfo->props, instance->targetDesc->propBytes);
        if (reinterpret_cast<const uint8_t*>(ds->shaderProps)[4] & 0x02) instance->targetDesc->propBytes[3] |= 0x02;
    }
    scmFreeStateKey(&args, ds->versionToken);
    return 1;
}

SCM_EXPORT void ShaderDisasm(void) {}
SCM_EXPORT uint32_t ShaderDisasmAndDump(void) { return 0; }
