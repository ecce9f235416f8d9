// The binding records of the shader stages: uniform blocks, storage blocks
// and image units of the current program, bound from the context's indexed
// bindings, their storage views written into the command stream, and the
// bindings dropped with their buffers and textures.
#include "gl/hw/hw_stage_bindings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"

namespace {

// Uniform blocks are read through bank slot + 1; bank 0 is the default block.
constexpr uint32_t kFirstUniformSlot = 1;

const IndexedBufferBinding* indexedBinding(const GLContext* context, uint32_t kind, int32_t point) {
    const BufferBindingState* buffers = context->modules.buffers;
    if (!buffers || point < 0 || uint32_t(point) >= buffers->indexedCounts[kind] || !buffers->indexed[kind])
        return nullptr;
    return &buffers->indexed[kind][point];
}

HwResourceBlock* resourceOf(const BufferObject* buffer) {
    const auto* hw = buffer ? static_cast<const HwBuffer*>(buffer->hardware) : nullptr;
    return hw ? hw->resource : nullptr;
}

void freeStorageView(HwStageBindings* r, uint32_t slot) {
    if (slot >= kHwStorageSlots || !r->storageViews[slot]) return;
    if (HwResourceBlock* block = hwResourceBlockOf(r->storageViews[slot]->pResource)) block->storageBoundTypes = 0;
    hwFreeView(r->storageViews[slot]);
    r->storageViews[slot] = nullptr;
}

// Where a block is bound: the buffer, offset, range; prints the two
// warnings; false without a buffer.
struct Range {
    BufferObject* buffer;
    int64_t offset, range, size;
};
bool rangeOf(const IndexedBufferBinding* b, uint32_t dataSize, bool newline, Range* out) {
    if (!b || !b->buffer) return false;
    const int64_t size = b->buffer->size;
    if (b->offset + int64_t(dataSize) > size)
        OS_PRINT(1,
                 newline ? "Warning: offset + range > buf size: offset=%d dwDataSize=%d bufSize=%d\n"
                         : "Warning: offset + range > buf size: offset=%d dwDataSize=%d bufSize=%d",
                 int(b->offset), int(dataSize), int(size));
    const int64_t range = b->size == kWholeBuffer ? size - b->offset : b->size;
    if (range < int64_t(dataSize))
        OS_PRINT(1,
                 newline ? "Warning: buffer range is smaller than buffer data size: range=%d, dwDataSize=%d\n"
                         : "Warning: buffer range is smaller than buffer data size: range=%d, dwDataSize=%d",
                 int(range), int(dataSize));
    *out = Range{b->buffer, b->offset, range, size};
    return true;
}

uint32_t cacheableSetting(const HwContext* hw) { return hw->part.server.options.UavFFCacheable; }

// The two cache bits of a storage view's descriptor: how its resource goes
// through the fixed-function cache and L2 when used as storage.
constexpr uint32_t kStorageViewCacheWord = 7;
uint32_t storageViewCachedInFfc(const RM_VIEW_V7Q* v) { return v->Descriptor[kStorageViewCacheWord] >> 22 & 1; }
uint32_t storageViewCachedInL2(const RM_VIEW_V7Q* v) { return v->Descriptor[kStorageViewCacheWord] >> 23 & 1; }

// The board whose read views of incomplete images lose these bits of their
// second descriptor word.
constexpr uint32_t kBoardIncompleteImageExtent = 5;
constexpr uint32_t kViewExtentBits = 0x3FFFFFFF;

// A new storage view of the block's buffer in slot s.
void makeStorageView(HwContext* hw, HwStageBindings* r, const HwStageShaderInfo* info, uint32_t s,
                     HwResourceBlock* block, int64_t offset, bool cacheable) {
    freeStorageView(r, s);
    if (!block || !block->resource) return;
    RM_VIEW_V7Q* v = hwCreateUnorderedAccessView(&hw->part, block->resource, Hw_Surf_Format(kHwStorageBufferFormat), 0,
                                                 0, 0, 1, uint32_t(offset), kHwUavTypeRaw, cacheable ? 1 : 0);
    r->storageViews[s] = v;
    if (v && info && (info->writeMask & (1u << s))) {
        block->storageWritten = 1;
        v->ViewFlags |= kHwStorageViewWritten;
    }
}

// The elements of the trailing unsized array of a block bound over range
// bytes: its last member's own count when it has one, else what the range
// holds past the member's offset.
int32_t unsizedElements(const ProgramLinkInfo* link, const LinkedUniformBlock& block, int64_t range) {
    if (!block.activeVariables || !block.activeVariableCount || !link->uniforms) return 0;
    const uint32_t last = block.activeVariables[block.activeVariableCount - 1];
    if (last >= link->uniformCount) return 0;
    const LinkedUniform& member = link->uniforms[last];
    const bool ofStructures = member.name && std::strstr(member.name, "].") != nullptr;
    if (member.arraySize) return int32_t(member.arraySize);
    // A range that ends before the member holds none of it.
    const int64_t room = std::max<int64_t>(range - int64_t(member.offset), 0);
    if (ofStructures) return member.arrayStride ? int32_t(room / member.arrayStride + 1) : 1;
    return member.arrayStride ? int32_t(room / member.arrayStride) : 0;
}

void fillEntry(HwBufferBinding& e, const Range& b, uint32_t slot, uint8_t readOnly) {
    e.resource = resourceOf(b.buffer);
    e.bufferSize = uint32_t(b.size);
    e.offset = b.offset;
    e.range = b.range;
    e.slot = slot;
    e.readOnly = readOnly;
    e.unsizedCount = 0;
}

}  // namespace

