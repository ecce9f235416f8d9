// Patches of the sampler side of a shader: the heap numbers every sample
// reads from its extension word, and the release of sampler slots the
// shader only fetches through (the driver need not bind a sampler there).
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSamplerHeapBit = 49, kTextureHeapBit = 52, kHeapBits = 3;

struct Heaps {
    uint32_t texture;
    uint32_t sampler;
};

// Where each shader type's key keeps the two heap numbers.
Heaps heapsOf(int stage, const void* key) {
    switch (stage) {
    case RCMP_STAGE_VERTEX: {
        const uint32_t s = static_cast<const RcmpVertexKey*>(key)->state;
        return {(s >> 24) & 7, (s >> 27) & 7};
    }
    case RCMP_STAGE_PIXEL: {
        const uint32_t s = static_cast<const ScmPixelState*>(key)->flagsC;
        return {(s >> 2) & 7, (s >> 5) & 7};
    }
    case RCMP_STAGE_GEOMETRY: {
        const uint32_t s = static_cast<const ScmGeometryState*>(key)->state;
        return {(s >> 4) & 7, (s >> 7) & 7};
    }
    case RCMP_STAGE_HULL: {
        const uint32_t s = static_cast<const ScmHullState*>(key)->state;
        return {(s >> 4) & 7, (s >> 7) & 7};
    }
    case RCMP_STAGE_DOMAIN: {
        const auto* k = static_cast<const ScmDomainState*>(key);
        return {uint32_t(k->state >> 5) & 7, uint32_t(k->samplerHeap) & 7};
    }
    case RCMP_STAGE_COMPUTE: {
        const uint32_t s = static_cast<const ScmComputeState*>(key)->state;
        return {(s >> 1) & 7, (s >> 4) & 7};
    }
    default: return {0, 0};
    }
}

uint64_t withHeaps(uint64_t ext, Heaps h) {
    euSetField(ext, kSamplerHeapBit, kHeapBits, h.sampler);
    euSetField(ext, kTextureHeapBit, kHeapBits, h.texture);
    return ext;
}

}  // namespace

int32_t rcmpPatchResourceHeaps(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words,
                               uint32_t) {
    const int stage = rcmpStageOf(ds->versionToken);
    const void* key = stage >= 0 ? args->resolvedKeys[stage] : nullptr;
    if (!key) return SCM_OK;
    const Heaps h = heapsOf(stage, key);
    RcmpRewrite rw(args, ds, work, words);
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        if (euLinkOf(w) == EU_LINK_EXTENSION || !rcmpIsSample(rcmpKey(w))) {
            rw.copy(i);
            continue;
        }
        // The heaps live in the sample's extension word; one without gets one.
        if (i && euLinkOf(rw.old(i - 1)) == EU_LINK_EXTENSION && rw.pos())
            *rw.at(rw.pos() - 1) = withHeaps(rw.last(), h);
        else
            rw.insert(withHeaps(rcmpWithMark(0, EU_LINK_EXTENSION), h));
        rw.copy(i);
    }
    ds->compileWord = (ds->compileWord & ~0x3Fu) | h.sampler | h.texture << 3;
    return rw.finish();
}

int32_t rcmpPatchReleaseFetchSamplers(ScmRecompileArgs*, ScmDataStruct* ds, ScmRecompileWork*, uint64_t*, uint32_t) {
    ds->recompileFlags &= uint8_t(~SCM_RECOMPILE_FETCH_MARKS);
    for (uint32_t i = 0; i < 32; ++i) {
        if (!(ds->fetchSamplerMarks & (1u << i))) continue;
        ds->fetchSamplerMarks &= ~(1u << i);
        ds->samplerMask &= uint16_t(~(1u << i));
        ds->releasedSamplerMask |= 1u << i;
    }
    return SCM_OK;
}
