// The back end's copy of the driver's render-state record of one shader type
// (the key), and the copy of the resolved key back into the driver's layout.
// A key holds only the fields the back end reads; everything else is 0, so
// that states differing elsewhere share one key.
#include <cstring>

#include "bec/ir/ir_memory.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

// Copies a field into the key (masked, the key zeroed before), or back into
// the driver's record (only the bits taken, the others kept).
template <typename T>
void take(T& to, const T& from, uint64_t mask, bool back) {
    const T m = T(mask);
    to = back ? T((to & ~m) | (from & m)) : T(from & m);
}
template <typename T, size_t N>
void takeAll(T (&to)[N], const T (&from)[N]) {
    std::memcpy(to, from, sizeof to);
}

template <typename S>
void commonFetchFields(S& to, const S& from) {
    takeAll(to.cubeCodes, from.cubeCodes);
    takeAll(to.multisampleFetchMask, from.multisampleFetchMask);
    to.threeComponentFetchMask = from.threeComponentFetchMask;
    to.srgbDecodeMask = from.srgbDecodeMask;
}

void copyGeometry(ScmGeometryState& to, const ScmGeometryState& from, bool back) {
    take(to.state, from.state, 0x1FFF, back);
    to.passThroughProgram = from.passThroughProgram;
    commonFetchFields(to, from);
    to.clampOutputMask = from.clampOutputMask;
    to.lineHalfWidth = from.lineHalfWidth;
    to.lineHalfHeight = from.lineHalfHeight;
}
void copyHull(ScmHullState& to, const ScmHullState& from, bool back) {
    take(to.state, from.state, 0x3FF, back);
    commonFetchFields(to, from);
}
void copyDomain(ScmDomainState& to, const ScmDomainState& from, bool back) {
    to.state = from.state;
    take(to.samplerHeap, from.samplerHeap, 0x7, back);
    commonFetchFields(to, from);
    to.clampOutputMask = from.clampOutputMask;
}
void copyPixel(ScmPixelState& to, const ScmPixelState& from, bool back) {
    to.colorTargetMask = from.colorTargetMask;
    to.alphaFog = from.alphaFog;
    take(to.clipState, from.clipState, 0x7FF, back);
    take(to.stateBits, from.stateBits, 0x3FFFFFF, back);
    to.flagsB = from.flagsB;
    to.blendClampUnit = from.blendClampUnit;
    to.blendClampSigned = from.blendClampSigned;
    to.pointCoordReplaceSlots = from.pointCoordReplaceSlots;
    to.flagsC = from.flagsC;
    to.legacySamplerMask = from.legacySamplerMask;
    to.yuvSamplerMask = from.yuvSamplerMask;
    commonFetchFields(to, from);
    takeAll(to.blendTargets, from.blendTargets);
    takeAll(to.blendExtra, from.blendExtra);
    to.flipY = from.flipY;
    to.alphaInRedTargets = from.alphaInRedTargets;
    to.alphaInGreenTargets = from.alphaInGreenTargets;
    to.clampTargets = from.clampTargets;
    to.planeSamplerMask = from.planeSamplerMask;
    to.blendConstantKept = from.blendConstantKept;
    to.planeAliasNibbles = from.planeAliasNibbles;
}

// The vertex state word loses its bit 15 (and 31) in the key: bits 16-30
// move down by one.
void vertexIn(RcmpVertexKey& k, const ScmVertexState& s) {
    k.state = (s.state & 0x7FFF) | ((s.state >> 1) & 0x3FFF8000);
    std::memcpy(k.inputMasks, &s.signedNormInputs, sizeof k.inputMasks);
    takeAll(k.cubeCodes, s.cubeCodes);
    takeAll(k.multisampleFetchMask, s.multisampleFetchMask);
    k.threeComponentFetchMask = s.threeComponentFetchMask;
    k.clampOutputMask = s.clampOutputMask;
    k.srgbDecodeMask = s.srgbDecodeMask;
}
// Bits 7-15 of the driver's word are its own: they are not written back.
void vertexBack(ScmVertexState& s, const RcmpVertexKey& k) {
    const uint32_t word = (k.state & 0x7FFF) | ((k.state & 0x3FFF8000) << 1);
    s.state = (s.state & ~0x7FFF007Fu) | (word & 0x7FFF007Fu);
    std::memcpy(&s.signedNormInputs, k.inputMasks, sizeof k.inputMasks);
    takeAll(s.cubeCodes, k.cubeCodes);
    takeAll(s.multisampleFetchMask, k.multisampleFetchMask);
    s.threeComponentFetchMask = k.threeComponentFetchMask;
    s.clampOutputMask = k.clampOutputMask;
    s.srgbDecodeMask = k.srgbDecodeMask;
}

}  // namespace

int rcmpStageOf(uint32_t versionToken) {
    switch (scmShaderType(versionToken)) {
    case SCM_TYPE_VERTEX: return RCMP_STAGE_VERTEX;
    case SCM_TYPE_GEOMETRY: return RCMP_STAGE_GEOMETRY;
    case SCM_TYPE_PIXEL: return RCMP_STAGE_PIXEL;
    case SCM_TYPE_DOMAIN: return RCMP_STAGE_DOMAIN;
    case SCM_TYPE_HULL: return RCMP_STAGE_HULL;
    case SCM_TYPE_COMPUTE: return RCMP_STAGE_COMPUTE;
    default: return -1;
    }
}