HwStageBindings* hwStageBindingsOf(HwContext* hw, uint32_t stage) {
    if (!hw || stage >= kHwBindStages) return nullptr;
    return &hw->stageBindings[stage];
}

HwStageBindingDirty* hwStageBindingDirtyOf(HwContext* hw, uint32_t stage) {
    if (!hw || stage >= kHwBindStages) return nullptr;
    return &hw->stageBindingDirty[stage];
}

void hwBindStageUniformBlocks(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* r,
                              ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    HwStageBindingDirty* dirty = hwStageBindingDirtyOf(hw, r->stage);
    if (!link || !link->uniformBlocks || !dirty) return;
    for (uint32_t i = 0; i < link->uniformBlockCount; ++i) {
        const LinkedUniformBlock& block = link->uniformBlocks[i];
        const bool active = block.stageUsed[r->stage] != 0;
        const uint32_t slot = uniformBlockBank(link, i, r->stage);
        // A slot past the eight entries is not bound rather than written
        // past the table.
        if (slot < kFirstUniformSlot || slot - kFirstUniformSlot >= kHwBindingUniforms) continue;
        const uint32_t entry = slot - kFirstUniformSlot;
        Range b{};
        if (!rangeOf(indexedBinding(context, kBufferUniform, block.binding), block.dataSize, true, &b)) {
            if (active) {
                freeStorageView(r, slot);
                dirty->storageSlots |= 1u << slot;
            }
            continue;
        }
        if (!active) continue;
        fillEntry(r->uniforms[entry], b, slot, 1);
        if (entry + 1 > r->uniformCount) r->uniformCount = entry + 1;
        if (info && (info->storageMask & (1u << slot)) && slot < kHwStorageSlots) {
            // Uniform blocks are never written by the shader: cacheable when
            // the setting allows.
            makeStorageView(hw, r, info, slot, r->uniforms[entry].resource, b.offset, cacheableSetting(hw) != 0);
            dirty->storageSlots |= 1u << slot;
            ++r->storageSlotCount;
        }
        if (info && slot < 16 && (info->unsizedMask & (1u << slot))) {
            ++r->unsizedBlocks;
            r->uniforms[entry].unsizedCount = unsizedElements(link, block, b.range);
        }
        dirty->blocks |= 1u << (kHwBindingUniformShift + entry);
    }
}

