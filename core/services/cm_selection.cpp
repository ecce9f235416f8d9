// Engine selection and the per-service and per-engine switches the clients
// set: content flag, hardware patching, OpenCL-only words, MIU dump.
#include "core/services/cm_engine.h"

namespace {

// In engine order; only the engines of the mask can have a block. The 3D
// engine's switch runs at every draw.
template <class F>
void forEachEngine(__ServiceRec* service, F&& f) {
    for (uint32_t mask = service ? service->engineMask : 0; mask; mask &= mask - 1)
        if (__SvcEngineRec* e = cm::engine(service, uint32_t(__builtin_ctz(mask)))) f(*e);
}

}  // namespace

extern "C" {

void cmSetGPUSelection(__ServiceRec* service, uint32_t mask) {
    if (service) service->selectedMask = mask;
}

uint32_t cmGetGPUSelection(__ServiceRec* service) { return service ? service->selectedMask : 0; }

uint32_t cmGetCmdBufferSize(__ServiceRec* service, uint32_t engine) {
    const __SvcEngineRec* e = cm::engine(service, engine);
    return e ? e->sizeInDW : 0;
}

void cmContentFlagEnable(__ServiceRec* service, uint32_t, uint32_t on) {
    if (service) service->contentFlag = on;
}

void cmHwPatchingEnable(__ServiceRec* service, uint32_t, uint32_t on) {
    if (service) service->hwPatching = on;
}

void cmClearOpenCLOnlyFlags(__ServiceRec* service) {
    forEachEngine(service, [](__SvcEngineRec& e) { e.openCLOnly = 1; });
}

void cmSetOpenCLOnlyFlags(__ServiceRec* service) {
    bool first = true;
    bool go = false;
    forEachEngine(service, [&](__SvcEngineRec& e) {
        if (first) go = e.openCLOnly == 0;
        first = false;
        if (!go) return;
        if (e.openCLOnly) {
            go = false;
            return;
        }
        e.openCLOnly = 1;
    });
}

void cmEnableMiuDump(__ServiceRec* service) {
    if (__SvcEngineRec* e = cm::current(service)) e->miuDump = 1;
}

void cmSetMiuRegTable(__ServiceRec* service, void* items, uint32_t count) {
    if (__SvcEngineRec* e = cm::current(service)) {
        e->miuRegTable = items;
        e->miuRegCount = count;
    }
}

uint32_t cmPresent(__ServiceRec*, void*) { return 0; }

void cmMerge(__ServiceRec*, void*) {}

}  // extern "C"