uint32_t rcmpKeySize(int stage) {
    switch (stage) {
    case RCMP_STAGE_VERTEX: return sizeof(RcmpVertexKey);
    case RCMP_STAGE_GEOMETRY: return sizeof(ScmGeometryState);
    case RCMP_STAGE_PIXEL: return sizeof(ScmPixelState);
    case RCMP_STAGE_DOMAIN: return sizeof(ScmDomainState);
    case RCMP_STAGE_HULL: return sizeof(ScmHullState);
    case RCMP_STAGE_COMPUTE: return sizeof(ScmComputeState);
    default: return 0;
    }
}

void rcmpKeyFromState(int stage, void* key, const void* state) {
    std::memset(key, 0, rcmpKeySize(stage));
    switch (stage) {
    case RCMP_STAGE_VERTEX:
        vertexIn(*static_cast<RcmpVertexKey*>(key), *static_cast<const ScmVertexState*>(state));
        break;
    case RCMP_STAGE_GEOMETRY:
        copyGeometry(*static_cast<ScmGeometryState*>(key), *static_cast<const ScmGeometryState*>(state), false);
        break;
    case RCMP_STAGE_PIXEL:
        copyPixel(*static_cast<ScmPixelState*>(key), *static_cast<const ScmPixelState*>(state), false);
        break;
    case RCMP_STAGE_DOMAIN:
        copyDomain(*static_cast<ScmDomainState*>(key), *static_cast<const ScmDomainState*>(state), false);
        break;
    case RCMP_STAGE_HULL:
        copyHull(*static_cast<ScmHullState*>(key), *static_cast<const ScmHullState*>(state), false);
        break;
    case RCMP_STAGE_COMPUTE:
        static_cast<ScmComputeState*>(key)->state = uint8_t(static_cast<const ScmComputeState*>(state)->state & 0x7F);
        break;
    default: break;
    }
}

void rcmpKeyToState(int stage, void* state, const void* key) {
    switch (stage) {
    case RCMP_STAGE_VERTEX:
        vertexBack(*static_cast<ScmVertexState*>(state), *static_cast<const RcmpVertexKey*>(key));
        break;
    case RCMP_STAGE_GEOMETRY:
        copyGeometry(*static_cast<ScmGeometryState*>(state), *static_cast<const ScmGeometryState*>(key), true);
        break;
    case RCMP_STAGE_PIXEL:
        copyPixel(*static_cast<ScmPixelState*>(state), *static_cast<const ScmPixelState*>(key), true);
        break;
    case RCMP_STAGE_DOMAIN:
        copyDomain(*static_cast<ScmDomainState*>(state), *static_cast<const ScmDomainState*>(key), true);
        break;
    case RCMP_STAGE_HULL:
        copyHull(*static_cast<ScmHullState*>(state), *static_cast<const ScmHullState*>(key), true);
        break;
    default: break;  // compute keys are not handed back
    }
}

int32_t scmBuildStateKey(ScmRecompileArgs* args, ScmDataStruct* ds, ScmContext* ctx, const ScmInstanceRequest* req) {
    std::memset(args, 0, sizeof *args);
    args->context = ctx;
    args->previousStage = static_cast<ScmDataStruct*>(req->stageAux[RCMP_STAGE_VERTEX]);
    args->geometryStage = static_cast<ScmDataStruct*>(req->stageAux[RCMP_STAGE_GEOMETRY]);
    args->domainStage = static_cast<ScmDataStruct*>(req->stageAux[RCMP_STAGE_DOMAIN]);
    args->clipPlaneTable = static_cast<const float*>(req->recompileParam);
    args->newInfo = req->instanceInfo;
    const int stage = rcmpStageOf(ds->versionToken);
    if (stage < 0 || !req->stateRecord) return SCM_E_INVALIDARG;
    const uint32_t size = rcmpKeySize(stage);
    // Without both keys there is nothing to check against: the request ends here.
    if (scmFailed(irAlloc(ctx, size, &args->currentKeys[stage])) ||
        scmFailed(irAlloc(ctx, size, &args->resolvedKeys[stage]))) {
        scmFreeStateKey(args, ds->versionToken);
        return SCM_E_OUTOFMEMORY;
    }
    rcmpKeyFromState(stage, args->currentKeys[stage], req->stateRecord);
    std::memcpy(args->resolvedKeys[stage], args->currentKeys[stage], size);
    return SCM_OK;
}

void scmFreeStateKey(ScmRecompileArgs* args, uint32_t versionToken) {
    const int stage = rcmpStageOf(versionToken);
    if (stage < 0) return;
    irFree(args->context, args->currentKeys[stage]);
    irFree(args->context, args->resolvedKeys[stage]);
    args->currentKeys[stage] = args->resolvedKeys[stage] = nullptr;
}