void hwBindStageStorageBlocks(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* r,
                              ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    HwStageBindingDirty* dirty = hwStageBindingDirtyOf(hw, r->stage);
    if (!link || !link->storageBlocks || !dirty) return;
    for (uint32_t i = 0; i < link->storageBlockCount; ++i) {
        const LinkedStorageBlock& block = link->storageBlocks[i];
        const bool active = block.stageUsed[r->stage] != 0;
        const uint32_t slot = block.slotBase;
        if (slot >= kHwBindingStorages) continue;
        Range b{};
        if (!rangeOf(indexedBinding(context, kBufferShaderStorage, block.binding), block.dataSize, false, &b)) {
            if (active) {
                freeStorageView(r, slot);
                dirty->storageSlots |= 1u << slot;
            }
            continue;
        }
        if (!active) continue;
        fillEntry(r->storages[slot], b, slot, 0);
        if (slot + 1 > r->storageCount) r->storageCount = slot + 1;
        if (info && (info->storageMask & (1u << slot))) {
            makeStorageView(hw, r, info, slot, r->storages[slot].resource, b.offset, cacheableSetting(hw) != 0);
            dirty->storageSlots |= 1u << slot;
            ++r->storageSlotCount;
            if (slot < 3) dirty->blocks |= 1u << slot;
        }
    }
}

void hwMarkStageWrittenBuffers(GLContext* context, HwStageBindings* r, ProgramObject* program) {
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    if (!link) return;
    // Uniform blocks are read-only: only storage blocks can be written.
    for (uint32_t i = 0; i < link->uniformBlockCount && link->uniformBlocks; ++i) {
        const IndexedBufferBinding* b = indexedBinding(context, kBufferUniform, link->uniformBlocks[i].binding);
        if (!b || !b->buffer) break;
    }
    for (uint32_t i = 0; i < link->storageBlockCount && link->storageBlocks; ++i) {
        const LinkedStorageBlock& block = link->storageBlocks[i];
        const IndexedBufferBinding* b = indexedBinding(context, kBufferShaderStorage, block.binding);
        if (!b || !b->buffer) break;
        auto* hwBuffer = static_cast<HwBuffer*>(b->buffer->hardware);
        if (block.stageUsed[r->stage] && hwBuffer) hwBuffer->changed = 1;
    }
}

void hwBindStageImages(GLContext* context, const HwStageShaderInfo*, HwStageBindings* r, ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    HwStageBindingDirty* dirty = hwStageBindingDirtyOf(hw, r->stage);
    if (!link || !link->images || !dirty) return;
    for (uint32_t i = 0; i < link->imageCount; ++i) {
        const LinkedImage& image = link->images[i];
        const uint32_t elements = image.arraySize ? image.arraySize : 1;
        for (uint32_t e = 0; e < elements; ++e) {
            const uint32_t slot = program->uniformSlotCount[r->stage] + r->storageSlotCount + e;
            // A storage slot past the 32 views is not bound.
            if (slot >= kHwStorageSlots) continue;
            // Images whose texture has no storage on the chip yet are left
            // as they are; an image without a texture loses its view.
            if (image.stageUsed[r->stage] && (!image.units || image.units[e] < 0)) {
                freeStorageView(r, slot);
                dirty->storageSlots |= 1u << slot;
            }
        }
    }
}

