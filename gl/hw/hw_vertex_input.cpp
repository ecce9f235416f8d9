// Vertex input state.
#include "gl/hw/hw_vertex_input.h"

#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"

namespace {

// Slot kind of the vertex buffers' address words.
constexpr uint32_t kSlotVertexBuffer = 3;
// Cache usage of a buffer the vertex fetch reads.
constexpr uint32_t kUsageVertexInput = 16;
// Boards that invalidate L2 before the first vertex buffer is read.
constexpr uint32_t kBoardsWithL2Invalidate = 2;
// Written once per draw ahead of the vertex buffers' maintenance.
constexpr uint32_t kVertexCacheWord = 0x95000000;

// Element word fields.
constexpr uint32_t kFormatMask = 0x1FF, kFormatFlag = 0x8000;
constexpr uint32_t kOffsetMask = 0x7FF, kBufferMask = 0x1F;
constexpr uint32_t kInstanced = 1u << 26;
constexpr uint32_t kDivisorMask = 0x3FFFFFF;
constexpr uint32_t kWordMask = 0xFFFFFFF, kBindingMask = 0xFFF;
constexpr uint32_t kElementCountMask = 0x7F;
// Vertex buffer b's address and extent words sit every four registers from
// the unit's front-end control and stream-input registers.
constexpr HwRegister vbAddress(uint32_t b) { return hwreg::Tu_Control_Fe.next(4 * b); }
constexpr HwRegister vbExtent(uint32_t b) { return hwreg::Tu_Si_Ctl.next(4 * b); }
static_assert(cmdRegWrite(hwreg::Tu_Ve) == (0x45000001 | 160 << 10) &&
              cmdRegWrite(hwreg::Tu_Ve_Divisor) == (0x45000001 | 192 << 10) &&
              cmdRegWrite(hwreg::Fe_Ve_Divisor) == 0x40800001 && cmdRegWriteMasked(hwreg::Fe_Instanced) == 0x40808202 &&
              cmdRegWrite(vbAddress(2)) == 0x45006001 && cmdRegWrite(vbExtent(0)) == 0x45004401 &&
              cmdRegWriteMasked(hwreg::Tu_Si_Ctl) == 0x45004602);

RM_RESOURCE_V7Q* resourceOf(const HwVertexBufferBinding& b) {
    return b.buffer && b.buffer->resource ? b.buffer->resource->resource : nullptr;
}

const MM_ALLOCATION_V7Q* allocationOf(const HwVertexBufferBinding& b) {
    RM_RESOURCE_V7Q* r = resourceOf(b);
    return r ? r->pAllocation : nullptr;
}

// Flushes a buffer's EU cache before the chip reads it.
void maintain(HwContext* hw, HwVertexBufferBinding& b) {
    RM_RESOURCE_V7Q* r = resourceOf(b);
    if (r) {
        rmFlushEUCache_v7q(&hw->part.server, &hw->cmdCur);
        rmSetEUCacheNeedFlush_v7q(&hw->part.server, r, 0);
    }
    b.needsCacheMaintenance = 0;
}

void invalidateL2(HwContext* hw, const HwVertexBufferBinding& b) {
    const MM_ALLOCATION_V7Q* a = allocationOf(b);
    if (a && hwBoardId(hw) < kBoardsWithL2Invalidate)
        rmInvalidateL2CacheAllocation_v7q(&hw->part.server, const_cast<MM_ALLOCATION_V7Q*>(a), &hw->cmdCur, 0, 0);
}

constexpr uint32_t kMaintenanceDwords = 32;

// The marks of a dirty word that name one of the first n buffers or
// elements, walked lowest first as the chip's order of the words asks.
constexpr uint32_t marksBelow(uint32_t marks, uint32_t n) { return n >= 32 ? marks : marks & ((1u << n) - 1); }

void vertexBufferCaches(HwContext* hw) {
    HwDrawState& d = hw->draw;
    bool first = true;
    for (uint32_t marked = marksBelow(hw->dirty.vertexBuffersDirty, kHwVertexBuffers); marked; marked &= marked - 1) {
        const uint32_t b = uint32_t(__builtin_ctz(marked));
        if (!d.vertexBufferBindings[b].buffer) continue;
        if (!hwCmdRoom(hw, kMaintenanceDwords)) return;
        maintain(hw, d.vertexBufferBindings[b]);
        if (first) {
            invalidateL2(hw, d.vertexBufferBindings[b]);
            hwPut(hw, kVertexCacheWord);
            first = false;
        }
    }
}

void indexBufferCaches(HwContext* hw) {
    HwVertexBufferBinding& b = hw->draw.indexBufferBinding;
    if (!b.buffer || !hwCmdRoom(hw, kMaintenanceDwords)) return;
    maintain(hw, b);
    invalidateL2(hw, b);
}

void elementWords(HwContext* hw) {
    const uint32_t dirty = hw->dirty.vertexElementsDirty;
    uint32_t instanced = 0;
    for (uint32_t marked = marksBelow(dirty, kHwVertexElements); marked; marked &= marked - 1) {
        const uint32_t e = uint32_t(__builtin_ctz(marked));
        const HwVertexElement& v = hw->draw.vertexElements[e];
        const uint32_t divisor = v.divisor & kDivisorMask;
        const uint32_t word = (v.format & kFormatMask) | ((v.format & kFormatFlag) ? 1u << 9 : 0) |
                              (v.offset & kOffsetMask) << 10 | (v.buffer & kBufferMask) << 21 |
                              (divisor ? kInstanced : 0);
        if (!hwCmdRoom(hw, 3 * kHwRegWords)) return;
        hwPutReg(hw, hwreg::Tu_Ve.at(e), word);
        hwPutReg(hw, hwreg::Tu_Ve_Divisor.at(e), divisor);
        hwPutReg(hw, hwreg::Fe_Ve_Divisor.at(e), divisor);
        if (divisor) instanced |= 1u << e;
    }
    if (!instanced || !hwCmdRoom(hw, kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Fe_Instanced, instanced, instanced);
}

void bufferWords(HwContext* hw) {
    HwDrawState& d = hw->draw;
    for (uint32_t marked = marksBelow(hw->dirty.vertexBuffersDirty, kHwVertexBuffers); marked; marked &= marked - 1) {
        const uint32_t b = uint32_t(__builtin_ctz(marked));
        const HwVertexBufferBinding& binding = d.vertexBufferBindings[b];
        RM_RESOURCE_V7Q* r = resourceOf(binding);
        if (!hwCmdRoom(hw, 2 * kHwRegWords + 16)) return;
        if (!binding.buffer || !r) {
            hwPutReg(hw, vbAddress(b), 0);
            if (hw->part.service) {
                CMARG_ADDALLOCATION arg{nullptr,      0,         SlotBase[kSlotVertexBuffer] + b, kSlotVertexBuffer,
                                        CM_NO_OFFSET, hw->cmdCur};
                cmFreeSlot(hw->part.service, &arg);
            }
            continue;
        }
        rmResourceCacheUsageSwitch_New(&hw->part.server, r, kUsageVertexInput, 0, 1, &hw->cmdCur);
        const MM_ALLOCATION_V7Q* a = r->pAllocation;
        hwPut(hw, cmdRegWrite(vbAddress(b)));
        uint32_t* at = hw->cmdCur;
        hwPut(hw, a ? uint32_t(a->desc.gpuAddress >> 8) : 0);
        if (a && a->hAllocation && hw->part.service) {
            CMARG_ADDALLOCATION arg{
                a->hAllocation, CM_ALLOCATION_WRITE, SlotBase[kSlotVertexBuffer] + b, kSlotVertexBuffer, 0, at};
            cmAddAllocation(hw->part.service, &arg);
        }
        hwPutReg(hw, vbExtent(b), (d.vertexBufferBase[b] + binding.binding) & kWordMask);
    }
}

}  // namespace

void hwEmitVertexInputState(GLContext*, HwContext* hw) {
    const HwDirtyState& dirty = hw->dirty;
    HwDrawState& d = hw->draw;
    if (!dirty.vertexElementsDirty && !dirty.vertexBuffersDirty && !dirty.vertexBufferWordsADirty &&
        !dirty.vertexBufferWordsBDirty && !dirty.indexBufferDirty && !dirty.vertexCountDirty)
        return;
    if (dirty.vertexBuffersDirty || dirty.vertexBufferWordsADirty || dirty.vertexBufferWordsBDirty ||
        dirty.vertexElementsDirty || (dirty.vertexCountDirty & 1))
        vertexBufferCaches(hw);
    if (dirty.indexBufferDirty & 0x3) indexBufferCaches(hw);
    if (dirty.vertexElementsDirty) elementWords(hw);
    if (dirty.vertexBuffersDirty) bufferWords(hw);
    for (uint32_t marked = marksBelow(dirty.vertexBufferWordsADirty, kHwVertexBuffers); marked; marked &= marked - 1) {
        const uint32_t b = uint32_t(__builtin_ctz(marked));
        if (!hwCmdRoom(hw, kHwRegWords)) return;
        hwPutReg(hw, hwreg::Vb_Base.at(b), d.vertexBufferBase[b] & kWordMask);
    }
    for (uint32_t marked = marksBelow(dirty.vertexBufferWordsBDirty, kHwVertexBuffers); marked; marked &= marked - 1) {
        const uint32_t b = uint32_t(__builtin_ctz(marked));
        if (!hwCmdRoom(hw, kHwRegWords)) return;
        hwPutReg(hw, hwreg::Vb_Binding.at(b), d.vertexBufferBindings[b].binding & kBindingMask);
    }
    if (dirty.vertexCountDirty & 1) {
        if (!hwCmdRoom(hw, kHwMaskedWords)) return;
        hwPutMasked(hw, hwreg::Tu_Si_Ctl, d.vertexElementCount & kElementCountMask, kElementCountMask);
    }
}

void hwReemitVertexBufferAddresses(HwContext* hw) {
    // The address goes to the register the vertex-buffer words use, so the
    // re-emitted address replaces the one the draw path wrote.
    for (uint32_t b = 0; b < kHwVertexBuffers; ++b) {
        const MM_ALLOCATION_V7Q* a = allocationOf(hw->draw.vertexBufferBindings[b]);
        if (!a || !hwCmdRoom(hw, kHwRegWords)) continue;
        hwPut(hw, cmdRegWrite(vbAddress(b)));
        uint32_t* at = hw->cmdCur;
        hwPut(hw, uint32_t(a->desc.gpuAddress >> 8));
        if (a->hAllocation && hw->part.service) {
            CMARG_ADDALLOCATION arg{a->hAllocation, 0, SlotBase[kSlotVertexBuffer] + b, kSlotVertexBuffer, 0, at};
            cmAddAllocation(hw->part.service, &arg);
        }
    }
}
