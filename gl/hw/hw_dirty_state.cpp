// The per-draw reset of the hardware dirty-state record.
#include "gl/hw/hw_dirty_state.h"

#include <cstring>

namespace {

// Stages whose entries one draw consumes (the compute entry belongs to
// dispatches).
constexpr HwDirtyStage kDrawStages[] = {kHwDirtyVertex, kHwDirtyFragment, kHwDirtyGeometry, kHwDirtyTessControl,
                                        kHwDirtyTessEval};
// miscDirty bits 1-2 belong to consumers outside the draw.
constexpr uint8_t kMiscDrawBit = 0x01;

}  // namespace

void hwResetDirtyStateRecord(HwDirtyState* d) {
    if (!d) return;
    d->vertexElementsDirty = 0;
    d->vertexBuffersDirty = d->vertexBufferWordsADirty = d->vertexBufferWordsBDirty = 0;
    d->indexBufferDirty = d->vertexCountDirty = 0;
    for (HwDirtyStage stage : kDrawStages) d->stageDirty[stage] = HwStageDirty{};
    d->miscDirty &= uint8_t(~kMiscDrawBit);
    d->streamOutDirty = 0;
    memset(d->rasterDirty, 0, sizeof d->rasterDirty);
    memset(d->outputDirty, 0, sizeof d->outputDirty);
    memset(d->resourceMasks, 0, sizeof d->resourceMasks);
    d->resourceMaskExtra = 0;
}