uint32_t hwEmitStageStorageBindings(GLContext*, HwContext* hw, HwStageBindings* r, uint32_t shaderType,
                                    uint32_t usedMask, uint32_t cacheSwitchMask, uint8_t skipCacheSwitch) {
    const bool compute = shaderType == 0xFFFA, pixel = shaderType == 0xFFFF;
    const uint32_t limit = compute ? 63 : 15;
    const uint32_t base = compute ? hw->storageBaseShared : pixel ? hw->storageBasePixel : hw->storageBase[r->stage];
    const uint32_t bitOffset = compute || pixel ? 0 : hw->storageBase[r->stage] - hw->storageBaseShared;
    const uint32_t maskedHeader = pixel ? 0x44800202u : 0x41800202u;
    const uint32_t extra = pixel ? 11 : 0, extraB = pixel ? 19 : 0, extraC = pixel ? 9 : 0;
    uint32_t* start = hw->cmdCur;
    uint32_t* p = hw->cmdCur;
    const auto masked = [&](uint32_t reg, uint32_t value, uint32_t mask) {
        *p++ = maskedHeader | (reg & 0x1FFF) << 10;
        *p++ = value;
        *p++ = mask;
    };
    for (uint32_t bits = usedMask; bits; bits &= bits - 1) {
        const uint32_t s = uint32_t(__builtin_ctz(bits));
        if (s >= limit) break;
        const uint32_t reg = ((base + s) * 8 + 24) & 0x1FFF;
        const uint32_t v = bitOffset + s;
        RM_VIEW_V7Q* view = s < kHwStorageSlots ? r->storageViews[s] : nullptr;
        const bool bound = view && view->pResource;
        // What earlier work of the EU left in its cache must not be read
        // through the new view.
        if (bound) {
            rmFlushEUCache_v7q(&hw->part.server, &p);
            rmInvalidateEUCache_v7q(&hw->part.server, &p);
        }
        *p++ = 0x44000008u | reg << 10;
        if (bound) {
            HwResourceBlock* block = hwResourceBlockOf(view->pResource);
            if (block && block->storageWritten) view->ViewFlags |= kHwStorageViewWritten;
            uint32_t* first = p;
            for (uint32_t w = 0; w < 8; ++w) *p++ = view->Descriptor[w];
            const MM_ALLOCATION_V7Q* a = view->pResource->pAllocation;
            if (a && a->hAllocation && hw->part.service) {
                CMARG_ADDALLOCATION arg{
                    a->hAllocation, CM_ALLOCATION_WRITE, SlotBase[kHwStorageSlotKind] + s, kHwStorageSlotKind, 0,
                    first};
                cmAddAllocation(hw->part.service, &arg);
                *first = uint32_t(a->desc.gpuAddress >> 8);
            }
            if (block) block->storageBoundTypes |= 1u << (shaderType & 0xF);
            const uint32_t mode = (view->Descriptor[1] >> 28) & 0xF;
            masked((v >> 3) + 62 + extra, mode << (4 * (v & 7)), 0xFu << (4 * (v & 7)));
            masked((v >> 5) + 78 + extraB, 1u << (v & 31), 1u << (v & 31));
            masked((v >> 5) + 58 + extraC, 1u << (v & 31), 1u << (v & 31));
        } else {
            for (uint32_t w = 0; w < 8; ++w) *p++ = 0;
            masked((v >> 5) + 58 + extraC, 0, 1u << (v & 31));
        }
    }
    if (!skipCacheSwitch) {
        const uint32_t usage = pixel ? RM_CACHE_USAGE_RENDER_TARGET_1 : RM_CACHE_USAGE_RENDER_TARGET;
        for (uint32_t bits = cacheSwitchMask; bits; bits &= bits - 1) {
            const uint32_t s = uint32_t(__builtin_ctz(bits));
            const RM_VIEW_V7Q* view = s < kHwStorageSlots ? r->storageViews[s] : nullptr;
            if (!view || !view->pResource) continue;
            rmResourceCacheUsageSwitch_New(&hw->part.server, view->pResource, usage, storageViewCachedInFfc(view),
                                           storageViewCachedInL2(view), &p);
        }
    }
    hw->cmdCur = p;
    return uint32_t(p - start);
}

uint32_t hwEmitStageImageSamplers(GLContext*, HwContext* hw, HwStageBindings* r, const HwStageShaderInfo* info,
                                  uint32_t usedMask, uint8_t skipCacheSwitch) {
    if (!info || !(info->flags & kHwShaderImagesThroughTextures)) return 0;
    const bool pixel = r->stage == kHwBindFragment;
    uint32_t* p = hw->cmdCur;
    *p++ = pixel ? 0x9A004000u : 0x95000000u;
    const uint32_t block = pixel ? 20 : 10;
    bool samplerWritten = false;
    uint32_t textureSlot = 0;
    for (uint32_t i = 0; i < r->imageCount && i < kHwBindingImages; ++i) {
        HwImageBinding& e = r->images[i];
        if (!(e.flags & kHwImageReadable) || !e.readView || e.storageSlot >= kHwStorageSlots ||
            !(usedMask & (1u << e.storageSlot)))
            continue;
        if (info->hasTextureSlot[e.storageSlot]) textureSlot = info->textureSlot[e.storageSlot];
        RM_RESOURCE_V7Q* resource = e.readView->pResource;
        const MM_ALLOCATION_V7Q* a = resource ? resource->pAllocation : nullptr;
        *p++ = block << 23 | 0x40000000u | ((textureSlot + hw->textureBase[r->stage]) * 6 + 256) << 10 | 6;
        uint32_t* first = p;
        if (a && a->hAllocation && hw->part.service) {
            CMARG_ADDALLOCATION arg{a->hAllocation,          0, SlotBase[kHwImageTextureSlotKind],
                                    kHwImageTextureSlotKind, 0, first};
            cmAddAllocation(hw->part.service, &arg);
            e.readView->Descriptor[0] = uint32_t(a->desc.gpuAddress >> 8);
        }
        // Board 5 takes the read view of an image that is not complete
        // with the low 30 bits of its second word clear.
        if (hwBoardId(hw) == kBoardIncompleteImageExtent && !(e.flags & kHwImageComplete))
            e.readView->Descriptor[1] &= ~kViewExtentBits;
        for (uint32_t w = 0; w < 6; ++w) *p++ = e.readView->Descriptor[w];
        if (!samplerWritten && e.sampler) {
            *p++ = block << 23 | 0x40000000u |
                   ((hw->samplerBase - 1 + hw->stageSamplerBase[r->stage]) * 6 + 256) << 10 | 4;
            for (uint32_t w = 0; w < 4; ++w) *p++ = e.sampler[w];
            samplerWritten = true;
        }
        // Read as every texture slot is: past the fixed-function cache,
        // through L2.
        if (!skipCacheSwitch && resource)
            rmResourceCacheUsageSwitch_New(&hw->part.server, resource, RM_CACHE_USAGE_SHADER_RESOURCE, 0, 1, &p);
    }
    const uint32_t n = uint32_t(p - hw->cmdCur);
    hw->cmdCur = p;
    return n;
}

void hwFreeStageBindings(HwContext*, HwStageBindings* r) {
    for (uint32_t s = 0; s < kHwStorageSlots; ++s) freeStorageView(r, s);
    for (HwImageBinding& e : r->images) {
        hwFreeView(e.readView);
        free(e.sampler);
        e.readView = nullptr;
        e.sampler = nullptr;
    }
}

void hwResetStageBindings(GLContext*, HwContext* hw, HwStageBindings* r) {
    // Board 5 keeps the views of the last build.
    if (hwBoardId(hw) != 5) hwFreeStageBindings(hw, r);
    r->uniformCount = r->unsizedBlocks = r->storageCount = r->imageCount = r->storageSlotCount = 0;
}

void hwDropResourceBindings(HwContext* hw, const HwResourceBlock* resource) {
    if (!hw || !resource) return;
    for (HwStageBindings& r : hw->stageBindings)
        for (uint32_t s = 0; s < kHwStorageSlots; ++s)
            if (r.storageViews[s] && hwResourceBlockOf(r.storageViews[s]->pResource) == resource)
                freeStorageView(&r, s);
}

void hwDropTextureBindings(HwContext* hw, const TextureObject* texture) {
    if (!hw || !texture) return;
    for (HwStageBindings& r : hw->stageBindings) {
        bool removed = false;
        for (uint32_t i = 0; i < r.imageCount && i < kHwBindingImages; ++i) {
            HwImageBinding& e = r.images[i];
            if (e.texture != texture) continue;
            hwFreeView(e.readView);
            free(e.sampler);
            e.readView = nullptr;
            e.sampler = nullptr;
            e.texture = nullptr;
            removed = true;
        }
        if (removed) hwCompactImageEntries(&r);
    }
}

void hwCompactImageEntries(HwStageBindings* r) {
    uint32_t kept = 0;
    const uint32_t n = r->imageCount < kHwBindingImages ? r->imageCount : kHwBindingImages;
    for (uint32_t i = 0; i < n; ++i)
        if (r->images[i].texture) r->images[kept++] = r->images[i];
    for (uint32_t i = kept; i < n; ++i) r->images[i] = HwImageBinding{};
    r->imageCount = kept;
}

uint32_t hwFindImageEntry(const HwStageBindings* r, uint32_t unit) {
    const uint32_t n = r->imageCount < kHwBindingImages ? r->imageCount : kHwBindingImages;
    for (uint32_t i = 0; i < n; ++i)
        if (r->images[i].unit == unit) return i;
    return r->imageCount < kHwBindingImages ? r->imageCount : 0;
}
